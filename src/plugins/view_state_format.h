// The view state plug-ins keep: the bytes of one look of the 3D view (a 216-byte
// header, the runs of objects by state, colours, cutting planes, the measurement
// state, offsets, models and four settings), written from and read into plain
// records without the view. The sections after the header lists may be missing
// at the end (an older, shorter state); a state cut inside a section, of another
// version, or counting more than its bytes hold is refused whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plugin {

inline constexpr std::size_t view_state_header_size = 216;

// Offsets of the header's fields.
namespace view_header {
inline constexpr std::size_t version = 0, projections = 4, layout = 8, option_a = 16, option_b = 24,
                             flag_a = 32, flag_b = 33, camera = 40, edges = 128, transparency = 132,
                             lighting = 136, background = 140, max_detail = 144, use_colours = 148,
                             slice_direction = 152, extra_1 = 156, slice_point = 160, extra_2 = 184,
                             spread = 188, extra_3 = 200;
}

// Objects from first to last id in the products sorted by id, both included.
struct View_Range {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};

// A colour with its option flag (the "keep" flag of a user colour) over a range.
struct View_Colour {
    std::uint8_t rgba[4] = {0, 0, 0, 0};
    bool option = false;
    View_Range range;
};

struct View_Offset {
    double offset[3] = {0, 0, 0};
    View_Range range;
};

struct View_Plane {
    double normal[3] = {0, 0, 0};
    double point[3] = {0, 0, 0};
};

struct View_State {
    std::array<std::uint8_t, view_state_header_size> header{};
    // Active, visible, transparent, selected.
    std::array<std::vector<View_Range>, 4> ranges;
    std::vector<View_Colour> colours;
    // The sections after the colour list; each false when the state ended before it.
    bool has_planes = false;
    std::vector<View_Plane> planes;
    std::int32_t active_plane = 0;
    std::uint8_t cutting = 0;
    bool has_measure = false;
    std::vector<std::uint8_t> measure; // the measurement state's own bytes
    bool has_offsets = false;
    std::vector<View_Offset> offsets;
    bool has_models = false;
    std::vector<std::uint64_t> models;
    bool has_colours_with_options = false;
    std::vector<View_Colour> colours_with_options;
    bool has_edge_colours = false;
    std::vector<View_Colour> edge_colours;
    bool has_settings = false;
    std::uint8_t settings[4] = {0, 0, 0, 0};

    template <typename T> T header_value(std::size_t at) const;
    template <typename T> void set_header_value(std::size_t at, T value);
};

// Which of the products sorted by id (ids ascending) the ranges of a state reach, in
// time proportional to ranges plus products however the ranges overlap, nest, repeat
// or run backwards (a range whose first id is above its last reaches nothing).
inline constexpr std::size_t no_range = static_cast<std::size_t>(-1);
// For each id, the index of the last range holding it (a later range wins over an
// earlier one), or no_range. With records, a range reaches nothing unless its first id
// is one of the ids (a colour or offset record starts at the object of its first id).
std::vector<std::size_t> last_range_holding(const std::vector<std::uint64_t>& ids,
                                            const std::vector<View_Range>& ranges, bool records);
// The indexes of the ids the ranges hold, in the order a walk through each range in
// turn first reaches them.
std::vector<std::size_t> first_reached(const std::vector<std::uint64_t>& ids,
                                       const std::vector<View_Range>& ranges);

// Every section, whatever the has_ flags say.
std::vector<std::uint8_t> write_view_state(const View_State& state);
// False when refused; state is then not to be used.
bool read_view_state(const std::uint8_t* data, std::size_t size, View_State& state);

template <typename T> T View_State::header_value(std::size_t at) const {
    T value{};
    if (at + sizeof value <= header.size()) __builtin_memcpy(&value, header.data() + at, sizeof value);
    return value;
}

template <typename T> void View_State::set_header_value(std::size_t at, T value) {
    if (at + sizeof value <= header.size()) __builtin_memcpy(header.data() + at, &value, sizeof value);
}

} // namespace plugin
