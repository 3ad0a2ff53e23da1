/*
 * Reads texture vertices and the map that assigns them to a face. The map's constructor resolves
 * its references and then links itself into the face, so that the face can ask it for coordinates
 * by vertex position.
 */
#include "model/product/ifc_texture_vertices.h"

#include "model/core/ifc_breps.h"
#include "model/registry/ifc_entity_registry.h"
#include "step/step_entity.h"

Ifc_Texture_Vertex::Ifc_Texture_Vertex(const Step_Entity& record) : Ifc_Presentation_Item(record) {
    const uint32_t count = record.list_count(0);
    Coordinates.reserve(count);
    for (uint32_t j = 0; j < count; ++j)
        Coordinates.push_back(record.get_list_real(0, j));
}

Ifc_Texture_Map::Ifc_Texture_Map(const Step_Entity& record) : Ifc_Texture_Coordinate(record) {
    read_reference_list<Ifc_Texture_Vertex>(record, 1, Vertices);
    MappedTo = entity_of_attribute(record, 2);
    if (auto* face = dynamic_cast<Ifc_Face*>(MappedTo)) face->texture_map = this;
}

OpenGL::Vector2d Ifc_Texture_Map::texture_coordinates(std::size_t flag, int vertex) const {
    // The vertex is a position in Vertices counted from 0, unlike the indices of the triangle map:
    // with four vertices, 0 to 3 are answered.
    if (flag != 0 || vertex < 0 || static_cast<uint32_t>(vertex) >= Vertices.count())
        return OpenGL::Vector2d(0, 0);
    const Ifc_Texture_Vertex* v = Vertices[static_cast<uint32_t>(vertex)];
    if (v == nullptr || v->Coordinates.size() < 2) return OpenGL::Vector2d(0, 0);
    return OpenGL::Vector2d(v->Coordinates[0], v->Coordinates[1]);
}
