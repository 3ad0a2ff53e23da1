// Counts the host can tell are wrong, passed by a plug-in with real arrays: each
// call answers its error value, changes nothing, and leaves a line in the action
// log naming the plug-in and the function. The arrays end at a page the process
// cannot read, so that a count one past them is as wrong as INT_MAX.
#include "plugin_window.h"
#include "refused_calls_support.h"
#include "standard_error_capture.h"

#include "core/zip_file.h"
#include "plugins/plugin_api.h"
#include "plugins/plugin_api_geometry.h"
#include "plugins/plugin_api_http.h"
#include "plugins/plugin_container_files.h"
#include "plugins/plugin_measure.h"
#include "services/Error_report.h"
#include "step/generated/ifc_entity_types.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A list export called with the plug-in's array (as void*) and max.
struct List_Case {
    const char* function;
    std::function<std::int32_t(plugin::PluginHolder*, std::uint64_t id, void* out, std::int32_t max)> call;
};

template <typename T> T* as(void* out) {
    return static_cast<T*>(out);
}

struct Count_Case {
    const char* function;
    // Makes the call with the wrong count; true when its answer is the error answer.
    std::function<bool(plugin::PluginHolder*, std::uint64_t id, const Page_End&)> call;
    std::size_t array_bytes;
};

} // namespace

BOOST_AUTO_TEST_SUITE(refused_counts_view, *boost::unit_test::precondition(On_X_Server()))

BOOST_AUTO_TEST_CASE(wrong_counts_answer_the_error_answer_and_are_logged_with_the_plugin) {
    Plugin_Window w;
    w.open(TESSALINE_SOURCE_DIR "/samples/small_building.ifc");
    plugin::PluginHolder* h = w.handle();
    Ifc_Tree_Node* wall = w.first_of(IfcWall);
    const std::uint64_t wall_id = wall->get_object_id();
    const std::uint64_t own = create_user_object(h, wall_id, nullptr, u"plug-in box", nullptr);
    BOOST_TEST_REQUIRE(own != 0u);
    invalidate(h);
    const bool was_visible = wall->is_visible();

    const Count_Case cases[] = {
        {"set_cutting_planes",
         [](plugin::PluginHolder* p, std::uint64_t, const Page_End& a) {
             set_cutting_planes(p, a.as<plugin::Cutting_Plane_Record>(), 1000000);
             return true;
         },
         sizeof(plugin::Cutting_Plane_Record)},
        {"select_many",
         [](plugin::PluginHolder* p, std::uint64_t id, const Page_End& a) {
             a.as<std::uint64_t>()[0] = id;
             select_many(p, a.as<std::uint64_t>(), INT_MAX, 1);
             return true;
         },
         8},
        {"set_visible_many",
         [](plugin::PluginHolder* p, std::uint64_t id, const Page_End& a) {
             a.as<std::uint64_t>()[0] = id;
             set_visible_many(p, a.as<std::uint64_t>(), 2, 0);
             return true;
         },
         8},
        {"zoom_to_objects",
         [](plugin::PluginHolder* p, std::uint64_t id, const Page_End& a) {
             a.as<std::uint64_t>()[0] = id;
             zoom_to_objects(p, a.as<std::uint64_t>(), INT_MAX);
             return true;
         },
         8},
        {"get_object_state",
         [](plugin::PluginHolder* p, std::uint64_t id, const Page_End& a) {
             a.as<std::uint64_t>()[0] = id;
             plugin::Object_State_Record states[1]{};
             get_object_state(p, a.as<std::uint64_t>(), states, INT_MAX);
             return true;
         },
         8},
        {"load_ifc_from_buffer",
         [](plugin::PluginHolder* p, std::uint64_t, const Page_End& a) {
             std::memcpy(a.data, "ISO-10303-21;\n", 14);
             return load_ifc_from_buffer(p, u"buffer.ifc", a.data, 1 << 20) == 0;
         },
         14},
        {"add_geometry_user_object",
         [own](plugin::PluginHolder* p, std::uint64_t, const Page_End& a) {
             return add_geometry_user_object(p, own, a.as<plugin::Triangle_Record>(), INT_MAX, nullptr) == 0;
         },
         sizeof(plugin::Triangle_Record)},
        {"add_geometry_user_object",
         [own](plugin::PluginHolder* p, std::uint64_t, const Page_End& a) {
             return add_geometry_user_object(p, own, a.as<plugin::Triangle_Record>(), 2, nullptr) == 0;
         },
         sizeof(plugin::Triangle_Record)},
        {"get_object_info",
         [](plugin::PluginHolder* p, std::uint64_t, const Page_End&) {
             get_object_info(p, nullptr, nullptr, 3);
             return true;
         },
         8},
        {"get_object_state",
         [](plugin::PluginHolder* p, std::uint64_t id, const Page_End& a) {
             a.as<std::uint64_t>()[0] = id;
             get_object_state(p, a.as<std::uint64_t>(), nullptr, 1);
             return true;
         },
         8},
        {"render_screenshot",
         [](plugin::PluginHolder* p, std::uint64_t, const Page_End& a) {
             return render_screenshot(p, 64, 64, a.data) == 0;
         },
         16},
        {"draw_absolute_image",
         [](plugin::PluginHolder* p, std::uint64_t, const Page_End& a) {
             std::memcpy(a.data, "\x89PNG\r\n\x1a\n", 8);
             const plugin::Draw_Absolute_Image_Record picture{a.data, 1 << 20, {}, {0, 0, 1}, {0, 1, 0}, 1.0};
             return draw_absolute_image(p, &picture) == 1;
         },
         8},
        // A view state into a buffer one byte short of it: nothing written, the size answered.
        {"get_view_state",
         [](plugin::PluginHolder* p, std::uint64_t, const Page_End& a) {
             const std::int32_t size = get_view_state(p, 0, nullptr, 0);
             return size > 16 && get_view_state(p, 0, a.data, size - 1) == size && a.data[0] == 0;
         },
         16},
        {"get_view_state",
         [](plugin::PluginHolder* p, std::uint64_t, const Page_End& a) {
             const std::int32_t size = get_view_state(p, 0, nullptr, 0);
             return get_view_state(p, 0, a.data, -1) == size && a.data[0] == 0;
         },
         16},
        // The first bytes of a state given as the whole, and a size past the memory.
        {"set_view_state",
         [](plugin::PluginHolder* p, std::uint64_t, const Page_End& a) {
             std::vector<std::uint8_t> state(static_cast<std::size_t>(get_view_state(p, 0, nullptr, 0)));
             get_view_state(p, 0, state.data(), static_cast<std::int32_t>(state.size()));
             std::memcpy(a.data, state.data(), 16);
             set_view_state(p, 0, a.data, 16);
             return state.size() > 16;
         },
         16},
        {"set_view_state",
         [](plugin::PluginHolder* p, std::uint64_t, const Page_End& a) {
             set_view_state(p, 0, a.data, 1 << 20);
             return true;
         },
         16},
        // A control number the plug-in was never given: nothing changes, and the author is told.
        {"set_button_text",
         [](plugin::PluginHolder* p, std::uint64_t, const Page_End&) {
             set_button_text(p, 9999, u"Nowhere", nullptr);
             return true;
         },
         8},
        // A context-menu entry of a number the plug-in was not given, and one of its own while no
        // menu opens: nothing is added, and the author is told (both added nothing silently).
        {"add_context_button",
         [](plugin::PluginHolder* p, std::uint64_t, const Page_End&) {
             add_context_button(p, 9999);
             return true;
         },
         8},
        {"add_context_button_with_separator",
         [](plugin::PluginHolder* p, std::uint64_t, const Page_End&) {
             add_context_button_with_separator(p, create_button(p, -1, nullptr));
             return true;
         },
         8},
        // A visibility mode that is none of hidden, opaque and transparent changed nothing silently.
        {"set_visible",
         [](plugin::PluginHolder* p, std::uint64_t id, const Page_End&) {
             set_visible(p, id, 7);
             return true;
         },
         8},
        {"set_object_visible",
         [](plugin::PluginHolder* p, std::uint64_t id, const Page_End&) {
             set_object_visible(p, id, -1, 1);
             return true;
         },
         8},
        {"set_visible_object",
         [](plugin::PluginHolder* p, std::uint64_t id, const Page_End&) {
             set_visible_object(p, id, 3);
             return true;
         },
         8},
        {"set_visible_many",
         [](plugin::PluginHolder* p, std::uint64_t id, const Page_End& a) {
             std::memcpy(a.data, &id, sizeof id);
             set_visible_many(p, static_cast<const std::uint64_t*>(static_cast<void*>(a.data)), 1, 9);
             return true;
         },
         8},
        {"set_visible_many_objects",
         [](plugin::PluginHolder* p, std::uint64_t id, const Page_End& a) {
             std::memcpy(a.data, &id, sizeof id);
             set_visible_many_objects(p, static_cast<const std::uint64_t*>(static_cast<void*>(a.data)), 1, 9);
             return true;
         },
         8},
        // The same for a measurement state: its first bytes as the whole, a length past the memory.
        {"set_measure_state",
         [](plugin::PluginHolder* p, std::uint64_t, const Page_End& a) {
             std::vector<std::uint8_t> state(static_cast<std::size_t>(get_measure_state(p, nullptr, 0)));
             get_measure_state(p, state.data(), static_cast<std::uint32_t>(state.size()));
             std::memcpy(a.data, state.data(), 16);
             return state.size() > 16 && set_measure_state(p, 1, a.data, 16) == nullptr;
         },
         16},
        {"set_measure_state",
         [](plugin::PluginHolder* p, std::uint64_t, const Page_End& a) {
             std::vector<std::uint8_t> state(static_cast<std::size_t>(get_measure_state(p, nullptr, 0)));
             get_measure_state(p, state.data(), static_cast<std::uint32_t>(state.size()));
             std::memcpy(a.data, state.data(), 16);
             return set_measure_state(p, 1, a.data, 1u << 20) == nullptr;
         },
         16},
        // A whole state of the measured wall, read with a length past the memory it lies in.
        {"set_detailed_measure_state",
         [](plugin::PluginHolder* p, std::uint64_t id, const Page_End& a) {
             plugin::MeasureDescription d{};
             d.object_id = id;
             const std::int32_t size = construct_measure_state(p, &d, nullptr, 0);
             if (size <= 0 || size > 256) return false;
             std::vector<std::uint8_t> state(static_cast<std::size_t>(size));
             construct_measure_state(p, &d, state.data(), static_cast<std::uint32_t>(size));
             std::memcpy(a.data, state.data(), state.size());
             set_detailed_measure_state(p, 3, a.data, 1u << 20);
             return true;
         },
         256},
    };
    // A null buffer is no screenshot, as before, and is not a refused count.
    BOOST_TEST(render_screenshot(h, 64, 64, nullptr) == 0u);
    action_log();
    for (const Count_Case& c : cases) {
        BOOST_TEST_CONTEXT(c.function) {
            const Page_End array(c.array_bytes);
            BOOST_TEST(c.call(h, wall_id, array));
            const std::string log = action_log();
            BOOST_TEST(log.find("plugin call refused") != std::string::npos, log);
            BOOST_TEST(log.find("selection_watch.so") != std::string::npos, log);
            BOOST_TEST(log.find(c.function) != std::string::npos, log);
        }
    }
    invalidate(h);
    // Nothing of the refused calls reached the view or the model.
    BOOST_TEST(w.r().view_options.cutting_planes.empty());
    BOOST_TEST(!wall->is_selected());
    BOOST_TEST(wall->is_visible() == was_visible);
    BOOST_TEST(w.container().find_object(own)->get_product()->solids.empty());
    BOOST_TEST(w.window->model() != nullptr);

    // The same calls with counts that fit are carried out.
    std::vector<plugin::Cutting_Plane_Record> planes(26, plugin::Cutting_Plane_Record{{0, 0, 1}, {0, 0, 0}});
    set_cutting_planes(h, planes.data(), 26);
    BOOST_TEST(w.r().view_options.cutting_planes.size() == 26u);
    set_cutting_planes(h, nullptr, 0);
    // One more than the 26 names A to Z: refused whole.
    planes.push_back(planes.front());
    set_cutting_planes(h, planes.data(), 27);
    BOOST_TEST(w.r().view_options.cutting_planes.empty());
    BOOST_TEST(action_log().find("at most 26") != std::string::npos);
    select_many(h, &wall_id, 1, 1);
    BOOST_TEST(wall->is_selected());
}

// The getters that copy a whole state or nothing, given a buffer one byte short of the
// state: nothing is written, and each logs the same refusal with the size to pass.
BOOST_AUTO_TEST_CASE(a_state_getter_given_a_buffer_too_small_logs_what_to_pass) {
    Plugin_Window w;
    w.open(TESSALINE_SOURCE_DIR "/samples/small_building.ifc");
    plugin::PluginHolder* h = w.handle();
    const std::uint64_t wall_id = w.first_of(IfcWall)->get_object_id();
    struct State_Getter {
        const char* function;
        // The state's size (the call with a null buffer), and the call into buffer of size bytes.
        std::function<std::int32_t(plugin::PluginHolder*, std::uint64_t id, void* buffer, std::uint32_t size)>
            call;
    };
    const State_Getter getters[] = {
        {"get_view_state",
         [](plugin::PluginHolder* p, std::uint64_t, void* b, std::uint32_t n) {
             return get_view_state(p, 0, b, static_cast<std::int32_t>(n));
         }},
        {"get_measure_state", [](plugin::PluginHolder* p, std::uint64_t, void* b,
                                 std::uint32_t n) { return get_measure_state(p, b, n); }},
        {"construct_measure_state",
         [](plugin::PluginHolder* p, std::uint64_t id, void* b, std::uint32_t n) {
             plugin::MeasureDescription d{};
             d.object_id = id;
             return construct_measure_state(p, &d, b, n);
         }},
    };
    for (const State_Getter& g : getters) {
        BOOST_TEST_CONTEXT(g.function) {
            const std::int32_t size = g.call(h, wall_id, nullptr, 0);
            BOOST_TEST_REQUIRE(size > 1);
            std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size), 0x5a);
            action_log();
            g.call(h, wall_id, buffer.data(), static_cast<std::uint32_t>(size - 1));
            BOOST_TEST(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0x5a; }));
            const std::string log = action_log();
            const std::string line = std::string(g.function) + " count " + std::to_string(size - 1) +
                                     " (shorter than the state's " + std::to_string(size) +
                                     " bytes): pass the size the call with a null buffer answered, and a "
                                     "buffer that long";
            BOOST_TEST(log.find("selection_watch.so: " + line) != std::string::npos, log);
            // A buffer of the size answered takes the state, without a word.
            g.call(h, wall_id, buffer.data(), static_cast<std::uint32_t>(size));
            BOOST_TEST(action_log().find("plugin call refused") == std::string::npos);
        }
    }
}

BOOST_AUTO_TEST_CASE(a_refused_count_and_a_foreign_handle_tell_the_author_on_standard_error_what_to_pass) {
    Plugin_Window w;
    w.open(TESSALINE_SOURCE_DIR "/samples/small_building.ifc");
    plugin::PluginHolder* h = w.handle();
    Ifc_Tree_Node* wall = w.first_of(IfcWall);
    std::uint64_t wall_id = wall->get_object_id();
    const bool was_visible = wall->is_visible();
    auto* foreign = reinterpret_cast<plugin::PluginHolder*>(&wall_id);
    action_log();
    std::string said;
    {
        Standard_Error_Capture capture;
        // A negative count and one past the 26 cutting planes, refused whole as before.
        set_visible_many(h, &wall_id, -1, 0);
        std::vector<plugin::Cutting_Plane_Record> planes(27,
                                                         plugin::Cutting_Plane_Record{{0, 0, 1}, {0, 0, 0}});
        set_cutting_planes(h, planes.data(), 27);
        // A screenshot of 64 x 64 pixels into 16 bytes.
        const Page_End pixels(16);
        BOOST_TEST(render_screenshot(h, 64, 64, pixels.data) == 0u);
        // A handle the container never gave out, twice: told once.
        BOOST_TEST(get_all_objects_id(foreign) == 0u);
        BOOST_TEST(get_all_objects_id(foreign) == 0u);
        said = capture.text();
    }
    invalidate(h);
    BOOST_TEST(wall->is_visible() == was_visible);
    BOOST_TEST(w.r().view_options.cutting_planes.empty());
    BOOST_TEST(
        said.find(
            "Tessaline: plug-in selection_watch.so: call refused: set_visible_many count -1 (negative): "
            "pass the number of records the array holds, 0 for none") != std::string::npos,
        said);
    BOOST_TEST(said.find("set_cutting_planes count 27 (at most 26): pass at most 26 records") !=
                   std::string::npos,
               said);
    BOOST_TEST(
        said.find("render_screenshot count 4096 (pixels past the memory of the program): pass a buffer "
                  "of width x height x 3 bytes") != std::string::npos,
        said);
    BOOST_TEST(occurrences(said, "called get_all_objects_id with the handle") == 1u, said);
    BOOST_TEST(said.find("pass the handle the plug-in's on_plugin_load received") != std::string::npos, said);
    // The action log has the same lines.
    const std::string log = action_log();
    BOOST_TEST(log.find("set_visible_many count -1 (negative): pass the number") != std::string::npos, log);
    BOOST_TEST(log.find("set_cutting_planes count 27 (at most 26): pass at most 26") != std::string::npos,
               log);
}

BOOST_AUTO_TEST_CASE(a_negative_max_of_a_list_is_refused_and_logged_and_a_null_array_still_counts) {
    using namespace plugin;
    Plugin_Window w;
    w.open(TESSALINE_SOURCE_DIR "/samples/small_building.ifc");
    PluginHolder* h = w.handle();
    const std::uint64_t wall_id = w.first_of(IfcWall)->get_object_id();
    const std::uint64_t all = get_all_objects_id(h);
    const List_Case
        cases[] =
            {
                {"get_all_objects",
                 [](PluginHolder* p, std::uint64_t, void* o, std::int32_t m) {
                     return get_all_objects(p, as<std::uint64_t>(o), m);
                 }},
                {"get_selected", [](PluginHolder* p, std::uint64_t, void* o,
                                    std::int32_t m) { return get_selected(p, as<std::uint64_t>(o), m); }},
                {"get_visible", [](PluginHolder* p, std::uint64_t, void* o,
                                   std::int32_t m) { return get_visible(p, as<std::uint64_t>(o), m); }},
                {"get_active", [](PluginHolder* p, std::uint64_t, void* o,
                                  std::int32_t m) { return get_active(p, as<std::uint64_t>(o), m); }},
                {"get_childs", [all](PluginHolder* p, std::uint64_t, void* o,
                                     std::int32_t m) { return get_childs(p, all, as<std::uint64_t>(o), m); }},
                {"get_all_branch_childrens",
                 [](PluginHolder* p, std::uint64_t id, void* o, std::int32_t m) {
                     return get_all_branch_childrens(p, id, as<std::uint64_t>(o), m);
                 }},
                {"get_property_sets",
                 [](PluginHolder* p, std::uint64_t id, void* o, std::int32_t m) {
                     return get_property_sets(p, id, as<Property_Set_Info>(o), m);
                 }},
                {"get_properties",
                 [](PluginHolder* p, std::uint64_t id, void* o, std::int32_t m) {
                     const Property_Request r{id, 0};
                     return get_properties(p, &r, as<Property_Value_Info>(o), m);
                 }},
                {"get_properties2",
                 [](PluginHolder* p, std::uint64_t id, void* o, std::int32_t m) {
                     const Property_Request r{id, 0};
                     return get_properties2(p, &r, as<Property_Value_Info2>(o), m);
                 }},
                {"get_properties3",
                 [](PluginHolder* p, std::uint64_t id, void* o, std::int32_t m) {
                     const Property_Request r{id, 0};
                     return get_properties3(p, &r, as<Property_Value_Info2>(o), m);
                 }},
                {"filter_properties",
                 [](PluginHolder* p, std::uint64_t id, void* o, std::int32_t m) {
                     const Property_Address a{id, nullptr, nullptr};
                     return filter_properties(p, &a, as<Property_Value_Info>(o), m);
                 }},
                {"get_object_properties",
                 [](PluginHolder* p, std::uint64_t id, void* o, std::int32_t m) {
                     return get_object_properties(p, id, 0, as<Property_Row>(o), m);
                 }},
                {"get_object_properties2",
                 [](PluginHolder* p, std::uint64_t id, void* o, std::int32_t m) {
                     return get_object_properties2(p, id, 2, as<Property_Row2>(o), m);
                 }},
                {"get_material_properties",
                 [](PluginHolder* p, std::uint64_t, void* o, std::int32_t m) {
                     return get_material_properties(p, 0, 0, as<Property_Row>(o), m);
                 }},
                {"get_type_style_properties",
                 [](PluginHolder* p, std::uint64_t, void* o, std::int32_t m) {
                     return get_type_style_properties(p, 0, 0, as<Property_Row>(o), m);
                 }},
                {"get_object_materials",
                 [](PluginHolder* p, std::uint64_t id, void* o, std::int32_t m) {
                     return get_object_materials(p, id, as<Material_Info>(o), m);
                 }},
                {"get_object_materials2",
                 [](PluginHolder* p, std::uint64_t id, void* o, std::int32_t m) {
                     return get_object_materials2(p, id, as<Material_Info2>(o), m);
                 }},
                {"get_object_materials3",
                 [](PluginHolder* p, std::uint64_t id, void* o,
                    std::int32_t m) { return get_object_materials3(p, id, as<Material_Info3>(o), m); }},
                {"get_layers", [](PluginHolder* p, std::uint64_t, void* o,
                                  std::int32_t m) { return get_layers(p, as<Group_Info>(o), m); }},
                {"get_layer_objects",
                 [](PluginHolder* p, std::uint64_t, void* o,
                    std::int32_t m) { return get_layer_objects(p, 0, as<std::uint64_t>(o), m); }},
                {"get_zones", [](PluginHolder* p, std::uint64_t, void* o,
                                 std::int32_t m) { return get_zones(p, as<Group_Info>(o), m); }},
                {"get_zones2", [](PluginHolder* p, std::uint64_t, void* o,
                                  std::int32_t m) { return get_zones2(p, as<Group_Info2>(o), m); }},
                {"get_zone_objects",
                 [](PluginHolder* p, std::uint64_t, void* o,
                    std::int32_t m) { return get_zone_objects(p, 0, as<std::uint64_t>(o), m); }},
                {"get_systems", [](PluginHolder* p, std::uint64_t, void* o,
                                   std::int32_t m) { return get_systems(p, as<Group_Info2>(o), m); }},
                {"get_system_objects",
                 [](PluginHolder* p, std::uint64_t, void* o,
                    std::int32_t m) { return get_system_objects(p, 0, as<std::uint64_t>(o), m); }},
                {"get_groups", [](PluginHolder* p, std::uint64_t, void* o,
                                  std::int32_t m) { return get_groups(p, as<Group_Info2>(o), m); }},
                {"get_all_groups1", [](PluginHolder* p, std::uint64_t, void* o,
                                       std::int32_t m) { return get_all_groups1(p, as<Group_Info3>(o), m); }},
                {"get_group_objects",
                 [](PluginHolder* p, std::uint64_t, void* o,
                    std::int32_t m) { return get_group_objects(p, 0, as<std::uint64_t>(o), m); }},
                {"get_classifications",
                 [](PluginHolder* p, std::uint64_t, void* o,
                    std::int32_t m) { return get_classifications(p, as<Classification_Info>(o), m); }},
                {"get_classification_references",
                 [](PluginHolder* p, std::uint64_t, void* o, std::int32_t m) {
                     return get_classification_references(p, u"", as<Classification_Reference_Info>(o), m);
                 }},
                {"get_object_classification_references",
                 [](PluginHolder* p, std::uint64_t id, void* o, std::int32_t m) {
                     return get_object_classification_references(p, id, as<Classification_Reference_Info>(o),
                                                                 m);
                 }},
                {"get_projects_offsets",
                 [](PluginHolder* p, std::uint64_t, void* o,
                    std::int32_t m) { return get_projects_offsets(p, as<Project_Offset>(o), m); }},
                {"get_geometry", [](PluginHolder* p, std::uint64_t, void* o,
                                    std::int32_t m) { return get_geometry(p, as<Triangle_Record>(o), m); }},
                {"get_geometry_edges",
                 [](PluginHolder* p, std::uint64_t, void* o,
                    std::int32_t m) { return get_geometry_edges(p, as<Edge_Segment_Record>(o), m); }},
            };
    // Every list of the wall, the model and its groups in turn; the walk on the wall's pieces.
    BOOST_TEST_REQUIRE(first_geometry(h, wall_id) == 1u);
    std::vector<std::uint64_t> room(4096);
    std::size_t counted = 0;
    for (const List_Case& c : cases) {
        BOOST_TEST_CONTEXT(c.function) {
            const std::int32_t length = c.call(h, wall_id, nullptr, 0);
            counted += length > 0 ? 1 : 0;
            action_log();
            std::string said;
            std::fill(room.begin(), room.end(), 0x5a5a5a5a5a5a5a5aULL);
            {
                Standard_Error_Capture capture;
                BOOST_TEST(c.call(h, wall_id, room.data(), -1) == 0);
                BOOST_TEST(c.call(h, wall_id, room.data(), INT_MIN) == 0);
                said = capture.text();
            }
            BOOST_TEST(std::all_of(room.begin(), room.end(),
                                   [](std::uint64_t v) { return v == 0x5a5a5a5a5a5a5a5aULL; }));
            const std::string log = action_log();
            const std::string line =
                std::string(c.function) +
                " count -1 (negative): pass the number of records the array has room for";
            BOOST_TEST(log.find(line) != std::string::npos, log);
            BOOST_TEST(log.find(std::string(c.function) + " count -2147483648 (negative)") !=
                           std::string::npos,
                       log);
            BOOST_TEST(log.find("selection_watch.so") != std::string::npos, log);
            // Standard error has the first twenty refusals of the plug-in; the action log all.
            if (said.find("further refused calls") == std::string::npos && !said.empty())
                BOOST_TEST(said.find(line) != std::string::npos, said);
            // A null array asks for the length, whatever max says; nothing is refused.
            BOOST_TEST(c.call(h, wall_id, nullptr, -1) == length);
            BOOST_TEST(action_log().find("plugin call refused") == std::string::npos);
            // A max that fits writes as before.
            BOOST_TEST(c.call(h, wall_id, room.data(), 0) == 0);
            if (length > 0 && length < 64) BOOST_TEST(c.call(h, wall_id, room.data(), length) == length);
        }
    }
    // The rows saw lists that were not empty.
    BOOST_TEST(counted >= 8u);
}

// Functions of one type answer a null array passed with a count alike: refused, with
// the same line in the action log.
BOOST_AUTO_TEST_CASE(a_null_array_with_a_count_is_refused_and_logged_by_each_function_that_takes_one) {
    Plugin_Window w;
    w.open(TESSALINE_SOURCE_DIR "/samples/small_building.ifc");
    plugin::PluginHolder* h = w.handle();
    Ifc_Tree_Node* wall = w.first_of(IfcWall);
    const bool was_visible = wall->is_visible();
    // The plug-in's own object, for the functions that give it geometry.
    const std::uint64_t own = create_user_object(h, wall->get_object_id(), nullptr, u"plug-in box", nullptr);
    BOOST_TEST_REQUIRE(own != 0u);
    invalidate(h);
    struct Null_Case {
        const char* function;
        // Makes the call; true when its answer is the error answer (a function without one: true).
        std::function<bool(plugin::PluginHolder*)> call;
    };
    const Null_Case cases[] = {
        {"set_visible_many", [](plugin::PluginHolder* p) { return set_visible_many(p, nullptr, 3, 0), true; }},
        {"set_visible_many_objects",
         [](plugin::PluginHolder* p) { return set_visible_many_objects(p, nullptr, 3, 0), true; }},
        {"select_many", [](plugin::PluginHolder* p) { return select_many(p, nullptr, 3, 1), true; }},
        {"zoom_to_objects", [](plugin::PluginHolder* p) { return zoom_to_objects(p, nullptr, 3), true; }},
        {"get_2d_bounds", [](plugin::PluginHolder* p) { return get_2d_bounds(p, nullptr, nullptr, 3, 0), true; }},
        {"project_to_2d", [](plugin::PluginHolder* p) { return project_to_2d(p, nullptr, nullptr, 3, 0), true; }},
        {"add_geometry_user_object",
         [own](plugin::PluginHolder* p) { return add_geometry_user_object(p, own, nullptr, 3, nullptr) == 0; }},
        {"set_geometry_edges_user_object",
         [own](plugin::PluginHolder* p) { return set_geometry_edges_user_object(p, own, nullptr, 3) == 0; }},
    };
    action_log();
    for (const Null_Case& c : cases) {
        BOOST_TEST_CONTEXT(c.function) {
            BOOST_TEST(c.call(h));
            const std::string log = action_log();
            BOOST_TEST(log.find(std::string(c.function) + " count 3 (no array)") != std::string::npos, log);
            BOOST_TEST(log.find("selection_watch.so") != std::string::npos, log);
        }
    }
    invalidate(h);
    BOOST_TEST(wall->is_visible() == was_visible);
    BOOST_TEST(!wall->is_selected());
}

// A function of two arrays told one of them null names which in its advice: "no array" alone sent
// the author to check an array that was there.
BOOST_AUTO_TEST_CASE(a_null_one_of_two_arrays_is_named_in_the_refusal) {
    Plugin_Window w;
    w.open(TESSALINE_SOURCE_DIR "/samples/small_building.ifc");
    plugin::PluginHolder* h = w.handle();
    const std::uint64_t ids[2] = {w.first_of(IfcWall)->get_object_id(), w.container().get_all_objects_id()};
    plugin::Object_Info_Record info[2]{};
    plugin::Object_Info2_Record info2[2]{};
    plugin::Object_State_Record states[2]{};
    plugin::Bounds_2D bounds[2]{};
    const plugin::Projection_Point points[2]{};
    plugin::Screen_Point screen[2]{};
    struct Named_Case {
        const char* function;
        const char* advice;
        std::function<void(plugin::PluginHolder*)> call;
    };
    const Named_Case cases[] = {
        {"get_object_info", "pass the ids",
         [&](plugin::PluginHolder* p) { get_object_info(p, nullptr, info, 2); }},
        {"get_object_info", "pass the records to fill",
         [&](plugin::PluginHolder* p) { get_object_info(p, ids, nullptr, 2); }},
        {"get_object_info2", "pass the records to fill",
         [&](plugin::PluginHolder* p) { get_object_info2(p, ids, nullptr, 2); }},
        {"get_object_state", "pass the ids",
         [&](plugin::PluginHolder* p) { get_object_state(p, nullptr, states, 2); }},
        {"get_object_state", "pass the records to fill",
         [&](plugin::PluginHolder* p) { get_object_state(p, ids, nullptr, 2); }},
        {"get_2d_bounds", "pass the bounds to fill",
         [&](plugin::PluginHolder* p) { get_2d_bounds(p, ids, nullptr, 2, 0); }},
        {"get_2d_bounds", "pass the ids",
         [&](plugin::PluginHolder* p) { get_2d_bounds(p, nullptr, bounds, 2, 0); }},
        {"project_to_2d", "pass the points",
         [&](plugin::PluginHolder* p) { project_to_2d(p, nullptr, screen, 2, 0); }},
        {"project_to_2d", "pass the screen points to fill",
         [&](plugin::PluginHolder* p) { project_to_2d(p, points, nullptr, 2, 0); }},
    };
    action_log();
    for (const Named_Case& c : cases) {
        BOOST_TEST_CONTEXT(c.function << ": " << c.advice) {
            c.call(h);
            const std::string log = action_log();
            BOOST_TEST(log.find(std::string(c.function) + " count 2 (no array): " + c.advice +
                                ", or a count of 0") != std::string::npos,
                       log);
        }
    }
    // The records given are left as they were.
    BOOST_TEST(info[0].kind == 0);
    BOOST_TEST(states[0].state == 0);
    (void)info2;
}

// A screenshot of no pixels or into no buffer answered 0 without a word to the author.
BOOST_AUTO_TEST_CASE(a_screenshot_of_no_size_or_into_no_buffer_is_refused_and_logged) {
    Plugin_Window w;
    w.open(TESSALINE_SOURCE_DIR "/samples/small_building.ifc");
    plugin::PluginHolder* h = w.handle();
    std::vector<std::uint8_t> pixels(16 * 16 * 3);
    struct Screenshot_Case {
        std::int32_t width, height;
        void* buffer;
        const char* logged;
    };
    const Screenshot_Case cases[] = {
        {0, 16, pixels.data(), "render_screenshot count 0 (not a size): pass a width and a height of at least 1"},
        {16, -3, pixels.data(), "render_screenshot count -3 (not a size)"},
        {16, 16, nullptr, "render_screenshot (no buffer): pass a buffer of width x height x 3 bytes"},
    };
    action_log();
    for (const Screenshot_Case& c : cases) {
        BOOST_TEST_CONTEXT(c.width << " x " << c.height << (c.buffer == nullptr ? ", no buffer" : "")) {
            BOOST_TEST(render_screenshot(h, c.width, c.height, c.buffer) == 0);
            const std::string log = action_log();
            BOOST_TEST(log.find(c.logged) != std::string::npos, log);
            BOOST_TEST(log.find("selection_watch.so") != std::string::npos, log);
        }
    }
}

// A plug-in's on_plugin_load runs while the main window is built, before the view has drawn
// anything: the calls that need the view's picture are refused, and told as refused counts are.
BOOST_AUTO_TEST_CASE(view_calls_during_on_plugin_load_are_refused_and_logged) {
    action_log();
    Plugin_Window w(Extra_Plugin{"view_calls_at_load_plugin", "view_calls_at_load.so"});
    const std::string log = action_log();
    for (const char* function : {"render_screenshot", "get_2d_bounds", "project_to_2d"})
        BOOST_TEST_CONTEXT(function) {
            BOOST_TEST(log.find(std::string("view_calls_at_load.so: ") + function + " (no view drawn yet") !=
                           std::string::npos,
                       log);
        }
    const int* screenshot = nullptr;
    for (plugin::Plugin* p : w.container().loaded())
        if (p->file_name == UnicodeString(u"view_calls_at_load.so"))
            screenshot = static_cast<const int*>(dlsym(p->module, "test_screenshot_answer"));
    BOOST_TEST_REQUIRE(screenshot != nullptr);
    BOOST_TEST(*screenshot == 0);
}

// Lists and states the viewer writes out: an array whose room (max records, size bytes)
// runs into a page the process cannot write is refused before a record is written,
// where the list or state was longer than the array (the view crashed writing past it).
BOOST_AUTO_TEST_CASE(an_output_array_whose_room_runs_past_the_memory_of_the_program_is_refused) {
    using namespace plugin;
    Plugin_Window w;
    w.open(TESSALINE_SOURCE_DIR "/samples/small_building.ifc");
    PluginHolder* h = w.handle();
    const std::uint64_t wall_id = w.first_of(IfcWall)->get_object_id();
    const std::uint64_t all = get_all_objects_id(h);
    BOOST_TEST_REQUIRE(get_all_objects(h, nullptr, 0) > 2);
    BOOST_TEST_REQUIRE(get_object_corners(h, wall_id, nullptr, 0) > 1u);
    BOOST_TEST_REQUIRE(get_property_sets(h, wall_id, nullptr, 0) > 0);
    const Count_Case cases[] = {
        {"get_all_objects",
         [](PluginHolder* p, std::uint64_t, const Page_End& a) {
             return get_all_objects(p, a.as<std::uint64_t>(), INT_MAX) == 0;
         },
         16},
        {"get_childs",
         [all](PluginHolder* p, std::uint64_t, const Page_End& a) {
             return get_childs(p, all, a.as<std::uint64_t>(), INT_MAX) == 0;
         },
         0},
        {"get_property_sets",
         [](PluginHolder* p, std::uint64_t id, const Page_End& a) {
             return get_property_sets(p, id, a.as<Property_Set_Info>(), INT_MAX) == 0;
         },
         8},
        {"get_object_corners",
         [](PluginHolder* p, std::uint64_t id, const Page_End& a) {
             return get_object_corners(p, id, a.as<double>(), UINT_MAX) == 0u;
         },
         24},
        {"get_object_edges",
         [](PluginHolder* p, std::uint64_t id, const Page_End& a) {
             get_object_edges(p, id, nullptr, 0);
             return get_object_edges(p, id, a.as<Edge_Segment_Record>(), INT_MAX) == 0u;
         },
         8},
        {"get_geometry",
         [](PluginHolder* p, std::uint64_t id, const Page_End& a) {
             BOOST_TEST_REQUIRE(first_geometry(p, id) != 0);
             return get_geometry(p, a.as<Triangle_Record>(), INT_MAX) == 0;
         },
         8},
        {"get_measure_state",
         [](PluginHolder* p, std::uint64_t, const Page_End& a) {
             return get_measure_state(p, a.data, UINT_MAX) == 0;
         },
         8},
    };
    action_log();
    for (const Count_Case& c : cases) {
        BOOST_TEST_CONTEXT(c.function) {
            const Page_End array(c.array_bytes);
            BOOST_TEST(c.call(h, wall_id, array));
            const std::string log = action_log();
            BOOST_TEST(log.find("plugin call refused\tselection_watch.so: " + std::string(c.function) +
                                " count ") != std::string::npos,
                       log);
            BOOST_TEST(log.find("room past the memory of the program") != std::string::npos, log);
        }
    }
    // A read-only array is no room either.
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* read_only = mmap(nullptr, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    BOOST_TEST_REQUIRE(read_only != MAP_FAILED);
    BOOST_TEST(get_all_objects(h, static_cast<std::uint64_t*>(read_only), 2) == 0);
    munmap(read_only, page);
    BOOST_TEST(action_log().find("get_all_objects count 2 (room past") != std::string::npos);
    // Arrays of the true room are filled as before.
    std::vector<std::uint64_t> ids(static_cast<std::size_t>(get_all_objects(h, nullptr, 0)));
    BOOST_TEST(get_all_objects(h, ids.data(), static_cast<std::int32_t>(ids.size())) ==
               static_cast<std::int32_t>(ids.size()));
    std::vector<double> corners(3 * get_object_corners(h, wall_id, nullptr, 0));
    BOOST_TEST(get_object_corners(h, wall_id, corners.data(),
                                  static_cast<std::uint32_t>(corners.size() / 3)) == corners.size() / 3);
    BOOST_TEST(action_log().find("plugin call refused") == std::string::npos);
}

BOOST_AUTO_TEST_CASE(a_zip_buffer_past_the_memory_of_the_program_is_refused) {
    Plugin_Window w;
    const std::u16string archive = u"" + std::filesystem::path(w.folder.path / "buffers.zip").u16string();
    std::vector<char> bytes(4096, 'x');
    BOOST_TEST_REQUIRE(ts_zip_write_buffer(archive.c_str(), u"a.bin", bytes.data(), bytes.size()) == 1u);
    action_log();
    // Writing 4096 bytes from 16 of them, and reading the entry's 4096 into 16.
    const Page_End sixteen(16);
    BOOST_TEST(ts_zip_write_buffer(archive.c_str(), u"b.bin", sixteen.data, bytes.size()) == 0u);
    BOOST_TEST(ts_zip_read_buffer(archive.c_str(), u"a.bin", sixteen.data, bytes.size()) == 0u);
    const std::string log = action_log();
    BOOST_TEST(log.find("ts_zip_write_buffer count 4096 (bytes past the memory of the program)") !=
                   std::string::npos,
               log);
    BOOST_TEST(log.find("ts_zip_read_buffer count 4096 (bytes past the memory of the program)") !=
                   std::string::npos,
               log);
    // The entry written before is there and reads whole into room for it.
    BOOST_TEST(ts_zip_get_file_length(archive.c_str(), u"b.bin") == 0u);
    std::vector<char> back(bytes.size());
    BOOST_TEST(ts_zip_read_buffer(archive.c_str(), u"a.bin", back.data(), back.size()) == bytes.size());
}

namespace {

// A file ts_zip_add is given that its size, as the system tells it, rules out: the refusal's
// reason in the action log.
struct Bounded_Add_Case {
    const char* what;
    std::function<std::string(const std::filesystem::path& folder)> file;
    const char* reason;
};
std::ostream& operator<<(std::ostream& os, const Bounded_Add_Case& row) {
    return os << row.what;
}

std::string zip_add_kept_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string zip_add_sparse_file(const std::filesystem::path& folder, std::uintmax_t size) {
    const std::filesystem::path file = folder / "huge.bin";
    std::ofstream(file, std::ios::binary) << "";
    std::filesystem::resize_file(file, size);
    return file.string();
}

const Bounded_Add_Case bounded_add_cases[] = {
    // 5 GiB of holes: the copy read 4 GiB of zeros onto the disk before the writer gave up.
    {"larger than an entry holds", [](const auto& folder) { return zip_add_sparse_file(folder, 5ull << 30); },
     "ts_zip_add (the file's 5368709120 bytes are more than a zip entry holds (4 GiB))"},
    // Files of /proc state no size: the copy went on to their end, gigabytes for pagemap.
    {"without end", [](const auto&) { return std::string("/proc/self/pagemap"); },
     "ts_zip_add (the file reads on past the 0 bytes of its size (it grows, or has no end))"},
    {"more than its size", [](const auto&) { return std::string("/proc/self/status"); },
     "ts_zip_add (the file reads on past the 0 bytes of its size (it grows, or has no end))"},
};

} // namespace

BOOST_DATA_TEST_CASE(a_zip_add_of_a_file_its_size_rules_out_is_refused_and_the_archive_kept,
                     bdata::make(bounded_add_cases), row) {
    Plugin_Window w;
    const std::filesystem::path archive_path = w.folder.path / "kept.zip";
    const std::u16string archive = archive_path.u16string();
    BOOST_TEST_REQUIRE(ts_zip_write_buffer(archive.c_str(), u"first.txt", "first", 5) == 1u);
    const std::string before = zip_add_kept_bytes(archive_path.string());
    const std::string file = row.file(w.folder.path);
    action_log();
    ts_zip_add(archive.c_str(), std::filesystem::path(file).u16string().c_str());
    const std::string log = action_log();
    // No handle and no event of a plug-in running: the line names no plug-in.
    BOOST_TEST(log.find("plugin call refused\t" + std::string(row.reason)) != std::string::npos, log);
    // Nothing was added, and the archive is the one it was, byte for byte.
    BOOST_TEST(zip_add_kept_bytes(archive_path.string()) == before);
    // A file of its size goes in whole, next to what was there.
    const std::string small = (w.folder.path / "small.txt").string();
    std::ofstream(small, std::ios::binary) << "small";
    ts_zip_add(archive.c_str(), std::filesystem::path(small).u16string().c_str());
    BOOST_TEST(ts_zip_get_file_length(archive.c_str(), u"small.txt") == 5u);
    BOOST_TEST(ts_zip_get_file_length(archive.c_str(), u"first.txt") == 5u);
    BOOST_TEST(action_log().find("plugin call refused") == std::string::npos);
    // From a thread of the plug-in's own the refusal is told on standard error (the action log is
    // the GUI thread's), and the archive is kept as well.
    Standard_Error_Capture error;
    std::thread([&] { ts_zip_add(archive.c_str(), std::filesystem::path(file).u16string().c_str()); }).join();
    const std::string told = error.text();
    BOOST_TEST(told.find("call refused on a thread of its own: " + std::string(row.reason)) !=
                   std::string::npos,
               told);
    BOOST_TEST(ts_zip_get_file_length(archive.c_str(), u"first.txt") == 5u);
}

namespace {

// The boxes shown, in order; the question whether to save the open model (61) is cancelled.
struct Save_Cancelling_Ui : Recording_Ui_Services {
    int show_warning(int number, const Message_Args& args) override {
        Recording_Ui_Services::show_warning(number, args);
        shown.push_back(number);
        return number == 61 ? message_result_cancel : message_result_ok;
    }
    std::vector<int> shown;
};

} // namespace

// load_ifc of a path with no file had the user save or let go of the open model first (the
// question came before the file was looked for), to be told then that nothing opens.
BOOST_AUTO_TEST_CASE(load_ifc_of_a_missing_file_says_so_before_it_asks_about_the_open_model) {
    Plugin_Window w;
    w.open(TESSALINE_SOURCE_DIR "/samples/small_building.ifc");
    Save_Cancelling_Ui ui;
    const Scoped_Ui_Services scope(ui);
    w.window->model()->changed = 1;
    action_log();
    const std::u16string missing = (w.folder.path / "gone.ifc").u16string();
    BOOST_TEST(load_ifc(w.handle(), missing.c_str()) == 0u);
    // Only the box that the file is not there (2, the loader's); the model and its change are kept.
    BOOST_TEST(ui.shown == std::vector<int>{2}, boost::test_tools::per_element());
    BOOST_TEST_REQUIRE(w.window->model() != nullptr);
    BOOST_TEST(w.window->model()->changed == 1);
    BOOST_TEST(action_log().find("plugin call refused\tselection_watch.so: load_ifc (no readable file at the "
                                 "path): check the path before asking for it") != std::string::npos);
    // A file that is there still asks first.
    BOOST_TEST(load_ifc(w.handle(), u"" TESSALINE_SOURCE_DIR "/samples/small_building.ifc") == 0u);
    BOOST_TEST(ui.shown == (std::vector<int>{2, 61}), boost::test_tools::per_element());
    w.window->model()->changed = 0;
}

// Objects are deleted only by the plug-in that made them: another plug-in's call, or one
// for an object of the model, answers 0 and says so in the action log.
BOOST_AUTO_TEST_CASE(deleting_an_object_another_plugin_made_is_refused_and_logged) {
    using namespace plugin;
    Plugin_Window w(Extra_Plugin{"good_plugin", "other.so"});
    w.open(TESSALINE_SOURCE_DIR "/samples/small_building.ifc");
    PluginHolder* h = w.handle();
    PluginHolder* other = nullptr;
    for (std::size_t i = 0; i < w.container().loaded().size(); ++i)
        if (w.container().loaded()[i]->file_name == UnicodeString(u"other.so"))
            other = w.container().holders[i];
    BOOST_TEST_REQUIRE(other != nullptr);
    const std::uint64_t wall_id = w.first_of(IfcWall)->get_object_id();
    const std::uint64_t own = create_user_object(h, wall_id, nullptr, u"plug-in box", nullptr);
    BOOST_TEST_REQUIRE(own != 0u);
    invalidate(h);
    action_log();
    BOOST_TEST(delete_user_object(other, own) == 0u);
    BOOST_TEST(delete_user_object(h, wall_id) == 0u);
    const std::string log = action_log();
    BOOST_TEST(log.find("plugin call refused\tother.so: delete_user_object (an object this plug-in did not "
                        "make): only the plug-in that made an object deletes it") != std::string::npos,
               log);
    BOOST_TEST(log.find("plugin call refused\tselection_watch.so: delete_user_object") != std::string::npos,
               log);
    BOOST_TEST(w.container().find_object(own) != nullptr);
    BOOST_TEST(w.container().find_object(wall_id) != nullptr);
    BOOST_TEST(delete_user_object(h, own) == 1u);
}

BOOST_AUTO_TEST_CASE(a_text_without_its_0_before_memory_the_program_cannot_read_is_refused) {
    Plugin_Window w;
    w.open(TESSALINE_SOURCE_DIR "/samples/small_building.ifc");
    plugin::PluginHolder* h = w.handle();
    const std::int32_t button = create_button(h, 0, [] {});
    BOOST_TEST_REQUIRE(button != 0);
    // Every code unit up to the unreadable page is a letter: the text has no end.
    const Page_End page(64);
    std::memset(page.data, 'A', 64);
    const auto* text = page.as<const char16_t>();
    const char* bytes = page.as<const char>();
    struct Text_Case {
        const char* function;
        std::function<void(plugin::PluginHolder*)> call;
    };
    const Text_Case cases[] = {
        {"create_tab", [&](plugin::PluginHolder* p) { BOOST_TEST(create_tab(p, text) == 0); }},
        {"create_group", [&](plugin::PluginHolder* p) { BOOST_TEST(create_group(p, 0, text) == 0); }},
        {"create_tab_sheet", [&](plugin::PluginHolder* p) { BOOST_TEST(create_tab_sheet(p, text, 1) == 0); }},
        {"set_button_text", [&](plugin::PluginHolder* p) { set_button_text(p, button, u"caption", text); }},
        {"set_button_guid", [&](plugin::PluginHolder* p) { set_button_guid(p, button, bytes); }},
        {"item_command", [&](plugin::PluginHolder* p) { BOOST_TEST(item_command(p, text, u"click") == 0); }},
        {"get_item_value", [&](plugin::PluginHolder* p) { BOOST_TEST(get_item_value(p, u"tb_fov", text) == 0.0); }},
        {"register_undo_action", [&](plugin::PluginHolder* p) { BOOST_TEST(register_undo_action(p, text) == 0); }},
        {"send_plugin_massage",
         [&](plugin::PluginHolder* p) { BOOST_TEST(send_plugin_massage(p, text, u"hello") == 0u); }},
        {"load_texts", [&](plugin::PluginHolder* p) { BOOST_TEST(load_texts(p, text) == 0u); }},
        {"calculate_object_id", [&](plugin::PluginHolder* p) { BOOST_TEST(calculate_object_id(p, bytes) == 0u); }},
        {"ts_zip_get_file_length",
         [&](plugin::PluginHolder*) { BOOST_TEST(ts_zip_get_file_length(text, u"entry") == 0u); }},
        {"http_create_request",
         [&](plugin::PluginHolder*) {
             BOOST_TEST(http_create_request(text, u"GET", nullptr, 0, nullptr) == nullptr);
             BOOST_TEST(http_create_request(u"http://127.0.0.1:9/", text, nullptr, 0, nullptr) == nullptr);
         }},
        {"http_set_header",
         [&](plugin::PluginHolder*) {
             void* request = http_create_request(u"http://127.0.0.1:9/", u"GET", nullptr, 0, nullptr);
             BOOST_TEST_REQUIRE(request != nullptr);
             http_set_header(request, text);
             http_end_request(request);
         }},
    };
    for (const Text_Case& c : cases) {
        BOOST_TEST_CONTEXT(c.function) {
            action_log();
            c.call(h);
            BOOST_TEST(action_log().find(std::string(c.function) +
                                         " (a text that runs into memory the program cannot read)") !=
                           std::string::npos);
        }
    }
    // A text whose 0 is the last code unit before that page is whole.
    page.as<char16_t>()[31] = 0;
    action_log();
    BOOST_TEST(create_tab(h, text) != 0);
    BOOST_TEST(action_log().find("plugin call refused") == std::string::npos);
}

// The 8-bit texts are UTF-8: bytes that are not (as a plug-in passing a Latin-1 or a cut text
// sends them) were read as replacement characters and answered as if they named something
// (calculate_object_id gave the id of a text nobody wrote).
BOOST_AUTO_TEST_CASE(an_8_bit_text_that_is_not_utf_8_is_refused) {
    Plugin_Window w;
    w.open(TESSALINE_SOURCE_DIR "/samples/small_building.ifc");
    plugin::PluginHolder* h = w.handle();
    const std::int32_t button = create_button(h, 0, [] {});
    BOOST_TEST_REQUIRE(button != 0);
    struct Bytes_Row {
        const char* what;
        const char* bytes;
        std::size_t bad; // the first byte that is not UTF-8; npos for UTF-8
    };
    const std::size_t whole = std::string::npos;
    const Bytes_Row rows[] = {
        {"a continuation byte alone", "ab\x80", 2},
        {"Latin-1",
         "Gr\xfc\xdf"
         "e",
         2},
        {"an overlong 0", "\xc0\x80", 0},
        {"an overlong slash", "\xe0\x80\xaf", 0},
        {"a surrogate", "x\xed\xa0\x80", 1},
        {"past U+10FFFF", "\xf4\x90\x80\x80", 0},
        {"cut short", "m\xe2\x82", 1},
        {"square metres", "m\xc2\xb2", whole},
        {"four bytes", "\xf0\x9f\x98\x80", whole},
    };
    struct Call {
        const char* function;
        std::function<void(const char*)> call;
    };
    const Call calls[] = {
        {"calculate_object_id", [&](const char* t) { (void)calculate_object_id(h, t); }},
        {"set_button_guid", [&](const char* t) { set_button_guid(h, button, t); }},
        {"get_text", [&](const char* t) { (void)get_text(h, t); }},
        {"get_text_global", [&](const char* t) { (void)get_text_global(h, t); }},
        {"get_entity_type_name", [&](const char* t) { (void)get_entity_type_name(h, t); }},
    };
    for (const Bytes_Row& row : rows)
        for (const Call& c : calls) {
            BOOST_TEST_CONTEXT(row.what << ", " << c.function) {
                action_log();
                c.call(row.bytes);
                const std::string log = action_log();
                if (row.bad == whole)
                    BOOST_TEST(log.find("not UTF-8") == std::string::npos, log);
                else
                    BOOST_TEST(log.find(std::string(c.function) + " (a text that is not UTF-8 from byte " +
                                        std::to_string(row.bad) + "): pass 8-bit texts as UTF-8") !=
                                   std::string::npos,
                               log);
            }
        }
    // The refused id is 0, not the hash of what the bytes were read as.
    BOOST_TEST(calculate_object_id(h, "Gr\xfc\xdf"
                                      "e") == 0u);
    BOOST_TEST(calculate_object_id(h, "Gr\xc3\xbc\xc3\x9f"
                                      "e") != 0u);
}

BOOST_AUTO_TEST_CASE(a_record_that_runs_into_memory_the_program_cannot_read_is_refused) {
    Plugin_Window w;
    w.open(TESSALINE_SOURCE_DIR "/samples/small_building.ifc");
    plugin::PluginHolder* h = w.handle();
    const std::uint64_t wall_id = w.first_of(IfcWall)->get_object_id();
    const std::uint64_t own = create_user_object(h, wall_id, nullptr, u"plug-in box", nullptr);
    BOOST_TEST_REQUIRE(own != 0u);
    plugin::Camera_Pos camera{};
    get_camera_pos(h, &camera);
    const plugin::Triangle_Record triangle{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 1}};
    const plugin::Property_Address address{wall_id, u"Pset_Tessaline", u"Note"};
    const plugin::Property_Value_Input value{};
    const std::uint64_t solid = create_intersection_solid(h, wall_id, wall_id);
    BOOST_TEST_REQUIRE(solid != 0u);
    double offset[3]{};
    BOOST_TEST_REQUIRE(get_offset(h, wall_id, offset) == 1);
    // The values set_offset and draw_solid read, as records.
    struct Three_Doubles {
        double v[3];
    };
    struct Four_Bytes {
        std::uint8_t v[4];
    };
    struct Record_Case {
        const char* function;
        std::function<void(plugin::PluginHolder*)> call;
        bool in_on_draw;
    };
    using namespace plugin;
    const Record_Case cases[] = {
        {"set_camera_pos", [](PluginHolder* p) { set_camera_pos(p, Cut_Record<Camera_Pos>().get()); }, false},
        {"set_direction_camera",
         [](PluginHolder* p) { set_direction_camera(p, Cut_Record<Camera_Direction_Record>().get()); },
         false},
        {"zoom_to_box",
         [&](PluginHolder* p) {
             const Zoom_Box_Corner whole{wall_id, {0, 0, 0}};
             zoom_to_box(p, &whole, Cut_Record<Zoom_Box_Corner>().get());
         },
         false},
        {"add_color_to_transparency_list",
         [&](PluginHolder* p) {
             add_color_to_transparency_list(p, wall_id, Cut_Record<Colour_Record>().get());
         },
         false},
        {"get_properties",
         [](PluginHolder* p) {
             BOOST_TEST(get_properties(p, Cut_Record<Property_Request>().get(), nullptr, 0) == 0);
         },
         false},
        {"get_properties2",
         [](PluginHolder* p) {
             BOOST_TEST(get_properties2(p, Cut_Record<Property_Request>().get(), nullptr, 0) == 0);
         },
         false},
        {"get_properties3",
         [](PluginHolder* p) {
             BOOST_TEST(get_properties3(p, Cut_Record<Property_Request>().get(), nullptr, 0) == 0);
         },
         false},
        {"filter_properties",
         [](PluginHolder* p) {
             BOOST_TEST(filter_properties(p, Cut_Record<Property_Address>().get(), nullptr, 0) == 0);
         },
         false},
        {"delete_object_property_or_set",
         [](PluginHolder* p) {
             BOOST_TEST(delete_object_property_or_set(p, Cut_Record<Property_Address>().get()) == 0u);
         },
         false},
        {"add_or_change_object_property",
         [&](PluginHolder* p) {
             add_or_change_object_property(p, Cut_Record<Property_Address>().get(), &value);
             add_or_change_object_property(p, &address, Cut_Record<Property_Value_Input>().get());
         },
         false},
        {"add_del_or_change_property",
         [&](PluginHolder* p) {
             BOOST_TEST(add_del_or_change_property(p, Cut_Record<Property_Edit>().get(), &value) == nullptr);
         },
         false},
        {"construct_measure_state",
         [](PluginHolder* p) {
             BOOST_TEST(construct_measure_state(p, Cut_Record<MeasureDescription>().get(), nullptr, 0) == 0);
         },
         false},
        {"check_triangle",
         [](PluginHolder* p) { BOOST_TEST(check_triangle(p, Cut_Record<Triangle_Record>().get()) == 0u); },
         false},
        {"add_geometry_user_object",
         [&](PluginHolder* p) {
             BOOST_TEST(add_geometry_user_object(p, own, &triangle, 1, Cut_Record<Colour_Record>().get()) == 0u);
         },
         false},
        {"draw_point", [](PluginHolder* p) { draw_point(p, Cut_Record<Draw_Point_Record>().get()); }, true},
        {"draw_line", [](PluginHolder* p) { draw_line(p, Cut_Record<Draw_Line_Record>().get()); }, true},
        {"draw_absolute_line",
         [](PluginHolder* p) { draw_absolute_line(p, Cut_Record<Draw_Absolute_Line_Record>().get()); }, true},
        {"draw_image", [](PluginHolder* p) { draw_image(p, Cut_Record<Draw_Image_Record>().get()); }, true},
        {"draw_absolute_image",
         [](PluginHolder* p) { draw_absolute_image(p, Cut_Record<Draw_Absolute_Image_Record>().get()); },
         true},
        {"draw_image_file",
         [](PluginHolder* p) { draw_image_file(p, Cut_Record<Draw_Image_File_Record>().get()); }, true},
        {"draw_absolute_image_file",
         [](PluginHolder* p) {
             draw_absolute_image_file(p, Cut_Record<Draw_Absolute_Image_File_Record>().get());
         },
         true},
        {"draw_sphere", [](PluginHolder* p) { draw_sphere(p, Cut_Record<Draw_Sphere_Record>().get()); },
         true},
        {"draw_pyramid", [](PluginHolder* p) { draw_pyramid(p, Cut_Record<Draw_Pyramid_Record>().get()); },
         true},
        {"draw_icon", [](PluginHolder* p) { draw_icon(p, Cut_Record<Draw_Icon_Record>().get()); }, true},
        {"draw_label", [](PluginHolder* p) { draw_label(p, Cut_Record<Draw_Label_Record>().get()); }, true},
        {"set_offset", [&](PluginHolder* p) { set_offset(p, wall_id, Cut_Record<Three_Doubles>().get()->v); },
         false},
        {"draw_solid", [&](PluginHolder* p) { draw_solid(p, solid, Cut_Record<Four_Bytes>().get()->v); },
         true},
    };
    on_draw(h, draw_what_the_test_asks);
    for (const Record_Case& c : cases) {
        BOOST_TEST_CONTEXT(c.function) {
            action_log();
            call_as_asked(h, c.call, c.in_on_draw);
            const std::string log = action_log();
            BOOST_TEST(log.find("selection_watch.so: " + std::string(c.function) +
                                " (a record that runs into memory the program cannot read): pass a whole record") !=
                           std::string::npos,
                       log);
        }
    }
    on_draw(h, nullptr);
    // The camera and the box are as they were: nothing of a refused record was taken.
    plugin::Camera_Pos now{};
    get_camera_pos(h, &now);
    BOOST_TEST(std::memcmp(&now, &camera, sizeof now) == 0);
    BOOST_TEST(check_triangle(h, &triangle) == 1u);
    double offset_now[3]{};
    BOOST_TEST(get_offset(h, wall_id, offset_now) == 1);
    BOOST_TEST(std::equal(offset, offset + 3, offset_now));
    delete_solid(h, solid);
    BOOST_TEST(action_log().find("plugin call refused") == std::string::npos);
}

BOOST_AUTO_TEST_CASE(a_list_writes_nothing_past_the_records_it_fills_whatever_room_is_claimed) {
    Plugin_Window w;
    w.open(TESSALINE_SOURCE_DIR "/samples/small_building.ifc");
    plugin::PluginHolder* h = w.handle();
    // An object with one to four children, whose list fits an array of four ids.
    std::vector<std::uint64_t> all(static_cast<std::size_t>(get_all_objects(h, nullptr, 0)));
    BOOST_TEST_REQUIRE(get_all_objects(h, all.data(), static_cast<std::int32_t>(all.size())) ==
                       static_cast<std::int32_t>(all.size()));
    std::uint64_t parent = 0;
    std::int32_t children = 0;
    for (const std::uint64_t id : all)
        if (const std::int32_t n = get_childs(h, id, nullptr, 0); n >= 1 && n <= 4) {
            parent = id, children = n;
            break;
        }
    BOOST_TEST_REQUIRE(parent != 0u);
    action_log();
    // Four ids at the end of a page the program may write, the claimed room running on into a
    // page it may only read: the list's records are the array's, the rest is only looked at.
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    auto* base = static_cast<char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    BOOST_TEST_REQUIRE(base != MAP_FAILED);
    BOOST_TEST_REQUIRE(mprotect(base + page, page, PROT_READ) == 0);
    auto* four = reinterpret_cast<std::uint64_t*>(base + page - 4 * sizeof(std::uint64_t));
    BOOST_TEST(get_childs(h, parent, four, 64) == children);
    std::vector<std::uint64_t> expected(static_cast<std::size_t>(children));
    BOOST_TEST(get_childs(h, parent, expected.data(), children) == children);
    BOOST_TEST(std::equal(expected.begin(), expected.end(), four));
    BOOST_TEST(action_log().find("plugin call refused") == std::string::npos);
    // The records themselves on the read-only page: refused before anything is written.
    BOOST_TEST(get_childs(h, parent, reinterpret_cast<std::uint64_t*>(base + page), 64) == 0);
    BOOST_TEST(action_log().find("get_childs count 64 (room past the memory of the program)") != std::string::npos);
    munmap(base, 2 * page);
    // Four ids at the end of a heap block: a room of INT_MAX runs past the memory of the
    // program and is refused as before, without a byte written past the block (the address
    // sanitizer of the ci build tells a write past it).
    const auto heap = std::make_unique<std::uint64_t[]>(4);
    BOOST_TEST(get_childs(h, parent, heap.get(), INT_MAX) == 0);
    BOOST_TEST(get_all_objects(h, heap.get(), INT_MAX) == 0);
    const std::string log = action_log();
    BOOST_TEST(log.find("get_childs count 2147483647 (room past the memory of the program)") != std::string::npos, log);
    BOOST_TEST(log.find("get_all_objects count 2147483647 (room past the memory of the program)") != std::string::npos,
               log);
}

// The lists of an unsigned max and the entry reads of a size take it as the room of the array, as
// every list does: a room past the memory of the program ("a lot", UINT_MAX into an array of one)
// is refused and logged, though the list or the entry is shorter than it, and nothing is written
// past the plug-in's heap block (the address sanitizer of the ci build tells a write past it).
BOOST_AUTO_TEST_CASE(an_unsigned_max_or_a_read_size_past_the_memory_of_the_program_is_refused) {
    using namespace plugin;
    Plugin_Window w;
    w.open(TESSALINE_SOURCE_DIR "/samples/small_building.ifc");
    PluginHolder* h = w.handle();
    const std::uint64_t wall_id = w.first_of(IfcWall)->get_object_id();
    BOOST_TEST_REQUIRE(get_object_corners(h, wall_id, nullptr, 0) > 1u);
    const std::u16string archive = u"" + std::filesystem::path(w.folder.path / "room.zip").u16string();
    BOOST_TEST_REQUIRE(ts_zip_write_buffer(archive.c_str(), u"five.txt", "12345", 5) == 1u);
    struct Room_Case {
        const char* logged;
        std::function<std::uint64_t(void* one_record)> call;
        std::size_t record_bytes;
    };
    const Room_Case cases[] = {
        {"get_object_corners count 4294967295 (room past the memory of the program)",
         [&](void* out) { return get_object_corners(h, wall_id, static_cast<double*>(out), UINT_MAX); },
         3 * sizeof(double)},
        {"get_cutting_planes count 4294967295 (room past the memory of the program)",
         [&](void* out) { return get_cutting_planes(h, static_cast<Cutting_Plane_Record*>(out), UINT_MAX); },
         sizeof(Cutting_Plane_Record)},
        {"get_measure_objects count 4294967295 (room past the memory of the program)",
         [&](void* out) { return get_measure_objects(h, static_cast<std::uint64_t*>(out), UINT_MAX); },
         sizeof(std::uint64_t)},
        {"get_measure_elements count 4294967295 (room past the memory of the program)",
         [&](void* out) { return get_measure_elements(h, static_cast<double*>(out), UINT_MAX); },
         sizeof(double)},
        {"ts_zip_read_buffer count 9223372036854775807 (bytes past the memory of the program)",
         [&](void* out) { return ts_zip_read_buffer(archive.c_str(), u"five.txt", out, ~std::uint64_t{0}); },
         4},
    };
    action_log();
    for (const Room_Case& c : cases) {
        BOOST_TEST_CONTEXT(c.logged) {
            const auto block = std::make_unique<unsigned char[]>(c.record_bytes);
            BOOST_TEST(c.call(block.get()) == 0u);
            const std::string log = action_log();
            BOOST_TEST(log.find(c.logged) != std::string::npos, log);
        }
    }
    // The true room is filled as before.
    std::vector<double> corners(3 * get_object_corners(h, wall_id, nullptr, 0));
    BOOST_TEST(get_object_corners(h, wall_id, corners.data(), static_cast<std::uint32_t>(corners.size() / 3)) ==
               corners.size() / 3);
    char five[5] = {};
    BOOST_TEST(ts_zip_read_buffer(archive.c_str(), u"five.txt", five, sizeof five) == 5u);
    BOOST_TEST(std::string(five, 5) == "12345");
    BOOST_TEST(action_log().find("plugin call refused") == std::string::npos);
}

namespace {

// An archive of one entry written by hand: the sizes its records claim are whatever the row
// says, the bytes stored after its local record are the row's.
std::string crafted_zip(std::uint16_t method, const std::string& data, std::uint32_t compressed,
                        std::uint32_t size) {
    const std::uint32_t crc = zip_checksum(data.data(), data.size());
    std::string out;
    const auto put = [&out](std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    const std::string name = "claimed.bin";
    const auto sizes = [&] {
        put(crc, 4);
        put(compressed, 4);
        put(size, 4);
        put(name.size(), 2);
        put(0, 2);
    };
    put(0x04034b50, 4), put(20, 2), put(0, 2), put(method, 2), put(0, 2), put(0x5021, 2);
    sizes();
    out += name + data;
    const std::size_t directory = out.size();
    put(0x02014b50, 4), put(20, 2), put(20, 2), put(0, 2), put(method, 2), put(0, 2), put(0x5021, 2);
    sizes();
    put(0, 2), put(0, 2), put(0, 2), put(0, 4), put(0, 4);
    out += name;
    const std::size_t directory_size = out.size() - directory;
    put(0x06054b50, 4), put(0, 2), put(0, 2), put(1, 2), put(1, 2), put(directory_size, 4), put(directory, 4);
    put(0, 2);
    return out;
}

struct Claimed_Entry_Case {
    const char* what;
    std::uint16_t method;
    std::uint32_t compressed, size;
    const char* reason;
};
std::ostream& operator<<(std::ostream& os, const Claimed_Entry_Case& row) {
    return os << row.what;
}
const Claimed_Entry_Case claimed_entry_cases[] = {
    {"stored, 3.75 GiB from 5 bytes", 0, 5, 0xF0000000u,
     "ts_zip_get (the entry claims 4026531840 bytes, more than its 5 stored bytes can give)"},
    {"deflated, 3.75 GiB from 5 bytes", 8, 5, 0xF0000000u,
     "ts_zip_get (the entry claims 4026531840 bytes, more than its 5 stored bytes can give)"},
    {"stored bytes past the archive's end", 0, 0x10000000u, 0x10000000u,
     "ts_zip_get (the entry claims 268435456 bytes, more than its 268435456 stored bytes can give)"},
};

} // namespace

// ts_zip_get wrote what the entry inflated to, trusting the size its archive claims: a small
// archive claiming an entry of 4 GiB could fill the folder. The claim is held against what the
// archive can give, and nothing is written into the folder (no file beside either).
BOOST_DATA_TEST_CASE(a_zip_get_of_an_entry_its_archive_cannot_give_is_refused_and_nothing_written,
                     bdata::make(claimed_entry_cases), row) {
    Plugin_Window w;
    const std::filesystem::path archive = w.folder.path / "claims.zip";
    std::ofstream(archive, std::ios::binary) << crafted_zip(row.method, "hello", row.compressed, row.size);
    const std::filesystem::path out = w.folder.path / "out";
    std::filesystem::create_directory(out);
    std::ofstream(out / "claimed.bin", std::ios::binary) << "kept";
    action_log();
    BOOST_TEST(ts_zip_get(archive.u16string().c_str(), u"claimed.bin", out.u16string().c_str()) == 0u);
    const std::string log = action_log();
    BOOST_TEST(log.find("plugin call refused\t" + std::string(row.reason) +
                        ": nothing was written; a file there before is as it was") != std::string::npos,
               log);
    BOOST_TEST(zip_add_kept_bytes((out / "claimed.bin").string()) == "kept");
    BOOST_TEST(
        std::distance(std::filesystem::directory_iterator(out), std::filesystem::directory_iterator()) == 1);
    // An honest entry of the same archive's kind comes out whole.
    const std::filesystem::path honest = w.folder.path / "honest.zip";
    std::ofstream(honest, std::ios::binary) << crafted_zip(0, "hello", 5, 5);
    BOOST_TEST(ts_zip_get(honest.u16string().c_str(), u"claimed.bin", out.u16string().c_str()) == 1u);
    BOOST_TEST(zip_add_kept_bytes((out / "claimed.bin").string()) == "hello");
    BOOST_TEST(action_log().find("plugin call refused") == std::string::npos);
}

// A UTF-16 text holding a lone surrogate was shown as a replacement character (a caption, a
// tab's name) or named another file (a path): refused and logged as an 8-bit text that is not
// UTF-8 is, naming the first bad code unit.
BOOST_AUTO_TEST_CASE(a_utf_16_text_with_a_lone_surrogate_is_refused) {
    using namespace plugin;
    Plugin_Window w;
    w.open(TESSALINE_SOURCE_DIR "/samples/small_building.ifc");
    PluginHolder* h = w.handle();
    const std::int32_t button = create_button(h, 0, [] {});
    BOOST_TEST_REQUIRE(button != 0);
    struct Text_Row {
        const char* what;
        std::u16string text;
        std::size_t bad; // the first lone surrogate; npos for a well-formed text
    };
    const std::size_t whole = std::u16string::npos;
    const auto unit = [](unsigned u) { return static_cast<char16_t>(u); };
    const Text_Row rows[] = {
        {"a high surrogate at the end", {u'a', u'b', unit(0xD800)}, 2},
        {"a low surrogate alone", {unit(0xDC00), u'x'}, 0},
        {"a high one before a pair", {u'x', unit(0xD83D), unit(0xD83D), unit(0xDE00)}, 1},
        {"a pair the wrong way round", {unit(0xDE00), unit(0xD83D)}, 0},
        {"a pair", {u'x', unit(0xD83D), unit(0xDE00)}, whole},
        {"letters of the plane", u"W\u00e4nde \u58c1", whole},
    };
    struct Call {
        const char* function;
        const char* field; // the record's field, or null for a parameter
        std::function<void(const char16_t*)> call;
    };
    const Call calls[] = {
        {"create_tab", nullptr, [&](const char16_t* t) { (void)create_tab(h, t); }},
        {"set_button_text", nullptr, [&](const char16_t* t) { set_button_text(h, button, u"caption", t); }},
        {"register_undo_action", nullptr, [&](const char16_t* t) { (void)register_undo_action(h, t); }},
        {"ts_zip_get_file_length", nullptr,
         [&](const char16_t* t) { (void)ts_zip_get_file_length(t, u"e"); }},
        {"filter_properties", "set_name",
         [&](const char16_t* t) {
             const Property_Address a{w.first_of(IfcWall)->get_object_id(), t, nullptr};
             (void)filter_properties(h, &a, nullptr, 0);
         }},
    };
    for (const Text_Row& row : rows)
        for (const Call& c : calls) {
            BOOST_TEST_CONTEXT(row.what << ", " << c.function) {
                action_log();
                c.call(row.text.c_str());
                const std::string log = action_log();
                if (row.bad == whole) {
                    BOOST_TEST(log.find("not UTF-16") == std::string::npos, log);
                    continue;
                }
                const std::string field =
                    c.field != nullptr ? "the record's " + std::string(c.field) + ", " : "";
                BOOST_TEST(
                    log.find(std::string(c.function) + " (" + field +
                             "a text that is not UTF-16 from code unit " + std::to_string(row.bad) +
                             " (a lone surrogate)): pass texts as UTF-16, a surrogate only as half of a "
                             "pair") != std::string::npos,
                    log);
            }
        }
    // A tab is made of a well-formed text only.
    const std::u16string lone{u'T', static_cast<char16_t>(0xD800)};
    BOOST_TEST(create_tab(h, lone.c_str()) == 0);
    BOOST_TEST(create_tab(h, u"T\U0001F600") != 0);
}

BOOST_AUTO_TEST_SUITE_END()
