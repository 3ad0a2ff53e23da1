// Section lines and caps of loaded sample products, against the cross-sections their files give.
#include "trees_test_support.h"

#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"

#include "core/ui_services.h"
#include "geometry/solid.h"
#include "geometry/tessellation.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "platform/unicode_string.h"
#include "step/generated/ifc_entity_types.h"
#include "step/ifc_file.h"

#include <boost/test/unit_test.hpp>

#include <string>

using OpenGL::Vector3d;
namespace tt = boost::test_tools;

namespace {

// Holds one sample's tree, file and recorded UI calls for the length of a test, with section cap
// mode on for the same span. That mode is global, and the destructor sets it to false instead of
// restoring an earlier value, so keep one instance alive at a time.
struct Loaded_Sample {
    explicit Loaded_Sample(const char* relative) : scope(ui) {
        file.path = UnicodeString::from_utf8(std::string(TESSALINE_SAMPLES_DIR) + "/" + relative);
        // A failed load only clears this flag; each test must require it before using the tree.
        loaded = load_model(model, file, Model_Load_Options(), nullptr) == model_load_ok;
        OpenGL::set_section_cap_mode(true);
    }
    ~Loaded_Sample() { OpenGL::set_section_cap_mode(false); }
    Loaded_Sample(const Loaded_Sample&) = delete;
    Loaded_Sample& operator=(const Loaded_Sample&) = delete;

    // Walks the nodes in tree order and stops at the first match. The casts rely on the tree
    // holding Ifc_Tree_Node objects. Null means that no node has the type, so callers check the
    // result.
    Ifc_Product* first_product(int type_code) {
        for (Smp_Node* n = model.first(); n != nullptr; n = n->next())
            if (static_cast<Ifc_Tree_Node*>(n)->type_code == type_code)
                return static_cast<Ifc_Tree_Node*>(n)->get_product();
        return nullptr;
    }

    // Must stay declared before scope: members are constructed in declaration order, and scope
    // takes ui in its constructor.
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    Ifc_Tree model;
    Ifc_File file;
    bool loaded = false;
};

using trees_test::volume_of;

// Sums the edges of every loop, holes included. The modulo adds the closing edge: with 4 points, i
// = 3 measures from point 3 back to point 0.
double loops_length(const Ifc_Product& p) {
    double length = 0;
    for (const Section_Line& line : p.section_lines)
        for (const Section_Loop& loop : line.loops)
            for (std::size_t i = 0; i < loop.points.size(); ++i)
                length += (loop.points[(i + 1) % loop.points.size()] - loop.points[i]).length();
    return length;
}

// Reads triangles as a flat list, three points each. Writing i + 2 < size() also copes with an
// empty list, where size() - 2 would wrap around. Each area is positive whatever the winding, so
// overlapping triangles would count twice.
double caps_area(const Ifc_Product& p) {
    double area = 0;
    for (const Section_Cap& cap : p.section_caps)
        for (std::size_t i = 0; i + 2 < cap.triangles.size(); i += 3)
            area += 0.5 * OpenGL::cross(cap.triangles[i + 1] - cap.triangles[i],
                                        cap.triangles[i + 2] - cap.triangles[i])
                              .length();
    return area;
}

// Whether some cap triangle covers the point, seen along z.
bool caps_cover(const Ifc_Product& p, double x, double y) {
    // Positive when the point lies left of a to b: for a = (0,0), b = (1,0) and the point (0,1) it
    // gives 1.
    auto side = [](const Vector3d& a, const Vector3d& b, double px, double py) {
        return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
    };
    for (const Section_Cap& cap : p.section_caps)
        for (std::size_t i = 0; i + 2 < cap.triangles.size(); i += 3) {
            const Vector3d &a = cap.triangles[i], &b = cap.triangles[i + 1], &c = cap.triangles[i + 2];
            const double s1 = side(a, b, x, y), s2 = side(b, c, x, y), s3 = side(c, a, x, y);
            // Accepts either winding, and counts a point on an edge as covered.
            if ((s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0)) return true;
        }
    return false;
}

// The horizontal plane through the middle of the product's mesh box.
std::vector<OpenGL::Plane> half_height(Ifc_Product& p, Vector3d& lo, Vector3d& hi) {
    // Stops the test when there are no bounds, so callers can derive their scale from lo and hi.
    BOOST_TEST_REQUIRE(p.get_mesh_bounds(lo, hi));
    return {OpenGL::Plane(OpenGL::Vector3f(0, 0, 1), -(lo.z + hi.z) / 2)};
}

} // namespace

BOOST_AUTO_TEST_SUITE(section_samples)

BOOST_AUTO_TEST_CASE(the_wall_cut_at_half_height_has_the_perimeter_and_area_of_its_profile) {
    Loaded_Sample sample("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc");
    BOOST_TEST_REQUIRE(sample.loaded);
    Ifc_Product* wall = sample.first_product(IfcWall);
    BOOST_TEST_REQUIRE(wall != nullptr);
    Vector3d lo, hi;
    const std::vector<OpenGL::Plane> planes = half_height(*wall, lo, hi);
    // A 5000 x 270 rectangle extruded by 2000: the model's length per file millimetre.
    const double s = (hi.z - lo.z) / 2000;
    wall->build_section_lines(planes);
    BOOST_TEST_REQUIRE(!wall->section_lines.empty());
    BOOST_TEST(loops_length(*wall) == 2 * (5000 + 270) * s, tt::tolerance(1e-6));
    wall->build_section_caps(planes);
    BOOST_TEST_REQUIRE(!wall->section_caps.empty());
    BOOST_TEST(wall->section_cap_records.size() == wall->section_caps.size());
    // Areas scale with s squared, lengths with s.
    BOOST_TEST(caps_area(*wall) == 5000 * 270 * s * s, tt::tolerance(1e-3));
    // The four corners of the rectangle.
    BOOST_TEST(wall->section_points.size() == 4u);
}

BOOST_AUTO_TEST_CASE(the_slab_cap_leaves_its_round_opening_out) {
    Loaded_Sample sample("buildingSMART-IFC4.3.x-sample-models/slab-openings.ifc");
    BOOST_TEST_REQUIRE(sample.loaded);
    Ifc_Product* slab = sample.first_product(IfcSlab);
    BOOST_TEST_REQUIRE(slab != nullptr);
    Vector3d lo, hi;
    const std::vector<OpenGL::Plane> planes = half_height(*slab, lo, hi);
    // 200 thick; the 1000 x 500 recess 50 deep at the top is above the cut, the round opening of
    // radius 50 at (100, 300) goes through. The outline reaches x = -400 and starts at y = 0.
    const double s = (hi.z - lo.z) / 200;
    const double recess = 1000 * 500 * 50 * s * s * s;
    // Filling the recess back in makes the slab a plain prism, so volume over height gives the
    // area at the cut, with the round opening already taken off.
    const double cross_section = (volume_of(*slab) + recess) / (200 * s);
    slab->build_section_caps(planes);
    BOOST_TEST_REQUIRE(!slab->section_caps.empty());
    BOOST_TEST(caps_area(*slab) == cross_section, tt::tolerance(1e-3));
    // Offsets run from lo.x, which is x = -400 in the file, so 100 + 400 is the opening's centre.
    // The next point, 100 further in y, lies 50 outside the rim and must be covered.
    BOOST_TEST(!caps_cover(*slab, lo.x + (100 + 400) * s, lo.y + 300 * s));
    BOOST_TEST(caps_cover(*slab, lo.x + (100 + 400) * s, lo.y + 400 * s));
    BOOST_TEST(caps_cover(*slab, lo.x + (500 + 400) * s, lo.y + 2000 * s));
    // The outline and the opening's circle both close.
    slab->build_section_lines(planes);
    std::size_t loops = 0;
    for (const Section_Line& line : slab->section_lines)
        loops += line.loops.size();
    // The recess adds no loop: its floor is 150 above the underside, the cut only 100.
    BOOST_TEST(loops == 2u);
}

BOOST_AUTO_TEST_SUITE_END()
