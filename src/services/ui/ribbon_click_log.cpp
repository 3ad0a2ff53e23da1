#include "services/ui/ribbon_click_log.h"

#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"
#include "services/Error_report.h"

#include <unordered_set>

namespace {

// The items tracked; an item leaves the set when it is destroyed.
std::unordered_set<const Bar_Item*> btn_click_map;

void btn_buffer_click(Bar_Item& sender) {
    if (btn_click_map.count(&sender) == 0) return;
    add_button_stack(to_unicode(sender.Name()));
}

} // namespace

void track_ribbon_clicks(Bar_Manager& manager) {
    for (Bar_Item* item : manager.items()) {
        if (!item->has_click_handler() || !btn_click_map.insert(item).second) continue;
        QObject::connect(item, &QObject::destroyed, [item] { btn_click_map.erase(item); });
    }
    // Every item calls this hook before its own handlers, so the command sees
    // the click exactly as it would without the log.
    Bar_Item::on_any_click = btn_buffer_click;
}
