// The frame characters of the data browser grid, generated from tools/data/browse_frames.txt.
#pragma once

namespace detail {

struct Browse_Frame_Row {
    int value;         // UTF-16 value of the 8-bit code under Windows-1250; rows sorted by it
    unsigned char code;
    int joins[4];      // join type of the half-line to the left, right, top and bottom edge; -1 none
    int fill;          // filled block: 0 left, 1 right, 2 top, 3 bottom half, 4 whole cell; -1 none
};

constexpr int browse_frame_count = 43;
constexpr int browse_full_set_count = 42;
constexpr int browse_basic_set_count = 38;
extern const Browse_Frame_Row browse_frame_rows[browse_frame_count];
extern const unsigned char browse_full_set[browse_full_set_count];
extern const unsigned char browse_basic_set[browse_basic_set_count];

} // namespace detail
