// Walls turned about the vertical, cut by openings through them, as the cut stage cuts them: in
// metres, whatever the file's unit (the corners are made in the file's unit and scaled, as the
// load scales them), at the origin or far out.
#include "geometry/difference_series.h"
#include "geometry/face_cells.h"
#include "geometry/solid.h"
#include "solid_fixtures.h"

#include <boost/test/data/monomorphic.hpp>
#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>
#include <ostream>
#include <vector>

using OpenGL::Solid;
using OpenGL::Vector3d;
using namespace solid_fixtures;

namespace {

struct Turned_Wall {
    double angle;     // about the vertical, radians
    double per_metre; // file units per metre: 1, 1000, 1 / 0.3048
    double out;       // metres from the origin along x and y
    int openings;     // in a row along the wall
    double width;     // of each opening along the wall, metres; 2 high, through the wall
    double pitch;     // metres from one opening to the next
};

std::ostream& operator<<(std::ostream& out, const Turned_Wall& w) {
    return out << w.openings << " of " << w.width << " at " << w.angle << " rad, " << w.per_metre
               << " a metre, " << w.out << " out";
}

// A box of the given size in metres turned by angle about the vertical through lo, its corners
// worked out in file units and scaled to metres.
void add_turned_box(Solid& s, const Vector3d& lo, const Vector3d& size, double angle, double per_metre) {
    const double c = std::cos(angle), n = std::sin(angle), k = per_metre, metre = 1 / per_metre;
    const auto at = [&](double x, double y, double z) {
        const double fx = k * lo.x + c * k * x - n * k * y, fy = k * lo.y + n * k * x + c * k * y;
        return Vector3d(fx * metre, fy * metre, (k * lo.z + k * z) * metre);
    };
    const double x1 = size.x, y1 = size.y, z1 = size.z;
    s.add_quad(at(0, 0, 0), at(0, y1, 0), at(x1, y1, 0), at(x1, 0, 0));
    s.add_quad(at(0, 0, z1), at(x1, 0, z1), at(x1, y1, z1), at(0, y1, z1));
    s.add_quad(at(0, 0, 0), at(x1, 0, 0), at(x1, 0, z1), at(0, 0, z1));
    s.add_quad(at(0, y1, 0), at(0, y1, z1), at(x1, y1, z1), at(x1, y1, 0));
    s.add_quad(at(0, 0, 0), at(0, 0, z1), at(0, y1, z1), at(0, y1, 0));
    s.add_quad(at(x1, 0, 0), at(x1, y1, 0), at(x1, y1, z1), at(x1, 0, z1));
}

// The wall 1 thick and 3 high from lo, half a metre beyond its last opening; the openings from
// 0.5 along it and 0.5 up, each from half a metre in front of it to half a metre behind.
void make(const Turned_Wall& w, Solid& wall, std::deque<Solid>& cutters) {
    const double c = std::cos(w.angle), n = std::sin(w.angle);
    const Vector3d lo(w.out, w.out, 0);
    const auto along = [&](double x, double y, double z) {
        return Vector3d(lo.x + c * x - n * y, lo.y + n * x + c * y, lo.z + z);
    };
    add_turned_box(wall, lo, {1 + w.openings * w.pitch, 1, 3}, w.angle, w.per_metre);
    for (int i = 0; i < w.openings; ++i)
        add_turned_box(cutters.emplace_back(), along(0.5 + w.pitch * i, -0.5, 0.5), {w.width, 2, 2}, w.angle,
                       w.per_metre);
}

// The cut stage's loop: the first cut by the solid, the rest as a series from eight on, the
// faces split into cells first from 64 on.
void cut_as_the_stage_does(Solid& wall, std::deque<Solid>& cutters) {
    wall.orient_outward();
    std::optional<OpenGL::Difference_Series> series;
    std::vector<Solid*> rest;
    for (Solid& cutter : cutters)
        rest.push_back(&cutter);
    for (std::size_t i = 0; i < cutters.size(); ++i) {
        if (series) {
            series->subtract(cutters[i]);
            continue;
        }
        wall.subtract(cutters[i], 0, true, i > 0);
        const std::size_t left = cutters.size() - i - 1;
        if (left < 8) continue;
        if (left >= OpenGL::cell_split_min_cutters)
            OpenGL::split_faces_into_cells(wall, rest.data() + i + 1, left);
        series.emplace(wall, 0, left);
    }
    if (series) series->finish();
}

const double degree = std::acos(-1.0) / 180;

std::vector<Turned_Wall> turned_walls() {
    std::vector<Turned_Wall> rows;
    for (double angle : {0.0, 17 * degree, 30 * degree, 0.29, 0.7, 1.09})
        for (double per_metre : {1.0, 1000.0, 1 / 0.3048})
            for (double out : {0.0, 1e5}) {
                rows.push_back({angle, per_metre, out, 1, 0.01, 0.1});
                rows.push_back({angle, per_metre, out, 1, 0.9, 1.2});
                rows.push_back({angle, per_metre, out, 3, 0.01, 0.1});
                rows.push_back({angle, per_metre, out, 12, 0.01, 0.1});
            }
    return rows;
}

// Rows long enough to be split into cells before their cuts (65 slits and more), in each unit,
// here and far out.
const Turned_Wall rows_in_cells[] = {
    {0.29, 1, 0, 70, 0.01, 0.1},
    {0.29, 1 / 0.3048, 1e6, 70, 0.01, 0.1},
    {0.7, 1000, 0, 65, 0.01, 0.1},
    {1.09, 1000, 1e6, 80, 0.01, 0.1},
    {17 * degree, 1, 0, 80, 0.01, 0.1},
    {17 * degree, 1000, 1e6, 80, 0.01, 0.1},
    {17 * degree, 1 / 0.3048, 0, 80, 0.01, 0.1},
    {17 * degree, 1, 0, 100, 0.01, 0.1},
    {17 * degree, 1 / 0.3048, 1e6, 100, 0.01, 0.1},
    {0.7, 1, 0, 72, 0.01, 0.1},
    {0.7, 1000, 1e5, 72, 0.01, 0.1},
    {0.7, 1 / 0.3048, 1e6, 72, 0.01, 0.1},
    {0.5, 1, 0, 66, 0.01, 0.1},
    {0.5, 1, 0, 90, 0.01, 0.1},
    {0.5, 1000, 1e5, 66, 0.01, 0.1},
    {0.5, 1000, 1e6, 90, 0.01, 0.1},
    {0.5, 1 / 0.3048, 1e5, 66, 0.01, 0.1},
};

void check_closed_and_its_area(const Turned_Wall& w, const Solid& wall) {
    int open_edges = 0;
    BOOST_TEST(is_closed(wall, &open_edges));
    BOOST_TEST(open_edges == 0);
    const double length = 1 + w.openings * w.pitch;
    const double expected =
        2 * (length * 1 + length * 3 + 1 * 3) + w.openings * (-2 * w.width * 2 + 2 * (w.width + 2) * 1);
    BOOST_TEST(wall.area() == expected, boost::test_tools::tolerance(1e-7));
}

// A wall 0.25 thick and 3 high cut by a row of 70 openings that share a plane with one of its
// faces or reach past its ends or its top: each opening from `along` to along + width along the
// wall, from `across` to across + depth through it, from `up` to up + high, at pitch.
struct Flush_Row {
    const char* name;
    double angle, per_metre, out;
    double length, along, width, across, depth, up, high, pitch;
    int count = 70;
};

std::ostream& operator<<(std::ostream& out, const Flush_Row& r) {
    return out << r.name << " at " << r.angle << " rad, " << r.per_metre << " a metre, " << r.out << " out";
}

const Flush_Row flush_rows[] = {
    {"slits flush with the back face", 1.09, 1, 0, 8, 0.5, 0.01, -0.3, 0.55, 0.5, 2, 0.1},
    {"windows, the last past the wall's end", 0.7, 1000, 1e5, 84.05, 0.5, 0.9, -0.1, 0.45, 0.9, 1.2, 1.2},
    {"windows past both ends and the top", 0.7, 1 / 0.3048, 1e6, 83.7, -0.45, 0.9, -0.1, 0.45, 0.9, 2.3, 1.2},
    {"doors flush with the floor and the front face", 0, 1, 0, 85, 0.5, 0.9, 0, 0.5, 0, 2.1, 1.2},
    {"doors flush with the floor and the front face", 17 * degree, 1000, 0, 85, 0.5, 0.9, 0, 0.5, 0, 2.1,
     1.2},
    {"doors flush with the floor and the front face", 1.09, 1 / 0.3048, 1e6, 85, 0.5, 0.9, 0, 0.5, 0, 2.1,
     1.2},
    {"doors as thick as the wall", 0, 1 / 0.3048, 1e5, 85, 0.5, 0.9, 0, 0.25, 0, 2.1, 1.2},
    {"doors as thick as the wall", 0, 1000, 1e6, 85, 0.5, 0.9, 0, 0.25, 0, 2.1, 1.2},
    {"a window as thick as the wall past its end", 17 * degree, 1, 1e6, 1.25, 0.5, 0.9, 0, 0.25, 0.9, 1.2,
     1.2, 1},
    {"a window as thick as the wall past its end", 1.09, 1, 1e6, 1.25, 0.5, 0.9, 0, 0.25, 0.9, 1.2, 1.2, 1},
    {"doors as thick as the wall", 0.7, 1, 0, 85, 0.5, 0.9, 0, 0.25, 0, 2.1, 1.2},
    {"doors as thick as the wall", 0.7, 1000, 1e6, 85, 0.5, 0.9, 0, 0.25, 0, 2.1, 1.2},
    {"doors as thick as the wall", 0.7, 1 / 0.3048, 1e5, 85, 0.5, 0.9, 0, 0.25, 0, 2.1, 1.2},
    {"doors flush with the floor and the front face", 0.7, 1, 0, 85, 0.5, 0.9, 0, 0.5, 0, 2.1, 1.2},
    {"doors flush with the floor and the front face", 0.7, 1 / 0.3048, 1e6, 85, 0.5, 0.9, 0, 0.5, 0, 2.1,
     1.2},
    {"a door as thick as the wall", 0.7, 1, 0, 50, 0.5, 0.9, 0, 0.25, 0, 2.1, 1.2, 1},
    {"a door as thick as the wall", 0.7, 1 / 0.3048, 1e6, 200, 0.5, 0.9, 0, 0.25, 0, 2.1, 1.2, 1},
    {"a door flush with the floor and the front face", 0.7, 1000, 1e5, 200, 0.5, 0.9, 0, 0.5, 0, 2.1, 1.2, 1},
    {"doors as thick as the wall", 17 * degree, 1, 0, 85, 0.5, 0.9, 0, 0.25, 0, 2.1, 1.2},
    {"doors as thick as the wall", 17 * degree, 1000, 1e6, 85, 0.5, 0.9, 0, 0.25, 0, 2.1, 1.2},
    {"doors as thick as the wall", 17 * degree, 1 / 0.3048, 1e5, 85, 0.5, 0.9, 0, 0.25, 0, 2.1, 1.2},
    {"doors as thick as the wall", 1.09, 1, 0, 85, 0.5, 0.9, 0, 0.25, 0, 2.1, 1.2},
    {"doors as thick as the wall", 1.09, 1000, 1e5, 85, 0.5, 0.9, 0, 0.25, 0, 2.1, 1.2},
    {"doors as thick as the wall", 1.09, 1 / 0.3048, 1e6, 85, 0.5, 0.9, 0, 0.25, 0, 2.1, 1.2},
};

// Doors as thick as the wall turned 1.09 rad (closed now, in the table above too), keeping their
// volume.
const Flush_Row rows_keeping_their_volume[] = {
    {"doors as thick as the wall", 1.09, 1000, 1e5, 85, 0.5, 0.9, 0, 0.25, 0, 2.1, 1.2},
};

double overlap(double a0, double a1, double b0, double b1) {
    return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
}

// The wall of the row cut by its openings as the stage cuts them, and the volume it keeps: the
// box's less the openings' parts in it.
void cut_row(const Flush_Row& r, Solid& wall, double& volume) {
    const double c = std::cos(r.angle), n = std::sin(r.angle), thick = 0.25, high = 3;
    const Vector3d lo(r.out, r.out, 0);
    std::deque<Solid> cutters;
    add_turned_box(wall, lo, {r.length, thick, high}, r.angle, r.per_metre);
    volume = r.length * thick * high;
    for (int i = 0; i < r.count; ++i) {
        const double x = r.along + r.pitch * i;
        const Vector3d at(lo.x + c * x - n * r.across, lo.y + n * x + c * r.across, r.up);
        add_turned_box(cutters.emplace_back(), at, {r.width, r.depth, r.high}, r.angle, r.per_metre);
        volume -= overlap(0, r.length, x, x + r.width) * overlap(0, thick, r.across, r.across + r.depth) *
                  overlap(0, high, r.up, r.up + r.high);
    }
    cut_as_the_stage_does(wall, cutters);
}

} // namespace

BOOST_AUTO_TEST_SUITE(turned_wall_cuts)

// The plane of a turned cutter's face (its float normal through one corner) misses the face's
// other corners by about 1e-7 of its size, and a wall's edge meeting it at a grazing angle near a
// corner of the cut crossed it micrometres from that corner: a second corner beside the one the
// cut's other faces made, over the weld of 1e-6, and edges left open between the two (one slit
// 0.01 wide through the wall turned 0.29, 0.7 or 1.09, in any unit, here or far out). A wall not
// turned in feet had the edges of a slit's head split by the next slit's head where the rounding
// put a crossing: open edges and a strip of each slit's sides missing. The wall keeps its area:
// the box's less the openings' ends, with their sides.
BOOST_DATA_TEST_CASE(a_turned_wall_cut_by_openings_is_closed, boost::unit_test::data::make(turned_walls()),
                     w) {
    Solid wall;
    std::deque<Solid> cutters;
    make(w, wall, cutters);
    cut_as_the_stage_does(wall, cutters);
    check_closed_and_its_area(w, wall);
}

BOOST_AUTO_TEST_SUITE_END()

// Three suites, so that the long ones run in different parts of the program beside each other.
BOOST_AUTO_TEST_SUITE(turned_wall_cells)

// The two triangles of a slit's side have planes of their own, some 1e-7 of the side's size
// apart, and in a wall split into cells an edge of the wall met at a grazing angle by the side
// was crossed by one triangle's plane in the faces on one side of it and by the other's on the
// other side (or in the piece an earlier cut left), micrometres apart: two corners over the weld
// where the cut has one, and the edges between them open (2 to 4 edges in each row here). From
// 64 slits still to come the rows are split into cells first (as the stage splits them). The rows
// of 80 slits at 17 degrees were open by 4 edges: a diagonal of a cell's piece and the side it
// starts from, meeting a slit's width beyond the next slit's side, crossed that side 1.04 um
// apart, each crossing within the weld of the other's edge. The rows of 100 by 2: a sliver of the
// wall's back face reached past the 90th slit's head corner, 3.5e-7 high there, left whole by
// the slit's side (the triangles' test takes touching for apart), the corner within the weld of
// both its long edges. The rows of 72 at 0.7 rad by 12, in every unit, here and far out: the left
// sides of the slits 50 to 55 crossed a sliver under the heads along its diagonal 1.1 to 1.7e-6
// under the head corner they made on its long side, and that second corner lay within the weld
// of the diagonal of the slit's side from the head corner. The rows of 66 and 90 at 0.5 rad by 4
// (metres, millimetres and feet, here and far out): a thin piece of the back face running down the
// third slit's left side to a point below its foot was split by the foot's plane 6.8e-6 beside the
// side, and the strip above the foot between the two, 2 m long and 6.8 um wide at the foot, was a
// sliver the cut dropped as invalid.
BOOST_DATA_TEST_CASE(a_turned_wall_split_into_cells_is_closed_after_its_cuts,
                     boost::unit_test::data::make(rows_in_cells), w) {
    Solid wall;
    std::deque<Solid> cutters;
    make(w, wall, cutters);
    BOOST_TEST(cutters.size() > OpenGL::cell_split_min_cutters);
    cut_as_the_stage_does(wall, cutters);
    check_closed_and_its_area(w, wall);
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(turned_wall_rows)

// Openings flush with the wall's back face or past its end, turned and split into cells, were
// left open by the crossings of the two planes of an opening's side (2 and 4 edges). Doors as
// thick as a wall 50 to 200 long turned 0.7 rad, or flush with its front face, were open by 10 to
// 18 edges for one door, 733 and 735 for rows of 70: the plane of the wall's back face, its float
// normal through one corner, missed the face's far corners by 1.4 um, and crossed the doors'
// sides there micrometres from where the wall's own splits put their corners. Rows of 70 doors
// as thick as the wall turned 17 degrees and 1.09 rad were open by 2 and 4 edges at the wall's
// far corner: the first door's back face, its float plane 1.04e-6 off that corner 84 m away,
// crossed the floor's diagonal from the corner 3.5e-4 along it, 1.04e-6 inside the back face's
// line, and the last door's side crossed the edge that made there. The wall keeps its volume
// less the openings' parts in it (the cut faces lie on the cutters' float planes, some 1e-7 of
// their size off the exact ones).
BOOST_DATA_TEST_CASE(openings_flush_with_a_face_or_past_the_end_leave_the_wall_closed,
                     boost::unit_test::data::make(flush_rows), r) {
    Solid wall;
    double volume = 0;
    cut_row(r, wall, volume);
    int open_edges = 0;
    BOOST_TEST(is_closed(wall, &open_edges));
    BOOST_TEST(open_edges == 0);
    BOOST_TEST(volume_of(wall) == volume, boost::test_tools::tolerance(1e-5));
}

// Doors as thick as the wall, turned 1.09 rad, in millimetres 1E5 m out, came out with no volume:
// a piece of the wall's back face inside a door was kept (its test ray passed through the
// diagonal of the door's back face, as above), and the open edges spoiled every volume sum.
BOOST_DATA_TEST_CASE(a_row_of_doors_keeps_its_volume, boost::unit_test::data::make(rows_keeping_their_volume),
                     r) {
    Solid wall;
    double volume = 0;
    cut_row(r, wall, volume);
    BOOST_TEST(volume_of(wall) == volume, boost::test_tools::tolerance(1e-5));
}

BOOST_AUTO_TEST_SUITE_END()
