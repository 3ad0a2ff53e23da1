// Opening models as a user does: through the open dialog, the command line, a drop, a link
// forwarded by another program and a second start, each checked on what the window then shows;
// adding files and revisions, closing, and files that cannot be opened.
#include "app/Ifc_view_3d.h"
#include "app/main_drop_target.h"
#include "app/plugin_link.h"
#include "app/program_main.h"
#include "app/view_link.h"
#include "app_test_support.h"
#include "controls/Drag_and_drop.h"
#include "controls/Messagedialog.h"
#include "controls/kv_ui_services.h"
#include "core/Localization.h"
#include "core/ifc_config.h"
#include "core/ui/last_opened_files.h"
#include "core/ui_services.h"
#include "file_dialog_support.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon.h"
#include "platform/forms/ribbon/ribbon_widgets.h"
#include "program_support.h"
#include "render/central_cam.h"
#include "render/gl_display_lists.h"
#include "render/ifc_renderer.h"
#include "render/opengl_control.h"
#include "render/view_options.h"
#include "ribbon_click_support.h"
#include "sample_window_support.h"
#include "screenshot_support.h"
#include "second_start_support.h"
#include "step/generated/ifc_entity_types.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/ui/Ifc_revsion_list.h"
#include "x_server_support.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QProcess>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QOpenGLContext>
#include <QtGui/QOpenGLFunctions>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionViewItem>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cfloat>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <ostream>
#include <set>

namespace bdata = boost::unit_test::data;

namespace {

std::string sample(const char* relative) {
    return std::string(TESSALINE_SAMPLES_DIR) + "/" + relative;
}

const std::string house = sample("xBimTeam-XbimEssentials/SampleHouse4.ifc");
const std::string institute = sample("opensourceBIM-TestFiles/AC11-Institute-Var-2-IFC.ifc");
const std::string frames = sample("buildingsmart-community-Sample-Test-Files/ROOT-houten kozijnen.ifczip");
const std::string rev_1 = sample("opensourceBIM-TestFiles/compare_by_name_rev_1.ifc");
const std::string rev_2 = sample("opensourceBIM-TestFiles/compare_by_name_rev_2.ifc");

// The silent services with answers chosen per message number (OK for the others).
struct Answering_Ui : Recording_Ui_Services {
    std::map<int, int> answers;
    // Kept apart from the log, which the wait windows' many calls overrun.
    std::vector<int> shown;
    int show_warning(int number, const Message_Args& args) override {
        Recording_Ui_Services::show_warning(number, args);
        shown.push_back(number);
        const auto it = answers.find(number);
        return it == answers.end() ? message_result_ok : it->second;
    }
    std::vector<int> numbers() const { return shown; }
    // What the save dialog answers.
    std::string save_path;
    UnicodeString choose_save_path(const UnicodeString& name, const UnicodeString& extension) override {
        Recording_Ui_Services::choose_save_path(name, extension);
        return UnicodeString::from_utf8(save_path);
    }
    bool showed(int number) const {
        const std::vector<int> all = numbers();
        return std::find(all.begin(), all.end(), number) != all.end();
    }
    int error_boxes() const {
        int n = 0;
        for (const Ui_Call& call : calls())
            n += call.kind == "error_box";
        return n;
    }
};

QString clean(const std::string& path) {
    return QDir::cleanPath(QString::fromStdString(path));
}

// Draws the view until a frame is complete, as the window system's repaints would.
void draw_whole_frame(IfcRenderer& renderer) {
    renderer.redraw(false);
    for (int i = 0; i < 200; ++i) {
        renderer.control()->grabFramebuffer();
        if (renderer.frame.is_complete()) break;
    }
}

// The products a grid of probes over the view picks.
std::set<Ifc_Product*> picked_products(Tfrm_ifc_view& window) {
    IfcRenderer& renderer = window.renderer();
    draw_whole_frame(renderer);
    std::set<Ifc_Product*> picked;
    const QSize size = renderer.control()->size();
    for (int i = 1; i < 24; ++i)
        for (int j = 1; j < 24; ++j)
            if (Ifc_Product* p = renderer.pick_at_pixel(size.width() * i / 24, size.height() * j / 24,
                                                        Mouse_Button::left, 0, true))
                picked.insert(p);
    return picked;
}

const Ifc_Tree_Node* child_of_type(const Smp_Node* parent, int type) {
    for (const Smp_Node* n = parent != nullptr ? parent->first_child() : nullptr; n != nullptr;
         n = n->next_sibling())
        if (static_cast<const Ifc_Tree_Node*>(n)->type_code == type)
            return static_cast<const Ifc_Tree_Node*>(n);
    return nullptr;
}

// The window holds the model of path and shows it: the renderer draws its products where the
// probes land, and its spatial structure runs from the project down to the storeys.
void check_model_shown(Tfrm_ifc_view& window, const std::string& path) {
    BOOST_TEST_REQUIRE(window.model() != nullptr);
    BOOST_TEST_REQUIRE(window.layer_trees() != nullptr);
    const QString clean = QDir::cleanPath(QString::fromStdString(path));
    BOOST_TEST(QDir::cleanPath(QString::fromStdWString(window.current_file_name)) == clean);
    BOOST_TEST(window.renderer().tree() == window.model());
    BOOST_TEST(window.windowTitle().contains(QFileInfo(clean).fileName()));
    const auto& drawable = window.renderer().drawable_products();
    BOOST_TEST(drawable.size() > 10u);
    const std::set<Ifc_Product*> picked = picked_products(window);
    // A picture to look at, beside the test program.
    QDir().mkpath(QStringLiteral("screenshots"));
    window.grab().save(QStringLiteral("screenshots/open_%1.png").arg(QFileInfo(clean).completeBaseName()));
    BOOST_TEST(picked.size() >= 3u);
    const std::set<Ifc_Product*> shown(drawable.begin(), drawable.end());
    for (Ifc_Product* p : picked)
        BOOST_TEST(shown.count(p) == 1u);
    const auto* project = static_cast<const Ifc_Tree_Node*>(window.model()->first());
    BOOST_TEST_REQUIRE(project != nullptr);
    BOOST_TEST(project->type_code == IfcProject);
    const Ifc_Tree_Node* site = child_of_type(project, IfcSite);
    BOOST_TEST_REQUIRE(site != nullptr);
    const Ifc_Tree_Node* building = child_of_type(site, IfcBuilding);
    BOOST_TEST_REQUIRE(building != nullptr);
    BOOST_TEST(child_of_type(building, IfcBuildingStorey) != nullptr);
    BOOST_TEST(window.model()->files.count() == 1u);
}

void drop_file(QWidget& window, const std::string& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    const QPoint at(window.width() / 2, window.height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
}

// Sends text over the running program's channel from another thread while this one serves it.
Hand_Over send_while_serving(const UnicodeString& text) {
    const UnicodeString socket = dde_window()->socket_path();
    auto sent = std::async(std::launch::async, [&] { return send_to_running_program(socket, text, 60000); });
    while (sent.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return sent.get();
}

// A window of its own with settings in memory and the GPU warning switched off.
struct Window_Run {
    explicit Window_Run(std::vector<const char*> args = {}) : arguments(with_ignore_gpu(std::move(args))) {
        // The texts a user reads, as the program loads them at its start: the pictures show them.
        BOOST_TEST_REQUIRE(
            load_screenshot_texts(QStringLiteral(TESSALINE_LANG_DIR), QStringLiteral("English")));
        main_config = &settings;
        window = std::make_unique<Tfrm_ifc_view>();
        show_window_with_view(*window);
    }
    ~Window_Run() {
        window.reset();
        main_config = nullptr;
    }
    static std::vector<const char*> with_ignore_gpu(std::vector<const char*> args) {
        args.push_back("-ignore_GPU");
        return args;
    }
    Answering_Ui ui;
    Scoped_Ui_Services scope{ui};
    Scoped_Arguments arguments;
    Ifc_Config settings{UnicodeString()};
    std::unique_ptr<Tfrm_ifc_view> window;
};

// The whole program started as a user starts it, in folders of its own.
struct Program_Started {
    Program_Started()
        : config("XDG_CONFIG_HOME", dir.file("config")), runtime("XDG_RUNTIME_DIR", dir.path.string()),
          arguments({"-ignore_GPU", "-lang", "English"}), run(UnicodeString::from_utf8(TESSALINE_LANG_DIR)) {
        BOOST_TEST_REQUIRE(run.start_up());
        scope = std::make_unique<Scoped_Ui_Services>(ui);
        show_window_with_view(*frm_ifc_view);
    }
    ~Program_Started() {
        scope.reset();
        frm_ifc_view->close();
        run.shut_down();
        program_texts.clear();
    }
    Test_Folder dir;
    Scoped_Environment config;
    Scoped_Environment runtime;
    Scoped_Arguments arguments;
    Program_Run run;
    Answering_Ui ui;
    std::unique_ptr<Scoped_Ui_Services> scope;
};

enum class Entry { dialog, quick_access, command_line, drop, forwarded_url, second_start };

struct Entry_Row {
    Entry entry;
    const char* name;
    const std::string* path;
};
std::ostream& operator<<(std::ostream& out, const Entry_Row& row) {
    return out << row.name << " " << std::filesystem::path(*row.path).filename().string();
}
// Each sample is loaded once or twice; every entry point opens one of them.
const Entry_Row entry_rows[] = {
    {Entry::dialog, "open dialog", &house},
    {Entry::quick_access, "quick-access open", &frames},
    {Entry::command_line, "command line", &institute},
    {Entry::drop, "drop", &frames},
    {Entry::forwarded_url, "forwarded link", &house},
    {Entry::second_start, "second start", &frames},
};

// The user opens the application menu: the file just opened is the pane's first entry, and the
// settings list it first too.
void check_listed_first(Tfrm_ifc_view& window, const std::string& path) {
    const QString clean = QDir::cleanPath(QString::fromStdString(path));
    BOOST_TEST_REQUIRE(main_config->ostatnio_otwarte.count() > 0);
    BOOST_TEST(QDir::cleanPath(to_qstring(main_config->ostatnio_otwarte[0])) == clean);
    Application_Menu& menu = window.ribbon->application_menu();
    QTest::mouseClick(window.ribbon, Qt::LeftButton, {}, window.ribbon->application_button_rect().center());
    BOOST_TEST_REQUIRE(menu.isVisible());
    const QList<QAction*> files = menu.pane_links().actions();
    BOOST_TEST_REQUIRE(!files.isEmpty());
    BOOST_TEST(QDir::cleanPath(files[0]->data().toString()) == clean);
    BOOST_TEST(files[0]->text() == QFileInfo(clean).fileName());
    QTest::keyClick(&menu, Qt::Key_Escape);
    BOOST_TEST(!menu.isVisible());
}

void open_from(Entry entry, const std::string& path) {
    if (entry == Entry::dialog) {
        Window_Run run;
        answer_file_dialog(path);
        run.window->item("btn_open").trigger();
        check_model_shown(*run.window, path);
        BOOST_TEST(run.ui.numbers().empty());
        check_listed_first(*run.window, path);
    } else if (entry == Entry::quick_access) {
        // Found in use: the quick-access bar's open button did nothing. Clicked, it opens the
        // dialog as the application menu's entry does.
        Window_Run run;
        Ribbon_Button* button = nullptr;
        for (Ribbon_Button* b : run.window->ribbon->quick_access_bar().findChildren<Ribbon_Button*>())
            if (b->defaultAction() == &run.window->item("btn_qat_open") && b->isVisible()) button = b;
        BOOST_TEST_REQUIRE(button != nullptr);
        answer_file_dialog(path);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        check_model_shown(*run.window, path);
        BOOST_TEST(run.ui.numbers().empty());
        check_listed_first(*run.window, path);
    } else if (entry == Entry::command_line) {
        arm_first_paint();
        Window_Run run({path.c_str()});
        (void)QTest::qWaitFor([&] { return run.window->model() != nullptr; }, 60000);
        check_model_shown(*run.window, path);
        check_listed_first(*run.window, path);
    } else if (entry == Entry::drop) {
        Window_Run run;
        Main_Drop_Target target(*run.window);
        drop_file(*run.window, path);
        check_model_shown(*run.window, path);
        check_listed_first(*run.window, path);
    } else if (entry == Entry::forwarded_url) {
        Program_Started program;
        const QString link = QStringLiteral("tessaline://") +
                             QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(path), "/"));
        BOOST_TEST((send_while_serving(to_unicode(link)) == Hand_Over::delivered));
        check_model_shown(*frm_ifc_view, path);
        // The link opened the file only after the question.
        BOOST_TEST(program.ui.showed(37));
        check_listed_first(*frm_ifc_view, path);
    } else {
        Program_Started program;
        const Second_Start second({QString::fromStdString(path)});
        BOOST_TEST_REQUIRE(second.started);
        BOOST_TEST(second.ended_well(), second.report());
        check_model_shown(*frm_ifc_view, path);
        check_listed_first(*frm_ifc_view, path);
    }
}

// A truncated copy of a sample, and an ".ifczip" that holds text.
struct Broken_Files {
    Broken_Files() {
        std::ifstream in(rev_1, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(truncated, std::ios::binary) << text.substr(0, text.size() / 3);
        std::ofstream(not_zip, std::ios::binary) << "ISO-10303-21;\nHEADER;\n";
    }
    Test_Folder dir;
    const std::string truncated = dir.file("truncated.ifc");
    const std::string not_zip = dir.file("not a zip.ifczip");
};

} // namespace

BOOST_AUTO_TEST_SUITE(open_models, *boost::unit_test::precondition(On_X_Server()) *
                                       boost::unit_test::fixture<Gpu_Warning_Taken>())

// However the model was opened, the application menu lists it first at once, not only once
// another model replaced it or the program ended.
BOOST_DATA_TEST_CASE(each_entry_point_opens_the_model_the_view_draws_it_and_the_menu_lists_it,
                     bdata::make(entry_rows), row) {
    open_from(row.entry, *row.path);
}

BOOST_AUTO_TEST_CASE(an_added_file_merges_under_the_model_and_a_revision_is_listed_under_its_file) {
    Window_Run run;
    Tfrm_ifc_view& w = *run.window;
    BOOST_TEST_REQUIRE(w.open_file(std::wstring(rev_1.begin(), rev_1.end())));
    const std::size_t alone = w.renderer().drawable_products().size();
    BOOST_TEST(alone > 0u);
    answer_file_dialog(rev_2);
    w.item("btn_add_ifc").trigger();
    BOOST_TEST(w.model()->files.count() == 2u);
    BOOST_TEST(w.visible_file_count() == 2);
    std::wstring second;
    BOOST_TEST_REQUIRE(w.loaded_file_path(1, second));
    BOOST_TEST(QString::fromStdWString(second) == clean(rev_2));
    // Both files' products are drawn from the one model.
    BOOST_TEST(w.renderer().drawable_products().size() > alone);
    BOOST_TEST(w.model()->first()->next_sibling() != nullptr);

    // The added file is a change the user lets go.
    run.ui.answers[61] = message_result_no;
    BOOST_TEST_REQUIRE(w.open_file(std::wstring(rev_1.begin(), rev_1.end())));
    BOOST_TEST(w.model()->files.count() == 1u);
    answer_file_dialog(rev_2);
    w.item("btn_open_revision").trigger();
    const auto* base = static_cast<const Ifc_File_Node*>(w.model()->files.first());
    BOOST_TEST_REQUIRE(base != nullptr);
    BOOST_TEST(base->next_sibling() == nullptr);
    const auto* revision = static_cast<const Ifc_File_Node*>(base->first_child());
    BOOST_TEST_REQUIRE(revision != nullptr);
    BOOST_TEST(to_qstring(revision->file.path) == clean(rev_2));
    BOOST_TEST(revision->revision_number == 1);
    BOOST_TEST(base->revision_number == 0);
    // The earlier model went into the recent lists as the new one opened.
    BOOST_TEST(main_config->ostatnio_otwarte.index_of(UnicodeString::from_utf8(rev_1)) >= 0);
    BOOST_TEST(main_config->last_added_files.index_of(to_unicode(clean(rev_2))) >= 0);

    // The file list shows the file with its revision under it and closes with Escape.
    int listed_files = -1, listed_revisions = -1;
    QTimer::singleShot(0, [&] {
        QWidget* list = QApplication::activeModalWidget();
        BOOST_TEST_REQUIRE(list != nullptr);
        auto* rows = list->findChild<QTreeWidget*>();
        BOOST_TEST_REQUIRE(rows != nullptr);
        listed_files = rows->topLevelItemCount();
        listed_revisions = listed_files > 0 ? rows->topLevelItem(0)->childCount() : -1;
        QTest::keyClick(list, Qt::Key_Escape);
    });
    w.item("btn_file_list").trigger();
    BOOST_TEST(listed_files == 1);
    BOOST_TEST(listed_revisions == 1);
    BOOST_TEST(w.visible_file_count() == 1);
    BOOST_TEST(w.renderer().drawable_products().size() > 0u);

    w.close_model();
    BOOST_TEST(w.model() == nullptr);
    BOOST_TEST(w.layer_trees() == nullptr);
    BOOST_TEST(w.renderer().tree() == nullptr);
    BOOST_TEST(w.renderer().drawable_products().empty());
}

BOOST_AUTO_TEST_CASE(a_revision_deleted_in_the_file_list_leaves_the_model_and_the_view) {
    Window_Run run;
    Tfrm_ifc_view& w = *run.window;
    BOOST_TEST_REQUIRE(w.open_file(std::wstring(rev_1.begin(), rev_1.end())));
    auto product_nodes = [&w] {
        int n = 0;
        for (Smp_Node* s = w.model()->first(); s != nullptr; s = s->next())
            n += static_cast<Ifc_Tree_Node*>(s)->has_product();
        return n;
    };
    const int base_only = product_nodes();
    answer_file_dialog(rev_2);
    w.item("btn_open_revision").trigger();
    const auto* base = static_cast<const Ifc_File_Node*>(w.model()->files.first());
    BOOST_TEST_REQUIRE(base != nullptr);
    BOOST_TEST_REQUIRE(base->first_child() != nullptr);
    const int with_revision = product_nodes();
    BOOST_TEST_REQUIRE(with_revision > base_only);

    // The user picks the revision's row, deletes it and closes the list.
    int rows_before = -1, rows_after = -1;
    QTimer::singleShot(0, [&] {
        auto* list = dynamic_cast<Tfrm_revision_list*>(QApplication::activeModalWidget());
        BOOST_TEST_REQUIRE(list != nullptr);
        QTreeWidgetItem* file_row = list->grid->topLevelItem(0);
        BOOST_TEST_REQUIRE(file_row != nullptr);
        rows_before = file_row->childCount();
        BOOST_TEST_REQUIRE(rows_before == 1);
        const QRect cell = list->grid->visualRect(
            list->grid->indexFromItem(file_row->child(0), Tfrm_revision_list::COL_FILENAME));
        QTest::mouseClick(list->grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        BOOST_TEST_REQUIRE(list->btn_delete_revision->isEnabled());
        // The row's box marks it for deletion.
        QStyleOptionViewItem option;
        option.initFrom(list->grid->viewport());
        option.rect = list->grid->visualRect(
            list->grid->indexFromItem(file_row->child(0), Tfrm_revision_list::COL_NONE));
        option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        option.text = file_row->child(0)->text(Tfrm_revision_list::COL_NONE);
        const QRect box =
            list->grid->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list->grid);
        QTest::mouseClick(list->grid->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
        QTest::mouseClick(list->btn_delete_revision, Qt::LeftButton);
        rows_after = list->grid->topLevelItem(0)->childCount();
        QTest::mouseClick(list->btn_close, Qt::LeftButton);
    });
    w.item("btn_file_list").trigger();
    BOOST_TEST(rows_before == 1);
    BOOST_TEST(rows_after == 0);
    BOOST_TEST(base->first_child() == nullptr);
    BOOST_TEST(product_nodes() == base_only);
    // The view draws what is left: every drawn product belongs to a node of the model.
    std::set<const Ifc_Product*> in_model;
    for (Smp_Node* s = w.model()->first(); s != nullptr; s = s->next())
        if (const Ifc_Product* p = static_cast<Ifc_Tree_Node*>(s)->get_product()) in_model.insert(p);
    BOOST_TEST(!w.renderer().drawable_products().empty());
    for (const Ifc_Product* p : w.renderer().drawable_products())
        BOOST_TEST(in_model.count(p) == 1u);
    draw_whole_frame(w.renderer());
    BOOST_TEST(!picked_products(w).empty());
}

// Found in use: with two models open, the file list opened and closed, or one model deleted in it,
// took away the selection made in the other. What is selected in the files that stay stays
// selected, and the panels show it.
BOOST_AUTO_TEST_CASE(deleting_one_of_two_models_in_the_file_list_keeps_the_selection_in_the_other) {
    Window_Run run;
    Tfrm_ifc_view& w = *run.window;
    const std::string second = std::string(TESSALINE_SOURCE_DIR) + "/samples/small_building.ifc";
    BOOST_TEST_REQUIRE(w.open_file(std::wstring(rev_1.begin(), rev_1.end())));
    BOOST_TEST_REQUIRE(w.add_model_files({std::wstring(second.begin(), second.end())}));
    BOOST_TEST_REQUIRE(w.model()->files.count() == 2u);
    const auto* kept_file = static_cast<const Ifc_File_Node*>(w.model()->files.first()->next_sibling());
    BOOST_TEST_REQUIRE(kept_file != nullptr);
    // A wall of the second model, selected as a click in the tree selects it.
    Ifc_Tree_Node* wall = nullptr;
    for (Smp_Node* s = w.model()->first(); s != nullptr && wall == nullptr; s = s->next())
        if (auto* n = static_cast<Ifc_Tree_Node*>(s);
            n->type_code == IfcWall || n->type_code == IfcWallStandardCase)
            if (const Ifc_Product* p = n->get_product();
                p != nullptr && p->tree_node == n &&
                p->owning_file == static_cast<const Ifc_File_Frame*>(kept_file))
                wall = n;
    BOOST_TEST_REQUIRE(wall != nullptr);
    w.select_object(wall, false);
    BOOST_TEST_REQUIRE(wall->is_selected());

    const auto selected_is_the_wall = [&] {
        BOOST_TEST(wall->is_selected());
        BOOST_TEST(w.renderer().selected_nodes.size() == 1u);
        BOOST_TEST((w.renderer().selected_nodes.empty() ? nullptr : *w.renderer().selected_nodes.begin()) ==
                   wall);
        BOOST_TEST(w.property_entity() == wall->entity);
    };
    // Opened and closed without a change.
    QTimer::singleShot(0, [&] {
        auto* list = dynamic_cast<Tfrm_revision_list*>(QApplication::activeModalWidget());
        BOOST_TEST_REQUIRE(list != nullptr);
        QTest::mouseClick(list->btn_close, Qt::LeftButton);
    });
    w.item("btn_file_list").trigger();
    selected_is_the_wall();

    // The first model's row ticked and deleted.
    QTimer::singleShot(0, [&] {
        auto* list = dynamic_cast<Tfrm_revision_list*>(QApplication::activeModalWidget());
        BOOST_TEST_REQUIRE(list != nullptr);
        QTreeWidgetItem* first_row = list->grid->topLevelItem(0);
        BOOST_TEST_REQUIRE(first_row != nullptr);
        QStyleOptionViewItem option;
        option.initFrom(list->grid->viewport());
        option.rect =
            list->grid->visualRect(list->grid->indexFromItem(first_row, Tfrm_revision_list::COL_NONE));
        option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        option.text = first_row->text(Tfrm_revision_list::COL_NONE);
        const QRect box =
            list->grid->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list->grid);
        QTest::mouseClick(list->grid->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
        BOOST_TEST_REQUIRE(list->btn_delete_revision->isEnabled());
        QTest::mouseClick(list->btn_delete_revision, Qt::LeftButton);
        QTest::mouseClick(list->btn_close, Qt::LeftButton);
    });
    const QString first_name = QFileInfo(QString::fromStdString(rev_1)).fileName();
    BOOST_TEST_REQUIRE(w.windowTitle().contains(first_name));
    w.item("btn_file_list").trigger();
    BOOST_TEST_REQUIRE(w.model()->files.count() == 1u);
    BOOST_TEST(w.model()->files.first() == kept_file);
    selected_is_the_wall();
    // Found by a new user: the title still named the deleted model. It names the one that stays.
    BOOST_TEST(!w.windowTitle().contains(first_name), w.windowTitle().toStdString());
    BOOST_TEST(w.windowTitle().endsWith(QStringLiteral(" - ") + QString::fromStdString(second)),
               w.windowTitle().toStdString());
    BOOST_TEST((w.current_file_name == std::wstring(second.begin(), second.end())));
}

// Found by a new user: an .ifczip opened showed no date in the file list, where an .ifc shows
// its file's. The file opened first shows the date of the file the user named, whatever its kind.
BOOST_AUTO_TEST_CASE(the_file_list_shows_the_date_of_an_opened_ifczip) {
    for (const std::string* path : {&frames, &rev_1}) {
        BOOST_TEST_CONTEXT(*path) {
            Window_Run run;
            Tfrm_ifc_view& w = *run.window;
            BOOST_TEST_REQUIRE(w.open_file(std::wstring(path->begin(), path->end())));
            const QString expected = QFileInfo(QString::fromStdString(*path))
                                         .lastModified()
                                         .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            QString shown;
            QTimer::singleShot(0, [&] {
                auto* list = dynamic_cast<Tfrm_revision_list*>(QApplication::activeModalWidget());
                BOOST_TEST_REQUIRE(list != nullptr);
                QTreeWidgetItem* row = list->grid->topLevelItem(0);
                BOOST_TEST_REQUIRE(row != nullptr);
                shown = row->text(Tfrm_revision_list::COL_DATE);
                list->grab().save(QStringLiteral("file_list_date_%1.png")
                                      .arg(QFileInfo(QString::fromStdString(*path)).suffix()));
                QTest::mouseClick(list->btn_close, Qt::LeftButton);
            });
            w.item("btn_file_list").trigger();
            BOOST_TEST(shown.toStdString() == expected.toStdString());
        }
    }
}

BOOST_AUTO_TEST_CASE(an_opened_models_first_picture_is_drawn_in_one_paint_and_later_frames_are_timed) {
    Window_Run run;
    Tfrm_ifc_view& w = *run.window;
    BOOST_TEST_REQUIRE(w.open_file(std::wstring(rev_1.begin(), rev_1.end())));
    IfcRenderer& renderer = w.renderer();
    BOOST_TEST_REQUIRE(!renderer.drawable_products().empty());
    // A time check after every few products, were the frame timed.
    renderer.frame.check_interval = min_check_interval;
    renderer.control()->grabFramebuffer();
    BOOST_TEST(renderer.frame.is_complete());
    BOOST_TEST(renderer.frame.counters.checks == 0u);
    // The frames after the first are timed again, the next model's first one is not.
    renderer.frame.check_interval = min_check_interval;
    draw_whole_frame(renderer);
    BOOST_TEST(renderer.frame.counters.checks > 0u);
    BOOST_TEST_REQUIRE(w.open_file(std::wstring(rev_1.begin(), rev_1.end())));
    renderer.frame.check_interval = min_check_interval;
    renderer.control()->grabFramebuffer();
    BOOST_TEST(renderer.frame.is_complete());
    BOOST_TEST(renderer.frame.counters.checks == 0u);
}

// Draws the view whole and gives its picture.
QImage whole_picture(IfcRenderer& renderer) {
    draw_whole_frame(renderer);
    return renderer.control()->grabFramebuffer();
}

// The view's camera and size, projecting points as the view does.
struct View_Projection {
    explicit View_Projection(Tfrm_ifc_view& w) : camera(w.renderer().camera) {
        const QSize size = w.renderer().control()->size();
        width = size.width();
        height = size.height();
        viewport = {0, 0, width, height};
        camera.projection_matrix(double(width) / std::max(height, 1), projection);
    }
    bool project(const OpenGL::Vector3d& at, OpenGL::Vector3d& win) const {
        return OpenGL::project_point(at, camera.modelview, projection, viewport, win);
    }
    bool inside(const OpenGL::Vector3d& win) const {
        return win.x >= 0 && win.x <= width && win.y >= 0 && win.y <= height;
    }
    const CentralCam& camera;
    double projection[16];
    OpenGL::Viewport viewport{};
    int width = 0;
    int height = 0;
};

// The box of each file's products that have one, in the order of the model's files; openings and
// voiding features count only when openings is set.
struct File_Box {
    OpenGL::Vector3d lo, hi;
};
std::vector<File_Box> file_boxes(Tfrm_ifc_view& w, bool openings) {
    std::vector<File_Box> boxes;
    for (Smp_Node* top = w.model()->first(); top != nullptr; top = top->next_sibling()) {
        OpenGL::Vector3d lo{DBL_MAX, DBL_MAX, DBL_MAX}, hi{-DBL_MAX, -DBL_MAX, -DBL_MAX};
        const Smp_Node* end = top->next_skip_children();
        for (Smp_Node* n = top; n != end; n = n->next()) {
            Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product();
            if (p == nullptr) continue;
            if (!openings && (p->type_code == IfcOpeningElement || p->type_code == IfcOpeningStandardCase ||
                              p->type_code == IfcVoidingFeature))
                continue;
            OpenGL::Vector3d a, b;
            p->get_bounding_box(a, b);
            if (a.x == DBL_MAX) continue;
            lo = {std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z)};
            hi = {std::max(hi.x, b.x), std::max(hi.y, b.y), std::max(hi.z, b.z)};
        }
        if (lo.x != DBL_MAX) boxes.push_back({lo, hi});
    }
    return boxes;
}

// The railway lies by its site's coordinates some 4,500 km from a building added beside it.
// "Show all" fitted the camera beyond the far plane, and the view stayed empty (also the project
// of the two, opened again): both models now lie in front of the camera inside the view.
BOOST_AUTO_TEST_CASE(show_all_on_models_far_apart_keeps_both_in_the_view) {
    Window_Run run;
    Tfrm_ifc_view& w = *run.window;
    const std::string railway =
        sample("buildingSMART-IFC4.x-IF/01-ACCA-RFI-Track-Cancello-San-Felice-a-Cancello.ifc");
    BOOST_TEST_REQUIRE(w.open_file(std::wstring(railway.begin(), railway.end())));
    answer_file_dialog(rev_1);
    w.item("btn_add_ifc").trigger();
    BOOST_TEST_REQUIRE(w.model()->files.count() == 2u);
    click_ribbon_item(w, "btn_zoom_all");
    IfcRenderer& renderer = w.renderer();
    const QImage picture = whole_picture(renderer);
    picture.save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/show_all_far_apart.png"));
    // The centre of each file's products, projected as the view projects them.
    const View_Projection projected(w);
    const std::vector<File_Box> boxes = file_boxes(w, true);
    for (const File_Box& box : boxes) {
        OpenGL::Vector3d win;
        const OpenGL::Vector3d centre((box.lo.x + box.hi.x) / 2, (box.lo.y + box.hi.y) / 2,
                                      (box.lo.z + box.hi.z) / 2);
        BOOST_TEST_REQUIRE(projected.project(centre, win));
        BOOST_TEST((win.z >= 0 && win.z < 1), "depth " << win.z);
        BOOST_TEST(projected.inside(win), win.x << ", " << win.y);
    }
    BOOST_TEST(boxes.size() == 2u);
}

// Every corner of each file's products' box (openings left out), projected as the view projects
// them, lies inside the view; answers how many files had products.
int files_inside_view(Tfrm_ifc_view& w) {
    const View_Projection projected(w);
    const std::vector<File_Box> boxes = file_boxes(w, false);
    for (std::size_t file = 0; file < boxes.size(); ++file) {
        const File_Box& box = boxes[file];
        for (int corner = 0; corner < 8; ++corner) {
            const OpenGL::Vector3d at(corner & 1 ? box.hi.x : box.lo.x, corner & 2 ? box.hi.y : box.lo.y,
                                      corner & 4 ? box.hi.z : box.lo.z);
            OpenGL::Vector3d win;
            BOOST_TEST_REQUIRE(projected.project(at, win));
            BOOST_TEST(projected.inside(win),
                       "file " << file + 1 << " corner " << corner << " at " << win.x << ", " << win.y);
        }
    }
    return static_cast<int>(boxes.size());
}

// The railway added to a building, some 4,500 km away, was out of the view until "Show all": the
// view now shows both as soon as the file is in.
BOOST_AUTO_TEST_CASE(a_file_added_far_from_the_open_model_is_fitted_into_the_view_with_it) {
    Window_Run run;
    Tfrm_ifc_view& w = *run.window;
    const std::string railway =
        sample("buildingSMART-IFC4.x-IF/01-ACCA-RFI-Track-Cancello-San-Felice-a-Cancello.ifc");
    BOOST_TEST_REQUIRE(w.open_file(std::wstring(rev_1.begin(), rev_1.end())));
    answer_file_dialog(railway);
    w.item("btn_add_ifc").trigger();
    BOOST_TEST_REQUIRE(w.model()->files.count() == 2u);
    const QImage picture = whole_picture(w.renderer());
    QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
    picture.save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/added_far_apart.png"));
    // The centre of each file's products lies in front of the eye, inside the view.
    const View_Projection projected(w);
    const std::vector<File_Box> boxes = file_boxes(w, true);
    BOOST_TEST_REQUIRE(boxes.size() == 2u);
    for (const File_Box& box : boxes) {
        OpenGL::Vector3d win;
        const OpenGL::Vector3d centre((box.lo.x + box.hi.x) / 2, (box.lo.y + box.hi.y) / 2,
                                      (box.lo.z + box.hi.z) / 2);
        BOOST_TEST_REQUIRE(projected.project(centre, win));
        BOOST_TEST((win.z >= 0 && win.z < 1), "depth " << win.z);
        BOOST_TEST(projected.inside(win), win.x << ", " << win.y);
    }
}

// Two models opened together, a small one first and the institute, many times its size, second:
// the view was fitted to the first alone, and the institute ran out of it on every side. Opened
// together by the open dialog (two names of one folder, as the dialog takes them) or as a project
// of the two, both lie whole in the view, as one model opened alone does.
enum class Together { dialog, project };
struct Together_Row {
    Together how;
    const char* what;
};
std::ostream& operator<<(std::ostream& out, const Together_Row& row) {
    return out << row.what;
}
const Together_Row together_rows[] = {{Together::dialog, "open dialog"}, {Together::project, "project"}};

BOOST_DATA_TEST_CASE(models_opened_together_are_fitted_into_the_view_together, bdata::make(together_rows),
                     row) {
    Window_Run run;
    Tfrm_ifc_view& w = *run.window;
    Test_Folder dir;
    const std::string project = dir.file("two models.TSF");
    if (row.how == Together::project) {
        BOOST_TEST_REQUIRE(w.open_file(std::wstring(rev_1.begin(), rev_1.end())));
        answer_file_dialog(institute);
        w.item("btn_add_ifc").trigger();
        BOOST_TEST_REQUIRE(w.model()->files.count() == 2u);
        run.ui.save_path = project;
        click_ribbon_item(w, "btn_save_project_as");
        BOOST_TEST_REQUIRE(std::filesystem::exists(project));
        // Opened in a window that showed something else.
        BOOST_TEST_REQUIRE(w.open_file(std::wstring(house.begin(), house.end())));
        BOOST_TEST_REQUIRE(w.open_file(QString::fromStdString(project).toStdWString()));
    } else {
        answer_file_dialog("\"" + rev_1 + "\" \"" + institute + "\"");
        w.item("btn_open").trigger();
    }
    BOOST_TEST_REQUIRE(w.model() != nullptr);
    BOOST_TEST_REQUIRE(w.model()->files.count() == 2u);
    const QImage picture = whole_picture(w.renderer());
    QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
    picture.save(
        QStringLiteral(TESSALINE_SCREENSHOT_DIR "/opened_together_%1.png")
            .arg(row.how == Together::dialog ? QStringLiteral("dialog") : QStringLiteral("project")));
    BOOST_TEST(files_inside_view(w) == 2);
    // "Show all" leaves the view as it is: it was fitted already.
    const CentralCam opened = w.renderer().camera;
    click_ribbon_item(w, "btn_zoom_all");
    BOOST_TEST(w.renderer().camera.scale == opened.scale, boost::test_tools::tolerance(1e-9));
}

// A file named at the start opens with the view's first frame held until the load is over (that
// frame is drawn then, beside the thread compiling the new model's lists): the model's picture is
// the one the open command shows in a view that drew before the open, and the lists made ahead
// feed its first frame. A file that cannot be read leaves the view drawing as well.
BOOST_AUTO_TEST_CASE(a_file_named_at_the_start_shows_the_picture_the_open_command_shows) {
    OpenGL::Gl_Display_List_Compiler& lists = OpenGL::gl_display_lists();
    // The compiling thread on one processor too.
    const unsigned processors_were = lists.compiling_thread_from_processors;
    lists.compiling_thread_from_processors = 1;
    QImage opened;
    {
        Window_Run run;
        BOOST_TEST(!run.window->renderer().first_frame_held());
        BOOST_TEST_REQUIRE(run.window->open_file(std::wstring(institute.begin(), institute.end())));
        opened = whole_picture(run.window->renderer());
    }
    BOOST_TEST_REQUIRE(!opened.isNull());
    {
        arm_first_paint();
        const std::size_t taken_before = lists.lists_taken_ahead();
        Window_Run run({institute.c_str()});
        (void)QTest::qWaitFor([&] { return run.window->model() != nullptr; }, 60000);
        check_model_shown(*run.window, institute);
        IfcRenderer& renderer = run.window->renderer();
        BOOST_TEST(!renderer.first_frame_held());
        const QImage shown = whole_picture(renderer);
        BOOST_TEST(lists.lists_taken_ahead() > taken_before);
        BOOST_TEST(shown.size() == opened.size());
        BOOST_TEST(
            (shown.convertToFormat(QImage::Format_RGB32) == opened.convertToFormat(QImage::Format_RGB32)));
    }
    {
        Broken_Files files;
        arm_first_paint();
        Window_Run run({files.truncated.c_str()});
        (void)QTest::qWaitFor([&] { return run.ui.showed(17); }, 60000);
        BOOST_TEST(run.ui.showed(17));
        BOOST_TEST(run.window->model() == nullptr);
        IfcRenderer& renderer = run.window->renderer();
        BOOST_TEST(!renderer.first_frame_held());
        draw_whole_frame(renderer);
        BOOST_TEST(renderer.frame.is_complete());
    }
    lists.compiling_thread_from_processors = processors_were;
}

// Found by a new user: a file named on the command line waited behind the graphics driver's
// warning, a modal box the view's first paint showed before the open began. The model opens first
// now; the warning, where the driver earns one (a software renderer), comes once it is open.
BOOST_AUTO_TEST_CASE(a_file_named_at_the_start_opens_before_the_graphics_drivers_warning) {
    struct Noting_Ui : Answering_Ui {
        const Tfrm_ifc_view* window = nullptr;
        // For each warning of the driver: whether the model was open when it was shown.
        std::vector<bool> model_open;
        int show_warning(int number, const Message_Args& args) override {
            if (number == 65 || number == 45)
                model_open.push_back(window != nullptr && window->model() != nullptr);
            return Answering_Ui::show_warning(number, args);
        }
    } ui;
    const Scoped_Ui_Services scope{ui};
    BOOST_TEST_REQUIRE(load_screenshot_texts(QStringLiteral(TESSALINE_LANG_DIR), QStringLiteral("English")));
    Ifc_Config settings{UnicodeString()};
    main_config = &settings;
    IfcRenderer::check_gpu_again();
    arm_first_paint();
    {
        const Scoped_Arguments arguments({rev_1.c_str()});
        auto window = std::make_unique<Tfrm_ifc_view>();
        ui.window = window.get();
        show_window_with_view(*window);
        BOOST_TEST(
            (QTest::qWaitFor([&] { return window->model() != nullptr && !ui.model_open.empty(); }, 60000) ||
             window->model() != nullptr));
        BOOST_TEST_REQUIRE(window->model() != nullptr);
        // What the driver deserves, from its own strings.
        window->renderer().control()->makeCurrent();
        const auto text = [](GLenum name) {
            const auto* s = reinterpret_cast<const char*>(
                QOpenGLContext::currentContext()->functions()->glGetString(name));
            return std::string(s != nullptr ? s : "");
        };
        const bool warned = IfcRenderer::gpu_warning(text(GL_RENDERER), text(GL_VERSION)) != 0;
        window->renderer().control()->doneCurrent();
        BOOST_TEST(ui.model_open == (warned ? std::vector<bool>{true} : std::vector<bool>{}),
                   boost::test_tools::per_element());
        ui.window = nullptr;
    }
    main_config = nullptr;
}

struct Broken_Row {
    const char* what;
    int message; // the loader's own message, shown before message 1
};
std::ostream& operator<<(std::ostream& out, const Broken_Row& row) {
    return out << row.what;
}
const Broken_Row broken_rows[] = {
    {"duplicate ids", 17},
    {"truncated", 17},
    {"not a zip", 17},
};

BOOST_DATA_TEST_CASE(a_file_that_cannot_be_read_shows_its_message_and_leaves_the_open_model,
                     bdata::make(broken_rows), row) {
    Broken_Files files;
    Window_Run run;
    Tfrm_ifc_view& w = *run.window;
    BOOST_TEST_REQUIRE(w.open_file(std::wstring(rev_1.begin(), rev_1.end())));
    Ifc_Tree* model = w.model();
    const std::size_t drawn = w.renderer().drawable_products().size();
    const QString title = w.windowTitle();
    run.ui.shown.clear();
    const std::string path = std::string(row.what) == "duplicate ids"
                                 ? sample("IfcOpenShell-step-file-parser/fail_duplicate_id.ifc")
                             : std::string(row.what) == "truncated" ? files.truncated
                                                                    : files.not_zip;
    BOOST_TEST(!w.open_file(QString::fromStdString(path).toStdWString()));
    // One failure, one box: the loader's, which says why.
    BOOST_TEST((run.ui.numbers() == std::vector<int>{row.message}));
    BOOST_TEST(w.model() == model);
    BOOST_TEST(w.renderer().tree() == model);
    BOOST_TEST(w.renderer().drawable_products().size() == drawn);
    BOOST_TEST(QString::fromStdWString(w.current_file_name).toStdString() == rev_1);
    BOOST_TEST(w.windowTitle() == title);
    BOOST_TEST(picked_products(w).size() >= 1u);
}

// Files added to the open model through the ribbon's Add button and its file dialog, where they
// cannot be read: one box says why, the reason of one file or the reasons of both together, and no
// second box follows with the count of files not read.
BOOST_AUTO_TEST_CASE(files_that_cannot_be_added_say_why_in_one_box) {
    Broken_Files files;
    Window_Run run;
    Tfrm_ifc_view& w = *run.window;
    BOOST_TEST_REQUIRE(w.open_file(std::wstring(rev_1.begin(), rev_1.end())));
    const std::size_t file_count = w.model()->files.count();
    const auto add_through_dialog = [&](const QString& names) {
        // Answered once it shows (the click that opens it is still being given meanwhile).
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&poll, &files, names] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            poll.stop();
            dialog->setDirectory(QString::fromStdString(files.dir.path.string()));
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            BOOST_TEST_REQUIRE(name != nullptr);
            name->setText(names);
            QTest::keyClick(name, Qt::Key_Return);
        });
        poll.start();
        w.item("btn_add_ifc").trigger();
        BOOST_TEST(!poll.isActive());
        poll.stop();
    };
    run.ui.shown.clear();
    run.ui.clear_calls();
    add_through_dialog(QStringLiteral("\"truncated.ifc\""));
    BOOST_TEST((run.ui.numbers() == std::vector<int>{17}));
    BOOST_TEST(run.ui.error_boxes() == 0);
    BOOST_TEST(w.model()->files.count() == file_count);
    run.ui.shown.clear();
    run.ui.clear_calls();
    add_through_dialog(QStringLiteral("\"truncated.ifc\" \"not a zip.ifczip\""));
    BOOST_TEST(run.ui.numbers().empty());
    std::vector<std::string> boxes;
    for (const Ui_Call& call : run.ui.calls())
        if (call.kind == "error_box") boxes.push_back(call.text.to_utf8());
    BOOST_TEST_REQUIRE(boxes.size() == 1u);
    // Each file with what is wrong with it.
    for (const std::string& part : {files.truncated, std::string("The file is truncated"), files.not_zip,
                                    std::string("not a zip archive")})
        BOOST_TEST(boxes.front().find(part) != std::string::npos, part << " in " << boxes.front());
    BOOST_TEST(w.model()->files.count() == file_count);
}

// The open dialog given several names, typed in quotes into its name field as a file dialog
// takes them: the first opens in place of the model open before and the others join it, as the
// add dialog's do. Where the first cannot be read, nothing joins the model that stays.
struct Typed_Open_Row {
    const char* what;
    std::vector<const std::string*> typed;
    std::vector<const std::string*> files_after; // empty: the model open before stays
};
std::ostream& operator<<(std::ostream& out, const Typed_Open_Row& row) {
    return out << row.what;
}
const std::string broken_first = sample("IfcOpenShell-step-file-parser/fail_duplicate_id.ifc");
const Typed_Open_Row typed_open_rows[] = {
    {"two models", {&rev_1, &rev_2}, {&rev_1, &rev_2}},
    {"three, a zipped one among them", {&rev_2, &frames, &rev_1}, {&rev_2, &frames, &rev_1}},
    {"one model", {&rev_2}, {&rev_2}},
    {"a first one that cannot be read", {&broken_first, &rev_2}, {}},
};

BOOST_DATA_TEST_CASE(the_open_dialog_opens_every_file_named_in_its_name_field, bdata::make(typed_open_rows),
                     row) {
    Window_Run run;
    Tfrm_ifc_view& w = *run.window;
    BOOST_TEST_REQUIRE(w.open_file(std::wstring(house.begin(), house.end())));
    const Ifc_Tree* before = w.model();
    run.ui.shown.clear();
    QString typed;
    for (const std::string* path : row.typed)
        typed += (typed.isEmpty() ? QStringLiteral("\"") : QStringLiteral(" \"")) +
                 QString::fromStdString(*path) + QStringLiteral("\"");
    answer_file_dialog(typed.toStdString());
    w.item("btn_open").trigger();
    BOOST_TEST_REQUIRE(w.model() != nullptr);
    if (row.files_after.empty()) {
        BOOST_TEST((run.ui.numbers() == std::vector<int>{17}));
        BOOST_TEST(w.model() == before);
        BOOST_TEST(w.model()->files.count() == 1u);
        BOOST_TEST(QDir::cleanPath(QString::fromStdWString(w.current_file_name)) == clean(house));
        return;
    }
    BOOST_TEST(run.ui.numbers().empty());
    BOOST_TEST(QDir::cleanPath(QString::fromStdWString(w.current_file_name)) ==
               clean(*row.files_after.front()));
    BOOST_TEST_REQUIRE(w.model()->files.count() == row.files_after.size());
    for (std::size_t i = 0; i < row.files_after.size(); ++i) {
        std::wstring loaded;
        BOOST_TEST_REQUIRE(w.loaded_file_path(static_cast<int>(i), loaded));
        BOOST_TEST(QDir::cleanPath(QString::fromStdWString(loaded)) == clean(*row.files_after[i]));
    }
    // The others are remembered as added files, and every file's products are drawn.
    for (std::size_t i = 1; i < row.files_after.size(); ++i)
        BOOST_TEST(main_config->last_added_files.index_of(to_unicode(clean(*row.files_after[i]))) >= 0);
    std::set<const Ifc_File_Frame*> drawn_files;
    for (Ifc_Product* p : w.renderer().drawable_products())
        drawn_files.insert(p->owning_file);
    BOOST_TEST(drawn_files.size() == row.files_after.size());
}

BOOST_AUTO_TEST_CASE(a_project_cut_short_says_why_it_cannot_be_opened_and_leaves_the_open_model) {
    // A container whose copy stopped half-way: a zip archive without its end.
    Test_Folder dir;
    const std::string cut = dir.file("cut short.TSF");
    {
        std::ifstream in(frames, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        BOOST_TEST_REQUIRE(bytes.size() > 1000u);
        std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    Window_Run run;
    Tfrm_ifc_view& w = *run.window;
    BOOST_TEST_REQUIRE(w.open_file(std::wstring(rev_1.begin(), rev_1.end())));
    Ifc_Tree* model = w.model();
    const QString title = w.windowTitle();
    run.ui.clear_calls();
    BOOST_TEST(!w.open_file(QString::fromStdString(cut).toStdWString()));
    std::vector<std::string> boxes;
    for (const Ui_Call& call : run.ui.calls())
        if (call.kind == "error_box") boxes.push_back(call.text.to_utf8());
    BOOST_TEST_REQUIRE(boxes.size() == 1u);
    // The box names the file once and says what is wrong with it.
    const std::string& text = boxes.front();
    BOOST_TEST(text.find("\"" + cut + "\" cannot be opened: ") != std::string::npos, text);
    BOOST_TEST(text.find(cut) == text.rfind(cut), text);
    BOOST_TEST(text.find("not a zip archive, or it was cut short") != std::string::npos, text);
    BOOST_TEST(w.model() == model);
    BOOST_TEST(QString::fromStdWString(w.current_file_name).toStdString() == rev_1);
    BOOST_TEST(w.windowTitle() == title);
}

// Found by a new user: a file that is no STEP file at all (random bytes, a picture named .ifc)
// said only that it cannot be opened. The box says why, as for any other file that does not read;
// an empty file says it is empty; the model open before stays. Bytes handed over (a second start)
// say the same.
struct Not_Step_Row {
    const char* what;
    const char* name;
    std::string bytes;
    bool handed_over;
    int message;
    const char* reason; // null: the message names the file only
};
std::ostream& operator<<(std::ostream& out, const Not_Step_Row& row) {
    return out << row.what;
}
const std::string png_start("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0", 29);
const std::string random_bytes("\x3f\xc1\x07\x00\x9e\xd4\x5a;\x11\xfe\x80\x42", 12);
const char* const not_step_reason =
    "the file is not an IFC (STEP) file: it does not begin with ISO-10303-21;";
const Not_Step_Row not_step_rows[] = {
    {"random bytes", "random.ifc", random_bytes, false, 17, not_step_reason},
    {"a picture named .ifc", "picture.ifc", png_start, false, 17, not_step_reason},
    {"text that is no model", "letter.ifc", "Dear user,\nthis is a letter;\n", false, 17, not_step_reason},
    {"an empty file", "empty.ifc", "", false, 66, nullptr},
    {"a picture handed over", "picture.ifc", png_start, true, 17, not_step_reason},
    {"nothing handed over", "empty.ifc", "", true, 66, nullptr},
};

BOOST_DATA_TEST_CASE(a_file_that_is_no_step_file_says_why_it_cannot_be_opened, bdata::make(not_step_rows),
                     row) {
    Test_Folder dir;
    const std::string path = dir.file(row.name);
    std::ofstream(path, std::ios::binary) << row.bytes;
    Window_Run run;
    Tfrm_ifc_view& w = *run.window;
    BOOST_TEST_REQUIRE(w.open_file(std::wstring(rev_1.begin(), rev_1.end())));
    const Ifc_Tree* before = w.model();
    run.ui.shown.clear();
    run.ui.clear_calls();
    const std::wstring wide_path = QString::fromStdString(path).toStdWString();
    const bool opened = row.handed_over ? w.open_file(wide_path, nullptr, true, row.bytes.data(),
                                                      static_cast<int>(row.bytes.size()))
                                        : w.open_file(wide_path);
    BOOST_TEST(!opened);
    std::vector<Ui_Call> boxes;
    for (const Ui_Call& call : run.ui.calls())
        if (call.kind == "show_warning" || call.kind == "error_box") boxes.push_back(call);
    BOOST_TEST_REQUIRE(boxes.size() == 1u);
    BOOST_TEST(boxes.front().number == row.message);
    BOOST_TEST_REQUIRE(!boxes.front().args.empty());
    BOOST_TEST(boxes.front().args[0].to_utf8() == path);
    if (row.reason != nullptr) {
        BOOST_TEST_REQUIRE(boxes.front().args.size() == 2u);
        BOOST_TEST(boxes.front().args[1].to_utf8() == row.reason);
    }
    BOOST_TEST(w.model() == before);
}

// Found by a Polish user: the box saying why a file cannot be loaded quoted the reader's reason in
// English, but for "not an IFC (STEP) file". A file cut before its end and a header without its
// FILE_SCHEMA are opened in each language; the box a user reads (the program's own) quotes the
// reason in the window's language, its count of records with the noun's form that agrees with it
// (the reader's own filler showed the plural forms' block as written). The other reasons are
// checked over the language files
// (language_files/every_reason_a_file_does_not_load_reads_in_both_languages).
struct Reason_Box_Row {
    const char* language;
    const char* what;
    const char* name;
    const char* bytes;
    const char* reason;
};
std::ostream& operator<<(std::ostream& out, const Reason_Box_Row& row) {
    return out << row.language << ": " << row.what;
}
const char* const cut_file = "ISO-10303-21;\nHEADER;\nFILE_SCHEMA(('IFC2X3'));\nENDSEC;\nDATA;\n"
                             "#1=IFCPERSON($,$,'A',$,$,$,$,$);\n#2=IFCORGANIZATION($,'B',$,$,$);\n";
const char* const bad_header =
    "ISO-10303-21;\nHEADER;\nFILE_NAME('x.ifc',$,$,$,$,$,$);\nENDSEC;\nDATA;\nENDSEC;\n";
const Reason_Box_Row reason_box_rows[] = {
    {"English", "a file cut before its end", "cut.ifc", cut_file,
     "The file is truncated: it ends after record 7, before the ENDSEC; of its DATA section."},
    {"Polski", "a file cut before its end", "cut.ifc", cut_file,
     "Plik jest ucięty: kończy się po 7 rekordach, przed ENDSEC; sekcji DATA."},
    {"English", "a header without FILE_SCHEMA", "header.ifc", bad_header, "the header has no FILE_SCHEMA"},
    {"Polski", "a header without FILE_SCHEMA", "header.ifc", bad_header, "nagłówek nie zawiera FILE_SCHEMA"},
};

// The window's texts in a language for the object's life, English again after it.
struct Window_Language {
    explicit Window_Language(const char* language) {
        BOOST_TEST_REQUIRE(
            load_screenshot_texts(QStringLiteral(TESSALINE_LANG_DIR), QString::fromUtf8(language)));
    }
    ~Window_Language() {
        load_screenshot_texts(QStringLiteral(TESSALINE_LANG_DIR), QStringLiteral("English"));
    }
    Window_Language(const Window_Language&) = delete;
    Window_Language& operator=(const Window_Language&) = delete;
};

// The program's own message box shown now, or null.
static Tdlg_message* shown_message_box() {
    auto* box = dynamic_cast<Tdlg_message*>(QApplication::activeModalWidget());
    return box != nullptr && box->isVisible() ? box : nullptr;
}

// The lines a message box reads, one under another.
static QString box_text(const Tdlg_message& box) {
    QStringList lines;
    for (const QLabel* line : box.text_lines())
        lines << line->text();
    return lines.join(QLatin1Char('\n'));
}

BOOST_DATA_TEST_CASE(the_load_error_box_gives_the_reason_in_the_window_language, bdata::make(reason_box_rows),
                     row) {
    Test_Folder dir;
    const std::string path = dir.file(row.name);
    std::ofstream(path, std::ios::binary) << row.bytes;
    Window_Run run;
    const Window_Language language(row.language);
    Tfrm_ifc_view& w = *run.window;
    // The program's own boxes, as a user meets them.
    const Scoped_Ui_Services real(kv_ui_services());
    QString shown;
    QTimer look;
    look.setInterval(20);
    QObject::connect(&look, &QTimer::timeout, [&] {
        Tdlg_message* box = shown_message_box();
        if (box == nullptr) return;
        look.stop();
        shown = box_text(*box);
        QDir().mkpath(QStringLiteral("screenshots"));
        box->grab().save(QStringLiteral("screenshots/load_error_%1_%2.png")
                             .arg(QFileInfo(QString::fromUtf8(row.name)).completeBaseName(),
                                  QString::fromUtf8(row.language)));
        QTest::keyClick(box, Qt::Key_Escape);
    });
    look.start();
    BOOST_TEST(!w.open_file(QString::fromStdString(path).toStdWString()));
    BOOST_TEST_REQUIRE(!shown.isEmpty());
    BOOST_TEST(shown.contains(QString::fromStdString(path)), shown.toStdString());
    BOOST_TEST(shown.contains(QString::fromUtf8(row.reason)), shown.toStdString());
    const bool polish = std::string(row.language) == "Polski";
    BOOST_TEST(shown.contains(QStringLiteral("nieprawidłowy")) == polish, shown.toStdString());
    BOOST_TEST(w.model() == nullptr);
}

// Found by a Polish user: the warnings of a file that is read all the same came in English in a
// Polish window. A sample without its HEADER; line and one whose project name holds an escape of no
// character are opened in each language: the warning box (the program's own) reads in the window's
// language, and the model opens after it.
struct Read_Warning_Row {
    const char* language;
    const char* what;
    const char* cut;    // taken out of the sample
    const char* put;    // in its place
    const char* warned; // a piece of the warning
};
std::ostream& operator<<(std::ostream& out, const Read_Warning_Row& row) {
    return out << row.language << ": " << row.what;
}
const Read_Warning_Row read_warning_rows[] = {
    {"English", "no HEADER", "HEADER;\n", "",
     "The file has no HEADER; section; its header records were read without it."},
    {"Polski", "no HEADER", "HEADER;\n", "",
     "Plik nie ma sekcji HEADER; jego rekordy nagłówka odczytano bez niej."},
    {"English", "an escape of no character", "'Sample project'", "'Sample \\X2\\D800\\X0\\project'",
     "holds an escape of no character"},
    {"Polski", "an escape of no character", "'Sample project'", "'Sample \\X2\\D800\\X0\\project'",
     "zawiera sekwencję, która nie oznacza żadnego znaku"},
};

BOOST_DATA_TEST_CASE(a_warning_of_a_file_read_all_the_same_reads_in_the_window_language,
                     bdata::make(read_warning_rows), row) {
    std::ifstream sample(std::string(TESSALINE_SOURCE_DIR) + "/samples/small_building.ifc", std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(sample), std::istreambuf_iterator<char>()};
    const std::size_t at = bytes.find(row.cut);
    BOOST_TEST_REQUIRE(at != std::string::npos);
    bytes.replace(at, std::string(row.cut).size(), row.put);
    Test_Folder dir;
    const std::string path = dir.file("warned.ifc");
    std::ofstream(path, std::ios::binary) << bytes;
    Window_Run run;
    const Window_Language language(row.language);
    Tfrm_ifc_view& w = *run.window;
    const Scoped_Ui_Services real(kv_ui_services());
    QString shown;
    QTimer look;
    look.setInterval(20);
    QObject::connect(&look, &QTimer::timeout, [&] {
        Tdlg_message* box = shown_message_box();
        if (box == nullptr) return;
        const QString text = box_text(*box);
        if (text.contains(QStringLiteral("warned.ifc"))) {
            look.stop();
            shown = text;
            QDir().mkpath(QStringLiteral("screenshots"));
            box->grab().save(QStringLiteral("screenshots/read_warning_%1_%2.png")
                                 .arg(QString::fromUtf8(row.what).replace(QLatin1Char(' '), QLatin1Char('_')),
                                      QString::fromUtf8(row.language)));
        }
        QTest::keyClick(box, Qt::Key_Escape);
    });
    look.start();
    BOOST_TEST(w.open_file(QString::fromStdString(path).toStdWString()));
    BOOST_TEST_REQUIRE(!shown.isEmpty());
    BOOST_TEST(shown.contains(QString::fromUtf8(row.warned)), shown.toStdString());
    BOOST_TEST(w.model() != nullptr);
}

namespace {

// A project of two files with its geometry cache, and a copy of it with one byte of the first
// file's compressed entry changed (its check sum no longer matches what it holds).
struct Two_File_Projects {
    Two_File_Projects() {
        std::ifstream in(TESSALINE_SOURCE_DIR
                         "/tests/project/corpus/project_container/two_files_with_cache.bin",
                         std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The corpus file's first byte is the fuzzer's own.
        bytes.erase(0, 1);
        std::ofstream(good, std::ios::binary) << bytes;
        bytes[9779] = static_cast<char>(bytes[9779] ^ 0x55);
        std::ofstream(damaged, std::ios::binary) << bytes;
    }
    Test_Folder dir;
    const std::string good = dir.file("good.TSF");
    const std::string damaged = dir.file("damaged.TSF");
};

enum class Project_Entry { dialog, recent, drop, second_start };
struct Reopen_Row {
    Project_Entry entry;
    const char* name;
    bool damaged_second;
};
std::ostream& operator<<(std::ostream& out, const Reopen_Row& row) {
    return out << row.name << (row.damaged_second ? " then its damaged copy" : " twice");
}
const Reopen_Row reopen_rows[] = {
    {Project_Entry::dialog, "open dialog", false},
    {Project_Entry::dialog, "open dialog", true},
    {Project_Entry::recent, "recent list", false},
    {Project_Entry::drop, "drop", false},
    {Project_Entry::drop, "drop", true},
    {Project_Entry::second_start, "second start", false},
    {Project_Entry::second_start, "second start", true},
};

void open_project_by(Project_Entry entry, Tfrm_ifc_view& w, const std::string& path) {
    if (entry == Project_Entry::dialog) {
        answer_file_dialog(path);
        w.item("btn_open").trigger();
    } else if (entry == Project_Entry::recent) {
        main_config->ostatnio_otwarte.add(UnicodeString::from_utf8(path));
        QTest::mouseClick(w.ribbon, Qt::LeftButton, {}, w.ribbon->application_button_rect().center());
        QToolButton* entry_button = only_recent_file_button(w.ribbon->application_menu());
        QTest::mouseClick(entry_button, Qt::LeftButton, {}, entry_button->rect().center());
    } else if (entry == Project_Entry::drop) {
        Main_Drop_Target target(w);
        drop_file(w, path);
    } else {
        const Second_Start second({QString::fromStdString(path)});
        BOOST_TEST_REQUIRE(second.started);
        BOOST_TEST(second.ended_well(), second.report());
    }
    QApplication::processEvents();
}

} // namespace

// A project of several files and a cache opened while it is open already, or its damaged copy
// opened over it: the first one's model goes whole (its files' models freed once, with it) and the
// window shows the project again, or keeps it and says what is wrong with the copy.
BOOST_DATA_TEST_CASE(a_project_opened_over_itself_or_its_damaged_copy_replaces_or_keeps_it_whole,
                     bdata::make(reopen_rows), row) {
    const Two_File_Projects projects;
    std::unique_ptr<Window_Run> own;
    std::unique_ptr<Program_Started> program;
    if (row.entry == Project_Entry::second_start)
        program = std::make_unique<Program_Started>();
    else
        own = std::make_unique<Window_Run>();
    Tfrm_ifc_view& w = program ? *frm_ifc_view : *own->window;
    Answering_Ui& ui = program ? program->ui : own->ui;
    if (own) show_window_with_view(w);
    open_project_by(row.entry, w, projects.good);
    BOOST_TEST_REQUIRE(w.model() != nullptr);
    BOOST_TEST_REQUIRE(w.model()->files.count() == 2u);
    const std::size_t drawn = w.renderer().drawable_products().size();
    BOOST_TEST(drawn > 0u);
    const int boxes_before = ui.error_boxes();
    const std::size_t warnings_before = ui.numbers().size();
    // The damaged copy is read from its entries (its cache would give the model without them).
    if (row.damaged_second) main_config->use_geometry_cache = false;
    open_project_by(row.entry, w, row.damaged_second ? projects.damaged : projects.good);
    BOOST_TEST_REQUIRE(w.model() != nullptr);
    BOOST_TEST(w.model()->files.count() == 2u);
    BOOST_TEST(w.renderer().drawable_products().size() == drawn);
    // The damaged copy is refused with a message, and the project open before stays.
    if (row.damaged_second)
        BOOST_TEST(ui.error_boxes() + ui.numbers().size() > boxes_before + warnings_before);
    // The ribbon's commands run on what is open now.
    click_ribbon_item(w, "btn_zoom_all");
    draw_whole_frame(w.renderer());
}

// The damaged copy opened alone: a box names the project and what is wrong with it, and the
// window stays empty.
BOOST_AUTO_TEST_CASE(a_damaged_project_opened_alone_says_what_is_wrong_with_it) {
    const Two_File_Projects projects;
    Window_Run run;
    Tfrm_ifc_view& w = *run.window;
    show_window_with_view(w);
    // Read from its entries, not from the cache the project holds beside them.
    main_config->use_geometry_cache = false;
    BOOST_TEST(!w.open_file(QString::fromStdString(projects.damaged).toStdWString()));
    BOOST_TEST(w.model() == nullptr);
    std::string said;
    for (const Ui_Call& call : run.ui.calls()) {
        if (call.kind != "error_box" && call.kind != "show_warning") continue;
        said += to_qstring(call.text).toStdString() + "\n";
        for (const UnicodeString& arg : call.args)
            said += to_qstring(arg).toStdString() + "\n";
    }
    BOOST_TEST_INFO(said);
    BOOST_TEST(said.find("damaged.TSF") != std::string::npos);
    BOOST_TEST(said.find("compare_by_name_rev_1.ifc") != std::string::npos);
}

BOOST_AUTO_TEST_SUITE_END()

namespace {

struct Kind_Row {
    const char* path;
    int kind;
};
std::ostream& operator<<(std::ostream& out, const Kind_Row& row) {
    return out << row.path;
}
const Kind_Row kind_rows[] = {
    {"/m/model.ifc", model_kind_ifc},
    {"/m/MODEL.IfC", model_kind_ifc},
    {"/m/x.IFCZIP", model_kind_ifczip},
    {"/m/p.tsf", model_kind_tsf},
    {"/m/p.TBP", model_kind_tbp},
    {"/m/x.ifc.bak", model_kind_unknown},
    {"/m/no extension", model_kind_unknown},
    {"/m.ifc/x", model_kind_unknown},
};

// Links from outside: only a local model file by its absolute path opens, and only on a yes.
struct Link_Row {
    const char* what;
    std::string link;
    int answer;             // to message 37
    std::vector<int> shown; // numbered messages, in order
    bool opens;
};
std::ostream& operator<<(std::ostream& out, const Link_Row& row) {
    return out << row.what;
}

std::string encoded(const std::string& path) {
    return QUrl::toPercentEncoding(QString::fromStdString(path), "/").toStdString();
}

std::vector<Link_Row> link_rows() {
    return {
        {"a network path", "tessaline://server/share/a.ifc", 13, {28}, false},
        {"a network path with four slashes", "tessaline:////server/share/a.ifc", 13, {28}, false},
        {"a program", "tessaline:///bin/sh", 13, {28}, false},
        {"a relative path", "tessaline://x/../a.ifc", 13, {28}, false},
        {"a local model the user keeps closed", "tessaline://" + encoded(rev_1) + "?0abc", 27, {37}, false},
        {"a local model the user opens", "tessaline://" + encoded(rev_1) + "/", 13, {37}, true},
        {"a missing local model, not looked for", "tessaline:///nowhere/gone.ifc", 27, {24}, false},
    };
}

struct Request_Window {
    Request_Window() {
        main_config = &settings;
        window = std::make_unique<Tfrm_ifc_view>();
    }
    ~Request_Window() {
        window.reset();
        main_config = nullptr;
    }
    Answering_Ui ui;
    Scoped_Ui_Services scope{ui};
    Ifc_Config settings{UnicodeString()};
    std::unique_ptr<Tfrm_ifc_view> window;
};

// Plug-ins holding what the questions before a close ask about.
struct Plugins_With_Data : Ifc_Plugin_Link {
    bool refuses = false, unsaved = false, wants_project_save = false;
    bool can_clear_model() override { return !refuses; }
    bool any_needs_save() const override { return unsaved; }
    bool any_needs_tsf_save() const override { return wants_project_save; }
    UnicodeString names_needing_save() const override { return u"Notes"; }
    UnicodeString names_needing_tsf_save() const override { return u"Costs"; }
    void clear_save_flags() override { unsaved = false; }
    void clear_tsf_save_flags() override { wants_project_save = false; }
};

struct Plugin_Question_Row {
    const char* name;
    bool refuses, unsaved, wants_project_save;
    std::map<int, int> answers;
    bool blocked;
    std::vector<int> shown;
    bool unsaved_after, project_save_after;
};
std::ostream& operator<<(std::ostream& os, const Plugin_Question_Row& row) {
    return os << row.name;
}
const Plugin_Question_Row plugin_question_rows[] = {
    {"nothing held", false, false, false, {}, false, {}, false, false},
    {"a plug-in that refuses, without a question", true, true, false, {}, true, {}, true, false},
    {"unsaved plug-in data, the user goes on", false, true, false, {{59, 13}}, false, {59}, false, false},
    {"unsaved plug-in data, the user stays", false, true, false, {{59, 32}}, true, {59}, true, false},
    {"a project save asked for, declined", false, false, true, {{57, 32}}, false, {57}, false, false},
    {"a project save asked for, cancelled", false, false, true, {{57, 27}}, true, {57}, false, true},
    // No project is saved here, so a yes keeps everything as it is.
    {"a project save asked for, not saved", false, false, true, {{57, 13}}, true, {57}, false, true},
    {"both, the user staying at the first", false, true, true, {{59, 32}}, true, {59}, true, true},
};

} // namespace

BOOST_AUTO_TEST_SUITE(open_requests)

// The plug-in container the window makes is a Plugins_With_Data for one scope.
struct Window_With_Plugins {
    Window_With_Plugins() : earlier(program_parts().make_plugin_container) {
        program_parts().make_plugin_container = [this](Tfrm_ifc_view&) {
            auto made = std::make_unique<Plugins_With_Data>();
            plugins = made.get();
            return std::unique_ptr<Ifc_Plugin_Link>(std::move(made));
        };
        r = std::make_unique<Request_Window>();
    }
    ~Window_With_Plugins() {
        r.reset();
        program_parts().make_plugin_container = earlier;
    }
    std::function<std::unique_ptr<Ifc_Plugin_Link>(Tfrm_ifc_view&)> earlier;
    Plugins_With_Data* plugins = nullptr;
    std::unique_ptr<Request_Window> r;
};

BOOST_DATA_TEST_CASE(the_plug_ins_data_is_asked_about_before_a_model_goes, bdata::make(plugin_question_rows),
                     row) {
    Window_With_Plugins w;
    BOOST_TEST_REQUIRE(w.plugins != nullptr);
    w.plugins->refuses = row.refuses;
    w.plugins->unsaved = row.unsaved;
    w.plugins->wants_project_save = row.wants_project_save;
    w.r->ui.answers = row.answers;
    BOOST_TEST(w.r->window->close_blocked_by_plugins() == row.blocked);
    BOOST_TEST(w.r->ui.numbers() == row.shown, boost::test_tools::per_element());
    BOOST_TEST(w.plugins->unsaved == row.unsaved_after);
    BOOST_TEST(w.plugins->wants_project_save == row.project_save_after);
}

// The open is not done: a caller (a plug-in's load_ifc, a reload that goes on to add the
// model's revisions, a link that goes on to select its object) hears that nothing opened.
BOOST_AUTO_TEST_CASE(an_open_command_leaves_alone_what_a_plug_in_keeps) {
    Window_With_Plugins w;
    w.plugins->unsaved = true;
    w.r->ui.answers = {{59, message_result_no}};
    BOOST_TEST(!w.r->window->open_file(QString::fromStdString(rev_1).toStdWString()));
    BOOST_TEST(w.r->ui.numbers() == std::vector<int>{59}, boost::test_tools::per_element());
    BOOST_TEST(w.r->window->model() == nullptr);
    BOOST_TEST(w.r->window->current_file_name.empty());
}

BOOST_AUTO_TEST_CASE(a_plug_in_that_keeps_the_open_model_keeps_it_and_the_open_answers_no) {
    Window_With_Plugins w;
    BOOST_TEST_REQUIRE(w.r->window->open_file(QString::fromStdString(rev_1).toStdWString()));
    BOOST_TEST_REQUIRE(w.r->window->model() != nullptr);
    const Ifc_Tree* kept = w.r->window->model();
    const std::wstring name = w.r->window->current_file_name;
    w.plugins->refuses = true;
    BOOST_TEST(!w.r->window->open_file(QString::fromStdString(rev_2).toStdWString()));
    BOOST_TEST(w.r->window->model() == kept);
    BOOST_TEST((w.r->window->current_file_name == name));
    w.plugins->refuses = false;
    w.plugins->wants_project_save = true;
    w.r->ui.answers = {{57, message_result_cancel}};
    BOOST_TEST(!w.r->window->open_file(QString::fromStdString(rev_2).toStdWString()));
    BOOST_TEST(w.r->window->model() == kept);
    BOOST_TEST((w.r->window->current_file_name == name));
}

BOOST_DATA_TEST_CASE(the_kind_of_a_model_file_comes_from_its_extension_in_any_case, bdata::make(kind_rows),
                     row) {
    BOOST_TEST(file_kind_from_extension(QString::fromUtf8(row.path).toStdWString()) == row.kind);
}

BOOST_AUTO_TEST_CASE(an_unknown_extension_and_a_project_file_are_refused_with_a_message) {
    Request_Window r;
    BOOST_TEST(!r.window->open_file(L"/m/x.ifc.bak"));
    BOOST_TEST_REQUIRE(r.ui.numbers() == std::vector<int>{3});
    BOOST_TEST(r.ui.calls().front().args.at(0).to_utf8() == ".bak");
    BOOST_TEST(!r.window->open_file(L"/m/project.tsf"));
    BOOST_TEST(r.ui.error_boxes() == 1);
    BOOST_TEST(r.window->model() == nullptr);
    BOOST_TEST(r.window->current_file_name.empty());
}

BOOST_DATA_TEST_CASE(a_link_opens_only_a_local_model_file_after_the_user_agreed, bdata::make(link_rows()),
                     row) {
    Request_Window r;
    r.ui.answers[37] = row.answer;
    r.ui.answers[24] = message_result_cancel;
    const std::size_t before = r.window->opened_paths().size();
    r.window->open_url(QString::fromStdString(row.link).toStdWString());
    std::vector<int> shown = r.ui.numbers();
    // A link that opened goes on to look for its object (message 29 when it names none).
    if (row.opens && !shown.empty() && shown.back() == 29) shown.pop_back();
    BOOST_TEST(shown == row.shown);
    BOOST_TEST((r.window->opened_paths().size() > before) == row.opens);
    BOOST_TEST((r.window->model() != nullptr) == row.opens);
    if (row.opens)
        BOOST_TEST(QString::fromStdWString(r.window->current_file_name) ==
                   QDir::cleanPath(QString::fromStdString(rev_1)));
}

BOOST_AUTO_TEST_CASE(a_recent_entry_whose_file_is_gone_says_so_and_leaves_its_list) {
    Request_Window r;
    main_config->ostatnio_otwarte.add(UnicodeString(u"/nowhere/gone.ifc"));
    r.window->recent_files_pane().open(UnicodeString(u"/nowhere/gone.ifc"));
    BOOST_TEST(r.window->add_recent_file(L"/nowhere/gone.ifc"));
    BOOST_TEST(r.window->add_recent_revision(L"/nowhere/gone.ifc"));
    BOOST_TEST(r.window->open_recent_file(L"/nowhere/gone.ifc"));
    BOOST_TEST((r.ui.numbers() == std::vector<int>{2, 2, 2, 2}));
    BOOST_TEST(main_config->ostatnio_otwarte.index_of(UnicodeString(u"/nowhere/gone.ifc")) < 0);
    BOOST_TEST(r.window->model() == nullptr);
}

// Recent entries clicked in the application menu's pane, under names with spaces, a leading dash
// and letters beyond ASCII: a file that is there opens, one that is gone says so (message 2) and
// leaves the list; neither stops the program.
struct Recent_Click_Row {
    const char* name;
    bool present;
};
std::ostream& operator<<(std::ostream& os, const Recent_Click_Row& r) {
    return os << r.name << (r.present ? " (there)" : " (gone)");
}
const Recent_Click_Row recent_click_rows[] = {
    {"plain.ifc", true},         {"plain.ifc", false},           {"Próba domu ż.ifc", true},
    {"Próba domu ż.ifc", false}, {"-Ärger über Maße.ifc", true}, {"-Ärger über Maße.ifc", false},
};

BOOST_DATA_TEST_CASE(a_recent_entry_clicked_in_the_menu_opens_or_says_its_file_is_gone,
                     bdata::make(recent_click_rows), row) {
    Test_Folder dir;
    const std::filesystem::path file =
        dir.path / std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(row.name)));
    if (row.present) std::filesystem::copy_file(std::filesystem::path(rev_1), file);
    const UnicodeString path = UnicodeString::from_utf8(dir.file(row.name));
    Request_Window r;
    r.window->show();
    BOOST_TEST_REQUIRE(QTest::qWaitForWindowExposed(r.window.get()));
    main_config->ostatnio_otwarte.add(path);
    Application_Menu& menu = r.window->ribbon->application_menu();
    QTest::mouseClick(r.window->ribbon, Qt::LeftButton, {},
                      r.window->ribbon->application_button_rect().center());
    BOOST_TEST_REQUIRE(menu.isVisible());
    QToolButton* entry = only_recent_file_button(menu);
    QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
    BOOST_TEST(!menu.isVisible());
    if (row.present) {
        BOOST_TEST(r.ui.numbers().empty());
        BOOST_TEST_REQUIRE(r.window->model() != nullptr);
        BOOST_TEST(to_unicode(QString::fromStdWString(r.window->current_file_name)) == path);
        // The entry stays, in front, for the next time.
        BOOST_TEST(main_config->ostatnio_otwarte.index_of(path) == 0);
    } else {
        BOOST_TEST((r.ui.numbers() == std::vector<int>{2}));
        BOOST_TEST(r.window->model() == nullptr);
        BOOST_TEST(main_config->ostatnio_otwarte.index_of(path) < 0);
    }
}

BOOST_AUTO_TEST_CASE(a_failed_start_of_the_64bit_program_is_no_hand_over) {
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Test_Folder dir;
    const std::string large = dir.file("large.ifc");
    const std::string limit = dir.file("limit.ifc");
    std::ofstream(large).close();
    std::ofstream(limit).close();
    std::filesystem::resize_file(large, 0x19000001); // sparse: no disk space used
    std::filesystem::resize_file(limit, 0x19000000);
    const UnicodeString missing = UnicodeString::from_utf8(dir.file("Tessaline_x64"));
    BOOST_TEST(!offer_to_64bit_program(QString::fromStdString(limit).toStdWString(), missing));
    BOOST_TEST(ui.calls().empty());
    BOOST_TEST(!offer_to_64bit_program(QString::fromStdString(large).toStdWString(), missing));
    BOOST_TEST_REQUIRE(ui.calls().size() == 1u);
    BOOST_TEST(ui.calls()[0].number == 52);
    // This program is the 64-bit build: it never hands a file over.
    BOOST_TEST(!program_is_32bit_on_64bit_system());
}

BOOST_AUTO_TEST_SUITE_END()

namespace {

// Runs where the screen's scale factor is 2 (QT_SCALE_FACTOR=2, the app_scaled_view_xvfb entry).
struct On_Scaled_X_Server {
    boost::test_tools::assertion_result operator()(boost::unit_test::test_unit_id) const {
        return on_x_server() && QGuiApplication::primaryScreen() != nullptr &&
               QGuiApplication::primaryScreen()->devicePixelRatio() == 2.0;
    }
};

} // namespace

BOOST_AUTO_TEST_SUITE(scaled_view, *boost::unit_test::precondition(On_Scaled_X_Server()) *
                                       boost::unit_test::fixture<Gpu_Warning_Taken>())

// At a scale factor of 2 the view draws twice the widget's pixels each way: a click picks what is
// drawn under the mouse, not what lies at the same numbers in the top left quarter.
BOOST_AUTO_TEST_CASE(a_click_on_a_scaled_view_selects_the_product_under_the_mouse) {
    Window_Run run;
    Tfrm_ifc_view& w = *run.window;
    BOOST_TEST_REQUIRE(w.open_file(std::wstring(house.begin(), house.end())));
    IfcRenderer& renderer = w.renderer();
    QWidget* view = renderer.control();
    draw_whole_frame(renderer);
    // A point of the widget whose product differs from the one at the same numbers in pixels.
    Ifc_Product* under = nullptr;
    QPoint at;
    for (int y = 20; y < view->height() - 20 && under == nullptr; y += 10)
        for (int x = view->width() / 2; x < view->width() - 20 && under == nullptr; x += 10) {
            Ifc_Product* p = renderer.pick_at_pixel(2 * x, 2 * y, Mouse_Button::left, 0, true);
            if (p != nullptr && p->tree_node != nullptr &&
                renderer.pick_at_pixel(x, y, Mouse_Button::left, 0, true) != p) {
                under = p;
                at = QPoint(x, y);
            }
        }
    BOOST_TEST_REQUIRE(under != nullptr);
    QTest::mouseMove(view, at);
    QTest::mouseClick(view, Qt::LeftButton, {}, at);
    QApplication::processEvents();
    BOOST_TEST(renderer.selected_nodes.count(under->tree_node) == 1u);
    BOOST_TEST(renderer.selected_nodes.size() == 1u);
}

// The plane of Add plane goes through the face under the mouse, not through what lies at the
// same numbers in the top left quarter; the click then leaves the cut mode.
BOOST_AUTO_TEST_CASE(a_plane_click_on_a_scaled_view_cuts_where_the_mouse_is) {
    Window_Run run;
    Tfrm_ifc_view& w = *run.window;
    BOOST_TEST_REQUIRE(w.open_file(std::wstring(house.begin(), house.end())));
    IfcRenderer& renderer = w.renderer();
    QWidget* view = renderer.control();
    draw_whole_frame(renderer);
    // A point of the widget whose product differs from the one at the same numbers in pixels.
    QPoint at;
    bool found = false;
    for (int y = 20; y < view->height() - 20 && !found; y += 10)
        for (int x = view->width() / 2; x < view->width() - 20 && !found; x += 10) {
            Ifc_Product* p = renderer.pick_at_pixel(2 * x, 2 * y, Mouse_Button::left, 0, true);
            if (p != nullptr && renderer.pick_at_pixel(x, y, Mouse_Button::left, 0, true) != p) {
                at = QPoint(x, y);
                found = true;
            }
        }
    BOOST_TEST_REQUIRE(found);
    click_ribbon_item(w, "btn_add_plane");
    QApplication::processEvents();
    BOOST_TEST_REQUIRE(w.view_link().interaction_mode() == 4);
    draw_whole_frame(renderer);
    QTest::mouseMove(view, at + QPoint(6, 0));
    QTest::mouseMove(view, at);
    QApplication::processEvents();
    draw_whole_frame(renderer);
    QTest::mouseClick(view, Qt::LeftButton, {}, at);
    QTest::qWait(20);
    QApplication::processEvents();
    const std::vector<CuttingPlane>& planes = renderer.view_options.cutting_planes;
    BOOST_TEST_REQUIRE(planes.size() == 1u);
    const QPoint put = view_pixel_of(renderer, planes[0].point);
    BOOST_TEST((std::abs(put.x() - 2 * at.x()) <= 3 && std::abs(put.y() - 2 * at.y()) <= 3),
               "plane at pixel (" << put.x() << ", " << put.y() << "), the mouse at (" << 2 * at.x() << ", "
                                  << 2 * at.y() << ")");
    BOOST_TEST(w.view_link().interaction_mode() == 0);
}

BOOST_AUTO_TEST_SUITE_END()
