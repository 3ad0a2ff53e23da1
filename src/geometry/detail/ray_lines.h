// The lines a long series of cuts tests along again and again: the side faces of every slit in a
// row are tested with rays along the row, each through every slit cut before it. A line kept here
// holds the faces it crosses sorted along it, so that a later ray on it counts the far crossings
// it is sure of without meeting their faces, and tests only those near its start or doubtful.
#pragma once

#include "geometry/math_types.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace OpenGL {

struct Face;
struct Crossing_Scratch;

namespace detail {

// A face of a series as its ray tests read it.
struct Series_Face {
    // What detail::parity_hit reads, as Parity_Faces holds it.
    double nx, ny, nz, offset;
    Face* face;
    Vector3d low, high;
    // The triangle's own box, as Solid::partition_by_box forms it.
    Vector3d box_min, box_max;
    std::int64_t key;
    bool alive;
    bool everywhere;
};

// 1 when Face::contains_point holds for every point within `reach` of h, the rounding of its own
// arithmetic included; -1 when it fails for every such point; 0 otherwise (or not finite).
int surely_contains(const Face& f, const Vector3d& h, double reach);

// One series' kept lines. A line is a direction (the float normal a test ray runs along, bit for
// bit) and a point; a ray from a point within a small tube about the line is answered from it.
// The answer is the one the ray's own crossings give when counted as Parity_Faces counts them:
// only crossings whose face test, side of the start and distance from every other crossing on
// the line stay the same anywhere in the tube are taken from the line, all others are tested
// from the ray's own start with the arithmetic of a ray test. One thread uses it.
class Ray_Lines {
public:
    // scale: the largest coordinate of the series' faces; centre and radius: a sphere about them
    // (the faces of a series of differences never leave it). The tube's width follows from them.
    Ray_Lines(double scale, const Vector3d& centre, double radius);

    // Whether a line is kept through p along direction; inside is then the ray's parity over
    // the faces as they are (each face's place in the list is sign times its key).
    bool inside(const std::vector<Series_Face>& faces, std::int64_t sign, double scale, const Vector3d& p,
                const Vector3f& direction, bool& inside, Crossing_Scratch& scratch);
    // Whether a line is kept whose tube holds p along direction.
    bool holds(const Vector3d& p, const Vector3f& direction) const;
    // Whether another line can be kept, and the reach a walk along the whole line through p must
    // have for keep to find every face a ray on it can cross.
    bool room() const;
    double walk_reach(const Vector3d& p, double scale) const;
    // Keeps the line through p along direction: met holds every face a walk along it (both ways)
    // with walk_reach met, in any order, each once.
    void keep(const std::vector<Series_Face>& faces, double scale, const Vector3d& p,
              const Vector3f& direction, const std::vector<std::uint32_t>& met);
    // A face of the series dies (its slot is read as it is left, alive or not): each kept line
    // looks at it when it is next used, as at the faces added since.
    void removed(std::uint32_t slot) { removed_.push_back(slot); }
    // How many rays were answered from a line, and how many crossings were taken without a test.
    std::uint64_t answered() const { return answered_; }
    std::uint64_t crossings_taken() const { return taken_; }
    // How many faces the lines have looked at: tested from a ray's start, or taken in.
    std::uint64_t faces_looked_at() const { return looked_at_; }

private:
    struct Entry {
        double s;     // where the line crosses the face's plane, in steps of the direction
        double sigma; // how far a ray in the tube may cross it from s
        std::uint32_t slot;
        bool sure;     // its face test passes anywhere in the tube
        bool isolated; // sure, and no other crossing comes near_equal reach of it
        bool span;     // a face about parallel to the line, tested anywhere along s +- sigma
    };
    struct Key {
        std::int32_t direction[3];
        std::int64_t at[2];
        bool operator==(const Key&) const = default;
    };
    struct Key_Hash {
        std::size_t operator()(const Key& k) const;
    };
    struct Line {
        Vector3f direction;
        Vector3d d, origin;
        double dd = 1, max_slack = 0;
        std::vector<Entry> entries;
        // isolated_from[i]: how many isolated entries lie at i and after.
        std::vector<std::uint32_t> isolated_from;
        std::vector<std::uint32_t> doubtful;
        double doubtful_sigma = 0;
        // Entries of faces added since the line was last sorted out.
        std::vector<Entry> pending;
        std::size_t faces_seen = 0, removed_seen = 0;
    };

    bool key_of(const Vector3d& p, const Vector3f& direction, Key& key) const;
    const Line* line_of(const Vector3d& p, const Vector3f& direction, double& s_p) const;
    bool crossing(const Line& line, const Series_Face& e, double scale, Entry& entry, Vector3d& h,
                  double& reach) const;
    void add_entry(const Line& line, const std::vector<Series_Face>& faces, double scale, std::uint32_t slot,
                   std::vector<Entry>& into) const;
    void refresh(Line& line, const std::vector<Series_Face>& faces, double scale);
    void sort_out(Line& line, std::size_t sorted) const;

    Vector3d centre_;
    double radius_, offset_, width_, sure_sigma_;
    std::unordered_map<Key, std::uint32_t, Key_Hash> index_;
    std::vector<Line> lines_;
    std::vector<std::uint32_t> removed_;
    std::uint64_t answered_ = 0, taken_ = 0;
    mutable std::uint64_t looked_at_ = 0;
    struct Hit {
        std::int64_t place;
        Vector3d point;
    };
    std::vector<Hit> hits_;
    std::vector<Vector3d> points_;
    std::vector<std::pair<std::size_t, std::size_t>> spans_;
};

} // namespace detail
} // namespace OpenGL
