// The revision list window over a loaded file and its revisions, used with the mouse and the
// keyboard: it lists them, renames the file's project, switches files out and in, and deletes
// any revision or a second file, after which the model holds what is left.
#include "comparing_services.h"
#include "trees_test_support.h"

#include "trees/ui/Ifc_revsion_list.h"
#include "trees/ui/change_state_cell.h"

#include "core/ifc_config.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_properties.h"
#include "step/generated/ifc_entity_types.h"
#include "trees/ifc_undo_redo.h"
#include "trees/model_file_loading.h"
#include "trees/model_load_services.h"
#include "trees/revision_compare.h"
#include "trees/revisions.h"

#include <boost/test/unit_test.hpp>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionViewItem>
#include <QtWidgets/QTreeWidget>

#include <cstdlib>
#include <map>
#include <tuple>

using namespace trees_test;

namespace {

// The pair is a base file and its revision; wall is a separate model that gets queued as a second
// file, never as a revision.
const std::string rev_1 = sample("opensourceBIM-TestFiles/compare_by_name_rev_1.ifc");
const std::string rev_2 = sample("opensourceBIM-TestFiles/compare_by_name_rev_2.ifc");
const std::string wall = sample("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc");

// Members are built in the order they are declared, so folder stands before config, which takes
// its path from it, and ui before scope, which is handed a reference to it. Moving either pair
// would use an object that does not exist yet.
struct Loaded_Pair {
    Loaded_Pair() : config(UnicodeString::from_utf8(folder.file("main.cfg"))), scope(ui) {
        saved = main_config;
        // main_config is a global pointer, so the old value is kept and put back by the
        // destructor. Otherwise later tests would read a config that died with this fixture.
        main_config = &config;
    }
    ~Loaded_Pair() {
        // The window goes first, while main_config still points at the fixture's config. Left to
        // the member destructors it would be destroyed after the pointer had been put back.
        window.reset();
        main_config = saved;
    }
    // Returns false at the first step that fails, with window still null. Callers must therefore
    // require the result before they touch the window or its rows.
    bool load(bool with_revision, bool second_file = false) {
        Ifc_File_Tree pending;
        queue_file(pending, rev_1);
        if (second_file) queue_file(pending, wall);
        if (load_files(model, pending, {}).loaded != (second_file ? 2u : 1u)) return false;
        if (with_revision) {
            Ifc_File_Tree queue;
            queue_file(queue, rev_2);
            // The revision is attached to the first file and becomes its child node, whereas a
            // second file is the first one's sibling. The tests reach them with first_child() and
            // next_sibling().
            if (load_revisions(model, queue, model.files.first_file(), {}) != model_load_ok) return false;
        }
        Revision_List_Hooks hooks;
        // The hooks capture this and only record: the count says how often the views were
        // refreshed, the flag keeps what the last call passed.
        hooks.refresh_views = [this](bool check) {
            ++refreshes;
            checked_unreferenced = check;
        };
        hooks.mark_project_changed = [this] { ++project_changes; };
        hooks.history = &history;
        window = std::make_unique<Tfrm_revision_list>(nullptr, model, hooks, true);
        window->show();
        // The shown window has to be laid out before visualRect gives cell positions that a
        // simulated click can hit.
        QApplication::processEvents();
        return true;
    }

    // Without a child index this gives the top row itself. A missing row or child gives null.
    // Fetch rows again after a settled click on a check box, since the window may have replaced
    // the items by then.
    QTreeWidgetItem* row(int top, int child = -1) const {
        QTreeWidgetItem* item = window->grid->topLevelItem(top);
        return child < 0 || item == nullptr ? item : item->child(child);
    }
    // Clicks the check box of a cell as the user would; with settle, lets the window finish
    // what the click queued.
    void click_check(QTreeWidgetItem* item, int column, bool settle = true) {
        QTreeWidget* grid = window->grid;
        const QModelIndex index = grid->indexFromItem(item, column);
        QStyleOptionViewItem option;
        option.initFrom(grid->viewport());
        option.rect = grid->visualRect(index);
        // The style is asked where it draws the box, from the same cell rectangle and features as
        // the view would use. Without HasCheckIndicator it would reserve no room for a box, and
        // the click would have no target.
        option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        option.text = item->text(column);
        const QRect box = grid->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, grid);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
        // With settle false the work queued by the click is still pending on return, which lets a
        // test look at the state between the click and the rebuilding of the rows.
        if (settle) QApplication::processEvents();
    }
    // Clicks the middle of the cell, away from a check box at its edge, so the row is selected
    // without being checked.
    void click_cell(QTreeWidgetItem* item, int column) {
        const QRect r = window->grid->visualRect(window->grid->indexFromItem(item, column));
        QTest::mouseClick(window->grid->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    }
    void picture(const char* name) const {
        // Pictures are written only when the variable names a folder; in an ordinary run this does
        // nothing.
        if (const char* out = std::getenv("TESSALINE_TEST_PICTURES"))
            window->grab().save(QString(out) + "/" + name);
    }

    Scratch_Folder folder{"revision_list"};
    Ifc_Config config;
    Ifc_Config* saved = nullptr;
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    Ifc_Tree model;
    Ifc_Undo_Redo history{u"Undo", u"Redo"};
    std::unique_ptr<Tfrm_revision_list> window;
    int refreshes = 0, project_changes = 0;
    bool checked_unreferenced = false;
};

// Counts the nodes that carry a product over the whole model, base files and revisions alike. A
// product held by two nodes would count twice, so compare counts only with others taken the same
// way.
int product_count(Ifc_Tree& model) {
    int n = 0;
    for (Smp_Node* node = model.first(); node != nullptr; node = node->next())
        n += static_cast<Ifc_Tree_Node*>(node)->get_product() != nullptr ? 1 : 0;
    return n;
}

// The text of a property row, in UTF-8.
std::string row_text(Ifc_Tree_Node* node, const char16_t* set, const char16_t* name) {
    // A null node, a missing row, a row of another entity type and a value without text all give
    // an empty string, so an empty result does not tell which of them it was.
    Ifc_Tree_Node* row = node != nullptr ? node->find_property(set, name) : nullptr;
    auto* value = row != nullptr ? dynamic_cast<Ifc_Property_Single_Value*>(row->entity) : nullptr;
    return value != nullptr && value->NominalValue.text != nullptr
               ? UnicodeString(value->NominalValue.text).to_utf8()
               : std::string();
}

std::string fixture(const char* name) {
    return repository_file("tests/trees/fixtures/revisions/") + name;
}

// What the model says of one column: the revision position of the file whose tree shows it, its
// change state, its revision number and its deletion revision.
struct Column_State {
    std::string name;
    int32_t position;
    int state;
    int32_t number;
    int deleted;
    bool operator<(const Column_State& o) const {
        return std::tie(name, position) < std::tie(o.name, o.position);
    }
    bool operator==(const Column_State& o) const {
        return std::tie(name, position, state, number, deleted) ==
               std::tie(o.name, o.position, o.state, o.number, o.deleted);
    }
};

// Boost.Test prints the elements that differ through this operator; per_element comparisons of
// these rows need it to compile.
std::ostream& operator<<(std::ostream& out, const Column_State& c) {
    return out << c.name << "@" << c.position << " state " << c.state << " number " << c.number << " deleted "
               << c.deleted;
}

// A taller column changes its geometry and the computed rows of its size and elevations.
constexpr int gold = revision_geometry_old | revision_properties_old;
constexpr int gnew = revision_geometry_new | revision_properties_new;
// A version in the middle of a chain carries both halves: new against the version before it and
// old against the one after. K in the first of two revisions is such a case.
constexpr int gboth = gold | gnew;

// Walks each file's own tree, so a column that has versions in the base and in two revisions gives
// three rows, told apart by position.
std::vector<Column_State> column_states(Ifc_Tree& model) {
    std::vector<Column_State> out;
    for (Smp_Node* f = model.files.first(); f != nullptr; f = f->next()) {
        auto* file = static_cast<Ifc_File_Node*>(f);
        if (file->root == nullptr) continue;
        // The loop steps forward before it looks, so the root is passed over and the last
        // descendant is still examined. Stopping there keeps the walk from running on into the
        // next file's tree.
        const Smp_Node* end = file->root->last_descendant();
        for (Smp_Node* n = file->root; n != end;) {
            n = n->next();
            auto* node = static_cast<Ifc_Tree_Node*>(n);
            Ifc_Product* p = node->get_product();
            // A product counts only at the node it names as its own tree_node, so further nodes
            // that show the same product add no second row.
            if (p == nullptr || node->type_code != IfcColumn || p->tree_node != node) continue;
            // Position comes from the file and number from the product. The tests expect both to
            // move together when a revision is deleted: D's new version goes from 2 and 2 to 1 and
            // 1.
            out.push_back({UnicodeString(p->get_name()).to_utf8(), file->revision_number, p->revision_state,
                           p->added_in_revision, p->deleted_in_revision});
        }
    }
    // Sorted by name and position, so the expected tables do not depend on the order of the tree.
    std::sort(out.begin(), out.end());
    return out;
}

// Every product's chain links point both ways, and the products are where their ids say.
bool chains_and_ids_hold(Ifc_Tree& model) {
    for (Smp_Node* n = model.first(); n != nullptr; n = n->next()) {
        Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product();
        if (p == nullptr || p->tree_node != static_cast<Ifc_Tree_Node*>(n)) continue;
        // After a deletion the entity table must still find each remaining product under its own
        // id; a stale or shifted entry fails here.
        if (model.entities.at(p->id) != p) return false;
        // A forward link must be answered by a back link from the very next version.
        if (p->next_revision != nullptr && p->next_revision->previous_revision != p) return false;
        // The other direction is asked only of the newest version in a chain, and only when it is
        // marked as changed: its predecessor must point forward to it. An unmarked product that
        // has a previous version is not held to this.
        if (p->previous_revision != nullptr && p->next_revision == nullptr &&
            (p->revision_state & (revision_geometry_new | revision_properties_new)) != 0 &&
            p->previous_revision->next_revision != p)
            return false;
    }
    return true;
}

// A base file of columns A to X on one storey and revisions of it. The first revision makes B, K
// and R taller, drops C and E, adds F and G, and a storey above with column M; the second keeps
// B, F and the upper storey as they were, brings C back as it was at first, changes D's
// properties, drops G and X, adds H, makes K taller again and R as it was at first.
struct Column_Revisions {
    Column_Revisions() : config(UnicodeString::from_utf8(folder.file("main.cfg"))), scope(ui) {
        saved = main_config;
        main_config = &config;
    }
    ~Column_Revisions() {
        window.reset();
        main_config = saved;
    }
    // The target tree is a parameter so that one fixture can load its own model and, for
    // comparison, a second one. The revisions are queued in the order given, and that order sets
    // their numbers: {"rev1.ifc", "rev2.ifc"} become 1 and 2.
    bool load(Ifc_Tree& into, const std::vector<const char*>& revisions) {
        Ifc_File_Tree pending;
        queue_file(pending, fixture("base.ifc"));
        if (load_files(into, pending, {}).loaded != 1u) return false;
        Ifc_File_Tree queue;
        for (const char* name : revisions)
            queue_file(queue, fixture(name));
        return load_revisions(into, queue, into.files.first_file(), {}) == model_load_ok;
    }
    // Kept apart from load, because some tests only look at the loaded model and need no window.
    // The hooks refer to the fixture, so the window must not outlive it.
    void open_window() {
        Revision_List_Hooks hooks;
        hooks.refresh_views = [this](bool) { ++refreshes; };
        // The view's selection goes while every node it may hold is still there.
        hooks.clear_selection = [this] { products_when_selection_cleared = product_count(model); };
        hooks.history = &history;
        window = std::make_unique<Tfrm_revision_list>(nullptr, model, hooks, true);
        window->resize(660, 300);
        window->show();
        QApplication::processEvents();
    }
    QTreeWidgetItem* row(int top, int child = -1) const {
        QTreeWidgetItem* item = window->grid->topLevelItem(top);
        return child < 0 || item == nullptr ? item : item->child(child);
    }
    // Clicks the box that marks a row for deleting and then lets the window finish. Item pointers
    // taken before the call should not be used after it.
    void click_check(QTreeWidgetItem* item) {
        QTreeWidget* grid = window->grid;
        const QModelIndex index = grid->indexFromItem(item, Tfrm_revision_list::COL_NONE);
        QStyleOptionViewItem option;
        option.initFrom(grid->viewport());
        option.rect = grid->visualRect(index);
        option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        option.text = item->text(Tfrm_revision_list::COL_NONE);
        const QRect box = grid->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, grid);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
        QApplication::processEvents();
    }
    // Selecting a row decides whether the delete button is enabled; it does not mark the row. What
    // gets deleted follows from the check boxes.
    void select(QTreeWidgetItem* item) {
        const QRect r =
            window->grid->visualRect(window->grid->indexFromItem(item, Tfrm_revision_list::COL_FILENAME));
        QTest::mouseClick(window->grid->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        QApplication::processEvents();
    }
    void picture(const char* name) const {
        if (const char* out = std::getenv("TESSALINE_TEST_PICTURES"))
            window->grab().save(QString(out) + "/" + name);
    }

    Scratch_Folder folder{"revision_delete"};
    Ifc_Config config;
    Ifc_Config* saved = nullptr;
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    // Stays alive for the whole fixture, so the loading of revisions and the deletions made
    // through the window both run under it. Being declared before model, it is also destroyed
    // after it.
    Comparing_Services comparing;
    Ifc_Tree model;
    Ifc_Undo_Redo history{u"Undo", u"Redo"};
    std::unique_ptr<Tfrm_revision_list> window;
    int refreshes = 0;
    // Starts at -1, a count no model can have, so a hook that was never called cannot pass for one
    // that was called in time.
    int products_when_selection_cleared = -1;
};

} // namespace

BOOST_AUTO_TEST_SUITE(revision_list_window)

BOOST_FIXTURE_TEST_CASE(lists_the_file_and_its_revision_and_deletes_only_the_revision, Loaded_Pair) {
    BOOST_TEST_REQUIRE(load(true));
    picture("revision_list.png");
    BOOST_TEST_REQUIRE(window->grid->topLevelItemCount() == 1);
    BOOST_TEST_REQUIRE(row(0)->childCount() == 1);
    // A base file with revisions shows 0 and its first revision 1. A file without revisions shows
    // an empty cell instead, as a later test checks.
    BOOST_TEST(row(0)->text(Tfrm_revision_list::COL_REVISION).toStdString() == "0");
    BOOST_TEST(row(0, 0)->text(Tfrm_revision_list::COL_REVISION).toStdString() == "1");
    BOOST_TEST(row(0)->text(Tfrm_revision_list::COL_FILENAME).toStdString() == "compare_by_name_rev_1.ifc");
    BOOST_TEST(row(0, 0)->text(Tfrm_revision_list::COL_FILENAME).toStdString() ==
               "compare_by_name_rev_2.ifc");

    // A file with revisions cannot be deleted; its revision can.
    click_cell(row(0), Tfrm_revision_list::COL_FILENAME);
    BOOST_TEST(!window->btn_delete_revision->isEnabled());
    click_cell(row(0, 0), Tfrm_revision_list::COL_FILENAME);
    BOOST_TEST(window->btn_delete_revision->isEnabled());

    const int before = product_count(model);
    // Puts a step into the history so that there is something to lose; otherwise the check that
    // nothing can be undone after the deletion would hold from the start.
    history.push(new Ifc_Undo_Show_Hide_Tnode(0, u"step"));
    click_check(row(0, 0), Tfrm_revision_list::COL_NONE);
    // The box writes its state through to the file node in the model, and the deletion depends on
    // that mark, so it is required before the button is pressed.
    BOOST_TEST_REQUIRE(model.files.first_file()->first_child()->is_marked());
    QTest::mouseClick(window->btn_delete_revision, Qt::LeftButton);

    BOOST_TEST(model.files.first_file()->first_child() == nullptr);
    BOOST_TEST(product_count(model) < before);
    BOOST_TEST(model.files.first_file()->root != nullptr);
    BOOST_TEST(!history.can_undo());
    // One deletion makes one refresh, and for a revision the hook is passed true.
    BOOST_TEST(refreshes == 1);
    BOOST_TEST(checked_unreferenced);
    // The same result is expected after deleting, after renaming the project and after switching
    // files out and in.
    BOOST_TEST(window->result() == 6);
    BOOST_TEST(window->grid->topLevelItemCount() == 1);
    BOOST_TEST(row(0)->childCount() == 0);
    // One record left: nothing can be deleted.
    click_cell(row(0), Tfrm_revision_list::COL_FILENAME);
    BOOST_TEST(!window->btn_delete_revision->isEnabled());
    picture("revision_list_after_delete.png");
}

BOOST_FIXTURE_TEST_CASE(a_second_file_without_revisions_is_deleted_with_its_products, Loaded_Pair) {
    BOOST_TEST_REQUIRE(load(false, true));
    BOOST_TEST_REQUIRE(window->grid->topLevelItemCount() == 2);
    const int before = product_count(model);
    Ifc_File_Node* second = static_cast<Ifc_File_Node*>(model.files.first_file()->next_sibling());
    BOOST_TEST_REQUIRE(second != nullptr);
    int second_products = 0;
    // The condition ends the walk at the last descendant of the second file's root. Root and last
    // node are both counted, and nothing from a neighbouring tree is.
    for (Smp_Node* n = second->root; n != nullptr;
         n = n == second->root->last_descendant() ? nullptr : n->next())
        second_products += static_cast<Ifc_Tree_Node*>(n)->get_product() != nullptr ? 1 : 0;
    // With no products in the second file, the later subtraction would hold even if nothing had
    // been removed.
    BOOST_TEST_REQUIRE(second_products > 0);

    // Nothing checked: nothing happens.
    click_cell(row(1), Tfrm_revision_list::COL_FILENAME);
    // The row is selected but not checked, and pressing the button leaves both files in place:
    // selection alone deletes nothing.
    QTest::mouseClick(window->btn_delete_revision, Qt::LeftButton);
    BOOST_TEST(window->grid->topLevelItemCount() == 2);

    click_check(row(1), Tfrm_revision_list::COL_NONE);
    QTest::mouseClick(window->btn_delete_revision, Qt::LeftButton);
    BOOST_TEST(window->grid->topLevelItemCount() == 1);
    BOOST_TEST(model.files.first_file()->next_sibling() == nullptr);
    // The exact difference shows two things at once: all of the second file's products went, and
    // none of the first file's did.
    BOOST_TEST(product_count(model) == before - second_products);
    // For a whole file the hook is not passed true, unlike for a revision. The project is reported
    // as changed once.
    BOOST_TEST(!checked_unreferenced);
    BOOST_TEST(project_changes == 1);
}

BOOST_FIXTURE_TEST_CASE(the_first_of_two_files_is_deleted_with_every_entity_it_brought, Loaded_Pair) {
    BOOST_TEST_REQUIRE(load(false, true));
    Ifc_File_Node* first = model.files.first_file();
    const Ifc_Project* project = first->find_project();
    BOOST_TEST_REQUIRE(project != nullptr);
    // The id range is copied out now because the project entity is itself deleted below; reading
    // it through the pointer afterwards would touch freed memory.
    const int32_t first_id = project->first_id, last_id = project->last_id;
    // An empty or unset range would let the loop below pass without looking at a single entity.
    BOOST_TEST_REQUIRE(last_id >= first_id);
    BOOST_TEST_REQUIRE(first_id > 0);
    Ifc_File_Node* second = static_cast<Ifc_File_Node*>(first->next_sibling());
    click_check(row(0), Tfrm_revision_list::COL_NONE);
    QTest::mouseClick(window->btn_delete_revision, Qt::LeftButton);
    // The second file's node moves up to be the first one; it is the same node as before, not a
    // new one.
    BOOST_TEST(model.files.first_file() == second);
    BOOST_TEST(window->grid->topLevelItemCount() == 1);
    int left = 0;
    // Each id the first file had brought must now give null, including entities that never had a
    // node in the tree. The range is inclusive at both ends.
    for (int32_t id = first_id; id <= last_id; ++id)
        left += model.entities.at(id) != nullptr ? 1 : 0;
    BOOST_TEST(left == 0);
    BOOST_TEST(second->root != nullptr);
    BOOST_TEST(product_count(model) > 0);
}

BOOST_FIXTURE_TEST_CASE(renaming_the_project_shows_in_the_location_rows_of_its_elements, Loaded_Pair) {
    BOOST_TEST_REQUIRE(load(false));
    Ifc_File_Node* file = model.files.first_file();
    Ifc_Tree_Node* element = nullptr;
    // The search starts after the root, so the project's own node is not taken, and stops at the
    // first product whose location row already has a text. Only such a row can show that the new
    // name has reached it.
    for (Smp_Node* n = file->root->next(); n != nullptr && element == nullptr; n = n->next())
        if (static_cast<Ifc_Tree_Node*>(n)->get_product() != nullptr &&
            !row_text(static_cast<Ifc_Tree_Node*>(n), u" Location", u"Project").empty())
            element = static_cast<Ifc_Tree_Node*>(n);
    BOOST_TEST_REQUIRE(element != nullptr);
    // Taken before the edit, to show later that the typed name did not replace the text in this
    // column.
    const QString shown = row(0)->text(Tfrm_revision_list::COL_NAME);

    const QRect cell =
        window->grid->visualRect(window->grid->indexFromItem(row(0), Tfrm_revision_list::COL_NAME));
    // A single click selects the cell first, then the double click opens the editor, which is
    // found by its type as a child of the grid.
    QTest::mouseClick(window->grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(window->grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    auto* editor = window->grid->findChild<QLineEdit*>();
    BOOST_TEST_REQUIRE(editor != nullptr);
    // The editor opens with text in it, so everything is selected for the typed name to replace it
    // and not be added to it. Return commits the edit.
    editor->selectAll();
    QTest::keyClicks(editor, "Renamed project");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    QApplication::processEvents();

    // The new name is kept with the file node and copied into the rows that show it: the project
    // row of each checked element's location, and the name row of the root. The leading space
    // belongs to the set names and is needed to find them.
    BOOST_TEST(file->user_name.to_utf8() == "Renamed project");
    BOOST_TEST(row_text(element, u" Location", u"Project") == "Renamed project");
    BOOST_TEST(row_text(file->root, u" Element Specific", u"Name") == "Renamed project");
    // The project entity keeps its own name, which the column shows.
    BOOST_TEST(row(0)->text(Tfrm_revision_list::COL_NAME) == shown);
    BOOST_TEST(window->result() == 6);
}

BOOST_FIXTURE_TEST_CASE(with_every_file_unloaded_the_window_does_not_close, Loaded_Pair) {
    BOOST_TEST_REQUIRE(load(true));
    // A row checked for deleting stays checked while files are switched out and in.
    click_check(row(0, 0), Tfrm_revision_list::COL_NONE);
    // The base row's box switches the base and its revision together, so both visible flags are 0
    // below. The row is fetched anew each time because the click remakes the rows.
    click_check(row(0), Tfrm_revision_list::COL_CHECKBOX);
    BOOST_TEST(model.files.first_file()->first_child()->is_marked());
    BOOST_TEST(row(0, 0)->checkState(Tfrm_revision_list::COL_NONE) == Qt::Checked);
    BOOST_TEST(model.files.first_file()->visible == 0);
    BOOST_TEST(static_cast<Ifc_File_Node*>(model.files.first_file()->first_child())->visible == 0);
    BOOST_TEST(!window->btn_close->isEnabled());
    // Escape would normally reject a dialog. It must be held back just like the disabled close
    // button, or the window could be left with nothing loaded.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QApplication::processEvents();
    BOOST_TEST(window->isVisible());
    picture("revision_list_unloaded.png");

    // Switching the file back in enables closing again, which shows that the lock follows the
    // loaded state and is not permanent.
    click_check(row(0), Tfrm_revision_list::COL_CHECKBOX);
    BOOST_TEST(model.files.first_file()->visible == 1);
    BOOST_TEST(window->btn_close->isEnabled());
    QTest::mouseClick(window->btn_close, Qt::LeftButton);
    BOOST_TEST(!window->isVisible());
    BOOST_TEST(window->result() == 6);
}

// The view still reads the row it clicked once the window's handler returns (the optimised build
// crashed there): the rows are made again only after the click is done with, both for the loaded
// box and for the deleting box beside it.
BOOST_FIXTURE_TEST_CASE(a_click_on_a_check_box_leaves_the_clicked_row_alive_until_the_click_is_done,
                        Loaded_Pair) {
    BOOST_TEST_REQUIRE(load(true));
    // The first pass switches the file out, the second switches it in, so both directions of the
    // click are covered.
    for (int pass = 0; pass < 2; ++pass) {
        BOOST_TEST_CONTEXT("pass " << pass) {
            QTreeWidgetItem* clicked = row(0);
            // The mark is stored on the item itself. An equal address alone would prove little,
            // since a new item could be given the memory of a deleted one; address and mark
            // together show that it is still the same row.
            clicked->setData(Tfrm_revision_list::COL_DATE, Qt::UserRole, QStringLiteral("clicked"));
            click_check(clicked, Tfrm_revision_list::COL_CHECKBOX, false);
            // The model has already changed while the rows have not: only the remaking of the rows
            // is put off.
            BOOST_TEST(model.files.first_file()->visible == (pass == 0 ? 0 : 1));
            BOOST_TEST_REQUIRE((row(0) == clicked));
            BOOST_TEST((row(0)->data(Tfrm_revision_list::COL_DATE, Qt::UserRole).toString() == "clicked"));
            QApplication::processEvents();
            // The queued work has now run. The missing mark proves that the row was made again,
            // and the new row must show the state the model took from the click.
            BOOST_TEST(row(0)->data(Tfrm_revision_list::COL_DATE, Qt::UserRole).isNull());
            BOOST_TEST((row(0)->checkState(Tfrm_revision_list::COL_CHECKBOX) ==
                        (pass == 0 ? Qt::Unchecked : Qt::Checked)));
        }
    }
}

BOOST_FIXTURE_TEST_CASE(two_revisions_compared_mark_every_version_of_the_columns, Column_Revisions) {
    BOOST_TEST_REQUIRE(load(model, {"rev1.ifc", "rev2.ifc"}));
    // Each version is compared with the nearest one before it, not with the base. R returns to its
    // first shape in the second revision and still counts as changed there, while C, deleted in
    // the first, comes back as added. G is added in 1 and deleted in 2, hence 4 | 2 = 6. D is
    // missing at position 1 because an unchanged product is not kept in a revision.
    const std::vector<Column_State> expected = {
        {"A", 0, 1, 0, 0},     {"B", 0, gold, 0, 0}, {"B", 1, gnew, 1, 0}, {"C", 0, 2, 0, 1},
        {"C", 2, 4, 2, 0},     {"D", 0, 128, 0, 0},  {"D", 2, 256, 2, 0},  {"E", 0, 2, 0, 1},
        {"F", 1, 4, 1, 0},     {"G", 1, 6, 1, 2},    {"H", 2, 4, 2, 0},    {"K", 0, gold, 0, 0},
        {"K", 1, gboth, 1, 0}, {"K", 2, gnew, 2, 0}, {"M", 1, 4, 1, 0},    {"R", 0, gold, 0, 0},
        {"R", 1, gboth, 1, 0}, {"R", 2, gnew, 2, 0}, {"X", 0, 2, 0, 2}};
    const std::vector<Column_State> seen = column_states(model);
    BOOST_TEST(seen == expected, boost::test_tools::per_element());
    // The states could be right while the links between versions are broken, so the chains are
    // checked separately.
    BOOST_TEST(chains_and_ids_hold(model));
}

// Deleting a revision through the window leaves the model that loading the base with the
// remaining revisions gives, with the later revision numbered down.
BOOST_AUTO_TEST_CASE(deleting_any_revision_leaves_the_model_of_the_revisions_that_remain) {
    struct Case {
        // Index of the revision's row under the base file, counted from 0: row 0 is revision 1.
        int row;
        const char* kept;
        std::vector<Column_State> expected;
    };
    // Without the first revision, the B, F and M it brought now belong to the one that stays, G
    // disappears, and C and R match the base again, so both fall back to state 1. Without the
    // second, D and X fall back to 1, H disappears, G is only added, and K and R lose their middle
    // version.
    const std::vector<Case> cases = {
        {0,
         "rev2.ifc",
         {{"A", 0, 1, 0, 0},
          {"B", 0, gold, 0, 0},
          {"B", 1, gnew, 1, 0},
          {"C", 0, 1, 0, 0},
          {"D", 0, 128, 0, 0},
          {"D", 1, 256, 1, 0},
          {"E", 0, 2, 0, 1},
          {"F", 1, 4, 1, 0},
          {"H", 1, 4, 1, 0},
          {"K", 0, gold, 0, 0},
          {"K", 1, gnew, 1, 0},
          {"M", 1, 4, 1, 0},
          {"R", 0, 1, 0, 0},
          {"X", 0, 2, 0, 1}}},
        {1,
         "rev1.ifc",
         {{"A", 0, 1, 0, 0},
          {"B", 0, gold, 0, 0},
          {"B", 1, gnew, 1, 0},
          {"C", 0, 2, 0, 1},
          {"D", 0, 1, 0, 0},
          {"E", 0, 2, 0, 1},
          {"F", 1, 4, 1, 0},
          {"G", 1, 4, 1, 0},
          {"K", 0, gold, 0, 0},
          {"K", 1, gnew, 1, 0},
          {"M", 1, 4, 1, 0},
          {"R", 0, gold, 0, 0},
          {"R", 1, gnew, 1, 0},
          {"X", 0, 1, 0, 0}}},
    };
    for (const Case& c : cases) {
        BOOST_TEST_CONTEXT("deleting revision " << c.row + 1) {
            // A fresh fixture for each case, because the deletion changes the model for good.
            Column_Revisions f;
            BOOST_TEST_REQUIRE(f.load(f.model, {"rev1.ifc", "rev2.ifc"}));
            f.open_window();
            if (c.row == 0) f.picture("revision_list_three_records.png");
            const int products_before = product_count(f.model);
            f.history.push(new Ifc_Undo_Show_Hide_Tnode(0, u"step"));
            f.select(f.row(0, c.row));
            f.click_check(f.row(0, c.row));
            QTest::mouseClick(f.window->btn_delete_revision, Qt::LeftButton);
            QApplication::processEvents();

            BOOST_TEST(!f.history.can_undo());
            // The selection was cleared while the product count was still the full one, so before
            // any node was removed.
            BOOST_TEST(f.products_when_selection_cleared == products_before);
            BOOST_TEST(f.refreshes > 0);
            BOOST_TEST(f.window->result() == 6);
            BOOST_TEST_REQUIRE(f.row(0)->childCount() == 1);
            // The remaining revision is number 1 in both cases; when the first one is deleted, the
            // second moves down to take its place.
            BOOST_TEST(f.row(0, 0)->text(Tfrm_revision_list::COL_REVISION).toStdString() == "1");
            BOOST_TEST(f.row(0, 0)->text(Tfrm_revision_list::COL_FILENAME).toStdString() == c.kept);
            const std::vector<Column_State> seen = column_states(f.model);
            BOOST_TEST(seen == c.expected, boost::test_tools::per_element());
            BOOST_TEST(chains_and_ids_hold(f.model));
            // The model tree keeps two files: the base and what is left of its revisions.
            BOOST_TEST(nodes_of_type(f.model, IfcProject).size() == 2u);
            // The upper storey's column stands on that storey in the revision that is left.
            Ifc_Tree_Node* revision_root =
                f.model.files.first_file()->first_child() != nullptr
                    ? static_cast<Ifc_File_Node*>(f.model.files.first_file()->first_child())->root
                    : nullptr;
            BOOST_TEST_REQUIRE(revision_root != nullptr);
            std::string storey_of_m;
            // The end is the node after the last descendant, or null when the tree closes the
            // model; both stop the walk. If M were missing or had no storey above it, the name
            // would stay empty and the check below would fail.
            for (Smp_Node* n = revision_root; n != nullptr && n != revision_root->last_descendant()->next();
                 n = n->next())
                if (auto* node = static_cast<Ifc_Tree_Node*>(n);
                    node->type_code == IfcColumn && UnicodeString(node->get_name()).to_utf8() == "M")
                    if (Ifc_Tree_Node* storey = node->find_ancestor_of_type(IfcBuildingStorey))
                        storey_of_m = UnicodeString(storey->get_name()).to_utf8();
            BOOST_TEST(storey_of_m == "First floor");

            // A second model, loaded straight from the base and the kept revision, is compared
            // with what the deletion left. This ties the table to what loading really gives.
            Ifc_Tree direct;
            BOOST_TEST_REQUIRE(f.load(direct, {c.kept}));
            const std::vector<Column_State> loaded = column_states(direct);
            BOOST_TEST(seen == loaded, boost::test_tools::per_element());
            if (c.row == 0) f.picture("revision_list_middle_deleted.png");
        }
    }
}

BOOST_FIXTURE_TEST_CASE(only_a_file_with_revisions_cannot_be_deleted, Column_Revisions) {
    BOOST_TEST_REQUIRE(load(model, {"rev1.ifc", "rev2.ifc"}));
    open_window();
    // These item pointers are used only while rows are being selected. After the first check box
    // click they are not touched again.
    const std::vector<std::pair<QTreeWidgetItem*, bool>> rows = {
        {row(0), false}, {row(0, 0), true}, {row(0, 1), true}};
    for (const auto& [item, enabled] : rows) {
        select(item);
        BOOST_TEST(window->btn_delete_revision->isEnabled() == enabled);
    }
    // A checked base file is left; its revisions stay.
    click_check(row(0));
    QTest::mouseClick(window->btn_delete_revision, Qt::LeftButton);
    BOOST_TEST(model.files.first_file()->child_count() == 2);

    // Both revisions checked: both go, and the file is one without revisions again.
    for (Smp_Node* n = model.files.first(); n != nullptr; n = n->next())
        n->set_marked(false);
    window->fill_grid();
    click_check(row(0, 0));
    click_check(row(0, 1));
    QTest::mouseClick(window->btn_delete_revision, Qt::LeftButton);
    BOOST_TEST(model.files.first_file()->child_count() == 0);
    // With the last revision gone the file returns to -1, the number of a file without revisions,
    // and not to 0.
    BOOST_TEST(model.files.first_file()->revision_number == -1);
    BOOST_TEST(row(0)->text(Tfrm_revision_list::COL_REVISION).isEmpty());
    const std::vector<Column_State> seen = column_states(model);
    // The base has eight columns: A, B, C, D, E, K, R and X. F, G, H and M came with revisions and
    // went with them, and each remaining column must be back at state 1.
    BOOST_TEST(seen.size() == 8u);
    for (const Column_State& c : seen)
        BOOST_TEST(c.state == 1, c);
}

// The cell painter of marked products: the colours of the state at the top and the bottom of
// the cell, or nothing painted.
BOOST_AUTO_TEST_CASE(cells_of_marked_products_show_the_colours_of_their_state) {
    struct Case {
        int state;
        bool selected, glass;
        // 0 means the cell was painted, 1 that it was left as it was, which happens for an
        // unmarked product and for a selected cell whatever the state.
        int result;
        QColor top, bottom; // pixels one row inside the cell; invalid for an untouched cell
    };
    const QColor untouched;
    // Where several bits are set, one may decide: 4 | 16 gives the same two colours as 4 alone.
    // With 2 | 8 the bottom colour is that of 2 alone and the top one differs.
    const std::vector<Case> cases = {
        {1, false, false, 1, untouched, untouched},
        {4, true, false, 1, untouched, untouched},
        {4, false, false, 0, QColor(181, 202, 255), QColor(137, 166, 254)},
        {4 | 16, false, false, 0, QColor(181, 202, 255), QColor(137, 166, 254)},
        {2, false, false, 0, QColor(255, 193, 193), QColor(254, 151, 151)},
        // Deleted and changed: the change above, the deletion below.
        {2 | 8, false, false, 0, QColor(219, 174, 255), QColor(254, 151, 151)},
        {128, false, false, 0, QColor(255, 218, 166), QColor(254, 193, 107)},
        {64, false, false, 0, QColor(181, 255, 252), QColor(114, 254, 247)},
        {8, false, true, 0, QColor(171, 110, 218).lighter(125), QColor(171, 110, 218)},
    };
    for (const Case& c : cases) {
        BOOST_TEST_CONTEXT("state " << c.state << (c.selected ? " selected" : "")
                                    << (c.glass ? " glass" : "")) {
            Ifc_Product product;
            product.revision_state = static_cast<uint16_t>(c.state);
            QImage image(40, 41, QImage::Format_RGB32);
            // A known background is needed to tell an untouched cell from a painted one: where no
            // colour is expected, the pixel must still be white.
            image.fill(Qt::white);
            QPainter painter(&image);
            BOOST_TEST(draw_change_state_cell(painter, image.rect(), c.selected, c.glass, &product) ==
                       c.result);
            painter.end();
            // The image is 41 rows high, so rows 0 and 40 are its first and last; column 20 keeps
            // clear of the side edges.
            const QColor top = image.pixelColor(20, 0), bottom = image.pixelColor(20, 40);
            // Allows a difference of 3 in each channel, as the colour runs from top to bottom and
            // may not hit its end values exactly. An expected red of 181 accepts 178 to 184.
            auto near = [](const QColor& a, const QColor& b) {
                return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
                       std::abs(a.blue() - b.blue()) <= 3;
            };
            BOOST_TEST(near(top, c.top.isValid() ? c.top : QColor(Qt::white)));
            BOOST_TEST(near(bottom, c.bottom.isValid() ? c.bottom : QColor(Qt::white)));
        }
    }
    // A row without a product is passed as null and must be treated like an unmarked one.
    QImage image(10, 10, QImage::Format_RGB32);
    QPainter painter(&image);
    BOOST_TEST(draw_change_state_cell(painter, image.rect(), false, false, nullptr) == 1);
}

BOOST_AUTO_TEST_SUITE_END()
