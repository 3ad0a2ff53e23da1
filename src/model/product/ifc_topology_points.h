// The points that topological items give the boundary walks: an edge's point count and points
// (an oriented edge through its edge element, an edge curve through its curve, a plain edge
// through its vertices), and the points of an edge loop walked forward or backward.
#pragma once

#include "geometry/math_types.h"

#include <vector>

class Ifc_Edge;
class Ifc_Edge_Loop;

// 2 with both vertices, 1 with one, 0 with none; an edge curve the number of its curve's points
// (built first), an oriented edge that of its edge element.
int edge_point_count(Ifc_Edge& edge);
// Point index of the edge in the order of edge_point_count; an oriented edge with Orientation
// false counts from the other end. (0, 0, 0) outside the points.
OpenGL::Vector3d edge_point(Ifc_Edge& edge, int index);
// Forward: the edges in order, of each its points but the last (the next edge starts there).
// Backward: the edges from the last, of each its points from the last down to the second.
void edge_loop_points(Ifc_Edge_Loop& loop, bool forward, std::vector<OpenGL::Vector3d>& out);
// The same points handed to the polygon tessellator (OpenGL::tess_add_vertex).
void edge_loop_to_tessellator(Ifc_Edge_Loop& loop, bool forward);
