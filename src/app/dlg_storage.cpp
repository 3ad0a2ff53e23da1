#include "app/dlg_storage.h"

#include "app/Form_skin.h"
#include "app/ribbon_items.h"

#include <QtCore/QFileInfo>

Tdlg_storage* dlg_storage = nullptr;

namespace {

// Glyphs the windows take beside the ribbon's commands.
constexpr const char* window_glyphs[] = {
    "process-stop",            // close buttons of the panels and the notices
    "system-software-install", // the store's button and the plug-in installer
    "system-software-update",  // the update notice
    "application-x-addon",     // plug-ins
    "applications-engineering" // the application button
};

std::unique_ptr<Tdlg_storage> made_at_first_need;

} // namespace

Tdlg_storage::Tdlg_storage() : skin_(std::make_unique<TFormSkin>()) {
    // The ribbon's table names the command pictures; their order gives the indexes.
    for (const ribbon_items::Item_Row& row : ribbon_items::items())
        if (row.icon != nullptr && *row.icon != '\0') add(row.icon);
    for (const char* name : window_glyphs)
        add(name);
}

Tdlg_storage::~Tdlg_storage() = default;

int Tdlg_storage::add(const char* name) {
    if (auto it = index_.find(std::string_view(name)); it != index_.end()) return it->second;
    const int index = static_cast<int>(glyphs_.size());
    glyphs_.push_back({name, {}, {}, false});
    index_.emplace(name, index);
    return index;
}

int Tdlg_storage::glyph_index(const char* name) const {
    const auto it = index_.find(std::string_view(name));
    return it == index_.end() ? -1 : it->second;
}

QIcon Tdlg_storage::glyph_at(int index, int size) const {
    if (index < 0 || index >= glyph_count()) return {};
    Glyph& g = glyphs_[static_cast<std::size_t>(index)];
    if (!g.read) {
        // Read from the theme once, when a window first asks.
        g.small = ribbon_items::theme_picture(g.name.c_str(), 16);
        g.large = ribbon_items::theme_picture(g.name.c_str(), 32);
        g.read = true;
    }
    return size > 24 ? g.large : g.small;
}

QIcon Tdlg_storage::glyph(const char* name, int size) {
    return glyph_at(add(name), size);
}

void Tdlg_storage::set_glyph(const char* name, const QIcon& small, const QIcon& large) {
    Glyph& g = glyphs_[static_cast<std::size_t>(add(name))];
    g.small = small;
    g.large = large;
    g.read = true;
}

QIcon Tdlg_storage::state_picture(const char* name, int size) {
    auto key = std::make_pair(std::string(name), size);
    if (auto it = state_pictures_.find(key); it != state_pictures_.end()) return it->second;
    // The theme keeps them with its widget pictures. One pass over the pattern: a folder holding
    // "%2" stays as it is.
    QIcon picture = ribbon_items::theme_png(
        QStringLiteral("%1/%2x%2/ui/%3-symbolic.symbolic.png")
            .arg(ribbon_items::icon_theme_folder(), QString::number(size), QLatin1String(name)));
    state_pictures_.emplace(std::move(key), picture);
    return picture;
}

Tdlg_storage& image_store() {
    if (dlg_storage != nullptr) return *dlg_storage;
    if (!made_at_first_need) made_at_first_need = std::make_unique<Tdlg_storage>();
    return *made_at_first_need;
}

void create_image_store() {
    if (dlg_storage != nullptr) return;
    // One store at a time: the skin painter it holds is the one the buttons call.
    dlg_storage = made_at_first_need ? made_at_first_need.release() : new Tdlg_storage;
}

void free_image_store() {
    delete dlg_storage;
    dlg_storage = nullptr;
}
