// The table of numbered messages, generated from tools/data/kv_messages.txt.
#pragma once

namespace detail {

struct Kv_Message_Row {
    const char* key;      // "message.*"; null for an unused number
    int kind;             // row of the message kind table; -1 when unused
    const char16_t* text; // Polish default text, printf placeholders
};

constexpr int kv_message_count = 65;
extern const Kv_Message_Row kv_message_rows[kv_message_count];

} // namespace detail
