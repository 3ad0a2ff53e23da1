// The program's own commands of the main window: updates of the program and of the plug-ins,
// the plug-in store, the about window, the 64-bit build, the maker's pages, the options
// dialog, the precision picker and closing the program.
#include "app/Ifc_view_3d.h"
#include "app/dlg_storage.h"

#include <QtWidgets/QMenu> // before the controls: their QPointer<QMenu> members need the class

#include "app/Ifc_options.h"
#include "app/plugin_link.h"
#include "app/ribbon_items.h"
#include "app/round_picker.h"
#include "app/view_link.h"
#include "controls/Kv_captionpanel.h"
#include "controls/Kv_custom_button.h"
#include "controls/Kv_tree_grid.h"
#include "core/Localization.h"
#include "core/command_line.h"
#include "core/ifc_config.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon.h"
#include "platform/processes.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtGui/QCursor>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLayout>
#include <QtWidgets/QMessageBox>

const char* const Tfrm_ifc_view::plugin_store_address = "https://tessaline.org/plugins";
const char* const Tfrm_ifc_view::cost_estimation_address = "https://tessaline.org/cost-estimation";

namespace {

// Only web addresses leave the program this way: whatever else an address names (a file, a
// program, another scheme) is not handed to the desktop.
bool is_web_address(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() &&
           (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) &&
           !url.host().isEmpty();
}

// The maker's pages the help menu opens.
struct Help_Page {
    const char* item;
    const char* address;
};
constexpr Help_Page help_pages[] = {{"btn_help_center", "https://tessaline.org/help"},
                                    {"btn_tutorials", "https://tessaline.org/tutorials"},
                                    {"btn_contact", "https://tessaline.org/contact"},
                                    {"btn_become_developer", "https://tessaline.org/developers"}};

// The user manual in the folder "Help" beside the program: the language's own (its text
// ".help_file"), else the English one; empty when neither is there. The language's text is
// taken only as a plain file name, so a language file cannot point the desktop elsewhere.
QString user_manual_path() {
    const QDir help(QCoreApplication::applicationDirPath() + QStringLiteral("/Help"));
    const QString own =
        program_texts.contains(".help_file") ? to_qstring(program_texts.get(".help_file")) : QString();
    for (const QString& name : {own, QStringLiteral("help_en.pdf")}) {
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.'))) continue;
        const QFileInfo file(help.filePath(name));
        if (file.isFile()) return file.absoluteFilePath();
    }
    return {};
}

} // namespace

void Tfrm_ifc_view::tell_web_page_not_opened(const QString& address) {
    const QString text =
        program_texts.contains("txt_web_page_not_opened")
            ? to_qstring(program_texts.get("txt_web_page_not_opened"))
            : QStringLiteral("The page could not be opened in a web browser. Open this address "
                             "yourself:\n%s");
    auto* box = new QMessageBox(QMessageBox::Information, to_qstring(program_texts.get("txt_ifc")),
                                QString(text).replace(QLatin1String("%s"), address), QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("web_page_not_opened"));
    // The address is there to be copied.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void Tfrm_ifc_view::start_update_check() {
    if (!update_checker_ && !internet_disabled && program_parts().make_update_checker)
        update_checker_ = program_parts().make_update_checker(*this);
    if (update_checker_ && !has_command_line_switch(u"-server_side")) update_checker_->start_check();
}

void Tfrm_ifc_view::btn_update_click() {
    if (close_blocked_by_plugins()) return;
    const QString link =
        update_checker_ ? QString::fromStdString(update_checker_->download_link()) : QString();
    if (!is_web_address(link)) return;
    // The checker keeps the downloaded installer unexecuted and ends the program; one that
    // cannot download leaves the new version's page to the browser.
    if (!update_checker_->downloads()) {
        open_web_page(link);
        return;
    }
    plugin_container().unload_all();
    hide();
    update_checker_->download_and_install();
}

void Tfrm_ifc_view::btn_update_menuClick() {
    btn_update_click();
}

void Tfrm_ifc_view::btn_close_updateClick() {
    pnl_update->hide();
}

void Tfrm_ifc_view::btn_update_pluginsClick() {
    if (close_blocked_by_plugins()) return;
    pnl_update_plugins->hide();
    hide();
    QCoreApplication::processEvents();
    plugin_container().unload_all();
    QCoreApplication::processEvents();
    const UnicodeString program = to_unicode(QCoreApplication::applicationFilePath());
    if (start_process({program, UnicodeString(u"-update_plugins")})) {
        QCoreApplication::exit(4);
        return;
    }
    // The new instance did not start: this one goes on as it was.
    show();
}

void Tfrm_ifc_view::btn_close_update_pluginsClick() {
    pnl_update_plugins->hide();
}

void Tfrm_ifc_view::btn_pluginsClick() {
    // Without any plug-in file the store page opens in place of the manager.
    if (plugin_container().show_plugin_manager(*this)) return;
    open_web_page(QString::fromLatin1(plugin_store_address) + QStringLiteral("?branding=TS"));
}

void Tfrm_ifc_view::btndx_storeClick() {
    const QString address = to_qstring(program_texts.get("btn_store_url"));
    open_web_page(is_web_address(address) ? address : QString::fromLatin1(plugin_store_address));
}

void Tfrm_ifc_view::btn_user_manualClick() {
    const QString manual = user_manual_path();
    if (manual.isEmpty()) return; // the item is disabled then; a manual removed since opens nothing
    if (program_parts().open_local_file)
        program_parts().open_local_file(manual);
    else
        open_in_shell(to_unicode(manual));
}

void Tfrm_ifc_view::btn_about_click() {
    if (program_parts().show_about) program_parts().show_about(*this);
}

void Tfrm_ifc_view::btn_64bitClick() {
    // A missing build fails silently, as the command promises nothing else.
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/Tessaline_x64");
    if (QFileInfo::exists(program)) start_process({to_unicode(program)});
}

void Tfrm_ifc_view::btndx_vebro_on_click() {
    open_web_page(QString::fromLatin1(cost_estimation_address));
}

void Tfrm_ifc_view::btn_close_app_click() {
    close();
}

void Tfrm_ifc_view::btn_options_click() {
    show_options_dialog(this, *main_config, [this] {
        restart_requested_ = true;
        close();
    });
    apply_view_settings();
    update_controls();
}

void Tfrm_ifc_view::round_picker_changed(Round_Picker& sender) {
    main_config->measure_round = sender.value();
    // Everything that shows rounded values follows at once: the read-out in the ribbon, the
    // view's measurement labels and the location sheet, whose rows are counted again.
    if (measure_panel_ != nullptr) update_measure_results();
    view_link().redraw();
    if (grid_location != nullptr) grid_location->ForceRedraw(true);
    update_controls();
}

void Tfrm_ifc_view::bind_program_commands() {
    open_web_page = [this](const QString& address) {
        if (!is_web_address(address)) return;
        // Only an opener that cannot be started is known here (the desktop's opener answers as
        // soon as it runs): the address is shown then, for the user to open.
        const bool opened = program_parts().open_web_link ? program_parts().open_web_link(address)
                                                          : open_in_shell(to_unicode(address));
        if (!opened) tell_web_page_not_opened(address);
    };
    auto on_click = [this](const char* name, void (Tfrm_ifc_view::*handler)()) {
        if (Bar_Item* b = find_item(QString::fromLatin1(name)))
            connect(b, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    on_click("btn_update_menu", &Tfrm_ifc_view::btn_update_menuClick);
    on_click("btn_plugins", &Tfrm_ifc_view::btn_pluginsClick);
    on_click("btndx_store", &Tfrm_ifc_view::btndx_storeClick);
    on_click("btn_about", &Tfrm_ifc_view::btn_about_click);
    on_click("btn_64bit", &Tfrm_ifc_view::btn_64bitClick);
    on_click("btndx_vebro", &Tfrm_ifc_view::btndx_vebro_on_click);
    for (const Help_Page& page : help_pages)
        if (Bar_Item* b = find_item(QString::fromLatin1(page.item)))
            connect(b, &QAction::triggered, this,
                    [this, address = QString::fromLatin1(page.address)] { open_web_page(address); });
    if (Bar_Item* manual = find_item(QStringLiteral("btn_user_manual"))) {
        // Without an installed manual the item says so by being unavailable.
        manual->setEnabled(!user_manual_path().isEmpty());
        connect(manual, &QAction::triggered, this, [this] { btn_user_manualClick(); });
    }
    // The question mark at the end of the tab row offers the help menu where it was clicked.
    ribbon->OnHelpButtonClick = [this](Ribbon&) {
        if (Bar_Item* help = find_item(QStringLiteral("btn_help2")); help != nullptr && help->DropDownMenu())
            help->DropDownMenu()->popup(QCursor::pos());
    };
    for (const char* name : {"btn_exit", "btn_close_app"})
        on_click(name, &Tfrm_ifc_view::btn_close_app_click);
    for (const char* name : {"btn_options", "btn_advanced_options"})
        on_click(name, &Tfrm_ifc_view::btn_options_click);
    connect(btn_update, &QAbstractButton::clicked, this, [this] { btn_update_click(); });
    connect(btn_update_plugins, &QAbstractButton::clicked, this, [this] { btn_update_pluginsClick(); });
    for (auto [panel, name] : {std::pair{pnl_update, "btn_close_update"},
                               std::pair{pnl_update_plugins, "btn_close_update_plugins"}}) {
        auto* close_button = new KV_custom_button(panel);
        close_button->setObjectName(QString::fromLatin1(name));
        close_button->setIcon(image_store().glyph("process-stop", 16));
        close_button->setAutoSize(true);
        panel->layout()->addWidget(close_button);
        connect(close_button, &QAbstractButton::clicked, panel, &QWidget::hide);
    }
    Bar_Item& round = item("btn_round");
    install_drop_down_gallery(round, *this);
    round_picker_ = std::make_shared<Round_Picker>(&round);
    // The value first, so that the start-up value fires nothing.
    round_picker_->set_value(main_config->measure_round);
    round_picker_->OnChange = [this](Round_Picker& sender) { round_picker_changed(sender); };
}
