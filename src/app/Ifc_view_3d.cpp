#include "app/Ifc_view_3d.h"
#include "app/dlg_storage.h"

#include <QtWidgets/QMenu> // before the controls: their QPointer<QMenu> members need the class

#include "app/Form_skin.h"
#include "app/Ifc_location_bar.h"
#include "app/news_page.h"
#include "app/plugin_link.h"
#include "app/program_application.h"
#include "app/program_main.h"
#include "app/relation_panels.h"
#include "app/ribbon_items.h"
#include "app/view_link.h"
#include "app/view_touch.h"
#include "controls/Kv_captionpanel.h"
#include "controls/Kv_column_grid.h"
#include "controls/Kv_custom_button.h"
#include "controls/Kv_splitter.h"
#include "controls/Kv_tree_grid.h"
#include "core/Localization.h"
#include "core/command_line.h"
#include "core/ifc_config.h"
#include "core/kv_undo_redo.h"
#include "core/smp_tree.h"
#include "core/ui/form_placement.h"
#include "core/ui/last_opened_files.h"
#include "platform/dynamic_library.h"
#include "platform/exception.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon.h"
#include "platform/forms/ribbon/ribbon_widgets.h"
#include "platform/version_info.h"
#include "project/relations_folders.h"
#include "render/ifc_renderer.h"
#include "render/opengl_control.h"
#include "render/render_context.h"
#include "trees/ifc_tree.h"
#include "trees/ifc_undo_redo.h"
#include "trees/lay_tree.h"
#include "trees/models_at_exit.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QOpenGLContext>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

Tfrm_ifc_view* frm_ifc_view = nullptr;

namespace {

// The first paint acts once per process, not once per window.
bool first_paint_pending = true;

// The view shows in the place the layout gives it, sized once: every new size of it makes its
// framebuffers anew.
void show_view_in_place(QWidget& view) {
    if (!view.isHidden()) return;
    view.setGeometry(view.parentWidget()->contentsRect());
    view.show();
}

QString program_folder() {
    return QCoreApplication::applicationDirPath();
}

bool marker_file_exists(const char* name) {
    return QFileInfo::exists(program_folder() + QLatin1Char('/') + QLatin1String(name));
}

// Whether this process can make an OpenGL context at all (asked once).
// The context Qt shares among the views answers it when it was made; only without one is a
// context made to ask.
bool opengl_available() {
    static const bool available = [] {
        wait_for_shared_gl_context();
        if (QOpenGLContext* shared = QOpenGLContext::globalShareContext(); shared && shared->isValid())
            return true;
        QOpenGLContext context;
        const bool made = context.create();
        keep_gl_driver_loaded();
        return made;
    }();
    return available;
}

// The view's place on a platform without OpenGL: a white surface under the view's name, hidden
// until the window's show has sized the panels.
QWidget* plain_view_surface(QWidget& view_area) {
    auto* surface = new QWidget(&view_area);
    surface->setObjectName(QStringLiteral("view_3d"));
    surface->hide();
    surface->setAutoFillBackground(true);
    QPalette palette = surface->palette();
    palette.setColor(QPalette::Window, Qt::white);
    surface->setPalette(palette);
    surface->setMinimumSize(64, 64);
    return surface;
}

KV_custom_button* make_title_button(QWidget* parent, const char* name, const char* icon) {
    auto* b = new KV_custom_button(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(image_store().glyph(icon, 16));
    b->setIconSize(QSize(16, 16));
    b->setShowCaption(false);
    b->setFixedSize(20, 20);
    return b;
}

// The placement of the main window as the settings store it.
constexpr const char* placement_name = "Widok 3D";

} // namespace

bool is_relative_path(const QString& text) {
    if (text.startsWith(QLatin1String(".."))) return true;
    if (text.size() < 2) return false;
    auto slash = [](QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); };
    return slash(text[0]) && !slash(text[1]);
}

int tree_panel_width(int window_width, int panel_grid_width) {
    return std::max(100, std::min(window_width - 100, panel_grid_width));
}

int property_pages_height(int panel_height, int panel_prop_height) {
    return std::max(100, std::min(panel_height - 100, panel_prop_height));
}

void arm_first_paint() {
    first_paint_pending = true;
}

bool is_absolute_path(const QString& text) {
    if (text.size() >= 3 && text.startsWith(QLatin1String("\\\\"))) return true;
    return text.size() >= 3 && text[0].isLetter() && text[1] == QLatin1Char(':') &&
           (text[2] == QLatin1Char('/') || text[2] == QLatin1Char('\\'));
}

Tfrm_ifc_view::Tfrm_ifc_view(QWidget* parent) : QMainWindow(parent) {
    if (!main_config) {
        // Built without start-up (tools, tests): defaults that are never written.
        own_settings_ = std::make_unique<Ifc_Config>(UnicodeString());
        main_config = own_settings_.get();
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setObjectName(QStringLiteral("frm_ifc_view"));
    // A file named at the start opens first: a warning of the graphics driver that the view's first
    // paint finds is shown once that open is over (in a modal box in front of it, the open waited
    // for its answer).
    if (first_paint_pending && !first_file_argument().is_empty()) {
        IfcRenderer::hold_gpu_warning();
        holds_gpu_warning_ = true;
    }
    grid_root_ = std::make_unique<Smp_Node>();
    plugins_ = program_parts().make_plugin_container ? program_parts().make_plugin_container(*this)
                                                     : std::make_unique<Ifc_Plugin_Link>();
    // The view history: the window's commands and the view's own camera moves push into it, and
    // every change refreshes the undo items, so that they (and Ctrl+Z) follow the camera.
    struct Undo_Buttons : Undo_Menu_Host {
        explicit Undo_Buttons(Tfrm_ifc_view& window) : window_(window) {}
        void update_undo_buttons() override { window_.update_undo_buttons(); }
        Tfrm_ifc_view& window_;
    };
    undo_buttons_ = std::make_unique<Undo_Buttons>(*this);
    undo_ = std::make_unique<Ifc_Undo_Redo>(program_texts.get("undo.undo"), program_texts.get("undo.redo"),
                                            200, 15, undo_buttons_.get());
    build_parts();
    hosted_mode = has_command_line_switch(u"-host_hwnd");
    KV_column_grid::EnableColumnLocalization = true;
    frm_ifc_view = this;
    cut_step_mm = 100;
    automatic_update_check_disabled = marker_file_exists("disable_automatic_check_for_updates");
    internet_disabled = marker_file_exists("disable_internet");
    if (has_command_line_switch(u"-turn_off_active_selection")) {
        stored_active_selection_ = main_config->active_selection ? 1 : 0;
        main_config->active_selection = false;
    }
    // Help requests (F1) and the Escape key of every widget pass the window first.
    qApp->installEventFilter(this);
    view_clock_.start();
    touch_ = std::make_unique<Touch_Gestures>([this](const Gesture_Event_Info& info) {
        bool handled = false;
        window_gesture(this, info, handled);
    });
    main_config->show_covered_selection = false;
    fill_language_menu();
    set_up_items();
    set_up_radial_menu();
    // Before the item names may replace the captions: it makes an item of its own.
    bind_guid_command();
    bind_property_commands();
    set_up_check_buttons();
    apply_renderer_settings();
    // The view starts selecting: the volume (6) is only the measurement kind shown first.
    view_link_->set_interaction_mode(0);
    ribbon->set_active_tab(QStringLiteral("tab_view"));
    bar_selected_caption = ribbon->find_group(QStringLiteral("bar_selected"))->caption();
    init_grids();
    init_panels();
    create_recent_file_menus();
    localize();
    show_keys_in_tooltips();
    apply_skin();
    ribbon->set_tab_visible(QStringLiteral("tab_schedule"), false);
    ribbon->set_tab_visible(QStringLiteral("tab_changes"), true);
    location_bar = std::make_unique<Ifc_Location_Bar>(
        *bar_location, [this](Smp_Node* node) { location_bar_chosen(node); }, &location_image_of_type);
    location_bar->set_screen_tips(true);
    restore_quick_access_toolbar();
    update_caption(false);
    post_message(this, WM_VIEW_REPAINT);
    page_control->setCurrentWidget(sheet_properties);
    if (has_command_line_switch(u"-item_names")) show_item_names();
    hide_configured_buttons();
    bind_commands();
    bind_file_commands();
    bind_measure_commands();
    bind_visibility_commands();
    bind_section_commands();
    bind_display_commands();
    bind_origin_commands();
    // The plug-in updates the user agreed to run before the plug-ins load; the check of this
    // run starts once they are loaded.
    if (has_command_line_switch(u"-update_plugins")) plugins_->run_pending_plugin_updates();
    plugins_->load_plugins();
    // With "-item_names" every item shows its name instead.
    if (!has_command_line_switch(u"-item_names")) caption_plugins_button();
    if (!has_command_line_switch(u"-server_side") && !internet_disabled) plugins_->start_update_check();
    // The list names the plug-ins' items too, which exist only now.
    hide_configured_buttons();
    // The plug-in update of an "-update_plugins" start runs here; the splash fades once it is done.
    if (has_command_line_switch(u"-update_plugins") && program_parts().enable_splash_timer)
        program_parts().enable_splash_timer();
    update_controls();
    // Touch mode kept from the last run has its button down by now; its sizes and fonts come
    // from the button's command, as when the user switches it on.
    if (main_config->touch_mode) btn_touch_mode_click();
    settle_view_surface();
    if (program_parts().track_ribbon_clicks) program_parts().track_ribbon_clicks(*manager);
    QApplication::restoreOverrideCursor();
}

Tfrm_ifc_view::~Tfrm_ifc_view() {
    if (std::exchange(holds_gpu_warning_, false)) IfcRenderer::release_gpu_warning(false);
    plugins_->unload_all();
    // The dumps are the open model's only: nobody reads them after the program.
    remove_relations_folder(relations_folder_);
    qApp->removeEventFilter(this);
    if (stored_active_selection_ >= 0 && main_config != nullptr)
        main_config->active_selection = stored_active_selection_ == 1;
    try {
        // The file open at the end is listed too, not only those another open replaced.
        remember_opened_file();
        remember_added_files();
        remember_revisions();
        store_quick_access_toolbar();
        Form_Placement placement(*this);
        main_config->okna.store_window(placement_name, placement, std::string());
        store_panel_sizes();
    } catch (...) {
        // Storing state must not keep the window's own parts from being freed.
    }
    // The view goes before the window's other parts; what still asks the link meanwhile gets
    // the plain one.
    view_link_ = std::make_unique<Ifc_View_Link>();
    view = nullptr;
    // The grids and the renderer point into the model: they let go of it before it goes.
    clear_grids();
    renderer_.reset();
    location_bar.reset();
    if (ribbon) {
        ribbon->application_menu().OnPopup = nullptr;
        ribbon->application_menu().OnCloseUp = nullptr;
    }
    recent_pane_.reset();
    if (own_settings_ && main_config == own_settings_.get()) main_config = nullptr;
    if (frm_ifc_view == this) frm_ifc_view = nullptr;
    if (program_parts().delete_button_buffer) program_parts().delete_button_buffer();
    // At the program's end the system takes the models' memory; freed one object at a time they
    // held up the end by as long as a model's close.
    if (models_left_at_program_end()) {
        leave_model_to_process_end(std::move(model_));
        for (std::unique_ptr<Ifc_Tree>& held : held_models_)
            leave_model_to_process_end(std::move(held));
    }
}

void Tfrm_ifc_view::build_parts() {
    manager = new Bar_Manager(this);
    ribbon = new Ribbon(this);
    ribbon_items::build_ribbon(*ribbon, *manager, *this);
    bar_location = new Tool_Bar(QStringLiteral("bar_location"), false, this);
    auto* top = new QWidget(this);
    auto* top_column = new QVBoxLayout(top);
    top_column->setContentsMargins(0, 0, 0, 0);
    top_column->setSpacing(0);
    top_column->addWidget(ribbon);
    top_column->addWidget(bar_location);
    setMenuWidget(top);

    main_splitter = new KV_splitter(Qt::Horizontal, this);
    main_splitter->setObjectName(QStringLiteral("main_splitter"));
    build_tree_panel();
    auto* view_area = new QWidget(main_splitter);
    view_area->setObjectName(QStringLiteral("view_area"));
    auto* view_column = new QVBoxLayout(view_area);
    view_column->setContentsMargins(0, 0, 0, 0);
    view_column->setSpacing(0);
    build_notice_panels(*view_area);
    // "-noaa" counts only as the first argument.
    const bool no_aa = program_argument_count() > 1 && UnicodeString(program_arguments()[1]) == u"-noaa";
    // While the context the views share is still being made beside the start-up, the window is
    // built for OpenGL; the end of the construction checks the answer (settle_view_surface).
    const bool with_gl = shared_gl_context_pending() || opengl_available();
    renderer_ = std::make_unique<IfcRenderer>(with_gl ? view_area : nullptr,
                                              no_aa || !main_config->antialiasing ? 0 : 8);
    renderer_->selection.history = static_cast<Ifc_Undo_Redo*>(undo_.get());
    // Without OpenGL (a platform without it, such as the offscreen one) the renderer keeps its
    // model, camera and modes but its control is never shown; a plain surface takes its place.
    view = with_gl ? static_cast<QWidget*>(renderer_->control()) : plain_view_surface(*view_area);
    if (with_gl) {
        view->setObjectName(QStringLiteral("view_3d"));
        view->hide(); // until the window's show has sized the panels
        view->setMinimumSize(64, 64);
        OpenGL::TOpenGl& control = *renderer_->control();
        control.OnRenderReady = [this, ready = std::move(control.OnRenderReady)] {
            if (ready) ready();
            view_gl_ready();
            keep_gl_driver_loaded();
        };
    }
    web = new News_Page(view_area);
    web->hide();
    web->cover(*view);
    web->open_link = [this](const QString& address) {
        if (open_web_page) open_web_page(address);
    };
    view_link_ = make_renderer_link(*renderer_);
    view_column->addWidget(pnl_update);
    view_column->addWidget(pnl_update_plugins);
    view_column->addWidget(view, 1);
    main_splitter->addWidget(pnl_grid);
    main_splitter->addWidget(view_area);
    main_splitter->setStretchFactor(1, 1);
    main_splitter->setChildrenCollapsible(false);
    setCentralWidget(main_splitter);

    static_range = new QLabel(this);
    static_range->setObjectName(QStringLiteral("static_range"));
    static_time = new QLabel(this);
    static_time->setObjectName(QStringLiteral("static_time"));
    statusBar()->setObjectName(QStringLiteral("bar_status"));
    statusBar()->addWidget(static_range, 1);
    statusBar()->addPermanentWidget(static_time);

    timer_schedule = new QTimer(this);
    timer_schedule->setInterval(250);
    timer_file_mod = new QTimer(this);
    resize(1280, 800);
}

void Tfrm_ifc_view::settle_view_surface() {
    if (view != renderer_->control() || opengl_available()) return;
    // The shared context could not be made after all: the control leaves the window (the
    // renderer keeps it, never shown, as on a platform without OpenGL) and the plain surface
    // takes its place in the layout.
    QWidget* area = view->parentWidget();
    QWidget* plain = plain_view_surface(*area);
    if (QLayout* column = area->layout(); column != nullptr) delete column->replaceWidget(view, plain);
    view->setParent(nullptr);
    view = plain;
    web->cover(*view);
}

void Tfrm_ifc_view::view_gl_ready() {
    OpenGL::Render* render = renderer_ ? renderer_->render() : nullptr;
    if (render == nullptr) return;
    if (Bar_Item* b = find_item(QStringLiteral("btn_active_selection")))
        b->setVisible(render->framebuffers_available());
    // "-turn_off_active_selection" and a stored setting alike: the first frame draws into the
    // window buffer and no framebuffer is made until the user switches the selection on.
    if (!main_config->active_selection) render->invalidate_framebuffers();
}

void Tfrm_ifc_view::apply_renderer_settings() {
    IfcRenderer& r = *renderer_;
    r.view_options.colours.edges = main_config->edges ? 1 : 0;
    r.view_options.colours.state_colours = main_config->use_colors ? 1 : 0;
    r.view_options.fill_slice = main_config->fill_slice ? 1 : 0;
    r.view_options.draw_cutting_offset = main_config->draw_cutting_offset ? 1 : 0;
    r.view_options.openings_as_objects = main_config->treat_openings_as_normal_objects ? 1 : 0;
    r.detail_size = main_config->max_detail;
    r.touch_mode = main_config->touch_mode;
    r.set_colour_scheme(main_config->back_color);
    r.on_status = [this](const std::string& draw_time, const UnicodeString& range) {
        static_time->setText(QString::fromStdString(draw_time));
        static_range->setText(to_qstring(range));
    };
}

void Tfrm_ifc_view::build_tree_panel() {
    pnl_grid = new KV_Panel(main_splitter);
    pnl_grid->setObjectName(QStringLiteral("pnl_grid"));
    pnl_grid->BevelOuter = bvNone;
    auto* column = new QVBoxLayout(pnl_grid);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    pnl_name = new KV_Panel(pnl_grid);
    pnl_name->setObjectName(QStringLiteral("pnl_name"));
    pnl_name->setProperty("Tag", 1);
    pnl_name->setFixedHeight(24);
    auto* title = new QHBoxLayout(pnl_name);
    title->setContentsMargins(2, 2, 2, 2);
    title->setSpacing(1);
    btn_menu = make_title_button(pnl_name, "btn_menu", "open-menu");
    // The picture of the ribbon's command that does the same (not that of the active selection).
    btn_only_active = make_title_button(pnl_name, "btn_only_active", "view-conceal");
    btn_only_active->setCheckable(true);
    btn_expand = make_title_button(pnl_name, "btn_expand", "go-bottom");
    btn_close = make_title_button(pnl_name, "btn_close", "window-close");
    if (btn_close->icon().isNull()) btn_close->setIcon(image_store().glyph("process-stop", 16));
    title->addWidget(btn_menu);
    title->addStretch(1);
    title->addWidget(btn_only_active);
    title->addWidget(btn_expand);
    title->addWidget(btn_close);
    column->addWidget(pnl_name);

    pnl_float = new QWidget(pnl_grid);
    pnl_float->setObjectName(QStringLiteral("pnl_float"));
    auto* float_column = new QVBoxLayout(pnl_float);
    float_column->setContentsMargins(0, 0, 0, 0);
    splitter = new KV_splitter(Qt::Vertical, pnl_float);
    splitter->setObjectName(QStringLiteral("splitter"));
    grid = new KV_tree_grid(splitter);
    grid->setObjectName(QStringLiteral("grid"));
    page_control = new QTabWidget(splitter);
    page_control->setObjectName(QStringLiteral("page_control"));
    page_control->setDocumentMode(true);
    auto sheet = [this](QWidget*& sheet_widget, KV_tree_grid*& sheet_grid, const char* name,
                        const char* grid_name, const char16_t* caption) {
        sheet_widget = new QWidget(page_control);
        sheet_widget->setObjectName(QString::fromLatin1(name));
        auto* l = new QVBoxLayout(sheet_widget);
        l->setContentsMargins(0, 0, 0, 0);
        sheet_grid = new KV_tree_grid(sheet_widget);
        sheet_grid->setObjectName(QString::fromLatin1(grid_name));
        l->addWidget(sheet_grid);
        page_control->addTab(sheet_widget, QString::fromUtf16(caption));
    };
    sheet(sheet_properties, grid_prop, "sheet_properties", "grid_prop", u"Właściwości");
    sheet(sheet_location, grid_location, "sheet_location", "grid_location", u"Położenie");
    sheet(sheet_classification, grid_classification, "sheet_classification", "grid_classification",
          u"Klasyfikacja");
    sheet(sheet_relations, grid_relations, "sheet_relations", "grid_relations", u"Relacje");
    splitter->addWidget(grid);
    splitter->addWidget(page_control);
    splitter->setChildrenCollapsible(false);
    float_column->addWidget(splitter);
    column->addWidget(pnl_float, 1);
}

void Tfrm_ifc_view::build_notice_panels(QWidget& view_area) {
    auto notice = [&](KV_Panel*& panel, QLabel*& label, KV_custom_button*& button, const char* name,
                      const char* label_name, const char* button_name) {
        panel = new KV_Panel(&view_area);
        panel->setObjectName(QString::fromLatin1(name));
        panel->setProperty("Tag", 2);
        auto* row = new QHBoxLayout(panel);
        row->setContentsMargins(6, 2, 6, 2);
        label = new QLabel(panel);
        label->setObjectName(QString::fromLatin1(label_name));
        button = new KV_custom_button(panel);
        button->setObjectName(QString::fromLatin1(button_name));
        button->setIcon(image_store().glyph("system-software-install", 16));
        button->setAutoSize(true);
        row->addWidget(label, 1);
        row->addWidget(button);
        panel->hide();
    };
    notice(pnl_update, lbl_update, btn_update, "pnl_update", "lbl_update", "btn_update");
    notice(pnl_update_plugins, lbl_update_plugins, btn_update_plugins, "pnl_update_plugins",
           "lbl_update_plugins", "btn_update_plugins");
}

Bar_Item* Tfrm_ifc_view::find_item(const QString& name) const {
    return manager->find(name);
}

Bar_Item& Tfrm_ifc_view::item(const char* name) const {
    Bar_Item* found = manager->find(QString::fromLatin1(name));
    if (!found) throw Exception(std::string("No ribbon item named ") + name);
    return *found;
}

void Tfrm_ifc_view::init_grids() {
    INIT_GRID init;
    init.col_count = 6;
    init.row_count = 2;
    init.align_col_id = 4;
    init.fixed_cols = 1;
    init.fixed_rows = 1;
    init.tree_col_id = 3;
    init.header_margin = false;
    auto set_name = [&init](const std::string& name) {
        std::snprintf(init.name, sizeof init.name, "%s", name.c_str());
    };
    set_name(program_texts.get("ifc.layers").to_utf8());
    static const GRID_COLUMN structure_columns[] = {
        {"COL_LP", u"", u"", 15, false},
        {"COL_VISIBLE", u"col.Active", u"", 26, false},
        {"COL_REVISION", u"txt_revision", u"99", 0, false},
        {"COL_TYPE", u"col.Type", u"888888888888888888", 0, false},
        {"COL_NAME", u"col.Name", u"888888888888888888", 0, false},
        {"COL_OPIS", u"col.Description", u"888888888888888888", 0, false},
    };
    grid->init_grid(init, structure_columns, true, grid_root_.get());
    grid->setOneLineList(true);
    grid->setUseChecks(true);
    grid->ColDisable(2, true);

    static const GRID_COLUMN property_columns[] = {
        {"COL_NONE", u"", u"", 15, false},
        {"COL_NAZWA", u"col.Name", u"8888888888888888888888", 0, false},
        {"COL_WARTOSC", u"col.Value", u"8888888888888888888888", 0, false},
        {"COL_UNIT", u"txt_unit", u"8888", 0, false},
    };
    init.col_count = 4;
    init.align_col_id = 2;
    init.tree_col_id = 1;
    set_name(program_texts.get("btn_show_property").to_utf8());
    grid_prop->init_grid(init, property_columns, false, grid_root_.get());
    set_name("grid_location");
    grid_location->init_grid(init, property_columns, false, grid_root_.get());
    set_name("grid_classification");
    grid_classification->init_grid(init, property_columns, false, grid_root_.get());
    grid_classification->ColDisable(3, true);
    set_name("grid_relations");
    grid_relations->init_grid(init, property_columns, false, grid_root_.get());
    grid_relations->ColDisable(3, true);
    // Some design widths (the check column, the unit column) are narrower than their translated
    // captions: such columns widen until the caption shows whole.
    for (KV_tree_grid* g : {grid, grid_prop, grid_location, grid_classification, grid_relations})
        g->fit_column_captions(8);
    // In the panel's first width the values give way to their units, which stay whole beside them.
    for (KV_tree_grid* g : {grid_prop, grid_location}) {
        g->AlignColGivesWay = true;
        g->recalcAlignColSize(-1);
    }
}

void Tfrm_ifc_view::update_caption(bool reading) {
    VersionInfo& version = program_version();
    QString caption = QCoreApplication::applicationName();
    if (caption.isEmpty()) caption = QStringLiteral("Tessaline");
    try {
        caption +=
            QStringLiteral(" %1.%2.%3").arg(version.major()).arg(version.minor()).arg(version.release());
        if (version.is_prerelease()) caption += QStringLiteral(" beta");
    } catch (const Exception&) {
        // A build without version numbers shows the bare title.
    }
    if (reading)
        caption += QStringLiteral(" - ") + to_qstring(program_texts.get("txt.reading"));
    else if (!current_file_name.empty())
        caption += QStringLiteral(" - ") + QString::fromStdWString(current_file_name);
    setWindowTitle(caption);
}

void Tfrm_ifc_view::fill_language_menu() {
    QDir folder(program_folder() + QStringLiteral("/lang"));
    for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("*.lang")}, QDir::Files, QDir::Name))
        add_language_button(file.completeBaseName());
}

void Tfrm_ifc_view::add_language_button(const QString& name) {
    Bar_Item& menu_item = item("btn_language");
    auto* button = new Bar_Item(QString(), menu_item.DropDownMenu());
    button->setText(name);
    button->set_button_style(Bar_Button_Style::bsChecked);
    button->set_down(name == to_qstring(main_config->language));
    connect(button, &QAction::triggered, this, [this, button] { language_button_click(*button); });
    menu_item.DropDownMenu()->addAction(button);
}

void Tfrm_ifc_view::language_button_click(Bar_Item& button) {
    button.set_down(false);
    if (!confirm_restart_with_unsaved_work()) return;
    picked_language_ = button.text();
    restart_requested_ = true;
    close();
}

namespace {

// The links of the quick-access bar, separators left out.
std::vector<QAction*> quick_access_links(Ribbon& ribbon) {
    std::vector<QAction*> links;
    for (QAction* link : ribbon.quick_access_bar().actions())
        if (!link->isSeparator()) links.push_back(link);
    return links;
}

} // namespace

void Tfrm_ifc_view::restore_quick_access_toolbar() {
    const std::vector<QAction*> links = quick_access_links(*ribbon);
    qat_design_links_ = static_cast<int>(links.size());
    const std::string& visible = main_config->qat_visible;
    for (std::size_t i = 0; i < links.size() && i < visible.size(); ++i)
        links[i]->setVisible(visible[i] == '1');
    Tool_Bar& bar = ribbon->quick_access_bar();
    for (const UnicodeString& name : main_config->qat_buttons.items())
        if (Bar_Item* added = find_item(to_qstring(name)); added != nullptr && !bar.actions().contains(added))
            bar.addAction(added);
}

void Tfrm_ifc_view::store_quick_access_toolbar() {
    std::string visible;
    std::vector<UnicodeString> added;
    int position = 0;
    for (QAction* link : quick_access_links(*ribbon)) {
        // The designed links keep their places by position; items added later by name.
        if (position++ < qat_design_links_)
            visible += link->isVisible() ? '1' : '0';
        else if (link->isVisible() && !link->objectName().isEmpty())
            added.push_back(to_unicode(link->objectName()));
    }
    main_config->qat_visible = visible;
    main_config->qat_buttons.assign(std::move(added));
}

void Tfrm_ifc_view::restore_panel_sizes() {
    int grid_width = tree_panel_width(width(), main_config->panel_grid_width);
    QList<int> sizes = main_splitter->sizes();
    int total = std::max(width(), sizes.value(0) + sizes.value(1));
    main_splitter->setSizes({grid_width, std::max(1, total - grid_width - main_splitter->handleWidth())});
    pnl_grid->resize(grid_width, pnl_grid->height());
    int prop_height = property_pages_height(pnl_grid->height(), main_config->panel_prop_height);
    int split_total = std::max(splitter->height(), prop_height + 100);
    splitter->setSizes({std::max(1, split_total - prop_height - splitter->handleWidth()), prop_height});
    page_control->resize(page_control->width(), prop_height);
}

void Tfrm_ifc_view::store_panel_sizes() {
    QList<int> sizes = main_splitter->sizes();
    main_config->panel_grid_width = sizes.value(0, pnl_grid->width());
    QList<int> panel = splitter->sizes();
    main_config->panel_prop_height = panel.value(1, page_control->height());
}

// A window larger than the free area of its screen (the program's first size on a small or scaled
// screen, or a placement stored at another scale) is made to fit it and moved into it, so that its
// edges, the ribbon's end and the status bar can be reached. A size given by code is left as it is.
void Tfrm_ifc_view::fit_into_screen() {
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) return;
    const QScreen* shown_on = screen();
    if (shown_on == nullptr) return;
    const QRect free = shown_on->availableGeometry();
    // The frame the window system adds, as far as it is known yet (a window manager's frame may
    // only be known once it has framed the window).
    const QSize frame = (frameGeometry().size() - size()).expandedTo(QSize(0, 0));
    const QSize fitted = size().boundedTo(free.size() - frame).expandedTo(minimumSize());
    if (fitted == size()) return;
    resize(fitted);
    const QSize whole = fitted + frame;
    const int left = std::clamp(x(), free.left(), std::max(free.left(), free.right() + 1 - whole.width()));
    const int top = std::clamp(y(), free.top(), std::max(free.top(), free.bottom() + 1 - whole.height()));
    move(left, top);
}

void Tfrm_ifc_view::form_show() {
    view_link_->refresh_hover();
    Form_Placement placement(*this);
    main_config->okna.restore_window(placement_name, placement);
    if (main_config->okna.find(placement_name) != nullptr) fit_into_screen();
    restore_panel_sizes();
    // The first time, the view shows once the window has painted: its OpenGL context, driver and
    // framebuffers then fill it in on a window the user already sees.
    if (first_paint_done_) show_view_in_place(*view);
    item("btn_notifications").setEnabled(false);
    item("btn_stay_on_top").setVisible(false);
    // The tree panel where the settings put it, and the update check.
    camera_3d_->scale = camera_2d_->scale = 0;
    arrange_tree_panel();
    start_update_check();
    start_news_page();
    if (hosted_mode) post_message(this, WM_HIDE_MAIN_WINDOW);
}

void Tfrm_ifc_view::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (!e->spontaneous()) form_show();
}

void Tfrm_ifc_view::paintEvent(QPaintEvent* e) {
    QMainWindow::paintEvent(e);
    if (!first_paint_done_) {
        first_paint_done_ = true;
        // Opening a file from a paint handler would nest a load inside painting: run it next.
        post_message(this, WM_REPLAY_FIRST_PAINT);
    }
}

void Tfrm_ifc_view::on_form_paint() {
    if (!first_paint_pending) {
        if (std::exchange(holds_gpu_warning_, false)) IfcRenderer::release_gpu_warning();
        show_view_in_place(*view);
        return;
    }
    first_paint_pending = false;
    // The driver's warning, held for the open below, comes once it is over (also when it failed).
    struct Gpu_Warning_After {
        bool& held;
        ~Gpu_Warning_After() {
            if (std::exchange(held, false)) IfcRenderer::release_gpu_warning();
        }
    } warning_after{holds_gpu_warning_};
    // Absolute paths start with '/' here: only '-' marks a switch.
    const UnicodeString first = first_file_argument();
    // A file named from the folder the program started in opens by its whole path, as one handed
    // over by a second start does: the recent files and the caption then name it from anywhere.
    const std::wstring path = to_qstring(first.is_empty() ? first : hand_over_text(first)).toStdWString();
    const bool url = path.substr(0, path.find(L'/')) == L"tessaline:";
    // The view's first frame waits for the load of the file named at the start: it is drawn when
    // the load is over, beside the compiling of the model's lists (or when the open fails).
    if (!first.is_empty() && !url) renderer_->hold_first_frame();
    show_view_in_place(*view);
    if (!first.is_empty()) {
        if (url) {
            open_url(path);
        } else {
            open_file(path);
            renderer_->release_first_frame();
            // A restart's model comes back with the rows the user left.
            restore_rows_after_restart(path);
        }
    } else if (has_command_line_switch(u"-server_side")) {
        // A server-side start without a file only had to show that the program runs.
        end_program_at_once(exit_code_ok);
    }
}

void Tfrm_ifc_view::closeEvent(QCloseEvent* e) {
    // A close while a load's wait window shows stops the load, as its Cancel does: the load used
    // to run to its end (minutes for a large model) before the program could end. The close
    // itself waits until the load has given the window back, so that the questions below are
    // asked of the model as the stopped load left it, never of one half read.
    if (hold_close_for_waits(!session_ending_) && !session_ending_) {
        e->ignore();
        return;
    }
    remember_dock_rectangle();
    // The plug-ins hear of the close request before the window's own handling.
    plugin_container().on_main_form_close();
    if (session_ending_) {
        // Ending the session is not a question: neither a plug-in nor unsaved work keeps the window.
        QMainWindow::closeEvent(e);
        if (on_closed) on_closed();
        return;
    }
    const bool vetoed = close_blocked_by_plugins();
    // The model's own question comes after the plug-ins', also when they keep the window open; a
    // save asked for there that did not happen keeps the window too.
    const bool saved = ask_save_model();
    if (vetoed || !saved) {
        // The window stays: a restart asked for by the language menu or the options is dropped.
        picked_language_.clear();
        restart_requested_ = false;
        e->ignore();
        return;
    }
    if (restart_requested_) write_rows_for_restart();
    QMainWindow::closeEvent(e);
    if (on_closed) on_closed();
}

void Tfrm_ifc_view::start_news_page() {
    const QString address = to_qstring(main_config->news_page_url).trimmed();
    if (address.isEmpty() || model_ || has_command_line_switch(u"-server_side")) {
        hide_news_page();
        return;
    }
    news_page_shown = true;
    web->show();
    web->raise();
    web->load(address, program_parts().fetch_news);
}

void Tfrm_ifc_view::hide_news_page() {
    news_page_shown = false;
    if (web) web->hide();
}

void Tfrm_ifc_view::end_session() {
    session_ending_ = true;
    close();
}

void Tfrm_ifc_view::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) view_link_->redraw();
}

void Tfrm_ifc_view::create_recent_file_menus() {
    recent_pane_ = std::make_unique<LastOpenedFilesExtraPane>(ribbon->application_menu().pane_links());
    recent_pane_->set_list(&main_config->ostatnio_otwarte);
    // A file that does not open any more leaves the list; one the save question kept from
    // opening stays.
    recent_pane_->set_open_callback([this](const UnicodeString& path) {
        ribbon->application_menu().hide();
        return !open_file(to_qstring(path).toStdWString()) && !open_kept_open_model_;
    });
    ribbon->application_menu().OnPopup = [this] { recent_pane_->on_popup(); };
    ribbon->application_menu().OnCloseUp = [this] { recent_pane_->take_over_pins(); };
}

void Tfrm_ifc_view::set_view_link(std::unique_ptr<Ifc_View_Link> link) {
    if (link) view_link_ = std::move(link);
}

void Tfrm_ifc_view::clear_location_bar() {
    if (location_bar) location_bar->release_buttons();
}
