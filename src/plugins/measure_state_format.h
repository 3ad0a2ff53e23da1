// The measurement state plug-ins keep: its bytes, written from and read into plain
// records, without the view. Object ids are the plug-in ids, points are model
// coordinates. Readers take the length of the bytes and refuse (answer 0) a state
// that is cut short, names a version other than 1 or 2, counts more records than
// its bytes hold or, where the state must stand alone, has bytes left over; a
// refused state leaves the records in an unspecified state that callers drop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plugin {

inline constexpr std::size_t measure_state_header_size = 53;
inline constexpr std::size_t state_product_size = 8;
inline constexpr std::size_t state_area_size = 32;
inline constexpr std::size_t state_timed_area_size = 40;
inline constexpr std::size_t state_segment_size = 64;

struct Measure_State_Header {
    std::uint32_t version = 2;
    std::uint32_t type = 0;
    double origin[3] = {0, 0, 0};
    std::uint32_t inter_unit = 0;
    std::uint8_t unit_kg = 0;
    double density = 0;
    std::uint32_t measure_round = 0;
};

// A plane n . p + d = 0 of a product's faces.
struct State_Area {
    float normal[3] = {0, 0, 0};
    double d = 0;
    std::uint64_t object_id = 0;
    double selected_at = 0; // timed areas only
};

struct State_Segment {
    double start[3] = {0, 0, 0};
    std::uint64_t start_id = 0;
    double end[3] = {0, 0, 0};
    std::uint64_t end_id = 0;
};

struct Measure_State_Body {
    std::vector<State_Area> areas;
    std::vector<State_Segment> segments;
    std::vector<std::uint64_t> products;
    // Detailed states of codes 5 and 14: whether their area list follows the segments.
    bool has_area_list = false;
};

// The body a detailed state of that code and version holds.
enum class Detailed_Body { product, area, segment, segments_then_timed_areas, segments_then_areas, segments };
Detailed_Body detailed_body_of(std::uint32_t code, std::uint32_t version);

// Full state: header, then the area, segment and product lists.
std::vector<std::uint8_t> write_measure_state(const Measure_State_Header& header,
                                              const Measure_State_Body& body);
// Detailed state: header, then the body detailed_body_of the header's code gives
// (version 2), from the body's lists (the single-element bodies take the first).
std::vector<std::uint8_t> write_detailed_measure_state(const Measure_State_Header& header,
                                                       const Measure_State_Body& body);

// The bytes a full state at data uses, 0 when refused. The state may be followed
// by other bytes (a view state goes on after it).
std::size_t read_measure_state(const std::uint8_t* data, std::size_t size, Measure_State_Header& header,
                               Measure_State_Body& body);
// A detailed state that must fill the size exactly; false when refused. A stored
// code above 20 reads the header alone.
bool read_detailed_measure_state(const std::uint8_t* data, std::size_t size, Measure_State_Header& header,
                                 Measure_State_Body& body);
// Overwrites the density of the state at data; false (nothing written) when its
// header is short or its version is not 1 or 2.
bool change_state_density(std::uint8_t* data, std::size_t size, double density);

} // namespace plugin
