// What the main window asks of its plug-in container and what the start-up asks
// of the crash hook and the splash. Those sit above the shell in the link order,
// so the shell declares what it needs here and the program installs the real
// parts before it starts (Tessaline.cpp); without them the silent defaults
// stand in: no plug-ins, no crash hook, no splash.
#pragma once

#include "app/news_fetch.h"
#include "app/property_edit_link.h"
#include "platform/unicode_string.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Bar_Manager;
class QString;
class Ifc_Node;
class Zip_Write_File;
class Ifc_Tree;
class Lay_Tree;
class Project_Plugin_Entries;
class Tfrm_ifc_view;
class UnicodeString;
struct Notification;

// The main window's update checker, as the window holds it; freeing it waits for a
// check under way. The program installs the real one (program_parts().make_update_checker).
class Update_Check_Link {
public:
    virtual ~Update_Check_Link() = default;
    virtual void start_check() {}
    // The newer version's installer address from the last check that found one; empty else.
    virtual std::string download_link() const { return {}; }
    // Whether download_and_install is there; without it the caller offers the address itself.
    virtual bool downloads() const { return false; }
    // Fetches the installer of download_link() and ends the program.
    virtual void download_and_install() {}
    // Once a check has ended: its notifications in list order (the checker owns them);
    // empty while a check runs.
    virtual std::vector<Notification*> notification_list() const { return {}; }
    // Shows one notification's popup modally over window; its modal result.
    virtual int show_popup(const Notification& notification, Tfrm_ifc_view& window) {
        (void)notification, (void)window;
        return 0;
    }
};

// The main window's plug-in container, as the window calls it (GUI thread); property edits
// asked for in the property grid go through its Property_Edit_Link side.
class Ifc_Plugin_Link : public Property_Edit_Link {
public:
    virtual ~Ifc_Plugin_Link() = default;
    // Finds and loads the plug-ins; once, after the ribbon exists.
    virtual void load_plugins() {}
    // Unloads every plug-in; first step of the window's destruction.
    virtual void unload_all() {}
    // Whether every plug-in lets the model be cleared.
    virtual bool can_clear_model() { return true; }
    // The plug-ins holding unsaved data of their own, and those asking for a project save
    // (their names joined by ", ").
    virtual bool any_needs_save() const { return false; }
    virtual bool any_needs_tsf_save() const { return false; }
    virtual UnicodeString names_needing_save() const { return {}; }
    virtual UnicodeString names_needing_tsf_save() const { return {}; }
    virtual void clear_save_flags() {}
    virtual void clear_tsf_save_flags() {}
    // The writer of the plug-ins' entries in a project container being saved (see
    // project/plugin_entries.h); null writes none.
    virtual Project_Plugin_Entries* project_entries() { return nullptr; }
    virtual void on_model_clear() {}
    virtual void on_main_form_close() {}
    virtual void notify_selection_change(Ifc_Node* object) { (void)object; }
    virtual void notify_measure_change() {}
    virtual void notify_tab_change() {}
    virtual void notify_gui_colors_change() {}
    // A drag over the 3D view and its drop, at view pixel (x, y), offered to every
    // plug-in: the OR of the effects they accept (1 move, 2 copy; 0 none). The drop
    // first records the object and model point under (x, y) for get_dropped_pos.
    virtual std::int32_t notify_drag_enter(const char* text, std::int32_t x, std::int32_t y) {
        (void)text, (void)x, (void)y;
        return 0;
    }
    virtual std::int32_t notify_drag_over(std::int32_t x, std::int32_t y, std::int32_t effect) {
        (void)x, (void)y, (void)effect;
        return 0;
    }
    virtual std::int32_t notify_drop(const char* text, std::int32_t x, std::int32_t y, std::int32_t effect) {
        (void)text, (void)x, (void)y, (void)effect;
        return 0;
    }
    // The 3D view's context menu (a QWidget) opens for object (the product under the
    // pointer, at point in model coordinates, or the last one selected, at 0 0 0): the
    // plug-ins may add their entries.
    virtual void notify_context_menu(void* links, Ifc_Node* object, const std::array<double, 3>& point) {
        (void)links, (void)object, (void)point;
    }
    // The largest answer of the plug-ins' error entry points; 0 when none answers.
    virtual int on_error() { return 0; }
    // After a model was opened or files were added to it: the object ids are made
    // anew and every plug-in hears of the model.
    virtual void notify_model_load() {}
    // Before the model's nodes go: whatever the plug-ins' side keeps of them is let
    // go (whole_model: the model itself goes, not only some of its files).
    virtual void release_model_nodes(bool whole_model) { (void)whole_model; }
    // The last step of writing a project container, before archive is closed: the
    // plug-ins write their packages, and the packages of previous_path (the
    // container the model was opened from or saved to last; empty when none) that
    // nobody wrote are copied over. previous_path must still be readable, so the
    // new container is written to a temporary file. Returns 0; throws what
    // Zip_Write_File throws.
    virtual int on_model_save_v2(Zip_Write_File* archive, const UnicodeString& previous_path) {
        (void)archive, (void)previous_path;
        return 0;
    }
    // The handles the plug-ins were given into the model (properties, materials, groups ...)
    // are forgotten: its nodes are about to go.
    virtual void release_model_handles() {}
    // A plug-in API call record sent as WM_PLUGIN_API_CALL (lParam).
    virtual void dispatch_api_message(std::intptr_t record) { (void)record; }
    // Plug-in updates: the check of this run (once, on a thread); the pending updates of
    // an "-update_plugins" start, run before load_plugins; their list as the update
    // button's hint; once the check is done, the store's offers of other plug-ins.
    virtual void start_update_check() {}
    virtual void run_pending_plugin_updates() {}
    virtual UnicodeString update_list_text() const { return {}; }
    virtual bool plugin_updates_done() const { return false; }
    struct Plugin_Upgrade {
        UnicodeString name;
        UnicodeString dll;
        UnicodeString url;
    };
    virtual std::vector<Plugin_Upgrade> plugin_upgrades() const { return {}; }
    // Whether a plug-in other than the maker's own is installed.
    virtual bool has_updatable_plugins() const { return false; }
    // Whether the plug-ins folder held any plug-in file at the last load (loaded or not).
    virtual bool lists_plugin_files() const { return false; }
    // The plug-in manager window, modal over window; false (nothing shown) while no
    // plug-in file was found. The store's advertisement, modal over window.
    virtual bool show_plugin_manager(Tfrm_ifc_view& window) {
        (void)window;
        return false;
    }
    virtual void show_store_popup(Tfrm_ifc_view& window) { (void)window; }
    // Set for the whole time model files are loaded: the broadcasts then do nothing.
    bool events_suspended = false;
};

// The parts the program installs before program_main.
struct Program_Parts {
    // Start-up step 8 and the very last step of the run.
    std::function<void()> install_crash_hook;
    std::function<void()> remove_crash_hook;
    // Start-up step 9: shows the splash; update_plugins keeps it from fading until
    // enable_splash_timer.
    std::function<void(bool update_plugins)> show_splash;
    std::function<void()> enable_splash_timer;
    // The end of the run: a splash still on screen goes with the main window.
    std::function<void()> close_splash;
    // Builds the main window's plug-in container.
    std::function<std::unique_ptr<Ifc_Plugin_Link>(Tfrm_ifc_view& window)> make_plugin_container;
    // The action log of the error report: the ribbon's clicks, and the texts of
    // the log freed when the main window goes.
    std::function<void(Bar_Manager& manager)> track_ribbon_clicks;
    std::function<void()> delete_button_buffer;
    // The update checker of the main window (its checks end in the window's messages), and
    // the about window shown modally over it.
    std::function<std::unique_ptr<Update_Check_Link>(Tfrm_ifc_view& window)> make_update_checker;
    std::function<void(Tfrm_ifc_view& window)> show_about;
    // The classification branch of the model's auxiliary tree (none without it).
    std::function<void(Ifc_Tree& model, Lay_Tree& tree)> build_classification_tree;
    // Opens an address that came from outside (the version service, the store, a plug-in) only
    // when it is an http or https address, through the desktop's URL handler; false when not.
    std::function<bool(const QString& address)> open_web_link;
    // Opens a local file of the program's own (the user manual) with the desktop's program for it.
    std::function<bool(const QString& path)> open_local_file;
    // The modal dialog of the user's classification trees; true when it stored new definitions
    // (the window then rebuilds its derived trees).
    std::function<bool(Tfrm_ifc_view& window, Ifc_Tree& model, Lay_Tree* tree)> define_classifications;
    // Fetches the news page (https only, up to a size limit); none: the page says it cannot be fetched.
    News_Fetcher fetch_news;
};

// The installed parts; empty functions do nothing.
inline Program_Parts& program_parts() {
    static Program_Parts parts;
    return parts;
}
