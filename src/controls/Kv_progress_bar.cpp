/*
 * Animates by painting: the image and text branches of paintEvent draw one frame and then step a
 * counter, while the timer does no more than ask for a repaint. An image list wins over OnPaint,
 * and OnPaint over the text spinner. The counters belong to the file and not to a bar, so two
 * running bars step the same animation, and a repaint for any other reason moves it on too.
 */
#include "controls/Kv_progress_bar.h"

#include "controls/Drawhtml.h"
#include "platform/forms/font_mapping.h"

#include <QtCore/QTimer>
#include <QtGui/QPainter>

namespace {

int image_counter = 0;
int text_counter = 0;

} // namespace

KV_progress_bar::KV_progress_bar(QWidget* parent) : QWidget(parent) {}

KV_progress_bar::~KV_progress_bar() = default;

int KV_progress_bar::image_frame() {
    return image_counter;
}

int KV_progress_bar::text_frame() {
    return text_counter;
}

void KV_progress_bar::reset_frames() {
    image_counter = 0;
    text_counter = 0;
}

void KV_progress_bar::Start() {
    if (timer_) return;
    timer_ = std::make_unique<QTimer>();
    timer_->setInterval(250);
    QObject::connect(timer_.get(), &QTimer::timeout, this, [this] { update(); });
    timer_->start();
}

void KV_progress_bar::Stop() {
    timer_.reset();
}

void KV_progress_bar::setImageList(Image_List* list) {
    image_list_ = list;
    update();
}

void KV_progress_bar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (image_list_) {
        fill_rect_color(p, rect(), Color);
        // Another bar with a longer list may have left the shared counter past the end of this
        // one.
        if (image_counter >= image_list_->count()) image_counter = 0;
        image_list_->draw(p, (width() - image_list_->width()) / 2, (height() - image_list_->height()) / 2,
                          image_counter);
        if (++image_counter >= image_list_->count()) image_counter = 0;
        return;
    }
    if (OnPaint) {
        OnPaint(*this, p);
        return;
    }
    static const char16_t frames[] = u"|/-\\";
    QFont f = font();
    f.setFamily(map_font_family("Courier New", true));
    p.setFont(f);
    fill_rect_color(p, rect(), Color);
    QRect r = rect();
    p.setPen(palette().color(QPalette::WindowText));
    draw_text(p, r, KV::DT_CENTER | KV::DT_VCENTER | KV::DT_SINGLELINE, QString(QChar(frames[text_counter])));
    if (++text_counter > 3) text_counter = 0;
}
