// The user-interface services that the lower layers call: numbered message
// boxes, the wait window behind the progress helpers and the top-most error box.
// The control library installs real dialogs; until then (and in tests and
// headless runs) a silent handler answers as a run without a display would and
// records every call.
#pragma once

#include "platform/unicode_string.h"

#include <concepts>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

// Answers of the numbered message boxes.
constexpr int message_result_ok = 13; // OK or Yes
constexpr int message_result_cancel = 27;
constexpr int message_result_no = 32;
constexpr int message_result_extra = 1; // the extra button of show_warning_buttons

// One argument of a numbered message: a whole number, a double or a text, put
// into the translated message text in order.
class Message_Arg {
public:
    template <std::integral I> Message_Arg(I value) : value_(static_cast<long long>(value)) {}
    template <std::floating_point F> Message_Arg(F value) : value_(static_cast<double>(value)) {}
    Message_Arg(UnicodeString value) : value_(std::move(value)) {}
    Message_Arg(const char16_t* value) : value_(UnicodeString(value)) {}

    const std::variant<long long, double, UnicodeString>& value() const { return value_; }
    // Plain text of the value (doubles with up to 15 significant digits), for logs.
    UnicodeString text() const;

private:
    std::variant<long long, double, UnicodeString> value_;
};

using Message_Args = std::vector<Message_Arg>;

// What the progress helpers drive: the wait window of the control library. Mode
// is the bar count (1 or 2). The position calls return false once the user
// pressed stop; line 0 is the animation text, 1 the main text, 2 the text above
// the second bar.
class Wait_Bar {
public:
    virtual ~Wait_Bar() = default;
    virtual void start(int mode, bool show_stop, int message_number, const Message_Args& args) = 0;
    virtual bool set_position(int percent, bool forced) = 0;
    virtual bool set_position2(int percent, bool forced) = 0;
    virtual void set_line_text(int line, const UnicodeString& text) = 0;
    virtual void finish() = 0;
    // The window's caption; a window that shows none ignores it.
    virtual void set_caption(const UnicodeString& caption) { (void)caption; }
};

// The installable handler. The calls come from the GUI thread, except the error
// box, which any thread may show.
class Ui_Services {
public:
    virtual ~Ui_Services() = default;
    // Shows numbered message number; returns message_result_ok, _cancel or _no.
    virtual int show_warning(int number, const Message_Args& args) = 0;
    // As show_warning, with a check box whose state comes back through check.
    virtual int show_warning_check(int number, bool& check, const Message_Args& args) = 0;
    // The translated text of numbered message number formatted with args.
    virtual UnicodeString message_text(int number, const Message_Args& args) = 0;
    // A top-most error box.
    virtual void show_error_box(const UnicodeString& text, const UnicodeString& caption) = 0;
    // A new wait window, not yet started; null when progress dialogs are off.
    virtual std::unique_ptr<Wait_Bar> create_wait_bar() = 0;
    // As show_warning with one more button captioned extra, which answers
    // message_result_extra. Without a display the box answers as show_warning does.
    virtual int show_warning_buttons(int number, const UnicodeString& extra, const Message_Args& args) {
        (void)extra;
        return show_warning(number, args);
    }
    // Message number with its own buttons captioned by standard (one "|"-separated caption per
    // button), the buttons of extra after them and a last Cancel, which Esc and closing the box
    // press too. The box's own buttons answer as in show_warning, extra button k answers
    // message_result_extra + k - 1, Cancel message_result_cancel. Without a display the box answers
    // as show_warning does.
    virtual int show_warning_with_cancel(int number, const UnicodeString& standard,
                                         const UnicodeString& extra, const Message_Args& args) {
        (void)standard;
        (void)extra;
        return show_warning(number, args);
    }
    // A save dialog offering default_name with the extension (without dot); the chosen path, or
    // empty when the user cancels (always without a display).
    virtual UnicodeString choose_save_path(const UnicodeString& default_name,
                                           const UnicodeString& extension) {
        (void)default_name;
        (void)extension;
        return {};
    }
};

// One recorded call of the silent handler.
struct Ui_Call {
    std::string kind; // "show_warning", "show_warning_check", "message_text", "error_box",
                      // "wait_start", "wait_position", "wait_position2", "wait_line_text", "wait_finish",
                      // "show_warning_buttons" (text: the extra caption), "save_dialog" (text: the name)
    int number = 0;   // message number, percentage or line
    std::vector<UnicodeString> args; // texts of the arguments
    UnicodeString text;              // error text, line text, or caption of an error box in args
    bool flag = false;               // show-stop or forced
};

// The silent handler: every message answers OK, the check box keeps its state,
// save dialogs are cancelled, wait windows accept every position, and each call
// is appended to a log (the last max_recorded_calls of them). Thread-safe.
class Recording_Ui_Services : public Ui_Services {
public:
    static constexpr std::size_t max_recorded_calls = 1000;

    int show_warning(int number, const Message_Args& args) override;
    int show_warning_check(int number, bool& check, const Message_Args& args) override;
    UnicodeString message_text(int number, const Message_Args& args) override;
    void show_error_box(const UnicodeString& text, const UnicodeString& caption) override;
    std::unique_ptr<Wait_Bar> create_wait_bar() override;
    int show_warning_buttons(int number, const UnicodeString& extra, const Message_Args& args) override;
    UnicodeString choose_save_path(const UnicodeString& default_name,
                                   const UnicodeString& extension) override;

    std::vector<Ui_Call> calls() const;
    void clear_calls();
    void record(Ui_Call call);

private:
    mutable std::mutex lock_;
    std::deque<Ui_Call> calls_;
};

// The handler in force: the installed one, else the process-wide silent handler.
Ui_Services& ui_services();
// The process-wide silent handler (its log shows what ran without a handler).
Recording_Ui_Services& silent_ui_services();
// Installs handler (not owned; null restores the silent one) and returns the
// previous handler. Install before other threads start using it.
Ui_Services* install_ui_services(Ui_Services* handler);

// Installs a handler for one scope (tests) and restores the previous one.
class Scoped_Ui_Services {
public:
    explicit Scoped_Ui_Services(Ui_Services& handler) : previous_(install_ui_services(&handler)) {}
    ~Scoped_Ui_Services() { install_ui_services(previous_); }
    Scoped_Ui_Services(const Scoped_Ui_Services&) = delete;
    Scoped_Ui_Services& operator=(const Scoped_Ui_Services&) = delete;

private:
    Ui_Services* previous_;
};

// The numbered message boxes of the control library, through ui_services().
template <typename... A> int show_warning(int number, const A&... args) {
    return ui_services().show_warning(number, Message_Args{Message_Arg(args)...});
}
template <typename... A> int show_warning_check(int number, bool& check, const A&... args) {
    return ui_services().show_warning_check(number, check, Message_Args{Message_Arg(args)...});
}
template <typename... A> int show_warning_buttons(int number, const UnicodeString& extra, const A&... args) {
    return ui_services().show_warning_buttons(number, extra, Message_Args{Message_Arg(args)...});
}
template <typename... A>
int show_warning_with_cancel(int number, const UnicodeString& standard, const UnicodeString& extra,
                             const A&... args) {
    return ui_services().show_warning_with_cancel(number, standard, extra,
                                                  Message_Args{Message_Arg(args)...});
}
template <typename... A> UnicodeString message_text(int number, const A&... args) {
    return ui_services().message_text(number, Message_Args{Message_Arg(args)...});
}
