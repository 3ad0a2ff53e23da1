// Texture coordinates of triangulated face sets: the (S, T) vertex list and the
// indexed triangle texture map, which attaches itself to the face set it names.
#pragma once

#include "core/dptr_vct.h"
#include "geometry/math_types.h"
#include "model/geometry/index_triples.h"
#include "model/registry/generated/ifc_presentation_item.h"

#include <array>
#include <cstdint>
#include <vector>

class Ifc_Surface_Texture;

class Ifc_Texture_Vertex_List : public Ifc_Presentation_Item {
public:
    explicit Ifc_Texture_Vertex_List(const Step_Entity& record);

    std::vector<OpenGL::Vector2d> TexCoordsList;
};

class Ifc_Texture_Coordinate : public Ifc_Presentation_Item {
public:
    explicit Ifc_Texture_Coordinate(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // (0, 0) in the base.
    virtual OpenGL::Vector2d texture_coordinates(std::size_t triangle, int corner) const;

    Dptr_vct<Ifc_Surface_Texture*> Maps;
};

class Ifc_Indexed_Texture_Map : public Ifc_Texture_Coordinate {
public:
    // Stores itself into the texture map of the triangulated face set MappedTo names.
    explicit Ifc_Indexed_Texture_Map(const Step_Entity& record);

    Ifc_Node* MappedTo = nullptr;
    Ifc_Texture_Vertex_List* TexCoords = nullptr;
};

class Ifc_Indexed_Triangle_Texture_Map : public Ifc_Indexed_Texture_Map {
public:
    explicit Ifc_Indexed_Triangle_Texture_Map(const Step_Entity& record);

    // TexCoords[TexCoordIndex[triangle][corner] - 1]; (0, 0) where an index is
    // missing or outside the vertex list.
    OpenGL::Vector2d texture_coordinates(std::size_t triangle, int corner) const override;

    Index_Triples TexCoordIndex;
};
