#include "core/ifc_config.h"

#include "core/detail/settings_paths.h"

Ifc_Config* main_config = nullptr;

Geometry_Create_Param::Geometry_Create_Param(std::int32_t circle, std::int32_t trim, std::int32_t revolve,
                                             std::int32_t round)
    : defaults_{circle, trim, revolve, round} {
    reset_to_defaults();
}

void Geometry_Create_Param::publish(Property_Visitor& v) {
    v.property("circle_segments", circle_segments, defaults_[0]);
    v.property("trim_segments", trim_segments, defaults_[1]);
    v.property("revolve_segments", revolve_segments, defaults_[2]);
    v.property("round_segments", round_segments, defaults_[3]);
}

Ifc_Config::Ifc_Config(UnicodeString file_name) : KV_config(std::move(file_name)) {
    reset_to_defaults();
    load();
}

Ifc_Config::~Ifc_Config() {
    save();
}

void Ifc_Config::publish(Property_Visitor& v) {
    v.strings("ostatnio_otwarte", ostatnio_otwarte);
    v.strings("last_added_files", last_added_files);
    v.strings("last_revisions", last_revisions);
    v.collection("okna", okna);
    v.property("max_planes_difference", max_planes_difference, 0.05);
    v.property("plane_difference_from_rest", plane_difference_from_rest, 0.25);
    v.property("auto_move_plane_type", auto_move_plane_type, std::uint8_t{2});
    v.property("remove_empty_property", remove_empty_property, true);
    v.property("dont_read_properties", dont_read_properties, false);
    v.property("calc_loc_properties", calc_loc_properties, false);
    v.property("merge_prop_sets", merge_prop_sets, false);
    v.object("geometry_default_element", geometry_default_element);
    v.object("geometry_distribution_element", geometry_distribution_element);
    v.object("geometry_reinforcing_element", geometry_reinforcing_element);
    v.object("geometry_column", geometry_column);
    v.object("geometry_beam", geometry_beam);
    v.property("max_move_vector", max_move_vector, 100000000.0);
    v.property("default_codepage", default_codepage, kv::Codepage::iso_8859_1);
    v.property("correct_invalid_locations", correct_invalid_locations, false);
    v.property("use_fast_edge_detection", use_fast_edge_detection, true);
    v.property("use_remesh", use_remesh, false);
}

void Ifc_Config::after_load() {
    // A code page number this program does not know would make every escaped
    // character of a STEP string undecodable.
    if (default_codepage >= kv::Codepage::type_count) default_codepage = kv::Codepage::iso_8859_1;
}

UnicodeString main_config_path() {
    return detail::settings_file_path(u"main.cfg");
}
