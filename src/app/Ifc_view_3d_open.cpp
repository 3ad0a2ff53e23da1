// Opening model files: every way of opening a model ends in open_file. The new model is read
// into a tree of its own and replaces the current one only once it has loaded, so a file that
// cannot be read leaves what was open as it was.
#include "app/Ifc_view_3d.h"

#include "app/open_link.h"
#include "app/plugin_link.h"
#include "app/program_main.h"
#include "app/window_load_services.h"
#include "core/Localization.h"
#include "core/command_line.h"
#include "core/ifc_config.h"
#include "core/kv_undo_redo.h"
#include "core/ui/Tdlg_wait_bar.h"
#include "core/ui_services.h"
#include "model/product/ifc_product.h"
#include "platform/folders.h"
#include "platform/forms/qt_strings.h"
#include "platform/processes.h"
#include "platform/replaced_files.h"
#include "project/project_files.h"
#include "project/project_reader.h"
#include "project/relations_folders.h"
#include "render/ifc_renderer.h"
#include "render/opengl_control.h"
#include "step/ifc_progress_bar.h"
#include "step/step_reader.h"
#include "trees/ifc_tree.h"
#include "trees/lay_tree.h"
#include "trees/model_file_loading.h"
#include "trees/model_loading.h"
#include "trees/multiple_parents.h"
#include "trees/revisions.h"
#include "trees/split_products.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

namespace {

constexpr int message_unable_open_file = 1;
constexpr int message_unknown_file_type = 3;
constexpr int message_file_must_be_of_type = 4;
constexpr int message_too_large_for_32_bit = 52;
constexpr int message_plugins_need_project_save = 57;
constexpr int message_plugins_need_save = 59;
// Files above this size may not fit into the address space of a 32-bit program.
constexpr std::uintmax_t largest_32bit_ifc_bytes = 0x19000000;

// The open in progress, and the opens that arrived meanwhile (a DDE text, a drop while the wait
// window pumps messages): they run one after the other once it is over.
bool opening = false;
std::deque<std::function<void()>> waiting_opens;
// Saves under way (a save's wait window may let a command start another one).
int saving = 0;
// Hand-overs from outside that wait for the opens, the saves and the modal windows to end.
std::deque<std::function<void()>> waiting_hand_overs;
// How often waiting hand-overs look again whether the modal window has gone.
constexpr int hand_over_retry_ms = 200;

bool model_busy() {
    return opening || saving > 0;
}

class Open_Scope {
public:
    explicit Open_Scope(Ifc_Plugin_Link& plugins)
        : plugins_(plugins), was_suspended_(plugins.events_suspended) {
        opening = true;
        plugins_.events_suspended = true;
    }
    ~Open_Scope() {
        plugins_.events_suspended = was_suspended_;
        opening = false;
    }
    Open_Scope(const Open_Scope&) = delete;
    Open_Scope& operator=(const Open_Scope&) = delete;

private:
    Ifc_Plugin_Link& plugins_;
    bool was_suspended_;
};

void run_waiting_opens() {
    while (!model_busy() && !waiting_opens.empty()) {
        std::function<void()> next = std::move(waiting_opens.front());
        waiting_opens.pop_front();
        next();
    }
    if (waiting_hand_overs.empty() || model_busy()) return;
    if (QApplication::activeModalWidget() != nullptr) {
        QTimer::singleShot(hand_over_retry_ms, qApp, [] { run_waiting_opens(); });
        return;
    }
    while (!model_busy() && QApplication::activeModalWidget() == nullptr && !waiting_hand_overs.empty()) {
        std::function<void()> next = std::move(waiting_hand_overs.front());
        waiting_hand_overs.pop_front();
        next();
    }
}

std::wstring upper_extension(const std::wstring& path) {
    const QString suffix = QFileInfo(QString::fromStdWString(path)).suffix();
    return suffix.isEmpty() ? std::wstring() : (QStringLiteral(".") + suffix.toUpper()).toStdWString();
}

bool has_ifc_extension(const std::wstring& path) {
    return upper_extension(path) == L".IFC";
}

// The folder of the relations dumps the loader writes, one per process so that two running
// programs never take each other's dumps; the dumps of an earlier model go, and so do the
// folders that programs no longer running left (a program killed never removed its own).
UnicodeString relations_dump_folder() {
    const UnicodeString parent =
        app_data_folder(folder_roaming_app_data, {UnicodeString(u"Tessaline"), UnicodeString(u"Plugins"),
                                                  UnicodeString(u"relations")});
    if (parent.is_empty()) return parent;
    remove_ended_process_folders(parent, process_is_running);
    return process_relations_folder(parent, current_process_id());
}

// What the loader needs of a model's first file that the merge of an added file does itself.
int finish_first_file(Ifc_Tree& model, Ifc_File_Node* file, const Model_Load_Options& options) {
    std::unique_ptr<Ifc_File_Node> owned(file);
    auto* root = static_cast<Ifc_Tree_Node*>(model.first());
    // The file opened first shows its date in the file list whatever its kind (an .ifczip as well);
    // only a plain .ifc is recorded as the outside file a saved project looks for again.
    file->update_file_time(file->file.path);
    if (has_ifc_extension(to_qstring(file->file.path).toStdWString())) file->original_path = file->file.path;
    file->root = root;
    if (root != nullptr) model_load_services().set_default_expansion(*root);
    model.rebuild_node_table();
    model.make_current();
    file->link_project();
    return add_file_with_revisions(model, owned.release(), options) == model_load_ok ? model_load_ok
                                                                                     : model_load_failed;
}

// Once a load asks its bar no more, Cancel greys and the window paints so at once: a click on a
// Cancel that still looked live then waited unanswered (no event is handled until the load
// ends) and went with the window.
void grey_wait_windows_cancel() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* wait = dynamic_cast<Tdlg_wait_bar*>(top); wait != nullptr && wait->isVisible())
            wait->show_cannot_stop();
}

// A large model's first picture is drawn whole in one paint, seconds on a software driver. Drawn
// after the wait window had gone, the screen went on showing the window there, and a click on its
// Cancel landed on the 3D view it uncovered. Drawn while the window stands with its Cancel greyed,
// the picture says the load can no longer be stopped, and such a click reaches nothing.
void draw_first_picture_under_wait_window(IfcRenderer& renderer) {
    grey_wait_windows_cancel();
    if (renderer.control() != nullptr && renderer.control()->isVisible()) renderer.control()->repaint();
}

} // namespace

bool Tfrm_ifc_view::hold_close_for_waits(bool hold) {
    bool shown = false;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* wait = dynamic_cast<Tdlg_wait_bar*>(top);
        if (wait == nullptr || !wait->isVisible()) continue;
        shown = true;
        const QPushButton* stop = wait->stop_button();
        if (stop != nullptr && stop->isVisible() && stop->isEnabled()) wait->btn_stop_click();
        if (!hold) continue;
        if (std::find(held_waits_.begin(), held_waits_.end(), wait) == held_waits_.end()) {
            held_waits_.emplace_back(wait);
            wait->installEventFilter(this);
        }
    }
    if (shown && hold) close_held_ = true;
    return shown;
}

void Tfrm_ifc_view::release_held_close() {
    if (!std::exchange(close_held_, false)) return;
    for (const QPointer<QWidget>& wait : held_waits_)
        if (wait) wait->removeEventFilter(this);
    held_waits_.clear();
    run_or_wait_for_open([window = QPointer<Tfrm_ifc_view>(this)] {
        if (window) window->close();
    });
}

bool run_or_wait_for_open(std::function<void()> command) {
    if (!model_busy()) {
        command();
        return true;
    }
    waiting_opens.push_back(std::move(command));
    return false;
}

void run_handed_over(std::function<void()> command) {
    if (!model_busy() && QApplication::activeModalWidget() == nullptr && waiting_hand_overs.empty()) {
        command();
        return;
    }
    const bool first = waiting_hand_overs.empty();
    waiting_hand_overs.push_back(std::move(command));
    // Without an open or a save to end and run them, a modal window is what they wait for.
    if (first && !model_busy()) QTimer::singleShot(hand_over_retry_ms, qApp, [] { run_waiting_opens(); });
}

Model_Save_Hold::Model_Save_Hold() {
    ++saving;
}

Model_Save_Hold::~Model_Save_Hold() {
    // What waited runs from the event loop: the save's caller still works on the model it saved.
    if (--saving == 0 && (!waiting_opens.empty() || !waiting_hand_overs.empty()))
        QTimer::singleShot(0, qApp, [] { run_waiting_opens(); });
}

bool model_save_held() {
    return saving > 0;
}

long long steady_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

static void watch_loaded_files(QTimer& timer) {
    // The settings give the interval in seconds; the watch itself compares the files' times.
    const int seconds = main_config->file_refresh_time > 0 ? main_config->file_refresh_time : 7;
    timer.setInterval(seconds * 1000);
    timer.start();
}

int file_kind_from_extension(const std::wstring& path) {
    const std::wstring ext = upper_extension(path);
    if (ext == L".IFC") return model_kind_ifc;
    if (ext == L".TSF") return model_kind_tsf;
    if (ext == L".TBP") return model_kind_tbp;
    if (ext == L".IFCZIP") return model_kind_ifczip;
    return model_kind_unknown;
}

bool program_is_32bit_on_64bit_system() {
    // Only a 32-bit build can run short of address space; this one is built for 64 bits.
    return sizeof(void*) == 4 && QSysInfo::currentCpuArchitecture() != QSysInfo::buildCpuArchitecture();
}

bool offer_to_64bit_program(const std::wstring& path, const UnicodeString& program) {
    if (upper_extension(path) != L".IFC") return false;
    // The size through Qt: a wide name with a character beyond ASCII makes no std::filesystem::path.
    const QFileInfo file(QString::fromStdWString(path));
    if (!file.isFile() || static_cast<std::uintmax_t>(file.size()) <= largest_32bit_ifc_bytes) return false;
    if (show_warning(message_too_large_for_32_bit) != message_result_ok) return false;
    // A start that failed leaves the file to this program: it opens it as well as it can.
    if (!start_process({program, to_unicode(QString::fromStdWString(path))})) return false;
    request_program_exit(exit_code_handed_to_64bit);
    return true;
}

bool hand_over_to_64bit(Tfrm_ifc_view& view, const std::wstring& path) {
    (void)view;
    if (!program_is_32bit_on_64bit_system()) return false;
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/Tessaline_x64");
    return offer_to_64bit_program(path, to_unicode(program));
}

bool Tfrm_ifc_view::open_file(const std::wstring& path) {
    return open_file(path, nullptr, true);
}

bool Tfrm_ifc_view::open_file(const std::wstring& path, bool* openings_limit_hit, bool show_new_caption,
                              const char* buffer, int buffer_size) {
    opened_paths_.push_back(path);
    if (model_busy()) {
        const std::string copy =
            buffer != nullptr ? std::string(buffer, static_cast<std::size_t>(buffer_size)) : "";
        const bool with_buffer = buffer != nullptr;
        waiting_opens.push_back([this, path, show_new_caption, copy, with_buffer] {
            open_file(path, nullptr, show_new_caption, with_buffer ? copy.data() : nullptr,
                      static_cast<int>(copy.size()));
        });
        return true;
    }
    bool opened = false;
    bool announce = false;
    open_kept_open_model_ = false;
    {
        Open_Scope scope(plugin_container());
        hide_news_page();
        zero_volume_question_pending = false;
        const int kind = file_kind_from_extension(path);
        if (kind == model_kind_unknown) {
            show_warning(message_unknown_file_type,
                         to_unicode(QStringLiteral(".") + QFileInfo(QString::fromStdWString(path)).suffix()));
            opened = false;
        } else if (buffer != nullptr && kind != model_kind_ifc) {
            show_warning(message_file_must_be_of_type, to_unicode(QString::fromStdWString(path)),
                         program_texts.get("txt_ifc"));
        } else if (buffer == nullptr && !regular_file_readable(to_unicode(QString::fromStdWString(path)))) {
            // Told before the open model is asked about, in the box its reader would show: a
            // missing file had the user save or let go of the open model first, to be told then
            // that nothing opens.
            const UnicodeString name = to_unicode(QString::fromStdWString(path));
            if (kind == model_kind_tsf || kind == model_kind_tbp) {
                Ifc_File_Tree none;
                Project_Open_Result refused;
                (void)expand_open_request(name, none, refused);
            } else if (!show_missing_or_empty_file(name, true)) {
                // The reader's box and its reason: a folder, a FIFO or a device of the name said
                // only that the file cannot be opened, not why.
                const UnicodeString reason = file_open_refusal(name);
                if (reason.is_empty())
                    show_warning(message_unable_open_file, name);
                else
                    show_warning(message_invalid_file, name, reason);
            }
            opened = false;
        } else if (close_blocked_by_plugins()) {
            // A plug-in kept the open model (its data unsaved, the user staying): nothing was
            // read. Told as opened, a reload went on to add its revisions to the model kept,
            // and a plug-in's load_ifc answered 1.
            opened = false;
            open_kept_open_model_ = true;
        } else if (!ask_save_model()) {
            // The open model was to be saved first and was not: it stays.
            opened = false;
            open_kept_open_model_ = true;
        } else {
            remember_opened_file();
            remember_added_files();
            remember_revisions();
            const bool previous_from_buffer = model_from_buffer;
            model_from_buffer = buffer != nullptr;
            if (!has_command_line_switch(u"-server_side") && hand_over_to_64bit(*this, path)) {
                opened = true;
            } else {
                const std::wstring previous = current_file_name;
                Held_Failure_Message held;
                const int result = open_first_file(path, openings_limit_hit, buffer, buffer_size);
                // The wait window has closed: the loader's reason is the failure's one box.
                const bool reason_shown = held.release_and_show();
                if (result == model_load_ok) {
                    announce = true;
                    ++models_opened_;
                    opened_file_kind = kind;
                    // The model just opened heads the recent files at once, however it was
                    // opened; a text handed over in memory has no file to open again.
                    if (!model_from_buffer) {
                        remember_opened_file();
                        remember_added_files();
                        remember_revisions();
                    }
                    if (!show_new_caption) {
                        const std::wstring shown = current_file_name;
                        current_file_name = previous;
                        update_caption(false);
                        current_file_name = shown;
                    }
                    opened = true;
                } else {
                    current_file_name = previous;
                    model_from_buffer = previous_from_buffer;
                    update_caption(false);
                    if (result != model_load_cancelled && result != model_path_refused && !reason_shown)
                        show_warning(message_unable_open_file, to_unicode(QString::fromStdWString(path)));
                }
            }
        }
    }
    // The plug-ins hear of the model once the load is over and its events flow again. Its
    // first picture was drawn before, without their marks (they had no ids of it yet): the
    // marks come in a frame of their own, not only once the user moves the view.
    if (announce) {
        plugin_container().notify_model_load();
        if (renderer().plugins->draws_between_passes()) renderer().redraw(false);
    }
    update_controls();
    run_waiting_opens();
    return opened;
}

int Tfrm_ifc_view::open_first_file(const std::wstring& path, bool* openings_limit_hit, const char* buffer,
                                   int buffer_size) {
    const auto opened_at = std::chrono::steady_clock::now();
    const auto seconds_since_open = [opened_at] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - opened_at).count();
    };
    const UnicodeString name = to_unicode(QString::fromStdWString(path));
    Ifc_File_Tree pending;
    relations_folder_ = relations_dump_folder();
    Project_Open_Result opened;
    const int cache = expand_open_request(name, pending, opened);
    if (cache == model_path_refused) return model_path_refused;
    std::vector<Splitted_Product>& split_products = opened.split_products;
    Ifc_Progress_Bar progress;
    // The first file is still among the pending ones: one file reads as one.
    progress.set_steps(std::max(static_cast<int>(pending.count()), 1), 6);
    // The plug-ins still read it while they are told the open model closes.
    const std::wstring closing_file_name = current_file_name;
    current_file_name.clear();
    update_caption(true);
    open_link().log_user_action(u"open file: ", name);
    load_start_ns = steady_now_ns();
    load_seconds_total = 0;

    Window_Load_Services services(*this);
    Model_Load_Options options = services.load_options();
    options.dump_folder = relations_folder_;
    auto model = std::make_unique<Ifc_Tree>();
    auto layers = std::make_unique<Lay_Tree>();
    const OpenGL::Vector3d saved_offset = global_model_offset;
    // A project comes back at the centre it was saved with, from its cache or from its files.
    if (opened.has_project_centre) global_model_offset = opened.project_centre;
    options.is_model = !opened.has_project_centre;
    options.keep_model_offset = opened.has_project_centre;
    cached_view_.reset();
    const bool from_cache = cache >= 0 && read_cached_model(cache, name, *model, opened);
    if (cache >= 0 && !from_cache) {
        model = std::make_unique<Ifc_Tree>();
        if (model_) model_->make_current();
    }
    Ifc_File_Node* first = from_cache ? nullptr : pending.take_first();
    if (!from_cache && first == nullptr) {
        global_model_offset = saved_offset;
        return model_load_failed;
    }
    if (first != nullptr) progress.show_reading_file(0, first->file.path);
    Model_Load_Report report;
    int result = from_cache ? model_load_ok : model_load_failed;
    if (!from_cache) {
        Ifc_File_Frame* saved_file = current_loading_file;
        current_loading_file = first;
        result =
            load_model(*model, first->file, options, &report, buffer, static_cast<std::size_t>(buffer_size));
        current_loading_file = saved_file;
    }
    if (openings_limit_hit != nullptr) *openings_limit_hit = report.geometry.skipped_cut;
    if (from_cache) {
        pending.clear();
    } else if (result == model_load_ok) {
        result = finish_first_file(*model, first, options);
        // What no spatial structure holds is offered as a log, as for every added file.
        if (result == model_load_ok) check_unreferenced_items(*model, true);
    } else {
        delete first;
    }
    // The view's lists of the new model are begun beside the rest of the open, unless a split to
    // apply again or files still to add change its meshes first: before the last progress call,
    // whose paints the lists' threads and the workers then do not wait for.
    const bool lists_ahead =
        result == model_load_ok && (from_cache || split_products.empty()) && pending.count() == 0;
    if (lists_ahead) renderer().begin_lists_ahead(*model);
    // A stop pressed after the geometry's last progress call (its bar full, the edges' text still
    // shown) waits in the queue until the bar is asked again: asked here, before the open model
    // goes, it still cancels the load.
    if (result == model_load_ok && !report_load_progress(100, true)) result = model_load_cancelled;
    if (result != model_load_ok) {
        if (lists_ahead) IfcRenderer::end_lists_ahead(model.get());
        check_unreferenced_items(*model, false);
        model.reset();
        global_model_offset = saved_offset;
        if (model_)
            model_->make_current();
        else
            clear_current_entity_table();
        return result;
    }
    // The question above was the last: the groups' trees, the model's install and its first
    // picture take seconds on a large model and ask nothing. Files still to load ask again.
    if (pending.count() == 0) grey_wait_windows_cancel();
    if (main_config->tree == CTT_STOREY) main_config->tree = CTT_STRUCTURE;
    // A first frame held for this load is drawn now (the model not yet in it), while the thread
    // compiles the lists.
    renderer().release_first_frame();
    model->make_current();
    build_group_trees(model.get(), layers.get(), false, true, services.group_tree_hooks());
    clear_current_entity_table();
    model->update_bounds();
    // A cached model holds its split products split already.
    if (!from_cache) reapply_split_products(&split_products, *model);
    // The new model is whole: only now does the one that was open go, still named by its path.
    current_file_name = closing_file_name;
    close_model();
    show_all_change_states();
    hide_comparison();
    undo_history().clear();
    // What the one before was shown with does not carry over: storeys together, standard colours.
    if (renderer().on_storey_spread) renderer().on_storey_spread(0, 0, 0);
    reset_color_source();
    current_file_name = path;
    loaded_model_path = path;
    // The rating's load time: from the open's start until the model is whole (read from its
    // file or its project's cache).
    renderer().note_load_time(seconds_since_open());
    set_model_tree(std::move(model), std::move(layers));
    renderer().apply_view_options();
    reset_view();
    // Fitted: the first frame's workers start beside the rest of the open and the lists.
    if (lists_ahead) renderer().make_workers_ahead();
    // The measure tab's read-out and its buttons follow the measurement the release cleared.
    if (measure_panel_ != nullptr) update_measure_results();
    update_caption(false);
    renderer().redraw();
    // The new model's first picture is drawn whole: the user waits for it as for the load.
    renderer().frame.whole_frame = 1;
    if (pending.count() > 0) {
        const Load_Files_Result rest = load_files(*model_, pending, options, false, &split_products);
        if (rest.result != model_load_ok) result = rest.result;
        // The load time is the whole open's, the files opened with the first one included.
        renderer().note_load_time(seconds_since_open());
        renderer().tell_model_rank();
        // The view was fitted to the first file alone: the files opened with it are shown as
        // one opened alone is, whole in the view (and in the plans' extent).
        if (model_) reset_view();
    }
    if (model_ && has_hidden_file(model_->files)) apply_file_visibility();
    // Coordinates are shown from the file's own origin (the build took the offset off every
    // coordinate), or from the one the project was saved with: a site 5,000 km out read (0, 0, 0)
    // at its corner, and a model opened after another kept the other's origin.
    renderer().coordinate_origin() = opened.has_coordinate_system
                                         ? opened.coordinate_system
                                         : OpenGL::Vector3d::scaled(global_model_offset, -1);
    if (cached_view_) apply_cache_view_settings(*cached_view_);
    if (model_ && cache == model_cache_stale) model_->project_changed = 1;
    if (cached_view_ || opened.has_coordinate_system) renderer().redraw();
    load_seconds_total += static_cast<double>(steady_now_ns() - load_start_ns) / 1e9;
    watch_loaded_files(*timer_file_mod);
    take_file_watch_baseline();
    draw_first_picture_under_wait_window(renderer());
    return result;
}

bool Tfrm_ifc_view::close_blocked_by_plugins() {
    Ifc_Plugin_Link& plugins = plugin_container();
    if (!plugins.can_clear_model()) return true;
    if (plugins.any_needs_save()) {
        if (show_warning(message_plugins_need_save, plugins.names_needing_save()) != message_result_ok)
            return true;
        plugins.clear_save_flags();
    }
    if (plugins.any_needs_tsf_save()) {
        const int answer = show_warning(message_plugins_need_project_save, plugins.names_needing_tsf_save());
        if (answer == message_result_cancel) return true;
        // A save that does not happen keeps the model and the plug-ins' requests.
        if (answer == message_result_ok && !save_current()) return true;
        plugins.clear_tsf_save_flags();
    }
    return false;
}

void Tfrm_ifc_view::close_model() {
    plugin_container().on_model_clear();
    set_model_tree(nullptr, nullptr);
}

void Tfrm_ifc_view::show_all_change_states() {
    change_state_mask = 511;
}

bool Tfrm_ifc_view::open_model_files(const std::vector<std::wstring>& paths) {
    if (paths.empty()) return true;
    if (paths.size() == 1) return open_file(paths.front(), nullptr, true);
    auto all = std::make_shared<bool>(true);
    // Behind a running open the files wait together, so that the others join the model the
    // first one makes and not the one open now.
    run_or_wait_for_open([this, paths, all] {
        const unsigned before = models_opened_;
        *all = open_file(paths.front(), nullptr, true);
        if (models_opened_ != before && model_)
            *all = add_model_files({paths.begin() + 1, paths.end()}, true) && *all;
    });
    return *all;
}

void Tfrm_ifc_view::btn_open_click() {
    // The dialog takes several names, as the add dialog does: a list typed in quotes into its
    // name field, or files picked together.
    open_model_files(choose_model_files(this, "txt_open_filter_tbp", true, current_file_name));
}

int Tfrm_ifc_view::visible_file_count() const {
    if (!model_) return 0;
    int count = 0;
    for (Smp_Node* n = model_->files.first(); n != nullptr; n = n->next_sibling())
        count += static_cast<Ifc_File_Node*>(n)->visible ? 1 : 0;
    return count;
}

bool Tfrm_ifc_view::loaded_file_path(int index, std::wstring& path) const {
    if (!model_ || index < 0) return false;
    for (Smp_Node* n = model_->files.first(); n != nullptr; n = n->next_sibling()) {
        auto* file = static_cast<Ifc_File_Node*>(n);
        if (!file->visible) continue;
        if (index-- == 0) {
            path = to_qstring(file->file.path).toStdWString();
            return true;
        }
    }
    return false;
}
