/*
 * Answers a screen reader's questions about a column grid. Once the factory is installed, Qt asks
 * it for one object per grid; that object makes a thin cell object when a child is first asked
 * for, and the cell passes name, role and state queries back to it by id. Ids start at 1 while
 * Qt's child indices start at 0, so each crossing between the two shifts by one. Qt's registry
 * holds the cells, but the grid object removes them when it goes.
 */
#include "controls/Accessibility.h"

#include "controls/Kv_column_grid.h"
#include "platform/forms/qt_strings.h"

#include <QtCore/QPointer>

#include <algorithm>

namespace KV {

namespace {

// One cell (or whole row) of a grid: it has no object of its own and answers
// everything through the grid's accessible object.
class Cell_Accessible : public QAccessibleInterface {
public:
    Cell_Accessible(Accessible* owner, QWidget* widget, int id) : owner_(owner), widget_(widget), id_(id) {}

    // The guarded pointer turns null when the grid widget is destroyed, which keeps text() from
    // asking about a grid that is gone.
    bool isValid() const override { return !widget_.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return owner_->window(); }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return owner_; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name && isValid() ? owner_->childName(id_) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    // The grid does not tell where its cells are.
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override { return owner_->childRole(id_); }
    QAccessible::State state() const override { return owner_->childState(id_); }
    int id() const { return id_; }

private:
    Accessible* owner_;
    QPointer<QWidget> widget_;
    int id_;
};

// The platform's bridge reports its switching through QAccessible::setActive,
// which reaches the activation observers; the state is kept here because
// QAccessible::isActive answers only for the bridge itself.
class Screen_Reader_Watch : public QAccessible::ActivationObserver {
public:
    void accessibilityActiveChanged(bool active) override { active_ = active; }
    bool active() const { return active_; }

private:
    bool active_ = false;
};

Screen_Reader_Watch& screen_reader_watch() {
    // Never freed: the accessibility layer keeps the pointer until the process ends.
    static Screen_Reader_Watch* watch = [] {
        auto* w = new Screen_Reader_Watch;
        QAccessible::installActivationObserver(w);
        return w;
    }();
    return *watch;
}

QAccessibleInterface* grid_factory(const QString&, QObject* object) {
    auto* grid = qobject_cast<QWidget*>(object) != nullptr ? dynamic_cast<KV_column_grid*>(object) : nullptr;
    // Null leaves the object to Qt's other factories, so widgets that are not column grids keep
    // their usual accessible object.
    if (grid == nullptr || !KV_column_grid::EnableAccessibility) return nullptr;
    return new GridAccessible(grid);
}

} // namespace

// ---- the common part

Accessible::Accessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

Accessible::~Accessible() {
    // The cells hold a raw pointer to this object, so they have to be deleted before it goes.
    for (const auto& [id, cache_id] : children_)
        QAccessible::deleteAccessibleInterface(cache_id);
}

// Cells are cached by id, so repeated queries for one index reach the same registered object. An
// index outside the count gives null.
QAccessibleInterface* Accessible::child(int index) const {
    const int id = index + 1;
    if (index < 0 || id > childCount_()) return nullptr;
    const auto found = children_.find(id);
    if (found != children_.end()) return QAccessible::accessibleInterface(found->second);
    auto* cell = new Cell_Accessible(const_cast<Accessible*>(this), widget(), id);
    children_[id] = QAccessible::registerAccessibleInterface(cell);
    return cell;
}

int Accessible::indexOfChild(const QAccessibleInterface* child) const {
    const auto* cell = dynamic_cast<const Cell_Accessible*>(child);
    return cell != nullptr && cell->parent() == this ? cell->id() - 1 : -1;
}

// Row 2, column 3 has id 2004 and so index 2003. A negative id fails child()'s range check and
// gives null.
QAccessibleInterface* Accessible::focusChild() const {
    if (!widget()->hasFocus()) return nullptr;
    return child(focusedChild() - 1);
}

QString Accessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Name) return const_cast<Accessible*>(this)->childName(0);
    return QAccessibleWidget::text(t);
}

// Ids are appended to what the vector already holds. With 5 children and position 3, asking for 3
// adds 4 and 5, leaves the position at 5 and returns false.
bool Accessible::Next(int n, std::vector<int>& ids) {
    int given = 0;
    for (int i = 0; i < n; ++i) {
        ++position_;
        if (position_ > childCount_()) {
            position_ = childCount_();
            break;
        }
        ids.push_back(position_);
        ++given;
    }
    return given == n;
}

bool Accessible::Skip(int n) {
    position_ = std::min(position_ + n, childCount_());
    return position_ < childCount_();
}

// ---- the grid

GridAccessible::GridAccessible(KV_column_grid* grid) : Accessible(grid, QAccessible::Table), grid(grid) {}

std::unique_ptr<GridAccessible> GridAccessible::clone() const {
    auto copy = std::make_unique<GridAccessible>(grid);
    copy->set_position(position());
    return copy;
}

// This is the extent of the id range, not the number of cells: each row takes 1000 ids, so 20 rows
// of 3 columns give 20003. Column numbers must stay below 1000, or the ids of neighbouring rows
// would meet.
int GridAccessible::childCount_() const {
    return grid->getColCount() + grid->RowCount() * 1000;
}

int GridAccessible::focusedChild() const {
    return child_id(grid->getRow(), grid->Col());
}

QAccessible::Role GridAccessible::childRole(int id) const {
    if (id == 0) return QAccessible::Table;
    return (grid->Options() & goRowSelect) ? QAccessible::Row : QAccessible::Cell;
}

QAccessible::State GridAccessible::childState(int id) const {
    QAccessible::State state;
    state.focusable = true;
    state.selectable = true;
    if (id == focusedChild() && grid->hasFocus()) state.focused = true;
    return state;
}

QString GridAccessible::childName(int id) {
    if (id == 0) return to_qstring(grid->Id);
    // Undoes child_id(): id 2004 gives row 2 and, further down, column 3.
    const int row = (id - 1) / 1000;
    if (grid->Options() & goRowSelect) {
        QString name;
        for (int c = 0; c < grid->getColCount(); ++c)
            name += QStringLiteral("\n- ") + grid->GetCellText(c, row);
        return name;
    }
    const int col = (id - 1) % 1000;
    QString name = grid->GetCellText(col, row);
    // The column is announced once, when the reader moves into another column.
    if (grid->Col() != lastCol) {
        // Asking for a name changes state: the next query gets the text without the heading while
        // the grid stays in this column.
        lastCol = grid->Col();
        const QString header = grid->GetCellText(col, 0).trimmed();
        if (!header.isEmpty()) name = QStringLiteral("Kolumna:") + header + QLatin1Char(':') + name;
    }
    return name;
}

bool screen_reader_active() {
    return QAccessible::isActive() || screen_reader_watch().active();
}

void install_grid_accessibility() {
    static const bool installed = [] {
        // The observer hears only the switches made after it is installed, so it goes in together
        // with the factory.
        screen_reader_watch();
        QAccessible::installFactory(grid_factory);
        return true;
    }();
    (void)installed;
}

} // namespace KV
