/*
 * Drives settings classes through text, files and fake windows, with Sample_Config holding a field
 * of each kind the tests need. A class names its values in publish, and the visitor passed in
 * works on them; a plain value equal to its default is left out of the text. Loading is forgiving:
 * a value that is unknown, mistyped or out of range is passed over or repaired while the others
 * are still read. The registry tests rely on a settings file too, where a write reaches the disk
 * at once and reading alone must not touch it.
 */
#include "core/ifc_config.h"
#include "core/kv_buff.h"
#include "core/kv_config.h"
#include "core/kv_config_list.h"
#include "core/kv_registry.h"
#include "core/kv_windows_config.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

// A name's place gives its bit: A is 1, B is 2 and C is 4, so a value of 3 is written as "A, B".
// The tests compare members with such numbers, so the order must stay.
const char* const set_names[] = {"A", "B", "C"};
const char* const colour_names[] = {"Red", "Green", "Blue"};
enum class Colour : std::uint8_t { red, green, blue };

struct Sample_Config final : KV_config {
    explicit Sample_Config(UnicodeString path = {}) : KV_config(std::move(path)) {
        // Both calls stand here and not in the base constructor because publish is virtual: while
        // the base is being built the override is not yet in force. Resetting comes first, since
        // count, flag and the others have no initialisers and a load sets only what the text
        // contains.
        reset_to_defaults();
        load();
    }
    // The order of the calls is the order of the properties in the text, and the defaults of the
    // plain values are given only here. A nested object puts its name in front of its members, as
    // in geometry.revolve_segments.
    void publish(Property_Visitor& v) override {
        v.property("Count", count, 0);
        v.property("Flag", flag, true);
        v.property("Ratio", ratio, 0.5);
        v.property("Small", small, std::uint8_t{3});
        v.property("Title", title);
        v.property("Path", path);
        v.enumeration("Colour", colour, Colour::red, colour_names);
        v.set("Members", members, 0u, set_names);
        v.object("geometry", geometry);
        v.strings("recent", recent);
        v.collection("windows", windows);
    }
    void after_load() override { ++after_load_calls; }

    int count;
    bool flag;
    double ratio;
    std::uint8_t small;
    std::string title;
    UnicodeString path;
    Colour colour;
    std::uint32_t members;
    Geometry_Create_Param geometry{36, 32, 72, 4};
    KV_config_list recent{3};
    KV_windows_config windows;
    int after_load_calls = 0;
};

// Texts are compared byte for byte, so the double space in the declaration and the blank line
// after it matter.
const std::string declaration = "<?xml version=\"1.0\"  encoding=\"none\"?>\n\n<Object>\n";

std::string with_lines(const std::string& lines) {
    return declaration + lines + "</Object>";
}

// A folder of its own under the temp folder, removed afterwards.
struct Temp_Folder {
    Temp_Folder() {
        std::random_device rd;
        path = fs::temp_directory_path() / ("tessaline_cfg_" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(path);
    }
    ~Temp_Folder() {
        // With an error code a failed removal is not reported by throwing, which in a destructor
        // would end the program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    UnicodeString file(const char* name) const { return UnicodeString::from_utf8((path / name).string()); }
    static std::string read(const UnicodeString& p) {
        std::ifstream in(p.to_utf8(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void write(const UnicodeString& p, const std::string& bytes) {
        std::ofstream(p.to_utf8(), std::ios::binary) << bytes;
    }
    fs::path path;
};

struct Fake_Form final : Window_Placement_Target {
    Window_Rect desktop_rect() const override { return desk; }
    void set_left(int v) override { rect.left = v; }
    void set_top(int v) override { rect.top = v; }
    void set_width(int v) override { rect.width = v; }
    void set_height(int v) override { rect.height = v; }
    int width() const override { return rect.width; }
    int height() const override { return rect.height; }
    void set_window_state(Window_State s) override { state = s; }
    // Fills all three results even when readable is false, so a caller that ignored the returned
    // value would store them and the test would notice.
    bool placement(Window_State& s, Window_Rect& current, Window_Rect& normal_rect) const override {
        s = state;
        current = rect;
        normal_rect = normal;
        return readable;
    }
    Window_Rect desk{0, 0, 1920, 1080};
    Window_Rect rect{10, 20, 800, 600};
    Window_Rect normal{50, 60, 640, 480};
    Window_State state = Window_State::normal;
    bool readable = true;
};

} // namespace

BOOST_AUTO_TEST_SUITE(kv_config)

BOOST_AUTO_TEST_CASE(only_values_that_differ_from_their_defaults_are_written) {
    Sample_Config c;
    BOOST_TEST(c.to_text() == with_lines(""));
    c.count = 5;
    // The type number follows the size of the value and not the field: the same count is written
    // with 2 for 5, and with 4 for 70000 in the round trip below.
    BOOST_TEST(c.to_text() == with_lines("   <Property Name=\"Count\" Type=\"2\">5</Property>\n"));
    KvBuff buffer;
    c.write_xml(buffer);
    BOOST_TEST(std::string(reinterpret_cast<const char*>(buffer.data()), buffer.size()) == c.to_text());
    c.count = 0;
    BOOST_TEST(c.to_text().find("Count") == std::string::npos);
}

BOOST_AUTO_TEST_CASE(settings_text_round_trip) {
    Sample_Config c;
    c.count = 70000;
    c.flag = false;
    c.ratio = 0.1;
    c.small = 200;
    c.title = "a<b & \"c\"";
    c.path = UnicodeString::from_utf8("/home/\xC5\xBC\xC3\xB3\xC5\x82w");
    c.colour = Colour::blue;
    c.members = 3;
    c.geometry.revolve_segments = 12;
    c.recent.add(u"one");
    c.recent.add(u"two");
    // Only the id is set. The four coordinates are still written, as -2147483648, the value of
    // not_set, and so come back as not set rather than as 0.
    c.windows.add_item().id = "main";
    const std::string expected =
        with_lines("   <Property Name=\"Count\" Type=\"4\">70000</Property>\n"
                   "   <Property Name=\"Flag\" Type=\"8\">0</Property>\n"
                   "   <Property Name=\"Ratio\" Type=\"5\">0.1</Property>\n"
                   "   <Property Name=\"Small\" Type=\"3\">200</Property>\n"
                   "   <Property Name=\"Title\" Type=\"6\">a&lt;b &amp; &quot;c&quot;</Property>\n"
                   "   <Property Name=\"Path\" Type=\"18\">/home/\xC5\xBC\xC3\xB3\xC5\x82w</Property>\n"
                   "   <Property Name=\"Colour\" Type=\"7\">Blue</Property>\n"
                   "   <Property Name=\"Members\" Type=\"11\">A, B</Property>\n"
                   "   <Property Name=\"geometry.revolve_segments\" Type=\"2\">12</Property>\n"
                   "   <Property Name=\"recent.Strings\" Type=\"1\">\n"
                   "      <Property Type=\"18\">two</Property>\n"
                   "      <Property Type=\"18\">one</Property>\n"
                   "   </Property>\n"
                   "   <Property Name=\"windows\" Type=\"14\">\n"
                   "      <Items>\n"
                   "         <Item>\n"
                   "            <Property Name=\"Id\" Type=\"6\">main</Property>\n"
                   "            <Property Name=\"Left\" Type=\"4\">-2147483648</Property>\n"
                   "            <Property Name=\"Top\" Type=\"4\">-2147483648</Property>\n"
                   "            <Property Name=\"Width\" Type=\"4\">-2147483648</Property>\n"
                   "            <Property Name=\"Height\" Type=\"4\">-2147483648</Property>\n"
                   "         </Item>\n"
                   "      </Items>\n"
                   "   </Property>\n");
    BOOST_TEST(c.to_text() == expected);

    Sample_Config back;
    BOOST_TEST(back.load_from_text(expected));
    // One call, from load_from_text alone: back was built without a path, so its constructor had
    // nothing to load.
    BOOST_TEST(back.after_load_calls == 1);
    BOOST_TEST(back.count == 70000);
    BOOST_TEST(back.flag == false);
    BOOST_TEST(back.ratio == 0.1);
    BOOST_TEST(back.small == 200);
    BOOST_TEST(back.title == c.title);
    BOOST_TEST(back.path == c.path);
    BOOST_TEST((back.colour == Colour::blue));
    BOOST_TEST(back.members == 3u);
    BOOST_TEST(back.geometry.revolve_segments == 12);
    BOOST_TEST(back.geometry.circle_segments == 36);
    BOOST_TEST(back.recent.items() == c.recent.items());
    BOOST_REQUIRE(back.windows.count() == 1);
    BOOST_TEST(back.windows.item(0).id == "main");
    BOOST_TEST(back.windows.item(0).left == KV_window_config::not_set);
    BOOST_TEST(back.to_text() == expected);
}

BOOST_AUTO_TEST_CASE(unknown_and_mistyped_properties_are_skipped) {
    Sample_Config c;
    // The load succeeds although five of the seven lines are refused. Text for a number, 300 for a
    // byte and an unknown name leave the default, and "A, Q" sets no member at all, where A alone
    // would give 1.
    BOOST_TEST(c.load_from_text(with_lines("   <Property Name=\"Gone\" Type=\"2\">9</Property>\n"
                                           "   <Property Name=\"Count\" Type=\"6\">nine</Property>\n"
                                           "   <Property Name=\"Small\" Type=\"3\">300</Property>\n"
                                           "   <Property Name=\"Colour\" Type=\"7\">Purple</Property>\n"
                                           "   <Property Name=\"Members\" Type=\"11\">A, Q</Property>\n"
                                           "   <Property Name=\"Flag\" Type=\"7\">false</Property>\n"
                                           "   <Property Name=\"Ratio\" Type=\"2\">2</Property>\n")));
    BOOST_TEST(c.count == 0);
    BOOST_TEST(c.small == 3); // 300 does not fit in a byte
    BOOST_TEST((c.colour == Colour::red));
    BOOST_TEST(c.members == 0u);
    // Some differences of type are accepted: flag, true by default, takes the name false, and
    // ratio takes the whole number 2.
    BOOST_TEST(c.flag == false);
    BOOST_TEST(c.ratio == 2.0);
}

BOOST_AUTO_TEST_CASE(set_members_are_split_at_commas_and_trimmed) {
    Sample_Config c;
    // Names match without regard to case once their blanks are trimmed: C is 4 and A is 1, which
    // gives 5.
    c.load_from_text(with_lines("   <Property Name=\"Members\" Type=\"11\"> c ,a</Property>\n"));
    BOOST_TEST(c.members == 5u);
    // B gives 2 and reading stops at the empty name, so A is not added. The 5 from before is
    // replaced, not merged, or the result would be 7.
    c.load_from_text(with_lines("   <Property Name=\"Members\" Type=\"11\">B,,A</Property>\n"));
    BOOST_TEST(c.members == 2u); // an empty name ends the set
}

BOOST_AUTO_TEST_CASE(leading_blanks_and_line_feeds_of_texts_survive) {
    Sample_Config c;
    c.title = "  two\nlines ";
    c.path = u"\n x";
    Sample_Config back;
    back.load_from_text(c.to_text());
    BOOST_TEST(back.title == c.title);
    BOOST_TEST(back.path == c.path);
}

BOOST_AUTO_TEST_CASE(config_list_keeps_newest_first_within_its_maximum) {
    KV_config_list list(3);
    list.add(u"z");
    list.add(u"y");
    list.add(u"x");
    // The leading blanks are trimmed, so this is the y already in the list. It moves to the front,
    // and x, y, z becomes y, x, z with no duplicate.
    list.add(u"  y");
    BOOST_TEST(list.items() == (std::vector<UnicodeString>{u"y", u"x", u"z"}));
    list.add(u"w");
    BOOST_TEST(list.items() == (std::vector<UnicodeString>{u"w", u"y", u"x"}));
    // Equal but for case, so the entry is replaced and takes the new spelling. The blank text
    // after it adds nothing.
    list.add(u"W");
    BOOST_TEST(list.items() == (std::vector<UnicodeString>{u"W", u"y", u"x"}));
    list.add(u"   ");
    BOOST_TEST(list.count() == 3);
    // A maximum of 0 sets no limit here. A sorted list ignores the order of adding and compares
    // without case; by code value C would come before a and b.
    KV_config_list sorted(0, true);
    for (const char16_t* s : {u"b", u"C", u"a"})
        sorted.add(s);
    BOOST_TEST(sorted.items() == (std::vector<UnicodeString>{u"a", u"b", u"C"}));
}

BOOST_AUTO_TEST_CASE(window_placement_is_kept_on_the_desktop) {
    KV_window_config w;
    w.left = -5000;
    w.top = 5000;
    w.width = 800;
    w.height = 600;
    w.data = "layout";
    Fake_Form form;
    BOOST_TEST(w.apply_to_form(form) == "layout");
    // A strip of 100 pixels stays on the desktop: the left edge goes no further left than 100 -
    // 800 = -700, and the top no lower than 1080 - 100 = 980.
    BOOST_TEST(form.rect.left == -700);
    BOOST_TEST(form.rect.top == 980);
    KV_window_config unset;
    Fake_Form untouched;
    // With no stored position the form keeps its own rectangle; applying not_set as a number would
    // put the window far off the desktop.
    unset.apply_to_form(untouched);
    BOOST_TEST(untouched.rect.left == 10);
    BOOST_TEST(untouched.rect.width == 800);
}

BOOST_AUTO_TEST_CASE(maximised_window_stores_its_normal_rectangle) {
    KV_windows_config list;
    Fake_Form form;
    form.state = Window_State::maximised;
    // For a maximised window the normal rectangle is stored, left 50 and width 640, and not the
    // current one with 10 and 800. Otherwise the window would have no smaller size to return to.
    list.store_window("main", form, "d");
    list.store_window("", form, "ignored");
    BOOST_REQUIRE(list.count() == 1);
    // The reference stays good because the later calls for "main" update this item in place and
    // add none.
    KV_window_config& w = list.item(0);
    BOOST_TEST(w.left == 50);
    BOOST_TEST(w.width == 640);
    BOOST_TEST((w.window_state == Window_State::maximised));
    Fake_Form restored;
    BOOST_TEST(list.restore_window("main", restored) == "d");
    BOOST_TEST(restored.rect.width == 640);
    BOOST_TEST((restored.state == Window_State::maximised));
    // Window names are matched with case, unlike set members and registry names.
    BOOST_TEST(list.restore_window("Main", restored) == "");
    // A minimised window is stored as normal, so a restore does not bring it back minimised.
    form.state = Window_State::minimised;
    list.store_window("main", form, "e");
    BOOST_TEST((w.window_state == Window_State::normal));
    // When the form cannot report its placement nothing is stored, not even the text, which stays
    // "e".
    form.readable = false;
    form.normal.left = 1;
    list.store_window("main", form, "f");
    BOOST_TEST(w.data == "e");
}

BOOST_AUTO_TEST_CASE(missing_file_keeps_defaults_and_skips_after_load) {
    Temp_Folder dir;
    Sample_Config c(dir.file("none.cfg"));
    BOOST_TEST(c.after_load_calls == 0);
    BOOST_TEST(c.ratio == 0.5);
    BOOST_TEST(!fs::exists(dir.path / "none.cfg"));
}

BOOST_AUTO_TEST_CASE(broken_file_keeps_defaults_and_stays_untouched_until_saved) {
    Temp_Folder dir;
    const UnicodeString path = dir.file("broken.cfg");
    // The end tag does not match its start tag, so the text breaks only after the value 5 has gone
    // by. The count must still be 0 after the load.
    const std::string broken = with_lines("   <Property Name=\"Count\" Type=\"2\">5</Propert>\n");
    Temp_Folder::write(path, broken);
    {
        Sample_Config c(path);
        // Unlike a missing file, a file that exists but does not read still leads to after_load.
        BOOST_TEST(c.after_load_calls == 1);
        BOOST_TEST(c.count == 0);
        // Loading does not write defaults over a file it could not read; here it takes the
        // explicit save to replace it.
        BOOST_TEST(Temp_Folder::read(path) == broken);
        c.count = 6;
        BOOST_TEST(c.save());
    }
    Sample_Config again(path);
    BOOST_TEST(again.count == 6);
}

BOOST_AUTO_TEST_CASE(save_replaces_the_file_and_leaves_no_temporary_behind) {
    Temp_Folder dir;
    const UnicodeString path = UnicodeString::from_utf8((dir.path / "sub" / "deeper" / "a.cfg").string());
    Sample_Config c(path);
    c.count = 1;
    BOOST_TEST(c.save());
    c.count = 2;
    BOOST_TEST(c.save());
    int files = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir.path / "sub" / "deeper"))
        ++files;
    // Two saves leave one entry in the folder; a temporary file left next to the target would make
    // it 2.
    BOOST_TEST(files == 1);
    BOOST_TEST(Sample_Config(path).count == 2);
    // A folder where the file should be: nothing can be written, and no error escapes.
    fs::create_directories(dir.path / "blocked.cfg");
    BOOST_TEST(!c.save(dir.file("blocked.cfg")));
    BOOST_TEST(fs::is_directory(dir.path / "blocked.cfg"));
    BOOST_TEST(!Sample_Config().save());
}

BOOST_AUTO_TEST_CASE(ifc_config_defaults_and_file_round_trip) {
    Temp_Folder dir;
    const UnicodeString path = dir.file("main.cfg");
    {
        Ifc_Config cfg(path);
        BOOST_TEST(cfg.default_codepage == kv::Codepage::iso_8859_1);
        BOOST_TEST(cfg.max_move_vector == 100000000.0);
        BOOST_TEST(cfg.dont_read_properties == false);
        BOOST_TEST(cfg.remove_empty_property == true);
        BOOST_TEST(cfg.correct_invalid_locations == false);
        BOOST_TEST(cfg.geometry_default_element.revolve_segments == 72);
        BOOST_TEST(cfg.geometry_default_element.circle_segments == 36);
        BOOST_TEST(cfg.geometry_column.circle_segments == 16);
        BOOST_TEST(cfg.geometry_reinforcing_element.circle_segments == 6);
        BOOST_TEST(cfg.use_remesh == false);
        BOOST_TEST(cfg.use_fast_edge_detection == true);
        BOOST_TEST(cfg.max_planes_difference == 0.05);
        BOOST_TEST(cfg.plane_difference_from_rest == 0.25);
        BOOST_TEST(cfg.auto_move_plane_type == 2);
        BOOST_TEST(cfg.ostatnio_otwarte.max_count() == 13);
        cfg.default_codepage = kv::Codepage::windows_1250;
        cfg.geometry_beam.round_segments = 9;
        cfg.remove_empty_property = false;
        cfg.ostatnio_otwarte.add(u"/models/a.ifc");
    } // saved here
    const std::string text = Temp_Folder::read(path);
    BOOST_TEST(text.find("<Property Name=\"geometry_beam.round_segments\" Type=\"2\">9</Property>") !=
               std::string::npos);
    Ifc_Config back(path);
    BOOST_TEST(back.default_codepage == kv::Codepage::windows_1250);
    BOOST_TEST(back.geometry_beam.round_segments == 9);
    BOOST_TEST(back.remove_empty_property == false);
    BOOST_TEST(back.ostatnio_otwarte[0] == UnicodeString(u"/models/a.ifc"));
}

// A group's segment counts reach the builders as the file gives them: 2147483647 circle segments
// overflowed the circle's point count (one more), ten million made every circle 240 MB. A count
// no builder can use reads as the group's default; one the dialog does not offer but a builder
// can use (9 round segments, 1,024 circle segments) is kept.
struct Segments_Row {
    const char* property;
    const char* value;
    std::int32_t read; // the default element's count after the read
};
std::ostream& operator<<(std::ostream& os, const Segments_Row& row) {
    return os << row.property << "=" << row.value;
}
// 1024 circle segments are kept while 1025 round segments are not, 2 circle segments are refused,
// and so is a trim or revolve count of 0. A refused count becomes the default, not the nearest
// limit: 10000000 reads as 36, not as 1024.
const Segments_Row segments_rows[] = {
    {"circle_segments", "2147483647", 36}, {"circle_segments", "10000000", 36}, {"circle_segments", "-6", 36},
    {"circle_segments", "2", 36},          {"circle_segments", "1024", 1024},   {"trim_segments", "0", 32},
    {"trim_segments", "-2147483648", 32},  {"revolve_segments", "0", 72},      {"revolve_segments", "-1", 72},
    {"round_segments", "-1", 4},           {"round_segments", "9", 9},          {"round_segments", "1025", 4},
};

BOOST_DATA_TEST_CASE(ifc_config_reads_a_segment_count_no_builder_can_use_as_the_default,
                     boost::unit_test::data::make(segments_rows), row) {
    // An empty path ties the config to no file, so the result depends on the text alone.
    Ifc_Config cfg{UnicodeString()};
    BOOST_TEST(cfg.load_from_text(with_lines(std::string("   <Property Name=\"geometry_default_element.") +
                                             row.property + "\" Type=\"2\">" + row.value + "</Property>\n")));
    const Geometry_Create_Param& g = cfg.geometry_default_element;
    // The three counts that the row does not name must keep their defaults, so one refused value
    // does not disturb the rest of the group.
    const std::string name = row.property;
    BOOST_TEST(g.circle_segments == (name == "circle_segments" ? row.read : 36));
    BOOST_TEST(g.trim_segments == (name == "trim_segments" ? row.read : 32));
    BOOST_TEST(g.revolve_segments == (name == "revolve_segments" ? row.read : 72));
    BOOST_TEST(g.round_segments == (name == "round_segments" ? row.read : 4));
}

BOOST_AUTO_TEST_CASE(ifc_config_repairs_an_unknown_code_page) {
    Ifc_Config cfg{UnicodeString()};
    // 200 is read as a number but names no known code page, so the default replaces it. The line
    // after it still takes effect.
    cfg.load_from_text(with_lines("   <Property Name=\"default_codepage\" Type=\"3\">200</Property>\n"
                                  "   <Property Name=\"use_remesh\" Type=\"9\">1</Property>\n"));
    BOOST_TEST(cfg.default_codepage == kv::Codepage::iso_8859_1);
    BOOST_TEST(cfg.use_remesh == true);
}

struct Field_Of_View_Read {
    const char* stored;
    int read;
};
std::ostream& operator<<(std::ostream& out, const Field_Of_View_Read& row) {
    return out << row.stored;
}
// A perspective needs an angle above 0 and below 180 degrees. Out of that range the default of 65
// is taken, not the nearest limit: 180 gives 65 while 179 is kept.
const Field_Of_View_Read field_of_view_reads[] = {
    {"-100", 65}, {"0", 65}, {"180", 65}, {"100000", 65}, {"1", 1}, {"10", 10}, {"45", 45}, {"179", 179},
};

BOOST_DATA_TEST_CASE(ifc_config_reads_a_field_of_view_no_perspective_has_as_the_default,
                     boost::unit_test::data::make(field_of_view_reads), row) {
    Ifc_Config cfg{UnicodeString()};
    BOOST_TEST(cfg.load_from_text(with_lines(
        std::string("   <Property Name=\"perspective_fov\" Type=\"2\">") + row.stored + "</Property>\n")));
    BOOST_TEST(cfg.perspective_fov == row.read);
}

BOOST_AUTO_TEST_CASE(main_config_lives_in_the_user_settings_folder) {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const std::string path = main_config_path().to_utf8();
    BOOST_TEST(path.ends_with("/Tessaline/main.cfg"));
    // The XDG rules call for an absolute path in this variable, so only one that starts with a
    // slash is expected to be used. Otherwise just the ending is checked.
    if (xdg != nullptr && *xdg == '/') BOOST_TEST(path == std::string(xdg) + "/Tessaline/main.cfg");
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(kv_registry)

BOOST_AUTO_TEST_CASE(registry_values_persist_in_their_settings_file) {
    Temp_Folder dir;
    const UnicodeString path = dir.file("registry.cfg");
    const UnicodeString key = UnicodeString::ascii("SOFTWARE\\Korvanet\\Tessaline");
    {
        KV_registry reg(path);
        UnicodeString value = u"unchanged";
        BOOST_TEST(!reg.read_text(key, u"Language", value));
        BOOST_TEST(value == UnicodeString(u"unchanged"));
        BOOST_TEST(reg.write_text(key, u"Language", u"Polski"));
        BOOST_TEST(reg.write_text(key, u"Other", u"x"));
        BOOST_TEST(fs::exists(dir.path / "registry.cfg")); // written at once
    }
    KV_registry reg(path);
    UnicodeString value;
    // Key and value name are both found without regard to case, and by a second object, so the
    // text has come through the file.
    BOOST_TEST(reg.read_text(UnicodeString::ascii("software\\korvanet\\tessaline"), u"LANGUAGE", value));
    BOOST_TEST(value == UnicodeString(u"Polski"));
    BOOST_TEST(reg.delete_value(key, u"Other"));
    BOOST_TEST(!reg.delete_value(key, u"Other"));
    // Another registry, opened while reg is still alive, no longer finds the value, so the
    // deletion reached the file without waiting for reg to end.
    BOOST_TEST(!KV_registry(path).read_text(key, u"Other", value));
    BOOST_TEST(KV_registry::registry_file_path().to_utf8().ends_with("/Tessaline/registry.cfg"));
}

// Values set together (the error reporter's contact data) write the file once, and a later
// value of the same name replaces the earlier one.
BOOST_AUTO_TEST_CASE(values_written_together_save_the_file_once) {
    Temp_Folder dir;
    const UnicodeString path = dir.file("registry.cfg");
    const UnicodeString key = UnicodeString::ascii("Software\\Korvanet\\Common");
    {
        KV_registry reg(path);
        BOOST_TEST_REQUIRE(reg.write_text(key, u"b", u"old"));
        // "B" meets the stored "b" and replaces its text, as names ignore case. The empty text of
        // "c" is a value too: reading it later returns true and turns "none" into an empty text.
        const KV_registry::Named_Text values[] = {{u"a", u"1"}, {u"B", u"2"}, {u"c", u""}};
        // The counter belongs to the class and not to this registry, so earlier saves are in it
        // and only its growth is compared.
        const std::uint64_t before = KV_config::saves_written();
        BOOST_TEST(reg.write_texts(key, values));
        BOOST_TEST(KV_config::saves_written() - before == 1u);
    }
    KV_registry reg(path);
    for (const auto& [name, expected] : {std::pair{u"a", u"1"}, std::pair{u"b", u"2"}, std::pair{u"c", u""}}) {
        UnicodeString value = u"none";
        BOOST_TEST(reg.read_text(key, name, value));
        BOOST_TEST(value == UnicodeString(expected));
    }
}

// A registry opened only to read (the language at every start) writes nothing: not a new file,
// not the same values again (a wait for the disk before the window shows), not defaults over a
// file it could not read.
BOOST_AUTO_TEST_CASE(a_registry_only_read_leaves_its_file_as_it_was) {
    const UnicodeString key = UnicodeString::ascii("SOFTWARE\\KORVANET\\Tessaline");
    std::string saved;
    {
        Temp_Folder dir;
        BOOST_TEST_REQUIRE(KV_registry(dir.file("registry.cfg")).write_text(key, u"Language", u"Polski"));
        saved = Temp_Folder::read(dir.file("registry.cfg"));
    }
    struct Case {
        const char* name;
        bool exists;
        std::string bytes;
        const char16_t* language; // what the read finds, or nullptr
    };
    // The extra line feed in the second row makes a needless save visible: the values still read,
    // but text written afresh would lack it and the bytes would differ.
    const Case cases[] = {
        {"no file", false, "", nullptr},
        {"a file saved with a line more at its end", true, saved + "\n", u"Polski"},
        {"a file that does not read", true, "not a settings file", nullptr},
    };
    for (const Case& c : cases) {
        BOOST_TEST_CONTEXT(c.name) {
            Temp_Folder dir;
            const UnicodeString path = dir.file("registry.cfg");
            if (c.exists) Temp_Folder::write(path, c.bytes);
            UnicodeString value;
            {
                // The registry is destroyed before the file is looked at, so a save made on
                // destruction would be caught as well.
                KV_registry registry(path);
                BOOST_TEST(registry.read_text(key, u"Language", value) == (c.language != nullptr));
            }
            if (c.language != nullptr) BOOST_TEST(value == UnicodeString(c.language));
            BOOST_TEST(fs::exists(dir.path / "registry.cfg") == c.exists);
            if (c.exists) BOOST_TEST(Temp_Folder::read(path) == c.bytes);
        }
    }
}

BOOST_AUTO_TEST_SUITE_END()
