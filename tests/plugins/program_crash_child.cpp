// A program with the crash hook the real program installs: it lists a plug-ins
// folder, records an action, then faults while a plug-in's code runs, on a
// thread other than the main one. Arguments: program folder (with "plugins"), the
// mode, and "settings" for the program's settings file (main.cfg) as main_config.
#include "app/plugin_link.h"
#include "app/program_parts.h"
#include "core/ifc_config.h"
#include "plugins/Ifc_plugin.h"
#include "services/Error_report.h"

#include "platform/dynamic_library.h"

#include <string>
#include <thread>

namespace {
volatile int* volatile nowhere = reinterpret_cast<int*>(16);
}

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    install_program_parts(false);
    program_parts().install_crash_hook();
    if (argc > 3 && std::string(argv[3]) == "settings") main_config = new Ifc_Config(main_config_path());
    plugin::Host_Options options;
    options.program_folder = UnicodeString::from_utf8(argv[1]);
    plugin::PluginContainer container(nullptr, options);
    const std::string mode = argc > 2 ? argv[2] : "";
    container.load_plugins();
    // "load_only": the plug-ins are loaded and the program ends (a plug-in whose start
    // fails ends it during the load instead).
    if (mode == "load_only") return 3;
    log_user_action(u"open file: ", u"/models/house.ifc");
    // "plugin_thread": a plug-in's own thread faults, no call of the program's running;
    // "plugin_call": it faults after a call of the program's.
    if (mode == "plugin_thread" || mode == "plugin_call") {
        const char* entry =
            mode == "plugin_call" ? "test_call_then_fault_on_own_thread" : "test_fault_on_own_thread";
        for (plugin::Plugin* p : container.loaded())
            if (auto fault = reinterpret_cast<void (*)()>(library_symbol(p->module, entry))) fault();
        return 3;
    }
    const UnicodeString culprit(u"culprit.so");
    const plugin::Current_Plugin_Scope scope(culprit);
    // Kept a function of its own in the optimised build too, so the report can name it.
    std::thread worker([]() __attribute__((noinline)) { *nowhere = 1; });
    worker.join();
    return 0;
}
