// The two GL calls of the camera; everything else about it is plain arithmetic.
#include "render/central_cam.h"

#include <GL/gl.h>

void CentralCam::load() const {
    glLoadMatrixd(modelview);
}

void CentralCam::project(double aspect) const {
    double m[16];
    projection_matrix(aspect, m);
    glMultMatrixd(m);
}
