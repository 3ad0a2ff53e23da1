// The planning chart: a grid part on the left (columns of text cells, one row per
// visible node of a tree) and a time axis on the right, where each row shows its
// works as bars, milestones and summary bars on day columns, with dependency links,
// date markers, a period marker and a working-day calendar in the header. The chart
// keeps no plan of its own: rows, works, links, cells and working days are asked of
// the owner through events, and what the user does is reported back through events.
#pragma once

#include "controls/Cmpt_common.h"
#include "controls/image_list.h"
#include "core/smp_tree.h"

#include <QtCore/QPointer>
#include <QtGui/QFont>
#include <QtGui/QPixmap>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QMenu>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

// Only pointers to these Qt classes are held here, so declaring them is enough and files that
// include this header do not pull in their headers.
class QDateEdit;
class QLineEdit;
class QTimer;

// A node of the chart's rows: a tree node with a key by which its row is found again
// after the owner rebuilt its tree (0 = none).
class Smp_Node_Ex : public Smp_Node {
public:
    std::int32_t Key = 0;
};

namespace KV {

class TPlan;
class TRows;
class TRow;

// The values are bits, combined with | into one byte: 1 | 2 = 3 asks for both works and links, 0
// for neither. A new option needs the next free power of two, 4.
enum TOption : std::uint8_t { opDrawWorks = 1, opDrawLinks = 2 };
enum TEditorType : std::uint8_t { etNone, etText, etMultiLine, etNumber, etDateTime, etBool };
// The values 0 and 1 match the start and end codes returned by NearestEnd and HitWork. Their codes
// 2 and 3 have no link type, so rule those out before converting a result to this enum.
enum TLinkType : std::uint8_t { ltStart, ltStop };

// A (left, top, right, bottom) rectangle with the right and bottom edges excluded.
inline QRect ltrb(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

// All value fields exist side by side and Kind says which one counts. A Date of 0 or an unchecked
// Checked is also the default, so the fields alone cannot tell whether a value was set.
struct TEditorValue {
    explicit TEditorValue(TEditorType kind = etNone) : Kind(kind) {}
    // Values of different kinds differ; otherwise the field of the kind decides.
    bool Differs(const TEditorValue& other) const;

    TEditorType Kind;
    QString Text;
    std::int32_t Number = 0;
    double Date = 0;
    bool Checked = false;
};

class TColumn;

// A cell is a short-lived value, not stored per row and column: PrepareCell returns it by value
// and OnCellSetData gets it by reference to fill in. It inherits the editor value, so the content
// shown and the content edited share the same fields.
struct TCell : TEditorValue {
    // Each flag is a single bit so that they combine in Flags. The highest, 256, does not fit in
    // eight bits, which is why the type is 16 bits wide.
    enum Flag : std::uint16_t {
        cfText = 1,
        cfBackground = 2,
        cfOwnerBackground = 4,
        cfFrame = 8,
        cfHeader = 32,
        cfFocused = 64,
        cfCurrentRow = 128,
        cfReadOnly = 256
    };
    TColumn* Column = nullptr;
    TRow* Row = nullptr;
    QRect Rect;
    TColor TextColor = 0;
    TColor BackColor = 0xFFFFFF;
    unsigned Format = 0;
    bool Bold = false;
    bool Italic = false;
    // A fresh cell has text, background and frame switched on: 1 + 2 + 8 = 11. Code that assigns
    // Flags instead of or-ing into it loses these defaults.
    std::uint16_t Flags = cfText | cfBackground | cfFrame;
};

class TColumns;

// Columns are owned by TColumns and deleted through a TColumn pointer, so a derived column with
// its own AutoSize relies on the virtual destructor. TColumns is a friend and may write the
// private fields without going through the setters.
class TColumn {
public:
    // The id has no setter, while the index changes when columns are moved. Refer to a column by
    // id wherever the reference must survive reordering.
    TColumn(TColumns* owner, int id) : owner_(owner), id_(id) {}
    virtual ~TColumn() = default;

    int Id() const { return id_; }
    // No index is stored in the column, so it has to be derived from the owner's list and changes
    // whenever columns are added, moved or deleted before this one.
    int Index() const;
    void setIndex(int index);
    const QString& Caption() const { return caption_; }
    void setCaption(const QString& caption);
    const QString& Mask() const { return mask_; }
    void setMask(const QString& mask);
    int Width() const { return width_; }
    void setWidth(int width);
    bool DrawTree() const { return draw_tree_; }
    void setDrawTree(bool on);
    bool Visible() const { return visible_; }
    void setVisible(bool on);
    QString GetDisplayName() const { return caption_; }
    // Width from the caption and the mask, or the fixed width when one is set.
    virtual void AutoSize();
    TColumn* NextVisible() const;
    TColumn* PrevVisible(bool from_zero) const;

    // Holds the position found by the last TColumns::Update, so it is out of date after a change
    // of width, order or visibility until that runs again.
    int Left = 0;
    int FixedWidth = 0;
    bool DefaultVisible = true;
    TEditorType Editor = etNone;
    // The value -1 stands for no linked column, because 0 can denote a real one.
    int LinkedColumn = -1;

private:
    friend class TColumns;
    TColumns* owner_;
    int id_;
    QString caption_;
    QString mask_;
    int width_ = 64;
    bool draw_tree_ = false;
    bool visible_ = true;
};

// Holds the columns in display order and owns them. Each sits in its own heap block, so moving or
// adding columns leaves existing TColumn pointers valid; only deletion ends them.
class TColumns {
public:
    explicit TColumns(TPlan* plan) : plan_(plan) {}

    TColumn& Add();
    void Delete(int index);
    void Clear();
    int Count() const { return static_cast<int>(items_.size()); }
    // A negative index becomes a huge unsigned number in the cast, so at() throws
    // std::out_of_range for -1 just as for an index past the end.
    TColumn& Items(int index) const { return *items_.at(static_cast<std::size_t>(index)); }
    int IndexOf(const TColumn* column) const;
    void Move(int from, int to);
    TColumn* FindId(int id) const;
    // The unique_ptr items rule out a plain copy of this class, so Assign is the way to take over
    // another set of columns.
    void Assign(const TColumns& source);
    TColumn* FirstVisible(bool from_zero) const;
    TColumn* LastVisible(bool from_zero) const;
    // Places the visible columns side by side and sums their widths.
    void Update();
    void ShowColumnDialog();
    // Writes index, width and visibility of every column by id under the value name.
    void SaveLayout(const QString& value_name) const;
    TPlan* Plan() const { return plan_; }

    // Result of Update, stale until it runs after a change to the columns.
    int TotalWidth = 0;
    int HeaderHeight = 50;
    int MinWidth = 15;
    int FirstNavigable = 1;

private:
    TPlan* plan_;
    std::vector<std::unique_ptr<TColumn>> items_;
    // Kept apart from the item count so that ids stay distinct after a deletion. With ids 0, 1 and
    // 2, deleting 1 leaves two items, and using the count as the next id would give 2 a second
    // time.
    int next_id_ = 0;
};

struct TWork {
    std::int32_t Start = 0;
    std::int32_t End = 0;
    TColor Color = 0x00C0A060;
    std::uint8_t Kind = 0; // 0 work, 1 summary bar
    // The work's way to the chart runs through Row, then Rows, then Plan, so this must be set
    // before anything that needs the chart, such as Invalidate.
    TRow* Row = nullptr;
    std::int32_t Id = 0;
    std::uint32_t Data = 0;
    std::int32_t EarliestStart = 0;
    std::int32_t LatestEnd = 0;
    bool Critical = false;

    // Being a milestone is derived, not stored. Start 12 and End 12 is one, and shifting both ends
    // by the same offset keeps it so; changing one end alone turns it into a bar.
    bool milestone() const { return Start == End; }
    // The bar's rectangle moved by offset days.
    QRect Rect(int offset) const;
    void Invalidate() const;
};

class TRow {
public:
    // Belongs to the owner's tree, not to the row. When the tree is rebuilt the pointer is no
    // longer usable, and the rows must be built anew.
    Smp_Node_Ex* Node = nullptr;
    TRows* Rows = nullptr;
    // Works are stored by value, so adding one may relocate the others. Pointers such as the
    // selected work or TLinkEnd::Work may be taken only once the row's list is complete, and they
    // end when it changes.
    std::vector<TWork> Works;
    int Index = 0;

    TWork* WorkAt(int x);
    // The end of a work nearest to x: 0 start, 1 end, 3 none.
    int NearestEnd(int x, bool only_selected, int& distance, TWork*& work);
    // 0 start, 1 end, 2 inside, 3 none; purpose 0 plain, 1 the selected work, 2 link target.
    int HitWork(int x, int purpose, TWork*& work);
    bool HasPlainWork() const;
    int Top() const;
    void InvalidateFull() const;
    void InvalidateChart() const;
};

// Lets one set of scrolling code serve both directions: the limits come from the virtual getters,
// and Bar tells which scroll bar belongs to the range. First and Last are day numbers for one
// range and row indexes for the other.
class TRange {
public:
    explicit TRange(TPlan* plan, int bar) : Plan(plan), Bar(bar) {}
    virtual ~TRange() = default;
    virtual void Update() = 0;
    virtual int GetMin() const = 0;
    virtual int GetMax() const = 0;
    virtual void SetMin(int v) = 0;
    virtual void SetMax(int v) = 0;
    // Unlike its neighbours this has a body of its own, which both TDays and TRows use unchanged.
    virtual void SetFirst(int v);
    void UpdateScrollBar();
    // Code 0 line back, 1 line on, 2 page back, 3 page on, 4 and 5 to position, 6 start, 7 end.
    void Scroll(int position, int code);

    int First = 0;
    int Last = 0;
    TPlan* Plan;
    int Bar; // 0 days, 1 rows
    int Step = 1;
};

class TDays : public TRange {
public:
    explicit TDays(TPlan* plan) : TRange(plan, 0) {}
    void Update() override;
    int GetMin() const override { return MinDay; }
    int GetMax() const override { return MaxDay; }
    void SetMin(int v) override;
    void SetMax(int v) override;
    // The scroll step doubles as the scale: with Step at 7, one unit on the axis stands for seven
    // days. Changing Step therefore alters the scale as well as the scrolling.
    int DaysPerUnit() const { return Step; }

    int UnitWidth = 19;
    int Gap = 20;
    int MinDay = 0;
    int MaxDay = 0;
    std::uint8_t Zoom = 1;
};

// The vertical range, which also owns the rows. Its limits follow from the number of rows instead
// of being stored.
class TRows : public TRange {
public:
    explicit TRows(TPlan* plan) : TRange(plan, 1) {}
    void Update() override;
    int GetMin() const override { return 0; }
    // The limit is one past the last index: ten rows give 10 while the last row is 9. With no rows
    // it equals the minimum, 0.
    int GetMax() const override { return Count(); }
    // The setters do nothing on purpose, since adding and clearing rows is what changes the
    // limits.
    void SetMin(int) override {}
    void SetMax(int) override {}

    // The returned reference stays valid while further rows are added, because every row has its
    // own heap block; Clear ends it.
    TRow& Add(Smp_Node_Ex* node);
    void Clear();
    int Count() const { return static_cast<int>(rows_.size()); }
    TRow& operator[](int i) const { return *rows_.at(static_cast<std::size_t>(i)); }

    int RowHeight = 24;
    int RowInset = 4;
    // Finds a row's index from its node. Use find() for a lookup: operator[] would insert a
    // missing node with 0, which is the index of a real row. Keys are addresses, so the entries
    // mean something only while the tree they came from exists.
    std::unordered_map<const Smp_Node_Ex*, int> NodeIndex;

private:
    // Works, cells and the chart's current and hint rows point at these objects. Clearing the list
    // invalidates all such pointers, so they must be reset along with it.
    std::vector<std::unique_ptr<TRow>> rows_;
};

struct TLinkEnd {
    TLinkType Type = ltStop;
    std::int32_t Day = 0;
    // The value -1 means no row, as 0 is the first one.
    std::int32_t Row = -1;
    std::uint32_t Data = 0;
    // Points into a row's Works and is not owned, so a link must not be used after the rows it was
    // built on are cleared or refilled.
    TWork* Work = nullptr;
};

struct TLink {
    TLinkEnd First;
    TLinkEnd Second;
    std::int32_t Lag = 0;
    TColor Color = 0x00505050;
    bool Selected = false;
    bool Error = false;
    TPlan* Plan = nullptr;
    bool SameRow = false;
    bool Critical = false;
    bool ShowNonWorking = false;

    void SetSelected(bool on);
    void Invalidate() const;
    TColor color() const;
    QRect IconRect(bool at_first) const;
    // The route of the link's line: 0, 1 or 2.
    int Route() const;
};

// Owns the links one by one on the heap, so the clicked link and the link buttons can keep
// pointers while more links are added.
class TLinks {
public:
    explicit TLinks(TPlan* plan) : plan_(plan) {}
    int Count() const { return static_cast<int>(links_.size()); }
    TLink& Item(int i) const { return *links_.at(static_cast<std::size_t>(i)); }
    // Takes the link over.
    TLink& Add(std::unique_ptr<TLink> link);
    // Destroys the links, so the chart's clicked link and the link buttons must not be followed
    // afterwards.
    void Clear();
    void Select(const TWork* work);

private:
    TPlan* plan_;
    std::vector<std::unique_ptr<TLink>> links_;
};

struct TLinkButton {
    QRect Rect;
    TLink* Link = nullptr;
};

// Screen areas that lead back to a link. The rectangles are pixel positions, so they fit only the
// picture they were recorded for and have to be cleared and added again when it shifts.
class TLinkButtons {
public:
    // The braces fill TLinkButton in field order, rectangle first, although the parameters come
    // the other way round. Reordering the fields of the struct breaks this line.
    void Add(TLink* link, const QRect& rect) { buttons_.push_back({rect, link}); }
    void Clear() { buttons_.clear(); }
    TLink* Find(int x, int y) const;
    int Count() const { return static_cast<int>(buttons_.size()); }

private:
    std::vector<TLinkButton> buttons_;
};

struct TDateLabel {
    TColor Color = 0;
    double Date = 0;
};

// Joins the columns, days, rows and links into one widget and translates between pixels, days and
// rows. Those parts keep a pointer back to it, so the chart must outlive them; holding them as
// members ensures that.
class TPlan : public QAbstractScrollArea {
public:
    using TCellSetDataEvent = std::function<void(TPlan& sender, TCell& data)>;
    using TGetWorksEvent = std::function<void(TPlan& sender, TRow& row)>;
    using TGetLinksEvent = std::function<void(TPlan& sender, TLinks& links)>;
    using TGetNodeVisibleEvent = std::function<void(TPlan& sender, Smp_Node_Ex* node, bool& visible)>;
    using TSetLinkEvent =
        std::function<void(TPlan& sender, TWork* first, TLinkType first_type, TWork* second, TLinkType second_type)>;
    using TMoveWorkEvent = std::function<void(TPlan& sender, TWork* work, int offset)>;
    using TSelectWorkEvent = std::function<bool(TPlan& sender, TWork* work)>;
    using TSelectCellEvent = std::function<bool(TPlan& sender, TRow* row, TColumn* column)>;
    using TCanSortColEvent = std::function<bool(TPlan& sender, int day)>;
    using TTreeSignEvent = std::function<void(TPlan& sender, Smp_Node_Ex* node)>;
    using TEditorExit = std::function<bool(TPlan& sender, TRow* row, TColumn* column, const TEditorValue& value)>;
    using TDrawBackgroundEvent = std::function<void(TPlan& sender, QPainter& canvas, const QRect& rect, const TCell& cell)>;

    // Only one mouse gesture can be active at a time, and the mode tells which of the gesture
    // fields further down are meaningful.
    enum Mouse_Mode : std::uint8_t { mmNone, mmLink, mmMove, mmResize, mmColumnMove, mmDayHint, mmPan };

    explicit TPlan(QWidget* parent = nullptr);
    ~TPlan() override;

    // ---- settings
    KV_Colors& Colors() { return colors_; }
    // Copies into the existing object, so a reference obtained earlier from Colors() still refers
    // to the colours in use.
    void setColors(const KV_Colors& colors) { colors_.Assign(colors); }
    TColumns& Columns() { return columns_; }
    std::uint8_t Options() const { return options_; }
    void setOptions(std::uint8_t options);
    Image_List* Images() const { return images_; }
    void setImages(Image_List* images);
    Image_List* CheckImages() const { return check_images_; }
    void setCheckImages(Image_List* images);
    // The slot numbers here and in the setters below must agree, pair by pair. They run from 0 to
    // 4, the full size of image_index_, so a further image needs a longer array with its own -1
    // default.
    int LinkImage() const { return image_index_[0]; }
    int PinImage() const { return image_index_[1]; }
    int CheckedImage() const { return image_index_[2]; }
    int UnCheckedImage() const { return image_index_[3]; }
    int DeadlineImage() const { return image_index_[4]; }
    void setLinkImage(int i) { set_image_index(0, i); }
    void setPinImage(int i) { set_image_index(1, i); }
    void setCheckedImage(int i) { set_image_index(2, i); }
    void setUnCheckedImage(int i) { set_image_index(3, i); }
    void setDeadlineImage(int i) { set_image_index(4, i); }

    // QPointer turns null when a menu is destroyed elsewhere, so each must be tested before it is
    // shown. The chart does not own them.
    QPointer<QMenu> PopupWork, PopupLink, PopupPlan, PopupDays, PopupGrid;
    double StartDate = 0;
    bool NumberedLabels = true;
    std::vector<TDateLabel> DateMarkers;
    int PeriodFirst = 5;
    int PeriodLast = 15;
    TColor PeriodColor = rgb_color(145, 208, 79);
    bool ShowPeriod = false;
    bool ReadOnly = false;
    QString LayoutValueName;

    TDays& Days() { return days_; }
    TRows& Rows() { return rows_; }
    TLinks& Links() { return links_; }
    TLinkButtons& LinkButtons() { return link_buttons_; }

    // ---- events
    TCellSetDataEvent OnCellSetData;
    // Each event holds a single handler, and assigning a new one replaces the old. Calling an
    // empty std::function throws std::bad_function_call, so every call needs a test first, and
    // events that return bool need a chosen answer for the unset case.
    TGetWorksEvent OnGetWorks;
    TGetLinksEvent OnGetLinks;
    TGetNodeVisibleEvent OnGetNodeVisible;
    TSetLinkEvent OnSetLink;
    // Reports a move as an offset, not as new start and end values. The dates are the owner's, so
    // it has to apply the change itself.
    TMoveWorkEvent OnMoveWork;
    TSelectWorkEvent OnSelectWork;
    TSelectCellEvent OnSelectCell;
    // The type's name speaks of sorting, but what counts is its signature: it takes a day number
    // and answers yes or no.
    TCanSortColEvent OnWorkingDay;
    TTreeSignEvent OnTreeSign;
    TEditorExit OnEditorExit;
    TDrawBackgroundEvent OnDrawBackground;

    // ---- rows
    void BuildRows(Smp_Node_Ex* root);
    Smp_Node_Ex* Root() const { return root_; }
    void ForEachVisibleRow(const std::function<void(TRow&)>& fn);

    // ---- selection
    TRow* CurrentRow() const { return current_row_; }
    // Null until a column is selected, as are the current row, the selected work and the clicked
    // link, so callers must test before use.
    TColumn* CurrentColumn() const { return current_column_; }
    TWork* SelectedWork() const { return selected_work_; }
    TLink* ClickedLink() const { return clicked_link_; }
    int PopupDay() const { return popup_day_; }
    bool PinShown() const { return pin_shown_; }
    Mouse_Mode MouseMode() const { return mouse_mode_; }
    bool SelectCell(TRow* row, TColumn* column);
    bool SelectWork(TWork* work);
    void MoveRowDown(int n);
    void MoveRowUp(int n);
    void ShowPopup(int index, int x, int y, bool mark);

    // ---- coordinates and calendar
    int ClientWidth() const { return client_width_; }
    int ClientHeight() const { return client_height_; }
    int DayToX(int day, bool clamp = true) const;
    int RowToY(int row) const;
    int XToDay(int x) const;
    int YToRow(int y) const;
    TRow* RowAt(int y) const;
    TColumn* ColumnAt(int x) const;
    int RowTop(const TRow& row) const;
    // Not const, unlike the calendar tests below: the owner's handler takes the chart as a
    // non-const reference.
    bool IsWorkingDay(int day);
    int WeekdayIndex(int day) const;
    // True for the one day that closes the week, index 6, not for both days of a weekend; index 5
    // gives false.
    bool IsWeekEnd(int day) const { return WeekdayIndex(day) == 6; }
    bool IsMonthEnd(int day) const;
    bool IsQuarterEnd(int day) const;
    QString DayLabel(int day) const;
    QString DayNumberLabel(int day) const;
    QString WeekLabel(int day) const;
    QString MonthLabel(int day) const;
    QString QuarterLabel(int day) const;

    // ---- invalidation
    void InvalidateGrid();
    void InvalidateChart();
    void InvalidateArea(int left, int top, int right, int bottom);
    void InvalidateAround(QPoint point, int r);
    void InvalidateBetween(QPoint p1, QPoint p2);
    bool full_repaint_pending() const { return full_repaint_; }
    // How many times the whole picture was painted.
    int buffer_paints() const { return buffer_paints_; }

    // ---- editing and hints
    void BeginEdit(TRow* row, TColumn* column, int key);
    void EndEdit(bool commit);
    QWidget* ActiveEditor() const { return active_editor_; }
    void ShowCellHint(TColumn* column, TRow* row);
    void HideCellHint();
    QWidget* HintWindow() const { return hint_; }
    QRect ChooserRect() const { return chooser_rect_; }

    // The cell of a row and column as the owner fills it.
    TCell PrepareCell(TRow* row, TColumn* column, bool white_background);
    // The derived colours of the header and the lines.
    TColor HeaderTop() const { return header_top_; }
    TColor HeaderBottom() const { return header_bottom_; }
    TColor LineColor() const { return line_color_; }
    TColor DarkLineColor() const { return dark_line_color_; }

protected:
    // In a QAbstractScrollArea this and the mouse handlers receive the viewport's events. A
    // painter must therefore be opened on viewport(), and mouse positions are relative to it.
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    // Qt calls this when a scroll bar's value changes, including changes made by the chart's own
    // code; see syncing_bars_.
    void scrollContentsBy(int dx, int dy) override;
    // Sees the events of objects on which the chart was installed as a filter, before they do.
    // Returning true stops the event there.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // These parts reach into the chart's private members, so renaming or changing the meaning of
    // one can affect their code too.
    friend class TRange;
    friend class TDays;
    friend class TRows;
    friend class TColumns;
    friend class TLinks;

    void set_image_index(int slot, int index);
    void colors_changed();
    // The chart keeps column pointers in current_column_, resize_column_, moved_column_,
    // target_column_ and hint_column_. None may outlive its column, and any new field of this kind
    // needs the same care.
    void column_removed(TColumn* column);
    void PaintBuffer();
    void PaintHeader(QPainter& p);
    void PaintHeaderCell(QPainter& p, TColumn& column, bool first);
    void PaintRowCells(QPainter& p, TRow& row);
    void PaintCell(QPainter& p, TCell& cell);
    void PaintCalendar(QPainter& p);
    void PaintDaysScale(QPainter& p, int x0, int bottom);
    void PaintWeeksScale(QPainter& p, int x0, int bottom);
    void PaintQuartersScale(QPainter& p, int x0, int bottom);
    void PaintDateMarker(QPainter& p, int day, TColor colour, int bottom);
    void PaintPeriodMarker(QPainter& p, int first, int last, TColor colour);
    void PaintDayBubble(QPainter& p);
    void PaintWork(QPainter& p, TWork& work);
    void PaintWorkHandles(QPainter& p, const TWork& work);
    void PaintPin(QPainter& p);
    void PaintLinks(QPainter& p);
    void PaintLink(QPainter& p, TLink& link);
    void DrawLinkRoute(QPainter& p, int route, TLink& link, int jog, int xb, QPoint p1, QPoint p0);
    void DrawNonWorkingDays(QPainter& p, QPoint at, const TLink& link);
    void PaintOverlay(QPainter& p);
    TColor WorkColorOnDay(const TWork& work, int day);
    int calendar_bottom() const;
    void label(QPainter& p, const QRect& r, const QString& text);
    // The interval is meant for a QTimer, so it counts in milliseconds.
    void StartAutoScroll(int interval, int code, bool vertical);
    void StopAutoScroll();
    void autoscroll_tick();
    void handle_mouse_move(int x, int y);
    bool tree_sign_at(TRow& row, TColumn* column, int x) const;
    QDate date_of(int day) const;
    int months_elapsed(int day) const;
    QPoint selected_end_point() const;
    QPoint link_target_point() const;
    QWidget* editor_for(TEditorType kind);

    KV_Colors colors_;
    // Columns, days, rows and links receive this chart while it is still under construction, so
    // their constructors may only store the pointer, as they do. Destruction runs in reverse:
    // links go before the rows they point into, and rows before the columns.
    TColumns columns_;
    TDays days_;
    TRows rows_;
    TLinks links_;
    TLinkButtons link_buttons_;
    std::uint8_t options_ = opDrawWorks | opDrawLinks;
    // These lists are not owned. QPointer becomes null if one is deleted elsewhere, so test it
    // before drawing.
    QPointer<Image_List> images_;
    QPointer<Image_List> check_images_;
    int image_index_[5] = {-1, -1, -1, -1, -1};
    Smp_Node_Ex* root_ = nullptr;
    bool building_ = false;
    // Starts as true because there is no finished picture yet, so the first paint has to draw
    // everything.
    bool full_repaint_ = true;
    // Null until it is given a size; a QPainter cannot draw on a null pixmap.
    QPixmap buffer_;
    int buffer_paints_ = 0;
    int client_width_ = 0;
    int client_height_ = 0;
    TColor header_top_ = 0, header_bottom_ = 0, line_color_ = 0, dark_line_color_ = 0;

    TRow* current_row_ = nullptr;
    TColumn* current_column_ = nullptr;
    TWork* selected_work_ = nullptr;
    TLink* clicked_link_ = nullptr;
    // The value -1 means no day, since day 0 is a real one.
    int popup_day_ = -1;
    bool pin_shown_ = false;
    Mouse_Mode mouse_mode_ = mmNone;
    QPoint down_point_, last_point_;
    TLinkType link_from_type_ = ltStop;
    // Both ends of a link being dragged are kept as row and day numbers, not as pointers.
    int link_source_row_ = 0, link_source_day_ = 0, link_target_row_ = 0, link_target_day_ = 0;
    bool link_snapped_ = false;
    int move_grab_ = 0, move_grab_clamped_ = 0, move_offset_ = 0;
    TColumn* resize_column_ = nullptr;
    int resize_x_ = 0, resize_offset_ = 0;
    TColumn* moved_column_ = nullptr;
    TColumn* target_column_ = nullptr;
    int insert_x_ = 0;
    bool header_pressed_ = false, chooser_pressed_ = false;
    QRect chooser_rect_;
    int hint_day_ = 0;
    QString hint_text_;
    int pan_first_day_ = 0, pan_x_ = 0;
    QTimer* scroll_timer_ = nullptr;
    int scroll_code_ = 0;
    bool scroll_vertical_ = false;
    // Setting a scroll bar's value from code makes Qt call scrollContentsBy, as a user's scroll
    // would. This flag tells the two apart; without it the chart would answer its own update.
    bool syncing_bars_ = false;

    QWidget* active_editor_ = nullptr;
    QLineEdit* text_editor_ = nullptr;
    QLineEdit* number_editor_ = nullptr;
    QDateEdit* date_editor_ = nullptr;
    // The value from which the edit began, so that Differs can tell a real change from an edit
    // that left everything as it was.
    TEditorValue edit_start_value_;
    // Points at a row owned by rows_, so it must be dropped before the rows are rebuilt.
    TRow* hint_row_ = nullptr;
    TColumn* hint_column_ = nullptr;
    QWidget* hint_ = nullptr;
};

} // namespace KV
