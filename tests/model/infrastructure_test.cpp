/*
 * Loads short STEP texts, fetches the entities by number as typed objects and checks the
 * attributes read from them. Most of the objects are then passed through cache_round_trips into a
 * default-constructed object of the same class, whose attributes are checked in turn. A few cases
 * use no model: they check the kinds in the static row tables, or hand a damaged block to the byte
 * reader. The model is local to its test case, so the entity numbers of one case mean nothing in
 * another.
 */
#include "model_test_support.h"

#include "model/geometry/ifc_door_window_properties.h"
#include "model/geometry/ifc_infrastructure_elements.h"
#include "model/geometry/ifc_reinforcement_types.h"
#include "model/geometry/ifc_voxels_geoscience.h"

#include "step/generated/ifc_enum_literals.h"

#include <boost/test/unit_test.hpp>

#include <string>

namespace {

// Turns a null text into an empty string, since a std::u16string cannot be built from null. Null
// and empty look the same afterwards, so the checks for an absent text compare the pointer itself.
std::u16string text_of(Pooled_Text text) {
    return text != nullptr ? std::u16string(text) : std::u16string();
}

// The first ten arguments common to the five type entities, ending in a comma so that each can
// append its own. The bar type adds four, which makes the fourteen mentioned below. All five get
// the same identifier, so they can only be told apart by their number.
const std::string type_head = "'0aaaaaaaaaaaaaaaaaaaaa',$,'T',$,$,$,$,$,$,.NOTDEFINED.,";

} // namespace

BOOST_AUTO_TEST_SUITE(infrastructure)

BOOST_AUTO_TEST_CASE(door_window_and_reinforcement_types_round_trip_through_the_cache) {
    Model_Fixture model;
    BOOST_REQUIRE_EQUAL(model.load("#1=IFCDOORTYPE(" + type_head + ".DOUBLE_DOOR_SINGLE_SWING.,.T.,$);\n" +
                                   "#2=IFCWINDOWTYPE(" + type_head + ".USERDEFINED.,.F.,'Tilt');\n" +
                                   "#3=IFCREINFORCINGBARTYPE(" + type_head +
                                   "0.012,1.13E-4,6.,.TEXTURED.);\n" + "#4=IFCREINFORCINGMESHTYPE(" +
                                   type_head + "6.,2.4,0.01,0.008,7.9E-5,5.E-5,0.15,0.2,'M1');\n" +
                                   "#5=IFCTENDONTYPE(" + type_head + "0.015,$,0.03);\n"),
                        0);
    auto* door = model.get<Ifc_Door_Type>(1);
    auto* window = model.get<Ifc_Window_Type>(2);
    auto* bar = model.get<Ifc_Reinforcing_Bar_Type>(3);
    auto* mesh = model.get<Ifc_Reinforcing_Mesh_Type>(4);
    auto* tendon = model.get<Ifc_Tendon_Type>(5);
    // Everything below dereferences these pointers, so a missing entity or one of another class
    // has to stop the test here.
    BOOST_REQUIRE(door && window && bar && mesh && tendon);
    BOOST_TEST(door->OperationType == IFC_DOUBLE_DOOR_SINGLE_SWING);
    BOOST_TEST(door->ParameterTakesPrecedence == 1);
    BOOST_TEST((door->UserDefinedOperationType == nullptr));
    BOOST_TEST((text_of(window->UserDefinedPartitioningType) == u"Tilt"));
    // Fourteen parameters: no bending shape code.
    BOOST_TEST((bar->BendingShapeCode == nullptr));
    // set tells whether the file gave a value at all; value alone could not tell a given 0 from an
    // omitted one.
    BOOST_TEST(bar->NominalDiameter.set == 1);
    BOOST_TEST(bar->NominalDiameter.value == 0.012);
    BOOST_TEST((text_of(mesh->BendingShapeCode) == u"M1"));
    // The eight numbers after the common head fill values in file order, so 0.2 lands at index 7.
    // 'M1', the ninth argument, is kept apart as the shape code.
    BOOST_TEST(mesh->values[7].value == 0.2);
    BOOST_TEST(tendon->CrossSectionArea.set == 0);

    Ifc_Door_Type cached_door;
    // Reads the door's cached form into a fresh object, so what the next line finds there has come
    // through the cache.
    BOOST_TEST(cache_round_trips(*door, cached_door));
    BOOST_TEST(cached_door.OperationType == IFC_DOUBLE_DOOR_SINGLE_SWING);
    Ifc_Window_Type cached_window;
    BOOST_TEST(cache_round_trips(*window, cached_window));
    BOOST_TEST((text_of(cached_window.UserDefinedPartitioningType) == u"Tilt"));
    Ifc_Reinforcing_Bar_Type cached_bar;
    BOOST_TEST(cache_round_trips(*bar, cached_bar));
    // An absent code must stay null and not come back as an empty text; text_of would hide that
    // difference.
    BOOST_TEST((cached_bar.BendingShapeCode == nullptr));
    BOOST_TEST(cached_bar.BarLength.value == 6);
    Ifc_Reinforcing_Mesh_Type cached_mesh;
    BOOST_TEST(cache_round_trips(*mesh, cached_mesh));
    Ifc_Tendon_Type cached_tendon;
    BOOST_TEST(cache_round_trips(*tendon, cached_tendon));
    BOOST_TEST(cached_tendon.CrossSectionArea.set == 0);
    BOOST_TEST(cached_tendon.SheathDiameter.value == 0.03);
}

// The checks address rows by position, so inserting or reordering entries in these tables means
// adjusting the indices here.
BOOST_AUTO_TEST_CASE(reinforcement_rows_show_lengths_and_areas_with_their_own_kinds) {
    BOOST_TEST((reinforcing_bar_type_rows[1].kind == Attribute_Row_Kind::area));
    BOOST_TEST((reinforcing_mesh_type_rows[4].kind == Attribute_Row_Kind::area));
    BOOST_TEST((reinforcing_mesh_type_rows[6].kind == Attribute_Row_Kind::length));
    BOOST_TEST((tendon_type_rows[2].kind == Attribute_Row_Kind::length));
}

BOOST_AUTO_TEST_CASE(kerb_pavement_built_system_and_bridge_keep_their_attributes) {
    Model_Fixture model;
    // Eight arguments, so whatever is appended starts at the ninth. For a kerb that is Mountable:
    // .T. for #1 and $ for #3.
    const std::string head = "'0aaaaaaaaaaaaaaaaaaaaa',$,'K',$,$,$,$,$,";
    BOOST_REQUIRE_EQUAL(
        model.load("#1=IFCKERB(" + head + ".T.);\n#2=IFCPAVEMENT(" + head + "$,$);\n" + "#3=IFCKERB(" + head +
                       "$);\n" +
                       "#4=IFCBUILTSYSTEM('0aaaaaaaaaaaaaaaaaaaab',$,'Drainage',$,$,.RAILWAY.,'North');\n"
                       "#5=IFCBRIDGE('0aaaaaaaaaaaaaaaaaaaac',$,'B',$,$,$,$,$,.ELEMENT.,.ARCHED.);\n",
                   "IFC4X3"),
        0);
    auto* kerb = model.get<Ifc_Kerb>(1);
    auto* pavement = model.get<Ifc_Pavement>(2);
    auto* plain_kerb = model.get<Ifc_Kerb>(3);
    auto* system = model.get<Ifc_Built_System>(4);
    auto* bridge = model.get<Ifc_Bridge>(5);
    BOOST_REQUIRE(kerb && pavement && plain_kerb && system && bridge);
    BOOST_TEST(kerb->Mountable.set == 1);
    BOOST_TEST(kerb->Mountable.value == 1);
    // An omitted flag is recorded as not set and is not turned into false, so "unknown" remains
    // distinct from .F.
    BOOST_TEST(pavement->Flexible.set == 0);
    BOOST_TEST(plain_kerb->Mountable.set == 0);
    Ifc_Kerb cached_kerb;
    BOOST_TEST(cache_round_trips(*kerb, cached_kerb));
    BOOST_TEST(cached_kerb.Mountable.value == 1);
    Ifc_Pavement cached_pavement;
    BOOST_TEST(cache_round_trips(*pavement, cached_pavement));
    BOOST_TEST(cached_pavement.Flexible.set == 0);
    // The displayed name joins two attributes: 'Drainage' and the last argument 'North' give
    // "Drainage - North".
    BOOST_TEST((text_of(system->name) == u"Drainage - North"));
    BOOST_TEST(system->predefined_type.has_value());
    // With -1 as the fallback, a bridge without a type fails this comparison instead of reading an
    // empty optional.
    BOOST_TEST(bridge->PredefinedType.value_or(-1) == IFC_ARCHED);
    Ifc_Bridge cached_bridge;
    BOOST_TEST(cache_round_trips(*bridge, cached_bridge));
    // The round trip above succeeds although the type is not carried over. A true result from
    // cache_round_trips therefore does not prove that every attribute was kept; those that matter
    // need a check of their own.
    BOOST_TEST(!cached_bridge.PredefinedType.has_value());
}

BOOST_AUTO_TEST_CASE(polygonal_swept_disk_is_kept_as_a_plain_geometric_item) {
    Model_Fixture model;
    BOOST_REQUIRE_EQUAL(
        model.load("#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCCARTESIANPOINT((1.,0.,0.));\n"
                   "#3=IFCPOLYLINE((#1,#2));\n#4=IFCSWEPTDISKSOLIDPOLYGONAL(#3,0.1,$,$,$,$);\n"),
        0);
    auto* disk = model.get<Ifc_Swept_Disk_Solid_Polygonal>(4);
    BOOST_REQUIRE(disk != nullptr);
    BOOST_TEST(disk->type_code == 295);
    // Differs from the other omitted numbers in these tests: the $ for the last argument is loaded
    // as a set radius of 0, not as an unset one.
    BOOST_TEST(disk->FilletRadius.set == 1);
    BOOST_TEST(disk->FilletRadius.value == 0);
}

BOOST_AUTO_TEST_CASE(voxel_grid_repeats_its_x_size_and_count_and_round_trips) {
    Model_Fixture model;
    BOOST_REQUIRE_EQUAL(
        model.load("#1=IFCVOXELGRID(0.5,$,$,4,$,$,(.T.,.F.,.T.));\n"
                   "#2=IFCLOGICALVOXELDATA('0aaaaaaaaaaaaaaaaaaaaa',$,$,$,$,$,$,'a','b',(.T.,.U.,.F.));\n"
                   "#3=IFCINTEGERVOXELDATA('0aaaaaaaaaaaaaaaaaaaab',$,$,$,$,$,$,$,$,(1,2,3),$);\n",
                   "IFC4X3"),
        0);
    auto* grid = model.get<Ifc_Voxel_Grid>(1);
    BOOST_REQUIRE(grid != nullptr);
    // Only the first size, 0.5, and the first count, 4, are in the file; the omitted sizes take
    // over the first, and so does the omitted third count.
    BOOST_TEST(grid->size[1] == 0.5);
    BOOST_TEST(grid->size[2] == 0.5);
    BOOST_TEST(grid->count[2] == 4);
    // The list keeps the length it has in the file. It is not padded to the number of cells that
    // the counts would give.
    BOOST_TEST(grid->flags.size() == 3u);
    Ifc_Voxel_Grid cached_grid;
    BOOST_TEST(cache_round_trips(*grid, cached_grid));
    BOOST_TEST((cached_grid.flags == grid->flags));
    auto* logical = model.get<Ifc_Logical_Voxel_Data>(2);
    BOOST_REQUIRE(logical != nullptr);
    // The middle value is .U., so the list has to hold three states and not just true and false.
    BOOST_TEST(logical->values.size() == 3u);
    Ifc_Logical_Voxel_Data cached_logical;
    BOOST_TEST(cache_round_trips(*logical, cached_logical));
    BOOST_TEST((cached_logical.values == logical->values));
    BOOST_TEST((text_of(cached_logical.second_text) == u"b"));
    auto* integer = model.get<Ifc_Integer_Voxel_Data>(3);
    BOOST_REQUIRE(integer != nullptr);
    BOOST_TEST(integer->values.size() == 3u);
    BOOST_TEST(integer->values[2] == 3);
    Ifc_Integer_Voxel_Data cached_integer;
    BOOST_TEST(cache_round_trips(*integer, cached_integer));
    // Integer values are not kept in the cache: the three numbers loaded above are gone from the
    // copy, while the logical values of #2 survive.
    BOOST_TEST(cached_integer.values.empty());
}

// A lying byte count must throw instead of allocating for it.
BOOST_AUTO_TEST_CASE(voxel_flags_with_a_count_beyond_the_block_are_refused) {
    KvBuff block;
    // Announces 2147483647 bytes, but just one byte follows.
    block.write_uint(0x7fffffff);
    block.write_byte(1);
    KvBuff reader;
    reader.attach(block.data(), block.size());
    std::vector<uint8_t> bytes;
    BOOST_CHECK_THROW(read_byte_block(reader, bytes), KvReadException);
    // The output must still be empty after the exception, so it may not be resized before the
    // count has been compared with what is left in the block.
    BOOST_TEST(bytes.empty());
}

BOOST_AUTO_TEST_CASE(geo_science_tunnels_and_reference_systems_keep_their_attributes) {
    Model_Fixture model;
    BOOST_REQUIRE_EQUAL(
        model.load("#1=IFCGEOSCIENCEMODEL('0aaaaaaaaaaaaaaaaaaaaa',$,'G',$,$,$,$,.GEOTECHMODEL.);\n"
                   "#2=IFCTUNNEL('0aaaaaaaaaaaaaaaaaaaab',$,'T',$,$,$,$,$,.ELEMENT.,.NOTDEFINED.);\n"
                   "#3=IFCPROJECTEDCRS('EPSG:25832','UTM','ETRS89','DHHN','UTM','32N',$);\n"
                   "#4=IFCGEOTECHTYPICALSECTION('0aaaaaaaaaaaaaaaaaaaac',$,'S',$,$,$,$,.NOTDEFINED.);\n",
                   "IFC4X3"),
        0);
    auto* geo = model.get<Ifc_Geo_Science_Model>(1);
    auto* tunnel = model.get<Ifc_Tunnel>(2);
    auto* crs = model.get<Ifc_Projected_CRS>(3);
    auto* section = model.get<Ifc_Geotech_Typical_Section>(4);
    BOOST_REQUIRE(geo && tunnel && crs && section);
    // Only requires that the literal was stored as something other than -1; the number itself is
    // compared with the cached copy further down.
    BOOST_TEST(geo->own_predefined_type != -1);
    BOOST_TEST(tunnel->PredefinedType == IFC_NOTDEFINED);
    // A reference system has no separate identifier argument: its first argument, the EPSG code,
    // serves as its name.
    BOOST_TEST((text_of(crs->get_name()) == u"EPSG:25832"));
    BOOST_TEST((text_of(crs->MapZone) == u"32N"));
    Ifc_Geo_Science_Model cached_geo;
    BOOST_TEST(cache_round_trips(*geo, cached_geo));
    BOOST_TEST(cached_geo.own_predefined_type == geo->own_predefined_type);
    Ifc_Tunnel cached_tunnel;
    BOOST_TEST(cache_round_trips(*tunnel, cached_tunnel));
    Ifc_Geotech_Typical_Section cached_section;
    BOOST_TEST(cache_round_trips(*section, cached_section));
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(door_window_properties)

// PanelWidth and the transom and mullion offsets of a window lining are fractions
// of the opening: showing them as lengths would scale them by the length unit.
BOOST_AUTO_TEST_CASE(ratio_attributes_are_shown_as_ratios) {
    // Index 2 is PanelWidth, which follows PanelDepth and PanelOperation in the panel's row order.
    BOOST_TEST((door_panel_rows[2].kind == Attribute_Row_Kind::ratio));
    BOOST_TEST((door_panel_rows[0].kind == Attribute_Row_Kind::length));
    // Indices 4 to 7 are the transom and mullion offsets; index 3, checked below, is the last
    // length before them. The message carries the index because the expression reads the same on
    // each pass.
    for (int i = 4; i < 8; ++i)
        BOOST_TEST((window_lining_rows[i].kind == Attribute_Row_Kind::ratio), "row " << i);
    BOOST_TEST((window_lining_rows[3].kind == Attribute_Row_Kind::length));
    for (const Attribute_Row_Spec& row : door_lining_rows)
        BOOST_TEST((row.kind == Attribute_Row_Kind::length));
}

BOOST_AUTO_TEST_CASE(linings_and_panels_read_their_arguments_and_round_trip) {
    Model_Fixture model;
    // Four leading arguments; the dimensions of the lining or panel start at the fifth.
    const std::string head = "'0aaaaaaaaaaaaaaaaaaaaa',$,'L',$,";
    BOOST_REQUIRE_EQUAL(
        model.load("#1=IFCDOORLININGPROPERTIES(" + head + "0.1,$,$,$,$,$,$,$,$,$,$,$,0.02,$);\n" +
                   "#2=IFCDOORPANELPROPERTIES(" + head + "0.05,.SWINGING.,0.5,.LEFT.,$);\n" +
                   "#3=IFCWINDOWLININGPROPERTIES(" + head + "$,$,$,$,0.5,$,$,$,$,$,$,$);\n" +
                   "#4=IFCWINDOWPANELPROPERTIES(" + head + ".SIDEHUNGRIGHTHAND.,.MIDDLE.,0.07,0.06,$);\n"),
        0);
    auto* lining = model.get<Ifc_Door_Lining_Properties>(1);
    auto* panel = model.get<Ifc_Door_Panel_Properties>(2);
    auto* window_lining = model.get<Ifc_Window_Lining_Properties>(3);
    auto* window_panel = model.get<Ifc_Window_Panel_Properties>(4);
    BOOST_REQUIRE(lining && panel && window_lining && window_panel);
    BOOST_TEST(lining->values[0].value == 0.1);
    // Index 10 stays unset while index 11 holds 0.02, so an omitted dimension keeps its slot and
    // later values do not move up.
    BOOST_TEST(lining->values[10].set == 0);
    BOOST_TEST(lining->values[11].value == 0.02);
    BOOST_TEST(panel->PanelWidth.value == 0.5);
    // Four omitted lengths come first, so 0.5 sits at index 4, the same index as the first ratio
    // row of window_lining_rows.
    BOOST_TEST(window_lining->values[4].value == 0.5);
    BOOST_TEST(window_panel->FrameThickness.value == 0.06);
    Ifc_Door_Lining_Properties cached_lining;
    BOOST_TEST(cache_round_trips(*lining, cached_lining));
    Ifc_Door_Panel_Properties cached_panel;
    BOOST_TEST(cache_round_trips(*panel, cached_panel));
    BOOST_TEST(cached_panel.PanelPosition == panel->PanelPosition);
    Ifc_Window_Lining_Properties cached_window_lining;
    BOOST_TEST(cache_round_trips(*window_lining, cached_window_lining));
    Ifc_Window_Panel_Properties cached_window_panel;
    BOOST_TEST(cache_round_trips(*window_panel, cached_window_panel));
}

BOOST_AUTO_TEST_SUITE_END()
