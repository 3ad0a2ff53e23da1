/*
 * Checks a point list that can hold its points plain, packed as distinct points plus numbers, or
 * as numbers into a table that the caller owns. Whatever the form, it must give back the same
 * points, bit for bit and in order. The builders below produce plain vectors and cases with the
 * expected outcome. The tests put each vector into a list, pack it, copy it, move it or change it,
 * and compare the result through same_bits with the vector, which serves as the reference
 * throughout. The last test follows the same list inside a mesh, from the edge search to a move of
 * the whole mesh.
 */
#include "geometry/edge_points.h"
#include "geometry/math_types.h"
#include "geometry/solid.h"
#include "mesh_fixtures.h"

#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

using OpenGL::Edge_Points;
using OpenGL::Vector3d;

namespace {

// Compares memory rather than values: 0 and -0 must count as different, and a NaN must match
// itself, both of which == would get wrong. The points are read by index first and then by
// iterator, so both ways of reading are covered in each form of the list.
bool same_bits(const std::vector<Vector3d>& a, const Edge_Points& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const Vector3d p = b[i];
        if (std::memcmp(&a[i], &p, sizeof p) != 0) return false;
    }
    std::size_t i = 0;
    for (const Vector3d& p : b)
        if (std::memcmp(&a[i++], &p, sizeof p) != 0) return false;
    // Catches an iteration that ends before the list's last point.
    return i == a.size();
}

// The twelve edges of a unit box as point pairs: eight corners, each named three times.
std::vector<Vector3d> box_pairs(double at) {
    std::vector<Vector3d> out;
    for (int axis = 0; axis < 3; ++axis)
        for (int u = 0; u < 2; ++u)
            for (int v = 0; v < 2; ++v) {
                // The three indices modulo 3 cover each coordinate once, so both arrays are
                // filled. With at 0, axis 1, u 1 and v 0 the pair is (0, 0, 1) and (0, 1, 1): only
                // the coordinate of the axis differs.
                double p[3], q[3];
                p[axis] = at, q[axis] = at + 1;
                p[(axis + 1) % 3] = q[(axis + 1) % 3] = at + u;
                p[(axis + 2) % 3] = q[(axis + 2) % 3] = at + v;
                out.emplace_back(p[0], p[1], p[2]);
                out.emplace_back(q[0], q[1], q[2]);
            }
    return out;
}

// Points each named four times, distinct ones in a row: more than two-byte numbers can name.
std::vector<Vector3d> many_corners(int distinct) {
    std::vector<Vector3d> out;
    // The whole row is repeated, so equal points lie `distinct` places apart and not side by side.
    // The -i is taken on an int, so the first point has no negative zero.
    for (int round = 0; round < 4; ++round)
        for (int i = 0; i < distinct; ++i)
            out.emplace_back(i, -i, 0.5 * i);
    return out;
}

struct Pack_Case {
    std::string name;
    std::vector<Vector3d> points;
    // Whether pack() is expected to change the list to its packed form; if false, it must stay
    // plain.
    bool packs;
};

std::vector<Pack_Case> pack_cases() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Pack_Case> cases;
    cases.push_back({"a box's edges", box_pairs(0), true});
    cases.push_back({"far out", box_pairs(4.0e6), true});
    // Only every third point is looked at: indices 0, 6, 9, 12 and 18 have x 0 and change sign.
    // Each of the four corners at x 0 then occurs with both signs, which makes 12 distinct points
    // among the 24 instead of 8.
    std::vector<Vector3d> signs = box_pairs(0);
    // 0 and -0 compare equal but are different points to keep.
    for (std::size_t i = 0; i < signs.size(); i += 3)
        if (signs[i].x == 0) signs[i].x = -0.0;
    cases.push_back({"negative zeros", signs, true});
    std::vector<Vector3d> nans = box_pairs(0);
    // These two namings become points of their own, and a lookup by == would never find them
    // again, since NaN is unequal to itself.
    nans[5].y = nan;
    nans[17].y = nan;
    cases.push_back({"not numbers", nans, true});
    cases.push_back({"more than 65,536 distinct points", many_corners(70000), true});
    // The border case: numbers 0 to 65,535 just fit in two bytes.
    cases.push_back({"exactly 65,536 distinct points", many_corners(65536), true});
    std::vector<Vector3d> distinct;
    for (int i = 0; i < 40; ++i)
        distinct.emplace_back(i, i, i);
    cases.push_back({"all points distinct", distinct, false});
    // Six copies of one point repeat as much as a list can, so it is the length alone that keeps
    // this one plain.
    cases.push_back({"fewer than eight points", std::vector<Vector3d>(6, Vector3d(1, 2, 3)), false});
    cases.push_back({"no points", {}, false});
    return cases;
}

// The table a list is packed onto: the list's distinct points, shuffled, with others beside them
// and one point twice (the list names its first place).
struct Table_Case {
    std::string name;
    std::vector<Vector3d> points;
    std::vector<Vector3d> table;
    // Whether the list is expected to read its points from the table after pack_onto(); if false,
    // it must stay exactly as it was.
    bool names_table;
};

std::vector<Table_Case> table_cases() {
    std::vector<Table_Case> cases;
    const std::vector<Vector3d> box = box_pairs(0);
    std::vector<Vector3d> corners;
    for (const Vector3d& p : box)
        if (std::find_if(corners.begin(), corners.end(), [&p](const Vector3d& q) {
                return std::memcmp(&p, &q, sizeof p) == 0;
            }) == corners.end())
            corners.push_back(p);
    // The first entry belongs to no list, so the corners start at place 1. Corner i lands at place
    // 8 - i, which keeps the table's order different from the order in which the list names them.
    std::vector<Vector3d> table{Vector3d(7, 7, 7)};
    for (std::size_t i = corners.size(); i-- > 0;)
        table.push_back(corners[i]);
    // Corner 3 is already at place 5 and now stands at place 9 too; the closing point brings the
    // table to 11 entries.
    table.push_back(corners[3]);
    table.emplace_back(-1, -1, -1);
    cases.push_back({"a box's edges onto its corners and others", box, table, true});
    std::vector<Vector3d> moved = box;
    // A difference far below any visible size still makes another point, and a single missing
    // point must keep the whole list off the table.
    moved[9].z += 1e-12;
    cases.push_back({"one point not in the table", moved, table, false});
    std::vector<Vector3d> signs = box;
    for (Vector3d& p : signs)
        if (p.x == 0) p.x = -0.0;
    cases.push_back({"negative zeros against positive ones", signs, table, false});
    std::vector<Vector3d> wide = many_corners(70000);
    // The first round of the list holds each distinct point once, so it serves as the table.
    std::vector<Vector3d> wide_table(wide.begin(), wide.begin() + 70000);
    cases.push_back({"a table of more than 65,536 points", wide, wide_table, true});
    // All six points are in the table; the list is refused for its length.
    cases.push_back(
        {"fewer than eight points", std::vector<Vector3d>(box.begin(), box.begin() + 6), table, false});
    cases.push_back({"an empty table", box, {}, false});
    // More points than the list has: not indexed for it, though it holds them all.
    std::vector<Vector3d> large = table;
    for (int i = 0; i < 20; ++i)
        large.emplace_back(10 + i, 0, 0);
    // The table now has 11 + 20 = 31 points against the list's 24.
    cases.push_back({"a table of more points than the list", box, large, false});
    return cases;
}

// A list as a mesh record holds it: a table of points, 24 bytes each, and per point of the list
// the number of its place, little-endian in `width` bytes. The table holds the list's distinct
// points (bit for bit) last first, after one the list does not name, and `twice` names one of
// them twice over, the list naming both places.
struct Numbered_List {
    std::vector<unsigned char> table;
    std::uint32_t table_count = 0;
    std::vector<unsigned char> numbers;
};

Numbered_List numbered_list(const std::vector<Vector3d>& points, std::uint32_t width, bool twice) {
    // Keyed by the bits, because NaN would break the ordering a map needs and the two zeros would
    // fall together. A place of 0 means not yet found, which works because entry 0 of the table is
    // the extra point, not meant to occur in a list.
    std::map<std::array<std::uint64_t, 3>, std::uint32_t> place;
    std::vector<Vector3d> distinct;
    for (const Vector3d& p : points) {
        std::array<std::uint64_t, 3> bits;
        std::memcpy(bits.data(), &p, sizeof p);
        if (place.emplace(bits, 0).second) distinct.push_back(p);
    }
    std::vector<Vector3d> table{Vector3d(-7, 7.5, 1e300)};
    for (std::size_t i = distinct.size(); i-- > 0;)
        table.push_back(distinct[i]);
    // The last-first order puts distinct.front() at place distinct.size(), and this second copy
    // directly after it. For a box these are places 8 and 9 of a table of 10.
    if (twice && !distinct.empty()) table.push_back(distinct.front());
    for (std::uint32_t i = 0; i < table.size(); ++i) {
        std::array<std::uint64_t, 3> bits;
        std::memcpy(bits.data(), &table[i], sizeof table[i]);
        // Only the first place is recorded: at the second copy the stored place is no longer 0, so
        // it is left alone.
        if (const auto it = place.find(bits); it != place.end() && it->second == 0) it->second = i;
    }
    Numbered_List out;
    out.table_count = static_cast<std::uint32_t>(table.size());
    out.table.resize(table.size() * sizeof(Vector3d));
    std::memcpy(out.table.data(), table.data(), out.table.size());
    // Every second naming of the point put in twice names its other place.
    const std::uint32_t first_place = static_cast<std::uint32_t>(distinct.size());
    bool other = false;
    for (const Vector3d& p : points) {
        std::array<std::uint64_t, 3> bits;
        std::memcpy(bits.data(), &p, sizeof p);
        std::uint32_t n = place.at(bits);
        // The assignment inside the condition is intended. It runs only for the doubled point, so
        // its namings alternate: first place, last place, first place and so on.
        if (twice && n == first_place && (other = !other)) n = out.table_count - 1;
        // Lowest byte first, whatever the machine's own order: 300 in two bytes becomes 44, 1.
        for (std::uint32_t b = 0; b < width; ++b)
            out.numbers.push_back(static_cast<unsigned char>(n >> (8 * b)));
    }
    return out;
}

} // namespace

BOOST_AUTO_TEST_SUITE(edge_points)

BOOST_AUTO_TEST_CASE(a_list_given_by_numbers_of_table_places_is_the_list_pack_makes_of_its_points) {
    for (const Pack_Case& c : pack_cases()) {
        Edge_Points packed;
        // A copy goes in, since c.points is still needed as the reference.
        packed = std::vector<Vector3d>(c.points);
        packed.pack();
        for (const std::uint32_t width : {1u, 2u, 4u}) {
            for (const bool twice : {false, true}) {
                const Numbered_List given = numbered_list(c.points, width, twice);
                // Leaves out widths too narrow for the table: one byte reaches 256 places, two
                // reach 65,536. The 65,536-point case has 65,537 entries with the extra one, so it
                // runs with four bytes only. Testing width < 4 first also avoids a shift by 32
                // bits, which is undefined for this type.
                if (width < 4 && given.table_count > (1u << (8 * width))) continue;
                BOOST_TEST_CONTEXT(c.name << ", numbers of " << width << " bytes"
                                          << (twice ? ", a point twice in the table" : "")) {
                    Edge_Points list;
                    list = box_pairs(3); // what it held before goes
                    list.assign_numbered(given.table.data(), given.table_count, given.numbers.data(), width,
                                         c.points.size());
                    BOOST_TEST(same_bits(c.points, list));
                    // With a point twice in the table only the points themselves are compared, not
                    // the form or size of the list.
                    if (!twice) {
                        // Bit for bit the list pack() makes: packed or not, its distinct points, its bytes.
                        BOOST_TEST(list.packed() == packed.packed());
                        BOOST_TEST(list.distinct_points() == packed.distinct_points());
                        BOOST_TEST(list.bytes() == packed.bytes());
                    }
                    BOOST_TEST(same_bits(c.points, Edge_Points(list)));
                    list.pack(); // changes nothing
                    BOOST_TEST(same_bits(c.points, list));
                }
            }
        }
    }
}

BOOST_AUTO_TEST_CASE(a_list_packed_onto_a_table_reads_its_points_from_it_only_where_the_table_holds_them) {
    for (const Table_Case& c : table_cases()) {
        for (const bool packed_first : {false, true}) {
            BOOST_TEST_CONTEXT(c.name << (packed_first ? ", packed first" : ", plain")) {
                Edge_Points list;
                list = std::vector<Vector3d>(c.points);
                if (packed_first) list.pack();
                const std::size_t bytes_before = list.bytes();
                const bool was_packed = list.packed();
                // The list may read from this copy, so it must stay alive and unresized while the
                // list names it. c.table stays apart as the reference for the check that nothing
                // wrote to it.
                const std::vector<Vector3d> table = c.table;
                list.pack_onto(table.empty() ? nullptr : table.data(),
                               static_cast<std::uint32_t>(table.size()));
                BOOST_TEST(list.names_a_table() == c.names_table);
                BOOST_TEST(same_bits(c.points, list));
                if (c.names_table) {
                    BOOST_TEST(list.bytes() < bytes_before);
                    // At most two bytes a point, or four for a table beyond 65,536 places, plus a
                    // small fixed part. For the box that is 32 + 24 * 2 = 80 bytes, where its
                    // points alone take 576.
                    BOOST_TEST(list.bytes() <= 32 + c.points.size() * (table.size() > 65536 ? 4 : 2));
                } else {
                    BOOST_TEST(list.packed() == was_packed);
                    BOOST_TEST(list.bytes() == bytes_before);
                }
                // Copies hold their points of their own; the one packed onto the table keeps naming it.
                const Edge_Points copy(list);
                BOOST_TEST(!copy.names_a_table());
                BOOST_TEST(same_bits(c.points, copy));
                // Appending has to come before the move below, which takes the list's contents
                // away.
                Edge_Points appended;
                appended.append(list);
                BOOST_TEST(!appended.names_a_table());
                BOOST_TEST(same_bits(c.points, appended));
                Edge_Points moved(std::move(list));
                BOOST_TEST(moved.names_a_table() == c.names_table);
                BOOST_TEST(same_bits(c.points, moved));
                // A change of the points leaves the table as it was.
                moved.change_points([](Vector3d& p) { p.x += 100; });
                BOOST_TEST(!moved.names_a_table());
                std::vector<Vector3d> expected = c.points;
                for (Vector3d& p : expected)
                    p.x += 100;
                BOOST_TEST(same_bits(expected, moved));
                // Values are enough here, as no table contains a NaN. The inner parentheses hand
                // the macro a plain bool, so it need not print the vectors.
                BOOST_TEST((table == c.table));
                BOOST_TEST(same_bits(c.points, copy));
            }
        }
    }
}

BOOST_AUTO_TEST_CASE(a_packed_list_gives_its_points_bit_for_bit_in_order_and_only_packs_where_it_pays) {
    for (const Pack_Case& c : pack_cases()) {
        BOOST_TEST_CONTEXT(c.name) {
            Edge_Points list;
            list = std::vector<Vector3d>(c.points);
            const std::size_t plain_bytes = list.bytes();
            list.pack();
            BOOST_TEST(list.packed() == c.packs);
            BOOST_TEST(list.size() == c.points.size());
            BOOST_TEST(same_bits(c.points, list));
            BOOST_TEST(same_bits(c.points, Edge_Points(list)));
            Edge_Points again;
            again = list.points();
            BOOST_TEST(same_bits(c.points, again));
            // Packing must save at least a quarter of the plain size; the products avoid rounding
            // in a division.
            if (c.packs) BOOST_TEST(4 * list.bytes() <= 3 * plain_bytes);
            list.pack(); // a second time changes nothing
            BOOST_TEST(same_bits(c.points, list));
        }
    }
    Edge_Points box;
    box = box_pairs(0);
    box.pack();
    BOOST_TEST(box.distinct_points() == 8u);
}

BOOST_AUTO_TEST_CASE(changes_to_a_packed_list_give_what_they_give_the_points) {
    const std::vector<Vector3d> start = box_pairs(1);
    const auto packed_box = [&start] {
        Edge_Points list;
        list = std::vector<Vector3d>(start);
        list.pack();
        // Stops the test if the start is not packed, since the checks that follow would then pass
        // without touching the packed form.
        BOOST_REQUIRE(list.packed());
        return list;
    };
    OpenGL::Matrix matrix;
    matrix.translate(0.1, -3e5, 7.25);
    matrix.rotate(0.3, 0, 0, 1);
    {
        Edge_Points list = packed_box();
        // The result depends on the point alone, so moving a shared point once must give the same
        // bits as moving each of its namings.
        list.change_points([&matrix](Vector3d& p) { matrix.transform_point(p); });
        std::vector<Vector3d> expected = start;
        for (Vector3d& p : expected)
            matrix.transform_point(p);
        BOOST_TEST(list.packed());
        BOOST_TEST(same_bits(expected, list));
    }
    {
        Edge_Points list = packed_box();
        // The new point is none of the box's corners. Only the resulting points are checked, not
        // whether the list is still packed.
        list.push_back(Vector3d(9, 9, 9));
        std::vector<Vector3d> expected = start;
        expected.emplace_back(9, 9, 9);
        BOOST_TEST(same_bits(expected, list));
    }
    {
        // Into an empty list a packed one comes as it is; into a list with points, as points.
        const Edge_Points source = packed_box();
        Edge_Points empty_list;
        empty_list.append(source);
        BOOST_TEST(empty_list.packed());
        BOOST_TEST(same_bits(start, empty_list));
        Edge_Points list;
        list.push_back(Vector3d(5, 5, 5));
        list.append(source);
        std::vector<Vector3d> expected{Vector3d(5, 5, 5)};
        expected.insert(expected.end(), start.begin(), start.end());
        BOOST_TEST(same_bits(expected, list));
        Edge_Points twice = packed_box();
        // Source and target are the same object, so the points must be read correctly although the
        // list changes meanwhile: 24 become 48.
        twice.append(twice);
        expected = start;
        expected.insert(expected.end(), start.begin(), start.end());
        BOOST_TEST(same_bits(expected, twice));
    }
    {
        Edge_Points list = packed_box();
        Edge_Points moved(std::move(list));
        BOOST_TEST(list.empty());
        BOOST_TEST(same_bits(start, moved));
        Edge_Points other;
        other.push_back(Vector3d(1, 1, 1));
        other.swap(moved);
        BOOST_TEST(same_bits(start, other));
        BOOST_TEST(moved.size() == 1u);
        other.clear();
        BOOST_TEST(other.empty());
        BOOST_TEST(!other.packed());
        // Clearing must give up the storage as well, not just set the size to 0.
        BOOST_TEST(other.bytes() == 0u);
    }
}

BOOST_AUTO_TEST_CASE(a_mesh_keeps_its_creases_packed_and_its_queries_read_them) {
    OpenGL::Solid s;
    fixtures::add_box(s, Vector3d(0, 0, 0), Vector3d(2, 3, 4));
    s.compute_edges(0);
    BOOST_TEST(s.edges.size() == 24u);
    BOOST_TEST(s.edges.packed());
    BOOST_TEST(s.edges.distinct_points() == 8u);
    // The nearest corner among the edge points of a simplified list: read as values.
    s.edges_simplified = 1;
    // About 0.24 away from the corner (2, 3, 0). The query writes the corner it finds back into
    // this variable.
    Vector3d point(2.1, 3.2, -0.1);
    BOOST_TEST(s.nearest_corner(point, OpenGL::Plane_Filter{}));
    BOOST_TEST((point == Vector3d(2, 3, 0)));
    // Moved as a whole: every point moved, the list still packed.
    OpenGL::Matrix matrix;
    matrix.translate(10, 0, 0);
    // The box spans x from 0 to 2, so after the shift by 10 each point must lie between 10 and 12;
    // a shared point moved once per naming would land beyond that.
    s.transform_edges(matrix);
    BOOST_TEST(s.edges.packed());
    for (const Vector3d& p : s.edges)
        BOOST_TEST((p.x >= 10 && p.x <= 12));
}

BOOST_AUTO_TEST_SUITE_END()
