// Why something failed, carried up as the key of its text in the language files, its English
// text and its values rather than as a sentence: the floors that find the fault (the XML parser,
// the zip reader, the geometry builders) never read the language files, and the floor that shows
// the reason gives it in the user's language.
#pragma once

#include "core/ui_services.h"
#include "platform/exception.h"
#include "platform/unicode_string.h"

#include <concepts>
#include <exception>
#include <utility>
#include <variant>
#include <vector>

// A reason's text: its key in the language files and its English text (printf-style
// placeholders), which a run without language files shows and the log keeps.
struct Reason_Text {
    const char* key;
    const char16_t* english;
};

// One value of a reason: a number or a text, or a word of its own (such as the kind of solid a
// limit is about), which is given in the user's language too.
class Reason_Arg {
public:
    template <class T>
    requires std::constructible_from<Message_Arg, T> Reason_Arg(T&& value)
        : value_(Message_Arg(std::forward<T>(value))) {}
    Reason_Arg(const Reason_Text& word) : value_(word) {}

    Message_Arg english() const;
    Message_Arg shown() const;

private:
    std::variant<Message_Arg, Reason_Text> value_;
};
using Reason_Args = std::vector<Reason_Arg>;

// A reason with its values. An empty one (no key) holds nothing.
struct Text_Reason {
    Text_Reason() = default;
    Text_Reason(const Reason_Text& text, Reason_Args values = {})
        : key(text.key), english(text.english), args(std::move(values)) {}

    bool empty() const { return key == nullptr; }
    // The English text with the values filled in (empty for an empty reason).
    UnicodeString english_text() const;
    // The text in the user's language: the loaded translation when it asks for the same values as
    // the English one, else the English one; words among the values are translated too (also of
    // a reason without a key, whose text is the same in every language). Any thread.
    UnicodeString shown_text() const;

    const char* key = nullptr;
    const char16_t* english = nullptr;
    Reason_Args args;
};

// The text of a reason's kind in the user's language with args filled in.
UnicodeString shown_text(const Reason_Text& text, const Message_Args& args = {});

// The system's reason for an error number as a word of a reason: the common ones have a text in
// the language files (in English the C library's own), any other keeps the system's text.
Reason_Arg system_error_reason(int code);
// The error numbers that have a text of their own in the language files.
std::vector<int> system_errors_with_text();

// An exception that says why in a reason; its message is the English text (for logs).
class Reason_Error : public Exception {
public:
    explicit Reason_Error(Text_Reason reason);
    // With a message of its own (the English text as a log has always kept it).
    Reason_Error(Text_Reason reason, UnicodeString message);
    const Text_Reason& reason() const noexcept { return reason_; }

private:
    Text_Reason reason_;
};

// What a failure says to the user: a Reason_Error's reason in the user's language, else the
// message of an Exception, else what().
UnicodeString shown_text(const std::exception& e);
