#include "trees/detail/geometry_build_stages.h"

#include "trees/ifc_tree.h"
#include "trees/infrastructure_appliers.h"

#include "core/ifc_config.h"
#include "core/progress_bar.h"
#include "core/ui_services.h"
#include "geometry/difference_series.h"
#include "geometry/face.h"
#include "geometry/face_cells.h"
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
#include "platform/thread_heap.h"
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
#include <optional>
#include <system_error>
#include <thread>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace geometry_build_detail {

namespace {

bool boxes_overlap(const OpenGL::Vector3d& a0, const OpenGL::Vector3d& a1, const OpenGL::Vector3d& b0,
                   const OpenGL::Vector3d& b1) {
    return a0.x < b1.x && b0.x < a1.x && a0.y < b1.y && b0.y < a1.y && a0.z < b1.z && b0.z < a1.z;
}

// One product's cut: every opening solid that reaches it, each once, in the order a walk of the
// tree meets them. A product is cut by one worker in one job, so no two workers touch its meshes
// and the result does not depend on which worker runs first (cutting by the same openings in
// another order gives other triangles).
// From this many cuts of one mesh on, they are made as a series.
constexpr std::size_t series_min_cutters = 8;

struct Cut_Job {
    Ifc_Product* target = nullptr;
    std::vector<OpenGL::Solid*> cutters;
};

struct Cut_Context {
    const Geometry_Build_Options& options;
    std::atomic<bool>& skipped;
};

// A product drawing the items of a representation it shares that is cut, or cuts, takes the
// copies it would have had as its own solids, made as they would have been by now (placed and in
// model space), and the cut goes on as for any own solids.
void take_shared_item_copies(Ifc_Product& product) {
    if (product.shared_items == 0) return;
    std::vector<std::unique_ptr<OpenGL::Solid>> copies;
    product.make_shared_item_copies(copies, 1);
    product.shared_items = 0;
    for (auto& copy : copies)
        product.solids.push_back(std::move(copy));
}

// Meshes the product reaches through mapped items are cut as copies, which then replace
// the shared meshes for this product alone.
void cut_product(const Cut_Job& job, int index, Cut_Context& context) {
    Ifc_Product& target = *job.target;
    take_shared_item_copies(target);
    Ifc_Solid_Iterator meshes;
    meshes.copy_edges = 1;
    meshes.set_product(&target);
    std::vector<std::unique_ptr<OpenGL::Solid>> replacements;
    bool any_copy = false;
    for (OpenGL::Solid* solid = meshes.first(); solid != nullptr; solid = meshes.next()) {
        const bool copy_of_shared = meshes.current_is_copy();
        any_copy |= copy_of_shared;
        if (context.options.cut_face_limit == 0 || solid->face_count <= context.options.cut_face_limit) {
            solid->orient_outward();
            // After a difference every face is valid, unless the coplanar regions were meshed again.
            bool faces_valid = false;
            // Once the faces are valid, the cuts still to come are made as a series when there are
            // many of them: a cut then looks at the faces near its opening only.
            std::optional<OpenGL::Difference_Series> series;
            for (std::size_t i = 0; i < job.cutters.size(); ++i) {
                // A product of two thousand openings is cut for minutes: a stopped build ends it
                // here, between two cuts.
                if (OpenGL::walk_stopped()) return;
                OpenGL::Solid* cutter = job.cutters[i];
                OpenGL::Vector3d a0, a1, b0, b1;
                bool bounded = false;
                if (series) {
                    bounded = series->get_bounds(a0, a1);
                } else {
                    solid->reset_bounds();
                    bounded = solid->get_bounds(a0, a1);
                }
                if (!bounded || !cutter->get_bounds(b0, b1) || !boxes_overlap(a0, a1, b0, b1)) continue;
                OpenGL::Solid copy;
                copy.append_copy(*cutter);
                // A large mesh keeps its edges away from the cutter and gets new ones near it; a small
                // one loses them and the edge stage computes them. Clearing them here would make the
                // next cut of a large mesh compute the edges of the whole mesh again.
                if (series) {
                    series->subtract(copy);
                    continue;
                }
                solid->subtract(copy, index, true, faces_valid);
                faces_valid = main_config == nullptr || !main_config->use_remesh;
                const std::size_t left = job.cutters.size() - i - 1;
                if (faces_valid && left >= series_min_cutters) {
                    // A long row of cuts then meets the small faces of its own cells, not the
                    // long ones every cut before it split (face_cells.h).
                    if (left >= OpenGL::cell_split_min_cutters)
                        OpenGL::split_faces_into_cells(*solid, job.cutters.data() + i + 1, left);
                    series.emplace(*solid, index, left);
                }
            }
        } else {
            context.skipped = true;
        }
        if (copy_of_shared) {
            auto own = std::make_unique<OpenGL::Solid>();
            own->take_faces(*solid);
            own->take_edges(*solid);
            replacements.push_back(std::move(own));
        }
    }
    if (any_copy) {
        target.own_geometry = 1;
        for (auto& own : replacements)
            target.solids.push_back(std::move(own));
    }
}

// The cut jobs of the tree, on the calling thread. Every parent of an opening is walked, in
// tree order, as far as its non-opening descendants: the element of a walked node and, with the
// option on, the elements of its non-opening children are cut by the openings among its
// children. An element can be reached from two parents (its own openings and those of the
// assembly above it) and a subtree walked twice (an assembly whose opening follows its parts);
// its job then holds each opening once. An opening's own product is never a target: other jobs
// read its meshes while they run.
class Cut_Jobs {
public:
    explicit Cut_Jobs(const Geometry_Build_Options& options) : options_(options) {}

    void walk_parent(Ifc_Tree_Node* start) {
        std::vector<Ifc_Tree_Node*> pending{start};
        std::vector<Ifc_Product*> targets;
        std::vector<OpenGL::Solid*> cutters;
        while (!pending.empty()) {
            Ifc_Tree_Node* node = pending.back();
            pending.pop_back();
            targets.clear();
            cutters.clear();
            if (Ifc_Product* p = node->get_product(); p != nullptr && !node->is_opening())
                targets.push_back(p);
            for (Smp_Node* c = node->first_child(); c != nullptr; c = c->next_sibling()) {
                auto* child = static_cast<Ifc_Tree_Node*>(c);
                Ifc_Product* product = child->get_product();
                if (child->is_opening()) {
                    if (product != nullptr) take_shared_item_copies(*product);
                    if (product != nullptr)
                        for (auto& solid : product->solids) {
                            cutters.push_back(solid.get());
                            opening_products_.insert(product);
                        }
                    continue;
                }
                pending.push_back(child);
                if (product != nullptr && options_.cut_openings_with_children) targets.push_back(product);
            }
            if (cutters.empty()) continue;
            for (Ifc_Product* target : targets) {
                Cut_Job& job = job_of(target);
                for (OpenGL::Solid* cutter : cutters)
                    if (given_.insert({target, cutter}).second) job.cutters.push_back(cutter);
            }
        }
    }

    // The jobs in the order their products were first reached.
    std::vector<Cut_Job> take() {
        std::erase_if(jobs_, [&](const Cut_Job& job) { return opening_products_.count(job.target) != 0; });
        return std::move(jobs_);
    }

private:
    struct Pair_Hash {
        std::size_t operator()(const std::pair<Ifc_Product*, OpenGL::Solid*>& p) const {
            return std::hash<const void*>()(p.first) * 31 + std::hash<const void*>()(p.second);
        }
    };
    Cut_Job& job_of(Ifc_Product* target) {
        auto [at, added] = index_.try_emplace(target, jobs_.size());
        if (added) jobs_.push_back(Cut_Job{target, {}});
        return jobs_[at->second];
    }

    const Geometry_Build_Options& options_;
    std::vector<Cut_Job> jobs_;
    std::unordered_map<Ifc_Product*, std::size_t> index_;
    std::unordered_set<std::pair<Ifc_Product*, OpenGL::Solid*>, Pair_Hash> given_;
    std::unordered_set<Ifc_Product*> opening_products_;
};

std::vector<Cut_Job> collect_cut_jobs(Ifc_Tree& tree, const Geometry_Build_Options& options) {
    Cut_Jobs jobs(options);
    for (Smp_Node* n = tree.first(); n != nullptr;) {
        auto* node = static_cast<Ifc_Tree_Node*>(n);
        if (node->is_opening() && node->parent() != nullptr) {
            jobs.walk_parent(static_cast<Ifc_Tree_Node*>(node->parent()));
            n = node->parent()->next_skip_children();
        } else {
            n = n->next();
        }
    }
    return jobs.take();
}

// One job of the edge stage: a whole mesh, or one part of a large mesh's search.
struct Edge_Job {
    OpenGL::Solid* solid = nullptr;
    OpenGL::Edge_Search_Parts* parts = nullptr;
    int part = 0;
    Mesh_Point_Table table;
};

} // namespace

bool cut_stage(Ifc_Tree& tree, const Geometry_Build_Options& options, Build_Progress& progress,
               bool& skipped_cut, bool any_opening) {
    std::atomic<bool> skipped{false};
    std::atomic<uint32_t> failures{0};
    Cut_Context context{options, skipped};
    const std::vector<Cut_Job> jobs = any_opening ? collect_cut_jobs(tree, options) : std::vector<Cut_Job>{};
    // One product's openings a job, those with the most openings first, else in the products'
    // order (which worker cuts a product, and when, changes nothing of its meshes): each opening
    // is a boolean of its own on the mesh cut so far, and the institute's two walls of 28
    // windows each, claimed among the last, kept the stage going on two workers for 20 ms.
    std::vector<uint32_t> order(jobs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i)
        order[i] = static_cast<uint32_t>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return jobs[a].cutters.size() > jobs[b].cutters.size(); });
    // The workers claim the products, and the calling thread watches for a stop while they cut:
    // one product's cut can take longer than the whole load's other stages.
    Heap_Growth_Trim heaps(heap_growth_step_bytes);
    const bool done = claim_on_workers(jobs.size(), progress, [&](std::size_t i, int index) {
        try {
            cut_product(jobs[order[i]], index, context);
        } catch (const std::exception&) {
            ++failures;
        }
        heaps.after_job();
    });
    const bool cancelled = !done;
    if (failures > 0) show_warning(message_geometry_failed, UnicodeString(u"openings"));
    skipped_cut = skipped;
    return !cancelled;
}

Edge_Buffers_Scope::Edge_Buffers_Scope(int workers) : failed_(OpenGL::worker_count) {
    for (int index = 0; index <= workers && index < OpenGL::worker_count; ++index) {
        const auto fill = [index, this] {
            try {
                OpenGL::edge_buffer(index).prepare();
            } catch (...) {
                failed_[static_cast<std::size_t>(index)] = std::current_exception();
            }
        };
        try {
            threads_.emplace_back(fill);
        } catch (const std::system_error&) {
            fill();
        }
    }
}

void Edge_Buffers_Scope::ready() {
    threads_.clear();
    for (const std::exception_ptr& e : failed_)
        if (e) {
            release_all();
            std::rethrow_exception(e);
        }
}

Edge_Buffers_Scope::~Edge_Buffers_Scope() {
    threads_.clear();
    release_all();
}

void Edge_Buffers_Scope::release_all() {
    for (int index = 0; index < OpenGL::worker_count; ++index)
        OpenGL::edge_buffer(index).release();
}

// Meshes already holding edges return at once, so a list may name a mesh twice. A large
// mesh goes out as one job per worker, so that it does not keep one worker busy long
// after the others have run out of work; its edges are put together after the join.
bool edge_stage(const std::vector<OpenGL::Solid*>& all_meshes, Build_Progress& progress,
                const std::vector<Mesh_Point_Table>* tables) {
    const int workers = progress.workers();
    std::vector<std::unique_ptr<OpenGL::Edge_Search_Parts>> split;
    std::vector<Mesh_Point_Table> split_tables;
    std::unordered_set<OpenGL::Solid*> listed;
    // Placed copies of item meshes bring their edges along: only the others are work, and they
    // are known before any worker runs.
    std::vector<OpenGL::Solid*> meshes;
    std::vector<Mesh_Point_Table> mesh_tables;
    std::size_t faces = 0;
    for (std::size_t i = 0; i < all_meshes.size(); ++i) {
        OpenGL::Solid* mesh = all_meshes[i];
        if (mesh->edges.empty()) {
            meshes.push_back(mesh);
            mesh_tables.push_back(tables != nullptr && i < tables->size() ? (*tables)[i]
                                                                          : Mesh_Point_Table{});
            faces += mesh->face_count;
        }
    }
    if (meshes.empty()) return true;
    // A large mesh is split into one part per worker as it comes, each part a job of its own.
    // A mesh named twice is one job: two workers must not compute its edges at once.
    // Only a mesh larger than a worker's share of all faces is split: its parts wait for one of
    // them to index the mesh, and a model of many meshes of a few thousand faces (a furniture
    // export's) kept seven workers waiting for each. The other meshes go out the largest first,
    // so that the last to end is a small one.
    std::vector<Edge_Job> jobs;
    jobs.reserve(meshes.size());
    bool cancelled = false;
    const std::size_t share = faces / static_cast<std::size_t>(std::max(workers, 1));
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        if (progress.stopped(i, meshes.size())) {
            cancelled = true;
            break;
        }
        OpenGL::Solid* mesh = meshes[i];
        if (!listed.insert(mesh).second) continue;
        if (workers > 1 && mesh->face_count > share && OpenGL::Edge_Search_Parts::worth_splitting(*mesh)) {
            split.push_back(std::make_unique<OpenGL::Edge_Search_Parts>(*mesh, workers));
            split_tables.push_back(mesh_tables[i]);
            for (int part = 0; part < workers; ++part)
                jobs.push_back(Edge_Job{nullptr, split.back().get(), part, mesh_tables[i]});
        } else {
            jobs.push_back(Edge_Job{mesh, nullptr, 0, mesh_tables[i]});
        }
    }
    std::stable_sort(jobs.begin(), jobs.end(), [](const Edge_Job& a, const Edge_Job& b) {
        return (a.parts != nullptr) > (b.parts != nullptr) ||
               (a.parts == nullptr && b.parts == nullptr && a.solid->face_count > b.solid->face_count);
    });
    const std::size_t wanted =
        std::max(faces / feed_batch_faces, std::min<std::size_t>(meshes.size(), feed_batch));
    const std::size_t least = std::max<std::size_t>(1, jobs.size() / std::max<std::size_t>(1, wanted));
    Build_Progress quiet = progress.quiet(); // asked above, mesh by mesh
    Heap_Growth_Trim heaps(edge_heap_growth_step(process_resident_bytes()));
    run_on_workers(
        jobs.size(), quiet,
        [&](std::size_t i, int index) {
            const Edge_Job& job = jobs[i];
            try {
                // The creases of a tessellated item's mesh name its point list's points.
                const OpenGL::Edge_Table_Scope table(job.table.points, job.table.count);
                if (job.parts != nullptr)
                    job.parts->run_part(job.part);
                else
                    job.solid->compute_edges(index);
            } catch (const std::exception&) {
                // A mesh without edges still draws; nothing to hand on.
            }
            heaps.after_job();
        },
        1, least);
    for (std::size_t i = 0; i < split.size(); ++i) {
        try {
            const OpenGL::Edge_Table_Scope table(split_tables[i].points, split_tables[i].count);
            split[i]->finish();
        } catch (const std::exception&) {
            // As above: the mesh draws without edges.
        }
    }
    // The workers' records of their largest meshes go back to the system: the item meshes' stayed
    // resident through the placed copies to the load's end (the railway sample's eight buffers
    // 1.25 to 1.56 MB). The cuts' booleans and the products' edges write theirs afresh.
    for (int index = 0; index < OpenGL::worker_count; ++index)
        OpenGL::edge_buffer(index).give_back_pages();
    return !cancelled;
}

std::vector<OpenGL::Solid*> product_meshes(const std::vector<Ifc_Product*>& products) {
    std::vector<OpenGL::Solid*> out;
    for (Ifc_Product* product : products)
        for (auto& solid : product->solids)
            out.push_back(solid.get());
    return out;
}

} // namespace geometry_build_detail
