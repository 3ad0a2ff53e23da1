// Tfrm_ifc_view: the program's main window and its one instance frm_ifc_view. It
// owns the ribbon with its items, the tree and property panels, the 3D view, the
// location bar and the status bar; every change of what the ribbon shows ends in
// update_controls, which reads the settings again.
#pragma once

#include "platform/forms/window_messages.h"
#include "project/Storage_bim.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtWidgets/QMainWindow>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Bar_Item;
class News_Page;
class Progress_Bar;
class Refresh_file_date;
struct Watched_File;
struct Project_Open_Result;
struct Gesture_Event_Info;
struct Notification;
class Touch_Gestures;
class QTouchEvent;
class Ifc_Config;
class Ifc_Tree;
class Ifc_File_Node;
class Ifc_File_Tree;
class Ifc_Tree_Node;
class Lay_Tree;
class KV_Undo_Redo;
class Undo_Menu_Host;
class LastOpenedFilesExtraPane;
class Stack_Entry;
class Bar_Manager;
class Radial_Menu;
class Ifc_Location_Bar;
class Ifc_Plugin_Link;
class Ifc_View_Link;
class Measure_Results_Panel;
struct Plugin_Measure_State;
struct Measure_Results;
class IfcRenderer;
class KV_Panel;
class KV_custom_button;
class KV_splitter;
class KV_tree_grid;
class QLabel;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTimer;
class Ribbon;
class Smp_Node;
class Tool_Bar;
// The change display, the recent-file menus and the structure panel's own commands.
class LastOpenedFilesMenu;
class QMenu;
class QSpinBox;
// Ribbon state, view modes and program commands.
class CentralCam;
class Round_Picker;
class Update_Check_Link;
// Used by the structure, layer and property panels and the selection.
class Ifc_Node;
class Ifc_Product;
class Ifc_Project;
class Ifc_Tree_Node;
class Lay_Tree_Node;
class KV_standard_grid;
class Relation_Panels;
struct GridCellData;
class UnicodeString;

// The session ends (the desktop logs out, or the program is asked to end with SIGTERM): the
// window closes as if the user closed it, but without asking anything (end_session).
constexpr unsigned WM_ENDSESSION = 0x0016;

// Private messages of the main window.
constexpr unsigned WM_VIEW_REPAINT = WM_USER + 4010;             // 5034
constexpr unsigned WM_RENDERER_RESET_STATE = WM_USER + 4027;     // 5051
constexpr unsigned WM_PLUGIN_UPDATES_FOUND = WM_USER + 4030;     // 5054
constexpr unsigned WM_PLUGIN_API_CALL = WM_USER + 4031;          // 5055
constexpr unsigned WM_PROGRAM_UPDATE_FOUND = WM_USER + 4032;     // 5056
constexpr unsigned WM_PROGRAM_UPDATE_NOTED = WM_USER + 4033;     // 5057
constexpr unsigned WM_HIDE_MAIN_WINDOW = WM_USER + 4035;         // 5059
constexpr unsigned WM_NOTIFICATIONS_CHANGED = WM_USER + 4036;    // 5060
constexpr unsigned WM_SHOW_NOTIFICATION_POPUPS = WM_USER + 4037; // 5061
constexpr unsigned WM_REPLAY_FIRST_PAINT = WM_USER + 4038;       // 5062
constexpr unsigned WM_DELETE_GALLERY_ITEM = WM_USER + 6666;      // 7690
constexpr unsigned WM_DELETE_GALLERY_OBJECT = WM_USER + 6667;    // 7691

class Tfrm_ifc_view : public QMainWindow {
public:
    // Builds the window from the settings (main_config) and the command line.
    explicit Tfrm_ifc_view(QWidget* parent = nullptr);
    // Stores the window placement and the panel sizes into the settings.
    ~Tfrm_ifc_view() override;

    // Every way of opening a model ends here: the current model is replaced by the one named.
    virtual bool open_file(const std::wstring& path);
    const std::vector<std::wstring>& opened_paths() const { return opened_paths_; }
    // Empties the window of the current model.
    void close_model();
    // Makes every holder of the current model's nodes and products let go of them before they
    // are freed: the location bar, the measurement and its labels, the selection and hover, the
    // undo histories, the grids and panels (their checks too), the file moves, turns and splits,
    // the comparison window and the plug-ins' view of the selection and measurement; with
    // whole_model (the model itself goes: open, close) also the cutting planes and the view's
    // product list. Open, close and the deletion of files and revisions call it; whatever comes
    // to hold nodes is released here as well.
    void release_model_holders(bool whole_model);
    // Lets go of the auxiliary trees' nodes before those trees are built again (a rebuilt
    // classification, added revisions, files shown or hidden): the location bar when its path runs
    // through them and the structure grid's rows of them. Returns the model node the location bar
    // stood for when it let go, else null. Every rebuild of the auxiliary trees calls it first.
    Ifc_Tree_Node* release_layer_holders();
    // Lets go of a subtree taken out of the model (a plug-in's deleted user object) before it is
    // freed: the rows of the grids are counted again without it.
    void release_removed_nodes(Smp_Node* subtree);
    // True when the current model must stay: a plug-in refuses to let it go, or the user keeps
    // it at the plug-ins' questions about their unsaved data (numbered messages 59 and 57).
    bool close_blocked_by_plugins();

    // The current model and its auxiliary trees; none without a model.
    Ifc_Tree* model() const { return model_.get(); }
    Lay_Tree* layer_trees() const { return layer_trees_.get(); }
    // Installs model (owned by the window from now on) as the current model, or none.
    void set_model_tree(std::unique_ptr<Ifc_Tree> model, std::unique_ptr<Lay_Tree> layer_trees);
    // The structure grid from the current model and the setting "tree".
    void fill_structure_grid();
    // The five tree grids show nothing.
    void clear_grids();

    void form_show();
    // Makes a window larger than its screen's free area fit it (called as the window shows).
    void fit_into_screen();
    void on_form_paint();
    // Keys of the window and its grids; key is a Qt key code. Returns false when the key was swallowed.
    bool form_key_down(int key, Qt::KeyboardModifiers shift);
    void form_key_up(int key, Qt::KeyboardModifiers shift);
    // Ctrl counted as released: multiple measurement that holding it turned on goes off.
    void release_ctrl_multiple_measure();
    void update_caption(bool reading);
    void init_grids();
    void fill_language_menu();
    void add_language_button(const QString& name);
    void language_button_click(Bar_Item& button);
    // A restart (a language picked, the options' or the plug-in manager's restart) opens the model
    // again: its selection, expanded rows and current row are written beside the run's channel as
    // the window closes, and put back when the next run opens that model as its first file
    // (Ifc_view_3d_restart_rows.cpp). The file is read once and removed.
    static QString restart_rows_path();
    void write_rows_for_restart() const;
    void restore_rows_after_restart(const std::wstring& path);
    void restore_panel_sizes();
    void store_panel_sizes();
    // The quick-access bar from the settings qat_visible (the designed links by position) and
    // qat_buttons (the names of added items), and back.
    void restore_quick_access_toolbar();
    void store_quick_access_toolbar();
    void toggle_check_button(Bar_Item& button);
    void set_check_button(Bar_Item& button, bool on);
    bool is_check_button_on(const Bar_Item& button) const;

    // ---- ribbon state, view modes and program commands ----
    // Two-state buttons with picture 0 or 1 (2 or 3) show their state by the picture, the
    // others by Down; flip_check_button inverts it in place.
    void flip_check_button(Bar_Item& button);
    // The renderer's options from the settings and the view mode (everything the ribbon
    // switches), then a redraw.
    void apply_view_settings();
    void update_undo_buttons();
    void update_background_buttons();
    void update_revision_show_buttons();
    void update_rest_buttons();
    // The unit captions of the measurement's unit buttons (not under "-item_names").
    void update_unit_captions();
    bool has_revisions() const;
    bool measure_commands_enabled() const { return true; }
    // Both taken in whole degrees modulo 360 into 0..359.
    static bool view_angle_matches(double angle, int preset);
    void store_camera();
    void set_field_of_view(int degrees);
    // A projection as plug-ins give it (set_camera_pos): 0 a 65-degree perspective,
    // 1 the plan mode as the ribbon's 2D button enters it, 2 orthographic, 3 oblique,
    // any other value a perspective of that many degrees. The camera's points stay the
    // caller's to set; the view options follow the mode.
    void set_camera_projection(int projection);
    void show_plans();
    void reset_view();
    void arrange_tree_panel();
    void btn_mode_click(Bar_Item* sender);
    void btn_xy_click(Bar_Item* sender);
    void btn_show_click(Bar_Item* sender);
    void btn_edges_click();
    void btn_cut_slice_click();
    void btn_resetuj_click();
    void btn_center_view_click();
    // sender is a tree-kind item, or null for the panel's close button.
    void btn_show_tree_click(Bar_Item* sender);
    void btn_undock_window_click();
    void ribbon_tab_changed();
    void btn_first_click();
    // The stored cameras of the 3D modes and of the 2D plans (scale 0: none stored).
    CentralCam& stored_3d_camera() const { return *camera_3d_; }
    CentralCam& stored_2d_camera() const { return *camera_2d_; }
    void btn_update_click();
    void btn_update_menuClick();
    void btn_close_updateClick();
    void btn_update_pluginsClick();
    void btn_close_update_pluginsClick();
    void btn_pluginsClick();
    void btndx_storeClick();
    // Opens the user manual of "Help" beside the program with the desktop's program for it.
    void btn_user_manualClick();
    void btn_about_click();
    void btn_64bitClick();
    void btndx_vebro_on_click();
    void btn_close_app_click();
    void btn_options_click();
    // The window's update checker from program_parts(), unless internet_disabled; the check
    // starts unless "-server_side" was given.
    void start_update_check();
    // Shows the news page over the view (the page at the news_page_url setting) while no model is
    // open; hidden without an address, with "-server_side" and once a model opens.
    void start_news_page();
    void hide_news_page();
    News_Page* web = nullptr;
    // The precision picker of btn_round; null before the ribbon is bound.
    Round_Picker* round_picker() const { return round_picker_.get(); }
    void round_picker_changed(Round_Picker& sender);
    // Where the program's pages open (the system browser); tests put a recorder in.
    std::function<void(const QString& address)> open_web_page;
    // Shows an address the desktop's opener could not open in a message box over the window.
    void tell_web_page_not_opened(const QString& address);
    // The plug-in store's page and the cost-estimation program's page.
    static const char* const plugin_store_address;
    static const char* const cost_estimation_address;
    void localize();
    // Each command's tooltip names its keyboard key while it has one.
    void show_keys_in_tooltips();
    // "Plug-ins" or "Get plug-ins", as the plug-ins folder's files make the button's command.
    void caption_plugins_button();
    void apply_skin();
    // Recomputes what the ribbon shows from the settings and the view.
    void update_controls();
    void clear_location_bar();
    // The wheel over the 3D view at now_ms (a steady clock in milliseconds): cutting planes
    // and cut modes with Ctrl and Shift, else a zoom; quick steps share one undo entry.
    void renderer_mouse_wheel(Qt::KeyboardModifiers shift, int delta, QPoint view_pos, long long now_ms);
    // A two-finger gesture of the 3D view (location in the window's coordinates): zoom by the
    // change of the fingers' distance, turn about the vertical by their turn.
    void window_gesture(QObject* sender, const Gesture_Event_Info& info, bool& handled);
    KV_Undo_Redo& undo_history() const { return *undo_; }
    LastOpenedFilesExtraPane& recent_files_pane() const { return *recent_pane_; }
    // The private messages; true when the message was handled here.
    bool WndProc(Window_Message& message);

    // The item of that component name; throws Exception when there is none.
    Bar_Item& item(const char* name) const;
    Bar_Item* find_item(const QString& name) const;
    Ifc_View_Link& view_link() const { return *view_link_; }
    // The 3D view's renderer; its control is view.
    IfcRenderer& renderer() const { return *renderer_; }
    // The plug-in container, built with the window and gone with it.
    Ifc_Plugin_Link& plugin_container() const { return *plugins_; }
    // The real 3D view links itself here when it joins (and tests put a recorder in).
    void set_view_link(std::unique_ptr<Ifc_View_Link> link);

    // ---- opening model files, loaded files and revisions, links from other programs ----
    // The whole open: openings_limit_hit (may be null) is set when solids were left uncut at
    // the opening limit; show_new_caption off keeps the caption naming the previous file; with
    // buffer the model text is read from memory and path only names it. True when the model
    // was opened, and when the user or a plug-in kept the current one; false on failure (a
    // message has been shown), and then what was open before stays open.
    bool open_file(const std::wstring& path, bool* openings_limit_hit, bool show_new_caption,
                   const char* buffer = nullptr, int buffer_size = 0);
    // The first file opened as open_file opens it, the others then added to the model it made;
    // nothing is added when the open kept the model there was or failed. True when every file
    // was opened or added.
    bool open_model_files(const std::vector<std::wstring>& paths);
    void btn_open_click();
    // All nine revision change states shown.
    void show_all_change_states();
    // Loads the queued revisions of files into the current model; base null finds each base
    // from the revision's project. True when every revision was added.
    bool load_revisions_into_model(Ifc_File_Tree& files, Ifc_File_Node* base, bool flag);
    int visible_file_count() const;
    // The path of the index-th visible top-level file; false when there is no such file.
    bool loaded_file_path(int index, std::wstring& path) const;
    void remember_opened_file();
    void remember_added_files();
    void remember_revisions();
    // True when the entry is to leave the recent list (an open that was made, or failed).
    bool open_recent_file(const std::wstring& path);
    // True when the entry is to leave its list: a file that is gone, or one that was not added. A
    // file added stays, in front, where the add put it.
    bool add_recent_file(const std::wstring& path);
    bool add_recent_revision(const std::wstring& path);
    // Adds the files to the current model (containers expanded); false when one failed. With
    // fit_view the view is fitted to the whole model once they are in (files opened together).
    bool add_model_files(const std::vector<std::wstring>& paths, bool fit_view = false);
    void btn_add_ifc_on_click();
    // Adds the files as revisions of base (null: found from each revision's project).
    bool add_revision_files(const std::vector<std::wstring>& paths, Ifc_File_Node* base);
    void btn_open_revision_on_click(Ifc_File_Node* base = nullptr);
    void btn_revision_list_click();
    // The list of loaded files and revisions, modal over the window; false without a model.
    bool show_file_list_window();
    void btn_file_list_click();
    void apply_file_visibility();
    void btn_compare_click();
    void btn_compare_selected_click();
    void show_comparison(Ifc_Tree_Node* node, Ifc_Tree_Node* second);
    void hide_comparison();
    // A "tessaline:" address or a DDE text: opens the file it names (a local absolute path,
    // after the user agreed) and selects the object whose GlobalId it gives.
    void open_url(const std::wstring& text);
    bool select_by_guid(const std::wstring& guid);
    // The open dialog of a link whose file is missing; the chosen file opens and the object is selected.
    void choose_and_open(const std::wstring& object);
    std::wstring loaded_model_path;
    bool model_from_buffer = false;
    bool zero_volume_question_pending = false;
    // The revision change states the view shows (bit per state).
    unsigned change_state_mask = 511;
    // The cut limit of the next open (faces; 0 no limit).
    uint32_t openings_cut_limit = 32000;

    // The language picked from the language menu and whether the program starts again at shut-down.
    const QString& picked_language() const { return picked_language_; }
    bool restart_requested() const { return restart_requested_; }
    // Closes the window so that the program starts again (the plug-in manager's restart).
    void request_restart() {
        restart_requested_ = true;
        close();
    }
    // Whether the open model has changes that are not saved (a project's own changes for a project).
    bool has_unsaved_work() const;
    // Before a restart (a language picked from the menu): with unsaved work the user saves it,
    // lets it go or stays; false when the restart is not to happen.
    bool confirm_restart_with_unsaved_work();
    // The session ends: the window closes without a question (nobody is there to answer one),
    // the plug-ins hearing of it as of any close.
    void end_session();
    bool session_ending() const { return session_ending_; }
    // Runs when a close of the window was let through: the program's run ends with it, also
    // while a window of its own (a load's wait window, the splash) still shows.
    std::function<void()> on_closed;

    // The window's parts, under their design names.
    Bar_Manager* manager = nullptr;
    Ribbon* ribbon = nullptr;
    // The ring of view commands a two-finger tap on the view pops up.
    Radial_Menu* radial_menu = nullptr;
    Tool_Bar* bar_location = nullptr;
    QLabel* static_range = nullptr;
    QLabel* static_time = nullptr;
    KV_splitter* main_splitter = nullptr;
    KV_Panel* pnl_grid = nullptr;
    QWidget* pnl_float = nullptr;
    KV_Panel* pnl_name = nullptr;
    KV_custom_button* btn_close = nullptr;
    KV_custom_button* btn_menu = nullptr;
    KV_custom_button* btn_expand = nullptr;
    KV_custom_button* btn_only_active = nullptr;
    KV_splitter* splitter = nullptr;
    KV_tree_grid* grid = nullptr;
    QTabWidget* page_control = nullptr;
    QWidget* sheet_properties = nullptr;
    QWidget* sheet_location = nullptr;
    QWidget* sheet_classification = nullptr;
    QWidget* sheet_relations = nullptr;
    KV_tree_grid* grid_prop = nullptr;
    KV_tree_grid* grid_location = nullptr;
    KV_tree_grid* grid_classification = nullptr;
    KV_tree_grid* grid_relations = nullptr;
    QWidget* view = nullptr;
    KV_Panel* pnl_update = nullptr;
    KV_Panel* pnl_update_plugins = nullptr;
    QLabel* lbl_update = nullptr;
    QLabel* lbl_update_plugins = nullptr;
    KV_custom_button* btn_update = nullptr;
    KV_custom_button* btn_update_plugins = nullptr;
    QTimer* timer_schedule = nullptr;
    QTimer* timer_file_mod = nullptr;
    std::unique_ptr<Ifc_Location_Bar> location_bar;

    bool hosted_mode = false;
    bool internet_disabled = false;
    bool automatic_update_check_disabled = false;
    bool update_available = false;
    bool news_page_shown = false;
    int cut_step_mm = 100;
    // The measurement whose result and units the ribbon shows (6 to 34): the volume at start.
    int measurement_kind = 6;
    int opened_file_kind = 0;
    QString bar_selected_caption;
    std::wstring current_file_name;
    // Counts of the notification gallery rebuilds and hand-overs, read by the tests.
    int notification_rebuilds = 0;

    // ---- structure, layer and property panels; selection in step with the view; object commands
    // The caption of the structure panel for the setting "tree", and the node list it shows.
    void update_structure_caption();
    QString structure_caption() const;
    Smp_Node* structure_root(int kind) const;
    // The structure grid's cells: the spatial structure (rows are model nodes) and the other
    // kinds (rows are layer nodes).
    void grid_set_data_struct(KV_standard_grid* sender, GridCellData& cell);
    void grid_set_data_layer(KV_standard_grid* sender, GridCellData& cell);
    static void revision_cell_text(const Ifc_Product* product, GridCellData& cell);
    void grid_cell_finish(KV_standard_grid* sender, QPainter& canvas, const QRect& rect, GridCellData& cell);
    void grid_cell_finish_layer(KV_standard_grid* sender, QPainter& canvas, const QRect& rect,
                                GridCellData& cell);
    void grid_node_count_struct(KV_tree_grid* sender, Smp_Node* node, bool& show);
    // The four panels below the structure grid for a model node, a layer node or an entity.
    void show_node_properties(Ifc_Tree_Node* node);
    void show_layer_node_properties(Lay_Tree_Node* node);
    void show_definition_properties(Ifc_Node* entity);
    Smp_Node* build_relations_tree(Ifc_Tree_Node* node);
    Smp_Node* build_classification_tree(Ifc_Tree_Node* node);
    // Storey rows by elevation (to a thousandth), then by name.
    static int compare_storeys_ascending(const Smp_Node* a, const Smp_Node* b);
    static int compare_storeys_descending(const Smp_Node* a, const Smp_Node* b);
    Relation_Panels& relation_panels() const { return *relation_panels_; }
    // The product the panels show and its project; null when none.
    Ifc_Node* property_entity() const { return property_entity_; }
    Ifc_Project* current_project() const { return current_project_; }

    // Shows a model node in the structure grid (and with move_location_bar in the location bar).
    void select_node_in_tree(Ifc_Tree_Node* node, bool add_to_checked, bool move_location_bar);
    // The first layer node below root (pre-order, root included) that shows node; null for none.
    static Lay_Tree_Node* find_layer_node(Lay_Tree_Node* root, const Ifc_Tree_Node* node);
    // The layer node that shows node in the lists of the current tree kind.
    Lay_Tree_Node* find_layer_node_of_kind(const Ifc_Tree_Node* node) const;
    void select_node(Ifc_Tree_Node* node, bool add_to_checked);
    void select_object(Ifc_Tree_Node* node, bool add);
    void select_grid_node(Ifc_Tree_Node* node);
    void select_layer_node(Lay_Tree_Node* node);
    // Selects what the row holds and has the location bar and the panels show it; the
    // selection before stays (the caller clears it).
    void lead_layer_node(Lay_Tree_Node* node);
    void select_layer_node_objects(Lay_Tree_Node* node, bool force);
    void grid_on_after_mouse_up(int x, int y);
    void grid_lay_on_after_mouse_up(int x, int y);
    // Enter on the structure grid: its current row is selected as a plain click on it selects it.
    void grid_select_current_row();
    void clear_tree_checks();
    void uncheck_unselected_rows();
    static void clear_selection();
    void deselect_all();
    static void on_selection_changed(bool apply_view_options);
    static void apply_selection_view_options();
    void update_selection_buttons();
    void btn_go_to_click();
    // A click or rubber band in the 3D view changed the selection: the grids follow it.
    void view_selection_changed(bool add);
    bool selection_busy() const { return selection_busy_; }
    // The node last chosen through the tree or the location bar; null after a model is installed.
    Ifc_Tree_Node* current_node() const { return current_node_; }
    // Selection changes told to the plug-ins, read by the tests.
    int selection_notifications = 0;

    // The cells of the property and location grids.
    void grid_property_set_data(KV_standard_grid* sender, GridCellData& cell);
    void gridDblClick();
    // The unselected objects (show, transparent, hide, keep) and the other object commands.
    void btn_rest_click(Bar_Item& sender);
    void btn_select_groupClick();
    void btn_expand_all_click(Bar_Item& sender);
    int deepest_tree_level(int level);
    void expand_to_type(Smp_Node* first, int type_code);
    void btn_activate_allClick();
    void after_visibility_change(bool notify);
    // Copies the active cell of the focused grid.
    void btn_copyClick();
    // The node check states of the model and its layer trees from the nodes' flags.
    void refresh_tree_states();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    // Presses Cancel on every wait window shown (a step that can no longer stop keeps its greyed
    // one) and, with hold, holds the close until they have gone: true when one showed.
    bool hold_close_for_waits(bool hold);
    // The held close, at once unless an open or a save is under way, else as the command after it.
    void release_held_close();
    void changeEvent(QEvent* e) override;

private:
    void build_parts();
    // The touch screen's events of this window; true when a gesture took the event.
    bool view_touch(QTouchEvent& e);
    void build_tree_panel();
    // The renderer's options and status texts from the settings.
    void apply_renderer_settings();
    // The view's GL context is ready: the active-selection button shows only where off-screen
    // framebuffers can be made, and with the active selection off they are left stale.
    void view_gl_ready();
    // Built for OpenGL before the shared context's answer was known (the start-up makes it beside
    // the construction) and no context can be made: the plain surface takes the view's place.
    void settle_view_surface();
    void build_notice_panels(QWidget& view_area);
    void set_up_items();
    void set_up_radial_menu();
    void set_up_check_buttons();
    void hide_configured_buttons();
    void show_item_names();
    void bind_commands();
    void skin_button_click(int skin);
    void rebuild_notifications_gallery();
    // The notifications: the gallery's click on entry index, the popup picked at random
    // among those due, one popup (by the user or not), and a new check asked for.
    void notification_clicked(int index);
    void show_notification_popups();
    void show_notification(Notification& notification, bool by_user);
    void recheck_notifications();
    void create_recent_file_menus();
    QString item_text(const char* name, const QString& design_caption) const;
    // Opening and file commands: their ribbon items and menus.
    void bind_file_commands();
    bool add_files_now(const std::vector<std::wstring>& paths, bool fit_view);
    bool add_revisions_now(const std::vector<std::wstring>& paths, Ifc_File_Node* base);
    int open_first_file(const std::wstring& path, bool* openings_limit_hit, const char* buffer,
                        int buffer_size);

    std::unique_ptr<Ifc_Config> own_settings_;
    std::unique_ptr<Undo_Menu_Host> undo_buttons_; // refreshes the undo items when the history changes
    std::unique_ptr<KV_Undo_Redo> undo_;
    std::unique_ptr<LastOpenedFilesExtraPane> recent_pane_;
    Stack_Entry* wheel_entry_ = nullptr; // the zoom entry that quick wheel steps extend (owned by undo_)
    long long last_wheel_ms_ = 0;
    bool wheel_seen_ = false;
    std::unique_ptr<Touch_Gestures> touch_;
    int gesture_distance_ = 0; // the zoom gesture's last distance, pixels
    double gesture_angle_ = 0; // the rotate gesture's last angle, degrees
    QElapsedTimer view_clock_;
    std::unique_ptr<IfcRenderer> renderer_;
    std::unique_ptr<Ifc_View_Link> view_link_;
    std::unique_ptr<Ifc_Plugin_Link> plugins_;
    std::unique_ptr<Smp_Node> grid_root_;
    // The renderer holds raw pointers to both: they go after it is told (close_model).
    std::unique_ptr<Ifc_Tree> model_;
    // Models replaced while a save held them (set_model_tree), freed when the save is over.
    std::vector<std::unique_ptr<Ifc_Tree>> held_models_;
    std::unique_ptr<Lay_Tree> layer_trees_;
    std::vector<std::wstring> opened_paths_;
    // Counts the opens that put a new model in the window.
    unsigned models_opened_ = 0;
    // The last open stopped at the save question (cancelled, or its save did not happen): the
    // file was never read, so a recent entry of it stays in its list.
    bool open_kept_open_model_ = false;
    QString picked_language_;
    bool restart_requested_ = false;
    bool session_ending_ = false;
    // A close asked for while wait windows showed: their Cancel was pressed, and the close runs
    // once the last of them (the windows in held_waits_) has gone and the open or save under way
    // is over (hold_close_for_waits, release_held_close).
    bool close_held_ = false;
    std::vector<QPointer<QWidget>> held_waits_;
    bool ctrl_multiple_measure_ = false;
    bool first_paint_done_ = false;
    // The graphics driver's warning waits for the open of the file named at the start.
    bool holds_gpu_warning_ = false;
    int qat_design_links_ = 0;
    const QEvent* escape_seen_ = nullptr;
    const QEvent* escape_override_seen_ = nullptr;
    bool escape_left_cut_mode_ = false; // by the offer to the shortcuts of the current press
    // ---- ribbon state, view modes and program commands ----
    void bind_view_commands();
    void bind_minimap_commands();
    void bind_program_commands();
    void update_view_items();
    void update_section_items();
    void update_measure_items();
    void update_object_items();
    void update_escape_shortcuts();
    std::shared_ptr<CentralCam> camera_3d_;
    std::shared_ptr<CentralCam> camera_2d_;
    std::shared_ptr<Round_Picker> round_picker_;
    std::shared_ptr<Update_Check_Link> update_checker_;

    // ---- the panels and the selection
    void init_panels();
    void bind_object_commands();
    void select_checked_rows(bool layer_rows);
    Smp_Node* node_under_mouse(int x, int y) const;
    void show_property_rows(Ifc_Tree_Node* properties);
    std::unique_ptr<Relation_Panels> relation_panels_;
    Ifc_Node* property_entity_ = nullptr;
    Ifc_Project* current_project_ = nullptr;
    bool selection_busy_ = false;
    Ifc_Tree_Node* current_node_ = nullptr;
    Bar_Item* rest_button_ = nullptr; // the unselected-objects button pressed last
    std::vector<Ifc_Tree_Node*> view_selection_at_press_;

public:
    // ---- measurement commands and the read-out of the measurement
    // A kind button or no sender (the buttons that are down are applied again).
    void btn_measure_mode_click(Bar_Item* sender);
    // Switches the measuring off; the kind and what was measured stay.
    void btn_cancel_measure_click();
    void btn_clear_measure_click();
    void btn_undo_measure_click();
    // The renderer's after-mouse event.
    void renderer_after_mouse();
    void update_measure_results();
    // The kind buttons are down as the interaction mode says.
    void update_measure_kind_buttons();
    Measure_Results_Panel& measure_panel() const { return *measure_panel_; }
    // The unit system last used with each measurement kind, for this run.
    void save_current_measure_unit(int kind, int unit);
    void restore_current_measure_unit(int kind);
    // The four "from the selection" buttons: the selected products (their faces for the area) are
    // measured at once.
    void btn_from_selection_click(Bar_Item* sender);
    void btn_filtr_click(Bar_Item* sender);
    void btn_snap_to_corner_click();
    void update_snap_button();
    // The group button shows the kind button it stands for (caption, pictures, Down) and keeps
    // it in its Data.
    void show_measure_kind_on_group_button(Bar_Item& group, Bar_Item& kind_button);
    // What the plug-ins read of the shown measurement.
    const Plugin_Measure_State& plugin_measure() const { return *plugin_measure_; }
    Plugin_Measure_State& plugin_measure() { return *plugin_measure_; }
    // Set when a plug-in set the shown measurement; the next measurement from the selection starts anew.
    bool plugin_measure_shown = false;
    // ---- take-off units: the weight and counting menus, and the multiple-measurement options
    // A material button or its density edit: the weight measurement weighs with that material.
    void btn_weight_type_click(QObject* sender);
    // "Defaults": the default densities, steel and kilograms.
    void btn_set_default_density_on_click();
    // btn_unit_kg or btn_unit_t.
    void btn_unit_click(Bar_Item* sender);
    // A counting-unit button or the user-unit edit.
    void btn_counting_unit_click(QObject* sender);
    // The user-unit menu opens: the edit shows the stored text without choosing it.
    void popup_user_uniton_popup();
    // The weight menu opens: the density edits show the densities in the display unit system.
    void popup_weight_on_popup();
    // btn_multiple_options and its two items, btn_multiple_measure and btn_keep_measure.
    void btn_multiple_options_click(Bar_Item* sender);

private:
    void bind_measure_commands();

public:
    // ---- selection and visibility commands
    // A click on the visibility box of the structure grid's row.
    void grid_checkbox_click(int row);
    void btn_what_to_show_item_on_click(Bar_Item& sender);
    void btn_show_last_revision_click(Bar_Item& sender);
    void btn_only_active_click();
    void btn_select_allClick();
    void btn_clear_all_selectionsClick();
    // Selects the products on the kept side of every cutting plane.
    void btn_select_visibleClick();
    void btn_select_visible_changesClick();
    // The what-to-show settings below a model node (the spatial tree) or a layer node.
    void apply_what_to_show(Ifc_Tree_Node* node);
    void apply_what_to_show_layer(Lay_Tree_Node* node);
    // Every layer node below node, and the whole model subtree below each one's model node.
    void activate_layer_subtree(Lay_Tree_Node* node, bool active);
    // Every model node of the type; refresh recounts the grid and redraws the view.
    void set_type_active(int type_code, bool active, bool refresh);
    void set_type_hidden(int type_code, bool hidden);
    // The revision filters of the setting "show" on the current auxiliary tree.
    void apply_revision_filter();
    // The status bar's model rating: rank, object count and loading time in milliseconds.
    void show_model_rank(double rank, uint64_t object_count, long long loading_ms);
    // "1 m 2 s", "1 s", "0 s" for the loading time.
    static QString loading_time_text(long long loading_ms);
    QLabel* static_rank = nullptr;

    // ---- navigation, minimap, units and other view commands
    void btn_minimap_zoom_click(int metres);
    void btn_fly_modeClick();
    void btn_max_step_click(double millimetres);
    void btn_fix_zClick();
    void popup_max_stepPopup();
    void btn_turn_click(double degrees);
    void tb_fovChange(int degrees);
    void btn_metric_system_click(Bar_Item& sender);
    void btn_grid_Click(Bar_Item& sender);
    void btn_ifc_undo_on_click(bool redo);
    // Fits the whole model into the view, as a step of the view history.
    void btn_zoom_all_click();
    void popup_ifc_undo_on_popup(bool redo);
    void btn_regenClick();
    void btn_move_to_selected_click();
    // A node chosen in the location bar: a model node or a layer node (then its model node).
    void location_bar_chosen(Smp_Node* node);
    // The location bar's picture of a node type: 107 to 110 for project, site, building and
    // storey, else -1.
    static int location_image_of_type(int type_code);
    // A header click of the structure grid at x (the grid's coordinates): the auxiliary trees
    // sort by name or description.
    void structure_grid_head_click(int col, int x);
    // The order of that sort: by the name (column 4; two rows without a name by the captions of
    // their kinds, ascending either way) or by the description text (column 5), logical order.
    static bool layer_row_sorts_before(const Lay_Tree_Node& a, const Lay_Tree_Node& b, int column_id,
                                       bool descending);
    // The description a layer row shows: a space's LongName and a line break before it.
    static QString layer_node_text(const Lay_Tree_Node& node);
    // Whether a move by (dx, dy) pixels from the press starts dragging out of the structure grid.
    static bool grid_drag_starts(int dx, int dy);
    // The field-of-view slider of tb_fov's menu.
    class QSlider* fov_slider = nullptr;

private:
    void bind_visibility_commands();
    void bind_navigation_commands();
    void update_navigation_items();
    bool location_choice_in_progress_ = false;
    // The unit system the ribbon showed last: a metric system chosen while weighing picks the
    // weight unit with it.
    int shown_unit_system_ = -1;
    // A measurement kind brings back its unit system by clicking the system's item.
    bool restoring_measure_unit_ = false;
    // "-turn_off_active_selection" holds for the run: the stored setting goes back into the
    // settings at the end unless the user switched the active selection himself. -1: no switch.
    int stored_active_selection_ = -1;
    // The sort direction of the auxiliary trees (0 ascending, 1 descending), the last press in
    // the structure grid and whether it may still start a drag.
    int grid_sort_direction_ = 1;
    QPoint grid_press_{0, 0};
    bool grid_drag_armed_ = false;
    std::unique_ptr<QObject> grid_drag_filter_;

public:
    // ---- change display, recent added files and revisions, the structure panel's own commands
    // and the 3D view's context menu
    // The change buttons (Tag above 75) show their state by their picture: Tag + 8 on, Tag off.
    void set_change_button(Bar_Item& button, bool on);
    bool is_change_button_on(const Bar_Item& button) const;
    void toggle_change_button(Bar_Item& button);
    // A change button flips (null: nothing flips); the view then shows the changes they ask for.
    void btn_show_changes_click(Bar_Item* sender);
    // The change-state mask from the seven change buttons; a disabled button counts as on.
    void update_change_mask();
    void refresh_comparison_window();
    // The view colours the products by their revision changes while the changes tab is up.
    bool change_display_on() const;
    void set_change_display(bool on);
    // The colour sources of the new model start as the standard ones.
    void reset_color_source();
    // When the load in progress began (steady clock) and the seconds loads took in total.
    long long load_start_ns = 0;
    double load_seconds_total = 0;
    void spin_expand_change();
    void btn_menu_click();
    void btn_expand_click();
    void viewer_popupPopup();
    // The GlobalIds of the selected objects, each followed by ";", onto the clipboard (Ctrl+I).
    void btn_copy_guid_to_clipboard_on_click();
    // Every object loses the colours plug-ins gave it and takes the view's colouring again (F2).
    void btn_restore_default_colors_click();
    void btn_selected_color_click();
    void bind_guid_command();
    // ---- property-editing requests and the colour-source chooser ----
    // The context menu of the structure grid and the four property grids: the relations grid's
    // Select, and Edit, Add Set, Add Property and Delete of a property row, which only ask the
    // plug-ins that handle property changes (the window changes no property itself).
    QMenu* popup_grid = nullptr;
    void bind_property_commands();
    void popup_gridPopup(KV_tree_grid* grid);
    // action 0 edit, 1 add a set, 2 add a property, 3 delete.
    void btn_add_edit_del_property_on_click(int action);
    // The colour source items of the colour button's drop-down (made by bind_guid_command).
    void bind_colour_source_commands(QMenu& menu);
    void btn_choose_color_type_on_click(Bar_Item& chosen);
    // The chooser shows the standard and the forced sources only when the model has colours
    // of more than one source on one item.
    void show_color_sources();
    // The renderer's four colour switches from the chooser's pictures.
    void apply_colour_switches();
    void renderer_dbl_click();
    // The floating structure panel was dropped: its rectangle goes into the settings.
    void grid_drag_drop();
    void btn_classif_standard_on_click();
    void btn_classif_user_def_on_click();
    void rebuild_derived_trees();
    // The storeys list again by the model's storey merge mode (the ribbon's merge buttons, a
    // project that saved another mode), the structure panel refilled when it shows the list.
    void rebuild_storey_tree();
    QSpinBox* spin_expand = nullptr;
    QMenu* popup_expand = nullptr;
    QMenu* popup_menu = nullptr;
    QMenu* viewer_popup = nullptr;

private:
    void bind_change_commands();
    void bind_panel_commands();
    void install_view_events();
    std::unique_ptr<LastOpenedFilesMenu> last_added_menu_;
    std::unique_ptr<LastOpenedFilesMenu> last_revision_menu_;

public:
    // ---- cutting planes and slices, moving and turning loaded files, split and merge
    void btn_cut_mode_click(int mode);
    void btn_add_planeClick();
    void btn_sliceClick();
    void btn_clear_cutsClick();
    void cmb_cutChange(int index);
    void btn_flip_cutClick();
    void btn_remove_cutClick();
    void btn_cut_delta_click(int step_mm);
    // The step button shows the step chosen, in the texts of the language.
    void show_cut_step();
    void btn_preview_cutting_planesClick();
    // Reads the plane offset edit (local number format, display length unit) and moves the plane.
    void edt_plane_offsetExit();
    // The plane offset edit and its unit from the current plane; emptied without one.
    void show_measure_value();
    void btn_allow_move_click(int axis);
    void btn_clear_offsetsClick();
    void btn_clear_all_offsetsClick();
    void btn_clear_all_offsets_storeysClick();
    void btn_clear_allClick();
    void btn_offset_projectClick();
    void btn_rotate_projectClick();
    void btn_undo_offsetClick();
    void btn_undo_rotateClick();
    void btn_split_selectedClick();
    void btn_merge_selectedClick();
    void update_offset_project_button();
    void update_rotate_project_button();
    // The measured offset and turn centre, and the file commands they enable: after each
    // pointer action and with the ribbon's refresh.
    void update_project_move_controls();
    // Moves / turns the file (vector in the display length unit; centre in model units, degrees).
    void move_file(Ifc_File_Node& file, const double vector[3]);
    void turn_file(Ifc_File_Node& file, const double centre[3], double degrees);
    // The centre and the product of the next turn (the rotation measurement writes them).
    double rotation_centre[3] = {0, 0, 0};
    Ifc_Product* rotation_product = nullptr;
    // The offset vector of the next file move, in the display length unit.
    double measured_offset[3] = {0, 0, 0};
    // The file moves and turns that can be undone, newest last.
    int file_moves_to_undo() const;
    int file_turns_to_undo() const;

private:
    struct Section_State;
    void bind_section_commands();
    // The file moves, turns and splits that can be undone name files and nodes: they go.
    void forget_section_history();
    void update_section_controls();
    bool cut_click_in_view(QObject* watched, QEvent* e);
    // Adds the plane the last click in the cut mode picked and leaves the mode; false when no plane
    // can be added.
    bool add_picked_plane();
    // Planes made at the click in a cut mode, or picked there and made by Add plane.
    void btn_auto_plane_click();
    std::shared_ptr<Section_State> sections_;

public:
    // ---- view and display commands
    // The skin by the sender (Modern White, Graphite Gray, else Classic Blue) with its background.
    void btn_change_color_scheme_click(Bar_Item* sender);
    void btn_use_colors_click();
    void btn_bold_projectionsClick();
    void btn_projection_allClick();
    void btn_touch_mode_click();
    void btn_move_modeClick();
    void set_touch_font_sizes(bool on);
    // The tab captions and the application button's text again for the skin (part of apply_skin).
    void apply_skin_texts();
    // Drops the detail menu at the mouse cursor.
    void bar_settings_button_click();
    // Both bars at four times the bytes without their change handlers; the renderer takes both.
    void set_transparency_bars(int unselected, int selected);
    void tb_sel_transparency_on_changed();
    void tb_unsel_transparency_on_changed();
    void tb_storey_Change();
    void btn_storey_resetClick();
    // The storey bars without their change handlers, the reset disabled, the model keeps them.
    void set_storey_spread(int x, int y, int z);
    // The current cutting plane by whole section steps (cut_step_mm), or to offset metres.
    void step_cutting_plane(int direction);
    void set_cutting_plane_offset(double metres);
    // The wheel's delta on the distance of the plans (Ctrl and the wheel outside the cut modes).
    void scale_projection_distance(int delta);
    // Items whose switch row of the ribbon is left to the display commands.
    static bool has_display_command(const char* item);
    QSlider* tb_sel_transparency = nullptr;
    QSlider* tb_unsel_transparency = nullptr;
    QSlider* tb_storey_x = nullptr;
    QSlider* tb_storey_y = nullptr;
    QSlider* tb_storey_z = nullptr;
    // Multisampling of the 3D view on or off at once, as the button is down.
    void btn_antialiasing_click();
    // The view's off-screen framebuffers (the hover highlight's identification image) made when
    // missing, or left stale, as the active selection is switched on or off.
    void btn_active_selectionClick();

    // ---- coordinate origin commands and the schedule timeline
    void btn_set_coordinate_centerClick();
    void btn_set_coordinatesClick();
    void btn_reset_coordinate_centerClick();
    void btn_play_pause_click();
    void btn_repeat_click();
    void btn_prev_day_click();
    void btn_next_day_click();
    void edit_schedule_day_on_change();
    void edit_min_day_change() {}
    void edit_max_day_change() {}
    void tb_timeline_speed_change();
    void tb_schedule_change() {}
    void tb_schedule_mouse_down();
    void tb_schedule_mouse_up();
    void timer_schedule_on_timer() {}
    void start_schedule_playback() {}
    void stop_schedule_playback() {}
    QSlider* tb_schedule = nullptr;
    QSlider* tb_timeline_speed = nullptr;
    QSpinBox* edit_schedule_day = nullptr;
    QSpinBox* edit_min_day = nullptr;
    QSpinBox* edit_max_day = nullptr;
    bool schedule_playing = false;
    bool schedule_repeat = false;

public:
    // ---- project saving, opening from a model cache, the watch on the loaded files
    // (Ifc_view_3d_save.cpp). The save path is asked through ui_services().choose_save_path.
    void btn_save_tsf_click();
    void btn_save_as_tsf_click();
    // Writes the model cache (".tss") beside the current file; says nothing when it cannot.
    void btn_save_tss_click();
    // Writes the model cache of the open model to target (through a temporary file beside
    // it), with the view-settings item when asked, stepping bar when given; false, leaving
    // target as it was, when it cannot.
    bool save_tss(const UnicodeString& target, bool with_view_settings, Progress_Bar* bar = nullptr);
    // Save: the open container again, or Save as; true when written.
    bool save_current();
    bool save_tsf_as();
    // Writes the container at path (extension ".TSF"); reports a failure (messages 35, 34) and
    // returns false, leaving the window and the file at path as they were.
    bool save_tsf(const std::wstring& path, Progress_Bar* bar, bool adopt);
    // save_tsf's work, while a Model_Save_Hold keeps the model.
    bool save_held_model(const std::wstring& path, Progress_Bar* bar, bool adopt);
    // One container write; throws Exception naming what failed.
    void write_container(const std::wstring& path, Progress_Bar* bar);
    void adopt_container_path(const std::wstring& path, bool delete_hidden);
    void note_container_time();
    // The question whether unsaved work is saved before the model goes (messages 62, 61).
    // False when the user cancelled the question, or asked for a save that did not happen (the
    // save dialog cancelled, the write failed): the model, its changes and the window stay.
    bool ask_save_model();
    enum class Save_Outcome { saved, cancelled, failed };
    // save_tsf_as, telling a cancelled dialog from a failed save.
    Save_Outcome save_tsf_as_outcome();
    void timer_file_modTimer();
    // The loaded files and their revisions as the file watch sees them.
    std::vector<Watched_File> watched_files() const;
    // The loaded files' times now are where the watch's changes count from.
    void take_file_watch_baseline();
    void reload_files(const Refresh_file_date& watch);
    // Adds watched files to the model, those with revisions together with them.
    void add_watched_files(const std::vector<Watched_File>& files);
    Cache_View_Settings cache_view_settings();
    void apply_cache_view_settings(const Cache_View_Settings& settings);
    // The colour chooser's pictures for the four colour switches (styled item, material, layer,
    // mapped item), where the ribbon has it.
    void show_colour_switches(const std::array<bool, 4>& on);
    // Keeps the structure panel's screen rectangle in the settings (on close).
    void remember_dock_rectangle();
    // Where this process's loader writes the relations dumps (a folder of its own).
    UnicodeString model_relations_folder() const;

private:
    void bind_save_commands();
    // The pending files of an open request and the cache state; model_path_refused after a
    // message when the path cannot be opened.
    int expand_open_request(const UnicodeString& path, Ifc_File_Tree& pending, Project_Open_Result& opened);
    // Reads a container's model cache into model and closes the handle; false (after one
    // message) when it cannot be used, the model to be discarded.
    bool read_cached_model(int handle, const UnicodeString& path, Ifc_Tree& model,
                           const Project_Open_Result& opened);
    UnicodeString relations_folder_;
    std::optional<Cache_View_Settings> cached_view_;

private:
    void bind_display_commands();
    void bind_origin_commands();
    // Connects the item's click to the handler; nothing when the ribbon has no such item.
    void bind_click(const char* name, void (Tfrm_ifc_view::*handler)());
    void apply_transparency_bar(const QSlider& bar, uint8_t& alpha, int32_t& setting);
    void update_display_items();
    // After the origin moved: redraw, the read-out again, and the project counts as changed.
    void origin_changed();
    void lay_out_measure_group();
    void ask_about_zero_volume_products(const std::vector<Ifc_Product*>& products);
    void fill_plugin_measure_record(const Measure_Results& r);
    Measure_Results_Panel* measure_panel_ = nullptr; // a hidden child; its fields sit in the ribbon
    std::shared_ptr<Plugin_Measure_State> plugin_measure_;
    // By kind (0 to 34); -1 until a unit system was used with the kind.
    std::vector<int> measure_units_ = std::vector<int>(35, -1);
    // The take-off menus of btn_weight and btn_counting, and the items of btn_multiple_options.
    void lay_out_takeoff_menus();
    void make_measurement_current(Bar_Item& kind_button);
    // The offset group's captions and edits by the measurement kind.
    void update_offset_captions();
    void update_multiple_options();
    QMenu* popup_weight = nullptr;
    QMenu* popup_user_unit = nullptr;
};

// The one main window while it exists, else null.
extern Tfrm_ifc_view* frm_ifc_view;

// Link detection of grid cells: "/x", "\x" (x not a slash) or ".." start a relative path;
// "\\" or a drive letter, ":" and a slash an absolute one.
bool is_relative_path(const QString& text);
// The width of the tree panel for a window width and the setting: 100 pixels at least, and
// 100 pixels left for the view.
int tree_panel_width(int window_width, int panel_grid_width);
// The height of the property pages likewise within the tree panel's height.
int property_pages_height(int panel_height, int panel_prop_height);
bool is_absolute_path(const QString& text);
// The first paint acts once per process; a process that builds several main windows (the
// tests) arms it again before the next one.
void arm_first_paint();

// Model file kinds by extension (compared without regard to case).
inline constexpr int model_kind_unknown = 0;
inline constexpr int model_kind_ifc = 1;
inline constexpr int model_kind_ifczip = 2;
inline constexpr int model_kind_tsf = 3;
inline constexpr int model_kind_tbp = 4;
int file_kind_from_extension(const std::wstring& path);
// A 32-bit program on a 64-bit system offers IFC files too large for its address space to the
// 64-bit program: true when that program took the file (this one is then ending).
bool hand_over_to_64bit(Tfrm_ifc_view& view, const std::wstring& path);
bool program_is_32bit_on_64bit_system();
// The offer itself: an ".ifc" above the size limit, the user's yes (message 52) and a started
// program; false in every other case, a failed start too, and the file is opened here.
bool offer_to_64bit_program(const std::wstring& path, const UnicodeString& program);
