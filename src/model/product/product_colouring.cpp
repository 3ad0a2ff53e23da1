/*
 * Decides the face and edge colour of a product and writes them to its render records. The
 * category pass works in layers: a default colour, then state colours, overrides, selection or
 * hidden openings, edge and alpha limits, revision colours and per-product transparency, with
 * later layers painting over earlier ones. The other pass ignores categories and uses the
 * product's own override or a grey. Both work through two file-level colours that carry values
 * from step to step and from one product to the next, so the order of steps matters and two
 * products must not be coloured at the same time.
 */
#include "model/product/product_colouring.h"

#include "model/core/ifc_model_globals.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"

#include "step/generated/ifc_entity_types.h"

#include <algorithm>

namespace {

using OpenGL::Color;

constexpr Color measured_face{239, 129, 168, 255};
constexpr Color opening_face{179, 186, 57, 26};
constexpr Color selected_face{144, 255, 144, 255};
constexpr Color selected_edge{72, 127, 72, 255};
constexpr Color current_face{96, 255, 96, 255};
constexpr Color dark_green{0, 64, 0, 255};

// Kept between calls, as the renderer's colour pass expects.
Color face_colour{192, 192, 192, 255};
Color edge_colour{192, 192, 192, 255};

// Whole-number halves: 239, 129, 168 becomes 119, 64, 84. The alpha is given by the caller, not
// halved.
Color halved(const Color& c, uint8_t alpha) {
    return Color{static_cast<uint8_t>(c.red / 2), static_cast<uint8_t>(c.green / 2),
                 static_cast<uint8_t>(c.blue / 2), alpha};
}

bool is_opening(const Ifc_Product& p) {
    return p.type_code == IfcOpeningElement || p.type_code == IfcOpeningStandardCase ||
           p.type_code == IfcVoidingFeature;
}

void set_opening_colours(Ifc_Product& p, const Colour_View_Options& v) {
    face_colour = opening_face;
    edge_colour = Color{179, 186, 57, static_cast<uint8_t>(v.edges ? 26 : 0)};
    p.set_color(face_colour, edge_colour);
}

void apply_state_colours(Ifc_Product& p, const Colour_View_Options& v) {
    p.colours_applied = 0;
    for (Render_Record& r : p.solid_records)
        render_record_apply_color(r, v);
    for (Item_Record& r : p.item_records)
        item_record_apply_color(r, v);
    if (p.category == 12) {
        // Taking the minimum only ever lowers the alpha: 255 becomes 26, while a record already at
        // 10 stays at 10.
        for (Render_Record& r : p.solid_records)
            r.face_colour.alpha = std::min<uint8_t>(r.face_colour.alpha, 26);
        for (Item_Record& r : p.item_records)
            r.face_colour.alpha = std::min<uint8_t>(r.face_colour.alpha, 26);
    }
    // The record colours above have replaced the opening tint set earlier, so it is applied again.
    if (is_opening(p)) set_opening_colours(p, v);
}

// Where keep_alpha is set, only the rgb setter is called for the records, yet the shared colour
// takes the whole override including its alpha, and later steps see that.
void apply_overrides(Ifc_Product& p) {
    if (p.face_override.present) {
        face_colour = p.face_override.colour;
        p.face_override.keep_alpha ? p.set_face_rgb(face_colour) : p.set_face_colour(face_colour);
    }
    if (p.edge_override.present) {
        edge_colour = p.edge_override.colour;
        p.edge_override.keep_alpha ? p.set_edge_rgb(edge_colour) : p.set_edge_colour(edge_colour);
    }
}

template <typename Record>
void limit_alphas(Record& r, uint8_t face_alpha, uint8_t edge_alpha, bool mesh_flag) {
    r.face_colour.alpha = std::min(r.face_colour.alpha, face_alpha);
    // Records with the mesh flag keep their edge alpha, so turning edges off does not fade them
    // here.
    if (!mesh_flag) r.edge_colour.alpha = std::min(r.edge_colour.alpha, edge_alpha);
}

template <typename Record> void edges_like_dark_faces(Record& r) {
    // The weights add up to 255, so the result stays within 0 to 255. Grey 192 gives 192 and its
    // edge takes the face colour, alpha included; a pale yellow 255, 255, 100 gives 237 and its
    // edge is left alone.
    const int luminance =
        (76 * r.face_colour.red + 150 * r.face_colour.green + 29 * r.face_colour.blue) / 255;
    if (luminance <= 230) r.edge_colour = r.face_colour;
}

template <typename Record> void lighten_edges(Record& r, float f) {
    Color mixed;
    OpenGL::mix_colour(mixed, r.face_colour, 0xFFFFFF, f);
    // Only the rgb part comes from the mix; the edge keeps its own alpha for limit_alphas to cap.
    r.edge_colour = Color{mixed.red, mixed.green, mixed.blue, r.edge_colour.alpha};
}

// Adjusts edge colours first and caps alphas last, since edges_like_dark_faces copies the face
// alpha into the edge and that copy has to be capped too.
void apply_edges_and_alphas(Ifc_Product& p, const Ifc_Tree_Node& node, const Colour_View_Options& v) {
    const bool light_back = v.back_color == 3 || v.back_color == 4;
    const bool grid_plain = p.type_code == IfcGrid && !p.face_override.present && !p.edge_override.present;
    if (light_back && (v.general_alpha != 255 || node.is_transparent() || grid_plain)) {
        const float f = v.back_color == 3 ? 0.5f : 0.25f;
        for (Render_Record& r : p.solid_records)
            lighten_edges(r, f);
        for (Item_Record& r : p.item_records)
            lighten_edges(r, f);
    }
    uint8_t face_alpha = v.general_alpha;
    uint8_t edge_alpha = v.edges ? 255 : 0;
    // At general alpha 0 the edge cap is lifted to 255 even when the edges option is off.
    if (v.general_alpha == 0) {
        edge_alpha = 255;
        if (!light_back) {
            for (Render_Record& r : p.solid_records)
                edges_like_dark_faces(r);
            for (Item_Record& r : p.item_records)
                edges_like_dark_faces(r);
        }
    }
    if (node.is_transparent()) {
        face_alpha = v.transparent_alpha;
        // The minimum keeps edges that are switched off at 0; a cap of 255 drops to 64, 32 or 26
        // depending on the background.
        edge_alpha = std::min<uint8_t>(edge_alpha, v.back_color == 3 ? 64 : v.back_color == 4 ? 32 : 26);
    } else {
        face_alpha = v.opaque_alpha;
    }
    for (Render_Record& r : p.solid_records)
        limit_alphas(r, face_alpha, edge_alpha, r.mesh_flag != 0);
    // An item record without a source record counts as having no mesh flag, so its edge alpha is
    // capped.
    for (Item_Record& r : p.item_records)
        limit_alphas(r, face_alpha, edge_alpha, r.item_record != nullptr && r.item_record->mesh_flag != 0);
}

// Only the states chosen in the filter count, and the first match in the chain wins. A product
// with new geometry and new properties shows blue when both are in the filter, but orange when
// only the properties are. A product with no state in the filter gets alpha 0.
void apply_revision_colours(Ifc_Product& p, const Colour_View_Options& v) {
    const uint32_t common = p.revision_state & v.revision_filter;
    const uint8_t edge_alpha = v.edges ? v.general_alpha : 0;
    const uint8_t thin = v.edges ? 26 : 0;
    if (common == 0) {
        face_colour.alpha = edge_colour.alpha = 0;
    } else if (common & revision_deleted) {
        face_colour = {250, 74, 46, 255}, edge_colour = {174, 0, 0, 255};
    } else if (common & revision_added) {
        face_colour = {74, 133, 230, 255}, edge_colour = {0, 56, 153, 255};
    } else if (common & revision_geometry_old) {
        face_colour = {255, 0, 0, 26}, edge_colour = {128, 0, 0, thin};
    } else if (common & revision_geometry_new) {
        face_colour = {0, 0, 255, 26}, edge_colour = {0, 0, 128, thin};
    } else if (common & (revision_material_old | revision_material_new)) {
        face_colour = {97, 215, 210, 255}, edge_colour = {20, 138, 133, edge_alpha};
    } else if (common & (revision_properties_old | revision_properties_new)) {
        face_colour = {255, 128, 0, 255}, edge_colour = {179, 51, 0, edge_alpha};
    } else {
        // States not named above give white faces and grey edges, with the alphas left by the
        // previous steps.
        face_colour = {255, 255, 255, face_colour.alpha}, edge_colour = {128, 128, 128, edge_colour.alpha};
    }
    p.set_color(face_colour, edge_colour);
}

// Steps after the category colours: the chosen state, overrides, selection, edges and revisions.
// Returns false when the selection ends the colouring early.
bool colour_by_state(Ifc_Product& p, const Ifc_Tree_Node& node, const Colour_View_Options& v) {
    if (v.state_colours) apply_state_colours(p, v);
    apply_overrides(p);
    // A highlighted product returns early, so the alpha caps and revision colours below do not
    // touch the highlight.
    if (node.is_selected() && !p.measured && v.selection_highlight) {
        const bool current = v.current_node == &node;
        face_colour = current ? current_face : selected_face;
        edge_colour = current ? dark_green : selected_edge;
        if (node.is_transparent()) {
            face_colour.alpha = v.transparent_alpha;
            edge_colour.alpha = 255;
            p.set_color(face_colour, edge_colour);
        } else {
            p.set_face_rgb_edge_colour(face_colour, edge_colour);
        }
        return false;
    }
    // Tested after the selection, so a selected opening is still highlighted while openings are
    // switched off.
    if (!v.openings && is_opening(p)) {
        face_colour.alpha = edge_colour.alpha = 0;
        p.set_color(face_colour, edge_colour);
        return false;
    }
    apply_edges_and_alphas(p, node, v);
    if (v.revision_colouring) apply_revision_colours(p, v);
    return true;
}

} // namespace

// A product normally takes its parent's category, so parts look like the whole: category 9 under a
// parent of category 3 gives 3. It keeps its own when it is 4 or 5, when the parent is a site or
// of category 7, or when there is no parent product. Only the direct parent is looked at.
int colour_category(const Ifc_Product& p) {
    const auto* node = p.tree_node;
    const auto* parent = node != nullptr ? static_cast<const Ifc_Tree_Node*>(node->parent()) : nullptr;
    const Ifc_Product* parent_product = parent != nullptr ? parent->get_product() : nullptr;
    if (parent_product != nullptr && parent_product->category != 7 && parent->type_code != IfcSite &&
        p.category != 4 && p.category != 5)
        return parent_product->category;
    return p.category;
}

void color_product_by_category(Ifc_Product& p, const Colour_View_Options& v) {
    const Ifc_Tree_Node* node = p.tree_node;
    if (p.measured) {
        face_colour = measured_face;
        edge_colour = halved(measured_face, 255);
        p.set_color(face_colour, edge_colour);
    } else if (node == nullptr || !node->is_visible() || !node->is_active()) {
        // Only the alphas change; the rgb values are those left by the previously coloured
        // product, which does not matter at alpha 0.
        face_colour.alpha = edge_colour.alpha = 0;
        p.set_color(face_colour, edge_colour);
    } else {
        category_default_colour(colour_category(p), face_colour, edge_colour);
        if (is_opening(p))
            set_opening_colours(p, v);
        else
            p.set_color(face_colour, edge_colour);
        colour_by_state(p, *node, v);
        // This runs whatever colour_by_state returned, so a selected product gets the transparent
        // alpha as well. With a face override, faces and edges both take that colour; without one,
        // they keep what the last step left in the shared colours.
        if (v.per_product_transparency) {
            if (p.face_override.present) face_colour = edge_colour = p.face_override.colour;
            face_colour.alpha = edge_colour.alpha = v.transparent_alpha;
            p.set_color(face_colour, edge_colour);
        }
    }
    apply_section_line_colour(p, v);
}

void color_product_own(Ifc_Product& p, const Colour_View_Options& v) {
    const Ifc_Tree_Node* node = p.tree_node;
    // Unlike the category pass, the visible flag is not consulted here.
    if (node == nullptr || !node->is_active() || p.type_code == IfcSpace) {
        face_colour.alpha = edge_colour.alpha = 0;
    } else if (node->is_selected() && !p.measured && v.selection_highlight) {
        face_colour = selected_face;
        edge_colour = dark_green;
    } else {
        face_colour = p.face_override.present ? p.face_override.colour : Color{192, 192, 192, 255};
        // A face with alpha 0 passes its colour on unchanged so that the edge disappears too.
        // Otherwise grey 192 gives an edge of 96 with alpha 32.
        edge_colour = face_colour.alpha == 0 ? face_colour : halved(face_colour, 32);
    }
    p.set_color(face_colour, edge_colour);
    if (is_opening(p)) set_opening_colours(p, v);
}

void apply_section_line_colour(Ifc_Product& p, const Colour_View_Options& v) {
    if (p.section_line_records.empty()) return;
    // Mode 2 ends here, so neither state colours nor overrides can change the fixed line colour.
    if (v.line_colour_mode == 2) {
        p.set_line_rgb(v.fixed_line_colour);
        return;
    }
    // Local colours are used so that the shared pair keeps the values chosen for the product's
    // faces and edges.
    Color face, edge;
    category_default_colour(colour_category(p), face, edge);
    p.set_line_rgb(edge);
    if (v.state_colours)
        for (Render_Record& r : p.section_line_records)
            render_record_apply_color(r, v);
    // Comes last so that in mode 0 the darkened override wins over both the category edge and the
    // state colours.
    if (v.line_colour_mode == 0 && p.face_override.present)
        p.set_line_rgb(halved(p.face_override.colour, 255));
}
