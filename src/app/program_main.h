// The body of the program: start-up, the message loop and shut-down, with the
// language choice, the settings files, the hand-over of a file to a copy that
// already runs, the exit code and the restart.
#pragma once

#include "platform/unicode_string.h"

#include <vector>

// Exit codes of the program.
inline constexpr int exit_code_ok = 0;
inline constexpr int exit_code_restart_failed = 1;
inline constexpr int exit_code_handed_to_64bit = 3;
inline constexpr int exit_code_plugin_update = 4;
// The shut-down after SIGTERM did not end within three seconds; the settings were written.
inline constexpr int exit_code_session_end_deadline = 143;

// The whole run; main() returns its result. Builds the application object.
int program_main(int argc, char** argv);

// Ends the message loop with code as the program's exit code (the shut-down
// still stores the settings). GUI thread.
void request_program_exit(int code);

// Ends the process with code at once, without the shut-down steps: only the
// single-instance channel and the lock file go, so that the next start finds
// neither.
[[noreturn]] void end_program_at_once(int code);

// The first argument that names a model file or a "tessaline:" address, wherever it
// stands among the switches: it does not start with '-' and is not the language name
// after "-lang"; empty when there is none. A "file:" address gives its local path.
// Absolute paths start with '/' here, so only '-' marks a switch.
UnicodeString first_file_argument();

// What a second start sends to the copy that runs: a "tessaline:" address as it
// is, a path made absolute (the running copy has another working folder).
UnicodeString hand_over_text(const UnicodeString& argument);

// A language name can only name a file inside the language folder: not empty,
// at most 64 characters, no '/', '\\', no "..", no leading '.', no control
// characters.
bool is_language_name(const UnicodeString& name);
// The language of a start: the setting, else the registry value, else Polski on
// a Polish system and English otherwise; "-lang" with a following name wins.
// Names that are not language names are passed over.
UnicodeString choose_language_name(const UnicodeString& setting, const UnicodeString& registry,
                                   bool polish_system);
// The folder "lang" beside the program file.
UnicodeString language_folder();
// Chooses the language, stores it in the setting language and loads its file
// from folder into program_texts (includes stay inside the folder). When that
// language's file is missing or unreadable, English is loaded and stored instead.
void choose_language(const UnicodeString& folder);
// The registry value "Language" of the program's local-machine key; empty when
// there is none.
UnicodeString read_registry_language();
// The program's translation of the control library's built-in texts.
UnicodeString translate_kv_text(const char* key);

// main_config from "main.cfg" and the grid layouts from "grids.cfg" in the
// per-user folder "Tessaline" (created), with the start-up resets. When the
// folder cannot be made, both keep their initial values and are never written.
void load_settings();
// Frees both, which writes both files.
void free_settings();

// The argument vector of a restart: the program, the switches this run was started with
// ("-lang" and its name left out when a language was picked, which the settings now hold),
// then the model path when there is one (in place of the file this run was started with).
std::vector<UnicodeString> restart_arguments(const UnicodeString& program, const UnicodeString& model_path,
                                             bool language_picked = false);
// Starts program again (detached) with those arguments; false when it could not be started.
bool restart_program(const UnicodeString& program, const UnicodeString& model_path,
                     bool language_picked = false);

// The lock file that tells installers the program runs ("Tessaline_is_running"
// in the user's runtime folder). create returns false when another copy holds it.
bool create_instance_mutex();
void release_instance_mutex();

// The steps of one run, for program_main and the tests (which bring their own
// application object).
class Program_Run {
public:
    // lang_folder: where the language files lie.
    explicit Program_Run(UnicodeString lang_folder);
    ~Program_Run();
    Program_Run(const Program_Run&) = delete;
    Program_Run& operator=(const Program_Run&) = delete;

    // Start-up up to the shown main window. Returns false when the file argument
    // was handed to a copy that already runs (the run is then over with exit code 0).
    bool start_up();
    // The message loop; returns when the main window has closed or an exit was requested.
    void run();
    // Stores what the run changed, frees everything, restarts when asked; the exit code.
    int shut_down();
    // The program a restart starts: this program file unless set (tests record the restart).
    void set_restart_program(UnicodeString program) { restart_program_ = std::move(program); }
    // The file argument was offered to a running copy already (program_main does it before the
    // window system is opened): start_up does not offer it again.
    void hand_over_tried() { hand_over_tried_ = true; }

private:
    UnicodeString lang_folder_;
    UnicodeString restart_program_;
    bool started_ = false;
    bool hand_over_tried_ = false;
};

// Offers the first file argument to a copy of the program that runs; true when it took it. Needs
// no window system and loads no GL driver.
bool hand_file_to_running_program();
