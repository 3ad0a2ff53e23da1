// The colour sources of retrieve_color that read what the view draws: the display
// colour without the selection highlight, and the colour the view's state flags
// choose; both leave the product coloured as the view colours it.
#include "plugins_test_support.h"
#include "product_nodes.h"

#include "geometry/solid.h"
#include "model/core/ifc_roots.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "plugins/plugin_api.h"
#include "render/ifc_renderer.h"
#include "trees/ifc_tree.h"

#include "step/generated/ifc_entity_types.h"

#include <boost/test/unit_test.hpp>

using plugin::PluginContainer;

namespace {

constexpr OpenGL::Color plain_blue{0, 0, 200, 255};
constexpr OpenGL::Color highlight_red{250, 0, 0, 255};

// The view's colouring in small: blue, red while selected and highlighted.
void colour_by_selection(Ifc_Product& product, const Colour_View_Options& options) {
    const bool lit = options.selection_highlight != 0 && product.tree_node->is_selected();
    for (Render_Record& r : product.solid_records)
        apply_colour(r, lit ? highlight_red : plain_blue);
}

// One wall with one face record, selected, in a view that highlights the selection.
struct Wall_World {
    Wall_World() {
        node = new Ifc_Tree_Node(3, IfcWall);
        auto* wall = new Test_Product(u"1wall", IfcWall); // the node owns it
        node->entity = wall;
        wall->tree_node = node;
        wall->solids.push_back(std::make_unique<OpenGL::Solid>());
        wall->solid_records.emplace_back().face_list = 1;
        tree.add(node);
        view.set_tree(&tree);
        view.colouring = colour_by_selection;
        node->set_selected(true);
        colour_by_selection(*wall, view.view_options.colours);
        plugin::Host_Options o = folder.options();
        o.model_tree = [this] { return &tree; };
        o.renderer = [this] { return &view; };
        container = std::make_unique<PluginContainer>(nullptr, std::move(o));
        made = std::make_unique<Hand_Made>(*container);
        made->add(u"p");
        container->rebuild_index(false);
    }
    ~Wall_World() {
        made.reset();
        view.set_tree(nullptr);
    }
    Render_Record& record() const { return node->get_product()->solid_records.front(); }
    std::uint8_t retrieve(std::int8_t part, std::int8_t source, plugin::Colour_Record& c,
                          std::uint32_t& flags) {
        return retrieve_color(container->holders.front(), node->get_object_id(), &c, &flags, part, source);
    }

    Program_Folder folder;
    Ifc_Tree tree;
    Ifc_Tree_Node* node = nullptr;
    IfcRenderer view{nullptr, 0};
    std::unique_ptr<PluginContainer> container;
    std::unique_ptr<Hand_Made> made;
};

bool same(const plugin::Colour_Record& a, const OpenGL::Color& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

} // namespace

BOOST_AUTO_TEST_SUITE(colour_sources)

BOOST_AUTO_TEST_CASE(the_display_colour_leaves_out_the_selection_highlight_and_the_view_keeps_it) {
    Wall_World w;
    plugin::Colour_Record c{};
    std::uint32_t flags = 9;
    BOOST_TEST(w.retrieve(1, 1, c, flags) == 1);
    BOOST_TEST(same(c, plain_blue));
    BOOST_TEST(flags == 0u);
    BOOST_TEST(w.retrieve(2, 1, c, flags) == 1);
    BOOST_TEST(same(c, OpenGL::Color{0, 0, 100, 255})); // the edge: half the face
    // The view still draws the highlight.
    BOOST_TEST(w.record().face_colour.red == highlight_red.red);
    BOOST_TEST(w.retrieve(3, 1, c, flags) == 0);
}

BOOST_AUTO_TEST_CASE(the_state_colour_answers_the_chosen_override_and_none_without_one) {
    Wall_World w;
    plugin::Colour_Record c{};
    std::uint32_t flags = 9;
    BOOST_TEST(w.retrieve(1, 4, c, flags) == 0);
    w.record().overrides[1] = Colour_Override{1, OpenGL::Color{0, 160, 0, 255}};
    w.view.view_options.colours.state_flags[1] = 1;
    BOOST_TEST(w.retrieve(1, 4, c, flags) == 1);
    BOOST_TEST(same(c, OpenGL::Color{0, 160, 0, 255}));
    BOOST_TEST(flags == 0u);
    // Reading it leaves the product as the view colours it.
    BOOST_TEST(w.record().face_colour.red == highlight_red.red);
}

BOOST_AUTO_TEST_SUITE_END()
