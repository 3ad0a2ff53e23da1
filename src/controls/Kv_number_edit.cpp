/*
 * Implements an edit for numbers in which the shown text and value_ are kept in step. set_value
 * formats a number into the text, and update_value parses text back into value_ and decimals_;
 * get_value parses the current text anew on each call, so reading the value can also tidy what is
 * shown. DoEnter records the value and its number of decimals, and DoExit checks the range and
 * compares against that record to set the modified flags.
 */
#include "controls/Kv_number_edit.h"

#include "core/Kv_localization.h"
#include "core/number_format.h"
#include "core/ui_services.h"
#include "platform/format_settings.h"
#include "platform/forms/qt_strings.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

// Relative tolerance for the bounds: with Max = 100, a value up to about 100.00000000001 is pulled
// back to 100 and a larger one is refused.
constexpr double snap = 1.0000000000001;

// The value with a fixed number of decimals and "." as the decimal point, whatever
// the process locale says.
QString fixed_text(double value, int decimals) {
    char number[400];
    // One byte is held back for the terminator. When the number does not fit, to_chars returns the
    // end it was given, so the terminator still lands inside the buffer.
    const auto result =
        std::to_chars(number, number + sizeof number - 1, value, std::chars_format::fixed, decimals);
    *result.ptr = '\0';
    return QString::fromLatin1(drop_sign_of_zero(number));
}

// Replaces the first "%lf" of a message with the value with six decimals;
// the value is never handed to printf together with a translated text.
QString fill_value(QString message, double value) {
    const qsizetype at = message.indexOf(QLatin1String("%lf"));
    if (at >= 0) message.replace(at, 3, fixed_text(value, 6));
    return message;
}

} // namespace

KV_number_edit::KV_number_edit(QWidget* parent)
    : KV_number_edit(parent, QChar(format_settings().decimal_separator)) {}

KV_number_edit::KV_number_edit(QWidget* parent, QChar decimal_separator)
    : KV_line_edit(parent), separator_(decimal_separator) {
    // The range has no separator, so a new edit takes whole numbers until a range with a decimal
    // mark is set.
    CharRange = QStringLiteral("0123456789-");
    setAlignment(Qt::AlignRight);
    set_value(Min);
}

void KV_number_edit::set_decimal_separator(QChar separator) {
    // Has to run before separator_ changes, as it looks for the old mark in the range. The text is
    // then rebuilt from value_, not parsed with the new mark.
    const qsizetype at = CharRange.indexOf(separator_);
    if (at >= 0) CharRange[at] = separator;
    separator_ = separator;
    set_value(value_);
}

void KV_number_edit::set_char_range(const QString& range) {
    CharRange = range;
    qsizetype at = CharRange.indexOf(u',');
    if (at < 0) at = CharRange.indexOf(u'.');
    if (at >= 0) CharRange[at] = separator_;
}

void KV_number_edit::set_format(const QString& format) {
    format_ = format;
    set_value(value_);
}

QString KV_number_edit::format_value(double value) const {
    // The format's digits after its "." say how many decimals show: "0" always, "#" when not zero.
    const qsizetype point = format_.indexOf(u'.');
    int always = 0, at_most = 0;
    if (point >= 0) {
        for (qsizetype i = point + 1; i < format_.size(); ++i) {
            if (format_[i] == u'0')
                ++always, ++at_most;
            else if (format_[i] == u'#')
                ++at_most;
        }
    }
    QString text = fixed_text(value, at_most);
    if (at_most > 0) {
        qsizetype end = text.size();
        // Format "0.0##" gives always = 1 and at_most = 3: 2.5 is written as 2.500 and trimmed to
        // 2.5, while 2 is trimmed to 2.0. The trimming looks for ".", so the separator is put in
        // afterwards.
        while (end > 0 && text[end - 1] == u'0' && (end - 1) - text.indexOf(u'.') > always)
            --end;
        text.truncate(end);
        if (text.endsWith(u'.')) text.chop(1);
        text.replace(u'.', separator_);
    }
    if (text == QLatin1String("-0")) text = QStringLiteral("0");
    return text;
}

void KV_number_edit::set_value(double value) {
    value_ = value;
    QString text = format_value(value);
    // The handler changes the shown text, not value_, but the next get_value parses that text, so
    // it should stay readable as a number.
    if (OnFormat) OnFormat(*this, value, text);
    setText(text);
}

void KV_number_edit::set_text(const QString& text) {
    set_value(update_value(text));
}

void KV_number_edit::remove_empty_places(QString& text) {
    if (!CharRange.contains(separator_)) {
        qsizetype mark = text.indexOf(u',');
        if (mark < 0) mark = text.indexOf(u'.');
        if (mark < 0) mark = text.indexOf(separator_);
        // An integer edit loses its fraction here: "12.75" is cut to "12." and filtered to "12".
        // Filtering alone would turn it into 1275.
        if (mark >= 0) text.truncate(mark + 1);
    }
    QString kept;
    for (QChar c : text)
        if (CharRange.contains(c)) kept += c;
    text = kept;
    if (this->text() != text) {
        // Tidying the text is not an edit by the user, so the modified flag is carried over
        // setText.
        const bool modified = isModified();
        setText(text);
        setModified(modified);
    }
}

double KV_number_edit::update_value(const QString& source) {
    QString text = source;
    remove_empty_places(text);
    if (text.isEmpty()) {
        value_ = 0;
        // An emptied edit takes over the entry's decimals, so leaving it empty after entering with
        // 0 does not count as a change.
        decimals_ = entry_decimals_;
        return 0;
    }
    text.remove(QChar(0x00A0));
    text.remove(u' ');
    qsizetype mark = text.indexOf(separator_);
    if (mark < 0) mark = text.indexOf(u'.');
    decimals_ = 0;
    if (mark >= 0)
        for (qsizetype i = mark + 1; i < text.size() && text[i].isDigit() && decimals_ < 6; ++i)
            ++decimals_;
    const qsizetype sep = text.indexOf(separator_);
    if (sep >= 0) text[sep] = u'.';
    const std::string ascii = text.toStdString();
    double v = 0;
    // from_chars ignores the locale and accepts "." alone, hence the replacement above. It stops
    // at the first character that does not fit: "12-3" gives 12, and a lone "-" gives 0.
    const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
    value_ = result.ec == std::errc() ? v : result.ec == std::errc::result_out_of_range ? Min : 0;
    return value_;
}

double KV_number_edit::get_value() {
    return update_value(text());
}

bool KV_number_edit::check_value() {
    bool check_it = true, check_result = true;
    if (OnPerformCheck) OnPerformCheck(*this, check_it, check_result);
    // A handler that clears check_it decides the outcome alone. Otherwise Min and Max both 0 mean
    // no limits.
    if (!check_it) return check_result;
    if (Min == 0 && Max == 0) return true;
    const QString caption = to_qstring(kv_text(26));
    double v = get_value();
    if (v > Max) {
        if (v > Max * snap) {
            ui_services().show_error_box(to_unicode(fill_value(to_qstring(kv_text(16)), Max)),
                                         to_unicode(caption));
            return false;
        }
        set_value(Max);
    }
    // Parsed again because the step above may have replaced the text with Max.
    v = get_value();
    if (v < Min) {
        if (v * snap < Min) {
            ui_services().show_error_box(to_unicode(fill_value(to_qstring(kv_text(17)), Min)),
                                         to_unicode(caption));
            return false;
        }
        set_value(Min);
    }
    return check_result;
}

bool KV_number_edit::check_char_range(QChar& ch) {
    // Either mark is turned into the separator before the range is tested, and a second separator
    // in the text is refused.
    if (ch == u'.' || ch == u',') ch = separator_;
    if (!KV_line_edit::check_char_range(ch)) return false;
    return !(ch == separator_ && text().contains(separator_));
}

void KV_number_edit::DoEnter() {
    const bool modified = isModified();
    QString t = text();
    remove_empty_places(t);
    // After a refused exit save_pending_ keeps the first entry's record from being overwritten.
    if (save_pending_) {
        entry_value_ = update_value(t);
        entry_decimals_ = decimals_;
    }
    KV_line_edit::DoEnter();
    setModified(modified);
}

void KV_number_edit::DoExit() {
    if (aborted_ || check_value()) {
        set_value(get_value());
        // Typing 1.50 over 1.5 sets the modified flag because the decimals differ, but leaves
        // ModifiedValue false.
        setModified(!(value_ == entry_value_ && decimals_ == entry_decimals_));
        ModifiedValue = value_ != entry_value_;
        KV_standard_edit::DoExit();
        return;
    }
    take_focus_back();
    return_contents();
    value_ = entry_value_;
    set_value(entry_value_);
}
