// The KV multi-line edit: the colour, typing, Escape, exit and grid behaviour of the
// single-line edits, plus flattening line breaks into blanks, growing its grid row
// while the user types, and a per-key choice whether arrows and Enter leave it.
#pragma once

#include "controls/Cmpt_common.h"
#include "controls/Gridcap.h"
#include "controls/Kv_edit_button.h"
#include "controls/detail/edit_events.h"
#include "core/ui/Winlibkv.h"

#include <QtWidgets/QPlainTextEdit>

class KV_multi_edit : public QPlainTextEdit, public Insert_Mode_Control, public detail::Edit_Events {
public:
    explicit KV_multi_edit(QWidget* parent = nullptr);
    ~KV_multi_edit() override;

    TColor color(int index) const { return colors_[index]; }
    void set_color(int index, TColor c);
    bool InsertMode() const { return insert_mode_; }
    void set_insert_mode(bool insert) override { insert_mode_ = insert; }
    bool Aborted() const { return aborted_; }
    bool get_show_button() const { return show_button_; }
    void set_show_button(bool show);
    KV_edit_button* Button() const { return button_; }
    bool FlushReturns() const { return flush_returns_; }
    // Setting it flattens the current text at once.
    void set_flush_ret(bool on);
    bool WantReturns() const { return want_returns_; }
    void set_want_returns(bool on);
    // The text, flattened when FlushReturns is set.
    QString getText() const;
    void setText(const QString& text);
    // Every run of CR and LF becomes one blank; trailing white space goes.
    static void flush_return(QString& text);
    bool entered() const { return entered_; }
    KV_grid_capability& grid_link() { return grid_; }
    bool Ctl3D() const { return ctl3d_; }
    void set_ctl3d(bool on);
    void select_next();
    void Update();
    // Height of the text as laid out at the current width, frame included.
    int content_height() const;
    // Where the text starts and ends inside the frame, in pixels from its left and
    // right edges; until set, the document's own margin on both sides.
    void set_text_margins(int left, int right);

    bool ArrowGoToNextCtrl = false;

protected:
    virtual void save_contents() { saved_ = getText(); }
    virtual void return_contents() { setText(saved_); }
    virtual void DoEnter();
    virtual void DoExit();
    // The text changed: raises OnChange and grows the grid row.
    virtual void text_changed();

    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool handle_key_down(QKeyEvent* event);
    void handle_char(QKeyEvent* event);
    void SetEditRect();
    void draw_flat_frame(QPainter& p, const QRect& outline) const;

    TColor colors_[6] = {clWindowText, clWindow, clWindowText, clWindow, cl3DDkShadow, cl3DDkShadow};
    bool insert_mode_ = true;
    bool aborted_ = false;
    bool show_button_ = false;
    bool flush_returns_ = false;
    bool want_returns_ = true;
    bool ctl3d_ = true;
    bool save_pending_ = true;
    bool entered_ = false;
    bool active_ = false;
    bool exit_event_off_ = false;
    QString saved_;
    int left_margin_ = -1;
    int right_margin_ = -1;
    KV_edit_button* button_;
    KV_grid_capability grid_;
};
