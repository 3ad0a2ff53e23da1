// Splitting a product of a loaded model: the parts join the model under fresh ids, hang under
// the product's node and go with the model.
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"

#include "core/ui_services.h"
#include "geometry/solid.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "platform/unicode_string.h"
#include "step/generated/ifc_entity_types.h"
#include "step/ifc_file.h"

#include <boost/test/unit_test.hpp>

#include <string>

namespace {

// Sums the volumes of the product's own solids, giving 0 when it has none. What volume() reports
// in its doubtful argument is not looked at.
double volume_of(Ifc_Product& p) {
    double v = 0;
    for (const auto& s : p.solids) {
        std::uint8_t doubtful = 0;
        v += s->volume(doubtful);
    }
    return v;
}

Ifc_Tree_Node* first_node_of_type(Ifc_Tree& tree, int type_code) {
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next())
        if (static_cast<Ifc_Tree_Node*>(n)->type_code == type_code) return static_cast<Ifc_Tree_Node*>(n);
    return nullptr;
}

} // namespace

BOOST_AUTO_TEST_SUITE(product_split_loading)

BOOST_AUTO_TEST_CASE(a_loaded_slab_splits_into_two_parts_of_its_volume) {
    Recording_Ui_Services ui;
    // The services and their scope are declared before the model, so they are destroyed after it.
    Scoped_Ui_Services scope(ui);
    Ifc_Tree model;
    Ifc_File file;
    file.path = UnicodeString::from_utf8(std::string(TESSALINE_SOURCE_DIR) + "/samples/small_building.ifc");
    BOOST_TEST_REQUIRE(load_model(model, file, Model_Load_Options(), nullptr) == model_load_ok);
    Ifc_Tree_Node* node = first_node_of_type(model, IfcSlab);
    BOOST_TEST_REQUIRE(node != nullptr);
    Ifc_Product* slab = node->get_product();
    BOOST_TEST_REQUIRE(slab != nullptr);
    // The volume, the centre, the highest id and the child count are read before the split, as the
    // checks below compare the result with the unsplit state.
    const double whole = volume_of(*slab);
    BOOST_TEST_REQUIRE(whole > 0.0);
    const OpenGL::Vector3d centre = slab->get_mesh_centre();
    const uint32_t highest = model.highest_id();
    const int children = node->child_count();

    // The plane is normal to x and passes through the mesh centre: a centre at x = 5 gives the
    // offset -5, so x - 5 = 0.
    node->split_node_by_planes({OpenGL::Plane(OpenGL::Vector3f(1, 0, 0), -centre.x)});
    BOOST_TEST(slab->split);
    BOOST_TEST_REQUIRE(node->child_count() == children + 2);
    double parts = 0;
    int found = 0;
    for (Smp_Node* c = node->first_child(); c != nullptr; c = c->next_sibling()) {
        Ifc_Product* part = static_cast<Ifc_Tree_Node*>(c)->get_product();
        // The node may have had children before the split; only products with a nonzero split_part
        // count as parts.
        if (part == nullptr || part->split_part == 0) continue;
        ++found;
        BOOST_TEST(static_cast<uint32_t>(part->id) > highest);
        BOOST_TEST((model.entities.at(part->id) == part));
        BOOST_TEST((part->owning_file == slab->owning_file));
        parts += volume_of(*part);
    }
    BOOST_TEST(found == 2);
    // The tolerance is relative: for a whole of 10 the parts may differ by about 0.00001.
    BOOST_TEST(parts == whole, boost::test_tools::tolerance(1e-6));
}

BOOST_AUTO_TEST_SUITE_END()
