// Items that several builder threads reach at once: a profile shared by solids, the items
// of one representation map placed by several mapped items, and one transformation
// operator. Each is built once; the thread sanitizer build checks that nothing races.
#include "model_test_support.h"

#include "model/geometry/ifc_representations.h"
#include "model/core/ifc_swept_solids.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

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

} // namespace

BOOST_AUTO_TEST_SUITE(shared_items)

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

BOOST_AUTO_TEST_SUITE_END()
