// OpenGL::DrawFont: text in the 3D scene as one display list per character, built from the glyph
// outlines of a font family and tessellated into filled polygons; metrics in ems (1 = font size).
#pragma once

#include "geometry/math_types.h"

#include <map>
#include <string>

namespace OpenGL {

class DrawFont {
public:
    // family: a fontconfig family; throws Exception when no such font can be loaded.
    DrawFont(const std::string& family, bool bold, bool italic);
    ~DrawFont();
    DrawFont(const DrawFont&) = delete;
    DrawFont& operator=(const DrawFont&) = delete;

    // Builds the list of every character of text that has none yet (characters below 32 draw as
    // blanks). The context must be current.
    void prepare(const std::u32string& text);
    // Calls the characters' lists in turn; each advances by the glyph's advance.
    void draw(const std::u32string& text);
    // Width = sum of advances, height = the tallest glyph box; prepare comes first.
    Vector2d measure(const std::u32string& text) const;
    // The text's ink from its origin: x = the left edge of the first painted column, y = the right
    // edge of the last (0 and the sum of advances when nothing is painted); prepare comes first.
    Vector2d ink(const std::u32string& text) const;
    std::size_t list_count() const { return glyphs_.size(); }
    // Triangles of one prepared character (0 for a blank or one not prepared).
    std::size_t face_count(char32_t c) const;

private:
    struct Glyph {
        unsigned list = 0;
        double advance = 0;
        double height = 0;
        double ink_left = 0, ink_right = 0; // the outline's box from the pen, empty when equal
        std::size_t faces = 0;
    };
    struct Font_Data;
    Font_Data* data_ = nullptr;
    std::map<char32_t, Glyph> glyphs_;
};

} // namespace OpenGL
