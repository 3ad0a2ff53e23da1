// Shaders and programs built from GLSL sources in the current context.
#pragma once

#include <initializer_list>

namespace OpenGL {

// A shader of the pieces joined in their order (kind: GL_VERTEX_SHADER or GL_FRAGMENT_SHADER);
// 0 when it does not compile.
unsigned compile_shader(unsigned kind, std::initializer_list<const char*> pieces);

// The two shaders linked into a program; 0 when the link fails. The shaders stay the caller's.
unsigned link_shaders(unsigned vertex, unsigned fragment);

} // namespace OpenGL
