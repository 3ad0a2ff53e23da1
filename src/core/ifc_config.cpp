/*
 * Loads, corrects, copies and saves the program's settings, and supplies the unit symbols that go
 * with them. A settings object takes its defaults, then its file, and may write itself back when
 * it is destroyed. The store functions instead read the file into a second object, replace a few
 * lists there and save that. Shared by all callers are main_config, the count of living
 * Settings_Written_At_End objects and the symbol table, which fill_unit_symbols rewrites in the
 * loaded language.
 */
#include "core/ifc_config.h"

#include "core/Localization.h"
#include "core/detail/settings_paths.h"
#include "platform/folders.h"

#include <array>

// May be null: unit_symbol then falls back to the UTIN_SI symbols.
Ifc_Config* main_config = nullptr;

// The four numbers stay in defaults_ in the order circle, trim, revolve, round; publish relies on
// these positions.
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
    // A settings file may hold any number here, and the builders take it as it is: 2^31 - 1
    // circle segments overflowed the circle's point count, ten million made every circle of a
    // model 240 MB of points. A count beyond what a builder can use reads as the default.
    std::int32_t* const counts[4] = {&circle_segments, &trim_segments, &revolve_segments, &round_segments};
    // Runs after the visitor, which may just have changed the fields. Each count is judged alone:
    // a bad one returns to its own default and the other three stay. Both limits are themselves
    // accepted.
    for (std::size_t i = 0; i < 4; ++i)
        if (*counts[i] < least_geometry_segments[i] || *counts[i] > most_geometry_segments)
            *counts[i] = defaults_[i];
}

void Geometry_Create_Param::assign(const Geometry_Create_Param* other) {
    // Without a source the counts become these fixed numbers, not this object's defaults_, which
    // assign leaves as they are in either case.
    if (other == nullptr) {
        circle_segments = 36;
        trim_segments = 32;
        revolve_segments = 72;
        round_segments = 4;
        return;
    }
    circle_segments = other->circle_segments;
    trim_segments = other->trim_segments;
    revolve_segments = other->revolve_segments;
    round_segments = other->round_segments;
}

void Cfg_Plugin::publish(Property_Visitor& v) {
    v.property("name", name);
    v.property("active", active, false);
}

// Copies each entry into a new object, so the two lists share none. The self test matters because
// clear() would empty the source too. Pointers got earlier from find() on this list end here.
Cfg_Plugins& Cfg_Plugins::operator=(const Cfg_Plugins& other) {
    if (this != &other) {
        items_.clear();
        for (const auto& item : other.items_)
            items_.push_back(std::make_unique<Cfg_Plugin>(*item));
    }
    return *this;
}

// Each entry is allocated by itself, so the returned reference stays good when later entries are
// added.
Cfg_Plugin& Cfg_Plugins::add_item() {
    items_.push_back(std::make_unique<Cfg_Plugin>());
    return *items_.back();
}

Cfg_Plugin* Cfg_Plugins::find(const UnicodeString& name) {
    for (const auto& item : items_)
        if (item->name == name) return item.get();
    return nullptr;
}

void Cfg_Plugins::set_active(const UnicodeString& name, bool active) {
    Cfg_Plugin* entry = find(name);
    if (entry == nullptr) {
        entry = &add_item();
        entry->name = name;
    }
    entry->active = active;
}

// A plug-in without an entry counts as active, so turning one off needs an entry, which set_active
// adds when find() has none.
bool Cfg_Plugins::is_active(const UnicodeString& name) {
    const Cfg_Plugin* entry = find(name);
    return entry == nullptr || entry->active;
}

// Defaults go in before the file is read, so a setting that load() leaves alone still has a
// definite value.
Ifc_Config::Ifc_Config(UnicodeString file_name) : KV_config(std::move(file_name)) {
    reset_to_defaults();
    load();
}

Ifc_Config::~Ifc_Config() {
    if (save_when_freed_) save();
}

// After a success the destructor skips its save while the flag stays false, so settings changed
// later need another call.
bool Ifc_Config::save_now() {
    // Written: the end would write the same bytes again (it still tries when this failed).
    save_when_freed_ = !save();
    return !save_when_freed_;
}

void Ifc_Config::after_load() {
    // A code page number this program does not know would make every escaped
    // character of a STEP string undecodable.
    if (default_codepage >= kv::Codepage::type_count) default_codepage = kv::Codepage::iso_8859_1;
    // A perspective's angle no perspective can have (one a plug-in's camera once left here)
    // drew an empty view at every start, whatever the view's commands did.
    if (perspective_fov < 1 || perspective_fov > 179) perspective_fov = 65;
    // Set again on every call, whatever density held before.
    density = stal_density;
}

namespace {

// A count rather than a flag, so these objects may overlap: the effect lasts until the last one is
// gone.
int settings_written_at_end = 0;

} // namespace

Settings_Written_At_End::Settings_Written_At_End() {
    ++settings_written_at_end;
}

Settings_Written_At_End::~Settings_Written_At_End() {
    --settings_written_at_end;
}

// Writes the three lists without the other unsaved changes in config, since the rest of stored
// comes from the file. True can also mean that nothing was written: config has no file name, or it
// is main_config while a Settings_Written_At_End lives. When save_now fails, stored tries once
// more in its destructor, but the result returned is that of the first try.
bool store_recent_lists(const Ifc_Config& config) {
    if (config.file_name().is_empty()) return true;
    if (settings_written_at_end > 0 && &config == main_config) return true;
    Ifc_Config stored(config.file_name());
    stored.ostatnio_otwarte = config.ostatnio_otwarte;
    stored.last_added_files = config.last_added_files;
    stored.last_revisions = config.last_revisions;
    return stored.save_now();
}

// Unlike store_recent_lists, this writes at once for main_config even while a
// Settings_Written_At_End lives.
bool store_plugin_failures(const Ifc_Config& config) {
    if (config.file_name().is_empty()) return true;
    Ifc_Config stored(config.file_name());
    stored.plugins_failed = config.plugins_failed;
    stored.plugins_x64_failed = config.plugins_x64_failed;
    return stored.save_now();
}

// The two must be different objects: the target is cleared first, which would leave nothing to
// copy.
void Ifc_Config::copy_windows(const KV_windows_config& from, KV_windows_config& to) {
    to.clear();
    auto& source = const_cast<KV_windows_config&>(from); // item() is not const; nothing is changed
    for (int i = 0; i < source.count(); ++i)
        to.add_item() = source.item(i);
}

void Ifc_Config::assign_to(Ifc_Config& other) const {
    if (&other == this) return;
    assign_keys_to(other);
    other.view_mode = view_mode;
    other.keep_down = keep_down;
}

UnicodeString main_config_path() {
    return detail::settings_file_path(u"main.cfg");
}

UnicodeString default_classification_folder() {
    return app_data_folder(folder_roaming_app_data,
                           {UnicodeString(u"Tessaline"), UnicodeString(u"Classifications")});
}

// Any type other than the three listed gives the user's own text.
UnicodeString counting_unit_text(const Ifc_Config& settings) {
    switch (settings.counting_unit_type) {
    case UT_SZT:
        return program_texts.get("txt_szt");
    case UT_KPL:
        return program_texts.get("txt_kpl");
    case UT_ZEST:
        return program_texts.get("txt_zest");
    default:
        return settings.counting_user_unit;
    }
}

namespace {

using Symbol_Table = std::array<std::array<UnicodeString, unit_system_count>, unit_kind_count>;

// The symbols before any language is loaded.
Symbol_Table initial_symbols() {
    // Rows are length, area, volume, mass, tonnage and density, the order in which
    // fill_unit_symbols writes table[0] to table[5]; columns are the unit systems. Both places
    // must change together.
    const char16_t* rows[unit_kind_count][unit_system_count] = {
        {u"m", u"mm", u"ft", u"ft", u"in"},
        {u"m\u00B2", u"mm\u00B2", u"ft\u00B2", u"ft\u00B2", u"in\u00B2"},
        {u"m\u00B3", u"mm\u00B3", u"ft\u00B3", u"ft\u00B3", u"in\u00B3"},
        {u"kg", u"kg", u"lb", u"lb", u"lb"},
        {u"t", u"t", u"l.t.", u"sh.t.", u"sh.t."},
        {u"kg/m\u00B3", u"kg/m\u00B3", u"lb/ft\u00B3", u"lb/ft\u00B3", u"lb/in\u00B3"},
    };
    Symbol_Table table;
    for (int k = 0; k < unit_kind_count; ++k)
        for (int s = 0; s < unit_system_count; ++s)
            table[static_cast<std::size_t>(k)][static_cast<std::size_t>(s)] = UnicodeString(rows[k][s]);
    return table;
}

// Built on the first call, so the symbols can be asked for before fill_unit_symbols has run.
Symbol_Table& symbols() {
    static Symbol_Table table = initial_symbols();
    return table;
}

UnicodeString cut_symbol(const UnicodeString& text) {
    return text.length() > unit_symbol_max_length ? text.sub_string(1, unit_symbol_max_length) : text;
}

} // namespace

// Symbols are stored as finished text, so after program_texts changes language this has to run
// again for them to follow.
void fill_unit_symbols() {
    // The millimetre system keeps its density in kilograms per cubic metre.
    const char* length[unit_system_count] = {"txt_m", "txt_mm", "txt_ft", "txt_ft", "txt_in"};
    const char* mass[unit_system_count] = {"txt_kg", "txt_kg", "txt_lb", "txt_lb", "txt_lb"};
    const char* tonnage[unit_system_count] = {"txt_t", "txt_t", "txt_long_t", "txt_short_t", "txt_short_t"};
    const char* density_length[unit_system_count] = {"txt_m", "txt_m", "txt_ft", "txt_ft", "txt_in"};
    Symbol_Table& table = symbols();
    for (std::size_t s = 0; s < unit_system_count; ++s) {
        const UnicodeString len = program_texts.get(length[s]);
        const UnicodeString kg = program_texts.get(mass[s]);
        table[0][s] = cut_symbol(len);
        table[1][s] = cut_symbol(len + u"\u00B2");
        table[2][s] = cut_symbol(len + u"\u00B3");
        table[3][s] = cut_symbol(kg);
        table[4][s] = cut_symbol(program_texts.get(tonnage[s]));
        // Density takes its length from its own row: system 1 measures in txt_mm but builds
        // "kg/m³" from txt_kg and txt_m. The cut comes after joining, so the limit covers the
        // whole symbol.
        table[5][s] = cut_symbol(kg + u"/" + program_texts.get(density_length[s]) + u"\u00B3");
    }
}

// A kind or system outside the table gives an empty text, so callers may pass an unchecked number.
UnicodeString unit_symbol_of_system(int kind, int system) {
    if (kind < 0 || kind >= unit_kind_count || system < 0 || system >= unit_system_count) return {};
    return symbols()[static_cast<std::size_t>(kind)][static_cast<std::size_t>(system)];
}

UnicodeString unit_symbol(int kind) {
    return unit_symbol_of_system(kind, main_config != nullptr ? main_config->get_inter_unit() : UTIN_SI);
}
