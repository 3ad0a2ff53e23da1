// plan_paint: a planning chart of 10,000 rows and 50,000 works (five bars a row, each
// linked to the next), scrolled to its middle and then page by page through a
// 1280 x 1024 viewport, repainting each page; prints the time per page.
#include "bench_support.h"

#include "controls/Kv_plan.h"

#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace KV;

namespace {

constexpr int row_count = 10000;
constexpr int works_per_row = 5;

// Paints pages pages from the rows' first row on; returns the seconds taken.
double paint_pages(TPlan& plan, QImage& target, int pages, long& rows_painted) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < pages; ++i) {
        // The step comes from the rows shown now: First 3000 and Last 3040 give 40, so the next
        // page begins at row 3040. The scrolling is timed together with the painting.
        const int page = plan.Rows().Last - plan.Rows().First;
        plan.viewport()->render(&target);
        rows_painted += page;
        plan.Rows().SetFirst(plan.Rows().First + page);
    }
    return seconds_since(start);
}

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform while QApplication is constructed, so this must come first; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Declared before the plan and so destroyed after it: the plan's rows point to these nodes.
    Smp_Node_Ex root;
    root.Key = 0;
    root.set_expanded(true);
    // Starts at 1 because the root, with key 0, counts as a row too: the keys run from 0 to 9,999.
    for (int i = 1; i < row_count; ++i) {
        auto* node = new Smp_Node_Ex;
        node->Key = i;
        root.add_child(node);
    }
    TPlan plan;
    plan.resize(1280, 1024);
    const struct {
        const char* caption;
        int width;
        bool tree;
    } columns[] = {{"Lp", 40, false}, {"Name", 220, true}, {"Start", 70, false}, {"Days", 50, false}};
    // The order of adding matters: OnCellSetData picks a cell's text by the column's index.
    for (const auto& c : columns) {
        TColumn& column = plan.Columns().Add();
        column.FixedWidth = c.width;
        column.setCaption(QString::fromLatin1(c.caption));
        column.setDrawTree(c.tree);
    }
    plan.Days().MaxDay = 2000;
    plan.OnGetWorks = [](TPlan&, TRow& row) {
        const int key = row.Node->Key;
        for (int w = 0; w < works_per_row; ++w) {
            TWork work;
            // Bars start 12 days apart and last 8 to 10, so those of one row never overlap. Key
            // 41, w 2: start 1 + 24 = 25, end 25 + 8 + 43 % 3 = 34, and the next bar starts at 37.
            work.Start = (key % 40) + w * 12;
            work.End = work.Start + 8 + (key + w) % 3;
            // Unique over the chart and never 0: key 0 has 1 to 5, key 1 has 6 to 10.
            work.Id = key * works_per_row + w + 1;
            work.Color = rgb_color(90 + 20 * w, 150, 220 - 20 * w);
            row.Works.push_back(work);
        }
    };
    plan.OnGetLinks = [](TPlan&, TLinks& links) {
        // Keys serve as row numbers here. The last bar of a row has no successor, so a row gets
        // four links, 40,000 in all.
        for (int key = 0; key < row_count; ++key)
            for (int w = 0; w + 1 < works_per_row; ++w) {
                auto link = std::make_unique<TLink>();
                link->First.Type = ltStop;
                link->First.Row = key;
                link->First.Day = (key % 40) + w * 12 + 8;
                link->Second.Type = ltStart;
                link->Second.Row = key;
                link->Second.Day = (key % 40) + (w + 1) * 12;
                links.Add(std::move(link));
            }
    };
    const QString name = QStringLiteral("Formwork and reinforcement of the slab");
    const QString start = QStringLiteral("2026-05-04"), days = QStringLiteral("12");
    plan.OnCellSetData = [&](TPlan&, TCell& cell) {
        if (cell.Column == nullptr || cell.Row == nullptr) return;
        switch (cell.Column->Index()) {
        case 0:
            cell.Text = QString::number(cell.Row->Index + 1);
            break;
        case 1:
            cell.Text = name;
            break;
        case 2:
            cell.Text = start;
            break;
        default:
            cell.Text = days;
            break;
        }
    };
    plan.show();
    plan.BuildRows(&root);
    // Lets the pending show and layout events run before the viewport's size is read and painting
    // is timed.
    QApplication::processEvents();
    std::size_t works = 0;
    for (int i = 0; i < plan.Rows().Count(); ++i)
        works += plan.Rows()[i].Works.size();
    QImage target(plan.viewport()->size(), QImage::Format_RGB32);
    plan.Rows().SetFirst(plan.Rows().Count() / 2);
    long rows = 0;
    paint_pages(plan, target, 3, rows); // the buffer and the glyph caches are made once
    // Fifty pages before the middle, so the default 100 pages lie around it: at 40 rows a page,
    // from row 3000 to 7000.
    plan.Rows().SetFirst(plan.Rows().Count() / 2 - 50 * (plan.Rows().Last - plan.Rows().First));
    // Leaves the warm-up's rows out of rows_per_page.
    rows = 0;
    // The number of pages may be given (for a profile of the painting alone).
    const int pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const double s = paint_pages(plan, target, pages, rows);
    std::printf("rows=%d works=%zu links=%d pages=%d rows_per_page=%ld ms_per_page=%.3f peak_rss_mb=%.0f\n",
                plan.Rows().Count(), works, plan.Links().Count(), pages, rows / pages, s * 1000 / pages,
                peak_rss_mb());
    return 0;
}
