// The render context on a real GL context: fixed state, programs, framebuffers.
#include "render/ifc_renderer.h"
#include "render/opengl_control.h"
#include "render/render_context.h"

#include <QtWidgets/QApplication>

BOOST_AUTO_TEST_SUITE(render_context, *boost::unit_test::label("gui"))

BOOST_AUTO_TEST_CASE(view_gets_a_render_when_shown) {
    IfcRenderer renderer(nullptr, 0);
    renderer.control()->show();
    for (int i = 0; i < 20 && !renderer.render(); ++i) QApplication::processEvents();
    BOOST_TEST(renderer.render() != nullptr);
}

BOOST_AUTO_TEST_SUITE_END()
