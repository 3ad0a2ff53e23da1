/*
 * Builds a fixed-width modal message box from a request, runs it and reports the code of the
 * button that closed it. The constructor makes icon, buttons, button positions, check box and text
 * in that order, because later steps read what earlier ones left: the check box needs the button
 * panel's height, and the text step settles the width from all the others. buttons_ and codes_ run
 * in parallel, so one index names the same button in both. The height is settled in showEvent,
 * from the text wrapped at that width.
 */
#include "controls/Messagedialog.h"

#include "controls/Kv_warning.h"
#include "platform/forms/qt_strings.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {

constexpr int message_border = 12;
constexpr int icon_panel_size = 56;
constexpr int icon_size = 32;
constexpr int button_height = 25;
constexpr int min_button_width = 100;

// Only the first count entries of codes and captions are meaningful. The captions are defaults,
// used where the request gives none for that position.
struct Button_Set {
    int count;
    int codes[3];
    const char16_t* captions[3];
};

// Sets 2 (abort, retry, ignore) and 5 (retry, cancel) have no button codes; no
// caller passes them, and a dialog without a button could not be answered, so
// they and unknown sets get the one OK button of set 0.
const Button_Set& button_set(int set) {
    // The array is packed: set numbers 3 and 4 sit at indexes 2 and 3, so a set number must not be
    // used as an index.
    static const Button_Set sets[] = {
        {1, {6, 0, 0}, {u"OK", nullptr, nullptr}},
        {2, {6, 7, 0}, {u"OK", u"Anuluj", nullptr}},
        {3, {6, 7, 2}, {u"Tak", u"Nie", u"Anuluj"}},
        {2, {6, 7, 0}, {u"Tak", u"Nie", nullptr}},
    };
    switch (set) {
    case 1:
        return sets[1];
    case 3:
        return sets[2];
    case 4:
        return sets[3];
    default:
        return sets[0];
    }
}

// An empty list must give no parts, since splitting an empty string would give one empty part and
// so one extra button. Empty parts inside a list are kept, which lets "|Nie" leave the first
// caption at its default.
std::vector<QString> split_captions(const UnicodeString& list) {
    std::vector<QString> parts;
    if (list.is_empty()) return parts;
    for (const QString& part : to_qstring(list).split(QLatin1Char('|')))
        parts.push_back(part);
    return parts;
}

QStyle::StandardPixmap icon_of(int kind) {
    switch (kind) {
    case 1:
        return QStyle::SP_MessageBoxCritical;
    case 2:
        return QStyle::SP_MessageBoxQuestion;
    case 3:
        return QStyle::SP_MessageBoxWarning;
    default:
        return QStyle::SP_MessageBoxInformation;
    }
}

// Without a screen the fallback of 1024 limits the text width to 512 in build_text.
int desktop_width() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry().width() : 1024;
}

} // namespace

Tdlg_message::Tdlg_message(const Message_Dialog_Request& request) : TSizeForm(nullptr) {
    setObjectName(QStringLiteral("dlg_message"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    setWindowTitle(to_qstring(request.caption));
    // The font has to be set before the build steps, because build_buttons and build_text measure
    // captions and lines with font().
    setFont(design().screen_fonts != nullptr ? design_font() : QApplication::font("QMessageBox"));
    message_ = request.message;
    setAccessibleName(to_qstring(message_));

    auto* form_layout = new QVBoxLayout(this);
    form_layout->setContentsMargins(0, 0, 0, 0);
    form_layout->setSpacing(0);
    pnl_main = new QFrame(this);
    pnl_main->setObjectName(QStringLiteral("pnl_main"));
    auto* main_layout = new QHBoxLayout(pnl_main);
    main_layout->setContentsMargins(0, 0, 0, 0);
    main_layout->setSpacing(0);
    pnl_line = new QFrame(this);
    pnl_line->setFrameShape(QFrame::HLine);
    pnl_line->setFrameShadow(QFrame::Sunken);
    pnl_line->setFixedHeight(2);
    // This panel gets no layout: place_buttons and build_check_box set positions by hand, and a
    // layout would move the widgets again.
    pnl_btns = new QFrame(this);
    pnl_btns->setObjectName(QStringLiteral("pnl_btns"));
    form_layout->addWidget(pnl_main, 1);
    form_layout->addWidget(pnl_line);
    form_layout->addWidget(pnl_btns);

    build_icon(request.style);
    build_buttons(request);
    place_buttons();
    build_check_box(request);
    build_text(request.message);
}

void Tdlg_message::build_icon(std::uint32_t style) {
    pnl_icon = new QFrame(pnl_main);
    pnl_icon->setObjectName(QStringLiteral("pnl_icon"));
    pnl_icon->setFixedSize(icon_panel_size, icon_panel_size);
    image = new QLabel(pnl_icon);
    image->setObjectName(QStringLiteral("image"));
    image->setGeometry(message_border, message_border, icon_size, icon_size);
    const int nibble = static_cast<int>((style >> 4) & 0xF);
    // Any other nibble means no icon; the panel is then hidden and build_text reserves no width
    // for it.
    icon_kind_ = nibble >= 1 && nibble <= 4 ? nibble : 0;
    if (icon_kind_ != 0)
        image->setPixmap(QWidget::style()->standardIcon(icon_of(icon_kind_)).pixmap(icon_size, icon_size));
    else
        pnl_icon->hide();
    // The icon goes into the horizontal layout before build_text adds the message panel, which
    // puts it on the left.
    static_cast<QHBoxLayout*>(pnl_main->layout())->addWidget(pnl_icon, 0, Qt::AlignTop);
}

void Tdlg_message::build_buttons(const Message_Dialog_Request& request) {
    const Button_Set& set = button_set(static_cast<int>(request.style & 0xF));
    std::vector<QString> standard = split_captions(request.standard_captions);
    // Three empty entries are appended so that the index below stays valid for a set of up to
    // three buttons, however few captions were given. Surplus captions are ignored.
    standard.resize(standard.size() + 3);
    const std::vector<QString> extra = split_captions(request.extra_captions);
    const int count = static_cast<int>(extra.size()) + set.count;
    const QFontMetrics metrics(font());
    QPushButton* last_standard = nullptr;
    for (int i = 0; i < count; ++i) {
        QString caption;
        int code = 0;
        if (i < set.count) {
            caption = standard[static_cast<std::size_t>(i)];
            if (caption.isEmpty()) caption = QString::fromUtf16(set.captions[i]);
            code = set.codes[i];
        } else {
            caption = extra[static_cast<std::size_t>(i - set.count)];
            // Extra buttons count from -1 downwards, which keeps them apart from the positive
            // standard codes. After a set of 2, button index 3 is the second extra one and gets
            // -2.
            code = -(i - set.count + 1);
        }
        auto* button = new QPushButton(pnl_btns);
        button->setObjectName(QStringLiteral("Btn%1").arg(i + 1));
        // In a dialog, push buttons are auto-default, so the focused one would take over Enter;
        // switching this off leaves the default to the button chosen below.
        button->setAutoDefault(false);
        // The mark is removed before the caption is shown and measured. If several captions carry
        // the same mark, the last one wins.
        if (!caption.isEmpty() && (caption[0] == u'#' || caption[0] == u'$' || caption[0] == u'~')) {
            if (caption[0] == u'#') cancel_button_ = button;
            if (caption[0] == u'$') default_button_ = button;
            caption.remove(0, 1);
        }
        button->setText(caption);
        button->resize(std::max(metrics.horizontalAdvance(caption) + 8, min_button_width), button_height);
        QObject::connect(button, &QPushButton::clicked, this, [this, i] { click(i); });
        if (i < set.count) last_standard = button;
        buttons_.push_back(button);
        codes_.push_back(code);
    }
    if (default_button_ == nullptr && !buttons_.empty()) default_button_ = buttons_.front();
    // Without a "#" caption, Esc and the close box answer as the last standard button does: with
    // the Yes, No, Cancel set that is code 2, with a single OK it is 6.
    if (cancel_button_ == nullptr) cancel_button_ = last_standard;
    if (default_button_ != nullptr) default_button_->setDefault(true);
    const auto cancel = std::find(buttons_.begin(), buttons_.end(), cancel_button_);
    result_ = cancel != buttons_.end() ? codes_[static_cast<std::size_t>(cancel - buttons_.begin())] : 0;
}

// Buttons stand three to a row, except that four make two rows of two. With five buttons the
// second row holds 2, so its offset is (324 - 216) / 2 = 54 and its first button lies at x 62, y
// 41.
void Tdlg_message::place_buttons() {
    const int count = static_cast<int>(buttons_.size());
    const int columns = count == 4 ? 2 : 3;
    const int full_rows = count / columns;
    int greatest_top = 0;
    buttons_width_ = 0;
    for (int i = 0; i < count; ++i) {
        const int row = i / columns;
        // The last, incomplete row of more than four buttons is centred under the full rows.
        const int offset =
            count > 4 && row == full_rows ? (3 * button_step_x - (count % columns) * button_step_x) / 2 : 0;
        int left = (i % columns) * button_step_x + offset + 8;
        const int top = row * button_step_y + 8;
        // A caption wider than the column step pushes its right neighbour along, leaving 8 pixels
        // between them; the first button of a row has no neighbour to clear.
        if (i > 0 && (i - 1) / columns == row) {
            const QPushButton* previous = buttons_[static_cast<std::size_t>(i - 1)];
            left = std::max(left, previous->x() + previous->width() + 8);
        }
        QPushButton* button = buttons_[static_cast<std::size_t>(i)];
        button->move(left, top);
        greatest_top = std::max(greatest_top, top);
        // Tracks the widest row including its right margin; three buttons of minimum width give
        // 224 + 100 + 8 = 332.
        buttons_width_ = std::max(buttons_width_, left + std::max(button->width(), min_button_width) + 8);
    }
    pnl_btns->setFixedHeight(greatest_top + button_step_y);
}

void Tdlg_message::build_check_box(const Message_Dialog_Request& request) {
    // Created even when not wanted, because build_text and check_state use it without a null test.
    // Hidden, it stays unchecked.
    checkbox = new QCheckBox(pnl_btns);
    checkbox->setObjectName(QStringLiteral("checkbox"));
    if (!request.show_check) {
        checkbox->hide();
        return;
    }
    const int set = static_cast<int>(request.style & 0xF);
    checkbox->setText(
        to_qstring(request.check_text.is_empty() ? KV::button_set_check_text(set) : request.check_text));
    checkbox->setChecked(request.check);
    // The text is never cut: the box grows with it.
    const int width = std::max(200, checkbox->sizeHint().width());
    // Centred on the panel height that place_buttons fixed: one button row gives 41, so y is 10.
    checkbox->setGeometry(9, (pnl_btns->height() - 20) / 2, width, 20);
}

void Tdlg_message::build_text(const UnicodeString& message) {
    // Each line gets a label of its own. Trailing empty lines are dropped, while those between
    // texts stay as blank lines.
    QStringList texts = to_qstring(message).split(QLatin1Char('\n'));
    while (!texts.isEmpty() && texts.back().isEmpty())
        texts.pop_back();
    pnl_message = new QFrame(pnl_main);
    pnl_message->setObjectName(QStringLiteral("pnl_message"));
    auto* text_layout = new QVBoxLayout(pnl_message);
    text_layout->setContentsMargins(message_border, message_border, message_border, message_border);
    text_layout->setSpacing(1);
    text_layout->addStretch(1); // the stretches centre a short text against the icon
    const QFontMetrics metrics(font());
    int widest = 0;
    for (int i = 0; i < texts.size(); ++i) {
        auto* line = new QLabel(texts[i], pnl_message);
        line->setObjectName(QStringLiteral("Txt%1").arg(i + 1));
        // Without this, a label would guess the format, and a message containing tags could be
        // shown as rich text.
        line->setTextFormat(Qt::PlainText);
        line->setWordWrap(true);
        line->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        widest = std::max(widest, metrics.horizontalAdvance(texts[i]));
        text_layout->addWidget(line);
        lines_.push_back(line);
    }
    text_layout->addStretch(1);
    static_cast<QHBoxLayout*>(pnl_main->layout())->addWidget(pnl_message, 1);

    const int icon_width = icon_kind_ != 0 ? icon_panel_size : 0;
    // A wrapping label lays its text out with a few pixels more than the bare advance.
    constexpr int wrap_slack = 4;
    // The limits apply in this order: half the desktop caps the text, the buttons may widen that
    // again, and max_client_width caps both. A text 200 wide with an icon needs 200 + 4 + 24 + 56
    // = 284.
    int width = widest + wrap_slack + 2 * message_border + icon_width;
    width = std::min(width, desktop_width() / 2);
    width = std::max(width, buttons_width_);
    width = std::min(width, max_client_width);
    // The check box comes after the cap and may exceed it: at width 200 beside three minimum
    // buttons it needs 9 + 200 + 332 = 541. isHidden is asked because isVisible is false until the
    // dialog is shown.
    if (!checkbox->isHidden()) {
        width = std::max(width, check_client_width);
        width = std::max(width, checkbox->x() + checkbox->width() + buttons_width_);
    }
    // Kept for showEvent, which asks the layout for the height at this width.
    client_width_ = width;
    setFixedWidth(client_width_);
    // Buttons that need less room than the text stand at the right.
    if (buttons_width_ < client_width_)
        for (QPushButton* button : buttons_)
            button->move(button->x() + client_width_ - buttons_width_, button->y());
    pnl_main->setMinimumHeight(icon_width != 0 ? icon_panel_size : 0);
}

bool Tdlg_message::check_state() const {
    return checkbox->isChecked();
}

// The code is stored before accept, which ends the modal loop.
void Tdlg_message::click(int index) {
    result_ = codes_[static_cast<std::size_t>(index)];
    accept();
}

// Esc and the close box end here, so the result becomes the cancel button's code, found through
// its index in buttons_.
void Tdlg_message::reject() {
    if (cancel_button_ != nullptr) {
        const auto it = std::find(buttons_.begin(), buttons_.end(), cancel_button_);
        result_ = codes_[static_cast<std::size_t>(it - buttons_.begin())];
    }
    QDialog::reject();
}

void Tdlg_message::showEvent(QShowEvent* event) {
    TSizeForm::showEvent(event);
    // Wrapped labels make the height depend on the width, so the layout is asked for it; a layout
    // that cannot tell gives -1, and the size hint is used. This comes before the centring, which
    // needs the final height.
    setFixedHeight(layout()->heightForWidth(client_width_) > 0 ? layout()->heightForWidth(client_width_)
                                                               : sizeHint().height());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
    if (default_button_ != nullptr) set_active_control_safe(default_button_);
}

int show_message_dialog(const UnicodeString& message, const UnicodeString& caption, std::uint32_t style,
                        const UnicodeString& extra_captions, const UnicodeString& standard_captions,
                        bool* check, const UnicodeString* check_text) {
    Message_Dialog_Request request;
    request.message = message;
    request.caption = caption;
    request.style = style;
    request.extra_captions = extra_captions;
    request.standard_captions = standard_captions;
    request.show_check = check != nullptr;
    request.check = check != nullptr && *check;
    if (check_text != nullptr) request.check_text = *check_text;
    Tdlg_message dialog(request);
    dialog.exec();
    // The state is written back however the dialog was closed, cancelling included, and has to be
    // read while the dialog still exists.
    if (check != nullptr) *check = dialog.check_state();
    return dialog.result_code();
}
