// Ifc_Config: the program's settings ("main.cfg" in the per-user settings folder)
// and the global main_config that every subsystem reads them through. The keys
// are the published properties below; the application shell adds its own keys
// to this same class.
#pragma once

#include "core/code_pages.h"
#include "core/kv_config.h"
#include "core/kv_config_list.h"
#include "core/kv_windows_config.h"

#include <cstdint>

// Segment counts of curved geometry for one group of elements.
class Geometry_Create_Param final : public KV_persistent {
public:
    Geometry_Create_Param(std::int32_t circle, std::int32_t trim, std::int32_t revolve, std::int32_t round);
    void publish(Property_Visitor& visitor) override;

    std::int32_t circle_segments;  // segments of a full circle
    std::int32_t trim_segments;    // segments of a full turn of a trimmed arc
    std::int32_t revolve_segments; // segments of a full revolution
    std::int32_t round_segments;   // segments of a quarter-circle fillet

private:
    std::int32_t defaults_[4];
};

class Ifc_Config final : public KV_config {
public:
    static constexpr int recent_files_max = 13;

    // Sets every key to its default, then reads the file when it exists.
    explicit Ifc_Config(UnicodeString file_name);
    // Writes the file back.
    ~Ifc_Config() override;
    void publish(Property_Visitor& visitor) override;
    // Repairs values a file may hold but the program cannot use.
    void after_load() override;

    KV_config_list ostatnio_otwarte{recent_files_max}; // recently opened files
    KV_config_list last_added_files{recent_files_max};
    KV_config_list last_revisions{recent_files_max};
    KV_windows_config okna; // window placements by window name

    // Relative tolerances of the automatic placement of cutting planes.
    double max_planes_difference;
    double plane_difference_from_rest;
    // Which plane area a plate-like product reports: 0 largest, 1 second, 2 mean.
    std::uint8_t auto_move_plane_type;
    bool remove_empty_property;
    bool dont_read_properties;
    // Computed " Dimensions" sets of products; property sets of one name merged into one.
    bool calc_loc_properties;
    bool merge_prop_sets;
    Geometry_Create_Param geometry_default_element{36, 32, 72, 4};
    Geometry_Create_Param geometry_distribution_element{12, 8, 36, 4};
    Geometry_Create_Param geometry_reinforcing_element{6, 8, 36, 4};
    Geometry_Create_Param geometry_column{16, 8, 36, 4};
    Geometry_Create_Param geometry_beam{16, 8, 36, 4};
    // Distance from the origin beyond which the coordinate pre-pass counts a
    // point as far.
    double max_move_vector;
    // Code page of escaped 8-bit characters in STEP strings.
    kv::Codepage::Type default_codepage;
    bool correct_invalid_locations;
    bool use_fast_edge_detection;
    bool use_remesh;
};

// The one settings object of the program, created and freed by start-up and
// shut-down; null before and after. Read on any thread, written on the GUI thread.
extern Ifc_Config* main_config;

// The full path of "main.cfg" in the per-user settings folder.
UnicodeString main_config_path();
