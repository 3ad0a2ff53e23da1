// The render context's shader programs: their sources, their building and their choice per pass.
#include "render/render_context.h"
#include "render/gl_shaders.h"

#include <QtGui/QOpenGLContext>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace OpenGL {

namespace {

// The programs: every vertex shader keeps gl_ClipVertex so that user clip planes cut.
const char* const plain_fragment = R"(#version 110
uniform sampler2D texture_sampler;
uniform int use_texture;
void main() {
    vec4 colour = gl_Color;
    if (use_texture == 1) {
        colour = gl_Color * texture2D(texture_sampler, gl_TexCoord[0].st);
        colour.a = 1.0;
    }
    gl_FragColor = colour;
})";

const char* const plain_vertex = R"(#version 110
uniform int use_texture;
void main() {
    gl_FrontColor = use_texture == 1 ? vec4(1.0, 1.0, 1.0, 1.0) : gl_Color;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = ftransform();
    gl_ClipVertex = gl_ModelViewMatrix * gl_Vertex;
})";

const char* const colour_vertex = R"(#version 110
void main() {
    vec4 colour = gl_Color;
    if (0.299 * colour.r + 0.587 * colour.g + 0.114 * colour.b > 0.9) colour.rgb *= 0.5;
    gl_FrontColor = colour;
    gl_Position = ftransform();
    gl_ClipVertex = gl_ModelViewMatrix * gl_Vertex;
})";

// The standard light of a face, which the lit program and its lean form share (the programs are
// made of the version line, this and their own main). The light direction is divided by 1.0725
// rather than by its length, so that a face turned to the light is a little brighter than its
// stored colour.
const char* const version_line = "#version 110\n";
const char* const face_light = R"(
float face_light() {
    vec3 light_direction = vec3(0.1, 0.25, 1.0) / 1.0725;
    vec3 normal = normalize(gl_NormalMatrix * gl_Normal);
    return abs(dot(normal, light_direction)) * 0.8 + 0.4;
}
)";

const char* const lit_vertex = R"(
uniform int use_texture;
void main() {
    float light = face_light();
    vec4 colour = gl_Color;
    colour.rgb *= light;
    gl_FrontColor = use_texture == 1 ? vec4(light, light, light, 1.0) : colour;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = ftransform();
    gl_ClipVertex = gl_ModelViewMatrix * gl_Vertex;
})";

// The lean forms of the plain and the lit program, for untextured faces and lines while no user
// clip plane is on: the same colours without texture coordinates or a clip vertex, so that the
// software renderer sets up fewer values per vertex and per triangle.
const char* const lean_fragment = R"(#version 110
void main() {
    gl_FragColor = gl_Color;
})";

const char* const lean_plain_vertex = R"(#version 110
void main() {
    gl_FrontColor = gl_Color;
    gl_Position = ftransform();
})";

const char* const lean_lit_vertex = R"(
void main() {
    vec4 colour = gl_Color;
    colour.rgb *= face_light();
    gl_FrontColor = colour;
    gl_Position = ftransform();
})";

// The product lines: one colour per list, given as a uniform, so that the software renderer sets
// up no colour per vertex and per segment (it costs more for lines than for triangles there).
const char* const lean_line_vertex = R"(#version 110
void main() {
    gl_Position = ftransform();
})";

const char* const lean_line_fragment = R"(#version 110
uniform vec4 line_colour;
void main() {
    gl_FragColor = line_colour;
})";

// The line program's sums for boxes drawn many at a time: the corner chosen by the vertex's
// selector (not computed from the two corners, which would round), and the matrix of the box
// in place of the driver's own, applied as ftransform applies that one.
const char* const box_edge_vertex = R"(#version 110
attribute vec4 selector;
attribute vec3 low_corner;
attribute vec3 high_corner;
attribute vec4 column0;
attribute vec4 column1;
attribute vec4 column2;
attribute vec4 column3;
void main() {
    vec4 corner = vec4(selector.x > 0.5 ? high_corner.x : low_corner.x,
                       selector.y > 0.5 ? high_corner.y : low_corner.y,
                       selector.z > 0.5 ? high_corner.z : low_corner.z, selector.w);
    gl_Position = mat4(column0, column1, column2, column3) * corner;
})";

// The lean lit program's sums for box faces drawn many at a time: the corner chosen as for the
// edges, the face's normal under the box's normal matrix lit as face_light lights it.
const char* const box_face_vertex = R"(#version 110
attribute vec4 selector;
attribute vec3 face_normal;
attribute vec3 low_corner;
attribute vec3 high_corner;
attribute vec4 column0;
attribute vec4 column1;
attribute vec4 column2;
attribute vec4 column3;
attribute vec3 normal_column0;
attribute vec3 normal_column1;
attribute vec3 normal_column2;
float box_face_light(mat3 normal_matrix) {
    vec3 light_direction = vec3(0.1, 0.25, 1.0) / 1.0725;
    vec3 normal = normalize(normal_matrix * face_normal);
    return abs(dot(normal, light_direction)) * 0.8 + 0.4;
}
void main() {
    vec4 colour = gl_Color;
    colour.rgb *= box_face_light(mat3(normal_column0, normal_column1, normal_column2));
    gl_FrontColor = colour;
    vec4 corner = vec4(selector.x > 0.5 ? high_corner.x : low_corner.x,
                       selector.y > 0.5 ? high_corner.y : low_corner.y,
                       selector.z > 0.5 ? high_corner.z : low_corner.z, selector.w);
    gl_Position = mat4(column0, column1, column2, column3) * corner;
})";

const char* const debug_vertex = R"(#version 110
void main() {
    vec3 light_direction = vec3(0.1, 0.25, 1.0) / 1.0725;
    vec3 normal = normalize(gl_NormalMatrix * gl_Normal);
    float light = abs(dot(normal, light_direction)) * 0.8 + 0.4;
    mat3 m = mat3(gl_ModelViewMatrix[0].xyz, gl_ModelViewMatrix[1].xyz, gl_ModelViewMatrix[2].xyz);
    float det = dot(m[0], cross(m[1], m[2]));
    if (det < 0.0) {
        gl_FrontColor = vec4(light, 0.0, 0.0, 1.0);
        gl_BackColor = vec4(light, light, light, 1.0);
    } else {
        gl_FrontColor = vec4(light, light, light, 1.0);
        gl_BackColor = vec4(light, 0.0, 0.0, 1.0);
    }
    gl_Position = ftransform();
    gl_ClipVertex = gl_ModelViewMatrix * gl_Vertex;
})";

const char* const metallic_fragment = R"(#version 110
uniform sampler2D tex;
uniform sampler2D texture_sampler;
uniform int use_texture;
void main() {
    vec4 reflection = texture2D(tex, gl_TexCoord[1].st);
    vec4 colour = gl_Color * 0.9 + reflection;
    if (use_texture == 1) {
        colour = texture2D(texture_sampler, gl_TexCoord[0].st) + reflection * 0.9;
        colour.a = 1.0;
    }
    gl_FragColor = colour;
})";

const char* const sphere_map_vertex = R"(#version 110
void main() {
    vec3 u = normalize(vec3(gl_ModelViewMatrix * gl_Vertex));
    vec3 n = normalize(gl_NormalMatrix * gl_Normal);
    vec3 r = reflect(u, n);
    float m = 2.0 * sqrt(r.x * r.x + r.y * r.y + (r.z + 1.0) * (r.z + 1.0));
    gl_TexCoord[1] = vec4(r.x / m + 0.5, r.y / m + 0.5, 0.0, 1.0);
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_FrontColor = gl_Color;
    gl_Position = ftransform();
    gl_ClipVertex = gl_ModelViewMatrix * gl_Vertex;
})";

unsigned compile(GLenum kind, std::initializer_list<const char*> pieces) {
    return compile_shader(kind, pieces);
}

unsigned compile(GLenum kind, const char* source) {
    return compile_shader(kind, {source});
}

unsigned link(unsigned vertex, unsigned fragment) {
    return link_shaders(vertex, fragment);
}

// A program for boxes drawn in one instanced call: the shaders linked with the corner selector
// at attribute 0 (the one whose array gives the vertices) and every named attribute found; 0
// without instanced drawing or when a step fails (the boxes are then drawn one at a time).
unsigned link_box_program(const char* vertex_source, const char* fragment_source, const char* const* names,
                          int count, int* locations) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (context == nullptr || !context->hasExtension(QByteArrayLiteral("GL_ARB_instanced_arrays")) ||
        !context->hasExtension(QByteArrayLiteral("GL_ARB_draw_instanced")))
        return 0;
    const unsigned f = compile(GL_FRAGMENT_SHADER, fragment_source);
    const unsigned v = f ? compile(GL_VERTEX_SHADER, vertex_source) : 0;
    GLuint program = 0;
    if (v) {
        program = glCreateProgram();
        glAttachShader(program, v);
        glAttachShader(program, f);
        glBindAttribLocation(program, 0, names[0]);
        glLinkProgram(program);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            glDeleteProgram(program);
            program = 0;
        }
    }
    for (unsigned shader : {f, v})
        if (shader) glDeleteShader(shader);
    if (program == 0) return 0;
    bool found = true;
    for (int i = 0; i < count; ++i) {
        locations[i] = glGetAttribLocation(program, names[i]);
        found = found && locations[i] >= 0;
    }
    if (!found) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// A buffer holding the corners every box of a batch shares.
unsigned shared_corner_buffer(const std::vector<float>& corners) {
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(corners.size() * sizeof(float)), corners.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return buffer;
}

// Draws a batch of boxes in one instanced call of the 24 shared corners: each box's record in
// `boxes` holds its attributes of the given sizes one after the other, for attributes[shared]
// on; the first `shared` attributes are the corners' own, already set. Every attribute of the
// batch is turned off again afterwards.
void draw_box_instances(GLenum mode, const std::vector<float>& boxes, const int* attributes, int shared,
                        std::initializer_list<int> sizes) {
    int record = 0;
    for (int size : sizes) record += size;
    int next = shared, offset = 0;
    for (int size : sizes) {
        const GLuint a = static_cast<GLuint>(attributes[next++]);
        glEnableVertexAttribArray(a);
        glVertexAttribPointer(a, size, GL_FLOAT, GL_FALSE, record * static_cast<GLsizei>(sizeof(float)),
                              boxes.data() + offset);
        glVertexAttribDivisor(a, 1);
        offset += size;
    }
    glDrawArraysInstanced(mode, 0, 24, static_cast<GLsizei>(boxes.size() / static_cast<std::size_t>(record)));
    for (int i = 0; i < next; ++i) {
        const GLuint a = static_cast<GLuint>(attributes[i]);
        if (i >= shared) glVertexAttribDivisor(a, 0);
        glDisableVertexAttribArray(a);
    }
}

} // namespace

// The plain and the lit program, which every frame uses; a failure leaves the fixed-function
// pipeline in use.
void Render::build_programs() {
    unsigned p = compile(GL_FRAGMENT_SHADER, plain_fragment);
    unsigned a = p ? compile(GL_VERTEX_SHADER, plain_vertex) : 0;
    if (!a || !(plain_program_ = link(a, p))) return;
    unsigned l = compile(GL_VERTEX_SHADER, {version_line, face_light, lit_vertex});
    if (!l || !(lit_program_ = link(l, p))) return;
    for (unsigned shader : {a, l})
        glDeleteShader(shader);
    plain_fragment_shader_ = p;
    shaders_available_ = true;
    build_lean_programs();
}

// Without them the full programs draw everything, as before.
void Render::build_lean_programs() {
    const unsigned f = compile(GL_FRAGMENT_SHADER, lean_fragment);
    const unsigned a = f ? compile(GL_VERTEX_SHADER, lean_plain_vertex) : 0;
    const unsigned l = a ? compile(GL_VERTEX_SHADER, {version_line, face_light, lean_lit_vertex}) : 0;
    if (l) {
        lean_plain_program_ = link(a, f);
        lean_lit_program_ = lean_plain_program_ ? link(l, f) : 0;
        if (lean_lit_program_ == 0 && lean_plain_program_ != 0) {
            glDeleteProgram(lean_plain_program_);
            lean_plain_program_ = 0;
        }
    }
    for (unsigned shader : {f, a, l})
        if (shader) glDeleteShader(shader);
    if (lean_plain_program_ != 0) build_line_program();
}

// Without it the lines are drawn by the lean plain program.
void Render::build_line_program() {
    const unsigned f = compile(GL_FRAGMENT_SHADER, lean_line_fragment);
    const unsigned v = f ? compile(GL_VERTEX_SHADER, lean_line_vertex) : 0;
    if (v) lean_line_program_ = link(v, f);
    if (lean_line_program_ != 0) {
        line_colour_location_ = glGetUniformLocation(lean_line_program_, "line_colour");
        line_colour_known_ = false;
        if (line_colour_location_ < 0) {
            glDeleteProgram(lean_line_program_);
            lean_line_program_ = 0;
        }
    }
    for (unsigned shader : {f, v})
        if (shader) glDeleteShader(shader);
}

bool Render::box_edge_batch_ready() {
    if (!box_edge_batch_tried_) build_box_edge_program();
    return box_edge_program_ != 0 && current_program_ != 0 && current_program_ == lean_line_program_;
}

// Made the first time boxes are drawn in a batch; without instanced drawing the boxes are drawn
// one at a time.
void Render::build_box_edge_program() {
    box_edge_batch_tried_ = true;
    static const char* const names[7] = {"selector", "low_corner", "high_corner", "column0",
                                         "column1",  "column2",    "column3"};
    box_edge_program_ = link_box_program(box_edge_vertex, lean_line_fragment, names, 7, box_edge_attributes_);
    if (box_edge_program_ == 0) return;
    box_edge_colour_location_ = glGetUniformLocation(box_edge_program_, "line_colour");
    if (box_edge_colour_location_ < 0) {
        glDeleteProgram(box_edge_program_);
        box_edge_program_ = 0;
        return;
    }
    // The corners in draw_box_edges' order: x edges, y edges, z edges for each (a, b).
    std::vector<float> selectors;
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) {
            const float ends[6][3] = {{0, float(a), float(b)}, {1, float(a), float(b)},
                                      {float(a), 0, float(b)}, {float(a), 1, float(b)},
                                      {float(a), float(b), 0}, {float(a), float(b), 1}};
            for (const auto& e : ends)
                selectors.insert(selectors.end(), {e[0], e[1], e[2], 1.0f});
        }
    box_edge_corners_ = shared_corner_buffer(selectors);
}

bool Render::draw_box_edge_batch(const std::vector<float>& boxes, const Color& c) {
    if (boxes.empty()) return true;
    if (!box_edge_batch_ready()) return false;
    glUseProgram(box_edge_program_);
    glUniform4f(box_edge_colour_location_, c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, c.alpha / 255.0f);
    glBindBuffer(GL_ARRAY_BUFFER, box_edge_corners_);
    glEnableVertexAttribArray(static_cast<GLuint>(box_edge_attributes_[0]));
    glVertexAttribPointer(static_cast<GLuint>(box_edge_attributes_[0]), 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Per box its two corners and the four columns of its joined matrix.
    draw_box_instances(GL_LINES, boxes, box_edge_attributes_, 1, {3, 3, 4, 4, 4, 4});
    glUseProgram(current_program_);
    return true;
}

bool Render::box_face_batch_ready() {
    if (!box_face_batch_tried_) build_box_face_program();
    return box_face_program_ != 0 && current_program_ != 0 && current_program_ == lean_lit_program_;
}

// Made the first time box faces are drawn in a batch; without instanced drawing they are drawn
// one box at a time.
void Render::build_box_face_program() {
    box_face_batch_tried_ = true;
    static const char* const names[11] = {"selector",       "face_normal",    "low_corner",    "high_corner",
                                          "column0",        "column1",        "column2",       "column3",
                                          "normal_column0", "normal_column1", "normal_column2"};
    box_face_program_ = link_box_program(box_face_vertex, lean_fragment, names, 11, box_face_attributes_);
    if (box_face_program_ == 0) return;
    // The corners and normals of the six faces in the order a box alone is drawn: per face its
    // four corners (low or high in each axis), each with the face's normal.
    static const int faces[6][4][3] = {
        {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}},
        {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
        {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}},
        {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}},
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}},
        {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}},
    };
    static const float normals[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
    std::vector<float> corners;
    for (int face = 0; face < 6; ++face)
        for (const auto& c : faces[face])
            corners.insert(corners.end(), {float(c[0]), float(c[1]), float(c[2]), 1.0f, normals[face][0],
                                           normals[face][1], normals[face][2]});
    box_face_corners_ = shared_corner_buffer(corners);
}

bool Render::draw_box_face_batch(const std::vector<float>& boxes) {
    if (boxes.empty()) return true;
    if (!box_face_batch_ready()) return false;
    glUseProgram(box_face_program_);
    glBindBuffer(GL_ARRAY_BUFFER, box_face_corners_);
    const GLuint selector = static_cast<GLuint>(box_face_attributes_[0]);
    const GLuint normal = static_cast<GLuint>(box_face_attributes_[1]);
    glEnableVertexAttribArray(selector);
    glVertexAttribPointer(selector, 4, GL_FLOAT, GL_FALSE, 7 * sizeof(float), nullptr);
    glEnableVertexAttribArray(normal);
    glVertexAttribPointer(normal, 3, GL_FLOAT, GL_FALSE, 7 * sizeof(float),
                          reinterpret_cast<const void*>(4 * sizeof(float)));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Per box its two corners, its joined matrix and its normal matrix, by columns.
    draw_box_instances(GL_QUADS, boxes, box_face_attributes_, 2, {3, 3, 4, 4, 4, 4, 3, 3, 3});
    glUseProgram(current_program_);
    return true;
}

// The colour, back-face and metallic programs, made the first time they are chosen; one that
// fails leaves the fixed-function pipeline in use from then on, as a failure at the start would.
unsigned Render::late_program(unsigned& program, const char* vertex_source, const char* fragment_source) {
    if (program != 0 || !shaders_available_) return program;
    unsigned fragment =
        fragment_source ? compile(GL_FRAGMENT_SHADER, fragment_source) : plain_fragment_shader_;
    unsigned vertex = fragment ? compile(GL_VERTEX_SHADER, vertex_source) : 0;
    if (vertex) program = link(vertex, fragment);
    if (vertex) glDeleteShader(vertex);
    if (fragment_source && fragment) glDeleteShader(fragment);
    if (program == 0) {
        glUseProgram(0);
        current_program_ = 0;
        shaders_available_ = false;
    }
    return program;
}

// The environment the metallic shading reflects, as a sphere map: a light sky over a horizon
// glow and a darker ground, with a soft highlight up and to the left.
void Render::make_environment_texture() {
    constexpr int size = 128;
    std::vector<GLubyte> pixels(size * size * 4);
    for (int j = 0; j < size; ++j) {
        for (int i = 0; i < size; ++i) {
            double x = (i + 0.5) / size * 2 - 1, y = (j + 0.5) / size * 2 - 1;
            double r2 = std::min(1.0, x * x + y * y);
            // The reflected direction's height over the horizon, from the sphere-map coordinates.
            double z = 1 - 2 * r2;
            double up = y * 2 * std::sqrt(std::max(0.0, 1 - r2));
            double sky = up > 0 ? 0.55 + 0.25 * up : 0.25 + 0.1 * (1 + up);
            double glow = std::exp(-up * up * 40) * 0.2;
            double spot = std::exp(-((x + 0.4) * (x + 0.4) + (y - 0.45) * (y - 0.45)) * 30) * 0.5;
            double v = std::clamp(sky + glow + spot + 0.05 * z, 0.0, 1.0) * 0.5;
            GLubyte* px = &pixels[(j * size + i) * 4];
            px[0] = GLubyte(v * 235);
            px[1] = GLubyte(v * 240);
            px[2] = GLubyte(v * 255);
            px[3] = 255;
        }
    }
    // Made in the middle of a frame: the texture bound there stays bound.
    environment_texture_ = make_rgba_texture(size, size, pixels.data(), false);
}

void Render::select(unsigned program) {
    glUseProgram(program);
    current_program_ = program;
}

void Render::use_program(bool lit) {
    if (!lit) {
        if (shaders_available_) {
            glDisable(GL_VERTEX_PROGRAM_TWO_SIDE);
            select(plain_program_);
        } else {
            glDisable(GL_LIGHTING);
            glDisable(GL_TEXTURE_GEN_S);
            glDisable(GL_TEXTURE_GEN_T);
            glBindTexture(GL_TEXTURE_2D, 0);
            glDisable(GL_TEXTURE_2D);
        }
        return;
    }
    switch (lighting_mode) {
    case 0:
        if (shaders_available_) {
            glDisable(GL_VERTEX_PROGRAM_TWO_SIDE);
            select(lit_program_);
        } else {
            glEnable(GL_LIGHTING);
        }
        break;
    case 1:
        if (environment_texture_ == 0) make_environment_texture();
        late_program(metallic_program_, sphere_map_vertex, metallic_fragment);
        glEnable(GL_TEXTURE_2D);
        if (shaders_available_) {
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, environment_texture_);
            glActiveTexture(GL_TEXTURE0);
            glDisable(GL_VERTEX_PROGRAM_TWO_SIDE);
            select(metallic_program_);
            glUniform1i(glGetUniformLocation(metallic_program_, "tex"), 1);
        } else {
            glBindTexture(GL_TEXTURE_2D, environment_texture_);
            glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
            glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
            glEnable(GL_TEXTURE_GEN_S);
            glEnable(GL_TEXTURE_GEN_T);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD);
        }
        break;
    case 3:
        if (debug_programs) late_program(debug_program_, debug_vertex, nullptr);
        if (shaders_available_ && debug_program_) {
            glEnable(GL_VERTEX_PROGRAM_TWO_SIDE);
            select(debug_program_);
        }
        break;
    default: // 2: the program in use stays
        break;
    }
}

std::string Render::lean_lit_vertex_source() {
    std::string source;
    for (const char* piece : {version_line, face_light, lean_lit_vertex})
        source.append(piece);
    return source;
}
std::string Render::lean_fragment_source() {
    return lean_fragment;
}
std::string Render::lean_line_vertex_source() {
    return lean_line_vertex;
}
std::string Render::lean_line_fragment_source() {
    return lean_line_fragment;
}

void Render::use_lean_program(bool lit) {
    if (!lean_programs || !shaders_available_ || lean_plain_program_ == 0 || user_clipping_ ||
        (lit && lighting_mode != 0)) {
        use_program(lit);
        return;
    }
    glDisable(GL_VERTEX_PROGRAM_TWO_SIDE);
    select(lit ? lean_lit_program_ : lean_plain_program_);
}

bool Render::lean_program_in_use() const {
    return current_program_ != 0 &&
           (current_program_ == lean_plain_program_ || current_program_ == lean_lit_program_ ||
            current_program_ == lean_line_program_);
}

void Render::use_line_program() {
    use_lean_program(false);
    if (current_program_ == lean_plain_program_ && lean_line_program_ != 0) select(lean_line_program_);
}

// The current colour is set too: a program that takes over in the middle of a list (a clip plane
// switched on) draws from it.
void Render::set_line_colour(const Color& c) {
    glColor4ub(c.red, c.green, c.blue, c.alpha);
    if (current_program_ == 0 || current_program_ != lean_line_program_) return;
    const uint32_t packed = uint32_t(c.red) << 24 | uint32_t(c.green) << 16 | uint32_t(c.blue) << 8 | c.alpha;
    if (line_colour_known_ && packed == line_colour_sent_) return;
    glUniform4f(line_colour_location_, c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, c.alpha / 255.0f);
    line_colour_sent_ = packed;
    line_colour_known_ = true;
}

void Render::set_user_clipping(bool on) {
    user_clipping_ = on;
    if (!on || !lean_program_in_use()) return;
    select(current_program_ == lean_lit_program_ ? lit_program_ : plain_program_);
}

void Render::use_colour_program() {
    late_program(colour_program_, colour_vertex, nullptr);
    if (shaders_available_) select(colour_program_);
}

} // namespace OpenGL
