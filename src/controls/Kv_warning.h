// The numbered message boxes: every warning, error and question is shown by
// number. The number picks a row of the message table (text key, Polish default
// text, kind); the kind fixes caption, icon and buttons; the caller's arguments
// fill the text's placeholders; the pressed button comes back as an answer:
// 13 OK or Yes, 27 Cancel, 32 No, or k for the k-th extra button.
// GUI thread only (the dialog is modal).
#pragma once

#include "core/message_format.h"
#include "core/ui_services.h"

#include <cstdint>

namespace KV {

constexpr int message_count = 64;
constexpr int message_kind_count = 13;

// One row of the kind table: the message-box style word (low nibble the button
// set, next nibble the icon) and the built-in text number of its caption.
struct Message_Kind {
    std::uint32_t style;
    int caption_text;
};
const Message_Kind& message_kind(int kind);

// Key, kind and default text of a message; kind -1 and empty texts for an
// unused number or one outside the table.
const char* message_key(int number);
int message_kind_of(int number);
UnicodeString message_default_text(int number);

// The caption list ("|"-separated) and the check-box text of a button set.
UnicodeString button_set_captions(int set);
UnicodeString button_set_check_text(int set);

// The placeholders of the numbered messages are filled as every outside text's are.
using ::format_message;
using ::same_placeholders;

// The text of message number: its translation when that has the built-in text's
// placeholders, else the built-in text, with args filled in.
UnicodeString message_text(int number, const Message_Args& args);

// The answer for a raw code of the dialog.
int answer_of(int raw_code);

int show_warning(int number, const Message_Args& args = {});
// With a check box; check gives its first state and receives its last.
int show_warning_check(int number, bool& check, const Message_Args& args = {});
// standard_captions replace the kind's button captions, extra_captions add
// buttons after them ("|"-separated; empty for none).
int show_warning_buttons(int number, const UnicodeString& standard_captions,
                         const UnicodeString& extra_captions, const Message_Args& args = {});
// As show_warning_buttons with a last button Cancel ("warning.cancel"), which Esc and closing the box
// press too: the standard buttons answer 13 or 32, extra button k answers k, Cancel answers 27.
int show_warning_with_cancel(int number, const UnicodeString& standard_captions,
                             const UnicodeString& extra_captions, const Message_Args& args = {});

} // namespace KV
