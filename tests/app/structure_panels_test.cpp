// The main window with a sample model installed: the structure tree in every tree kind, the
// property, location, classification and relation panels of a chosen object, and the selection
// kept in step between the structure grid, the 3D view and the location bar - used with the
// mouse as a person does. The cells of the structure grid's edge cases without a model.
#include "app_test_support.h"
#include "ribbon_click_support.h"
#include "x_server_support.h"

#include <QtWidgets/QMenu>

#include "app/Ifc_location_bar.h"
#include "app/Ifc_view_3d.h"
#include "controls/Kv_captionpanel.h"
#include "controls/Kv_tree_grid.h"
#include "core/Kv_localization.h"
#include "core/Localization.h"
#include "core/command_line.h"
#include "core/ifc_config.h"
#include "core/ui_services.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_properties.h"
#include "model/product/ifc_spatial.h"
#include "model/product/ifc_tree_node.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/unicode_string.h"
#include "render/ifc_renderer.h"
#include "step/generated/ifc_entity_types.h"
#include "step/ifc_file.h"
#include "trees/ifc_tree.h"
#include "trees/lay_tree.h"
#include "trees/model_file_loading.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QPaintEvent>
#include <QtGui/QRegion>
#include <QtGui/QStyleHints>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

constexpr const char* sample_house = "xBimTeam-XbimEssentials/SampleHouse4.ifc";
constexpr const char* institute = "opensourceBIM-TestFiles/AC11-Institute-Var-2-IFC.ifc";

// A sample by its path under the samples folder; a path from the root is taken as it stands.
std::string sample(const char* relative) {
    if (relative[0] == '/') return relative;
    return std::string(TESSALINE_SAMPLES_DIR) + "/" + relative;
}

QString utf16(Pooled_Text t) {
    return t != nullptr ? QString::fromUtf16(t) : QString();
}

void load_texts() {
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    set_kv_text_callback(get_program_text);
    for (const char* suffix : {".lang", ".ribbon"})
        BOOST_TEST_REQUIRE(program_texts.load_file(
            UnicodeString::from_utf8(std::string(TESSALINE_LANG_DIR) + "/English" + suffix)));
}

QString text(const char* key) {
    return to_qstring(program_texts.get(key));
}

// The main window on the screen with a sample file installed as the current model, its
// layer trees built as opening a file builds them. Settings live in memory only.
struct Open_Window {
    // opened: the file is opened as the open command opens it, its lists built on the way.
    explicit Open_Window(const char* relative, bool meshes = false, bool opened = false) : scope(ui) {
        const char* argv[] = {"Tessaline", "-ignore_GPU"};
        set_program_arguments(2, argv);
        load_texts();
        settings = std::make_unique<Ifc_Config>(UnicodeString());
        main_config = settings.get();
        window = std::make_unique<Tfrm_ifc_view>();
        window->resize(1280, 800);
        window->show();
        BOOST_TEST_REQUIRE(QTest::qWaitForWindowExposed(window.get()));
        if (opened) {
            BOOST_TEST_REQUIRE(window->open_file(QString::fromStdString(sample(relative)).toStdWString()));
            BOOST_TEST_REQUIRE(window->model() != nullptr);
            QApplication::processEvents();
            return;
        }
        auto tree = std::make_unique<Ifc_Tree>();
        file.path = UnicodeString::from_utf8(sample(relative));
        Model_Load_Options options;
        options.build_meshes = meshes;
        BOOST_TEST_REQUIRE(load_model(*tree, file, options) == model_load_ok);
        auto lay = std::make_unique<Lay_Tree>();
        build_group_trees(tree.get(), lay.get(), false, true);
        window->set_model_tree(std::move(tree), std::move(lay));
        QApplication::processEvents();
    }
    ~Open_Window() {
        window->close_model();
        window.reset();
        main_config = nullptr;
        const char* none[] = {"Tessaline"};
        set_program_arguments(1, none);
    }
    Tfrm_ifc_view& w() { return *window; }
    // The 3D view, once the window's show has laid out the panels and shown it.
    QWidget* wait_for_view() {
        (void)QTest::qWaitFor([&] { return window->view->isVisible(); }, 60000);
        return window->view;
    }
    KV_tree_grid& grid() { return *window->grid; }

    // The structure node of the product with that GlobalId.
    Ifc_Tree_Node* node_of(const char* global_id) {
        for (Smp_Node* n = window->model()->first(); n != nullptr; n = n->next())
            if (auto* node = static_cast<Ifc_Tree_Node*>(n);
                node->get_product() != nullptr && utf16(node->get_global_id()).toStdString() == global_id)
                return node;
        return nullptr;
    }
    // What a cell of the structure grid shows, by column id.
    QString cell(int col_id, int row) { return grid().GetCellText(grid().get_col_nr(col_id), row); }
    // The user presses a ribbon item.
    void press(const char* item) { window->item(item).trigger(); }
    // The user clicks the name cell of the row that shows node (scrolled into view first).
    void click_row_of(const Smp_Node* node, Qt::KeyboardModifiers modifiers = {}) {
        const int row = grid().getRowFromNodesMap(node);
        BOOST_TEST_REQUIRE(row >= grid().FixedRows());
        grid().setTopRow(std::max(grid().FixedRows(), row - 3));
        const QRect r = grid().CellRect(grid().get_col_nr(4), row);
        BOOST_TEST_REQUIRE(!r.isEmpty());
        QTest::mouseClick(grid().viewport(), Qt::LeftButton, modifiers, r.center());
        QApplication::processEvents();
    }
    // Every shown row of a panel grid as "caption | value".
    static std::vector<QString> rows(KV_tree_grid& g) {
        std::vector<QString> out;
        for (int row = g.FixedRows(); row < g.RowCount(); ++row)
            out.push_back(g.GetCellText(1, row) + QStringLiteral(" | ") + g.GetCellText(2, row));
        return out;
    }
    static bool has_row(const std::vector<QString>& rows, const QString& row) {
        return std::find(rows.begin(), rows.end(), row) != rows.end();
    }

    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    Ifc_File file;
    std::unique_ptr<Ifc_Config> settings;
    std::unique_ptr<Tfrm_ifc_view> window;
};

struct Spatial_Row {
    const char* file;
    std::vector<std::string> rows; // "Type Name" of the project, site, building and storeys in order
};
std::ostream& operator<<(std::ostream& os, const Spatial_Row& r) {
    return os << r.file;
}
const Spatial_Row spatial_rows[] = {
    {sample_house,
     {"IfcProject Project Number", "IfcSite Default", "IfcBuilding ", "IfcBuildingStorey Ground Floor",
      "IfcBuildingStorey Roof"}},
    {institute,
     {"IfcProject Projekt Buerogebaeude", "IfcSite Gelaende 0815", "IfcBuilding Buerogebaeude",
      "IfcBuildingStorey Keller", "IfcBuildingStorey Erdgeschoss", "IfcBuildingStorey 1. Obergeschoss",
      "IfcBuildingStorey 2. Obergeschoss", "IfcBuildingStorey Dachgeschoss"}},
};

const char* type_name(int code) {
    switch (code) {
    case IfcProject:
        return "IfcProject";
    case IfcSite:
        return "IfcSite";
    case IfcBuilding:
        return "IfcBuilding";
    case IfcBuildingStorey:
        return "IfcBuildingStorey";
    default:
        return nullptr;
    }
}

struct Kind_Row {
    int kind;
    const char* caption_key;
    int root_count;
    Lay_Tree_Node* Lay_Tree::*root;
    bool children; // the list's children are the top rows
};
std::ostream& operator<<(std::ostream& os, const Kind_Row& r) {
    return os << "tree " << r.kind;
}
const Kind_Row kind_rows[] = {
    {CTT_TYPES, "txt_types", 1, &Lay_Tree::types_root, false},
    {CTT_GROUPS, "txt_groups2", 0, &Lay_Tree::systems_root, false},
    {CTT_SYSTEMS, "txt_systems", 0, &Lay_Tree::systems_root, true},
    {CTT_ZONES, "txt_zones", 0, &Lay_Tree::zones_root, true},
    {CTT_OTHER, "txt_groups2", 0, &Lay_Tree::groups_root, true},
    {CTT_LAYERS, "txt_layers", 1, &Lay_Tree::layers_root, false},
    {CTT_STOREY, "txt_ifc_structure_merged", 0, &Lay_Tree::storeys_root, true},
    {CTT_CLASSIFICATIONS, "txt_classifications", 1, &Lay_Tree::classifications_root, false},
    {CTT_ASSOCIATIONS, "txt_associations", 0, nullptr, false},
    {CTT_DOCUMENTS, "txt_documents", 1, &Lay_Tree::documents_root, false},
    {CTT_APPROVALS, "txt_approvals", 1, &Lay_Tree::approvals_root, false},
};

// A storey with one wall in a model measured in feet: its quantities in the project's feet, square
// and cubic feet, a trim width in inches named on the property and a slope in the project's degrees.
constexpr const char* feet_model = R"(ISO-10303-21;
HEADER;
FILE_DESCRIPTION(('ViewDefinition [CoordinationView]'),'2;1');
FILE_NAME('feet.ifc','2026-12-31T00:00:00',(''),(''),'','','');
FILE_SCHEMA(('IFC4'));
ENDSEC;
DATA;
#1=IFCPROJECT('0aaaaaaaaaaaaaaaaaaaa1',$,'Feet',$,$,$,$,(#20),#10);
#2=IFCDIMENSIONALEXPONENTS(1,0,0,0,0,0,0);
#3=IFCDIMENSIONALEXPONENTS(2,0,0,0,0,0,0);
#4=IFCDIMENSIONALEXPONENTS(3,0,0,0,0,0,0);
#5=IFCDIMENSIONALEXPONENTS(0,0,0,0,0,0,0);
#6=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);
#7=IFCSIUNIT(*,.AREAUNIT.,$,.SQUARE_METRE.);
#8=IFCSIUNIT(*,.VOLUMEUNIT.,$,.CUBIC_METRE.);
#9=IFCSIUNIT(*,.PLANEANGLEUNIT.,$,.RADIAN.);
#11=IFCCONVERSIONBASEDUNIT(#2,.LENGTHUNIT.,'FOOT',#12);
#12=IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(0.3048),#6);
#13=IFCCONVERSIONBASEDUNIT(#3,.AREAUNIT.,'SQUARE FOOT',#14);
#14=IFCMEASUREWITHUNIT(IFCAREAMEASURE(0.09290304),#7);
#15=IFCCONVERSIONBASEDUNIT(#4,.VOLUMEUNIT.,'CUBIC FOOT',#16);
#16=IFCMEASUREWITHUNIT(IFCVOLUMEMEASURE(0.028316846592),#8);
#17=IFCCONVERSIONBASEDUNIT(#5,.PLANEANGLEUNIT.,'DEGREE',#18);
#18=IFCMEASUREWITHUNIT(IFCPLANEANGLEMEASURE(0.017453292519943295),#9);
#19=IFCCONVERSIONBASEDUNIT(#2,.LENGTHUNIT.,'inch',#23);
#23=IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(0.0254),#6);
#24=IFCDIMENSIONALEXPONENTS(0,1,0,0,0,0,0);
#25=IFCSIUNIT(*,.MASSUNIT.,.KILO.,.GRAM.);
#26=IFCCONVERSIONBASEDUNIT(#24,.MASSUNIT.,'POUND',#27);
#27=IFCMEASUREWITHUNIT(IFCMASSMEASURE(0.45359237),#25);
#28=IFCSIUNIT(*,.TIMEUNIT.,$,.SECOND.);
#80=IFCDERIVEDUNITELEMENT(#11,1);
#81=IFCDERIVEDUNITELEMENT(#28,-1);
#82=IFCDERIVEDUNIT((#80,#81),.LINEARVELOCITYUNIT.,$);
#83=IFCDERIVEDUNITELEMENT(#26,1);
#84=IFCDERIVEDUNITELEMENT(#15,-1);
#85=IFCDERIVEDUNIT((#83,#84),.MASSDENSITYUNIT.,$);
#86=IFCDERIVEDUNITELEMENT(#13,-1);
#87=IFCDERIVEDUNIT((#83,#86),.AREADENSITYUNIT.,$);
#10=IFCUNITASSIGNMENT((#11,#13,#15,#17,#85));
#20=IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,1.E-05,#21,$);
#21=IFCAXIS2PLACEMENT3D(#22,$,$);
#22=IFCCARTESIANPOINT((0.,0.,0.));
#30=IFCSITE('0aaaaaaaaaaaaaaaaaaaa2',$,'Site',$,$,#31,$,$,.ELEMENT.,$,$,$,$,$);
#31=IFCLOCALPLACEMENT($,#21);
#32=IFCBUILDING('0aaaaaaaaaaaaaaaaaaaa3',$,'Building',$,$,#33,$,$,.ELEMENT.,$,$,$);
#33=IFCLOCALPLACEMENT(#31,#21);
#34=IFCBUILDINGSTOREY('0aaaaaaaaaaaaaaaaaaaa4',$,'Level 1',$,$,#35,$,$,.ELEMENT.,0.);
#35=IFCLOCALPLACEMENT(#33,#21);
#40=IFCRELAGGREGATES('0aaaaaaaaaaaaaaaaaaaa5',$,$,$,#1,(#30));
#41=IFCRELAGGREGATES('0aaaaaaaaaaaaaaaaaaaa6',$,$,$,#30,(#32));
#42=IFCRELAGGREGATES('0aaaaaaaaaaaaaaaaaaaa7',$,$,$,#32,(#34));
#50=IFCWALL('0aaaaaaaaaaaaaaaaaaaa8',$,'Wall in feet',$,$,#51,$,$,$);
#51=IFCLOCALPLACEMENT(#35,#21);
#52=IFCRELCONTAINEDINSPATIALSTRUCTURE('0aaaaaaaaaaaaaaaaaaaa9',$,$,$,(#50),#34);
#60=IFCQUANTITYLENGTH('Length',$,$,10.,$);
#61=IFCQUANTITYAREA('GrossSideArea',$,$,100.,$);
#62=IFCQUANTITYVOLUME('GrossVolume',$,$,50.,$);
#63=IFCELEMENTQUANTITY('0aaaaaaaaaaaaaaaaaaab1',$,'Qto_WallBaseQuantities',$,$,(#60,#61,#62));
#64=IFCRELDEFINESBYPROPERTIES('0aaaaaaaaaaaaaaaaaaab2',$,$,$,(#50),#63);
#70=IFCPROPERTYSINGLEVALUE('Unconnected Height',$,IFCLENGTHMEASURE(10.),$);
#71=IFCPROPERTYSINGLEVALUE('Trim Width',$,IFCLENGTHMEASURE(3.5),#19);
#72=IFCPROPERTYSINGLEVALUE('Slope',$,IFCPLANEANGLEMEASURE(12.5),$);
#75=IFCPROPERTYSINGLEVALUE('Air Speed',$,IFCLINEARVELOCITYMEASURE(2.),#82);
#76=IFCPROPERTYSINGLEVALUE('Density',$,IFCMASSDENSITYMEASURE(30.),$);
#77=IFCPROPERTYSINGLEVALUE('Weight per Area',$,IFCAREADENSITYMEASURE(4.),#87);
#73=IFCPROPERTYSET('0aaaaaaaaaaaaaaaaaaab3',$,'Dimensions',$,(#70,#71,#72,#75,#76,#77));
#74=IFCRELDEFINESBYPROPERTIES('0aaaaaaaaaaaaaaaaaaab4',$,$,$,(#50),#73);
ENDSEC;
END-ISO-10303-21;
)";

// The unit column of each row of the wall in feet: the unit's short symbol, not its name.
struct Unit_Row {
    const char* property;
    const char* unit;
    bool whole = true; // in the unit column at the panel's first width
};
std::ostream& operator<<(std::ostream& os, const Unit_Row& r) {
    return os << r.property;
}
const Unit_Row unit_rows[] = {
    {"Length", "ft"},
    {"Unconnected Height", "ft"},
    {"GrossSideArea", "ft\u00b2"},
    {"GrossVolume", "ft\u00b3"},
    {"Trim Width", "in"},
    {"Slope", "\u00b0"},
    // Derived units of units in feet and pounds, named by the property or by the project.
    {"Air Speed", "ft/s"},
    // The column's first width takes four digits: longer texts than that, like SI ones ("kg/m3"),
    // are cut there.
    {"Density", "lb/ft\u00b3", false},
    {"Weight per Area", "lb/ft\u00b2", false},
};

} // namespace

BOOST_AUTO_TEST_SUITE(structure_panels, *boost::unit_test::precondition(On_X_Server()))

BOOST_DATA_TEST_CASE(the_structure_tree_shows_project_site_building_and_storeys_as_the_file_has_them,
                     bdata::make(spatial_rows), row) {
    Open_Window o(row.file);
    BOOST_TEST(o.w().pnl_name->Caption == text("txt_ifc_structure"));
    o.press("btn_expand_all");
    std::vector<std::string> shown;
    int last_depth = -1;
    for (int r = o.grid().FixedRows(); r < o.grid().RowCount(); ++r) {
        const auto* node = dynamic_cast<const Ifc_Tree_Node*>(o.grid().getNode(r));
        BOOST_TEST_REQUIRE(node != nullptr);
        const char* type = type_name(node->type_code);
        if (type == nullptr) continue;
        shown.push_back(std::string(type) + " " + o.cell(4, r).toStdString());
        // Each level of the spatial structure sits below the one before it; storeys side by side.
        if (node->type_code != IfcBuildingStorey || last_depth < 0) {
            BOOST_TEST(int{node->depth()} > last_depth);
            last_depth = node->depth();
        }
    }
    BOOST_TEST(shown == row.rows, boost::test_tools::per_element());
}

BOOST_AUTO_TEST_CASE(each_tree_kind_fills_the_structure_grid_from_the_layer_trees) {
    Open_Window o(institute);
    Lay_Tree& lay = *o.w().layer_trees();
    for (const Kind_Row& k : kind_rows) {
        BOOST_TEST_CONTEXT(k) {
            main_config->tree = k.kind;
            o.w().fill_structure_grid();
            BOOST_TEST(o.w().pnl_name->Caption == text(k.caption_key));
            BOOST_TEST(o.grid().RootCount() == k.root_count);
            Smp_Node* list = k.root != nullptr ? static_cast<Smp_Node*>(lay.*k.root) : lay.associations.get();
            BOOST_TEST_REQUIRE(list != nullptr);
            Smp_Node* expected = k.children ? list->first_child() : list;
            BOOST_TEST(o.grid().getRoot() == expected);
            // A list with rows shows them; an empty one shows the "no data" row.
            if (expected != nullptr) {
                BOOST_TEST(o.grid().getNode(o.grid().FixedRows()) == expected);
                BOOST_TEST(!o.cell(3, o.grid().FixedRows()).isEmpty());
            } else {
                BOOST_TEST(o.grid().GetCellText(1, o.grid().FixedRows()) == text("txt_no_data"));
            }
        }
    }
    // The types and the storeys lists of this building have rows.
    BOOST_TEST(lay.types_root->first_child() != nullptr);
    int storeys = 0;
    for (Smp_Node* n = lay.storeys_root->first_child(); n != nullptr; n = n->next())
        storeys += static_cast<Lay_Tree_Node*>(n)->kind == IfcBuildingStorey;
    BOOST_TEST(storeys == 5);
    main_config->tree = CTT_NONE;
    o.w().fill_structure_grid();
    BOOST_TEST(o.grid().getRoot() == nullptr);
    BOOST_TEST(o.w().pnl_name->Caption.isEmpty());
}

namespace {

const QString wall_family = QStringLiteral("Basic Wall: Wall-Ext_102Bwk-75Ins-100LBlk-12P");

// The house's outer wall chosen in the expanded structure: the row of its "Family" value in the
// property grid.
int family_row_of_the_wall(Open_Window& o) {
    Ifc_Tree_Node* wall = o.node_of("3cUkl32yn9qRSPvBJVyWw5");
    BOOST_TEST_REQUIRE(wall != nullptr);
    o.press("btn_expand_all");
    o.click_row_of(wall);
    KV_tree_grid& grid = *o.w().grid_prop;
    int row = -1;
    for (int r = grid.FixedRows(); r < grid.RowCount() && row < 0; ++r)
        if (grid.GetCellText(1, r) == QLatin1String("Family") && grid.GetCellText(2, r) == wall_family)
            row = r;
    BOOST_TEST_REQUIRE(row >= 0);
    return row;
}

} // namespace

// A wall's type name runs past a narrow value column of the property panel: the cut text shows
// whole in the hint under the mouse, and with room it needs none.
BOOST_AUTO_TEST_CASE(a_property_value_cut_by_its_column_shows_whole_under_the_mouse) {
    Open_Window o(sample_house);
    KV_tree_grid& grid = *o.w().grid_prop;
    const int row = family_row_of_the_wall(o);
    grid.setColWidths(2, 90);
    grid.setTopRow(row);
    QApplication::processEvents();
    BOOST_TEST_REQUIRE(!grid.CellRect(2, row).isEmpty());
    KV_HintWindow* hint = KV_common_grid::hint_window();
    BOOST_TEST_REQUIRE(hint != nullptr);
    QTest::mouseMove(grid.viewport(), grid.CellRect(2, row).center());
    // The move is the X server's answer to the pointer moved, which a loaded server gives later.
    (void)QTest::qWaitFor([&] { return hint->isVisible(); }, 60000);
    BOOST_TEST_REQUIRE(hint->isVisible());
    BOOST_TEST(hint->text() == wall_family);
    // The pointer itself moved there: the hint over the cell must not take it from the grid,
    // whose leaving would hide the hint as soon as it shows.
    QTest::mouseMove(grid.viewport(), grid.CellRect(1, row).center());
    (void)QTest::qWaitFor([&] { return !hint->isVisible(); }, 60000);
    BOOST_TEST(!hint->isVisible());
    QCursor::setPos(grid.viewport()->mapToGlobal(grid.CellRect(2, row).center()));
    (void)QTest::qWaitFor([&] { return hint->isVisible(); }, 60000);
    BOOST_TEST_REQUIRE(hint->isVisible());
    QTest::qWait(300);
    BOOST_TEST(hint->isVisible());
    // The pointer leaving the hint takes it away.
    QCursor::setPos(grid.viewport()->mapToGlobal(grid.CellRect(1, row).center()));
    (void)QTest::qWaitFor([&] { return !hint->isVisible(); }, 60000);
    BOOST_TEST(!hint->isVisible());
    // A value with room needs none. (The last column fills the panel whatever its width is set
    // to: a short value, not a wider column, is one with room.) The hint is shown first, so that
    // its going shows the move was answered.
    int short_row = -1;
    for (int r = std::max(grid.FixedRows(), row - 3); r <= row + 3 && r < grid.RowCount(); ++r) {
        const qsizetype length = grid.GetCellText(2, r).size();
        if (length > 0 && length <= 8 && (short_row < 0 || length < grid.GetCellText(2, short_row).size()))
            short_row = r;
    }
    BOOST_TEST_REQUIRE(short_row >= 0);
    grid.setTopRow(std::min(row, short_row));
    QApplication::processEvents();
    BOOST_TEST_REQUIRE(!grid.CellRect(2, row).isEmpty());
    BOOST_TEST_REQUIRE(!grid.CellRect(2, short_row).isEmpty());
    QCursor::setPos(grid.viewport()->mapToGlobal(grid.CellRect(2, row).center()));
    (void)QTest::qWaitFor([&] { return hint->isVisible(); }, 60000);
    BOOST_TEST_REQUIRE(hint->isVisible());
    const QString short_text = grid.GetCellText(2, short_row);
    QCursor::setPos(grid.viewport()->mapToGlobal(grid.CellRect(2, short_row).center()));
    (void)QTest::qWaitFor([&] { return !hint->isVisible() || hint->text() == short_text; }, 60000);
    BOOST_TEST(!hint->isVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(grid.viewport(), &leave);
}

// Found by a new user on a model in feet: the unit column showed the unit's name as the file
// gives it ("FOOT", "SQUARE FOOT"), cut at the column's first width. It shows the short symbol,
// whole in its column.
BOOST_DATA_TEST_CASE(a_model_in_feet_shows_each_unit_by_its_short_symbol_whole_in_its_column,
                     bdata::make(unit_rows), row) {
    const QTemporaryDir folder;
    BOOST_TEST_REQUIRE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("feet.ifc"));
    {
        QFile out(path);
        BOOST_TEST_REQUIRE(out.open(QIODevice::WriteOnly));
        out.write(feet_model);
    }
    Open_Window o(path.toStdString().c_str(), false, true);
    Ifc_Tree_Node* wall = o.node_of("0aaaaaaaaaaaaaaaaaaaa8");
    BOOST_TEST_REQUIRE(wall != nullptr);
    o.press("btn_expand_all");
    o.click_row_of(wall);
    KV_tree_grid& grid = *o.w().grid_prop;
    int found = -1;
    for (int r = grid.FixedRows(); r < grid.RowCount() && found < 0; ++r)
        if (grid.GetCellText(1, r) == QString::fromUtf8(row.property)) found = r;
    BOOST_TEST_REQUIRE(found >= 0, row.property << " is listed");
    const QString unit = grid.GetCellText(3, found);
    BOOST_TEST(unit.toStdString() == row.unit);
    // Whole in its column at the panel's first width: the text's width fits the cell's.
    grid.setTopRow(std::max(grid.FixedRows(), found - 1));
    QApplication::processEvents();
    const QRect cell = grid.CellRect(3, found);
    BOOST_TEST_REQUIRE(!cell.isEmpty());
    if (row.whole)
        BOOST_TEST(grid.fontMetrics().horizontalAdvance(unit) + 4 <= cell.width(),
                   "'" << unit.toStdString() << "' in " << cell.width() << " pixels");
    BOOST_TEST(grid.viewport()->rect().contains(cell), "the unit cell lies inside the panel");
    if (std::string_view(row.property) == "GrossSideArea") {
        QDir().mkpath(QStringLiteral("screenshots"));
        o.w().grid_prop->grab().save(QStringLiteral("screenshots/properties_in_feet.png"));
    }
    if (std::string_view(row.property) == "Density") {
        QDir().mkpath(QStringLiteral("screenshots"));
        o.w().grid_prop->grab().save(QStringLiteral("screenshots/derived_units_in_feet.png"));
    }
}

// Found by a new user: a right-click on a panel's grid opened no menu (none of its commands
// applied), so a value could be copied only with the ribbon's Copy. The grids' menu holds Copy,
// which copies the cell the right-click made current.
BOOST_AUTO_TEST_CASE(a_right_click_on_a_property_value_offers_copy_which_copies_that_value) {
    Open_Window o(sample_house);
    KV_tree_grid& grid = *o.w().grid_prop;
    const int row = family_row_of_the_wall(o);
    grid.setTopRow(row);
    // The window the user works in is the active one.
    o.w().activateWindow();
    BOOST_TEST(QTest::qWaitForWindowActive(&o.w()));
    QApplication::processEvents();
    const QPoint at = grid.CellRect(2, row).center();
    BOOST_TEST_REQUIRE(!grid.CellRect(2, row).isEmpty());
    QApplication::clipboard()->setText(QStringLiteral("before"));
    // The right button's press, then the menu request the window system makes of it.
    QTest::mousePress(grid.viewport(), Qt::RightButton, {}, at);
    QTest::mouseRelease(grid.viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, grid.viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid.viewport(), &request);
    QMenu* menu = o.w().popup_grid;
    BOOST_TEST_REQUIRE(menu != nullptr);
    BOOST_TEST_REQUIRE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 60000));
    QAction* copy = nullptr;
    for (QAction* a : menu->actions())
        if (a->objectName() == QLatin1String("btn_copy")) copy = a;
    BOOST_TEST_REQUIRE(copy != nullptr);
    BOOST_TEST(copy->isVisible());
    BOOST_TEST_REQUIRE(copy->isEnabled());
    BOOST_TEST(copy->text().remove(QLatin1Char('&')) == QStringLiteral("Copy"));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(copy).center());
    BOOST_TEST(QTest::qWaitFor([menu] { return !menu->isVisible(); }, 60000));
    BOOST_TEST(QApplication::clipboard()->text().toStdString() == wall_family.toStdString());
}

BOOST_AUTO_TEST_CASE(clicking_a_wall_row_selects_it_in_the_view_and_shows_its_sets_and_quantities) {
    Open_Window o(institute);
    Ifc_Tree_Node* wall = o.node_of("2UZhzWc8v0fA0sfv__WgLn");
    BOOST_TEST_REQUIRE(wall != nullptr);
    o.press("btn_expand_all");
    o.click_row_of(wall);
    // The view's selection is the wall (with what it is made of), the grid's row is current.
    BOOST_TEST(wall->is_selected());
    BOOST_TEST(o.w().renderer().selected_nodes.count(wall) == 1);
    BOOST_TEST(o.grid().get_current_node() == wall);
    BOOST_TEST(o.w().location_bar->current_node() == wall);
    BOOST_TEST(o.w().current_node() == wall);
    BOOST_TEST(o.w().property_entity() == wall->get_product());
    // The property panel: the file's property set and its quantities, with their values; a
    // set's name spans its row.
    const std::vector<QString> props = Open_Window::rows(*o.w().grid_prop);
    BOOST_TEST(Open_Window::has_row(props, QStringLiteral("Pset_WallCommon | Pset_WallCommon")));
    BOOST_TEST(Open_Window::has_row(props, QStringLiteral("BaseQuantities | BaseQuantities")));
    BOOST_TEST(Open_Window::has_row(props, QStringLiteral("IsExternal | Yes")));
    BOOST_TEST(Open_Window::has_row(props, QStringLiteral("ThermalTransmittance | 0.3")));
    bool length = false, width = false, volume = false;
    for (const QString& r : props) {
        const QStringList parts = r.split(QStringLiteral(" | "));
        const double value = QString(parts.value(1)).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
        length |= parts.value(0) == QLatin1String("Length") && std::abs(value - 18) < 1e-9;
        width |= parts.value(0) == QLatin1String("Width") && std::abs(value - 0.3) < 1e-9;
        volume |= parts.value(0) == QLatin1String("NetVolume") && std::abs(value - 9.18) < 1e-9;
    }
    BOOST_TEST(length);
    BOOST_TEST(width);
    BOOST_TEST(volume);
    // The location and the relation panels fill for the same wall.
    BOOST_TEST(o.w().grid_location->getRoot() != nullptr);
    BOOST_TEST(!Open_Window::rows(*o.w().grid_location).empty());
    BOOST_TEST(o.w().grid_relations->getRoot() != nullptr);
    // A click on the header row changes nothing.
    QTest::mouseClick(o.grid().viewport(), Qt::LeftButton, {},
                      o.grid().CellRect(o.grid().get_col_nr(4), 0).center());
    BOOST_TEST(o.w().renderer().selected_nodes.count(wall) == 1);
}

// The texts of a language for one scope; English again after it, as load_texts left them.
struct Language_Texts {
    explicit Language_Texts(const char* language) { load(language); }
    ~Language_Texts() { load("English"); }
    static void load(const char* language) {
        program_texts.clear();
        for (const char* suffix : {".lang", ".ribbon"})
            BOOST_TEST_REQUIRE(program_texts.load_file(
                UnicodeString::from_utf8(std::string(TESSALINE_LANG_DIR) + "/" + language + suffix)));
    }
};

// The sets the program computes, their rows and the changes' values read in the program's
// language, while the names stored in the model (which caches, projects, exports and the
// lookups by name use) stay as they were.
struct Computed_Name_Row {
    const char* language;
    const char* own_set;      // " Element Specific"
    const char* location_set; // " Location"
    const char* project_row;  // its row "Project"
};
std::ostream& operator<<(std::ostream& os, const Computed_Name_Row& r) {
    return os << r.language;
}
const Computed_Name_Row computed_name_rows[] = {
    {"Polski", "Cechy własne elementu", "Położenie", "Projekt"},
    {"English", "Element Specific", "Location", "Project"},
};

BOOST_DATA_TEST_CASE(computed_sets_and_rows_read_in_the_language_and_keep_their_stored_names,
                     bdata::make(computed_name_rows), row) {
    Open_Window o(sample_house);
    // Opened as the user opens it: the window's load makes the computed sets.
    BOOST_TEST_REQUIRE(o.w().open_file(QString::fromStdString(sample(institute)).toStdWString()));
    Language_Texts texts(row.language);
    Ifc_Tree_Node* wall = o.node_of("2UZhzWc8v0fA0sfv__WgLn");
    BOOST_TEST_REQUIRE(wall != nullptr);
    o.press("btn_expand_all");
    o.click_row_of(wall);
    const QString own = QString::fromUtf8(row.own_set);
    const QString location = QString::fromUtf8(row.location_set);
    const std::vector<QString> props = Open_Window::rows(*o.w().grid_prop);
    BOOST_TEST(Open_Window::has_row(props, own + QStringLiteral(" | ") + own));
    // The file's own names and the IFC attribute rows are shown as they stand.
    BOOST_TEST(Open_Window::has_row(props, QStringLiteral("Pset_WallCommon | Pset_WallCommon")));
    BOOST_TEST(Open_Window::has_row(props, QStringLiteral("ThermalTransmittance | 0.3")));
    bool guid_row = false;
    for (const QString& r : props) {
        BOOST_TEST(
            (!r.contains(QStringLiteral("Element Specific")) || own == QLatin1String("Element Specific")),
            r.toStdString());
        guid_row |= r.startsWith(QStringLiteral("Guid | "));
    }
    BOOST_TEST(guid_row);
    const std::vector<QString> places = Open_Window::rows(*o.w().grid_location);
    BOOST_TEST(Open_Window::has_row(places, location + QStringLiteral(" | ") + location));
    bool project_row = false;
    for (const QString& r : places)
        project_row |= r == QString::fromUtf8(row.project_row) + QStringLiteral(" | Projekt Buerogebaeude");
    BOOST_TEST(project_row);
    // A yes-or-no row reads as one: the location panel rounded every value that has a unit, and a
    // wall with geometry read "Has Own Geometry | 0.000".
    if (std::string(row.language) == "English") {
        BOOST_TEST(Open_Window::has_row(places, QStringLiteral("Has Own Geometry | Yes")));
        BOOST_TEST((Open_Window::has_row(places, QStringLiteral("Children Have Geometry | No")) ||
                    Open_Window::has_row(places, QStringLiteral("Children Have Geometry | Yes"))));
    }
    // Pictures of both panels to look at.
    QDir().mkpath(QStringLiteral("screenshots"));
    const QString language = QString::fromUtf8(row.language);
    o.w().grid_prop->grab().save(QStringLiteral("screenshots/properties_%1.png").arg(language));
    o.w().grid_location->grab().save(QStringLiteral("screenshots/location_%1.png").arg(language));
    // The model keeps the names it was built with, which the lookups by name find.
    BOOST_TEST(wall->find_property(u" Location", u"Project") != nullptr);
}

BOOST_AUTO_TEST_CASE(the_classification_panel_shows_the_references_of_a_classified_object) {
    Open_Window o(sample_house);
    Ifc_Tree_Node* couch = o.node_of("3cUkl32yn9qRSPvBJVyYGp");
    BOOST_TEST_REQUIRE(couch != nullptr);
    o.press("btn_expand_all");
    o.click_row_of(couch);
    BOOST_TEST(o.w().grid_classification->getRoot() != nullptr);
    bool reference = false;
    for (const QString& r : Open_Window::rows(*o.w().grid_classification))
        reference |= r.contains(QLatin1String("E2020200"));
    BOOST_TEST(reference);
}

BOOST_AUTO_TEST_CASE(a_pick_in_the_view_selects_the_row_and_the_location_bar_follows) {
    Open_Window o(sample_house, true);
    QWidget* view = o.wait_for_view();
    BOOST_TEST_REQUIRE(view->isVisible());
    QTest::qWait(300);
    o.w().renderer().repaint_now();
    // Find a pixel of the view that shows a wall, as a person looks for one.
    Ifc_Product* picked = nullptr;
    QPoint at;
    for (int y = 20; y < view->height() - 20 && picked == nullptr; y += 12)
        for (int x = 20; x < view->width() - 20 && picked == nullptr; x += 12) {
            Ifc_Product* p = o.w().renderer().pick_at_pixel(x, y, Mouse_Button::left, 0, true);
            if (p != nullptr && p->tree_node != nullptr &&
                (p->tree_node->type_code == IfcWall || p->tree_node->type_code == IfcWallStandardCase)) {
                picked = p;
                at = QPoint(x, y);
            }
        }
    BOOST_TEST_REQUIRE(picked != nullptr);
    Ifc_Tree_Node* node = picked->tree_node;
    QTest::mouseMove(view, at);
    QTest::mouseClick(view, Qt::LeftButton, {}, at);
    QApplication::processEvents();
    BOOST_TEST(o.w().renderer().selected_nodes.count(node) == 1);
    BOOST_TEST(o.grid().get_current_node() == node);
    BOOST_TEST(o.grid().getRowFromNodesMap(node) >= o.grid().FixedRows());
    BOOST_TEST(o.w().location_bar->current_node() == node);
    BOOST_TEST(o.w().property_entity() == picked);
    BOOST_TEST(o.w().selection_notifications > 0);
    // A click on empty sky clears the selection and the panels.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    const QPoint sky(5, 5);
    if (o.w().renderer().pick_at_pixel(sky.x(), sky.y(), Mouse_Button::left, 0, true) == nullptr) {
        QTest::mouseMove(view, sky);
        QTest::mouseClick(view, Qt::LeftButton, {}, sky);
        QApplication::processEvents();
        BOOST_TEST(o.w().renderer().selected_nodes.empty());
        BOOST_TEST(o.w().grid_prop->getRoot() == nullptr);
    }
}

BOOST_AUTO_TEST_CASE(ctrl_clicks_check_rows_and_select_them_all_and_a_plain_click_selects_one_alone) {
    Open_Window o(sample_house);
    Ifc_Tree_Node* first = o.node_of("3cUkl32yn9qRSPvBJVyWw5");
    Ifc_Tree_Node* second = o.node_of("3cUkl32yn9qRSPvBJVyWx4");
    BOOST_TEST_REQUIRE((first != nullptr && second != nullptr));
    o.press("btn_expand_all");
    o.click_row_of(first);
    const int row = o.grid().getRowFromNodesMap(second);
    o.grid().setTopRow(std::max(o.grid().FixedRows(), row - 3));
    QTest::mouseClick(o.grid().viewport(), Qt::LeftButton, Qt::ControlModifier,
                      o.grid().CellRect(o.grid().get_col_nr(4), row).center());
    QApplication::processEvents();
    BOOST_TEST(o.grid().IsChecked());
    BOOST_TEST(first->is_selected());
    BOOST_TEST(second->is_selected());
    // The same through the window's own operation: a toggle with add, a single one without.
    o.w().select_object(second, true);
    BOOST_TEST(!second->is_selected());
    BOOST_TEST(first->is_selected());
    o.w().select_object(second, false);
    BOOST_TEST(second->is_selected());
    BOOST_TEST(!first->is_selected());
    BOOST_TEST(!o.grid().IsChecked());
    BOOST_TEST(o.grid().get_current_node() == second);
    // Nothing selected: the panels and the location bar let go.
    o.w().deselect_all();
    BOOST_TEST(o.w().renderer().selected_nodes.empty());
    BOOST_TEST(o.w().grid_prop->getRoot() == nullptr);
    BOOST_TEST(o.w().property_entity() == nullptr);
}

// A Shift+click checks the rows from the row clicked before down to the one clicked, and every
// object among them joins the selection.
BOOST_AUTO_TEST_CASE(shift_click_checks_the_rows_from_the_clicked_one_and_selects_every_one) {
    Open_Window o(sample_house);
    Ifc_Tree_Node* first = o.node_of("3cUkl32yn9qRSPvBJVyWw5");
    BOOST_TEST_REQUIRE(first != nullptr);
    o.press("btn_expand_all");
    o.click_row_of(first);
    const auto node = [&](int row) { return static_cast<Ifc_Tree_Node*>(o.grid().getNode(row)); };
    const int from = o.grid().getRowFromNodesMap(first);
    // The third row of an object below the first one.
    int to = from;
    for (int objects = 0; objects < 3 && to + 1 < o.grid().RowCount();)
        objects += node(++to)->get_product() != nullptr;
    BOOST_TEST_REQUIRE(node(to)->get_product() != nullptr);
    BOOST_TEST_REQUIRE(to > from);
    o.click_row_of(node(to), Qt::ShiftModifier);
    int objects = 0;
    for (int row = from; row <= to; ++row) {
        BOOST_TEST(o.grid().getChecks(row), "row " << row);
        if (node(row)->get_product() == nullptr) continue;
        ++objects;
        BOOST_TEST(node(row)->is_selected(), "row " << row);
    }
    BOOST_TEST(objects == 4);
    BOOST_TEST(!o.grid().getChecks(from - 1));
    if (to + 1 < o.grid().RowCount()) BOOST_TEST(!o.grid().getChecks(to + 1));
    BOOST_TEST(o.grid().CheckCount() == to - from + 1);
    // The first of the checked rows is the one the panels and the location bar show.
    BOOST_TEST(o.w().property_entity() == first->get_product());
    BOOST_TEST(o.w().location_bar->current_node() == first);
    QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
    o.window->grab().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/structure_rows_shift_clicked.png"));
}

// The arrow keys move the current row only; the selection, the panels and the location bar
// keep the row that was clicked until another click chooses.
BOOST_AUTO_TEST_CASE(arrow_keys_move_the_current_row_and_leave_the_selection_as_it_was) {
    Open_Window o(sample_house);
    Ifc_Tree_Node* first = o.node_of("3cUkl32yn9qRSPvBJVyWw5");
    BOOST_TEST_REQUIRE(first != nullptr);
    o.press("btn_expand_all");
    o.click_row_of(first);
    const int row = o.grid().getRowFromNodesMap(first);
    BOOST_TEST_REQUIRE(o.grid().getRow() == row);
    BOOST_TEST_REQUIRE(o.w().property_entity() == first->get_product());
    // The keys reach the grid of the active window, which draws its current cell as focused.
    o.window->activateWindow();
    (void)QTest::qWaitForWindowActive(o.window.get());
    o.grid().setFocus();
    QTest::keyClick(&o.grid(), Qt::Key_Down);
    QTest::keyClick(&o.grid(), Qt::Key_Down);
    QApplication::processEvents();
    BOOST_TEST(o.grid().getRow() == row + 2);
    BOOST_TEST(first->is_selected());
    BOOST_TEST(!static_cast<Ifc_Tree_Node*>(o.grid().getNode(row + 2))->is_selected());
    BOOST_TEST(o.w().property_entity() == first->get_product());
    BOOST_TEST(o.w().location_bar->current_node() == first);
    QTest::keyClick(&o.grid(), Qt::Key_Up);
    QApplication::processEvents();
    BOOST_TEST(o.grid().getRow() == row + 1);
    BOOST_TEST(o.w().property_entity() == first->get_product());
    QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
    o.window->grab().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/structure_row_moved_by_keys.png"));
}

// Enter takes the row the arrows reached as a plain click on it does, in the structure and in
// the lists of the other tree kinds: the same objects selected, the same row leading the
// location bar and the panels.
struct Enter_Row {
    const char* file;
    const char* tree_button; // nullptr: the structure tree
    const char* picture;
};
const Enter_Row enter_rows[] = {
    {sample_house, nullptr, "structure_row_taken_by_enter.png"},
    {institute, "btn_zones", "zone_row_taken_by_enter.png"},
    {sample_house, "btn_layers", "layer_row_taken_by_enter.png"},
};
std::ostream& operator<<(std::ostream& out, const Enter_Row& row) {
    return out << row.file << " " << (row.tree_button != nullptr ? row.tree_button : "structure");
}
std::set<Ifc_Tree_Node*> selected_in(Open_Window& o) {
    const auto& nodes = o.w().renderer().selected_nodes;
    return std::set<Ifc_Tree_Node*>(nodes.begin(), nodes.end());
}

BOOST_DATA_TEST_CASE(enter_selects_the_row_the_arrows_reached_as_a_click_on_it_does, bdata::make(enter_rows),
                     row) {
    Open_Window o(row.file);
    if (row.tree_button != nullptr)
        click_ribbon_item(o.w(), row.tree_button);
    else
        o.press("btn_expand_all");
    QApplication::processEvents();
    // The first row whose click selects something other than a click two rows below it does.
    int first = -1;
    std::set<Ifc_Tree_Node*> before, by_click;
    const Smp_Node* click_location = nullptr;
    std::vector<QString> click_properties;
    for (int r = o.grid().FixedRows(); r + 2 < o.grid().RowCount() && first < 0; ++r) {
        o.click_row_of(o.grid().getNode(r));
        before = selected_in(o);
        if (before.empty()) continue;
        o.click_row_of(o.grid().getNode(r + 2));
        by_click = selected_in(o);
        if (by_click.empty() || by_click == before) continue;
        first = r;
        click_location = o.w().location_bar->current_node();
        click_properties = Open_Window::rows(*o.w().grid_prop);
    }
    BOOST_TEST_REQUIRE(first >= 0);
    const int target = first + 2;
    o.click_row_of(o.grid().getNode(first));
    BOOST_TEST_REQUIRE((selected_in(o) == before));

    o.window->activateWindow();
    (void)QTest::qWaitForWindowActive(o.window.get());
    o.grid().setFocus();
    QTest::keyClick(&o.grid(), Qt::Key_Down);
    QTest::keyClick(&o.grid(), Qt::Key_Down);
    QApplication::processEvents();
    BOOST_TEST_REQUIRE(o.grid().getRow() == target);
    BOOST_TEST((selected_in(o) == before));
    QTest::keyClick(&o.grid(), Qt::Key_Return);
    QApplication::processEvents();
    BOOST_TEST(o.grid().getRow() == target);
    BOOST_TEST((selected_in(o) == by_click));
    BOOST_TEST(o.w().location_bar->current_node() == click_location);
    BOOST_TEST((Open_Window::rows(*o.w().grid_prop) == click_properties));
    QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
    o.window->grab().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/") + QLatin1String(row.picture));
    // The keypad's Enter is the same key.
    o.click_row_of(o.grid().getNode(first));
    o.grid().setFocus();
    QTest::keyClick(&o.grid(), Qt::Key_Down);
    QTest::keyClick(&o.grid(), Qt::Key_Down);
    QTest::keyClick(&o.grid(), Qt::Key_Enter, Qt::KeypadModifier);
    QApplication::processEvents();
    BOOST_TEST((selected_in(o) == by_click));
}

BOOST_AUTO_TEST_CASE(a_storey_row_selects_the_storeys_objects_and_openings_only_when_they_count_as_objects) {
    Open_Window o(institute);
    main_config->tree = CTT_STOREY;
    o.w().fill_structure_grid();
    BOOST_TEST(o.w().pnl_name->Caption == text("txt_ifc_structure_merged"));
    o.press("btn_expand_all");
    Lay_Tree_Node* storey = nullptr;
    for (Smp_Node* n = o.w().layer_trees()->storeys_root->first_child(); n != nullptr && storey == nullptr;
         n = n->next())
        if (auto* lay = static_cast<Lay_Tree_Node*>(n);
            lay->kind == IfcBuildingStorey && lay->get_name() == UnicodeString(u"Erdgeschoss"))
            storey = lay;
    BOOST_TEST_REQUIRE(storey != nullptr);
    auto count = [&](bool openings) {
        int n = 0;
        for (Ifc_Tree_Node* s : o.w().renderer().selected_nodes)
            n += s->is_opening() == openings;
        return n;
    };
    o.click_row_of(storey);
    BOOST_TEST(count(false) > 10);
    BOOST_TEST(count(true) == 0);
    BOOST_TEST(o.grid().get_current_node() == storey);
    BOOST_TEST(o.w().current_node() == storey->tree_node);
    // Chosen as a row of this list, the location bar shows the list's row.
    main_config->treat_openings_as_normal_objects = true;
    o.w().select_layer_node(storey);
    BOOST_TEST(o.w().location_bar->current_node() == storey);
    BOOST_TEST(count(true) > 0);
    // A wall of that storey is found in this list too.
    Ifc_Tree_Node* wall = nullptr;
    for (Ifc_Tree_Node* s : o.w().renderer().selected_nodes)
        if (s->type_code == IfcWallStandardCase) wall = s;
    BOOST_TEST_REQUIRE(wall != nullptr);
    BOOST_TEST(Tfrm_ifc_view::find_layer_node(storey, wall) != nullptr);
    o.w().select_object(wall, false);
    auto* row = dynamic_cast<Lay_Tree_Node*>(o.grid().get_current_node());
    BOOST_TEST_REQUIRE(row != nullptr);
    BOOST_TEST(row->tree_node == wall);
    // Without a tree the grid selects nothing and the panels still follow.
    main_config->tree = CTT_NONE;
    o.w().fill_structure_grid();
    o.w().select_object(wall, false);
    BOOST_TEST(o.grid().getRoot() == nullptr);
    BOOST_TEST(o.w().property_entity() == wall->get_product());
}

// Clicked on the ribbon, the layers list names each layer of the house: a row of its own reads
// its name, not the type every layer shares; expanded, a layer lists its objects.
BOOST_AUTO_TEST_CASE(the_layers_list_names_each_layer_of_the_file) {
    Open_Window o(sample_house);
    o.window->show();
    click_ribbon_item(o.w(), "btn_layers");
    QApplication::processEvents();
    BOOST_TEST(main_config->tree == CTT_LAYERS);
    BOOST_TEST(o.w().pnl_name->Caption == text("txt_layers"));
    std::set<std::string> names;
    int layers = 0;
    for (int r = o.grid().FixedRows(); r < o.grid().RowCount(); ++r) {
        const auto* node = dynamic_cast<const Lay_Tree_Node*>(o.grid().getNode(r));
        BOOST_TEST_REQUIRE(node != nullptr);
        if (node->kind != IfcPresentationLayerAssignment) continue;
        ++layers;
        names.insert(o.cell(4, r).toStdString());
    }
    BOOST_TEST(layers == 12);
    BOOST_TEST(names.size() == 12u);
    BOOST_TEST(names.count("A-010-M_ROOM") == 1u);
    BOOST_TEST(names.count("A-200-M_WALL") == 1u);
    BOOST_TEST(names.count("Presentation Layer Assignment") == 0u);
    // The list's own root still reads its kind.
    BOOST_TEST(o.cell(4, o.grid().FixedRows()) == text("KV_Layers"));
    o.window->grab().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/layers_list.png"));
}

// The objects a row of a list holds, as a click on it selects them (openings left out).
std::set<Ifc_Tree_Node*> objects_under(const Lay_Tree_Node* row) {
    std::set<Ifc_Tree_Node*> objects;
    for (const Lay_Tree_Node* c = row->first_lay_child(); c != nullptr; c = c->next_lay_sibling()) {
        if (c->tree_node != nullptr && !c->tree_node->is_opening()) objects.insert(c->tree_node);
        const std::set<Ifc_Tree_Node*> below = objects_under(c);
        objects.insert(below.begin(), below.end());
    }
    return objects;
}

// A click on a layer's row checks that row and selects the layer's objects in the view, as a
// storey's row does; Ctrl+click on another layer adds its objects. The first checked row, a layer
// having no object of its own, selected nothing: the view showed no selection and "Hide the
// others" had nothing to keep.
BOOST_AUTO_TEST_CASE(a_clicked_layer_row_selects_the_layers_objects) {
    Open_Window o(sample_house);
    o.window->show();
    click_ribbon_item(o.w(), "btn_layers");
    QApplication::processEvents();
    const Lay_Tree_Node* roof = nullptr;
    const Lay_Tree_Node* walls = nullptr;
    for (int r = o.grid().FixedRows(); r < o.grid().RowCount(); ++r) {
        const auto* node = dynamic_cast<const Lay_Tree_Node*>(o.grid().getNode(r));
        if (node == nullptr || node->kind != IfcPresentationLayerAssignment) continue;
        if (o.cell(4, r) == QLatin1String("A-270-M_ROOF")) roof = node;
        if (o.cell(4, r) == QLatin1String("A-200-M_WALL_EXT")) walls = node;
    }
    BOOST_TEST_REQUIRE(roof != nullptr);
    BOOST_TEST_REQUIRE(walls != nullptr);
    const std::set<Ifc_Tree_Node*> roof_objects = objects_under(roof);
    std::set<Ifc_Tree_Node*> both = objects_under(walls);
    BOOST_TEST_REQUIRE(!roof_objects.empty());
    BOOST_TEST_REQUIRE(!both.empty());
    both.insert(roof_objects.begin(), roof_objects.end());
    const auto selected = [&] {
        const auto& nodes = o.w().renderer().selected_nodes;
        return std::set<Ifc_Tree_Node*>(nodes.begin(), nodes.end());
    };
    o.click_row_of(roof);
    BOOST_TEST(o.grid().IsChecked());
    BOOST_TEST((selected() == roof_objects));
    QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
    o.window->grab().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/layer_row_clicked.png"));
    o.click_row_of(walls, Qt::ControlModifier);
    BOOST_TEST(o.grid().getChecks(o.grid().getRowFromNodesMap(walls)));
    BOOST_TEST(selected().size() == both.size());
    BOOST_TEST((selected() == both));
}

// The small building with two rooms on its storey (a desk in the first), a zone "Wing" holding
// the zone "Offices" (which holds the first room and has a set of its own) and the second room,
// and a heating system serving the building that holds the wall and the slab.
const char* const zones_fixture =
    "#200=IFCLOCALPLACEMENT(#44,#23);\n"
    "#201=IFCSPACE('2Xj8ZrZ0nB8fKq2b8d0201',#5,'R1',$,$,#200,$,'Room 1',.ELEMENT.,.INTERNAL.,$);\n"
    "#202=IFCSPACE('2Xj8ZrZ0nB8fKq2b8d0202',#5,'R2',$,$,#200,$,'Room 2',.ELEMENT.,.INTERNAL.,$);\n"
    "#203=IFCRELAGGREGATES('2Xj8ZrZ0nB8fKq2b8d0203',#5,$,$,#45,(#201,#202));\n"
    "#204=IFCFURNITURE('2Xj8ZrZ0nB8fKq2b8d0204',#5,'Desk',$,$,#200,$,$,$);\n"
    "#205=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0205',#5,$,$,(#204),#201);\n"
    "#210=IFCZONE('2Xj8ZrZ0nB8fKq2b8d0210',#5,'Wing',$,$,$);\n"
    "#211=IFCZONE('2Xj8ZrZ0nB8fKq2b8d0211',#5,'Offices',$,$,$);\n"
    "#212=IFCRELASSIGNSTOGROUP('2Xj8ZrZ0nB8fKq2b8d0212',#5,$,$,(#211,#202),$,#210);\n"
    "#213=IFCRELASSIGNSTOGROUP('2Xj8ZrZ0nB8fKq2b8d0213',#5,$,$,(#201),$,#211);\n"
    "#214=IFCPROPERTYSINGLEVALUE('NetPlannedArea',$,IFCAREAMEASURE(42.),$);\n"
    "#215=IFCPROPERTYSET('2Xj8ZrZ0nB8fKq2b8d0215',#5,'Pset_ZoneCommon',$,(#214));\n"
    "#216=IFCRELDEFINESBYPROPERTIES('2Xj8ZrZ0nB8fKq2b8d0216',#5,$,$,(#211),#215);\n"
    "#220=IFCDISTRIBUTIONSYSTEM('2Xj8ZrZ0nB8fKq2b8d0220',#5,'Heating',$,$,$,.HEATING.);\n"
    "#221=IFCRELASSIGNSTOGROUP('2Xj8ZrZ0nB8fKq2b8d0221',#5,$,$,(#70,#89),$,#220);\n"
    "#222=IFCRELSERVICESBUILDINGS('2Xj8ZrZ0nB8fKq2b8d0222',#5,$,$,#220,(#43));\n"
    "#223=IFCPROPERTYSINGLEVALUE('Reference',$,IFCIDENTIFIER('H-1'),$);\n"
    "#224=IFCPROPERTYSET('2Xj8ZrZ0nB8fKq2b8d0224',#5,'Pset_DistributionSystemCommon',$,(#223));\n"
    "#225=IFCRELDEFINESBYPROPERTIES('2Xj8ZrZ0nB8fKq2b8d0225',#5,$,$,(#220),#224);\n";

// The fixture written once beside the screenshots: the small building with zones_fixture.
const char* zones_fixture_path() {
    static const std::string path = [] {
        QFile in(QStringLiteral(TESSALINE_SOURCE_DIR "/samples/small_building.ifc"));
        BOOST_TEST_REQUIRE(in.open(QIODevice::ReadOnly));
        QByteArray text = in.readAll();
        text.insert(text.lastIndexOf("ENDSEC;"), zones_fixture);
        QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
        const QString name = QStringLiteral(TESSALINE_SCREENSHOT_DIR "/zones_and_systems.ifc");
        QFile out(name);
        BOOST_TEST_REQUIRE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        BOOST_TEST_REQUIRE(out.write(text) == text.size());
        return name.toStdString();
    }();
    return path.c_str();
}

// The project, sites, buildings and storeys hold what the rows stand for; "Hide the others" may
// leave them as they are.
bool is_container(int code) {
    return code == IfcProject || code == IfcSite || code == IfcBuilding || code == IfcBuildingStorey;
}

struct Group_Row_Case {
    const char* file;                 // under the samples folder, or null for the fixture
    const char* list;                 // the ribbon button that shows the list
    const char* path;                 // the row's name, below the names of the rows above it
    std::vector<const char*> members; // GlobalIds of the products the row stands for
    const char* property;             // a row of the properties grid it shows
    const char* type;                 // what its Type column says; null: a caption of its name over the row
};
std::ostream& operator<<(std::ostream& os, const Group_Row_Case& c) {
    return os << (c.file != nullptr ? c.file : "fixture") << " " << c.list << " " << c.path;
}
const Group_Row_Case group_row_cases[] = {
    {institute,
     "btn_zones",
     "Labor",
     {"2NO$Il8fr1n8x3zsU1IoYc", "3vTaz$m4D7Mw20Cj4ZCMEW", "29dtO28k16G9baf14UO37j", "3YOWN6kp53UhVDk7gccfjD",
      "25NDKbpWH5r94ho13fJMeb", "1_Evy7T$DCiwLgTMLHCRoe", "3eQ_MQ5er5UeRXq4xxAoKl"},
     "PubliclyAccessible | No",
     nullptr},
    {institute,
     "btn_zones",
     "Labor/010",
     {"2NO$Il8fr1n8x3zsU1IoYc"},
     "Guid | 2NO$Il8fr1n8x3zsU1IoYc",
     nullptr},
    {nullptr,
     "btn_zones",
     "Wing",
     {"2Xj8ZrZ0nB8fKq2b8d0201", "2Xj8ZrZ0nB8fKq2b8d0202"},
     "Name | Wing",
     nullptr},
    {nullptr, "btn_zones", "Wing/Offices", {"2Xj8ZrZ0nB8fKq2b8d0201"}, "NetPlannedArea | 42", nullptr},
    {nullptr,
     "btn_zones",
     "Wing/Offices/R1",
     {"2Xj8ZrZ0nB8fKq2b8d0201"},
     "Guid | 2Xj8ZrZ0nB8fKq2b8d0201",
     "Space"},
    {nullptr,
     "btn_systems",
     "Heating",
     {"2Xj8ZrZ0nB8fKq2b8d0008", "2Xj8ZrZ0nB8fKq2b8d0009"},
     "Reference | H-1",
     nullptr},
};

// A click on a zone's or a system's row, or on a member's row below it, selects the products it
// stands for with what the structure holds in them (a room its furniture), shows the row's own
// properties, and "Hide the others" keeps just those. The rows of a zone's members were not
// bound to the members' structure nodes: they selected nothing, showed "No properties", and
// "Hide the others" had nothing to keep. The list's first two levels are captions of their names
// over the row, deeper rows read their type and name in their columns, and the location bar shows
// the clicked row (a zone's click named its first member).
BOOST_DATA_TEST_CASE(a_clicked_zone_or_system_row_selects_what_it_groups, bdata::make(group_row_cases), c) {
    Open_Window o(c.file != nullptr ? c.file : zones_fixture_path(), false, true);
    o.window->show();
    click_ribbon_item(o.w(), c.list);
    QApplication::processEvents();
    // The row: each name of the path among the children of the row found for the one before.
    const QStringList names = QString::fromUtf8(c.path).split(QLatin1Char('/'));
    const Lay_Tree_Node* row = nullptr;
    for (int r = o.grid().FixedRows(); r < o.grid().RowCount() && row == nullptr; ++r) {
        const auto* node = dynamic_cast<const Lay_Tree_Node*>(o.grid().getNode(r));
        if (node != nullptr && node->get_name() == UnicodeString::from_utf8(names[0].toStdString()))
            row = node;
    }
    for (int i = 1; i < names.size() && row != nullptr; ++i) {
        o.grid().expandWithEvent(const_cast<Lay_Tree_Node*>(row), true);
        const Lay_Tree_Node* child = row->first_lay_child();
        while (child != nullptr && child->get_name() != UnicodeString::from_utf8(names[i].toStdString()))
            child = child->next_lay_sibling();
        row = child;
    }
    BOOST_TEST_REQUIRE(row != nullptr);
    o.grid().ForceRedraw(true);
    QApplication::processEvents();
    // What the members hold in the structure comes with them; openings only as objects.
    std::set<Ifc_Tree_Node*> expected;
    for (const char* id : c.members) {
        Ifc_Tree_Node* member = o.node_of(id);
        BOOST_TEST_REQUIRE(member != nullptr, id);
        expected.insert(member);
        for (Smp_Node* n = member->next(); n != nullptr && n != member->next_skip_children(); n = n->next())
            if (auto* inner = static_cast<Ifc_Tree_Node*>(n); inner->has_product() && !inner->is_opening())
                expected.insert(inner);
    }
    const int grid_row = o.grid().getRowFromNodesMap(row);
    BOOST_TEST(o.cell(3, grid_row) == (c.type != nullptr ? QString(c.type) : names.back()));
    BOOST_TEST(o.cell(4, grid_row) == names.back());
    o.click_row_of(row);
    BOOST_TEST(o.w().location_bar->current_node() == row);
    const auto& nodes = o.w().renderer().selected_nodes;
    const std::set<Ifc_Tree_Node*> selected(nodes.begin(), nodes.end());
    BOOST_TEST(selected.size() == expected.size());
    BOOST_TEST((selected == expected));
    const std::vector<QString> props = Open_Window::rows(*o.w().grid_prop);
    BOOST_TEST(Open_Window::has_row(props, QString::fromUtf8(c.property)), c.property);
    if (c.file == nullptr && std::string(c.path) == "Wing/Offices")
        o.window->grab().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/zone_row_clicked.png"));
    // "Hide the others" keeps what the row stands for and hides every other object.
    o.press("btn_rest_hide");
    int wrong = 0;
    std::string first_wrong;
    for (Smp_Node* n = o.w().model()->first(); n != nullptr; n = n->next()) {
        auto* node = static_cast<Ifc_Tree_Node*>(n);
        if (!node->has_product() || node->is_opening() || is_container(node->type_code)) continue;
        if (node->is_visible() == (expected.count(node) != 0)) continue;
        if (wrong++ == 0) first_wrong = utf16(node->get_name()).toStdString();
    }
    BOOST_TEST(wrong == 0, wrong << " objects shown or hidden wrongly, the first " << first_wrong);
    for (Ifc_Tree_Node* node : expected)
        BOOST_TEST(node->is_visible());
}

BOOST_AUTO_TEST_CASE(the_documents_list_draws_only_its_top_rows_as_group_captions) {
    Open_Window o("buildingSMART-IFC4.3.x-sample-models/reinforcing-stirrup.ifc");
    for (const int kind : {CTT_DOCUMENTS, CTT_TYPES}) {
        BOOST_TEST_CONTEXT("tree " << kind) {
            main_config->tree = kind;
            o.w().fill_structure_grid();
            o.press("btn_expand_all");
            BOOST_TEST_REQUIRE(o.grid().RowCount() > o.grid().FixedRows() + 1);
            for (int r = o.grid().FixedRows(); r < o.grid().RowCount(); ++r) {
                const int depth = o.grid().getNode(r)->depth() - o.grid().getRoot()->depth();
                // A caption row shows one text over the type, name and description columns.
                const bool caption = o.cell(3, r) == o.cell(4, r) && o.cell(4, r) == o.cell(5, r);
                BOOST_TEST_MESSAGE(depth << " " << o.cell(3, r).toStdString() << " | "
                                         << o.cell(4, r).toStdString());
                if (depth == 0 || (depth == 1 && kind != CTT_DOCUMENTS)) BOOST_TEST(caption);
                if (depth == 1 && kind == CTT_DOCUMENTS) BOOST_TEST(!caption);
            }
        }
    }
}

// Scrolled sideways past the type column, a caption row still reads as one caption from the first
// column in view to the last, not as the caption again in each column (a second "Project" with its
// own tree lines beside the first, as the storeys list of a model with revisions showed).
BOOST_AUTO_TEST_CASE(a_caption_row_scrolled_sideways_is_one_caption_from_the_first_column_in_view) {
    Open_Window o("buildingSMART-IFC4.3.x-sample-models/reinforcing-stirrup.ifc");
    main_config->tree = CTT_TYPES;
    o.w().fill_structure_grid();
    o.press("btn_expand_all");
    KV_tree_grid& g = o.grid();
    int caption = -1;
    for (int r = g.FixedRows(); r < g.RowCount() && caption < 0; ++r)
        if (g.getNode(r)->depth() == g.getRoot()->depth()) caption = r;
    BOOST_TEST_REQUIRE(caption >= 0);
    const int type = g.get_col_nr(3), name = g.get_col_nr(4), last = g.GetLastVisibleCol(-1);
    BOOST_TEST_REQUIRE((type >= g.FixedCols() && name > type && last > name));
    g.setLeftCol(name);
    BOOST_TEST_REQUIRE(g.LeftCol() == name);
    BOOST_TEST_REQUIRE(g.CellRect(type, caption).isEmpty());
    const QRect whole(g.CellRect(name, caption).topLeft(), g.CellRect(last, caption).bottomRight());
    int cells = 0;
    for (int c = name; c <= last; ++c) {
        if (g.ColWidths(c) < 0) continue;
        BOOST_TEST_REQUIRE(g.getCellData(c, caption, false, -1, g.CellRect(c, caption)));
        BOOST_TEST(g.cell_data().rect == whole, "column " << c);
        ++cells;
    }
    BOOST_TEST(cells >= 2);
}

// Scrolled sideways in one model, the tree panel shows the next model from its first column, where
// its tree is: left scrolled, the new structure read as a flat list of names without its tree.
BOOST_AUTO_TEST_CASE(a_new_model_shows_the_tree_panel_from_its_first_column) {
    Open_Window o("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc", false, true);
    KV_tree_grid& g = o.grid();
    const int type = g.get_col_nr(3), name = g.get_col_nr(4);
    BOOST_TEST_REQUIRE(name > type);
    g.setLeftCol(name);
    BOOST_TEST_REQUIRE(g.LeftCol() == name);
    const std::string slab = sample("buildingSMART-IFC4.3.x-sample-models/slab-openings.ifc");
    BOOST_TEST_REQUIRE(o.w().open_file(QString::fromStdString(slab).toStdWString()));
    QApplication::processEvents();
    BOOST_TEST(g.LeftCol() == g.FixedCols());
    BOOST_TEST(!g.CellRect(type, g.FixedRows()).isEmpty());
}

BOOST_AUTO_TEST_CASE(with_the_unselected_kept_hidden_a_new_selection_hides_everything_else) {
    Open_Window o(sample_house);
    Ifc_Tree_Node* first = o.node_of("3cUkl32yn9qRSPvBJVyWw5");
    Ifc_Tree_Node* second = o.node_of("3cUkl32yn9qRSPvBJVyWx4");
    BOOST_TEST_REQUIRE((first != nullptr && second != nullptr));
    o.w().select_object(first, false);
    Bar_Item& keep = o.w().item("btn_keep");
    if (!keep.Down()) keep.trigger();
    BOOST_TEST_REQUIRE(keep.Down());
    BOOST_TEST(main_config->keep_down);
    o.press("btn_rest_hide");
    BOOST_TEST(first->is_visible());
    BOOST_TEST(!second->is_visible());
    o.w().select_object(second, false);
    BOOST_TEST(second->is_visible());
    BOOST_TEST(!first->is_visible());
    // Showing the unselected objects brings the others back.
    o.press("btn_rest_show");
    BOOST_TEST(first->is_visible());
}

BOOST_AUTO_TEST_CASE(the_main_window_with_a_house_open_the_tree_expanded_and_a_wall_selected) {
    Open_Window o(sample_house, true);
    QWidget* view = o.wait_for_view();
    Ifc_Tree_Node* wall = o.node_of("3cUkl32yn9qRSPvBJVyWw5");
    BOOST_TEST_REQUIRE(wall != nullptr);
    o.press("btn_expand_all");
    o.click_row_of(wall);
    BOOST_TEST(wall->is_selected());
    QTest::qWait(500);
    o.w().renderer().repaint_now();
    QApplication::processEvents();
    const QImage shot = o.w().grab().toImage();
    QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
    BOOST_TEST(shot.save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/main_window_SampleHouse4.png")));
    // The view drew the model: more than the background colour in its middle.
    const QRect middle(view->mapTo(&o.w(), QPoint(view->width() / 4, view->height() / 4)),
                       QSize(view->width() / 2, view->height() / 2));
    const QColor corner = shot.pixelColor(middle.topLeft());
    BOOST_TEST(count_color(shot, middle, corner) < middle.width() * middle.height() * 9 / 10);
}

// Whether the structure grid paints the row as selected: the back of its type cell (not the
// current column), right of the text, differs from that of a shown row whose node is not selected.
bool row_painted_selected(Open_Window& o, const Smp_Node* node) {
    KV_tree_grid& g = o.grid();
    const int row = g.getRowFromNodesMap(node);
    BOOST_TEST_REQUIRE(row >= g.FixedRows());
    g.setTopRow(std::max(g.FixedRows(), row - 3));
    QApplication::processEvents();
    int plain_row = -1;
    for (int r = g.TopRow(); r < g.TopRow() + 8 && plain_row < 0; ++r)
        if (const auto* n = static_cast<const Ifc_Tree_Node*>(g.getNode(r));
            n != nullptr && !n->is_selected())
            plain_row = r;
    BOOST_TEST_REQUIRE(plain_row >= 0);
    const QImage picture = g.viewport()->grab().toImage();
    const QRect cell = g.CellRect(g.get_col_nr(3), row), plain = g.CellRect(g.get_col_nr(3), plain_row);
    BOOST_TEST_REQUIRE((!cell.isEmpty() && !plain.isEmpty()));
    return picture.pixelColor(cell.right() - 3, cell.center().y()) !=
           picture.pixelColor(plain.right() - 3, plain.center().y());
}

// Whether the row of node shows the check symbol in its first column (ink in that cell).
bool row_painted_checked(Open_Window& o, const Smp_Node* node) {
    KV_tree_grid& g = o.grid();
    const int row = g.getRowFromNodesMap(node);
    BOOST_TEST_REQUIRE(row >= g.FixedRows());
    g.setTopRow(std::max(g.FixedRows(), row - 3));
    QApplication::processEvents();
    const QImage picture = g.viewport()->grab().toImage();
    const QRect cell = g.CellRect(0, row).adjusted(2, 2, -2, -2);
    BOOST_TEST_REQUIRE(!cell.isEmpty());
    const QColor ground = picture.pixelColor(cell.topLeft());
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (picture.pixelColor(x, y) != ground) return true;
    return false;
}

// Pixels of the view that show distinct products, found as a person looks for them.
std::vector<std::pair<QPoint, Ifc_Tree_Node*>> product_pixels(Open_Window& o, QWidget* view,
                                                              std::size_t wanted) {
    std::vector<std::pair<QPoint, Ifc_Tree_Node*>> found;
    for (int y = 20; y < view->height() - 20 && found.size() < wanted; y += 12)
        for (int x = 20; x < view->width() - 20 && found.size() < wanted; x += 12) {
            Ifc_Product* p = o.w().renderer().pick_at_pixel(x, y, Mouse_Button::left, 0, true);
            if (p == nullptr || p->tree_node == nullptr) continue;
            bool seen = false;
            for (const auto& f : found)
                seen |= f.second == p->tree_node;
            if (!seen) found.emplace_back(QPoint(x, y), p->tree_node);
        }
    return found;
}

BOOST_AUTO_TEST_CASE(ctrl_clicks_in_the_view_add_products_to_the_selection_and_mark_their_rows_selected) {
    Open_Window o(sample_house, true);
    QWidget* view = o.wait_for_view();
    BOOST_TEST_REQUIRE(view->isVisible());
    QTest::qWait(300);
    o.w().renderer().repaint_now();
    const auto walls = product_pixels(o, view, 3);
    BOOST_TEST_REQUIRE(walls.size() == 3u);
    const int gap = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50;
    QTest::mouseMove(view, walls[0].first);
    QTest::mouseClick(view, Qt::LeftButton, {}, walls[0].first);
    // As a person does: Ctrl goes down before the click and up after it, and the hand moves the
    // pointer by a pixel between press and release.
    const auto ctrl_click = [&](QPoint at) {
        QTest::qWait(gap);
        QTest::mouseMove(view, at);
        QTest::keyPress(view, Qt::Key_Control, Qt::ControlModifier);
        QTest::mousePress(view, Qt::LeftButton, Qt::ControlModifier, at);
        const QPoint jitter = at + QPoint(1, 1);
        QMouseEvent move(QEvent::MouseMove, jitter, view->mapToGlobal(jitter), Qt::NoButton, Qt::LeftButton,
                         Qt::ControlModifier);
        QApplication::sendEvent(view, &move);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::ControlModifier, jitter);
        QTest::keyRelease(view, Qt::Key_Control);
        QApplication::processEvents();
    };
    for (std::size_t i = 1; i < walls.size(); ++i)
        ctrl_click(walls[i].first);
    for (const auto& [at, node] : walls) {
        BOOST_TEST(o.w().renderer().selected_nodes.count(node) == 1, at);
        BOOST_TEST(row_painted_selected(o, node), at);
    }
    BOOST_TEST(o.w().renderer().selected_nodes.size() == walls.size());
    // A Ctrl+click on a selected product takes it out again.
    ctrl_click(walls[1].first);
    BOOST_TEST(o.w().renderer().selected_nodes.count(walls[1].second) == 0);
    BOOST_TEST(!row_painted_selected(o, walls[1].second));
    BOOST_TEST(o.w().renderer().selected_nodes.size() == walls.size() - 1);
}

// The parts of the structure grid's rows painted since the recorder was reset.
struct Painted_Rows final : QObject {
    QRegion painted;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
        return QObject::eventFilter(watched, event);
    }
};

// Whether the cells of node's row that show the selection (its mark and its type cell) are
// painted again within a few turns of the event loop, as the next paint of the window does.
bool row_repainted(Open_Window& o, Painted_Rows& recorder, const Smp_Node* node) {
    KV_tree_grid& g = o.grid();
    const int row = g.getRowFromNodesMap(node);
    BOOST_TEST_REQUIRE(row >= g.FixedRows());
    const QRect mark = g.CellRect(0, row), type = g.CellRect(g.get_col_nr(3), row);
    BOOST_TEST_REQUIRE((!mark.isEmpty() && !type.isEmpty()));
    for (int turn = 0; turn < 10; ++turn) {
        if (recorder.painted.contains(mark) && recorder.painted.contains(type)) return true;
        QApplication::processEvents();
    }
    return recorder.painted.contains(mark) && recorder.painted.contains(type);
}

// Found in use: a click in the view that took the selection away (or changed it) left the
// structure grid's marks as they were until something else painted the grid, a second or more
// later: the window asked the grid's frame, not its rows, to paint again.
BOOST_AUTO_TEST_CASE(the_structure_grid_repaints_its_marks_with_the_click_in_the_view) {
    Open_Window o(sample_house, true);
    QWidget* view = o.wait_for_view();
    BOOST_TEST_REQUIRE(view->isVisible());
    QTest::qWait(300);
    o.w().renderer().repaint_now();
    const auto products = product_pixels(o, view, 1);
    BOOST_TEST_REQUIRE(products.size() == 1u);
    const auto [at, node] = products.front();
    o.press("btn_expand_all");
    QApplication::processEvents();
    Painted_Rows recorder;
    o.grid().viewport()->installEventFilter(&recorder);
    QTest::mouseMove(view, at);
    QTest::mouseClick(view, Qt::LeftButton, {}, at);
    BOOST_TEST_REQUIRE(node->is_selected());
    BOOST_TEST(row_repainted(o, recorder, node));
    BOOST_TEST(row_painted_checked(o, node));
    // A Ctrl+click on it takes it out of the selection: the row loses its mark and its colour with
    // the same paint.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    QApplication::processEvents();
    recorder.painted = QRegion();
    QTest::keyPress(view, Qt::Key_Control, Qt::ControlModifier);
    QTest::mouseClick(view, Qt::LeftButton, Qt::ControlModifier, at);
    QTest::keyRelease(view, Qt::Key_Control);
    BOOST_TEST_REQUIRE(o.w().renderer().selected_nodes.empty());
    BOOST_TEST(row_repainted(o, recorder, node));
    o.grid().viewport()->removeEventFilter(&recorder);
    BOOST_TEST(!row_painted_checked(o, node));
    BOOST_TEST(!row_painted_selected(o, node));
}

// Found in use: in the railway with two signals along its alignment, a click on the Site row
// selected both signals, but only the one the first picture had drawn counted in the selection's
// box: Go to framed Signal 01 alone and Signal 02, far down the track, stayed out of the picture.
BOOST_AUTO_TEST_CASE(a_site_row_frames_every_signal_it_selects_drawn_yet_or_not) {
    Open_Window o("buildingSMART-IFC4.3.x-sample-models/linear-placement-of-signal.ifc", true, true);
    QWidget* view = o.wait_for_view();
    BOOST_TEST_REQUIRE(view->isVisible());
    QTest::qWait(300);
    o.w().renderer().repaint_now();
    o.press("btn_expand_all");
    Ifc_Tree_Node* site = o.node_of("0RX$Ll4DT2Mu_tepecO2Cl");
    const std::vector<Ifc_Tree_Node*> railway_signals{o.node_of("0t_GtwGFT0nPszZsjyA9w4"),
                                              o.node_of("1gnEPB6qvEY89wQ0JBMc5c")};
    BOOST_TEST_REQUIRE((site != nullptr && railway_signals[0] != nullptr && railway_signals[1] != nullptr));
    o.click_row_of(site);
    View_Selection& selection = o.w().renderer().selection;
    selection.update_selection_extent();
    for (Ifc_Tree_Node* signal : railway_signals) {
        BOOST_TEST(signal->is_selected());
        OpenGL::Vector3d lo, hi;
        signal->get_product()->get_bounding_box(lo, hi);
        BOOST_TEST_REQUIRE(lo.x < hi.x);
        BOOST_TEST((selection.extent_min.x <= lo.x && selection.extent_min.y <= lo.y &&
                    selection.extent_max.x >= hi.x && selection.extent_max.y >= hi.y));
    }
}

// Found in use: two signals checked in the tree with Ctrl, then the second Ctrl+clicked in the
// view to take it out: it left the selection but its row kept its check mark, and the next
// click on the checked rows selected it again.
BOOST_AUTO_TEST_CASE(a_signal_taken_out_in_the_view_loses_its_rows_check) {
    Open_Window o("buildingSMART-IFC4.3.x-sample-models/linear-placement-of-signal.ifc", true, true);
    QWidget* view = o.wait_for_view();
    BOOST_TEST_REQUIRE(view->isVisible());
    o.press("btn_expand_all");
    Ifc_Tree_Node* first = o.node_of("0t_GtwGFT0nPszZsjyA9w4");
    Ifc_Tree_Node* second = o.node_of("1gnEPB6qvEY89wQ0JBMc5c");
    BOOST_TEST_REQUIRE((first != nullptr && second != nullptr));
    const int gap = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50;
    o.click_row_of(first);
    QTest::qWait(gap);
    o.click_row_of(second, Qt::ControlModifier);
    BOOST_TEST_REQUIRE((first->is_selected() && second->is_selected()));
    BOOST_TEST_REQUIRE(o.grid().getChecks(o.grid().getRowFromNodesMap(second)));
    // The second signal filling the view, found under the pointer as a person finds it.
    o.w().renderer().selection.zoom_to_node(second);
    o.w().renderer().repaint_now();
    QPoint at;
    for (const auto& [pixel, node] : product_pixels(o, view, 4))
        if (node == second) at = pixel;
    BOOST_TEST_REQUIRE(!at.isNull());
    QTest::qWait(gap);
    QTest::mouseMove(view, at);
    QTest::keyPress(view, Qt::Key_Control, Qt::ControlModifier);
    QTest::mouseClick(view, Qt::LeftButton, Qt::ControlModifier, at);
    QTest::keyRelease(view, Qt::Key_Control);
    QApplication::processEvents();
    BOOST_TEST(!second->is_selected());
    BOOST_TEST(first->is_selected());
    BOOST_TEST(!o.grid().getChecks(o.grid().getRowFromNodesMap(second)));
    BOOST_TEST(!row_painted_checked(o, second));
    // Found in use as well: the first signal, still selected, lost its check with the second's
    // (the view's click toggled the check of the object it left leading).
    BOOST_TEST(o.grid().getChecks(o.grid().getRowFromNodesMap(first)));
    BOOST_TEST(row_painted_checked(o, first));
    // No row is left checked for an object out of the selection.
    for (int row = o.grid().FixedRows(); row < o.grid().RowCount(); ++row)
        if (const auto* n = dynamic_cast<const Ifc_Tree_Node*>(o.grid().getNode(row));
            n != nullptr && n->has_product())
            BOOST_TEST((!o.grid().getChecks(row) || n->is_selected()), row);
}

BOOST_AUTO_TEST_SUITE_END()

namespace {

struct Revision_Row {
    std::uint16_t state;
    std::int32_t added;
    std::uint16_t deleted;
    const char* text;
};
std::ostream& operator<<(std::ostream& os, const Revision_Row& r) {
    return os << "state " << r.state << " revisions " << r.added << "/" << r.deleted;
}
const Revision_Row revision_rows[] = {
    {revision_unchanged, 1, 3, ""},
    {revision_added, 1, 3, "rev  1\r\nrev  3"},
    {revision_deleted, 1, 3, "rev  3"},
    {revision_geometry_new, 2, 0, "rev  2"},
    {revision_properties_old, 12, 0, "rev 12"},
};

// A storey row of the merged storeys list.
struct Storey_Row {
    Storey_Row(double elevation, const char16_t* name) : row(IfcBuildingStorey) {
        storey.has_elevation = true;
        storey.storey_elevation = static_cast<float>(elevation);
        row.object = &storey;
        row.text = UnicodeString(name);
    }
    Ifc_Building_Storey storey;
    Lay_Tree_Node row;
};

// The window alone, without a model, on whatever platform the test runs.
struct Bare_Window {
    Bare_Window() {
        const char* argv[] = {"Tessaline", "-ignore_GPU"};
        set_program_arguments(2, argv);
        settings = std::make_unique<Ifc_Config>(UnicodeString());
        main_config = settings.get();
        window = std::make_unique<Tfrm_ifc_view>();
    }
    ~Bare_Window() {
        window.reset();
        main_config = nullptr;
        const char* none[] = {"Tessaline"};
        set_program_arguments(1, none);
    }
    std::unique_ptr<Ifc_Config> settings;
    std::unique_ptr<Tfrm_ifc_view> window;
};

} // namespace

struct Link_Row {
    const char16_t* value;
    unsigned flag; // 0 for a plain text
};
std::ostream& operator<<(std::ostream& os, const Link_Row& r) {
    return os << QString::fromUtf16(r.value).toStdString();
}
const Link_Row link_rows[] = {
    {u"https://example.com/spec", gcsLink},    {u"mailto:site@example.com", gcsLink},
    {u"file:///srv/plans/a.pdf", gcsLink},     {u"..\\docs\\plan.txt", gcsLink},
    {u"\\\\server\\share\\plan.txt", gcsLink}, {u"C:\\plans\\a.dwg", gcsLink},
    {u"site@example.com", gcsMailLink},        {u"Brick, Common", 0},
};

BOOST_AUTO_TEST_SUITE(structure_panel_cells)

BOOST_DATA_TEST_CASE(the_revision_column_shows_the_added_and_the_deleted_revision, bdata::make(revision_rows),
                     row) {
    Ifc_Product product;
    product.revision_state = row.state;
    product.added_in_revision = row.added;
    product.deleted_in_revision = row.deleted;
    GridCellData cell;
    Tfrm_ifc_view::revision_cell_text(&product, cell);
    BOOST_TEST(cell.text == QString::fromLatin1(row.text));
}

BOOST_DATA_TEST_CASE(property_values_that_name_a_file_or_an_address_show_as_links, bdata::make(link_rows),
                     row) {
    Bare_Window b;
    Ifc_Property_Single_Value value;
    value.NominalValue = Ifc_Value::from_text(row.value, 0);
    Ifc_Tree_Node node;
    node.entity = &value;
    GridCellData cell;
    cell.row = 1;
    cell.dataCol = 2;
    cell.item = static_cast<Smp_Node*>(&node);
    b.window->grid_property_set_data(b.window->grid_prop, cell);
    BOOST_TEST(cell.text == QString::fromUtf16(row.value));
    BOOST_TEST((cell.style & (gcsLink | gcsMailLink)) == row.flag);
    node.entity = nullptr;
}

BOOST_AUTO_TEST_CASE(storeys_order_by_elevation_to_a_thousandth_then_by_name) {
    Storey_Row low(1.0, u"Upper"), high(2.0, u"Lower");
    BOOST_TEST(Tfrm_ifc_view::compare_storeys_ascending(&low.row, &high.row) < 0);
    BOOST_TEST(Tfrm_ifc_view::compare_storeys_descending(&low.row, &high.row) > 0);
    // 3.0005 and 3.0009 differ by less than a thousandth: the names decide, in both orders alike.
    Storey_Row a(3.0005, u"Level 10"), b(3.0009, u"Level 9");
    BOOST_TEST(Tfrm_ifc_view::compare_storeys_ascending(&a.row, &b.row) > 0);
    BOOST_TEST(Tfrm_ifc_view::compare_storeys_descending(&a.row, &b.row) > 0);
    // A row that is no storey goes first.
    Lay_Tree_Node other(static_cast<int16_t>(IfcBuilding));
    BOOST_TEST(Tfrm_ifc_view::compare_storeys_ascending(&other, &a.row) == -1);
    BOOST_TEST(Tfrm_ifc_view::compare_storeys_ascending(&a.row, &other) == 1);
}

BOOST_AUTO_TEST_CASE(the_expansion_level_opens_rows_above_it_and_reports_the_deepest_level) {
    Bare_Window b;
    Tfrm_ifc_view& w = *b.window;
    auto root = std::make_unique<Smp_Node>();
    Smp_Node* child = root->add_child(new Smp_Node);
    Smp_Node* grandchild = child->add_child(new Smp_Node);
    grandchild->add_child(new Smp_Node);
    w.grid->setRoot(root.get());
    // Level 0 (the spin's 1) collapses the root (depth 0); a level deeper than the tree opens
    // everything.
    BOOST_TEST(w.deepest_tree_level(0) == 3);
    BOOST_TEST(!root->is_expanded());
    BOOST_TEST(w.deepest_tree_level(5) == 3);
    BOOST_TEST((root->is_expanded() && child->is_expanded() && grandchild->is_expanded()));
    BOOST_TEST(w.deepest_tree_level(2) == 3);
    BOOST_TEST((root->is_expanded() && child->is_expanded() && !grandchild->is_expanded()));
    // Rows whose children are not shown count, their subtrees do not.
    child->set_children_hidden(true);
    BOOST_TEST(w.deepest_tree_level(5) == 1);
    w.grid->setRoot(nullptr);
}

BOOST_AUTO_TEST_CASE(only_active_objects_hide_unchecked_rows_and_partly_checked_rows_below_them) {
    Bare_Window b;
    Tfrm_ifc_view& w = *b.window;
    // top (unchecked) - off (unchecked) - partly below off
    //                 - on (checked) - partly below on
    auto make = [](int state) {
        auto* n = new Smp_Node;
        n->set_check_bits(state);
        return n;
    };
    std::unique_ptr<Smp_Node> top(make(0));
    Smp_Node* off = top->add_child(make(0));
    Smp_Node* below_off = off->add_child(make(3));
    Smp_Node* on = top->add_child(make(1));
    Smp_Node* below_on = on->add_child(make(3));
    w.grid->setRoot(top.get());
    auto shown = [&](Smp_Node* n) {
        bool show = true;
        w.grid_node_count_struct(w.grid, n, show);
        return show;
    };
    BOOST_TEST((shown(off) && shown(below_off)));
    main_config->show_only_active = true;
    BOOST_TEST(shown(top.get()));
    BOOST_TEST(!shown(off));
    BOOST_TEST(!shown(below_off));
    BOOST_TEST(shown(on));
    BOOST_TEST(shown(below_on));
    w.grid->setRoot(nullptr);
}

BOOST_AUTO_TEST_SUITE_END()
