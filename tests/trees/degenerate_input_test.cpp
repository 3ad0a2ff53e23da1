// The small building with records that say something no writer means: alignment segments of a
// negative length, bodies that make no faces from what they are given (a profile without area, a
// depth of 0, triangles and loops whose points coincide), and a body of more faces than a file of
// its size may have. The load draws what can be drawn and its parts-left-out message names each
// such record or product; sound records are not named.
#include "trees_test_support.h"

#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"

#include "core/ui_services.h"
#include "model/geometry/ifc_alignment_layouts.h"
#include "model/geometry/ifc_alignments.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "step/generated/ifc_entity_types.h"
#include "step/ifc_file.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

using namespace trees_test;
namespace bdata = boost::unit_test::data;

namespace {

struct Loaded_Input : Told_Load {
    Loaded_Input() : Told_Load(u"degenerate.ifc") {}
};

// Each occurrence of {key} in text replaced by value.
std::string filled(std::string text, const std::string& key, const std::string& value) {
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    return text;
}

std::string with_schema(std::string text, const char* schema) {
    const std::string old = "FILE_SCHEMA(('IFC4'))";
    const std::size_t at = text.find(old);
    BOOST_TEST_REQUIRE(at != std::string::npos);
    return text.replace(at, old.size(), std::string("FILE_SCHEMA(('") + schema + "'))");
}

// An IFC4X3 track: a horizontal layout of three lines (100, {H}, 100) with a vertical layout of one
// constant gradient over {V}, and the alignment's own axis, an arc cut from a circle over {C}.
std::string ifc4x3_track(const std::string& h, const std::string& v, const std::string& c) {
    std::string records =
        "#600=IFCALIGNMENT('2Xj8ZrZ0nB8fKq2b8d0600',#5,'Track',$,$,#40,#634,$);\n"
        "#601=IFCRELAGGREGATES('2Xj8ZrZ0nB8fKq2b8d0601',#5,$,$,#41,(#600));\n"
        "#602=IFCALIGNMENTHORIZONTAL('2Xj8ZrZ0nB8fKq2b8d0602',#5,$,$,$,#40,$);\n"
        "#603=IFCALIGNMENTVERTICAL('2Xj8ZrZ0nB8fKq2b8d0603',#5,$,$,$,#40,$);\n"
        "#604=IFCRELNESTS('2Xj8ZrZ0nB8fKq2b8d0604',#5,$,$,#600,(#602,#603));\n"
        "#610=IFCCARTESIANPOINT((0.,0.));\n"
        "#611=IFCALIGNMENTHORIZONTALSEGMENT($,$,#610,0.,0.,0.,100.,$,.LINE.);\n"
        "#612=IFCALIGNMENTSEGMENT('2Xj8ZrZ0nB8fKq2b8d0612',#5,$,$,$,#40,$,#611);\n"
        "#613=IFCCARTESIANPOINT((100.,0.));\n"
        "#614=IFCALIGNMENTHORIZONTALSEGMENT($,$,#613,0.,0.,0.,{H},$,.LINE.);\n"
        "#615=IFCALIGNMENTSEGMENT('2Xj8ZrZ0nB8fKq2b8d0615',#5,$,$,$,#40,$,#614);\n"
        "#616=IFCCARTESIANPOINT((150.,0.));\n"
        "#617=IFCALIGNMENTHORIZONTALSEGMENT($,$,#616,0.,0.,0.,100.,$,.LINE.);\n"
        "#618=IFCALIGNMENTSEGMENT('2Xj8ZrZ0nB8fKq2b8d0618',#5,$,$,$,#40,$,#617);\n"
        "#619=IFCRELNESTS('2Xj8ZrZ0nB8fKq2b8d0619',#5,$,$,#602,(#612,#615,#618));\n"
        "#620=IFCALIGNMENTVERTICALSEGMENT($,$,0.,{V},0.,0.01,0.01,$,.CONSTANTGRADIENT.);\n"
        "#621=IFCALIGNMENTSEGMENT('2Xj8ZrZ0nB8fKq2b8d0621',#5,$,$,$,#40,$,#620);\n"
        "#622=IFCRELNESTS('2Xj8ZrZ0nB8fKq2b8d0622',#5,$,$,#603,(#621));\n"
        "#630=IFCCIRCLE(#62,100.);\n"
        "#631=IFCCURVESEGMENT(.CONTINUOUS.,#62,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE({C}),#630);\n"
        "#632=IFCCOMPOSITECURVE((#631),.F.);\n"
        "#633=IFCSHAPEREPRESENTATION(#25,'Axis','Curve2D',(#632));\n"
        "#634=IFCPRODUCTDEFINITIONSHAPE($,$,(#633));\n";
    records = filled(filled(filled(records, "{H}", h), "{V}", v), "{C}", c);
    return with_schema(small_building_with(records), "IFC4X3_ADD2");
}

// An IFC4X1 road: a horizontal layout of two lines (100, {H}) under a vertical line over {V}.
std::string ifc4x1_road(const std::string& h, const std::string& v, const std::string&) {
    std::string records = "#700=IFCALIGNMENT('2Xj8ZrZ0nB8fKq2b8d0700',#5,'Road',$,$,#40,$,#701,$);\n"
                          "#701=IFCALIGNMENTCURVE(#702,#710,$);\n"
                          "#702=IFCALIGNMENT2DHORIZONTAL(0.,(#703,#706));\n"
                          "#703=IFCALIGNMENT2DHORIZONTALSEGMENT(.F.,$,$,#704);\n"
                          "#704=IFCLINESEGMENT2D(#60,0.,100.);\n"
                          "#705=IFCCARTESIANPOINT((100.,0.));\n"
                          "#706=IFCALIGNMENT2DHORIZONTALSEGMENT(.T.,$,$,#707);\n"
                          "#707=IFCLINESEGMENT2D(#705,0.,{H});\n"
                          "#710=IFCALIGNMENT2DVERTICAL((#711));\n"
                          "#711=IFCALIGNMENT2DVERSEGLINE(.F.,$,$,0.,{V},0.,0.01);\n"
                          "#712=IFCRELAGGREGATES('2Xj8ZrZ0nB8fKq2b8d0712',#5,$,$,#41,(#700));\n";
    records = filled(filled(records, "{H}", h), "{V}", v);
    return with_schema(small_building_with(records), "IFC4X1");
}

// Every point the alignments and their layouts draw, in order.
std::vector<OpenGL::Vector3d> drawn_points(const Loaded_Input& loaded) {
    std::vector<OpenGL::Vector3d> points;
    const auto add = [&points](const Ifc_Product* product) {
        if (product == nullptr) return;
        for (const auto& solid : product->solids)
            for (const OpenGL::Vector3d& p : solid->edges.points())
                points.push_back(p);
    };
    for (const Ifc_Tree_Node* node : nodes_of_type(loaded.tree, IfcAlignment)) {
        const auto* alignment = dynamic_cast<const Ifc_Alignment*>(node->get_product());
        BOOST_TEST_REQUIRE(alignment != nullptr);
        add(alignment);
        add(alignment->horizontal);
        add(alignment->vertical);
    }
    return points;
}

struct Length_Row {
    const char* what;
    std::string (*fixture)(const std::string& h, const std::string& v, const std::string& c);
    const char* h;
    const char* v;
    const char* c;
    const char* named; // the line the message holds; empty when no length is named
};
std::ostream& operator<<(std::ostream& out, const Length_Row& row) {
    return out << row.what;
}

const Length_Row length_rows[] = {
    {"IFC4X3 horizontal segment", ifc4x3_track, "-50.", "250.", "50.",
     "#614 IfcAlignmentHorizontalSegment: its SegmentLength is written as -50, below 0; it is read as 50."},
    {"IFC4X3 vertical segment", ifc4x3_track, "50.", "-250.", "50.",
     "#620 IfcAlignmentVerticalSegment: its HorizontalLength is written as -250, below 0; it is read as "
     "250."},
    {"IFC4X3 curve segment run backwards", ifc4x3_track, "50.", "250.", "-50.", ""},
    {"IFC4X1 line segment", ifc4x1_road, "-50.", "150.", "",
     "#707 IfcLineSegment2D: its SegmentLength is written as -50, below 0; it is read as 50."},
    {"IFC4X1 vertical line", ifc4x1_road, "50.", "-150.", "",
     "#711 IfcAlignment2DVerSegLine: its HorizontalLength is written as -150, below 0; it is read as 150."},
};

// The small building with one record replaced (old empty: none) and records added.
struct Body_Row {
    const char* what;
    const char* old;
    const char* replacement;
    const char* added;
    const char* named; // what the message says; empty when it names no product without faces
};
std::ostream& operator<<(std::ostream& out, const Body_Row& row) {
    return out << row.what;
}

const char* const wall_body = "#65=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#64));";
const char* const wall_without_faces = "#70 IfcWall 'Wall A' has no faces: its ";

const Body_Row body_rows[] = {
    {"a rectangle of no size", "#63=IFCRECTANGLEPROFILEDEF(.AREA.,'Wall 5000 x 200',#62,5000.,200.);",
     "#63=IFCRECTANGLEPROFILEDEF(.AREA.,'Wall 0 x 0',#62,0.,0.);", "", "IfcExtrudedAreaSolid makes none"},
    {"a rectangle 0 wide, drawn as a sheet",
     "#63=IFCRECTANGLEPROFILEDEF(.AREA.,'Wall 5000 x 200',#62,5000.,200.);",
     "#63=IFCRECTANGLEPROFILEDEF(.AREA.,'Wall 5000 x 0',#62,5000.,0.);", "", ""},
    {"an extrusion 0 deep", "#64=IFCEXTRUDEDAREASOLID(#63,#23,#21,3000.);",
     "#64=IFCEXTRUDEDAREASOLID(#63,#23,#21,0.);", "", "IfcExtrudedAreaSolid makes none"},
    {"triangles along a line", wall_body, "#65=IFCSHAPEREPRESENTATION(#25,'Body','Tessellation',(#201));",
     "#200=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1000.,0.,0.),(2000.,0.,0.)));\n"
     "#201=IFCTRIANGULATEDFACESET(#200,$,.T.,((1,2,3),(3,2,1)),$);\n",
     "IfcTriangulatedFaceSet makes none"},
    {"polygons of one point", wall_body, "#65=IFCSHAPEREPRESENTATION(#25,'Body','Tessellation',(#201));",
     "#200=IFCCARTESIANPOINTLIST3D(((5.,5.,5.),(5.,5.,5.),(5.,5.,5.),(5.,5.,5.)));\n"
     "#201=IFCPOLYGONALFACESET(#200,.T.,(#202,#203),$);\n#202=IFCINDEXEDPOLYGONALFACE((1,2,3));\n"
     "#203=IFCINDEXEDPOLYGONALFACE((1,2,3,4));\n",
     "IfcPolygonalFaceSet makes none"},
    {"a B-rep of collapsed loops", wall_body, "#65=IFCSHAPEREPRESENTATION(#25,'Body','Brep',(#201));",
     "#201=IFCFACETEDBREP(#202);\n#202=IFCCLOSEDSHELL((#203,#206));\n#203=IFCFACE((#204));\n"
     "#204=IFCFACEOUTERBOUND(#205,.T.);\n#205=IFCPOLYLOOP((#20,#20,#20));\n#206=IFCFACE((#207));\n"
     "#207=IFCFACEOUTERBOUND(#208,.T.);\n#208=IFCPOLYLOOP((#20,#67,#20,#67));\n",
     "IfcFacetedBrep makes none"},
    {"the small building", "", "", "", ""},
    {"a sound body beside one 0 deep", wall_body,
     "#65=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#64,#300));",
     "#300=IFCEXTRUDEDAREASOLID(#63,#23,#21,0.);\n", ""},
    {"an opening 0 deep in the wall", "", "",
     "#300=IFCEXTRUDEDAREASOLID(#63,#23,#21,0.);\n"
     "#301=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#300));\n"
     "#302=IFCPRODUCTDEFINITIONSHAPE($,$,(#301));\n"
     "#303=IFCOPENINGELEMENT('2Xj8ZrZ0nB8fKq2b8d0303',#5,'Gap',$,$,#69,#302,$,.OPENING.);\n"
     "#304=IFCRELVOIDSELEMENT('2Xj8ZrZ0nB8fKq2b8d0304',#5,$,$,#70,#303);\n",
     ""},
    {"a space without shape and a note drawn as a line", "", "",
     "#310=IFCSPACE('2Xj8ZrZ0nB8fKq2b8d0310',#5,'Room',$,$,#44,$,$,.ELEMENT.,.INTERNAL.,$);\n"
     "#311=IFCRELAGGREGATES('2Xj8ZrZ0nB8fKq2b8d0311',#5,$,$,#45,(#310));\n#312=IFCPOLYLINE((#20,#86));\n"
     "#313=IFCSHAPEREPRESENTATION(#25,'Annotation','Curve2D',(#312));\n"
     "#314=IFCPRODUCTDEFINITIONSHAPE($,$,(#313));\n"
     "#315=IFCANNOTATION('2Xj8ZrZ0nB8fKq2b8d0315',#5,'Note',$,$,#44,#314);\n"
     "#316=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0316',#5,$,$,(#315),#45);\n",
     ""},
};

} // namespace

BOOST_AUTO_TEST_SUITE(degenerate_input)

// A body whose input is degenerate builds an empty mesh: the wall was simply missing from the view
// and the lists' boxes, without a word. It is now named with the item that made no faces; what is
// drawn beside it, an opening's body, a space without shape and a note drawn as lines name nothing.
BOOST_DATA_TEST_CASE(a_product_whose_body_makes_no_faces_is_named, bdata::make(body_rows), row) {
    std::string text = small_building_with(row.added);
    if (*row.old != 0) {
        const std::size_t at = text.find(row.old);
        BOOST_TEST_REQUIRE(at != std::string::npos, row.old);
        text.replace(at, std::string(row.old).size(), row.replacement);
    }
    Loaded_Input loaded;
    BOOST_REQUIRE(loaded.load_text(text) == model_load_ok);
    const std::string said = loaded.said();
    if (*row.named == 0) {
        BOOST_TEST(said.find("has no faces") == std::string::npos, said);
        return;
    }
    BOOST_TEST(said.find(std::string(wall_without_faces) + row.named) != std::string::npos, said);
    // Only the wall: the slab has its faces.
    BOOST_TEST(said.find("Floor slab' has no faces") == std::string::npos, said);
}

// A layout's segment lengths are never negative, and the distances along it add them up: one
// written below 0 ran the later segments' distances backwards (the segments after it lost their
// stations, a vertical segment its heights) without a word. It is now read as its size, drawn as
// the file with the positive length draws, and named. A curve segment's negative length runs its
// parent curve backwards, as its writers mean, and names nothing.
BOOST_DATA_TEST_CASE(a_negative_alignment_segment_length_is_read_as_its_size_and_named,
                     bdata::make(length_rows), row) {
    Loaded_Input sound, written;
    BOOST_REQUIRE(sound.load_text(row.fixture("50.", *row.v == '-' ? row.v + 1 : row.v, "50.")) ==
                  model_load_ok);
    BOOST_REQUIRE(written.load_text(row.fixture(row.h, row.v, row.c)) == model_load_ok);
    const std::string said = written.said();
    BOOST_TEST(sound.said().find("below 0") == std::string::npos, sound.said());
    if (*row.named == 0) {
        BOOST_TEST(said.find("below 0") == std::string::npos, said);
        return;
    }
    BOOST_TEST(said.find(row.named) != std::string::npos, said);
    const std::vector<OpenGL::Vector3d> expected = drawn_points(sound), got = drawn_points(written);
    BOOST_TEST_REQUIRE(expected.size() >= 4u);
    BOOST_TEST_REQUIRE(got.size() == expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        BOOST_TEST((std::fabs(got[i].x - expected[i].x) <= 1e-9 &&
                    std::fabs(got[i].y - expected[i].y) <= 1e-9 &&
                    std::fabs(got[i].z - expected[i].z) <= 1e-9),
                   "point " << i << ": (" << got[i].x << ", " << got[i].y << ", " << got[i].z << ") for ("
                            << expected[i].x << ", " << expected[i].y << ", " << expected[i].z << ")");
}

// A wall of 800 revolutions of a circle, some 2,100,000 faces, more than the 2,000,000 the swept
// solids of a small file may have together. Its copy in the view failed and the wall was missing
// without a word; it is now named with the reason, and the slab beside it is drawn.
BOOST_AUTO_TEST_CASE(a_body_past_the_faces_of_its_file_is_named_with_the_reason) {
    std::string records = "#300=IFCCIRCLEPROFILEDEF(.AREA.,$,#301,100.);\n#301=IFCAXIS2PLACEMENT2D(#302,$);\n"
                          "#302=IFCCARTESIANPOINT((1000.,0.));\n#303=IFCAXIS1PLACEMENT(#20,#304);\n"
                          "#304=IFCDIRECTION((0.,1.,0.));\n";
    std::string items;
    for (int i = 0; i < 800; ++i) {
        const std::string ref = "#" + std::to_string(400 + i);
        records += ref + "=IFCREVOLVEDAREASOLID(#300,#23,#303,360.);\n";
        items += (i == 0 ? "" : ",") + ref;
    }
    std::string text = small_building_with(records);
    const std::size_t at = text.find(wall_body);
    BOOST_TEST_REQUIRE(at != std::string::npos);
    text.replace(at, std::string(wall_body).size(),
                 "#65=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(" + items + "));");
    Loaded_Input loaded;
    BOOST_REQUIRE(loaded.load_text(text) == model_load_ok);
    const std::string said = loaded.said();
    BOOST_TEST(said.find("#70 IfcWall 'Wall A' is not built: A revolution of ") != std::string::npos, said);
    BOOST_TEST(said.find("faces the swept solids of a file of") != std::string::npos, said);
    const std::vector<Ifc_Tree_Node*> slabs = nodes_of_type(loaded.tree, IfcSlab);
    BOOST_TEST_REQUIRE(slabs.size() == 1u);
    BOOST_TEST(slabs[0]->get_product()->has_geometry());
}

BOOST_AUTO_TEST_SUITE_END()
