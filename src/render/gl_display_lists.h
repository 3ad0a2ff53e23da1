// The display-list compiler the products use once a GL context exists: face, line, per-face
// colour and textured lists of a mesh, and lists of whatever a drawing function issues.
#pragma once

#include "model/product/render_record.h"

#include "geometry/math_types.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

class Helper_Threads;

namespace OpenGL {

class Gl_Display_List_Compiler : public Display_List_Compiler {
public:
    void compile_solid(const Solid& mesh, Render_Record& record) override;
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

    // The work of compiling these meshes' lists that needs no GL (whether their faces close, the
    // segments of their lines once each) begun on helper threads ahead of the compiling, which
    // takes the answers as it reaches each mesh (or works them out itself when no helper has
    // begun them). The same answers as without; until finish_checks_ahead(), which waits for the
    // helpers and forgets what was not taken, the meshes must stay as they are. GUI thread.
    void check_ahead(const std::vector<const Solid*>& meshes);
    void finish_checks_ahead();
    // Meshes whose checks a helper thread made and the compiling took (for tests and measures).
    std::size_t checks_taken_ahead() const { return taken_ahead_; }

    Gl_Display_List_Compiler();
    ~Gl_Display_List_Compiler() override;
    Gl_Display_List_Compiler(const Gl_Display_List_Compiler&) = delete;
    Gl_Display_List_Compiler& operator=(const Gl_Display_List_Compiler&) = delete;

private:
    struct Mesh_Check {
        const Solid* mesh = nullptr;
        std::atomic<int> state{0}; // 0 to do, 1 being made, 2 made
        bool closed = false;
        bool once_made = false; // once holds the segments once each
        std::vector<Vector3d> once;
    };
    void make_check(Mesh_Check& check) const;
    // The check of the mesh made ahead (waiting for a helper that is making it), or null.
    Mesh_Check* check_made_ahead(const Solid& mesh);

    std::size_t live_ = 0;
    std::size_t compiled_ = 0;
    std::size_t taken_ahead_ = 0;
    std::unique_ptr<Mesh_Check[]> checks_;
    std::size_t check_count_ = 0;
    std::unordered_map<const Solid*, std::size_t> check_of_;
    std::atomic<std::size_t> next_check_{0};
    bool checks_for_samples_ = false; // sample_line_lists when the checks began
    std::unique_ptr<Helper_Threads> helpers_;
};

// The segments of a line list (consecutive point pairs) with each one once: a segment listed
// again, the same way or the other way round (ends compared bit for bit), is left out, and the
// first listing keeps its place in the order.
std::vector<Vector3d> segments_once(const std::vector<Vector3d>& pairs);

// The process's compiler, installed as display_list_compiler by the first view's context.
Gl_Display_List_Compiler& gl_display_lists();

} // namespace OpenGL
