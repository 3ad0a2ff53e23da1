// The exports by which a plug-in adds objects of its own to the open model: new
// products below a product, with triangles and edges it supplies, shown, picked
// and measured like the model's own once its next invalidate has indexed them.
#include "plugins/plugin_api.h"

#include "core/hashes.h"
#include "core/strings_pool.h"
#include "geometry/face.h"
#include "geometry/solid.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "model/registry/ifc_entity_registry.h"
#include "plugins/detail/api_calls.h"
#include "plugins/detail/counted_input.h"
#include "plugins/detail/geometry_walk.h"
#include "plugins/generated/api_operations.h"
#include "render/gl_display_lists.h"
#include "render/ifc_renderer.h"
#include "step/ifc_type_registry.h"

#include "step/generated/ifc_entity_types.h"

#include <cmath>
#include <limits>
#include <memory>

namespace plugin {

void Plugin::reset_geometry() {
    if (geometry) {
        geometry->meshes.clear();
        geometry->product = nullptr;
        geometry->piece = 0;
    }
}

namespace {

Pooled_Text pooled(const char16_t* text) {
    if (current_strings_pool == nullptr) return nullptr;
    return current_strings_pool->add(text != nullptr ? UnicodeString(text) : UnicodeString());
}

// The product of one of the plug-in's own user objects that the index knows; null
// for any other id.
Ifc_Product* own_user_object(const Plugin& p, std::uint64_t id) {
    if (p.user_object_ids.count(id) == 0) return nullptr;
    return product_of(p, id);
}

// A mesh a plug-in walks may change or go: every walk starts again, and lists still being made
// ahead of a first frame are finished first.
void reset_all_walks(const Plugin& p) {
    OpenGL::gl_display_lists().finish_checks_ahead();
    for (Plugin* other : p.container->loaded())
        other->reset_geometry();
}

OpenGL::Vector3d point_of(const double (&xyz)[3]) {
    return {xyz[0], xyz[1], xyz[2]};
}

// The view lets go of the product at once: a frame drawn before the plug-in's
// invalidate must not reach a mesh or product that went.
void forget_in_view(const Plugin& p) {
    if (IfcRenderer* view = view_of(p)) {
        view->hovered = nullptr;
        view->hover_list.clear();
        view->clear_measurement();
        view->rebuild_product_list();
    }
}

std::uint64_t make_user_object(Plugin& p, std::uint64_t parent_id, const char* type_name,
                               const char16_t* name, const char16_t* description) {
    Ifc_Tree_Node* parent = p.container->find_object(parent_id);
    Ifc_Product* parent_product = parent != nullptr ? parent->get_product() : nullptr;
    if (parent_product == nullptr) return 0;
    std::unique_ptr<Ifc_Node> entity(new_empty_entity(parent_product->type_code));
    auto* product = dynamic_cast<Ifc_Product*>(entity.get());
    if (product == nullptr) return 0;
    product->category = parent_product->category;
    product->owning_file = parent_product->owning_file;
    product->owning_file_index = parent_product->owning_file_index;
    product->offset = parent_product->offset;
    product->update_offset_matrix();
    if (type_name != nullptr) {
        const IFC_ENTITY_NAME_type code = find_ifc_type(type_name);
        if (code != ifc_unknown_type) product->type_code = static_cast<int16_t>(code);
    }
    product->name = pooled(name);
    product->description = pooled(description);
    const UnicodeString global_id = UnicodeString(u"TS_") + new_guid_text();
    product->GlobalId = pooled(global_id.c_str());
    Ifc_Tree_Node* node = new_user_tree_node(parent, product);
    if (node == nullptr) return 0;
    entity.release(); // the model's entity table and the node own it now
    parent->append_child(node);
    p.pending_objects_added = true;
    const std::uint64_t id = hash64_wstr(global_id.c_str());
    p.user_object_ids.insert(id);
    return id;
}

std::uint8_t remove_user_object(Plugin& p, std::uint64_t id) {
    Ifc_Tree_Node* node = own_user_object(p, id) != nullptr ? p.container->find_object(id) : nullptr;
    if (node == nullptr) {
        // An object of the model or of another plug-in: refused, and the author told why.
        if (p.container->find_object(id) != nullptr)
            log_refused_call(p, "delete_user_object", "an object this plug-in did not make",
                             "only the plug-in that made an object deletes it");
        return 0;
    }
    if (IfcRenderer* view = view_of(p)) view->selection.select_node(node, false, true, true);
    reset_all_walks(p);
    // The ids of the subtree lead nowhere from now on, not only after the next rebuild.
    Smp_Node* end = node->next_skip_children();
    for (Smp_Node* s = node; s != nullptr && s != end; s = s->next())
        p.container->id_index.erase(static_cast<Ifc_Tree_Node*>(s)->get_object_id());
    node->unlink();
    if (const Host_Options& o = p.container->options(); o.release_removed_nodes)
        o.release_removed_nodes(node);
    delete node;
    forget_in_view(p);
    p.pending_objects_removed = true;
    return 1;
}

std::uint8_t add_triangles(Plugin& p, std::uint64_t id, const Triangle_Record* triangles, std::int32_t count,
                           const Colour_Record* colour) {
    if (!readable_record(p, "add_geometry_user_object", colour)) return 0;
    Ifc_Product* product = own_user_object(p, id);
    if (product == nullptr) return 0;
    // Three corners a triangle: their count must fit the view's 32-bit counts. A null array or
    // a negative count is refused and logged as every other array is.
    if (!counted_records(p, "add_geometry_user_object", triangles, count, sizeof *triangles,
                         std::numeric_limits<std::int32_t>::max() / 3) ||
        count == 0)
        return 0;
    // A corner that is not finite made a box of NaN or infinity for the object, its parents and
    // the whole model: the triangles are refused whole, nothing added.
    for (std::int32_t i = 0; i < count; ++i)
        if (!finite_numbers(p, "add_geometry_user_object", &triangles[i].points[0][0], 9,
                            "pass triangles of finite corners, in the view's coordinates"))
            return 0;
    auto solid = std::make_unique<OpenGL::Solid>();
    for (std::int32_t i = 0; i < count; ++i) {
        const Triangle_Record& t = triangles[i];
        solid->add_triangle(point_of(t.points[0]), point_of(t.points[1]), point_of(t.points[2]));
    }
    if (colour != nullptr) {
        // Red, green and blue as the record declares them; the surface is opaque.
        solid->colour_set = 1;
        solid->colour = OpenGL::Color{colour->red, colour->green, colour->blue, 255};
        solid->second_colour = OpenGL::Color{static_cast<std::uint8_t>(colour->red >> 1),
                                             static_cast<std::uint8_t>(colour->green >> 1),
                                             static_cast<std::uint8_t>(colour->blue >> 1), 255};
        // The view colours products by category; the object's own colour shows as a
        // plug-in colour does.
        product->face_override = Explicit_Colour{1, solid->colour, 0};
        product->edge_override = Explicit_Colour{1, solid->second_colour, 0};
        p.pending_view_options = true;
    }
    reset_all_walks(p);
    product->release_display_lists();
    product->solids.push_back(std::move(solid));
    product->needs_rebuild = 1;
    product->reset_bounding_box();
    return 1;
}

std::uint8_t remove_triangles(Plugin& p, std::uint64_t id) {
    Ifc_Product* product = own_user_object(p, id);
    if (product == nullptr || product->solids.empty()) return 0;
    reset_all_walks(p);
    product->solids.clear();
    product->release_display_lists();
    product->needs_rebuild = 1;
    product->reset_bounding_box();
    p.pending_objects_removed = true;
    if (IfcRenderer* view = view_of(p)) view->selection.select_node(product->tree_node, false, true, true);
    forget_in_view(p);
    return 1;
}

std::uint8_t add_edges(Plugin& p, std::uint64_t id, const Edge_Segment_Record* segments, std::int32_t count) {
    Ifc_Product* product = own_user_object(p, id);
    if (product == nullptr) return 0;
    OpenGL::gl_display_lists().finish_checks_ahead();
    // A null array with a count, or a negative count, is refused and logged (it answered 1, as
    // though edges had been added).
    if (!counted_records(p, "set_geometry_edges_user_object", segments, count, sizeof *segments,
                         std::numeric_limits<std::int32_t>::max() / 2))
        return 0;
    for (std::int32_t i = 0; i < count; ++i)
        if (!finite_numbers(p, "set_geometry_edges_user_object", segments[i].start, 3,
                            "pass segments of finite ends, in the view's coordinates") ||
            !finite_numbers(p, "set_geometry_edges_user_object", segments[i].end, 3,
                            "pass segments of finite ends, in the view's coordinates"))
            return 0;
    if (product->solids.empty()) product->solids.push_back(std::make_unique<OpenGL::Solid>());
    OpenGL::Solid& last = *product->solids.back();
    for (std::int32_t i = 0; i < count; ++i) {
        const OpenGL::Vector3d a = point_of(segments[i].start), b = point_of(segments[i].end);
        const OpenGL::Vector3d d = b - a;
        if (d.x * d.x + d.y * d.y + d.z * d.z < 1e-12) continue;
        last.edges.push_back(a);
        last.edges.push_back(b);
    }
    return count != 0 ? 1 : 0;
}

} // namespace

} // namespace plugin

using namespace plugin;

std::uint64_t create_user_object(PluginHolder* h, std::uint64_t parent, const char* type_name,
                                 const char16_t* name, const char16_t* description) {
    return marshalled<std::uint64_t>(api_op::create_user_object, h, make_user_object, parent, type_name, name,
                                     description);
}

std::uint8_t delete_user_object(PluginHolder* h, std::uint64_t id) {
    return marshalled<std::uint8_t>(api_op::delete_user_object, h, remove_user_object, id);
}

std::uint8_t check_triangle(PluginHolder* h, const Triangle_Record* triangle) {
    return marshalled<std::uint8_t>(
        api_op::check_triangle, h,
        [](Plugin& p, const Triangle_Record* t) -> std::uint8_t {
            if (t == nullptr || !readable_record(p, "check_triangle", t)) return 0;
            // A corner that is not finite gave a normal of NaN, which no length test turns down.
            for (const auto& corner : t->points)
                for (double v : corner)
                    if (!std::isfinite(v)) return 0;
            OpenGL::Vector3f normal;
            return OpenGL::triangle_unit_normal(point_of(t->points[0]), point_of(t->points[1]),
                                                point_of(t->points[2]), normal)
                       ? 1
                       : 0;
        },
        triangle);
}

std::uint8_t add_geometry_user_object(PluginHolder* h, std::uint64_t id, const Triangle_Record* triangles,
                                      std::int32_t count, const Colour_Record* colour) {
    return marshalled<std::uint8_t>(api_op::add_geometry_user_object, h, add_triangles, id, triangles, count,
                                    colour);
}

std::uint8_t delete_geometry_user_object(PluginHolder* h, std::uint64_t id) {
    return marshalled<std::uint8_t>(api_op::delete_geometry_user_object, h, remove_triangles, id);
}

std::uint8_t set_geometry_edges_user_object(PluginHolder* h, std::uint64_t id,
                                            const Edge_Segment_Record* segments, std::int32_t count) {
    return marshalled<std::uint8_t>(api_op::set_geometry_edges_user_object, h, add_edges, id, segments,
                                    count);
}
