/*
 * Exercises a planning chart widget through its public calls, through simulated mouse, keyboard
 * and wheel input, and by reading pixels of its painted viewport. Nearly every case starts with
 * its own Plan_Fixture, whose constructor fills a plan from a small node tree and answers the
 * plan's callbacks out of maps keyed by node key. A case changes those maps or the tree, calls
 * BuildRows so that the plan asks again, then turns days and rows into pixels with at() and cell()
 * and checks the outcome. The route table and the editor values need no widget and are tested
 * directly. Expected numbers follow from the fixture's columns, bars and row order, so changing
 * the fixture shifts many checks.
 */
#include "controls/Kv_column_dialog.h"
#include "controls/Kv_custom_button.h"
#include "controls/Kv_plan.h"
#include "core/Kv_localization.h"
#include "edit_form.h"
#include "pixel_probe.h"

#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTreeWidget>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <map>
#include <memory>
#include <ostream>
#include <vector>

namespace bdata = boost::unit_test::data;
using namespace KV;

namespace {

// The new node is handed straight to add_child and nothing here deletes it. The returned pointer
// is only a handle for later checks.
Smp_Node_Ex* child(Smp_Node_Ex* parent, int key) {
    auto* node = new Smp_Node_Ex;
    node->Key = key;
    parent->add_child(node);
    return node;
}

// A small plan: a project row with a summary bar, three tasks (two bars and a
// milestone) and a collapsed task with a hidden sub-task; four columns.
struct Plan_Fixture {
    // The order matters: columns, callbacks and the works map are complete before BuildRows,
    // because building the rows is what pulls the works in. The resulting rows are keys 1 to 5 at
    // indexes 0 to 4, so in this fixture a row index is the key minus one.
    Plan_Fixture() {
        root = std::make_unique<Smp_Node_Ex>();
        root->Key = 1;
        a = child(root.get(), 2);
        b = child(root.get(), 3);
        m = child(root.get(), 4);
        c = child(root.get(), 5);
        hidden = child(c, 6);
        // Only the root is expanded. Node 5 stays collapsed, which keeps key 6 out of the rows
        // until a test opens it.
        root->set_expanded(true);
        // The four columns take 270 pixels, so 800 leaves room for the chart days the mouse tests
        // click on, up to day 20.
        plan.resize(800, 400);
        add_column("Lp", 30, etNone, false);
        add_column("Name", 150, etText, true);
        add_column("Days", 50, etNumber, false);
        add_column("Done", 40, etBool, false);
        plan.Days().MaxDay = 400;
        // Works are found by node key and not by node address, so a tree of new nodes with the
        // same keys gets the same works.
        plan.OnGetWorks = [this](TPlan&, TRow& row) {
            auto it = works.find(row.Node->Key);
            if (it == works.end()) return;
            for (TWork w : it->second) {
                // The loop variable is a copy, so the back pointer to the row is set on the row's
                // own work and the map's entry stays untouched.
                w.Row = &row;
                row.Works.push_back(w);
            }
        };
        // Supplies cell contents by column index: 1 is the text, 2 the number and 3 the check
        // mark. Column 0 gets nothing. A key without an entry in texts reads as its number, so key
        // 2 shows "Task 2".
        plan.OnCellSetData = [this](TPlan&, TCell& cell) {
            if (cell.Column == nullptr || cell.Row == nullptr) return;
            const int key = cell.Row->Node->Key;
            const int col = cell.Column->Index();
            if (col == 1) cell.Text = texts.count(key) != 0 ? texts[key] : QStringLiteral("Task %1").arg(key);
            if (col == 2) cell.Text = number_text;
            if (col == 3) cell.Checked = done;
        };
        works[1] = {summary(2, 14)};
        works[2] = {bar(2, 6, 11)};
        works[3] = {bar(8, 12, 12)};
        // Start equals End, which makes this work a milestone and not a bar.
        works[4] = {bar(14, 14, 13)};
        plan.show();
        plan.BuildRows(root.get());
    }
    // The first column is added with etNone and the others with a real editor type; the keyboard
    // and click tests depend on that. The local c hides the fixture's node of the same name.
    void add_column(const char* caption, int width, TEditorType editor, bool tree) {
        TColumn& c = plan.Columns().Add();
        c.FixedWidth = width;
        c.setCaption(caption);
        c.Editor = editor;
        c.setDrawTree(tree);
    }
    // End is the day at whose left edge the bar stops: bar(2, 6, 11) covers days 2 to 5, and its
    // right end lies at DayToX(6).
    static TWork bar(int start, int end, int id) {
        TWork w;
        w.Start = start;
        w.End = end;
        w.Id = id;
        w.Color = rgb_color(90, 150, 220);
        return w;
    }
    // Kind 1 sets a summary apart from a plain bar. All summaries share Id 0, so tests identify
    // works by the ids of the plain ones.
    static TWork summary(int start, int end) {
        TWork w = bar(start, end, 0);
        w.Kind = 1;
        return w;
    }
    // Mouse and wheel events go to the viewport, since that is the child widget a scroll area
    // receives them on. Keys are sent to the plan itself.
    QWidget* vp() { return plan.viewport(); }
    // The point lies on the left edge of the day and halfway down the row. On a bar's Start or End
    // day it therefore hits the bar's very end, and tests add a few pixels when they want to be
    // inside the day.
    QPoint at(int day, int row) { return QPoint(plan.DayToX(day), plan.RowToY(row) + plan.Rows().RowHeight / 2); }
    QPoint cell(int col, int row) {
        const TColumn& c = plan.Columns().Items(col);
        return QPoint(c.Left + c.Width() / 2, plan.RowToY(row) + plan.Rows().RowHeight / 2);
    }
    // Grabbing renders the viewport at once, without waiting for the event loop. RGB32 has no
    // alpha channel, so pixels compare equal to plain opaque colours.
    QImage shot() { return vp()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    std::unique_ptr<Smp_Node_Ex> root;
    // Plain handles into the tree under root, valid only as long as root is.
    Smp_Node_Ex *a, *b, *m, *c, *hidden;
    std::map<int, std::vector<TWork>> works;
    std::map<int, QString> texts;
    QString number_text = QStringLiteral("5");
    bool done = false;
    // Declared last, so the plan is destroyed first, while the tree and the maps its callbacks
    // read still exist.
    TPlan plan;
};

// Builds a link from types, rows, days and lag only. The Work pointers are not set here; a test
// that needs the link tied to works fills them in afterwards.
std::unique_ptr<TLink> link(TLinkType first, int first_row, int first_day, TLinkType second, int second_row,
                            int second_day, int lag) {
    auto l = std::make_unique<TLink>();
    l->First.Type = first;
    l->First.Row = first_row;
    l->First.Day = first_day;
    l->Second.Type = second;
    l->Second.Row = second_row;
    l->Second.Day = second_day;
    l->Lag = lag;
    return l;
}

} // namespace

BOOST_AUTO_TEST_SUITE(planning_chart_model)

BOOST_AUTO_TEST_CASE(rows_are_the_visible_nodes_from_the_root_on) {
    Plan_Fixture f;
    // The hidden sub-task lies under a collapsed node and is not a row.
    BOOST_TEST(f.plan.Rows().Count() == 5);
    BOOST_TEST(f.plan.Rows()[4].Node == f.c);
    BOOST_TEST(f.plan.CurrentRow() == &f.plan.Rows()[0]);
    // The first build makes row 0 and column 1 current, not column 0, which has no editor.
    BOOST_TEST(f.plan.CurrentColumn() == &f.plan.Columns().Items(1));
    // Building from a node inside the tree walks on past its own subtree.
    f.plan.BuildRows(f.b);
    // Starting at key 3, the walk goes on to its siblings 4 and 5, giving three rows.
    BOOST_TEST(f.plan.Rows().Count() == 3);
    // The owner can leave nodes out.
    f.plan.OnGetNodeVisible = [](TPlan&, Smp_Node_Ex* node, bool& visible) { visible = node->Key != 3; };
    // Filtering out key 3 leaves 1, 2, 4 and 5. The filter is consulted during the build, so it
    // has to be set before this call.
    f.plan.BuildRows(f.root.get());
    BOOST_TEST(f.plan.Rows().Count() == 4);
    f.plan.BuildRows(nullptr);
    BOOST_TEST(f.plan.Rows().Count() == 0);
    // An empty plan has neither a current row nor a selected work, so callers must expect null
    // from both.
    BOOST_TEST(f.plan.CurrentRow() == nullptr);
    BOOST_TEST(f.plan.SelectedWork() == nullptr);
    BOOST_TEST(f.plan.Links().Count() == 0);
}

BOOST_AUTO_TEST_CASE(a_rebuild_finds_the_current_row_and_work_again_by_key_and_id) {
    Plan_Fixture f;
    f.plan.SelectCell(&f.plan.Rows()[2], &f.plan.Columns().Items(2));
    f.plan.SelectWork(&f.plan.Rows()[2].Works[0]);
    // The owner makes new nodes with the same keys.
    auto fresh = std::make_unique<Smp_Node_Ex>();
    fresh->Key = 1;
    for (int key : {2, 3, 4, 5}) child(fresh.get(), key);
    fresh->set_expanded(true);
    // Every row is replaced here, so rows and works are fetched again below and no pointer from
    // before the rebuild is reused.
    f.plan.BuildRows(fresh.get());
    BOOST_TEST(f.plan.CurrentRow() == &f.plan.Rows()[2]);
    BOOST_REQUIRE(f.plan.SelectedWork() != nullptr);
    BOOST_TEST(f.plan.SelectedWork()->Id == 12);
    BOOST_TEST(f.plan.CurrentColumn() == &f.plan.Columns().Items(2));
    // The fresh tree was declared after the fixture and dies before it. Emptying the plan first
    // keeps its rows from pointing at deleted nodes.
    f.plan.BuildRows(nullptr);
}

BOOST_AUTO_TEST_CASE(columns_sit_side_by_side_and_size_from_caption_and_mask) {
    Plan_Fixture f;
    TColumns& cols = f.plan.Columns();
    BOOST_TEST(cols.TotalWidth == 270);
    cols.Items(1).setVisible(false);
    // Hiding the 150 pixel column leaves 30 + 50 + 40 = 120, and the columns after it close up: 30
    // is where the first ends, 80 is 30 + 50.
    BOOST_TEST(cols.TotalWidth == 120);
    BOOST_TEST(cols.Items(2).Left == 30);
    BOOST_TEST(cols.Items(3).Left == 80);
    cols.Items(1).setVisible(true);
    // This column gets no FixedWidth, so its width comes from the wider of mask and caption plus 4
    // pixels. Measuring with the plan's own font keeps the check independent of the platform's
    // default.
    TColumn& free = cols.Add();
    free.setMask("WWWWWWWWWW");
    free.setCaption("Start");
    const QFontMetrics fm(f.plan.font());
    BOOST_TEST(free.Width() == std::max(fm.horizontalAdvance("WWWWWWWWWW"), fm.horizontalAdvance("Start")) + 4);
    BOOST_TEST(cols.TotalWidth == 270 + free.Width());
}

BOOST_AUTO_TEST_CASE(editor_values_differ_by_the_field_of_their_kind) {
    TEditorValue a(etNumber), b(etNumber);
    a.Text = "x";
    // Only the field that belongs to the kind counts: a number value ignores its Text and compares
    // Number.
    BOOST_TEST(!a.Differs(b));
    b.Number = 3;
    BOOST_TEST(a.Differs(b));
    BOOST_TEST(TEditorValue(etText).Differs(TEditorValue(etNumber)));
    // Two etNone values count as different, so Differs is not a plain inequality and must not be
    // used as one.
    BOOST_TEST(TEditorValue(etNone).Differs(TEditorValue(etNone)));
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(planning_chart_axis)

BOOST_AUTO_TEST_CASE(an_undated_plan_has_numbered_weeks_of_seven_and_months_of_28_days) {
    Plan_Fixture f;
    // Day 0 stands for a Monday, so days 0 to 4 are working days and 5 and 6 the weekend. Only day
    // 6 closes the week.
    for (int d = 0; d < 7; ++d) BOOST_TEST(f.plan.IsWorkingDay(d) == (d < 5));
    BOOST_TEST(f.plan.IsWeekEnd(6));
    BOOST_TEST(!f.plan.IsWeekEnd(5));
    // Days count from zero: a month of 28 days ends on day 27, the next on 55, and the third,
    // which closes the quarter, on 83.
    BOOST_TEST(f.plan.IsMonthEnd(27));
    BOOST_TEST(!f.plan.IsMonthEnd(28));
    BOOST_TEST(f.plan.IsQuarterEnd(83));
    const UnicodeString monday = kv_text(56);
    BOOST_TEST(f.plan.DayLabel(0) == QString::fromUtf16(monday.data(), monday.length()));
    BOOST_TEST(f.plan.MonthLabel(27).endsWith(QChar('1')) == false);
    BOOST_TEST(f.plan.MonthLabel(27).contains("1"));
    BOOST_TEST(f.plan.MonthLabel(55).contains("2"));
    BOOST_TEST(f.plan.MonthLabel(83).contains("3"));
    // Shown numbers start at one, so day 4 is labelled 5.
    BOOST_TEST(f.plan.DayNumberLabel(4).startsWith("5"));
    // The owner's calendar decides when it is given.
    f.plan.OnWorkingDay = [](TPlan&, int day) { return day != 2; };
    BOOST_TEST(!f.plan.IsWorkingDay(2));
    // Day 6 would be a weekend by default. The callback replaces the built-in rule and is not
    // combined with it.
    BOOST_TEST(f.plan.IsWorkingDay(6));
}

BOOST_AUTO_TEST_CASE(a_dated_plan_closes_months_and_quarters_on_the_calendar) {
    Plan_Fixture f;
    // StartDate is a count of days since 30 December 1899. 15 January 2024 is a Monday, so weekday
    // indexes match those of an undated plan.
    f.plan.StartDate = QDate(1899, 12, 30).daysTo(QDate(2024, 1, 15));
    // From 15 January, day 16 is 31 January, day 45 is 29 February and day 76 is 31 March. Day 45
    // closes a month but no quarter.
    BOOST_TEST(f.plan.IsMonthEnd(16));
    BOOST_TEST(!f.plan.IsMonthEnd(15));
    BOOST_TEST(f.plan.IsQuarterEnd(76));
    BOOST_TEST(!f.plan.IsQuarterEnd(45));
    BOOST_TEST(f.plan.WeekdayIndex(0) == 0);
    BOOST_TEST(f.plan.WeekdayIndex(5) == 5);
    f.plan.NumberedLabels = false;
    f.plan.Days().UnitWidth = 11;
    // Day 50 is 5 March 2024, shown as month and two-digit year at this day width.
    BOOST_TEST(f.plan.MonthLabel(50) == QString("3.24"));
    f.plan.Days().UnitWidth = 5;
    BOOST_TEST(f.plan.WeekLabel(0) == QString("15.01.24"));
    f.plan.Days().Zoom = 2;
    f.plan.Days().UnitWidth = 14;
    // At this zoom the week number appears only from a day width of 15 pixels; 14 leaves the label
    // empty. 15 January lies in week 3.
    BOOST_TEST(f.plan.WeekLabel(0).isEmpty());
    f.plan.Days().UnitWidth = 15;
    BOOST_TEST(f.plan.WeekLabel(0) == QString("3"));
}

BOOST_AUTO_TEST_CASE(pixels_and_days_map_both_ways_with_floor_and_clamp) {
    Plan_Fixture f;
    TDays& days = f.plan.Days();
    // The chart begins one gap to the right of the last column, and that is where day 0 is drawn.
    const int x0 = f.plan.Columns().TotalWidth + days.Gap;
    BOOST_TEST(f.plan.DayToX(0) == x0);
    BOOST_TEST(f.plan.DayToX(3) == x0 + 3 * days.UnitWidth);
    BOOST_TEST(f.plan.XToDay(x0 + 3 * days.UnitWidth + 5) == 3);
    // One pixel left of day 0 must give -1. Division that truncates towards zero would give 0 and
    // put the gap into the first day.
    BOOST_TEST(f.plan.XToDay(x0 - 1) == -1);
    days.Scroll(10, 5);
    BOOST_TEST(days.First == 10);
    // Days far to the left are held just outside the chart's edge. Passing false turns the clamp
    // off and gives the true, negative position.
    BOOST_TEST(f.plan.DayToX(-500) == f.plan.Columns().TotalWidth - days.Gap);
    BOOST_TEST(f.plan.DayToX(-500, false) < 0);
    // Scrolling past the end stops where the last day shows; before the start at the start.
    days.Scroll(100000, 5);
    // The equation holds exactly when Last equals GetMax(), so the scroll stops with the final day
    // in view.
    BOOST_TEST(days.First == days.GetMax() + days.First - days.Last);
    BOOST_TEST(days.Last == days.MaxDay);
    days.Scroll(-50, 5);
    BOOST_TEST(days.First == 0);
    // Moving the start keeps the view's offset from it.
    days.Scroll(3, 5);
    days.SetMin(10);
    // The view stood 3 days after the old minimum of 0, so with a minimum of 10 it stands at 13.
    BOOST_TEST(days.First == 13);
    // With fewer rows than fit, every row shows from the first.
    BOOST_TEST(f.plan.Rows().First == 0);
    // Last is one past the final visible row: five rows have indexes 0 to 4.
    BOOST_TEST(f.plan.Rows().Last == 5);
    BOOST_TEST(f.plan.RowAt(f.plan.Columns().HeaderHeight + 2 * 24 + 3) == &f.plan.Rows()[2]);
    BOOST_TEST(f.plan.RowAt(10) == nullptr);
    // A column's right border still belongs to it: the first one is 30 pixels wide and owns x =
    // 30, the next starts to answer at 31.
    BOOST_TEST(f.plan.ColumnAt(30) == &f.plan.Columns().Items(0));
    BOOST_TEST(f.plan.ColumnAt(31) == &f.plan.Columns().Items(1));
    BOOST_TEST(f.plan.ColumnAt(300) == nullptr);
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(planning_chart_links)

struct Route_Row {
    TLinkType first, second;
    int first_row, second_row, lag, route;
};
// Boost prints the sample of a data test through this operator. It stands in the same namespace as
// Route_Row, so argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& os, const Route_Row& r) {
    return os << int(r.first) << "->" << int(r.second) << " rows " << r.first_row << "->" << r.second_row << " lag "
              << r.lag;
}

// Each entry holds the two link types, the two rows, the lag and the expected route. The sign of
// the lag matters: start to start going down takes route 0 with lag 1 but route 1 with lag -1.
const Route_Row routes[] = {
    {ltStop, ltStart, 1, 2, 0, 0},  // finish to start, down: down then right
    {ltStop, ltStart, 2, 1, 0, 1},  // finish to start, up: right then up
    {ltStop, ltStart, 1, 2, -2, 2}, // negative lag jogs to the row border first
    {ltStart, ltStart, 1, 2, -1, 1},
    {ltStart, ltStart, 1, 2, 1, 0},
    {ltStart, ltStop, 1, 2, 2, 2},
    {ltStop, ltStop, 1, 2, 0, 1},
    {ltStop, ltStop, 1, 2, -1, 0},
};

// The days are 5 and 8 for every sample, so a difference in route can only come from the types,
// the row order or the lag.
BOOST_DATA_TEST_CASE(links_take_the_route_of_their_ends_and_lag, bdata::make(routes), row) {
    auto l = link(row.first, row.first_row, 5, row.second, row.second_row, 8, row.lag);
    BOOST_TEST(l->Route() == row.route);
}

BOOST_AUTO_TEST_CASE(selecting_a_work_marks_exactly_its_links_and_shows_their_buttons) {
    Plan_Fixture f;
    Image_List images(12, 12);
    QPixmap icon(12, 12);
    icon.fill(Qt::red);
    images.add(icon);
    f.plan.setImages(&images);
    f.plan.setLinkImage(0);
    f.plan.OnGetLinks = [](TPlan& plan, TLinks& links) {
        // The handler indexes rows 1 to 3, so it must leave when a build has produced fewer than
        // four.
        if (plan.Rows().Count() < 4) return;
        auto ab = link(ltStop, 1, 6, ltStart, 2, 8, 2);
        ab->First.Work = &plan.Rows()[1].Works[0];
        ab->Second.Work = &plan.Rows()[2].Works[0];
        links.Add(std::move(ab));
        auto bm = link(ltStop, 2, 12, ltStart, 3, 14, 2);
        bm->First.Work = &plan.Rows()[2].Works[0];
        bm->Second.Work = &plan.Rows()[3].Works[0];
        links.Add(std::move(bm));
        // A link whose first row is -1 and which has no works is still kept and counted, but gets
        // no button.
        links.Add(link(ltStop, -1, 0, ltStart, 2, 3, 0));
    };
    f.plan.BuildRows(f.root.get());
    BOOST_TEST(f.plan.Links().Count() == 3);
    f.plan.SelectWork(&f.plan.Rows()[1].Works[0]);
    BOOST_TEST(f.plan.Links().Item(0).Selected);
    BOOST_TEST(!f.plan.Links().Item(1).Selected);
    (void)f.shot();
    // The grab just before has painted the chart with the selection in place. Only the selected
    // link of the three has a button.
    BOOST_REQUIRE(f.plan.LinkButtons().Count() == 1);
    const QRect r = f.plan.Links().Item(0).IconRect(false);
    BOOST_TEST(f.plan.LinkButtons().Find(r.left(), r.top()) == &f.plan.Links().Item(0));
    // The hit area includes its left and top edges but not left + width or top + height.
    BOOST_TEST(f.plan.LinkButtons().Find(r.left() + r.width(), r.top()) == nullptr);
    BOOST_TEST(f.plan.LinkButtons().Find(r.left(), r.top() + r.height()) == nullptr);
    f.plan.SelectWork(nullptr);
    BOOST_TEST(!f.plan.Links().Item(0).Selected);
    f.plan.BuildRows(nullptr);
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(planning_chart_mouse)

BOOST_AUTO_TEST_CASE(dragging_from_the_selected_works_end_to_another_works_start_draws_a_link) {
    Plan_Fixture f;
    std::vector<std::pair<int, int>> links;
    std::vector<int> types;
    f.plan.OnSetLink = [&](TPlan&, TWork* first, TLinkType ft, TWork* second, TLinkType st) {
        links.push_back({first->Id, second->Id});
        types = {int(ft), int(st)};
    };
    // A press inside the work selects it (and would move it).
    QTest::mouseClick(f.vp(), Qt::LeftButton, {}, f.at(4, 1));
    BOOST_REQUIRE(f.plan.SelectedWork() != nullptr);
    BOOST_TEST(f.plan.SelectedWork()->Id == 11);
    // Day 6 is the right end of work 11, which the click before has selected. Pressing on an end
    // of the selected work starts a link, while a press inside it would start a move.
    QTest::mousePress(f.vp(), Qt::LeftButton, {}, f.at(6, 1));
    BOOST_TEST(f.plan.MouseMode() == TPlan::mmLink);
    QTest::mouseMove(f.vp(), f.at(8, 2));
    QTest::mouseRelease(f.vp(), Qt::LeftButton, {}, f.at(8, 2));
    // The inner parentheses keep the commas of the type and the braces from splitting the macro's
    // argument.
    BOOST_TEST(links == (std::vector<std::pair<int, int>>{{11, 12}}));
    BOOST_TEST(types == (std::vector<int>{int(ltStop), int(ltStart)}));
    BOOST_TEST(f.plan.MouseMode() == TPlan::mmNone);
    // Released over the selected work itself: nothing.
    QTest::mousePress(f.vp(), Qt::LeftButton, {}, f.at(6, 1));
    QTest::mouseMove(f.vp(), f.at(2, 1));
    QTest::mouseRelease(f.vp(), Qt::LeftButton, {}, f.at(2, 1));
    // Day 2 is the start of the same work, so the drag would link it to itself. No event is raised
    // and the count stays at one.
    BOOST_TEST(links.size() == 1u);
}

BOOST_AUTO_TEST_CASE(moving_a_work_reports_its_offset_in_days_unless_it_is_zero) {
    Plan_Fixture f;
    std::vector<int> moved;
    // Packs id and offset into one number: work 12 moved by 3 days gives 12 * 100 + 3 = 1203.
    f.plan.OnMoveWork = [&](TPlan&, TWork* w, int offset) { moved.push_back(w->Id * 100 + offset); };
    // One press both selects work 12 and starts the move; no click is needed beforehand.
    QTest::mousePress(f.vp(), Qt::LeftButton, {}, f.at(9, 2));
    BOOST_TEST(f.plan.MouseMode() == TPlan::mmMove);
    QTest::mouseMove(f.vp(), f.at(9, 2));
    QTest::mouseRelease(f.vp(), Qt::LeftButton, {}, f.at(9, 2));
    BOOST_TEST(moved.empty());
    // Pressed in the middle of the selected bar, away from its ends: a move again.
    const QPoint middle = f.at(10, 2) + QPoint(2, 0);
    QTest::mousePress(f.vp(), Qt::LeftButton, {}, middle);
    BOOST_TEST(f.plan.MouseMode() == TPlan::mmMove);
    QTest::mouseMove(f.vp(), middle + QPoint(19, 0));
    (void)f.shot();
    // The drag does not repaint the picture, it draws over it.
    const int paints = f.plan.buffer_paints();
    QTest::mouseMove(f.vp(), middle + QPoint(3 * 19, 0));
    (void)f.shot();
    BOOST_TEST(f.plan.buffer_paints() == paints);
    QTest::mouseRelease(f.vp(), Qt::LeftButton, {}, middle + QPoint(3 * 19, 0));
    // The total travel of 57 pixels is reported once, on release, as 3 days; the step in between
    // at 19 pixels raises no event of its own.
    BOOST_TEST(moved == std::vector<int>{1203});
}

BOOST_AUTO_TEST_CASE(a_read_only_plan_selects_but_neither_moves_links_nor_pops_up) {
    Plan_Fixture f;
    f.plan.ReadOnly = true;
    QMenu menu;
    menu.addAction("Add work");
    // The menu is set so that its absence after the right click is due to ReadOnly and not to a
    // missing menu.
    f.plan.PopupPlan = &menu;
    QTest::mousePress(f.vp(), Qt::LeftButton, {}, f.at(9, 2));
    BOOST_TEST(f.plan.SelectedWork() == &f.plan.Rows()[2].Works[0]);
    BOOST_TEST(f.plan.MouseMode() != TPlan::mmMove);
    QTest::mouseRelease(f.vp(), Qt::LeftButton, {}, f.at(9, 2));
    QTest::mouseClick(f.vp(), Qt::RightButton, {}, f.at(20, 2));
    BOOST_TEST(!menu.isVisible());
    BOOST_TEST(!f.plan.PinShown());
}

BOOST_AUTO_TEST_CASE(a_right_click_on_an_empty_day_pins_it_only_in_a_row_with_plain_works) {
    Plan_Fixture f;
    QMenu menu;
    menu.addAction("Add work");
    f.plan.PopupPlan = &menu;
    // The project row has only its summary bar.
    QTest::mouseClick(f.vp(), Qt::RightButton, {}, f.at(20, 0));
    BOOST_TEST(!f.plan.PinShown());
    // -1 means that no day is pinned.
    BOOST_TEST(f.plan.PopupDay() == -1);
    // Row 2 holds the plain bar 12, and 3 pixels past the left edge of day 20 is still day 20.
    QTest::mouseClick(f.vp(), Qt::RightButton, {}, f.at(20, 2) + QPoint(3, 0));
    BOOST_TEST(f.plan.PinShown());
    BOOST_TEST(f.plan.PopupDay() == 20);
    BOOST_TEST(menu.isVisible());
    menu.hide();
}

BOOST_AUTO_TEST_CASE(a_column_border_drags_to_a_new_width_of_at_least_fifteen) {
    Plan_Fixture f;
    const TColumn& name = f.plan.Columns().Items(1);
    // The border is at 30 + 150 = 180, and the press at 179 takes hold of the column's last pixel.
    const int border = name.Left + name.Width();
    QTest::mousePress(f.vp(), Qt::LeftButton, {}, QPoint(border - 1, 20));
    BOOST_TEST(f.plan.MouseMode() == TPlan::mmResize);
    QTest::mouseMove(f.vp(), QPoint(border + 40, 20));
    QTest::mouseRelease(f.vp(), Qt::LeftButton, {}, QPoint(border + 40, 20));
    // The drawn line marks the column's last pixel.
    BOOST_TEST(name.Width() == 191);
    BOOST_TEST(f.plan.Columns().TotalWidth == 311);
    QTest::mousePress(f.vp(), Qt::LeftButton, {}, QPoint(name.Left + name.Width() - 1, 20));
    QTest::mouseMove(f.vp(), QPoint(name.Left + 2, 20));
    QTest::mouseRelease(f.vp(), Qt::LeftButton, {}, QPoint(name.Left + 2, 20));
    // The drop would leave 3 pixels, so the minimum applies.
    BOOST_TEST(name.Width() == 15);
}

BOOST_AUTO_TEST_CASE(the_tree_sign_toggles_the_node_and_rebuilds_without_an_editor) {
    Plan_Fixture f;
    std::vector<int> signs;
    f.plan.OnTreeSign = [&](TPlan&, Smp_Node_Ex* node) { signs.push_back(node->Key); };
    // The cell is made current first, because a click on the current cell normally opens its
    // editor. That makes the missing editor at the end a real check.
    f.plan.SelectCell(&f.plan.Rows()[4], &f.plan.Columns().Items(1));
    const TColumn& name = f.plan.Columns().Items(1);
    const int indent = tree_indent(f.c, f.root->depth(), true);
    // The sign sits to the left of the indented text, so the click goes 9 pixels before the
    // indent. The row's height comes from at(), whose day is irrelevant here.
    QTest::mouseClick(f.vp(), Qt::LeftButton, {}, QPoint(name.Left + indent - 9, f.at(0, 4).y()));
    BOOST_TEST(signs == std::vector<int>{5});
    BOOST_TEST(f.c->is_expanded());
    // The opened node shows key 6, which adds a sixth row.
    BOOST_TEST(f.plan.Rows().Count() == 6);
    BOOST_TEST(f.plan.ActiveEditor() == nullptr);
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(planning_chart_keys)

BOOST_AUTO_TEST_CASE(a_text_cell_edits_in_place_and_reports_only_changed_values) {
    Edit_Form form;
    Plan_Fixture f;
    std::vector<QString> stored;
    bool accept = true;
    // The value is recorded before the answer is returned, so a refused attempt is stored too.
    f.plan.OnEditorExit = [&](TPlan&, TRow*, TColumn*, const TEditorValue& v) {
        stored.push_back(v.Text);
        return accept;
    };
    f.plan.activateWindow();
    f.plan.setFocus();
    QTest::mouseClick(f.vp(), Qt::LeftButton, {}, f.cell(1, 1));
    // The first click only makes the cell current; the second one opens the editor.
    BOOST_TEST(f.plan.ActiveEditor() == nullptr);
    QTest::mouseClick(f.vp(), Qt::LeftButton, {}, f.cell(1, 1));
    auto* editor = qobject_cast<QLineEdit*>(f.plan.ActiveEditor());
    BOOST_REQUIRE(editor != nullptr);
    BOOST_TEST(editor->text() == QString("Task 2"));
    // Escape closes the editor without asking the owner.
    QTest::keyClick(editor, Qt::Key_Escape);
    BOOST_TEST(f.plan.ActiveEditor() == nullptr);
    BOOST_TEST(stored.empty());
    // Enter with the text unchanged stores nothing.
    QTest::keyClick(&f.plan, Qt::Key_Return);
    editor = qobject_cast<QLineEdit*>(f.plan.ActiveEditor());
    BOOST_REQUIRE(editor != nullptr);
    QTest::keyClick(editor, Qt::Key_Return);
    BOOST_TEST(stored.empty());
    // A typed letter opens the editor and arrives in it; a veto keeps it open.
    QTest::keyClick(&f.plan, Qt::Key_X);
    editor = qobject_cast<QLineEdit*>(f.plan.ActiveEditor());
    BOOST_REQUIRE(editor != nullptr);
    BOOST_TEST(editor->text().endsWith("x"));
    accept = false;
    QTest::keyClick(editor, Qt::Key_Return);
    BOOST_TEST(f.plan.ActiveEditor() == editor);
    accept = true;
    QTest::keyClick(editor, Qt::Key_Return);
    BOOST_TEST(f.plan.ActiveEditor() == nullptr);
    // One entry from the refused Enter and one from the accepted one.
    BOOST_TEST(stored.size() == 2u);
}

BOOST_AUTO_TEST_CASE(a_bool_cell_toggles_through_the_event_and_a_bad_number_falls_back) {
    Plan_Fixture f;
    std::vector<int> kinds;
    f.plan.OnEditorExit = [&](TPlan&, TRow*, TColumn*, const TEditorValue& v) {
        kinds.push_back(v.Kind * 10 + (v.Checked ? 1 : 0));
        return true;
    };
    QTest::mouseClick(f.vp(), Qt::LeftButton, {}, f.cell(3, 1));
    QTest::mouseClick(f.vp(), Qt::LeftButton, {}, f.cell(3, 1));
    // The cell was unchecked, so the single event carries true. The first click only selected the
    // cell and added nothing.
    BOOST_TEST(kinds == std::vector<int>{int(etBool) * 10 + 1});
    BOOST_TEST(f.plan.ActiveEditor() == nullptr);
    f.number_text = "n/a";
    QTest::mouseClick(f.vp(), Qt::LeftButton, {}, f.cell(2, 1));
    QTest::mouseClick(f.vp(), Qt::LeftButton, {}, f.cell(2, 1));
    QWidget* editor = f.plan.ActiveEditor();
    BOOST_REQUIRE(editor != nullptr);
    QTest::keyClick(editor, Qt::Key_Return);
    // The text is not a number, yet Enter closes the editor without raising the event, so the
    // count is still the one from the check mark.
    BOOST_TEST(kinds.size() == 1u);
    BOOST_TEST(f.plan.ActiveEditor() == nullptr);
}

BOOST_AUTO_TEST_CASE(arrows_pages_and_the_wheel_move_the_current_row) {
    Plan_Fixture f;
    for (int key = 10; key < 30; ++key) child(f.root.get(), key);
    f.plan.BuildRows(f.root.get());
    // Twenty new children join the five visible rows, more than the window can show, so paging has
    // somewhere to go.
    BOOST_TEST(f.plan.Rows().Count() == 25);
    QTest::keyClick(&f.plan, Qt::Key_Down);
    BOOST_TEST(f.plan.CurrentRow()->Index == 1);
    // Read before the key press, because paging may scroll First and Last. The step is one less
    // than the rows the view spans.
    const int page = f.plan.Rows().Last - f.plan.Rows().First - 1;
    QTest::keyClick(&f.plan, Qt::Key_PageDown);
    BOOST_TEST(f.plan.CurrentRow()->Index == 1 + page);
    QTest::keyClick(&f.plan, Qt::Key_Home);
    BOOST_TEST(f.plan.CurrentRow()->Index == 0);
    // Qt reports 120 units per wheel notch, so -240 is two notches down: the current row goes from
    // 0 to 2 and the days stay put.
    QWheelEvent down(QPointF(400, 100), QPointF(400, 100), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.vp(), &down);
    BOOST_TEST(f.plan.CurrentRow()->Index == 2);
    BOOST_TEST(f.plan.Days().First == 0);
    // With Ctrl the same two notches scroll the chart by two days and leave the current row alone.
    QWheelEvent ctrl(QPointF(400, 100), QPointF(400, 100), QPoint(), QPoint(0, -240), Qt::NoButton,
                     Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.vp(), &ctrl);
    BOOST_TEST(f.plan.Days().First == 2);
    BOOST_TEST(f.plan.CurrentRow()->Index == 2);
    // Right past the last column goes into the chart: the row's first work.
    f.plan.SelectCell(&f.plan.Rows()[1], &f.plan.Columns().Items(3));
    QTest::keyClick(&f.plan, Qt::Key_Right);
    BOOST_TEST(f.plan.SelectedWork() == &f.plan.Rows()[1].Works[0]);
    // Left goes no further than the first navigable column.
    f.plan.SelectCell(&f.plan.Rows()[1], &f.plan.Columns().Items(1));
    QTest::keyClick(&f.plan, Qt::Key_Left);
    BOOST_TEST(f.plan.CurrentColumn() == &f.plan.Columns().Items(1));
    f.plan.BuildRows(nullptr);
}

BOOST_AUTO_TEST_CASE(a_clipped_cell_text_shows_in_full_in_the_hint) {
    Plan_Fixture f;
    f.texts[3] = "A task whose name is far too long for the column it is shown in";
    f.plan.BuildRows(f.root.get());
    // Key 3 is row 2. The hint has to be wider than the column to show the whole text, while "Task
    // 2" one row higher fits and closes it.
    QTest::mouseMove(f.vp(), f.cell(1, 2));
    BOOST_TEST(f.plan.HintWindow()->isVisible());
    BOOST_TEST(f.plan.HintWindow()->width() > f.plan.Columns().Items(1).Width());
    QTest::mouseMove(f.vp(), f.cell(1, 1));
    BOOST_TEST(!f.plan.HintWindow()->isVisible());
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(planning_chart_painting)

BOOST_AUTO_TEST_CASE(bars_milestones_summaries_and_constraints_paint_where_their_days_are) {
    Plan_Fixture f;
    // The works map is edited first and the rows rebuilt after, since the rows hold copies. The
    // bar starts on day 8, so days 8 and 9 lie before its earliest start.
    f.works[3][0].EarliestStart = 10;
    f.works[5] = {Plan_Fixture::summary(20, 20)};
    f.plan.BuildRows(f.root.get());
    const QImage image = f.shot();
    // A working day of the first bar has its colour; the weekend days are paler.
    BOOST_TEST(image.pixelColor(f.at(3, 1)) == QColor(90, 150, 220));
    // Day 5 is the first weekend day in the bar from 2 to 6; the 5 pixels move the probe off the
    // day's edge.
    const QColor weekend = image.pixelColor(f.at(5, 1) + QPoint(5, 0));
    BOOST_TEST(weekend != QColor(90, 150, 220));
    BOOST_TEST(weekend.lightness() > QColor(90, 150, 220).lightness());
    // The milestone is a grey diamond.
    BOOST_TEST(image.pixelColor(f.at(14, 3)) == QColor(128, 128, 128));
    // The part of a bar before its earliest start is hatched in red.
    QRect hatch(f.plan.DayToX(8) + 1, f.at(8, 2).y() - 4, f.plan.DayToX(10) - f.plan.DayToX(8) - 2, 8);
    BOOST_TEST(count_color(image, hatch, QColor(255, 0, 0)) > 4);
    // A zero-length summary draws nothing.
    BOOST_TEST(image.pixelColor(f.at(20, 4)) == image.pixelColor(f.at(20, 4) + QPoint(0, 8)));
}

BOOST_AUTO_TEST_CASE(nothing_of_the_chart_paints_when_the_grid_fills_the_window) {
    Plan_Fixture f;
    // The columns now add up to 1020 pixels, more than the window's 800, so no room is left for
    // the chart.
    f.plan.Columns().Items(1).setWidth(900);
    f.plan.Days().Update();
    const QImage image = f.shot();
    const int w = image.width();
    // Measured from the image's own width, as the viewport can be narrower than the plan.
    BOOST_TEST(count_color(image, QRect(w - 20, 60, 20, 40), QColor(90, 150, 220)) == 0);
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(planning_chart_column_dialog)

BOOST_AUTO_TEST_CASE(the_first_column_is_locked_and_linked_columns_toggle_together) {
    Plan_Fixture f;
    // The link is stored on Days and names Done by its id, not by its index.
    f.plan.Columns().Items(2).LinkedColumn = f.plan.Columns().Items(3).Id();
    TColumnDialog dialog;
    dialog.load_columns(f.plan.Columns());
    // State 3 marks a locked column, 1 a shown one and 0 a hidden one. Toggling a locked column
    // changes nothing.
    BOOST_TEST(dialog.state_at(0) == 3);
    dialog.toggle(0);
    BOOST_TEST(dialog.state_at(0) == 3);
    dialog.toggle(2);
    BOOST_TEST(dialog.state_at(2) == 0);
    BOOST_TEST(dialog.state_at(3) == 0);
    // The first column cannot move and the second cannot move up.
    dialog.List()->setCurrentItem(dialog.List()->topLevelItem(1));
    BOOST_TEST(!dialog.MoveUpButton()->isEnabled());
    BOOST_TEST(dialog.MoveDownButton()->isEnabled());
    dialog.move_down();
    // Name and Days have changed places in the dialog, while Items(1) of the plan is still Name.
    BOOST_TEST(dialog.column_at(2) == &f.plan.Columns().Items(1));
    // Nothing changes on the columns until the dialog is confirmed.
    BOOST_TEST(f.plan.Columns().Items(2).Visible());
    dialog.apply_columns();
    // Order and visibility reach the plan together: Days now stands at index 1, hidden, and Done
    // is hidden with it.
    BOOST_TEST(f.plan.Columns().Items(1).Caption() == QString("Days"));
    BOOST_TEST(!f.plan.Columns().Items(1).Visible());
    BOOST_TEST(!f.plan.Columns().Items(3).Visible());
    // Restoring the defaults sorts by creation and shows the default columns again.
    dialog.restore_defaults();
    BOOST_TEST(dialog.column_at(1)->Caption() == QString("Name"));
    BOOST_TEST(dialog.state_at(1) == 1);
}

BOOST_AUTO_TEST_SUITE_END()
