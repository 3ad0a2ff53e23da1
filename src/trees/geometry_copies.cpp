#include "trees/detail/geometry_build_stages.h"

#include "core/ifc_config.h"
#include "core/message_format.h"
#include "core/progress_bar.h"
#include "core/ui_services.h"
#include "geometry/face.h"
#include "geometry/face_pool.h"
#include "geometry/feature_edges.h"
#include "geometry/mesh_corners.h"
#include "geometry/solid.h"
#include "geometry/solid_building.h"
#include "geometry/tessellation.h"
#include "model/core/ifc_booleans.h"
#include "model/core/ifc_csg.h"
#include "model/core/ifc_entity_cast.h"
#include "model/core/ifc_placements.h"
#include "model/core/ifc_representation_item.h"
#include "model/geometry/ifc_alignment_layouts.h"
#include "model/geometry/ifc_alignments.h"
#include "model/geometry/ifc_composite_curves.h"
#include "model/geometry/ifc_face_sets.h"
#include "model/geometry/ifc_gradient_curve.h"
#include "model/geometry/ifc_linear_placement.h"
#include "model/geometry/ifc_representations.h"
#include "model/geometry/ifc_spirals.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_product_representation.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_solid_iterator.h"
#include "model/product/ifc_tree_node.h"
#include "platform/processes.h"
#include "platform/worker_threads.h"
#include "step/generated/ifc_entity_types.h"
#include "step/ifc_progress_bar.h"
#include "step/ifc_type_captions.h"
#include "step/step_reader_state.h"
#include "trees/ifc_tree.h"
#include "trees/infrastructure_appliers.h"
#include "trees/model_loading.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace geometry_build_detail {

namespace {

double determinant3(const OpenGL::Matrix& m) {
    const double* a = m.m;
    return a[0] * (a[5] * a[10] - a[9] * a[6]) - a[4] * (a[1] * a[10] - a[9] * a[2]) +
           a[8] * (a[1] * a[6] - a[5] * a[2]);
}

// Items of the product's own representations get placed copies; items reached through
// mapped items stay shared (the product reaches them through its model matrix) and only
// widen the box.
bool add_item_copies(Ifc_Product& product, const Ifc_Representation& representation,
                     const OpenGL::Matrix& matrix, int depth, Box& box, const OpenGL::Mesh_Corners& corners,
                     Copied_Item_Edges* edges) {
    if (depth > max_mapping_depth || OpenGL::walk_stopped()) return false;
    bool reached = false;
    for (Ifc_Representation_Item* item : representation.Items) {
        if (item == nullptr) continue;
        if (auto* mapped = mapped_item(item)) {
            const Ifc_Representation* source = mapped->mapped_representation();
            if (source == nullptr || source == &representation) continue;
            OpenGL::Matrix inner = matrix;
            mapped->apply_mapping(inner);
            reached |= add_item_copies(product, *source, inner, depth + 1, box, corners, edges);
            continue;
        }
        Ifc_Geometric_Representation_Item* geometric = item->as_geometric_item();
        if (geometric == nullptr) continue;
        geometric->held_mesh();
        if (geometric->held_face_count() == 0) continue;
        if (depth > 0) {
            // A shared mesh's box, its faces read as held (packed ones stay packed).
            geometric->read_held_faces([&](const OpenGL::Solid& mesh, const OpenGL::Packed_Faces* packed) {
                OpenGL::Vector3d a, b;
                if (corners.transformed_bounds(mesh, matrix, a, b, packed)) box.include(a, b);
            });
            reached = true;
            continue;
        }
        auto copy = std::make_unique<OpenGL::Solid>();
        // Its normals are formed when move_into_model_space moves it, before anything reads them.
        copy->append_placed_points(geometric->mesh(), matrix, determinant3(matrix) < 0);
        if (edges != nullptr)
            edges->copy_edges(*geometric, *copy);
        else
            copy->append_edges(geometric->mesh());
        copy->colour_set = geometric->explicit_colour.set ? 1 : 0;
        copy->colour = geometric->explicit_colour.colour;
        const OpenGL::Color& c = copy->colour;
        copy->second_colour = {static_cast<uint8_t>(c.red / 2), static_cast<uint8_t>(c.green / 2),
                               static_cast<uint8_t>(c.blue / 2), c.alpha};
        copy->transform_edges(matrix);
        // The item's faces are read again only by the cache and the readers after the load,
        // which find them unpacked as they were.
        if (edges != nullptr && edges->only_copy(*geometric)) geometric->pack_faces();
        OpenGL::Vector3d a, b;
        copy->reset_bounds();
        if (copy->get_bounds(a, b)) box.include(a, b);
        product.solids.push_back(std::move(copy));
        reached = true;
    }
    return reached;
}

// Copies of this many faces or more (3 MiB and their edges) are followed by a trim of the heaps.
constexpr std::size_t trim_after_copied_faces = 32768;

// Past this distance from the origin, in file units (1e13 mm is a thousand times the earth's
// circumference), a placement is no real place: a file that writes 1e308 for every point, or
// whose placements add up to infinity, has nothing the view could show.
constexpr double far_coordinate_limit = 1e13;

} // namespace

// The placement's origin when it is out of range (not finite, or beyond far_coordinate_limit).
bool placed_out_of_range(Ifc_Product& product, OpenGL::Vector3d& origin) {
    if (product.ObjectPlacement == nullptr) return false;
    OpenGL::Matrix matrix;
    product.ObjectPlacement->get_matrix(matrix);
    origin = OpenGL::Vector3d(matrix.m[12], matrix.m[13], matrix.m[14]);
    bool out = false;
    for (double v : matrix.m) {
        // Axes that are no number (a direction read past what a double holds) leave the origin
        // finite: the place is not finite all the same, and is not named by the origin.
        if (!std::isfinite(v)) origin.x = v;
        if (!(std::fabs(v) <= far_coordinate_limit)) out = true;
    }
    return out;
}

// The item as a mapped item, else null. A geometric item never is one, and a mapped item is
// mostly of that class exactly: both are told without a cast down the class tree, which the
// build's planning asked of every item of ten thousand elements, several times over.
Ifc_Mapped_Item* mapped_item(Ifc_Representation_Item* item) {
    if (item->as_geometric_item() != nullptr) return nullptr;
    if (&typeid(*item) == &typeid(Ifc_Mapped_Item)) return static_cast<Ifc_Mapped_Item*>(item);
    return entity_cast<Ifc_Mapped_Item>(item);
}

std::size_t Copied_Item_Edges::slot_of(const Ifc_Geometric_Representation_Item* item) const {
    const std::size_t mask = slots_.size() - 1;
    const auto hash = static_cast<uint64_t>(reinterpret_cast<std::uintptr_t>(item)) * 0x9e3779b97f4a7c15ull;
    for (std::size_t i = static_cast<std::size_t>(hash >> 32) & mask;; i = (i + 1) & mask)
        if (slots_[i] == no_item || items_[slots_[i]] == item) return i;
}

Copied_Item_Edges::Copied_Item_Edges(const Item_Jobs& plan, const std::vector<Ifc_Product*>& built) {
    // Every copy place_item_copies makes, counted as it makes them (at least: a copy that is not
    // made, as when the build stops, leaves the edges with the item), listed first so that the
    // table is made once at its size.
    std::vector<const Ifc_Geometric_Representation_Item*> copied;
    for (Ifc_Product* product : built) {
        if (product->Representation == nullptr || !product->solids.empty()) continue;
        for (Ifc_Representation* representation : product->Representation->shapes) {
            if (representation == nullptr) continue;
            for (Ifc_Representation_Item* item : representation->Items) {
                if (item == nullptr || mapped_item(item) != nullptr) continue;
                Ifc_Geometric_Representation_Item* geometric = item->as_geometric_item();
                if (geometric == nullptr) continue;
                geometric->held_mesh();
                if (geometric->held_face_count() == 0) continue;
                copied.push_back(geometric);
            }
        }
    }
    std::size_t size = 16;
    while (size < 2 * copied.size())
        size *= 2;
    slots_.assign(size, no_item);
    std::vector<uint32_t> counts;
    for (const Ifc_Geometric_Representation_Item* item : copied) {
        uint32_t& slot = slots_[slot_of(item)];
        if (slot == no_item) {
            slot = static_cast<uint32_t>(items_.size());
            items_.push_back(item);
            counts.push_back(0);
        }
        ++counts[slot];
    }
    // The items some mapped item places keep their edges: they are drawn from the item.
    if (!counts.empty())
        for (uint32_t r : plan.reaches)
            if (r % 2 != 0)
                if (const uint32_t slot = slots_[slot_of(plan.tops[r / 2])]; slot != no_item)
                    counts[slot] = 0;
    uses_ = counts;
    left_ = std::make_unique<std::atomic<uint32_t>[]>(counts.size());
    for (std::size_t i = 0; i < counts.size(); ++i)
        left_[i].store(counts[i], std::memory_order_relaxed);
}

void Copied_Item_Edges::after_item_edges() {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->has_line_geometry() || items_[i]->held_mesh().edges.empty())
            left_[i].store(0, std::memory_order_relaxed);
}

void Copied_Item_Edges::mark_shared_items(const std::vector<Ifc_Product*>& built) {
    const auto qualifies = [&](const Ifc_Product& product) {
        if (product.Representation == nullptr || !product.solids.empty() || product.own_geometry != 0)
            return false;
        bool any = false;
        for (const Ifc_Representation* representation : product.Representation->shapes) {
            if (representation == nullptr) continue;
            for (Ifc_Representation_Item* item : representation->Items) {
                if (item == nullptr) continue;
                if (mapped_item(item) != nullptr) return false;
                const Ifc_Geometric_Representation_Item* geometric = item->as_geometric_item();
                if (geometric == nullptr || geometric->held_face_count() == 0) continue;
                const uint32_t slot = slots_[slot_of(geometric)];
                if (slot == no_item || uses_[slot] < 2 || geometric->has_line_geometry() ||
                    geometric->held_mesh().edges.empty())
                    return false;
                any = true;
            }
        }
        return any && !product.placements_left_out();
    };
    for (Ifc_Product* product : built) {
        product->shared_items = 0;
        if (items_.empty() || !qualifies(*product)) continue;
        product->shared_items = 1;
        for (const Ifc_Representation* representation : product->Representation->shapes)
            if (representation != nullptr)
                for (Ifc_Representation_Item* item : representation->Items)
                    if (const Ifc_Geometric_Representation_Item* g =
                            item != nullptr ? item->as_geometric_item() : nullptr;
                        g != nullptr && g->held_face_count() != 0)
                        left_[slots_[slot_of(g)]].store(0, std::memory_order_relaxed);
    }
}

void Copied_Item_Edges::copy_edges(Ifc_Geometric_Representation_Item& item, OpenGL::Solid& copy) {
    // Only the edges are read: the faces stay as held.
    OpenGL::Solid& mesh = item.held_mesh();
    const uint32_t slot = slots_[slot_of(&item)];
    std::atomic<uint32_t>* left = slot != no_item ? &left_[slot] : nullptr;
    if (left == nullptr || left->load(std::memory_order_relaxed) == 0) {
        copy.append_edges(mesh);
        return;
    }
    // The count is of copies still to be made: 1 is this one, and no other thread reads the
    // item's edges any more.
    if (left->load(std::memory_order_acquire) == 1 && copy.edges.empty()) {
        left->store(0, std::memory_order_relaxed);
        copy.take_edges(mesh);
        return;
    }
    copy.append_edges(mesh);
    if (left->fetch_sub(1, std::memory_order_acq_rel) == 1) mesh.edges.clear();
}

bool Copied_Item_Edges::only_copy(const Ifc_Geometric_Representation_Item& item) const {
    if (items_.empty()) return false;
    const uint32_t slot = slots_[slot_of(&item)];
    return slot != no_item && uses_[slot] == 1;
}

void give_back_heap_after_copies(const std::vector<Ifc_Product*>& built) {
    std::size_t faces = 0;
    for (const Ifc_Product* product : built)
        for (const auto& solid : product->solids)
            faces += solid->face_count;
    if (faces >= trim_after_copied_faces) malloc_trim(0);
}

bool place_item_copies(Ifc_Product& product, Box& box, const OpenGL::Mesh_Corners& corners,
                       Copied_Item_Edges* edges) {
    if (product.Representation == nullptr || !product.solids.empty()) return !product.solids.empty();
    if (product.shared_items != 0) {
        // The box of the copies as they would be placed, without making them.
        OpenGL::Vector3d a, b;
        if (!product.shared_item_bounds(a, b, 0)) return false;
        box.include(a, b);
        return true;
    }
    OpenGL::Matrix matrix;
    if (product.ObjectPlacement != nullptr) product.ObjectPlacement->get_matrix(matrix);
    bool reached = false;
    for (Ifc_Representation* representation : product.Representation->shapes)
        if (representation != nullptr)
            reached |= add_item_copies(product, *representation, matrix, 0, box, corners, edges);
    return reached;
}

// Products with a shape of which nothing is drawn because they are placed out of range: each is
// named in the report's left_out (and so in the message of the products left out), which would
// otherwise show an empty view without a word.
void note_products_out_of_range(const std::vector<Ifc_Product*>& built, const std::vector<uint8_t>& reached,
                                Geometry_Build_Report& report) {
    for (std::size_t i = 0; i < built.size(); ++i) {
        Ifc_Product& product = *built[i];
        OpenGL::Vector3d origin;
        if (reached[i] != 0 || product.Representation == nullptr || product.Representation->shapes.empty() ||
            !placed_out_of_range(product, origin))
            continue;
        const Pooled_Text name = product.get_name();
        // Placements that add up past the largest double give infinities, or NaNs where they cancel.
        UnicodeString where = loader_text("txt_coordinates_not_finite", "(not finite)");
        if (OpenGL::is_finite_vector(origin)) {
            char numbers[96];
            std::snprintf(numbers, sizeof numbers, "(%g, %g, %g)", origin.x, origin.y, origin.z);
            where = UnicodeString::from_utf8(numbers);
        }
        const std::string label = "#" + std::to_string(product.file_number) + " " +
                                  ifc_type_caption(product.type_code).to_utf8() + " '" +
                                  (name == nullptr ? std::string() : UnicodeString(name).to_utf8()) + "'";
        report.left_out.push_back(format_message(loader_text("txt_left_out_out_of_range",
                                                             "%s is placed at coordinates out of range %s."),
                                                 {UnicodeString::from_utf8(label), where})
                                      .to_utf8());
    }
}

bool box_out_of_range(const Box& box, double scale) {
    if (box.min.x > box.max.x || box.min.y > box.max.y || box.min.z > box.max.z) return false;
    const double limit = far_box_limit_metres / (scale > 0 ? scale : 1.0);
    for (const OpenGL::Vector3d& corner : {box.min, box.max})
        for (double v : {corner.x, corner.y, corner.z})
            if (!(std::fabs(v) <= limit)) return true;
    return false;
}

void note_products_far_away(const std::vector<Ifc_Product*>& built, const std::vector<uint8_t>& far,
                            const std::vector<Box>& far_boxes, double scale, Geometry_Build_Report& report) {
    for (std::size_t i = 0; i < built.size(); ++i) {
        Ifc_Product& product = *built[i];
        OpenGL::Vector3d origin;
        if (far[i] == 0 || placed_out_of_range(product, origin)) continue;
        const Box& box = far_boxes[i];
        const double s = scale > 0 ? scale : 1.0;
        UnicodeString where = loader_text("txt_coordinates_not_finite", "(not finite)");
        const double corners[] = {box.min.x * s, box.min.y * s, box.min.z * s,
                                  box.max.x * s, box.max.y * s, box.max.z * s};
        if (!box_holds_no_point(box) &&
            std::all_of(std::begin(corners), std::end(corners), [](double v) { return std::isfinite(v); })) {
            char numbers[160];
            std::snprintf(numbers, sizeof numbers, "(%g, %g, %g) - (%g, %g, %g) m", corners[0], corners[1],
                          corners[2], corners[3], corners[4], corners[5]);
            where = UnicodeString::from_utf8(numbers);
        }
        const Pooled_Text name = product.get_name();
        const std::string label = "#" + std::to_string(product.file_number) + " " +
                                  ifc_type_caption(product.type_code).to_utf8() + " '" +
                                  (name == nullptr ? std::string() : UnicodeString(name).to_utf8()) + "'";
        report.left_out.push_back(
            format_message(loader_text("txt_left_out_far_box",
                                       "%s reaches coordinates out of range %s, more than %s m from the "
                                       "origin: it is left out of the view and of the model's box."),
                           {UnicodeString::from_utf8(label), where, UnicodeString::from_utf8("1E9")})
                .to_utf8());
    }
}

namespace {

// The first operator with a mended scale that the representation's mapped items place through,
// nested maps included (each map looked into once); null without one.
const Ifc_Cartesian_Transformation_Operator*
mended_scale_in(const Ifc_Representation* representation, std::unordered_set<const void*>& seen, int depth) {
    if (representation == nullptr || depth > max_mapping_depth || !seen.insert(representation).second)
        return nullptr;
    for (const Ifc_Representation_Item* item : representation->Items) {
        if (item == nullptr || item->item_kind != IfcMappedItem) continue;
        const auto* mapped = static_cast<const Ifc_Mapped_Item*>(item);
        if (mapped->MappingTarget != nullptr && mapped->MappingTarget->scale_mended())
            return mapped->MappingTarget;
        if (mapped->MappingSource == nullptr) continue;
        if (const auto* below = mended_scale_in(mapped->MappingSource->MappedRepresentation, seen, depth + 1))
            return below;
    }
    return nullptr;
}

} // namespace

void note_products_with_mended_scales(const std::vector<Ifc_Product*>& built, Geometry_Build_Report& report) {
    for (const Ifc_Product* product : built) {
        if (product->Representation == nullptr || product->placements_left_out()) continue;
        std::unordered_set<const void*> seen;
        const Ifc_Cartesian_Transformation_Operator* mended = nullptr;
        for (const Ifc_Representation* shape : product->Representation->shapes)
            if (mended == nullptr) mended = mended_scale_in(shape, seen, 0);
        if (mended == nullptr) continue;
        const Pooled_Text name = product->get_name();
        const std::string label = "#" + std::to_string(product->file_number) + " " +
                                  ifc_type_caption(product->type_code).to_utf8() + " '" +
                                  (name == nullptr ? std::string() : UnicodeString(name).to_utf8()) + "'";
        const double scale = mended->scale_as_written.value_or(0);
        char written[40];
        std::snprintf(written, sizeof written, "%g", scale);
        // A scale written past what a double holds is no number: not "nan".
        const UnicodeString scale_text = std::isfinite(scale)
                                             ? UnicodeString::from_utf8(written)
                                             : loader_text("txt_coordinates_not_finite", "(not finite)");
        report.left_out.push_back(
            format_message(loader_text("txt_mapping_scale_mended",
                                       "%s is placed through #%s %s, whose scale %s is not above 0: it is "
                                       "drawn at scale 1."),
                           {UnicodeString::from_utf8(label),
                            UnicodeString::from_utf8(std::to_string(mended->number_as_written)),
                            ifc_type_caption(mended->type_code), scale_text})
                .to_utf8());
    }
}

namespace {

// The items whose mesh is their whole shape: solids, face sets, B-reps and surface models. Curves,
// points, texts, fill areas and boxes draw no faces of their own and name no product here.
bool makes_faces(int16_t type) {
    switch (type) {
    case IfcExtrudedAreaSolid:
    case IfcExtrudedAreaSolidTapered:
    case IfcRevolvedAreaSolid:
    case IfcRevolvedAreaSolidTapered:
    case IfcSurfaceCurveSweptAreaSolid:
    case IfcFixedReferenceSweptAreaSolid:
    case IfcDirectrixCurveSweptAreaSolid:
    case IfcSweptDiskSolid:
    case IfcSweptDiskSolidPolygonal:
    case IfcFacetedBrep:
    case IfcFacetedBrepWithVoids:
    case IfcAdvancedBrep:
    case IfcAdvancedBrepWithVoids:
    case IfcTriangulatedFaceSet:
    case IfcTriangulatedIrregularNetwork:
    case IfcPolygonalFaceSet:
    case IfcShellBasedSurfaceModel:
    case IfcFaceBasedSurfaceModel:
    case IfcBooleanResult:
    case IfcBooleanClippingResult:
    case IfcCsgSolid:
    case IfcBlock:
    case IfcRectangularPyramid:
    case IfcRightCircularCone:
    case IfcRightCircularCylinder:
    case IfcSphere:
        return true;
    default:
        return false;
    }
}

// What a product's representation items gave: the first item of a kind that makes faces, and
// whether any item (of any kind) holds faces. Each map is looked into once.
struct Faces_Found {
    const Ifc_Node* first_maker = nullptr;
    bool faces = false;
};

void look_for_faces(const Ifc_Representation* representation, std::unordered_set<const void*>& seen,
                    int depth, Faces_Found& found) {
    if (representation == nullptr || depth > max_mapping_depth || !seen.insert(representation).second) return;
    for (const Ifc_Representation_Item* item : representation->Items) {
        if (item == nullptr || found.faces) continue;
        if (item->item_kind == IfcMappedItem) {
            const auto* mapped = static_cast<const Ifc_Mapped_Item*>(item);
            if (mapped->MappingSource != nullptr)
                look_for_faces(mapped->MappingSource->MappedRepresentation, seen, depth + 1, found);
            continue;
        }
        const auto* geometric = dynamic_cast<const Ifc_Geometric_Representation_Item*>(item);
        if (geometric == nullptr) continue;
        if (geometric->holds_faces()) found.faces = true;
        if (found.first_maker == nullptr && makes_faces(item->type_code)) found.first_maker = item;
    }
}

} // namespace

void note_products_without_faces(const std::vector<Ifc_Product*>& built,
                                 const std::vector<uint8_t>& copy_failed, Geometry_Build_Report& report) {
    for (std::size_t i = 0; i < built.size(); ++i) {
        const Ifc_Product* product = built[i];
        if (copy_failed[i] != 0 || product->Representation == nullptr || product->placements_left_out())
            continue;
        // An opening's body is what it cuts away from its element, never drawn itself.
        const int16_t type = product->type_code;
        if (type == IfcOpeningElement || type == IfcOpeningStandardCase || type == IfcVoidingFeature)
            continue;
        std::unordered_set<const void*> seen;
        Faces_Found found;
        for (const Ifc_Representation* shape : product->Representation->shapes)
            look_for_faces(shape, seen, 0, found);
        if (found.faces || found.first_maker == nullptr) continue;
        const Pooled_Text name = product->get_name();
        const std::string label = "#" + std::to_string(product->file_number) + " " +
                                  ifc_type_caption(product->type_code).to_utf8() + " '" +
                                  (name == nullptr ? std::string() : UnicodeString(name).to_utf8()) + "' ";
        // One said out of range or far away already has its reason: its faces went with it.
        if (std::any_of(report.left_out.begin(), report.left_out.end(),
                        [&label](const std::string& line) { return line.starts_with(label); }))
            continue;
        report.left_out.push_back(
            format_message(loader_text("txt_left_out_no_faces",
                                       "%s has no faces: its %s makes none of what it is given (no area, no "
                                       "depth, or points that coincide)."),
                           {UnicodeString::from_utf8(label.substr(0, label.size() - 1)),
                            ifc_type_caption(found.first_maker->type_code)})
                .to_utf8());
    }
}

// Every product's mesh box, on the workers: the computed location rows, the model box and the
// views ask for them, and a model placing shared meshes thousands of times would spend a long
// step on one thread computing them on demand.
void compute_mesh_boxes(const std::vector<Ifc_Product*>& products, const OpenGL::Mesh_Corners& corners,
                        const Geometry_Build_Options& options) {
    Build_Progress quiet(options, false);
    run_on_workers(
        products.size(), quiet,
        [&](std::size_t i, int) {
            try {
                products[i]->compute_mesh_bounds(&corners);
            } catch (const std::exception&) {
                // Left unset: the box is computed again when it is asked for.
                OpenGL::init_min_max(products[i]->mesh_min, products[i]->mesh_max);
            }
        },
        0, boxes_per_worker);
}

// Own copies move to model space; shared meshes stay in file units under the product's
// model matrix, which uses the same offset and scale. Each product's own copies are its alone,
// so the products are moved on the workers.
void move_into_model_space(const std::vector<Ifc_Product*>& products, const Box& box, double scale,
                           bool is_model, const Geometry_Build_Options& options) {
    if (is_model)
        global_model_offset = box.min.x > box.max.x ? OpenGL::Vector3d{0, 0, 0}
                                                    : OpenGL::Vector3d{scale * (box.min.x + box.max.x) / 2,
                                                                       scale * (box.min.y + box.max.y) / 2,
                                                                       scale * (box.min.z + box.max.z) / 2};
    OpenGL::Matrix matrix;
    matrix.translate(-global_model_offset.x, -global_model_offset.y, -global_model_offset.z);
    matrix.scale(scale, scale, scale);
    Build_Progress quiet(options, false);
    run_on_workers(
        products.size(), quiet,
        [&](std::size_t i, int) {
            // Their boxes are formed as they move (compute_mesh_boxes and the cuts ask for them).
            for (auto& solid : products[i]->solids)
                solid->transform_with_bounds(matrix);
        },
        0, moves_per_worker);
}

// A file that a project placed (moved, turned or given axes) takes its own copies along, as the
// model matrix of its shared meshes does. After the openings are cut, so that the cuts are made
// where the file was read, as they were before the user moved it.
void place_by_files(const std::vector<Ifc_Product*>& products, const Geometry_Build_Options& options) {
    // Mostly no file is placed: the files are few, and the products of one file neighbours.
    bool any = false;
    const Ifc_File_Frame* last = nullptr;
    for (const Ifc_Product* product : products)
        if (const Ifc_File_Frame* file = product->owning_file; file != nullptr && file != last) {
            last = file;
            if (file->is_placed()) {
                any = true;
                break;
            }
        }
    if (!any) return;
    Build_Progress quiet(options, false);
    run_on_workers(
        products.size(), quiet,
        [&](std::size_t i, int) {
            const Ifc_File_Frame* file = products[i]->owning_file;
            if (file == nullptr || !file->is_placed()) return;
            OpenGL::Matrix m;
            m.multiply(file->placement);
            m.translate(file->position_mm.x / 1000, file->position_mm.y / 1000, file->position_mm.z / 1000);
            m.multiply_axes(file->axes[0], file->axes[1], file->axes[2]);
            for (auto& solid : products[i]->solids) {
                solid->transform(m);
                solid->reset_bounds();
            }
        },
        0, moves_per_worker);
}

} // namespace geometry_build_detail
