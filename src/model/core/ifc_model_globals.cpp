/*
 * Holds the process-wide counts and colour tables that geometry builds read, and works out the
 * points of quarter fillets. build_with_category_settings sets the four counts for one build and
 * leaves those of the default element group behind. The fillet functions read fillet_point_count
 * when they are called, so their result depends on the settings then in force. init_model_globals
 * has to run before the two maps or the state and pure colours are used.
 */
#include "model/core/ifc_model_globals.h"

#include "core/ifc_config.h"

#include <cmath>

// 36 segments and the repeated first point. The null branch of update_tessellation_settings
// repeats these four starting values, so both places change together.
int32_t circle_point_count = 37;
int32_t trim_segment_count = 32;
int32_t revolve_step_degrees = 5;
int32_t fillet_point_count = 3;
double plane_angle_factor = degrees_to_radians;
double item_length_metres = 1.0;
uint8_t opaque_alpha = 255;
uint8_t transparent_alpha = 26;
Inverse_Reference_Map* inverse_reference_map = nullptr;
Dptr_vct<uint32_t>* global_id_map = nullptr;
State_Colour state_colours[state_colour_count];
OpenGL::Color pure_colours[pure_colour_count];

namespace {

constexpr double pi = 3.141592653589793;

// edge counts only when halved is false; rows with halved true leave it empty.
struct Category_Row {
    int category;
    OpenGL::Color face;
    bool halved; // edge: the face colour with red, green and blue halved, opaque
    OpenGL::Color edge;
};

// Code 2 has no row and so gets the grey fallback of category_default_colour.
const Category_Row category_rows[] = {
    {1, {224, 210, 188, 255}, true, {}},
    {3, {179, 179, 179, 255}, true, {}},
    {4, {52, 182, 231, 102}, false, {26, 91, 115, 255}},
    {5, {100, 57, 36, 255}, true, {}},
    {6, {173, 33, 33, 255}, true, {}},
    {7, {21, 108, 34, 255}, true, {}},
    {8, {167, 166, 183, 255}, true, {}},
    {9, {66, 77, 138, 255}, true, {}},
    {10, {254, 165, 84, 255}, true, {}},
    {11, {255, 255, 128, 255}, true, {}},
    {12, {240, 240, 240, 26}, false, {26, 26, 26, 26}},
    {13, {140, 33, 33, 255}, true, {}},
    {14, {255, 255, 0, 255}, true, {}},
    {15, {0, 0, 255, 255}, true, {}},
    {16, {169, 155, 133, 255}, true, {}},
    {17, {230, 117, 83, 255}, false, {153, 78, 55, 255}},
    {18, {127, 106, 95, 255}, true, {}},
    {19, {199, 216, 237, 255}, true, {}},
    {20, {184, 185, 185, 255}, true, {}},
    {21, {128, 128, 128, 102}, false, {64, 64, 64, 255}},
    {22, {119, 184, 173, 255}, true, {}},
};

// Integer division rounds down: row 5, {100, 57, 36}, gives {50, 28, 18}. The alpha comes from
// opaque_alpha, not from c.
OpenGL::Color halved(const OpenGL::Color& c) {
    return OpenGL::Color{static_cast<uint8_t>(c.red / 2), static_cast<uint8_t>(c.green / 2),
                         static_cast<uint8_t>(c.blue / 2), opaque_alpha};
}

void append_arc_point(const OpenGL::Vector3d& c, double r, double degrees, Dptr_vct<OpenGL::Vector3d>& list) {
    const double a = degrees * pi / 180;
    list.add(OpenGL::Vector3d(c.x + r * std::cos(a), c.y + r * std::sin(a), c.z));
}

void fill_state_colours() {
    const OpenGL::Color faces[state_colour_count] = {
        {96, 255, 96, 255},   {0, 64, 0, 255},    {144, 255, 144, 255}, {239, 129, 168, 255},
        {250, 74, 46, 255},   {174, 0, 0, 255},   {74, 133, 230, 255},  {0, 56, 153, 255},
        {172, 110, 218, 255}, {95, 33, 141, 255}, {255, 128, 0, 255},   {179, 51, 0, 255},
        {97, 215, 210, 255},  {20, 138, 133, 255}};
    // Edges start as copies of the faces; the two edge assignments below must stay after this
    // loop, which would overwrite them.
    for (int i = 0; i < state_colour_count; ++i)
        state_colours[i] = State_Colour{faces[i], faces[i]};
    state_colours[2].edge = {72, 127, 72, 255};
    state_colours[3].edge = {119, 64, 84, 255};
    const OpenGL::Color pure[pure_colour_count] = {
        {0, 0, 0, 255},     {255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
        {255, 255, 0, 255}, {255, 0, 255, 255}, {0, 255, 255, 255}, {255, 255, 255, 255}};
    for (int i = 0; i < pure_colour_count; ++i)
        pure_colours[i] = pure[i];
}

} // namespace

void update_tessellation_settings(const Geometry_Create_Param* settings) {
    if (settings == nullptr) {
        circle_point_count = 37;
        trim_segment_count = 32;
        revolve_step_degrees = 5;
        fillet_point_count = 3;
        return;
    }
    circle_point_count = settings->circle_segments + 1;
    trim_segment_count = settings->trim_segments;
    // Whole degrees, rounded down: 72 segments give 5, and 50 give 7 instead of 7.2.
    revolve_step_degrees = settings->revolve_segments > 0 ? 360 / settings->revolve_segments : 5;
    // A quarter cut into n segments has n - 1 points between its ends: 4 gives 3.
    fillet_point_count = settings->round_segments - 1;
}

void build_with_category_settings(const Geometry_Create_Param* group, const std::function<void()>& build) {
    // The destructor goes to the default group, not to the counts found on entry, so calls do not
    // nest: after an inner one the rest of the outer build would run with the default counts.
    struct Restore {
        ~Restore() {
            update_tessellation_settings(main_config != nullptr ? &main_config->geometry_default_element
                                                                : nullptr);
        }
    } restore;
    update_tessellation_settings(group);
    build();
}

bool category_default_colour(int category, OpenGL::Color& face, OpenGL::Color& edge) {
    for (const Category_Row& row : category_rows) {
        if (row.category != category) continue;
        face = row.face;
        edge = row.halved ? halved(row.face) : row.edge;
        return true;
    }
    face = OpenGL::Color{128, 128, 128, 255};
    edge = OpenGL::Color{64, 64, 64, 255};
    return false;
}

void append_fillet_arc(const OpenGL::Vector3d& p, double r, int quadrant, Dptr_vct<OpenGL::Vector3d>& list) {
    // A round_segments of 0 in the settings would make the step divide by zero.
    if (r == 0 || fillet_point_count <= 0) return;
    // Whole degrees again: 3 points give 90 / 4 = 22, so they lie 22, 44 and 66 degrees into the
    // quarter and the last gap is 24.
    const int step = 90 / (fillet_point_count + 1);
    OpenGL::Vector3d c = p;
    // p is the arc's start, so the centre lies one radius back from it: quadrant 1 starts at 0
    // degrees, with the centre r to the left of p.
    switch (quadrant) {
    case 1:
        c.x -= r;
        break;
    case 2:
        c.y -= r;
        break;
    case 3:
        c.x += r;
        break;
    default:
        c.y += r;
        break;
    }
    for (int i = 1; i <= fillet_point_count; ++i)
        append_arc_point(c, r, (quadrant - 1) * 90 + i * step, list);
}

void append_fillet_arc_reverse(const OpenGL::Vector3d& p, double r, int quadrant,
                               Dptr_vct<OpenGL::Vector3d>& list) {
    // A round_segments of 0 in the settings would make the step divide by zero.
    if (r == 0 || fillet_point_count <= 0) return;
    const int step = 90 / (fillet_point_count + 1);
    OpenGL::Vector3d c = p;
    // Here p is at the quadrant's upper angle: quadrant 1 starts at 90 degrees, with the centre r
    // below p, and 3 points fall at 68, 46 and 24. They are not those of append_fillet_arc
    // reversed, as the wider gap is at the other end.
    switch (quadrant) {
    case 1:
        c.y -= r;
        break;
    case 2:
        c.x += r;
        break;
    case 3:
        c.y += r;
        break;
    default:
        c.x -= r;
        break;
    }
    for (int i = 1; i <= fillet_point_count; ++i)
        append_arc_point(c, r, quadrant * 90 - i * step, list);
}

void init_model_globals() {
    // A repeated call keeps existing maps and their contents, but puts the angle factor and the
    // colours back to their start values.
    if (global_id_map == nullptr) global_id_map = new Dptr_vct<uint32_t>(1);
    if (inverse_reference_map == nullptr) inverse_reference_map = new Inverse_Reference_Map();
    plane_angle_factor = degrees_to_radians;
    fill_state_colours();
}

void shutdown_model_globals() {
    // Frees the containers, not the entities the inverse map points to. The null pointers let a
    // later init make new maps and a second shutdown do nothing.
    delete global_id_map;
    global_id_map = nullptr;
    delete inverse_reference_map;
    inverse_reference_map = nullptr;
}
