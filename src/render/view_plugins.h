// What the 3D view asks of the plug-in container: the draw notification of each drawing phase of
// the frame (inside flattened views too), the identification items of the plug-ins, the hover and
// the model-loaded notices, and the view's popup menu entries. The defaults do nothing, so the view
// draws and picks alone until a container is attached. GUI thread only, the view's context current.
#pragma once

#include "geometry/math_types.h"

#include <cstdint>

class Ifc_Product;

class View_Plugins {
public:
    virtual ~View_Plugins() = default;
    // Phase 0 after the opaque products, 1 after the product lines, 2 after the labels; flattened
    // while a flattened view is drawn. The camera matrix is loaded.
    virtual void notify_draw(int /*phase*/, bool /*flattened*/) {}
    // Whether anything may draw at phase 0, between the opaque products and the product lines
    // (then the two passes are drawn one after the other by the view's context).
    virtual bool draws_between_passes() const { return false; }
    // Plug-in i draws its items in the identification colour product_count + i x 10000 + its own id.
    virtual void draw_identification(uint32_t /*product_count*/) {}
    virtual void notify_hover(Ifc_Product* /*product or null*/, const OpenGL::Vector3d& /*point*/) {}
    virtual void notify_model_load() {}
    // A pick found a plug-in's item: number counts from the end of the products (plug-in
    // position x 10000 + its own id); mode 1 when hovering, 0 for a click.
    virtual void notify_draw_object_click(uint32_t /*number*/, int /*mode*/) {}
};

// The container the view uses while none is attached: it does nothing.
View_Plugins& no_view_plugins();
