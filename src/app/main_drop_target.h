// The main window as the receiver of drops: every drag is offered, and a dropped
// file goes to the window's one open operation.
#pragma once

#include "controls/Drag_and_drop.h"

#include <QtCore/QPoint>

#include <memory>

class Tfrm_ifc_view;

class Main_Drop_Target final : public TextDropTarget {
public:
    // Registers itself on the window; revoked when destroyed (before the window).
    explicit Main_Drop_Target(Tfrm_ifc_view& window);
    ~Main_Drop_Target() override;

    int drag_enter(const std::string& text, int x, int y) override;
    int drag_over(int x, int y, int effect) override;
    void drag_leave() override;
    int drop(const std::string& text, int x, int y, int effect) override;
    void open_dropped_file(const UnicodeString& path) override;

private:
    // A screen point in the 3D view's pixels, where the plug-ins' drag positions are.
    QPoint view_point(int x, int y) const;

    Tfrm_ifc_view& window_;
    bool dragged_something_ = false;
    std::unique_ptr<Drop_Registration> registration_;
};
