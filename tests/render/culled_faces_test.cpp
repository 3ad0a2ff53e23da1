// The opaque pass culls the back faces of closed meshes seen from outside: which meshes count as
// closed, and that the pictures change only where a back face had come through its own front
// face (the front face's polygon offset, the depth buffer's steps), also for mirrored products,
// a turned view and the eye inside a product; and that the identification image culled the same
// way changes a pixel only where a back face had come through, and culls nothing where it must not.
#include "view_fixture.h"

#include "../../bench/furniture_model.h"

#include "geometry/solid.h"
#include "render/closed_meshes.h"

#include <boost/test/data/test_case.hpp>

#include <GL/gl.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace bdata = boost::unit_test::data;
using OpenGL::Vector3d;

namespace {

// A box's twelve faces, counter-clockwise seen from outside unless turned.
void add_box(OpenGL::Solid& s, const Vector3d& a, const Vector3d& b, bool turned = false) {
    const auto corner = [&](int k) {
        return Vector3d(k & 1 ? b.x : a.x, k & 2 ? b.y : a.y, k & 4 ? b.z : a.z);
    };
    static const int faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                     {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (const auto& f : faces) {
        if (turned)
            s.add_triangle(corner(f[0]), corner(f[2]), corner(f[1]));
        else
            s.add_triangle(corner(f[0]), corner(f[1]), corner(f[2]));
    }
}

struct Closed_Case {
    const char* name;
    int shape;
    bool closed;
};

std::ostream& operator<<(std::ostream& out, const Closed_Case& c) {
    return out << c.name;
}

const Closed_Case closed_cases[] = {
    {"a box", 0, true},
    {"a box turned inside out", 1, false},
    {"a box without one face", 2, false},
    {"two boxes apart", 3, true},
    {"two boxes, one turned inside out", 4, false},
    {"a box and a face without area", 5, true},
    {"a box with a face twice", 6, false},
    {"a box in a box turned inside out (a hollow)", 7, false},
    {"no faces", 8, false},
};

} // namespace

BOOST_AUTO_TEST_SUITE(closed_meshes)

BOOST_DATA_TEST_CASE(a_mesh_is_closed_when_every_edge_runs_once_each_way_and_every_piece_faces_out,
                     bdata::make(closed_cases), c) {
    OpenGL::Solid s;
    const Vector3d a(0, 0, 0), b(1, 2, 3), far_a(5, 0, 0), far_b(6, 1, 1), in_a(0.25, 0.5, 0.5),
        in_b(0.75, 1.5, 2.5);
    switch (c.shape) {
    case 0:
        add_box(s, a, b);
        break;
    case 1:
        add_box(s, a, b, true);
        break;
    case 2:
        add_box(s, a, b);
        s.first_face = s.first_face->next;
        break;
    case 3:
        add_box(s, a, b), add_box(s, far_a, far_b);
        break;
    case 4:
        add_box(s, a, b), add_box(s, far_a, far_b, true);
        break;
    case 5:
        add_box(s, a, b), s.add_triangle(b, b, a);
        break;
    case 6:
        add_box(s, a, b), s.add_triangle(s.first_face->p0, s.first_face->p1, s.first_face->p2);
        break;
    case 7:
        add_box(s, a, b), add_box(s, in_a, in_b, true);
        break;
    default:
        break;
    }
    BOOST_TEST(OpenGL::faces_close_outwards(s) == c.closed);
}

BOOST_AUTO_TEST_CASE(a_placement_mirrors_when_its_determinant_is_negative) {
    OpenGL::Matrix m;
    BOOST_TEST(!OpenGL::mirrors(m));
    m.rotate_degrees(130, 0.3, 1, 0.2);
    BOOST_TEST(!OpenGL::mirrors(m));
    m.scale(1, -1, 1);
    BOOST_TEST(OpenGL::mirrors(m));
    m.scale(-2, 1, 1);
    BOOST_TEST(!OpenGL::mirrors(m));
}

BOOST_AUTO_TEST_SUITE_END()

namespace {

const char* const house_file = "xBimTeam-XbimEssentials/SampleHouse4.ifc";
const char* const institute_file = "opensourceBIM-TestFiles/AC11-Institute-Var-2-IFC.ifc";

enum class Scene { fitted, turned, mirrored_products, eye_inside, turned_and_cut };

struct Cull_Case {
    const char* file; // null: a small generated furniture model
    Scene scene;
    int width = 400, height = 300;
};

std::ostream& operator<<(std::ostream& out, const Cull_Case& c) {
    static const char* const scenes[] = {"fitted", "turned", "mirrored products", "eye inside",
                                         "turned and cut"};
    return out << (c.file ? c.file : "furniture") << ' ' << scenes[int(c.scene)] << ' ' << c.width << 'x'
               << c.height;
}

const Cull_Case cull_cases[] = {
    {house_file, Scene::fitted},
    {house_file, Scene::turned},
    {house_file, Scene::mirrored_products},
    {house_file, Scene::eye_inside},
    {institute_file, Scene::fitted},
    {institute_file, Scene::fitted, 1280, 1024},
    {nullptr, Scene::fitted},
    {nullptr, Scene::mirrored_products},
    {nullptr, Scene::eye_inside},
};

// A perspective eye at the centre of the largest product's box, looking at the model's centre.
bool put_eye_inside(IfcRenderer& r) {
    Ifc_Product* largest = nullptr;
    double volume = 0;
    for (Ifc_Product* p : r.drawable_products()) {
        Vector3d lo, hi;
        if (!p->get_mesh_bounds(lo, hi)) continue;
        const double v = (hi.x - lo.x) * (hi.y - lo.y) * (hi.z - lo.z);
        if (v > volume) volume = v, largest = p;
    }
    Vector3d lo, hi, mlo, mhi;
    if (largest == nullptr || !largest->get_mesh_bounds(lo, hi) || !r.products_box(mlo, mhi)) return false;
    const Vector3d eye{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    const Vector3d target{(mlo.x + mhi.x) / 2 + 1, (mlo.y + mhi.y) / 2 + 1, (mlo.z + mhi.z) / 2};
    const double scale = 1000 / OpenGL::distance(eye, target);
    Camera_Direction record;
    record.position = Vector3d::scaled(eye, scale);
    record.direction = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
    record.up = {0, 0, 1};
    record.scale = scale;
    record.field_of_view = 45;
    r.camera.set_direction(record);
    r.camera.centre = Vector3d::scaled(target, scale);
    r.camera.apply();
    return true;
}

// Every third product mirrored in x about its own box's centre, as a mirrored placement would.
void mirror_products(IfcRenderer& r) {
    for (std::size_t i = 0; i < r.drawable_products().size(); i += 3) {
        Ifc_Product& p = *r.drawable_products()[i];
        Vector3d lo, hi;
        if (!p.get_mesh_bounds(lo, hi)) continue;
        const double cx = (lo.x + hi.x) / 2;
        OpenGL::Matrix m;
        m.translate(cx, 0, 0);
        m.scale(-1, 1, 1);
        m.translate(-cx, 0, 0);
        p.offset_matrix_to_change() = m;
    }
}

// The view fitted to the products, then put into the scene.
void set_up_scene(View_Fixture& view, Scene scene) {
    IfcRenderer& r = *view.renderer;
    r.zoom_to_products();
    if (scene == Scene::turned) r.camera.rotate_about(r.camera.centre, 180, 20);
    if (scene == Scene::mirrored_products) mirror_products(r);
    if (scene == Scene::eye_inside) BOOST_REQUIRE(put_eye_inside(r));
    if (scene == Scene::turned_and_cut) BOOST_REQUIRE(view.fit_turned_and_cut(true, true));
}

struct Generated_File {
    std::string path =
        (std::filesystem::temp_directory_path() / ("culled_faces_" + std::to_string(getpid()) + ".ifc"))
            .string();
    Generated_File() { furniture_model::write(path, 30, 40000, 10, 2); }
    ~Generated_File() { std::filesystem::remove(path); }
};

} // namespace

BOOST_AUTO_TEST_SUITE(culled_faces, *boost::unit_test::label("gui"))

// In the back-face program (lighting mode 3) a face seen from behind shows in red alone: every
// pixel that culling changes showed such a face before, and there are few of them.
BOOST_DATA_TEST_CASE(culling_changes_only_pixels_where_a_back_face_came_through, bdata::make(cull_cases), c) {
    Generated_File generated;
    View_Fixture view(c.file ? sample_path(c.file) : generated.path);
    BOOST_REQUIRE(view.loaded);
    IfcRenderer& r = *view.renderer;
    set_up_scene(view, c.scene);
    view.draw_frame();
    r.render()->debug_programs = true;
    r.render()->lighting_mode = 3;
    r.cull_closed_back_faces = false;
    const QImage all = r.render_offscreen(c.width, c.height);
    r.cull_closed_back_faces = true;
    const QImage culled = r.render_offscreen(c.width, c.height);
    BOOST_REQUIRE(!all.isNull());
    BOOST_REQUIRE(all.size() == culled.size());
    if (const char* folder = std::getenv("TESSALINE_TEST_PICTURES")) {
        std::ostringstream name;
        name << folder << "/culled_" << int(c.scene) << '_'
             << std::filesystem::path(c.file ? c.file : "f").stem().string();
        all.save(QString::fromStdString(name.str() + "_all.png"));
        culled.save(QString::fromStdString(name.str() + "_culled.png"));
    }
    int model_pixels = 0, differing = 0, not_behind = 0;
    for (int y = 0; y < all.height(); ++y)
        for (int x = 0; x < all.width(); ++x) {
            const QRgb a = all.pixel(x, y);
            if (a != all.pixel(0, y)) ++model_pixels;
            if (a == culled.pixel(x, y)) continue;
            ++differing;
            if (!(qRed(a) > 0 && qGreen(a) == 0 && qBlue(a) == 0)) ++not_behind;
        }
    BOOST_TEST_MESSAGE(c << ": model pixels " << model_pixels << ", differing " << differing);
    BOOST_TEST(model_pixels > 2000);
    BOOST_TEST(not_behind == 0);
    BOOST_TEST(differing * 100 <= model_pixels);
}

BOOST_AUTO_TEST_SUITE_END()

namespace {

// The identification image drawn again now, read back whole. turned_winding: drawn with the
// faces' winding taken the other way round, so that whatever culling there is takes the front
// faces instead and shows in the picture.
Identification_Image identification_image(IfcRenderer& r, bool turned_winding = false) {
    r.redraw(false);
    r.control()->make_current();
    if (turned_winding) glFrontFace(GL_CW);
    r.refresh_identification();
    r.control()->make_current();
    glFrontFace(GL_CCW);
    return read_identification_image(r);
}

struct Id_Cull_Case {
    const char* file; // null: a small generated furniture model
    Scene scene;
    // Closed meshes seen from outside with nothing cut away show in the picture (not so when the
    // product around the eye fills it, or the model is cut).
    bool culls;
};

std::ostream& operator<<(std::ostream& out, const Id_Cull_Case& c) {
    return out << Cull_Case{c.file, c.scene} << (c.culls ? "" : ", nothing culled");
}

const Id_Cull_Case id_cull_cases[] = {
    {house_file, Scene::fitted, true},
    {house_file, Scene::turned, true},
    {house_file, Scene::mirrored_products, true},
    {house_file, Scene::eye_inside, false},
    {house_file, Scene::turned_and_cut, false},
    {nullptr, Scene::fitted, true},
    {nullptr, Scene::mirrored_products, true},
    {nullptr, Scene::eye_inside, false},
};

} // namespace

BOOST_AUTO_TEST_SUITE(culled_identification_faces, *boost::unit_test::label("gui"))

// Culling the back faces of closed meshes changes a pixel of the identification image (index or
// depth) only where a back face had come through its own front face (the depth buffer's steps),
// and an index almost nowhere: a mirrored product culls its other side, the product around the eye
// and a cut model nothing. Drawn with the winding taken the other way round, the image shows the
// back faces where culling takes place, and is the unculled one where it must not.
BOOST_DATA_TEST_CASE(culling_changes_no_index_of_the_identification_image, bdata::make(id_cull_cases), c) {
    Generated_File generated;
    View_Fixture view(c.file ? sample_path(c.file) : generated.path);
    BOOST_REQUIRE(view.loaded);
    IfcRenderer& r = *view.renderer;
    BOOST_REQUIRE(r.uses_offscreen_framebuffers());
    set_up_scene(view, c.scene);
    view.draw_frame();
    r.cull_closed_back_faces = false;
    const Identification_Image all = identification_image(r);
    r.cull_closed_back_faces = true;
    const Identification_Image culled = identification_image(r);
    const Identification_Image turned = identification_image(r, true);
    std::size_t products = 0, differing = 0, indices_differing = 0, not_behind = 0, turned_differing = 0;
    for (std::size_t i = 0; i < all.depths.size(); ++i) {
        const std::uint8_t* a = &all.colours[4 * i];
        products += a[0] != 255 || a[1] != 255 || a[2] != 255;
        const bool index_differs = std::memcmp(a, &culled.colours[4 * i], 3) != 0;
        const bool back_face =
            std::memcmp(a, &turned.colours[4 * i], 3) == 0 && all.depths[i] == turned.depths[i];
        const bool turned_differs = !back_face;
        turned_differing += turned_differs;
        if (!index_differs && all.depths[i] == culled.depths[i]) continue;
        ++differing;
        indices_differing += index_differs;
        // A pixel may change only where a back face had come through its own front face.
        if (!back_face) ++not_behind;
    }
    BOOST_TEST_MESSAGE(c << ": product pixels " << products << ", differing " << differing << " (indices "
                         << indices_differing << "), with the winding turned " << turned_differing);
    BOOST_TEST(products > 3000u);
    BOOST_TEST(not_behind == 0u);
    BOOST_TEST(differing * 20 <= products);
    BOOST_TEST(indices_differing * 1000 <= products);
    if (c.culls)
        BOOST_TEST(turned_differing * 4 > products);
    else
        BOOST_TEST(turned_differing == 0u);
}

BOOST_AUTO_TEST_SUITE_END()
