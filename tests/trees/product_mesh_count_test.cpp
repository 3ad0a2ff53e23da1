// The face count of a product: its own meshes, or for a product that only places a mapped
// representation, the meshes that representation's items hold.
#include "property_test_support.h"

#include "trees/product_mesh_count.h"

#include "geometry/solid.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_product_representation.h"
#include "model/core/ifc_representation_item.h"
#include "model/geometry/ifc_representations.h"

#include <boost/test/unit_test.hpp>

#include <string>

namespace {

// A second box that places the first box's body through a representation map.
const std::string mapped_box =
    "#80=IFCREPRESENTATIONMAP(#23,#65);\n"
    "#81=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#20,1.,$);\n"
    "#82=IFCMAPPEDITEM(#80,#81);\n"
    "#83=IFCSHAPEREPRESENTATION(#25,'Body','MappedRepresentation',(#82));\n"
    "#84=IFCPRODUCTDEFINITIONSHAPE($,$,(#83));\n"
    "#85=IFCBUILDINGELEMENTPROXY('0000000000000000000085',$,'Mapped',$,$,#69,#84,$,$);\n"
    "#86=IFCRELCONTAINEDINSPATIALSTRUCTURE('0000000000000000000086',$,$,$,(#85),#45);\n";

uint32_t body_faces(const Ifc_Product& product) {
    const Ifc_Representation_Item* item = product.Representation->shapes[0]->Items[0];
    const auto* geometric = dynamic_cast<const Ifc_Geometric_Representation_Item*>(item);
    return geometric == nullptr ? 0 : geometric->mesh().face_count;
}

} // namespace

BOOST_AUTO_TEST_SUITE(product_mesh_count)

BOOST_AUTO_TEST_CASE(own_meshes_count_else_the_meshes_a_mapped_item_reaches) {
    Text_Model model;
    BOOST_TEST_REQUIRE(model.load(metre_model(box_lines("4.", "2.", "1.") + mapped_box)) == 0);
    Ifc_Tree_Node* box_node = model.node_named(u"Box");
    Ifc_Tree_Node* mapped_node = model.node_named(u"Mapped");
    BOOST_TEST_REQUIRE(box_node != nullptr);
    BOOST_TEST_REQUIRE(mapped_node != nullptr);
    Ifc_Product* box = box_node->get_product();
    Ifc_Product* mapped = mapped_node->get_product();
    const uint32_t faces = body_faces(*box);
    BOOST_TEST_REQUIRE(faces > 0u);
    int own = 0;
    for (const auto& solid : box->solids)
        own += static_cast<int>(solid->face_count);
    BOOST_TEST(own > 0);
    BOOST_TEST(product_mesh_count_sum(box) == own);
    // The mapped body is shared, not copied: the product holds no meshes of its own.
    BOOST_TEST_REQUIRE(mapped->solids.empty());
    BOOST_TEST(product_mesh_count_sum(mapped) == static_cast<int>(faces));
    BOOST_TEST(product_mesh_count_sum(nullptr) == 0);
}

BOOST_AUTO_TEST_SUITE_END()
