/*
 * Turns a failure's reason into text, either in fixed English or in the user's language. Both ways
 * first turn each value into a plain message argument and then fill a format with them; the shown
 * way takes its format from the language table when the key is there. Common error numbers become
 * words with a key, so they are translated like other words inside a reason.
 */
#include "core/text_reason.h"

#include "core/Localization.h"
#include "core/message_format.h"
#include "platform/processes.h"

#include <cerrno>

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
    // The leading :: is needed: inside this member the plain name finds the member itself, which
    // hides the free functions.
    return ::shown_text(Reason_Text{key, english}, values);
}

UnicodeString shown_text(const Reason_Text& text, const Message_Args& args) {
    const UnicodeString english(text.english);
    // A key the table lacks is not looked up: a lookup would enter it as its own text.
    if (text.key == nullptr || !program_texts.contains(text.key)) return format_message(english, args);
    return format_message(translated_format(program_texts.get(text.key), english), args);
}

namespace {

struct System_Error_Text {
    int code;
    Reason_Text text;
};
// Both functions below walk this table, so a new row reaches the lookup and the list of codes
// together.
constexpr System_Error_Text system_error_texts[] = {
    {ENOSPC, {"txt_errno_enospc", u"No space left on device"}},
    {EACCES, {"txt_errno_eacces", u"Permission denied"}},
    {EPERM, {"txt_errno_eperm", u"Operation not permitted"}},
    {EROFS, {"txt_errno_erofs", u"Read-only file system"}},
    {ENOENT, {"txt_errno_enoent", u"No such file or directory"}},
    {EEXIST, {"txt_errno_eexist", u"File exists"}},
    {EISDIR, {"txt_errno_eisdir", u"Is a directory"}},
    {ENOTDIR, {"txt_errno_enotdir", u"Not a directory"}},
    {EDQUOT, {"txt_errno_edquot", u"Disk quota exceeded"}},
    {EIO, {"txt_errno_eio", u"Input/output error"}},
    {ENAMETOOLONG, {"txt_errno_enametoolong", u"File name too long"}},
    {EMFILE, {"txt_errno_emfile", u"Too many open files"}},
    {EFBIG, {"txt_errno_efbig", u"File too large"}},
};

} // namespace

Reason_Arg system_error_reason(int code) {
    for (const System_Error_Text& known : system_error_texts)
        if (known.code == code) return known.text;
    // An unlisted code becomes a plain value, not a word with a key, so english() and shown() give
    // the same text for it.
    return system_error_text(code, false);
}

std::vector<int> system_errors_with_text() {
    std::vector<int> codes;
    for (const System_Error_Text& known : system_error_texts)
        codes.push_back(known.code);
    return codes;
}

// The base is initialised before reason_, so the English text is read before the reason is moved
// from.
Reason_Error::Reason_Error(Text_Reason reason)
    : Exception(reason.english_text()), reason_(std::move(reason)) {}

Reason_Error::Reason_Error(Text_Reason reason, UnicodeString message)
    : Exception(std::move(message)), reason_(std::move(reason)) {}

// Reason_Error is itself an Exception, so it is tested first; the other way round its translated
// reason would never be reached.
UnicodeString shown_text(const std::exception& e) {
    if (const auto* reasoned = dynamic_cast<const Reason_Error*>(&e)) return reasoned->reason().shown_text();
    if (const auto* own = dynamic_cast<const Exception*>(&e)) return own->message();
    return UnicodeString::from_utf8(e.what());
}
