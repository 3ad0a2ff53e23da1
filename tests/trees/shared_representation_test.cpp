// Objects that name one representation of direct items (one product definition shape of three
// boxes): the model builds the items' meshes once and every object draws them under its own
// matrix, as a mapped shape's places are drawn, while each object still reads the meshes it would
// own. An object cut by its own opening and an object with a shape of its own keep own meshes.
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"
#include "trees/product_mesh_count.h"

#include "core/ui_services.h"
#include "geometry/face.h"
#include "geometry/solid.h"
#include "model/core/ifc_representation_item.h"
#include "model/geometry/ifc_representations.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_product_representation.h"
#include "model/product/ifc_solid_iterator.h"
#include "model/product/ifc_tree_node.h"
#include "platform/unicode_string.h"
#include "step/ifc_file.h"

#include <boost/test/unit_test.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int sharing_racks = 8;

std::string guid(char kind, int n) {
    const std::string id = std::to_string(n);
    return "'" + std::string(1, kind) + std::string(21 - id.size(), 'A') + id + "'";
}

std::string point(double x, double y, double z) {
    return "IFCCARTESIANPOINT((" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) +
           "))";
}

// Racks 0 to 7 at x = 10 k, rack 8 beside the lone rack at x = 200 (the same box placed the same
// way through a shape of its own), the cut rack at x = 100 with an opening through its first box.
std::string shared_shape_model() {
    std::string text = "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
                       "FILE_NAME('','',(''),(''),'','','');\nFILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;\n"
                       "#1=IFCPROJECT('0$WU4A9R19$vKWO$AdOnKA',$,'Project',$,$,$,$,(#2),$);\n"
                       "#2=IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,1.E-5,#4,$);\n"
                       "#3=IFCCARTESIANPOINT((0.,0.,0.));\n#4=IFCAXIS2PLACEMENT3D(#3,$,$);\n"
                       "#5=IFCBUILDING('39t4Pu3nTC4ekXYRIHJB9W',$,'Building',$,$,#6,$,$,$,$,$,$);\n"
                       "#6=IFCLOCALPLACEMENT($,#4);\n"
                       "#7=IFCRELAGGREGATES('091a6ewbvCMQ2Vyiqspa7a',$,$,$,#1,(#5));\n"
                       "#11=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,1.);\n#12=IFCDIRECTION((0.,0.,1.));\n"
                       "#13=IFCEXTRUDEDAREASOLID(#11,$,#12,1.);\n"
                       "#20=IFCCARTESIANPOINT((3.,0.,0.));\n#21=IFCAXIS2PLACEMENT3D(#20,$,$);\n"
                       "#22=IFCEXTRUDEDAREASOLID(#11,#21,#12,2.);\n"
                       "#23=IFCCARTESIANPOINT((0.,3.,0.));\n#24=IFCAXIS2PLACEMENT3D(#23,$,$);\n"
                       "#25=IFCEXTRUDEDAREASOLID(#11,#24,#12,3.);\n"
                       "#14=IFCSHAPEREPRESENTATION(#2,'Body','SweptSolid',(#13,#22,#25));\n"
                       "#9=IFCPRODUCTDEFINITIONSHAPE($,$,(#14));\n";
    std::string contained;
    const auto add_rack = [&](int id, const std::string& name, double x, int shape) {
        text += "#" + std::to_string(id + 1000) + "=" + point(x, 0, 0) + ";\n";
        text += "#" + std::to_string(id + 2000) + "=IFCAXIS2PLACEMENT3D(#" + std::to_string(id + 1000) +
                ",$,$);\n";
        text +=
            "#" + std::to_string(id + 3000) + "=IFCLOCALPLACEMENT(#6,#" + std::to_string(id + 2000) + ");\n";
        text += "#" + std::to_string(id) + "=IFCBUILDINGELEMENTPROXY(" + guid('1', id) + ",$,'" + name +
                "',$,$,#" + std::to_string(id + 3000) + ",#" + std::to_string(shape) + ",$,.ELEMENT.);\n";
        contained += (contained.empty() ? "#" : ",#") + std::to_string(id);
    };
    for (int k = 0; k < sharing_racks; ++k)
        add_rack(100 + k, "Rack " + std::to_string(k), 10.0 * k, 9);
    add_rack(108, "Rack 8", 200.0, 9);
    add_rack(150, "Cut rack", 100.0, 9);
    // The opening: 0.4 by 0.4 through the first box, from z = -1 to 2.
    text += "#160=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,0.4,0.4);\n#161=" + point(0, 0, -1) +
            ";\n#162=IFCAXIS2PLACEMENT3D(#161,$,$);\n#163=IFCEXTRUDEDAREASOLID(#160,#162,#12,3.);\n"
            "#164=IFCSHAPEREPRESENTATION(#2,'Body','SweptSolid',(#163));\n"
            "#165=IFCPRODUCTDEFINITIONSHAPE($,$,(#164));\n#166=IFCLOCALPLACEMENT(#3150,#4);\n"
            "#167=IFCOPENINGELEMENT(" +
            guid('2', 167) + ",$,'Hole',$,$,#166,#165,$,.OPENING.);\n#168=IFCRELVOIDSELEMENT(" +
            guid('3', 168) + ",$,$,$,#150,#167);\n";
    // The lone rack: the first box again, through a shape only it names.
    text += "#170=IFCEXTRUDEDAREASOLID(#11,$,#12,1.);\n#171=IFCSHAPEREPRESENTATION(#2,'Body','SweptSolid',(#"
            "170));\n"
            "#172=IFCPRODUCTDEFINITIONSHAPE($,$,(#171));\n";
    add_rack(180, "Lone rack", 200.0, 172);
    text += "#190=IFCRELCONTAINEDINSPATIALSTRUCTURE(" + guid('4', 190) + ",$,$,$,(" + contained + "),#5);\n";
    return text + "ENDSEC;\nEND-ISO-10303-21;\n";
}

struct Shared_Load {
    Shared_Load() : scope(ui) {}
    Ifc_Product* product(const std::string& name) {
        for (Smp_Node* n = tree.first(); n != nullptr; n = n->next())
            if (Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product();
                p != nullptr && p->get_name() != nullptr && UnicodeString(p->get_name()).to_utf8() == name)
                return p;
        return nullptr;
    }
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    Ifc_Tree tree;
    Ifc_File file;
    Model_Load_Report report;
};

bool same_bits(const OpenGL::Solid& a, const OpenGL::Solid& b) {
    if (a.face_count != b.face_count || a.edges.size() != b.edges.size()) return false;
    for (const OpenGL::Face *f = a.first_face, *g = b.first_face; f != nullptr || g != nullptr;
         f = f->next, g = g->next) {
        if (f == nullptr || g == nullptr) return false;
        const OpenGL::Vector3d fp[3] = {f->p0, f->p1, f->p2}, gp[3] = {g->p0, g->p1, g->p2};
        if (std::memcmp(fp, gp, sizeof fp) != 0 || f->normal.x != g->normal.x || f->normal.y != g->normal.y ||
            f->normal.z != g->normal.z)
            return false;
    }
    const std::vector<OpenGL::Vector3d> a_edges = a.edges.points(), b_edges = b.edges.points();
    return a_edges.size() == b_edges.size() &&
           std::memcmp(a_edges.data(), b_edges.data(), a_edges.size() * sizeof(OpenGL::Vector3d)) == 0;
}

} // namespace

BOOST_AUTO_TEST_SUITE(shared_representation)

// The racks naming the one shape hold no meshes of their own: the three item meshes are built
// once, and the only own meshes of the model are the cut rack's and the lone rack's.
BOOST_AUTO_TEST_CASE(objects_sharing_a_representation_of_direct_items_build_its_meshes_once) {
    Shared_Load model;
    model.file.path = u"shared.ifc";
    const std::string text = shared_shape_model();
    BOOST_TEST_REQUIRE(load_model(model.tree, model.file, {}, &model.report, text.data(), text.size()) ==
                       model_load_ok);
    std::size_t own_meshes = 0, sharing = 0;
    for (Smp_Node* n = model.tree.first(); n != nullptr; n = n->next())
        if (Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product();
            p != nullptr && p->tree_node == n) {
            own_meshes += p->solids.size();
            sharing += p->shared_items;
        }
    BOOST_TEST(sharing == static_cast<std::size_t>(sharing_racks + 1));
    // The cut rack's three and the lone rack's one (the opening's own is its product's too).
    Ifc_Product* hole = model.product("Hole");
    BOOST_TEST_REQUIRE(hole != nullptr);
    BOOST_TEST(own_meshes == 4 + hole->solids.size());
    for (int k = 0; k <= sharing_racks; ++k) {
        Ifc_Product* rack = model.product("Rack " + std::to_string(k));
        BOOST_TEST_REQUIRE(rack != nullptr);
        BOOST_TEST(rack->solids.empty());
        BOOST_TEST(rack->shared_items == 1);
        BOOST_TEST(rack->has_geometry());
        BOOST_TEST(product_mesh_count_sum(rack) == 36);
        std::vector<std::unique_ptr<OpenGL::Solid>> copies;
        rack->make_shared_item_copies(copies);
        BOOST_TEST(copies.size() == 3u);
    }
}

// Each sharing rack reads the meshes it would own, to the bit: rack 8's first mesh is the lone
// rack's own copy of the same box at the same place, and every rack's box is rack 0's moved by
// its placement.
BOOST_AUTO_TEST_CASE(a_shared_items_meshes_are_the_copies_the_object_would_own) {
    Shared_Load model;
    model.file.path = u"shared.ifc";
    const std::string text = shared_shape_model();
    BOOST_TEST_REQUIRE(load_model(model.tree, model.file, {}, &model.report, text.data(), text.size()) ==
                       model_load_ok);
    Ifc_Product* lone = model.product("Lone rack");
    Ifc_Product* rack8 = model.product("Rack 8");
    BOOST_TEST_REQUIRE(lone != nullptr);
    BOOST_TEST_REQUIRE(rack8 != nullptr);
    BOOST_TEST(lone->shared_items == 0);
    BOOST_TEST_REQUIRE(lone->solids.size() == 1u);
    Ifc_Solid_Iterator meshes;
    meshes.set_product(rack8);
    OpenGL::Solid* first = meshes.first();
    BOOST_TEST_REQUIRE(first != nullptr);
    BOOST_TEST(first->face_count == 12u);
    BOOST_TEST(same_bits(*first, *lone->solids.front()));
    int seen = 0;
    for (OpenGL::Solid* m = first; m != nullptr; m = meshes.next())
        ++seen;
    BOOST_TEST(seen == 3);

    OpenGL::Vector3d lo0, hi0, lo1, hi1;
    BOOST_TEST_REQUIRE(model.product("Rack 0")->get_mesh_bounds(lo0, hi0));
    BOOST_TEST_REQUIRE(model.product("Rack 1")->get_mesh_bounds(lo1, hi1));
    const double step = lo1.x - lo0.x;
    BOOST_TEST(step > 0);
    for (int k = 2; k < sharing_racks; ++k) {
        OpenGL::Vector3d lo, hi;
        BOOST_TEST_REQUIRE(model.product("Rack " + std::to_string(k))->get_mesh_bounds(lo, hi));
        BOOST_TEST(std::fabs(lo.x - (lo0.x + k * step)) < 1e-9);
        BOOST_TEST(std::fabs(hi.x - (hi0.x + k * step)) < 1e-9);
        BOOST_TEST(lo.y == lo0.y);
        BOOST_TEST(hi.z == hi0.z);
    }
}

// The rack cut by its own opening keeps own meshes, the first box cut through; the racks beside
// it keep drawing the shared items, whose meshes the cut did not touch.
BOOST_AUTO_TEST_CASE(an_object_cut_by_its_own_opening_keeps_its_own_meshes) {
    Shared_Load model;
    model.file.path = u"shared.ifc";
    const std::string text = shared_shape_model();
    BOOST_TEST_REQUIRE(load_model(model.tree, model.file, {}, &model.report, text.data(), text.size()) ==
                       model_load_ok);
    Ifc_Product* cut = model.product("Cut rack");
    BOOST_TEST_REQUIRE(cut != nullptr);
    BOOST_TEST(cut->shared_items == 0);
    BOOST_TEST_REQUIRE(cut->solids.size() == 3u);
    BOOST_TEST(cut->solids[0]->face_count > 12u);
    BOOST_TEST(cut->solids[1]->face_count == 12u);
    Ifc_Solid_Iterator meshes;
    meshes.set_product(model.product("Rack 0"));
    BOOST_TEST_REQUIRE(meshes.first() != nullptr);
    BOOST_TEST(meshes.first()->face_count == 12u);
}

// Drawn as a mapped shape's places are: an item record a box under the rack's matrix, no lists
// of its own.
BOOST_AUTO_TEST_CASE(a_sharing_object_draws_the_items_under_its_matrix) {
    Shared_Load model;
    model.file.path = u"shared.ifc";
    const std::string text = shared_shape_model();
    BOOST_TEST_REQUIRE(load_model(model.tree, model.file, {}, &model.report, text.data(), text.size()) ==
                       model_load_ok);
    Ifc_Product* rack = model.product("Rack 3");
    BOOST_TEST_REQUIRE(rack != nullptr);
    rack->build_render_records();
    BOOST_TEST(rack->solid_records.empty());
    BOOST_TEST_REQUIRE(rack->item_records.size() == 3u);
    OpenGL::Matrix matrix;
    rack->get_model_matrix(matrix);
    for (const Item_Record& r : rack->item_records)
        BOOST_TEST(std::memcmp(r.matrix.m, matrix.m, sizeof matrix.m) == 0);
    BOOST_TEST(rack->item_records[0].item_record != rack->item_records[1].item_record);
    rack->release_display_lists();
}

// A shared item whose faces are packed is read where it is packed: the copies the rack would own,
// their box and the meshes a section or a plug-in walks are the same bits as from the unpacked
// items, and the items stay packed.
BOOST_AUTO_TEST_CASE(a_shared_items_packed_faces_give_the_same_copies_and_stay_packed) {
    Shared_Load model;
    model.file.path = u"shared.ifc";
    const std::string text = shared_shape_model();
    BOOST_TEST_REQUIRE(load_model(model.tree, model.file, {}, &model.report, text.data(), text.size()) ==
                       model_load_ok);
    Ifc_Product* rack = model.product("Rack 5");
    BOOST_TEST_REQUIRE(rack != nullptr);
    BOOST_TEST_REQUIRE(rack->Representation != nullptr);
    std::vector<Ifc_Geometric_Representation_Item*> items;
    for (Ifc_Representation* r : rack->Representation->shapes) {
        if (r == nullptr) continue;
        for (Ifc_Representation_Item* item : r->Items)
            if (Ifc_Geometric_Representation_Item* g = item != nullptr ? item->as_geometric_item() : nullptr;
                g != nullptr && g->held_face_count() != 0)
                items.push_back(g);
    }
    BOOST_TEST_REQUIRE(items.size() == 3u);
    for (Ifc_Geometric_Representation_Item* g : items)
        g->mesh(); // unpacked, as the load may leave it either way
    std::vector<std::unique_ptr<OpenGL::Solid>> listed, packed;
    rack->make_shared_item_copies(listed);
    OpenGL::Vector3d lo, hi, packed_lo, packed_hi;
    BOOST_TEST_REQUIRE(rack->shared_item_bounds(lo, hi));
    for (Ifc_Geometric_Representation_Item* g : items)
        BOOST_TEST_REQUIRE(g->pack_faces());
    rack->make_shared_item_copies(packed);
    BOOST_TEST_REQUIRE(rack->shared_item_bounds(packed_lo, packed_hi));
    BOOST_TEST(std::memcmp(&lo, &packed_lo, sizeof lo) == 0);
    BOOST_TEST(std::memcmp(&hi, &packed_hi, sizeof hi) == 0);
    BOOST_TEST_REQUIRE(packed.size() == listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i)
        BOOST_TEST(same_bits(*packed[i], *listed[i]));
    Ifc_Solid_Iterator meshes;
    meshes.set_product(rack);
    std::size_t walked = 0;
    for (OpenGL::Solid* m = meshes.first(); m != nullptr; m = meshes.next(), ++walked)
        BOOST_TEST((walked < listed.size() && same_bits(*m, *listed[walked])));
    BOOST_TEST(walked == listed.size());
    for (Ifc_Geometric_Representation_Item* g : items)
        BOOST_TEST(g->faces_packed());
}

BOOST_AUTO_TEST_SUITE_END()
