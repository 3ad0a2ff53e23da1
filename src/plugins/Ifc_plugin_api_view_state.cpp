// The whole look of the 3D view as one state a plug-in keeps: which objects are
// active, visible, transparent and selected, their colours and offsets, the
// cutting planes, the measurement, the camera and the display options. Objects
// are named by id in runs over the products sorted by id, so a state restores
// into the same model loaded again. A state is read whole before anything
// changes: one that is refused leaves the view as it was.
#include "plugins/plugin_api.h"

#include "core/ifc_config.h"
#include "model/core/ifc_placements.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "plugins/detail/api_calls.h"
#include "plugins/generated/api_operations.h"
#include "plugins/plugin_measure.h"
#include "plugins/view_state_format.h"
#include "render/ifc_renderer.h"
#include "render/render_context.h"
#include "render/renderer_navigation.h"
#include "trees/ifc_tree.h"

#include "step/generated/ifc_entity_types.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_set>

namespace plugin {

namespace {

namespace vh = view_header;
// Filler for an override whose present flag is 0. add_colour_run skips such overrides, so this
// colour never gets into a state.
constexpr OpenGL::Color grey{192, 192, 192, 255};
// Blob value to the renderer's layout of the flattened views.
constexpr std::uint8_t layouts[8] = {5, 0, 1, 2, 6, 7, 3, 4};

// Two parallel arrays in ascending id order: ids[i] is the id of products[i]. Ranges are looked up
// in ids and the resulting index is used on products, so neither may be reordered or filtered
// alone. The products are only pointed to, not owned.
struct Sorted_Products {
    std::vector<Ifc_Product*> products;
    std::vector<std::uint64_t> ids;
};

Sorted_Products sorted_products(const IfcRenderer& view) {
    Sorted_Products s;
    // Products without a tree node or with id 0 are dropped here, which is why the code below
    // follows tree_node without a null check and can name each product by its id.
    for (Ifc_Product* p : view.drawable_products())
        if (p != nullptr && p->tree_node != nullptr && p->get_object_id() != 0) s.products.push_back(p);
    std::sort(s.products.begin(), s.products.end(), [](const Ifc_Product* a, const Ifc_Product* b) {
        return a->get_object_id() < b->get_object_id();
    });
    for (const Ifc_Product* p : s.products)
        s.ids.push_back(p->get_object_id());
    return s;
}

// Goes from the plug-in back to its holder by searching the container, because the exported camera
// calls take a holder. Null when no holder in the container has this plug-in.
PluginHolder* handle_of(const Plugin& p) {
    for (PluginHolder* h : p.container->holders)
        if (h->get_plugin() == &p) return h;
    return nullptr;
}

// The model the view shows; null without one.
Ifc_Tree* shown_model(const Plugin& p) {
    const Host_Options& o = p.container->options();
    // The cast also gives null when the host's tree is of another class than Ifc_Tree.
    return o.model_tree ? dynamic_cast<Ifc_Tree*>(o.model_tree()) : nullptr;
}

// ---- building ----

void add_to_runs(std::vector<View_Range>& runs, bool& in_run, bool has, std::uint64_t id) {
    // in_run belongs to the caller and says whether the product just before had the property, so
    // back() is only reached after a push. Neighbours in the sorted list are joined, not
    // neighbouring numbers: for products 10, 14, 20 and 31 with the flag on all but 20, the runs
    // are 10 to 14 and 31 to 31.
    if (has && in_run)
        runs.back().last = id;
    else if (has)
        runs.push_back({id, id});
    in_run = has;
}

View_Colour view_colour(const Explicit_Colour& c, std::uint64_t id, bool alpha_one_as_two) {
    View_Colour v;
    v.rgba[0] = c.colour.red, v.rgba[1] = c.colour.green, v.rgba[2] = c.colour.blue;
    // With alpha_one_as_two an alpha of 1 is stored as 2 and every other alpha is kept. Only the
    // plain colour list asks for this; the list with options keeps the exact alpha.
    v.rgba[3] = alpha_one_as_two && c.colour.alpha == 1 ? 2 : c.colour.alpha;
    v.option = c.keep_alpha != 0;
    v.range = {id, id};
    return v;
}

void add_colour_run(std::vector<View_Colour>& runs, bool& in_run, const Explicit_Colour& c, std::uint64_t id,
                    bool alpha_one_as_two) {
    // A product without an override has to end the run. Otherwise the next product of the same
    // colour would stretch the range across it, and it would come back coloured.
    if (c.present == 0) {
        in_run = false;
        return;
    }
    const View_Colour v = view_colour(c, id, alpha_one_as_two);
    // The comparison is made on the converted colour, so two faces that differ only in alpha 1 and
    // 2 share a run in the plain list and get separate runs in the list with options.
    if (in_run && std::memcmp(runs.back().rgba, v.rgba, 4) == 0 && runs.back().option == v.option)
        runs.back().range.last = id;
    else
        runs.push_back(v);
    in_run = true;
}

// Writes each header field with an explicit type at its offset. apply_header must read the field
// with the same type, so a change of type or offset has to be made on both sides.
void build_header(View_State& s, const Plugin& p, IfcRenderer& view) {
    PluginHolder* h = handle_of(p);
    const ViewOptions& vo = view.view_options;
    s.set_header_value<std::uint32_t>(vh::version, 1);
    s.set_header_value<std::uint32_t>(vh::projections, vo.flattened_views);
    // Reverse lookup in layouts: flattened_kind 6 is found at index 4, so 4 is stored. A kind that
    // is not in the table is stored as 0, which reads back as kind 5.
    std::uint32_t layout = 0;
    for (std::uint32_t i = 0; i < 8; ++i)
        if (layouts[i] == vo.flattened_kind) {
            layout = i;
            break;
        }
    s.set_header_value<std::uint32_t>(vh::layout, layout);
    s.set_header_value<double>(vh::option_a, vo.flattened_offset);
    s.set_header_value<double>(vh::option_b, vo.flattened_factor);
    s.set_header_value<std::uint8_t>(vh::flag_a, vo.flattened_thick_lines);
    s.set_header_value<std::uint8_t>(vh::flag_b, vo.flattened_edges_of_all);
    Camera_Pos camera{};
    ::get_camera_pos(h, &camera);
    // The camera goes in as the raw bytes of Camera_Pos, so the field order and size of that
    // struct are part of the state's format.
    std::memcpy(s.header.data() + vh::camera, &camera, sizeof camera);
    s.set_header_value<std::uint8_t>(vh::edges, vo.colours.edges);
    // Kept as a fraction of 255: alpha 51 is stored as 0.2.
    s.set_header_value<float>(vh::transparency, static_cast<float>(vo.colours.transparent_alpha / 255.0));
    s.set_header_value<std::int32_t>(vh::lighting,
                                     view.render() != nullptr ? view.render()->lighting_mode : 0);
    s.set_header_value<std::int32_t>(vh::background, view.colour_scheme);
    s.set_header_value<std::int32_t>(vh::max_detail, view.detail_size);
    s.set_header_value<std::uint8_t>(vh::use_colours,
                                     main_config != nullptr && main_config->use_colors ? 1 : 0);
    // Three floats, four bytes apart, in slider percent. Without a model the fields stay as the
    // new View_State had them.
    if (const Ifc_Tree* model = shown_model(p))
        for (int i = 0; i < 3; ++i)
            s.set_header_value<float>(vh::spread + 4 * static_cast<std::size_t>(i),
                                      static_cast<float>(model->storey_offsets[i]));
    s.set_header_value<std::uint8_t>(vh::extra_1, vo.option_byte_4);
    s.set_header_value<std::uint8_t>(vh::extra_2, vo.option_byte_6);
    s.set_header_value<std::uint8_t>(vh::extra_3, vo.progress_line);
}

// Sorts the products once and derives every list from that one order. The result is only the
// serialised bytes; the view itself is not changed.
std::vector<std::uint8_t> build_view_state(Plugin& p, IfcRenderer& view) {
    View_State s;
    build_header(s, p, view);
    const Sorted_Products sorted = sorted_products(view);
    // The position in this array is the index into s.ranges, and apply_objects uses the same
    // numbers: 0 active, 1 visible, 2 transparent, 3 selected.
    constexpr std::uint8_t flags[4] = {node_active, node_visible, node_transparent, node_selected};
    for (std::size_t f = 0; f < 4; ++f) {
        // Must start false for each flag: a value carried over from the flag before would make
        // add_to_runs call back() on a list that is still empty.
        bool in_run = false;
        for (const Ifc_Product* product : sorted.products)
            add_to_runs(s.ranges[f], in_run, (product->tree_node->view_flags & flags[f]) != 0,
                        product->get_object_id());
    }
    // One running flag for each of the three colour lists, since their runs break at different
    // products. A face override goes into two lists, first with alpha 1 turned into 2, then
    // exactly; the exact one is applied later and wins.
    bool in_colour = false, in_option = false, in_edge = false;
    for (const Ifc_Product* product : sorted.products) {
        const std::uint64_t id = product->get_object_id();
        add_colour_run(s.colours, in_colour, product->face_override, id, true);
        add_colour_run(s.colours_with_options, in_option, product->face_override, id, false);
        add_colour_run(s.edge_colours, in_edge, product->edge_override, id, false);
    }
    // A zero record on the first product gives the loop below a last record to compare with. For
    // products 10, 14 and 20 with only 20 moved, it grows to 10 to 14 and a second record holds
    // 20. If 10 itself is moved, the zero record stays and the next one, also starting at 10,
    // overrides it when applied.
    if (!sorted.products.empty()) s.offsets.push_back({{0, 0, 0}, {sorted.ids.front(), sorted.ids.front()}});
    for (const Ifc_Product* product : sorted.products) {
        View_Offset& last = s.offsets.back();
        const OpenGL::Vector3d& o = product->offset;
        if (o.x == last.offset[0] && o.y == last.offset[1] && o.z == last.offset[2])
            last.range.last = product->get_object_id();
        else
            s.offsets.push_back({{o.x, o.y, o.z}, {product->get_object_id(), product->get_object_id()}});
    }
    // Only normal and point are kept. make_plane gives each restored plane a new name and a fixed
    // offset.
    for (const CuttingPlane& c : view.view_options.cutting_planes)
        s.planes.push_back({{c.normal.x, c.normal.y, c.normal.z}, {c.point.x, c.point.y, c.point.z}});
    s.active_plane = view.view_options.current_plane;
    s.cutting = view.view_options.cutting;
    s.measure = current_measure_state(p);
    // Visits only the first node and its siblings, not their children. The ids of the projects
    // found there let apply_objects tell which models the state knows.
    if (const Host_Options& o = p.container->options(); o.model_tree)
        if (Ifc_Tree_Base* tree = o.model_tree())
            for (const Smp_Node* n = tree->first(); n != nullptr; n = n->next_sibling()) {
                const auto* node = static_cast<const Ifc_Tree_Node*>(n);
                if (node->entity != nullptr && node->entity->type_code == IfcProject)
                    s.models.push_back(node->entity->get_object_id());
            }
    if (main_config != nullptr) {
        s.settings[0] = main_config->show_grids ? 1 : 0;
        s.settings[1] = main_config->show_spaces ? 1 : 0;
        s.settings[2] = main_config->treat_openings_as_normal_objects ? 1 : 0;
        s.settings[3] = main_config->show_mech_fasteners ? 1 : 0;
    }
    return write_view_state(s);
}

// ---- applying ----

// Each product a range holds, once however many ranges hold it (the ranges of a
// flag only switch it on).
template <typename Each>
void for_ranges(const Sorted_Products& s, const std::vector<View_Range>& ranges, Each each) {
    for (const std::size_t i : first_reached(s.ids, ranges))
        each(*s.products[i]);
}

// Each product a record reaches, with the last record reaching it: the records are
// applied in turn, each over the one before. A record starts at the product whose id
// is its first id: a record whose first object is gone changes nothing (the records
// after it still do).
template <typename Record, typename Each>
void for_last_record(const Sorted_Products& s, const std::vector<Record>& records, Each each) {
    // ranges is parallel to records, so an index found in one is valid in the other. With record 0
    // over 10 to 20 and record 1 over 14 alone, products 10, 14 and 20 get records 0, 1 and 0.
    // Each product is handled once, in id order, so an overridden record is never applied even
    // briefly.
    std::vector<View_Range> ranges;
    ranges.reserve(records.size());
    for (const Record& r : records)
        ranges.push_back(r.range);
    const std::vector<std::size_t> last = last_range_holding(s.ids, ranges, true);
    for (std::size_t i = 0; i < last.size(); ++i)
        if (last[i] != no_range) each(*s.products[i], records[last[i]]);
}

OpenGL::Color colour_of(const View_Colour& c) {
    return OpenGL::Color{c.rgba[0], c.rgba[1], c.rgba[2], c.rgba[3]};
}

// Touches only the given bit and keeps the node's other flags. Used for visible and transparent;
// active and selected go through set_active and the selection instead.
void set_flag(Ifc_Tree_Node& node, std::uint8_t flag, bool on) {
    node.view_flags = static_cast<std::uint8_t>(on ? node.view_flags | flag : node.view_flags & ~flag);
}

// Clears what the products have now, then lays the state over it, because the ranges can only
// switch a flag on. The colour passes depend on their order, and the models the state does not
// know are switched off last.
void apply_objects(Plugin& p, IfcRenderer& view, const View_State& s) {
    const Sorted_Products sorted = sorted_products(view);
    view.selection.clear_selection();
    for (Ifc_Product* product : sorted.products) {
        Ifc_Tree_Node& node = *product->tree_node;
        node.set_active(true);
        set_flag(node, node_visible, false);
        set_flag(node, node_transparent, false);
        product->face_override = Explicit_Colour{0, grey, 0};
        product->edge_override = Explicit_Colour{0, grey, 0};
    }
    for_ranges(sorted, s.ranges[1], [](Ifc_Product& q) { set_flag(*q.tree_node, node_visible, true); });
    for_ranges(sorted, s.ranges[2], [](Ifc_Product& q) { set_flag(*q.tree_node, node_transparent, true); });
    // First colour pass: the face takes the record's colour and the edges take half of it, opaque.
    // A face of 192, 100, 51 gets edges of 96, 50, 25.
    for_last_record(sorted, s.colours, [](Ifc_Product& q, const View_Colour& c) {
        OpenGL::Color face = colour_of(c);
        q.face_override = Explicit_Colour{1, face, static_cast<std::uint8_t>(c.option ? 1 : 0)};
        q.edge_override = Explicit_Colour{1,
                                          OpenGL::Color{static_cast<std::uint8_t>(face.red >> 1),
                                                        static_cast<std::uint8_t>(face.green >> 1),
                                                        static_cast<std::uint8_t>(face.blue >> 1), 255},
                                          static_cast<std::uint8_t>(c.option ? 1 : 0)};
    });
    // Second pass: replaces the face with the exact alpha and removes the halved edge colour.
    // Halved edges therefore survive only on products that no record of this list reaches.
    for_last_record(sorted, s.colours_with_options, [](Ifc_Product& q, const View_Colour& c) {
        q.face_override = Explicit_Colour{1, colour_of(c), static_cast<std::uint8_t>(c.option ? 1 : 0)};
        q.edge_override = Explicit_Colour{0, grey, 0};
    });
    // Has to come after the pass above, which would otherwise wipe these edge colours.
    for_last_record(sorted, s.edge_colours, [](Ifc_Product& q, const View_Colour& c) {
        q.edge_override = Explicit_Colour{1, colour_of(c), static_cast<std::uint8_t>(c.option ? 1 : 0)};
    });
    // The matrix is derived from the offset, so it is updated after the offset is set. The reset
    // at the top leaves offsets alone: a product that no record reaches keeps the one it has.
    for_last_record(sorted, s.offsets, [](Ifc_Product& q, const View_Offset& o) {
        q.offset = OpenGL::Vector3d{o.offset[0], o.offset[1], o.offset[2]};
        q.update_offset_matrix();
    });
    // Everything is switched off before the active ranges are applied, so a state without any
    // active range leaves every product inactive.
    for (Ifc_Product* product : sorted.products)
        product->tree_node->set_active(false);
    for_ranges(sorted, s.ranges[0], [](Ifc_Product& q) { q.tree_node->set_active(true); });
    // In the order the ranges first reach the products, as the selection keeps them.
    for_ranges(sorted, s.ranges[3],
               [&view](Ifc_Product& q) { view.selection.set_node_selected(q.tree_node, true); });
    // A state that names no models says nothing about which ones it covers, so the active flags
    // stay as the ranges set them.
    if (s.models.empty()) return;
    const Host_Options& o = p.container->options();
    Ifc_Tree_Base* tree = o.model_tree ? o.model_tree() : nullptr;
    if (tree == nullptr) return;
    const std::unordered_set<std::uint64_t> kept(s.models.begin(), s.models.end());
    // Top nodes whose entity id the state does not list. Nodes without an entity are never put
    // here.
    std::unordered_set<const Ifc_Tree_Node*> gone;
    for (const Smp_Node* n = tree->first(); n != nullptr; n = n->next_sibling()) {
        const auto* node = static_cast<const Ifc_Tree_Node*>(n);
        if (node->entity != nullptr && kept.count(node->entity->get_object_id()) == 0) gone.insert(node);
    }
    if (gone.empty()) return;
    for (Ifc_Product* product : sorted.products) {
        // Climbs to the product's top node to find its model. The ranges go by id alone, so a
        // product of a model the state does not list can fall inside one by its number; it is made
        // inactive here.
        const Smp_Node* top = product->tree_node;
        while (top->parent() != nullptr)
            top = top->parent();
        if (gone.count(static_cast<const Ifc_Tree_Node*>(top)) != 0) product->tree_node->set_active(false);
    }
}

CuttingPlane make_plane(IfcRenderer& view, const OpenGL::Vector3d& normal, const OpenGL::Vector3d& point) {
    CuttingPlane c;
    // Names run from A to Z and then start again: counter 25 gives Z, 26 gives A, 27 gives B. The
    // counter stays with the view and is not reset, so restored planes carry on from the last
    // letter used.
    c.name = UnicodeString(std::u16string(1, static_cast<char16_t>(u'A' + view.plane_name_counter % 26)));
    ++view.plane_name_counter;
    c.normal = normal;
    c.point = point;
    c.offset = 0.0001;
    return c;
}

void apply_planes(IfcRenderer& view, const View_State& s) {
    ViewOptions& vo = view.view_options;
    // The present planes always go, and cutting is off unless the state brings planes or a slice.
    // With neither, current_plane keeps its old value.
    vo.cutting_planes.clear();
    vo.cutting = 0;
    for (const View_Plane& pl : s.planes)
        vo.cutting_planes.push_back(make_plane(view, {pl.normal[0], pl.normal[1], pl.normal[2]},
                                               {pl.point[0], pl.point[1], pl.point[2]}));
    if (!s.planes.empty()) {
        vo.current_plane = s.active_plane;
        vo.cutting = s.cutting;
    }
    // Directions 1 to 6 are pairs for x, y and z, the odd one pointing to the negative side: 1 is
    // -x, 2 is +x, 5 is -z. Any other value adds no slice plane. build_header does not write this
    // field.
    const auto direction = s.header_value<std::uint32_t>(vh::slice_direction);
    if (direction >= 1 && direction <= 6) {
        OpenGL::Vector3d n{0, 0, 0};
        const double sign = direction % 2 == 1 ? -1.0 : 1.0;
        (direction <= 2 ? n.x : direction <= 4 ? n.y : n.z) = sign;
        const OpenGL::Vector3d at{s.header_value<double>(vh::slice_point),
                                  s.header_value<double>(vh::slice_point + 8),
                                  s.header_value<double>(vh::slice_point + 16)};
        vo.cutting = 1;
        // The slice plane goes in front of the state's own planes, which move up by one, and it
        // becomes the current plane in place of the state's active_plane.
        vo.cutting_planes.insert(vo.cutting_planes.begin(), make_plane(view, n, at));
        vo.current_plane = 0;
    }
}

// The storey sliders (percent) take the state's, without their change handlers;
// the storeys are spread by them only when the state moved no product itself.
void apply_storey_spread(const Plugin& p, IfcRenderer& view, const View_State& s) {
    int spread[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const float f = s.header_value<float>(vh::spread + 4 * static_cast<std::size_t>(i));
        // Converting a NaN or a float beyond the range of int is undefined in C++, so such values
        // become 0. Valid ones lose their fraction: 37.9 gives 37.
        spread[i] = std::isfinite(f) && std::fabs(f) < 1e6f ? static_cast<int>(f) : 0;
    }
    // When the view has a handler it is given the percentages; only without one are they written
    // straight into the model.
    if (view.on_storey_spread)
        view.on_storey_spread(spread[0], spread[1], spread[2]);
    else if (Ifc_Tree* model = shown_model(p))
        std::copy(std::begin(spread), std::end(spread), model->storey_offsets);
    // Zero records do not count as moved, since build_view_state writes one whenever there are
    // products.
    const bool moved = std::any_of(s.offsets.begin(), s.offsets.end(), [](const View_Offset& o) {
        return o.offset[0] != 0 || o.offset[1] != 0 || o.offset[2] != 0;
    });
    // Spreading by nothing would only take the offsets of the view away.
    const bool spread_any = spread[0] != 0 || spread[1] != 0 || spread[2] != 0;
    if (const Host_Options& o = p.container->options(); o.enable_storey_reset)
        o.enable_storey_reset(spread_any);
    // Percent to fraction: a slider of 50 spreads by 0.5. The offsets in the state were already
    // set by apply_objects, which has to run before this.
    if (!moved && spread_any) view.explode_storeys(spread[0] / 100.0, spread[1] / 100.0, spread[2] / 100.0);
}

// Takes over each field on its own: a value outside its range is replaced by a default or leaves
// the present setting, and the rest of the header still applies. The view is set first, then the
// same values go into the configuration, if there is one.
void apply_header(const Plugin& p, IfcRenderer& view, const View_State& s) {
    PluginHolder* h = handle_of(p);
    ViewOptions& vo = view.view_options;
    vo.flattened_views =
        static_cast<std::uint8_t>(s.header_value<std::uint32_t>(vh::projections) != 0 ? 1 : 0);
    const auto layout = s.header_value<std::uint32_t>(vh::layout);
    // The bound keeps the index inside the table. A number of 8 or more gives 5, the same kind as
    // layout 0.
    vo.flattened_kind = layout < 8 ? layouts[layout] : 5;
    vo.flattened_offset = s.header_value<double>(vh::option_a);
    vo.flattened_factor = s.header_value<double>(vh::option_b);
    vo.flattened_thick_lines = s.header_value<std::uint8_t>(vh::flag_a);
    vo.flattened_edges_of_all = s.header_value<std::uint8_t>(vh::flag_b);
    Camera_Pos camera{};
    // Copied out rather than read in place, since the header is a run of bytes and need not be
    // aligned for a Camera_Pos.
    std::memcpy(&camera, s.header.data() + vh::camera, sizeof camera);
    const double length_factor = model_length_factor(p);
    if (camera_record_fault(camera, length_factor) == nullptr) {
        ::set_camera_pos(h, &camera);
    } else {
        // A kept camera of scale 0 or a perspective eye on its target showed nothing that a view
        // command but Show all mended: it reads as the view's default, its projection with the
        // whole model in view.
        Camera_Pos shown{};
        ::get_camera_pos(h, &shown);
        shown.projection = camera.projection;
        // Only the projection is taken from the kept camera, on top of the present one, and only
        // if that mixture passes the same check. The zoom below runs either way.
        if (camera_record_fault(shown, length_factor) == nullptr) ::set_camera_pos(h, &shown);
        view.zoom_to_products();
    }
    vo.colours.edges = s.header_value<std::uint8_t>(vh::edges) != 0 ? 1 : 0;
    const float transparency = s.header_value<float>(vh::transparency);
    // NaN, infinity and values outside 0 to 1 leave the alpha unchanged. The product is cut, not
    // rounded: 0.5 gives 127.
    if (std::isfinite(transparency) && transparency >= 0 && transparency <= 1)
        vo.colours.transparent_alpha = static_cast<std::uint8_t>(transparency * 255.0f);
    const auto lighting = s.header_value<std::int32_t>(vh::lighting);
    const auto background = s.header_value<std::int32_t>(vh::background);
    const auto detail = s.header_value<std::int32_t>(vh::max_detail);
    // Without a render context the lighting mode goes only to the configuration below. The same
    // range tests are repeated there so that a rejected number reaches neither place.
    if (lighting >= 0 && lighting <= 3 && view.render() != nullptr) view.render()->lighting_mode = lighting;
    if (background >= 0 && background <= 4 && background != view.colour_scheme)
        view.set_colour_scheme(background);
    if (detail > 0) view.detail_size = detail;
    apply_storey_spread(p, view, s);
    vo.colours.state_colours = s.header_value<std::uint8_t>(vh::use_colours) != 0 ? 1 : 0;
    vo.option_byte_4 = s.header_value<std::uint8_t>(vh::extra_1);
    vo.option_byte_6 = s.header_value<std::uint8_t>(vh::extra_2);
    vo.progress_line = s.header_value<std::uint8_t>(vh::extra_3);
    if (main_config == nullptr) return;
    main_config->edges = vo.colours.edges != 0;
    // With hide_2d_options set, the configuration keeps its own transparency while the view still
    // uses the state's.
    if (!main_config->hide_2d_options) main_config->select_transparency = vo.colours.transparent_alpha;
    if (lighting >= 0 && lighting <= 3) main_config->lighting_type = lighting;
    if (background >= 0 && background <= 4) main_config->back_color = background;
    if (detail > 0) main_config->max_detail = detail;
    main_config->use_colors = s.header_value<std::uint8_t>(vh::use_colours) != 0;
}

// Puts planes, measurement, settings, objects and header in place first, then refreshes what
// depends on them. The objects come before the header because the storey spread in the header step
// works on the offsets they set.
void apply_view_state(Plugin& p, IfcRenderer& view, const View_State& s) {
    apply_planes(view, s);
    if (s.has_measure) restore_measure_state(p, -1, s.measure.data(), s.measure.size());
    if (s.has_settings && main_config != nullptr) {
        main_config->show_grids = s.settings[0] != 0;
        main_config->show_spaces = s.settings[1] != 0;
        // Goes through the view, while the other three settings are written straight into the
        // configuration.
        view.set_openings_as_objects(s.settings[2] != 0);
        main_config->show_mech_fasteners = s.settings[3] != 0;
    }
    apply_objects(p, view, s);
    apply_header(p, view, s);
    // The extent is worked out again only now, when the selection, the offsets and any storey
    // spread have their final values.
    view.selection.reset_selection_extent();
    view.selection.update_selection_extent();
    view.apply_view_options();
    view.navigation().state.mode = 0;
    // Sent after every part of the state is in place, so that listeners and the controls updated
    // next read the restored values.
    p.container->notify_selection_change(nullptr);
    const Host_Options& o = p.container->options();
    if (o.update_controls) o.update_controls();
    view.redraw(false);
}

} // namespace

} // namespace plugin

using namespace plugin;

// Meant to be called twice: with a null buffer it builds the state, keeps it in the plug-in and
// answers its size; with a buffer it copies the kept bytes. The second call does not build again,
// so changes to the view in between are not in the copy.
std::int32_t get_view_state(PluginHolder* h, std::int32_t reserved, void* buffer, std::int32_t size) {
    return marshalled<std::int32_t>(
        api_op::get_view_state, h,
        [](Plugin& p, std::int32_t, void* out, std::int32_t n) -> std::int32_t {
            if (out == nullptr) {
                IfcRenderer* view = view_of(p);
                // Without a view the kept state is emptied, so the answer is 0 and a later call
                // with a buffer copies nothing.
                p.view_state = view != nullptr ? build_view_state(p, *view) : std::vector<std::uint8_t>{};
            } else if (!p.view_state.empty()) {
                if (state_room(p, "get_view_state", out, n, p.view_state.size()))
                    std::memcpy(out, p.view_state.data(), p.view_state.size());
            }
            // The full size is the answer even when nothing was copied, so it does not tell the
            // caller that the buffer was filled.
            return static_cast<std::int32_t>(p.view_state.size());
        },
        reserved, buffer, size);
}

void set_view_state(PluginHolder* h, std::int32_t reserved, const void* state, std::int32_t size) {
    marshalled<void>(
        api_op::set_view_state, h,
        [](Plugin& p, std::int32_t, const void* in, std::int32_t n) {
            IfcRenderer* view = view_of(p);
            View_State s;
            // A size of 0 is dropped silently before any check. The view is tested last, so the
            // arguments are checked even when there is no view to change.
            if (n == 0 || !counted_records(p, "set_view_state", in, n, 1) || view == nullptr) return;
            if (!read_view_state(static_cast<const std::uint8_t*>(in), static_cast<std::size_t>(n), s)) {
                log_refused_count(p, "set_view_state", n, "not a whole view state of that size",
                                  "pass a state get_view_state gave, with the size it answered");
                return;
            }
            apply_view_state(p, *view, s);
        },
        reserved, state, size);
}
