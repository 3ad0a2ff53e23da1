// The render context's texts and labels in the scene.
#include "render/render_context.h"

#include "render/draw_font.h"
#include "render/label_batch.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace OpenGL {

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
                             const std::u32string& third, const std::u32string& unit, double size,
                             const Color& colour, uint8_t box_alpha) {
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
    bold_font_->prepare(unit);
    const double unit_width = bold_font_->measure(unit).x;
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
    bold_font_->draw(unit);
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
    double title_x = 0, subtitle_x = 0; // each text's pen, so that its ink starts at the same room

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
    // Each text is measured by its ink in the font that draws it, so that the box leaves side of its
    // colour on both sides of the longer line whatever the side bearings of its first and last letters
    // (a little more than the bearings of common letters left before: the outline takes its width).
    constexpr double side = 0.35;
    Vector2d t(0, 0), s(0, 0), t_ink(0, 0), s_ink(0, 0);
    if (shape.has_title) {
        bold->prepare(*label.title);
        t = bold->measure(*label.title);
        t_ink = bold->ink(*label.title);
    }
    if (shape.has_subtitle) {
        normal->prepare(*label.subtitle);
        s = normal->measure(*label.subtitle);
        s_ink = normal->ink(*label.subtitle);
    }
    const double h = std::max(t.y, s.y);
    const bool two_lines = shape.has_title && shape.has_subtitle;
    shape.w = std::max(t_ink.y - t_ink.x, s_ink.y - s_ink.x) + 2 * side;
    shape.title_x = side - t_ink.x;
    shape.subtitle_x = side - s_ink.x;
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
    if (!faint && !label.callout) {
        glPointSize(4);
        polygon(GL_POINTS, {{-r, shape.anchor_y()}});
        glPointSize(1);
        polygon(GL_LINES, {{-r, shape.anchor_y()}, {0, label.below ? shape.h : 0}});
    }
    // The texts too are seen through what lies in front, so that a label behind an object reads.
    glColor4d(0, 0, 0, faint ? 0.8 : 1.0);
    if (shape.has_title) {
        glPushMatrix();
        move_to(shape.title_x, shape.title_y);
        bold_font_->draw(*label.title);
        glPopMatrix();
    }
    if (shape.has_subtitle) {
        glPushMatrix();
        move_to(shape.subtitle_x, 1.5 * q);
        normal_font_->draw(*label.subtitle);
        glPopMatrix();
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
