/*
 * Drives a KV_combo_edit with simulated keys, mouse and wheel and checks its text, its selection
 * and its drop-down list. Each case builds a Combo_Form, a shown window with the combo and a
 * second edit that can take the focus away. Items are added as strings or supplied on demand
 * through OnGetData. A case focuses the combo first, mostly opens the list with F4, and then
 * compares the list's state or geometry with the edit's.
 */
#include "controls/Kv_combo_edit.h"
#include "edit_form.h"
#include "pixel_probe.h"

#include <QtGui/QScreen>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>

#include <boost/test/unit_test.hpp>

namespace {

struct Combo_Form {
    explicit Combo_Form(std::initializer_list<const char*> items) {
        combo = form.add(new KV_combo_edit);
        other = form.add(new QLineEdit);
        // F4 and AutoDropDown open the list only while the button is shown, so the form turns it
        // on for the cases.
        combo->set_show_button(true);
        for (const char* item : items) combo->ListBox()->add_string(item);
        form.show();
    }
    QString selected() const { return combo->textCursor().selectedText(); }
    Edit_Form form;
    // Both controls become children of the form's window through its layout, which deletes them;
    // nothing here may delete them.
    KV_combo_edit* combo;
    QLineEdit* other;
};

// Pixels of text ink: darker than any of the item's gradient.
int dark_pixels(const QImage& image, const QRect& area) {
    int n = 0;
    // Cut to the image, since a point outside it has no pixel to read. An area wholly outside
    // becomes empty and gives 0.
    const QRect a = area.intersected(image.rect());
    for (int y = a.top(); y <= a.bottom(); ++y)
        for (int x = a.left(); x <= a.right(); ++x) n += image.pixelColor(x, y).lightness() < 110 ? 1 : 0;
    return n;
}

} // namespace

BOOST_AUTO_TEST_SUITE(combo_edit)

BOOST_AUTO_TEST_CASE(typing_completes_from_the_list_and_backspace_does_not_complete_again) {
    Combo_Form f({"Abc", "Abd", "Xyz"});
    f.form.focus(f.combo);
    int changes = 0;
    f.combo->OnChange = [&](QWidget&) { ++changes; };
    QTest::keyClicks(f.combo, "A");
    // Two items start with "A", and the first in the list wins. The added part is selected, so the
    // next key typed replaces it.
    BOOST_TEST(f.combo->getText() == QString("Abc"));
    BOOST_TEST(f.selected() == QString("bc"));
    QTest::keyClicks(f.combo, "b");
    BOOST_TEST(f.combo->getText() == QString("Abc"));
    BOOST_TEST(f.selected() == QString("c"));
    // One change for each key typed: filling in the rest of the word is not reported separately.
    BOOST_TEST(changes == 2);
    QTest::keyClick(f.combo, Qt::Key_Backspace);
    BOOST_TEST(f.combo->getText() == QString("Ab"));
    BOOST_TEST(f.selected().isEmpty());
    // Completion is case-sensitive and needs an item that starts with the text.
    f.combo->setText({});
    QTest::keyClicks(f.combo, "ab");
    BOOST_TEST(f.combo->getText() == QString("ab"));
    // Every item starts with an empty text, yet that must find nothing, or clearing the edit would
    // match the first item.
    BOOST_TEST(f.combo->findItem("") == -1);
    BOOST_TEST(f.combo->findItem("Abd") == 1);
    // The item has to start with the text and not the other way round: "Abc" is no match for
    // "Abcd".
    BOOST_TEST(f.combo->findItem("Abcd") == -1);
}

BOOST_AUTO_TEST_CASE(without_the_button_neither_f4_nor_entry_opens_the_list) {
    Combo_Form f({"one", "two"});
    f.combo->set_show_button(false);
    f.combo->AutoDropDown = true;
    f.form.focus(f.combo);
    QTest::keyClick(f.combo, Qt::Key_F4);
    BOOST_TEST(!f.combo->DroppedDown());
    f.combo->set_show_button(true);
    // Entering is what opens the list, so the focus has to leave the combo and come back.
    f.form.focus(f.other);
    f.form.focus(f.combo);
    BOOST_TEST(f.combo->DroppedDown());
    BOOST_TEST(f.combo->DropDownWindow()->isVisible());
    // Leaving the edit closes the list.
    f.form.focus(f.other);
    BOOST_TEST(!f.combo->DroppedDown());
    f.form.focus(f.combo);
    BOOST_TEST(f.combo->DroppedDown());
    QTest::keyClick(f.combo, Qt::Key_F4);
    BOOST_TEST(!f.combo->DroppedDown());
    QTest::keyClick(f.combo, Qt::Key_F4);
    BOOST_TEST(f.combo->DroppedDown());
}

BOOST_AUTO_TEST_CASE(the_list_is_as_high_as_its_first_drop_down_count_items) {
    Combo_Form f({});
    for (int i = 0; i < 20; ++i) f.combo->ListBox()->add_string(QString("Item %1").arg(i));
    int opened = 0;
    f.combo->OnDropDown = [&](KV_combo_edit&) { ++opened; };
    f.form.focus(f.combo);
    QTest::keyClick(f.combo, Qt::Key_F4);
    // Only 14 of the 20 items count: were each 16 pixels high, the window would be 3 + 14 * 16 =
    // 227. Heights are added item by item, so they need not be equal.
    int h = 3;
    for (int i = 0; i < 14; ++i) h += f.combo->item_height(i);
    BOOST_TEST(f.combo->DropDownWindow()->height() == h);
    // At least 250 wide, plus one pixel: an edit of 200 gives 251, one of 280 gives 281.
    BOOST_TEST(f.combo->DropDownWindow()->width() == std::max(250, f.combo->width()) + 1);
    BOOST_TEST(opened == 1);
    // Placed under the edit, one pixel left of it.
    const QPoint under = f.combo->mapToGlobal(QPoint(-1, f.combo->height() - 1));
    BOOST_TEST(f.combo->DropDownWindow()->pos() == under);
    // A resize places it again without widening it step by step.
    f.combo->resize(f.combo->width() + 1, f.combo->height());
    f.combo->resize(f.combo->width() - 1, f.combo->height());
    BOOST_TEST(f.combo->DropDownWindow()->width() == std::max(250, f.combo->width()) + 1);
}

BOOST_AUTO_TEST_CASE(near_the_bottom_of_the_screen_the_list_opens_above_the_edit) {
    Combo_Form f({"one", "two", "three"});
    const QRect screen = f.combo->screen()->geometry();
    // Puts the frame's last row on the screen's last row, as bottom() is inclusive: with a bottom
    // of 767 and a frame 330 high, the top is 438 and 438 + 330 - 1 = 767.
    f.form.window.move(screen.left() + 10, screen.bottom() - f.form.window.frameGeometry().height() + 1);
    QApplication::processEvents();
    f.form.focus(f.combo);
    // The place under the edit where the list would normally open, worked out before it does.
    const QPoint p = f.combo->mapToGlobal(QPoint(-1, f.combo->height() - 1));
    QTest::keyClick(f.combo, Qt::Key_F4);
    const QRect drop = f.combo->DropDownWindow()->geometry();
    // The window may not land exactly where it was asked to, so both outcomes are covered. With a
    // bottom of 767 and a list 60 high, a top of 708 still fits, ending on row 767, and 709 does
    // not.
    if (p.y() + drop.height() > screen.bottom() + 1) {
        BOOST_TEST(drop.top() == p.y() - f.combo->height() - drop.height());
    } else {
        BOOST_TEST(drop.top() == p.y());
    }
    BOOST_TEST(drop.bottom() <= screen.bottom());
}

BOOST_AUTO_TEST_CASE(arrows_walk_the_list_with_the_text_following_and_enter_takes_it) {
    Combo_Form f({"Beam", "Column", "Slab"});
    int closed = 0;
    f.combo->OnDropUp = [&](KV_combo_edit&) { ++closed; };
    f.form.focus(f.combo);
    // Set before the list opens, so that opening has a text to find and make current.
    f.combo->setText("Column");
    QTest::keyClick(f.combo, Qt::Key_F4);
    BOOST_TEST(f.combo->ListBox()->currentIndex().row() == 1);
    QTest::keyClick(f.combo, Qt::Key_Down);
    BOOST_TEST(f.combo->getText() == QString("Slab"));
    BOOST_TEST(f.selected() == QString("Slab"));
    // With the list open, Home goes to its first item instead of moving the cursor in the text.
    QTest::keyClick(f.combo, Qt::Key_Home);
    BOOST_TEST(f.combo->getText() == QString("Beam"));
    QTest::keyClick(f.combo, Qt::Key_Return);
    BOOST_TEST(!f.combo->DroppedDown());
    BOOST_TEST(closed == 1);
    BOOST_TEST(f.combo->getText() == QString("Beam"));
    BOOST_TEST(f.combo->hasFocus());
}

BOOST_AUTO_TEST_CASE(a_click_on_an_item_takes_it_and_closes_the_list) {
    Combo_Form f({"Beam", "Column", "Slab"});
    f.form.focus(f.combo);
    QTest::keyClick(f.combo, Qt::Key_F4);
    KV_list_box* list = f.combo->ListBox();
    // Lets pending layout and paint events run, so that the item's rectangle is final before it is
    // measured.
    Edit_Form::settle();
    const QRect third = list->visualRect(list->model()->index(2, 0));
    BOOST_TEST(list->indexAt(third.center()).row() == 2);
    QTest::mouseMove(list->viewport(), third.center());
    BOOST_TEST(list->currentIndex().row() == 2);
    // Hovering selects the item but must not scroll the list, or the click below would land on
    // another one.
    BOOST_TEST(list->visualRect(list->model()->index(2, 0)) == third);
    BOOST_TEST(list->verticalScrollBar()->value() == 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, third.center());
    BOOST_TEST(f.combo->getText() == QString("Slab"));
    BOOST_TEST(!f.combo->DroppedDown());
    BOOST_TEST(f.combo->hasFocus());
}

BOOST_AUTO_TEST_CASE(a_second_column_is_drawn_in_its_width_behind_a_dotted_line) {
    Combo_Form f({});
    KV_list_box* list = f.combo->ListBox();
    // The rows hold no strings of their own: set_count gives their number, and OnGetData the text
    // for each column.
    list->set_virtual(true);
    list->set_col_count(2);
    list->set_col_widths(1, 80);
    list->OnGetData = [](KV_list_box&, int, int col, QString& data, TColor*) { data = col == 0 ? "name" : "WWWW"; };
    list->set_count(3);
    f.combo->set_color(KV_combo_edit::ColorNormBkgr, clWhite);
    f.form.focus(f.combo);
    QTest::keyClick(f.combo, Qt::Key_F4);
    const QImage image = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect item = list->visualRect(list->model()->index(0, 0));
    // right() is the item's last pixel, so one more is its outer edge. For an item from 0 to 249
    // the line is at 250 - 80 = 170 and the second column takes 171 to 249.
    const int line_x = item.right() + 1 - 80;
    // Text ink of the second column lies right of its line, the first column's left of it.
    const QRect right(line_x + 1, item.top() + 3, 80 - 1, item.height() - 6);
    const QRect left(item.left() + 3, item.top() + 3, line_x - item.left() - 6, item.height() - 6);
    BOOST_TEST(!list->selectionModel()->isSelected(list->model()->index(0, 0)));
    BOOST_TEST(dark_pixels(image, right) > 10);
    BOOST_TEST(dark_pixels(image, left) > 5);
    // From 60 pixels into the first column there is no ink: "name" has ended, and the wide "WWWW"
    // has not spilled over the line.
    BOOST_TEST(dark_pixels(image, QRect(left.left() + 60, left.top(), left.width() - 60, left.height())) == 0);
}

BOOST_AUTO_TEST_CASE(the_wheel_scrolls_the_list_a_line_a_notch_and_never_the_text) {
    Combo_Form f({});
    for (int i = 0; i < 40; ++i) f.combo->ListBox()->add_string(QString("Item %1").arg(i));
    // Several lines give the edit a text of its own that the wheel might otherwise scroll.
    f.combo->setText("one\ntwo\nthree\nfour\nfive\nsix");
    f.form.focus(f.combo);
    QTest::keyClick(f.combo, Qt::Key_F4);
    QScrollBar* bar = f.combo->ListBox()->verticalScrollBar();
    const int before = bar->value(), own = f.combo->verticalScrollBar()->value();
    // One notch down, sent to the edit and not to the list, because the edit has the focus and
    // must pass it on.
    QWheelEvent down(QPointF(5, 5), QPointF(f.combo->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.combo->viewport(), &down);
    // sendEvent returns after the event is handled, so the bars can be read at once. A notch moves
    // one step, not the several lines usual in Qt.
    BOOST_TEST(bar->value() == before + bar->singleStep());
    BOOST_TEST(f.combo->verticalScrollBar()->value() == own);
}

BOOST_AUTO_TEST_SUITE_END()
