// The program started as a user starts it: the splash shows and goes, the main
// window builds its plug-in container, which lists what the plug-ins folder
// holds, the crash hook is in place while the program runs, and the run ends with 0.
#include "program_start.h"

#include "../../plugin_framework/examples/selection_watch/selection_watch_state.h"
#include "app/Ifc_view_3d.h"
#include "app/measure_record.h"
#include "app/open_link.h"
#include "app/plugin_link.h"
#include "app/program_main.h"
#include "app/program_parts.h"
#include "controls/Kv_tree_grid.h"
#include "core/Localization.h"
#include "model/geometry/ifc_surface_textures.h"
#include "model/product/ifc_tree_node.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon.h"
#include "platform/forms/window_messages.h"
#include "plugins/Ifc_plugin_manager.h"
#include "plugins/Ifc_plugin_popup.h"
#include "plugins/generated/api_operations.h"
#include "plugins/plugin_api.h"
#include "plugins/plugin_measure.h"
#include "project/ui/Ifc_compare_form.h"
#include "render/ifc_renderer.h"
#include "services/Error_report.h"
#include "services/ui/Ifc_winieta.h"
#include "services/ui/web_link.h"
#include "trees/ifc_tree.h"

#include <boost/test/unit_test.hpp>

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QScreen>
#include <QtOpenGLWidgets/QOpenGLWidget>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolButton>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Exposes the texture's decoding step, which runs the installed hook.
class Probe_Texture : public Ifc_Surface_Texture {
public:
    using Ifc_Surface_Texture::decode;
};

void draw_nothing() {}

// The view's picture of a complete frame, as the window shows it.
QImage complete_picture(IfcRenderer& r) {
    r.redraw(false);
    QImage shown;
    for (int i = 0; i < 1000; ++i) {
        shown = r.control()->grabFramebuffer();
        if (r.frame.is_complete()) break;
    }
    return shown;
}

int main_form_closes = 0;
void count_main_form_close() {
    ++main_form_closes;
}

// Runs `act` on the modal window of type T as soon as it is up (a loaded machine may take a
// while to show it); a window that never comes within a minute fails the test.
template <typename T, typename Act>
void when_modal_shown(Act act) {
    auto* poll = new QTimer(qApp);
    auto deadline = std::make_shared<QDeadlineTimer>(60000);
    QObject::connect(poll, &QTimer::timeout, [poll, deadline, act]() mutable {
        if (auto* window = dynamic_cast<T*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            act(window);
        } else if (deadline->hasExpired()) {
            poll->stop();
            poll->deleteLater();
            BOOST_ERROR("the modal window did not show");
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
            frm_ifc_view->close();
        }
    });
    poll->start(20);
}

} // namespace

BOOST_AUTO_TEST_SUITE(program_hookup)

BOOST_AUTO_TEST_CASE(the_program_decodes_the_image_textures_of_its_models) {
    set_texture_image_decoder(nullptr);
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(QColor(10, 20, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    BOOST_TEST_REQUIRE(image.save(&buffer, "PNG"));
    const std::vector<uint8_t> png(bytes.begin(), bytes.end());
    Probe_Texture texture;
    {
        Program_Start start;
        texture.decode(png);
    }
    set_texture_image_decoder(nullptr);
    BOOST_TEST((texture.width == 3 && texture.height == 2));
    BOOST_TEST(texture.pixels.size() == 18u);
}

BOOST_AUTO_TEST_CASE(the_program_shows_the_splash_lists_the_plugins_folder_and_exits_0) {
    Program_Start start;
    std::ofstream(start.program_plugins / "readme.so") << "a text, not a library";
    std::ofstream(start.program_plugins / "notes.txt") << "no plug-in at all";
    Scoped_Arguments arguments({"-ignore_GPU"}); // a software driver would stop the run with its warning
    Program_Run run(UnicodeString::from_utf8(TESSALINE_LANG_DIR));
    BOOST_TEST_REQUIRE(run.start_up());
    QPointer<Tdlg_ifc_winieta> splash = splash_dialog();
    BOOST_TEST_REQUIRE(!splash.isNull());
    BOOST_TEST(splash->isVisible());
    BOOST_TEST(!splash->about_mode());
    // On a real screen, a picture of the start as the user sees it.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        QTest::qWait(150);
        QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        screen.save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/start.png"));
        // A point of the picture's building: the splash, not the main window
        // shown after it, is what the screen holds there.
        const QPoint probe(300, 190);
        const QColor own = splash->grab().toImage().pixelColor(probe);
        const QColor shown = screen.pixelColor(splash->mapToGlobal(probe));
        BOOST_TEST(std::abs(own.red() - shown.red()) + std::abs(own.green() - shown.green()) +
                       std::abs(own.blue() - shown.blue()) <
                   24);
    }
    // The file that is no library is refused with its state; the text file is no entry.
    const plugin::PluginContainer& container = start.container();
    BOOST_TEST_REQUIRE(container.infos().size() == 1u);
    BOOST_TEST(container.infos()[0].file_name.to_utf8() == "readme.so");
    BOOST_TEST(container.infos()[0].state == plugin::state_not_dll);
    BOOST_TEST(container.loaded().empty());
    // The crash hook has made its folder.
    BOOST_TEST(std::filesystem::is_directory(start.user.path / "config" / "Tessaline" / "errors"));
    bool splash_gone = false;
    QTimer::singleShot(0, [&] {
        splash_gone = QTest::qWaitFor([&] { return splash.isNull(); }, 5000);
        frm_ifc_view->close();
    });
    run.run();
    BOOST_TEST(splash_gone);
    BOOST_TEST(run.shut_down() == exit_code_ok);
    BOOST_TEST(frm_ifc_view == nullptr);
}

BOOST_AUTO_TEST_CASE(the_sample_plugin_in_the_program_hears_the_user_and_answers_its_own_thread) {
    Program_Start start;
    install(start.program_plugins, "selection_watch", "selection_watch.so");
    Scoped_Arguments arguments({"-ignore_GPU"});
    Program_Run run(UnicodeString::from_utf8(TESSALINE_LANG_DIR));
    BOOST_TEST_REQUIRE(run.start_up());
    plugin::PluginContainer& container = start.container();
    BOOST_TEST_REQUIRE(container.loaded().size() == 1u);
    auto* state_fn = reinterpret_cast<Selection_Watch_State_Fn>(
        library_symbol(container.loaded().front()->module, "selection_watch_state"));
    BOOST_TEST_REQUIRE(state_fn != nullptr);
    Selection_Watch_State& state = *state_fn();
    BOOST_TEST(state.loads == 1);
    QTimer::singleShot(0, [&] {
        Tfrm_ifc_view& w = *frm_ifc_view;
        const std::string model = std::string(TESSALINE_SAMPLES_DIR) +
                                  "/buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc";
        BOOST_TEST(w.open_file(std::wstring(model.begin(), model.end())));
        BOOST_TEST(state.model_loads == 1);
        BOOST_TEST(state.all_objects_id == container.get_all_objects_id());
        BOOST_TEST(state.selected_id == container.get_selection_id());
        // A product of the model, chosen as a click in the structure tree chooses it.
        Ifc_Tree_Node* product = nullptr;
        for (Smp_Node* n = w.model()->first(); n != nullptr && product == nullptr; n = n->next())
            if (auto* node = static_cast<Ifc_Tree_Node*>(n); node->has_product()) product = node;
        BOOST_TEST(product != nullptr);
        if (product != nullptr) w.select_node(product, false);
        BOOST_TEST(state.selections >= 1);
        // The pointer over the middle of the view, where the fitted model lies (only
        // on a real screen: the off-screen run has no GL view).
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            QWidget* view = w.findChild<QOpenGLWidget*>();
            BOOST_TEST(view != nullptr);
            // Moved on until the hover is told, as a loaded machine may take long to tell it.
            const QDeadlineTimer limit(60000);
            for (int step = 0; view != nullptr && state.hovers == 0 && !limit.hasExpired(); ++step) {
                QTest::mouseMove(view, view->rect().center() + QPoint(step % 20 * 3, step % 20 * 2));
                QTest::qWait(50);
            }
            BOOST_TEST(state.hovers >= 1);
        }
        // A click on another ribbon tab.
        const QString other = w.ribbon->active_tab() == QLatin1String("tab_measure")
                                  ? QStringLiteral("tab_view")
                                  : QStringLiteral("tab_measure");
        QTest::mouseClick(w.ribbon, Qt::LeftButton, {}, w.ribbon->tab_rect(other).center());
        BOOST_TEST(w.ribbon->active_tab() == other);
        BOOST_TEST(state.tab_changes >= 1);
        // Its own message, sent while it is inside a call of its own, never arrives.
        BOOST_TEST(container.send_plugin_message(u"test", u"selection_watch.so", u"self"));
        BOOST_TEST(state.self_message_answer == 0);
        BOOST_TEST(!state.self_message_seen);
        // The same questions from the plug-in's own thread, served while the window runs.
        BOOST_TEST(container.send_plugin_message(u"test", u"selection_watch.so", u"probe"));
        BOOST_TEST(QTest::qWaitFor([&] { return state.worker_done.load(); }, 10000));
        BOOST_TEST(state.worker_selected_id == state.gui_selected_id);
        BOOST_TEST(state.worker_global_id_hash == state.gui_global_id_hash);
        BOOST_TEST(state.worker_unit_factor == 1.0);
        // A call record sent to the main window as its message runs there too.
        plugin::ApiCallRecord record{container.holders.front(), plugin::api_op::get_all_objects_id, {}, 0};
        send_message(&w, WM_PLUGIN_API_CALL, 0, reinterpret_cast<std::intptr_t>(&record));
        BOOST_TEST(record.result == container.get_all_objects_id());
        // The window's own undo history takes the plug-in's entry, its ribbon is
        // what debug_test hands out, and the plug-in's message box is the window's.
        PluginHolder* h = container.holders.front();
        const int entries = w.undo_history().count();
        BOOST_TEST(register_undo_action(h, u"Sample step") > 0);
        BOOST_TEST(w.undo_history().count() == entries + 1);
        BOOST_TEST(debug_test(h, 1) == static_cast<void*>(w.ribbon));
        QWidget* box_owner = nullptr;
        QTimer::singleShot(0, [&box_owner] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                box_owner = box->parentWidget();
                box->button(QMessageBox::Ok)->click();
            }
        });
        BOOST_TEST(message_box(h, u"Sample", u"A box of the plug-in", 0) == 1);
        BOOST_TEST(box_owner == &w);
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
            w.grab().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/sample_plugin.png"));
        }
        // The close request reaches the plug-ins first.
        main_form_closes = 0;
        on_main_form_close(h, &count_main_form_close);
        w.close();
        BOOST_TEST(main_form_closes == 1);
    });
    run.run();
    BOOST_TEST(run.shut_down() == exit_code_ok);
}

// The window's view with its plug-ins' container attached and a plug-in loaded: its worker
// contexts draw the opaque products and their lines, to the pixels its own context draws with
// samples, without a draw callback and with one (every plug-in built on the framework registers
// one: the lines are then drawn after the plug-ins' phase).
BOOST_AUTO_TEST_CASE(the_windows_view_draws_with_its_workers_with_and_without_a_plugin_drawing) {
    Program_Start start;
    install(start.program_plugins, "selection_watch", "selection_watch.so");
    Scoped_Arguments arguments({"-ignore_GPU"});
    Program_Run run(UnicodeString::from_utf8(TESSALINE_LANG_DIR));
    BOOST_TEST_REQUIRE(run.start_up());
    plugin::PluginContainer& container = start.container();
    BOOST_TEST_REQUIRE(container.loaded().size() == 1u);
    QTimer::singleShot(0, [&] {
        Tfrm_ifc_view& w = *frm_ifc_view;
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            const std::string model =
                std::string(TESSALINE_SAMPLES_DIR) + "/xBimTeam-XbimEssentials/SampleHouse4.ifc";
            // The house is small: the workers take every frame they can draw.
            IfcRenderer& r = w.renderer();
            r.frame_workers = 2;
            r.frame_workers_from = 0;
            BOOST_TEST(w.open_file(std::wstring(model.begin(), model.end())));
            BOOST_TEST(r.render() != nullptr);
            const plugin::Plain_Fn own_draw = container.loaded().front()->callbacks.on_draw;
            container.loaded().front()->callbacks.on_draw = nullptr;
            complete_picture(r);
            const uint64_t before = r.frames_by_workers;
            const QImage by_workers = complete_picture(r);
            BOOST_TEST(r.frames_by_workers > before);
            r.frame_workers = 0;
            const QImage alone = complete_picture(r);
            BOOST_TEST((by_workers == alone));
            container.loaded().front()->callbacks.on_draw = draw_nothing;
            r.frame_workers = 2;
            const uint64_t with_callback = r.frames_by_workers, lines = r.line_passes_by_workers;
            BOOST_TEST((complete_picture(r) == alone));
            BOOST_TEST(r.frames_by_workers > with_callback);
            BOOST_TEST(r.line_passes_by_workers > lines);
            container.loaded().front()->callbacks.on_draw = own_draw;
            QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
            by_workers.save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/view_by_workers.png"));
        }
        w.close();
    });
    run.run();
    BOOST_TEST(run.shut_down() == exit_code_ok);
}

BOOST_AUTO_TEST_CASE(the_about_box_names_the_build_and_what_the_view_runs_on) {
    Program_Start start;
    Scoped_Arguments arguments({"-ignore_GPU", "-lang", "English"});
    Program_Run run(UnicodeString::from_utf8(TESSALINE_LANG_DIR));
    BOOST_TEST_REQUIRE(run.start_up());
    QString version, runs_on;
    QTimer::singleShot(0, [&] {
        // The view makes its context once the window is on the screen.
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            BOOST_TEST(QTest::qWaitFor([] { return frm_ifc_view->renderer().render() != nullptr; }, 10000));
        when_modal_shown<Tdlg_ifc_winieta>([&](Tdlg_ifc_winieta* about) {
            BOOST_TEST(about->about_mode());
            version = about->lbl_vebro_ver->text();
            runs_on = about->lbl_opengl->text();
            QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
            BOOST_TEST(about->grab().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/about_box.png")));
            about->reject();
        });
        frm_ifc_view->item("btn_about").trigger();
        frm_ifc_view->close();
    });
    run.run();
    BOOST_TEST(run.shut_down() == exit_code_ok);
    BOOST_TEST(
        version.endsWith(sizeof(void*) == 8 ? QStringLiteral(" (64 bit)") : QStringLiteral(" (32 bit)")),
        version.toStdString());
    BOOST_TEST(runs_on.startsWith(QStringLiteral("Runs on:\n")), runs_on.toStdString());
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        BOOST_TEST(runs_on.contains(QStringLiteral("\nOpenGL ")), runs_on.toStdString());
}

// A window smaller than the screen in its top left corner: About, clicked in the application menu,
// comes up over the middle of the window, not over the middle of the screen beside it.
BOOST_AUTO_TEST_CASE(the_about_box_chosen_in_the_application_menu_is_centred_on_the_main_window) {
    Program_Start start;
    Scoped_Arguments arguments({"-ignore_GPU", "-lang", "English"});
    Program_Run run(UnicodeString::from_utf8(TESSALINE_LANG_DIR));
    BOOST_TEST_REQUIRE(run.start_up());
    QRect window_place, about_place;
    QTimer::singleShot(0, [&] {
        Tfrm_ifc_view& w = *frm_ifc_view;
        w.showNormal();
        w.setGeometry(QRect(0, 0, 1024, 700));
        BOOST_TEST(QTest::qWaitFor([&] { return w.geometry().size() == QSize(1024, 700); }, 60000));
        window_place = w.frameGeometry();
        Application_Menu& menu = w.ribbon->application_menu();
        QTest::mouseClick(w.ribbon, Qt::LeftButton, {}, w.ribbon->application_button_rect().center());
        BOOST_TEST(QTest::qWaitFor([&] { return menu.isVisible(); }, 60000));
        QToolButton* about = nullptr;
        for (QToolButton* b : menu.findChildren<QToolButton*>())
            if (b->defaultAction() == &w.item("btn_about")) about = b;
        if (about == nullptr) {
            BOOST_ERROR("the application menu holds About");
            w.close();
            return;
        }
        when_modal_shown<Tdlg_ifc_winieta>([&](Tdlg_ifc_winieta* box) {
            about_place = box->frameGeometry();
            box->reject();
        });
        QTest::mouseClick(about, Qt::LeftButton, {}, about->rect().center());
        w.close();
    });
    run.run();
    BOOST_TEST(run.shut_down() == exit_code_ok);
    BOOST_TEST_REQUIRE(about_place.isValid());
    const QPoint off = about_place.center() - window_place.center();
    BOOST_TEST(off.manhattanLength() <= 2,
               "the About box's centre is off the window's by " << off.x() << ", " << off.y());
}

BOOST_AUTO_TEST_CASE(an_opened_file_is_recorded_in_the_action_log_of_the_error_report) {
    Program_Start start;
    UnicodeString earlier;
    append_user_actions(earlier); // the ring starts empty
    open_link().log_user_action(u"open file: ", UnicodeString(u"/models/house.ifc"));
    UnicodeString report;
    append_user_actions(report);
    BOOST_TEST(report.to_utf8().find("open file: /models/house.ifc") != std::string::npos);
}

BOOST_AUTO_TEST_CASE(an_empty_plugins_folder_and_server_side_give_no_plugin_and_no_splash) {
    Program_Start start;
    Scoped_Arguments arguments({"-server_side"});
    Program_Run run(UnicodeString::from_utf8(TESSALINE_LANG_DIR));
    BOOST_TEST_REQUIRE(run.start_up());
    BOOST_TEST(splash_dialog() == nullptr);
    BOOST_TEST(start.container().infos().empty());
    // Shut down before the first paint, which ends a server-side run without a file.
    BOOST_TEST(run.shut_down() == exit_code_ok);
}

BOOST_AUTO_TEST_CASE(with_update_plugins_the_splash_is_not_on_top_and_fades_after_the_main_window_is_built) {
    Program_Start start;
    Scoped_Arguments arguments({"-update_plugins", "-ignore_GPU"});
    Program_Run run(UnicodeString::from_utf8(TESSALINE_LANG_DIR));
    BOOST_TEST_REQUIRE(run.start_up());
    QPointer<Tdlg_ifc_winieta> splash = splash_dialog();
    BOOST_TEST_REQUIRE(!splash.isNull());
    BOOST_TEST(!splash->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    BOOST_TEST(splash->timer->isActive());
    splash->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    BOOST_TEST(splash.isNull());
    BOOST_TEST(run.shut_down() == exit_code_ok);
}

// The comparison window is made once, with the main window as its owner, shown by the comparison
// command and hidden (letting go of its objects) when the comparison closes; the classification
// parts are installed.
BOOST_AUTO_TEST_CASE(the_comparison_window_is_made_once_and_the_classification_parts_are_installed) {
    Program_Start start;
    Scoped_Arguments arguments({"-ignore_GPU"});
    Program_Run run(UnicodeString::from_utf8(TESSALINE_LANG_DIR));
    BOOST_TEST_REQUIRE(run.start_up());
    BOOST_TEST(static_cast<bool>(program_parts().build_classification_tree));
    BOOST_TEST(static_cast<bool>(program_parts().define_classifications));
    Ifc_Tree_Node nothing(0, 0);
    open_link().set_comparison_mode(0x1FE);
    open_link().show_comparison(&nothing, nullptr);
    // The window has no meta-object of its own: it is found by its name.
    const auto windows = [] {
        return frm_ifc_view->findChildren<QWidget*>(QStringLiteral("frm_ifc_compare"));
    };
    QList<Tfrm_ifc_compare*> made;
    for (QWidget* w : windows())
        if (auto* c = dynamic_cast<Tfrm_ifc_compare*>(w)) made.push_back(c);
    BOOST_TEST_REQUIRE(made.size() == 1);
    BOOST_TEST(made.front()->isVisible());
    BOOST_TEST(made.front()->object_a() == nullptr);
    open_link().show_comparison(&nothing, &nothing);
    BOOST_TEST(windows().size() == 1);
    BOOST_TEST(made.front()->btn_swap_objects->isVisible());
    open_link().hide_comparison();
    BOOST_TEST(!made.front()->isVisible());
    BOOST_TEST(made.front()->comparison_tree() == nullptr);
    BOOST_TEST(run.shut_down() == exit_code_ok);
}


namespace {

// The view's colour at each of a grid of points, for comparing two frames.
std::vector<QRgb> frame_probes(QOpenGLWidget& view) {
    const QImage frame = view.grabFramebuffer();
    std::vector<QRgb> probes;
    for (int y = 1; y < 8; ++y)
        for (int x = 1; x < 8; ++x)
            probes.push_back(frame.pixel(frame.width() * x / 8, frame.height() * y / 8));
    return probes;
}

int probes_differing(const std::vector<QRgb>& a, const std::vector<QRgb>& b) {
    int n = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const int d = std::abs(qRed(a[i]) - qRed(b[i])) + std::abs(qGreen(a[i]) - qGreen(b[i])) +
                      std::abs(qBlue(a[i]) - qBlue(b[i]));
        n += d > 24 ? 1 : 0;
    }
    return n;
}

} // namespace

BOOST_AUTO_TEST_CASE(a_plugins_view_state_gives_the_window_back_its_look_and_its_measurement) {
    Program_Start start;
    install(start.program_plugins, "selection_watch", "selection_watch.so");
    Scoped_Arguments arguments({"-ignore_GPU"});
    Program_Run run(UnicodeString::from_utf8(TESSALINE_LANG_DIR));
    BOOST_TEST_REQUIRE(run.start_up());
    plugin::PluginContainer& container = start.container();
    BOOST_TEST_REQUIRE(container.loaded().size() == 1u);
    QTimer::singleShot(0, [&] {
        Tfrm_ifc_view& w = *frm_ifc_view;
        plugin::PluginHolder* h = container.holders.front();
        const std::string model = std::string(TESSALINE_SOURCE_DIR) + "/samples/small_building.ifc";
        BOOST_TEST(w.open_file(std::wstring(model.begin(), model.end())));
        std::vector<std::uint64_t> ids;
        for (const Ifc_Product* p : w.renderer().drawable_products())
            if (p->has_geometry()) ids.push_back(p->get_object_id());
        BOOST_TEST_REQUIRE(ids.size() >= 2u);
        auto* view = w.findChild<QOpenGLWidget*>();
        const bool gl = QGuiApplication::platformName() == QLatin1String("xcb") && view != nullptr;
        // The whole frame: a loaded machine may need several paints' budgets for it, and a part
        // drawn frame differs from the last by the timing alone.
        auto shown = [&] {
            w.renderer().redraw(true);
            QTest::qWait(200);
            if (!gl) return std::vector<QRgb>{};
            std::vector<QRgb> probes = frame_probes(*view);
            for (const QDeadlineTimer limit(60000); !w.renderer().frame.is_complete() && !limit.hasExpired();)
                probes = frame_probes(*view);
            BOOST_TEST(w.renderer().frame.is_complete());
            return probes;
        };

        // The measure tab as the user would see it: the volume of the first product.
        set_measure_type(h, 0, 0);
        BOOST_TEST(w.ribbon->active_tab() == QLatin1String("tab_measure"));
        plugin::MeasureDescription one{};
        one.kind = 0;
        one.object_id = ids[0];
        std::vector<std::uint8_t> product_state(static_cast<std::size_t>(construct_measure_state(h, &one, nullptr, 0)));
        construct_measure_state(h, &one, product_state.data(), static_cast<std::uint32_t>(product_state.size()));
        set_detailed_measure_state(h, 3, product_state.data(), static_cast<std::uint32_t>(product_state.size()));
        MeasureRecord record{};
        get_measure(h, &record);
        BOOST_TEST(record.type == 0);
        BOOST_TEST(record.value > 0.0);
        BOOST_TEST(get_measure_elements(h, nullptr, 0) == 1u);
        std::uint64_t measured = 0;
        BOOST_TEST(get_measure_objects(h, &measured, 1) == 1u);
        BOOST_TEST(measured == ids[0]);
        auto* edit = w.findChild<QLineEdit*>(QStringLiteral("edit_measure"));
        BOOST_TEST_REQUIRE(edit != nullptr);
        const QString read_out = edit->text();
        BOOST_TEST(!read_out.isEmpty());

        // A look of the plug-in's: the second product red and transparent (the first is
        // measured, and shows in the measurement's colour).
        set_object_color(h, ids[1], 0xFF0000FFu, 0);
        set_visible(h, ids[1], 2);
        invalidate(h);
        const std::vector<QRgb> look = shown();
        w.set_storey_spread(30, 0, 0);
        std::vector<std::uint8_t> state(static_cast<std::size_t>(get_view_state(h, 0, nullptr, 0)));
        get_view_state(h, 0, state.data(), static_cast<std::int32_t>(state.size()));
        if (gl) w.grab().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/view_state_taken.png"));

        // Everything back to plain, and the measurement gone.
        set_object_default_color(h, container.get_all_objects_id(), 1);
        set_visible(h, container.get_all_objects_id(), 1);
        clear_measure(h);
        w.set_storey_spread(0, 0, 0);
        invalidate(h);
        const std::vector<QRgb> plain = shown();
        if (gl) w.grab().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/view_state_plain.png"));
        BOOST_TEST(edit->text() != read_out);

        set_view_state(h, 0, state.data(), static_cast<std::int32_t>(state.size()));
        const std::vector<QRgb> again = shown();
        if (gl) {
            w.grab().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/view_state_given_back.png"));
            BOOST_TEST(probes_differing(look, plain) > 0);
            BOOST_TEST(probes_differing(look, again) == 0);
        }
        BOOST_TEST(edit->text() == read_out);
        BOOST_TEST(is_transparent(h, ids[1]) == 1);
        BOOST_TEST(w.tb_storey_x->value() == 30);
        BOOST_TEST(w.item("btn_storey_reset").isEnabled());
        // A weight from a state: the weight button names no material any more.
        one.kind = 6;
        std::vector<std::uint8_t> weight(static_cast<std::size_t>(construct_measure_state(h, &one, nullptr, 0)));
        construct_measure_state(h, &one, weight.data(), static_cast<std::uint32_t>(weight.size()));
        w.item("btn_stal").set_down(true);
        set_detailed_measure_state(h, 3, weight.data(), static_cast<std::uint32_t>(weight.size()));
        BOOST_TEST(!w.item("btn_stal").Down());
        BOOST_TEST(w.item("btn_weight").text() == QStringLiteral("Weight"));
        plugin::Colour_Record colour{};
        BOOST_TEST(get_object_color(h, ids[1], &colour) == 1);
        BOOST_TEST(int(colour.red) == 255);
        w.close();
    });
    run.run();
    BOOST_TEST(run.shut_down() == exit_code_ok);
}

// A plug-in's property edit in the running program: the property grid lets go of
// the rows at once and shows the new set at the plug-in's invalidate, with the row
// the plug-in asked for selected; after the model is opened again the row handles
// the plug-in kept are refused.
BOOST_AUTO_TEST_CASE(a_plugins_property_edit_shows_in_the_property_grid_and_its_handles_end_with_the_model) {
    Program_Start start;
    install(start.program_plugins, "selection_watch", "selection_watch.so");
    Scoped_Arguments arguments({"-ignore_GPU"});
    Program_Run run(UnicodeString::from_utf8(TESSALINE_LANG_DIR));
    BOOST_TEST_REQUIRE(run.start_up());
    plugin::PluginContainer& container = start.container();
    BOOST_TEST_REQUIRE(container.loaded().size() == 1u);
    QTimer::singleShot(0, [&] {
        Tfrm_ifc_view& w = *frm_ifc_view;
        plugin::PluginHolder* h = container.holders.front();
        const std::string path = std::string(TESSALINE_SAMPLES_DIR) +
                                 "/buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc";
        const std::wstring model(path.begin(), path.end());
        BOOST_TEST_REQUIRE(w.open_file(model));
        Ifc_Tree_Node* product = nullptr;
        for (Smp_Node* n = w.model()->first(); n != nullptr && product == nullptr; n = n->next())
            if (auto* node = static_cast<Ifc_Tree_Node*>(n); node->has_product()) product = node;
        BOOST_TEST_REQUIRE(product != nullptr);
        w.select_node(product, false);
        const std::uint64_t id = product->get_object_id();
        const std::int32_t sets = get_property_sets(h, id, nullptr, 0);

        const plugin::Property_Address address{id, u"Plug-in checks", u"Checked"};
        const plugin::Property_Value_Input value{nullptr, u"by the plug-in", 3, nullptr, 1, nullptr};
        add_or_change_object_property(h, &address, &value);
        BOOST_TEST(get_property_sets(h, id, nullptr, 0) == sets + 1);
        // The object chosen in the view is the one the grid shows after invalidate.
        select_many(h, &id, 1, 1);
        select_property(h, sets, 0, 1);
        invalidate(h);
        BOOST_TEST_REQUIRE(w.grid_prop->getRoot() != nullptr);
        const auto* row = static_cast<const Ifc_Tree_Node*>(w.grid_prop->get_current_node());
        BOOST_TEST_REQUIRE(row != nullptr);
        BOOST_TEST(UnicodeString(row->get_name()).to_utf8() == "Checked");
        BOOST_TEST(w.grid_prop->Col() == 2);
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
            w.grab().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/plugin_property_edit.png"));
        }

        // Taking the row out releases the grid; the kept handle ends with the model.
        plugin::Property_Row rows[64]{};
        const std::int32_t n = get_object_properties(h, id, 2, rows, 64);
        const void* kept = nullptr;
        for (std::int32_t i = 0; i < n; ++i)
            if (rows[i].is_set == 0) kept = rows[i].property;
        BOOST_TEST_REQUIRE(kept != nullptr);
        plugin::Property_Edit edit{nullptr, 0, nullptr, 3, 0, id, const_cast<void*>(kept), nullptr};
        const plugin::Property_Value_Input empty{nullptr, nullptr, 0, nullptr, 0, nullptr};
        BOOST_TEST(add_del_or_change_property(h, &edit, &empty) == kept);
        BOOST_TEST(w.grid_prop->getRoot() == nullptr);
        BOOST_TEST_REQUIRE(w.open_file(model));
        const std::uint64_t again = container.find_object(id) != nullptr ? id : 0;
        BOOST_TEST(again == id);
        edit.action = 1;
        BOOST_TEST(add_del_or_change_property(h, &edit, &empty) == nullptr);
        edit.action = 3;
        BOOST_TEST(add_del_or_change_property(h, &edit, &empty) == nullptr);
        w.close();
    });
    run.run();
    BOOST_TEST(run.shut_down() == exit_code_ok);
}

BOOST_AUTO_TEST_SUITE(program_hookup)

// Addresses from the version service, the store or a plug-in leave the running program only
// as http or https addresses, through the desktop's URL handler.
BOOST_AUTO_TEST_CASE(the_window_opens_only_web_addresses_through_the_desktops_url_handler) {
    Program_Start start;
    Scoped_Arguments arguments({"-ignore_GPU"});
    Program_Run run(UnicodeString::from_utf8(TESSALINE_LANG_DIR));
    BOOST_TEST_REQUIRE(run.start_up());
    std::vector<std::string> opened;
    const Link_Opener before = install_link_opener([&](const QUrl& url) {
        opened.push_back(url.toString().toStdString());
        return true;
    });
    QTimer::singleShot(0, [&] {
        Tfrm_ifc_view& w = *frm_ifc_view;
        for (const char* address : {"https://example.org/news?id=3", "http://example.org/", "file:///etc/passwd",
                                    "/usr/bin/xterm", "javascript:alert(1)", "https://", "ftp://example.org/a",
                                    "mailto:a@example.org"})
            w.open_web_page(QString::fromLatin1(address));
        // The help menu's pages of the maker.
        w.item("btn_help_center").trigger();
        w.close();
    });
    run.run();
    install_link_opener(before);
    BOOST_TEST(opened == (std::vector<std::string>{"https://example.org/news?id=3", "http://example.org/",
                                                   "https://tessaline.org/help"}),
               boost::test_tools::per_element());
    BOOST_TEST(run.shut_down() == exit_code_ok);
}

// The help menu's user manual: the language's own in "Help" beside the program, the English
// one when that is missing or its name is no plain file name; opened as a local file by the
// desktop's handler. Without a manual the item is unavailable.
BOOST_AUTO_TEST_CASE(the_user_manual_item_opens_the_manual_beside_the_program) {
    const std::filesystem::path help =
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "Help";
    std::filesystem::remove_all(help);
    std::filesystem::create_directories(help);
    for (const char* name : {"help_en.pdf", "help_pl.pdf"})
        std::ofstream(help / name) << "%PDF-1.4\n";
    std::vector<std::string> opened;
    std::string language_manual;
    bool enabled_without_manual = true;
    {
        Program_Start start;
        Scoped_Arguments arguments({"-ignore_GPU"});
        Program_Run run(UnicodeString::from_utf8(TESSALINE_LANG_DIR));
        BOOST_TEST_REQUIRE(run.start_up());
        const Link_Opener before = install_link_opener([&](const QUrl& url) {
            opened.push_back(url.toString().toStdString());
            return true;
        });
        QTimer::singleShot(0, [&] {
            Tfrm_ifc_view& w = *frm_ifc_view;
            Bar_Item& manual = w.item("btn_user_manual");
            BOOST_TEST(manual.isEnabled());
            language_manual = program_texts.get(".help_file").to_utf8();
            manual.trigger();
            program_texts.set(".help_file", u"help_pl.pdf");
            manual.trigger();
            for (const char16_t* name : {u"../help_pl.pdf", u"/etc/passwd", u"missing.pdf", u""}) {
                program_texts.set(".help_file", name);
                manual.trigger();
            }
            w.close();
        });
        run.run();
        install_link_opener(before);
        BOOST_TEST(run.shut_down() == exit_code_ok);
    }
    std::filesystem::remove_all(help);
    {
        Program_Start start;
        Scoped_Arguments arguments({"-ignore_GPU"});
        Program_Run run(UnicodeString::from_utf8(TESSALINE_LANG_DIR));
        BOOST_TEST_REQUIRE(run.start_up());
        QTimer::singleShot(0, [&] {
            enabled_without_manual = frm_ifc_view->item("btn_user_manual").isEnabled();
            frm_ifc_view->close();
        });
        run.run();
        BOOST_TEST(run.shut_down() == exit_code_ok);
    }
    auto url_of = [&help](const std::string& name) {
        return QUrl::fromLocalFile(QString::fromStdString((help / name).string())).toString().toStdString();
    };
    const std::string en = url_of("help_en.pdf"), pl = url_of("help_pl.pdf");
    BOOST_TEST((language_manual == "help_en.pdf" || language_manual == "help_pl.pdf"), language_manual);
    BOOST_TEST(opened == (std::vector<std::string>{url_of(language_manual), pl, en, en, en, en}),
               boost::test_tools::per_element());
    BOOST_TEST(!enabled_without_manual);
}

// The plug-ins command opens the manager over the sample plug-in and the broken test
// plug-ins; a plug-in switched off there stays off at the next start.
BOOST_AUTO_TEST_CASE(the_plugins_command_opens_the_manager_and_a_plugin_switched_off_stays_off) {
    Program_Start start;
    install(start.program_plugins, "selection_watch", "selection_watch.so");
    install(start.program_plugins, "good_plugin", "good.so");
    install(start.program_plugins, "new_major_plugin", "future.so");
    install(start.program_plugins, "api_only_plugin", "api_only.so");
    std::ofstream(start.program_plugins / "readme.so") << "a text, not a library";
    Scoped_Arguments arguments({"-ignore_GPU", "-lang", "English"});
    {
        Program_Run run(UnicodeString::from_utf8(TESSALINE_LANG_DIR));
        BOOST_TEST_REQUIRE(run.start_up());
        BOOST_TEST(listed_info(start.container(), "good.so")->state == plugin::state_loaded);
        bool shown = false;
        QTimer::singleShot(0, [&] {
            when_modal_shown<Tfrm_plugin_manager>([&](Tfrm_plugin_manager* manager) {
                shown = true;
                BOOST_TEST(manager->list().size() == 5u);
                for (std::size_t i = 0; i < manager->list().size(); ++i)
                    if (manager->list()[i].file_name == UnicodeString(u"good.so"))
                        manager->gridCheckboxClick(int(i) + 2);
                QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
                BOOST_TEST(manager->grab().save(
                    QStringLiteral(TESSALINE_SCREENSHOT_DIR "/plugin_manager_program.png")));
                QTest::mouseClick(manager->btn_close, Qt::LeftButton);
            });
            frm_ifc_view->item("btn_plugins").trigger();
            frm_ifc_view->close();
        });
        run.run();
        BOOST_TEST(shown);
        BOOST_TEST(run.shut_down() == exit_code_ok);
    }
    Program_Run again(UnicodeString::from_utf8(TESSALINE_LANG_DIR));
    BOOST_TEST_REQUIRE(again.start_up());
    BOOST_TEST(listed_info(start.container(), "good.so")->state == plugin::state_not_loaded);
    BOOST_TEST(listed_info(start.container(), "selection_watch.so")->state == plugin::state_loaded);
    QTimer::singleShot(0, [] { frm_ifc_view->close(); });
    again.run();
    BOOST_TEST(again.shut_down() == exit_code_ok);
}

// Without any plug-in but the maker's own, the plug-ins tab advertises the store.
// The plug-ins tab's button offers to get plug-ins while none is installed; with one installed it
// is the way to the manager, and says so.
BOOST_AUTO_TEST_CASE(the_plugins_button_reads_get_plugins_until_one_is_installed_and_then_opens_the_manager) {
    Program_Start start;
    Scoped_Arguments arguments({"-ignore_GPU", "-lang", "English"});
    const auto caption_shown = [] {
        frm_ifc_view->ribbon->set_active_tab(QStringLiteral("tab_plugins"));
        Ribbon_Group* group = frm_ifc_view->ribbon->find_group(QStringLiteral("bar_plugins"));
        Ribbon_Button* button =
            group != nullptr ? group->button_of(&frm_ifc_view->item("btn_plugins")) : nullptr;
        return button != nullptr ? button->text() : QString();
    };
    {
        Program_Run run(UnicodeString::from_utf8(TESSALINE_LANG_DIR));
        BOOST_TEST_REQUIRE(run.start_up());
        QString caption;
        QTimer::singleShot(0, [&] {
            caption = caption_shown();
            frm_ifc_view->close();
        });
        run.run();
        BOOST_TEST(run.shut_down() == exit_code_ok);
        BOOST_TEST(caption.toStdString() == "Get plug-ins");
    }
    install(start.program_plugins, "selection_watch", "selection_watch.so");
    Program_Run run(UnicodeString::from_utf8(TESSALINE_LANG_DIR));
    BOOST_TEST_REQUIRE(run.start_up());
    QString caption;
    bool managed = false;
    QTimer::singleShot(0, [&] {
        caption = caption_shown();
        when_modal_shown<Tfrm_plugin_manager>([&](Tfrm_plugin_manager* manager) {
            managed = true;
            QTest::mouseClick(manager->btn_close, Qt::LeftButton);
        });
        Ribbon_Button* button = frm_ifc_view->ribbon->find_group(QStringLiteral("bar_plugins"))
                                    ->button_of(&frm_ifc_view->item("btn_plugins"));
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        frm_ifc_view->close();
    });
    run.run();
    BOOST_TEST(run.shut_down() == exit_code_ok);
    BOOST_TEST(caption.toStdString() == "Plug-ins");
    BOOST_TEST(managed);
}

BOOST_AUTO_TEST_CASE(the_plugins_tab_shows_the_store_popup_while_no_other_plugin_is_installed) {
    Program_Start start;
    Scoped_Arguments arguments({"-ignore_GPU", "-lang", "English"});
    Program_Run run(UnicodeString::from_utf8(TESSALINE_LANG_DIR));
    BOOST_TEST_REQUIRE(run.start_up());
    bool shown = false;
    QTimer::singleShot(0, [&] {
        when_modal_shown<Tfrm_plugin_popup>([&](Tfrm_plugin_popup* popup) {
            shown = true;
            popup->reject();
            QTimer::singleShot(0, [] { frm_ifc_view->close(); });
        });
        frm_ifc_view->ribbon->set_active_tab(QStringLiteral("tab_plugins"));
    });
    run.run();
    BOOST_TEST(shown);
    BOOST_TEST(run.shut_down() == exit_code_ok);
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE_END()
