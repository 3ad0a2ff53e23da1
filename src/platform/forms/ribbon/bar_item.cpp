/*
 * Implements ribbon commands as QActions and the manager that lists them. Qt calls slots in the
 * order of connection, so a click reaches on_any_click, then before_click, then the handlers
 * connected later.
 */
#include "platform/forms/ribbon/bar_item.h"

#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QWidget>

std::function<void(Bar_Item& item)> Bar_Item::on_any_click;

Bar_Item::Bar_Item(const QString& name, QObject* parent) : QAction(parent) {
    setObjectName(name);
    // The recorder must see the click before the command runs, so it is connected first.
    connect(this, &QAction::triggered, this, [this] {
        if (on_any_click) on_any_click(*this);
        if (before_click) before_click();
    });
}

bool Bar_Item::has_click_handler() const {
    // One receiver is the constructor's own connection to the recorder.
    return receivers(SIGNAL(triggered(bool))) > 1;
}

void Bar_Item::set_button_style(Bar_Button_Style style) {
    style_ = style;
    bool checked = style == Bar_Button_Style::bsChecked || style == Bar_Button_Style::bsCheckedDropDown;
    // An item that is down stays checkable whatever its new style, since QAction shows a checked
    // state only while checkable.
    if (checked || isChecked())
        setCheckable(true);
    else
        setCheckable(false);
    changed();
}

void Bar_Item::set_down(bool down) {
    if (down) setCheckable(true);
    setChecked(down);
}

void Bar_Item::set_drop_down_menu(QMenu* menu) {
    drop_down_ = menu;
    changed();
}

void Bar_Item::set_icons(const QIcon& small, const QIcon& large) {
    // Stored before setIcon, whose changed signal may make a listener read the large icon.
    large_icon_ = large;
    setIcon(small);
}

void Bar_Item::drop_down() {
    // Only the first visible tool button opens its menu, and a menu it already has is kept.
    // Without such a button nothing happens.
    for (QObject* object : associatedObjects()) {
        if (auto* button = qobject_cast<QToolButton*>(object); button && button->isVisible()) {
            if (drop_down_ && !button->menu()) button->setMenu(drop_down_);
            button->showMenu();
            return;
        }
    }
}

Bar_Manager::~Bar_Manager() {
    // The items die with the QObject base, after the list: they must not reach it then.
    for (Bar_Item* item : items_)
        disconnect(item, nullptr, this, nullptr);
}

Bar_Item* Bar_Manager::add(const QString& name, const QString& caption, bool large) {
    auto* item = new Bar_Item(name, this);
    item->setText(caption);
    item->large = large;
    adopt(item);
    return item;
}

void Bar_Manager::adopt(Bar_Item* item) {
    items_.push_back(item);
    // When destroyed is sent the Bar_Item part is already gone, so item serves only as a value to
    // compare.
    connect(item, &QObject::destroyed, this, [this, item] { std::erase(items_, item); });
}

Bar_Item* Bar_Manager::find(const QString& name) const {
    // With duplicate names the item added first wins.
    for (Bar_Item* item : items_)
        if (item->objectName() == name) return item;
    return nullptr;
}

QAction* add_separator_link(QWidget& links) {
    // The widget is the separator's parent and frees it.
    auto* separator = new QAction(&links);
    separator->setSeparator(true);
    links.addAction(separator);
    return separator;
}
