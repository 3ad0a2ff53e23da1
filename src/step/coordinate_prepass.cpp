#include "step/coordinate_prepass.h"

#include "core/ifc_config.h"
#include "core/ui_services.h"
#include "step/ifc_buffered_file.h"
#include "step/ifc_file.h"
#include "step/step_tokenizer.h"

#include <cmath>
#include <string>
#include <string_view>

namespace {

constexpr int question_move_coordinates = 43;
constexpr double default_max_move_vector = 100000000.0;
constexpr std::size_t prepass_piece_size = 1u << 16;

enum class Remembered { ask, always_yes, always_no };
Remembered remembered_answer = Remembered::ask;

bool is_number_char(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'E' || c == 'e';
}

// The decimal number at the start of text, ending at the first character that
// cannot continue it; 0 when there is none.
double leading_number(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && n < step_token_max && is_number_char(text[n]))
        ++n;
    // A longer number is read whole, as the reader reads it.
    if (n == step_token_max && n < text.size() && is_number_char(text[n])) {
        const bool negative = text[0] == '-';
        const std::size_t begin = text[0] == '-' || text[0] == '+' ? 1 : 0;
        const double value = read_long_step_number(text.data(), begin, text.size(), negative).value;
        return std::isfinite(value) ? value : 0.0;
    }
    // Shorten until the prefix is a number, so that "1.5E" or "2.-" still read.
    double value = 0.0;
    for (; n > 0; --n)
        if (parse_real(text.data(), n, value)) return value;
    return 0.0;
}

// x, y and z of the text after the last "(" of a point record.
bool read_point(std::string_view record, double& x, double& y, double& z) {
    std::size_t open = record.rfind('(');
    if (open == std::string_view::npos) return false;
    std::string_view rest = record.substr(open + 1);
    x = leading_number(rest);
    std::size_t comma = rest.find(',');
    y = comma == std::string_view::npos ? 0.0 : leading_number(rest.substr(comma + 1));
    std::size_t comma2 = comma == std::string_view::npos ? comma : rest.find(',', comma + 1);
    z = comma2 == std::string_view::npos ? 0.0 : leading_number(rest.substr(comma2 + 1));
    return true;
}

} // namespace

Coordinate_Offset find_coordinate_offset(const UnicodeString& path) {
    Ifc_File file;
    file.path = path;
    Ifc_Buffered_File input;
    // The sampled records are a small part of a large model: the first 64 KiB of most models
    // hold them (further pieces are read only when they do not). A piece of a megabyte, copied
    // into fresh pages at every load, was 1.3 to 1.6 ms of a medium model's load.
    input.set_piece_size(prepass_piece_size);
    if (!input.open(file)) return {};
    double limit = main_config ? main_config->max_move_vector : default_max_move_vector;
    int sampled = 0, far = 0;
    bool held = false;
    Coordinate_Offset first_far;
    std::string text;
    for (int k = 0; k < prepass_record_limit; ++k) {
        int r = input.read_record(text);
        if (r != step_record_entity && r != step_record_other) break; // end, stop or a record past the bounds
        if (text.find("IFCCARTESIANPOINT") == std::string::npos) continue;
        double x, y, z;
        if (!read_point(text, x, y, z)) continue;
        ++sampled;
        // A coordinate beyond a double (1.E400, or a number longer than a token, cut to thousands of
        // digits) reads as infinite here and fails the main read: no offset brings it near, and the
        // question offered to move the model by infinity.
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) continue;
        if (std::sqrt(x * x + y * y + z * z) > limit) {
            ++far;
            if (!held) first_far = {x, y, z};
            held = true;
        }
    }
    if (!held || sampled / 3 >= far) return {};
    return confirm_coordinate_offset(first_far.x, first_far.y, first_far.z) ? first_far : Coordinate_Offset{};
}

bool confirm_coordinate_offset(double x, double y, double z) {
    if (remembered_answer == Remembered::always_yes) return true;
    if (remembered_answer == Remembered::always_no) return false;
    bool dont_ask_again = false;
    bool yes = show_warning_check(question_move_coordinates, dont_ask_again, x, y, z) == message_result_ok;
    if (dont_ask_again) remembered_answer = yes ? Remembered::always_yes : Remembered::always_no;
    return yes;
}

void forget_coordinate_offset_answer() {
    remembered_answer = Remembered::ask;
}
