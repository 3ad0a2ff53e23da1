// The program started as a user starts it: the splash shows and goes, the main
// window builds its plug-in container, which lists what the plug-ins folder
// holds, the crash hook is in place while the program runs, and the run ends with 0.
#include "program_start.h"

#include "../../plugin_framework/examples/selection_watch/selection_watch_state.h"
#include "app/Ifc_view_3d.h"
#include "app/open_link.h"
#include "app/plugin_link.h"
#include "app/program_main.h"
#include "app/program_parts.h"
#include "core/Localization.h"
#include "model/product/ifc_tree_node.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon.h"
#include "platform/forms/window_messages.h"
#include "plugins/generated/api_operations.h"
#include "project/ui/Ifc_compare_form.h"
#include "render/ifc_renderer.h"
#include "services/Error_report.h"
#include "services/ui/Ifc_winieta.h"
#include "trees/ifc_tree.h"

#include <boost/test/unit_test.hpp>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtOpenGLWidgets/QOpenGLWidget>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

BOOST_AUTO_TEST_SUITE(program_hookup)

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
            for (int step = 0; view != nullptr && step < 20 && state.hovers == 0; ++step) {
                QTest::mouseMove(view, view->rect().center() + QPoint(step * 3, step * 2));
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
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
            w.grab().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/sample_plugin.png"));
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
        QTimer::singleShot(300, [&] {
            auto* about = dynamic_cast<Tdlg_ifc_winieta*>(QApplication::activeModalWidget());
            BOOST_TEST_REQUIRE(about != nullptr);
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
    BOOST_TEST(run.shut_down() == exit_code_ok);
    splash->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    BOOST_TEST(splash.isNull());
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

BOOST_AUTO_TEST_SUITE_END()
