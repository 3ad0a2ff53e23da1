// The render context on a real GL context: programs and their switch, framebuffers, the colour
// program's darkening, and the outline fonts.
#include "render/draw_font.h"
#include "render/ifc_renderer.h"
#include "render/label_batch.h"
#include "render/opengl_control.h"
#include "render/render_context.h"

#include <QtGui/QImage>
#include <QtGui/QOpenGLContext>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

namespace {

struct Shown_View {
    explicit Shown_View(int samples = 0) : renderer(std::make_unique<IfcRenderer>(nullptr, samples)) {
        renderer->control()->resize(200, 100);
        renderer->control()->show();
        (void)QTest::qWaitFor([&] { return renderer->render() != nullptr; }, 60000);
        renderer->control()->make_current();
    }
    OpenGL::Render& render() { return *renderer->render(); }
    std::unique_ptr<IfcRenderer> renderer;
};

// Fills the main framebuffer with one colour through the program in use and reads the centre.
void fill_and_read(OpenGL::Render& render, GLubyte grey, GLubyte out[4]) {
    render.bind_main_framebuffer();
    glViewport(0, 0, render.viewport_width(), render.viewport_height());
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor4ub(grey, grey, grey, 255);
    glBegin(GL_QUADS);
    glVertex2d(-1, -1);
    glVertex2d(1, -1);
    glVertex2d(1, 1);
    glVertex2d(-1, 1);
    glEnd();
    render.bind_read_framebuffer();
    glReadPixels(render.viewport_width() / 2, render.viewport_height() / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                 out);
    render.bind_window_buffer();
    glEnable(GL_DEPTH_TEST);
}

struct Darkening_Case {
    GLubyte grey;
    GLubyte shown;
};
std::ostream& operator<<(std::ostream& out, const Darkening_Case& c) {
    return out << int(c.grey);
}
// 229 / 255 has a luminance just under 0.9, 230 / 255 just over.
const Darkening_Case darkening_cases[] = {{100, 100}, {229, 229}, {230, 115}, {255, 128}};

std::u32string u32(const char* text) {
    std::u32string out;
    for (const char* c = text; *c; ++c)
        out += static_cast<char32_t>(static_cast<unsigned char>(*c));
    return out;
}

// Draws into the main framebuffer in a projection of one unit per pixel, origin at the lower left,
// and reads the picture back (rows bottom first, RGBA).
struct Pixel_Canvas {
    explicit Pixel_Canvas(OpenGL::Render& r) : render(r) {
        render.bind_main_framebuffer();
        w = render.viewport_width();
        h = render.viewport_height();
        glViewport(0, 0, w, h);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, w, 0, h, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        render.use_program(false);
        glEnable(GL_BLEND);
        glDisable(GL_MULTISAMPLE);
    }
    void read() {
        pixels.assign(std::size_t(w) * std::size_t(h) * 4, 0);
        render.bind_read_framebuffer();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        render.bind_window_buffer();
        glClearColor(1, 1, 1, 1);
    }
    // With TESSALINE_TEST_PICTURES set, the picture goes there as a PNG to be looked at.
    void save(const char* name) const {
        const char* folder = std::getenv("TESSALINE_TEST_PICTURES");
        if (folder == nullptr) return;
        QImage image(w, h, QImage::Format_RGBA8888);
        for (int y = 0; y < h; ++y)
            std::memcpy(image.scanLine(h - 1 - y), at(0, y), std::size_t(w) * 4);
        image.save(QString(folder) + "/" + name);
    }
    const GLubyte* at(int x, int y) const {
        return &pixels[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
    }
    int count(int x0, int y0, int x1, int y1, GLubyte r, GLubyte g, GLubyte b) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (at(x, y)[0] == r && at(x, y)[1] == g && at(x, y)[2] == b) ++n;
        return n;
    }
    OpenGL::Render& render;
    int w = 0, h = 0;
    std::vector<GLubyte> pixels;
};

} // namespace

BOOST_AUTO_TEST_SUITE(render_context, *boost::unit_test::label("gui"))

BOOST_AUTO_TEST_CASE(view_gets_a_render_when_shown) {
    IfcRenderer renderer(nullptr, 0);
    renderer.control()->show();
    (void)QTest::qWaitFor([&] { return renderer.render() != nullptr; }, 60000);
    BOOST_TEST(renderer.render() != nullptr);
}

BOOST_AUTO_TEST_CASE(programs_switch_by_lighting_mode) {
    Shown_View view;
    OpenGL::Render& r = view.render();
    BOOST_REQUIRE(r.shaders_available());
    r.use_program(false);
    const unsigned plain = r.program_in_use();
    r.lighting_mode = 0;
    r.use_program(true);
    const unsigned lit = r.program_in_use();
    BOOST_TEST(plain != 0u);
    BOOST_TEST(lit != 0u);
    BOOST_TEST(lit != plain);
    r.lighting_mode = 1;
    r.use_program(true);
    const unsigned metallic = r.program_in_use();
    BOOST_TEST(metallic != lit);
    GLint bound = 0;
    glActiveTexture(GL_TEXTURE1);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glActiveTexture(GL_TEXTURE0);
    BOOST_TEST(static_cast<unsigned>(bound) == r.environment_texture());
    BOOST_TEST(r.environment_texture() != 0u);
    // Mode 2 keeps whatever was chosen before.
    r.lighting_mode = 2;
    r.use_program(true);
    BOOST_TEST(r.program_in_use() == metallic);
    r.lighting_mode = 0;
    r.use_program(false);
    glDisable(GL_TEXTURE_2D);
}

BOOST_DATA_TEST_CASE(the_colour_program_darkens_only_very_light_colours,
                     boost::unit_test::data::make(darkening_cases), c) {
    Shown_View view;
    view.render().use_colour_program();
    GLubyte pixel[4] = {0, 0, 0, 0};
    fill_and_read(view.render(), c.grey, pixel);
    BOOST_TEST(int(pixel[0]) >= int(c.shown) - 1);
    BOOST_TEST(int(pixel[0]) <= int(c.shown) + 1);
    view.render().use_program(false);
}

BOOST_AUTO_TEST_CASE(framebuffers_follow_the_size_and_a_zero_size_makes_none) {
    Shown_View view;
    OpenGL::Render& r = view.render();
    BOOST_REQUIRE(r.framebuffers_available());
    BOOST_TEST(r.framebuffers_enabled());
    BOOST_TEST(!r.recreate_framebuffers(0, 50));
    BOOST_TEST(!r.framebuffers_enabled());
    BOOST_TEST(r.recreate_framebuffers(120, 80));
    BOOST_TEST(r.framebuffers_enabled());
    r.invalidate_framebuffers();
    BOOST_TEST(!r.framebuffers_enabled());
    r.set_viewport_size(0, 0); // ignored
    BOOST_TEST(r.viewport_width() > 0);
}

BOOST_AUTO_TEST_CASE(outline_glyphs_have_faces_and_control_characters_draw_as_blanks) {
    Shown_View view;
    OpenGL::DrawFont* font = view.render().font(true);
    BOOST_REQUIRE(font != nullptr);
    const std::u32string with_control = u32("a\x01o");
    const std::u32string with_blank = u32("a o");
    font->prepare(with_control);
    font->prepare(with_blank);
    BOOST_TEST(font->measure(with_control).x == font->measure(with_blank).x);
    BOOST_TEST(font->face_count(U'o') > 4u); // a ring: outer and inner contour
    BOOST_TEST(font->face_count(U' ') == 0u);
    BOOST_TEST(font->face_count(1) == 0u);
    const OpenGL::Vector2d size = font->measure(u32("XYZ"));
    BOOST_TEST(size.x == 0.0); // not prepared yet: nothing known of its letters
    font->prepare(u32("Hello"));
    const OpenGL::Vector2d hello = font->measure(u32("Hello"));
    BOOST_TEST(hello.x > 2.0); // five letters of about half an em or more
    BOOST_TEST(hello.x < 5.0);
    BOOST_TEST(hello.y > 0.5);
    BOOST_TEST(hello.y < 1.0);
}

BOOST_AUTO_TEST_CASE(views_in_two_windows_share_their_display_lists) {
    Shown_View first, second;
    BOOST_REQUIRE(first.renderer->control()->window() != second.renderer->control()->window());
    BOOST_TEST(QOpenGLContext::areSharing(first.renderer->control()->context(),
                                          second.renderer->control()->context()));
    first.renderer->control()->make_current();
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    glEndList();
    second.renderer->control()->make_current();
    BOOST_TEST(glIsList(list) == GL_TRUE);
    glDeleteLists(list, 1);
    BOOST_TEST(OpenGL::TOpenGl::first_control() != nullptr);
}

BOOST_AUTO_TEST_CASE(text_box_is_a_white_box_behind_the_text_in_its_colour) {
    Shown_View view;
    Pixel_Canvas canvas(view.render());
    glTranslated(20, 30, 0);
    const std::u32string text = u32("HH");
    view.render().draw_text_box(text, 40, OpenGL::Color{0, 0, 255, 255}, 255);
    canvas.read();
    const OpenGL::Vector2d extent = view.render().measure_text(text, true);
    const int right = 20 + static_cast<int>(extent.x * 40), top = 30 + static_cast<int>(extent.y * 40);
    // The box runs from 0.2 em below the base line to the letters' height; the letters are blue.
    BOOST_TEST(canvas.count(20, 30 - 7, right, top, 255, 255, 255) > 0);
    BOOST_TEST(canvas.count(20, 30, right, top, 0, 0, 255) > 0);
    BOOST_TEST(canvas.count(0, 0, canvas.w, canvas.h, 0, 0, 255) ==
               canvas.count(20, 30, right + 1, top + 1, 0, 0, 255));
    // Nothing outside the box.
    BOOST_TEST(canvas.count(right + 2, 0, canvas.w, canvas.h, 255, 255, 255) == 0);
    BOOST_TEST(canvas.count(0, 0, 19, canvas.h, 255, 255, 255) == 0);
}

BOOST_AUTO_TEST_CASE(label_box_takes_the_label_colour_with_a_pointer_to_its_anchor) {
    Shown_View view;
    Pixel_Canvas canvas(view.render());
    glTranslated(10, 10, 0);
    const std::u32string title = u32("T");
    OpenGL::Label label;
    label.title = &title;
    label.red = 255, label.green = 0, label.blue = 0;
    label.callout = true;
    view.render().draw_label(label, 20, false);
    glTranslated(100, 60, 0);
    const std::u32string subtitle = u32("2.50 m");
    label.subtitle = &subtitle;
    label.callout = false;
    label.below = true;
    label.green = 200;
    view.render().draw_label(label, 20, false);
    canvas.read();
    canvas.save("labels.png");
    // At size 20 the box stands 0.4 em = 8 pixels off the anchor up and right; it is red, with
    // black outline and text, and the pointer fills the corner between anchor and box.
    BOOST_TEST(canvas.count(18, 18, 40, 35, 255, 0, 0) > 50);
    BOOST_TEST(canvas.count(18, 18, 40, 35, 0, 0, 0) > 0);
    BOOST_TEST(canvas.count(11, 11, 17, 17, 255, 0, 0) + canvas.count(11, 11, 17, 17, 0, 0, 0) > 0);
    BOOST_TEST(canvas.count(0, 0, 8, canvas.h, 255, 0, 0) == 0);
    // Without a text nothing is drawn.
    Pixel_Canvas empty(view.render());
    view.render().draw_label(OpenGL::Label{}, 20, false);
    empty.read();
    BOOST_TEST(empty.count(0, 0, empty.w, empty.h, 0, 0, 0) == empty.w * empty.h);
}

// What the view makes when first needed rather than at its start.

BOOST_AUTO_TEST_CASE(a_shown_view_draws_a_new_size_once_on_its_next_paint) {
    Shown_View view;
    OpenGL::TOpenGl& control = *view.renderer->control();
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    int paints = 0;
    control.OnPaint = [&paints, paint = control.OnPaint] {
        ++paints;
        paint();
    };
    control.resize(240, 130);
    // The resize itself draws nothing: the paint that follows it does, at the new size.
    BOOST_TEST(paints == 0);
    BOOST_TEST(view.render().viewport_width() == 240);
    // Up to five seconds: on a loaded machine the X server's expose comes late.
    (void)QTest::qWaitFor([&] { return paints != 0; }, 60000);
    BOOST_TEST(paints >= 1);
    const QImage picture = control.grabFramebuffer();
    BOOST_TEST(picture.width() == 240);
}

BOOST_AUTO_TEST_CASE(the_sample_count_is_what_the_views_own_driver_gives) {
    Shown_View view(8);
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    const int expected = most >= 8 ? 8 : most >= 4 ? 4 : 0;
    BOOST_TEST(view.renderer->control()->samples() == expected);
    BOOST_TEST(view.render().samples() == expected);
    BOOST_TEST(OpenGL::TOpenGl::probe_samples(8) == expected);
    BOOST_TEST(OpenGL::TOpenGl::probe_samples(6) == (expected >= 4 ? 4 : 0));
    BOOST_TEST(OpenGL::TOpenGl::probe_samples(0) == 0);
}

BOOST_AUTO_TEST_CASE(the_metallic_program_made_in_a_frame_keeps_the_bound_texture) {
    Shown_View view;
    OpenGL::Render& r = view.render();
    BOOST_REQUIRE(r.environment_texture() == 0u); // not made until the metallic shading is chosen
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    r.lighting_mode = 1;
    r.use_program(true);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    BOOST_TEST(static_cast<GLuint>(bound) == texture);
    BOOST_TEST(r.environment_texture() != 0u);
    BOOST_TEST(r.shaders_available());
    r.lighting_mode = 0;
    r.use_program(false);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
}

BOOST_AUTO_TEST_CASE(framebuffers_asked_for_before_any_size_are_made_at_the_viewport_size) {
    Shown_View view;
    OpenGL::Render& r = view.render();
    BOOST_REQUIRE(r.framebuffers_available());
    // A context of its own, never sized by a widget: the first use makes the buffers.
    OpenGL::Render fresh(0, view.renderer->control()->defaultFramebufferObject());
    BOOST_TEST(fresh.framebuffers_enabled());
    BOOST_TEST(fresh.framebuffer_generation() == 0u);
    fresh.set_viewport_size(30, 20);
    fresh.use_program(false);
    GLubyte pixel[4] = {0, 0, 0, 0};
    fill_and_read(fresh, 100, pixel);
    BOOST_TEST(fresh.framebuffer_generation() == 1u);
    BOOST_TEST(int(pixel[0]) == 100);
}

BOOST_AUTO_TEST_CASE(the_resolve_made_ahead_keeps_the_bindings_and_the_picture) {
    Shown_View view(8);
    const int samples = view.render().samples();
    if (samples == 0) return; // a driver without samples resolves nothing
    OpenGL::Render fresh(samples, view.renderer->control()->defaultFramebufferObject());
    fresh.set_viewport_size(30, 20);
    fresh.use_program(false);
    BOOST_TEST(!fresh.resolve_warm());
    // The main framebuffer drawn into and bound to draw, another to read, a renderbuffer bound,
    // the scissor and the samples on: as a frame's faces' stage may leave them.
    fresh.bind_main_framebuffer();
    GLint main = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &main);
    GLuint other = 0, renderbuffer = 0;
    glGenFramebuffers(1, &other);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, other);
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_MULTISAMPLE);
    fresh.warm_resolve();
    BOOST_TEST(fresh.resolve_warm());
    GLint read = 0, draw = 0, bound = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
    BOOST_TEST(static_cast<GLuint>(read) == other);
    BOOST_TEST(draw == main);
    BOOST_TEST(static_cast<GLuint>(bound) == renderbuffer);
    BOOST_TEST(glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE);
    BOOST_TEST(glIsEnabled(GL_MULTISAMPLE) == GL_TRUE);
    BOOST_TEST(glGetError() == GLenum(GL_NO_ERROR));
    glDisable(GL_SCISSOR_TEST);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glDeleteRenderbuffers(1, &renderbuffer);
    glDeleteFramebuffers(1, &other);
    // The frame's own resolve after it gives what was drawn.
    GLubyte pixel[4] = {0, 0, 0, 0};
    fill_and_read(fresh, 100, pixel);
    fresh.resolve_main();
    fresh.bind_read_framebuffer();
    glReadPixels(15, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    fresh.bind_window_buffer();
    BOOST_TEST(int(pixel[0]) == 100);
    BOOST_TEST(int(pixel[3]) == 255);
}

BOOST_AUTO_TEST_SUITE_END()

// Labels drawn together from pictures made once, against the same labels drawn one by one.

namespace {

struct Label_Case {
    bool callout, below, two_lines;
    int samples;
    double x, y; // the first anchor, in pixels
};
std::ostream& operator<<(std::ostream& out, const Label_Case& c) {
    return out << (c.callout ? "callout" : "dot") << (c.below ? " below" : " above")
               << (c.two_lines ? " two lines" : " one line") << " samples " << c.samples << " at " << c.x
               << "," << c.y;
}
const Label_Case label_cases[] = {{true, false, true, 0, 20, 20},      {false, false, true, 0, 20.3, 15.6},
                                  {false, true, false, 0, 30, 150},    {true, true, true, 4, 12, 160},
                                  {false, false, true, 4, 12.7, 20.4}, {true, true, false, 0, 30.5, 150.25}};

constexpr double label_em_px = 14;

// Three labels of the case, one above the other, over a grey block in front of their right parts
// (where only their faint boxes show), drawn in one batch or one by one; the picture read back.
Pixel_Canvas& draw_case_labels(Shown_View& view, Pixel_Canvas& canvas, const Label_Case& c, bool batched) {
    OpenGL::Render& r = view.render();
    if (c.samples > 0) glEnable(GL_MULTISAMPLE);
    glEnable(GL_DEPTH_TEST);
    glColor4ub(128, 128, 128, 255);
    glBegin(GL_QUADS);
    for (const auto& [x, y] : {std::pair{c.x + 50, 0.0}, {300.0, 0.0}, {300.0, 240.0}, {c.x + 50, 240.0}})
        glVertex3d(x, y, 0.5);
    glEnd();
    const std::u32string title = u32("Note"), subtitle = u32("Crack in slab");
    OpenGL::Label label;
    label.title = &title;
    label.subtitle = c.two_lines ? &subtitle : nullptr;
    label.red = 255, label.green = 255, label.blue = 190;
    label.callout = c.callout;
    label.below = c.below;
    OpenGL::Label_Batch& batch = r.label_batch();
    for (int i = 0; i < 3; ++i) {
        const OpenGL::Vector3d at(c.x + 7 * i, c.y + (c.below ? -48 : 48) * i, -0.1 * i);
        if (batched) {
            batch.add(label, at, label_em_px);
            continue;
        }
        glPushMatrix();
        glTranslated(at.x, at.y, at.z);
        r.draw_label(label, label_em_px, false);
        glPopMatrix();
    }
    batch.draw();
    if (c.samples > 0) r.resolve_main();
    canvas.read();
    return canvas;
}

// Pixels of a with no pixel of about their colour within one pixel in b.
int unmatched(const Pixel_Canvas& a, const Pixel_Canvas& b, int tolerance) {
    int n = 0;
    for (int y = 1; y + 1 < a.h; ++y)
        for (int x = 1; x + 1 < a.w; ++x) {
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy)
                for (int dx = -1; dx <= 1 && !found; ++dx) {
                    const GLubyte* p = a.at(x, y);
                    const GLubyte* q = b.at(x + dx, y + dy);
                    found = std::abs(p[0] - q[0]) <= tolerance && std::abs(p[1] - q[1]) <= tolerance &&
                            std::abs(p[2] - q[2]) <= tolerance;
                }
            if (!found) ++n;
        }
    return n;
}

// Pixels whose channels differ by more than tolerance.
int differing(const Pixel_Canvas& a, const Pixel_Canvas& b, int tolerance) {
    int n = 0;
    for (std::size_t i = 0; i < a.pixels.size(); i += 4)
        for (std::size_t k = 0; k < 3; ++k)
            if (std::abs(a.pixels[i + k] - b.pixels[i + k]) > tolerance) {
                ++n;
                break;
            }
    return n;
}

struct Label_View : Shown_View {
    explicit Label_View(int samples) : Shown_View(samples) {
        renderer->control()->resize(240, 240);
        (void)QTest::qWaitFor([&] { return render().viewport_width() == 240; }, 60000);
        renderer->control()->make_current();
    }
};

} // namespace

BOOST_AUTO_TEST_SUITE(label_batch, *boost::unit_test::label("gui"))

BOOST_DATA_TEST_CASE(labels_drawn_together_show_what_labels_drawn_one_by_one_show,
                     boost::unit_test::data::make(label_cases), c) {
    Label_View view(c.samples);
    BOOST_TEST_REQUIRE(view.render().viewport_width() == 240);
    Pixel_Canvas one_by_one(view.render());
    draw_case_labels(view, one_by_one, c, false);
    Pixel_Canvas together(view.render());
    draw_case_labels(view, together, c, true);
    const std::string name = std::to_string(static_cast<int>(c.x * 10));
    one_by_one.save(("labels_one_by_one_" + name + ".png").c_str());
    together.save(("labels_together_" + name + ".png").c_str());
    BOOST_TEST(view.render().label_batch().picture_count() == 2u);
    // The boxes are there, solid beside the block and faint over it, in both pictures alike.
    const int w = together.w, h = together.h;
    const int box = together.count(0, 0, w, h, 255, 255, 190);
    BOOST_TEST(box > 1000);
    const bool on_corner = c.x == std::floor(c.x) && c.y == std::floor(c.y);
    BOOST_TEST(std::abs(box - one_by_one.count(0, 0, w, h, 255, 255, 190)) <
               (on_corner ? box / 100 : box / 5));
    BOOST_TEST(together.count(0, 0, w, h, 0, 0, 0) > 100);
    int faint = 0;
    for (int y = 0; y < h; ++y)
        for (int x = static_cast<int>(c.x) + 52; x < w; ++x)
            faint += together.at(x, y)[0] > 150 && together.at(x, y)[0] - together.at(x, y)[2] > 15 ? 1 : 0;
    BOOST_TEST(faint > 100);
    // The second line runs over the block: its text reads there, dark on the faint box.
    if (c.two_lines) {
        int ink = 0;
        for (int y = 0; y < h; ++y)
            for (int x = static_cast<int>(c.x) + 52; x < w; ++x)
                ink += together.at(x, y)[0] < 50 && together.at(x, y)[2] < 50 ? 1 : 0;
        BOOST_TEST(ink > 30);
    }
    // Anchored on a pixel's corner, every pixel has its like within a pixel in the other picture.
    // Elsewhere the pictures sit up to half a pixel off the labels' places, and thin strokes of
    // the texts fall on other pixels.
    const int tolerance = c.samples > 0 ? 48 : 8, allowed = on_corner ? box / 100 : box / 2;
    BOOST_TEST(unmatched(together, one_by_one, tolerance) < allowed);
    BOOST_TEST(unmatched(one_by_one, together, tolerance) < allowed);
}

BOOST_AUTO_TEST_CASE(a_label_shape_in_the_identification_image_covers_what_the_single_shape_covers) {
    Label_View view(0);
    OpenGL::Render& r = view.render();
    const std::u32string title = u32("Pick me");
    OpenGL::Label label;
    label.title = &title;
    label.callout = true;
    const std::uint8_t rgb[3] = {10, 20, 30};
    Pixel_Canvas single(r);
    glDisable(GL_BLEND);
    glColor4ub(rgb[0], rgb[1], rgb[2], 255);
    glPushMatrix();
    glTranslated(40.4, 60.7, 0);
    r.draw_label(label, 20, true);
    glPopMatrix();
    single.read();
    Pixel_Canvas together(r);
    glDisable(GL_BLEND);
    r.label_batch().add_shape(label, OpenGL::Vector3d(40.4, 60.7, 0), 20, rgb);
    r.label_batch().draw();
    together.read();
    const int area = single.count(0, 0, single.w, single.h, 10, 20, 30);
    BOOST_TEST(area > 2000);
    BOOST_TEST(std::abs(area - together.count(0, 0, together.w, together.h, 10, 20, 30)) <= 2);
    BOOST_TEST(unmatched(together, single, 0) == 0);
    // Nothing but the shape: no outline, no text.
    BOOST_TEST(together.count(0, 0, together.w, together.h, 10, 20, 30) +
                   together.count(0, 0, together.w, together.h, 0, 0, 0) ==
               together.w * together.h);
}

namespace {

struct Stacked_Shapes_Case {
    const char* name;
    double depth_step; // between neighbours, nearer and farther in turn; 0: all at one depth
    bool callout;
    double em_px;
};
std::ostream& operator<<(std::ostream& out, const Stacked_Shapes_Case& c) {
    return out << c.name;
}
const Stacked_Shapes_Case stacked_shapes_cases[] = {
    {"nearer and farther in turn", 0.01, false, 14},
    {"one depth", 0, false, 14},
    {"callouts, nearer and farther in turn", 0.01, true, 13.3},
    {"depths a step of the depth buffer apart", 1.0 / 16777215, false, 14.6},
};

// Shapes of labels stacked a pixel or two apart, each in a colour of its own, over a block that
// hides some of them, drawn as the identification image draws them.
Pixel_Canvas& draw_stacked_shapes(Shown_View& view, Pixel_Canvas& canvas, const Stacked_Shapes_Case& c,
                                  bool cut) {
    OpenGL::Render& r = view.render();
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glColor4ub(200, 0, 0, 255);
    glBegin(GL_QUADS);
    for (const auto& [x, y] : {std::pair{100.5, 0.0}, {240.0, 0.0}, {240.0, 240.0}, {100.5, 240.0}})
        glVertex3d(x, y, 0.25);
    glEnd();
    const std::u32string title = u32("Note"), subtitle = u32("Checked");
    OpenGL::Label label;
    label.title = &title;
    label.subtitle = &subtitle;
    label.callout = c.callout;
    OpenGL::Label_Batch& batch = r.label_batch();
    batch.cut_boxes = cut;
    for (int i = 0; i < 60; ++i) {
        const std::uint8_t rgb[3] = {std::uint8_t(i + 1), std::uint8_t(3 * i), 90};
        const double z = 0.2 - c.depth_step * ((i * 7) % 5) + (i % 3 == 0 ? 0.3 : 0);
        batch.add_shape(label, OpenGL::Vector3d(20.37 + 1.3 * (i % 30), 30.81 + 2.6 * i, z), c.em_px, rgb);
    }
    batch.draw();
    batch.cut_boxes = true;
    canvas.read();
    return canvas;
}

} // namespace

BOOST_DATA_TEST_CASE(stacked_label_shapes_drawn_where_no_nearer_box_hides_them_give_the_whole_shapes_image,
                     boost::unit_test::data::make(stacked_shapes_cases), c) {
    Label_View view(0);
    Pixel_Canvas whole(view.render());
    draw_stacked_shapes(view, whole, c, false);
    Pixel_Canvas cut(view.render());
    draw_stacked_shapes(view, cut, c, true);
    whole.save((std::string("shapes_whole_") + std::to_string(int(c.em_px * 10)) + ".png").c_str());
    cut.save((std::string("shapes_cut_") + std::to_string(int(c.em_px * 10)) + ".png").c_str());
    // Many shapes show, each of them somewhere, and the block.
    int shown = 0;
    for (int i = 0; i < 60; ++i)
        shown +=
            whole.count(0, 0, whole.w, whole.h, std::uint8_t(i + 1), std::uint8_t(3 * i), 90) > 0 ? 1 : 0;
    BOOST_TEST(shown > 40);
    BOOST_TEST(whole.count(0, 0, whole.w, whole.h, 200, 0, 0) > 1000);
    BOOST_TEST(differing(cut, whole, 0) == 0);
}

BOOST_AUTO_TEST_CASE(a_look_is_drawn_into_its_pictures_once_and_anew_only_for_new_texts) {
    Label_View view(0);
    OpenGL::Render& r = view.render();
    OpenGL::Label_Batch& batch = r.label_batch();
    const std::u32string first = u32("Door 1"), second = u32("Door 2");
    OpenGL::Label label;
    label.title = &first;
    for (int frame = 0; frame < 3; ++frame) {
        Pixel_Canvas canvas(r);
        for (int i = 0; i < 50; ++i)
            batch.add(label, OpenGL::Vector3d(10 + i, 10 + 2 * i, 0), 12);
        batch.draw();
        BOOST_TEST(batch.empty());
        BOOST_TEST(batch.picture_count() == 2u);
    }
    label.title = &second;
    Pixel_Canvas canvas(r);
    batch.add(label, OpenGL::Vector3d(10, 10, 0), 12);
    // A label without texts draws nothing and needs no picture.
    batch.add(OpenGL::Label{}, OpenGL::Vector3d(10, 10, 0), 12);
    batch.draw();
    BOOST_TEST(batch.picture_count() == 4u);
    // The same look at another size on the screen is another picture.
    batch.add(label, OpenGL::Vector3d(10, 10, 0), 18);
    batch.draw();
    BOOST_TEST(batch.picture_count() == 6u);
}

BOOST_AUTO_TEST_SUITE_END()

// Labels put together on the processor into one picture, against the same labels blended into the
// frame quad by quad.

namespace {

struct Overlay_Case {
    const char* name;
    int samples;
    int count;         // labels stacked a few pixels apart
    double depth_step; // between neighbours' eye depths, nearer and farther in turn; 0: all alike
    bool clipped;      // a slanted user clip plane cuts them
};
std::ostream& operator<<(std::ostream& out, const Overlay_Case& c) {
    return out << c.name;
}
const Overlay_Case overlay_cases[] = {
    {"stacked nearer and farther in turn", 0, 40, 0.003, false},
    {"stacked at one depth", 0, 40, 0, false},
    {"stacked, four samples", 4, 40, 0.003, false},
    {"a few, cut by a clip plane", 0, 6, 0.01, true},
    {"a few, cut by a clip plane, four samples", 4, 6, 0.01, true},
};

// A grey block in front of the labels' right halves, the labels, then a blue sheet that lies in
// front of some of them and behind others (it shows where the labels left their depths).
Pixel_Canvas& draw_overlay_case(Shown_View& view, Pixel_Canvas& canvas, const Overlay_Case& c, bool overlay) {
    OpenGL::Render& r = view.render();
    if (c.samples > 0) glEnable(GL_MULTISAMPLE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glColor4ub(128, 128, 128, 255);
    glBegin(GL_QUADS);
    for (const auto& [x, y] : {std::pair{90.0, 0.0}, {240.0, 0.0}, {240.0, 240.0}, {90.0, 240.0}})
        glVertex3d(x, y, 0.5);
    glEnd();
    const std::u32string title = u32("Note"), subtitle = u32("Checked");
    OpenGL::Label label;
    label.title = &title;
    label.subtitle = &subtitle;
    label.red = 255, label.green = 255, label.blue = 190;
    OpenGL::Label_Batch& batch = r.label_batch();
    batch.use_overlay = overlay;
    for (int i = 0; i < c.count; ++i) {
        const double z = -0.2 - c.depth_step * ((i * 7) % 5);
        batch.add(label, OpenGL::Vector3d(30.3 + 2 * (i % 20), 40.6 + 3 * i, z), 14);
    }
    if (c.clipped) {
        const GLdouble plane[4] = {1, -0.5, 0, -20};
        glClipPlane(GL_CLIP_PLANE0, plane);
        glEnable(GL_CLIP_PLANE0);
    }
    batch.draw();
    glDisable(GL_CLIP_PLANE0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glColor4ub(0, 0, 255, 255);
    glBegin(GL_QUADS);
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {240.0, 0.0}, {240.0, 240.0}, {0.0, 240.0}})
        glVertex3d(x, y, -0.2 - c.depth_step * 2.5);
    glEnd();
    batch.use_overlay = true;
    if (c.samples > 0) r.resolve_main();
    canvas.read();
    return canvas;
}

} // namespace

BOOST_AUTO_TEST_SUITE(label_overlay, *boost::unit_test::label("gui"))

BOOST_DATA_TEST_CASE(labels_put_together_show_what_their_quads_blended_one_by_one_show,
                     boost::unit_test::data::make(overlay_cases), c) {
    Label_View view(c.samples);
    BOOST_TEST_REQUIRE(view.render().viewport_width() == 240);
    OpenGL::Label_Batch& batch = view.render().label_batch();
    Pixel_Canvas quads(view.render());
    draw_overlay_case(view, quads, c, false);
    const unsigned before = batch.overlay_draws();
    Pixel_Canvas together(view.render());
    draw_overlay_case(view, together, c, true);
    BOOST_TEST(batch.overlay_draws() == before + 1);
    const std::string name =
        std::to_string(c.count) + "_" + std::to_string(c.samples) + (c.clipped ? "_cut" : "");
    quads.save(("overlay_quads_" + name + ".png").c_str());
    together.save(("overlay_together_" + name + ".png").c_str());
    // Something of each kind is there: solid boxes, faint boxes over the block, the sheet.
    const int w = together.w, h = together.h;
    BOOST_TEST(together.count(0, 0, 90, h, 255, 255, 190) > 500);
    BOOST_TEST(together.count(0, 0, w, h, 0, 0, 255) > 500);
    int faint = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 92; x < w; ++x)
            faint += together.at(x, y)[0] > 150 && together.at(x, y)[0] - together.at(x, y)[2] > 15 ? 1 : 0;
    BOOST_TEST(faint > 100);
    // The same picture within a grey level (two with samples, where forty faint texts resolved
    // and stacked round apart). With samples the quads' edge along a clip plane is smoothed by the
    // samples' coverage, while the picture is cut at the pixels' centres: one pixel a row along the
    // cut may differ.
    BOOST_TEST(differing(together, quads, c.samples > 0 ? 2 : 1) <= (c.clipped && c.samples > 0 ? h / 4 : 0));
}

BOOST_AUTO_TEST_SUITE_END()
