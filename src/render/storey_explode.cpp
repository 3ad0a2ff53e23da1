#include "render/storey_explode.h"

#include <cmath>

bool operator<(const Storey& a, const Storey& b) {
    if (a.has_elevation && b.has_elevation && a.elevation != b.elevation) return a.elevation < b.elevation;
    return a.min.z < b.min.z;
}

namespace {

// A positive factor moves a storey past the far side of the one below it (their extents plus the
// gap), a negative one back past its near side.
double spread_step(double factor, double below_min, double below_max, double min, double max) {
    return factor > 0 ? factor * (below_max - min) : factor * (max - below_min);
}

} // namespace

std::vector<OpenGL::Vector3d> storey_explode_offsets(const std::vector<const Storey*>& ascending,
                                                     double model_min_z, double model_height, double fx,
                                                     double fy, double fz) {
    std::vector<OpenGL::Vector3d> offsets;
    offsets.reserve(ascending.size());
    OpenGL::Vector3d offset(0, 0, 0);
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        if (i > 0) {
            const Storey& below = *ascending[i - 1];
            const Storey& s = *ascending[i];
            offset.x += spread_step(fx, below.min.x, below.max.x, s.min.x, s.max.x);
            offset.y += spread_step(fy, below.min.y, below.max.y, s.min.y, s.max.y);
            offset.z += std::fabs(fz) * model_height;
            if (fz == 0 && (std::fabs(fx) >= side_by_side_factor || std::fabs(fy) >= side_by_side_factor))
                offset.z = model_min_z - s.min.z;
        }
        offsets.push_back(offset);
    }
    return offsets;
}
