// Tessellated items: triangulated and polygonal face sets, triangulated irregular
// networks and their indexed faces, built into the item's mesh from a shared
// coordinate list. Every index read from the file is checked before it is used.
#pragma once

#include "core/dptr_vct.h"
#include "geometry/solid.h"
#include "model/core/ifc_representation_item.h"
#include "model/geometry/index_triples.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

class Ifc_Cartesian_Point_List_3D;
class Ifc_Indexed_Colour_Map;
class Ifc_Indexed_Triangle_Texture_Map;

class Ifc_Tessellated_Item : public Ifc_Geometric_Representation_Item {
public:
    Ifc_Tessellated_Item() = default;
    explicit Ifc_Tessellated_Item(const Step_Entity& record) : Ifc_Geometric_Representation_Item(record) {}
};

class Ifc_Tessellated_Face_Set : public Ifc_Tessellated_Item {
public:
    Ifc_Tessellated_Face_Set();
    explicit Ifc_Tessellated_Face_Set(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // Cache level: the ids of Coordinates and of the colour map (0 for none), whose
    // records are written first.
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;

    Ifc_Cartesian_Point_List_3D* Coordinates = nullptr;
    // Set by the colour map or texture map that names this set; not owned.
    Ifc_Indexed_Colour_Map* colour_map = nullptr;
    Ifc_Indexed_Triangle_Texture_Map* texture_map = nullptr;

protected:
    // Point number v - 1 of a 1-based file index; false for 0, negative numbers and
    // numbers past the list.
    bool valid_index(int32_t v) const;
    // Copies use_fast_edge_detection into the mesh once the faces are made.
    void finish_mesh();

    // One item may be reached by several builder threads through shared
    // representation maps; its mesh is built by the first of them only.
    std::mutex build_lock_;
};

// The index triples of list argument i as the file gives them (1-based); a missing triple or
// number reads as 0.
Index_Triples read_index_triples(const Step_Entity& record, uint32_t i);

class Ifc_Triangulated_Face_Set : public Ifc_Tessellated_Face_Set {
public:
    Ifc_Triangulated_Face_Set();
    explicit Ifc_Triangulated_Face_Set(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    // One triangle per valid triple, coloured by the colour map's entry of the triple.
    void build_mesh() override;

    bool Closed = false;
    Index_Triples CoordIndex;

protected:
    // Builds the triangles of the triples that pass; colour entries follow them.
    void build_triangles(bool (*use)(const Ifc_Triangulated_Face_Set&, std::size_t));

    // The colour table the mesh points to; owned here, paired with the faces.
    OpenGL::Colour_Map mesh_colours_;
};

// Terrain: a triangulated set whose triangles with a negative flag are left out. It
// is named, cached and restored as a triangulated face set (type code 918).
class Ifc_Triangulated_Irregular_Network : public Ifc_Triangulated_Face_Set {
public:
    Ifc_Triangulated_Irregular_Network() = default;
    explicit Ifc_Triangulated_Irregular_Network(const Step_Entity& record);

    // A triple without a flag entry is used.
    void build_mesh() override;

    std::vector<int32_t> Flags;
};

class Ifc_Indexed_Polygonal_Face : public Ifc_Tessellated_Item {
public:
    explicit Ifc_Indexed_Polygonal_Face(const Step_Entity& record);

    std::vector<int32_t> CoordIndex;
    // Inner loops of a face with voids; empty otherwise.
    std::vector<std::vector<int32_t>> InnerCoordIndices;
};

class Ifc_Indexed_Polygonal_Face_With_Voids : public Ifc_Indexed_Polygonal_Face {
public:
    explicit Ifc_Indexed_Polygonal_Face_With_Voids(const Step_Entity& record);
};

class Ifc_Polygonal_Face_Set : public Ifc_Tessellated_Face_Set {
public:
    Ifc_Polygonal_Face_Set();
    explicit Ifc_Polygonal_Face_Set(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // Each face through the polygon tessellator, inner loops as holes; an invalid
    // index drops only its vertex.
    void build_mesh() override;

    bool Closed = false;
    Dptr_vct<Ifc_Indexed_Polygonal_Face*> Faces;
    // When given, the faces' numbers count in it and its entries in the point list.
    std::vector<int32_t> PnIndex;
};
