// The main window's ribbon as designed: its tabs, their bars and every item with
// its design-time (Polish) caption and picture, in one table; and the reading of the
// commands' pictures from the icon theme in a large and a small size.
#pragma once

#include <QtCore/QString>
#include <QtGui/QIcon>

#include <span>

class Bar_Manager;
class Ribbon;
class QWidget;

namespace ribbon_items {

// How an item is shown.
enum Item_Flags : unsigned {
    large = 1,     // a tall button with the large picture
    check = 2,     // a two-state button
    drop_down = 4, // a split button with a menu of the items below it (sub = true)
    sub_menu = 8,  // a button whose whole face opens its menu
    group = 16,    // a separator link before the item
    sub = 32,      // an entry of the menu of the item above it
};

struct Tab_Row {
    const char* name;
    const char16_t* caption;
};

struct Bar_Row {
    const char* tab; // the tab that holds the bar; null for a bar outside the ribbon
    const char* name;
    const char16_t* caption;
};

struct Item_Row {
    const char* bar; // the bar (or menu holder: "application_menu", "bar_qat") of the item
    const char* name;
    const char16_t* caption;
    const char* icon; // the theme's icon name
    unsigned flags;
};

std::span<const Tab_Row> tabs();
std::span<const Bar_Row> bars();
std::span<const Item_Row> items();

// The theme's picture of an icon name at size (16 or 32), read from its file; a null icon when
// the theme lacks it. Windows take their pictures from the image store (dlg_storage.h), which
// reads them through this once.
QIcon theme_picture(const char* icon, int size);
// The folder of the icon theme (TESSALINE_ICON_THEME_DIR or the Debian theme's).
QString icon_theme_folder();
// The picture of a PNG file of the theme as an icon; a null icon when it cannot be read. Read as
// PNG alone: a reader left to find the format asks every image plug-in whether it reads PNG,
// which loads them all (and their libraries) at the first picture.
QIcon theme_png(const QString& path);

// Builds tabs, bars and items into the ribbon, the menus and the manager: every
// item becomes a Bar_Item of the manager, captioned with its design caption.
void build_ribbon(Ribbon& ribbon, Bar_Manager& manager, QWidget& menu_owner);

} // namespace ribbon_items
