// The base of every KV grid: a scroll area that holds no cell texts. Each time a
// cell is measured, drawn or copied the grid fills one GridCellData record and
// asks its owner (OnCellData) what the cell shows; on top of that come automatic
// row heights, a stretch column, the sort arrow, row checks, links and check boxes.
#pragma once

#include "controls/Cmpt_common.h"

#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtWidgets/QAbstractScrollArea>

#include <cstdint>
#include <functional>
#include <vector>

class Image_List;
class QMenu;
class QPainter;
class KV_standard_grid;

// Style flags of a cell; owners of other windows set them, so the values stay.
constexpr unsigned gcsSelected = 1;
constexpr unsigned gcsFocused = 2;
constexpr unsigned gcsFixed = 4;
constexpr unsigned gcsReadOnly = 8;
constexpr unsigned gcsEditable = 16;
constexpr unsigned gcsSpan = 32;
constexpr unsigned gcsBold = 64;
constexpr unsigned gcsError = 128;
constexpr unsigned gcsGlass = 256;
constexpr unsigned gcsTreeColumn = 512;
constexpr unsigned gcsStrikeOut = 2048;
constexpr unsigned gcsCheckBox = 4096;
constexpr unsigned gcsEditorRect = 8192;
constexpr unsigned gcsItalic = 0x4000;
constexpr unsigned gcsLink = 0x8000;
constexpr unsigned gcsMailLink = 0x10000;

// Parts of a cell to draw.
constexpr unsigned gcpText = 1;
constexpr unsigned gcpBackground = 2;
constexpr unsigned gcpBottomLine = 8;
constexpr unsigned gcpRightLine = 32;
constexpr unsigned gcpAll = 63;

// Draw states of a cell.
constexpr unsigned gdsSelected = 1;
constexpr unsigned gdsFocused = 2;
constexpr unsigned gdsFixed = 4;

enum GRID_CELL_TYPE : int {
    gctNormal = 0,
    gctHeader = 1,
    gctFixedReversed = 2,
    gctFixed = 3,
    gctEstimate = 4,
    gctChapter = 5,
    gctGroup = 6,
    gctElement = 7,
    gctCaption = 8,
    gctBrowsed = 9,
    gctComment = 10,
};

enum SORT_COL_TYPE : int { sctUp = 0, sctDown = 1, sctCount = 2 };

enum GridCheckboxButton : std::uint8_t {
    gcbNone = 0,
    gcbSpace = 1,
    gcbLeft = 2,
    gcbRight = 3,
    gcbMiddle = 4
};

// Check options: the check symbol in column 0, checked rows drawn as selected.
constexpr unsigned ucDrawCheck = 1;
constexpr unsigned ucDrawSelected = 2;

// Options of the grid (the base string grid's).
constexpr unsigned goColSizing = 1;
constexpr unsigned goRowSizing = 2;
constexpr unsigned goRowSelect = 4;
constexpr unsigned goEditing = 8;
constexpr unsigned goColMoving = 16;
constexpr unsigned goRowMoving = 32;

// A named text element: font slot and colours of one kind of cell text.
struct TEXT_ELEM {
    const char* name = "";
    std::uint32_t word = 0;
    int fontSlot = 0;
    TColor textColor = clBlack;
    TColor backColor = clWhite;
};

// One font slot with the metrics the grid measures with.
struct KV_FONT {
    QFont font;
    int height = 0;
    int charWidth = 0;
};

// Makes a slot from a font (measures its height and average character width).
KV_FONT make_kv_font(const QFont& font);

// The program's default tables (12 font slots, 20 text elements), built on first use.
const std::vector<KV_FONT>& default_grid_fonts();
const std::vector<TEXT_ELEM>& default_grid_elements();

// Stores values other than 0, 1 and 2 as 3 (no box).
std::uint8_t to_check_state(int state);

// What one cell shows; one per grid, overwritten for every cell, so a handler
// must not keep pointers into it.
struct GridCellData {
    int col = 0;
    int dataCol = 0;
    int row = 0;
    QString text;
    QString text2;
    QRect rect;
    int cellType = gctNormal;
    unsigned style = 0;
    unsigned textFormat = KV::DT_WORDBREAK;
    unsigned parts = gcpAll;
    bool forEditor = false;
    TColor textColor = clNone;
    TColor backColor = clNone;
    TColor frameColor = clNone;
    int fontSize = 0;
    std::uint8_t checkState = 0;
    bool checkEnabled = true;
    std::uint8_t checkButton = gcbNone;
    void* item = nullptr;
    TEXT_ELEM elem;
    unsigned drawState = 0;
    KV_standard_grid* grid = nullptr;

    void set_flags(unsigned bits) { style |= bits; }
    void clear_flags(unsigned bits) { style &= ~bits; }
    bool has_flag(unsigned bits) const { return (style & bits) != 0; }
    void set_editable() { style = (style & ~(gcsReadOnly | gcsEditable)) | gcsEditable; }
    void set_read_only() { style = (style & ~(gcsReadOnly | gcsEditable)) | gcsReadOnly; }
    void set_draw_flags(unsigned bits) { textFormat |= bits; }
    void clear_draw_flags(unsigned bits) { textFormat &= ~bits; }
    bool has_draw_flags(unsigned bits) const { return (textFormat & bits) == bits; }
    bool has_parts(unsigned bits) const { return (parts & bits) == bits; }
    // One caption drawn across the whole row.
    void set_row_caption(const QString& caption);
    // Span, and selected (focused with the grid's focus) in the grid's current row.
    void set_selected_state(bool current);
    // Marks a text that looks like an address as a link or an e-mail address.
    void detect_link();
};

struct TRange {
    int first = 0;
    int last = 0;
};

// Handed to OnSelectCellEx before the current cell moves. reason: 1 mouse, 2 key, 3 wheel.
struct GridSelectCell {
    int oldRow = 0;
    int oldCol = 0;
    int oldColId = 0;
    int newRow = 0;
    int newCol = 0;
    int newColId = 0;
    bool canSelect = true;
    std::uint8_t reason = 0;
    void* item = nullptr;
};

// Handed to OnCustomEditor.
struct GridEditorCell {
    int row = 0;
    int col = 0;
    int dataCol = 0;
    QString text;
    void* item = nullptr;
};

// Walks the rows to act on: the checked rows when there are any, else one row.
class GridIterator {
public:
    explicit GridIterator(KV_standard_grid& grid) : grid(&grid) {}
    ~GridIterator();
    GridIterator(const GridIterator&) = delete;
    GridIterator& operator=(const GridIterator&) = delete;

    // Without checks: row, or the current row for -1. Else the first checked row.
    int first(int row = -1);
    // The next checked row, -1 at the end (and always -1 without checks).
    int next();

    int current = 0;
    bool clearAfter = false;
    KV_standard_grid* grid;
};

// The image list and indexes (checked, unchecked, indeterminate) of cell check boxes.
struct Grid_Checkbox_Images {
    QPointer<Image_List> images;
    int checked = -1;
    int unchecked = -1;
    int indeterminate = -1;
};

class KV_standard_grid : public QAbstractScrollArea {
public:
    // The check mark of a checked row's first cell, in the cell's text style; owners draw it
    // over rows they mark themselves.
    void DrawCheckSymbol(QPainter& p, const TEXT_ELEM& elem, const QRect& r);
    explicit KV_standard_grid(QWidget* parent = nullptr);
    ~KV_standard_grid() override;

    // Class-wide switches.
    static bool touchMode;
    static int touchModeMargin;
    static bool useWinScrolling;
    static int minColumnWidth;
    static Grid_Checkbox_Images CheckboxImages;
    static const std::vector<KV_FONT>* DefaultFontTable;
    static const std::vector<TEXT_ELEM>* DefaultTextElemTable;
    static constexpr unsigned MessageCustomEditor = 0x0400 + 32;

    // The base grid's shape.
    int ColCount() const { return static_cast<int>(colWidths_.size()); }
    int RowCount() const { return static_cast<int>(rowHeights_.size()); }
    void setColCount(int count);
    void setRowCount(int count);
    int FixedCols() const { return fixedCols_; }
    int FixedRows() const { return fixedRows_; }
    void setFixedCols(int count);
    void setFixedRows(int count);
    int DefaultRowHeight() const { return defaultRowHeight_; }
    void setDefaultRowHeight(int height);
    int DefaultColWidth() const { return defaultColWidth_; }
    void setDefaultColWidth(int width);
    int GridLineWidth() const { return 1; }
    int ColWidths(int col) const { return colWidths_[static_cast<std::size_t>(col)]; }
    int RowHeights(int row) const { return rowHeights_[static_cast<std::size_t>(row)]; }
    void setRowHeights(int row, int height);
    int LeftCol() const { return leftCol_; }
    int TopRow() const { return topRow_; }
    void setLeftCol(int col);
    void setTopRow(int row);
    int Col() const { return col_; }
    void setCol(int col);
    unsigned Options() const { return options_; }
    void setOptions(unsigned options) { options_ = options; }
    // Fully visible scrolled rows and columns from TopRow and LeftCol.
    int VisibleRowCount() const;
    int VisibleColCount() const;
    // Client rectangle of a cell (empty when it is scrolled out of view).
    QRect CellRect(int col, int row) const;
    // The cells first to last of the row as one rectangle (a caption over several columns): from
    // the first of them in view when the grid is scrolled sideways past it; empty when none shows.
    QRect span_rect(int first, int last, int row) const;
    QRect BoxRect(int left, int top, int right, int bottom) const;
    // The cell under a client point; -1 for a coordinate outside the cells.
    void MouseToCell(int x, int y, int& col, int& row) const;

    // View and repaint control.
    virtual void DontUpdateView();
    virtual void UpdateView();
    virtual void DenyRepaint() { repaintAllowed = false; }
    virtual void AllowRepaint();
    virtual bool CanRepaint() const { return repaintAllowed; }
    // Every cell in view painted again at the next paint: what grid->update() would not do, as
    // the cells live on the viewport, not on the scroll area's frame.
    void Invalidate();
    virtual void InvalidateCell(int col, int row);
    virtual void InvalidateRow(int row);
    virtual void InvalidateCol(int col);
    virtual void setValidData(bool valid);
    bool isViewValid() const { return viewValid; }

    // Rows and columns.
    int getRow() const { return row_; }
    void setRow(int row);
    void SelectRow(int row);
    bool IsCurrentRowVisible() const;
    void SetCurrentRowVisible(bool centre);
    int AdjustRowNumber(int row) const;
    void setColWidths(int col, int width);
    int getColWidths(int col) const { return ColWidths(col); }
    int get_some_cols_width(int first, int end) const;
    int get_some_rows_height(int first, int end) const;
    int left_col_shift() const { return get_some_cols_width(fixedCols_, leftCol_); }
    int extra_cell_height() const { return 4; }
    int extra_cell_width(const KV_FONT& font) const { return font.charWidth / 2 * 2; }
    void adjustColumnSize(int col, int maxRows);
    int getNearestVisibleColumn(int col) const;
    int getCellsMaxWidth(int col, int maxRows);
    virtual int GetCellTextWidth(int col, int row);
    virtual int UpdateRowHeight(int row, bool forEditor);
    void CheckVisibleRowsHeight();
    void checkAllRowsHeight();
    void SetDefaultRowHeight();
    virtual void recalcAlignColSize(int width);

    // Properties with setters.
    int AlignColNumber() const { return alignColNumber_; }
    void setAlignColNumber(int col);
    int AlignColMinWidth = 0;
    // The stretching column gives way in a narrow grid, down to a few characters, so that the
    // columns after it stay whole in the view before the grid scrolls sideways (a property grid's
    // units beside its values). Off: it never goes below AlignColMinWidth.
    bool AlignColGivesWay = false;
    bool AlwaysSelectCell = false;
    bool ArrowsChangeRow = true;
    bool AutoRowHeight() const { return autoRowHeight_; }
    void setAutoRowHeight(bool on);
    bool AutoSize() const { return autoSize_; }
    void setAutoSize(bool on);
    bool BlockFirstRow = false;
    KV_Colors& Colors() { return colors_; }
    void setColors(const KV_Colors& colors) { colors_.Assign(colors); }
    bool DblClickAdjustColumnSize = false;
    bool HighlightCurrentRow = false;
    bool OneLineList() const { return oneLineList_; }
    void setOneLineList(bool on);
    QMenu* PopupMenu = nullptr;
    QMenu* PopupMenuHead = nullptr;
    int SortColNumber() const { return sortColNumber_; }
    void setSortColNumber(int col);
    SORT_COL_TYPE SortColType() const { return sortColType_; }
    void setSortColType(SORT_COL_TYPE type);
    bool UseChecks() const { return useChecks_; }
    void setUseChecks(bool on);
    unsigned UseChecksOptions = 0;

    // Font slots and text elements (owned by someone else).
    void set_tables(const std::vector<KV_FONT>* fonts, const std::vector<TEXT_ELEM>* elems);
    const KV_FONT& font_slot(int index) const;
    const TEXT_ELEM& text_elem(int index) const;
    static int getTextElemIndex(int cellType);
    const KV_FONT& GetKvFont(int cellType) const {
        return font_slot(text_elem(getTextElemIndex(cellType)).fontSlot);
    }
    const KV_FONT& getGrayedFont() const { return font_slot(text_elem(18).fontSlot); }

    // Cells.
    unsigned GetCellState(int col, int row);
    QString GetCellText(int col, int row);
    void CopyCellToClipboard(int col, int row);
    void CopyActiveCellToClipboard() { CopyCellToClipboard(col_, row_); }
    void GetCellFromCursor(int& col, int& row) const;
    void getCellFromCursor(int& col, int& row) const { MouseToCell(lastHit_.x(), lastHit_.y(), col, row); }
    void ResetLastMouseHitPoint(int x, int y) { lastHit_ = QPoint(x, y); }
    int GetMouseDownRow() const { return mouseDownRow; }
    void NotCheckMouseUp() { mouseDownRow = -1; }
    void InvokeCustomEditor(const GridCellData& cell);
    void invokeOnLinkClickEvent(int col, int row);
    void invokeOnCheckboxClickEvent(int col, int row, int button);
    bool getHasVerticalScroll() const;
    bool isMetering() const { return meterCount > 0; }
    // Fills cellData for a cell; false when the grid refuses the cell.
    bool getCellData(int col, int row, bool forEditor, int drawState, const QRect& rect);
    int getGridDrawState(int col, int row) const;
    const GridCellData& cell_data() const { return cellData; }

    // Row checks.
    virtual bool checkRow(int row, bool checked);
    virtual bool getChecks(int row) const;
    void setChecks(int row, bool checked);
    bool IsChecked() const { return checkCount > 0; }
    int CheckCount() const { return checkCount; }
    void CheckAll();
    void ClearChecks();
    void SetCheckOnly(int row);
    void SetCheckAdd(int row);
    void SetCheckUpTo(int row);
    bool toggleChecks = false;

    // Events.
    std::function<void(KV_standard_grid* sender, GridCellData& cell)> OnCellData;
    std::function<void(KV_standard_grid* sender, QPainter& canvas, const QRect& rect, GridCellData& cell,
                       bool& defaultDrawing)>
        OnCellDrawBackground;
    std::function<void(KV_standard_grid* sender, QRect& rect, GridCellData& cell)> OnCellTextRect;
    std::function<void(KV_standard_grid* sender, QPainter& canvas, const QRect& rect, GridCellData& cell)>
        OnCellFinish;
    std::function<void(KV_standard_grid* sender, int row, int& height)> OnDrawCellSetRowHeight;
    std::function<void(KV_standard_grid* sender)> OnColSizeChanged;
    std::function<void(KV_standard_grid* sender)> OnRowSizeChanged;
    std::function<void(KV_standard_grid* sender, TRange range)> OnCheckChanged;
    std::function<void(KV_standard_grid* sender, int row, bool oldState)> OnCheckRowChanged;
    std::function<void(KV_standard_grid* sender, int col, int row)> OnClickHead;
    std::function<void(KV_standard_grid* sender, int col, int row)> OnDblClickHead;
    std::function<void(KV_standard_grid*sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                       int y)>
        OnBeforeMouseDown, OnBeforeMouseUp, OnAfterMouseUp;
    std::function<void(KV_standard_grid* sender, const GridCellData& cell)> OnCheckboxClick;
    std::function<void(KV_standard_grid* sender, QPainter& canvas, int x, int y, const GridCellData& cell,
                       bool& defaultDrawing)>
        OnDrawCheckbox;
    std::function<void(KV_standard_grid* sender, const GridCellData& cell, const QString& link)> OnLinkClick;
    std::function<void(KV_standard_grid* sender, GridSelectCell& select)> OnSelectCellEx;
    std::function<void(KV_standard_grid* sender, int col, int row, bool& canSelect)> OnSelectCell;
    std::function<void(KV_standard_grid* sender, GridEditorCell& cell)> OnCustomEditor;
    std::function<void(KV_standard_grid* sender)> OnDblClick;

    GridSelectCell selectCell;
    GridEditorCell editorCell;

protected:
    // Hooks of the derived grids (kept in this order).
    virtual bool initCellDrawing(int col, int row, int drawState, const QRect& rect);
    virtual void initCellSelecting(int col, int row);
    virtual void drawCellBackground(QPainter& p);
    virtual void finishCellDrawing(QPainter& p);
    virtual void invokeCellDataEvent();
    virtual bool handleArrowsChangeRow(int key);
    virtual bool invokeOnSelectCellEvents(int col, int row);
    virtual int calculateCellHeight(const QString& text, int fontSlot);
    virtual int calculateCellWidth(const QString& text, int fontSlot);
    // Asked before the current cell moves.
    virtual bool SelectCell(int col, int row);
    // The user has finished sizing a column.
    virtual void ColWidthsChanged();

    // Input as the grid's handlers see it: Windows buttons, shift state and client coordinates.
    virtual void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    virtual void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    virtual void DblClick(int x, int y);
    virtual void KeyDown(int key, Qt::KeyboardModifiers shift);
    virtual void KeyPress(QChar ch);
    // The base grid's own key handling: moves the current cell.
    void base_key_down(int key, Qt::KeyboardModifiers shift);
    // Moves the current cell when SelectCell allows; true when it moved.
    bool move_current(int col, int row);

    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

    void updateColsRowsSizes(int width);
    // Selection event for a cell, and the focus event too while the grid has the focus.
    void notifyWinEvents(int col, int row);
    // Focus event for the current cell.
    void notifyFocusEvent();
    void countsChanged(int old_rows);
    void updateScrollBars();
    // Draws one cell into the shared buffer and copies it onto the grid.
    void drawCell(QPainter& grid_painter, int col, int row, int drawState, const QRect& rect);
    void drawCellText(QPainter& p);
    void drawCellFrame(QPainter& p);
    void drawCellCheckbox(QPainter& p);
    void drawSortArrow(QPainter& p);
    void DrawCellText(QPainter& p, const QString& text, unsigned format, const TEXT_ELEM& elem,
                      const QRect& r);
    void DrawGlassCellBackground(QPainter& p, const QRect& r, TColor c);
    void updateFontsAndColors();
    int findRowHeight(int col, int row, bool forEditor);
    void customPaint(QPainter& p, const QRect& update_rect);
    void paintBlock(QPainter& p, int first_col, int first_row, int x0, int y0, const QRect& clip, bool fixed);
    bool isHighlightedCell(int col, int row) const;
    bool inSizingZone(int x, int y, int& sizing_col) const;

    bool viewValid = false;
    bool repaintAllowed = true;
    bool paintOff = false;
    bool winEventsOff = false;
    bool drawingCell = false;
    int meterCount = 0;
    bool alignColAtMin = false;
    int mouseDownRow = -1;
    bool ignoreMouseUp = false;
    int lastRow = 0;
    std::vector<bool> checks;
    int checkCount = 0;
    int checkAnchor = 0;

    GridCellData cellData;
    QRect cellRect;
    QRect textRect;
    QFont canvasFont_;
    TColor textColor_ = clBlack;
    TColor backColor_ = clWhite;
    TColor fixedHi = clWhite;
    TColor fixedLo = clSilver;

private:
    void colors_changed();

    std::vector<int> colWidths_;
    std::vector<int> rowHeights_;
    int fixedCols_ = 1;
    int fixedRows_ = 1;
    int defaultRowHeight_ = 24;
    int defaultColWidth_ = 64;
    int leftCol_ = 1;
    int topRow_ = 1;
    int col_ = 1;
    int row_ = 1;
    // The part of a wheel notch not yet scrolled (touchpads and fine wheels send pieces of one).
    int wheel_rest_ = 0;
    unsigned options_ = goColSizing;
    int alignColNumber_ = -1;
    bool autoRowHeight_ = true;
    bool autoSize_ = false;
    bool oneLineList_ = false;
    int sortColNumber_ = -1;
    SORT_COL_TYPE sortColType_ = sctDown;
    bool useChecks_ = true;
    KV_Colors colors_;
    const std::vector<KV_FONT>* fonts_ = nullptr;
    const std::vector<TEXT_ELEM>* elems_ = nullptr;
    QPoint lastHit_;
    int sizingCol_ = -1;
    int sizingStartX_ = 0;
    int sizingStartWidth_ = 0;
    bool scrollSync_ = false;
};
