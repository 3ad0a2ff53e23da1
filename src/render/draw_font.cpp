/*
 * Turns the characters of a font into display lists of filled triangles and answers metrics from
 * what was recorded on the way. prepare takes a glyph's outline from the raw font, scales it to
 * ems, tessellates it and stores list and metrics per character. The other methods only look
 * characters up and pass over those not prepared. The constructor makes no GL call, but prepare,
 * draw and, once lists exist, the destructor do, so they need the context that holds the lists.
 */
#include "render/draw_font.h"

#include "geometry/face.h"
#include "geometry/solid.h"
#include "geometry/tessellation.h"
#include "platform/exception.h"

#include <QtGui/QFont>
#include <QtGui/QPainterPath>
#include <QtGui/QRawFont>

#include <GL/gl.h>

#include <algorithm>

namespace OpenGL {

namespace {

// Glyph outlines are taken at this pixel size and scaled down to one em.
constexpr double outline_pixel_size = 72.0;

} // namespace

// Keeps the Qt type out of the header, which only declares this struct.
struct DrawFont::Font_Data {
    QRawFont raw;
};

DrawFont::DrawFont(const std::string& family, bool bold, bool italic) {
    QFont font(QString::fromStdString(family));
    font.setPixelSize(static_cast<int>(outline_pixel_size));
    font.setWeight(bold ? QFont::Black : QFont::Thin);
    font.setItalic(italic);
    QRawFont raw = QRawFont::fromFont(font);
    // Thrown before data_ is allocated, because the destructor does not run for an object whose
    // constructor threw.
    if (!raw.isValid())
        throw Exception(UnicodeString::from_utf8(("no font of the family " + family).c_str()));
    data_ = new Font_Data{raw};
}

DrawFont::~DrawFont() {
    for (const auto& entry : glyphs_)
        if (entry.second.list != 0) glDeleteLists(entry.second.list, 1);
    delete data_;
}

// Each character's outline goes through the program's polygon tessellator (odd winding, so the
// counters of letters stay open), synchronously and with degenerate loops dropped, into one display
// list that ends by moving on by the character's advance.
void DrawFont::prepare(const std::u32string& text) {
    for (char32_t c : text) {
        if (glyphs_.count(c) != 0) continue;
        // The glyph is that of a space, but the entry is stored under c itself, so the character
        // is found again and not rebuilt.
        const char32_t shown = c < 32 ? U' ' : c;
        const QString one = QString::fromUcs4(&shown, 1);
        const QList<quint32> indexes = data_->raw.glyphIndexesForString(one);
        Glyph glyph;
        Solid mesh;
        if (!indexes.isEmpty()) {
            const QList<QPointF> advances = data_->raw.advancesForGlyphIndexes(indexes);
            // Pixels to ems: an advance of 36 at the outline size of 72 is 0.5.
            glyph.advance = advances.isEmpty() ? 0 : advances[0].x() / outline_pixel_size;
            const QPainterPath path = data_->raw.pathForGlyph(indexes[0]);
            const QRectF box = path.boundingRect();
            glyph.height = box.height() / outline_pixel_size;
            // A blank such as the space keeps ink_left equal to ink_right, which ink takes as not
            // painted.
            if (!box.isEmpty()) {
                glyph.ink_left = box.left() / outline_pixel_size;
                glyph.ink_right = box.right() / outline_pixel_size;
            }
            const QList<QPolygonF> contours = path.toSubpathPolygons();
            if (!contours.isEmpty()) {
                tess_begin_polygon(mesh);
                bool first = true;
                for (const QPolygonF& contour : contours) {
                    // Called between loops only, so all of them belong to one polygon and the
                    // inner loop of an o can cut its hole. The y of each point is negated because
                    // Qt's runs downwards.
                    if (!first) tess_next_contour();
                    first = false;
                    for (const QPointF& p : contour)
                        tess_add_vertex(Vector3d(p.x() / outline_pixel_size, -p.y() / outline_pixel_size, 0));
                }
                try {
                    tess_end_polygon();
                } catch (const Tess_Limit_Error&) {
                    mesh.clear_faces(); // the character draws as a blank
                }
            }
        }
        // A glyph without triangles gets a list too, since the list also carries the advance that
        // places the next character.
        glyph.list = glGenLists(1);
        glNewList(glyph.list, GL_COMPILE);
        glBegin(GL_TRIANGLES);
        glNormal3d(0, 0, 1);
        for (const Face* f = mesh.first_face; f; f = f->next) {
            glVertex3d(f->p0.x, f->p0.y, 0);
            glVertex3d(f->p1.x, f->p1.y, 0);
            glVertex3d(f->p2.x, f->p2.y, 0);
        }
        glEnd();
        glTranslated(glyph.advance, 0, 0);
        glEndList();
        glyph.faces = mesh.face_count;
        glyphs_[c] = glyph;
    }
}

void DrawFont::draw(const std::u32string& text) {
    // The translations at the ends of the lists add up along the text; the pop takes the matrix
    // back to its start.
    glPushMatrix();
    for (char32_t c : text) {
        auto found = glyphs_.find(c);
        if (found != glyphs_.end() && found->second.list != 0) glCallList(found->second.list);
    }
    glPopMatrix();
}

Vector2d DrawFont::measure(const std::u32string& text) const {
    double width = 0, height = 0;
    for (char32_t c : text) {
        auto found = glyphs_.find(c);
        if (found == glyphs_.end()) continue;
        width += found->second.advance;
        height = std::max(height, found->second.height);
    }
    return Vector2d(width, height);
}

Vector2d DrawFont::ink(const std::u32string& text) const {
    double pen = 0, left = 0, right = 0;
    bool painted = false;
    for (char32_t c : text) {
        auto found = glyphs_.find(c);
        if (found == glyphs_.end()) continue;
        const Glyph& g = found->second;
        if (g.ink_right > g.ink_left) {
            // The first painted glyph sets both edges, as a comparison with the initial 0 would
            // pull the left edge to the origin. Two glyphs with ink from 0.1 to 0.5 and an advance
            // of 0.6 give 0.1 and 1.1.
            left = painted ? std::min(left, pen + g.ink_left) : pen + g.ink_left;
            right = painted ? std::max(right, pen + g.ink_right) : pen + g.ink_right;
            painted = true;
        }
        // Blanks move the pen as well, so the ink after a space lies in the right place.
        pen += g.advance;
    }
    return painted ? Vector2d(left, right) : Vector2d(0, pen);
}

std::size_t DrawFont::face_count(char32_t c) const {
    auto found = glyphs_.find(c);
    return found == glyphs_.end() ? 0 : found->second.faces;
}

} // namespace OpenGL
