// Loads one model file end to end (read, entities, spatial tree, meshes, openings, feature
// edges) and prints one line:
// products=N with_geometry=N triangles=N seconds=S cpu_seconds=C peak_rss_mb=Y.
// With --cycles N it loads and closes the file N times in one process and prints a line per
// cycle with the resident memory after the close: a closed model's memory is to serve the next.
// Each cycle's line also gives that load's own peak, load_peak_mb (the kernel's high-water mark
// set back to the resident size before the load, through /proc/self/clear_refs), and
// load_start_mb, the resident size it started from: peak_rss_mb is the highest of all loads so
// far, which grows with the count of loads by chance alone (the loads' peaks spread by a MiB or
// two), so a second open is told from a first by its own peak. Without a kernel that sets the
// mark back, load_peak_mb is left out.
// With --entity-threads N the entities are made by N threads (0: one per processor; by default
// as the viewer makes them). With --stages 1 a second line gives each stage of the loading
// thread: wall seconds and that thread's own CPU seconds (stage=wall/cpu).
// With --beside 0 the property stages run after the geometry build, not beside it.
// With --then FILE2 the first model is closed and FILE2 opened in the same process, as the viewer
// replaces one model by another, and a second line gives the resident memory with FILE2 open:
// rss_after_replace_mb=R; beside rss_open_mb of FILE2 loaded alone it shows what the first model
// left behind.
// One load (no --cycles or --then) leaves its model to the process's end, as the viewer leaves
// its models when the program ends (trees/models_at_exit.h): the whole process is a user's load
// and exit. With --close 1 the model is closed after the load instead, and close_seconds ends the
// line: the time the close took (its tree destroyed and its memory given back, as the viewer
// closes a model before it opens another). --cycles and --then close every model they replace.
// With --products 1 a line per product follows: its GlobalId, its triangles (own and placed) and
// its mesh box, the form in which two builds' loads of a model are compared, after a line with
// the number of nodes of the tree and of the objects' property subtrees. --products 2 adds to each
// product line its feature edges' points (own meshes and placed copies) and a hash of them in
// order: edges=N edge_hash=H. --products 3 adds to that their triangles, each mesh's in its
// order, and a hash of their corners' and normals' bytes: faces=N face_hash=H (a change that
// moves or reorders a single triangle shows there).
// With --properties 1 the objects' property subtrees follow, in the tree's order: a line per
// object with a property node (`object #ID GLOBALID`), then a line per node below it, depth first
// in the order the property panel lists them: its depth, id, type code, name, display text and
// unit text (the " Profile" sets left for their first reader made first, the computed location
// rows left held). Two builds' loads of a model give the same lines when their properties are the
// same. The unit text of --properties 1 is the row's own, without a project (a row's node lies
// outside the model's tree, so a unit that comes from the project shows empty); --properties 2
// gives each row the unit the property panel shows, read with the object's project.
// With --cancel-ms N the load's cancel answers true from N milliseconds after its start, and the
// line is result=R cancel_seconds=S: how long after that moment the load returned.
// With --messages 1 what the load told the user (its warnings and the parts it left out) follows
// on the error stream, as it does after a failed load, each text cut at 300 characters;
// --messages 2 prints the texts whole (a list of the products left out runs longer).
// rss_start_mb is the resident size before the file is touched, and peak_over_file the peak above
// it over the file's size. With --rss-trace 1 a last line gives the resident size through the
// loads, sampled every millisecond: rss_trace= ms:MiB pairs, one where it moved by a MiB or more.
// With --memory 1 three lines tell where the resident bytes are: before the file is touched
// (memory_start), with the first model open (memory_open) and at the highest resident size the
// millisecond sampler saw (memory_peak; its reading of the kernel's map list takes a core's time
// beside the load, so the timings of such a run are not comparable): MiB
// of mapped files (program and libraries), of the C library's main heap, of its thread heaps, of
// 2 MiB blocks (the object, face and reader pools), of thread stacks and of other unnamed memory,
// told apart by the mappings' sizes and alignments; then the heap's bytes in use and free, the
// faces made and free, the object pool's blocks, the spare blocks kept (the reader's, touched, for
// the faces and objects to come), and the item meshes' packed faces (each block once) and their
// MiB. With --cycles, a line memory_after_close follows each cycle's.
// With --cycles 2 or more a last line compares the second load with the first:
// second_open_peak_growth_mb (the second load's own peak, load_peak_mb, less the first's; left out
// without a kernel that sets the mark back), first_close_rss_mb and second_close_rss_mb (the
// resident size after each close).
// With --census 1 a line mesh_census follows the load's line: every mesh the products draw,
// each once (own meshes and the item meshes mapped items place), counted with the model open:
// meshes, faces, their distinct corners and normals (told apart by their bytes), the feature
// edges' points and their distinct points and segments (either way round), the edge points that
// are no face corner of their mesh, and the bytes the faces (pooled records) and the edge lists
// (their room) take: what a mesh naming its corners once would store instead; the meshes as they
// were before their cuts are among them (uncut_faces), and pool_faces_in_use gives every face
// the face pool has handed out. The count's own
// tables are made after the load's figures are taken, but they may raise the process's peak.
// With --hills 1 the load's two heights are told apart: read_hill_mb is the highest resident size
// up to the moment the reader's records are freed (the entities and the spatial tree made, the
// records, parameters and texts still held), build_hill_mb the highest after it (the meshes and
// the property rows made, the records gone); peak_rss_mb is the higher of the two, and each is
// also given above the start over the file's size (read_hill_over_file, build_hill_over_file).
// The kernel's high-water mark is read and set back at that moment (without a kernel that sets
// it back, build_hill_mb is the whole load's). With --memory 1 as well, a line memory_records
// tells where the bytes are at that moment, as the other memory lines do. A line records_held
// follows the load's: the records then held, their parameters (every value held as one, the
// lists' items too), the numbers that are items of a list (a point's coordinates) and of a list
// within a list (a point list's coordinates, a face set's indices), however held, the numbers
// and references held bare (Step_Param::list_numbers), the MB of the parameters and of the bare
// numbers and references, and the MB of the parameter arena's chunks.
// With --origin 1 a line model_offset=X,Y,Z gives the shift the load took out of the file's
// coordinates (metres): a product's box plus it is the box in the file's world.
// With --timeline 1 a line timeline gives the milliseconds from the load's start to each stage's
// end on the loading thread (the stages --stage-memory names): stage=ms in their order.
// With --stage-memory 1 a line stage_memory follows for each stage of the load as it ends on the
// loading thread (the read, the entities, the spatial tree, the records freed, the geometry build's
// items, item edges, copies, cuts and product edges, the property rows and the location rows): the
// resident size, the kernel's high-water mark then (set back where the records are freed with
// --hills 1) and where the bytes are, as the --memory lines give them; reading the kernel's map list
// takes a millisecond a stage on the loading thread. --stage-memory 2 gives the C library's heaps'
// free pages back at each stage's end as well (malloc_trim) and ends the line with the resident
// size after it (trimmed_rss_mb): what lay free in the heaps there. That changes the load: its later
// heights are no longer a plain load's.
// With --packed-open 1 a line packed_open follows the load's (a single load only): what the open
// model would hold with its drawn meshes' faces stored packed, as Packed_Faces keeps an item mesh
// (each distinct corner and normal once, the faces naming them by number). The program's memory
// give-back (give_back_free_memory) runs first and rss_open_mb is read; then every mesh the census
// counts is packed, its faces go back to the pool, the give-back runs again (the pool, its faces
// all free, gives its blocks back) and rss_packed_mb is read with the packed faces held. The
// model is left without faces: nothing after the line reads it. A measurement of the open
// model's part in the peak, not of a load: the build still makes every face first, and the
// load's own peak_rss_mb then holds the packed copies made beside the faces (read it from a run
// without the flag). --packed-open 2 packs the products' own solids alone (their placed copies,
// cut or not), as a model holding its products' faces packed would hold them: the meshes of
// shared items (mapped items, representations products share) keep their faces in the pool.
// With --records 1 a line records follows the load's (a single load only): every drawable
// product's render records built as a view's first frame builds them (the colours' pass, without
// display lists: no GL context here), then the resident size and the faces held:
// records rss_open_mb=M rss_records_mb=M faces_live=N packed_meshes=N packed_mb=M
// (rss_open_mb read just before the records are built).
// With --add 1 the file is added as the viewer adds a file to its model (and as the files after the
// first of an opened list or project come in): read into a tree of its own and merged into an
// empty model (load_files, add_model_file); products and with_geometry are then counted from the
// model's tree (with_geometry: products with a triangle), and --stages has no stages to give.
#include "bench_support.h"

#include "core/ui_services.h"
#include "geometry/solid.h"
#include "model/core/ifc_roots.h"
#include "model/geometry/ifc_representations.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_product_representation.h"
#include "model/product/ifc_tree_node.h"
#include "model/registry/held_rows.h"
#include "platform/thread_heap.h"
#include "platform/unicode_string.h"
#include "step/ifc_file.h"
#include "step/spare_blocks.h"
#include "step/step_param.h"
#include "step/step_record_table.h"
#include "step/step_records.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"
#include "trees/models_at_exit.h"

#include "geometry/face.h"
#include "geometry/face_pool.h"
#include "geometry/packed_faces.h"
#include "model/core/model_object_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace {

// Sets the kernel's high-water mark of the resident set (VmHWM) back to the resident size now;
// false where the kernel does not.
bool reset_peak_rss() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// Where the resident bytes are now, as the --memory lines give it.
std::string memory_report() {
    constexpr std::uint64_t mib = 1u << 20;
    double files = 0, heap = 0, thread_heaps = 0, blocks = 0, stacks = 0, other = 0; // KiB
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    double* kind = nullptr;
    while (std::getline(smaps, line)) {
        unsigned long long begin = 0, end = 0;
        char perms[8] = {};
        int path_at = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx %7s %*s %*s %*s %n", &begin, &end, perms, &path_at) >= 3 &&
            line.find(':') > line.find(' ')) {
            const std::string path = path_at > 0 ? line.substr(static_cast<std::size_t>(path_at)) : "";
            const std::uint64_t size = end - begin;
            if (path == "[heap]")
                kind = &heap;
            else if (path == "[stack]")
                kind = &stacks;
            else if (!path.empty() && path[0] == '[')
                kind = &other;
            else if (!path.empty())
                kind = &files;
            else if (size == 2 * mib && begin % (2 * mib) == 0)
                kind = &blocks;
            else if (begin % (64 * mib) == 0 && size <= 64 * mib)
                kind = &thread_heaps;
            else if (size == 8 * mib || size == 8 * mib + 4096)
                kind = &stacks;
            else
                kind = &other;
            continue;
        }
        if (kind != nullptr && line.rfind("Rss:", 0) == 0) *kind += std::atof(line.c_str() + 4);
    }
    const struct mallinfo2 m = mallinfo2();
    char out[512];
    std::snprintf(
        out, sizeof out,
        "files=%.1f heap=%.1f thread_heaps=%.1f blocks=%.1f stacks=%.1f other=%.1f heap_in_use=%.1f "
        "heap_free=%.1f faces_made=%zu faces_free=%zu object_blocks=%zu spare_blocks=%zu packed_meshes=%zu "
        "packed_mb=%.2f",
        files / 1024, heap / 1024, thread_heaps / 1024, blocks / 1024, stacks / 1024, other / 1024,
        static_cast<double>(m.uordblks) / mib, static_cast<double>(m.fordblks) / mib,
        OpenGL::face_pool().allocated(), OpenGL::face_pool().free_count(), model_object_block_count(),
        spare_block_count(), OpenGL::Packed_Faces::held_count(),
        static_cast<double>(OpenGL::Packed_Faces::held_bytes()) / mib);
    return out;
}

// The resident size sampled every millisecond on a thread of its own, kept where it moved by a MiB;
// with breakdowns, also where the bytes were at the highest size seen.
class Rss_Trace {
public:
    explicit Rss_Trace(bool breakdowns) : breakdowns_(breakdowns) {}
    void start() {
        thread_ = std::thread([this] {
            const auto begin = std::chrono::steady_clock::now();
            const long page = sysconf(_SC_PAGESIZE);
            double last = -1, highest = 0;
            while (!stop_.load(std::memory_order_relaxed)) {
                long size = 0, resident = 0;
                if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
                    if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
                    std::fclose(f);
                }
                const double mb =
                    static_cast<double>(resident) * static_cast<double>(page) / (1024.0 * 1024.0);
                if (breakdowns_ && mb >= highest + 0.5) {
                    highest = mb;
                    std::string report = memory_report();
                    std::lock_guard<std::mutex> hold(peak_lock_);
                    peak_ = std::move(report);
                }
                if (last < 0 || mb >= last + 1 || mb <= last - 1) {
                    last = mb;
                    char pair[48];
                    std::snprintf(pair, sizeof pair, " %.0f:%.0f", seconds_since(begin) * 1000, mb);
                    text_ += pair;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    std::string finish() {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
        }
        return text_;
    }
    // The breakdown at the highest size seen so far.
    std::string peak() {
        std::lock_guard<std::mutex> hold(peak_lock_);
        return peak_;
    }

private:
    const bool breakdowns_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::string text_;
    std::mutex peak_lock_;
    std::string peak_;
};

// FNV-1a over bytes, and a count of what was folded.
struct Mesh_Hash {
    std::uint64_t hash = 1469598103934665603ull;
    std::size_t count = 0;
    void fold(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t b = 0; b < size; ++b)
            hash = (hash ^ bytes[b]) * 1099511628211ull;
    }
};

double file_mb(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0 ? static_cast<double>(st.st_size) / (1024.0 * 1024.0) : 0.0;
}

struct Load_Result {
    int result = 0;
    unsigned products = 0, with_geometry = 0;
    unsigned long long triangles = 0;
    double seconds = 0, cpu_seconds = 0;
    double close_seconds = 0; // the tree's destruction after the load, as the viewer closes a model
    double rss_open_mb = 0;   // resident with the model open
    Model_Load_Stage_Times stages;
    Parallel_Creation_Report entities;
    std::vector<std::string> product_lines;
    std::string memory_open; // memory_report() with the model open, when asked for
    // With --hills 1: the high-water mark just before the records were freed (0 when not asked
    // for or not reached), and whether the mark was set back there; memory_report() then.
    double read_hill_mb = 0;
    bool hill_mark_reset = false;
    std::string memory_records;
    std::string records_held;
    // With --stage-memory: a line for each stage's end.
    std::vector<std::string> stage_lines;
};

// Whether the load's lines end with every object's property subtree (--properties 1), and with
// the units the panel reads with the object's project (--properties 2).
int print_properties = 0;
// Whether the file is added to a model as the viewer adds one (--add 1).
bool add_to_model = false;
// Whether the meshes' corners, normals and edge points are counted (--census 1).
bool print_census = false;
// Whether the heights before and after the records are freed are given apart (--hills 1).
bool print_hills = false;
bool print_origin = false;
// Whether each stage's end is measured (--stage-memory 1), and its heaps trimmed there (2).
int stage_memory = 0;
// Whether the stages' ends are given in time from the load's start (--timeline 1).
bool print_timeline = false;
// Whether the open model is measured with its meshes packed (--packed-open 1), or with its
// products' own solids alone packed (2).
int packed_open_meshes = 0;
// --records 1: the line of the render records built after the load.
bool build_records = false;
// The resident size when main starts.
double start_rss_mib = 0;

std::string utf8_of(const char16_t* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
        out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    return out;
}

// The lines of --properties 1 or 2 for every object of the tree with a property node.
void add_property_lines(Ifc_Tree& tree, std::vector<std::string>& lines) {
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next()) {
        const auto* node = static_cast<Ifc_Tree_Node*>(n);
        const auto* object = dynamic_cast<const Ifc_Object*>(node->entity);
        if (object == nullptr || object->property_node == nullptr) continue;
        // The sets left to be made when first read are made as a reader makes them; the computed
        // location rows stay held, as they were before such sets.
        if ((object->property_node->view_flags & node_rows_held) != 0)
            make_held_made_runs(object->property_node);
        lines.push_back("object #" + std::to_string(node->step_id) + " " + utf8_of(node->get_global_id()));
        const Ifc_Tree_Node* root = object->property_node;
        const int depth = root->depth();
        Ifc_Project* project = print_properties == 2 ? node->find_project() : nullptr;
        for (const Smp_Node* m = root->next(); m != nullptr && m->depth() > depth; m = m->next()) {
            const auto* row = static_cast<const Ifc_Tree_Node*>(m);
            UnicodeString value;
            row->get_display_text(value);
            const char* unit = row->get_unit_text(project);
            lines.push_back("  " + std::to_string(m->depth() - depth) + " #" + std::to_string(row->step_id) +
                            " type=" + std::to_string(row->type_code) + " name=" + utf8_of(row->get_name()) +
                            " value=" + value.to_utf8() + " unit=" + (unit != nullptr ? unit : ""));
        }
    }
}

// Byte-wise keys of corners, normals and segments, for the census.
template <std::size_t N> struct Byte_Key {
    unsigned char bytes[N];
    bool operator==(const Byte_Key& other) const { return std::memcmp(bytes, other.bytes, N) == 0; }
};
struct Byte_Key_Hash {
    template <std::size_t N> std::size_t operator()(const Byte_Key<N>& key) const {
        std::uint64_t h = 1469598103934665603ull;
        for (unsigned char b : key.bytes)
            h = (h ^ b) * 1099511628211ull;
        return static_cast<std::size_t>(h);
    }
};
template <typename... T> auto byte_key(const T&... parts) {
    Byte_Key<(sizeof(T) + ...)> key;
    std::size_t at = 0;
    ((std::memcpy(key.bytes + at, &parts, sizeof(T)), at += sizeof(T)), ...);
    return key;
}

// The records_held line of --hills 1 (see the head of this file), while the records are held.
std::string records_held() {
    std::size_t records = 0, params = 0, list_numbers = 0, nested_numbers = 0, bare_numbers = 0,
                bare_bytes = 0;
    // Each value once, with how many lists it lies in.
    const auto walk = [&](const auto& self, const Step_Param& p, int depth) -> void {
        ++params;
        const Payload_Form form = payload_form(p.tag);
        if ((form == Payload_Form::real || form == Payload_Form::int32) && depth >= 1) {
            ++list_numbers;
            if (depth >= 2) ++nested_numbers;
        }
        if (form != Payload_Form::list || p.list_size() == 0) return;
        if (const List_Numbers kind = p.list_numbers(); kind != List_Numbers::none) {
            const std::size_t count = p.list_size();
            bare_numbers += count;
            bare_bytes += count * (kind == List_Numbers::reals ? sizeof(double) : sizeof(std::int32_t));
            if (kind == List_Numbers::references) return;
            list_numbers += count;
            if (depth + 1 >= 2) nested_numbers += count;
            return;
        }
        const Step_Param_List items = p.list();
        for (std::uint32_t k = 0; k < items.count; ++k)
            self(self, items.items[k], depth + 1);
    };
    if (step_record_table != nullptr)
        for (std::uint32_t id = 0; id < step_record_table->count(); ++id)
            if (const Step_Entity* record = step_record_table->at(id); record != nullptr) {
                ++records;
                for (std::uint32_t i = 0; record->params.items != nullptr && i < record->params.count; ++i)
                    walk(walk, record->params.items[i], 0);
            }
    constexpr double mib = 1024.0 * 1024.0;
    char line[320];
    std::snprintf(line, sizeof line,
                  "records_held records=%zu params=%zu list_numbers=%zu nested_numbers=%zu bare_numbers=%zu "
                  "params_mb=%.1f bare_numbers_mb=%.1f parameter_arena_mb=%.1f",
                  records, params, list_numbers, nested_numbers, bare_numbers,
                  static_cast<double>(params * sizeof(Step_Param)) / mib,
                  static_cast<double>(bare_bytes) / mib, static_cast<double>(step_parameter_bytes()) / mib);
    return line;
}

// The mesh_census line of --census 1 (see the head of this file).
std::string mesh_census(Ifc_Tree& tree) {
    std::unordered_set<const OpenGL::Solid*> seen;
    std::size_t meshes = 0, faces = 0, corners = 0, normals = 0, edge_points = 0, edge_corners = 0,
                segments = 0, off_corners = 0, edge_bytes = 0, uncut_faces = 0;
    const auto count_one = [&](const OpenGL::Solid* mesh) {
        if (!seen.insert(mesh).second) return;
        ++meshes;
        std::unordered_set<Byte_Key<24>, Byte_Key_Hash> mesh_corners, points;
        std::unordered_set<Byte_Key<12>, Byte_Key_Hash> mesh_normals;
        std::unordered_set<Byte_Key<48>, Byte_Key_Hash> mesh_segments;
        for (const OpenGL::Face* f = mesh->first_face; f != nullptr; f = f->next) {
            ++faces;
            for (const OpenGL::Vector3d* p : {&f->p0, &f->p1, &f->p2})
                mesh_corners.insert(byte_key(*p));
            mesh_normals.insert(byte_key(f->normal));
        }
        for (const OpenGL::Vector3d& p : mesh->edges) {
            points.insert(byte_key(p));
            if (mesh_corners.count(byte_key(p)) == 0) ++off_corners;
        }
        if (mesh->polyline == 0)
            for (std::size_t i = 0; i + 1 < mesh->edges.size(); i += 2) {
                const auto a = byte_key(mesh->edges[i]), b = byte_key(mesh->edges[i + 1]);
                const bool in_order = std::memcmp(a.bytes, b.bytes, 24) <= 0;
                mesh_segments.insert(in_order ? byte_key(a, b) : byte_key(b, a));
            }
        corners += mesh_corners.size();
        normals += mesh_normals.size();
        edge_points += mesh->edges.size();
        edge_corners += points.size();
        segments += mesh_segments.size();
        edge_bytes += mesh->edges.bytes();
    };
    // A cut mesh keeps the mesh it was before the cut.
    const auto count = [&](const OpenGL::Solid* mesh) {
        if (mesh == nullptr) return;
        count_one(mesh);
        for (const OpenGL::Solid* before = mesh->uncut.get(); before != nullptr;
             before = before->uncut.get()) {
            uncut_faces += seen.count(before) == 0 ? before->face_count : 0;
            count_one(before);
        }
    };
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next())
        if (Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product();
            p != nullptr && p->tree_node == n) {
            for (const auto& solid : p->solids)
                count(solid.get());
            for (const Mapped_Mesh& m : p->mapped_meshes)
                count(m.mesh);
            if (p->shared_items != 0 && !p->own_geometry) continue;
            std::vector<Mapped_Mesh> placed;
            p->collect_mapped_meshes(placed);
            for (const Mapped_Mesh& m : placed)
                count(m.mesh);
        }
    char line[512];
    std::snprintf(
        line, sizeof line,
        "mesh_census meshes=%zu faces=%zu distinct_corners=%zu distinct_normals=%zu edge_points=%zu "
        "distinct_edge_points=%zu distinct_segments=%zu edge_points_off_corners=%zu face_bytes=%zu "
        "edge_bytes=%zu uncut_faces=%zu pool_faces_in_use=%zu",
        meshes, faces, corners, normals, edge_points, edge_corners, segments, off_corners,
        faces * sizeof(OpenGL::Face), edge_bytes, uncut_faces,
        OpenGL::face_pool().allocated() - OpenGL::face_pool().free_count());
    return line;
}

// The records line of --records 1 (see the head of this file).
std::string records_line(Ifc_Tree& tree) {
    const double open_mib = rss_mb();
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next()) {
        Ifc_Product* product = static_cast<Ifc_Tree_Node*>(n)->get_product();
        if (product == nullptr || product->split || product->tree_node != n || !product->needs_rebuild)
            continue;
        product->build_render_records();
    }
    char line[256];
    std::snprintf(
        line, sizeof line,
        "records rss_open_mb=%.1f rss_records_mb=%.1f faces_live=%zu packed_meshes=%zu packed_mb=%.2f",
        open_mib, rss_mb(), OpenGL::face_pool().allocated() - OpenGL::face_pool().free_count(),
        OpenGL::Packed_Faces::held_count(),
        static_cast<double>(OpenGL::Packed_Faces::held_bytes()) / (1u << 20));
    return line;
}

// The packed_open line of --packed-open 1 (see the head of this file); leaves the model's meshes
// without faces.
std::string packed_open(Ifc_Tree& tree, double file_mib, double start_mib, bool own_solids_only) {
    give_back_free_memory();
    const double open_mib = rss_mb();
    std::unordered_set<const OpenGL::Solid*> seen;
    std::vector<OpenGL::Packed_Faces::Owner> packed;
    std::size_t faces = 0, packed_bytes = 0;
    const auto pack = [&](const OpenGL::Solid* mesh) {
        for (; mesh != nullptr; mesh = mesh->uncut.get()) {
            if (!seen.insert(mesh).second || mesh->first_face == nullptr) continue;
            packed.push_back(OpenGL::Packed_Faces::pack(*mesh));
            packed_bytes += packed.back()->bytes();
            faces += mesh->face_count;
            // The census's walk reaches the meshes as the readers do, through const paths; the
            // faces are the model's own and nothing reads them after this line.
            const_cast<OpenGL::Solid*>(mesh)->clear_faces();
        }
    };
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next())
        if (Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product();
            p != nullptr && p->tree_node == n) {
            for (const auto& solid : p->solids)
                pack(solid.get());
            if (own_solids_only) continue;
            for (const Mapped_Mesh& m : p->mapped_meshes)
                pack(m.mesh);
            if (p->shared_items != 0 && !p->own_geometry) continue;
            std::vector<Mapped_Mesh> placed;
            p->collect_mapped_meshes(placed);
            for (const Mapped_Mesh& m : placed)
                pack(m.mesh);
        }
    const std::size_t faces_left = OpenGL::face_pool().allocated() - OpenGL::face_pool().free_count();
    give_back_free_memory();
    const double packed_mib = rss_mb();
    char line[400];
    std::snprintf(line, sizeof line,
                  "packed_open meshes=%zu faces=%zu face_mb=%.2f packed_mb=%.2f faces_left=%zu "
                  "rss_open_mb=%.1f rss_packed_mb=%.1f open_over_file=%.2f packed_open_over_file=%.2f",
                  packed.size(), faces, faces * sizeof(OpenGL::Face) / 1048576.0, packed_bytes / 1048576.0,
                  faces_left, open_mib, packed_mib, (open_mib - start_mib) / file_mib,
                  (packed_mib - start_mib) / file_mib);
    return line;
}

// One load into tree.
Load_Result load_into(Ifc_Tree& tree, const char* path, int entity_threads, bool beside, int per_product,
                      int cancel_ms, bool memory) {
    Load_Result out;
    Ifc_File file;
    file.path = UnicodeString::from_utf8(path);
    Model_Load_Report report;
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpu_start = std::clock();
    Model_Load_Options options;
    if (entity_threads >= 0) options.entity_threads = static_cast<unsigned>(entity_threads);
    options.properties_beside_geometry = beside;
    if (print_hills)
        options.before_records_freed = [&out, memory] {
            out.read_hill_mb = peak_rss_mb();
            if (memory) out.memory_records = memory_report();
            out.hill_mark_reset = reset_peak_rss();
            // Counted after the mark is set back: the count's own pages are no part of the read.
            out.records_held = records_held();
        };
    std::string timeline = "timeline";
    if (print_timeline)
        options.stage_ended = [&timeline, start](const char* stage) {
            char item[80];
            std::snprintf(
                item, sizeof item, " %s=%.2f", stage,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            timeline += item;
        };
    if (stage_memory > 0)
        options.stage_ended = [&out](const char* stage) {
            char head[160];
            std::snprintf(head, sizeof head, "stage_memory stage=%s rss_mb=%.1f highest_mb=%.1f ", stage,
                          rss_mb(), peak_rss_mb());
            std::string line = head + memory_report();
            if (stage_memory == 2) {
                malloc_trim(0);
                std::snprintf(head, sizeof head, " trimmed_rss_mb=%.1f", rss_mb());
                line += head;
            }
            out.stage_lines.push_back(std::move(line));
        };
    if (cancel_ms >= 0)
        options.cancelled = [start, cancel_ms] {
            return std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(cancel_ms);
        };
    if (add_to_model) {
        Ifc_File_Tree pending;
        pending.add(new Ifc_File_Node(file.path, UnicodeString()));
        const Load_Files_Result added = load_files(tree, pending, options, true);
        out.result = added.loaded == 1               ? model_load_ok
                     : added.result != model_load_ok ? added.result
                                                     : model_load_failed;
    } else {
        out.result = load_model(tree, file, options, &report);
    }
    out.seconds = seconds_since(start);
    out.cpu_seconds = cpu_seconds_since(cpu_start);
    out.stages = report.stages;
    out.entities = report.entities;
    if (print_timeline) out.stage_lines.push_back(timeline);
    if (out.result != model_load_ok) return out;
    out.rss_open_mb = rss_mb();
    if (memory) out.memory_open = memory_report();
    out.products = report.geometry.products;
    out.with_geometry = report.geometry.with_geometry;
    if (per_product) {
        std::size_t nodes = 0, property_nodes = 0;
        for (Smp_Node* n = tree.first(); n != nullptr; n = n->next()) {
            ++nodes;
            const auto* object = dynamic_cast<const Ifc_Object*>(static_cast<Ifc_Tree_Node*>(n)->entity);
            if (object == nullptr || object->property_node == nullptr) continue;
            // Counted with the sets left for their first reader, made here as --properties makes them.
            if ((object->property_node->view_flags & node_rows_held) != 0)
                make_held_made_runs(object->property_node);
            const Smp_Node* root = object->property_node;
            const int depth = root->depth();
            ++property_nodes;
            for (const Smp_Node* m = root->next(); m != nullptr && m->depth() > depth; m = m->next())
                ++property_nodes;
        }
        out.product_lines.push_back("tree_nodes=" + std::to_string(nodes) +
                                    " property_nodes=" + std::to_string(property_nodes));
    }
    if (print_origin) {
        char line[160];
        std::snprintf(line, sizeof line, "model_offset=%.17g,%.17g,%.17g", global_model_offset.x,
                      global_model_offset.y, global_model_offset.z);
        out.product_lines.push_back(line);
    }
    if (print_census) out.product_lines.push_back(mesh_census(tree));
    if (print_properties != 0) add_property_lines(tree, out.product_lines);
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next())
        if (Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product();
            p != nullptr && p->tree_node == n) {
            // The placed meshes' triangles by multiplying: a map placed at every place of the map
            // above it is not collected placement by placement.
            unsigned long long own = 0;
            for (auto& solid : p->solids)
                own += solid->face_count;
            for (const Mapped_Mesh& m : p->mapped_meshes)
                own += m.mesh == nullptr ? 0 : m.mesh->face_count;
            if (!p->own_geometry && p->Representation != nullptr && !p->placements_left_out()) {
                Placed_Counter counter;
                for (const Ifc_Representation* r : p->Representation->shapes)
                    if (r != nullptr)
                        own += p->shared_items != 0 ? counter.count(*r).triangles
                                                    : counter.count_mapped(*r).triangles;
            }
            out.triangles += own;
            if (add_to_model) {
                ++out.products;
                if (own != 0) ++out.with_geometry;
            }
            if (!per_product) continue;
            // A product drawing a shared representation's items lists the copies it stands for, as
            // the solid iterator gives them: the meshes a product keeping copies would list.
            std::vector<std::unique_ptr<OpenGL::Solid>> copies;
            std::vector<Mapped_Mesh> shared;
            if (p->shared_items != 0 && !p->own_geometry)
                p->make_shared_item_copies(copies);
            else
                p->collect_mapped_meshes(shared);
            OpenGL::Vector3d lo, hi;
            char line[512];
            if (p->get_mesh_bounds(lo, hi))
                std::snprintf(line, sizeof line,
                              "product %s triangles=%llu placed=%zu box=%.9g,%.9g,%.9g/%.9g,%.9g,%.9g",
                              utf8_of(p->get_global_id()).c_str(), own, shared.size(), lo.x, lo.y, lo.z, hi.x,
                              hi.y, hi.z);
            else
                std::snprintf(line, sizeof line, "product %s triangles=%llu placed=%zu box=none",
                              utf8_of(p->get_global_id()).c_str(), own, shared.size());
            std::string text = line;
            // FNV-1a over the meshes' bytes, mesh by mesh in the product's order.
            const auto hash_meshes = [&](auto&& each) {
                Mesh_Hash h;
                for (auto& solid : p->solids)
                    if (solid != nullptr) each(*solid, h);
                for (auto& solid : copies)
                    each(*solid, h);
                for (const Mapped_Mesh& m : shared)
                    if (m.mesh != nullptr) each(*m.mesh, h);
                return h;
            };
            if (per_product >= 2) {
                const Mesh_Hash h = hash_meshes([](const OpenGL::Solid& mesh, Mesh_Hash& h) {
                    for (const OpenGL::Vector3d& v : mesh.edges) {
                        const double c[3] = {v.x, v.y, v.z};
                        h.fold(c, sizeof c);
                    }
                    h.count += mesh.edges.size();
                });
                char edges[96];
                std::snprintf(edges, sizeof edges, " edges=%zu edge_hash=%016llx", h.count,
                              static_cast<unsigned long long>(h.hash));
                text += edges;
            }
            if (per_product == 3) {
                const Mesh_Hash h = hash_meshes([](const OpenGL::Solid& mesh, Mesh_Hash& h) {
                    for (const OpenGL::Face* f = mesh.first_face; f != nullptr; f = f->next, ++h.count) {
                        const double c[9] = {f->p0.x, f->p0.y, f->p0.z, f->p1.x, f->p1.y,
                                             f->p1.z, f->p2.x, f->p2.y, f->p2.z};
                        const float n[3] = {f->normal.x, f->normal.y, f->normal.z};
                        h.fold(c, sizeof c);
                        h.fold(n, sizeof n);
                    }
                });
                char faces_text[96];
                std::snprintf(faces_text, sizeof faces_text, " faces=%zu face_hash=%016llx", h.count,
                              static_cast<unsigned long long>(h.hash));
                text += faces_text;
            }
            out.product_lines.push_back(std::move(text));
        }
    if (packed_open_meshes != 0)
        out.product_lines.push_back(
            packed_open(tree, std::max(file_mb(path), 1e-6), start_rss_mib, packed_open_meshes == 2));
    if (build_records) out.product_lines.push_back(records_line(tree));
    return out;
}

// One load into a tree of its own, freed before the return as the viewer closes a model; the
// close is timed. Without close, the tree is left to the process's end, as at the program's end.
Load_Result load_once(const char* path, int entity_threads, bool beside, int per_product = 0,
                      int cancel_ms = -1, bool memory = false, bool close = true) {
    auto tree = std::make_unique<Ifc_Tree>();
    Load_Result out = load_into(*tree, path, entity_threads, beside, per_product, cancel_ms, memory);
    if (!close) {
        leave_model_to_process_end(std::move(tree));
        return out;
    }
    const auto start = std::chrono::steady_clock::now();
    tree.reset();
    out.close_seconds = seconds_since(start);
    return out;
}

void print_stage(const char* name, const Model_Load_Stage& stage) {
    std::printf(" %s=%.4f/%.4f", name, stage.seconds, stage.thread_cpu_seconds);
}

void print_stages(const Load_Result& r) {
    const Model_Load_Stage_Times& s = r.stages;
    std::printf("stages");
    print_stage("read", s.read);
    print_stage("entities", s.entities);
    print_stage("spatial_tree", s.spatial_tree);
    print_stage("parents", s.parents);
    print_stage("geometry", s.geometry);
    print_stage("duplicate_sets", s.duplicate_sets);
    print_stage("properties", s.properties);
    print_stage("properties_wait", s.properties_wait);
    print_stage("location_rows", s.location_rows);
    std::printf(" entity_threads_used=%d entities_on_threads=%u rounds=%u\n", r.entities.used ? 1 : 0,
                r.entities.created, r.entities.rounds);
}

} // namespace

// What the load told the user, on the error stream, to see why a part is missing or a load failed.
void print_ui_calls(const Recording_Ui_Services& ui, bool whole = false) {
    const int most = whole ? INT_MAX : 300;
    for (const Ui_Call& call : ui.calls()) {
        if (call.kind.rfind("wait_", 0) == 0) continue;
        std::fprintf(stderr, "load_model: %s %d", call.kind.c_str(), call.number);
        for (const UnicodeString& arg : call.args)
            std::fprintf(stderr, " | %.*s", most, arg.to_utf8().c_str());
        if (!call.text.is_empty()) std::fprintf(stderr, " | %.*s", most, call.text.to_utf8().c_str());
        std::fprintf(stderr, "\n");
    }
}

int main(int argc, char** argv) {
    limit_heap_arenas();
    const double rss_start = rss_mb();
    start_rss_mib = rss_start;
    int cycles = 0;
    // Below 0: the load's own default.
    int entity_threads = -1;
    bool stages = false;
    bool beside = true;
    int per_product = 0;
    bool trace = false;
    bool memory = false;
    bool close = false;
    int cancel_ms = -1;
    int messages = 0;
    const char* then = nullptr;
    bool usable = argc >= 2 && argc % 2 == 0;
    for (int i = 2; usable && i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--then") {
            then = argv[i + 1];
            continue;
        }
        const int value = std::atoi(argv[i + 1]);
        if (flag == "--cycles" && value > 0)
            cycles = value;
        else if (flag == "--entity-threads" && value >= 0 &&
                 std::string(argv[i + 1]) == std::to_string(value))
            entity_threads = value;
        else if (flag == "--stages" && (value == 0 || value == 1))
            stages = value == 1;
        else if (flag == "--cancel-ms" && value >= 0 && std::string(argv[i + 1]) == std::to_string(value))
            cancel_ms = value;
        else if (flag == "--products" && value >= 0 && value <= 3)
            per_product = value;
        else if (flag == "--beside" && (value == 0 || value == 1))
            beside = value == 1;
        else if (flag == "--rss-trace" && (value == 0 || value == 1))
            trace = value == 1;
        else if (flag == "--memory" && (value == 0 || value == 1))
            memory = value == 1;
        else if (flag == "--close" && (value == 0 || value == 1))
            close = value == 1;
        else if (flag == "--properties" && value >= 0 && value <= 2)
            print_properties = value;
        else if (flag == "--add" && (value == 0 || value == 1))
            add_to_model = value == 1;
        else if (flag == "--census" && (value == 0 || value == 1))
            print_census = value == 1;
        else if (flag == "--hills" && (value == 0 || value == 1))
            print_hills = value == 1;
        else if (flag == "--origin" && (value == 0 || value == 1))
            print_origin = value == 1;
        else if (flag == "--timeline" && (value == 0 || value == 1))
            print_timeline = value == 1;
        else if (flag == "--stage-memory" && value >= 0 && value <= 2)
            stage_memory = value;
        else if (flag == "--packed-open" && value >= 0 && value <= 2)
            packed_open_meshes = value;
        else if (flag == "--records" && (value == 0 || value == 1))
            build_records = value == 1;
        else if (flag == "--messages" && value >= 0 && value <= 2)
            messages = static_cast<int>(value);
        else
            usable = false;
    }
    // Every model but a single load's last is closed.
    if (cycles > 0 || then != nullptr) close = true;
    // The packed form leaves the model without faces: for one load alone.
    if (packed_open_meshes != 0 && (close || add_to_model || cancel_ms >= 0)) usable = false;
    if (build_records && (close || add_to_model || cancel_ms >= 0 || packed_open_meshes != 0)) usable = false;
    if (!usable) {
        std::fprintf(
            stderr,
            "usage: load_model FILE [--cycles N] [--entity-threads N] [--stages 1] [--beside 0] "
            "[--products 1|2|3] [--cancel-ms N] [--then FILE2] [--rss-trace 1] [--memory 1] [--close 1] "
            "[--properties 1|2] [--add 1] [--census 1] [--hills 1] [--timeline 1] [--stage-memory 1|2] "
            "[--packed-open 1|2] "
            "[--messages 1|2] [--records 1]\n");
        return 2;
    }
    // Read only when asked for: the kernel's map list takes a millisecond of the process.
    if (memory) std::printf("memory_start %s\n", memory_report().c_str());
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    const int loads = cycles > 0 ? cycles : 1;
    Rss_Trace rss_trace(memory);
    if (trace || memory) rss_trace.start();
    double highest_mb = 0;
    // The first two cycles' own peaks (below 0: not known) and resident sizes after their closes.
    double cycle_peak_mb[2] = {-1, -1};
    double cycle_close_mb[2] = {0, 0};
    for (int cycle = 1; cycle <= loads; ++cycle) {
        highest_mb = std::max(highest_mb, peak_rss_mb());
        const double load_start_mb = rss_mb();
        const bool mark_reset = cycles > 0 && reset_peak_rss();
        const Load_Result r =
            load_once(argv[1], entity_threads, beside, per_product, cancel_ms, memory && cycle == 1, close);
        // After the records, the mark holds the build's height alone when --hills set it back.
        const double build_hill_mb = peak_rss_mb();
        const double load_peak_mb = std::max(build_hill_mb, r.read_hill_mb);
        highest_mb = std::max(highest_mb, load_peak_mb);
        // When the mark was set back at the records, it has no height before this load's to keep.
        const bool load_peak_known = mark_reset || r.hill_mark_reset;
        if (cancel_ms >= 0) {
            std::printf("result=%d cancel_seconds=%.3f\n", r.result,
                        std::max(0.0, r.seconds - cancel_ms / 1000.0));
            continue;
        }
        if (r.result != model_load_ok) {
            std::fprintf(stderr, "load_model: result %d\n", r.result);
            print_ui_calls(ui, messages == 2);
            return 1;
        }
        if (messages > 0) print_ui_calls(ui, messages == 2);
        if (cycles > 0) {
            const double after_close_mb = rss_mb();
            if (cycle <= 2) {
                cycle_peak_mb[cycle - 1] = load_peak_known ? load_peak_mb : -1;
                cycle_close_mb[cycle - 1] = after_close_mb;
            }
            std::printf("cycle=%d seconds=%.3f cpu_seconds=%.3f close_seconds=%.3f rss_after_close_mb=%.0f "
                        "peak_rss_mb=%.0f load_start_mb=%.1f",
                        cycle, r.seconds, r.cpu_seconds, r.close_seconds, after_close_mb, highest_mb,
                        load_start_mb);
            if (load_peak_known) std::printf(" load_peak_mb=%.1f", load_peak_mb);
            if (print_hills)
                std::printf(" read_hill_mb=%.1f build_hill_mb=%.1f", r.read_hill_mb, build_hill_mb);
            std::printf("\n");
        } else {
            std::printf("products=%u with_geometry=%u triangles=%llu seconds=%.3f cpu_seconds=%.3f "
                        "peak_rss_mb=%.0f rss_open_mb=%.0f rss_start_mb=%.1f peak_over_file=%.2f",
                        r.products, r.with_geometry, r.triangles, r.seconds, r.cpu_seconds, load_peak_mb,
                        r.rss_open_mb, rss_start,
                        (load_peak_mb - rss_start) / std::max(file_mb(argv[1]), 1e-6));
            if (close) std::printf(" close_seconds=%.3f", r.close_seconds);
            if (print_hills) {
                const double file = std::max(file_mb(argv[1]), 1e-6);
                std::printf(" read_hill_mb=%.1f build_hill_mb=%.1f read_hill_over_file=%.2f "
                            "build_hill_over_file=%.2f",
                            r.read_hill_mb, build_hill_mb, (r.read_hill_mb - rss_start) / file,
                            (build_hill_mb - rss_start) / file);
            }
            std::printf("\n");
        }
        if (stages) print_stages(r);
        if (!r.records_held.empty()) std::printf("%s\n", r.records_held.c_str());
        if (!r.memory_records.empty()) std::printf("memory_records %s\n", r.memory_records.c_str());
        if (!r.memory_open.empty()) std::printf("memory_open %s\n", r.memory_open.c_str());
        for (const std::string& line : r.stage_lines)
            std::printf("%s\n", line.c_str());
        if (memory && cycles > 0) std::printf("memory_after_close %s\n", memory_report().c_str());
        for (const std::string& line : r.product_lines)
            std::printf("%s\n", line.c_str());
    }
    if (cycles >= 2 && cancel_ms < 0) {
        if (cycle_peak_mb[0] >= 0 && cycle_peak_mb[1] >= 0)
            std::printf("second_open_peak_growth_mb=%.1f ", cycle_peak_mb[1] - cycle_peak_mb[0]);
        std::printf("first_close_rss_mb=%.1f second_close_rss_mb=%.1f\n", cycle_close_mb[0],
                    cycle_close_mb[1]);
    }
    if (then != nullptr) {
        const Load_Result r = load_once(then, entity_threads, beside);
        if (r.result != model_load_ok) {
            std::fprintf(stderr, "load_model: result %d\n", r.result);
            return 1;
        }
        std::printf("products=%u triangles=%llu seconds=%.3f rss_after_replace_mb=%.0f peak_rss_mb=%.0f\n",
                    r.products, r.triangles, r.seconds, r.rss_open_mb, std::max(highest_mb, peak_rss_mb()));
    }
    if (trace || memory) {
        const std::string samples = rss_trace.finish();
        if (memory) std::printf("memory_peak %s\n", rss_trace.peak().c_str());
        if (trace) std::printf("rss_trace=%s\n", samples.c_str());
    }
    return 0;
}
