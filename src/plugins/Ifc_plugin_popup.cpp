/*
 * Builds a fixed-size advertising dialog out of a painted picture and two labels laid over it, and
 * turns left clicks into a call that opens the stored address. The constructor paints the picture
 * once, takes the texts from the program's localization and installs the dialog as event filter on
 * the picture and the lower text. The filter then hands each left release to the matching click
 * method.
 */
#include "plugins/Ifc_plugin_popup.h"

#include "core/Localization.h"
#include "platform/forms/qt_strings.h"
#include "services/ui/web_link.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QLabel>

QPixmap plugin_store_picture(QSize size) {
    QPixmap picture(size);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(255, 255, 255));
    sky.setColorAt(1, QColor(196, 214, 236));
    p.fillRect(picture.rect(), sky);
    // A shelf of boxes under the text, one lid open.
    const int shelf_y = size.height() - 70;
    p.fillRect(QRect(40, shelf_y, size.width() - 80, 8), QColor(120, 140, 170));
    const QColor fronts[] = {QColor(84, 130, 196), QColor(110, 160, 90), QColor(220, 150, 60),
                             QColor(150, 100, 180)};
    const int box = 64;
    // The width left beside the four boxes is shared by five gaps, rounded down: at 550 wide, (550
    // - 80 - 256) / 5 = 42, so the boxes start at x = 82, 188, 294 and 400. A width below 336 has
    // no room for gaps.
    const int gap = (size.width() - 80 - 4 * box) / 5;
    for (int i = 0; i < 4; ++i) {
        const QRect front(40 + gap + i * (box + gap), shelf_y - box, box, box);
        p.setPen(QPen(fronts[i].darker(140), 2));
        p.setBrush(fronts[i]);
        p.drawRect(front);
        p.setBrush(fronts[i].lighter(130));
        // The lid is a parallelogram on the front's top edge; the second box's rises 30 pixels
        // instead of 12 and so looks open.
        const QPolygon lid =
            i == 1 ? QPolygon({front.topLeft(), front.topRight(), front.topRight() + QPoint(10, -30),
                               front.topLeft() + QPoint(10, -30)})
                   : QPolygon({front.topLeft(), front.topRight(), front.topRight() + QPoint(12, -12),
                               front.topLeft() + QPoint(12, -12)});
        p.drawPolygon(lid);
        // The plug-in's sign: a jigsaw tab.
        p.setPen(QPen(Qt::white, 3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(front.center(), 10, 10);
    }
    // Painting ends before the pixmap is handed back, so no painter is still active on it.
    p.end();
    return picture;
}

Tfrm_plugin_popup::Tfrm_plugin_popup(QWidget* owner, std::string store_address)
    : QDialog(owner), store_address_(std::move(store_address)) {
    setObjectName(QStringLiteral("frm_plugin_popup"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    // Must come before rect() and size() are read below, since picture and labels are placed once
    // and no layout follows a resize.
    setFixedSize(550, 420);
    // Created first, so the labels, later siblings, stack above it.
    image = new QLabel(this);
    image->setObjectName(QStringLiteral("image"));
    image->setGeometry(rect());
    image->setPixmap(plugin_store_picture(size()));
    image->setScaledContents(true);
    image->setCursor(Qt::PointingHandCursor);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(19);
    const auto text_label = [this, &font](const char* name, QRect place) {
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(name));
        label->setGeometry(place);
        label->setFont(font);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        label->setCursor(Qt::PointingHandCursor);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, QColor(44, 44, 44));
        label->setPalette(palette);
        return label;
    };
    lbl_plugins_popup_title = text_label("lbl_plugins_popup_title", QRect(30, 30, 490, 70));
    // A copy, because text_label holds font by reference: bold set on font itself would also reach
    // the text label made next.
    QFont title_font = font;
    title_font.setBold(true);
    lbl_plugins_popup_title->setFont(title_font);
    lbl_plugins_popup_text = text_label("lbl_plugins_popup_text", QRect(40, 120, 470, 130));
    lbl_plugins_popup_title->setText(to_qstring(program_texts.get("lbl_plugins_popup_title")));
    lbl_plugins_popup_text->setText(to_qstring(program_texts.get("lbl_plugins_popup_text")));
    setWindowTitle(to_qstring(program_texts.get("btn_get_plugins")));
    image->installEventFilter(this);
    // The text covers part of the picture and takes the clicks there, so it needs the filter too.
    lbl_plugins_popup_text->installEventFilter(this);
}

void Tfrm_plugin_popup::imageClick() {
    open_web_link(QString::fromStdString(store_address_));
}

void Tfrm_plugin_popup::lbl_plugins_popup_textClick() {
    open_web_link(QString::fromStdString(store_address_));
}

bool Tfrm_plugin_popup::eventFilter(QObject* watched, QEvent* event) {
    // The type is tested first, as the cast holds only for mouse events.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == image) {
            imageClick();
            return true;
        }
        if (watched == lbl_plugins_popup_text) {
            lbl_plugins_popup_textClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
