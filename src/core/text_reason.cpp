#include "core/text_reason.h"

#include "core/Localization.h"
#include "core/message_format.h"

Message_Arg Reason_Arg::english() const {
    if (const auto* word = std::get_if<Reason_Text>(&value_)) return UnicodeString(word->english);
    return std::get<Message_Arg>(value_);
}

Message_Arg Reason_Arg::shown() const {
    if (const auto* word = std::get_if<Reason_Text>(&value_)) return shown_text(*word);
    return std::get<Message_Arg>(value_);
}

UnicodeString Text_Reason::english_text() const {
    if (english == nullptr) return {};
    Message_Args values;
    for (const Reason_Arg& a : args)
        values.push_back(a.english());
    return format_message(UnicodeString(english), values);
}

UnicodeString Text_Reason::shown_text() const {
    if (english == nullptr) return {};
    Message_Args values;
    for (const Reason_Arg& a : args)
        values.push_back(a.shown());
    return ::shown_text(Reason_Text{key, english}, values);
}

UnicodeString shown_text(const Reason_Text& text, const Message_Args& args) {
    const UnicodeString english(text.english);
    // A key the table lacks is not looked up: a lookup would enter it as its own text.
    if (text.key == nullptr || !program_texts.contains(text.key)) return format_message(english, args);
    return format_message(translated_format(program_texts.get(text.key), english), args);
}

Reason_Error::Reason_Error(Text_Reason reason)
    : Exception(reason.english_text()), reason_(std::move(reason)) {}

Reason_Error::Reason_Error(Text_Reason reason, UnicodeString message)
    : Exception(std::move(message)), reason_(std::move(reason)) {}

UnicodeString shown_text(const std::exception& e) {
    if (const auto* reasoned = dynamic_cast<const Reason_Error*>(&e)) return reasoned->reason().shown_text();
    if (const auto* own = dynamic_cast<const Exception*>(&e)) return own->message();
    return UnicodeString::from_utf8(e.what());
}
