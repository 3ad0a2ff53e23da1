// The program as a user runs it on a base model and a revision of it: a comparison stepped with
// "Next object" and closed, then the user classification rebuilt and a row's Active box clicked
// in the classifications tree. Nothing the window holds may name a node that the stepping left
// out of step or that the rebuild freed: the location bar follows the selection, and after the
// rebuild every holder names live nodes only.
#include "plugins_test_support.h"
#include "program_start.h"

#include "../app/file_dialog_support.h"
#include "../app/ribbon_click_support.h"
#include "../app/x_server_support.h"

#include "app/Ifc_location_bar.h"
#include "app/Ifc_view_3d.h"
#include "app/program_main.h"
#include "controls/Kv_tree_grid.h"
#include "core/ifc_config.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "platform/forms/ribbon/bar_item.h"
#include "project/ui/Ifc_compare_form.h"
#include "project/ui/classif_tree_def_dialog.h"
#include "render/ifc_renderer.h"
#include "trees/ifc_tree.h"
#include "trees/lay_tree.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QStyleHints>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <set>
#include <string>

namespace {

const std::string rev_1 =
    std::string(TESSALINE_SAMPLES_DIR) + "/opensourceBIM-TestFiles/compare_by_name_rev_1.ifc";
const std::string rev_2 =
    std::string(TESSALINE_SAMPLES_DIR) + "/opensourceBIM-TestFiles/compare_by_name_rev_2.ifc";

std::wstring wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

// Every node the window may show: the model's and those of its auxiliary trees.
struct Live_Nodes {
    explicit Live_Nodes(Tfrm_ifc_view& w) {
        for (const Smp_Node* n = w.model()->first(); n != nullptr; n = n->next())
            model.insert(n);
        if (const Lay_Tree* lay = w.layer_trees())
            for (const Smp_Node* n = lay->first(); n != nullptr; n = n->next())
                layers.insert(n);
    }
    bool holds(const Smp_Node* n) const {
        if (layers.count(n) == 1u) {
            const auto* l = static_cast<const Lay_Tree_Node*>(n);
            return l->tree_node == nullptr || model.count(l->tree_node) == 1u;
        }
        return model.count(n) == 1u;
    }
    std::set<const Smp_Node*> model, layers;
};

// The model node a location-bar or tree node stands for.
const Ifc_Tree_Node* model_node_of(const Smp_Node* n) {
    if (const auto* l = dynamic_cast<const Lay_Tree_Node*>(n)) return l->tree_node;
    return dynamic_cast<const Ifc_Tree_Node*>(n);
}

Tfrm_ifc_compare* comparison_window(Tfrm_ifc_view& w) {
    for (QWidget* c : w.findChildren<QWidget*>(QStringLiteral("frm_ifc_compare")))
        if (auto* found = dynamic_cast<Tfrm_ifc_compare*>(c)) return found;
    return nullptr;
}

void pause_between_clicks() {
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
}

// Clicks the cell of the column (by id) in the structure grid's row of node.
void click_grid_cell(KV_tree_grid& grid, Smp_Node* node, int column_id, bool on_box) {
    const int row = grid.getRowFromNodesMap(node);
    BOOST_TEST_REQUIRE(row >= grid.FixedRows());
    grid.setTopRow(std::max(grid.FixedRows(), row - 2));
    QApplication::processEvents();
    const QRect cell = grid.CellRect(grid.get_col_nr(column_id), grid.getRowFromNodesMap(node));
    BOOST_TEST_REQUIRE(!cell.isEmpty());
    pause_between_clicks();
    const QPoint at = on_box ? cell.center() : QPoint(cell.left() + cell.width() * 3 / 4, cell.center().y());
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
}

// The first row of the classifications tree that shows an object of the model.
Lay_Tree_Node* first_object_row(Tfrm_ifc_view& w) {
    const Lay_Tree* lay = w.layer_trees();
    if (lay == nullptr || lay->classifications_root == nullptr) return nullptr;
    for (Smp_Node* n = lay->classifications_root->first_child(); n != nullptr; n = n->next())
        if (auto* l = static_cast<Lay_Tree_Node*>(n); l->tree_node != nullptr && l->tree_node->has_product())
            return l;
    return nullptr;
}

// The location bar, the selection, the structure grid's rows and the current node name live nodes.
void check_holds_live_nodes(Tfrm_ifc_view& w) {
    const Live_Nodes live(w);
    for (const Smp_Node* n : w.location_bar->path())
        BOOST_TEST(live.holds(n), "location bar node " << n);
    if (const Smp_Node* n = w.location_bar->current_node()) BOOST_TEST(live.holds(n), "location bar " << n);
    for (const Ifc_Tree_Node* n : w.renderer().selected_nodes)
        BOOST_TEST(live.model.count(n) == 1u, "selected node " << n);
    for (int row = w.grid->FixedRows(); row < w.grid->RowCount(); ++row)
        if (const Smp_Node* n = w.grid->getNode(row)) BOOST_TEST(live.holds(n), "structure row " << row);
}

} // namespace

BOOST_AUTO_TEST_SUITE(program_compare_classify)

namespace {

// The user's steps with the tree the user looks at while comparing: the storeys (the location bar
// then walks the storeys tree's nodes) or the classifications.
void compare_step_close_rebuild_and_click(int tree_kind) {
    Program_Start start;
    Scoped_Arguments arguments({"-ignore_GPU"});
    Program_Run run(UnicodeString::from_utf8(TESSALINE_LANG_DIR));
    BOOST_TEST_REQUIRE(run.start_up());
    QTimer::singleShot(0, [&] {
        Tfrm_ifc_view& w = *frm_ifc_view;
        w.resize(1200, 800);
        BOOST_TEST_REQUIRE(w.open_file(wide(rev_1)));
        // The second revision with the other wall's label changed too: two objects changed, so
        // that Next object has a wall to step to.
        QTemporaryDir folder;
        const QString revision = folder.filePath(QStringLiteral("compare_by_name_rev_2_relabelled.ifc"));
        {
            QFile in(QString::fromStdString(rev_2));
            BOOST_TEST_REQUIRE(in.open(QIODevice::ReadOnly));
            QByteArray text = in.readAll();
            const QByteArray label =
                "#616= IFCPROPERTYSINGLEVALUE('Hotlink and Element ID',$,IFCLABEL('SW - 004'),$);";
            BOOST_TEST_REQUIRE(text.contains(label));
            text.replace(
                label, "#616= IFCPROPERTYSINGLEVALUE('Hotlink and Element ID',$,IFCLABEL('SW - 004 b'),$);");
            QFile out(revision);
            BOOST_TEST_REQUIRE(out.open(QIODevice::WriteOnly));
            BOOST_TEST_REQUIRE(out.write(text) == text.size());
        }
        answer_file_dialog(revision.toStdString());
        w.item("btn_open_revision").trigger();
        QApplication::processEvents();
        BOOST_TEST_REQUIRE(w.has_revisions());
        draw_complete_frame(w.renderer());

        // A changed object chosen in the tree, compared with its other version.
        main_config->tree = static_cast<CFG_TREE_type>(tree_kind);
        w.fill_structure_grid();
        w.arrange_tree_panel();
        w.item("btn_expand_all").trigger();
        QApplication::processEvents();
        Ifc_Tree_Node* changed = nullptr;
        for (Smp_Node* n = w.model()->first(); n != nullptr && changed == nullptr; n = n->next())
            if (const Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product();
                p != nullptr && p->tree_node == n && p->previous_revision == nullptr &&
                p->next_revision != nullptr)
                changed = static_cast<Ifc_Tree_Node*>(n);
        BOOST_TEST_REQUIRE(changed != nullptr);
        Smp_Node* row = changed;
        if (tree_kind != CTT_STRUCTURE) row = w.find_layer_node_of_kind(changed);
        BOOST_TEST_REQUIRE(row != nullptr);
        // Without a selection there is nothing to compare: the command waits for one.
        BOOST_TEST(w.renderer().selected_nodes.empty());
        BOOST_TEST(!w.item("btn_compare").isEnabled());
        click_grid_cell(*w.grid, row, 4, false);
        BOOST_TEST_REQUIRE(!w.renderer().selected_nodes.empty());
        BOOST_TEST(w.item("btn_compare").isEnabled());
        click_ribbon_item(w, "btn_compare");
        QApplication::processEvents();
        Tfrm_ifc_compare* compare = comparison_window(w);
        BOOST_TEST_REQUIRE(compare != nullptr);
        BOOST_TEST_REQUIRE(compare->isVisible());
        // With the program's texts every command of its ribbon has a caption of its own.
        std::set<QString> captions;
        for (Bar_Item* item : compare->manager->items())
            if (item->isVisible() && !item->text().isEmpty())
                BOOST_TEST(captions.insert(item->text()).second, item->text().toStdString());

        // Next object: the main window's selection, its location bar and its current row follow.
        BOOST_TEST_REQUIRE(compare->btn_next_object->isEnabled());
        QToolButton* next = compare->button_of(compare->btn_next_object);
        BOOST_TEST_REQUIRE(next != nullptr);
        QTest::mouseClick(next, Qt::LeftButton, {}, next->rect().center());
        QApplication::processEvents();
        draw_complete_frame(compare->renderer());
        QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
        compare->grab().save(
            QStringLiteral(TESSALINE_SCREENSHOT_DIR "/comparison_window_%1.png").arg(tree_kind));
        const Ifc_Tree_Node* shown =
            compare->object_b() != nullptr ? compare->object_b() : compare->object_a();
        BOOST_TEST_REQUIRE(shown != nullptr);
        BOOST_TEST(w.renderer().selected_nodes.size() == 1u);
        if (!w.renderer().selected_nodes.empty()) {
            const Ifc_Tree_Node* selected = *w.renderer().selected_nodes.begin();
            const Ifc_Product* p = selected->get_product();
            BOOST_TEST((p != nullptr &&
                        (p->tree_node == compare->object_a() || p->tree_node == compare->object_b() ||
                         selected == compare->object_a() || selected == compare->object_b())));
            BOOST_TEST(model_node_of(w.location_bar->current_node()) == selected);
        }
        compare->close();
        QApplication::processEvents();
        BOOST_TEST(!compare->isVisible());
        // The closed window lets go of its objects.
        BOOST_TEST(compare->object_a() == nullptr);
        BOOST_TEST(compare->object_b() == nullptr);

        // Objects > Other > User classification > Rebuild.
        bool rebuilt = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = dynamic_cast<Tfrm_Classif_Tree_Def*>(QApplication::activeModalWidget());
            BOOST_TEST_REQUIRE(dialog != nullptr);
            QTest::mouseClick(dialog->btn_rebuild, Qt::LeftButton);
            rebuilt = true;
        });
        w.item("btn_classif_user_def").trigger();
        QApplication::processEvents();
        BOOST_TEST_REQUIRE(rebuilt);
        check_holds_live_nodes(w);

        // A row's Active box in the classifications tree.
        main_config->tree = CTT_CLASSIFICATIONS;
        w.fill_structure_grid();
        w.arrange_tree_panel();
        w.item("btn_expand_all").trigger();
        QApplication::processEvents();
        Lay_Tree_Node* object_row = first_object_row(w);
        BOOST_TEST_REQUIRE(object_row != nullptr);
        const bool was_active = object_row->tree_node->is_active();
        click_grid_cell(*w.grid, object_row, 1, true);
        BOOST_TEST(object_row->tree_node->is_active() != was_active);
        check_holds_live_nodes(w);
        draw_complete_frame(w.renderer());
        // The project's changed definitions are not to be kept: the question is answered Don't
        // save (closing it is Cancel, which keeps the window); any other modal is closed.
        auto* dismiss = new QTimer(&w);
        QObject::connect(dismiss, &QTimer::timeout, [] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr) return;
            for (QPushButton* b : modal->findChildren<QPushButton*>())
                if (const QString t = b->text().remove(QLatin1Char('&'));
                    t == QLatin1String("No") || t == QLatin1String("Nie") ||
                    t == QLatin1String("Don't save") || t == QLatin1String("Nie zapisuj")) {
                    b->click();
                    return;
                }
            modal->close();
        });
        dismiss->start(100);
        w.close();
    });
    run.run();
    BOOST_TEST(run.shut_down() == exit_code_ok);
}

} // namespace

BOOST_AUTO_TEST_CASE(
    stepping_a_comparison_and_rebuilding_the_classifications_leaves_no_node_the_window_was_not_told_of) {
    // Drawn views need the X server of the gui run.
    if (!on_x_server()) return;
    for (const int tree_kind : {CTT_STOREY, CTT_CLASSIFICATIONS})
        BOOST_TEST_CONTEXT("tree kind " << tree_kind) {
            compare_step_close_rebuild_and_click(tree_kind);
        }
}

BOOST_AUTO_TEST_SUITE_END()
