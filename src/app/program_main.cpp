#include "app/program_main.h"

#include "app/dlg_storage.h"

#include "platform/dynamic_library.h"

#include "app/Ifc_view_3d.h"
#include "app/main_drop_target.h"
#include "app/plugin_link.h"
#include "app/program_application.h"
#include "app/program_design.h"
#include "app/window_load_services.h"
#include "controls/Drag_and_drop.h"
#include "controls/Kv_column_grid.h"
#include "controls/grids_config.h"
#include "controls/kv_ui_services.h"
#include "core/Kv_localization.h"
#include "core/Localization.h"
#include "core/command_line.h"
#include "core/ifc_config.h"
#include "core/kv_registry.h"
#include "core/progress_bar.h"
#include "core/ui/form_placement.h"
#include "platform/dynamic_library.h"
#include "platform/folders.h"
#include "platform/forms/qt_strings.h"
#include "platform/local_channel.h"
#include "platform/processes.h"
#include "platform/replaced_files.h"
#include "trees/models_at_exit.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLibraryInfo>
#include <QtCore/QLocale>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>
#include <QtCore/QTranslator>
#include <QtCore/QUrl>
#include <QtGui/QSessionManager>
#include <QtWidgets/QApplication>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr char16_t program_name[] = u"Tessaline";
constexpr char16_t channel_topic[] = u"protocol";
constexpr int max_language_name = 64;
// How long a second start waits for the running copy at each step.
constexpr int hand_over_timeout_ms = 3000;

int requested_exit_code = exit_code_ok;
std::unique_ptr<Instance_Lock> instance_lock;
std::unique_ptr<Main_Drop_Target> main_drop_target;

UnicodeString program_file_path() {
    return to_unicode(QCoreApplication::applicationFilePath());
}

// The end of the session reaches the main window as a message: from the session manager's
// request to save, and from SIGTERM through a pipe (a signal handler may only write).
int session_end_pipe[2] = {-1, -1};
std::unique_ptr<QSocketNotifier> session_end_notifier;
QMetaObject::Connection session_end_request;

// Ends the process three seconds after the end of the session was asked for, should the orderly
// shut-down still hang then (a plug-in that does not return, a thread that does not stop); the
// settings and the recent files were written before it started. On a software driver with every
// processor busy an orderly end waits for the frames being drawn, which took more than a second.
class Shut_Down_Deadline {
public:
    void start() {
        if (thread_.joinable()) return;
        thread_ = std::jthread([](std::stop_token stop) {
            std::mutex lock;
            std::condition_variable_any wake;
            std::unique_lock hold(lock);
            wake.wait_for(hold, stop, session_end_deadline, [] { return false; });
            if (!stop.stop_requested()) std::_Exit(exit_code_session_end_deadline);
        });
    }
    // The shut-down is done: the deadline is off.
    void stop() {
        thread_.request_stop();
        if (thread_.joinable()) thread_.join();
        thread_ = std::jthread();
    }

private:
    static constexpr std::chrono::milliseconds session_end_deadline{3000};
    std::jthread thread_;
};
Shut_Down_Deadline shut_down_deadline;

// The end of the session asks nobody anything: the settings (the recent files among them) are
// written at once, the window closes without a question, and every event loop ends, those of
// open dialogs and message boxes too, whose questions then go unanswered.
void end_session_now() {
    static bool ending = false;
    if (ending) return;
    ending = true;
    if (main_config != nullptr) main_config->save();
    if (KV_column_grid::GridsConfig != nullptr && !KV_column_grid::GridsConfig->damaged())
        KV_column_grid::GridsConfig->save();
    shut_down_deadline.start();
    if (frm_ifc_view != nullptr) frm_ifc_view->end_session();
    QCoreApplication::exit(requested_exit_code);
    ending = false;
}

void on_terminate_signal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(session_end_pipe[1], &byte, 1);
}

void watch_session_end() {
    session_end_request =
        QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp,
                         [](QSessionManager&) { post_message(frm_ifc_view, WM_ENDSESSION); });
    if (::pipe2(session_end_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    session_end_notifier = std::make_unique<QSocketNotifier>(session_end_pipe[0], QSocketNotifier::Read);
    QObject::connect(session_end_notifier.get(), &QSocketNotifier::activated, [] {
        char bytes[16];
        while (::read(session_end_pipe[0], bytes, sizeof bytes) > 0) {
        }
        end_session_now();
    });
    struct sigaction action {};
    action.sa_handler = on_terminate_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
}

void stop_watching_session_end() {
    QObject::disconnect(session_end_request);
    if (session_end_pipe[0] < 0) return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigaction(SIGTERM, &action, nullptr);
    session_end_notifier.reset();
    ::close(session_end_pipe[0]);
    ::close(session_end_pipe[1]);
    session_end_pipe[0] = session_end_pipe[1] = -1;
}

// A "tessaline:" address goes to the link opener, which asks before it opens anything; any
// other text is the absolute path a second start of this program handed over.
void open_command(UnicodeString& command) {
    if (frm_ifc_view == nullptr) return;
    const QString text = to_qstring(command);
    // It may arrive while a save's or a question's window pumps messages: it waits for them.
    run_handed_over([text] {
        if (frm_ifc_view == nullptr) return;
        if (text.startsWith(QStringLiteral("tessaline:")))
            frm_ifc_view->open_url(text.toStdWString());
        else
            frm_ifc_view->open_file(text.toStdWString());
    });
}

} // namespace

void request_program_exit(int code) {
    requested_exit_code = code;
    QCoreApplication::exit(code);
}

void end_program_at_once(int code) {
    free_dde_window();
    release_instance_mutex();
    std::fflush(nullptr);
    std::_Exit(code);
}

UnicodeString first_file_argument() {
    for (int i = 1; i < program_argument_count(); ++i) {
        const UnicodeString argument(program_arguments()[i]);
        if (argument == u"-lang") {
            ++i; // its value is a language, not a file
            continue;
        }
        // "--" ends the switches: what follows is a file, even a name that starts with '-'.
        if (argument == u"--") {
            if (i + 1 >= program_argument_count()) return {};
            return UnicodeString(program_arguments()[i + 1]);
        }
        if (argument.is_empty() || argument.starts_with(u"-")) continue;
        // A desktop hands a local file to the entry's %u as a "file:" address.
        if (argument.starts_with(u"file:")) {
            const QUrl address(to_qstring(argument));
            return address.isLocalFile() ? to_unicode(address.toLocalFile()) : UnicodeString();
        }
        return argument;
    }
    return {};
}

UnicodeString hand_over_text(const UnicodeString& argument) {
    const QString text = to_qstring(argument);
    if (text.startsWith(QStringLiteral("tessaline:"))) return argument;
    return to_unicode(QDir::cleanPath(QFileInfo(text).absoluteFilePath()));
}

bool is_language_name(const UnicodeString& name) {
    if (name.is_empty() || name.length() > max_language_name || name.starts_with(u".")) return false;
    if (name.pos(u'/') > 0 || name.pos(u'\\') > 0 || name.pos(u"..") > 0) return false;
    for (const char16_t c : name.view())
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

UnicodeString choose_language_name(const UnicodeString& setting, const UnicodeString& registry,
                                   bool polish_system) {
    UnicodeString language;
    if (is_language_name(setting))
        language = setting;
    else if (is_language_name(registry))
        language = registry;
    else
        language = UnicodeString(polish_system ? u"Polski" : u"English");
    if (const char16_t* given = command_line_value(u"-lang");
        given != nullptr && is_language_name(UnicodeString(given)))
        language = UnicodeString(given);
    return language;
}

UnicodeString language_folder() {
    return to_unicode(QCoreApplication::applicationDirPath()) + u"/lang";
}

UnicodeString read_registry_language() {
    UnicodeString value;
    KV_registry registry;
    // The maker's name is upper-cased in the key, as the installer writes it.
    if (!registry.read_text(UnicodeString(u"SOFTWARE\\KORVANET\\Tessaline"), UnicodeString(u"Language"),
                            value))
        return {};
    return value;
}

namespace {
constexpr char16_t fallback_language[] = u"English";

// Qt's own texts (the file dialogs, the standard buttons) in the program's language: Qt's
// translations of it, from Qt's translations folder (Debian's qt6-translations-l10n).
std::unique_ptr<QTranslator> qt_translator;

void remove_qt_translations() {
    if (!qt_translator) return;
    QCoreApplication::removeTranslator(qt_translator.get());
    qt_translator.reset();
}

void install_qt_translations(const UnicodeString& language_id) {
    remove_qt_translations();
    const QString id = to_qstring(language_id).trimmed();
    // The id comes from a language file: a short tag such as "pl" or "pt_BR", nothing that could
    // name another file.
    if (QCoreApplication::instance() == nullptr || id.isEmpty() || id.size() > 16) return;
    for (const QChar c : id)
        if (!(c.isLetter() && c.unicode() < 128) && c != QLatin1Char('_') && c != QLatin1Char('-')) return;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qt_") + id, folder) &&
        !translator->load(QStringLiteral("qtbase_") + id, folder))
        return;
    QCoreApplication::installTranslator(translator.get());
    qt_translator = std::move(translator);
}

} // namespace

void choose_language(const UnicodeString& folder) {
    const bool polish = QLocale::system().language() == QLocale::Polish;
    const UnicodeString setting = main_config != nullptr ? main_config->language : UnicodeString();
    const UnicodeString language = choose_language_name(
        setting, is_language_name(setting) ? UnicodeString() : read_registry_language(), polish);
    program_texts.confine_includes(true);
    if (!program_texts.load_file(folder + u"/" + language + u".lang")) {
        // A language that names no (readable) file would leave every text showing its
        // key: English instead, and the setting says so from now on.
        program_texts.clear();
        program_texts.load_file(folder + u"/" + fallback_language + u".lang");
        if (main_config != nullptr) main_config->language = UnicodeString(fallback_language);
        install_qt_translations(program_texts.get(".language.id"));
        return;
    }
    if (main_config != nullptr) main_config->language = language;
    install_qt_translations(program_texts.get(".language.id"));
}

UnicodeString translate_kv_text(const char* key) {
    return program_texts.get(key);
}

namespace {

// The settings file that could not be read and where it was put aside, until the user is told.
UnicodeString unreadable_settings_file;
UnicodeString unreadable_settings_kept;

// A settings file that is there but cannot be read is copied aside before the run's save writes
// the defaults in its place, so what the user had can still be mended by hand.
void keep_unreadable_settings(const KV_config& config) {
    const UnicodeString kept = config.keep_unreadable_file();
    if (kept.is_empty()) return;
    unreadable_settings_file = config.file_name();
    unreadable_settings_kept = kept;
}

// Says once, after the window shows, that the settings were unreadable and where they are kept.
void tell_of_unreadable_settings(QWidget& window, bool box) {
    if (unreadable_settings_kept.is_empty()) return;
    std::u16string text = program_texts.get("program.settings_unreadable").str();
    for (const UnicodeString* value : {&unreadable_settings_file, &unreadable_settings_kept}) {
        const auto at = text.find(u"%s");
        if (at == std::u16string::npos) break;
        text.replace(at, 2, value->str());
    }
    unreadable_settings_file = unreadable_settings_kept = UnicodeString();
    const UnicodeString message(text);
    std::fprintf(stderr, "%s\n", message.to_utf8().c_str());
    if (!box) return;
    QTimer::singleShot(0, &window, [message] { ui_services().show_error_box(message, kv_text(27)); });
}

} // namespace

void load_settings() {
    const UnicodeString folder = app_data_folder(folder_local_app_data, {UnicodeString(program_name)});
    // Without the folder a file name would fall back to the working folder.
    const auto file = [&](const char16_t* name) {
        return folder.is_empty() ? UnicodeString() : folder + name;
    };
    main_config = new Ifc_Config(file(u"main.cfg"));
    if (main_config->load_failed()) keep_unreadable_settings(*main_config);
    if (main_config->classif_dir.is_empty()) main_config->classif_dir = default_classification_folder();
    KV_column_grid::GridsConfig = new config::GridsConfig(file(u"grids.cfg"));
    set_window_config(&main_config->okna);
    main_config->keep_down = false;
    if (main_config->tree != CTT_NONE) main_config->tree = CTT_STRUCTURE;
}

void free_settings() {
    set_window_config(nullptr);
    delete main_config;
    main_config = nullptr;
    delete KV_column_grid::GridsConfig;
    KV_column_grid::GridsConfig = nullptr;
}

std::vector<UnicodeString> restart_arguments(const UnicodeString& program, const UnicodeString& model_path,
                                             bool language_picked) {
    std::vector<UnicodeString> arguments{program};
    for (int i = 1; i < program_argument_count(); ++i) {
        const UnicodeString argument(program_arguments()[i]);
        if (argument == u"-lang") {
            if (!language_picked) {
                arguments.push_back(argument);
                if (i + 1 < program_argument_count()) arguments.emplace_back(program_arguments()[i + 1]);
            }
            ++i;
        } else if (argument.starts_with(u"-")) {
            arguments.push_back(argument);
        }
    }
    if (!model_path.is_empty()) arguments.push_back(model_path);
    return arguments;
}

bool restart_program(const UnicodeString& program, const UnicodeString& model_path, bool language_picked) {
    return start_process(restart_arguments(program, model_path, language_picked));
}

bool create_instance_mutex() {
    const UnicodeString folder = user_runtime_folder();
    if (folder.is_empty()) return false;
    instance_lock = std::make_unique<Instance_Lock>(folder + u"/" + program_name + u"_is_running");
    return instance_lock->held();
}

void release_instance_mutex() {
    instance_lock.reset();
}

Program_Run::Program_Run(UnicodeString lang_folder) : lang_folder_(std::move(lang_folder)) {}

Program_Run::~Program_Run() {
    if (started_) shut_down();
}

bool hand_file_to_running_program() {
    const UnicodeString file = first_file_argument();
    if (file.is_empty()) return false;
    const UnicodeString socket = dde_socket_path(program_name, channel_topic, user_runtime_folder());
    return send_to_running_program(socket, hand_over_text(file), hand_over_timeout_ms) ==
           Hand_Over::delivered;
}

bool Program_Run::start_up() {
    requested_exit_code = exit_code_ok;
    // A second start with a file gives it to the copy that runs and ends.
    if (!hand_over_tried_ && hand_file_to_running_program()) return false;
    create_dde_window(program_name, channel_topic);
    create_instance_mutex(); // not tested: a second copy may run beside this one
    // From here on a SIGTERM (a logout) ends the run in order: one that comes while the program
    // still starts waits in the pipe until the event loop runs.
    watch_session_end();
    // Saves that a killed or crashed run left unfinished: their temporary files go (only those
    // such runs listed, only of the temporary files' own names; the files they replace stay).
    remove_temp_files_of_ended_saves();
    QCoreApplication::setApplicationName(QString::fromUtf16(program_name));
    load_settings();
    choose_language(lang_folder_);
    set_kv_text_callback(translate_kv_text);
    fill_unit_symbols();
    if (program_parts().install_crash_hook) program_parts().install_crash_hook();
    if (!has_command_line_switch(u"-server_side") && program_parts().show_splash)
        program_parts().show_splash(has_command_line_switch(u"-update_plugins"));
    install_ui_services(&kv_ui_services());
    // Two-bar progress windows stay silent for the whole run.
    set_no_progress(has_command_line_switch(u"-no_progress"));
    install_program_design();
    create_image_store();
    started_ = true;
    auto* window = new Tfrm_ifc_view;
    main_drop_target = std::make_unique<Main_Drop_Target>(*window);
    dde_execute_handler = open_command;
    // The window's OpenGL surface asks the driver (its construction has waited already).
    wait_for_shared_gl_context();
    // The first size on a screen too small for it (a stored placement is fitted as it shows), and
    // again once shown, when the window system may have told the frame it adds.
    window->fit_into_screen();
    window->show();
    window->fit_into_screen();
    tell_of_unreadable_settings(*window, !has_command_line_switch(u"-server_side"));
    return true;
}

void Program_Run::run() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    const bool quit_on_close = app->quitOnLastWindowClosed();
    app->setQuitOnLastWindowClosed(false);
    const QMetaObject::Connection closed = QObject::connect(
        app, &QGuiApplication::lastWindowClosed, app, [] { QCoreApplication::exit(requested_exit_code); });
    // The main window's close ends the run, whatever other windows show then: a load's wait
    // window or the splash left visible at that moment would keep a run with no window going.
    if (frm_ifc_view != nullptr)
        frm_ifc_view->on_closed = [] { QCoreApplication::exit(requested_exit_code); };
    QCoreApplication::exec();
    if (frm_ifc_view != nullptr) frm_ifc_view->on_closed = nullptr;
    QObject::disconnect(closed);
    app->setQuitOnLastWindowClosed(quit_on_close);
}

int Program_Run::shut_down() {
    if (!started_) return requested_exit_code;
    started_ = false;
    int exit_code = requested_exit_code;
    stop_watching_session_end();
    dde_execute_handler = nullptr;
    UnicodeString model_path;
    UnicodeString picked;
    bool restart = false;
    if (frm_ifc_view != nullptr) {
        model_path = to_unicode(QString::fromStdWString(frm_ifc_view->current_file_name));
        picked = to_unicode(frm_ifc_view->picked_language());
        restart = frm_ifc_view->restart_requested();
        main_drop_target.reset();
        const Models_Left_At_Program_End ending;
        // free_settings below writes "main.cfg" whole: the window's last lists go with it.
        const Settings_Written_At_End settings_follow;
        delete frm_ifc_view;
    }
    // A run whose window closed while the splash still showed ends before the splash fades.
    if (program_parts().close_splash) program_parts().close_splash();
    free_image_store();
    if (!picked.is_empty() && is_language_name(picked)) main_config->language = picked;
    free_settings();
    // The channel closes before a restart, so the new copy does not hand its
    // file back to this one.
    free_dde_window();
    release_instance_mutex();
    const UnicodeString program = restart_program_.is_empty() ? program_file_path() : restart_program_;
    if (restart && !restart_program(program, model_path, !picked.is_empty())) {
        std::fprintf(stderr, "%s\n", program_texts.get("program.restart_failed").to_utf8().c_str());
        exit_code = exit_code_restart_failed;
    }
    release_program_design();
    set_no_progress(false);
    install_ui_services(nullptr);
    set_kv_text_callback(nullptr);
    if (program_parts().remove_crash_hook) program_parts().remove_crash_hook();
    remove_qt_translations();
    shut_down_deadline.stop();
    return exit_code;
}

int program_main(int argc, char** argv) {
    set_program_arguments(argc, argv);
    // A second start hands its file over before the window system is opened: making the
    // application object makes the GL context the views share, which loads the GL driver.
    {
        QCoreApplication hand_over(argc, argv);
        if (hand_file_to_running_program()) return exit_code_ok;
    }
    // Mesa's software rasterizer starts a thread for each processor of the affinity mask; under a
    // container's CPU quota (docker --cpus=2 on a large host) that is more threads than the time it
    // is given. A count the user set is kept.
    if (const unsigned usable = usable_processor_count();
        usable < affinity_processor_count() && std::getenv("LP_NUM_THREADS") == nullptr)
        setenv("LP_NUM_THREADS", std::to_string(usable).c_str(), 0);
    // The GL driver loads beside the start-up's first steps.
    Program_Application application(argc, argv);
    Program_Run run(language_folder());
    run.hand_over_tried();
    if (!run.start_up()) return exit_code_ok;
    run.run();
    return run.shut_down();
}
