// A plug-in's view state of a model of 100,000 products: building the state
// (get_view_state) and applying it (set_view_state), with a third of the products
// hidden, runs of colours and a few offsets. Prints build_ms, apply_ms and the
// state's bytes.
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "plugins/Ifc_plugin.h"
#include "plugins/plugin_api.h"
#include "render/ifc_renderer.h"
#include "trees/ifc_tree.h"

#include "step/generated/ifc_entity_types.h"

#include <QtWidgets/QApplication>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A product made from a text and a type number alone. GlobalId keeps the pointer it is given
// rather than a copy, which is why main holds the texts in a vector of its own.
struct Bench_Product : Ifc_Product {
    // The GlobalId text must outlive the product.
    Bench_Product(const char16_t* global_id, int type) {
        GlobalId = global_id;
        type_code = static_cast<int16_t>(type);
    }
};

// Fractions are kept: 1,500 microseconds come out as 1.5.
double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    // The renderer owns a widget; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt needs the application object before the first widget, so it comes before the renderer.
    QApplication app(argc, argv);
    constexpr int product_count = 100'000;
    Ifc_Object project;
    project.GlobalId = u"0project";
    project.type_code = IfcProject;
    Ifc_Tree tree;
    auto* root = new Ifc_Tree_Node(1, IfcProject);
    root->entity = &project;
    tree.add(root);
    std::vector<std::u16string> ids;
    // Reserved up front because each product points into its string. If the vector grew, it would
    // move the strings, and a short string's text can lie inside the string object itself.
    ids.reserve(product_count);
    std::vector<Ifc_Product*> products;
    for (int i = 0; i < product_count; ++i) {
        ids.push_back(u"wall_" + UnicodeString::from_int(i).str());
        auto* product = new Bench_Product(ids.back().c_str(), IfcWall);
        // The root has id 1, so the products take 2 to 100,001 and no id occurs twice.
        auto* node = new Ifc_Tree_Node(static_cast<std::uint32_t>(i + 2), IfcWall);
        node->entity = product;
        product->tree_node = node;
        root->append_child(node);
        products.push_back(product);
        // i = 0, 3, 6 and so on: 33,334 hidden products, none next to another.
        if (i % 3 == 0) node->view_flags &= static_cast<std::uint8_t>(~node_visible);
        // Runs of four in every ten (0 to 3, 10 to 13), 40,000 products in one colour.
        if (i % 10 < 4) product->face_override = Explicit_Colour{1, OpenGL::Color{200, 100, 50, 255}, 0};
        if (i % 1000 == 0) product->offset = {1, 0, 0};
    }
    IfcRenderer view{nullptr, 0};
    view.set_tree(&tree);
    view.set_drawable_products(products);
    plugin::Host_Options options;
    // Both lambdas refer to locals declared before the container, which therefore outlive it.
    options.model_tree = [&tree] { return &tree; };
    options.renderer = [&view] { return &view; };
    plugin::PluginContainer container(nullptr, std::move(options));
    container.plugins.push_back(new plugin::Plugin(container));
    container.holders.push_back(new plugin::FreePluginHolder(container.plugins.back()));
    container.rebuild_index(false);
    PluginHolder* h = container.holders.back();

    auto start = Clock::now();
    // With no buffer the call only answers the length. This sizing call is the one timed as
    // build_ms; the call that fills the buffer is not timed.
    const std::int32_t length = get_view_state(h, 0, nullptr, 0);
    const double build_ms = ms_since(start);
    std::vector<std::uint8_t> state(static_cast<std::size_t>(length));
    get_view_state(h, 0, state.data(), length);
    start = Clock::now();
    // The state returns to the model it was taken from, so apply_ms measures applying values that
    // the model already has.
    set_view_state(h, 0, state.data(), length);
    const double apply_ms = ms_since(start);
    std::printf("build_ms=%.1f apply_ms=%.1f bytes=%d\n", build_ms, apply_ms, length);
    // Unloaded while the tree and the renderer that the options hand out still exist.
    container.unload_all();
    view.set_tree(nullptr);
    return 0;
}
