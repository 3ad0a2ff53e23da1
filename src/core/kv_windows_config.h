// KV_windows_config: the remembered placements of the program's windows, kept
// by window name in the settings. Applying a placement to a window and taking it
// from one go through Window_Placement_Target, which the forms layer implements.
#pragma once

#include "core/kv_config.h"

#include <memory>
#include <string>
#include <vector>

// Window state as the settings store it.
enum class Window_State : std::uint8_t { normal = 0, minimised = 1, maximised = 2 };

struct Window_Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// What the settings need of a window; the forms layer gives one per form.
class Window_Placement_Target {
public:
    virtual ~Window_Placement_Target() = default;
    // The rectangle of all monitors together (left, top, width, height).
    virtual Window_Rect desktop_rect() const = 0;
    virtual void set_left(int left) = 0;
    virtual void set_top(int top) = 0;
    virtual void set_width(int width) = 0;
    virtual void set_height(int height) = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual void set_window_state(Window_State state) = 0;
    // The current state, the form's own rectangle and the restored ("normal")
    // rectangle of its placement; false when the placement cannot be read.
    virtual bool placement(Window_State& state, Window_Rect& current, Window_Rect& normal) const = 0;
};

class KV_window_config final : public KV_persistent {
public:
    static constexpr int not_set = -2147483647 - 1;

    KV_window_config() { reset_to_defaults(); }
    void publish(Property_Visitor& visitor) override;

    // Applies the stored size, a position corrected so that at least 100 pixels
    // of the window stay on the desktop, and the state; returns Data.
    std::string apply_to_form(Window_Placement_Target& form) const;
    // Takes the placement of the window (a maximised window keeps its restored
    // rectangle; a minimised one is stored as normal) and the data; nothing
    // changes when the placement cannot be read.
    void capture_form(const Window_Placement_Target& form, const std::string& data);

    std::string id;
    int left;
    int top;
    int width;
    int height;
    Window_State window_state;
    std::string data;
};

class KV_windows_config final : public KV_collection {
public:
    int count() const override { return static_cast<int>(items_.size()); }
    KV_window_config& item(int index) override { return *items_.at(static_cast<std::size_t>(index)); }
    KV_window_config& add_item() override;
    void clear() override { items_.clear(); }

    // The first entry whose Id equals name (case matters), or null.
    KV_window_config* find(const std::string& name);
    // Applies the entry of that name to the form and returns its Data; the empty
    // text when there is none.
    std::string restore_window(const std::string& name, Window_Placement_Target& form);
    // Captures the form into the entry of that name (added when missing); an
    // empty name does nothing.
    void store_window(const std::string& name, const Window_Placement_Target& form, const std::string& data);

private:
    std::vector<std::unique_ptr<KV_window_config>> items_;
};
