// A model file loaded into a tree and shown in a view of a known size under Xvfb, with helpers
// that draw whole frames and pick pixels as the mouse handlers do.
#pragma once

#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "platform/unicode_string.h"
#include "render/ifc_renderer.h"
#include "render/opengl_control.h"
#include "render/render_context.h"
#include "step/ifc_file.h"
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"

#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

inline std::string sample_path(const std::string& relative) {
    return std::string(TESSALINE_SAMPLES_DIR) + "/" + relative;
}

struct View_Fixture {
    explicit View_Fixture(const std::string& path, int width = 400, int height = 300, int samples = 0) {
        file.path = UnicodeString::from_utf8(path.c_str());
        Model_Load_Report report;
        loaded = load_model(tree, file, {}, &report) == model_load_ok;
        renderer = std::make_unique<IfcRenderer>(nullptr, samples);
        renderer->control()->resize(width, height);
        renderer->control()->show();
        for (int i = 0; i < 200 && renderer->render() == nullptr; ++i)
            QApplication::processEvents();
        renderer->set_tree(&tree);
        renderer->apply_view_options();
    }
    ~View_Fixture() {
        renderer.reset();
        QApplication::processEvents();
    }

    // Draws frames until one is complete (the first paints may stop on their budget).
    void draw_frame() {
        renderer->redraw(false);
        for (int i = 0; i < 100; ++i) {
            // Grabbing paints the view at once, as the window system would on an update.
            renderer->control()->grabFramebuffer();
            if (renderer->frame.is_complete()) break;
        }
    }

    // Runs the event loop as an idle window does, until the identification image of the frame on
    // screen is drawn (a complete frame leaves it to the idle time) or a few hundred rounds passed.
    void idle() {
        for (int i = 0; i < 500 && !renderer->identification_ready(); ++i)
            QApplication::processEvents();
    }

    // Looks down on the model, orthographic, the whole model in view.
    void plan_view() {
        renderer->camera.field_of_view = 0;
        renderer->camera.reset_angles();
        renderer->zoom_to_products();
        draw_frame();
    }

    // Fits the model, after turning the camera half round and tilting it when turned is set (the
    // mirrored side faces it); cut takes the model's upper half away. False when the cut cannot be made.
    bool fit_turned_and_cut(bool turned, bool cut) {
        if (turned) renderer->camera.rotate_about(renderer->camera.centre, 180, 20);
        renderer->zoom_to_products();
        if (!cut) return true;
        OpenGL::Vector3d lo, hi;
        if (!renderer->scene_bounds(lo, hi) ||
            !renderer->add_cutting_plane({0, 0, -1}, {0, 0, (lo.z + hi.z) / 2}))
            return false;
        renderer->view_options.cutting = 1;
        renderer->apply_view_options();
        return true;
    }

    Ifc_Product* pick(int x, int y) { return renderer->pick_at_pixel(x, y, Mouse_Button::left, 0, true); }

    // The pixel (client coordinates, y from the top) a world point is drawn at.
    bool pixel_of(const OpenGL::Vector3d& point, int& x, int& y) {
        double projection[16];
        renderer->camera.apply();
        renderer->camera.projection_matrix(renderer->render()->aspect(), projection);
        const OpenGL::Viewport viewport{0, 0, renderer->render()->viewport_width(),
                                        renderer->render()->viewport_height()};
        OpenGL::Vector3d window;
        if (!OpenGL::project_point(point, renderer->camera.modelview, projection, viewport, window))
            return false;
        x = static_cast<int>(window.x);
        y = viewport.height - 1 - static_cast<int>(window.y);
        return true;
    }

    Ifc_Product* first_of_type(int type) {
        for (Ifc_Product* p : renderer->drawable_products())
            if (p->type_code == type) return p;
        return nullptr;
    }

    Ifc_Tree tree;
    Ifc_File file;
    bool loaded = false;
    std::unique_ptr<IfcRenderer> renderer;
};

// A model's text written to file_name in a folder of this process's own, removed with the object.
struct Model_Text_File {
    Model_Text_File(const std::string& folder_stem, const char* file_name, const std::string& text)
        : folder(std::filesystem::temp_directory_path() / (folder_stem + std::to_string(getpid()))) {
        std::filesystem::create_directories(folder);
        path = folder / file_name;
        std::ofstream(path, std::ios::binary) << text;
    }
    ~Model_Text_File() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    Model_Text_File(const Model_Text_File&) = delete;
    Model_Text_File& operator=(const Model_Text_File&) = delete;
    std::filesystem::path folder;
    std::filesystem::path path;
};

// The first drawable product of the view with that name, or null.
inline Ifc_Product* product_named(View_Fixture& view, const char* name) {
    for (Ifc_Product* p : view.renderer->drawable_products())
        if (const char16_t* n = p->get_name(); n != nullptr && UnicodeString(n).to_utf8() == name) return p;
    return nullptr;
}

// The head of a far-origin test model, up to its project (#8): metres, one context (#5), the
// placement at the origin (#4) with the directions +z (#2) and +x (#3).
inline constexpr const char* far_model_head =
    "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('','',(''),(''),'','','');\n"
    "FILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;\n"
    "#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCDIRECTION((0.,0.,1.));\n#3=IFCDIRECTION((1.,0.,0.));\n"
    "#4=IFCAXIS2PLACEMENT3D(#1,#2,#3);\n"
    "#5=IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,1.E-05,#4,$);\n"
    "#6=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n#7=IFCUNITASSIGNMENT((#6));\n"
    "#8=IFCPROJECT('0ctDU20000G00000000001',$,'Far',$,$,$,$,(#5),#7);\n";

// The site of a far-origin test model, placed at x metres (#10 to #14: its point, placement,
// local placement #12, the site #13 and its aggregation under the project).
inline std::string far_site_records(double x) {
    std::ostringstream out;
    out.precision(17);
    out << "#10=IFCCARTESIANPOINT((" << x
        << ",0.,0.));\n"
           "#11=IFCAXIS2PLACEMENT3D(#10,#2,#3);\n#12=IFCLOCALPLACEMENT($,#11);\n"
           "#13=IFCSITE('0ctDU20000G00000000002',$,'Site',$,$,#12,$,$,.ELEMENT.,$,$,$,$,$);\n"
           "#14=IFCRELAGGREGATES('0ctDU20000G00000000003',$,$,$,#8,(#13));\n";
    return out.str();
}

// The picture of a complete frame, as the window shows it, drawn in one call: a frame the time
// budget splits starts its later calls from the view's own state.
inline QImage complete_frame(IfcRenderer& r) {
    r.redraw(false);
    r.frame.whole_frame = 1;
    QImage picture;
    for (int i = 0; i < 100; ++i) {
        picture = r.control()->grabFramebuffer();
        if (r.frame.is_complete()) break;
    }
    return picture;
}

// A perspective camera at eye looking at target, +z up, as the model viewer places one (45 degrees,
// the target 1,000 scaled units away).
inline void look_at(IfcRenderer& renderer, const OpenGL::Vector3d& eye, const OpenGL::Vector3d& target) {
    const double scale = 1000 / OpenGL::distance(eye, target);
    Camera_Direction record;
    record.position = OpenGL::Vector3d::scaled(eye, scale);
    record.direction = target - eye;
    record.up = {0, 0, 1};
    record.scale = scale;
    record.field_of_view = 45;
    renderer.camera.set_direction(record);
    renderer.camera.centre = OpenGL::Vector3d::scaled(target, scale);
    renderer.camera.apply();
}

// The view's identification image as it stands, read back whole: RGBA bytes and depths, rows from
// the bottom up. Draws nothing itself.
struct Identification_Image {
    std::vector<std::uint8_t> colours;
    std::vector<float> depths;
};
Identification_Image read_identification_image(IfcRenderer& r);
