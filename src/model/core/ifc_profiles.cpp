/*
 * Supplies the outer and inner boundary points of profiles, whether taken from curves, offset from
 * a centre line, transformed from a parent profile or split into parts. Control starts at
 * build_outline, which runs the virtual make_outline and lets other threads wait for the result;
 * the point methods are read after it. Derived profiles store no points but pass each request to
 * the parent and transform the answer. The functions at the end copy a boundary into a list, close
 * it, turn it counter-clockwise and feed it to the tessellator and the mesh edges.
 */
#include "model/core/ifc_profiles.h"

#include "model/core/ifc_curves.h"
#include "model/core/ifc_polyline.h"
#include "model/geometry/ifc_representations.h"
#include "model/registry/ifc_entity_registry.h"

#include "geometry/solid.h"
#include "geometry/tessellation.h"
#include "step/generated/ifc_value_types.h"
#include "step/step_entity.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// ---------------------------------------------------------------- profile base

Ifc_Profile_Def::Ifc_Profile_Def(const Step_Entity& record) : Ifc_Node(record) {
    ProfileType = record.get_enum(0);
    ProfileName = pooled_or_null(record.get_string(1));
}

// Nothing to prepare by default; build_outline still marks such a profile as built.
void Ifc_Profile_Def::make_outline() {}

namespace {

constexpr Reason_Text limit_profile_points{
    "txt_limit_profile_points", u"A profile of more than %d points is more than one profile may have."};
constexpr Reason_Text limit_profile_nesting{"txt_limit_profile_nesting",
                                            u"A profile is derived from profiles nested more than %d deep."};

// The state goes from unbuilt to making to built. A waiting thread raises making to making_waited,
// and a failed build drops either of them back to unbuilt, so a later caller can try again.
constexpr uint8_t outline_unbuilt = 0;
constexpr uint8_t outline_making = 1;
constexpr uint8_t outline_built = 2;
// Being made, and another thread waits for it: only then does the maker wake the waiters (the
// wake of every outline made, on the roof grid's 5,000 profiles, read a line the workers share).
constexpr uint8_t outline_making_waited = 3;

// The profiles whose outlines this thread is making, innermost first, one link on each maker's
// stack. A profile asked for again inside its own making is made again there, as the recursive
// lock that guarded it before let it be.
struct Outline_Making {
    const Ifc_Profile_Def* profile;
    const Outline_Making* outer;
};
// Null while this thread makes no outline. The links lie on the stack of build_outline, so the
// head must be moved back before that call ends, whether it returns or throws.
thread_local const Outline_Making* outlines_making = nullptr;

bool making_here(const Ifc_Profile_Def* profile) {
    for (const Outline_Making* m = outlines_making; m != nullptr; m = m->outer)
        if (m->profile == profile) return true;
    return false;
}

} // namespace

// Recursive: a derived or composite profile builds its parts inside its own build.
void Ifc_Profile_Def::build_outline() {
    // The acquire pairs with the release that stores outline_built: a thread that sees the state
    // also sees the points written before it, and needs no lock to read them.
    if (outline_state_.load(std::memory_order_acquire) == outline_built) return;
    // A profile reached again through its own parts must not wait for a state that this same
    // thread has yet to change, or it would wait forever.
    const bool nested = making_here(this);
    if (!nested)
        for (uint8_t state = outline_state_.load(std::memory_order_acquire);;) {
            if (state == outline_built) return;
            // When the exchange succeeds, state still holds outline_making; the next turn's
            // exchange then fails, loads outline_making_waited into it and leads to the wait. A
            // spurious failure simply goes round again.
            if (state == outline_making) {
                // Told before it waits: the maker's exchange then sees it and wakes it.
                outline_state_.compare_exchange_weak(state, outline_making_waited, std::memory_order_acq_rel,
                                                     std::memory_order_acquire);
            } else if (state == outline_making_waited) {
                outline_state_.wait(outline_making_waited, std::memory_order_acquire);
                // Read again, since being woken does not mean the outline exists: after a failed
                // build the state is unbuilt, and this thread may become the maker.
                state = outline_state_.load(std::memory_order_acquire);
            } else if (outline_state_.compare_exchange_weak(state, outline_making, std::memory_order_acq_rel,
                                                            std::memory_order_acquire)) {
                break;
            }
        }
    const Outline_Making link{this, outlines_making};
    outlines_making = &link;
    try {
        make_outline();
    } catch (...) {
        // Unlinked before the state is released, as link dies with this frame. A nested failure
        // leaves the state alone, because the outer call on this thread still owns the making.
        outlines_making = link.outer;
        if (!nested) {
            // As the lock's release did: the next that asks makes it again.
            if (outline_state_.exchange(outline_unbuilt, std::memory_order_acq_rel) == outline_making_waited)
                outline_state_.notify_all();
        }
        throw;
    }
    outlines_making = link.outer;
    if (outline_state_.exchange(outline_built, std::memory_order_acq_rel) == outline_making_waited)
        outline_state_.notify_all();
}
// A plain profile is its own single part, so a caller can loop over parts without a special case;
// make_parts recognises a plain parent by this.
int Ifc_Profile_Def::sub_profile_count() {
    return 1;
}
Ifc_Profile_Def* Ifc_Profile_Def::sub_profile(int) {
    return this;
}

void Ifc_Profile_Def::get_parameters(Ifc_Parameter_Map& map) {
    if (ProfileName != nullptr) map["ProfileName"] = Ifc_Value::from_text(ProfileName, IfcLabel);
}

int Ifc_Profile_Def::outer_point_count() {
    return 0;
}
OpenGL::Vector3d Ifc_Profile_Def::outer_point(int) {
    return OpenGL::Vector3d(0, 0, 0);
}
int Ifc_Profile_Def::inner_boundary_count() {
    return 0;
}
int Ifc_Profile_Def::inner_point_count(int) {
    return 0;
}
OpenGL::Vector3d Ifc_Profile_Def::inner_point(int, int) {
    return OpenGL::Vector3d(0, 0, 0);
}
// The base has no curve to evaluate, so the parameter is ignored and the first outer point stands
// in.
OpenGL::Vector3d Ifc_Profile_Def::outline_point_at(double) {
    return outer_point(0);
}
Ifc_Curve* Ifc_Profile_Def::defining_curve() {
    return nullptr;
}

// Half the absolute sum of cross products of neighbouring points, in x and y. A 2 by 3 rectangle
// that ends on its repeated first point gives 0 + 6 + 6 + 0 = 12, hence 6, whichever way it winds.
// Inner boundaries are not looked at.
double Ifc_Profile_Def::area() {
    const int n = outer_point_count();
    if (n <= 0) return 0;
    double sum = 0;
    OpenGL::Vector3d previous = outer_point(0);
    for (int i = 1; i < n; ++i) {
        const OpenGL::Vector3d p = outer_point(i);
        sum += previous.x * p.y - p.x * previous.y;
        previous = p;
    }
    return std::fabs(sum) / 2;
}

// Sums the distances between successive points without adding a closing edge, so an open outline
// is measured as an open chain.
double Ifc_Profile_Def::perimeter() {
    const int n = outer_point_count();
    if (n <= 0) return 0;
    double sum = 0;
    OpenGL::Vector3d previous = outer_point(0);
    for (int i = 1; i < n; ++i) {
        const OpenGL::Vector3d p = outer_point(i);
        sum += OpenGL::distance(p, previous);
        previous = p;
    }
    return sum;
}

// ---------------------------------------------------------------- profiles from curves

Ifc_Arbitrary_Closed_Profile_Def::Ifc_Arbitrary_Closed_Profile_Def(const Step_Entity& record)
    : Ifc_Profile_Def(record) {
    OuterCurve = referenced_as<Ifc_Curve>(record, 2);
}

void Ifc_Arbitrary_Closed_Profile_Def::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(OuterCurve, target, source);
    Ifc_Profile_Def::renumber(target, source);
}

void Ifc_Arbitrary_Closed_Profile_Def::make_outline() {
    // A curve that is part of itself makes this throw; build_outline then returns the profile to
    // unbuilt and passes the error on.
    if (OuterCurve != nullptr) build_curve_points(*OuterCurve);
}

int Ifc_Arbitrary_Closed_Profile_Def::outer_point_count() {
    // Without a curve the count is 0, so loops over the points do not run.
    return OuterCurve != nullptr ? OuterCurve->point_count() : 0;
}

OpenGL::Vector3d Ifc_Arbitrary_Closed_Profile_Def::outer_point(int index) {
    return OuterCurve != nullptr ? OuterCurve->point(index) : OpenGL::Vector3d(0, 0, 0);
}

OpenGL::Vector3d Ifc_Arbitrary_Closed_Profile_Def::outline_point_at(double t) {
    // The parameter is the curve's own: on a polyline, 1.5 is halfway between points 1 and 2.
    return OuterCurve != nullptr ? OuterCurve->point_at_parameter(t) : OpenGL::Vector3d(0, 0, 0);
}

Ifc_Arbitrary_Profile_Def_With_Voids::Ifc_Arbitrary_Profile_Def_With_Voids(const Step_Entity& record)
    : Ifc_Arbitrary_Closed_Profile_Def(record) {
    read_reference_list<Ifc_Curve>(record, 3, InnerCurves);
}

void Ifc_Arbitrary_Profile_Def_With_Voids::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_items(InnerCurves, target, source);
    Ifc_Arbitrary_Closed_Profile_Def::renumber(target, source);
}

void Ifc_Arbitrary_Profile_Def_With_Voids::make_outline() {
    Ifc_Arbitrary_Closed_Profile_Def::make_outline();
    // One curve listed as a thousand voids would be gathered a thousand times over: the outline's
    // points are counted before anything gathers them.
    std::size_t points = static_cast<std::size_t>(std::max(outer_point_count(), 0));
    for (Ifc_Curve* curve : InnerCurves) {
        build_curve_points(*curve);
        // A negative count is taken as 0, since as an unsigned number it would be enormous. A
        // curve listed twice counts twice, because its points will be gathered twice.
        points += static_cast<std::size_t>(std::max(curve->point_count(), 0));
        // Tested after each inner curve, so the curves behind the one that passes the limit are
        // not built.
        if (points > max_profile_points)
            throw OpenGL::Tess_Limit_Error({limit_profile_points, {max_profile_points}});
    }
}

int Ifc_Arbitrary_Profile_Def_With_Voids::inner_point_count(int boundary) {
    // The sign is tested before the cast, which would turn -1 into a large index.
    if (boundary < 0 || static_cast<uint32_t>(boundary) >= InnerCurves.count()) return 0;
    return InnerCurves[static_cast<uint32_t>(boundary)]->point_count();
}

OpenGL::Vector3d Ifc_Arbitrary_Profile_Def_With_Voids::inner_point(int boundary, int index) {
    if (boundary < 0 || static_cast<uint32_t>(boundary) >= InnerCurves.count())
        return OpenGL::Vector3d(0, 0, 0);
    return InnerCurves[static_cast<uint32_t>(boundary)]->point(index);
}

Ifc_Curve* Ifc_Arbitrary_Profile_Def_With_Voids::defining_curve() {
    // The first void's curve is given here, not the outer one, and null when there are no voids.
    return InnerCurves.empty() ? nullptr : InnerCurves[0];
}

Ifc_Arbitrary_Open_Profile_Def::Ifc_Arbitrary_Open_Profile_Def(const Step_Entity& record)
    : Ifc_Profile_Def(record) {
    Curve = referenced_as<Ifc_Curve>(record, 2);
}

void Ifc_Arbitrary_Open_Profile_Def::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(Curve, target, source);
    Ifc_Profile_Def::renumber(target, source);
}

void Ifc_Arbitrary_Open_Profile_Def::make_outline() {
    if (Curve != nullptr) build_curve_points(*Curve);
}

int Ifc_Arbitrary_Open_Profile_Def::outer_point_count() {
    return Curve != nullptr ? Curve->point_count() : 0;
}

OpenGL::Vector3d Ifc_Arbitrary_Open_Profile_Def::outer_point(int index) {
    return Curve != nullptr ? Curve->point(index) : OpenGL::Vector3d(0, 0, 0);
}

OpenGL::Vector3d Ifc_Arbitrary_Open_Profile_Def::outline_point_at(double t) {
    return Curve != nullptr ? Curve->point_at_parameter(t) : OpenGL::Vector3d(0, 0, 0);
}

Ifc_Center_Line_Profile_Def::Ifc_Center_Line_Profile_Def(const Step_Entity& record)
    : Ifc_Arbitrary_Open_Profile_Def(record) {
    Thickness = record.get_abs_real(3);
}

OpenGL::Vector3d Ifc_Center_Line_Profile_Def::outer_point(int index) {
    // Reads the offset outline, not the curve's points as the base class does. The outline is
    // empty until make_outline has run, and the origin is returned until then.
    if (index < 0 || static_cast<uint32_t>(index) >= outline.count()) return OpenGL::Vector3d(0, 0, 0);
    return outline[static_cast<uint32_t>(index)];
}

// Each side lies a full Thickness from the curve: forward along the right-hand
// side, back along the left; an inner vertex takes the bisector of its segments.
void Ifc_Center_Line_Profile_Def::make_outline() {
    // An outline already made is kept: running again would append the same points a second time.
    if (!outline.empty() || Curve == nullptr) return;
    build_curve_points(*Curve);
    const int n = Curve->point_count();
    if (n <= 0) return;
    std::vector<OpenGL::Vector3d> p(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        p[k] = Curve->point(k);
    std::vector<OpenGL::Vector3d> normal(static_cast<std::size_t>(n), OpenGL::Vector3d(0, 0, 0));
    for (int k = 0; k + 1 < n; ++k) {
        const OpenGL::Vector3d d = p[k + 1] - p[k];
        // A quarter turn to the right: a segment along (10, 0) gets (0, -10). The vector keeps the
        // segment's length for now, so a longer segment weighs more in the sums below.
        normal[k] = OpenGL::Vector3d(d.y, -d.x, d.z);
    }
    // Runs from the end so that normal[k - 1] is still that of a single segment when it is added;
    // going upwards would pile up the sums. The last entry starts at zero and so receives the last
    // segment's normal.
    for (int k = n - 1; k >= 1; --k)
        normal[k] += normal[k - 1];
    for (OpenGL::Vector3d& v : normal)
        v.normalize();
    // A line from (0, 0) to (10, 0) with Thickness 1 gives (0, -1), (10, -1), (10, 1), (0, 1):
    // twice the curve's points, without a repeated first one.
    for (int k = 0; k < n; ++k)
        outline.add(p[k] + OpenGL::Vector3d::scaled(normal[k], Thickness));
    for (int k = n - 1; k >= 0; --k)
        outline.add(p[k] - OpenGL::Vector3d::scaled(normal[k], Thickness));
}

// ---------------------------------------------------------------- derived and mirrored

Ifc_Derived_Profile_Def::Ifc_Derived_Profile_Def(const Step_Entity& record) : Ifc_Profile_Def(record) {
    ParentProfile = referenced_as<Ifc_Profile_Def>(record, 2);
    Operator = referenced_as<Ifc_Cartesian_Transformation_Operator>(record, 3);
    Label = pooled_or_null(record.get_string(4));
    // The depth is taken from the parent as the record is read, so it is known before any outline
    // is made.
    if (ParentProfile != nullptr) nesting_ = nesting_above(*ParentProfile);
}

void Ifc_Derived_Profile_Def::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(ParentProfile, target, source);
    renumber_entity(Operator, target, source);
    Ifc_Profile_Def::renumber(target, source);
}

OpenGL::Matrix Ifc_Derived_Profile_Def::default_operator_matrix() const {
    return OpenGL::Matrix();
}

OpenGL::Matrix Ifc_Mirrored_Profile_Def::default_operator_matrix() const {
    OpenGL::Matrix m;
    // Flips x, so (3, 2) becomes (-3, 2). This also reverses the winding of the parent's outline.
    m.m[0] = -1;
    return m;
}

void Ifc_Derived_Profile_Def::make_outline() {
    // Tested before the parent is built, so that a chain nested too deep is refused without
    // descending it.
    if (nested_too_deep()) throw OpenGL::Tess_Limit_Error({limit_profile_nesting, {max_profile_nesting}});
    if (ParentProfile == nullptr) return;
    // The parent goes first: if it is derived itself, its parts exist only after its build, and
    // make_parts asks for them.
    ParentProfile->build_outline();
    // A part created by make_parts arrives with its matrix set and no Operator; without this test
    // it would be given the default matrix in its place.
    if (operator_matrix == nullptr) {
        operator_matrix = std::make_unique<OpenGL::Matrix>();
        if (Operator == nullptr)
            *operator_matrix = default_operator_matrix();
        else
            Operator->apply(*operator_matrix);
    }
    if (parts_ == nullptr) make_parts();
}

// A composite parent has no outline of its own, only its parts': each part of the
// parent becomes a derived profile of that part with this profile's matrix. Sweeps take one
// level of parts, as a composite inside a composite is left out: a parent's part of several
// parts of its own (a profile derived from a composite, inside a composite) gives an empty
// part. Copied with its parts, three such levels of a thousand parts each would make a billion
// profiles from a file of 12 KB.
void Ifc_Derived_Profile_Def::make_parts() {
    const int count = ParentProfile->sub_profile_count();
    // A plain parent needs no parts: its points are read directly through this profile's matrix.
    if (count == 1 && ParentProfile->sub_profile(0) == ParentProfile) return;
    auto parts = std::make_unique<std::vector<std::unique_ptr<Ifc_Derived_Profile_Def>>>();
    for (int i = 0; i < count; ++i) {
        auto part = std::make_unique<Ifc_Derived_Profile_Def>();
        Ifc_Profile_Def* parent_part = ParentProfile->sub_profile(i);
        // The emptied part still takes its place in the list, so part i here matches part i of the
        // parent; sub_profile returns null for it.
        if (parent_part != nullptr && parent_part->sub_profile_count() != 1) parent_part = nullptr;
        part->ParentProfile = parent_part;
        if (parent_part != nullptr) part->nesting_ = nesting_above(*parent_part);
        part->ProfileType = ProfileType;
        // Set before build_outline, which would otherwise fill in the default matrix.
        part->operator_matrix = std::make_unique<OpenGL::Matrix>(*operator_matrix);
        if (part->ParentProfile != nullptr) part->build_outline();
        parts->push_back(std::move(part));
    }
    // Stored once the whole list is complete: if a part throws, parts_ stays null and the next
    // build starts over.
    parts_ = std::move(parts);
}

int Ifc_Derived_Profile_Def::sub_profile_count() {
    // A composite parent with no parts leaves an empty list, and the count is then 0, not 1.
    return parts_ != nullptr ? static_cast<int>(parts_->size()) : 1;
}

Ifc_Profile_Def* Ifc_Derived_Profile_Def::sub_profile(int index) {
    if (parts_ == nullptr) return index == 0 ? this : nullptr;
    if (index < 0 || static_cast<std::size_t>(index) >= parts_->size()) return nullptr;
    Ifc_Derived_Profile_Def* part = (*parts_)[static_cast<std::size_t>(index)].get();
    return part->ParentProfile != nullptr ? part : nullptr;
}

void Ifc_Derived_Profile_Def::get_parameters(Ifc_Parameter_Map& map) {
    Ifc_Profile_Def::get_parameters(map);
    if (Label != nullptr) map["LabelPtr"] = Ifc_Value::from_text(Label, IfcLabel);
}

OpenGL::Vector3d Ifc_Derived_Profile_Def::through_operator(OpenGL::Vector3d p) const {
    // Works on a copy of the point. Until make_outline has set the matrix, the parent's point
    // comes back unchanged.
    if (operator_matrix != nullptr) operator_matrix->transform_point(p);
    return p;
}

// A profile nested too deep has no points: each of these asks the parent, and the parent its own.
int Ifc_Derived_Profile_Def::outer_point_count() {
    return ParentProfile != nullptr && !nested_too_deep() ? ParentProfile->outer_point_count() : 0;
}

OpenGL::Vector3d Ifc_Derived_Profile_Def::outer_point(int index) {
    if (ParentProfile == nullptr || nested_too_deep()) return OpenGL::Vector3d(0, 0, 0);
    // The parent answers first and this matrix is applied to its result, so in a chain the
    // innermost operator acts first. Nothing is stored, so reading a point costs more the deeper
    // the nesting.
    return through_operator(ParentProfile->outer_point(index));
}

int Ifc_Derived_Profile_Def::inner_boundary_count() {
    return ParentProfile != nullptr && !nested_too_deep() ? ParentProfile->inner_boundary_count() : 0;
}

int Ifc_Derived_Profile_Def::inner_point_count(int boundary) {
    return ParentProfile != nullptr && !nested_too_deep() ? ParentProfile->inner_point_count(boundary) : 0;
}

OpenGL::Vector3d Ifc_Derived_Profile_Def::inner_point(int boundary, int index) {
    if (ParentProfile == nullptr || nested_too_deep()) return OpenGL::Vector3d(0, 0, 0);
    return through_operator(ParentProfile->inner_point(boundary, index));
}

// ---------------------------------------------------------------- composite

Ifc_Composite_Profile_Def::Ifc_Composite_Profile_Def(const Step_Entity& record) : Ifc_Profile_Def(record) {
    const uint32_t count = record.list_count(2);
    for (uint32_t j = 0; j < count; ++j) {
        auto* profile = entity_of_step_id_as<Ifc_Profile_Def>(record.get_list_reference_id(2, j));
        // A composite inside a composite is left out: sweeps take one level of parts.
        if (profile != nullptr && dynamic_cast<Ifc_Composite_Profile_Def*>(profile) == nullptr) {
            // Entries left out close up the list, so an index into Profiles need not be the
            // position in the file's list.
            Profiles.add(profile);
            // The deepest part decides the depth of the composite.
            nesting_ = std::max(nesting_, nesting_above(*profile));
        }
    }
    Label = pooled_or_null(record.get_string(3));
}

void Ifc_Composite_Profile_Def::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_items(Profiles, target, source);
    Ifc_Profile_Def::renumber(target, source);
}

void Ifc_Composite_Profile_Def::make_outline() {
    if (nested_too_deep()) throw OpenGL::Tess_Limit_Error({limit_profile_nesting, {max_profile_nesting}});
    // If a part throws, the composite's build fails with it; the parts before it stay built and
    // return at once on the next attempt.
    for (Ifc_Profile_Def* profile : Profiles)
        profile->build_outline();
}

Ifc_Profile_Def* Ifc_Composite_Profile_Def::sub_profile(int index) {
    // Unlike the base class, which returns itself for any index, an index out of range gives null.
    if (index < 0 || static_cast<uint32_t>(index) >= Profiles.count()) return nullptr;
    return Profiles[static_cast<uint32_t>(index)];
}

void Ifc_Composite_Profile_Def::get_parameters(Ifc_Parameter_Map& map) {
    Ifc_Profile_Def::get_parameters(map);
    if (Label != nullptr) map["LabelPtr"] = Ifc_Value::from_text(Label, IfcLabel);
}

// ---------------------------------------------------------------- outline functions

// The list is sized once for the points and the closing one close_outline may add: grown a point
// at a time, an outline of five points took three blocks of the heap.
void collect_profile_points(Ifc_Profile_Def& profile, Dptr_vct<OpenGL::Vector3d>& list) {
    // The profile must have been through build_outline, as the count comes from what that made
    // ready.
    const int n = profile.outer_point_count();
    if (n > 0) list.resize(static_cast<uint32_t>(n) + 1);
    // Outside the test on n, so that a reused list loses its old points even when the profile has
    // none.
    list.resize(0);
    for (int i = 0; i < n; ++i)
        list.add(profile.outer_point(i));
}

void collect_profile_hole_points(Ifc_Profile_Def& profile, int hole, Dptr_vct<OpenGL::Vector3d>& list) {
    const int n = profile.inner_point_count(hole);
    if (n > 0) list.resize(static_cast<uint32_t>(n) + 1);
    list.resize(0);
    for (int j = 0; j < n; ++j)
        list.add(profile.inner_point(hole, j));
}

void close_outline(Dptr_vct<OpenGL::Vector3d>& list) {
    if (list.empty()) return;
    // A copy, not a reference: adding to the list may move its storage while the point is being
    // appended.
    const OpenGL::Vector3d first = list[0];
    const OpenGL::Vector3d d = list[list.count() - 1] - first;
    // The squared distance is compared, so points less than 1e-6 apart count as the same and no
    // tiny closing edge is added. A single point is already closed.
    if (d.x * d.x + d.y * d.y + d.z * d.z >= 1e-12) list.add(first);
}

void orient_outline_ccw(Dptr_vct<OpenGL::Vector3d>& list) {
    double s = 0;
    for (uint32_t i = 1; i < list.count(); ++i)
        s += (list[i].x - list[i - 1].x) * (list[i].y + list[i - 1].y);
    if (s > 0) std::reverse(list.begin(), list.end());
}

// The forward flag turns round the order given to the tessellator, while the mesh edges keep the
// list's order. Edges are stored as pairs of points: a closed outline of 5 points gives 4 edges
// and 8 entries, and an open one gets no closing edge.
void add_outline_to_tessellator(OpenGL::Solid& mesh, const Dptr_vct<OpenGL::Vector3d>& list, bool forward) {
    const uint32_t n = list.count();
    if (n == 0) return;
    for (uint32_t i = 0; i < n; ++i)
        OpenGL::tess_add_vertex(list[forward ? i : n - 1 - i]);
    for (uint32_t i = 0; i + 1 < n; ++i) {
        mesh.edges.push_back(list[i]);
        mesh.edges.push_back(list[i + 1]);
    }
}
