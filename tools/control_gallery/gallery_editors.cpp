// Gallery pages of in-cell editing: a column grid with one editor per column, one
// page per editor open over its cell, and the column chooser beside its grid.
#include "gallery.h"

#include "controls/Kv_column_grid.h"
#include "controls/Kv_combo.h"
#include "controls/Kv_date_picker.h"
#include "controls/Kv_line_edit.h"
#include "controls/Kv_multi_edit.h"
#include "controls/Kv_number_edit.h"
#include "controls/Kv_vector_grid.h"
#include "controls/dlg_cols.h"

#include <QtCore/QTimer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <array>

namespace gallery {

namespace {

const GRID_COLUMN edited_columns[] = {
    {"COL_NONE", u"", u"88", 0, false},
    {"COL_NAME", u"Name", u"88888888888888", 0, false},
    {"COL_COUNT", u"Count", u"888888", 0, false},
    {"COL_NOTE", u"Note", u"8888888888888888", 0, false},
    {"COL_MATERIAL", u"Material", u"8888888888888", 0, false},
    {"COL_DATE", u"Checked on", u"888888888888888", 0, false},
    {"COL_GUID", u"GlobalId", u"8888888888888888", 0, false},
};

constexpr int edited_rows = 9;

// A grid whose columns 1 to 5 each have their own kind of editor; the column
// named by open_col has its editor open over row 3 when the page is first shown.
class Editors_Page : public QWidget {
public:
    explicit Editors_Page(int open_col) : open_col_(open_col) {
        for (int r = 1; r < edited_rows; ++r) {
            texts_[r] = {QString::number(r),
                         QStringLiteral("Wall %1").arg(r),
                         QString::number(r * 4),
                         r == 3 ? QStringLiteral("Fire rating EI 60,\nchecked on site") : QStringLiteral("-"),
                         r % 2 ? QStringLiteral("Concrete") : QStringLiteral("Brick"),
                         QStringLiteral("2026-12-%1").arg(r + 10, 2, 10, QLatin1Char('0')),
                         QStringLiteral("3vB2YO$MX4xv5uCqZZG0%1").arg(r)};
        }
        INIT_GRID init;
        init.col_count = 7;
        init.row_count = edited_rows;
        init.fixed_cols = 1;
        init.fixed_rows = 1;
        grid_ = new KV_column_grid;
        grid_->setObjectName(QStringLiteral("gallery_focus"));
        grid_->setMinimumSize(640, 250);
        grid_->OnCellData = [this](KV_standard_grid*, GridCellData& cell) {
            if (cell.row > 0 && cell.row < edited_rows && cell.dataCol >= 0 && cell.dataCol < 7)
                cell.text = texts_[cell.row][cell.dataCol];
        };
        grid_->init_grid(init, edited_columns);
        auto* combo = new KV_combo(this);
        combo->addItems({QStringLiteral("Brick"), QStringLiteral("Concrete"), QStringLiteral("Timber")});
        grid_->setColEditors(1, new KV_line_edit);
        grid_->setColEditors(2, new KV_number_edit);
        grid_->setColEditors(3, new KV_multi_edit);
        grid_->setColEditors(4, combo);
        auto* picker = new KV_date_picker;
        // The picker shows dates the way the cells write them.
        picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        grid_->setColEditors(5, picker);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(grid_);
        grid_->setRow(3);
        grid_->setCol(open_col_);
    }

protected:
    void showEvent(QShowEvent* e) override {
        QWidget::showEvent(e);
        if (opened_) return;
        opened_ = true;
        // Opened once the page is up and the grid has the focus, as Enter does it.
        QTimer::singleShot(0, grid_, [this] { grid_->ShowEditor(); });
    }

private:
    int open_col_;
    bool opened_ = false;
    KV_column_grid* grid_;
    std::array<std::array<QString, 7>, edited_rows> texts_;
};

// The chooser of a grid with a hidden and a moved column, beside that grid.
class Chooser_Page : public QWidget {
public:
    Chooser_Page() {
        INIT_GRID init;
        init.col_count = 7;
        init.row_count = 6;
        init.fixed_cols = 1;
        init.fixed_rows = 1;
        init.align_col_id = 3;
        grid_ = new KV_column_grid;
        grid_->setMinimumSize(420, 200);
        grid_->OnCellData = [](KV_standard_grid*, GridCellData& cell) {
            if (cell.row > 0 && cell.dataCol > 0)
                cell.text = QStringLiteral("r%1 %2").arg(cell.row).arg(cell.dataCol);
        };
        grid_->init_grid(init, edited_columns);
        grid_->setColHidden(6, true);
        grid_->MoveColumn(4, 2);
        auto* dialog = new Tdlg_cols(this, grid_);
        dialog->setWindowFlags(Qt::Widget);
        dialog->load_cols_to_list();
        dialog->apply_grid_colors();
        auto* layout = new QHBoxLayout(this);
        layout->addWidget(grid_, 1);
        layout->addWidget(dialog);
        dialog->list()->setCurrentItem(dialog->list()->topLevelItem(2));
    }

private:
    KV_column_grid* grid_;
};

} // namespace

void add_editor_pages(Registry& registry) {
    static const char* names[] = {"",
                                  "editors_grid_edit",
                                  "editors_grid_number",
                                  "editors_grid_multi_edit",
                                  "editors_grid_combo",
                                  "editors_grid_date_picker"};
    for (int col = 1; col <= 5; ++col)
        registry.add(QString::fromLatin1(names[col]), [col] { return new Editors_Page(col); });
    registry.add(QStringLiteral("column_chooser"), [] { return new Chooser_Page; });
}

} // namespace gallery
