// The settings and events the single-line and the multi-line KV edits have in
// common, so that forms and grids set them up the same way on either.
#pragma once

#include <QtCore/QPointer>
#include <QtCore/Qt>

#include <functional>

class QMenu;
class QWidget;

namespace detail {

struct Edit_Events {
    // Colour indexes of the edits' set_color.
    enum { ColorNormFrgr, ColorNormBkgr, ColorActvFrgr, ColorActvBkgr, ColorNormBorder, ColorActvBorder };

    bool AutoSelect = true;
    bool DefaultPopup = false;
    QPointer<QMenu> PopupMenu;
    // Asked when the edit loses the focus; allow = false keeps it.
    std::function<void(QWidget& sender, bool& allow)> OnExit;
    std::function<void(QWidget& sender)> OnEnter;
    std::function<void(QWidget& sender)> OnChange;
    // The key-down event: setting key to 0 consumes it.
    std::function<void(QWidget& sender, int& key, Qt::KeyboardModifiers shift)> OnKeyDown;
};

} // namespace detail
