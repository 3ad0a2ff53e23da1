/*
 * Stores the message and its UTF-8 form, converted from message_ because the parameter is already
 * moved from.
 */
#include "platform/exception.h"

Exception::Exception(UnicodeString message) : message_(std::move(message)), utf8_(message_.to_utf8()) {}
