// The opaque products and their lines drawn by worker contexts in the views' share group, one run
// of the draw order each, into framebuffers of their own, and put together in the view's context:
// per pixel the least depth wins, equal depths of faces going to the earlier run and equal depths
// of lines to the later one, which is what one context drawing the runs one after another leaves.
// The software renderer sets up each primitive on the thread that calls GL, so the runs divide
// that work. The products draw from buffer objects kept beside their display lists (the driver
// draws one share group's display lists one context at a time, its buffer objects not).
#pragma once

#include "geometry/math_types.h"
#include "render/turned_away_lines.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class QOpenGLContext;

namespace OpenGL {

class Packed_Faces;
class Solid;

// The buffer objects of the products' face and line lists, keyed by the list they copy. Made by
// the list compiler while `enabled`, in the context that compiles the lists.
struct Product_Buffer {
    unsigned buffer = 0;
    int count = 0;                        // vertices
    bool normals = false;                 // corners and normals interleaved (faces), else corners alone
    bool strip = false;                   // a line strip rather than separate segments
    Vector3f last_normal{0, 0, 0};        // the normal a list of the faces leaves current
    Vector3f low{0, 0, 0}, high{0, 0, 0}; // the corners' box (count > 0)
    // Segments once each of a closed mesh: their groups by the way their faces turn, so that a
    // frame can leave out those turned away from the eye (null: none).
    std::shared_ptr<const std::vector<Segment_Group>> groups;
};

class Product_Buffers {
public:
    bool enabled = false;
    // packed: the mesh's faces while they are packed (read in place, as the list would be).
    void add_faces(unsigned list, const Solid& mesh, const Packed_Faces* packed = nullptr);
    void add_lines(unsigned list, const Solid& mesh);
    // The corners less the mesh's render origin (Solid::render_origin), as its lists hold them;
    // segments less origin.
    void add_segments(unsigned list, const std::vector<Vector3d>& ends, const Vector3d& origin,
                      const std::vector<Segment_Group>& groups); // GL_LINES
    // The buffers add_faces, add_lines and add_segments make, made in a context of the group
    // current on any thread (buffer 0: none), and taken into the table for a list (on the GUI
    // thread): while not `enabled` a buffer taken is deleted instead.
    static Product_Buffer faces_buffer(const Solid& mesh, const Packed_Faces* packed = nullptr);
    static Product_Buffer lines_buffer(const Solid& mesh);
    static Product_Buffer segments_buffer(const std::vector<Vector3d>& ends, const Vector3d& origin,
                                          const std::vector<Segment_Group>& groups);
    static void delete_buffer(Product_Buffer& buffer);
    void adopt(unsigned list, Product_Buffer buffer);
    // With the list's context current.
    void forget(unsigned list);
    const Product_Buffer* find(unsigned list) const;
    std::size_t size() const;

private:
    struct Table;
    std::shared_ptr<Table> table_;
};

Product_Buffers& product_buffers();

// One face or line draw of a run: the product's matrices as the passes load them, its colour.
struct Run_Draw {
    const double* placement = nullptr; // after the camera
    const double* item = nullptr;      // after the placement, or none
    const Product_Buffer* buffer = nullptr;
    unsigned list = 0; // lines without a buffer: their display list
    // Lines: the buffer's segment groups turned away from the eye may be left out (the record's
    // closed mesh drawn opaque with its back faces culled).
    bool turned_away_out = false;
    uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    bool cull = false, mirrored = false;
    bool stippled = false; // lines of a grid: dashed as the line pass dashes them
    // placement is the product's offset, the item's matrix and the step to the record's own
    // origin joined in double precision (item null): it joins the camera in double precision too.
    bool joined = false;
};

// What the workers draw of a frame, in the draw order, and what its last products leave.
struct Run_Draws {
    std::vector<Run_Draw> faces, lines;
    // The joined placements of the draws far out, which point into it.
    std::deque<Matrix> joined;
    bool faces_stand_ins = false, lines_stand_ins = false, last_face_whole = false, last_line_whole = false;
    bool any_face_colour = false, any_normal = false, any_line = false, any_stipple = false;
    Color face_colour{0, 0, 0, 0}, line_colour{0, 0, 0, 0};
    Vector3f normal{0, 0, 0};
    uint64_t lines_once = 0;
};

// What the worker contexts need of the view's frame.
struct Run_Frame {
    int width = 0, height = 0;
    int samples = 0;             // of the view's framebuffer: the runs are put together sample by sample
    unsigned composed_depth = 0; // with samples: the view's depth under the lines' runs
    float projection[16];
    double camera[16];
    float line_width = 1;
    std::vector<std::vector<Run_Draw>> faces, lines; // per run
    // The pixels (x, y, width, height from the lower left) outside which no run of the stage
    // writes: with samples, where the compositions and the depth copies for the lines run; in the
    // one stage of faces and lines without samples, what the runs read back and put together;
    // width 0: the whole view.
    int reach[4] = {0, 0, 0, 0};
    // With samples, in the one stage of faces and lines: the pixels the lines can reach (reach is
    // the faces'), where their composition runs.
    int lines_reach[4] = {0, 0, 0, 0};
};

// The pixels of the view the draws can reach: the box of each draw's buffer projected, with room
// for a line's width, into f.reach (the whole view where a draw has no buffer or a corner of its
// box is not in front of the eye). f's size, projection and camera are set.
void reach_of_draws(Run_Frame& f, const std::vector<Run_Draw>& draws);
// The same for a stage that draws both: the pixels either can reach.
void reach_of_draws(Run_Frame& f, const std::vector<Run_Draw>& faces, const std::vector<Run_Draw>& lines);

// The workers a frame on a renderer that sets its primitives up on the processors takes, with
// that many processors usable and that many samples a pixel (IfcRenderer::automatic_frame_workers).
int workers_for_processors(unsigned usable_processors, int samples);
// The same for the processors this process may use (usable_processor_count(): its affinity mask and
// its control group's CPU quota, not the machine's count).
int workers_for_this_process(int samples);

class Frame_Workers {
public:
    // Workers sharing with `share` (current on the calling thread, the GUI thread), made on their
    // threads while the caller goes on, ready for frames of width x height.
    Frame_Workers(QOpenGLContext* share, int count, int width, int height, int samples);
    ~Frame_Workers();
    int count() const;
    int asked() const;   // the count asked for
    int samples() const; // of the frames they are made for
    // Waits until the workers are made; false when one could not be.
    bool ready() const;
    // The faces' runs of `frame` started on the workers (false: not started), and put together
    // by finish_faces into the framebuffer bound in the calling context over what it holds: per
    // pixel (sample) a run's face where nearer than the framebuffer's depth, its stencil kept.
    // `frame` is kept by the caller until then. False from finish_faces: nothing drawn.
    bool start_faces(const Run_Frame& frame);
    // keep: without samples, the composed faces are kept for the lines' stage to put into the
    // framebuffer with its own (nothing draws there before); put_pending_faces puts them in now.
    bool finish_faces(const Run_Frame& frame, bool keep = false);
    bool put_pending_faces();
    void drop_pending_faces();
    // The same for the lines' runs, drawn over the depth the bound framebuffer holds when they
    // start and put together over its colour and depth. `view_changed`: something was drawn into
    // the framebuffer since finish_faces (without samples the faces' picture is otherwise taken as
    // it was kept).
    bool start_lines(const Run_Frame& frame, bool view_changed);
    bool finish_lines(const Run_Frame& frame);
    // When nothing draws between the faces and the lines: each run draws its faces and then its
    // lines over them, and the runs are put together once into the bound framebuffer, to the same
    // pixels as the two stages above (`frame` with the lines' runs as many as the faces'; kept by
    // the caller until finish_faces_and_lines).
    bool start_faces_and_lines(const Run_Frame& frame);
    bool finish_faces_and_lines(const Run_Frame& frame);
    // With samples, the driver's code for the compositions made ahead by compositions of a few
    // pixels, once: called while the runs of the first frame draw, so that the caller makes it in
    // the time it would wait for them and the finish does not make it.
    void warm_compositions();
    // Milliseconds of the last frame's stages on the calling thread: from the faces' start to
    // their runs' end, their composition, the same for the lines (one stage in faces_ms and
    // faces_compose_ms when the runs drew both).
    double faces_ms = 0, faces_compose_ms = 0, lines_ms = 0, lines_compose_ms = 0;
    // Each run's own milliseconds on its worker's thread in the last frame's stages.
    double faces_run_ms[4] = {}, lines_run_ms[4] = {};
    // With samples, the pixels (x, y, width, height) the last frame's compositions of the faces
    // and of the lines covered; after the one stage of faces and lines without samples, both the
    // pixels its runs read back and put together.
    int faces_reach[4] = {}, lines_reach[4] = {};

private:
    bool wait_for_runs(std::size_t runs, double* run_ms, double& stage_ms);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace OpenGL
