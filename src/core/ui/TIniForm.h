// TIniForm: a base form whose position, size and state are remembered in the
// settings' window placements under a section name.
#pragma once

#include "core/ui/TSizeForm.h"

#include <string>

class TIniForm : public TSizeForm {
public:
    explicit TIniForm(QWidget* owner = nullptr);

    // Gives the form its client size (each at least its minimum; 0 keeps the
    // current one), centres it on the screen, sets state and the minimum size,
    // then applies the placement stored under section, when there is one.
    // Returns the data stored with that placement (empty when none).
    std::string init_layout(const std::string& section, const std::string& key, int width, int height,
                            int min_width, int min_height, Qt::WindowStates state = Qt::WindowNoState);
    // Stores the form's placement and data under its section.
    void save_layout(const std::string& data);

    const std::string& section() const { return section_; }
    const std::string& key() const { return key_; }

private:
    std::string section_;
    std::string key_;
};
