// A text report viewer: one 8-bit line per row across the whole width, the columns
// serving only horizontal scrolling, and the DOS box-drawing characters of the
// lines drawn as single and double vector lines instead of font glyphs. Lines come
// from an event, all at once (fill) or when a row is first shown (prepare).
#pragma once

#include "controls/Cmpt_common.h"

#include <QtGui/QFont>
#include <QtWidgets/QAbstractScrollArea>

#include <functional>
#include <string>
#include <vector>

class KV_browse : public QAbstractScrollArea {
public:
    // Fills line (8-bit text) for row; false when there is no such line.
    using Get_Text_Line = std::function<bool(KV_browse& sender, int row, std::string& line, void* parameter)>;
    // May rewrite a line and its frame part before they are stored.
    using Change_Text = std::function<void(KV_browse& sender, int row, std::string& line, std::string& frames)>;

    enum Color_Index { ColorNormFrgr = 0, ColorNormBkgr = 1, ColorActvFrgr = 2, ColorActvBkgr = 3 };
    // A filled block's part of its cell.
    enum DRAW_RECT_type { dr_left = 0, dr_right = 1, dr_top = 2, dr_bottom = 3, dr_whole = 4 };

    explicit KV_browse(QWidget* parent = nullptr);

    // Rows are read when first shown, each line of the given length (0: measured one by one).
    void prepare(void* parameter, int line_length, int row_count);
    // Reads lines until the event says there are no more or count lines (when above 0) are read.
    void fill(void* parameter, int count);
    void clear();
    void add_line(std::string line, int row);
    // Reads an unread row now.
    virtual void read_line_data(int row);

    void set_font(const QFont& font);
    const QFont& get_font() const { return font_; }
    TColor color(int index) const { return colors_[index]; }
    void set_color(int index, TColor c);
    bool DrawFrames() const { return draw_frames_; }
    void set_draw_frames(bool on);
    bool FullGrahics() const { return full_graphics_; }
    void set_full_graphics(bool on) { full_graphics_ = on; }

    int RowCount() const { return static_cast<int>(rows_.size()); }
    int ColCount() const { return col_count_; }
    int ColWidth() const { return col_width_; }
    int RowHeight() const { return row_height_; }
    int LeftCol() const { return left_col_; }
    int TopRow() const { return top_row_; }
    int Row() const { return row_; }
    int LongestRow() const { return longest_row_; }
    bool row_read(int row) const { return !rows_.at(static_cast<std::size_t>(row)).unread; }
    // The ordinary characters and the frame part of a stored row.
    const QString& line_text(int row) const { return rows_.at(static_cast<std::size_t>(row)).text; }
    const QString& frame_text(int row) const { return rows_.at(static_cast<std::size_t>(row)).frames; }
    int char_width() const { return char_width_; }
    int char_height() const { return char_height_; }
    int pen_width() const { return pen_width_; }
    // Sum of the column widths from first to last - 1.
    int get_some_cols_width(int first, int last) const;
    int left_col_shift() const { return get_some_cols_width(0, left_col_); }
    int left_move(int column) const { return column * col_width_; }
    int visible_rows() const;

    // Draws the half-lines or block of one frame character in its cell (inclusive corners).
    void draw_graphics(QPainter& p, char16_t value, const QRect& cell) const;
    // True when code is a frame character of the active set.
    bool is_frame_code(unsigned char code) const;

    Get_Text_Line GetTextLine;
    Change_Text ChangeText;

protected:
    virtual void prepare_draw(QPainter& p, const QRect& rect, int row);
    virtual void draw_text(QPainter& p, const QString& text, const QRect& rect, int row, int column);

    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Line {
        QString text;
        QString frames;
        bool unread = false;
    };

    void set_default_dimensions();
    void set_letters_dimensions();
    void reset_rows_height();
    void reset_cols_width(const QString& text, int row);
    void set_col_count(int count);
    void update_colors();
    void update_scroll_bars();
    void set_top_row(int row);
    void set_left_col(int column);
    void draw_half_line(QPainter& p, int side, int join, const QRect& cell) const;

    std::vector<Line> rows_;
    QFont font_;
    TColor colors_[4] = {clWindowText, clWindow, clWindowText, clWindow};
    TColor text_color_ = 0xFFFFFFFF;
    TColor back_color_ = 0xFFFFFFFF;
    bool draw_frames_ = true;
    bool full_graphics_ = true;
    void* parameter_ = nullptr;
    int line_length_ = 0;
    int col_count_ = 2;
    int col_width_ = 64;
    int row_height_ = 24;
    int left_col_ = 0;
    int top_row_ = 0;
    int row_ = 0;
    int longest_row_ = 0;
    int char_width_ = 0;
    int char_height_ = 0;
    int pen_width_ = 1;
    bool syncing_ = false;
};
