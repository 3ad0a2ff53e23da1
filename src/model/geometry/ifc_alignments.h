// Alignments: the linear positioning element, the alignment product with its
// IFC4X1/IFC4X2 axis or its IFC4X3 nested layouts, the IFC4X1/IFC4X2 alignment
// curve that walks its horizontal layout and vertical profile in stations, and
// the two layout items the curve is made of.
#pragma once

#include "core/dptr_vct.h"
#include "model/core/ifc_curves.h"
#include "model/product/ifc_product.h"

#include <cstdint>
#include <memory>

class Ifc_Alignment_Horizontal;
class Ifc_Alignment_Vertical;
struct Layout_Cursor;
class Ifc_Alignment2D_Horizontal_Segment;
class Ifc_Alignment2D_Vertical_Segment;
class Ifc_Curve_Segment2D;

// A station walk stops after this many stations, whatever the steps: a crafted
// layout of tiny segments must not keep the builder busy for ever.
constexpr uint32_t max_alignment_stations = 1u << 20;
// A station walk fails (OpenGL::Tess_Limit_Error) once its stations' transition curves have taken
// this many steps of integration in all: each point takes up to max_clothoid_intervals, and a
// layout of 100,000 transitions of a tiny constant took three minutes from a file of 20 MB. The
// railway sample's layout takes 134,497.
constexpr uint64_t max_layout_clothoid_intervals = 1u << 23;

class Ifc_Alignment2D_Horizontal : public Ifc_Geometric_Representation_Item {
public:
    Ifc_Alignment2D_Horizontal() = default;
    explicit Ifc_Alignment2D_Horizontal(const Step_Entity& record);

    // The segment holding a distance counted from start_distance; -1 when
    // distance + 1e-6 < 0; the last segment when none holds it.
    int segment_index_at(double distance) const;
    // The curve geometry of a segment; null for an index outside the list.
    Ifc_Curve_Segment2D* segment_curve(int index) const;
    // The position at a distance counted from 0; false beyond the last segment or
    // for a segment kind without a formula, the point then unchanged.
    bool point_at_distance(double distance, OpenGL::Vector3d& point, Layout_Cursor* cursor = nullptr) const;
    // The length of the next station step; DBL_MAX beyond the layout.
    double next_step_length(double distance, Layout_Cursor* cursor = nullptr) const;
    // The position read from the point list of the segment holding the distance.
    OpenGL::Vector3d sampled_point_at(double distance) const;
    // Appends the segment points lying between the distances a and b.
    void points_between(Dptr_vct<OpenGL::Vector3d>& list, double a, double b) const;
    double segment_start(int index) const;

    double start_distance = 0;
    Dptr_vct<Ifc_Alignment2D_Horizontal_Segment*> segments;
    Dptr_vct<double> segment_starts;
};

class Ifc_Alignment2D_Vertical : public Ifc_Geometric_Representation_Item {
public:
    Ifc_Alignment2D_Vertical() = default;
    explicit Ifc_Alignment2D_Vertical(const Step_Entity& record);

    // Sets the point's z to the elevation at the distance; false when no segment applies.
    bool height_at(double distance, OpenGL::Vector3d& point, Layout_Cursor* cursor = nullptr) const;
    double next_step_length(double distance, Layout_Cursor* cursor = nullptr) const;

    Dptr_vct<Ifc_Alignment2D_Vertical_Segment*> segments;
};

class Ifc_Alignment_Curve : public Ifc_Bounded_Curve {
public:
    Ifc_Alignment_Curve() = default;
    explicit Ifc_Alignment_Curve(const Step_Entity& record);

    // Fills the horizontal samples, the segment starts and the profile points once, also when
    // several builder threads share the curve or its horizontal.
    void build_mesh() override;
    void discretize_at_stations(Dptr_vct<double>& distances) override;
    void discretize() override;
    // The station walk, once: nothing when the stations are already sampled.
    void construct_geometry() override;
    bool point_at_distance(double distance, OpenGL::Vector3d& out) override;
    // The step of the station walk at a distance: the horizontal's, shortened to the
    // vertical's; DBL_MAX beyond the horizontal layout.
    double next_step_length(double distance) override;
    OpenGL::Vector3d point_at_parameter(double t) override;
    double length_at_parameter(double t) override { return t < 0 ? -t : t; }

    virtual Pooled_Text get_tag() const { return Tag; }

    OpenGL::Vector3d horizontal_point_at(double distance);
    // Unit direction of the horizontal between distance and distance + 1.
    OpenGL::Vector3d horizontal_direction_at(double distance);
    void add_profile_points(const Ifc_Alignment2D_Vertical_Segment& segment,
                            Dptr_vct<OpenGL::Vector3d>& list);

    Ifc_Alignment2D_Horizontal* horizontal = nullptr;
    Ifc_Alignment2D_Vertical* vertical = nullptr;
    Pooled_Text Tag = nullptr;
    Dptr_vct<OpenGL::Vector3d> horizontal_samples;
    Dptr_vct<OpenGL::Vector3d> profile_points;

private:
    void walk_stations(const Dptr_vct<double>* required);
};

class Ifc_Linear_Positioning_Element : public Ifc_Product {
public:
    Ifc_Linear_Positioning_Element() = default;
    explicit Ifc_Linear_Positioning_Element(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // After the product levels a block with the id of Axis; the axis itself is not written.
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;

    // The IFC4X1/IFC4X2 axis curve; null for IFC4X3.
    Ifc_Node* Axis = nullptr;
};

// Lines made on a builder thread for the nested layout products, which other
// workers may be drawing or building at the same time; they are handed over on
// the loading thread by attach_layout_lines.
struct Alignment_Layout_Lines {
    std::unique_ptr<OpenGL::Solid> horizontal;
    std::unique_ptr<OpenGL::Solid> vertical;
};

class Ifc_Alignment : public Ifc_Linear_Positioning_Element {
public:
    Ifc_Alignment() = default;
    explicit Ifc_Alignment(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    // The product's rows, then "PredefinedType" in the entity's " Element Specific"
    // group, which goes again when it stayed empty.
    void fill_property_panel(Ifc_Tree_Node* node) override;
    // One record per own solid, faces red and lines yellow; the items of the
    // alignment's representations get none (their lines are own solids).
    void build_render_records() override;

    // The geometry of the alignment under the product matrix: the axis lines for
    // IFC4X1/IFC4X2 models, the layout lines for IFC4X3 ones. Touches only this
    // alignment, so any builder thread may run it.
    void build_alignment_geometry(const OpenGL::Matrix& model_matrix);
    // IFC4X1/IFC4X2: the horizontal and 3-D station polylines, then the lines of
    // the representation's curves, all transformed by the matrix, into solids.
    void build_axis_lines(const OpenGL::Matrix& model_matrix);
    // IFC4X3: walks the nested layouts into pending_layout_lines.
    void build_layout_lines(const OpenGL::Matrix& model_matrix);
    // Moves the pending layout lines into the layout products' solids. Loading
    // thread only, after the builder threads have been joined.
    void attach_layout_lines();

    int16_t PredefinedType = 20; // NOTDEFINED
    Ifc_Alignment_Horizontal* horizontal = nullptr;
    Ifc_Alignment_Vertical* vertical = nullptr;
    Dptr_vct<Ifc_Node*> referents;
    Alignment_Layout_Lines pending_layout_lines;
};

// The colours of alignment lines: red faces, yellow lines.
void set_alignment_line_colours(OpenGL::Solid& solid);
