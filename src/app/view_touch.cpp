/*
 * Turns a stream of touch points into zoom, rotate and tap events. feed works in a fixed order: it
 * records presses and moves, may begin a gesture, reports movement, and handles releases last.
 * owned_ lasts until all fingers are up, while running_ ends when either gesture finger lifts, so
 * a finger put back in between starts no new gesture. Positions live in active_, which send reads
 * for both fingers.
 */
#include "app/view_touch.h"

#include <cmath>
#include <numbers>

namespace {

// The direction of the line from a to b, counter-clockwise on the screen (whose y grows downwards).
double line_direction(QPointF a, QPointF b) {
    // y is negated to make upward positive: from (0, 0) to (10, -10), up and to the right, gives
    // pi/4.
    return std::atan2(-(b.y() - a.y()), b.x() - a.x());
}

// An angle step brought into (-pi, pi], so that a line passing the negative x axis turns on
// smoothly instead of jumping by a full turn.
double wrapped(double step) {
    // A line going from 3.1 to -3.1 gives a step of -6.2, which becomes about 0.083, the small
    // turn really made.
    while (step > std::numbers::pi)
        step -= 2 * std::numbers::pi;
    while (step <= -std::numbers::pi)
        step += 2 * std::numbers::pi;
    return step;
}

} // namespace

bool Touch_Gestures::feed(const std::vector<Touch_Point>& points, const QRectF& area, long long now_ms) {
    using State = Touch_Point::State;
    bool pressed = false;
    bool gesture_moved = false;
    for (const Touch_Point& p : points) {
        // Releases wait for the last loop, so the end events can still use the finger's last
        // recorded position.
        if (p.state == State::released) continue;
        if (p.state == State::pressed) {
            if (active_.empty()) {
                mouse_point_ = p.id;
                first_press_ms_ = now_ms;
                tap_possible_ = true;
            }
            pressed = true;
            pressed_at_[p.id] = p.position;
        }
        // Movement of a third finger sends nothing.
        if (p.state == State::moved && running_ && (p.id == a_ || p.id == b_)) gesture_moved = true;
        // A finger that did not move keeps the place it had (not every source repeats it).
        if (p.state == State::stationary && active_.count(p.id) != 0) continue;
        active_[p.id] = p.position;
        if (const auto start = pressed_at_.find(p.id); start != pressed_at_.end()) {
            const QPointF d = p.position - start->second;
            if (std::hypot(d.x(), d.y()) > tap_slop_px) tap_possible_ = false;
        }
    }
    const bool owned_before = owned_;
    // Tried just when a press brings the count to exactly two; three fingers landing in one event
    // begin nothing.
    if (!owned_ && pressed && active_.size() == 2) begin_gesture(area, now_ms);

    if (gesture_moved) {
        const double direction = line_direction(point(a_), point(b_));
        // Steps are summed, so the angle can grow past pi over a long turn.
        angle_ += wrapped(direction - line_angle_);
        line_angle_ = direction;
        send(gesture_zoom, false, false);
        send(gesture_rotate, false, false);
    }

    bool mouse_released = false;
    for (const Touch_Point& p : points) {
        if (p.state != State::released) continue;
        if (running_ && (p.id == a_ || p.id == b_)) {
            // Both end events must go out before the erase below, because point() throws for an id
            // no longer in active_.
            send(gesture_zoom, false, true);
            send(gesture_rotate, false, true);
            running_ = false;
        }
        if (p.id == mouse_point_) {
            mouse_released = true;
            mouse_point_ = -1;
        }
        active_.erase(p.id);
        pressed_at_.erase(p.id);
    }
    const bool gesture_event = owned_before || owned_;
    if (owned_ && active_.empty()) {
        // Timed from the first press to the last lift: pressed at 1000, a lift at 1400 is still a
        // tap, at 1401 it is not.
        if (tap_possible_ && now_ms - first_press_ms_ <= tap_ms) {
            Gesture_Event_Info tap;
            tap.gesture_id = gesture_two_finger_tap;
            tap.begin = tap.end = true;
            tap.location = tap_location_.toPoint();
            if (handler_) handler_(tap);
        }
        owned_ = false;
    }
    if (active_.empty()) mouse_point_ = -1;
    return gesture_event && !mouse_released;
}

void Touch_Gestures::begin_gesture(const QRectF& area, long long now_ms) {
    // The map is ordered by id, so a_ is the lower id and not necessarily the finger that landed
    // first.
    a_ = active_.begin()->first;
    b_ = std::next(active_.begin())->first;
    // A second finger elsewhere (the tree, the ribbon) makes no gesture of the view.
    if (!area.contains(point(a_)) || !area.contains(point(b_))) return;
    owned_ = running_ = true;
    line_angle_ = line_direction(point(a_), point(b_));
    angle_ = 0;
    tap_possible_ = tap_possible_ && now_ms - first_press_ms_ <= tap_ms;
    tap_location_ = (pressed_at_[a_] + pressed_at_[b_]) / 2;
    send(gesture_zoom, true, false);
    send(gesture_rotate, true, false);
}

void Touch_Gestures::send(int gesture_id, bool begin, bool end) const {
    if (!handler_) return;
    const QPointF a = point(a_), b = point(b_);
    Gesture_Event_Info info;
    info.gesture_id = gesture_id;
    info.begin = begin;
    info.end = end;
    info.location = ((a + b) / 2).toPoint();
    // Fingers 30 px apart across and 40 px down give 50.
    info.distance = static_cast<int>(std::lround(std::hypot(b.x() - a.x(), b.y() - a.y())));
    info.angle = angle_;
    handler_(info);
}

// No end event is sent. The tap state may stay, since the next first press sets it anew.
void Touch_Gestures::cancel() {
    active_.clear();
    pressed_at_.clear();
    mouse_point_ = -1;
    owned_ = running_ = false;
}
