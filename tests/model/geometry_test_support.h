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
#include <string>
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
