// Loads one model file end to end (read, entities, spatial tree, meshes, openings, feature
// edges) and prints one line:
// products=N with_geometry=N triangles=N seconds=S cpu_seconds=C peak_rss_mb=Y.
// With --cycles N it loads and closes the file N times in one process and prints a line per
// cycle with the resident memory after the close: a closed model's memory is to serve the next.
// With --entity-threads N the entities are made by N threads (by default by the loading thread
// alone, as the viewer makes them).
#include "bench_support.h"

#include "core/ui_services.h"
#include "geometry/solid.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "platform/unicode_string.h"
#include "step/ifc_file.h"
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

struct Load_Result {
    int result = 0;
    unsigned products = 0, with_geometry = 0;
    unsigned long long triangles = 0;
    double seconds = 0, cpu_seconds = 0;
};

// One load into a tree of its own, freed before the return as the viewer closes a model.
Load_Result load_once(const char* path, unsigned entity_threads) {
    Load_Result out;
    Ifc_Tree tree;
    Ifc_File file;
    file.path = UnicodeString::from_utf8(path);
    Model_Load_Report report;
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpu_start = std::clock();
    Model_Load_Options options;
    options.entity_threads = entity_threads;
    out.result = load_model(tree, file, options, &report);
    out.seconds = seconds_since(start);
    out.cpu_seconds = cpu_seconds_since(cpu_start);
    if (out.result != model_load_ok) return out;
    out.products = report.geometry.products;
    out.with_geometry = report.geometry.with_geometry;
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next())
        if (Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product();
            p != nullptr && p->tree_node == n) {
            for (auto& solid : p->solids)
                out.triangles += solid->face_count;
            std::vector<Mapped_Mesh> shared;
            p->collect_mapped_meshes(shared);
            for (const Mapped_Mesh& m : shared)
                out.triangles += m.mesh == nullptr ? 0 : m.mesh->face_count;
        }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    int cycles = 0;
    unsigned entity_threads = 0;
    bool usable = argc >= 2 && argc % 2 == 0;
    for (int i = 2; usable && i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (flag == "--cycles" && value > 0)
            cycles = value;
        else if (flag == "--entity-threads" && value > 0)
            entity_threads = static_cast<unsigned>(value);
        else
            usable = false;
    }
    if (!usable) {
        std::fprintf(stderr, "usage: load_model FILE [--cycles N] [--entity-threads N]\n");
        return 2;
    }
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    const int loads = cycles > 0 ? cycles : 1;
    for (int cycle = 1; cycle <= loads; ++cycle) {
        const Load_Result r = load_once(argv[1], entity_threads);
        if (r.result != model_load_ok) {
            std::fprintf(stderr, "load_model: result %d\n", r.result);
            return 1;
        }
        if (cycles > 0)
            std::printf("cycle=%d seconds=%.3f cpu_seconds=%.3f rss_after_close_mb=%.0f peak_rss_mb=%.0f\n",
                        cycle, r.seconds, r.cpu_seconds, rss_mb(), peak_rss_mb());
        else
            std::printf("products=%u with_geometry=%u triangles=%llu seconds=%.3f cpu_seconds=%.3f "
                        "peak_rss_mb=%.0f\n",
                        r.products, r.with_geometry, r.triangles, r.seconds, r.cpu_seconds, peak_rss_mb());
    }
    return 0;
}
