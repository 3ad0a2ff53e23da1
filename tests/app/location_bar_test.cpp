/*
 * Boost tests that drive a location bar over a small hand-built tree and check the path, captions,
 * menus and clicks that result. Each bar test builds a tree and a fixture, calls set_node, then
 * reads the bar's path and buttons; the fixture's callback records the nodes that clicks hand
 * back. Most tests trigger actions or emit menu signals directly, while the narrow-bar test shows
 * a real window and sends mouse clicks. The last two tests need no bar, as they call the static
 * text functions on single nodes.
 */
#include "app_test_support.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include "app/Ifc_location_bar.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_tree_node.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon_widgets.h"
#include "step/generated/ifc_entity_types.h"
#include "trees/lay_tree.h"

#include <boost/test/unit_test.hpp>

#include <memory>

namespace {

// A layer tree: root (kind 0) > building > storey > wall, with a second storey.
struct Layer_Tree {
    // Built top down, since each add needs a parent that already exists. Wall 1 is the storey's
    // first child, and Level 2 stays without children; tests below rely on both.
    Layer_Tree() {
        root = std::make_unique<Lay_Tree_Node>(int16_t{0});
        building = add(root.get(), 169, u"Building A", u"");
        storey = add(building, 741, u"Level 1", u"First floor");
        other = add(building, 741, u"Level 2", u"");
        wall = add(storey, 805, u"Wall 1", u"");
    }
    Lay_Tree_Node* add(Smp_Node* parent, int16_t kind, const char16_t* name, const char16_t* description) {
        auto* node = new Lay_Tree_Node(kind);
        node->text = UnicodeString(name);
        node->description = UnicodeString(description);
        parent->add_child(node);
        return node;
    }
    std::unique_ptr<Lay_Tree_Node> root;
    Lay_Tree_Node* building;
    Lay_Tree_Node* storey;
    Lay_Tree_Node* other;
    Lay_Tree_Node* wall;
};

// Members are built in declaration order, so links and clicked must stay above bar, which uses
// both. The click callback captures this, so a fixture must not be copied or moved.
struct Bar_Fixture {
    Tool_Bar links{QStringLiteral("bar_location"), false};
    std::vector<Smp_Node*> clicked;
    // The second callback answers 7 for every argument, so a test can recognise the value when it
    // arrives as a button's ImageIndex.
    Ifc_Location_Bar bar{links, [this](Smp_Node* n) { clicked.push_back(n); }, [](int) { return 7; }};

    // Hidden buttons are skipped, so a position in this result need not match the index in
    // bar.buttons().
    std::vector<QString> visible_captions() const {
        std::vector<QString> out;
        for (Bar_Item* b : bar.buttons())
            if (b->isVisible()) out.push_back(b->text());
        return out;
    }
};

} // namespace

BOOST_AUTO_TEST_SUITE(location_bar)

BOOST_AUTO_TEST_CASE(the_path_runs_from_the_top_to_the_node_without_an_untyped_root) {
    Layer_Tree t;
    Bar_Fixture f;
    f.bar.set_node(t.storey);
    BOOST_TEST(f.bar.tree_kind() == 1);
    BOOST_REQUIRE(f.bar.path().size() == 2u);
    BOOST_TEST(f.bar.path().front() == t.building);
    // The untyped root gets no button. The closing ">" is there because Level 1 has a child, Wall
    // 1.
    std::vector<QString> expected = {QStringLiteral("Building A"), QStringLiteral("Level 1"),
                                     QStringLiteral(">")};
    BOOST_TEST(f.visible_captions() == expected, boost::test_tools::per_element());
    BOOST_TEST(f.bar.buttons()[0]->ImageIndex == 7);
}

BOOST_AUTO_TEST_CASE(walking_up_keeps_the_path_and_another_branch_rebuilds_it) {
    Layer_Tree t;
    Bar_Fixture f;
    f.bar.set_node(t.wall);
    f.bar.set_node(t.building);
    // Building A already lies on the path to Wall 1, so all three entries stay and only the
    // pressed button moves, to index 0.
    BOOST_TEST(f.bar.path().size() == 3u);
    BOOST_TEST(f.bar.buttons()[0]->Down());
    BOOST_TEST(!f.bar.buttons()[1]->Down());
    BOOST_TEST(!f.bar.buttons()[2]->Down());
    // Level 2 is not on the current path, so the path becomes Building A, Level 2.
    f.bar.set_node(t.other);
    BOOST_TEST(f.bar.path().size() == 2u);
    BOOST_TEST(f.bar.path().back() == t.other);
    // Level 2 has no children: no ">" button.
    BOOST_TEST(f.visible_captions().size() == 2u);
}

BOOST_AUTO_TEST_CASE(clicking_a_path_button_hands_its_node_to_the_window) {
    Layer_Tree t;
    Bar_Fixture f;
    f.bar.set_node(t.wall);
    // Index 1 is the storey, because the path starts with the building at index 0.
    f.bar.buttons()[1]->trigger();
    BOOST_REQUIRE(f.clicked.size() == 1u);
    BOOST_TEST(f.clicked[0] == t.storey);
}

BOOST_AUTO_TEST_CASE(a_long_name_is_shortened_to_35_characters_and_an_ellipsis) {
    Layer_Tree t;
    Bar_Fixture f;
    // The name has 40 characters; the caption keeps the first 35 and adds one ellipsis character,
    // 36 in all.
    t.wall->text = UnicodeString(u"0123456789012345678901234567890123456789");
    f.bar.set_node(t.wall);
    QString caption = f.bar.buttons()[3 - 1]->text();
    BOOST_TEST(caption == QStringLiteral("01234567890123456789012345678901234") + QChar(0x2026));
}

BOOST_AUTO_TEST_CASE(the_drop_down_lists_the_node_and_its_siblings_up_to_1001_entries) {
    Layer_Tree t;
    // With Wall 1 the storey now has 1501 children, 500 more than the menu may list.
    for (int i = 0; i < 1500; ++i)
        t.add(t.storey, 805, u"Extra", u"");
    Bar_Fixture f;
    f.bar.set_node(t.wall);
    QMenu* menu = f.bar.buttons()[2]->DropDownMenu();
    BOOST_REQUIRE(menu);
    // The entries are filled in when the menu is about to show, so emitting the signal fills them
    // without opening a popup.
    emit menu->aboutToShow();
    BOOST_TEST(menu->actions().size() == 1001);
    auto* first = dynamic_cast<Bar_Item*>(menu->actions()[0]);
    BOOST_REQUIRE(first);
    // The node the button stands for is marked as pressed among its siblings.
    BOOST_TEST(first->Down());
    BOOST_TEST(first->text() == QStringLiteral("Wall 1"));
    // Opening it again lists them anew, not twice.
    emit menu->aboutToShow();
    BOOST_TEST(menu->actions().size() == 1001);
}

BOOST_AUTO_TEST_CASE(the_children_button_lists_the_children_of_the_last_node) {
    Layer_Tree t;
    Bar_Fixture f;
    f.bar.set_node(t.building);
    // The path holds only the building, at index 0, so the children button follows at index 1.
    Bar_Item* more = f.bar.buttons()[1];
    BOOST_TEST(more->text() == QStringLiteral(">"));
    BOOST_TEST(more->Tag == 1);
    emit more->DropDownMenu()->aboutToShow();
    QList<QAction*> entries = more->DropDownMenu()->actions();
    BOOST_REQUIRE(entries.size() == 2);
    BOOST_TEST(entries[0]->text() == QStringLiteral("Level 1"));
    BOOST_TEST(entries[1]->text() == QStringLiteral("Level 2"));
}

// A long path in a bar narrower than its buttons (a narrow window, or a scale factor of 2): every
// button stays whole inside the bar, beside the next and not over it, its caption shortened; a
// click on each hands its node over, and the children button at the end still opens its list. A
// bar wide again gives every button its whole caption.
BOOST_AUTO_TEST_CASE(a_path_wider_than_its_bar_shortens_the_captions_and_keeps_each_button_in_reach) {
    Layer_Tree t;
    t.building->text = UnicodeString(u"Building A of the northern campus, block 7");
    t.storey->text = UnicodeString(u"Level 1 above the parking floors, east");
    t.wall->text = UnicodeString(u"Basic Wall:Wall-Ext_102Bwk-75Ins-100LBlk");
    t.add(t.wall, 805, u"Opening", u"");
    // Declared before the fixture so that it is destroyed after it. The tool bar becomes its child
    // but is a member of the fixture, and must leave the window before the window deletes its
    // children.
    QWidget window;
    Bar_Fixture f;
    f.links.setParent(&window);
    f.bar.set_node(t.wall);
    window.resize(1200, 40);
    f.links.setGeometry(0, 0, 1200, f.links.sizeHint().height());
    window.show();
    BOOST_TEST_REQUIRE(QTest::qWaitForWindowExposed(&window));
    const int natural = f.links.sizeHint().width();
    // The captions must fit in 1200 pixels, or the last check, at that width, could not expect
    // whole captions.
    BOOST_TEST_REQUIRE(natural < 1200);
    for (int width : {natural - 60, 420, 300}) {
        f.links.resize(width, f.links.height());
        // Lets pending layout work run before any geometry is read.
        QApplication::processEvents();
        std::vector<Ribbon_Button*> shown;
        for (Bar_Item* item : f.bar.buttons())
            if (item->isVisible()) shown.push_back(f.links.button_of(item));
        // Three path buttons and the children button, which appears because the wall was given a
        // child.
        BOOST_TEST_REQUIRE(shown.size() == 4u, width);
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const QRect r = shown[i]->geometry();
            // QRect::right() is left + width - 1, so a button ending flush with a 300 pixel bar
            // has right() 299 and passes.
            BOOST_TEST((r.left() >= 0 && r.right() < width), i << " at " << width << ": " << r);
            if (i > 0) BOOST_TEST(r.left() > shown[i - 1]->geometry().right(), i << " at " << width);
            // Finds a button covered by another widget, which comparing rectangles with its
            // neighbour alone could miss.
            BOOST_TEST(f.links.childAt(r.center()) == shown[i], i << " at " << width);
        }
        // The path buttons hand their nodes over where they are clicked.
        f.clicked.clear();
        // Stops before the last button, which opens a menu and hands over no node.
        for (std::size_t i = 0; i + 1 < shown.size(); ++i)
            QTest::mouseClick(shown[i], Qt::LeftButton, {}, QPoint(6, shown[i]->height() / 2));
        BOOST_TEST((f.clicked == std::vector<Smp_Node*>{t.building, t.storey, t.wall}), width);
        // The children button opens the list of the last node's children.
        Ribbon_Button& more = *shown.back();
        bool listed = false;
        // Queued before the click, because a menu that runs its own event loop would hold
        // mouseClick until it closes. The timer then checks and closes it from inside that loop.
        // Without a popup, listed stays false and the test fails rather than hangs.
        QTimer::singleShot(0, [&listed] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            listed = menu != nullptr && menu->actions().size() == 1 &&
                     menu->actions()[0]->text() == QStringLiteral("Opening");
            if (menu != nullptr) menu->close();
        });
        QTest::mouseClick(&more, Qt::LeftButton, {}, more.rect().center());
        // Gives the timer a chance to fire while listed, which it captures by reference, is still
        // alive.
        QApplication::processEvents();
        BOOST_TEST(listed, width);
    }
    f.links.resize(1200, f.links.height());
    QApplication::processEvents();
    for (Bar_Item* item : f.bar.buttons())
        if (item->isVisible()) {
            Ribbon_Button* b = f.links.button_of(item);
            // A width equal to the size hint shows that nothing is still squeezed from the narrow
            // passes.
            BOOST_TEST(b->width() == b->sizeHint().width(), item->text().toStdString());
        }
}

BOOST_AUTO_TEST_CASE(tips_carry_the_type_the_name_and_the_description) {
    Layer_Tree t;
    Location_Screen_Tip tip = Ifc_Location_Bar::tip_of(*t.storey);
    BOOST_TEST(tip.description == QStringLiteral("Level 1\r\nFirst floor"));
    QString hint = Ifc_Location_Bar::plain_hint(*t.storey);
    BOOST_TEST(hint.endsWith(QStringLiteral("\r\nLevel 1\r\nFirst floor")));
    BOOST_TEST(hint.startsWith(tip.header));
    // Needed beside the check above, since every string starts with an empty one.
    BOOST_TEST(!tip.header.isEmpty());
}

// A project's button names its file: by the file's shown name, else by its path's name; a
// project without a file shows no empty brackets.
BOOST_AUTO_TEST_CASE(a_project_button_names_its_file_and_no_brackets_without_one) {
    struct Case {
        bool has_file;
        std::u16string display_name, path;
        // Null means that the caption must hold no opening bracket at all.
        const char* ends_with;
    };
    // The second row has a file with neither name nor path and still expects no brackets. The
    // third shows the display name winning over the path, and the fourth cuts /models/rev_2.ifc
    // down to rev_2.ifc.
    const Case cases[] = {
        {false, u"", u"", nullptr},
        {true, u"", u"", nullptr},
        {true, u"house.ifc", u"/models/other.ifc", " (house.ifc)"},
        {true, u"", u"/models/rev_2.ifc", " (rev_2.ifc)"},
    };
    for (const Case& c : cases) {
        Project_File_Header header;
        header.display_name = c.display_name;
        header.path = c.path;
        Ifc_Project entity;
        entity.type_code = IfcProject;
        if (c.has_file) entity.file = &header;
        Ifc_Tree_Node project(1, 420);
        project.entity = &entity;
        const QString caption = Ifc_Location_Bar::button_caption(project);
        // Names the failing row in the report, such as "house.ifc|/models/other.ifc".
        BOOST_TEST_CONTEXT(QString::fromStdU16String(c.display_name + u"|" + c.path).toStdString()) {
            BOOST_TEST(!caption.contains(QStringLiteral("()")), caption.toStdString());
            if (c.ends_with != nullptr)
                BOOST_TEST(caption.endsWith(QString::fromUtf8(c.ends_with)), caption.toStdString());
            else
                BOOST_TEST(!caption.contains(QLatin1Char('(')), caption.toStdString());
        }
        // Detaches the local entity before the node is destroyed, so the node's destructor never
        // sees a pointer to it.
        project.entity = nullptr;
    }
}

BOOST_AUTO_TEST_SUITE_END()
