// The kernel's test offset: how far the inside and crossing tests of the mesh operations move a
// point or a face off a face along its normal. The building and repair operations themselves are
// members of OpenGL::Solid (solid.h).
#pragma once

namespace OpenGL {

// Model units; 1e-4 at start. The model build sets it to 1e-4 / (metres per file unit) before the
// workers of its item pass start and back to 1e-4 once they are joined, so it is written only on
// the loading thread and never while a builder thread reads it.
extern double test_offset;

inline constexpr double default_test_offset = 1e-4;

} // namespace OpenGL
