// The main window's private messages, its keys and the application-wide input
// hooks (help requests, the Escape key of every widget).
#include "app/Ifc_view_3d.h"
#include "app/plugin_link.h"

#include <QtWidgets/QMenu> // before the controls: their QPointer<QMenu> members need the class

#include "app/view_link.h"
#include "app/view_touch.h"
#include "controls/Kv_captionpanel.h"
#include "controls/Kv_custom_button.h"
#include "controls/Kv_tree_grid.h"
#include "core/Localization.h"
#include "core/kv_undo_redo.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/radial_menu.h"
#include "platform/forms/ribbon/ribbon_widgets.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPointingDevice>
#include <QtGui/QTouchEvent>
#include <QtGui/QWheelEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The view's framebuffer pixel of a point in its widget coordinates: the renderer zooms towards
// and picks in those, which a scale factor makes more than the widget's (as the view's own
// mouse handlers give them).
QPoint view_pixel(const QWidget& view, const QPointF& point) {
    const double ratio = view.devicePixelRatioF();
    return {static_cast<int>(point.x() * ratio), static_cast<int>(point.y() * ratio)};
}

// The renderer's modes in which Ctrl does not switch to multiple measurement.
bool ctrl_keeps_mode(int mode) {
    return mode == 11 || mode == 12 || (mode >= 20 && mode <= 30) || mode == 32;
}

bool is_grid(QObject* o) {
    return dynamic_cast<KV_tree_grid*>(o) != nullptr;
}

bool is_touch(QEvent::Type type) {
    return type == QEvent::TouchBegin || type == QEvent::TouchUpdate || type == QEvent::TouchEnd ||
           type == QEvent::TouchCancel;
}

Touch_Point::State touch_state(QEventPoint::State state) {
    switch (state) {
    case QEventPoint::State::Pressed:
        return Touch_Point::State::pressed;
    case QEventPoint::State::Updated:
        return Touch_Point::State::moved;
    case QEventPoint::State::Released:
        return Touch_Point::State::released;
    default:
        return Touch_Point::State::stationary;
    }
}

// The zoom gesture acts once the fingers' distance changed by more than this, the rotate
// gesture once they turned by more than this: a resting hand's jitter moves nothing.
constexpr int gesture_zoom_px = 10;
constexpr double gesture_rotate_degrees = 1;

// Plain wheel steps closer together than this form one zoom in the undo history.
constexpr long long wheel_burst_ms = 500;

// A camera move of the view: undo puts the camera back, redo forward again.
class Wheel_Undo_Cam : public Stack_Entry {
public:
    Wheel_Undo_Cam(UnicodeString caption, Ifc_View_Link& view)
        : Stack_Entry(std::move(caption)), view_(view), before(view.camera()), after(before) {}
    bool is_empty() const override { return false; }
    void undo() override { view_.set_camera(before); }
    void redo() override { view_.set_camera(after); }

private:
    Ifc_View_Link& view_;

public:
    std::vector<double> before;
    std::vector<double> after;
};

} // namespace

bool Tfrm_ifc_view::form_key_down(int key, Qt::KeyboardModifiers shift) {
    if (key == Qt::Key_Escape && view_link_->is_cut_mode()) {
        view_link_->set_interaction_mode(0);
        view_link_->redraw();
        update_controls();
        return false;
    }
    Bar_Item& multiple = item("btn_multiple_measure");
    if (key == Qt::Key_Control && !multiple.Down() && !ctrl_keeps_mode(view_link_->interaction_mode())) {
        multiple.set_down(true);
        ctrl_multiple_measure_ = true;
        btn_multiple_options_click(&multiple);
        view_link_->refresh_hover();
    }
    view_link_->key_press(key, shift & Qt::ControlModifier, shift & Qt::ShiftModifier);
    return !(key == Qt::Key_Backspace || key == Qt::Key_Insert || key == Qt::Key_Delete);
}

void Tfrm_ifc_view::form_key_up(int key, Qt::KeyboardModifiers) {
    if (key == Qt::Key_Control && ctrl_multiple_measure_ &&
        !ctrl_keeps_mode(view_link_->interaction_mode())) {
        ctrl_multiple_measure_ = false;
        item("btn_multiple_measure").set_down(false);
        btn_multiple_options_click(&item("btn_multiple_measure"));
        view_link_->refresh_hover();
    }
}

void Tfrm_ifc_view::release_ctrl_multiple_measure() {
    if (ctrl_multiple_measure_) form_key_up(Qt::Key_Control, Qt::NoModifier);
}

void Tfrm_ifc_view::keyPressEvent(QKeyEvent* e) {
    // Escape reached the window's handler already through the application hook.
    if (e->key() != Qt::Key_Escape) form_key_down(e->key(), e->modifiers());
    e->accept();
}

void Tfrm_ifc_view::keyReleaseEvent(QKeyEvent* e) {
    form_key_up(e->key(), e->modifiers());
    e->accept();
}

void Tfrm_ifc_view::renderer_mouse_wheel(Qt::KeyboardModifiers shift, int delta, QPoint pos,
                                         long long now_ms) {
    bool ctrl = shift & Qt::ControlModifier;
    bool with_shift = shift & Qt::ShiftModifier;
    Ifc_View_Link& v = *view_link_;
    if (ctrl && with_shift) {
        // Either direction picks the next plane: the wheel only says "another one".
        if (v.cutting_enabled() && v.cutting_plane_count() >= 2) {
            v.set_current_cutting_plane((v.current_cutting_plane() + 1) % v.cutting_plane_count());
            v.redraw();
            update_controls();
        }
        return;
    }
    if (ctrl) {
        if (v.is_cut_mode()) {
            v.cycle_cut_mode(delta > 0 ? 1 : -1);
            v.refresh_hover();
            update_controls();
        } else {
            v.scale_projection_distance(delta);
        }
        return;
    }
    if (with_shift) {
        v.step_cutting_plane(delta > 0 ? 1 : -1);
        return;
    }
    if (!wheel_seen_ || now_ms - last_wheel_ms_ > wheel_burst_ms) {
        auto* entry = new Wheel_Undo_Cam(program_texts.get(delta < 1 ? "undo.zoom_out" : "undo.zoom_in"), v);
        undo_->push(entry);
        wheel_entry_ = entry;
    }
    v.wheel_zoom(-delta, pos.x(), pos.y(), true);
    wheel_seen_ = true;
    last_wheel_ms_ = now_ms;
    // The entry lives in the history until it is dropped; it is the newest step while it is current.
    if (undo_->count() > 0 && undo_->step(undo_->current()) == wheel_entry_)
        static_cast<Wheel_Undo_Cam*>(wheel_entry_)->after = v.camera();
}

void Tfrm_ifc_view::window_gesture(QObject*, const Gesture_Event_Info& info, bool& handled) {
    Ifc_View_Link& v = *view_link_;
    const QPoint at = view_pixel(*view, view->mapFrom(this, info.location));
    switch (info.gesture_id) {
    case gesture_zoom:
        if (info.begin) {
            gesture_distance_ = info.distance;
            v.wheel_zoom(0, at.x(), at.y(), true); // finds the pivot under the fingers
        } else if (std::abs(info.distance - gesture_distance_) > gesture_zoom_px) {
            // Fingers apart give a negative step, which moves closer.
            v.wheel_zoom(gesture_distance_ - info.distance, at.x(), at.y(), false);
            gesture_distance_ = info.distance;
        }
        handled = true;
        break;
    case gesture_rotate:
        if (info.begin) {
            gesture_angle_ = 0;
        } else if (const double degrees = info.angle * 180 / std::numbers::pi;
                   std::abs(degrees - gesture_angle_) > gesture_rotate_degrees) {
            const double turn = gesture_angle_ - degrees;
            gesture_angle_ = degrees;
            v.turn_about_vertical(turn);
            v.redraw();
        }
        handled = true;
        break;
    case gesture_two_finger_tap:
        if (radial_menu != nullptr) radial_menu->popup(mapToGlobal(info.location));
        handled = true;
        break;
    default:
        handled = false;
        break;
    }
}

bool Tfrm_ifc_view::view_touch(QTouchEvent& e) {
    if (e.type() == QEvent::TouchCancel) {
        touch_->cancel();
        return false;
    }
    if (e.device()->type() != QInputDevice::DeviceType::TouchScreen || !view->isVisible()) return false;
    std::vector<Touch_Point> points;
    points.reserve(static_cast<std::size_t>(e.pointCount()));
    for (const QEventPoint& p : e.points())
        points.push_back({p.id(), touch_state(p.state()), mapFromGlobal(p.globalPosition())});
    const bool owned_before = touch_->owns_touches();
    const bool gesture = touch_->feed(points, QRectF(view->mapTo(this, QPoint(0, 0)), QSizeF(view->size())),
                                      view_clock_.elapsed());
    // The first finger's press already reached the view as a mouse press.
    if (!owned_before && touch_->owns_touches()) view_link_->forget_press();
    if (gesture) e.accept();
    return gesture;
}

bool Tfrm_ifc_view::eventFilter(QObject* watched, QEvent* e) {
    // A wait window that held the close has gone: the close runs once none of them shows.
    if (close_held_ && e->type() == QEvent::Hide &&
        std::any_of(held_waits_.begin(), held_waits_.end(),
                    [watched](const QPointer<QWidget>& wait) { return wait.data() == watched; })) {
        std::erase_if(held_waits_,
                      [watched](const QPointer<QWidget>& wait) { return !wait || wait.data() == watched; });
        watched->removeEventFilter(this);
        const bool any_shown = std::any_of(held_waits_.begin(), held_waits_.end(),
                                           [](const QPointer<QWidget>& wait) { return wait->isVisible(); });
        if (!any_shown) release_held_close();
        return false;
    }
    // Touches are read where they enter the window, before Qt makes mouse events of those
    // that no widget takes.
    if (is_touch(e->type()) && watched == windowHandle()) return view_touch(*static_cast<QTouchEvent*>(e));
    if (e->type() == QEvent::Wheel && watched == view) {
        auto* wheel = static_cast<QWheelEvent*>(e);
        renderer_mouse_wheel(wheel->modifiers(), wheel->angleDelta().y(),
                             view_pixel(*view, wheel->position()), view_clock_.elapsed());
        return true;
    }
    switch (e->type()) {
    case QEvent::WhatsThis:
    case QEvent::QueryWhatsThis:
        return true; // help requests do nothing
    case QEvent::ShortcutOverride: {
        // Qt offers a key to the shortcuts before it is pressed: with an object selected or a
        // measurement shown, the Esc of "Clear selection" or "Clear measurements" would take it
        // and the cut mode would stay on. A cut mode is left first, and the key does no more
        // (the next Esc reaches those commands).
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() != Qt::Key_Escape) return false;
        if (e != escape_override_seen_) {
            escape_override_seen_ = e;
            escape_left_cut_mode_ = view_link_->is_cut_mode();
            if (escape_left_cut_mode_) form_key_down(Qt::Key_Escape, Qt::NoModifier);
        }
        if (!escape_left_cut_mode_) return false;
        key->accept();
        return true;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_F1 || key->key() == Qt::Key_Help) return true;
        if (key->key() == Qt::Key_Escape) {
            // A propagated key passes the application filter once per widget: act once per
            // press (the release that follows forgets it), and not again for a press whose
            // offer to the shortcuts left a cut mode.
            if (e != escape_seen_) {
                escape_seen_ = e;
                if (!escape_left_cut_mode_) form_key_down(Qt::Key_Escape, Qt::NoModifier);
                escape_left_cut_mode_ = false;
            }
            return false;
        }
        if (watched == grid && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
            grid_select_current_row();
            return true;
        }
        // The grids' keys go through the window's handler first, which may swallow them.
        if (is_grid(watched) && static_cast<QWidget*>(watched)->window() == this)
            return !form_key_down(key->key(), key->modifiers());
        return false;
    }
    case QEvent::MouseButtonPress:
        // A press without Ctrl says that Ctrl is up, also when its release went elsewhere.
        if (watched == view && !(static_cast<QMouseEvent*>(e)->modifiers() & Qt::ControlModifier))
            release_ctrl_multiple_measure();
        return false;
    case QEvent::KeyRelease:
        escape_seen_ = nullptr;
        escape_override_seen_ = nullptr;
        escape_left_cut_mode_ = false;
        if (is_grid(watched) && static_cast<QWidget*>(watched)->window() == this)
            form_key_up(static_cast<QKeyEvent*>(e)->key(), static_cast<QKeyEvent*>(e)->modifiers());
        return false;
    default:
        return false;
    }
}

bool Tfrm_ifc_view::event(QEvent* e) {
    // The window that takes the keyboard (the dialog of Ctrl+O or Ctrl+S) also takes the
    // release of Ctrl, which this window would never see.
    if (e->type() == QEvent::WindowDeactivate) release_ctrl_multiple_measure();
    if (e->type() == Window_Message_Event::event_type()) {
        Window_Message& message = static_cast<Window_Message_Event*>(e)->message();
        message.handled = WndProc(message);
        return true;
    }
    return QMainWindow::event(e);
}

bool Tfrm_ifc_view::WndProc(Window_Message& m) {
    switch (m.message) {
    case WM_ENDSESSION:
        end_session();
        return true;
    case WM_PLUGIN_API_CALL:
        plugin_container().dispatch_api_message(m.lparam);
        return true;
    case WM_REPLAY_FIRST_PAINT:
        on_form_paint();
        return true;
    case WM_VIEW_REPAINT:
        if (view) view->repaint();
        QCoreApplication::processEvents();
        return true;
    case WM_PLUGIN_UPDATES_FOUND:
        if (!automatic_update_check_disabled) {
            btn_update_plugins->setToolTip(to_qstring(plugin_container().update_list_text()));
            pnl_update_plugins->show();
        }
        rebuild_notifications_gallery();
        return true;
    case WM_PROGRAM_UPDATE_FOUND:
        if (!automatic_update_check_disabled) {
            pnl_update->show();
            update_available = true;
        }
        rebuild_notifications_gallery();
        return true;
    case WM_PROGRAM_UPDATE_NOTED:
        if (!automatic_update_check_disabled) update_available = true;
        rebuild_notifications_gallery();
        return true;
    case WM_HIDE_MAIN_WINDOW:
        hide();
        return true;
    case WM_NOTIFICATIONS_CHANGED:
        rebuild_notifications_gallery();
        return true;
    case WM_SHOW_NOTIFICATION_POPUPS:
        show_notification_popups();
        return true;
    case WM_RENDERER_RESET_STATE:
        return true;
    case WM_DELETE_GALLERY_ITEM: {
        auto* doomed = reinterpret_cast<QAction*>(m.lparam);
        if (!doomed) return true;
        auto* group = dynamic_cast<Gallery_Group*>(doomed->parent());
        delete doomed;
        if (group) {
            // Hiding and showing the group again makes the gallery lay itself out anew.
            group->Visible = false;
            group->Visible = true;
        }
        return true;
    }
    case WM_DELETE_GALLERY_OBJECT:
        delete reinterpret_cast<QObject*>(m.lparam);
        return true;
    default:
        return false;
    }
}
