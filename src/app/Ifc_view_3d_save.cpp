// Saving what is open: Save and Save as write a project container, a further command the model
// cache beside the current file, and the questions before a model goes. Opening a container's
// model from its cache, and the watch on the loaded files' times with the reload.
#include "app/Ifc_view_3d.h"

#include "app/open_link.h"
#include "app/plugin_link.h"
#include "app/window_load_services.h"
#include "controls/save_folders.h"
#include "core/Localization.h"
#include "core/ifc_config.h"
#include "core/kv_file.h"
#include "core/progress_bar.h"
#include "core/ui_services.h"
#include "platform/exception.h"
#include "platform/folders.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/replaced_files.h"
#include "project/Storage_bim.h"
#include "project/file_watch.h"
#include "project/plugin_entries.h"
#include "project/project_container.h"
#include "project/project_files.h"
#include "project/project_reader.h"
#include "render/ifc_renderer.h"
#include "step/ifc_progress_bar.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/lay_tree.h"
#include "trees/model_file_loading.h"
#include "trees/split_products.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <array>
#include <iterator>
#include <memory>
#include <vector>

namespace {

constexpr int message_update_file = 27;
constexpr int message_save_error = 34;
constexpr int message_save_error_text = 35;
constexpr int message_newer_in_container = 39;
constexpr int message_tsf_not_saved = 61;
constexpr int message_tsf_changed = 62;
constexpr int message_first_wait_text = 14;

UnicodeString unicode(const std::wstring& s) {
    return to_unicode(QString::fromStdWString(s));
}
std::wstring wide(const UnicodeString& s) {
    return to_qstring(s).toStdWString();
}

// The text of key with its "%s" places filled in order.
UnicodeString filled(const char* key, std::initializer_list<UnicodeString> values) {
    std::u16string text = program_texts.get(key).str();
    for (const UnicodeString& value : values) {
        const auto at = text.find(u"%s");
        if (at == std::u16string::npos) break;
        text.replace(at, 2, value.str());
    }
    return UnicodeString(text);
}

// The hourglass while a save runs; the cursor comes back on every way out.
class Wait_Cursor {
public:
    Wait_Cursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Wait_Cursor() { QGuiApplication::restoreOverrideCursor(); }
    Wait_Cursor(const Wait_Cursor&) = delete;
    Wait_Cursor& operator=(const Wait_Cursor&) = delete;
};

// The program's file watch: one for the whole run, kept from model to model.
File_Watch_State& watch_state() {
    static File_Watch_State state;
    return state;
}

// What the user reads when the folder chosen for a save takes no file.
UnicodeString folder_refused_text(const UnicodeString& folder) {
    if (program_texts.contains("txt_save_folder_not_writable"))
        return filled("txt_save_folder_not_writable", {folder});
    return UnicodeString(u"Nothing can be written in the folder \"") + folder +
           UnicodeString(u"\". The project was not saved: choose another folder.");
}

// Captions first to first + count - 1 of a save question's buttons under key, "|"-separated as
// the box takes them (the language files separate them by ";"); fallback while the table lacks it.
UnicodeString save_question_captions(const char* key, const char* fallback, int first, int count) {
    const QString all =
        program_texts.contains(key) ? to_qstring(program_texts.get(key)) : QString::fromUtf8(fallback);
    return to_unicode(all.split(QLatin1Char(';')).mid(first, count).join(QLatin1Char('|')));
}

// The changed-project question's Save, Save as and Don't save.
UnicodeString changed_project_captions(int first, int count) {
    return save_question_captions("txt_save_save_as_dont_save", "Save;Save as;Don't save", first, count);
}

int64_t modification_time(const UnicodeString& path) {
    int64_t seconds = 0;
    return file_modification_time(path, seconds) ? seconds : 0;
}

// What a save changes in the window's model, put back when the save wrote a copy:
// the unsaved-change flags and each record's shown name and container entry.
class Kept_Window_State {
public:
    Kept_Window_State(Ifc_Tree& model, bool saves_own_file) : model_(saves_own_file ? nullptr : &model) {
        if (model_ == nullptr) return;
        changed_ = model.changed;
        project_changed_ = model.project_changed;
        for (Ifc_File_Node* file : records_in_order(model.files))
            records_.push_back({file, file->display_name, file->file.container_entry});
    }
    ~Kept_Window_State() {
        if (model_ == nullptr) return;
        model_->changed = changed_;
        model_->project_changed = project_changed_;
        for (const Record& r : records_) {
            r.file->display_name = r.display_name;
            r.file->file.container_entry = r.container_entry;
        }
    }
    Kept_Window_State(const Kept_Window_State&) = delete;
    Kept_Window_State& operator=(const Kept_Window_State&) = delete;

private:
    struct Record {
        Ifc_File_Node* file;
        UnicodeString display_name;
        UnicodeString container_entry;
    };
    Ifc_Tree* model_;
    std::uint8_t changed_ = 0;
    std::uint8_t project_changed_ = 0;
    std::vector<Record> records_;
};

} // namespace

void Tfrm_ifc_view::bind_save_commands() {
    for (const char* name : {"btn_save_tsf", "btn_save_project"})
        if (Bar_Item* b = find_item(QString::fromLatin1(name)))
            connect(b, &QAction::triggered, this, [this] { btn_save_tsf_click(); });
    for (const char* name : {"btn_save_as_tsf", "btn_save_project_as"})
        if (Bar_Item* b = find_item(QString::fromLatin1(name)))
            connect(b, &QAction::triggered, this, [this] { btn_save_as_tsf_click(); });
    connect(timer_file_mod, &QTimer::timeout, this, [this] { timer_file_modTimer(); });
}

void Tfrm_ifc_view::btn_save_tsf_click() {
    if (save_current()) plugin_container().clear_tsf_save_flags();
}

void Tfrm_ifc_view::btn_save_as_tsf_click() {
    if (save_tsf_as()) plugin_container().clear_tsf_save_flags();
}

bool Tfrm_ifc_view::save_current() {
    const UnicodeString path = unicode(current_file_name);
    if (opened_file_kind == model_kind_tsf) {
        // Container changes count as well: a hidden file or a rename must be saved too.
        const bool changes = model_ && (model_->changed || model_->project_changed);
        if (!changes && !plugin_container().any_needs_tsf_save()) return false;
    } else if (upper_extension(path) != UnicodeString(u".TSF")) {
        return save_tsf_as();
    }
    Progress_Bar bar(0, true, message_first_wait_text);
    return save_tsf(current_file_name, &bar, true);
}

bool Tfrm_ifc_view::save_tsf_as() {
    return save_tsf_as_outcome() == Save_Outcome::saved;
}

Tfrm_ifc_view::Save_Outcome Tfrm_ifc_view::save_tsf_as_outcome() {
    if (!model_) return Save_Outcome::cancelled;
    const UnicodeString current = unicode(current_file_name);
    // The model's own folder is proposed when a project can be written there; a chosen folder that
    // takes no file is told before anything is written, and the dialog comes again.
    const Save_Path_Choice choice = choose_path_in_writable_folder(
        current.is_empty() ? UnicodeString(u"project.TSF") : with_extension(current, u".TSF"),
        [](const UnicodeString& offered) {
            return ui_services().choose_save_path(offered, UnicodeString(u"TSF"));
        },
        [](const UnicodeString& folder) {
            ui_services().show_error_box(folder_refused_text(folder), program_texts.get("txt_ifc"));
        });
    // The same refused path once more: the save cannot be made where the user wants it.
    if (choice.refused_again) return Save_Outcome::failed;
    if (choice.path.is_empty()) return Save_Outcome::cancelled;
    const UnicodeString& chosen = choice.path;
    Progress_Bar bar(static_cast<int>(model_->count() + model_->entities.count()), true,
                     message_first_wait_text);
    return save_tsf(wide(chosen), &bar, true) ? Save_Outcome::saved : Save_Outcome::failed;
}

bool Tfrm_ifc_view::save_tsf(const std::wstring& path, Progress_Bar* bar, bool adopt) {
    if (!model_) return false;
    bool saved = false;
    {
        const Model_Save_Hold hold;
        saved = save_held_model(path, bar, adopt);
    }
    // A model replaced while the save held it goes only now.
    if (!model_save_held()) held_models_.clear();
    return saved;
}

bool Tfrm_ifc_view::save_held_model(const std::wstring& path, Progress_Bar* bar, bool adopt) {
    const Wait_Cursor cursor;
    // The extension as the user typed it ("x.tsf" stays so); another one, or none, becomes ".TSF".
    const UnicodeString typed = unicode(path);
    const UnicodeString target =
        upper_extension(typed) == UnicodeString(u".TSF") ? typed : with_extension(typed, u".TSF");
    // File names differ by case here: "x.tsf" beside "x.TSF" is another file.
    const bool replaces_open = unicode(current_file_name) == target && opened_file_kind == model_kind_tsf;
    // A copy elsewhere leaves the window as it was: its file, its unsaved changes
    // and the records' names and entries in the open container.
    const Kept_Window_State kept(*model_, adopt || replaces_open);
    try {
        write_container(wide(target), bar);
    } catch (const Exception& e) {
        show_warning(message_save_error_text, e.message());
        return false;
    } catch (const std::exception& e) {
        show_warning(message_save_error_text, UnicodeString::from_utf8(e.what()));
        return false;
    } catch (...) {
        show_warning(message_save_error);
        return false;
    }
    // Only a container written whole becomes the current file.
    if (adopt || replaces_open) {
        adopt_container_path(wide(target), replaces_open);
        opened_file_kind = model_kind_tsf;
        // Every plug-in had its turn to store its files in the project just written.
        plugin_container().clear_tsf_save_flags();
    }
    note_container_time();
    return true;
}

void Tfrm_ifc_view::write_container(const std::wstring& path, Progress_Bar* bar) {
    if (bar != nullptr) bar->set_text(message_tsf_add_files);
    Project_Save_Request request;
    request.model = model_.get();
    request.open_container = unicode(current_file_name);
    request.relations_folder = model_relations_folder();
    request.use_geometry_cache = main_config->use_geometry_cache;
    request.coordinate_system = renderer().coordinate_origin();
    request.view_settings = cache_view_settings();
    request.plugins = plugin_container().project_entries();
    request.bar = bar;
    write_project_container_file(request, unicode(path));
    model_->changed = 0;
    model_->project_changed = 0;
    // Damaged plug-in entries of the container open before are not carried into the new one.
    if (request.plugins != nullptr) {
        const std::vector<UnicodeString> left_out = request.plugins->take_left_out_entries();
        if (!left_out.empty()) {
            std::u16string names;
            for (const UnicodeString& name : left_out)
                names += u"\n" + name.str();
            ui_services().show_error_box(
                UnicodeString(u"The project was saved without these damaged entries of "
                              u"plug-in data from \"") +
                    request.open_container + UnicodeString(u"\":") + UnicodeString(names),
                program_texts.get("txt_ifc"));
        }
    }
}

void Tfrm_ifc_view::adopt_container_path(const std::wstring& path, bool delete_hidden) {
    remember_opened_file();
    current_file_name = path;
    loaded_model_path = path;
    // A model read from memory has its file now: the container.
    model_from_buffer = false;
    // The container just written holds every record's entry, the hidden files' too: they read
    // from it as well, so that a later save needs nothing of the file they came from (a project
    // saved as another, the first then moved or deleted, saved again).
    for (Ifc_File_Node* file : records_in_order(model_->files))
        file->file.path = unicode(path);
    // The hidden files stay listed after a save over the open container: their models are in the
    // model still, and their products read their records (the new container holds them too).
    (void)delete_hidden;
    update_caption(false);
}

void Tfrm_ifc_view::note_container_time() {
    if (!model_ || model_->files.first_file() == nullptr) return;
    Ifc_File_Node& first = *model_->files.first_file();
    const int64_t time = modification_time(first.file.path);
    note_seen_time(watch_state(), first.file.path, time);
    watch_state().armed = true;
}

void Tfrm_ifc_view::btn_save_tss_click() {
    if (!model_ || current_file_name.empty()) return;
    const UnicodeString target = with_extension(unicode(current_file_name), u".tss");
    if (!save_tss(target, false))
        show_warning(message_save_error_text, filled("txt_save_tss_not_whole", {target}));
}

bool Tfrm_ifc_view::save_tss(const UnicodeString& target, bool with_view_settings, Progress_Bar* bar) {
    if (!model_ || target.is_empty()) return false;
    const Model_Save_Hold hold;
    const UnicodeString temp = make_temp_file_beside(target);
    const int handle = create_model_cache_file(temp);
    if (handle < 0) {
        if (!temp.is_empty()) remove_file(temp);
        return false;
    }
    // The stand-alone cache is no project save: the model keeps its unsaved changes.
    const uint8_t changed = model_->changed;
    bool written = false;
    try {
        written = write_model_cache(handle, *model_, bar);
        if (written && with_view_settings) write_view_settings(handle, cache_view_settings());
    } catch (const std::exception&) {
        written = false;
    }
    model_->changed = changed;
    // The writes stick at their first failure; the close tells of it (and of its own).
    const bool closed = kvfh_close(handle) == 1;
    if (!written || !closed || !sync_file(temp) || !rename_over(temp, target)) {
        remove_file(temp);
        return false;
    }
    return true;
}

bool Tfrm_ifc_view::ask_save_model() {
    if (!model_) return true;
    // A save the user asked for that did not happen keeps the model and its changes, as Cancel
    // does: the write failed (it told why), the folder takes no file, or the save dialog was
    // cancelled. Going on would lose what was to be saved.
    if (opened_file_kind == model_kind_tsf) {
        bool saved = true;
        if (model_->project_changed) {
            // Save, Save as, Don't save (which lets the changes go) and Cancel, which keeps them
            // and the window, as Esc and closing the box do.
            const int answer = show_warning_with_cancel(message_tsf_changed, changed_project_captions(0, 2),
                                                        changed_project_captions(2, 1));
            if (answer == message_result_cancel) return false;
            if (answer == message_result_ok) {
                Progress_Bar bar(0, true, message_first_wait_text);
                saved = save_tsf(current_file_name, &bar, true);
            } else if (answer == message_result_no) {
                saved = save_tsf_as_outcome() == Save_Outcome::saved;
            }
        }
        if (!saved) return false;
        if (model_) model_->project_changed = 0;
        return true;
    }
    if (!model_->changed) return true;
    // Save offers the save as, Don't save lets the changes go; Cancel (or Esc, or closing the box)
    // keeps the model and its changes, and the window with them.
    const int answer = show_warning_with_cancel(
        message_tsf_not_saved, save_question_captions("txt_save_dont_save", "Save;Don't save", 0, 2),
        UnicodeString());
    if (answer == message_result_cancel) return false;
    if (answer == message_result_ok) return save_tsf_as_outcome() == Save_Outcome::saved;
    return answer == message_result_no;
}

bool Tfrm_ifc_view::has_unsaved_work() const {
    if (!model_) return false;
    return opened_file_kind == model_kind_tsf ? model_->project_changed != 0 : model_->changed != 0;
}

bool Tfrm_ifc_view::confirm_restart_with_unsaved_work() {
    if (!has_unsaved_work()) return true;
    // The restart would close the model: the user saves first, lets the changes go, or stays.
    QMessageBox box(QMessageBox::Question, to_qstring(program_texts.get("txt_language_restart_caption")),
                    to_qstring(program_texts.get("txt_language_restart_unsaved")), QMessageBox::NoButton,
                    this);
    QPushButton* save =
        box.addButton(to_qstring(program_texts.get("txt_language_restart_save")), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(to_qstring(program_texts.get("txt_language_restart_discard")),
                                         QMessageBox::DestructiveRole);
    QPushButton* stay =
        box.addButton(to_qstring(program_texts.get("txt_language_restart_cancel")), QMessageBox::RejectRole);
    box.setDefaultButton(stay);
    box.setEscapeButton(stay);
    box.exec();
    if (box.clickedButton() == save) {
        const bool saved = save_current();
        return saved && !has_unsaved_work();
    }
    if (box.clickedButton() == discard) {
        // Let go: the close that follows does not ask again.
        if (model_) model_->changed = model_->project_changed = 0;
        return true;
    }
    return false;
}

UnicodeString Tfrm_ifc_view::model_relations_folder() const {
    return relations_folder_;
}

namespace {

// The colour chooser's switches, kept in their items' pictures: force styled-item, material and
// layer colour, prevent mapped-item colour.
constexpr const char* colour_switch_items[] = {"btn_multi_color_styled_item", "btn_multi_color_material",
                                               "btn_multi_color_layer_with_style",
                                               "btn_multi_color_skip_mapped_item"};
// The widest perspective a camera takes, in degrees.
constexpr uint16_t largest_field_of_view = 170;

} // namespace

Cache_View_Settings Tfrm_ifc_view::cache_view_settings() {
    Cache_View_Settings v;
    IfcRenderer& r = renderer();
    v.coordinate_centre = r.coordinate_origin();
    v.transparency_unselected = r.view_options.colours.opaque_alpha;
    v.transparency_selected = r.view_options.colours.transparent_alpha;
    v.field_of_view = static_cast<uint16_t>(static_cast<int>(r.camera.field_of_view));
    v.oblique = r.camera.oblique != 0;
    v.tree = static_cast<uint8_t>(main_config->tree);
    v.view_mode = main_config->view_mode;
    bool* const switches[] = {&v.force_styled, &v.force_material, &v.force_layer, &v.prevent_mapped};
    for (std::size_t i = 0; i < std::size(colour_switch_items); ++i)
        if (const Bar_Item* b = find_item(QString::fromLatin1(colour_switch_items[i])))
            *switches[i] = is_check_button_on(*b);
    if (model_) {
        for (int i = 0; i < 3; ++i)
            v.storey_spread[i] = model_->storey_offsets[i];
        v.storey_merge = static_cast<uint8_t>(model_->storey_merge);
        v.classification_mode = model_->user_classification;
        v.material_colours = model_->colour_conflicts.material;
        v.layer_colours = model_->colour_conflicts.layer;
        v.styled_colours = model_->colour_conflicts.styled;
    }
    if (layer_trees_ && layer_trees_->classifications_root != nullptr)
        v.open_classification_rows = expanded_rows_below(*layer_trees_->classifications_root);
    return v;
}

void Tfrm_ifc_view::apply_cache_view_settings(const Cache_View_Settings& v) {
    IfcRenderer& r = renderer();
    r.coordinate_origin() = v.coordinate_centre;
    set_transparency_bars(v.transparency_unselected, v.transparency_selected);
    // The camera as it was saved, then the kind of view: the model was installed in 3D. Values no
    // view has (a damaged or foreign cache) leave what the window shows.
    if (v.field_of_view <= largest_field_of_view) set_field_of_view(v.field_of_view);
    r.camera.oblique = v.oblique ? 1 : 0;
    if (v.view_mode == 1) {
        store_camera();
        r.camera.oblique = 0;
        main_config->view_mode = 1;
    } else if (v.view_mode == 2) {
        main_config->view_mode = 2;
        show_plans();
    } else {
        main_config->view_mode = 0;
    }
    show_colour_switches({v.force_styled, v.force_material, v.force_layer, v.prevent_mapped});
    // The storeys list was made by the mode the model opened with: one saved otherwise (the
    // revisions merged into their files, say) makes it again.
    bool merge_changed = false;
    if (model_) {
        for (int i = 0; i < 3; ++i)
            model_->storey_offsets[i] = v.storey_spread[i];
        merge_changed = v.storey_merge <= storey_merge_dont_merge && model_->storey_merge != v.storey_merge;
        if (v.storey_merge <= storey_merge_dont_merge) model_->storey_merge = v.storey_merge;
        model_->colour_conflicts = {v.material_colours, v.layer_colours, v.styled_colours};
        show_color_sources();
    }
    // The structure panel shows the saved tree, by the saved classification.
    const bool classification_changed = model_ && model_->user_classification != v.classification_mode;
    if (model_) model_->user_classification = v.classification_mode;
    const bool known_tree = v.tree <= CTT_APPROVALS;
    const bool tree_changed = known_tree && main_config->tree != static_cast<CFG_TREE_type>(v.tree);
    if (known_tree) main_config->tree = static_cast<CFG_TREE_type>(v.tree);
    if (classification_changed)
        rebuild_derived_trees();
    else if (merge_changed)
        rebuild_storey_tree();
    // The classification rows the user had open, in the branch as it now stands.
    const bool open_rows =
        !v.open_classification_rows.empty() && layer_trees_ && layer_trees_->classifications_root != nullptr;
    if (open_rows) expand_rows_below(*layer_trees_->classifications_root, v.open_classification_rows);
    if (classification_changed || tree_changed)
        arrange_tree_panel();
    else if (open_rows && main_config->tree == CTT_CLASSIFICATIONS)
        fill_structure_grid();
    apply_view_settings();
    update_controls();
}

void Tfrm_ifc_view::show_colour_switches(const std::array<bool, 4>& on) {
    // Where the ribbon has the colour chooser: the force items and the mapped-item check show the
    // switches, the standard item shows that none is on and the sub-menu that one is.
    const auto show = [this](const char* name, int pair, bool chosen) {
        if (Bar_Item* b = find_item(QString::fromLatin1(name))) {
            b->ImageIndex = pair;
            set_check_button(*b, chosen);
        }
    };
    for (std::size_t i = 0; i < 3; ++i)
        show(colour_switch_items[i], 2, on[i]);
    show(colour_switch_items[3], 0, on[3]);
    apply_colour_switches();
}

void Tfrm_ifc_view::remember_dock_rectangle() {
    // The screen rectangle of the structure panel, floating or docked, where the next undocking
    // puts it. Qt's geometry has no frame on either side, so it is stored as it is.
    if (pnl_float == nullptr || !pnl_float->isVisible()) return;
    const QRect g = pnl_float->isWindow() ? pnl_float->geometry()
                                          : QRect(pnl_float->mapToGlobal(QPoint(0, 0)), pnl_float->size());
    main_config->DockLeft = g.left();
    main_config->DockTop = g.top();
    main_config->DockRight = g.right() + 1;
    main_config->DockBottom = g.bottom() + 1;
}

int Tfrm_ifc_view::expand_open_request(const UnicodeString& path, Ifc_File_Tree& pending,
                                       Project_Open_Result& opened) {
    Project_Open_Options options;
    options.use_geometry_cache = main_config->use_geometry_cache;
    options.always_use_newer = main_config->always_use_newer_in_tsf;
    options.ask_use_newer = [](const UnicodeString& paths) {
        return show_warning(message_newer_in_container, paths) == message_result_ok;
    };
    options.relations_folder = relations_folder_;
    const int state = open_model_path(path, pending, opened, options);
    if (!opened.error.is_empty()) {
        ui_services().show_error_box(filled("txt_project_cannot_open", {path, opened.error}),
                                     program_texts.get("txt_ifc"));
        return model_path_refused;
    }
    if (!opened.cache_refusal.is_empty())
        ui_services().show_error_box(filled("txt_cache_not_used", {path, opened.cache_refusal}),
                                     program_texts.get("txt_ifc"));
    // The models open without the relations dumps refused: the user is told which and why.
    if (!opened.relations_refusals.is_empty())
        ui_services().show_error_box(filled("txt_relations_left_out", {path, opened.relations_refusals}),
                                     program_texts.get("txt_ifc"));
    return state;
}

bool Tfrm_ifc_view::read_cached_model(int handle, const UnicodeString& path, Ifc_Tree& model,
                                      const Project_Open_Result& opened) {
    const Cache_Read_Result read = read_model_cache(handle, model, opened.cache_checksum);
    kvfh_close(handle);
    if (!read.ok) {
        // One message, then the models are read from their entries.
        ui_services().show_error_box(filled("txt_cache_not_used", {path, read.error}),
                                     program_texts.get("txt_ifc"));
        return false;
    }
    // The models are shown from the cache; a model entry reading would find damaged is told all
    // the same, as it is when the models are read from their entries.
    if (!opened.damaged_entries.is_empty())
        ui_services().show_error_box(filled("txt_project_entries_damaged", {path, opened.damaged_entries}),
                                     program_texts.get("txt_ifc"));
    // The cache names each model's file as it was when the cache was written (the model's outside
    // file, or the container the project was saved from, with no entry or that one's entry); the
    // models are read from the container opened, the hidden ones too, from the entry the save gave
    // each (its display name), as when they are read from the container's entries.
    for (Ifc_File_Node* file : records_in_order(model.files)) {
        file->file.path = path;
        file->file.container_entry = file->display_name;
    }
    unlink_hidden_models(model);
    cached_view_ = read.view;
    return true;
}

std::vector<Watched_File> Tfrm_ifc_view::watched_files() const {
    std::vector<Watched_File> files;
    if (!model_) return files;
    for (Smp_Node* f = model_->files.first(); f != nullptr; f = f->next_sibling()) {
        auto* record = static_cast<Ifc_File_Node*>(f);
        Watched_File watched{record->file.path, record->display_name, {}};
        for (Smp_Node* r = f->first_child(); r != nullptr; r = r->next_sibling())
            watched.revisions.push_back(static_cast<Ifc_File_Node*>(r)->file.path);
        files.push_back(std::move(watched));
    }
    return files;
}

void Tfrm_ifc_view::take_file_watch_baseline() {
    if (current_file_name.empty() || !model_) return;
    Refresh_file_date watch(modification_time);
    watch.copy_files(watched_files());
    watch.take_baseline(watch_state());
}

void Tfrm_ifc_view::timer_file_modTimer() {
    const bool again = main_config->file_refresh_time != 0;
    if (again) timer_file_mod->setInterval(main_config->file_refresh_time * 1000);
    if (current_file_name.empty() || !model_) return;
    Refresh_file_date watch(modification_time);
    watch.copy_files(watched_files());
    timer_file_mod->stop();
    const bool reload = watch.check(
        watch_state(), [](const UnicodeString& name) { return show_warning(message_update_file, name); });
    if (reload) reload_files(watch);
    if (again) timer_file_mod->start();
}

void Tfrm_ifc_view::reload_files(const Refresh_file_date& watch) {
    const std::vector<Watched_File>& files = watch.files();
    if (files.empty()) return;
    if (!watch.watches_list()) {
        open_file(wide(files.front().path), nullptr, true);
        return;
    }
    if (!open_file(wide(files.front().path), nullptr, true) || !model_) return;
    std::vector<std::wstring> revisions;
    for (const UnicodeString& r : files.front().revisions)
        revisions.push_back(wide(r));
    if (!revisions.empty()) add_revision_files(revisions, nullptr);
    // Every other file comes back with its own revisions too.
    if (files.size() > 1) add_watched_files({files.begin() + 1, files.end()});
}

void Tfrm_ifc_view::add_watched_files(const std::vector<Watched_File>& files) {
    run_or_wait_for_open([this, files] {
        if (!model_) return;
        if (model_->build_state.being_built()) {
            model_->build_state.run_or_wait([this, files] { add_watched_files(files); });
            return;
        }
        Ifc_File_Tree pending;
        std::vector<Splitted_Product> split_products;
        Ifc_Progress_Bar progress(static_cast<int>(files.size()));
        for (const Watched_File& watched : files) {
            if (watched.revisions.empty()) {
                open_link().open_model_path(watched.path, pending, split_products);
                continue;
            }
            Ifc_File_Node* file = new_file_record(watched.path);
            pending.insert(file);
            for (const UnicodeString& revision : watched.revisions)
                pending.insert(new_file_record(revision), file);
        }
        if (pending.count() == 0) return;
        Window_Load_Services services(*this);
        load_files(*model_, pending, services.load_options(), true, &split_products);
        remember_added_files();
        remember_revisions();
        update_controls();
    });
}
