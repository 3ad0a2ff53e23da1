#include "geometry/difference_series.h"
#include "geometry/face_cells.h"
#include "geometry/solid.h"
#include "solid_fixtures.h"

#include <boost/test/data/monomorphic.hpp>
#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cmath>
#include <deque>
#include <optional>
#include <ostream>

#include <cstring>
#include <vector>

using OpenGL::Difference_Series;
using OpenGL::Solid;
using OpenGL::Vector3d;
using namespace solid_fixtures;

namespace {

// A wall 0.2 thick, columns x rows square holes of 0.2 on a 0.4 pitch through it, each hole a
// box running 0.1 beyond both faces.
struct Perforated_Wall {
    int columns, rows;
    double length() const { return 0.6 + (columns - 1) * 0.4 + 0.2; }
    double height() const { return 0.6 + (rows - 1) * 0.4 + 0.2; }
    void wall(Solid& s) const { add_box(s, {0, -0.1, 0}, {length(), 0.1, height()}); }
    std::vector<Vector3d> hole_corners() const {
        std::vector<Vector3d> out;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                out.push_back({0.3 + c * 0.4, -0.2, 0.3 + r * 0.4});
        return out;
    }
};

// The cuts as the cut stage makes them one by one, bounds tested first.
void cut_one_by_one(Solid& s, const std::vector<Vector3d>& holes, const Vector3d& size) {
    s.orient_outward();
    bool faces_valid = false;
    for (const Vector3d& h : holes) {
        Solid hole;
        add_box(hole, h, h + size);
        Vector3d a0, a1;
        s.reset_bounds();
        if (!s.get_bounds(a0, a1)) continue;
        s.subtract(hole, 0, true, faces_valid);
        faces_valid = true;
    }
}

bool same_faces(const Solid& a, const Solid& b) {
    const OpenGL::Face* f = a.first_face;
    const OpenGL::Face* g = b.first_face;
    for (; f && g; f = f->next, g = g->next) {
        if (std::memcmp(&f->p0, &g->p0, sizeof f->p0) != 0 ||
            std::memcmp(&f->p1, &g->p1, sizeof f->p1) != 0 ||
            std::memcmp(&f->p2, &g->p2, sizeof f->p2) != 0 ||
            std::memcmp(&f->normal, &g->normal, sizeof f->normal) != 0)
            return false;
    }
    return f == nullptr && g == nullptr;
}

bool same_points(const std::vector<Vector3d>& a, const std::vector<Vector3d>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

bool boxes_overlap(const Vector3d& a0, const Vector3d& a1, const Vector3d& b0, const Vector3d& b1) {
    return a0.x < b1.x && b0.x < a1.x && a0.y < b1.y && b0.y < a1.y && a0.z < b1.z && b0.z < a1.z;
}

// A box turned by angle about the z axis through its lower corner.
void add_turned_box(Solid& s, const Vector3d& lo, const Vector3d& size, double angle) {
    const double c = std::cos(angle), n = std::sin(angle);
    const auto at = [&](double x, double y, double z) {
        return Vector3d(lo.x + c * x - n * y, lo.y + n * x + c * y, lo.z + z);
    };
    const double x1 = size.x, y1 = size.y, z1 = size.z;
    s.add_quad(at(0, 0, 0), at(0, y1, 0), at(x1, y1, 0), at(x1, 0, 0));
    s.add_quad(at(0, 0, z1), at(x1, 0, z1), at(x1, y1, z1), at(0, y1, z1));
    s.add_quad(at(0, 0, 0), at(x1, 0, 0), at(x1, 0, z1), at(0, 0, z1));
    s.add_quad(at(0, y1, 0), at(0, y1, z1), at(x1, y1, z1), at(x1, y1, 0));
    s.add_quad(at(0, 0, 0), at(0, 0, z1), at(0, y1, z1), at(0, y1, 0));
    s.add_quad(at(x1, 0, 0), at(x1, y1, 0), at(x1, y1, z1), at(x1, 0, z1));
}

// The cut stage's loop over one mesh, with or without a series after the first cut; whether the
// series held the faces for a cut.
bool cut_as_the_stage_does(Solid& s, std::deque<Solid>& cutters, bool as_series) {
    bool held = false;
    s.orient_outward();
    bool faces_valid = false;
    std::optional<Difference_Series> series;
    for (std::size_t i = 0; i < cutters.size(); ++i) {
        Vector3d a0, a1, b0, b1;
        bool bounded = false;
        if (series) {
            bounded = series->get_bounds(a0, a1);
        } else {
            s.reset_bounds();
            bounded = s.get_bounds(a0, a1);
        }
        if (!bounded || !cutters[i].get_bounds(b0, b1) || !boxes_overlap(a0, a1, b0, b1)) continue;
        Solid copy;
        copy.append_copy(cutters[i]);
        if (series) {
            held = held || series->holds_faces();
            series->subtract(copy);
            continue;
        }
        s.subtract(copy, 0, true, faces_valid);
        faces_valid = true;
        if (as_series && cutters.size() - i - 1 >= 1) series.emplace(s, 0, cutters.size() - i - 1);
    }
    return held;
}

struct Odd_Cuts_Row {
    const char* name;
    void (*make)(Solid& wall, std::deque<Solid>& cutters);
};

std::ostream& operator<<(std::ostream& out, const Odd_Cuts_Row& row) {
    return out << row.name;
}

void grid_of_holes(std::deque<Solid>& cutters, int columns, int rows, double size, double pitch) {
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            Solid& hole = cutters.emplace_back();
            add_box(hole, {0.3 + c * pitch, -0.2, 0.3 + r * pitch},
                    {0.3 + c * pitch + size, 0.2, 0.3 + r * pitch + size});
        }
}

const Odd_Cuts_Row odd_cuts_rows[] = {
    {"overlapping holes",
     [](Solid& wall, std::deque<Solid>& cutters) {
         add_box(wall, {0, -0.1, 0}, {4, 0.1, 3});
         grid_of_holes(cutters, 14, 8, 0.3, 0.2);
     }},
    {"the same hole again and again",
     [](Solid& wall, std::deque<Solid>& cutters) {
         add_box(wall, {0, -0.1, 0}, {4, 0.1, 3});
         grid_of_holes(cutters, 8, 6, 0.2, 0.4);
         for (int i = 0; i < 10; ++i)
             add_box(cutters.emplace_back(), {0.3, -0.2, 0.3}, {0.5, 0.2, 0.5});
     }},
    {"turned holes and holes half out of the wall",
     [](Solid& wall, std::deque<Solid>& cutters) {
         add_box(wall, {0, -0.1, 0}, {4, 0.1, 3});
         for (int i = 0; i < 40; ++i)
             add_turned_box(cutters.emplace_back(), {-0.1 + 0.1 * i, -0.15, -0.1 + 0.08 * i},
                            {0.15, 0.3, 0.25}, 0.05 * i);
     }},
    {"holes far away and of huge coordinates",
     [](Solid& wall, std::deque<Solid>& cutters) {
         add_box(wall, {0, -0.1, 0}, {4, 0.1, 3});
         grid_of_holes(cutters, 6, 4, 0.2, 0.4);
         add_box(cutters.emplace_back(), {-1e35, -1e35, -1e35}, {1e35, 1e35, 0.5});
         grid_of_holes(cutters, 6, 4, 0.1, 0.45);
         add_box(cutters.emplace_back(), {1e300, 0, 0}, {1e301, 1, 1});
     }},
    {"a row of slits, the wall's faces between them cut into slivers",
     [](Solid& wall, std::deque<Solid>& cutters) {
         add_box(wall, {0, -0.5, 0}, {6, 0.5, 3});
         for (int i = 0; i < 60; ++i)
             add_box(cutters.emplace_back(), {0.045 + 0.1 * i, -1, 0.5}, {0.055 + 0.1 * i, 1, 2.5});
     }},
    {"a wall cut away to nothing on the way",
     [](Solid& wall, std::deque<Solid>& cutters) {
         add_box(wall, {0, -0.1, 0}, {4, 0.1, 3});
         grid_of_holes(cutters, 8, 6, 0.2, 0.4);
         add_box(cutters.emplace_back(), {-1, -1, -1}, {2, 1, 4});
         add_box(cutters.emplace_back(), {2.9, -1, -1}, {5, 1, 4});
         grid_of_holes(cutters, 8, 6, 0.2, 0.4);
     }},
};

// A row of slits 0.01 wide through a wall 1 thick and 3 high, turned by angle about the vertical
// through the wall's corner at lo, the slits at pitch from `first` along the wall.
void row_of_slits(Solid& wall, std::deque<Solid>& cutters, const Vector3d& lo, double angle, int count,
                  double first, double pitch, double width = 0.01) {
    const double c = std::cos(angle), n = std::sin(angle);
    const auto at = [&](double x, double y, double z) {
        return Vector3d(lo.x + c * x - n * y, lo.y + n * x + c * y, lo.z + z);
    };
    if (wall.face_count == 0) add_turned_box(wall, lo, {first + count * pitch + 0.5, 1, 3}, angle);
    for (int i = 0; i < count; ++i)
        add_turned_box(cutters.emplace_back(), at(first + pitch * i, -0.5, 0.5), {width, 2, 2}, angle);
}

struct Kept_Line_Row {
    const char* name;
    void (*make)(Solid& wall, std::deque<Solid>& cutters);
    bool answered; // whether its rays are long enough for a line to be kept
    // Whether the cut leaves a mesh is_closed takes for closed. (A cell border 0.0006 from a
    // slit's side left the row of 80 with two open edges, which the border on the side mends; the
    // turned row was left with six, and with two by splits of the faces' edges that lie in a
    // cutter's plane.)
    bool closed;
};

std::ostream& operator<<(std::ostream& out, const Kept_Line_Row& row) {
    return out << row.name;
}

const Kept_Line_Row kept_line_rows[] = {
    {"a row of 80 slits",
     [](Solid& wall, std::deque<Solid>& cutters) {
         row_of_slits(wall, cutters, {0, -0.5, 0}, 0, 80, 0.05, 0.1);
     },
     true, true},
    {"the row turned about the vertical",
     [](Solid& wall, std::deque<Solid>& cutters) {
         row_of_slits(wall, cutters, {0, -0.5, 0}, 0.3, 70, 0.05, 0.1);
     },
     true, true},
    {"slits side by side, each sharing its faces with the next",
     [](Solid& wall, std::deque<Solid>& cutters) {
         row_of_slits(wall, cutters, {0, -0.5, 0}, 0, 70, 0.5, 0.05, 0.05);
     },
     false, true},
    {"the same slits twice",
     [](Solid& wall, std::deque<Solid>& cutters) {
         row_of_slits(wall, cutters, {0, -0.5, 0}, 0, 40, 0.05, 0.1);
         row_of_slits(wall, cutters, {0, -0.5, 0}, 0, 40, 0.05, 0.1);
     },
     true, true},
    {"a row ten kilometres from the origin",
     [](Solid& wall, std::deque<Solid>& cutters) {
         row_of_slits(wall, cutters, {1e4, 2e4, 0}, 0, 70, 0.05, 0.1);
     },
     true, true},
    {"the row of 80 ten kilometres out",
     [](Solid& wall, std::deque<Solid>& cutters) {
         row_of_slits(wall, cutters, {1e4, 2e4, 0}, 0, 80, 0.05, 0.1);
     },
     true, true},
    {"slits in pairs, the second of each half in the first",
     [](Solid& wall, std::deque<Solid>& cutters) {
         add_turned_box(wall, {0, -0.5, 0}, {4.5, 1, 3}, 0);
         for (int i = 0; i < 40; ++i) {
             row_of_slits(wall, cutters, {0, -0.5, 0}, 0, 1, 0.05 + 0.1 * i, 0.1);
             row_of_slits(wall, cutters, {0, -0.5, 0}, 0, 1, 0.055 + 0.1 * i, 0.1);
         }
     },
     true, true},
    {"two rows, the slits of one above those of the other",
     [](Solid& wall, std::deque<Solid>& cutters) {
         row_of_slits(wall, cutters, {0, -0.5, 0}, 0, 40, 0.05, 0.1);
         for (int i = 0; i < 40; ++i)
             add_box(cutters.emplace_back(), {0.05 + 0.1 * i, -1, 2.6}, {0.06 + 0.1 * i, 1, 2.8});
     },
     true, true},
};

struct Series_Figures {
    std::uint64_t faces_met = 0, answered_from_lines = 0;
};

// The cuts as the cut stage makes a long row of them: the first by the solid, the mesh then split
// into cells, the rest as a series, with the lines of long rays kept or not.
Series_Figures cut_in_a_series(Solid& wall, std::deque<Solid>& cutters, bool keep_lines) {
    wall.orient_outward();
    wall.subtract(cutters.front(), 0, true, false);
    std::vector<Solid*> rest;
    for (std::size_t i = 1; i < cutters.size(); ++i)
        rest.push_back(&cutters[i]);
    OpenGL::split_faces_into_cells(wall, rest.data(), rest.size());
    Difference_Series series(wall, 0, rest.size());
    series.keep_ray_lines(keep_lines);
    for (Solid* cutter : rest)
        series.subtract(*cutter);
    series.finish();
    return {series.faces_met_by_rays(), series.rays_answered_from_lines()};
}

// The test rays the cuts of a row of `count` slits looked at, the lines of long rays kept.
std::uint64_t faces_met_along_a_row(int count) {
    Solid wall;
    std::deque<Solid> cutters;
    row_of_slits(wall, cutters, {0, -0.5, 0}, 0, count, 0.05, 0.1);
    return cut_in_a_series(wall, cutters, true).faces_met;
}

// Where a row is placed, and the share of the faces met by its rays at the origin its rays may meet.
struct Far_Row {
    double out;
    double faces_met_share; // at most, of the row's at the origin
};

std::ostream& operator<<(std::ostream& out, const Far_Row& row) {
    return out << row.out << " out";
}

const Far_Row far_rows[] = {{1e4, 1.05}, {98304, 1.05}, {1e5, 1.05}, {1e6, 1.05}};

} // namespace

BOOST_AUTO_TEST_SUITE(difference_series)

// From 64 cuts on the series keeps the lines of long test rays and counts along them only the
// crossings it is not sure of: each row's faces, their order and edges are still those of the
// series that tests every crossing (which gives those of the cuts one by one, above), and some
// rays were answered from a line.
BOOST_DATA_TEST_CASE(kept_lines_give_the_faces_of_the_series_that_tests_every_crossing,
                     boost::unit_test::data::make(kept_line_rows), row) {
    Solid expected, cut;
    std::deque<Solid> cutters, same_cutters;
    row.make(expected, cutters);
    row.make(cut, same_cutters);
    BOOST_TEST(cutters.size() >= 65u);
    const Series_Figures walked = cut_in_a_series(expected, cutters, false);
    const Series_Figures kept = cut_in_a_series(cut, same_cutters, true);
    BOOST_TEST(walked.answered_from_lines == 0u);
    BOOST_TEST((kept.answered_from_lines > 0u) == row.answered);
    BOOST_TEST(expected.face_count > 0u);
    BOOST_TEST(cut.face_count == expected.face_count);
    BOOST_TEST(same_faces(cut, expected));
    BOOST_TEST(same_points(cut.edges.points(), expected.edges.points()));
    if (row.closed) BOOST_TEST(is_closed(cut));
}

// The side faces of every slit in a row are tested with rays along the row, through every slit
// cut before, and the rays across the wall met every sliver cut around the slits before (too thin
// for the cells then): a row of 200 slits met 3.7 times the faces a row of 100 did, and the cuts
// took time in the square of the slits. Kept lines and slivers in the cells make it about twice.
BOOST_AUTO_TEST_CASE(rays_along_a_row_of_slits_meet_faces_in_proportion_to_the_slits) {
    const std::uint64_t hundred = faces_met_along_a_row(100);
    const std::uint64_t two_hundred = faces_met_along_a_row(200);
    BOOST_TEST(hundred > 0u);
    BOOST_TEST(double(two_hundred) < 2.6 * double(hundred));
}

// A row's cuts where a building at map coordinates stands, against the same row at the origin:
// the rays' slack was a millionth of their coordinates (0.1 m at 1E5 m), and the rays of the row
// 1E5 m out met six times the faces; the tube a ray must start in to be answered from a kept line
// was a billionth of them (0.25 mm at 1E6 m: the crossings of a slit's two sides came within each
// other's reach), and the rays of the row 1E6 m out met 1.39 times the faces. The triangles stay
// those of the row at the origin but for the first cut's test of faces that only touch the slit
// (four fewer out there, here or not), with the same area, closed.
BOOST_DATA_TEST_CASE(a_row_far_out_meets_the_faces_of_the_row_at_the_origin,
                     boost::unit_test::data::make(far_rows), row) {
    const auto cut_at = [](double out, Solid& wall) {
        std::deque<Solid> cutters;
        row_of_slits(wall, cutters, {out, out - 0.5, 0}, 0, 80, 0.05, 0.1);
        return cut_in_a_series(wall, cutters, true).faces_met;
    };
    Solid here, there;
    const std::uint64_t met_here = cut_at(0, here), met_there = cut_at(row.out, there);
    BOOST_TEST(met_here > 0u);
    BOOST_TEST(double(met_there) <= row.faces_met_share * double(met_here));
    BOOST_TEST(std::abs(int(there.face_count) - int(here.face_count)) <= 4);
    BOOST_TEST(there.area() == here.area(), boost::test_tools::tolerance(1e-9));
    BOOST_TEST(is_closed(here));
    BOOST_TEST(is_closed(there));
}

// Cuts the series meets seldom (holes on top of each other, turned ones, ones far outside the
// wall or with coordinates beyond its cells, faces too thin for the cells, a wall cut to a few
// faces and grown again) give the faces and edges of the cuts one by one too.
BOOST_DATA_TEST_CASE(odd_cuts_give_the_faces_of_the_cuts_one_by_one,
                     boost::unit_test::data::make(odd_cuts_rows), row) {
    Solid expected, cut;
    std::deque<Solid> cutters, same_cutters;
    row.make(expected, cutters);
    row.make(cut, same_cutters);
    cut_as_the_stage_does(expected, cutters, false);
    BOOST_TEST(cut_as_the_stage_does(cut, same_cutters, true));
    BOOST_TEST(expected.face_count > 0u);
    BOOST_TEST(cut.face_count == expected.face_count);
    BOOST_TEST(same_faces(cut, expected));
    BOOST_TEST(same_points(cut.edges.points(), expected.edges.points()));
}

// A wall of many openings was cut in time growing with the square of their number: each cut
// walked every face of the wall. The series must give the same faces in the same order and the
// same feature edges as the cuts one by one.
BOOST_AUTO_TEST_CASE(wall_with_many_openings_is_cut_as_one_by_one) {
    const Perforated_Wall wall{12, 10};
    const std::vector<Vector3d> holes = wall.hole_corners();

    Solid expected;
    wall.wall(expected);
    cut_one_by_one(expected, holes, {0.2, 0.4, 0.2});

    Solid cut;
    wall.wall(cut);
    cut.orient_outward();
    {
        Solid first;
        add_box(first, holes[0], {holes[0].x + 0.2, holes[0].y + 0.4, holes[0].z + 0.2});
        cut.subtract(first, 0, true, false);
    }
    bool held = false;
    {
        Difference_Series series(cut, 0, holes.size() - 1);
        for (std::size_t i = 1; i < holes.size(); ++i) {
            Solid hole;
            const Vector3d& h = holes[i];
            add_box(hole, h, {h.x + 0.2, h.y + 0.4, h.z + 0.2});
            Vector3d a0, a1;
            if (!series.get_bounds(a0, a1)) continue;
            BOOST_TEST(a0.x == 0.0);
            BOOST_TEST(a1.x == wall.length());
            series.subtract(hole);
            held = held || series.holds_faces();
        }
    }
    BOOST_TEST(held);
    BOOST_TEST(cut.face_count == expected.face_count);
    BOOST_TEST(same_faces(cut, expected));
    BOOST_TEST(same_points(cut.edges.points(), expected.edges.points()));
    BOOST_TEST(!cut.edges.empty());

    // The wall less its holes: 0.2 thick, each hole 0.2 x 0.2 through it.
    const double solid_volume = wall.length() * wall.height() * 0.2 - double(holes.size()) * 0.2 * 0.2 * 0.2;
    BOOST_TEST(volume_of(cut) == solid_volume, boost::test_tools::tolerance(1e-9));
    BOOST_TEST(is_closed(cut));
}

// The faces around a row of slits are cut into slivers too thin for the series' cells, and every
// test ray of every later cut walked all of them, whatever its direction: a ray along the row
// through the slivers of the wall's front face, which lie parallel to it (one of the two reasons
// the cuts of 800 slits took 22 s). A ray meets only faces it can cross.
BOOST_AUTO_TEST_CASE(rays_along_a_row_of_slits_meet_no_face_parallel_to_them) {
    Solid wall;
    add_box(wall, {0, -0.5, 0}, {6, 0.5, 3});
    wall.orient_outward();
    const auto slit = [](Solid& s, int i) {
        add_box(s, {0.045 + 0.1 * i, -1, 0.5}, {0.055 + 0.1 * i, 1, 2.5});
    };
    {
        Solid first;
        slit(first, 0);
        wall.subtract(first, 0, true, false);
    }
    Difference_Series series(wall, 0, 59);
    bool held = false;
    for (int i = 1; i < 60; ++i) {
        Solid cutter;
        slit(cutter, i);
        series.subtract(cutter);
        held = held || series.holds_faces();
    }
    BOOST_TEST(held);
    BOOST_TEST(series.faces_met_by_rays() > 0u);
    BOOST_TEST(series.parallel_faces_met_by_rays() == 0u);
}

// A series that never holds the faces (a small mesh) passes every cut to the solid.
BOOST_AUTO_TEST_CASE(small_mesh_is_cut_by_the_solid) {
    Solid expected, cut;
    add_box(expected, {0, 0, 0}, {4, 1, 1});
    add_box(cut, {0, 0, 0}, {4, 1, 1});
    const std::vector<Vector3d> holes = {{0.5, -0.5, 0.25}, {2.5, -0.5, 0.25}};
    cut_one_by_one(expected, holes, {0.5, 2, 0.5});
    cut.orient_outward();
    Difference_Series series(cut, 0, holes.size());
    bool faces_valid = false;
    for (const Vector3d& h : holes) {
        Solid hole;
        add_box(hole, h, {h.x + 0.5, h.y + 2, h.z + 0.5});
        if (!faces_valid) {
            cut.subtract(hole, 0, true, false);
            faces_valid = true;
            continue;
        }
        series.subtract(hole);
        BOOST_TEST(!series.holds_faces());
    }
    series.finish();
    BOOST_TEST(same_faces(cut, expected));
    BOOST_TEST(volume_of(cut) == 4.0 - 2 * 0.25, boost::test_tools::tolerance(1e-9));
}

BOOST_AUTO_TEST_SUITE_END()
