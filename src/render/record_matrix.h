// The matrix a record's display lists are drawn under: the product's modelview, an item's
// placement and the step to the lists' own origin, joined in double precision for whatever lies
// far from the origin of the coordinates (see own_render_origin_beyond).
#pragma once

#include "geometry/math_types.h"

namespace OpenGL {

// A product's modelview as a pass loaded it into GL: a camera's modelview and the product's offset
// (both live while the pass draws the product), stepped to origin (the origin of the product's
// first record far out, so that its records from there need no matrix of their own).
struct Product_Modelview {
    const double* camera = nullptr;
    const Matrix* offset = nullptr;
    Vector3d origin{0, 0, 0};
};

// True when the lists of a record with that origin, placed by item (null: none), are drawn under
// a matrix joined here in double precision: the driver's single precision would join a far
// placement with the camera at steps of up to a quarter metre. Near ones keep the driver's sums,
// and with them the pixels they always had.
bool drawn_from_own_origin(const Matrix* item, const Vector3d& origin);
// offset · item · translate(origin) (a null matrix stands for the identity), in double precision.
Matrix record_placement(const Matrix* offset, const Matrix* item, const Vector3d& origin);
// out = camera · record_placement(offset, item, origin), in double precision: the worker contexts
// join the same two in the same sums.
void record_modelview(const Product_Modelview& product, const Matrix* item, const Vector3d& origin,
                      double out[16]);

// Puts the matrix of one record in place for its life, with GL's modelview current and the
// product's matrix loaded: under item (null: none) and stepped to origin. Restores the product's
// matrix when it ends; leaves it alone for a record of the product's own origin. GUI thread (or a
// context's own thread), context current.
class Record_Matrix {
public:
    Record_Matrix(const Product_Modelview& product, const Matrix* item, const Vector3d& origin);
    ~Record_Matrix();
    Record_Matrix(const Record_Matrix&) = delete;
    Record_Matrix& operator=(const Record_Matrix&) = delete;

private:
    bool pushed_ = false;
};

} // namespace OpenGL
