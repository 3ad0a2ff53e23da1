// measure_frame FILE: frames of the 3D view while an area selection stands. Loads a model, shows the
// view at 1280x1024 (run under Xvfb), selects every planar area of its IfcSlab, IfcCourse and
// IfcTrackElement products (as the total-area command does for selected products) and prints one line
// products=N areas=N faces=N lists=N bare_ms=T first_ms=T standing_ms=T full_detail_ms=T
// faces_ms=T differing_px=N near_standing_ms=T near_faces_ms=T near_differing_px=N near_bare_ms=T
// bare: a complete frame without the selection; first: the first complete frame with it (its lists
// made on the way); standing: the mean of three more; full_detail: one with nothing left out (every
// piece called from its list, also outside the view and below a pixel); faces: one with every face
// sent as the view drew selections before it had lists; differing_px: pixels in which the standing
// picture differs from that one. The near_ figures repeat bare, standing, faces and differing for the
// view fitted to the first tenth of the selected products (most of the rest outside it). With
// --lists-only the frames without lists and without leaving anything out are not drawn (their
// figures print as 0).
#include "../tests/render/pixel_compare.h"
#include "../tools/model_view/view_loading.h"
#include "view_bench.h"

#include "model/product/ifc_product.h"
#include "render/area_drawing.h"
#include "render/ifc_renderer.h"
#include "render/measure_modes.h"
#include "render/opengl_control.h"
#include "step/generated/ifc_entity_types.h"
#include "step/ifc_file.h"
#include "trees/ifc_tree.h"

#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include <GL/gl.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

QImage shown(IfcRenderer& renderer) {
    complete_frame_ms(renderer);
    return renderer.control()->grabFramebuffer();
}

struct Figures {
    double standing_ms = 0, faces_ms = 0;
    int differing_px = 0;
};

bool lists_only = false;

Figures standing_and_faces(IfcRenderer& renderer) {
    Figures f;
    constexpr int frames = 3;
    for (int i = 0; i < frames; ++i)
        f.standing_ms += complete_frame_ms(renderer) / frames;
    if (lists_only) return f;
    const QImage lists = shown(renderer);
    draw_areas_from_lists = false;
    f.faces_ms = complete_frame_ms(renderer);
    f.differing_px = pixels_differing(lists, shown(renderer));
    draw_areas_from_lists = true;
    return f;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: measure_frame FILE [--lists-only]\n");
        return 2;
    }
    lists_only = argc > 2 && std::strcmp(argv[2], "--lists-only") == 0;
    Ifc_Tree tree;
    Ifc_File file;
    const std::string error = load_view_model(argv[1], tree, file);
    if (!error.empty()) {
        std::fprintf(stderr, "measure_frame: %s\n", error.c_str());
        return 1;
    }
    IfcRenderer renderer(nullptr, 0);
    if (!show_fitted_view(renderer, tree, "measure_frame")) return 1;
    complete_frame_ms(renderer);
    const double bare_ms = complete_frame_ms(renderer);

    std::vector<Ifc_Product*> selected;
    for (Ifc_Product* p : renderer.drawable_products())
        if (p->type_code == IfcSlab || p->type_code == IfcCourse || p->type_code == IfcTrackElement)
            selected.push_back(p);
    OpenGL::Vector3d lo(DBL_MAX, DBL_MAX, DBL_MAX), hi(-DBL_MAX, -DBL_MAX, -DBL_MAX);
    for (std::size_t i = 0; i < std::max<std::size_t>(1, selected.size() / 10) && i < selected.size(); ++i) {
        OpenGL::Vector3d a, b;
        if (!selected[i]->get_mesh_bounds(a, b)) continue;
        a += selected[i]->offset, b += selected[i]->offset;
        lo = {std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z)};
        hi = {std::max(hi.x, b.x), std::max(hi.y, b.y), std::max(hi.z, b.z)};
    }
    const bool near_view = lo.x <= hi.x;
    double near_bare_ms = 0;
    if (near_view) {
        renderer.fit_box(lo, hi, 0);
        complete_frame_ms(renderer);
        near_bare_ms = complete_frame_ms(renderer);
        renderer.zoom_to_products();
        complete_frame_ms(renderer);
    }

    Measurement& m = renderer.measurement();
    m.kind = 19;
    m.areas.push_stamp(measure_now());
    for (Ifc_Product* p : selected)
        m.areas.toggle_product(p);
    std::size_t faces = 0;
    m.areas.for_each_face_run(
        [&](const Ifc_Product*, const OpenGL::Matrix&, const Face_Run& f) { faces += f.size(); });

    const double first_ms = complete_frame_ms(renderer);
    const Figures fitted = standing_and_faces(renderer);
    renderer.skip_unseen_detail = false;
    const double full_detail_ms = lists_only ? 0 : complete_frame_ms(renderer);
    renderer.skip_unseen_detail = true;

    Figures near;
    if (near_view) {
        renderer.fit_box(lo, hi, 0);
        complete_frame_ms(renderer);
        near = standing_and_faces(renderer);
    }

    std::printf("products=%zu areas=%zu faces=%zu lists=%zu bare_ms=%.1f first_ms=%.1f standing_ms=%.1f "
                "full_detail_ms=%.1f faces_ms=%.1f differing_px=%d near_standing_ms=%.1f near_faces_ms=%.1f "
                "near_differing_px=%d near_bare_ms=%.1f\n",
                selected.size(), m.areas.size(), faces, area_drawing_of(m.areas).list_count(), bare_ms,
                first_ms, fitted.standing_ms, full_detail_ms, fitted.faces_ms, fitted.differing_px,
                near.standing_ms, near.faces_ms, near.differing_px, near_bare_ms);
    return 0;
}
