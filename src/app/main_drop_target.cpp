#include "app/main_drop_target.h"

#include "app/Ifc_view_3d.h"
#include "app/window_load_services.h"
#include "platform/forms/qt_strings.h"

#include <QtCore/QPointer>

Main_Drop_Target::Main_Drop_Target(Tfrm_ifc_view& window) : window_(window) {
    registration_ = register_drop_targets(window, *this);
}

Main_Drop_Target::~Main_Drop_Target() {
    revoke_drop_targets(registration_);
}

// Until plug-ins can take drags, a text or file is always accepted as a copy:
// the model file stays where it was.
int Main_Drop_Target::drag_enter(const std::string& text, int, int) {
    return text.empty() ? drop_none : drop_copy;
}

int Main_Drop_Target::drag_over(int, int, int) {
    return drop_copy;
}

void Main_Drop_Target::drag_leave() {}

int Main_Drop_Target::drop(const std::string&, int, int, int) {
    return drop_copy;
}

void Main_Drop_Target::open_dropped_file(const UnicodeString& path) {
    // A drop during a save or a modal window is opened once they are over.
    run_handed_over([window = QPointer<Tfrm_ifc_view>(&window_), file = to_qstring(path).toStdWString()] {
        if (window) window->open_file(file);
    });
}
