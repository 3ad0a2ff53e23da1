/*
 * Turns a message number into a modal box and the pressed button into an answer. The number finds
 * a table row, whose kind selects style and caption; show_numbered gathers these with the
 * translated text and hands them to show_message_dialog, and answer_of converts the raw code that
 * comes back. The show functions differ only in the captions and check box they pass down, and the
 * one with Cancel builds on the one with custom buttons.
 */
#include "controls/Kv_warning.h"

#include "controls/Messagedialog.h"
#include "controls/detail/kv_messages.h"
#include "core/Kv_localization.h"
#include "core/message_format.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace KV {

namespace {

// Indexed by kind, so the order must match the kind numbers in the message rows. Kind 5, {0x34,
// 27}, means icon 3, button set 4 and caption text 27.
constexpr std::array<Message_Kind, message_kind_count> kinds{{
    {0x10, 25},
    {0x10, 26},
    {0x11, 26},
    {0x30, 27},
    {0x31, 27},
    {0x34, 27},
    {0x33, 27},
    {0x40, 28},
    {0x41, 28},
    {0x24, 29},
    {0x23, 29},
    {0x40021, 31},
    {0x30, 30},
}};

// A number inside the table can still be unused: its key is then null, and it is treated like one
// out of range.
const detail::Kv_Message_Row* row_of(int number) {
    if (number < 0 || number >= detail::kv_message_count) return nullptr;
    const detail::Kv_Message_Row& row = detail::kv_message_rows[number];
    return row.key != nullptr ? &row : nullptr;
}

} // namespace

// at throws std::out_of_range for a bad kind, a negative one included because the cast makes it
// huge; callers here replace -1 first.
const Message_Kind& message_kind(int kind) {
    return kinds.at(static_cast<std::size_t>(kind));
}

const char* message_key(int number) {
    const auto* row = row_of(number);
    return row != nullptr ? row->key : "";
}

int message_kind_of(int number) {
    const auto* row = row_of(number);
    return row != nullptr ? row->kind : -1;
}

UnicodeString message_default_text(int number) {
    const auto* row = row_of(number);
    return row != nullptr ? UnicodeString(row->text) : UnicodeString();
}

UnicodeString button_set_captions(int set) {
    static constexpr int caption_texts[] = {18, 20, 21, 22, 23, 24};
    return set >= 0 && set < 6 ? kv_text(caption_texts[set]) : UnicodeString();
}

UnicodeString button_set_check_text(int set) {
    return kv_text(set <= 1 ? 50 : 51);
}

UnicodeString message_text(int number, const Message_Args& args) {
    const auto* row = row_of(number);
    if (row == nullptr) return {};
    const UnicodeString built_in(row->text);
    return format_message(translated_format(kv_translate(row->key, built_in), built_in), args);
}

// Extra button k arrives as -k and leaves as k, so -3 becomes 3, while the standard codes map to
// the named results.
int answer_of(int raw_code) {
    switch (raw_code) {
    case 1:
    case 6:
        return message_result_ok;
    case 2:
        return message_result_cancel;
    case 7:
        return message_result_no;
    default:
        return static_cast<std::int8_t>(-raw_code);
    }
}

namespace {

int show_numbered(int number, const UnicodeString* standard, const UnicodeString& extra, bool* check,
                  const Message_Args& args) {
    // An unknown number still opens a box: it takes kind 1 (style 0x10, one OK button) and has an
    // empty message.
    const int kind = message_kind_of(number);
    const Message_Kind& k = message_kind(kind >= 0 ? kind : 1);
    const int set = static_cast<int>(k.style & 0xF);
    const UnicodeString captions = standard != nullptr ? *standard : button_set_captions(set);
    const UnicodeString check_text = button_set_check_text(set);
    const int raw = show_message_dialog(message_text(number, args), kv_text(k.caption_text), k.style, extra,
                                        captions, check, check != nullptr ? &check_text : nullptr);
    return answer_of(raw);
}

} // namespace

int show_warning(int number, const Message_Args& args) {
    return show_numbered(number, nullptr, {}, nullptr, args);
}

int show_warning_check(int number, bool& check, const Message_Args& args) {
    return show_numbered(number, nullptr, {}, &check, args);
}

int show_warning_buttons(int number, const UnicodeString& standard_captions,
                         const UnicodeString& extra_captions, const Message_Args& args) {
    const int kind = message_kind_of(number);
    const int set = static_cast<int>(message_kind(kind >= 0 ? kind : 1).style & 0xF);
    const UnicodeString standard =
        standard_captions.is_empty() ? button_set_captions(set) : standard_captions;
    return show_numbered(number, &standard, extra_captions, nullptr, args);
}

int show_warning_with_cancel(int number, const UnicodeString& standard_captions,
                             const UnicodeString& extra_captions, const Message_Args& args) {
    // "#" makes the button the one Esc and the box's close answer; it follows the extra ones.
    constexpr int warning_cancel_text = 19;
    // For "A|B" one separator means two extra buttons, so Cancel is the third. The dialog returns
    // -3 for it, answer_of makes that 3, and the comparison at the end turns 3 into the cancel
    // result.
    const std::u16string& listed = extra_captions.str();
    const int extra_count =
        listed.empty() ? 0 : static_cast<int>(std::count(listed.begin(), listed.end(), u'|')) + 1;
    const int cancel = extra_count + 1;
    UnicodeString extra = extra_captions;
    if (!extra.is_empty()) extra += u'|';
    extra += UnicodeString(u"#") + kv_text(warning_cancel_text);
    const int answer = show_warning_buttons(number, standard_captions, extra, args);
    return answer == cancel ? message_result_cancel : answer;
}

} // namespace KV
