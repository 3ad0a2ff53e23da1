// The measurement of the 3D view through the plug-in exports: what a plug-in reads
// of it, measure types, and states saved and restored byte for byte. A state cut
// short, too long, of another version or counting more than it holds changes
// nothing; a restored state's units, density and rounding reach the view but not
// the user's settings.
#include "model_in_view.h"
#include "plugins/plugin_api.h"
#include "plugins/plugin_measure.h"
#include "render/measure_modes.h"
#include "render/renderer_navigation.h"

#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

using plugin::PluginContainer;

namespace {

// The model in a view, with the main window's measurement hooks recorded.
struct Measure_World : Model_In_View {
    // The base is constructed before window_modes and the counters, so at that time the hooks may
    // only be stored. A call during the base's construction would touch members that do not exist
    // yet.
    Measure_World()
        : Model_In_View([this](plugin::Host_Options& o) {
              o.set_measure_mode = [this](int mode) { window_modes.push_back(mode); };
              o.renderer_after_mouse = [this] { ++after_mouse; };
              o.show_measure_tab = [this] { ++tab_shown; };
              o.set_plugin_measure_shown = [this](bool shown) { measure_shown = shown ? 1 : 0; };
          }) {}
    Measurement& m() { return view.measurement(); }
    // The kind stands in two places, the measurement and the navigation state. Both are set here
    // because the tests read them separately, and a restore with refresh mode 0 lets them differ.
    void set_kind(std::uint8_t mode) {
        m().kind = mode;
        view.navigation().state.mode = mode;
    }
    // Two areas of the first product, two segments and two measured products.
    void measure_something(std::uint8_t mode) {
        // Expects an empty measurement: a test that calls this a second time clears the view
        // first, so that toggling adds the areas and the counts stay at two of each.
        set_kind(mode);
        Area_List found;
        collect_product_areas_within(products[0], OpenGL::Vector3d{0, 0, 0}, found, 180);
        // Ends the test here if the product has fewer than two areas, since the next lines index
        // the list without a check.
        BOOST_TEST_REQUIRE(found.size() >= 2u);
        m().areas.toggle(*found[0]);
        m().areas.toggle(*found[1]);
        m().segments.segments.push_back(
            Segment{measure_point_at({1, 2, 3}, products[0]), measure_point_at({4, 5, 6}, products[1])});
        m().segments.segments.push_back(
            Segment{measure_point_at({7, 8, 9}, products[1]), measure_point_at({1, 1, 1}, products[0])});
        // The second product goes in before the first, so a restore that sorted the products would
        // be noticed. Element 1 of the measured products is therefore products[0].
        add_measured_product(m().measured_products, products[1]);
        add_measured_product(m().measured_products, products[0]);
    }
    // Asks twice: a null buffer gives the size needed, then a buffer of that size is filled. Both
    // calls must answer with the same number.
    std::vector<std::uint8_t> state() {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(get_measure_state(h(), nullptr, 0)));
        BOOST_TEST(get_measure_state(h(), bytes.data(), static_cast<std::uint32_t>(bytes.size())) ==
                   static_cast<std::int32_t>(bytes.size()));
        return bytes;
    }

    std::vector<int> window_modes;
    int after_mouse = 0;
    int tab_shown = 0;
    // -1 means that the hook was never called; afterwards it holds the last value as 0 or 1.
    int measure_shown = -1;
};

// Lists start then end for each segment, so segment i has its points at 2i and 2i + 1.
std::vector<OpenGL::Vector3d> world_points(const Measurement& m) {
    std::vector<OpenGL::Vector3d> points;
    for (const Segment& s : m.segments.segments)
        points.push_back(Segment::world_point(s.start)), points.push_back(Segment::world_point(s.end));
    return points;
}

// Copies the four bytes because the offsets used, such as 45 and 53, are not aligned for a 32-bit
// value. Nothing checks the range: the caller makes sure that at + 4 does not pass the end.
void put_u32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

} // namespace

BOOST_AUTO_TEST_SUITE(measure_state)

BOOST_AUTO_TEST_CASE(an_empty_measurement_is_65_bytes_and_a_short_buffer_stays_untouched) {
    Measure_World w;
    BOOST_TEST(get_measure_state(w.h(), nullptr, 0) == 65);
    // One byte too few: the answer is still the 65 that are needed, and the 0xAB filling shows
    // that no part of the state was written.
    std::vector<std::uint8_t> small(64, 0xAB);
    BOOST_TEST(get_measure_state(w.h(), small.data(), 64) == 65);
    BOOST_TEST(std::all_of(small.begin(), small.end(), [](std::uint8_t b) { return b == 0xAB; }));
}

BOOST_AUTO_TEST_CASE(a_saved_state_restores_the_same_products_segments_areas_and_type) {
    Measure_World w;
    w.measure_something(12);
    const std::vector<OpenGL::Vector3d> points = world_points(w.m());
    const std::vector<Ifc_Product*> measured = w.m().measured_products;
    std::vector<OpenGL::Plane> planes;
    for (const SelectedArea* a : w.m().areas.areas())
        planes.push_back(a->world_plane());
    const std::vector<std::uint8_t> saved = w.state();
    // Two of each kind add 64, 128 and 16 bytes to the 65 of an empty measurement, 273 in all.
    BOOST_TEST(saved.size() == 65u + 2 * 32 + 2 * 64 + 2 * 8);

    // The measurement is emptied and its kind set to 0, so nothing checked below can be left over
    // from before the restore.
    w.view.clear_measurement();
    w.set_kind(0);
    // Success is told by a pointer just past the last byte of the state, a refusal by null.
    const void* end = set_measure_state(w.h(), -1, saved.data(), static_cast<std::uint32_t>(saved.size()));
    BOOST_TEST(end == static_cast<const void*>(saved.data() + saved.size()));
    BOOST_TEST(w.m().kind == 12);
    BOOST_TEST(w.view.navigation().state.mode == 12);
    // Compares pointers in order, which works because the model is the same one that was saved
    // from.
    BOOST_TEST(w.m().measured_products == measured);
    const std::vector<OpenGL::Vector3d> again = world_points(w.m());
    BOOST_TEST_REQUIRE(again.size() == points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        BOOST_TEST((again[i] - points[i]).length() < 1e-9);
    BOOST_TEST_REQUIRE(w.m().areas.size() == planes.size());
    // Each restored area only has to match some saved plane, so the test does not depend on the
    // order in which areas() lists them. The equal counts are required first.
    for (const SelectedArea* a : w.m().areas.areas())
        BOOST_TEST(std::any_of(planes.begin(), planes.end(), [&](const OpenGL::Plane& p) {
            return OpenGL::Plane_less::compare(p, a->world_plane()) == 0;
        }));
    BOOST_TEST(w.after_mouse == 1);
    // And the state of the restored measurement is the one saved.
    BOOST_TEST(w.state() == saved, boost::test_tools::per_element());
}

// Every prefix of the state, the state with a byte more, of version 3, and with
// its first count too large or not matching what follows.
std::vector<std::vector<std::uint8_t>> damaged(const std::vector<std::uint8_t>& good) {
    // n runs from 0 to one less than the size, so the first entry is empty and the complete state
    // is not among them. Four more variants follow, which makes size + 4 in all.
    std::vector<std::vector<std::uint8_t>> bad;
    for (std::size_t n = 0; n < good.size(); ++n)
        bad.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    bad.push_back(good), bad.back().push_back(0);
    bad.push_back(good), put_u32(bad.back(), 0, 3);
    // The first count stands at byte 53. The largest 32-bit value catches a size calculation that
    // wraps around or reads far past the end.
    bad.push_back(good), put_u32(bad.back(), 53, 0xFFFFFFFFu);
    // measure_something leaves two of each kind, so a count of 3 claims one element more than the
    // bytes hold.
    bad.push_back(good), put_u32(bad.back(), 53, 3);
    return bad;
}

BOOST_AUTO_TEST_CASE(a_short_long_or_damaged_state_is_refused_and_changes_nothing) {
    Measure_World w;
    w.measure_something(12);
    const std::vector<std::uint8_t> full = w.state();
    // Asking for the count also makes the plug-in's area list, which the detailed state of a
    // distance between planes needs; it has to come before the calls below.
    BOOST_TEST(get_measure_count(w.h()) == 2);
    std::vector<std::uint8_t> detailed(
        static_cast<std::size_t>(get_detailed_measure_state(w.h(), 0, nullptr, 0, nullptr)));
    plugin::DetailedMeasure told{};
    get_detailed_measure_state(w.h(), 0, detailed.data(), static_cast<std::uint32_t>(detailed.size()), &told);
    w.view.clear_measurement();
    // The measurement now has kind 6 while the damaged states come from kind 12, so a state
    // applied even in part would show in the comparison of bytes.
    w.measure_something(6);
    const std::vector<std::uint8_t> before = w.state();
    const auto settings_before = std::make_tuple(main_config->inter_unit, main_config->density);
    int tried = 0;
    for (const std::vector<std::uint8_t>& b : damaged(full))
        tried +=
            set_measure_state(w.h(), 1, b.data(), static_cast<std::uint32_t>(b.size())) == nullptr ? 1 : 0;
    // Each attempt must give null: 273 prefixes and the 4 other variants make 277.
    BOOST_TEST(tried == static_cast<int>(full.size()) + 4);
    // This export returns nothing, so only the comparison of the whole state below can show that
    // the damaged detailed states were refused.
    for (const std::vector<std::uint8_t>& b : damaged(detailed))
        set_detailed_measure_state(w.h(), 3, b.data(), static_cast<std::uint32_t>(b.size()));
    BOOST_TEST(set_measure_state(w.h(), 1, nullptr, 65) == nullptr);
    BOOST_TEST(w.state() == before, boost::test_tools::per_element());
    BOOST_TEST((std::make_tuple(main_config->inter_unit, main_config->density) == settings_before));
    // A refused state must not refresh the window either.
    BOOST_TEST(w.after_mouse == 0);
}

BOOST_AUTO_TEST_CASE(a_restored_state_changes_the_view_settings_but_the_user_keeps_his_own) {
    Measure_World w;
    main_config->inter_unit = UTIN_SI;
    main_config->density = 7850;
    main_config->measure_round = 2;
    std::vector<std::uint8_t> state = w.state();
    // Within the state the unit stands at byte 32, the density in the 8 bytes from 37 and the
    // rounding at 45. Each gets a value that differs from the user's, so the checks below can tell
    // them apart.
    put_u32(state, 32, 2);
    const double density = 1234.5;
    std::memcpy(state.data() + 37, &density, sizeof density);
    put_u32(state, 45, 4);
    BOOST_TEST(set_measure_state(w.h(), -1, state.data(), static_cast<std::uint32_t>(state.size())) !=
               nullptr);
    // While the restored state is in force, main_config itself carries its values; the user's are
    // brought back later.
    BOOST_TEST(main_config->inter_unit == UTIN_UK);
    BOOST_TEST(main_config->density == density);
    BOOST_TEST(main_config->measure_round == 4);
    // The user picks a rounding of his own afterwards: that one stays.
    main_config->measure_round = 5;
    // Unloading brings back the unit and the density, which still had the restored values. The
    // rounding was changed since, from 4 to 5, so it stays at 5 and does not return to the 2 from
    // before the restore.
    w.container->unload_all();
    BOOST_TEST(main_config->inter_unit == UTIN_SI);
    BOOST_TEST(main_config->density == 7850);
    BOOST_TEST(main_config->measure_round == 5);
}

BOOST_AUTO_TEST_CASE(refresh_mode_0_leaves_no_measurement_tool_active) {
    Measure_World w;
    w.measure_something(12);
    const std::vector<std::uint8_t> saved = w.state();
    // The measurement comes back complete with its kind 12, and only the navigation mode is 0, so
    // mouse input does not continue the measurement.
    BOOST_TEST(set_measure_state(w.h(), 0, saved.data(), static_cast<std::uint32_t>(saved.size())) !=
               nullptr);
    BOOST_TEST(w.view.navigation().state.mode == 0);
    BOOST_TEST(w.m().kind == 12);
    BOOST_TEST(w.m().segments.segments.size() == 2u);
}

BOOST_AUTO_TEST_CASE(detailed_states_restore_one_element_or_the_whole_distance) {
    Measure_World w;
    w.measure_something(16); // counting
    plugin::DetailedMeasure told{};
    BOOST_TEST(get_detailed_measure_state(w.h(), 1, nullptr, 0, nullptr) == 61);
    // Without a buffer the answer is the size needed. The two products are elements 0 and 1, so
    // element 2 needs nothing.
    BOOST_TEST(get_detailed_measure_state(w.h(), 2, nullptr, 0, nullptr) == 0);
    std::vector<std::uint8_t> one(61);
    // With a buffer, 0 means success, unlike get_measure_state, which gives the size in both
    // cases.
    BOOST_TEST(get_detailed_measure_state(w.h(), 1, one.data(), 61, &told) == 0);
    BOOST_TEST(told.value == 1.0);
    // Element 1 is the product that measure_something added last.
    BOOST_TEST(told.object_id == w.products[0]->get_object_id());

    // A distance between planes: segments and areas, all of them only with flags 1 and 2.
    w.view.clear_measurement();
    w.measure_something(12);
    BOOST_TEST(get_measure_count(w.h()) == 2); // the plug-in's area list is made here
    const std::int32_t size = get_detailed_measure_state(w.h(), 0, nullptr, 0, nullptr);
    // Two segments and two areas come to 53 + 8 + 128 + 80 = 269 bytes, so element 0 of a distance
    // carries the complete measurement and not one segment.
    BOOST_TEST(size == 53 + 8 + 2 * 64 + 2 * 40);
    std::vector<std::uint8_t> whole(static_cast<std::size_t>(size));
    BOOST_TEST(get_detailed_measure_state(w.h(), 0, whole.data(), static_cast<std::uint32_t>(size), &told) ==
               0);
    // The flags are bits, and 3 is 1 and 2 together. Flag 1 puts the state in place of the present
    // measurement, and flag 2 takes all of its segments and areas.
    set_detailed_measure_state(w.h(), 3, whole.data(), static_cast<std::uint32_t>(size));
    BOOST_TEST(w.m().segments.segments.size() == 2u);
    BOOST_TEST(w.m().areas.size() == 2u);
    // Without flag 2 the same bytes give a single segment and no areas.
    set_detailed_measure_state(w.h(), 1, whole.data(), static_cast<std::uint32_t>(size));
    BOOST_TEST(w.m().segments.segments.size() == 1u);
    BOOST_TEST(w.m().areas.size() == 0u);
    BOOST_TEST(w.measure_shown == 0);
    // Without flag 1 the element joins the measurement there is; flag 4: the window's
    // next measurement from the selection starts afresh.
    set_detailed_measure_state(w.h(), 4, whole.data(), static_cast<std::uint32_t>(size));
    // The one segment left by the call with flag 1 and the one that joins it make two.
    BOOST_TEST(w.m().segments.segments.size() == 2u);
    BOOST_TEST(w.measure_shown == 1);
}

BOOST_AUTO_TEST_CASE(constructed_states_and_density_changes) {
    Measure_World w;
    plugin::MeasureDescription d{};
    d.kind = 3;
    // Kind 3 cannot be constructed from this description, which the answer 0 tells; kind 0 with a
    // product gives the size of a state with one element, 53 + 8 = 61.
    BOOST_TEST(construct_measure_state(w.h(), &d, nullptr, 0) == 0);
    d.kind = 0;
    d.object_id = w.products[0]->get_object_id();
    BOOST_TEST(construct_measure_state(w.h(), &d, nullptr, 0) == 61);
    std::vector<std::uint8_t> state(61);
    BOOST_TEST(construct_measure_state(w.h(), &d, state.data(), 61) == 0);
    // The constructed bytes are accepted like a saved detailed state, and the measurement then
    // holds just the described product.
    set_detailed_measure_state(w.h(), 3, state.data(), 61);
    BOOST_TEST(w.m().measured_products == std::vector<Ifc_Product*>{w.products[0]});

    // Changes the bytes in place; the density comes before the size in the arguments.
    change_measure_state_density(w.h(), state.data(), 2500.0, 61);
    double density = 0;
    std::memcpy(&density, state.data() + 37, sizeof density);
    BOOST_TEST(density == 2500.0);
    // A version 3 state and one too short for its density are left alone.
    std::vector<std::uint8_t> other = state;
    put_u32(other, 0, 3);
    change_measure_state_density(w.h(), other.data(), 1.0, 61);
    // The density fills bytes 37 to 44, so a state needs at least 45 bytes to hold it; 44 is one
    // too few.
    change_measure_state_density(w.h(), state.data(), 1.0, 44);
    std::memcpy(&density, other.data() + 37, sizeof density);
    BOOST_TEST(density == 2500.0);
    std::memcpy(&density, state.data() + 37, sizeof density);
    BOOST_TEST(density == 2500.0);
}

BOOST_AUTO_TEST_CASE(what_a_plugin_reads_of_the_measurement) {
    Measure_World w;
    w.set_kind(8);
    // Both ends lie on the same product, so it is reported once although the segment names it
    // twice.
    w.m().segments.segments.push_back(
        Segment{measure_point_at({1, 2, 3}, w.products[0]), measure_point_at({4, 5, 6}, w.products[0])});
    w.record.record.type = 2;
    w.record.element_values = {1.5, 2.5};
    std::uint64_t ids[4] = {};
    BOOST_TEST(get_measure_objects(w.h(), nullptr, 0) == 1u);
    BOOST_TEST(get_measure_objects(w.h(), ids, 4) == 1u);
    BOOST_TEST(ids[0] == w.products[0]->get_object_id());
    // The type in the record decides here: nothing else has changed, yet no objects are reported
    // now.
    w.record.record.type = 12;
    BOOST_TEST(get_measure_objects(w.h(), nullptr, 0) == 0u);
    double values[2] = {-1, -1};
    // With room for no values the answer is 0 and not the number available, unlike the question
    // for the objects above. The -1 shows that nothing was written.
    BOOST_TEST(get_measure_elements(w.h(), values, 0) == 0u);
    BOOST_TEST(values[0] == -1);
    BOOST_TEST(get_measure_elements(w.h(), values, 2) == 2u);
    BOOST_TEST(values[1] == 2.5);
    MeasureRecord r{};
    get_measure(w.h(), &r);
    BOOST_TEST(r.type == 12);
    // Nothing is checked afterwards: the call only has to return when it is given no record.
    get_measure(w.h(), nullptr);
    // Point to plane and point to line count 1 at most.
    w.m().segments.segments.push_back(w.m().segments.segments.front());
    for (std::uint8_t mode : {20, 21}) {
        w.set_kind(mode);
        BOOST_TEST(get_measure_count(w.h()) == 1);
    }
    // The same two segments count as two in this mode, so the 1 above comes from the mode and not
    // from the segments.
    w.set_kind(10);
    BOOST_TEST(get_measure_count(w.h()) == 2);

    // The type: the measure tab comes up unless kept, the record is emptied.
    set_measure_type(w.h(), 3, 1);
    BOOST_TEST(w.tab_shown == 0);
    BOOST_TEST(w.view.navigation().state.mode == 10);
    BOOST_TEST(w.m().segments.segments.empty());
    BOOST_TEST(w.record.record.type == 0);
    set_measure_type(w.h(), 7, 0);
    BOOST_TEST(w.tab_shown == 1);
    BOOST_TEST(w.m().kind == 16);
    // A type that is not known leaves no tool active, whatever was chosen before.
    set_measure_type(w.h(), 99, 1);
    BOOST_TEST(w.view.navigation().state.mode == 0);
}

BOOST_AUTO_TEST_CASE(a_state_from_a_plugin_thread_is_the_one_of_the_gui_thread) {
    Measure_World w;
    w.measure_something(12);
    const std::vector<std::uint8_t> on_gui = w.state();
    // The buffer gets the size already known from the GUI thread, so the worker needs a single
    // call and a different size would show.
    std::vector<std::uint8_t> on_worker_bytes(on_gui.size());
    // Starts at a value that no state has, so the check fails if the worker's call never ran.
    std::int32_t size = 0;
    on_worker([&] {
        size = get_measure_state(w.h(), on_worker_bytes.data(),
                                 static_cast<std::uint32_t>(on_worker_bytes.size()));
    });
    BOOST_TEST(size == static_cast<std::int32_t>(on_gui.size()));
    BOOST_TEST(on_worker_bytes == on_gui, boost::test_tools::per_element());
    w.view.clear_measurement();
    const void* end = nullptr;
    // The lambda holds references to local variables and end is read right after, so the work must
    // be finished when on_worker returns.
    on_worker([&] {
        end = set_measure_state(w.h(), -1, on_gui.data(), static_cast<std::uint32_t>(on_gui.size()));
    });
    // The pointer lies in the caller's own buffer, also when the call comes from a worker, so a
    // plug-in can go on reading its data from there.
    BOOST_TEST(end == static_cast<const void*>(on_gui.data() + on_gui.size()));
    BOOST_TEST(w.state() == on_gui, boost::test_tools::per_element());
}

BOOST_AUTO_TEST_SUITE_END()
