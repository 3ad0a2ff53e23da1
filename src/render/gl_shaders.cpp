/*
 * Builds a GL object, asks for its status and returns its name, deleting it first on failure so
 * nothing leaks.
 */
#include "render/gl_shaders.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace OpenGL {

unsigned compile_shader(unsigned kind, std::initializer_list<const char*> pieces) {
    const GLuint shader = glCreateShader(kind);
    // With null lengths, GL reads each piece up to its terminating zero.
    glShaderSource(shader, static_cast<GLsizei>(pieces.size()), pieces.begin(), nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

unsigned link_shaders(unsigned vertex, unsigned fragment) {
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        glDeleteProgram(program);
        return 0;
    }
    // Both shaders are still attached: deleting one now only flags it until the program goes.
    return program;
}

} // namespace OpenGL
