// The unlit passes draw faces from lists of their corners alone: the identification image (its
// colours and its depths, so picks and picked points) and the transparent faces are the same as
// from the face lists, and the corner lists (and the textured ones) are released with the others;
// the checks made ahead of the compiling give the answers made while compiling, and the lists a
// thread of its own compiles ahead draw what those compiled while drawing draw.
#include "view_fixture.h"

#include "geometry/face.h"
#include "geometry/solid.h"
#include "model/core/ifc_representation_item.h"
#include "model/geometry/ifc_surface_textures.h"
#include "pixel_compare.h"
#include "render/frame_workers.h"
#include "render/gl_display_lists.h"

#include <boost/test/data/test_case.hpp>

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

struct Corner_Case {
    const char* file;
    bool cut;    // the upper half of the model cut away
    bool turned; // the camera turned half round and tilted (mirrored placements face it)
};

std::ostream& operator<<(std::ostream& out, const Corner_Case& c) {
    return out << c.file << (c.cut ? " cut" : "") << (c.turned ? " turned" : "");
}

const Corner_Case corner_cases[] = {
    {"xBimTeam-XbimEssentials/SampleHouse4.ifc", false, false},
    {"xBimTeam-XbimEssentials/SampleHouse4.ifc", true, true},
    {"opensourceBIM-TestFiles/AC11-Institute-Var-2-IFC.ifc", false, true},
    {"buildingsmart-community-Sample-Test-Files/IFC-houten kozijnen.ifc", false, false},
};

// A unit cube at the corner given, its faces turned outwards (or inwards), its twelve edges listed
// once or once each way round.
void fill_unit_cube(OpenGL::Solid& mesh, const OpenGL::Vector3d& at = {0, 0, 0}, bool inwards = false,
                    bool twice = false) {
    const auto p = [&at](double x, double y, double z) {
        return OpenGL::Vector3d{at.x + x, at.y + y, at.z + z};
    };
    const auto quad = [&](const OpenGL::Vector3d& a, const OpenGL::Vector3d& b, const OpenGL::Vector3d& c,
                          const OpenGL::Vector3d& d) {
        if (inwards)
            mesh.add_quad(d, c, b, a);
        else
            mesh.add_quad(a, b, c, d);
    };
    quad(p(0, 0, 0), p(0, 1, 0), p(1, 1, 0), p(1, 0, 0));
    quad(p(0, 0, 1), p(1, 0, 1), p(1, 1, 1), p(0, 1, 1));
    quad(p(0, 0, 0), p(1, 0, 0), p(1, 0, 1), p(0, 0, 1));
    quad(p(0, 1, 0), p(0, 1, 1), p(1, 1, 1), p(1, 1, 0));
    quad(p(0, 0, 0), p(0, 0, 1), p(0, 1, 1), p(0, 1, 0));
    quad(p(1, 0, 0), p(1, 1, 0), p(1, 1, 1), p(1, 0, 1));
    for (int axis = 0; axis < 3; ++axis)
        for (int u = 0; u < 2; ++u)
            for (int v = 0; v < 2; ++v) {
                double a[3], b[3];
                a[axis] = 0, b[axis] = 1;
                a[(axis + 1) % 3] = b[(axis + 1) % 3] = u;
                a[(axis + 2) % 3] = b[(axis + 2) % 3] = v;
                mesh.edges.push_back(p(a[0], a[1], a[2]));
                mesh.edges.push_back(p(b[0], b[1], b[2]));
                if (twice) {
                    mesh.edges.push_back(p(b[0], b[1], b[2]));
                    mesh.edges.push_back(p(a[0], a[1], a[2]));
                }
            }
}

// The cube without its top: not closed; its edges the same segment listed twice the same way.
void fill_open_box(OpenGL::Solid& mesh, const OpenGL::Vector3d& at) {
    const auto p = [&at](double x, double y, double z) {
        return OpenGL::Vector3d{at.x + x, at.y + y, at.z + z};
    };
    mesh.add_quad(p(0, 0, 0), p(0, 1, 0), p(1, 1, 0), p(1, 0, 0));
    mesh.add_quad(p(0, 0, 0), p(1, 0, 0), p(1, 0, 1), p(0, 0, 1));
    mesh.add_quad(p(0, 1, 0), p(0, 1, 1), p(1, 1, 1), p(1, 1, 0));
    mesh.add_quad(p(0, 0, 0), p(0, 0, 1), p(0, 1, 1), p(0, 1, 0));
    mesh.add_quad(p(1, 0, 0), p(1, 1, 0), p(1, 1, 1), p(1, 0, 1));
    for (int k = 0; k < 4; ++k) {
        mesh.edges.push_back(p(0, 0, 0));
        mesh.edges.push_back(p(1, 0, 0));
    }
}

// What a list draws, as the driver's feedback gives it: each primitive's window corners and their
// lit colours (so the normals count too).
std::vector<float> feedback_of(unsigned list) {
    std::vector<float> buffer(1 << 20);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    glCallList(list);
    const GLint used = glRenderMode(GL_RENDER);
    buffer.resize(used > 0 ? static_cast<std::size_t>(used) : 0);
    return buffer;
}

// The identification image drawn again now, read back whole.
Identification_Image identification_image(IfcRenderer& r) {
    r.redraw(false);
    r.refresh_identification();
    return read_identification_image(r);
}

} // namespace

BOOST_AUTO_TEST_SUITE(corner_lists, *boost::unit_test::label("gui"))

BOOST_DATA_TEST_CASE(the_identification_image_from_the_corner_lists_is_the_one_from_the_face_lists,
                     bdata::make(corner_cases), c) {
    View_Fixture view(sample_path(c.file));
    BOOST_REQUIRE(view.loaded);
    BOOST_REQUIRE(view.renderer->uses_offscreen_framebuffers());
    BOOST_REQUIRE(view.fit_turned_and_cut(c.turned, c.cut));
    view.draw_frame();
    IfcRenderer& r = *view.renderer;
    r.use_corner_lists = false;
    const Identification_Image faces = identification_image(r);
    r.use_corner_lists = true;
    const Identification_Image corners = identification_image(r);
    std::size_t products = 0, differing = 0;
    for (std::size_t i = 0; i < faces.depths.size(); ++i) {
        const std::uint8_t* a = &faces.colours[4 * i];
        const std::uint8_t* b = &corners.colours[4 * i];
        products += a[0] != 255 || a[1] != 255 || a[2] != 255;
        differing += a[0] != b[0] || a[1] != b[1] || a[2] != b[2] || faces.depths[i] != corners.depths[i];
    }
    BOOST_TEST(products > 3000u);
    BOOST_TEST(differing == 0u);
}

BOOST_DATA_TEST_CASE(transparent_faces_from_the_corner_lists_look_as_from_the_face_lists,
                     bdata::make(corner_cases), c) {
    View_Fixture view(sample_path(c.file));
    BOOST_REQUIRE(view.loaded);
    IfcRenderer& r = *view.renderer;
    r.view_options.colours.general_alpha = 128;
    r.apply_view_options();
    BOOST_REQUIRE(view.fit_turned_and_cut(c.turned, c.cut));
    view.draw_frame();
    r.use_corner_lists = false;
    const QImage faces = r.render_offscreen(400, 300);
    r.use_corner_lists = true;
    const QImage corners = r.render_offscreen(400, 300);
    BOOST_REQUIRE(!faces.isNull());
    int model_pixels = 0;
    for (int y = 0; y < faces.height(); ++y)
        for (int x = 0; x < faces.width(); ++x)
            model_pixels += faces.pixel(x, y) != faces.pixel(0, y);
    BOOST_TEST(model_pixels > 5000);
    BOOST_TEST(pixels_differing(faces, corners) == 0);
}

BOOST_AUTO_TEST_CASE(a_released_record_takes_its_corner_list_with_it) {
    View_Fixture view(sample_path("xBimTeam-XbimEssentials/SampleHouse4.ifc"));
    BOOST_REQUIRE(view.loaded);
    view.renderer->zoom_to_products();
    view.draw_frame();
    Render_Record* record = nullptr;
    for (Ifc_Product* p : view.renderer->drawable_products()) {
        for (Render_Record& r : p->solid_records)
            if (r.corner_list != 0) record = &r;
        for (Item_Record& item : p->item_records)
            if (item.item_record != nullptr && item.item_record->corner_list != 0) record = item.item_record;
    }
    BOOST_REQUIRE(record != nullptr);
    view.renderer->control()->make_current();
    const OpenGL::Gl_Display_List_Compiler& lists = OpenGL::gl_display_lists();
    const std::size_t before = lists.live_lists();
    std::size_t held = 0;
    for (unsigned list : {record->face_list, record->line_list, record->third_list, record->corner_list})
        held += list != 0;
    const unsigned corner_list = record->corner_list;
    release_display_lists(*record);
    BOOST_TEST(record->corner_list == 0u);
    BOOST_TEST(lists.live_lists() == before - held);
    BOOST_TEST(!glIsList(corner_list));
    view.renderer->redraw(false);
}

// A textured mesh's record holds its textured list beside the others; releasing it left that list
// alive, one more with every rebuild of a textured product.
BOOST_AUTO_TEST_CASE(a_released_textured_record_leaves_no_list_alive) {
    View_Fixture view(sample_path("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc"));
    BOOST_REQUIRE(view.renderer->render() != nullptr);
    view.renderer->control()->make_current();
    Ifc_Image_Texture texture;
    texture.width = 1;
    texture.height = 1;
    texture.components = 3;
    texture.pixels = {200, 30, 40};
    OpenGL::Solid mesh;
    mesh.add_quad({-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0});
    mesh.textured = 1;
    for (OpenGL::Face* f = mesh.first_face; f; f = f->next)
        f->set_texture({&texture, {0, 0}, {1, 0}, {1, 1}});
    mesh.edges = {{-1, -1, 0}, {1, -1, 0}};
    const OpenGL::Gl_Display_List_Compiler& lists = OpenGL::gl_display_lists();
    const std::size_t before = lists.live_lists();
    Render_Record record;
    compile_solid_display_lists(mesh, record);
    BOOST_TEST(record.fourth_list != 0u);
    BOOST_TEST(record.corner_list == 0u);
    BOOST_TEST(lists.live_lists() == before + 3);
    BOOST_TEST(compile_corner_list(record) != 0u);
    BOOST_TEST(lists.live_lists() == before + 4);
    const unsigned textured = record.fourth_list;
    release_display_lists(record);
    BOOST_TEST(record.fourth_list == 0u);
    BOOST_TEST(lists.live_lists() == before);
    BOOST_TEST(!glIsList(textured));
    texture.release();
}

// The corner list is left to the first pass that draws the faces unlit: compiled then, once, and
// released with the record's other lists (a released record makes none).
BOOST_AUTO_TEST_CASE(a_records_corner_list_is_compiled_when_first_drawn_unlit) {
    View_Fixture view(sample_path("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc"));
    BOOST_REQUIRE(view.renderer->render() != nullptr);
    view.renderer->control()->make_current();
    OpenGL::Solid mesh;
    fill_unit_cube(mesh);
    const OpenGL::Gl_Display_List_Compiler& lists = OpenGL::gl_display_lists();
    const std::size_t before = lists.live_lists();
    Render_Record record;
    compile_solid_display_lists(mesh, record);
    BOOST_TEST(record.face_list != 0u);
    BOOST_TEST(record.corner_list == 0u);
    BOOST_TEST(record.corner_mesh == &mesh);
    BOOST_TEST(lists.live_lists() == before + 2); // the face and line lists
    const unsigned corners = compile_corner_list(record);
    BOOST_TEST(corners != 0u);
    BOOST_TEST(glIsList(corners));
    BOOST_TEST(record.corner_mesh == nullptr);
    BOOST_TEST(compile_corner_list(record) == corners);
    BOOST_TEST(lists.live_lists() == before + 3);
    release_display_lists(record);
    BOOST_TEST(lists.live_lists() == before);
    BOOST_TEST(!glIsList(corners));
    BOOST_TEST(compile_corner_list(record) == 0u);
    BOOST_TEST(lists.live_lists() == before);
}

// The checks of the meshes begun on helper threads ahead of the compiling give the records the
// answers worked out while compiling: closed or not, a line list for samples or none, for a mesh
// compiled twice among them too (its segments once each are taken only once).
BOOST_AUTO_TEST_CASE(checks_made_ahead_answer_as_those_made_while_compiling) {
    View_Fixture view(sample_path("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc"));
    BOOST_REQUIRE(view.renderer->render() != nullptr);
    view.renderer->control()->make_current();
    struct Mesh_Case {
        const char* name;
        bool closed;
        bool sample_list;
        std::unique_ptr<OpenGL::Solid> mesh = std::make_unique<OpenGL::Solid>();
    };
    std::vector<Mesh_Case> cases;
    for (int k = 0; k < 4; ++k) {
        const OpenGL::Vector3d at{3.0 * k, 0, 0};
        fill_unit_cube(*cases.emplace_back(Mesh_Case{"closed, each crease twice", true, true}).mesh, at,
                       false, true);
        fill_unit_cube(*cases.emplace_back(Mesh_Case{"turned inwards, each crease once", false, false}).mesh,
                       at, true, false);
        fill_open_box(*cases.emplace_back(Mesh_Case{"open box", false, true}).mesh, at);
    }
    OpenGL::Gl_Display_List_Compiler& lists = OpenGL::gl_display_lists();
    const bool samples_were = lists.sample_line_lists;
    lists.sample_line_lists = true;
    std::vector<const OpenGL::Solid*> meshes;
    for (const Mesh_Case& c : cases)
        meshes.push_back(c.mesh.get());
    std::vector<Render_Record> in_line(cases.size()), ahead(cases.size() + 2);
    for (std::size_t i = 0; i < cases.size(); ++i)
        compile_solid_display_lists(*cases[i].mesh, in_line[i]);
    lists.check_ahead(meshes);
    for (std::size_t i = 0; i < cases.size(); ++i)
        compile_solid_display_lists(*cases[i].mesh, ahead[i]);
    // The first two meshes once more, their checks taken already.
    compile_solid_display_lists(*cases[0].mesh, ahead[cases.size()]);
    compile_solid_display_lists(*cases[1].mesh, ahead[cases.size() + 1]);
    lists.finish_checks_ahead();
    lists.sample_line_lists = samples_were;
    for (std::size_t i = 0; i < ahead.size(); ++i) {
        const std::size_t c = i < cases.size() ? i : i - cases.size();
        const Render_Record& line = in_line[c];
        BOOST_TEST_CONTEXT(cases[c].name << " #" << i) {
            BOOST_TEST((line.closed != 0) == cases[c].closed);
            BOOST_TEST((line.sample_line_list != 0) == cases[c].sample_list);
            BOOST_TEST(ahead[i].closed == line.closed);
            BOOST_TEST((ahead[i].sample_line_list != 0) == (line.sample_line_list != 0));
            BOOST_TEST(ahead[i].face_list != 0u);
            BOOST_TEST(ahead[i].line_list != 0u);
        }
    }
    for (Render_Record& r : in_line)
        release_display_lists(r);
    for (Render_Record& r : ahead)
        release_display_lists(r);
}

// A mesh placed many times through mapped items is listed once for every place it is drawn at:
// the run checks each mesh once, in the order first listed, and the records compiled from it
// answer as those compiled in line.
BOOST_AUTO_TEST_CASE(a_mesh_listed_for_every_place_is_checked_ahead_once) {
    View_Fixture view(sample_path("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc"));
    BOOST_REQUIRE(view.renderer->render() != nullptr);
    view.renderer->control()->make_current();
    std::vector<std::unique_ptr<OpenGL::Solid>> shapes;
    for (int k = 0; k < 3; ++k) {
        shapes.push_back(std::make_unique<OpenGL::Solid>());
        if (k == 2)
            fill_open_box(*shapes.back(), {3.0 * k, 0, 0});
        else
            fill_unit_cube(*shapes.back(), {3.0 * k, 0, 0}, k == 1, k == 0);
    }
    std::vector<const OpenGL::Solid*> places;
    for (int place = 0; place < 400; ++place)
        for (const auto& shape : shapes)
            places.push_back(shape.get());
    places.push_back(nullptr);
    OpenGL::Gl_Display_List_Compiler& lists = OpenGL::gl_display_lists();
    std::vector<Render_Record> in_line(shapes.size()), ahead(shapes.size());
    for (std::size_t i = 0; i < shapes.size(); ++i)
        compile_solid_display_lists(*shapes[i], in_line[i]);
    lists.check_ahead(places);
    BOOST_TEST(lists.meshes_checked_ahead() == shapes.size());
    for (std::size_t i = 0; i < shapes.size(); ++i)
        compile_solid_display_lists(*shapes[i], ahead[i]);
    lists.finish_checks_ahead();
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        BOOST_TEST_CONTEXT("shape " << i) {
            BOOST_TEST(ahead[i].closed == in_line[i].closed);
            BOOST_TEST((ahead[i].sample_line_list != 0) == (in_line[i].sample_line_list != 0));
            BOOST_TEST(ahead[i].face_list != 0u);
            BOOST_TEST(ahead[i].line_list != 0u);
        }
    }
    for (Render_Record& r : in_line)
        release_display_lists(r);
    for (Render_Record& r : ahead)
        release_display_lists(r);
}

namespace {

// The corners (and normals) a product buffer holds, read back from the driver.
std::vector<float> buffer_floats(const OpenGL::Product_Buffer& b) {
    const int per_vertex = b.normals ? 6 : 3;
    std::vector<float> data(static_cast<std::size_t>(b.count * per_vertex));
    glBindBuffer(GL_ARRAY_BUFFER, b.buffer);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return data;
}

} // namespace

namespace {

// The meshes a run is given, in their order.
std::vector<const OpenGL::Solid*> solids_of(const std::vector<std::unique_ptr<OpenGL::Solid>>& meshes) {
    std::vector<const OpenGL::Solid*> given;
    for (const auto& m : meshes)
        given.push_back(m.get());
    return given;
}

// The compiler's settings a test changes, put back as they were when it ends.
struct Lists_Settings_Kept {
    OpenGL::Gl_Display_List_Compiler& lists = OpenGL::gl_display_lists();
    OpenGL::Product_Buffers& buffers = OpenGL::product_buffers();
    const bool samples = lists.sample_line_lists, buffers_enabled = buffers.enabled;
    const unsigned from_processors = lists.compiling_thread_from_processors;
    const unsigned threads = lists.compiling_threads;
    ~Lists_Settings_Kept() {
        lists.sample_line_lists = samples;
        lists.compiling_thread_from_processors = from_processors;
        lists.compiling_threads = threads;
        buffers.enabled = buffers_enabled;
    }
};

} // namespace

// The lists the compiling threads make ahead of a frame (in contexts of the view's group) are the
// lists compiled while drawing: the same primitives, corners and lit colours, the same closed flags
// and lists for samples; a mesh compiled a second time gets lists of its own; the lists nobody took
// go with the run, and a run ended for its owner makes the compiling go on in line. With one thread
// and with three (each mesh claimed by one of them), and with the worker contexts' buffers made by
// the threads: the buffers the frame takes are those it makes itself, and while the buffers are not
// wanted none is kept.
BOOST_AUTO_TEST_CASE(lists_made_ahead_draw_as_those_compiled_while_drawing) {
    View_Fixture view(sample_path("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc"));
    BOOST_REQUIRE(view.renderer->render() != nullptr);
    QOpenGLContext* context = view.renderer->control()->context();
    BOOST_REQUIRE(context != nullptr);
    view.renderer->control()->make_current();
    std::vector<std::unique_ptr<OpenGL::Solid>> meshes;
    for (int k = 0; k < 4; ++k) {
        const OpenGL::Vector3d at{3.0 * k, 0.5 * k, 0};
        fill_unit_cube(*meshes.emplace_back(std::make_unique<OpenGL::Solid>()), at, false, true);
        fill_unit_cube(*meshes.emplace_back(std::make_unique<OpenGL::Solid>()), at, true, false);
        fill_open_box(*meshes.emplace_back(std::make_unique<OpenGL::Solid>()), at);
    }
    const std::vector<const OpenGL::Solid*> given = solids_of(meshes);
    const Lists_Settings_Kept kept;
    OpenGL::Gl_Display_List_Compiler& lists = kept.lists;
    OpenGL::Product_Buffers& buffers = kept.buffers;
    lists.sample_line_lists = true;
    // The threads on one processor too.
    lists.compiling_thread_from_processors = 1;
    struct Row {
        unsigned threads;
        bool with_buffers; // made by the threads
        bool buffers_wanted;
    };
    for (const Row row : {Row{1, false, true}, Row{3, false, false}, Row{3, true, true}, Row{3, true, false},
                          Row{1, true, true}}) {
        BOOST_TEST_CONTEXT("threads " << row.threads << ", buffers by the threads " << row.with_buffers
                                      << ", wanted " << row.buffers_wanted) {
            lists.compiling_threads = row.threads;
            buffers.enabled = row.buffers_wanted;
            view.renderer->control()->make_current();
            const std::size_t live_before = lists.live_lists(), buffers_before = buffers.size();
            std::vector<Render_Record> in_line(meshes.size()), ahead(meshes.size() + 1);
            for (std::size_t i = 0; i < meshes.size(); ++i)
                compile_solid_display_lists(*meshes[i], in_line[i]);
            const int owner = 0, other = 0;
            const std::size_t taken_before = lists.lists_taken_ahead();
            lists.check_ahead(given, context, &owner, row.with_buffers);
            BOOST_TEST(lists.compiling_threads_started() == row.threads);
            // The same meshes again for the same owner: the run goes on.
            lists.check_ahead(given, context, &owner, row.with_buffers);
            lists.finish_checks_ahead_of(&other);
            lists.wait_for_lists_ahead();
            view.renderer->control()->make_current();
            // The last two are left to the run; the first once more.
            const std::size_t taken = meshes.size() - 2;
            for (std::size_t i = 0; i < taken; ++i)
                compile_solid_display_lists(*meshes[i], ahead[i]);
            compile_solid_display_lists(*meshes[0], ahead[meshes.size()]);
            BOOST_TEST(lists.lists_taken_ahead() - taken_before == taken);
            lists.finish_checks_ahead();
            // Only the lists the records hold are alive, and only their buffers.
            std::size_t held = 0, held_buffers = 0;
            for (const auto* records : {&in_line, &ahead})
                for (const Render_Record& r : *records) {
                    for (unsigned list : {r.face_list, r.line_list, r.third_list, r.fourth_list,
                                          r.corner_list, r.sample_line_list})
                        held += list != 0;
                    for (unsigned list : {r.face_list, r.line_list, r.sample_line_list})
                        held_buffers += buffers.find(list) != nullptr;
                }
            BOOST_TEST(lists.live_lists() == live_before + held);
            BOOST_TEST(buffers.size() == buffers_before + held_buffers);
            BOOST_TEST((held_buffers != 0) == row.buffers_wanted);
            glEnable(GL_LIGHTING);
            glEnable(GL_LIGHT0);
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glOrtho(-1, 13, -2, 4, -10, 10);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            glRotated(30, 1, 1, 0);
            for (std::size_t i = 0; i <= meshes.size(); ++i) {
                if (i >= taken && i < meshes.size()) continue;
                const Render_Record& line = in_line[i < meshes.size() ? i : 0];
                const Render_Record& made = ahead[i];
                BOOST_TEST_CONTEXT("mesh #" << i) {
                    BOOST_TEST(made.closed == line.closed);
                    BOOST_TEST((made.sample_line_list != 0) == (line.sample_line_list != 0));
                    BOOST_TEST(made.face_list != line.face_list);
                    BOOST_TEST(made.corner_mesh == line.corner_mesh);
                    const std::vector<float> faces = feedback_of(line.face_list);
                    BOOST_TEST(!faces.empty());
                    BOOST_TEST(feedback_of(made.face_list) == faces);
                    BOOST_TEST(feedback_of(made.line_list) == feedback_of(line.line_list));
                    if (line.sample_line_list != 0)
                        BOOST_TEST(feedback_of(made.sample_line_list) == feedback_of(line.sample_line_list));
                    // The workers' buffers of each list, as the frame makes them.
                    for (const auto& [made_list, line_list] :
                         {std::pair{made.face_list, line.face_list},
                          std::pair{made.line_list, line.line_list},
                          std::pair{made.sample_line_list, line.sample_line_list}}) {
                        const OpenGL::Product_Buffer* own = buffers.find(line_list);
                        const OpenGL::Product_Buffer* taken_buffer = buffers.find(made_list);
                        BOOST_TEST((own != nullptr) == (taken_buffer != nullptr));
                        if (own == nullptr || taken_buffer == nullptr) continue;
                        BOOST_TEST(taken_buffer->count == own->count);
                        BOOST_TEST(taken_buffer->normals == own->normals);
                        BOOST_TEST(taken_buffer->strip == own->strip);
                        BOOST_TEST(taken_buffer->last_normal.x == own->last_normal.x);
                        BOOST_TEST(taken_buffer->last_normal.y == own->last_normal.y);
                        BOOST_TEST(taken_buffer->last_normal.z == own->last_normal.z);
                        BOOST_TEST(buffer_floats(*taken_buffer) == buffer_floats(*own));
                    }
                }
            }
            glDisable(GL_LIGHT0);
            glDisable(GL_LIGHTING);
            // Ended for its owner, a run gives nothing more: the compiling is done in line.
            lists.check_ahead(given, context, &owner, row.with_buffers);
            lists.finish_checks_ahead_of(&owner);
            Render_Record after;
            const std::size_t taken_now = lists.lists_taken_ahead();
            compile_solid_display_lists(*meshes[1], after);
            BOOST_TEST(lists.lists_taken_ahead() == taken_now);
            BOOST_TEST(after.face_list != 0u);
            release_display_lists(after);
            for (Render_Record& r : in_line)
                release_display_lists(r);
            for (Render_Record& r : ahead)
                release_display_lists(r);
            BOOST_TEST(lists.live_lists() == live_before);
            BOOST_TEST(buffers.size() == buffers_before);
        }
    }
}

// A mesh of a run gets the same lists whether the run's threads made them or the view compiles it
// (no thread having reached it): closed meshes that list each crease once get their list for
// samples by the run's word on the workers' buffers, not by whether the view makes buffers now.
BOOST_AUTO_TEST_CASE(a_mesh_of_a_run_gets_the_same_lists_whoever_compiles_it) {
    View_Fixture view(sample_path("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc"));
    BOOST_REQUIRE(view.renderer->render() != nullptr);
    QOpenGLContext* context = view.renderer->control()->context();
    BOOST_REQUIRE(context != nullptr);
    std::vector<std::unique_ptr<OpenGL::Solid>> meshes;
    for (int k = 0; k < 8; ++k)
        fill_unit_cube(*meshes.emplace_back(std::make_unique<OpenGL::Solid>()), {2.0 * k, 0, 0});
    const std::vector<const OpenGL::Solid*> given = solids_of(meshes);
    const Lists_Settings_Kept kept;
    OpenGL::Gl_Display_List_Compiler& lists = kept.lists;
    OpenGL::Product_Buffers& buffers = kept.buffers;
    lists.sample_line_lists = true;
    lists.compiling_thread_from_processors = 1;
    lists.compiling_threads = 1;
    const int owner = 0;
    for (const bool run_buffers : {false, true})
        for (const bool view_buffers : {false, true}) {
            BOOST_TEST_CONTEXT("buffers by the run " << run_buffers << ", by the view " << view_buffers) {
                buffers.enabled = view_buffers;
                Render_Record by_thread, in_view;
                view.renderer->control()->make_current();
                lists.check_ahead(given, context, &owner, run_buffers);
                lists.wait_for_lists_ahead();
                view.renderer->control()->make_current();
                compile_solid_display_lists(*meshes[0], by_thread);
                lists.finish_checks_ahead();
                // The same run without its threads: the view compiles every mesh of it.
                lists.check_ahead(given, nullptr, &owner, run_buffers);
                const std::size_t taken = lists.lists_taken_ahead();
                compile_solid_display_lists(*meshes[0], in_view);
                BOOST_TEST(lists.lists_taken_ahead() == taken);
                lists.finish_checks_ahead();
                BOOST_TEST(by_thread.closed == 1u);
                BOOST_TEST(in_view.closed == 1u);
                BOOST_TEST((in_view.sample_line_list != 0) == (by_thread.sample_line_list != 0));
                BOOST_TEST((by_thread.sample_line_list != 0) == run_buffers);
                release_display_lists(by_thread);
                release_display_lists(in_view);
            }
        }
}

// A run begun for a model being opened (not the one the view draws) goes on through the frames the
// view draws meanwhile, so that the new model's first frame takes its lists; a frame of the run's
// own model ends it, as before.
BOOST_AUTO_TEST_CASE(a_run_for_a_model_being_opened_goes_on_through_the_frames_of_another) {
    View_Fixture view(sample_path("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc"));
    BOOST_REQUIRE(view.renderer->render() != nullptr);
    QOpenGLContext* context = view.renderer->control()->context();
    BOOST_REQUIRE(context != nullptr);
    view.draw_frame();
    std::vector<std::unique_ptr<OpenGL::Solid>> meshes;
    std::vector<const OpenGL::Solid*> given;
    for (int k = 0; k < 9; ++k) {
        fill_unit_cube(*meshes.emplace_back(std::make_unique<OpenGL::Solid>()), {3.0 * k, 0, 0}, false, true);
        given.push_back(meshes.back().get());
    }
    OpenGL::Gl_Display_List_Compiler& lists = OpenGL::gl_display_lists();
    const unsigned processors_were = lists.compiling_thread_from_processors;
    lists.compiling_thread_from_processors = 1;
    const std::size_t live_before = lists.live_lists();
    struct Row {
        const char* frame_of;
        bool goes_on;
    };
    for (const Row row : {Row{"another model", true}, Row{"the run's own model", false}}) {
        BOOST_TEST_CONTEXT(row.frame_of) {
            const int opening = 0;
            const void* owner = row.goes_on ? static_cast<const void*>(&opening)
                                            : static_cast<const void*>(view.renderer->tree());
            lists.check_ahead(given, context, owner);
            view.draw_frame();
            BOOST_TEST(view.renderer->frame.is_complete());
            lists.wait_for_lists_ahead();
            view.renderer->control()->make_current();
            const std::size_t taken_before = lists.lists_taken_ahead();
            std::vector<Render_Record> records(meshes.size());
            for (std::size_t i = 0; i < meshes.size(); ++i)
                compile_solid_display_lists(*meshes[i], records[i]);
            BOOST_TEST(lists.lists_taken_ahead() - taken_before == (row.goes_on ? meshes.size() : 0u));
            for (const Render_Record& r : records)
                BOOST_TEST(r.face_list != 0u);
            lists.finish_checks_ahead_of(owner);
            for (Render_Record& r : records)
                release_display_lists(r);
            BOOST_TEST(lists.live_lists() == live_before);
        }
    }
    lists.compiling_thread_from_processors = processors_were;
}

// The shared item meshes the load leaves packed are drawn from their packed faces: they stay
// packed through the first frame, its identification image and picks, and the picture, the
// identification image (so picks and picked points) and each item's face count drawn are those of
// the same model with every shared mesh unpacked before its first frame.
struct Packed_Draw_Case {
    const char* file;
    std::size_t least_packed; // shared meshes the load leaves packed
};

std::ostream& operator<<(std::ostream& out, const Packed_Draw_Case& c) {
    return out << c.file;
}

const Packed_Draw_Case packed_draw_cases[] = {
    {"xBimTeam-XbimEssentials/SampleHouse4.ifc", 100},
    {"opensourceBIM-TestFiles/AC11-Institute-Var-2-IFC.ifc", 40},
};

struct Drawn_View {
    QImage picture;
    Identification_Image identification;
    std::vector<std::uint32_t> weights; // the item records' face counts, in drawing order
    std::size_t packed_before = 0, packed_after = 0;
};

// The items reached through the drawable products' mapped items and shared representations.
std::vector<Ifc_Geometric_Representation_Item*> shared_items_of(IfcRenderer& r) {
    std::vector<Ifc_Geometric_Representation_Item*> items;
    std::vector<Mapped_Mesh> reached;
    for (Ifc_Product* p : r.drawable_products()) {
        reached.clear();
        p->collect_mapped_meshes(reached, true);
        for (const Mapped_Mesh& m : reached)
            if (m.item != nullptr) items.push_back(const_cast<Ifc_Geometric_Representation_Item*>(m.item));
    }
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
    return items;
}

Drawn_View draw_first_frame(const char* file, bool unpack_first) {
    Drawn_View drawn;
    View_Fixture view(sample_path(file));
    BOOST_TEST_REQUIRE(view.loaded);
    IfcRenderer& r = *view.renderer;
    const std::vector<Ifc_Geometric_Representation_Item*> items = shared_items_of(r);
    for (Ifc_Geometric_Representation_Item* item : items)
        if (unpack_first)
            item->mesh();
        else
            drawn.packed_before += item->faces_packed() ? 1 : 0;
    BOOST_TEST_REQUIRE(view.fit_turned_and_cut(true, false));
    view.draw_frame();
    view.idle();
    (void)view.pick(200, 150);
    drawn.picture = r.control()->grabFramebuffer();
    drawn.identification = identification_image(r);
    for (Ifc_Product* p : r.drawable_products())
        for (const Item_Record& item : p->item_records)
            drawn.weights.push_back(item.item_record != nullptr ? item.item_record->draw_weight : 0);
    for (Ifc_Geometric_Representation_Item* item : items)
        drawn.packed_after += item->faces_packed() ? 1 : 0;
    return drawn;
}

BOOST_DATA_TEST_CASE(packed_item_meshes_are_drawn_and_picked_without_unpacking,
                     bdata::make(packed_draw_cases), c) {
    const Drawn_View packed = draw_first_frame(c.file, false);
    const Drawn_View unpacked = draw_first_frame(c.file, true);
    BOOST_TEST(packed.packed_before >= c.least_packed);
    BOOST_TEST(packed.packed_after == packed.packed_before);
    BOOST_TEST(unpacked.packed_after == 0u);
    BOOST_TEST(pixels_differing(packed.picture, unpacked.picture) == 0);
    BOOST_TEST(packed.identification.colours == unpacked.identification.colours);
    BOOST_TEST(packed.identification.depths == unpacked.identification.depths);
    BOOST_TEST(packed.weights == unpacked.weights, boost::test_tools::per_element());
    BOOST_TEST(!packed.weights.empty());
}

BOOST_AUTO_TEST_SUITE_END()
