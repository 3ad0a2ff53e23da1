// The plug-ins' points and labels of one drawing step of the view, gathered and drawn together: at
// the end of the step, and before any other mark a plug-in draws, so that marks keep their order.
// Outside a step each is drawn at once. GUI thread only, the view's context current.
#pragma once

#include <cstdint>
#include <vector>

namespace OpenGL {
class Render;
}

namespace plugin {

class PluginContainer;

struct Gathered_Marks {
    struct Point {
        float at[3];
        std::uint8_t rgba[4];
    };
    int steps = 0; // drawing steps running (a flattened view's steps inside the frame's)
    std::vector<Point> points;
    std::vector<Point> faint_points; // drawn again through what hides them
    int point_size = 0;              // 1 to 16, or 0 to keep the size in force
    bool points_on_top = false;
    OpenGL::Render* labels = nullptr; // whose label batch holds labels
};

// The container's marks (made at the first use).
Gathered_Marks& gathered_marks(PluginContainer& container);
// Draws and forgets what is gathered.
void draw_gathered_marks(PluginContainer& container);
// Draws what was gathered unless a drawing step is running.
void end_of_mark(PluginContainer& container);

// A drawing step: marks are gathered while it lasts and drawn at its end.
class Gathering_Marks {
public:
    explicit Gathering_Marks(PluginContainer& container);
    ~Gathering_Marks();
    Gathering_Marks(const Gathering_Marks&) = delete;
    Gathering_Marks& operator=(const Gathering_Marks&) = delete;

private:
    PluginContainer& container_;
};

} // namespace plugin
