#include "core/ui/TSizeForm.h"

#include "core/ui/Winlibkv.h"
#include "platform/forms/app_messages.h"

#include <QtGui/QShowEvent>

bool size_move_in_progress = false;

TSizeForm::TSizeForm(QWidget* owner) : QDialog(owner) {
    init_design();
    // The application decides whether edits start in insert or overwrite mode;
    // without a hook, or when it leaves lParam alone, they start in insert mode.
    Window_Message message{WM_GET_INSERT_MODE, 0, 1, 0, false};
    call_app_message_hook(message);
    insert_mode_ = message.lparam != 0;
}

void TSizeForm::init_design() {
    design_ = installed_design();
}

void TSizeForm::set_min_size(int width, int height) {
    min_width_ = width;
    min_height_ = height;
    setMinimumSize(width, height);
}

QFont TSizeForm::design_font() const {
    return design_.screen_fonts != nullptr ? (*design_.screen_fonts)[0].font : font();
}

void TSizeForm::apply_design() {
    apply_design_to(this);
}

void TSizeForm::apply_design_to(QWidget* component) {
    Design_Callback callback = design_callback();
    if (callback != nullptr && design_.screen_fonts != nullptr) callback(component, true, design_);
}

void TSizeForm::set_insert_mode(bool insert_mode) {
    insert_mode_ = insert_mode;
    set_insert_mode_in(this, insert_mode);
}

void TSizeForm::set_active_control_safe(QWidget* control) {
    if (control == nullptr) return;
    for (QWidget* w = control; w != nullptr; w = w->parentWidget()) {
        if (w == this) break;
        if (w->isHidden() || !w->isEnabled()) return;
    }
    if (!control->isVisibleTo(this) || !control->isEnabled()) return;
    control->setFocus(Qt::OtherFocusReason);
}

void TSizeForm::showEvent(QShowEvent* event) {
    // Edits are made by the derived constructors, after the mode was asked.
    set_insert_mode(insert_mode_);
    apply_design();
    QDialog::showEvent(event);
}
