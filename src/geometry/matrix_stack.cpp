/*
 * Saves and restores transforms: popping uncovers the matrix as it stood before the push.
 */
#include "geometry/matrix_stack.h"

namespace OpenGL {

MatrixStack::MatrixStack() {
    matrices_.emplace_back();
}

void MatrixStack::push_top() {
    if (matrices_.empty()) {
        matrices_.emplace_back();
        return;
    }
    matrices_.push_back(matrices_.back());
}

void MatrixStack::pop() {
    if (!matrices_.empty()) matrices_.pop_back();
}

void MatrixStack::reset() {
    // Also grows an emptied stack to one, so front() is valid.
    matrices_.resize(1);
    matrices_.front() = OglTransformMatrix();
}

} // namespace OpenGL
