#include "model/core/ifc_swept_solids.h"

#include "model/core/ifc_curves.h"
#include "model/core/ifc_geometry_quantities.h"
#include "model/core/ifc_model_globals.h"
#include "model/core/ifc_parameterized_profiles.h"
#include "model/core/ifc_placements.h"
#include "model/core/ifc_profiles.h"
#include "model/geometry/ifc_spirals.h"
#include "model/registry/ifc_entity_registry.h"

#include "geometry/face_pool.h"
#include "geometry/tessellation.h"
#include "step/step_entity.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

using OpenGL::Vector3d;

namespace {

// Depths below this come from broken exporters and would overflow later sums.
constexpr double min_depth = -1e7;

double determinant_3x3(const OpenGL::Matrix& matrix) {
    const double* m = matrix.m;
    return m[0] * (m[5] * m[10] - m[6] * m[9]) - m[4] * (m[1] * m[10] - m[2] * m[9]) +
           m[8] * (m[1] * m[6] - m[2] * m[5]);
}

Vector3d unit_or_x(const Ifc_Direction* direction) {
    Vector3d d(1, 0, 0);
    if (direction != nullptr) {
        d = direction->ratios;
        d.normalize();
    }
    return d;
}

// The holes of one sub-profile, each closed and counter-clockwise.
std::vector<Outline> collect_holes(Ifc_Profile_Def& profile) {
    const int count = profile.inner_boundary_count();
    std::vector<Outline> holes(count > 0 ? static_cast<std::size_t>(count) : 0);
    for (int k = 0; k < count; ++k)
        collect_closed_hole(profile, k, holes[static_cast<std::size_t>(k)]);
    return holes;
}

} // namespace

OpenGL::Degenerate_Bound degenerate_bound_of(const Outline& lower, const Outline& upper, const Vector3d& v) {
    if (lower.empty() && upper.empty()) return OpenGL::Degenerate_Bound{};
    double low[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, high[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
    const auto take = [&](const Vector3d& p) {
        const double c[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], c[k]);
            high[k] = std::max(high[k], c[k]);
        }
    };
    for (const Vector3d& p : lower)
        take(p);
    for (const Vector3d& p : upper)
        take(p + v);
    double extent = 0, largest = 0;
    for (int k = 0; k < 3; ++k) {
        extent = std::max(extent, high[k] - low[k]);
        largest = std::max({largest, std::fabs(low[k]), std::fabs(high[k])});
    }
    return OpenGL::degenerate_bound_at(extent, largest);
}

OpenGL::Degenerate_Bound degenerate_bound_of(const Outline& outer) {
    return degenerate_bound_of(outer, outer, Vector3d(0, 0, 0));
}

namespace {

void add_cap(OpenGL::Solid& mesh, const Outline& outer, const std::vector<Outline>& holes, bool outer_forward,
             bool holes_forward) {
    OpenGL::tess_begin_polygon(mesh, OpenGL::Tess_Winding::odd, degenerate_bound_of(outer));
    add_outline_to_tessellator(mesh, outer, outer_forward);
    for (const Outline& hole : holes) {
        OpenGL::tess_next_contour();
        add_outline_to_tessellator(mesh, hole, holes_forward);
    }
    OpenGL::tess_end_polygon();
}

// A closed outline of fewer than three distinct points sweeps no solid.
bool encloses_area(const Outline& closed) {
    return closed.count() >= 4;
}

void add_edge(OpenGL::Solid& mesh, const Vector3d& a, const Vector3d& b) {
    mesh.edges.push_back(a);
    mesh.edges.push_back(b);
}

// Walls between an outline and its copy moved by v. Outer walls and hole walls
// face opposite ways, which the caller picks with outward; bound is the sweep's
// (degenerate_bound_of its outer outlines and v).
void add_walls(OpenGL::Solid& mesh, const Outline& lower, const Outline& upper, const Vector3d& v,
               bool outward, const OpenGL::Degenerate_Bound& bound) {
    const uint32_t n = lower.count() < upper.count() ? lower.count() : upper.count();
    for (uint32_t j = 0; j + 1 < n; ++j) {
        const Vector3d a = lower[j], b = lower[j + 1];
        const Vector3d c = upper[j + 1] + v, d = upper[j] + v;
        if (outward)
            mesh.add_quad(a, b, c, d, bound);
        else
            mesh.add_quad(a, d, c, b, bound);
        add_edge(mesh, a, d);
    }
}

// The working mesh of sub-profile i: the item's own for a single profile, else a
// temporary one, so that moving one part's first cap does not move the others.
OpenGL::Solid& working_mesh(OpenGL::Solid& item_mesh, int sub_profiles,
                            std::unique_ptr<OpenGL::Solid>& temp) {
    if (sub_profiles < 2) return item_mesh;
    temp = std::make_unique<OpenGL::Solid>();
    return *temp;
}

} // namespace

// ---------------------------------------------------------------- shared steps

void collect_closed_outline(Ifc_Profile_Def& profile, Outline& list) {
    collect_profile_points(profile, list);
    close_outline(list);
    orient_outline_ccw(list);
}

void collect_closed_hole(Ifc_Profile_Def& profile, int hole, Outline& list) {
    collect_profile_hole_points(profile, hole, list);
    close_outline(list);
    orient_outline_ccw(list);
}

void merge_working_mesh(OpenGL::Solid& item_mesh, OpenGL::Solid& working) {
    if (&item_mesh == &working) return;
    item_mesh.move_faces_from(working);
    item_mesh.append_edges(working);
    item_mesh.merge_point_set(working);
}

namespace {

// The living budget's faces left, all it gave and the records it was given for; no bound left
// without one.
std::atomic<std::uint64_t> swept_faces_left{UINT64_MAX};
std::atomic<std::uint64_t> swept_faces_given{UINT64_MAX};
std::atomic<std::uint32_t> swept_faces_records{0};
std::atomic<std::uint64_t> tessellated_faces_left{UINT64_MAX};

constexpr Reason_Text limit_swept_budget{"txt_limit_swept_budget",
                                         u"%s of %d faces is more than the %d left of the %d faces the swept "
                                         u"solids of a file of %d records may have "
                                         u"together."};
constexpr Reason_Text limit_swept_faces{
    "txt_limit_swept_faces",
    u"%s of %d points in %d steps is more than the %d faces one swept solid may have."};
constexpr Reason_Text limit_swept_faces_more{
    "txt_limit_swept_faces_more",
    u"%s of %d faces and %d points in %d steps more is more than the %d faces one swept solid may have."};

constexpr Reason_Text limit_tessellated_budget{
    "txt_limit_tessellated_budget",
    u"A face of %d triangles is more than the %d left of the %d triangles the faces of the boundary "
    u"representations and face sets of a file of %d records may have together."};

constexpr Reason_Text limit_tessellated_repeats{
    "txt_limit_tessellated_repeats",
    u"A face of %d triangles listed %d times more is more than the %d left of the %d triangles the faces of "
    u"the boundary representations and face sets of a file of %d records may have together."};

constexpr Reason_Text limit_tessellated_shell{
    "txt_limit_tessellated_shell",
    u"A shell of %d triangles, built for another solid and copied for this one, is more than the %d left of "
    u"the %d triangles the faces of the boundary representations and face sets of a file of %d records may "
    u"have together."};

// The budgets the ordered charges keep apart.
constexpr int swept_budget = 0;
constexpr int tessellated_budget = 1;
constexpr int curve_steps_budget = 2;
constexpr int ordered_budgets = 3;

// The refusal of faces (or triangles listed repeats times more: 0 names none) when left remain,
// naming the budget's size and its records (after the solid's kind when there is one).
Text_Reason faces_refusal(const Reason_Text& reason, const Reason_Text* kind, std::uint64_t faces,
                          std::uint64_t repeats, std::uint64_t left) {
    Reason_Args args;
    if (kind != nullptr) args.emplace_back(*kind);
    args.emplace_back(faces);
    if (repeats != 0) args.emplace_back(repeats);
    args.emplace_back(left);
    args.emplace_back(swept_faces_given.load(std::memory_order_relaxed));
    args.emplace_back(swept_faces_records.load(std::memory_order_relaxed));
    return Text_Reason(reason, std::move(args));
}

} // namespace

// A run of equal charges one after the other, kept once with their number: a B-rep's faces each
// charge their triangles, mostly two, and SampleHouse4's items held 360 KB of charges of 48 bytes
// one by one while they waited for their turns.
struct Ordered_Face_Charges::Charge {
    std::uint64_t amount = 0;  // taken from the budget, by each charge of the run
    std::uint64_t shown = 0;   // the count its refusal names first
    std::uint64_t repeats = 0; // 0: none named
    const Reason_Text* reason = nullptr;
    const Reason_Text* kind = nullptr;
    int budget = swept_budget;
    double constant = 0;     // a clothoid's, for the steps' budget
    std::uint32_t count = 1; // the charges of the run

    bool same(const Charge& other) const {
        return amount == other.amount && shown == other.shown && repeats == other.repeats &&
               reason == other.reason && kind == other.kind && budget == other.budget &&
               constant == other.constant;
    }
};

struct Ordered_Face_Charges::Item {
    std::vector<Charge> charges;
    std::uint64_t spent[ordered_budgets] = {0, 0, 0};
};

// What every worker changes, what the thread passing the closed items changes and what none
// changes after the start are on lines of their own: sharing one, each charge and close of a
// worker took the line from the others.
struct Ordered_Face_Charges::State {
    explicit State(std::size_t n) : items(n), closed(n) {}
    std::vector<Item> items;
    // Set by each item's close, on any thread; read by the one thread that moves next past them.
    std::vector<std::atomic<std::uint8_t>> closed;
    std::unordered_map<std::size_t, Text_Reason> refusals;
    // Left when the charges began (UINT64_MAX: no bound).
    alignas(64) std::uint64_t given[ordered_budgets] = {UINT64_MAX, UINT64_MAX, UINT64_MAX};
    // Left after the items before next, the first item not closed.
    alignas(64) std::uint64_t left[ordered_budgets] = {UINT64_MAX, UINT64_MAX, UINT64_MAX};
    std::size_t next = 0;
    alignas(64) std::atomic<std::uint64_t> left_now[ordered_budgets] = {UINT64_MAX, UINT64_MAX, UINT64_MAX};
    std::atomic<std::size_t> next_now{0};
    // Every charge kept, taken or not.
    alignas(64) std::atomic<std::uint64_t> charged[ordered_budgets] = {0, 0, 0};
    // Whether a thread is moving next past the closed items: the others leave the items they
    // close to it. A lock every close took was most of a roof grid's waits on its workers (5,000
    // small extrusions closed by fifteen threads).
    alignas(64) std::atomic<bool> moving{false};
    alignas(64) std::mutex lock;
    std::condition_variable turned;
};

namespace {

thread_local Ordered_Face_Charges::State* charging_state = nullptr;
thread_local Ordered_Face_Charges::Item* charging_item = nullptr;

// The refusal of a charge when left remain.
Text_Reason charge_refusal(const Ordered_Face_Charges::Charge& c, std::uint64_t left) {
    if (c.budget == curve_steps_budget)
        return curve_steps_refusal(*c.reason, c.constant, c.shown, c.amount, left);
    return faces_refusal(*c.reason, c.kind, c.shown, c.repeats, left);
}

// Keeps a charge in the item this thread builds: kept or refused (left then what the items before
// it leave it) when there is one, not_charging otherwise.
Ordered_Charge keep_charge(const Ordered_Face_Charges::Charge& charge, std::uint64_t& left_to_it) {
    Ordered_Face_Charges::State* state = charging_state;
    if (state == nullptr || charging_item == nullptr) return Ordered_Charge::not_charging;
    const int budget = charge.budget;
    if (state->given[budget] == UINT64_MAX) return Ordered_Charge::kept;
    Ordered_Face_Charges::Item& item = *charging_item;
    const std::uint64_t left = state->left_now[budget].load(std::memory_order_acquire);
    const std::uint64_t spent = item.spent[budget];
    const std::uint64_t amount = charge.amount;
    // Points along curves name nothing: a run of their charges is one.
    if (charge.budget == curve_steps_budget && charge.reason == &limit_curve_steps_budget &&
        !item.charges.empty() && item.charges.back().reason == charge.reason) {
        std::uint64_t& last = item.charges.back().amount;
        last = amount > UINT64_MAX - last ? UINT64_MAX : last + amount;
    } else if (!item.charges.empty() && item.charges.back().same(charge) &&
               item.charges.back().count < UINT32_MAX) {
        ++item.charges.back().count;
    } else {
        item.charges.push_back(charge);
    }
    item.spent[budget] = amount > UINT64_MAX - spent ? UINT64_MAX : spent + amount;
    state->charged[budget].fetch_add(std::min(amount, state->given[budget]), std::memory_order_relaxed);
    if (spent > left || amount > left - spent) {
        left_to_it = left - std::min(spent, left);
        return Ordered_Charge::refused;
    }
    return Ordered_Charge::kept;
}

// Keeps a charge of faces in the item this thread builds: true when there is one. Throws the
// refusal when the items before it certainly leave no room for it.
bool charge_item(int budget, const Reason_Text& reason, const Reason_Text* kind, std::uint64_t amount,
                 std::uint64_t shown, std::uint64_t repeats) {
    const Ordered_Face_Charges::Charge charge{amount, shown, repeats, &reason, kind, budget};
    std::uint64_t left = 0;
    switch (keep_charge(charge, left)) {
    case Ordered_Charge::not_charging:
        return false;
    case Ordered_Charge::refused:
        throw OpenGL::Tess_Limit_Error(charge_refusal(charge, left));
    case Ordered_Charge::kept:
        break;
    }
    return true;
}

// Takes faces from a budget, or throws the reason with the faces, those left, the budget's size
// and its records (after the solid's kind when there is one) when they are not left.
void take_faces(int index, std::atomic<std::uint64_t>& budget, const Reason_Text& reason,
                const Reason_Text* kind, std::uint64_t faces) {
    if (charge_item(index, reason, kind, faces, faces, 0)) return;
    std::uint64_t left = budget.load(std::memory_order_relaxed);
    do {
        if (left == UINT64_MAX) return;
        if (faces > left) throw OpenGL::Tess_Limit_Error(faces_refusal(reason, kind, faces, 0, left));
    } while (!budget.compare_exchange_weak(left, left - faces, std::memory_order_relaxed));
}

void take_swept_faces(const Reason_Text& kind, std::uint64_t faces) {
    take_faces(swept_budget, swept_faces_left, limit_swept_budget, &kind, faces);
}

// Takes what the items gave back from a budget that other charges may have taken from meanwhile.
void take_spent(std::atomic<std::uint64_t>& budget, std::uint64_t spent) {
    std::uint64_t left = budget.load(std::memory_order_relaxed);
    do {
        if (left == UINT64_MAX) return;
    } while (!budget.compare_exchange_weak(left, left - std::min(left, spent), std::memory_order_relaxed));
}

} // namespace

Ordered_Charge charge_curve_steps_in_order(const Reason_Text& reason, double constant, std::uint64_t points,
                                           std::uint64_t steps, std::uint64_t& left) {
    return keep_charge({steps, points, 0, &reason, nullptr, curve_steps_budget, constant}, left);
}

Ordered_Face_Charges::Ordered_Face_Charges(std::size_t items) : state_(std::make_unique<State>(items)) {
    const std::uint64_t given[ordered_budgets] = {swept_faces_left.load(), tessellated_faces_left.load(),
                                                  clothoid_steps_left()};
    for (int b = 0; b < ordered_budgets; ++b) {
        state_->given[b] = state_->left[b] = given[b];
        state_->left_now[b].store(given[b]);
    }
}

Ordered_Face_Charges::~Ordered_Face_Charges() {
    const std::lock_guard hold(state_->lock);
    if (state_->given[swept_budget] != UINT64_MAX)
        take_spent(swept_faces_left, state_->given[swept_budget] - state_->left[swept_budget]);
    if (state_->given[tessellated_budget] != UINT64_MAX)
        take_spent(tessellated_faces_left,
                   state_->given[tessellated_budget] - state_->left[tessellated_budget]);
    if (state_->given[curve_steps_budget] != UINT64_MAX)
        take_spent_clothoid_steps(state_->given[curve_steps_budget] - state_->left[curve_steps_budget]);
}

bool Ordered_Face_Charges::may_begin(std::size_t item) const {
    if (state_->next_now.load(std::memory_order_acquire) >= item) return true;
    for (int b = 0; b < ordered_budgets; ++b)
        if (state_->given[b] != UINT64_MAX &&
            state_->charged[b].load(std::memory_order_relaxed) >= state_->given[b])
            return false;
    return true;
}

bool Ordered_Face_Charges::wait_closed(std::size_t item) {
    std::unique_lock hold(state_->lock);
    return state_->turned.wait_for(hold, std::chrono::milliseconds(5), [&] { return state_->next >= item; });
}

void Ordered_Face_Charges::close(std::size_t item) {
    State& s = *state_;
    if (item >= s.items.size() || s.closed[item].exchange(1) != 0) return;
    // An item past the first one not closed is passed by the thread that closes that one, or by
    // the one moving next now, which looks at the item next stops at once more after it is done
    // (every access here is sequentially consistent: an item this thread marks before it finds
    // next below it is seen there).
    if (item > s.next_now.load()) return;
    for (;;) {
        if (s.moving.exchange(true)) return;
        bool moved = false;
        {
            const std::lock_guard hold(s.lock);
            for (; s.next < s.items.size() && s.closed[s.next].load() != 0; ++s.next) {
                moved = true;
                Item& closed = s.items[s.next];
                for (const Charge& c : closed.charges) {
                    // The charges of the run that find room, each taking its amount, as one by one.
                    std::uint64_t& left = s.left[c.budget];
                    const std::uint64_t fit =
                        c.amount == 0 ? c.count : std::min<std::uint64_t>(c.count, left / c.amount);
                    left -= fit * c.amount;
                    if (fit == c.count) continue;
                    s.refusals.emplace(s.next, charge_refusal(c, left));
                    break;
                }
                std::vector<Charge>().swap(closed.charges);
            }
            if (moved) {
                for (int b = 0; b < ordered_budgets; ++b)
                    s.left_now[b].store(s.left[b], std::memory_order_release);
                s.next_now.store(s.next);
            }
        }
        s.moving.store(false);
        if (moved) s.turned.notify_all();
        // An item closed while this thread moved next, where next stopped, is passed here.
        const std::size_t next = s.next_now.load();
        if (next >= s.items.size() || s.closed[next].load() == 0) return;
    }
}

const Text_Reason& Ordered_Face_Charges::refused(std::size_t item) const {
    static const Text_Reason none;
    const auto found = state_->refusals.find(item);
    return found == state_->refusals.end() ? none : found->second;
}

Item_Charges_Scope::Item_Charges_Scope(Ordered_Face_Charges* charges, std::size_t item)
    : before_(charging_item) {
    before_state_ = charging_state;
    if (charges == nullptr || item >= charges->state_->items.size()) {
        charging_state = nullptr;
        charging_item = nullptr;
        return;
    }
    charging_state = charges->state_.get();
    charging_item = &charges->state_->items[item];
}

Item_Charges_Scope::~Item_Charges_Scope() {
    charging_item = static_cast<Ordered_Face_Charges::Item*>(before_);
    charging_state = static_cast<Ordered_Face_Charges::State*>(before_state_);
}

std::uint64_t swept_faces_budget_for(std::uint32_t records) {
    return std::max<std::uint64_t>(std::uint64_t{records} * swept_faces_per_record, max_swept_faces);
}

Swept_Faces_Budget::Swept_Faces_Budget(std::uint64_t faces, std::uint32_t records)
    : before_left_(swept_faces_left.exchange(faces)), before_faces_(swept_faces_given.exchange(faces)),
      before_records_(swept_faces_records.exchange(records)),
      before_tessellated_left_(tessellated_faces_left.exchange(faces)) {}

Swept_Faces_Budget::~Swept_Faces_Budget() {
    tessellated_faces_left.store(before_tessellated_left_);
    swept_faces_left.store(before_left_);
    swept_faces_given.store(before_faces_);
    swept_faces_records.store(before_records_);
}

void take_tessellated_faces(std::size_t triangles) {
    if (triangles != 0)
        take_faces(tessellated_budget, tessellated_faces_left, limit_tessellated_budget, nullptr, triangles);
}

void take_repeated_tessellated_faces(std::size_t triangles, std::size_t repeats) {
    if (triangles == 0 || repeats == 0) return;
    // Neither count passes what a file's records can name, but their product may pass 64 bits.
    const std::uint64_t all = std::uint64_t{triangles} > UINT64_MAX / std::uint64_t{repeats}
                                  ? UINT64_MAX
                                  : std::uint64_t{triangles} * repeats;
    if (charge_item(tessellated_budget, limit_tessellated_repeats, nullptr, all, triangles, repeats)) return;
    std::uint64_t left = tessellated_faces_left.load(std::memory_order_relaxed);
    do {
        if (left == UINT64_MAX) return;
        if (std::uint64_t{triangles} > left / std::uint64_t{repeats})
            throw OpenGL::Tess_Limit_Error(
                faces_refusal(limit_tessellated_repeats, nullptr, triangles, repeats, left));
    } while (!tessellated_faces_left.compare_exchange_weak(left, left - std::uint64_t{triangles} * repeats,
                                                           std::memory_order_relaxed));
}

void take_copied_shell_faces(std::size_t triangles) {
    if (triangles != 0)
        take_faces(tessellated_budget, tessellated_faces_left, limit_tessellated_shell, nullptr, triangles);
}

void check_swept_faces(const Reason_Text& kind, std::size_t points, std::size_t steps) {
    check_swept_faces(kind, points, steps, points);
}

void check_swept_faces(const Reason_Text& kind, std::size_t points, std::size_t steps, std::size_t charged) {
    check_swept_faces(kind, points, steps, charged, steps);
}

void check_swept_faces(const Reason_Text& kind, std::size_t points, std::size_t steps, std::size_t charged,
                       std::size_t charged_steps) {
    if (steps == 0) return;
    if (points > max_swept_faces / steps)
        throw OpenGL::Tess_Limit_Error({limit_swept_faces, {kind, points, steps, max_swept_faces}});
    take_swept_faces(kind, std::uint64_t{std::min(charged, points)} * std::min(charged_steps, steps));
}

namespace {

// Each point (or pair) farther than the merge distance from the last one counted, and the first
// once more when the outline does not come back to it. Counted from the last point counted, not the
// one before: a million points a thousandth of the distance apart still walk out of it.
template <typename Apart> std::size_t changes_of(std::size_t n, const Apart& apart) {
    if (n == 0) return 0;
    std::size_t points = 0, last = 0;
    for (std::size_t i = 1; i < n; ++i)
        if (apart(i, last)) {
            ++points;
            last = i;
        }
    return apart(last, 0) ? points + 1 : points;
}

bool apart_by(const Vector3d& p, const Vector3d& q, double merge) {
    if (merge == 0) return !(p == q);
    const Vector3d d = p - q;
    // Compared by the largest coordinate, which neither squares below the smallest double nor
    // above the largest; a coordinate not finite is apart from every other.
    const double far = std::max({std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)});
    return !(far <= merge);
}

void take_extent(std::span<const Vector3d> points, double& extent, double& largest) {
    Vector3d low(DBL_MAX, DBL_MAX, DBL_MAX), high(-DBL_MAX, -DBL_MAX, -DBL_MAX);
    for (const Vector3d& p : points) {
        low = Vector3d(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = Vector3d(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    if (points.empty()) return;
    extent = std::max({extent, high.x - low.x, high.y - low.y, high.z - low.z});
    largest = std::max({largest, std::fabs(low.x), std::fabs(low.y), std::fabs(low.z), std::fabs(high.x),
                        std::fabs(high.y), std::fabs(high.z)});
}

double merge_distance_of(double extent, double largest, double reach) {
    reach = std::fabs(reach);
    if (!std::isfinite(extent) || !std::isfinite(largest) || !std::isfinite(reach)) return 0;
    return OpenGL::degenerate_bound_at(std::max(extent, reach), std::max(largest, reach)).height;
}

} // namespace

double face_merge_distance(std::span<const Vector3d> points, double reach) {
    double extent = 0, largest = 0;
    take_extent(points, extent, largest);
    return merge_distance_of(extent, largest, reach);
}

std::size_t face_making_points(std::span<const Vector3d> points, double merge) {
    return changes_of(points.size(), [&points, merge](std::size_t i, std::size_t j) {
        return apart_by(points[i], points[j], merge);
    });
}

std::size_t face_making_points_within(std::span<const Vector3d> points, double reach) {
    return face_making_points(points, face_merge_distance(points, reach));
}

std::size_t face_making_pairs(const Outline& a, const Outline& b, double reach) {
    const std::size_t n = std::min(a.count(), b.count());
    const std::span<const Vector3d> pa(a.begin(), n), pb(b.begin(), n);
    double extent = 0, largest = 0;
    take_extent(pa, extent, largest);
    take_extent(pb, extent, largest);
    const double merge = merge_distance_of(extent, largest, reach);
    return changes_of(n, [&pa, &pb, merge](std::size_t i, std::size_t j) {
        return apart_by(pa[i], pa[j], merge) || apart_by(pb[i], pb[j], merge);
    });
}

void drop_merged_points(Outline& outline, std::size_t making, double reach) {
    const std::size_t n = outline.count();
    if (n < 2 || n - std::min(n, making) <= merged_points_dropped) return;
    const double merge = face_merge_distance(std::span<const Vector3d>(outline.begin(), n), reach);
    const auto apart = [merge](const Vector3d& p, const Vector3d& q) {
        const Vector3d d = p - q;
        return !(std::max({std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)}) <= merge);
    };
    Outline kept;
    kept.add(outline[0]);
    for (std::size_t i = 1; i + 1 < n; ++i)
        if (apart(outline[i], kept[kept.count() - 1])) kept.add(outline[i]);
    // Closed on its first point, as it was read.
    if (kept.count() > 1 && !apart(kept[kept.count() - 1], outline[0])) kept.resize(kept.count() - 1);
    kept.add(outline[0]);
    outline = std::move(kept);
}

void add_swept_faces(const Reason_Text& kind, std::size_t& faces, std::size_t points, std::size_t steps) {
    add_swept_faces(kind, faces, points, steps, points);
}

void add_swept_faces(const Reason_Text& kind, std::size_t& faces, std::size_t points, std::size_t steps,
                     std::size_t charged) {
    if (steps != 0 && points > (max_swept_faces - faces) / steps)
        throw OpenGL::Tess_Limit_Error(
            {limit_swept_faces_more, {kind, faces, points, steps, max_swept_faces}});
    take_swept_faces(kind, std::uint64_t{std::min(charged, points)} * steps);
    faces += points * steps;
}

void translate_mesh(OpenGL::Solid& mesh, const Vector3d& v) {
    for (OpenGL::Face* f = mesh.first_face; f != nullptr; f = f->next) {
        f->p0 += v;
        f->p1 += v;
        f->p2 += v;
    }
    mesh.edges.change_points([&v](Vector3d& p) { p += v; });
    mesh.reset_bounds();
}

void finish_swept_mesh(OpenGL::Solid& mesh, const Ifc_Axis2_Placement3D* position) {
    OpenGL::Matrix matrix;
    if (position != nullptr) position->apply_to_matrix(matrix);
    finish_swept_mesh(mesh, matrix);
}

void finish_swept_mesh(OpenGL::Solid& mesh, const OpenGL::Matrix& placement) {
    mesh.transform(placement);
    if (determinant_3x3(placement) < 0) mesh.flip_faces();
    mesh.edges_simplified = 1;
    mesh.oriented = 1;
}

// ---------------------------------------------------------------- extrusion twins

namespace {

// A builder thread meets a few hundred shapes at most in the samples; the bounds keep a model of
// many thousands of distinct ones from holding a copy of each (the faces kept some 1.5 MB a
// thread at most).
constexpr std::size_t twin_shapes_kept = 4096;
constexpr std::size_t twin_faces_kept = 16384;
constexpr std::uint32_t twin_mesh_faces = 1024;

thread_local Extrusion_Twins* current_twins = nullptr;

// A shape's key holds its outlines' points, and a key is kept for every shape met: only outlines
// whose mesh could be kept are keyed (an outline of n points makes some 4 n faces), so that
// thousands of extrusions of long outlines do not hold a copy of every outline in their keys.
constexpr std::size_t twin_outline_points = twin_mesh_faces / 4;

bool twin_outline_fits(const Outline& outer, const std::vector<Outline>& holes) {
    std::size_t points = outer.count();
    for (const Outline& hole : holes)
        points += hole.count();
    return points <= twin_outline_points;
}

void append_key(std::string& key, const void* bytes, std::size_t size) {
    key.append(static_cast<const char*>(bytes), size);
}

void append_outline_key(std::string& key, const Outline& outline) {
    const std::uint32_t count = outline.count();
    append_key(key, &count, sizeof count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const Vector3d p = outline[i];
        const double xyz[3] = {p.x, p.y, p.z};
        append_key(key, xyz, sizeof xyz);
    }
}

// The faces in their order, the edges and what the build sets of the flags; the colours, the
// placement flag and the uncut mesh are not the build's.
void copy_built_mesh(const OpenGL::Solid& from, OpenGL::Solid& to) {
    OpenGL::Face* spare = OpenGL::new_face_chain(from.face_count);
    OpenGL::Face* last = nullptr;
    std::uint32_t copied = 0;
    for (const OpenGL::Face* f = from.first_face; f != nullptr && copied < from.face_count;
         f = f->next, ++copied) {
        OpenGL::Face* g = spare;
        spare = spare->next;
        g->assign(*f);
        g->next = nullptr;
        last = to.append_face_at(last, g);
    }
    OpenGL::free_face_list(spare);
    to.edges = from.edges;
    for (const Vector3d& p : from.corners)
        to.corners.insert(p);
    to.polyline = from.polyline;
    to.edges_simplified = from.edges_simplified;
    to.oriented = from.oriented;
    to.edge_set_method = from.edge_set_method;
    to.textured = from.textured;
    to.volume_factor = from.volume_factor;
    to.bounds = from.bounds;
}

} // namespace

struct Extrusion_Twins::Impl {
    // Null while the shape was met once.
    std::unordered_map<std::string, std::unique_ptr<OpenGL::Solid>> shapes;
    std::size_t faces_kept = 0;
    std::string key;
};

Extrusion_Twins::Extrusion_Twins() : impl_(std::make_unique<Impl>()) {}
Extrusion_Twins::~Extrusion_Twins() = default;
Extrusion_Twins::Extrusion_Twins(Extrusion_Twins&&) noexcept = default;
Extrusion_Twins& Extrusion_Twins::operator=(Extrusion_Twins&&) noexcept = default;

std::size_t Extrusion_Twins::kept() const {
    return static_cast<std::size_t>(std::count_if(impl_->shapes.begin(), impl_->shapes.end(),
                                                  [](const auto& shape) { return shape.second != nullptr; }));
}

Extrusion_Twins_Scope::Extrusion_Twins_Scope(Extrusion_Twins* twins) : previous_(current_twins) {
    current_twins = twins;
}

Extrusion_Twins_Scope::~Extrusion_Twins_Scope() {
    current_twins = previous_;
}

void add_profile_quantities(Ifc_Profile_Def* profile, Geometry_Quantities& quantities) {
    if (profile == nullptr) return;
    quantities.profile_area = profile->area();
    quantities.profile_perimeter = profile->perimeter();
    if (dynamic_cast<Ifc_Circle_Profile_Def*>(profile) != nullptr)
        quantities.profile_radius = profile->get_radius();
}

// ---------------------------------------------------------------- solid model

Ifc_Solid_Model::Ifc_Solid_Model() {
    item_kind = geometric_item_kind;
}

Ifc_Solid_Model::Ifc_Solid_Model(const Step_Entity& record) : Ifc_Geometric_Representation_Item(record) {
    item_kind = geometric_item_kind;
}

// ---------------------------------------------------------------- swept area

Ifc_Swept_Area_Solid::Ifc_Swept_Area_Solid(const Step_Entity& record) : Ifc_Solid_Model(record) {
    Position = referenced_as<Ifc_Axis2_Placement3D>(record, 1);
    SweptArea = referenced_as<Ifc_Profile_Def>(record, 0);
}

void Ifc_Swept_Area_Solid::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(Position, target, source);
    renumber_entity(SweptArea, target, source);
    Ifc_Solid_Model::renumber(target, source);
}

double Ifc_Swept_Area_Solid::get_thickness() const {
    return SweptArea != nullptr ? SweptArea->get_thickness() : 0;
}
double Ifc_Swept_Area_Solid::get_length() const {
    return SweptArea != nullptr ? SweptArea->get_length() : 0;
}
double Ifc_Swept_Area_Solid::get_height() const {
    return SweptArea != nullptr ? SweptArea->get_height() : 0;
}

// ---------------------------------------------------------------- extrusion

Ifc_Extruded_Area_Solid::Ifc_Extruded_Area_Solid(const Step_Entity& record) : Ifc_Swept_Area_Solid(record) {
    ExtrudedDirection = referenced_as<Ifc_Direction>(record, 2);
    Depth = record.get_real(3);
    if (Depth < min_depth) Depth = min_depth;
}

void Ifc_Extruded_Area_Solid::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(ExtrudedDirection, target, source);
    Ifc_Swept_Area_Solid::renumber(target, source);
}

Vector3d Ifc_Extruded_Area_Solid::extrusion_vector() const {
    return Vector3d::scaled(unit_or_x(ExtrudedDirection), Depth);
}

void Ifc_Extruded_Area_Solid::add_quantities(Geometry_Quantities& quantities) {
    Ifc_Geometric_Representation_Item::add_quantities(quantities);
    quantities.item_height = std::fabs(unit_or_x(ExtrudedDirection).z * Depth);
    add_profile_quantities(SweptArea, quantities);
}

double Ifc_Extruded_Area_Solid::get_thickness() const {
    return Depth * current_length_scale;
}

void Ifc_Extruded_Area_Solid::build_mesh() {
    if (mesh().face_count > 0 || SweptArea == nullptr) return;
    const Vector3d v = extrusion_vector();
    // A zero-length extrusion would give two caps lying on one another, an
    // infinite one no points at all: no solid. The largest component tells both: the length's
    // square passes the largest double from a depth of 1.4E154, and such a solid, built, is left
    // out and named by its product's box like any other that reaches out of range.
    const double reach = std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
    if (reach == 0 || !std::isfinite(reach)) return;
    const bool up = v.z > 0;
    SweptArea->build_outline();
    OpenGL::Matrix placement;
    if (Position != nullptr) Position->apply_to_matrix(placement);
    const int parts = SweptArea->sub_profile_count();
    // A single part into an empty mesh is made of its outline, holes, vector and placement alone.
    Extrusion_Twins::Impl* twins =
        parts == 1 && current_twins != nullptr && mesh().edges.empty() && !OpenGL::tessellation_stopped()
            ? current_twins->impl_.get()
            : nullptr;
    for (int i = 0; i < parts; ++i) {
        Ifc_Profile_Def* part = SweptArea->sub_profile(i);
        if (part == nullptr) continue;
        Outline outer;
        collect_closed_outline(*part, outer);
        if (!encloses_area(outer)) continue;
        std::unique_ptr<OpenGL::Solid> temp;
        OpenGL::Solid& work = working_mesh(mesh(), parts, temp);
        std::vector<Outline> holes = collect_holes(*part);
        // The walls take a face for every point of the outlines, the caps about as many again.
        // A profile is shared by any number of extrusions, each paying for it again: a thousand
        // extrusions of one profile of 4,096 points (60 KB) made 16 million triangles.
        const std::size_t outer_making = face_making_points_within(outer, reach);
        std::vector<std::size_t> hole_making;
        std::size_t points = outer.count(), charged = outer_making;
        for (const Outline& hole : holes) {
            points += hole.count();
            hole_making.push_back(face_making_points_within(hole, reach));
            charged += hole_making.back();
        }
        check_swept_faces(swept_kind_extrusion, points, 2, charged);
        drop_merged_points(outer, outer_making, reach);
        if (!encloses_area(outer)) continue;
        for (std::size_t h = 0; h < holes.size(); ++h)
            drop_merged_points(holes[h], hole_making[h], reach);
        std::unique_ptr<OpenGL::Solid>* twin = nullptr;
        if (twins != nullptr && twin_outline_fits(outer, holes)) {
            std::string& key = twins->key;
            key.clear();
            append_outline_key(key, outer);
            for (const Outline& hole : holes)
                append_outline_key(key, hole);
            const double vector[3] = {v.x, v.y, v.z};
            append_key(key, vector, sizeof vector);
            append_key(key, placement.m, sizeof placement.m);
            auto found = twins->shapes.find(key);
            if (found != twins->shapes.end() && found->second != nullptr) {
                copy_built_mesh(*found->second, mesh());
                return;
            }
            if (found != twins->shapes.end())
                twin = &found->second;
            else if (twins->shapes.size() < twin_shapes_kept)
                twins->shapes.emplace(key, nullptr);
        }
        // Each outline's segments go in three times: along both caps and up the walls.
        std::size_t edge_points = 6 * std::size_t{outer.count() - 1};
        for (const Outline& hole : holes)
            if (hole.count() > 1) edge_points += 6 * std::size_t{hole.count() - 1};
        work.edges.reserve(work.edges.size() + edge_points);
        add_cap(work, outer, holes, up, v.z < 0);
        translate_mesh(work, v);
        add_cap(work, outer, holes, v.z < 0, up);
        const OpenGL::Degenerate_Bound walls = degenerate_bound_of(outer, outer, v);
        add_walls(work, outer, outer, v, up, walls);
        for (const Outline& hole : holes)
            add_walls(work, hole, hole, v, !(v.z >= 0), walls);
        merge_working_mesh(mesh(), work);
        if (twin != nullptr) {
            finish_swept_mesh(mesh(), placement);
            const OpenGL::Solid& built = mesh();
            if (!OpenGL::tessellation_stopped() && built.face_count <= twin_mesh_faces &&
                twins->faces_kept + built.face_count <= twin_faces_kept) {
                auto kept = std::make_unique<OpenGL::Solid>();
                copy_built_mesh(built, *kept);
                twins->faces_kept += built.face_count;
                *twin = std::move(kept);
            }
            return;
        }
    }
    finish_swept_mesh(mesh(), placement);
}

// ---------------------------------------------------------------- tapered extrusion

namespace {

// Where a point of an outline lies within the outline's box, each coordinate from -0.5 to 0.5 of
// the box's side (a side of no length stays as it is): outlines of other sizes, a rectangle and a
// square, or a circle and an ellipse, meet corner for corner there.
struct Outline_Frame {
    double cx = 0, cy = 0, sx = 1, sy = 1;

    explicit Outline_Frame(const Outline& list) {
        double low_x = DBL_MAX, low_y = DBL_MAX, high_x = -DBL_MAX, high_y = -DBL_MAX;
        for (const Vector3d& p : list) {
            low_x = std::min(low_x, p.x);
            high_x = std::max(high_x, p.x);
            low_y = std::min(low_y, p.y);
            high_y = std::max(high_y, p.y);
        }
        cx = (low_x + high_x) / 2;
        cy = (low_y + high_y) / 2;
        if (high_x - low_x > 0) sx = high_x - low_x;
        if (high_y - low_y > 0) sy = high_y - low_y;
    }
    double squared_distance(const Vector3d& p, const Outline_Frame& other, const Vector3d& q) const {
        const double dx = (p.x - cx) / sx - (q.x - other.cx) / other.sx;
        const double dy = (p.y - cy) / sy - (q.y - other.cy) / other.sy;
        return dx * dx + dy * dy;
    }
};

// The distinct points of a closed outline (its last point is its first), from point `first` on.
std::vector<Vector3d> open_points_from(const Outline& closed, uint32_t first) {
    const uint32_t n = closed.count() - 1;
    std::vector<Vector3d> out;
    out.reserve(n);
    for (uint32_t k = 0; k < n; ++k)
        out.push_back(closed[(first + k) % n]);
    return out;
}

// Each point's length along the closed polygon through the points, over its whole length; empty
// for a polygon of no length (or one whose length is no number).
std::vector<double> relative_lengths(const std::vector<Vector3d>& points) {
    std::vector<double> at(points.size(), 0.0);
    double total = 0;
    for (std::size_t k = 0; k < points.size(); ++k) {
        at[k] = total;
        total += OpenGL::distance(points[k], points[(k + 1) % points.size()]);
    }
    if (!(total > 0) || !std::isfinite(total)) return {};
    for (double& u : at)
        u /= total;
    return at;
}

// The point of the closed polygon at a relative length u in [0, 1), its points' lengths `at`.
Vector3d point_at_relative_length(const std::vector<Vector3d>& points, const std::vector<double>& at,
                                  double u) {
    const std::size_t k =
        static_cast<std::size_t>(std::upper_bound(at.begin(), at.end(), u) - at.begin()) - 1;
    const double next = k + 1 < at.size() ? at[k + 1] : 1.0;
    const Vector3d& p = points[k];
    const Vector3d& q = points[(k + 1) % points.size()];
    const double f = next > at[k] ? (u - at[k]) / (next - at[k]) : 0.0;
    return p + Vector3d::scaled(q - p, f);
}

// A closed outline and the one it turns into, paired point for point for the rings between them
// (point j of the one goes to point j of the other). The second starts at its point nearest the
// first's start within their boxes (its own start unless another lies nearer), so that outlines
// written from different corners do not twist; outlines of different counts are both taken at the
// relative lengths of the points of either, so that every corner of both is a point of both and a
// stretch of the one goes to the same share of the other. False when they cannot be paired: an
// outline of no length.
bool paired_outlines(const Outline& from, const Outline& to, Outline& from_out, Outline& to_out) {
    if (from.count() < 2 || to.count() < 2) return false;
    const Outline_Frame from_frame(from), to_frame(to);
    uint32_t first = 0;
    double nearest = to_frame.squared_distance(to[0], from_frame, from[0]);
    for (uint32_t j = 1; j + 1 < to.count(); ++j) {
        const double d = to_frame.squared_distance(to[j], from_frame, from[0]);
        if (d < nearest - 1e-9) {
            nearest = d;
            first = j;
        }
    }
    const std::vector<Vector3d> a = open_points_from(from, 0);
    const std::vector<Vector3d> b = open_points_from(to, first);
    from_out.clear();
    to_out.clear();
    if (a.size() == b.size()) {
        for (const Vector3d& p : a)
            from_out.add(p);
        for (const Vector3d& p : b)
            to_out.add(p);
    } else {
        const std::vector<double> ua = relative_lengths(a), ub = relative_lengths(b);
        if (ua.empty() || ub.empty()) return false;
        std::vector<double> u;
        u.reserve(ua.size() + ub.size());
        std::merge(ua.begin(), ua.end(), ub.begin(), ub.end(), std::back_inserter(u));
        // Lengths of both a billionth of the way round apart are one point.
        std::vector<double> kept;
        kept.reserve(u.size());
        for (const double v : u)
            if (kept.empty() || v - kept.back() > 1e-9) kept.push_back(v);
        for (const double v : kept) {
            from_out.add(point_at_relative_length(a, ua, v));
            to_out.add(point_at_relative_length(b, ub, v));
        }
    }
    from_out.add(from_out[0]);
    to_out.add(to_out[0]);
    return true;
}

} // namespace

Ifc_Extruded_Area_Solid_Tapered::Ifc_Extruded_Area_Solid_Tapered(const Step_Entity& record)
    : Ifc_Extruded_Area_Solid(record) {
    EndSweptArea = referenced_as<Ifc_Profile_Def>(record, 4);
}

void Ifc_Extruded_Area_Solid_Tapered::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(EndSweptArea, target, source);
    Ifc_Extruded_Area_Solid::renumber(target, source);
}

void Ifc_Extruded_Area_Solid_Tapered::add_quantities(Geometry_Quantities& quantities) {
    Ifc_Geometric_Representation_Item::add_quantities(quantities);
    quantities.item_height = std::fabs(unit_or_x(ExtrudedDirection).z * Depth);
}

// The outlines of the two profiles are paired point for point (paired_outlines), as a tapered
// revolution's: outlines of other point counts built nothing, and outlines starting at other
// corners twisted (a rectangle into itself written from its opposite corner narrowed to a line
// halfway up). Each cap is its own outline. Profiles of other numbers of parts build nothing; a
// hole that cannot be paired (other numbers of holes, a hole of no length) has no walls.
void Ifc_Extruded_Area_Solid_Tapered::build_mesh() {
    if (mesh().face_count > 0 || SweptArea == nullptr || EndSweptArea == nullptr) return;
    const Vector3d v = extrusion_vector();
    if (v.length() == 0 || !std::isfinite(v.length())) return;
    const bool up = v.z > 0;
    EndSweptArea->build_outline();
    SweptArea->build_outline();
    if (EndSweptArea->sub_profile_count() != SweptArea->sub_profile_count()) return;
    const int parts = SweptArea->sub_profile_count();
    for (int i = 0; i < parts; ++i) {
        Ifc_Profile_Def* start_part = SweptArea->sub_profile(i);
        Ifc_Profile_Def* end_part = EndSweptArea->sub_profile(i);
        if (start_part == nullptr || end_part == nullptr) continue;
        Outline end_outer, start_outer;
        collect_closed_outline(*end_part, end_outer);
        collect_closed_outline(*start_part, start_outer);
        if (!encloses_area(end_outer) || !encloses_area(start_outer)) continue;
        Outline start_walls, end_walls;
        if (!paired_outlines(start_outer, end_outer, start_walls, end_walls)) continue;
        std::unique_ptr<OpenGL::Solid> temp;
        OpenGL::Solid& work = working_mesh(mesh(), parts, temp);
        const std::vector<Outline> end_holes = collect_holes(*end_part);
        const std::vector<Outline> start_holes = collect_holes(*start_part);
        std::vector<std::pair<Outline, Outline>> hole_walls;
        if (start_holes.size() == end_holes.size())
            for (std::size_t k = 0; k < start_holes.size(); ++k) {
                Outline from, to;
                if (paired_outlines(start_holes[k], end_holes[k], from, to))
                    hole_walls.emplace_back(std::move(from), std::move(to));
            }
        // As an extrusion's: the faces of both outlines' points (the walls' as paired).
        std::size_t points = start_walls.count() + end_walls.count();
        const double reach = std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
        std::size_t charged =
            face_making_points_within(start_walls, reach) + face_making_points_within(end_walls, reach);
        for (const Outline& hole : end_holes) {
            points += hole.count();
            charged += face_making_points_within(hole, reach);
        }
        charged = charged_points(points, charged);
        check_swept_faces(swept_kind_tapered_extrusion, points, 2, charged);
        add_cap(work, end_outer, end_holes, up, v.z < 0);
        translate_mesh(work, v);
        add_cap(work, start_outer, start_holes, v.z < 0, up);
        const OpenGL::Degenerate_Bound walls = degenerate_bound_of(start_outer, end_outer, v);
        add_walls(work, start_walls, end_walls, v, up, walls);
        for (const auto& [from, to] : hole_walls)
            add_walls(work, from, to, v, !(v.z >= 0), walls);
        merge_working_mesh(mesh(), work);
    }
    finish_swept_mesh(mesh(), Position);
}

// ---------------------------------------------------------------- revolution

Ifc_Revolved_Area_Solid::Ifc_Revolved_Area_Solid(const Step_Entity& record) : Ifc_Swept_Area_Solid(record) {
    Axis = referenced_as<Ifc_Axis1_Placement>(record, 2);
    Angle = record.get_real(3);
    type_code = geometric_item_kind;
}

void Ifc_Revolved_Area_Solid::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(Axis, target, source);
    Ifc_Swept_Area_Solid::renumber(target, source);
}

void Ifc_Revolved_Area_Solid::add_quantities(Geometry_Quantities& quantities) {
    Ifc_Geometric_Representation_Item::add_quantities(quantities);
    add_profile_quantities(SweptArea, quantities);
}

int Ifc_Revolved_Area_Solid::segment_count(double angle_degrees, int step_degrees) {
    double n = std::fabs(std::trunc(angle_degrees / step_degrees));
    // The remainder is taken against the count, not the step; a count of 0 gives
    // NaN and so one segment, which is what an angle below the step needs.
    const double rest = std::fmod(std::fabs(angle_degrees), n);
    if (rest != 0 || std::isnan(rest)) n += 1;
    const double count = std::trunc(n);
    if (!(count >= 1)) return 1;
    // An absurd angle must not turn into millions of rings.
    return count > 36000 ? 36000 : static_cast<int>(count);
}

namespace {

// An angle this close to a full turn leaves a gap of under 2e-8 of the radius: a full turn.
constexpr double full_turn_tolerance_degrees = 1e-6;

struct Revolution {
    Vector3d centre{0, 0, 0};
    Vector3d direction{0, 0, 1};

    OpenGL::Matrix at(double degrees) const {
        OpenGL::Matrix r;
        r.translate(centre.x, centre.y, centre.z);
        r.rotate_degrees_axis(degrees, direction);
        r.translate(-centre.x, -centre.y, -centre.z);
        return r;
    }
};

Outline transformed(const Outline& list, const OpenGL::Matrix& m) {
    Outline out;
    for (const Vector3d& p : list)
        out.add(m.transformed_point(p));
    return out;
}

// Rings of one outline list and the walls between them (degenerate by bound); true when
// the sweep took a point below the profile plane. Ring k lies between the list and the
// end list (the list itself, untapered) by k / count. A full turn ends on its first ring
// itself, not on the first ring turned by 360 degrees, which lies off it by the last bits.
bool revolve_list(OpenGL::Solid& work, const Outline& list, const Outline& end_list, const Revolution& rev,
                  double a, int count, const OpenGL::Degenerate_Bound& bound) {
    const double s = a / count;
    const bool full_turn = std::fabs(a) == 360.0 && &end_list == &list;
    bool goes_below = false;
    Outline first, previous;
    double t = 0;
    for (int k = 0; k <= count; ++k) {
        Outline ring;
        if (full_turn && k == count) {
            for (const Vector3d& p : first)
                ring.add(p);
        } else if (&end_list == &list || k == 0) {
            ring = transformed(list, rev.at(t));
        } else {
            const double f = static_cast<double>(k) / count;
            Outline between;
            for (uint32_t j = 0; j < list.count(); ++j)
                between.add(list[j] + Vector3d::scaled(end_list[j] - list[j], f));
            ring = transformed(between, rev.at(t));
        }
        if (k == 0 && full_turn)
            for (const Vector3d& p : ring)
                first.add(p);
        for (const Vector3d& p : ring)
            if (p.z < 0) goes_below = true;
        if (t != 0 && t < a)
            for (uint32_t j = 0; j + 1 < ring.count(); ++j)
                add_edge(work, ring[j], ring[j + 1]);
        if (!previous.empty())
            for (uint32_t j = 0; j + 1 < ring.count(); ++j) {
                work.add_quad(previous[j], previous[j + 1], ring[j + 1], ring[j], bound);
                add_edge(work, previous[j], ring[j]);
            }
        previous = std::move(ring);
        t += s;
    }
    return goes_below;
}

// The outer outline and the holes of a part, closed and counter-clockwise; empty when the
// outer one encloses nothing.
std::vector<Outline> revolved_lists(Ifc_Profile_Def& part) {
    std::vector<Outline> lists(1);
    collect_closed_outline(part, lists[0]);
    if (!encloses_area(lists[0])) return {};
    for (Outline& hole : collect_holes(part))
        lists.push_back(std::move(hole));
    return lists;
}

} // namespace

void Ifc_Revolved_Area_Solid::build_sub_profile(Ifc_Profile_Def& part, Ifc_Profile_Def* end_part,
                                                OpenGL::Solid& work) {
    std::vector<Outline> lists = revolved_lists(part);
    if (lists.empty()) return;
    std::vector<Outline> end_lists;
    // An end profile that is the start profile tapers nothing. The outlines of the two are paired
    // point for point (paired_outlines): outlines of other counts built nothing, and outlines
    // starting at other corners twisted through the turn, their middle ring narrowed to a point.
    // Profiles of other numbers of holes, and outlines of no length, still build nothing.
    if (end_part != nullptr && end_part != &part) {
        end_lists = revolved_lists(*end_part);
        if (end_lists.size() != lists.size()) return;
        for (std::size_t k = 0; k < lists.size(); ++k) {
            Outline from, to;
            if (!paired_outlines(lists[k], end_lists[k], from, to)) return;
            lists[k] = std::move(from);
            end_lists[k] = std::move(to);
        }
    }
    double a = Angle * plane_angle_factor * 180 / OpenGL::pi;
    if (!std::isfinite(a)) return;
    // More than a full turn covers the full turn again: an angle of 1E300 (or 360 in a unit of
    // 1E300 radians) made 36,000 rings, 2.6 million triangles from a file of 5 KB.
    a = std::clamp(a, -360.0, 360.0);
    // A full turn written in radians with fewer digits than a double holds (6.28318530717958,
    // 2 pi cut after 14 decimals, is 359.99999999999966 degrees) is a full turn: compared exactly,
    // it ended on a ring a trillionth of a degree short of the first and kept two caps back to
    // back inside the solid.
    if (std::fabs(std::fabs(a) - 360.0) <= full_turn_tolerance_degrees) a = std::copysign(360.0, a);
    const int count = segment_count(a, revolve_step_degrees > 0 ? revolve_step_degrees : 5);
    std::size_t points = 0, charged = 0;
    for (const Outline& list : lists) {
        points += list.count();
        // By the outline's own bound, as its walls are made (degenerate_bound_of below).
        charged += face_making_points_within(list, 0);
    }
    charged = charged_points(points, charged);
    check_swept_faces(swept_kind_revolution, points, count > 0 ? static_cast<std::size_t>(count) : 0,
                      charged);
    Revolution rev;
    if (Axis != nullptr) {
        if (Axis->Location != nullptr) rev.centre = Axis->Location->coordinates();
        if (Axis->Axis != nullptr) {
            const Vector3d d = Axis->Axis->ratios;
            if (d.x != 0 || d.y != 0 || d.z != 0) {
                rev.direction = d;
                rev.direction.normalize();
            }
        }
    }
    bool flip = false;
    const OpenGL::Degenerate_Bound bound = degenerate_bound_of(lists[0]);
    for (std::size_t k = 0; k < lists.size(); ++k)
        if (revolve_list(work, lists[k], end_lists.empty() ? lists[k] : end_lists[k], rev, a, count, bound))
            flip = true;
    if (std::fabs(a) == 360.0 && end_lists.empty()) {
        // A full turn closes on itself: its two caps would lie on one another, facing
        // apart, and the mesh would not be closed.
        if (flip) work.flip_faces();
        return;
    }
    const OpenGL::Matrix end = rev.at(a);
    const std::vector<Outline>& last = end_lists.empty() ? lists : end_lists;
    std::vector<Outline> end_holes;
    for (std::size_t k = 1; k < last.size(); ++k)
        end_holes.push_back(transformed(last[k], end));
    Outline end_outer = transformed(last[0], end);
    Outline outer = std::move(lists[0]);
    lists.erase(lists.begin());
    add_cap(work, outer, lists, false, true);
    add_cap(work, end_outer, end_holes, true, false);
    if (flip) work.flip_faces();
}

// With an end profile, its parts pair with the start profile's in order.
void Ifc_Revolved_Area_Solid::build_parts(Ifc_Profile_Def* end_profile) {
    // An angle or an axis read past what a double holds: no solid, or one turned about another axis.
    using OpenGL::is_finite_vector;
    if (!std::isfinite(Angle) ||
        (Axis != nullptr &&
         ((Axis->Location != nullptr && !is_finite_vector(Axis->Location->coordinates())) ||
          (Axis->Axis != nullptr && !is_finite_vector(Axis->Axis->ratios)))))
        throw OpenGL::Tess_Limit_Error(Text_Reason(OpenGL::shape_points_not_finite));
    SweptArea->build_outline();
    if (end_profile != nullptr) {
        end_profile->build_outline();
        if (end_profile->sub_profile_count() != SweptArea->sub_profile_count()) return;
    }
    const int parts = SweptArea->sub_profile_count();
    for (int i = 0; i < parts; ++i) {
        Ifc_Profile_Def* part = SweptArea->sub_profile(i);
        Ifc_Profile_Def* end_part = end_profile != nullptr ? end_profile->sub_profile(i) : nullptr;
        if (part == nullptr || (end_profile != nullptr && end_part == nullptr)) continue;
        std::unique_ptr<OpenGL::Solid> temp;
        OpenGL::Solid& work = working_mesh(mesh(), parts, temp);
        build_sub_profile(*part, end_part, work);
        merge_working_mesh(mesh(), work);
    }
    finish_swept_mesh(mesh(), Position);
}

void Ifc_Revolved_Area_Solid::build_mesh() {
    if (mesh().face_count > 0 || SweptArea == nullptr) return;
    build_parts(nullptr);
}

// ---------------------------------------------------------------- tapered revolution

Ifc_Revolved_Area_Solid_Tapered::Ifc_Revolved_Area_Solid_Tapered(const Step_Entity& record)
    : Ifc_Revolved_Area_Solid(record) {
    EndSweptArea = referenced_as<Ifc_Profile_Def>(record, 4);
}

void Ifc_Revolved_Area_Solid_Tapered::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(EndSweptArea, target, source);
    Ifc_Revolved_Area_Solid::renumber(target, source);
}

void Ifc_Revolved_Area_Solid_Tapered::build_mesh() {
    if (mesh().face_count > 0 || SweptArea == nullptr || EndSweptArea == nullptr) return;
    build_parts(EndSweptArea);
}
