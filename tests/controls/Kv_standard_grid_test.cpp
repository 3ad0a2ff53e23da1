/*
 * Checks the standard grid in three parts: layout, scrolling and painting; the row checks set by
 * mouse and keyboard; and the links in cell texts. The grid stores no texts but asks OnCellData
 * for them, so the fixture answers with the cell's place, and a test can alter the answer through
 * cell_hook. Cells are addressed by column first, then row, and row 0 is fixed. Painting is
 * checked by grabbing the viewport and reading single pixels. The link tests need no grid and call
 * the link functions directly.
 */
#include "controls/Kv_standard_grid.h"
#include "controls/grid_links.h"
#include "pixel_probe.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

// Ten rows (one fixed) and four columns (one fixed); every cell says where it is.
struct Grid_Fixture {
    // Sets the handlers before showing the grid, then calls UpdateView so that the view is valid
    // when a test starts; until then the grid would not ask for cell data. Automatic row heights
    // are off, so the rows keep a fixed height unless a test turns them on.
    Grid_Fixture() {
        grid.resize(420, 320);
        grid.setColCount(4);
        grid.setRowCount(10);
        grid.setAutoRowHeight(false);
        grid.OnCellData = [this](KV_standard_grid*, GridCellData& cell) {
            ++cell_data_calls;
            cell.text = QStringLiteral("r%1c%2").arg(cell.row).arg(cell.col);
            // Runs after the default text is set, so a hook may replace that text or leave it and
            // change just the flags and colours.
            if (cell_hook) cell_hook(cell);
        };
        grid.OnCheckChanged = [this](KV_standard_grid*, TRange range) { ranges.push_back(range); };
        grid.show();
        QApplication::processEvents();
        grid.UpdateView();
    }

    QPoint centre(int col, int row) const { return grid.CellRect(col, row).center(); }
    void click(int col, int row, Qt::KeyboardModifiers mods = {}, Qt::MouseButton button = Qt::LeftButton) {
        // Mouse events go to the viewport, which is also what CellRect's coordinates refer to.
        QTest::mouseClick(grid.viewport(), button, mods, centre(col, row));
    }
    std::vector<int> checked() const {
        std::vector<int> rows;
        // Starts at row 0, so a check set on the fixed row by mistake would show up in the result.
        for (int r = 0; r < grid.RowCount(); ++r)
            if (grid.getChecks(r)) rows.push_back(r);
        return rows;
    }

    KV_standard_grid grid;
    int cell_data_calls = 0;
    std::function<void(GridCellData&)> cell_hook;
    std::vector<TRange> ranges;
};

} // namespace

// Found by argument lookup from the test tools, so beside TRange.
bool operator==(TRange a, TRange b) {
    return a.first == b.first && a.last == b.last;
}
std::ostream& operator<<(std::ostream& os, TRange r) {
    return os << "(" << r.first << ", " << r.last << ")";
}

BOOST_AUTO_TEST_SUITE(standard_grid)

BOOST_AUTO_TEST_CASE(cell_data_is_not_asked_while_the_view_is_not_valid) {
    // Built without the fixture, whose constructor would already have made the view valid. Until
    // UpdateView runs, the text is empty and the handler is not called.
    KV_standard_grid grid;
    int calls = 0;
    grid.OnCellData = [&](KV_standard_grid*, GridCellData& cell) {
        ++calls;
        cell.text = QStringLiteral("x");
    };
    BOOST_TEST(grid.GetCellText(1, 1).isEmpty());
    BOOST_TEST(calls == 0);
    grid.UpdateView();
    BOOST_TEST(grid.GetCellText(1, 1) == QStringLiteral("x"));
    BOOST_TEST(calls > 0);
}

BOOST_FIXTURE_TEST_CASE(set_row_clamps_to_the_data_rows, Grid_Fixture) {
    // With ten rows, one of them fixed, the current row stays within 1 to 9: 1000 becomes 9 and 0
    // becomes 1.
    grid.setRow(1000);
    BOOST_TEST(grid.getRow() == 9);
    grid.setRow(0);
    BOOST_TEST(grid.getRow() == 1);
}

BOOST_FIXTURE_TEST_CASE(block_first_row_shows_the_first_data_row_at_the_top, Grid_Fixture) {
    grid.BlockFirstRow = true;
    grid.setTopRow(5);
    // The topmost visible row, 5, stands for data row 1, while row 6 below it keeps its own
    // number. The text of cell (2, 5) is therefore "r1c2".
    BOOST_TEST(grid.AdjustRowNumber(5) == 1);
    BOOST_TEST(grid.AdjustRowNumber(6) == 6);
    BOOST_TEST(grid.GetCellText(2, 5) == QStringLiteral("r1c2"));
}

BOOST_FIXTURE_TEST_CASE(mouse_to_cell_follows_the_scrolled_rows, Grid_Fixture) {
    const QPoint p = centre(2, 3);
    // The point was the centre of row 3 with row 1 at the top. One row further down, the same
    // point lies on row 4.
    grid.setTopRow(2);
    int col = -1, row = -1;
    grid.MouseToCell(p.x(), p.y(), col, row);
    BOOST_TEST(col == 2);
    BOOST_TEST(row == 4);
    // col still holds 2 from the call before, so the -1 has to be written by this call, for a
    // point beyond the last column.
    grid.MouseToCell(5000, p.y(), col, row);
    BOOST_TEST(col == -1);
}

BOOST_FIXTURE_TEST_CASE(a_hidden_column_takes_no_room, Grid_Fixture) {
    const int x2 = grid.CellRect(2, 1).left();
    // A width of -1 hides the column. The next one moves left by the default width and one more
    // pixel, so no gap is left.
    grid.setColWidths(1, -1);
    BOOST_TEST(grid.CellRect(1, 1).isNull());
    BOOST_TEST(grid.CellRect(2, 1).left() == x2 - grid.DefaultColWidth() - 1);
}

BOOST_FIXTURE_TEST_CASE(the_stretch_column_fills_the_client_width, Grid_Fixture) {
    grid.setAlignColNumber(2);
    const int total = grid.get_some_cols_width(0, grid.ColCount());
    // Column 2 takes whatever width the other columns leave, so the sum equals the viewport's
    // width exactly.
    BOOST_TEST(total == grid.viewport()->width());
    grid.AlignColMinWidth = 2000;
    // The minimum is applied when the size is recalculated. 2000 is far more than the 420 pixel
    // grid can show, so the minimum wins over filling the width.
    grid.recalcAlignColSize(-1);
    BOOST_TEST(grid.ColWidths(2) == 2000);
}

// Sends a vertical wheel turn to the viewport. One notch is 120; a negative delta turns towards
// the user and scrolls down.
void wheel(KV_standard_grid& grid, int delta) {
    QWheelEvent e(QPointF(50, 50), grid.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid.viewport(), &e);
}

// As in every list of the desktop: the wheel scrolls, the keyboard moves the current row.
BOOST_FIXTURE_TEST_CASE(the_wheel_scrolls_the_rows_and_keeps_the_current_row, Grid_Fixture) {
    grid.setRowCount(200);
    grid.UpdateView();
    grid.setRow(5);
    // The number of lines per notch is a desktop setting, so it is read at run time, with at least
    // one line assumed.
    const int lines = std::max(1, QApplication::wheelScrollLines());
    // Read after setRow, which may itself scroll to bring the row into view.
    const int top = grid.TopRow();
    wheel(grid, -120);
    BOOST_TEST(grid.TopRow() == top + lines);
    BOOST_TEST(grid.getRow() == 5);
    // Two halves of a notch, as a fine wheel sends them, make one.
    wheel(grid, -60);
    // Half a notch moves nothing yet, but must be remembered, so that the second half completes
    // the step.
    BOOST_TEST(grid.TopRow() == top + lines);
    wheel(grid, -60);
    BOOST_TEST(grid.TopRow() == top + 2 * lines);
    // Two notches back undo the two steps down, and the current row has stayed at 5 throughout.
    wheel(grid, 240);
    BOOST_TEST(grid.TopRow() == top);
    BOOST_TEST(grid.getRow() == 5);
}

BOOST_FIXTURE_TEST_CASE(with_the_row_wheel_a_wheel_step_moves_the_current_row, Grid_Fixture) {
    // A static setting shared by all grids, so it is put back before the check for the tests that
    // follow.
    KV_standard_grid::useWinScrolling = false;
    grid.setRow(5);
    wheel(grid, 120);
    KV_standard_grid::useWinScrolling = true;
    BOOST_TEST(grid.getRow() == 4);
}

BOOST_FIXTURE_TEST_CASE(empty_and_zero_texts_measure_as_one_line, Grid_Fixture) {
    grid.setAutoRowHeight(true);
    // Lower than one line of text, so that a measured height can be told from the default.
    grid.setDefaultRowHeight(5);
    const QString long_text =
        QStringLiteral("many words that cannot fit on one line of a narrow column at all");
    cell_hook = [&](GridCellData& cell) {
        cell.text = cell.row == 2 ? QString() : cell.row == 3 ? QStringLiteral("0") : long_text;
    };
    const int empty = grid.UpdateRowHeight(2, false);
    const int zero = grid.UpdateRowHeight(3, false);
    const int wrapped = grid.UpdateRowHeight(4, false);
    BOOST_TEST(empty == 5); // an empty text asks for nothing beyond the default height
    // The text "0" is measured like other text, as one line plus 4 pixels, and is not taken for an
    // empty value.
    BOOST_TEST(zero == grid.font_slot(0).height + 4);
    BOOST_TEST(wrapped > 2 * grid.font_slot(0).height);
}

BOOST_FIXTURE_TEST_CASE(one_line_lists_keep_word_break_in_the_header, Grid_Fixture) {
    grid.setOneLineList(true);
    // GetCellState fills cell_data for the cell asked, so the format has to be read before the
    // next call replaces it.
    grid.GetCellState(1, 0);
    BOOST_TEST((grid.cell_data().textFormat & KV::DT_WORDBREAK) != 0u);
    grid.GetCellState(1, 3);
    BOOST_TEST((grid.cell_data().textFormat & KV::DT_WORDBREAK) == 0u);
    // Compared with the whole mask, since a test against zero would pass with just one of the two
    // flags set.
    BOOST_TEST((grid.cell_data().textFormat & (KV::DT_SINGLELINE | KV::DT_END_ELLIPSIS)) ==
               (KV::DT_SINGLELINE | KV::DT_END_ELLIPSIS));
}

BOOST_FIXTURE_TEST_CASE(a_check_box_cell_without_enabled_box_is_read_only, Grid_Fixture) {
    cell_hook = [](GridCellData& cell) {
        cell.set_flags(gcsCheckBox | gcsEditable);
        cell.checkEnabled = false;
    };
    // The hook marks the cell as editable, but the disabled box overrules it: the returned state
    // gains gcsReadOnly and loses gcsEditable.
    const unsigned style = grid.GetCellState(2, 2);
    BOOST_TEST((style & gcsReadOnly) != 0u);
    BOOST_TEST((style & gcsEditable) == 0u);
}

BOOST_FIXTURE_TEST_CASE(the_focused_cell_is_painted_with_the_focus_gradient, Grid_Fixture) {
    // With whole rows selected, a pixel in column 2 shows the current row's colour.
    grid.setOptions(grid.Options() | goRowSelect);
    grid.setRow(2);
    grid.setFocus();
    QApplication::processEvents();
    const QImage focused = grid.viewport()->grab().toImage();
    // The topmost pixel line of the cell, where the gradient still has its starting colour;
    // further down the colour would already be mixed.
    const QPoint in_row = grid.CellRect(2, 2).topLeft() + QPoint(3, 0);
    const QPoint other_row = grid.CellRect(2, 4).topLeft() + QPoint(3, 0);
    const QColor focus_top = to_qcolor(resolve_color(grid.Colors().color(KV_Colors::FocusGradientHi)));
    BOOST_TEST(focused.pixelColor(in_row) == focus_top);
    BOOST_TEST(focused.pixelColor(other_row) == QColor(Qt::white));
    // Without the focus the row stays selected, but the same pixel changes to the selection
    // gradient.
    grid.clearFocus();
    QApplication::processEvents();
    const QImage unfocused = grid.viewport()->grab().toImage();
    const QColor sel_top = to_qcolor(resolve_color(grid.Colors().color(KV_Colors::SelGradientHi)));
    BOOST_TEST(unfocused.pixelColor(in_row) == sel_top);
}

BOOST_FIXTURE_TEST_CASE(a_row_caption_is_drawn_across_all_columns, Grid_Fixture) {
    cell_hook = [](GridCellData& cell) {
        if (cell.row == 3) {
            cell.set_row_caption(QStringLiteral("Caption"));
            cell.backColor = rgb_color(0, 200, 0);
        }
    };
    const QImage image = grid.viewport()->grab().toImage();
    // Runs from the fixed column 0 to the last column, so the caption is expected to cover the
    // fixed column as well.
    const QRect row3 = grid.CellRect(0, 3).united(grid.CellRect(3, 3));
    const QColor green(0, 200, 0);
    // Left and right ends of the row both show the caption's background.
    BOOST_TEST(image.pixelColor(row3.left() + 2, row3.bottom() - 2) == green);
    BOOST_TEST(image.pixelColor(row3.right() - 2, row3.bottom() - 2) == green);
}

BOOST_AUTO_TEST_SUITE_END()

// ---- checks

BOOST_AUTO_TEST_SUITE(grid_checks)

BOOST_FIXTURE_TEST_CASE(normal_mode_clicks, Grid_Fixture) {
    for (int r = 1; r <= 5; ++r)
        grid.setChecks(r, true);
    // A plain click on an unchecked row clears the checks and does not check that row. On a
    // checked row it keeps that one alone, and in the fixed column it checks the clicked row
    // alone.
    click(2, 7);
    BOOST_TEST(grid.CheckCount() == 0);
    for (int r = 1; r <= 5; ++r)
        grid.setChecks(r, true);
    click(2, 3);
    BOOST_TEST(checked() == std::vector<int>{3});
    click(0, 7);
    BOOST_TEST(checked() == std::vector<int>{7});
}

BOOST_FIXTURE_TEST_CASE(shift_click_checks_from_the_current_row, Grid_Fixture) {
    grid.setRow(4);
    click(2, 8, Qt::ShiftModifier);
    BOOST_TEST(checked() == (std::vector<int>{4, 5, 6, 7, 8}));
    // ranges.back() on an empty vector is undefined, so the test must stop here if nothing was
    // reported.
    BOOST_REQUIRE(!ranges.empty());
    // Row 4, where the range starts, is checked as well, but the last reported range begins at the
    // row after it.
    BOOST_TEST(ranges.back() == (TRange{5, 8}));
}

BOOST_FIXTURE_TEST_CASE(ctrl_click_on_a_checked_row_unchecks_it, Grid_Fixture) {
    grid.setChecks(3, true);
    grid.setChecks(5, true);
    // Ctrl leaves the other checks alone, so row 5 stays, and the reported range covers just row
    // 3.
    click(2, 3, Qt::ControlModifier);
    BOOST_TEST(checked() == std::vector<int>{5});
    BOOST_TEST(ranges.back() == (TRange{3, 3}));
}

BOOST_FIXTURE_TEST_CASE(toggle_mode_click_twice, Grid_Fixture) {
    // In this mode a plain click turns the row's check on and the next one turns it off, without
    // Ctrl.
    grid.toggleChecks = true;
    click(2, 6);
    BOOST_TEST(checked() == std::vector<int>{6});
    click(2, 6);
    BOOST_TEST(grid.CheckCount() == 0);
}

BOOST_FIXTURE_TEST_CASE(right_and_double_clicks_change_no_checks, Grid_Fixture) {
    grid.setChecks(2, true);
    // A left click on row 6 would have cleared the check on row 2; the right button must leave it.
    click(2, 6, {}, Qt::RightButton);
    BOOST_TEST(checked() == std::vector<int>{2});
    // A Ctrl double click is a Ctrl click (which checks the row) and a second
    // press, the double click, whose release must not uncheck it again.
    grid.ClearChecks();
    click(2, 6, Qt::ControlModifier);
    BOOST_TEST(checked() == std::vector<int>{6});
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, centre(2, 6));
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, centre(2, 6));
    BOOST_TEST(checked() == std::vector<int>{6});
}

BOOST_FIXTURE_TEST_CASE(check_all_counts_the_data_rows, Grid_Fixture) {
    grid.CheckAll();
    BOOST_TEST(grid.CheckCount() == 9);
    // The count is 9 because the fixed row is left out, yet the reported range starts at 0 and
    // spans the whole grid.
    BOOST_TEST(ranges.back() == (TRange{0, 9}));
}

BOOST_FIXTURE_TEST_CASE(ctrl_a_checks_every_row, Grid_Fixture) {
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_A, Qt::ControlModifier);
    BOOST_TEST(grid.CheckCount() == 9);
}

BOOST_FIXTURE_TEST_CASE(shift_down_checks_the_row_left, Grid_Fixture) {
    grid.setRow(3);
    grid.setFocus();
    // Checks the row being left, 3, and then moves to 4, which stays unchecked until it is left in
    // turn.
    QTest::keyClick(&grid, Qt::Key_Down, Qt::ShiftModifier);
    BOOST_TEST(checked() == std::vector<int>{3});
    BOOST_TEST(grid.getRow() == 4);
}

BOOST_FIXTURE_TEST_CASE(checking_a_checked_row_changes_nothing, Grid_Fixture) {
    int row_events = 0;
    grid.OnCheckRowChanged = [&](KV_standard_grid*, int, bool) { ++row_events; };
    // checkRow returns whether it changed anything. The second call returns false and raises no
    // event, so the counter cannot drift.
    BOOST_TEST(grid.checkRow(4, true));
    BOOST_TEST(!grid.checkRow(4, true));
    BOOST_TEST(grid.CheckCount() == 1);
    BOOST_TEST(row_events == 1);
}

BOOST_FIXTURE_TEST_CASE(the_iterator_walks_checked_rows_or_the_current_one, Grid_Fixture) {
    grid.setRow(6);
    {
        GridIterator it(grid);
        // With nothing checked the walk yields the current row once and then ends with -1, so a
        // command over the checked rows still has one to work on.
        BOOST_TEST(it.first() == 6);
        BOOST_TEST(it.next() == -1);
    }
    grid.setChecks(2, true);
    grid.setChecks(5, true);
    {
        GridIterator it(grid);
        it.clearAfter = true;
        // As soon as rows are checked, they alone are visited, in ascending order; the current row
        // 6 is left out.
        BOOST_TEST(it.first() == 2);
        BOOST_TEST(it.next() == 5);
        BOOST_TEST(it.next() == -1);
    }
    // Read after the iterator's scope has ended, by which time clearAfter has removed the checks.
    BOOST_TEST(grid.CheckCount() == 0);
}

BOOST_AUTO_TEST_SUITE_END()

// ---- links

namespace {
struct Link_Row {
    const char* text;
    unsigned expected; // gcsLink, gcsMailLink or 0
};
std::ostream& operator<<(std::ostream& os, const Link_Row& row) {
    return os << row.text;
}
// The scheme must be in lower case to be marked. A mail address needs something before the @ and
// no colon there, and a bare file name with blanks counts as a link.
const Link_Row link_rows[] = {
    {"https://example.org/a", gcsLink},
    {"HTTPS://EXAMPLE.ORG", 0},
    {"mailto:someone@example.org", gcsLink},
    {"file:/tmp/plan.txt", gcsLink},
    {"someone@example.org", gcsMailLink},
    {"@example.org", 0},
    {"a:b@example.org", 0},
    {"plan of floor 2.pdf", gcsLink},
    {"wall", 0},
};

struct Safe_Row {
    const char* link;
    bool safe;
};
std::ostream& operator<<(std::ostream& os, const Safe_Row& row) {
    return os << row.link;
}
// Here the case of the scheme does not matter, but something must follow the slashes. Links to
// mail and files fail, although detect_link marks them.
const Safe_Row safe_rows[] = {
    {"http://example.org", true}, {"HTTPS://example.org", true},
    {"mailto:a@b.c", false},      {"file:/usr/bin/true", false},
    {"ftp://example.org", false}, {"javascript:alert(1)", false},
    {"/bin/sh", false},           {"http://", false},
};
} // namespace

BOOST_AUTO_TEST_SUITE(grid_links)

BOOST_DATA_TEST_CASE(detect_link_marks_addresses, bdata::make(link_rows), row) {
    GridCellData cell;
    cell.text = QString::fromLatin1(row.text);
    cell.detect_link();
    // Both flags are masked, so a mail row also proves that gcsLink is not set, and a 0 row that
    // neither is.
    BOOST_TEST((cell.style & (gcsLink | gcsMailLink)) == row.expected);
}

BOOST_DATA_TEST_CASE(only_web_links_are_safe, bdata::make(safe_rows), row) {
    BOOST_TEST(is_safe_link(QString::fromLatin1(row.link)) == row.safe);
}

BOOST_AUTO_TEST_CASE(a_runnable_local_file_is_never_opened) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.bin"));
    QFile file(path);
    BOOST_REQUIRE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    // The execute bit is what makes this file runnable; its name ends in a neutral .bin.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    int asked = 0;
    // Would agree if asked, so a refused result cannot come from the answer. The count of 0 shows
    // that the refusal comes before any question.
    auto ask = [&](const QString&) {
        ++asked;
        return true;
    };
    BOOST_TEST((open_cell_link(path, ask) == Link_Open_Result::refused));
    // The same file as a file: link must not get round the check on the plain path.
    BOOST_TEST((open_cell_link(QStringLiteral("file://") + path, ask) == Link_Open_Result::refused));
    BOOST_TEST(asked == 0);
}

BOOST_AUTO_TEST_CASE(a_program_of_another_system_is_never_opened_even_without_its_execute_bit) {
    QTemporaryDir dir;
    int asked = 0;
    auto ask = [&](const QString&) {
        ++asked;
        return true;
    };
    // No execute bit is set on these, so the refusal must rest on the name or the content. The
    // length is passed for the first array because it ends in a zero byte, at which a plain C
    // string would stop.
    const std::pair<const char*, QByteArray> files[] = {
        {"setup.exe", QByteArray("MZ\x90\x00", 4)},
        {"tool.jar", QByteArray("PK\x03\x04", 4)},
        {"start.desktop", QByteArray("[Desktop Entry]\nExec=true\n")},
    };
    for (const auto& [name, bytes] : files) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        BOOST_REQUIRE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // Adds the file name to a failure message, since the check itself is the same for the
        // three files.
        BOOST_TEST_INFO(name);
        BOOST_TEST((open_cell_link(path, ask) == Link_Open_Result::refused));
    }
    BOOST_TEST(asked == 0);
}

BOOST_AUTO_TEST_CASE(another_scheme_asks_first) {
    QString asked_for;
    auto decline = [&](const QString& link) {
        asked_for = link;
        return false;
    };
    // declined means that the user was asked and said no, unlike refused, where no question is
    // put.
    BOOST_TEST(
        (open_cell_link(QStringLiteral("ftp://example.org/x"), decline) == Link_Open_Result::declined));
    BOOST_TEST(asked_for == QStringLiteral("ftp://example.org/x"));
}

// A model's text that is a mail address becomes a link of its address alone; a
// mailto: link keeps its subject and body, nothing else, and asks first.
struct Mail_Row {
    const char* text;
    const char* link;
};
std::ostream& operator<<(std::ostream& os, const Mail_Row& row) {
    return os << row.text;
}
// Blanks around the text are trimmed and everything from the question mark on is cut, even a
// second recipient. An & or a blank inside the address is percent-encoded, so it cannot start a
// new field. Text without an address gives an empty link.
const Mail_Row address_rows[] = {
    {"someone@example.org", "mailto:someone@example.org"},
    {" x@y.example?attach=/etc/passwd&body=hello ", "mailto:x@y.example"},
    {"x@y.example?to=z@q.example", "mailto:x@y.example"},
    {"a&b c@y.example", "mailto:a%26b%20c@y.example"},
    {"no address", ""},
};
// Names are matched without regard to case and written in lower case, and the first of two body
// fields wins. An encoded %26 stays encoded, as a plain & would split the body. If no field is
// left, the question mark goes too.
const Mail_Row mailto_rows[] = {
    {"mailto:a@b.c", "mailto:a@b.c"},
    {"mailto:a@b.c?attach=/etc/passwd&subject=Hi%20there&cc=e@f.g&body=x%26y",
     "mailto:a@b.c?subject=Hi%20there&body=x%26y"},
    {"MAILTO:a@b.c?Body=one&body=two&bcc=e@f.g", "mailto:a@b.c?body=one"},
    {"mailto:a@b.c?attach=/etc/passwd", "mailto:a@b.c"},
    {"mailto:a@b.c?subject=a?b", "mailto:a@b.c?subject=a%3Fb"},
};

BOOST_DATA_TEST_CASE(a_mail_address_links_to_its_address_only, bdata::make(address_rows), row) {
    BOOST_TEST(mail_link_of_address(QString::fromLatin1(row.text)).toStdString() == row.link);
}

BOOST_DATA_TEST_CASE(a_mailto_link_keeps_at_most_subject_and_body, bdata::make(mailto_rows), row) {
    BOOST_TEST(reduced_mailto_link(QString::fromLatin1(row.text)).toStdString() == row.link);
}

BOOST_AUTO_TEST_CASE(a_mailto_link_asks_first_and_shows_what_would_open) {
    QString asked_for;
    auto decline = [&](const QString& link) {
        asked_for = link;
        return false;
    };
    BOOST_TEST((open_cell_link(QStringLiteral("mailto:a@b.c?attach=/etc/passwd&body=x"), decline) ==
                Link_Open_Result::declined));
    // The question shows the reduced link, with attach already gone, so what the user agrees to is
    // what would be opened.
    BOOST_TEST(asked_for.toStdString() == "mailto:a@b.c?body=x");
}

BOOST_AUTO_TEST_SUITE_END()
