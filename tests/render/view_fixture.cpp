/*
 * Reads the view's identification image back into memory as colours and depths, then binds the
 * window buffer again so that later drawing does not land in the identification framebuffer.
 */
#include "view_fixture.h"

#include <GL/gl.h>

#include <cstddef>

Identification_Image read_identification_image(IfcRenderer& r) {
    // OpenGL calls act on the current context, so this comes first.
    r.control()->make_current();
    OpenGL::Render& render = *r.render();
    const int w = render.viewport_width(), h = render.viewport_height();
    Identification_Image image{std::vector<std::uint8_t>(std::size_t(w) * h * 4),
                               std::vector<float>(std::size_t(w) * h)};
    render.bind_identification_framebuffer();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.colours.data());
    glReadPixels(0, 0, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, image.depths.data());
    render.bind_window_buffer();
    return image;
}
