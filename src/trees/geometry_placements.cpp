#include "trees/detail/geometry_build_stages.h"

#include "trees/ifc_tree.h"
#include "trees/infrastructure_appliers.h"

#include "core/ifc_config.h"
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
#include "step/ifc_progress_bar.h"
#include "step/ifc_type_captions.h"
#include "step/step_reader_state.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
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

// True for a placement worth computing on a worker, whose computation reads nothing it changes:
// an IFC4X3 linear placement at a length along a gradient curve made of curve segments, each
// costing a few searches and evaluations of the curve. Placements by axes at a point cost less
// than handing them out; other curves cache what they measure, and IFC4X1 alignment curves
// build their samples when asked. Those are computed on the loading thread.
bool placed_on_workers(const Ifc_Object_Placement& placement) {
    if (!is_exactly<Ifc_Linear_Placement_4x3>(placement)) return false;
    const Ifc_Placement* relative =
        static_cast<const Ifc_Linear_Placement_4x3&>(placement).relative_placement;
    if (relative == nullptr || !is_exactly<Ifc_Axis2_Placement_Linear>(*relative)) return false;
    const Ifc_Point* location = static_cast<const Ifc_Axis2_Placement_Linear*>(relative)->location;
    if (location == nullptr || !is_exactly<Ifc_Point_By_Distance_Expression>(*location)) return false;
    const auto* along = static_cast<const Ifc_Point_By_Distance_Expression*>(location);
    if (along->basis_curve == nullptr || along->distance_along.value_type == parameter_value_type ||
        !is_exactly<Ifc_Gradient_Curve>(*along->basis_curve))
        return false;
    const auto* gradient = static_cast<const Ifc_Gradient_Curve*>(along->basis_curve);
    return gradient->BaseCurve == nullptr ||
           (is_exactly<Ifc_Composite_Curve>(*gradient->BaseCurve) &&
            !static_cast<const Ifc_Composite_Curve*>(gradient->BaseCurve)->segment_lookup().segments.empty());
}

// Chains of placements are computed level by level up to this depth; deeper ones (and cycles)
// are left to get_matrix's own walk.
constexpr std::size_t placement_levels = 64;

bool has_alignment_lines(const Ifc_Alignment& alignment) {
    return !alignment.solids.empty() ||
           (alignment.horizontal != nullptr && !alignment.horizontal->solids.empty());
}

} // namespace

// The placement chains of the products, computed once here, before any item is built, as the
// items read them: computing one caches it in its placement, which the workers then only read.
// The placements are computed a level of their chains at a time (the tops first), each by one
// thread, those of a level side by side on the workers: a railway places thousands of elements
// along its alignment, each at a length on a curve. A placement computes exactly as the chain
// walk of get_matrix computes it, from its parent's kept matrix; what is left out is computed by
// that walk at the end, product by product.
void compute_placements(const std::vector<Ifc_Product*>& products, const Geometry_Build_Options& options) {
    const auto compute_here = [&products] {
        for (Ifc_Product* product : products)
            if (product->ObjectPlacement != nullptr && !product->ObjectPlacement->matrix_computed()) {
                OpenGL::Matrix m;
                product->ObjectPlacement->get_matrix(m);
            }
    };
    const std::size_t along_curves = static_cast<std::size_t>(
        std::count_if(products.begin(), products.end(), [](const Ifc_Product* product) {
            return product->ObjectPlacement != nullptr &&
                   is_exactly<Ifc_Linear_Placement_4x3>(*product->ObjectPlacement);
        }));
    if (along_curves < few_placements || Build_Progress(options, false).workers() == 1) {
        compute_here();
        return;
    }
    // The levels of the products' chains, walked in runs of products on the workers (the walk
    // reads the scattered placements of thousands of products), each placement with whether a
    // worker may compute it. A level's placements are sorted and each kept once, so the runs'
    // order does not matter.
    using Level = std::vector<std::pair<Ifc_Object_Placement*, bool>>;
    Build_Progress quiet(options, false);
    const std::size_t run_count = (products.size() + walk_run_products - 1) / walk_run_products;
    std::vector<std::vector<Level>> run_levels(run_count);
    std::vector<uint8_t> walked(run_count, 0);
    const auto walk_run = [&](std::size_t r) {
        std::vector<Level>& levels = run_levels[r];
        std::array<Ifc_Object_Placement*, placement_levels> chain{};
        const std::size_t last = std::min(products.size(), (r + 1) * walk_run_products);
        for (std::size_t i = r * walk_run_products; i < last; ++i) {
            std::size_t length = 0;
            Ifc_Object_Placement* p = products[i]->ObjectPlacement;
            for (; p != nullptr && !p->matrix_computed() && length < placement_levels; p = p->PlacementRelTo)
                chain[length++] = p;
            if (p != nullptr && !p->matrix_computed()) continue; // too deep, or a cycle
            if (levels.size() < length) levels.resize(length);
            for (std::size_t level = 0; level < length; ++level) {
                Level& at = levels[level];
                // Neighbouring products mostly share their upper levels: most repeats stop here.
                Ifc_Object_Placement* placement = chain[length - 1 - level];
                if (at.empty() || at.back().first != placement)
                    at.emplace_back(placement, placed_on_workers(*placement));
            }
        }
        walked[r] = 1;
    };
    run_on_workers(
        run_count, quiet,
        [&](std::size_t r, int) {
            try {
                walk_run(r);
            } catch (const std::exception&) {
                run_levels[r].clear(); // walked again below, throwing to the caller
            }
        },
        1);
    std::vector<Level> levels;
    for (std::size_t r = 0; r < run_count; ++r) {
        if (walked[r] == 0) walk_run(r);
        if (levels.size() < run_levels[r].size()) levels.resize(run_levels[r].size());
        for (std::size_t level = 0; level < run_levels[r].size(); ++level)
            levels[level].insert(levels[level].end(), run_levels[r][level].begin(), run_levels[r][level].end());
        std::vector<Level>().swap(run_levels[r]);
    }
    for (Level& level : levels) {
        std::sort(level.begin(), level.end());
        level.erase(std::unique(level.begin(), level.end()), level.end());
    }
    std::vector<Ifc_Object_Placement*> shared;
    for (const Level& level : levels) {
        shared.clear();
        for (const auto& [p, on_workers] : level) {
            if (on_workers) {
                shared.push_back(p);
            } else {
                OpenGL::Matrix m;
                p->get_matrix(m);
            }
        }
        if (shared.size() < few_placements) {
            for (Ifc_Object_Placement* p : shared) {
                OpenGL::Matrix m;
                p->get_matrix(m);
            }
            continue;
        }
        run_on_workers(
            shared.size(), quiet,
            [&shared](std::size_t i, int) {
                try {
                    OpenGL::Matrix m;
                    shared[i]->get_matrix(m);
                } catch (const std::exception&) {
                    // Left uncomputed: the walk below computes it again and reports.
                }
            },
            // Placements cost about the same each: a few runs per worker, each a wake-up fewer.
            shared.size() / (static_cast<std::size_t>(quiet.workers()) * placement_runs_per_worker) + 1);
    }
    compute_here();
}

Alignment_Lines plan_alignment_lines(const std::vector<Ifc_Product*>& products) {
    Alignment_Lines out;
    for (Ifc_Product* product : products)
        if (auto* alignment = entity_cast<Ifc_Alignment>(product)) {
            out.alignments.push_back(alignment);
            if (current_schema > 4 && !has_alignment_lines(*alignment)) out.made_early.push_back(alignment);
        }
    out.made.assign(out.made_early.size(), 0);
    out.limits.resize(out.made_early.size());
    return out;
}

void make_alignment_lines(Alignment_Lines& lines, std::size_t i) {
    Ifc_Alignment& alignment = *lines.made_early[i];
    try {
        OpenGL::Matrix matrix;
        if (alignment.ObjectPlacement != nullptr) alignment.ObjectPlacement->get_matrix(matrix);
        alignment.build_layout_lines(matrix);
        lines.made[i] = 1;
    } catch (const OpenGL::Tess_Limit_Error& e) {
        // Not made again: the loading thread would pass the same bound.
        try {
            lines.limits[i] = e.reason().shown_text();
        } catch (const std::exception&) {
            lines.limits[i] = UnicodeString::ascii("?");
        }
    } catch (const std::exception&) {
        // Made again on the loading thread, which reports.
    }
}

// As build_alignment_lines, alignment by alignment in the products' order: one that has lines
// by then keeps them, one made on the workers gets its pending lines, the others are made here.
void attach_alignment_lines(Alignment_Lines& lines) {
    std::size_t early = 0;
    for (Ifc_Alignment* alignment : lines.alignments) {
        const bool listed = early < lines.made_early.size() && lines.made_early[early] == alignment;
        const bool made = listed && lines.made[early] != 0;
        const UnicodeString limit = listed ? lines.limits[early] : UnicodeString();
        if (listed) ++early;
        if (has_alignment_lines(*alignment)) {
            if (made) alignment->pending_layout_lines = Alignment_Layout_Lines{};
            continue;
        }
        if (made) {
            alignment->attach_layout_lines();
        } else if (!limit.is_empty()) {
            lines.failed.emplace_back(alignment, limit);
        } else {
            try {
                build_alignment_lines({alignment});
            } catch (const OpenGL::Tess_Limit_Error& e) {
                alignment->pending_layout_lines = Alignment_Layout_Lines{};
                lines.failed.emplace_back(alignment, e.reason().shown_text());
            }
        }
    }
}

} // namespace geometry_build_detail
