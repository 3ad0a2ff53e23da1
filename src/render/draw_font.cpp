#include "render/draw_font.h"

namespace OpenGL {

struct DrawFont::Font_Data {};

DrawFont::DrawFont(const std::string&, bool, bool) {}
DrawFont::~DrawFont() = default;
void DrawFont::prepare(const std::u32string&) {}
void DrawFont::draw(const std::u32string&) {}
Vector2d DrawFont::measure(const std::u32string&) const { return Vector2d(0, 0); }

} // namespace OpenGL
