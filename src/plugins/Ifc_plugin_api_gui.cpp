// The exports through which a plug-in reads and drives the main window as a user
// would: the active tab, the look, where the view lies, the panels, any ribbon item
// by its name, a screenshot of the view into memory, where objects fall on that
// picture (and how much of each is seen), and closing the program.
#include "plugins/plugin_api.h"

#include "app/Form_skin.h"
#include "app/Ifc_view_3d.h"
#include "app/round_picker.h"
#include "core/Localization.h"
#include "core/command_line.h"
#include "core/ifc_config.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon.h"
#include "plugins/detail/api_calls.h"
#include "plugins/detail/counted_input.h"
#include "plugins/detail/unguarded_calls.h"
#include "plugins/generated/api_operations.h"
#include "plugins/plugin_ui.h"
#include "render/ifc_renderer.h"
#include "render/opengl_control.h"
#include "render/record_matrix.h"
#include "render/render_context.h"

#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QOpenGLContext>
#include <QtGui/QOpenGLExtraFunctions>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QWidgetAction>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include <GL/gl.h>
#include <GL/glu.h>

#ifndef GL_SAMPLES_PASSED
// Some systems' gl.h stops at an early OpenGL version that has no occlusion queries, so the
// constants used by the visibility tests are supplied here with the values OpenGL defines for
// them.
#define GL_SAMPLES_PASSED 0x8914
#endif
#ifndef GL_QUERY_RESULT
// One test covers both names: a header that lacks GL_QUERY_RESULT is taken to lack
// GL_QUERY_RESULT_AVAILABLE too.
#define GL_QUERY_RESULT 0x8866
#define GL_QUERY_RESULT_AVAILABLE 0x8867
#endif

namespace plugin {

namespace {

// May be null, so every export that uses the window tests it before anything else is read from it.
Tfrm_ifc_view* window_of(Plugin& p) {
    return p.ui().window();
}

// Whether the view has its picture, which exists once the window has shown it. A call that
// needs it before (a plug-in's on_plugin_load runs while the window is built) is refused and
// told, as refused counts are.
bool view_drawn(const Plugin& p, const char* function, const IfcRenderer* view, bool needs_context) {
    // needs_context false asks only for the control, enough for get_view_rect. With true, render()
    // must exist as well: Projection_Frame dereferences both without a test, so this check has to
    // pass before a frame is made.
    if (view != nullptr && view->control() != nullptr && (!needs_context || view->render() != nullptr))
        return true;
    log_refused_call(p, function, "no view drawn yet, as during on_plugin_load",
                     "call it once the window shows the view: from on_model_load, a click or a timer");
    return false;
}

// How often a close asked for by a plug-in looks again whether the window can close.
constexpr int close_retry_ms = 20;

// The main window's close for close_application, once nothing holds it. A box that waits
// for OK (a file load_ifc could not open, the software-renderer warning) runs an event loop
// of its own: closed beneath it, the window went and the box stayed, and the program waited
// for a press nobody makes (under Xvfb, for ever). Such a box is answered as by Escape and
// the close comes once its loop is over. A window not shown yet (a plug-in's on_plugin_load
// runs while the window is built) closes once it is shown: closed before, it was shown
// afterwards and stayed.
void close_when_free(QPointer<Tfrm_ifc_view> window) {
    // The QPointer turns null when the window is destroyed, so a retry that comes too late ends
    // here.
    if (window == nullptr) return;
    // Qt sets this attribute once show or hide has been called on the widget. A window that was
    // shown and hidden again therefore still closes, while one that was never shown waits for a
    // later round.
    const bool shown_once = window->testAttribute(Qt::WA_WState_ExplicitShowHide);
    QWidget* box = QApplication::activeModalWidget();
    if (box == nullptr && (window->isVisible() || shown_once)) {
        window->close();
        return;
    }
    if (box != nullptr) {
        // reject ends a dialog's own loop with the answer of Escape. A modal widget that is no
        // QDialog has no such answer and is closed instead.
        if (auto* dialog = qobject_cast<QDialog*>(box))
            dialog->reject();
        else
            box->close();
    }
    // Each round that could not close starts the next, so boxes standing one over another are
    // answered one per round. The window is also the timer's context: if it is destroyed, the
    // pending call is dropped.
    QTimer::singleShot(close_retry_ms, window, [window] { close_when_free(window); });
}

// No length is passed, so the text must end with a zero unit. The callers rule out null before
// they come here.
std::string utf8(const char16_t* text) {
    return QString::fromUtf16(text).toStdString();
}

QString name_of(const char16_t* text) {
    return QString::fromUtf16(text);
}

// These three sliders are reached by their names here rather than through the ribbon's items, so
// the item exports ask this function after the other lookups have found nothing.
QSlider* storey_bar(Tfrm_ifc_view& w, const QString& name) {
    if (name == QLatin1String("tb_storey_x")) return w.tb_storey_x;
    if (name == QLatin1String("tb_storey_y")) return w.tb_storey_y;
    if (name == QLatin1String("tb_storey_z")) return w.tb_storey_z;
    return nullptr;
}

// Items of these styles keep their state in Down(). Other items show it by their picture,
// ImageIndex 1 for on and 0 for off, which is why button_command asks here before it reads or
// changes a state.
bool checked_style(const Bar_Item& item) {
    return item.ButtonStyle() == Bar_Button_Style::bsChecked ||
           item.ButtonStyle() == Bar_Button_Style::bsCheckedDropDown;
}

// The items whose click runs now, innermost last: a click of one of them from inside
// its own click (a callback that clicks its own button, or two plug-ins' buttons that
// click each other) would start that click again without end.
std::vector<const Bar_Item*> items_being_clicked;

// Clicks item as the user would, unless its click runs already (then false, and logged).
bool click_item(Plugin& p, Bar_Item& item) {
    if (std::find(items_being_clicked.begin(), items_being_clicked.end(), &item) != items_being_clicked.end()) {
        log_refused_call(p, "item_command", "the item's own click is running: it would click itself without end",
                         "click an item from outside its own click (a timer, or another control)");
        return false;
    }
    items_being_clicked.push_back(&item);
    // Takes the item off the list when the function is left, also if the click throws; otherwise
    // the item would be refused for the rest of the session. Clicks nest, so the last entry is the
    // one added here.
    struct Clicked {
        ~Clicked() { items_being_clicked.pop_back(); }
    } const clicked;
    item.trigger();
    return true;
}

// Answers 1 for done or yes and 0 for no, refused or an unknown command, so a plug-in cannot tell
// these last three apart from the number alone.
std::int32_t button_command(Plugin& p, Bar_Item& item, const std::string& command) {
    // The commands that act stop at a disabled or hidden item, as a user could not press it
    // either. The questions further down are answered for such items too.
    const bool usable = item.isEnabled() && item.isVisible();
    if (command == "click") {
        if (!usable) return 0;
        return click_item(p, item) ? 1 : 0;
    }
    if (command == "check" || command == "uncheck") {
        if (!usable) return 0;
        const bool on = command == "check";
        // Clicks only if the state has to change, so the item's own handler runs as for a user.
        // "check" on a picture item with ImageIndex 0 clicks it; with ImageIndex 1 it is on
        // already, nothing is clicked and the answer is 1.
        if (checked_style(item) ? item.Down() != on : item.ImageIndex == (on ? 0 : 1))
            return click_item(p, item) ? 1 : 0;
        return 1;
    }
    if (command == "is_enabled") return item.isEnabled() ? 1 : 0;
    if (command == "is_visible") return item.isVisible() ? 1 : 0;
    if (command == "is_checked") return (checked_style(item) ? item.Down() : item.ImageIndex == 1) ? 1 : 0;
    if (command == "is_checkable")
        return checked_style(item) || item.ImageIndex == 0 || item.ImageIndex == 1 ? 1 : 0;
    // The item was found by its name before this function was called, so the answer is known. For
    // a name that nothing bears, item_command answers 0 itself.
    if (command == "is_item") return 1;
    return 0;
}

// The input an item shows in the ribbon (a combo, a spin edit or an edit); null for a button.
QWidget* input_of(Tfrm_ifc_view& w, const QString& name) {
    // The field is found by its object name, the item's name with _field behind it:
    // edt_plane_offset gives edt_plane_offset_field.
    QWidget* field = w.findChild<QWidget*>(name + QStringLiteral("_field"));
    if (field == nullptr) return nullptr;
    // Spin boxes and editable combos contain a line edit of their own. The loop takes the first
    // match and so relies on a control being listed before its inner parts; otherwise a spin box
    // would be handled as plain text.
    for (QWidget* child : field->findChildren<QWidget*>())
        if (qobject_cast<QComboBox*>(child) || qobject_cast<QAbstractSpinBox*>(child) ||
            qobject_cast<QLineEdit*>(child))
            return child;
    return nullptr;
}

// Cuts off twice: 50.9 becomes 50, and 50 * 255 / 100 gives 127. The range is not checked, so 0 to
// 100 lands in 0 to 255 and a value outside it lands outside.
int transparency_percent_byte(double value) {
    return static_cast<int>(value) * 255 / 100;
}

// A point of the scene projected for a picture of height h: window x, y from the top, depth.
struct Projection {
    // Matrices in the layout in which glGetDoublev returns them and gluProject takes them, so they
    // pass between the two unchanged.
    double modelview[16], projection[16];
    int viewport[4];
    bool project(const OpenGL::Vector3d& v, double& x, double& y, double& z) const {
        // On failure the results have no meaning, so callers must test the answer before they use
        // x, y or z.
        if (gluProject(v.x, v.y, v.z, modelview, projection, viewport, &x, &y, &z) != GL_TRUE) return false;
        // OpenGL counts window rows from the bottom, the picture from the top. With a height of
        // 600, y 0 becomes 599 and y 599 becomes 0.
        y = viewport[3] - y - 1;
        return true;
    }
};

// The frame of the projection exports: the view's context current, the size of the
// plug-in's screenshot (mode 1) or the view's own, the camera applied.
class Projection_Frame {
public:
    // Changes the view's OpenGL state for as long as the object lives; the destructor sets it
    // back, so an early return in an export needs no cleanup. The context is made current first,
    // because every OpenGL call after it needs one.
    Projection_Frame(Plugin& p, IfcRenderer& view, std::int32_t mode) : view_(view), mode_(mode) {
        OpenGL::Render& render = *view.render();
        view.control()->makeCurrent();
        w0_ = render.viewport_width(), h0_ = render.viewport_height();
        framebuffers_ = render.framebuffers_enabled();
        if (mode == 1) {
            // The size comes from the last render_screenshot, which stores it even when it refuses
            // the picture. A side below 1 is therefore replaced by the view's own, and the frame
            // is empty only if that is 0 too.
            const int w = p.ui().screenshot_width >= 1 ? p.ui().screenshot_width : w0_;
            const int h = p.ui().screenshot_height >= 1 ? p.ui().screenshot_height : h0_;
            empty_ = w == 0 || h == 0;
            if (!empty_ && (w != w0_ || h != h0_)) {
                resized_ = true;
                // The framebuffers are rebuilt only if the view uses them. The size kept by render
                // and OpenGL's viewport must then change together, since the aspect is read from
                // the one and the projection uses the other.
                if (framebuffers_) render.recreate_framebuffers(w, h);
                render.set_viewport_size(w, h);
                glViewport(0, 0, w, h);
            }
        }
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Comes after the change of size, because the aspect ratio is taken from render.
        view.camera.project(render.aspect());
        glMatrixMode(GL_MODELVIEW);
        view.camera.apply();
        glGetIntegerv(GL_VIEWPORT, m.viewport);
        glGetDoublev(GL_PROJECTION_MATRIX, m.projection);
        glGetDoublev(GL_MODELVIEW_MATRIX, m.modelview);
        // Width and height are taken from render rather than from the OpenGL query, so the flip of
        // y in project uses the height of this frame.
        m.viewport[2] = render.viewport_width(), m.viewport[3] = render.viewport_height();
    }
    // Sets the size back while the context is still current and only then releases it. OpenGL
    // objects made by the exports must be deleted before the frame goes out of scope.
    ~Projection_Frame() {
        OpenGL::Render& render = *view_.render();
        if (resized_ && w0_ != 0 && h0_ != 0) {
            if (framebuffers_) render.recreate_framebuffers(w0_, h0_);
            render.set_viewport_size(w0_, h0_);
            glViewport(0, 0, w0_, h0_);
        }
        view_.control()->doneCurrent();
        // A frame at screenshot size has drawn over or replaced the images of the view, so the
        // view is asked to draw again.
        if (mode_ == 1) view_.redraw(false);
    }
    bool empty() const { return empty_; }
    // Whether the visibility test can run: occlusion queries and off-screen framebuffers.
    QOpenGLExtraFunctions* queries() const {
        // Null means no visibility test: the callers then return with the projected depth still in
        // their records. The address of glGenQueries is looked up first, because a driver need not
        // offer it.
        QOpenGLContext* context = QOpenGLContext::currentContext();
        if (context == nullptr || !view_.render()->framebuffers_available()) return nullptr;
        if (context->getProcAddress("glGenQueries") == nullptr) return nullptr;
        return context->extraFunctions();
    }
    // Draws the depth image the test compares with, as the mode says.
    void prepare_depth() {
        if (framebuffers_) view_.render()->bind_identification_framebuffer();
        // Mode 0 brings the view's own identification image up to date and mode 1 draws one at the
        // frame's size. Any other mode draws nothing here, so the test compares with the depth
        // that is already there.
        if (mode_ == 0)
            view_.refresh_identification();
        else if (mode_ == 1)
            view_.draw_identification_pass(true, 0, 0);
        glEnable(GL_DEPTH_TEST);
        // The tested products are drawn a second time at the depth they already have in the image.
        // With GL_LESS equal depths would fail and a product in full view would count no samples.
        glDepthFunc(GL_LEQUAL);
        // With colours and depth locked, the test drawing leaves the image as it is. The objects
        // tested do not hide one another and their order in the list does not matter.
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glDepthMask(GL_FALSE);
        // Applied again after the image was drawn, so the test drawing starts from the camera's
        // matrices whatever the pass above left behind.
        view_.camera.apply();
    }
    void end_depth() {
        // Waits until OpenGL has carried out the drawing, so the query results read next are ready
        // or nearly so. After that the state goes back to what ordinary drawing expects: writes
        // on, and GL_LESS, the default of OpenGL.
        glFinish();
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LESS);
        if (framebuffers_)
            view_.render()->bind_window_buffer();
        else
            view_.render()->invalidate_framebuffers();
    }
    Projection m;

private:
    IfcRenderer& view_;
    std::int32_t mode_;
    int w0_ = 0, h0_ = 0;
    bool framebuffers_ = false, resized_ = false, empty_ = false;
};

void draw_product_lists(IfcRenderer& view, const Ifc_Product& product) {
    // Loading the camera overwrites the current matrix, so get_2d_bounds puts glPushMatrix and
    // glPopMatrix around this call. The product's offset is multiplied on here and also handed on
    // in mv, from which each record's matrix is made.
    view.camera.load();
    glMultMatrixd(product.offset_matrix().m);
    const OpenGL::Product_Modelview mv{view.camera.modelview, &product.offset_matrix()};
    for (const Render_Record& r : product.solid_records) {
        // 0 is no display list: a record without faces has nothing to draw. Lines are not drawn
        // for the test either, only face lists.
        if (r.face_list == 0) continue;
        // Never read, but it must have a name: the object has to live until the list has been
        // called, and a temporary would be gone before that.
        const OpenGL::Record_Matrix at(mv, nullptr, r.origin);
        glCallList(r.face_list);
    }
    for (const Item_Record& item : product.item_records) {
        if (item.item_record == nullptr || item.item_record->face_list == 0) continue;
        // Unlike a solid record, an item brings a matrix of its own that places the record it
        // points to.
        const OpenGL::Record_Matrix placed(mv, &item.matrix, item.item_record->origin);
        glCallList(item.item_record->face_list);
    }
}

} // namespace

} // namespace plugin

using namespace plugin;

std::int32_t get_active_tab(PluginHolder* h) {
    return marshalled<std::int32_t>(api_op::get_active_tab, h, [](Plugin& p) -> std::int32_t {
        Tfrm_ifc_view* w = window_of(p);
        // -13 stands for no window or ribbon here, and at the end for a tab that is neither the
        // host's nor in this plug-in's list.
        if (w == nullptr || w->ribbon == nullptr) return -13;
        const QString tab = w->ribbon->active_tab();
        const std::pair<const char*, std::int32_t> host_tabs[] = {{"tab_plugins", 0},
                                                                  {"tab_view", -1},
                                                                  {"tab_objects", -2},
                                                                  {"tab_sections", -3},
                                                                  {"tab_measure", -11}};
        // The host's names are compared first, so a plug-in tab with the same name would answer
        // with the host's number.
        for (const auto& [name, number] : host_tabs)
            if (tab == QLatin1String(name)) return number;
        const auto& own = p.ui().tabs();
        // Plug-in tabs count from 1 in the order of the list, so the third answers 3. The 0 is
        // taken by tab_plugins.
        for (std::size_t i = 0; i < own.size(); ++i)
            if (own[i].name == tab) return static_cast<std::int32_t>(i + 1);
        return -13;
    });
}

std::int32_t get_gui_color(PluginHolder* h, std::int32_t index) {
    return marshalled<std::int32_t>(
        api_op::get_gui_color, h,
        [](Plugin&, std::int32_t i) -> std::int32_t {
            // Maps the index of the plug-in interface to the number the skin uses; the orders
            // differ, so index 0 asks for 6, index 4 for 2 and index 18 for 21. Plug-ins depend on
            // these positions, so an entry must not be moved.
            constexpr int skin_numbers[19] = {6,  7,  8,  9,  2,  3,  10, 12, 4, 5,
                                              13, 14, 15, 16, 17, 18, 19, 20, 21};
            // The limit goes with the 19 entries above and must grow with them. An index outside
            // answers 0, which may also be a real colour.
            if (i < 0 || i > 18) return 0;
            return static_cast<std::int32_t>(TFormSkin::skin_color(skin_numbers[i]));
        },
        index);
}

std::int32_t get_gui_theme(PluginHolder* h) {
    return marshalled_unguarded<std::int32_t>(api_op::get_gui_theme, h, [](Plugin&) -> std::int32_t {
        if (main_config == nullptr) return 0;
        const int skin = static_cast<int>(main_config->skin);
        // A skin other than these two answers 0, as does a program without a configuration.
        return skin == TFormSkin::Blue ? 1 : skin == TFormSkin::Black2010 ? 2 : 0;
    });
}

void get_view_rect(PluginHolder* h, View_Rect* rect) {
    marshalled_unguarded<void>(
        api_op::get_view_rect, h,
        [](Plugin& p, View_Rect* out) {
            IfcRenderer* view = view_of(p);
            // A null rectangle returns quietly; the other refusals leave the rectangle as the
            // plug-in passed it. No OpenGL context is needed, only the control.
            if (out == nullptr || !writable_record(p, "get_view_rect", "the rectangle", out) ||
                !view_drawn(p, "get_view_rect", view, false))
                return;
            const QWidget& control = *view->control();
            const QPoint origin = control.mapToGlobal(QPoint(0, 0));
            out->left = origin.x(), out->top = origin.y();
            // right and bottom name the last pixel inside, not the one behind it: a control 800
            // wide that starts at 100 ends at 899. A control of width 0 gives right equal to left,
            // not one less.
            out->right = out->left + std::max(0, control.width() - 1);
            out->bottom = out->top + std::max(0, control.height() - 1);
        },
        rect);
}

void show_ifc_structure_grid(PluginHolder* h, std::uint8_t with_properties) {
    marshalled<void>(
        api_op::show_ifc_structure_grid, h,
        [](Plugin& p, bool properties) {
            Tfrm_ifc_view* w = window_of(p);
            if (w == nullptr || main_config == nullptr) return;
            bool changed = false;
            // Opens and never closes: a panel that is shown already is left alone, and the
            // property panel is touched only when asked for. Button and configuration are set
            // together, since get_grids_state and the panel layout go by more than the button.
            if (Bar_Item* structure = w->find_item(QStringLiteral("btn_structure"));
                structure && !structure->Down()) {
                structure->set_down(true);
                main_config->tree = 1;
                changed = true;
            }
            if (Bar_Item* show = w->find_item(QStringLiteral("btn_show_prop"));
                properties && show != nullptr && !w->is_check_button_on(*show)) {
                w->set_check_button(*show, true);
                main_config->show_prop = true;
                changed = true;
            }
            // Both panels are settled first and the layout is done once; without a change there is
            // none.
            if (changed) w->arrange_tree_panel();
        },
        with_properties != 0);
}

void set_ribbon_state(PluginHolder* h, std::intptr_t show) {
    marshalled_unguarded<void>(
        api_op::set_ribbon_state, h,
        [](Plugin& p, std::intptr_t on) {
            // Hides or shows the whole ribbon widget. Any value other than 0 shows it.
            if (Tfrm_ifc_view* w = window_of(p); w != nullptr && w->ribbon != nullptr)
                w->ribbon->setVisible(on != 0);
        },
        show);
}

void set_grids_state(PluginHolder* h, std::intptr_t show) {
    marshalled_unguarded<void>(
        api_op::set_grids_state, h,
        [](Plugin& p, std::intptr_t on) {
            Tfrm_ifc_view* w = window_of(p);
            if (w == nullptr || main_config == nullptr) return;
            // Works through the configuration, from which the panel is then laid out. Here the
            // call always lays out again, also when the state stays the same.
            main_config->tree = on != 0 ? 1 : 0;
            w->arrange_tree_panel();
        },
        show);
}

std::uint8_t get_grids_state(PluginHolder* h) {
    return marshalled_unguarded<std::uint8_t>(api_op::get_grids_state, h, [](Plugin&) -> std::uint8_t {
        // Reads the configuration, not the widget, and answers 1 for any tree setting other than
        // 0.
        return main_config != nullptr && main_config->tree != 0 ? 1 : 0;
    });
}

std::int32_t item_command(PluginHolder* h, const char16_t* name, const char16_t* command) {
    return marshalled_unguarded<std::int32_t>(
        api_op::item_command, h,
        [](Plugin& p, const char16_t* n, const char16_t* c) -> std::int32_t {
            Tfrm_ifc_view* w = window_of(p);
            if (n == nullptr || c == nullptr || w == nullptr || w->manager == nullptr) return 0;
            const std::string what = utf8(c);
            // Ribbon items come first and have the full set of commands. The storey sliders are
            // tried next and know only the three questions below; "click" or "check" on a slider
            // answers 0.
            if (Bar_Item* item = w->manager->find(name_of(n))) return button_command(p, *item, what);
            QSlider* bar = storey_bar(*w, name_of(n));
            if (bar == nullptr) return 0;
            if (what == "is_enabled") return bar->isEnabled() ? 1 : 0;
            if (what == "is_visible") return bar->isVisible() ? 1 : 0;
            return what == "is_item" ? 1 : 0;
        },
        name, command);
}

void set_item_value(PluginHolder* h, const char16_t* name, double value) {
    marshalled_unguarded<void>(
        api_op::set_item_value, h,
        [](Plugin& p, const char16_t* n, double v) {
            Tfrm_ifc_view* w = window_of(p);
            if (n == nullptr || w == nullptr) return;
            const QString item = name_of(n);
            try {
                // The names are tried in a fixed order and the first match takes the value. An
                // unknown name falls through and changes nothing, without a log line.
                if (item == QLatin1String("tb_fov") && w->fov_slider != nullptr) {
                    // Cut toward zero, so 60.9 sets 60. The slider itself keeps the number within
                    // its range.
                    w->fov_slider->setValue(static_cast<int>(v));
                } else if (QWidget* input = w->find_item(item) != nullptr ? input_of(*w, item) : nullptr) {
                    if (auto* spin = qobject_cast<QDoubleSpinBox*>(input))
                        spin->setValue(v);
                    else if (auto* whole = qobject_cast<QSpinBox*>(input))
                        whole->setValue(static_cast<int>(v));
                    else if (auto* combo = qobject_cast<QComboBox*>(input))
                        combo->setCurrentIndex(static_cast<int>(v));
                    else if (auto* edit = qobject_cast<QLineEdit*>(input)) {
                        // Six decimals, so 1.5 is set as 1.500000. A number too long for the 64
                        // characters is cut by snprintf instead of running past the buffer.
                        char text[64];
                        std::snprintf(text, sizeof text, "%lf", v);
                        edit->setText(QString::fromLatin1(text));
                        // Setting the text from code does not count as the user finishing the
                        // edit, so the handler that takes over the new offset is called by hand.
                        if (item == QLatin1String("edt_plane_offset")) w->edt_plane_offsetExit();
                    }
                } else if (item == QLatin1String("btn_container_sel_transparency") ||
                           item == QLatin1String("btn_container_unsel_transparency")) {
                    IfcRenderer& view = w->renderer();
                    const int b = transparency_percent_byte(v);
                    const bool selected = item == QLatin1String("btn_container_sel_transparency");
                    // The call sets both values at once, so the one not asked for is passed as it
                    // stands. For the selected objects 30 percent becomes 76 and replaces
                    // transparent_alpha, while opaque_alpha stays.
                    w->set_transparency_bars(selected ? view.view_options.colours.opaque_alpha : b,
                                             selected ? b : view.view_options.colours.transparent_alpha);
                    view.apply_view_options();
                    view.redraw(false);
                } else if (item == QLatin1String("round_picker") && w->round_picker() != nullptr) {
                    w->round_picker()->set_value(static_cast<int>(v));
                } else if (QSlider* bar = storey_bar(*w, item)) {
                    bar->setValue(static_cast<int>(v));
                }
            } catch (...) {
                // A value an item refuses changes nothing.
            }
        },
        name, value);
}

double get_item_value(PluginHolder* h, const char16_t* name, const char16_t* selector) {
    return marshalled_unguarded<double>(
        api_op::get_item_value, h,
        [](Plugin& p, const char16_t* n, const char16_t* s) -> double {
            Tfrm_ifc_view* w = window_of(p);
            if (n == nullptr || w == nullptr) return 0;
            const QString item = name_of(n);
            // Without a selector what is empty, matches none of the words below, and the current
            // value is returned.
            const std::string what = s == nullptr ? std::string() : utf8(s);
            // The limits 45 and 90 are written out here, not read from the slider, so they must be
            // changed along with its range.
            if (item == QLatin1String("tb_fov") && w->fov_slider != nullptr)
                return what == "min" ? 45 : what == "max" ? 90 : w->fov_slider->value();
            // The window must know the item before its field is looked for, as in set_item_value,
            // so both calls accept the same names.
            if (QWidget* input = w->find_item(item) != nullptr ? input_of(*w, item) : nullptr) {
                if (auto* spin = qobject_cast<QDoubleSpinBox*>(input))
                    return what == "min" ? spin->minimum() : what == "max" ? spin->maximum() : spin->value();
                if (auto* whole = qobject_cast<QSpinBox*>(input))
                    return what == "min"   ? whole->minimum()
                           : what == "max" ? whole->maximum()
                                           : whole->value();
                // A combo answers with its index, -1 if nothing is chosen. Here "count" takes the
                // place of the limits: the last valid index is one less.
                if (auto* combo = qobject_cast<QComboBox*>(input))
                    return what == "count" ? combo->count() : combo->currentIndex();
                // atof reads the number at the start of the text and gives 0 where there is none,
                // so an empty field answers 0.
                if (auto* edit = qobject_cast<QLineEdit*>(input))
                    return std::atof(edit->text().toUtf8().constData());
                return 0;
            }
            const bool selected = item == QLatin1String("btn_container_sel_transparency");
            if (selected || item == QLatin1String("btn_container_unsel_transparency")) {
                if (what == "min") return 0;
                if (what == "max") return 100;
                const auto& colours = w->renderer().view_options.colours;
                const int t = selected ? colours.transparent_alpha : colours.opaque_alpha;
                // The half makes up for the cut in transparency_percent_byte. 50 was stored as
                // 127, which gives 49.8 + 0.5 = 50.3, and a plug-in that cuts this to a whole
                // number gets its 50 back.
                return t * 100.0 / 255 + 0.5;
            }
            if (item == QLatin1String("round_picker") && w->round_picker() != nullptr)
                return w->round_picker()->value();
            if (QSlider* bar = storey_bar(*w, item))
                return what == "min" ? bar->minimum() : what == "max" ? bar->maximum() : bar->value();
            return 0;
        },
        name, selector);
}

std::uint8_t render_screenshot(PluginHolder* h, std::int32_t width, std::int32_t height, void* buffer) {
    return marshalled<std::uint8_t>(
        api_op::render_screenshot, h,
        [](Plugin& p, std::int32_t w, std::int32_t hh, void* out) -> std::uint8_t {
            // Inside on_draw a picture is being drawn already, and this call would start another
            // one within it. It is turned away before the stored size changes.
            if (p.drawing) {
                log_refused_call(p, "render_screenshot", "inside on_draw",
                                 "take the screenshot outside on_draw, from a click or a timer");
                return 0;
            }
            // Stored before the checks below, so mode 1 of get_2d_bounds and project_to_2d goes by
            // the size last asked for, even if that picture was refused.
            p.ui().screenshot_width = w, p.ui().screenshot_height = hh;
            IfcRenderer* view = view_of(p);
            // A picture of no pixels, or one with nowhere to go, is the author's slip: told, not drawn.
            if (w <= 0 || hh <= 0) {
                log_refused_count(p, "render_screenshot", w <= 0 ? w : hh, "not a size",
                                  "pass a width and a height of at least 1");
                return 0;
            }
            if (out == nullptr) {
                log_refused_call(p, "render_screenshot", "no buffer", "pass a buffer of width x height x 3 bytes");
                return 0;
            }
            if (!view_drawn(p, "render_screenshot", view, true)) return 0;
            // The picture fills width x height RGB triples: a buffer that ends before
            // them in memory the program cannot reach is refused before anything is drawn.
            const std::int64_t pixels = static_cast<std::int64_t>(w) * hh;
            if (!writable_memory(out, static_cast<std::uint64_t>(pixels) * 3)) {
                log_refused_count(p, "render_screenshot", pixels, "pixels past the memory of the program",
                                  "pass a buffer of width x height x 3 bytes");
                return 0;
            }
            // The plug-in's own drawing goes into its screenshot too.
            const std::int32_t calls = p.in_call_count;
            p.in_call_count = 0;
            QImage image;
            try {
                // Only the two bits of the mask 12 reach the renderer: a style of 13 is passed as
                // 12 and a style of 3 as 0.
                image = view->render_offscreen(static_cast<std::size_t>(w), static_cast<std::size_t>(hh),
                                               static_cast<std::uint32_t>(p.ui().screenshot_style) & 12u);
            } catch (...) {
                p.in_call_count = calls;
                throw;
            }
            p.in_call_count = calls;
            // Nothing was written (the view could not draw at that size): not a screenshot.
            if (image.isNull()) return 0;
            const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
            auto* bytes = static_cast<std::uint8_t*>(out);
            // The plug-in's rows follow one another without gaps, while QImage pads each line to a
            // multiple of 4 bytes. A width of 5 needs 15 bytes here but takes 16 in the image,
            // hence the copy line by line.
            const std::size_t row = static_cast<std::size_t>(rgb.width()) * 3;
            for (int y = 0; y < rgb.height(); ++y)
                std::memcpy(bytes + row * static_cast<std::size_t>(y),
                            rgb.constScanLine(rgb.height() - 1 - y), row);
            return 1;
        },
        width, height, buffer);
}

// Only remembered here. The next render_screenshot reads it, and a picture taken earlier does not
// change.
void set_screenshot_style(PluginHolder* h, std::int32_t style) {
    marshalled_unguarded<void>(
        api_op::set_screenshot_style, h, [](Plugin& p, std::int32_t s) { p.ui().screenshot_style = s; },
        style);
}

void close_application(PluginHolder* h) {
    marshalled_unguarded<void>(api_op::close_application, h, [](Plugin& p) {
        // Ends the process on the spot: no destructors and no exit handlers run, and no window has
        // to agree. With this switch nothing after this line is reached.
        if (has_command_line_switch(u"-server_side")) std::_Exit(0);
        // Once the running event is over: called from inside a paint, a click or a
        // model's load, the window would close under the code that is running.
        // Dropped should the window go first.
        if (Tfrm_ifc_view* w = window_of(p))
            QMetaObject::invokeMethod(
                w, [window = QPointer<Tfrm_ifc_view>(w)] { close_when_free(window); }, Qt::QueuedConnection);
    });
}

void get_2d_bounds(PluginHolder* h, const std::uint64_t* ids, Bounds_2D* out, std::uint32_t count,
                   std::int32_t mode) {
    marshalled_unguarded<void>(
        api_op::get_2d_bounds, h,
        [](Plugin& p, const std::uint64_t* list, Bounds_2D* records, std::uint32_t n, std::int32_t m) {
            IfcRenderer* view = view_of(p);
            if (n == 0) return;
            if (!counted_array(p, "get_2d_bounds", "the ids", list, n, sizeof *list) ||
                !counted_array(p, "get_2d_bounds", "the bounds to fill", records, n, sizeof *records) ||
                !output_room(p, "get_2d_bounds", records, n, sizeof *records))
                return;
            // Cleared after the arrays are accepted and before anything else can fail, so every
            // later return leaves zeros, as does an id that names no object.
            std::memset(records, 0, sizeof(Bounds_2D) * n);
            if (!view_drawn(p, "get_2d_bounds", view, true)) return;
            Projection_Frame frame(p, *view, m);
            if (frame.empty()) return;
            std::vector<Ifc_Tree_Node*> nodes(n);
            for (std::uint32_t i = 0; i < n; ++i) {
                nodes[i] = p.container->find_object(list[i]);
                if (nodes[i] == nullptr) continue;
                // An inverted box, which get_bounds is to widen. If lo.x is still DBL_MAX
                // afterwards, the node has no extent and its record stays zero.
                OpenGL::Vector3d lo{DBL_MAX, DBL_MAX, DBL_MAX}, hi{-DBL_MAX, -DBL_MAX, -DBL_MAX};
                nodes[i]->get_bounds(lo, hi);
                if (lo.x == DBL_MAX) continue;
                Bounds_2D& b = records[i];
                b = {{DBL_MAX, DBL_MAX, DBL_MAX}, {-DBL_MAX, -DBL_MAX, -DBL_MAX}};
                for (int c = 0; c < 8; ++c) {
                    // The three bits of c choose low or high for each axis, so 0 to 7 gives all
                    // corners: c = 5 is binary 101 and takes hi.x, lo.y and hi.z.
                    const OpenGL::Vector3d corner{(c & 1) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y,
                                                  (c & 4) ? hi.z : lo.z};
                    double x, y, z;
                    // A corner that cannot be projected is left out, and the bounds are those of
                    // the remaining corners.
                    if (!frame.m.project(corner, x, y, z)) continue;
                    b.min[0] = std::min(b.min[0], x), b.max[0] = std::max(b.max[0], x);
                    b.min[1] = std::min(b.min[1], y), b.max[1] = std::max(b.max[1], y);
                    b.min[2] = std::min(b.min[2], z), b.max[2] = std::max(b.max[2], z);
                }
            }
            QOpenGLExtraFunctions* gl = frame.queries();
            // Without the visibility test min[2] and max[2] keep the range of projected depth.
            // Otherwise both are overwritten below with the number of samples seen, so the meaning
            // of the third value depends on the driver.
            if (gl == nullptr) return;
            const auto& drawn = view->drawable_products();
            // A set, because the list of drawable products would otherwise be searched from its
            // start for each id asked.
            const std::unordered_set<const Ifc_Product*> drawable(drawn.begin(), drawn.end());
            std::vector<GLuint> queries(n);
            std::vector<bool> queried(n, false);
            gl->glGenQueries(static_cast<GLsizei>(n), queries.data());
            frame.prepare_depth();
            glColor3ub(255, 255, 255);
            for (std::uint32_t i = 0; i < n; ++i) {
                Ifc_Product* product = nodes[i] != nullptr ? nodes[i]->get_product() : nullptr;
                if (product == nullptr || drawable.count(product) == 0 || !view->is_pickable(*product))
                    continue;
                // Marks the queries that were really begun. Asking for the result of one that
                // never was is an OpenGL error, so the loop below reads only these.
                queried[i] = true;
                gl->glBeginQuery(GL_SAMPLES_PASSED, queries[i]);
                glPushMatrix();
                draw_product_lists(*view, *product);
                glPopMatrix();
                gl->glEndQuery(GL_SAMPLES_PASSED);
            }
            frame.end_depth();
            for (std::uint32_t i = 0; i < n; ++i) {
                GLuint samples = 0;
                if (queried[i]) {
                    GLuint available = 0;
                    // Asks up to 12 times with a pause of a millisecond, which leaves the
                    // processor to others in the meantime. The read after the loop waits for the
                    // result itself, so the count is complete even if the tries run out.
                    for (int tries = 0; tries < 12 && available == 0; ++tries) {
                        gl->glGetQueryObjectuiv(queries[i], GL_QUERY_RESULT_AVAILABLE, &available);
                        if (available == 0) QThread::msleep(1);
                    }
                    gl->glGetQueryObjectuiv(queries[i], GL_QUERY_RESULT, &samples);
                }
                // An object that was found but not drawn for the test, such as one without a
                // product or one that cannot be picked, gets 0 here: not seen.
                if (nodes[i] != nullptr) records[i].min[2] = records[i].max[2] = samples;
            }
            gl->glDeleteQueries(static_cast<GLsizei>(n), queries.data());
        },
        ids, out, count, mode);
}

void project_to_2d(PluginHolder* h, const Projection_Point* points, Screen_Point* out, std::uint32_t count,
                   std::int32_t mode) {
    marshalled_unguarded<void>(
        api_op::project_to_2d, h,
        [](Plugin& p, const Projection_Point* list, Screen_Point* records, std::uint32_t n, std::int32_t m) {
            IfcRenderer* view = view_of(p);
            if (n == 0) return;
            if (!counted_array(p, "project_to_2d", "the points", list, n, sizeof *list) ||
                !counted_array(p, "project_to_2d", "the screen points to fill", records, n,
                               sizeof *records) ||
                !output_room(p, "project_to_2d", records, n, sizeof *records))
                return;
            // Every return after this leaves zeros instead of whatever the plug-in's memory held.
            // The offsets are checked next, before the context is touched.
            std::memset(records, 0, sizeof(Screen_Point) * n);
            // A point of a NaN or an infinity was projected to NaN, an answer that looks like one.
            for (std::uint32_t i = 0; i < n; ++i)
                if (!finite_numbers(p, "project_to_2d", list[i].offset, 3,
                                    "pass points of finite offsets, in metres"))
                    return;
            if (!view_drawn(p, "project_to_2d", view, true)) return;
            Projection_Frame frame(p, *view, m);
            if (frame.empty()) return;
            std::vector<OpenGL::Vector3d> at(n);
            std::vector<bool> projected(n, false);
            for (std::uint32_t i = 0; i < n; ++i) {
                Ifc_Tree_Node* node = p.container->find_object(list[i].id);
                if (node == nullptr) continue;
                OpenGL::Vector3d lo{DBL_MAX, DBL_MAX, DBL_MAX}, hi{-DBL_MAX, -DBL_MAX, -DBL_MAX};
                node->get_bounds(lo, hi);
                if (lo.x == DBL_MAX) continue;
                // The offset counts from the lowest corner of the object's box, not from the
                // model's origin. An offset of 0, 0, 0 is that corner itself.
                at[i] = {lo.x + list[i].offset[0], lo.y + list[i].offset[1], lo.z + list[i].offset[2]};
                projected[i] = frame.m.project(at[i], records[i].x, records[i].y, records[i].z);
            }
            QOpenGLExtraFunctions* gl = frame.queries();
            // Without the test z stays the projected depth; with it z becomes 1 for seen and 0 for
            // hidden. In both cases x and y are final at this point.
            if (gl == nullptr) return;
            std::vector<GLuint> queries(n);
            gl->glGenQueries(static_cast<GLsizei>(n), queries.data());
            frame.prepare_depth();
            // Given from the view's origin, as the depth image's products are drawn.
            const OpenGL::Vector3d o = view->view_origin();
            view->load_camera_matrix_at(o);
            glColor3ub(255, 255, 255);
            // A point three pixels wide covers several samples, and one that passes is enough for
            // it to count as seen.
            glPointSize(3);
            for (std::uint32_t i = 0; i < n; ++i) {
                // Begun and ended for every entry, also for one with nothing to draw, so the loop
                // below may read each result without a list of marks like the one in
                // get_2d_bounds.
                gl->glBeginQuery(GL_SAMPLES_PASSED, queries[i]);
                if (projected[i]) {
                    glBegin(GL_POINTS);
                    // The origin taken off here is the one the camera matrix was loaded for, so
                    // both must use the same o. The difference is formed in doubles, which keeps
                    // points far from the model's origin exact.
                    glVertex3d(at[i].x - o.x, at[i].y - o.y, at[i].z - o.z);
                    glEnd();
                }
                gl->glEndQuery(GL_SAMPLES_PASSED);
            }
            glPointSize(1);
            frame.end_depth();
            for (std::uint32_t i = 0; i < n; ++i) {
                GLuint samples = 0;
                // Waits for the result if it is not ready yet; unlike get_2d_bounds there are no
                // tries with pauses before it.
                gl->glGetQueryObjectuiv(queries[i], GL_QUERY_RESULT, &samples);
                if (projected[i]) records[i].z = samples > 0 ? 1.0 : 0.0;
            }
            gl->glDeleteQueries(static_cast<GLsizei>(n), queries.data());
        },
        points, out, count, mode);
}

void recalc_cross_sections(PluginHolder* h, std::intptr_t unused) {
    marshalled_unguarded<void>(
        api_op::recalc_cross_sections, h,
        [](Plugin& p, std::intptr_t) {
            // The second argument belongs to the call's signature and has no effect. Without a
            // view nothing happens.
            if (IfcRenderer* view = view_of(p)) view->recalc_cross_sections();
        },
        unused);
}

void set_cross_sections_style(PluginHolder* h, std::int32_t colour_mode, std::int32_t colour,
                              std::uint8_t bold) {
    marshalled_unguarded<void>(
        api_op::set_cross_sections_style, h,
        [](Plugin& p, std::int32_t k, std::int32_t c, bool b) {
            IfcRenderer* view = view_of(p);
            if (view == nullptr) return;
            Section_Line_Style& style = view->view_options.section_line;
            style.width = b ? 2 : 1;
            // The lowest byte is red, then green, then blue: 0x0000FF gives pure red and 0xFF0000
            // pure blue. The top byte is ignored and the line is always opaque.
            style.colour = {static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>((c >> 8) & 0xFF),
                            static_cast<std::uint8_t>((c >> 16) & 0xFF), 255};
            // A mode outside 0 to 2 leaves the earlier one in place, while width and colour are
            // taken over all the same.
            if (k >= 0 && k <= 2) style.flag = static_cast<std::uint8_t>(k);
            if (view->colouring == nullptr) return;
            // Colours every product of the container again, so the cost grows with the model and
            // not with the number of sections. Nodes without a product are passed over. No redraw
            // is asked for here.
            for (const auto& [id, node] : p.container->id_index)
                if (Ifc_Product* product = node->get_product())
                    view->colouring(*product, view->view_options.colours);
        },
        colour_mode, colour, bold != 0);
}

// ---- texts and view settings ----

const char16_t* get_entity_type_name(PluginHolder* h, const char* key) {
    return marshalled<const char16_t*>(
        api_op::get_entity_type_name, h,
        [](Plugin&, const char* k) -> const char16_t* {
            // The key goes to the program's texts as it is, not to the registry of type names that
            // type_name reads. A null key answers null.
            return k == nullptr ? nullptr : program_texts.get(k).c_str();
        },
        key);
}

std::uint8_t is_center_view(PluginHolder* h) {
    return marshalled_unguarded<std::uint8_t>(api_op::is_center_view, h, [](Plugin&) -> std::uint8_t {
        // Reads the setting as it stands now and answers 0 while there is no configuration.
        return main_config != nullptr && main_config->center_view ? 1 : 0;
    });
}

std::uint8_t is_touch_mode(PluginHolder* h) {
    return marshalled_unguarded<std::uint8_t>(api_op::is_touch_mode, h, [](Plugin&) -> std::uint8_t {
        // Like is_center_view, an answer of 0 also covers a configuration that does not exist yet.
        return main_config != nullptr && main_config->touch_mode ? 1 : 0;
    });
}
