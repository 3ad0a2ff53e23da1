// Utilities for the ribbon and its bars: a popup-menu adaptor that lets any
// control (a KV grid included) open a ribbon menu, the loading of a PNG picture
// of the program's resources, and two ways of emptying a bar's links.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QPointer>

class QMenu;
class QPixmap;
class QString;
class QWidget;
class Ribbon;

// Loads the resource ":/<type>/<name>" as a PNG picture into bitmap; false (bitmap
// unchanged) when there is no such resource or it is not a PNG image.
bool load_png_resource_bitmap(QPixmap& bitmap, const QString& name, const QString& type);
// Destroys the item of every link of links, from the last to the first, then clears the links.
void clear_bar_item_links(QWidget& links);
// Deletes, from the last to the first, every link whose item has no name (made at
// run time); named (designed) items stay.
void remove_unnamed_item_links(QWidget& links);

// Opens a ribbon menu for a control: a grid's cell and header menu, or the
// control's context menu otherwise. The menu is not owned.
class TdxPopup : public QObject {
public:
    TdxPopup(QWidget* control, Ribbon* ribbon, QMenu* menu);
    // Shows the menu at (x, y) in screen coordinates.
    void Popup(int x, int y);
    QMenu* menu() const { return menu_; }
    QWidget* control() const { return control_; }
    Ribbon* ribbon() const { return ribbon_; }

private:
    QPointer<QWidget> control_;
    Ribbon* ribbon_;
    QPointer<QMenu> menu_;
};
