// The commands of the ribbon and the bars: one Bar_Item per command, shown by any
// number of links (the actions of a group, a tool bar, a menu or the quick-access
// bar). The item holds what the main window decides (caption, hint, pictures,
// down, visible, enabled); the widgets that show a link only display it.
#pragma once

#include <QtGui/QAction>
#include <QtGui/QIcon>

#include <functional>
#include <vector>

class QMenu;
class QWidget;

// How a button shows its item: plain, two-state, with a drop-down menu, or both.
enum class Bar_Button_Style { bsDefault, bsChecked, bsDropDown, bsCheckedDropDown };

class Bar_Item : public QAction {
public:
    // name is the component name (empty for items made at run time).
    explicit Bar_Item(const QString& name, QObject* parent = nullptr);

    QString Name() const { return objectName(); }
    // Shown as a tall button with the large picture and the caption below it.
    bool large = false;
    int Tag = 0;
    void* Data = nullptr;
    int ImageIndex = -1;
    int LargeImageIndex = -1;

    Bar_Button_Style ButtonStyle() const { return style_; }
    void set_button_style(Bar_Button_Style style);
    // Down is the checked state; an item of any style can be shown down.
    bool Down() const { return isChecked(); }
    void set_down(bool down);
    QMenu* DropDownMenu() const { return drop_down_; }
    // The menu is not owned (give it a parent).
    void set_drop_down_menu(QMenu* menu);
    const QIcon& large_icon() const { return large_icon_; }
    void set_icons(const QIcon& small, const QIcon& large);
    // Opens the drop-down menu under the first widget that shows the item.
    void drop_down();
    // Whether a command is connected to the click (besides the recorder below).
    bool has_click_handler() const;

    // Called with the item before its click handler (the click recorder of the error report).
    static std::function<void(Bar_Item& item)> on_any_click;
    // Called before this item's click handler, after on_any_click (the plug-ins' hooks).
    std::function<void()> before_click;

private:
    Bar_Button_Style style_ = Bar_Button_Style::bsDefault;
    QMenu* drop_down_ = nullptr;
    QIcon large_icon_;
};

// The bar manager: owns every designed item by name.
class Bar_Manager : public QObject {
public:
    explicit Bar_Manager(QObject* parent = nullptr) : QObject(parent) {}
    ~Bar_Manager() override;
    Bar_Item* add(const QString& name, const QString& caption, bool large = false);
    // Lists an item made elsewhere (its owner stays its parent) until it is destroyed.
    void adopt(Bar_Item* item);
    // Null when no item has that name.
    Bar_Item* find(const QString& name) const;
    const std::vector<Bar_Item*>& items() const { return items_; }

private:
    std::vector<Bar_Item*> items_;
};

// A separator link that starts a new group of buttons.
QAction* add_separator_link(QWidget& links);
