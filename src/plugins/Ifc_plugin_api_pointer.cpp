// The exports that tell a plug-in what lies under the pointer while it hears of a
// click, a hover or a drop in the 3D view, let it highlight further objects while
// the pointer hovers, and switch the view's drag mode.
#include "plugins/plugin_api.h"

#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "plugins/detail/api_calls.h"
#include "plugins/detail/counted_input.h"
#include "plugins/detail/geometry_walk.h"
#include "plugins/generated/api_operations.h"
#include "render/ifc_renderer.h"
#include "render/measure_areas.h"
#include "render/renderer_navigation.h"

#include <algorithm>
#include <array>
#include <vector>

namespace plugin {

void record_click_point(PluginContainer& container, Ifc_Node* object) {
    container.click_point = {};
    const Host_Options& o = container.options();
    IfcRenderer* view = o.renderer ? o.renderer() : nullptr;
    if (view == nullptr) return;
    Ifc_Product* clicked = view->last_click_product;
    view->last_click_product = nullptr;
    if (object == nullptr || clicked == nullptr || object != clicked) return;
    OpenGL::Vector3d lo, hi;
    clicked->get_bounding_box(lo, hi);
    if (lo.x > hi.x) return;
    const OpenGL::Vector3d at = view->last_click_point - lo;
    container.click_point = {at.x, at.y, at.z};
}

namespace {

std::uint64_t id_of_object(const Ifc_Node* object) {
    const Ifc_Product* product = object != nullptr && object->is_product() ? static_cast<const Ifc_Product*>(object)
                                                                             : nullptr;
    return product != nullptr && product->tree_node != nullptr ? product->tree_node->get_object_id() : 0;
}

void write_picked(const Ifc_Node* object, const std::array<double, 3>& point, Picked_Point_Record* out) {
    out->id = id_of_object(object);
    out->point[0] = point[0];
    out->point[1] = point[1];
    out->point[2] = point[2];
}

// The object and point the container keeps for an event, while it keeps one.
template <Ifc_Node* PluginContainer::*Object, std::array<double, 3> PluginContainer::*Point>
void write_recorded(Api_Handle h, Picked_Point_Record* picked) {
    gui_only<void>(
        h,
        [function = h.function](Plugin& p, Picked_Point_Record* out) {
            if (!writable_record(p, function, "the picked point", out)) return;
            const PluginContainer& c = *p.container;
            if (c.*Object != nullptr && out != nullptr) write_picked(c.*Object, c.*Point, out);
        },
        picked);
}

Ifc_Product* clicked_product(const Plugin& p) {
    Ifc_Node* object = p.container->click_object;
    return object != nullptr && object->is_product() ? static_cast<Ifc_Product*>(object) : nullptr;
}

} // namespace

} // namespace plugin

using namespace plugin;

std::uint8_t get_clicked_pos(PluginHolder* h, Picked_Point_Record* picked) {
    return gui_only<std::uint8_t>(
        h,
        [](Plugin& p, Picked_Point_Record* out) -> std::uint8_t {
            if (!writable_record(p, "get_clicked_pos", "the picked point", out)) return 0;
            const PluginContainer& c = *p.container;
            if (c.click_object == nullptr) return 0;
            if (out != nullptr) write_picked(c.click_object, c.click_point, out);
            return 1;
        },
        picked);
}

std::uint8_t get_clicked_normal(PluginHolder* h, double* normal) {
    return gui_only<std::uint8_t>(
        h,
        [](Plugin& p, double* out) -> std::uint8_t {
            if (out == nullptr ||
                !writable_record(p, "get_clicked_normal", "the normal", out, 3 * sizeof *out))
                return 0;
            Ifc_Product* product = clicked_product(p);
            if (product == nullptr) return 0;
            OpenGL::Vector3d lo, hi;
            product->get_bounding_box(lo, hi);
            if (lo.x > hi.x) return 0;
            const std::array<double, 3>& at = p.container->click_point;
            OpenGL::Vector3d n;
            if (!product_normal_at_point(product, lo + OpenGL::Vector3d{at[0], at[1], at[2]}, n)) return 0;
            out[0] = n.x;
            out[1] = n.y;
            out[2] = n.z;
            return 1;
        },
        normal);
}

void get_hovered_pos(PluginHolder* h, Picked_Point_Record* picked) {
    gui_only<void>(
        h,
        [](Plugin& p, Picked_Point_Record* out) {
            if (!writable_record(p, "get_hovered_pos", "the picked point", out)) return;
            const PluginContainer& c = *p.container;
            // Outside its events the record was left as it was without a word: the plug-in read
            // what it had put there as though the pointer were on it.
            if (!c.hover_told) {
                log_refused_call(p, "get_hovered_pos", "no hover is being told",
                                 "ask inside on_hover or on_context_menu");
                return;
            }
            if (c.hover_object != nullptr && out != nullptr) write_picked(c.hover_object, c.hover_point, out);
        },
        picked);
}

void get_dropped_pos(PluginHolder* h, Picked_Point_Record* picked) {
    write_recorded<&PluginContainer::drop_object, &PluginContainer::drop_point>(h, picked);
}

void set_hover_objects(PluginHolder* h, const std::uint64_t* ids, std::int32_t count) {
    gui_only<void>(
        h,
        [](Plugin& p, const std::uint64_t* list, std::int32_t n) {
            // A wrong count (negative, a null array with a count, one past the array's memory) and
            // a call outside on_hover changed nothing without a word, as though the objects
            // had been shown.
            if (!counted_records(p, "set_hover_objects", list, n, sizeof *list)) return;
            if (!p.container->hover_told) {
                log_refused_call(p, "set_hover_objects", "no hover is being told",
                                 "set the hovered objects inside on_hover");
                return;
            }
            IfcRenderer* view = view_of(p);
            Ifc_Node* hovered = p.container->hover_object;
            if (view == nullptr || hovered == nullptr) return;
            // The hovered product stays first: the navigation tells a new hover by it. Its list
            // is the one the view takes over after the mouse event.
            std::vector<Ifc_Product*> shown;
            if (hovered->is_product()) shown.push_back(static_cast<Ifc_Product*>(hovered));
            for (std::int32_t i = 0; list != nullptr && i < n; ++i)
                if (Ifc_Product* product = product_of(p, list[i]);
                    product != nullptr && std::find(shown.begin(), shown.end(), product) == shown.end())
                    shown.push_back(product);
            view->navigation().navigation.hover_list = shown;
            view->hover_list = std::move(shown);
        },
        ids, count);
}

void set_drag_mode(PluginHolder* h, std::uint8_t on) {
    marshalled<void>(
        api_op::set_drag_mode, h,
        [](Plugin& p, std::uint8_t flag) {
            if (IfcRenderer* view = view_of(p)) view->view_options.drag_mode = flag != 0 ? 1 : 0;
        },
        on);
}
