#include "geometry/feature_edges.h"

#include "core/run_once.h"
#include "geometry/detail/edge_search.h"
#include "geometry/face.h"
#include "geometry/solid.h"
#include "geometry/tessellation.h"
#include "platform/exception.h"
#include "platform/large_blocks.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>

namespace OpenGL {

namespace {

// Below this many faces the pairwise method is used; it is quadratic, so larger meshes go to the octree.
constexpr std::uint32_t octree_min_faces = 2000;
constexpr std::uint32_t prepared_records = 15000;
constexpr std::uint32_t growth_records = 1000;
// Meshes of this many faces or more searched by the pairwise method are worth
// searching in parts on several threads: a detailed part of a few thousand faces (a rail
// fastening drawn to the millimetre) took longer than all the other meshes of its model.
constexpr std::uint32_t split_min_faces = octree_min_faces;

std::array<Edge_Vct, worker_count>& edge_buffers() {
    static std::array<Edge_Vct, worker_count> buffers;
    return buffers;
}

bool parallel(const Vector3f& a, const Vector3f& b) {
    const float d = a.x * b.x + a.y * b.y + a.z * b.z;
    return std::fabs(d) >= parallel_dot;
}

Vector3f unit_from_to(const Vector3d& a, const Vector3d& b) {
    Vector3f d = Vector3f::from_double(b - a);
    d.normalize();
    return d;
}

// The part that two collinear edges A-B and U-V of non-coplanar faces share: the crease between them.
void add_crease(Edge_Points& edges, const Vector3d& a, const Vector3d& b, const Vector3d& u,
                const Vector3d& v) {
    // The same corners (most pairs: the two faces' copies of one edge) lie on each other's
    // segments with nothing to round where the length is finite, and the crease is u-v, as the
    // tests below find it.
    if ((u == b && v == a) || (u == a && v == b)) {
        const double dx = u.x - v.x, dy = u.y - v.y, dz = u.z - v.z;
        const double squared = dx * dx + dy * dy + dz * dz;
        if (squared < 1e-12) return; // near_equal
        if (squared <= DBL_MAX) {
            edges.push_back(u);
            edges.push_back(v);
            return;
        }
    }
    const bool u_on = point_on_segment(a, b, u), v_on = point_on_segment(a, b, v);
    const bool a_on = point_on_segment(u, v, a), b_on = point_on_segment(u, v, b);
    const Vector3d *p = nullptr, *q = nullptr;
    if (u_on && v_on) {
        p = &u, q = &v;
    } else if (a_on && b_on) {
        p = &a, q = &b;
    } else if (u_on && a_on) {
        p = &u, q = &a;
    } else if (u_on && b_on) {
        p = &u, q = &b;
    } else if (v_on && a_on) {
        p = &v, q = &a;
    } else if (v_on && b_on) {
        p = &v, q = &b;
    } else {
        return;
    }
    if (Vector3d::near_equal(*p, *q)) return;
    edges.push_back(*p);
    edges.push_back(*q);
}

static_assert(sizeof(Edge_x) == 32, "a record is its direction and one word for its face and edge");

// The record of the face's edge (0: p0 to p1, 1: p1 to p2, 2: p2 to p0) from a to b.
void write_record(Edge_x& r, const Vector3d& a, const Vector3d& b, Face* face, int edge) {
    r.set(face, edge);
    r.dir = a - b;
    r.dir.normalize();
}

// Past this many bytes of a worker's buffer beyond what its mesh wrote, the pages there go back
// to the system. The edge stage hands out the largest meshes first, so a worker's buffer holds
// what its first mesh wrote while all the later, smaller meshes' edges are made: on a furniture
// export (meshes of 1,000 to 2,000 faces, eight workers) 4 MB of the build's highest point was
// the buffers' records of meshes long done. Below it, a mesh or two of a few records more
// would fault the pages in again.
constexpr std::size_t unused_record_bytes_given_back = std::size_t{64} << 10;

void give_back_unused_records(Edge_Vct& buffer, std::uint32_t used) {
    if (buffer.written > used &&
        std::size_t{buffer.written - used} * sizeof(Edge_x) >= unused_record_bytes_given_back) {
        discard_pages(buffer.records.data() + used, std::size_t{buffer.written - used} * sizeof(Edge_x));
        buffer.written = used;
    }
    buffer.written = std::max(buffer.written, used);
}

// Fresh room of a buffer may lie on heap pages that other blocks used and freed, resident though
// nothing of the buffer's is there: those past the records written are given back at once, so
// that only written records hold memory (the railway sample's eight buffers held 1.25 MB so).
void give_back_room_beyond_written(Edge_Vct& buffer) noexcept {
    if (buffer.records.size() > buffer.written)
        discard_pages(buffer.records.data() + buffer.written,
                      (buffer.records.size() - buffer.written) * sizeof(Edge_x));
}

// A growth moves the records into new room, writing its first records.size() records.
void grow_records(Edge_Vct& buffer, std::uint32_t capacity) {
    buffer.written = std::max(buffer.written, static_cast<std::uint32_t>(buffer.records.size()));
    buffer.capacity = capacity;
    buffer.records.resize(capacity);
    give_back_room_beyond_written(buffer);
}

// The face edges of the solid's valid faces, three records per face in face order.
// The buffer grows once to what the faces need: grown by 1000 records at a time it
// was copied over and over for a mesh of tens of thousands of faces.
std::uint32_t gather_records(const Solid& solid, Edge_Vct& buffer) {
    const std::uint64_t need = 3ull * solid.face_count + 4;
    if (buffer.capacity < need && need < 0xffffffffull)
        grow_records(buffer, static_cast<std::uint32_t>(
                                 std::max<std::uint64_t>(need, buffer.capacity + growth_records)));
    std::uint32_t used = 0;
    for (Face* f = solid.first_face; f; f = f->next) {
        if (!f->is_valid()) continue;
        if (used + 4 >= buffer.capacity) grow_records(buffer, buffer.capacity + growth_records);
        write_record(buffer.records[used], f->p0, f->p1, f, 0);
        write_record(buffer.records[used + 1], f->p1, f->p2, f, 1);
        write_record(buffer.records[used + 2], f->p2, f->p0, f, 2);
        used += 3;
    }
    give_back_unused_records(buffer, used);
    return used;
}

struct Edge_Table {
    const Vector3d* points = nullptr;
    std::uint32_t count = 0;
};
thread_local Edge_Table edge_table; // set by Edge_Table_Scope

// Packs a finished edge list: onto the thread's table where it holds every point, else on its own.
void pack_edges(Edge_Points& edges) {
    if (edge_table.points != nullptr) {
        edges.pack_onto(edge_table.points, edge_table.count);
        if (edges.names_a_table()) return;
    }
    edges.pack();
}

// The creases are pushed one by one, which leaves up to half of the edge list's room unused
// for as long as the mesh lives: the list is packed, or else its spare room given back.
void give_back_spare_edges(Solid& solid) {
    pack_edges(solid.edges);
    solid.edges.shrink_to_fit();
}

// Compares every record with the records of every later face whose face is not
// coplanar with its own and whose direction is parallel to it: the pairs come from
// the crease index instead of a loop over all later records, in the same order, so
// the edges are the same and come in the same order as that loop gives them.
void add_creases(Solid& solid, const Edge_Records& records, const std::vector<detail::Edge_Pair>& pairs) {
    for (const auto& [i, k] : pairs)
        add_crease(solid.edges, records[i].a(), records[i].b(), records[k].a(), records[k].b());
    give_back_spare_edges(solid);
}

// A mesh whose search gives up (detail::crease_work_allowed) gets the edges of the edge-set method;
// one whose build is cancelled (walk_stopped), none.
void pairwise_edges(Solid& solid, Edge_Vct& buffer) {
    if (walk_stopped()) return;
    const std::uint32_t used = gather_records(solid, buffer);
    std::vector<detail::Edge_Pair> pairs;
    if (!detail::crease_pairs(buffer.records, used, pairs)) {
        if (!walk_stopped()) solid.compute_edges_by_set();
        return;
    }
    solid.edges_simplified = 0;
    add_creases(solid, buffer.records, pairs);
}

void enlarge(BoundingBox& box, double fraction) {
    const Vector3d margin = Vector3d::scaled(box.max - box.min, fraction);
    box.min -= margin;
    box.max += margin;
}

// The depth of the octree root so that leaves have diagonals of about 32 or less; 7 (no octree)
// for small or unusable bounds.
int octree_root_depth(const BoundingBox& enlarged) {
    const double diagonal = distance(enlarged.max, enlarged.min);
    if (!std::isfinite(diagonal)) return Octree::leaf_depth;
    double levels = 1;
    if (diagonal != 0) levels = std::ceil(std::log(diagonal / 32) / std::log(2.0));
    levels = std::clamp(levels, -16.0, 16.0);
    return std::clamp(Octree::leaf_depth - static_cast<int>(levels), 0, Octree::leaf_depth);
}

BoundingBox box_of(const Face& f) {
    BoundingBox box;
    box.include(f.p0);
    box.include(f.p1);
    box.include(f.p2);
    const Vector3d widen(0.1, 0.1, 0.1);
    box.min -= widen;
    box.max += widen;
    enlarge(box, 0.005);
    return box;
}

// The entries an octree search may store and walk and the candidates it may compare before it
// gives up: faces whose boxes meet many leaves that many other faces meet cost their product,
// and 2,000 faces stacked on one another, each in a few hundred leaves, walked a few thousand
// million entries (18 s); 50,000 took 950 MB for their entries. The mesh is then searched by the
// pairwise method, near-linear where the faces are those of a solid (long faces crowding a column
// of leaves, a rail drawn in millimetres), which gives up in turn on faces stacked by the
// thousand.
std::uint64_t octree_work_allowed(std::size_t faces) {
    return std::uint64_t{faces} * 256 + (std::uint64_t{1} << 22);
}

// Entries walked between two questions to walk_stopped, as the crease search asks (the cancel
// itself is asked at every 256th question).
constexpr std::uint64_t stop_check_work = 1024;

// Asks walk_stopped once for every stop_check_work of the entries walked: one face's walk of the
// octree may pass a million entries (a face set of one triangle a million times), and a question
// for each face asked the cancel once a second.
bool stopped_after(std::uint64_t walked) {
    for (std::uint64_t questions = walked / stop_check_work; questions > 0; --questions)
        if (walk_stopped()) return true;
    return false;
}

// False when the search gave up (octree_work_allowed) or the build is cancelled, with no edges
// added.
bool octree_edges(Solid& solid, const BoundingBox& bounds, int root_depth) {
    Octree root(bounds, root_depth);
    std::vector<Face*> faces;
    std::vector<BoundingBox> boxes;
    std::vector<const Vector3f*> normals;
    faces.reserve(solid.face_count);
    boxes.reserve(solid.face_count);
    normals.reserve(solid.face_count);
    // The entries stored count too: a face lies in every leaf its box meets.
    const std::uint64_t allowed = octree_work_allowed(solid.face_count);
    std::uint64_t work = 0;
    for (Face* f = solid.first_face; f; f = f->next) {
        if (!f->is_valid()) continue;
        const auto index = static_cast<std::uint32_t>(faces.size());
        faces.push_back(f);
        boxes.push_back(box_of(*f));
        normals.push_back(&f->normal);
        work += Octree::insert(root, index, boxes.back(), allowed - work);
        if (work > allowed) return false;
    }
    std::vector<char> done(faces.size(), 0);
    std::vector<std::uint32_t> candidates;
    for (std::uint32_t fi = 0; fi < faces.size(); ++fi) {
        const Face& f = *faces[fi];
        candidates.clear();
        work += Octree::collect_candidates(root, f.normal, boxes[fi], normals, candidates, allowed - work);
        work += candidates.size();
        // A cancelled build ends here too (walk_stopped asks the cancel itself at every 256th
        // question): a mesh of a million faces searched on for seconds.
        if (work > allowed || walk_stopped()) {
            solid.edges.clear();
            return false;
        }
        // Index order keeps the output the same from run to run.
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        const Edge fe[3] = {{&f.p0, &f.p1, unit_from_to(f.p0, f.p1)},
                            {&f.p1, &f.p2, unit_from_to(f.p1, f.p2)},
                            {&f.p2, &f.p0, unit_from_to(f.p2, f.p0)}};
        for (std::uint32_t gi : candidates) {
            const Face& g = *faces[gi];
            if (done[gi] || parallel(f.normal, g.normal)) continue;
            const Edge ge[3] = {{&g.p0, &g.p1, unit_from_to(g.p0, g.p1)},
                                {&g.p1, &g.p2, unit_from_to(g.p1, g.p2)},
                                {&g.p2, &g.p0, unit_from_to(g.p2, g.p0)}};
            for (const Edge& e : fe) {
                for (const Edge& h : ge) {
                    if (parallel(e.dir, h.dir)) add_crease(solid.edges, *e.a, *e.b, *h.a, *h.b);
                }
            }
        }
        done[fi] = 1;
    }
    solid.edges_simplified = 0;
    give_back_spare_edges(solid);
    return true;
}

bool overlaps_strictly(const BoundingBox& box, const BoundingBox& node) {
    return box.min.x < node.max.x && box.max.x > node.min.x && box.min.y < node.max.y &&
           box.max.y > node.min.y && box.min.z < node.max.z && box.max.z > node.min.z;
}

bool covers(const BoundingBox& box, const BoundingBox& node) {
    return box.min.x <= node.min.x && box.min.y <= node.min.y && box.min.z <= node.min.z &&
           box.max.x >= node.max.x && box.max.y >= node.max.y && box.max.z >= node.max.z;
}

} // namespace

void Edge_Vct::prepare() {
    capacity = prepared_records;
    records.resize(prepared_records);
    written = std::min(written, capacity);
    give_back_room_beyond_written(*this);
}

void Edge_Vct::release() {
    Edge_Records().swap(records);
    capacity = 0;
    written = 0;
}

void Edge_Vct::give_back_pages() noexcept {
    written = 0;
    give_back_room_beyond_written(*this);
}

Edge_Vct& edge_buffer(int worker_index) {
    if (worker_index < 0 || worker_index >= worker_count) throw Exception("worker index out of range");
    return edge_buffers()[static_cast<std::size_t>(worker_index)];
}

namespace {
thread_local int thread_worker_index = 0;
} // namespace

int current_worker_index() {
    return thread_worker_index;
}

Worker_Index_Scope::Worker_Index_Scope(int worker_index) : previous_(thread_worker_index) {
    if (worker_index < 0 || worker_index >= worker_count) throw Exception("worker index out of range");
    thread_worker_index = worker_index;
}

Worker_Index_Scope::~Worker_Index_Scope() {
    thread_worker_index = previous_;
}

Edge_Table_Scope::Edge_Table_Scope(const Vector3d* table, std::uint32_t count) {
    edge_table = Edge_Table{table, count};
}

Edge_Table_Scope::~Edge_Table_Scope() {
    edge_table = Edge_Table{};
}

bool point_on_segment(const Vector3d& a, const Vector3d& b, const Vector3d& p) {
    return std::fabs(distance(p, a) + distance(b, p) - distance(b, a)) < 1e-6;
}

Octree::Octree(const BoundingBox& bounds, int depth) : bounds_(bounds), depth_(depth) {}

Octree::~Octree() = default;

BoundingBox Octree::child_box(const Octree& node, int octant) {
    const Vector3d h = Vector3d::scaled(node.bounds_.max - node.bounds_.min, 0.5);
    BoundingBox box;
    box.min =
        node.bounds_.min + Vector3d((octant & 1) * h.x, ((octant >> 1) & 1) * h.y, ((octant >> 2) & 1) * h.z);
    box.max = box.min + h;
    return box;
}

std::uint64_t Octree::insert(Octree& node, std::uint32_t face, const BoundingBox& box, std::uint64_t allowed) {
    if (!overlaps_strictly(box, node.bounds_)) return 0;
    if (node.depth_ >= leaf_depth || covers(box, node.bounds_)) {
        node.faces_.push_back(face);
        return 1;
    }
    std::uint64_t stored = 0;
    // Along an axis of zero extent (a flat mesh) both halves are the same box; one of them is enough.
    const Vector3d extent = node.bounds_.max - node.bounds_.min;
    const int skip = (extent.x == 0 ? 1 : 0) | (extent.y == 0 ? 2 : 0) | (extent.z == 0 ? 4 : 0);
    for (int i = 0; i < 8 && stored <= allowed; ++i) {
        if (i & skip) continue;
        auto& child = node.children_[static_cast<std::size_t>(i)];
        if (!child) {
            const BoundingBox cb = child_box(node, i);
            if (!overlaps_strictly(box, cb)) continue;
            child = std::make_unique<Octree>(cb, node.depth_ + 1);
        }
        stored += insert(*child, face, box, allowed - stored);
    }
    return stored;
}

std::uint64_t Octree::collect_candidates(const Octree& node, const Vector3f& normal, const BoundingBox& box,
                                         const std::vector<const Vector3f*>& normals,
                                         std::vector<std::uint32_t>& out, std::uint64_t allowed) {
    if (!overlaps_strictly(box, node.bounds_)) return 0;
    std::uint64_t walked = node.faces_.size();
    for (std::uint32_t g : node.faces_) {
        if (!parallel(*normals[g], normal)) out.push_back(g);
    }
    // A cancelled build ends the walk as one past the work allowed.
    if (stopped_after(walked)) return allowed + 1;
    for (const auto& child : node.children_) {
        if (walked > allowed) break;
        if (child) walked += collect_candidates(*child, normal, box, normals, out, allowed - walked);
    }
    return walked;
}

void Solid::compute_edges(int worker_index) {
    if (!edges.empty()) return;
    if (edge_set_method) {
        compute_edges_by_set();
        return;
    }
    if (!first_face) return;
    if (face_count >= octree_min_faces) {
        BoundingBox box;
        get_bounds(box.min, box.max);
        enlarge(box, 0.005);
        const int root_depth = octree_root_depth(box);
        if (root_depth < Octree::leaf_depth) {
            if (octree_edges(*this, box, root_depth)) return;
        }
    }
    pairwise_edges(*this, edge_buffer(worker_index));
}

// An edge shared by two consistently oriented faces of one plane cancels; what remains is the outline
// of every planar region, open borders included.
void Solid::compute_edges_by_set() {
    edge_set_method = 0;
    edges_simplified = 0;
    if (!edges.empty()) return;
    detail::Open_Edge_Set open_edges(face_count);
    std::uint32_t walked = 0;
    for (const Face* f = first_face; f; f = f->next) {
        // A cancelled build ends here too, with no edges (walk_stopped asks the cancel itself at
        // every 256th question).
        if ((++walked & 1023) == 0 && walk_stopped()) return;
        if (!f->is_valid()) continue;
        const Vector3d* corners[3] = {&f->p0, &f->p1, &f->p2};
        // Each corner starts one of the face's edges and ends another: its cells found once.
        const detail::Open_Edge_Set::Corner_Cells cells[3] = {detail::Open_Edge_Set::cells_of(f->p0),
                                                              detail::Open_Edge_Set::cells_of(f->p1),
                                                              detail::Open_Edge_Set::cells_of(f->p2)};
        for (int i = 0; i < 3; ++i) {
            const Vector3d* a = corners[i];
            const Vector3d* b = corners[(i + 1) % 3];
            open_edges.close_or_open(edge_to_diff{a, b, &f->normal}, cells[i], cells[(i + 1) % 3]);
        }
    }
    // The set's room goes back to the heap before the edges are made, and the sorted list's before
    // they are packed: what this search keeps in its worker's heap then lies beside the room the
    // next search there takes, not in the middle of it.
    std::vector<edge_to_diff> remaining = open_edges.take_sorted();
    edges.reserve(remaining.size() * 2);
    for (const edge_to_diff& e : remaining) {
        edges.push_back(*e.a);
        edges.push_back(*e.b);
    }
    std::vector<edge_to_diff>().swap(remaining);
    pack_edges(edges);
}

// ------------------------------------------------------------------ searches in parts

struct Edge_Search_Parts::Impl {
    Solid& solid;
    int parts;
    Run_Once indexed;
    Edge_Vct records;
    std::uint32_t used = 0;
    std::unique_ptr<detail::Crease_Index> index;
    std::vector<std::vector<detail::Edge_Pair>> found;
    std::vector<char> done;
    // Set by a part whose search gave up (detail::crease_work_allowed).
    std::atomic<bool> gave_up{false};
    // Parts not yet ended; the part that ends last puts the edges together.
    std::atomic<int> running;

    Impl(Solid& s, int n)
        : solid(s), parts(n), found(static_cast<std::size_t>(n)), done(static_cast<std::size_t>(n), 0),
          running(n) {}

    // The mesh's edges from the parts' pairs, once every part has run; then the records, the
    // index and the pairs are freed: a model of many large meshes held them all until its last
    // search ended, tens of megabytes beside the meshes.
    void finish() {
        if (!solid.edges.empty() || !index) return;
        if (std::find(done.begin(), done.end(), 0) != done.end()) return;
        if (gave_up.load(std::memory_order_acquire)) {
            for (std::vector<detail::Edge_Pair>& part : found)
                std::vector<detail::Edge_Pair>().swap(part);
            index.reset();
            records.release();
            // A part ends so on a cancel too: the mesh then gets no edges.
            if (!walk_stopped()) solid.compute_edges_by_set();
            return;
        }
        std::vector<detail::Edge_Pair> pairs;
        for (std::vector<detail::Edge_Pair>& part : found) {
            pairs.insert(pairs.end(), part.begin(), part.end());
            std::vector<detail::Edge_Pair>().swap(part);
        }
        std::sort(pairs.begin(), pairs.end());
        pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
        solid.edges_simplified = 0;
        add_creases(solid, records.records, pairs);
        index.reset();
        records.release();
    }
};

bool Edge_Search_Parts::worth_splitting(Solid& solid) {
    if (!solid.edges.empty() || solid.edge_set_method || solid.first_face == nullptr) return false;
    if (solid.face_count < split_min_faces) return false;
    BoundingBox box;
    solid.get_bounds(box.min, box.max);
    enlarge(box, 0.005);
    return octree_root_depth(box) >= Octree::leaf_depth;
}

Edge_Search_Parts::Edge_Search_Parts(Solid& solid, int parts)
    : impl_(std::make_unique<Impl>(solid, std::max(parts, 1))) {}

Edge_Search_Parts::~Edge_Search_Parts() = default;

int Edge_Search_Parts::part_count() const {
    return impl_->parts;
}

void Edge_Search_Parts::run_part(int part) {
    if (part < 0 || part >= impl_->parts) throw Exception("edge search part out of range");
    Impl& m = *impl_;
    m.indexed.run([&m] {
        m.used = gather_records(m.solid, m.records);
        m.index = std::make_unique<detail::Crease_Index>(m.records.records, m.used);
    });
    const auto p = static_cast<std::uint64_t>(part);
    const auto n = static_cast<std::uint64_t>(m.parts);
    const auto first = static_cast<std::uint32_t>(m.used * p / n);
    const auto last = static_cast<std::uint32_t>(m.used * (p + 1) / n);
    std::vector<detail::Edge_Pair>& found = m.found[static_cast<std::size_t>(part)];
    // Once a part gave up the others need not search: the mesh gets the edge-set method's edges.
    if (m.gave_up.load(std::memory_order_acquire) || !m.index->find_pairs(first, last, found)) {
        m.gave_up.store(true, std::memory_order_release);
        std::vector<detail::Edge_Pair>().swap(found);
    }
    m.done[static_cast<std::size_t>(part)] = 1;
    // The other parts' pairs and marks are seen by the part that ends last.
    if (m.running.fetch_sub(1, std::memory_order_acq_rel) == 1) m.finish();
}

void Edge_Search_Parts::finish() {
    impl_->finish();
}

} // namespace OpenGL
