// Curves that name themselves, walks along a curve by steps far finer than the file, and one long
// item's build while its load is cancelled: what is swept along such curves builds nothing and
// says why, a spine of more rings than its curve may have points is refused, and a stopped load
// ends the item it is building.
#include "model_test_support.h"

#include "model/core/ifc_curves.h"
#include "model/core/ifc_model_globals.h"
#include "model/core/ifc_polyline.h"
#include "model/core/ifc_sectioned_spine.h"
#include "model/core/ifc_swept_disk.h"
#include "model/geometry/ifc_composite_curves.h"
#include "model/geometry/ifc_gradient_curve.h"

#include "geometry/tessellation.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cstdint>
#include <ostream>
#include <string>

namespace bdata = boost::unit_test::data;

namespace {

// A line and a circle in the plane, a disk profile and two section positions 10 m apart.
const std::string common =
    "#11=IFCCARTESIANPOINT((0.,0.));\n#12=IFCAXIS2PLACEMENT2D(#11,$);\n#15=IFCDIRECTION((1.,0.));\n"
    "#16=IFCVECTOR(#15,1.);\n#17=IFCLINE(#11,#16);\n#19=IFCCIRCLEPROFILEDEF(.AREA.,$,$,0.5);\n"
    "#13=IFCCARTESIANPOINT((0.,0.,0.));\n#14=IFCAXIS2PLACEMENT3D(#13,$,$);\n"
    "#40=IFCCARTESIANPOINT((10.,0.,0.));\n#41=IFCAXIS2PLACEMENT3D(#40,$,$);\n#42=IFCCIRCLE(#12,5.);\n";
// A disk and a spine along #30, and a disk along #60, a curve of the same parts that is no part of
// itself.
const std::string sweeps =
    "#50=IFCSWEPTDISKSOLID(#30,0.1,$,$,$);\n#51=IFCSECTIONEDSPINE(#30,(#19,#19),(#14,#41));\n"
    "#60=IFCCOMPOSITECURVE((#61),.F.);\n#61=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#42);\n"
    "#62=IFCSWEPTDISKSOLID(#60,0.1,$,$,$);\n";

// Along a segmented reference curve (no entity of its own: its base curve is swept, moved by its
// cant) the spine is a sectioned solid along it, and the entity on the cycle is one of its parts.
const std::string sweeps_along_reference =
    "#50=IFCSWEPTDISKSOLID(#30,0.1,$,$,$);\n#71=IFCPOINTBYDISTANCEEXPRESSION(IFCLENGTHMEASURE(0.),$,$,$,#30);"
    "\n"
    "#72=IFCAXIS2PLACEMENTLINEAR(#71,$,$);\n#73=IFCPOINTBYDISTANCEEXPRESSION(IFCLENGTHMEASURE(10.),$,$,$,#30)"
    ";\n"
    "#74=IFCAXIS2PLACEMENTLINEAR(#73,$,$);\n#51=IFCSECTIONEDSOLIDHORIZONTAL(#30,(#19,#19),(#72,#74),$);\n"
    "#60=IFCCOMPOSITECURVE((#61),.F.);\n#61=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#42);\n"
    "#62=IFCSWEPTDISKSOLID(#60,0.1,$,$,$);\n";

// The circle #42 trimmed from 0 to degrees as #33.
std::string trimmed_circle(double degrees) {
    return common + "#33=IFCTRIMMEDCURVE(#42,(IFCPARAMETERVALUE(0.)),(IFCPARAMETERVALUE(" +
           std::to_string(degrees) + ")),.T.,.PARAMETER.);\n";
}
// A gradient curve #30 of one vertical segment 100 m long over a composite curve #35 of that circle.
std::string gradient_along_trimmed_circle(double degrees) {
    return trimmed_circle(degrees) +
           "#34=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#33);\n#35=IFCCOMPOSITECURVE((#34),.F.);\n"
           "#36=IFCCURVESEGMENT(.CONTINUOUS.,#12,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(100.),#17);\n"
           "#30=IFCGRADIENTCURVE((#36),.F.,#35,$);\n";
}
bool names_a_walk_along_a_curve(const OpenGL::Tess_Limit_Error& e) {
    return e.reason().english_text().to_utf8().find("along a curve in") != std::string::npos;
}

struct Cycle_Row {
    const char* path;
    const char* records;       // #30 is the curve
    std::uint32_t marked = 30; // an entity on the cycle
    const std::string* solids = &sweeps;
};
std::ostream& operator<<(std::ostream& os, const Cycle_Row& row) {
    return os << row.path;
}
const Cycle_Row cycle_rows[] = {
    {"a composite segment's parent",
     "#30=IFCCOMPOSITECURVE((#31,#32),.F.);\n#31=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#42);\n"
     "#32=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#30);\n"},
    {"a curve segment's parent",
     "#30=IFCCOMPOSITECURVE((#31,#32),.F.);\n"
     "#31=IFCCURVESEGMENT(.CONTINUOUS.,#12,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(10.),#17);\n"
     "#32=IFCCURVESEGMENT(.CONTINUOUS.,#12,IFCPARAMETERVALUE(0.),IFCPARAMETERVALUE(1.E-6),#30);\n"},
    {"a trimmed curve's basis",
     "#30=IFCCOMPOSITECURVE((#31,#32),.F.);\n#31=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#42);\n"
     "#32=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#33);\n"
     "#33=IFCTRIMMEDCURVE(#30,(IFCPARAMETERVALUE(0.)),(IFCPARAMETERVALUE(1.E9)),.T.,.PARAMETER.);\n"},
    {"an offset curve's basis",
     "#30=IFCCOMPOSITECURVE((#31,#32),.F.);\n#31=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#42);\n"
     "#32=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#33);\n#33=IFCOFFSETCURVE2D(#30,1.,.F.);\n"},
    {"a composite curve below",
     "#30=IFCCOMPOSITECURVE((#31,#32),.F.);\n#31=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#42);\n"
     "#32=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#33);\n#33=IFCCOMPOSITECURVE((#34),.F.);\n"
     "#34=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.F.,#30);\n"},
    {"a gradient curve's base curve",
     "#30=IFCGRADIENTCURVE((#31),.F.,#30,$);\n"
     "#31=IFCCURVESEGMENT(.CONTINUOUS.,#12,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(10.),#17);\n"},
    {"a gradient curve's vertical segment",
     "#30=IFCGRADIENTCURVE((#31,#32),.F.,#33,$);\n"
     "#31=IFCCURVESEGMENT(.CONTINUOUS.,#12,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(10.),#17);\n"
     "#32=IFCCURVESEGMENT(.CONTINUOUS.,#12,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(10.),#30);\n"
     "#33=IFCCOMPOSITECURVE((#31),.F.);\n"},
    {"a segment placed along the curve",
     "#30=IFCCOMPOSITECURVE((#31,#32),.F.);\n"
     "#31=IFCCURVESEGMENT(.CONTINUOUS.,#12,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(10.),#17);\n"
     "#32=IFCCURVESEGMENT(.CONTINUOUS.,#34,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(10.),#17);\n"
     "#33=IFCPOINTBYDISTANCEEXPRESSION(IFCLENGTHMEASURE(10.),$,$,$,#30);\n"
     "#34=IFCAXIS2PLACEMENTLINEAR(#33,$,$);\n"},
    {"a segment of a segmented reference curve placed along it",
     "#30=IFCSEGMENTEDREFERENCECURVE((#31),.F.,#60,$);\n"
     "#31=IFCCURVESEGMENT(.CONTINUOUS.,#34,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(10.),#17);\n"
     "#33=IFCPOINTBYDISTANCEEXPRESSION(IFCLENGTHMEASURE(0.),$,$,$,#30);\n"
     "#34=IFCAXIS2PLACEMENTLINEAR(#33,$,$);\n",
     31, &sweeps_along_reference},
};

// The trims below are in degrees, whatever a test before left the unit at.
struct In_Degrees {
    double before = plane_angle_factor;
    In_Degrees() { plane_angle_factor = degrees_to_radians; }
    ~In_Degrees() { plane_angle_factor = before; }
    In_Degrees(const In_Degrees&) = delete;
    In_Degrees& operator=(const In_Degrees&) = delete;
};

bool names_the_cycle(const OpenGL::Tess_Limit_Error& e) {
    return e.reason().english_text().to_utf8().find("one of its own parts") != std::string::npos;
}

} // namespace

BOOST_AUTO_TEST_SUITE(curve_cycles)

// Each record names only records made before it once the cycle is cut where it closes, so the
// curve itself is no longer endless; but what is left of it is not the file's curve: a disk swept
// along what was left of a composite curve listing itself was swept along its other segments (with
// a tiny parameter step at times: millions of triangles). The curve and what is swept along it are
// refused with a message, whichever record of the cycle the file writes first; a curve of the same
// parts that is no part of itself is built. A segmented reference curve has no entity of its own
// (its base curve is swept, moved by its cant): one whose segment is placed along itself was cut in
// the segment, and the disk and the sectioned solid along it were still built from the cant left.
BOOST_DATA_TEST_CASE(a_curve_that_is_part_of_itself_builds_nothing_and_says_why,
                     bdata::make(cycle_rows) * bdata::make({false, true}), row, sweeps_first) {
    Model_Fixture model;
    const std::string curve = common + row.records;
    const std::string& solids = *row.solids;
    BOOST_REQUIRE(model.load(sweeps_first ? solids + curve : curve + solids, "IFC4X3_ADD2") == 0);
    auto* part = model.get<Ifc_Node>(row.marked);
    BOOST_REQUIRE(part != nullptr);
    BOOST_TEST(part->in_reference_cycle);
    auto* disk = model.get<Ifc_Swept_Disk_Solid>(50);
    auto* spine = model.get<Ifc_Geometric_Representation_Item>(51);
    BOOST_REQUIRE(disk != nullptr);
    BOOST_REQUIRE(spine != nullptr);
    BOOST_CHECK_EXCEPTION(disk->build_mesh(), OpenGL::Tess_Limit_Error, names_the_cycle);
    BOOST_CHECK_EXCEPTION(spine->build_mesh(), OpenGL::Tess_Limit_Error, names_the_cycle);
    BOOST_TEST(disk->mesh().face_count == 0u);
    BOOST_TEST(spine->mesh().face_count == 0u);
    auto* other = model.get<Ifc_Swept_Disk_Solid>(62);
    BOOST_REQUIRE(other != nullptr);
    BOOST_TEST(!model.get<Ifc_Curve>(60)->in_reference_cycle);
    other->build_mesh();
    BOOST_TEST(other->mesh().face_count > 0u);
}

// A spine's rings are points of its curve at the curve's step: a circle trimmed over a million
// degrees, in steps of its 72nd of a turn, made 28,001 rings of a 1.3 KB file (2 million triangles,
// 1.8 s and 711 MB). Within the points a curve of the file may have (4,096 for a file of a few
// records), a spine of fewer rings along the same curve is built.
BOOST_AUTO_TEST_CASE(a_spine_of_more_rings_than_its_curve_may_have_points_is_refused) {
    for (const double degrees : {1.0E6, 90.0}) {
        BOOST_TEST_CONTEXT("trimmed over " << degrees << " degrees") {
            const In_Degrees unit;
            Model_Fixture model;
            BOOST_REQUIRE(model.load(trimmed_circle(degrees) +
                                         "#30=IFCCOMPOSITECURVE((#31),.F.);\n"
                                         "#31=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#33);\n"
                                         "#51=IFCSECTIONEDSPINE(#30,(#19,#19),(#14,#14));\n",
                                     "IFC4X3_ADD2") == 0);
            const Curve_Points_Bound bound(20, nullptr);
            BOOST_TEST_REQUIRE(curve_points_bound() == least_curve_points);
            auto* spine = model.get<Ifc_Sectioned_Spine>(51);
            BOOST_REQUIRE(spine != nullptr);
            if (degrees > 1000) {
                BOOST_CHECK_EXCEPTION(spine->build_mesh(), OpenGL::Tess_Limit_Error,
                                      names_a_walk_along_a_curve);
            } else {
                spine->build_mesh();
                BOOST_TEST(spine->mesh().face_count > 0u);
            }
        }
    }
}

// A gradient curve's stations come at the steps of its base curve: over a circle trimmed over a
// million degrees, 88,891 of them from a 1.2 KB file, a disk of 3.2 million faces along them (refused
// only by the faces one solid may have, where a thinner disk was not). They are points of the curve:
// within those a file of a few records may have, the disk is refused for them, and along a quarter
// round it is built.
BOOST_AUTO_TEST_CASE(a_disk_along_a_gradient_curve_of_more_stations_than_points_is_refused) {
    for (const double degrees : {1.0E6, 90.0}) {
        BOOST_TEST_CONTEXT("trimmed over " << degrees << " degrees") {
            const In_Degrees unit;
            Model_Fixture model;
            BOOST_REQUIRE(
                model.load(gradient_along_trimmed_circle(degrees) + "#52=IFCSWEPTDISKSOLID(#30,0.1,$,$,$);\n",
                           "IFC4X3_ADD2") == 0);
            const Curve_Points_Bound bound(20, nullptr);
            auto* disk = model.get<Ifc_Swept_Disk_Solid>(52);
            BOOST_REQUIRE(disk != nullptr);
            if (degrees > 1000) {
                BOOST_CHECK_EXCEPTION(disk->build_mesh(), OpenGL::Tess_Limit_Error,
                                      names_a_walk_along_a_curve);
            } else {
                disk->build_mesh();
                BOOST_TEST(disk->mesh().face_count > 0u);
            }
        }
    }
}

// A gradient curve's own stations came at the steps of its base curve until a fixed million: over a circle
// trimmed over a million degrees 88,891 of them, and a walk beyond the million drawn shortened without a
// word. They are points of the curve: past those a file of a few records may have, the curve is refused with
// the bound in its message (its item named, not drawn short), and along a quarter round it is sampled as
// before.
BOOST_AUTO_TEST_CASE(a_gradient_curve_of_more_stations_than_points_is_refused_not_shortened) {
    for (const double degrees : {1.0E6, 90.0}) {
        BOOST_TEST_CONTEXT("trimmed over " << degrees << " degrees") {
            const In_Degrees unit;
            Model_Fixture model;
            BOOST_REQUIRE(model.load(gradient_along_trimmed_circle(degrees), "IFC4X3_ADD2") == 0);
            const Curve_Points_Bound bound(20, nullptr);
            auto* gradient = model.get<Ifc_Gradient_Curve>(30);
            BOOST_REQUIRE(gradient != nullptr);
            const auto names_the_bound = [](const OpenGL::Tess_Limit_Error& e) {
                const std::string text = e.reason().english_text().to_utf8();
                return text.find("A gradient curve along a curve in") != std::string::npos &&
                       text.find("the 4096 points") != std::string::npos;
            };
            if (degrees > 1000) {
                BOOST_CHECK_EXCEPTION(gradient->build_mesh(), OpenGL::Tess_Limit_Error, names_the_bound);
                BOOST_TEST(gradient->stations().count() == 0u);
                BOOST_TEST(gradient->space_points().count() == 0u);
            } else {
                gradient->build_mesh();
                BOOST_TEST(gradient->stations().count() > 2u);
                BOOST_TEST(gradient->space_points().count() > 2u);
            }
        }
    }
}

// One item of many rings, or a curve of many segments, is one job of a build of seconds: a load
// cancelled while it runs ended only once the item was made. A stop answering true at its first
// question ends the build of each with Walk_Stopped_Error, the item unfinished; one answering
// false builds the same faces as a build without a stop.
BOOST_AUTO_TEST_CASE(a_stopped_build_ends_the_long_item_it_is_building) {
    const std::string records =
        trimmed_circle(3600.0) +
        "#30=IFCCOMPOSITECURVE((#31),.F.);\n#31=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#33);\n"
        "#51=IFCSECTIONEDSPINE(#30,(#19,#19),(#14,#14));\n#52=IFCSWEPTDISKSOLID(#30,0.1,$,$,$);\n";
    const In_Degrees unit;
    std::size_t spine_faces = 0, disk_faces = 0;
    {
        Model_Fixture model;
        BOOST_REQUIRE(model.load(records, "IFC4X3_ADD2") == 0);
        model.get<Ifc_Sectioned_Spine>(51)->build_mesh();
        model.get<Ifc_Swept_Disk_Solid>(52)->build_mesh();
        spine_faces = model.get<Ifc_Sectioned_Spine>(51)->mesh().face_count;
        disk_faces = model.get<Ifc_Swept_Disk_Solid>(52)->mesh().face_count;
        BOOST_TEST_REQUIRE(spine_faces > 1000u);
        BOOST_TEST_REQUIRE(disk_faces > 1000u);
    }
    for (const bool stop : {true, false}) {
        BOOST_TEST_CONTEXT("stop " << stop) {
            Model_Fixture model;
            BOOST_REQUIRE(model.load(records, "IFC4X3_ADD2") == 0);
            auto* curve = model.get<Ifc_Composite_Curve>(30);
            auto* spine = model.get<Ifc_Sectioned_Spine>(51);
            auto* disk = model.get<Ifc_Swept_Disk_Solid>(52);
            {
                const OpenGL::Tess_Stop_Scope scope([stop] { return stop; });
                if (stop) {
                    BOOST_CHECK_THROW(curve->build_points(), OpenGL::Walk_Stopped_Error);
                    BOOST_TEST(curve->point_count() == 0);
                } else {
                    curve->build_points();
                }
            }
            // The curve built, its sweeps are stopped in their rings.
            curve->build_points();
            BOOST_TEST_REQUIRE(curve->point_count() > 2);
            const OpenGL::Tess_Stop_Scope scope([stop] { return stop; });
            if (stop) {
                BOOST_CHECK_THROW(spine->build_mesh(), OpenGL::Walk_Stopped_Error);
                BOOST_CHECK_THROW(disk->build_mesh(), OpenGL::Walk_Stopped_Error);
                BOOST_TEST(spine->mesh().face_count < spine_faces);
                BOOST_TEST(disk->mesh().face_count < disk_faces);
            } else {
                spine->build_mesh();
                disk->build_mesh();
                BOOST_TEST(spine->mesh().face_count == spine_faces);
                BOOST_TEST(disk->mesh().face_count == disk_faces);
            }
        }
    }
}

BOOST_AUTO_TEST_SUITE_END()
