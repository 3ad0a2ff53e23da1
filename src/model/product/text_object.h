// Annotation texts of products: the drawable record a text literal fills, and the renderer's
// part that draws texts of the model into the current frame.
#pragma once

#include "geometry/math_types.h"

#include <functional>
#include <string>

class KvBuff;

// Where the renderer draws texts of the model in the current frame; the renderer implements it.
class Frame_Text_Drawer {
public:
    virtual ~Frame_Text_Drawer() = default;
    // A label at a point in model coordinates, sized by the renderer's rule.
    virtual void draw_text_at(const OpenGL::Vector3d& position, const char16_t* text) = 0;
    // A flat text at the point in the plane of the x direction with the z direction as its
    // normal, at the scale, in the colour (red, green and blue only).
    virtual void draw_text_in_plane(const std::string& text, const OpenGL::Vector3d& position,
                                    const OpenGL::Vector3d& x_direction, const OpenGL::Vector3d& z_direction,
                                    double scale, const OpenGL::Color& colour) = 0;
    // Calls draw with the texts' positions given relative to origin (in model coordinates, zero
    // while they lie near the coordinates' origin): the renderer steps there in double precision
    // for what draw draws or compiles.
    virtual void draw_from_origin(const OpenGL::Vector3d& origin, const std::function<void()>& draw) {
        (void)origin;
        draw();
    }
};

// One annotation text of a product, owned by it. Its display list is made at the first draw.
struct TextObject {
    TextObject() = default;
    // Deletes the display list through the installed compiler.
    ~TextObject();
    TextObject(const TextObject&) = delete;
    TextObject& operator=(const TextObject&) = delete;

    // Compiles the drawing into a display list on first use, then draws it: placed by the
    // matrix, in the colour with red, green and blue halved, at scale 0.2. Far out the list holds
    // the text relative to its placed position rounded to whole units (draw_from_origin).
    void draw(const OpenGL::Matrix& model_matrix, Frame_Text_Drawer& renderer);
    void release_list();

    std::string text; // 8-bit (UTF-8 on this platform)
    OpenGL::Vector3d position{0, 0, 0};
    OpenGL::Vector3d x_direction{1, 0, 0};
    OpenGL::Vector3d z_direction{0, 0, 1};
    OpenGL::Color colour{192, 192, 192, 255};
    unsigned display_list = 0;
};

// Cache form: 16-bit byte count of the text with its zero (0 for an empty text), the bytes, the
// position and the two directions as doubles, the four colour bytes.
void write_text_object(KvBuff& block, const TextObject& object);
// Throws KvReadException when the block ends early.
void read_text_object(KvBuff& block, TextObject& object);
// The fewest bytes one text object takes in the cache.
constexpr unsigned cached_text_object_min_bytes = 2 + 9 * 8 + 4;
