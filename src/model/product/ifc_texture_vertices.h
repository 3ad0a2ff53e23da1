// Texture coordinates given per vertex of a face (IFC2X3's texture map): the texture vertices
// and the map that ties them to the face it names.
#pragma once

#include "core/dptr_vct.h"
#include "geometry/math_types.h"
#include "model/registry/generated/ifc_presentation_item.h"
#include "model/product/ifc_texture_maps.h"

#include <vector>

class Ifc_Texture_Vertex : public Ifc_Presentation_Item {
public:
    Ifc_Texture_Vertex() = default;
    explicit Ifc_Texture_Vertex(const Step_Entity& record);

    // The parameters (s, t ...) in file order.
    std::vector<double> Coordinates;
};

class Ifc_Texture_Map : public Ifc_Texture_Coordinate {
public:
    // Links itself into the face MappedTo names, when that is a face.
    explicit Ifc_Texture_Map(const Step_Entity& record);

    // (first, second) = (flag, vertex index): the first two Coordinates of that vertex;
    // (0, 0) for a non-zero flag, an index past the vertices or a vertex with fewer values.
    OpenGL::Vector2d texture_coordinates(std::size_t flag, int vertex) const override;

    Dptr_vct<Ifc_Texture_Vertex*> Vertices{1};
    Ifc_Node* MappedTo = nullptr;
};
