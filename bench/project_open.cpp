// Saves one model file as a project container and opens it again from its model cache:
// parse_build_ms=T cache_open_ms=T save_ms=T container_mb=M
// (parse_build: loading the file itself; save: the container with its cache; cache_open: the
// container's description and cache read into a new model, without parsing or building).
// With --parts after FILE a second line splits them: unpack_ms (the archive read up to the
// cache in memory), cache_read_ms, cache_write_ms (the cache alone, in memory), cache_mb,
// cache_expected_mb (expected_model_cache_bytes, the room the save takes ahead), entities,
// pool_faces (the faces the process holds), held_runs (the runs of computed and attribute rows
// the loaded model holds as small records, before the save makes them) and open_waiting (the
// property records and subtrees the reopened model left waiting); a
// third the stages of the cache read, and a fourth what the loaded and the reopened model hold:
// ifc_products, ifc_tree_nodes, ifc_triangles, ifc_boxes and ifc_box_sum (the sum of every
// product's mesh bounds' corners), ifc_edge_points and ifc_edge_sum (the points of the feature
// edges of the products' own and mapped meshes, counted and their coordinates summed),
// ifc_item_edge_points and ifc_item_edge_sum (the same over every geometric item holding a mesh
// that a product's representations name, its axis representations too, directly, as elements of
// geometric sets or through mapped items) and
// ifc_unnamed_edge_points (the items holding a mesh that none names, which other items' builds
// read: the operands of boolean results and solids of constructive geometry, half spaces'
// boundaries, an advanced brep's edge curves; the load keeps their meshes, no product draws them
// and the cache holds none, so this one is not compared) and the same as cache_*; a fifth what
// the open cost beside
// its time: open_faults (the process's page faults during it), open_waits and open_preempted (the
// opening thread's voluntary and involuntary context switches: waits for other threads or the
// system, and a processor taken by another process) and open_cpu_ms (the processor time of all the
// process's threads during it, in the system too: beside cache_open_ms, how far the open's threads
// ran side by side), open_thread_cpu_ms (the opening thread's own), open_off_cpu_ms (cache_open_ms
// less that: the opening thread waiting for the others, the system or a processor) and idle_threads
// (the kept threads idle as the open begins, which the read's work beside it takes); before the
// fifth, save_cpu_ms and save_faults, the processor time of all the process's threads during the
// save and its page faults.
// PROJECT_OPEN_MARKS=1 adds the lines save_marks=START,END and open_marks=START,END, the save's and the
// open's bounds on the monotonic clock in seconds (for `perf record -k mono` and `perf report --time
// START,END`).
// --open CONTAINER [TIMES] only opens a saved container from its cache (the best of TIMES); boxes_ms
// is the model's box after it as the window makes it (update_bounds, the best of TIMES);
// pool_faces, packed_blocks and waiting what the last open's model holds after it: the faces taken
// from the face pool, the blocks of packed faces (an item's mesh packed as the load leaves it) and
// the property records and subtrees left waiting; container_ms and read_ms split the best open:
// the container's description read and its entries checked (up to the cache's bytes at hand),
// and the cache read.
// --load CONTAINER opens a container as the window does, from its cache when it can be used,
// else each record from its entry: open_ms=T records=N models=N refused=0|1 rss_start_mb=M
// peak_rss_mb=M (records: what the description listed; models: the records loaded into the model).
// CACHE_HELPERS=N sets the most helper threads of the cache read.
// PROJECT_OPEN_REPEAT=N opens the saved container N times more after the first form's open, the
// loaded model kept, each reopened model freed before the next (for profiles of the open in the
// state a load leaves; nothing more is printed).
// --write-furniture PATH writes the generated furniture model of 3,000 products and about 4.1
// million triangles (furniture_model.h) to PATH, to be opened as FILE.
#include "bench_support.h"
#include "furniture_model.h"

#include "core/kv_file.h"
#include "geometry/face_pool.h"
#include "geometry/packed_faces.h"
#include "geometry/solid.h"
#include "model/geometry/ifc_composite_curves.h"
#include "model/geometry/ifc_representations.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_product_representation.h"
#include "model/product/ifc_tree_node.h"
#include "model/registry/held_rows.h"
#include "model/registry/waiting_properties.h"
#include "platform/replaced_files.h"
#include "platform/thread_heap.h"
#include "platform/unicode_string.h"
#include "platform/worker_threads.h"
#include "project/Storage_bim.h"
#include "project/cache_read_workers.h"
#include "project/project_container.h"
#include "project/project_files.h"
#include "project/project_reader.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"
#include "trees/product_mesh_count.h"

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// What a model shows, to be the same loaded from the file and opened from the cache.
struct Model_Counts {
    unsigned long long products = 0, tree_nodes = 0, triangles = 0, boxes = 0, edge_points = 0;
    unsigned long long item_edge_points = 0, unnamed_edge_points = 0;
    double box_sum = 0, edge_sum = 0, item_edge_sum = 0;
};

// The feature edges' points of a mesh, counted and summed.
void count_edges(Model_Counts& c, const OpenGL::Solid& mesh) {
    c.edge_points += mesh.edges.size();
    for (const OpenGL::Vector3d p : mesh.edges)
        c.edge_sum += p.x + p.y + p.z;
}

// Marks the items of representation as named, with the elements of its geometric sets and the
// items of the representations its mapped items place; each representation once.
void mark_named_items(const Ifc_Representation* top, std::unordered_set<const Ifc_Node*>& named,
                      std::unordered_set<const Ifc_Representation*>& walked) {
    std::vector<const Ifc_Representation*> pending{top};
    std::vector<const Ifc_Node*> items;
    while (!pending.empty()) {
        const Ifc_Representation* representation = pending.back();
        pending.pop_back();
        if (representation == nullptr || !walked.insert(representation).second) continue;
        items.assign(representation->Items.begin(), representation->Items.end());
        while (!items.empty()) {
            const Ifc_Node* item = items.back();
            items.pop_back();
            if (item == nullptr || !named.insert(item).second) continue;
            if (const auto* mapped = dynamic_cast<const Ifc_Mapped_Item*>(item))
                pending.push_back(mapped->mapped_representation());
            else if (const auto* set = dynamic_cast<const Ifc_Geometric_Set*>(item))
                items.insert(items.end(), set->Elements.begin(), set->Elements.end());
        }
    }
}

// The edge points of every geometric item holding a mesh: those a product's representations name
// and the others apart.
void count_item_edges(Model_Counts& c, Ifc_Tree& model) {
    std::unordered_set<const Ifc_Node*> named;
    std::unordered_set<const Ifc_Representation*> walked;
    const auto count = static_cast<int32_t>(model.entities.count());
    for (int32_t id = 1; id < count; ++id) {
        const auto* p = dynamic_cast<const Ifc_Product*>(model.entities.at(id));
        if (p != nullptr && p->Representation != nullptr)
            for (const auto* list : {&p->Representation->shapes, &p->Representation->axes})
                for (const Ifc_Representation* r : *list)
                    mark_named_items(r, named, walked);
    }
    for (int32_t id = 1; id < count; ++id) {
        Ifc_Node* e = model.entities.at(id);
        const Ifc_Geometric_Representation_Item* item = e != nullptr ? e->as_geometric_item() : nullptr;
        if (item == nullptr || !item->holds_mesh()) continue;
        const OpenGL::Solid& mesh = item->mesh();
        if (named.count(e) == 0) {
            c.unnamed_edge_points += mesh.edges.size();
            continue;
        }
        c.item_edge_points += mesh.edges.size();
        for (const OpenGL::Vector3d p : mesh.edges)
            c.item_edge_sum += p.x + p.y + p.z;
    }
}

Model_Counts count_model(Ifc_Tree& model) {
    Model_Counts c;
    count_item_edges(c, model);
    for (Smp_Node* n = model.first(); n != nullptr; n = n->next()) {
        ++c.tree_nodes;
        Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product();
        if (p == nullptr || p->tree_node != n) continue;
        ++c.products;
        for (auto& solid : p->solids) {
            c.triangles += solid->face_count;
            count_edges(c, *solid);
        }
        for (const Mapped_Mesh& m : p->mapped_meshes)
            if (m.mesh != nullptr) {
                c.triangles += m.mesh->face_count;
                count_edges(c, *m.mesh);
            }
        // The copies a product drawing a shared representation's items stands for, which the
        // cache keeps as its own.
        if (p->shared_items != 0 && !p->own_geometry)
            c.triangles += static_cast<unsigned>(product_mesh_count_sum(p));
        OpenGL::Vector3d lo, hi;
        if (p->get_mesh_bounds(lo, hi)) {
            ++c.boxes;
            c.box_sum += lo.x + lo.y + lo.z + hi.x + hi.y + hi.z;
        }
    }
    return c;
}

void print_counts(const char* prefix, const Model_Counts& c) {
    std::printf("%s_products=%llu %s_tree_nodes=%llu %s_triangles=%llu %s_boxes=%llu %s_box_sum=%.9g "
                "%s_edge_points=%llu %s_edge_sum=%.9g %s_item_edge_points=%llu %s_item_edge_sum=%.9g "
                "%s_unnamed_edge_points=%llu",
                prefix, c.products, prefix, c.tree_nodes, prefix, c.triangles, prefix, c.boxes, prefix,
                c.box_sum, prefix, c.edge_points, prefix, c.edge_sum, prefix, c.item_edge_points, prefix,
                c.item_edge_sum, prefix, c.unnamed_edge_points);
}

// The property records and subtrees a model opened from its cache left waiting.
std::size_t waiting_count(const Ifc_Tree& model) {
    return model.entities.waiting ? model.entities.waiting->waiting_count() : 0;
}

// Opens a saved container from its cache, times over: the best open in milliseconds, and the
// stages of that open.
int open_only(const char* container, int times) {
    double best = 1e30;
    double best_boxes = 1e30;
    double best_container = 0, best_read = 0;
    Cache_Read_Stages best_stages;
    std::size_t pool_faces = 0, packed_blocks = 0, waiting = 0;
    for (int i = 0; i < times; ++i) {
        const auto start = std::chrono::steady_clock::now();
        Ifc_File_Tree pending;
        Project_Open_Result opened;
        const int handle =
            open_model_path(UnicodeString::from_utf8(container), pending, opened, Project_Open_Options{});
        if (handle < 0) return 1;
        const double container_took = seconds_since(start);
        Ifc_Tree model;
        global_model_offset = opened.project_centre;
        const auto reading = std::chrono::steady_clock::now();
        const Cache_Read_Result read = read_model_cache(handle, model, opened.cache_checksum);
        const double read_took = seconds_since(reading);
        kvfh_close(handle);
        if (!read.ok) {
            std::fprintf(stderr, "the cache could not be read: %s\n", read.error.to_utf8().c_str());
            return 1;
        }
        if (const double took = seconds_since(start); took < best) {
            best = took;
            best_stages = read.stages;
            best_container = container_took;
            best_read = read_took;
        }
        // The window's next step with the model's meshes: its box, the products' boxes computed
        // where the cache held none.
        const auto boxing = std::chrono::steady_clock::now();
        model.update_bounds();
        best_boxes = std::min(best_boxes, seconds_since(boxing));
        pool_faces = OpenGL::face_pool().allocated() - OpenGL::face_pool().free_count();
        packed_blocks = OpenGL::Packed_Faces::held_count();
        waiting = waiting_count(model);
    }
    std::printf("cache_open_ms=%.1f walk_ms=%.1f make_ms=%.1f records_ms=%.1f nodes_ms=%.1f trees_ms=%.1f "
                "finish_ms=%.1f boxes_ms=%.2f pool_faces=%zu packed_blocks=%zu waiting=%zu container_ms=%.1f "
                "read_ms=%.1f\n",
                best * 1000, best_stages.walk * 1000, best_stages.make * 1000, best_stages.records * 1000,
                best_stages.nodes * 1000, best_stages.trees * 1000, best_stages.finish * 1000,
                best_boxes * 1000, pool_faces, packed_blocks, waiting, best_container * 1000,
                best_read * 1000);
    return 0;
}

// Opens a container as the window does and tells what it cost and loaded.
int load_container(const char* container) {
    const double rss_start = rss_mb();
    const auto start = std::chrono::steady_clock::now();
    Ifc_File_Tree pending;
    Project_Open_Result opened;
    const int handle =
        open_model_path(UnicodeString::from_utf8(container), pending, opened, Project_Open_Options{});
    const std::size_t records = records_in_order(pending).size();
    Ifc_Tree model;
    global_model_offset = opened.project_centre;
    if (handle >= 0) {
        read_model_cache(handle, model, opened.cache_checksum);
        kvfh_close(handle);
    } else if (opened.error.is_empty()) {
        Model_Load_Options load;
        load.keep_model_offset = opened.has_project_centre;
        load_files(model, pending, load, true, &opened.split_products);
    }
    const double took = seconds_since(start);
    std::size_t models = 0;
    for (const Ifc_File_Node* f : records_in_order(model.files))
        models += is_in_model(*f) ? 1 : 0;
    std::printf("open_ms=%.1f records=%zu models=%zu refused=%d rss_start_mb=%.1f peak_rss_mb=%.1f\n",
                took * 1000, records, models, opened.error.is_empty() ? 0 : 1, rss_start, peak_rss_mb());
    if (!opened.error.is_empty()) std::fprintf(stderr, "%s\n", opened.error.to_utf8().c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    limit_heap_arenas();
    if (const char* helpers = std::getenv("CACHE_HELPERS")) set_most_cache_read_helpers(std::atoi(helpers));
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: %s FILE [--parts] | %s --open CONTAINER [TIMES] | %s --load CONTAINER | "
                     "%s --write-furniture PATH\n",
                     argv[0], argv[0], argv[0], argv[0]);
        return 2;
    }
    if (std::string(argv[1]) == "--write-furniture" && argc > 2)
        return furniture_model::write(argv[2], 3000, 4113000) ? 0 : 1;
    if (std::string(argv[1]) == "--load" && argc > 2) return load_container(argv[2]);
    if (std::string(argv[1]) == "--open" && argc > 2)
        return open_only(argv[2], argc > 3 ? std::atoi(argv[3]) : 3);
    const UnicodeString path = UnicodeString::from_utf8(argv[1]);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("tessaline_project_open_" + std::to_string(current_process_id()));
    std::filesystem::create_directories(folder);
    const UnicodeString container = UnicodeString::from_utf8((folder / "bench.TSF").string());

    // PROJECT_OPEN_DUMPS=1: the relations dumps made, saved and extracted again, as the window does.
    const bool dumps = std::getenv("PROJECT_OPEN_DUMPS") != nullptr;
    const std::filesystem::path dumps_written = folder / "dumps_written", dumps_read = folder / "dumps_read";
    Project_Open_Options open_options;
    Model_Load_Options load_options;
    if (dumps) {
        std::filesystem::create_directories(dumps_written);
        std::filesystem::create_directories(dumps_read);
        load_options.dump_folder = UnicodeString::from_utf8(dumps_written.string());
        open_options.relations_folder = UnicodeString::from_utf8(dumps_read.string());
    }
    Ifc_Tree model;
    Ifc_File_Tree pending;
    pending.insert(new_file_record(path));
    auto start = std::chrono::steady_clock::now();
    const Load_Files_Result loaded = load_files(model, pending, load_options);
    const double parse_build = seconds_since(start);
    // Before the save, which makes them.
    const std::size_t held_runs = model.entities.held_rows ? model.entities.held_rows->held_count() : 0;
    if (loaded.failed != 0 || loaded.result != model_load_ok) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    Project_Save_Request request;
    request.model = &model;
    request.view_settings = Cache_View_Settings{};
    if (dumps) request.relations_folder = load_options.dump_folder;
    timespec save_mark_start{}, save_mark_end{};
    rusage save_before{}, save_after{};
    getrusage(RUSAGE_SELF, &save_before);
    clock_gettime(CLOCK_MONOTONIC, &save_mark_start);
    start = std::chrono::steady_clock::now();
    write_project_container_file(request, container);
    const double save = seconds_since(start);
    clock_gettime(CLOCK_MONOTONIC, &save_mark_end);
    getrusage(RUSAGE_SELF, &save_after);
    const double megabytes =
        static_cast<double>(std::filesystem::file_size(container.to_utf8())) / (1024.0 * 1024.0);

    // The parts: the cache alone written into memory, and the reading split at the cache.
    start = std::chrono::steady_clock::now();
    const int scratch = create_cache_entry_file();
    write_model_cache(scratch, model);
    const double cache_write = seconds_since(start);
    const double cache_mb = kvfh_size(scratch) / (1024.0 * 1024.0);
    const double expected_mb = static_cast<double>(expected_model_cache_bytes(model)) / (1024.0 * 1024.0);
    const std::size_t pool_faces = OpenGL::face_pool().allocated() - OpenGL::face_pool().free_count();
    kvfh_close(scratch);

    const OpenGL::Vector3d offset = global_model_offset;
    const bool parts = argc > 2 && std::string(argv[2]) == "--parts";
    const Model_Counts loaded_counts = parts ? count_model(model) : Model_Counts{};
    const std::size_t idle_before_open = pooled_threads_idle();
    rusage process_before{}, thread_before{};
    getrusage(RUSAGE_SELF, &process_before);
    getrusage(RUSAGE_THREAD, &thread_before);
    timespec open_mark_start{}, open_mark_end{};
    clock_gettime(CLOCK_MONOTONIC, &open_mark_start);
    start = std::chrono::steady_clock::now();
    Ifc_File_Tree again;
    Project_Open_Result opened;
    const int handle = open_model_path(container, again, opened, open_options);
    const double unpacked = seconds_since(start);
    bool ok = false;
    double cache_read = 0;
    Cache_Read_Stages stages;
    double cache_open = 0;
    Model_Counts reopened_counts;
    std::size_t open_waiting = 0;
    std::string read_error;
    rusage process_after{}, thread_after{};
    {
        Ifc_Tree reopened;
        if (handle >= 0) {
            global_model_offset = opened.project_centre;
            const auto read_start = std::chrono::steady_clock::now();
            const Cache_Read_Result read = read_model_cache(handle, reopened, opened.cache_checksum);
            ok = read.ok;
            read_error = read.error.to_utf8();
            stages = read.stages;
            cache_read = seconds_since(read_start);
            kvfh_close(handle);
        }
        // As for the load, the model's freeing is not part of its opening.
        cache_open = seconds_since(start);
        clock_gettime(CLOCK_MONOTONIC, &open_mark_end);
        getrusage(RUSAGE_SELF, &process_after);
        getrusage(RUSAGE_THREAD, &thread_after);
        open_waiting = waiting_count(reopened);
        if (ok && parts) reopened_counts = count_model(reopened);
    }
    if (const char* repeat = std::getenv("PROJECT_OPEN_REPEAT"); repeat != nullptr && ok)
        for (int i = std::atoi(repeat); i > 0; --i) {
            Ifc_File_Tree pending_again;
            Project_Open_Result opened_again;
            const int again_handle =
                open_model_path(container, pending_again, opened_again, Project_Open_Options{});
            if (again_handle < 0) break;
            Ifc_Tree reopened;
            global_model_offset = opened_again.project_centre;
            const bool read_again = read_model_cache(again_handle, reopened, opened_again.cache_checksum).ok;
            kvfh_close(again_handle);
            if (!read_again) break;
        }
    global_model_offset = offset;
    std::error_code ignored;
    std::uintmax_t dump_bytes[2] = {0, 0};
    if (dumps)
        for (int i = 0; i < 2; ++i)
            for (const auto& e :
                 std::filesystem::directory_iterator(i == 0 ? dumps_written : dumps_read, ignored))
                dump_bytes[i] += e.file_size(ignored);
    if (std::getenv("PROJECT_OPEN_KEEP") == nullptr) std::filesystem::remove_all(folder, ignored);
    if (!ok) {
        std::fprintf(stderr, "the cache could not be read back: %s\n", read_error.c_str());
        return 1;
    }
    std::printf("parse_build_ms=%.1f cache_open_ms=%.1f save_ms=%.0f container_mb=%.1f\n", parse_build * 1000,
                cache_open * 1000, save * 1000, megabytes);
    if (dumps)
        std::printf("dump_bytes=%ju dump_read_bytes=%ju dump_refusals=%d\n", dump_bytes[0], dump_bytes[1],
                    opened.relations_refusals.is_empty() ? 0 : 1);
    if (parts) {
        std::printf(
            "unpack_ms=%.1f cache_read_ms=%.1f cache_write_ms=%.0f cache_mb=%.1f cache_expected_mb=%.1f "
            "entities=%u pool_faces=%zu held_runs=%zu open_waiting=%zu\n",
            unpacked * 1000, cache_read * 1000, cache_write * 1000, cache_mb, expected_mb,
            model.entities.count(), pool_faces, held_runs, open_waiting);
        std::printf("walk_ms=%.1f make_ms=%.1f records_ms=%.1f nodes_ms=%.1f trees_ms=%.1f finish_ms=%.1f\n",
                    stages.walk * 1000, stages.make * 1000, stages.records * 1000, stages.nodes * 1000,
                    stages.trees * 1000, stages.finish * 1000);
        print_counts("ifc", loaded_counts);
        std::printf(" ");
        print_counts("cache", reopened_counts);
        std::printf("\n");
        const auto cpu_ms = [](const rusage& u) {
            return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
                   (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
        };
        if (std::getenv("PROJECT_OPEN_MARKS") != nullptr)
            std::printf("save_marks=%ld.%09ld,%ld.%09ld\n", static_cast<long>(save_mark_start.tv_sec),
                        save_mark_start.tv_nsec, static_cast<long>(save_mark_end.tv_sec),
                        save_mark_end.tv_nsec);
        if (std::getenv("PROJECT_OPEN_MARKS") != nullptr)
            std::printf("open_marks=%ld.%09ld,%ld.%09ld\n", static_cast<long>(open_mark_start.tv_sec),
                        open_mark_start.tv_nsec, static_cast<long>(open_mark_end.tv_sec),
                        open_mark_end.tv_nsec);
        std::printf("save_cpu_ms=%.1f save_faults=%ld\n", cpu_ms(save_after) - cpu_ms(save_before),
                    (save_after.ru_minflt + save_after.ru_majflt) -
                        (save_before.ru_minflt + save_before.ru_majflt));
        const double thread_cpu = cpu_ms(thread_after) - cpu_ms(thread_before);
        std::printf(
            "open_faults=%ld open_waits=%ld open_preempted=%ld open_cpu_ms=%.1f open_thread_cpu_ms=%.1f "
            "open_off_cpu_ms=%.1f idle_threads=%zu\n",
            (process_after.ru_minflt + process_after.ru_majflt) -
                (process_before.ru_minflt + process_before.ru_majflt),
            thread_after.ru_nvcsw - thread_before.ru_nvcsw, thread_after.ru_nivcsw - thread_before.ru_nivcsw,
            cpu_ms(process_after) - cpu_ms(process_before), thread_cpu,
            std::max(0.0, cache_open * 1000 - thread_cpu), idle_before_open);
    }
    return 0;
}
