/*
 * Checks which face and edge colours render records, item records and whole products receive, and
 * how a product's records are built and released. The colour cases fill records by hand or use a
 * Shown_Product, call one colouring function and read the colours back from the record. The last
 * two cases load a STEP text, build the geometry of the mapped representation and only then the
 * wall's records. For these a Counting_Compiler is installed in the global display_list_compiler,
 * so compiled and deleted lists can be counted without drawing.
 */
#include "model/product/ifc_product.h"
#include "model/geometry/ifc_representations.h"
#include "model/product/ifc_tree_node.h"
#include "model/product/product_colouring.h"
#include "model/product/render_record.h"
#include "model_test_support.h"

#include "step/generated/ifc_entity_types.h"

#include <boost/test/unit_test.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using OpenGL::Color;

namespace OpenGL {
// BOOST_TEST prints both operands when a check fails and finds this operator through Color's
// namespace. The channels are single bytes, which would print as characters without the casts to
// int.
inline std::ostream& operator<<(std::ostream& out, const Color& c) {
    return out << int(c.red) << ',' << int(c.green) << ',' << int(c.blue) << ',' << int(c.alpha);
}
} // namespace OpenGL

namespace {

// The non-zero face_list is what makes this a face record; no real list stands behind the number.
// The own flag says whether base_colour counts as the record's own colour and may be applied as
// such.
Render_Record face_record(const Color& base, uint8_t own) {
    Render_Record r;
    r.face_list = 1;
    r.base_colour = base;
    r.own_colour = own;
    return r;
}

// A product with one face record shown by an active node.
struct Shown_Product {
    // Product and node point at each other by plain pointers, so a copy of this struct would still
    // refer to the original's members. The base colour 1,2,3 is expected by no test, so a record
    // left uncoloured shows up.
    Shown_Product(uint8_t category, int16_t type_code = IfcWall) {
        product.category = category;
        product.type_code = type_code;
        product.solid_records.push_back(face_record({1, 2, 3, 255}, 0));
        node.entity = &product;
        product.tree_node = &node;
    }
    // Members are destroyed in reverse order, the node before the product. Clearing the link first
    // keeps the product's destructor from meeting a pointer to a node that is already gone.
    ~Shown_Product() { product.tree_node = nullptr; }
    const Render_Record& record() const { return product.solid_records.front(); }
    Ifc_Product product;
    Ifc_Tree_Node node;
};

} // namespace

BOOST_AUTO_TEST_SUITE(product_colours)

BOOST_AUTO_TEST_CASE(black_face_draws_dark_grey_with_black_edges) {
    Render_Record r = face_record({0, 0, 0, 255}, 1);
    apply_colour(r, r.base_colour);
    BOOST_TEST(r.face_colour == (Color{26, 26, 26, 255}));
    BOOST_TEST(r.edge_colour == (Color{0, 0, 0, 255}));
    // Without a face list the record counts as lines: the edges take the given colour unchanged,
    // alpha included, and the face colour is the neutral grey.
    Render_Record line;
    apply_colour(line, Color{10, 20, 30, 40});
    BOOST_TEST(line.edge_colour == (Color{10, 20, 30, 40}));
    BOOST_TEST(line.face_colour == (Color{192, 192, 192, 255}));
}

BOOST_AUTO_TEST_CASE(state_flag_without_its_override_takes_the_base_colour) {
    Colour_View_Options v;
    v.state_flags[1] = 1;
    Render_Record own = face_record({100, 100, 100, 255}, 1);
    // Flag n goes with override slot n. Here flag 1 is up and only slot 0 is filled, so the
    // override must be passed over.
    own.overrides[0] = Colour_Override{1, {1, 1, 1, 255}};
    BOOST_TEST(render_record_apply_color(own, v));
    BOOST_TEST(own.face_colour == (Color{100, 100, 100, 255}));
    Render_Record plain = face_record({100, 100, 100, 255}, 0);
    plain.overrides[0] = own.overrides[0];
    // Flag 1 finds no override and there is no own colour to fall back on, so the result is false
    // although a base colour is present.
    BOOST_TEST(!render_record_apply_color(plain, v));
    v.state_flags[1] = 0;
    BOOST_TEST(!render_record_apply_color(plain, v)); // no flag, no own colour: nothing applied
}

BOOST_AUTO_TEST_CASE(item_record_override_chosen_by_flag) {
    Colour_View_Options v;
    v.state_flags[0] = 1;
    Render_Record item = face_record({9, 9, 9, 255}, 0);
    Item_Record r;
    // The item record only points at the shared render record, which must outlive it. The chosen
    // colour is stored in the item record itself, so uses of one item can differ in colour.
    r.item_record = &item;
    r.base_colour = {50, 60, 70, 255};
    r.overrides[0] = Colour_Override{1, {200, 0, 0, 255}};
    BOOST_TEST(item_record_apply_color(r, v));
    BOOST_TEST(r.face_colour == (Color{200, 0, 0, 255}));
    Item_Record none;
    BOOST_TEST(!item_record_apply_color(none, v));
}

BOOST_AUTO_TEST_CASE(category_colours_follow_the_parent_product_except_windows_and_doors) {
    Shown_Product wall(1);
    Shown_Product window(4, IfcWindow);
    Shown_Product part(8);
    // The parent product is reached through the tree nodes, so the parts have to be hung under the
    // wall before they are coloured.
    wall.node.append_child(&window.node);
    wall.node.append_child(&part.node);
    Colour_View_Options v;
    color_product_by_category(window.product, v);
    BOOST_TEST(window.record().face_colour.blue == 231); // the window colour 52,182,231
    color_product_by_category(part.product, v);
    BOOST_TEST(part.record().face_colour == (Color{224, 210, 188, 255})); // the wall's
    // Both children are destroyed before the wall, so they are taken out of its child list while
    // they still exist.
    window.node.unlink();
    part.node.unlink();
}

BOOST_AUTO_TEST_CASE(selected_transparent_product_is_green_with_opaque_edges) {
    Shown_Product p(1);
    p.node.set_selected(true);
    p.node.set_transparent(true);
    Colour_View_Options v;
    v.transparent_alpha = 77;
    color_product_by_category(p.product, v);
    // Selection decides the red, green and blue, transparency only the alpha, which is the 77 from
    // the options.
    BOOST_TEST(p.record().face_colour == (Color{144, 255, 144, 77}));
    BOOST_TEST(p.record().edge_colour.alpha == 255);
}

BOOST_AUTO_TEST_CASE(hidden_and_measured_products) {
    Shown_Product hidden(1);
    hidden.node.set_visible(false);
    Colour_View_Options v;
    color_product_by_category(hidden.product, v);
    // A hidden product keeps its record; it is the zero alpha that makes it disappear.
    BOOST_TEST(hidden.record().face_colour.alpha == 0);
    Shown_Product measured(1);
    measured.product.measured = 1;
    color_product_by_category(measured.product, v);
    BOOST_TEST(measured.record().face_colour == (Color{239, 129, 168, 255}));
    // The edges are the face colour halved and rounded down: 239, 129, 168 give 119, 64, 84.
    BOOST_TEST(measured.record().edge_colour == (Color{119, 64, 84, 255}));
}

BOOST_AUTO_TEST_CASE(revision_colouring_by_state_and_filter) {
    Shown_Product p(1);
    p.product.revision_state = revision_added;
    Colour_View_Options v;
    v.revision_colouring = 1;
    color_product_by_category(p.product, v);
    BOOST_TEST(p.record().face_colour == (Color{74, 133, 230, 255}));
    // The filter now names another state than the product's, so the same record is coloured again,
    // this time as hidden.
    v.revision_filter = revision_deleted;
    color_product_by_category(p.product, v);
    BOOST_TEST(p.record().face_colour.alpha == 0);
}

BOOST_AUTO_TEST_CASE(own_colouring_is_neutral_grey_with_translucent_edges) {
    Shown_Product p(1);
    Colour_View_Options v;
    color_product_own(p.product, v);
    BOOST_TEST(p.record().face_colour == (Color{192, 192, 192, 255}));
    // Again half the face colour, 192 / 2 = 96, but with an alpha of 32.
    BOOST_TEST(p.record().edge_colour == (Color{96, 96, 96, 32}));
}

namespace {

// Counts what would be compiled and deleted; list names are handed out from 1.
struct Counting_Compiler : Display_List_Compiler {
    void compile_solid(const OpenGL::Solid&, Render_Record& record) override { record.face_list = ++last; }
    // The number is taken after draw has run, so a list compiled inside it would get the lower
    // one.
    unsigned compile_list(const std::function<void()>& draw) override {
        draw();
        return ++last;
    }
    void delete_list(unsigned) override { ++deleted; }
    // Both the last name given and the count of lists compiled. Names start at 1 because a
    // face_list of 0 means no list.
    unsigned last = 0;
    int deleted = 0;
};

// Installs a compiler for one test and sets the global pointer to null at the end. Copying is
// forbidden because the copy's destructor would clear the pointer while the first scope still
// needs it.
struct Compiler_Scope {
    explicit Compiler_Scope(Display_List_Compiler& c) { display_list_compiler = &c; }
    ~Compiler_Scope() { display_list_compiler = nullptr; }
    Compiler_Scope(const Compiler_Scope&) = delete;
    Compiler_Scope& operator=(const Compiler_Scope&) = delete;
};

} // namespace

BOOST_AUTO_TEST_CASE(render_records_of_own_solids_and_mapped_items) {
    Model_Fixture f;
    BOOST_TEST_REQUIRE(
        f.load("#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCAXIS2PLACEMENT3D(#1,$,$);\n"
               "#4=IFCCARTESIANPOINT((0.,0.));\n#3=IFCAXIS2PLACEMENT2D(#4,$);\n"
               "#5=IFCRECTANGLEPROFILEDEF(.AREA.,$,#3,2.,1.);\n#6=IFCDIRECTION((0.,0.,1.));\n"
               "#7=IFCEXTRUDEDAREASOLID(#5,#2,#6,3.);\n"
               "#8=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#7));\n"
               "#9=IFCREPRESENTATIONMAP(#2,#8);\n#11=IFCCARTESIANPOINT((10.,0.,0.));\n"
               "#10=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#11,1.,$);\n#12=IFCMAPPEDITEM(#9,#10);\n"
               "#14=IFCMAPPEDITEM(#9,#10);\n"
               "#13=IFCSHAPEREPRESENTATION($,'Body','MappedRepresentation',(#12,#14));\n"
               "#15=IFCPRODUCTDEFINITIONSHAPE($,$,(#13));\n"
               "#17=IFCWALL('g',$,'w',$,$,$,#15,$,$);\n") == 0);
    f.get<Ifc_Representation>(8)->build_geometry();
    auto* wall = f.get<Ifc_Product>(17);
    // The wall's shape holds only mapped items, so a solid of its own is added by hand to get both
    // kinds of record.
    wall->solids.push_back(std::make_unique<OpenGL::Solid>());
    wall->solids.back()->add_quad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0});
    Counting_Compiler compiler;
    // Declared after the compiler and the model, so it ends first: when the model is destroyed,
    // the global pointer is null and does not lead to a dead compiler.
    const Compiler_Scope scope(compiler);
    wall->build_render_records();
    BOOST_TEST(wall->needs_rebuild == 0);
    BOOST_TEST(wall->solid_records.size() == 1u);
    BOOST_TEST_REQUIRE(wall->item_records.size() == 2u);
    // The item compiles its lists once for both uses, and each use keeps its own matrix.
    BOOST_TEST(compiler.last == 2u);
    BOOST_TEST(wall->item_records[0].item_record == wall->item_records[1].item_record);
    // Elements 12, 13 and 14 hold the move in x, y and z; the 10 comes from point #11.
    BOOST_TEST(wall->item_records[0].matrix.m[12] == 10.0);
    Colour_View_Options v;
    v.state_flags[3] = 1;
    // Flag 3 is up, but the item has neither an override in that slot nor a colour of its own.
    BOOST_TEST(!item_record_apply_color(wall->item_records[0], v));
    wall->release_display_lists();
    BOOST_TEST(compiler.deleted == 1); // the product's own list; the item's lists stay with the item
    BOOST_TEST(wall->item_records.empty());
    BOOST_TEST(wall->needs_rebuild == 1);
}

// A shape placed many times, through a representation of mapped items that a map of its own places
// again: every place gets its record with its own matrix, all drawing the item's one list, and the
// product's list of records is made at its size (a model placing one shape by the million kept a
// fourth of every list unused when it grew by doubling).
BOOST_AUTO_TEST_CASE(records_of_a_shape_placed_many_times_are_made_at_their_number) {
    constexpr int inner_places = 37;
    std::string text =
        "#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCAXIS2PLACEMENT3D(#1,$,$);\n"
        "#4=IFCCARTESIANPOINT((0.,0.));\n#3=IFCAXIS2PLACEMENT2D(#4,$);\n"
        "#5=IFCRECTANGLEPROFILEDEF(.AREA.,$,#3,2.,1.);\n#6=IFCDIRECTION((0.,0.,1.));\n"
        "#7=IFCEXTRUDEDAREASOLID(#5,#2,#6,3.);\n"
        "#8=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#7));\n#9=IFCREPRESENTATIONMAP(#2,#8);\n";
    std::string items;
    for (int k = 0; k < inner_places; ++k) {
        // Each place takes three numbers: its point, its operator and its mapped item. They run
        // from 100 to 210 and so stay clear of the fixed entities, which end at 27.
        const int id = 100 + 3 * k;
        text += "#" + std::to_string(id) + "=IFCCARTESIANPOINT((" + std::to_string(5 * k) + ".,0.,0.));\n";
        text += "#" + std::to_string(id + 1) + "=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#" +
                std::to_string(id) + ",1.,$);\n";
        text += "#" + std::to_string(id + 2) + "=IFCMAPPEDITEM(#9,#" + std::to_string(id + 1) + ");\n";
        items += (k == 0 ? "#" : ",#") + std::to_string(id + 2);
    }
    // The inner representation placed twice by the wall, once 1000 up, and the box once more on its own.
    text += "#20=IFCSHAPEREPRESENTATION($,'Body','MappedRepresentation',(" + items +
            "));\n"
            "#21=IFCREPRESENTATIONMAP(#2,#20);\n#22=IFCCARTESIANPOINT((0.,0.,1000.));\n"
            "#23=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#22,1.,$);\n#24=IFCMAPPEDITEM(#21,#23);\n"
            "#25=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#1,1.,$);\n#26=IFCMAPPEDITEM(#21,#25);\n"
            "#27=IFCMAPPEDITEM(#9,#25);\n"
            "#13=IFCSHAPEREPRESENTATION($,'Body','MappedRepresentation',(#24,#26,#27));\n"
            "#15=IFCPRODUCTDEFINITIONSHAPE($,$,(#13));\n#17=IFCWALL('g',$,'w',$,$,$,#15,$,$);\n";
    Model_Fixture f;
    BOOST_TEST_REQUIRE(f.load(text.c_str()) == 0);
    f.get<Ifc_Representation>(8)->build_geometry();
    auto* wall = f.get<Ifc_Product>(17);
    Counting_Compiler compiler;
    const Compiler_Scope scope(compiler);
    wall->build_render_records();
    // #24 and #26 each bring the 37 inner places and #27 brings one more, 75 in all. A vector
    // grown by doubling from one would end with room for 128, so the capacity check below would
    // fail.
    const std::size_t places = 2 * inner_places + 1;
    BOOST_TEST_REQUIRE(wall->item_records.size() == places);
    BOOST_TEST(wall->item_records.capacity() == places);
    BOOST_TEST(compiler.last == 1u); // one list for the item, drawn at every place
    std::vector<double> heights, steps;
    for (const Item_Record& r : wall->item_records) {
        BOOST_TEST(r.item_record == wall->item_records.front().item_record);
        heights.push_back(r.matrix.m[14]);
        steps.push_back(r.matrix.m[12]);
    }
    // The wall's items in their order: the inner places 1000 up, the inner places again, the box.
    for (int k = 0; k < inner_places; ++k) {
        // The outer and inner moves must both be in the matrix. For k = 2, record 2 stands at x =
        // 10, z = 1000 and record 39 at x = 10, z = 0. Whole numbers of this size are exact in a
        // double, so == is enough.
        BOOST_TEST(heights[k] == 1000.0);
        BOOST_TEST(steps[k] == 5.0 * k);
        BOOST_TEST(heights[inner_places + k] == 0.0);
        BOOST_TEST(steps[inner_places + k] == 5.0 * k);
    }
    BOOST_TEST(heights.back() == 0.0);
    BOOST_TEST(steps.back() == 0.0);
    // Built again after a release: the same records at the same size.
    wall->release_display_lists();
    wall->build_render_records();
    BOOST_TEST(wall->item_records.size() == places);
    BOOST_TEST(wall->item_records.capacity() == places);
}

BOOST_AUTO_TEST_SUITE_END()
