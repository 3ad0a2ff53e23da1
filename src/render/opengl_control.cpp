#include "render/opengl_control.h"

#include "render/render_context.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QOffscreenSurface>
#include <QtGui/QOpenGLContext>
#include <QtGui/QSurfaceFormat>
#include <QtGui/QWheelEvent>

#include <GL/gl.h>
#include <GL/glext.h>

namespace OpenGL {

namespace {

TOpenGl* first = nullptr;

// Every 3D view of the process shares its display lists with the first one, also the views of
// another window (the revision comparison): Qt shares the contexts of widgets in different windows
// only with this attribute, and it must be set before the application object exists.
const bool views_share_display_lists = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

// Fixed-function drawing needs the compatibility profile: a 3.0+ request without deprecated
// functions gives a core context on which it silently draws nothing.
QSurfaceFormat view_format(int samples) {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(8);
    format.setSamples(samples);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    return format;
}

unsigned shift_of(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    unsigned shift = 0;
    if (modifiers & Qt::ShiftModifier) shift |= shift_key;
    if (modifiers & Qt::AltModifier) shift |= alt_key;
    if (modifiers & Qt::ControlModifier) shift |= ctrl_key;
    if (buttons & Qt::LeftButton) shift |= left_button;
    if (buttons & Qt::RightButton) shift |= right_button;
    if (buttons & Qt::MiddleButton) shift |= middle_button;
    return shift;
}

bool button_of(Qt::MouseButton qt_button, Mouse_Button& button) {
    switch (qt_button) {
    case Qt::LeftButton:
        button = Mouse_Button::left;
        return true;
    case Qt::RightButton:
        button = Mouse_Button::right;
        return true;
    case Qt::MiddleButton:
        button = Mouse_Button::middle;
        return true;
    default:
        return false;
    }
}

} // namespace

// The window buffer is never multisampled: the frame is drawn into the render context's
// multisampled framebuffer and resolved into it, and picking and screenshots read plain buffers.
// The sample count is what a context of this process can give framebuffers: 8, else 4, else 0.
namespace {
// GL_MAX_SAMPLES of this process's contexts once known (-1 before).
int max_samples = -1;

// 8, else 4, else 0, as the request and the driver allow.
int samples_within(int requested, int most) {
    if (requested >= 8 && most >= 8) return 8;
    if (requested >= 4 && most >= 4) return 4;
    return 0;
}
} // namespace

int TOpenGl::probe_samples(int requested) {
    if (requested <= 0) return 0;
    if (max_samples < 0) {
        max_samples = 0;
        QOffscreenSurface surface;
        surface.setFormat(view_format(0));
        surface.create();
        QOpenGLContext context;
        context.setFormat(view_format(0));
        if (context.create() && context.makeCurrent(&surface)) {
            GLint samples = 0;
            glGetIntegerv(GL_MAX_SAMPLES, &samples);
            max_samples = samples;
            context.doneCurrent();
        }
    }
    return samples_within(requested, max_samples);
}

TOpenGl* TOpenGl::first_control() {
    return first;
}

// The driver's limit is read with the view's own context when it is made (initializeGL), so no
// context is made just to ask; until then the count is the request's.
TOpenGl::TOpenGl(int samples, QWidget* parent)
    : QOpenGLWidget(parent), samples_(max_samples < 0 ? samples_within(samples, 8) : probe_samples(samples)) {
    setFormat(view_format(0));
    // A frame drawn over several paints goes on in this widget's buffer where the render context
    // has no framebuffers of its own (the active selection off): the buffer must be kept between
    // paints. By default the widget gives it up (clears or discards it) before each paint that
    // follows a composition on the screen, and each slice then showed only what it drew itself.
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
    resize(500, 400);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

TOpenGl::~TOpenGl() {
    QObject::disconnect(context_gone_);
    if (context()) {
        makeCurrent();
        release_gl();
        doneCurrent();
    }
    if (first == this) first = nullptr;
}

void TOpenGl::set_samples(int requested) {
    samples_ = max_samples < 0 ? samples_within(requested, 8) : samples_within(requested, max_samples);
    if (!render_ || !context()) return;
    makeCurrent();
    render_->set_samples(samples_);
    doneCurrent();
    update();
}

void TOpenGl::release_gl() {
    render_.reset();
}

void TOpenGl::make_current() {
    makeCurrent();
}

void TOpenGl::initializeGL() {
    if (!first) first = this;
    // The context goes when the widget moves to another window: its objects go with it.
    QObject::disconnect(context_gone_);
    context_gone_ = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        makeCurrent();
        release_gl();
        doneCurrent();
    });
    if (max_samples < 0) {
        GLint most = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &most);
        max_samples = most;
    }
    samples_ = samples_within(samples_, max_samples);
    render_ = std::make_unique<Render>(samples_, defaultFramebufferObject());
    if (OnRenderReady) OnRenderReady();
}

void TOpenGl::resizeGL(int w, int h) {
    if (!render_) return;
    render_->set_window_buffer(defaultFramebufferObject());
    int pw = static_cast<int>(w * devicePixelRatio()), ph = static_cast<int>(h * devicePixelRatio());
    render_->set_viewport_size(pw, ph);
    if (render_->framebuffers_enabled()) render_->recreate_framebuffers(pw, ph);
    if (OnResize) OnResize(pw, ph);
}

// Qt paints the widget inside every resize, and the window paints it again before it shows the
// picture: a shown view skips the first of the two frames.
void TOpenGl::resizeEvent(QResizeEvent* event) {
    in_resize_ = isVisible() && updatesEnabled();
    QOpenGLWidget::resizeEvent(event);
    if (in_resize_) update();
    in_resize_ = false;
}

void TOpenGl::paintGL() {
    if (!render_ || in_resize_) return;
    render_->set_window_buffer(defaultFramebufferObject());
    if (OnPaint) OnPaint();
}

QPoint TOpenGl::pixel_of(const QPointF& widget_point) const {
    // As the viewport's size is made in resizeGL: the whole pixels the ratio gives.
    const double ratio = devicePixelRatioF();
    return {static_cast<int>(widget_point.x() * ratio), static_cast<int>(widget_point.y() * ratio)};
}

QPoint TOpenGl::widget_point_of(const QPoint& pixel) const {
    const double ratio = devicePixelRatioF();
    return {static_cast<int>(pixel.x() / ratio), static_cast<int>(pixel.y() / ratio)};
}

void TOpenGl::mousePressEvent(QMouseEvent* event) {
    Mouse_Button button;
    if (!button_of(event->button(), button)) return;
    make_current();
    const QPoint at = pixel_of(event->position());
    if (OnMouseDown) OnMouseDown(button, shift_of(event->modifiers(), event->buttons()), at.x(), at.y());
}

void TOpenGl::mouseReleaseEvent(QMouseEvent* event) {
    Mouse_Button button;
    if (!button_of(event->button(), button)) return;
    make_current();
    const QPoint at = pixel_of(event->position());
    if (OnMouseUp) OnMouseUp(button, shift_of(event->modifiers(), event->buttons()), at.x(), at.y());
}

void TOpenGl::mouseMoveEvent(QMouseEvent* event) {
    make_current();
    const QPoint at = pixel_of(event->position());
    if (OnMouseMove) OnMouseMove(shift_of(event->modifiers(), event->buttons()), at.x(), at.y());
}

void TOpenGl::mouseDoubleClickEvent(QMouseEvent* event) {
    // The press of the second click reaches the handlers too, as a double click does there.
    mousePressEvent(event);
    if (OnDblClick) OnDblClick();
}

void TOpenGl::wheelEvent(QWheelEvent* event) {
    bool handled = false;
    make_current();
    if (OnMouseWheel) {
        QPoint global = event->globalPosition().toPoint();
        OnMouseWheel(shift_of(event->modifiers(), event->buttons()), event->angleDelta().y(), global.x(),
                     global.y(), handled);
    }
    if (handled)
        event->accept();
    else
        QOpenGLWidget::wheelEvent(event);
}

void TOpenGl::leaveEvent(QEvent* event) {
    if (OnMouseLeave) OnMouseLeave();
    QOpenGLWidget::leaveEvent(event);
}

void TOpenGl::keyPressEvent(QKeyEvent* event) {
    if (OnKeyDown)
        OnKeyDown(event->key(), shift_of(event->modifiers(), Qt::NoButton));
    else
        QOpenGLWidget::keyPressEvent(event);
}

void TOpenGl::keyReleaseEvent(QKeyEvent* event) {
    if (OnKeyUp)
        OnKeyUp(event->key(), shift_of(event->modifiers(), Qt::NoButton));
    else
        QOpenGLWidget::keyReleaseEvent(event);
}

} // namespace OpenGL
