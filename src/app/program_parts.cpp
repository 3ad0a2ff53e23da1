#include "app/program_parts.h"

#include "app/Ifc_view_3d.h"
#include "app/dlg_storage.h"
#include "app/measure_record.h"
#include "app/open_link.h"
#include "app/plugin_link.h"
#include "app/program_main.h"
#include "app/round_picker.h"
#include "app/view_link.h"
#include "controls/Kv_tree_grid.h"
#include "core/Kv_localization.h"
#include "core/Localization.h"
#include "core/command_line.h"
#include "core/ifc_config.h"
#include "core/kv_undo_redo.h"
#include "core/progress_bar.h"
#include "crash64/kv_crash_reporter.h"
#include "crash64/kv_error_context.h"
#include "crash64/kv_stack_walk.h"
#include "model/product/ifc_tree_node.h"
#include "platform/folders.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon.h"
#include "platform/version_info.h"
#include "plugins/Ifc_plugin.h"
#include "plugins/ui/plugin_dialog_host.h"
#include "project/Ifc_classif_tree.h"
#include "project/classification_files.h"
#include "project/ui/Ifc_compare_form.h"
#include "project/ui/classif_tree_def_dialog.h"
#include "render/fit_view.h"
#include "render/ifc_renderer.h"
#include "render/texture_image_decoder.h"
#include "render/view_plugins.h"
#include "services/Error_report.h"
#include "services/ifc_update.h"
#include "services/ui/Error_report_window.h"
#include "services/ui/Ifc_winieta.h"
#include "services/ui/Notification_popup.h"
#include "services/ui/kept_reports.h"
#include "services/ui/ribbon_click_log.h"
#include "services/ui/web_link.h"
#include "services/web_page_fetch.h"
#include "trees/ifc_tree.h"
#include "trees/ifc_undo_redo.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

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
    // The reporter takes its screenshot of this window only.
    if (frm_ifc_view != nullptr && frm_ifc_view->testAttribute(Qt::WA_WState_Created)) {
        std::snprintf(line, sizeof line, "%-20s : 0x%llx\n", kv_error_context::main_window_label,
                      static_cast<unsigned long long>(frm_ifc_view->winId()));
        text += UnicodeString::from_utf8(line);
    }
}

bool reporter_enabled = false;

UnicodeString running_program() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? UnicodeString::from_utf8(std::string(path, static_cast<std::size_t>(n))) : UnicodeString();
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
    if (reporter_enabled) config.reporter_program = running_program();
    // The language chosen for this run (by "-lang" too), which the settings file may not hold yet.
    if (main_config != nullptr) config.reporter_language = main_config->language;
    kv_error_context::initialize(config, u"tessaline_x64.map");
    // Once the loop runs the main window exists: the header then names it, and a report an
    // earlier run kept is offered again.
    QTimer::singleShot(0, [folder = config.errors_folder] {
        kv_error_context::prepare_report_texts();
        if (frm_ifc_view == nullptr || main_config == nullptr || !frm_ifc_view->isVisible() ||
            has_command_line_switch(u"-server_side"))
            return;
        kv_error_context::offer_kept_reports(folder, main_config->error_report_url, frm_ifc_view);
    });
    // A fault in a plug-in's code (its timer, its own thread) is named after its module.
    plugin::plugin_modules_loaded = [] { kv_error_context::note_loaded_modules(); };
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
    std::vector<Notification*> notification_list() const override {
        std::vector<Notification*> list;
        if (!checker_.done()) return list;
        for (const std::unique_ptr<Notification>& n : checker_.notifications())
            list.push_back(n.get());
        return list;
    }
    int show_popup(const Notification& notification, Tfrm_ifc_view& window) override {
        Tfrm_notification_popup popup(&window);
        return popup.show_notification(notification);
    }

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
        // The installation's identity lives with the data of all users, not beside the program,
        // whose folder is seldom the user's to write.
        o.installation_folder = app_data_folder(folder_common_app_data, {u"Tessaline"});
        return o;
    }
    Ifc_Update checker_;
};

// The main window of the program, or null.
Tfrm_ifc_view* main_window() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* view = dynamic_cast<Tfrm_ifc_view*>(w)) return view;
    return nullptr;
}

// What opening a model needs of the services: its steps go into the error report's action log;
// the comparison window, made on first use and kept with the main window.
class Program_Open_Link final : public Ifc_Open_Link {
public:
    void log_user_action(const char16_t* prefix, const UnicodeString& text) override {
        ::log_user_action(prefix, text);
    }
    void show_comparison(Ifc_Tree_Node* node, Ifc_Tree_Node* second) override {
        Tfrm_ifc_compare* w = comparison_window();
        if (w == nullptr) return;
        w->set_revision_mode(mask_);
        if (second != nullptr)
            w->show_object_pair(node, second);
        else
            w->show_object(node);
        w->show();
        w->raise();
    }
    void hide_comparison() override {
        if (!compare_) return;
        compare_->show_object(nullptr);
        compare_->hide();
    }
    void set_comparison_mode(unsigned change_mask) override {
        mask_ = change_mask;
        if (compare_) compare_->set_revision_mode(change_mask);
    }

private:
    Tfrm_ifc_compare* comparison_window() {
        if (compare_) return compare_.data();
        Tfrm_ifc_view* view = main_window();
        if (view == nullptr) return nullptr;
        compare_ = new Tfrm_ifc_compare(
            view, [](const char* icon, int size) { return image_store().glyph(icon, size); });
        compare_->restore_main_colours = [view] { view->renderer().apply_view_options(); };
        // The stepped-to object becomes the window's selection, so that the tree, the location bar,
        // the panels and the plug-ins all show the same object.
        compare_->select_in_main_tree = [view](Ifc_Tree_Node* node) { view->select_object(node, false); };
        return compare_.data();
    }
    QPointer<Tfrm_ifc_compare> compare_;
    unsigned mask_ = 0;
};

} // namespace

void enable_error_reporter() {
    reporter_enabled = true;
}

int run_error_reporter(int argc, char** argv, bool x64) {
    if (argc < 4) return 2;
    // The failed program's language comes after "-lang", as on any start.
    set_program_arguments(argc, argv);
    kv_error_context::Reporter_Options options;
    options.errors_folder = app_data_folder(folder_local_app_data, {u"Tessaline", u"errors"});
    const bool display = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
    std::unique_ptr<QApplication> application;
    if (display) application = std::make_unique<QApplication>(argc, argv);
    try {
        load_settings();
        if (main_config) {
            options.report_url = main_config->error_report_url;
            options.report_mail = main_config->error_report_mail;
        }
        if (application) {
            choose_language(language_folder());
            set_kv_text_callback(translate_kv_text);
            options.screenshot = [](unsigned long long window) {
                return kv_error_context::screen_png(window);
            };
            options.tell = [](const kv_error_context::Report_Fate& fate) {
                kv_error_context::tell_report_fate(fate);
            };
            options.ask = [x64](const UnicodeString& text, const std::string& png,
                                kv_error_context::Contact_Data& contact, UnicodeString& comment) {
                return kv_error_context::ask_to_send_report(x64, text, png, contact, comment);
            };
        }
    } catch (...) {
        // Without settings or texts the report is still kept on disk.
    }
    const int code = kv_error_context::run_crash_reporter(argv[2], std::atoi(argv[3]), options);
    set_kv_text_callback(nullptr);
    free_settings();
    return code;
}

namespace {

// What the plug-ins' data exports reach of the main window: the loaded files and
// the measurement.
void connect_plugin_data(Tfrm_ifc_view& window, plugin::Host_Options& options) {
    options.visible_file_count = [&window] { return window.visible_file_count(); };
    options.loaded_file_path = [&window](int index) {
        std::wstring path;
        return window.loaded_file_path(index, path) ? to_unicode(QString::fromStdWString(path))
                                                    : UnicodeString();
    };
    options.open_file = [&window](const UnicodeString& path, const char* buffer, int size) {
        return window.open_file(to_qstring(path).toStdWString(), nullptr, true, buffer, size);
    };
    options.add_file = [&window](const UnicodeString& path) {
        return window.add_model_files({to_qstring(path).toStdWString()});
    };
    options.measure_record = [&window] { return &window.plugin_measure(); };
    options.set_measure_mode = [&window](int mode) {
        if (mode < 0) {
            window.view_link().set_interaction_mode(0);
            return;
        }
        window.view_link().set_interaction_mode(mode);
        if (mode != 0) window.measurement_kind = mode;
    };
    options.renderer_after_mouse = [&window] { window.renderer_after_mouse(); };
    options.update_controls = [&window] { window.update_controls(); };
    options.set_camera_projection = [&window](int projection) { window.set_camera_projection(projection); };
    options.pick_at = [&window](std::int32_t x, std::int32_t y, Ifc_Node*& object, std::array<double, 3>& point) {
        IfcRenderer& r = window.renderer();
        // As a hover picks: the orbit centre and the clicked product stay as they were.
        object = r.pick_at_pixel(x, y, Mouse_Button::left, 0, true);
        const OpenGL::Vector3d& at = r.picked_point();
        point = object != nullptr ? std::array<double, 3>{at.x, at.y, at.z} : std::array<double, 3>{};
    };
    options.show_measure_tab = [&window] {
        if (window.ribbon != nullptr) window.ribbon->set_active_tab(QStringLiteral("tab_measure"));
    };
    options.set_plugin_measure_shown = [&window](bool shown) { window.plugin_measure_shown = shown; };
    options.weight_from_state = [&window] {
        for (const char* name : {"btn_stal", "btn_beton", "btn_zelbet", "btn_aluminium"})
            if (Bar_Item* b = window.find_item(QString::fromLatin1(name))) b->set_down(false);
        Bar_Item* weight = window.find_item(QStringLiteral("btn_weight"));
        if (weight != nullptr && program_texts.contains("IfcQuantityWeight"))
            weight->setText(to_qstring(program_texts.get("IfcQuantityWeight")));
        else if (weight != nullptr)
            weight->setText(QStringLiteral("Weight"));
    };
    options.enable_storey_reset = [&window](bool enable) {
        if (Bar_Item* reset = window.find_item(QStringLiteral("btn_storey_reset"))) reset->setEnabled(enable);
    };
    options.measure_settings_changed = [&window] {
        if (window.round_picker() != nullptr && main_config != nullptr)
            window.round_picker()->set_value(main_config->measure_round);
    };
}

// What the plug-ins' view switches, selection rules and current object reach of the
// main window.
void connect_plugin_view_rules(Tfrm_ifc_view& window, plugin::Host_Options& options) {
    options.shown_object = [&window] { return window.property_entity(); };
    options.apply_select_rules = [] { Tfrm_ifc_view::apply_selection_view_options(); };
    options.apply_what_to_show = [&window] {
        if (window.model() == nullptr) return;
        for (Smp_Node* root = window.model()->first(); root != nullptr; root = root->next_sibling())
            window.apply_what_to_show(static_cast<Ifc_Tree_Node*>(root));
        if (window.grid != nullptr) window.grid->ForceRedraw(true);
    };
}

} // namespace

void install_program_parts(bool x64) {
    // The splash and the about box name the build by its real word size: the x64 variant only
    // picks the plug-in folders, and both programs are 64-bit builds on a 64-bit system.
    constexpr bool built_64 = sizeof(void*) == 8;
    Program_Parts& parts = program_parts();
    // The models' image and blob textures are read through Qt's image readers.
    install_texture_image_decoder();
    static Program_Open_Link open_services;
    install_open_link(&open_services);
    parts.install_crash_hook = install_crash_hook;
    parts.fetch_news = [](const std::string& address, std::size_t max_bytes,
                          const std::atomic<bool>& cancel) {
        Web_Page_Answer page = fetch_web_page(address, max_bytes, 30000, &cancel);
        return News_Answer{page.ok, std::move(page.body), std::move(page.error)};
    };
    parts.remove_crash_hook = kv_error_context::deinitialize;
    parts.show_splash = [](bool update_plugins) {
        the_splash = new Tdlg_ifc_winieta(false, false, built_64);
        // During a plug-in update the splash owns the download windows: it
        // stays, neither on top nor fading, until the update has run.
        if (update_plugins) the_splash->setWindowFlag(Qt::WindowStaysOnTopHint, false);
        the_splash->show();
        if (update_plugins) the_splash->timer->stop();
    };
    parts.enable_splash_timer = [] {
        if (the_splash) the_splash->timer->start();
    };
    parts.close_splash = [] { delete the_splash.data(); };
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
        options.plugin_updates_found = [&window] { post_message(&window, WM_PLUGIN_UPDATES_FOUND); };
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
        options.undo_history = [&window] { return &window.undo_history(); };
        options.ribbon_control = [&window]() -> void* { return window.ribbon; };
        options.dialogs = std::make_shared<plugin::Qt_Plugin_Dialog_Host>(&window);
        options.layer_trees = [&window] { return window.layer_trees(); };
        options.property_history = [&window] { return dynamic_cast<Ifc_Undo_Redo*>(&window.undo_history()); };
        options.select_property_row = [&window](Ifc_Tree_Node* row, int column) {
            if (window.grid_prop == nullptr) return;
            window.grid_prop->select_node(row, true, false);
            window.grid_prop->setCol(column);
        };
        options.before_property_edit = [&window] {
            for (KV_tree_grid* g : {window.grid_prop, window.grid_location})
                if (g != nullptr) g->setRoot(nullptr);
        };
        options.release_removed_nodes = [&window](Smp_Node* subtree) { window.release_removed_nodes(subtree); };
        options.after_objects_changed = [&window](bool removed) {
            if (removed) Tfrm_ifc_view::on_selection_changed(true);
            if (window.grid != nullptr) window.grid->Invalidate();
        };
        options.save_model_as = [&window](const UnicodeString& path, int mode) {
            if (window.model() == nullptr) return false;
            constexpr int message_first_wait_text = 14;
            Progress_Bar bar(static_cast<int>(window.model()->count()), true, message_first_wait_text);
            if (mode == 1) return window.save_tss(path, true, &bar);
            // A copy saved for a plug-in: the window's own file stays the current one.
            return window.save_tsf(to_qstring(path).toStdWString(), &bar, false);
        };
        options.save_current = [&window] { return window.save_current(); };
        connect_plugin_data(window, options);
        connect_plugin_view_rules(window, options);
        return std::make_unique<plugin::PluginContainer>(&window, std::move(options));
    };
    parts.track_ribbon_clicks = track_ribbon_clicks;
    parts.build_classification_tree = build_classification_tree;
    parts.open_web_link = [](const QString& address) { return ::open_web_link(address); };
    parts.open_local_file = [](const QString& path) { return ::open_local_file(path); };
    parts.define_classifications = [](Tfrm_ifc_view& window, Ifc_Tree& model, Lay_Tree* tree) {
        Tfrm_Classif_Tree_Def dialog(model, tree, &window);
        return dialog.exec() == QDialog::Accepted;
    };
    set_classification_definitions_reader(read_classification_definitions);
    parts.delete_button_buffer = delete_button_buffer;
    parts.make_update_checker = [](Tfrm_ifc_view& window) -> std::unique_ptr<Update_Check_Link> {
        return std::make_unique<Window_Update_Check>(window);
    };
    parts.show_about = [](Tfrm_ifc_view& window) {
        // What the view runs on, as its renderer found it when its context was made.
        gl_renderer_summary = UnicodeString::from_utf8(driver_line);
        Tdlg_ifc_winieta about(true, window.automatic_update_check_disabled, built_64);
        about.set_main_form(&window);
        about.exec();
    };
}

Tdlg_ifc_winieta* splash_dialog() {
    return the_splash.data();
}
