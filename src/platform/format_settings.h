// The number format of the user's locale that the program's text conversions use:
// one process-wide record, as the class library kept it. Set it on the GUI thread
// at start-up (or in a test) before other threads read it.
#pragma once

struct Format_Settings {
    char16_t decimal_separator = u'.';
    char16_t thousand_separator = u',';
};

// The record in force; starts with '.' and ','.
Format_Settings& format_settings();

// Takes both separators from the C library's current LC_NUMERIC locale (after the
// program called setlocale); a separator that is not one UTF-16 unit keeps its value.
void load_format_settings_from_locale();

// Sets the record for one scope and restores it afterwards (tests, conversions
// that need '.' for a while).
class Scoped_Format_Settings {
public:
    explicit Scoped_Format_Settings(Format_Settings settings) : previous_(format_settings()) {
        format_settings() = settings;
    }
    ~Scoped_Format_Settings() { format_settings() = previous_; }
    Scoped_Format_Settings(const Scoped_Format_Settings&) = delete;
    Scoped_Format_Settings& operator=(const Scoped_Format_Settings&) = delete;

private:
    Format_Settings previous_;
};
