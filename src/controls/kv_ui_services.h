// The real windows behind the user-interface services of the lower layers:
// numbered message boxes, wait windows and the error box. Installed by the
// program once a QApplication exists; tests and runs without a display keep
// the silent handler of the core library.
#pragma once

#include "core/ui_services.h"

class Kv_Ui_Services final : public Ui_Services {
public:
    int show_warning(int number, const Message_Args& args) override;
    int show_warning_check(int number, bool& check, const Message_Args& args) override;
    UnicodeString message_text(int number, const Message_Args& args) override;
    // From any thread: other threads wait until the GUI thread has shown it.
    void show_error_box(const UnicodeString& text, const UnicodeString& caption) override;
    std::unique_ptr<Wait_Bar> create_wait_bar() override;
    int show_warning_buttons(int number, const UnicodeString& extra, const Message_Args& args) override;
    int show_warning_with_cancel(int number, const UnicodeString& standard, const UnicodeString& extra,
                                 const Message_Args& args) override;
    UnicodeString choose_save_path(const UnicodeString& default_name,
                                   const UnicodeString& extension) override;
};

// The process-wide instance, installed with install_ui_services.
Kv_Ui_Services& kv_ui_services();
