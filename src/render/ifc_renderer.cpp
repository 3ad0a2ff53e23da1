#include "render/ifc_renderer.h"

#include "render/opengl_control.h"
#include "render/render_context.h"

#include <QtGui/QImage>

bool operator<(const Storey& a, const Storey& b) {
    if (a.has_elevation && b.has_elevation && a.elevation != b.elevation) return a.elevation < b.elevation;
    return a.min.z < b.min.z;
}

IfcRenderer::IfcRenderer(QWidget* owner, int samples) {
    control_ = new OpenGL::TOpenGl(samples, owner);
    bind_control();
}

IfcRenderer::~IfcRenderer() { delete control_; }

void IfcRenderer::bind_control() {
    control_->OnRenderReady = [this] { on_gl_ready(); };
    control_->OnPaint = [this] { paint(); };
    control_->OnResize = [this](int w, int h) { resize(w, h); };
    control_->OnMouseMove = [this](unsigned s, int x, int y) { mouse_move(s, x, y); };
    control_->OnMouseLeave = [this] { mouse_leave(); };
    control_->OnMouseDown = [this](Mouse_Button b, unsigned s, int x, int y) { mouse_down(b, s, x, y); };
    control_->OnMouseUp = [this](Mouse_Button b, unsigned s, int x, int y) { mouse_up(b, s, x, y); };
    control_->OnDblClick = [this] { double_click(); };
    control_->OnMouseWheel = [this](unsigned s, int d, int x, int y, bool& h) { mouse_wheel(s, d, x, y, h); };
}

void IfcRenderer::on_gl_ready() { render_ = control_->render(); }

void IfcRenderer::paint() {}
void IfcRenderer::resize(int, int) { redraw(false); }
bool IfcRenderer::draw_scene() { return true; }
void IfcRenderer::redraw(bool) {
    frame.pass = 0;
    control_->update();
}
void IfcRenderer::set_tree(Ifc_Tree* tree) { tree_ = tree; }
QImage IfcRenderer::render_offscreen(std::size_t, std::size_t, uint32_t) { return QImage(); }
uint32_t IfcRenderer::read_pick_index(int, int) { return 0xFFFFFFFFu; }
Ifc_Product* IfcRenderer::pick_at_pixel(int, int, Mouse_Button, unsigned, bool) { return nullptr; }
void IfcRenderer::refresh_identification() {}
