// Selecting every planar area of the slab-like products of a model, as the total-area command of the
// 3D view does for the selected products: the model is loaded end to end, then the areas of each
// product are collected and toggled into one area selection and the total area is read. Prints one
// line: products=N areas=N faces=N area=A load_seconds=L seconds=S cpu_seconds=C peak_rss_mb=Y.
// The products are those of the classes given after the file; without any, IfcSlab and IfcCourse (the
// railway model's slab-like products are its track-bed courses). IfcTrackElement may be named: the
// railway model's 9,238 placed sleepers hold some 37 million faces in 30 million planes, far more
// than a selection of slabs. IfcFurnishingElement, IfcWall and IfcBuildingElementProxy may be named
// too, to compare the areas of one model written in two units or placed far out. "--first N"
// takes only the first N products found (to time a part of the sleepers).
#include "bench_support.h"

#include "core/ui_services.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "platform/unicode_string.h"
#include "render/measure_areas.h"
#include "step/generated/ifc_entity_types.h"
#include "step/ifc_file.h"
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

struct Class_Name {
    const char* name;
    int code;
};
constexpr Class_Name classes[] = {
    {"IfcSlab", IfcSlab},
    {"IfcCourse", IfcCourse},
    {"IfcTrackElement", IfcTrackElement},
    {"IfcFurnishingElement", IfcFurnishingElement},
    {"IfcWall", IfcWall},
    {"IfcBuildingElementProxy", IfcBuildingElementProxy},
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: measure_areas FILE "
                             "[IfcSlab|IfcCourse|IfcTrackElement|IfcFurnishingElement|IfcWall|"
                             "IfcBuildingElementProxy ...] [--first N]\n");
        return 2;
    }
    std::vector<int> codes;
    std::size_t first = SIZE_MAX;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--first") == 0 && i + 1 < argc) {
            first = static_cast<std::size_t>(std::strtoull(argv[++i], nullptr, 10));
            continue;
        }
        bool known = false;
        for (const Class_Name& c : classes)
            if (std::strcmp(c.name, argv[i]) == 0) codes.push_back(c.code), known = true;
        if (!known) {
            std::fprintf(stderr, "measure_areas: unknown class %s\n", argv[i]);
            return 2;
        }
    }
    if (codes.empty()) codes = {IfcSlab, IfcCourse};

    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Ifc_Tree tree;
    Ifc_File file;
    file.path = UnicodeString::from_utf8(argv[1]);
    const auto load_start = std::chrono::steady_clock::now();
    if (const int result = load_model(tree, file, {}, nullptr); result != model_load_ok) {
        std::fprintf(stderr, "measure_areas: load result %d\n", result);
        return 1;
    }
    const double load_seconds = seconds_since(load_start);

    std::vector<Ifc_Product*> products;
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next()) {
        Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product();
        if (p == nullptr || p->tree_node != n) continue;
        for (int code : codes)
            if (p->type_code == code && products.size() < first) products.push_back(p);
    }

    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpu_start = std::clock();
    AreaSelection selection;
    selection.push_stamp(measure_now());
    for (Ifc_Product* p : products)
        selection.toggle_product(p);
    const double area = selection.total_area();
    const double seconds = seconds_since(start);
    const double cpu_seconds = cpu_seconds_since(cpu_start);
    // The list of every area's value, as the results panel shows them, on top.
    const auto list_start = std::chrono::steady_clock::now();
    std::vector<double> values;
    selection.total_area(values, 1);
    const double list_seconds = seconds_since(list_start);
    std::size_t faces = 0;
    selection.for_each_face_run(
        [&](const Ifc_Product*, const OpenGL::Matrix&, const Face_Run& f) { faces += f.size(); });
    std::printf("products=%zu areas=%zu faces=%zu area=%.3f load_seconds=%.3f seconds=%.3f cpu_seconds=%.3f "
                "list_seconds=%.3f peak_rss_mb=%.0f\n",
                products.size(), selection.size(), faces, area, load_seconds, seconds, cpu_seconds,
                list_seconds, peak_rss_mb());
    return 0;
}
