// What a model holds once a user works on it: the model is loaded end to end and every drawable
// product's render records are built as a view's first frame builds them (without GL); then, in the
// order given (default hover,measure,section), each step runs over every product with a mesh box:
//   hover    a hover sweep of a point measure: at the box's centre the nearest area, the corner and
//            the edge snapped to within it, and the ray hit from above the box;
//   measure  the products' areas selected as the total-area command selects them, and the total;
//   section  the section caps, then the section lines, of one horizontal plane through the middle
//            of the model's box.
// The hover sweep, the measure and the section print what they found (hovered ..., measured ...,
// sectioned ...): the same between builds where their answers are.
// Prints a line for the open and one after each step:
//   step=NAME rss_mb=M faces_live=N packed_meshes=N packed_mb=M
// (NAME open for the first: after the render records), then
//   interact_peak_rss_mb=M steps=N products=N
// Usage: interact_memory FILE [--steps hover,measure,section].
#include "bench_support.h"

#include "core/ui_services.h"
#include "geometry/face_pool.h"
#include "geometry/packed_faces.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "platform/unicode_string.h"
#include "render/measure_areas.h"
#include "render/measure_points.h"
#include "step/ifc_file.h"
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

void print_step(const char* name) {
    std::printf("step=%s rss_mb=%.1f faces_live=%zu packed_meshes=%zu packed_mb=%.2f\n", name, rss_mb(),
                OpenGL::face_pool().allocated() - OpenGL::face_pool().free_count(),
                OpenGL::Packed_Faces::held_count(),
                static_cast<double>(OpenGL::Packed_Faces::held_bytes()) / (1u << 20));
    std::fflush(stdout);
}

struct Boxed {
    Ifc_Product* product;
    OpenGL::Vector3d min, max;
};

void hover(const std::vector<Boxed>& products) {
    std::size_t areas = 0, corners = 0, edges = 0, hits = 0;
    double sum = 0;
    for (const Boxed& b : products) {
        Ifc_Product* p = b.product;
        const OpenGL::Vector3d centre((b.min.x + b.max.x) / 2, (b.min.y + b.max.y) / 2,
                                      (b.min.z + b.max.z) / 2);
        const OpenGL::Vector3d world = centre + p->offset;
        Area_List found;
        collect_nearest_product_area(p, world, found);
        const SelectedArea* area = found.empty() ? nullptr : found.front().get();
        MeasurePoint corner;
        if (area != nullptr)
            ++areas, sum += area->plane.d + area->plane.n.x + area->plane.n.y + area->plane.n.z;
        if (snap_to_corner(p, world, corner, area) < DBL_MAX)
            ++corners, sum += corner.position.x + corner.position.y + corner.position.z;
        Segment edge;
        if (snap_to_edge(p, world, edge, area) < DBL_MAX)
            ++edges, sum += edge.start.position.x + edge.end.position.y + edge.end.position.z;
        OpenGL::Vector3d target = world;
        const OpenGL::Vector3d eye(world.x, world.y, b.max.z + p->offset.z + 10);
        if (ray_hit_product(p, eye, target, OpenGL::Vector3d(0, 0, 1), 0))
            ++hits, sum += target.x + target.y + target.z;
    }
    // What the sweep found, to compare between builds.
    std::printf("hovered areas=%zu corners=%zu edges=%zu hits=%zu sum=%.9g\n", areas, corners, edges, hits,
                sum);
}

void measure(const std::vector<Boxed>& products) {
    AreaSelection selection;
    selection.push_stamp(measure_now());
    for (const Boxed& b : products)
        selection.toggle_product(b.product);
    std::printf("measured areas=%zu area=%.3f\n", selection.size(), selection.total_area());
}

void section(const std::vector<Boxed>& products) {
    double low = 1e300, high = -1e300;
    for (const Boxed& b : products) {
        low = std::min(low, b.min.z);
        high = std::max(high, b.max.z);
    }
    const std::vector<OpenGL::Plane> planes{OpenGL::Plane(OpenGL::Vector3f(0, 0, 1), -(low + high) / 2)};
    std::size_t caps = 0, lines = 0;
    for (const Boxed& b : products) {
        b.product->build_section_caps(planes);
        caps += b.product->section_caps.size();
    }
    for (const Boxed& b : products) {
        b.product->build_section_lines(planes);
        lines += b.product->section_lines.size();
    }
    std::printf("sectioned caps=%zu lines=%zu\n", caps, lines);
}

} // namespace

int main(int argc, char** argv) {
    std::string steps = "hover,measure,section";
    if (argc == 4 && std::strcmp(argv[2], "--steps") == 0) {
        steps = argv[3];
    } else if (argc != 2) {
        std::fprintf(stderr, "usage: interact_memory FILE [--steps hover,measure,section]\n");
        return 2;
    }
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Ifc_Tree tree;
    Ifc_File file;
    file.path = UnicodeString::from_utf8(argv[1]);
    if (const int result = load_model(tree, file, {}, nullptr); result != model_load_ok) {
        std::fprintf(stderr, "interact_memory: load result %d\n", result);
        return 1;
    }
    std::vector<Boxed> products;
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next()) {
        Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product();
        if (p == nullptr || p->split || p->tree_node != n) continue;
        if (p->needs_rebuild) p->build_render_records();
        Boxed b{p, {}, {}};
        if (p->get_mesh_bounds(b.min, b.max)) products.push_back(b);
    }
    print_step("open");
    std::stringstream list(steps);
    std::string step;
    int count = 0;
    while (std::getline(list, step, ',')) {
        if (step == "hover")
            hover(products);
        else if (step == "measure")
            measure(products);
        else if (step == "section")
            section(products);
        else {
            std::fprintf(stderr, "interact_memory: unknown step %s\n", step.c_str());
            return 2;
        }
        print_step(step.c_str());
        ++count;
    }
    std::printf("interact_peak_rss_mb=%.1f steps=%d products=%zu\n", peak_rss_mb(), count, products.size());
    return 0;
}
