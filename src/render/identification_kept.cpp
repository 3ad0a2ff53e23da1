// The products' part of the identification image while plug-ins are attached: the plug-ins' items
// may change at every frame and are drawn anew each time, but the products under them are copied
// from the image of the last frame whose products, camera and options were the same.
#include "render/ifc_renderer.h"
#include "render/render_context.h"
#include "render/view_plugins.h"

void IfcRenderer::draw_kept_identification_products() {
    // Without plug-ins the whole image is kept (identification_image); flattened views draw their
    // products after the plug-ins' items, which a copy taken before those items cannot give.
    bool flattened = false;
    for (int kind = 0; kind < 3 && !flattened; ++kind)
        flattened = !flattening_cameras(kind).empty();
    if (plugins == &no_view_plugins() || flattened || !render_->framebuffers_enabled()) {
        draw_identification_products();
        return;
    }
    const uint64_t signature = products_identification_signature();
    if (signature != 0 && signature == kept_products_signature_ && render_->restore_identification_image())
        return;
    draw_identification_products();
    kept_products_signature_ = render_->keep_identification_image() ? signature : 0;
}
