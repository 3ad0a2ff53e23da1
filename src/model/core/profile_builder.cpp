#include "model/core/profile_builder.h"

#include "model/core/ifc_model_globals.h"
#include "model/core/ifc_parameterized_profiles.h"

#include <cmath>

namespace {

constexpr double pi = 3.141592653589793;

} // namespace

ProfileBuilder::ProfileBuilder(Ifc_Parameterized_Profile_Def& p, Dptr_vct<OpenGL::Vector3d>* second_list)
    : target(&p.outline), second(second_list), profile(&p) {}

ProfileBuilder::~ProfileBuilder() {
    profile->apply_position();
    // Written once: the profile's begin_outline stops every later build, and the builder's
    // profiles read their Position's matrix only here (the circle and the ellipse, which place
    // each point as it is asked, write no outline through a builder and keep theirs). Kept, it
    // was 128 bytes a profile to the load's end.
    profile->position_matrix.reset();
    // In a block of their own size: a list grown point by point triples, and a rectangle's four
    // points sat in room for nine (a roof grid of 5,000 members: 0.6 MB of outlines beside their
    // meshes to the load's end).
    profile->outline.shrink_to_fit();
    if (second != nullptr) second->shrink_to_fit();
}

void ProfileBuilder::move(double dx, double dy) {
    current.x += dx;
    current.y += dy;
    target->add(current);
}

void ProfileBuilder::switch_to_second() {
    if (second == nullptr) return;
    target = second;
    current = OpenGL::Vector3d(0, 0, 0);
}

void ProfileBuilder::arc(double r, double cx, double cy, double start_degrees, double sign, bool with_end) {
    const int n = fillet_point_count > 0 ? fillet_point_count : 0;
    const double step = 90.0 / (n + 1);
    const auto point_at = [&](double degrees) {
        const double a = degrees * pi / 180;
        current.x = cx + r * std::cos(a);
        current.y = cy + r * std::sin(a);
        target->add(current);
    };
    for (int k = 1; k <= n; ++k)
        point_at(start_degrees + sign * k * step);
    if (with_end) point_at(start_degrees + sign * 90);
}

void ProfileBuilder::arc_ccw(double r, int quadrant, bool with_end) {
    if (r == 0) return;
    const double x = current.x;
    const double y = current.y;
    switch (quadrant & 3) {
    case 0:
        arc(r, x - r, y, 0, 1, with_end);
        break;
    case 1:
        arc(r, x, y - r, 90, 1, with_end);
        break;
    case 2:
        arc(r, x + r, y, 180, 1, with_end);
        break;
    default:
        arc(r, x, y + r, 270, 1, with_end);
        break;
    }
}

void ProfileBuilder::arc_cw(double r, int quadrant, bool with_end) {
    if (r == 0) return;
    const double x = current.x;
    const double y = current.y;
    switch (quadrant & 3) {
    case 0:
        arc(r, x, y - r, 90, -1, with_end);
        break;
    case 1:
        arc(r, x + r, y, 180, -1, with_end);
        break;
    case 2:
        arc(r, x, y + r, 270, -1, with_end);
        break;
    default:
        arc(r, x - r, y, 360, -1, with_end);
        break;
    }
}
