// The display-list compiler the products use once a GL context exists: face, line, per-face
// colour and textured lists of a mesh, and lists of whatever a drawing function issues.
#pragma once

#include "model/product/render_record.h"
#include "render/frame_workers.h"

#include "geometry/edge_points.h"
#include "geometry/math_types.h"
#include "geometry/packed_faces.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

class Helper_Threads;
class QOpenGLContext;
class QOffscreenSurface;
class QThread;

namespace OpenGL {

class Gl_Display_List_Compiler : public Display_List_Compiler {
public:
    void compile_solid(const Solid& mesh, Render_Record& record) override;
    void compile_held_solid(const Solid& mesh, const Packed_Faces* packed, Render_Record& record) override;
    unsigned compile_list(const std::function<void()>& draw) override;
    void delete_list(unsigned list) override;
    void call_list(unsigned list) override;
    // Lists alive: compiled and not deleted yet.
    std::size_t live_lists() const { return live_; }
    // Lists compiled since the start (a mesh placed many times counts once).
    std::size_t compiled_lists() const { return compiled_; }
    // Whether meshes get line lists of each segment once beside their line lists: set once a view
    // draws with samples (the only drawing that uses them), so that views without samples pay
    // neither the search nor the second list.
    bool sample_line_lists = false;
    // The thread of check_ahead with a context compiles only with this many processors usable.
    unsigned compiling_thread_from_processors = 2;
    // The compiling threads of check_ahead with a context: one more for each this many usable
    // processors beyond compiling_thread_from_processors, up to most_compiling_threads.
    unsigned processors_per_compiling_thread = 4;
    unsigned most_compiling_threads = 3;
    // When not 0, the compiling threads of a run (from compiling_thread_from_processors on) are
    // this many, whatever the processors (for tests).
    unsigned compiling_threads = 0;
    // The compiling threads of the run under way (for tests and measures).
    std::size_t compiling_threads_started() const { return ahead_.size(); }

    // The work of compiling these meshes' lists that needs no GL (whether their faces close, the
    // segments of their lines once each) begun on helper threads ahead of the compiling, which
    // takes the answers as it reaches each mesh (or works them out itself when no helper has
    // begun them). The same answers as without; until finish_checks_ahead(), which waits for the
    // helpers and forgets what was not taken, the meshes must stay as they are. GUI thread.
    // packed, when given, holds beside each mesh a hold of its faces while they are packed (null
    // for an unpacked one): the checks read those and keep the holds until they are forgotten.
    void check_ahead(const std::vector<const Solid*>& meshes,
                     std::vector<Packed_Faces::Owner>* packed = nullptr);
    // As above, and the meshes' lists themselves compiled ahead, in the order given, by contexts
    // of share's group on threads of their own (from two processors on, one more for every
    // processors_per_compiling_thread more, each mesh claimed by one); compile_solid takes a
    // mesh's lists from there the first time it compiles that mesh (waiting while they are being
    // made), and compiles them itself when the thread has not begun them. The same calls make
    // the same lists. Meshes with textures are compiled by the GUI thread. Lists made ahead and
    // not taken by finish_checks_ahead() are deleted there (with share's group current).
    // owner names what the meshes belong to (a model): a run for the same owner that holds every
    // one of the meshes already goes on instead of starting again, so that a model's lists begun
    // when its load ends are taken by its first frame. with_buffers: the threads make the meshes'
    // buffers for the worker contexts as well (Product_Buffers), which compile_solid takes with the
    // lists (and which go with the lists nobody took).
    void check_ahead(const std::vector<const Solid*>& meshes, QOpenGLContext* share, const void* owner,
                     bool with_buffers = false, std::vector<Packed_Faces::Owner>* packed = nullptr);
    void finish_checks_ahead();
    // Ends a run for that owner (before its meshes change or go); others go on.
    void finish_checks_ahead_of(const void* owner);
    // At the end of a frame of drawn (the model the frame drew, null for none): as
    // finish_checks_ahead(), unless the run is one begun for another owner (a model being opened,
    // not drawn yet), whose meshes the frame cannot have reached: that run goes on until its own
    // first frame or finish_checks_ahead_of(owner).
    void finish_checks_ahead_after_frame_of(const void* drawn);
    // Meshes of the run begun last, once each however often the list named them (for tests).
    std::size_t meshes_checked_ahead() const { return check_count_; }
    // Meshes whose checks a helper thread made and the compiling took (for tests and measures).
    std::size_t checks_taken_ahead() const { return taken_ahead_; }
    // Meshes whose lists the compiling thread made and compile_solid took.
    std::size_t lists_taken_ahead() const { return lists_taken_ahead_; }
    // Until the compiling thread has made every list it will make (for tests).
    void wait_for_lists_ahead();

    Gl_Display_List_Compiler();
    ~Gl_Display_List_Compiler() override;
    Gl_Display_List_Compiler(const Gl_Display_List_Compiler&) = delete;
    Gl_Display_List_Compiler& operator=(const Gl_Display_List_Compiler&) = delete;

private:
    struct Mesh_Check {
        const Solid* mesh = nullptr;
        // The mesh's faces while they were packed when the run began (held for the run), else null.
        Packed_Faces::Owner packed;
        std::atomic<int> state{0}; // 0 to do, 1 being made, 2 made
        bool closed = false;
        bool once_made = false; // once holds the segments once each
        std::vector<Vector3d> once;
        std::vector<Segment_Group> groups; // once's by their faces, for a closed mesh
        // The lists compiled ahead: 0 to do, 1 being compiled, 2 compiled, 3 taken or not made
        // ahead (by compile_solid).
        std::atomic<int> lists{0};
        unsigned face_list = 0, third_list = 0, line_list = 0, sample_line_list = 0;
        bool taken_from_thread = false; // compile_solid took the lists above
        // The workers' buffers of those lists, made with them in a run with buffers.
        Product_Buffer face_buffer, line_buffer, segment_buffer;
    };
    void make_check(Mesh_Check& check) const;
    // The check of the mesh made ahead (waiting for a helper that is making it), or null.
    Mesh_Check* check_made_ahead(const Solid& mesh);
    // The lists the thread made of the check's mesh put in the record (waiting while it makes
    // them); false when compile_solid is to make them.
    bool take_lists_made_ahead(Mesh_Check& check, Render_Record& record);
    // The check made here or by a helper (waiting for it).
    void wait_for_check(Mesh_Check& check) const;
    // The mesh's lists as compile_solid makes them (but textured ones), given its check.
    void compile_mesh_lists(const Solid& mesh, Mesh_Check& check, unsigned names) const;
    // A compiling thread's work: the meshes' lists in order, each claimed by one thread, until
    // all are claimed or stop_. The first thread takes the run's list names for all.
    void compile_ahead(bool takes_names);
    bool start_compiling_ahead(QOpenGLContext* share, std::size_t threads);
    // Deletes the lists the thread made that nobody took, with a context of their group current.
    void delete_untaken_lists();

    std::size_t live_ = 0;
    std::size_t compiled_ = 0;
    std::size_t taken_ahead_ = 0;
    std::unique_ptr<Mesh_Check[]> checks_;
    std::size_t check_count_ = 0;
    std::unordered_map<const Solid*, std::size_t> check_of_;
    std::atomic<std::size_t> next_check_{0};
    bool checks_for_samples_ = false; // sample_line_lists when the checks began
    bool buffers_ahead_ = false;      // the compiling threads make the workers' buffers too
    std::unique_ptr<Helper_Threads> helpers_;
    // The compiling threads' contexts and surfaces (the surfaces made on the GUI thread at the first
    // need, the contexts by their threads, kept while the context they share with lives), and the
    // threads of a run while it runs.
    struct Compiling_Context {
        std::unique_ptr<QOpenGLContext> context;
        std::unique_ptr<QOffscreenSurface> surface;
    };
    QOpenGLContext* ahead_share_ = nullptr;
    std::vector<Compiling_Context> ahead_contexts_;
    std::vector<std::unique_ptr<QThread>> ahead_;
    std::atomic<bool> stop_ahead_{false};
    const void* ahead_owner_ = nullptr;
    std::atomic<std::size_t> next_list_{0}; // the next mesh a compiling thread claims
    // The first of the names the first thread took, four a mesh; names_state_: 0 while it takes
    // them, 1 taken (ahead_names_ 0 when none could be), set before the others read ahead_names_.
    unsigned ahead_names_ = 0;
    std::atomic<int> names_state_{0};
    std::size_t lists_taken_ahead_ = 0;
};

// The segments of a line list (consecutive point pairs) with each one once: a segment listed
// again, the same way or the other way round (ends compared bit for bit), is left out, and the
// first listing keeps its place in the order.
std::vector<Vector3d> segments_once(const std::vector<Vector3d>& pairs);
std::vector<Vector3d> segments_once(const Edge_Points& pairs);

// The process's compiler, installed as display_list_compiler by the first view's context.
Gl_Display_List_Compiler& gl_display_lists();

} // namespace OpenGL
