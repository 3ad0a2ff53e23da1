// A railway whose rails are swept along the cant of an IfcSegmentedReferenceCurve (fixed-reference,
// directrix-derived and inclined-reference sweeps, a swept disk and a horizontal sectioned solid)
// and whose signal is placed along it, saved as a project and reopened from its model cache. The
// sweeps' cant is not kept in the cache (their records keep the directrix and the ends), but
// nothing read after the open needs it: the meshes, their feature edges, the placements, the boxes
// and the properties come back as the load made them.
#include "project_test_support.h"

#include "geometry/face.h"
#include "model/product/ifc_product.h"

#include <boost/test/unit_test.hpp>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace project_test;

namespace {

// A straight of 100 m and a left curve of 300 m radius for 100 m, under a grade of 1 %; the cant
// none for 50 m, rising along a clothoid over 50 m and then 0.1 m over a rail head distance of
// 1.5 m to the end.
const char* railway_text =
    "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('ViewDefinition [Alignment-basedView]'),'2;1');\n"
    "FILE_NAME('rail.ifc','2027-01-02T00:00:00',('t'),('t'),'','t','');\n"
    "FILE_SCHEMA(('IFC4X3_ADD2'));\nENDSEC;\nDATA;\n"
    "#1=IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,1.E-05,#3,$);\n"
    "#2=IFCCARTESIANPOINT((0.,0.,0.));\n#3=IFCAXIS2PLACEMENT3D(#2,$,$);\n#4=IFCDIRECTION((0.,0.,1.));\n"
    "#5=IFCGEOMETRICREPRESENTATIONSUBCONTEXT('Body','Model',*,*,*,*,#1,$,.MODEL_VIEW.,$);\n"
    "#6=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n#7=IFCUNITASSIGNMENT((#6));\n"
    "#10=IFCPROJECT('0Rail0000000000Project',$,'Railway',$,$,$,$,(#1),#7);\n"
    "#11=IFCLOCALPLACEMENT($,#3);\n"
    "#12=IFCSITE('0Rail0000000000000Site',$,'Site',$,$,#11,$,$,.ELEMENT.,$,$,$,$,$);\n"
    "#13=IFCRELAGGREGATES('0Rail00000000000000Agg',$,$,$,#10,(#12));\n"
    "#20=IFCCARTESIANPOINT((0.,0.));\n#21=IFCDIRECTION((1.,0.));\n#22=IFCAXIS2PLACEMENT2D(#20,#21);\n"
    "#23=IFCVECTOR(#21,1.);\n#24=IFCLINE(#20,#23);\n#25=IFCCIRCLE(#22,300.);\n"
    "#26=IFCCURVESEGMENT(.CONTINUOUS.,#22,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(100.),#24);\n"
    "#27=IFCCARTESIANPOINT((100.,0.));\n#28=IFCAXIS2PLACEMENT2D(#27,#21);\n"
    "#29=IFCCURVESEGMENT(.CONTINUOUS.,#28,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(100.),#25);\n"
    "#30=IFCCOMPOSITECURVE((#26,#29),.F.);\n"
    "#31=IFCCARTESIANPOINT((0.,10.));\n#32=IFCDIRECTION((1.,0.01));\n#33=IFCAXIS2PLACEMENT2D(#31,#32);\n"
    "#34=IFCCURVESEGMENT(.CONTINUOUS.,#33,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(200.),#24);\n"
    "#35=IFCGRADIENTCURVE((#34),.F.,#30,$);\n"
    "#40=IFCCARTESIANPOINT((0.,0.,0.));\n#41=IFCDIRECTION((0.,0.,1.));\n#42=IFCDIRECTION((1.,0.,0.));\n"
    "#43=IFCAXIS2PLACEMENT3D(#40,#41,#42);\n"
    "#44=IFCCURVESEGMENT(.CONTINUOUS.,#43,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(50.),#24);\n"
    "#45=IFCCARTESIANPOINT((50.,0.,0.));\n#46=IFCAXIS2PLACEMENT3D(#45,#41,#42);\n#47=IFCCLOTHOID(#22,50.);\n"
    "#48=IFCCURVESEGMENT(.CONTINUOUS.,#46,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(50.),#47);\n"
    "#49=IFCCARTESIANPOINT((100.,0.,0.));\n#50=IFCDIRECTION((0.,0.0665190105237,0.997785157856));\n"
    "#51=IFCAXIS2PLACEMENT3D(#49,#50,#42);\n"
    "#52=IFCCURVESEGMENT(.CONTINUOUS.,#51,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(100.),#24);\n"
    "#53=IFCSEGMENTEDREFERENCECURVE((#44,#48,#52),.F.,#35,$);\n"
    "#60=IFCCARTESIANPOINT((0.05,0.75));\n#61=IFCAXIS2PLACEMENT2D(#60,$);\n"
    "#62=IFCRECTANGLEPROFILEDEF(.AREA.,$,#61,0.1,0.07);\n"
    "#63=IFCCARTESIANPOINT((0.75,0.05));\n#64=IFCAXIS2PLACEMENT2D(#63,$);\n"
    "#65=IFCRECTANGLEPROFILEDEF(.AREA.,$,#64,0.07,0.1);\n"
    "#70=IFCFIXEDREFERENCESWEPTAREASOLID(#62,$,#53,IFCNONNEGATIVELENGTHMEASURE(20.),"
    "IFCNONNEGATIVELENGTHMEASURE(180.),#4);\n"
    "#71=IFCDIRECTRIXDERIVEDREFERENCESWEPTAREASOLID(#62,$,#53,IFCNONNEGATIVELENGTHMEASURE(20.),"
    "IFCNONNEGATIVELENGTHMEASURE(180.),#4);\n"
    "#72=IFCINCLINEDREFERENCESWEPTAREASOLID(#65,$,#53,IFCNONNEGATIVELENGTHMEASURE(20.),"
    "IFCNONNEGATIVELENGTHMEASURE(180.),.T.,$);\n"
    "#73=IFCSWEPTDISKSOLID(#53,0.05,$,$,$);\n"
    "#74=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,0.07,0.1);\n"
    "#75=IFCPOINTBYDISTANCEEXPRESSION(IFCLENGTHMEASURE(20.),0.75,0.05,$,#53);\n"
    "#76=IFCAXIS2PLACEMENTLINEAR(#75,$,$);\n"
    "#77=IFCPOINTBYDISTANCEEXPRESSION(IFCLENGTHMEASURE(180.),0.75,0.05,$,#53);\n"
    "#78=IFCAXIS2PLACEMENTLINEAR(#77,$,$);\n"
    "#79=IFCSECTIONEDSOLIDHORIZONTAL(#53,(#74,#74),(#76,#78));\n"
    "#80=IFCPOINTBYDISTANCEEXPRESSION(IFCLENGTHMEASURE(150.),-2.,0.,$,#53);\n"
    "#81=IFCAXIS2PLACEMENTLINEAR(#80,$,$);\n#82=IFCLINEARPLACEMENT(#11,#81,$);\n"
    "#83=IFCCARTESIANPOINT((0.,0.,0.));\n#84=IFCAXIS2PLACEMENT3D(#83,$,$);\n"
    "#85=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,0.3,0.3);\n#86=IFCEXTRUDEDAREASOLID(#85,#84,#4,3.);\n"
    "#90=IFCSHAPEREPRESENTATION(#5,'Body','AdvancedSweptSolid',(#70));\n"
    "#91=IFCSHAPEREPRESENTATION(#5,'Body','AdvancedSweptSolid',(#71));\n"
    "#92=IFCSHAPEREPRESENTATION(#5,'Body','AdvancedSweptSolid',(#72));\n"
    "#93=IFCSHAPEREPRESENTATION(#5,'Body','AdvancedSweptSolid',(#73));\n"
    "#94=IFCSHAPEREPRESENTATION(#5,'Body','AdvancedSweptSolid',(#79));\n"
    "#95=IFCSHAPEREPRESENTATION(#5,'Body','SweptSolid',(#86));\n"
    "#100=IFCPRODUCTDEFINITIONSHAPE($,$,(#90));\n#101=IFCPRODUCTDEFINITIONSHAPE($,$,(#91));\n"
    "#102=IFCPRODUCTDEFINITIONSHAPE($,$,(#92));\n#103=IFCPRODUCTDEFINITIONSHAPE($,$,(#93));\n"
    "#104=IFCPRODUCTDEFINITIONSHAPE($,$,(#94));\n#105=IFCPRODUCTDEFINITIONSHAPE($,$,(#95));\n"
    "#110=IFCRAIL('0Rail000000000000Fixed',$,'fixed',$,$,#11,#100,$,.RAIL.);\n"
    "#111=IFCRAIL('0Rail0000000000000Deri',$,'derived',$,$,#11,#101,$,.RAIL.);\n"
    "#112=IFCRAIL('0Rail0000000000000Incl',$,'inclined',$,$,#11,#102,$,.RAIL.);\n"
    "#113=IFCRAIL('0Rail0000000000000Disk',$,'disk',$,$,#11,#103,$,.RAIL.);\n"
    "#114=IFCRAIL('0Rail0000000000000Sect',$,'sectioned',$,$,#11,#104,$,.RAIL.);\n"
    "#115=IFCSIGNAL('0Rail00000000000Signal',$,'signal',$,$,#82,#105,$,$);\n"
    "#120=IFCPROPERTYSINGLEVALUE('Gauge',$,IFCLENGTHMEASURE(1.435),$);\n"
    "#121=IFCPROPERTYSET('0Rail000000000000Pset1',$,'Pset_Track',$,(#120));\n"
    "#122=IFCRELDEFINESBYPROPERTIES('0Rail00000000000000Rel',$,$,$,(#110,#112),#121);\n"
    "#130=IFCRELCONTAINEDINSPATIALSTRUCTURE('0Rail0000000000Contain',$,$,$,"
    "(#110,#111,#112,#113,#114,#115),#12);\n"
    "ENDSEC;\nEND-ISO-10303-21;\n";

// 17 significant digits tell any two different doubles apart, so equal texts mean equal values:
// 0.1 becomes 0.10000000000000001. With fewer digits a small loss in the cache could pass unseen.
std::string real_text(double v) {
    // The longest finite result, with sign, point and a three-digit exponent, takes 24 characters
    // and the closing zero, so 40 do not cut it.
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// Takes vectors of either precision. A float widens to double without a change, so its text is as
// exact as a double's.
template <typename T> std::string point_text(const OpenGL::Vector3<T>& p) {
    return real_text(p.x) + " " + real_text(p.y) + " " + real_text(p.z);
}

// What a product shows, to the bit: its model matrix, its meshes' triangles (corners and normals)
// and feature edges in their order, and its box, by GlobalId.
std::map<std::string, std::string> shown_of(Ifc_Tree& model) {
    // One text for each product, built the same way for the loaded and the reopened model so that
    // the two maps can be compared entry by entry.
    std::map<std::string, std::string> out;
    // One iterator serves all products; set_product() has to come before first() each time, or it
    // would walk the solids of the product before.
    Ifc_Solid_Iterator solids;
    // Goes through the entity table by number from 1. A number may have no entity, hence the null
    // check, and entities that are not products are passed over.
    for (uint32_t id = 1; id < model.entities.count(); ++id) {
        Ifc_Node* e = model.entities.at(static_cast<int32_t>(id));
        if (e == nullptr || !e->is_product()) continue;
        auto* p = static_cast<Ifc_Product*>(e);
        // The text grows in a fixed order: "matrix" and its values, then for each solid a "mesh"
        // line with its face count, a line per triangle and an "edges" line, and last the "box"
        // line.
        std::string text = "matrix";
        OpenGL::Matrix m;
        p->get_model_matrix(m);
        for (const double v : m.m)
            text += " " + real_text(v);
        solids.set_product(p);
        for (OpenGL::Solid* s = solids.first(); s != nullptr; s = solids.next()) {
            // The count comes directly after "mesh ", where the test looks for its first digit.
            text += "\nmesh " + std::to_string(s->face_count);
            // The faces are written in the order of their list and not sorted, so a cache that
            // gave back the same triangles in another order would fail as well.
            for (const OpenGL::Face* f = s->first_face; f != nullptr; f = f->next)
                text += "\n " + point_text(f->p0) + " / " + point_text(f->p1) + " / " + point_text(f->p2) +
                        " n " + point_text(f->normal);
            text += "\nedges";
            // The edge points follow one another as stored, which makes their order and number
            // part of the comparison.
            for (const OpenGL::Vector3d& q : s->edges)
                text += " " + point_text(q);
        }
        OpenGL::Vector3d min, max;
        // The box is asked of the product and not worked out from the corners above, so it is a
        // value of its own to compare.
        p->get_mesh_bounds(min, max);
        text += "\nbox " + point_text(min) + " / " + point_text(max);
        // The GlobalId is turned into UTF-8 so that the test can look it up by a plain literal. A
        // product without one goes under its number, such as "#12", instead of sharing one key
        // with others like it. Two products with the same GlobalId would leave the later one's
        // text.
        out[p->GlobalId != nullptr ? UnicodeString(p->GlobalId).to_utf8() : "#" + std::to_string(id)] = text;
    }
    return out;
}

} // namespace

BOOST_AUTO_TEST_SUITE(canted_sweeps_cache)

BOOST_AUTO_TEST_CASE(rails_swept_along_the_cant_come_back_from_the_cache_as_the_load_made_them) {
    // The model offset is a global that outlives this test's models; it is put back at the end so
    // that the tests after this one start from the value they would have had.
    const OpenGL::Vector3d saved_offset = global_model_offset;
    Scratch_Folder folder("canted_sweeps_cache");
    // The cant's segments are 50, 50 and 100 m long. Most of the sweeps run from 20 to 180 m, so
    // each of these crosses the level part, the clothoid and the constant cant. The direction in
    // #50 is that last cant: 0.0665190 / 0.9977852 = 0.0667, which is 0.1 m over 1.5 m.
    const std::string file = folder.write("rail.ifc", railway_text);
    Ifc_Tree model;
    // Required, not just checked: a model with failed parts would make every comparison below
    // meaningless.
    BOOST_TEST_REQUIRE(load_into(model, {file}).failed == 0u);
    const std::string path = folder.file("rail.TSF");
    Project_Save_Request request;
    request.model = &model;
    write_project_container_file(request, u(path));
    // The digest and the texts are taken from the model still in memory, so they hold what the
    // load made and nothing that has been through the cache.
    const Model_Digest saved = digest_of(model);
    const std::map<std::string, std::string> loaded = shown_of(model);
    // Every rail and the signal were built (the cant's sweeps have a mesh of their own).
    BOOST_TEST(saved.product_count >= 6u);
    for (const char* id : {"0Rail000000000000Fixed", "0Rail0000000000000Deri", "0Rail0000000000000Incl",
                           "0Rail0000000000000Disk", "0Rail0000000000000Sect", "0Rail00000000000Signal"}) {
        const auto found = loaded.find(id);
        // The extra parentheses make this a plain bool; Boost.Test would otherwise try to print
        // the two iterators.
        BOOST_TEST_REQUIRE((found != loaded.end()), id);
        // "\nmesh " is six characters long, so mesh + 6 is the first digit of the face count.
        // Counts have no leading zeros: "mesh 12" gives '1', and '0' can only be an empty mesh. It
        // is the product's first mesh that is looked at.
        const std::size_t mesh = found->second.find("\nmesh ");
        BOOST_TEST((mesh != std::string::npos && found->second[mesh + 6] != '0'), id << " has no mesh");
    }
    // The first model stays alive meanwhile; the reopened one is a separate object, read from the
    // saved file.
    const auto reopened = reopen(path, true);
    // Stops here with the reader's own message if the cache was refused, since the comparisons
    // below are about what the cache gave.
    BOOST_TEST_REQUIRE(reopened->cache.ok, reopened->cache.error.to_utf8());
    const Model_Digest read = digest_of(reopened->model);
    // The digests cover the tree and the products; the texts below add the geometry to the last
    // bit.
    check_same_tree_and_products(saved, read);
    const std::map<std::string, std::string> back = shown_of(reopened->model);
    // Equal sizes, together with the loop finding every loaded key, mean that the reopened model
    // has no product too many and none missing.
    BOOST_TEST(back.size() == loaded.size());
    for (const auto& [key, text] : loaded) {
        const auto found = back.find(key);
        // Names the product in the message of a check that fails inside.
        BOOST_TEST_CONTEXT(key) {
            BOOST_TEST_REQUIRE((found != back.end()));
            // Compared as a bool again, so that a difference does not print two whole meshes of
            // numbers.
            BOOST_TEST((found->second == text));
        }
    }
    global_model_offset = saved_offset;
}

BOOST_AUTO_TEST_SUITE_END()
