// Tessellation counts of curved geometry and the model-wide values the entity unit
// sets up at start-up: category and state colours, the plane-angle factor, the
// inverse reference map and the id translation list.
#pragma once

#include "core/dptr_vct.h"
#include "geometry/math_types.h"

#include <cstdint>
#include <functional>
#include <unordered_map>

class Geometry_Create_Param;
class Ifc_Node;

// Process-wide, without a lock: item builds run one product after another on the
// loading thread, which sets and restores them around each product.
extern int32_t circle_point_count;   // points of a full circle, the first repeated
extern int32_t trim_segment_count;   // segments of a full turn of a trimmed arc
extern int32_t revolve_step_degrees; // step of a revolution
extern int32_t fillet_point_count;   // points strictly inside a quarter fillet

// Radians per file angle unit; the project sets it from its plane-angle unit.
extern double plane_angle_factor;
// Metres per file length unit of the model whose items are being built: the geometry build sets
// it from the project's length unit around the item builds (which run in file units) and puts
// back the one before (1 outside a build).
extern double item_length_metres;
constexpr double degrees_to_radians = 0.017453292519943295;

extern uint8_t opaque_alpha;
extern uint8_t transparent_alpha;

// From an entity to the addresses of the pointer fields that refer to it; filled
// and cleared by the registry. Constructed by init_model_globals.
using Inverse_Reference_Map = std::unordered_multimap<const Ifc_Node*, Ifc_Node**>;
extern Inverse_Reference_Map* inverse_reference_map;
// Id translation table of model merging.
extern Dptr_vct<uint32_t>* global_id_map;

// Sets the four counts from a settings record; null restores 37, 32, 5 and 3. A
// revolve_segments of 0 or less (a hand-edited settings file) gives the default 5
// instead of a division by zero.
void update_tessellation_settings(const Geometry_Create_Param* settings);

// The build of a product of one element group (distribution elements, reinforcing
// elements, columns and piles, beams and members): runs build with the counts of
// the group's settings, then sets those of geometry_default_element (the defaults
// without settings), also when build throws. Loading thread.
void build_with_category_settings(const Geometry_Create_Param* group, const std::function<void()>& build);

// Face and edge colour of a display category (pseudo-type code); true for 1 and
// 3 to 22, false with the grey default for any other code.
bool category_default_colour(int category, OpenGL::Color& face, OpenGL::Color& edge);

// A state colour of the product colouring with its edge colour (the edge equals
// the face colour where the table gives none).
struct State_Colour {
    OpenGL::Color face;
    OpenGL::Color edge;
};
constexpr int state_colour_count = 14;
constexpr int pure_colour_count = 8; // black, red, green, blue, yellow, magenta, cyan, white
extern State_Colour state_colours[state_colour_count];
extern OpenGL::Color pure_colours[pure_colour_count];

// Intermediate points of a counter-clockwise quarter fillet of radius r starting
// at p at the angle (quadrant - 1) * 90 degrees; neither end point is appended.
void append_fillet_arc(const OpenGL::Vector3d& p, double r, int quadrant, Dptr_vct<OpenGL::Vector3d>& list);
// The clockwise fillet starting at the angle quadrant * 90 degrees.
void append_fillet_arc_reverse(const OpenGL::Vector3d& p, double r, int quadrant,
                               Dptr_vct<OpenGL::Vector3d>& list);

// Start-up and exit of the globals above; init may be called again after shutdown.
void init_model_globals();
void shutdown_model_globals();
