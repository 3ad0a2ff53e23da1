// model_view FILE [--png OUT --size WxH] [--cut F [--cut-normal X,Y,Z] [--fast-fill] [--slice]]
//                 [--minimap] [--view top|front|side|iso | --eye X,Y,Z --target X,Y,Z] [--focus N]
//                 [--print-box] [--cap-report] [--through-cache]
// The 3D view of one model file in a window of its own, or one complete frame of it written as a
// PNG image, in the model's own colours as a new user's window shows them. --cut removes what lies above the fraction F of the height and caps the cut; with
// --cut-normal the plane faces the given way instead (what it points at is kept) and F counts from
// the kept side of the box; --view looks at the whole model from a named side, --eye and --target
// place a perspective camera in model coordinates; --focus makes the named view and the cut about
// drawable product N alone; --print-box writes the box they are about to the standard output;
// --cap-report builds the filled caps of the cut and lists the products whose caps do not cover
// their cross-section (holes, stray faces, gaps in the mesh), then exits; --through-cache draws the
// model saved as a project and opened again from its model cache, as a saved project opens.
#include "cap_report.h"
#include "view_loading.h"

#include "model/product/ifc_product.h"
#include "render/ifc_renderer.h"
#include "render/opengl_control.h"
#include "render/render_context.h"
#include "step/ifc_file.h"
#include "trees/ifc_tree.h"

#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Arguments {
    std::string file, png;
    std::size_t width = 1280, height = 1024;
    double cut = -1; // fraction of the model's height; negative: no cut
    bool fast_fill = false, slice = false, minimap = false;
    std::string view;
    bool has_eye = false, has_target = false, print_box = false, cap_report = false, through_cache = false;
    OpenGL::Vector3d cut_normal{0, 0, -1};
    long focus = -1; // index of a drawable product the view and the cut are about
    OpenGL::Vector3d eye{0, 0, 0}, target{0, 0, 0};
};

bool parse_point(const char* text, OpenGL::Vector3d& out) {
    double v[3];
    const char* p = text;
    for (int i = 0; i < 3; ++i) {
        char* end = nullptr;
        v[i] = std::strtod(p, &end);
        if (end == p || (i < 2 && *end != ',') || (i == 2 && *end != '\0')) return false;
        p = end + 1;
    }
    out = {v[0], v[1], v[2]};
    return true;
}

// A perspective camera at eye looking at target, +z up, orbiting about the target.
void look_at(IfcRenderer& renderer, const OpenGL::Vector3d& eye, const OpenGL::Vector3d& target) {
    // The camera works in scaled units: the eye is put 1000 of them from the target, so that the
    // near plane stays a hundredth of the way there however close the view is.
    const double distance = OpenGL::distance(eye, target);
    const double scale = distance > 0 ? 1000 / distance : 1;
    Camera_Direction record;
    record.position = OpenGL::Vector3d::scaled(eye, scale);
    record.direction = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
    record.up = {0, 0, 1};
    if (std::fabs(record.direction.x) < 1e-9 && std::fabs(record.direction.y) < 1e-9) record.up = {0, 1, 0};
    record.scale = scale;
    record.field_of_view = 45;
    renderer.camera.set_direction(record);
    renderer.camera.centre = OpenGL::Vector3d::scaled(target, scale);
    renderer.camera.apply();
}

// The eye of a named view: from the box's centre out along the side's direction, far enough for
// the whole box to fit.
bool named_view(IfcRenderer& renderer, const std::string& name, const OpenGL::Vector3d& lo,
                const OpenGL::Vector3d& hi) {
    const OpenGL::Vector3d c{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    OpenGL::Vector3d d;
    if (name == "top")
        d = {0, -0.01, 1};
    else if (name == "front")
        d = {0, -1, 0.15};
    else if (name == "side")
        d = {1, 0, 0.15};
    else if (name == "iso")
        d = {1, -1, 0.8};
    else
        return false;
    const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const double distance = 1.4 * OpenGL::distance(lo, hi);
    look_at(renderer,
            {c.x + d.x / length * distance, c.y + d.y / length * distance, c.z + d.z / length * distance}, c);
    return true;
}

bool parse_fraction(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0' && out >= 0 && out <= 1;
}

// A cutting plane at the fraction of the box's extent along the plane's normal, counted from the
// side it keeps (by default horizontal, keeping what lies below).
void cut_at(IfcRenderer& renderer, const Arguments& args, const OpenGL::Vector3d& lo,
            const OpenGL::Vector3d& hi) {
    if (args.cut < 0) return;
    CuttingPlane plane;
    const OpenGL::Vector3d n = OpenGL::Vector3d::scaled(args.cut_normal, 1 / args.cut_normal.length());
    const double half = (std::fabs(n.x) * (hi.x - lo.x) + std::fabs(n.y) * (hi.y - lo.y) +
                         std::fabs(n.z) * (hi.z - lo.z)) /
                        2;
    const OpenGL::Vector3d centre{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    plane.normal = n;
    plane.point = centre - OpenGL::Vector3d::scaled(n, (2 * args.cut - 1) * half);
    renderer.view_options.cutting_planes.push_back(plane);
    renderer.view_options.cutting = 1;
    renderer.view_options.slice = args.slice ? 1 : 0;
    renderer.fast_fill = args.fast_fill;
    renderer.section_caps_stale = true;
}

bool parse_arguments(int argc, char** argv, Arguments& out) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--png" && i + 1 < argc) {
            out.png = argv[++i];
        } else if (a == "--size" && i + 1 < argc) {
            if (!parse_view_size(argv[++i], out.width, out.height)) return false;
        } else if (a == "--cut" && i + 1 < argc) {
            if (!parse_fraction(argv[++i], out.cut)) return false;
        } else if (a == "--cut-normal" && i + 1 < argc) {
            if (!parse_point(argv[++i], out.cut_normal) || out.cut_normal.length() == 0) return false;
        } else if (a == "--cap-report") {
            out.cap_report = true;
        } else if (a == "--fast-fill") {
            out.fast_fill = true;
        } else if (a == "--slice") {
            out.slice = true;
        } else if (a == "--minimap") {
            out.minimap = true;
        } else if (a == "--focus" && i + 1 < argc) {
            char* end = nullptr;
            out.focus = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || out.focus < 0) return false;
        } else if (a == "--through-cache") {
            out.through_cache = true;
        } else if (a == "--print-box") {
            out.print_box = true;
        } else if (a == "--view" && i + 1 < argc) {
            out.view = argv[++i];
        } else if (a == "--eye" && i + 1 < argc) {
            if (!parse_point(argv[++i], out.eye)) return false;
            out.has_eye = true;
        } else if (a == "--target" && i + 1 < argc) {
            if (!parse_point(argv[++i], out.target)) return false;
            out.has_target = true;
        } else if (!a.empty() && a[0] == '-') {
            continue; // options of the program itself ("-ignore_GPU", "-noaa")
        } else if (out.file.empty()) {
            out.file = a;
        } else {
            return false;
        }
    }
    if (out.has_eye != out.has_target || (out.has_eye && !out.view.empty())) return false;
    return !out.file.empty();
}

} // namespace

int main(int argc, char** argv) {
    // Views in several windows share their display lists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    Arguments args;
    if (!parse_arguments(argc, argv, args)) {
        std::fprintf(
            stderr,
            "usage: model_view FILE [--png OUT --size WxH] [--cut F [--cut-normal X,Y,Z] [--fast-fill] [--slice]]\n"
            "                  [--minimap] [--view top|front|side|iso | --eye X,Y,Z --target X,Y,Z] [--focus N]\n"
            "                  [--print-box] [--cap-report] [--through-cache]\n");
        return 2;
    }
    Ifc_Tree loaded;
    Ifc_File file;
    const std::string error = load_view_model(args.file, loaded, file);
    if (!error.empty()) {
        std::fprintf(stderr, "model_view: %s\n", error.c_str());
        return 1;
    }
    Ifc_Tree reopened;
    if (args.through_cache) {
        const std::string failed = reopen_through_cache(loaded, reopened);
        if (!failed.empty()) {
            std::fprintf(stderr, "model_view: %s: %s\n", args.file.c_str(), failed.c_str());
            return 1;
        }
    }
    Ifc_Tree& tree = args.through_cache ? reopened : loaded;
    bool no_aa = false;
    for (int i = 1; i < argc; ++i)
        no_aa |= std::string(argv[i]) == "-noaa";
    IfcRenderer renderer(nullptr, no_aa ? 0 : 8);
    OpenGL::TOpenGl* view = renderer.control();
    view->setWindowTitle(QString::fromStdString(args.file));
    if (args.png.empty()) {
        view->resize(1280, 1024);
    } else {
        // The picture is drawn off screen; the window only carries the context.
        view->resize(int(std::min<std::size_t>(args.width, 1280)),
                     int(std::min<std::size_t>(args.height, 1024)));
    }
    renderer.set_tree(&tree);
    view->show();
    for (int i = 0; i < 200 && renderer.render() == nullptr; ++i)
        QApplication::processEvents();
    if (renderer.render() == nullptr) {
        std::fprintf(stderr, "model_view: no OpenGL context\n");
        return 1;
    }
    renderer.set_colour_scheme(1);
    // The model's own colours, as the window shows them with the settings of a new user.
    renderer.view_options.colours.state_colours = 1;
    renderer.apply_view_options();
    renderer.zoom_to_products();
    // The box the view and the cut are about: the whole model's, or the focused product's.
    OpenGL::Vector3d lo, hi;
    bool has_box = renderer.products_box(lo, hi);
    if (args.focus >= 0) {
        const auto& products = renderer.drawable_products();
        if (static_cast<std::size_t>(args.focus) >= products.size() ||
            !products[static_cast<std::size_t>(args.focus)]->get_mesh_bounds(lo, hi)) {
            std::fprintf(stderr, "model_view: product %ld has no meshes (%zu products)\n", args.focus,
                         products.size());
            return 2;
        }
        has_box = true;
    }
    if (args.print_box && has_box)
        std::printf("box %.3f,%.3f,%.3f %.3f,%.3f,%.3f\n", lo.x, lo.y, lo.z, hi.x, hi.y, hi.z);
    if (!args.view.empty() && (!has_box || !named_view(renderer, args.view, lo, hi))) {
        std::fprintf(stderr, "model_view: no view \"%s\" of this model (top, front, side, iso)\n",
                     args.view.c_str());
        return 2;
    }
    if (args.has_eye) look_at(renderer, args.eye, args.target);
    if (has_box) cut_at(renderer, args, lo, hi);
    if (args.cap_report) {
        // Without --cut every product is cut through its own middle.
        const std::vector<OpenGL::Plane> planes = cutting_planes_as_planes(renderer.view_options);
        const auto planes_of = [&](Ifc_Product& p) {
            if (args.cut >= 0) return planes;
            const OpenGL::Vector3d n = OpenGL::Vector3d::scaled(args.cut_normal, 1 / args.cut_normal.length());
            OpenGL::Vector3d plo, phi;
            if (!p.get_mesh_bounds(plo, phi)) return std::vector<OpenGL::Plane>{};
            const OpenGL::Vector3d c{(plo.x + phi.x) / 2, (plo.y + phi.y) / 2, (plo.z + phi.z) / 2};
            return std::vector<OpenGL::Plane>{
                OpenGL::Plane(OpenGL::Vector3f::from_double(n), -n.dot(c))};
        };
        report_caps(renderer.drawable_products(), planes_of, 1e-3, 40, stdout);
        return 0;
    }
    renderer.minimap.visible = args.minimap;
    if (args.png.empty()) {
        // The wheel zooms about the point under the cursor, as in the main window.
        renderer.wheel_hook = [&renderer, view](unsigned shift, int delta, int x, int y, bool& handled) {
            const QPoint at = view->mapFromGlobal(QPoint(x, y));
            const int steps = delta / 120 != 0 ? -delta / 120 : (delta > 0 ? -1 : delta < 0 ? 1 : 0);
            if (steps != 0) renderer.wheel_zoom(steps, at.x(), at.y(), (shift & ctrl_key) != 0, true);
            handled = true;
        };
        return app.exec();
    }
    const QImage image = renderer.render_offscreen(args.width, args.height);
    if (image.isNull() || !image.save(QString::fromStdString(args.png), "PNG")) {
        std::fprintf(stderr, "model_view: cannot write %s\n", args.png.c_str());
        return 1;
    }
    return 0;
}
