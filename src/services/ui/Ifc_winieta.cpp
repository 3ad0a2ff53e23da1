#include "services/ui/Ifc_winieta.h"

#include <QtWidgets/QMenu> // before the button: its QPointer<QMenu> members need the class

#include "controls/Kv_custom_button.h"
#include "core/Localization.h"
#include "platform/forms/font_mapping.h"
#include "platform/forms/qt_strings.h"
#include "platform/processes.h"
#include "platform/version_info.h"
#include "services/ui/web_link.h"

#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <cstdio>

UnicodeString gl_renderer_summary;

namespace {

constexpr int picture_width = 589;
constexpr int picture_height = 420;
constexpr int fade_interval_ms = 25;
constexpr int fade_step = 10;
const QColor link_colour(0, 0, 128); // navy

// The text of key in the user's language, or the English one while the files lack it.
QString text_or(const char* key, const char16_t* english) {
    const UnicodeString& t = program_texts.get(key);
    return to_qstring(t.is_empty() || t.to_utf8() == key ? UnicodeString(english) : t);
}
const QColor info_colour(128, 128, 128);

// The product picture: a light sky with the outline of a building drawn as a
// model viewer draws it, and the product's name. Drawn here rather than shipped
// as an image, so that it scales cleanly and needs no resource file.
QPixmap product_picture() {
    QPixmap picture(picture_width, picture_height);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, picture_height);
    sky.setColorAt(0, QColor(255, 255, 255));
    sky.setColorAt(0.55, QColor(222, 234, 246));
    sky.setColorAt(1, QColor(190, 210, 232));
    p.fillRect(picture.rect(), sky);
    // A storey stack in cabinet projection, its hidden edges dashed; it keeps
    // clear of the title on its left and the version text on its right.
    const QPointF depth(50, -30);
    const auto box = [&](QRectF front, const QColor& face) {
        QPolygonF top{front.topLeft(), front.topLeft() + depth, front.topRight() + depth, front.topRight()};
        QPolygonF side{front.topRight(), front.topRight() + depth, front.bottomRight() + depth,
                       front.bottomRight()};
        p.setPen(QPen(QColor(40, 80, 140), 1.5));
        p.setBrush(face.lighter(115));
        p.drawPolygon(top);
        p.setBrush(face.darker(110));
        p.drawPolygon(side);
        p.setBrush(face);
        p.drawRect(front);
    };
    box(QRectF(260, 165, 120, 55), QColor(120, 165, 215, 200));
    box(QRectF(260, 115, 120, 50), QColor(140, 180, 225, 200));
    box(QRectF(280, 75, 80, 40), QColor(160, 195, 232, 200));
    p.setPen(QPen(QColor(40, 80, 140, 120), 1, Qt::DashLine));
    p.drawLine(QPointF(260, 220) + depth, QPointF(260, 115) + depth);
    p.drawLine(QPointF(260, 220) + depth, QPointF(260, 220));
    p.drawLine(QPointF(260, 220) + depth, QPointF(380, 220) + depth);
    QFont title = make_font({"Tahoma", 30, true});
    p.setFont(title);
    p.setPen(QColor(20, 50, 110));
    p.drawText(QPointF(24, 78), QStringLiteral("Tessaline"));
    p.setFont(make_font({"Tahoma", 11}));
    p.setPen(QColor(60, 90, 140));
    p.drawText(QPointF(27, 102), text_or("about.subtitle", u"IFC model viewer"));
    p.setPen(QColor(150, 170, 200));
    p.drawLine(24, 236, picture_width - 24, 236);
    // The one-pixel grey frame around the borderless window.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QColor(128, 128, 128));
    p.drawRect(0, 0, picture_width - 1, picture_height - 1);
    return picture;
}

} // namespace

UnicodeString winieta_version_text(int major, int minor, int release, int build, bool prerelease,
                                   bool automatic_updates_disabled, bool x64) {
    char text[96];
    if (prerelease)
        std::snprintf(text, sizeof text, "v %d.%d.%d.%d beta", major, minor, release, build);
    else
        std::snprintf(text, sizeof text, "%d.%d.%d", major, minor, release);
    UnicodeString version = UnicodeString::ascii(text);
    if (automatic_updates_disabled) version += u" c";
    version += x64 ? u" (64 bit)" : u" (32 bit)";
    return version;
}

UnicodeString winieta_translation_credit(const UnicodeString& credit) {
    return credit.upper_case().pos(UnicodeString(u"KORVANET")) > 0 ? UnicodeString() : credit;
}

Tdlg_ifc_winieta::Tdlg_ifc_winieta(bool about_mode, bool automatic_updates_disabled, bool x64)
    : TSizeForm(nullptr), about_mode_(about_mode) {
    setObjectName(QStringLiteral("dlg_ifc_winieta"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFont(make_font({"Tahoma", 8}));
    setFixedSize(picture_width, picture_height);
    setMouseTracking(true);
    image_winieta = new QLabel(this);
    image_winieta->setObjectName(QStringLiteral("image_winieta"));
    image_winieta->setPixmap(product_picture());
    image_winieta->setGeometry(0, 0, picture_width, picture_height);
    image_winieta->setMouseTracking(true);
    image_winieta->installEventFilter(this);
    set_texts(automatic_updates_disabled, x64);
    btn_ok = new KV_custom_button(this);
    btn_ok->Framed = true;
    btn_ok->setObjectName(QStringLiteral("btn_ok"));
    btn_ok->setGeometry(24, 375, 80, 25);
    btn_ok->setVisible(about_mode_);
    if (about_mode_) btn_ok->set_caption(to_qstring(program_texts.get("txt.close")));
    connect(btn_ok, &QAbstractButton::clicked, this, [this] { btn_ok_click(); });
    timer = new QTimer(this);
    timer->setInterval(fade_interval_ms);
    // A coarse timer may fire up to 5% early; the fade must take its full 26 steps.
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this] { timerTimer(); });
    set_opacity();
}

void Tdlg_ifc_winieta::set_opacity() {
    // The platform without a screen (tests, headless runs) has no blending and
    // warns at every step.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) setWindowOpacity(alpha_ / 255.0);
}

QLabel* Tdlg_ifc_winieta::add_label(const char* name, const QString& text, QRect place) {
    auto* label = new QLabel(text, this);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(place);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setMouseTracking(true);
    return label;
}

QLabel* Tdlg_ifc_winieta::add_link(const char* name, const QString& text, QRect place) {
    QLabel* link = add_label(name, text, place);
    link->setCursor(Qt::PointingHandCursor);
    QPalette palette = link->palette();
    palette.setColor(QPalette::WindowText, link_colour);
    link->setPalette(palette);
    link->installEventFilter(this);
    return link;
}

void Tdlg_ifc_winieta::set_texts(bool automatic_updates_disabled, bool x64) {
    VersionInfo& version = program_version();
    UnicodeString version_text;
    try {
        version_text =
            winieta_version_text(version.major(), version.minor(), version.release(), version.build(),
                                 version.is_prerelease(), automatic_updates_disabled, x64);
    } catch (...) {
        version_text = winieta_version_text(0, 0, 0, 0, false, automatic_updates_disabled, x64);
    }
    lbl_vebro_ver = add_label("lbl_vebro_ver", to_qstring(version_text), QRect(216, 120, 344, 20));
    lbl_vebro_ver->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbl_vebro_ver->setFont(make_font({"Tahoma", 9, true}));
    lbl_nazwa_firmy =
        add_label("lbl_nazwa_firmy", QStringLiteral("Korvanet Sp. z o.o."), QRect(24, 248, 260, 18));
    lbl_nazwa_firmy->setFont(make_font({"Tahoma", 10, true}));
    lbl_ulica = add_label("lbl_ulica", QStringLiteral("ul. Modelowa 12"), QRect(24, 268, 260, 16));
    lbl_miasto = add_label("lbl_miasto", QStringLiteral("30-001 Kraków"), QRect(24, 284, 260, 16));
    lbl_poland = add_label("lbl_poland", text_or("about.country", u"Poland"), QRect(24, 300, 260, 16));
    lbl_telefon = add_label("lbl_telefon", QStringLiteral("tel. +48 12 000 00 00"), QRect(24, 316, 260, 16));
    lbl_http_tessaline =
        add_link("lbl_http_tessaline", QStringLiteral("tessaline.example.org"), QRect(320, 248, 240, 18));
    lbl_http_korvanet =
        add_link("lbl_http_korvanet", QStringLiteral("korvanet.example.org"), QRect(320, 266, 240, 18));
    lbl_email =
        add_link("lbl_email", QStringLiteral("support@korvanet.example.org"), QRect(320, 284, 240, 18));
    lbl_translation = add_label("lbl_translation",
                                to_qstring(winieta_translation_credit(program_texts.get(".translation_by"))),
                                QRect(320, 316, 240, 16));
    lbl_opengl =
        add_label("lbl_opengl", to_qstring(program_texts.get("runs_on") + u"\n" + gl_renderer_summary),
                  QRect(130, 348, 430, 56));
    lbl_opengl->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbl_opengl->setWordWrap(true);
    QPalette grey = lbl_opengl->palette();
    grey.setColor(QPalette::WindowText, info_colour);
    lbl_opengl->setPalette(grey);
    lbl_opengl->setVisible(about_mode_);
}

void Tdlg_ifc_winieta::apply_design() {
    // The splash keeps its own look; the About box takes the design and then
    // puts its own accents back.
    if (!about_mode_) return;
    TSizeForm::apply_design();
    lbl_vebro_ver->setFont(make_font({"Tahoma", 9, true}));
    lbl_nazwa_firmy->setFont(make_font({"Tahoma", 10, true}));
    for (QLabel* link : {lbl_http_tessaline, lbl_http_korvanet, lbl_email}) {
        QPalette palette = link->palette();
        palette.setColor(QPalette::WindowText, link_colour);
        link->setPalette(palette);
    }
    QPalette grey = lbl_opengl->palette();
    grey.setColor(QPalette::WindowText, info_colour);
    lbl_opengl->setPalette(grey);
}

void Tdlg_ifc_winieta::showEvent(QShowEvent* event) {
    // Centred on the main form, or on the screen while there is none yet. The
    // active window is only a guess at it: chosen from the application menu, no
    // window may be active once the menu has gone.
    const QWidget* main =
        main_form_ != nullptr && main_form_->isVisible() ? main_form_.data() : QApplication::activeWindow();
    const QRect area = main != nullptr && main != this ? main->frameGeometry()
                       : screen() != nullptr           ? screen()->availableGeometry()
                                                       : QRect();
    if (area.isValid()) move(area.center() - rect().center());
    TSizeForm::showEvent(event);
    FormShow();
}

void Tdlg_ifc_winieta::FormShow() {
    if (!about_mode_) timer->start();
}

void Tdlg_ifc_winieta::timerTimer() {
    // The main window is shown after the splash; without a window manager that
    // keeps the splash on top, it would cover the splash for the whole fade.
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint)) raise();
    alpha_ = alpha_ <= fade_step ? 0 : alpha_ - fade_step;
    set_opacity();
    if (alpha_ == 0) {
        timer->stop();
        close();
    }
}

void Tdlg_ifc_winieta::closeEvent(QCloseEvent* event) {
    FormClose();
    TSizeForm::closeEvent(event);
}

void Tdlg_ifc_winieta::FormClose() {
    // The splash frees itself once closed; the About box is freed by its opener.
    if (!about_mode_) setAttribute(Qt::WA_DeleteOnClose);
}

void Tdlg_ifc_winieta::btn_ok_click() {
    if (about_mode_) done(1);
}

void Tdlg_ifc_winieta::form_key_press() {
    if (about_mode_) done(1);
}

void Tdlg_ifc_winieta::keyPressEvent(QKeyEvent* event) {
    if (!event->text().isEmpty()) {
        form_key_press();
        return;
    }
    TSizeForm::keyPressEvent(event);
}

void Tdlg_ifc_winieta::linki_click(QLabel& link) {
    // The store's texts are addresses without their scheme, asked for encrypted; only a
    // web address opens.
    if (!link.text().isEmpty()) open_web_link(QStringLiteral("https://") + link.text());
}

void Tdlg_ifc_winieta::email_click() {
    if (!lbl_email->text().isEmpty()) open_mail_link(lbl_email->text());
}

void Tdlg_ifc_winieta::linki_mouse_move(QLabel& link) {
    QFont font = link.font();
    font.setUnderline(true);
    link.setFont(font);
}

void Tdlg_ifc_winieta::pnl_mouse_move() {
    for (QLabel* link : {lbl_http_tessaline, lbl_http_korvanet, lbl_email}) {
        QFont font = link->font();
        if (!font.underline()) continue;
        font.setUnderline(false);
        link->setFont(font);
    }
}

void Tdlg_ifc_winieta::mouseMoveEvent(QMouseEvent* event) {
    pnl_mouse_move();
    TSizeForm::mouseMoveEvent(event);
}

bool Tdlg_ifc_winieta::eventFilter(QObject* watched, QEvent* event) {
    if (watched == image_winieta) {
        if (event->type() == QEvent::MouseMove) pnl_mouse_move();
        return false;
    }
    auto* link = qobject_cast<QLabel*>(watched);
    if (link == nullptr) return false;
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
        linki_mouse_move(*link);
    } else if (event->type() == QEvent::MouseButtonRelease) {
        if (link == lbl_email)
            email_click();
        else
            linki_click(*link);
        return true;
    }
    return false;
}
