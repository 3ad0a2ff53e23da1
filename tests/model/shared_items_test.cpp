// Items that several builder threads reach at once: a profile shared by solids, a curve
// shared by sweeps, the items of one representation map placed by several mapped items, and
// one transformation operator. Each is built once; the address and thread sanitizer builds
// check that nothing races.
#include "model_test_support.h"

#include "model/core/ifc_curves.h"
#include "model/core/ifc_model_globals.h"
#include "model/core/ifc_swept_solids.h"
#include "model/geometry/ifc_alignments.h"
#include "model/geometry/ifc_representations.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cstdint>
#include <latch>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int builders = 4;

const std::string frame = "#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCDIRECTION((0.,0.,1.));\n"
                          "#3=IFCDIRECTION((1.,0.,0.));\n#4=IFCAXIS2PLACEMENT3D(#1,#2,#3);\n"
                          "#5=IFCAXIS2PLACEMENT2D(#1,$);\n";

// Four solids (#21 to #24) on the profile #10.
std::string four_extrusions(const std::string& profile) {
    return frame + profile +
           "#21=IFCEXTRUDEDAREASOLID(#10,#4,#2,1.);\n#22=IFCEXTRUDEDAREASOLID(#10,#4,#2,2.);\n" +
           "#23=IFCEXTRUDEDAREASOLID(#10,#4,#2,3.);\n#24=IFCEXTRUDEDAREASOLID(#10,#4,#2,4.);\n";
}

template <typename F> void on_builder_threads(F work) {
    std::vector<std::thread> threads;
    for (int i = 0; i < builders; ++i)
        threads.emplace_back([&work, i] { work(i); });
    for (std::thread& t : threads)
        t.join();
}

// The same work on builder threads let go together: the curve builds the race needs begin
// within microseconds of each other.
template <typename F> void on_builder_threads_at_once(F work) {
    std::latch start(builders);
    on_builder_threads([&](int i) {
        start.arrive_and_wait();
        work(i);
    });
}

struct Shared_Profile {
    const char* name;
    const char* records;
};

std::ostream& operator<<(std::ostream& out, const Shared_Profile& p) {
    return out << p.name;
}

const Shared_Profile shared_profiles[] = {
    {"rectangle", "#10=IFCRECTANGLEPROFILEDEF(.AREA.,$,#5,2.,1.);\n"},
    {"polyline",
     "#6=IFCCARTESIANPOINT((0.,0.));\n#7=IFCCARTESIANPOINT((2.,0.));\n#8=IFCCARTESIANPOINT((2.,1.));\n"
     "#9=IFCPOLYLINE((#6,#7,#8,#6));\n#10=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#9);\n"},
    {"circle", "#10=IFCCIRCLEPROFILEDEF(.AREA.,$,#5,1.);\n"},
};

// The entities of ids first to last, each required to exist.
template <typename T> std::vector<T*> entities(Model_Fixture& model, uint32_t first, uint32_t last) {
    std::vector<T*> out;
    for (uint32_t n = first; n <= last; ++n) {
        out.push_back(model.get<T>(n));
        BOOST_REQUIRE(out.back() != nullptr);
    }
    return out;
}

// A circle trimmed from 0 to 700 degrees: its points are made when the first sweep asks,
// and with many segments a turn, that takes long enough for the other builders to meet it.
const std::string trimmed_circle =
    frame + "#11=IFCCIRCLE(#4,5.);\n"
            "#12=IFCTRIMMEDCURVE(#11,(IFCPARAMETERVALUE(0.)),(IFCPARAMETERVALUE(700.)),"
            ".T.,.PARAMETER.);\n";

// Four items (#21 to #24) whose builds all reach the curve #12.
struct Shared_Curve {
    const char* name;
    const char* records;
};

std::ostream& operator<<(std::ostream& out, const Shared_Curve& c) {
    return out << c.name;
}

const Shared_Curve shared_curves[] = {
    {"swept disks along it",
     "#21=IFCSWEPTDISKSOLID(#12,0.5,$,$,$);\n#22=IFCSWEPTDISKSOLID(#12,0.4,$,$,$);\n"
     "#23=IFCSWEPTDISKSOLID(#12,0.3,0.1,$,$);\n#24=IFCSWEPTDISKSOLID(#12,0.2,$,$,$);\n"},
    {"swept disks along a B-spline",
     "#13=IFCCARTESIANPOINT((10.,0.,0.));\n#14=IFCCARTESIANPOINT((10.,10.,0.));\n"
     "#15=IFCCARTESIANPOINT((0.,10.,5.));\n"
     "#16=IFCBSPLINECURVEWITHKNOTS(3,(#1,#13,#14,#15),.UNSPECIFIED.,.F.,.F.,(4,4),(0.,1.),.UNSPECIFIED.);\n"
     "#21=IFCSWEPTDISKSOLID(#16,0.5,$,$,$);\n#22=IFCSWEPTDISKSOLID(#16,0.4,$,$,$);\n"
     "#23=IFCSWEPTDISKSOLID(#16,0.3,$,$,$);\n#24=IFCSWEPTDISKSOLID(#16,0.2,$,$,$);\n"},
    {"a profile on it, extruded",
     "#18=IFCCENTERLINEPROFILEDEF(.AREA.,$,#12,0.2);\n"
     "#21=IFCSWEPTDISKSOLID(#12,0.5,$,$,$);\n#22=IFCEXTRUDEDAREASOLID(#18,#4,#2,1.);\n"
     "#23=IFCSWEPTDISKSOLID(#12,0.3,$,$,$);\n#24=IFCEXTRUDEDAREASOLID(#18,#4,#2,2.);\n"},
    {"sectioned spines along a composite curve of it",
     "#6=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#12);\n#7=IFCCOMPOSITECURVE((#6),.F.);\n"
     "#8=IFCRECTANGLEPROFILEDEF(.AREA.,$,#5,0.5,0.5);\n#9=IFCAXIS2PLACEMENT3D(#1,#2,#3);\n"
     "#10=IFCAXIS2PLACEMENT3D(#1,#2,#3);\n"
     "#21=IFCSECTIONEDSPINE(#7,(#8,#8),(#9,#10));\n#22=IFCSECTIONEDSPINE(#7,(#8,#8),(#9,#10));\n"
     "#23=IFCSWEPTDISKSOLID(#7,0.3,$,$,$);\n#24=IFCSECTIONEDSPINE(#7,(#8,#8),(#9,#10));\n"},
};

// Sets the segments of a turn of a trimmed arc for one test, and puts back the setting before.
struct Trim_Segments_Scope {
    explicit Trim_Segments_Scope(int32_t segments) : saved(trim_segment_count) {
        trim_segment_count = segments;
    }
    ~Trim_Segments_Scope() { trim_segment_count = saved; }
    Trim_Segments_Scope(const Trim_Segments_Scope&) = delete;
    Trim_Segments_Scope& operator=(const Trim_Segments_Scope&) = delete;
    int32_t saved;
};

// Items #21 to #24 of a model of `records`, built on the builder threads at once in a fresh model
// each round, give the faces they give built one after the other in `single`.
void build_at_once_as_alone(Model_Fixture& single, const std::string& records, int rounds) {
    std::vector<std::size_t> alone;
    for (auto* item : entities<Ifc_Geometric_Representation_Item>(single, 21, 24)) {
        item->build_geometry();
        alone.push_back(item->mesh().face_count);
        BOOST_TEST_REQUIRE(alone.back() > 0u);
    }
    for (int round = 0; round < rounds; ++round) {
        Model_Fixture model;
        BOOST_REQUIRE(model.load(records) == 0);
        const auto items = entities<Ifc_Geometric_Representation_Item>(model, 21, 24);
        on_builder_threads_at_once([&](int i) { items[static_cast<std::size_t>(i)]->build_geometry(); });
        for (std::size_t k = 0; k < items.size(); ++k)
            BOOST_TEST(items[k]->mesh().face_count == alone[k], "round " << round << ", item " << k);
    }
}

} // namespace

BOOST_AUTO_TEST_SUITE(shared_items)

// The race shows only when one builder reads the curve's points while another still makes
// them; each round is a fresh model, so that the curve is built again.
BOOST_DATA_TEST_CASE(items_on_one_curve_build_at_the_same_time, boost::unit_test::data::make(shared_curves),
                     row) {
    constexpr int rounds = 20;
    const Trim_Segments_Scope segments(256);
    const std::string records = trimmed_circle + row.records;
    Model_Fixture single;
    BOOST_REQUIRE(single.load(records) == 0);
    build_at_once_as_alone(single, records, rounds);
}

// Four IFC4X1 alignment curves on one horizontal of a transition and a line: each curve fills
// its own samples, and the horizontal's segment starts are filled once for them all.
BOOST_AUTO_TEST_CASE(alignment_curves_on_one_horizontal_build_at_the_same_time) {
    constexpr int rounds = 20;
    const std::string records = "#1=IFCCARTESIANPOINT((0.,0.));\n"
                                "#2=IFCTRANSITIONCURVESEGMENT2D(#1,0.,35.,0.,200.,.T.,.T.,.CLOTHOIDCURVE.);\n"
                                "#3=IFCALIGNMENT2DHORIZONTALSEGMENT(.F.,$,$,#2);\n"
                                "#6=IFCCARTESIANPOINT((35.,0.));\n#7=IFCLINESEGMENT2D(#6,0.,50.);\n"
                                "#8=IFCALIGNMENT2DHORIZONTALSEGMENT(.F.,$,$,#7);\n"
                                "#4=IFCALIGNMENT2DHORIZONTAL(0.,(#3,#8));\n"
                                "#21=IFCALIGNMENTCURVE(#4,$,$);\n#22=IFCALIGNMENTCURVE(#4,$,$);\n"
                                "#23=IFCALIGNMENTCURVE(#4,$,$);\n#24=IFCALIGNMENTCURVE(#4,$,$);\n";
    Model_Fixture single;
    BOOST_REQUIRE(single.load(records, "IFC4X1") == 0);
    auto* alone = single.get<Ifc_Alignment_Curve>(21);
    BOOST_REQUIRE(alone != nullptr);
    alone->build_mesh();
    const uint32_t samples = alone->horizontal_samples.count();
    BOOST_TEST_REQUIRE(samples > 2u);
    for (int round = 0; round < rounds; ++round) {
        Model_Fixture model;
        BOOST_REQUIRE(model.load(records, "IFC4X1") == 0);
        const std::vector<Ifc_Alignment_Curve*> curves = entities<Ifc_Alignment_Curve>(model, 21, 24);
        on_builder_threads_at_once([&](int i) { curves[static_cast<std::size_t>(i)]->build_mesh(); });
        for (const Ifc_Alignment_Curve* curve : curves)
            BOOST_TEST(curve->horizontal_samples.count() == samples, "round " << round);
        const Ifc_Alignment2D_Horizontal* horizontal = curves[0]->horizontal;
        BOOST_TEST_REQUIRE(horizontal->segment_starts.count() == 2u);
        BOOST_TEST(horizontal->segment_starts[1] == 35.0);
    }
}

BOOST_DATA_TEST_CASE(solids_on_one_profile_build_at_the_same_time,
                     boost::unit_test::data::make(shared_profiles), row) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(four_extrusions(row.records)) == 0);
    const std::vector<Ifc_Extruded_Area_Solid*> solids = entities<Ifc_Extruded_Area_Solid>(model, 21, 24);
    on_builder_threads([&](int i) { solids[static_cast<std::size_t>(i)]->build_geometry(); });
    Model_Fixture single;
    BOOST_REQUIRE(single.load(four_extrusions(row.records)) == 0);
    auto* alone = single.get<Ifc_Extruded_Area_Solid>(21);
    alone->build_geometry();
    for (auto* s : solids)
        BOOST_TEST(s->mesh().face_count == alone->mesh().face_count);
}

BOOST_AUTO_TEST_CASE(profiles_on_one_curve_build_at_the_same_time) {
    Model_Fixture model;
    BOOST_REQUIRE(
        model.load(
            frame +
            "#6=IFCCARTESIANPOINT((0.,0.));\n#7=IFCCARTESIANPOINT((2.,0.));\n"
            "#8=IFCCARTESIANPOINT((2.,1.));\n#9=IFCPOLYLINE((#6,#7,#8,#6));\n"
            "#10=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#9);\n#11=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#9);\n"
            "#12=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#9);\n#13=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#9);\n"
            "#21=IFCEXTRUDEDAREASOLID(#10,#4,#2,1.);\n#22=IFCEXTRUDEDAREASOLID(#11,#4,#2,1.);\n"
            "#23=IFCEXTRUDEDAREASOLID(#12,#4,#2,1.);\n#24=IFCEXTRUDEDAREASOLID(#13,#4,#2,1.);\n") == 0);
    const std::vector<Ifc_Extruded_Area_Solid*> solids = entities<Ifc_Extruded_Area_Solid>(model, 21, 24);
    on_builder_threads([&](int i) { solids[static_cast<std::size_t>(i)]->build_geometry(); });
    // A triangle prism: two caps and three walls of two triangles each.
    for (auto* s : solids)
        BOOST_TEST(s->mesh().face_count == 8u);
}

BOOST_AUTO_TEST_CASE(items_of_one_representation_map_build_once_for_all_its_placements) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(four_extrusions(shared_profiles[0].records) +
                             "#30=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#21));\n"
                             "#31=IFCREPRESENTATIONMAP(#4,#30);\n"
                             "#32=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#1,2.,$);\n"
                             "#40=IFCMAPPEDITEM(#31,#32);\n#41=IFCMAPPEDITEM(#31,#32);\n"
                             "#42=IFCMAPPEDITEM(#31,#32);\n#43=IFCMAPPEDITEM(#31,#32);\n") == 0);
    const std::vector<Ifc_Mapped_Item*> mapped = entities<Ifc_Mapped_Item>(model, 40, 43);
    std::vector<OpenGL::Matrix> placed(builders);
    on_builder_threads([&](int i) {
        mapped[static_cast<std::size_t>(i)]->build_geometry();
        mapped[static_cast<std::size_t>(i)]->apply_mapping(placed[static_cast<std::size_t>(i)]);
    });
    auto* solid = model.get<Ifc_Extruded_Area_Solid>(21);
    // One box: two caps and four walls of two triangles each.
    BOOST_TEST(solid->mesh().face_count == 12u);
    for (const OpenGL::Matrix& m : placed)
        BOOST_TEST(m.m[0] == 2.0);
}

// A file may list a solid in a curve set as well as an item of its own: the set draws only its
// curves and builds only them, so that the solid is built once, by the builder that builds it as
// an item (the set built it too, on its own thread, into the same mesh).
BOOST_AUTO_TEST_CASE(solids_listed_in_curve_sets_are_built_only_as_items) {
    constexpr int rounds = 20;
    const std::string records = four_extrusions(shared_profiles[1].records) +
                                "#30=IFCGEOMETRICCURVESET((#21,#9));\n#31=IFCGEOMETRICCURVESET((#22,#9));\n";
    Model_Fixture single;
    BOOST_REQUIRE(single.load(records) == 0);
    auto* set = single.get<Ifc_Geometric_Representation_Item>(30);
    BOOST_REQUIRE(set != nullptr);
    set->build_geometry();
    BOOST_TEST(set->has_line_geometry());
    BOOST_TEST(!single.get<Ifc_Extruded_Area_Solid>(21)->holds_mesh());
    for (int round = 0; round < rounds; ++round) {
        Model_Fixture model;
        BOOST_REQUIRE(model.load(records) == 0);
        const std::vector<Ifc_Geometric_Representation_Item*> items = {
            model.get<Ifc_Geometric_Representation_Item>(21),
            model.get<Ifc_Geometric_Representation_Item>(22),
            model.get<Ifc_Geometric_Representation_Item>(30),
            model.get<Ifc_Geometric_Representation_Item>(31)};
        on_builder_threads_at_once([&](int i) { items[static_cast<std::size_t>(i)]->build_geometry(); });
        // A triangle prism: two caps and three walls of two triangles each.
        BOOST_TEST(items[0]->mesh().face_count == 8u, "round " << round);
        BOOST_TEST(items[1]->mesh().face_count == 8u, "round " << round);
    }
}

// Sweeps along a gradient curve read its base curve's parameters and closure while sweeps along
// the base curve itself make them on other threads: the gradient curve's build makes the base
// curve's points first, through the base curve's own once.
BOOST_AUTO_TEST_CASE(sweeps_along_a_gradient_curve_and_its_base_curve_build_at_the_same_time) {
    constexpr int rounds = 20;
    const std::string records =
        frame + "#30=IFCCARTESIANPOINT((0.,0.));\n#31=IFCDIRECTION((1.,0.));\n#32=IFCVECTOR(#31,1.);\n"
                "#33=IFCLINE(#30,#32);\n#34=IFCAXIS2PLACEMENT2D(#30,#31);\n"
                "#35=IFCCURVESEGMENT(.CONTINUOUS.,#34,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(100.),#33);\n"
                "#36=IFCCOMPOSITECURVE((#35),.F.);\n#37=IFCGRADIENTCURVE((#35),.F.,#36,$);\n"
                "#8=IFCRECTANGLEPROFILEDEF(.AREA.,$,#5,0.5,0.5);\n"
                "#21=IFCFIXEDREFERENCESWEPTAREASOLID(#8,$,#37,$,$,#2);\n"
                "#22=IFCFIXEDREFERENCESWEPTAREASOLID(#8,$,#37,$,$,#2);\n"
                "#23=IFCFIXEDREFERENCESWEPTAREASOLID(#8,$,#36,$,$,#2);\n"
                "#24=IFCFIXEDREFERENCESWEPTAREASOLID(#8,$,#36,$,$,#2);\n";
    Model_Fixture single;
    BOOST_REQUIRE(single.load(records) == 0);
    single.get<Ifc_Curve>(37)->build_mesh();
    BOOST_TEST(single.get<Ifc_Curve>(36)->point_count() > 1);
    build_at_once_as_alone(single, records, rounds);
}

BOOST_AUTO_TEST_SUITE_END()
