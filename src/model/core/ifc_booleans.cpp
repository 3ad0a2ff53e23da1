#include "model/core/ifc_booleans.h"

#include "model/core/ifc_csg.h"
#include "model/core/ifc_curves.h"
#include "model/core/ifc_model_globals.h"
#include "model/core/ifc_placements.h"
#include "model/core/ifc_polyline.h"
#include "model/core/ifc_swept_solids.h"
#include "model/registry/ifc_entity_registry.h"

#include "geometry/feature_edges.h"
#include "geometry/solid_building.h"
#include "geometry/solid_clipping.h"
#include "geometry/tessellation.h"
#include "step/generated/ifc_entity_types.h"
#include "step/generated/ifc_enum_literals.h"
#include "step/step_entity.h"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <memory>
#include <unordered_set>
#include <vector>

using OpenGL::Vector3d;

namespace {

bool placement_finite(const Ifc_Axis2_Placement3D* p) {
    return p == nullptr ||
           ((p->Location == nullptr || OpenGL::is_finite_vector(p->Location->coordinates())) &&
            (p->Axis == nullptr || OpenGL::is_finite_vector(p->Axis->ratios)) &&
            (p->RefDirection == nullptr || OpenGL::is_finite_vector(p->RefDirection->ratios)));
}

// A half space whose plane, or whose boundary's position or points, holds a number read past what
// a double holds: the cut was passed over and the solid drawn whole. Its item is refused.
void refuse_half_space_not_finite(const Ifc_Half_Space_Solid& half_space) {
    bool finite = placement_finite(half_space.plane_position);
    if (const auto* bounded = dynamic_cast<const Ifc_Polygonal_Bounded_Half_Space*>(&half_space)) {
        finite = finite && placement_finite(bounded->Position);
        if (const auto* boundary = dynamic_cast<const Ifc_Polyline*>(bounded->PolygonalBoundary))
            for (const Ifc_Cartesian_Point* point : boundary->Points)
                finite = finite && (point == nullptr || OpenGL::is_finite_vector(point->coordinates()));
    }
    if (!finite) throw OpenGL::Tess_Limit_Error(Text_Reason(OpenGL::shape_points_not_finite));
}

// What the kernel's half-space difference needs of any operand entity.
class Operand_Adapter : public OpenGL::Half_Space_Operand {
public:
    explicit Operand_Adapter(Ifc_Geometric_Representation_Item& item)
        : item_(item), half_space_(dynamic_cast<Ifc_Half_Space_Solid*>(&item)) {}

    int type_code() const override { return item_.type_code; }
    OpenGL::Solid& mesh() override { return item_.mesh(); }
    void build_mesh() override { item_.build_mesh(); }
    bool base_plane(OpenGL::Half_Space_Plane& out) const override {
        return half_space_ != nullptr && half_space_->base_plane(out);
    }
    bool agreement_flag() const override { return half_space_ != nullptr && half_space_->AgreementFlag != 0; }

private:
    Ifc_Geometric_Representation_Item& item_;
    Ifc_Half_Space_Solid* half_space_;
};

void subtract_operand(OpenGL::Solid& mesh, Ifc_Geometric_Representation_Item& operand) {
    Operand_Adapter adapter(operand);
    OpenGL::subtract_half_space(mesh, adapter);
}

// Scales a mesh's faces by `factor` with their corners on a grid of a nanometre, their normals
// made again from the corners: the same solid written in two units lands on the same bits.
void to_metre_grid(OpenGL::Solid& mesh, double factor) {
    const auto snap = [factor](Vector3d& p) {
        p = Vector3d(std::nearbyint(p.x * factor * 1e9) / 1e9, std::nearbyint(p.y * factor * 1e9) / 1e9,
                     std::nearbyint(p.z * factor * 1e9) / 1e9);
    };
    for (OpenGL::Face* f = mesh.first_face; f; f = f->next) {
        snap(f->p0);
        snap(f->p1);
        snap(f->p2);
        f->normal = OpenGL::Vector3f::cross_of(f->p2 - f->p1, f->p0 - f->p1);
        f->normal.normalize_twice();
    }
    if (factor == 1) return;
    OpenGL::Matrix edges;
    edges.scale(factor, factor, factor);
    mesh.transform_edges(edges);
    mesh.reset_bounds();
}

// A result's difference with a solid operand is cut in metres, on a grid of a nanometre, and
// scaled back: the kernel's welds and reaches are lengths (a corner within 1e-6 of a plane lies on
// it, a crossing within 1e-4 of a corner is that corner), and a block less a cylinder in
// millimetres was cut with them a thousand times finer than the same block in metres, and the
// last bits of the corners and normals decided the rest: its corners and triangles came out
// otherwise. Then every face is split at the corners that lie on its sides: the cut splits a face
// along the operand's planes and not the face beside it, and the two met at T-junctions, the mesh
// not closed.
void subtract_in_metres(OpenGL::Solid& mesh, Ifc_Geometric_Representation_Item& operand) {
    const double given = item_length_metres;
    const double metres = std::isfinite(given) && given > 0 ? given : 1.0;
    OpenGL::Solid cutter;
    cutter.append_copy(operand.mesh());
    to_metre_grid(cutter, metres);
    to_metre_grid(mesh, metres);
    if (mesh.uncut) to_metre_grid(*mesh.uncut, metres);
    {
        // The test offset is set in the model's units.
        const OpenGL::Test_Offset_Factor offset(metres);
        mesh.subtract(cutter, OpenGL::current_worker_index());
    }
    mesh.split_sides_at_corners(OpenGL::point_tolerance);
    if (metres == 1) return;
    OpenGL::Matrix back;
    back.scale(1 / metres, 1 / metres, 1 / metres);
    mesh.transform(back);
    if (mesh.uncut) mesh.uncut->transform(back);
}

bool is_plain_half_space(const Ifc_Geometric_Representation_Item* item) {
    return item != nullptr && item->type_code == IfcHalfSpaceSolid;
}

// Builds an operand for a cut of `mesh`. A bounded half space has no mesh of its own: its prism is
// made here, deep enough to pass through `mesh`, so that it can be subtracted like a solid. The
// prism and the box of a boxed half space are oriented as the clipping result orients them.
void build_operand(OpenGL::Solid& mesh, Ifc_Geometric_Representation_Item& operand) {
    if (auto* bounded = dynamic_cast<Ifc_Polygonal_Bounded_Half_Space*>(&operand)) {
        Vector3d min, max;
        bounded->mesh().clear_faces();
        if (!mesh.get_bounds(min, max) || min.x == DBL_MAX) return;
        bounded->build_bounded_prism(2 * (max - min).length());
        bounded->mesh().orient_outward();
        return;
    }
    operand.build_mesh();
    if (operand.type_code == IfcBoxedHalfSpace) operand.mesh().orient_outward();
}

// Keeps the part of `mesh` inside a half space operand: a plain one clips away the side its
// difference keeps, a bounded or boxed one intersects with its prism or box.
void keep_half_space(OpenGL::Solid& mesh, Ifc_Half_Space_Solid& half_space) {
    if (half_space.type_code != IfcHalfSpaceSolid) {
        build_operand(mesh, half_space);
        mesh.intersect(half_space.mesh());
        return;
    }
    Vector3d n, p0;
    if (!half_space.plane_normal_and_point(n, p0)) return;
    // The material lies behind the normal when AgreementFlag is true; the clip keeps the front.
    if (half_space.AgreementFlag != 0) n = Vector3d(-n.x, -n.y, -n.z);
    mesh.clip_by_plane(OpenGL::plane_through(n, p0), true);
}

OpenGL::BoundingBox bounds_of(OpenGL::Solid& mesh) {
    OpenGL::BoundingBox box;
    mesh.get_bounds(box.min, box.max);
    return box;
}

bool overlaps(const OpenGL::BoundingBox& a, const OpenGL::BoundingBox& b) {
    return a.min.x < b.max.x && a.max.x > b.min.x && a.min.y < b.max.y && a.max.y > b.min.y &&
           a.min.z < b.max.z && a.max.z > b.min.z;
}

// 5 % of the extent on each side, so that openings that only touch count as overlapping.
OpenGL::BoundingBox enlarged(const OpenGL::BoundingBox& box) {
    const Vector3d grow = Vector3d::scaled(box.max - box.min, 0.05);
    return OpenGL::BoundingBox{box.min - grow, box.max + grow};
}

void refresh_uncut(OpenGL::Solid& mesh) {
    mesh.uncut = std::make_unique<OpenGL::Solid>();
    mesh.uncut->append_copy(mesh);
}

double component(const Step_Param* p) {
    if (p == nullptr) return 0;
    // A dimension written as an integer would be garbage if its payload were read
    // as a double.
    if (is_integer_tag(p->tag)) return p->payload.integer;
    if (payload_form(p->tag) == Payload_Form::real) return p->payload.real;
    return 0;
}

} // namespace

// ---------------------------------------------------------------- boolean result

Ifc_Boolean_Result::Ifc_Boolean_Result(const Step_Entity& record)
    : Ifc_Geometric_Representation_Item(record) {
    item_kind = 295;
    Operator = record.get_enum(0);
    FirstOperand = referenced_as<Ifc_Geometric_Representation_Item>(record, 1);
    second_operands.add(referenced_as<Ifc_Geometric_Representation_Item>(record, 2));
}

void Ifc_Boolean_Result::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(FirstOperand, target, source);
    renumber_items(second_operands, target, source);
    Ifc_Geometric_Representation_Item::renumber(target, source);
}

// The property rows ask for the swept profile while the item meshes are built on other threads,
// and a build flattens the chain of differences below it meanwhile: the first operand is read
// here, and changed there, as one atomic step. The chain ends at the same profile either way.
// Down a chain of results by a loop: a file may nest them as deep as it has records.
Ifc_Profile_Def* Ifc_Boolean_Result::get_swept_profile() {
    using Operand_Ref = std::atomic_ref<Ifc_Geometric_Representation_Item*>;
    Ifc_Geometric_Representation_Item* first = Operand_Ref(FirstOperand).load(std::memory_order_acquire);
    while (auto* nested = dynamic_cast<Ifc_Boolean_Result*>(first))
        first = Operand_Ref(nested->FirstOperand).load(std::memory_order_acquire);
    return first != nullptr ? first->get_swept_profile() : nullptr;
}

void Ifc_Boolean_Result::flatten_differences() {
    while (FirstOperand != nullptr && FirstOperand->type_code == IfcBooleanResult) {
        auto* nested = dynamic_cast<Ifc_Boolean_Result*>(FirstOperand);
        if (nested == nullptr || nested->Operator != IFC_DIFFERENCE) break;
        // A nested result that was built (and so flattened) already holds several
        // subtractions; all of them are taken over, not only its first one.
        for (Ifc_Geometric_Representation_Item* operand : nested->second_operands)
            second_operands.add(operand);
        using Operand_Ref = std::atomic_ref<Ifc_Geometric_Representation_Item*>;
        Operand_Ref(FirstOperand)
            .store(Operand_Ref(nested->FirstOperand).load(std::memory_order_acquire),
                   std::memory_order_release);
    }
}

void Ifc_Boolean_Result::take_first_operand_colour() {
    if (FirstOperand == nullptr || explicit_colour.set) return;
    explicit_colour.set = FirstOperand->explicit_colour.set;
    if (explicit_colour.set) explicit_colour.colour = FirstOperand->explicit_colour.colour;
}

bool is_chain_link(const Ifc_Geometric_Representation_Item* item) {
    return dynamic_cast<const Ifc_Boolean_Result*>(item) != nullptr ||
           dynamic_cast<const Ifc_Csg_Solid*>(item) != nullptr;
}

// The results below are built first, each after those its own build builds, by a loop: a result
// built the one below it inside its own build, and a chain of 100,000 (4 MB) ran the stack out.
// Each result's build then finds its operand results built, as the nested builds left them: the
// differences are flattened in the same order, and every mesh is the same.
void Ifc_Boolean_Result::build_mesh() {
    if (is_built()) return;
    build_chain(*this);
}

// A CSG solid whose root is a result builds it, and a result whose operand is a CSG solid builds
// that: both are steps of the loop, which builds each link after the links its own build builds.
void Ifc_Boolean_Result::build_chain(Ifc_Geometric_Representation_Item& top) {
    const auto built = [](Ifc_Geometric_Representation_Item* item) {
        if (auto* result = dynamic_cast<Ifc_Boolean_Result*>(item)) return result->is_built();
        return static_cast<Ifc_Csg_Solid*>(item)->is_built();
    };
    struct Step {
        Ifc_Geometric_Representation_Item* link;
        bool opened;
    };
    std::vector<Step> steps{{&top, false}};
    std::unordered_set<const Ifc_Geometric_Representation_Item*> open;
    std::vector<Ifc_Geometric_Representation_Item*> below;
    while (!steps.empty()) {
        Step& step = steps.back();
        Ifc_Geometric_Representation_Item* link = step.link;
        auto* result = dynamic_cast<Ifc_Boolean_Result*>(link);
        if (step.opened) {
            steps.pop_back();
            open.erase(link);
            if (built(link)) continue;
            if (result != nullptr)
                result->build_own();
            else
                static_cast<Ifc_Csg_Solid*>(link)->build_own();
            continue;
        }
        step.opened = true;
        if (built(link)) continue;
        open.insert(link);
        below.clear();
        if (result != nullptr) {
            result->results_built_below(below);
        } else {
            Ifc_Geometric_Representation_Item* root = static_cast<Ifc_Csg_Solid*>(link)->TreeRootExpression;
            if (is_chain_link(root)) below.push_back(root);
        }
        // Pushed last first, so that they are built in the order the build reaches them.
        for (auto r = below.rbegin(); r != below.rend(); ++r)
            if (open.count(*r) == 0 && !built(*r)) steps.push_back(Step{*r, false});
    }
}

void Ifc_Boolean_Result::build_own() {
    build_result();
    mesh_built_ = true;
}

void Ifc_Boolean_Result::results_built_below(std::vector<Ifc_Geometric_Representation_Item*>& out) {
    const auto add = [&out](Ifc_Geometric_Representation_Item* operand) {
        if (is_chain_link(operand)) out.push_back(operand);
    };
    Ifc_Geometric_Representation_Item* second = second_operands.empty() ? nullptr : second_operands[0];
    if (FirstOperand == nullptr && second == nullptr) return;
    if (Operator == IFC_UNION && (FirstOperand == nullptr || second == nullptr)) {
        add(FirstOperand != nullptr ? FirstOperand : second);
        return;
    }
    flatten_differences();
    if (FirstOperand == nullptr || second_operands[0] == nullptr) return;
    add(FirstOperand);
    for (Ifc_Geometric_Representation_Item* operand : second_operands)
        add(operand);
}

void Ifc_Boolean_Result::build_result() {
    Ifc_Geometric_Representation_Item* second = second_operands.empty() ? nullptr : second_operands[0];
    if (FirstOperand == nullptr && second == nullptr) return;
    if (Operator == IFC_UNION && (FirstOperand == nullptr || second == nullptr)) {
        Ifc_Geometric_Representation_Item* only = FirstOperand != nullptr ? FirstOperand : second;
        only->build_mesh();
        mesh().unite(only->mesh());
        if (FirstOperand != nullptr) take_first_operand_colour();
        return;
    }
    flatten_differences();
    second = second_operands[0];
    if (FirstOperand != nullptr && second != nullptr) {
        FirstOperand->build_mesh();
        mesh().append_copy(FirstOperand->mesh());
        if (Operator == IFC_DIFFERENCE) {
            build_difference(second_operands);
        } else if (Operator == IFC_UNION || Operator == IFC_INTERSECTION) {
            for (uint32_t i = second_operands.count() - 1; i >= 1; --i) {
                if (second_operands[i] == nullptr) continue;
                build_operand(mesh(), *second_operands[i]);
                subtract_operand(mesh(), *second_operands[i]);
            }
            combine_with(*second);
        }
    }
    take_first_operand_colour();
}

void Ifc_Boolean_Result::combine_with(Ifc_Geometric_Representation_Item& second) {
    auto* half_space = dynamic_cast<Ifc_Half_Space_Solid*>(&second);
    if (half_space == nullptr) {
        second.build_mesh();
        if (Operator == IFC_UNION)
            mesh().unite(second.mesh());
        else
            mesh().intersect(second.mesh());
        return;
    }
    // A half space is unbounded: a union with it has no finite mesh to add, so the first operand
    // is what can be shown.
    if (Operator == IFC_INTERSECTION) keep_half_space(mesh(), *half_space);
}

void Ifc_Boolean_Result::build_difference(const Dptr_vct<Ifc_Geometric_Representation_Item*>& operands) {
    const uint32_t n = operands.count();
    std::vector<OpenGL::BoundingBox> boxes(n);
    if (n > 1) refresh_uncut(mesh());
    uint32_t k = n - 1;
    for (uint32_t i = n; i-- > 0;) {
        Ifc_Geometric_Representation_Item* entry = operands[i];
        // A nested result's unresolved operand leaves a null entry: nothing to cut.
        if (entry == nullptr) continue;
        build_operand(mesh(), *entry);
        if (is_plain_half_space(entry)) {
            subtract_operand(mesh(), *entry);
            if (n > 1) refresh_uncut(mesh());
            k = i;
            continue;
        }
        boxes[i] = bounds_of(entry->mesh());
        if (!boxes[i].is_empty()) {
            const OpenGL::BoundingBox grown = enlarged(boxes[i]);
            for (uint32_t j = k; j > i; --j) {
                if (operands[j] == nullptr || is_plain_half_space(operands[j]) || boxes[j].is_empty())
                    continue;
                if (!overlaps(boxes[j], grown)) continue;
                if (n > 1) refresh_uncut(mesh());
                k = i;
            }
        }
        subtract_in_metres(mesh(), *entry);
    }
    if (n > 1) mesh().uncut.reset();
}

// ---------------------------------------------------------------- clipping result

void Ifc_Boolean_Clipping_Result::results_built_below(std::vector<Ifc_Geometric_Representation_Item*>& out) {
    if (FirstOperand == nullptr) return;
    Ifc_Geometric_Representation_Item* second = second_operands.empty() ? nullptr : second_operands[0];
    if (dynamic_cast<Ifc_Half_Space_Solid*>(second) == nullptr) {
        Ifc_Boolean_Result::results_built_below(out);
        return;
    }
    if (is_chain_link(FirstOperand)) out.push_back(FirstOperand);
}

void Ifc_Boolean_Clipping_Result::build_own() {
    if (FirstOperand == nullptr) return;
    Ifc_Geometric_Representation_Item* second = second_operands.empty() ? nullptr : second_operands[0];
    if (dynamic_cast<Ifc_Half_Space_Solid*>(second) == nullptr)
        build_result();
    else
        build_clipped();
    mesh_built_ = true;
}

void Ifc_Boolean_Clipping_Result::build_clipped() {
    auto* half_space = dynamic_cast<Ifc_Half_Space_Solid*>(second_operands[0]);
    refuse_half_space_not_finite(*half_space);
    FirstOperand->build_mesh();
    FirstOperand->mesh().orient_outward();
    mesh().append_copy(FirstOperand->mesh());
    mesh().oriented = 1;
    if (auto* bounded = dynamic_cast<Ifc_Polygonal_Bounded_Half_Space*>(half_space)) {
        Vector3d min, max;
        if (mesh().get_bounds(min, max) && min.x != DBL_MAX) {
            bounded->build_bounded_prism(2 * (max - min).length());
            bounded->mesh().orient_outward();
            mesh().subtract(bounded->mesh(), OpenGL::current_worker_index(), edges_unused == 0);
        }
    } else if (auto* boxed = dynamic_cast<Ifc_Boxed_Half_Space*>(half_space)) {
        boxed->build_mesh();
        boxed->mesh().orient_outward();
        mesh().subtract(boxed->mesh(), OpenGL::current_worker_index(), edges_unused == 0);
    } else {
        OpenGL::Half_Space_Plane plane;
        if (!half_space->base_plane(plane)) return;
        subtract_operand(mesh(), *half_space);
    }
    take_first_operand_colour();
}

// ---------------------------------------------------------------- half spaces

Ifc_Half_Space_Solid::Ifc_Half_Space_Solid(const Step_Entity& record)
    : Ifc_Geometric_Representation_Item(record) {
    item_kind = 295;
    BaseSurface = entity_of_attribute(record, 0);
    AgreementFlag = record.get_boolean(1);
    // The plane is read from its record so that half spaces work whether or not
    // the surface family has a class for it.
    const Step_Entity* surface = record.get_referenced_record(0);
    if (surface != nullptr && surface->type_code == IfcPlane) {
        base_is_plane = true;
        plane_position = referenced_as<Ifc_Axis2_Placement3D>(*surface, 0);
    }
}

void Ifc_Half_Space_Solid::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(BaseSurface, target, source);
    renumber_entity(plane_position, target, source);
    Ifc_Geometric_Representation_Item::renumber(target, source);
}

bool Ifc_Half_Space_Solid::base_plane(OpenGL::Half_Space_Plane& out) const {
    if (!base_is_plane) return false;
    out = OpenGL::Half_Space_Plane();
    if (plane_position == nullptr) return true;
    if (plane_position->Axis != nullptr) {
        out.has_axis = true;
        out.axis = plane_position->Axis->ratios;
    }
    if (plane_position->Location != nullptr) {
        out.has_location = true;
        out.location = plane_position->Location->Coordinates;
    }
    return true;
}

bool Ifc_Half_Space_Solid::plane_normal_and_point(Vector3d& n, Vector3d& p0) const {
    OpenGL::Half_Space_Plane plane;
    if (!base_plane(plane)) return false;
    n = plane.has_axis ? plane.axis : Vector3d(0, 0, 1);
    n.normalize();
    p0 = plane.has_location ? plane.location : Vector3d(0, 0, 0);
    return true;
}

Ifc_Polygonal_Bounded_Half_Space::Ifc_Polygonal_Bounded_Half_Space(const Step_Entity& record)
    : Ifc_Half_Space_Solid(record) {
    Position = referenced_as<Ifc_Axis2_Placement3D>(record, 2);
    PolygonalBoundary = referenced_as<Ifc_Curve>(record, 3);
}

void Ifc_Polygonal_Bounded_Half_Space::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(Position, target, source);
    renumber_entity(PolygonalBoundary, target, source);
    Ifc_Half_Space_Solid::renumber(target, source);
}

void Ifc_Polygonal_Bounded_Half_Space::build_bounded_prism(double depth) {
    if (PolygonalBoundary == nullptr) return;
    mesh().clear_faces();
    mesh().edges.clear();
    PolygonalBoundary->build_mesh();
    std::vector<Vector3d> points;
    const int count = PolygonalBoundary->point_count();
    for (int i = 0; i < count; ++i)
        points.push_back(PolygonalBoundary->point(i));
    if (points.size() > 2 && !Vector3d::near_equal(points.back(), points.front()))
        points.push_back(points.front());
    OpenGL::tess_begin_polygon(mesh());
    for (const Vector3d& p : points)
        OpenGL::tess_add_vertex(p);
    OpenGL::tess_end_polygon();
    const Vector3d up(0, 0, depth);
    translate_mesh(mesh(), up);
    OpenGL::tess_begin_polygon(mesh());
    for (auto p = points.rbegin(); p != points.rend(); ++p)
        OpenGL::tess_add_vertex(*p);
    OpenGL::tess_end_polygon();
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        mesh().add_quad(points[i], points[i + 1], points[i + 1] + up, points[i] + up);
    translate_mesh(mesh(), Vector3d(0, 0, -depth / 2));
    OpenGL::Matrix matrix;
    if (Position != nullptr) Position->apply_to_matrix(matrix);
    mesh().transform(matrix);
    Vector3d n, p0;
    if (!plane_normal_and_point(n, p0)) return;
    // Unlike the clipping result's plain half space, the prism keeps its material side.
    if (AgreementFlag != 0) n = Vector3d(-n.x, -n.y, -n.z);
    mesh().orient_outward();
    mesh().clip_by_plane(OpenGL::plane_through(n, p0), true);
}

Ifc_Bounding_Box::Ifc_Bounding_Box(const Step_Entity& record) : Ifc_Geometric_Representation_Item(record) {
    item_kind = IfcBoundingBox;
    Corner = referenced_as<Ifc_Cartesian_Point>(record, 0);
    XDim = component(step_param_at(record.params, 1));
    YDim = component(step_param_at(record.params, 2));
    ZDim = component(step_param_at(record.params, 3));
}

void Ifc_Bounding_Box::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(Corner, target, source);
    Ifc_Geometric_Representation_Item::renumber(target, source);
}

Ifc_Boxed_Half_Space::Ifc_Boxed_Half_Space(const Step_Entity& record) : Ifc_Half_Space_Solid(record) {
    Enclosure = referenced_as<Ifc_Bounding_Box>(record, 2);
}

void Ifc_Boxed_Half_Space::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(Enclosure, target, source);
    Ifc_Half_Space_Solid::renumber(target, source);
}

void Ifc_Boxed_Half_Space::build_mesh() {
    if (mesh().face_count > 0 || Enclosure == nullptr) return;
    const Vector3d c = Enclosure->Corner != nullptr ? Enclosure->Corner->Coordinates : Vector3d(0, 0, 0);
    const double x0 = c.x, x1 = c.x + Enclosure->XDim;
    const double y0 = c.y, y1 = c.y + Enclosure->YDim;
    const double z0 = c.z, z1 = c.z + Enclosure->ZDim;
    const Vector3d faces[6][4] = {
        {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}},
        {{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}},
        {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}},
        {{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}},
        {{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}},
        {{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}},
    };
    for (const auto& face : faces) {
        OpenGL::tess_begin_polygon(mesh());
        for (const Vector3d& p : face)
            OpenGL::tess_add_vertex(p);
        OpenGL::tess_end_polygon();
    }
    if (!base_is_plane || plane_position == nullptr) return;
    OpenGL::Matrix matrix;
    if (AgreementFlag != 0)
        plane_position->apply_reversed_to_matrix(matrix);
    else
        plane_position->apply_to_matrix(matrix);
    mesh().transform(matrix);
}
