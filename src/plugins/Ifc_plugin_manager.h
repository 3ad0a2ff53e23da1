// Tfrm_plugin_manager: every plug-in file found at start with its load state and
// version, the details of the selected one (producer, web and mail address,
// description, help file), switching plug-ins on or off for the next start, the
// restart of the program and the link to the plug-in store. It works on a copy of
// the container's list taken when it is shown; only the enabled flags flow back,
// when it closes.
#pragma once

#include "core/ui/TSizeForm.h"
#include "plugins/plugin_info.h"

#include <functional>
#include <string>
#include <vector>

class KV_Panel;
class KV_standard_grid;
class KV_tree_grid;
class QLabel;
class QPushButton;
struct GridCellData;

namespace plugin {
class PluginContainer;
}

class Tfrm_plugin_manager : public TSizeForm {
public:
    // What the window needs of the program around it.
    struct Links {
        // The program may not reach the network: the store and web links are disabled.
        bool internet_disabled = false;
        // The plug-in store's page (the branding query is added).
        std::string store_address = "https://tessaline.org/plugins";
        // Closes the main window so that the program starts again.
        std::function<void()> restart;
    };

    Tfrm_plugin_manager(QWidget* owner, plugin::PluginContainer& container, Links links);

    void FormShow();
    void gridCellData(KV_standard_grid* sender, GridCellData& cell);
    void gridSelectCell(int row);
    void gridCheckboxClick(int row);
    void FormClose();
    void lbl_www_txtClick();
    void lbl_email_txtClick();
    void btn_helpClick();
    void btn_restart_appClick();
    void btn_get_pluginsClick();
    void update_info(int index);

    // The form's copy of the list.
    const std::vector<plugin::PluginInfo>& list() const { return list_; }
    // The help file of a plug-in's data folder for a language: "help_<language>.*",
    // else "help.*", else "help_en.*"; empty when there is none.
    static UnicodeString find_help_file(const UnicodeString& data_folder, const UnicodeString& language);

    KV_tree_grid* grid = nullptr;
    KV_Panel* KV_Panel1 = nullptr;
    QLabel* lbl_selected_plugin = nullptr;
    QLabel* lbl_producer = nullptr;
    QLabel* lbl_producer_txt = nullptr;
    QLabel* lbl_www = nullptr;
    QLabel* lbl_www_txt = nullptr;
    QLabel* lbl_email = nullptr;
    QLabel* lbl_email_txt = nullptr;
    QLabel* lbl_description = nullptr;
    QLabel* lbl_description_txt = nullptr;
    QPushButton* btn_help = nullptr;
    KV_Panel* pnl_bottom_line = nullptr;
    KV_Panel* pnl_bottom = nullptr;
    QLabel* lbl_plugin_restart = nullptr;
    KV_Panel* pnl_buttons = nullptr;
    QLabel* btn_get_plugins = nullptr;
    QPushButton* btn_restart_app = nullptr;
    QPushButton* btn_close = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* add_link_label(const char* name, QWidget* parent);

    plugin::PluginContainer& container_;
    Links links_;
    std::vector<plugin::PluginInfo> list_;
    bool closing_ = false;
};

// The version cell: "a.b.c.d" for a pre-release, else "a.b.c"; empty for a file that
// is not a plug-in library.
UnicodeString plugin_version_text(const plugin::PluginInfo& info);
// The status cell: the text of the load state.
UnicodeString plugin_status_text(const plugin::PluginInfo& info);
