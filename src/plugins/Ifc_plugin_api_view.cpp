// The exports that change what the 3D view shows: object colours, visibility,
// activity and selection, the camera, and invalidate, which applies what a
// plug-in left pending. Every node a plug-in names is found through the
// container's id index, so an id of a dropped model reaches nothing.
#include "plugins/plugin_api.h"

#include "model/core/ifc_placements.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_tree_node.h"
#include "plugins/detail/api_calls.h"
#include "plugins/detail/counted_input.h"
#include "plugins/detail/geometry_walk.h"
#include "plugins/detail/model_handles.h"
#include "plugins/generated/api_operations.h"
#include "plugins/plugin_ui.h"
#include "render/ifc_renderer.h"
#include "render/render_context.h"
#include "trees/ifc_tree.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace plugin {

namespace {

using OpenGL::Color;

// An opaque light grey. It fills the colour fields of overrides whose present is 0, and is what
// the default-colour queries start from before asking the product.
constexpr Color default_grey{192, 192, 192, 255};

// The lowest byte is red, then green and blue, and the highest byte is alpha: 0x800000FF gives red
// 255, green 0, blue 0, alpha 128.
Color colour_of(std::uint32_t value) {
    return Color{static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>((value >> 8) & 0xFF),
                 static_cast<std::uint8_t>((value >> 16) & 0xFF), static_cast<std::uint8_t>(value >> 24)};
}

// The edge colour that goes with a surface colour: each channel halved, opaque.
Explicit_Colour derived_edge(const Color& face, std::uint8_t rgb) {
    // The shift rounds down, so 255 becomes 127 and 192 becomes 96. The rgb flag passes unchanged
    // into keep_alpha, so that edge and surface carry the same one.
    return Explicit_Colour{1,
                           Color{static_cast<std::uint8_t>(face.red >> 1), static_cast<std::uint8_t>(face.green >> 1),
                                 static_cast<std::uint8_t>(face.blue >> 1), 255},
                           rgb};
}

// The product's colours again by the view's current colouring.
void recolour(const Plugin& p, Ifc_Product& product) {
    // Without a view or a colouring function nothing is redrawn, but the override fields the
    // caller has written stay on the product.
    IfcRenderer* view = view_of(p);
    if (view != nullptr && view->colouring != nullptr) view->colouring(product, view->view_options.colours);
}

// Visits the node itself first, then everything below it in tree order. The end is the node that
// follows the whole subtree, or null when the subtree closes the tree. It is fetched before the
// first visit, so a visit must not move or remove nodes.
template <typename Visit> void for_subtree(Ifc_Tree_Node* node, Visit visit) {
    Smp_Node* end = node->next_skip_children();
    for (Smp_Node* s = node; s != nullptr && s != end; s = s->next())
        visit(*static_cast<Ifc_Tree_Node*>(s));
}

// The nodes an id names: the selected ones, every indexed one, or the node found
// (with its subtree when asked); none for an unknown id.
std::vector<Ifc_Tree_Node*> targets(const Plugin& p, std::uint64_t id, bool with_descendants) {
    // The result is a list of its own, not a view into the selection, so a caller may select or
    // deselect nodes while it walks the list.
    std::vector<Ifc_Tree_Node*> out;
    const PluginContainer& c = *p.container;
    // The two special ids are tested before the lookup. with_descendants has no effect on them:
    // the selection gives just the nodes that are selected, and nothing when there is no view.
    if (id == c.get_selection_id()) {
        if (IfcRenderer* view = view_of(p)) out.assign(view->selected_nodes.begin(), view->selected_nodes.end());
    } else if (id == c.get_all_objects_id()) {
        // The index already holds descendants under their own ids, so no subtree walk is needed
        // here; one would list nodes several times.
        for (const auto& [object_id, node] : c.id_index)
            out.push_back(node);
    } else if (Ifc_Tree_Node* node = c.find_object(id)) {
        // With the flag the node comes first and its descendants follow; without it the list holds
        // this one node.
        if (with_descendants)
            for_subtree(node, [&out](Ifc_Tree_Node& n) { out.push_back(&n); });
        else
            out.push_back(node);
    }
    // An id that is neither special nor found leaves the list empty, so the loops of the callers
    // run zero times and nothing is logged here.
    return out;
}

// Sets both colour fields of every product the id names and recolours it.
template <typename Change> void change_colours(Plugin& p, std::uint64_t id, bool with_descendants, Change change) {
    // Nodes without a product, such as mere grouping nodes, are passed over. The change decides
    // which override fields are written, which lets the edge-only exports share this loop.
    for (Ifc_Tree_Node* node : targets(p, id, with_descendants))
        if (Ifc_Product* product = node->get_product()) {
            // The fields must be written before the product is recoloured, or the colouring would
            // work from the former override.
            change(*product);
            recolour(p, *product);
        }
}

// The edge is derived anew from the face each time, so an edge colour set earlier through
// set_object_edge_color is replaced. The rgb argument ends up in keep_alpha of both overrides.
void set_surface(Ifc_Product& product, const Color& face, std::uint8_t rgb) {
    product.face_override = Explicit_Colour{1, face, rgb};
    product.edge_override = derived_edge(face, rgb);
}

// A present of 0 is what marks an override as not set; the grey beside it is filler, and
// get_object_color answers 0 for such a product.
void set_defaults(Ifc_Product& product) {
    product.face_override = Explicit_Colour{0, default_grey, 0};
    product.edge_override = Explicit_Colour{0, default_grey, 0};
}

// A null record is passed over instead of being written through.
void write_colour(Colour_Record* out, const Color& c) {
    if (out != nullptr) *out = Colour_Record{c.red, c.green, c.blue, c.alpha};
}

// Visibility modes: 0 hidden, 1 shown opaque, 2 shown transparent.
// Whether a visibility mode is one of the three (0 hidden, 1 opaque, 2 transparent); another
// changes nothing, and the author is told.
bool visibility_mode_known(const Plugin& p, const char* function, std::int32_t mode) {
    // Callers test the mode before they touch a node, so a refused call leaves the view as it was.
    // A mode of 3 is logged as "mode 3 (no such mode)".
    if (mode >= 0 && mode <= 2) return true;
    log_refused_call(p, function, ("mode " + std::to_string(mode) + " (no such mode)").c_str(),
                     "pass 0 to hide, 1 to show opaque, 2 to show transparent; nothing was changed");
    return false;
}

// At most one of the three tests matches. Any other mode falls through silently, which is why the
// exports run visibility_mode_known first.
void show_by_mode(View_Selection& s, Ifc_Tree_Node* node, std::int32_t mode, bool with_descendants) {
    if (mode == 0) s.hide_node(node, with_descendants);
    if (mode == 1) s.show_node(node, with_descendants);
    if (mode == 2) s.set_node_transparent(node, with_descendants);
}

// The two special ids go to the bulk calls of the view's selection object, where with_descendants
// plays no part. Bulk and subtree changes leave the recolouring to the next invalidate, while a
// change to one node alone recolours its product at once.
void set_object_visible_on(Plugin& p, std::uint64_t id, std::int32_t mode, bool with_descendants) {
    IfcRenderer* view = view_of(p);
    // The range is tested again here because the steps below would do nothing for another mode and
    // yet mark the view options as pending.
    if (view == nullptr || mode < 0 || mode > 2) return;
    View_Selection& s = view->selection;
    const PluginContainer& c = *p.container;
    if (id == c.get_selection_id()) {
        if (mode == 0) s.hide_selected();
        if (mode == 1) s.show_selected();
        if (mode == 2) s.set_selected_transparent();
        p.pending_view_options = true;
    } else if (id == c.get_all_objects_id()) {
        if (mode == 0) s.hide_all_without_undo();
        if (mode == 1) s.show_all();
        if (mode == 2) s.set_all_transparent();
        p.pending_view_options = true;
    } else if (Ifc_Tree_Node* node = c.find_object(id)) {
        // The visibility state has to change before the recolouring that follows, since that
        // colours the product by its state at that moment.
        show_by_mode(s, node, mode, with_descendants);
        if (with_descendants)
            p.pending_view_options = true;
        else if (Ifc_Product* product = node->get_product())
            recolour(p, *product);
    }
}

// After a plug-in's selection changed: the view recolours at its next invalidate,
// the other plug-ins hear of it now (the caller is inside its call).
void selection_changed(Plugin& p) {
    p.pending_view_options = true;
    p.container->notify_selection_change(nullptr);
}

// The third argument of select_node takes the descendants along. Selecting a project also notes
// its id in chosen_id, which invalidate prefers to the last selected node; when several projects
// are selected, the last one handled stays. Deselecting leaves chosen_id alone.
void select_subtree(Plugin& p, View_Selection& s, Ifc_Tree_Node* node, bool selected, bool openings) {
    s.select_node(node, selected, true, openings);
    if (selected && node->is_project()) p.chosen_id = node->get_object_id();
}

// The ids of an array the plug-in passes; none for a count of 0, and none for a
// negative count, a null array or a count that runs past the program's memory,
// which are refused and logged.
std::vector<std::uint64_t> id_list(const Plugin& p, const char* function, const std::uint64_t* ids,
                                   std::int32_t count) {
    // The count of 0 is tested first, so an empty list with a null array is accepted without a log
    // entry. A refused array and an empty one look the same to the caller: both give an empty
    // list.
    if (count == 0 || !counted_records(p, function, ids, count, sizeof *ids)) return {};
    return std::vector<std::uint64_t>(ids, ids + count);
}

// The counts of the two colour kinds as assign_color and deactivate_color answer:
// the smaller when both kinds were asked and met objects, else their sum.
std::int32_t kind_count(std::int32_t surfaces, std::int32_t edges) {
    // With 3 surfaces and 2 edges the answer is 2; with 3 surfaces and 0 edges it is 3, because a
    // sum with a zero is just the other count.
    return surfaces > 0 && edges > 0 ? std::min(surfaces, edges) : surfaces + edges;
}

// The products with geometry that assign_color and deactivate_color change: the
// selection, all objects, or the node (and, with option bit 0, its subtree).
template <typename Change>
std::int32_t change_kinds(Plugin& p, std::uint64_t id, std::int32_t kinds, std::int32_t options, Change change) {
    // Index 0 counts the surfaces changed and index 1 the edges.
    std::int32_t counted[2] = {0, 0};
    // Bit 0 of the options matters for a plain object id alone, as targets ignores it for the
    // selection and for all objects.
    for (Ifc_Tree_Node* node : targets(p, id, (options & 1) != 0)) {
        Ifc_Product* product = node->get_product();
        // A node without a product or without geometry is neither changed nor counted, so an
        // answer of 0 can mean that the id names nothing that is drawn.
        if (product == nullptr || !node->has_geometry()) continue;
        // Bit 0 of kinds asks for the surface override and bit 1 for the edge override: 1 is
        // surfaces, 2 edges, 3 both. With neither bit set, nothing changes and the answer is 0.
        for (int kind = 0; kind < 2; ++kind)
            if ((kinds & (1 << kind)) != 0 && change(kind == 0 ? product->face_override : product->edge_override)) {
                // With both kinds asked the product is recoloured after each, so the last
                // colouring sees both new overrides.
                recolour(p, *product);
                ++counted[kind];
            }
    }
    // Asking for both kinds on 5 products counts 5 and 5 and answers 5, not 10: the result is a
    // number of products, not of fields.
    return kind_count(counted[0], counted[1]);
}

// The colours the product is drawn in now: its first per-item record's when it
// has any, else its render record's; false without either.
bool drawn_colours(const Ifc_Product& product, Color& face, Color& edge) {
    // Just the first record is read, so a product whose items differ in colour answers with its
    // first item's. The per-item records take precedence over the solid records, and state_colour
    // must keep the same order.
    if (!product.item_records.empty()) {
        face = product.item_records.front().face_colour;
        edge = product.item_records.front().edge_colour;
        return true;
    }
    // Nothing has been written to face and edge at this point, so a caller must not use them after
    // false.
    if (product.solid_records.empty()) return false;
    face = product.solid_records.front().face_colour;
    edge = product.solid_records.front().edge_colour;
    return true;
}

// The display colour without the selection highlight: coloured for the moment
// as if the product were not selected, read, and coloured back.
bool display_colour(const Plugin& p, Ifc_Product& product, std::int8_t which, Color& out) {
    // The answer comes from the product's own records, so they are rewritten and restored within
    // this one call. No step in between may leave early, or the product would stay drawn without
    // its highlight.
    IfcRenderer* view = view_of(p);
    Color face, edge;
    bool known = false;
    if (view != nullptr && view->colouring != nullptr) {
        // A copy of the options, so that switching the highlight off does not reach the view's own
        // settings.
        Colour_View_Options plain = view->view_options.colours;
        plain.selection_highlight = 0;
        view->colouring(product, plain);
        // The colours have to be read between the two colouring calls: before the first they may
        // hold the highlight, and after the second they hold it again.
        known = drawn_colours(product, face, edge);
        view->colouring(product, view->view_options.colours);
    } else {
        // Without a colouring function there is no way to leave the highlight out, so the records
        // are read as they stand.
        known = drawn_colours(product, face, edge);
    }
    if (!known) return false;
    // The caller lets through 1 and 2 only, so whatever is not the surface is the edge.
    out = which == 1 ? face : edge;
    return true;
}

// The colour the view's state flags choose for the product, when one applies.
bool state_colour(const Plugin& p, Ifc_Product& product, std::int8_t which, Color& out) {
    // Unlike display_colour, this tries the state flags on the product's first record alone and
    // fails when none of them applies, so the caller can tell a state colour from an ordinary one.
    IfcRenderer* view = view_of(p);
    if (view == nullptr) return false;
    const Colour_View_Options& options = view->view_options.colours;
    bool applies = false;
    if (!product.item_records.empty())
        applies = item_record_apply_color(product.item_records.front(), options);
    else if (!product.solid_records.empty())
        applies = render_record_apply_color(product.solid_records.front(), options);
    // The colours are read straight after the flags were applied to the record, and before
    // recolour sets the product's colours again.
    Color face, edge;
    const bool known = applies && drawn_colours(product, face, edge);
    // Runs even when no flag applied, and ahead of the early return, so that each way out from
    // here leaves the product coloured by the view's current options.
    recolour(p, product);
    if (!known) return false;
    out = which == 1 ? face : edge;
    return true;
}

// zoom_to's fit: the selection (with its camera undo entry), all drawable products, or
// the object's subtree; an unknown id leaves the camera.
void zoom_to_id(const Plugin& p, IfcRenderer& view, std::uint64_t object) {
    // The special ids are compared before the lookup, as in targets. An id that matches none of
    // the three branches falls through without moving the camera or redrawing.
    const PluginContainer& c = *p.container;
    if (object == c.get_selection_id())
        view.selection.go_to_selected();
    else if (object == c.get_all_objects_id())
        view.zoom_to_products();
    else if (Ifc_Tree_Node* node = c.find_object(object)) {
        view.selection.zoom_to_node(node);
        view.redraw(false);
    }
}

} // namespace

// The host's callback is asked on each call and the answer is not kept, so a view that appears or
// goes away later is noticed. Null means no callback or no view at present, and callers must test
// for it.
IfcRenderer* view_of(const Plugin& p) {
    const Host_Options& o = p.container->options();
    return o.renderer ? o.renderer() : nullptr;
}

// Null covers both an unknown id and a node that carries no product. The selection and all-objects
// ids are not expanded here, so an export built on this reaches one product at most.
Ifc_Product* product_of(const Plugin& p, std::uint64_t id) {
    Ifc_Tree_Node* node = p.container->find_object(id);
    return node != nullptr ? node->get_product() : nullptr;
}

} // namespace plugin

using namespace plugin;

// ---- colours ----

void set_color(PluginHolder* h, std::uint64_t id, std::uint32_t colour, std::uint8_t transparent) {
    // The lambda captures nothing: the arguments listed after it are handed to it as parameters,
    // in the same order. The other exports follow this pattern, so a new argument has to be added
    // in both places.
    marshalled<void>(
        api_op::set_color, h,
        [](Plugin& p, std::uint64_t object, std::uint32_t value, std::uint8_t see_through) {
            Color face = colour_of(value);
            // The alpha byte packed in the colour is overwritten: 102 is 40 percent of 255, and
            // any non-zero transparent selects it. The colour 0x000000FF with transparent 0 thus
            // becomes an opaque red.
            face.alpha = see_through != 0 ? 102 : 255;
            // The subtree is taken along whenever the id names a single object.
            change_colours(p, object, true, [&face](Ifc_Product& q) { set_surface(q, face, 0); });
        },
        id, colour, transparent);
}

// Touches the one product the id names, without its subtree and without expanding the selection or
// all-objects ids; set_color covers those cases.
void set_color_object(PluginHolder* h, std::uint64_t id, std::uint32_t colour, std::uint8_t transparent) {
    marshalled<void>(
        api_op::set_color_object, h,
        [](Plugin& p, std::uint64_t object, std::uint32_t value, std::uint8_t see_through) {
            Color face = colour_of(value);
            face.alpha = see_through != 0 ? 102 : 255;
            if (Ifc_Product* product = product_of(p, object)) {
                set_surface(*product, face, 0);
                recolour(p, *product);
            }
        },
        id, colour, transparent);
}

// Clears the surface and the edge overrides of the whole subtree. set_object_default_color does
// the same but lets the plug-in leave the descendants out.
void set_default_color(PluginHolder* h, std::uint64_t id) {
    marshalled<void>(
        api_op::set_default_color, h,
        [](Plugin& p, std::uint64_t object) { change_colours(p, object, true, set_defaults); }, id);
}

// The alpha byte of the colour is used as it comes, so 0x00FFFFFF means a white with alpha 0. A
// plug-in that packs just three channels needs set_object_color_rgb.
void set_object_color(PluginHolder* h, std::uint64_t id, std::uint32_t colour, std::uint8_t with_descendants) {
    marshalled<void>(
        api_op::set_object_color, h,
        [](Plugin& p, std::uint64_t object, std::uint32_t value, std::uint8_t below) {
            const Color face = colour_of(value);
            change_colours(p, object, below != 0, [&face](Ifc_Product& q) { set_surface(q, face, 0); });
        },
        id, colour, with_descendants);
}

// The alpha byte is replaced by 255 and keep_alpha is set to 1 on the surface and on the derived
// edge; retrieve_color reports that as flag 1 for an explicit colour.
void set_object_color_rgb(PluginHolder* h, std::uint64_t id, std::uint32_t colour, std::uint8_t with_descendants) {
    marshalled<void>(
        api_op::set_object_color_rgb, h,
        [](Plugin& p, std::uint64_t object, std::uint32_t value, std::uint8_t below) {
            Color face = colour_of(value);
            face.alpha = 255;
            change_colours(p, object, below != 0, [&face](Ifc_Product& q) { set_surface(q, face, 1); });
        },
        id, colour, with_descendants);
}

// The edge override goes too, even one that was set on its own through set_object_edge_color.
void set_object_default_color(PluginHolder* h, std::uint64_t id, std::uint8_t with_descendants) {
    marshalled<void>(
        api_op::set_object_default_color, h,
        [](Plugin& p, std::uint64_t object, std::uint8_t below) {
            change_colours(p, object, below != 0, set_defaults);
        },
        id, with_descendants);
}

// Writes the edge override alone and keeps the alpha that is passed, unlike a derived edge, which
// is opaque. A later surface colour derives the edge again and replaces this one, so a plug-in
// that wants both sets the surface first.
void set_object_edge_color(PluginHolder* h, std::uint64_t id, std::uint32_t colour, std::uint8_t with_descendants) {
    marshalled<void>(
        api_op::set_object_edge_color, h,
        [](Plugin& p, std::uint64_t object, std::uint32_t value, std::uint8_t below) {
            const Color edge = colour_of(value);
            change_colours(p, object, below != 0,
                           [&edge](Ifc_Product& q) { q.edge_override = Explicit_Colour{1, edge, 0}; });
        },
        id, colour, with_descendants);
}

// Drops the edge override and leaves the surface override in force.
void set_object_edge_default_color(PluginHolder* h, std::uint64_t id, std::uint8_t with_descendants) {
    marshalled<void>(
        api_op::set_object_edge_default_color, h,
        [](Plugin& p, std::uint64_t object, std::uint8_t below) {
            change_colours(p, object, below != 0,
                           [](Ifc_Product& q) { q.edge_override = Explicit_Colour{0, default_grey, 0}; });
        },
        id, with_descendants);
}

// Reports a colour that was set explicitly, not the one on screen. For a product in its default
// colours the answer is 0 and the record stays as the plug-in left it.
std::uint8_t get_object_color(PluginHolder* h, std::uint64_t id, Colour_Record* colour) {
    return marshalled<std::uint8_t>(
        api_op::get_object_color, h,
        [](Plugin& p, std::uint64_t object, Colour_Record* out) -> std::uint8_t {
            if (!writable_record(p, "get_object_color", "the colour", out)) return 0;
            const Ifc_Product* product = product_of(p, object);
            if (product == nullptr || product->face_override.present == 0) return 0;
            write_colour(out, product->face_override.colour);
            return 1;
        },
        id, colour);
}

// part is 1 for the surface and 2 for the edge. source picks where the colour comes from: 1 as
// displayed without the highlight, 2 the product's default, 4 the view's state flags, 8 the
// explicit override; another value answers 0. The flag word is 0 except for source 8.
std::uint8_t retrieve_color(PluginHolder* h, std::uint64_t id, Colour_Record* colour, std::uint32_t* flags,
                            std::int8_t part, std::int8_t source) {
    return marshalled<std::uint8_t>(
        api_op::retrieve_color, h,
        [](Plugin& p, std::uint64_t object, Colour_Record* out, std::uint32_t* flag_word, std::int8_t which,
           std::int8_t from) -> std::uint8_t {
            // Both records are checked before any colour is worked out, so a bad flags pointer
            // cannot leave the colour half of the answer written.
            if (!writable_record(p, "retrieve_color", "the colour", out) ||
                !writable_record(p, "retrieve_color", "the flags", flag_word))
                return 0;
            const Ifc_Product* product = product_of(p, object);
            if (product == nullptr || !product->has_geometry() || (which != 1 && which != 2)) return 0;
            // These two sources recolour the product while they read it, so they need it without
            // const. The id was found just above, so the second lookup meets the same product.
            if (from == 1 || from == 4) {
                Color c;
                Ifc_Product& drawn = *product_of(p, object);
                // On failure neither record is written.
                if (!(from == 1 ? display_colour(p, drawn, which, c) : state_colour(p, drawn, which, c)))
                    return 0;
                write_colour(out, c);
                if (flag_word != nullptr) *flag_word = 0;
                return 1;
            }
            if (from == 2) {
                // Grey stands in for whatever get_default_color leaves unset; its result is not
                // consulted here.
                Color face = default_grey, edge = default_grey;
                product->get_default_color(face, edge);
                write_colour(out, which == 1 ? face : edge);
                if (flag_word != nullptr) *flag_word = 0;
                return 1;
            }
            if (from == 8) {
                const Explicit_Colour& c = which == 1 ? product->face_override : product->edge_override;
                // An override that is not set answers 0 instead of reporting the grey filler it
                // holds.
                if (c.present == 0) return 0;
                write_colour(out, c.colour);
                if (flag_word != nullptr) *flag_word = c.keep_alpha != 0 ? 1 : 0;
                return 1;
            }
            return 0;
        },
        id, colour, flags, part, source);
}

// Of the record, only the alpha is used; its red, green and blue have no effect.
void add_color_to_transparency_list(PluginHolder* h, std::uint64_t id, const Colour_Record* colour) {
    marshalled<void>(
        api_op::add_color_to_transparency_list, h,
        [](Plugin& p, std::uint64_t object, const Colour_Record* c) {
            if (!record_given(p, "add_color_to_transparency_list", c, "colour record",
                              "pass the colour whose alpha the object takes") ||
                !readable_record(p, "add_color_to_transparency_list", c))
                return;
            if (Ifc_Product* product = product_of(p, object); product && c)
                p.transparency[product] = c->alpha;
            // The view is given the plug-in's whole table, not just the new entry, so alphas from
            // its earlier calls stay in force.
            if (IfcRenderer* view = view_of(p)) view->alpha_map = p.transparency;
        },
        id, colour);
}

// In options, 1 takes the subtree, 2 keeps the colour each override already holds and 4 keeps its
// flag. With options 3, for instance, the subtree is covered, the colours stay, and the flag is
// taken from rgb. The answer counts products as kind_count describes.
std::int32_t assign_color(PluginHolder* h, std::uint64_t id, Colour_Record colour, std::int32_t rgb,
                          std::int32_t kinds, std::int32_t options) {
    return marshalled<std::int32_t>(
        api_op::assign_color, h,
        [](Plugin& p, std::uint64_t object, Colour_Record c, std::int32_t flag, std::int32_t k,
           std::int32_t o) -> std::int32_t {
            // Keeping both the colour and the flag changes nothing.
            if ((o & 6) == 6) return 0;
            return change_kinds(p, object, k, o, [&](Explicit_Colour& target) {
                if ((o & 2) == 0) target.colour = Color{c.red, c.green, c.blue, c.alpha};
                // Just bit 0 of the flag counts: 3 is stored as 1 and 2 as 0.
                if ((o & 4) == 0) target.keep_alpha = static_cast<std::uint8_t>(flag & 1);
                // The override becomes explicit even when its colour was kept. If it was not set
                // before, the colour it held, such as the default grey, is now the one in force.
                target.present = 1;
                return true;
            });
        },
        id, colour, rgb, kinds, options);
}

// Unlike set_object_default_color this can clear surfaces (kinds 1) or edges (kinds 2) separately,
// and it answers how many products it met. Products that had no override are counted as well,
// since the change reports true for each. Of the options, bit 0 alone has an effect.
std::int32_t deactivate_color(PluginHolder* h, std::uint64_t id, std::int32_t kinds, std::int32_t options) {
    return marshalled<std::int32_t>(
        api_op::deactivate_color, h,
        [](Plugin& p, std::uint64_t object, std::int32_t k, std::int32_t o) {
            return change_kinds(p, object, k, o, [](Explicit_Colour& target) {
                target = Explicit_Colour{0, default_grey, 0};
                return true;
            });
        },
        id, kinds, options);
}

// Answers only while the product has neither a surface nor an edge override; with either one set
// the result is 0 and the record is untouched. To read the default in spite of an override, a
// plug-in uses retrieve_color with source 2.
std::uint8_t get_object_deafult_color(PluginHolder* h, std::uint64_t id, Colour_Record* colour, std::int32_t unused) {
    return marshalled<std::uint8_t>(
        api_op::get_object_deafult_color, h,
        [](Plugin& p, std::uint64_t object, Colour_Record* out, std::int32_t) -> std::uint8_t {
            if (!writable_record(p, "get_object_deafult_color", "the colour", out)) return 0;
            const Ifc_Product* product = product_of(p, object);
            if (product == nullptr || product->face_override.present != 0 || product->edge_override.present != 0)
                return 0;
            Color face = default_grey, edge = default_grey;
            // A failed query may have touched face, so the grey is set again before it is written
            // out.
            if (!product->get_default_color(face, edge)) face = default_grey;
            write_colour(out, face);
            return 1;
        },
        id, colour, unused);
}

// The alpha the view uses for transparent objects. Without a view the answer is 0, which is also a
// possible alpha, so it does not tell the two apart.
std::uint8_t get_transparency(PluginHolder* h) {
    return marshalled<std::uint8_t>(api_op::get_transparency, h, [](Plugin& p) -> std::uint8_t {
        IfcRenderer* view = view_of(p);
        return view != nullptr ? view->view_options.colours.transparent_alpha : 0;
    });
}

// ---- visibility, activity, selection ----

void set_visible(PluginHolder* h, std::uint64_t id, std::int32_t mode) {
    marshalled<void>(
        api_op::set_visible, h,
        [](Plugin& p, std::uint64_t object, std::int32_t m) {
            // A mode that does not exist stops here, before the pending flag is set.
            if (!visibility_mode_known(p, "set_visible", m)) return;
            set_object_visible_on(p, object, m, true);
            // Set for each known mode, even if the id was not found or there is no view, so the
            // next invalidate with a view applies the view options anew.
            p.pending_view_options = true;
        },
        id, mode);
}

// Unlike set_visible, this leaves the pending flag to set_object_visible_on: a single object
// without descendants is recoloured at once, and an unknown id leaves nothing pending.
void set_object_visible(PluginHolder* h, std::uint64_t id, std::int32_t mode, std::uint8_t with_descendants) {
    marshalled<void>(
        api_op::set_object_visible, h,
        [](Plugin& p, std::uint64_t object, std::int32_t m, std::uint8_t below) {
            if (!visibility_mode_known(p, "set_object_visible", m)) return;
            set_object_visible_on(p, object, m, below != 0);
        },
        id, mode, with_descendants);
}

// Works on the one node, without descendants, and does not expand the special ids. The product is
// recoloured here, so this call requests no view-option pass.
void set_visible_object(PluginHolder* h, std::uint64_t id, std::int32_t mode) {
    marshalled<void>(
        api_op::set_visible_object, h,
        [](Plugin& p, std::uint64_t object, std::int32_t m) {
            if (!visibility_mode_known(p, "set_visible_object", m)) return;
            IfcRenderer* view = view_of(p);
            Ifc_Tree_Node* node = p.container->find_object(object);
            if (view == nullptr || node == nullptr) return;
            show_by_mode(view->selection, node, m, false);
            if (Ifc_Product* product = node->get_product()) recolour(p, *product);
        },
        id, mode);
}

void set_visible_many(PluginHolder* h, const std::uint64_t* ids, std::int32_t count, std::int32_t mode) {
    marshalled<void>(
        api_op::set_visible_many, h,
        [](Plugin& p, const std::uint64_t* list, std::int32_t n, std::int32_t m) {
            // A null array with a count is told like any other wrong count, with a view or without.
            const std::vector<std::uint64_t> objects = id_list(p, "set_visible_many", list, n);
            IfcRenderer* view = view_of(p);
            if (view == nullptr) return;
            // The mode is tested once for the whole list, so a wrong one is logged a single time
            // and no node is changed.
            if (list == nullptr || !visibility_mode_known(p, "set_visible_many", m)) return;
            // Each node takes its subtree along, and ids that are not found are skipped without
            // stopping the rest. The special ids are not expanded in a list.
            for (std::uint64_t object : objects)
                if (Ifc_Tree_Node* node = p.container->find_object(object))
                    show_by_mode(view->selection, node, m, true);
            // One flag covers the whole list: the recolouring happens together at the next
            // invalidate, not per object.
            p.pending_view_options = true;
        },
        ids, count, mode);
}

// The counterpart of set_visible_many for the named nodes alone. As no subtree is involved, each
// product is recoloured at once and no view-option pass is requested.
void set_visible_many_objects(PluginHolder* h, const std::uint64_t* ids, std::int32_t count, std::int32_t mode) {
    marshalled<void>(
        api_op::set_visible_many_objects, h,
        [](Plugin& p, const std::uint64_t* list, std::int32_t n, std::int32_t m) {
            // The list is checked before the view is asked for, so a wrong count is logged even
            // when there is no view.
            const std::vector<std::uint64_t> objects = id_list(p, "set_visible_many_objects", list, n);
            IfcRenderer* view = view_of(p);
            if (view == nullptr) return;
            if (!visibility_mode_known(p, "set_visible_many_objects", m)) return;
            for (std::uint64_t object : objects)
                if (Ifc_Tree_Node* node = p.container->find_object(object)) {
                    show_by_mode(view->selection, node, m, false);
                    if (Ifc_Product* product = node->get_product()) recolour(p, *product);
                }
        },
        ids, count, mode);
}

void set_object_active(PluginHolder* h, std::uint64_t id, std::uint8_t active, std::uint8_t with_descendants) {
    marshalled<void>(
        api_op::set_object_active, h,
        [](Plugin& p, std::uint64_t object, std::uint8_t on, std::uint8_t below) {
            IfcRenderer* view = view_of(p);
            // True for one plain object without its subtree. That case recolours its product
            // directly; the others may touch many nodes and wait for invalidate.
            const bool single = object != p.container->get_selection_id() &&
                                object != p.container->get_all_objects_id() && below == 0;
            // When the id is the selection, deactivating removes nodes from the view's selected
            // set during this loop. That works because targets returned a separate list.
            for (Ifc_Tree_Node* node : targets(p, object, below != 0)) {
                // An inactive node is no longer selected, in the view's set either.
                if (on == 0 && view != nullptr && node->is_selected()) view->selection.set_node_selected(node, false);
                node->set_active(on != 0);
                if (single)
                    if (Ifc_Product* product = node->get_product()) recolour(p, *product);
            }
            if (!single) p.pending_view_options = true;
            // Set even when no node was found. invalidate hands it to the host's
            // after_plugin_changes callback and clears it.
            p.pending_activity = true;
        },
        id, active, with_descendants);
}

void select_object(PluginHolder* h, std::uint64_t id, std::uint8_t selected) {
    // Exported as "select", the name a crash report gives it.
    marshalled<void>(
        api_op::select, Api_Handle(h, "select"),
        [](Plugin& p, std::uint64_t object, std::uint8_t on) {
            IfcRenderer* view = view_of(p);
            // Without a view there is no selection to change, so the other plug-ins are not
            // notified either.
            if (view == nullptr) return;
            const PluginContainer& c = *p.container;
            View_Selection& s = view->selection;
            const bool all = object == c.get_all_objects_id();
            // Switching off either special id empties the whole selection in one call, instead of
            // deselecting node by node.
            if ((all || object == c.get_selection_id()) && on == 0) {
                s.clear_selection();
            } else if (all) {
                // Walks the tree itself rather than the id index. Each project met on the way
                // overwrites chosen_id, so with several projects the last one stays.
                for (Smp_Node* n = s.tree != nullptr ? s.tree->first() : nullptr; n != nullptr; n = n->next())
                    select_subtree(p, s, static_cast<Ifc_Tree_Node*>(n), true, true);
            } else if (object == c.get_selection_id()) {
                // The selection grows to the whole subtrees of its nodes.
                for (Ifc_Tree_Node* node : targets(p, object, false))
                    select_subtree(p, s, node, true, true);
            } else if (Ifc_Tree_Node* node = c.find_object(object)) {
                // The remaining case is one plain id: its subtree is selected or deselected,
                // openings included, and the rest of the selection stays as it is.
                select_subtree(p, s, node, on != 0, true);
            }
            // The notice goes out for an unknown id as well, so a listener cannot conclude from it
            // that the set of selected nodes differs.
            selection_changed(p);
        },
        id, selected);
}

// A mode of 0 or below deselects the listed subtrees and a positive one selects them. Earlier
// selections are kept, so a plug-in that wants exactly this list clears the selection first with
// select_object and 0.
void select_many(PluginHolder* h, const std::uint64_t* ids, std::int32_t count, std::int32_t mode) {
    marshalled<void>(
        api_op::select_many, h,
        [](Plugin& p, const std::uint64_t* list, std::int32_t n, std::int32_t m) {
            IfcRenderer* view = view_of(p);
            const std::vector<std::uint64_t> objects = id_list(p, "select_many", list, n);
            // An empty or refused list ends here, before the notice to the other plug-ins. A list
            // whose ids are all unknown passes and does send it.
            if (view == nullptr || objects.empty()) return;
            // Mode 1 takes the openings below; 2 and more only when the view counts
            // them as objects, which select_node asks of the view itself.
            for (std::uint64_t object : objects)
                if (Ifc_Tree_Node* node = p.container->find_object(object))
                    select_subtree(p, view->selection, node, m > 0, m == 1);
            selection_changed(p);
        },
        ids, count, mode);
}

void unselect_openings(PluginHolder* h, std::uint64_t id) {
    marshalled<void>(
        api_op::unselect_openings, h,
        [](Plugin& p, std::uint64_t object) {
            IfcRenderer* view = view_of(p);
            if (view == nullptr) return;
            // Both special ids pass null, which stands for the whole selection; a plain id
            // restricts the change to that node. An unknown id deselects nothing here but still
            // resets the selection's extent.
            const PluginContainer& c = *p.container;
            if (object == c.get_selection_id() || object == c.get_all_objects_id())
                view->selection.unselect_openings(nullptr);
            else if (Ifc_Tree_Node* node = c.find_object(object))
                view->selection.unselect_openings(node);
            else
                view->selection.reset_selection_extent();
            selection_changed(p);
        },
        id);
}

// ---- camera ----

namespace {

// A camera record with a number that is not finite (a record left unset, a division
// by zero in the plug-in) would leave the view drawing nothing until the user resets
// it: such a record is refused and the plug-in told.
template <std::size_t... N> bool all_finite(const double (&... parts)[N]) {
    // Arrays of different lengths may be mixed in one call, since each length is deduced
    // separately. A lone number has to be wrapped in an array of one, as both camera setters do.
    return (std::all_of(parts, parts + N, [](double v) { return std::isfinite(v); }) && ...);
}

// The caller evaluates the numbers and passes the outcome, so one bad record gives one log entry
// however many of its numbers are not finite.
bool camera_fits(const Plugin& p, const char* function, bool finite, const char* advice) {
    if (finite) return true;
    log_refused_call(p, function, "a number that is not finite", advice);
    return false;
}

// Compares with exactly 0, so a very short vector still counts as having a length. A NaN would
// count as well, so the finite check has to come first.
bool has_length(const double (&v)[3]) {
    return v[0] != 0 || v[1] != 0 || v[2] != 0;
}

// A perspective sees between 0 and 180 degrees: a field of view outside drew nothing, and
// the window keeps the perspective's angle in the settings, so the view stayed empty at
// every later start (Show all and Default keep the angle).
constexpr int widest_field_of_view = 179;

// Both ends are allowed: 0 stands for a projection that is no plain angle, and 179 is the widest.
// In a camera record the value is an int8_t, so an angle of 150 stored there arrives as -106 and
// is refused here.
bool field_of_view_fits(const Plugin& p, const char* function, std::int32_t degrees, const char* advice) {
    if (degrees >= 0 && degrees <= widest_field_of_view) return true;
    log_refused_count(p, function, degrees, "not a field of view in degrees", advice);
    return false;
}

} // namespace

// Both limits are themselves allowed. The two camera setters share them, and their refusal texts
// spell the numbers out: 1E-12 to 1E12 as a scale and, divided by 8, 1.25E-13 to 1.25E11 as a
// zoom. A change here needs those texts changed too.
const double plugin::smallest_camera_scale = 1e-12;
const double plugin::largest_camera_scale = 1e12;

// The length unit of the open model in metres, for example 0.001 for millimetres. It is 0 when no
// model of this kind is open, the tree is empty or no project is found; camera_placement then
// works without a unit.
double plugin::model_length_factor(const Plugin& p) {
    const auto* model = dynamic_cast<const Ifc_Tree*>(open_model(p));
    const auto* first = model != nullptr ? static_cast<const Ifc_Tree_Node*>(model->first()) : nullptr;
    const Ifc_Project* project = first != nullptr ? first->find_project() : nullptr;
    return project != nullptr ? project->length_scale : 0;
}

plugin::Camera_Placement plugin::camera_placement(const Camera_Pos& record, double length_factor) {
    // A positive scale counts per length unit of the model: it and the offset taken are
    // divided by that unit in metres. The negative scale get_camera_pos writes is the
    // camera as the view keeps it, the offset as it stands.
    const bool per_unit = record.scale > 0 && length_factor > 0 && std::isfinite(length_factor);
    // With a unit of 0.001, a scale of 2 becomes 2000 and an offset of 1000 becomes 1000000. With
    // a scale of -5 the factor is 1, so the offset stays 1000 and the scale becomes 5.
    const double f = per_unit ? length_factor : 1.0;
    const OpenGL::Vector3d& o = coordinate_offset;
    const OpenGL::Vector3d offset{o.x / f, o.y / f, o.z / f};
    Camera_Placement c;
    // Undoes the addition in get_camera_pos: plug-ins see coordinates with the model's offset, the
    // camera holds them without it.
    c.position = OpenGL::Vector3d{record.eye[0], record.eye[1], record.eye[2]} - offset;
    c.centre = OpenGL::Vector3d{record.target[0], record.target[1], record.target[2]} - offset;
    // The sign is only a marker, so the resulting scale is positive, or 0 when the record holds 0,
    // which camera_record_fault refuses.
    c.scale = record.scale < 0 ? -record.scale : std::fabs(record.scale) / f;
    return c;
}

// Returns null for a record that can be used, else the text for the refusal log. It judges the
// converted placement rather than the raw record, since dividing by the length unit can push an
// acceptable scale out of range. The caller has already refused numbers that are not finite.
const char* plugin::camera_record_fault(const Camera_Pos& record, double length_factor) {
    const Camera_Placement c = camera_placement(record, length_factor);
    // 0 would fail the band test below as well; testing it first gives the plug-in the more exact
    // reason.
    if (c.scale == 0) return "a scale of 0";
    // A positive scale near the largest double, divided by a unit below a metre.
    if (!std::isfinite(c.scale)) return "a scale beyond any number in the model's length unit";
    // The view's own scales, orthographic zoom and perspective alike, lie far inside this band;
    // one outside drew the model as a point or past every plane, and a wheel step or a fit only
    // moved the broken camera on.
    if (c.scale < smallest_camera_scale || c.scale > largest_camera_scale)
        return "a scale outside 1E-12 to 1E12 in the view's units";
    // Codes 1 to 3 are the plan mode and the orthographic projections.
    const bool perspective = record.projection == 0 || record.projection > 3;
    // The orthographic views need no distance between eye and target, so the last test is for
    // perspectives.
    if (!perspective) return nullptr;
    // The position is kept multiplied by the scale and the centre is not, so the centre is scaled
    // before comparing. With a centre of (1, 0, 0) and a scale of 1000, a position of (1000, 0, 0)
    // lies exactly on the target.
    const OpenGL::Vector3d apart = c.position - OpenGL::Vector3d::scaled(c.centre, c.scale);
    // The tolerance grows with the coordinates, as the rounding of a double does: for a largest
    // coordinate of 5000 the limit is 0.000005. The floor of 1 keeps it from shrinking to nothing
    // near the origin.
    const double reach =
        std::max({1.0, std::fabs(c.position.x), std::fabs(c.position.y), std::fabs(c.position.z)});
    if (std::max({std::fabs(apart.x), std::fabs(apart.y), std::fabs(apart.z)}) <= 1e-9 * reach)
        return "a perspective eye on its target";
    return nullptr;
}

void get_camera_pos(PluginHolder* h, Camera_Pos* out) {
    marshalled<void>(
        api_op::get_camera_pos, h,
        [](Plugin& p, Camera_Pos* record) {
            if (!record_given(p, "get_camera_pos", record, "camera record", "pass a record to fill") ||
                !writable_record(p, "get_camera_pos", "the camera", record))
                return;
            IfcRenderer* view = view_of(p);
            if (view == nullptr) return;
            const CentralCam& cam = view->camera;
            // Filled apart and copied in one go at the end, so without a view the plug-in's record
            // stays as it was, and unset fields are zero.
            Camera_Pos r{};
            // The projection field is an int8_t, so the angle is capped before rounding: 65.4 is
            // written as 65 and 150 as 127.
            if (cam.field_of_view >= 30)
                r.projection = static_cast<std::int8_t>(std::lround(std::min(cam.field_of_view, 127.0)));
            else
                r.projection = cam.oblique != 0 ? 3 : 2;
            // The offset is added so that the plug-in reads model coordinates; camera_placement
            // subtracts it again, and the two must stay a pair.
            const OpenGL::Vector3d eye = cam.position + coordinate_offset;
            const OpenGL::Vector3d target = cam.centre + coordinate_offset;
            r.eye[0] = eye.x, r.eye[1] = eye.y, r.eye[2] = eye.z;
            r.angles[0] = cam.angle_x, r.angles[1] = cam.angle_y, r.angles[2] = cam.angle_z;
            // The minus sign marks the scale as the view's own, so handing the record back
            // restores it without dividing by the length unit: 5 is written as -5 and read as 5.
            r.scale = -cam.scale;
            r.target[0] = target.x, r.target[1] = target.y, r.target[2] = target.z;
            *record = r;
        },
        out);
}

void set_camera_pos(PluginHolder* h, const Camera_Pos* in) {
    marshalled<void>(
        api_op::set_camera_pos, h,
        [](Plugin& p, const Camera_Pos* record) {
            // Each check from here down to the fault test runs before the first write to the
            // camera, so a refused record leaves the view unchanged.
            if (!record_given(p, "set_camera_pos", record, "camera record", "pass a camera record")) return;
            IfcRenderer* view = view_of(p);
            if (view == nullptr || !readable_record(p, "set_camera_pos", record)) return;
            // all_finite takes arrays only, hence the array of one.
            const double scale[1] = {record->scale};
            if (!camera_fits(p, "set_camera_pos", all_finite(record->eye, record->angles, record->target, scale),
                             "pass a record get_camera_pos filled, changed to finite numbers"))
                return;
            // Codes 0 to 3 name a projection, the rest a perspective's angle (int8_t: up to 127).
            if (!field_of_view_fits(
                    p, "set_camera_pos", record->projection,
                    "pass a projection 0-3 or a perspective's field of view of 4 to 127 degrees"))
                return;
            // Read once and used for both the fault test and the placement, so the values that
            // were checked are the ones that get set.
            const double length_factor = model_length_factor(p);
            if (const char* fault = camera_record_fault(*record, length_factor)) {
                log_refused_call(
                    p, "set_camera_pos", fault,
                    "pass a scale of 1E-12 to 1E12 (its size) and, for a perspective, an eye apart from "
                    "the target (a record get_camera_pos filled is one)");
                return;
            }
            CentralCam& cam = view->camera;
            const Host_Options& o = p.container->options();
            // The projection is switched before the placement is written. The other way round, a
            // mode that brings its own camera could overwrite the eye and target of the record.
            if (o.set_camera_projection) {
                // The window switches the mode as its ribbon does (the plan mode with its
                // own camera and colours).
                o.set_camera_projection(record->projection);
            } else {
                // Cleared for each code, since code 3 is the one case that sets it; otherwise an
                // oblique view would stay oblique after a change to another projection.
                cam.oblique = 0;
                switch (record->projection) {
                case 0:
                    cam.field_of_view = 65;
                    break;
                case 1:
                    break; // without a window there is no plan mode
                case 2:
                    cam.field_of_view = 0;
                    break;
                case 3:
                    cam.field_of_view = 0;
                    cam.oblique = 1;
                    break;
                default:
                    // From 4 up the code is itself the angle in degrees, so 45 gives a field of
                    // view of 45. Negative codes were refused above.
                    cam.field_of_view = record->projection;
                    break;
                }
            }
            const Camera_Placement placed = camera_placement(*record, length_factor);
            cam.position = placed.position;
            cam.centre = placed.centre;
            cam.angle_x = record->angles[0], cam.angle_y = record->angles[1], cam.angle_z = record->angles[2];
            cam.scale = placed.scale;
            // The extent is renewed after the scale and position are in place and before the view
            // is told that its camera changed.
            view->update_scene_extent();
            view->camera_changed();
            if (o.update_controls) o.update_controls();
        },
        in);
}

void get_direction_camera(PluginHolder* h, Camera_Direction_Record* out) {
    marshalled<void>(
        api_op::get_direction_camera, h,
        [](Plugin& p, Camera_Direction_Record* record) {
            if (!record_given(p, "get_direction_camera", record, "camera record", "pass a record to fill") ||
                !writable_record(p, "get_direction_camera", "the camera", record))
                return;
            IfcRenderer* view = view_of(p);
            if (view == nullptr) return;
            Camera_Direction d;
            view->camera.get_direction(d);
            // Keeps the division below defined when the camera reports a scale of 0.
            const double scale = d.scale != 0 ? d.scale : 1.0;
            Camera_Direction_Record r{};
            OpenGL::Vector3d position = d.position;
            // Takes the scale out first and adds the offset afterwards, the exact reverse of
            // set_direction_camera. At a scale of 1000, a kept coordinate of 5000 reads as 5 plus
            // the offset.
            position *= 1.0 / scale;
            position += coordinate_offset;
            r.position[0] = position.x, r.position[1] = position.y, r.position[2] = position.z;
            r.direction[0] = d.direction.x, r.direction[1] = d.direction.y, r.direction[2] = d.direction.z;
            r.up[0] = d.up.x, r.up[1] = d.up.y, r.up[2] = d.up.z;
            r.fov = d.field_of_view;
            // A perspective reports a zoom of 1 as it has none of its own; otherwise a scale of 16
            // reads as a zoom of 2, and set_direction_camera multiplies by 8 again.
            r.zoom = r.fov != 0 ? 1.0 : d.scale / 8;
            *record = r;
        },
        out);
}

void set_direction_camera(PluginHolder* h, const Camera_Direction_Record* in) {
    marshalled<void>(
        api_op::set_direction_camera, h,
        [](Plugin& p, const Camera_Direction_Record* record) {
            if (!record_given(p, "set_direction_camera", record, "camera record", "pass a camera record"))
                return;
            IfcRenderer* view = view_of(p);
            if (view == nullptr || !readable_record(p, "set_direction_camera", record)) return;
            const double lens[1] = {record->zoom};
            if (!camera_fits(p, "set_direction_camera", all_finite(record->position, record->direction, record->up, lens),
                             "pass a record get_direction_camera filled, changed to finite numbers"))
                return;
            // Neither vector needs to be of length 1; only a zero one is refused, as it names no
            // direction. This runs after the finite check because a NaN would pass it.
            if (!has_length(record->direction) || !has_length(record->up)) {
                log_refused_call(p, "set_direction_camera", "a direction or up vector of length 0",
                                 "pass the direction the camera looks in and the up vector, neither 0");
                return;
            }
            if (!field_of_view_fits(
                    p, "set_direction_camera", record->fov,
                    "pass 0 for an orthographic camera or a perspective's field of view of 1 to "
                    "179 degrees"))
                return;
            Camera_Direction d;
            // A perspective gets a fixed scale and its zoom is ignored, though the zoom must still
            // be finite. For an orthographic camera a zoom of 2 gives a scale of 16.
            d.scale = record->fov != 0 ? 1000.0 : record->zoom * 8;
            // The orthographic zoom is the view's scale over 8: a zoom of 0 or below, or one
            // outside the view's scales, drew the model as a point or mirrored.
            if (!(d.scale >= smallest_camera_scale && d.scale <= largest_camera_scale)) {
                // The limits named are the camera scale limits divided by 8. A finite zoom so
                // large that the multiplication overflows to infinity ends here too.
                log_refused_call(p, "set_direction_camera", "a zoom outside 1.25E-13 to 1.25E11",
                                 "pass the zoom get_direction_camera filled, or a positive one within it");
                return;
            }
            // The offset is subtracted before the scaling because it is in model units; scaled
            // first, the eye would land in the wrong place.
            d.position = OpenGL::Vector3d{record->position[0], record->position[1], record->position[2]} -
                         coordinate_offset;
            d.position *= d.scale;
            d.direction = {record->direction[0], record->direction[1], record->direction[2]};
            d.up = {record->up[0], record->up[1], record->up[2]};
            d.field_of_view = record->fov;
            view->camera.set_direction(d);
            // A direction camera cannot describe an oblique projection, so one left from an
            // earlier mode is switched off.
            view->camera.oblique = 0;
            view->camera_changed();
        },
        in);
}

void zoom_to(PluginHolder* h, std::uint64_t id) {
    marshalled<void>(
        api_op::zoom_to, h,
        [](Plugin& p, std::uint64_t object) {
            // Without a view the call does nothing.
            if (IfcRenderer* view = view_of(p)) zoom_to_id(p, *view, object);
        },
        id);
}

void zoom_to_in_view(PluginHolder* h, std::uint64_t id, std::int32_t width, std::int32_t height) {
    marshalled<void>(
        api_op::zoom_to_in_view, h,
        [](Plugin& p, std::uint64_t object, std::int32_t w, std::int32_t hh) {
            // A size of 0 or less frames nothing: it left the camera as it was without a word.
            if (w <= 0 || hh <= 0) {
                // Names the width when both sizes are wrong: a width of 0 with a height of -5 is
                // logged as 0.
                log_refused_count(p, "zoom_to_in_view", w <= 0 ? w : hh, "not a size in pixels",
                                  "pass the width and height of the view to frame for, both above 0");
                return;
            }
            IfcRenderer* view = view_of(p);
            if (view == nullptr) return;
            OpenGL::Render* render = view->render();
            if (render == nullptr) {
                zoom_to_id(p, *view, object); // no view size to stand in for yet
                return;
            }
            // The fit reads the render object's size; the GL viewport and the projection
            // come from it again at the next paint, so nothing else needs putting back.
            const int former_w = render->viewport_width(), former_h = render->viewport_height();
            // The size is lent to the render object for the fit alone, so the zoom has to happen
            // between this call and the one that puts the former size back.
            render->set_viewport_size(w, hh);
            zoom_to_id(p, *view, object);
            // A size with a 0 in it means the view had not been given one yet, so there is nothing
            // worth putting back and the requested size stays.
            if (former_w != 0 && former_h != 0) render->set_viewport_size(former_w, former_h);
        },
        id, width, height);
}

void zoom_to_solids(PluginHolder* h, const std::uint64_t* ids, std::int32_t count) {
    marshalled<void>(
        api_op::zoom_to_solids, h,
        [](Plugin& p, const std::uint64_t* list, std::int32_t n) {
            IfcRenderer* view = view_of(p);
            // Built before the view is tested, so a wrong count is logged even without a view.
            const std::vector<std::uint64_t> solids = id_list(p, "zoom_to_solids", list, n);
            if (view == nullptr || solids.empty()) return;
            // The box starts inside out, so the first solid's bounds replace both corners. If no
            // solid contributes, lo.x stays above hi.x, which is how the empty case is recognised
            // below.
            OpenGL::Vector3d lo{DBL_MAX, DBL_MAX, DBL_MAX}, hi{-DBL_MAX, -DBL_MAX, -DBL_MAX};
            for (std::uint64_t solid_id : solids)
                if (OpenGL::Solid* solid = p.ui().solid(solid_id)) {
                    OpenGL::Vector3d a, b;
                    // A solid without bounds is skipped, or it would drag the box to corners that
                    // were not set.
                    if (!solid->get_bounds(a, b)) continue;
                    lo = {std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z)};
                    hi = {std::max(hi.x, b.x), std::max(hi.y, b.y), std::max(hi.z, b.z)};
                }
            // None of the ids names a solid with a box: the camera stays where it is.
            if (lo.x > hi.x) return;
            view->fit_box(lo, hi, 40);
            view->camera_changed();
            view->redraw(false);
        },
        ids, count);
}

void zoom_to_objects(PluginHolder* h, const std::uint64_t* ids, std::int32_t count) {
    marshalled<void>(
        api_op::zoom_to_objects, h,
        [](Plugin& p, const std::uint64_t* list, std::int32_t n) {
            const std::vector<std::uint64_t> objects = id_list(p, "zoom_to_objects", list, n);
            IfcRenderer* view = view_of(p);
            if (view == nullptr) return;
            OpenGL::Vector3d lo{DBL_MAX, DBL_MAX, DBL_MAX}, hi{-DBL_MAX, -DBL_MAX, -DBL_MAX};
            bool found = false;
            for (std::uint64_t object : objects)
                if (Ifc_Tree_Node* node = p.container->find_object(object)) {
                    // Each object widens the same two corners, so the result is one box around all
                    // of them, not a separate fit for each.
                    node->extend_bounds(lo, hi, false);
                    found = true;
                }
            // Nothing known to fit: the camera stays where it is.
            if (!found || lo.x > hi.x) return;
            // Reached only with a box that at least one object filled. The camera is changed
            // first, then announced, then the view is redrawn.
            view->fit_box(lo, hi, 40);
            view->camera_changed();
            view->redraw(false);
        },
        ids, count);
}

void zoom_to_box(PluginHolder* h, const Zoom_Box_Corner* a, const Zoom_Box_Corner* b) {
    marshalled<void>(
        api_op::zoom_to_box, h,
        [](Plugin& p, const Zoom_Box_Corner* first, const Zoom_Box_Corner* second) {
            // Both pointers are checked before either record is read, and both records are checked
            // in full before a node is looked up.
            if (!record_given(p, "zoom_to_box", first, "corner record", "pass both corners") ||
                !record_given(p, "zoom_to_box", second, "corner record", "pass both corners"))
                return;
            IfcRenderer* view = view_of(p);
            if (view == nullptr || !readable_record(p, "zoom_to_box", first) ||
                !readable_record(p, "zoom_to_box", second) ||
                !finite_numbers(p, "zoom_to_box", first->offset, 3,
                                "pass corners of finite offsets, in metres") ||
                !finite_numbers(p, "zoom_to_box", second->offset, 3,
                                "pass corners of finite offsets, in metres"))
                return;
            Ifc_Tree_Node* nodes[2] = {p.container->find_object(first->id), p.container->find_object(second->id)};
            // Both corners are needed to span a box, so one unknown id leaves the camera where it
            // is.
            if (nodes[0] == nullptr || nodes[1] == nullptr) return;
            OpenGL::Vector3d points[2];
            const Zoom_Box_Corner* corners[2] = {first, second};
            for (int i = 0; i < 2; ++i) {
                OpenGL::Vector3d lo{DBL_MAX, DBL_MAX, DBL_MAX}, hi{-DBL_MAX, -DBL_MAX, -DBL_MAX};
                nodes[i]->get_bounds(lo, hi);
                // An object without geometry has no box, so its offset is counted from the origin
                // instead of from the huge starting value.
                if (lo.x > hi.x) lo = {0, 0, 0};
                // A corner is the low corner of the object's box plus the offset: a box starting
                // at (2, 3, 0) with an offset of (1, 0, 0) gives (3, 3, 0).
                points[i] = lo + OpenGL::Vector3d{corners[i]->offset[0], corners[i]->offset[1], corners[i]->offset[2]};
            }
            // The corners may come in any order, since low and high are sorted out per axis: (3,
            // 3, 0) and (1, 5, 2) give a box from (1, 3, 0) to (3, 5, 2).
            const OpenGL::Vector3d lo{std::min(points[0].x, points[1].x), std::min(points[0].y, points[1].y),
                                      std::min(points[0].z, points[1].z)};
            const OpenGL::Vector3d hi{std::max(points[0].x, points[1].x), std::max(points[0].y, points[1].y),
                                      std::max(points[0].z, points[1].z)};
            view->fit_box(lo, hi, 40);
            view->camera_changed();
            view->redraw(false);
        },
        a, b);
}

double get_draw_time(PluginHolder* h) {
    return marshalled<double>(api_op::get_draw_time, h, [](Plugin& p) {
        const IfcRenderer* view = view_of(p);
        // 0 stands for no view, so a plug-in should not divide by the answer untested.
        return view != nullptr ? view->frame.last_frame_time : 0.0;
    });
}

void invalidate(PluginHolder* h) {
    marshalled<void>(api_op::invalidate, h, [](Plugin& p) {
        // Comes before the view test, so a property change left pending is applied even when there
        // is nothing to draw.
        p.apply_pending_property_change();
        IfcRenderer* view = view_of(p);
        if (view == nullptr) {
            // Without a view the selected property is applied for no node. The pending view
            // options and activity flags are not cleared, so they wait for a call made while there
            // is a view.
            p.apply_selected_property(nullptr);
            return;
        }
        if (p.pending_view_options) {
            // Cleared before the options are applied, so a request raised while they are being
            // applied is kept for the next invalidate.
            p.pending_view_options = false;
            view->apply_view_options();
        }
        // Dropped before the pending object changes are applied, so the view does not hold a
        // hovered node across them.
        view->hovered = nullptr;
        // Kept in a local because the host hears of it further down, after the flag has been
        // cleared for the next round.
        const bool activity = p.pending_activity;
        p.pending_activity = false;
        apply_pending_object_changes(p);
        // Looked up after the object changes, so an id that no longer exists gives null, and the
        // last selected node takes its place. A chosen_id of 0 means that none was noted.
        Ifc_Tree_Node* shown = p.chosen_id != 0 ? p.container->find_object(p.chosen_id) : nullptr;
        if (shown == nullptr && !view->selected_nodes.empty()) shown = view->selection.last_selected();
        // The choice counts for one invalidate; without the reset, a project selected once would
        // be shown again after each later change.
        p.chosen_id = 0;
        const Host_Options& o = p.container->options();
        // The node may be null when nothing was chosen or selected, so the host's callback has to
        // cope with that.
        if (o.after_plugin_changes) o.after_plugin_changes(shown, activity);
        p.apply_selected_property(shown);
        // Inside a frame drawn off the screen (a screenshot whose on_draw asks for a redraw),
        // a redraw would start that frame over, and its on_draw again, without end: the
        // screenshot redraws the view once it is taken.
        if (view->frame.offscreen == 0) view->redraw(false);
    });
}
