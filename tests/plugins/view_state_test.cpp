// The view state through the plug-in exports: a state taken and given back
// restores visibility, transparency, activity, selection, colours, offsets,
// cutting planes, the measurement and the camera; a shorter, older state restores
// what it holds; a state cut inside a part, too long or of another version
// changes nothing.
#include "model_in_view.h"
#include "plugins/plugin_api.h"
#include "plugins/view_state_format.h"
#include "render/measure_modes.h"
#include "render/renderer_navigation.h"

#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

using plugin::PluginContainer;

namespace {

struct View_World : Model_In_View {
    std::vector<std::uint8_t> take() {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(get_view_state(h(), 0, nullptr, 0)));
        BOOST_TEST(get_view_state(h(), 0, bytes.data(), static_cast<std::int32_t>(bytes.size())) ==
                   static_cast<std::int32_t>(bytes.size()));
        return bytes;
    }
    // A look of the view with something of every kind.
    void change_the_look() {
        Ifc_Product& a = *products[0];
        Ifc_Product& b = *products[1];
        a.tree_node->view_flags &= static_cast<std::uint8_t>(~node_visible);
        b.tree_node->view_flags |= node_transparent;
        a.face_override = Explicit_Colour{1, OpenGL::Color{200, 100, 50, 1}, 1};
        b.edge_override = Explicit_Colour{1, OpenGL::Color{10, 20, 30, 255}, 0};
        b.offset = {1, 2, 3};
        b.update_offset_matrix();
        view.selection.set_node_selected(b.tree_node, true);
        CuttingPlane plane;
        plane.name = u"Q";
        plane.normal = {0, 0, 1};
        plane.point = {0, 0, 1.5};
        view.view_options.cutting_planes.push_back(plane);
        view.view_options.cutting = 1;
        add_measured_product(view.measurement().measured_products, &a);
        view.measurement().kind = 6;
        view.camera.position = {10, 20, 30};
        view.camera.scale = 3;
        model.storey_offsets[0] = 40;
    }
    // The view back to plain: everything shown, no colours, offsets, planes or measurement.
    void reset_the_look() {
        for (Ifc_Product* p : products) {
            p->tree_node->view_flags =
                node_visible | node_active | (p->tree_node->view_flags & node_has_products);
            p->face_override = Explicit_Colour{};
            p->edge_override = Explicit_Colour{};
            p->offset = {0, 0, 0};
            p->update_offset_matrix();
        }
        view.selection.clear_selection();
        view.view_options.cutting_planes.clear();
        view.view_options.cutting = 0;
        view.clear_measurement();
        view.camera.position = {0, 0, 0};
        view.camera.scale = 1;
        model.storey_offsets[0] = 0;
    }
};

// The lengths at which a state may end: after each of its parts from the colour list on.
std::set<std::size_t> part_ends(const std::vector<std::uint8_t>& state) {
    std::set<std::size_t> ends;
    for (std::size_t n = 0; n <= state.size(); ++n) {
        plugin::View_State s;
        if (plugin::read_view_state(state.data(), n, s)) ends.insert(n);
    }
    return ends;
}

// The ranges walked one after another over the ids, every range from its first id
// on: for each id the last range reaching it (records start only at an id they
// name), and the order the walk first reaches the ids in.
std::vector<std::size_t> walked_last(const std::vector<std::uint64_t>& ids,
                                     const std::vector<plugin::View_Range>& ranges, bool records) {
    std::vector<std::size_t> last(ids.size(), plugin::no_range);
    for (std::size_t r = 0; r < ranges.size(); ++r) {
        auto i = static_cast<std::size_t>(std::lower_bound(ids.begin(), ids.end(), ranges[r].first) - ids.begin());
        if (records && (i == ids.size() || ids[i] != ranges[r].first)) continue;
        for (; i < ids.size() && ids[i] <= ranges[r].last; ++i)
            last[i] = r;
    }
    return last;
}

std::vector<std::size_t> walked_order(const std::vector<std::uint64_t>& ids,
                                      const std::vector<plugin::View_Range>& ranges) {
    std::vector<std::size_t> order;
    std::vector<bool> seen(ids.size(), false);
    for (const plugin::View_Range& r : ranges) {
        auto i = static_cast<std::size_t>(std::lower_bound(ids.begin(), ids.end(), r.first) - ids.begin());
        for (; i < ids.size() && ids[i] <= r.last; ++i)
            if (!seen[i]) seen[i] = true, order.push_back(i);
    }
    return order;
}

struct Range_Case {
    const char* name;
    std::vector<plugin::View_Range> ranges;
};

} // namespace

BOOST_AUTO_TEST_SUITE(view_state)

BOOST_AUTO_TEST_CASE(ranges_reach_the_products_the_walk_through_each_range_in_turn_reaches) {
    // Ids with gaps, as the products of a model have them.
    const std::vector<std::uint64_t> ids = {3, 4, 5, 8, 9, 10, 11, 15, 20, 21, 22, 30};
    const std::vector<Range_Case> cases = {
        {"none", {}},
        {"one over everything", {{0, 100}}},
        {"apart", {{3, 4}, {9, 11}, {30, 30}}},
        {"overlapping", {{3, 10}, {8, 21}, {20, 30}}},
        {"overlapping backwards", {{20, 30}, {8, 21}, {3, 10}}},
        {"nested", {{3, 30}, {5, 20}, {9, 10}}},
        {"nested inside out", {{9, 10}, {5, 20}, {3, 30}}},
        {"repeated", {{8, 11}, {8, 11}, {3, 4}, {8, 11}}},
        {"first above last", {{20, 5}, {9, 9}, {30, 3}}},
        {"first ids between products", {{6, 12}, {1, 2}, {12, 14}, {16, 31}, {31, 40}}},
        {"single products", {{30, 30}, {3, 3}, {15, 15}, {3, 3}}},
        {"each start inside the one before",
         {{3, 8}, {5, 10}, {9, 15}, {11, 21}, {20, 30}, {4, 4}, {0, ~std::uint64_t{0}}}},
    };
    for (const Range_Case& c : cases) {
        BOOST_TEST_CONTEXT(c.name) {
            for (const bool records : {false, true})
                BOOST_TEST(plugin::last_range_holding(ids, c.ranges, records) ==
                               walked_last(ids, c.ranges, records),
                           boost::test_tools::per_element());
            BOOST_TEST(plugin::first_reached(ids, c.ranges) == walked_order(ids, c.ranges),
                       boost::test_tools::per_element());
        }
    }
    // No products at all.
    BOOST_TEST(plugin::last_range_holding({}, {{0, 10}}, false).empty());
    BOOST_TEST(plugin::first_reached({}, {{0, 10}}).empty());
}

BOOST_AUTO_TEST_CASE(overlapping_records_and_ranges_leave_the_last_record_and_every_range) {
    View_World w;
    const std::vector<std::uint8_t> plain = w.take();
    plugin::View_State s;
    BOOST_TEST_REQUIRE(plugin::read_view_state(plain.data(), plain.size(), s));
    const std::uint64_t a = w.products[0]->get_object_id(), b = w.products[1]->get_object_id();
    const std::uint64_t low = std::min(a, b), high = std::max(a, b);
    // Visible: one over both, repeated, and one backwards; selected: both.
    s.ranges[1] = {{low, high}, {high, low}, {low, high}};
    s.ranges[3] = {{high, high}, {low, high}, {low, low}};
    // Colours over both, then one over the higher only: the higher takes the second.
    plugin::View_Colour c1, c2;
    c1.rgba[0] = 100, c1.rgba[3] = 255, c1.range = {low, high};
    c2.rgba[0] = 50, c2.rgba[3] = 255, c2.range = {high, high};
    s.colours = {c1, c2, c1};
    s.colours.back().range = {high + 1, high + 1}; // starts at no product: changes nothing
    const std::vector<std::uint8_t> given = plugin::write_view_state(s);
    set_view_state(w.h(), 0, given.data(), static_cast<std::int32_t>(given.size()));
    Ifc_Product& lower = *(a < b ? w.products[0] : w.products[1]);
    Ifc_Product& higher = *(a < b ? w.products[1] : w.products[0]);
    BOOST_TEST(lower.tree_node->is_visible());
    BOOST_TEST(higher.tree_node->is_visible());
    BOOST_TEST(lower.tree_node->is_selected());
    BOOST_TEST(higher.tree_node->is_selected());
    BOOST_TEST(int(lower.face_override.colour.red) == 100);
    BOOST_TEST(int(higher.face_override.colour.red) == 50);
    BOOST_TEST(int(higher.edge_override.colour.red) == 25);
}

BOOST_AUTO_TEST_CASE(a_state_given_back_restores_the_look_it_was_taken_of) {
    View_World w;
    w.change_the_look();
    const std::vector<std::uint8_t> taken = w.take();
    BOOST_TEST(taken.size() > plugin::view_state_header_size);
    w.reset_the_look();
    set_view_state(w.h(), 0, taken.data(), static_cast<std::int32_t>(taken.size()));

    Ifc_Product& a = *w.products[0];
    Ifc_Product& b = *w.products[1];
    BOOST_TEST(!a.tree_node->is_visible());
    BOOST_TEST(b.tree_node->is_visible());
    BOOST_TEST(b.tree_node->is_transparent());
    BOOST_TEST(b.tree_node->is_selected());
    BOOST_TEST(!a.tree_node->is_selected());
    BOOST_TEST(a.tree_node->is_active());
    BOOST_TEST(a.face_override.present == 1);
    // Alpha 1 is written as 2 into the first colour list, and comes back as 1.
    BOOST_TEST(int(a.face_override.colour.alpha) == 1);
    BOOST_TEST(int(a.face_override.colour.red) == 200);
    BOOST_TEST(int(a.face_override.keep_alpha) == 1);
    BOOST_TEST(b.face_override.present == 0);
    BOOST_TEST(b.edge_override.present == 1);
    BOOST_TEST(int(b.edge_override.colour.blue) == 30);
    BOOST_TEST((b.offset - OpenGL::Vector3d{1, 2, 3}).length() == 0.0);
    BOOST_TEST_REQUIRE(w.view.view_options.cutting_planes.size() == 1u);
    BOOST_TEST(w.view.view_options.cutting_planes[0].point.z == 1.5);
    BOOST_TEST(w.view.view_options.cutting == 1);
    BOOST_TEST(w.view.measurement().measured_products == std::vector<Ifc_Product*>{&a});
    BOOST_TEST((w.view.camera.position - OpenGL::Vector3d{10, 20, 30}).length() < 1e-9);
    BOOST_TEST(w.view.camera.scale == 3.0);
    BOOST_TEST(w.model.storey_offsets[0] == 40);
    // Taken again, the state is the same bytes.
    BOOST_TEST(w.take() == taken, boost::test_tools::per_element());
}

// A state kept with a camera of scale 0 put the view back to one point, which only Show all
// mended: such a camera reads as the view's default, the whole model in view.
BOOST_AUTO_TEST_CASE(a_kept_camera_of_scale_0_reads_as_the_whole_model_in_view) {
    View_World w;
    CentralCam& cam = w.view.camera;
    cam.field_of_view = 0;
    cam.position = {10, 20, 30};
    cam.centre = {1, 2, 3};
    cam.scale = 0;
    const std::vector<std::uint8_t> kept = w.take();
    cam.position = {-4, -5, -6};
    cam.scale = 3;
    const CentralCam before = cam;
    w.view.zoom_to_products();
    const CentralCam fitted = cam;
    cam = before;
    set_view_state(w.h(), 0, kept.data(), static_cast<std::int32_t>(kept.size()));
    BOOST_TEST(cam.scale == fitted.scale);
    BOOST_TEST(cam.scale != 0.0);
    BOOST_TEST((cam.position - fitted.position).length() == 0.0);
    BOOST_TEST(cam.field_of_view == 0); // the kept projection stays
}

BOOST_AUTO_TEST_CASE(a_state_given_back_sets_the_openings_switch_everywhere_it_is_read) {
    View_World w;
    w.view.set_openings_as_objects(true);
    const std::vector<std::uint8_t> taken = w.take();
    w.view.set_openings_as_objects(false);
    set_view_state(w.h(), 0, taken.data(), static_cast<std::int32_t>(taken.size()));
    BOOST_TEST(main_config->treat_openings_as_normal_objects);
    BOOST_TEST(w.view.view_options.openings_as_objects == 1);
    // The structure tree's check boxes read the nodes' rule: it follows the state too.
    BOOST_TEST(tree_node_settings.treat_openings_as_normal_objects);
    w.view.set_openings_as_objects(false);
}

BOOST_AUTO_TEST_CASE(a_state_ending_after_the_colours_restores_what_it_holds_and_no_more) {
    View_World w;
    w.change_the_look();
    // Storeys spread apart would move the products themselves (the state moves none).
    w.model.storey_offsets[0] = 0;
    const std::vector<std::uint8_t> taken = w.take();
    const std::set<std::size_t> ends = part_ends(taken);
    // Colours, planes, measurement, offsets, models, colours with options, edge colours, settings.
    BOOST_TEST_REQUIRE(ends.size() == 8u);
    const std::vector<std::uint8_t> older(taken.begin(),
                                          taken.begin() + static_cast<std::ptrdiff_t>(*ends.begin()));
    w.reset_the_look();
    w.products[1]->offset = {5, 5, 5};
    add_measured_product(w.view.measurement().measured_products, w.products[1]);
    set_view_state(w.h(), 0, older.data(), static_cast<std::int32_t>(older.size()));
    BOOST_TEST(!w.products[0]->tree_node->is_visible());
    BOOST_TEST(w.products[0]->face_override.present == 1);
    // Without the later lists, the colour list's own edge colour stays with it.
    BOOST_TEST(w.products[0]->edge_override.present == 1);
    BOOST_TEST(w.view.view_options.cutting_planes.empty());
    BOOST_TEST((w.products[1]->offset - OpenGL::Vector3d{5, 5, 5}).length() == 0.0);
    BOOST_TEST(w.view.measurement().measured_products == std::vector<Ifc_Product*>{w.products[1]});
}

BOOST_AUTO_TEST_CASE(a_state_cut_inside_a_part_too_long_or_of_another_version_changes_nothing) {
    View_World w;
    w.change_the_look();
    const std::vector<std::uint8_t> taken = w.take();
    const std::set<std::size_t> ends = part_ends(taken);
    w.reset_the_look();
    w.products[0]->face_override = Explicit_Colour{1, OpenGL::Color{1, 2, 3, 255}, 0};
    const std::vector<std::uint8_t> before = w.take();
    std::vector<std::vector<std::uint8_t>> bad;
    for (std::size_t n = 0; n < taken.size(); ++n)
        if (ends.count(n) == 0)
            bad.emplace_back(taken.begin(), taken.begin() + static_cast<std::ptrdiff_t>(n));
    bad.push_back(taken), bad.back().push_back(0);
    bad.push_back(taken), bad.back()[0] = 2;
    // The active list's count far beyond what the state holds.
    bad.push_back(taken), std::memset(bad.back().data() + plugin::view_state_header_size, 0xFF, 4);
    BOOST_TEST(bad.size() == taken.size() - ends.size() + 4);
    for (const std::vector<std::uint8_t>& b : bad)
        set_view_state(w.h(), 0, b.data(), static_cast<std::int32_t>(b.size()));
    set_view_state(w.h(), 0, nullptr, 100);
    BOOST_TEST(w.take() == before, boost::test_tools::per_element());
}

BOOST_AUTO_TEST_CASE(a_buffer_too_small_is_left_alone_and_told_the_length) {
    View_World w;
    BOOST_TEST(get_view_state(w.h(), 0, nullptr, 0) > 0);
    const std::int32_t length = get_view_state(w.h(), 0, nullptr, 0);
    std::vector<std::uint8_t> small(static_cast<std::size_t>(length - 1), 0xAB);
    BOOST_TEST(get_view_state(w.h(), 0, small.data(), length - 1) == length);
    BOOST_TEST(std::all_of(small.begin(), small.end(), [](std::uint8_t b) { return b == 0xAB; }));
}

BOOST_AUTO_TEST_SUITE_END()
