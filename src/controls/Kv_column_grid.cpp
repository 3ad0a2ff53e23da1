/*
 * Gives each grid column a fixed id beside its changing position, so that columns can be reordered
 * while their data, editors and stored widths stay with them. The base grid works by position and
 * marks a hidden column with width -1; Columns and kept_widths_ go by id, and two arrays translate
 * between the two. init_grid sets up the definitions first and then lets the stored layout from
 * GridsConfig override them. Later width, visibility and order changes are written back through
 * ColWidthsChanged, which holds off while viewValid is false.
 */
#include "controls/Kv_column_grid.h"

#include "controls/Accessibility.h"
#include "controls/Gridcap.h"
#include "controls/grids_config.h"
#include "core/Kv_localization.h"
#include "platform/forms/qt_strings.h"

#include <QtGui/QFontMetrics>

#include <algorithm>
#include <numeric>

// Shared by the grids and not owned by them. While it is null, layouts are neither read nor
// written.
config::GridsConfig* KV_column_grid::GridsConfig = nullptr;
bool KV_column_grid::EnableColumnLocalization = false;
bool KV_column_grid::EnableAccessibility = true;
bool KV_column_grid::EnableExport = true;

KV_column_grid::KV_column_grid(QWidget* parent) : KV_editors_grid(parent) {
    reset_arrays();
    createMenuItems();
    KV::install_grid_accessibility();
}

KV_column_grid::~KV_column_grid() {
    // Saves the layout a last time, marked as not a user change. The object behind GridsConfig
    // must therefore still exist when a grid is destroyed, or the pointer must be null.
    WriteColumnsToConfig(false);
}

// Makes id and position equal again, which discards any reordering. That is also why the widths,
// read by position, can be stored by id here.
void KV_column_grid::reset_arrays() {
    const auto n = static_cast<std::size_t>(ColCount());
    col_ids_.resize(n);
    col_nrs_.resize(n);
    std::iota(col_ids_.begin(), col_ids_.end(), 0);
    std::iota(col_nrs_.begin(), col_nrs_.end(), 0);
    kept_widths_.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        kept_widths_[i] = ColWidths(static_cast<int>(i));
}

void KV_column_grid::setColCount(int count) {
    // The base must have the new count first, because reset_arrays sizes its arrays from
    // ColCount().
    KV_standard_grid::setColCount(count);
    reset_arrays();
}

// ---- set-up

void KV_column_grid::init_grid(const INIT_GRID& init, const GRID_COLUMN* columns) {
    // Expects at least init.col_count entries in columns; null texts in an entry become empty
    // strings.
    Columns.clear();
    for (int i = 0; i < init.col_count; ++i) {
        KV_column c;
        c.Id = columns[i].id != nullptr ? columns[i].id : "";
        c.Caption = QString::fromUtf16(columns[i].caption != nullptr ? columns[i].caption : u"");
        if (EnableColumnLocalization && !c.Caption.isEmpty()) {
            // The untranslated caption itself serves as the lookup key.
            const std::string key = c.Caption.toStdString();
            c.Caption = to_qstring(kv_translate(key.c_str(), to_unicode(c.Caption)));
        }
        c.Mask = QString::fromUtf16(columns[i].mask != nullptr ? columns[i].mask : u"");
        c.Width = columns[i].width;
        c.Hidden = columns[i].hidden;
        Columns.push_back(c);
    }
    init_grid(init, false);
}

void KV_column_grid::init_grid(const INIT_GRID& init, bool keep_view_frozen) {
    // The selection handler is set aside, so that it is not called for cells of a half-built grid,
    // and put back at the end.
    auto on_select = std::move(OnSelectCell);
    OnSelectCell = nullptr;
    DontUpdateView();
    // With an align column active, set_width would put that column's width into AlignColMinWidth
    // and leave the grid's own width unset.
    setAlignColId(-1);
    init_ = init;
    // Ends the name inside its array even if the caller filled it completely.
    init_.name[sizeof init_.name - 1] = 0;
    Id = UnicodeString::from_utf8(init_.name);
    // Until this is true again, ids and positions are taken as equal and the stored layout is
    // neither read nor written.
    columns_ready_ = false;
    setColCount(init.col_count);
    setRowCount(init.row_count);
    setFixedCols(init.fixed_cols);
    setFixedRows(init.fixed_rows);
    Columns.resize(static_cast<std::size_t>(std::max(init.col_count, 0)));
    for (int id = 0; id < init.col_count; ++id) {
        KV_column& c = Columns[static_cast<std::size_t>(id)];
        // The stored layout finds columns by this text, so a nameless one gets its number: the
        // third column becomes "2".
        if (c.Id.empty()) c.Id = std::to_string(id);
        if (c.Width == 0)
            c.Width = FindColWidth(c.Mask, c.Caption,
                                   id == 0              ? buttonWidth_ + 1
                                   : init.header_margin ? 21
                                                        : 0);
        set_width(id, c.Width);
        kept_widths_[static_cast<std::size_t>(id)] = c.Width;
        // Comes after the width is set, because hiding puts -1 in the grid and the real width then
        // survives just in kept_widths_.
        setColHidden(id, c.Hidden);
        if (id == init.align_col_id) AlignColMinWidth = c.Width;
    }
    SetDefaultRowHeight();
    setAlignColId(init.align_col_id);
    setUseChecks(true);
    UseChecksOptions = ucDrawCheck | ucDrawSelected;
    setOptions(goColSizing | goEditing);
    columns_ready_ = true;
    // Needs columns_ready_ and the default widths in place, since the stored layout is laid over
    // them. The editors follow, so that they land at the final positions.
    ReadColumnsFromConfig();
    assignEditorsFromColumns();
    setMenuColsVisible(true);
    setCol(GetFirstVisibleCol(-1));
    OnSelectCell = std::move(on_select);
    // With keep_view_frozen the caller has to call UpdateView itself.
    if (!keep_view_frozen) UpdateView();
}

// The extra room counts for the caption alone: a mask of 80, a caption of 70 and an extra of 21
// give 91.
int KV_column_grid::FindColWidth(const QString& mask, const QString& caption, int extra) {
    const int mask_w =
        mask.isEmpty() ? 0 : QFontMetrics(font_slot(text_elem(9).fontSlot).font).horizontalAdvance(mask);
    const int caption_w =
        caption.isEmpty() ? 0
                          : QFontMetrics(font_slot(text_elem(1).fontSlot).font).horizontalAdvance(caption);
    return std::max(mask_w, caption_w + extra);
}

// ---- ids and indexes

int KV_column_grid::get_col_id(int index) const {
    // Value -2 is the mark setAlignColId uses for shared alignment, not a column, so it passes
    // through unchanged. Anything else out of range gives -1.
    if (!columns_ready_ || index == -2) return index;
    return index >= 0 && index < ColCount() ? col_ids_[static_cast<std::size_t>(index)] : -1;
}

// The inverse of get_col_id. With the last of three columns moved to the front, col_ids_ is 2, 0,
// 1 and col_nrs_ is 1, 2, 0.
int KV_column_grid::get_col_nr(int id) const {
    if (!columns_ready_ || id == -2) return id;
    return id >= 0 && id < ColCount() ? col_nrs_[static_cast<std::size_t>(id)] : -1;
}

// An id from 0 up names one align column, -1 means none and -2 shares the space among the columns
// marked Align. The base knows nothing of sharing, so for -2 it gets -1 and the widths are worked
// out at once.
void KV_column_grid::setAlignColId(int id) {
    alignColId_ = id;
    setAlignColNumber(id >= 0 ? get_col_nr(id) : -1);
    if (id == -2) recalcAlignColSize(-1);
}

// Takes an id but returns a position. With -1 the search starts after the fixed columns, otherwise
// right after the given column; 0 is also the answer when nothing visible is found.
int KV_column_grid::GetFirstVisibleCol(int id) const {
    const int start = id == -1 ? FixedCols() : get_col_nr(id) + 1;
    for (int c = std::max(start, 0); c < ColCount(); ++c)
        if (ColWidths(c) != -1) return c;
    return 0;
}

int KV_column_grid::GetLastVisibleCol(int id) const {
    const int start = id == -1 ? ColCount() - 1 : get_col_nr(id) - 1;
    for (int c = start; c >= logicalFixedCols_; --c)
        if (ColWidths(c) != -1) return c;
    return 0;
}

int KV_column_grid::get_visible_col_nr(const KV_column_grid& grid, int n) {
    // The count goes down on visible columns alone: with widths 50, -1, 30, n = 1 gives position
    // 2.
    for (int c = 0; c < grid.ColCount(); ++c)
        if (grid.ColWidths(c) != -1 && n-- == 0) return c;
    return -1;
}

// ---- widths and visibility

void KV_column_grid::setColWidths(int index, int width) {
    const int id = get_col_id(index);
    if (id < 0 || kept_widths_[static_cast<std::size_t>(id)] == width) return;
    set_width(id, width);
    // Changes made while the view is not valid belong to a larger step and are not saved one by
    // one.
    if (viewValid) WriteColumnsToConfig();
}

// Changes the width without saving the layout, as viewValid is off meanwhile and then gets its
// former value back. An align column takes the width as its minimum, because its real width is
// calculated; a hidden one just remembers it, since passing it to the grid would show the column.
void KV_column_grid::set_width(int id, int width) {
    if (id < 0 || id >= ColCount()) return;
    const bool valid = viewValid;
    viewValid = false;
    kept_widths_[static_cast<std::size_t>(id)] = width;
    if (id == alignColId_)
        AlignColMinWidth = width;
    else if (!getColHidden(id))
        KV_standard_grid::setColWidths(get_col_nr(id), width);
    viewValid = valid;
}

void KV_column_grid::fit_column_captions(int extra) {
    for (int id = 1; id < static_cast<int>(Columns.size()); ++id) {
        const KV_column& column = Columns[static_cast<std::size_t>(id)];
        if (id == alignColId_ || column.Align || getColHidden(id)) continue;
        const int fit = FindColWidth(QString(), column.Caption, extra);
        // Widens but never narrows: a width of 40 grows to a needed 55, while 90 stays.
        if (kept_width(id) < fit) set_width(id, fit);
    }
}

bool KV_column_grid::getColHidden(int id) const {
    const int nr = get_col_nr(id);
    return nr < 0 || ColWidths(nr) == -1;
}

void KV_column_grid::setColHidden(int id, bool hide) {
    const int nr = get_col_nr(id);
    if (nr < 0) return;
    const bool valid = viewValid;
    viewValid = false;
    // Skipped for a column that is already hidden, or hiding twice would replace the remembered
    // width with -1 and the column could not come back.
    if (ColWidths(nr) != -1) kept_widths_[static_cast<std::size_t>(id)] = ColWidths(nr);
    KV_standard_grid::setColWidths(nr, hide ? -1 : kept_widths_[static_cast<std::size_t>(id)]);
    apply_fixed_cols();
    viewValid = valid;
    // Called after viewValid is restored, so that the finished change is saved if the view was
    // valid on entry.
    ColWidthsChanged();
}

void KV_column_grid::ColDisable(int id, bool hide) {
    setColHidden(id, hide);
    if (id < 0 || id >= static_cast<int>(Columns.size())) return;
    KV_column& c = Columns[static_cast<std::size_t>(id)];
    c.Disabled = true;
    c.Hidden = hide;
    if (hide) c.Visible = false;
}

void KV_column_grid::ColEnable(int id, bool hide) {
    if (id < 0 || id >= static_cast<int>(Columns.size())) return;
    KV_column& c = Columns[static_cast<std::size_t>(id)];
    // A column that was not disabled keeps its present state on screen; for it, just the record in
    // Columns is updated.
    if (c.Disabled) setColHidden(id, hide);
    c.Disabled = false;
    c.Hidden = hide;
    c.Visible = true;
}

void KV_column_grid::setRowHidden(int row, bool hide) {
    // Unlike columns, rows have no remembered size: a row shown again gets the default height.
    setRowHeights(row, hide ? -1 : DefaultRowHeight());
}

void KV_column_grid::apply_fixed_cols() {
    if (!columns_ready_) {
        KV_standard_grid::setFixedCols(logicalFixedCols_);
        return;
    }
    // Hidden columns right after the fixed ones are counted as fixed, so that scrolling starts at
    // a visible column. With one logical fixed column and columns 1 and 2 hidden, the base gets 3.
    // If nothing visible follows, its count stays as it is.
    for (int c = logicalFixedCols_; c < ColCount(); ++c) {
        if (ColWidths(c) != -1) {
            KV_standard_grid::setFixedCols(c);
            return;
        }
    }
}

void KV_column_grid::setFixedCols(int count) {
    // The requested count is kept apart, because the base's count can be higher and must be worked
    // out again when visibility or order changes.
    logicalFixedCols_ = count;
    apply_fixed_cols();
}

bool KV_column_grid::getAlignColFixed() const {
    const int nr = get_col_nr(init_.align_col_id);
    return columns_ready_ && nr >= 0 && FixedCols() == nr + 1 && GetLastVisibleCol(-1) != nr;
}

void KV_column_grid::setAlignColFixed(bool on) {
    if (!columns_ready_) return;
    const int nr = get_col_nr(init_.align_col_id);
    // At least one column has to remain after the align column, otherwise nothing would be left to
    // scroll.
    if (on && nr >= 0 && nr + 1 < ColCount())
        KV_standard_grid::setFixedCols(nr + 1);
    else
        KV_standard_grid::setFixedCols(init_.fixed_cols);
}

void KV_column_grid::recalcAlignColSize(int width) {
    // One align column or none is the base's work; the rest handles -2, where the Align columns
    // share the free width.
    if (alignColId_ >= -1) {
        KV_standard_grid::recalcAlignColSize(width);
        return;
    }
    if (width < 0) width = viewport()->width();
    int fixed = ColCount() * GridLineWidth();
    std::vector<int> shared;
    for (int c = 0; c < ColCount(); ++c) {
        if (ColWidths(c) == -1) continue;
        const int id = get_col_id(c);
        if (id >= 0 && id < static_cast<int>(Columns.size()) && Columns[static_cast<std::size_t>(id)].Align)
            shared.push_back(c);
        else
            fixed += ColWidths(c);
    }
    if (shared.empty()) return;
    const int n = static_cast<int>(shared.size());
    int left = width - fixed;
    const int each = std::max(left / n, AlignColMinWidth);
    for (int i = 0; i < n; ++i) {
        // The last column takes the remainder of the division: 301 left for three columns gives
        // 100, 100 and 101. The minimum wins over fitting, so 100 left with a minimum of 50 gives
        // three times 50, wider than the view.
        const int w = i + 1 < n ? each : std::max(left, AlignColMinWidth);
        left -= w;
        KV_standard_grid::setColWidths(shared[static_cast<std::size_t>(i)], w);
    }
}

void KV_column_grid::ColWidthsChanged() {
    KV_editors_grid::ColWidthsChanged();
    if (!viewValid) return;
    for (int c = 0; c < ColCount(); ++c) {
        // A hidden column is passed over, so its remembered width is not overwritten with -1.
        if (ColWidths(c) == -1) continue;
        if (ColWidths(c) < minColumnWidth) KV_standard_grid::setColWidths(c, minColumnWidth);
        kept_widths_[static_cast<std::size_t>(get_col_id(c))] = ColWidths(c);
    }
    WriteColumnsToConfig();
}

// ---- editors

QWidget* KV_column_grid::getColEditors(int id) const {
    // Callers of this class use ids while the base stores editors by position, so both accessors
    // translate.
    return KV_editors_grid::getColEditors(get_col_nr(id));
}

void KV_column_grid::setColEditors(int id, QWidget* control) {
    KV_editors_grid::setColEditors(get_col_nr(id), control);
}

// The result is indexed by id, so it stays right when positions change before restoreColEditors.
std::vector<QWidget*> KV_column_grid::saveColEditors() const {
    std::vector<QWidget*> saved(static_cast<std::size_t>(ColCount()), nullptr);
    for (int id = 0; id < ColCount(); ++id)
        saved[static_cast<std::size_t>(id)] = getColEditors(id);
    return saved;
}

void KV_column_grid::restoreColEditors(const std::vector<QWidget*>& saved) {
    // Cleared first: an editor put back at its new place must not be detached
    // again by the column that held it before.
    for (int c = 0; c < ColCount(); ++c)
        KV_editors_grid::setColEditors(c, nullptr);
    for (int id = 0; id < ColCount() && id < static_cast<int>(saved.size()); ++id)
        setColEditors(id, saved[static_cast<std::size_t>(id)]);
}

void KV_column_grid::assignEditorsFromColumns() {
    for (int id = 0; id < ColCount() && id < static_cast<int>(Columns.size()); ++id)
        if (Columns[static_cast<std::size_t>(id)].Editor != nullptr)
            setColEditors(id, Columns[static_cast<std::size_t>(id)].Editor);
}

QWidget* KV_column_grid::getEditorForCell(int col, int row) {
    QWidget* editor = KV_editors_grid::getColEditors(col);
    // The handler gets the column id, so it need not know about reordering.
    if (OnGetEditor) OnGetEditor(this, get_col_id(col), row, editor);
    // An editor can have served another grid before; it is attached to this one before use.
    if (KV_grid_capability* capability = getGridCapability(editor))
        if (capability->grid != this) capability->set_grid(this);
    return editor;
}

// ---- reordering

void KV_column_grid::ExchangeColumns(int a, int b, bool swap_widths) {
    if (a < 0 || b < 0 || a >= ColCount() || b >= ColCount() || a == b) return;
    // Align and sort columns are remembered by id, because their positions may be different after
    // the swap.
    const int align_id = alignColId_, sort_id = getSortColId();
    const bool valid = viewValid, align_fixed = getAlignColFixed();
    viewValid = false;
    DenyRepaint();
    setAlignColId(-1);
    const int id_a = col_ids_[static_cast<std::size_t>(a)], id_b = col_ids_[static_cast<std::size_t>(b)];
    std::swap(col_ids_[static_cast<std::size_t>(a)], col_ids_[static_cast<std::size_t>(b)]);
    col_nrs_[static_cast<std::size_t>(id_a)] = b;
    col_nrs_[static_cast<std::size_t>(id_b)] = a;
    QWidget* editor_a = KV_editors_grid::getColEditors(a);
    QWidget* editor_b = KV_editors_grid::getColEditors(b);
    KV_editors_grid::setColEditors(a, nullptr);
    KV_editors_grid::setColEditors(b, nullptr);
    KV_editors_grid::setColEditors(a, editor_b);
    KV_editors_grid::setColEditors(b, editor_a);
    // Callers that have already put the widths in their new places pass false, or the widths would
    // be swapped twice.
    if (swap_widths) {
        const int wa = ColWidths(a), wb = ColWidths(b);
        KV_standard_grid::setColWidths(a, wb);
        KV_standard_grid::setColWidths(b, wa);
    }
    setSortColNumber(get_col_nr(sort_id));
    viewValid = valid;
    AllowRepaint();
    // The order matters: apply_fixed_cols goes back to the logical count, so a fixed align column
    // has to be set again after it.
    apply_fixed_cols();
    setAlignColId(align_id);
    if (align_fixed) setAlignColFixed(true);
}

void KV_column_grid::ColumnMoved(int from, int to) {
    if (from == to) return;
    // Builds a move from swaps with the starting place. For A B C D moved from 1 to 3, swapping 1
    // with 3 gives A D C B, and 1 with 2 gives A C D B.
    const int step = to < from ? 1 : -1;
    for (int second = to; second != from; second += step)
        ExchangeColumns(from, second, false);
}

void KV_column_grid::MoveColumn(int from, int to) {
    if (from < 0 || to < 0 || from >= ColCount() || to >= ColCount() || from == to) return;
    std::vector<int> widths;
    for (int c = 0; c < ColCount(); ++c)
        widths.push_back(ColWidths(c));
    const int moved = widths[static_cast<std::size_t>(from)];
    // After the removal, to is already the final place: 10, 20, 30, 40 moved from 1 to 3 becomes
    // 10, 30, 40, 20. ColumnMoved leaves widths alone, so they are arranged here first.
    widths.erase(widths.begin() + from);
    widths.insert(widths.begin() + to, moved);
    const bool valid = viewValid;
    viewValid = false;
    for (int c = 0; c < ColCount(); ++c)
        KV_standard_grid::setColWidths(c, widths[static_cast<std::size_t>(c)]);
    ColumnMoved(from, to);
    viewValid = valid;
    ColWidthsChanged();
}

// ---- cells

bool KV_column_grid::initCellDrawing(int col, int row, int drawState, const QRect& rect) {
    if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount() || ColWidths(col) == -1 ||
        RowHeights(row) == -1)
        return false;
    if (!KV_editors_grid::initCellDrawing(col, row, drawState, rect)) return false;
    if (!columns_ready_) return true;
    const int id = get_col_id(col);
    // Drawing code gets the id, so a moved column still finds its own data and caption.
    cellData.dataCol = id;
    if (row == 0) {
        cellData.cellType = gctHeader;
        cellData.textFormat |= KV::DT_CENTER | KV::DT_VCENTER;
        if (id >= 0 && id < static_cast<int>(Columns.size()))
            cellData.text = Columns[static_cast<std::size_t>(id)].Caption;
    }
    return true;
}

bool KV_column_grid::invokeOnSelectCellEvents(int col, int row) {
    selectCell.oldColId = getCurrentColId();
    selectCell.newColId = get_col_id(col);
    return KV_standard_grid::invokeOnSelectCellEvents(col, row);
}

bool KV_column_grid::handleArrowsChangeRow(int key) {
    // At the end of a row the arrow wraps to the first visible column of the next row, and
    // likewise backwards. In the last or first data row it returns false and leaves the key
    // unhandled.
    const int first = GetFirstVisibleCol(-1), last = GetLastVisibleCol(-1);
    if (key == Qt::Key_Right && Col() == last && getRow() < RowCount() - 1) {
        move_current(first, getRow() + 1);
        return true;
    }
    if (key == Qt::Key_Left && Col() == first && getRow() > FixedRows()) {
        move_current(last, getRow() - 1);
        return true;
    }
    return false;
}

bool KV_column_grid::SelectCell(int col, int row) {
    if (col >= 0 && col < ColCount() && ColWidths(col) == -1 && !(Options() & goRowSelect)) return false;
    if (row >= 0 && row < RowCount() && RowHeights(row) == -1) {
        // A hidden row is stepped over in the direction of travel: from row 4 onto hidden row 5
        // the target becomes 6, from 6 it becomes 4. The original request is refused, as the move
        // has been made separately.
        const int next = row < getRow() ? row - 1 : row + 1;
        if (next >= FixedRows() && next < RowCount()) move_current(col, next);
        return false;
    }
    if (!KV_editors_grid::SelectCell(col, row)) return false;
    // A screen reader follows the cell the grid moves to.
    notifyWinEvents(col, row);
    return true;
}

QString KV_column_grid::getGridTitle() const {
    const QString id = to_qstring(Id);
    if (!DocumentName.isEmpty() && !id.isEmpty()) return DocumentName + QStringLiteral(" - ") + id;
    return DocumentName.isEmpty() ? id : DocumentName;
}

// ---- layout

void KV_column_grid::ReadColumnsFromConfig() {
    if (columns_ready_ && GridsConfig != nullptr && !Id.is_empty()) GridsConfig->read_grid(*this);
}

void KV_column_grid::WriteColumnsToConfig(bool user_change) {
    if (columns_ready_ && GridsConfig != nullptr && !Id.is_empty())
        GridsConfig->write_grid(*this, user_change);
}

int KV_column_grid::getColumnIdFromString(const std::string& id) const {
    for (std::size_t i = 0; i < Columns.size(); ++i)
        if (Columns[i].Id == id) return static_cast<int>(i);
    return -1;
}

void KV_column_grid::SetColumnsToGridData(config::Grid& entry) {
    entry.AlignCol = alignColId_ == init_.align_col_id;
    entry.OneLineList = OneLineList();
    entry.Columns.clear();
    // Goes by position, so the sequence of entries is itself the stored order. The remembered
    // width is written, which gives a hidden column its real width and not -1.
    for (int c = 0; c < ColCount(); ++c) {
        const int id = get_col_id(c);
        config::Column& column = entry.Columns.add_item();
        column.Id = Columns.at(static_cast<std::size_t>(id)).Id;
        column.Width = kept_widths_[static_cast<std::size_t>(id)];
        column.Hidden = getColHidden(id);
    }
}

void KV_column_grid::addMissingColumns(config::Grid& entry) {
    for (std::size_t id = 0; id < Columns.size(); ++id) {
        if (entry.Columns.find_column(Columns[id].Id) != nullptr) continue;
        config::Column column;
        column.Id = Columns[id].Id;
        column.Width = Columns[id].Width;
        column.Hidden = Columns[id].Hidden;
        // A column unknown to the stored layout goes in at its defined place: a stored order c, a
        // with a new b of id 1 becomes c, b, a.
        entry.Columns.insert(static_cast<int>(id), column);
    }
}

void KV_column_grid::SetColumnsFromGridData(config::Grid& entry) {
    // Taken by id before the arrays change, so each editor can follow its column to the new
    // position.
    const std::vector<QWidget*> editors_by_id = saveColEditors();
    const bool valid = viewValid;
    DontUpdateView();
    setAlignColId(-1);
    addMissingColumns(entry);
    std::vector<bool> placed(static_cast<std::size_t>(ColCount()), false);
    int p = 0;
    for (int i = 0; i < entry.Columns.count() && p < ColCount();) {
        const config::Column& stored = entry.Columns.item(i);
        const int id = getColumnIdFromString(stored.Id);
        // A stored column the grid no longer defines is dropped; so is a second
        // entry for a column that already has its place.
        if (id < 0 || id >= ColCount() || placed[static_cast<std::size_t>(id)]) {
            // The next entry slides into place i, so neither i nor p advances.
            entry.Columns.erase(i);
            continue;
        }
        placed[static_cast<std::size_t>(id)] = true;
        // The column now at p moves to where id was, so both arrays stay inverse.
        const int old_nr = col_nrs_[static_cast<std::size_t>(id)];
        const int displaced = col_ids_[static_cast<std::size_t>(p)];
        const int w_p = ColWidths(p), w_old = ColWidths(old_nr);
        // With ids 0, 1, 2 and id 2 wanted at position 0, column 0 goes to position 2 and col_ids_
        // becomes 2, 1, 0. If the column is already at p, these assignments change nothing.
        col_ids_[static_cast<std::size_t>(old_nr)] = displaced;
        col_nrs_[static_cast<std::size_t>(displaced)] = old_nr;
        col_ids_[static_cast<std::size_t>(p)] = id;
        col_nrs_[static_cast<std::size_t>(id)] = p;
        // The widths are swapped along, so a -1 stays with its hidden column until the stored
        // width and visibility are applied.
        KV_standard_grid::setColWidths(old_nr, w_p);
        KV_standard_grid::setColWidths(p, w_old);
        const bool hidden = stored.Hidden;
        set_width(id, stored.Width);
        setColHidden(id, hidden);
        ++p;
        ++i;
    }
    setAlignColId(entry.AlignCol ? init_.align_col_id : -1);
    setOneLineList(entry.OneLineList);
    restoreColEditors(editors_by_id);
    // A view already frozen on entry is left for the caller to release, as when init_grid is
    // reading the layout.
    if (valid) UpdateView();
}
