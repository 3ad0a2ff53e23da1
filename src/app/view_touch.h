// Two-finger gestures of the 3D view made from its touch points: zoom (the distance between
// the fingers), rotate (the turn of the line between them) and the two-finger tap. Qt's own
// pinch gesture gives no finger distance, so the view's touches are read here directly; one
// finger alone is left to Qt, which turns it into mouse events.
#pragma once

#include <QtCore/QPoint>
#include <QtCore/QPointF>
#include <QtCore/QRectF>

#include <functional>
#include <map>
#include <vector>

// The gesture identifiers the main window's handler knows.
constexpr int gesture_zoom = 259;
constexpr int gesture_rotate = 261;
constexpr int gesture_two_finger_tap = 262;

// One event of a gesture. location is the centre between the fingers (the window's
// coordinates when the window feeds it); distance is in pixels, angle in radians turned
// counter-clockwise on the screen since the gesture began.
struct Gesture_Event_Info {
    int gesture_id = 0;
    bool begin = false;
    bool end = false;
    QPoint location;
    int distance = 0;
    double angle = 0;
};

struct Touch_Point {
    enum class State { pressed, moved, stationary, released };
    int id = 0;
    State state = State::stationary;
    QPointF position;
};

class Touch_Gestures {
public:
    using Handler = std::function<void(const Gesture_Event_Info&)>;
    // Two presses and releases within this time, no finger moving further than the slop, are a tap.
    static constexpr long long tap_ms = 400;
    static constexpr double tap_slop_px = 5;

    explicit Touch_Gestures(Handler handler) : handler_(std::move(handler)) {}

    // One touch event with the points of the touch screen in one coordinate system, area the
    // view in it, now_ms a steady clock. Returns true when the event belongs to a two-finger
    // gesture, so that no mouse event may be made of it; false leaves it to Qt. A gesture
    // begins when a second finger lands while both lie inside area, and its events stay its
    // own until the last finger lifts, except the one that lifts the first finger: Qt turns
    // that into the release of the mouse press it began with.
    bool feed(const std::vector<Touch_Point>& points, const QRectF& area, long long now_ms);
    // The touch sequence was taken away (a popup, the window lost the device): forget it.
    void cancel();
    // True from the second finger of a gesture until the last finger lifts.
    bool owns_touches() const { return owned_; }

private:
    void begin_gesture(const QRectF& area, long long now_ms);
    void send(int gesture_id, bool begin, bool end) const;
    QPointF point(int id) const { return active_.at(id); }

    Handler handler_;
    std::map<int, QPointF> active_;
    std::map<int, QPointF> pressed_at_;
    int mouse_point_ = -1; // the finger Qt makes mouse events of
    long long first_press_ms_ = 0;
    bool owned_ = false;
    bool running_ = false; // both gesture fingers are still down
    int a_ = -1;
    int b_ = -1;
    double line_angle_ = 0;
    double angle_ = 0;
    bool tap_possible_ = false;
    QPointF tap_location_;
};
