// Helpers of the geometry entity tests: whole sample files read into a model
// fixture, and small closed-form checks of meshes.
#pragma once

#include "model_test_support.h"

#include "geometry/solid.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <array>
#include <vector>
#include <string>
#include <tuple>
#include <utility>

inline std::string sample_path(const std::string& relative) {
    return std::string(TESSALINE_SAMPLES_DIR) + "/" + relative;
}

// Reads a whole STEP file into the fixture and builds the entity of every record;
// the reader's result (0 when it read the file).
inline int load_sample(Model_Fixture& model, const std::string& relative) {
    std::ifstream in(sample_path(relative), std::ios::binary);
    if (!in) return -1;
    model.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    model.file = Ifc_File();
    model.file.path = u"sample.ifc";
    const int result = read_step_file(model.file, model.text.data(), model.text.size());
    if (result != step_read_ok) return result;
    for (Step_Entity* record : model.records.items())
        create_or_find_entity(record);
    return result;
}

inline double mesh_volume(OpenGL::Solid& mesh) {
    std::uint8_t doubtful = 0;
    return mesh.volume(doubtful);
}

// True when every edge of the mesh is used by exactly two faces, once in each
// direction (corners compared after rounding to 1e-6).
inline bool mesh_is_closed(const OpenGL::Solid& mesh) {
    using Key = std::tuple<long long, long long, long long>;
    const auto key = [](const OpenGL::Vector3d& p) {
        return Key{std::llround(p.x * 1e6), std::llround(p.y * 1e6), std::llround(p.z * 1e6)};
    };
    std::map<std::pair<Key, Key>, int> edges;
    for (const OpenGL::Face* f = mesh.first_face; f != nullptr; f = f->next) {
        const Key k[3] = {key(f->p0), key(f->p1), key(f->p2)};
        for (int i = 0; i < 3; ++i)
            ++edges[{k[i], k[(i + 1) % 3]}];
    }
    for (const auto& [edge, count] : edges) {
        const auto back = edges.find({edge.second, edge.first});
        if (count != 1 || back == edges.end() || back->second != 1) return false;
    }
    return !edges.empty();
}

// Reads a sample through the reader's own file path (plain or zipped) and builds
// every record's entity.
inline int load_sample_path(Model_Fixture& model, const std::string& relative) {
    const std::string path = sample_path(relative);
    model.file = Ifc_File();
    model.file.path = UnicodeString(std::u16string(path.begin(), path.end()).c_str());
    const int result = read_step_file(model.file);
    if (result != step_read_ok) return result;
    for (Step_Entity* record : model.records.items())
        create_or_find_entity(record);
    return result;
}

// The number of edges that are not used by exactly two faces once corners closer
// than the tolerance are welded into one vertex (0 for a closed mesh). Faces that
// collapse to an edge or a point after welding are left out.
inline int unpaired_edges(const OpenGL::Solid& mesh, double tolerance) {
    using Cell = std::array<long long, 3>;
    std::map<Cell, std::vector<int>> grid;
    std::vector<OpenGL::Vector3d> welded;
    const auto cell_of = [tolerance](const OpenGL::Vector3d& p) {
        return Cell{std::llround(p.x / tolerance), std::llround(p.y / tolerance), std::llround(p.z / tolerance)};
    };
    const auto vertex = [&](const OpenGL::Vector3d& p) {
        const Cell c = cell_of(p);
        for (long long dx = -1; dx <= 1; ++dx)
            for (long long dy = -1; dy <= 1; ++dy)
                for (long long dz = -1; dz <= 1; ++dz) {
                    const auto found = grid.find(Cell{c[0] + dx, c[1] + dy, c[2] + dz});
                    if (found == grid.end()) continue;
                    for (int i : found->second)
                        if (OpenGL::distance(welded[static_cast<std::size_t>(i)], p) <= tolerance) return i;
                }
        welded.push_back(p);
        grid[c].push_back(static_cast<int>(welded.size()) - 1);
        return static_cast<int>(welded.size()) - 1;
    };
    std::map<std::pair<int, int>, int> uses;
    int faces = 0;
    for (const OpenGL::Face* f = mesh.first_face; f != nullptr; f = f->next) {
        const int k[3] = {vertex(f->p0), vertex(f->p1), vertex(f->p2)};
        if (k[0] == k[1] || k[1] == k[2] || k[0] == k[2]) continue;
        ++faces;
        for (int i = 0; i < 3; ++i)
            ++uses[{std::min(k[i], k[(i + 1) % 3]), std::max(k[i], k[(i + 1) % 3])}];
    }
    if (faces == 0) return -1;
    int unpaired = 0;
    for (const auto& [edge, count] : uses)
        if (count != 2) ++unpaired;
    return unpaired;
}
