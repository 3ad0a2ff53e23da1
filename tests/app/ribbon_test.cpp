/*
 * Tests the ribbon's widgets by building small ribbons, bars and galleries, driving them with
 * clicks, keys and resizes, and reading back geometry, flags, focus and grabbed pictures. Items
 * come from a Bar_Manager and are linked to a group or bar with addAction, and the widget then
 * answers button_of for an item. Tests resize and show first and let queued events run before they
 * read geometry, since layout and repaint can follow later. The pointer suite moves the real X
 * pointer, and the keyboard suite sends keys to the window instead of to a widget. Some handlers
 * capture locals by reference, so they must not fire after those locals are gone.
 */
#include "app_test_support.h"
#include "x_server_support.h"

#include "controls/Dx_util.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon.h"
#include "platform/forms/ribbon/ribbon_widgets.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtGui/QHelpEvent>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QVBoxLayout>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtTest/QSignalSpy>

#include <algorithm>
#include <ostream>
#include <utility>
#include <vector>

BOOST_AUTO_TEST_SUITE(ribbon_widgets)

namespace {
// Uses one string as both the item's name and its caption, for tests where the text does not
// matter. The name must be plain Latin-1. QWidget::addAction only links the action and does not
// take ownership.
Bar_Item* add_item(Bar_Manager& manager, QWidget& links, const char* name, bool large = false) {
    Bar_Item* item = manager.add(QString::fromLatin1(name), QString::fromLatin1(name), large);
    links.addAction(item);
    return item;
}
} // namespace

// One large and four small items: the first three small ones fill the column beside the large
// button, and the fourth has to open a new column at the top.
BOOST_AUTO_TEST_CASE(large_buttons_take_a_column_and_small_ones_stack_three_high) {
    Bar_Manager manager;
    Ribbon_Group group(QStringLiteral("bar"), QStringLiteral("Bar"));
    Bar_Item* big = add_item(manager, group, "big", true);
    Bar_Item* small[4];
    for (int i = 0; i < 4; ++i)
        small[i] = add_item(manager, group, ("s" + std::to_string(i)).c_str());
    // The group stands alone, with no layout or parent to size it, so it gets its preferred size
    // before any button geometry is read.
    group.resize(group.sizeHint());
    QRect b = group.button_of(big)->geometry();
    BOOST_TEST(b.height() == Ribbon_Group::large_height);
    for (int i = 0; i < 3; ++i) {
        QRect r = group.button_of(small[i])->geometry();
        // QRect::right() is left + width - 1, so right() + 1 is the first pixel past the large
        // button: the small column touches it with no gap. The tops then go 0, 1 and 2 small
        // heights below the large button's top.
        BOOST_TEST(r.left() == b.right() + 1);
        BOOST_TEST(r.top() == b.top() + i * Ribbon_Group::small_height);
    }
    QRect fourth = group.button_of(small[3])->geometry();
    BOOST_TEST(fourth.top() == b.top());
    // Compared with the right edge of the first small button, so the fourth must lie wholly beyond
    // that column and not merely be shifted a little.
    BOOST_TEST(fourth.left() > group.button_of(small[0])->geometry().right());
}

// A large button's caption has two lines of room: one of three words or more is broken into two
// lines that fit ("Pokaż tylko różnice" took the widest word's width and lost its last word).
BOOST_DATA_TEST_CASE(a_large_button_shows_its_whole_caption_in_two_lines,
                     boost::unit_test::data::make({"Pokaż tylko różnice", "Only differences", "Export",
                                                   "Zamień obiekty miejscami teraz"}),
                     caption) {
    // The captions hold letters outside Latin-1, so the item is made here with fromUtf8 and not
    // through add_item, whose fromLatin1 would garble them.
    Bar_Manager manager;
    Ribbon_Group group(QStringLiteral("bar"), QStringLiteral("Bar"));
    Bar_Item* item = manager.add(QStringLiteral("btn_big"), QString::fromUtf8(caption), true);
    group.addAction(item);
    group.resize(group.sizeHint());
    Ribbon_Button* button = group.button_of(item);
    BOOST_TEST_REQUIRE(button != nullptr);
    // The rectangle handed to boundingRect is 1000 pixels high, so the wrap is limited by the
    // button's width alone. A caption needing a third line then shows up as a height above two
    // line spacings instead of being cut off unseen.
    const QFontMetrics fm(button->font());
    // The text area the button paints its caption into, wrapped as it is painted.
    const QRect wrapped = fm.boundingRect(QRect(2, 36, button->width() - 4, 1000),
                                          Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, item->text());
    BOOST_TEST(wrapped.height() <= 2 * fm.lineSpacing());
    // The wrapped text starts at y = 36, so its bottom is already in button coordinates and can be
    // held against the button's height directly.
    BOOST_TEST(wrapped.bottom() < button->height());
}

namespace {
// The box of the pure red pixels of a picture (the glyph drawn by the test's icons), or empty.
QRect red_box(const QImage& picture) {
    // Starts as a null rectangle. Uniting a null QRect with another gives the other, so the first
    // red pixel sets the box and later ones widen it.
    QRect box;
    // RGB32 pixels read back with an alpha of 255, as qRgb gives, so the whole value can be
    // compared. A blended or greyed pixel does not match and is left out of the box.
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == qRgb(255, 0, 0)) box |= QRect(x, y, 1, 1);
    return box;
}
// A solid icon with a single pixmap, so the side of the red box found in a grab tells which
// picture was drawn.
QIcon red_square(int side) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}
} // namespace

// A large button draws the item's large picture also after the item changed: pressed, released,
// disabled, enabled again (it fell back to the 16-pixel picture in its 32-pixel place as Qt's tool
// button took the item's icon again).
BOOST_AUTO_TEST_CASE(a_large_button_keeps_its_large_picture_through_the_state_changes_of_its_item) {
    Bar_Manager manager;
    Ribbon_Group group(QStringLiteral("bar"), QStringLiteral("Bar"));
    Bar_Item* item = add_item(manager, group, "btn_structure", true);
    // The two-state style lets a click turn Down on and the next one turn it off, which gives the
    // test its pressed and released states.
    item->set_button_style(Bar_Button_Style::bsChecked);
    // Both pictures have the same colour and differ in size only: a box of 16 would mean that the
    // small picture was drawn in the large one's place.
    item->set_icons(red_square(16), red_square(32));
    group.resize(group.sizeHint());
    group.show();
    QCoreApplication::processEvents();
    Ribbon_Button* button = group.button_of(item);
    BOOST_TEST_REQUIRE(button != nullptr);
    // Runs the queued events first so that a repaint or icon update caused by the last change is
    // in the grab. Taking the smaller side means that a picture too small in either direction
    // fails the comparison with 32.
    const auto picture_side = [&] {
        QCoreApplication::processEvents();
        const QRect box = red_box(button->grab().toImage());
        return std::min(box.width(), box.height());
    };
    BOOST_TEST(picture_side() == 32);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    // Required, because if the click had not flipped the item the next check would measure the
    // unpressed button again and prove nothing.
    BOOST_TEST_REQUIRE(item->Down());
    BOOST_TEST(picture_side() == 32, "pressed");
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    BOOST_TEST_REQUIRE(!item->Down());
    BOOST_TEST(picture_side() == 32, "released");
    // The picture is measured only after the item is enabled again: Qt greys the icon of a
    // disabled button, so there would be no pure red to find in between.
    item->setEnabled(false);
    item->setEnabled(true);
    BOOST_TEST(picture_side() == 32, "enabled again");
    // Changing the text sends the button another change of its action, this time with no change of
    // state.
    item->setText(QStringLiteral("Struktura"));
    BOOST_TEST(picture_side() == 32, "captioned again");
}

BOOST_AUTO_TEST_CASE(a_hidden_item_takes_no_room_until_it_is_shown_again) {
    Bar_Manager manager;
    Tool_Bar bar(QStringLiteral("bar"), false);
    Bar_Item* a = add_item(manager, bar, "first");
    Bar_Item* b = add_item(manager, bar, "second");
    bar.resize(bar.sizeHint());
    // Remembered while both items are shown. The test wants the second button to move left of this
    // and later come back to exactly the same place.
    int second_left = bar.button_of(b)->geometry().left();
    a->setVisible(false);
    bar.rebuild();
    // isHidden() is asked because the bar itself is never shown, so isVisible() would be false for
    // both buttons and tell nothing.
    BOOST_TEST(bar.button_of(a)->isHidden());
    BOOST_TEST(bar.button_of(b)->geometry().left() < second_left);
    a->setVisible(true);
    bar.rebuild();
    BOOST_TEST(bar.button_of(b)->geometry().left() == second_left);
}

// Puts the click hook and the triggered signal into one list, so that their order can be checked
// as well as the fact that both came.
BOOST_AUTO_TEST_CASE(clicking_a_two_state_button_flips_it_and_the_recorder_sees_the_click_first) {
    Bar_Manager manager;
    Tool_Bar bar(QStringLiteral("bar"), false);
    Bar_Item* item = add_item(manager, bar, "btn_edges");
    item->set_button_style(Bar_Button_Style::bsChecked);
    std::vector<std::string> order;
    // The hook is set on the class and not on one item, so it lasts beyond this test's item unless
    // it is taken away again.
    Bar_Item::on_any_click = [&](Bar_Item& clicked) {
        order.push_back("recorded " + clicked.Name().toStdString());
    };
    QObject::connect(item, &QAction::triggered, [&] { order.push_back("command"); });
    bar.resize(bar.sizeHint());
    bar.show();
    QTest::mouseClick(bar.button_of(item), Qt::LeftButton);
    // Cleared before the checks: the lambda refers to the local list, and a click in a later test
    // would otherwise write into a vector that no longer exists.
    Bar_Item::on_any_click = nullptr;
    BOOST_TEST(item->Down());
    // Required and not just tested, since the two lines below index the list.
    BOOST_REQUIRE(order.size() == 2u);
    BOOST_TEST(order[0] == "recorded btn_edges");
    BOOST_TEST(order[1] == "command");
}

// MenuButtonPopup is Qt's mode in which the arrow part opens the menu while the rest of the button
// still runs its own action.
BOOST_AUTO_TEST_CASE(an_item_with_a_drop_down_menu_is_a_split_button) {
    Bar_Manager manager;
    Tool_Bar bar(QStringLiteral("bar"), false);
    QMenu menu;
    Bar_Item* item = add_item(manager, bar, "btn_lighting");
    item->set_drop_down_menu(&menu);
    item->set_button_style(Bar_Button_Style::bsDropDown);
    Ribbon_Button* button = bar.button_of(item);
    BOOST_TEST(button->menu() == &menu);
    BOOST_TEST(button->popupMode() == QToolButton::MenuButtonPopup);
}

BOOST_AUTO_TEST_CASE(a_click_on_a_tab_caption_shows_that_tab_and_hidden_tabs_cannot_be_clicked) {
    Ribbon ribbon(nullptr);
    ribbon.add_tab(QStringLiteral("tab_view"), QStringLiteral("Widok"));
    ribbon.add_tab(QStringLiteral("tab_objects"), QStringLiteral("Obiekty"));
    ribbon.add_tab(QStringLiteral("tab_debug"), QStringLiteral("DEBUG"));
    ribbon.resize(800, ribbon.height());
    ribbon.show();
    int changes = 0;
    ribbon.OnTabChanged = [&](Ribbon&) { ++changes; };
    // The ribbon paints its tabs itself, so the click goes to the ribbon at the centre of the
    // tab's rectangle and not to a child widget.
    QTest::mouseClick(&ribbon, Qt::LeftButton, {}, ribbon.tab_rect(QStringLiteral("tab_objects")).center());
    BOOST_TEST(ribbon.active_tab() == QStringLiteral("tab_objects"));
    BOOST_TEST(changes == 1);
    // Taken while the tab is still shown, because afterwards its rectangle is empty and would give
    // no point to click.
    QRect debug = ribbon.tab_rect(QStringLiteral("tab_debug"));
    ribbon.set_tab_visible(QStringLiteral("tab_debug"), false);
    BOOST_TEST(ribbon.tab_rect(QStringLiteral("tab_debug")).isEmpty());
    // Clicks where the hidden tab used to be. The active tab must stay as it was.
    QTest::mouseClick(&ribbon, Qt::LeftButton, {}, debug.center());
    BOOST_TEST(ribbon.active_tab() == QStringLiteral("tab_objects"));
    // Hides the active tab itself. With the debug tab already hidden, tab_view is the one left
    // that can become active.
    ribbon.set_tab_visible(QStringLiteral("tab_objects"), false);
    BOOST_TEST(ribbon.active_tab() == QStringLiteral("tab_view"));
}

// A narrow window: the tabs shorten their captions before any runs under the help button, the
// shortened ones show whole on hover, and those with no room left are offered by a button of their own.
BOOST_AUTO_TEST_CASE(a_narrow_tab_row_stays_clear_of_the_help_button_and_offers_every_tab) {
    Ribbon ribbon(nullptr);
    // Pairs of name and caption: the name finds a tab and its menu entry, and the caption is what
    // the entry and the tooltip must show.
    const std::vector<std::pair<QString, QString>> tabs = {
        {QStringLiteral("tab_view"), QStringLiteral("View")},
        {QStringLiteral("tab_objects"), QStringLiteral("Objects")},
        {QStringLiteral("tab_measure"), QStringLiteral("Measurements")},
        {QStringLiteral("tab_sections"), QStringLiteral("Sections")},
        {QStringLiteral("tab_tools"), QStringLiteral("Tools")},
        {QStringLiteral("tab_plugins"), QStringLiteral("Plug-ins")},
    };
    for (const auto& [name, caption] : tabs)
        ribbon.add_tab(name, caption);
    ribbon.resize(900, ribbon.height());
    ribbon.show();
    BOOST_REQUIRE(QTest::qWaitForWindowExposed(&ribbon));
    // At 900 pixels nothing needs shortening, so there must be neither an overflow button nor a
    // cut caption. This is the state the narrow widths are held against.
    BOOST_TEST(ribbon.overflow_button_rect().isEmpty());
    for (const auto& [name, caption] : tabs)
        BOOST_TEST(!ribbon.tab_caption_cut(name), caption.toStdString());
    // Each width is narrower than the last, on the same ribbon, so a later round starts with
    // whatever tab the earlier one left active.
    for (int width : {420, 300, 200}) {
        ribbon.resize(width, ribbon.height());
        QApplication::processEvents();
        // The help and overflow rectangles are read once per width and used for every click below.
        // Choosing tabs from the menu must therefore leave both buttons where they are.
        const QRect help = ribbon.help_button_rect();
        BOOST_TEST_REQUIRE(help.right() < width);
        const QRect overflow = ribbon.overflow_button_rect();
        // From left to right the row has to read tabs, overflow button, help button. An empty
        // overflow rectangle means that the button is not shown, and then there is nothing to
        // compare.
        BOOST_TEST((overflow.isEmpty() || overflow.right() < help.left()), width);
        int shown = 0;
        for (const auto& [name, caption] : tabs) {
            const QRect r = ribbon.tab_rect(name);
            if (r.isEmpty()) continue;
            ++shown;
            BOOST_TEST(r.right() < help.left(), caption.toStdString() << " at " << width);
            BOOST_TEST((overflow.isEmpty() || r.right() < overflow.left()), caption.toStdString()
                                                                                << " at " << width);
        }
        // However narrow the ribbon is, at least one tab must keep its place in the row.
        BOOST_TEST(shown >= 1, width);
        // A tab with no place in the row is in the overflow button's list, and choosing it there shows it.
        for (const auto& [name, caption] : tabs) {
            // The rectangle is asked again for each tab, because choosing one from the menu can
            // change which tabs have room.
            if (!ribbon.tab_rect(name).isEmpty()) continue;
            BOOST_TEST_REQUIRE(!overflow.isEmpty());
            QTest::mouseClick(&ribbon, Qt::LeftButton, {}, overflow.center());
            // The menu is looked up after the click has returned, so it has to be opened without
            // blocking. A menu running its own loop inside the click would hang the test here.
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            BOOST_TEST_REQUIRE(menu != nullptr);
            // The entries carry the tab's name as their object name, which finds them regardless
            // of the caption or their place in the menu.
            QAction* entry = menu->findChild<QAction*>(name);
            BOOST_TEST_REQUIRE(entry != nullptr, caption.toStdString() << " at " << width);
            BOOST_TEST(entry->text() == caption);
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
            BOOST_TEST(ribbon.active_tab() == name);
            BOOST_TEST(QApplication::activePopupWidget() == nullptr);
        }
        // A shortened caption shows whole while the mouse rests on it.
        for (const auto& [name, caption] : tabs) {
            if (!ribbon.tab_caption_cut(name)) continue;
            const QPoint at = ribbon.tab_rect(name).center();
            // The tooltip event is sent directly, so the test need not wait for the delay after
            // which Qt would send one for a resting mouse.
            QHelpEvent hover(QEvent::ToolTip, at, ribbon.mapToGlobal(at));
            QApplication::sendEvent(&ribbon, &hover);
            BOOST_TEST(QToolTip::text() == caption, caption.toStdString() << " at " << width);
            QToolTip::hideText();
        }
        // The help button still answers.
        int helps = 0;
        // Set anew for each width, since it refers to the counter declared in this round of the
        // loop.
        ribbon.OnHelpButtonClick = [&](Ribbon&) { ++helps; };
        QTest::mouseClick(&ribbon, Qt::LeftButton, {}, help.center());
        BOOST_TEST(helps == 1, width);
    }
}

BOOST_AUTO_TEST_CASE(groups_that_do_not_fit_collapse_from_the_right_into_one_button_with_their_links) {
    Ribbon ribbon(nullptr);
    Bar_Manager manager;
    Ribbon_Tab_Page* page = ribbon.add_tab(QStringLiteral("tab_view"), QStringLiteral("Widok"));
    Ribbon_Group* left = page->add_group(QStringLiteral("bar_left"), QStringLiteral("Left"));
    Ribbon_Group* right = page->add_group(QStringLiteral("bar_right"), QStringLiteral("Right"));
    for (int i = 0; i < 6; ++i) {
        add_item(manager, *left, ("left_item_number_" + std::to_string(i)).c_str());
        add_item(manager, *right, ("right_item_number_" + std::to_string(i)).c_str());
    }
    // The width the groups need when both are open, used with some slack for the wide case here
    // and again at the end.
    int both = left->full_width() + right->full_width();
    ribbon.resize(both + 40, ribbon.height());
    ribbon.show();
    QCoreApplication::processEvents();
    BOOST_TEST(!left->collapsed());
    BOOST_TEST(!right->collapsed());
    // Room for the left group open and the right one folded, plus 10 pixels. The right group has
    // to fold and the left one must not.
    ribbon.resize(left->full_width() + right->collapsed_width() + 10, ribbon.height());
    QCoreApplication::processEvents();
    BOOST_TEST(!left->collapsed());
    BOOST_REQUIRE(right->collapsed());
    BOOST_TEST(right->width() == right->collapsed_width());
    // Links changed while their group is collapsed (disabled, shown) keep their buttons hidden.
    for (QAction* link : right->actions()) {
        // Either change makes Qt send the group an action-changed event. Handling that event must
        // not bring back a button which folding has hidden.
        link->setEnabled(false);
        link->setVisible(true);
    }
    QCoreApplication::processEvents();
    // The one button allowed to be visible is the one standing in for the folded group.
    for (const Ribbon_Button* b : right->findChildren<Ribbon_Button*>())
        BOOST_TEST((b == right->collapsed_button() || !b->isVisible()));
    // Enables the links again before the menu built from them is looked at.
    for (QAction* link : right->actions())
        link->setEnabled(true);
    QMenu* menu = right->collapsed_button()->menu();
    BOOST_REQUIRE(menu);
    // Emitted by hand, so that whatever fills the menu at its opening runs without a popup really
    // appearing on the screen.
    emit menu->aboutToShow();
    BOOST_TEST(menu->actions().size() == 6);
    // The first entry is the group's first link, so the menu keeps the order of the links.
    BOOST_TEST(menu->actions()[0]->objectName() == QStringLiteral("right_item_number_0"));
    ribbon.resize(both + 40, ribbon.height());
    QCoreApplication::processEvents();
    BOOST_TEST(!right->collapsed());
}

// A wide group on the left that has to fold leaves room for the narrow ones on its right: they stay
// open instead of folding with it and leaving the rest of the tab empty.
BOOST_AUTO_TEST_CASE(groups_folded_before_a_wide_one_open_again_when_its_folding_leaves_room) {
    Ribbon ribbon(nullptr);
    Bar_Manager manager;
    Ribbon_Tab_Page* page = ribbon.add_tab(QStringLiteral("tab_measure"), QStringLiteral("Measure"));
    Ribbon_Group* wide = page->add_group(QStringLiteral("bar_wide"), QStringLiteral("Wide"));
    Ribbon_Group* small = page->add_group(QStringLiteral("bar_small"), QStringLiteral("Small"));
    Ribbon_Group* last = page->add_group(QStringLiteral("bar_last"), QStringLiteral("Last"));
    // Twelve large buttons with long captions, so that this group alone is wider than the ribbon
    // is made below.
    for (int i = 0; i < 12; ++i)
        add_item(manager, *wide, ("a_rather_long_wide_item_" + std::to_string(i)).c_str(), true);
    add_item(manager, *small, "one");
    add_item(manager, *last, "two");
    // Enough for the wide group folded and the two narrow ones open, with 20 pixels to spare.
    // Folding from the right until everything fits would close last, small and then wide. Once
    // wide is folded the other two fit again and must end up open.
    const int width = wide->collapsed_width() + small->full_width() + last->full_width() + 20;
    // Checks the setup: if the wide group fitted by itself, nothing would force it to fold and the
    // test would lose its point.
    BOOST_TEST_REQUIRE(width < wide->full_width());
    ribbon.resize(width, ribbon.height());
    ribbon.show();
    QCoreApplication::processEvents();
    BOOST_TEST(wide->collapsed());
    BOOST_TEST(!small->collapsed());
    BOOST_TEST(!last->collapsed());
    // Each group ends before the next begins, all inside the page.
    BOOST_TEST(wide->geometry().right() < small->geometry().left());
    BOOST_TEST(small->geometry().right() < last->geometry().left());
    // Maps the point one past the group's last pixel, so being equal to the page's width still
    // counts as inside.
    BOOST_TEST(last->mapTo(page, QPoint(last->width(), 0)).x() <= page->width());
}

// A group shown while its page is open (the measure tab's groups of a kind) folds the groups from
// the right as sizing the page does, instead of lying behind the scroll arrow; shown again after
// being hidden, the same.
BOOST_AUTO_TEST_CASE(a_group_shown_on_an_open_page_folds_the_groups_rather_than_scrolling) {
    Ribbon ribbon(nullptr);
    Bar_Manager manager;
    Ribbon_Tab_Page* page = ribbon.add_tab(QStringLiteral("tab_measure"), QStringLiteral("Measure"));
    Ribbon_Group* first = page->add_group(QStringLiteral("bar_first"), QStringLiteral("First"));
    Ribbon_Group* second = page->add_group(QStringLiteral("bar_second"), QStringLiteral("Second"));
    Ribbon_Group* later = page->add_group(QStringLiteral("bar_later"), QStringLiteral("Later"));
    // Six items go into each group, named after the group, so that all item names in the manager
    // are different.
    for (int i = 0; i < 6; ++i)
        for (Ribbon_Group* g : {first, second, later})
            add_item(manager, *g, (g->objectName().toStdString() + "_item_" + std::to_string(i)).c_str());
    // Hidden before the ribbon is sized and shown, so the page is first laid out for two groups
    // only.
    later->hide();
    // Fits the first two groups open and the third folded, with 12 pixels to spare, so folding
    // that one group is enough.
    ribbon.resize(first->full_width() + second->full_width() + later->collapsed_width() + 12,
                  ribbon.height());
    ribbon.show();
    QCoreApplication::processEvents();
    // Checks the setup: the three groups open together must not fit, or nothing would have to
    // fold.
    BOOST_TEST_REQUIRE(page->width() < first->full_width() + second->full_width() + later->full_width());
    // The first round shows a group that was hidden from the start, the second shows it again
    // after it had been shown and hidden. Both must give the same layout.
    for (int round = 0; round < 2; ++round) {
        BOOST_TEST(!first->collapsed(), round);
        BOOST_TEST(!second->collapsed(), round);
        later->show();
        QCoreApplication::processEvents();
        BOOST_TEST(!first->collapsed(), round);
        BOOST_TEST(!second->collapsed(), round);
        BOOST_TEST(later->collapsed(), round);
        BOOST_TEST(!page->scroll_right_button().isVisible(), round);
        BOOST_TEST(page->scroll_offset() == 0, round);
        // The folded group's button is what the mouse finds at it, inside the page.
        Ribbon_Button* folded = later->collapsed_button();
        BOOST_TEST_REQUIRE(folded != nullptr);
        // childAt gives the innermost visible child at a point. Getting the folded button proves
        // that it lies inside the page's visible part and that no scroll arrow covers it.
        const QPoint at = folded->mapTo(&ribbon, folded->rect().center());
        BOOST_TEST((ribbon.childAt(at) == folded), round);
        BOOST_TEST(later->mapTo(page, QPoint(later->width(), 0)).x() <= page->width(), round);
        // Hides the group again for the next round. With two groups left the page fits, so no
        // scroll arrow may appear either.
        later->hide();
        QCoreApplication::processEvents();
        BOOST_TEST(!page->scroll_right_button().isVisible(), round);
    }
}

// The groups sit in a row of their page that scrolls: whoever holds only a group (a plug-in that
// goes) still finds its page, and taking it off there leaves the others.
BOOST_AUTO_TEST_CASE(a_group_finds_its_page_and_leaves_it_when_removed) {
    Ribbon ribbon(nullptr);
    Ribbon_Tab_Page* page = ribbon.add_tab(QStringLiteral("tab_plugins"), QStringLiteral("Plug-ins"));
    Ribbon_Tab_Page* other = ribbon.add_tab(QStringLiteral("tab_view"), QStringLiteral("View"));
    Ribbon_Group* kept = page->add_group(QStringLiteral("bar_kept"), QStringLiteral("Kept"));
    // A QPointer turns null when its object is destroyed, so the test can ask about the group
    // after its removal without touching freed memory.
    QPointer<Ribbon_Group> going = page->add_group(QStringLiteral("p_bar_notes_1"), QStringLiteral("Notes"));
    Ribbon_Group* elsewhere = other->add_group(QStringLiteral("bar_other"), QStringLiteral("Other"));
    // Never added to a page, to cover the case where page_of has nothing to find and gives null.
    Ribbon_Group loose(QStringLiteral("bar_loose"), QStringLiteral("Loose"));
    BOOST_TEST(Ribbon_Tab_Page::page_of(*going) == page);
    BOOST_TEST(Ribbon_Tab_Page::page_of(*elsewhere) == other);
    BOOST_TEST(Ribbon_Tab_Page::page_of(loose) == nullptr);
    // The page is reached through the group alone. No events run before the next check, so the
    // group must be destroyed within the call and not by a deferred deletion.
    Ribbon_Tab_Page::page_of(*going)->remove_group(going.data());
    BOOST_TEST(going.isNull());
    BOOST_TEST(ribbon.find_group(QStringLiteral("p_bar_notes_1")) == nullptr);
    // Compares the whole list, which shows both that the removed group is gone and that the kept
    // one is still there.
    BOOST_TEST((page->groups() == std::vector<Ribbon_Group*>{kept}));
}

BOOST_AUTO_TEST_CASE(removing_unnamed_links_keeps_every_named_item) {
    QWidget links;
    Bar_Manager manager;
    QPointer<QAction> named = add_item(manager, links, "btn_designed");
    // An item with an empty name, made outside the manager with the widget as its parent. The
    // empty name is what marks it for removal.
    QPointer<QAction> made = new Bar_Item(QString(), &links);
    links.addAction(made);
    QPointer<QAction> named_too = add_item(manager, links, "btn_other");
    remove_unnamed_item_links(links);
    // No event loop runs in between, so the unnamed item must be deleted during the call itself.
    BOOST_TEST(!made);
    BOOST_TEST(named);
    BOOST_TEST(named_too);
    BOOST_TEST(links.actions().size() == 2);
}

// Unlike the removal of unnamed links, clearing also destroys items made by the manager. The
// manager must then no longer find them by name, or it would hand out a pointer to a deleted item.
BOOST_AUTO_TEST_CASE(clearing_links_destroys_designed_items_too) {
    QWidget links;
    Bar_Manager manager;
    QPointer<QAction> named = add_item(manager, links, "btn_designed");
    QPointer<QAction> made = new Bar_Item(QString(), &links);
    links.addAction(made);
    clear_bar_item_links(links);
    BOOST_TEST(!named);
    BOOST_TEST(!made);
    BOOST_TEST(links.actions().isEmpty());
    BOOST_TEST(manager.find(QStringLiteral("btn_designed")) == nullptr);
}

// With the CustomContextMenu policy Qt emits a signal for a context menu request instead of
// opening a menu itself, which lets the adaptor show its own.
BOOST_AUTO_TEST_CASE(the_popup_adaptor_serves_a_plain_control_through_its_context_menu) {
    QWidget control;
    QMenu menu;
    TdxPopup popup(&control, nullptr, &menu);
    BOOST_TEST(control.contextMenuPolicy() == Qt::CustomContextMenu);
    BOOST_TEST(popup.menu() == &menu);
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(ribbon_galleries)

namespace {

struct Layout_Row {
    const char* name;
    Gallery_Image_Position position;
    Gallery_Text_Kind kind;
    int columns;
};
// The data-driven test prints its sample in messages, which needs a stream operator for the type.
// The name alone says which layout failed.
std::ostream& operator<<(std::ostream& out, const Layout_Row& row) {
    return out << row.name;
}
// Covers the four picture positions, the three kinds of text and one to five columns. With seven
// items every count from two to five leaves the last row part-filled: three columns give rows of
// 3, 3 and 1. The click test picks its row by index, so the order here matters.
const Layout_Row layout_rows[] = {
    {"left_caption_and_description_one_column", gipLeft, itkCaptionAndDescription, 1},
    {"right_caption_two_columns", gipRight, itkCaption, 2},
    {"top_caption_three_columns", gipTop, itkCaption, 3},
    {"bottom_caption_and_description_four_columns", gipBottom, itkCaptionAndDescription, 4},
    {"pictures_only_five_columns", gipTop, itkNone, 5},
};

QIcon square(QColor colour) {
    QPixmap p(32, 32);
    p.fill(colour);
    return QIcon(p);
}

// A gallery of one category with seven items, opened as its drop-down.
struct Open_Gallery {
    explicit Open_Gallery(const Layout_Row& row) : gallery(QStringLiteral("gallery"), &owner) {
        // The usual and the least number of columns are set to the same value, so that the column
        // count the test expects is the one asked for.
        gallery.ColumnCount = gallery.MinColumnCount = row.columns;
        category = gallery.add_group(QStringLiteral("Notes"));
        category->ImagePosition = row.position;
        category->TextKind = row.kind;
        for (int i = 0; i < 7; ++i) {
            auto* item = new Bar_Item(QStringLiteral("item%1").arg(i), category);
            item->setText(QStringLiteral("Note %1").arg(i + 1));
            // The caption and description are set as dynamic properties. The layout test expects
            // the cells to show these, as far as the category's kind of text allows.
            item->setProperty("caption", item->text());
            item->setProperty("description", QStringLiteral("Level %1").arg(i % 3));
            // The hue steps by 50, so item 6 has 300, still within the 0 to 359 that fromHsv
            // takes, and every item has its own colour.
            item->setIcon(square(QColor::fromHsv(i * 50, 200, 220)));
            category->addAction(item);
        }
        // popup() returns at once where exec() would block, so the constructor then waits up to
        // three seconds for the menu to be visible. Cells are read only after that.
        gallery.DropDownMenu()->popup(QPoint(20, 20));
        BOOST_TEST_REQUIRE(QTest::qWaitFor([this] { return gallery.DropDownMenu()->isVisible(); }, 3000));
    }
    // Closes the drop-down before the members go, so that no popup stays open into the next test.
    ~Open_Gallery() { gallery.DropDownMenu()->close(); }
    // Declared before the gallery because the gallery is constructed with its address. Members are
    // destroyed in reverse order, so the owner also outlives the gallery.
    QWidget owner;
    Gallery_Item gallery;
    Gallery_Group* category = nullptr;
};

} // namespace

BOOST_DATA_TEST_CASE(items_lie_in_the_gallerys_columns_with_picture_and_texts_where_their_category_says,
                     boost::unit_test::data::make(layout_rows), row) {
    Open_Gallery g(row);
    const std::vector<Gallery_Cell*> cells = g.gallery.cells();
    BOOST_TEST_REQUIRE(cells.size() == 7u);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const Gallery_Cell& c = *cells[i];
        // The start of the item's row. With three columns, item 5 gives 5 - 5 % 3 = 3, so it must
        // have the same y as cell 3.
        const Gallery_Cell& first_of_row = *cells[i - i % static_cast<std::size_t>(row.columns)];
        // The top cell of the item's column and not the one directly above it: item 5 in three
        // columns gives cell 2. For items of the first row it is the cell itself.
        const Gallery_Cell& above = *cells[i % static_cast<std::size_t>(row.columns)];
        // Rows of the column count, left to right and top to bottom, each item the size of the others.
        BOOST_TEST(c.size() == cells[0]->size());
        BOOST_TEST(c.y() == first_of_row.y());
        BOOST_TEST(c.x() == above.x());
        // The first item of a row has no neighbour on its left, so it is left out here, as the
        // first row is in the check that follows.
        if (i % static_cast<std::size_t>(row.columns) != 0) BOOST_TEST(c.x() > cells[i - 1]->x());
        if (i >= static_cast<std::size_t>(row.columns))
            BOOST_TEST(c.y() > cells[i - static_cast<std::size_t>(row.columns)]->y());
        const QRect picture = c.picture_rect(), text = c.text_rect();
        BOOST_TEST(picture.size() == QSize(32, 32));
        BOOST_TEST(c.rect().contains(picture));
        BOOST_TEST(c.caption() == (row.kind == itkNone ? QString() : QStringLiteral("Note %1").arg(i + 1)));
        BOOST_TEST(
            c.description() ==
            (row.kind == itkCaptionAndDescription ? QStringLiteral("Level %1").arg(i % 3) : QString()));
        // With pictures only there is no text, and an empty rectangle has no edges worth
        // comparing, so the position checks are skipped.
        if (row.kind == itkNone) {
            BOOST_TEST(text.isEmpty());
            continue;
        }
        BOOST_TEST(!text.isEmpty());
        // For each position the picture and the text must lie apart on the named side, without
        // sharing a pixel column or row.
        switch (row.position) {
        case gipLeft:
            BOOST_TEST(picture.right() < text.left());
            break;
        case gipRight:
            BOOST_TEST(text.right() < picture.left());
            break;
        case gipTop:
            BOOST_TEST(picture.bottom() < text.top());
            break;
        case gipBottom:
            BOOST_TEST(text.bottom() < picture.top());
            break;
        }
    }
    // Leaves a picture of the layout in the working directory for looking at. The result of save
    // is not checked, so a directory that cannot be written does not fail the test.
    g.gallery.DropDownMenu()->grab().save(QStringLiteral("gallery_%1.png").arg(QLatin1String(row.name)));
}

BOOST_AUTO_TEST_CASE(a_click_runs_the_item_and_closes_the_gallery_a_right_click_only_chooses_it) {
    // The row with three columns and captions below the pictures. Cell 4 is then the middle one of
    // the second row.
    Open_Gallery g(layout_rows[2]);
    const std::vector<Gallery_Cell*> cells = g.gallery.cells();
    BOOST_TEST_REQUIRE(cells.size() == 7u);
    QAction* context = nullptr;
    g.gallery.OnItemContextMenu = [&context](QAction& link, const QPoint&) { context = &link; };
    // Watches the item from before the right click, so one spy shows both that the right click
    // runs nothing and that the left click runs it once.
    QSignalSpy runs(cells[4]->link(), &QAction::triggered);
    QTest::mouseClick(cells[4], Qt::RightButton, {}, cells[4]->rect().center());
    BOOST_TEST(context == cells[4]->link());
    BOOST_TEST(g.gallery.selected_link() == cells[4]->link());
    BOOST_TEST(runs.count() == 0);
    // The gallery must still be open after the right click, as the left click that follows needs
    // the same cell on the screen.
    BOOST_TEST(g.gallery.DropDownMenu()->isVisible());
    QTest::mouseClick(cells[4], Qt::LeftButton, {}, cells[4]->rect().center());
    BOOST_TEST(runs.count() == 1);
    BOOST_TEST(!g.gallery.DropDownMenu()->isVisible());
    // A hidden category and a category without a caption show no header.
    g.category->ShowCaption = false;
    g.gallery.DropDownMenu()->popup(QPoint(20, 20));
    BOOST_TEST_REQUIRE(QTest::qWaitFor([&g] { return g.gallery.DropDownMenu()->isVisible(); }, 3000));
    BOOST_TEST(g.gallery.headers().empty());
    BOOST_TEST(g.gallery.cells().size() == 7u);
}

BOOST_AUTO_TEST_SUITE_END()

// The X pointer itself moves and clicks here, through the X server as a user's mouse does (xdotool):
// Qt's own events never showed the fault. While a button's drop-down menu is open the menu holds
// the pointer; when an entry is chosen away from the button the button was never told that the
// pointer had left it, and stayed lit.
BOOST_AUTO_TEST_SUITE(ribbon_pointer)

namespace {
// QProcess::execute waits for the program and gives its exit code, or a negative number if it
// could not start or crashed. A machine without the tool therefore fails here, with the arguments
// in the message.
void x_pointer(const QStringList& arguments) {
    BOOST_TEST_REQUIRE(QProcess::execute(QStringLiteral("xdotool"), arguments) == 0,
                       "xdotool " << arguments.join(QLatin1Char(' ')).toStdString());
}
void x_pointer_to(const QPoint& global) {
    x_pointer({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
}
// Clicks button 1, the left one, wherever the pointer stands, so the pointer has to be moved
// first.
void x_click() {
    x_pointer({QStringLiteral("click"), QStringLiteral("1")});
}
} // namespace

BOOST_AUTO_TEST_CASE(a_button_whose_menu_closed_with_the_pointer_elsewhere_is_drawn_at_rest) {
    // Only an X server has a pointer to move.
    if (!on_x_server()) return;
    Bar_Manager manager;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* group = new Ribbon_Group(QStringLiteral("bar_view"), QStringLiteral("View"));
    layout->addWidget(group);
    auto* below = new QWidget;
    // Gives the pointer a large area in the same window that is clearly away from the button.
    below->setMinimumSize(300, 200);
    layout->addWidget(below);
    QMenu menu;
    QAction* edges = menu.addAction(QStringLiteral("Edges"));
    menu.addAction(QStringLiteral("Colours"));
    Bar_Item* item = manager.add(QStringLiteral("btn_view"), QStringLiteral("View"), true);
    group->addAction(item);
    item->set_drop_down_menu(&menu);
    window.resize(400, 400);
    window.show();
    BOOST_TEST_REQUIRE(QTest::qWaitForWindowExposed(&window));
    Ribbon_Button* button = group->button_of(item);
    BOOST_TEST_REQUIRE((button != nullptr && button->isVisible()));
    x_pointer_to(below->mapToGlobal(below->rect().center()));
    // The pointer's moves come back through the X server some time after the command ends, so each
    // move is followed by a wait for its effect. The minute is an upper limit, and the wait ends
    // as soon as the condition holds.
    BOOST_TEST_REQUIRE(QTest::qWaitFor([below] { return below->underMouse(); }, 60000));
    // Taken with the pointer known to be elsewhere. Both later comparisons are made against this
    // picture.
    const QImage at_rest = button->grab().toImage();

    x_pointer_to(button->mapToGlobal(button->rect().center()));
    BOOST_TEST_REQUIRE(QTest::qWaitFor([button] { return button->underMouse(); }, 60000));
    // Shows that the pointer changes the drawing at all. Without that, the last check would pass
    // even for a button that never lights.
    const bool lit = button->grab().toImage() != at_rest;
    BOOST_TEST(lit, "the pointer over the button lights it");

    // The menu runs a loop of its own: its entry is chosen from inside that loop.
    QSignalSpy chosen(edges, &QAction::triggered);
    // Connected before the click that opens the menu. aboutToShow comes before the menu is on the
    // screen, so a zero timer puts the choice off until the menu's own loop is running, and the
    // wait for visibility follows, as the entry's place is needed.
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, [&menu, edges] {
        QTimer::singleShot(0, &menu, [&menu, edges] {
            // Giving up here leaves the entry unchosen, and the wait for its signal below then
            // fails the test.
            if (!QTest::qWaitFor([&menu] { return menu.isVisible(); }, 60000)) return;
            x_pointer_to(menu.mapToGlobal(menu.actionGeometry(edges).center()));
            (void)QTest::qWaitFor([&menu, edges] { return menu.activeAction() == edges; }, 60000);
            // Clicks where the pointer was just moved, once the menu has had time to make the
            // entry its active one.
            x_click();
        });
    });
    // Opens the menu. The pointer is still over the button from the step before.
    x_click();
    // This wait runs the event loop in which the click arrives, the menu opens and the timer picks
    // the entry.
    BOOST_TEST_REQUIRE(QTest::qWaitFor([&chosen] { return chosen.count() == 1; }, 60000));
    BOOST_TEST(!menu.isVisible());

    // The pointer goes on to the window's other part; the button is drawn as before it came.
    x_pointer_to(below->mapToGlobal(below->rect().center() + QPoint(20, 20)));
    BOOST_TEST_REQUIRE(QTest::qWaitFor([below] { return below->underMouse(); }, 60000));
    // Lets repaints that were queued by the pointer's leaving run before the button is looked at.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    // Checks Qt's own record of the pointer apart from the picture, so a failure tells whether the
    // state or the drawing is wrong.
    BOOST_TEST(!button->underMouse());
    const bool at_rest_again = button->grab().toImage() == at_rest;
    BOOST_TEST(at_rest_again, "the button is drawn at rest once the pointer left");
}

BOOST_AUTO_TEST_SUITE_END()

// The ribbon without a mouse: keys go to the window as the keyboard gives them (to the widget with
// the focus, through the window's shortcuts), never to a chosen widget.
BOOST_AUTO_TEST_SUITE(ribbon_keyboard)

namespace {

// A window of a ribbon over a field that holds the focus first, counting the keys that reach it.
class Keyboard_Window : public QWidget {
public:
    // Builds three tabs with one group of three buttons each. Names are put together from the
    // parts: "tab_view" gives the group "tab_view_group" and the item "tab_view_first". The
    // helpers below rely on this pattern.
    Keyboard_Window() {
        auto* layout = new QVBoxLayout(this);
        ribbon = new Ribbon(this);
        layout->addWidget(ribbon);
        field = new QLineEdit(this);
        layout->addWidget(field);
        for (const char* tab : {"tab_view", "tab_objects", "tab_measure"}) {
            // Skipping four characters drops "tab_" from the caption, so "tab_view" is shown as
            // "view".
            Ribbon_Group* group =
                ribbon->add_tab(QString::fromLatin1(tab), QString::fromLatin1(tab + 4))
                    ->add_group(QString::fromLatin1(tab) + QStringLiteral("_group"), QStringLiteral("Group"));
            for (const char* button : {"_first", "_second", "_third"}) {
                // Skipping the underscore gives the caption, "first" for "_first". The letter
                // after it is f for the first button only, so that one is large and the other two
                // are small.
                Bar_Item* item = manager.add(QString::fromLatin1(tab) + QString::fromLatin1(button),
                                             QString::fromLatin1(button + 1), button[1] == 'f');
                group->addAction(item);
                // Records the names in the order the items run, so a test can check how often each
                // was clicked as well as which.
                QObject::connect(item, &QAction::triggered, this,
                                 [this, item] { clicked.push_back(item->objectName()); });
            }
        }
        resize(700, 260);
    }
    // The result of find is dereferenced unchecked, so the name must be one the constructor made.
    QAction& item(const char* name) { return *manager.find(QString::fromLatin1(name)); }
    // Takes the first two parts of the name to find the group: "tab_view_first" gives "tab_view"
    // and so "tab_view_group". The name must again be an existing one.
    Ribbon_Button& button(const char* name) {
        return *ribbon
                    ->find_group(QString::fromLatin1(name).section(QLatin1Char('_'), 0, 1) +
                                 QStringLiteral("_group"))
                    ->button_of(&item(name));
    }
    // Sent to the window's handle, which exists only once the window has been shown. Queued events
    // run afterwards, so focus and tab changes are done when it returns.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(windowHandle(), key, modifiers);
        QApplication::processEvents();
    }
    // Alt pressed and let go alone, as the keyboard reports it: the press without the modifier
    // it starts, the release with it.
    void lone_alt() {
        QTest::keyPress(windowHandle(), Qt::Key_Alt);
        QTest::keyRelease(windowHandle(), Qt::Key_Alt, Qt::AltModifier);
        QApplication::processEvents();
    }
    Bar_Manager manager;
    Ribbon* ribbon;
    QLineEdit* field;
    std::vector<QString> clicked;
    // Qt passes a key that the focused widget ignores on to its parent, so this counts the keys
    // that no child used.
    int keys_reaching_window = 0;

protected:
    // Accepts the key, so it goes no further than this window.
    void keyPressEvent(QKeyEvent* e) override {
        ++keys_reaching_window;
        e->accept();
    }
};

} // namespace

BOOST_AUTO_TEST_CASE(a_lone_alt_takes_the_keyboard_to_the_tabs_whose_arrows_and_keys_reach_every_button) {
    Keyboard_Window w;
    w.show();
    w.activateWindow();
    BOOST_TEST_REQUIRE(QTest::qWaitForWindowActive(&w));
    w.field->setFocus();
    QApplication::processEvents();
    // Taken while the field has the focus, as the look the ribbon must return to at the end.
    const QImage at_rest = w.ribbon->grab().toImage();

    w.lone_alt();
    BOOST_TEST_REQUIRE(w.ribbon->hasFocus(), "a lone Alt takes the keyboard to the tab row");
    BOOST_TEST((w.ribbon->grab().toImage() != at_rest), "the tab row shows where the keyboard is");
    // From tab_view, Right goes to tab_objects, then tab_measure, and then round to tab_view. Left
    // goes round the other way to tab_measure, and Home returns to the first tab.
    w.key(Qt::Key_Right);
    BOOST_TEST(w.ribbon->active_tab() == QStringLiteral("tab_objects"));
    w.key(Qt::Key_Right);
    w.key(Qt::Key_Right);
    BOOST_TEST(w.ribbon->active_tab() == QStringLiteral("tab_view"), "round at the end");
    w.key(Qt::Key_Left);
    BOOST_TEST(w.ribbon->active_tab() == QStringLiteral("tab_measure"), "round at the start");
    w.key(Qt::Key_Home);
    BOOST_TEST(w.ribbon->active_tab() == QStringLiteral("tab_view"));

    // Down goes into the shown tab's group; the arrows go from button to button and stay in the ribbon.
    w.keys_reaching_window = 0;
    // Right and Down both lead to the next button here, and Left to the one before: first, second,
    // third and back to second, though second and third are small buttons and first is a large
    // one.
    w.key(Qt::Key_Down);
    BOOST_TEST(w.button("tab_view_first").hasFocus());
    w.key(Qt::Key_Right);
    BOOST_TEST(w.button("tab_view_second").hasFocus());
    w.key(Qt::Key_Down);
    BOOST_TEST(w.button("tab_view_third").hasFocus());
    w.key(Qt::Key_Left);
    BOOST_TEST(w.button("tab_view_second").hasFocus());
    BOOST_TEST(w.keys_reaching_window == 0, "the arrows in the ribbon are the ribbon's");
    // Space and Return must each press the focused button once, so the same name is expected
    // twice.
    w.key(Qt::Key_Space);
    w.key(Qt::Key_Return);
    BOOST_TEST((w.clicked ==
                std::vector<QString>{QStringLiteral("tab_view_second"), QStringLiteral("tab_view_second")}));

    // Another lone Alt gives the keyboard back to the field it came from.
    w.lone_alt();
    BOOST_TEST(w.field->hasFocus());
    BOOST_TEST((w.ribbon->grab().toImage() == at_rest), "the ribbon at rest again looks as before");
    // Alt with another key between is not alone.
    QTest::keyPress(w.windowHandle(), Qt::Key_Alt);
    // X arrives while Alt is held. The release of Alt that follows must then not move the keyboard
    // to the tab row, and the field keeps the focus.
    QTest::keyClick(w.windowHandle(), Qt::Key_X, Qt::AltModifier);
    QTest::keyRelease(w.windowHandle(), Qt::Key_Alt, Qt::AltModifier);
    QApplication::processEvents();
    BOOST_TEST(w.field->hasFocus());
}

BOOST_AUTO_TEST_CASE(tab_reaches_the_tab_row_and_then_the_buttons_and_escape_leaves_the_row) {
    Keyboard_Window w;
    w.show();
    w.activateWindow();
    BOOST_TEST_REQUIRE(QTest::qWaitForWindowActive(&w));
    w.field->setFocus();
    QApplication::processEvents();
    // Round from the field, the last control of the window.
    w.key(Qt::Key_Tab);
    // Required, because the keys that follow only mean something if the tab row has the keyboard.
    BOOST_TEST_REQUIRE(w.ribbon->hasFocus());
    // Changes the active tab with the focus still on the row, so the next Tab must lead into
    // tab_objects and not into the tab shown at the start.
    w.key(Qt::Key_Right);
    w.key(Qt::Key_Tab);
    BOOST_TEST(w.button("tab_objects_first").hasFocus(), "Tab goes on to the shown tab's first button");
    w.key(Qt::Key_Tab);
    BOOST_TEST(w.button("tab_objects_second").hasFocus());
    // Two steps back: from the second button to the first, and from there to the tab row.
    w.key(Qt::Key_Tab, Qt::ShiftModifier);
    w.key(Qt::Key_Tab, Qt::ShiftModifier);
    BOOST_TEST(w.ribbon->hasFocus());
    w.key(Qt::Key_Escape);
    BOOST_TEST(!w.ribbon->hasFocus());
    // Moving about with Tab, the arrows and Escape must not have run any item.
    BOOST_TEST(w.clicked.empty());
}

BOOST_AUTO_TEST_CASE(the_mouse_leaves_the_focus_where_it_was) {
    Keyboard_Window w;
    w.show();
    w.activateWindow();
    BOOST_TEST_REQUIRE(QTest::qWaitForWindowActive(&w));
    w.field->setFocus();
    QApplication::processEvents();
    QTest::mouseClick(w.ribbon, Qt::LeftButton, {},
                      w.ribbon->tab_rect(QStringLiteral("tab_objects")).center());
    BOOST_TEST(w.ribbon->active_tab() == QStringLiteral("tab_objects"));
    // The button is taken after its tab was made active by the click above, so it is on the page
    // that is shown.
    Ribbon_Button& first = w.button("tab_objects_first");
    QTest::mouseClick(&first, Qt::LeftButton, {}, first.rect().center());
    // Makes sure that the click really ran the item, so the focus check after it is not passed by
    // a click that missed.
    BOOST_TEST((w.clicked == std::vector<QString>{QStringLiteral("tab_objects_first")}));
    BOOST_TEST(w.field->hasFocus());
}

BOOST_AUTO_TEST_SUITE_END()
