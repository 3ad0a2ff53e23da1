// The KV list box: the KV colours, Enter moving on, several columns per item, and
// a virtual mode in which no text is stored and every text comes from an event.
#pragma once

#include "controls/Cmpt_common.h"

#include <QtWidgets/QListView>

#include <functional>
#include <memory>
#include <vector>

class KV_list_box : public QListView {
public:
    enum { ColorNormFrgr, ColorNormBkgr, ColorActvFrgr, ColorActvBkgr };

    explicit KV_list_box(QWidget* parent = nullptr);
    ~KV_list_box() override;

    TColor color(int index) const { return colors_[index]; }
    // Applied at once.
    void set_color(int index, TColor c);
    bool Virtual() const { return virtual_; }
    void set_virtual(bool on);
    // The stored count in virtual mode, else the number of strings.
    int get_count() const;
    void set_count(int count);
    void add_string(const QString& text);
    // Clears the strings; a virtual list keeps its count.
    void ResetContent();
    int col_count() const { return static_cast<int>(col_widths_.size()); }
    void set_col_count(int count);
    void set_col_widths(int index, int width);
    int get_col_widths(int index) const;
    // The text of column col of item index (virtual: from OnGetData, which may set
    // *color when color is not null); the stored string otherwise.
    QString GetString(int index, int col, TColor* color = nullptr);
    void select_next();
    // Raises OnTopIndexChanged when the first visible item moved.
    void check_top_index();
    int top_index() const;

    std::function<void(KV_list_box& sender, int index, int col, QString& data, TColor* color)> OnGetData;
    std::function<void(KV_list_box& sender, int old_index, int new_index)> OnTopIndexChanged;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    class Model;
    void apply_colors();

    TColor colors_[4] = {clWindowText, clWindow, clWindowText, clWindow};
    bool virtual_ = false;
    int count_ = 0;
    std::vector<QString> strings_;
    std::vector<int> col_widths_{50};
    Model* model_;
};
