// The display-list compiler the products use once a GL context exists: face, line, per-face
// colour and textured lists of a mesh, and lists of whatever a drawing function issues.
#pragma once

#include "model/product/render_record.h"

#include "geometry/math_types.h"

#include <cstddef>
#include <vector>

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

private:
    std::size_t live_ = 0;
    std::size_t compiled_ = 0;
};

// The segments of a line list (consecutive point pairs) with each one once: a segment listed
// again, the same way or the other way round (ends compared bit for bit), is left out, and the
// first listing keeps its place in the order.
std::vector<Vector3d> segments_once(const std::vector<Vector3d>& pairs);

// The process's compiler, installed as display_list_compiler by the first view's context.
Gl_Display_List_Compiler& gl_display_lists();

} // namespace OpenGL
