// The main window's notifications as the user meets them: the gallery lists what
// the last check found, a due notification pops up once and is then remembered as
// viewed, a click on an entry opens its popup or its web page, and asking again
// forgets what was viewed and starts a new check.
#include <QtWidgets/QMenu> // before the window: its QPointer<QMenu> members need the class

#include "app/Ifc_view_3d.h"
#include "app/plugin_link.h"
#include "controls/Kv_captionpanel.h"
#include "controls/Kv_custom_button.h"
#include "core/Localization.h"
#include "core/command_line.h"
#include "core/ifc_config.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/window_messages.h"
#include "services/ifc_update.h"

#include <boost/test/unit_test.hpp>

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>

#include <memory>
#include <vector>

namespace {

struct Settings {
    Settings() {
        const char* argv[] = {"Tessaline"};
        set_program_arguments(1, argv);
        settings = std::make_unique<Ifc_Config>(UnicodeString());
        main_config = settings.get();
        program_texts.set("btn_notifications", u"Notifications");
        program_texts.set("no_notifications", u"No notifications");
    }
    ~Settings() {
        main_config = nullptr;
        program_texts.clear();
    }
    std::unique_ptr<Ifc_Config> settings;
};

// A checker whose check has ended with the given notifications; it records the popups.
struct Fixed_Checker : Update_Check_Link {
    void start_check() override { ++starts; }
    std::vector<Notification*> notification_list() const override {
        std::vector<Notification*> list;
        for (const std::unique_ptr<Notification>& n : items)
            list.push_back(n.get());
        return list;
    }
    int show_popup(const Notification& n, Tfrm_ifc_view&) override {
        popups.push_back(n.id);
        return 0;
    }
    Notification& add(int id, int popup, bool image, const char16_t* link = u"") {
        auto n = std::make_unique<Notification>();
        n->id = id;
        n->popup = popup;
        n->title = UnicodeString::from_int(id);
        n->link = link;
        if (image) n->image = {0x89, 'P', 'N', 'G'};
        items.push_back(std::move(n));
        return *items.back();
    }
    std::vector<std::unique_ptr<Notification>> items;
    std::vector<int> popups;
    int starts = 0;
};

struct Window_With_Checker {
    Window_With_Checker() {
        program_parts().make_update_checker = [this](Tfrm_ifc_view&) -> std::unique_ptr<Update_Check_Link> {
            auto made = std::make_unique<Fixed_Checker>();
            checker = made.get();
            return made;
        };
        window = std::make_unique<Tfrm_ifc_view>();
        window->open_web_page = [this](const QString& address) { opened.push_back(address); };
        window->show();
    }
    ~Window_With_Checker() {
        window.reset();
        program_parts().make_update_checker = nullptr;
    }
    QMenu& gallery() { return *window->item("btn_notifications").DropDownMenu(); }
    // The gallery's entries (the last two are the separator and "check again").
    std::vector<QAction*> entries() {
        const QList<QAction*> all = gallery().actions();
        return std::vector<QAction*>(all.begin(), all.end() - 2);
    }
    Settings settings;
    Fixed_Checker* checker = nullptr;
    std::unique_ptr<Tfrm_ifc_view> window;
    std::vector<QString> opened;
};

} // namespace

BOOST_AUTO_TEST_SUITE(notifications)

BOOST_AUTO_TEST_CASE(the_gallery_lists_the_notifications_and_a_due_one_pops_up_once) {
    Window_With_Checker w;
    BOOST_TEST_REQUIRE(w.checker);
    BOOST_TEST(w.checker->starts == 1);
    BOOST_TEST(!w.window->item("btn_notifications").isEnabled());
    w.checker->add(3, 1, true);
    w.checker->add(7, 0, false, u"https://tessaline.org/seven");
    send_message(w.window.get(), WM_NOTIFICATIONS_CHANGED);
    BOOST_TEST(w.window->item("btn_notifications").isEnabled());
    BOOST_TEST(w.window->item("btn_notifications").text().toStdString() == "Notifications (2)");
    BOOST_TEST(w.entries().size() == 2u);
    // The popup comes with the next round of messages.
    QCoreApplication::processEvents();
    BOOST_TEST(w.checker->popups == std::vector<int>{3}, boost::test_tools::per_element());
    BOOST_TEST(main_config->viewed_popups == "3");
    BOOST_TEST(w.checker->items[0]->viewed);
    // A notification already viewed does not pop up again.
    send_message(w.window.get(), WM_NOTIFICATIONS_CHANGED);
    QCoreApplication::processEvents();
    BOOST_TEST(w.checker->popups.size() == 1u);
    // A click on an entry without a picture opens its page; with one, its popup.
    w.entries()[1]->trigger();
    BOOST_TEST_REQUIRE(w.opened.size() == 1u);
    BOOST_TEST(w.opened[0].toStdString() == "https://tessaline.org/seven");
    w.entries()[0]->trigger();
    BOOST_TEST(w.checker->popups == (std::vector<int>{3, 3}), boost::test_tools::per_element());
    BOOST_TEST(main_config->viewed_popups == "3");
}

BOOST_AUTO_TEST_CASE(an_empty_list_disables_the_gallery_and_kind_0_never_pops_up) {
    Window_With_Checker w;
    send_message(w.window.get(), WM_NOTIFICATIONS_CHANGED);
    BOOST_TEST(!w.window->item("btn_notifications").isEnabled());
    BOOST_TEST(w.window->item("btn_notifications").text().toStdString() == "No notifications");
    w.checker->add(4, 0, true);
    w.checker->add(5, 2, false);
    send_message(w.window.get(), WM_NOTIFICATIONS_CHANGED);
    QCoreApplication::processEvents();
    BOOST_TEST(w.checker->popups.empty());
}

BOOST_AUTO_TEST_CASE(a_program_update_entry_leads_to_the_update_and_checking_again_forgets_the_viewed) {
    Window_With_Checker w;
    w.checker->add(0, 0, false).title = u"3.1.2";
    main_config->viewed_popups = "3,7";
    send_message(w.window.get(), WM_PROGRAM_UPDATE_NOTED);
    BOOST_TEST_REQUIRE(w.entries().size() == 1u);
    BOOST_TEST(w.entries()[0]->text().contains(QStringLiteral("3.1.2")));
    QAction* again = w.gallery().actions().back();
    BOOST_TEST(again->objectName().toStdString() == "btn_show_notifications");
    again->trigger();
    BOOST_TEST(main_config->viewed_popups.empty());
    BOOST_TEST(w.checker->starts == 2);
    BOOST_TEST(!w.window->item("btn_notifications").isEnabled());
}

// A container whose update check has ended with one pending update and one upgrade.
struct Updated_Plugins : Ifc_Plugin_Link {
    UnicodeString update_list_text() const override { return u"Alpha (a.so)"; }
    bool plugin_updates_done() const override { return true; }
    std::vector<Plugin_Upgrade> plugin_upgrades() const override {
        return {{u"Beta", u"b.so", u"https://tessaline.org/home/viewplugin/B"}};
    }
};

BOOST_AUTO_TEST_CASE(plugin_updates_show_their_panel_and_the_gallery_offers_the_upgrade) {
    program_parts().make_plugin_container = [](Tfrm_ifc_view&) -> std::unique_ptr<Ifc_Plugin_Link> {
        return std::make_unique<Updated_Plugins>();
    };
    {
        Window_With_Checker w;
        program_texts.set("lbl_upgrade_plugin", u"Replaced by a new plug-in");
        send_message(w.window.get(), WM_PLUGIN_UPDATES_FOUND);
        BOOST_TEST(!w.window->pnl_update_plugins->isHidden());
        BOOST_TEST(w.window->btn_update_plugins->toolTip().toStdString() == "Alpha (a.so)");
        BOOST_TEST_REQUIRE(w.entries().size() == 1u);
        BOOST_TEST(w.entries()[0]->text().toStdString() == "Replaced by a new plug-in\nBeta (b.so)");
        w.entries()[0]->trigger();
        BOOST_TEST_REQUIRE(w.opened.size() == 1u);
        BOOST_TEST(w.opened[0].toStdString() == "https://tessaline.org/home/viewplugin/B");
        // With the update checks off the entry is listed but leads nowhere.
        w.window->automatic_update_check_disabled = true;
        w.window->pnl_update_plugins->hide();
        send_message(w.window.get(), WM_PLUGIN_UPDATES_FOUND);
        BOOST_TEST(w.window->pnl_update_plugins->isHidden());
        w.entries()[0]->trigger();
        BOOST_TEST(w.opened.size() == 1u);
    }
    program_parts().make_plugin_container = nullptr;
}

BOOST_AUTO_TEST_SUITE_END()
