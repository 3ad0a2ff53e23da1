// OpenGL::MatrixStack: a CPU stack of transform matrices that the product code walks mapped
// representations with (each mapping level pushes a copy of the top and multiplies it).
#pragma once

#include "geometry/math_types.h"

#include <cstddef>
#include <deque>

namespace OpenGL {

// Never empty while in use: construction and reset leave one identity matrix. One thread.
class MatrixStack {
public:
    MatrixStack();

    // Pushes a copy of the top matrix.
    void push_top();
    // Removes the top matrix; nothing when the stack is empty.
    void pop();
    // The top matrix for reading and writing; the stack must not be empty.
    OglTransformMatrix& top() { return matrices_.back(); }
    const OglTransformMatrix& top() const { return matrices_.back(); }
    // Pops down to one matrix and makes it the identity.
    void reset();
    std::size_t size() const { return matrices_.size(); }

private:
    std::deque<OglTransformMatrix> matrices_;
};

} // namespace OpenGL
