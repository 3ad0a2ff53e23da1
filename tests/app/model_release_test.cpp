// What the window holds of a model lets go of it when the model or some of its files go: a second
// model opened from the ribbon after the first was selected, measured, cut and split leaves nothing
// of the first anywhere (and every ribbon command runs on the new one), and a revision deleted in
// the file list after one of its products was split and measured leaves no undo step, measurement or
// grid row that names its nodes.
#include "app_test_support.h"
#include "file_dialog_support.h"
#include "model_test_support.h"
#include "program_support.h"
#include "ribbon_click_support.h"
#include "x_server_support.h"

#include "app/Ifc_location_bar.h"
#include "app/Ifc_view_3d.h"
#include "app/view_link.h"
#include "controls/Kv_tree_grid.h"
#include "core/ifc_config.h"
#include "core/kv_undo_redo.h"
#include "core/ui_services.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "platform/forms/ribbon/bar_item.h"
#include "render/ifc_renderer.h"
#include "render/measure_modes.h"
#include "render/opengl_control.h"
#include "render/render_context.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/lay_tree.h"
#include "trees/ui/Ifc_revsion_list.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QStyleHints>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionViewItem>
#include <QtWidgets/QTreeWidget>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>
#include <set>
#include <string>

namespace {

const std::string wall = sample_path("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc");
const std::string slab = sample_path("buildingSMART-IFC4.3.x-sample-models/slab-openings.ifc");
const std::string rev_1 = sample_path("opensourceBIM-TestFiles/compare_by_name_rev_1.ifc");
const std::string rev_2 = sample_path("opensourceBIM-TestFiles/compare_by_name_rev_2.ifc");

// Every node of the model, for telling its nodes from freed ones by address.
std::set<const Smp_Node*> nodes_of(const Ifc_Tree& model) {
    std::set<const Smp_Node*> out;
    for (const Smp_Node* n = model.first(); n != nullptr; n = n->next())
        out.insert(n);
    return out;
}

// A row or path node of the model: one of its nodes, or a node of its auxiliary trees that stands
// for one of them (or for none).
bool of_model(const Smp_Node* n, const std::set<const Smp_Node*>& nodes) {
    if (const auto* layer = dynamic_cast<const Lay_Tree_Node*>(n))
        return layer->tree_node == nullptr || nodes.count(layer->tree_node) == 1u;
    return nodes.count(n) == 1u;
}

// The main window on the X server with settings in memory, the GPU warning off and web pages
// opened nowhere.
struct Release_Window {
    Release_Window() {
        main_config = &settings;
        window = std::make_unique<Tfrm_ifc_view>();
        window->resize(1100, 750);
        window->show();
        BOOST_TEST_REQUIRE(QTest::qWaitForWindowExposed(window.get()));
        (void)QTest::qWaitFor([&] { return r().render() != nullptr && w().view->isVisible(); }, 60000);
        w().open_web_page = [this](const QString& address) { web_pages << address; };
    }
    ~Release_Window() {
        window.reset();
        main_config = nullptr;
    }
    Tfrm_ifc_view& w() { return *window; }
    IfcRenderer& r() { return window->renderer(); }

    void open(const std::string& path) {
        BOOST_TEST_REQUIRE(w().open_file(std::wstring(path.begin(), path.end())));
        r().camera.reset_angles();
        r().zoom_to_products();
        frame();
    }
    void frame() { draw_complete_frame(r()); }
    // A pixel of the view where the product (of the file, when given) is drawn, found by probes.
    QPoint pixel_of_product(const Ifc_File_Frame* file, Ifc_Product** found) {
        frame();
        const QSize size = r().control()->size();
        for (int j = 8; j < 16; ++j)
            for (int i = 8; i < 16; ++i) {
                const QPoint at(size.width() * i / 24, size.height() * j / 24);
                Ifc_Product* p = r().pick_at_pixel(at.x(), at.y(), Mouse_Button::left, 0, true);
                if (p != nullptr && (file == nullptr || p->owning_file == file)) {
                    *found = p;
                    return at;
                }
            }
        *found = nullptr;
        return {};
    }
    void click_view(const QPoint& at) { click_view_apart(w().view, at); }
    // Selects the product under the pixel, puts a plane across it there and splits it by the
    // plane, then measures a distance between two of its points.
    void select_cut_split_and_measure(const QPoint& at) {
        click_view(at);
        BOOST_TEST_REQUIRE(!r().selected_nodes.empty());
        w().ribbon->set_active_tab(QStringLiteral("tab_sections"));
        w().item("btn_cut_z").trigger();
        frame();
        click_view(at);
        BOOST_TEST_REQUIRE(r().view_options.cutting_planes.size() == 1u);
        w().item("btn_cut_z").trigger();
        w().view_link().set_interaction_mode(0);
        click_view(at);
        BOOST_TEST_REQUIRE(!r().selected_nodes.empty());
        click_ribbon_item(w(), "btn_split_selected");
        QApplication::processEvents();
        BOOST_TEST_REQUIRE(w().undo_history().can_undo());
        w().ribbon->set_active_tab(QStringLiteral("tab_measure"));
        w().item("btn_distance").trigger();
        frame();
        click_view(at);
        click_view(at + QPoint(12, 9));
        BOOST_TEST_REQUIRE(!r().measurement().segments.segments.empty());
        BOOST_TEST_REQUIRE(r().measurement().segments.segments.front().start.product != nullptr);
    }
    // Nothing the window holds names a node or product that is not the model's.
    void check_holds_only_the_model() {
        BOOST_TEST_REQUIRE(w().model() != nullptr);
        const std::set<const Smp_Node*> nodes = nodes_of(*w().model());
        std::set<const Ifc_Product*> products;
        for (const Smp_Node* n : nodes)
            if (const Ifc_Product* p = static_cast<const Ifc_Tree_Node*>(n)->get_product())
                products.insert(p);
        for (const Smp_Node* n : w().location_bar->path())
            BOOST_TEST(of_model(n, nodes), "location bar node " << n);
        if (Smp_Node* n = w().location_bar->current_node()) BOOST_TEST(of_model(n, nodes));
        for (Ifc_Tree_Node* n : r().selected_nodes)
            BOOST_TEST(nodes.count(n) == 1u, "selected node " << n);
        for (const Segment& s : r().measurement().segments.segments) {
            BOOST_TEST((s.start.product == nullptr || products.count(s.start.product) == 1u));
            BOOST_TEST((s.end.product == nullptr || products.count(s.end.product) == 1u));
        }
        for (const Ifc_Product* p : r().measurement().measured_products)
            BOOST_TEST(products.count(p) == 1u);
        for (const Ifc_Product* p : r().drawable_products())
            BOOST_TEST(products.count(p) == 1u, "drawn product " << p);
        for (const auto& [p, alpha] : r().alpha_map)
            BOOST_TEST(products.count(p) == 1u);
        for (int row = w().grid->FixedRows(); row < w().grid->RowCount(); ++row)
            if (const Smp_Node* n = w().grid->getNode(row))
                BOOST_TEST(of_model(n, nodes), "structure row " << row);
    }

    Recording_Ui_Services ui;
    Scoped_Ui_Services scope{ui};
    Scoped_Arguments arguments{{"-ignore_GPU"}};
    Ifc_Config settings{UnicodeString()};
    std::unique_ptr<Tfrm_ifc_view> window;
    QStringList web_pages;
};

// Closes every modal window and menu a command opens, as a user who changes his mind does.
class Dismisser {
public:
    Dismisser() {
        timer_.setInterval(30);
        QObject::connect(&timer_, &QTimer::timeout, [] {
            if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
            if (QWidget* modal = QApplication::activeModalWidget()) {
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
                else
                    modal->close();
            }
        });
        timer_.start();
    }

private:
    QTimer timer_;
};

// Commands left out of the run: they end the program, start another one or keep the window
// closed.
const char* const left_out[] = {"btn_exit", "btn_close_app", "btn_64bit", "btn_stay_on_top"};

bool is_left_out(const QString& name) {
    for (const char* n : left_out)
        if (name == QLatin1String(n)) return true;
    return false;
}

} // namespace

BOOST_AUTO_TEST_SUITE(model_release_gl, *boost::unit_test::precondition(On_X_Server()))

BOOST_AUTO_TEST_CASE(
    a_second_model_opened_after_selecting_measuring_cutting_and_splitting_holds_nothing_of_the_first) {
    Release_Window run;
    Tfrm_ifc_view& w = run.w();
    run.open(wall);
    Ifc_Product* first = nullptr;
    const QPoint at = run.pixel_of_product(nullptr, &first);
    BOOST_TEST_REQUIRE(first != nullptr);
    run.select_cut_split_and_measure(at);
    BOOST_TEST_REQUIRE(w.location_bar->current_node() != nullptr);
    const std::set<const Smp_Node*> old_nodes = nodes_of(*w.model());

    answer_file_dialog(slab);
    click_ribbon_item(w, "btn_open");
    QApplication::processEvents();
    BOOST_TEST_REQUIRE(QDir::cleanPath(QString::fromStdWString(w.current_file_name)) ==
                       QDir::cleanPath(QString::fromStdString(slab)));
    run.frame();
    QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
    BOOST_TEST(w.grab().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/second_model_opened.png")));
    // Nothing of the first model stays: no path in the location bar, no measurement, selection,
    // plane, undo step or grid row of it.
    BOOST_TEST(w.location_bar->current_node() == nullptr);
    BOOST_TEST(w.location_bar->path().empty());
    for (const Bar_Item* b : w.location_bar->buttons())
        BOOST_TEST(!b->isVisible());
    BOOST_TEST(run.r().measurement().segments.segments.empty());
    BOOST_TEST(run.r().measurement().measured_products.empty());
    BOOST_TEST(run.r().selected_nodes.empty());
    BOOST_TEST(!w.undo_history().can_undo());
    BOOST_TEST(!w.grid->IsChecked());
    run.check_holds_only_the_model();

    // Every command of the ribbon on the new model, each as its item is chosen.
    Dismisser dismisser;
    int run_commands = 0;
    for (Bar_Item* item : w.findChildren<Bar_Item*>()) {
        const QString name = item->objectName();
        if (name.isEmpty() || is_left_out(name) || !item->isEnabled()) continue;
        BOOST_TEST_CONTEXT(name.toStdString()) {
            item->trigger();
            QApplication::processEvents();
            QTest::qWait(5);
            ++run_commands;
            if (w.model() != nullptr) w.view_link().set_interaction_mode(0);
        }
    }
    BOOST_TEST(run_commands > 150);
    run.frame();
    BOOST_TEST(w.model() != nullptr);
    for (const Smp_Node* n : w.location_bar->path())
        BOOST_TEST((old_nodes.count(n) == 0u || of_model(n, nodes_of(*w.model()))));
}

// Found by a new user: after coordinates or a length were measured in one model, the next model
// opened still measured at every click, also on the objects tab where no measure button shows.
// The open leaves the pointer selecting, and the kind's button is up again. (A cut mode stays, as
// the sections' tests show: its plane is proposed on the new model.)
struct Mode_Row {
    const char* tab;
    const char* button;
};
const Mode_Row modes_ended_by_open[] = {
    {"tab_measure", "btn_length"},
    {"tab_measure", "btn_coordinates"},
    {"tab_measure", "btn_area"},
};
std::ostream& operator<<(std::ostream& out, const Mode_Row& row) {
    return out << row.button;
}

BOOST_DATA_TEST_CASE(a_click_on_the_next_model_opened_selects_what_a_mode_of_the_one_before_would_measure,
                     boost::unit_test::data::make(modes_ended_by_open), row) {
    Release_Window run;
    Tfrm_ifc_view& w = run.w();
    run.open(wall);
    w.ribbon->set_active_tab(QString::fromLatin1(row.tab));
    click_ribbon_item(w, row.button);
    QApplication::processEvents();
    BOOST_TEST_REQUIRE(w.view_link().interaction_mode() != 0);
    answer_file_dialog(slab);
    click_ribbon_item(w, "btn_open");
    QApplication::processEvents();
    BOOST_TEST_REQUIRE(QDir::cleanPath(QString::fromStdWString(w.current_file_name)) ==
                       QDir::cleanPath(QString::fromStdString(slab)));
    BOOST_TEST(w.view_link().interaction_mode() == 0);
    BOOST_TEST(!w.item(row.button).Down());
    w.ribbon->set_active_tab(QStringLiteral("tab_objects"));
    run.r().zoom_to_products();
    Ifc_Product* product = nullptr;
    const QPoint at = run.pixel_of_product(nullptr, &product);
    BOOST_TEST_REQUIRE(product != nullptr);
    run.click_view(at);
    run.frame();
    BOOST_TEST(!run.r().selected_nodes.empty());
    BOOST_TEST(run.r().measurement().segments.segments.empty());
    BOOST_TEST(run.r().view_options.cutting_planes.empty());
    QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
    w.grab().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/next_model_clicked_after_") +
                  QLatin1String(row.button) + QStringLiteral(".png"));
}

BOOST_AUTO_TEST_CASE(a_pointer_moved_over_a_second_model_in_the_cut_mode_hovers_nothing_of_the_first) {
    Release_Window run;
    Tfrm_ifc_view& w = run.w();
    run.open(wall);
    Ifc_Product* first = nullptr;
    const QPoint at = run.pixel_of_product(nullptr, &first);
    BOOST_TEST_REQUIRE(first != nullptr);
    // The pointer rests on the wall while a length is being measured.
    click_ribbon_item(w, "btn_length");
    BOOST_TEST_REQUIRE(w.view_link().interaction_mode() >= 6);
    run.frame();
    QTest::mouseMove(w.view, at);
    QApplication::processEvents();
    QTest::mouseMove(w.view, at + QPoint(3, 2));
    QApplication::processEvents();

    answer_file_dialog(slab);
    click_ribbon_item(w, "btn_open");
    QApplication::processEvents();
    BOOST_TEST_REQUIRE(QDir::cleanPath(QString::fromStdWString(w.current_file_name)) ==
                       QDir::cleanPath(QString::fromStdString(slab)));
    run.r().zoom_to_products();
    run.frame();
    // A plane is being placed on the new model: the face under the pointer is what lights up.
    click_ribbon_item(w, "btn_add_plane");
    QApplication::processEvents();
    BOOST_TEST_REQUIRE(w.view_link().is_cut_mode());
    run.frame();
    std::set<const Ifc_Product*> products;
    for (const Smp_Node* n : nodes_of(*w.model()))
        if (const Ifc_Product* p = static_cast<const Ifc_Tree_Node*>(n)->get_product()) products.insert(p);
    int moves = 0;
    for (const QPoint& to : {at, at + QPoint(4, 0), at + QPoint(4, 4)}) {
        QTest::mouseMove(w.view, to);
        QApplication::processEvents();
        ++moves;
        for (const Ifc_Product* p : run.r().hover_list)
            BOOST_TEST(products.count(p) == 1u, "hovered product " << p << " after move " << moves);
        BOOST_TEST((run.r().hovered == nullptr || products.count(run.r().hovered) == 1u));
        run.frame();
    }
    BOOST_TEST(moves == 3);
}

BOOST_AUTO_TEST_CASE(a_file_that_cannot_be_read_keeps_the_open_model_and_its_reason_ends_in_the_quote) {
    Release_Window run;
    Tfrm_ifc_view& w = run.w();
    run.open(wall);
    const std::wstring before = w.current_file_name;
    run.ui.clear_calls();
    answer_file_dialog(sample_path("IfcOpenShell-step-file-parser/fail_duplicate_id.ifc"));
    click_ribbon_item(w, "btn_open");
    QApplication::processEvents();
    int boxes = 0;
    for (const Ui_Call& call : run.ui.calls())
        if (call.kind == "show_warning" && call.number == 17) {
            ++boxes;
            BOOST_TEST_REQUIRE(call.args.size() == 2u);
            const std::string reason = call.args[1].to_utf8();
            BOOST_TEST(reason.find("#19") != std::string::npos, reason);
            BOOST_TEST((!reason.empty() && reason.back() != '\n' && reason.back() != ' '), reason);
        }
    BOOST_TEST(boxes == 1);
    BOOST_TEST((w.current_file_name == before));
    BOOST_TEST_REQUIRE(w.model() != nullptr);
    BOOST_TEST(!run.r().drawable_products().empty());
}

BOOST_AUTO_TEST_CASE(
    a_revision_deleted_after_one_of_its_products_was_split_and_measured_leaves_nothing_to_undo) {
    Release_Window run;
    Tfrm_ifc_view& w = run.w();
    run.open(rev_1);
    answer_file_dialog(rev_2);
    w.item("btn_open_revision").trigger();
    QApplication::processEvents();
    const auto* base = static_cast<const Ifc_File_Node*>(w.model()->files.first());
    BOOST_TEST_REQUIRE(base != nullptr);
    const auto* revision = static_cast<const Ifc_File_Node*>(base->first_child());
    BOOST_TEST_REQUIRE(revision != nullptr);
    run.r().zoom_to_products();
    Ifc_Product* product = nullptr;
    const QPoint at = run.pixel_of_product(revision, &product);
    BOOST_TEST_REQUIRE(product != nullptr);
    run.select_cut_split_and_measure(at);

    // The revision's row is marked and deleted; while the list is still open the window's grids
    // are drawn again, as a window moved over them would have them drawn.
    bool grids_hold_the_model = false;
    QTimer::singleShot(0, [&] {
        auto* list = dynamic_cast<Tfrm_revision_list*>(QApplication::activeModalWidget());
        BOOST_TEST_REQUIRE(list != nullptr);
        QTreeWidgetItem* row = list->grid->topLevelItem(0)->child(0);
        BOOST_TEST_REQUIRE(row != nullptr);
        const QRect cell =
            list->grid->visualRect(list->grid->indexFromItem(row, Tfrm_revision_list::COL_FILENAME));
        QTest::mouseClick(list->grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        BOOST_TEST_REQUIRE(list->btn_delete_revision->isEnabled());
        QStyleOptionViewItem option;
        option.initFrom(list->grid->viewport());
        option.rect = list->grid->visualRect(list->grid->indexFromItem(row, Tfrm_revision_list::COL_NONE));
        option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        const QRect box =
            list->grid->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list->grid);
        QTest::mouseClick(list->grid->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
        QApplication::processEvents();
        QTest::mouseClick(list->btn_delete_revision, Qt::LeftButton);
        QApplication::processEvents();
        w.grid->repaint();
        grids_hold_the_model = true;
        const std::set<const Smp_Node*> nodes = nodes_of(*w.model());
        for (int r = w.grid->FixedRows(); r < w.grid->RowCount(); ++r)
            if (const Smp_Node* n = w.grid->getNode(r); n != nullptr && !of_model(n, nodes))
                grids_hold_the_model = false;
        QTest::mouseClick(list->btn_close, Qt::LeftButton);
    });
    w.item("btn_file_list").trigger();
    QApplication::processEvents();
    BOOST_TEST(base->first_child() == nullptr);
    BOOST_TEST(grids_hold_the_model);
    BOOST_TEST(run.r().measurement().segments.segments.empty());
    BOOST_TEST(!w.undo_history().can_undo());
    run.check_holds_only_the_model();
    // Undo and redo find nothing of the revision that went.
    w.undo_history().undo();
    w.undo_history().redo();
    QApplication::processEvents();
    run.frame();
    run.check_holds_only_the_model();
}

BOOST_AUTO_TEST_SUITE_END()
