// The plug-ins' part of the main window in the English interface: the ribbon's tab,
// its group and its button and the plug-in manager read the language file's texts,
// none of them the Polish captions the program falls back on.
#include "plugin_window.h"

#include "app/program_main.h"
#include "controls/Kv_tree_grid.h"
#include "core/Kv_localization.h"
#include "core/Localization.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon.h"
#include "platform/forms/ribbon/ribbon_widgets.h"
#include "plugins/Ifc_plugin_manager.h"

#include <boost/test/unit_test.hpp>

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>

#include <string>

namespace {

// The English texts for the window made in the test.
struct English_Texts {
    English_Texts() {
        BOOST_TEST_REQUIRE(program_texts.load_file(UnicodeString::from_utf8(TESSALINE_LANG_DIR "/English.lang")));
        KV_column_grid::EnableColumnLocalization = true;
        set_kv_text_callback(translate_kv_text);
    }
    ~English_Texts() {
        KV_column_grid::EnableColumnLocalization = false;
        set_kv_text_callback(nullptr);
        program_texts.clear();
    }
};

struct English_Window : English_Texts, Plugin_Window {};

} // namespace

BOOST_AUTO_TEST_SUITE(plugin_texts_view, *boost::unit_test::precondition(On_X_Server()))

BOOST_AUTO_TEST_CASE(the_plugins_tab_group_button_and_manager_read_the_english_texts) {
    English_Window w;
    Ribbon& ribbon = *w.window->ribbon;
    std::string tab;
    for (int i = 0; i < ribbon.tab_count(); ++i)
        if (ribbon.tab_at(i).name == QLatin1String("tab_plugins")) tab = ribbon.tab_at(i).caption.toStdString();
    BOOST_TEST(tab == "Plug-ins");
    Ribbon_Group* group = ribbon.find_group(QStringLiteral("bar_plugins"));
    BOOST_TEST_REQUIRE(group != nullptr);
    BOOST_TEST(group->caption().toStdString() == "Plug-ins");
    Bar_Item* button = w.window->find_item(QStringLiteral("btn_plugins"));
    BOOST_TEST_REQUIRE(button != nullptr);
    // With the sample plug-in in the folder, the tab's button is the way to the manager.
    BOOST_TEST(button->text().toStdString() == "Plug-ins");

    // The manager: every caption it shows is a text of the language file.
    Tfrm_plugin_manager manager(w.window.get(), w.container(), {});
    manager.show();
    QTest::qWait(50);
    BOOST_TEST(manager.windowTitle().toStdString() == "Plug-ins (plug-in interface 5.52)");
    for (QLabel* label : manager.findChildren<QLabel*>()) {
        const std::string text = label->text().toStdString();
        BOOST_TEST_CONTEXT(label->objectName().toStdString()) {
            BOOST_TEST(text.find("Wtyczk") == std::string::npos, text);
            BOOST_TEST(text.rfind("lbl_", 0) != 0u, text);
        }
    }
    for (QAbstractButton* b : manager.findChildren<QAbstractButton*>()) {
        const std::string text = b->text().toStdString();
        BOOST_TEST(text.rfind("btn_", 0) != 0u, text);
    }
}

BOOST_AUTO_TEST_SUITE_END()
