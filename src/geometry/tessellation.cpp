#include "geometry/tessellation.h"

#include "geometry/face_pool.h"
#include "geometry/solid.h"

#include <GL/glu.h>

#include <cmath>
#include <deque>
#include <mutex>
#include <utility>

namespace OpenGL {

namespace {

// Module state of the tessellator: one polygon at a time, from tess_begin_polygon to
// tess_end_polygon, under polygon_lock.
struct Tess_State {
    GLUtesselator* tessellator = nullptr;
    Solid* target = nullptr;
    GLenum primitive = GL_TRIANGLES;
    Vector3d window[3];
    int window_size = 0;
    bool odd_strip_triangle = false;
    // Deques keep the addresses of their elements while GLU holds them.
    std::deque<Vector3d> stored_vertices;
    std::deque<Vector3d> combined_vertices;
    bool section_cap_mode = false;
    Tess_Done_Signal* done_signal = nullptr;
};

Tess_State& state() {
    static Tess_State s;
    return s;
}

// Held by the thread feeding a polygon; a builder thread that begins one waits for the
// polygon in progress to end.
std::mutex polygon_lock;
thread_local bool feeding_polygon = false;

void GLAPIENTRY on_begin(GLenum type) {
    Tess_State& s = state();
    s.primitive = type;
    s.window_size = 0;
    s.odd_strip_triangle = false;
}

// Makes room in the window of the last three vertices as the primitive requires.
void shift_window(Tess_State& s) {
    if (s.window_size < 3) return;
    switch (s.primitive) {
    case GL_TRIANGLE_FAN: // the fan centre and the last vertex remain
        s.window[1] = s.window[2];
        s.window_size = 2;
        break;
    case GL_TRIANGLE_STRIP: // the oldest goes
        s.window[0] = s.window[1];
        s.window[1] = s.window[2];
        s.window_size = 2;
        break;
    default:
        s.window_size = 0;
        break;
    }
}

void GLAPIENTRY on_vertex(void* data) {
    Tess_State& s = state();
    shift_window(s);
    s.window[s.window_size++] = *static_cast<const Vector3d*>(data);
    if (s.window_size < 3 || !s.target) return;

    const Vector3d& a = s.window[0];
    const Vector3d& b = s.window[1];
    const Vector3d& c = s.window[2];
    Vector3f n = Vector3f::cross_of(c - b, a - b);
    const float len = n.length();
    Face* face = nullptr;
    if (len * 0.5 > degenerate_area) {
        n *= 1.0f / len;
        face = new_face();
        face->p0 = a;
        face->p1 = b;
        face->p2 = c;
        face->normal = n;
        face->next = nullptr;
        face->texture = nullptr;
        s.target->add_face(face);
    }
    if (s.primitive == GL_TRIANGLE_STRIP) {
        // Every second strip triangle runs the other way round; turn it to the first one's side.
        if (face && s.odd_strip_triangle) {
            std::swap(face->p1, face->p2);
            face->normal.negate();
        }
        s.odd_strip_triangle = !s.odd_strip_triangle;
    }
}

void signal_done() {
    Tess_State& s = state();
    if (s.section_cap_mode && s.done_signal) s.done_signal->release();
}

void GLAPIENTRY on_end() {
    signal_done();
}

void GLAPIENTRY on_error(GLenum) {
    signal_done();
}

// Vertices made where contours cross; nothing is interpolated from the neighbours.
void GLAPIENTRY on_combine(GLdouble coords[3], void* [4], GLfloat[4], void** out) {
    Tess_State& s = state();
    s.combined_vertices.emplace_back(coords[0], coords[1], coords[2]);
    *out = &s.combined_vertices.back();
}

// A NaN or infinite coordinate from a broken file would reach GLU's sweep, which has no defence
// against it; such a vertex is dropped.
bool finite(const Vector3d& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

template <class F> _GLUfuncptr glu_callback(F* f) {
    return reinterpret_cast<_GLUfuncptr>(f);
}

} // namespace

void tess_create() {
    Tess_State& s = state();
    if (s.tessellator) return;
    GLUtesselator* t = gluNewTess();
    if (!t) throw std::bad_alloc();
    gluTessCallback(t, GLU_TESS_BEGIN, glu_callback(&on_begin));
    gluTessCallback(t, GLU_TESS_END, glu_callback(&on_end));
    gluTessCallback(t, GLU_TESS_VERTEX, glu_callback(&on_vertex));
    gluTessCallback(t, GLU_TESS_COMBINE, glu_callback(&on_combine));
    gluTessProperty(t, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
    gluTessCallback(t, GLU_TESS_ERROR, glu_callback(&on_error));
    s.tessellator = t;
}

void tess_delete() {
    Tess_State& s = state();
    if (s.tessellator) gluDeleteTess(s.tessellator);
    s.tessellator = nullptr;
}

void tess_begin_polygon(Solid& solid) {
    if (!feeding_polygon) {
        polygon_lock.lock();
        feeding_polygon = true;
    }
    tess_create();
    Tess_State& s = state();
    s.target = &solid;
    solid.oriented = 0;
    solid.volume_factor = 1.0;
    solid.bounds.min.x = double_max;
    gluTessBeginPolygon(s.tessellator, nullptr);
    gluTessBeginContour(s.tessellator);
}

void tess_add_vertex(const Vector3d& point) {
    Tess_State& s = state();
    if (!s.tessellator || !finite(point)) return;
    s.stored_vertices.push_back(point);
    Vector3d& copy = s.stored_vertices.back();
    gluTessVertex(s.tessellator, &copy.x, &copy);
}

void tess_vertex(const Vector3d* point) {
    Tess_State& s = state();
    if (!point || !s.tessellator || !finite(*point)) return;
    // GLU takes non-const pointers but only reads the coordinates and hands the data back.
    Vector3d* p = const_cast<Vector3d*>(point);
    gluTessVertex(s.tessellator, &p->x, p);
}

void tess_next_contour() {
    Tess_State& s = state();
    if (!s.tessellator) return;
    gluTessEndContour(s.tessellator);
    gluTessBeginContour(s.tessellator);
}

void tess_end_polygon() {
    Tess_State& s = state();
    if (s.tessellator) {
        gluTessEndContour(s.tessellator);
        gluTessEndPolygon(s.tessellator);
    }
    s.target = nullptr;
    s.combined_vertices.clear();
    s.stored_vertices.clear();
    if (feeding_polygon) {
        feeding_polygon = false;
        polygon_lock.unlock();
    }
}

void Tess_Done_Signal::release() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        set_ = true;
    }
    released_.notify_one();
}

void Tess_Done_Signal::acquire() {
    std::unique_lock<std::mutex> guard(lock_);
    released_.wait(guard, [this] { return set_; });
    set_ = false;
}

bool Tess_Done_Signal::try_acquire() {
    std::lock_guard<std::mutex> guard(lock_);
    return std::exchange(set_, false);
}

void set_section_cap_mode(bool on) {
    state().section_cap_mode = on;
}
bool section_cap_mode() {
    return state().section_cap_mode;
}
void set_tessellation_done_signal(Tess_Done_Signal* signal) {
    state().done_signal = signal;
}

} // namespace OpenGL
