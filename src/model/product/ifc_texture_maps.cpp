/*
 * Reads the texture coordinates of tessellated face sets and answers which (S, T) pair belongs to
 * a corner of a triangle. The constructors do the linking: the base map resolves its textures, the
 * indexed map its vertex list and face set, and the triangle map then stores its own address in
 * that face set. Later lookups go from triangle and corner through the index triple to the vertex
 * list.
 */
#include "model/product/ifc_texture_maps.h"

#include "model/registry/ifc_entity_registry.h"
#include "model/geometry/ifc_face_sets.h"
#include "model/geometry/ifc_point_lists.h"
#include "model/geometry/ifc_surface_textures.h"

#include "step/step_entity.h"
#include "step/step_param.h"

Ifc_Texture_Vertex_List::Ifc_Texture_Vertex_List(const Step_Entity& record) : Ifc_Presentation_Item(record) {
    const uint32_t count = record.list_count(0);
    for (uint32_t i = 0; i < count; ++i) {
        // A missing pair still adds (0, 0): the indices count positions in this list, so leaving
        // one out would shift the pairs after it.
        const Step_Param* pair = record.list_item(0, i);
        TexCoordsList.emplace_back(pair == nullptr ? 0 : step_param_real(pair->item(0)),
                                   pair == nullptr ? 0 : step_param_real(pair->item(1)));
    }
}

Ifc_Texture_Coordinate::Ifc_Texture_Coordinate(const Step_Entity& record) : Ifc_Presentation_Item(record) {
    read_reference_list<Ifc_Surface_Texture>(record, 0, Maps);
}

void Ifc_Texture_Coordinate::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_items(Maps, target, source);
    Ifc_Presentation_Item::renumber(target, source);
}

OpenGL::Vector2d Ifc_Texture_Coordinate::texture_coordinates(std::size_t, int) const {
    return OpenGL::Vector2d(0, 0);
}

Ifc_Indexed_Texture_Map::Ifc_Indexed_Texture_Map(const Step_Entity& record) : Ifc_Texture_Coordinate(record) {
    TexCoords = referenced_as<Ifc_Texture_Vertex_List>(record, 2);
    MappedTo = entity_of_attribute(record, 1);
}

Ifc_Indexed_Triangle_Texture_Map::Ifc_Indexed_Triangle_Texture_Map(const Step_Entity& record)
    : Ifc_Indexed_Texture_Map(record) {
    TexCoordIndex = read_index_triples(record, 3);
    // Last, once the indices are read: a face set built later finds the map whole.
    if (auto* set = dynamic_cast<Ifc_Tessellated_Face_Set*>(MappedTo)) set->texture_map = this;
}

OpenGL::Vector2d Ifc_Indexed_Triangle_Texture_Map::texture_coordinates(std::size_t triangle,
                                                                       int corner) const {
    if (TexCoords == nullptr || triangle >= TexCoordIndex.size() || corner < 0 || corner > 2) return {0, 0};
    const int32_t v = TexCoordIndex[triangle][static_cast<std::size_t>(corner)];
    // Indices count from 1, so v = 3 reads element 2. For v = 0 the difference is -1, which the
    // cast turns into 4294967295, and the one comparison rejects it like an index past the end.
    if (static_cast<uint32_t>(v - 1) >= TexCoords->TexCoordsList.size()) return {0, 0};
    return TexCoords->TexCoordsList[static_cast<std::size_t>(v - 1)];
}
