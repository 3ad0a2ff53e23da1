#include "app/main_drop_target.h"

#include "app/Ifc_view_3d.h"
#include "app/plugin_link.h"
#include "app/window_load_services.h"
#include "platform/forms/qt_strings.h"

#include <QtCore/QPoint>
#include <QtCore/QPointer>

Main_Drop_Target::Main_Drop_Target(Tfrm_ifc_view& window) : window_(window) {
    registration_ = register_drop_targets(window, *this);
}

Main_Drop_Target::~Main_Drop_Target() {
    revoke_drop_targets(registration_);
}

namespace {

// The plug-ins' OR of effects as one effect: copy when any takes a copy, else move.
int plugins_drop_effect(std::int32_t effects) {
    return (effects & drop_copy) != 0 ? drop_copy : (effects & drop_move) != 0 ? drop_move : drop_none;
}

// What the window answers: the plug-ins' effect, else a copy of a text or file (the
// model file stays where it was), else none.
int drop_answer(std::int32_t plugin_effects, bool something) {
    const int effect = plugins_drop_effect(plugin_effects);
    return effect != drop_none ? effect : something ? drop_copy : drop_none;
}

} // namespace

QPoint Main_Drop_Target::view_point(int x, int y) const {
    const QWidget* view = window_.view;
    return view != nullptr ? view->mapFromGlobal(QPoint(x, y)) : window_.mapFromGlobal(QPoint(x, y));
}

int Main_Drop_Target::drag_enter(const std::string& text, int x, int y) {
    const QPoint at = view_point(x, y);
    dragged_something_ = !text.empty();
    const std::int32_t taken = window_.plugin_container().notify_drag_enter(text.c_str(), at.x(), at.y());
    return drop_answer(taken, dragged_something_);
}

int Main_Drop_Target::drag_over(int x, int y, int effect) {
    const QPoint at = view_point(x, y);
    return drop_answer(window_.plugin_container().notify_drag_over(at.x(), at.y(), effect), dragged_something_);
}

void Main_Drop_Target::drag_leave() {}

int Main_Drop_Target::drop(const std::string& text, int x, int y, int effect) {
    const QPoint at = view_point(x, y);
    const std::int32_t taken = window_.plugin_container().notify_drop(text.c_str(), at.x(), at.y(), effect);
    return drop_answer(taken, !text.empty());
}

void Main_Drop_Target::open_dropped_file(const UnicodeString& path) {
    // A drop during a save or a modal window is opened once they are over.
    run_handed_over([window = QPointer<Tfrm_ifc_view>(&window_), file = to_qstring(path).toStdWString()] {
        if (window) window->open_file(file);
    });
}
