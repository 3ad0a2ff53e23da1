// CentralCam: the orbit camera of a 3D view (placeholder until the camera unit lands).
#pragma once

#include "geometry/math_types.h"

class CentralCam {
public:
    CentralCam() { apply(); }
    // Computes and caches modelview (column-major as OpenGL takes it).
    void apply();
    // The projection for the aspect (width / height), column-major.
    void projection_matrix(double aspect, double out[16]) const;

    double near_plane = 10.0;
    double field_of_view = 65.0;
    double scale = 1.0;
    double angle_x = 0, angle_y = 30, angle_z = -45;
    OpenGL::Vector3d position{0, 0, 0};
    OpenGL::Vector3d centre{0, 0, 0};
    unsigned char oblique = 0;
    double modelview[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
