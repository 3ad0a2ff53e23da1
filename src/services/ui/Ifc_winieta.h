// Tdlg_ifc_winieta: the window with the product picture, the version and the
// maker's address. At start-up it is the splash, which fades out by itself once
// the message loop runs and frees itself; from the main window's about button it
// is the About box, shown modally, with the graphics adapter and a close button.
#pragma once

#include "core/ui/TSizeForm.h"
#include "platform/unicode_string.h"

#include <QtCore/QPointer>

class KV_custom_button;
class QLabel;
class QTimer;

// What the 3D view runs on: the GL_RENDERER text, a line feed, "OpenGL " and the
// GL_VERSION text; empty until the view has made its context. GUI thread.
extern UnicodeString gl_renderer_summary;

// The version text: "v a.b.c.d beta" for a pre-release, else "a.b.c"; " c" when
// automatic update checks are off; then " (32 bit)" or " (64 bit)".
UnicodeString winieta_version_text(int major, int minor, int release, int build, bool prerelease,
                                   bool automatic_updates_disabled, bool x64);
// The translator's credit as shown: empty when it names the maker.
UnicodeString winieta_translation_credit(const UnicodeString& credit);

class Tdlg_ifc_winieta : public TSizeForm {
public:
    // about_mode: the About box, else the splash. x64: the 64-bit program.
    Tdlg_ifc_winieta(bool about_mode, bool automatic_updates_disabled, bool x64);

    bool about_mode() const { return about_mode_; }
    // The main form the window is centred on when shown; without one (the splash
    // before the main window exists) the window is centred on the screen.
    void set_main_form(QWidget* form) { main_form_ = form; }
    // The blend value of the fade, 255 (opaque) to 0.
    int alpha() const { return alpha_; }

    void FormShow();
    void timerTimer();
    void FormClose();
    void btn_ok_click();
    void form_key_press();
    void linki_click(QLabel& link);
    void email_click();
    void linki_mouse_move(QLabel& link);
    void pnl_mouse_move();
    void apply_design() override;

    QLabel* image_winieta = nullptr;
    QLabel* lbl_vebro_ver = nullptr;
    QLabel* lbl_nazwa_firmy = nullptr;
    QLabel* lbl_ulica = nullptr;
    QLabel* lbl_miasto = nullptr;
    QLabel* lbl_poland = nullptr;
    QLabel* lbl_telefon = nullptr;
    QLabel* lbl_http_tessaline = nullptr;
    QLabel* lbl_http_korvanet = nullptr;
    QLabel* lbl_email = nullptr;
    QLabel* lbl_translation = nullptr;
    QLabel* lbl_opengl = nullptr;
    KV_custom_button* btn_ok = nullptr;
    QTimer* timer = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* add_label(const char* name, const QString& text, QRect place);
    QLabel* add_link(const char* name, const QString& text, QRect place);
    void set_texts(bool automatic_updates_disabled, bool x64);
    void set_opacity();

    bool about_mode_;
    int alpha_ = 255;
    QPointer<QWidget> main_form_;
};
