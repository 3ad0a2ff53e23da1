// Builds every alignment and every linear placement of one IFC file and prints:
//   alignments=N layout_points=N placements=N sectioned_solids=N triangles=N seconds=S
//   closed=N along=N widest_offset=M
// The file defaults to the railway sample of the shared models. seconds covers the
// alignment lines, the placement matrices and the sectioned-solid meshes, not
// reading the STEP text nor the checks. closed counts the sectioned solids whose
// meshes are closed and consistently oriented (every directed edge has its reverse
// in another face); along counts those whose bounding box centre lies within the
// box's half diagonal of the alignments' horizontal lines and whose face corners lie
// within 10 m of them; widest_offset is the farthest corner from the lines.
#include "../tests/model/alignment_nesting.h"
#include "bench_model.h"
#include "bench_support.h"

#include "geometry/solid.h"
#include "model/geometry/ifc_alignment_layouts.h"
#include "model/geometry/ifc_alignments.h"
#include "model/geometry/ifc_linear_placement.h"
#include "model/core/ifc_model_globals.h"
#include "model/geometry/ifc_sectioned_solids.h"

#include "step/generated/ifc_entity_types.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

// How far to the side of its alignment a track body may reach, in metres.
constexpr double max_cross_section_reach = 10.0;

using Point_Key = std::tuple<long long, long long, long long>;

Point_Key key_of(const OpenGL::Vector3d& p) {
    constexpr double grid = 1e4;
    return {std::llround(p.x * grid), std::llround(p.y * grid), std::llround(p.z * grid)};
}

bool is_closed(const OpenGL::Solid& mesh) {
    std::map<std::pair<Point_Key, Point_Key>, int> edges;
    if (mesh.first_face == nullptr) return false;
    for (const OpenGL::Face* f = mesh.first_face; f != nullptr; f = f->next) {
        const Point_Key k[3] = {key_of(f->p0), key_of(f->p1), key_of(f->p2)};
        for (int i = 0; i < 3; ++i) {
            ++edges[{k[i], k[(i + 1) % 3]}];
            --edges[{k[(i + 1) % 3], k[i]}];
        }
    }
    for (const auto& [edge, balance] : edges)
        if (balance != 0) return false;
    return true;
}

double distance_to_lines(const OpenGL::Vector3d& p, const std::vector<const OpenGL::Solid*>& lines) {
    double best = HUGE_VAL;
    for (const OpenGL::Solid* line : lines)
        for (std::size_t i = 1; i < line->edges.size(); ++i) {
            const OpenGL::Vector3d& a = line->edges[i - 1];
            const OpenGL::Vector3d& b = line->edges[i];
            const double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
            double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0;
            t = t < 0 ? 0 : (t > 1 ? 1 : t);
            best = std::min(best, std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy));
        }
    return best;
}

// The box centre lies within the box's half diagonal of the lines, and no corner of a
// face lies farther from them than the widest cross section reaches.
bool lies_along(OpenGL::Solid& mesh, const std::vector<const OpenGL::Solid*>& lines, double& widest) {
    OpenGL::Vector3d min, max;
    mesh.reset_bounds();
    if (!mesh.get_bounds(min, max)) return false;
    const OpenGL::Vector3d centre((min.x + max.x) / 2, (min.y + max.y) / 2, 0);
    const double half_diagonal = std::hypot(max.x - min.x, max.y - min.y) / 2;
    if (distance_to_lines(centre, lines) > half_diagonal) return false;
    for (const OpenGL::Face* f = mesh.first_face; f != nullptr; f = f->next)
        widest = std::max(widest, distance_to_lines(f->p0, lines));
    return widest <= max_cross_section_reach;
}

} // namespace

int main(int argc, char** argv) {
    const std::string path =
        argc > 1 ? argv[1]
                 : std::string(TESSALINE_SAMPLES_DIR) +
                       "/buildingSMART-IFC4.x-IF/01-ACCA-RFI-Track-Cancello-San-Felice-a-Cancello.ifc";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return 1;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Bench_Model model;
    if (!model.load(u"bench.ifc", text.data(), text.size())) {
        std::fprintf(stderr, "%s did not read\n", path.c_str());
        return 1;
    }
    nest_alignment_parts(model.records.items());
    std::vector<Ifc_Alignment*> alignments;
    std::vector<Ifc_Linear_Placement*> placements;
    std::vector<Ifc_Sectioned_Solid_Horizontal*> sectioned;
    for (uint32_t id = 0; id < model.entities.count(); ++id) {
        Ifc_Node* entity = model.entities.at(static_cast<int32_t>(id));
        if (auto* a = dynamic_cast<Ifc_Alignment*>(entity)) alignments.push_back(a);
        if (auto* p = dynamic_cast<Ifc_Linear_Placement*>(entity)) placements.push_back(p);
        if (auto* s = dynamic_cast<Ifc_Sectioned_Solid_Horizontal*>(entity)) sectioned.push_back(s);
    }
    const auto start = std::chrono::steady_clock::now();
    std::size_t points = 0;
    for (Ifc_Alignment* alignment : alignments) {
        alignment->build_alignment_geometry(OpenGL::Matrix());
        for (const auto& solid : alignment->solids)
            points += solid->edges.size();
        if (alignment->pending_layout_lines.horizontal != nullptr)
            points += alignment->pending_layout_lines.horizontal->edges.size();
        alignment->attach_layout_lines();
    }
    for (Ifc_Linear_Placement* placement : placements) {
        OpenGL::Matrix m;
        placement->get_matrix(m);
    }
    std::size_t triangles = 0;
    for (Ifc_Sectioned_Solid_Horizontal* solid : sectioned) {
        solid->build_mesh();
        triangles += solid->mesh().face_count;
    }
    const double seconds = seconds_since(start);
    std::vector<const OpenGL::Solid*> lines;
    for (Ifc_Alignment* alignment : alignments) {
        if (alignment->horizontal != nullptr)
            for (const auto& solid : alignment->horizontal->solids)
                lines.push_back(solid.get());
        for (const auto& solid : alignment->solids)
            lines.push_back(solid.get());
    }
    std::size_t closed = 0, along = 0;
    double widest = 0;
    for (Ifc_Sectioned_Solid_Horizontal* solid : sectioned) {
        closed += is_closed(solid->mesh()) ? 1 : 0;
        along += lies_along(solid->mesh(), lines, widest) ? 1 : 0;
    }
    std::printf(
        "alignments=%zu layout_points=%zu placements=%zu sectioned_solids=%zu triangles=%zu seconds=%.3f\n",
        alignments.size(), points, placements.size(), sectioned.size(), triangles, seconds);
    std::printf("closed=%zu along=%zu widest_offset=%.2f\n", closed, along, widest);
    return 0;
}
