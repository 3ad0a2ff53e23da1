// What one plug-in has put into the main window: its ribbon tabs, groups and
// controls (buttons, sub-menus, separators, galleries, their categories and
// items), numbered in one sequence from 1, and its tab sheets beside the view.
// Everything is taken down again when the plug-in goes. GUI thread only.
#pragma once

#include "plugins/plugin_interface.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtGui/QIcon>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class Bar_Item;
class Gallery_Group;
class Gallery_Item;
class QAction;
class QMenu;
class QWidget;
class Ribbon_Group;
class Tfrm_ifc_view;
namespace OpenGL {
class Solid;
}

namespace plugin {

class Plugin;

class Plugin_Ui : public QObject {
public:
    enum class Kind { button, sub_menu, separator, gallery, category, gallery_item };
    struct Control {
        std::int32_t number;
        Kind kind;
        QPointer<QObject> object;
        Plain_Fn callback;
    };
    struct Tab {
        QString name;
        QString caption;
    };

    // The window is null for a container without one: then nothing is made.
    Plugin_Ui(Plugin& plugin, Tfrm_ifc_view* window);
    // Frees every control, group, tab and sheet of the plug-in.
    ~Plugin_Ui() override;
    Plugin_Ui(const Plugin_Ui&) = delete;
    Plugin_Ui& operator=(const Plugin_Ui&) = delete;

    Tfrm_ifc_view* window() const { return window_; }

    std::int32_t create_tab(const QString& caption);
    std::int32_t create_group(std::int32_t tab, const QString& caption);
    void show_group(std::int32_t group, bool visible);
    // A new button-like control of kind (button, sub_menu, gallery), placed by group.
    std::int32_t create_control(Kind kind, bool large, std::int32_t group, Plain_Fn callback);
    std::int32_t create_separator(const QString& caption, bool shown);
    std::int32_t create_category(std::int32_t gallery);
    std::int32_t create_gallery_item(std::int32_t category, Plain_Fn callback);

    // The control of that number and kind that still exists; null otherwise.
    const Control* find(std::int32_t number) const;
    Bar_Item* bar_item(std::int32_t number) const;
    Gallery_Item* gallery(std::int32_t number) const;
    Gallery_Group* category(std::int32_t number) const;
    Bar_Item* gallery_item(std::int32_t number) const;

    void set_image_index(Bar_Item& item, int index);
    void set_checked_look(Bar_Item& item, bool checked);
    void set_text(Bar_Item& item, const QString& caption, const char16_t* hint);
    void add_to_container(std::int32_t container, Bar_Item& item);
    // What stands for the item in a menu: for a sub-menu the entry that opens its items, for
    // anything else the item itself.
    QAction* menu_entry(Bar_Item& item);
    // Item looks follow their category's text kind.
    void refresh_category(Gallery_Group& category);
    void delete_gallery_item(std::int32_t number);
    void delete_category(std::int32_t number);
    void clear_gallery(std::int32_t number);
    // The tab captions again by the skin (upper case in the white one).
    void refresh_tab_captions();
    bool begin_group = false;
    QIcon first_large_image;
    // After load: the first group shows the first large picture.
    void apply_first_group_glyph();

    // Tab sheets in the property panel's page control, numbered from 1.
    std::int32_t create_tab_sheet(const QString& caption, bool closable);
    QWidget* tab_sheet(std::int32_t number) const;
    bool activate_tab_sheet(std::int32_t number);
    void close_tab_sheet(std::int32_t number);
    void show_tab_sheet(std::int32_t number, bool visible);
    bool is_active_tab_sheet(std::int32_t number) const;
    // The sheet's number in this plug-in's table; 0 when it is not one of them.
    std::int32_t sheet_number(const QWidget* sheet) const;
    void placement(std::int32_t number);

    // The icons of load_icon_image in order: the texture once made (0 before), the
    // picture file until it was looked for.
    struct Icon {
        unsigned texture = 0;
        QString file;
    };
    std::vector<Icon> icons;
    // The screenshot style (4 no background, 8 without the plug-ins' drawing) and the
    // size of the last render_screenshot call.
    std::int32_t screenshot_style = 0;
    std::int32_t screenshot_width = 0, screenshot_height = 0;
    // The plug-in's solids by their ids (the solid's address).
    std::map<std::uint64_t, std::unique_ptr<OpenGL::Solid>> solids;
    OpenGL::Solid* solid(std::uint64_t id) const;

    const std::vector<Tab>& tabs() const { return tabs_; }
    const std::vector<QPointer<Ribbon_Group>>& groups() const { return groups_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::int32_t enter(Kind kind, QObject* object, Plain_Fn callback);
    void name_control(QObject& object, std::int32_t number);
    void place(Bar_Item& item, bool large, std::int32_t group);
    void click(std::int32_t number);
    void gallery_item_context_menu(Bar_Item& item, const QPoint& global);
    void forget(const QObject* object);
    void update_plugin_tab();
    void move_away_from(QWidget* sheet);

    Plugin& plugin_;
    Tfrm_ifc_view* window_; // outlives its plug-ins: they are unloaded first when it goes
    std::vector<Control> controls_;
    std::int32_t next_number_ = 1;
    std::vector<Tab> tabs_;
    std::vector<QPointer<Ribbon_Group>> groups_;
    std::vector<QPointer<QObject>> owned_; // drop-down menus and separators made here
    std::map<std::int32_t, QPointer<QWidget>> sheets_;
    std::int32_t sheet_counter_ = 0;
    // The control whose click callback runs now (0 outside): what it removes waits for the event's end.
    std::int32_t running_click_ = 0;
};

// The context menu of plug-in gallery items; made on first use, owned by the window.
QMenu& popup_plugin_gallery(Tfrm_ifc_view& window);

} // namespace plugin
