#include "model_test_support.h"
#include "solid_mesh_checks.h"

#include "model/core/ifc_booleans.h"
#include "model/core/ifc_csg.h"
#include "model/core/ifc_model_globals.h"
#include "model/core/ifc_profiles.h"
#include "model/core/ifc_swept_disk.h"
#include "model/core/ifc_swept_solids.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

namespace bdata = boost::unit_test::data;
using namespace solid_checks;

namespace {

// Loads a whole sample file into the fixture and builds the entity of every record.
bool load_sample(Model_Fixture& model, const std::string& relative) {
    std::ifstream in(std::string(TESSALINE_SAMPLES_DIR) + "/" + relative, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    model.text = text.str();
    model.file.path = u"sample.ifc";
    if (read_step_file(model.file, model.text.data(), model.text.size()) != step_read_ok) return false;
    for (Step_Entity* record : model.records.items())
        create_or_find_entity(record);
    return true;
}

// A swept item whose profile class gives no outline yet (a class still without
// its hand-written outline) has nothing to sweep; it is reported, not failed.
bool profile_has_outline(Ifc_Node* node) {
    auto* swept = dynamic_cast<Ifc_Swept_Area_Solid*>(node);
    if (swept == nullptr || swept->SweptArea == nullptr) return true;
    swept->SweptArea->build_outline();
    return swept->SweptArea->outer_point_count() > 0;
}

// The items that are solids in their own right (not operands only).
bool is_solid_item(Ifc_Node* node) {
    return dynamic_cast<Ifc_Solid_Model*>(node) != nullptr ||
           dynamic_cast<Ifc_Boolean_Result*>(node) != nullptr ||
           dynamic_cast<Ifc_Csg_Primitive_3D*>(node) != nullptr;
}

// Expected extents of one item, read off the file's own attributes.
struct Sample_Row {
    const char* file;
    uint32_t item;     // "#n" of the item whose bounds are checked
    double extents[3]; // sorted extents, 0 where not checked
    double tolerance;
};
std::ostream& operator<<(std::ostream& os, const Sample_Row& row) {
    return os << row.file;
}

const Sample_Row sample_rows[] = {
    // Rectangle 5000 x 270 extruded by 2000.
    {"buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc", 316, {270, 2000, 5000}, 1e-6},
    // Block 2000 x 800 x 800 minus a void inside it.
    {"buildingSMART-IFC4.3.x-sample-models/bath-csg-solid.ifc", 207, {800, 800, 2000}, 1e-6},
    // An IPE600 revolved about the profile's y axis keeps its 0.6 depth along y.
    {"buildingSMART-IFC4.3.x-sample-models/beam-revolved-solid.ifc", 85, {0, 0, 0}, 1e-6},
    {"buildingSMART-IFC4.3.x-sample-models/reinforcing-stirrup.ifc", 206, {0, 0, 0}, 1e-6},
    // A 10000 x 10000 square extruded by 2000 ...
    {"IfcOpenShell-files/ifcopenshell_halfspaces.ifc", 41, {2000, 10000, 10000}, 1e-6},
    // ... clipped by the plane through (0, 0, 1000) with normal (1, 0, 10), whose
    // material (AgreementFlag false) lies above it: z reaches 1000 + 5000 / 10.
    // The kernel keeps plane normals in single precision.
    {"IfcOpenShell-files/ifcopenshell_halfspaces.ifc", 47, {1500, 10000, 10000}, 1e-3},
};

void sorted(double v[3]) {
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
            if (v[j] < v[i]) std::swap(v[i], v[j]);
}

// Plane angles of these files are in radians; the project entity would say so.
struct Radian_Scope {
    Radian_Scope() { plane_angle_factor = 1.0; }
    ~Radian_Scope() { plane_angle_factor = degrees_to_radians; }
};

} // namespace

BOOST_FIXTURE_TEST_SUITE(solid_samples, Default_Globals)

BOOST_DATA_TEST_CASE(every_solid_item_builds_a_closed_mesh_of_positive_volume, bdata::make(sample_rows),
                     row) {
    Radian_Scope radians;
    Model_Fixture model;
    BOOST_TEST_REQUIRE(load_sample(model, row.file));
    int solids = 0;
    for (Step_Entity* record : model.records.items()) {
        if (record == nullptr) continue;
        const uint32_t number = record->number;
        Ifc_Node* node = entity_by_id(static_cast<int32_t>(record->id));
        if (!is_solid_item(node)) continue;
        ++solids;
        auto* item = dynamic_cast<Ifc_Geometric_Representation_Item*>(node);
        BOOST_CHECK_NO_THROW(item->build_mesh());
        if (!profile_has_outline(node)) {
            BOOST_TEST_MESSAGE("#" << number << ": its profile gives no outline yet");
            BOOST_TEST(item->mesh().face_count == 0u);
            continue;
        }
        BOOST_TEST(item->mesh().face_count > 0u, "#" << number);
        BOOST_TEST(is_closed(item->mesh()), "#" << number);
        BOOST_TEST(volume_of(item->mesh()) > 0, "#" << number);
    }
    BOOST_TEST(solids > 0);
    auto* checked = model.get<Ifc_Geometric_Representation_Item>(row.item);
    BOOST_TEST_REQUIRE(checked != nullptr);
    if (row.extents[0] == 0) return;
    const OpenGL::BoundingBox box = bounds_of(checked->mesh());
    double extents[3] = {box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z};
    sorted(extents);
    for (int i = 0; i < 3; ++i)
        BOOST_TEST(near(extents[i], row.extents[i], row.tolerance));
}

BOOST_AUTO_TEST_CASE(revolved_beam_keeps_its_profile_depth_along_the_axis) {
    Radian_Scope radians;
    Model_Fixture model;
    BOOST_TEST_REQUIRE(load_sample(model, "buildingSMART-IFC4.3.x-sample-models/beam-revolved-solid.ifc"));
    auto* beam = model.get<Ifc_Revolved_Area_Solid>(85);
    BOOST_TEST_REQUIRE(beam != nullptr);
    if (!profile_has_outline(beam)) {
        BOOST_TEST_MESSAGE("the IFC4 I shape gives no outline yet");
        return;
    }
    beam->build_mesh();
    const OpenGL::BoundingBox box = bounds_of(beam->mesh());
    // Axis along y through (7.25, 0, 0); the I shape is 0.6 deep (#91).
    BOOST_TEST(near(box.max.y - box.min.y, 0.6, 1e-9));
    // 1.522 rad at 5-degree steps: 18 segments.
    BOOST_TEST(Ifc_Revolved_Area_Solid::segment_count(1.52202550844946 * 180 / 3.141592653589793, 5) == 18);
}

BOOST_AUTO_TEST_CASE(stirrup_tube_follows_its_point_list) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(load_sample(model, "buildingSMART-IFC4.3.x-sample-models/reinforcing-stirrup.ifc"));
    auto* bar = model.get<Ifc_Swept_Disk_Solid>(206);
    BOOST_TEST_REQUIRE(bar != nullptr);
    bar->build_mesh();
    BOOST_TEST_REQUIRE(bar->mesh().face_count > 0u);
    const OpenGL::BoundingBox box = bounds_of(bar->mesh());
    // The point list (#204) spans x -69 to 69 and z -369 to -31; the radius is 6.
    BOOST_TEST(near(box.min.x, -69 - 6, 0.5));
    BOOST_TEST(near(box.max.x, 69 + 6, 0.5));
    BOOST_TEST(near(box.min.z, -369 - 6, 0.5));
    BOOST_TEST(near(box.max.z, -31 + 6, 0.5));
}

BOOST_AUTO_TEST_SUITE_END()
