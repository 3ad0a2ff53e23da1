// The polygon tessellator of the program: planar polygons with holes, given contour by contour,
// become faces of a solid (GLU tessellator, odd winding rule, so holes stay holes whatever the
// direction of their contours; or, for contours whose direction is known, the non-zero rule, under
// which contours running the same way overlap as one area and a contour running the other way is
// a hole).
//
// A polygon is fed as tess_begin_polygon, the vertices of the first contour, then for each further
// contour tess_next_contour and its vertices, then tess_end_polygon. Contours need not be closed.
// Each thread has a tessellator of its own, which holds one polygon at a time: threads tessellate
// side by side, and a polygon is fed from one thread, begin to end.
#pragma once

#include "core/text_reason.h"
#include "geometry/math_types.h"
#include "platform/exception.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <utility>

namespace OpenGL {

class Solid;

// Creates the calling thread's tessellator; tess_begin_polygon also creates it when it does not
// exist yet, so that meshes can be built before (or without) a GL context and on any thread. A
// thread's tessellator is deleted by tess_delete on that thread or when the thread ends.
void tess_create();
void tess_delete();

enum class Tess_Winding { odd, nonzero };

// New faces are added to the solid's existing ones; marks its bounds not computed and resets
// oriented and volume_factor. The solid must stay alive until tess_end_polygon returns. The
// triangles the bound calls degenerate are dropped (a profile's cap passes one of its own size,
// degenerate_bound_at).
void tess_begin_polygon(Solid& solid, Tess_Winding winding = Tess_Winding::odd,
                        const Degenerate_Bound& bound = Degenerate_Bound{});
// Takes a copy of the point.
void tess_add_vertex(const Vector3d& point);
// Passes a caller-owned point, which must stay alive and unmoved until tess_end_polygon returns;
// null is ignored.
void tess_vertex(const Vector3d* point);
void tess_next_contour();
// Cleans the contours, runs the tessellation (all callbacks happen inside) and frees the copied
// vertices. Repeated consecutive points, the closing repeat of the first point and zero-area
// spikes (a point the contour leaves and comes straight back to) are dropped first, and so are
// contours left with fewer than three points. Degenerate triangles are dropped; a GLU error
// leaves the faces made so far and is not reported. Throws Tess_Limit_Error, after freeing
// everything and adding no face, when the cleaned polygon exceeds what one polygon may cost.
// While the build is stopped (Tess_Stop_Scope) the polygon is dropped unfed.
void tess_end_polygon();

// The sweep's cost grows with the square of the vertices that fall on one another: a contour
// that goes round the same three points thousands of times takes minutes. Real polygons stay far
// below both bounds.
constexpr std::size_t tess_max_polygon_vertices = 1000000;
constexpr std::size_t tess_max_coincident_vertices = 2000;

// A polygon, a curve or a solid beyond a bound of the builders; the reason gives what it is, its
// counts and the bound (its English text is the message).
class Tess_Limit_Error : public Reason_Error {
public:
    explicit Tess_Limit_Error(Text_Reason reason) : Reason_Error(std::move(reason)) {}
};

inline constexpr Reason_Text limit_polygon_points{
    "txt_limit_polygon_points", u"A polygon of %d points is more than the %d one polygon may have."};
// A shape of which a point, a direction or a length is no number (read past what a double holds).
inline constexpr Reason_Text shape_points_not_finite{"txt_shape_points_not_finite",
                                                     u"its shape has points that are not finite numbers"};
inline constexpr Reason_Text limit_polygon_coincident{
    "txt_limit_polygon_coincident",
    u"A polygon of %d points has more than %d points that fall on earlier ones."};

// Lets the caller's cancel stop a long mesh build. While the scope lives, the thread that made it
// asks stop every tess_stop_check_polygons polygons; once stop answers true, every further
// polygon (of any thread) is dropped unfed until the scope ends, so that the build in progress
// ends quickly and its caller sees the cancel itself. Scopes do not nest.
constexpr int tess_stop_check_polygons = 256;
class Tess_Stop_Scope {
public:
    explicit Tess_Stop_Scope(std::function<bool()> stop);
    ~Tess_Stop_Scope();
    Tess_Stop_Scope(const Tess_Stop_Scope&) = delete;
    Tess_Stop_Scope& operator=(const Tess_Stop_Scope&) = delete;
};
// True once the stop of the living scope has answered true.
bool tessellation_stopped();
// For the long walks of a build (through mapped items placed at every place of their maps): asks
// the stop of the living scope as a polygon does (its owner thread every tess_stop_check_polygons
// calls; other threads only read the answer) and answers whether it is stopped. A walk that sees
// true ends at once, its work incomplete: its build is being cancelled. False without a scope.
bool walk_stopped();
// The build of one item that saw walk_stopped true partway (a sweep of many rings, a curve of many
// segments): the item is unfinished, and its build fails with this while its load is cancelled.
class Walk_Stopped_Error : public Exception {
public:
    Walk_Stopped_Error() : Exception("the build was stopped") {}
};
// For the loops of one item's build that may run long: throws Walk_Stopped_Error once walk_stopped
// answers true (asked as a polygon asks it).
void end_item_if_walk_stopped();
// Stops the living scope now, as its stop answering true would: from here on every thread's
// polygons are dropped and its walks see true. For the thread that watches workers build (it
// asks the caller's stop while they work, and stops the jobs in progress with this). Nothing
// without a scope.
void stop_walks();

// A signal with a count of at most 1: releasing it twice before it is taken has the effect of once.
class Tess_Done_Signal {
public:
    void release();
    void acquire();
    bool try_acquire();

private:
    std::mutex lock_;
    std::condition_variable released_;
    bool set_ = false;
};

// While section-cap mode is on, the end and error callbacks release the signal (if one is set).
// The renderer switches the mode; the section-cap builder owns the signal.
void set_section_cap_mode(bool on);
bool section_cap_mode();
// On (the default), a polygon of one contour and a few points that GLU would give as a fan is
// made here, with the triangles GLU gives; off sends every polygon through GLU. For tests and
// benchmarks that compare the two; any thread.
void set_direct_fans(bool on);
void set_tessellation_done_signal(Tess_Done_Signal* signal);

} // namespace OpenGL
