/*
 * Keeps points and a label batch in one state per container and draws them together, points first,
 * labels after. Steps are counted in that state; nothing gathered is drawn by end_of_mark or a
 * step's end until the count is 0.
 */
#include "plugins/detail/gathered_marks.h"

#include "plugins/Ifc_plugin.h"
#include "render/label_batch.h"
#include "render/render_context.h"

#include <GL/gl.h>

namespace plugin {

namespace {

void emit_points(const std::vector<Gathered_Marks::Point>& points) {
    glBegin(GL_POINTS);
    for (const Gathered_Marks::Point& p : points) {
        glColor4ub(p.rgba[0], p.rgba[1], p.rgba[2], p.rgba[3]);
        glVertex3f(p.at[0], p.at[1], p.at[2]);
    }
    glEnd();
}

// One run of points of one size and depth test: one list of vertices instead of a call each.
void draw_gathered_points(Gathered_Marks& marks) {
    if (marks.points.empty() && marks.faint_points.empty()) return;
    if (marks.point_size != 0) glPointSize(static_cast<float>(marks.point_size));
    if (marks.points_on_top) glDisable(GL_DEPTH_TEST);
    emit_points(marks.points);
    if (!marks.faint_points.empty()) {
        // Stays off until the end of the function, so the faint points must come after the
        // ordinary ones.
        glDisable(GL_DEPTH_TEST);
        emit_points(marks.faint_points);
    }
    // Fixed values, not the caller's earlier ones: size 1, depth test on.
    glPointSize(1);
    glEnable(GL_DEPTH_TEST);
    marks.points.clear();
    marks.faint_points.clear();
}

} // namespace

Gathered_Marks& gathered_marks(PluginContainer& container) {
    if (!container.gathered_marks) container.gathered_marks = std::make_shared<Gathered_Marks>();
    return *container.gathered_marks;
}

void draw_gathered_marks(PluginContainer& container) {
    if (!container.gathered_marks) return;
    Gathered_Marks& marks = *container.gathered_marks;
    draw_gathered_points(marks);
    if (marks.labels != nullptr) {
        OpenGL::Render* render = marks.labels;
        // Cleared first, so a call coming back here during the draw finds no labels to repeat.
        marks.labels = nullptr;
        render->label_batch().draw();
    }
}

void end_of_mark(PluginContainer& container) {
    if (gathered_marks(container).steps == 0) draw_gathered_marks(container);
}

Gathering_Marks::Gathering_Marks(PluginContainer& container) : container_(container) {
    ++gathered_marks(container_).steps;
}

Gathering_Marks::~Gathering_Marks() {
    // For nested steps the count falls 2, 1, 0: only the outer end draws.
    if (--gathered_marks(container_).steps == 0) draw_gathered_marks(container_);
}

} // namespace plugin
