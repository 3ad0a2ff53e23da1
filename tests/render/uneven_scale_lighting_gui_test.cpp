// The lighting of items placed by an operator that scales unevenly: a shared box of one metre
// scaled (1, 3, 0.3) is lit as an extruded box of 1 by 3 by 0.3 metres is, face for face. The
// suite runs with the shaders (render_gl) and again in the fixed-function pipeline the program
// falls back to without them (render_gl_fixed_function, which has Mesa report GL 1.5), where the
// normals turned by such a matrix came out too long or too short and the faces too bright or dark.
#include "view_fixture.h"

#include <QtGui/QColor>
#include <QtGui/QImage>

#include <cstdlib>
#include <sstream>
#include <string>

namespace {

constexpr const char* uneven_head =
    "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('','',(''),(''),'','','');\n"
    "FILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;\n"
    "#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCDIRECTION((0.,0.,1.));\n#3=IFCDIRECTION((1.,0.,0.));\n"
    "#4=IFCAXIS2PLACEMENT3D(#1,#2,#3);\n"
    "#5=IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,1.E-05,#4,$);\n"
    "#6=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n#7=IFCUNITASSIGNMENT((#6));\n"
    "#8=IFCPROJECT('0ctDU20000G00000000001',$,'Uneven',$,$,$,$,(#5),#7);\n"
    "#9=IFCLOCALPLACEMENT($,#4);\n"
    "#10=IFCSITE('0ctDU20000G00000000002',$,'Site',$,$,#9,$,$,.ELEMENT.,$,$,$,$,$);\n"
    "#11=IFCRELAGGREGATES('0ctDU20000G00000000003',$,$,$,#8,(#10));\n"
    "#12=IFCCARTESIANPOINT((0.5,0.5));\n#13=IFCAXIS2PLACEMENT2D(#12,$);\n";

// Two boxes of 1 by 3 by 0.3 metres, at x 0 and x 2: both mapped from one shared box of a metre
// through an operator that scales it (1, 3, 0.3), or both extruded at that size.
std::string two_boxes(bool shared) {
    std::ostringstream out;
    out << uneven_head;
    if (shared) {
        out << "#20=IFCRECTANGLEPROFILEDEF(.AREA.,$,#13,1.,1.);\n"
               "#21=IFCEXTRUDEDAREASOLID(#20,#4,#2,1.);\n"
               "#22=IFCSHAPEREPRESENTATION(#5,'Body','SweptSolid',(#21));\n"
               "#23=IFCREPRESENTATIONMAP(#4,#22);\n";
    } else {
        out << "#14=IFCCARTESIANPOINT((0.5,1.5));\n#15=IFCAXIS2PLACEMENT2D(#14,$);\n"
               "#20=IFCRECTANGLEPROFILEDEF(.AREA.,$,#15,1.,3.);\n"
               "#21=IFCEXTRUDEDAREASOLID(#20,#4,#2,0.3);\n";
    }
    std::string contained;
    for (int k = 0; k < 2; ++k) {
        const int id = 30 + 10 * k;
        out << '#' << id << "=IFCCARTESIANPOINT((" << 2 * k << ".,0.,0.));\n"
            << '#' << id + 1 << "=IFCAXIS2PLACEMENT3D(#" << id << ",#2,#3);\n"
            << '#' << id + 2 << "=IFCLOCALPLACEMENT(#9,#" << id + 1 << ");\n";
        if (shared)
            out << '#' << id + 3 << "=IFCCARTESIANTRANSFORMATIONOPERATOR3DNONUNIFORM($,$,#1,1.,$,3.,0.3);\n"
                << '#' << id + 4 << "=IFCMAPPEDITEM(#23,#" << id + 3 << ");\n"
                << '#' << id + 5 << "=IFCSHAPEREPRESENTATION(#5,'Body','MappedRepresentation',(#" << id + 4
                << "));\n";
        else
            out << '#' << id + 5 << "=IFCSHAPEREPRESENTATION(#5,'Body','SweptSolid',(#21));\n";
        out << '#' << id + 6 << "=IFCPRODUCTDEFINITIONSHAPE($,$,(#" << id + 5 << "));\n"
            << '#' << id + 7 << "=IFCBUILDINGELEMENTPROXY('0ctDU20000G00000000" << id + 7 << "',$,'Box " << k
            << "',$,$,#" << id + 2 << ",#" << id + 6 << ",$,$);\n";
        contained += (k > 0 ? ",#" : "#") + std::to_string(id + 7);
    }
    out << "#90=IFCRELCONTAINEDINSPATIALSTRUCTURE('0ctDU20000G00000000090',$,$,$,(" << contained
        << "),#10);\nENDSEC;\nEND-ISO-10303-21;\n";
    return out.str();
}

// The picture of the two boxes from above and aside (three faces of each in view), and whether
// the view drew it with the shaders.
QImage boxes_picture(bool shared, bool& shaders) {
    const Model_Text_File model("tessaline_uneven_scale_", shared ? "shared.ifc" : "extruded.ifc",
                                two_boxes(shared));
    View_Fixture view(model.path.string(), 300, 240);
    BOOST_TEST_REQUIRE(view.loaded);
    BOOST_TEST_REQUIRE(product_named(view, "Box 0") != nullptr);
    BOOST_TEST_REQUIRE(product_named(view, "Box 1") != nullptr);
    shaders = view.renderer->render()->shaders_available();
    look_at(*view.renderer, {-3.5, -4.5, 4.0}, {1.5, 1.5, 0.15});
    return complete_frame(*view.renderer).convertToFormat(QImage::Format_RGB32);
}

bool near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

BOOST_AUTO_TEST_SUITE(uneven_scale_lighting_gui, *boost::unit_test::label("gui"))

BOOST_AUTO_TEST_CASE(an_unevenly_scaled_shared_box_is_lit_as_a_box_of_its_size) {
    bool shared_shaders = false, extruded_shaders = false;
    const QImage shared = boxes_picture(true, shared_shaders);
    const QImage extruded = boxes_picture(false, extruded_shaders);
    // Mesa told to report GL 1.5 (render_gl_fixed_function): the fixed-function pipeline draws.
    const bool fixed_function = std::getenv("MESA_GL_VERSION_OVERRIDE") != nullptr;
    BOOST_TEST(shared_shaders == !fixed_function);
    BOOST_TEST(extruded_shaders == !fixed_function);
    shared.save(fixed_function ? "uneven_scale_shared_fixed.png" : "uneven_scale_shared.png");
    extruded.save(fixed_function ? "uneven_scale_extruded_fixed.png" : "uneven_scale_extruded.png");
    BOOST_TEST_REQUIRE((shared.size() == extruded.size()));
    // The pixels the boxes cover in either picture (the background is that of the row's first
    // pixel, off the boxes), and those whose colour differs by more than a rounding: the two
    // placements' corners may land a pixel apart along the edges, a face lit wrongly differs all
    // over.
    int covered = 0, differing = 0;
    for (int y = 0; y < shared.height(); ++y)
        for (int x = 0; x < shared.width(); ++x) {
            const QRgb a = shared.pixel(x, y), b = extruded.pixel(x, y);
            const QRgb background = extruded.pixel(0, y);
            if (a == background && b == background) continue;
            ++covered;
            differing += near(a, b, 4) ? 0 : 1;
        }
    BOOST_TEST_REQUIRE(covered > 2000);
    BOOST_TEST(differing * 50 <= covered, differing << " of " << covered << " pixels differ");
}

BOOST_AUTO_TEST_SUITE_END()
