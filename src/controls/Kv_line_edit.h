// The KV single-line edits. KV_standard_edit: normal and focused colour pairs, an
// insert or overwrite typing mode, a flat border, an optional drop-down button, an
// allowed-character set, Enter moving on, Escape restoring, an exit event that can
// keep the focus, and the keys that let it serve as a grid's in-cell editor.
// KV_line_edit adds saving the text on entry and restoring it on Escape.
#pragma once

#include "controls/Cmpt_common.h"
#include "controls/Gridcap.h"
#include "controls/Kv_edit_button.h"
#include "controls/detail/edit_events.h"
#include "core/ui/Winlibkv.h"

#include <QtWidgets/QLineEdit>

class KV_standard_edit : public QLineEdit, public Insert_Mode_Control, public detail::Edit_Events {
public:
    explicit KV_standard_edit(QWidget* parent = nullptr);
    ~KV_standard_edit() override;

    TColor color(int index) const { return colors_[index]; }
    void set_color(int index, TColor c);
    bool InsertMode() const { return insert_mode_; }
    void set_insert_mode(bool insert) override;
    bool Aborted() const { return aborted_; }
    KV_edit_button* Button() const { return button_; }
    bool get_show_button() const { return show_button_; }
    void set_show_button(bool show);
    bool save_pending() const { return save_pending_; }
    KV_grid_capability& grid_link() { return grid_; }
    bool Ctl3D() const { return ctl3d_; }
    void set_ctl3d(bool on);
    // Moves the focus here when the edit is in a window and can take it.
    void SetFocus();
    void select_next();
    // Applies the colour pair of the focus state.
    void Update();

    // Allowed characters; empty allows every character.
    QString CharRange;
    bool ParentColor = false;

protected:
    // Typed characters: false drops ch.
    virtual bool check_char_range(QChar& ch);
    virtual void save_contents() {}
    virtual void return_contents() {}
    virtual void DoEnter();
    virtual void DoExit();
    // A refused exit keeps the focus; the number edit also restores its value.
    virtual void exit_refused() {}
    void take_focus_back();

    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Tab in an in-cell editor is its grid's exit key, not a move to the next control.
    bool focusNextPrevChild(bool next) override;

    bool aborted_ = false;
    bool save_pending_ = true;
    bool active_ = false;

private:
    bool handle_key_down(QKeyEvent* event);
    void handle_char(QKeyEvent* event);
    void place_button();

    TColor colors_[6] = {clWindowText, clWindow, clWindowText, clWindow, cl3DDkShadow, cl3DDkShadow};
    bool insert_mode_ = true;
    bool show_button_ = false;
    bool ctl3d_ = true;
    KV_edit_button* button_;
    KV_grid_capability grid_;
};

class KV_line_edit : public KV_standard_edit {
public:
    explicit KV_line_edit(QWidget* parent = nullptr) : KV_standard_edit(parent) {}

    void save_contents() override { saved_ = text(); }
    void return_contents() override { setText(saved_); }
    const QString& get_old_text() const { return saved_; }

protected:
    void DoExit() override;

    QString saved_;
};
