/*
 * Routes user-interface requests to an installed handler, or to a silent one that answers without
 * a display and logs each request. ui_services() picks the handler at every call, so a newly
 * installed one takes effect at once. The silent handler's methods, and the wait bars it creates,
 * all log through record(), which guards the shared, bounded log with a mutex.
 */
#include "core/ui_services.h"

#include "core/number_format.h"

#include <atomic>
#include <cstdio>

namespace {

// Null stands for the silent handler. Not owned.
std::atomic<Ui_Services*> installed_handler{nullptr};

std::vector<UnicodeString> arg_texts(const Message_Args& args) {
    std::vector<UnicodeString> texts;
    texts.reserve(args.size());
    for (const Message_Arg& arg : args)
        texts.push_back(arg.text());
    return texts;
}

// A wait window that shows nothing, never stops, and logs into its handler.
class Silent_Wait_Bar : public Wait_Bar {
public:
    // The bar keeps a reference, so the handler must outlive it.
    explicit Silent_Wait_Bar(Recording_Ui_Services& owner) : owner_(owner) {}

    void start(int mode, bool show_stop, int message_number, const Message_Args& args) override {
        // message_text() records a call of its own, so the log shows "message_text" before
        // "wait_start".
        Ui_Call call{"wait_start", mode, arg_texts(args), owner_.message_text(message_number, args),
                     show_stop};
        owner_.record(std::move(call));
    }
    bool set_position(int percent, bool forced) override {
        owner_.record({"wait_position", percent, {}, {}, forced});
        // True tells the caller to carry on; false would mean that stop was pressed.
        return true;
    }
    bool set_position2(int percent, bool forced) override {
        owner_.record({"wait_position2", percent, {}, {}, forced});
        return true;
    }
    void set_line_text(int line, const UnicodeString& text) override {
        owner_.record({"wait_line_text", line, {}, text, false});
    }
    void finish() override { owner_.record({"wait_finish", 0, {}, {}, false}); }

private:
    Recording_Ui_Services& owner_;
};

} // namespace

UnicodeString Message_Arg::text() const {
    if (const auto* i = std::get_if<long long>(&value_)) return UnicodeString::from_int(*i);
    if (const auto* d = std::get_if<double>(&value_)) {
        char buffer[64];
        // Fifteen digits hide binary rounding: 0.1 + 0.2 is written as 0.3.
        std::snprintf(buffer, sizeof buffer, "%.15g", *d);
        return UnicodeString::ascii(drop_sign_of_zero(buffer));
    }
    return std::get<UnicodeString>(value_);
}

int Recording_Ui_Services::show_warning(int number, const Message_Args& args) {
    record({"show_warning", number, arg_texts(args), {}, false});
    return message_result_ok;
}

int Recording_Ui_Services::show_warning_check(int number, bool& check, const Message_Args& args) {
    // check is logged but not changed, so the caller goes on with the value it passed in.
    record({"show_warning_check", number, arg_texts(args), {}, check});
    return message_result_ok;
}

// Without the control library's message table the text names the message and
// its arguments, which is enough for logs and tests.
UnicodeString Recording_Ui_Services::message_text(int number, const Message_Args& args) {
    // Number 12 with the arguments 5 and "abc" gives "message 12: 5, abc"; without arguments it is
    // just "message 12".
    UnicodeString text = UnicodeString::ascii("message ") + UnicodeString::from_int(number);
    for (std::size_t i = 0; i < args.size(); ++i)
        text += (i == 0 ? u": " : u", ") + args[i].text();
    record({"message_text", number, arg_texts(args), text, false});
    return text;
}

void Recording_Ui_Services::show_error_box(const UnicodeString& text, const UnicodeString& caption) {
    // The record has a single text field, so the caption travels in args.
    record({"error_box", 0, {caption}, text, false});
}

std::unique_ptr<Wait_Bar> Recording_Ui_Services::create_wait_bar() {
    return std::make_unique<Silent_Wait_Bar>(*this);
}

int Recording_Ui_Services::show_warning_buttons(int number, const UnicodeString& extra,
                                                const Message_Args& args) {
    record({"show_warning_buttons", number, arg_texts(args), extra, false});
    return message_result_ok;
}

UnicodeString Recording_Ui_Services::choose_save_path(const UnicodeString& default_name,
                                                      const UnicodeString& extension) {
    record({"save_dialog", 0, {extension}, default_name, false});
    return {};
}

std::vector<Ui_Call> Recording_Ui_Services::calls() const {
    std::lock_guard guard(lock_);
    // The copy is made under the lock, so the caller can walk through it while other threads go on
    // recording.
    return {calls_.begin(), calls_.end()};
}

void Recording_Ui_Services::clear_calls() {
    std::lock_guard guard(lock_);
    calls_.clear();
}

void Recording_Ui_Services::record(Ui_Call call) {
    std::lock_guard guard(lock_);
    // Drops the oldest entry first: call 1001 pushes out call 1. The mutex is not recursive, so
    // record() must not be called with lock_ held.
    if (calls_.size() >= max_recorded_calls) calls_.pop_front();
    calls_.push_back(std::move(call));
}

Recording_Ui_Services& silent_ui_services() {
    // Built on first use, and C++ guarantees that this happens once even when several threads
    // arrive together.
    static Recording_Ui_Services silent;
    return silent;
}

Ui_Services& ui_services() {
    // The acquire pairs with the release in install_ui_services, so a thread that sees the new
    // pointer also sees the handler fully constructed.
    Ui_Services* handler = installed_handler.load(std::memory_order_acquire);
    return handler != nullptr ? *handler : silent_ui_services();
}

Ui_Services* install_ui_services(Ui_Services* handler) {
    // Swapping in one step yields exactly the handler that was replaced, null if there was none;
    // passing that back restores the earlier state, so nested scopes must end in reverse order.
    return installed_handler.exchange(handler, std::memory_order_acq_rel);
}
