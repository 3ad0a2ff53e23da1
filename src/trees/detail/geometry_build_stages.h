// The geometry build's stages share these: the limits of its stages, its wait window and stop, the
// runs of items on the worker threads, and the stages' entry points, one file each (the item jobs,
// the placements, the placed copies, the cuts and edges).
#pragma once

#include "trees/geometry_build.h"

#include "core/progress_bar.h"
#include "core/ui_services.h"
#include "geometry/face_pool.h"
#include "geometry/math_types.h"
#include "geometry/mesh_corners.h"
#include "geometry/tessellation.h"
#include "model/core/ifc_placements.h"
#include "platform/worker_threads.h"
#include "step/ifc_progress_bar.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cfloat>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

class Ifc_Alignment;
class Ifc_Clothoid;
class Ifc_Geometric_Representation_Item;
class Ifc_Mapped_Item;
class Ifc_Product;
class Ifc_Representation_Item;
class Ifc_Tree;

namespace OpenGL {
class Solid;
}

namespace geometry_build_detail {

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
// Products from which the placements are computed beside the item jobs' plan: below, a thread
// handed the placements costs about what it saves.
constexpr std::size_t placements_beside_plan = 64;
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
// The growth of the process while the openings are cut after which the workers' heaps give back
// their free pages (Heap_Growth_Trim): each product's differences (their grids of faces and
// edges, the pieces' lists) are freed into its worker's heap, where they stayed, eight heaps
// apart. 256 KiB and 1 MiB gave the institute sample the same peak. The items' build gave back
// no more of the peaks with it; the crease searches take a step of their own (below).
constexpr std::size_t heap_growth_step_bytes = std::size_t{512} << 10;
// The crease searches' step: an eighth of the process's size when the stage starts, 512 KiB at
// least. Each search frees its records' pages, its index's tables and its pushed creases into
// its worker's heap, and the next search of that worker took fresh pages beside them:
// SampleHouse4's item edges ended with 2.0 MiB free and resident in nine heaps, the load's highest
// point. A large model's searches grow the process by the creases they keep (the furniture
// export's by 4.5 MiB from 38), which a step of 512 KiB gave back six times for nothing, a
// millisecond each; an eighth of its size is a step they seldom take.
inline std::size_t edge_heap_growth_step(std::size_t resident_bytes) {
    return std::max(heap_growth_step_bytes, resident_bytes / 8);
}
// Products a worker beside the calling thread is woken for, at least, in the stages of small
// items: each product's placed copies take some 10 to 25 microseconds, its box and its move into
// model space under 10, and a wake-up on a busy machine up to milliseconds.
constexpr std::size_t copies_per_worker = 48;
constexpr std::size_t boxes_per_worker = 96;
constexpr std::size_t moves_per_worker = 96;
// How often the thread watching the workers of a stage asks for a stop while none of their items
// ends.
constexpr std::chrono::milliseconds stop_ask_interval{50};

// The workers a stage of jobs starts: no more than it has jobs (a thread started for nothing
// costs its start and its face list), at least one.
inline int workers_for(int workers, std::size_t jobs) {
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
            // Each stage of the file is a step of the overall bar.
            if (message != 0) {
                load_progress_bar->set_text(message);
                if (!load_progress_bar->step_inner()) stopped_ = true;
            }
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
        return stopped_now(done, total);
    }
    // The same at any done: for a watching thread whose workers are still busy on long jobs.
    bool stopped_now(std::size_t done, std::size_t total) {
        if (!shown_) return false;
        if (stopped_) return true;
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
        if (message != 0) {
            load_progress_bar->set_text(message);
            load_progress_bar->step_inner();
        }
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
// every stop_ask_interval while no item ends (one product's hundred swept disks, or its two
// thousand openings, are one item of many seconds). Once stopped the workers claim nothing more,
// and the items in progress are stopped too (OpenGL::stop_walks: their polygons are dropped, and
// the jobs that ask walk_stopped between their parts end there). It is woken once for every
// hundredth of the items (as often as the progress shows) and for the last: a wake-up for every
// item done cost a stage of thousands of small items more than a tenth of its time. A stage of
// few long items fed through a short stack lost its workers whenever the feeder, on a core of its
// own no more, waited for a turn to refill it. work must not throw.
//
// The calling thread sleeps on a condition variable between its wakes: std::atomic's wait first
// yields its processor a few times, and on a busy machine each yield put the loading thread behind
// every other runnable thread of its processor, which then ran for their whole turns (0.4 to 8 ms
// a time in the roof grid's item meshes, its `sched_switch` records); woken from a sleep it runs
// as soon as its waker's wake reaches it.
template <typename Work> bool claim_on_workers(std::size_t count, Build_Progress& progress, Work work) {
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> finished{0};
    std::atomic<bool> stopping{false};
    std::mutex wake_lock;
    std::condition_variable woken;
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
                if (done % wake_step == 0 || done == count) {
                    // Taken and left before the wake: the calling thread either saw this count
                    // before it went to sleep or sleeps already and is woken.
                    { const std::lock_guard hold(wake_lock); }
                    woken.notify_one();
                }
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
            std::unique_lock hold(wake_lock);
            if (!woken.wait_for(hold, stop_ask_interval,
                                [&] { return finished.load(std::memory_order_acquire) != done; })) {
                hold.unlock();
                if (progress.stopped_now(asked, count)) stopped = true;
            }
        }
        if (stopped) {
            stopping = true;
            OpenGL::stop_walks();
        }
        stage.close();
    }
    return !stopped;
}

struct Box {
    OpenGL::Vector3d min{DBL_MAX, DBL_MAX, DBL_MAX}, max{-DBL_MAX, -DBL_MAX, -DBL_MAX};
    void include(const OpenGL::Vector3d& a, const OpenGL::Vector3d& b) {
        min = {std::min(min.x, a.x), std::min(min.y, a.y), std::min(min.z, a.z)};
        max = {std::max(max.x, b.x), std::max(max.y, b.y), std::max(max.z, b.z)};
    }
};

// Whether an object has exactly the class T. The type records are compared by address, which is
// exact where every class has one record (a program linked as one); where a class had two, an
// answer of false only leaves the work to the loading thread.
template <typename T, typename U> bool is_exactly(const U& object) {
    return &typeid(object) == &typeid(T);
}

// The item as a mapped item, else null (geometry_copies.cpp).
Ifc_Mapped_Item* mapped_item(Ifc_Representation_Item* item);

// A product left out for what its mapped items place (Item_Jobs::left_out).
struct Placing_Left_Out {
    std::size_t product = 0;
    uint64_t items = 0;
    bool endless = false;
};

// geometry_placements.cpp
// An alignment's lines from its IFC4X3 layouts are made on the workers beside the item meshes:
// the layouts' walk reads their segments' parameters and the alignment's placement, and writes
// the alignment's pending lines alone. They are handed to the layouts on the loading thread
// where the lines of the other alignments are made (attach_alignment_lines).
struct Alignment_Lines {
    std::vector<Ifc_Alignment*> alignments; // every alignment among the products, in their order
    std::vector<Ifc_Alignment*> made_early; // those whose lines the workers make
    std::vector<uint8_t> made;              // by made_early: its lines are pending
    std::vector<UnicodeString> limits;      // by made_early: the bound of the builders it passed
    // Alignments left without lines for a bound of the builders, each with the bound's text.
    std::vector<std::pair<Ifc_Alignment*, UnicodeString>> failed;
};

void compute_placements(const std::vector<Ifc_Product*>& products, const Geometry_Build_Options& options);
Alignment_Lines plan_alignment_lines(const std::vector<Ifc_Product*>& products);
void attach_alignment_lines(Alignment_Lines& lines);
void make_alignment_lines(Alignment_Lines& lines, std::size_t i);

// geometry_item_jobs.cpp
// The item pass cut into jobs that share nothing they change: the items one product's
// representations build (the tops), each once, grouped so that tops reaching a common operand,
// and a top that is another's operand, fall into one job. A boolean changes its operands' meshes
// as it builds (it builds them, turns them outward, shapes a bounded half space to its own
// size), so two jobs must never reach one operand; a top alone is guarded by its build lock. A
// job builds its tops in the order the products meet them, as one thread building all of them
// would.
struct Item_Jobs {
    std::vector<Ifc_Geometric_Representation_Item*> tops;
    std::vector<std::vector<uint32_t>> jobs; // indexes into tops
    // By product: its reaches of tops, reaches[reach_start[i]] to reaches[reach_start[i + 1]], each
    // a top's index times two, plus one where a mapped item reached it (the product places a
    // shared mesh there), each once with the times the product places it there (reached).
    std::vector<uint32_t> reaches;
    std::vector<uint32_t> reached;
    std::vector<uint32_t> reach_start;
    std::size_t long_jobs = 0; // the first jobs, of alignment curves
    // The spirals the curves of those jobs are made of, each sampled point by point by an
    // integral: a job of its own each, begun before the curves that join them.
    std::vector<Ifc_Clothoid*> spirals;
    std::vector<uint32_t> spiral_tops; // by spiral: the top that reached it first
    // Products left out for the items their mapped items place: index, items placed, and whether
    // a map is reached inside itself or nested too deep below them.
    std::vector<Placing_Left_Out> left_out;
    // By top: the operands its booleans and CSG trees build below it that are no top themselves,
    // operands[operand_start[t]] to operands[operand_start[t + 1]] (an operand below several
    // tops of a job listed under each). Once its job has built its tops nothing of the load
    // reads their faces again: the job packs them (Packed_Faces), and a later reader finds them
    // unpacked as they were.
    std::vector<uint32_t> operand_start;
    std::vector<Ifc_Geometric_Representation_Item*> operands;
};

Item_Jobs item_jobs(const std::vector<Ifc_Product*>& products, Build_Progress progress);
bool build_all_items(const std::vector<Ifc_Product*>& products, const Item_Jobs& plan,
                     Build_Progress& progress, std::vector<uint8_t>& failed,
                     std::vector<UnicodeString>& top_limits, Alignment_Lines& lines);
// Frees the item meshes of the jobs whose every top only failed products reach, with the operands
// below them: a product left out shows nothing. A job holding a top that a product built reaches,
// directly or through a mapped item, keeps all its meshes (its tops may be one another's operands).
void free_left_out_meshes(const Item_Jobs& plan, const std::vector<uint8_t>& failed);
// The points a mesh's corners were copied from, when the mesh is a tessellated item's (its point
// list, which lives and stays unchanged as long as the model): the mesh's creases are packed as
// places in it (OpenGL::Edge_Points::pack_onto) instead of holding those points once more.
struct Mesh_Point_Table {
    const OpenGL::Vector3d* points = nullptr;
    uint32_t count = 0;
};
// With tables, the point table of each mesh listed (none for most), in the same order. A mesh
// packed in its job (build_all_items: one that products reach only through mapped items) found
// its edges there and is not listed.
std::vector<OpenGL::Solid*> item_meshes(const Item_Jobs& plan, const std::vector<uint32_t>& built,
                                        std::vector<Mesh_Point_Table>* tables = nullptr);
// The corners of the meshes packed in their jobs are read from the packed faces, as values.
bool gather_shared_corners(const Item_Jobs& plan, const std::vector<uint32_t>& built,
                           Build_Progress& progress, OpenGL::Mesh_Corners& corners, bool hulls_when_asked);

// geometry_copies.cpp
// The edges of the item meshes that the products copy, counted before the copies are made: an
// item mesh that no mapped item places is read after its copies for its faces alone (the copies'
// colours count them, the cache keeps them), and its edges, which every copy carries, are drawn,
// picked and measured from the copies. The only copy of such an item takes its edges over instead
// of copying them; the last of several gives them back. The lines of curves and sets, which are
// drawn from their items, stay.
class Copied_Item_Edges {
public:
    // The copies counted: reads the products' representations and the item meshes' face counts
    // alone, so it may run beside the item edges' stage, which writes only the meshes' edges.
    Copied_Item_Edges(const Item_Jobs& plan, const std::vector<Ifc_Product*>& built);
    Copied_Item_Edges(const Copied_Item_Edges&) = delete;
    Copied_Item_Edges& operator=(const Copied_Item_Edges&) = delete;
    // Once the item meshes have their edges, before any copy: the items without edges and the
    // lines keep theirs.
    void after_item_edges();
    // After after_item_edges, before any copy: marks shared_items on each built product whose
    // representations hold direct items only, every one with faces copied for other products too,
    // with edges of its own and no lines (the edge stage then has nothing to add to its copies).
    // Those products get no copies (the 5,000 objects of one shared rack of 100 boxes held 1.9 KB
    // a copy, 950 MB), and their items keep their edges for them.
    void mark_shared_items(const std::vector<Ifc_Product*>& built);
    // The item's edges into the copy, as Solid::append_edges would copy them; any thread, once
    // for each copy the products make.
    void copy_edges(Ifc_Geometric_Representation_Item& item, OpenGL::Solid& copy);
    // True when the products make one copy of the item and no mapped item places it: once that
    // copy is made, nothing of the load reads the item's faces again.
    bool only_copy(const Ifc_Geometric_Representation_Item& item) const;

private:
    // The items copied, each once in the order first copied, and by each its place in items_ and
    // left_ in a table by the item's address (open addressing, a power of two long, at most half
    // used): a hash map of the roof grid's 5,000 items made a heap block for each and kept the
    // loading thread a millisecond between the item edges and the copies.
    static constexpr uint32_t no_item = UINT32_MAX;
    // Where the item's slot is in slots_, or the empty slot where it would go.
    std::size_t slot_of(const Ifc_Geometric_Representation_Item* item) const;
    std::vector<const Ifc_Geometric_Representation_Item*> items_;
    std::vector<uint32_t> slots_;
    // By item copied: the copies still to be made, or 0 for an item whose edges stay.
    std::unique_ptr<std::atomic<uint32_t>[]> left_;
    // By item copied: the products that would copy it.
    std::vector<uint32_t> uses_;
};

bool place_item_copies(Ifc_Product& product, Box& box, const OpenGL::Mesh_Corners& corners,
                       Copied_Item_Edges* edges = nullptr);
// The copies are the build's last large allocations: the heap the item builds freed before them,
// in the workers' heaps, stayed resident beside them to the load's end, and the railway sample's
// second load rose 3 to 5 MiB above its first. Once the products have their copies, a model with
// many copied faces gives that memory back (0.1 to 0.8 ms); a small one keeps it.
void give_back_heap_after_copies(const std::vector<Ifc_Product*>& built);
// Whether the product's placement is out of range (a coordinate of its matrix not finite, or past
// any real place), with the matrix's origin.
bool placed_out_of_range(Ifc_Product& product, OpenGL::Vector3d& origin);
void note_products_out_of_range(const std::vector<Ifc_Product*>& built, const std::vector<uint8_t>& reached,
                                Geometry_Build_Report& report);
// Past this distance from the origin in metres a product's box is no real building's: a million
// kilometres, a hundred times the projected coordinates of any map grid (their northings and eastings
// stay within some 2E7 m) and twice and a half the moon's distance, while a double still holds such a
// place to a tenth of a millimetre.
constexpr double far_box_limit_metres = 1e9;
// Whether the box of a product's copies, in file units of scale metres, reaches past
// far_box_limit_metres or holds a coordinate not finite. An empty box does not.
bool box_out_of_range(const Box& box, double scale);
// Whether the box holds no point on some axis (as made, or widened only by points not finite).
inline bool box_holds_no_point(const Box& box) {
    return !(box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z);
}
// Products whose copies reached out of range (far[i], their boxes in file units far_boxes[i]) are
// left out of the view and the model's box: each is named in the report's left_out, unless its
// placement is out of range, which note_products_out_of_range names.
void note_products_far_away(const std::vector<Ifc_Product*>& built, const std::vector<uint8_t>& far,
                            const std::vector<Box>& far_boxes, double scale, Geometry_Build_Report& report);
// Products whose mapped items are placed through an operator whose Scale was written as 0, below
// 0 or not finite (drawn at scale 1): each is named in the report's left_out with the operator,
// the product kept.
void note_products_with_mended_scales(const std::vector<Ifc_Product*>& built, Geometry_Build_Report& report);
// Products whose representations hold an item that makes faces (a solid, a face set, a B-rep)
// and no item with faces at all, their input degenerate (a profile without area, a depth of 0,
// triangles or loops collapsed to lines): each is named in the report's left_out with its first
// such item. Openings, the products whose copies failed (copy_failed, by place in built) and
// those the report names already (out of range, far away) are passed over.
void note_products_without_faces(const std::vector<Ifc_Product*>& built, const std::vector<uint8_t>& copy_failed,
                                 Geometry_Build_Report& report);
void compute_mesh_boxes(const std::vector<Ifc_Product*>& products, const OpenGL::Mesh_Corners& corners,
                        const Geometry_Build_Options& options);
void move_into_model_space(const std::vector<Ifc_Product*>& products, const Box& box, double scale,
                           bool is_model, const Geometry_Build_Options& options);
void place_by_files(const std::vector<Ifc_Product*>& products, const Geometry_Build_Options& options);

// geometry_cuts_and_edges.cpp
// The edge buffers of every worker index, prepared once for the whole build: both edge stages
// and the cuts in between (a cut of a large mesh computes edges too) use them, and filling five
// buffers of 15000 records per stage costs more than the edges of a small model. Each builder
// thread's buffer is filled on a thread of its own: the buffers are fresh memory, and its page
// faults took some 30 ms of the loading thread on a railway model. The buffers are filled beside
// the build's first walks (the placements and the plan of the item jobs, which use none), and
// the loading thread waits for them only before the first item is built (a large difference
// computes its edges as it is built): waiting at the build's start for the slowest of the
// filling threads cost the roof grid up to 3 ms where one of them was not run at once.
class Edge_Buffers_Scope {
public:
    explicit Edge_Buffers_Scope(int workers);
    ~Edge_Buffers_Scope();
    Edge_Buffers_Scope(const Edge_Buffers_Scope&) = delete;
    Edge_Buffers_Scope& operator=(const Edge_Buffers_Scope&) = delete;

    // Waits until every buffer is filled. Throws what filling one threw, every buffer given back
    // first.
    void ready();

private:
    static void release_all();

    std::vector<std::exception_ptr> failed_;
    std::vector<Pooled_Thread> threads_;
};
// any_opening: whether a node of the tree shows an opening; without one there is nothing to cut,
// and the tree is not walked for openings again (the roof grid's 5,000 products: 0.8 ms of the
// loading thread alone, a node and its entity fetched from memory for each).
bool cut_stage(Ifc_Tree& tree, const Geometry_Build_Options& options, Build_Progress& progress,
               bool& skipped_cut, bool any_opening = true);
// tables, when given, holds the point table of each of all_meshes (item_meshes).
bool edge_stage(const std::vector<OpenGL::Solid*>& all_meshes, Build_Progress& progress,
                const std::vector<Mesh_Point_Table>* tables = nullptr);
std::vector<OpenGL::Solid*> product_meshes(const std::vector<Ifc_Product*>& products);

} // namespace geometry_build_detail
