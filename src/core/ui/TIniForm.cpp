/*
 * Gives a form its starting size and place, then lets a stored placement replace them. Saving uses
 * the section remembered by init_layout, so that has to run before save_layout.
 */
#include "core/ui/TIniForm.h"

#include "core/ui/Winlibkv.h"
#include "core/ui/form_placement.h"

TIniForm::TIniForm(QWidget* owner) : TSizeForm(owner) {
    setWindowFlags((windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint) &
                   ~Qt::WindowMinimizeButtonHint);
}

std::string TIniForm::init_layout(const std::string& section, const std::string& key, int width, int height,
                                  int min_width, int min_height, Qt::WindowStates state) {
    section_ = section;
    key_ = key;
    int client_width = this->width();
    int client_height = this->height();
    // A width of 300 with a minimum of 400 gives 400, while 0 leaves the current width as it is.
    if (width != 0) client_width = std::max(width, min_width);
    if (height != 0) client_height = std::max(height, min_height);
    resize(client_width, client_height);
    move(center_x(client_width), center_y(client_height));
    setWindowState(state);
    set_min_size(min_width, min_height);
    KV_windows_config* config = window_config();
    // Without a configuration the centred defaults set above stand; with one, restoring comes last
    // so that they cannot overwrite it.
    if (config == nullptr) return {};
    Form_Placement placement(*this);
    return config->restore_window(section_, placement);
}

void TIniForm::save_layout(const std::string& data) {
    KV_windows_config* config = window_config();
    if (config == nullptr) return;
    const Form_Placement placement(*this);
    config->store_window(section_, placement, data);
}
