// The control library's built-in texts, addressed by number, and the program-
// wide translation callback that lets them come from the program's text table.
#pragma once

#include "platform/unicode_string.h"

// Takes an 8-bit key, returns the translated text.
using Kv_Text_Callback = UnicodeString (*)(const char* key);

// Installs the callback (null removes it). Any thread may install or call it;
// the callback itself must be safe to call from every thread that asks for texts.
void set_kv_text_callback(Kv_Text_Callback callback);
Kv_Text_Callback kv_text_callback();

// Number of entries of the built-in table.
int kv_text_count();
// The key of entry index (empty for a reserved or unknown index).
const char* kv_text_key(int index);
// The entry's text through the callback when one is installed, else its built-in
// Polish default; the empty text for an index outside the table.
UnicodeString kv_text(int index);
// The entry's built-in Polish default, whatever the callback says.
UnicodeString kv_builtin_text(int index);
// The callback's text for the key when one is installed, else default_text.
UnicodeString kv_translate(const char* key, const UnicodeString& default_text);
