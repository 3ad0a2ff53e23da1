/*
 * Turns edges and edge loops into sequences of points. Counting and fetching go through the same
 * cases in the same order (oriented edge, curve, vertices), so a change to one must be made in the
 * other or the indices no longer match. A curve's points are built while counting, so an edge is
 * counted before its points are fetched. Both loop functions share one walk and differ only in
 * what receives the points.
 */
#include "model/product/ifc_topology_points.h"

#include "model/geometry/ifc_advanced_brep.h"
#include "model/core/ifc_curves.h"

#include "geometry/tessellation.h"

#include <functional>

namespace {

// Oriented edges may name oriented edges; a crafted file could chain them without end.
constexpr int max_edge_nesting = 64;

OpenGL::Vector3d position_of(const Ifc_Vertex* vertex) {
    OpenGL::Vector3d p(0, 0, 0);
    vertex_point(vertex, p);
    return p;
}

int point_count_at(Ifc_Edge& edge, int depth) {
    if (auto* oriented = dynamic_cast<Ifc_Oriented_Edge*>(&edge);
        oriented != nullptr && oriented->EdgeElement) {
        if (depth >= max_edge_nesting) return 0;
        return point_count_at(*oriented->EdgeElement, depth + 1);
    }
    if (auto* curved = dynamic_cast<Ifc_Edge_Curve*>(&edge); curved != nullptr && curved->EdgeGeometry) {
        // The points must be built before they are counted; point_at relies on this and only reads
        // them.
        curved->EdgeGeometry->build_points();
        return curved->EdgeGeometry->point_count();
    }
    if (edge.EdgeStart != nullptr && edge.EdgeEnd != nullptr) return 2;
    return edge.EdgeStart != nullptr || edge.EdgeEnd != nullptr ? 1 : 0;
}

OpenGL::Vector3d point_at(Ifc_Edge& edge, int index, int depth) {
    if (auto* oriented = dynamic_cast<Ifc_Oriented_Edge*>(&edge);
        oriented != nullptr && oriented->EdgeElement) {
        if (depth >= max_edge_nesting) return OpenGL::Vector3d(0, 0, 0);
        Ifc_Edge& element = *oriented->EdgeElement;
        // Reversal mirrors the index: over an element of 5 points, index 0 becomes 5 - 1 - 0 = 4.
        // Nested reversed edges each mirror once more, so two of them cancel out.
        const int i = oriented->Orientation ? index : point_count_at(element, depth + 1) - 1 - index;
        return point_at(element, i, depth + 1);
    }
    if (auto* curved = dynamic_cast<Ifc_Edge_Curve*>(&edge); curved != nullptr && curved->EdgeGeometry) {
        Ifc_Curve& curve = *curved->EdgeGeometry;
        if (index < 0 || index >= curve.point_count()) return OpenGL::Vector3d(0, 0, 0);
        return curve.point(index);
    }
    if (edge.EdgeStart != nullptr && edge.EdgeEnd != nullptr) {
        if (index == 0) return position_of(edge.EdgeStart);
        if (index == 1) return position_of(edge.EdgeEnd);
        return OpenGL::Vector3d(0, 0, 0);
    }
    // With a single vertex, whichever end it is, only index 0 has a point, in line with the count
    // of 1.
    const Ifc_Vertex* single = edge.EdgeStart != nullptr ? edge.EdgeStart : edge.EdgeEnd;
    return index == 0 && single != nullptr ? position_of(single) : OpenGL::Vector3d(0, 0, 0);
}

// Leaving out one end of each edge keeps shared corners from appearing twice. A square of straight
// edges AB, BC, CD, DA gives A, B, C, D forward and A, D, C, B backward. An edge with fewer than
// two points adds nothing.
void walk_loop(Ifc_Edge_Loop& loop, bool forward, const std::function<void(const OpenGL::Vector3d&)>& take) {
    const int edges = static_cast<int>(loop.EdgeList.count());
    for (int k = 0; k < edges; ++k) {
        Ifc_Oriented_Edge* edge = loop.EdgeList[static_cast<uint32_t>(forward ? k : edges - 1 - k)];
        if (edge == nullptr) continue;
        const int count = edge_point_count(*edge);
        if (forward)
            for (int i = 0; i + 1 < count; ++i)
                take(edge_point(*edge, i));
        else
            for (int i = count - 1; i >= 1; --i)
                take(edge_point(*edge, i));
    }
}

} // namespace

int edge_point_count(Ifc_Edge& edge) {
    return point_count_at(edge, 0);
}

OpenGL::Vector3d edge_point(Ifc_Edge& edge, int index) {
    return point_at(edge, index, 0);
}

void edge_loop_points(Ifc_Edge_Loop& loop, bool forward, std::vector<OpenGL::Vector3d>& out) {
    walk_loop(loop, forward, [&](const OpenGL::Vector3d& p) { out.push_back(p); });
}

void edge_loop_to_tessellator(Ifc_Edge_Loop& loop, bool forward) {
    walk_loop(loop, forward, [](const OpenGL::Vector3d& p) { OpenGL::tess_add_vertex(p); });
}
