// The main window's notifications: the gallery of what the version check and the
// plug-in update check found, the popups of notifications not seen yet, and the
// user's request to check again.
#include "app/Ifc_view_3d.h"
#include "app/dlg_storage.h"

#include <QtWidgets/QMenu> // before the controls: their QPointer<QMenu> members need the class

#include "app/plugin_link.h"
#include "app/ribbon_items.h"
#include "core/Localization.h"
#include "core/ifc_config.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"
#include "services/ifc_update.h"

#include <QtGui/QPixmap>

#include <chrono>
#include <cstdlib>
#include <random>

namespace {

QString text_of_key(const char* key) {
    return to_qstring(program_texts.get(key));
}

QIcon icon_of(const std::vector<std::uint8_t>& png) {
    QPixmap picture;
    if (png.empty() || !picture.loadFromData(png.data(), static_cast<unsigned>(png.size()), "PNG")) return {};
    return QIcon(picture);
}

} // namespace

void Tfrm_ifc_view::rebuild_notifications_gallery() {
    ++notification_rebuilds;
    Bar_Item& gallery = item("btn_notifications");
    QMenu* menu = gallery.DropDownMenu();
    if (menu == nullptr) {
        menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("gallery_notifications"));
        gallery.set_drop_down_menu(menu);
        gallery.set_button_style(Bar_Button_Style::bsDropDown);
    }
    // Its actions are the menu's: a click on one only posts or opens, it never lands here.
    menu->clear();
    int count = 0;
    const auto add = [&](const QString& caption, const QString& description, const QIcon& icon) {
        QAction* entry = menu->addAction(
            icon, description.isEmpty() ? caption : caption + QStringLiteral("\n") + description);
        entry->setToolTip(description);
        ++count;
        return entry;
    };
    if (update_checker_) {
        const std::vector<Notification*> list = update_checker_->notification_list();
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Notification& n = *list[i];
            if (n.id == 0) {
                QAction* entry = add(text_of_key("btn_update"),
                                     text_of_key("lbl_update") + QStringLiteral(" ") + to_qstring(n.title),
                                     image_store().glyph("system-software-update", 32));
                if (!automatic_update_check_disabled)
                    connect(entry, &QAction::triggered, this, [this] { btn_update_click(); });
                continue;
            }
            QAction* entry = add(to_qstring(n.title), to_qstring(n.description), icon_of(n.icon));
            connect(entry, &QAction::triggered, this,
                    [this, i] { notification_clicked(static_cast<int>(i)); });
        }
    }
    if (plugin_container().plugin_updates_done())
        for (const Ifc_Plugin_Link::Plugin_Upgrade& u : plugin_container().plugin_upgrades()) {
            QAction* entry = add(text_of_key("lbl_upgrade_plugin"), to_qstring(u.name + u" (" + u.dll + u")"),
                                 image_store().glyph("application-x-addon", 32));
            if (!automatic_update_check_disabled) {
                const QString url = to_qstring(u.url);
                connect(entry, &QAction::triggered, this, [this, url] { open_web_page(url); });
            }
        }
    menu->addSeparator();
    QAction* again = menu->addAction(text_of_key("btn_show_notifications"));
    again->setObjectName(QStringLiteral("btn_show_notifications"));
    connect(again, &QAction::triggered, this, [this] { recheck_notifications(); });
    gallery.setEnabled(count > 0);
    gallery.setText(count > 0 ? text_of_key("btn_notifications") + QStringLiteral(" (%1)").arg(count)
                              : text_of_key("no_notifications"));
    post_message(this, WM_SHOW_NOTIFICATION_POPUPS);
}

void Tfrm_ifc_view::notification_clicked(int index) {
    if (!update_checker_) return;
    const std::vector<Notification*> list = update_checker_->notification_list();
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return;
    Notification& n = *list[static_cast<std::size_t>(index)];
    if (!n.image.empty())
        show_notification(n, true);
    else if (!n.link.is_empty())
        open_web_page(to_qstring(n.link));
}

void Tfrm_ifc_view::show_notification_popups() {
    if (!update_checker_) return;
    const std::vector<Notification*> list = update_checker_->notification_list();
    std::vector<Notification*> due;
    for (Notification* n : list)
        if (!n->image.empty() && n->popup > 0 && !n->viewed) due.push_back(n);
    if (due.empty())
        for (Notification* n : list)
            if (!n->image.empty() && n->popup < 0) due.push_back(n);
    if (due.empty()) return;
    static std::mt19937 random(
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    Notification& picked = *due[random() % due.size()];
    // One with a negative kind pops up by chance: one in |popup|.
    if (picked.popup < 0 && random() % static_cast<unsigned>(std::abs(picked.popup)) != 0) return;
    show_notification(picked, false);
}

void Tfrm_ifc_view::show_notification(Notification& n, bool by_user) {
    (void)by_user;
    if (n.image.empty() || !update_checker_) return;
    if (!n.viewed && main_config != nullptr) {
        std::string& viewed = main_config->viewed_popups;
        viewed += (viewed.empty() ? "" : ",") + std::to_string(n.id);
        n.viewed = true;
    }
    update_checker_->show_popup(n, *this);
}

void Tfrm_ifc_view::recheck_notifications() {
    Bar_Item& gallery = item("btn_notifications");
    gallery.setText(text_of_key("btn_notifications"));
    if (main_config != nullptr) main_config->viewed_popups.clear();
    if (!update_checker_) return;
    gallery.setEnabled(false);
    update_checker_->start_check();
}
