// Tdlg_message: the program's own stay-on-top message dialog. Buttons carry any
// caption, a check box can be added, and assistive technology reads the message
// as the dialog's name. show_message_dialog builds, shows modally and frees one.
#pragma once

#include "core/ui/TSizeForm.h"
#include "platform/unicode_string.h"

#include <cstdint>
#include <vector>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;

// What one dialog shows. Captions are "|"-separated lists; a caption starting
// with "#" makes its button the cancel button, "$" the default button ("~", the
// elevation mark of other systems, is dropped).
struct Message_Dialog_Request {
    UnicodeString message;
    UnicodeString caption;
    std::uint32_t style = 0; // message-box style: low nibble the button set, next nibble the icon
    UnicodeString extra_captions;
    UnicodeString standard_captions;
    bool show_check = false;
    bool check = false;
    UnicodeString check_text; // empty: the button set's check-box text
};

class Tdlg_message : public TSizeForm {
public:
    static constexpr int button_step_x = 108;
    static constexpr int button_step_y = 33;
    static constexpr int max_client_width = 520;
    static constexpr int check_client_width = 400;

    explicit Tdlg_message(const Message_Dialog_Request& request);

    // The raw code of the button that closed the dialog (the cancel button's when
    // it was closed otherwise): the standard codes 6, 7, 2 or -k for extra button k.
    int result_code() const { return result_; }
    bool check_state() const;

    const std::vector<QPushButton*>& buttons() const { return buttons_; }
    std::vector<int> button_codes() const { return codes_; }
    QPushButton* cancel_button() const { return cancel_button_; }
    QPushButton* default_button() const { return default_button_; }
    QCheckBox* check_box() const { return checkbox; }
    const std::vector<QLabel*>& text_lines() const { return lines_; }
    QLabel* icon() const { return image; }
    int icon_kind() const { return icon_kind_; } // style nibble 1 to 4, 0 for none
    int client_width() const { return client_width_; }
    const UnicodeString& message() const { return message_; }

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build_icon(std::uint32_t style);
    void build_buttons(const Message_Dialog_Request& request);
    void place_buttons();
    void build_check_box(const Message_Dialog_Request& request);
    void build_text(const UnicodeString& message);
    void click(int index);

    QFrame* pnl_btns = nullptr;
    QCheckBox* checkbox = nullptr;
    QFrame* pnl_main = nullptr;
    QFrame* pnl_icon = nullptr;
    QLabel* image = nullptr;
    QFrame* pnl_message = nullptr;
    QFrame* pnl_line = nullptr;

    UnicodeString message_;
    std::vector<QLabel*> lines_;
    std::vector<QPushButton*> buttons_;
    std::vector<int> codes_;
    QPushButton* cancel_button_ = nullptr;
    QPushButton* default_button_ = nullptr;
    int result_ = 0;
    int buttons_width_ = 0;
    int client_width_ = 0;
    int icon_kind_ = 0;
};

// Shows one dialog modally and returns the raw code of the button pressed.
// check, when not null, gives the check box's first state and receives its last;
// check_text null takes the button set's text.
int show_message_dialog(const UnicodeString& message, const UnicodeString& caption, std::uint32_t style,
                        const UnicodeString& extra_captions, const UnicodeString& standard_captions,
                        bool* check, const UnicodeString* check_text);
