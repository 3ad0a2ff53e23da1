// The cutting plane a click in a cut mode would create, proposed while the mouse hovers: through
// the point under the mouse, across an axis, along the hovered face or across the hovered edge.
// Headless; the renderer keeps it between frames and draws it. GUI thread only.
#pragma once

#include "geometry/math_types.h"

#include <cstdint>

class Measurement;

struct Cut_Preview {
    // Zero when nothing gives a direction: the square is drawn unrotated.
    OpenGL::Vector3d normal{0, 0, 0};
    OpenGL::Vector3d point{0, 0, 0};
    // The hovered edge's end nearer to the mouse (cut by edge).
    OpenGL::Vector3d second{0, 0, 0};
    bool has_second = false;
};

// The proposal of cut mode 1 to 5 at the hovered point (world), from the hover areas and segments of
// the measurement. Except across a face, the normal turns to face the previous proposal's point.
Cut_Preview compute_cut_preview(std::uint8_t mode, const OpenGL::Vector3d& hovered_point,
                                const Measurement& m, const OpenGL::Vector3d& previous_point);
