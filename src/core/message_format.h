// Texts with printf-style placeholders that come from outside the program (language files,
// settings, services): their placeholders are filled here, one by one, and the text itself is
// never handed to printf as its format, so a translation holding %s or %n reads nothing it was
// not given.
#pragma once

#include "core/ui_services.h"

// Fills the printf-style placeholders of format (%s, %d, %i, %u, %x, %c, %f, %e,
// %g with flags, width and precision; %% a percent sign) with args in order,
// without ever handing format to printf. A missing argument leaves its
// placeholder empty; numbers use '.' as decimal point. A block "{one|few|many}" (or
// "{one|other}") after a whole number gives the form that agrees with it: "%d {bajt|bajty|bajtów}"
// reads "1 bajt", "3 bajty", "5 bajtów", "22 bajty".
UnicodeString format_message(const UnicodeString& format, const Message_Args& args);
// True when both texts have the same placeholders in the same order (texts,
// whole numbers and doubles told apart).
bool same_placeholders(const UnicodeString& a, const UnicodeString& b);
// The translation when it asks for the same values as the built-in text, else the built-in
// text: a translation with other placeholders would show garbage or nothing.
UnicodeString translated_format(const UnicodeString& translated, const UnicodeString& built_in);
// Built-in text index of the control library (kv_text) in the user's language with args filled
// in: the translation when its placeholders are those of the built-in text, else the built-in.
UnicodeString kv_text_format(int index, const Message_Args& args);
