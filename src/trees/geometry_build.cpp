#include "trees/geometry_build.h"
#include "core/ifc_config.h"
#include "core/message_format.h"
#include "core/progress_bar.h"
#include "core/text_reason.h"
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
#include "model/core/ifc_model_globals.h"
#include "model/core/ifc_placements.h"
#include "model/core/ifc_representation_item.h"
#include "model/core/ifc_swept_solids.h"
#include "model/geometry/ifc_alignment_layouts.h"
#include "model/geometry/ifc_alignments.h"
#include "model/geometry/ifc_composite_curves.h"
#include "model/geometry/ifc_face_sets.h"
#include "model/geometry/ifc_gradient_curve.h"
#include "model/geometry/ifc_linear_placement.h"
#include "model/geometry/ifc_point_lists.h"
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
#include "trees/detail/geometry_build_stages.h"
#include "trees/ifc_tree.h"
#include "trees/infrastructure_appliers.h"
#include "trees/model_loading.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

using namespace geometry_build_detail;

namespace {

void stage_ended(const Geometry_Build_Options& options, const char* stage) {
    if (options.stage_ended) options.stage_ended(stage);
}

// Puts back the globals the build changes unless it completes; the booleans' test offset always.
struct Globals_Guard {
    double length_scale = current_length_scale;
    OpenGL::Vector3d offset = global_model_offset;
    double test_offset = OpenGL::test_offset;
    double item_metres = item_length_metres;
    bool keep = false;
    Globals_Guard() = default;
    Globals_Guard(const Globals_Guard&) = delete;
    Globals_Guard& operator=(const Globals_Guard&) = delete;
    ~Globals_Guard() {
        OpenGL::test_offset = test_offset;
        item_length_metres = item_metres;
        if (keep) return;
        current_length_scale = length_scale;
        global_model_offset = offset;
    }
};

} // namespace

int default_geometry_workers() {
    return static_cast<int>(std::clamp<unsigned>(usable_processor_count(), 1, max_geometry_workers));
}

namespace {

Ifc_Project* project_of(Ifc_Tree& tree) {
    auto* root = static_cast<Ifc_Tree_Node*>(tree.first());
    return root == nullptr ? nullptr : dynamic_cast<Ifc_Project*>(root->entity);
}

// The products of the tree, each once, in tree order. A product under several nodes keeps its
// first place: the products met are kept in an open-addressed set of their places in the list
// (sorting ten thousand products by address to find the repeated ones cost more than the walk of
// the tree, and a set of addresses on the heap more again). any_opening tells whether a node of
// the tree shows an opening (Ifc_Tree_Node::is_opening), read from the entity the walk reads anyway.
std::vector<Ifc_Product*> tree_products(Ifc_Tree& tree, bool& any_opening) {
    std::vector<Ifc_Product*> products;
    any_opening = false;
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next()) {
        const auto* node = static_cast<Ifc_Tree_Node*>(n);
        if (Ifc_Product* p = node->get_product(); p != nullptr) products.push_back(p);
        if (node->is_opening()) any_opening = true;
    }
    constexpr uint32_t empty = UINT32_MAX;
    int bits = 4;
    while ((std::size_t{1} << bits) < 2 * products.size())
        ++bits;
    std::vector<uint32_t> met(std::size_t{1} << bits, empty);
    const std::size_t mask = met.size() - 1;
    std::size_t kept = 0;
    for (Ifc_Product* product : products) {
        const auto address = static_cast<uint64_t>(reinterpret_cast<std::uintptr_t>(product));
        std::size_t i = static_cast<std::size_t>((address * 0x9E3779B97F4A7C15ull) >> (64 - bits));
        for (;; i = (i + 1) & mask)
            if (met[i] == empty || products[met[i]] == product) break;
        if (met[i] != empty) continue;
        met[i] = static_cast<uint32_t>(kept);
        products[kept++] = product;
    }
    products.resize(kept);
    return products;
}

// "#number Type 'Name'" of a product, as the messages name it.
UnicodeString product_label(const Ifc_Product& product) {
    const Pooled_Text name = product.get_name();
    return UnicodeString::from_utf8("#" + std::to_string(product.file_number) + " " +
                                    ifc_type_caption(product.type_code).to_utf8() + " '" +
                                    (name == nullptr ? std::string() : UnicodeString(name).to_utf8()) + "'");
}

// A line of the products left out in the user's language (fallback while the table lacks key).
std::string left_out_line(const char* key, const char* fallback, const Message_Args& args) {
    return format_message(loader_text(key, fallback), args).to_utf8();
}

// Why a product's mapped items place more than one object may: their count, or a cycle (whose
// count is the cap, which names no count of the file).
std::string mapped_items_past_one_object(const Ifc_Product& product, uint64_t items, bool endless) {
    return endless
               ? left_out_line("txt_left_out_mapped_endless",
                               "%s: its mapped items map themselves again, or nest more than %d deep.",
                               {product_label(product), max_mapping_depth})
               : left_out_line("txt_left_out_mapped_items",
                               "%s: its mapped items place %d items, more than the %d one object may place.",
                               {product_label(product), items, max_placed_items});
}

// Why what a product's mapped items place is past the triangles or the items without faces one
// object may place, or past the room (items) all objects together have left; empty when within.
std::string placed_past_limits(const Ifc_Product& product, const Placed_Count& placed, uint64_t room) {
    if (placed.triangles > max_placed_triangles)
        return left_out_line(
            "txt_left_out_mapped_triangles",
            "%s: its mapped items place %d triangles, more than the %d one object may place.",
            {product_label(product), placed.triangles, max_placed_triangles});
    if (placed.faceless > max_placed_faceless_items)
        return left_out_line("txt_left_out_mapped_faceless",
                             "%s: its mapped items place %d items without faces, more than the %d one object "
                             "may place.",
                             {product_label(product), placed.faceless, max_placed_faceless_items});
    if (placed.items > room)
        return left_out_line(
            "txt_left_out_model_items",
            "%s: its mapped items place %d items beyond the %d all objects together may place.",
            {product_label(product), placed.items, max_model_placed_items});
    return {};
}

// Products the view leaves out, each named in the report with why: the items its mapped items
// place (counted before the build), the triangles they place (counted by multiplying once the item
// meshes are built), the items beyond what all products together may place (in the products'
// order), or a bound of the builders that one of its items passed. Each is marked
// failed; the first two are left out of every later walk (Ifc_Product::placements_left_out).
void leave_out_beyond_limits(const std::vector<Ifc_Product*>& products, const Item_Jobs& plan,
                             const std::vector<UnicodeString>& top_limits, std::vector<uint8_t>& failed,
                             Geometry_Build_Report& report) {
    std::vector<uint8_t> named(products.size(), 0);
    for (const auto& [i, items, endless] : plan.left_out) {
        failed[i] = named[i] = 1;
        // A cycle's count is the cap, which names no count of the file.
        report.left_out.push_back(mapped_items_past_one_object(*products[i], items, endless));
    }
    Placed_Counter counter;
    uint64_t model_items = 0; // placed by the products kept so far
    for (std::size_t i = 0; i < products.size(); ++i) {
        if (named[i] != 0) continue;
        bool placing = false;
        for (uint32_t r = plan.reach_start[i]; r < plan.reach_start[i + 1]; ++r) {
            const uint32_t top = plan.reaches[r] / 2;
            placing = placing || plan.reaches[r] % 2 != 0;
            if (named[i] == 0 && !top_limits[top].is_empty()) {
                named[i] = 1;
                report.left_out.push_back(left_out_line("txt_left_out_not_built", "%s is not built: %s",
                                                        {product_label(*products[i]), top_limits[top]}));
            }
        }
        if (!placing || named[i] != 0 || failed[i] != 0) continue;
        const Placed_Count placed = products[i]->placed_count(counter);
        std::string why = placed_past_limits(*products[i], placed, max_model_placed_items - model_items);
        if (why.empty()) {
            model_items += placed.items;
            continue;
        }
        failed[i] = named[i] = 1;
        products[i]->set_placements_left_out(true);
        report.left_out.push_back(why);
    }
}

// Products whose placement stands at a point along a curve that the curves' budget of steps had no
// room for (the placement's point, or one of those it is placed relative to): each would stand
// where the point was not made, so it is left out and named, as a curve missing such points is.
void leave_out_refused_placements(const std::vector<Ifc_Product*>& products, std::vector<uint8_t>& failed,
                                  Geometry_Build_Report& report) {
    for (std::size_t i = 0; i < products.size(); ++i) {
        const Ifc_Object_Placement* placement = products[i]->ObjectPlacement;
        if (placement == nullptr || !placement->matrix_computed() || !placement->points_refused) continue;
        failed[i] = 1;
        report.left_out.push_back(left_out_line("txt_left_out_not_built", "%s is not built: %s",
                                                {product_label(*products[i]),
                                                 Text_Reason(limit_curve_steps_budget).shown_text()}));
    }
}

// The products' placements and the item jobs, the two walks before any item is built. They share
// nothing: the placements' computation reads the placement chains and their axes and writes each
// placement's kept matrix, the plan reads the products' representations, their mapped items and
// the items' operands and writes only whether a product's placements are left out, which no
// placement reads. With workers to spare the placements are computed on a thread beside the plan
// (the roof grid's 5,000 members: 1.5 ms of placements beside 2.5 ms of the plan's own), done
// before the plan is returned, as the item builds read the placements. A thread the system has
// not run by the plan's end leaves them to this thread: on a busy machine houten kozijnen's plan
// took 4.3 ms at the median where its walk alone takes 0.6, its loading thread waiting for a
// thread that had not begun.
Item_Jobs plan_beside_placements(const std::vector<Ifc_Product*>& products,
                                 const Geometry_Build_Options& options, Build_Progress& progress) {
    if (progress.workers() == 1 || products.size() < placements_beside_plan) {
        compute_placements(products, options);
        return item_jobs(products, progress.quiet());
    }
    std::exception_ptr placements_failed;
    std::atomic<bool> placements_taken{false};
    const auto place = [&] {
        if (placements_taken.exchange(true, std::memory_order_acq_rel)) return;
        try {
            compute_placements(products, options);
        } catch (...) {
            placements_failed = std::current_exception();
        }
    };
    std::optional<Item_Jobs> plan;
    std::exception_ptr plan_failed;
    {
        Helper_Threads beside;
        beside.start(1, [&](int) { place(); });
        try {
            plan.emplace(item_jobs(products, progress.quiet()));
        } catch (...) {
            plan_failed = std::current_exception();
        }
        place();
        beside.close();
    }
    if (plan_failed) std::rethrow_exception(plan_failed);
    if (placements_failed) std::rethrow_exception(placements_failed);
    return std::move(*plan);
}

// Item meshes in file units with their edges, then the placed copies, on the workers; products
// that fail are reported and left without meshes.
bool build_product_meshes(const std::vector<Ifc_Product*>& products, const Geometry_Build_Options& options,
                          Build_Progress& progress, Geometry_Build_Report& report, Box& box,
                          OpenGL::Mesh_Corners& corners, Alignment_Lines& lines,
                          Edge_Buffers_Scope& edge_buffers, bool hulls_when_asked, double scale) {
    std::vector<uint8_t> failed(products.size(), 0);
    const Item_Jobs plan = plan_beside_placements(products, options, progress);
    edge_buffers.ready();
    leave_out_refused_placements(products, failed, report);
    std::vector<UnicodeString> top_limits;
    if (!progress.begin(message_create_geometry, 0, 45) ||
        !build_all_items(products, plan, progress, failed, top_limits, lines))
        return false;
    stage_ended(options, "items");
    leave_out_beyond_limits(products, plan, top_limits, failed, report);
    for (std::string& line : take_item_parts_left_out())
        report.left_out.push_back(std::move(line));
    free_left_out_meshes(plan, failed);
    std::vector<Ifc_Product*> built;
    std::vector<uint32_t> built_index;
    for (std::size_t i = 0; i < products.size(); ++i)
        if (failed[i] == 0) {
            built.push_back(products[i]);
            built_index.push_back(static_cast<uint32_t>(i));
        }
    report.failed += static_cast<uint32_t>(products.size() - built.size());
    if (progress.options().items_built) progress.options().items_built();
    if (!progress.begin(0, 45, 60)) return false;
    // The box corners of the shared meshes are gathered beside the item edges: both only read the
    // item meshes' faces, and the gathering of a few large meshes kept all but one worker idle.
    // The copies of the item meshes are counted beside them too (the roof grid's 5,000 products'
    // representations read cold, a millisecond of the loading thread's after the edges).
    // A thread the system has not run by the edges' end leaves the gathering to this thread.
    bool edges_done = false;
    std::exception_ptr gather_failed;
    std::optional<Copied_Item_Edges> edges;
    {
        Build_Progress quiet = progress.quiet();
        std::atomic<bool> gather_taken{false};
        const auto gather = [&] {
            if (gather_taken.exchange(true, std::memory_order_acq_rel)) return;
            try {
                gather_shared_corners(plan, built_index, quiet, corners, hulls_when_asked);
                edges.emplace(plan, built);
            } catch (...) {
                gather_failed = std::current_exception();
            }
        };
        Helper_Threads beside;
        beside.start(1, [&](int) { gather(); });
        std::vector<Mesh_Point_Table> tables;
        const std::vector<OpenGL::Solid*> meshes = item_meshes(plan, built_index, &tables);
        edges_done = edge_stage(meshes, progress, &tables);
        gather();
        beside.close();
    }
    if (gather_failed) std::rethrow_exception(gather_failed);
    if (!edges_done) return false;
    stage_ended(options, "item_edges");
    // The shared meshes' corners were gathered as addresses into their faces, which kept them out
    // of the edges' peak (the edge stage only reads the faces); the copies' boxes read them as
    // values, in a row, and the cuts below may change the faces. On this thread: the workers woken
    // for it cost AC11's load some 5 per cent of its time.
    for (std::size_t i = 0; i < corners.mesh_count(); ++i)
        corners.copy_values(i);
    std::vector<uint8_t> reached(built.size(), 0), copy_failed(built.size(), 0), far(built.size(), 0);
    std::vector<std::string> copy_reasons(built.size());
    std::vector<Box> far_boxes(built.size());
    std::array<Box, builder_threads + 1> boxes;
    if (!progress.begin(0, 60, 100)) return false;
    edges->after_item_edges();
    edges->mark_shared_items(built);
    const bool done = run_on_workers(
        built.size(), progress,
        [&](std::size_t i, int index) {
            Box own;
            try {
                reached[i] = place_item_copies(*built[i], own, corners, &*edges) ? 1 : 0;
                // A product reaching out of range (a point, a map's origin or an operator's scale
                // of 1E300) would move the model's centre so far that every other lies out of sight.
                // Copies with faces and an empty box have no finite point (a placement or a shape
                // built of a number that is none): nothing of them would be drawn.
                if (reached[i] != 0 && (box_holds_no_point(own) || box_out_of_range(own, scale))) {
                    built[i]->solids.clear();
                    // Its box is no longer that of the items it shares.
                    built[i]->shared_items = 0;
                    built[i]->set_placements_left_out(true);
                    reached[i] = 0;
                    far[i] = 1;
                    far_boxes[i] = own;
                    return;
                }
                boxes[static_cast<std::size_t>(index)].include(own.min, own.max);
            } catch (const std::exception& e) {
                built[i]->solids.clear();
                reached[i] = 0;
                copy_failed[i] = 1;
                copy_reasons[i] = shown_text(e).to_utf8();
            }
        },
        0, copies_per_worker);
    for (std::size_t i = 0; i < built.size(); ++i) {
        report.with_geometry += reached[i];
        report.failed += copy_failed[i] + far[i];
        // A product whose placed copy could not be made (its meshes together past what one mesh
        // holds, or no memory for them) was missing from the view without a word.
        if (copy_failed[i] != 0)
            report.left_out.push_back(left_out_line("txt_left_out_not_built", "%s is not built: %s",
                                                    {product_label(*built[i]),
                                                     UnicodeString::from_utf8(copy_reasons[i])}));
    }
    give_back_heap_after_copies(built);
    note_products_out_of_range(built, reached, report);
    note_products_far_away(built, far, far_boxes, scale, report);
    note_products_with_mended_scales(built, report);
    note_products_without_faces(built, copy_failed, report);
    for (const Box& b : boxes)
        box.include(b.min, b.max);
    if (done) stage_ended(options, "copies");
    return done;
}

// One message for the products left out, their count and the first lines; none in silent mode.
void show_left_out(const Geometry_Build_Report& report) {
    show_products_left_out(report.left_out);
}

// Whether a representation of the product holds a mapped item of its own.
bool places_mapped_items(const Ifc_Product& product) {
    for (const Ifc_Representation* shape : product.Representation->shapes)
        if (shape != nullptr)
            for (const Ifc_Representation_Item* item : shape->Items)
                if (item != nullptr && item->item_kind == IfcMappedItem) return true;
    return false;
}

double length_scale_of(const Ifc_Product& product) {
    const Ifc_Project* project = product.get_project();
    return project != nullptr && project->length_scale > 0 ? project->length_scale : 1.0;
}

// A product's mesh box in model space in metres from the model's origin (the build tests its
// copies' box in file units against the limit over the scale: the same test without the scale), or
// in file units divided by scale.
Box unshifted_box(const OpenGL::Vector3d& min, const OpenGL::Vector3d& max, double scale = 1.0) {
    Box box;
    if (min.x > max.x) return box;
    const OpenGL::Vector3d& o = global_model_offset;
    box.min = OpenGL::Vector3d((min.x + o.x) / scale, (min.y + o.y) / scale, (min.z + o.z) / scale);
    box.max = OpenGL::Vector3d((max.x + o.x) / scale, (max.y + o.y) / scale, (max.z + o.z) / scale);
    return box;
}

// Widens min and max by the meshes of the product's own items under its matrix (model space): the
// copies the build makes of them, for a product that holds none.
void widen_by_own_items(Ifc_Product& product, OpenGL::Vector3d& min, OpenGL::Vector3d& max) {
    OpenGL::Matrix matrix;
    product.get_model_matrix(matrix);
    for (const Ifc_Representation* shape : product.Representation->shapes) {
        if (shape == nullptr) continue;
        for (Ifc_Representation_Item* item : shape->Items) {
            Ifc_Geometric_Representation_Item* g = item != nullptr ? item->as_geometric_item() : nullptr;
            if (g == nullptr) continue;
            g->held_mesh();
            g->read_held_faces([&](const OpenGL::Solid& mesh, const OpenGL::Packed_Faces* packed) {
                OpenGL::Vector3d lo, hi;
                if ((mesh.first_face != nullptr || packed != nullptr) &&
                    OpenGL::Mesh_Corners::faces_transformed_bounds(mesh, packed, matrix, lo, hi)) {
                    min = {std::min(min.x, lo.x), std::min(min.y, lo.y), std::min(min.z, lo.z)};
                    max = {std::max(max.x, hi.x), std::max(max.y, hi.y), std::max(max.z, hi.z)};
                }
            });
        }
    }
}

// The box of the copies the build placed for a product the load left out (its own items' and
// what its mapped items place, Ifc_Product::compute_mesh_bounds), in model space; the product's
// own box stays empty.
void left_out_copies_box(Ifc_Product& product, OpenGL::Vector3d& min, OpenGL::Vector3d& max) {
    product.set_placements_left_out(false);
    product.compute_mesh_bounds();
    min = product.mesh_min;
    max = product.mesh_max;
    widen_by_own_items(product, min, max);
    OpenGL::init_min_max(product.mesh_min, product.mesh_max);
    product.set_placements_left_out(true);
}

} // namespace

void show_products_left_out(const std::vector<std::string>& left_out) {
    if (left_out.empty() || (main_config != nullptr && main_config->silent_mode)) return;
    std::string lines;
    for (std::size_t i = 0; i < left_out.size() && i < left_out_lines_shown; ++i)
        lines += left_out[i] + "\n";
    if (left_out.size() > left_out_lines_shown) lines += "...\n";
    show_warning(message_geometry_left_out, static_cast<uint32_t>(left_out.size()),
                 UnicodeString::from_utf8(lines));
}

std::vector<std::string> leave_out_read_products(std::vector<Ifc_Product*> products) {
    std::sort(products.begin(), products.end(),
              [](const Ifc_Product* a, const Ifc_Product* b) { return a->id < b->id; });
    Geometry_Build_Report report;
    std::vector<std::string> past_limits;
    Placed_Counter counter;
    // What each file's products place together (by the product's file): those without a mark,
    // which decide, and all of them, which tell why a marked product was left out. Products
    // without marks are held to no less than before the marked ones were counted: the load counts
    // them in the tree's order, this in the ids', and a cache with the load's marks shows what the
    // load showed.
    struct File_Placed {
        uint64_t unmarked = 0, all = 0;
    };
    std::unordered_map<const Ifc_File_Frame*, File_Placed> placed;
    std::vector<Ifc_Product*> within;
    std::vector<uint8_t> marked;
    for (Ifc_Product* product : products) {
        if (product->Representation == nullptr) continue;
        // A mark the cache kept. A product placing mapped items is counted here through the one
        // counter; one without them is left to count its own items when first asked (its own
        // triangles past max_placed_triangles), as before.
        const bool places = places_mapped_items(*product);
        const bool decided = product->placements_decided();
        Placed_Count count;
        if (places) count = product->placed_count(counter);
        if (places && !decided) product->set_placements_left_out(count.beyond_limits());
        const bool left_out = (places || decided) && product->placements_left_out();
        if (places) {
            File_Placed& in_file = placed[product->owning_file];
            const uint64_t room = max_model_placed_items - (left_out ? in_file.all : in_file.unmarked);
            std::string why;
            if (count.items > max_placed_items)
                report.left_out.push_back(mapped_items_past_one_object(*product, count.items, count.endless));
            else
                why = placed_past_limits(*product, count, room);
            if (count.items > max_placed_items || !why.empty()) {
                if (!why.empty()) past_limits.push_back(std::move(why));
                product->set_placements_left_out(true);
                continue;
            }
            in_file.all += count.items;
            if (!left_out) in_file.unmarked += count.items;
        }
        within.push_back(product);
        marked.push_back(left_out ? 1 : 0);
    }
    report.left_out.insert(report.left_out.end(), past_limits.begin(), past_limits.end());
    // As the build names them: those placed out of range that draw nothing, then those whose
    // copies reach out of range.
    Geometry_Build_Report far;
    std::vector<uint8_t> reached(within.size(), 0);
    for (std::size_t i = 0; i < within.size(); ++i) {
        Ifc_Product& product = *within[i];
        OpenGL::Vector3d min = product.mesh_min, max = product.mesh_max;
        if (marked[i] != 0) {
            // Left out by the load for where its copies reach: their box names where, walked as
            // far as the counts above let any product's walk go.
            left_out_copies_box(product, min, max);
        } else {
            // A box the cache did not keep is left to be computed when first asked, as before.
            if (min.x == DBL_MAX) {
                product.compute_mesh_bounds();
                min = product.mesh_min;
                max = product.mesh_max;
                OpenGL::init_min_max(product.mesh_min, product.mesh_max);
            }
            // Without copies, its own items are drawn where the build would have placed them.
            if (min.x > max.x && product.solids.empty()) widen_by_own_items(product, min, max);
        }
        if (box_out_of_range(unshifted_box(min, max), 1.0)) {
            product.solids.clear();
            product.shared_items = 0;
            product.set_placements_left_out(true);
            OpenGL::init_min_max(product.mesh_min, product.mesh_max);
            const double scale = length_scale_of(product);
            note_products_far_away({&product}, {1}, {unshifted_box(min, max, scale)}, scale, far);
            continue;
        }
        reached[i] = marked[i] == 0 && min.x <= max.x ? 1 : 0;
        // Placed out of range with nothing of it boxed (its shapes' items without faces): drawn
        // nowhere, and walked no more.
        OpenGL::Vector3d origin;
        if (reached[i] == 0 && marked[i] == 0 && !product.Representation->shapes.empty() &&
            placed_out_of_range(product, origin))
            product.set_placements_left_out(true);
    }
    note_products_out_of_range(within, reached, report);
    report.left_out.insert(report.left_out.end(), far.left_out.begin(), far.left_out.end());
    return std::move(report.left_out);
}

std::uint64_t listed_points(const Ifc_Tree& tree, uint32_t highest_id) {
    std::uint64_t points = 0;
    const uint32_t count = std::min(tree.entities.count(), highest_id + 1);
    // By the entities' own classes (no class derives from the point lists'): a walk of one
    // comparison an entity, beside the property rows on models of up to 125,000 ids.
    for (uint32_t id = 0; id < count; ++id) {
        const Ifc_Node* entity = tree.entities.at(static_cast<int32_t>(id));
        if (entity == nullptr) continue;
        const std::type_info& kind = typeid(*entity);
        if (kind == typeid(Ifc_Cartesian_Point_List_3D))
            points += static_cast<const Ifc_Cartesian_Point_List_3D*>(entity)->point_count();
        else if (kind == typeid(Ifc_Cartesian_Point_List_2D))
            points += static_cast<const Ifc_Cartesian_Point_List_2D*>(entity)->point_count();
    }
    return points;
}

int build_geometry(Ifc_Tree& tree, bool is_model, const Geometry_Build_Options& options,
                   Geometry_Build_Report* report) {
    Geometry_Build_Report local;
    Geometry_Build_Report& out = report != nullptr ? *report : local;
    if (tree.geometry_built) return geometry_build_ok;
    Ifc_Project* project = project_of(tree);
    const double scale = project != nullptr && project->length_scale > 0 ? project->length_scale : 1.0;
    bool any_opening = false;
    const std::vector<Ifc_Product*> products = tree_products(tree, any_opening);
    out.products = static_cast<uint32_t>(products.size());
    Globals_Guard guard;
    // The curves' joined points are measured by the model's records (its highest id: the records
    // are freed by now) and, for a curve beyond that, by the points of its point lists too. A
    // thread beside the build may add rows at the next ids meanwhile and move the tables as they
    // grow: the id is then the one from before it, and it counted the lists before it began.
    const uint32_t highest_id = options.highest_id != 0 ? options.highest_id : tree.highest_id();
    const Curve_Points_Bound curve_points(highest_id, [&tree, &options, highest_id] {
        return options.listed_points ? options.listed_points() : listed_points(tree, highest_id);
    });
    // So are the faces of all the swept solids together.
    const Swept_Faces_Budget swept_faces(swept_faces_budget_for(highest_id), highest_id);
    // And the steps of integration of all the clothoids together.
    const Clothoid_Steps_Budget clothoid_steps(clothoid_steps_budget_for(highest_id), highest_id);
    Edge_Buffers_Scope edge_buffers(std::clamp(options.workers, 1, builder_threads));
    Build_Progress progress(options, true);
    // Items build their meshes in file units, and their booleans meet at a tenth of a millimetre
    // in those units too.
    current_length_scale = 1.0;
    OpenGL::test_offset = OpenGL::default_test_offset / scale;
    item_length_metres = scale;
    Box box;
    OpenGL::Mesh_Corners corners;
    Alignment_Lines lines = plan_alignment_lines(products);
    // The shared meshes' hulls serve only placements that turn or scale them. In a model of
    // another length unit than the metre every product's box turns them (compute_mesh_boxes reads
    // them under the model matrix, which scales), so they are found beside the item edges as
    // before; in metres they are found only where a placement asks for them.
    const bool hulls_when_asked = scale == 1.0;
    if (!build_product_meshes(products, options, progress, out, box, corners, lines, edge_buffers,
                              hulls_when_asked, scale)) {
        for (Ifc_Alignment* alignment : lines.made_early)
            alignment->pending_layout_lines = Alignment_Layout_Lines{};
        return geometry_build_cancelled;
    }
    OpenGL::test_offset = guard.test_offset;
    attach_alignment_lines(lines);
    for (const auto& [alignment, limit] : lines.failed)
        out.left_out.push_back(left_out_line("txt_left_out_not_built", "%s is not built: %s",
                                             {product_label(*alignment), limit}));
    move_into_model_space(products, box, scale, is_model, options);
    current_length_scale = scale;
    if (!progress.begin(message_cut_openings) || !cut_stage(tree, options, progress, out.skipped_cut, any_opening))
        return geometry_build_cancelled;
    stage_ended(options, "cuts");
    place_by_files(products, options);
    if (!progress.begin(message_calc_edges) || !edge_stage(product_meshes(products), progress))
        return geometry_build_cancelled;
    stage_ended(options, "product_edges");
    compute_mesh_boxes(products, corners, options);
    // A stop seen inside the boxes' walks leaves them incomplete.
    if (OpenGL::walk_stopped()) return geometry_build_cancelled;
    progress.show_done(message_create_gfx);
    show_left_out(out);
    if (project != nullptr) project->model_centre = global_model_offset;
    tree.geometry_built = 1;
    guard.keep = true;
    return geometry_build_ok;
}
