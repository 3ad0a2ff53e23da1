// A product's shape: representations as ordered lists of items, representation maps
// defined once and placed many times by mapped items, and the Cartesian
// transformation operators that turn axes, origin and scales into one cached matrix.
#pragma once

#include "core/dptr_vct.h"
#include "geometry/math_types.h"
#include "model/core/ifc_node.h"
#include "model/core/ifc_representation_item.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

class Ifc_Cartesian_Point;
class Ifc_Representation;
class Ifc_Direction;
class Ifc_Placement;
class Ifc_Representation_Map;
class Ifc_Cartesian_Transformation_Operator;

// Mapped items nested deeper than this are left out: a hostile cache could chain
// maps without end, and no real model nests more than a few levels.
constexpr int max_mapping_depth = 64;

// A product whose mapped items place more items than this (nested mapped items counted at every
// place their map is placed), or meshes of more triangles in all than max_placed_triangles, is
// left out of the view with a message: a few kilobytes of maps placing the map below twice, thirty
// levels deep, place a billion items. Real models place a map hundreds of times.
constexpr uint64_t max_placed_items = 100000;
constexpr uint64_t max_placed_triangles = 20000000;
// The items without faces (curves and the other items drawn as lines) one product's mapped items
// may place: each is a record of the view at every place, counted by no triangle, and a map of a
// hundred polylines placed at every place of the map above, fifteen levels deep, made 3 million.
constexpr uint64_t max_placed_faceless_items = 2000000;
// The items all products of one build place together at most: the products past it, in the
// products' order, are left out as well (a few kilobytes of products each placing a map of
// nearly max_placed_items). A railway of ten thousand products places some twenty thousand.
constexpr uint64_t max_model_placed_items = 2000000;
// The counts below stop growing here (a cycle of maps, or a nesting beyond max_mapping_depth,
// counts as this many).
constexpr uint64_t placed_count_cap = UINT64_C(1) << 62;

// What a representation places: its own items and, through its mapped items, every item of the
// maps they place, nested ones at every place their map is placed.
struct Placed_Count {
    uint64_t items = 0;     // mapped items placed
    uint64_t triangles = 0; // triangles of the built item meshes placed, the representation's own too
    // Items placed that hold no faces, the representation's own too (before the items are built,
    // every geometric item).
    uint64_t faceless = 0;
    // Whether a map is reached inside itself, or nested beyond max_mapping_depth, somewhere below
    // (the counts are then placed_count_cap, as a fan of maps too many to count gives too).
    bool endless = false;
    // Whether items or triangles pass their limit (max_placed_items, max_placed_triangles); the
    // faceless items are held to theirs by Ifc_Product::placed_count, which leaves a product's own out.
    bool beyond_limits() const {
        return items > max_placed_items || triangles > max_placed_triangles ||
               faceless > max_placed_faceless_items;
    }
};

// Counts representations by multiplying: each representation is counted once, however often it
// is reached, so the cost is what the file holds. Not shared between threads.
class Placed_Counter {
public:
    Placed_Count count(const Ifc_Representation& representation);
    // The same for what its mapped items place, without its own items.
    Placed_Count count_mapped(const Ifc_Representation& representation);

private:
    Placed_Count count_at(const Ifc_Representation& representation, int depth);
    std::unordered_map<const Ifc_Representation*, Placed_Count> counted_;
    std::unordered_set<const Ifc_Representation*> open_;
};

// Adds without passing placed_count_cap.
inline uint64_t add_placed(uint64_t a, uint64_t b) {
    return a >= placed_count_cap || b >= placed_count_cap - a ? placed_count_cap : a + b;
}

class Ifc_Representation : public Ifc_Node {
public:
    Ifc_Representation() = default;
    explicit Ifc_Representation(const Step_Entity& record);
    ~Ifc_Representation() override;

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // Writes the items the cache keeps as records of their own first and stores the
    // representation under IfcRepresentation (516), whatever its subclass.
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    void add_quantities(Geometry_Quantities& quantities) override;
    double get_thickness() const override;
    double get_length() const override;
    double get_height() const override;
    bool update_item_map(int value, Ifc_Item_Map& map) override;

    virtual Ifc_Profile_Def* get_swept_profile();
    // Runs on the geometry builder's threads; items shared by several products may
    // be reached from two threads (each builder returns at once on a filled mesh).
    void build_geometry();
    void compute_mesh_edges(int worker_index);
    bool has_geometry() const;

    Pooled_Text RepresentationIdentifier = nullptr;
    std::string RepresentationType; // 8-bit, "Body", "Text", "Annotation2D" ...
    Dptr_vct<Ifc_Representation_Item*> Items{1};

private:
    friend class Ifc_Mapped_Item;
    // Walks a representation of a product that is not left out (its placements are counted).
    friend class Ifc_Product;
    bool has_geometry_at(int depth) const;
    void build_geometry_at(int depth);
    void compute_mesh_edges_at(int worker_index, int depth);
    bool update_item_map_at(int value, Ifc_Item_Map& map, int depth);
};

class Ifc_Representation_Map : public Ifc_Node {
public:
    Ifc_Representation_Map() = default;
    explicit Ifc_Representation_Map(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    virtual Ifc_Profile_Def* get_swept_profile();

    Ifc_Placement* MappingOrigin = nullptr;
    Ifc_Representation* MappedRepresentation = nullptr;
};

class Ifc_Mapped_Item : public Ifc_Representation_Item {
public:
    Ifc_Mapped_Item() = default;
    explicit Ifc_Mapped_Item(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    void add_quantities(Geometry_Quantities& quantities) override;
    bool update_item_map(int value, Ifc_Item_Map& map) override;
    void build_geometry() override;
    void compute_mesh_edges(double worker_index) override;
    Ifc_Profile_Def* get_swept_profile() override;

    // matrix = matrix x MappingTarget x MappingOrigin: a point p of the mapped representation
    // lands at matrix x target x origin x p. The map's items stand in the coordinates its origin
    // places, and the operator carries that placed map into the representation's coordinates.
    void apply_mapping(OpenGL::Matrix& matrix) const;
    // The mapped representation, null without a source or without one.
    Ifc_Representation* mapped_representation() const;

    Ifc_Representation_Map* MappingSource = nullptr;
    Ifc_Cartesian_Transformation_Operator* MappingTarget = nullptr;
    // A cycle of mappings was cut where this item's records were made (its map's representation,
    // or one below it, holds this item again): the cut leaves a chain of one or two maps, which
    // the walks would take as the whole. It places without end (Placed_Counter), as a longer cycle does.
    bool maps_itself = false;
    // Filled from a material's styled representation by the tree builder.
    Item_Colour explicit_colour;
    Item_Colour optional_colours[3];

private:
    friend class Ifc_Representation;
    void compute_mesh_edges_at(int worker_index, int depth);
};

class Ifc_Cartesian_Transformation_Operator : public Ifc_Node {
public:
    // The cache's form of every operator code: no axes, Scale 0, matrix from the record.
    Ifc_Cartesian_Transformation_Operator();
    explicit Ifc_Cartesian_Transformation_Operator(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // The cached matrix as 128 raw bytes, in its current state.
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;

    // Post-multiplies the matrix by the operator's transformation; nothing in the base.
    virtual void compute_matrix(OpenGL::Matrix& matrix) const;
    // matrix = matrix x the cached matrix, computed on first use. Any thread.
    void apply(OpenGL::Matrix& matrix);
    bool matrix_computed() const { return cached_.m[0] != DBL_MAX; }
    // Whether the file's Scale was set but not above 0 (0, negative, not finite), drawn as 1.
    bool scale_mended() const { return scale_as_written.has_value(); }
    // The Scale the file wrote, and the operator's #n, when it was mended.
    std::optional<double> scale_as_written;
    uint32_t number_as_written = 0;
    const OpenGL::Matrix& cached_matrix() const { return cached_; }

    Ifc_Direction* Axis1 = nullptr;
    Ifc_Direction* Axis2 = nullptr;
    Ifc_Cartesian_Point* LocalOrigin = nullptr;
    double Scale = 0;

protected:
    // LocalOrigin translation, then the two in-plane axes as IFC's BaseAxis completes them
    // (Axis1 and its perpendicular on the side of Axis2), then the scale (sx, sy, 1).
    void compute_2d(OpenGL::Matrix& matrix, double sx, double sy) const;

private:
    OpenGL::Matrix cached_;
    std::mutex cache_mutex_;
    std::atomic<bool> cache_ready_{false};
};

class Ifc_Cartesian_Transformation_Operator_2D : public Ifc_Cartesian_Transformation_Operator {
public:
    Ifc_Cartesian_Transformation_Operator_2D() = default;
    explicit Ifc_Cartesian_Transformation_Operator_2D(const Step_Entity& record)
        : Ifc_Cartesian_Transformation_Operator(record) {}

    void compute_matrix(OpenGL::Matrix& matrix) const override;
};

class Ifc_Cartesian_Transformation_Operator_2D_non_Uniform : public Ifc_Cartesian_Transformation_Operator_2D {
public:
    Ifc_Cartesian_Transformation_Operator_2D_non_Uniform() = default;
    explicit Ifc_Cartesian_Transformation_Operator_2D_non_Uniform(const Step_Entity& record);

    void compute_matrix(OpenGL::Matrix& matrix) const override;

    double Scale2 = 0;
};

class Ifc_Cartesian_Transformation_Operator_3D : public Ifc_Cartesian_Transformation_Operator {
public:
    Ifc_Cartesian_Transformation_Operator_3D() = default;
    explicit Ifc_Cartesian_Transformation_Operator_3D(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void compute_matrix(OpenGL::Matrix& matrix) const override;

    Ifc_Direction* Axis3 = nullptr;

protected:
    // LocalOrigin translation, the three axes as IFC's BaseAxis completes them (orthonormal,
    // a missing one derived from those given), then the scale.
    void compute_3d(OpenGL::Matrix& matrix, double sx, double sy, double sz) const;
};

class Ifc_Cartesian_Transformation_Operator_3D_non_Uniform : public Ifc_Cartesian_Transformation_Operator_3D {
public:
    Ifc_Cartesian_Transformation_Operator_3D_non_Uniform() = default;
    explicit Ifc_Cartesian_Transformation_Operator_3D_non_Uniform(const Step_Entity& record);

    void compute_matrix(OpenGL::Matrix& matrix) const override;

    double Scale2 = 0;
    double Scale3 = 0;
};
