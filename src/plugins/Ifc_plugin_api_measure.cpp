// The measurement of the 3D view as plug-ins read it, set its type, and save and
// restore it as bytes: the record the main window filled, the measured products,
// segments and areas, and the measurement states. A state restored changes the
// unit system, the weight unit, the density and the rounding the view shows; the
// user's own settings come back when the plug-ins go, unless the user chose other
// ones since (see Measure_Settings_Keeper).
#include "plugins/plugin_api.h"

#include "app/measure_record.h"
#include "core/ifc_config.h"
#include "model/core/ifc_placements.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "plugins/detail/api_calls.h"
#include "plugins/generated/api_operations.h"
#include "plugins/measure_state_format.h"
#include "plugins/plugin_measure.h"
#include "render/ifc_renderer.h"
#include "render/measure_modes.h"
#include "render/renderer_navigation.h"

#include <algorithm>
#include <cstring>
#include <set>

// Both records are filled through pointers that plug-ins hand in, so their byte sizes are part of
// the interface. A field added or widened in either one stops the build here instead of writing
// past a plug-in's own struct.
static_assert(sizeof(MeasureRecord) == 56 && sizeof(MeasureRecordV1) == 64);

namespace plugin {

namespace {

// Null when the host set no measure_record callback, and also when the callback has no record to
// give. Callers have to handle both cases, which look the same to them.
const Plugin_Measure_State* record_of(const Plugin& p) {
    const Host_Options& o = p.container->options();
    return o.measure_record ? o.measure_record() : nullptr;
}

// Assigns a fresh value into the host's own object, so the pointer record_of gives stays the same
// while both record versions and the element values are emptied.
void clear_record(Plugin& p) {
    const Host_Options& o = p.container->options();
    if (Plugin_Measure_State* r = o.measure_record ? o.measure_record() : nullptr)
        *r = Plugin_Measure_State{};
}

// Calling an empty std::function throws std::bad_function_call, so hooks the host left unset are
// skipped here.
void run_hook(const std::function<void()>& hook) {
    if (hook) hook();
}

// The code of the view's measurement kind.
int kind_code(const IfcRenderer& view) {
    // The cast is there because measurement() is called on a non-const view; the kind is only
    // read.
    return measure_type_code(const_cast<IfcRenderer&>(view).measurement().kind);
}

std::uint64_t id_of(const Ifc_Product* product) {
    return product != nullptr ? product->get_object_id() : 0;
}

// States hold model coordinates, which are world coordinates plus coordinate_offset. With an
// offset of 1000 in x, a world x of 5 is stored as 1005. restore_segment takes the offset off
// again, so a state still fits when the offset differs at restore time.
void model_point(const MeasurePoint& point, double (&out)[3]) {
    const OpenGL::Vector3d w = Segment::world_point(point) + coordinate_offset;
    out[0] = w.x, out[1] = w.y, out[2] = w.z;
}

State_Area state_area(const SelectedArea& a) {
    State_Area s;
    const OpenGL::Plane world = a.world_plane();
    s.normal[0] = world.n.x, s.normal[1] = world.n.y, s.normal[2] = world.n.z;
    // The plane is n·x + d = 0, so moving its points by the offset lowers d by n·offset. For n =
    // (0, 0, 1), a world plane at z = 3 has d = -3; with an offset of 100 in z, the stored d is
    // -103, the plane z = 103.
    s.d = world.d - OpenGL::dot_float_double(world.n, coordinate_offset);
    s.object_id = id_of(a.product);
    s.selected_at = a.selected_at;
    return s;
}

State_Segment state_segment(const Segment& seg) {
    State_Segment s;
    model_point(seg.start, s.start);
    s.start_id = id_of(seg.start.product);
    model_point(seg.end, s.end);
    s.end_id = id_of(seg.end.product);
    return s;
}

Measure_State_Header current_header(IfcRenderer& view, int code) {
    Measure_State_Header h;
    h.type = static_cast<std::uint32_t>(code);
    const OpenGL::Vector3d& origin = view.coordinate_origin();
    h.origin[0] = origin.x, h.origin[1] = origin.y, h.origin[2] = origin.z;
    // Without a configuration the unit, weight, density and rounding fields keep the header's
    // defaults; the type and the origin are still filled.
    if (main_config != nullptr) {
        h.inter_unit = static_cast<std::uint32_t>(main_config->inter_unit);
        h.unit_kg = main_config->unit_kg ? 1 : 0;
        h.density = main_config->density;
        h.measure_round = static_cast<std::uint32_t>(main_config->measure_round);
    }
    return h;
}

// Takes all three lists whatever the measurement kind is, so the reader of the state needs no
// knowledge of which list a kind uses.
Measure_State_Body full_body(Measurement& m) {
    Measure_State_Body b;
    for (const SelectedArea* a : m.areas.areas())
        b.areas.push_back(state_area(*a));
    for (const Segment& s : m.segments.segments)
        b.segments.push_back(state_segment(s));
    for (const Ifc_Product* product : m.measured_products)
        b.products.push_back(id_of(product));
    return b;
}

// Copies the state into the buffer when it fits; the size either way (a buffer too
// small is logged as a refused count), and 0 for a buffer that would run past the
// memory of the program.
std::int32_t hand_out(const Plugin& p, const char* function, const std::vector<std::uint8_t>& state,
                      void* buffer, std::uint32_t size) {
    if (buffer != nullptr && size < state.size()) {
        state_room(p, function, buffer, size, state.size());
    } else if (buffer != nullptr) {
        if (!output_room(p, function, buffer, state.size(), 1)) return 0;
        std::memcpy(buffer, state.data(), state.size());
    }
    return static_cast<std::int32_t>(state.size());
}

// The mode lives in three places that have to agree: the measurement's kind, which kind_code
// reads, the navigation state, which refresh_after_restore reads, and the host. mode_code comes
// separately from h.type because restore_detailed may restore under a simpler code than the state
// names.
void restore_header(Plugin& p, IfcRenderer& view, const Measure_State_Header& h, int mode_code) {
    const std::uint8_t mode = measure_mode_of_code(mode_code);
    view.measurement().kind = mode;
    view.navigation().state.mode = mode;
    const Host_Options& o = p.container->options();
    if (o.set_measure_mode) o.set_measure_mode(mode);
    view.coordinate_origin() = OpenGL::Vector3d{h.origin[0], h.origin[1], h.origin[2]};
    // The settings go through the keeper so that the user's values are saved before they are
    // overwritten. The hook runs after it, when the configuration already holds the new values.
    p.container->measure_settings.apply(h.inter_unit, h.unit_kg != 0, h.density, h.measure_round);
    run_hook(o.measure_settings_changed);
}

void restore_product(Plugin& p, Measurement& m, std::uint64_t id) {
    // An id that leads to no product is skipped, and the rest of the state is still restored.
    if (Ifc_Product* product = product_of(p, id)) add_measured_product(m.measured_products, product);
}

// The stored plane is not put into the selection itself. It seeds a search over the product's
// present geometry, and what the search finds is added, which may be nothing if the product is
// gone or has changed.
void restore_area(Plugin& p, Measurement& m, const State_Area& s) {
    Ifc_Product* product = product_of(p, s.object_id);
    if (product == nullptr) return;
    const OpenGL::Vector3f n(s.normal[0], s.normal[1], s.normal[2]);
    // Model plane to the product's frame: the coordinate offset, then the user offset.
    SelectedArea seed(product);
    // Undoes state_area and then goes one step further, into the product's frame. A stored d of
    // -103 with an offset of 100 gives -3; a user offset of 2 in z makes it -1, so the world plane
    // z = 3 is z = 1 for the product.
    seed.plane = OpenGL::Plane(n, s.d + OpenGL::dot_float_double(n, coordinate_offset) +
                                      OpenGL::dot_float_double(n, product->offset));
    Area_List found;
    collect_product_areas_within(product, OpenGL::Vector3d{0, 0, 0}, found, -1, &seed);
    for (auto& area : found)
        m.areas.toggle(std::move(area));
    // The stamp comes from measure_now at restore time; the selected_at value in the state is not
    // read here.
    if (!m.areas.empty()) m.areas.push_stamp(measure_now());
}

// both_products: the whole-state rule (both ends must be products); otherwise an
// end whose object is no product is kept without one, an unknown id drops it.
void restore_segment(Plugin& p, Measurement& m, const State_Segment& s, bool both_products) {
    // The nodes are looked up apart from their products so that an unknown id can be told from a
    // known object that is no product.
    Ifc_Tree_Node* a = p.container->find_object(s.start_id);
    Ifc_Tree_Node* b = p.container->find_object(s.end_id);
    Ifc_Product* pa = a != nullptr ? a->get_product() : nullptr;
    Ifc_Product* pb = b != nullptr ? b->get_product() : nullptr;
    if (both_products ? (pa == nullptr || pb == nullptr) : (a == nullptr || b == nullptr)) return;
    auto world = [](const double(&c)[3]) { return OpenGL::Vector3d{c[0], c[1], c[2]} - coordinate_offset; };
    m.segments.segments.push_back(
        Segment{measure_point_at(world(s.start), pa), measure_point_at(world(s.end), pb)});
}

// Empties the host's record together with the view, so that get_measure does not report figures
// for elements that are no longer measured.
void clear_measurement_of(Plugin& p, IfcRenderer& view) {
    clear_record(p);
    view.clear_measurement();
}

void refresh_after_restore(Plugin& p, IfcRenderer& view) {
    const Host_Options& o = p.container->options();
    // 13 and 22 are modes of the view, not the codes plug-ins pass; measure_mode_of_code has
    // already translated them. Both steps work on restored elements, so this has to run after the
    // areas, segments and products are in.
    if (view.navigation().state.mode == 13 && o.weight_from_state) o.weight_from_state();
    if (view.navigation().state.mode == 22) view.measurement().build_measured_polygon();
    run_hook(p.container->options().renderer_after_mouse);
}

// The plug-in's copy of the view's area selection, as records (no pointers into the model).
void rebuild_area_list(Plugin& p, Measurement& m) {
    // detailed_state reads this copy and not the live selection, so for area kinds a plug-in asks
    // the count first and then the elements by index. Without a new count, the indexes refer to
    // the selection as it was at the last one.
    p.measure_areas.clear();
    for (const SelectedArea* a : m.areas.areas())
        p.measure_areas.push_back(state_area(*a));
}

// Answers how many elements the view's current kind has, each kind counting its own list. For
// kinds that count areas it also renews the plug-in's copy of them.
std::int32_t measure_count(Plugin& p) {
    IfcRenderer* view = view_of(p);
    if (view == nullptr) return 0;
    Measurement& m = view->measurement();
    const int code = kind_code(*view);
    const auto segments = static_cast<std::int32_t>(m.segments.segments.size());
    switch (code) {
    case 0:
    case 6:
    case 7:
        return static_cast<std::int32_t>(m.measured_products.size());
    case 1:
    case 9:
    case 10:
    case 11:
    case 17:
        rebuild_area_list(p, m);
        return static_cast<std::int32_t>(p.measure_areas.size());
    // Code 5 counts segments but still needs the areas copied, because detailed_state writes them
    // beside the segments for codes 5 and 14.
    case 5:
        rebuild_area_list(p, m);
        return segments;
    case 14:
        rebuild_area_list(p, m);
        return segments > 0 ? 1 : 0;
    // All segments together make one result here: four segments count as 1, none as 0.
    case 15:
        return segments > 0 ? 1 : 0;
    case 16:
        return m.measured_polygon.face_count > 0 ? 1 : 0;
    default:
        // The remaining codes up to 20 have one element per segment; codes above 20 have no
        // elements to tell of.
        return code > 20 ? 0 : segments;
    }
}

} // namespace

void Measure_Settings_Keeper::apply(std::uint32_t unit, bool kg, double density_value, std::uint32_t round) {
    if (main_config == nullptr) return;
    // The user's values are saved only on the first call. If the user has density 7850 and two
    // states set 2700 and then 1000, user_ still holds 7850; saving each time would keep 2700 and
    // lose the user's own.
    if (!kept_) {
        user_ = {static_cast<std::uint32_t>(main_config->inter_unit), main_config->unit_kg,
                 main_config->density, static_cast<std::uint32_t>(main_config->measure_round)};
        kept_ = true;
    }
    // Values the program cannot show are left as they are.
    if (unit <= 4) main_config->inter_unit = static_cast<CFG_SI_UK_US_UNIT_type>(unit);
    main_config->unit_kg = kg;
    // Zero, negative values, 1e7 and above, and NaN all fail this test and leave the density in
    // use unchanged.
    if (density_value > 0 && density_value < 1e7) main_config->density = density_value;
    if (round <= 6) main_config->measure_round = static_cast<std::int32_t>(round);
    // Read back from the configuration, not from the arguments, since a value out of range was not
    // taken over. give_back compares against what was really in force.
    set_ = {static_cast<std::uint32_t>(main_config->inter_unit), main_config->unit_kg, main_config->density,
            static_cast<std::uint32_t>(main_config->measure_round)};
}

// Each setting is judged by itself. With a user density of 7850 and 2700 from a state, 2700 still
// in force goes back to 7850, while a 2400 chosen later differs from set_ and stays.
void Measure_Settings_Keeper::give_back() {
    if (!kept_ || main_config == nullptr) return;
    // Ends the keeping, so a second call does nothing and the next apply saves the user's settings
    // afresh.
    kept_ = false;
    // What the user set since stays; what the states set goes back.
    if (static_cast<std::uint32_t>(main_config->inter_unit) == set_.unit)
        main_config->inter_unit = static_cast<CFG_SI_UK_US_UNIT_type>(user_.unit);
    if (main_config->unit_kg == set_.kg) main_config->unit_kg = user_.kg;
    if (main_config->density == set_.density) main_config->density = user_.density;
    if (static_cast<std::uint32_t>(main_config->measure_round) == set_.round)
        main_config->measure_round = static_cast<std::int32_t>(user_.round);
}

// Returns how many bytes the state took, or 0 if there is no view or the bytes are no state. The
// size may be larger than the state; callers that allow nothing after it have to check that
// themselves, as set_measure_state does.
std::size_t restore_measure_state(Plugin& p, std::int32_t refresh, const std::uint8_t* state,
                                  std::size_t size) {
    IfcRenderer* view = view_of(p);
    Measure_State_Header h;
    Measure_State_Body body;
    // The whole state is read before anything is cleared, so bytes that cannot be read leave the
    // current measurement as it was.
    const std::size_t used = view != nullptr ? read_measure_state(state, size, h, body) : 0;
    if (used == 0) return 0;
    clear_measurement_of(p, *view);
    restore_header(p, *view, h, static_cast<int>(h.type));
    Measurement& m = view->measurement();
    for (const State_Area& a : body.areas)
        restore_area(p, m, a);
    for (const State_Segment& s : body.segments)
        restore_segment(p, m, s, true);
    for (std::uint64_t id : body.products)
        restore_product(p, m, id);
    refresh_after_restore(p, *view);
    // With -1 the elements are in and the after-mouse hook has run, but the view options and
    // controls are left for the caller to update.
    if (refresh == -1) return used;
    view->apply_view_options();
    // With 0 the restored measurement stays but the pointer stops measuring: navigation goes to
    // mode 0 and the host is told -1. The measurement's kind is kept, so counts and states still
    // follow the restored type.
    if (refresh == 0) {
        view->navigation().state.mode = 0;
        if (p.container->options().set_measure_mode) p.container->options().set_measure_mode(-1);
    }
    run_hook(p.container->options().update_controls);
    return used;
}

std::vector<std::uint8_t> current_measure_state(Plugin& p) {
    IfcRenderer* view = view_of(p);
    // The empty result reaches the plug-in as size 0 through hand_out.
    if (view == nullptr) return {};
    return write_measure_state(current_header(*view, kind_code(*view)), full_body(view->measurement()));
}

} // namespace plugin

using namespace plugin;

void get_measure(PluginHolder* h, MeasureRecord* out) {
    marshalled<void>(
        api_op::get_measure, h,
        [](Plugin& p, MeasureRecord* into) {
            if (!record_given(p, "get_measure", into, "measurement record", "pass a record to fill") ||
                !writable_record(p, "get_measure", "the measurement", into))
                return;
            const Plugin_Measure_State* r = record_of(p);
            // A missing record gives the plug-in an empty one, so it does not read its own
            // leftover bytes as a measurement.
            if (into != nullptr) *into = r != nullptr ? r->record : MeasureRecord{};
        },
        out);
}

void get_measure_v1(PluginHolder* h, MeasureRecordV1* out) {
    marshalled<void>(
        api_op::get_measure_v1, h,
        [](Plugin& p, MeasureRecordV1* into) {
            if (!record_given(p, "get_measure_v1", into, "measurement record", "pass a record to fill") ||
                !writable_record(p, "get_measure_v1", "the measurement", into))
                return;
            // The host keeps the older layout as a record of its own; it is not converted from the
            // newer one here.
            const Plugin_Measure_State* r = record_of(p);
            if (into != nullptr) *into = r != nullptr ? r->record_v1 : MeasureRecordV1{};
        },
        out);
}

// A null array asks for the number of objects; otherwise at most max ids are written and the
// number written is returned.
std::uint32_t get_measure_objects(PluginHolder* h, std::uint64_t* ids, std::uint32_t max) {
    return marshalled<std::uint32_t>(
        api_op::get_measure_objects, h,
        [](Plugin& p, std::uint64_t* out, std::uint32_t most) -> std::uint32_t {
            IfcRenderer* view = view_of(p);
            const Plugin_Measure_State* r = record_of(p);
            if (view == nullptr) return 0;
            if (!list_room(p, "get_measure_objects", out, most)) return 0;
            Measurement& m = view->measurement();
            // The type comes from the host's record, not from the view's kind as in measure_count.
            // Without a record it is 0, which lists the measured products.
            const int type = r != nullptr ? r->record.type : 0;
            // The set tells repeats and the vector keeps the order of first appearance: segments
            // A–B and B–C give A, B, C.
            std::vector<const Ifc_Product*> found;
            std::set<const Ifc_Product*> seen;
            auto take = [&](const Ifc_Product* product) {
                if (product != nullptr && seen.insert(product).second) found.push_back(product);
            };
            if (type == 0 || type == 6 || type == 7) {
                // Copied without take, so the positions match the indexes detailed_state uses for
                // measured products.
                found.assign(m.measured_products.begin(), m.measured_products.end());
            } else if (type == 1 || type == 5 || type == 9 || type == 10 || type == 11) {
                for (const SelectedArea* a : m.areas.areas())
                    take(a->product);
            } else if (type != 12 && type <= 15) {
                // Of the types from 0 up, 2, 3, 4, 8, 13, 14 and 15 get here; 12 and those above
                // 15 list no objects.
                for (const Segment& s : m.segments.segments)
                    take(s.start.product), take(s.end.product);
            }
            if (out == nullptr) return static_cast<std::uint32_t>(found.size());
            // With five objects and room for three, three are written and 3 is returned. Only the
            // call with a null array tells that there are five.
            const std::size_t n = std::min<std::size_t>(found.size(), most);
            if (!output_room(p, "get_measure_objects", out, n, sizeof(std::uint64_t))) return 0;
            for (std::size_t i = 0; i < n; ++i)
                out[i] = id_of(found[i]);
            return static_cast<std::uint32_t>(n);
        },
        ids, max);
}

std::uint32_t get_measure_elements(PluginHolder* h, double* values, std::uint32_t max) {
    return marshalled<std::uint32_t>(
        api_op::get_measure_elements, h,
        [](Plugin& p, double* out, std::uint32_t most) -> std::uint32_t {
            if (!list_room(p, "get_measure_elements", out, most)) return 0;
            const Plugin_Measure_State* r = record_of(p);
            if (r == nullptr) return 0;
            // The values stand in element order: detailed_state takes the value of element i from
            // position i of this list.
            const std::vector<double>& v = r->element_values;
            if (out == nullptr) return static_cast<std::uint32_t>(v.size());
            const std::size_t n = std::min<std::size_t>(v.size(), most);
            if (!output_room(p, "get_measure_elements", out, n, sizeof(double))) return 0;
            std::copy_n(v.begin(), n, out);
            return static_cast<std::uint32_t>(n);
        },
        values, max);
}

std::int32_t get_measure_count(PluginHolder* h) {
    // Opens no guard: the count is asked from inside on_measure_change.
    return marshalled<std::int32_t>(api_op::get_measure_count, h, measure_count);
}

// Clears through the view alone; the host's record is not emptied here, unlike in
// set_measure_type. The hook runs after the clearing, so it meets the emptied measurement.
void clear_measure(PluginHolder* h) {
    marshalled<void>(api_op::clear_measure, h, [](Plugin& p) {
        IfcRenderer* view = view_of(p);
        if (view == nullptr) return;
        view->clear_measurement();
        run_hook(p.container->options().renderer_after_mouse);
        view->apply_view_options();
    });
}

void set_measure_type(PluginHolder* h, std::int32_t code, std::uint8_t keep_tab) {
    marshalled<void>(
        api_op::set_measure_type, h,
        [](Plugin& p, std::int32_t c, std::uint8_t keep) {
            IfcRenderer* view = view_of(p);
            if (view == nullptr) return;
            const Host_Options& o = p.container->options();
            if (keep == 0) run_hook(o.show_measure_tab);
            // Has to come before the new mode. Codes 2 and 3, for example, both count the segment
            // list, so segments left from the old type would be counted as elements of the new
            // one.
            clear_measurement_of(p, *view);
            const std::uint8_t mode = measure_mode_of_code(c);
            view->measurement().kind = mode;
            view->navigation().state.mode = mode;
            if (o.set_measure_mode) o.set_measure_mode(mode);
            view->apply_view_options();
            run_hook(o.update_controls);
            run_hook(o.renderer_after_mouse);
        },
        code, keep_tab);
}

std::int32_t get_measure_state(PluginHolder* h, void* buffer, std::uint32_t size) {
    return marshalled<std::int32_t>(
        api_op::get_measure_state, h,
        [](Plugin& p, void* out, std::uint32_t n) {
            return hand_out(p, "get_measure_state", current_measure_state(p), out, n);
        },
        buffer, size);
}

const void* set_measure_state(PluginHolder* h, std::int32_t refresh, const void* state, std::uint32_t size) {
    return marshalled<const void*>(
        api_op::set_measure_state, h,
        [](Plugin& p, std::int32_t r, const void* s, std::uint32_t n) -> const void* {
            const auto* bytes = static_cast<const std::uint8_t*>(s);
            // A length past the memory the state lies in is refused before a byte is read.
            if (bytes == nullptr || n == 0 || !counted_records(p, "set_measure_state", s, n, 1)) return nullptr;
            // Standing alone, the state must fill its length.
            Measure_State_Header probe;
            Measure_State_Body probe_body;
            // A trial read into throwaway objects that leaves the view alone.
            // restore_measure_state accepts bytes after the state, so a 120-byte state passed with
            // size 128 has to be turned down here.
            if (read_measure_state(bytes, n, probe, probe_body) != n) {
                log_refused_count(p, "set_measure_state", n, "not a whole measurement state of that size",
                                  "pass a state get_measure_state gave, with the size it answered");
                return nullptr;
            }
            const std::size_t used = restore_measure_state(p, r, bytes, n);
            // Points just past the state. The check above made used equal to n, so this is the end
            // of the plug-in's buffer.
            return used != 0 ? bytes + used : nullptr;
        },
        refresh, state, size);
}

namespace plugin {
namespace {

// The detailed state of the element at index of the view's measurement, and the
// record telling of it; false for an index beyond the measured elements.
bool detailed_state(Plugin& p, std::uint32_t index, std::vector<std::uint8_t>& state, DetailedMeasure& out) {
    IfcRenderer* view = view_of(p);
    if (view == nullptr) return false;
    Measurement& m = view->measurement();
    const int code = kind_code(*view);
    if (code > 20) return false;
    const Plugin_Measure_State* r = record_of(p);
    // Gives 0.0 when there is no record or it has fewer values than the view has elements, so an
    // element can still be told of before its value is known.
    auto value_at = [r](std::size_t i) {
        return r != nullptr && i < r->element_values.size() ? r->element_values[i] : 0.0;
    };
    out = DetailedMeasure{};
    Measure_State_Body body;
    const std::vector<Segment>& segments = m.segments.segments;
    // Which list holds the elements is asked for format version 2 here; restore_detailed asks with
    // the version in the state's own header.
    switch (detailed_body_of(static_cast<std::uint32_t>(code), 2)) {
    case Detailed_Body::product:
        if (index >= m.measured_products.size()) return false;
        body.products.push_back(id_of(m.measured_products[index]));
        // For code 7 each product has the value 1, whatever the element values hold.
        out.value = code == 7 ? 1.0 : value_at(index);
        out.object_id = body.products.back();
        break;
    case Detailed_Body::area:
        if (index >= p.measure_areas.size()) return false;
        body.areas.push_back(p.measure_areas[index]);
        out.value = value_at(index);
        out.object_id = body.areas.back().object_id;
        break;
    case Detailed_Body::segment:
        if (index >= segments.size()) return false;
        body.segments.push_back(state_segment(segments[index]));
        out.value = value_at(index);
        out.object_id = body.segments.back().start_id;
        out.second_object_id = body.segments.back().end_id;
        break;
    default:
        // These kinds are one result made of all segments, so index is not checked and the whole
        // list is written. The value is the first one, and the ids told are those of the last
        // segment.
        for (const Segment& s : segments)
            body.segments.push_back(state_segment(s));
        if (code == 5 || code == 14) body.areas = p.measure_areas;
        out.value = value_at(0);
        if (!body.segments.empty()) {
            out.object_id = body.segments.back().start_id;
            out.second_object_id = body.segments.back().end_id;
        }
        break;
    }
    // Written last, so the caller's state is untouched when an index is refused, though out may
    // already have been reset.
    state = write_detailed_measure_state(current_header(*view, code), body);
    return true;
}

// Bit 1 clears the old measurement first, bit 2 updates the view at the end, and bit 4 says
// whether the plug-in's measure is shown. Elements add up between calls, so three states can go in
// with flags 1, 0 and 2. Bits 1 and 2 together mean the state is the whole measurement.
void restore_detailed(Plugin& p, std::uint32_t flags, const std::uint8_t* state, std::size_t size) {
    IfcRenderer* view = view_of(p);
    Measure_State_Header h;
    Measure_State_Body body;
    if (view == nullptr || !read_detailed_measure_state(state, size, h, body)) return;
    const bool whole = (flags & 3) == 3;
    if ((flags & 1) != 0) clear_measurement_of(p, *view);
    int mode_code = static_cast<int>(h.type);
    // A state that is only one piece is restored under the basic area code 1 or segment code 2.
    // Code 14 with flags 1 becomes 2, while with flags 3 it stays 14. h.type is left alone, since
    // it still tells how the body is laid out.
    if (!whole) {
        if (mode_code == 1 || mode_code == 9 || mode_code == 10 || mode_code == 11) mode_code = 1;
        if ((mode_code >= 2 && mode_code <= 5) || (mode_code >= 12 && mode_code <= 15)) mode_code = 2;
    }
    restore_header(p, *view, h, mode_code);
    Measurement& m = view->measurement();
    if (h.type <= 20) {
        for (std::uint64_t id : body.products)
            restore_product(p, m, id);
        const bool list = detailed_body_of(h.type, h.version) != Detailed_Body::segment;
        // From a segment list restored as a piece, only the last segment is taken, the one whose
        // ids detailed_state told: of four segments, first is 3. The test for an empty list keeps
        // size() - 1 from wrapping around.
        const std::size_t first = list && !whole && !body.segments.empty() ? body.segments.size() - 1 : 0;
        for (std::size_t i = first; i < body.segments.size(); ++i)
            restore_segment(p, m, body.segments[i], false);
        // The area lists of codes 5 and 14 only with a whole restore.
        if (!body.has_area_list || whole)
            for (const State_Area& a : body.areas)
                restore_area(p, m, a);
    }
    const Host_Options& o = p.container->options();
    // Set on every call, so a call without bit 4 hides what an earlier one showed.
    if (o.set_plugin_measure_shown) o.set_plugin_measure_shown((flags & 4) != 0);
    if ((flags & 2) != 0) {
        if (view->navigation().state.mode == 13 && o.weight_from_state) o.weight_from_state();
        view->apply_view_options();
        run_hook(o.update_controls);
        run_hook(o.renderer_after_mouse);
    }
}

} // namespace
} // namespace plugin

// The size is the answer only when the buffer or the record is null. A call that fills them
// answers 0, and so does an index without an element, so 0 alone does not tell the two apart.
std::int32_t get_detailed_measure_state(PluginHolder* h, std::uint32_t index, void* buffer,
                                        std::uint32_t size, DetailedMeasure* out) {
    return marshalled<std::int32_t>(
        api_op::get_detailed_measure_state, h,
        [](Plugin& p, std::uint32_t i, void* into, std::uint32_t n, DetailedMeasure* record) -> std::int32_t {
            std::vector<std::uint8_t> state;
            DetailedMeasure told{};
            if (!detailed_state(p, i, state, told)) return 0;
            if (into == nullptr || record == nullptr) return static_cast<std::int32_t>(state.size());
            // The record is filled before the buffer's size is checked, so a buffer too small for
            // the state still leaves the plug-in with the element's value and ids.
            if (!output_room(p, "get_detailed_measure_state", record, 1, sizeof *record)) return 0;
            *record = told;
            if (state_room(p, "get_detailed_measure_state", into, n, state.size()))
                std::memcpy(into, state.data(), state.size());
            return 0;
        },
        index, buffer, size, out);
}

void set_detailed_measure_state(PluginHolder* h, std::uint32_t flags, const void* state, std::uint32_t size) {
    marshalled<void>(
        api_op::set_detailed_measure_state, h,
        [](Plugin& p, std::uint32_t f, const void* s, std::uint32_t n) {
            if (s != nullptr && counted_records(p, "set_detailed_measure_state", s, n, 1))
                restore_detailed(p, f, static_cast<const std::uint8_t*>(s), n);
        },
        flags, state, size);
}

// Only the plug-in's bytes change. The view and the settings take the new density when the state
// is set.
void change_measure_state_density(PluginHolder* h, void* state, double density, std::uint32_t size) {
    marshalled<void>(
        api_op::change_measure_state_density, h,
        [](Plugin& p, void* s, double d, std::uint32_t n) {
            // The state is read and changed in place: all of its size must be the plug-in's to write.
            if (s != nullptr && output_room(p, "change_measure_state_density", s, n, 1))
                change_state_density(static_cast<std::uint8_t*>(s), n, d);
        },
        state, density, size);
}

// Builds a state for something that need not be measured in the view; units, density, rounding and
// origin are the current ones. Kinds 0, 6 and 7 describe a product, 1 an area and 2 a segment;
// others answer 0.
std::int32_t construct_measure_state(PluginHolder* h, const MeasureDescription* description, void* buffer,
                                     std::uint32_t size) {
    return marshalled<std::int32_t>(
        api_op::construct_measure_state, h,
        [](Plugin& p, const MeasureDescription* d, void* into, std::uint32_t n) -> std::int32_t {
            IfcRenderer* view = view_of(p);
            if (view == nullptr || d == nullptr || !readable_record(p, "construct_measure_state", d)) return 0;
            Measure_State_Body body;
            const int code = d->kind;
            if (code == 0 || code == 6 || code == 7) {
                // The id is not looked up here. If it leads to no product, the element is dropped
                // when the state is set.
                body.products.push_back(d->object_id);
            } else if (code == 1) {
                State_Area a;
                for (int i = 0; i < 3; ++i)
                    a.normal[i] = static_cast<float>(d->normal[i]);
                // Taken as given, so the description has to use the state's form: a plane in model
                // coordinates with normal·x + d = 0.
                a.d = d->d;
                a.object_id = d->object_id;
                body.areas.push_back(a);
            } else if (code == 2) {
                State_Segment s;
                std::copy(std::begin(d->start), std::end(d->start), s.start);
                std::copy(std::begin(d->end), std::end(d->end), s.end);
                // A description names one object, so both ends of the segment are tied to it.
                s.start_id = s.end_id = d->object_id;
                body.segments.push_back(s);
            } else {
                return 0;
            }
            const std::vector<std::uint8_t> state =
                write_detailed_measure_state(current_header(*view, code), body);
            // As with get_detailed_measure_state, the size comes only from the call without a
            // buffer; a call that fills one answers 0.
            if (into == nullptr) return static_cast<std::int32_t>(state.size());
            if (state_room(p, "construct_measure_state", into, n, state.size()))
                std::memcpy(into, state.data(), state.size());
            return 0;
        },
        description, buffer, size);
}
