#include "trees/geometry_build.h"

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

namespace {

constexpr int builder_threads = max_geometry_workers;
static_assert(builder_threads < OpenGL::worker_count, "a scratch buffer for every worker index");
constexpr int message_geometry_failed = 48;
// Products left out of the view for what their shapes would place, or whose shape passed a
// bound of the builders ("message.IFC_FILE_PARTS_LEFT_OUT": their count, then a line each).
constexpr int message_geometry_left_out = 64;
// Lines of the message; the rest are counted only.
constexpr std::size_t left_out_lines_shown = 8;
// Texts of the wait window while the geometry is built.
constexpr int message_create_geometry = 6; // "message.CREATE_GEOMETRY"
constexpr int message_cut_openings = 7;    // "message.CUT_OPENINGS"
constexpr int message_create_gfx = 8;      // "message.CREATE_GFX"
constexpr int message_calc_edges = 9;      // "message.CALC_EDGES"
// A shared mesh placed this often keeps only the corners of its hull for its boxes: finding them
// costs about as much as a few dozen boxes over all its corners.
constexpr uint32_t hull_placements = 8;
// A model with fewer placements along curves, or a level of placement chains with fewer of them,
// is computed on the loading thread (as is any, with one worker): starting the workers would cost
// more.
constexpr std::size_t few_placements = 256;
constexpr std::size_t placement_runs_per_worker = 4;
// Products per run of the walks of their placement chains and representations on the workers: a
// walk reads scattered records of thousands of products, and on the loading thread alone each
// was a step of its own.
constexpr std::size_t walk_run_products = 512;
// Runs of items handed to each worker of a stage of many small items: enough for the runs to
// even out, few enough for the stack's lock not to matter.
constexpr std::size_t runs_per_worker = 32;
// The edge stage wakes a worker for every this many meshes, or for every this many faces of
// them: a roof of thousands of twelve-triangle members spent more on waking workers than on the
// meshes' edges.
constexpr std::size_t feed_batch = 16;
constexpr std::size_t feed_batch_faces = 4096;
// Products a worker beside the calling thread is woken for, at least, in the stages of small
// items: each product's placed copies take some 10 to 25 microseconds, its box and its move into
// model space under 10, and a wake-up on a busy machine up to milliseconds.
constexpr std::size_t copies_per_worker = 48;
constexpr std::size_t boxes_per_worker = 96;
constexpr std::size_t moves_per_worker = 96;

// The workers a stage of jobs starts: no more than it has jobs (a thread started for nothing
// costs its start and its face list), at least one.
int workers_for(int workers, std::size_t jobs) {
    return static_cast<int>(std::clamp<std::size_t>(jobs, 1, static_cast<std::size_t>(std::max(workers, 1))));
}

// The workers of one stage beside the calling thread (see Helper_Threads: a stage's end waits only
// for the workers that began). Each worker takes and frees its faces through a list of its own.
class Stage {
public:
    template <typename F> int start(int workers, F work) {
        return helpers_.start(workers, [work](int index) {
            const OpenGL::Face_Cache_Scope faces;
            work(index);
        });
    }
    void close() noexcept { helpers_.close(); }

private:
    Helper_Threads helpers_;
};

// Puts back the globals the build changes unless it completes; the booleans' test offset always.
struct Globals_Guard {
    double length_scale = current_length_scale;
    OpenGL::Vector3d offset = global_model_offset;
    double test_offset = OpenGL::test_offset;
    bool keep = false;
    Globals_Guard() = default;
    Globals_Guard(const Globals_Guard&) = delete;
    Globals_Guard& operator=(const Globals_Guard&) = delete;
    ~Globals_Guard() {
        OpenGL::test_offset = test_offset;
        if (keep) return;
        current_length_scale = length_scale;
        global_model_offset = offset;
    }
};

// The build's part of the load's wait window: the text of each stage, its bar, and the stop of
// the window or of the caller. Calling (GUI) thread only: the bar pumps window messages.
class Build_Progress {
public:
    // Without shown, a stage can neither show progress nor be stopped.
    Build_Progress(const Geometry_Build_Options& options, bool shown) : options_(options), shown_(shown) {}

    // A stage with its text; its work fills the bar from first to last percent. False once
    // stopped: a stop pressed here counts too, as a stage without work asks nothing more.
    bool begin(int message, int first = 0, int last = 100) {
        first_ = first;
        last_ = last;
        if (!shown_) return true;
        if (load_progress_bar != nullptr) {
            if (message != 0) load_progress_bar->set_text(message);
            if (!load_progress_bar->set_position(first, true)) stopped_ = true;
        }
        if (options_.cancelled && options_.cancelled()) stopped_ = true;
        return !stopped_;
    }
    // Shows done of total about a hundred times a stage and asks for a stop there; true once
    // stopped, and from then on.
    bool stopped(std::size_t done, std::size_t total) {
        if (!shown_) return false;
        if (stopped_) return true;
        const std::size_t step = std::max<std::size_t>(1, total / 100);
        if (done % step != 0) return false;
        const std::size_t percent = total == 0 ? 0 : done * static_cast<std::size_t>(last_ - first_) / total;
        if (!report_load_progress(first_ + static_cast<int>(percent))) stopped_ = true;
        if (options_.cancelled && options_.cancelled()) stopped_ = true;
        return stopped_;
    }
    const Geometry_Build_Options& options() const { return options_; }
    // The worker threads of every stage of this build.
    int workers() const { return std::clamp(options_.workers, 1, builder_threads); }
    // The same workers for a stage that shows nothing and cannot be stopped (one fed beside another).
    Build_Progress quiet() const { return Build_Progress(options_, false); }
    void show_done(int message) {
        if (load_progress_bar == nullptr) return;
        load_progress_bar->set_position(100, true);
        if (message != 0) load_progress_bar->set_text(message);
    }

private:
    const Geometry_Build_Options& options_;
    bool shown_;
    int first_ = 0;
    int last_ = 100;
    bool stopped_ = false;
};

// Runs work(item, worker index) for the items [0, count) in runs of chunk items (0: about
// runs_per_worker runs for each worker), the runs claimed in their order by the calling thread
// (worker index 0) and by workers beside it, as many as there are runs and at most one for every
// least_items items (the calling thread counting as one): waking eight workers for a stage of
// a few milliseconds cost more than its work, and on a busy machine the stage then waited for
// workers the system had not run yet. A stop is asked for every item in order before any run is
// taken, as a feeder handing on the runs asked it; false when stopped (the runs before the item
// stopped at are done, after on_stop). work must not throw. The stages of some ten thousand small
// items went through a stack one item at a time, and spent more time passing them than the
// workers spent on them.
template <typename Work, typename On_Stop = void (*)()>
bool run_on_workers(
    std::size_t count, Build_Progress& progress, Work work, std::size_t chunk = 0,
    std::size_t least_items = 1, On_Stop on_stop = [] {}) {
    if (count == 0) return true;
    const int workers = progress.workers();
    if (chunk == 0)
        chunk = std::max<std::size_t>(1, count / (static_cast<std::size_t>(workers) * runs_per_worker));
    std::size_t runs = (count + chunk - 1) / chunk;
    bool stopped = false;
    for (std::size_t i = 0; i < count; ++i)
        if (progress.stopped(i, count)) {
            stopped = true;
            on_stop();
            runs = i / chunk;
            break;
        }
    const std::size_t by_items = std::max<std::size_t>(1, count / std::max<std::size_t>(1, least_items));
    const int helpers = workers_for(workers, std::min(runs, by_items)) - 1;
    std::atomic<std::size_t> next{0};
    const auto take_runs = [&](int index) {
        for (;;) {
            const std::size_t r = next.fetch_add(1, std::memory_order_relaxed);
            if (r >= runs) break;
            for (std::size_t i = r * chunk; i < std::min(count, (r + 1) * chunk); ++i)
                work(i, index);
        }
    };
    {
        Stage stage;
        stage.start(helpers, [&take_runs](int index) { take_runs(index); });
        const OpenGL::Face_Cache_Scope faces;
        take_runs(0);
    }
    return !stopped;
}

// Runs work(item, worker index) for the items [0, count) on the workers of one stage, each item
// claimed by the next free worker in the items' order; false when stopped. The calling thread
// only watches: it asks for a stop after every item done, as a feeder would between items, and
// once stopped the workers claim nothing more. It is woken once for every hundredth of the items
// (as often as the progress shows) and for the last: a wake-up for every item done cost a
// stage of thousands of small items more than a tenth of its time. A stage of few long items fed through a short
// stack lost its workers whenever the feeder, on a core of its own no more, waited for a turn to
// refill it. work must not throw.
template <typename Work> bool claim_on_workers(std::size_t count, Build_Progress& progress, Work work) {
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> finished{0};
    std::atomic<bool> stopping{false};
    bool stopped = false;
    if (count == 0) return true;
    const std::size_t wake_step = std::max<std::size_t>(1, count / 100);
    {
        Stage stage;
        const int started = stage.start(workers_for(progress.workers(), count), [&](int index) {
            while (!stopping.load(std::memory_order_relaxed)) {
                const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
                if (i >= count) break;
                work(i, index);
                const std::size_t done = finished.fetch_add(1, std::memory_order_release) + 1;
                if (done % wake_step == 0 || done == count) finished.notify_one();
            }
        });
        if (started == 0)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        std::size_t asked = 0;
        while (asked < count && !stopped) {
            const std::size_t done = finished.load(std::memory_order_acquire);
            for (; asked < done && !stopped; ++asked)
                if (progress.stopped(asked, count)) stopped = true;
            if (stopped || asked == count) break;
            finished.wait(done, std::memory_order_acquire);
        }
        if (stopped) stopping = true;
        stage.close();
    }
    return !stopped;
}

} // namespace

int default_geometry_workers() {
    return static_cast<int>(std::clamp<unsigned>(usable_processor_count(), 1, max_geometry_workers));
}

namespace {

Ifc_Project* project_of(Ifc_Tree& tree) {
    auto* root = static_cast<Ifc_Tree_Node*>(tree.first());
    return root == nullptr ? nullptr : dynamic_cast<Ifc_Project*>(root->entity);
}

// The products of the tree, each once, in tree order. A product under several nodes is found
// among the products sorted by address, its first place kept: a set of ten thousand products
// cost more than the walk of the tree.
std::vector<Ifc_Product*> tree_products(Ifc_Tree& tree) {
    std::vector<Ifc_Product*> products;
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next())
        if (Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product(); p != nullptr)
            products.push_back(p);
    std::vector<std::pair<Ifc_Product*, uint32_t>> sorted(products.size());
    for (std::size_t i = 0; i < products.size(); ++i)
        sorted[i] = {products[i], static_cast<uint32_t>(i)};
    std::sort(sorted.begin(), sorted.end());
    std::vector<uint8_t> repeated(products.size(), 0);
    bool any = false;
    for (std::size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i].first == sorted[i - 1].first) {
            repeated[sorted[i].second] = 1;
            any = true;
        }
    if (!any) return products;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < products.size(); ++i)
        if (repeated[i] == 0) products[kept++] = products[i];
    products.resize(kept);
    return products;
}

// The item as a mapped item, else null. A geometric item never is one, and a mapped item is
// mostly of that class exactly: both are told without a cast down the class tree, which the
// build's planning asked of every item of ten thousand elements, several times over.
Ifc_Mapped_Item* mapped_item(Ifc_Representation_Item* item) {
    if (item->as_geometric_item() != nullptr) return nullptr;
    if (&typeid(*item) == &typeid(Ifc_Mapped_Item)) return static_cast<Ifc_Mapped_Item*>(item);
    return entity_cast<Ifc_Mapped_Item>(item);
}

double determinant3(const OpenGL::Matrix& m) {
    const double* a = m.m;
    return a[0] * (a[5] * a[10] - a[9] * a[6]) - a[4] * (a[1] * a[10] - a[9] * a[2]) +
           a[8] * (a[1] * a[6] - a[5] * a[2]);
}

struct Box {
    OpenGL::Vector3d min{DBL_MAX, DBL_MAX, DBL_MAX}, max{-DBL_MAX, -DBL_MAX, -DBL_MAX};
    void include(const OpenGL::Vector3d& a, const OpenGL::Vector3d& b) {
        min = {std::min(min.x, a.x), std::min(min.y, a.y), std::min(min.z, a.z)};
        max = {std::max(max.x, b.x), std::max(max.y, b.y), std::max(max.z, b.z)};
    }
};

// Items of the product's own representations get placed copies; items reached through
// mapped items stay shared (the product reaches them through its model matrix) and only
// widen the box.
bool add_item_copies(Ifc_Product& product, const Ifc_Representation& representation,
                     const OpenGL::Matrix& matrix, int depth, Box& box, const OpenGL::Mesh_Corners& corners) {
    if (depth > max_mapping_depth || OpenGL::walk_stopped()) return false;
    bool reached = false;
    for (Ifc_Representation_Item* item : representation.Items) {
        if (item == nullptr) continue;
        if (auto* mapped = mapped_item(item)) {
            const Ifc_Representation* source = mapped->mapped_representation();
            if (source == nullptr || source == &representation) continue;
            OpenGL::Matrix inner = matrix;
            mapped->apply_mapping(inner);
            reached |= add_item_copies(product, *source, inner, depth + 1, box, corners);
            continue;
        }
        Ifc_Geometric_Representation_Item* geometric = item->as_geometric_item();
        if (geometric == nullptr || geometric->mesh.face_count == 0) continue;
        if (depth > 0) {
            OpenGL::Vector3d a, b;
            if (corners.transformed_bounds(geometric->mesh, matrix, a, b)) box.include(a, b);
            reached = true;
            continue;
        }
        auto copy = std::make_unique<OpenGL::Solid>();
        copy->append_copy(geometric->mesh);
        copy->append_edges(geometric->mesh);
        copy->colour_set = geometric->explicit_colour.set ? 1 : 0;
        copy->colour = geometric->explicit_colour.colour;
        const OpenGL::Color& c = copy->colour;
        copy->second_colour = {static_cast<uint8_t>(c.red / 2), static_cast<uint8_t>(c.green / 2),
                               static_cast<uint8_t>(c.blue / 2), c.alpha};
        copy->transform(matrix);
        if (determinant3(matrix) < 0) copy->flip_faces();
        OpenGL::Vector3d a, b;
        copy->reset_bounds();
        if (copy->get_bounds(a, b)) box.include(a, b);
        product.solids.push_back(std::move(copy));
        reached = true;
    }
    return reached;
}

bool place_item_copies(Ifc_Product& product, Box& box, const OpenGL::Mesh_Corners& corners) {
    if (product.Representation == nullptr || !product.solids.empty()) return !product.solids.empty();
    OpenGL::Matrix matrix;
    if (product.ObjectPlacement != nullptr) product.ObjectPlacement->get_matrix(matrix);
    bool reached = false;
    for (Ifc_Representation* representation : product.Representation->shapes)
        if (representation != nullptr)
            reached |= add_item_copies(product, *representation, matrix, 0, box, corners);
    return reached;
}

// Past this distance from the origin, in file units (1e13 mm is a thousand times the earth's
// circumference), a placement is no real place: a file that writes 1e308 for every point, or
// whose placements add up to infinity, has nothing the view could show.
constexpr double far_coordinate_limit = 1e13;

// The placement's origin when it is out of range (not finite, or beyond far_coordinate_limit).
bool placed_out_of_range(Ifc_Product& product, OpenGL::Vector3d& origin) {
    if (product.ObjectPlacement == nullptr) return false;
    OpenGL::Matrix matrix;
    product.ObjectPlacement->get_matrix(matrix);
    origin = OpenGL::Vector3d(matrix.m[12], matrix.m[13], matrix.m[14]);
    for (double v : matrix.m)
        if (!(std::fabs(v) <= far_coordinate_limit)) return true;
    return false;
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
        char where[96] = "(not finite)";
        if (std::isfinite(origin.x) && std::isfinite(origin.y) && std::isfinite(origin.z))
            std::snprintf(where, sizeof where, "(%g, %g, %g)", origin.x, origin.y, origin.z);
        report.left_out.push_back("#" + std::to_string(product.file_number) + " " +
                                  ifc_type_caption(product.type_code).to_utf8() + " '" +
                                  (name == nullptr ? std::string() : UnicodeString(name).to_utf8()) +
                                  "' is placed at coordinates out of range " + where + ".");
    }
}

bool boxes_overlap(const OpenGL::Vector3d& a0, const OpenGL::Vector3d& a1, const OpenGL::Vector3d& b0,
                   const OpenGL::Vector3d& b1) {
    return a0.x < b1.x && b0.x < a1.x && a0.y < b1.y && b0.y < a1.y && a0.z < b1.z && b0.z < a1.z;
}

// One product's cut: every opening solid that reaches it, each once, in the order a walk of the
// tree meets them. A product is cut by one worker in one job, so no two workers touch its meshes
// and the result does not depend on which worker runs first (cutting by the same openings in
// another order gives other triangles).
struct Cut_Job {
    Ifc_Product* target = nullptr;
    std::vector<OpenGL::Solid*> cutters;
};

struct Cut_Context {
    const Geometry_Build_Options& options;
    std::atomic<bool>& skipped;
};

// Meshes the product reaches through mapped items are cut as copies, which then replace
// the shared meshes for this product alone.
void cut_product(const Cut_Job& job, int index, Cut_Context& context) {
    Ifc_Product& target = *job.target;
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
            for (OpenGL::Solid* cutter : job.cutters) {
                OpenGL::Vector3d a0, a1, b0, b1;
                solid->reset_bounds();
                if (!solid->get_bounds(a0, a1) || !cutter->get_bounds(b0, b1) ||
                    !boxes_overlap(a0, a1, b0, b1))
                    continue;
                OpenGL::Solid copy;
                copy.append_copy(*cutter);
                // A large mesh keeps its edges away from the cutter and gets new ones near it; a small
                // one loses them and the edge stage computes them. Clearing them here would make the
                // next cut of a large mesh compute the edges of the whole mesh again.
                solid->subtract(copy, index);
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

bool cut_stage(Ifc_Tree& tree, const Geometry_Build_Options& options, Build_Progress& progress,
               bool& skipped_cut) {
    std::atomic<bool> skipped{false};
    std::atomic<uint32_t> failures{0};
    Cut_Context context{options, skipped};
    const std::vector<Cut_Job> jobs = collect_cut_jobs(tree, options);
    // One product's openings a job, claimed in the products' order (which worker cuts a product
    // changes nothing of its meshes).
    const bool done = run_on_workers(
        jobs.size(), progress,
        [&](std::size_t i, int index) {
            try {
                cut_product(jobs[i], index, context);
            } catch (const std::exception&) {
                ++failures;
            }
        },
        1);
    const bool cancelled = !done;
    if (failures > 0) show_warning(message_geometry_failed, UnicodeString(u"openings"));
    skipped_cut = skipped;
    return !cancelled;
}

// The edge buffers of every worker index, prepared once for the whole build: both edge stages
// and the cuts in between (a cut of a large mesh computes edges too) use them, and filling five
// buffers of 15000 records per stage costs more than the edges of a small model. Each builder
// thread's buffer is filled on a thread of its own: the buffers are fresh memory, and its page
// faults took some 30 ms of the loading thread on a railway model.
struct Edge_Buffers_Scope {
    explicit Edge_Buffers_Scope(int workers) {
        std::vector<std::exception_ptr> failed(OpenGL::worker_count);
        {
            std::vector<Pooled_Thread> threads;
            for (int index = 1; index <= workers && index < OpenGL::worker_count; ++index)
                threads.emplace_back([index, &failed] {
                    try {
                        OpenGL::edge_buffer(index).prepare();
                    } catch (...) {
                        failed[static_cast<std::size_t>(index)] = std::current_exception();
                    }
                });
            OpenGL::edge_buffer(0).prepare();
        }
        for (const std::exception_ptr& e : failed)
            if (e) {
                release_all();
                std::rethrow_exception(e);
            }
    }
    ~Edge_Buffers_Scope() { release_all(); }
    Edge_Buffers_Scope(const Edge_Buffers_Scope&) = delete;
    Edge_Buffers_Scope& operator=(const Edge_Buffers_Scope&) = delete;

private:
    static void release_all() {
        for (int index = 0; index < OpenGL::worker_count; ++index)
            OpenGL::edge_buffer(index).release();
    }
};

// One job of the edge stage: a whole mesh, or one part of a large mesh's search.
struct Edge_Job {
    OpenGL::Solid* solid = nullptr;
    OpenGL::Edge_Search_Parts* parts = nullptr;
    int part = 0;
};

// Meshes already holding edges return at once, so a list may name a mesh twice. A large
// mesh goes out as one job per worker, so that it does not keep one worker busy long
// after the others have run out of work; its edges are put together after the join.
bool edge_stage(const std::vector<OpenGL::Solid*>& all_meshes, Build_Progress& progress) {
    const int workers = progress.workers();
    std::vector<std::unique_ptr<OpenGL::Edge_Search_Parts>> split;
    std::unordered_set<OpenGL::Solid*> listed;
    // Placed copies of item meshes bring their edges along: only the others are work, and they
    // are known before any worker runs.
    std::vector<OpenGL::Solid*> meshes;
    std::size_t faces = 0;
    for (OpenGL::Solid* mesh : all_meshes)
        if (mesh->edges.empty()) {
            meshes.push_back(mesh);
            faces += mesh->face_count;
        }
    if (meshes.empty()) return true;
    // A large mesh is split into one part per worker as it comes, each part a job of its own.
    // A mesh named twice is one job: two workers must not compute its edges at once.
    std::vector<Edge_Job> jobs;
    jobs.reserve(meshes.size());
    bool cancelled = false;
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        if (progress.stopped(i, meshes.size())) {
            cancelled = true;
            break;
        }
        OpenGL::Solid* mesh = meshes[i];
        if (!listed.insert(mesh).second) continue;
        if (workers > 1 && OpenGL::Edge_Search_Parts::worth_splitting(*mesh)) {
            split.push_back(std::make_unique<OpenGL::Edge_Search_Parts>(*mesh, workers));
            for (int part = 0; part < workers; ++part)
                jobs.push_back(Edge_Job{nullptr, split.back().get(), part});
        } else {
            jobs.push_back(Edge_Job{mesh, nullptr, 0});
        }
    }
    const std::size_t wanted =
        std::max(faces / feed_batch_faces, std::min<std::size_t>(meshes.size(), feed_batch));
    const std::size_t least = std::max<std::size_t>(1, jobs.size() / std::max<std::size_t>(1, wanted));
    Build_Progress quiet = progress.quiet(); // asked above, mesh by mesh
    run_on_workers(
        jobs.size(), quiet,
        [&](std::size_t i, int index) {
            const Edge_Job& job = jobs[i];
            try {
                if (job.parts != nullptr)
                    job.parts->run_part(job.part);
                else
                    job.solid->compute_edges(index);
            } catch (const std::exception&) {
                // A mesh without edges still draws; nothing to hand on.
            }
        },
        1, least);
    for (const auto& parts : split) {
        try {
            parts->finish();
        } catch (const std::exception&) {
            // As above: the mesh draws without edges.
        }
    }
    return !cancelled;
}

std::vector<OpenGL::Solid*> product_meshes(const std::vector<Ifc_Product*>& products) {
    std::vector<OpenGL::Solid*> out;
    for (Ifc_Product* product : products)
        for (auto& solid : product->solids)
            out.push_back(solid.get());
    return out;
}

// Whether an object has exactly the class T. The type records are compared by address, which is
// exact where every class has one record (a program linked as one); where a class had two, an
// answer of false only leaves the work to the loading thread.
template <typename T, typename U> bool is_exactly(const U& object) {
    return &typeid(object) == &typeid(T);
}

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

// An alignment's lines from its IFC4X3 layouts are made on the workers beside the item meshes:
// the layouts' walk reads their segments' parameters and the alignment's placement, and writes
// the alignment's pending lines alone. They are handed to the layouts on the loading thread
// where the lines of the other alignments are made (attach_alignment_lines).
struct Alignment_Lines {
    std::vector<Ifc_Alignment*> alignments; // every alignment among the products, in their order
    std::vector<Ifc_Alignment*> made_early; // those whose lines the workers make
    std::vector<uint8_t> made;              // by made_early: its lines are pending
};

bool has_alignment_lines(const Ifc_Alignment& alignment) {
    return !alignment.solids.empty() ||
           (alignment.horizontal != nullptr && !alignment.horizontal->solids.empty());
}

Alignment_Lines plan_alignment_lines(const std::vector<Ifc_Product*>& products) {
    Alignment_Lines out;
    for (Ifc_Product* product : products)
        if (auto* alignment = entity_cast<Ifc_Alignment>(product)) {
            out.alignments.push_back(alignment);
            if (current_schema > 4 && !has_alignment_lines(*alignment)) out.made_early.push_back(alignment);
        }
    out.made.assign(out.made_early.size(), 0);
    return out;
}

void make_alignment_lines(Alignment_Lines& lines, std::size_t i) {
    Ifc_Alignment& alignment = *lines.made_early[i];
    try {
        OpenGL::Matrix matrix;
        if (alignment.ObjectPlacement != nullptr) alignment.ObjectPlacement->get_matrix(matrix);
        alignment.build_layout_lines(matrix);
        lines.made[i] = 1;
    } catch (const std::exception&) {
        // Made again on the loading thread, which reports.
    }
}

// As build_alignment_lines, alignment by alignment in the products' order: one that has lines
// by then keeps them, one made on the workers gets its pending lines, the others are made here.
void attach_alignment_lines(Alignment_Lines& lines) {
    std::size_t early = 0;
    for (Ifc_Alignment* alignment : lines.alignments) {
        const bool made = early < lines.made_early.size() && lines.made_early[early] == alignment &&
                          lines.made[early++] != 0;
        if (has_alignment_lines(*alignment)) {
            if (made) alignment->pending_layout_lines = Alignment_Layout_Lines{};
            continue;
        }
        if (made)
            alignment->attach_layout_lines();
        else
            build_alignment_lines({alignment});
    }
}

// The items a boolean result or a CSG solid builds below itself. Taken before any item is
// built: the first build of a difference flattens its chain of nested differences, and the
// operands it then holds are among those reached here.
void add_operands(Ifc_Geometric_Representation_Item& item,
                  std::vector<Ifc_Geometric_Representation_Item*>& out) {
    if (auto* boolean = entity_cast<Ifc_Boolean_Result>(&item)) {
        out.push_back(boolean->FirstOperand);
        for (Ifc_Geometric_Representation_Item* operand : boolean->second_operands)
            out.push_back(operand);
    } else if (auto* csg = entity_cast<Ifc_Csg_Solid>(&item)) {
        out.push_back(csg->TreeRootExpression);
    }
}

// One item a product's representations build, whether a mapped item reached it, and how many
// times a walk placing every mapped item where it is placed reaches it there.
struct Built_Item {
    Ifc_Geometric_Representation_Item* item;
    bool mapped;
    uint32_t reached;
};

// The items a product's representations build, each once with whether it was reached through a
// mapped item (an item reached both ways twice), in the order Ifc_Representation::build_geometry
// first builds them (mapped representations in place of their mapped items), with the times it is
// reached counted by multiplying: each representation is walked once, and its times are handed to
// the maps it places in the order of the walk's finish reversed (every representation after all
// that place it). A representation mapping itself adds nothing it has not added. The product's
// placements are counted first (Ifc_Product::placed_count), so that the maps are no deeper than
// the walks follow, hold no cycle and reach at most max_placed_items items.
class Built_Items {
public:
    void walk(const Ifc_Product_Representation& shapes, std::vector<Built_Item>& out) {
        out.clear();
        nodes_.clear();
        node_index_.clear();
        finished_.clear();
        item_index_.clear();
        for (Ifc_Representation* representation : shapes.shapes)
            if (representation != nullptr) visit(*representation, 0, out);
        for (Ifc_Representation* representation : shapes.shapes)
            if (representation != nullptr) ++nodes_[node_index_.at(key(*representation, false))].times;
        for (auto n = finished_.rbegin(); n != finished_.rend(); ++n) {
            const Node& node = nodes_[*n];
            for (uint32_t child : node.children)
                nodes_[child].times = add_times(nodes_[child].times, node.times);
            for (uint32_t at : node.items)
                out[at].reached = add_times(out[at].reached, node.times);
        }
    }

private:
    struct Node {
        std::vector<uint32_t> children; // one per mapped item, repeated as often as it is listed
        std::vector<uint32_t> items;    // indexes into out, one per geometric item listed
        uint32_t times = 0;
    };
    static uint32_t add_times(uint32_t a, uint32_t b) {
        return b > UINT32_MAX - a ? UINT32_MAX : a + b;
    }
    static std::pair<const Ifc_Representation*, bool> key(const Ifc_Representation& r, bool mapped) {
        return {&r, mapped};
    }
    struct Key_Hash {
        std::size_t operator()(const std::pair<const void*, bool>& k) const {
            return std::hash<const void*>()(k.first) * 2 + (k.second ? 1 : 0);
        }
    };

    uint32_t visit(Ifc_Representation& representation, int depth, std::vector<Built_Item>& out) {
        const bool mapped = depth > 0;
        const auto [at, added] = node_index_.try_emplace(key(representation, mapped), static_cast<uint32_t>(nodes_.size()));
        const uint32_t index = at->second;
        if (!added) return index;
        nodes_.emplace_back();
        if (OpenGL::walk_stopped()) return index;
        for (Ifc_Representation_Item* item : representation.Items) {
            if (item == nullptr) continue;
            if (auto* mapped_item_of = mapped_item(item)) {
                if (depth < max_mapping_depth)
                    if (Ifc_Representation* inner = mapped_item_of->mapped_representation();
                        inner != nullptr && inner != &representation) {
                        const uint32_t child = visit(*inner, depth + 1, out);
                        nodes_[index].children.push_back(child);
                    }
            } else if (Ifc_Geometric_Representation_Item* geometric = item->as_geometric_item()) {
                const auto [found, first] =
                    item_index_.try_emplace(key_of(geometric, mapped), static_cast<uint32_t>(out.size()));
                if (first) out.push_back(Built_Item{geometric, mapped, 0});
                nodes_[index].items.push_back(found->second);
            }
        }
        finished_.push_back(index);
        return index;
    }
    static std::pair<const void*, bool> key_of(const Ifc_Geometric_Representation_Item* item, bool mapped) {
        return {item, mapped};
    }

    std::vector<Node> nodes_;
    std::unordered_map<std::pair<const Ifc_Representation*, bool>, uint32_t, Key_Hash> node_index_;
    std::vector<uint32_t> finished_;
    std::unordered_map<std::pair<const void*, bool>, uint32_t, Key_Hash> item_index_;
};

// Union-find over items, by index.
class Item_Sets {
public:
    uint32_t id(const Ifc_Geometric_Representation_Item* item) {
        const auto [at, added] = ids_.try_emplace(item, static_cast<uint32_t>(parent_.size()));
        if (added) parent_.push_back(at->second);
        return at->second;
    }
    uint32_t root(uint32_t i) {
        while (parent_[i] != i)
            i = parent_[i] = parent_[parent_[i]];
        return i;
    }
    void join(uint32_t a, uint32_t b) {
        a = root(a);
        b = root(b);
        if (a != b) parent_[std::max(a, b)] = std::min(a, b);
    }

private:
    std::unordered_map<const Ifc_Geometric_Representation_Item*, uint32_t> ids_;
    std::vector<uint32_t> parent_;
};

// The item pass cut into jobs that share nothing they change: the items one product's
// representations build (the tops), each once, grouped so that tops reaching a common operand,
// and a top that is another's operand, fall into one job. A boolean changes its operands' meshes
// as it builds (it builds them, turns them outward, shapes a bounded half space to its own
// size), so two jobs must never reach one operand; a top alone is guarded by its build lock. A
// job builds its tops in the order the products meet them, as one thread building all of them
// would.
struct Item_Jobs {
    std::vector<Ifc_Geometric_Representation_Item*> tops;
    std::vector<std::vector<uint32_t>> jobs;            // indexes into tops
    // By product: its reaches of tops, reaches[reach_start[i]] to reaches[reach_start[i + 1]], each
    // a top's index times two, plus one where a mapped item reached it (the product places a
    // shared mesh there), each once with the times the product places it there (reached).
    std::vector<uint32_t> reaches;
    std::vector<uint32_t> reached;
    std::vector<uint32_t> reach_start;
    std::size_t long_jobs = 0;                          // the first jobs, of alignment curves
    // The spirals the curves of those jobs are made of, each sampled point by point by an
    // integral: a job of its own each, begun before the curves that join them.
    std::vector<Ifc_Clothoid*> spirals;
    std::vector<uint32_t> spiral_tops; // by spiral: the top that reached it first
    // Products left out for the items their mapped items place: index, items placed.
    std::vector<std::pair<std::size_t, uint64_t>> left_out;
};

// The clothoids among the segments of a composite curve, and of the base curve of a gradient
// curve, each once.
void add_segment_spirals(Ifc_Curve* curve, std::unordered_set<const Ifc_Curve*>& seen,
                         std::vector<Ifc_Clothoid*>& out, int depth = 0) {
    if (curve == nullptr || depth > 4 || !seen.insert(curve).second) return;
    if (auto* clothoid = entity_cast<Ifc_Clothoid>(curve)) {
        out.push_back(clothoid);
        return;
    }
    auto* composite = entity_cast<Ifc_Composite_Curve>(curve);
    if (composite == nullptr) return;
    for (Ifc_Segment* segment : composite->Segments)
        if (segment != nullptr) add_segment_spirals(segment->ParentCurve, seen, out, depth + 1);
    if (auto* gradient = entity_cast<Ifc_Gradient_Curve>(curve)) add_segment_spirals(gradient->BaseCurve, seen, out, depth + 1);
}

// The reaches of a run of products, as Item_Jobs keeps them but with indexes into the run's own
// items, which are distinct and in the order the run first reaches them.
struct Item_Reaches {
    std::vector<Ifc_Geometric_Representation_Item*> items;
    std::vector<uint32_t> reaches;
    std::vector<uint32_t> reached; // by reach: the times a placing walk reaches it
    std::vector<uint32_t> counts; // by product of the run
    // Products left out for the items their mapped items place (index into the products, count).
    std::vector<std::pair<std::size_t, uint64_t>> left_out;
};

void walk_item_reaches(const std::vector<Ifc_Product*>& products, std::size_t first, std::size_t last,
                       Item_Reaches& out) {
    std::unordered_map<const Ifc_Geometric_Representation_Item*, uint32_t> index;
    std::vector<Built_Item> items;
    Built_Items walk;
    out.counts.reserve(last - first);
    // Counted by multiplying before anything is walked: a product whose maps place the map below
    // twice, thirty levels deep, would be walked a billion times over.
    Placed_Counter counter;
    for (std::size_t i = first; i < last; ++i) {
        Ifc_Product* product = products[i];
        items.clear();
        const Placed_Count placed = product->placed_count(counter);
        const bool left_out = placed.items > max_placed_items;
        product->set_placements_left_out(left_out);
        if (left_out) {
            out.left_out.emplace_back(i, placed.items);
            out.counts.push_back(0);
            continue;
        }
        if (product->Representation != nullptr) walk.walk(*product->Representation, items);
        for (const Built_Item& built : items) {
            const auto [at, added] = index.try_emplace(built.item, static_cast<uint32_t>(out.items.size()));
            if (added) out.items.push_back(built.item);
            out.reaches.push_back(at->second * 2 + (built.mapped ? 1 : 0));
            out.reached.push_back(built.reached);
        }
        out.counts.push_back(static_cast<uint32_t>(items.size()));
    }
}


// The faces a tessellated item lists, before it is built; 0 for other items.
std::size_t face_set_faces(Ifc_Geometric_Representation_Item* item) {
    if (auto* polygonal = entity_cast<Ifc_Polygonal_Face_Set>(item)) return polygonal->Faces.count();
    if (auto* triangulated = entity_cast<Ifc_Triangulated_Face_Set>(item)) return triangulated->CoordIndex.size();
    return 0;
}

// A job of this many listed faces or more is begun before the other short jobs.
constexpr std::size_t large_face_set = 1000;

Item_Jobs item_jobs(const std::vector<Ifc_Product*>& products, Build_Progress progress) {
    Item_Jobs out;
    Item_Sets sets;
    // The runs in the products' order, each walked by one thread; taking the runs' items in their
    // order, each where first met, gives them in the order a walk of all products meets them.
    const std::size_t run_count =
        progress.workers() > 1 ? (products.size() + walk_run_products - 1) / walk_run_products : 1;
    std::vector<Item_Reaches> runs(std::max<std::size_t>(run_count, 1));
    const auto walk_run = [&](std::size_t r, int) {
        walk_item_reaches(products, products.size() * r / runs.size(), products.size() * (r + 1) / runs.size(),
                          runs[r]);
    };
    if (runs.size() == 1) {
        walk_run(0, 0);
    } else {
        // A run that fails on a worker (out of memory) is walked again here, where it throws to
        // the caller as the walk did on this thread alone.
        std::vector<uint8_t> walked(runs.size(), 0);
        run_on_workers(
            runs.size(), progress,
            [&](std::size_t r, int index) {
                try {
                    walk_run(r, index);
                    walked[r] = 1;
                } catch (const std::exception&) {
                    runs[r] = Item_Reaches{};
                }
            },
            1);
        for (std::size_t r = 0; r < runs.size(); ++r)
            if (walked[r] == 0) walk_run(r, 0);
    }
    std::unordered_map<const Ifc_Geometric_Representation_Item*, uint32_t> top_index;
    std::vector<uint32_t> top_of;
    out.reach_start.reserve(products.size() + 1);
    for (const Item_Reaches& run : runs) {
        out.left_out.insert(out.left_out.end(), run.left_out.begin(), run.left_out.end());
        top_of.clear();
        for (Ifc_Geometric_Representation_Item* item : run.items) {
            const auto [at, added] = top_index.try_emplace(item, static_cast<uint32_t>(out.tops.size()));
            if (added) out.tops.push_back(item);
            top_of.push_back(at->second);
        }
        std::size_t r = 0;
        for (uint32_t count : run.counts) {
            out.reach_start.push_back(static_cast<uint32_t>(out.reaches.size()));
            for (uint32_t k = 0; k < count; ++k, ++r) {
                out.reaches.push_back(top_of[run.reaches[r] / 2] * 2 + run.reaches[r] % 2);
                out.reached.push_back(run.reached[r]);
            }
        }
    }
    out.reach_start.push_back(static_cast<uint32_t>(out.reaches.size()));
    std::vector<Ifc_Geometric_Representation_Item*> pending;
    std::unordered_set<const Ifc_Geometric_Representation_Item*> seen;
    for (Ifc_Geometric_Representation_Item* top : out.tops) {
        const uint32_t top_id = sets.id(top);
        pending.clear();
        seen.clear();
        seen.insert(top);
        add_operands(*top, pending);
        while (!pending.empty()) {
            Ifc_Geometric_Representation_Item* operand = pending.back();
            pending.pop_back();
            if (operand == nullptr || !seen.insert(operand).second) continue;
            sets.join(top_id, sets.id(operand));
            add_operands(*operand, pending);
        }
    }
    std::unordered_map<uint32_t, std::size_t> job_of_root;
    for (uint32_t i = 0; i < out.tops.size(); ++i) {
        const uint32_t root = sets.root(sets.id(out.tops[i]));
        const auto [at, added] = job_of_root.try_emplace(root, out.jobs.size());
        if (added) out.jobs.emplace_back();
        out.jobs[at->second].push_back(i);
    }
    // The composite curves of alignments are sampled along their whole length, kilometres of
    // clothoids, each one item that takes longer than hundreds of others together; begun last,
    // as the products' order puts them, one of them kept the stage going alone at its end.
    const auto short_jobs =
        std::stable_partition(out.jobs.begin(), out.jobs.end(), [&](const std::vector<uint32_t>& job) {
            return std::any_of(job.begin(), job.end(), [&](uint32_t top) {
                return entity_cast<Ifc_Composite_Curve>(out.tops[top]) != nullptr;
            });
        });
    out.long_jobs = static_cast<std::size_t>(short_jobs - out.jobs.begin());
    // The other jobs holding large face sets go first among them, the largest first: one of a few
    // thousand faces takes as long as dozens of other items, and claimed last in the products'
    // order it kept the stage going on one worker.
    std::vector<std::pair<std::size_t, std::size_t>> by_faces; // faces, job
    for (std::size_t j = out.long_jobs; j < out.jobs.size(); ++j) {
        std::size_t faces = 0;
        for (uint32_t top : out.jobs[j])
            faces += face_set_faces(out.tops[top]);
        if (faces >= large_face_set) by_faces.emplace_back(faces, j);
    }
    if (!by_faces.empty()) {
        std::stable_sort(by_faces.begin(), by_faces.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<uint8_t> lifted(out.jobs.size(), 0);
        std::vector<std::vector<uint32_t>> jobs;
        jobs.reserve(out.jobs.size());
        for (std::size_t j = 0; j < out.long_jobs; ++j)
            jobs.push_back(std::move(out.jobs[j]));
        for (const auto& [faces, j] : by_faces) {
            jobs.push_back(std::move(out.jobs[j]));
            lifted[j] = 1;
        }
        for (std::size_t j = out.long_jobs; j < out.jobs.size(); ++j)
            if (lifted[j] == 0) jobs.push_back(std::move(out.jobs[j]));
        out.jobs = std::move(jobs);
    }
    std::unordered_set<const Ifc_Curve*> curves_seen;
    for (std::size_t j = 0; j < out.long_jobs; ++j)
        for (uint32_t top : out.jobs[j])
            if (auto* curve = entity_cast<Ifc_Curve>(out.tops[top])) {
                add_segment_spirals(curve, curves_seen, out.spirals);
                out.spiral_tops.resize(out.spirals.size(), top);
            }
    return out;
}

// The item meshes of every product on the workers, each item once, the jobs claimed in their
// order while the loading thread asks for a stop between jobs as it did between products. The
// long jobs go first: the alignments' lines (each one long walk), the spirals of alignment curves,
// then the items of those curves.
bool build_all_items(const std::vector<Ifc_Product*>& products, const Item_Jobs& plan, Build_Progress& progress,
                     std::vector<uint8_t>& failed, std::vector<std::string>& top_limits, Alignment_Lines& lines) {
    std::vector<uint8_t> top_failed(plan.tops.size(), 0);
    top_limits.assign(plan.tops.size(), std::string());
    const std::size_t line_jobs = lines.made_early.size();
    const std::size_t spiral_jobs = plan.spirals.size();
    const auto build_job = [&](std::size_t job, int index) {
        if (job < line_jobs) {
            make_alignment_lines(lines, job);
            return;
        }
        job -= line_jobs;
        if (job < spiral_jobs) {
            try {
                plan.spirals[job]->build_mesh();
            } catch (const std::exception&) {
                // Its points may be partly made: the curve reaching it fails, as it would have
                // failed building it.
                top_failed[plan.spiral_tops[job]] = 1;
            }
            return;
        }
        job -= spiral_jobs;
        const OpenGL::Worker_Index_Scope worker(index);
        for (uint32_t top : plan.jobs[job]) {
            try {
                plan.tops[top]->build_geometry();
            } catch (const OpenGL::Tess_Limit_Error& e) {
                // A bound of the builders: the product is named with it.
                top_failed[top] = 1;
                try {
                    top_limits[top] = e.what();
                } catch (const std::exception&) {
                    // Failed without its text.
                }
            } catch (const std::exception&) {
                top_failed[top] = 1;
            }
        }
    };
    const bool done = claim_on_workers(line_jobs + spiral_jobs + plan.jobs.size(), progress, build_job);
    for (std::size_t i = 0; i < products.size(); ++i)
        for (uint32_t r = plan.reach_start[i]; r < plan.reach_start[i + 1]; ++r)
            if (top_failed[plan.reaches[r] / 2] != 0) failed[i] = 1;
    return done;
}

// Every item mesh the built products reach, once, in the order they reach them: its edges are
// computed once and copied with its faces. Taken from the plan, which walked the products'
// representations already.
std::vector<OpenGL::Solid*> item_meshes(const Item_Jobs& plan, const std::vector<uint32_t>& built) {
    std::vector<uint8_t> seen(plan.tops.size(), 0);
    std::vector<OpenGL::Solid*> out;
    for (uint32_t i : built)
        for (uint32_t r = plan.reach_start[i]; r < plan.reach_start[i + 1]; ++r) {
            const uint32_t top = plan.reaches[r] / 2;
            OpenGL::Solid& mesh = plan.tops[top]->mesh;
            if (seen[top] == 0 && mesh.face_count > 0) {
                seen[top] = 1;
                out.push_back(&mesh);
            }
        }
    return out;
}

// The box corners of every mesh the built products reach through mapped items, each gathered once
// on the workers: a mesh placed often keeps its hull's corners, the others all their corners.
// Reads the item meshes' faces and changes nothing but corners.
bool gather_shared_corners(const Item_Jobs& plan, const std::vector<uint32_t>& built, Build_Progress& progress,
                           OpenGL::Mesh_Corners& corners) {
    std::vector<uint32_t> counts(plan.tops.size(), 0);
    for (uint32_t i : built)
        for (uint32_t r = plan.reach_start[i]; r < plan.reach_start[i + 1]; ++r)
            if (plan.reaches[r] % 2 != 0) {
                uint32_t& count = counts[plan.reaches[r] / 2];
                count = plan.reached[r] > UINT32_MAX - count ? UINT32_MAX : count + plan.reached[r];
            }
    std::vector<std::pair<const OpenGL::Solid*, uint32_t>> meshes;
    for (std::size_t top = 0; top < counts.size(); ++top)
        if (counts[top] > 0 && plan.tops[top]->mesh.face_count > 0) meshes.emplace_back(&plan.tops[top]->mesh, counts[top]);
    std::vector<std::vector<OpenGL::Vector3d>> gathered(meshes.size());
    const bool done = run_on_workers(meshes.size(), progress, [&](std::size_t i, int) {
        gathered[i] = OpenGL::Mesh_Corners::candidates(*meshes[i].first, meshes[i].second >= hull_placements);
    });
    for (std::size_t i = 0; i < meshes.size(); ++i)
        corners.add(*meshes[i].first, std::move(gathered[i]));
    return done;
}

// "#number Type 'Name'" of a product, as the messages name it.
std::string product_label(const Ifc_Product& product) {
    const Pooled_Text name = product.get_name();
    return "#" + std::to_string(product.file_number) + " " + ifc_type_caption(product.type_code).to_utf8() + " '" +
           (name == nullptr ? std::string() : UnicodeString(name).to_utf8()) + "'";
}

// Products the view leaves out, each named in the report with why: the items its mapped items
// place (counted before the build), the triangles they place (counted by multiplying once the item
// meshes are built), the items beyond what all products together may place (in the products'
// order), or a bound of the builders that one of its items passed. Each is marked
// failed; the first two are left out of every later walk (Ifc_Product::placements_left_out).
void leave_out_beyond_limits(const std::vector<Ifc_Product*>& products, const Item_Jobs& plan,
                             const std::vector<std::string>& top_limits, std::vector<uint8_t>& failed,
                             Geometry_Build_Report& report) {
    std::vector<uint8_t> named(products.size(), 0);
    for (const auto& [i, items] : plan.left_out) {
        failed[i] = named[i] = 1;
        report.left_out.push_back(product_label(*products[i]) + ": its mapped items place " + std::to_string(items) +
                                  " items, more than the " + std::to_string(max_placed_items) +
                                  " one object may place.");
    }
    Placed_Counter counter;
    uint64_t model_items = 0; // placed by the products kept so far
    for (std::size_t i = 0; i < products.size(); ++i) {
        if (named[i] != 0) continue;
        bool placing = false;
        for (uint32_t r = plan.reach_start[i]; r < plan.reach_start[i + 1]; ++r) {
            const uint32_t top = plan.reaches[r] / 2;
            placing = placing || plan.reaches[r] % 2 != 0;
            if (named[i] == 0 && !top_limits[top].empty()) {
                named[i] = 1;
                report.left_out.push_back(product_label(*products[i]) + " is not built: " + top_limits[top]);
            }
        }
        if (!placing || named[i] != 0 || failed[i] != 0) continue;
        const Placed_Count placed = products[i]->placed_count(counter);
        std::string why;
        if (placed.triangles > max_placed_triangles)
            why = ": its mapped items place " + std::to_string(placed.triangles) + " triangles, more than the " +
                  std::to_string(max_placed_triangles) + " one object may place.";
        else if (placed.items > max_model_placed_items - model_items)
            why = ": its mapped items place " + std::to_string(placed.items) + " items beyond the " +
                  std::to_string(max_model_placed_items) + " all objects together may place.";
        if (why.empty()) {
            model_items += placed.items;
            continue;
        }
        failed[i] = named[i] = 1;
        products[i]->set_placements_left_out(true);
        report.left_out.push_back(product_label(*products[i]) + why);
    }
}

// Item meshes in file units with their edges, then the placed copies, on the workers; products
// that fail are reported and left without meshes.
bool build_product_meshes(const std::vector<Ifc_Product*>& products, const Geometry_Build_Options& options,
                          Build_Progress& progress, Geometry_Build_Report& report, Box& box,
                          OpenGL::Mesh_Corners& corners, Alignment_Lines& lines) {
    compute_placements(products, options);
    std::vector<uint8_t> failed(products.size(), 0);
    const Item_Jobs plan = item_jobs(products, progress.quiet());
    std::vector<std::string> top_limits;
    if (!progress.begin(message_create_geometry, 0, 45) ||
        !build_all_items(products, plan, progress, failed, top_limits, lines))
        return false;
    leave_out_beyond_limits(products, plan, top_limits, failed, report);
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
    bool edges_done = false;
    std::exception_ptr gather_failed;
    {
        Build_Progress quiet = progress.quiet();
        Pooled_Thread gather([&] {
            try {
                gather_shared_corners(plan, built_index, quiet, corners);
            } catch (...) {
                gather_failed = std::current_exception();
            }
        });
        edges_done = edge_stage(item_meshes(plan, built_index), progress);
    }
    if (gather_failed) std::rethrow_exception(gather_failed);
    if (!edges_done) return false;
    std::vector<uint8_t> reached(built.size(), 0), copy_failed(built.size(), 0);
    std::array<Box, builder_threads + 1> boxes;
    if (!progress.begin(0, 60, 100)) return false;
    const bool done = run_on_workers(
        built.size(), progress,
        [&](std::size_t i, int index) {
            Box own;
            try {
                reached[i] = place_item_copies(*built[i], own, corners) ? 1 : 0;
                boxes[static_cast<std::size_t>(index)].include(own.min, own.max);
            } catch (const std::exception&) {
                built[i]->solids.clear();
                reached[i] = 0;
                copy_failed[i] = 1;
            }
        },
        0, copies_per_worker);
    for (std::size_t i = 0; i < built.size(); ++i) {
        report.with_geometry += reached[i];
        report.failed += copy_failed[i];
    }
    note_products_out_of_range(built, reached, report);
    for (const Box& b : boxes)
        box.include(b.min, b.max);
    return done;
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
            for (auto& solid : products[i]->solids) {
                solid->transform(matrix);
                solid->reset_bounds();
            }
        },
        0, moves_per_worker);
}

// A file that a project placed (moved, turned or given axes) takes its own copies along, as the
// model matrix of its shared meshes does. After the openings are cut, so that the cuts are made
// where the file was read, as they were before the user moved it.
void place_by_files(const std::vector<Ifc_Product*>& products, const Geometry_Build_Options& options) {
    const auto placed = [](const Ifc_File_Frame& file) {
        const OpenGL::Matrix identity;
        for (int k = 0; k < 16; ++k)
            if (file.placement.m[k] != identity.m[k]) return true;
        const OpenGL::Vector3d& p = file.position_mm;
        const OpenGL::Vector3d* a = file.axes;
        return p.x != 0 || p.y != 0 || p.z != 0 || a[0].x != 1 || a[0].y != 0 ||
               a[0].z != 0 || a[1].x != 0 || a[1].y != 1 || a[1].z != 0 || a[2].x != 0 || a[2].y != 0 || a[2].z != 1;
    };
    // Mostly no file is placed: the files are few, and the products of one file neighbours.
    bool any = false;
    const Ifc_File_Frame* last = nullptr;
    for (const Ifc_Product* product : products)
        if (const Ifc_File_Frame* file = product->owning_file; file != nullptr && file != last) {
            last = file;
            if (placed(*file)) {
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
            if (file == nullptr || !placed(*file)) return;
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

// One message for the products left out, their count and the first lines; none in silent mode.
void show_left_out(const Geometry_Build_Report& report) {
    if (report.left_out.empty() || (main_config != nullptr && main_config->silent_mode)) return;
    std::string lines;
    for (std::size_t i = 0; i < report.left_out.size() && i < left_out_lines_shown; ++i)
        lines += report.left_out[i] + "\n";
    if (report.left_out.size() > left_out_lines_shown) lines += "...\n";
    show_warning(message_geometry_left_out, static_cast<uint32_t>(report.left_out.size()),
                 UnicodeString::from_utf8(lines));
}

} // namespace

int build_geometry(Ifc_Tree& tree, bool is_model, const Geometry_Build_Options& options,
                   Geometry_Build_Report* report) {
    Geometry_Build_Report local;
    Geometry_Build_Report& out = report != nullptr ? *report : local;
    if (tree.geometry_built) return geometry_build_ok;
    Ifc_Project* project = project_of(tree);
    const double scale = project != nullptr && project->length_scale > 0 ? project->length_scale : 1.0;
    const std::vector<Ifc_Product*> products = tree_products(tree);
    out.products = static_cast<uint32_t>(products.size());
    Globals_Guard guard;
    Edge_Buffers_Scope edge_buffers(std::clamp(options.workers, 1, builder_threads));
    Build_Progress progress(options, true);
    // Items build their meshes in file units, and their booleans meet at a tenth of a millimetre
    // in those units too.
    current_length_scale = 1.0;
    OpenGL::test_offset = OpenGL::default_test_offset / scale;
    Box box;
    OpenGL::Mesh_Corners corners;
    Alignment_Lines lines = plan_alignment_lines(products);
    if (!build_product_meshes(products, options, progress, out, box, corners, lines)) {
        for (Ifc_Alignment* alignment : lines.made_early)
            alignment->pending_layout_lines = Alignment_Layout_Lines{};
        return geometry_build_cancelled;
    }
    OpenGL::test_offset = guard.test_offset;
    attach_alignment_lines(lines);
    move_into_model_space(products, box, scale, is_model, options);
    current_length_scale = scale;
    if (!progress.begin(message_cut_openings) || !cut_stage(tree, options, progress, out.skipped_cut))
        return geometry_build_cancelled;
    place_by_files(products, options);
    if (!progress.begin(message_calc_edges) || !edge_stage(product_meshes(products), progress))
        return geometry_build_cancelled;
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
