// Coordinate lists of tessellated items and indexed poly curves: the points are
// looked up by number, so a whole face set or curve shares one list.
#pragma once

#include "core/dptr_vct.h"
#include "geometry/math_types.h"
#include "model/core/ifc_representation_item.h"

#include <cstdint>

class Ifc_Cartesian_Point_List_2D : public Ifc_Geometric_Representation_Item {
public:
    explicit Ifc_Cartesian_Point_List_2D(const Step_Entity& record);

    uint32_t point_count() const { return CoordList.count(); }
    // Point k as (x, y, 0); the origin when k is not below the count.
    OpenGL::Vector3d point(uint32_t k) const;

    Dptr_vct<OpenGL::Vector2d> CoordList;
};

class Ifc_Cartesian_Point_List_3D : public Ifc_Geometric_Representation_Item {
public:
    Ifc_Cartesian_Point_List_3D();
    explicit Ifc_Cartesian_Point_List_3D(const Step_Entity& record);

    // Cache level: the point count, then three doubles per point.
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;

    uint32_t point_count() const { return CoordList.count(); }
    OpenGL::Vector3d point(uint32_t k) const;
    // The stored point k, which stays at its address while the list is unchanged
    // (the tessellator keeps vertex addresses); k must be below the count.
    const OpenGL::Vector3d* point_address(uint32_t k) const { return &CoordList[k]; }

    Dptr_vct<OpenGL::Vector3d> CoordList;
};

// The real value of a parameter (an integer converts); 0 for null or another kind.
double step_param_real(const struct Step_Param* param);
// The integer value of a parameter; 0 for null or another kind, which no 1-based
// index list accepts, so the entry is skipped where it is used.
int32_t step_param_integer(const struct Step_Param* param);
// Item k of a list as step_param_real and step_param_integer read list->item(k) (0 for a null
// list or an item past it); a list of bare numbers (Step_Param::list_numbers) is read in place,
// without making the item: a point list's coordinates and a face set's triples are most of a
// tessellated model's numbers.
double step_list_real(const struct Step_Param* list, uint32_t k);
int32_t step_list_integer(const struct Step_Param* list, uint32_t k);

// The points of a 3D point list's record (argument 0) in a list of exactly their count; a
// missing point or coordinate reads as 0.
Dptr_vct<OpenGL::Vector3d> read_points_3d(const Step_Entity& record);
