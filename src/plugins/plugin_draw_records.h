// The records plug-ins hand to the drawing exports: marks anchored at a model
// object (the lowest corner of its box, plus an offset) or at absolute points as
// plug-ins see them. Natural alignment; the plug-in side declares the same
// records in C (tessaline/host_api_ui.h).
#pragma once

#include <cstdint>

namespace plugin {

struct Draw_Point_Record {
    std::uint64_t id;
    double offset[3];
    std::uint8_t rgba[4];
    std::int32_t size;
    std::int32_t mode; // 0 shown faintly through objects, 1 always on top, other: plain depth test
};

struct Draw_Line_Record {
    std::uint64_t id1;
    double offset1[3];
    std::uint64_t id2;
    double offset2[3];
    std::uint8_t rgba[4];
    std::int32_t width;
    std::int32_t stipple;
};

struct Draw_Absolute_Line_Record {
    double from[3];
    double to[3];
    std::uint8_t rgb[3];
    std::uint8_t padding;
    std::int32_t width;
    std::int32_t stipple;
};

struct Draw_Image_Record {
    const void* data;
    std::int32_t length;
    std::uint64_t id;
    double offset[3];
    double facing[3];
    double up[3];
    double size;
};

struct Draw_Absolute_Image_Record {
    const void* data;
    std::int32_t length;
    double centre[3];
    double facing[3];
    double up[3];
    double size;
};

struct Draw_Image_File_Record {
    const char16_t* path;
    std::uint32_t reserved;
    std::uint64_t id;
    double offset[3];
    double facing[3];
    double up[3];
    double size;
};

struct Draw_Absolute_Image_File_Record {
    const char16_t* path;
    std::uint32_t reserved;
    double centre[3];
    double facing[3];
    double up[3];
    double size;
};

struct Draw_Sphere_Record {
    std::uint64_t id;
    double offset[3];
    std::uint8_t rgba[4];
    float radius;
};

struct Draw_Pyramid_Record {
    std::uint64_t id;
    double offset[3];
    float rotation_z, rotation_y, rotation_x;
    float length;
    float horizontal_angle, vertical_angle;
    std::uint8_t reserved[8];
    std::uint8_t face[4];
    std::uint8_t edge[4];
};

struct Draw_Icon_Record {
    std::uint64_t id;
    double offset[3];
    std::int32_t icon;
    std::int32_t size;
    std::int32_t mode;
};

struct Draw_Label_Record {
    std::uint8_t rgb[3];
    std::uint8_t padding[5];
    std::uint64_t id;
    double offset[3];
    const char16_t* first;
    const char16_t* second;
    std::int32_t callout;
    std::int32_t below;
};

struct Element_Pos_Record {
    std::uint64_t id;
    double factors[3];
};

// Where the 3D view lies on the screen, right and bottom inclusive.
struct View_Rect {
    std::int32_t left, top, right, bottom;
};

// An object's box on the view's picture: x, y pixels from the top left, z the depth,
// or both z the count of the object's pixels seen when the visibility test ran.
struct Bounds_2D {
    double min[3];
    double max[3];
};

struct Projection_Point {
    std::uint64_t id;
    double offset[3];
};

struct Screen_Point {
    double x, y, z;
};

// Image results of the drawing exports.
enum : std::int32_t {
    image_drawn = 0,
    image_failed = 1,
    image_unreadable_file = 2,
    image_no_record = 4,
    image_bad_size = 5,
    image_no_object = 6,
    // Asked for outside the plug-in's on_draw, or off the GUI thread: nothing drawn.
    image_not_drawn = 7,
};

// The largest picture file draw_image_file and draw_absolute_image_file read (256 MiB); a
// larger one, or a path that names no regular file (a device, a FIFO, a folder), cannot be read.
inline constexpr long long max_picture_file_bytes = 256LL * 1024 * 1024;

} // namespace plugin
