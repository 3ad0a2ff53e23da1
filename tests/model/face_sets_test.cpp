/*
 * Loads small STEP texts into a model, builds meshes from their tessellated face sets, and checks
 * the triangles, colours, textures and cache records that come out. Most tests take one path: load
 * the records, get the typed entity by its record number, call build_mesh, then read mesh(), whose
 * faces form a linked list starting at first_face. The shared unit cube gives known answers:
 * twelve triangles, a closed surface and a volume of 1. Cache tests write an entity out and read
 * it into an empty object. The later cases cover repeated faces, damaged counts and several
 * threads building one set.
 */
#include "geometry_test_support.h"

#include "model/core/ifc_swept_solids.h"
#include "model/geometry/ifc_colour_maps.h"
#include "model/geometry/ifc_face_sets.h"
#include "model/geometry/ifc_point_lists.h"
#include "model/geometry/ifc_surface_textures.h"
#include "model/product/ifc_texture_maps.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <array>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

// Numbers in the face records count from 1: 1 to 4 go round the bottom at z = 0, and 5 to 8 lie
// above them in the same order. The triangles and quads below depend on this order.
const std::string cube_points = "#1=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1.,0.,0.),(1.,1.,0.),(0.,1.,0.),"
                                "(0.,0.,1.),(1.,0.,1.),(1.,1.,1.),(0.,1.,1.)),$);\n";
// Two triangles a side, turned so that the normals point outward: (1,3,2) runs (0,0,0), (1,1,0),
// (1,0,0) and faces down. A turned triple would change the signed volume that the first test
// compares with +1.
const std::string cube_triangles = "#2=IFCTRIANGULATEDFACESET(#1,$,.T.,((1,3,2),(1,4,3),(5,6,7),(5,7,8),"
                                   "(1,2,6),(1,6,5),(2,3,7),(2,7,6),(3,4,8),(3,8,7),(4,1,5),(4,5,8)),$);\n";
// The same cube as six outward quads. The set has the number 17 and ends in "$);", which the faces
// do not; tests below search for both texts to edit the records.
const std::string cube_quads =
    "#11=IFCINDEXEDPOLYGONALFACE((1,4,3,2));\n#12=IFCINDEXEDPOLYGONALFACE((5,6,7,8));\n"
    "#13=IFCINDEXEDPOLYGONALFACE((1,2,6,5));\n#14=IFCINDEXEDPOLYGONALFACE((2,3,7,6));\n"
    "#15=IFCINDEXEDPOLYGONALFACE((3,4,8,7));\n#16=IFCINDEXEDPOLYGONALFACE((4,1,5,8));\n"
    "#17=IFCPOLYGONALFACESET(#1,.T.,(#11,#12,#13,#14,#15,#16),$);\n";

// A colour index belongs to a place in the mesh's list of faces, not to a triple of the file, so
// the walk counts faces up to the given one. The face must be in this mesh, since the loop does
// not stop at the end of the list; at() throws if there are fewer indices than faces.
int face_colour_index(const OpenGL::Solid& mesh, const OpenGL::Face* face) {
    std::size_t k = 0;
    for (const OpenGL::Face* f = mesh.first_face; f != face; f = f->next)
        ++k;
    return mesh.colour_map->indices.at(k);
}

} // namespace

// The suite has no common fixture: the tests make their own models, so record numbers such as #2
// can be used again from one test to the next.
BOOST_AUTO_TEST_SUITE(face_sets)

BOOST_AUTO_TEST_CASE(triangulated_cube_has_twelve_triangles_and_unit_volume) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(cube_points + cube_triangles) == 0);
    auto* set = model.get<Ifc_Triangulated_Face_Set>(2);
    BOOST_REQUIRE(set != nullptr);
    BOOST_TEST(set->type_code == 918);
    set->build_mesh();
    BOOST_TEST(set->mesh().face_count == 12u);
    BOOST_TEST(std::fabs(mesh_volume(set->mesh()) - 1.0) < 1e-9);
    BOOST_TEST(mesh_is_closed(set->mesh()));
    // A second call must leave the finished mesh as it is; adding the triangles again would give
    // 24.
    set->build_mesh();
    BOOST_TEST(set->mesh().face_count == 12u);
}

// The set has three points and five entries: 4 is past the points, 0 and -1 are below the first
// number, and (1,2) is too short. Just (1,2,3) can be made. A bad corner must not be replaced by
// another point, as that would give a wrong triangle instead of none.
BOOST_AUTO_TEST_CASE(triangles_with_an_invalid_index_are_dropped_whole) {
    Model_Fixture model;
    BOOST_REQUIRE(
        model.load("#1=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1.,0.,0.),(0.,1.,0.)),$);\n"
                   "#2=IFCTRIANGULATEDFACESET(#1,$,.F.,((1,2,4),(0,1,2),(-1,2,3),(1,2,3),(1,2)),$);\n") == 0);
    auto* set = model.get<Ifc_Triangulated_Face_Set>(2);
    BOOST_REQUIRE(set != nullptr);
    set->build_mesh();
    BOOST_TEST(set->mesh().face_count == 1u);
}

// PnIndex (IFC4 ADD1 on) was ignored: CoordIndex then counts in it, and its entries in the point
// list. The cube's points listed in another order among unused ones, with a PnIndex that finds
// them, make the cube's mesh face for face; numbers past PnIndex, and entries of it past the point
// list, drop their triangles only. A list of triples there (NormalIndex, of the first IFC4) is no
// PnIndex.
BOOST_AUTO_TEST_CASE(pn_index_leads_coord_index_into_the_point_list) {
    // Nine coordinates a face, in list order. Comparing two results with == therefore checks the
    // order of the faces and the corner each one starts from, as well as the shape. Exact equality
    // works because both models read the same 0. and 1. texts.
    const auto corners = [](const OpenGL::Solid& mesh) {
        std::vector<std::array<double, 9>> out;
        for (const OpenGL::Face* f = mesh.first_face; f != nullptr; f = f->next)
            out.push_back({f->p0.x, f->p0.y, f->p0.z, f->p1.x, f->p1.y, f->p1.z, f->p2.x, f->p2.y, f->p2.z});
        return out;
    };
    Model_Fixture plain;
    BOOST_REQUIRE(plain.load(cube_points + cube_triangles) == 0);
    auto* cube = plain.get<Ifc_Triangulated_Face_Set>(2);
    BOOST_REQUIRE(cube != nullptr);
    cube->build_mesh();
    const auto want = corners(cube->mesh());
    BOOST_REQUIRE(want.size() == 12u);
    // The eight corners in another order, with unused points at 1 and 6. The list
    // (3,5,8,10,9,7,4,2) finds them again: corner 1 is entry 3, (0,0,0), and corner 8 is entry 2,
    // (0,1,1).
    const std::string shuffled = "#1=IFCCARTESIANPOINTLIST3D(((9.,9.,9.),(0.,1.,1.),(0.,0.,0.),(1.,1.,1.),"
                                 "(1.,0.,0.),(7.,7.,7.),(1.,0.,1.),(1.,1.,0.),(0.,0.,1.),(0.,1.,0.)),$);\n";
    const std::string triples = "((1,3,2),(1,4,3),(5,6,7),(5,7,8),(1,2,6),(1,6,5),(2,3,7),(2,7,6),(3,4,8),"
                                "(3,8,7),(4,1,5),(4,5,8))";
    // In the second row substr(8) cuts off the first triple, "((1,3,2)", and "((1,3,9)" takes its
    // place: 9 is past the 8 entries of PnIndex. The last entry of PnIndex is 11, past the 10
    // points, which spoils the four triples naming corner 8: (5,7,8), (3,4,8), (3,8,7) and
    // (4,5,8). So 12 - 1 - 4 = 7 faces are left, and one message is expected for each cause.
    const struct {
        const char* name;
        std::string records;
        std::size_t faces;
        std::vector<std::string> named;
    } rows[] = {
        {"by PnIndex",
         shuffled + "#2=IFCTRIANGULATEDFACESET(#1,$,.T.," + triples + ",(3,5,8,10,9,7,4,2));\n",
         12,
         {}},
        {"past PnIndex and past the points",
         shuffled + "#2=IFCTRIANGULATEDFACESET(#1,$,.T.,((1,3,9)" + triples.substr(8) +
             ",(3,5,8,10,9,7,4,11));\n",
         7,
         {"#2 IfcTriangulatedFaceSet: 1 of its 12 triangles name numbers beyond the 8 of its PnIndex list",
          "#2 IfcTriangulatedFaceSet: 4 of its 12 triangles name points beyond the 10 of its point list"}},
        {"a network by PnIndex",
         shuffled + "#2=IFCTRIANGULATEDIRREGULARNETWORK(#1,$,.T.," + triples +
             ",(3,5,8,10,9,7,4,2),(0,0,0,0,0,0,0,0,0,0,0,0));\n",
         12,
         {}},
        {"NormalIndex there",
         cube_points + "#2=IFCTRIANGULATEDFACESET(#1,$,.T.," + triples + "," + triples + ");\n",
         12,
         {}},
    };
    for (const auto& row : rows) {
        BOOST_TEST_CONTEXT(row.name) {
            // The result is dropped on purpose: messages left from earlier loads must not be
            // counted with those of this row.
            take_item_parts_left_out();
            Model_Fixture model;
            BOOST_REQUIRE(model.load(row.records) == 0);
            // Taken before build_mesh, so the messages have to come from the load itself. Their
            // number and order must match the row; the text needs only to contain the expected
            // words.
            const std::vector<std::string> lines = take_item_parts_left_out();
            BOOST_TEST_REQUIRE(lines.size() == row.named.size());
            for (std::size_t k = 0; k < lines.size(); ++k)
                BOOST_TEST(lines[k].find(row.named[k]) != std::string::npos, lines[k]);
            auto* set = model.get<Ifc_Triangulated_Face_Set>(2);
            BOOST_REQUIRE(set != nullptr);
            set->build_mesh();
            const auto got = corners(set->mesh());
            BOOST_TEST(got.size() == row.faces);
            // With all twelve faces the list must equal the cube's in order too. The row with
            // seven is checked below by membership alone, because its list has gaps.
            if (row.faces == want.size()) {
                BOOST_TEST((got == want));
                BOOST_TEST(std::fabs(mesh_volume(set->mesh()) - 1.0) < 1e-9);
            }
            // Each triangle left is one of the cube's.
            for (const auto& face : got)
                BOOST_TEST((std::find(want.begin(), want.end(), face) != want.end()));
        }
    }
}

// A polygonal face set's PnIndex leads its faces' numbers into the point list as a triangulated
// set's does: the shuffled cube with it is the cube, face for face; a number past PnIndex drops
// only its vertex.
BOOST_AUTO_TEST_CASE(pn_index_leads_polygonal_faces_into_the_point_list) {
    const auto corners = [](const OpenGL::Solid& mesh) {
        std::vector<std::array<double, 9>> out;
        for (const OpenGL::Face* f = mesh.first_face; f != nullptr; f = f->next)
            out.push_back({f->p0.x, f->p0.y, f->p0.z, f->p1.x, f->p1.y, f->p1.z, f->p2.x, f->p2.y, f->p2.z});
        return out;
    };
    Model_Fixture plain;
    BOOST_REQUIRE(plain.load(cube_points + cube_quads) == 0);
    auto* cube = plain.get<Ifc_Polygonal_Face_Set>(17);
    BOOST_REQUIRE(cube != nullptr);
    cube->build_mesh();
    const auto want = corners(cube->mesh());
    BOOST_REQUIRE(want.size() == 12u);
    const std::string shuffled = "#1=IFCCARTESIANPOINTLIST3D(((9.,9.,9.),(0.,1.,1.),(0.,0.,0.),(1.,1.,1.),"
                                 "(1.,0.,0.),(7.,7.,7.),(1.,0.,1.),(1.,1.,0.),(0.,0.,1.),(0.,1.,0.)),$);\n";
    std::string quads = cube_quads;
    // The first "$);" in the text is the end of the set's record, as the face records end in
    // "));". Replacing its three characters puts PnIndex where the $ stood.
    quads.replace(quads.find("$);"), 3, "(3,5,8,10,9,7,4,2));");
    Model_Fixture model;
    BOOST_REQUIRE(model.load(shuffled + quads) == 0);
    auto* set = model.get<Ifc_Polygonal_Face_Set>(17);
    BOOST_REQUIRE(set != nullptr);
    BOOST_TEST(set->PnIndex.size() == 8u);
    set->build_mesh();
    // Equality face for face also shows that the quads are split along the same diagonals as in
    // the plain cube.
    BOOST_TEST((corners(set->mesh()) == want));
    BOOST_TEST(std::fabs(mesh_volume(set->mesh()) - 1.0) < 1e-9);
    // The top face's fourth number past PnIndex: a triangle is left of it.
    std::string past = quads;
    past.replace(past.find("(5,6,7,8)"), 9, "(5,6,7,9)");
    Model_Fixture cut;
    BOOST_REQUIRE(cut.load(shuffled + past) == 0);
    auto* short_set = cut.get<Ifc_Polygonal_Face_Set>(17);
    BOOST_REQUIRE(short_set != nullptr);
    short_set->build_mesh();
    // Five whole quads give 10 triangles and the cut one gives (5,6,7), so 11. A triangulated set
    // would lose the whole entry for one bad number, while a polygon goes on with the corners it
    // has left.
    BOOST_TEST(corners(short_set->mesh()).size() == 11u);
}

// Triple 1 names point 9 of 4 and is dropped, yet it still uses up the first entry of the colour
// list (1,1,2). If the colours were counted by faces made, the triangle of triple 3 would take the
// second entry, colour 1, instead of colour 2.
BOOST_AUTO_TEST_CASE(colour_map_colours_the_faces_it_names_even_after_a_skipped_triangle) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1.,0.,0.),(0.,1.,0.),(0.,0.,1.)),$);\n"
                             "#2=IFCTRIANGULATEDFACESET(#1,$,.F.,((1,2,9),(1,2,3),(1,2,4)),$);\n"
                             "#3=IFCCOLOURRGBLIST(((1.,0.5,0.),(0.,0.,1.)));\n"
                             "#4=IFCINDEXEDCOLOURMAP(#2,0.5,#3,(1,1,2));\n") == 0);
    auto* set = model.get<Ifc_Triangulated_Face_Set>(2);
    auto* map = model.get<Ifc_Indexed_Colour_Map>(4);
    BOOST_REQUIRE(set != nullptr);
    BOOST_REQUIRE(map != nullptr);
    // The file refers from the map to the set; the load must also link the set back to its map,
    // since build_mesh is called on the set.
    BOOST_TEST(set->colour_map == map);
    // 0.5 * 255 = 127.5 is cut to 127, not rounded to 128. The green of the first colour below
    // follows the same rule.
    BOOST_TEST(map->opacity == 127);
    // The file counts colours from 1, the stored index from 0.
    BOOST_TEST(map->ColourIndex[0] == 0);
    // The colours of the list stay opaque (alpha 255); the map's opacity is kept apart in the map
    // and handed on to the mesh.
    const OpenGL::Color first = map->Colours->ColourList[0];
    BOOST_TEST((first.red == 255 && first.green == 127 && first.blue == 0 && first.alpha == 255));
    set->build_mesh();
    BOOST_REQUIRE(set->mesh().face_count == 2u);
    BOOST_REQUIRE(set->mesh().colour_map != nullptr);
    BOOST_TEST(set->mesh().colour_map->opacity == 127);
    // Counts the faces visited, so that an empty list cannot pass the loop unnoticed.
    int seen = 0;
    for (const OpenGL::Face* f = set->mesh().first_face; f != nullptr; f = f->next) {
        // The triangle in z = 0 is triple 2 (colour 1), the other triple 3 (colour 2).
        const bool flat = f->p0.z == 0 && f->p1.z == 0 && f->p2.z == 0;
        BOOST_TEST(face_colour_index(set->mesh(), f) == (flat ? 0 : 1));
        ++seen;
    }
    BOOST_TEST(seen == 2);
}

// Both optional values are given as $: a missing opacity must read as 255, fully opaque, and a
// missing colour list must stay null through writing and reading. The two indices for twelve
// triangles are kept as given.
BOOST_AUTO_TEST_CASE(colour_map_without_colours_and_opacity_survives_the_cache) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(cube_points + cube_triangles + "#4=IFCINDEXEDCOLOURMAP(#2,$,$,(1,2));\n") == 0);
    auto* map = model.get<Ifc_Indexed_Colour_Map>(4);
    BOOST_REQUIRE(map != nullptr);
    BOOST_TEST(map->opacity == 255);
    Ifc_Indexed_Colour_Map empty;
    BOOST_TEST(cache_round_trips(*map, empty));
    BOOST_TEST(empty.Colours == nullptr);
    BOOST_TEST(empty.ColourIndex.count() == 2u);
}

BOOST_AUTO_TEST_CASE(polygonal_quads_give_two_triangles_each) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(cube_points + cube_quads) == 0);
    auto* set = model.get<Ifc_Polygonal_Face_Set>(17);
    BOOST_REQUIRE(set != nullptr);
    BOOST_REQUIRE(set->Faces.count() == 6u);
    set->build_mesh();
    BOOST_TEST(set->mesh().face_count == 12u);
    // The inner fabs takes the sign away, so this checks the size of the volume and not which way
    // the faces turn.
    BOOST_TEST(std::fabs(std::fabs(mesh_volume(set->mesh())) - 1.0) < 1e-9);
}

// The inner loop (5,8,0,7,6) holds a 0, which names no point. Without it the other four still form
// the square from (1,1) to (3,3), so the area is 16 - 4 = 12. Dropping the whole loop would give
// 16.
BOOST_AUTO_TEST_CASE(polygonal_face_with_void_has_a_hole_and_a_bad_inner_index_drops_one_vertex) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(4.,0.,0.),(4.,4.,0.),(0.,4.,0.),"
                             "(1.,1.,0.),(3.,1.,0.),(3.,3.,0.),(1.,3.,0.)),$);\n"
                             "#2=IFCINDEXEDPOLYGONALFACEWITHVOIDS((1,2,3,4),((5,8,0,7,6)));\n"
                             "#3=IFCPOLYGONALFACESET(#1,.F.,(#2),$);\n") == 0);
    auto* set = model.get<Ifc_Polygonal_Face_Set>(3);
    BOOST_REQUIRE(set != nullptr);
    set->build_mesh();
    // The number of triangles depends on how the face is cut up around its hole, so the exact
    // check is made on the area.
    BOOST_TEST(set->mesh().face_count > 0u);
    BOOST_TEST(std::fabs(set->mesh().area() - 12.0) < 1e-9);
}

// The flags (0,-1,3) stand one to a triple: -1 leaves out (1,3,4), while 0 and 3 both keep theirs,
// which makes two faces.
BOOST_AUTO_TEST_CASE(network_leaves_out_negative_flags_and_reads_back_as_a_face_set) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(cube_points + "#2=IFCTRIANGULATEDIRREGULARNETWORK(#1,$,.F.,"
                                           "((1,2,3),(1,3,4),(5,6,7)),$,(0,-1,3));\n") == 0);
    auto* tin = model.get<Ifc_Triangulated_Irregular_Network>(2);
    BOOST_REQUIRE(tin != nullptr);
    // The network carries the code of a plain triangulated face set, the same 918 as in the first
    // test. That is why a plain set is the object that reads its record back below.
    BOOST_TEST(tin->type_code == 918);
    tin->build_mesh();
    BOOST_TEST(tin->mesh().face_count == 2u);
    Ifc_Triangulated_Face_Set empty;
    BOOST_TEST(cache_round_trips(*tin, empty));
    // The two faces come from the record, with no call of build_mesh on this object. CoordIndex
    // still has all three triples: a flag takes a triangle out of the mesh, not out of the stored
    // list.
    BOOST_TEST(empty.mesh().face_count == 2u);
    BOOST_TEST(empty.CoordIndex.size() == 3u);
}

// The triples are kept in 16 bits a number until one does not fit: every number must read back
// as the file gave it, those before the wide one included, and so through the cache.
BOOST_AUTO_TEST_CASE(index_triples_read_back_as_the_file_gives_them_past_sixteen_bits) {
    // 65535 is the largest number 16 unsigned bits hold and 65536 the first that does not fit: cut
    // to 16 bits it would read as 0, and -1 as 65535. The triples before and after the wide ones
    // show that the change of width harms neither.
    const std::vector<std::array<int32_t, 3>> given = {
        {1, 2, 3}, {65535, 0, 8}, {65536, 2, 3}, {-1, 70000, 2147483647}, {4, 5, 6}};
    std::string triples;
    for (const auto& t : given)
        triples += std::string(triples.empty() ? "" : ",") + "(" + std::to_string(t[0]) + "," +
                   std::to_string(t[1]) + "," + std::to_string(t[2]) + ")";
    Model_Fixture model;
    const std::string set_line = "#2=IFCTRIANGULATEDFACESET(#1,$,.T.,(" + triples + "),$);\n";
    BOOST_REQUIRE(model.load(cube_points + set_line) == 0);
    auto* set = model.get<Ifc_Triangulated_Face_Set>(2);
    BOOST_REQUIRE(set != nullptr);
    BOOST_REQUIRE(set->CoordIndex.size() == given.size());
    std::size_t read = 0;
    for (const std::array<int32_t, 3> t : set->CoordIndex) {
        BOOST_TEST((t == given[read]), "triple " << read);
        ++read;
    }
    // Walking the list must give as many triples as size() says, neither stopping early nor
    // running on.
    BOOST_TEST(read == given.size());
    set->build_mesh();
    BOOST_TEST(set->mesh().face_count == 2u); // the first and the last triple
    Ifc_Triangulated_Face_Set empty;
    BOOST_TEST(cache_round_trips(*set, empty));
    BOOST_REQUIRE(empty.CoordIndex.size() == given.size());
    for (std::size_t k = 0; k < given.size(); ++k)
        BOOST_TEST((empty.CoordIndex[k] == given[k]), "triple " << k);

    // The container by itself, with the two ends of the 16-bit range: 65535 must come back
    // positive, and not as -1.
    Index_Triples narrow;
    narrow.push_back({1, 65535, 0});
    BOOST_TEST((narrow[0] == std::array<int32_t, 3>{1, 65535, 0}));
    narrow.clear();
    BOOST_TEST(narrow.empty());
}

namespace {

// The last block of a face set's record holds its triples' count and the triples (12 bytes
// each), that of a point list its points' count and the points (24 bytes each): the count put
// at its place from the record's end, the block's length left as written.
std::vector<uint8_t> with_last_count(std::vector<uint8_t> bytes, std::size_t entries, std::size_t entry_bytes,
                                     uint32_t count) {
    // For 12 triples of 12 bytes the count starts 144 + 4 = 148 bytes before the end. The record
    // must be at least that long, or the unsigned subtraction wraps round. The vector is taken by
    // value, so the caller's bytes stay as written for the next case.
    const std::size_t at = bytes.size() - entries * entry_bytes - 4;
    // Lowest byte first: a count of 13 is written as 13, 0, 0, 0.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(count >> (8 * i));
    return bytes;
}

} // namespace

// A count read from a record must be checked against the bytes that are there before anything is
// read by it. A smaller count is accepted and gives the leading entries; one entry too many must
// throw.
BOOST_AUTO_TEST_CASE(a_face_set_or_point_list_count_the_record_cannot_hold_is_refused) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(cube_points + cube_triangles) == 0);
    auto* set = model.get<Ifc_Triangulated_Face_Set>(2);
    auto* list = model.get<Ifc_Cartesian_Point_List_3D>(1);
    BOOST_REQUIRE(set != nullptr && list != nullptr);
    const std::vector<uint8_t> set_bytes = cache_bytes(*set), list_bytes = cache_bytes(*list);
    struct Case {
        const char* name;
        bool set;
        uint32_t count;
        int read; // entries read back, or -1: refused
    };
    // Thirteen triples need 156 bytes where 144 are left, and nine points need 216 where 192 are
    // left. The largest count would need 25,769,803,764 bytes, more than 32 bits can express, so
    // the size has to be worked out in a wider type. A count of all ones differs by type: for
    // triples it is negative and reads as none, for points it is a huge number and is refused.
    const Case cases[] = {
        {"triples as written", true, 12, 12},
        {"fewer triples than written", true, 5, 5},
        {"one triple past the record", true, 13, -1},
        {"the largest count", true, 0x7fffffffu, -1},
        {"a count of all ones (negative)", true, 0xffffffffu, 0},
        {"no triples", true, 0, 0},
        {"points as written", false, 8, 8},
        {"fewer points than written", false, 3, 3},
        {"one point past the record", false, 9, -1},
        {"a count of all ones", false, 0xffffffffu, -1},
        {"no points", false, 0, 0},
    };
    for (const Case& c : cases) {
        BOOST_TEST_CONTEXT(c.name) {
            if (c.set) {
                Ifc_Triangulated_Face_Set empty;
                const std::vector<uint8_t> bytes = with_last_count(set_bytes, 12, 12, c.count);
                if (c.read < 0) {
                    // The object that failed to read is dropped here; nothing is claimed about
                    // what it holds after the exception.
                    BOOST_CHECK_THROW(read_cache_bytes(empty, bytes), KvReadException);
                    continue;
                }
                read_cache_bytes(empty, bytes);
                BOOST_REQUIRE(empty.CoordIndex.size() == static_cast<std::size_t>(c.read));
                for (int k = 0; k < c.read; ++k)
                    BOOST_TEST((empty.CoordIndex[k] == set->CoordIndex[k]), "triple " << k);
            } else {
                Ifc_Cartesian_Point_List_3D empty;
                const std::vector<uint8_t> bytes = with_last_count(list_bytes, 8, 24, c.count);
                if (c.read < 0) {
                    BOOST_CHECK_THROW(read_cache_bytes(empty, bytes), KvReadException);
                    continue;
                }
                read_cache_bytes(empty, bytes);
                BOOST_REQUIRE(empty.point_count() == static_cast<uint32_t>(c.read));
                for (int k = 0; k < c.read; ++k) {
                    const OpenGL::Vector3d got = empty.point(k), was = list->point(k);
                    BOOST_TEST((got.x == was.x && got.y == was.y && got.z == was.z), "point " << k);
                }
            }
        }
    }
}

BOOST_AUTO_TEST_CASE(point_list_survives_the_cache_in_order) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(cube_points) == 0);
    auto* list = model.get<Ifc_Cartesian_Point_List_3D>(1);
    BOOST_REQUIRE(list != nullptr);
    Ifc_Cartesian_Point_List_3D empty;
    BOOST_TEST(cache_round_trips(*list, empty));
    BOOST_REQUIRE(empty.point_count() == 8u);
    // point() counts from 0, so 6 is the seventh point of the file, (1,1,1), and 7 is the eighth,
    // (0,1,1).
    BOOST_TEST(empty.point(6).x == 1.0);
    BOOST_TEST(empty.point(7).y == 1.0);
}

// One face set can be used from several threads at a time, so build_mesh has to let one caller
// build and the others find the mesh done. Otherwise faces could be added twice or the linked list
// damaged. The test can fail to show such an error on a given run, as it depends on how the
// threads meet.
BOOST_AUTO_TEST_CASE(shared_face_set_is_built_once_by_concurrent_builders) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(cube_points + cube_quads) == 0);
    auto* set = model.get<Ifc_Polygonal_Face_Set>(17);
    BOOST_REQUIRE(set != nullptr);
    std::vector<std::thread> builders;
    for (int i = 0; i < 4; ++i)
        builders.emplace_back([set] { set->build_mesh(); });
    // The mesh is read after all threads have ended, so the check itself does not race with a
    // builder.
    for (std::thread& t : builders)
        t.join();
    BOOST_TEST(set->mesh().face_count == 12u);
}

// The second entry of the texture map is (2,9,3), but there are four texture vertices. The bad
// index must cost that corner its coordinates and nothing more: the triangle stays, textured, with
// its other corners right.
BOOST_AUTO_TEST_CASE(texture_map_gives_each_corner_its_coordinates_and_skips_bad_indexes) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1.,0.,0.),(0.,1.,0.),(1.,1.,0.)),$);\n"
                             "#2=IFCTRIANGULATEDFACESET(#1,$,.F.,((1,2,3),(2,4,3)),$);\n"
                             "#3=IFCPIXELTEXTURE(.T.,.T.,'MODULATE',$,$,1,1,3,(\"0FF0000\"));\n"
                             "#4=IFCTEXTUREVERTEXLIST(((0.,0.),(1.,0.),(0.,1.),(1.,1.)));\n"
                             "#5=IFCINDEXEDTRIANGLETEXTUREMAP((#3),#2,#4,((1,2,3),(2,9,3)));\n"
                             "#6=IFCTRIANGULATEDFACESET(#1,$,.F.,((1,2,3)),$);\n"
                             "#7=IFCINDEXEDTRIANGLETEXTUREMAP((),#6,#4,((1,2,3)));\n") == 0);
    auto* set = model.get<Ifc_Triangulated_Face_Set>(2);
    auto* plain = model.get<Ifc_Triangulated_Face_Set>(6);
    BOOST_REQUIRE(set != nullptr);
    BOOST_REQUIRE(plain != nullptr);
    // As with colours, the map names the set in the file and the load links the set back to the
    // map.
    BOOST_TEST(set->texture_map == model.get<Ifc_Indexed_Triangle_Texture_Map>(5));
    set->build_mesh();
    BOOST_REQUIRE(set->mesh().face_count == 2u);
    BOOST_TEST(set->mesh().textured == 1);
    // The last face made is the first of the list: triple 2, whose second index is bad.
    const OpenGL::Face* second = set->mesh().first_face;
    BOOST_TEST(second->texture() == model.get<Ifc_Surface_Texture>(3));
    const OpenGL::Face_Texture uv = second->texture_coordinates();
    // Corner 0 takes texture vertex 2, which is (1,0). The index 9 finds nothing, so corner 1
    // stays at (0,0).
    BOOST_TEST((uv.uv0.x == 1 && uv.uv0.y == 0));
    BOOST_TEST((uv.uv1.x == 0 && uv.uv1.y == 0));
    BOOST_TEST(
        (second->next->texture_coordinates().uv2.x == 0 && second->next->texture_coordinates().uv2.y == 1));
    // This map has an empty list of textures. Its coordinates are then of no use: the triangle is
    // made, but neither it nor the mesh counts as textured.
    plain->build_mesh();
    BOOST_TEST(plain->mesh().face_count == 1u);
    BOOST_TEST(plain->mesh().textured == 0);
    BOOST_TEST(plain->mesh().first_face->texture() == nullptr);
}

BOOST_AUTO_TEST_CASE(sample_face_sets_give_closed_coloured_meshes) {
    {
        Model_Fixture model;
        BOOST_REQUIRE(
            load_sample(model, "buildingSMART-IFC4.3.x-sample-models/polygonal-face-tessellation.ifc") == 0);
        auto* set = model.get<Ifc_Polygonal_Face_Set>(27);
        BOOST_REQUIRE(set != nullptr);
        set->build_mesh();
        BOOST_TEST(set->mesh().face_count > 0u);
        // Every edge must be shared with a neighbouring face, with corners matched within 1e-6.
        BOOST_TEST(unpaired_edges(set->mesh(), 1e-6) == 0);
        BOOST_TEST(set->mesh().colour_map == nullptr);
        BOOST_TEST(!set->explicit_colour.set);
    }
    Model_Fixture model;
    BOOST_REQUIRE(
        load_sample(model, "buildingSMART-IFC4.3.x-sample-models/tessellation-with-individual-colors.ifc") ==
        0);
    auto* set = model.get<Ifc_Triangulated_Face_Set>(201);
    BOOST_REQUIRE(set != nullptr);
    set->build_mesh();
    BOOST_TEST(set->mesh().face_count == 12u);
    BOOST_TEST(mesh_is_closed(set->mesh()));
    // The tolerance of 1 on 2e9 is a relative error of 5e-10, which leaves room for rounding in
    // sums of large products.
    BOOST_TEST(std::fabs(std::fabs(mesh_volume(set->mesh())) - 2e9) < 1);
    BOOST_REQUIRE(set->mesh().colour_map != nullptr);
    BOOST_TEST(set->mesh().colour_map->colours.size() == 3u);
    BOOST_TEST(set->mesh().colour_map->colours[1].green == 127);
}

namespace {
// The cube's triangles or quads listed again: `repeat` more listings of the same records or of
// the same corners, and what the set's mesh then holds.
struct Repeat_Case {
    // Shown by the operator below when a case fails.
    const char* name;
    std::string records; // after the cube's points
    uint32_t set;
    uint32_t triangles;
};
// Boost's data tests print the sample of a case, so the row type needs this operator.
std::ostream& operator<<(std::ostream& out, const Repeat_Case& c) {
    return out << c.name;
}

// The separator goes between the copies and not before the first, so the result can stand directly
// inside brackets. With times at 0 it is empty.
std::string repeated(const std::string& text, int times, const char* between) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += (i == 0 ? "" : between) + text;
    return out;
}

// Without the outer brackets, so that a case can put further triples before or after it.
const std::string cube_triangle_list = "(1,3,2),(1,4,3),(5,6,7),(5,7,8),(1,2,6),(1,6,5),(2,3,7),(2,7,6),"
                                       "(3,4,8),(3,8,7),(4,1,5),(4,5,8)";
const std::string cube_quad_refs = "#11,#12,#13,#14,#15,#16";
const std::string cube_quad_records =
    cube_quads.substr(0, cube_quads.find("#17=")); // the six faces without their set

// A triangle is the same if its corners follow in the same turn from any start: (3,2,1) and
// (2,1,3) repeat (1,3,2), while (1,2,3) is its back and adds one, giving 13. A reversed quad adds
// two, giving 14. The quad with a hole has 4 + 3 = 7 corners, and joining the hole to the outline
// makes 7 + 2 - 2 = 7 triangles. In the colour case the first listing has colour 1 and the
// thirteenth colour 2, so both stay.
const std::vector<Repeat_Case> repeat_cases = {
    {"triangles listed 400 times",
     "#2=IFCTRIANGULATEDFACESET(#1,$,.T.,(" + repeated(cube_triangle_list, 400, ",") + "),$);\n", 2, 12},
    {"triangles listed again from another corner",
     "#2=IFCTRIANGULATEDFACESET(#1,$,.T.,(" + cube_triangle_list + ",(3,2,1),(2,1,3),(4,3,1),(8,5,7)),$);\n",
     2, 12},
    // The other way round is the triangle's back: it stays.
    {"a triangle listed the other way round",
     "#2=IFCTRIANGULATEDFACESET(#1,$,.T.,(" + cube_triangle_list + ",(1,2,3)),$);\n", 2, 13},
    {"a triangle of other colours listed again",
     "#2=IFCTRIANGULATEDFACESET(#1,$,.T.,(" + cube_triangle_list +
         ",(1,3,2)),$);\n#3=IFCCOLOURRGBLIST(((1.,0.,0.),(0.,1.,0.)));\n"
         "#4=IFCINDEXEDCOLOURMAP(#2,$,#3,(1,1,1,1,1,1,1,1,1,1,1,1,2));\n",
     2, 13},
    // A network's listing left out by its flag leaves the later one to be made.
    {"a network's triangle left out, then listed again",
     "#2=IFCTRIANGULATEDIRREGULARNETWORK(#1,$,.F.,((1,3,2)," + cube_triangle_list +
         "),$,(-1,0,0,0,0,0,0,0,0,0,0,0,0));\n",
     2, 12},
    {"face records listed 400 times",
     cube_quad_records + "#17=IFCPOLYGONALFACESET(#1,.T.,(" + repeated(cube_quad_refs, 400, ",") + "),$);\n",
     17, 12},
    {"faces of the same corners from another corner",
     cube_quad_records +
         "#21=IFCINDEXEDPOLYGONALFACE((3,2,1,4));\n#22=IFCINDEXEDPOLYGONALFACE((7,8,5,6));\n"
         "#17=IFCPOLYGONALFACESET(#1,.T.,(" +
         cube_quad_refs + ",#21,#22),$);\n",
     17, 12},
    {"a face the other way round",
     cube_quad_records + "#21=IFCINDEXEDPOLYGONALFACE((1,2,3,4));\n#17=IFCPOLYGONALFACESET(#1,.T.,(" +
         cube_quad_refs + ",#21),$);\n",
     17, 14},
    // Its hole makes it another face.
    {"a face of the same corners with a hole",
     cube_quad_records +
         "#21=IFCINDEXEDPOLYGONALFACEWITHVOIDS((1,4,3,2),((9,10,11)));\n#17=IFCPOLYGONALFACESET(#1,.T.,(" +
         cube_quad_refs + ",#21),$);\n",
     17, 12 + 7},
};
} // namespace

// A set listing its faces again (by record or by the same corners in the same turn) makes each
// face once, whatever the listings, and pays for it once: the mesh is the cube's. The back of a
// face, a repeat of another colour and a face with a hole are faces of their own.
BOOST_DATA_TEST_CASE(faces_listed_again_are_made_once, bdata::make(repeat_cases), c) {
    Model_Fixture model;
    // The cube's points and three inside its bottom, for the hole.
    BOOST_REQUIRE(
        model.load("#1=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1.,0.,0.),(1.,1.,0.),(0.,1.,0.),(0.,0.,1.),"
                   "(1.,0.,1.),(1.,1.,1.),(0.,1.,1.),(.2,.2,0.),(.6,.2,0.),(.2,.6,0.)),$);\n" +
                   c.records) == 0);
    // Fetched by the common base class, because the cases use triangulated sets, a network and
    // polygonal sets.
    auto* set = model.get<Ifc_Tessellated_Face_Set>(c.set);
    BOOST_REQUIRE(set != nullptr);
    // Room for the faces once: a face listed again takes nothing more of the faces' budget.
    const Swept_Faces_Budget faces(c.triangles, 20);
    // Must run while the budget object above is alive.
    set->build_mesh();
    BOOST_TEST(set->mesh().face_count == c.triangles);
    // Only the cases that end as the plain cube are checked for closure and volume; the others
    // have extra faces lying on its sides.
    if (c.triangles == 12) {
        BOOST_TEST(mesh_is_closed(set->mesh()));
        BOOST_TEST(std::fabs(std::fabs(mesh_volume(set->mesh())) - 1.0) < 1e-9);
    }
}

BOOST_AUTO_TEST_SUITE_END()
