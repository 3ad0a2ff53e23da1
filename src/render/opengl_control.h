// OpenGL::TOpenGl: the window control every 3D view is drawn on. It owns one GL context (version
// 2.1, compatibility profile, depth 24, stencil 8, multisampling as probed) and one OpenGL::Render,
// and hands painting, resizing, the mouse and the keys to the handlers the renderer binds.
#pragma once

#include "render/mouse_input.h"

#include <QtOpenGLWidgets/QOpenGLWidget>

#include <functional>
#include <memory>

namespace OpenGL {

class Render;

class TOpenGl : public QOpenGLWidget {
public:
    // samples: the multisample count asked for; lowered to what the driver gives (8, 4, 0).
    explicit TOpenGl(int samples, QWidget* parent = nullptr);
    ~TOpenGl() override;

    // The sample count a context of this process can have for the request (8, 4 or 0): probed once
    // with an off-screen context.
    static int probe_samples(int requested);
    // The first control whose context was created; later ones share its display lists.
    static TOpenGl* first_control();

    void make_current();
    Render* render() const { return render_.get(); }
    int samples() const { return samples_; }
    // Switches multisampling at once (8, 4 or 0 as the driver allows the request): the render
    // object keeps its programs, fonts and textures and the products their display lists; only
    // the framebuffers the frame is drawn into are made again. Before the context exists the
    // count is only noted. The caller draws a new frame.
    void set_samples(int requested);

    // The view draws, picks and measures in the pixels of its framebuffer, which a scale factor
    // (QT_SCALE_FACTOR, a screen's ratio) makes more than the widget's own: the pixel of a point
    // given in widget coordinates, and back. The mouse handlers below get framebuffer pixels.
    QPoint pixel_of(const QPointF& widget_point) const;
    QPoint widget_point_of(const QPoint& pixel) const;

    std::function<void()> OnPaint;
    std::function<void()> OnRenderReady;
    std::function<void(int width, int height)> OnResize;
    std::function<void(Mouse_Button, unsigned shift, int x, int y)> OnMouseDown;
    std::function<void(Mouse_Button, unsigned shift, int x, int y)> OnMouseUp;
    std::function<void(unsigned shift, int x, int y)> OnMouseMove;
    std::function<void()> OnMouseLeave;
    std::function<void()> OnDblClick;
    // delta in Windows wheel units (120 per notch); sets handled to stop further handling.
    std::function<void(unsigned shift, int delta, int x, int y, bool& handled)> OnMouseWheel;
    std::function<void(int key, unsigned shift)> OnKeyDown;
    std::function<void(int key, unsigned shift)> OnKeyUp;

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void release_gl();

    int samples_ = 0;
    bool in_resize_ = false;
    std::unique_ptr<Render> render_;
    QMetaObject::Connection context_gone_;
};

} // namespace OpenGL
