// Gallery pages of the KV grids.
#include "gallery.h"

#include "controls/Kv_standard_grid.h"

namespace gallery {

namespace {

QWidget* standard_grid_page()
{
    auto* grid = new KV_standard_grid;
    grid->setMinimumSize(560, 300);
    grid->setColCount(5);
    grid->setRowCount(40);
    grid->setColWidths(0, 24);
    grid->setColWidths(1, 140);
    grid->setAlignColNumber(2);
    grid->setSortColNumber(1);
    grid->setSortColType(sctUp);
    grid->UseChecksOptions = ucDrawCheck | ucDrawSelected;
    grid->HighlightCurrentRow = true;
    grid->OnCellData = [](KV_standard_grid*, GridCellData& cell) {
        static const QString captions[] = {QString(), QStringLiteral("Name"), QStringLiteral("Description"),
                                           QStringLiteral("Amount"), QStringLiteral("Link")};
        if (cell.row == 0) {
            cell.text = captions[cell.col];
            return;
        }
        if (cell.row == 6) {
            cell.set_row_caption(QStringLiteral("Storey 2"));
            return;
        }
        switch (cell.col) {
        case 0: cell.text = QString::number(cell.row); break;
        case 1: cell.text = QStringLiteral("Wall %1").arg(cell.row); break;
        case 2:
            cell.text = cell.row == 3 ? QStringLiteral("A long description that wraps onto a second line of the row")
                                      : QStringLiteral("Basic wall");
            if (cell.row == 4)
                cell.text2 = QStringLiteral("second text");
            break;
        case 3:
            cell.text = QString::number(cell.row * 1.25, 'f', 2);
            cell.textFormat |= KV::DT_RIGHT;
            if (cell.row == 5)
                cell.set_flags(gcsError | gcsBold);
            break;
        default:
            cell.text = cell.row % 3 == 0 ? QStringLiteral("https://example.org") : QStringLiteral("a@b.org");
            cell.detect_link();
        }
    };
    grid->UpdateView();
    grid->SetDefaultRowHeight();
    grid->setChecks(7, true);
    grid->setChecks(8, true);
    grid->setRow(2);
    return grid;
}

} // namespace

void add_grid_pages(Registry& registry)
{
    registry.add(QStringLiteral("standard_grid"), standard_grid_page);
}

} // namespace gallery
