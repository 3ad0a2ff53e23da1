#include "app/measure_record.h"

#include <iterator>

namespace {

// The interaction mode of each measure type code, by code; both directions are read from it.
constexpr std::uint8_t mode_by_code[] = {6,  7, 8,  10, 11, 12, 13, 16, 17, 14, 15,
                                         19, 9, 18, 20, 21, 22, 23, 26, 27, 28};

} // namespace

int measure_type_code(int mode) {
    for (std::size_t code = 0; code < std::size(mode_by_code); ++code)
        if (mode_by_code[code] == mode) return static_cast<int>(code);
    return 0;
}

std::uint8_t measure_mode_of_code(std::int32_t code) {
    return code >= 0 && static_cast<std::size_t>(code) < std::size(mode_by_code)
               ? mode_by_code[static_cast<std::size_t>(code)]
               : 0;
}
