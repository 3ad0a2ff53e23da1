// Shows the main window under each skin, writes a picture of it per skin and checks
// where the ribbon, the location bar, the panels, the view and the status bar sit.
// main_window_screenshots OUTPUT_FOLDER LANG_FOLDER LANGUAGE; exit code 0 when every probe holds.
#include <QtWidgets/QMenu>

#include "screenshot_support.h"

#include "app/Ifc_view_3d.h"
#include "controls/Kv_captionpanel.h"
#include "controls/Kv_tree_grid.h"
#include "core/Kv_localization.h"
#include "core/Localization.h"
#include "core/command_line.h"
#include "core/ifc_config.h"
#include "platform/forms/font_mapping.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/ribbon.h"
#include "render/ifc_renderer.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QTabWidget>

#include <cstdio>

namespace {

// Counted up by check and turned into the exit code at the end of main, so one failed probe does
// not keep the others, or the remaining skins, from being tried.
int failures = 0;

void check(bool ok, const char* skin, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "%s: %s\n", skin, what);
        ++failures;
    }
}

// Positions come out relative to the window's top left corner, whatever parents lie between. The
// picture is sampled at these coordinates too, so one picture pixel must stand for one window
// pixel. Right and bottom are the last pixel inside: a part at 0 that is 1280 wide ends at 1279.
QRect in_window(QWidget& window, QWidget& part) {
    return QRect(part.mapTo(&window, QPoint(0, 0)), part.size());
}

void probe(Tfrm_ifc_view& w, const QImage& shot, const char* skin) {
    QRect ribbon = in_window(w, *w.ribbon);
    QRect location = in_window(w, *w.bar_location);
    QRect tree = in_window(w, *w.pnl_grid);
    QRect view = in_window(w, *w.view);
    QRect pages = in_window(w, *w.page_control);
    QRect status = in_window(w, *w.statusBar());
    check(ribbon.top() == 0 && ribbon.left() == 0 && ribbon.width() == w.width(), skin,
          "the ribbon spans the top");
    check(location.top() == ribbon.bottom() + 1 && location.width() == w.width(), skin,
          "the location bar lies under the ribbon across the window");
    check(tree.left() == 0 && tree.top() > location.bottom(), skin,
          "the tree panel is at the left under the bars");
    // Two pixels of play at the right edge: in a window 1280 wide the view must reach at least x
    // 1278, where the last column is 1279. The wait loop in main uses the same bound.
    check(view.left() > tree.right() && view.right() >= w.width() - 2, skin, "the view fills the right");
    check(view.top() == tree.top(), skin, "the view and the tree panel start at one height");
    check(pages.top() > in_window(w, *w.grid).bottom() && pages.bottom() <= tree.bottom(), skin,
          "the property pages lie under the structure tree");
    check(status.bottom() == w.height() - 1 && status.top() > view.bottom(), skin,
          "the status bar is at the bottom");
    const OpenGL::Color background = w.renderer().view_options.background_top;
    // The colours are compared exactly, so the centre of the view must show plain background: no
    // model may be loaded, and nothing may be drawn over that point.
    check(shot.pixelColor(view.center()) == QColor(background.red, background.green, background.blue), skin,
          "the 3D view shows its background");
    check(w.view->inherits("QOpenGLWidget"), skin, "the 3D view is the OpenGL view");
    // The check column shows its whole caption.
    KV_tree_grid& tree_grid = *w.grid;
    check(tree_grid.ColWidths(1) >=
              QFontMetrics(tree_grid.font()).horizontalAdvance(tree_grid.Columns[1].Caption),
          skin, "the structure tree's check column is as wide as its caption");
    // A point 60 pixels in from the right end and 4 rows below the quick access strip. It has to
    // miss the tabs and the buttons of the row, or it would read their colour instead of the
    // row's.
    QPoint tab_row(ribbon.right() - 60, Ribbon::qat_height + 4);
    check(shot.pixelColor(tab_row) == w.ribbon->color_scheme().tab_row, skin,
          "the tab row has the skin's colour");
    QRect first_tab = w.ribbon->tab_rect(QStringLiteral("tab_view"));
    check(!first_tab.isEmpty() && first_tab.right() < w.width() / 2, skin, "the first tab sits at the left");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: main_window_screenshots OUTPUT_FOLDER LANG_FOLDER LANGUAGE\n");
        return 2;
    }
    QApplication app(argc, argv);
    pin_screenshot_style();
    const char* program[] = {"Tessaline"};
    // The program sees only its own name, so the folders and the language given to this tool are
    // not taken for arguments of the program.
    set_program_arguments(1, program);
    QString out = QString::fromLocal8Bit(argv[1]);
    QString lang = QString::fromLocal8Bit(argv[2]);
    QString language = QString::fromLocal8Bit(argv[3]);
    QDir().mkpath(out);
    if (!load_screenshot_texts(lang, language)) return 2;
    const std::pair<SkinType, const char*> skins[] = {{SkinType::Blue, "blue"},
                                                      {SkinType::Silver, "silver"},
                                                      {SkinType::White2013, "white2013"},
                                                      {SkinType::Black2010, "black2010"}};
    for (auto [skin, name] : skins) {
        // Each skin gets fresh settings and a fresh window. The skin is set before the window is
        // built, so the window starts in it rather than changing to it.
        Ifc_Config settings{UnicodeString()};
        main_config = &settings;
        settings.skin = skin;
        {
            Tfrm_ifc_view window;
            window.resize(1280, 800);
            window.show();
            // On a busy machine the window manager's resize and the view's first frame can
            // come late: events are handled until the view fills the right (two seconds at most).
            QElapsedTimer waited;
            waited.start();
            do {
                QApplication::processEvents(QEventLoop::AllEvents, 20);
                QThread::msleep(5);
            } while (waited.elapsed() < 2000 &&
                     in_window(window, *window.view).right() < window.width() - 2);
            // The loop above may end as soon as the geometry is right; these extra rounds let
            // repaints that are still queued run before the picture is taken.
            for (int i = 0; i < 5; ++i)
                QApplication::processEvents();
            QImage shot = window.grab().toImage();
            QString file = QStringLiteral("%1/main_window_%2_%3.png").arg(out, QLatin1String(name), language);
            check(shot.save(file), name, "the picture is written");
            probe(window, shot, name);
        }
        // The window is already gone here, as the inner block has closed. It writes its panel
        // sizes to main_config when it is destroyed, so the pointer may be cleared only after
        // that, and must be before settings goes out of scope.
        main_config = nullptr;
    }
    return failures == 0 ? 0 : 1;
}
