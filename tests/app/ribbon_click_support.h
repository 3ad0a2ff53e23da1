// Choosing a ribbon item as a user does in the window tests.
#pragma once

#include "app/Ifc_view_3d.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon.h"
#include "platform/forms/ribbon/ribbon_widgets.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QStyleHints>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QToolButton>

#include <boost/test/unit_test.hpp>

// Clicks the item's button on its tab when a group of a shown tab holds it; an entry of a
// drop-down menu (or of a group folded for want of room) is chosen through its action.
inline void click_ribbon_item(Tfrm_ifc_view& window, const char* name) {
    Bar_Item& item = window.item(name);
    for (int t = 0; t < window.ribbon->tab_count(); ++t) {
        const Ribbon::Tab& tab = window.ribbon->tab_at(t);
        if (!tab.visible || tab.page == nullptr) continue;
        for (Ribbon_Group* group : tab.page->groups()) {
            Ribbon_Button* button = group->button_of(&item);
            if (button == nullptr) continue;
            window.ribbon->set_active_tab(tab.name);
            QApplication::processEvents();
            if (button->isVisible() && button->isEnabled()) {
                QTest::mouseClick(button, Qt::LeftButton, {},
                                  QPoint(button->width() / 2, button->height() / 2));
                return;
            }
        }
    }
    BOOST_TEST_REQUIRE(item.isEnabled(), name << " can be clicked");
    item.trigger();
}

// The pane's button of the one recent file the open application menu lists.
inline QToolButton* only_recent_file_button(Application_Menu& menu) {
    const QList<QAction*> files = menu.pane_links().actions();
    BOOST_TEST_REQUIRE(files.size() == 1);
    QToolButton* entry = nullptr;
    for (QToolButton* b : menu.findChildren<QToolButton*>())
        if (b->defaultAction() == files[0]) entry = b;
    BOOST_TEST_REQUIRE(entry != nullptr);
    return entry;
}

// A left click in the 3D view as a user makes it, apart from the click before so that two are
// never one double click, and the events it starts handled.
inline void click_view_apart(QWidget* view, const QPoint& at) {
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    QTest::mouseMove(view, at);
    QApplication::processEvents();
    QTest::mouseClick(view, Qt::LeftButton, {}, at);
    QApplication::processEvents();
    QTest::qWait(20);
    QApplication::processEvents();
}
