// The planning chart's data model, rebuild, scroll ranges, coordinates and calendar.
#include "controls/Kv_plan.h"

#include "controls/Kv_column_dialog.h"
#include "core/Kv_localization.h"
#include "core/kv_registry.h"

#include <QtCore/QDate>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>

namespace KV {

namespace {

QString text_of(int entry) {
    const UnicodeString text = kv_text(entry);
    return QString::fromUtf16(text.data(), text.length());
}

// Entries of the control library's text table used by the calendar labels.
constexpr int text_weekday = 56;  // Monday; Sunday is 62
constexpr int text_day_no_short = 63;
constexpr int text_week_no_short = 64;
constexpr int text_week_no_long = 65;
constexpr int text_month_no_short = 66;
constexpr int text_month_no_long = 67;
constexpr int text_quarter_no_short = 68;
constexpr int text_quarter_no_long = 69;
constexpr int text_quarter_year_short = 70;
constexpr int text_month = 71;  // January; December is 82
constexpr int text_numeral = 83; // "I"; "IV" is 86

QString with_number(int entry, int n) { return text_of(entry).replace(QStringLiteral("%d"), QString::number(n)); }

// The date-time of day zero: days since 30 December 1899, as plans store their dates.
const QDate date_zero(1899, 12, 30);

} // namespace

// ---- TEditorValue

bool TEditorValue::Differs(const TEditorValue& other) const {
    // Values of different kinds differ whatever they hold, and a kind not listed below counts as
    // different even from itself.
    if (Kind != other.Kind) return true;
    switch (Kind) {
    case etText:
    case etMultiLine: return Text != other.Text;
    case etNumber: return Number != other.Number;
    case etDateTime: return Date != other.Date;
    case etBool: return Checked != other.Checked;
    default: return true;
    }
}

// ---- TColumn and TColumns

int TColumn::Index() const { return owner_->IndexOf(this); }

void TColumn::setIndex(int index) { owner_->Move(Index(), index); }

void TColumn::setCaption(const QString& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    AutoSize();
}

void TColumn::setMask(const QString& mask) {
    if (mask == mask_) return;
    mask_ = mask;
    AutoSize();
}

void TColumn::setWidth(int width) {
    if (width == width_) return;
    // The total counts visible columns alone, so a hidden column changes its width without
    // touching it.
    if (visible_) owner_->TotalWidth += width - width_;
    width_ = width;
    owner_->Update();
}

void TColumn::setDrawTree(bool on) {
    if (on == draw_tree_) return;
    draw_tree_ = on;
    owner_->Update();
}

void TColumn::setVisible(bool on) {
    if (on == visible_) return;
    owner_->TotalWidth += on ? width_ : -width_;
    visible_ = on;
    owner_->Update();
}

// Runs on a change of caption or mask and then replaces a width set by hand, unless FixedWidth is
// set. Otherwise the wider of the two texts in the plan's font counts, plus 4 pixels.
void TColumn::AutoSize() {
    if (FixedWidth != 0) {
        setWidth(FixedWidth);
        return;
    }
    const QFontMetrics metrics(owner_->Plan()->font());
    const QRect unbounded(0, 0, 100000, 100000);
    const int a = metrics.boundingRect(unbounded, Qt::TextWordWrap, caption_).width();
    const int b = metrics.boundingRect(unbounded, Qt::TextWordWrap, mask_).width();
    setWidth(std::max(a, b) + 4);
}

TColumn* TColumn::NextVisible() const {
    for (int i = Index() + 1; i < owner_->Count(); ++i)
        if (owner_->Items(i).visible_) return &owner_->Items(i);
    return nullptr;
}

// Without from_zero the search stops at FirstNavigable, so columns before it are skipped when
// stepping through cells.
TColumn* TColumn::PrevVisible(bool from_zero) const {
    const int low = from_zero ? 0 : owner_->FirstNavigable;
    for (int i = Index() - 1; i >= low; --i)
        if (owner_->Items(i).visible_) return &owner_->Items(i);
    return nullptr;
}

TColumn& TColumns::Add() {
    // Columns are held by pointer, so the returned reference stays valid when the list grows or is
    // reordered. The id is independent of the position and is what SaveLayout looks columns up by.
    items_.push_back(std::make_unique<TColumn>(this, next_id_++));
    Update();
    return *items_.back();
}

void TColumns::Delete(int index) {
    TColumn* column = items_.at(static_cast<std::size_t>(index)).get();
    // The plan must drop its pointers to the column before erase destroys it. An index out of
    // range throws from at() before anything is changed.
    plan_->column_removed(column);
    items_.erase(items_.begin() + index);
    Update();
}

// Goes through Delete, so the plan forgets each column in turn.
void TColumns::Clear() {
    while (!items_.empty()) Delete(Count() - 1);
}

int TColumns::IndexOf(const TColumn* column) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == column) return static_cast<int>(i);
    return -1;
}

void TColumns::Move(int from, int to) {
    if (from < 0 || from >= Count()) return;
    // The target is the position after the column was taken out: moving 0 to 2 in A B C D gives B
    // C A D. A bad source index is ignored, while a bad target is clamped.
    to = std::clamp(to, 0, Count() - 1);
    if (from == to) return;
    auto column = std::move(items_[static_cast<std::size_t>(from)]);
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, std::move(column));
    Update();
}

TColumn* TColumns::FindId(int id) const {
    for (const auto& c : items_)
        if (c->id_ == id) return c.get();
    return nullptr;
}

void TColumns::Assign(const TColumns& source) {
    // Without this test Clear would empty the very list being copied.
    if (&source == this) return;
    Clear();
    for (const auto& from : source.items_) {
        // The fields are set directly, since the setters would measure and lay out again for each
        // one; a single Update follows the loop. The new columns get ids of their own.
        TColumn& c = Add();
        c.caption_ = from->caption_;
        c.mask_ = from->mask_;
        c.width_ = from->width_;
        c.draw_tree_ = from->draw_tree_;
        c.visible_ = from->visible_;
        c.FixedWidth = from->FixedWidth;
        c.DefaultVisible = from->DefaultVisible;
        c.Editor = from->Editor;
        c.LinkedColumn = from->LinkedColumn;
    }
    Update();
}

TColumn* TColumns::FirstVisible(bool from_zero) const {
    for (int i = from_zero ? 0 : FirstNavigable; i < Count(); ++i)
        if (Items(i).visible_) return &Items(i);
    return nullptr;
}

TColumn* TColumns::LastVisible(bool from_zero) const {
    const int low = from_zero ? 0 : FirstNavigable;
    for (int i = Count() - 1; i >= low; --i)
        if (Items(i).visible_) return &Items(i);
    return nullptr;
}

// Visible columns are placed side by side from 0: widths 40, 30 (hidden) and 50 give Left 0 and 40
// and a total of 90. A hidden column keeps its old Left.
void TColumns::Update() {
    int left = 0;
    for (const auto& c : items_) {
        if (!c->visible_) continue;
        c->Left = left;
        left += c->width_;
    }
    TotalWidth = left;
}

void TColumns::ShowColumnDialog() {
    TColumnDialog dialog(plan_);
    dialog.set_images(plan_->Images());
    dialog.set_state_images(plan_->CheckImages());
    dialog.load_columns(*this);
    if (dialog.execute()) {
        dialog.apply_columns();
        // The chart begins where the columns end, so a changed total width alters how many days
        // fit.
        plan_->days_.Update();
        plan_->InvalidateGrid();
    }
}

// The layout goes into the settings file of registry values, as the hexadecimal
// text of three little-endian 32-bit numbers (index, width, visibility) per column id.
void TColumns::SaveLayout(const QString& value_name) const {
    QByteArray buffer;
    auto put = [&buffer](std::int32_t v) {
        // The low byte goes first, and the cast to unsigned keeps the shift well defined for
        // negative numbers: a width of 300 is stored as 2c010000.
        for (int i = 0; i < 4; ++i) buffer.append(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF));
    };
    for (int id = 0; id < Count(); ++id) {
        const TColumn* c = FindId(id);
        if (c == nullptr) continue;
        put(c->Index());
        put(c->width_);
        put(c->visible_ ? 1 : 0);
    }
    // The plan's destructor calls this, and an exception leaving a destructor would end the
    // program.
    try {
        KV_registry registry;
        const QString hex = QString::fromLatin1(buffer.toHex());
        (void)registry.write_text(UnicodeString(std::u16string(u"Software\\Korvanet\\Common")),
                                  UnicodeString(value_name.toStdU16String()), UnicodeString(hex.toStdU16String()));
    } catch (...) {
        // A layout that cannot be kept is not worth a failure.
    }
}

// ---- TRow and TRows

int TRow::Top() const { return Rows->Plan->RowTop(*this); }

void TRow::InvalidateFull() const {
    const int top = Top();
    // Starts one pixel above the row to take in the line on its upper edge.
    Rows->Plan->InvalidateArea(0, top - 1, Rows->Plan->ClientWidth(), top + Rows->RowHeight);
}

void TRow::InvalidateChart() const {
    const int top = Top();
    Rows->Plan->InvalidateArea(Rows->Plan->Columns().TotalWidth, top, Rows->Plan->ClientWidth(),
                               top + Rows->RowHeight);
}

// Rows are held by pointer, so the reference stays valid while more rows are added; BuildRows
// relies on this for current_row_ and for the Row pointers of the works. If a node is added twice,
// NodeIndex keeps the later row.
TRow& TRows::Add(Smp_Node_Ex* node) {
    auto row = std::make_unique<TRow>();
    row->Node = node;
    row->Rows = this;
    row->Index = Count();
    NodeIndex[node] = row->Index;
    rows_.push_back(std::move(row));
    return *rows_.back();
}

void TRows::Clear() {
    rows_.clear();
    NodeIndex.clear();
}

// ---- ranges

void TRange::SetFirst(int v) {
    if (v == First) return;
    First = v;
    Update();
}

void TRange::UpdateScrollBar() {
    QScrollBar* bar = Bar == 0 ? Plan->horizontalScrollBar() : Plan->verticalScrollBar();
    // Setting range and value makes the bar emit its signals; the flag marks these changes as
    // coming from the plan and not from the user.
    Plan->syncing_bars_ = true;
    const int page = std::max(1, Last - First + 1);
    // The bar's maximum is the last First that still fills the view: with GetMax 99 and 20 places
    // visible it is 80, showing 80 to 99.
    bar->setRange(GetMin(), std::max(GetMin(), GetMax() - page + 1));
    bar->setPageStep(page);
    bar->setSingleStep(Step);
    bar->setValue(First);
    Plan->syncing_bars_ = false;
}

void TRange::Scroll(int position, int code) {
    const int current = First;
    int v = current;
    // Codes 0 and 1 move by a step, 2 and 3 by a visible page, 4 and 5 to the given position, 6
    // and 7 to the two ends.
    switch (code) {
    case 0: v = current - Step; break;
    case 1: v = current + Step; break;
    case 2: v = current - (Last - First + 1); break;
    case 3: v = current + (Last - First + 1); break;
    case 4:
    case 5: v = position; break;
    case 6: v = GetMin(); break;
    case 7: v = GetMax(); break;
    default: break;
    }
    // Keeps the last page full: with First 10, Last 29 and GetMax 99 the highest First is 80,
    // which is also where code 7 ends up. The minimum wins when everything fits into the view.
    v = std::max(GetMin(), std::min(v, GetMax() + First - Last));
    SetFirst(v);
    Plan->HideCellHint();
}

void TDays::Update() {
    if (First < MinDay) First = MinDay;
    auto last = [this] {
        // Days that fit right of the columns and the gap: width 800, columns 300, gap 20, unit 16
        // and step 1 give 480 / 16 = 30 days after First.
        return (Plan->client_width_ - Plan->columns_.TotalWidth - Gap) * Step / std::max(1, UnitWidth) + First;
    };
    Last = last();
    if (MaxDay < Last) {
        // Moves First back by the overshoot: MaxDay 100 with First 80 and Last 110 gives First 70.
        // MinDay limits the move, so in a short plan Last can still lie past MaxDay.
        First = std::max(MinDay, First + MaxDay - Last);
        Last = last();
    }
    UpdateScrollBar();
    Plan->InvalidateChart();
}

void TDays::SetMin(int v) {
    if (v == MinDay) return;
    // First moves along with the minimum, so the view keeps its distance from the start of the
    // range.
    First += v - MinDay;
    MinDay = v;
    Update();
}

void TDays::SetMax(int v) {
    if (v == MaxDay) return;
    MaxDay = v;
    Update();
}

void TRows::Update() {
    // Height 600, header 40 and rows of 20 fit 28 rows, so First 10 gives Last 38. With 30 rows in
    // all, the lines below move First to 2 and Last to 30; with fewer rows than fit, First becomes
    // 0.
    Last = (Plan->client_height_ - Plan->columns_.HeaderHeight) / std::max(1, RowHeight) + First;
    if (Count() < Last) {
        First = std::max(0, Count() + First - Last);
        Last = Count();
    }
    UpdateScrollBar();
    Plan->InvalidateGrid();
    Plan->InvalidateChart();
}

// ---- TPlan: construction, settings and the rebuild

TPlan::TPlan(QWidget* parent) : QAbstractScrollArea(parent), columns_(this), days_(this), rows_(this), links_(this) {
    setFrameShape(QFrame::NoFrame);
    setViewportMargins(1, 1, 1, 1);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    // Qt no longer clears the background, so painting has to cover the whole area it is asked for.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    days_.Gap = std::max(days_.UnitWidth, 20);
    colors_.OnChange = [this](KV_Colors&) { colors_changed(); };
    // Called once by hand, because OnChange reports later changes and the derived colours are
    // needed for the first paint.
    colors_changed();
    auto* hint = new QWidget(this, Qt::ToolTip | Qt::FramelessWindowHint);
    hint->setAttribute(Qt::WA_ShowWithoutActivating);
    hint->hide();
    hint->installEventFilter(this);
    hint_ = hint;
}

TPlan::~TPlan() {
    // Saved while the columns still exist; the members are destroyed after this body.
    if (!LayoutValueName.isEmpty()) columns_.SaveLayout(LayoutValueName);
    StopAutoScroll();
}

// Called while the column still exists, right before it is destroyed. A further column pointer
// kept in the plan needs its own line here.
void TPlan::column_removed(TColumn* column) {
    if (current_column_ == column) current_column_ = nullptr;
    if (hint_column_ == column) HideCellHint();
    if (resize_column_ == column) resize_column_ = nullptr;
    if (moved_column_ == column) moved_column_ = nullptr;
    if (target_column_ == column) target_column_ = nullptr;
}

void TPlan::setOptions(std::uint8_t options) {
    if (options == options_) return;
    options_ = options;
    InvalidateChart();
}

void TPlan::setImages(Image_List* images) {
    images_ = images;
    InvalidateChart();
    InvalidateGrid();
}

void TPlan::setCheckImages(Image_List* images) {
    check_images_ = images;
    viewport()->update();
}

void TPlan::set_image_index(int slot, int index) {
    if (image_index_[slot] == index) return;
    image_index_[slot] = index;
    InvalidateChart();
    InvalidateGrid();
}

void TPlan::colors_changed() {
    colors_.derive_fixed_gradient(header_top_, header_bottom_);
    line_color_ = resolve_color(colors_.color(KV_Colors::GradientHi));
    dark_line_color_ = lighten_color(line_color_, -15);
    full_repaint_ = true;
    viewport()->update();
}

// Rebuilds rows, works and links from the tree and tries to keep the current row and selected
// work. Both are noted down as node, key and work id before rows_.Clear destroys the old objects.
// The nodes of the previous build must still exist at this point, since the key is read from one
// of them. A null root leaves an empty plan.
void TPlan::BuildRows(Smp_Node_Ex* root) {
    root_ = root;
    building_ = true;
    const Smp_Node_Ex* remembered = current_row_ != nullptr ? current_row_->Node : nullptr;
    const std::int32_t remembered_key = remembered != nullptr ? remembered->Key : 0;
    const std::int32_t work_id = selected_work_ != nullptr ? selected_work_->Id : 0;
    HideCellHint();
    selected_work_ = nullptr;
    current_row_ = nullptr;
    popup_day_ = -1;
    mouse_mode_ = mmNone;
    rows_.Clear();
    links_.Clear();
    link_buttons_.Clear();
    for (Smp_Node* n = root; n != nullptr; n = n->next_visible()) {
        auto* node = static_cast<Smp_Node_Ex*>(n);
        bool visible = true;
        if (OnGetNodeVisible) OnGetNodeVisible(*this, node, visible);
        // Leaves out this node alone; the walk goes on with whatever next_visible returns, its
        // children included.
        if (!visible) continue;
        TRow& row = rows_.Add(node);
        if (OnGetWorks) OnGetWorks(*this, row);
        // Set after OnGetWorks, which fills the list. selected_work_ below points into the same
        // list, so its works must stay in place after the handler returns.
        for (TWork& w : row.Works) w.Row = &row;
        // The key finds the row again when the tree was rebuilt with new node objects. Key 0
        // counts as no key, otherwise unrelated nodes without one would match.
        const bool same = node == remembered || (remembered_key != 0 && node->Key == remembered_key);
        if (same && current_row_ == nullptr) {
            current_row_ = &row;
            if (work_id != 0) {
                for (TWork& w : row.Works)
                    if (w.Id == work_id) {
                        selected_work_ = &w;
                        break;
                    }
            }
        }
    }
    if (current_row_ == nullptr && rows_.Count() > 0) current_row_ = &rows_[0];
    if (current_column_ == nullptr && selected_work_ == nullptr) current_column_ = columns_.FirstVisible(false);
    if (OnGetLinks) {
        // Links come last because their ends refer to rows and works, which have to exist by then.
        OnGetLinks(*this, links_);
        links_.Select(selected_work_);
    }
    building_ = false;
    rows_.Update();
}

void TPlan::ForEachVisibleRow(const std::function<void(TRow&)>& fn) {
    // The row is handled before the test, so the first row past the lower edge is included as
    // well.
    for (int i = std::max(0, rows_.First); i < rows_.Count(); ++i) {
        TRow& row = rows_[i];
        fn(row);
        if (RowTop(row) > client_height_) break;
    }
}

// ---- coordinates

int TPlan::DayToX(int day, bool clamp) const {
    // With First 10, unit 16, step 1, columns 300 and gap 20, day 12 lies at 32 + 300 + 20 = 352.
    // Multiplying before dividing keeps units narrower than a step exact to the pixel.
    const int x = (day - days_.First) * days_.UnitWidth / std::max(1, days_.Step) + columns_.TotalWidth + days_.Gap;
    if (!clamp) return x;
    // Clamped positions may lie one gap outside the chart, so shapes that run out of view still
    // reach past its edge.
    return std::clamp(x, columns_.TotalWidth - days_.Gap, client_width_ + days_.Gap);
}

int TPlan::RowToY(int row) const {
    const int y = columns_.HeaderHeight + (row - rows_.First) * rows_.RowHeight;
    // Unlike RowTop, the result stays within 10 pixels of the row area, which keeps lines to
    // distant rows short.
    return std::clamp(y, columns_.HeaderHeight - 10, client_height_ + 10);
}

int TPlan::XToDay(int x) const {
    // Inverse of DayToX. floor matters left of the first day: with the numbers there, x = 319
    // gives -1 / 16, floored to -1 and so day 9, where truncation would give day 10.
    return static_cast<int>(std::floor(static_cast<double>(x - columns_.TotalWidth - days_.Gap) * days_.Step /
                                       std::max(1, days_.UnitWidth))) +
           days_.First;
}

int TPlan::YToRow(int y) const {
    return static_cast<int>(std::floor(static_cast<double>(y - columns_.HeaderHeight) / rows_.RowHeight)) +
           rows_.First;
}

TRow* TPlan::RowAt(int y) const {
    const int r = YToRow(y);
    // A point in the header maps to a row before First and is rejected here, as is one below the
    // last row.
    return r >= rows_.First && r < rows_.Count() && r >= 0 ? &rows_[r] : nullptr;
}

TColumn* TPlan::ColumnAt(int x) const {
    if (x > columns_.TotalWidth) return nullptr;
    for (int i = 0; i < columns_.Count(); ++i) {
        TColumn& c = columns_.Items(i);
        // Both edges count, so on the pixel shared by two neighbours the one with the lower index
        // is found.
        if (c.Visible() && c.Left <= x && x <= c.Left + c.Width()) return &c;
    }
    return nullptr;
}

int TPlan::RowTop(const TRow& row) const { return (row.Index - rows_.First) * rows_.RowHeight + columns_.HeaderHeight; }

// ---- calendar

bool TPlan::IsWorkingDay(int day) {
    if (OnWorkingDay) return OnWorkingDay(*this, day);
    // Without a handler day 0 counts as a Monday: days 0 to 4 are working days, 5 and 6 are not.
    return day % 7 < 5;
}

// StartDate may carry a time of day, which trunc removes: 1.75 and day 2 give the third day after
// date_zero.
QDate TPlan::date_of(int day) const { return date_zero.addDays(static_cast<qint64>(std::trunc(StartDate)) + day); }

int TPlan::WeekdayIndex(int day) const {
    // StartDate 0 means a plan without calendar dates, whose day 0 is a Monday. The double
    // remainder keeps days before it in range: -1 gives 6, Sunday.
    if (StartDate == 0) return ((day % 7) + 7) % 7;
    return date_of(day).dayOfWeek() - 1;
}

bool TPlan::IsMonthEnd(int day) const {
    // Without dates a month has 28 days, so day 27 ends the first one; with dates, a month ends
    // where the next day is a first.
    if (StartDate == 0) return (day + 1) % 28 == 0;
    return date_of(day + 1).day() == 1;
}

bool TPlan::IsQuarterEnd(int day) const {
    // Three months of 28 days make 84. With dates, the following month must be January, April,
    // July or October.
    if (StartDate == 0) return (day + 1) % 84 == 0;
    const QDate next = date_of(day + 1);
    return next.day() == 1 && (next.month() - 1) % 3 == 0;
}

// Whole months of 30.4375 days from day zero to the day.
int TPlan::months_elapsed(int day) const { return static_cast<int>(std::trunc(day / 30.4375)); }

QString TPlan::DayLabel(int day) const {
    const QString name = text_of(text_weekday + WeekdayIndex(day));
    return days_.UnitWidth >= 14 ? name : name.left(1);
}

QString TPlan::DayNumberLabel(int day) const { return with_number(text_day_no_short, day + 1); }

QString TPlan::WeekLabel(int day) const {
    const int w = days_.UnitWidth;
    if (days_.Zoom != 1) {
        if (w < 15) return {};
        const QDate d = date_of(day);
        // Weeks are counted in sevens from 1 January, whatever weekday that is: 7 January is in
        // week 1 and 8 January in week 2.
        return QString::number(QDate(d.year(), 1, 1).daysTo(d) / 7 + 1);
    }
    const int style = w >= 14 ? 3 : w >= 10 ? 1 : 0;
    if (NumberedLabels) {
        const int start_weekday = StartDate == 0 ? 6 : date_of(0).dayOfWeek();
        // The start weekday shifts the count so that the number changes on Mondays: for a plan
        // starting on a Thursday, days 0 to 3 are week 1 and day 4 begins week 2.
        const int n = (day + start_weekday - 1) / 7 + 1;
        if (style == 0) return QString::number(n);
        return with_number(style == 1 ? text_week_no_short : text_week_no_long, n);
    }
    const QDate d = date_of(day);
    const QString month_long = text_of(text_month + d.month() - 1);
    const QString month_short = month_long.left(3);
    switch (style) {
    case 0: return QStringLiteral("%1.%2.%3").arg(d.day()).arg(d.month(), 2, 10, QLatin1Char('0')).arg(d.year() % 100, 2, 10, QLatin1Char('0'));
    case 1: return QStringLiteral("%1 %2 %3").arg(d.day()).arg(month_short).arg(d.year() % 100, 2, 10, QLatin1Char('0'));
    default: return QStringLiteral("%1 %2 %3").arg(d.day()).arg(month_long).arg(d.year());
    }
}

QString TPlan::MonthLabel(int day) const {
    const int w = days_.UnitWidth;
    const int style = w >= 19 ? 3 : w >= 12 ? 1 : 0;
    if (NumberedLabels) {
        // Numbers begin at 1: day 30 is still in month 1, as 30 / 30.4375 truncates to 0, and day
        // 31 is in month 2.
        const int m = months_elapsed(day) + 1;
        if (style == 0) return QString::number(m);
        return with_number(style == 1 ? text_month_no_short : text_month_no_long, m);
    }
    const QDate d = date_of(day);
    const QString name = text_of(text_month + d.month() - 1);
    if (style == 0) return QStringLiteral("%1.%2").arg(d.month()).arg(d.year() % 100);
    if (style == 1) return name.left(3) + QLatin1Char(' ') + QString::number(d.year());
    return name + QLatin1Char(' ') + QString::number(d.year());
}

QString TPlan::QuarterLabel(int day) const {
    const int w = days_.UnitWidth;
    const int style = w >= 19 ? 3 : w >= 14 ? 1 : 0;
    if (NumberedLabels) {
        const int q = months_elapsed(day) / 3 + 1;
        if (style == 0) return QString::number(q);
        return with_number(style == 1 ? text_quarter_no_short : text_quarter_no_long, q);
    }
    const QDate d = date_of(day);
    // May gives (5 - 1) / 3 = 1, the entry after "I".
    const QString numeral = text_of(text_numeral + (d.month() - 1) / 3);
    if (style == 0) return numeral + QLatin1Char('.') + QString::number(d.year() % 100);
    if (style == 1) return numeral + QLatin1Char('.') + QString::number(d.year());
    // The placeholders are replaced by text, so a translation may put them in either order.
    return text_of(text_quarter_year_short).replace(QStringLiteral("%s"), numeral).replace(QStringLiteral("%d"), QString::number(d.year()));
}

// ---- invalidation

void TPlan::InvalidateGrid() {
    viewport()->update(ltrb(0, 0, columns_.TotalWidth + 1, client_height_));
    full_repaint_ = true;
}

void TPlan::InvalidateChart() {
    viewport()->update(ltrb(columns_.TotalWidth, 0, client_width_, client_height_));
    full_repaint_ = true;
}

void TPlan::InvalidateArea(int left, int top, int right, int bottom) {
    viewport()->update(ltrb(left, top, right, bottom));
}

void TPlan::InvalidateAround(QPoint point, int r) {
    InvalidateArea(point.x() - r, point.y() - r, point.x() + r, point.y() + r);
}

void TPlan::InvalidateBetween(QPoint p1, QPoint p2) {
    // The points may come in either order, and 5 pixels on each side leave room for line width and
    // arrow heads.
    InvalidateArea(std::min(p1.x(), p2.x()) - 5, std::min(p1.y(), p2.y()) - 5, std::max(p1.x(), p2.x()) + 5,
                   std::max(p1.y(), p2.y()) + 5);
}

// ---- links

void TLink::SetSelected(bool on) {
    if (on == Selected) return;
    Selected = on;
    Invalidate();
}

void TLink::Invalidate() const {
    // An end with row -1 has no place in the chart, so there is nothing to repaint.
    if (First.Row == -1 || Second.Row == -1 || Plan == nullptr) return;
    Plan->InvalidateBetween(QPoint(Plan->DayToX(First.Day), Plan->RowToY(First.Row)),
                            QPoint(Plan->DayToX(Second.Day), Plan->RowToY(Second.Row) + Plan->Rows().RowHeight));
}

// The order of the tests is the precedence: an error shows even on a selected link, and a
// selection hides the critical colour.
TColor TLink::color() const {
    if (Error) return rgb_color(255, 0, 0);
    if (Selected && Plan != nullptr) return lighten_color(Plan->Colors().color(KV_Colors::FocusGradientMid), -10);
    if (Critical) return rgb_color(255, 45, 30);
    return Color;
}

// The number has a meaning only together with the types of both ends. With Lag 0, for example, 1
// is returned for stop to stop, and also for stop to start when the second row lies above the
// first.
int TLink::Route() const {
    const bool up = Second.Row < First.Row, neg = Lag < 0;
    if (First.Type == ltStop) {
        if (Second.Type == ltStop) return Lag >= 0 ? 1 : 0;
        return neg ? 2 : up ? 1 : 0;
    }
    if (Second.Type == ltStop) return Lag > 0 ? 2 : 0;
    return neg ? 1 : 0;
}

QRect TLink::IconRect(bool at_first) const {
    const Image_List* images = Plan != nullptr ? Plan->Images() : nullptr;
    const int w = images != nullptr ? images->width() : 0, h = images != nullptr ? images->height() : 0;
    const TLinkEnd& e = at_first ? First : Second;
    QRect r(Plan->DayToX(e.Day), Plan->RowToY(e.Row), w, h);
    // At a start end the icon sits to the left, 6 pixels clear of the point; at other ends it sits
    // 4 pixels to the right. With icons of height 16 it is placed 4 or 16 pixels below the row's
    // top.
    if (e.Type == ltStart)
        r.translate(-(w + 6), First.Day >= Second.Day && Second.Day - First.Day == Lag ? 4 : h / 2 + 8);
    else
        r.translate(4, Second.Day >= First.Day ? 4 : h / 2 + 8);
    return r;
}

TLink& TLinks::Add(std::unique_ptr<TLink> link) {
    // The list takes ownership; a link that already names a plan keeps it.
    if (link->Plan == nullptr) link->Plan = plan_;
    links_.push_back(std::move(link));
    return *links_.back();
}

void TLinks::Clear() {
    links_.clear();
    // clicked_link_ and the buttons point to links just destroyed, so they are reset in the same
    // step.
    plan_->clicked_link_ = nullptr;
    plan_->link_buttons_.Clear();
}

// A null work deselects all links. SetSelected repaints a link only when its state changes, so a
// repeated call costs little.
void TLinks::Select(const TWork* work) {
    for (auto& link : links_)
        link->SetSelected(work != nullptr && (link->First.Work == work || link->Second.Work == work));
    plan_->clicked_link_ = nullptr;
}

TLink* TLinkButtons::Find(int x, int y) const {
    // The right and lower edges are excluded: a button at 10 with width 16 takes x from 10 to 25.
    // Where buttons overlap, the one added first wins.
    for (const TLinkButton& b : buttons_)
        if (x >= b.Rect.left() && y >= b.Rect.top() && x < b.Rect.left() + b.Rect.width() &&
            y < b.Rect.top() + b.Rect.height())
            return b.Link;
    return nullptr;
}

} // namespace KV
