#include "render/render_context.h"

#include "render/draw_font.h"
#include "render/label_batch.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QOpenGLContext>

#include <algorithm>
#include <cmath>
#include <cstring>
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

int major_version() {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return version ? std::atoi(version) : 0;
}

// A shader of the pieces, joined in their order.
unsigned compile(GLenum kind, std::initializer_list<const char*> pieces) {
    GLuint shader = glCreateShader(kind);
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

unsigned compile(GLenum kind, const char* source) {
    return compile(kind, {source});
}

unsigned link(unsigned vertex, unsigned fragment) {
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// One renderbuffer of the format, multisampled when samples is not 0.
unsigned make_renderbuffer(GLenum format, int samples, int width, int height) {
    GLuint buffer = 0;
    glGenRenderbuffers(1, &buffer);
    glBindRenderbuffer(GL_RENDERBUFFER, buffer);
    if (samples > 0)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
    else
        glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    return buffer;
}

bool make_framebuffer(unsigned& fbo, unsigned& colour, unsigned& depth, GLenum depth_format, int samples,
                      int width, int height) {
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    colour = make_renderbuffer(GL_RGBA8, samples, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    depth = make_renderbuffer(depth_format, samples, width, height);
    if (depth_format == GL_DEPTH24_STENCIL8)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    else
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void delete_framebuffer(unsigned& fbo, unsigned& colour, unsigned& depth) {
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (colour) glDeleteRenderbuffers(1, &colour);
    if (depth) glDeleteRenderbuffers(1, &depth);
    fbo = colour = depth = 0;
}

} // namespace

Render::Render(int samples, unsigned window_fbo) : samples_(samples), window_fbo_(window_fbo) {
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, max_viewport_);
    const int major = major_version();
    // Shaders need 2.0, the off-screen framebuffers 3.0 (or the framebuffer-object extension,
    // which Mesa gives its 2.1 compatibility contexts).
    have_shader_entry_points_ = major >= 2;
    QOpenGLContext* context = QOpenGLContext::currentContext();
    have_framebuffer_entry_points_ =
        major >= 3 || (context && context->hasExtension(QByteArrayLiteral("GL_ARB_framebuffer_object")));
    set_fixed_state();
    set_lights();
    try {
        normal_font_ = std::make_unique<DrawFont>(scene_font_family(), false, false);
        bold_font_ = std::make_unique<DrawFont>(scene_font_family(), true, false);
    } catch (...) {
        // Text in the scene is not drawn; the view works on.
        normal_font_.reset();
        bold_font_.reset();
    }
    debug_programs = QCoreApplication::arguments().contains(QStringLiteral("-debug"));
    if (have_shader_entry_points_) build_programs();
    // The environment texture, the programs the first frame does not use and the framebuffers
    // (at the view's first size) are made when first asked for: the view shows sooner.
    framebuffers_enabled_ = framebuffers_available_ = have_framebuffer_entry_points_;
    framebuffers_pending_ = have_framebuffer_entry_points_;
    use_program(true);
}

Render::~Render() {
    delete_framebuffers();
    for (unsigned* program :
         {&plain_program_, &colour_program_, &lit_program_, &debug_program_, &metallic_program_,
          &lean_plain_program_, &lean_lit_program_, &lean_line_program_})
        if (*program) glDeleteProgram(*program);
    if (plain_fragment_shader_) glDeleteShader(plain_fragment_shader_);
    if (environment_texture_) glDeleteTextures(1, &environment_texture_);
}

const std::string& Render::scene_font_family() {
    static const std::string family = "DejaVu Sans";
    return family;
}

void Render::set_fixed_state() {
    glClearColor(1, 1, 1, 1);
    glEnable(GL_MULTISAMPLE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glClearDepth(1.0);
    glStencilMask(0);
    glDisable(GL_STENCIL_TEST);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glShadeModel(GL_FLAT);
    glEnable(GL_RESCALE_NORMAL);
    glDisable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glEnable(GL_BLEND);
    // Blending leaves the picture's own alpha at 1: the window buffer is composed by its alpha, and a
    // transparent product must not make the window itself see-through.
    if (have_shader_entry_points_)
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    else
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    static const GLubyte stipple[128] = {0xAA, 0xAA, 0xAA, 0xAA, 0x55, 0x55, 0x55, 0x55};
    GLubyte pattern[128];
    for (int i = 0; i < 128; ++i)
        pattern[i] = stipple[(i / 4) % 2 * 4];
    glPolygonStipple(pattern);
}

namespace {
const GLfloat light0_direction[] = {0.1f, 0.25f, 1.0f, 0}, light1_direction[] = {-0.1f, -0.25f, -1.0f, 0};
}

void Render::load_light_positions() {
    glLightfv(GL_LIGHT0, GL_POSITION, light0_direction);
    glLightfv(GL_LIGHT1, GL_POSITION, light1_direction);
}

void Render::set_lights() {
    const GLfloat black[] = {0, 0, 0, 1}, white[] = {1, 1, 1, 1}, grey[] = {0.8f, 0.8f, 0.8f, 1},
                  ambient[] = {0.4f, 0.4f, 0.4f, 1};
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    load_light_positions();
    glLightfv(GL_LIGHT0, GL_AMBIENT, black);
    glLightfv(GL_LIGHT0, GL_SPECULAR, white);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, grey);
    glLightfv(GL_LIGHT1, GL_AMBIENT, black);
    glLightfv(GL_LIGHT1, GL_SPECULAR, black);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, grey);
    glPopMatrix();
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
}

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
        if (line_colour_location_ < 0) {
            glDeleteProgram(lean_line_program_);
            lean_line_program_ = 0;
        }
    }
    for (unsigned shader : {f, v})
        if (shader) glDeleteShader(shader);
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

unsigned make_rgba_texture(int width, int height, const void* pixels, bool nearest) {
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const GLint filter = nearest ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    return texture;
}

void Render::set_viewport_size(int width, int height) {
    if (width <= 0 || height <= 0) return;
    viewport_width_ = width;
    viewport_height_ = height;
    aspect_ = double(width) / double(height);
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
    if (current_program_ != 0 && current_program_ == lean_line_program_)
        glUniform4f(line_colour_location_, c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f,
                    c.alpha / 255.0f);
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

void Render::set_background(const Color& top, const Color& middle, const Color& bottom, bool three_bands) {
    background_[0] = top;
    background_[1] = middle;
    background_[2] = bottom;
    three_band_background_ = three_bands;
}

// A gradient over the whole viewport behind everything: no depth written, unlit.
void Render::draw_background() {
    glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    unsigned program = current_program_;
    if (shaders_available_) glUseProgram(plain_program_);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glShadeModel(GL_SMOOTH);
    auto colour = [](const Color& c) { glColor4ub(c.red, c.green, c.blue, 255); };
    glBegin(GL_QUAD_STRIP);
    colour(background_[2]);
    glVertex2d(-1, -1);
    glVertex2d(1, -1);
    if (three_band_background_) {
        colour(background_[1]);
        glVertex2d(-1, 0);
        glVertex2d(1, 0);
    }
    colour(background_[0]);
    glVertex2d(-1, 1);
    glVertex2d(1, 1);
    glEnd();
    glShadeModel(GL_FLAT);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    if (shaders_available_) glUseProgram(program);
    glPopAttrib();
}

bool Render::create_framebuffers(int width, int height) {
    framebuffers_pending_ = false;
    ++framebuffer_generation_;
    if (!have_framebuffer_entry_points_) return false;
    framebuffers_enabled_ =
        make_framebuffer(main_fbo_, main_colour_, main_depth_, GL_DEPTH24_STENCIL8, samples_, width, height);
    if (framebuffers_enabled_)
        framebuffers_enabled_ =
            make_framebuffer(pick_fbo_, pick_colour_, pick_depth_, GL_DEPTH_COMPONENT24, 0, width, height);
    if (framebuffers_enabled_ && samples_ != 0)
        framebuffers_enabled_ = make_framebuffer(resolve_fbo_, resolve_colour_, resolve_depth_,
                                                 GL_DEPTH24_STENCIL8, 0, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, window_fbo_);
    framebuffers_available_ = framebuffers_enabled_;
    fbo_width_ = width;
    fbo_height_ = height;
    return framebuffers_enabled_;
}

void Render::delete_framebuffers() {
    framebuffers_pending_ = false;
    framebuffers_enabled_ = framebuffers_available_ = false;
    if (!have_framebuffer_entry_points_) return;
    glBindFramebuffer(GL_FRAMEBUFFER, window_fbo_);
    delete_framebuffer(main_fbo_, main_colour_, main_depth_);
    delete_framebuffer(pick_fbo_, pick_colour_, pick_depth_);
    delete_framebuffer(resolve_fbo_, resolve_colour_, resolve_depth_);
    delete_framebuffer(kept_pick_fbo_, kept_pick_colour_, kept_pick_depth_);
}

namespace {

void copy_framebuffer(unsigned from, unsigned to, int width, int height) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT,
                      GL_NEAREST);
}

} // namespace

bool Render::keep_identification_image() {
    if (!framebuffers_enabled_ || pick_fbo_ == 0) return false;
    if (kept_pick_fbo_ == 0 || kept_pick_generation_ != framebuffer_generation_) {
        delete_framebuffer(kept_pick_fbo_, kept_pick_colour_, kept_pick_depth_);
        if (!make_framebuffer(kept_pick_fbo_, kept_pick_colour_, kept_pick_depth_, GL_DEPTH_COMPONENT24, 0,
                              fbo_width_, fbo_height_)) {
            delete_framebuffer(kept_pick_fbo_, kept_pick_colour_, kept_pick_depth_);
            bind_identification_framebuffer();
            return false;
        }
        kept_pick_generation_ = framebuffer_generation_;
    }
    copy_framebuffer(pick_fbo_, kept_pick_fbo_, fbo_width_, fbo_height_);
    bind_identification_framebuffer();
    return true;
}

bool Render::restore_identification_image() {
    if (!framebuffers_enabled_ || kept_pick_fbo_ == 0 || kept_pick_generation_ != framebuffer_generation_)
        return false;
    copy_framebuffer(kept_pick_fbo_, pick_fbo_, fbo_width_, fbo_height_);
    bind_identification_framebuffer();
    return true;
}

bool Render::recreate_framebuffers(int width, int height) {
    delete_framebuffers();
    if (width > 0 && height > 0) return create_framebuffers(width, height);
    return false;
}

void Render::set_samples(int samples) {
    if (samples == samples_) return;
    samples_ = samples;
    // Framebuffers not made yet are made with the new count at the view's first size.
    if (framebuffers_pending_ || !have_framebuffer_entry_points_ || fbo_width_ <= 0 || fbo_height_ <= 0)
        return;
    // Stale framebuffers (the active selection off) stay stale: they are only made anew.
    const bool enabled = framebuffers_enabled_;
    recreate_framebuffers(fbo_width_, fbo_height_);
    framebuffers_enabled_ = enabled && framebuffers_available_;
}

void Render::ensure_framebuffers() {
    if (framebuffers_available_ && !framebuffers_enabled_) {
        framebuffers_enabled_ = true;
        recreate_framebuffers(viewport_width_, viewport_height_);
    }
}

// Framebuffers asked for before the view had a size are made at the viewport's size then.
void Render::make_pending_framebuffers() {
    if (framebuffers_pending_)
        create_framebuffers(std::max(viewport_width_, 1), std::max(viewport_height_, 1));
}

void Render::bind_main_framebuffer() {
    make_pending_framebuffers();
    glBindFramebuffer(GL_FRAMEBUFFER, main_fbo_);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
}

void Render::bind_identification_framebuffer() {
    make_pending_framebuffers();
    glBindFramebuffer(GL_FRAMEBUFFER, pick_fbo_);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
}

// The window buffer is the widget's framebuffer object (0 only when Qt draws straight to it).
void Render::bind_window_buffer() {
    glBindFramebuffer(GL_FRAMEBUFFER, window_fbo_);
    glDrawBuffer(window_fbo_ ? GL_COLOR_ATTACHMENT0 : GL_BACK);
}

void Render::resolve_to_window() {
    make_pending_framebuffers();
    glDisable(GL_MULTISAMPLE);
    const int w = viewport_width_, h = viewport_height_;
    GLenum window_draw = window_fbo_ ? GL_COLOR_ATTACHMENT0 : GL_BACK;
    if (samples_ != 0) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, main_fbo_);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve_fbo_);
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, resolve_fbo_);
    } else {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, main_fbo_);
    }
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, window_fbo_);
    glDrawBuffer(window_draw);
    // The window's multisampled buffer takes colour and depth of the same size; a buffer whose
    // depth format differs would refuse the depth copy, so colour is copied alone there.
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, window_fbo_);
    glEnable(GL_MULTISAMPLE);
}

void Render::resolve_main() {
    make_pending_framebuffers();
    if (samples_ == 0 || !framebuffers_enabled_) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, main_fbo_);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve_fbo_);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glBlitFramebuffer(0, 0, fbo_width_, fbo_height_, 0, 0, fbo_width_, fbo_height_,
                      GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, GL_NEAREST);
}

void Render::bind_read_framebuffer() {
    make_pending_framebuffers();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, samples_ != 0 ? resolve_fbo_ : main_fbo_);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
}

void Render::draw_axes(double length) {
    glBegin(GL_LINES);
    glColor3ub(255, 0, 0);
    glVertex3d(0, 0, 0);
    glVertex3d(length, 0, 0);
    glColor3ub(0, 160, 0);
    glVertex3d(0, 0, 0);
    glVertex3d(0, length, 0);
    glColor3ub(0, 0, 255);
    glVertex3d(0, 0, 0);
    glVertex3d(0, 0, length);
    glEnd();
}

void Render::draw_box_edges(const Vector3d& lo, const Vector3d& hi) {
    const double xs[2] = {lo.x, hi.x}, ys[2] = {lo.y, hi.y}, zs[2] = {lo.z, hi.z};
    glBegin(GL_LINES);
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) {
            glVertex3d(lo.x, ys[a], zs[b]);
            glVertex3d(hi.x, ys[a], zs[b]);
            glVertex3d(xs[a], lo.y, zs[b]);
            glVertex3d(xs[a], hi.y, zs[b]);
            glVertex3d(xs[a], ys[b], lo.z);
            glVertex3d(xs[a], ys[b], hi.z);
        }
    glEnd();
}

void Render::billboard() {
    double m[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    for (int c = 0; c < 3; ++c) {
        const double length =
            std::sqrt(m[c * 4] * m[c * 4] + m[c * 4 + 1] * m[c * 4 + 1] + m[c * 4 + 2] * m[c * 4 + 2]);
        for (int r = 0; r < 3; ++r)
            m[c * 4 + r] = r == c ? length : 0;
    }
    glLoadMatrixd(m);
}

void Render::draw_text(const std::u32string& text, double size, bool right_aligned) {
    if (text.empty() || !bold_font_) return;
    glPushMatrix();
    if (billboard_text) billboard();
    bool scaled = false;
    if (scale_text) {
        glScaled(size, size, size);
        scaled = true;
    }
    bold_font_->prepare(text);
    if (right_aligned) {
        if (!scaled) glScaled(size, size, size);
        glTranslated(-bold_font_->measure(text).x, 0, 0);
    }
    bold_font_->draw(text);
    glPopMatrix();
}

namespace {

void set_colour(const Color& c) {
    glColor4ub(c.red, c.green, c.blue, c.alpha);
}

void quad(double x0, double y0, double x1, double y1) {
    glBegin(GL_QUADS);
    glVertex2d(x0, y0);
    glVertex2d(x1, y0);
    glVertex2d(x1, y1);
    glVertex2d(x0, y1);
    glEnd();
}

void move_to(double x, double y) {
    glTranslated(x, y, 0);
}

// Text lies on its box at the same depth: it must pass where the box passed.
struct Depth_Equal_Passes {
    Depth_Equal_Passes() {
        glGetIntegerv(GL_DEPTH_FUNC, &previous);
        glDepthFunc(GL_LEQUAL);
    }
    ~Depth_Equal_Passes() { glDepthFunc(static_cast<GLenum>(previous)); }
    GLint previous = GL_LESS;
};

} // namespace

void Render::draw_text_box(const std::u32string& text, double size, const Color& colour, uint8_t box_alpha) {
    if (text.empty() || !bold_font_) return;
    const Depth_Equal_Passes depth_equal;
    glPushMatrix();
    billboard();
    glScaled(size, size, size);
    bold_font_->prepare(text);
    const Vector2d extent = bold_font_->measure(text);
    constexpr double m = 0.1;
    glColor4ub(255, 255, 255, box_alpha);
    quad(0, -2 * m, extent.x, extent.y);
    set_colour(colour);
    bold_font_->draw(text);
    glPopMatrix();
}

void Render::draw_text_block(const std::u32string& first, const std::u32string& second,
                             const std::u32string& third, double size, const Color& colour,
                             uint8_t box_alpha) {
    if (!bold_font_) return;
    const Depth_Equal_Passes depth_equal;
    glPushMatrix();
    billboard();
    glScaled(size, size, size);
    double width = 0, height = 0;
    for (const std::u32string* t : {&first, &second, &third}) {
        bold_font_->prepare(*t);
        const Vector2d e = bold_font_->measure(*t);
        width = std::max(width, e.x);
        height = std::max(height, e.y);
    }
    bold_font_->prepare(length_unit_symbol);
    const double unit_width = bold_font_->measure(length_unit_symbol).x;
    constexpr double m = 0.1;
    width += 2 * m;
    move_to(0.3, 0.3);
    glColor4ub(255, 255, 255, box_alpha);
    quad(-m, -2 * m, width + m + unit_width, 3 * height + 3 * m);
    set_colour(colour);
    bold_font_->draw(third);
    glPushMatrix();
    move_to(0, height + m);
    bold_font_->draw(second);
    move_to(width + m, 0);
    bold_font_->draw(length_unit_symbol);
    glPopMatrix();
    move_to(0, 2 * (height + m));
    bold_font_->draw(first);
    glPopMatrix();
}

namespace {

// The box and its pointer of a label as one outline: box corners from (0, 0) to (w, h); the anchor
// lies at (-r, -r) below the box's lower left corner (above its upper left one when below).
struct Label_Shape {
    double w = 0, h = 0, r = 0, q = 0;
    bool below = false;
    bool has_title = false, has_subtitle = false;
    double title_y = 0;

    double anchor_y() const { return below ? h + r : -r; }
    // Where the box's lower left corner lies from the anchor.
    Vector2d box_origin() const { return {r, below ? -r - h : r}; }
    // The outline of box and pointer, counter-clockwise, starting at the anchor.
    std::vector<Vector2d> callout_outline() const {
        const double leg = 1.5 * q;
        if (!below) return {{-r, -r}, {leg, 0}, {w, 0}, {w, h}, {0, h}, {0, leg}};
        return {{-r, h + r}, {0, h - leg}, {0, 0}, {w, 0}, {w, h}, {leg, h}};
    }
    std::vector<Vector2d> box_outline() const { return {{0, 0}, {w, 0}, {w, h}, {0, h}}; }
};

// The label's box around its texts, in ems; false when it has no text or the fonts are missing.
bool label_shape(DrawFont* bold, DrawFont* normal, const Label& label, Label_Shape& shape) {
    shape.has_title = label.title != nullptr && !label.title->empty();
    shape.has_subtitle = label.subtitle != nullptr && !label.subtitle->empty();
    if ((!shape.has_title && !shape.has_subtitle) || bold == nullptr || normal == nullptr) return false;
    constexpr double q = 0.15, r = 0.4;
    Vector2d t(0, 0), s(0, 0);
    if (shape.has_title) {
        bold->prepare(*label.title);
        t = bold->measure(*label.title);
    }
    if (shape.has_subtitle) {
        normal->prepare(*label.subtitle);
        s = normal->measure(*label.subtitle);
    }
    const double h = std::max(t.y, s.y);
    const bool two_lines = shape.has_title && shape.has_subtitle;
    shape.w = std::max(t.x, s.x) + 2 * q;
    shape.h = two_lines ? 2 * h + 4.5 * q : h + 2.5 * q;
    shape.r = r;
    shape.q = q;
    shape.below = label.below;
    shape.title_y = two_lines ? h + 3.5 * q : 1.5 * q;
    return true;
}

void polygon(GLenum mode, const std::vector<Vector2d>& points) {
    glBegin(mode);
    for (const Vector2d& p : points)
        glVertex2d(p.x, p.y);
    glEnd();
}

} // namespace

bool Render::label_bounds(const Label& label, Vector2d& lo, Vector2d& hi, Vector2d& box_lo,
                          Vector2d& box_hi) {
    Label_Shape shape;
    if (!label_shape(bold_font_.get(), normal_font_.get(), label, shape)) return false;
    const Vector2d o = shape.box_origin();
    box_lo = o;
    box_hi = Vector2d(o.x + shape.w, o.y + shape.h);
    lo = Vector2d(0, std::min(0.0, o.y));
    hi = Vector2d(o.x + shape.w, std::max(0.0, o.y + shape.h));
    return true;
}

std::vector<Vector2d> Render::label_triangles(const Label& label) {
    Label_Shape shape;
    if (!label_shape(bold_font_.get(), normal_font_.get(), label, shape)) return {};
    const Vector2d o = shape.box_origin();
    const std::vector<Vector2d> box = shape.box_outline();
    std::vector<Vector2d> corners = {box[0], box[1], box[2], box[0], box[2], box[3]};
    if (label.callout) {
        const std::vector<Vector2d> outline = shape.callout_outline();
        corners.insert(corners.end(), {outline[0], outline[1], outline[5]});
    }
    for (Vector2d& c : corners)
        c = Vector2d(c.x + o.x, c.y + o.y);
    return corners;
}

void Render::draw_label(const Label& label, double size, bool keep_colours) {
    if (keep_colours) return draw_label_part(label, size, Label_Part::shape);
    draw_label_part(label, size, Label_Part::faint);
    draw_label_part(label, size, Label_Part::solid);
}

void Render::draw_label_part(const Label& label, double size, Label_Part part) {
    Label_Shape shape;
    if (!label_shape(bold_font_.get(), normal_font_.get(), label, shape)) return;
    glEnable(GL_BLEND);
    const Depth_Equal_Passes depth_equal;
    glPushMatrix();
    billboard();
    glScaled(size, size, size);
    const double q = shape.q, r = shape.r;
    // The box stands off the anchor by r; in box coordinates the anchor is (-r, -r) or (-r, h + r).
    move_to(shape.box_origin().x, shape.box_origin().y);
    const std::vector<Vector2d> outline = label.callout ? shape.callout_outline() : shape.box_outline();
    if (part == Label_Part::shape) {
        // The identification image needs the label's shape only, once.
        polygon(GL_POLYGON, shape.box_outline());
        if (label.callout) polygon(GL_TRIANGLES, {outline[0], outline[1], outline[5]});
        glPopMatrix();
        return;
    }
    // The box seen through whatever is in front, faintly; then all of it solid where nothing is.
    const bool faint = part == Label_Part::faint;
    if (faint) {
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
    } else {
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
    }
    glColor4ub(label.red, label.green, label.blue, faint ? 96 : 255);
    polygon(GL_POLYGON, shape.box_outline());
    if (label.callout) polygon(GL_TRIANGLES, {outline[0], outline[1], outline[5]});
    glColor4d(0, 0, 0, faint ? 0.5 : 1.0);
    polygon(GL_LINE_LOOP, outline);
    if (!faint) {
        if (!label.callout) {
            glPointSize(4);
            polygon(GL_POINTS, {{-r, shape.anchor_y()}});
            glPointSize(1);
            polygon(GL_LINES, {{-r, shape.anchor_y()}, {0, label.below ? shape.h : 0}});
        }
        glColor4d(0, 0, 0, 1.0);
        if (shape.has_title) {
            glPushMatrix();
            move_to(q, shape.title_y);
            bold_font_->draw(*label.title);
            glPopMatrix();
        }
        if (shape.has_subtitle) {
            glPushMatrix();
            move_to(q, 1.5 * q);
            normal_font_->draw(*label.subtitle);
            glPopMatrix();
        }
    }
    glDepthMask(GL_TRUE);
    glPopMatrix();
}

Label_Batch& Render::label_batch() {
    if (!label_batch_) label_batch_ = std::make_unique<Label_Batch>(*this);
    return *label_batch_;
}

void Render::draw_plain_text(const std::u32string& text, bool bold) {
    DrawFont* chosen = font(bold);
    if (text.empty() || !chosen) return;
    chosen->prepare(text);
    chosen->draw(text);
}

Vector2d Render::measure_text(const std::u32string& text, bool bold) {
    DrawFont* chosen = font(bold);
    if (text.empty() || !chosen) return Vector2d(0, 0);
    chosen->prepare(text);
    return chosen->measure(text);
}

} // namespace OpenGL
