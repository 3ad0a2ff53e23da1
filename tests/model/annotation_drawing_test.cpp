// Grid axis lines and tags, and the annotation texts of products, as far as they reach the
// display-list seam and the renderer's text drawing (no GL context: what is asked is recorded).
#include "model_test_support.h"

#include "model/product/ifc_grids.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_product_representation.h"
#include "model/geometry/ifc_representations.h"
#include "model/product/text_object.h"

#include "model/product/ifc_text_literals.h"

#include <boost/test/unit_test.hpp>

#include <string>
#include <vector>

namespace {

// Hands out list names from 1 without drawing (there is no GL context).
struct Recording_Compiler : Display_List_Compiler {
    // A solid's name goes into face_list only, so a record whose face_list stays 0 was not made
    // through this call.
    void compile_solid(const OpenGL::Solid&, Render_Record& record) override { record.face_list = ++last; }
    // The drawing function is dropped without being run, so whatever it would draw never reaches a
    // Recording_Drawer. Texts seen by the drawer therefore come from drawing done outside a list.
    unsigned compile_list(const std::function<void()>&) override { return ++last; }
    void delete_list(unsigned list) override { deleted.push_back(list); }
    void call_list(unsigned list) override { called.push_back(list); }
    // Raised before it is handed out, so 0 is never a list name and can stand for "no list". It is
    // shared by both compile calls and so also counts them.
    unsigned last = 0;
    std::vector<unsigned> deleted;
    std::vector<unsigned> called;
};

// Installs a compiler in the global display_list_compiler for the length of a block. The
// destructor sets the pointer to null rather than to its former value, so two scopes must not be
// nested. Declare it after the compiler: it then goes first, and the global never points at a
// destroyed object.
struct Compiler_Scope {
    explicit Compiler_Scope(Display_List_Compiler& c) { display_list_compiler = &c; }
    ~Compiler_Scope() { display_list_compiler = nullptr; }
    Compiler_Scope(const Compiler_Scope&) = delete;
    Compiler_Scope& operator=(const Compiler_Scope&) = delete;
};

// One recorded call. The text is held as a string of its own, so it stays readable after the
// pointer given to the drawer has gone.
struct Drawn_Text {
    std::u16string text;
    OpenGL::Vector3d at;
};

// Keeps the two kinds of drawing apart: grid tags arrive through draw_text_at, annotation texts
// through draw_text_in_plane. Calls are appended in order, so the tests can compare by index, but
// scale and colour hold just the values of the latest text.
struct Recording_Drawer : Frame_Text_Drawer {
    void draw_text_at(const OpenGL::Vector3d& position, const char16_t* text) override {
        tags.push_back({text, position});
    }
    void draw_text_in_plane(const std::string& text, const OpenGL::Vector3d& position,
                            const OpenGL::Vector3d&, const OpenGL::Vector3d&, double s,
                            const OpenGL::Color& c) override {
        // Each byte is widened to one char16_t, which gives the right characters for ASCII texts
        // such as the "A" and "B" used here.
        texts.push_back({std::u16string(text.begin(), text.end()), position});
        scale = s;
        colour = c;
    }
    std::vector<Drawn_Text> tags;
    std::vector<Drawn_Text> texts;
    double scale = 0;
    OpenGL::Color colour{0, 0, 0, 0};
};

// Compares each coordinate with an absolute tolerance of 1e-9. A NaN in either point makes the
// comparison false, so it cannot pass as equal.
bool near(const OpenGL::Vector3d& a, const OpenGL::Vector3d& b) {
    return std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9 && std::abs(a.z - b.z) < 1e-9;
}

// Two U axes and one V axis with two-point curves; a second V axis whose curve has one point.
const char* const grid_data = "#20=IFCCARTESIANPOINT((0.,0.));\n#21=IFCCARTESIANPOINT((10.,0.));\n"
                              "#22=IFCCARTESIANPOINT((0.,5.));\n#23=IFCCARTESIANPOINT((10.,5.));\n"
                              "#10=IFCPOLYLINE((#20,#21));\n#11=IFCPOLYLINE((#22,#23));\n"
                              "#12=IFCPOLYLINE((#20,#22));\n#13=IFCPOLYLINE((#20));\n"
                              "#2=IFCGRIDAXIS('A',#10,.T.);\n#3=IFCGRIDAXIS('B',#11,.T.);\n"
                              "#4=IFCGRIDAXIS('1',#12,.T.);\n#5=IFCGRIDAXIS('2',#13,.T.);\n"
                              "#40=IFCCARTESIANPOINT((0.,0.,5.));\n#31=IFCAXIS2PLACEMENT3D(#40,$,$);\n"
                              "#30=IFCLOCALPLACEMENT($,#31);\n"
                              "#1=IFCGRID('1g',$,'Grid',$,$,#30,$,(#2,#3),(#4,#5),$);\n";

} // namespace

BOOST_AUTO_TEST_SUITE(annotation_drawing)

BOOST_AUTO_TEST_CASE(grid_compiles_one_line_list_per_drawable_axis) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(grid_data) == 0);
    auto* grid = model.get<Ifc_Grid>(1);
    BOOST_REQUIRE(grid != nullptr);
    Recording_Compiler compiler;
    const Compiler_Scope scope(compiler);
    // The compiler must be in place before this call, since the lists are named while the records
    // are built.
    grid->build_render_records();
    BOOST_TEST(grid->needs_rebuild == 0);
    // The data has four axes, but the curve of axis '2' has a single point and gives no line,
    // which leaves A, B and 1.
    BOOST_REQUIRE(grid->solid_records.size() == 3u);
    for (unsigned i = 0; i < 3; ++i) {
        const Render_Record& r = grid->solid_records[i];
        // Names start at 1 and each axis asks for one list, so record 0 holds list 1 and record 2
        // holds list 3. A further compile call in between would shift the numbers.
        BOOST_TEST(r.line_list == i + 1);
        BOOST_TEST(r.face_list == 0u);
        BOOST_TEST(r.draw_weight == 1u);
        BOOST_TEST((r.base_colour == (OpenGL::Color{192, 192, 192, 255})));
    }
    // The scope is still open here, so the three deletions reach the recorder. Releasing also sets
    // needs_rebuild again, because the records no longer have lists to draw.
    grid->release_display_lists();
    BOOST_TEST(compiler.deleted.size() == 3u);
    BOOST_TEST(grid->needs_rebuild == 1);
}

// Three drawable axes with two ends each give six tags, in the order U axes, then V axes, start
// before end. The height 5 comes from the grid's placement at (0, 0, 5): axis B runs from (0, 5)
// to (10, 5), so its tags stand at (0, 5, 5) and (10, 5, 5). No records are built first, so the
// tags do not depend on them.
BOOST_AUTO_TEST_CASE(grid_tags_show_at_both_ends_of_each_axis_under_the_placement) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(grid_data) == 0);
    Recording_Drawer drawer;
    model.get<Ifc_Grid>(1)->draw_axes(drawer);
    BOOST_REQUIRE(drawer.tags.size() == 6u);
    const char16_t* expected_tags[] = {u"A", u"A", u"B", u"B", u"1", u"1"};
    const OpenGL::Vector3d expected_at[] = {{0, 0, 5},  {10, 0, 5}, {0, 5, 5},
                                            {10, 5, 5}, {0, 0, 5},  {0, 5, 5}};
    for (std::size_t i = 0; i < 6; ++i) {
        // The inner parentheses turn the comparison into a plain bool, so Boost.Test need not
        // print a char16_t string. The string is compared with the pointer by content.
        BOOST_TEST((drawer.tags[i].text == expected_tags[i]));
        BOOST_TEST(near(drawer.tags[i].at, expected_at[i]));
    }
}

// With no Compiler_Scope the global compiler is null. The records must still be made, one for each
// drawable axis, with 0 as the list name.
BOOST_AUTO_TEST_CASE(grid_without_compiler_builds_records_without_lists) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(grid_data) == 0);
    auto* grid = model.get<Ifc_Grid>(1);
    grid->build_render_records();
    BOOST_REQUIRE(grid->solid_records.size() == 3u);
    BOOST_TEST(grid->solid_records[0].line_list == 0u);
}

// ---------------------------------------------------------------- text objects

namespace {

// A literal that fills its frame as the text literals do: the text at the placement's origin.
struct Placed_Literal : Ifc_Text_Literal {
    Placed_Literal(std::string t, OpenGL::Vector3d at) : text(std::move(t)), position(at) {}
    // Returning true reports a filled frame. The position is the literal's own, before any
    // mapping, so moving it is left to the code that collects the texts.
    bool text_frame(TextObject& out) override {
        out.text = text;
        out.position = position;
        out.colour = OpenGL::Color{200, 100, 50, 255};
        return true;
    }
    std::string text;
    OpenGL::Vector3d position;
};

// A direct "Annotation2D" representation (#3) and a mapped "Text" representation (#10) moved by
// 10 along x, each holding one literal.
const char* const annotation_data =
    "#23=IFCCARTESIANPOINT((0.,0.,0.));\n#20=IFCAXIS2PLACEMENT3D(#23,$,$);\n"
    "#22=IFCCARTESIANPOINT((10.,0.,0.));\n#8=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#22,1.,$);\n"
    "#5=IFCTEXTLITERAL('A',#20,.RIGHT.);\n#11=IFCTEXTLITERAL('B',#20,.RIGHT.);\n"
    "#3=IFCSHAPEREPRESENTATION($,'Annotation','Annotation2D',(#5));\n"
    "#10=IFCSHAPEREPRESENTATION($,'Annotation','Text',(#11));\n"
    "#7=IFCREPRESENTATIONMAP(#20,#10);\n#6=IFCMAPPEDITEM(#7,#8);\n"
    "#4=IFCSHAPEREPRESENTATION($,'Annotation','MappedRepresentation',(#6));\n"
    "#12=IFCSHAPEREPRESENTATION($,'Body','Brep',(#5));\n"
    "#2=IFCPRODUCTDEFINITIONSHAPE($,$,(#3,#4,#12));\n#1=IFCANNOTATION('1a',$,'Note',$,$,$,#2);\n";

// Loads the annotation and then puts Placed_Literal members in place of the parsed literals, so
// text and position are known exactly. Both stand at (1, 2, 0), which means that any difference
// between the resulting positions comes from the mapped item alone.
struct Annotation_Fixture : Model_Fixture {
    Annotation_Fixture() : direct("A", {1, 2, 0}), mapped("B", {1, 2, 0}) {
        BOOST_TEST_REQUIRE(load(annotation_data) == 0);
        get<Ifc_Representation>(3)->Items[0] = &direct;
        get<Ifc_Representation>(10)->Items[0] = &mapped;
        // The body representation gets the same literal as representation 3. If representations
        // were not told apart, "A" would turn up a second time and the count of texts would be 3.
        get<Ifc_Representation>(12)->Items[0] = &direct;
        product = get<Ifc_Product>(1);
        BOOST_TEST_REQUIRE(product != nullptr);
    }
    Placed_Literal direct;
    Placed_Literal mapped;
    Ifc_Product* product = nullptr;
};

} // namespace

BOOST_FIXTURE_TEST_CASE(text_objects_come_from_text_representations_direct_and_mapped, Annotation_Fixture) {
    product->build_text_objects();
    // The body representation's literal is no annotation text.
    BOOST_REQUIRE(product->text_objects.size() == 2u);
    BOOST_TEST(product->text_objects[0]->text == "A");
    BOOST_TEST(near(product->text_objects[0]->position, {1, 2, 0}));
    BOOST_TEST(product->text_objects[1]->text == "B");
    // The mapping moves by 10 along x: 1 + 10 = 11, while y and z stay as they were.
    BOOST_TEST(near(product->text_objects[1]->position, {11, 2, 0}));
    // Made once: a second build keeps them.
    product->build_text_objects();
    // Without the check for existing texts a second build would append two more and give 4.
    BOOST_TEST(product->text_objects.size() == 2u);
}

// Follows the lists of two texts through first drawing, reuse, release, renewed compiling and
// destruction. The scope stays open to the end because each of these steps calls the compiler.
BOOST_FIXTURE_TEST_CASE(text_object_compiles_its_list_once_and_frees_it_with_the_product,
                        Annotation_Fixture) {
    Recording_Compiler compiler;
    const Compiler_Scope scope(compiler);
    product->build_text_objects();
    Recording_Drawer drawer;
    product->draw_text_objects(&drawer);
    product->draw_text_objects(&drawer);
    // A null drawer draws nothing and calls no list, which is why called below holds just the two
    // names from the second frame.
    product->draw_text_objects(nullptr);
    // The first frame draws both texts at once; the next one calls their lists.
    BOOST_TEST(drawer.texts.size() == 2u);
    BOOST_TEST(compiler.last == 2u);
    BOOST_TEST((compiler.called == (std::vector<unsigned>{1, 2})));
    BOOST_TEST(drawer.scale == 0.2);
    // The drawn colour has half the literal's red, green and blue: (200, 100, 50) becomes (100,
    // 50, 25). Alpha stays 255.
    BOOST_TEST((drawer.colour == (OpenGL::Color{100, 50, 25, 255})));
    product->release_text_lists();
    BOOST_TEST((compiler.deleted == (std::vector<unsigned>{1, 2})));
    // The name must return to 0 on release. A name left behind would make the next draw call a
    // deleted list instead of compiling lists 3 and 4.
    BOOST_TEST(product->text_objects[0]->display_list == 0u);
    product->draw_text_objects(&drawer);
    BOOST_TEST(compiler.last == 4u);
    // Clearing destroys the text objects, and each one deletes its own list: the two released
    // before and these two make 4.
    product->text_objects.clear();
    BOOST_TEST(compiler.deleted.size() == 4u);
}

BOOST_FIXTURE_TEST_CASE(text_objects_round_trip_through_the_cache, Annotation_Fixture) {
    product->build_text_objects();
    // An empty text and a turned x direction are set on one object only, so the check also shows
    // that the fields of the two objects are not mixed up.
    product->text_objects[1]->text.clear();
    product->text_objects[1]->x_direction = {0, 1, 0};
    // This object is never loaded from a model, so whatever it holds afterwards came out of the
    // cache.
    Ifc_Annotation back;
    BOOST_TEST(cache_round_trips(*product, back));
    BOOST_REQUIRE(back.text_objects.size() == 2u);
    BOOST_TEST(back.text_objects[0]->text == "A");
    BOOST_TEST((back.text_objects[0]->colour == (OpenGL::Color{200, 100, 50, 255})));
    BOOST_TEST(back.text_objects[1]->text.empty());
    BOOST_TEST(near(back.text_objects[1]->position, {11, 2, 0}));
    BOOST_TEST(near(back.text_objects[1]->x_direction, {0, 1, 0}));
    // Texts read back are kept: building the records does not make them again.
    back.build_text_objects();
    BOOST_TEST(back.text_objects.size() == 2u);
}

// Builds a stored text object by hand: a count of 3, three characters with no closing zero, nine
// doubles and four colour bytes. The reader must take the text's length from the count. If it
// looked for a zero, it would run on into the doubles.
BOOST_AUTO_TEST_CASE(text_object_without_its_zero_ends_at_its_count) {
    KvBuff block;
    block.write_ushort(3);
    block.write_bytes("abc", 3);
    for (int i = 0; i < 9; ++i)
        block.write_double(0);
    block.write_bytes("\x01\x02\x03\x04", 4);
    KvBuff view;
    view.attach(block.data(), block.size());
    TextObject object;
    read_text_object(view, object);
    BOOST_TEST(object.text == "abc");
    BOOST_TEST((object.colour == (OpenGL::Color{1, 2, 3, 4})));
    // One byte less cuts off the last colour byte. The reader must throw instead of reading beyond
    // the end of the view.
    KvBuff short_view;
    short_view.attach(block.data(), block.size() - 1);
    BOOST_CHECK_THROW(read_text_object(short_view, object), KvReadException);
}

BOOST_AUTO_TEST_SUITE_END()
