// What the main window asks of the 3D view: its interaction mode, redraws and key
// handling. The renderer implements it; until it joins, a plain stand-in keeps the
// mode and does nothing else.
#pragma once

class Ifc_View_Link {
public:
    virtual ~Ifc_View_Link() = default;
    // The renderer's interaction mode: 0 none, 1 to 5 the cut modes, 6 to 34 the measurements.
    virtual int interaction_mode() const { return mode_; }
    virtual void set_interaction_mode(int mode) { mode_ = mode; }
    bool is_cut_mode() const { return interaction_mode() >= 1 && interaction_mode() <= 5; }
    virtual void redraw() {}
    // A key of the main window that the view handles after the window; key is a Qt key code.
    virtual void key_press(int /*key*/, bool /*ctrl*/, bool /*shift*/) {}
    virtual void refresh_hover() {}

private:
    int mode_ = 0;
};
