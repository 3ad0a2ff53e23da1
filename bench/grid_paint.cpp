// grid_paint: scrolls a tree grid of 100,000 shown rows page by page through a
// 1280 x 1024 viewport, repainting each page, and prints the time per page and
// the heap allocations per painted row (the owner's texts are shared, so every
// allocation counted is the grid's own).
#include "bench_support.h"

#include "controls/Kv_tree_grid.h"
#include "core/smp_tree.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

struct Bench_Node : Smp_Node {};

// Paints pages from first_top for pages pages; returns the seconds taken.
double paint_pages(KV_tree_grid& grid, QImage& target, int first_top, int pages, long& rows_painted) {
    grid.setTopRow(first_top);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < pages; ++i) {
        const int page = grid.VisibleRowCount();
        grid.viewport()->render(&target);
        rows_painted += page;
        grid.setTopRow(grid.TopRow() + page);
    }
    return seconds_since(start);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Smp_Tree tree;
    for (int s = 0; s < 100; ++s) {
        auto* storey = new Bench_Node;
        storey->set_expanded(true);
        tree.add(storey);
        for (int e = 0; e < 999; ++e)
            storey->add_child(new Bench_Node);
    }
    static const GRID_COLUMN columns[] = {
        {"COL_NONE", u"", u"", 15, false},
        {"COL_NAME", u"Name", u"8888888888888888888888", 0, false},
        {"COL_TYPE", u"Type", u"888888888888888", 0, false},
        {"COL_AREA", u"Area", u"88888888", 0, false},
    };
    INIT_GRID init;
    init.col_count = 4;
    init.row_count = 2;
    init.align_col_id = 2;
    init.fixed_cols = 1;
    init.fixed_rows = 1;
    init.tree_col_id = 1;
    const QString name = QStringLiteral("Basic Wall:Interior - 138mm Partition"),
                  type = QStringLiteral("IfcWall"), area = QStringLiteral("12.50");
    // A name of its own for every row, made before anything is counted.
    std::vector<QString> names;
    names.reserve(100001);
    for (int i = 0; i <= 100000; ++i)
        names.push_back(QStringLiteral("Basic Wall:Interior - 138mm Partition:%1").arg(i));
    bool own_names = false;
    KV_tree_grid grid;
    grid.resize(1280, 1024);
    grid.OnCellData = [&](KV_standard_grid*, GridCellData& cell) {
        // Column 0 holds the menu button and the check marks, no text.
        if (cell.item == nullptr || cell.dataCol == 0) return;
        if (cell.dataCol == 1)
            cell.text = own_names ? names[static_cast<std::size_t>(cell.row)] : name;
        else
            cell.text = cell.dataCol == 2 ? type : area;
        if (cell.dataCol == 3) cell.textFormat |= KV::DT_RIGHT;
    };
    grid.init_grid(init, columns, false, tree.first());
    grid.show();
    QApplication::processEvents();
    QImage target(grid.viewport()->size(), QImage::Format_RGB32);
    long rows = 0;
    paint_pages(grid, target, 1, 3, rows); // the shared buffer grows once
    rows = 0;
    const int pages = 200;
    const long before = allocations.load();
    const double top_s = paint_pages(grid, target, 1, pages, rows);
    const long allocs = allocations.load() - before;
    const long top_rows = rows;
    const double bottom_s =
        paint_pages(grid, target, grid.RowCount() - (pages + 2) * grid.VisibleRowCount(), pages, rows);
    // Rows whose names the grid has not shown before, then the same rows again.
    own_names = true;
    const int name_pages = 100, name_top = 30000;
    long new_rows = 0, seen_rows = 0;
    const long before_new = allocations.load();
    const double new_s = paint_pages(grid, target, name_top, name_pages, new_rows);
    const long new_allocs = allocations.load() - before_new;
    const long before_seen = allocations.load();
    paint_pages(grid, target, name_top, name_pages, seen_rows);
    const long seen_allocs = allocations.load() - before_seen;
    auto per = [](long n, long d) { return static_cast<double>(n) / static_cast<double>(d); };
    std::printf("rows=%d pages=%d rows_per_page=%ld ms_per_page_top=%.3f ms_per_page_bottom=%.3f "
                "allocs_per_row=%.2f allocs_per_page=%.1f new_names_ms_per_page=%.3f "
                "new_names_allocs_per_row=%.2f seen_names_allocs_per_row=%.2f peak_rss_mb=%.0f\n",
                grid.RowCount(), pages, top_rows / pages, top_s * 1000 / pages, bottom_s * 1000 / pages,
                per(allocs, top_rows), per(allocs, pages), new_s * 1000 / name_pages,
                per(new_allocs, new_rows), per(seen_allocs, seen_rows), peak_rss_mb());
    return 0;
}
