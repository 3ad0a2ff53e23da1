// plugin_draw [FILE]: the 3D view at 1280x1024 (run under Xvfb) with a plug-in that
// draws 10,000 points and 1,000 labels on the model's products in every frame; the
// file defaults to the railway sample. Prints one line
// products=N points=10000 labels=1000 frame_ms=T plain_frame_ms=T on_draw_per_frame=N on_draw_ms=T
// frame: one complete frame with the plug-in's marks (the mean of 5); plain: the same
// without them; on_draw_ms: the time a frame spends in the plug-in's drawing calls themselves
// (what they gather is drawn after them). PLUGIN_DRAW_PICTURE=FILE saves the first frame as a PNG; with
// PLUGIN_DRAW_ONE_BY_ONE set, labels are drawn one at a time as before they were gathered; with
// PLUGIN_DRAW_QUADS set, each label's pictures are blended into the frame as quads of their own and
// the identification shapes drawn whole, as before the labels were put together into one picture.
#include "../tools/model_view/view_loading.h"
#include "view_bench.h"

#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "plugins/Ifc_plugin.h"
#include "plugins/plugin_api.h"
#include "render/label_batch.h"
#include "render/render_context.h"
#include "render/view_plugins.h"
#include "step/ifc_file.h"

#include <QtWidgets/QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

plugin::PluginHolder* handle = nullptr;
std::vector<std::uint64_t> product_ids;
bool marking = true;
std::size_t point_count = 10000, label_count = 1000;
int on_draw_calls = 0;
double on_draw_seconds = 0;

void draw_marks() {
    if (!marking || product_ids.empty()) return;
    ++on_draw_calls;
    const auto start = std::chrono::steady_clock::now();
    plugin::Draw_Point_Record point{};
    point.rgba[0] = 230, point.rgba[3] = 255, point.size = 4, point.mode = 1;
    for (std::size_t i = 0; i < point_count; ++i) {
        point.id = product_ids[i % product_ids.size()];
        point.offset[2] = static_cast<double>(i / product_ids.size());
        draw_point(handle, &point);
    }
    plugin::Draw_Label_Record label{};
    label.rgb[0] = 255, label.rgb[1] = 255, label.rgb[2] = 190;
    label.first = u"Note";
    label.second = u"Checked";
    for (std::size_t i = 0; i < label_count; ++i) {
        label.id = product_ids[i % product_ids.size()];
        draw_label(handle, &label);
    }
    on_draw_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double mean_frame_ms(IfcRenderer& renderer) {
    constexpr int frames = 5;
    double total = 0;
    for (int i = 0; i < frames; ++i)
        total += complete_frame_ms(renderer);
    return total / frames;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (const char* p = std::getenv("PLUGIN_DRAW_POINTS")) point_count = std::strtoul(p, nullptr, 10);
    if (const char* l = std::getenv("PLUGIN_DRAW_LABELS")) label_count = std::strtoul(l, nullptr, 10);
    const std::string path =
        argc > 1 ? argv[1]
                 : std::string(TESSALINE_SAMPLES_DIR) +
                       "/buildingSMART-IFC4.x-IF/01-ACCA-RFI-Track-Cancello-San-Felice-a-Cancello.ifc";
    Ifc_Tree tree;
    Ifc_File file;
    const std::string error = load_view_model(path.c_str(), tree, file);
    if (!error.empty()) {
        std::fprintf(stderr, "plugin_draw: %s\n", error.c_str());
        return 1;
    }
    IfcRenderer renderer(nullptr, 0);
    if (!show_fitted_view(renderer, tree, "plugin_draw")) return 1;
    // A container with one plug-in of the bench's own making: its drawing callback is draw_marks.
    plugin::Host_Options options;
    options.model_tree = [&tree]() -> Ifc_Tree_Base* { return &tree; };
    options.renderer = [&renderer] { return &renderer; };
    options.attach_view = [&renderer](View_Plugins* plugins) {
        renderer.plugins = plugins != nullptr ? plugins : &no_view_plugins();
    };
    plugin::PluginContainer container(nullptr, options);
    container.load_plugins(); // attaches the view; the folder beside the bench holds no plug-in
    auto* own = new plugin::Plugin(container);
    own->file_name = u"bench.so";
    own->callbacks.on_draw = &draw_marks;
    container.plugins.push_back(own);
    container.holders.push_back(new plugin::FreePluginHolder(own));
    handle = container.holders.back();
    container.rebuild_index(false);
    for (const auto& [id, node] : container.id_index)
        if (node->get_product() != nullptr && node->get_product()->has_geometry()) product_ids.push_back(id);
    if (std::getenv("PLUGIN_DRAW_ONE_BY_ONE") != nullptr)
        renderer.render()->label_batch().use_pictures = false;
    if (std::getenv("PLUGIN_DRAW_QUADS") != nullptr) {
        renderer.render()->label_batch().use_overlay = false;
        renderer.render()->label_batch().cut_boxes = false;
    }
    complete_frame_ms(renderer);
    if (const char* picture = std::getenv("PLUGIN_DRAW_PICTURE"))
        renderer.control()->grabFramebuffer().save(picture);
    on_draw_calls = 0;
    on_draw_seconds = 0;
    const double frame_ms = mean_frame_ms(renderer);
    const int calls_per_frame = on_draw_calls / 5;
    const double on_draw_ms = on_draw_seconds * 1000 / 5;
    marking = false;
    const double plain_ms = mean_frame_ms(renderer);
    std::printf("products=%zu points=%zu labels=%zu frame_ms=%.1f plain_frame_ms=%.1f on_draw_per_frame=%d "
                "on_draw_ms=%.1f\n",
                product_ids.size(), point_count, label_count, frame_ms, plain_ms, calls_per_frame,
                on_draw_ms);
    container.unload_all();
    return 0;
}
