// Decoded texture images become GL textures once a context exists, and a textured mesh draws them.
#include "view_fixture.h"

#include "geometry/face.h"
#include "geometry/solid.h"
#include "model/geometry/ifc_surface_textures.h"
#include "render/gl_display_lists.h"

#include <GL/gl.h>

// Draws in a real view and checks the pixels read back. The first suite compiles a hand-made mesh
// into a display list, draws it with the renderer's program and reads the centre pixel; the second
// compares the off-screen bitmap with the widget's grabbed framebuffer. Each case builds its own
// view, whose context must be current before any raw GL call.
BOOST_AUTO_TEST_SUITE(textures, *boost::unit_test::label("gui"))

BOOST_AUTO_TEST_CASE(a_textured_square_shows_its_image) {
    View_Fixture view(sample_path("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc"));
    BOOST_REQUIRE(view.renderer->render() != nullptr);
    OpenGL::Render& render = *view.renderer->render();
    view.renderer->control()->make_current();

    // A 2 x 2 image, every pixel the same red, on a square filling the view.
    Ifc_Image_Texture texture;
    texture.width = 2;
    texture.height = 2;
    texture.components = 3;
    for (int i = 0; i < 4; ++i)
        texture.pixels.insert(texture.pixels.end(), {200, 30, 40});
    OpenGL::Solid mesh;
    mesh.add_quad({-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0});
    mesh.textured = 1;
    for (OpenGL::Face* f = mesh.first_face; f; f = f->next) {
        // Both triangles get the same three coordinates; with an image of one colour the mapping
        // cannot change the result.
        f->set_texture({&texture, {0, 0}, {1, 0}, {1, 1}});
    }
    Render_Record record;
    OpenGL::gl_display_lists().compile_solid(mesh, record);
    BOOST_TEST(record.fourth_list != 0u);
    // GL never hands out 0 as a texture name, so this shows that compiling the mesh also created
    // the texture.
    BOOST_TEST(texture.texture_name != 0u);

    render.bind_main_framebuffer();
    glViewport(0, 0, render.viewport_width(), render.viewport_height());
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // With both matrices identity, the corners at -1 and 1 land on the edges of the viewport.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    render.use_program(false);
    const GLint use_texture = glGetUniformLocation(render.program_in_use(), "use_texture");
    // The location is -1 when the program has no such active uniform, and setting it would then be
    // silently ignored.
    BOOST_REQUIRE(use_texture >= 0);
    glUniform1i(use_texture, 1);
    glEnable(GL_TEXTURE_2D);
    glColor4ub(255, 255, 255, 255);
    glCallList(record.fourth_list);
    glUniform1i(use_texture, 0);
    glDisable(GL_TEXTURE_2D);
    GLubyte pixel[4] = {0, 0, 0, 0};
    render.bind_read_framebuffer();
    glReadPixels(render.viewport_width() / 2, render.viewport_height() / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                 pixel);
    render.bind_window_buffer();
    // The clear colour would read 255 here, so a square that was not drawn fails too.
    BOOST_TEST(int(pixel[0]) == 200);
    BOOST_TEST(int(pixel[1]) == 30);
    BOOST_TEST(int(pixel[2]) == 40);
    // GL objects can be deleted only with their context current, so both go before the view does.
    release_display_lists(record);
    texture.release();
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(viewport_pixels, *boost::unit_test::label("gui"))

BOOST_AUTO_TEST_CASE(the_window_and_the_offscreen_picture_read_back_alike) {
    View_Fixture view(sample_path("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc"));
    BOOST_REQUIRE(view.loaded);
    view.renderer->zoom_to_products();
    view.draw_frame();
    const QImage bitmap = view.renderer->viewport_to_bitmap();
    BOOST_REQUIRE(!bitmap.isNull());
    BOOST_TEST(bitmap.width() == 400);
    BOOST_TEST(bitmap.height() == 300);
    const QImage grabbed = view.renderer->control()->grabFramebuffer();
    // Same picture, same orientation: a pixel on the wall and one of the background.
    for (const QPoint& p : {QPoint(150, 180), QPoint(5, 5), QPoint(390, 20)})
        BOOST_TEST(QColor(bitmap.pixel(p)).rgb() == QColor(grabbed.pixel(p)).rgb());
    std::vector<uint8_t> rgb;
    BOOST_TEST(view.renderer->read_viewport_pixels(rgb, true));
    // A row is 1200 bytes, already a multiple of four, so row padding to four would not change
    // this size.
    BOOST_TEST(rgb.size() == 400u * 300u * 3u);
}

BOOST_AUTO_TEST_SUITE_END()
