// Every shared sample model loaded end to end without a window: its spatial structure, the
// products of each type against a plain count of the file's records, property and quantity
// rows of named elements, and a mesh for every product whose body the builder makes. The
// malformed samples fail with the reader's message and leave nothing of a model behind.
#include "trees_test_support.h"
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"

#include "../model/solid_mesh_checks.h"

#include "core/ui_services.h"
#include "core/zip_file.h"
#include "geometry/solid.h"
#include "model/core/ifc_booleans.h"
#include "model/core/ifc_breps.h"
#include "model/core/ifc_csg.h"
#include "model/registry/ifc_entity_registry.h"
#include "model/geometry/ifc_face_sets.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_product_representation.h"
#include "model/product/ifc_property_sets.h"
#include "model/geometry/ifc_representations.h"
#include "model/core/ifc_surface_models.h"
#include "model/core/ifc_swept_solids.h"
#include "model/product/ifc_tree_node.h"
#include "platform/unicode_string.h"
#include "step/generated/ifc_entity_types.h"
#include "step/ifc_file.h"
#include "step/ifc_type_registry.h"
#include "step/step_record_table.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using trees_test::sample;

namespace bdata = boost::unit_test::data;

namespace {

// One property or quantity row of a named element.
struct Row_Check {
    const char* global_id = nullptr;
    const char* set = nullptr;
    const char* row = nullptr;
    // The shown text of a property; null for a quantity, whose value (in the file's unit) is checked.
    const char* text = nullptr;
    double value = 0;
};

struct Sample_Row {
    const char* path;
    const char* project;
    // Null where the file has none.
    const char* site;
    const char* building;
    // Storey names under the building in tree order, '|' between them.
    const char* storeys;
    uint32_t products;
    // Products the file leaves out of its spatial structure, "TYPE=n" separated by ';': at
    // most n of that type may be missing from the tree.
    const char* unplaced;
    // Products whose openings take away their whole body (the window frames of "houten
    // kozijnen" are walls exactly as large as the opening that voids them).
    uint32_t voided_away;
    Row_Check checks[2];
};
std::ostream& operator<<(std::ostream& os, const Sample_Row& row) {
    return os << row.path;
}

// A small model of one building and its products, without site, storeys or checked rows.
constexpr Sample_Row building_row(const char* path, const char* project, const char* building,
                                  uint32_t products) {
    return {path, project, nullptr, building, "", products, "", 0, {}};
}

// The revision pair: one wall whose property set changes and whose extrusion and quantities
// go from 3000 to 1500 mm.
constexpr Sample_Row revision_row(const char* path, const char* property, const char* text, double height) {
    return {path,
            "Project",
            "Site",
            "Building",
            "Ground Floor",
            5,
            "",
            0,
            {{"3y2gYcLLxNIxL6h0iiJZcP", "Pset_WallCommon", property, text},
             {"3y2gYcLLxNIxL6h0iiJZcP", "BaseQuantities", "Height", nullptr, height}}};
}

// The files of the Schependomlaan apartments, one per discipline.
constexpr const char* schependomlaan_storeys =
    "00 begane grond|01 eerste verdieping|02 tweede verdieping|03 derde verdieping";
constexpr Sample_Row schependomlaan_row(const char* path, const char* storeys, uint32_t products,
                                        uint32_t voided_away, Row_Check first, Row_Check second = {}) {
    return {path,
            "10 Appartementen Schependomlaan",
            "Site",
            "Building",
            storeys,
            products,
            "",
            voided_away,
            {first, second}};
}

// Every sample loaded by the cases below; large_sample_rows lists the rest.
const Sample_Row sample_rows[] = {
    {"IfcOpenShell-files/ifcopenshell_halfspaces.ifc",
     "IfcOpenShell HalfSpaces",
     "IfcOpenShell HalfSpaces",
     "",
     "",
     10,
     "",
     0,
     {}},
    building_row("buildingSMART-IFC4.3.x-sample-models/bath-csg-solid.ifc", "IfcProject", "IfcBuilding", 2),
    building_row("buildingSMART-IFC4.3.x-sample-models/beam-revolved-solid.ifc", "Grasshopper Project",
                 "Grasshopper Building", 2),
    building_row("buildingSMART-IFC4.3.x-sample-models/cube-advanced-brep.ifc", "Grasshopper Project",
                 "Grasshopper Building", 2),
    {"buildingSMART-IFC4.3.x-sample-models/grid-placement.ifc",
     "Default Project",
     "Default Site",
     "Default Building",
     "Ground Floor",
     39,
     "",
     0,
     {}},
    // The layouts and referents nested in an alignment hang under it; the segments nested in
    // the layouts only make up the layouts.
    {"buildingSMART-IFC4.3.x-sample-models/linear-placement-of-signal.ifc",
     "Stationing",
     "Default Site Name",
     nullptr,
     "",
     31,
     "IFCALIGNMENTSEGMENT=26",
     0,
     {}},
    building_row("buildingSMART-IFC4.3.x-sample-models/mapped-shape-with-multiple-items.ifc",
                 "proxy with multiple transformed representation", "Test Building", 2),
    building_row("buildingSMART-IFC4.3.x-sample-models/polygonal-face-tessellation.ifc",
                 "Grasshopper Project", "Grasshopper Building", 2),
    building_row("buildingSMART-IFC4.3.x-sample-models/reinforcing-stirrup.ifc", "IfcProject", "IfcBuilding",
                 2),
    building_row("buildingSMART-IFC4.3.x-sample-models/slab-openings.ifc", "IfcProject", "IfcBuilding", 4),
    building_row("buildingSMART-IFC4.3.x-sample-models/tessellation-with-individual-colors.ifc", "IfcProject",
                 "IfcBuilding", 2),
    building_row("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc", "IfcProject", "IfcBuilding",
                 2),
    {"opensourceBIM-TestFiles/ac16_unicode.ifc",
     "\u30d7\u30ed\u30b8\u30a7\u30af\u30c8",
     "\u30b5\u30a4\u30c8",
     "\u65e5\u672c\u8a9e\u7528",
     "1\u968e|2\u968e|\u5c4b\u6839",
     29,
     "",
     0,
     {{"0$LN1rKh15N9EgZD9xny$S", "AC_Pset_RenovationAndPhasing", "Renovation Status", "Existing"},
      {"3SuxIb21zCr8Mc3u2c2Iyq", "BaseQuantities", "Height", nullptr, 3000}}},
    revision_row("opensourceBIM-TestFiles/compare_by_name_rev_1.ifc", "FireRating", "20 minutes", 3000),
    revision_row("opensourceBIM-TestFiles/compare_by_name_rev_2.ifc", "Combustible", "No", 1500),
    // A member that no relationship places.
    {"xBimTeam-XbimEssentials/NewlinesInStrings.ifc", "12_16", nullptr, nullptr, "", 0, "IFCMEMBER=1", 0, {}},
    {"xBimTeam-XbimEssentials/SpecicalSolidusEscape.ifc",
     "NL210601MF-01",
     nullptr,
     nullptr,
     "",
     0,
     "",
     0,
     {}},
    {"xBimTeam-XbimEssentials/horizontal-alignment.ifc",
     "IfcAlignment Project",
     "Terrain surface",
     nullptr,
     "",
     7,
     "",
     0,
     {}},
    schependomlaan_row("buildingsmart-community-Sample-Test-Files/ROOT-kalkzandsteen.ifczip",
                       "00 begane grond|01 eerste verdieping|02 tweede verdieping|03 derde verdieping|04 dak",
                       142, 0, {"0UEcPQQZf2ruz21iN4LQvo", "eigenschappen", "druksterkte", "12"},
                       {"2sMqdqIU5BOBeQp_S3Hjru", "AC_Equantity_Kubus_18", "Hoogte", nullptr, 1000}),
    {"xBimTeam-XbimEssentials/SampleHouse4.ifc",
     "Project Number",
     "Default",
     "",
     "Ground Floor|Roof",
     75,
     "",
     0,
     {{"3cUkl32yn9qRSPvBJVyWw5", "Pset_WallCommon", "IsExternal", "Yes"},
      {"3cUkl32yn9qRSPvAVVyWe9", "BaseQuantities", "Height", nullptr, 1810}}},
    // The virtual elements only bound spaces.
    {"opensourceBIM-TestFiles/AC11-Institute-Var-2-IFC.ifc",
     "Projekt Buerogebaeude",
     "Gelaende 0815",
     "Buerogebaeude",
     "Keller|Erdgeschoss|1. Obergeschoss|2. Obergeschoss|Dachgeschoss",
     1186,
     "IFCVIRTUALELEMENT=3",
     0,
     {{"2UZhzWc8v0fA0sfv__WgLn", "Pset_WallCommon", "LoadBearing", "Yes"},
      {"2UZhzWc8v0fA0sfv__WgLn", "BaseQuantities", "Length", nullptr, 18}}},
    schependomlaan_row(
        "buildingsmart-community-Sample-Test-Files/ROOT-houten kozijnen.ifczip", schependomlaan_storeys, 239,
        64, {"2sMqdqIU5BOBeQp_S3Hjru", "Pset_ZEEP", "Copyright", "\u00a9 copyright ZEEP Amersfoort"}),
    schependomlaan_row("buildingsmart-community-Sample-Test-Files/IFC-houten kozijnen.ifc",
                       schependomlaan_storeys, 239, 64,
                       {"2sMqdqIU5BOBeQp_S3Hjru", "AC_Equantity_Kubus_18", "Hoogte", nullptr, 1000}),
};

// The samples whose load takes more than a few seconds under the sanitizers: the advanced B-reps
// of the nested-lists model and the railway model's 9,761 products. The benchmark loads them
// (bench/load_model) and the disabled case below checks them on request
// (test_trees --run_test=samples_load/large_sample_loads_with_its_structure_products_rows_and_meshes).
const Sample_Row large_sample_rows[] = {
    {"xBimTeam-XbimEssentials/Ifc4WithNestedLists.ifczip",
     "Project Number",
     "Default",
     "",
     "Level 0",
     5,
     "",
     0,
     {{"2IQwLs9c5FVgJzRXGXDKNr", "Pset_WallCommon", "IsExternal", "Yes"},
      {"2IQwLs9c5FVgJzRXGXDKNo", "Pset_ManufacturerTypeInformation", "Manufacturer",
       "Productinfo@thebluebook.co.uk"}}},
    {"buildingSMART-IFC4.x-IF/01-ACCA-RFI-Track-Cancello-San-Felice-a-Cancello.ifc",
     "Default Project",
     "Default Site",
     nullptr,
     "",
     9761,
     "IFCALIGNMENTHORIZONTAL=1;IFCALIGNMENTVERTICAL=1;IFCALIGNMENTSEGMENT=508",
     0,
     {{"1yNzDsZO9BKw44rNL_P3$t", "PSet_Sweep", "SweepEnd", "50"}}},
};

struct Malformed_Row {
    const char* path;
    const char* message;
};
std::ostream& operator<<(std::ostream& os, const Malformed_Row& row) {
    return os << row.path;
}
const Malformed_Row malformed_rows[] = {
    {"IfcOpenShell-step-file-parser/fail_double_semi.ifc", "Bad format of record 28"},
    {"IfcOpenShell-step-file-parser/fail_duplicate_id.ifc",
     "The instance number #19 is used more than once."},
};

std::string utf8(const char16_t* text) {
    return text == nullptr ? std::string() : UnicodeString(text).to_utf8();
}

// The STEP text of a sample: the file itself, or the first entry of a zipped one.
std::string sample_text(const std::string& path) {
    if (std::filesystem::path(path).extension() == ".ifczip") {
        Zip_File zip(UnicodeString::from_utf8(path));
        std::string text;
        if (!zip.is_open() || !zip.first_entry()) return text;
        std::vector<char> piece(1 << 16);
        for (std::size_t n; (n = zip.read(piece.data(), piece.size())) > 0;)
            text.append(piece.data(), n);
        return text;
    }
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Records of each entity name in the data section ("#12=IFCWALL(" counts one IFCWALL),
// found by a plain scan that knows only strings, comments and the ends of records.
std::map<std::string, uint32_t> count_records_by_name(const std::string& text) {
    std::map<std::string, uint32_t> counts;
    const std::size_t size = text.size();
    std::size_t i = text.find("DATA;");
    bool record_start = true;
    auto skip_blanks = [&](std::size_t j) {
        while (j < size && std::isspace(static_cast<unsigned char>(text[j])))
            ++j;
        return j;
    };
    while (i < size) {
        const char c = text[i];
        if (c == '\'') {
            // Two apostrophes inside a string close and reopen it, which counts the same.
            const std::size_t end = text.find('\'', i + 1);
            i = end == std::string::npos ? size : end + 1;
            record_start = false;
        } else if (c == '/' && i + 1 < size && text[i + 1] == '*') {
            const std::size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? size : end + 2;
        } else if (c == ';') {
            record_start = true;
            ++i;
        } else if (record_start && c == '#') {
            std::size_t j = i + 1;
            while (j < size && std::isdigit(static_cast<unsigned char>(text[j])))
                ++j;
            j = skip_blanks(j);
            if (j < size && text[j] == '=') {
                const std::size_t name = skip_blanks(j + 1);
                std::size_t end = name;
                while (end < size &&
                       (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
                    ++end;
                ++counts[text.substr(name, end - name)];
                j = end;
            }
            i = j;
            record_start = false;
        } else {
            record_start = record_start && std::isspace(static_cast<unsigned char>(c));
            ++i;
        }
    }
    return counts;
}

bool is_product_type(int type_code) {
    const std::unique_ptr<Ifc_Node> entity(new_empty_entity(type_code));
    return entity != nullptr && entity->is_product();
}

std::string upper(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::map<std::string, uint32_t> parse_allowances(const char* text) {
    std::map<std::string, uint32_t> out;
    std::istringstream items(text == nullptr ? "" : text);
    for (std::string item; std::getline(items, item, ';');)
        if (const std::size_t eq = item.find('='); eq != std::string::npos)
            out[item.substr(0, eq)] = static_cast<uint32_t>(std::stoul(item.substr(eq + 1)));
    return out;
}

// The products of the tree once each, in tree order.
std::vector<Ifc_Product*> tree_products(Ifc_Tree& tree) {
    std::vector<Ifc_Product*> out;
    std::set<Ifc_Product*> seen;
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next())
        if (Ifc_Product* product = static_cast<Ifc_Tree_Node*>(n)->get_product();
            product != nullptr && seen.insert(product).second)
            out.push_back(product);
    return out;
}

// A site with a representation is split into the site node and a terrain node below it that
// shows the representation: two products for one record, counted once.
bool is_terrain_of_site(const Ifc_Product& product) {
    return product.tree_node != nullptr && product.tree_node->type_code != product.type_code;
}

struct Loaded_Sample {
    Loaded_Sample() : scope(ui) {}
    int load(const std::string& path) {
        file.path = UnicodeString::from_utf8(path);
        return load_model(tree, file, {}, &report);
    }
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    Ifc_Tree tree;
    Ifc_File file;
    Model_Load_Report report;
};

Ifc_Tree_Node* only_child_of_type(Ifc_Tree_Node* parent, int16_t type_code) {
    Ifc_Tree_Node* found = nullptr;
    int count = 0;
    for (Smp_Node* c = parent->first_child(); c != nullptr; c = c->next_sibling())
        if (auto* child = static_cast<Ifc_Tree_Node*>(c); child->type_code == type_code) {
            found = child;
            ++count;
        }
    return count == 1 ? found : nullptr;
}

bool tree_has_type(Ifc_Tree& tree, int16_t type_code) {
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next())
        if (static_cast<Ifc_Tree_Node*>(n)->type_code == type_code) return true;
    return false;
}

// Project > site > building > storeys, each level only where the file has it.
void check_spatial_structure(Ifc_Tree& tree, const Sample_Row& row) {
    auto* project = static_cast<Ifc_Tree_Node*>(tree.first());
    BOOST_TEST_REQUIRE(project != nullptr);
    BOOST_TEST(project->type_code == IfcProject);
    BOOST_TEST((project->next_sibling() == nullptr));
    BOOST_TEST(utf8(project->get_name()) == row.project);
    Ifc_Tree_Node* parent = project;
    if (row.site != nullptr) {
        parent = only_child_of_type(project, IfcSite);
        BOOST_TEST_REQUIRE(parent != nullptr);
        BOOST_TEST(utf8(parent->get_name()) == row.site);
    } else {
        BOOST_TEST(!tree_has_type(tree, IfcSite));
    }
    if (row.building == nullptr) {
        BOOST_TEST(!tree_has_type(tree, IfcBuilding));
        BOOST_TEST(!tree_has_type(tree, IfcBuildingStorey));
        return;
    }
    Ifc_Tree_Node* building = only_child_of_type(parent, IfcBuilding);
    BOOST_TEST_REQUIRE(building != nullptr);
    BOOST_TEST(utf8(building->get_name()) == row.building);
    std::string storeys;
    for (Smp_Node* c = building->first_child(); c != nullptr; c = c->next_sibling())
        if (auto* child = static_cast<Ifc_Tree_Node*>(c); child->type_code == IfcBuildingStorey)
            storeys += (storeys.empty() ? "" : "|") + utf8(child->get_name());
    BOOST_TEST(storeys == row.storeys);
}

// Each product type as often in the tree as the file has records of it, less at most the
// products the row says the file leaves unplaced.
void check_products_per_type(Ifc_Tree& tree, const std::string& text, const Sample_Row& row) {
    // Every record by name for the tree side; the product types among them for the file side.
    std::map<std::string, uint32_t> records, in_file;
    for (const auto& [name, count] : count_records_by_name(text)) {
        records[upper(name)] = count;
        if (is_product_type(find_ifc_type(name))) in_file[upper(name)] = count;
    }
    const std::vector<Ifc_Product*> products = tree_products(tree);
    BOOST_TEST(products.size() == row.products);
    // An element placed twice keeps one node: every product node is its product's own.
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next())
        if (auto* node = static_cast<Ifc_Tree_Node*>(n); node->get_product() != nullptr)
            BOOST_TEST((node->get_product()->tree_node == node), "#" << node->get_step_number());
    std::map<std::string, uint32_t> in_tree;
    for (Ifc_Product* product : products)
        if (!is_terrain_of_site(*product)) ++in_tree[upper(ifc_type_name(product->type_code))];
    const std::map<std::string, uint32_t> unplaced = parse_allowances(row.unplaced);
    for (const auto& [name, count] : in_tree)
        BOOST_TEST(count <= records[name],
                   name << " in the tree " << count << ", in the file " << records[name]);
    for (const auto& [name, count] : in_file) {
        const auto allowed = unplaced.find(name);
        const uint32_t missing = count - std::min(count, in_tree[name]);
        BOOST_TEST(missing <= (allowed == unplaced.end() ? 0u : allowed->second),
                   name << " in the file " << count << ", in the tree " << in_tree[name]);
    }
}

Ifc_Tree_Node* node_of_global_id(Ifc_Tree& tree, const std::string& global_id) {
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next())
        if (auto* node = static_cast<Ifc_Tree_Node*>(n); utf8(node->get_global_id()) == global_id)
            return node;
    return nullptr;
}

void check_rows(Ifc_Tree& tree, const Sample_Row& row) {
    for (const Row_Check& check : row.checks) {
        if (check.global_id == nullptr) continue;
        BOOST_TEST_CONTEXT(check.global_id << " " << check.set << "/" << check.row) {
            Ifc_Tree_Node* element = node_of_global_id(tree, check.global_id);
            BOOST_TEST_REQUIRE(element != nullptr);
            const UnicodeString set = UnicodeString::from_utf8(check.set);
            const UnicodeString name = UnicodeString::from_utf8(check.row);
            Ifc_Tree_Node* found = element->find_property(set.c_str(), name.c_str());
            BOOST_TEST_REQUIRE(found != nullptr);
            BOOST_TEST_REQUIRE(found->entity != nullptr);
            if (check.text != nullptr) {
                UnicodeString shown;
                found->entity->get_display_text(shown);
                BOOST_TEST(shown.to_utf8() == check.text);
            } else {
                auto* quantity = dynamic_cast<Ifc_Physical_Simple_Quantity*>(found->entity);
                BOOST_TEST_REQUIRE(quantity != nullptr);
                BOOST_TEST(quantity->value == check.value, boost::test_tools::tolerance(1e-9));
            }
        }
    }
}

// The geometric items of a representation, those reached through mapped items included.
void collect_items(const Ifc_Representation& representation,
                   std::vector<Ifc_Geometric_Representation_Item*>& out, int depth) {
    if (depth > max_mapping_depth) return;
    for (Ifc_Representation_Item* item : representation.Items) {
        if (item == nullptr) continue;
        if (auto* mapped = dynamic_cast<Ifc_Mapped_Item*>(item)) {
            if (const Ifc_Representation* source = mapped->mapped_representation(); source != nullptr)
                collect_items(*source, out, depth + 1);
        } else if (Ifc_Geometric_Representation_Item* geometric = item->as_geometric_item()) {
            out.push_back(geometric);
        }
    }
}

// Solids from closed profiles and primitives close; B-reps and surfaces are as the file gives them.
bool builds_closed_solid(Ifc_Node* item) {
    return (dynamic_cast<Ifc_Solid_Model*>(item) != nullptr &&
            dynamic_cast<Ifc_Manifold_Solid_Brep*>(item) == nullptr) ||
           dynamic_cast<Ifc_Boolean_Result*>(item) != nullptr ||
           dynamic_cast<Ifc_Csg_Primitive_3D*>(item) != nullptr;
}
// Items in file units can lie kilometres from the origin (an alignment's solids), where the
// closedness sums lose their precision: the mesh is checked around its own centre.
bool is_closed_about_its_centre(OpenGL::Solid& mesh) {
    OpenGL::Vector3d min, max;
    if (!mesh.get_bounds(min, max)) return false;
    OpenGL::Solid copy;
    copy.append_copy(mesh);
    OpenGL::Matrix to_centre;
    to_centre.translate(-(min.x + max.x) / 2, -(min.y + max.y) / 2, -(min.z + max.z) / 2);
    copy.transform(to_centre);
    return solid_checks::is_closed(copy);
}
bool builds_mesh(Ifc_Node* item) {
    return dynamic_cast<Ifc_Solid_Model*>(item) != nullptr ||
           dynamic_cast<Ifc_Boolean_Result*>(item) != nullptr ||
           dynamic_cast<Ifc_Csg_Primitive_3D*>(item) != nullptr ||
           dynamic_cast<Ifc_Tessellated_Item*>(item) != nullptr ||
           dynamic_cast<Ifc_Face_Based_Surface_Model*>(item) != nullptr ||
           dynamic_cast<Ifc_Shell_Based_Surface_Model*>(item) != nullptr;
}

std::vector<Ifc_Geometric_Representation_Item*> body_items(const Ifc_Product& product) {
    std::vector<Ifc_Geometric_Representation_Item*> items;
    if (product.Representation == nullptr) return items;
    for (Ifc_Representation* representation : product.Representation->shapes)
        if (representation != nullptr && utf8(representation->RepresentationIdentifier) == "Body")
            collect_items(*representation, items, 0);
    std::erase_if(items, [](Ifc_Geometric_Representation_Item* item) { return !builds_mesh(item); });
    return items;
}

uint64_t placed_faces(Ifc_Product& product) {
    uint64_t faces = 0;
    for (const auto& solid : product.solids)
        faces += solid->face_count;
    std::vector<Mapped_Mesh> shared;
    product.collect_mapped_meshes(shared);
    for (const Mapped_Mesh& mesh : shared)
        faces += mesh.mesh == nullptr ? 0 : mesh.mesh->face_count;
    return faces;
}

bool has_openings(const Ifc_Product& product) {
    if (product.tree_node == nullptr) return false;
    for (Smp_Node* c = product.tree_node->first_child(); c != nullptr; c = c->next_sibling())
        if (static_cast<Ifc_Tree_Node*>(c)->is_opening()) return true;
    return false;
}

// Every item of a body the builder makes has a mesh, closed where it is a solid of closed
// form, and its product shows faces unless its openings took them all away.
void check_meshes(Ifc_Tree& tree, const Sample_Row& row, const Model_Load_Report& report) {
    uint32_t with_body = 0, voided_away = 0;
    for (Ifc_Product* product : tree_products(tree)) {
        const std::vector<Ifc_Geometric_Representation_Item*> items = body_items(*product);
        if (items.empty()) continue;
        ++with_body;
        const uint32_t number = product->tree_node->get_step_number();
        for (Ifc_Geometric_Representation_Item* item : items) {
            BOOST_TEST(item->mesh().face_count > 0u, "#" << number << " " << ifc_type_name(item->type_code));
            if (item->mesh().face_count > 0 && builds_closed_solid(item))
                BOOST_TEST(is_closed_about_its_centre(item->mesh()),
                           "#" << number << " " << ifc_type_name(item->type_code));
        }
        if (placed_faces(*product) > 0) continue;
        BOOST_TEST(has_openings(*product), "#" << number << " has no mesh");
        ++voided_away;
    }
    BOOST_TEST(with_body == report.geometry.with_geometry);
    BOOST_TEST(voided_away == row.voided_away);
    BOOST_TEST(report.geometry.failed == 0u);
}

void check_sample(const Sample_Row& row) {
    const std::string path = sample(row.path);
    Loaded_Sample model;
    BOOST_TEST_REQUIRE(model.load(path) == model_load_ok);
    for (const Ui_Call& call : model.ui.calls())
        BOOST_TEST(call.kind != "show_warning", "warning " << call.number);
    BOOST_TEST(!model_is_being_built());
    check_spatial_structure(model.tree, row);
    check_products_per_type(model.tree, sample_text(path), row);
    check_rows(model.tree, row);
    check_meshes(model.tree, row, model.report);
}

std::string relative_sample_path(const std::filesystem::path& path) {
    return std::filesystem::relative(path, TESSALINE_SAMPLES_DIR).generic_string();
}

} // namespace

BOOST_AUTO_TEST_SUITE(samples_load)

BOOST_AUTO_TEST_CASE(every_shared_sample_has_a_row) {
    std::set<std::string> rows;
    for (const Sample_Row& row : sample_rows)
        rows.insert(row.path);
    for (const Sample_Row& row : large_sample_rows)
        rows.insert(row.path);
    for (const Malformed_Row& row : malformed_rows)
        rows.insert(row.path);
    int samples = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(TESSALINE_SAMPLES_DIR)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".ifc" && ext != ".ifczip")) continue;
        ++samples;
        BOOST_TEST(rows.count(relative_sample_path(entry.path())) == 1u, relative_sample_path(entry.path()));
    }
    BOOST_TEST(samples == int(rows.size()));
}

BOOST_DATA_TEST_CASE(sample_loads_with_its_structure_products_rows_and_meshes, bdata::make(sample_rows),
                     row) {
    check_sample(row);
}

BOOST_TEST_DECORATOR(*boost::unit_test::disabled())
BOOST_DATA_TEST_CASE(large_sample_loads_with_its_structure_products_rows_and_meshes,
                     bdata::make(large_sample_rows), row) {
    check_sample(row);
}

BOOST_DATA_TEST_CASE(malformed_sample_fails_with_its_message_and_leaves_no_model, bdata::make(malformed_rows),
                     row) {
    Loaded_Sample model;
    const std::string path = sample(row.path);
    BOOST_TEST(model.load(path) == model_load_failed);
    int warned = 0;
    for (const Ui_Call& call : model.ui.calls())
        if (call.kind == "show_warning" && call.number == 17) {
            ++warned;
            BOOST_TEST_REQUIRE(call.args.size() == 2u);
            BOOST_TEST(call.args[0].to_utf8() == path);
            BOOST_TEST(call.args[1].to_utf8().find(row.message) != std::string::npos, call.args[1].to_utf8());
        }
    BOOST_TEST(warned == 1);
    BOOST_TEST((model.tree.first() == nullptr));
    uint32_t entities = 0, nodes = 0;
    for (uint32_t id = 0; id < model.tree.entities.count(); ++id)
        entities += model.tree.entities.at(static_cast<int32_t>(id)) != nullptr;
    for (uint32_t id = 0; id < model.tree.nodes.count(); ++id)
        nodes += model.tree.nodes[id] != nullptr;
    BOOST_TEST(entities == 0u);
    BOOST_TEST(nodes == 0u);
    BOOST_TEST((step_record_table == nullptr));
    BOOST_TEST(!model_is_being_built());
}

BOOST_AUTO_TEST_SUITE_END()
