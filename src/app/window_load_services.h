// The main window's side of model loading: what the loader asks of the window while it adds
// files and revisions (caption, undo history, grids, group trees, the view), installed for the
// scope of one command.
#pragma once

#include "core/ui_services.h"
#include "trees/lay_tree.h"
#include "trees/model_file_loading.h"
#include "trees/model_load_services.h"

#include <functional>
#include <string>
#include <vector>

class QWidget;
class Tfrm_ifc_view;

// A command that changes the model waits while a model is being opened or saved (the wait window
// pumps messages): it runs at once when neither runs, else after it. True when it ran at once.
bool run_or_wait_for_open(std::function<void()> command);

// What comes from outside while the user works (a second start's file, a "tessaline:" link, a
// drop): it runs at once unless an open, a save or a modal window is on; then it waits until
// they are over, in the order it came.
void run_handed_over(std::function<void()> command);

// Held for the whole of a save: the model being written stays the window's and alive while the
// save's wait window pumps messages. Opens and model changes that arrive meanwhile wait; they
// run once the save has returned (from the event loop, never inside the save).
class Model_Save_Hold {
public:
    Model_Save_Hold();
    ~Model_Save_Hold();
    Model_Save_Hold(const Model_Save_Hold&) = delete;
    Model_Save_Hold& operator=(const Model_Save_Hold&) = delete;
};
// Whether a save holds the model now.
bool model_save_held();

// The steady clock in nanoseconds, for the load times.
long long steady_now_ns();

// The model-file dialog of the open and add commands: the chosen paths, none on cancel.
// The dialog starts in the folder of the open file, else in that of the newest recent file.
std::vector<std::wstring> choose_model_files(QWidget* owner, const char* filter_key, bool several,
                                             const std::wstring& current_file = {});

class Window_Load_Services final : public Model_Load_Services {
public:
    // Installs itself; the services in force before come back when it goes.
    explicit Window_Load_Services(Tfrm_ifc_view& window);
    ~Window_Load_Services() override;
    Window_Load_Services(const Window_Load_Services&) = delete;
    Window_Load_Services& operator=(const Window_Load_Services&) = delete;

    void update_caption(bool reading) override;
    void clear_undo_history() override;
    void clear_grids() override;
    void fill_structure_grid() override;
    void refresh_view(Ifc_Tree& model, double load_seconds) override;
    void log_user_action(const char* prefix, const UnicodeString& text) override;
    void build_group_trees(Ifc_Tree& model) override;
    // The program marks what a revision changed (the silent services merge it unmarked).
    Ifc_Tree_Node* compare_revision(Ifc_Tree& model, Ifc_File_Node& base, Ifc_Tree& revision,
                                    int number) override;
    // The user picks the file a revision belongs to (Tfrm_choose_project).
    Ifc_File_Node* choose_base_file(Ifc_Tree& model) override;

    // The options of every load the window starts (the opening cut limit of the window).
    Model_Load_Options load_options() const;
    Group_Tree_Hooks group_tree_hooks() const;

private:
    Tfrm_ifc_view& window_;
    Model_Load_Services* previous_;
};

// Holds back the reader's or the loader's messages of files that cannot be read while an open or
// an add runs, so that the one box of a failed load comes after the wait window has closed and
// says why, instead of a box per file followed by a vaguer one counting them. Every other call
// (questions included) goes through at once. Installs itself for its scope; GUI thread.
class Held_Failure_Message final : public Ui_Services {
public:
    Held_Failure_Message();
    ~Held_Failure_Message() override;
    Held_Failure_Message(const Held_Failure_Message&) = delete;
    Held_Failure_Message& operator=(const Held_Failure_Message&) = delete;

    // Puts the services in force before back and shows what was held in one box: the reason of a
    // single file, the reasons of several together, or the loader's count when none said why.
    // False when nothing was held.
    bool release_and_show();

    int show_warning(int number, const Message_Args& args) override;
    int show_warning_check(int number, bool& check, const Message_Args& args) override;
    UnicodeString message_text(int number, const Message_Args& args) override;
    void show_error_box(const UnicodeString& text, const UnicodeString& caption) override;
    std::unique_ptr<Wait_Bar> create_wait_bar() override;
    int show_warning_buttons(int number, const UnicodeString& extra, const Message_Args& args) override;
    int show_warning_with_cancel(int number, const UnicodeString& standard, const UnicodeString& extra,
                                 const Message_Args& args) override;
    UnicodeString choose_save_path(const UnicodeString& default_name,
                                   const UnicodeString& extension) override;

private:
    Ui_Services& shown_by() const;

    Ui_Services* previous_; // null: the silent handler
    bool installed_ = true;
    struct Held_Reason {
        int number;
        Message_Args args;
    };
    // The first reason of each file, in the order the files failed.
    std::vector<Held_Reason> reasons_;
    // The loader's count of the files it could not read (0: not shown).
    int held_count_number_ = 0;
    Message_Args held_count_args_;
};
