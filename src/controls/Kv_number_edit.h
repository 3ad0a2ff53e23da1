// The KV edit for numbers: digits, the minus sign and the decimal separator it is
// given; the value shown through a display format; a range check on leaving that
// snaps values a relative 1e-13 past a bound and refuses others with a message.
#pragma once

#include "controls/Kv_line_edit.h"

#include <functional>

class KV_number_edit : public KV_line_edit {
public:
    static constexpr const char* default_format = "0.########";

    // The separator comes from the program's number format record.
    explicit KV_number_edit(QWidget* parent = nullptr);
    KV_number_edit(QWidget* parent, QChar decimal_separator);

    // The separator the user types and sees; "." and "," typed become it.
    QChar DecimalSeparator() const { return separator_; }
    void set_decimal_separator(QChar separator);

    double get_value();
    void set_value(double value);
    QString get_text() const { return text(); }
    // Parses text and shows the parsed value formatted.
    void set_text(const QString& text);
    const QString& Format() const { return format_; }
    void set_format(const QString& format);
    bool is_format_stored() const { return format_ != QLatin1String(default_format); }
    // The first "," (else the first ".") in range stands for the decimal separator.
    void set_char_range(const QString& range);
    // The range check of the exit; shows messages 16 or 17 on a refusal.
    bool check_value();
    // Cuts an integer edit's text at its decimal mark and drops characters outside
    // CharRange; the edit then shows the result.
    void remove_empty_places(QString& text);
    double update_value(const QString& text);
    // The text a value gets from Format (before OnFormat).
    QString format_value(double value) const;

    double Min = 0;
    double Max = 0;
    bool ModifiedValue = false;
    std::function<void(KV_number_edit& sender, double value, QString& text)> OnFormat;
    std::function<void(KV_number_edit& sender, bool& check_it, bool& check_result)> OnPerformCheck;

protected:
    bool check_char_range(QChar& ch) override;
    void DoEnter() override;
    void DoExit() override;
    void exit_refused() override { return_contents(); }

private:
    QChar separator_;
    QString format_ = QLatin1String(default_format);
    double entry_value_ = 0;
    double value_ = 0;
    int entry_decimals_ = 0;
    int decimals_ = 3;
};
