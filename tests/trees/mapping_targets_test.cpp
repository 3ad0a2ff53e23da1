// Mapped items placed through their mapping targets, loaded whole: a target that scales each axis
// by its own factor, and targets that give only some of their axes, place the map's mesh where
// an extrusion of the same box lies, which the loader builds as the product's own copy.
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"
#include "trees_test_support.h"

#include "core/ui_services.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "platform/unicode_string.h"
#include "step/ifc_file.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

// A project in metres with two walls: "Mapped" places a unit cube (x and y from -0.5 to 0.5,
// z from 0 to 1) through a mapped item whose target is record #50, "Built" is an extrusion
// whose rectangle, placement and depth give the box that target should place it in.
struct Target_Row {
    const char* name;
    const char* target; // #50 and the records it names, #51 to #59
    const char* built;  // #60 the rectangle, #61 its placement, #62 the depth
};

std::ostream& operator<<(std::ostream& os, const Target_Row& row) {
    return os << row.name;
}

const Target_Row target_rows[] = {
    {"non-uniform scales 2, 3, 4 turned by Axis1 and moved",
     "#51=IFCDIRECTION((0.,1.,0.));\n#52=IFCCARTESIANPOINT((10.,0.,0.));\n"
     "#50=IFCCARTESIANTRANSFORMATIONOPERATOR3DNONUNIFORM(#51,$,#52,2.,$,3.,4.);\n",
     "#63=IFCCARTESIANPOINT((10.,0.));\n#61=IFCAXIS2PLACEMENT2D(#63,$);\n"
     "#60=IFCRECTANGLEPROFILEDEF(.AREA.,$,#61,3.,2.);\n#62=IFCEXTRUDEDAREASOLID(#60,$,#12,4.);\n"},
    {"non-uniform with Scale2 left out",
     "#50=IFCCARTESIANTRANSFORMATIONOPERATOR3DNONUNIFORM($,$,#3,0.5,$,$,3.);\n",
     "#60=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,0.5,0.5);\n#62=IFCEXTRUDEDAREASOLID(#60,$,#12,3.);\n"},
    {"Axis1 alone at 45 degrees turns the cube, Scale 2",
     "#51=IFCDIRECTION((1.,1.,0.));\n#50=IFCCARTESIANTRANSFORMATIONOPERATOR3D(#51,$,#3,2.,$);\n",
     "#63=IFCDIRECTION((1.,1.));\n#64=IFCCARTESIANPOINT((0.,0.));\n#61=IFCAXIS2PLACEMENT2D(#64,#63);\n"
     "#60=IFCRECTANGLEPROFILEDEF(.AREA.,$,#61,2.,2.);\n#62=IFCEXTRUDEDAREASOLID(#60,$,#12,2.);\n"},
    {"Axis3 alone along X stands the cube on its side",
     "#51=IFCDIRECTION((1.,0.,0.));\n#50=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#3,1.,#51);\n",
     "#63=IFCCARTESIANPOINT((0.5,0.));\n#61=IFCAXIS2PLACEMENT2D(#63,$);\n"
     "#60=IFCRECTANGLEPROFILEDEF(.AREA.,$,#61,1.,1.);\n#64=IFCCARTESIANPOINT((0.,0.,-0.5));\n"
     "#65=IFCAXIS2PLACEMENT3D(#64,$,$);\n#62=IFCEXTRUDEDAREASOLID(#60,#65,#12,1.);\n"},
    {"Axis2 not orthogonal to Axis1 is made so",
     "#51=IFCDIRECTION((0.,1.,0.));\n#53=IFCDIRECTION((-1.,1.,0.));\n"
     "#50=IFCCARTESIANTRANSFORMATIONOPERATOR3D(#51,#53,#3,1.,$);\n",
     "#60=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,1.);\n#62=IFCEXTRUDEDAREASOLID(#60,$,#12,1.);\n"},
};

std::string two_walls(const Target_Row& row) {
    return std::string("ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
                       "FILE_NAME('','',(''),(''),'','','');\nFILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;\n"
                       "#1=IFCPROJECT('0$WU4A9R19$vKWO$AdOnKA',$,'Project',$,$,$,$,(#2),#9);\n"
                       "#9=IFCUNITASSIGNMENT((#8));\n#8=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n"
                       "#2=IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,1.E-5,#4,$);\n"
                       "#3=IFCCARTESIANPOINT((0.,0.,0.));\n#4=IFCAXIS2PLACEMENT3D(#3,$,$);\n"
                       "#5=IFCBUILDING('39t4Pu3nTC4ekXYRIHJB9W',$,'Building',$,$,#6,$,$,$,$,$,$);\n"
                       "#6=IFCLOCALPLACEMENT($,#4);\n"
                       "#7=IFCRELAGGREGATES('091a6ewbvCMQ2Vyiqspa7a',$,$,$,#1,(#5));\n"
                       "#10=IFCRELCONTAINEDINSPATIALSTRUCTURE('3Sa3dTJGn0H8TQIGiuGQd5',$,$,$,(#20,#30),#5);\n"
                       "#11=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,1.);\n#12=IFCDIRECTION((0.,0.,1.));\n"
                       "#13=IFCEXTRUDEDAREASOLID(#11,$,#12,1.);\n"
                       "#14=IFCSHAPEREPRESENTATION(#2,'Body','SweptSolid',(#13));\n"
                       "#15=IFCREPRESENTATIONMAP(#4,#14);\n#16=IFCMAPPEDITEM(#15,#50);\n"
                       "#17=IFCSHAPEREPRESENTATION(#2,'Body','MappedRepresentation',(#16));\n"
                       "#18=IFCPRODUCTDEFINITIONSHAPE($,$,(#17));\n"
                       "#20=IFCWALL('0DWgwt6o1FOx7466fPk$jl',$,'Mapped',$,$,#6,#18,$,$);\n"
                       "#21=IFCSHAPEREPRESENTATION(#2,'Body','SweptSolid',(#62));\n"
                       "#22=IFCPRODUCTDEFINITIONSHAPE($,$,(#21));\n"
                       "#30=IFCWALL('1DWgwt6o1FOx7466fPk$jl',$,'Built',$,$,#6,#22,$,$);\n") +
           row.target + row.built + "ENDSEC;\nEND-ISO-10303-21;\n";
}

} // namespace

BOOST_AUTO_TEST_SUITE(mapping_targets)

// The cube placed by the target has the box of the extrusion built where it should lie, and no
// skew: its twelve triangles span a volume of the extrusion's (a sheared cube's box is larger).
BOOST_DATA_TEST_CASE(a_mapped_cube_lies_where_its_target_places_it, bdata::make(target_rows), row) {
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Ifc_Tree tree;
    Ifc_File file;
    file.path = u"targets.ifc";
    const std::string text = two_walls(row);
    BOOST_TEST_REQUIRE(load_model(tree, file, {}, nullptr, text.data(), text.size()) == model_load_ok);
    std::map<std::string, Ifc_Product*> walls;
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next())
        if (Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product();
            p != nullptr && p->get_name() != nullptr)
            walls[UnicodeString(p->get_name()).to_utf8()] = p;
    BOOST_TEST_REQUIRE(walls.count("Mapped") == 1u);
    BOOST_TEST_REQUIRE(walls.count("Built") == 1u);
    Ifc_Product& mapped = *walls["Mapped"];
    Ifc_Product& built = *walls["Built"];
    BOOST_TEST_REQUIRE(!built.solids.empty());
    std::vector<Mapped_Mesh> placed;
    mapped.collect_mapped_meshes(placed);
    BOOST_TEST_REQUIRE(placed.size() == 1u);
    OpenGL::Vector3d mapped_min, mapped_max, built_min, built_max;
    BOOST_TEST_REQUIRE(mapped.get_mesh_bounds(mapped_min, mapped_max));
    BOOST_TEST_REQUIRE(built.get_mesh_bounds(built_min, built_max));
    const auto near = [](const OpenGL::Vector3d& a, const OpenGL::Vector3d& b) {
        return std::fabs(a.x - b.x) < 1e-6 && std::fabs(a.y - b.y) < 1e-6 && std::fabs(a.z - b.z) < 1e-6;
    };
    const auto text_of = [](const OpenGL::Vector3d& v) {
        return std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z);
    };
    BOOST_TEST(near(mapped_min, built_min), text_of(mapped_min) << " against " << text_of(built_min));
    BOOST_TEST(near(mapped_max, built_max), text_of(mapped_max) << " against " << text_of(built_max));
    // Without skew the placed cube's volume, the determinant of its placement, is the extrusion's.
    const double* m = placed[0].matrix.m;
    const double det = m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
                       m[8] * (m[1] * m[6] - m[5] * m[2]);
    BOOST_TEST(std::fabs(std::fabs(det) - trees_test::volume_of(built)) < 1e-9, det);
}

BOOST_AUTO_TEST_SUITE_END()
