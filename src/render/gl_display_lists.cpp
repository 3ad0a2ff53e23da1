#include "render/gl_display_lists.h"

#include "geometry/mesh_faces.h"
#include "geometry/solid.h"
#include "model/geometry/ifc_surface_textures.h"
#include "platform/processes.h"
#include "platform/worker_threads.h"
#include "render/closed_meshes.h"
#include "render/frame_workers.h"
#include "render/turned_away_lines.h"

#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/QOffscreenSurface>
#include <QtGui/QOpenGLContext>

#include <GL/gl.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

namespace OpenGL {

namespace {

// Textures are uploaded the first time a list that uses them is compiled: the pixels were decoded
// while loading, before a context existed.
void bind_surface_texture(Ifc_Surface_Texture* texture) {
    if (texture == nullptr) return;
    if (texture->texture_name == 0) texture->upload();
    texture->bind_texture();
}

bool has_colour_map(const Solid& mesh) {
    return mesh.colour_map != nullptr;
}

// A line list gets a second list for drawing with samples only when that leaves out at least a
// quarter of its segments (B-rep edges and the edge sets list every crease once from each face),
// or when its mesh is closed (its segments are grouped by their faces then, see
// group_segments_by_faces).
constexpr std::size_t sample_list_keeps_at_most_of_four = 3;

// The list names the compiling thread takes for each mesh.
constexpr std::size_t names_per_mesh = 4;

// Checks ahead of the compiling pay for their threads from this many meshes on.
constexpr std::size_t least_meshes_checked_ahead = 8;
constexpr unsigned most_check_helpers = 4;

// Until another thread has set `state` to 2 (made) and woken its waiters: asleep, not spinning, so
// that the threads making it keep the processor (a model's first frame waits here for its lists).
void wait_until_made(const std::atomic<int>& state) {
    for (int seen = state.load(std::memory_order_acquire); seen != 2;
         seen = state.load(std::memory_order_acquire))
        state.wait(seen, std::memory_order_acquire);
}

struct Segment_Key {
    std::uint64_t bits[6];
};

Segment_Key segment_key(const Vector3d& a, const Vector3d& b) {
    Segment_Key key;
    std::memcpy(key.bits, &a, sizeof a);
    std::memcpy(key.bits + 3, &b, sizeof b);
    // The lesser end by its bit pattern first, so that both directions give one key.
    if (std::memcmp(key.bits + 3, key.bits, 3 * sizeof(std::uint64_t)) < 0) {
        std::memcpy(key.bits, &b, sizeof b);
        std::memcpy(key.bits + 3, &a, sizeof a);
    }
    return key;
}

std::uint64_t key_hash(const Segment_Key& key) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    for (std::uint64_t v : key.bits) {
        h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        h *= 0xBF58476D1CE4E5B9ull;
    }
    return h ^ (h >> 31);
}

} // namespace

namespace {

template <typename Points> std::vector<Vector3d> segments_once_of(const Points& pairs) {
    const std::size_t segments = pairs.size() / 2;
    std::vector<Vector3d> kept;
    kept.reserve(segments * 2);
    // Open addressing over the kept segments' numbers (plus one; 0 an empty slot).
    const std::size_t size = std::bit_ceil(segments * 2 + 2);
    std::vector<std::uint32_t> table(size, 0);
    std::vector<Segment_Key> keys;
    keys.reserve(segments);
    for (std::size_t i = 0; i < segments; ++i) {
        const Segment_Key key = segment_key(pairs[2 * i], pairs[2 * i + 1]);
        std::size_t at = static_cast<std::size_t>(key_hash(key)) & (size - 1);
        bool seen = false;
        while (table[at] != 0) {
            if (std::memcmp(keys[table[at] - 1].bits, key.bits, sizeof key.bits) == 0) {
                seen = true;
                break;
            }
            at = (at + 1) & (size - 1);
        }
        if (seen) continue;
        keys.push_back(key);
        table[at] = static_cast<std::uint32_t>(keys.size());
        kept.push_back(pairs[2 * i]);
        kept.push_back(pairs[2 * i + 1]);
    }
    return kept;
}

} // namespace

std::vector<Vector3d> segments_once(const std::vector<Vector3d>& pairs) {
    return segments_once_of(pairs);
}

std::vector<Vector3d> segments_once(const Edge_Points& pairs) {
    return segments_once_of(pairs);
}

Gl_Display_List_Compiler& gl_display_lists() {
    static Gl_Display_List_Compiler compiler;
    return compiler;
}

unsigned Gl_Display_List_Compiler::compile_list(const std::function<void()>& draw) {
    GLuint list = glGenLists(1);
    if (list == 0) return 0;
    glNewList(list, GL_COMPILE);
    draw();
    glEndList();
    ++live_;
    ++compiled_;
    return list;
}

namespace {

bool wants_sample_line_list(const Solid& mesh, bool sample_line_lists) {
    return sample_line_lists && !mesh.polyline && mesh.edges.size() >= 4 &&
           mesh.edges.size() / 2 <= UINT32_MAX;
}

struct Mesh_Lists {
    unsigned face = 0, third = 0, line = 0, sample_line = 0;
};

// A mesh's face, per-face colour, line and samples' line lists (not its textured one), each made
// by make(slot, draw) in this order (slots 0 to 3), as the view's compiling and the compiling
// thread both make them. once: the segments once each when already found (once_found), else found
// here; it is left holding those the list for samples draws, empty without that list. groups: the
// segments' groups by their faces (group_segments_by_faces) when found with once, else found here
// for a closed mesh; empty without the list. with_buffers: the workers' buffers are made beside the
// lists (the groups are left out only from a buffer).
// packed: the mesh's faces while they are packed, read in place.
template <class Make>
Mesh_Lists make_mesh_lists(const Solid& mesh, const Packed_Faces* packed, bool sample_line_lists,
                           std::vector<Vector3d>& once, bool once_found, bool closed, bool with_buffers,
                           std::vector<Segment_Group>& groups, Make&& make) {
    Mesh_Lists lists;
    const Vector3d origin = mesh.render_origin(packed);
    if (!Mesh_Faces(mesh, packed).empty()) {
        lists.face = make(0u, [&mesh, packed, &origin] { mesh.draw_triangles(false, origin, packed); });
        if (has_colour_map(mesh))
            lists.third = make(1u, [&mesh, packed, &origin] { mesh.draw_triangles(true, origin, packed); });
    }
    if (!mesh.edges.empty()) lists.line = make(2u, [&mesh, &origin] { mesh.draw_lines(origin); });
    if (mesh.edges.empty() || !wants_sample_line_list(mesh, sample_line_lists)) {
        once.clear();
        groups.clear();
        return lists;
    }
    if (!once_found) {
        once = segments_once(mesh.edges);
        groups.clear();
        if (closed) groups = group_segments_by_faces(mesh, once, origin, packed);
    }
    // A closed mesh's list for samples leaves out the segments turned away, also where its line
    // list lists every segment once already.
    if ((groups.empty() || !with_buffers) &&
        once.size() * 4 > mesh.edges.size() * sample_list_keeps_at_most_of_four) {
        once.clear();
        groups.clear();
        return lists;
    }
    lists.sample_line = make(3u, [&once, &origin] {
        glBegin(GL_LINES);
        for (const Vector3d& p : once)
            glVertex3d(p.x - origin.x, p.y - origin.y, p.z - origin.z);
        glEnd();
    });
    return lists;
}

} // namespace

Gl_Display_List_Compiler::Gl_Display_List_Compiler() = default;

Gl_Display_List_Compiler::~Gl_Display_List_Compiler() {
    finish_checks_ahead();
    // Freed with the context they share with, which goes before the application object.
    for (Compiling_Context& compiling : ahead_contexts_) {
        (void)compiling.surface.release();
        (void)compiling.context.release();
    }
}

void Gl_Display_List_Compiler::make_check(Mesh_Check& check) const {
    const Solid& mesh = *check.mesh;
    const Packed_Faces* packed = check.packed.get();
    check.closed = !Mesh_Faces(mesh, packed).empty() && faces_close_outwards(mesh, packed);
    if (wants_sample_line_list(mesh, checks_for_samples_)) {
        check.once = segments_once(mesh.edges);
        check.once_made = true;
        if (check.closed)
            check.groups = group_segments_by_faces(mesh, check.once, mesh.render_origin(packed), packed);
    }
}

void Gl_Display_List_Compiler::check_ahead(const std::vector<const Solid*>& meshes,
                                           std::vector<Packed_Faces::Owner>* packed) {
    finish_checks_ahead();
    ahead_owner_ = nullptr;
    if (meshes.size() < least_meshes_checked_ahead) return;
    // A mesh placed many times through mapped items is listed once for every place: the checks
    // are made for the meshes once each (208 bytes a check, a model placing one shared shape two
    // million times made 400 MB of them for a handful of meshes), in the order first listed.
    check_count_ = 0;
    std::vector<std::size_t> first_listed;
    for (std::size_t i = 0; i < meshes.size(); ++i)
        if (meshes[i] != nullptr && check_of_.emplace(meshes[i], check_count_).second) {
            ++check_count_;
            first_listed.push_back(i);
        }
    checks_ = std::make_unique<Mesh_Check[]>(check_count_);
    for (std::size_t index = 0; index < check_count_; ++index) {
        const std::size_t i = first_listed[index];
        checks_[index].mesh = meshes[i];
        // The faces a packed mesh was listed with, held until the checks are forgotten.
        if (packed != nullptr && i < packed->size()) checks_[index].packed = std::move((*packed)[i]);
    }
    next_check_.store(0, std::memory_order_relaxed);
    checks_for_samples_ = sample_line_lists;
    const unsigned processors = usable_processor_count();
    const int helpers = static_cast<int>(std::clamp(processors / 2, 1u, most_check_helpers));
    helpers_ = std::make_unique<Helper_Threads>();
    helpers_->start(helpers, [this](int) {
        for (;;) {
            const std::size_t i = next_check_.fetch_add(1, std::memory_order_relaxed);
            if (i >= check_count_) return;
            Mesh_Check& check = checks_[i];
            int expected = 0;
            if (!check.state.compare_exchange_strong(expected, 1, std::memory_order_acquire)) continue;
            make_check(check);
            check.state.store(2, std::memory_order_release);
            check.state.notify_all();
        }
    });
}

void Gl_Display_List_Compiler::check_ahead(const std::vector<const Solid*>& meshes, QOpenGLContext* share,
                                           const void* owner, bool with_buffers,
                                           std::vector<Packed_Faces::Owner>* packed) {
    if (check_count_ > 0 && owner != nullptr && owner == ahead_owner_ &&
        std::all_of(meshes.begin(), meshes.end(),
                    [this](const Solid* mesh) { return mesh == nullptr || check_of_.count(mesh) != 0; }))
        return;
    check_ahead(meshes, packed);
    ahead_owner_ = owner;
    buffers_ahead_ = with_buffers;
    const unsigned processors = usable_processor_count();
    if (check_count_ == 0 || share == nullptr || processors < compiling_thread_from_processors) return;
    // One thread from compiling_thread_from_processors on, one more for each further share of
    // processors, and never more threads than meshes.
    const std::size_t beyond =
        (processors - compiling_thread_from_processors) / std::max(processors_per_compiling_thread, 1u);
    const std::size_t chosen = std::min<std::size_t>(1 + beyond, std::max(most_compiling_threads, 1u));
    const std::size_t threads =
        std::min<std::size_t>(compiling_threads != 0 ? compiling_threads : chosen, check_count_);
    start_compiling_ahead(share, threads);
}

void Gl_Display_List_Compiler::wait_for_lists_ahead() {
    for (const std::unique_ptr<QThread>& thread : ahead_)
        thread->wait();
}

void Gl_Display_List_Compiler::finish_checks_ahead_of(const void* owner) {
    if (owner != nullptr && owner == ahead_owner_) finish_checks_ahead();
}

void Gl_Display_List_Compiler::finish_checks_ahead_after_frame_of(const void* drawn) {
    if (ahead_owner_ != nullptr && ahead_owner_ != drawn) return;
    finish_checks_ahead();
}

void Gl_Display_List_Compiler::delete_untaken_lists() {
    if (ahead_names_ == 0) return;
    // Runs of names no record holds: a mesh's four when nobody took its lists, else those of its
    // four the taken lists left unused.
    std::vector<std::pair<unsigned, unsigned>> runs;
    const auto free_name = [&runs](unsigned name) {
        if (!runs.empty() && runs.back().first + runs.back().second == name)
            ++runs.back().second;
        else
            runs.emplace_back(name, 1);
    };
    for (std::size_t i = 0; i < check_count_; ++i) {
        const Mesh_Check& check = checks_[i];
        const unsigned names = ahead_names_ + static_cast<unsigned>(i * names_per_mesh);
        const bool kept = check.taken_from_thread;
        const unsigned used[names_per_mesh] = {check.face_list, check.third_list, check.line_list,
                                               check.sample_line_list};
        for (unsigned k = 0; k < names_per_mesh; ++k)
            if (!kept || used[k] != names + k) free_name(names + k);
    }
    ahead_names_ = 0;
    if (runs.empty()) return;
    if (ahead_contexts_.empty()) return;
    Compiling_Context& own = ahead_contexts_.front();
    QOpenGLContext* current = QOpenGLContext::currentContext();
    QSurface* current_surface = current != nullptr ? current->surface() : nullptr;
    const bool shared = current != nullptr && QOpenGLContext::areSharing(current, own.context.get());
    // Outside a frame a compiling thread's own context (back on this thread) deletes them.
    if (!shared && !own.context->makeCurrent(own.surface.get())) return;
    for (const auto& [first, count] : runs)
        glDeleteLists(first, static_cast<GLsizei>(count));
    for (std::size_t i = 0; i < check_count_; ++i)
        for (Product_Buffer* b :
             {&checks_[i].face_buffer, &checks_[i].line_buffer, &checks_[i].segment_buffer})
            Product_Buffers::delete_buffer(*b);
    if (shared) return;
    own.context->doneCurrent();
    if (current != nullptr && current_surface != nullptr) current->makeCurrent(current_surface);
}

// The contexts live on the GUI thread between frames; each thread takes its own for its run and
// hands it back before it ends.
bool Gl_Display_List_Compiler::start_compiling_ahead(QOpenGLContext* share, std::size_t threads) {
    if (ahead_share_ != share) {
        ahead_contexts_.clear();
        ahead_share_ = share;
        // The contexts and their surfaces go with the one they share with (a view's, before the
        // application object).
        QObject::connect(share, &QOpenGLContext::aboutToBeDestroyed, share, [this, share] {
            if (ahead_share_ != share) return;
            finish_checks_ahead();
            ahead_share_ = nullptr;
            ahead_contexts_.clear();
        });
    }
    // The contexts are made by their threads under X11, where Xlib runs threaded (the driver's
    // start of a context is most of the cost, and several go at once there), elsewhere here; their
    // surfaces here, as the window system wants.
    const bool made_by_threads = QGuiApplication::platformName() == QLatin1String("xcb");
    while (ahead_contexts_.size() < threads) {
        auto context = std::make_unique<QOpenGLContext>();
        context->setFormat(share->format());
        context->setShareContext(share);
        if (!made_by_threads && !context->create()) break;
        auto surface = std::make_unique<QOffscreenSurface>();
        surface->setFormat(share->format());
        surface->create();
        if (!surface->isValid()) break;
        ahead_contexts_.push_back({std::move(context), std::move(surface)});
    }
    if (ahead_contexts_.empty()) return false;
    threads = std::min(threads, ahead_contexts_.size());
    stop_ahead_.store(false, std::memory_order_relaxed);
    next_list_.store(0, std::memory_order_relaxed);
    ahead_names_ = 0;
    names_state_.store(0, std::memory_order_relaxed);
    QThread* gui = QThread::currentThread();
    for (std::size_t k = 0; k < threads; ++k) {
        Compiling_Context& compiling = ahead_contexts_[k];
        const bool takes_names = k == 0;
        std::unique_ptr<QThread> thread(QThread::create([this, gui, share, &compiling, takes_names] {
            QOpenGLContext& context = *compiling.context;
            if (!context.isValid()) context.create();
            // A context outside the group could not call the lists it made: it compiles nothing.
            const bool current = context.isValid() && context.shareGroup() == share->shareGroup() &&
                                 context.makeCurrent(compiling.surface.get());
            if (current) {
                compile_ahead(takes_names);
            } else if (takes_names) {
                // No names: the others find none and end.
                names_state_.store(1, std::memory_order_release);
                names_state_.notify_all();
            }
            if (current) context.doneCurrent();
            context.moveToThread(gui);
        }));
        compiling.context->moveToThread(thread.get());
        thread->start();
        ahead_.push_back(std::move(thread));
    }
    return true;
}

void Gl_Display_List_Compiler::wait_for_check(Mesh_Check& check) const {
    int expected = 0;
    if (check.state.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
        make_check(check);
        check.state.store(2, std::memory_order_release);
        check.state.notify_all();
        return;
    }
    wait_until_made(check.state);
}

// Four list names a mesh (face, per-face colour, line, line for samples) are taken at once, so
// that the threads ask the group's list table for names once instead of once a list while the
// GUI thread's frame calls lists from it.
void Gl_Display_List_Compiler::compile_ahead(bool takes_names) {
    if (takes_names) {
        ahead_names_ = check_count_ <= UINT32_MAX / names_per_mesh
                           ? glGenLists(static_cast<GLsizei>(check_count_ * names_per_mesh))
                           : 0;
        names_state_.store(1, std::memory_order_release);
        names_state_.notify_all();
    } else {
        names_state_.wait(0, std::memory_order_acquire);
    }
    if (ahead_names_ == 0) return;
    while (!stop_ahead_.load(std::memory_order_relaxed)) {
        const std::size_t i = next_list_.fetch_add(1, std::memory_order_relaxed);
        if (i >= check_count_) break;
        Mesh_Check& check = checks_[i];
        if (check.mesh->textured && !Mesh_Faces(*check.mesh, check.packed.get()).empty()) continue;
        int expected = 0;
        if (!check.lists.compare_exchange_strong(expected, 1, std::memory_order_acquire)) continue;
        wait_for_check(check);
        compile_mesh_lists(*check.mesh, check, ahead_names_ + static_cast<unsigned>(i * names_per_mesh));
        // The lists are whole before the GUI thread's context calls them: a flush alone does not
        // promise that another context of the group sees the finished objects on every driver.
        glFinish();
        check.lists.store(2, std::memory_order_release);
        check.lists.notify_all();
    }
}

void Gl_Display_List_Compiler::compile_mesh_lists(const Solid& mesh, Mesh_Check& check,
                                                  unsigned names) const {
    const Packed_Faces* packed = check.packed.get();
    const Mesh_Lists lists =
        make_mesh_lists(mesh, packed, checks_for_samples_, check.once, check.once_made, check.closed,
                        buffers_ahead_, check.groups, [names](unsigned slot, const auto& draw) {
                            glNewList(names + slot, GL_COMPILE);
                            draw();
                            glEndList();
                            return names + slot;
                        });
    check.face_list = lists.face;
    check.third_list = lists.third;
    check.line_list = lists.line;
    check.sample_line_list = lists.sample_line;
    if (!buffers_ahead_) {
        // The segments are kept for the worker contexts' buffers, made when the lists are taken.
        check.once_made = lists.sample_line != 0;
        return;
    }
    // The worker contexts' buffers of the lists, as compile_solid makes them.
    if (lists.face != 0) check.face_buffer = Product_Buffers::faces_buffer(mesh, packed);
    if (lists.line != 0) check.line_buffer = Product_Buffers::lines_buffer(mesh);
    if (lists.sample_line != 0)
        check.segment_buffer =
            Product_Buffers::segments_buffer(check.once, mesh.render_origin(packed), check.groups);
    check.once = std::vector<Vector3d>();
    check.groups = std::vector<Segment_Group>();
    check.once_made = false;
}

void Gl_Display_List_Compiler::finish_checks_ahead() {
    // The helpers stop after the checks they are making, the compiling thread after its mesh.
    next_check_.store(check_count_, std::memory_order_relaxed);
    stop_ahead_.store(true, std::memory_order_relaxed);
    if (!ahead_.empty()) {
        for (const std::unique_ptr<QThread>& thread : ahead_)
            thread->wait();
        ahead_.clear();
        delete_untaken_lists();
    }
    if (helpers_ != nullptr) helpers_->close();
    helpers_.reset();
    check_of_.clear();
    checks_.reset();
    check_count_ = 0;
    ahead_owner_ = nullptr;
}

bool Gl_Display_List_Compiler::take_lists_made_ahead(Mesh_Check& check, Render_Record& record) {
    int state = 0;
    // Not begun by the thread: compiled here (as is a mesh compiled a second time).
    if (check.lists.compare_exchange_strong(state, 3, std::memory_order_acquire)) return false;
    if (state == 3) return false;
    wait_until_made(check.lists);
    check.lists.store(3, std::memory_order_relaxed);
    check.taken_from_thread = true;
    const Solid& mesh = *check.mesh;
    const Packed_Faces* packed = check.packed.get();
    if (!Mesh_Faces(mesh, packed).empty()) {
        record.face_list = check.face_list;
        record.corner_mesh = &mesh;
        record.closed = check.closed ? 1 : 0;
        if (has_colour_map(mesh)) record.third_list = check.third_list;
    }
    if (!mesh.edges.empty()) record.line_list = check.line_list;
    record.sample_line_list = check.sample_line_list;
    // The buffers the worker contexts draw from: those the thread made, else made here as
    // compile_solid makes them.
    if (buffers_ahead_) {
        product_buffers().adopt(record.face_list, std::exchange(check.face_buffer, Product_Buffer{}));
        product_buffers().adopt(record.line_list, std::exchange(check.line_buffer, Product_Buffer{}));
        product_buffers().adopt(record.sample_line_list,
                                std::exchange(check.segment_buffer, Product_Buffer{}));
    } else {
        if (!Mesh_Faces(mesh, packed).empty()) product_buffers().add_faces(record.face_list, mesh, packed);
        if (!mesh.edges.empty()) product_buffers().add_lines(record.line_list, mesh);
        if (check.once_made)
            product_buffers().add_segments(record.sample_line_list, check.once, mesh.render_origin(packed),
                                           check.groups);
    }
    check.once.clear();
    check.once.shrink_to_fit();
    check.groups = std::vector<Segment_Group>();
    check.once_made = false;
    for (unsigned list : {check.face_list, check.third_list, check.line_list, check.sample_line_list})
        if (list != 0) {
            ++live_;
            ++compiled_;
        }
    ++lists_taken_ahead_;
    return true;
}

Gl_Display_List_Compiler::Mesh_Check* Gl_Display_List_Compiler::check_made_ahead(const Solid& mesh) {
    if (check_of_.empty()) return nullptr;
    const auto found = check_of_.find(&mesh);
    if (found == check_of_.end()) return nullptr;
    Mesh_Check& check = checks_[found->second];
    int expected = 0;
    if (check.state.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
        // No helper has reached it: made here, as without helpers.
        make_check(check);
        check.state.store(2, std::memory_order_release);
        check.state.notify_all();
        return &check;
    }
    wait_until_made(check.state);
    ++taken_ahead_;
    return &check;
}

// The face list carries no colour (the passes set it); the third list the per-face colours;
// the fourth the textured faces; the line list for samples the line list's segments once each.
// The corner list (the face list's triangles without normals) is compiled when a pass first
// draws the faces unlit (compile_corner_list).
void Gl_Display_List_Compiler::compile_solid(const Solid& mesh, Render_Record& record) {
    compile_held_solid(mesh, nullptr, record);
}

void Gl_Display_List_Compiler::compile_held_solid(const Solid& mesh, const Packed_Faces* packed,
                                                  Render_Record& record) {
    if (packed != nullptr && packed->face_count() == 0) packed = nullptr;
    record.closed = 0;
    record.sample_line_list = 0;
    record.corner_mesh = nullptr;
    Mesh_Check* ahead = check_made_ahead(mesh);
    if (ahead != nullptr && !ahead_.empty() && take_lists_made_ahead(*ahead, record)) return;
    const bool has_faces = !Mesh_Faces(mesh, packed).empty();
    if (has_faces && mesh.textured) {
        const Vector3d origin = mesh.render_origin(packed);
        record.fourth_list = compile_list(
            [&mesh, packed, &origin] { mesh.draw_triangles_textured(bind_surface_texture, origin, packed); });
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    std::vector<Vector3d> found;
    std::vector<Segment_Group> found_groups;
    std::vector<Vector3d>& once = ahead != nullptr ? ahead->once : found;
    std::vector<Segment_Group>& groups = ahead != nullptr ? ahead->groups : found_groups;
    const bool closed = has_faces && (ahead != nullptr ? ahead->closed : faces_close_outwards(mesh, packed));
    const Mesh_Lists lists =
        make_mesh_lists(mesh, packed, sample_line_lists, once, ahead != nullptr && ahead->once_made, closed,
                        ahead != nullptr ? buffers_ahead_ : product_buffers().enabled, groups,
                        [this](unsigned, const auto& draw) { return compile_list(draw); });
    if (has_faces) {
        record.face_list = lists.face;
        if (lists.third != 0) record.third_list = lists.third;
        record.corner_mesh = &mesh;
        record.closed = closed ? 1 : 0;
        product_buffers().add_faces(record.face_list, mesh, packed);
    }
    if (!mesh.edges.empty()) {
        record.line_list = lists.line;
        product_buffers().add_lines(record.line_list, mesh);
    }
    record.sample_line_list = lists.sample_line;
    product_buffers().add_segments(record.sample_line_list, once, mesh.render_origin(packed), groups);
    if (ahead != nullptr) {
        ahead->groups = std::vector<Segment_Group>();
        ahead->once = std::vector<Vector3d>();
        ahead->once_made = false;
    }
}

void Gl_Display_List_Compiler::delete_list(unsigned list) {
    if (list == 0) return;
    glDeleteLists(list, 1);
    product_buffers().forget(list);
    if (live_ > 0) --live_;
}

void Gl_Display_List_Compiler::call_list(unsigned list) {
    if (list != 0) glCallList(list);
}

} // namespace OpenGL
