/*
 * Checks that Ifc_Config starts from fixed values, stores its settings as text and reads them
 * back. The file cases share one path: a Settings_Folder gives each a private main.cfg, an
 * Ifc_Config built on it loads what is there, and destroying that object writes the file, so inner
 * blocks end its life before the text is examined. Two store functions write part of a running
 * object's settings while it is still alive. The unit symbol cases work on the global
 * program_texts and on the table fill_unit_symbols builds from it, so texts must be set before the
 * fill.
 */
#include "core/Localization.h"
#include "core/ifc_config.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>

namespace fs = std::filesystem;
namespace bdata = boost::unit_test::data;

namespace {

// Declare it before any Ifc_Config that uses its file: locals are destroyed in reverse order, so
// the configuration writes its file while the folder still exists. Two random numbers in the name
// keep parallel runs apart.
struct Settings_Folder {
    Settings_Folder() {
        std::random_device rd;
        path =
            fs::temp_directory_path() / ("tessaline_ifc_cfg_" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(path);
    }
    ~Settings_Folder() {
        // The error_code overload reports a failed removal through ec rather than by throwing,
        // which in a destructor would end the test program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    UnicodeString file() const { return UnicodeString::from_utf8((path / "main.cfg").string()); }
    // Binary mode keeps line ends as stored, so the text can be compared byte for byte. A missing
    // file reads as an empty string.
    std::string read() const {
        std::ifstream in(path / "main.cfg", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    fs::path path;
};

// Leaves the Object element open, so a case can append properties and then either close it or cut
// the text short.
const std::string declaration = "<?xml version=\"1.0\"  encoding=\"none\"?>\n\n<Object>\n";

// The value goes in unescaped, so it must not contain characters such as < or &.
std::string property_line(const char* name, int type, const char* value) {
    return std::string("   <Property Name=\"") + name + "\" Type=\"" + std::to_string(type) + "\">" + value +
           "</Property>\n";
}

struct Symbol_Row {
    int system;
    const char* length;
    const char* area;
    const char* mass;
    const char* tonnage;
    const char* density;
};
// Boost prints the sample of a data case through this operator. It has to stay in the namespace of
// Symbol_Row to be found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const Symbol_Row& row) {
    return out << "unit system " << row.system;
}
const Symbol_Row symbol_rows[] = {
    {UTIN_SI, "m", "m\u00B2", "kg", "t", "kg/m\u00B3"},
    {UTIN_SI_MILLI, "mm", "mm\u00B2", "kg", "t", "kg/m\u00B3"},
    {UTIN_UK, "ft", "ft\u00B2", "lb", "l.t.", "lb/ft\u00B3"},
    {UTIN_US, "ft", "ft\u00B2", "lb", "sh.t.", "lb/ft\u00B3"},
    {UTIN_IN, "in", "in\u00B2", "lb", "sh.t.", "lb/in\u00B3"},
};

} // namespace

BOOST_AUTO_TEST_SUITE(ifc_config)

BOOST_AUTO_TEST_CASE(fresh_settings_hold_the_initial_values_and_write_no_key) {
    // Braces are needed here: with parentheses the line would declare a function named cfg.
    Ifc_Config cfg{UnicodeString()};
    BOOST_TEST(cfg.edges);
    BOOST_TEST(cfg.grid == 0);
    BOOST_TEST(cfg.tree == CTT_STRUCTURE);
    BOOST_TEST(cfg.show_prop);
    BOOST_TEST(cfg.antialiasing);
    BOOST_TEST(cfg.max_detail == 10);
    BOOST_TEST((cfg.skin == SkinType::White2013));
    BOOST_TEST(cfg.file_refresh_time == 30);
    BOOST_TEST(cfg.auto_move_plane_type == AMT_AVERAGE);
    BOOST_TEST(cfg.counting_unit_type == UT_SZT);
    BOOST_TEST(cfg.minimap_size == 300);
    BOOST_TEST(cfg.minimap_show_stair);
    BOOST_TEST(cfg.measure_round == 3);
    BOOST_TEST(cfg.active_selection);
    BOOST_TEST(cfg.density == 7860.0);
    BOOST_TEST(cfg.timber_density == 600.0);
    BOOST_TEST(cfg.inter_unit == UTIN_SI);
    BOOST_TEST(cfg.panel_grid_width == 365);
    BOOST_TEST(cfg.panel_prop_height == 180);
    BOOST_TEST(cfg.perspective_fov == 65);
    BOOST_TEST(cfg.revision_round == 0.1);
    BOOST_TEST(cfg.dont_show_yes_no_max_cut == 0);
    BOOST_TEST(cfg.show == 0u);
    BOOST_TEST(cfg.select_transparency == 45);
    BOOST_TEST(cfg.unsel_transparency == 255);
    BOOST_TEST(cfg.storey_merge == 5); // DontMerge
    BOOST_TEST(cfg.three_mode == TMT_PERSPECTIVE);
    BOOST_TEST(cfg.use_bilboard_text);
    BOOST_TEST(cfg.language.is_empty());
    BOOST_TEST(cfg.qat_buttons.max_count() == 0);
    BOOST_TEST(cfg.last_revisions.max_count() == 13);
    BOOST_TEST(cfg.view_mode == 0);
    BOOST_TEST(!cfg.keep_down);
    // Every key still holds its declared default, so none is written.
    BOOST_TEST(cfg.to_text().find("<Property") == std::string::npos);
}

// After loading, density takes the value of stal_density, whatever the text gives for density
// itself: 1000 is read, yet 8000 is in use.
BOOST_AUTO_TEST_CASE(loading_puts_the_steel_density_in_use) {
    Ifc_Config cfg{UnicodeString()};
    cfg.load_from_text(declaration + property_line("density", 5, "1000") +
                       property_line("stal_density", 5, "8000") + "</Object>");
    BOOST_TEST(cfg.stal_density == 8000.0);
    BOOST_TEST(cfg.density == 8000.0);
}

BOOST_AUTO_TEST_CASE(enumerations_and_sets_are_stored_by_their_names_and_read_back) {
    Settings_Folder dir;
    {
        Ifc_Config cfg(dir.file());
        cfg.skin = SkinType::Black2010;
        cfg.tree = CTT_LAYERS;
        // storey_merge is compared as a plain number but stored as a word, so 3 must appear in the
        // file as Name.
        cfg.storey_merge = 3; // Name
        cfg.inter_unit = UTIN_IN;
        // Each enumerator is a bit position, not a mask. The set is written as the names of its
        // bits, separated by a comma and a blank.
        cfg.show = (1u << SHOW_ONLY_CHANGED) | (1u << SHOW_LAST_AND_PREVIOUS);
        cfg.language = UnicodeString(u"Polski");
        cfg.qat_visible = "1101";
    }
    const std::string text = dir.read();
    BOOST_TEST(text.find(">Black2010<") != std::string::npos);
    BOOST_TEST(text.find(">CTT_LAYERS<") != std::string::npos);
    BOOST_TEST(text.find(">UTIN_IN<") != std::string::npos);
    BOOST_TEST(text.find(">SHOW_ONLY_CHANGED, SHOW_LAST_AND_PREVIOUS<") != std::string::npos);
    Ifc_Config back(dir.file());
    BOOST_TEST((back.skin == SkinType::Black2010));
    BOOST_TEST(back.tree == CTT_LAYERS);
    BOOST_TEST(back.storey_merge == 3);
    BOOST_TEST(text.find(">Name<") != std::string::npos);
    BOOST_TEST(back.inter_unit == UTIN_IN);
    BOOST_TEST(back.show == ((1u << SHOW_ONLY_CHANGED) | (1u << SHOW_LAST_AND_PREVIOUS)));
    BOOST_TEST(back.language == UnicodeString(u"Polski"));
    BOOST_TEST(back.qat_visible == "1101");
}

BOOST_AUTO_TEST_CASE(a_damaged_file_gives_the_initial_values_and_stays_until_saved) {
    Settings_Folder dir;
    // The skin property is complete and comes before the cut, so finding White2013 afterwards
    // shows that nothing read ahead of the damage is kept.
    const std::string damaged = declaration + property_line("skin", 7, "Black2010") + "<Property Name=\"edg";
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the configuration opens it.
    std::ofstream(dir.path / "main.cfg", std::ios::binary) << damaged;
    {
        Ifc_Config cfg(dir.file());
        BOOST_TEST((cfg.skin == SkinType::White2013));
        BOOST_TEST(dir.read() == damaged);
    }
    // Loading left the damaged text alone; the destructor at the end of the block replaced it.
    BOOST_TEST(dir.read() != damaged);
}

BOOST_AUTO_TEST_CASE(a_plugin_never_seen_is_active_until_switched_off) {
    Settings_Folder dir;
    {
        Ifc_Config cfg(dir.file());
        BOOST_TEST(cfg.plugins.is_active(UnicodeString(u"viewer_tools.so")));
        cfg.plugins.set_active(UnicodeString(u"viewer_tools.so"), false);
        // Repeating the call must not add a second entry for the same name, hence the count of 1
        // below.
        cfg.plugins.set_active(UnicodeString(u"viewer_tools.so"), false);
        BOOST_TEST(!cfg.plugins.is_active(UnicodeString(u"viewer_tools.so")));
        BOOST_TEST(cfg.plugins.count() == 1);
    }
    Ifc_Config back(dir.file());
    // Stops the case here if the list is empty, before item(0) is reached.
    BOOST_TEST_REQUIRE(back.plugins.count() == 1);
    BOOST_TEST(back.plugins.item(0).name == UnicodeString(u"viewer_tools.so"));
    BOOST_TEST(!back.plugins.is_active(UnicodeString(u"viewer_tools.so")));
    BOOST_TEST(back.plugins_x64.count() == 0);
}

BOOST_AUTO_TEST_CASE(assigning_copies_the_keys_but_not_the_ground_grid_or_density) {
    Ifc_Config from{UnicodeString()};
    Ifc_Config to{UnicodeString()};
    from.skin = SkinType::Silver;
    from.geometry_beam.round_segments = 9;
    from.plugins.set_active(UnicodeString(u"a.so"), false);
    from.ostatnio_otwarte.add(UnicodeString(u"/m/a.ifc"));
    from.okna.add_item().id = "frm_about";
    from.grid = 2;
    from.density = 1.5;
    from.max_move_vector = 5.0;
    from.view_mode = 2;
    from.assign_to(to);
    BOOST_TEST((to.skin == SkinType::Silver));
    BOOST_TEST(to.geometry_beam.round_segments == 9);
    BOOST_TEST(!to.plugins.is_active(UnicodeString(u"a.so")));
    BOOST_TEST(to.ostatnio_otwarte.count() == 1);
    BOOST_TEST(to.view_mode == 2);
    BOOST_TEST_REQUIRE(to.okna.count() == 1);
    BOOST_TEST(to.okna.item(0).id == "frm_about");
    // The target keeps its own values for these three: 0, 7860 and 100000000 rather than 2, 1.5
    // and 5. The view mode above is copied.
    BOOST_TEST(to.grid == 0);
    BOOST_TEST(to.density == 7860.0);
    BOOST_TEST(to.max_move_vector == 100000000.0);
}

BOOST_DATA_TEST_CASE(unit_symbols_of_each_system, bdata::make(symbol_rows), row) {
    // Skipping the four characters of "txt_" makes each text its own symbol: "txt_mm" gives "mm".
    // The two ton texts below need their own words, since the UK and US systems show different
    // ones.
    for (const char* key : {"txt_m", "txt_mm", "txt_ft", "txt_in", "txt_kg", "txt_lb", "txt_t"})
        program_texts.set(key, UnicodeString::from_utf8(key + 4));
    program_texts.set("txt_long_t", u"l.t.");
    program_texts.set("txt_short_t", u"sh.t.");
    fill_unit_symbols();
    // The first argument selects the quantity: 0 length, 1 area, 3 mass, 4 tonnage, 5 density.
    BOOST_TEST(unit_symbol_of_system(0, row.system).to_utf8() == row.length);
    BOOST_TEST(unit_symbol_of_system(1, row.system).to_utf8() == row.area);
    BOOST_TEST(unit_symbol_of_system(3, row.system).to_utf8() == row.mass);
    BOOST_TEST(unit_symbol_of_system(4, row.system).to_utf8() == row.tonnage);
    BOOST_TEST(unit_symbol_of_system(5, row.system).to_utf8() == row.density);
}

// The limit counts characters, not UTF-8 bytes: "lb/ft³" has six characters in seven bytes and
// stays whole in the table case. With "kilogram" the density text loses its whole "/m³" part and
// reads the same as the mass.
BOOST_AUTO_TEST_CASE(a_long_mass_word_is_cut_to_six_characters_in_every_mass_cell) {
    program_texts.set("txt_kg", u"kilogram");
    program_texts.set("txt_m", u"m");
    fill_unit_symbols();
    BOOST_TEST(unit_symbol_of_system(3, UTIN_SI).to_utf8() == "kilogr");
    BOOST_TEST(unit_symbol_of_system(3, UTIN_SI_MILLI).to_utf8() == "kilogr");
    BOOST_TEST(unit_symbol_of_system(5, UTIN_SI).to_utf8() == "kilogr");
    // The texts and the table outlive this case, so the short word is put back and the table
    // refilled, which also shows that a refill replaces cut symbols.
    program_texts.set("txt_kg", u"kg");
    fill_unit_symbols();
    BOOST_TEST(unit_symbol_of_system(5, UTIN_SI).to_utf8() == "kg/m\u00B3");
}

BOOST_AUTO_TEST_CASE(the_recent_lists_are_stored_alone_and_the_other_settings_stay_as_stored) {
    Settings_Folder folder;
    {
        Ifc_Config stored(folder.file());
        stored.edges = false;
    }
    // Stays alive to the end of the case, so its destructor cannot be what writes the lists read
    // back below.
    Ifc_Config running(folder.file());
    BOOST_TEST_REQUIRE(!running.edges);
    // What the run changes for itself is not written before its end.
    running.edges = true;
    running.ostatnio_otwarte.add(UnicodeString(u"/m/house.ifc"));
    running.last_added_files.add(UnicodeString(u"/m/added.ifc"));
    running.last_revisions.add(UnicodeString(u"/m/house_2.ifc"));
    // One write of the file (the copy that carries the lists wrote it twice, again as it went).
    const std::uint64_t before = KV_config::saves_written();
    BOOST_TEST_REQUIRE(store_recent_lists(running));
    BOOST_TEST(KV_config::saves_written() - before == 1u);
    const Ifc_Config read(folder.file());
    // Still false as stored, although running.edges is true: the lists were saved without the rest
    // of the running object.
    BOOST_TEST(!read.edges);
    BOOST_TEST_REQUIRE(read.ostatnio_otwarte.count() == 1);
    BOOST_TEST(read.ostatnio_otwarte[0].to_utf8() == "/m/house.ifc");
    BOOST_TEST_REQUIRE(read.last_added_files.count() == 1);
    BOOST_TEST(read.last_added_files[0].to_utf8() == "/m/added.ifc");
    BOOST_TEST_REQUIRE(read.last_revisions.count() == 1);
    BOOST_TEST(read.last_revisions[0].to_utf8() == "/m/house_2.ifc");
}

// The entry must come back character for character, with its | separators, while the running
// object is still alive and has not written its file by destruction.
BOOST_AUTO_TEST_CASE(the_failed_plug_ins_are_stored_with_one_write_of_the_file) {
    Settings_Folder folder;
    Ifc_Config running(folder.file());
    running.plugins_failed.add(UnicodeString(u"/p/a.so|10|20|crash"));
    const std::uint64_t before = KV_config::saves_written();
    BOOST_TEST_REQUIRE(store_plugin_failures(running));
    BOOST_TEST(KV_config::saves_written() - before == 1u);
    const Ifc_Config read(folder.file());
    BOOST_TEST_REQUIRE(read.plugins_failed.count() == 1);
    BOOST_TEST(read.plugins_failed[0].to_utf8() == "/p/a.so|10|20|crash");
}

BOOST_AUTO_TEST_SUITE_END()
