// The exports that set the view's switches as the user's ribbon toggles do (selected
// objects in the selection colour, openings as normal objects) and run the window's rules
// for a new selection. The toggles follow through the window's update_controls; what the
// view draws changes at the plug-in's next invalidate.
#include "plugins/plugin_api.h"

#include "model/product/ifc_tree_node.h"
#include "plugins/detail/api_calls.h"
#include "plugins/detail/unguarded_calls.h"
#include "plugins/generated/api_operations.h"
#include "render/ifc_renderer.h"

using namespace plugin;

void use_selection_color(PluginHolder* h, std::uint8_t on) {
    marshalled<void>(
        api_op::use_selection_color, h,
        [](Plugin& p, std::uint8_t value) {
            IfcRenderer* view = view_of(p);
            if (view == nullptr) return;
            view->view_options.colours.selection_highlight = value != 0 ? 1 : 0;
            const Host_Options& o = p.container->options();
            if (o.update_controls) o.update_controls();
            p.pending_view_options = true;
        },
        on);
}

void treat_openings_as_normal_objects(PluginHolder* h, std::uint8_t on) {
    marshalled<void>(
        api_op::treat_openings_as_normal_objects, h,
        [](Plugin& p, std::uint8_t value) {
            if (IfcRenderer* view = view_of(p))
                view->set_openings_as_objects(value != 0);
            else
                set_openings_as_normal_objects(value != 0);
            const Host_Options& o = p.container->options();
            if (o.update_controls) o.update_controls();
            if (o.apply_what_to_show) o.apply_what_to_show();
            p.pending_view_options = true;
            p.pending_activity = true;
        },
        on);
}

void apply_select_rules(PluginHolder* h) {
    // No guard: what the rules set off reaches the calling plug-in's callbacks as well,
    // as it would after the user's own click.
    marshalled_unguarded<void>(api_op::apply_select_rules, h, [](Plugin& p) {
        const Host_Options& o = p.container->options();
        if (o.apply_select_rules) o.apply_select_rules();
    });
}
