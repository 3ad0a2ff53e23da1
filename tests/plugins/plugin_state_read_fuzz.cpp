// Fuzz target of the readers of the states plug-ins keep: the first byte picks
// the full measurement state, the detailed one or the view state, the rest is
// the state. A state read is written again and must read back.
#include "plugins/measure_state_format.h"
#include "plugins/view_state_format.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::uint8_t* state = data + 1;
    const std::size_t n = size - 1;
    switch (data[0] % 3) {
    case 0: {
        plugin::Measure_State_Header h;
        plugin::Measure_State_Body b;
        const std::size_t used = plugin::read_measure_state(state, n, h, b);
        if (used == 0) break;
        if (used > n) std::abort();
        const std::vector<std::uint8_t> again = plugin::write_measure_state(h, b);
        if (again.size() != used || plugin::read_measure_state(again.data(), again.size(), h, b) != used)
            std::abort();
        break;
    }
    case 1: {
        plugin::Measure_State_Header h;
        plugin::Measure_State_Body b;
        if (!plugin::read_detailed_measure_state(state, n, h, b)) break;
        std::vector<std::uint8_t> copy(state, state + n);
        if (!plugin::change_state_density(copy.data(), copy.size(), 1.0)) std::abort();
        break;
    }
    default: {
        plugin::View_State s;
        if (!plugin::read_view_state(state, n, s)) break;
        const std::vector<std::uint8_t> again = plugin::write_view_state(s);
        plugin::View_State t;
        if (!plugin::read_view_state(again.data(), again.size(), t)) std::abort();
        break;
    }
    }
    return 0;
}
