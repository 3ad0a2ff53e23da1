// The relation and classification panels over loaded models: a wall's connections and
// classification references as the sample files hold them, small models that show the
// edge cases (ports, repeated partners, reference chains), the cell texts the grids
// show, the rows that select and go to products, links and remembered expansion.
#include "app_test_support.h"
#include "model_test_support.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include "app/relation_panels.h"
#include "controls/Kv_tree_grid.h"
#include "core/Localization.h"
#include "core/ui_services.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_property_sets.h"
#include "model/product/ifc_tree_node.h"
#include "platform/forms/qt_strings.h"
#include "step/generated/ifc_entity_types.h"
#include "step/ifc_file.h"
#include "step/ifc_type_captions.h"
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"

#include <boost/test/unit_test.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Looks the key up in the loaded program texts, so the expected cells below follow whatever
// language is loaded instead of repeating its words.
QString text(const char* key) {
    return to_qstring(program_texts.get(key));
}

// The small building of the repository with extra records before the end of its data.
struct Fixture_Model {
    // Copies the sample building into a temporary file and loads that, so the sample itself stays
    // untouched. The extra records must use record numbers the sample does not have, here from
    // #200 up, and may point at its own, such as #5, #45, #70 and #89. The random part of the name
    // keeps two fixtures from writing to the same file.
    explicit Fixture_Model(const std::string& extra)
        : path(std::filesystem::temp_directory_path() /
               ("tessaline_relations_" + std::to_string(std::random_device{}()) + ".ifc")) {
        std::ifstream in(std::string(TESSALINE_SOURCE_DIR) + "/samples/small_building.ifc", std::ios::binary);
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A STEP file closes its header and its data with the same "ENDSEC;", so the search runs
        // from the end to land inside the data. If the sample could not be read, rfind gives npos
        // and insert throws, which ends the test here rather than with a puzzling model.
        content.insert(content.rfind("ENDSEC;"), extra);
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the next line reads it.
        std::ofstream(path, std::ios::binary) << content;
        model = std::make_unique<Loaded_Model>(path.string());
    }
    // The model goes before the file it was loaded from. The error_code form of remove keeps a
    // failed delete from throwing out of a destructor.
    ~Fixture_Model() {
        model.reset();
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    std::filesystem::path path;
    std::unique_ptr<Loaded_Model> model;
};

// The four grids as the main window sets them up, and what the panels asked of it.
struct Panels {
    // Sizes and prepares the grids first, then builds the panels over them with hooks that record
    // a call instead of acting on a main window. The hooks capture this object's address, so a
    // Panels has to stay where it was constructed.
    Panels() {
        for (KV_tree_grid* grid : {&prop, &location, &classification, &relations}) {
            grid->resize(500, 400);
            init_panel_grid(*grid);
        }
        Relation_Panel_Hooks hooks;
        hooks.clear_selection = [this] { selection.clear(); };
        // Replaces the list with one node, where add_to_selection appends. The recorded order
        // therefore tells which node was selected first and which were added to it.
        hooks.select_only = [this](Ifc_Tree_Node& node) { selection.assign(1, &node); };
        hooks.add_to_selection = [this](Ifc_Tree_Node& node) { selection.push_back(&node); };
        hooks.selection_changed = [this] { ++selection_changes; };
        hooks.go_to_node = [this](Ifc_Tree_Node& node) { gone_to.push_back(&node); };
        hooks.go_to_command = [this] { ++go_to_commands; };
        hooks.open_link = [this](const QString& link) { opened.push_back(link); };
        panels = std::make_unique<Relation_Panels>(prop, location, classification, relations, hooks);
    }
    // The caption and value columns of every data row.
    static std::vector<QString> rows(KV_tree_grid& grid) {
        // Starts after the fixed rows, so the column titles are left out. A row without a value
        // still gets the separator: a relationship heading reads "IfcRelConnectsPathElements | "
        // with nothing behind it. Collapsed children have no row and so do not appear.
        std::vector<QString> out;
        for (int row = grid.FixedRows(); row < grid.RowCount(); ++row)
            out.push_back(grid.GetCellText(1, row) + QStringLiteral(" | ") + grid.GetCellText(2, row));
        return out;
    }
    // Members are destroyed in reverse order, so the grids have to stand before the panels built
    // on them: the panels then go first.
    KV_tree_grid prop, location, classification, relations;
    std::unique_ptr<Relation_Panels> panels;
    // Borrowed pointers into the loaded model's tree; the model has to outlive their use.
    std::vector<Ifc_Tree_Node*> selection;
    int selection_changes = 0;
    std::vector<Ifc_Tree_Node*> gone_to;
    int go_to_commands = 0;
    std::vector<QString> opened;
};

// A product of a loaded model shown in the panels.
struct Shown_Product {
    // Both REQUIRE checks end the test at once, so the panels are not handed a node from a failed
    // load or an unknown GlobalId. The node belongs to the model, which the tests therefore
    // declare before the Shown_Product. The grids are filled when this constructor returns.
    Shown_Product(Loaded_Model& model, const char* global_id) {
        BOOST_TEST_REQUIRE(model.result == model_load_ok);
        node = model.node_of(global_id);
        BOOST_TEST_REQUIRE(node != nullptr);
        panels.panels->show_node(node);
    }
    Ifc_Tree_Node* node = nullptr;
    Panels panels;
};

// An entity without a name gives an empty string, so a comparison fails with a readable value
// instead of reading through null.
QString name_of(const Ifc_Node* entity) {
    return QString::fromUtf16(entity->get_name() ? entity->get_name() : u"");
}

// Builds a product row as Panels::rows() returns it, with the type caption taken from the
// program's own table. A pipe's valve, for instance, becomes the caption of IfcValve, " | " and
// "Valve 1".
QString type_row(int type_code, const char16_t* name) {
    return to_qstring(ifc_type_caption(type_code)) + QStringLiteral(" | ") + QString::fromUtf16(name);
}

constexpr const char* house = "xBimTeam-XbimEssentials/SampleHouse4.ifc";
constexpr const char* revision_1 = "opensourceBIM-TestFiles/compare_by_name_rev_1.ifc";

} // namespace

BOOST_AUTO_TEST_SUITE(relation_panels)

BOOST_AUTO_TEST_CASE(a_wall_of_the_house_lists_the_three_walls_its_path_connections_join) {
    Loaded_Model model(sample_path(house));
    Shown_Product shown(model, "3cUkl32yn9qRSPvBJVyWw5");
    Panels& p = shown.panels;
    // IfcRelConnectsPathElements #83466, #83476 and #83485 relate it to #1752, #2375 and #4705.
    const std::vector<QString> expected = {
        QStringLiteral("IfcRelConnectsPathElements | "),
        type_row(IfcCurtainWall, u"Curtain Wall:Curtain_Wall-Exterior_Glazing:285582"),
        type_row(IfcWall, u"Basic Wall:Wall-Ext_102Bwk-75Ins-100LBlk-12P:285395"),
        type_row(IfcWallStandardCase, u"Basic Wall:Wall-Partn_12P-70MStd-12P:285792"),
    };
    // The three relationships share one heading because they are of one type; below it stands a
    // row for each partner. The per-element comparison names the row that differs.
    BOOST_TEST(Panels::rows(p.relations) == expected, boost::test_tools::per_element());
    BOOST_TEST(p.relations.GetCellText(1, 0) == text("col.Type"));
    BOOST_TEST(p.relations.GetCellText(2, 0) == text("col.Name"));
    // Row 0 holds the column titles, so row 1 is the relationship heading, in bold, and row 2 the
    // first product, in plain type.
    BOOST_TEST((p.relations.GetCellState(1, 1) & gcsBold) != 0);
    BOOST_TEST((p.relations.GetCellState(1, 2) & gcsBold) == 0);
    // The house classifies furniture only: the wall has no classification rows.
    BOOST_TEST(p.classification.getRoot() == nullptr);
    // With no root the grid has no node to show, yet row 1 still answers with the "no data" text.
    // Both checks are needed to tell an empty panel from one that was not filled.
    BOOST_TEST(p.classification.GetCellText(1, 1) == text("txt_no_data"));
}

// A relationship's type is one long word the grid cannot break: cut by a narrow column, it
// shows whole in the hint under the mouse, and a caption with room shows none.
BOOST_AUTO_TEST_CASE(a_relationship_caption_cut_by_its_column_shows_whole_under_the_mouse) {
    Loaded_Model model(sample_path(house));
    Shown_Product shown(model, "3cUkl32yn9qRSPvBJVyWw5");
    KV_tree_grid& grid = shown.panels.relations;
    const QString caption = QStringLiteral("IfcRelConnectsPathElements");
    BOOST_TEST_REQUIRE(grid.GetCellText(1, 1) == caption);
    // Narrower than the long caption needs, so the cell cuts it and the hint has something to add.
    grid.setColWidths(1, 90);
    grid.show();
    BOOST_REQUIRE(QTest::qWaitForWindowExposed(&grid));
    KV_HintWindow* hint = KV_common_grid::hint_window();
    BOOST_TEST_REQUIRE(hint != nullptr);
    QTest::mouseMove(grid.viewport(), grid.CellRect(1, 1).center());
    // Checked straight after the move without waiting, so the hint has to come up while the mouse
    // move itself is handled.
    BOOST_TEST_REQUIRE(hint->isVisible());
    BOOST_TEST(hint->text() == caption);
    // The window must be wider than the text measured in its own font, or the hint would cut the
    // caption just as the cell does.
    BOOST_TEST(hint->width() > QFontMetrics(hint->font()).horizontalAdvance(caption));
    // Given room, the same caption shows whole in its cell and needs no hint.
    grid.setColWidths(1, 400);
    QTest::mouseMove(grid.viewport(), grid.CellRect(1, 1).center() + QPoint(2, 0));
    BOOST_TEST(!hint->isVisible());
    // No real mouse movement leaves the grid before it is destroyed, so the viewport is told by
    // hand that the mouse is gone.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(grid.viewport(), &leave);
}

// Calls the grid's select handler directly with the new row number. Row 1 is the heading and
// stands for its three products, row 3 is one product, and row 0 is the title row, which stands
// for nothing.
BOOST_AUTO_TEST_CASE(choosing_a_relations_row_selects_the_wall_and_the_products_of_the_row) {
    Loaded_Model model(sample_path(house));
    Shown_Product shown(model, "3cUkl32yn9qRSPvBJVyWw5");
    Ifc_Tree_Node* wall = shown.node;
    Panels& p = shown.panels;
    GridSelectCell group_row;
    group_row.newRow = 1;
    p.panels->grid_relations_select_cell_ex(group_row);
    // The shown wall plus its three partners. The wall has to come first, since the partners are
    // added to it.
    BOOST_TEST_REQUIRE(p.selection.size() == 4u);
    BOOST_TEST(p.selection[0] == wall);
    for (std::size_t i = 1; i < p.selection.size(); ++i)
        BOOST_TEST(p.selection[i]->get_product() != nullptr);
    GridSelectCell one_row;
    one_row.newRow = 3;
    p.panels->grid_relations_select_cell_ex(one_row);
    BOOST_TEST_REQUIRE(p.selection.size() == 2u);
    BOOST_TEST(name_of(p.selection[1]->entity) ==
               QStringLiteral("Basic Wall:Wall-Ext_102Bwk-75Ins-100LBlk-12P:285395"));
    GridSelectCell header;
    header.newRow = 0;
    // The title row empties the selection, the wall included, and still reports a change: that
    // makes the third report after the two rows above.
    p.panels->grid_relations_select_cell_ex(header);
    BOOST_TEST(p.selection.empty());
    BOOST_TEST(p.selection_changes == 3);
}

BOOST_AUTO_TEST_CASE(a_double_click_goes_to_the_product_of_the_row_or_runs_the_go_to_command) {
    Loaded_Model model(sample_path(house));
    Shown_Product shown(model, "3cUkl32yn9qRSPvBJVyWw5");
    Panels& p = shown.panels;
    p.relations.show();
    // Row 2 is the curtain wall, a row with a product, so the double click goes to that product's
    // node.
    p.relations.select_node(p.relations.getNode(2), false, false);
    BOOST_TEST(p.panels->select_enabled());
    p.panels->grid_relationsDblClick();
    BOOST_TEST_REQUIRE(p.gone_to.size() == 1u);
    BOOST_TEST(p.gone_to[0]->type_code == IfcCurtainWall);
    // Row 1 is the heading and has no single product to go to. The select command is off for it,
    // and the double click falls back to the general go-to command.
    p.relations.select_node(p.relations.getNode(1), false, false);
    BOOST_TEST(!p.panels->select_enabled());
    p.panels->grid_relationsDblClick();
    BOOST_TEST(p.go_to_commands == 1);
}

BOOST_AUTO_TEST_CASE(the_wall_of_the_revision_sample_shows_its_classification_and_reference) {
    Loaded_Model model(sample_path(revision_1));
    Shown_Product shown(model, "3y2gYcLLxNIxL6h0iiJZcP");
    Panels& p = shown.panels;
    // #519 IFCCLASSIFICATION('www.graphisoft.com','21',$,'ARCHICAD Classification',$,$,$) and
    // #522 IFCCLASSIFICATIONREFERENCE($,'Wall',$,#519,$,$).
    Smp_Node* top = p.classification.getRoot();
    BOOST_TEST_REQUIRE(top != nullptr);
    // One classification with one reference makes one top row. A second top row would mean that
    // the reference was listed beside its classification instead of beneath it.
    BOOST_TEST(top->next_sibling() == nullptr);
    // While collapsed, the row sums up its children: the classification's name as caption, the
    // reference's text as value.
    BOOST_TEST(Panels::rows(p.classification) ==
                   std::vector<QString>{QStringLiteral("ARCHICAD Classification | Wall")},
               boost::test_tools::per_element());
    BOOST_TEST((p.classification.GetCellState(1, 1) & gcsBold) != 0);
    // Expands the whole tree, then forces a redraw so that the rows read below are those of the
    // expanded tree. Attributes given as $ in the file get no row: the reference has an
    // identification but no name, so no name row follows it.
    p.classification.change_all_state(true);
    p.classification.ForceRedraw(true);
    const std::vector<QString> expanded = {
        QStringLiteral("ARCHICAD Classification | Wall"),
        text("txt_name") + QStringLiteral(" | ARCHICAD Classification"),
        text("txt_source") + QStringLiteral(" | www.graphisoft.com"),
        text("txt_edition") + QStringLiteral(" | 21"),
        text("txt_reference") + QStringLiteral(" | Wall"),
        text("txt_identification") + QStringLiteral(" | Wall"),
    };
    BOOST_TEST(Panels::rows(p.classification) == expanded, boost::test_tools::per_element());
    // The sample has no connections.
    BOOST_TEST(p.relations.getRoot() == nullptr);
    BOOST_TEST(p.relations.GetCellText(1, 1) == text("txt_no_data"));
}

BOOST_AUTO_TEST_CASE(a_connected_port_lists_the_valve_under_its_port_direction) {
    // The way from pipe to valve runs over four records: #304 gives the pipe its port #302, #306
    // joins that to port #303, and #305 says that #303 belongs to the valve. #307 places both
    // products in the building's structure. The pipe's port is a source and the valve's a sink, so
    // the row above the valve reads sink.
    Fixture_Model f(R"(#300=IFCPIPESEGMENT('2Xj8ZrZ0nB8fKq2b8d0030',#5,'Pipe 1',$,$,$,$,$,.RIGIDSEGMENT.);
#301=IFCVALVE('2Xj8ZrZ0nB8fKq2b8d0031',#5,'Valve 1',$,$,$,$,$,.ISOLATING.);
#302=IFCDISTRIBUTIONPORT('2Xj8ZrZ0nB8fKq2b8d0032',#5,'Pipe port',$,$,$,$,.SOURCE.,.PIPE.,$);
#303=IFCDISTRIBUTIONPORT('2Xj8ZrZ0nB8fKq2b8d0033',#5,'Valve port',$,$,$,$,.SINK.,.PIPE.,$);
#304=IFCRELCONNECTSPORTTOELEMENT('2Xj8ZrZ0nB8fKq2b8d0034',#5,$,$,#302,#300);
#305=IFCRELCONNECTSPORTTOELEMENT('2Xj8ZrZ0nB8fKq2b8d0035',#5,$,$,#303,#301);
#306=IFCRELCONNECTSPORTS('2Xj8ZrZ0nB8fKq2b8d0036',#5,$,$,#302,#303,$);
#307=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0037',#5,$,$,(#300,#301),#45);
)");
    Shown_Product shown(*f.model, "2Xj8ZrZ0nB8fKq2b8d0030");
    Panels& p = shown.panels;
    const std::vector<QString> expected = {
        QStringLiteral("IfcRelConnectsPortToElement | "),
        text("txt_sink") + QStringLiteral(" \u25BA | "),
        type_row(IfcValve, u"Valve 1"),
    };
    BOOST_TEST(Panels::rows(p.relations) == expected, boost::test_tools::per_element());
}

BOOST_AUTO_TEST_CASE(a_partner_repeated_in_one_list_shows_once_and_again_from_the_other_list) {
    // #400 and #401 both relate #70 to #89, so the second adds nothing, neither a row nor a
    // heading of its own type. #402 relates them the other way round. Seen from the wall that is
    // the other list, so the slab appears once more.
    Fixture_Model f(R"(#400=IFCRELCONNECTSELEMENTS('2Xj8ZrZ0nB8fKq2b8d0040',#5,$,$,$,#70,#89);
#401=IFCRELCONNECTSPATHELEMENTS('2Xj8ZrZ0nB8fKq2b8d0041',#5,$,$,$,#70,#89,(),(),.ATSTART.,.ATEND.);
#402=IFCRELCONNECTSELEMENTS('2Xj8ZrZ0nB8fKq2b8d0042',#5,$,$,$,#89,#70);
)");
    Shown_Product shown(*f.model, "2Xj8ZrZ0nB8fKq2b8d0008");
    Panels& p = shown.panels;
    const std::vector<QString> expected = {
        QStringLiteral("IfcRelConnectsElements | "),
        type_row(IfcSlab, u"Floor slab"),
        type_row(IfcSlab, u"Floor slab"),
    };
    BOOST_TEST(Panels::rows(p.relations) == expected, boost::test_tools::per_element());
}

BOOST_AUTO_TEST_CASE(references_of_one_classification_share_its_row_and_a_chain_nests_from_the_outermost) {
    // #202 refers to #201, which refers to the classification #200, while #203 refers to #200
    // directly. The wall is tied to #202 and #203 alone, so #201 has to be found by following the
    // chain upwards.
    Fixture_Model f(R"(#200=IFCCLASSIFICATION('Src','2',$,'Uniclass',$,'http://example.org/uniclass',$);
#201=IFCCLASSIFICATIONREFERENCE($,'Ss_25','Wall systems',#200,$,$);
#202=IFCCLASSIFICATIONREFERENCE('..\docs\wall.pdf','Ss_25_10','Framed walls',#201,$,$);
#203=IFCCLASSIFICATIONREFERENCE($,'EF_25',$,#200,$,$);
#204=IFCRELASSOCIATESCLASSIFICATION('2Xj8ZrZ0nB8fKq2b8d0020',#5,$,$,(#70),#202);
#205=IFCRELASSOCIATESCLASSIFICATION('2Xj8ZrZ0nB8fKq2b8d0021',#5,$,$,(#70),#203);
)");
    Shown_Product shown(*f.model, "2Xj8ZrZ0nB8fKq2b8d0008");
    Panels& p = shown.panels;
    p.classification.change_all_state(true);
    p.classification.ForceRedraw(true);
    const QString reference = text("txt_reference");
    // A reference shows its identification and name joined by a space; EF_25 has no name, so it
    // gets neither a trailing space nor a name row. In the heading the references stand one to a
    // line, with the outer Ss_25 before the Ss_25_10 it contains.
    const std::vector<QString> expected = {
        QStringLiteral("Uniclass | Ss_25 Wall systems\nSs_25_10 Framed walls\nEF_25"),
        text("txt_name") + QStringLiteral(" | Uniclass"),
        text("txt_source") + QStringLiteral(" | Src"),
        text("txt_edition") + QStringLiteral(" | 2"),
        text("txt_location") + QStringLiteral(" | http://example.org/uniclass"),
        reference + QStringLiteral(" | Ss_25 Wall systems"),
        text("txt_identification") + QStringLiteral(" | Ss_25"),
        text("txt_name") + QStringLiteral(" | Wall systems"),
        reference + QStringLiteral(" | Ss_25_10 Framed walls"),
        text("txt_identification") + QStringLiteral(" | Ss_25_10"),
        text("txt_name") + QStringLiteral(" | Framed walls"),
        text("txt_location") + QStringLiteral(" | ..\\docs\\wall.pdf"),
        reference + QStringLiteral(" | EF_25"),
        text("txt_identification") + QStringLiteral(" | EF_25"),
    };
    BOOST_TEST(Panels::rows(p.classification) == expected, boost::test_tools::per_element());
    // Addresses and relative paths are links.
    BOOST_TEST((p.classification.GetCellState(2, 5) & gcsLink) != 0);
    // Counted from 1, as row 0 holds the titles: row 5 is the classification's web location, row
    // 12 the path of the framed walls' document, and row 3 the source "Src", which is plain text
    // and so no link.
    BOOST_TEST((p.classification.GetCellState(2, 12) & gcsLink) != 0);
    BOOST_TEST((p.classification.GetCellState(2, 3) & gcsLink) == 0);
}

BOOST_AUTO_TEST_CASE(relative_links_open_beside_the_model_file_and_others_as_they_are) {
    Fixture_Model f(R"(#200=IFCCLASSIFICATION('Src','2',$,'Uniclass',$,$,$);
#201=IFCCLASSIFICATIONREFERENCE('..\docs\wall.pdf','Ss_25','Wall systems',#200,$,$);
#204=IFCRELASSOCIATESCLASSIFICATION('2Xj8ZrZ0nB8fKq2b8d0020',#5,$,$,(#70),#201);
)");
    Shown_Product shown(*f.model, "2Xj8ZrZ0nB8fKq2b8d0008");
    Ifc_Tree_Node* wall = shown.node;
    Ifc_Project* project = wall->find_project();
    BOOST_TEST_REQUIRE(project != nullptr);
    // A local record stands in for the project's file, since the folder of its path is what
    // relative links are resolved against. It is destroyed before the model, so the project must
    // not point at it when the test ends.
    Project_File_Header header;
    header.path = u"/data/models/house.ifc";
    project->file = &header;
    Panels& p = shown.panels;
    // Shown_Product showed the wall before the project had this path, so the wall is shown again
    // with it.
    p.panels->show_node(wall);
    for (const char* link : {"..\\docs\\wall.pdf", "/docs/wall.pdf", "\\docs\\wall.pdf",
                             "https://example.org/a b", "mailto:someone@example.org", "//server/share/a.pdf"})
        p.panels->grid_classification_link_click(QString::fromUtf8(link));
    // From /data/models, "..\docs" climbs to /data/docs. A single leading slash or backslash still
    // counts as relative and stays below /data/models. Two slashes, or a scheme such as https or
    // mailto, leave the link as it came, the blank in "a b" included.
    const std::vector<QString> expected = {
        QStringLiteral("/data/docs/wall.pdf"),        QStringLiteral("/data/models/docs/wall.pdf"),
        QStringLiteral("/data/models/docs/wall.pdf"), QStringLiteral("https://example.org/a b"),
        QStringLiteral("mailto:someone@example.org"), QStringLiteral("//server/share/a.pdf"),
    };
    BOOST_TEST(p.opened == expected, boost::test_tools::per_element());
    // Takes the project off the local record and sets up the last case: without a model file there
    // is no folder to start from, so a relative link opens nothing.
    project->file = nullptr;
    p.opened.clear();
    p.panels->grid_classification_link_click(QStringLiteral("..\\docs\\wall.pdf"));
    BOOST_TEST(p.opened.empty());
}

BOOST_AUTO_TEST_CASE(a_reference_chain_that_returns_to_itself_ends_under_the_undefined_classification) {
    // #206 refers to #207 and #207 back to #206. From #206 the walk reaches #207, meets #206 again
    // and has to stop there, or it would not end. No classification was found on the way, so the
    // undefined caption heads the row, with X2 above X1 as the outer one.
    Fixture_Model f(R"(#206=IFCCLASSIFICATIONREFERENCE($,'X1',$,#207,$,$);
#207=IFCCLASSIFICATIONREFERENCE($,'X2',$,#206,$,$);
#208=IFCRELASSOCIATESCLASSIFICATION('2Xj8ZrZ0nB8fKq2b8d0022',#5,$,$,(#89),#206);
)");
    Shown_Product shown(*f.model, "2Xj8ZrZ0nB8fKq2b8d0009");
    Panels& p = shown.panels;
    BOOST_TEST(Panels::rows(p.classification) ==
                   std::vector<QString>{text("txt_classification_undefined") + QStringLiteral(" | X2\nX1")},
               boost::test_tools::per_element());
}

BOOST_AUTO_TEST_CASE(an_expanded_classification_row_stays_expanded_when_the_object_is_shown_again) {
    Loaded_Model model(sample_path(revision_1));
    BOOST_TEST_REQUIRE(model.result == model_load_ok);
    Ifc_Tree_Node* wall = model.node_of("3y2gYcLLxNIxL6h0iiJZcP");
    Ifc_Tree_Node* other = model.node_of("3hZhkDj$UmHhSlw2aRT$0Y");
    BOOST_TEST_REQUIRE(wall != nullptr);
    BOOST_TEST_REQUIRE(other != nullptr);
    Panels p;
    p.panels->show_node(wall);
    // Expanded through the grid's event, as a user's click would be. The size check shows that the
    // panels took note of it.
    p.classification.expandWithEvent(p.classification.getRoot(), true);
    BOOST_TEST(p.panels->classification_states().size() == 1u);
    // Another object in between replaces the rows, so the expansion seen afterwards comes from the
    // remembered state.
    p.panels->show_node(other);
    p.panels->show_node(wall);
    BOOST_TEST_REQUIRE(p.classification.getRoot() != nullptr);
    BOOST_TEST(p.classification.getRoot()->is_expanded());
    // The titles and the collapsed heading make two rows; more than two means that the children
    // are listed as well.
    BOOST_TEST(p.classification.RowCount() > 2);
    // clear() forgets the remembered states too, so the same wall comes back collapsed.
    p.panels->clear();
    BOOST_TEST(p.panels->classification_states().size() == 0u);
    p.panels->show_node(wall);
    BOOST_TEST(!p.classification.getRoot()->is_expanded());
}

BOOST_AUTO_TEST_CASE(a_property_set_expanded_on_one_wall_shows_expanded_on_the_next) {
    Loaded_Model model(sample_path(revision_1));
    BOOST_TEST_REQUIRE(model.result == model_load_ok);
    Ifc_Tree_Node* first = model.node_of("3y2gYcLLxNIxL6h0iiJZcP");
    Ifc_Tree_Node* second = model.node_of("3hZhkDj$UmHhSlw2aRT$0Y");
    BOOST_TEST_REQUIRE(first != nullptr);
    BOOST_TEST_REQUIRE(second != nullptr);
    Ifc_Tree_Node* first_set = first->find_property_set(u"Pset_WallCommon");
    Ifc_Tree_Node* second_set = second->find_property_set(u"Pset_WallCommon");
    BOOST_TEST_REQUIRE(first_set != nullptr);
    BOOST_TEST_REQUIRE(second_set != nullptr);
    Panels p;
    // Just the first wall's sets are put in the grid. The second wall's tree is handled without
    // being shown, which proves that the state is carried over by the set's name and not by its
    // node.
    p.prop.setRoot(first->property_node()->first_child());
    p.prop.expandWithEvent(first_set, true);
    BOOST_TEST(p.panels->property_states().size() == 1u);
    // Collapsed by hand first, so that the expanded state checked below can come from the restore
    // alone.
    second_set->set_expanded(false);
    p.panels->restore_property_expansion(second->property_node());
    BOOST_TEST(second_set->is_expanded());
    // Collapsing is remembered as well: after this the restore has to close the second wall's set
    // again.
    p.prop.expandWithEvent(first_set, false);
    p.panels->restore_property_expansion(second->property_node());
    BOOST_TEST(!second_set->is_expanded());
    // The rows are the model's nodes, so the grid lets go of them before it is destroyed.
    p.prop.setRoot(nullptr);
}

BOOST_AUTO_TEST_CASE(computed_sets_are_listed_in_the_location_grid_and_the_others_in_the_property_grid) {
    // Kinds 2 and 3 belong in the location grid; the third set keeps its default kind and goes to
    // the property grid. The sets are declared before the nodes that point at them, so they
    // outlive those nodes.
    Ifc_Property_Set computed;
    computed.type_code = IfcPropertySet;
    computed.kind = 2;
    Ifc_Property_Set changes;
    changes.type_code = IfcPropertySet;
    changes.kind = 3;
    Ifc_Property_Set from_file;
    from_file.type_code = IfcPropertySet;
    auto holder = std::make_unique<Ifc_Tree_Node>();
    // Makes a set node with one row beneath it. The row gets no entity of its own, so the grid's
    // answer for it has to come from the set above.
    auto set_node = [&holder](Ifc_Property_Set& set) {
        auto* node = new Ifc_Tree_Node();
        node->entity = &set;
        holder->add_child(node);
        auto* row = new Ifc_Tree_Node();
        node->add_child(row);
        return std::make_pair(node, row);
    };
    auto [computed_set, computed_row] = set_node(computed);
    auto [changes_set, changes_row] = set_node(changes);
    auto [file_set, file_row] = set_node(from_file);
    Panels p;
    auto listed = [&p](KV_tree_grid& grid, Smp_Node* node) {
        // Starts as false and is passed by reference, so a true result has to come from the
        // handler.
        bool show = false;
        p.panels->grid_prop_node_count(&grid, node, show);
        return show;
    };
    for (Smp_Node* n : {static_cast<Smp_Node*>(computed_set), static_cast<Smp_Node*>(computed_row),
                        static_cast<Smp_Node*>(changes_set), static_cast<Smp_Node*>(changes_row)}) {
        BOOST_TEST(listed(p.location, n));
        BOOST_TEST(!listed(p.prop, n));
    }
    for (Smp_Node* n : {static_cast<Smp_Node*>(file_set), static_cast<Smp_Node*>(file_row)}) {
        BOOST_TEST(listed(p.prop, n));
        BOOST_TEST(!listed(p.location, n));
    }
    // The holder is no set and has no entity, so neither grid may filter it out: hiding it would
    // take the sets below it along.
    BOOST_TEST(listed(p.prop, holder.get()));
    BOOST_TEST(listed(p.location, holder.get()));
}

BOOST_AUTO_TEST_SUITE_END()
