// Solids, profiles and curved faces written in metres, millimetres and feet: each
// builds a closed mesh of the volume it encloses (give or take what the faceting cuts
// off), and the mesh in one unit is the mesh in another scaled: the same corners, as
// many triangles, the same area.
#include "geometry_test_support.h"
#include "solid_mesh_checks.h"

#include "geometry/solid_building.h"
#include "model/core/ifc_model_globals.h"
#include "model/core/ifc_representation_item.h"

#include <boost/test/data/monomorphic.hpp>
#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

constexpr double pi = 3.141592653589793;

// A row's records write every length as @x (x in metres); the test writes it in the
// unit's own numbers. Angles, counts and directions are written plainly.
struct Solid_Row {
    // Printed by operator<< below, so a failed check can be traced to its row.
    const char* name;
    // STEP records that the test appends to the placements, which take #1 to #9, so a row numbers
    // its own from #10 up. A row pasted from several macros needs numbers that do not clash:
    // PROFILE_FRAME takes #100 to #108, TWO_RECTANGLES #120 to #122 and EXTRUDED #190.
    const char* records;
    // The number of the record whose mesh is built and measured, the last step of the row's shape:
    // 192 for a boolean result, for example, and not its operands 190 and 191.
    uint32_t item;
    // The volume of the smooth shape, worked out by formula and not taken from a mesh. The elbow,
    // for example, is its tube's section pi 0.25^2 times the quarter circle pi / 2 that the centre
    // runs along, some 0.3084.
    double volume;       // cubic metres
    // Facets with their corners on a convex curved face lie inside it, so the mesh encloses less
    // than the shape. For the ball of 0.5236 a share of 0.02 accepts a mesh down to 0.5131.
    // Flat-sided shapes have nothing to lose and use 1e-9, which leaves room for rounding alone.
    double below;        // the faceting may cut off this fraction of the volume
    // A faceted hole is smaller than the round one, which leaves the solid larger. The block less
    // a cylinder through it has 6 - 0.5890 = 5.4110, and a share of 0.002 accepts up to 5.4218.
    // Rows that leave this out allow for rounding only.
    double above = 1e-9; // and add this much, where it cuts into a hole
    // Its caps may pass over points on a straight side, which its walls keep: closed, with
    // T-junctions.
    bool points_on_sides = false;
};

// Boost's data-driven tests print the sample of a failed case through this operator, and a row
// type without one would not compile there.
std::ostream& operator<<(std::ostream& os, const Solid_Row& row) {
    return os << row.name;
}

// Here and below `metre` is the number of file units in one metre: 1 for metres, 1000 for
// millimetres and about 3.2808 for feet. So "@0.5" becomes "0.5", "500." or about "1.64", while
// text without the mark, such as an angle of 360., passes through unchanged.
std::string in_unit(const char* records, double metre) {
    std::string out;
    // The loop has no step of its own, because the two branches move on by different amounts: one
    // character for plain text, the mark and its whole number for a length.
    for (const char* p = records; *p != '\0';) {
        if (*p != '@') {
            out += *p++;
            continue;
        }
        char* end = nullptr;
        // strtod reads as much as makes a number and leaves `end` on the character after it. In
        // "@2.);" it takes "2." and stops at the bracket, and the sign in "@-0.5" belongs to the
        // number. The mark may end one string literal and the number begin the next, since the
        // compiler joins them beforehand.
        const double x = std::strtod(p + 1, &end);
        std::ostringstream number;
        // Seventeen significant digits bring a double back exactly when it is read again. The
        // default of six would write 1640.4199 as 1640.42 and shift corners by more than the
        // comparison between units allows.
        number.precision(17);
        number << x * metre;
        std::string text = number.str();
        // A whole number prints without a point, and STEP tells a real from an integer by the
        // point. So 0.5 in millimetres prints as "500" and is written as "500.".
        if (text.find_first_of(".e") == std::string::npos) text += ".";
        out += text;
        // Goes on just behind the number, so its digits are not copied a second time as plain
        // text.
        p = end;
    }
    return out;
}

// Shared records that come before each row's own. They hold nothing but the origin and directions,
// so they need no length marks and read the same in every unit. #4 is the world frame. #7, #8 and
// #9 have their axes along +x, -y and +y, which stand circles upright: a circle on #7 runs from +y
// towards +z, one on #8 from +x towards +z.
const std::string placements = "#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCDIRECTION((0.,0.,1.));\n"
                               "#3=IFCDIRECTION((1.,0.,0.));\n#4=IFCAXIS2PLACEMENT3D(#1,#2,#3);\n"
                               "#5=IFCDIRECTION((0.,1.,0.));\n#6=IFCDIRECTION((0.,-1.,0.));\n"
                               "#7=IFCAXIS2PLACEMENT3D(#1,#3,#5);\n#8=IFCAXIS2PLACEMENT3D(#1,#6,#3);\n"
                               "#9=IFCAXIS2PLACEMENT3D(#1,#5,#3);\n";

// A ball of radius 0.5 as two hemispheres meeting on the equator, one closed edge.
#define HEMISPHERES(north_face, south_face)                                                                  \
    "#10=IFCCARTESIANPOINT((@0.5,0.,0.));\n#20=IFCVERTEXPOINT(#10);\n#14=IFCCIRCLE(#4,@0.5);\n"              \
    "#30=IFCEDGECURVE(#20,#20,#14,.T.);\n#40=IFCORIENTEDEDGE(*,*,#30,.T.);\n"                                \
    "#41=IFCORIENTEDEDGE(*,*,#30,.F.);\n#50=IFCEDGELOOP((#40));\n#51=IFCEDGELOOP((#41));\n"                  \
    "#52=IFCFACEOUTERBOUND(#50,.T.);\n#53=IFCFACEOUTERBOUND(#51,.T.);\n"                                     \
    "#60=IFCSPHERICALSURFACE(#4,@0.5);\n" north_face south_face "#63=IFCCLOSEDSHELL((#61,#62));\n"           \
    "#64=IFCADVANCEDBREP(#63);\n"

// The ball as one face bounded by a seam, a meridian from the south pole to the
// north pole run up and down again.
#define SEAMED_BALL                                                                                          \
    "#10=IFCCARTESIANPOINT((0.,0.,@-0.5));\n#11=IFCCARTESIANPOINT((0.,0.,@0.5));\n"                          \
    "#20=IFCVERTEXPOINT(#10);\n#21=IFCVERTEXPOINT(#11);\n#14=IFCCIRCLE(#8,@0.5);\n"                          \
    "#30=IFCEDGECURVE(#20,#21,#14,.T.);\n#40=IFCORIENTEDEDGE(*,*,#30,.T.);\n"                                \
    "#41=IFCORIENTEDEDGE(*,*,#30,.F.);\n#50=IFCEDGELOOP((#40,#41));\n#52=IFCFACEBOUND(#50,.T.);\n"           \
    "#60=IFCSPHERICALSURFACE(#4,@0.5);\n#61=IFCADVANCEDFACE((#52),#60,.T.);\n"                               \
    "#63=IFCCLOSEDSHELL((#61));\n#64=IFCADVANCEDBREP(#63);\n"

// An eighth of the ball (x, y, z >= 0): a spherical triangle with a corner at the
// north pole and three flat quarter discs.
#define BALL_OCTANT                                                                                          \
    "#10=IFCCARTESIANPOINT((@0.5,0.,0.));\n#11=IFCCARTESIANPOINT((0.,@0.5,0.));\n"                           \
    "#12=IFCCARTESIANPOINT((0.,0.,@0.5));\n#20=IFCVERTEXPOINT(#10);\n#21=IFCVERTEXPOINT(#11);\n"             \
    "#22=IFCVERTEXPOINT(#12);\n#23=IFCVERTEXPOINT(#1);\n"                                                    \
    "#14=IFCCIRCLE(#4,@0.5);\n#15=IFCCIRCLE(#7,@0.5);\n#16=IFCCIRCLE(#8,@0.5);\n"                            \
    "#30=IFCEDGECURVE(#20,#21,#14,.T.);\n#31=IFCEDGECURVE(#21,#22,#15,.T.);\n"                               \
    "#32=IFCEDGECURVE(#20,#22,#16,.T.);\n#24=IFCPOLYLINE((#1,#10));\n#25=IFCPOLYLINE((#1,#11));\n"           \
    "#26=IFCPOLYLINE((#1,#12));\n#33=IFCEDGECURVE(#23,#20,#24,.T.);\n"                                       \
    "#34=IFCEDGECURVE(#23,#21,#25,.T.);\n#35=IFCEDGECURVE(#23,#22,#26,.T.);\n"                               \
    "#40=IFCORIENTEDEDGE(*,*,#30,.T.);\n#41=IFCORIENTEDEDGE(*,*,#31,.T.);\n"                                 \
    "#42=IFCORIENTEDEDGE(*,*,#32,.F.);\n#50=IFCEDGELOOP((#40,#41,#42));\n"                                   \
    "#43=IFCORIENTEDEDGE(*,*,#34,.T.);\n#44=IFCORIENTEDEDGE(*,*,#30,.F.);\n"                                 \
    "#45=IFCORIENTEDEDGE(*,*,#33,.F.);\n#51=IFCEDGELOOP((#43,#44,#45));\n"                                   \
    "#46=IFCORIENTEDEDGE(*,*,#35,.T.);\n#47=IFCORIENTEDEDGE(*,*,#31,.F.);\n"                                 \
    "#48=IFCORIENTEDEDGE(*,*,#34,.F.);\n#53=IFCEDGELOOP((#46,#47,#48));\n"                                   \
    "#36=IFCORIENTEDEDGE(*,*,#33,.T.);\n#37=IFCORIENTEDEDGE(*,*,#32,.T.);\n"                                 \
    "#38=IFCORIENTEDEDGE(*,*,#35,.F.);\n#54=IFCEDGELOOP((#36,#37,#38));\n"                                   \
    "#55=IFCFACEOUTERBOUND(#50,.T.);\n#56=IFCFACEOUTERBOUND(#51,.T.);\n"                                     \
    "#57=IFCFACEOUTERBOUND(#53,.T.);\n#58=IFCFACEOUTERBOUND(#54,.T.);\n"                                     \
    "#60=IFCSPHERICALSURFACE(#4,@0.5);\n#61=IFCADVANCEDFACE((#55),#60,.T.);\n"                               \
    "#65=IFCPLANE(#4);\n#66=IFCPLANE(#7);\n#67=IFCPLANE(#9);\n"                                              \
    "#62=IFCADVANCEDFACE((#56),#65,.F.);\n#68=IFCADVANCEDFACE((#57),#66,.F.);\n"                             \
    "#69=IFCADVANCEDFACE((#58),#67,.T.);\n#63=IFCCLOSEDSHELL((#61,#62,#68,#69));\n"                          \
    "#64=IFCADVANCEDBREP(#63);\n"

// Half the ball (x >= 0) cut through its poles: one face bounded by a meridian circle,
// once round from the vertex #10, and a flat disc.
#define HALF_BALL(vertex)                                                                                    \
    "#10=IFCCARTESIANPOINT(" vertex ");\n#20=IFCVERTEXPOINT(#10);\n#14=IFCCIRCLE(#7,@0.5);\n"                \
    "#30=IFCEDGECURVE(#20,#20,#14,.T.);\n#40=IFCORIENTEDEDGE(*,*,#30,.T.);\n"                                \
    "#41=IFCORIENTEDEDGE(*,*,#30,.F.);\n#50=IFCEDGELOOP((#40));\n#51=IFCEDGELOOP((#41));\n"                  \
    "#52=IFCFACEOUTERBOUND(#50,.T.);\n#53=IFCFACEOUTERBOUND(#51,.T.);\n"                                     \
    "#60=IFCSPHERICALSURFACE(#4,@0.5);\n#61=IFCADVANCEDFACE((#52),#60,.T.);\n#65=IFCPLANE(#7);\n"            \
    "#62=IFCADVANCEDFACE((#53),#65,.T.);\n#63=IFCCLOSEDSHELL((#61,#62));\n#64=IFCADVANCEDBREP(#63);\n"

// A quarter of a ring (a pipe's elbow): the torus of radii 1 and 0.25 about z from
// the xz-plane to the yz-plane, bounded by its two end circles, and two discs.
#define ELBOW                                                                                                \
    "#10=IFCCARTESIANPOINT((@1.25,0.,0.));\n#11=IFCCARTESIANPOINT((0.,@1.25,0.));\n"                         \
    "#12=IFCCARTESIANPOINT((@1.,0.,0.));\n#13=IFCAXIS2PLACEMENT3D(#12,#6,#3);\n"                             \
    "#15=IFCCARTESIANPOINT((0.,@1.,0.));\n#16=IFCAXIS2PLACEMENT3D(#15,#358,#5);\n"                           \
    "#358=IFCDIRECTION((-1.,0.,0.));\n#17=IFCCIRCLE(#13,@0.25);\n#18=IFCCIRCLE(#16,@0.25);\n"                \
    "#20=IFCVERTEXPOINT(#10);\n#21=IFCVERTEXPOINT(#11);\n#30=IFCEDGECURVE(#20,#20,#17,.T.);\n"               \
    "#31=IFCEDGECURVE(#21,#21,#18,.T.);\n#40=IFCORIENTEDEDGE(*,*,#30,.T.);\n"                                \
    "#41=IFCORIENTEDEDGE(*,*,#31,.T.);\n#50=IFCEDGELOOP((#40));\n#51=IFCEDGELOOP((#41));\n"                  \
    "#52=IFCFACEBOUND(#50,.T.);\n#53=IFCFACEBOUND(#51,.T.);\n#60=IFCTOROIDALSURFACE(#4,@1.,@0.25);\n"        \
    "#61=IFCADVANCEDFACE((#52,#53),#60,.T.);\n#70=IFCPLANE(#13);\n#71=IFCPLANE(#16);\n"                      \
    "#72=IFCFACEOUTERBOUND(#50,.F.);\n#73=IFCFACEOUTERBOUND(#51,.F.);\n"                                     \
    "#74=IFCADVANCEDFACE((#72),#70,.T.);\n#75=IFCADVANCEDFACE((#73),#71,.T.);\n"                             \
    "#64=IFCCLOSEDSHELL((#61,#74,#75));\n#65=IFCADVANCEDBREP(#64);\n"

// A cylinder of radius 0.5 and height 2: the side between two full circles and two discs.
#define CLOSED_CYLINDER                                                                                      \
    "#10=IFCCARTESIANPOINT((@0.5,0.,0.));\n#11=IFCCARTESIANPOINT((@0.5,0.,@2.));\n"                          \
    "#12=IFCCARTESIANPOINT((0.,0.,@2.));\n#13=IFCAXIS2PLACEMENT3D(#12,#2,#3);\n"                             \
    "#14=IFCCIRCLE(#4,@0.5);\n#15=IFCCIRCLE(#13,@0.5);\n#20=IFCVERTEXPOINT(#10);\n"                          \
    "#21=IFCVERTEXPOINT(#11);\n#30=IFCEDGECURVE(#20,#20,#14,.T.);\n#31=IFCEDGECURVE(#21,#21,#15,.T.);\n"     \
    "#40=IFCORIENTEDEDGE(*,*,#30,.T.);\n#41=IFCORIENTEDEDGE(*,*,#31,.T.);\n#50=IFCEDGELOOP((#40));\n"        \
    "#51=IFCEDGELOOP((#41));\n#52=IFCFACEBOUND(#50,.T.);\n#53=IFCFACEBOUND(#51,.F.);\n"                      \
    "#60=IFCCYLINDRICALSURFACE(#4,@0.5);\n#61=IFCADVANCEDFACE((#52,#53),#60,.T.);\n"                         \
    "#70=IFCPLANE(#4);\n#71=IFCPLANE(#13);\n#72=IFCFACEOUTERBOUND(#50,.F.);\n"                               \
    "#73=IFCFACEOUTERBOUND(#51,.T.);\n#74=IFCADVANCEDFACE((#72),#70,.F.);\n"                                 \
    "#75=IFCADVANCEDFACE((#73),#71,.T.);\n#64=IFCCLOSEDSHELL((#61,#74,#75));\n#65=IFCADVANCEDBREP(#64);\n"

// Two-dimensional points and placements of the profiles.
#define PROFILE_FRAME                                                                                        \
    "#100=IFCCARTESIANPOINT((0.,0.));\n#101=IFCDIRECTION((1.,0.));\n#102=IFCAXIS2PLACEMENT2D(#100,#101);\n"  \
    "#103=IFCCARTESIANPOINT((@2.,@1.));\n#104=IFCAXIS2PLACEMENT2D(#103,#101);\n"                             \
    "#105=IFCCARTESIANPOINT((@5.,0.));\n#106=IFCCARTESIANTRANSFORMATIONOPERATOR2D($,$,#105,$);\n"            \
    "#107=IFCDIRECTION((0.,1.));\n#108=IFCCARTESIANTRANSFORMATIONOPERATOR2D(#107,$,#105,$);\n"

// A unit square of two polyline segments of a composite curve.
#define COMPOSITE_SQUARE                                                                                     \
    "#110=IFCCARTESIANPOINT((@1.,0.));\n#111=IFCCARTESIANPOINT((@1.,@1.));\n"                                \
    "#112=IFCCARTESIANPOINT((0.,@1.));\n#113=IFCPOLYLINE((#100,#110,#111));\n"                               \
    "#114=IFCPOLYLINE((#111,#112,#100));\n#115=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#113);\n"           \
    "#116=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#114);\n#117=IFCCOMPOSITECURVE((#115,#116),.F.);\n"      \
    "#118=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#117);\n"

// Half a disc of radius 1: a line and a half circle trimmed by parameters, the
// line's segment as given (sense) or the line written the other way and its
// segment reversed.
#define HALF_DISC(line, sense)                                                                               \
    "#140=IFCCARTESIANPOINT((@-1.,0.));\n#141=IFCCARTESIANPOINT((@1.,0.));\n" line                           \
    "#143=IFCCIRCLE(#102,@1.);\n"                                                                            \
    "#144=IFCTRIMMEDCURVE(#143,(IFCPARAMETERVALUE(0.)),(IFCPARAMETERVALUE(180.)),.T.,.PARAMETER.);\n"        \
    "#145=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.," sense ",#142);\n"                                          \
    "#146=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#144);\n#147=IFCCOMPOSITECURVE((#145,#146),.F.);\n"      \
    "#148=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#147);\n"

// Two rectangles of 1 by 0.5, apart, as one composite profile.
#define TWO_RECTANGLES                                                                                       \
    "#120=IFCRECTANGLEPROFILEDEF(.AREA.,$,#102,@1.,@0.5);\n#121=IFCRECTANGLEPROFILEDEF(.AREA.,$,#104,@1.,@"  \
    "0.5);\n"                                                                                                \
    "#122=IFCCOMPOSITEPROFILEDEF(.AREA.,$,(#120,#121),$);\n"

// The profile #p extruded by 2 along z.
#define EXTRUDED(p) "#190=IFCEXTRUDEDAREASOLID(" p ",#4,#2,@2.);\n"

// A unit cube whose top face lies on a B-spline surface of degree 1 (the plane z = 1
// over [0, 1] x [0, 1]); the other five faces on planes.
#define CUBE_WITH_BSPLINE_TOP                                                                                \
    "#10=IFCCARTESIANPOINT((0.,0.,0.));\n#11=IFCCARTESIANPOINT((@1.,0.,0.));\n"                              \
    "#12=IFCCARTESIANPOINT((@1.,@1.,0.));\n#13=IFCCARTESIANPOINT((0.,@1.,0.));\n"                            \
    "#14=IFCCARTESIANPOINT((0.,0.,@1.));\n#15=IFCCARTESIANPOINT((@1.,0.,@1.));\n"                            \
    "#16=IFCCARTESIANPOINT((@1.,@1.,@1.));\n#17=IFCCARTESIANPOINT((0.,@1.,@1.));\n"                          \
    "#20=IFCVERTEXPOINT(#10);\n#21=IFCVERTEXPOINT(#11);\n#22=IFCVERTEXPOINT(#12);\n"                         \
    "#23=IFCVERTEXPOINT(#13);\n#24=IFCVERTEXPOINT(#14);\n#25=IFCVERTEXPOINT(#15);\n"                         \
    "#26=IFCVERTEXPOINT(#16);\n#27=IFCVERTEXPOINT(#17);\n"                                                   \
    "#30=IFCPOLYLINE((#10,#11));\n#31=IFCPOLYLINE((#11,#12));\n#32=IFCPOLYLINE((#12,#13));\n"                \
    "#33=IFCPOLYLINE((#13,#10));\n#34=IFCPOLYLINE((#14,#15));\n#35=IFCPOLYLINE((#15,#16));\n"                \
    "#36=IFCPOLYLINE((#16,#17));\n#37=IFCPOLYLINE((#17,#14));\n#38=IFCPOLYLINE((#10,#14));\n"                \
    "#39=IFCPOLYLINE((#11,#15));\n#200=IFCPOLYLINE((#12,#16));\n#201=IFCPOLYLINE((#13,#17));\n"              \
    "#40=IFCEDGECURVE(#20,#21,#30,.T.);\n#41=IFCEDGECURVE(#21,#22,#31,.T.);\n"                               \
    "#42=IFCEDGECURVE(#22,#23,#32,.T.);\n#43=IFCEDGECURVE(#23,#20,#33,.T.);\n"                               \
    "#44=IFCEDGECURVE(#24,#25,#34,.T.);\n#45=IFCEDGECURVE(#25,#26,#35,.T.);\n"                               \
    "#46=IFCEDGECURVE(#26,#27,#36,.T.);\n#47=IFCEDGECURVE(#27,#24,#37,.T.);\n"                               \
    "#48=IFCEDGECURVE(#20,#24,#38,.T.);\n#49=IFCEDGECURVE(#21,#25,#39,.T.);\n"                               \
    "#202=IFCEDGECURVE(#22,#26,#200,.T.);\n#203=IFCEDGECURVE(#23,#27,#201,.T.);\n"

// Its faces: the bottom and the sides on planes, the top on the B-spline surface.
#define CUBE_FACES                                                                                           \
    "#300=IFCORIENTEDEDGE(*,*,#40,.T.);\n#301=IFCORIENTEDEDGE(*,*,#41,.T.);\n"                               \
    "#302=IFCORIENTEDEDGE(*,*,#42,.T.);\n#303=IFCORIENTEDEDGE(*,*,#43,.T.);\n"                               \
    "#304=IFCORIENTEDEDGE(*,*,#44,.T.);\n#305=IFCORIENTEDEDGE(*,*,#45,.T.);\n"                               \
    "#306=IFCORIENTEDEDGE(*,*,#46,.T.);\n#307=IFCORIENTEDEDGE(*,*,#47,.T.);\n"                               \
    "#320=IFCORIENTEDEDGE(*,*,#40,.T.);\n#321=IFCORIENTEDEDGE(*,*,#49,.T.);\n"                               \
    "#322=IFCORIENTEDEDGE(*,*,#44,.F.);\n#323=IFCORIENTEDEDGE(*,*,#48,.F.);\n"                               \
    "#324=IFCORIENTEDEDGE(*,*,#41,.T.);\n#325=IFCORIENTEDEDGE(*,*,#202,.T.);\n"                              \
    "#326=IFCORIENTEDEDGE(*,*,#45,.F.);\n#327=IFCORIENTEDEDGE(*,*,#49,.F.);\n"                               \
    "#328=IFCORIENTEDEDGE(*,*,#42,.T.);\n#329=IFCORIENTEDEDGE(*,*,#203,.T.);\n"                              \
    "#330=IFCORIENTEDEDGE(*,*,#46,.F.);\n#331=IFCORIENTEDEDGE(*,*,#202,.F.);\n"                              \
    "#332=IFCORIENTEDEDGE(*,*,#43,.T.);\n#333=IFCORIENTEDEDGE(*,*,#48,.T.);\n"                               \
    "#334=IFCORIENTEDEDGE(*,*,#47,.F.);\n#335=IFCORIENTEDEDGE(*,*,#203,.F.);\n"                              \
    "#310=IFCEDGELOOP((#303,#302,#301,#300));\n#311=IFCEDGELOOP((#304,#305,#306,#307));\n"                   \
    "#312=IFCEDGELOOP((#320,#321,#322,#323));\n#313=IFCEDGELOOP((#324,#325,#326,#327));\n"                   \
    "#314=IFCEDGELOOP((#328,#329,#330,#331));\n#315=IFCEDGELOOP((#332,#333,#334,#335));\n"                   \
    "#340=IFCFACEOUTERBOUND(#310,.T.);\n#341=IFCFACEOUTERBOUND(#311,.T.);\n"                                 \
    "#342=IFCFACEOUTERBOUND(#312,.T.);\n#343=IFCFACEOUTERBOUND(#313,.T.);\n"                                 \
    "#344=IFCFACEOUTERBOUND(#314,.T.);\n#345=IFCFACEOUTERBOUND(#315,.T.);\n#350=IFCPLANE(#4);\n"             \
    "#351=IFCBSPLINESURFACEWITHKNOTS(1,1,((#14,#17),(#15,#16)),.UNSPECIFIED.,.F.,.F.,.F.,(2,2),(2,2),(0.,1." \
    "),(0.,1.),.UNSPECIFIED.);\n"                                                                            \
    "#352=IFCAXIS2PLACEMENT3D(#10,#6,#3);\n#353=IFCPLANE(#352);\n"                                           \
    "#354=IFCAXIS2PLACEMENT3D(#11,#3,#5);\n#355=IFCPLANE(#354);\n"                                           \
    "#356=IFCAXIS2PLACEMENT3D(#12,#5,#3);\n#357=IFCPLANE(#356);\n#358=IFCDIRECTION((-1.,0.,0.));\n"          \
    "#359=IFCAXIS2PLACEMENT3D(#13,#358,#5);\n#360=IFCPLANE(#359);\n"                                         \
    "#361=IFCADVANCEDFACE((#340),#350,.F.);\n#362=IFCADVANCEDFACE((#341),#351,.T.);\n"                       \
    "#363=IFCADVANCEDFACE((#342),#353,.T.);\n#364=IFCADVANCEDFACE((#343),#355,.T.);\n"                       \
    "#365=IFCADVANCEDFACE((#344),#357,.T.);\n#366=IFCADVANCEDFACE((#345),#360,.T.);\n"                       \
    "#367=IFCCLOSEDSHELL((#361,#362,#363,#364,#365,#366));\n#368=IFCADVANCEDBREP(#367);\n"

// A rectangle of 1 by 0.5 with its lower left corner at (2, 0): revolved about the
// y axis it sweeps a ring of 2 pi 2.5 0.5 (Pappus).
#define RING_PROFILE                                                                                         \
    "#160=IFCCARTESIANPOINT((@2.5,@0.25));\n#161=IFCAXIS2PLACEMENT2D(#160,#101);\n"                          \
    "#162=IFCRECTANGLEPROFILEDEF(.AREA.,$,#161,@1.,@0.5);\n#163=IFCAXIS1PLACEMENT(#1,#5);\n"

// A right circular cylinder #191 along z from the point given, of the height and radius given.
#define CYLINDER_AT(point, height, radius)                                                                   \
    "#180=IFCCARTESIANPOINT(" point ");\n#181=IFCAXIS2PLACEMENT3D(#180,#2,#3);\n"                            \
    "#191=IFCRIGHTCIRCULARCYLINDER(#181," height "," radius ");\n"

// The corners of a rectangle of 1 by 2 about the origin, counter-clockwise from (-0.5, -1).
#define RECTANGLE_CORNERS                                                                                    \
    "#170=IFCCARTESIANPOINT((@-0.5,@-1.));\n#171=IFCCARTESIANPOINT((@0.5,@-1.));\n"                          \
    "#172=IFCCARTESIANPOINT((@0.5,@1.));\n#173=IFCCARTESIANPOINT((@-0.5,@1.));\n"

// The ball of radius 0.5, whose cube is 0.125: some 0.5236 cubic metres. The rows for half a ball
// and an eighth of it divide this number.
const double ball = 4.0 / 3 * pi * 0.125;

// A tapered extrusion of height h from a rectangle a by b into one c by d about the same centre,
// corner to corner: its section at the share t of the height is a rectangle of sides a + (c - a) t
// and b + (d - b) t, whose area integrated over the height is h (ab / 3 + cd / 3 + (ad + bc) / 6).
double tapered_rectangles(double a, double b, double c, double d, double h) {
    // With equal ends this falls back to the plain h a b, as a b / 3 twice and 2 a b / 6 add up to
    // a b. For the row from 1 by 2 into 0.5 by 0.5 over a height of 2 it gives 2 (0.6667 + 0.0833
    // + 0.25) = 2.
    return h * (a * b / 3 + c * d / 3 + (a * d + b * c) / 6);
}

// And from a circle of radius r into an ellipse of semi-axes p and q, point to point at the same
// angles: its section an ellipse of semi-axes r + (p - r) t and r + (q - r) t.
double circle_into_ellipse(double r, double p, double q, double h) {
    // The row with r = 0.5, p = 0.5, q = 0.25 and h = 2 gives 2 pi (0.0833 + 0.0417 + 0.0625) =
    // 0.375 pi, some 1.178. With p and q equal to r it becomes the cylinder h pi r^2.
    return h * pi * (r * r / 3 + p * q / 3 + (r * q + r * p) / 6);
}

// Volumes are left as sums that show their parts. A rounded rectangle loses (4 - pi) r^2 at its
// four corners, so the hollow one is 2 (0.5 - (4 - pi) 0.01 - 0.36 + (4 - pi) 0.0025), about
// 0.2671: the outer outline with radius 0.1 less the 0.9 by 0.4 opening with radius 0.05. The
// tapered half revolution takes the mean width 0.75 of 1 and 0.5 along a path of pi 2.5. Variants
// of one shape, such as a derived or mirrored profile, keep its volume, since moving, turning or
// mirroring does not change it.
const Solid_Row solid_rows[] = {
    {"ball of two hemispheres",
     HEMISPHERES("#61=IFCADVANCEDFACE((#52),#60,.T.);\n", "#62=IFCADVANCEDFACE((#53),#60,.T.);\n"), 64, ball,
     0.02},
    {"ball of two hemispheres against the surface's sense",
     HEMISPHERES("#61=IFCADVANCEDFACE((#53),#60,.F.);\n", "#62=IFCADVANCEDFACE((#52),#60,.F.);\n"), 64, ball,
     0.02},
    {"ball of one face round a seam", SEAMED_BALL, 64, ball, 0.02},
    {"half a ball cut through its poles", HALF_BALL("(0.,@0.5,0.)"), 64, ball / 2, 0.02},
    {"half a ball cut through its poles, the seam's vertex off the equator",
     HALF_BALL("(0.,@0.496273075820661,@0.06093467170257374)"), 64, ball / 2, 0.02},
    {"quarter of a ring on a torus", ELBOW, 65, pi * 0.0625 * pi / 2, 0.02},
    {"closed cylinder", CLOSED_CYLINDER, 65, pi * 0.25 * 2, 0.01},
    {"composite profile", PROFILE_FRAME TWO_RECTANGLES EXTRUDED("#122"), 190, 2, 1e-9},
    {"profile derived from a composite profile",
     PROFILE_FRAME TWO_RECTANGLES "#130=IFCDERIVEDPROFILEDEF(.AREA.,$,#122,#106,$);\n" EXTRUDED("#130"), 190,
     2, 1e-9},
    {"profile derived from a composite profile and turned",
     PROFILE_FRAME TWO_RECTANGLES "#130=IFCDERIVEDPROFILEDEF(.AREA.,$,#122,#108,$);\n" EXTRUDED("#130"), 190,
     2, 1e-9},
    {"mirrored composite profile",
     PROFILE_FRAME TWO_RECTANGLES "#130=IFCMIRROREDPROFILEDEF(.AREA.,$,#122,$,$);\n" EXTRUDED("#130"), 190, 2,
     1e-9},
    {"profile bounded by a composite curve", PROFILE_FRAME COMPOSITE_SQUARE EXTRUDED("#118"), 190, 2, 1e-9},
    {"profile derived from one bounded by a composite curve",
     PROFILE_FRAME COMPOSITE_SQUARE "#130=IFCDERIVEDPROFILEDEF(.AREA.,$,#118,#106,$);\n" EXTRUDED("#130"),
     190, 2, 1e-9},
    {"profile of a line and an arc",
     PROFILE_FRAME HALF_DISC("#142=IFCPOLYLINE((#140,#141));\n", ".T.") EXTRUDED("#148"), 190, pi, 0.01},
    {"profile of a reversed line and an arc",
     PROFILE_FRAME HALF_DISC("#142=IFCPOLYLINE((#141,#140));\n", ".F.") EXTRUDED("#148"), 190, pi, 0.01},
    {"profile of a trimmed line and an arc",
     PROFILE_FRAME HALF_DISC("#149=IFCVECTOR(#101,@2.);\n#150=IFCLINE(#140,#149);\n"
                             "#142=IFCTRIMMEDCURVE(#150,(IFCPARAMETERVALUE(0.)),(IFCPARAMETERVALUE(1.)),.T.,"
                             ".PARAMETER.);\n",
                             ".T.") EXTRUDED("#148"),
     190, pi, 0.01},
    {"profile of a line trimmed by points and an arc",
     PROFILE_FRAME HALF_DISC("#149=IFCVECTOR(#101,@1.);\n#150=IFCLINE(#140,#149);\n"
                             "#142=IFCTRIMMEDCURVE(#150,(#140),(#141),.T.,.CARTESIAN.);\n",
                             ".T.") EXTRUDED("#148"),
     190, pi, 0.01},
    {"profile derived from one of a line and an arc",
     PROFILE_FRAME HALF_DISC("#142=IFCPOLYLINE((#140,#141));\n",
                             ".T.") "#130=IFCDERIVEDPROFILEDEF(.AREA.,$,#148,#108,$);\n" EXTRUDED("#130"),
     190, pi, 0.01},
    {"profile with a void, both bounded by composite curves",
     PROFILE_FRAME COMPOSITE_SQUARE HALF_DISC(
         "#142=IFCPOLYLINE((#140,#141));\n",
         ".T.") "#170=IFCCARTESIANPOINT((@-2.,@-1.));\n#171=IFCCARTESIANPOINT((@2.,@-1.));\n"
                "#172=IFCCARTESIANPOINT((@2.,@2.));\n#173=IFCCARTESIANPOINT((@-2.,@2.));\n"
                "#174=IFCPOLYLINE((#170,#171,#172));\n#175=IFCPOLYLINE((#172,#173,#170));\n"
                "#176=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#174);\n"
                "#177=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#175);\n#178=IFCCOMPOSITECURVE((#176,#177),."
                "F.);\n"
                "#179=IFCARBITRARYPROFILEDEFWITHVOIDS(.AREA.,$,#178,(#147));\n" EXTRUDED("#179"),
     190, 2 * (12 - pi / 2), 1e-9, 0.002},
    {"mirrored profile bounded by a composite curve",
     PROFILE_FRAME COMPOSITE_SQUARE "#130=IFCMIRROREDPROFILEDEF(.AREA.,$,#118,$,$);\n" EXTRUDED("#130"), 190,
     2, 1e-9},
    {"hollow rectangle with rounded corners",
     PROFILE_FRAME
     "#180=IFCRECTANGLEHOLLOWPROFILEDEF(.AREA.,$,#102,@1.,@0.5,@0.05,@0.05,@0.1);\n" EXTRUDED("#180"),
     190, 2 * (0.5 - (4 - pi) * 0.01 - 0.36 + (4 - pi) * 0.0025), 0.01, 0.01},
    {"tapered extrusion of a square to a smaller one",
     PROFILE_FRAME "#180=IFCRECTANGLEPROFILEDEF(.AREA.,$,#102,@1.,@1.);\n"
                   "#181=IFCRECTANGLEPROFILEDEF(.AREA.,$,#102,@0.5,@0.5);\n"
                   "#190=IFCEXTRUDEDAREASOLIDTAPERED(#180,#4,#2,@2.,#181);\n",
     190, 2.0 / 3 * (1 + 0.25 + 0.5), 1e-9},
    {"tapered extrusion of a rectangle into itself written from its opposite corner",
     PROFILE_FRAME RECTANGLE_CORNERS "#180=IFCPOLYLINE((#170,#171,#172,#173,#170));\n"
                                     "#181=IFCPOLYLINE((#172,#173,#170,#171,#172));\n"
                                     "#182=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#180);\n"
                                     "#183=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#181);\n"
                                     "#190=IFCEXTRUDEDAREASOLIDTAPERED(#182,#4,#2,@2.,#183);\n",
     190, 2 * 2, 1e-9},
    {"tapered extrusion of a rectangle of 8 points into a half as large one of 4",
     PROFILE_FRAME RECTANGLE_CORNERS
     "#174=IFCCARTESIANPOINT((0.,@-1.));\n#175=IFCCARTESIANPOINT((@0.5,0.));\n"
     "#176=IFCCARTESIANPOINT((0.,@1.));\n#177=IFCCARTESIANPOINT((@-0.5,0.));\n"
     "#180=IFCPOLYLINE((#171,#175,#172,#176,#173,#177,#170,#174,#171));\n"
     "#182=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#180);\n"
     "#183=IFCRECTANGLEPROFILEDEF(.AREA.,$,#102,@0.5,@1.);\n"
     "#190=IFCEXTRUDEDAREASOLIDTAPERED(#182,#4,#2,@2.,#183);\n",
     190, 2.0 / 3 * (2 + 0.5 + 1), 1e-9, 1e-9, true},
    {"tapered extrusion of a rectangle into a square written from another corner",
     PROFILE_FRAME "#170=IFCCARTESIANPOINT((@-0.25,@-0.25));\n#171=IFCCARTESIANPOINT((@0.25,@-0.25));\n"
                   "#172=IFCCARTESIANPOINT((@0.25,@0.25));\n#173=IFCCARTESIANPOINT((@-0.25,@0.25));\n"
                   "#180=IFCRECTANGLEPROFILEDEF(.AREA.,$,#102,@1.,@2.);\n"
                   "#181=IFCPOLYLINE((#173,#170,#171,#172,#173));\n"
                   "#183=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#181);\n"
                   "#190=IFCEXTRUDEDAREASOLIDTAPERED(#180,#4,#2,@2.,#183);\n",
     190, tapered_rectangles(1, 2, 0.5, 0.5, 2), 1e-9},
    {"tapered extrusion of a circle into an ellipse",
     PROFILE_FRAME "#180=IFCCIRCLEPROFILEDEF(.AREA.,$,#102,@0.5);\n"
                   "#181=IFCELLIPSEPROFILEDEF(.AREA.,$,#102,@0.5,@0.25);\n"
                   "#190=IFCEXTRUDEDAREASOLIDTAPERED(#180,#4,#2,@2.,#181);\n",
     190, circle_into_ellipse(0.5, 0.5, 0.25, 2), 0.01, 0.01},
    {"revolved ring", PROFILE_FRAME RING_PROFILE "#190=IFCREVOLVEDAREASOLID(#162,#4,#163,360.);\n", 190,
     2 * pi * 2.5 * 0.5, 0.005},
    {"tapered revolution of a rectangle into itself",
     PROFILE_FRAME RING_PROFILE "#190=IFCREVOLVEDAREASOLIDTAPERED(#162,#4,#163,360.,#162);\n", 190,
     2 * pi * 2.5 * 0.5, 0.005},
    {"tapered half revolution of a rectangle into a narrower one",
     PROFILE_FRAME RING_PROFILE "#164=IFCRECTANGLEPROFILEDEF(.AREA.,$,#161,@0.5,@0.5);\n"
                                "#190=IFCREVOLVEDAREASOLIDTAPERED(#162,#4,#163,180.,#164);\n",
     190, pi * 2.5 * 0.5 * 0.75, 0.005, 0.005},
    {"block", "#190=IFCBLOCK(#4,@1.,@2.,@3.);\n#191=IFCCSGSOLID(#190);\n", 191, 6, 1e-9},
    {"right circular cylinder", "#190=IFCRIGHTCIRCULARCYLINDER(#4,@2.,@0.5);\n#191=IFCCSGSOLID(#190);\n", 191,
     pi * 0.25 * 2, 0.01},
    {"right circular cone", "#190=IFCRIGHTCIRCULARCONE(#4,@3.,@0.5);\n#191=IFCCSGSOLID(#190);\n", 191,
     pi * 0.25, 0.01},
    {"sphere", "#190=IFCSPHERE(#4,@0.5);\n#191=IFCCSGSOLID(#190);\n", 191, ball, 0.03},
    {"rectangular pyramid", "#190=IFCRECTANGULARPYRAMID(#4,@1.,@2.,@3.);\n#191=IFCCSGSOLID(#190);\n", 191, 2,
     1e-9},
    {"swept disk along a bent polyline",
     "#170=IFCCARTESIANPOINT((@2.,0.,0.));\n#171=IFCCARTESIANPOINT((@2.,@2.,0.));\n"
     "#172=IFCPOLYLINE((#1,#170,#171));\n#190=IFCSWEPTDISKSOLID(#172,@0.1,$,$,$);\n",
     190, pi * 0.01 * 4, 0.01},
    {"polygonal swept disk along a bent polyline",
     "#170=IFCCARTESIANPOINT((@2.,0.,0.));\n#171=IFCCARTESIANPOINT((@2.,@2.,0.));\n"
     "#172=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(@2.,0.,0.),(@2.,@2.,0.)),$);\n"
     "#173=IFCINDEXEDPOLYCURVE(#172,$,.F.);\n#190=IFCSWEPTDISKSOLIDPOLYGONAL(#173,@0.1,$,$,$,$);\n",
     190, pi * 0.01 * 4, 0.01},
    {"surface curve sweep along a line on a plane",
     PROFILE_FRAME "#180=IFCRECTANGLEPROFILEDEF(.AREA.,$,#102,@0.2,@0.1);\n"
                   "#170=IFCCARTESIANPOINT((@4.,0.,0.));\n#172=IFCPOLYLINE((#1,#170));\n"
                   "#173=IFCPLANE(#4);\n#190=IFCSURFACECURVESWEPTAREASOLID(#180,#4,#172,0.,1.,#173);\n",
     190, 4 * 0.02, 1e-9},
    {"unit cube with a B-spline face", CUBE_WITH_BSPLINE_TOP CUBE_FACES, 368, 1, 1e-9},
    {"eighth of a ball with a corner at the pole", BALL_OCTANT, 64, ball / 8, 0.02},
    {"block less a cylinder through it",
     "#190=IFCBLOCK(#4,@1.,@2.,@3.);\n" CYLINDER_AT(
         "(@0.5,@1.,@-0.5)", "@4.", "@0.25") "#192=IFCBOOLEANRESULT(.DIFFERENCE.,#190,#191);\n",
     192, 6 - pi * 0.0625 * 3, 1e-9, 0.002},
    {"block less a cylinder ending inside it",
     "#190=IFCBLOCK(#4,@1.,@2.,@3.);\n" CYLINDER_AT(
         "(@0.5,@1.,@1.)", "@4.", "@0.25") "#192=IFCBOOLEANRESULT(.DIFFERENCE.,#190,#191);\n",
     192, 6 - pi * 0.0625 * 2, 1e-9, 0.002},
    {"block less a cylinder across its side",
     "#190=IFCBLOCK(#4,@1.,@2.,@3.);\n" CYLINDER_AT(
         "(@1.,@1.,@-0.5)", "@4.", "@0.25") "#192=IFCBOOLEANRESULT(.DIFFERENCE.,#190,#191);\n",
     192, 6 - pi * 0.0625 * 3 / 2, 1e-9, 0.002},
    {"extruded rectangle less an extruded circle",
     PROFILE_FRAME "#180=IFCRECTANGLEPROFILEDEF(.AREA.,$,#102,@1.,@2.);\n"
                   "#190=IFCEXTRUDEDAREASOLID(#180,#4,#2,@3.);\n"
                   "#183=IFCCIRCLEPROFILEDEF(.AREA.,$,#102,@0.25);\n"
                   "#184=IFCCARTESIANPOINT((0.,0.,@-0.5));\n#185=IFCAXIS2PLACEMENT3D(#184,#2,#3);\n"
                   "#191=IFCEXTRUDEDAREASOLID(#183,#185,#2,@4.);\n"
                   "#192=IFCBOOLEANRESULT(.DIFFERENCE.,#190,#191);\n",
     192, 6 - pi * 0.0625 * 3, 1e-9, 0.002},
    {"block less an extruded rounded rectangle up to its top",
     PROFILE_FRAME "#190=IFCBLOCK(#4,@2.,@0.8,@0.8);\n"
                   "#180=IFCROUNDEDRECTANGLEPROFILEDEF(.AREA.,$,#102,@1.8,@0.6,@0.2);\n"
                   "#184=IFCCARTESIANPOINT((@1.,@0.4,@0.1));\n#185=IFCAXIS2PLACEMENT3D(#184,#2,#3);\n"
                   "#191=IFCEXTRUDEDAREASOLID(#180,#185,#2,@0.7);\n"
                   "#192=IFCBOOLEANRESULT(.DIFFERENCE.,#190,#191);\n",
     192, 1.28 - 0.7 * (1.08 - (4 - pi) * 0.04), 1e-9, 0.005},
};

// The mesh's triangles with their corners divided by the unit's metre, rounded to
// a micrometre, each triangle started at its least corner, sorted.
std::vector<std::array<long long, 9>> triangles_in_metres(const OpenGL::Solid& mesh, double metre) {
    // The result depends neither on the unit, nor on the order of the faces in the mesh, nor on
    // the corner a face starts at, which is what makes lists from different units comparable.
    std::vector<std::array<long long, 9>> out;
    for (const OpenGL::Face* f = mesh.first_face; f != nullptr; f = f->next) {
        // Corners are kept as whole micrometres, so that equal points compare equal although their
        // last bits differ after a change of unit. An x of 500 in millimetres gives 500 / 1000 *
        // 1e6 = 500000, the same as 0.5 in metres.
        std::array<std::array<long long, 3>, 3> c;
        const OpenGL::Vector3d* p[3] = {&f->p0, &f->p1, &f->p2};
        for (int i = 0; i < 3; ++i)
            c[static_cast<std::size_t>(i)] = {std::llround(p[i]->x / metre * 1e6),
                                              std::llround(p[i]->y / metre * 1e6),
                                              std::llround(p[i]->z / metre * 1e6)};
        // The least corner is the first by x, then y, then z. The triangle is rotated to begin
        // there and not sorted, because the direction round it has to survive: B C A becomes A B
        // C, but B A C becomes A C B. closed_in_metres relies on that direction to notice a face
        // turned the wrong way.
        const auto first = std::min_element(c.begin(), c.end()) - c.begin();
        // Nine numbers in a row, x, y and z of the first corner and then of the other two. Corner
        // i starts at 3 * i, which is how corners_of and closed_in_metres take it apart again.
        std::array<long long, 9> t{};
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k)
                t[static_cast<std::size_t>(3 * i + k)] =
                    c[static_cast<std::size_t>((first + i) % 3)][static_cast<std::size_t>(k)];
        out.push_back(t);
    }
    // Without this the list would follow the order in which the faces happened to be added to the
    // mesh.
    std::sort(out.begin(), out.end());
    return out;
}

// The distinct corners of the triangles, sorted.
std::vector<std::array<long long, 3>> corners_of(const std::vector<std::array<long long, 9>>& triangles) {
    // Takes each triangle's three corners, so a point shared by several triangles comes in several
    // times at first.
    std::vector<std::array<long long, 3>> out;
    for (const auto& t : triangles)
        for (int i = 0; i < 3; ++i)
            out.push_back({t[3 * i], t[3 * i + 1], t[3 * i + 2]});
    // std::unique removes equal neighbours and nothing else, so equal corners have to be brought
    // together first. A cube of 12 triangles gives 36 entries, of which 8 remain.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Every side a -> b of a triangle is met by b -> a of another, once.
bool closed_in_metres(const std::vector<std::array<long long, 9>>& triangles) {
    // The key is a directed side, three numbers for its start and three for its end, and the value
    // tells how many triangles run along it in that direction. Exact integers serve as keys
    // because the corners were rounded beforehand.
    std::map<std::array<long long, 6>, int> sides;
    for (const auto& t : triangles)
        for (int i = 0; i < 3; ++i) {
            // Wraps round, so that the third side leads from corner 2 back to corner 0.
            const int j = (i + 1) % 3;
            ++sides[{t[3 * i], t[3 * i + 1], t[3 * i + 2], t[3 * j], t[3 * j + 1], t[3 * j + 2]}];
        }
    for (const auto& [side, count] : sides) {
        // The same side run the other way, found by exchanging the two halves of the key. It is
        // missing at the rim of a hole, at a T-junction, where one long side faces two short ones,
        // and beside a neighbour that is turned over.
        const auto back = sides.find({side[3], side[4], side[5], side[0], side[1], side[2]});
        // Both directions have to occur exactly once. A count of two means that two triangles run
        // along the side the same way, as when a face is doubled or two of them overlap there.
        if (count != 1 || back == sides.end() || back->second != 1) return false;
    }
    // A mesh without triangles passes through the loop above without a complaint, so it is ruled
    // out here; an item that built nothing counts as not closed.
    return !sides.empty();
}

// The globals a model's build sets for its items in a unit of `metre` to the metre: the unit's
// size in metres and the test offset in the unit (a tenth of a millimetre); put back after.
struct Unit_Globals {
    // For millimetres `metre` is 1000, so an item's unit is 0.001 metres long and the test offset
    // grows a thousandfold in number, which leaves it the same real distance. Without that scaling
    // the geometry code would work with a different real distance in each unit, and the meshes
    // could differ.
    explicit Unit_Globals(double metre) {
        item_length_metres = 1 / metre;
        OpenGL::test_offset = OpenGL::default_test_offset * metre;
    }
    // Writes the defaults back and not the values found on entry. Two of these objects must
    // therefore not overlap, as the end of the inner one would undo the unit of the outer one. The
    // tests make one per turn of their loops.
    ~Unit_Globals() {
        item_length_metres = 1;
        OpenGL::test_offset = OpenGL::default_test_offset;
    }
    // A copy would put the globals back when it is destroyed, while the original still counts on
    // them, so copying is ruled out.
    Unit_Globals(const Unit_Globals&) = delete;
    Unit_Globals& operator=(const Unit_Globals&) = delete;
};

// A block of 1 by 2 by 3 and a cylinder of radius 0.25 through it along z, both `out` metres out
// along x and y, combined by the operation.
struct Far_Boolean_Row {
    // The STEP enumeration without its dots, which far_boolean_records adds: UNION, INTERSECTION
    // or DIFFERENCE.
    const char* operation;
    // In metres; far_boolean_records writes it behind the length mark, so it is scaled like every
    // other length. A million metres out becomes a coordinate of 1e9 in millimetres.
    double out;
    double volume, below, above; // as in Solid_Row
};

// Names the operation and the distance together, since neither tells two rows apart by itself.
std::ostream& operator<<(std::ostream& os, const Far_Boolean_Row& row) {
    return os << row.operation << " " << row.out << " m out";
}

// Gives text that still holds length marks, to be run through in_unit for each unit. The records
// use the directions #2 and #3 of the placements, which therefore have to be loaded with them.
std::string far_boolean_records(const Far_Boolean_Row& row) {
    std::ostringstream out;
    // With the default six digits the cylinder's x of 100000.5 would lose its half metre, and the
    // axis would land on the block's side instead of in its middle. The expected volumes would
    // then no longer hold.
    out.precision(17);
    // The block starts at (out, out, 0) and the cylinder's axis stands at (out + 0.5, out + 1),
    // the middle of its 1 by 2 base. The cylinder runs from z = -0.5 to 3.5 and so sticks out by
    // half a metre below and above the block, which keeps its end discs off the block's faces.
    out << "#400=IFCCARTESIANPOINT((@" << row.out << ",@" << row.out << ",0.));\n"
        << "#401=IFCAXIS2PLACEMENT3D(#400,#2,#3);\n#190=IFCBLOCK(#401,@1.,@2.,@3.);\n"
        << "#180=IFCCARTESIANPOINT((@" << row.out + 0.5 << ",@" << row.out + 1 << ",@-0.5));\n"
        << "#181=IFCAXIS2PLACEMENT3D(#180,#2,#3);\n#191=IFCRIGHTCIRCULARCYLINDER(#181,@4.,@0.25);\n"
        << "#192=IFCBOOLEANRESULT(." << row.operation << ".,#190,#191);\n";
    return out.str();
}

// The part of the cylinder within the block's height of 3: pi 0.25^2 3, some 0.5890. The
// intersection is this part, and the difference is the block less it.
const double through_block = pi * 0.0625 * 3;

// The union adds to the block's 6 the two ends that stick out, together one metre long: 6 + pi
// 0.0625, some 6.1963. Faceting takes from the intersection and from those ends, so these rows
// give room below. It makes the hole of the difference smaller, so that row gives room above.
const Far_Boolean_Row far_boolean_rows[] = {
    {"INTERSECTION", 1e5, through_block, 0.01, 1e-9},    {"INTERSECTION", 1e6, through_block, 0.01, 1e-9},
    {"UNION", 1e5, 6 + pi * 0.0625, 0.001, 1e-9},        {"UNION", 1e6, 6 + pi * 0.0625, 0.001, 1e-9},
    {"DIFFERENCE", 1e5, 6 - through_block, 1e-9, 0.002}, {"DIFFERENCE", 1e6, 6 - through_block, 1e-9, 0.002},
};

} // namespace

BOOST_AUTO_TEST_SUITE(solids_in_units)

BOOST_DATA_TEST_CASE(solid_is_closed_of_its_volume_and_alike_in_every_unit, bdata::make(solid_rows), row) {
    // The suite has no fixture, so each case sets the defaults itself. The rows depend on them:
    // angles are written in degrees, such as a revolution by 360. or an arc trimmed at 180., and
    // the allowed shares of volume suit the default tessellation counts.
    solid_checks::Default_Globals defaults;
    // File units to the metre for metres, millimetres and feet. The 1 has to stay first, because
    // that turn fills in the reference which the other two are compared with.
    const double metres[] = {1, 1000, 1 / 0.3048};
    std::vector<std::array<long long, 9>> in_metres;
    double area_in_metres = 0;
    for (const double metre : metres) {
        // Set before the model is loaded and built. Being declared ahead of the model it is also
        // destroyed after it, so the unit holds for the model's whole life and ends before the
        // next turn sets its own.
        const Unit_Globals unit(metre);
        // A new model for each unit, since the same record numbers come back with other lengths.
        Model_Fixture model;
        // The rest of the turn has nothing to measure if the records do not load, so this ends the
        // case instead of just noting a failure.
        BOOST_REQUIRE(model.load(placements + in_unit(row.records, metre)) == 0);
        auto* item = model.get<Ifc_Geometric_Representation_Item>(row.item);
        BOOST_REQUIRE(item != nullptr);
        // The mesh is read after this call; before it there would be no triangles to judge.
        item->build_mesh();
        OpenGL::Solid& mesh = item->mesh();
        // Converted once and then used both for the check of the sides and for the comparison with
        // the metre mesh.
        const auto triangles = triangles_in_metres(mesh, metre);
        // The row with 8 points tapers them into 4. A cap may leave out the point in the middle of
        // a straight side while the walls keep it, so one long side meets two short ones. Pairing
        // the sides would reject that, so this row is judged by its balanced normals and by a
        // volume that does not depend on the point of measurement.
        if (row.points_on_sides)
            BOOST_TEST(solid_checks::is_closed(mesh), "metre = " << metre << " file units");
        else
            BOOST_TEST(closed_in_metres(triangles), "metre = " << metre << " file units");
        // A volume shrinks by the cube of the unit: a block of 6 cubic metres measures 6e9 in
        // cubic millimetres and comes back to 6 after the division by 1000^3.
        const double volume = mesh_volume(mesh) / (metre * metre * metre);
        // The two bounds are shares of the expected volume, so they mean the same for a thin rod
        // and a large block. The closed cylinder of 1.5708 with 0.01 below has to come out between
        // 1.5551 and 1.5708.
        BOOST_TEST(volume <= row.volume * (1 + row.above), "metre = " << metre << " file units: " << volume);
        BOOST_TEST(volume >= row.volume * (1 - row.below), "metre = " << metre << " file units: " << volume);
        // The same corners, as many triangles and the same area: a planar quad whose four
        // corners lie on a circle (a symmetric cap) may be cut along either diagonal,
        // as the last bits of its corners in the unit fall.
        const double area = mesh.area() / (metre * metre);
        // The first turn has nothing to be compared with: it keeps its triangles and area for the
        // later ones and goes on to the next unit.
        if (metre == 1) {
            in_metres = triangles;
            area_in_metres = area;
            continue;
        }
        // The inner brackets make the comparison a single bool. Without them BOOST_TEST would take
        // it apart to print both sides, and these vectors cannot be printed.
        BOOST_TEST((corners_of(triangles) == corners_of(in_metres)), "metre = " << metre << " file units");
        // The corners alone do not settle it, as two meshes can share their points and still
        // differ by a doubled or an absent triangle.
        BOOST_TEST(triangles.size() == in_metres.size(), "metre = " << metre << " file units");
        // The area is taken from the unrounded mesh, so it also notices changes that the
        // micrometre grid of the corners hides. It is the same whichever diagonal cuts a flat
        // quad, and the tolerance is a share of the area, so large and small shapes are held to
        // the same accuracy.
        BOOST_TEST(std::fabs(area - area_in_metres) <= 1e-9 * area_in_metres,
                   "metre = " << metre << " file units");
    }
}

// Far from the origin the mesh is closed and of its volume in every unit, as it is near it.
BOOST_DATA_TEST_CASE(boolean_of_a_block_and_a_cylinder_far_out_is_closed_of_its_volume,
                     bdata::make(far_boolean_rows), row) {
    solid_checks::Default_Globals defaults;
    // Built once with its marks in place; each turn below writes the lengths in its own unit.
    const std::string records = far_boolean_records(row);
    // The order of the units does not matter here, since each mesh is judged by itself and not
    // against the one in metres.
    for (const double metre : {1.0, 1000.0, 1 / 0.3048}) {
        const Unit_Globals unit(metre);
        Model_Fixture model;
        BOOST_REQUIRE(model.load(placements + in_unit(records.c_str(), metre)) == 0);
        // The boolean result written last by far_boolean_records; its operands are 190 and 191.
        auto* item = model.get<Ifc_Geometric_Representation_Item>(192);
        BOOST_REQUIRE(item != nullptr);
        item->build_mesh();
        OpenGL::Solid& mesh = item->mesh();
        // A boolean may leave T-junctions where the cut faces meet, so the sides are not paired
        // here. This check measures from a corner of the mesh, so a distance of 1e9 units from the
        // origin does not swamp its sums.
        BOOST_TEST(solid_checks::is_closed(mesh), "metre = " << metre << " file units");
        const double volume = solid_checks::volume_of(mesh) / (metre * metre * metre);
        // The intersection has to lie between 0.5832 and 0.5890, the union between 6.1902 and
        // 6.1963, and the difference between 5.4110 and 5.4218. The bounds are the same at both
        // distances and in all three units, so accuracy lost far from the origin shows up here.
        BOOST_TEST(volume <= row.volume * (1 + row.above), "metre = " << metre << " file units: " << volume);
        BOOST_TEST(volume >= row.volume * (1 - row.below), "metre = " << metre << " file units: " << volume);
    }
}

BOOST_AUTO_TEST_SUITE_END()
