// Files, revisions and comparison commands: adding model files and revisions to the open
// model, the recent-file lists, the list of loaded files and the comparison window.
#include "app/Ifc_view_3d.h"

#include "app/open_link.h"
#include "app/plugin_link.h"
#include "app/window_load_services.h"
#include "controls/Kv_tree_grid.h"
#include "core/Localization.h"
#include "core/ifc_config.h"
#include "core/kv_config_list.h"
#include "core/ui/last_opened_files.h"
#include "core/ui_services.h"
#include "model/product/ifc_product.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon.h"
#include "project/project_files.h"
#include "project/project_reader.h"
#include "render/ifc_renderer.h"
#include "step/ifc_progress_bar.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/lay_tree.h"
#include "trees/model_file_loading.h"
#include "trees/property_filling.h"
#include "trees/revisions.h"
#include "trees/split_products.h"
#include "trees/ui/Ifc_revsion_list.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QFileIconProvider>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeView>

#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace {

constexpr int message_file_not_found = 2;
constexpr int message_disable_cut_limit = 55;
// The remembered answer on large cuts (0: ask each time).
constexpr int8_t max_cut_always = 6;
constexpr int8_t max_cut_never = 7;
constexpr uint32_t default_cut_face_limit = 32000;

bool is_model_file_name(const UnicodeString& path) {
    const int kind = file_kind_from_extension(to_qstring(path).toStdWString());
    return kind == model_kind_ifc || kind == model_kind_ifczip;
}

// Through Qt, which takes a name's characters as UTF-8 whatever the locale: a wide string turned
// into a std::filesystem::path goes through the C++ locale, which refuses any character beyond
// ASCII by throwing.
bool file_exists(const std::wstring& path) {
    return QFileInfo(QString::fromStdWString(path)).isFile();
}

void put_in_front(KV_config_list& list, const UnicodeString& path) {
    list.add(path);
}

// Commands that change the model wait while it is being built (a wait window pumps messages).
void when_model_is_free(Ifc_Tree* model, std::function<void()> command) {
    if (model == nullptr)
        command();
    else
        model->build_state.run_or_wait(std::move(command));
}

// A recent entry whose file is gone says so (and leaves its list).
bool recent_file_exists(const std::wstring& path) {
    if (file_exists(path)) return true;
    show_warning(message_file_not_found, to_unicode(QString::fromStdWString(path)));
    return false;
}

} // namespace

namespace {

// The folder a file dialog opens in: that of the open file, else that of the newest file of the
// recent lists whose folder is still there, else the dialog's own choice (empty).
QString start_folder(const std::wstring& current_file) {
    std::vector<QString> candidates;
    if (!current_file.empty()) candidates.push_back(QString::fromStdWString(current_file));
    if (main_config != nullptr)
        for (const KV_config_list* list : {&main_config->ostatnio_otwarte, &main_config->last_added_files})
            if (list->count() > 0) candidates.push_back(to_qstring((*list)[0]));
    for (const QString& path : candidates) {
        const QFileInfo file(path);
        if (file.absoluteDir().exists()) return file.absolutePath();
    }
    return {};
}

} // namespace

// The detail view of the toolkit's own dialog gives the name what the size, type and date
// columns leave, and those their whole texts (their default widths cut them).
static void show_file_columns_whole(QFileDialog& dialog) {
    dialog.setViewMode(QFileDialog::Detail);
    dialog.resize(std::max(dialog.width(), 900), std::max(dialog.height(), 560));
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (view == nullptr) return;
    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

namespace {

// The type column of the dialog names the files this program opens by what they are to it: a
// project is a zip archive inside, which is all the desktop's type database knows of it.
class Model_File_Types : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override {
        if (info.isFile()) {
            const char* key = nullptr;
            switch (file_kind_from_extension(info.fileName().toStdWString())) {
            case model_kind_ifc:
                key = "txt_file_type_ifc";
                break;
            case model_kind_ifczip:
                key = "txt_file_type_ifczip";
                break;
            case model_kind_tsf:
            case model_kind_tbp:
                key = "txt_file_type_project";
                break;
            default:
                break;
            }
            if (key != nullptr && program_texts.contains(key)) return to_qstring(program_texts.get(key));
        }
        return QFileIconProvider::type(info);
    }
};

} // namespace

std::vector<std::wstring> choose_model_files(QWidget* owner, const char* filter_key, bool several,
                                             const std::wstring& current_file) {
    // Made before the dialog and gone after it: the dialog's listing thread asks it.
    Model_File_Types types;
    QFileDialog dialog(owner);
    dialog.setIconProvider(&types);
    if (const QString folder = start_folder(current_file); !folder.isEmpty()) dialog.setDirectory(folder);
    dialog.setObjectName(QStringLiteral("dlg_open"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setNameFilter(to_qstring(program_texts.get(filter_key)));
    show_file_columns_whole(dialog);
    std::vector<std::wstring> paths;
    if (dialog.exec() != QDialog::Accepted) return paths;
    for (const QString& file : dialog.selectedFiles())
        paths.push_back(file.toStdWString());
    return paths;
}

int Ifc_Open_Link::open_model_path(const UnicodeString& path, Ifc_File_Tree& pending,
                                   std::vector<Splitted_Product>& split_products) {
    Project_Open_Result opened;
    Project_Open_Options options;
    options.use_geometry_cache = false;
    ::open_model_path(path, pending, opened, options);
    if (!opened.error.is_empty()) {
        ui_services().show_error_box(opened.error, program_texts.get("txt_ifc"));
        return model_path_refused;
    }
    split_products = std::move(opened.split_products);
    return model_cache_none;
}

namespace {
Ifc_Open_Link silent_open_link;
Ifc_Open_Link* installed_open_link = nullptr;
} // namespace

Ifc_Open_Link& open_link() {
    return installed_open_link != nullptr ? *installed_open_link : silent_open_link;
}

Ifc_Open_Link* install_open_link(Ifc_Open_Link* link) {
    Ifc_Open_Link* previous = installed_open_link;
    installed_open_link = link;
    return previous;
}

void Tfrm_ifc_view::remember_opened_file() {
    // A model read from memory (a plug-in's text) names no file to open again.
    if (current_file_name.empty() || model_from_buffer) return;
    put_in_front(main_config->ostatnio_otwarte, to_unicode(QString::fromStdWString(current_file_name)));
    store_recent_lists(*main_config);
}

void Tfrm_ifc_view::remember_added_files() {
    if (!model_) return;
    const Smp_Node* first = model_->files.first();
    for (const Smp_Node* n = first != nullptr ? first->next_sibling() : nullptr; n != nullptr;
         n = n->next_sibling())
        if (const auto* file = static_cast<const Ifc_File_Node*>(n); is_model_file_name(file->file.path))
            put_in_front(main_config->last_added_files, file->file.path);
    store_recent_lists(*main_config);
}

void Tfrm_ifc_view::remember_revisions() {
    if (!model_) return;
    for (Smp_Node* n = model_->files.first(); n != nullptr; n = n->next())
        if (const auto* file = static_cast<const Ifc_File_Node*>(n);
            file->revision_number > 0 && is_model_file_name(file->file.path))
            put_in_front(main_config->last_revisions, file->file.path);
    store_recent_lists(*main_config);
}

bool Tfrm_ifc_view::open_recent_file(const std::wstring& path) {
    if (!recent_file_exists(path)) return true;
    const uint32_t limit = openings_cut_limit;
    openings_cut_limit = main_config->dont_show_yes_no_max_cut == max_cut_always ? 0 : default_cut_face_limit;
    bool limit_hit = false;
    const bool opened = open_file(path, &limit_hit, true);
    openings_cut_limit = limit;
    // The save question kept the open model: the file was not read, and its entry stays.
    if (!opened && open_kept_open_model_) return false;
    if (!opened || !limit_hit || main_config->dont_show_yes_no_max_cut == max_cut_never) return true;
    bool dont_ask = false;
    const bool again = main_config->dont_show_yes_no_max_cut == max_cut_always ||
                       show_warning_check(message_disable_cut_limit, dont_ask) == message_result_ok;
    if (!again) {
        if (dont_ask) main_config->dont_show_yes_no_max_cut = max_cut_never;
        return true;
    }
    if (dont_ask) main_config->dont_show_yes_no_max_cut = max_cut_always;
    openings_cut_limit = 0;
    open_file(path, nullptr, true);
    // A ticked box lifts the limit for the rest of the run.
    if (!dont_ask) openings_cut_limit = limit;
    return true;
}

bool Tfrm_ifc_view::add_recent_file(const std::wstring& path) {
    if (!recent_file_exists(path)) return true;
    return !add_model_files({path});
}

bool Tfrm_ifc_view::add_recent_revision(const std::wstring& path) {
    if (!recent_file_exists(path)) return true;
    return !add_revision_files({path}, nullptr);
}

bool Tfrm_ifc_view::add_model_files(const std::vector<std::wstring>& paths, bool fit_view) {
    if (paths.empty()) return true;
    auto added = std::make_shared<bool>(true);
    run_or_wait_for_open([this, paths, added, fit_view] { *added = add_files_now(paths, fit_view); });
    return *added;
}

bool Tfrm_ifc_view::add_files_now(const std::vector<std::wstring>& paths, bool fit_view) {
    // Without a model the first file opens it.
    if (!model_) {
        bool all = open_file(paths.front(), nullptr, true);
        if (paths.size() > 1 && model_) all = add_model_files({paths.begin() + 1, paths.end()}, true) && all;
        return all;
    }
    if (model_->build_state.being_built()) {
        when_model_is_free(model_.get(), [this, paths, fit_view] { add_model_files(paths, fit_view); });
        return true;
    }
    Held_Failure_Message held;
    Load_Files_Result result;
    bool any = false;
    {
        Ifc_File_Tree pending;
        std::vector<Splitted_Product> split_products;
        Ifc_Progress_Bar progress(static_cast<int>(paths.size()));
        for (const std::wstring& path : paths)
            open_link().open_model_path(to_unicode(QString::fromStdWString(path)), pending, split_products);
        if (has_hidden_file(pending)) {
            // Hidden files of an added project are shown once they are in.
            for (Ifc_File_Node* file : records_in_order(pending))
                file->visible = 1;
        }
        any = pending.count() > 0;
        if (any) {
            Window_Load_Services services(*this);
            result = load_files(*model_, pending, services.load_options(), true, &split_products);
        }
    }
    // The wait window has closed: one box says why the files that failed were not added.
    held.release_and_show();
    if (!any) return false;
    // Opened with the first file, the others are shown as one file opened alone is: the view,
    // fitted to the first, is fitted to them all. A file added to an open model may lie far from
    // it (site coordinates): the view is fitted to both from where the user looks, else the new
    // file could be out of sight with nothing to say it came in.
    if (fit_view && model_) {
        reset_view();
    } else if (model_) {
        renderer().zoom_to_products();
        renderer().redraw(false);
    }
    remember_added_files();
    take_file_watch_baseline();
    update_controls();
    return result.failed == 0 && result.result == model_load_ok;
}

void Tfrm_ifc_view::btn_add_ifc_on_click() {
    add_model_files(choose_model_files(this, "txt_add_filter_ifc", true, current_file_name));
}

bool Tfrm_ifc_view::add_revision_files(const std::vector<std::wstring>& paths, Ifc_File_Node* base) {
    if (paths.empty() || !model_) return false;
    auto added = std::make_shared<bool>(true);
    // A revision that waits for another model's open finds its base in the new model.
    // Every open request is counted in opened_paths.
    const std::size_t opens = opened_paths_.size();
    run_or_wait_for_open([this, paths, base, added, opens] {
        *added = add_revisions_now(paths, opened_paths_.size() == opens ? base : nullptr);
    });
    return *added;
}

bool Tfrm_ifc_view::add_revisions_now(const std::vector<std::wstring>& paths, Ifc_File_Node* base) {
    if (!model_) return false;
    if (model_->build_state.being_built()) {
        when_model_is_free(model_.get(), [this, paths, base] { add_revision_files(paths, base); });
        return true;
    }
    Ifc_File_Tree pending;
    for (const std::wstring& path : paths)
        pending.insert(new_file_record(to_unicode(QString::fromStdWString(path))));
    const bool added = load_revisions_into_model(pending, base, false);
    remember_revisions();
    take_file_watch_baseline();
    return added;
}

void Tfrm_ifc_view::btn_open_revision_on_click(Ifc_File_Node* base) {
    add_revision_files(choose_model_files(this, "txt_add_filter_ifc", true, current_file_name), base);
}

bool Tfrm_ifc_view::load_revisions_into_model(Ifc_File_Tree& files, Ifc_File_Node* base, bool flag) {
    (void)flag;
    if (!model_) return false;
    const bool was_suspended = plugin_container().events_suspended;
    plugin_container().events_suspended = true;
    load_start_ns = steady_now_ns();
    load_seconds_total = 0;
    update_caption(true);
    Ifc_Progress_Bar progress(static_cast<int>(files.count()));
    undo_history().clear();
    Window_Load_Services services(*this);
    // The computed change sets of the revisions before are computed again with the new ones.
    remove_change_property_sets(*model_);
    const int result = load_revisions(*model_, files, base, services.load_options());
    if (result == model_load_ok) {
        model_->rebuild_node_table();
        model_->make_current();
        release_layer_holders();
        build_group_trees(model_.get(), layer_trees_.get(), false, false, services.group_tree_hooks());
        add_change_property_sets(*model_);
        clear_current_entity_table();
        fill_structure_grid();
        services.refresh_view(*model_, 0);
    } else {
        fill_structure_grid();
    }
    update_caption(false);
    plugin_container().events_suspended = was_suspended;
    load_seconds_total += static_cast<double>(steady_now_ns() - load_start_ns) / 1e9;
    update_controls();
    btn_show_changes_click(nullptr);
    return result == model_load_ok;
}

void Tfrm_ifc_view::btn_revision_list_click() {
    if (!model_) return;
    if (open_link().show_file_list(*model_, false) || show_file_list_window()) apply_file_visibility();
    // The location bar names nodes that may be gone; an object kept selected is named again.
    if (renderer().selected_nodes.empty()) clear_location_bar();
}

void Tfrm_ifc_view::btn_file_list_click() {
    if (!model_) return;
    if (open_link().show_file_list(*model_, true) || show_file_list_window()) apply_file_visibility();
    // The location bar names nodes that may be gone; an object kept selected is named again.
    if (renderer().selected_nodes.empty()) clear_location_bar();
}

namespace {

// A project stays open under its own path whatever files it loses; a model opened from its file
// that went in the file list leaves the window to the first file that stays, and the title names it.
void follow_remaining_model_file(Tfrm_ifc_view& window) {
    std::wstring& path = window.current_file_name;
    if (window.model() == nullptr || path.empty()) return;
    const int kind = file_kind_from_extension(path);
    if (kind != model_kind_ifc && kind != model_kind_ifczip) return;
    const UnicodeString current = to_unicode(QString::fromStdWString(path));
    const Ifc_File_Node* first = nullptr;
    for (Smp_Node* n = window.model()->files.first(); n != nullptr; n = n->next_sibling()) {
        const auto* file = static_cast<const Ifc_File_Node*>(n);
        if (file->file.path == current) return;
        if (first == nullptr) first = file;
    }
    path = first == nullptr ? std::wstring() : to_qstring(first->file.path).toStdWString();
    window.loaded_model_path = path;
    if (!path.empty()) window.opened_file_kind = file_kind_from_extension(path);
    window.update_caption(false);
}

} // namespace

bool Tfrm_ifc_view::show_file_list_window() {
    if (!model_) return false;
    Revision_List_Hooks hooks;
    hooks.add_file = [this] { btn_add_ifc_on_click(); };
    hooks.add_revision = [this](Ifc_File_Node& base) { btn_open_revision_on_click(&base); };
    // Files or revisions that went take their nodes and products with them: everything that holds
    // them lets go first; the auxiliary trees, the view, the grids and the read-out are made again
    // from what is left while the list is still open, as they are once it closes.
    // The objects selected in the files that stay are selected again once a file is deleted: the
    // user took one model away, not the choice made in the other.
    auto kept = std::make_shared<std::vector<std::pair<const Ifc_File_Frame*, Ifc_Tree_Node*>>>();
    hooks.clear_selection = [this, kept] {
        kept->clear();
        for (Ifc_Tree_Node* node : renderer().selected_nodes)
            if (const Ifc_Product* p = node->get_product(); p != nullptr && p->owning_file != nullptr)
                kept->emplace_back(p->owning_file, node);
        release_model_holders(false);
    };
    hooks.refresh_views = [this, kept](bool revisions) {
        // A revision's deletion moves and removes products of the files that stay: nothing is kept.
        if (!revisions && model_) {
            std::set<const Ifc_File_Frame*> files;
            for (Smp_Node* n = model_->files.first(); n != nullptr; n = n->next())
                files.insert(static_cast<const Ifc_File_Node*>(n));
            for (const auto& [file, node] : *kept)
                if (files.count(file) != 0) renderer().selection.select_node(node, true, false, false);
        }
        kept->clear();
        if (!revisions) follow_remaining_model_file(*this);
        apply_file_visibility();
        update_measure_results();
    };
    hooks.repaint_grids = [this] {
        for (KV_tree_grid* g : {grid, grid_prop, grid_location})
            if (g != nullptr) g->update();
    };
    hooks.mark_project_changed = [this] {
        if (model_) model_->project_changed = true;
    };
    hooks.history = &undo_history();
    // Both lists show the loaded column.
    show_revision_list(this, *model_, std::move(hooks), true);
    return true;
}

void Tfrm_ifc_view::apply_file_visibility() {
    if (!model_) return;
    for (Smp_Node* n = model_->files.first(); n != nullptr; n = n->next()) {
        auto* file = static_cast<Ifc_File_Node*>(n);
        Smp_Node* root = file->root;
        if (root == nullptr) continue;
        const bool linked = root->tree() != nullptr;
        if (!file->visible && linked) {
            root->unlink();
        } else if (file->visible && !linked) {
            Smp_Node* after = nullptr;
            for (Smp_Node* up = file->parent(); up != nullptr && after == nullptr; up = up->parent())
                if (auto* parent = static_cast<Ifc_File_Node*>(up);
                    parent->visible && parent->root != nullptr)
                    after = parent->root;
            if (after != nullptr)
                after->insert_after(root);
            else
                model_->add_first(root);
        }
    }
    // What is selected in the files still shown stays selected (the list opened and closed, a file
    // switched off or deleted beside them).
    std::vector<Ifc_Tree_Node*> selected;
    for (Ifc_Tree_Node* node : renderer().selected_nodes)
        if (node->tree() == model_.get()) selected.push_back(node);
    model_->rebuild_node_table();
    set_current_node_table(*model_);
    Window_Load_Services services(*this);
    release_layer_holders();
    build_group_trees(model_.get(), layer_trees_.get(), false, false, services.group_tree_hooks());
    fill_structure_grid();
    renderer().selection.clear_selection();
    services.refresh_view(*model_, 0);
    renderer().zoom_to_products();
    if (!selected.empty()) {
        for (Ifc_Tree_Node* node : selected)
            renderer().selection.select_node(node, true, false, false);
        view_selection_changed(false);
    }
    update_controls();
}

void Tfrm_ifc_view::btn_compare_click() {
    Ifc_Tree_Node* last = nullptr;
    for (Ifc_Tree_Node* node : renderer().selected_nodes)
        last = node;
    show_comparison(last, nullptr);
}

void Tfrm_ifc_view::btn_compare_selected_click() {
    if (renderer().selected_nodes.size() != 2) return;
    auto it = renderer().selected_nodes.begin();
    Ifc_Tree_Node* first = *it++;
    show_comparison(first, *it);
}

void Tfrm_ifc_view::show_comparison(Ifc_Tree_Node* node, Ifc_Tree_Node* second) {
    if (node == nullptr) return;
    open_link().set_comparison_mode(change_state_mask);
    open_link().show_comparison(node, second);
}

void Tfrm_ifc_view::hide_comparison() {
    open_link().hide_comparison();
}

void Tfrm_ifc_view::bind_file_commands() {
    // The application menu's entry, the view tab's button and the quick-access bar's button.
    for (const char* name : {"btn_open", "btn_open_file", "btn_qat_open"})
        connect(&item(name), &QAction::triggered, this, [this] { btn_open_click(); });
    // Ctrl+O opens the dialog wherever the window has the focus (the item sits in the application
    // menu, which is shown only while it is open).
    item("btn_open").setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    addAction(&item("btn_open"));
    // Ctrl+S saves the project the same way, and F10 opens the application menu, whose entries the
    // arrows and Enter choose, as a menu bar's key does: the file commands need no mouse.
    item("btn_save_project").setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    addAction(&item("btn_save_project"));
    auto* menu_key = new QAction(this);
    menu_key->setObjectName(QStringLiteral("application_menu_key"));
    menu_key->setShortcut(QKeySequence(Qt::Key_F10));
    connect(menu_key, &QAction::triggered, this, [this] {
        if (ribbon->application_parts_visible())
            ribbon->application_menu().popup_at(
                ribbon->mapToGlobal(ribbon->application_button_rect().bottomLeft()));
    });
    addAction(menu_key);
    connect(&item("btn_add_ifc"), &QAction::triggered, this, [this] { btn_add_ifc_on_click(); });
    connect(&item("btn_open_revision"), &QAction::triggered, this, [this] { btn_open_revision_on_click(); });
    connect(&item("btn_file_list"), &QAction::triggered, this, [this] { btn_file_list_click(); });
    connect(&item("btn_compare"), &QAction::triggered, this, [this] { btn_compare_click(); });
    // An entry clicked leaves the list, unless the save question kept the open model or the
    // file opened: the open has put it in front.
    recent_files_pane().set_open_callback([this](const UnicodeString& path) {
        ribbon->application_menu().hide();
        const std::wstring file = to_qstring(path).toStdWString();
        return open_recent_file(file) && !(model_ && current_file_name == file);
    });
    bind_change_commands();
    bind_save_commands();
}
