// Gallery pages of the KV grids.
#include "gallery.h"

#include "controls/Kv_column_grid.h"
#include "controls/Kv_standard_grid.h"
#include "controls/Kv_tree_grid.h"
#include "core/smp_tree.h"

#include <QtWidgets/QVBoxLayout>

#include <memory>

namespace gallery {

namespace {

// The grid is given no texts here; OnCellData supplies them cell by cell when asked. Row 0 holds
// the headings, row 6 is a caption row, and the other rows are filled by column.
QWidget* standard_grid_page() {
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
    // The lambda captures nothing, so it stays valid after this function returns. The captions
    // array has one entry for each of the five columns; raising the column count needs a longer
    // array, as cell.col indexes it directly.
    grid->OnCellData = [](KV_standard_grid*, GridCellData& cell) {
        static const QString captions[] = {QString(), QStringLiteral("Name"), QStringLiteral("Description"),
                                           QStringLiteral("Amount"), QStringLiteral("Link")};
        if (cell.row == 0) {
            cell.text = captions[cell.col];
            return;
        }
        // Returns before the switch, so the caption row gets no number, name or amount.
        if (cell.row == 6) {
            cell.set_row_caption(QStringLiteral("Storey 2"));
            return;
        }
        switch (cell.col) {
        case 0:
            cell.text = QString::number(cell.row);
            break;
        case 1:
            cell.text = QStringLiteral("Wall %1").arg(cell.row);
            break;
        case 2:
            cell.text = cell.row == 3
                            ? QStringLiteral("A long description that wraps onto a second line of the row")
                            : QStringLiteral("Basic wall");
            if (cell.row == 4) cell.text2 = QStringLiteral("second text");
            break;
        case 3:
            // Two decimals are kept, so row 4 shows 5.00. The alignment flag is added with |= to
            // keep the flags already in textFormat.
            cell.text = QString::number(cell.row * 1.25, 'f', 2);
            cell.textFormat |= KV::DT_RIGHT;
            if (cell.row == 5) cell.set_flags(gcsError | gcsBold);
            break;
        default:
            // Rows divisible by three get a web address and the others a mail address, so both
            // kinds of link appear. The text must be set before detect_link, which takes no
            // argument and has only the cell to go by.
            cell.text = cell.row % 3 == 0 ? QStringLiteral("https://example.org") : QStringLiteral("a@b.org");
            cell.detect_link();
        }
    };
    // The callback is in place before these calls, so any text they ask for is available.
    grid->UpdateView();
    grid->SetDefaultRowHeight();
    grid->setChecks(7, true);
    grid->setChecks(8, true);
    grid->setRow(2);
    return grid;
}

// A node carries only its number; the grid's callback derives all the texts from that number and
// the node's depth.
struct Gallery_Node : Smp_Node {
    explicit Gallery_Node(int n) : number(n) {}
    int number;
};

// A tree of 100 storeys of 999 elements each (100,000 nodes with the storeys),
// shown by a tree grid; the page owns the tree and outlives the grid.
class Tree_Page : public QWidget {
public:
    // Builds the whole tree first, then the grid over it, because init_grid takes the first
    // top-level node as its starting point.
    Tree_Page() {
        for (int s = 0; s < 100; ++s) {
            auto* storey = new Gallery_Node(s);
            tree_.add(storey);
            for (int e = 0; e < 999; ++e)
                storey->add_child(new Gallery_Node(e));
        }
        Smp_Node* first = tree_.first();
        first->set_expanded(true);
        // Opens storeys 0 and 2 and leaves storey 1 closed between them. The chain has no null
        // test and relies on the loop above having made at least three storeys.
        first->next_sibling()->next_sibling()->set_expanded(true);
        static const GRID_COLUMN columns[] = {
            {"COL_NONE", u"", u"888", 0, false},
            {"COL_NAME", u"Name", u"8888888888888888", 0, false},
            {"COL_TYPE", u"Type", u"888888888888", 0, false},
            {"COL_AREA", u"Area", u"88888888", 0, false},
        };
        INIT_GRID init;
        init.col_count = 4;
        init.row_count = 2;
        init.align_col_id = 2;
        init.fixed_cols = 1;
        init.fixed_rows = 1;
        init.tree_col_id = 1;
        grid_ = std::make_unique<KV_tree_grid>();
        grid_->setMinimumSize(560, 320);
        grid_->OnCellData = [](KV_standard_grid*, GridCellData& cell) {
            // Every node in tree_ is made as a Gallery_Node, which is what makes this static_cast
            // valid; adding another node type would break it. A null item stays null through the
            // cast, so one test afterwards is enough.
            const auto* node = static_cast<const Gallery_Node*>(cell.item);
            if (node == nullptr) return;
            // Storeys are added straight to the tree and so have depth 0. The number alone can't
            // tell them apart, since storey 5 and an element 5 both hold 5.
            const bool storey = node->depth() == 0;
            switch (cell.dataCol) {
            case 1:
                cell.text = storey ? QStringLiteral("Storey %1").arg(node->number)
                                   : QStringLiteral("Element %1").arg(node->number);
                break;
            case 2:
                cell.text = storey ? QStringLiteral("IfcBuildingStorey") : QStringLiteral("IfcWall");
                break;
            case 3:
                // Element 5 shows 2.50, while a storey's area stays blank.
                cell.text = storey ? QString() : QString::number(node->number * 0.5, 'f', 2);
                cell.textFormat |= KV::DT_RIGHT;
                break;
            default:
                break;
            }
        };
        grid_->init_grid(init, columns, false, first);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(grid_.get());
        for (int r : {3, 4, 5, 9})
            grid_->setChecks(r, true);
        grid_->setRow(2);
    }
    // Adding the grid to the layout also made the page its parent. Deleting it here takes it off
    // the page's child list, so it isn't deleted twice, and it goes while the tree still exists.
    ~Tree_Page() override { grid_.reset(); }

private:
    // Declared before grid_, so it is destroyed after it even without the explicit reset.
    Smp_Tree tree_;
    std::unique_ptr<KV_tree_grid> grid_;
};

// The callback switches on dataCol, the place in the columns table, and not on the place on
// screen. Hiding or moving a column therefore doesn't change which text belongs to it.
QWidget* column_grid_page() {
    static const GRID_COLUMN columns[] = {
        {"COL_NONE", u"", u"888", 0, false},
        {"COL_NAME", u"Name", u"888888888888", 0, false},
        {"COL_GUID", u"GlobalId", u"8888888888888888", 0, false},
        {"COL_VALUE", u"Value", u"88888888", 0, false},
        {"COL_UNIT", u"Unit", u"8888", 0, false},
    };
    INIT_GRID init;
    init.col_count = 5;
    init.row_count = 12;
    init.fixed_cols = 1;
    init.fixed_rows = 1;
    auto* grid = new KV_column_grid;
    grid->setMinimumSize(460, 240);
    grid->OnCellData = [](KV_standard_grid*, GridCellData& cell) {
        if (cell.row == 0) return;
        switch (cell.dataCol) {
        case 0:
            cell.text = QString::number(cell.row);
            break;
        case 1:
            cell.text = QStringLiteral("Property %1").arg(cell.row);
            break;
        case 2:
            cell.text = QStringLiteral("3vB2YO$MX4xv5uCqZZG05x");
            break;
        case 3:
            cell.text = QString::number(cell.row * 2.5, 'f', 1);
            break;
        default:
            cell.text = QStringLiteral("m");
            break;
        }
    };
    grid->init_grid(init, columns);
    // The GlobalId column is hidden and the unit column moved before the value.
    grid->setColHidden(2, true);
    // The hidden column still counts in the numbering: Unit goes from place 4 to 3 and Value
    // shifts to 4. This has to follow init_grid, which sets up the columns.
    grid->MoveColumn(4, 3);
    grid->setRow(3);
    return grid;
}

} // namespace

void add_grid_pages(Registry& registry) {
    registry.add(QStringLiteral("standard_grid"), standard_grid_page);
    registry.add(QStringLiteral("column_grid"), column_grid_page);
    // The tree page is wrapped in a lambda so that its 100,000 nodes are built only when the page
    // is made.
    registry.add(QStringLiteral("tree_grid"), [] { return new Tree_Page; });
}

} // namespace gallery
