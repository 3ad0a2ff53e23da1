// Loads one model file end to end (read, entities, spatial tree, meshes, openings, feature
// edges) and prints one line: products=N with_geometry=N triangles=N seconds=S peak_rss_mb=Y.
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
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: load_model FILE\n");
        return 2;
    }
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Ifc_Tree tree;
    Ifc_File file;
    file.path = UnicodeString::from_utf8(argv[1]);
    Model_Load_Report report;
    const auto start = std::chrono::steady_clock::now();
    const int result = load_model(tree, file, {}, &report);
    const double seconds = seconds_since(start);
    if (result != model_load_ok) {
        std::fprintf(stderr, "load_model: result %d\n", result);
        return 1;
    }
    unsigned long long triangles = 0;
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next())
        if (Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product();
            p != nullptr && p->tree_node == n) {
            for (auto& solid : p->solids)
                triangles += solid->face_count;
            std::vector<Mapped_Mesh> shared;
            p->collect_mapped_meshes(shared);
            for (const Mapped_Mesh& m : shared)
                triangles += m.mesh == nullptr ? 0 : m.mesh->face_count;
        }
    std::printf("products=%u with_geometry=%u triangles=%llu seconds=%.3f peak_rss_mb=%.0f\n",
                report.geometry.products, report.geometry.with_geometry, triangles, seconds, peak_rss_mb());
    return 0;
}
