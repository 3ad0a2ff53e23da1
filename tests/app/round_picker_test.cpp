// The precision gallery: its seven pictures in one row, the bar of selected items that
// shows the value, clicks that change it and the one change event per real change.
#include "app_test_support.h"

#include <QtWidgets/QMenu>

#include "app/round_picker.h"
#include "core/Localization.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QWidget>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <memory>

namespace bdata = boost::unit_test::data;

namespace {

// Each test builds its own picker on a button with a gallery. Members are destroyed in reverse
// order, so the picker, which was given the button's address, goes before the button and the menu
// owner.
struct Picker_Fixture {
    Picker_Fixture() {
        // The gallery must be on the button before the picker is made: a picker on a button
        // without one has a null gallery_item() and fires nothing.
        install_drop_down_gallery(button, menu_owner);
        picker = std::make_unique<Round_Picker>(&button);
        // The value is read from the sender at the moment of the call, so changes lists the values
        // in the order they were reported, one entry per event.
        picker->OnChange = [this](Round_Picker& sender) { changes.push_back(sender.value()); };
    }
    int selected_count() const {
        int n = 0;
        for (int i = 0; i < Round_Picker::item_count; ++i)
            n += picker->item(i)->Selected();
        return n;
    }
    void click_item(int i) {
        Gallery_Group_Item* item = picker->item(i);
        QTest::mouseClick(item, Qt::LeftButton, {}, item->rect().center());
    }
    QWidget menu_owner;
    Bar_Item button{QStringLiteral("btn_round")};
    std::unique_ptr<Round_Picker> picker;
    std::vector<int> changes;
};

// One value for each item, from the first index to the last; the data test below runs once per
// entry.
const int values[] = {0, 1, 2, 3, 4, 5, 6};

} // namespace

BOOST_AUTO_TEST_SUITE(round_picker)

BOOST_AUTO_TEST_CASE(the_gallery_shows_seven_numbered_items_in_one_row_under_its_header) {
    Picker_Fixture f;
    BOOST_TEST_REQUIRE(f.picker->gallery_item() != nullptr);
    BOOST_TEST(f.picker->drop_down_gallery()->gallery_item() == f.picker->gallery_item());
    BOOST_TEST(f.picker->group_header()->text() == to_qstring(program_texts.get("TXT_PRECISION")));
    f.picker->drop_down_gallery()->popup(QPoint(0, 0));
    // Qt lays widgets out lazily; activating the layout here settles the positions before they are
    // compared.
    f.picker->gallery_item()->layout()->activate();
    int y = f.picker->item(0)->mapTo(f.picker->gallery_item(), QPoint(0, 0)).y();
    for (int i = 0; i < Round_Picker::item_count; ++i) {
        Gallery_Group_Item* item = f.picker->item(i);
        BOOST_TEST(item->Tag == i);
        BOOST_TEST(item->ImageIndex == i);
        BOOST_TEST(item->mapTo(f.picker->gallery_item(), QPoint(0, 0)).y() == y);
        if (i > 0) BOOST_TEST(item->x() > f.picker->item(i - 1)->x());
    }
    // Nothing has set a value yet: a new picker starts at 0, which already shows item 0 as
    // selected.
    BOOST_TEST(f.picker->value() == 0);
    BOOST_TEST(f.selected_count() == 1);
    f.picker->drop_down_gallery()->close();
}

BOOST_DATA_TEST_CASE(the_items_up_to_the_value_show_selected, bdata::make(values), value) {
    Picker_Fixture f;
    f.picker->set_value(value);
    // The selection is a bar from item 0 up to the value, not a single mark: value 3 selects items
    // 0, 1, 2 and 3, so the count is 4.
    BOOST_TEST(f.selected_count() == value + 1);
    for (int i = 0; i < Round_Picker::item_count; ++i)
        BOOST_TEST(f.picker->item(i)->Selected() == (i <= value));
}

BOOST_AUTO_TEST_CASE(a_click_on_an_item_sets_its_precision_and_fires_once) {
    Picker_Fixture f;
    f.picker->drop_down_gallery()->popup(QPoint(0, 0));
    f.click_item(4);
    BOOST_TEST(f.picker->value() == 4);
    // Comparing the whole vector checks the reported value and that there was exactly one event.
    BOOST_TEST(f.changes == std::vector<int>{4}, boost::test_tools::per_element());
    BOOST_TEST(f.selected_count() == 5);
    BOOST_TEST(!f.picker->drop_down_gallery()->isVisible());
}

BOOST_AUTO_TEST_CASE(picking_the_value_again_changes_nothing_and_fires_nothing) {
    Picker_Fixture f;
    f.picker->set_value(3);
    // Drops whatever the set-up call reported, so that only the repeated click and the repeated
    // set_value are judged.
    f.changes.clear();
    f.picker->drop_down_gallery()->popup(QPoint(0, 0));
    f.click_item(3);
    f.picker->set_value(3);
    BOOST_TEST(f.changes.empty());
    BOOST_TEST(f.picker->value() == 3);
}

BOOST_AUTO_TEST_CASE(a_value_set_before_the_handler_fires_nothing) {
    // Built by hand because the fixture attaches its handler at once, while here the value has to
    // be set first.
    Bar_Item button{QStringLiteral("btn_round")};
    QWidget owner;
    install_drop_down_gallery(button, owner);
    Round_Picker picker(&button);
    picker.set_value(5);
    int calls = 0;
    picker.OnChange = [&calls](Round_Picker&) { ++calls; };
    BOOST_TEST(calls == 0);
    BOOST_TEST(picker.item(5)->Selected());
    BOOST_TEST(!picker.item(6)->Selected());
}

BOOST_AUTO_TEST_CASE(a_value_outside_the_gallery_is_kept_within_it) {
    Picker_Fixture f;
    f.picker->set_value(9);
    BOOST_TEST(f.picker->value() == 6);
    // Coming from 6, the result 0 can only be the clamped -2 and not the starting value.
    f.picker->set_value(-2);
    BOOST_TEST(f.picker->value() == 0);
}

BOOST_AUTO_TEST_CASE(a_button_without_a_drop_down_gallery_gets_a_picker_that_shows_nothing) {
    QWidget owner;
    Bar_Item plain{QStringLiteral("btn_round")};
    auto* menu = new QMenu(&owner);
    plain.set_drop_down_menu(menu);
    Bar_Item none{QStringLiteral("btn_none")};
    // Two cases: a button whose drop-down is an ordinary menu, and a button with no drop-down at
    // all.
    for (Bar_Item* button : {&plain, &none}) {
        Round_Picker picker(button);
        int calls = 0;
        picker.OnChange = [&calls](Round_Picker&) { ++calls; };
        picker.set_value(4);
        picker.item_click(&owner);
        BOOST_TEST(picker.gallery_item() == nullptr);
        BOOST_TEST(picker.drop_down_gallery() == nullptr);
        BOOST_TEST(calls == 0);
    }
    BOOST_TEST(menu->actions().isEmpty());
}

BOOST_AUTO_TEST_CASE(a_picker_made_again_takes_over_the_gallery_and_the_old_one_is_not_called) {
    Picker_Fixture f;
    f.picker->drop_down_gallery()->popup(QPoint(0, 0));
    // A QPointer turns null if the item is deleted, so the click on the old item below is made
    // only if it outlived the takeover.
    QPointer<Gallery_Group_Item> old_item(f.picker->item(2));
    f.picker->drop_down_gallery()->close();
    auto second = std::make_unique<Round_Picker>(&f.button);
    // The first picker goes after the second has taken the gallery; the click further down shows
    // that its destruction did not disconnect the second.
    f.picker.reset();
    if (old_item) QTest::mouseClick(old_item, Qt::LeftButton, {}, old_item->rect().center());
    int calls = 0;
    second->OnChange = [&calls](Round_Picker&) { ++calls; };
    second->drop_down_gallery()->popup(QPoint(0, 0));
    QTest::mouseClick(second->item(2), Qt::LeftButton, {}, second->item(2)->rect().center());
    BOOST_TEST(second->value() == 2);
    BOOST_TEST(calls == 1);
    // Only the first picker's handler writes to changes, so an empty list means that neither click
    // reached it.
    BOOST_TEST(f.changes.empty());
}

BOOST_AUTO_TEST_CASE(a_click_after_the_picker_is_gone_reaches_nobody) {
    Picker_Fixture f;
    f.picker->drop_down_gallery()->popup(QPoint(0, 0));
    // Taken while the picker still exists; the click after the reset relies on the item belonging
    // to the gallery and outliving the picker.
    Gallery_Group_Item* item = f.picker->item(5);
    f.picker.reset();
    QTest::mouseClick(item, Qt::LeftButton, {}, item->rect().center());
    BOOST_TEST(f.changes.empty());
}

BOOST_AUTO_TEST_CASE(a_click_on_anything_but_an_item_does_nothing) {
    Picker_Fixture f;
    QWidget other;
    // Calls the click handler directly, first with a widget that is no gallery item and then with
    // null; both must leave the value at 0.
    f.picker->item_click(&other);
    f.picker->item_click(nullptr);
    BOOST_TEST(f.picker->value() == 0);
    BOOST_TEST(f.changes.empty());
}

BOOST_AUTO_TEST_SUITE_END()
