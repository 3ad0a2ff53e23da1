// The exports with which a plug-in draws into the 3D view from its on_draw
// callback: points, lines, images, spheres, view cones, icons and labels. The view
// calls on_draw once per drawing phase; each mark belongs to the phases its
// colour decides (opaque marks with the opaque scene, translucent ones in the
// overlay) and, when the plug-in gave it a draw-object id, to the identification
// pass, where it is drawn in the colour that names it so that a click reaches the
// plug-in.
#include "plugins/plugin_api.h"

#include "geometry/solid.h"
#include "model/core/ifc_placements.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_solid_iterator.h"
#include "model/product/ifc_tree_node.h"
#include "plugins/detail/api_calls.h"
#include "plugins/detail/gathered_marks.h"
#include "plugins/detail/picture_files.h"
#include "plugins/detail/unguarded_calls.h"
#include "plugins/generated/api_operations.h"
#include "plugins/plugin_draw_records.h"
#include "plugins/plugin_ui.h"
#include "render/ifc_renderer.h"
#include "render/label_batch.h"
#include "render/opengl_control.h"
#include "render/pick_ids.h"
#include "render/render_context.h"

#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtGui/QOpenGLContext>
#include <QtGui/QOpenGLFunctions>

#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <string>

#include <GL/gl.h>
#include <GL/glu.h>

#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif
#ifndef GL_POINT_SPRITE
// The gl.h that ships with Windows stops at OpenGL 1.1, so the newer names are defined here when
// the header lacks them.
#define GL_POINT_SPRITE 0x8861
#define GL_COORD_REPLACE 0x8862
#endif

namespace plugin {

namespace {

using OpenGL::Vector3d;

constexpr double pi = 3.141592653589793;

Vector3d vec(const double (&v)[3]) {
    return {v[0], v[1], v[2]};
}

Vector3d times(const Vector3d& v, double s) {
    return {v.x * s, v.y * s, v.z * s};
}

// The lowest corner of the object's box (the origin while it has none); false when
// the id names no product.
bool anchor_of(const Plugin& p, std::uint64_t id, Vector3d& anchor) {
    Ifc_Product* product = product_of(p, id);
    if (product == nullptr) return false;
    Vector3d lo, hi;
    product->get_bounding_box(lo, hi);
    // get_bounding_box leaves DBL_MAX in lo when the object has no box. Used as it stands, that
    // value would throw the mark out of any view, so such an object anchors its marks at the
    // origin.
    anchor = lo.x == DBL_MAX ? Vector3d{0, 0, 0} : lo;
    return true;
}

// An absolute point as plug-ins give it, in the view's coordinates.
Vector3d shifted(const double (&v)[3]) {
    // Only absolute points need this step: an anchor comes from the product's own box, which is
    // already in the view's coordinates.
    return vec(v) - coordinate_offset;
}

// The phase as the marks below use it: 0 opaque faces, 1 opaque lines, edges and points, 2 the
// translucent overlay, 3 the identification image.
int phase(const Plugin& p) {
    return p.container->draw_pass;
}

// The point the marks of the running drawing step are given relative to: the view loaded its
// camera's matrix stepped there (IfcRenderer::plugin_marks_origin).
Vector3d marks_origin(const Plugin& p) {
    const IfcRenderer* view = view_of(p);
    return view != nullptr ? view->plugin_marks_origin : Vector3d(0, 0, 0);
}

// While this holds, marks keep the depth test: no mode puts a point or icon on top of the scene,
// and no faint second copy of it is drawn.
bool flat_view(const Plugin& p) {
    return p.container->draw_keep_depth != 0;
}

// The colour that names the plug-in's current draw-object id in the identification image.
void identification_rgb(const Plugin& p, std::uint8_t (&rgb)[3]) {
    rgb[0] = rgb[1] = rgb[2] = 255;
    // The index is the container's base plus the plug-in's own id: a base of 1000 and an id of 5
    // are encoded as 1005. The id 0 means that the plug-in gave none, and most marks test for it
    // before they come here.
    const std::uint32_t base = static_cast<std::uint32_t>(p.container->draw_base);
    encode_pick_index(base + p.draw_object_id, rgb);
}

void identification_colour(const Plugin& p) {
    std::uint8_t rgb[3];
    identification_rgb(p, rgb);
    // Alpha is 255 whatever the mark's own alpha is: a blended colour would decode to another
    // index.
    glColor4ub(rgb[0], rgb[1], rgb[2], 255);
}

// Whether the plug-in's own on_draw runs. A mark asked for elsewhere (a click, a timer) was drawn
// into no frame, with the state of the last frame's phase, or answered "drawn" for an image,
// without a word: it is refused and logged.
bool inside_on_draw(const Plugin& p, const char* function) {
    if (p.drawing) return true;
    log_refused_call(p, function, "outside on_draw",
                     "draw inside on_draw; invalidate has the view draw a frame and call it");
    return false;
}

// A mark of a NaN or an infinity (a record left unset, a division by zero in the plug-in) was
// handed to GL and drew nothing, or a sphere over the whole view, with no word to the author.
bool finite_mark(const Plugin& p, const char* function, std::initializer_list<double> numbers) {
    // The list is handed on as pointer and count, which is valid only during this call, so
    // finite_numbers has to be done with it when it returns.
    return finite_numbers(p, function, numbers.begin(), numbers.size(),
                          "pass a record of finite numbers (offsets and points in metres)");
}

// Any mark but a point or a label: what was gathered before it is drawn first.
void before_mark(const Plugin& p) {
    draw_gathered_marks(*p.container);
}

// Whether an item of alpha a belongs to the phase; opaque_phase is the phase of opaque items.
bool admitted(const Plugin& p, std::uint8_t alpha, int opaque_phase) {
    // A mark of alpha 255 is drawn in opaque_phase alone and one of alpha 254 in phase 2 alone, so
    // no mark is blended over itself. Phase 3 ignores alpha and asks only whether there is an id
    // to name.
    const int k = phase(p);
    if (k == 3) return p.draw_object_id != 0;
    return alpha < 255 ? k == 2 : k == opaque_phase;
}

// For marks that admitted has let through: in phase 3 the record's colour is replaced by the one
// that names the draw-object id.
void colour(const Plugin& p, const std::uint8_t (&rgba)[4]) {
    if (phase(p) == 3)
        identification_colour(p);
    else
        glColor4ub(rgba[0], rgba[1], rgba[2], rgba[3]);
}

// Values outside the ranges are ignored, not clamped: a width of 0 or 9 keeps the current width,
// and a stipple of 0 or 4 gives a solid line. Each call needs end_line_style after the lines, or
// the style carries over to whatever is drawn next.
void line_style(std::int32_t width, std::int32_t stipple) {
    if (width >= 1 && width <= 5) glLineWidth(static_cast<float>(width));
    if (stipple >= 1 && stipple <= 3) {
        // The stipple value is the repeat factor, so 3 gives dashes three times as long as 1.
        glEnable(GL_LINE_STIPPLE);
        glLineStipple(stipple, 0xCCCC);
    }
}

void end_line_style() {
    glLineWidth(1);
    glDisable(GL_LINE_STIPPLE);
}

// Coordinates become floats here, so marks_origin must be subtracted before, while they are still
// doubles. Around 1,000,000 m neighbouring floats lie 0.0625 m apart, and a mark sent with its
// full coordinates would visibly jump.
void vertex(const Vector3d& v) {
    glVertex3f(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}

// The fixed-function texturing used for pictures and icons takes effect only while no shader
// program is bound. The call goes through Qt's function table because glUseProgram is newer than
// OpenGL 1.1.
void no_program() {
    if (QOpenGLContext* context = QOpenGLContext::currentContext()) context->functions()->glUseProgram(0);
}

// The counterpart of no_program: it has the view's render context bind its own program again for
// the marks that follow.
void plain_program(const Plugin& p) {
    IfcRenderer* view = view_of(p);
    if (view != nullptr && view->render() != nullptr) view->render()->use_program(false);
}

// A 2D texture of RGBA8 pixels, clamped and linearly filtered.
GLuint make_texture(const QImage& pixels) {
    // The pixels must already be in a format of four bytes each. QImage aligns its rows to four
    // bytes, so such rows have no padding and can be uploaded as one block.
    return OpenGL::make_rgba_texture(pixels.width(), pixels.height(), pixels.constBits(), false);
}

// A textured quad of the picture at centre; false when the data is no picture.
bool draw_picture(const void* data, std::int32_t length, const Vector3d& centre, const Vector3d& facing,
                  const Vector3d& up, double size) {
    // loadFromData recognises the format from the bytes themselves, so this one function serves
    // pictures from memory and from files.
    if (data == nullptr || length <= 0) return false;
    QImage image;
    if (!image.loadFromData(static_cast<const uchar*>(data), length) || image.width() == 0 ||
        image.height() == 0)
        return false;
    // Rows from the bottom up, as GL reads them.
    const QImage pixels = image.convertToFormat(QImage::Format_RGBA8888).mirrored();
    // The texture lives for this one call and is deleted at the end, so a picture is decoded and
    // uploaded again each time it is drawn. Icons keep theirs.
    GLuint texture = make_texture(pixels);
    glBindTexture(GL_TEXTURE_2D, texture);
    // size is the height, and the width follows from the picture's proportions: 200 by 100 pixels
    // at size 2 become a quad 4 wide and 2 high.
    const double height = size, width = size * image.width() / image.height();
    // With up (0,1,0) and facing (0,0,1) this gives (1,0,0), the right-hand side for a viewer whom
    // the picture faces. Neither vector is normalised, so only perpendicular unit vectors give the
    // size asked for.
    const Vector3d right = OpenGL::cross(up, facing);
    const Vector3d r = times(right, width / 2), u = times(up, height / 2);
    no_program();
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // White, because the default texture environment multiplies the texture by the current colour.
    glColor4ub(255, 255, 255, 255);
    glBegin(GL_QUADS);
    // Texture row 0 is the picture's bottom row after the mirroring, so t = 1 belongs to the upper
    // corners.
    glTexCoord2d(0, 1), vertex(centre - r + u);
    glTexCoord2d(1, 1), vertex(centre + r + u);
    glTexCoord2d(1, 0), vertex(centre + r - u);
    glTexCoord2d(0, 0), vertex(centre - r - u);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
    return true;
}

// The whole file; false when it cannot be read (see picture_files.h).
bool read_file(const char16_t* path, QByteArray& bytes) {
    // A null path counts as a file that cannot be read.
    return path != nullptr && read_picture_file(QString::fromUtf16(path), bytes);
}

std::int32_t draw_absolute_picture(Plugin& p, const void* data, std::int32_t length, const Vector3d& centre,
                                   const double (&facing)[3], const double (&up)[3], double size) {
    (void)p;
    return draw_picture(data, length, centre, vec(facing), vec(up), size) ? image_drawn : image_failed;
}

void draw_unit_sphere() {
    // The quadric is made at the first call and kept for the life of the process. It is only a set
    // of drawing parameters, so all spheres can share it; callers place and size the sphere
    // through the matrix.
    static GLUquadric* quadric = gluNewQuadric();
    gluSphere(quadric, 1.0, 16, 16);
}

// The icon's texture, made the first time the icon is drawn. The picture is looked
// for once: a missing or unreadable file leaves the icon an untextured square.
unsigned icon_texture(Plugin_Ui::Icon& icon) {
    // An icon with a texture returns it. One whose file name has been cleared returns 0, which is
    // also what a failed load leaves behind.
    if (icon.texture != 0 || icon.file.isEmpty()) return icon.texture;
    QImage image;
    const bool read = load_picture_file(icon.file, image) && image.width() > 0 && image.height() > 0;
    // Cleared before the result is looked at, so the disk is read at most once per icon and not
    // again in each frame.
    icon.file.clear();
    if (!read) return 0;
    // Not mirrored, unlike the pictures above: by default a point sprite's texture coordinates
    // start at its upper left corner, so the top row has to come first.
    const QImage pixels = image.convertToFormat(QImage::Format_RGBA8888);
    icon.texture = make_texture(pixels);
    return icon.texture;
}

// Builds a pyramid with its tip at the local origin, opening along +x, and lets the matrix place
// it. Faces and edges each have their own colour and alpha, so each part chooses its phase
// separately. The base stays open and is marked only by its dashed outline.
void draw_pyramid_shape(Plugin& p, const Draw_Pyramid_Record& r, const Vector3d& apex) {
    // Half angles in radians. The base's half width is the length times the tangent: a horizontal
    // angle of 90 degrees and a length of 10 give e = 10, a base 20 wide.
    const double g = r.vertical_angle / 2.0 * pi / 180.0, d = r.horizontal_angle / 2.0 * pi / 180.0;
    const double e = std::tan(d) * r.length, h = std::tan(g) * r.length;
    glPushMatrix();
    const Vector3d at = apex - marks_origin(p);
    glTranslated(at.x, at.y, at.z);
    // GL applies the last rotation first: the pyramid rolls about its own axis by rotation_x, then
    // tilts, then turns about z. Another order would give another direction. The minus sign makes
    // a positive rotation_y lift the axis towards +z.
    glRotated(r.rotation_z, 0, 0, 1);
    glRotated(-r.rotation_y, 0, 1, 0);
    glRotated(r.rotation_x, 1, 0, 0);
    // The corners run around the base, so that corners i and i + 1 with the tip form side i:
    // upper, +y, lower, -y. The normals below are listed in the same order, and the two lists must
    // change together.
    const Vector3d corners[4] = {{r.length, -e, h}, {r.length, e, h}, {r.length, e, -h}, {r.length, -e, -h}};
    const Vector3d normals[4] = {{-std::sin(g), 0, std::cos(g)},
                                 {-std::sin(d), std::cos(d), 0},
                                 {-std::sin(g), 0, -std::cos(g)},
                                 {-std::sin(d), -std::cos(d), 0}};
    if (admitted(p, r.face[3], 0)) {
        colour(p, r.face);
        glBegin(GL_TRIANGLES);
        for (int i = 0; i < 4; ++i) {
            glNormal3d(normals[i].x, normals[i].y, normals[i].z);
            vertex({0, 0, 0}), vertex(corners[i]), vertex(corners[(i + 1) % 4]);
        }
        glEnd();
    }
    const int k = phase(p);
    // Edges are left out of the identification image, where the faces alone take the click. Opaque
    // edges wait for phase 1, one phase after opaque faces.
    if (k != 3 && (r.edge[3] < 255 ? k == 2 : k == 1)) {
        glColor4ub(r.edge[0], r.edge[1], r.edge[2], r.edge[3]);
        glBegin(GL_LINES);
        for (const Vector3d& c : corners)
            vertex({0, 0, 0}), vertex(c);
        glEnd();
        // Only the base outline is dashed; the four edges from the tip were drawn solid just
        // before.
        glEnable(GL_LINE_STIPPLE);
        glLineStipple(2, 0xCCCC);
        glBegin(GL_LINE_LOOP);
        for (const Vector3d& c : corners)
            vertex(c);
        glEnd();
        glDisable(GL_LINE_STIPPLE);
    }
    glPopMatrix();
}

// The label's scale, so that it keeps about its size on the screen.
double label_scale(IfcRenderer& view, const Vector3d& position) {
    CentralCam& cam = view.camera;
    const Vector3d c = times(position, cam.scale);
    const Vector3d v = cam.position - c;
    // The distance between the camera and the label along the viewing axis, in coordinates
    // multiplied by the camera's scale.
    double m = cam.screen_axis().dot(v);
    // In perspective the scale grows with the distance: m = 30 at a camera scale of 1 gives 3, and
    // 1 after the division below. In a parallel view distance plays no part: a camera scale of 0.5
    // gives 1.5, then 0.5. A camera scale of 0 skips the divisions by it.
    if (cam.scale != 0)
        m = cam.is_perspective() ? std::fabs(m / cam.scale / 10) : std::fabs(1.0 / cam.scale * 0.75);
    return m / 3;
}

std::u32string utf32(const char16_t* text) {
    if (text == nullptr) return {};
    return QString::fromUtf16(text).toStdU32String();
}

// The four image exports: the checks in their order (record, size, file, object),
// then the picture at its centre.
template <bool Anchored, bool From_File, typename Record>
std::int32_t image_export(Api_Handle h, const Record* record) {
    // Off the GUI thread nothing is drawn: the answer says so (0 is "drawn").
    try {
        if (!is_plugin_main_thread()) {
            // This branch returns before gui_only is reached, so it opens the call scope for the
            // report itself.
            const Plugin_Call_Scope call(h.function, h.caller);
            report_off_gui_thread(h.function);
            return image_not_drawn;
        }
    } catch (...) {
        return image_not_drawn;
    }
    return gui_only<std::int32_t>(
        h,
        [function = h.function](Plugin& p, const Record* r) -> std::int32_t {
            // Comes before the checks, so marks gathered earlier are drawn even when this image is
            // refused.
            before_mark(p);
            if (r == nullptr || !readable_record(p, function, r)) return image_no_record;
            // Written as a negation so that a NaN is caught too and answers image_bad_size. An
            // infinite size passes here and is refused by finite_mark with image_failed.
            if (!(r->size > 0)) return image_bad_size;
            const double* place = nullptr;
            if constexpr (Anchored)
                place = r->offset;
            else
                place = r->centre;
            if (!finite_mark(p, function,
                             {place[0], place[1], place[2], r->facing[0], r->facing[1], r->facing[2],
                              r->up[0], r->up[1], r->up[2], r->size}))
                return image_failed;
            // Owns the file's contents. data points into it below, so it must live until the
            // picture is drawn.
            QByteArray bytes;
            const void* data = nullptr;
            std::int32_t length = 0;
            if constexpr (From_File) {
                // The path is checked for its end before it is read. The file comes before the
                // object, so a record with a bad path and an unknown id answers
                // image_unreadable_file.
                if (!record_texts_end(p, function, {{"path", r->path}}) || !read_file(r->path, bytes))
                    return image_unreadable_file;
                data = bytes.constData(), length = static_cast<std::int32_t>(bytes.size());
            } else {
                data = r->data, length = r->length;
            }
            Vector3d centre;
            if constexpr (Anchored) {
                if (!anchor_of(p, r->id, centre)) return image_no_object;
                centre = centre + vec(r->offset);
            } else {
                centre = shifted(r->centre);
            }
            // The picture's bytes are read whole: a length past them is refused.
            if (!From_File && !counted_records(p, function, data, length, 1)) return image_failed;
            // Tested last, so a plug-in that calls outside on_draw still learns first of a bad
            // record, size, file or object.
            if (!inside_on_draw(p, function)) return image_not_drawn;
            return draw_absolute_picture(p, data, length, centre - marks_origin(p), r->facing, r->up,
                                         r->size);
        },
        record);
}

} // namespace

} // namespace plugin

using namespace plugin;

// Points are not drawn here but gathered, so that a run of them can go to GL together. A run
// shares one size and one depth setting; a point that differs in either, or labels gathered before
// it, has the run drawn first, which keeps the order of the calls.
void draw_point(PluginHolder* h, const Draw_Point_Record* record) {
    gui_only<void>(
        h,
        [](Plugin& p, const Draw_Point_Record* r) {
            if (!record_given(p, "draw_point", r, "point record", "pass the record of the mark") ||
                !readable_record(p, "draw_point", r) || !inside_on_draw(p, "draw_point") ||
                !finite_mark(p, "draw_point", {r->offset[0], r->offset[1], r->offset[2]}))
                return;
            const int k = phase(p);
            // A mode 0 point of alpha 255 is wanted twice: in phase 1 as part of the opaque scene,
            // and in phase 2, where its faint copy is added.
            const bool wanted =
                k == 3 ? p.draw_object_id != 0
                       : (k == 2 && (r->rgba[3] < 255 || r->mode == 0)) || (k == 1 && r->rgba[3] == 255);
            Vector3d anchor;
            if (!wanted || !anchor_of(p, r->id, anchor)) return;
            const Vector3d at = anchor + vec(r->offset) - marks_origin(p);
            Gathered_Marks& marks = gathered_marks(*p.container);
            if (marks.labels != nullptr) draw_gathered_marks(*p.container);
            // A size outside 1 to 16 is passed on as 0 and not clamped, so all such points fall
            // into the same run.
            const int size = r->size >= 1 && r->size <= 16 ? r->size : 0;
            // In the identification image mode 0 counts as on top as well: the user sees such a
            // point through what hides it, so a click there has to find it.
            const bool on_top = (k == 3 ? (r->mode == 0 || r->mode == 1) : r->mode == 1) && !flat_view(p);
            if (size != marks.point_size || on_top != marks.points_on_top) draw_gathered_marks(*p.container);
            marks.point_size = size;
            marks.points_on_top = on_top;
            Gathered_Marks::Point point{
                {static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(at.z)},
                {r->rgba[0], r->rgba[1], r->rgba[2], r->rgba[3]}};
            // The colour goes into the point itself, since points of one run may carry different
            // draw-object ids.
            if (k == 3) {
                std::uint8_t rgb[3];
                identification_rgb(p, rgb);
                point.rgba[0] = rgb[0], point.rgba[1] = rgb[1], point.rgba[2] = rgb[2], point.rgba[3] = 255;
            }
            marks.points.push_back(point);
            if (k == 2 && r->mode == 0 && !flat_view(p)) {
                // Once more through what hides it, faintly.
                point.rgba[3] = static_cast<std::uint8_t>(r->rgba[3] * 0.5);
                marks.faint_points.push_back(point);
            }
            end_of_mark(*p.container);
        },
        record);
}

void draw_line(PluginHolder* h, const Draw_Line_Record* record) {
    gui_only<void>(
        h,
        [](Plugin& p, const Draw_Line_Record* r) {
            // A line goes to GL at once, so the points and labels gathered so far must be drawn
            // first to keep the order of the calls.
            before_mark(p);
            Vector3d first, second;
            // The order matters: the null test and the readability test come before the first use
            // of a field. Each end has its own object, and if either id names none, no line is
            // drawn.
            if (!record_given(p, "draw_line", r, "line record", "pass the record of the mark") ||
                !readable_record(p, "draw_line", r) || !inside_on_draw(p, "draw_line") ||
                !finite_mark(p, "draw_line",
                             {r->offset1[0], r->offset1[1], r->offset1[2], r->offset2[0], r->offset2[1],
                              r->offset2[2]}) ||
                !admitted(p, r->rgba[3], 1) || !anchor_of(p, r->id1, first) || !anchor_of(p, r->id2, second))
                return;
            colour(p, r->rgba);
            line_style(r->width, r->stipple);
            const Vector3d o = marks_origin(p);
            glBegin(GL_LINES);
            vertex(first + vec(r->offset1) - o);
            vertex(second + vec(r->offset2) - o);
            glEnd();
            end_line_style();
        },
        record);
}

void draw_absolute_line(PluginHolder* h, const Draw_Absolute_Line_Record* record) {
    gui_only<void>(
        h,
        [](Plugin& p, const Draw_Absolute_Line_Record* r) {
            before_mark(p);
            if (!record_given(p, "draw_absolute_line", r, "line record", "pass the record of the mark") ||
                !readable_record(p, "draw_absolute_line", r) || !inside_on_draw(p, "draw_absolute_line") ||
                !finite_mark(p, "draw_absolute_line",
                             {r->from[0], r->from[1], r->from[2], r->to[0], r->to[1], r->to[2]}))
                return;
            glColor4ub(r->rgb[0], r->rgb[1], r->rgb[2], 255);
            line_style(r->width, r->stipple);
            const Vector3d o = marks_origin(p);
            glBegin(GL_LINES);
            // Two subtractions, both in doubles: with x = 500010, a coordinate_offset of 500000
            // and a marks origin at 4, GL receives 6.
            vertex(shifted(r->from) - o);
            vertex(shifted(r->to) - o);
            glEnd();
            end_line_style();
        },
        record);
}

// The first template flag says whether the place is an offset from an object, the second whether
// the picture comes from a file. They must match the record type, whose fields image_export reads
// accordingly.
std::int32_t draw_absolute_image(PluginHolder* h, const Draw_Absolute_Image_Record* record) {
    return image_export<false, false>(h, record);
}

std::int32_t draw_image(PluginHolder* h, const Draw_Image_Record* record) {
    return image_export<true, false>(h, record);
}

std::int32_t draw_image_file(PluginHolder* h, const Draw_Image_File_Record* record) {
    return image_export<true, true>(h, record);
}

std::int32_t draw_absolute_image_file(PluginHolder* h, const Draw_Absolute_Image_File_Record* record) {
    return image_export<false, true>(h, record);
}

void draw_sphere(PluginHolder* h, const Draw_Sphere_Record* record) {
    gui_only<void>(
        h,
        [](Plugin& p, const Draw_Sphere_Record* r) {
            before_mark(p);
            Vector3d anchor;
            // Spheres are surfaces, so an opaque one belongs to phase 0 with the faces, whereas an
            // opaque line waits for phase 1.
            if (!record_given(p, "draw_sphere", r, "sphere record", "pass the record of the mark") ||
                !readable_record(p, "draw_sphere", r) || !inside_on_draw(p, "draw_sphere") ||
                !finite_mark(p, "draw_sphere", {r->offset[0], r->offset[1], r->offset[2], r->radius}) ||
                !admitted(p, r->rgba[3], 0) || !anchor_of(p, r->id, anchor))
                return;
            const Vector3d at = anchor + vec(r->offset) - marks_origin(p);
            colour(p, r->rgba);
            glPushMatrix();
            glTranslated(at.x, at.y, at.z);
            // The sphere has radius 1, so the scale is the radius. It has to follow the
            // translation, or the position would be scaled as well.
            glScaled(r->radius, r->radius, r->radius);
            draw_unit_sphere();
            glPopMatrix();
        },
        record);
}

void draw_pyramid(PluginHolder* h, const Draw_Pyramid_Record* record) {
    gui_only<void>(
        h,
        [](Plugin& p, const Draw_Pyramid_Record* r) {
            before_mark(p);
            Vector3d anchor;
            // There is no test of the phase here, because faces and edges may belong to different
            // ones; draw_pyramid_shape decides for each.
            if (!record_given(p, "draw_pyramid", r, "pyramid record", "pass the record of the mark") ||
                !readable_record(p, "draw_pyramid", r) || !inside_on_draw(p, "draw_pyramid") ||
                !finite_mark(p, "draw_pyramid",
                             {r->offset[0], r->offset[1], r->offset[2], r->rotation_z, r->rotation_y,
                              r->rotation_x, r->length, r->horizontal_angle, r->vertical_angle}) ||
                !anchor_of(p, r->id, anchor))
                return;
            draw_pyramid_shape(p, *r, anchor + vec(r->offset));
        },
        record);
}

// Only notes the file name, so it needs no GL context and may be called outside on_draw. The
// position in the list, counted from 0 in the order of the calls, is the number that draw_icon
// takes.
void load_icon_image(PluginHolder* h, const char16_t* path) {
    const Plugin_Call_Scope call;
    // No guard: nothing of the plug-in runs meanwhile.
    try {
        if (!is_plugin_main_thread()) {
            // Off the GUI thread the path travels as a slot and the call is carried out there, so
            // the list is changed on that thread alone.
            const std::uint64_t packed[5] = {to_slot(path)};
            marshal_plugin_call(h, api_op::load_icon_image, packed);
            return;
        }
        PluginContainer* host = api_host();
        Plugin* p = known_plugin(host, h);
        if (p != nullptr && text_parameter_ends(*p, "load_icon_image", path))
            p->ui().icons.push_back({0, path == nullptr ? QString() : QString::fromUtf16(path)});
    } catch (...) {
    }
}

void draw_icon(PluginHolder* h, const Draw_Icon_Record* record) {
    gui_only<void>(
        h,
        [](Plugin& p, const Draw_Icon_Record* r) {
            before_mark(p);
            std::vector<Plugin_Ui::Icon>& icons = p.ui().icons;
            // The icon number is checked against the list here, before it is used as an index; a
            // negative or too large one draws nothing.
            if (!record_given(p, "draw_icon", r, "icon record", "pass the record of the mark") ||
                !readable_record(p, "draw_icon", r) || !inside_on_draw(p, "draw_icon") ||
                !finite_mark(p, "draw_icon", {r->offset[0], r->offset[1], r->offset[2]}) || r->icon < 0 ||
                r->icon >= static_cast<std::int32_t>(icons.size()))
                return;
            // Comes before the phase test, so the file is loaded in the first phase that asks for
            // the icon, even if nothing is drawn in it. The texture needs the GL context, which is
            // why inside_on_draw is tested first.
            const unsigned texture = icon_texture(icons[static_cast<std::size_t>(r->icon)]);
            const int k = phase(p);
            Vector3d anchor;
            // An icon has no alpha of its own; it counts as part of the overlay, never of the
            // opaque scene.
            if (!(k == 2 || (k == 3 && p.draw_object_id != 0)) || !anchor_of(p, r->id, anchor)) return;
            const Vector3d at = anchor + vec(r->offset) - marks_origin(p);
            glPointSize(static_cast<float>(std::max(1, r->size)));
            if (k == 3) {
                // The whole square is filled with the naming colour, so a click on a transparent
                // part of the icon counts too.
                identification_colour(p);
                if ((r->mode == 0 || r->mode == 1) && !flat_view(p)) glDisable(GL_DEPTH_TEST);
                glBegin(GL_POINTS);
                vertex(at);
                glEnd();
            } else {
                glColor4ub(255, 255, 255, 255);
                if (r->mode == 1 && !flat_view(p)) glDisable(GL_DEPTH_TEST);
                no_program();
                glEnable(GL_TEXTURE_2D);
                glBindTexture(GL_TEXTURE_2D, texture);
                glEnable(GL_POINT_SPRITE);
                // Makes the texture coordinates run across the point's square. Without it the
                // whole square would show a single texel.
                glTexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, GL_TRUE);
                glBegin(GL_POINTS);
                vertex(at);
                glEnd();
                // Mode 0 draws twice: first with the depth test, then at half strength without it,
                // so a hidden icon still shows faintly.
                if (r->mode == 0 && !flat_view(p)) {
                    glColor4f(1, 1, 1, 0.5f);
                    glDisable(GL_DEPTH_TEST);
                    glBegin(GL_POINTS);
                    vertex(at);
                    glEnd();
                }
                plain_program(p);
                glDisable(GL_POINT_SPRITE);
                glBindTexture(GL_TEXTURE_2D, 0);
                glDisable(GL_TEXTURE_2D);
            }
            // Size and depth test are put back whichever branch ran, because the marks that follow
            // count on them.
            glPointSize(1);
            glEnable(GL_DEPTH_TEST);
        },
        record);
}

void draw_label(PluginHolder* h, const Draw_Label_Record* record) {
    const Plugin_Call_Scope call;
    try {
        // A label is not passed on to the GUI thread: by the time it arrived, the frame it was
        // meant for could be over. The call is reported and dropped.
        if (!is_plugin_main_thread()) return report_off_gui_thread("draw_label");
        PluginContainer* host = api_host();
        Plugin* p = known_plugin(host, h);
        if (p == nullptr ||
            !record_given(*p, "draw_label", record, "label record", "pass the record of the mark") ||
            !readable_record(*p, "draw_label", record) || !inside_on_draw(*p, "draw_label") ||
            !finite_mark(*p, "draw_label", {record->offset[0], record->offset[1], record->offset[2]}))
            return;
        // Only the overlay and the identification pass draw labels; the guard opens only there.
        if (phase(*p) != 2 && phase(*p) != 3) return;
        if (!record_texts_end(*p, "draw_label", {{"first", record->first}, {"second", record->second}}))
            return;
        const DisableEvents guard(*p);
        IfcRenderer* view = view_of(*p);
        Vector3d anchor;
        if (view == nullptr || view->render() == nullptr || !anchor_of(*p, record->id, anchor)) return;
        // The label holds pointers to these two strings, so they must stay alive until it has been
        // added to the batch.
        const std::u32string first = utf32(record->first), second = utf32(record->second);
        OpenGL::Label label;
        // A missing text is a null pointer, which the batch can tell from an empty one.
        label.title = record->first != nullptr ? &first : nullptr;
        label.subtitle = record->second != nullptr ? &second : nullptr;
        label.red = record->rgb[0], label.green = record->rgb[1], label.blue = record->rgb[2];
        label.callout = record->callout != 0;
        label.below = record->below != 0;
        const Vector3d at = anchor + vec(record->offset);
        // Measured at the full position, since the camera's position is not relative to the marks
        // origin; only the point given to the batch is.
        const double scale = label_scale(*view, at);
        Gathered_Marks& marks = gathered_marks(*p->container);
        // Draws what was gathered before unless it is labels of this same renderer, so points keep
        // their place ahead of the labels and two renderers' batches are not mixed.
        if (marks.labels != view->render()) draw_gathered_marks(*p->container);
        OpenGL::Label_Batch& batch = view->render()->label_batch();
        if (phase(*p) == 3) {
            std::uint8_t rgb[3];
            identification_rgb(*p, rgb);
            // The identification pass needs only the label's shape, filled with the naming colour.
            batch.add_shape(label, at - marks_origin(*p), scale, rgb);
        } else {
            batch.add(label, at - marks_origin(*p), scale);
        }
        marks.labels = view->render();
        end_of_mark(*p->container);
    } catch (...) {
    }
}

// The record goes both ways: factors come in as fractions of the object's box and go back as
// lengths. A box of 4 by 2 by 3 with factors 0.5, 0.5, 1 returns 2, 1, 3, which for a product fits
// the offset of a mark, counted from the box's lowest corner. A second call with the same record
// would scale the results again.
void get_element_pos(PluginHolder* h, Element_Pos_Record* record) {
    marshalled<void>(
        api_op::get_element_pos, h,
        [](Plugin& p, Element_Pos_Record* r) {
            // The record is read (the object's id, the factors) and written back.
            if (r == nullptr || !writable_record(p, "get_element_pos", "the element's position", r)) return;
            Ifc_Tree_Node* node = p.container->find_object(r->id);
            if (node == nullptr) return;
            // Starts as an inverted box. If the node has no geometry it stays inverted, and the
            // return below leaves the factors as they were.
            Vector3d lo{DBL_MAX, DBL_MAX, DBL_MAX}, hi{-DBL_MAX, -DBL_MAX, -DBL_MAX};
            node->get_bounds(lo, hi);
            if (lo.x > hi.x) return;
            r->factors[0] *= hi.x - lo.x;
            r->factors[1] *= hi.y - lo.y;
            r->factors[2] *= hi.z - lo.z;
        },
        record);
}

// Takes screen coordinates. Whenever no single object can be named (no view, nothing hit, a
// product without a tree node or with id 0), the answer is the id that stands for all objects.
std::uint64_t get_object_below_mouse(PluginHolder* h, std::int32_t x, std::int32_t y) {
    return marshalled<std::uint64_t>(
        api_op::get_object_below_mouse, h,
        [](Plugin& p, std::int32_t sx, std::int32_t sy) -> std::uint64_t {
            IfcRenderer* view = view_of(p);
            if (view == nullptr || view->control() == nullptr) return p.container->get_all_objects_id();
            // The view picks in its framebuffer's pixels, more than the widget's at a scale factor.
            const QPoint at = view->control()->pixel_of(view->control()->mapFromGlobal(QPoint(sx, sy)));
            Ifc_Product* product = view->pick_at_pixel(at.x(), at.y(), Mouse_Button::left, 0, true);
            if (product == nullptr || product->tree_node == nullptr) return p.container->get_all_objects_id();
            const std::uint64_t id = product->tree_node->get_object_id();
            return id != 0 ? id : p.container->get_all_objects_id();
        },
        x, y);
}

// ---- solids ----

std::uint64_t create_intersection_solid(PluginHolder* h, std::uint64_t first, std::uint64_t second) {
    const Plugin_Call_Scope call;
    // No thread test: the plug-in calls it on the GUI thread, as it does its drawing.
    try {
        PluginContainer* host = api_host();
        Plugin* p = known_plugin(host, h);
        if (p == nullptr) return 0;
        Ifc_Product* a = product_of(*p, first);
        Ifc_Product* b = product_of(*p, second);
        if (a == nullptr || b == nullptr) return 0;
        // Works on copies of the meshes, so the intersection leaves the products' own geometry
        // unchanged.
        auto collect = [](Ifc_Product* product, OpenGL::Solid& into) {
            Ifc_Solid_Iterator meshes;
            meshes.set_product(product);
            for (OpenGL::Solid* s = meshes.first(); s != nullptr; s = meshes.next())
                into.append_copy(*s);
        };
        auto result = std::make_unique<OpenGL::Solid>();
        OpenGL::Solid other;
        collect(a, *result);
        collect(b, other);
        // An object without faces has nothing to intersect. The second test below catches two
        // bodies that do not meet; both cases answer 0, which means no solid.
        if (result->face_count == 0 || other.face_count == 0) return 0;
        result->intersect(other);
        if (result->face_count == 0) return 0;
        result->compute_edges(0);
        // The id is the solid's address and has to be taken before the move empties result. The
        // plug-in's own map owns the solid until delete_solid. An id must not be used after that,
        // since a later solid may get the same address.
        const std::uint64_t id = reinterpret_cast<std::uintptr_t>(result.get());
        p->ui().solids[id] = std::move(result);
        return id;
    } catch (...) {
        return 0;
    }
}

void delete_solid(PluginHolder* h, std::uint64_t id) {
    // Erasing destroys the solid. An id that is not in the map, 0 included, changes nothing.
    marshalled_unguarded<void>(
        api_op::delete_solid, h, [](Plugin& p, std::uint64_t s) { p.ui().solids.erase(s); }, id);
}

double get_solid_volume(PluginHolder* h, std::uint64_t id) {
    return marshalled_unguarded<double>(
        api_op::get_solid_volume, h,
        [](Plugin& p, std::uint64_t s) -> double {
            OpenGL::Solid* solid = p.ui().solid(s);
            // volume fills this in, but it is not passed on. An unknown id gives 0.0, which the
            // plug-in cannot tell from an empty solid.
            std::uint8_t doubtful = 0;
            return solid != nullptr ? solid->volume(doubtful) : 0.0;
        },
        id);
}

double get_solid_area(PluginHolder* h, std::uint64_t id) {
    return marshalled_unguarded<double>(
        api_op::get_solid_area, h,
        [](Plugin& p, std::uint64_t s) -> double {
            OpenGL::Solid* solid = p.ui().solid(s);
            return solid != nullptr ? solid->area() : 0.0;
        },
        id);
}

void get_solid_center_point(PluginHolder* h, std::uint64_t id, double* point) {
    marshalled_unguarded<void>(
        api_op::get_solid_center_point, h,
        [](Plugin& p, std::uint64_t s, double* out) {
            OpenGL::Solid* solid = p.ui().solid(s);
            // The array must have room for three doubles, 24 bytes. When the id is unknown or the
            // array is refused, it keeps its old contents.
            if (solid == nullptr || out == nullptr ||
                !writable_record(p, "get_solid_center_point", "the point", out, 3 * sizeof *out))
                return;
            Vector3d centre;
            solid->centre_point(centre);
            out[0] = centre.x, out[1] = centre.y, out[2] = centre.z;
        },
        id, point);
}

void draw_solid(PluginHolder* h, std::uint64_t id, const std::uint8_t* rgba) {
    const Plugin_Call_Scope call;
    // No guard: nothing of the plug-in runs while the solid is drawn.
    try {
        if (!is_plugin_main_thread()) return report_off_gui_thread("draw_solid");
        PluginContainer* host = api_host();
        Plugin* p = known_plugin(host, h);
        if (p == nullptr ||
            !record_given(*p, "draw_solid", rgba, "colour", "pass the four bytes of a colour"))
            return;
        OpenGL::Solid* solid = p->ui().solid(id);
        // The four bytes are checked before rgba[3] is read for the phase test.
        if (solid == nullptr || !readable_record(*p, "draw_solid", rgba, 4) ||
            !inside_on_draw(*p, "draw_solid") || !admitted(*p, rgba[3], 0))
            return;
        // Comes after the checks here, so a refused call does not split the run of gathered
        // points.
        before_mark(*p);
        if (phase(*p) == 3)
            identification_colour(*p);
        else
            glColor4ub(rgba[0], rgba[1], rgba[2], rgba[3]);
        // The negative offset pulls the solid slightly towards the viewer. An intersection shares
        // surfaces with the objects it was made from, and at equal depth the two would flicker
        // through each other. The call below sets the offset for the faces drawn afterwards.
        glPolygonOffset(-0.75f, 0);
        solid->draw_triangles(false, marks_origin(*p));
        glPolygonOffset(0.5f, 0);
    } catch (...) {
    }
}
