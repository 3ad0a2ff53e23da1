#include "app/program_parts.h"

#include "app/Ifc_view_3d.h"
#include "app/plugin_link.h"
#include "core/Localization.h"
#include "core/command_line.h"
#include "core/kv_undo_redo.h"
#include "crash64/kv_error_context.h"
#include "platform/folders.h"
#include "platform/forms/qt_strings.h"
#include "platform/version_info.h"
#include "plugins/Ifc_plugin.h"
#include "services/Error_report.h"
#include "services/ui/Ifc_winieta.h"
#include "services/ui/ribbon_click_log.h"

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

} // namespace

void install_program_parts(bool x64) {
    Program_Parts& parts = program_parts();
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
        return std::make_unique<plugin::PluginContainer>(&window, std::move(options));
    };
    parts.track_ribbon_clicks = track_ribbon_clicks;
    parts.delete_button_buffer = delete_button_buffer;
}

Tdlg_ifc_winieta* splash_dialog() {
    return the_splash.data();
}
