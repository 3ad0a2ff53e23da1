#include "render/label_batch.h"

#include "render/render_context.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>

namespace OpenGL {

namespace {

// Pixels around a label's rectangle in its pictures: the dot at the anchor is 4 pixels wide and
// lines spread half a pixel.
constexpr double picture_margin_px = 3;
constexpr int largest_picture_px = 2048;
// The size on the screen is kept in sixteenths of a pixel per em: labels of one view share it.
constexpr double em_steps_per_px = 16;
// A picture not shown in this many drawing steps is given up once many are kept.
constexpr unsigned picture_keep_steps = 8;
constexpr std::size_t pictures_kept = 128;

// The column-major 4 x 4 matrix times (v, 1); w is returned apart.
Vector3d apply_matrix(const double (&m)[16], const Vector3d& v, double& w) {
    w = m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15];
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12], m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13],
            m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14]};
}

double column_length(const double (&m)[16], int c) {
    return std::sqrt(m[c * 4] * m[c * 4] + m[c * 4 + 1] * m[c * 4 + 1] + m[c * 4 + 2] * m[c * 4 + 2]);
}

// Where the anchor lies in the window and how many pixels one em takes along x and y there (signed,
// as the projection turns them); false when it lies behind the eye.
struct Screen_Place {
    double x = 0, y = 0, per_em_x = 0, per_em_y = 0;
};

bool screen_place(const double (&projection)[16], const GLint (&viewport)[4], const Vector3d& eye,
                  const double (&em)[3], Screen_Place& place) {
    double w = 0, wx = 0, wy = 0;
    const Vector3d a = apply_matrix(projection, eye, w);
    const Vector3d bx = apply_matrix(projection, Vector3d(eye.x + em[0], eye.y, eye.z), wx);
    const Vector3d by = apply_matrix(projection, Vector3d(eye.x, eye.y + em[1], eye.z), wy);
    if (!(w > 0) || !(wx > 0) || !(wy > 0)) return false;
    place.x = viewport[0] + (a.x / w + 1) * viewport[2] / 2;
    place.y = viewport[1] + (a.y / w + 1) * viewport[3] / 2;
    place.per_em_x = (bx.x / wx - a.x / w) * viewport[2] / 2;
    place.per_em_y = (by.y / wy - a.y / w) * viewport[3] / 2;
    return place.per_em_x != 0 && place.per_em_y != 0 && std::isfinite(place.x) && std::isfinite(place.y);
}

} // namespace

Label_Batch::Label_Batch(Render& render) : render_(render) {}

Label_Batch::~Label_Batch() {
    for (auto& [look, picture] : pictures_) {
        const GLuint textures[2] = {picture.faint, picture.solid};
        glDeleteTextures(2, textures);
    }
    release_overlay();
    if (fbo_ != 0) glDeleteFramebuffers(1, &fbo_);
    if (multisample_fbo_ != 0) glDeleteFramebuffers(1, &multisample_fbo_);
    if (multisample_colour_ != 0) glDeleteRenderbuffers(1, &multisample_colour_);
}

Label_Batch::Gathered& Label_Batch::gather(const Label& label, const Vector3d& position, double size) {
    double m[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    Gathered& g = labels_.emplace_back();
    g.has_title = label.title != nullptr && !label.title->empty();
    g.has_subtitle = label.subtitle != nullptr && !label.subtitle->empty();
    if (g.has_title) g.title = *label.title;
    if (g.has_subtitle) g.subtitle = *label.subtitle;
    g.rgb[0] = label.red, g.rgb[1] = label.green, g.rgb[2] = label.blue;
    g.callout = label.callout;
    g.below = label.below;
    double w = 0;
    g.eye = apply_matrix(m, position, w);
    // The label faces the viewer but keeps the modelview's scale (Render::billboard).
    for (int c = 0; c < 3; ++c)
        g.em[c] = size * column_length(m, c);
    return g;
}

namespace {

bool draws_something(const Label& label) {
    return (label.title != nullptr && !label.title->empty()) ||
           (label.subtitle != nullptr && !label.subtitle->empty());
}

} // namespace

void Label_Batch::add(const Label& label, const Vector3d& position, double size) {
    if (draws_something(label)) gather(label, position, size);
}

void Label_Batch::add_shape(const Label& label, const Vector3d& position, double size,
                            const std::uint8_t (&rgb)[3]) {
    if (!draws_something(label)) return;
    Gathered& g = gather(label, position, size);
    g.shape = true;
    std::copy(rgb, rgb + 3, g.rgb);
}

Label Label_Batch::view_of(const Gathered& g) const {
    Label label;
    label.title = g.has_title ? &g.title : nullptr;
    label.subtitle = g.has_subtitle ? &g.subtitle : nullptr;
    label.red = g.rgb[0], label.green = g.rgb[1], label.blue = g.rgb[2];
    label.callout = g.callout;
    label.below = g.below;
    return label;
}

void Label_Batch::draw() {
    if (labels_.empty()) return;
    ++draws_;
    double projection[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    std::vector<Shown> quads;
    std::vector<const Gathered*> one_by_one;
    for (const Gathered& g : labels_) {
        if (g.shape) continue;
        Screen_Place place;
        const bool seen = screen_place(projection, viewport, g.eye, g.em, place);
        Picture* picture = use_pictures && seen ? picture_for(g, std::fabs(place.per_em_y)) : nullptr;
        if (picture == nullptr) {
            if (seen || !use_pictures) one_by_one.push_back(&g);
            continue;
        }
        // The anchor on the corner of a pixel, as in the picture: picture pixels are then window
        // pixels, and the label is the one drawn there, at most half a pixel from its place.
        const double unit_x = g.em[0] / place.per_em_x, unit_y = g.em[1] / place.per_em_y;
        const double left = std::round(place.x) - picture->anchor_x,
                     bottom = std::round(place.y) - picture->anchor_y;
        const Vector3d origin(g.eye.x + (left - place.x) * unit_x, g.eye.y + (bottom - place.y) * unit_y,
                              g.eye.z);
        for (std::size_t part = 0; part < picture->parts.size(); ++part) {
            Shown& q = quads.emplace_back();
            q.picture = picture;
            q.part = part;
            q.unit_x = unit_x, q.unit_y = unit_y;
            q.origin = origin;
            // Far outside any window when clamped.
            q.left = static_cast<int>(std::clamp(left, -1e9, 1e9));
            q.bottom = static_cast<int>(std::clamp(bottom, -1e9, 1e9));
        }
    }
    // Labels of one look together: one texture each, and the same order in both ways of drawing.
    std::stable_sort(quads.begin(), quads.end(),
                     [](const Shown& a, const Shown& b) { return a.picture < b.picture; });
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    if (!quads.empty() && !draw_overlay(quads)) draw_pictures(quads);
    for (const Gathered* g : one_by_one)
        draw_one(*g);
    draw_shapes();
    glPopMatrix();
    labels_.clear();
    forget_old_pictures();
}

namespace {

// A part of the picture of a label where it is shown.
template <typename Shown> void picture_quad(const Shown& q) {
    const double w = q.picture->width, h = q.picture->height;
    const std::array<double, 4>& r = q.picture->parts[q.part];
    const double xs[4] = {r[0], r[2], r[2], r[0]}, ys[4] = {r[1], r[1], r[3], r[3]};
    for (int c = 0; c < 4; ++c) {
        glTexCoord2d(xs[c] / w, ys[c] / h);
        glVertex3d(q.origin.x + xs[c] * q.unit_x, q.origin.y + ys[c] * q.unit_y, q.origin.z);
    }
}

} // namespace

void Label_Batch::draw_pictures(const std::vector<Shown>& quads) {
    auto in_turn = [&quads](bool faint) {
        const Picture* bound = nullptr;
        for (const Shown& q : quads) {
            if (q.picture != bound) {
                if (bound != nullptr) glEnd();
                bound = q.picture;
                glBindTexture(GL_TEXTURE_2D, faint ? bound->faint : bound->solid);
                glBegin(GL_QUADS);
            }
            picture_quad(q);
        }
        if (bound != nullptr) glEnd();
    };
    const unsigned program = render_.program_in_use();
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT);
    if (render_.shaders_available()) glUseProgram(0);
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // The pictures hold colours times their alpha.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // The boxes seen through whatever is in front, faintly; then the labels solid where nothing is,
    // writing depth only where the picture is. Where nothing is in front the solid label covers
    // the faint box: the faint pass is tested against the scene and passed over there.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_GREATER);
    glDepthMask(GL_FALSE);
    in_turn(true);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0);
    in_turn(false);
    glPopAttrib();
    if (render_.shaders_available()) render_.return_to_program(program);
}

// A label without a picture (one too large for one, or pictures not used): as Render::draw_label
// draws it, under a modelview that puts it where the gathered one was.
void Label_Batch::draw_one(const Gathered& g) {
    glPushMatrix();
    glTranslated(g.eye.x, g.eye.y, g.eye.z);
    glScaled(g.em[0], g.em[1], g.em[2]);
    render_.draw_label(view_of(g), 1.0, false);
    glPopMatrix();
}

namespace {

// What the window position of a shape's corner needs of the projection: x from x and z alone, y
// from y and z, depth and w from z (no clip plane, no culling, which could keep a nearer box from
// covering what it covers).
bool boxes_can_be_cut(const double (&p)[16]) {
    if (p[1] != 0 || p[2] != 0 || p[3] != 0 || p[4] != 0 || p[6] != 0 || p[7] != 0 || p[0] == 0 || p[5] == 0)
        return false;
    for (int i = 0; i < 6; ++i)
        if (glIsEnabled(GL_CLIP_PLANE0 + i)) return false;
    return !glIsEnabled(GL_CULL_FACE);
}

} // namespace

// Nearest first: what lies behind a shape drawn already is passed over before it is shaded. The
// boxes of labels stacked a pixel or two apart hide all but slivers of each other, so each box is
// drawn only in the pieces no nearer box covers wholly; the pieces' edges are the box's own or lie
// between pixels, so the image is the one the whole boxes gave.
void Label_Batch::draw_shapes() {
    std::vector<const Gathered*> shapes;
    for (const Gathered& g : labels_)
        if (g.shape) shapes.push_back(&g);
    if (shapes.empty()) return;
    std::stable_sort(shapes.begin(), shapes.end(),
                     [](const Gathered* a, const Gathered* b) { return a->eye.z > b->eye.z; });
    double p[16];
    glGetDoublev(GL_PROJECTION_MATRIX, p);
    GLint viewport[4], depth_bits = 0;
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_DEPTH_BITS, &depth_bits);
    // The depths are compared as the depth buffer holds them: found in a buffer of the same 24 bits.
    std::vector<std::uint32_t> depths;
    std::vector<std::uint8_t> seen;
    std::vector<double> eye_z;
    for (const Gathered* g : shapes)
        eye_z.push_back(g->eye.z);
    bool cut = cut_boxes && shapes.size() > 1 && depth_bits == 24 && boxes_can_be_cut(p) &&
               point_depths(eye_z, p, depths, seen);
    std::vector<std::vector<Vector2d>> corners(shapes.size());
    std::vector<Shape_Box> boxes(shapes.size());
    const double nan = std::nan("");
    auto window_x = [&](double x, double z, double w) {
        return viewport[0] + ((p[0] * x + p[8] * z + p[12]) / w + 1) * viewport[2] / 2;
    };
    auto window_y = [&](double y, double z, double w) {
        return viewport[1] + ((p[5] * y + p[9] * z + p[13]) / w + 1) * viewport[3] / 2;
    };
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const Gathered& g = *shapes[i];
        corners[i] = render_.label_triangles(view_of(g));
        Shape_Box& b = boxes[i];
        const double w = p[11] * g.eye.z + p[15];
        if (!cut || corners[i].size() < 6 || !(w > 0) || seen[i] == 0) {
            // Drawn whole; in the depths' order where it stands, it cuts nothing.
            b.x0 = b.x1 = b.y0 = b.y1 = nan;
            b.depth = i > 0 ? boxes[i - 1].depth : 0;
            continue;
        }
        const Vector2d lo = corners[i][0], hi = corners[i][2];
        const double xa = window_x(g.eye.x + lo.x * g.em[0], g.eye.z, w),
                     xb = window_x(g.eye.x + hi.x * g.em[0], g.eye.z, w),
                     ya = window_y(g.eye.y + lo.y * g.em[1], g.eye.z, w),
                     yb = window_y(g.eye.y + hi.y * g.em[1], g.eye.z, w);
        b.x0 = std::min(xa, xb), b.x1 = std::max(xa, xb);
        b.y0 = std::min(ya, yb), b.y1 = std::max(ya, yb);
        b.depth = depths[i];
    }
    std::vector<Box_Piece> pieces;
    if (cut)
        cut = visible_box_pieces(boxes, Overlay_Area{viewport[0], viewport[1], viewport[2], viewport[3]},
                                 pieces);
    if (!cut)
        for (Shape_Box& b : boxes)
            b.x0 = nan;
    glPushAttrib(GL_DEPTH_BUFFER_BIT);
    glDepthFunc(GL_LEQUAL);
    glBegin(GL_TRIANGLES);
    std::size_t next_piece = 0;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const Gathered& g = *shapes[i];
        glColor4ub(g.rgb[0], g.rgb[1], g.rgb[2], 255);
        auto vertex = [&g](const Vector2d& c) {
            glVertex3d(g.eye.x + c.x * g.em[0], g.eye.y + c.y * g.em[1], g.eye.z);
        };
        if (std::isnan(boxes[i].x0)) {
            for (const Vector2d& c : corners[i])
                vertex(c);
            continue;
        }
        // The box's pieces, then its pointer whole.
        const Vector2d lo = corners[i][0], hi = corners[i][2];
        const double w = p[11] * g.eye.z + p[15];
        const bool x_turned =
            window_x(g.eye.x + lo.x * g.em[0], g.eye.z, w) > window_x(g.eye.x + hi.x * g.em[0], g.eye.z, w);
        const bool y_turned =
            window_y(g.eye.y + lo.y * g.em[1], g.eye.z, w) > window_y(g.eye.y + hi.y * g.em[1], g.eye.z, w);
        const double own_left = g.eye.x + (x_turned ? hi.x : lo.x) * g.em[0],
                     own_right = g.eye.x + (x_turned ? lo.x : hi.x) * g.em[0],
                     own_bottom = g.eye.y + (y_turned ? hi.y : lo.y) * g.em[1],
                     own_top = g.eye.y + (y_turned ? lo.y : hi.y) * g.em[1];
        auto eye_x = [&](int x) {
            return ((double(x - viewport[0]) * 2 / viewport[2] - 1) * w - p[8] * g.eye.z - p[12]) / p[0];
        };
        auto eye_y = [&](int y) {
            return ((double(y - viewport[1]) * 2 / viewport[3] - 1) * w - p[9] * g.eye.z - p[13]) / p[5];
        };
        for (; next_piece < pieces.size() && pieces[next_piece].box == i; ++next_piece) {
            const Box_Piece& piece = pieces[next_piece];
            const double l = piece.own_left ? own_left : eye_x(piece.x0),
                         r = piece.own_right ? own_right : eye_x(piece.x1),
                         b = piece.own_bottom ? own_bottom : eye_y(piece.y0),
                         t = piece.own_top ? own_top : eye_y(piece.y1);
            for (const auto& [x, y] : {std::pair{l, b}, {r, b}, {r, t}, {l, b}, {r, t}, {l, t}})
                glVertex3d(x, y, g.eye.z);
        }
        for (std::size_t c = 6; c < corners[i].size(); ++c)
            vertex(corners[i][c]);
    }
    glEnd();
    glPopAttrib();
}

Label_Batch::Picture* Label_Batch::picture_for(const Gathered& g, double em) {
    if (!render_.framebuffers_available() || !(em * em_steps_per_px < largest_picture_px * em_steps_per_px))
        return nullptr;
    const long steps = std::max(1L, std::lround(em * em_steps_per_px));
    const std::uint32_t rgb =
        std::uint32_t(g.rgb[0]) | std::uint32_t(g.rgb[1]) << 8 | std::uint32_t(g.rgb[2]) << 16;
    const Look look{g.title, g.subtitle, g.has_title, g.has_subtitle, rgb, g.callout, g.below, steps};
    auto found = pictures_.find(look);
    if (found == pictures_.end()) {
        Picture picture;
        picture.em_pixels = static_cast<double>(steps) / em_steps_per_px;
        // A label that cannot have a picture is remembered as one without textures.
        if (!make_picture(g, picture)) picture.faint = picture.solid = 0;
        found = pictures_.emplace(look, picture).first;
    }
    found->second.last_used = draws_;
    return found->second.faint != 0 ? &found->second : nullptr;
}

namespace {

// The pieces of rectangle a outside rectangle b (left, bottom, right, top), none empty.
std::vector<std::array<double, 4>> outside_of(const std::array<double, 4>& a,
                                              const std::array<double, 4>& b) {
    std::vector<std::array<double, 4>> pieces;
    auto add = [&pieces](double x0, double y0, double x1, double y1) {
        if (x0 < x1 && y0 < y1) pieces.push_back({x0, y0, x1, y1});
    };
    const double y0 = std::max(a[1], b[1]), y1 = std::min(a[3], b[3]);
    add(a[0], a[1], a[2], std::min(a[3], b[1]));
    add(a[0], std::max(a[1], b[3]), a[2], a[3]);
    add(a[0], y0, std::min(a[2], b[0]), y1);
    add(std::max(a[0], b[2]), y0, a[2], y1);
    return pieces;
}

} // namespace

// Where a picture has pixels: its box with the outline, and about the anchor the dot, the line or
// the pointer that leads to the box's nearest corner (within a pointer's leg of it). Empty margins
// are left out, so that they cost nothing to draw.
void Label_Batch::set_parts(Picture& picture, const Vector2d& box_lo, const Vector2d& box_hi, bool below) {
    const double em = picture.em_pixels, ax = picture.anchor_x, ay = picture.anchor_y;
    // The outline and its multisampled edge lie within two pixels of the box's edge.
    constexpr double edge = 2, dot = picture_margin_px, leg = 0.225;
    const std::array<double, 4> box{
        std::floor(ax + box_lo.x * em - edge), std::floor(ay + box_lo.y * em - edge),
        std::ceil(ax + box_hi.x * em + edge), std::ceil(ay + box_hi.y * em + edge)};
    const double corner_x = ax + box_lo.x * em, corner_y = ay + (below ? box_hi.y : box_lo.y) * em;
    const double reach = leg * em + edge;
    const std::array<double, 4> pointer{
        std::floor(std::min(ax - dot, corner_x - reach)), std::floor(std::min(ay - dot, corner_y - reach)),
        std::ceil(std::max(ax + dot, corner_x + reach)), std::ceil(std::max(ay + dot, corner_y + reach))};
    picture.parts = {box};
    for (const std::array<double, 4>& piece : outside_of(pointer, box))
        picture.parts.push_back(piece);
    for (std::array<double, 4>& part : picture.parts) {
        part[0] = std::clamp(part[0], 0.0, double(picture.width)),
        part[2] = std::clamp(part[2], 0.0, double(picture.width));
        part[1] = std::clamp(part[1], 0.0, double(picture.height)),
        part[3] = std::clamp(part[3], 0.0, double(picture.height));
    }
}

bool Label_Batch::make_picture(const Gathered& g, Picture& picture) {
    Vector2d lo, hi, box_lo, box_hi;
    if (!render_.label_bounds(view_of(g), lo, hi, box_lo, box_hi)) return false;
    const double em = picture.em_pixels;
    picture.width = static_cast<int>(std::ceil((hi.x - lo.x) * em + 2 * picture_margin_px)) + 1;
    picture.height = static_cast<int>(std::ceil((hi.y - lo.y) * em + 2 * picture_margin_px)) + 1;
    if (picture.width > largest_picture_px || picture.height > largest_picture_px) return false;
    picture.anchor_x = std::ceil(picture_margin_px - lo.x * em);
    picture.anchor_y = std::ceil(picture_margin_px - lo.y * em);
    set_parts(picture, box_lo, box_hi, g.below);
    // One picture pixel to one window pixel: the nearest keeps texts and lines as sharp as drawn.
    picture.faint = make_rgba_texture(picture.width, picture.height, nullptr, true);
    picture.solid = make_rgba_texture(picture.width, picture.height, nullptr, true);
    render_part(g, picture, picture.faint, static_cast<int>(Label_Part::faint));
    render_part(g, picture, picture.solid, static_cast<int>(Label_Part::solid));
    return true;
}

// Draws one part of the label into the texture, anchored at the picture's anchor, over transparent
// black; colours are stored times their alpha, so that the picture blends as the parts did.
void Label_Batch::render_part(const Gathered& g, const Picture& picture, unsigned texture, int part) {
    GLint draw_fbo = 0, read_fbo = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_fbo);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fbo);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    const int w = picture.width, h = picture.height;
    if (fbo_ == 0) glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    // With a multisampled view the picture is drawn with as many samples and resolved into the texture.
    const int samples = render_.samples();
    if (samples > 0) {
        if (multisample_width_ < w || multisample_height_ < h) {
            if (multisample_fbo_ == 0) glGenFramebuffers(1, &multisample_fbo_);
            if (multisample_colour_ == 0) glGenRenderbuffers(1, &multisample_colour_);
            multisample_width_ = std::max(multisample_width_, w);
            multisample_height_ = std::max(multisample_height_, h);
            glBindRenderbuffer(GL_RENDERBUFFER, multisample_colour_);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, multisample_width_,
                                             multisample_height_);
            glBindRenderbuffer(GL_RENDERBUFFER, 0);
            glBindFramebuffer(GL_FRAMEBUFFER, multisample_fbo_);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                      multisample_colour_);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, multisample_fbo_);
    }
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glViewport(0, 0, w, h);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    for (int i = 0; i < 6; ++i)
        glDisable(GL_CLIP_PLANE0 + i);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_LINE_STIPPLE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glTranslated(picture.anchor_x, picture.anchor_y, 0);
    const unsigned program = render_.program_in_use();
    render_.use_program(false);
    render_.draw_label_part(view_of(g), picture.em_pixels, static_cast<Label_Part>(part));
    if (render_.shaders_available()) render_.return_to_program(program);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    if (samples > 0) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, multisample_fbo_);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    // The buffers first: the draw and read buffers that the attributes bring back belong to them.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_fbo));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_fbo));
    glPopAttrib();
}

void Label_Batch::forget_old_pictures() {
    if (pictures_.size() <= pictures_kept) return;
    for (auto it = pictures_.begin(); it != pictures_.end();) {
        if (it->second.last_used + picture_keep_steps >= draws_) {
            ++it;
            continue;
        }
        const GLuint textures[2] = {it->second.faint, it->second.solid};
        glDeleteTextures(2, textures);
        it = pictures_.erase(it);
    }
}

} // namespace OpenGL
