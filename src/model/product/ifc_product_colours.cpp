// Render records of a product and the colour setters over them.
#include "model/product/ifc_product.h"

#include "geometry/matrix_stack.h"
#include "geometry/tessellation.h"
#include "model/core/ifc_model_globals.h"
#include "model/geometry/ifc_representations.h"
#include "model/product/ifc_product_representation.h"
#include "model/product/ifc_project.h"

#include <cfloat>
#include <cmath>
#include <utility>

namespace {

Item_Record make_item_record(Ifc_Geometric_Representation_Item& g, const Ifc_Mapped_Item& m,
                             const OpenGL::Matrix& matrix) {
    Item_Record r;
    r.item_record = &g.render_record();
    r.matrix = matrix;
    for (int i = 0; i < 3; ++i)
        r.overrides[i] = Colour_Override{static_cast<uint8_t>(m.optional_colours[i].set ? 1 : 0),
                                         m.optional_colours[i].colour};
    r.own_colour = g.explicit_colour.set || m.explicit_colour.set ? 1 : 0;
    r.base_colour =
        !g.explicit_colour.set && m.explicit_colour.set ? m.explicit_colour.colour : g.explicit_colour.colour;
    return r;
}

// A direct item of a representation shared by products, drawn from the item's lists under the
// product's matrix with the colours its placed copy would have had.
Item_Record make_shared_item_record(Ifc_Geometric_Representation_Item& g, const OpenGL::Matrix& matrix) {
    Item_Record r;
    r.item_record = &g.render_record();
    r.matrix = matrix;
    for (int i = 0; i < 3; ++i)
        r.overrides[i] = Colour_Override{static_cast<uint8_t>(g.optional_colours[i].set ? 1 : 0),
                                         g.optional_colours[i].colour};
    r.own_colour = g.explicit_colour.set ? 1 : 0;
    r.base_colour = g.explicit_colour.colour;
    return r;
}

// units: the model units of one unit the matrix places the points in (1 for a product's model
// matrix, the file's length unit for an item's own record).
Render_Record line_record(Ifc_Geometric_Representation_Item& g, const OpenGL::Matrix& matrix, double units) {
    Render_Record r;
    r.draw_weight = 1;
    r.own_colour = g.explicit_colour.set ? 1 : 0;
    r.base_colour = g.explicit_colour.colour;
    // Far out the curve's points are given relative to the corner of their placed box (rounded to
    // whole units): the placement's origin alone may lie far while the points come back near
    // it (map coordinates in the points, the model moved by their middle) or the other way round.
    OpenGL::Vector3d lo{DBL_MAX, DBL_MAX, DBL_MAX}, hi{-DBL_MAX, -DBL_MAX, -DBL_MAX};
    if (g.extend_line_bounds(matrix, lo, hi) && lo.x <= hi.x && std::isfinite(lo.x) && std::isfinite(lo.y) &&
        std::isfinite(lo.z)) {
        if (OpenGL::is_far_from_origin(OpenGL::Vector3d::scaled(lo, units)))
            r.origin = OpenGL::Vector3d{std::round(lo.x), std::round(lo.y), std::round(lo.z)};
    } else {
        r.origin = OpenGL::render_origin_near(OpenGL::Vector3d{matrix.m[12], matrix.m[13], matrix.m[14]});
    }
    OpenGL::Matrix local;
    local.translate(-r.origin.x, -r.origin.y, -r.origin.z);
    local.multiply(matrix);
    const OpenGL::Matrix& drawn = OpenGL::is_zero_vector(r.origin) ? matrix : local;
    if (display_list_compiler != nullptr)
        r.line_list = display_list_compiler->compile_list([&g, &drawn] { g.draw_lines(drawn); });
    return r;
}

// The items the product's own solids were copied from, in the geometry build's order: the items
// of the product's representations that have faces, not reached through a mapped item. Empty
// when the solids no longer follow them one to one (a product cut into pieces).
std::vector<const Ifc_Geometric_Representation_Item*> solid_sources(const Ifc_Product& product) {
    std::vector<const Ifc_Geometric_Representation_Item*> sources;
    if (product.Representation == nullptr) return sources;
    for (const Ifc_Representation* representation : product.Representation->shapes) {
        if (representation == nullptr) continue;
        for (Ifc_Representation_Item* item : representation->Items) {
            if (item == nullptr || dynamic_cast<Ifc_Mapped_Item*>(item) != nullptr) continue;
            const Ifc_Geometric_Representation_Item* g = item->as_geometric_item();
            if (g != nullptr && g->held_face_count() != 0) sources.push_back(g);
        }
    }
    if (sources.size() != product.solids.size()) sources.clear();
    return sources;
}

// The meshes of a representation's direct items whose lists are not compiled: a representation
// products share, or the one a mapped item places. Their faces are left as they are held: with
// packed given, a hold of the packed ones (null for the others) goes beside each mesh.
void gather_shared_meshes(const Ifc_Representation& representation, double scale,
                          std::vector<const OpenGL::Solid*>& meshes,
                          std::vector<OpenGL::Packed_Faces::Owner>* packed) {
    for (Ifc_Representation_Item* item : representation.Items) {
        Ifc_Geometric_Representation_Item* g = item != nullptr ? item->as_geometric_item() : nullptr;
        if (g == nullptr || !g->holds_faces()) continue;
        const Render_Record* record = g->held_render_record();
        if (record == nullptr || (record->draw_weight == 0 && record->face_list == 0)) {
            // Its lists may be made ahead on another thread: their origin is decided first.
            g->decide_placed_origin(scale);
            meshes.push_back(&g->held_mesh());
            if (packed != nullptr) packed->push_back(g->hold_packed_faces());
        }
    }
}

// The meshes of the items reached through the representation's mapped items whose lists are
// not compiled, as build_representation_records reaches them.
void gather_mapped_meshes(const Ifc_Representation& representation, int depth, double scale,
                          std::vector<const OpenGL::Solid*>& meshes,
                          std::vector<OpenGL::Packed_Faces::Owner>* packed) {
    if (depth > max_mapping_depth) return;
    for (Ifc_Representation_Item* item : representation.Items) {
        auto* mapped = dynamic_cast<Ifc_Mapped_Item*>(item);
        const Ifc_Representation* inner = mapped != nullptr ? mapped->mapped_representation() : nullptr;
        if (inner == nullptr) continue;
        gather_mapped_meshes(*inner, depth + 1, scale, meshes, packed);
        gather_shared_meshes(*inner, scale, meshes, packed);
    }
}

// The model units of one of the file's length units: an item's own mesh is kept in file units.
double item_mesh_scale(const Ifc_Product& product) {
    const Ifc_Project* project = product.get_project();
    return project != nullptr && project->length_scale > 0 ? project->length_scale : 1.0;
}

// The item records build_representation_records makes for the representation, counted as it
// walks it: the records of the items reached through mapped items (168 bytes each, one for every
// place a shared mesh is placed) are reserved at their number, not grown by doubling, which left
// a fourth of a product's list unused on average and the lists it outgrew freed between others.
std::size_t count_item_records(const Ifc_Representation& representation, bool own_geometry, int depth) {
    if (depth > max_mapping_depth) return 0;
    std::size_t count = 0;
    for (Ifc_Representation_Item* item : representation.Items) {
        if (item == nullptr) continue;
        auto* mapped = dynamic_cast<Ifc_Mapped_Item*>(item);
        const Ifc_Representation* inner = mapped != nullptr ? mapped->mapped_representation() : nullptr;
        if (inner == nullptr) continue;
        count += count_item_records(*inner, own_geometry, depth + 1);
        for (Ifc_Representation_Item* leaf : inner->Items) {
            Ifc_Geometric_Representation_Item* g = leaf != nullptr ? leaf->as_geometric_item() : nullptr;
            if (g == nullptr) continue;
            // Read without making a mesh: an item without one has no faces, as the build finds.
            if (g->holds_faces())
                count += own_geometry ? 0 : 1;
            else if (g->has_line_geometry())
                ++count;
        }
    }
    return count;
}

} // namespace

void Ifc_Product::meshes_to_compile(std::vector<const OpenGL::Solid*>& meshes,
                                    std::vector<OpenGL::Packed_Faces::Owner>* packed) const {
    if (!needs_rebuild) return;
    for (const auto& solid : solids) {
        meshes.push_back(solid.get());
        if (packed != nullptr) packed->emplace_back();
    }
    if (Representation == nullptr || placements_left_out()) return;
    for (const Ifc_Representation* r : Representation->shapes)
        if (r != nullptr) {
            const double scale = item_mesh_scale(*this);
            if (shared_items != 0 && !own_geometry) gather_shared_meshes(*r, scale, meshes, packed);
            gather_mapped_meshes(*r, 0, scale, meshes, packed);
        }
}

void Ifc_Product::build_representation_records(const Ifc_Representation& representation,
                                               OpenGL::MatrixStack& stack, bool inside_mapping, int depth) {
    if (depth > max_mapping_depth || OpenGL::walk_stopped()) return;
    for (Ifc_Representation_Item* item : representation.Items) {
        if (item == nullptr) continue;
        auto* mapped = dynamic_cast<Ifc_Mapped_Item*>(item);
        const Ifc_Representation* inner = mapped != nullptr ? mapped->mapped_representation() : nullptr;
        if (inner == nullptr) {
            Ifc_Geometric_Representation_Item* g = item->as_geometric_item();
            if (!inside_mapping && mapped == nullptr && g != nullptr && g->has_line_geometry())
                solid_records.push_back(line_record(*g, stack.top(), 1.0));
            else if (!inside_mapping && mapped == nullptr && g != nullptr && shared_items != 0 &&
                     !own_geometry && g->holds_faces()) {
                g->decide_placed_origin(item_mesh_scale(*this));
                g->compile_display_lists();
                item_records.push_back(make_shared_item_record(*g, stack.top()));
            }
            continue;
        }
        stack.push_top();
        mapped->apply_mapping(stack.top());
        build_representation_records(*inner, stack, true, depth + 1);
        for (Ifc_Representation_Item* leaf : inner->Items) {
            Ifc_Geometric_Representation_Item* g = leaf != nullptr ? leaf->as_geometric_item() : nullptr;
            if (g == nullptr) continue;
            if (g->holds_faces()) {
                g->decide_placed_origin(item_mesh_scale(*this));
                g->compile_display_lists();
                if (!own_geometry) item_records.push_back(make_item_record(*g, *mapped, stack.top()));
            } else if (g->has_line_geometry()) {
                if (g->render_record().line_list == 0) {
                    const Render_Record lines = line_record(*g, OpenGL::Matrix(), item_mesh_scale(*this));
                    g->render_record().origin = lines.origin;
                    g->render_record().draw_weight = lines.draw_weight;
                    g->render_record().own_colour = lines.own_colour;
                    g->render_record().base_colour = lines.base_colour;
                    g->render_record().line_list = lines.line_list;
                }
                item_records.push_back(make_item_record(*g, *mapped, stack.top()));
            }
        }
        stack.pop();
    }
}

void Ifc_Product::build_render_records() {
    // Each solid keeps the colours its item has from every source, so that the view can show
    // the one the user forces.
    const std::vector<const Ifc_Geometric_Representation_Item*> sources = solid_sources(*this);
    solid_records.reserve(solid_records.size() + solids.size());
    for (std::size_t i = 0; i < solids.size(); ++i) {
        Render_Record record;
        compile_solid_display_lists(*solids[i], record);
        if (!sources.empty())
            for (int k = 0; k < 3; ++k)
                record.overrides[k] =
                    Colour_Override{static_cast<uint8_t>(sources[i]->optional_colours[k].set ? 1 : 0),
                                    sources[i]->optional_colours[k].colour};
        solid_records.push_back(record);
    }
    if (Representation != nullptr && !placements_left_out()) {
        std::size_t items = 0;
        for (const Ifc_Representation* r : Representation->shapes)
            if (r != nullptr) {
                items += count_item_records(*r, own_geometry != 0, 0);
                if (shared_items != 0 && !own_geometry)
                    for (Ifc_Representation_Item* item : r->Items)
                        if (const Ifc_Geometric_Representation_Item* g =
                                item != nullptr ? item->as_geometric_item() : nullptr;
                            g != nullptr && g->holds_faces() && !g->has_line_geometry())
                            ++items;
            }
        item_records.reserve(item_records.size() + items);
    }
    for_each_shape([&](Ifc_Representation& r, OpenGL::MatrixStack& stack) {
        build_representation_records(r, stack, false, 0);
    });
    build_text_objects();
    needs_rebuild = 0;
}

void Ifc_Product::release_display_lists() {
    needs_rebuild = 1;
    const auto release = [](auto& records) {
        for (Render_Record& r : records)
            ::release_display_lists(r);
        records.clear();
    };
    release(section_line_records);
    release(section_cap_records);
    release(solid_records);
    item_records.clear();
}

bool Ifc_Product::get_default_color(OpenGL::Color& face, OpenGL::Color& edge) const {
    return category_default_colour(category, face, edge);
}

namespace {

using OpenGL::Color;

Color with_rgb(const Color& target, const Color& rgb) {
    return Color{rgb.red, rgb.green, rgb.blue, target.alpha};
}

} // namespace

void Ifc_Product::for_each_record(void (*apply)(Color&, Color&, const Color&, const Color&),
                                  const Color& face, const Color& edge) {
    for (Render_Record& r : solid_records)
        apply(r.face_colour, r.edge_colour, face, edge);
    for (Item_Record& r : item_records)
        apply(r.face_colour, r.edge_colour, face, edge);
}

void Ifc_Product::set_color(const Color& face, const Color& edge) {
    for_each_record([](Color& f, Color& e, const Color& a, const Color& b) { f = a, e = b; }, face, edge);
    colours_applied = 1;
}

void Ifc_Product::set_face_colour(const Color& colour) {
    for_each_record([](Color& f, Color&, const Color& a, const Color&) { f = a; }, colour, colour);
    colours_applied = 1;
}

void Ifc_Product::set_face_rgb(const Color& colour) {
    for_each_record([](Color& f, Color&, const Color& a, const Color&) { f = with_rgb(f, a); }, colour,
                    colour);
    colours_applied = 1;
}

void Ifc_Product::set_face_rgb_edge_colour(const Color& face, const Color& edge) {
    for_each_record([](Color& f, Color& e, const Color& a, const Color& b) { f = with_rgb(f, a), e = b; },
                    face, edge);
    colours_applied = 1;
}

void Ifc_Product::set_edge_colour(const Color& colour) {
    for_each_record([](Color&, Color& e, const Color&, const Color& b) { e = b; }, colour, colour);
}

void Ifc_Product::set_edge_rgb(const Color& colour) {
    for_each_record([](Color&, Color& e, const Color&, const Color& b) { e = with_rgb(e, b); }, colour,
                    colour);
}

void Ifc_Product::set_line_rgb(const Color& colour) {
    for (Render_Record& r : section_line_records)
        r.edge_colour = with_rgb(r.edge_colour, colour);
}
