#include "render/central_cam.h"

// Placeholder: the identity view and an orthographic box until the camera unit lands.
void CentralCam::apply() {
    for (int i = 0; i < 16; ++i) modelview[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

void CentralCam::projection_matrix(double aspect, double out[16]) const {
    for (int i = 0; i < 16; ++i) out[i] = 0;
    out[0] = 1.0 / (4 * aspect);
    out[5] = 1.0 / 4;
    out[10] = -1.0 / 1000;
    out[15] = 1;
}
