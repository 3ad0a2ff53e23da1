// The grid that knows its columns as objects: every column has a stable id apart
// from the place it is shown at, so columns can be moved, hidden and shown again
// while the program addresses them by id, and the layout of each named grid is
// kept in the grid layout settings.
#pragma once

#include "controls/Kv_editors_grid.h"

#include <QtCore/QBasicTimer>
#include <QtCore/QPointer>

#include "platform/unicode_string.h"

#include <string>
#include <vector>

// Asks where to export a grid: the file, whether the CSV filter (index 2) was
// chosen and whether the file is to be opened afterwards. False when cancelled.
class KV_save_dialog {
public:
    virtual ~KV_save_dialog() = default;
    virtual bool Execute(const QString& proposed_name, const QString& folder, QString& file_name,
                         int& filter_index, bool& open_after) = 0;
};

class Image_List;
class QMenu;

namespace config {
class Grid;
class GridsConfig;
} // namespace config

struct KV_column {
    std::string Id;
    QString Caption;
    QString Mask;
    int Width = 0;
    bool Hidden = false;
    bool Disabled = false;
    bool Align = false;
    bool Hint = false;
    QWidget* Editor = nullptr;
    bool Visible = true;
    int Tag = 0;
};

using KV_columns = std::vector<KV_column>;

struct INIT_GRID {
    int col_count = 0;
    int row_count = 0;
    int align_col_id = -1; // -2: every column flagged Align shares the free width
    int fixed_cols = 0;
    int fixed_rows = 0;
    char name[128] = {};
    int tree_col_id = 0;
    bool header_margin = false;
};

struct GRID_COLUMN {
    const char* id = "";
    const char16_t* caption = u"";
    const char16_t* mask = u"";
    int width = 0;
    bool hidden = false;
};

class KV_column_grid : public KV_editors_grid {
public:
    explicit KV_column_grid(QWidget* parent = nullptr);
    // Stores the layout.
    ~KV_column_grid() override;

    static config::GridsConfig* GridsConfig;
    static bool EnableColumnLocalization;
    static bool EnableAccessibility;
    static bool EnableExport;

    // Set-up from the two records: columns are defined, the stored layout applied.
    void init_grid(const INIT_GRID& init, const GRID_COLUMN* columns);
    void init_grid(const INIT_GRID& init, bool keep_view_frozen);
    // Sets the count and the identity order (discarding any reordering).
    void setColCount(int count);
    int getColCount() const { return ColCount(); }
    const INIT_GRID& init_record() const { return init_; }
    bool columnsReady() const { return columns_ready_; }

    // Ids and visible indexes.
    int get_col_id(int index) const;
    int get_col_nr(int id) const;
    int getCurrentColId() const { return get_col_id(Col()); }
    void setCurrentColId(int id) { setCol(get_col_nr(id)); }
    int getSortColId() const { return get_col_id(SortColNumber()); }
    void setSortColId(int id) { setSortColNumber(get_col_nr(id)); }
    int getAlignColId() const { return alignColId_; }
    void setAlignColId(int id);
    int GetFirstVisibleCol(int id) const;
    int GetLastVisibleCol(int id) const;
    static int get_visible_col_nr(const KV_column_grid& grid, int n);

    // Widths and visibility (indexes are visible indexes, ids column ids).
    void setColWidths(int index, int width);
    void set_width(int id, int width);
    int kept_width(int id) const { return kept_widths_.at(static_cast<std::size_t>(id)); }
    bool getColHidden(int id) const;
    void setColHidden(int id, bool hide);
    void ColDisable(int id, bool hide);
    void ColEnable(int id, bool hide);
    bool getRowHidden(int row) const { return RowHeights(row) == -1; }
    void setRowHidden(int row, bool hide);
    // The logical count of fixed columns (hidden columns right behind it join them).
    void setFixedCols(int count);
    int logicalFixedCols() const { return logicalFixedCols_; }
    bool getAlignColFixed() const;
    void setAlignColFixed(bool on);
    int FindColWidth(const QString& mask, const QString& caption, int extra);
    // Widens each shown column narrower than its caption (and extra pixels) so that its header
    // reads whole; the align columns, which share what the others leave, keep their widths.
    void fit_column_captions(int extra);
    // With align id -2 every column flagged Align shares the free width.
    void recalcAlignColSize(int width) override;

    // In-cell editors by column id; they stay with their columns when these move.
    QWidget* getColEditors(int id) const;
    void setColEditors(int id, QWidget* control);
    std::vector<QWidget*> saveColEditors() const;
    void restoreColEditors(const std::vector<QWidget*>& saved);
    void assignEditorsFromColumns();
    QWidget* getEditorForCell(int col, int row) override;
    // May replace the editor of a cell.
    std::function<void(KV_column_grid* sender, int col_id, int row, QWidget*& editor)> OnGetEditor;

    // Reordering.
    void ExchangeColumns(int a, int b, bool swap_widths);
    // The user moved the column at from to to (the widths moved with it).
    void ColumnMoved(int from, int to);
    // Moves a column as a header drag does: its width goes along, then ColumnMoved.
    void MoveColumn(int from, int to);

    // Rows dragged from data cells (option goRowMoving). The grid holds no cell
    // data: it moves the row heights and tells the owner through OnRowMoved.
    bool BeginRowDrag(int origin, int destination, QPoint point);
    bool EndRowDrag(int origin, int destination, QPoint point);
    bool isRowMoving() const { return rowMoving_; }
    int rowMoveIndex() const { return moveIndex_; }
    using Row_Drag_Event = std::function<void(KV_column_grid* sender, int from, int to, QPoint point, bool& can)>;
    Row_Drag_Event OnCanDragRow;
    Row_Drag_Event OnCanDropRow;
    std::function<void(KV_column_grid* sender, int from, int to)> OnRowMoved;

    // Layout.
    void ReadColumnsFromConfig();
    void WriteColumnsToConfig(bool user_change = true);
    void SetColumnsToGridData(config::Grid& entry);
    void SetColumnsFromGridData(config::Grid& entry);
    void addMissingColumns(config::Grid& entry);
    int getColumnIdFromString(const std::string& id) const;

    QString getGridTitle() const;
    void SetDocumentNameFromFileName(const QString& path);

    // Export. ExportToCsv throws EFileError when the file cannot be written;
    // ExportToXls reports a failure to the user and returns false.
    void ExportGridToFile();
    bool ExportToXls(const QString& file_name);
    void ExportToCsv(const QString& file_name);
    void exportCsvContent(QStringList& lines);
    static KV_save_dialog* SaveDialog;
    QString ExportFolder;
    std::function<void(KV_column_grid* sender, QStringList& lines)> OnExportCsv;

    // The column-menu button in the top-left cell and the grid menu it opens.
    bool ShowButtonAndMenu() const { return showButtonAndMenu_; }
    void setShowButtonAndMenu(bool show);
    int ButtonWidth() const { return buttonWidth_; }
    void setButtonWidth(int width);
    bool getIsMenuButtonDown() const { return menuButtonDown_; }
    bool pointInMenuButtonRect(int x, int y) const;
    void popupGridMenu();
    QMenu* grid_menu() const { return gridMenu_; }
    void setMenuColsVisible(bool visible);
    bool getMenuColsVisible() const;
    // The grid menu's commands.
    void executeColumnDialog();
    void set_to_default();
    void switchOneLineList();
    void AdjustAllColSizes(int flag);
    static Image_List* Images;
    std::function<void(KV_column_grid* sender)> OnBeforePopupGridMenu;
    std::function<void(KV_column_grid* sender)> OnColumnDialogClose;

    KV_columns Columns;
    UnicodeString Id;
    QString DocumentName;
    std::function<void(KV_column_grid* sender)> OnOneLineListChanged;

protected:
    bool initCellDrawing(int col, int row, int drawState, const QRect& rect) override;
    void invokeCellDataEvent() override;
    void finishCellDrawing(QPainter& p) override;
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    // The grid menu's items, in the order of their meaning.
    virtual void createMenuItems();
    void menuItemClick(int position);
    bool invokeOnSelectCellEvents(int col, int row) override;
    bool handleArrowsChangeRow(int key) override;
    bool SelectCell(int col, int row) override;
    void ColWidthsChanged() override;
    void timerEvent(QTimerEvent* e) override;

private:
    void reset_arrays();
    void apply_fixed_cols();
    int header_drag_target(int x) const;
    bool may_start_row_drag(QMouseEvent* e);
    void start_row_drag(QPoint point);
    void follow_row_drag(int y);
    void drop_row(QPoint point);
    void move_row(int from, int to);
    void paint_row_move_mark();

    bool showButtonAndMenu_ = true;
    int buttonWidth_ = 15;
    bool menuButtonDown_ = false;
    QMenu* gridMenu_ = nullptr;
    bool exportEnabled_ = true;
    // A header press that may become a column drag: the pressed column, the
    // press point, and the column it would land on (-1 while not dragging).
    int dragCol_ = -1;
    int dragStartX_ = 0;
    int dragTarget_ = -1;
    // The last press for row dragging: its vertical position and cell; and
    // while a row is moved, the row it would land on and the scroll timer.
    int pressY_ = 0;
    int pressCol_ = -1;
    int pressRow_ = -1;
    bool rowMoving_ = false;
    int moveFrom_ = -1;
    int moveIndex_ = -1;
    QBasicTimer moveTimer_;

    INIT_GRID init_;
    bool columns_ready_ = false;
    int logicalFixedCols_ = 0;
    int alignColId_ = -1;
    std::vector<int> col_ids_;
    std::vector<int> col_nrs_;
    std::vector<int> kept_widths_;
};
