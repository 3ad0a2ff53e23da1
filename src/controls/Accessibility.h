// Screen-reader access to the KV grids. KV::Accessible answers for the window
// itself and leaves the children to a derived class; KV::GridAccessible makes the
// cells of a column grid its children, each known by its child id
// row * 1000 + column + 1 (0 is the grid itself).
#pragma once

#include <QtGui/QAccessible>
#include <QtWidgets/QAccessibleWidget>

#include <map>
#include <memory>
#include <vector>

class KV_column_grid;

namespace KV {

class Accessible : public QAccessibleWidget {
public:
    Accessible(QWidget* widget, QAccessible::Role role);
    ~Accessible() override;

    // What a derived class says of its children (ids from 1 up).
    virtual int childCount_() const = 0;
    virtual QString childName(int id) = 0;
    virtual QAccessible::Role childRole(int id) const = 0;
    virtual QAccessible::State childState(int id) const = 0;
    virtual int focusedChild() const = 0;

    // The child enumerator: up to n ids from the current position; false when
    // fewer than n were left.
    bool Next(int n, std::vector<int>& ids);
    bool Skip(int n);
    void Reset() { position_ = 0; }
    int position() const { return position_; }
    void set_position(int position) { position_ = position; }

    // Children are simple elements made on first use and kept until the object goes.
    int childCount() const override { return childCount_(); }
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* focusChild() const override;
    QString text(QAccessible::Text t) const override;

private:
    mutable std::map<int, QAccessible::Id> children_;
    int position_ = 0;
};

class GridAccessible : public Accessible {
public:
    explicit GridAccessible(KV_column_grid* grid);

    int childCount_() const override;
    QString childName(int id) override;
    QAccessible::Role childRole(int id) const override;
    QAccessible::State childState(int id) const override;
    int focusedChild() const override;
    // A new object for the same grid, at the same enumeration position.
    std::unique_ptr<GridAccessible> clone() const;

    KV_column_grid* grid;
    int lastCol = 0;
};

// Child id of a cell.
constexpr int child_id(int row, int col) {
    return row * 1000 + col + 1;
}

// Whether a screen reader listens: the platform's bridge is active, or the
// accessibility layer was switched on since the first column grid was made.
// Grids raise cell events only then, so that without a reader no accessible
// object is ever made.
bool screen_reader_active();

// Makes the accessibility layer ask for GridAccessible for every column grid
// while KV_column_grid::EnableAccessibility is on; installed once.
void install_grid_accessibility();

} // namespace KV
