// The two GL calls of the camera; everything else about it is plain arithmetic.
#include "render/central_cam.h"
#include "render/record_matrix.h"

#include <GL/gl.h>

void CentralCam::load() const {
    glLoadMatrixd(modelview);
}

void CentralCam::load_at(const OpenGL::Vector3d& origin) const {
    if (OpenGL::is_zero_vector(origin)) {
        load();
        return;
    }
    double m[16];
    OpenGL::record_modelview({modelview, nullptr}, nullptr, origin, m);
    glLoadMatrixd(m);
}

void CentralCam::project(double aspect) const {
    double m[16];
    projection_matrix(aspect, m);
    glMultMatrixd(m);
}
