/*
 * Checks the keyboard behaviour of the combo and the date picker, and how the list box handles
 * virtual content, column widths and scrolling. Tests that need focus or scrolling put the
 * controls in an Edit_Form, show it and let events settle before they look. The others use a bare
 * control that is never shown.
 */
#include "controls/Kv_combo.h"
#include "controls/Kv_date_picker.h"
#include "controls/Kv_line_edit.h"
#include "controls/Kv_list_box.h"
#include "edit_form.h"

#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>

#include <boost/test/unit_test.hpp>

#include <utility>
#include <vector>

BOOST_AUTO_TEST_SUITE(combo_and_lists)

BOOST_AUTO_TEST_CASE(escape_in_a_combo_restores_the_text_of_entry) {
    Edit_Form form;
    auto* combo = form.add(new KV_combo);
    form.add(new KV_line_edit);
    combo->setEditable(true);
    combo->addItems({QStringLiteral("one"), QStringLiteral("two")});
    // Set before the combo gets the focus, because the text at that moment is what Escape brings
    // back.
    combo->setText(QStringLiteral("typed"));
    form.show();
    form.focus(combo);
    // Position 5 is the end of "typed", so the new characters are appended there.
    combo->lineEdit()->setCursorPosition(5);
    QTest::keyClicks(combo->lineEdit(), QStringLiteral(" more"));
    BOOST_TEST(combo->text() == QStringLiteral("typed more"));
    QTest::keyClick(combo, Qt::Key_Escape);
    BOOST_TEST(combo->text() == QStringLiteral("typed"));
}

BOOST_AUTO_TEST_CASE(enter_in_a_combo_moves_on) {
    Edit_Form form;
    auto* combo = form.add(new KV_combo);
    // Gives the focus somewhere to go: Enter has to land on this second control.
    auto* next = form.add(new KV_line_edit);
    combo->addItems({QStringLiteral("one"), QStringLiteral("two")});
    form.show();
    form.focus(combo);
    QTest::keyClick(combo, Qt::Key_Return);
    form.settle();
    BOOST_TEST(next->hasFocus());
}

BOOST_AUTO_TEST_CASE(drop_down_min_width_only_widens) {
    KV_combo combo;
    combo.resize(320, 24);
    const int before = combo.view()->minimumWidth();
    // The combo is 320 wide, more than the 300 asked for, so the list's minimum stays as it was.
    // At a width of 200 the same call has to set it to 300.
    combo.SetDropdownMinWidth(300);
    BOOST_TEST(combo.view()->minimumWidth() == before);
    combo.resize(200, 24);
    combo.SetDropdownMinWidth(300);
    BOOST_TEST(combo.view()->minimumWidth() == 300);
}

BOOST_AUTO_TEST_CASE(up_in_a_combo_grid_editor_stays_in_the_cell) {
    Edit_Form form;
    auto* grid = form.add(new Recording_Grid);
    auto* combo = new KV_combo(&form.window);
    combo->addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    // The last of three entries, so Up has an entry above to go to and is not a key pressed at the
    // edge.
    combo->setCurrentIndex(2);
    // The link makes the combo act as an editor in the grid: Enter then gives the focus back to
    // the grid, not to a next control.
    combo->grid_link().set_grid(grid);
    form.show();
    combo->show();
    form.focus(combo);
    QTest::keyClick(combo, Qt::Key_Up);
    form.settle();
    BOOST_TEST(combo->hasFocus());
    // No exit key noted means that Up was used inside the combo and not passed on as a move to
    // another cell.
    BOOST_TEST(combo->grid_link().exitKey == 0);
    QTest::keyClick(combo, Qt::Key_Return);
    form.settle();
    BOOST_TEST(grid->hasFocus());
    // Unlinked before the form goes, so the combo does not hold a pointer to a deleted grid.
    combo->grid_link().set_grid(nullptr);
}

BOOST_AUTO_TEST_CASE(virtual_list_asks_for_its_texts) {
    KV_list_box list;
    list.set_virtual(true);
    list.set_count(1000);
    int asked = 0;
    list.OnGetData = [&](KV_list_box&, int index, int col, QString& data, TColor* color) {
        ++asked;
        data = QStringLiteral("item %1/%2").arg(index).arg(col);
        // The colour pointer may be null, when the caller wants the text alone.
        if (color != nullptr) *color = clRed;
    };
    BOOST_TEST(list.get_count() == 1000);
    BOOST_TEST(list.model()->rowCount() == 1000);
    BOOST_TEST(list.model()->index(700, 0).data().toString() == QStringLiteral("item 700/0"));
    TColor c = clBlack;
    BOOST_TEST(list.GetString(3, 1, &c) == QStringLiteral("item 3/1"));
    BOOST_TEST(c == clRed);
    // One request came through the model and one through GetString(); more are allowed, so the
    // exact number is left open.
    BOOST_TEST(asked >= 2);
    list.ResetContent();
    // In virtual mode the count was set and not built from items, so clearing the content keeps
    // it.
    BOOST_TEST(list.get_count() == 1000);
}

BOOST_AUTO_TEST_CASE(column_widths_default_to_fifty) {
    KV_list_box list;
    list.set_col_count(2);
    BOOST_TEST(list.get_col_widths(5) == 0);
    list.set_col_widths(1, 80);
    // There is no column 7, so this write must do no harm. Reading beyond the columns, at 5 or -1,
    // gives 0, and the 50 belongs to columns that exist but were given no width.
    list.set_col_widths(7, 80);
    list.set_col_count(3);
    BOOST_TEST(list.get_col_widths(1) == 80);
    BOOST_TEST(list.get_col_widths(2) == 50);
    BOOST_TEST(list.get_col_widths(-1) == 0);
}

BOOST_AUTO_TEST_CASE(scrolling_a_virtual_list_reports_each_top_index_change) {
    Edit_Form form;
    auto* list = form.add(new KV_list_box);
    list->set_virtual(true);
    list->set_count(200);
    list->OnGetData = [](KV_list_box&, int index, int, QString& data, TColor*) {
        data = QString::number(index);
    };
    std::vector<std::pair<int, int>> changes;
    list->OnTopIndexChanged = [&](KV_list_box& sender, int old_index, int new_index) {
        changes.emplace_back(old_index, new_index);
        // The list must already stand at the new index when it reports the change.
        BOOST_TEST(sender.top_index() == new_index);
    };
    form.show();
    // Brings the list's remembered index up to date; what was reported while showing is then
    // dropped, so the scroll below starts from an empty record.
    list->check_top_index();
    changes.clear();
    const int start = list->top_index();
    list->scrollTo(list->model()->index(start + 50, 0), QAbstractItemView::PositionAtTop);
    form.settle();
    BOOST_TEST_REQUIRE(changes.size() >= 1u);
    // A scroll may be reported in several steps, so just the start of the first and the end of the
    // last are fixed. From 0, for example, the chain begins at 0 and ends at the final top index.
    BOOST_TEST(changes.front().first == start);
    BOOST_TEST(changes.back().second == list->top_index());
    const std::size_t seen = changes.size();
    list->check_top_index();
    // Asking again without a scroll must add no report.
    BOOST_TEST(changes.size() == seen);
}

BOOST_AUTO_TEST_CASE(escape_in_a_date_picker_restores_the_date_and_sets_aborted) {
    Edit_Form form;
    auto* picker = form.add(new KV_date_picker);
    auto* next = form.add(new KV_line_edit);
    picker->setDate(QDate(2024, 5, 17));
    form.show();
    form.focus(picker);
    // Changed after the focus arrived, so Escape has to go back to the May date held on entry.
    picker->setDate(QDate(2025, 1, 1));
    QTest::keyClick(picker, Qt::Key_Escape);
    BOOST_TEST(picker->date() == QDate(2024, 5, 17));
    BOOST_TEST(picker->Aborted());
    // An aborted edit does not trap the user: Enter still moves on to the next control.
    QTest::keyClick(picker, Qt::Key_Return);
    form.settle();
    BOOST_TEST(next->hasFocus());
}

BOOST_AUTO_TEST_SUITE_END()
