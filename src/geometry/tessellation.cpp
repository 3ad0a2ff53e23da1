#include "geometry/tessellation.h"

#include "geometry/face_pool.h"
#include "geometry/solid.h"

#include <GL/glu.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

namespace OpenGL {

namespace {

// The tessellator of one thread and its polygon in progress, from tess_begin_polygon to
// tess_end_polygon. Every thread that tessellates has its own, so the builder threads tessellate
// side by side: GLU keeps all of a polygon's state in its tessellator object, and the polygons of
// one thread never meet another's. Under one shared tessellator and its lock the item meshes of
// a small model were built one polygon at a time, whatever the number of workers.
struct Tess_State {
    GLUtesselator* tessellator = nullptr;
    Solid* target = nullptr;
    GLenum primitive = GL_TRIANGLES;
    GLenum winding = GLU_TESS_WINDING_ODD;
    Degenerate_Bound bound;
    Vector3d window[3];
    int window_size = 0;
    bool odd_strip_triangle = false;
    // Deques keep the addresses of their elements while GLU holds them.
    std::deque<Vector3d> stored_vertices;
    std::deque<Vector3d> combined_vertices;
    // The polygon is kept until its end, so that it is cleaned and measured before GLU sees it.
    std::vector<const Vector3d*> points;
    std::vector<std::size_t> contour_starts;
    // The cleaned contours one after the other and where each begins; kept from polygon to
    // polygon, so that the faces of a B-rep (mostly three or four points) cost no heap call.
    std::vector<const Vector3d*> cleaned;
    std::vector<std::size_t> cleaned_starts;

    Tess_State() = default;
    Tess_State(const Tess_State&) = delete;
    Tess_State& operator=(const Tess_State&) = delete;
    ~Tess_State() {
        if (tessellator) gluDeleteTess(tessellator);
    }
};

Tess_State& state() {
    thread_local Tess_State s;
    return s;
}

// The section-cap hand-over is the program's, whichever thread tessellates.
std::atomic<bool> cap_mode{false};
std::atomic<Tess_Done_Signal*> done_signal{nullptr};

// The stop of the living Tess_Stop_Scope. Only the owner thread asks the check; any thread reads
// the answer.
struct Stop_State {
    std::function<bool()> stop;
    std::thread::id owner;
    std::atomic<bool> active{false};
    std::atomic<bool> stopped{false};
    unsigned polygons = 0;
};

Stop_State& stop_state() {
    static Stop_State s;
    return s;
}

bool stopped_before_feeding() {
    Stop_State& st = stop_state();
    if (!st.active) return false;
    if (!st.stopped && std::this_thread::get_id() == st.owner &&
        st.polygons++ % static_cast<unsigned>(tess_stop_check_polygons) == 0 && st.stop && st.stop())
        st.stopped = true;
    return st.stopped;
}

bool same_point(const Vector3d& a, const Vector3d& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Appends the points from first to last, cleaned, to out, or nothing when fewer than three are
// left; how many it appended. Drops repeated consecutive points and spikes (A B A becomes A) in
// one pass with the kept points as a stack (out's tail), then the same across the join of the
// last point to the first. GLU merges only exactly equal vertices, so exact equality is the test
// here too.
std::size_t append_clean_contour(const Vector3d* const* first, const Vector3d* const* last,
                                 std::vector<const Vector3d*>& out) {
    const std::size_t base = out.size();
    for (; first != last; ++first) {
        const Vector3d* p = *first;
        const std::size_t kept = out.size() - base;
        if (kept >= 1 && same_point(*out.back(), *p)) continue;
        if (kept >= 2 && same_point(*out[out.size() - 2], *p)) {
            out.pop_back();
            continue;
        }
        out.push_back(p);
    }
    std::size_t start = base;
    while (out.size() - start >= 2) {
        const std::size_t n = out.size() - start;
        if (same_point(*out.back(), *out[start])) {
            out.pop_back();
        } else if (n >= 3 && same_point(*out[out.size() - 2], *out[start])) {
            out.pop_back(); // the last point is a spike over the join
        } else if (n >= 3 && same_point(*out.back(), *out[start + 1])) {
            ++start; // the first point is a spike over the join
        } else {
            break;
        }
    }
    if (out.size() - start < 3) {
        out.resize(base);
        return 0;
    }
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(base),
              out.begin() + static_cast<std::ptrdiff_t>(start));
    return out.size() - base;
}

struct Point_Hash {
    std::size_t operator()(const Vector3d* p) const {
        const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v == 0.0 ? 0.0 : v); };
        std::uint64_t h = bits(p->x) * 0x9E3779B97F4A7C15ull;
        h = (h ^ bits(p->y)) * 0x9E3779B97F4A7C15ull;
        h = (h ^ bits(p->z)) * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};
struct Point_Equal {
    bool operator()(const Vector3d* a, const Vector3d* b) const { return same_point(*a, *b); }
};

// The polygon's contours cleaned, in order, into s.cleaned (each beginning at its entry of
// s.cleaned_starts); throws when the polygon is beyond the bounds.
void clean_contours(Tess_State& s) {
    s.cleaned.clear();
    s.cleaned_starts.clear();
    s.cleaned.reserve(s.points.size());
    const Vector3d* const* points = s.points.data();
    for (std::size_t i = 0; i < s.contour_starts.size(); ++i) {
        const std::size_t end = i + 1 < s.contour_starts.size() ? s.contour_starts[i + 1] : s.points.size();
        const std::size_t start = s.cleaned.size();
        if (append_clean_contour(points + s.contour_starts[i], points + end, s.cleaned) > 0)
            s.cleaned_starts.push_back(start);
    }
    const std::size_t total = s.cleaned.size();
    if (total > tess_max_polygon_vertices)
        throw Tess_Limit_Error({limit_polygon_points, {total, tess_max_polygon_vertices}});
    // Of total points at most total - 1 fall on earlier ones: a polygon of no more points than the
    // bound cannot pass it, and is not looked at.
    if (total <= tess_max_coincident_vertices) return;
    std::unordered_set<const Vector3d*, Point_Hash, Point_Equal> seen;
    seen.reserve(total);
    std::size_t coincident = 0;
    for (const Vector3d* p : s.cleaned)
        if (!seen.insert(p).second && ++coincident > tess_max_coincident_vertices)
            throw Tess_Limit_Error({limit_polygon_coincident, {total, tess_max_coincident_vertices}});
}

void feed_glu(Tess_State& s) {
    gluTessProperty(s.tessellator, GLU_TESS_WINDING_RULE, s.winding);
    gluTessBeginPolygon(s.tessellator, nullptr);
    for (std::size_t c = 0; c < s.cleaned_starts.size(); ++c) {
        const std::size_t end = c + 1 < s.cleaned_starts.size() ? s.cleaned_starts[c + 1] : s.cleaned.size();
        gluTessBeginContour(s.tessellator);
        // GLU takes non-const pointers but only reads the coordinates and hands the data back.
        for (std::size_t i = s.cleaned_starts[c]; i < end; ++i) {
            auto* point = const_cast<Vector3d*>(s.cleaned[i]);
            gluTessVertex(s.tessellator, &point->x, point);
        }
        gluTessEndContour(s.tessellator);
    }
    gluTessEndPolygon(s.tessellator);
}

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
    if (len * 0.5 > s.bound.area && !s.bound.too_low(len * 0.5, a, b, c)) {
        n *= 1.0f / len;
        face = new_face();
        face->p0 = a;
        face->p1 = b;
        face->p2 = c;
        face->normal = n;
        face->next = nullptr;
        face->clear_texture();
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
    if (!cap_mode) return;
    if (Tess_Done_Signal* signal = done_signal.load()) signal->release();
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

// Polygons of one contour and at most this many points are tried as a fan first.
constexpr std::size_t direct_fan_points = 16;
// GLU clamps coordinates beyond this (and reports it): such polygons are left to it.
constexpr double glu_largest_coordinate = 1e150;
std::atomic<bool> direct_fans{true};

// GLU's own shortcut for a polygon of one contour and few points, which it keeps in its vertex
// cache: the fan's triangles from the first point summed into a normal (each turned to the sum
// so far), then each compared with it; when none faces the other way it gives the fan (three
// points as one triangle) along the contour, or back along it when they all face away, and
// nothing when every one is degenerate; else it sweeps. Here the same sums in the same order,
// so the same triangles from the same callbacks, without the library's calls per point. False
// leaves the polygon to the library.
bool fan_without_glu(Tess_State& s) {
    const std::size_t n = s.cleaned.size();
    if (n > direct_fan_points || !direct_fans.load(std::memory_order_relaxed)) return false;
    const Vector3d* const* v = s.cleaned.data();
    for (std::size_t i = 0; i < n; ++i)
        if (!(std::fabs(v[i]->x) <= glu_largest_coordinate && std::fabs(v[i]->y) <= glu_largest_coordinate &&
              std::fabs(v[i]->z) <= glu_largest_coordinate))
            return false;
    double norm[3] = {0, 0, 0};
    int sign = 0;
    for (int check = 0; check < 2; ++check) {
        double xc = v[1]->x - v[0]->x, yc = v[1]->y - v[0]->y, zc = v[1]->z - v[0]->z;
        for (std::size_t i = 2; i < n; ++i) {
            const double xp = xc, yp = yc, zp = zc;
            xc = v[i]->x - v[0]->x;
            yc = v[i]->y - v[0]->y;
            zc = v[i]->z - v[0]->z;
            const double nx = yp * zc - zp * yc, ny = zp * xc - xp * zc, nz = xp * yc - yp * xc;
            const double dot = nx * norm[0] + ny * norm[1] + nz * norm[2];
            if (check == 0) {
                if (dot >= 0) {
                    norm[0] += nx;
                    norm[1] += ny;
                    norm[2] += nz;
                } else {
                    norm[0] -= nx;
                    norm[1] -= ny;
                    norm[2] -= nz;
                }
            } else if (dot != 0) {
                if (dot > 0) {
                    if (sign < 0) return false;
                    sign = 1;
                } else {
                    if (sign > 0) return false;
                    sign = -1;
                }
            }
        }
    }
    if (sign == 0) return true;
    on_begin(n > 3 ? GL_TRIANGLE_FAN : GL_TRIANGLES);
    on_vertex(const_cast<Vector3d*>(v[0]));
    if (sign > 0)
        for (std::size_t i = 1; i < n; ++i)
            on_vertex(const_cast<Vector3d*>(v[i]));
    else
        for (std::size_t i = n - 1; i > 0; --i)
            on_vertex(const_cast<Vector3d*>(v[i]));
    on_end();
    return true;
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

void tess_begin_polygon(Solid& solid, Tess_Winding winding, const Degenerate_Bound& bound) {
    tess_create();
    Tess_State& s = state();
    s.target = &solid;
    s.bound = bound;
    s.winding = winding == Tess_Winding::nonzero ? GLU_TESS_WINDING_NONZERO : GLU_TESS_WINDING_ODD;
    solid.oriented = 0;
    solid.volume_factor = 1.0;
    solid.bounds.min.x = double_max;
    s.points.clear();
    s.contour_starts.assign(1, 0);
}

void tess_add_vertex(const Vector3d& point) {
    Tess_State& s = state();
    if (!s.tessellator || !finite(point)) return;
    s.stored_vertices.push_back(point);
    s.points.push_back(&s.stored_vertices.back());
}

void tess_vertex(const Vector3d* point) {
    Tess_State& s = state();
    if (!point || !s.tessellator || !finite(*point)) return;
    s.points.push_back(point);
}

void tess_next_contour() {
    Tess_State& s = state();
    if (!s.tessellator) return;
    s.contour_starts.push_back(s.points.size());
}

namespace {

// Frees the polygon, however tess_end_polygon ends.
struct Polygon_End {
    Polygon_End() = default;
    Polygon_End(const Polygon_End&) = delete;
    Polygon_End& operator=(const Polygon_End&) = delete;
    ~Polygon_End() {
        Tess_State& s = state();
        s.target = nullptr;
        s.combined_vertices.clear();
        s.stored_vertices.clear();
        s.points.clear();
        s.contour_starts.clear();
        s.cleaned.clear();
        s.cleaned_starts.clear();
    }
};

} // namespace

void tess_end_polygon() {
    Polygon_End end;
    Tess_State& s = state();
    if (!s.tessellator || stopped_before_feeding()) return;
    clean_contours(s);
    if (s.cleaned_starts.empty()) return;
    if (s.cleaned_starts.size() == 1 && fan_without_glu(s)) return;
    feed_glu(s);
}

Tess_Stop_Scope::Tess_Stop_Scope(std::function<bool()> stop) {
    Stop_State& st = stop_state();
    st.stop = std::move(stop);
    st.owner = std::this_thread::get_id();
    st.polygons = 0;
    st.stopped = false;
    st.active = true;
}

Tess_Stop_Scope::~Tess_Stop_Scope() {
    Stop_State& st = stop_state();
    st.active = false;
    st.stopped = false;
    st.stop = nullptr;
}

bool tessellation_stopped() {
    const Stop_State& st = stop_state();
    return st.active && st.stopped;
}

bool walk_stopped() {
    return stopped_before_feeding();
}

void end_item_if_walk_stopped() {
    if (walk_stopped()) throw Walk_Stopped_Error();
}

void stop_walks() {
    Stop_State& st = stop_state();
    if (st.active) st.stopped = true;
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
    cap_mode = on;
}
bool section_cap_mode() {
    return cap_mode;
}
void set_direct_fans(bool on) {
    direct_fans = on;
}
void set_tessellation_done_signal(Tess_Done_Signal* signal) {
    done_signal = signal;
}

} // namespace OpenGL
