// Exception: the root of the program's failure types. A function that cannot do
// its job throws one of these with a message for the user or the log.
#pragma once

#include "platform/unicode_string.h"

#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(UnicodeString message);
    explicit Exception(const char* utf8_message) : Exception(UnicodeString::from_utf8(utf8_message)) {}
    explicit Exception(const std::string& utf8_message) : Exception(UnicodeString::from_utf8(utf8_message)) {}

    const UnicodeString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    UnicodeString message_;
    std::string utf8_;
};

// A file or folder operation of the operating system failed; the message names the path.
class EFileError : public Exception {
public:
    using Exception::Exception;
};

// A text could not be converted to a number or a date.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};
