// The split products of a project are split again once its files are loaded: matched by
// GlobalId, cut by planes kept without the model's offset, their parts named and cut in turn.
#include "property_test_support.h"
#include "trees_test_support.h"

#include "trees/model_file_loading.h"
#include "trees/split_products.h"

#include "geometry/solid.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "step/generated/ifc_entity_types.h"

#include <boost/test/unit_test.hpp>

#include <cfloat>
#include <string>
#include <vector>

namespace {

using trees_test::volume_of;

double top_of(const Ifc_Product& p) {
    double top = -DBL_MAX;
    for (const auto& s : p.solids) {
        OpenGL::Vector3d lo, hi;
        s->reset_bounds();
        if (s->get_bounds(lo, hi)) top = std::max(top, hi.z);
    }
    return top;
}

std::vector<Ifc_Product*> parts_of(const Ifc_Tree_Node* node) {
    std::vector<Ifc_Product*> parts;
    for (Smp_Node* c = node->first_child(); c != nullptr; c = c->next_sibling())
        if (Ifc_Product* p = static_cast<Ifc_Tree_Node*>(c)->get_product();
            p != nullptr && p->split_part != 0)
            parts.push_back(p);
    return parts;
}

std::string global_id_of(const Ifc_Product* p) {
    return p->GlobalId == nullptr ? "" : UnicodeString(p->GlobalId).to_utf8();
}

Splitted_Product record(const char16_t* global_id, std::vector<OpenGL::Plane> planes) {
    Splitted_Product r;
    r.global_id = UnicodeString(global_id);
    r.planes = std::move(planes);
    return r;
}

} // namespace

BOOST_AUTO_TEST_SUITE(split_products)

BOOST_AUTO_TEST_CASE(a_kept_split_is_made_again_with_its_parts_named_and_cut_in_turn) {
    trees_test::Scratch_Folder folder("split_products");
    // A 4 x 2 x 1 m box from z 0 to 1: one file alone is centred, so the meshes are shifted by 0.5 in z.
    const std::string path = folder.write("box.ifc", metre_model(box_lines("4.", "2.", "1.")));
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    std::vector<Splitted_Product> list;
    // Cut at z = 0.25 of the file; the lower part is 4 x 2 x 0.25.
    list.push_back(record(u"0000000000000000000070", {OpenGL::Plane(OpenGL::Vector3f(0, 0, 1), -0.25)}));
    list[0].parts.push_back(record(u"part-A", {OpenGL::Plane(OpenGL::Vector3f(1, 0, 0), 0.)}));
    list[0].parts.push_back(record(u"part-B", {}));
    // Neither a product that is gone nor a record without planes changes anything.
    list.push_back(record(u"no-such-product", {OpenGL::Plane(OpenGL::Vector3f(1, 0, 0), 0.)}));
    Ifc_Tree model;
    Ifc_File_Tree pending;
    trees_test::queue_file(pending, path);
    BOOST_TEST_REQUIRE(load_files(model, pending, {}, true, &list).loaded == 1u);
    BOOST_TEST(list[1].node == nullptr);
    Ifc_Tree_Node* box = list[0].node;
    BOOST_TEST_REQUIRE(box != nullptr);
    BOOST_TEST(box->get_product()->split);
    const std::vector<Ifc_Product*> parts = parts_of(box);
    BOOST_TEST_REQUIRE(parts.size() == 2u);
    BOOST_TEST(global_id_of(parts[0]) == "part-A");
    BOOST_TEST(global_id_of(parts[1]) == "part-B");
    BOOST_TEST(parts[0]->split);
    BOOST_TEST(!parts[1]->split);
    BOOST_TEST(parts_of(parts[0]->tree_node).size() == 2u);
    // The plane was moved by the model's offset: the lower part holds a quarter of the box.
    const Ifc_Product* lower = top_of(*parts[0]) < top_of(*parts[1]) ? parts[0] : parts[1];
    const double lower_volume =
        lower->split ? volume_of(*parts_of(lower->tree_node)[0]) + volume_of(*parts_of(lower->tree_node)[1])
                     : volume_of(*lower);
    BOOST_TEST(lower_volume == 2.0, boost::test_tools::tolerance(1e-6));
}

BOOST_AUTO_TEST_CASE(an_offset_product_is_cut_again_where_it_was_cut_from_its_kept_planes) {
    trees_test::Scratch_Folder folder("split_offset_products");
    const std::string path = folder.write("box.ifc", metre_model(box_lines("4.", "2.", "1.")));
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    const OpenGL::Vector3d moved(10, 0, 0);
    // Loads the box, matched by its GlobalId, and moves it by the user offset.
    auto open = [&](Ifc_Tree& model, std::vector<Splitted_Product>& list) -> Ifc_Product* {
        list.push_back(record(u"0000000000000000000070", {}));
        Ifc_File_Tree pending;
        trees_test::queue_file(pending, path);
        if (load_files(model, pending, {}, true, &list).loaded != 1u || list[0].node == nullptr)
            return nullptr;
        Ifc_Product* box = list[0].node->get_product();
        box->offset = moved;
        box->update_offset_matrix();
        box->reset_bounding_box();
        return box;
    };
    auto cut_at = [](Ifc_Tree_Node* node) {
        std::vector<double> at;
        for (Ifc_Product* part : parts_of(node)) {
            OpenGL::Vector3d lo, hi;
            part->get_bounding_box(lo, hi);
            at.push_back(lo.x);
            at.push_back(hi.x);
        }
        return at;
    };

    Ifc_Tree first;
    std::vector<Splitted_Product> first_list;
    Ifc_Product* box = open(first, first_list);
    BOOST_TEST_REQUIRE(box != nullptr);
    // Cut where it is shown 1 m right of its centre.
    const double shown_x = box->get_mesh_centre().x + moved.x + 1;
    first_list[0].node->split_node_by_planes({OpenGL::Plane(OpenGL::Vector3f(1, 0, 0), -shown_x)});
    BOOST_TEST_REQUIRE(box->split);
    const std::vector<double> where = cut_at(first_list[0].node);
    BOOST_TEST_REQUIRE(where.size() == 4u);
    // The project keeps the planes without the model's offset.
    std::vector<OpenGL::Plane> kept = box->split_planes;
    for (OpenGL::Plane& p : kept)
        p.d -= p.n.x * global_model_offset.x + p.n.y * global_model_offset.y + p.n.z * global_model_offset.z;

    Ifc_Tree second;
    std::vector<Splitted_Product> second_list;
    Ifc_Product* again = open(second, second_list);
    BOOST_TEST_REQUIRE(again != nullptr);
    second_list[0].planes = kept;
    apply_split_product(second_list[0]);
    BOOST_TEST_REQUIRE(again->split);
    const std::vector<double> where_again = cut_at(second_list[0].node);
    BOOST_TEST_REQUIRE(where_again.size() == 4u);
    for (std::size_t i = 0; i < where.size(); ++i)
        BOOST_TEST(where_again[i] == where[i], boost::test_tools::tolerance(1e-6));
    // The parts hold the box's volume: 8 m3, 2 of them right of the cut.
    const std::vector<Ifc_Product*> parts = parts_of(second_list[0].node);
    BOOST_TEST(volume_of(*parts[0]) + volume_of(*parts[1]) == 8.0, boost::test_tools::tolerance(1e-6));
    BOOST_TEST(std::min(volume_of(*parts[0]), volume_of(*parts[1])) == 2.0,
               boost::test_tools::tolerance(1e-6));
}

BOOST_AUTO_TEST_SUITE_END()
