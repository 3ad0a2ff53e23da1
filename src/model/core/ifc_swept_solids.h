// Solid models and the solids that sweep a profile: the swept-area base, the
// plain and tapered extrusions and the revolution about an axis, with the outline
// and placement steps the other sweep builders share.
#pragma once

#include "core/dptr_vct.h"
#include "core/text_reason.h"
#include "model/core/ifc_representation_item.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

class Ifc_Axis1_Placement;
class Ifc_Axis2_Placement3D;
class Ifc_Direction;
class Ifc_Profile_Def;

class Ifc_Solid_Model : public Ifc_Geometric_Representation_Item {
public:
    Ifc_Solid_Model();
    explicit Ifc_Solid_Model(const Step_Entity& record);
};

class Ifc_Swept_Area_Solid : public Ifc_Solid_Model {
public:
    Ifc_Swept_Area_Solid() = default;
    explicit Ifc_Swept_Area_Solid(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    double get_thickness() const override;
    double get_length() const override;
    double get_height() const override;
    Ifc_Profile_Def* get_swept_profile() override { return SweptArea; }

    Ifc_Axis2_Placement3D* Position = nullptr;
    Ifc_Profile_Def* SweptArea = nullptr;
};

// Records itself in the model cache as a plain geometric item with its mesh, as every swept
// solid does: a mapped item reaches the mesh of the item itself, so without it a product placed
// through a representation map would come back from the cache without geometry.
class Ifc_Extruded_Area_Solid : public Ifc_Swept_Area_Solid {
public:
    Ifc_Extruded_Area_Solid() = default;
    explicit Ifc_Extruded_Area_Solid(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void add_quantities(Geometry_Quantities& quantities) override;
    double get_thickness() const override;
    void build_mesh() override;

    // The offset from the base cap to the far cap in the profile's system.
    OpenGL::Vector3d extrusion_vector() const;

    Ifc_Direction* ExtrudedDirection = nullptr;
    double Depth = 0;
};

// An extrusion whose profile turns into another, EndSweptArea, at its far end: the walls join the
// two outlines paired from matching starts (and, for outlines of other counts, at the same shares
// of their lengths), as a tapered revolution's rings do; profiles of other numbers of parts build
// nothing.
class Ifc_Extruded_Area_Solid_Tapered : public Ifc_Extruded_Area_Solid {
public:
    Ifc_Extruded_Area_Solid_Tapered() = default;
    explicit Ifc_Extruded_Area_Solid_Tapered(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void add_quantities(Geometry_Quantities& quantities) override;
    Ifc_Profile_Def* get_swept_profile() override { return EndSweptArea; }
    void build_mesh() override;

    Ifc_Profile_Def* EndSweptArea = nullptr;
};

// The plain extrusions of one profile part that a builder thread met in one stage of a build, by
// all their meshes are made of: the closed outline and holes, the extrusion vector and the
// placement's matrix, bit for bit. A shape met a second time keeps a copy of its mesh, and the
// later twins copy that instead of building their caps and walls again (the roof grid's 5,000
// members are three shapes). Bounded in shapes and in the faces kept; what it keeps is freed with
// it. Only the thread that an Extrusion_Twins_Scope gives it to uses it.
class Extrusion_Twins {
public:
    Extrusion_Twins();
    ~Extrusion_Twins();
    Extrusion_Twins(Extrusion_Twins&&) noexcept;
    Extrusion_Twins& operator=(Extrusion_Twins&&) noexcept;

    // The shapes whose mesh is kept for their twins.
    std::size_t kept() const;

    struct Impl;

private:
    friend class Ifc_Extruded_Area_Solid;
    std::unique_ptr<Impl> impl_;
};
// Gives the calling thread's plain extrusions the twins to look in (null: none) while it lives.
class Extrusion_Twins_Scope {
public:
    explicit Extrusion_Twins_Scope(Extrusion_Twins* twins);
    ~Extrusion_Twins_Scope();
    Extrusion_Twins_Scope(const Extrusion_Twins_Scope&) = delete;
    Extrusion_Twins_Scope& operator=(const Extrusion_Twins_Scope&) = delete;

private:
    Extrusion_Twins* previous_;
};

// Records itself in the model cache as a plain geometric item (type code 295), so
// a model read back from the cache keeps the mesh and loses the attributes.
class Ifc_Revolved_Area_Solid : public Ifc_Swept_Area_Solid {
public:
    Ifc_Revolved_Area_Solid() = default;
    explicit Ifc_Revolved_Area_Solid(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void add_quantities(Geometry_Quantities& quantities) override;
    void build_mesh() override;

    // Number of angle steps and the step in degrees for an angle in degrees.
    static int segment_count(double angle_degrees, int step_degrees);

    Ifc_Axis1_Placement* Axis = nullptr;
    double Angle = 0;

protected:
    // The part swept from its own outline into end_part's (their outlines paired point for point)
    // when end_part is not null, else kept as it is.
    void build_sub_profile(Ifc_Profile_Def& profile, Ifc_Profile_Def* end_part, OpenGL::Solid& target);
    void build_parts(Ifc_Profile_Def* end_profile);
};

// A revolution whose profile turns into another, EndSweptArea, on its way round: the rings
// between the two caps take the points between the two outlines', paired from matching starts
// (and, for outlines of other counts, at the same shares of their lengths); profiles of other
// numbers of parts or holes build nothing.
class Ifc_Revolved_Area_Solid_Tapered : public Ifc_Revolved_Area_Solid {
public:
    Ifc_Revolved_Area_Solid_Tapered() = default;
    explicit Ifc_Revolved_Area_Solid_Tapered(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void build_mesh() override;

    Ifc_Profile_Def* EndSweptArea = nullptr;
};

using Outline = Dptr_vct<OpenGL::Vector3d>;

// The outer outline of a profile (or a hole of it), closed and counter-clockwise.
void collect_closed_outline(Ifc_Profile_Def& profile, Outline& list);
void collect_closed_hole(Ifc_Profile_Def& profile, int hole, Outline& list);
// The degenerate bound of the triangles among the points of lower and those of upper moved by v,
// such as the walls of a sweep from one outline to another: by their own size, not a fixed area,
// so that a profile gives the same triangles in a file in metres as in millimetres or feet.
OpenGL::Degenerate_Bound degenerate_bound_of(const Outline& lower, const Outline& upper,
                                             const OpenGL::Vector3d& v);
// The same for one outline and the holes inside it, such as a cap.
OpenGL::Degenerate_Bound degenerate_bound_of(const Outline& outer);
// Moves the faces, edges and point set of a sub-profile's working mesh into the item's.
void merge_working_mesh(OpenGL::Solid& item_mesh, OpenGL::Solid& working);
// The faces the sides of one swept solid have at most: a face for every point of its section (the
// profile's outlines, a disk's rings) at every step along its path (the angle steps of a
// revolution, the points or samples of a directrix). A profile or directrix that joins the
// segments of curves sharing the curve below reaches a hundred thousand points from a file of
// 4 KB: a revolution of such a profile took 2 GB, a disk along such a directrix 3.4 GB.
constexpr std::size_t max_swept_faces = 2000000;
// The faces the swept solids of one build may have together, so many for each record of the file
// and max_swept_faces at least. The solids of a file may sweep one directrix or profile of the
// points its records allow, each solid paying for it again: a thousand disks along one curve of
// 4,096 points (48 KB) made 221 million faces and held 20 GB before they were stopped. The
// samples make at most a triangle or two for each byte of their files, some hundred a record,
// placed copies included.
constexpr std::uint64_t swept_faces_per_record = 1024;
std::uint64_t swept_faces_budget_for(std::uint32_t records);
// Sets the faces the swept solids built while it lives (on any thread) may have together: each
// solid takes its faces from them as it passes check_swept_faces or add_swept_faces, and fails
// when they are not left. Without one the solids have no such bound. One build at a time; the
// budget before comes back at its end.
class Swept_Faces_Budget {
public:
    Swept_Faces_Budget(std::uint64_t faces, std::uint32_t records);
    ~Swept_Faces_Budget();
    Swept_Faces_Budget(const Swept_Faces_Budget&) = delete;
    Swept_Faces_Budget& operator=(const Swept_Faces_Budget&) = delete;

private:
    std::uint64_t before_left_, before_faces_;
    std::uint32_t before_records_;
    std::uint64_t before_tessellated_left_;
};
// The items of one build take the two face budgets (the swept solids' and the faces'; see below)
// and the clothoids' steps of integration (Clothoid_Steps_Budget) in the order of their numbers,
// whichever worker builds them: while one lives, the charges made inside an Item_Charges_Scope
// are kept by item, and an item is built or refused as it would be were every item built on one
// thread in that order. Each item's charges are checked against what the items before it
// certainly left: an item they certainly exceed is refused at once (on one
// worker that is where it would have been), one they may fit is built on, and closed items are
// given the budget in their order: the first charge that finds no room refuses its item, the
// charges before it staying taken (refused(item)). While the charges taken or waiting pass a
// budget, an item begins only once every item before it is closed, so that what is built at once
// stays bound by the budgets. One build at a time, made while a Swept_Faces_Budget lives; the
// budgets' remains go back to it at its end.
class Ordered_Face_Charges {
public:
    explicit Ordered_Face_Charges(std::size_t items);
    ~Ordered_Face_Charges();
    Ordered_Face_Charges(const Ordered_Face_Charges&) = delete;
    Ordered_Face_Charges& operator=(const Ordered_Face_Charges&) = delete;
    // Before item's build: returns at once while the charges so far leave room, else once every
    // item before it is closed (or stopped() answers true: it is asked every few milliseconds).
    template <typename Stopped> void wait_turn(std::size_t item, const Stopped& stopped) {
        while (!may_begin(item))
            if (stopped() || wait_closed(item)) return;
    }
    // After item's build, or in its place when it is not built: closes it. Every item must be
    // closed once, on any thread.
    void close(std::size_t item);
    // Once every item is closed: the reason its charges were refused for, or an empty one.
    const Text_Reason& refused(std::size_t item) const;

    struct Charge;
    struct Item;
    struct State;

private:
    bool may_begin(std::size_t item) const;
    // Waits a few milliseconds at most for item's turn; true once every item before it is closed.
    bool wait_closed(std::size_t item);
    std::unique_ptr<State> state_;
    friend class Item_Charges_Scope;
};
// Charges made on this thread while it lives are item's of charges (none when null).
class Item_Charges_Scope {
public:
    Item_Charges_Scope(Ordered_Face_Charges* charges, std::size_t item);
    ~Item_Charges_Scope();
    Item_Charges_Scope(const Item_Charges_Scope&) = delete;
    Item_Charges_Scope& operator=(const Item_Charges_Scope&) = delete;

private:
    void* before_;
    void* before_state_;
};
// What charge_curve_steps_in_order did with a charge.
enum class Ordered_Charge { not_charging, kept, refused };
// Keeps a charge of steps of integration (for a clothoid's points, or other points along a curve:
// reason tells them apart, see curve_steps_refusal) in the item an Item_Charges_Scope names on this
// thread, taken from the clothoids' budget in the items' order: kept, or refused when the items
// before it certainly leave no room, left then being what they leave to this charge (the charge is
// kept all the same and refuses its item); not_charging outside such a scope or without a budget.
// The charges of points along curves, which name nothing, are kept as one while they follow one
// another.
Ordered_Charge charge_curve_steps_in_order(const Reason_Text& reason, double constant, std::uint64_t points,
                                           std::uint64_t steps, std::uint64_t& left);
// The faces of boundary representations and polygonal face sets have a budget of the same size
// beside it, which the same object sets: a face is one record, but any number of shells (or face
// sets) may list it and any number of solids one shell. A face of 2,000 holes listed by 2,000 voids
// of one brep (500 KB) made 15 million triangles in 4 GB, a face of 2,000 points listed 2,000 times
// by one polygonal face set (78 KB) 4 million in 1.8 GB. Takes the triangles a face has just made
// from it, or throws OpenGL::Tess_Limit_Error naming the counts when they are not left (the
// face's triangles are then in the mesh, which the item's failed build gives up). Any thread.
void take_tessellated_faces(std::size_t triangles);
// A face that has made triangles and is listed again repeats times more (by the same item) takes
// the triangles of all those listings at once, before any is made: throws
// OpenGL::Tess_Limit_Error naming the counts when they are not left. Any thread.
void take_repeated_tessellated_faces(std::size_t triangles, std::size_t repeats);
// A shell built for one B-rep and copied for another takes the triangles of the copy before it
// is made: throws OpenGL::Tess_Limit_Error naming the counts when they are not left. Any thread.
void take_copied_shell_faces(std::size_t triangles);
// Throws OpenGL::Tess_Limit_Error, naming the counts, when points at every one of steps make more
// faces than max_swept_faces, or than the living Swept_Faces_Budget has left; kind names the solid
// in the message (swept_kind_revolution: "A revolution").
void check_swept_faces(const Reason_Text& kind, std::size_t points, std::size_t steps);
// The same, with the faces taken from the budget those of charged points at every step: the
// points of the section that make faces (face_making_points), where points, all the section
// has, bound the one solid. A profile naming one point a million times passes the one solid's
// bound as before but makes no faces, and took the whole budget of a small file from the solids
// built after it, on whichever worker reached it last.
void check_swept_faces(const Reason_Text& kind, std::size_t points, std::size_t steps, std::size_t charged);
// The same with the steps charged too: those of a path that make faces (face_making_points).
void check_swept_faces(const Reason_Text& kind, std::size_t points, std::size_t steps, std::size_t charged,
                       std::size_t charged_steps);
// The distance within which the sides of a solid take two points of its section or path for one:
// the height of the degenerate bound (OpenGL::degenerate_bound_at) of the points and of reach,
// the farthest the solid's sweep takes them (an extrusion's depth, a revolution's axis, a disk's
// radius): a wall between two such points is dropped as degenerate, a cap among them too.
double face_merge_distance(std::span<const OpenGL::Vector3d> points, double reach);
// The points of an outline or path that make faces: a point within merge distance of the last one
// counted, and the closing points within it of the first, make none (an outline of one point,
// however often written, has none, nor one of a million points 1E-300 apart swept a metre).
// merge 0 counts the points that differ at all.
std::size_t face_making_points(std::span<const OpenGL::Vector3d> points, double merge);
// The same with the merge distance of the points themselves and reach (face_merge_distance).
std::size_t face_making_points_within(std::span<const OpenGL::Vector3d> points, double reach);
inline std::size_t face_making_points_within(const Outline& closed, double reach) {
    return face_making_points_within(std::span<const OpenGL::Vector3d>(closed.begin(), closed.count()),
                                     reach);
}
// The faces points of a section or path are charged for, making of them making faces: those, or
// all of them where more than merged_points_dropped make none and the build keeps them (it feeds
// them to the tessellator and the walls, which drop their faces): the work on them is done.
constexpr std::size_t merged_points_dropped = 4096;
inline std::size_t charged_points(std::size_t points, std::size_t making) {
    return points - std::min(points, making) > merged_points_dropped ? points : making;
}
// Where more than merged_points_dropped of a closed outline's points are within merge distance
// (of its points and reach) of the last one kept, keeps the others alone, closed on its first
// point; making is its face-making points (face_making_points_within with reach). Walls between
// the points dropped are degenerate anyway: a profile of a million points 1E-300 apart took the
// caps' tessellator two seconds and 760 MB for the square they outline.
void drop_merged_points(Outline& outline, std::size_t making, double reach);
// The same for two outlines joined point for point (the smaller's count of them): a pair of
// points each within merge distance (of both outlines and reach) of the last pair counted makes
// no faces.
std::size_t face_making_pairs(const Outline& a, const Outline& b, double reach = 0);
// The same bounds for a solid whose stretches join sections of different sizes: adds the faces of
// points at every one of steps to faces, the faces of the stretches before, and throws as
// check_swept_faces does when the sum passes max_swept_faces or the budget has not so many left.
void add_swept_faces(const Reason_Text& kind, std::size_t& faces, std::size_t points, std::size_t steps);
// The same with the budget charged for the points that make faces (face_making_pairs) alone.
void add_swept_faces(const Reason_Text& kind, std::size_t& faces, std::size_t points, std::size_t steps,
                     std::size_t charged);
// The solids the limits name.
inline constexpr Reason_Text swept_kind_revolution{"txt_limit_kind_revolution", u"A revolution"};
inline constexpr Reason_Text swept_kind_sweep{"txt_limit_kind_sweep", u"A sweep"};
inline constexpr Reason_Text swept_kind_swept_disk{"txt_limit_kind_swept_disk", u"A swept disk"};
inline constexpr Reason_Text swept_kind_sectioned_solid{"txt_limit_kind_sectioned_solid",
                                                        u"A sectioned solid"};
inline constexpr Reason_Text swept_kind_sectioned_spine{"txt_limit_kind_sectioned_spine",
                                                        u"A sectioned spine"};
inline constexpr Reason_Text swept_kind_extrusion{"txt_limit_kind_extrusion", u"An extrusion"};
inline constexpr Reason_Text swept_kind_tapered_extrusion{"txt_limit_kind_tapered_extrusion",
                                                          u"A tapered extrusion"};
// Adds v to every face corner and edge point of the mesh.
void translate_mesh(OpenGL::Solid& mesh, const OpenGL::Vector3d& v);
// The last steps of the sweeps: the item's placement, a flip for a mirroring
// placement, and the flags that keep the edges and orientation built here.
void finish_swept_mesh(OpenGL::Solid& mesh, const Ifc_Axis2_Placement3D* position);
// The same with the placement's matrix made already.
void finish_swept_mesh(OpenGL::Solid& mesh, const OpenGL::Matrix& placement);
// The profile area, perimeter and (for circles) radius of a swept item.
void add_profile_quantities(Ifc_Profile_Def* profile, Geometry_Quantities& quantities);
