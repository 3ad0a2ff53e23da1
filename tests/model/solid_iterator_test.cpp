/*
 * Checks how the iterator walks the meshes of one product. A test fills an Ifc_Product with boxes
 * of its own or with mapped meshes, hands it to the iterator by set_product, and then steps with
 * first and next until null comes back. The product's own solids come out by address, so a test
 * can compare pointers, while mapped meshes come out as copies held by the iterator. The product
 * and the mapped sources are locals declared before the iterator that reads them, or outlive its
 * last use.
 */
#include "geometry/product_area.h"
#include "geometry/solid.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_solid_iterator.h"

#include <boost/test/unit_test.hpp>

#include <memory>

using OpenGL::Solid;
using OpenGL::Vector3d;
namespace tt = boost::test_tools;

namespace {

// The corners of each quad run counter-clockwise seen from outside, so the normals point outward
// as long as lo is below hi on every axis. The first quad goes +y and then +x, which gives a
// normal of -z at the bottom.
void add_box(Solid& s, const Vector3d& lo, const Vector3d& hi) {
    const double x0 = lo.x, y0 = lo.y, z0 = lo.z, x1 = hi.x, y1 = hi.y, z1 = hi.z;
    s.add_quad({x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0});
    s.add_quad({x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1});
    s.add_quad({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1});
    s.add_quad({x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0});
    s.add_quad({x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0});
    s.add_quad({x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1});
}

// The reference stays valid when more boxes are added, because the list moves the owning pointers
// and not the solids.
Solid& own_box(Ifc_Product& p, const Vector3d& lo, const Vector3d& hi) {
    p.solids.push_back(std::make_unique<Solid>());
    add_box(*p.solids.back(), lo, hi);
    return *p.solids.back();
}

double volume_of(Solid& s, std::uint8_t* doubtful_out = nullptr) {
    std::uint8_t doubtful = 0;
    const double v = s.volume(doubtful);
    if (doubtful_out) *doubtful_out = doubtful;
    return v;
}

} // namespace

BOOST_AUTO_TEST_SUITE(solid_iterator)

BOOST_AUTO_TEST_CASE(own_solids_are_given_as_they_are_and_mapped_meshes_are_ignored) {
    Ifc_Product p;
    Solid& a = own_box(p, {0, 0, 0}, {1, 1, 1});
    Solid& b = own_box(p, {2, 0, 0}, {3, 1, 1});
    Solid source;
    add_box(source, {0, 0, 0}, {1, 1, 1});
    p.mapped_meshes.push_back({&source, OpenGL::Matrix()});
    Ifc_Solid_Iterator it;
    it.set_product(&p);
    BOOST_TEST(it.first() == &a);
    BOOST_TEST(!it.current_is_copy());
    BOOST_TEST(it.next() == &b);
    BOOST_TEST(!it.current_is_copy());
    BOOST_TEST(it.next() == nullptr);
    // A second call past the end has to stay at null and not start the walk again.
    BOOST_TEST(it.next() == nullptr);
    Vector3d lo, hi;
    // The bounds join both boxes: x from 0 to 1 and from 2 to 3 gives 0 to 3.
    it.get_total_bounds(lo, hi);
    BOOST_TEST((lo == Vector3d(0, 0, 0)));
    BOOST_TEST((hi == Vector3d(3, 1, 1)));
}

BOOST_AUTO_TEST_CASE(mapped_meshes_become_transformed_copies) {
    Solid source;
    add_box(source, {0, 0, 0}, {1, 1, 1});
    source.colour_set = 1;
    source.colour = {10, 20, 30, 255};
    Ifc_Product p;
    OpenGL::Matrix m;
    m.translate(5, 0, 0);
    p.mapped_meshes.push_back({&source, m});
    Solid empty;
    p.mapped_meshes.push_back({&empty, m}); // no faces: skipped
    Ifc_Solid_Iterator it;
    it.set_product(&p);
    Solid* copy = it.first();
    BOOST_REQUIRE(copy);
    BOOST_TEST(copy != &source);
    BOOST_TEST(it.current_is_copy());
    BOOST_TEST(copy->colour.red == 10);
    Vector3d lo, hi;
    BOOST_TEST(copy->get_bounds(lo, hi));
    BOOST_TEST(lo.x == 5.0);
    BOOST_TEST(it.next() == nullptr);
    BOOST_TEST(source.first_face->p0.x <= 1.0); // the source is not moved
}

BOOST_AUTO_TEST_CASE(mirrored_copy_still_faces_outward) {
    Solid source;
    add_box(source, {0, 0, 0}, {1, 1, 1});
    Ifc_Product p;
    OpenGL::Matrix mirror;
    // A negative scale on one axis reverses the winding of every triangle, so the copy has to be
    // turned back. The box moves to x from -1 to 0.
    mirror.scale(-1, 1, 1);
    p.mapped_meshes.push_back({&source, mirror});
    Ifc_Solid_Iterator it;
    it.set_product(&p);
    Solid* copy = it.first();
    BOOST_REQUIRE(copy);
    // Every face's normal points away from the box centre (-0.5, 0.5, 0.5).
    for (const OpenGL::Face* f = copy->first_face; f; f = f->next) {
        Vector3d c;
        f->centroid(c);
        BOOST_TEST(OpenGL::dot_float_double(f->normal, c - Vector3d(-0.5, 0.5, 0.5)) > 0);
    }
}

BOOST_AUTO_TEST_CASE(split_and_null_products_yield_nothing) {
    Ifc_Product p;
    own_box(p, {0, 0, 0}, {1, 1, 1});
    p.split = true;
    Ifc_Solid_Iterator it;
    it.set_product(&p);
    BOOST_TEST(it.first() == nullptr);
    it.set_product(nullptr);
    BOOST_TEST(it.first() == nullptr);
}

BOOST_AUTO_TEST_CASE(orient_option_turns_collected_meshes_outward) {
    Ifc_Product p;
    Solid& s = own_box(p, {0, 0, 0}, {1, 1, 1});
    s.flip_faces();
    Ifc_Solid_Iterator it;
    it.set_orient_outward(true);
    it.set_product(&p);
    BOOST_TEST(it.first()->oriented == 1);
    std::uint8_t doubtful = 0;
    // The volume is read through s, as own solids are turned in place and not copied.
    BOOST_TEST(volume_of(s, &doubtful) == 1.0, tt::tolerance(1e-12));
    BOOST_TEST(doubtful == 0);
}

BOOST_AUTO_TEST_CASE(the_same_product_keeps_its_walk_until_cleared) {
    Solid source;
    add_box(source, {0, 0, 0}, {1, 1, 1});
    Ifc_Product p;
    p.mapped_meshes.push_back({&source, OpenGL::Matrix()});
    p.mapped_meshes.push_back({&source, OpenGL::Matrix()});
    Ifc_Solid_Iterator it;
    it.set_product(&p);
    Solid* first = it.first();
    it.next();
    // Setting the product already held must neither rebuild the copies nor lose the position on
    // the second one.
    it.set_product(&p);
    BOOST_TEST(it.current() != nullptr);
    BOOST_TEST(it.first() == first);
    // After a clear the same product (or a new one at the same address) is collected again.
    it.clear();
    BOOST_TEST(it.first() == nullptr);
    it.set_product(&p);
    BOOST_TEST(it.first() != nullptr);
}

BOOST_AUTO_TEST_CASE(plate_like_area_of_a_slab_product) {
    Ifc_Product p;
    own_box(p, {0, 0, 0}, {4, 3, 0.2});
    Ifc_Solid_Iterator it;
    // The area wanted is that of one large face, 4 x 3 = 12, not the whole surface of 26.8.
    ProductArea<> area(&p, it);
    BOOST_TEST(area.state == 1);
    BOOST_TEST(area.result.value == 12.0, tt::tolerance(1e-9));
}

BOOST_AUTO_TEST_SUITE_END()
