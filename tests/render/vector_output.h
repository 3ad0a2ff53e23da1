// Lets the render tests print vectors in their failure messages.
#pragma once

#include "geometry/math_types.h"

#include <ostream>

namespace OpenGL {
inline std::ostream& operator<<(std::ostream& os, const Vector3d& v) {
    return os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
} // namespace OpenGL
