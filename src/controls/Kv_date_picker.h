// The KV date picker: the KV colours, Escape restoring the date of entry, Enter
// moving on and the grid-editor keys, on a date edit with a drop-down calendar.
#pragma once

#include "controls/Cmpt_common.h"
#include "controls/Gridcap.h"

#include <QtWidgets/QDateEdit>

class KV_date_picker : public QDateEdit {
public:
    enum { ColorNormFrgr, ColorNormBkgr, ColorActvFrgr, ColorActvBkgr };

    explicit KV_date_picker(QWidget* parent = nullptr);
    ~KV_date_picker() override;

    TColor color(int index) const { return colors_[index]; }
    void set_color(int index, TColor c) { colors_[index] = c; }
    bool InsertMode() const { return insert_mode_; }
    void set_insert_mode(bool insert) { insert_mode_ = insert; }
    int ComboHeight() const { return combo_height_; }
    void set_combo_height(int height);
    bool Aborted() const { return aborted_; }
    KV_grid_capability& grid_link() { return grid_; }
    void select_next();
    virtual void save_contents() { saved_ = text(); }
    virtual void return_contents() { setDate(QDate::fromString(saved_, displayFormat())); }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Tab in an in-cell editor is its grid's exit key, not a move to the next control.
    bool focusNextPrevChild(bool next) override;

private:
    void apply_colors(bool focused);

    TColor colors_[4] = {clWindowText, clWindow, clWindowText, clWindow};
    bool insert_mode_ = true;
    int combo_height_ = 15;
    bool aborted_ = false;
    QString saved_;
    bool active_ = false;
    KV_grid_capability grid_;
};
