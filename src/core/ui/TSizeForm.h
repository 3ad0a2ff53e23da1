// TSizeForm: the base of the program's dialogs. It keeps a minimum client size,
// applies the program's design each time it is shown, takes the typing mode of
// its edits from the application, and focuses controls only when they can take
// the focus. TIniForm adds a placement remembered in the settings.
#pragma once

#include "core/ui/design_sets.h"

#include <QtWidgets/QDialog>

// True while the design is applied to a form; the KV edits and panels paint
// plainly meanwhile. GUI thread only.
extern bool size_move_in_progress;

class TSizeForm : public QDialog {
public:
    explicit TSizeForm(QWidget* owner = nullptr);

    // Minimum client size; the form cannot be made smaller.
    void set_min_size(int width, int height);
    int min_width() const { return min_width_; }
    int min_height() const { return min_height_; }

    // The design's sets as they were when the form was made (null without a design).
    const Design_Sets& design() const { return design_; }
    // The standard font of the installed design, or the form's own font.
    QFont design_font() const;

    virtual void apply_design();
    virtual void apply_design_to(QWidget* component);
    virtual void set_insert_mode(bool insert_mode);
    bool insert_mode() const { return insert_mode_; }

    // Focuses control only when it and every parent up to the form are visible
    // and enabled; otherwise nothing happens.
    void set_active_control_safe(QWidget* control);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void init_design();

    Design_Sets design_;
    int min_width_ = 0;
    int min_height_ = 0;
    bool insert_mode_ = true;
};
