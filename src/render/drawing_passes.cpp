// The passes of the frame: what each draws from the products' render records, with which GL
// state. The lists are compiled by the products; the passes choose lists, colours and matrices.
#include "render/ifc_renderer.h"

#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "render/closed_meshes.h"
#include "render/face_culling.h"
#include "render/frame_workers.h"
#include "render/gl_display_lists.h"
#include "render/opengl_control.h"
#include "render/record_matrix.h"
#include "render/render_context.h"
#include "render/screen_extent.h"
#include "trees/ifc_tree.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// While the passes draw only the boxes of the products below a pixel after the worker contexts
// drew the others: in one go, as the workers' part of the frame was.
class Stand_Ins_Only {
public:
    Stand_Ins_Only(Frame_State& frame, bool on) : frame_(frame), kept_(frame.whole_frame), on_(on) {
        if (on_) frame_.whole_frame = 1;
    }
    ~Stand_Ins_Only() {
        if (on_) frame_.whole_frame = kept_;
    }
    Stand_Ins_Only(const Stand_Ins_Only&) = delete;
    Stand_Ins_Only& operator=(const Stand_Ins_Only&) = delete;

private:
    Frame_State& frame_;
    uint8_t kept_;
    bool on_;
};

constexpr int16_t ifc_grid = 298;

void set_colour(const OpenGL::Color& c) {
    glColor4ub(c.red, c.green, c.blue, c.alpha);
}
void set_rgb(const OpenGL::Color& c) {
    glColor4ub(c.red, c.green, c.blue, 255);
}
void call(unsigned list) {
    if (list != 0) glCallList(list);
}

// A product takes part in a pass when its node is active and shown; a product without a node
// (a part made by a cut, say) always does.
bool shown(const Ifc_Product& p) {
    const Ifc_Tree_Node* node = p.tree_node;
    return node == nullptr || (node->is_active() && node->is_visible());
}

// The faces of a record in pass 0: textured, else per-face colours, else the face colour. The
// textured lists are drawn with the full program (the lean one has no texture coordinates). The
// back faces of a closed mesh are culled when the product may cull them (seen from outside, none
// of it cut away); they lie behind its front faces.
struct Opaque_Drawer {
    OpenGL::Render* render = nullptr;
    bool lit = true;
    bool texture_was_on = false;
    bool colours_applied = false;
    OpenGL::Face_Culling culling;

    void draw(const Render_Record& r, const OpenGL::Color& face, bool may_cull, bool mirrored) {
        if (r.fourth_list != 0) {
            culling.set(false, false);
            const bool lean = render->lean_program_in_use();
            if (lean) render->use_program(lit);
            GLint use_texture = -1, sampler = -1;
            if (render->shaders_available() && render->program_in_use() != 0) {
                use_texture = glGetUniformLocation(render->program_in_use(), "use_texture");
                sampler = glGetUniformLocation(render->program_in_use(), "texture_sampler");
            }
            if (use_texture >= 0) glUniform1i(use_texture, 1);
            if (sampler >= 0) glUniform1i(sampler, 0);
            glEnable(GL_TEXTURE_2D);
            set_rgb(face);
            glCallList(r.fourth_list);
            if (use_texture >= 0) glUniform1i(use_texture, 0);
            if (!texture_was_on) glDisable(GL_TEXTURE_2D);
            if (lean) render->use_lean_program(lit);
            return;
        }
        if (face.alpha != 255) return;
        culling.set(may_cull && r.closed != 0, mirrored);
        if (r.third_list != 0 && !colours_applied) {
            glCallList(r.third_list);
        } else {
            set_rgb(face);
            call(r.face_list);
        }
    }
};

} // namespace

// A product whose lists were released rebuilds them the first time it is drawn, and takes the
// colouring of the view options.
void IfcRenderer::prepare_product(Ifc_Product& product) {
    if (!product.needs_rebuild) return;
    product.build_render_records();
    if (colouring) colouring(product, view_options.colours);
}

// A frame that will compile products' lists (a model's first picture) begins their checks
// that need no GL on helper threads, ahead of the passes that compile them: the meshes of the
// products the opaque pass will prepare (shown or measured, not outside the view), so that
// products never drawn are not checked again with every frame.
void IfcRenderer::check_meshes_ahead() {
    if (display_list_compiler != &OpenGL::gl_display_lists()) return;
    std::vector<const OpenGL::Solid*> meshes;
    std::vector<OpenGL::Packed_Faces::Owner> packed;
    const OpenGL::Screen_Extent_Test test = extent_test();
    for (Ifc_Product* p : drawable_)
        if (p->needs_rebuild && (shown(*p) || p->measured) &&
            screen_extent(*p, test) != OpenGL::Screen_Extent::outside)
            p->meshes_to_compile(meshes, &packed);
    if (!meshes.empty())
        OpenGL::gl_display_lists().check_ahead(meshes, control_->context(), tree_, false, &packed);
}

void IfcRenderer::begin_lists_ahead(Ifc_Tree& model) {
    lists_ahead_for_workers_ = false;
    // Only for a view that shows: its first frame comes next and ends the run.
    if (!render_ || display_list_compiler != &OpenGL::gl_display_lists() || !control_->isVisible()) return;
    std::vector<const OpenGL::Solid*> meshes;
    std::vector<OpenGL::Packed_Faces::Owner> packed;
    // The products set_tree makes drawable, in its order, and their weight as the frame weighs
    // them for the worker contexts' buffers.
    uint64_t weight = 0;
    for (Smp_Node* n = model.first(); n != nullptr; n = n->next()) {
        auto* node = static_cast<Ifc_Tree_Node*>(n);
        Ifc_Product* product = node->get_product();
        if (product == nullptr || product->split || product->tree_node != node || !product->needs_rebuild)
            continue;
        const std::size_t from = meshes.size();
        product->meshes_to_compile(meshes, &packed);
        if (!shown(*product)) continue;
        for (std::size_t i = from; i < meshes.size(); ++i)
            if (const OpenGL::Solid* mesh = meshes[i]; mesh != nullptr)
                weight += 3 * static_cast<uint64_t>(packed[i] != nullptr ? packed[i]->face_count()
                                                                         : mesh->face_count) +
                          mesh->edges.size();
    }
    // The buffers are made beside the lists when the first frame will want them: a model heavy
    // enough for the workers (taken and not wanted after all, they are deleted).
    const bool with_buffers = frame_workers != 0 && weight >= frame_workers_from;
    lists_ahead_for_workers_ = with_buffers && !meshes.empty();
    if (!meshes.empty())
        OpenGL::gl_display_lists().check_ahead(meshes, control_->context(), &model, with_buffers, &packed);
}

void IfcRenderer::make_workers_ahead() {
    if (frame_workers == 0 || render_ == nullptr || workers_ || workers_made_ahead_ || tree_ == nullptr ||
        !control_->isVisible() || !uses_offscreen_framebuffers())
        return;
    control_->make_current();
    weigh_model_for_workers();
    if (!OpenGL::product_buffers().enabled) return;
    const int samples = render_->samples();
    if (samples != 0 && !workers_take_samples()) return;
    const int count = frame_workers < 0 ? automatic_frame_workers(samples) : std::min(frame_workers, 4);
    if (count <= 0) return;
    // As the first frame would: once a model, from the products in the fitted view (a railway's
    // sleepers below a pixel leave it well below the mark).
    workers_made_ahead_ = true;
    if (frame_weight_for_workers() < frame_workers_from) return;
    make_frame_workers(count, samples);
    workers_ahead_untried_ = true;
    ++workers_made_ahead;
}

void IfcRenderer::end_lists_ahead(const Ifc_Tree* model) {
    OpenGL::gl_display_lists().finish_checks_ahead_of(model);
}

unsigned IfcRenderer::unlit_face_list(Render_Record& r) const {
    unsigned corners = 0;
    if (use_corner_lists)
        corners = corner_lists_compiled_when_drawn_ ? compile_corner_list(r) : r.corner_list;
    return corners != 0 ? corners : r.face_list;
}

void IfcRenderer::load_product_matrix(const Ifc_Product& product) {
    // A product far out is loaded stepped to its first record's origin: its records, mostly of
    // that origin, then change no matrix (a matrix a record costs the driver's state some 10% of
    // the railway sample's frame, 32 km long).
    const OpenGL::Vector3d origin =
        product.solid_records.empty() ? OpenGL::Vector3d(0, 0, 0) : product.solid_records.front().origin;
    product_modelview_ = {camera.modelview, &product.offset_matrix(), origin};
    if (!OpenGL::is_zero_vector(origin)) {
        double m[16];
        OpenGL::record_modelview(product_modelview_, nullptr, origin, m);
        glLoadMatrixd(m);
        return;
    }
    camera.load();
    // A product without an offset matrix of its own is drawn under the camera's as it stands.
    if (product.holds_offset_matrix()) glMultMatrixd(product.offset_matrix().m);
}

void IfcRenderer::load_product_matrix_under(const double modelview[16], const Ifc_Product& product) {
    glLoadMatrixd(modelview);
    glMultMatrixd(product.offset_matrix().m);
    product_modelview_ = {modelview, &product.offset_matrix()};
}

OpenGL::Screen_Extent_Test IfcRenderer::extent_test() const {
    double projection[16];
    camera.projection_matrix(render_->aspect(), projection);
    return OpenGL::Screen_Extent_Test(projection, camera.modelview, render_->viewport_width(),
                                      render_->viewport_height());
}

OpenGL::Screen_Extent IfcRenderer::screen_extent(Ifc_Product& p,
                                                 const OpenGL::Screen_Extent_Test& test) const {
    if (!skip_unseen_detail || p.type_code == ifc_grid || !p.text_objects.empty())
        return OpenGL::Screen_Extent::visible;
    OpenGL::Vector3d lo, hi;
    if (!p.get_mesh_bounds(lo, hi)) return OpenGL::Screen_Extent::visible;
    return p.holds_offset_matrix() ? test.classify(lo, hi, p.offset_matrix()) : test.classify(lo, hi);
}

namespace {

// The colours a product shows when it is drawn as its box: the first record with opaque faces,
// the first one with drawn lines.
struct Stand_In_Colours {
    bool faces = false, edges = false;
    OpenGL::Color face{0, 0, 0, 0}, edge{0, 0, 0, 0};

    void take(const Render_Record& r, const OpenGL::Color& f, const OpenGL::Color& e) {
        if (!faces && f.alpha == 255 && (r.face_list != 0 || r.fourth_list != 0)) {
            faces = true;
            face = f;
        }
        if (!edges && e.alpha == 255 && r.line_list != 0) {
            edges = true;
            edge = e;
        }
    }
};

void box_faces(const OpenGL::Vector3d& a, const OpenGL::Vector3d& b) {
    glBegin(GL_QUADS);
    glNormal3d(0, 0, -1);
    glVertex3d(a.x, a.y, a.z), glVertex3d(a.x, b.y, a.z), glVertex3d(b.x, b.y, a.z),
        glVertex3d(b.x, a.y, a.z);
    glNormal3d(0, 0, 1);
    glVertex3d(a.x, a.y, b.z), glVertex3d(b.x, a.y, b.z), glVertex3d(b.x, b.y, b.z),
        glVertex3d(a.x, b.y, b.z);
    glNormal3d(0, -1, 0);
    glVertex3d(a.x, a.y, a.z), glVertex3d(b.x, a.y, a.z), glVertex3d(b.x, a.y, b.z),
        glVertex3d(a.x, a.y, b.z);
    glNormal3d(0, 1, 0);
    glVertex3d(a.x, b.y, a.z), glVertex3d(a.x, b.y, b.z), glVertex3d(b.x, b.y, b.z),
        glVertex3d(b.x, b.y, a.z);
    glNormal3d(-1, 0, 0);
    glVertex3d(a.x, a.y, a.z), glVertex3d(a.x, a.y, b.z), glVertex3d(a.x, b.y, b.z),
        glVertex3d(a.x, b.y, a.z);
    glNormal3d(1, 0, 0);
    glVertex3d(b.x, a.y, a.z), glVertex3d(b.x, b.y, a.z), glVertex3d(b.x, b.y, b.z),
        glVertex3d(b.x, a.y, b.z);
    glEnd();
}

constexpr uint32_t stand_in_weight = 12;

bool see_through(const OpenGL::Color& c) {
    return c.alpha > 0 && c.alpha < 255;
}

// Whether the transparent pass draws anything of the product: a record whose faces or lines it
// shows see-through. Else weight is the weight of all its records, which the pass counts.
bool shows_see_through(const Ifc_Product& p, uint32_t& weight) {
    weight = 0;
    for (const Render_Record& r : p.solid_records) {
        if (see_through(r.face_colour) || see_through(r.edge_colour)) return true;
        weight += r.draw_weight;
    }
    for (const Item_Record& item : p.item_records) {
        if (item.item_record == nullptr) continue;
        if (see_through(item.face_colour) || see_through(item.edge_colour)) return true;
        weight += item.item_record->draw_weight;
    }
    return false;
}

Stand_In_Colours stand_in_colours(const Ifc_Product& p) {
    Stand_In_Colours colours;
    // Once both are found the later records change nothing.
    for (const Render_Record& r : p.solid_records) {
        colours.take(r, r.face_colour, r.edge_colour);
        if (colours.faces && colours.edges) return colours;
    }
    for (const Item_Record& item : p.item_records) {
        if (item.item_record == nullptr) continue;
        colours.take(*item.item_record, item.face_colour, item.edge_colour);
        if (colours.faces && colours.edges) return colours;
    }
    return colours;
}

// c = a x b, column-major, in floats and in the order of the sums by which the driver joins its
// matrices (row by row, the four products added from the first), so that a box drawn with the
// result lands on the pixels it lands on under the driver's own matrices.
void multiply_as_driver(const float a[16], const float b[16], float c[16]) {
    float out[16];
    for (int i = 0; i < 4; ++i) {
        const float a0 = a[i], a1 = a[4 + i], a2 = a[8 + i], a3 = a[12 + i];
        for (int j = 0; j < 4; ++j)
            out[j * 4 + i] = a0 * b[j * 4] + a1 * b[j * 4 + 1] + a2 * b[j * 4 + 2] + a3 * b[j * 4 + 3];
    }
    std::copy(out, out + 16, c);
}

// The normal matrix the driver gives a program for the modelview m (column-major floats): the
// transpose of the upper 3 x 3 of its inverse, as the driver inverts it. It first sorts the matrix
// by its zeros and ones and, for a 3-D matrix, by its columns' lengths and angles, then inverts by
// that kind: a rotation by its transpose, a uniform scale by the transpose over the first row's
// squared length, a diagonal by reciprocals, any other 3-D matrix by cofactors over the
// determinant; a singular matrix gets the identity. False for the kinds whose inverse is not
// formed this way (projective matrices): their boxes are drawn alone.
bool driver_normal_matrix(const float m[16], float normal[9]) {
    auto at = [&](int row, int column) { return m[column * 4 + row]; };
    auto sq = [](float x) { return x * x; };
    const float eps = sq(1e-6f);
    for (int k : {3, 7, 11})
        if (m[k] != 0.0f) return false;
    if (m[15] != 1.0f) return false;
    float inv[9]; // row-major 3 x 3
    auto identity = [&] {
        for (int k = 0; k < 9; ++k)
            inv[k] = k % 4 == 0 ? 1.0f : 0.0f;
    };
    auto transpose_scaled = [&](float scale, bool scaled) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                inv[r * 3 + c] = scaled ? scale * at(c, r) : at(c, r);
    };
    const bool zero_4 = m[4] == 0.0f, zero_8 = m[8] == 0.0f, zero_1 = m[1] == 0.0f, zero_9 = m[9] == 0.0f,
               zero_2 = m[2] == 0.0f, zero_6 = m[6] == 0.0f;
    const bool no_rotation = zero_4 && zero_8 && zero_1 && zero_9 && zero_2 && zero_6;
    const bool flat = zero_8 && zero_9 && zero_2 && zero_6 && m[10] == 1.0f && m[14] == 0.0f;
    if (no_rotation) {
        // Identity, 2-D or 3-D diagonal: reciprocals of the diagonal (a zero makes it singular).
        const bool two_d = m[10] == 1.0f && m[14] == 0.0f;
        identity();
        if (m[0] != 0.0f && m[5] != 0.0f && (two_d || m[10] != 0.0f)) {
            inv[0] = 1.0f / m[0];
            inv[4] = 1.0f / m[5];
            if (!two_d) inv[8] = 1.0f / m[10];
        }
    } else {
        // A 2-D or 3-D matrix with rotation or shear.
        bool general_scale = false, uniform_scale = false, rotation = false;
        if (flat) {
            const float mm = m[0] * m[0] + m[1] * m[1], m4m4 = m[4] * m[4] + m[5] * m[5],
                        mm4 = m[0] * m[4] + m[1] * m[5];
            general_scale = sq(mm - 1) > eps || sq(m4m4 - 1) > eps;
            rotation = !(sq(mm4) > eps);
        } else {
            const float c1 = m[0] * m[0] + m[1] * m[1] + m[2] * m[2];
            const float c2 = m[4] * m[4] + m[5] * m[5] + m[6] * m[6];
            const float c3 = m[8] * m[8] + m[9] * m[9] + m[10] * m[10];
            const float d1 = m[0] * m[4] + m[1] * m[5] + m[2] * m[6];
            if (sq(c1 - c2) < eps && sq(c1 - c3) < eps) {
                uniform_scale = sq(c1 - 1.0f) > eps;
            } else {
                general_scale = true;
            }
            if (sq(d1) < eps) {
                float cp[3] = {m[1] * m[6] - m[2] * m[5], m[2] * m[4] - m[0] * m[6],
                               m[0] * m[5] - m[1] * m[4]};
                cp[0] = cp[0] - m[8];
                cp[1] = cp[1] - m[9];
                cp[2] = cp[2] - m[10];
                rotation = cp[0] * cp[0] + cp[1] * cp[1] + cp[2] * cp[2] < eps;
            }
        }
        if (general_scale || !rotation) {
            // Cofactors over the determinant, its six products summed positive and negative apart.
            float pos = 0.0f, neg = 0.0f;
            const float terms[6] = {at(0, 0) * at(1, 1) * at(2, 2),  at(1, 0) * at(2, 1) * at(0, 2),
                                    at(2, 0) * at(0, 1) * at(1, 2),  -at(2, 0) * at(1, 1) * at(0, 2),
                                    -at(1, 0) * at(0, 1) * at(2, 2), -at(0, 0) * at(2, 1) * at(1, 2)};
            for (float t : terms) {
                if (t >= 0.0f)
                    pos += t;
                else
                    neg += t;
            }
            float det = pos + neg;
            if (std::fabs(det) < 1e-25f) {
                identity();
            } else {
                det = 1.0f / det;
                inv[0] = (at(1, 1) * at(2, 2) - at(2, 1) * at(1, 2)) * det;
                inv[1] = -(at(0, 1) * at(2, 2) - at(2, 1) * at(0, 2)) * det;
                inv[2] = (at(0, 1) * at(1, 2) - at(1, 1) * at(0, 2)) * det;
                inv[3] = -(at(1, 0) * at(2, 2) - at(2, 0) * at(1, 2)) * det;
                inv[4] = (at(0, 0) * at(2, 2) - at(2, 0) * at(0, 2)) * det;
                inv[5] = -(at(0, 0) * at(1, 2) - at(1, 0) * at(0, 2)) * det;
                inv[6] = (at(1, 0) * at(2, 1) - at(2, 0) * at(1, 1)) * det;
                inv[7] = -(at(0, 0) * at(2, 1) - at(2, 0) * at(0, 1)) * det;
                inv[8] = (at(0, 0) * at(1, 1) - at(1, 0) * at(0, 1)) * det;
            }
        } else if (uniform_scale) {
            float scale = at(0, 0) * at(0, 0) + at(0, 1) * at(0, 1) + at(0, 2) * at(0, 2);
            if (scale == 0.0f) {
                identity();
            } else {
                scale = 1.0f / scale;
                transpose_scaled(scale, true);
            }
        } else {
            transpose_scaled(1.0f, false);
        }
    }
    // The normal matrix's column k is the inverse's row k.
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i)
            normal[k * 3 + i] = inv[k * 3 + i];
    return true;
}

// The modelview of a box as the driver holds it: the camera's floats times the placement's in the
// driver's sums, or the floats of a modelview joined in double precision (loaded as it is).
void joined_modelview(const float camera[16], const OpenGL::Matrix& placement, const double* joined,
                      float modelview[16]) {
    if (joined != nullptr) {
        for (int k = 0; k < 16; ++k)
            modelview[k] = static_cast<float>(joined[k]);
        return;
    }
    float place[16];
    for (int k = 0; k < 16; ++k)
        place[k] = static_cast<float>(placement.m[k]);
    multiply_as_driver(camera, place, modelview);
}

// The boxes of the products below a pixel whose edges the line pass draws, gathered while they
// come one after another in the pass's order and of one colour, and drawn in one call: one draw
// per product (a matrix each) costs the software driver more than the box's twelve lines.
struct Box_Edge_Batch {
    OpenGL::Render* render = nullptr;
    float projection[16], camera[16];
    std::vector<float> boxes;
    OpenGL::Color colour{0, 0, 0, 0};

    // joined, when given, is the whole modelview in double precision (a box far out, given from
    // its own origin), which the driver takes as it is.
    void add(const OpenGL::Vector3d& lo, const OpenGL::Vector3d& hi, const OpenGL::Matrix& placement,
             const OpenGL::Color& c, const double* joined = nullptr) {
        if (!boxes.empty() && (c.red != colour.red || c.green != colour.green || c.blue != colour.blue ||
                               c.alpha != colour.alpha))
            flush();
        colour = c;
        float modelview[16];
        joined_modelview(camera, placement, joined, modelview);
        const std::size_t at = boxes.size();
        boxes.resize(at + 22);
        float* out = boxes.data() + at;
        const double corners[6] = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
        for (int k = 0; k < 6; ++k)
            out[k] = static_cast<float>(corners[k]);
        multiply_as_driver(projection, modelview, out + 6);
    }
    void flush() {
        if (boxes.empty()) return;
        render->set_line_colour(colour);
        render->draw_box_edge_batch(boxes, colour);
        boxes.clear();
    }
};

// The boxes of the products below a pixel whose faces the opaque pass draws, gathered as the
// line pass gathers their edges, each with the normal matrix the driver would light it by.
struct Box_Face_Batch {
    OpenGL::Render* render = nullptr;
    float projection[16], camera[16];
    std::vector<float> boxes;
    OpenGL::Color colour{0, 0, 0, 0};
    // Where a face is sampled within each pixel (its centre, or the multisampled framebuffer's
    // sample positions): boxes that cover none of them are left out (see lights_a_pixel). Empty
    // keeps every box.
    std::vector<std::pair<double, double>> sample_positions;
    double viewport[4] = {0, 0, 0, 0};
    uint64_t left_out = 0;

    // The sampling of the framebuffer bound for drawing, and its viewport.
    void take_sampling() {
        GLint sample_buffers = 1, samples = 0, viewport_box[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_SAMPLE_BUFFERS, &sample_buffers);
        glGetIntegerv(GL_SAMPLES, &samples);
        glGetIntegerv(GL_VIEWPORT, viewport_box);
        std::copy(viewport_box, viewport_box + 4, viewport);
        sample_positions.clear();
        if (sample_buffers == 0) {
            sample_positions.emplace_back(0.5, 0.5);
        } else if (glIsEnabled(GL_MULTISAMPLE) && samples > 0 && samples <= 64) {
            for (GLint i = 0; i < samples; ++i) {
                GLfloat at[2] = {-1, -1};
                glGetMultisamplefv(GL_SAMPLE_POSITION, static_cast<GLuint>(i), at);
                if (!(at[0] >= 0 && at[0] <= 1 && at[1] >= 0 && at[1] <= 1)) {
                    sample_positions.clear();
                    return;
                }
                sample_positions.emplace_back(at[0], at[1]);
            }
        }
    }

    // A face lights only the samples it covers, so a box lights none when its picture holds no
    // sample position of any pixel. The picture is taken from the corners under the joined matrix
    // the driver uses (so its rounding of large coordinates is in it), widened by a thirty-second
    // of a pixel for the driver's own rounding and its snapping of corners to its grid of 1/256
    // pixel. A corner at or behind the eye's plane keeps the box.
    bool lights_a_pixel(const float corners[6], const float mvp[16]) const {
        if (sample_positions.empty()) return true;
        constexpr double margin = 1.0 / 32;
        double x_lo = DBL_MAX, x_hi = -DBL_MAX, y_lo = DBL_MAX, y_hi = -DBL_MAX;
        for (int i = 0; i < 8; ++i) {
            const double p[3] = {corners[(i & 1) ? 3 : 0], corners[(i & 2) ? 4 : 1],
                                 corners[(i & 4) ? 5 : 2]};
            double c[4];
            for (int row = 0; row < 4; ++row)
                c[row] = double(mvp[row]) * p[0] + double(mvp[4 + row]) * p[1] + double(mvp[8 + row]) * p[2] +
                         double(mvp[12 + row]);
            if (!(c[3] > 0)) return true;
            const double x = viewport[0] + (c[0] / c[3] + 1) * viewport[2] / 2;
            const double y = viewport[1] + (c[1] / c[3] + 1) * viewport[3] / 2;
            x_lo = std::min(x_lo, x), x_hi = std::max(x_hi, x);
            y_lo = std::min(y_lo, y), y_hi = std::max(y_hi, y);
        }
        if (!(x_hi - x_lo < 4 && y_hi - y_lo < 4)) return true; // not finite, or not small after all
        for (const auto& [sx, sy] : sample_positions)
            if (std::floor(x_hi + margin - sx) >= std::ceil(x_lo - margin - sx) &&
                std::floor(y_hi + margin - sy) >= std::ceil(y_lo - margin - sy))
                return true;
        return false;
    }

    // False (and nothing gathered) for a box the batch cannot draw as the driver would.
    bool add(const OpenGL::Vector3d& lo, const OpenGL::Vector3d& hi, const OpenGL::Matrix& placement,
             const OpenGL::Color& c, const double* joined = nullptr) {
        float modelview[16], normal[9];
        joined_modelview(camera, placement, joined, modelview);
        if (!driver_normal_matrix(modelview, normal)) return false;
        float box[31];
        const double corners[6] = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
        for (int k = 0; k < 6; ++k)
            box[k] = static_cast<float>(corners[k]);
        multiply_as_driver(projection, modelview, box + 6);
        if (!lights_a_pixel(box, box + 6)) {
            ++left_out;
            return true;
        }
        std::copy(normal, normal + 9, box + 22);
        if (!boxes.empty() && (c.red != colour.red || c.green != colour.green || c.blue != colour.blue))
            flush();
        colour = c;
        boxes.insert(boxes.end(), box, box + 31);
        return true;
    }
    void flush() {
        if (boxes.empty()) return;
        set_rgb(colour);
        render->draw_box_face_batch(boxes);
        boxes.clear();
    }
};

} // namespace

OpenGL::Product_Modelview IfcRenderer::product_modelview_of(const Ifc_Product& p) const {
    return {camera.modelview, &p.offset_matrix()};
}

uint32_t IfcRenderer::draw_stand_in(Ifc_Product& p, bool faces, bool edges, bool own_colours) {
    OpenGL::Vector3d lo, hi;
    if (!p.get_mesh_bounds(lo, hi)) return 0;
    const Stand_In_Colours colours = stand_in_colours(p);
    load_product_matrix(p);
    // A box far out is drawn from a corner of its own, as the product's lists are.
    const OpenGL::Vector3d origin = OpenGL::render_origin_near(lo);
    const OpenGL::Record_Matrix at(product_modelview_, nullptr, origin);
    lo = lo - origin;
    hi = hi - origin;
    if (faces && (colours.faces || !own_colours)) {
        if (own_colours) set_rgb(colours.face);
        box_faces(lo, hi);
    }
    if (edges && (colours.edges || !own_colours)) {
        if (own_colours) render_->set_line_colour(colours.edge);
        render_->draw_box_edges(lo, hi);
    }
    return stand_in_weight;
}

bool IfcRenderer::back_faces_may_go() const {
    return cull_closed_back_faces && !clipping_on() && !view_options.slice_mode();
}

bool IfcRenderer::back_faces_culled(const Render_Record& r, const OpenGL::Color& face, bool colours_applied) {
    // As Opaque_Drawer::draw: textured faces are drawn without culling, see-through ones not in
    // the pass; the per-face colours' list or the face list with it.
    return r.fourth_list == 0 && face.alpha == 255 && r.closed != 0 &&
           ((r.third_list != 0 && !colours_applied) || r.face_list != 0);
}

bool IfcRenderer::opaque_products() {
    if (draw_by_workers()) {
        if (!workers_stand_ins_) return true;
        // The boxes of the products below a pixel, in one go.
        stand_ins_only_ = true;
    }
    const Stand_Ins_Only only(frame, stand_ins_only_);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    Opaque_Drawer drawer;
    drawer.render = render_;
    drawer.lit = !(frame.offscreen && (frame.offscreen_options & offscreen_unlit));
    render_->use_lean_program(drawer.lit);
    drawer.texture_was_on = glIsEnabled(GL_TEXTURE_2D);
    const OpenGL::Screen_Extent_Test test = extent_test();
    const bool culling = back_faces_may_go();
    const bool camera_mirrors = OpenGL::mirrors(camera.modelview);
    Box_Face_Batch batch;
    batch.render = render_;
    const bool batching = batch_box_faces && render_->box_face_batch_ready();
    if (batching) {
        glGetFloatv(GL_PROJECTION_MATRIX, batch.projection);
        camera.load();
        glGetFloatv(GL_MODELVIEW_MATRIX, batch.camera);
        if (leave_out_unlit_boxes) batch.take_sampling();
    }
    const bool done = frame.walk(drawable_.size(), [&](std::size_t i) -> uint32_t {
        Ifc_Product& p = *drawable_[i];
        if (!shown(p) && !p.measured) return 0;
        const OpenGL::Screen_Extent extent = screen_extent(p, test);
        if (extent == OpenGL::Screen_Extent::outside) return 0;
        if (stand_ins_only_ && extent != OpenGL::Screen_Extent::below_a_pixel) return 0;
        prepare_product(p);
        if (extent == OpenGL::Screen_Extent::below_a_pixel) {
            drawer.culling.set(false, false);
            if (batching) {
                OpenGL::Vector3d lo, hi;
                if (!p.get_mesh_bounds(lo, hi)) return 0;
                const Stand_In_Colours colours = stand_in_colours(p);
                // A box far out is given from a corner of its own, as draw_stand_in gives it.
                const OpenGL::Vector3d o = OpenGL::render_origin_near(lo);
                double joined[16];
                if (!OpenGL::is_zero_vector(o))
                    OpenGL::record_modelview(product_modelview_of(p), nullptr, o, joined);
                if (!colours.faces || batch.add(lo - o, hi - o, p.offset_matrix(), colours.face,
                                                OpenGL::is_zero_vector(o) ? nullptr : joined))
                    return stand_in_weight;
            }
            batch.flush();
            return draw_stand_in(p, true, false, true);
        }
        batch.flush();
        drawer.colours_applied = p.colours_applied != 0;
        OpenGL::Vector3d lo, hi;
        const bool may_cull =
            culling && p.get_mesh_bounds(lo, hi) && test.beyond_near_plane(lo, hi, p.offset_matrix());
        const bool mirrored = camera_mirrors != OpenGL::mirrors(p.offset_matrix());
        load_product_matrix(p);
        uint32_t weight = 0;
        for (const Render_Record& r : p.solid_records) {
            const OpenGL::Record_Matrix at(product_modelview_, nullptr, r.origin);
            drawer.draw(r, r.face_colour, may_cull, mirrored);
            weight += r.draw_weight;
        }
        for (const Item_Record& item : p.item_records) {
            if (item.item_record == nullptr) continue;
            const OpenGL::Record_Matrix placed(product_modelview_, &item.matrix, item.item_record->origin);
            drawer.draw(*item.item_record, item.face_colour, may_cull,
                        mirrored != OpenGL::mirrors(item.matrix));
            weight += item.item_record->draw_weight;
        }
        return weight;
    });
    batch.flush();
    // The pass prepared every product whose meshes were checked ahead: the helpers end here, before
    // anything later in the frame (the plug-ins' phase) may change a mesh.
    OpenGL::gl_display_lists().finish_checks_ahead_after_frame_of(tree_);
    unlit_boxes_left_out += batch.left_out;
    drawer.culling.end();
    // What draws after the pass (the plug-ins' phase) finds the full program, as before.
    if (done) render_->use_program(drawer.lit);
    if (stand_ins_only_) after_worker_stand_ins(false);
    stand_ins_only_ = false;
    return done;
}

bool IfcRenderer::product_lines() {
    if (draw_lines_by_workers()) {
        // The workers' stages are over and no time check could cut them: the passes after them get
        // a budget of their own. Otherwise the first check after the stages is always over budget,
        // and the window composes the unfinished picture before the next call draws the last
        // passes in a few milliseconds.
        frame.leave_out_of_budget_so_far();
        after_worker_lines();
        if (!lines_stand_ins_) return true;
        stand_ins_only_ = true;
    }
    const Stand_Ins_Only only(frame, stand_ins_only_);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LEQUAL);
    render_->use_line_program();
    const float width = frame.offscreen && (frame.offscreen_options & offscreen_wide_lines) ? 2.0f : 1.0f;
    glLineWidth(width);
    const OpenGL::Screen_Extent_Test test = extent_test();
    Box_Edge_Batch batch;
    batch.render = render_;
    const bool batching = batch_box_edges && render_->box_edge_batch_ready();
    if (batching) {
        glGetFloatv(GL_PROJECTION_MATRIX, batch.projection);
        camera.load();
        glGetFloatv(GL_MODELVIEW_MATRIX, batch.camera);
    }
    // With samples (and lines neither stippled nor smoothed) a segment lights the same samples
    // either way round, so a second listing of it adds nothing: a product whose box lies wholly in
    // the view volume takes the list of each segment once. A clipped segment's new end is found
    // from its other end, so clipped products (and user clip planes) keep their lists as they are.
    GLint sample_buffers = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sample_buffers);
    const bool once_with_samples = sample_line_lists && sample_buffers > 0 && glIsEnabled(GL_MULTISAMPLE) &&
                                   !glIsEnabled(GL_LINE_SMOOTH) && !glIsEnabled(GL_LINE_STIPPLE) &&
                                   !render_->user_clipping();
    // Where a product culls its closed meshes' back faces, their segments turned away go too.
    const bool culling = once_with_samples && back_faces_may_go();
    double projection[16];
    if (culling) glGetDoublev(GL_PROJECTION_MATRIX, projection);
    const bool done = frame.walk(drawable_.size(), [&](std::size_t i) -> uint32_t {
        Ifc_Product& p = *drawable_[i];
        if (!shown(p)) return 0;
        const OpenGL::Screen_Extent extent = screen_extent(p, test);
        if (extent == OpenGL::Screen_Extent::outside) return 0;
        if (extent == OpenGL::Screen_Extent::below_a_pixel) {
            if (!batching) return draw_stand_in(p, false, true, true);
            OpenGL::Vector3d lo, hi;
            if (!p.get_mesh_bounds(lo, hi)) return 0;
            const Stand_In_Colours colours = stand_in_colours(p);
            const OpenGL::Vector3d o = OpenGL::render_origin_near(lo);
            double joined[16];
            if (!OpenGL::is_zero_vector(o))
                OpenGL::record_modelview(product_modelview_of(p), nullptr, o, joined);
            if (colours.edges)
                batch.add(lo - o, hi - o, p.offset_matrix(), colours.edge,
                          OpenGL::is_zero_vector(o) ? nullptr : joined);
            return stand_in_weight;
        }
        if (stand_ins_only_) return 0;
        batch.flush();
        load_product_matrix(p);
        const bool grid = p.type_code == ifc_grid;
        if (grid) {
            glEnable(GL_LINE_STIPPLE);
            glLineStipple(1, 0xCCCC);
        }
        bool once = false;
        if (once_with_samples && !grid) {
            OpenGL::Vector3d lo, hi;
            once = p.get_mesh_bounds(lo, hi) && test.inside_view_volume(lo, hi, p.offset_matrix());
            products_with_lines_once += once;
        }
        OpenGL::Vector3d lo, hi;
        const bool may_cull =
            once && culling && p.get_mesh_bounds(lo, hi) && test.beyond_near_plane(lo, hi, p.offset_matrix());
        auto lines = [&](const Render_Record& r, const OpenGL::Color& face) {
            if (!once || r.sample_line_list == 0) return call(r.line_list);
            if (may_cull && turned_away_lines_out && back_faces_culled(r, face, p.colours_applied != 0) &&
                draw_turning_away(r.sample_line_list, projection))
                return;
            call(r.sample_line_list);
        };
        uint32_t weight = 0;
        for (const Render_Record& r : p.solid_records) {
            if (r.edge_colour.alpha == 255) {
                const OpenGL::Record_Matrix at(product_modelview_, nullptr, r.origin);
                render_->set_line_colour(r.edge_colour);
                lines(r, r.face_colour);
            }
            weight += r.draw_weight;
        }
        for (const Item_Record& item : p.item_records) {
            if (item.item_record == nullptr || item.edge_colour.alpha != 255) continue;
            const OpenGL::Record_Matrix placed(product_modelview_, &item.matrix, item.item_record->origin);
            render_->set_line_colour(item.edge_colour);
            lines(*item.item_record, item.face_colour);
            weight += item.item_record->draw_weight;
        }
        if (!p.text_objects.empty()) {
            // Texts are given in model coordinates.
            if (!OpenGL::is_zero_vector(product_modelview_.origin)) {
                camera.load();
                glMultMatrixd(p.offset_matrix().m);
            }
            // Texts take their colours from glColor.
            render_->use_lean_program(false);
            draw_product_texts(p);
            render_->use_line_program();
        }
        if (grid) glDisable(GL_LINE_STIPPLE);
        return weight;
    });
    batch.flush();
    glDepthFunc(GL_LESS);
    glLineWidth(1);
    if (done) render_->use_program(false);
    if (stand_ins_only_) after_worker_stand_ins(true);
    stand_ins_only_ = false;
    return done;
}

bool IfcRenderer::draw_turning_away(unsigned list, const double projection[16]) {
    const OpenGL::Product_Buffer* b = OpenGL::product_buffers().find(list);
    if (b == nullptr || b->groups == nullptr || b->strip || b->normals) return false;
    double modelview[16], eye[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    if (!OpenGL::eye_in_list(modelview, projection, eye)) return false;
    line_groups_turned_away +=
        OpenGL::runs_to_draw(*b->groups, static_cast<uint32_t>(b->count), eye, line_firsts_, line_counts_);
    ++lines_drawn_turning_away;
    uint64_t drawn = 0;
    for (int count : line_counts_)
        drawn += static_cast<uint64_t>(count);
    line_ends_turned_away += static_cast<uint64_t>(b->count) - drawn;
    line_ends_turning_away += static_cast<uint64_t>(b->count);
    if (line_counts_.empty()) return true;
    glBindBuffer(GL_ARRAY_BUFFER, b->buffer);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 3 * sizeof(float), nullptr);
    glMultiDrawArrays(GL_LINES, line_firsts_.data(), line_counts_.data(),
                      static_cast<GLsizei>(line_counts_.size()));
    glDisableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

bool IfcRenderer::section_lines() {
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LEQUAL);
    render_->use_program(false);
    const bool done = frame.walk(drawable_.size(), [&](std::size_t i) -> uint32_t {
        Ifc_Product& p = *drawable_[i];
        if (p.section_line_records.empty()) return 0;
        load_product_matrix(p);
        uint32_t weight = 0;
        for (const Render_Record& r : p.section_line_records) {
            const OpenGL::Record_Matrix at(product_modelview_, nullptr, r.origin);
            set_colour(r.edge_colour);
            call(r.line_list);
            weight += r.draw_weight;
        }
        return weight;
    });
    glLineWidth(1);
    glDepthFunc(GL_LESS);
    return done;
}

// The ground grid under (or over) the model, drawn whole: lines every 5, 10 or 100 units.
bool IfcRenderer::ground_grid() {
    if (!view_options.show_grid || scene_min_.x == DBL_MAX) return true;
    const double dx = scene_max_.x - scene_min_.x, dy = scene_max_.y - scene_min_.y;
    const double extent = std::max(dx, dy);
    const double step = extent > 1000 ? 100 : extent > 100 ? 10 : 5;
    const int level = view_options.grid_level;
    const double z = level == 1 ? scene_min_.z : level == 3 ? scene_max_.z : 0.0;
    grid_z_ = z;
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LEQUAL);
    render_->use_program(false);
    // Given from the view's origin, as the measurement marks are: far out the lines lie where the
    // products' lists do.
    const OpenGL::Vector3d o = view_origin();
    load_camera_matrix_at(o);
    glColor3d(0, 1, 0);
    const int nx = static_cast<int>(dx / step), ny = static_cast<int>(dy / step);
    grid_x_.clear();
    grid_y_.clear();
    glBegin(GL_LINES);
    for (int i = 0; i < nx + 4; ++i) {
        const double x = scene_min_.x - step + i * step;
        grid_x_.push_back(x);
        glVertex3d(x - o.x, scene_min_.y - step - o.y, z - o.z);
        glVertex3d(x - o.x, scene_min_.y + (ny + 2) * step - o.y, z - o.z);
    }
    for (int j = 0; j < ny + 4; ++j) {
        const double y = scene_min_.y - step + j * step;
        grid_y_.push_back(y);
        glVertex3d(scene_min_.x - step - o.x, y - o.y, z - o.z);
        glVertex3d(scene_min_.x + (nx + 2) * step - o.x, y - o.y, z - o.z);
    }
    glEnd();
    load_camera_matrix();
    Pass_Counters one;
    frame.pass_time_exceeded(one);
    glDepthFunc(GL_LESS);
    return true;
}

// Pass 11: the box around the selection, enlarged by a tenth of its smallest extent, drawn over
// everything: solid light green under a stippled dark green.
void IfcRenderer::overlay() {
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    load_camera_matrix();
    render_->use_program(false);
    if (!selected_nodes.empty()) {
        if (!selection.selection_extent_set()) selection.update_selection_extent();
        if (selection.selection_extent_set()) {
            OpenGL::Vector3d lo = selection.extent_min, hi = selection.extent_max;
            const double m = 0.1 * std::min({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
            // From the view's origin (near the eye), in double precision far out.
            const OpenGL::Vector3d o = view_origin();
            lo = {lo.x - m - o.x, lo.y - m - o.y, lo.z - m - o.z};
            hi = {hi.x + m - o.x, hi.y + m - o.y, hi.z + m - o.z};
            load_camera_matrix_at(o);
            glDisable(GL_DEPTH_TEST);
            glColor3d(0.5, 1, 0.5);
            render_->draw_box_edges(lo, hi);
            glEnable(GL_LINE_STIPPLE);
            glLineStipple(1, 0xCCCC);
            glColor3d(0, 0.5, 0);
            render_->draw_box_edges(lo, hi);
            glDisable(GL_LINE_STIPPLE);
            glEnable(GL_DEPTH_TEST);
            load_camera_matrix();
        }
    }
    draw_measurement(nullptr);
    glDepthFunc(GL_LESS);
    glEnable(GL_POLYGON_OFFSET_FILL);
}

bool IfcRenderer::transparent_products() {
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    render_->use_program(false);
    const float width = frame.offscreen && (frame.offscreen_options & offscreen_wide_lines) ? 2.0f : 1.0f;
    glLineWidth(width);
    auto draw = [this](Render_Record& r, const OpenGL::Color& face, const OpenGL::Color& edge) {
        if (face.alpha > 0 && face.alpha < 255) {
            set_colour(face);
            call(unlit_face_list(r));
        }
        if (edge.alpha > 0 && edge.alpha < 255) {
            set_colour(edge);
            call(r.line_list);
        }
    };
    const OpenGL::Screen_Extent_Test test = extent_test();
    const bool done = frame.walk(draw_order.size(), [&](std::size_t i) -> uint32_t {
        Ifc_Product& p = *draw_order[i];
        if (!shown(p)) return 0;
        if (screen_extent(p, test) == OpenGL::Screen_Extent::outside) return 0;
        // A product without see-through faces or lines draws nothing here: its matrices are not
        // loaded (far out each record's is joined in double precision) for nothing.
        uint32_t opaque_weight = 0;
        if (!shows_see_through(p, opaque_weight)) return opaque_weight;
        load_product_matrix(p);
        uint32_t weight = 0;
        for (Render_Record& r : p.solid_records) {
            const OpenGL::Record_Matrix at(product_modelview_, nullptr, r.origin);
            draw(r, r.face_colour, r.edge_colour);
            weight += r.draw_weight;
        }
        for (const Item_Record& item : p.item_records) {
            if (item.item_record == nullptr) continue;
            const OpenGL::Record_Matrix placed(product_modelview_, &item.matrix, item.item_record->origin);
            draw(*item.item_record, item.face_colour, item.edge_colour);
            weight += item.item_record->draw_weight;
        }
        return weight;
    });
    glDepthMask(GL_TRUE);
    glLineWidth(1);
    return done;
}

// Pass 14: the selected products' lines seen through everything in front of them.
bool IfcRenderer::selected_lines_through() {
    if (!view_options.selection_lines_through || selected_nodes.empty()) return true;
    glDisable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    render_->use_program(false);
    const bool done = frame.walk(drawable_.size(), [&](std::size_t i) -> uint32_t {
        Ifc_Product& p = *drawable_[i];
        if (p.tree_node == nullptr || !p.tree_node->is_active() || !p.tree_node->is_selected()) return 0;
        load_product_matrix(p);
        uint32_t weight = 0;
        for (const Render_Record& r : p.solid_records) {
            if (r.edge_colour.alpha == 255) {
                const OpenGL::Record_Matrix at(product_modelview_, nullptr, r.origin);
                set_colour(r.edge_colour);
                call(r.line_list);
            }
            weight += r.draw_weight;
        }
        for (const Item_Record& item : p.item_records) {
            if (item.item_record == nullptr || item.edge_colour.alpha != 255) continue;
            const OpenGL::Record_Matrix placed(product_modelview_, &item.matrix, item.item_record->origin);
            set_colour(item.edge_colour);
            call(item.item_record->line_list);
        }
        return weight;
    });
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    return done;
}
