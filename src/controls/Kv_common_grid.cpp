#include "controls/Kv_common_grid.h"

#include <QtGui/QCursor>
#include <QtGui/QFontMetrics>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>

#include <algorithm>

KV_common_grid* KV_common_grid::m_sort_grid = nullptr;
int KV_common_grid::m_sort_col_id = -1;
const std::vector<KV_FONT>* KV_common_grid::DefFonts = nullptr;
const std::vector<TEXT_ELEM>* KV_common_grid::DefElems = nullptr;
KV_HintWindow* KV_common_grid::m_hint = nullptr;
int KV_common_grid::m_ref_count = 0;

// ---- hint window

KV_HintWindow::KV_HintWindow() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

void KV_HintWindow::show_text(const QRect& screen_rect, const QString& text, const QFont& font,
                              bool multi_line) {
    text_ = text;
    multiLine_ = multi_line;
    setFont(font);
    setGeometry(screen_rect);
    show();
    update();
}

bool KV_HintWindow::event(QEvent* e) {
    if (e->type() == QEvent::Leave) hide();
    return QWidget::event(e);
}

void KV_HintWindow::wheelEvent(QWheelEvent* e) {
    // The hint is a window of its own over the cell it completes: the display hands it the wheel
    // that the user turns over the grid, and the grid would not scroll. The hint goes, and the
    // wheel reaches what lies under it.
    const QPointF global = e->globalPosition();
    hide();
    e->accept();
    QWidget* under = QApplication::widgetAt(global.toPoint());
    if (under == nullptr || under->window() == this) return;
    QWheelEvent passed(under->mapFromGlobal(global), global, e->pixelDelta(), e->angleDelta(), e->buttons(),
                       e->modifiers(), e->phase(), e->inverted(), e->source());
    QApplication::sendEvent(under, &passed);
}

void KV_HintWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (OnPaint) {
        OnPaint(*this, p);
        return;
    }
    p.fillRect(rect(), Qt::white);
    p.setPen(Qt::black);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setFont(font());
    const int flags =
        multiLine_ ? Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap : Qt::AlignCenter | Qt::TextSingleLine;
    p.drawText(rect().adjusted(2, 1, -2, -1), flags, text_);
}

// ---- the grid

KV_common_grid::KV_common_grid(QWidget* parent) : KV_column_grid(parent) {
    if (m_ref_count++ == 0) {
        DefFonts = &default_grid_fonts();
        DefElems = &default_grid_elements();
        m_hint = new KV_HintWindow;
    }
    if (DefaultFontTable == nullptr || DefaultTextElemTable == nullptr) set_tables(DefFonts, DefElems);
}

KV_common_grid::~KV_common_grid() {
    if (--m_ref_count == 0) {
        delete m_hint;
        m_hint = nullptr;
    }
}

void KV_common_grid::hide_hint() {
    if (m_hint != nullptr && m_hint->isVisible()) m_hint->hide();
}

void KV_common_grid::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    update_hint(pos.x(), pos.y());
    KV_column_grid::mouseMoveEvent(e);
}

void KV_common_grid::focusOutEvent(QFocusEvent* e) {
    hide_hint();
    KV_column_grid::focusOutEvent(e);
}

bool KV_common_grid::viewportEvent(QEvent* e) {
    // The hint belongs to the cell under the mouse; it goes when the mouse leaves. The hint's own
    // window, shown over the cell under the pointer, takes the pointer from the grid on X (the
    // server reports that it left): that leave keeps the hint, which goes when the pointer leaves
    // it in turn, or with the grid's next move.
    if (e->type() == QEvent::Leave && !pointer_over_hint()) hide_hint();
    return KV_column_grid::viewportEvent(e);
}

bool KV_common_grid::pointer_over_hint() {
    return m_hint != nullptr && m_hint->isVisible() && m_hint->geometry().contains(QCursor::pos());
}

void KV_common_grid::update_hint(int x, int y) {
    int col = -1, row = -1;
    MouseToCell(x, y, col, row);
    const int id = get_col_id(col);
    const bool column_hint = columnsReady() && id >= 0 && id < static_cast<int>(Columns.size()) &&
                             Columns[static_cast<std::size_t>(id)].Hint;
    const QRect cell = CellRect(col, row);
    if (col <= 0 || row < FixedRows() || cell.isNull() ||
        !((!EditorMode() && OneLineList()) || column_hint) || !getCellData(col, row, false, -1, cell)) {
        hide_hint();
        return;
    }
    QRect text_rect = textRect;
    if (OnCellTextRect) OnCellTextRect(this, text_rect, cellData);
    const QFont font = font_slot(cellData.elem.fontSlot).font;
    const QFontMetrics metrics(font);
    const QString text = cellData.text;
    const int width = metrics.horizontalAdvance(text);
    if (text.isEmpty() || width < text_rect.width() - text_rect.height() / 5) {
        hide_hint();
        return;
    }
    QRect measured(0, 0, width, metrics.height());
    measured.translate(cell.left() + text_rect.left(), cell.top() + text_rect.top());
    const QPoint top_left = viewport()->mapToGlobal(measured.topLeft());
    const QPoint bottom_right =
        viewport()->mapToGlobal(QPoint(measured.left() + measured.width() + 5, cell.top() + cell.height()));
    QRect hint(QPoint(top_left.x() - 1, top_left.y() - 1),
               QPoint(bottom_right.x() + 1, bottom_right.y() - 3));
    const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    const int screen_w = screen != nullptr ? screen->geometry().width() : 1 << 16;
    bool multi_line = false;
    if (hint.width() > screen_w) {
        hint.setLeft(1);
        hint.setRight(screen_w - 1);
        const QRect wrapped =
            metrics.boundingRect(QRect(0, 0, hint.width() - 4, 1 << 16), Qt::TextWordWrap, text);
        hint.setHeight(wrapped.height() + 4);
        multi_line = true;
    }
    m_hint->show_text(hint, text, font, multi_line);
}

void* KV_common_grid::getItem(int row) const {
    return row >= 0 && row < static_cast<int>(items.size()) ? items[static_cast<std::size_t>(row)] : nullptr;
}

void KV_common_grid::ForceRedraw(bool update_view) {
    const bool allowed = CanRepaint();
    DenyRepaint();
    DontUpdateView();
    const int n = countGridRows();
    paintOff = winEventsOff = true;
    setRowCount(n == FixedRows() ? n + 1 : n);
    paintOff = winEventsOff = false;
    if (getRow() >= RowCount()) setRow(n == FixedRows() ? n : n - 1);
    if (update_view) UpdateView();
    if (allowed) AllowRepaint();
}

void KV_common_grid::sort(int sort_col_id) {
    const int nr = get_col_nr(sort_col_id);
    if (nr == SortColNumber())
        setSortColType(SortColType() == sctDown ? sctUp : sctDown);
    else
        setSortColNumber(nr);
    sort();
}

void KV_common_grid::sort() {
    m_sort_grid = this;
    m_sort_col_id = get_col_id(SortColNumber());
}

int KV_common_grid::sort_col_proc(const void* a, const void* b) {
    KV_common_grid* grid = m_sort_grid;
    if (grid == nullptr || !grid->OnSortCol) return 0;
    void* item_a = *static_cast<void* const*>(a);
    void* item_b = *static_cast<void* const*>(b);
    const int r = grid->OnSortCol(grid, m_sort_col_id, item_a, item_b);
    return grid->SortColType() == sctUp ? -r : r;
}

bool KV_common_grid::initCellDrawing(int col, int row, int drawState, const QRect& rect) {
    if (!KV_column_grid::initCellDrawing(col, row, drawState, rect)) return false;
    cellData.item = getItem(row);
    return true;
}

void KV_common_grid::initCellSelecting(int col, int row) {
    KV_column_grid::initCellSelecting(col, row);
    selectCell.item = getItem(row);
}

void KV_common_grid::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    hide_hint();
    KV_column_grid::MouseDown(button, shift, x, y);
    if (!OnSortCol || button != Qt::LeftButton || getIsMenuButtonDown()) return;
    int col = -1, row = -1;
    MouseToCell(x, y, col, row);
    if (col < 0 || row < 0 || row >= FixedRows()) return;
    const QRect r = CellRect(col, row);
    if ((Options() & goColSizing) && (x - r.left() < 4 || r.left() + r.width() - x < 4)) return;
    const int id = get_col_id(col);
    if (OnCanSortCol && !OnCanSortCol(this, id)) return;
    DenyRepaint();
    sort(id);
    AllowRepaint();
    ForceRedraw(true);
}
