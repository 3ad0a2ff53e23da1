/*
 * Builds the column chooser's window in code and keeps its list in step with the grid it edits.
 * load_cols_to_list turns the grid's columns into items; an item carries its visible index under
 * Qt::UserRole and its check state under the role after it, and the handlers read both back to
 * tell the grid what to change. Mouse input arrives through a list subclass that calls the dialog
 * ahead of the base class, button clicks through signals. The constructor leaves the list empty,
 * so load_cols_to_list has to run before the window is shown, also because showEvent takes the
 * height from the items.
 */
#include "controls/dlg_cols.h"

#include "controls/Kv_captionpanel.h"
#include "controls/Kv_column_grid.h"
#include "controls/Kv_custom_button.h"
#include "controls/image_list.h"
#include "core/Kv_localization.h"
#include "platform/forms/qt_strings.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <functional>

namespace {

// Indexes of the control library's built-in texts.
constexpr int text_close = 0;
constexpr int text_name = 1;
constexpr int text_choose_columns = 2;
constexpr int text_selection = 7;
constexpr int text_calc_column = 8;
constexpr int text_calc_columns = 9;
constexpr int text_move_up = 10;
constexpr int text_move_down = 11;
constexpr int text_get_defaults = 12;

// Both the width of column 0 and the strip in which a click counts as on the check mark; it is
// wider than the glyph, so a near miss still toggles.
constexpr int check_image_column_px = 25;
constexpr int check_glyph_px = 13;

QString kv(int index) {
    return to_qstring(kv_text(index));
}

// The check glyphs: a box, ticked for a shown column, greyed for a locked one.
QIcon check_glyph(int state) {
    QPixmap picture(check_glyph_px, check_glyph_px);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    // The state is two bits: 1 for shown, 2 for locked. State 3 is therefore a ticked box in grey,
    // state 2 an empty one in grey.
    const bool locked = state >= 2;
    const QColor ink = locked ? QColor(0xA0, 0xA0, 0xA0) : QColor(0x20, 0x20, 0x20);
    p.fillRect(QRect(0, 0, check_glyph_px, check_glyph_px), locked ? QColor(0xF0, 0xF0, 0xF0) : Qt::white);
    p.setPen(ink);
    // A one-pixel outline covers one pixel more than the size given, so 12 fills the 13-pixel
    // picture without losing the right and bottom edges.
    p.drawRect(0, 0, check_glyph_px - 1, check_glyph_px - 1);
    if (state % 2 == 1) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ink, 2));
        p.drawPolyline(QPolygon({QPoint(3, 6), QPoint(5, 9), QPoint(10, 3)}));
    }
    p.end();
    QIcon icon;
    icon.addPixmap(picture, QIcon::Normal);
    // The same picture for the selected mode keeps Qt from tinting the glyph in the highlighted
    // row.
    icon.addPixmap(picture, QIcon::Selected);
    return icon;
}

// The pictures of the three buttons: restore defaults, move up, move down.
Image_List* column_glyphs(QObject* owner) {
    auto* images = new Image_List(20, 20, owner);
    for (int index = 0; index < 3; ++index) {
        QPixmap picture(20, 20);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x30, 0x50, 0x90), 2));
        p.setBrush(QColor(0x30, 0x50, 0x90));
        if (index == 0) {
            p.setBrush(Qt::NoBrush);
            // Qt counts arc angles in sixteenths of a degree: from the top, 270 degrees
            // anticlockwise, which leaves the upper right quarter open. The arrow head drawn next
            // sits on the start of the arc.
            p.drawArc(QRect(4, 4, 12, 12), 90 * 16, 270 * 16);
            p.setBrush(QColor(0x30, 0x50, 0x90));
            p.drawPolygon(QPolygon({QPoint(10, 1), QPoint(14, 4), QPoint(10, 7)}));
        } else {
            const int tip = index == 1 ? 3 : 17, base = index == 1 ? 10 : 10;
            p.drawPolygon(QPolygon({QPoint(10, tip), QPoint(4, base), QPoint(16, base)}));
            // The stem runs from the base away from the tip: down to 17 for the up arrow, up to 3
            // for the down arrow.
            p.drawLine(10, base, 10, index == 1 ? 17 : 3);
        }
        p.end();
        images->add(picture);
    }
    return images;
}

// The list view that reports presses and releases to its dialog first.
class Column_List : public QTreeWidget {
public:
    Column_List(QWidget* parent, std::function<void(const QPoint&, Qt::MouseButton)> down,
                std::function<void(const QPoint&, Qt::MouseButton)> up)
        : QTreeWidget(parent), down_(std::move(down)), up_(std::move(up)) {}

protected:
    void mousePressEvent(QMouseEvent* e) override {
        down_(e->position().toPoint(), e->button());
        QTreeWidget::mousePressEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        up_(e->position().toPoint(), e->button());
        QTreeWidget::mouseReleaseEvent(e);
    }
    // Qt sends a double click in place of the second press. Handled as a press, it sets pressed_
    // again, so two quick clicks on a check mark toggle twice; otherwise the second release would
    // find no press to match.
    void mouseDoubleClickEvent(QMouseEvent* e) override { mousePressEvent(e); }

private:
    std::function<void(const QPoint&, Qt::MouseButton)> down_;
    std::function<void(const QPoint&, Qt::MouseButton)> up_;
};

KV_custom_button* make_button(QWidget* parent, Image_List* images, int image, int text) {
    auto* button = new KV_custom_button(parent);
    button->setImageList(images);
    button->setImageIndex(image);
    button->setFixedSize(28, 28);
    // The button shows only a picture, so the same text serves as its tooltip and as its name for
    // screen readers.
    const QString hint = kv(text);
    button->setToolTip(hint);
    button->setAccessibleName(hint);
    return button;
}

} // namespace

// The grid is kept as a bare pointer and used by nearly every handler, so it has to outlive the
// dialog.
Tdlg_cols::Tdlg_cols(QWidget* owner, KV_column_grid* grid) : QDialog(owner), grid_(grid) {
    setWindowTitle(kv(text_choose_columns));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(352, 332);
    setMinimumSize(240, 212);
    images_cols_ = column_glyphs(this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->setSpacing(4);
    auto* main = new QHBoxLayout;
    outer->addLayout(main, 1);

    auto* left = new QVBoxLayout;
    main->addLayout(left, 1);
    list_ = new Column_List(
        this, [this](const QPoint& p, Qt::MouseButton b) { list_mouse_down(p, b); },
        [this](const QPoint& p, Qt::MouseButton b) { list_mouse_up(p, b); });
    list_->setColumnCount(2);
    list_->setHeaderLabels({QString(), kv(text_name)});
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setIconSize(QSize(check_glyph_px, check_glyph_px));
    list_->header()->setSectionsClickable(false);
    list_->header()->setSectionsMovable(false);
    // The fixed first section keeps the check marks in a strip of known width, on which
    // check_image_hit relies.
    list_->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    list_->header()->setStretchLastSection(true);
    list_->header()->setMinimumSectionSize(check_image_column_px);
    list_->setColumnWidth(0, check_image_column_px);
    left->addWidget(list_, 1);
    btn_dolicz_ = new QCheckBox(this);
    left->addWidget(btn_dolicz_);

    pnl_vline_ = new KV_Panel(this);
    pnl_vline_->setFixedWidth(2);
    pnl_vline_->BevelOuter = bvLowered;
    main->addWidget(pnl_vline_);
    auto* bar = new QVBoxLayout;
    bar->setSpacing(2);
    btn_move_up_ = make_button(this, images_cols_, 1, text_move_up);
    btn_move_down_ = make_button(this, images_cols_, 2, text_move_down);
    btn_default_ = make_button(this, images_cols_, 0, text_get_defaults);
    bar->addWidget(btn_move_up_);
    bar->addWidget(btn_move_down_);
    bar->addWidget(btn_default_);
    bar->addStretch(1);
    main->addLayout(bar);

    pnl_hline_ = new KV_Panel(this);
    pnl_hline_->setFixedHeight(2);
    pnl_hline_->BevelOuter = bvLowered;
    outer->addWidget(pnl_hline_);
    auto* down = new QHBoxLayout;
    down->addStretch(1);
    btn_ok_ = new QPushButton(kv(text_close), this);
    btn_ok_->setFixedSize(90, 25);
    btn_ok_->setDefault(true);
    down->addWidget(btn_ok_);
    outer->addLayout(down);

    connect(btn_ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(btn_move_up_, &QAbstractButton::clicked, this, [this] { move_up_click(); });
    connect(btn_move_down_, &QAbstractButton::clicked, this, [this] { move_down_click(); });
    connect(btn_default_, &QAbstractButton::clicked, this, [this] { btn_default_click(); });
}

Tdlg_cols::~Tdlg_cols() = default;

// Gives -1 for no item, which is none of the four states.
int Tdlg_cols::state_of(const QTreeWidgetItem* item) {
    return item == nullptr ? -1 : item->data(0, Qt::UserRole + 1).toInt();
}

// Stores the state and redraws glyph and text colour together, so they cannot disagree. The empty
// brush matters when exchange puts an unlocked column into a row that was grey: it brings back the
// normal text colour.
void Tdlg_cols::set_state(QTreeWidgetItem* item, int state) {
    item->setData(0, Qt::UserRole + 1, state);
    item->setIcon(0, check_glyph(state));
    // Locked columns are written in grey.
    item->setForeground(1, state >= 2 ? QBrush(QColor(0x80, 0x80, 0x80)) : QBrush());
}

// Takes a position in the grid's order, not an index into Columns; get_col_id translates it. The
// caller has already checked that the id is in range.
void Tdlg_cols::add_item(int visible_index) {
    const int id = grid_->get_col_id(visible_index);
    const KV_column& column = grid_->Columns.at(static_cast<std::size_t>(id));
    QString text = column.Caption;
    // A list row has one line, so a caption of "Net\r\nprice" becomes "Net price".
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
    if (visible_index == 0 && text.isEmpty()) text = kv(text_selection);
    auto* item = new QTreeWidgetItem(list_);
    item->setText(1, text);
    item->setData(0, Qt::UserRole, visible_index);
    // Locking only stops the check mark from being toggled; the move buttons do not look at it.
    const bool locked = id == 0 || id == grid_->init_record().align_col_id || column.Disabled || column.Align;
    set_state(item, (grid_->getColHidden(id) ? 0 : 1) + (locked ? 2 : 0));
}

// Columns whose Visible is false get no item, so a row number and a visible index can differ: if
// the column at index 1 is skipped, row 1 holds visible index 2. Code that talks to the grid must
// use the stored index, not the row.
void Tdlg_cols::load_cols_to_list() {
    list_->clear();
    for (int c = 0; c < grid_->ColCount(); ++c) {
        const int id = grid_->get_col_id(c);
        if (id < 0 || id >= static_cast<int>(grid_->Columns.size())) continue;
        if (grid_->Columns[static_cast<std::size_t>(id)].Visible) add_item(c);
    }
    // The initial record decides whether the check box can be used, the grid's present align
    // column whether it is ticked. With -1 it is disabled and gets the general text; an id past
    // the end of Columns leaves the text as it was.
    const int align = grid_->init_record().align_col_id;
    btn_dolicz_->setEnabled(align != -1);
    btn_dolicz_->setChecked(grid_->getAlignColId() != -1);
    if (align < 0)
        btn_dolicz_->setText(kv(text_calc_columns));
    else if (align < static_cast<int>(grid_->Columns.size()))
        btn_dolicz_->setText(kv(text_calc_column) + QLatin1Char(' ') +
                             grid_->Columns[static_cast<std::size_t>(align)].Caption);
}

// Colours the window background and the two separator panels; the list gets its white background
// in showEvent. The constructor does not call this.
void Tdlg_cols::apply_grid_colors() {
    KV_Colors& colors = grid_->Colors();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, to_qcolor(colors.color(KV_Colors::GradientLo)));
    setPalette(pal);
    setAutoFillBackground(true);
    for (KV_Panel* panel : {pnl_hline_, pnl_vline_}) {
        panel->set_colors(1, colors.color(KV_Colors::BorderHi));
        panel->set_colors(0, colors.color(KV_Colors::BorderLo));
    }
}

bool Tdlg_cols::align_check_enabled() const {
    return btn_dolicz_->isEnabled();
}

bool Tdlg_cols::align_checked() const {
    return btn_dolicz_->isChecked();
}

void Tdlg_cols::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Tall enough for every column and one line more, never below the minimum.
    const int items = list_->topLevelItemCount();
    const int item_h = items > 0 ? list_->visualItemRect(list_->topLevelItem(0)).height()
                                 : list_->fontMetrics().height() + 4;
    // The last terms are the separator's 2 pixels and four times 4 for the outer margins and the
    // gaps between rows. With a header of 24, ten rows of 18, a frame of 1, a check box of 18 and
    // the button's 25, this gives 24 + 198 + 2 + 18 + 25 + 2 + 16 = 285.
    const int wanted = list_->header()->height() + item_h * (items + 1) + 2 * list_->frameWidth() +
                       btn_dolicz_->sizeHint().height() + btn_ok_->height() + 2 + 4 * 4;
    resize(width(), std::max(wanted, minimumHeight()));
    // Starts on the second row, since the move buttons leave the first one alone.
    if (items > 1) list_->setCurrentItem(list_->topLevelItem(1));
    QPalette pal = list_->palette();
    pal.setColor(QPalette::Base, Qt::white);
    list_->setPalette(pal);
}

// ---- moving

void Tdlg_cols::exchange(int position, int other) {
    // Both arguments are row numbers that must exist; move_up_click and move_down_click check them
    // first.
    QTreeWidgetItem* a = list_->topLevelItem(position);
    QTreeWidgetItem* b = list_->topLevelItem(other);
    grid_->ExchangeColumns(a->data(0, Qt::UserRole).toInt(), b->data(0, Qt::UserRole).toInt(), true);
    // The items keep the visible index of their position; text and state move.
    const QString text = a->text(1);
    const int state = state_of(a);
    a->setText(1, b->text(1));
    set_state(a, state_of(b));
    b->setText(1, text);
    set_state(b, state);
    // The selection follows the moved column, so repeated clicks carry it on in the same
    // direction.
    list_->setCurrentItem(b);
    grid_->WriteColumnsToConfig();
}

void Tdlg_cols::move_up_click() {
    const int p = list_->indexOfTopLevelItem(list_->currentItem());
    // Row 0 keeps its place, so row 1 cannot go up either. With no current item the index is -1
    // and nothing happens.
    if (p >= 2) exchange(p, p - 1);
}

void Tdlg_cols::move_down_click() {
    const int p = list_->indexOfTopLevelItem(list_->currentItem());
    // Of five rows, only 1 to 3 can go down: row 0 is fixed and row 4 is the last.
    if (p >= 1 && p <= list_->topLevelItemCount() - 2) exchange(p, p + 1);
}

void Tdlg_cols::btn_default_click() {
    grid_->set_to_default();
    // The defaults may alter order, visibility and the align column at once, so the list is read
    // anew instead of patched.
    load_cols_to_list();
}

// ---- checking

QTreeWidgetItem* Tdlg_cols::check_image_hit(const QPoint& pos) const {
    QTreeWidgetItem* item = list_->itemAt(pos);
    if (item == nullptr) return nullptr;
    const QRect cell = list_->visualItemRect(item);
    // Asking the header for the section's position keeps the hit test right when the list is
    // scrolled sideways.
    const int left = list_->header()->sectionViewportPosition(0);
    return pos.x() >= left && pos.x() < left + check_image_column_px && cell.contains(pos) ? item : nullptr;
}

void Tdlg_cols::list_mouse_down(const QPoint& pos, Qt::MouseButton button) {
    // Any other button, or a press beside the check marks, clears the remembered item, so the
    // release that follows toggles nothing.
    pressed_ = button == Qt::LeftButton ? check_image_hit(pos) : nullptr;
}

void Tdlg_cols::list_mouse_up(const QPoint& pos, Qt::MouseButton button) {
    QTreeWidgetItem* item = check_image_hit(pos);
    // Press and release must meet on the same check mark, so sliding off it cancels the click.
    // States 2 and 3 are locked and stay as they are.
    if (button == Qt::LeftButton && item != nullptr && item == pressed_ && state_of(item) < 2) {
        const int state = 1 - state_of(item);
        set_state(item, state);
        // The id is looked up at the click, because moving columns changes which one stands at a
        // visible index.
        const int id = grid_->get_col_id(item->data(0, Qt::UserRole).toInt());
        // State 0 asks for a hidden column; the grid is called only if it is not already in the
        // wanted condition.
        if ((state == 0) != grid_->getColHidden(id)) grid_->setColHidden(id, state == 0);
    }
    pressed_ = nullptr;
}
