// Ifc_Config: the program's settings ("main.cfg" in the per-user settings folder)
// and the global main_config that every subsystem reads them through. The keys,
// their types and initial values come from tools/data/ifc_config_keys.txt; this
// header adds the classes some keys hold and the helpers derived from the keys.
#pragma once

#include "core/code_pages.h"
#include "core/generated/ifc_config_enums.h"
#include "core/kv_config.h"
#include "core/kv_config_list.h"
#include "core/kv_windows_config.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The counts a group's settings may give, each of circle, trim, revolve and round segments at
// least the first and at most the second (the options dialog offers 6 to 72, 8 to 144, 12 to 72
// and 4 to 8): a circle needs three points, the others one segment. Another count read from a
// settings file is replaced by the group's default.
inline constexpr std::int32_t least_geometry_segments[4] = {3, 1, 1, 1};
inline constexpr std::int32_t most_geometry_segments = 1024;

// Segment counts of curved geometry for one group of elements.
class Geometry_Create_Param final : public KV_persistent {
public:
    Geometry_Create_Param(std::int32_t circle, std::int32_t trim, std::int32_t revolve, std::int32_t round);
    void publish(Property_Visitor& visitor) override;
    // Copies the four counts of other, or sets 36, 32, 72, 4 when other is null.
    void assign(const Geometry_Create_Param* other);

    std::int32_t circle_segments;  // segments of a full circle
    std::int32_t trim_segments;    // segments of a full turn of a trimmed arc
    std::int32_t revolve_segments; // segments of a full revolution
    std::int32_t round_segments;   // segments of a quarter-circle fillet

private:
    std::int32_t defaults_[4];
};

// Whether one plug-in (by its file name) is switched on.
class Cfg_Plugin final : public KV_persistent {
public:
    Cfg_Plugin() { reset_to_defaults(); }
    void publish(Property_Visitor& visitor) override;

    UnicodeString name;
    bool active;
};

class Cfg_Plugins final : public KV_collection {
public:
    Cfg_Plugins() = default;
    Cfg_Plugins(const Cfg_Plugins& other) { *this = other; }
    Cfg_Plugins& operator=(const Cfg_Plugins& other);

    int count() const override { return static_cast<int>(items_.size()); }
    Cfg_Plugin& item(int index) override { return *items_.at(static_cast<std::size_t>(index)); }
    Cfg_Plugin& add_item() override;
    void clear() override { items_.clear(); }

    // The first entry of that exact name, or null.
    Cfg_Plugin* find(const UnicodeString& name);
    // Sets the entry's flag; an entry is added when there is none.
    void set_active(const UnicodeString& name, bool active);
    // The entry's flag; a plug-in never seen is active.
    bool is_active(const UnicodeString& name);

private:
    std::vector<std::unique_ptr<Cfg_Plugin>> items_;
};

class Ifc_Config final : public KV_config {
public:
    static constexpr int recent_files_max = 13;

    // Sets every key to its default, then reads the file when it exists.
    explicit Ifc_Config(UnicodeString file_name);
    // Writes the file back, unless save_now has written it already.
    ~Ifc_Config() override;
    // Writes the file now and leaves nothing for the end to write unless this failed; false then.
    bool save_now();
    void publish(Property_Visitor& visitor) override;
    // Repairs values a file may hold but the program cannot use, and puts the
    // steel density in use.
    void after_load() override;

    // Copies every key and run-time field into other, except the ground grid,
    // max_move_vector, the remembered answer on large cuts, the changes view and
    // the density in use.
    void assign_to(Ifc_Config& other) const;
    CFG_SI_UK_US_UNIT_type get_inter_unit() const { return inter_unit; }
    // 1 when masses are shown in kilograms, else 0.001 (tonnes).
    double mass_unit_factor() const { return unit_kg ? 1.0 : 0.001; }

#include "core/generated/ifc_config_keys.h"

    // Run-time fields, never stored.
    std::uint8_t view_mode = 0; // 0 3D, 1 2D plans, 2 3D with plans
    bool keep_down = false;     // the down state of the keep button, copied to the renderer

private:
    void assign_keys_to(Ifc_Config& other) const;
    static void copy_windows(const KV_windows_config& from, KV_windows_config& to);

    bool save_when_freed_ = true;
};

// Writes the recent-file lists of config into its settings file as they are now, leaving every
// other stored setting as the file holds it: the lists survive a run that ends without its
// closing save (a crash, a kill), and what the run holds only for itself is not stored early.
// Returns false when the file could not be written. While a Settings_Written_At_End lives and
// config is main_config, the lists stay in config only: the whole object is written right after.
bool store_recent_lists(const Ifc_Config& config);

// Held by the program's shut-down while the main window goes: the window's last recent files
// reach "main.cfg" with the settings' own save that follows at once, not through a write of
// their own before it (one write of the file at the close instead of one per list).
class Settings_Written_At_End {
public:
    Settings_Written_At_End();
    ~Settings_Written_At_End();
    Settings_Written_At_End(const Settings_Written_At_End&) = delete;
    Settings_Written_At_End& operator=(const Settings_Written_At_End&) = delete;
};

// The same for the two lists of plug-ins whose start failed (plugins_failed,
// plugins_x64_failed): a start that ends in a crash keeps what the run learnt.
bool store_plugin_failures(const Ifc_Config& config);

// The one settings object of the program, created and freed by start-up and
// shut-down; null before and after. Read on any thread, written on the GUI thread.
extern Ifc_Config* main_config;

// The full path of "main.cfg" in the per-user settings folder.
UnicodeString main_config_path();

// The user's own classification definitions: the roaming data folder,
// "Tessaline", "Classifications", with a trailing delimiter, created.
UnicodeString default_classification_folder();

// The text of the counting unit of the settings: "txt_szt", "txt_kpl" or
// "txt_zest" translated, or the user's own text.
UnicodeString counting_unit_text(const Ifc_Config& settings);

// Unit symbols by kind (0 length, 1 area, 2 volume, 3 mass, 4 tonnage,
// 5 density) and unit system; at most six characters each.
inline constexpr int unit_kind_count = 6;
inline constexpr int unit_system_count = 5;
inline constexpr int unit_symbol_max_length = 6;
// Fills the table from the translated unit words of program_texts; before that it
// holds the English symbols. GUI thread, at start-up.
void fill_unit_symbols();
UnicodeString unit_symbol_of_system(int kind, int system);
// The symbol of the kind in main_config's unit system (SI without settings).
UnicodeString unit_symbol(int kind);
