/*
 * Turns a font request into a QFont. make_font asks map_font_family for the family, which tries
 * the pinned family, then the face table, then the pitch flag. The pin is one static value that
 * affects later lookups only.
 */
#include "platform/forms/font_mapping.h"

#include <QtCore/QString>

#include <array>

namespace {

QString& pinned_family() {
    static QString family;
    return family;
}

struct Face_Row {
    std::string_view face;
    const char* family;
};

// The Windows faces that settings and forms name, with the family installed by fonts-dejavu-core that
// comes closest in width; an unknown face falls back to the sans family.
constexpr std::array<Face_Row, 8> face_rows{{
    {"Tahoma", "DejaVu Sans"},
    {"Arial", "DejaVu Sans"},
    {"MS Sans Serif", "DejaVu Sans"},
    {"Segoe UI", "DejaVu Sans"},
    {"Verdana", "DejaVu Sans"},
    {"Courier New", "DejaVu Sans Mono"},
    {"Consolas", "DejaVu Sans Mono"},
    {"Times New Roman", "DejaVu Serif"},
}};

} // namespace

QString map_font_family(std::string_view face, bool fixed_pitch) {
    if (!pinned_family().isEmpty()) return pinned_family();
    // The match is exact, case included, and comes before the pitch: "Arial" with fixed_pitch
    // still gives "DejaVu Sans".
    for (const Face_Row& row : face_rows)
        if (row.face == face) return QString::fromLatin1(row.family);
    if (fixed_pitch) return QStringLiteral("DejaVu Sans Mono");
    if (face == "Marlett") return QStringLiteral("Marlett");
    return QStringLiteral("DejaVu Sans");
}

QFont make_font(const Font_Request& request) {
    QFont font(map_font_family(request.face, request.fixed_pitch));
    // QFont accepts only point sizes above zero, so 0 or a negative size becomes 1.
    font.setPointSize(request.points > 0 ? request.points : 1);
    font.setBold(request.bold);
    font.setItalic(request.italic);
    font.setStrikeOut(request.strike_out);
    font.setFixedPitch(request.fixed_pitch);
    if (request.fixed_pitch) font.setStyleHint(QFont::Monospace);
    return font;
}

void pin_font_family(const QString& family) {
    pinned_family() = family;
}
