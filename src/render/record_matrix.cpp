/*
 * Joins camera, offset, item placement and origin step in doubles and keeps the result on GL's
 * modelview stack while a record is drawn. The constructor leaves the loaded matrix, multiplies
 * the item onto it or replaces it with a full join; the destructor pops only what was pushed.
 */
#include "render/record_matrix.h"

#include <GL/gl.h>

#include <algorithm>

namespace OpenGL {

bool drawn_from_own_origin(const Matrix* item, const Vector3d& origin) {
    if (!is_zero_vector(origin)) return true;
    return item != nullptr && is_far_from_origin(Vector3d{item->m[12], item->m[13], item->m[14]});
}

Matrix record_placement(const Matrix* offset, const Matrix* item, const Vector3d& origin) {
    Matrix m;
    if (offset != nullptr) m = *offset;
    if (item != nullptr) m.multiply(*item);
    if (!is_zero_vector(origin)) m.translate(origin.x, origin.y, origin.z);
    return m;
}

void record_modelview(const Product_Modelview& product, const Matrix* item, const Vector3d& origin,
                      double out[16]) {
    Matrix m;
    if (product.camera != nullptr) std::copy(product.camera, product.camera + 16, m.m);
    m.multiply(record_placement(product.offset, item, origin));
    std::copy(m.m, m.m + 16, out);
}

Record_Matrix::Record_Matrix(const Product_Modelview& product, const Matrix* item, const Vector3d& origin) {
    if (item == nullptr && origin == product.origin) return;
    // Multiplying onto the loaded matrix works only while it holds no origin step, which would
    // otherwise be applied between offset and item.
    if (is_zero_vector(product.origin) && !drawn_from_own_origin(item, origin)) {
        if (item == nullptr) return;
        glPushMatrix();
        pushed_ = true;
        glMultMatrixd(item->m);
        return;
    }
    double m[16];
    record_modelview(product, item, origin, m);
    glPushMatrix();
    pushed_ = true;
    glLoadMatrixd(m);
}

Record_Matrix::~Record_Matrix() {
    if (pushed_) glPopMatrix();
}

} // namespace OpenGL
