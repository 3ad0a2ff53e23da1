#include "app/window_load_services.h"

#include "app/Ifc_view_3d.h"
#include "app/open_link.h"
#include "app/plugin_link.h"
#include "controls/Kv_warning.h"
#include "core/Kv_localization.h"
#include "core/kv_undo_redo.h"
#include "project/ui/Ifc_choose_project.h"
#include "render/ifc_renderer.h"
#include "trees/ifc_tree.h"
#include "trees/revision_compare.h"

#include <algorithm>
#include <utility>

Window_Load_Services::Window_Load_Services(Tfrm_ifc_view& window)
    : window_(window), previous_(install_model_load_services(this)) {}

Window_Load_Services::~Window_Load_Services() {
    install_model_load_services(previous_);
}

void Window_Load_Services::update_caption(bool reading) {
    window_.update_caption(reading);
}

void Window_Load_Services::clear_undo_history() {
    window_.undo_history().clear();
}

void Window_Load_Services::clear_grids() {
    window_.clear_grids();
}

void Window_Load_Services::fill_structure_grid() {
    window_.fill_structure_grid();
}

void Window_Load_Services::refresh_view(Ifc_Tree& model, double load_seconds) {
    IfcRenderer& renderer = window_.renderer();
    // The files added to a model: the load's own time. A revision's load tells none (0) and the
    // model keeps the time of its open.
    if (load_seconds > 0) renderer.note_load_time(load_seconds);
    // Attaching the tree again rebuilds the drawable products and the storeys of every file.
    renderer.layer_tree = window_.layer_trees();
    renderer.set_tree(&model);
    renderer.apply_view_options();
    renderer.redraw();
}

void Window_Load_Services::log_user_action(const char* prefix, const UnicodeString& text) {
    open_link().log_user_action(UnicodeString::from_utf8(prefix).c_str(), text);
}

void Window_Load_Services::build_group_trees(Ifc_Tree& model) {
    if (window_.layer_trees() == nullptr) return;
    window_.release_layer_holders();
    ::build_group_trees(&model, window_.layer_trees(), false, false, group_tree_hooks());
}

Ifc_Tree_Node* Window_Load_Services::compare_revision(Ifc_Tree& model, Ifc_File_Node& base,
                                                      Ifc_Tree& revision, int number) {
    return ::compare_revision(model, base, revision, number);
}

Model_Load_Options Window_Load_Services::load_options() const {
    Model_Load_Options options;
    options.geometry.cut_face_limit = window_.openings_cut_limit;
    // Every file a load builds writes its relations dump, an added one as much as the first: a
    // project saved afterwards carries one for each of its models.
    options.dump_folder = window_.model_relations_folder();
    return options;
}

Group_Tree_Hooks Window_Load_Services::group_tree_hooks() const {
    Group_Tree_Hooks hooks;
    IfcRenderer* renderer = &window_.renderer();
    hooks.collect_storeys = [renderer](Lay_Tree& layers) { renderer->collect_storeys(&layers); };
    hooks.build_classification_tree = program_parts().build_classification_tree;
    return hooks;
}

namespace {

// The reader's and the loader's messages of a file that cannot be read (it cannot be opened, is
// missing or empty, its schema is not read, it is invalid): OK only, so holding one back answers
// nothing early.
bool is_failure_message(int number) {
    return number == 1 || number == 2 || number == 11 || number == 17 || number == 66;
}

} // namespace

Held_Failure_Message::Held_Failure_Message() : previous_(install_ui_services(this)) {}

Ui_Services& Held_Failure_Message::shown_by() const {
    // No handler installed before means the silent one.
    return previous_ != nullptr ? *previous_ : silent_ui_services();
}

Held_Failure_Message::~Held_Failure_Message() {
    if (installed_) install_ui_services(previous_);
}

bool Held_Failure_Message::release_and_show() {
    if (installed_) install_ui_services(previous_);
    installed_ = false;
    const std::vector<Held_Reason> reasons = std::move(reasons_);
    reasons_.clear();
    const int count_number = std::exchange(held_count_number_, 0);
    if (reasons.size() == 1) {
        shown_by().show_warning(reasons.front().number, reasons.front().args);
        return true;
    }
    if (reasons.empty()) {
        // No file said why (a container's reader shows its own box): the count is all there is.
        if (count_number == 0) return false;
        shown_by().show_warning(count_number, held_count_args_);
        return true;
    }
    UnicodeString text;
    for (const Held_Reason& r : reasons) {
        if (!text.is_empty()) text += UnicodeString(u"\n\n");
        text += shown_by().message_text(r.number, r.args);
    }
    const int kind = KV::message_kind_of(reasons.front().number);
    shown_by().show_error_box(text, kv_text(KV::message_kind(kind >= 0 ? kind : 1).caption_text));
    return true;
}

int Held_Failure_Message::show_warning(int number, const Message_Args& args) {
    if (number == message_files_failed) {
        held_count_number_ = number;
        held_count_args_ = args;
        return message_result_ok;
    }
    if (!is_failure_message(number)) return shown_by().show_warning(number, args);
    // A file's first reason is the one that stopped its load; the file is the first argument.
    const auto same_file = [&args](const Held_Reason& r) {
        return !args.empty() && !r.args.empty() && r.args.front().text() == args.front().text();
    };
    if (std::none_of(reasons_.begin(), reasons_.end(), same_file)) reasons_.push_back({number, args});
    return message_result_ok;
}

int Held_Failure_Message::show_warning_check(int number, bool& check, const Message_Args& args) {
    return shown_by().show_warning_check(number, check, args);
}

UnicodeString Held_Failure_Message::message_text(int number, const Message_Args& args) {
    return shown_by().message_text(number, args);
}

void Held_Failure_Message::show_error_box(const UnicodeString& text, const UnicodeString& caption) {
    shown_by().show_error_box(text, caption);
}

std::unique_ptr<Wait_Bar> Held_Failure_Message::create_wait_bar() {
    return shown_by().create_wait_bar();
}

int Held_Failure_Message::show_warning_buttons(int number, const UnicodeString& extra,
                                               const Message_Args& args) {
    return shown_by().show_warning_buttons(number, extra, args);
}

int Held_Failure_Message::show_warning_with_cancel(int number, const UnicodeString& standard,
                                                   const UnicodeString& extra, const Message_Args& args) {
    return shown_by().show_warning_with_cancel(number, standard, extra, args);
}

UnicodeString Held_Failure_Message::choose_save_path(const UnicodeString& default_name,
                                                     const UnicodeString& extension) {
    return shown_by().choose_save_path(default_name, extension);
}

Ifc_File_Node* Window_Load_Services::choose_base_file(Ifc_Tree& model) {
    return choose_base_file_dialog(&window_, model);
}
