// The KV combo box: the KV colours, Escape restoring the text of entry, Enter
// moving on, overwrite typing in its text field, the grid-editor keys, and an
// item-drawing event.
#pragma once

#include "controls/Cmpt_common.h"
#include "controls/Gridcap.h"
#include "core/ui/Winlibkv.h"

#include <QtWidgets/QComboBox>

#include <functional>

class KV_combo : public QComboBox, public Insert_Mode_Control {
public:
    enum { ColorNormFrgr, ColorNormBkgr, ColorActvFrgr, ColorActvBkgr };

    explicit KV_combo(QWidget* parent = nullptr);
    ~KV_combo() override;

    TColor color(int index) const { return colors_[index]; }
    // Applied at the next entry or exit.
    void set_color(int index, TColor c) { colors_[index] = c; }
    bool InsertMode() const { return insert_mode_; }
    void set_insert_mode(bool insert) override { insert_mode_ = insert; }
    int ComboHeight() const { return combo_height_; }
    void set_combo_height(int height);
    // Widens the drop-down list to width when the combo is narrower.
    void SetDropdownMinWidth(int width);
    // The text of the field (editable) or of the current item.
    QString text() const { return currentText(); }
    void setText(const QString& text);
    bool changed() const { return changed_; }
    int last_key() const { return last_key_; }
    KV_grid_capability& grid_link() { return grid_; }
    void select_next();
    virtual void save_contents() { saved_ = text(); }
    virtual void return_contents() { setText(saved_); }

    bool AutoSelect = true;
    bool AutoDropDown = false;
    // Draws item index into rect instead of the default drawing.
    std::function<void(KV_combo& sender, QPainter& p, int index, const QRect& rect, bool selected)>
        OnDrawItem;
    std::function<void(QWidget& sender)> OnEnter;
    std::function<void(QWidget& sender)> OnExit;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Tab in an in-cell editor is its grid's exit key, not a move to the next control.
    bool focusNextPrevChild(bool next) override;

private:
    void apply_colors(bool focused);
    bool overwrite_typing(QKeyEvent* event);

    TColor colors_[4] = {clWindowText, clWindow, clWindowText, clWindow};
    bool insert_mode_ = true;
    int combo_height_ = 15;
    QString saved_;
    int last_key_ = 0;
    bool changed_ = false;
    bool active_ = false;
    KV_grid_capability grid_;
};
