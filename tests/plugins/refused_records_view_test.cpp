// Records a plug-in passes whose texts, or records it passes to be filled, lie where the host
// can tell they are wrong: a text inside a record that runs into memory the program cannot read
// before its 0, and a record to fill in memory the program cannot write. Each call answers its
// error value, changes nothing and leaves a line in the action log naming the plug-in, the
// function and the field or output.
#include "plugin_window.h"
#include "refused_calls_support.h"

#include "app/measure_record.h"
#include "plugins/plugin_api.h"
#include "plugins/plugin_api_geometry.h"
#include "plugins/plugin_measure.h"
#include "step/generated/ifc_entity_types.h"

#include <boost/test/unit_test.hpp>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// An export that writes a record or values through a pointer, given one into a page the program
// may only read; true when its answer is the error answer.
struct Output_Case {
    const char* function;
    std::string refusal; // what the line in the action log says after the function's name
    std::function<bool(plugin::PluginHolder*, const Read_Only_Page&)> call;
    std::function<void(char*)> fill = {};
};

void check_refused_outputs(plugin::PluginHolder* h, const std::vector<Output_Case>& cases) {
    for (const Output_Case& c : cases) {
        BOOST_TEST_CONTEXT(c.function << " " << c.refusal) {
            const Read_Only_Page page(c.fill);
            action_log();
            BOOST_TEST(c.call(h, page));
            const std::string log = action_log();
            BOOST_TEST(log.find("selection_watch.so: " + std::string(c.function) + " " + c.refusal) !=
                           std::string::npos,
                       log);
        }
    }
}

std::string cannot_write(const char* what) {
    return std::string("(memory the program cannot write for ") + what + ")";
}

} // namespace

BOOST_AUTO_TEST_SUITE(refused_records_view, *boost::unit_test::precondition(On_X_Server()))

// The texts inside records, read to their 0 as text parameters are: a text of letters up to a page
// nobody may read is refused before use, and the line in the action log names the record's field.
BOOST_AUTO_TEST_CASE(a_text_of_a_record_that_runs_into_memory_the_program_cannot_read_is_refused_by_field) {
    Plugin_Window w;
    w.open(TESSALINE_SOURCE_DIR "/samples/small_building.ifc");
    plugin::PluginHolder* h = w.handle();
    const std::uint64_t wall_id = w.first_of(IfcWall)->get_object_id();
    // Every code unit up to the unreadable page is a letter: the text has no end.
    const Page_End page(64);
    std::memset(page.data, 'A', 64);
    const auto* text = page.as<const char16_t>();
    const char* bytes = page.as<const char>();
    using namespace plugin;
    const auto value_with = [](const char16_t* name, const char16_t* description, const char16_t* value_text,
                               const char* unit) {
        Property_Value_Input v{};
        v.name = name, v.description = description, v.value_type = 0, v.text = value_text, v.unit = unit;
        return v;
    };
    struct Field_Case {
        const char* function;
        const char* field;
        std::function<void(PluginHolder*)> call;
        bool in_on_draw = false;
    };
    const Field_Case cases[] = {
        {"filter_properties", "set_name",
         [&](PluginHolder* p) {
             const Property_Address a{wall_id, text, nullptr};
             BOOST_TEST(filter_properties(p, &a, nullptr, 0) == 0);
         }},
        {"filter_properties", "property_name",
         [&](PluginHolder* p) {
             const Property_Address a{wall_id, u"Pset_WallCommon", text};
             BOOST_TEST(filter_properties(p, &a, nullptr, 0) == 0);
         }},
        {"delete_object_property_or_set", "set_name",
         [&](PluginHolder* p) {
             const Property_Address a{wall_id, text, nullptr};
             BOOST_TEST(delete_object_property_or_set(p, &a) == 0u);
         }},
        {"delete_object_property_or_set", "property_name",
         [&](PluginHolder* p) {
             const Property_Address a{wall_id, u"Pset_WallCommon", text};
             BOOST_TEST(delete_object_property_or_set(p, &a) == 0u);
         }},
        {"add_or_change_object_property", "set_name",
         [&](PluginHolder* p) {
             const Property_Address a{wall_id, text, u"Note"};
             const Property_Value_Input v = value_with(nullptr, nullptr, u"note", nullptr);
             add_or_change_object_property(p, &a, &v);
         }},
        {"add_or_change_object_property", "property_name",
         [&](PluginHolder* p) {
             const Property_Address a{wall_id, u"Pset_Tessaline", text};
             const Property_Value_Input v = value_with(nullptr, nullptr, u"note", nullptr);
             add_or_change_object_property(p, &a, &v);
         }},
        {"add_or_change_object_property", "name",
         [&](PluginHolder* p) {
             const Property_Address a{wall_id, u"Pset_Tessaline", nullptr};
             const Property_Value_Input v = value_with(text, nullptr, nullptr, nullptr);
             add_or_change_object_property(p, &a, &v);
         }},
        {"add_or_change_object_property", "description",
         [&](PluginHolder* p) {
             const Property_Address a{wall_id, u"Pset_Tessaline", u"Note"};
             const Property_Value_Input v = value_with(nullptr, text, u"note", nullptr);
             add_or_change_object_property(p, &a, &v);
         }},
        {"add_or_change_object_property", "text",
         [&](PluginHolder* p) {
             const Property_Address a{wall_id, u"Pset_Tessaline", u"Note"};
             const Property_Value_Input v = value_with(nullptr, nullptr, text, nullptr);
             add_or_change_object_property(p, &a, &v);
         }},
        {"add_or_change_object_property", "unit",
         [&](PluginHolder* p) {
             const Property_Address a{wall_id, u"Pset_Tessaline", u"Note"};
             const Property_Value_Input v = value_with(nullptr, nullptr, u"note", bytes);
             add_or_change_object_property(p, &a, &v);
         }},
        {"add_del_or_change_property", "global_id",
         [&](PluginHolder* p) {
             Property_Edit e{};
             e.global_id = text, e.is_set = 1, e.action = 1, e.id = wall_id;
             const Property_Value_Input v = value_with(u"Pset_Tessaline", nullptr, nullptr, nullptr);
             BOOST_TEST(add_del_or_change_property(p, &e, &v) == nullptr);
         }},
        {"add_del_or_change_property", "name",
         [&](PluginHolder* p) {
             Property_Edit e{};
             e.is_set = 1, e.action = 1, e.id = wall_id;
             const Property_Value_Input v = value_with(text, nullptr, nullptr, nullptr);
             BOOST_TEST(add_del_or_change_property(p, &e, &v) == nullptr);
         }},
        {"draw_image_file", "path",
         [&](PluginHolder* p) {
             Draw_Image_File_Record r{};
             r.path = text, r.id = wall_id, r.facing[2] = 1, r.up[1] = 1, r.size = 1;
             BOOST_TEST(draw_image_file(p, &r) != 0);
         },
         true},
        {"draw_absolute_image_file", "path",
         [&](PluginHolder* p) {
             Draw_Absolute_Image_File_Record r{};
             r.path = text, r.facing[2] = 1, r.up[1] = 1, r.size = 1;
             BOOST_TEST(draw_absolute_image_file(p, &r) != 0);
         },
         true},
        {"draw_label", "first",
         [&](PluginHolder* p) {
             Draw_Label_Record r{};
             r.id = wall_id, r.first = text;
             draw_label(p, &r);
         },
         true},
        {"draw_label", "second",
         [&](PluginHolder* p) {
             Draw_Label_Record r{};
             r.id = wall_id, r.first = u"label", r.second = text;
             draw_label(p, &r);
         },
         true},
    };
    on_draw(h, draw_what_the_test_asks);
    for (const Field_Case& c : cases) {
        BOOST_TEST_CONTEXT(c.function << " " << c.field) {
            action_log();
            call_as_asked(h, c.call, c.in_on_draw);
            const std::string log = action_log();
            BOOST_TEST(
                log.find(
                    "selection_watch.so: " + std::string(c.function) + " (the record's " + c.field +
                    ", a text that runs into memory the program cannot read): end every text with a 0") !=
                    std::string::npos,
                log);
        }
    }
    on_draw(h, nullptr);
    // Nothing of the refused calls reached the model: no set was added or removed.
    const Property_Address added{wall_id, u"Pset_Tessaline", nullptr};
    BOOST_TEST(filter_properties(h, &added, nullptr, 0) == 0);
    const Property_Address common{wall_id, u"Pset_WallCommon", nullptr};
    BOOST_TEST(filter_properties(h, &common, nullptr, 0) > 0);
    BOOST_TEST(action_log().find("plugin call refused") == std::string::npos);
    // The fields a call does not read are not asked for: a property takes its value with the
    // value's name left unset, a set its name with the value's text and unit unset, and taking a
    // node out reads nothing of the value.
    const Property_Address note{wall_id, u"Pset_Tessaline", u"Note"};
    Property_Value_Input unread = value_with(text, nullptr, u"note", nullptr);
    add_or_change_object_property(h, &note, &unread);
    const Property_Address set_only{wall_id, u"Pset_Tessaline", nullptr};
    unread = value_with(u"Pset_Tessaline", nullptr, text, bytes);
    add_or_change_object_property(h, &set_only, &unread);
    Property_Edit take_out{};
    take_out.action = 3, take_out.id = wall_id, take_out.global_id = text;
    unread = value_with(text, text, text, bytes);
    BOOST_TEST(add_del_or_change_property(h, &take_out, &unread) == nullptr); // no node named
    BOOST_TEST(filter_properties(h, &note, nullptr, 0) > 0);
    BOOST_TEST(action_log().find("plugin call refused") == std::string::npos);
}

// A record's 8-bit text (a property's unit) that is not UTF-8 is refused as a text parameter is:
// a Latin-1 "m\xb2" went into the model as a replacement character.
BOOST_AUTO_TEST_CASE(a_unit_of_a_record_that_is_not_utf_8_is_refused) {
    Plugin_Window w;
    w.open(TESSALINE_SOURCE_DIR "/samples/small_building.ifc");
    plugin::PluginHolder* h = w.handle();
    const std::uint64_t wall_id = w.first_of(IfcWall)->get_object_id();
    using namespace plugin;
    Property_Value_Input v{};
    v.name = u"Area", v.value_type = 0, v.text = u"12";
    const Property_Address area{wall_id, u"Pset_Tessaline", u"Area"};
    action_log();
    v.unit = "m\xb2";
    add_or_change_object_property(h, &area, &v);
    const std::string log = action_log();
    BOOST_TEST(
        log.find("selection_watch.so: add_or_change_object_property (the record's unit, a text that is "
                 "not UTF-8 from byte 1): pass 8-bit texts as UTF-8") != std::string::npos,
        log);
    BOOST_TEST(filter_properties(h, &area, nullptr, 0) == 0);
    // In UTF-8 it goes in.
    v.unit = "m\xc2\xb2";
    add_or_change_object_property(h, &area, &v);
    BOOST_TEST(filter_properties(h, &area, nullptr, 0) > 0);
    BOOST_TEST(action_log().find("plugin call refused") == std::string::npos);
}

// Every export that writes a record or a value through a pointer asks first whether the program
// may write there: a read-only page is refused with the error answer and a logged line, where it
// was written into and the program crashed.
BOOST_AUTO_TEST_CASE(an_output_record_in_memory_the_program_cannot_write_is_refused) {
    Plugin_Window w;
    w.open(TESSALINE_SOURCE_DIR "/samples/small_building.ifc");
    plugin::PluginHolder* h = w.handle();
    Ifc_Tree_Node* wall = w.first_of(IfcWall);
    const std::uint64_t wall_id = wall->get_object_id();
    const std::uint64_t slab_id = w.first_of(IfcSlab)->get_object_id();
    using namespace plugin;
    // Each export below writes its record here when the record is the program's to write.
    Colour_Record colour{};
    BOOST_TEST_REQUIRE(get_object_deafult_color(h, slab_id, &colour, 0) == 1u);
    set_color(h, wall_id, 0x00ff00, 0);
    BOOST_TEST_REQUIRE(get_object_color(h, wall_id, &colour) == 1u);
    BOOST_TEST_REQUIRE(first_geometry(h, wall_id) == 1u);
    const std::uint64_t solid = create_intersection_solid(h, wall_id, wall_id);
    BOOST_TEST_REQUIRE(solid != 0u);
    PluginContainer& c = w.container();
    c.click_object = c.hover_object = c.drop_object = wall->get_product();
    const std::int32_t measure_size = get_measure_state(h, nullptr, 0);
    BOOST_TEST_REQUIRE(measure_size > 0);
    const std::vector<Output_Case> cases = {
        {"get_camera_pos", cannot_write("the camera"),
         [](PluginHolder* p, const Read_Only_Page& o) {
             get_camera_pos(p, o.as<Camera_Pos>());
             return true;
         }},
        {"get_direction_camera", cannot_write("the camera"),
         [](PluginHolder* p, const Read_Only_Page& o) {
             get_direction_camera(p, o.as<Camera_Direction_Record>());
             return true;
         }},
        {"get_bounds", cannot_write("the bounds"),
         [&](PluginHolder* p, const Read_Only_Page& o) {
             return get_bounds(p, wall_id, o.as<double>()) == 0u;
         }},
        {"get_offset", cannot_write("the offset"),
         [&](PluginHolder* p, const Read_Only_Page& o) {
             return get_offset(p, wall_id, o.as<double>()) == 0;
         }},
        {"get_object_color", cannot_write("the colour"),
         [&](PluginHolder* p, const Read_Only_Page& o) {
             return get_object_color(p, wall_id, o.as<Colour_Record>()) == 0u;
         }},
        {"get_object_deafult_color", cannot_write("the colour"),
         [&](PluginHolder* p, const Read_Only_Page& o) {
             return get_object_deafult_color(p, slab_id, o.as<Colour_Record>(), 0) == 0u;
         }},
        {"retrieve_color", cannot_write("the colour"),
         [&](PluginHolder* p, const Read_Only_Page& o) {
             return retrieve_color(p, wall_id, o.as<Colour_Record>(), nullptr, 1, 2) == 0u;
         }},
        {"retrieve_color", cannot_write("the flags"),
         [&](PluginHolder* p, const Read_Only_Page& o) {
             Colour_Record whole{};
             return retrieve_color(p, wall_id, &whole, o.as<std::uint32_t>(), 1, 2) == 0u;
         }},
        {"get_project_and_coordinate_center", cannot_write("the offset"),
         [](PluginHolder* p, const Read_Only_Page& o) {
             get_project_and_coordinate_center(p, o.as<double>(), nullptr);
             return true;
         }},
        {"get_project_and_coordinate_center", cannot_write("the centre"),
         [](PluginHolder* p, const Read_Only_Page& o) {
             double offset[3]{};
             get_project_and_coordinate_center(p, offset, o.as<double>());
             return true;
         }},
        {"get_measure", cannot_write("the measurement"),
         [](PluginHolder* p, const Read_Only_Page& o) {
             get_measure(p, o.as<MeasureRecord>());
             return true;
         }},
        {"get_measure_v1", cannot_write("the measurement"),
         [](PluginHolder* p, const Read_Only_Page& o) {
             get_measure_v1(p, o.as<MeasureRecordV1>());
             return true;
         }},
        {"get_plugin_status", cannot_write("the status"),
         [](PluginHolder* p, const Read_Only_Page& o) {
             get_plugin_status(p, u"selection_watch.so", o.base);
             return true;
         }},
        {"get_plugin_status2", cannot_write("the status"),
         [](PluginHolder* p, const Read_Only_Page& o) {
             get_plugin_status2(p, u"selection_watch.so", o.base);
             return true;
         }},
        {"get_object_area", cannot_write("the areas"),
         [&](PluginHolder* p, const Read_Only_Page& o) {
             return get_object_area(p, wall_id, o.as<Object_Area_Record>()) == 0u;
         }},
        {"get_centroid", cannot_write("the point"),
         [&](PluginHolder* p, const Read_Only_Page& o) {
             double weight = 0;
             return get_centroid(p, wall_id, o.as<double>(), &weight) == 0;
         }},
        {"get_centroid", cannot_write("the weight"),
         [&](PluginHolder* p, const Read_Only_Page& o) {
             double point[3]{};
             return get_centroid(p, wall_id, point, o.as<double>()) == 0;
         }},
        {"get_total_geometry_bounds", cannot_write("the bounds"),
         [](PluginHolder* p, const Read_Only_Page& o) {
             get_total_geometry_bounds(p, o.as<Bounds_Record>());
             return true;
         }},
        {"get_geometry_color", cannot_write("the colour"),
         [](PluginHolder* p, const Read_Only_Page& o) {
             get_geometry_color(p, o.as<Colour_Record>(), nullptr);
             return true;
         }},
        {"get_geometry_color", cannot_write("the second colour"),
         [](PluginHolder* p, const Read_Only_Page& o) {
             Colour_Record face{};
             get_geometry_color(p, &face, o.as<Colour_Record>());
             return face.alpha == 0;
         }},
        {"get_solid_center_point", cannot_write("the point"),
         [solid](PluginHolder* p, const Read_Only_Page& o) {
             get_solid_center_point(p, solid, o.as<double>());
             return true;
         }},
        {"get_clicked_pos", cannot_write("the picked point"),
         [](PluginHolder* p, const Read_Only_Page& o) {
             return get_clicked_pos(p, o.as<Picked_Point_Record>()) == 0u;
         }},
        {"get_clicked_normal", cannot_write("the normal"),
         [](PluginHolder* p, const Read_Only_Page& o) {
             return get_clicked_normal(p, o.as<double>()) == 0u;
         }},
        {"get_hovered_pos", cannot_write("the picked point"),
         [](PluginHolder* p, const Read_Only_Page& o) {
             get_hovered_pos(p, o.as<Picked_Point_Record>());
             return true;
         }},
        {"get_dropped_pos", cannot_write("the picked point"),
         [](PluginHolder* p, const Read_Only_Page& o) {
             get_dropped_pos(p, o.as<Picked_Point_Record>());
             return true;
         }},
        {"get_view_rect", cannot_write("the rectangle"),
         [](PluginHolder* p, const Read_Only_Page& o) {
             get_view_rect(p, o.as<View_Rect>());
             return true;
         }},
        // Read and written back: the object's id is in the record.
        {"get_element_pos", cannot_write("the element's position"),
         [](PluginHolder* p, const Read_Only_Page& o) {
             get_element_pos(p, o.as<Element_Pos_Record>());
             return o.as<Element_Pos_Record>()->factors[0] == 1.0;
         },
         [wall_id](char* at) {
             const Element_Pos_Record r{wall_id, {1, 1, 1}};
             std::memcpy(at, &r, sizeof r);
         }},
        // A state changed in place: the program's own state, on a page the plug-in made read-only.
        {"change_measure_state_density", "count " + std::to_string(measure_size) + " (room past the memory",
         [measure_size](PluginHolder* p, const Read_Only_Page& o) {
             std::vector<char> before(o.base, o.base + measure_size);
             change_measure_state_density(p, o.base, 7850, static_cast<std::uint32_t>(measure_size));
             return std::equal(before.begin(), before.end(), o.base);
         },
         [h, measure_size](char* at) {
             BOOST_TEST_REQUIRE(get_measure_state(h, at, static_cast<std::uint32_t>(measure_size)) ==
                                measure_size);
         }},
    };
    check_refused_outputs(h, cases);
    c.click_object = c.hover_object = c.drop_object = nullptr;
    // The same records in memory the plug-in may write are filled, without a word.
    Camera_Pos camera{};
    get_camera_pos(h, &camera);
    BOOST_TEST(camera.scale != 0.0);
    double bounds[6]{};
    BOOST_TEST(get_bounds(h, wall_id, bounds) == 1u);
    BOOST_TEST(bounds[3] > bounds[0]);
    // A null record only asks, as with the other getters: 1 for an object with a box, 0 for an
    // id of no object, without a word.
    BOOST_TEST(get_bounds(h, wall_id, nullptr) == 1u);
    BOOST_TEST(get_bounds(h, 0x7777777777ull, nullptr) == 0u);
    BOOST_TEST(action_log().find("plugin call refused") == std::string::npos);
    delete_solid(h, solid);
}

// The same for the records of a model's type objects and classifications (the sample house has both).
BOOST_AUTO_TEST_CASE(
    an_output_record_of_types_and_classifications_in_memory_the_program_cannot_write_is_refused) {
    Plugin_Window w;
    w.open(TESSALINE_SAMPLES_DIR "/xBimTeam-XbimEssentials/SampleHouse4.ifc");
    plugin::PluginHolder* h = w.handle();
    using namespace plugin;
    std::uint64_t typed = 0;
    std::vector<std::uint64_t> all(static_cast<std::size_t>(get_all_objects(h, nullptr, 0)));
    get_all_objects(h, all.data(), static_cast<std::int32_t>(all.size()));
    for (const std::uint64_t id : all)
        if (get_object_type_style(h, id, nullptr) == 1u) {
            typed = id;
            break;
        }
    BOOST_TEST_REQUIRE(typed != 0u);
    Classification_Info classification{};
    BOOST_TEST_REQUIRE(get_classifications(h, &classification, 1) >= 1);
    Classification_Reference_Info reference{};
    for (const std::uint64_t id : all)
        if (get_object_classification_references(h, id, &reference, 1) >= 1) break;
    BOOST_TEST_REQUIRE(reference.handle != nullptr);
    const std::vector<Output_Case> cases = {
        {"get_object_type_style", cannot_write("the type style"),
         [typed](PluginHolder* p, const Read_Only_Page& o) {
             return get_object_type_style(p, typed, o.as<Type_Style_Info>()) == 0u;
         }},
        {"get_object_type_style2", cannot_write("the type style"),
         [typed](PluginHolder* p, const Read_Only_Page& o) {
             return get_object_type_style2(p, typed, o.as<Type_Style_Info2>()) == 0u;
         }},
        {"get_classification_data", cannot_write("the classification"),
         [&](PluginHolder* p, const Read_Only_Page& o) {
             return get_classification_data(p, classification.handle, o.as<Classification_Info>()) == 0u;
         }},
        {"get_classification_reference_data", cannot_write("the reference"),
         [&](PluginHolder* p, const Read_Only_Page& o) {
             return get_classification_reference_data(p, reference.handle,
                                                      o.as<Classification_Reference_Info>()) == 0u;
         }},
    };
    check_refused_outputs(h, cases);
    Classification_Info again{};
    BOOST_TEST(get_classification_data(h, classification.handle, &again) == 1u);
    BOOST_TEST(action_log().find("plugin call refused") == std::string::npos);
}

// A picture path of the plug-in that names a FIFO: the ribbon's, the gallery's and the icons'
// pictures were read by opening it, which waited for a writer (the program hung, inside on_draw for
// an icon). Each call returns at once with no picture; a writer comes after ten seconds, should a
// call wait in the open by then.
BOOST_AUTO_TEST_CASE(a_picture_path_that_names_a_fifo_is_no_picture_and_nothing_waits_for_it) {
    namespace fs = std::filesystem;
    Plugin_Window w;
    w.open(TESSALINE_SOURCE_DIR "/samples/small_building.ifc");
    plugin::PluginHolder* h = w.handle();
    using namespace plugin;
    const std::int32_t button = create_button(h, 0, nullptr);
    const std::int32_t gallery = create_gallery_button(h, 0, 0, nullptr);
    const std::int32_t item = create_gallery_item(h, create_gallery_category(h, gallery), nullptr);
    BOOST_TEST_REQUIRE((button > 0 && item > 0));
    const fs::path fifo = w.folder.path / "picture.png";
    BOOST_TEST_REQUIRE(::mkfifo(fifo.c_str(), 0600) == 0);
    const std::u16string path = fifo.u16string();
    struct Fifo_Case {
        const char* function;
        std::function<void(PluginHolder*)> call;
    };
    const Draw_Icon_Record icon{w.first_of(IfcWall)->get_object_id(), {}, 0, 16, 1};
    const Fifo_Case cases[] = {
        {"set_button_image", [&](PluginHolder* p) { set_button_image(p, button, path.c_str()); }},
        {"set_button_small_image", [&](PluginHolder* p) { set_button_small_image(p, button, path.c_str()); }},
        {"set_gallery_item_image", [&](PluginHolder* p) { set_gallery_item_image(p, item, path.c_str()); }},
        {"load_icon_image and draw_icon",
         [&](PluginHolder* p) {
             load_icon_image(p, path.c_str());
             call_as_asked(p, [&](PluginHolder* q) { draw_icon(q, &icon); }, true);
         }},
    };
    on_draw(h, draw_what_the_test_asks);
    for (const Fifo_Case& c : cases) {
        BOOST_TEST_CONTEXT(c.function) {
            std::mutex lock;
            std::condition_variable changed;
            bool returned = false, written = false;
            std::thread writer([&] {
                std::unique_lock<std::mutex> held(lock);
                if (changed.wait_for(held, std::chrono::seconds(10), [&] { return returned; })) return;
                const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd < 0) return;
                written = ::write(fd, "no picture", 10) == 10;
                ::close(fd);
            });
            c.call(h);
            {
                const std::lock_guard<std::mutex> held(lock);
                returned = true;
            }
            changed.notify_all();
            writer.join();
            BOOST_TEST(!written);
        }
    }
    on_draw(h, nullptr);
}

// Two pages of a file mapped privately, readable and writable, before a page the program cannot
// read: a byte written into either (even the same value) makes the page the process's own copy,
// which /proc/self/pagemap tells from the file's page.
struct File_Pages_Before_A_Gap {
    File_Pages_Before_A_Gap() {
        page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        path = std::filesystem::temp_directory_path() / ("tessaline_file_pages_" + std::to_string(getpid()));
        const std::string bytes(2 * page, 'x');
        if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        const int fd = open(path.c_str(), O_RDONLY);
        BOOST_TEST_REQUIRE(fd >= 0);
        base = static_cast<char*>(mmap(nullptr, 3 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        BOOST_TEST_REQUIRE(base != MAP_FAILED);
        BOOST_TEST_REQUIRE(mmap(base, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, 0) == base);
        close(fd);
        // Both pages read in, as the file's.
        volatile char sum = 0;
        sum = static_cast<char>(sum + base[0] + base[page]);
        (void)sum;
    }
    ~File_Pages_Before_A_Gap() {
        munmap(base, 3 * page);
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    // The process's own copy of the page at i (0 or 1): something wrote into it.
    bool written(std::size_t i) const {
        const int fd = open("/proc/self/pagemap", O_RDONLY);
        std::uint64_t entry = 0;
        const auto at = static_cast<off_t>(reinterpret_cast<std::uintptr_t>(base + i * page) / page * 8);
        const bool read = fd >= 0 && pread(fd, &entry, sizeof entry, at) == static_cast<ssize_t>(sizeof entry);
        if (fd >= 0) close(fd);
        BOOST_TEST_REQUIRE(read);
        const bool present = (entry >> 63 & 1u) != 0, file_page = (entry >> 61 & 1u) != 0;
        return present && !file_page;
    }
    // bytes at the end of the first page (the rest of the room runs on over the second page
    // into the gap).
    char* tail(std::size_t bytes) const { return base + page - bytes; }
    std::size_t page;
    std::filesystem::path path;
    char* base;
};

// An output that runs on past the pages the program may write is refused with nothing written:
// not a byte of the pages before the gap, though the probe of each page copies a byte onto
// itself (a write into memory that is not the viewer's, which loses another thread's write there
// and which the address sanitizer reports).
BOOST_AUTO_TEST_CASE(an_output_past_the_memory_of_the_program_is_refused_without_a_byte_written) {
    Plugin_Window w;
    w.open(TESSALINE_SOURCE_DIR "/samples/small_building.ifc");
    plugin::PluginHolder* h = w.handle();
    using namespace plugin;
    const std::uint64_t wall_id = w.first_of(IfcWall)->get_object_id();
    struct Gap_Case {
        const char* function;
        // Makes the call into out, whose room reaches into the gap.
        std::function<void(PluginHolder*, char* out, std::size_t page)> call;
    };
    const Gap_Case cases[] = {
        {"render_screenshot",
         [](PluginHolder* p, char* out, std::size_t page) {
             BOOST_TEST(render_screenshot(p, static_cast<std::int32_t>(page), 2, out) == 0u);
         }},
        {"get_2d_bounds",
         [wall_id](PluginHolder* p, char* out, std::size_t page) {
             const std::vector<std::uint64_t> ids(page / sizeof(Bounds_2D) + 2, wall_id);
             get_2d_bounds(p, ids.data(), reinterpret_cast<Bounds_2D*>(out), static_cast<std::uint32_t>(ids.size()), 0);
         }},
        {"get_camera_pos",
         [](PluginHolder* p, char* out, std::size_t page) {
             // A record that starts in the second page and runs into the gap.
             get_camera_pos(p, reinterpret_cast<Camera_Pos*>(out + 16 + page - 40));
         }},
    };
    for (const Gap_Case& c : cases) {
        BOOST_TEST_CONTEXT(c.function) {
            const File_Pages_Before_A_Gap pages;
            BOOST_TEST_REQUIRE(!pages.written(0));
            BOOST_TEST_REQUIRE(!pages.written(1));
            action_log();
            c.call(h, pages.tail(16), pages.page);
            BOOST_TEST(action_log().find(std::string("call refused\tselection_watch.so: ") + c.function) !=
                       std::string::npos);
            BOOST_TEST(!pages.written(0));
            BOOST_TEST(!pages.written(1));
        }
    }
    // A writable page is still written.
    const File_Pages_Before_A_Gap pages;
    get_camera_pos(h, reinterpret_cast<Camera_Pos*>(pages.base + pages.page));
    BOOST_TEST(pages.written(1));
}

BOOST_AUTO_TEST_SUITE_END()
