/*
 * Shows the progress of a long operation running on the GUI thread and lets the user ask it to
 * stop. start chooses the panels, disables the other visible windows and shows the form. The
 * operation then calls keep_alive or the position methods, which process pending events from time
 * to time and return false once a stop was asked for. finish enables the windows again and hides
 * the form; the timers paused on showing resume on hiding. Mode 0 has a busy bar, any other mode a
 * percentage bar, and mode 2 a second one above it.
 */
#include "core/ui/Tdlg_wait_bar.h"

#include "core/Kv_localization.h"
#include "platform/forms/qt_strings.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QCloseEvent>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <chrono>

namespace {

// Border widths of the designed panels (their bevels are flat).
constexpr int main_border = 2;
constexpr int bar_panel_border = 4;
constexpr int stop_panel_height = 37;
constexpr int separator_height = 2;
constexpr int bar_height = 18;
constexpr int measure_width = 200;

// build casts the layout of these panels to QVBoxLayout without a check, so it has to stay of that
// type.
QFrame* make_panel(QWidget* parent, int border) {
    auto* panel = new QFrame(parent);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(border, border, border, border);
    layout->setSpacing(0);
    return panel;
}

QProgressBar* make_bar(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setFixedHeight(bar_height);
    return bar;
}

QLabel* make_label(QWidget* parent, bool wrap) {
    auto* label = new QLabel(parent);
    label->setWordWrap(wrap);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// Only measure_width limits the lines; the height of 100000 is just room for the wrapped text to
// grow downwards.
int wrapped_height(const QFont& font, const QString& text) {
    const QFontMetrics metrics(font);
    return metrics.boundingRect(QRect(0, 0, measure_width, 100000), Qt::TextWordWrap, text).height();
}

} // namespace

// The form gets no Qt parent: owner_control serves only to place it. The size set at the end is
// provisional, as apply_design computes the real one on each showing.
Tdlg_wait_bar::Tdlg_wait_bar(QWidget* owner_control) : TSizeForm(nullptr) {
    setObjectName(QStringLiteral("dlg_wait_bar"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    build();
    owner_window_ = owner_control;
    main_clock_ = second_clock_ = tick();
    setWindowTitle(to_qstring(kv_text(32)));
    btn_stop->setText(to_qstring(kv_text(19)));
    resize(431, 261);
}

// When QWidget's destructor hides a window that is still shown, this class's hideEvent is no
// longer reached, so timers still paused are resumed here.
Tdlg_wait_bar::~Tdlg_wait_bar() {
    if (!paused_timers_.empty()) resume_timers();
}

void Tdlg_wait_bar::build() {
    auto* form_layout = new QVBoxLayout(this);
    form_layout->setContentsMargins(0, 0, 0, 0);
    form_layout->setSpacing(0);

    pnl_main = make_panel(this, main_border);
    pnl_wait_bar = new QFrame(pnl_main);
    auto* wait_layout = new QHBoxLayout(pnl_wait_bar);
    wait_layout->setContentsMargins(bar_panel_border, bar_panel_border, bar_panel_border, bar_panel_border);
    animate = new QProgressBar(pnl_wait_bar);
    animate->setRange(0, 0); // no measurable progress: the bar shows it is busy
    animate->setTextVisible(false);
    animate->setFixedSize(48, bar_height);
    lbl_wait_bar = make_label(pnl_wait_bar, true);
    wait_layout->addWidget(animate, 0, Qt::AlignTop);
    wait_layout->addWidget(lbl_wait_bar, 1);

    pnl_progress_main = make_panel(pnl_main, bar_panel_border);
    lbl_progress_main = make_label(pnl_progress_main, false);
    lbl_progress_main->setTextFormat(Qt::PlainText);
    progress_main = make_bar(pnl_progress_main);
    pnl_progress_main->layout()->addWidget(lbl_progress_main);
    pnl_progress_main->layout()->addWidget(progress_main);

    pnl_progress = make_panel(pnl_main, bar_panel_border);
    lbl_progress = make_label(pnl_progress, true);
    progress = make_bar(pnl_progress);
    pnl_progress->layout()->addWidget(lbl_progress);
    static_cast<QVBoxLayout*>(pnl_progress->layout())->addStretch(1);
    pnl_progress->layout()->addWidget(progress);

    auto* main_layout = static_cast<QVBoxLayout*>(pnl_main->layout());
    main_layout->addWidget(pnl_wait_bar);
    main_layout->addWidget(pnl_progress_main);
    main_layout->addWidget(pnl_progress, 1);

    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    separator->setFixedHeight(separator_height);

    pnl_stop = new QFrame(this);
    pnl_stop->setProperty("design_tag", 2);
    pnl_stop->setFixedHeight(stop_panel_height);
    auto* stop_layout = new QHBoxLayout(pnl_stop);
    stop_layout->setContentsMargins(12, 6, 12, 6);
    lbl_remaining_time = new QLabel(pnl_stop);
    btn_stop = new QPushButton(pnl_stop);
    btn_stop->setObjectName(QStringLiteral("btn_stop"));
    btn_stop->setFixedSize(90, 25);
    btn_stop->setDefault(true);
    stop_layout->addWidget(lbl_remaining_time, 1);
    stop_layout->addWidget(btn_stop);
    stop_layout->addStretch(0); // grows in mode 0, where the button stands in the middle
    QObject::connect(btn_stop, &QPushButton::clicked, this, [this] { btn_stop_click(); });

    form_layout->addWidget(pnl_main, 1);
    form_layout->addWidget(separator);
    form_layout->addWidget(pnl_stop);
}

// Milliseconds cut to 32 bits, which wrap after about 49 days. Callers subtract two ticks as
// unsigned numbers, so a gap across the wrap stays right: 5 - 4294967290 gives 11.
std::uint32_t Tdlg_wait_bar::tick() const {
    if (clock_) return clock_();
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

QLabel* Tdlg_wait_bar::line_label(int line) const {
    switch (line) {
    case 0:
        return lbl_wait_bar;
    case 1:
        return lbl_progress;
    case 2:
        return lbl_progress_main;
    default:
        return nullptr;
    }
}

// Has to run before the form is shown, because apply_design measures the label texts and reads the
// mode and show_stop_ set here. It also enables the stop button again after show_cannot_stop.
void Tdlg_wait_bar::set_mode(int mode, bool show_stop, int message_number, const Message_Args& args) {
    mode_ = mode;
    show_stop_ = show_stop;
    const QString text = to_qstring(ui_services().message_text(message_number, args));
    pnl_wait_bar->setVisible(mode == 0);
    pnl_progress_main->setVisible(mode == 2);
    pnl_progress->setVisible(mode != 0);
    if (mode == 0)
        lbl_wait_bar->setText(text);
    else
        lbl_progress->setText(text);
    if (mode == 2) lbl_progress_main->clear();
    pnl_stop->setVisible(show_stop);
    // Item 2 is the stretch that build adds after the label and the button. With 1 it balances the
    // label's own stretch and centres the button; with 0 the button moves to the right edge.
    // Adding an item before it would shift the index.
    static_cast<QHBoxLayout*>(pnl_stop->layout())->setStretch(2, mode == 0 ? 1 : 0);
    btn_stop->setVisible(show_stop);
    btn_stop->setEnabled(true);
    setMinimumWidth(mode == 0 ? 0 : min_bar_width);
}

bool Tdlg_wait_bar::start(int mode, bool show_stop, int message_number, const Message_Args& args) {
    set_mode(mode, show_stop, message_number, args);
    previous_active_ = QApplication::activeWindow();
    // The list is started afresh, so each start needs its finish before the next one; otherwise
    // the windows disabled by the first would stay disabled.
    disabled_windows_.clear();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Windows that are already disabled are not recorded, so finish does not enable something
        // that another part of the program had turned off.
        if (window == this || !window->isVisible() || !window->isEnabled()) continue;
        window->setEnabled(false);
        disabled_windows_.emplace_back(window);
    }
    show();
    return true;
}

void Tdlg_wait_bar::finish() {
    // A window may have been destroyed during the operation; its QPointer is then null and is
    // skipped. Enabling comes before activating, since a disabled window cannot take the user's
    // input.
    for (const QPointer<QWidget>& window : disabled_windows_)
        if (window) window->setEnabled(true);
    disabled_windows_.clear();
    if (previous_active_) previous_active_->activateWindow();
    hide();
}

void Tdlg_wait_bar::show_cannot_stop() {
    btn_stop->setEnabled(false);
    // Paints at once, because the operation may not process events again for a while.
    repaint();
}

// Clicks on the stop button arrive through here, in the middle of a progress call. Other handlers
// can run here too, so the operation must expect its surroundings to change across such a call.
void Tdlg_wait_bar::process_messages() {
    QCoreApplication::processEvents();
}

// For stretches without a new percentage. Events are processed at most once per
// process_interval_ms, except when the bar stands at 100, where each call processes them.
bool Tdlg_wait_bar::keep_alive() {
    const std::uint32_t now = tick();
    if (progress->value() >= 100 || now - main_clock_ > process_interval_ms) {
        main_clock_ = now;
        process_messages();
    }
    return !stopped_;
}

// Moves the lower bar, progress, although its position is kept in main_position_; set_position2
// moves progress_main above it. A changed percentage is shown at once, an unchanged one only
// processes events when the interval has passed or force is set.
bool Tdlg_wait_bar::set_position(int percent, bool force) {
    const std::uint32_t now = tick();
    if (now - main_clock_ > process_interval_ms || force || percent != main_position_) {
        main_clock_ = now;
        if (percent != main_position_) {
            main_position_ = percent;
            // Through percent + 1 so that styles which animate towards a value draw it at once.
            progress->setValue(percent + 1);
            // For 40 the bar gets 41 and then 40. For 100 the 101 lies outside the bar's range and
            // is ignored, so it goes straight to 100.
            progress->setValue(percent);
        }
        process_messages();
    }
    return !stopped_;
}

bool Tdlg_wait_bar::set_position2(int percent, bool force) {
    if (tick() - second_clock_ > process_interval_ms || force || percent != second_position_) {
        if (percent != second_position_) {
            second_position_ = percent;
            progress_main->setValue(percent + 1);
            progress_main->setValue(percent);
        }
        // The clock is read again after the bar was updated, so the interval counts from here and
        // not from the start of the call.
        second_clock_ = tick();
        process_messages();
    }
    return !stopped_;
}

void Tdlg_wait_bar::set_line_text(int line, const UnicodeString& text) {
    if (QLabel* label = line_label(line)) label->setText(to_qstring(text));
}

void Tdlg_wait_bar::suspend_timers() {
    paused_timers_ = pause_plain_timers();
}

void Tdlg_wait_bar::resume_timers() {
    resume_plain_timers(paused_timers_);
}

// Computes the form's size from the current texts before the design is applied. In mode 0 with a
// short text and a stop button the width is 250 + 8 + 4 = 262 and the height 50 + 8 + 4 + 2 + 37 =
// 101.
void Tdlg_wait_bar::apply_design() {
    const QFont measure_font = design_font();
    const int c = bar_panel_border;
    int width = 0;
    int height = 0;
    if (mode_ == 0) {
        width = 250 + 2 * c;
        height = std::max(wrapped_height(measure_font, lbl_wait_bar->text()), 50) + 2 * c;
    } else {
        width = measure_width + 2 * c;
        height = wrapped_height(measure_font, lbl_progress->text()) + 4 * c + bar_height;
    }
    if (mode_ == 2) {
        const int line =
            QFontMetrics(measure_font).boundingRect(QRect(0, 0, 10000, 10000), 0, "Mgy").height();
        const int main_height = 4 * c + line + bar_height;
        pnl_progress_main->setFixedHeight(main_height);
        height += main_height;
    }
    width += 2 * main_border;
    height += 2 * main_border + separator_height + (show_stop_ ? stop_panel_height : 0);
    if (mode_ != 0) width = std::max(width, min_bar_width);
    resize(width, height);
    TSizeForm::apply_design();
}

// An owner starting at 100 and 800 wide puts a form 262 wide at 100 + (800 - 262) / 2 = 369.
// Without an owner the primary screen is used.
void Tdlg_wait_bar::centre_on_owner() {
    QRect area;
    if (owner_window_)
        area = QRect(owner_window_->mapToGlobal(QPoint(0, 0)), owner_window_->size());
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->geometry();
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
}

// The base handler calls apply_design, which sets the final size, so centring has to follow it.
void Tdlg_wait_bar::showEvent(QShowEvent* event) {
    suspend_timers();
    TSizeForm::showEvent(event);
    centre_on_owner();
    // The first progress call after showing processes events at once.
    main_clock_ = second_clock_ = 0;
}

void Tdlg_wait_bar::hideEvent(QHideEvent* event) {
    resume_timers();
    TSizeForm::hideEvent(event);
}

void Tdlg_wait_bar::closeEvent(QCloseEvent* event) {
    // Only finish hides the window; closing it from the window manager would
    // leave the operation running behind a window the user cannot see.
    event->ignore();
}

// Qt calls this for the Escape key. The base version is not called, as it would hide the form
// while the operation runs; the key counts as a stop request if stopping is offered, and otherwise
// does nothing.
void Tdlg_wait_bar::reject() {
    if (show_stop_) btn_stop_click();
}

// Only sets a flag. The operation ends when it sees false from its next progress call, so the form
// stays up until finish.
void Tdlg_wait_bar::btn_stop_click() {
    stopped_ = true;
}
