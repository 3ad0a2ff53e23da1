#include "app/program_parts.h"

#include "app/Ifc_view_3d.h"
#include "app/open_link.h"
#include "app/plugin_link.h"
#include "app/program_main.h"
#include "core/Localization.h"
#include "core/command_line.h"
#include "core/ifc_config.h"
#include "core/kv_undo_redo.h"
#include "crash64/kv_error_context.h"
#include "platform/folders.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/version_info.h"
#include "plugins/Ifc_plugin.h"
#include "render/ifc_renderer.h"
#include "render/view_plugins.h"
#include "services/Error_report.h"
#include "services/ifc_update.h"
#include "services/ui/Ifc_winieta.h"
#include "services/ui/ribbon_click_log.h"
#include "trees/ifc_tree.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <cstdio>

namespace {

// The splash while it lives; it frees itself when it has faded out.
QPointer<Tdlg_ifc_winieta> the_splash;

// The program's own lines of a crash report: prepared on the GUI thread when the
// hook is installed, so the fault handler never asks the text table.
void error_callback(UnicodeString& text, bool) {
    bool prerelease = false;
    try {
        prerelease = program_version().is_prerelease();
    } catch (...) {
    }
    char line[256];
    std::snprintf(line, sizeof line, "%-20s : %s\n%-20s : %s\n%-20s : %s %s\n", "build",
                  prerelease ? "release beta" : "release", "instruction set", "x86_64", "compile timestamp",
                  __DATE__, __TIME__);
    text += UnicodeString::from_utf8(line);
    std::snprintf(line, sizeof line, "%-20s : ", "language");
    text += UnicodeString::from_utf8(line) + program_texts.get(".language.id") + u"\n";
}

void install_crash_hook() {
    kv_error_context::RaportConfig config;
    config.errors_folder = app_data_folder(folder_local_app_data, {u"Tessaline", u"errors"});
    config.application_name = u"Tessaline";
    config.header_callback = error_callback;
    config.log_all_exceptions = has_command_line_switch(u"-log_all_exceptions");
    config.sections = {{"", plugin::write_current_plugin_lines},
                       {"events from last to first", write_user_actions},
                       {"", plugin::write_plugin_list}};
    kv_error_context::initialize(config, u"tessaline_x64.map");
}

// The window's checker: each check ends in one of the window's messages, posted from the
// check's thread (posting is safe there; the window frees the checker before it goes).
class Window_Update_Check final : public Update_Check_Link {
public:
    explicit Window_Update_Check(Tfrm_ifc_view& window)
        : checker_(options(), [&window](Update_Check_Result r) {
              post_message(&window, r == Update_Check_Result::program_update_found ? WM_PROGRAM_UPDATE_FOUND
                                    : r == Update_Check_Result::program_update_noted
                                        ? WM_PROGRAM_UPDATE_NOTED
                                        : WM_NOTIFICATIONS_CHANGED);
          }) {}
    void start_check() override {
        checker_.start_check(main_config ? main_config->viewed_popups : std::string());
    }
    std::string download_link() const override {
        return checker_.done() ? checker_.download_link() : std::string();
    }
    bool downloads() const override { return true; }
    void download_and_install() override { checker_.download_and_install(request_program_exit); }

private:
    static Update_Check_Options options() {
        Update_Check_Options o;
        try {
            VersionInfo& v = program_version();
            o.major = v.major(), o.minor = v.minor(), o.release = v.release(),
            o.prerelease = v.is_prerelease();
        } catch (...) {
            // A program without version numbers asks as version 0.0.0: any release is newer.
        }
        o.language_id = program_texts.get(".language.id");
        o.test = has_command_line_switch(u"-test");
        o.installation_folder = to_unicode(QCoreApplication::applicationDirPath());
        return o;
    }
    Ifc_Update checker_;
};

// What opening a model needs of the services: its steps go into the error report's action log.
class Program_Open_Link final : public Ifc_Open_Link {
public:
    void log_user_action(const char16_t* prefix, const UnicodeString& text) override {
        ::log_user_action(prefix, text);
    }
};

} // namespace

void install_program_parts(bool x64) {
    Program_Parts& parts = program_parts();
    static Program_Open_Link open_services;
    install_open_link(&open_services);
    parts.install_crash_hook = install_crash_hook;
    parts.remove_crash_hook = kv_error_context::deinitialize;
    parts.show_splash = [x64](bool update_plugins) {
        the_splash = new Tdlg_ifc_winieta(false, false, x64);
        // During a plug-in update the splash owns the download windows: it
        // stays, neither on top nor fading, until the update has run.
        if (update_plugins) the_splash->setWindowFlag(Qt::WindowStaysOnTopHint, false);
        the_splash->show();
        if (update_plugins) the_splash->timer->stop();
    };
    parts.enable_splash_timer = [] {
        if (the_splash) the_splash->timer->start();
    };
    parts.make_plugin_container = [x64](Tfrm_ifc_view& window) -> std::unique_ptr<Ifc_Plugin_Link> {
        plugin::Host_Options options;
        options.program_folder = to_unicode(QCoreApplication::applicationDirPath());
        options.x64 = x64;
        options.main_window_handle = [&window] { return reinterpret_cast<void*>(window.winId()); };
        options.clear_undo_history = [&window] { window.undo_history().clear(); };
        options.model_tree = [&window]() -> Ifc_Tree_Base* { return window.model(); };
        options.current_file_path = [&window] {
            return to_unicode(QString::fromStdWString(window.current_file_name));
        };
        options.attach_view = [&window](View_Plugins* plugins) {
            window.renderer().plugins = plugins != nullptr ? plugins : &no_view_plugins();
        };
        options.renderer = [&window] { return &window.renderer(); };
        options.after_plugin_changes = [&window](Ifc_Tree_Node* shown, bool activity) {
            if (activity) window.after_visibility_change(false);
            if (shown != nullptr) window.select_node_in_tree(shown, false, true);
            window.show_node_properties(shown);
            window.refresh_tree_states();
            window.update_selection_buttons();
        };
        options.hook_item_click = [&window](const UnicodeString& name, std::function<void()> before) {
            Bar_Item* item = window.manager != nullptr ? window.manager->find(to_qstring(name)) : nullptr;
            if (item == nullptr) return false;
            item->before_click = std::move(before);
            return true;
        };
        return std::make_unique<plugin::PluginContainer>(&window, std::move(options));
    };
    parts.track_ribbon_clicks = track_ribbon_clicks;
    parts.delete_button_buffer = delete_button_buffer;
    parts.make_update_checker = [](Tfrm_ifc_view& window) -> std::unique_ptr<Update_Check_Link> {
        return std::make_unique<Window_Update_Check>(window);
    };
    parts.show_about = [x64](Tfrm_ifc_view& window) {
        Tdlg_ifc_winieta about(true, window.automatic_update_check_disabled, x64);
        about.exec();
    };
}

Tdlg_ifc_winieta* splash_dialog() {
    return the_splash.data();
}
