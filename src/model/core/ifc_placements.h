// Points, directions, vectors, axis placements and object placements: the local
// coordinate systems every geometry builder turns into a 4x4 matrix.
#pragma once

#include "geometry/math_types.h"
#include "model/core/ifc_node.h"
#include "model/core/ifc_representation_item.h"

// Offset the coordinate pre-pass chose for the file being read ((0, 0, 0) when
// none): points are moved by minus it, placement locations moved back.
extern OpenGL::Vector3d coordinate_offset;

constexpr int16_t cartesian_point_kind = 93;

class Ifc_Point : public Ifc_Representation_Item {
public:
    Ifc_Point() = default;
    explicit Ifc_Point(const Step_Entity& record) : Ifc_Representation_Item(record) {}

    void add_quantities(Geometry_Quantities&) override {}
    void build_geometry() override {}
    // Slot 32.
    virtual OpenGL::Vector3d coordinates() const;
    // Slot 33: does nothing in every class.
    virtual void point_slot_33() {}
    // Slot 34: translates the matrix to the point, then applies the placement axes
    // (z axis, x direction; (1, 0, 0) for a null x direction).
    virtual void apply_as_origin(OpenGL::Matrix& matrix, const OpenGL::Vector3d* x_direction,
                                 const OpenGL::Vector3d& z_axis) const;
};

class Ifc_Cartesian_Point : public Ifc_Point {
public:
    Ifc_Cartesian_Point();
    explicit Ifc_Cartesian_Point(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    OpenGL::Vector3d coordinates() const override { return Coordinates; }
    void apply_as_origin(OpenGL::Matrix& matrix, const OpenGL::Vector3d* x_direction,
                         const OpenGL::Vector3d& z_axis) const override;

    // Set once a placement has moved this point back by the offset, so that a point
    // shared by several placements is moved once. Declared first, it takes the bytes the base
    // leaves after its item kind: a model's points by the ten thousand took 8 bytes each more.
    bool offset_restored = false;
    // Held with the coordinate offset subtracted; see Ifc_Placement for moving back.
    OpenGL::Vector3d Coordinates{0, 0, 0};
};

class Ifc_Direction : public Ifc_Representation_Item {
public:
    Ifc_Direction() = default;
    explicit Ifc_Direction(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;

    OpenGL::Vector3d ratios{0, 0, 0};
};

class Ifc_Vector : public Ifc_Representation_Item {
public:
    Ifc_Vector() = default;
    explicit Ifc_Vector(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;

    Ifc_Direction* Orientation = nullptr;
    double Magnitude = 0;
};

class Ifc_Placement : public Ifc_Representation_Item {
public:
    Ifc_Placement() = default;
    explicit Ifc_Placement(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    // Slot 32: post-multiplies the matrix by the placement.
    virtual void apply_to_matrix(OpenGL::Matrix& matrix) const;
    // Slot 33 (axis placements): the same with the reference direction reversed.
    virtual void apply_reversed_to_matrix(OpenGL::Matrix& matrix) const;

    Ifc_Cartesian_Point* Location = nullptr;
};

class Ifc_Axis1_Placement : public Ifc_Placement {
public:
    Ifc_Axis1_Placement() = default;
    explicit Ifc_Axis1_Placement(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void apply_to_matrix(OpenGL::Matrix& matrix) const override;
    void apply_reversed_to_matrix(OpenGL::Matrix& matrix) const override;

    Ifc_Direction* Axis = nullptr;
};

class Ifc_Axis2_Placement : public Ifc_Placement {
public:
    Ifc_Axis2_Placement() = default;
    explicit Ifc_Axis2_Placement(const Step_Entity& record) : Ifc_Placement(record) {}
};

class Ifc_Axis2_Placement2D : public Ifc_Axis2_Placement {
public:
    Ifc_Axis2_Placement2D() = default;
    explicit Ifc_Axis2_Placement2D(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    void apply_to_matrix(OpenGL::Matrix& matrix) const override;
    void apply_reversed_to_matrix(OpenGL::Matrix& matrix) const override;

    Ifc_Direction* RefDirection = nullptr;
};

class Ifc_Axis2_Placement3D : public Ifc_Axis2_Placement {
public:
    Ifc_Axis2_Placement3D() = default;
    explicit Ifc_Axis2_Placement3D(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    void apply_to_matrix(OpenGL::Matrix& matrix) const override;
    void apply_reversed_to_matrix(OpenGL::Matrix& matrix) const override;

    Ifc_Direction* Axis = nullptr;
    Ifc_Direction* RefDirection = nullptr;
};

class Ifc_Object_Placement : public Ifc_Node {
public:
    Ifc_Object_Placement();
    explicit Ifc_Object_Placement(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    // Slot 29. Every concrete placement defines it; the base does nothing, so that a
    // placement class without geometry of its own leaves the matrix as it is.
    virtual void apply_relative_placement(OpenGL::Matrix& matrix) const;
    // Slot 30, likewise.
    virtual void apply_placement_chain(OpenGL::Matrix& matrix) const;

    // Post-multiplies the matrix by this placement's whole chain, computed once.
    void get_matrix(OpenGL::Matrix& matrix);
    bool matrix_computed() const { return matrix.m[0] != DBL_MAX; }

    Ifc_Object_Placement* PlacementRelTo = nullptr;
    // Entry 0 = DBL_MAX until computed.
    OpenGL::Matrix matrix;
    // Set when the matrix was computed: a point along a curve of this placement or of one it is
    // placed relative to was refused by the curves' budget of steps (take_curve_steps), so the
    // matrix stands where that point should have been.
    bool points_refused = false;
};

class Ifc_Local_Placement : public Ifc_Object_Placement {
public:
    Ifc_Local_Placement() = default;
    explicit Ifc_Local_Placement(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void apply_relative_placement(OpenGL::Matrix& matrix) const override;
    void apply_placement_chain(OpenGL::Matrix& matrix) const override;

    Ifc_Placement* RelativePlacement = nullptr;
};

// A Location coordinate beyond +-1e10 brought down to six digits before the point.
double correct_far_coordinate(double x);

// A placement's number (a coordinate, a distance or offset along a curve) as it is read back from
// the model cache, which keeps only the finite numbers a file gives: one that is no number or
// infinite is a damaged cache, and throws Reason_Error, so that the cache is refused with a message
// and the model read from its file again (a placement of no number put its product nowhere).
double cached_placement_number(double value);
