// The one place where the program's texts meet Qt's: UnicodeString and QString
// are both UTF-16, so the conversions copy code units unchanged.
#pragma once

#include "platform/unicode_string.h"

#include <QtCore/QString>

inline QString to_qstring(const UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), text.length());
}

inline UnicodeString to_unicode(const QString& text) {
    return UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()),
                         static_cast<std::size_t>(text.size()));
}
