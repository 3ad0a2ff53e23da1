// Rows that objects, products, elements, the spatial structure and the project add to the
// property panel, read back as "caption=value" in panel order.
#include "model_test_support.h"

#include "model/core/ifc_addresses.h"
#include "model/registry/ifc_attribute_rows.h"
#include "model/product/ifc_elements.h"
#include "model/registry/ifc_entity_trees.h"
#include "model/core/ifc_model_globals.h"
#include "model/product/ifc_product_representation.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_properties.h"
#include "model/core/ifc_representation_item.h"
#include "model/product/ifc_spatial.h"
#include "model/product/ifc_tree_node.h"
#include "model/product/ifc_value.h"

#include "core/ifc_config.h"
#include "platform/unicode_string.h"
#include "step/step_id_map.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>
#include <string>

namespace bdata = boost::unit_test::data;

namespace {

// "caption=value" of every row below the node, "caption" for groups, joined with "|".
std::string panel_rows(const Ifc_Tree_Node* node) {
    std::string out;
    if (node == nullptr) return out;
    for (const Smp_Node* n = node->first_child(); n != nullptr; n = n->next_sibling()) {
        const auto* child = static_cast<const Ifc_Tree_Node*>(n);
        if (child->entity == nullptr) continue;
        if (!out.empty()) out += '|';
        const char16_t* caption = child->entity->get_name();
        out += UnicodeString(caption == nullptr ? u"" : caption).to_utf8();
        UnicodeString value;
        if (const auto* row = dynamic_cast<const Ifc_Property_Single_Value*>(child->entity);
            row != nullptr && row->NominalValue.to_text(value))
            out += "=" + value.to_utf8();
    }
    return out;
}

// The rows of the entity's first group (its " Element Specific" rows).
std::string element_rows(Ifc_Node* entity) {
    Ifc_Tree_Node* holder = entity->get_tree_node();
    if (holder == nullptr || holder->first_child() == nullptr) return "<no rows>";
    return panel_rows(static_cast<Ifc_Tree_Node*>(holder->first_child()));
}

struct Rows_Case {
    const char* what;
    const char* schema;
    const char* data; // the entity under test is #1
    const char* rows;
};

// Reads caches of one sub-version while it lives.
struct Sub_Version_Scope {
    explicit Sub_Version_Scope(int version) : saved(cache_sub_version) { cache_sub_version = version; }
    ~Sub_Version_Scope() { cache_sub_version = saved; }
    Sub_Version_Scope(const Sub_Version_Scope&) = delete;
    Sub_Version_Scope& operator=(const Sub_Version_Scope&) = delete;
    int saved;
};

std::ostream& operator<<(std::ostream& os, const Rows_Case& c) {
    return os << c.what;
}

const Rows_Case rows_cases[] = {
    {"wall: object rows, Tag and PredefinedType", "IFC4",
     "#1=IFCWALL('1w',$,'Wall A',$,'Partition',$,$,'W-1',.SOLIDWALL.);\n",
     "Guid=1w|Name=Wall A|IfcEntity=IfcWall|ObjectType=Partition|Tag=W-1|PredefinedType=SOLIDWALL"},
    {"door: unset width, user-defined operation", "IFC4",
     "#1=IFCDOOR('1d',$,'Door',$,$,$,$,'D-1',2.1,$,.DOOR.,.USERDEFINED.,'Sliding');\n",
     "Guid=1d|Name=Door|IfcEntity=IfcDoor|Tag=D-1|PredefinedType=DOOR|OverallHeight=2.1|"
     "OperationType=USERDEFINED|UserDefinedOperationType=Sliding"},
    {"window: both sizes and the partitioning", "IFC4",
     "#1=IFCWINDOW('1n',$,'Win',$,$,$,$,$,1.2,0.9,.WINDOW.,.DOUBLE_PANEL_VERTICAL.,$);\n",
     "Guid=1n|Name=Win|IfcEntity=IfcWindow|PredefinedType=WINDOW|OverallHeight=1.2|OverallWidth=0.9|"
     "PartitioningType=DOUBLE_PANEL_VERTICAL"},
    {"element assembly: AssemblyPlace after the element rows", "IFC4",
     "#1=IFCELEMENTASSEMBLY('1a',$,'Truss',$,$,$,$,$,.FACTORY.,.TRUSS.);\n",
     "Guid=1a|Name=Truss|IfcEntity=IfcElementAssembly|PredefinedType=TRUSS|AssemblyPlace=FACTORY"},
    {"distribution port: product rows and three enumerations", "IFC4",
     "#1=IFCDISTRIBUTIONPORT('1p',$,'Port',$,$,$,$,.SOURCE.,.DUCT.,.AIRCONDITIONING.);\n",
     "Guid=1p|Name=Port|IfcEntity=IfcDistributionPort|FlowDirection=SOURCE|PredefinedType=DUCT|"
     "SystemType=AIRCONDITIONING"},
    {"mechanical fastener: only the set nominal value", "IFC4",
     "#1=IFCMECHANICALFASTENER('1f',$,'Bolt',$,$,$,$,$,0.016,$,.BOLT.);\n",
     "Guid=1f|Name=Bolt|IfcEntity=IfcMechanicalFastener|PredefinedType=BOLT|NominalDiameter=0.016"},
    {"proxy: ProxyType and Tag", "IFC2X3", "#1=IFCPROXY('1x',$,'Px',$,$,$,$,.PRODUCT.,'P-9');\n",
     "Guid=1x|Name=Px|IfcEntity=IfcProxy|ProxyType=PRODUCT|Tag=P-9"},
    {"stair flight: counts and the set riser height", "IFC4",
     "#1=IFCSTAIRFLIGHT('1s',$,'Flight',$,$,$,$,$,12,11,0.175,$,.STRAIGHT.);\n",
     "Guid=1s|Name=Flight|IfcEntity=IfcStairFlight|PredefinedType=STRAIGHT|NumberOfRiser=12|"
     "NumberOfTreads=11|RiserHeight=0.175"},
    {"electric distribution point: function and its user-defined text", "IFC2X3",
     "#1=IFCELECTRICDISTRIBUTIONPOINT('1e',$,'Board',$,$,$,$,'E-1',.USERDEFINED.,'Main');\n",
     "Guid=1e|Name=Board|IfcEntity=IfcElectricDistributionPoint|Tag=E-1|"
     "DistributionPointFunction=USERDEFINED|UserDefinedFunction=Main"},
    {"building: elevation set, address in a group of its own", "IFC4",
     "#2=IFCPOSTALADDRESS($,$,$,$,('Main St 1'),$,'Town',$,$,$);\n"
     "#1=IFCBUILDING('1b',$,'B',$,$,$,$,'Block B',.ELEMENT.,12.5,$,#2);\n",
     "Guid=1b|Name=B|IfcEntity=IfcBuilding|LongName=Block B|CompositionType=ELEMENT|"
     "ElevationOfRefHeight=12.5|Postal address"},
    {"storey: Elevation from the file", "IFC4",
     "#1=IFCBUILDINGSTOREY('1y',$,'Level 1',$,$,$,$,$,.ELEMENT.,3.);\n",
     "Guid=1y|Name=Level 1|IfcEntity=IfcBuildingStorey|CompositionType=ELEMENT|Elevation=3"},
    {"storey without elevation shows 0", "IFC4", "#1=IFCBUILDINGSTOREY('1z',$,'Roof',$,$,$,$,$,$,$);\n",
     "Guid=1z|Name=Roof|IfcEntity=IfcBuildingStorey|Elevation=0"},
    {"site: geographic reference and land title", "IFC4",
     "#1=IFCSITE('1t',$,'Site',$,$,$,$,'Campus',.ELEMENT.,(52,13,44,450000),(21,0,30),110.,'LT-7',$);\n",
     "Guid=1t|Name=Site|IfcEntity=IfcSite|LongName=Campus|CompositionType=ELEMENT|"
     "RefLatitude=52\xC2\xB0"
     "13'44\"450000|RefLongitude=21\xC2\xB0"
     "0'30\"|RefElevation=110|LandTitleNumber=LT-7"},
    {"site with a two-item latitude has no latitude row", "IFC4",
     "#1=IFCSITE('1u',$,$,$,$,$,$,$,$,(52,13),$,$,$,$);\n", "Guid=1u|IfcEntity=IfcSite"},
};

} // namespace

BOOST_AUTO_TEST_SUITE(product_rows)

BOOST_DATA_TEST_CASE(entity_shows_its_attribute_rows_in_order, bdata::make(rows_cases), row) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(row.data, row.schema) == 0);
    Ifc_Node* entity = model.by_number(1);
    BOOST_REQUIRE(entity != nullptr);
    entity->fill_property_panel(nullptr);
    BOOST_TEST(element_rows(entity) == row.rows);
}

BOOST_AUTO_TEST_CASE(given_node_takes_the_rows) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCWALL('1w',$,'W',$,$,$,$,'T',$);\n") == 0);
    Ifc_Tree_Node target(0, 17);
    model.by_number(1)->fill_property_panel(&target);
    BOOST_TEST(panel_rows(&target) == "Guid=1w|Name=W|IfcEntity=IfcWall|Tag=T");
    BOOST_TEST(model.by_number(1)->get_tree_node() == nullptr);
    detach_node_entities(&target);
}

BOOST_AUTO_TEST_CASE(object_rows_return_the_object_type_row) {
    Model_Fixture model;
    BOOST_REQUIRE(
        model.load("#1=IFCWALL('1w',$,'W',$,'Kind',$,$,$,$);\n#2=IFCWALL('2w',$,'W',$,$,$,$,$,$);\n") == 0);
    Ifc_Tree_Node target(0, 17);
    Ifc_Tree_Node* typed = model.get<Ifc_Object>(1)->add_object_rows(&target);
    BOOST_REQUIRE(typed != nullptr);
    BOOST_TEST(UnicodeString(typed->entity->get_name()).to_utf8() == "ObjectType");
    BOOST_TEST(model.get<Ifc_Object>(2)->add_object_rows(&target) == nullptr);
    detach_node_entities(&target);
}

BOOST_AUTO_TEST_CASE(furniture_type_adds_predefined_type_and_assembly_place) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCFURNITURETYPE('0f',$,'Chair',$,$,$,$,'F-1',$,.FACTORY.,.CHAIR.);\n") ==
                  0);
    auto* type = model.get<Ifc_Furniture_Type>(1);
    BOOST_REQUIRE(type != nullptr);
    type->build_type_properties();
    BOOST_TEST(element_rows(type) ==
               "Name=Chair|Tag=F-1|IfcEntity=IfcFurnitureType|PredefinedType=CHAIR|AssemblyPlace=FACTORY");
}

BOOST_AUTO_TEST_CASE(door_read_back_from_the_cache_keeps_its_unset_height) {
    Model_Fixture model;
    const Sub_Version_Scope written(written_cache_sub_version);
    BOOST_REQUIRE(model.load("#1=IFCDOOR('1d',$,'Door',$,$,$,$,$,$,0.9,$,$,$);\n") == 0);
    Ifc_Door back;
    BOOST_TEST(cache_round_trips(*model.get<Ifc_Door>(1), back));
    back.type_code = model.get<Ifc_Door>(1)->type_code;
    back.fill_property_panel(nullptr);
    BOOST_TEST(element_rows(&back) == "Guid=1d|Name=Door|IfcEntity=IfcDoor|OverallWidth=0.9");
}

BOOST_AUTO_TEST_CASE(stair_flight_read_back_from_the_cache_has_no_riser_rows) {
    Model_Fixture model;
    const Sub_Version_Scope written(written_cache_sub_version);
    BOOST_REQUIRE(model.load("#1=IFCSTAIRFLIGHT('1s',$,'F',$,$,$,$,$,12,11,0.175,0.28,$);\n") == 0);
    Ifc_Stair_Flight back;
    read_cache_bytes(back, cache_bytes(*model.get<Ifc_Stair_Flight>(1)));
    back.type_code = model.get<Ifc_Stair_Flight>(1)->type_code;
    back.fill_property_panel(nullptr);
    BOOST_TEST(element_rows(&back) == "Guid=1s|Name=F|IfcEntity=IfcStairFlight");
}

// ---------------------------------------------------------------- addresses in the cache

namespace {

// The rows of the group of that caption among the entity's element rows.
std::string group_rows(Ifc_Node* entity, const char* caption) {
    Ifc_Tree_Node* holder = entity->get_tree_node();
    Smp_Node* first = holder != nullptr ? holder->first_child() : nullptr;
    for (Smp_Node* n = first != nullptr ? first->first_child() : nullptr; n != nullptr;
         n = n->next_sibling()) {
        auto* group = static_cast<Ifc_Tree_Node*>(n);
        if (group->entity != nullptr && UnicodeString(group->entity->get_name()).to_utf8() == caption)
            return panel_rows(group);
    }
    return "<no group>";
}

const char* const addressed_data =
    "#2=IFCPOSTALADDRESS(.OFFICE.,'Front desk','Deliveries','Floor 2',('Main St 1','Block B'),'PO 7',"
    "'Town','Region','00-950','PL');\n"
    "#3=IFCTELECOMADDRESS(.HOME.,$,'Own',('+48 1','+48 2'),('+48 3'),'77',('a@b.pl'),'www.b.pl',('id-1'));\n"
    "#1=IFCSITE('1t',$,'Site',$,$,$,$,'Campus',.ELEMENT.,(52,13,44),(21,0,30),110.,'LT-7',#2);\n"
    "#4=IFCBUILDING('1b',$,'B',$,$,$,$,'Block B',.ELEMENT.,12.5,$,#3);\n";

} // namespace

// The site and building read back from the cache show the address rows the loaded ones show:
// the address records come first, so the ids in the site's and building's blocks find them.
BOOST_AUTO_TEST_CASE(site_and_building_keep_their_address_rows_through_the_cache) {
    Model_Fixture model;
    const Sub_Version_Scope written(written_cache_sub_version);
    BOOST_REQUIRE(model.load(addressed_data) == 0);
    Ifc_Entity_Table table;
    BOOST_REQUIRE(read_back_into(table, *model.by_number(2)) != nullptr);
    BOOST_REQUIRE(read_back_into(table, *model.by_number(3)) != nullptr);
    struct Addressed {
        uint32_t number;
        const char* group;
        const char* rows;
    };
    const Addressed cases[] = {
        {1, "Postal address",
         "Purpose=OFFICE|Description=Front desk|User defined purpose=Deliveries|Internal location=Floor 2|"
         "Address lines=Main St 1\r\nBlock B|Postal box=PO 7|Town=Town|Region=Region|Postal code=00-950|"
         "Country=PL"},
        {4, "Telecom address",
         "Purpose=HOME|User defined purpose=Own|Telephone numbers=+48 1\r\n+48 2|Facsimile numbers=+48 3|"
         "Pager number=77|Electronic mail addresses=a@b.pl|www home page ulr=www.b.pl|Messaging ids=id-1"},
    };
    for (const Addressed& c : cases) {
        Ifc_Node* loaded = model.by_number(c.number);
        Ifc_Node* back = read_back_into(table, *loaded);
        BOOST_REQUIRE(back != nullptr);
        loaded->fill_property_panel(nullptr);
        back->fill_property_panel(nullptr);
        BOOST_TEST(group_rows(loaded, c.group) == c.rows);
        BOOST_TEST(group_rows(back, c.group) == c.rows);
        BOOST_TEST(element_rows(back) == element_rows(loaded));
    }
}

// Records an older program wrote end where the new fields would start: an address after its
// id, a building after the facility's blocks. They still read, with the fields unset.
BOOST_AUTO_TEST_CASE(address_and_building_records_of_older_caches_read_with_unset_fields) {
    Model_Fixture model;
    const Sub_Version_Scope written(written_cache_sub_version);
    BOOST_REQUIRE(model.load(addressed_data) == 0);
    Ifc_Node old_address;
    old_address.id = 9;
    Ifc_Postal_Address address;
    const std::vector<uint8_t> address_bytes = cache_bytes(old_address);
    KvBuff record;
    KvBuff scratch;
    record.attach(address_bytes.data(), static_cast<uint32_t>(address_bytes.size()));
    address.read_cache(record, scratch);
    BOOST_TEST(address.id == 9);
    BOOST_TEST(address.Purpose == -1);
    BOOST_TEST((address.Town == nullptr));
    BOOST_TEST(record.remaining() == 0u);

    auto* loaded = model.get<Ifc_Building>(4);
    BOOST_REQUIRE(loaded != nullptr);
    KvBuff old_record;
    loaded->Ifc_Facility::write_cache(old_record, scratch, -1);
    Ifc_Building building;
    KvBuff view;
    view.attach(old_record.data(), old_record.size());
    building.read_cache(view, scratch);
    BOOST_TEST(view.remaining() == 0u);
    BOOST_TEST(building.id == loaded->id);
    BOOST_TEST(!building.ElevationOfRefHeight.set);
    BOOST_TEST(building.BuildingAddress == nullptr);
}

// A merge moves entities into the open model by renumbering them; what stays in the loaded
// file's table is freed with it, so an address left behind would leave the site or building
// pointing at freed memory.
BOOST_AUTO_TEST_CASE(renumbering_a_site_or_building_moves_its_address_with_it) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(addressed_data) == 0);
    auto* site = model.get<Ifc_Site>(1);
    auto* building = model.get<Ifc_Building>(4);
    BOOST_REQUIRE((site != nullptr && building != nullptr));
    reset_step_id_map();
    Ifc_Entity_Table target;
    model.entities.clear_visited();
    site->renumber(target, model.entities);
    building->renumber(target, model.entities);
    BOOST_REQUIRE(site->SiteAddress != nullptr);
    BOOST_REQUIRE(building->BuildingAddress != nullptr);
    BOOST_TEST(target.at(site->SiteAddress->id) == site->SiteAddress);
    BOOST_TEST(target.at(building->BuildingAddress->id) == building->BuildingAddress);
    BOOST_TEST(site->SiteAddress->id < site->id);
    BOOST_TEST(model.by_number(2) == nullptr);
    BOOST_TEST(model.by_number(3) == nullptr);
    free_step_id_map();
}

// ---------------------------------------------------------------- project header rows

namespace {

const char* const project_data = "#1=IFCPROJECT('0p',$,'Tower',$,$,'Tower Long','Design',$,$);\n";

std::string header_rows(Ifc_Project& project) {
    Ifc_Tree_Node* holder = project.get_tree_node();
    for (Smp_Node* n = holder != nullptr ? holder->first_child() : nullptr; n != nullptr;
         n = n->next_sibling()) {
        auto* set = static_cast<Ifc_Tree_Node*>(n);
        if (set->entity != nullptr && UnicodeString(set->entity->get_name()).to_utf8() == "File Header") {
            BOOST_TEST(set->type_code == element_specific_group_type);
            BOOST_TEST(set->entity->type_code == element_specific_group_type);
            return panel_rows(set);
        }
    }
    return "<no header>";
}

} // namespace

BOOST_AUTO_TEST_CASE(project_shows_its_names_and_the_step_header) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(project_data) == 0);
    auto* project = model.get<Ifc_Project>(1);
    BOOST_REQUIRE(project != nullptr);
    Project_File_Header header = project_file_header(model.file);
    project->file = &header;
    project->fill_property_panel(nullptr);
    BOOST_TEST(
        element_rows(project) ==
        "Guid=0p|Name=Tower|IfcEntity=IfcProject|FileName=memory.ifc|LongName=Tower Long|Phase=Design");
    BOOST_TEST(header_rows(*project) ==
               "Time Stamp=2024-01-01T00:00:00|Author=author|Organization=org|Preprocessor Version=pre|"
               "Originating System=app|Authorization=auth|Description=ViewDefinition [CoordinationView]|"
               "Implementation Level=2;1|Schema Identifiers=IFC4");
    project->file = nullptr;
}

BOOST_AUTO_TEST_CASE(project_header_joins_lists_with_line_feeds_and_skips_empty_rows) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(project_data) == 0);
    auto* project = model.get<Ifc_Project>(1);
    Project_File_Header header;
    header.path = u"/data/site.TSF";
    header.entry_name = u"tower.ifc";
    header.rows[1] = {u"Ann", u"Bob"};
    project->file = &header;
    project->fill_property_panel(nullptr);
    BOOST_TEST(element_rows(project) == "Guid=0p|Name=Tower|IfcEntity=IfcProject|FileName=site.TSF|tower.ifc|"
                                        "LongName=Tower Long|Phase=Design");
    BOOST_TEST(header_rows(*project) == "Author=Ann\nBob");
    project->file = nullptr;
}

BOOST_AUTO_TEST_CASE(project_without_file_record_has_no_header_set) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(project_data) == 0);
    auto* project = model.get<Ifc_Project>(1);
    project->fill_property_panel(nullptr);
    BOOST_TEST(header_rows(*project) == "<no header>");
    BOOST_TEST(element_rows(project) ==
               "Guid=0p|Name=Tower|IfcEntity=IfcProject|LongName=Tower Long|Phase=Design");
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(product_extras)

BOOST_AUTO_TEST_CASE(swept_profile_parameters_form_a_profile_set) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCAXIS2PLACEMENT3D(#1,$,$);\n"
                             "#4=IFCCARTESIANPOINT((0.,0.));\n#3=IFCAXIS2PLACEMENT2D(#4,$);\n"
                             "#5=IFCRECTANGLEPROFILEDEF(.AREA.,'R',#3,2.,1.);\n#6=IFCDIRECTION((0.,0.,1.));\n"
                             "#7=IFCEXTRUDEDAREASOLID(#5,#2,#6,3.);\n"
                             "#8=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#7));\n"
                             "#9=IFCPRODUCTDEFINITIONSHAPE($,$,(#8));\n"
                             "#10=IFCWALL('w',$,'W',$,$,$,#9,$,$);\n") == 0);
    Ifc_Node* wall = model.by_number(10);
    wall->fill_property_panel(nullptr);
    Ifc_Tree_Node* holder = wall->get_tree_node();
    BOOST_REQUIRE(holder != nullptr);
    BOOST_REQUIRE(holder->child_count() == 2);
    BOOST_TEST(panel_rows(holder) == " Element Specific| Profile");
    auto* profile = static_cast<Ifc_Tree_Node*>(holder->first_child()->next_sibling());
    BOOST_TEST(profile->type_code == element_specific_group_type);
    BOOST_TEST(profile->entity->type_code == element_specific_group_type);
    const std::string rows = panel_rows(profile);
    BOOST_TEST(rows.find("XDim=2") != std::string::npos);
    BOOST_TEST(rows.find("YDim=1") != std::string::npos);
}

BOOST_AUTO_TEST_CASE(rows_are_renumbered_before_their_object) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCWALL('1w',$,'W',$,$,$,$,'T',$);\n") == 0);
    Ifc_Node* wall = model.by_number(1);
    wall->fill_property_panel(nullptr);
    auto* group = static_cast<Ifc_Tree_Node*>(wall->get_tree_node()->first_child());
    Ifc_Node* first_row = static_cast<Ifc_Tree_Node*>(group->first_child())->entity;
    reset_step_id_map();
    Ifc_Entity_Table target;
    wall->renumber(target, model.entities);
    BOOST_TEST(first_row->visited);
    // The group and its rows took the lower ids; the object comes after them.
    BOOST_TEST(group->entity->id == 1);
    BOOST_TEST(first_row->id == 2);
    BOOST_TEST(wall->id == 6);
    for (int32_t id = 1; id <= wall->id; ++id)
        model.entities.set_at(id, target.take(id));
}

BOOST_AUTO_TEST_CASE(material_definition_representation_keeps_its_material) {
    Model_Fixture model;
    BOOST_REQUIRE(
        model.load("#1=IFCMATERIAL('Oak',$,$);\n#2=IFCSTYLEDREPRESENTATION($,'Style','Material',());\n"
                   "#3=IFCMATERIALDEFINITIONREPRESENTATION($,$,(#2),#1);\n") == 0);
    auto* definition = model.get<Ifc_Material_Definition_Representation>(3);
    BOOST_REQUIRE(definition != nullptr);
    BOOST_TEST(definition->RepresentedMaterial == model.by_number(1));
    BOOST_TEST(definition->shapes.count() == 1u);
}

namespace {

// A column whose body is a circle of radius 1 extruded by 3, and the faces its item's mesh gets.
uint32_t column_faces(Ifc_Config* config) {
    Ifc_Config* previous = main_config;
    main_config = config;
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load("#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCAXIS2PLACEMENT3D(#1,$,$);\n"
                                  "#4=IFCCARTESIANPOINT((0.,0.));\n#3=IFCAXIS2PLACEMENT2D(#4,$);\n"
                                  "#5=IFCCIRCLEPROFILEDEF(.AREA.,$,#3,1.);\n#6=IFCDIRECTION((0.,0.,1.));\n"
                                  "#7=IFCEXTRUDEDAREASOLID(#5,#2,#6,3.);\n"
                                  "#8=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#7));\n"
                                  "#9=IFCPRODUCTDEFINITIONSHAPE($,$,(#8));\n"
                                  "#10=IFCCOLUMN('c',$,'C',$,$,$,#9,$,$);\n") == 0);
    model.get<Ifc_Product>(10)->build_item_geometry();
    const int32_t after = circle_point_count;
    main_config = previous;
    update_tessellation_settings(nullptr);
    const auto* item = model.by_number(7)->as_geometric_item();
    BOOST_TEST_REQUIRE(item != nullptr);
    // The default settings are back once the column is built.
    BOOST_TEST(after == (config != nullptr ? config->geometry_default_element.circle_segments + 1 : 37));
    return item->mesh().face_count;
}

} // namespace

BOOST_AUTO_TEST_CASE(columns_build_with_the_settings_of_their_group) {
    Ifc_Config config{UnicodeString()};
    config.geometry_column.circle_segments = 8;
    const uint32_t coarse = column_faces(&config);
    const uint32_t fine = column_faces(nullptr);
    BOOST_TEST(coarse > 0u);
    BOOST_TEST(coarse < fine);
}

BOOST_AUTO_TEST_CASE(mapped_items_give_their_geometric_items) {
    Model_Fixture model;
    BOOST_REQUIRE(
        model.load("#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCAXIS2PLACEMENT3D(#1,$,$);\n"
                   "#8=IFCSHAPEREPRESENTATION($,'Body','Brep',(#1));\n#9=IFCREPRESENTATIONMAP(#2,#8);\n"
                   "#10=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#1,1.,$);\n#12=IFCMAPPEDITEM(#9,#10);\n"
                   "#13=IFCSHAPEREPRESENTATION($,'Body','MappedRepresentation',(#12,#1));\n"
                   "#15=IFCPRODUCTDEFINITIONSHAPE($,$,(#13));\n#17=IFCWALL('g',$,'w',$,$,$,#15,$,$);\n"
                   "#18=IFCWALL('h',$,'w',$,$,$,$,$,$);\n") == 0);
    std::vector<Ifc_Geometric_Representation_Item*> items;
    BOOST_TEST(model.get<Ifc_Product>(17)->collect_mapped_geometric_items(items));
    // Only the mapped representation's item, not the direct one.
    BOOST_REQUIRE(items.size() == 1u);
    BOOST_TEST(items[0] == model.by_number(1)->as_geometric_item());
    items.clear();
    BOOST_TEST(!model.get<Ifc_Product>(18)->collect_mapped_geometric_items(items));
}

BOOST_AUTO_TEST_SUITE_END()
