// Files whose records name themselves, close cycles, nest far deeper than a model needs or fan out
// at every level, along the references the loader follows again and again: mapped items and their
// maps, placements, boolean operands, profiles, the spatial structure, openings and their fillings,
// complex and reference properties, materials, styles, types and grid axes. Each is the small
// building with such records added (bench/make_hostile_references.py, which also writes them at
// any size for load_model; the same files are seeds of the model-load fuzz target): it loads the
// building as it stands, with what cannot be had left out and named.
#include "trees_test_support.h"

#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"

#include "core/ui_services.h"
#include "model/core/ifc_node.h"
#include "model/core/ifc_profiles.h"
#include "model/geometry/ifc_representations.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_product_representation.h"
#include "model/product/ifc_tree_node.h"
#include "step/generated/ifc_entity_types.h"
#include "step/ifc_file.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>
#include <set>
#include <string>
#include <vector>

using namespace trees_test;
namespace bdata = boost::unit_test::data;

namespace {

constexpr int message_parts_left_out = 64;

struct Loaded_Building {
    Loaded_Building() : scope(ui) {}
    int load_text(const std::string& text) {
        file.path = u"hostile.ifc";
        return load_model(tree, file, {}, nullptr, text.data(), text.size());
    }
    // The lines of the warning naming the parts left out; empty without one.
    std::string left_out_lines() const {
        std::string lines;
        for (const Ui_Call& call : ui.calls())
            if (call.kind == "show_warning" && call.number == message_parts_left_out &&
                call.args.size() == 2u)
                lines += call.args[1].to_utf8();
        return lines;
    }
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    Ifc_Tree tree;
    Ifc_File file;
};

std::string name_of(const Smp_Node* node) {
    const char16_t* name = node == nullptr ? nullptr : static_cast<const Ifc_Tree_Node*>(node)->get_name();
    return name == nullptr ? "" : UnicodeString(name).to_utf8();
}

// The small building stands as its own file has it: the wall and the slab drawn on the ground
// floor, under the building, the site and the project; every walk of the tree ends and no product
// shows twice.
void check_building(const Ifc_Tree& tree) {
    BOOST_TEST(top_level_count(tree) == 1);
    BOOST_REQUIRE(tree.first() != nullptr);
    BOOST_TEST(name_of(tree.first()) == "Sample project");
    std::set<const Ifc_Product*> products;
    uint32_t visited = 0;
    for (Smp_Node* n = tree.first(); n != nullptr && visited <= tree.count(); n = n->next(), ++visited)
        if (const Ifc_Product* product = static_cast<Ifc_Tree_Node*>(n)->get_product())
            BOOST_TEST(products.insert(product).second, "product " << name_of(n) << " shown twice");
    BOOST_TEST(visited <= tree.count());
    for (const int16_t type : {IfcWall, IfcSlab}) {
        Ifc_Tree_Node* found = nullptr;
        for (Ifc_Tree_Node* node : nodes_of_type(tree, type))
            if (name_of(node) == (type == IfcWall ? "Wall A" : "Floor slab")) found = node;
        BOOST_REQUIRE_MESSAGE(found != nullptr, "no node of type " << type);
        BOOST_TEST(found->get_product()->has_geometry(), type);
        const Smp_Node* storey = found->find_ancestor_of_type(IfcBuildingStorey);
        BOOST_REQUIRE(storey != nullptr);
        BOOST_TEST(name_of(storey) == "Ground floor");
        BOOST_TEST(name_of(storey->parent()) == "Building");
    }
}

struct Hostile_File_Row {
    const char* file;      // in tests/trees/corpus/model_load
    const char* left_out;  // a line the load names among the parts left out; "" for none
    const char* left_out2; // another one, or ""
};
std::ostream& operator<<(std::ostream& out, const Hostile_File_Row& row) {
    return out << row.file;
}

const Hostile_File_Row hostile_file_rows[] = {
    {"hostile_maps_of_themselves_chained_and_fanned.ifc",
     "'Map of itself': its mapped items map themselves again", "'Chain of maps': its mapped items map"},
    {"hostile_placements_of_themselves_and_chained_1200_deep.ifc", "", ""},
    {"hostile_booleans_of_themselves_chained_and_sharing_operands.ifc", "", ""},
    // Derived and mirrored profiles 200 deep: the stack of the build's thread ran out at 100,000.
    {"hostile_profiles_of_themselves_and_derived_200_deep.ifc",
     "'Chain of derived profiles' is not built: A profile is derived from profiles nested more than 64 deep.",
     "'Chain of mirrored profiles' is not built: A profile is derived from profiles nested more than 64 "
     "deep."},
    {"hostile_spatial_structure_of_itself_and_nested_in_a_ring.ifc", "", ""},
    {"hostile_openings_voiding_and_filling_themselves_and_in_a_ring.ifc", "", ""},
    {"hostile_properties_of_themselves_chained_and_fanned.ifc",
     "IfcPropertySet 'Pset_Hostile': 6 members of its complex properties are left out", ""},
    {"hostile_materials_of_themselves_and_layer_sets_chained.ifc", "", ""},
    {"hostile_styles_of_themselves_and_styled_items_chained.ifc", "", ""},
    {"hostile_types_of_themselves_listed_and_fanned_maps.ifc", "", ""},
    {"hostile_grid_axes_listed_again_and_again.ifc", "", ""},
    {"hostile_items_and_shapes_listed_3000_times_in_an_opening_and_a_proxy.ifc", "", ""},
};

std::string corpus_file(const char* name) {
    return read_text(repository_file((std::string("tests/trees/corpus/model_load/") + name).c_str()));
}

// A chain of count records, record i (#first + i) naming record i + 1 where pattern has %n, the
// last naming last; pattern's %i is replaced by i.
std::string chain_records(const std::string& pattern, int first, int count, const std::string& last) {
    std::string records;
    for (int i = 0; i < count; ++i) {
        std::string record = pattern;
        const std::size_t next = record.find("%n");
        record.replace(next, 2, i + 1 == count ? last : "#" + std::to_string(first + i + 1));
        if (const std::size_t at = record.find("%i"); at != std::string::npos)
            record.replace(at, 2, std::to_string(i));
        records += "#" + std::to_string(first + i) + "=" + record + ";\n";
    }
    return records;
}

} // namespace

BOOST_AUTO_TEST_SUITE(hostile_reference_files)

BOOST_DATA_TEST_CASE(a_file_of_hostile_references_loads_the_building_and_names_what_it_leaves_out,
                     bdata::make(hostile_file_rows), row) {
    Loaded_Building loaded;
    BOOST_REQUIRE(loaded.load_text(corpus_file(row.file)) == model_load_ok);
    check_building(loaded.tree);
    const std::string lines = loaded.left_out_lines();
    for (const char* line : {row.left_out, row.left_out2})
        if (*line != '\0') BOOST_TEST(lines.find(line) != std::string::npos, lines);
    if (*row.left_out == '\0') BOOST_TEST(lines.empty(), lines);
}

// A chain of 100,000 derived or mirrored profiles, extruded from the top: each profile's outline
// asked its parent's inside its own build, and the build's thread ran out of stack. A profile more
// than max_profile_nesting deep has no outline; its product is named, and one within the bound is
// drawn as before.
BOOST_AUTO_TEST_CASE(profiles_derived_100000_deep_are_left_out_and_named_and_one_within_the_bound_is_drawn) {
    for (const char* kind : {"DERIVED", "MIRRORED"}) {
        BOOST_TEST_CONTEXT(kind) {
            constexpr int levels = 100000;
            const std::string pattern = std::string("IFC") + kind + "PROFILEDEF(.AREA.,$,%n,$,$)";
            std::string records = chain_records(pattern, 5000, levels, "#80");
            records +=
                "#4000=IFCEXTRUDEDAREASOLID(#5000,#82,#21,100.);\n"
                "#4001=IFCEXTRUDEDAREASOLID(#" +
                std::to_string(5000 + levels - max_profile_nesting) +
                ",#82,#21,100.);\n"
                "#4002=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#4000));\n"
                "#4003=IFCPRODUCTDEFINITIONSHAPE($,$,(#4002));\n"
                "#4004=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#4001));\n"
                "#4005=IFCPRODUCTDEFINITIONSHAPE($,$,(#4004));\n"
                "#4006=IFCBUILDINGELEMENTPROXY('2Xj8ZrZ0nB8fKq2b8d4006',#5,'Deep',$,$,#88,#4003,$,$);\n"
                "#4007=IFCBUILDINGELEMENTPROXY('2Xj8ZrZ0nB8fKq2b8d4007',#5,'Within',$,$,#88,#4005,$,$);\n"
                "#4008=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d4008',#5,$,$,(#4006,#4007),"
                "#45);\n";
            Loaded_Building loaded;
            BOOST_REQUIRE(loaded.load_text(small_building_with(records)) == model_load_ok);
            check_building(loaded.tree);
            for (Ifc_Tree_Node* node : nodes_of_type(loaded.tree, IfcBuildingElementProxy))
                BOOST_TEST(node->get_product()->has_geometry() == (name_of(node) == "Within"), name_of(node));
            const std::string lines = loaded.left_out_lines();
            BOOST_TEST(
                lines.find("#4006 IfcBuildingElementProxy 'Deep' is not built: A profile is derived from "
                           "profiles nested more than 64 deep.") == 0,
                lines);
            BOOST_TEST(lines.find("'Within'") == std::string::npos, lines);
        }
    }
}

// Reference values and complex properties each naming the next, 100,000 deep, given to the wall:
// the rows the wall shows end, and a reference value shows what the chain comes to.
BOOST_AUTO_TEST_CASE(reference_values_and_complex_properties_100000_deep_show_bounded_rows) {
    constexpr int levels = 100000;
    std::string records = chain_records("IFCPROPERTYREFERENCEVALUE('R%i',$,$,%n)", 5000, levels, "#110");
    records += "#4000=IFCPROPERTYSET('2Xj8ZrZ0nB8fKq2b8d4000',#5,'Pset_Deep',$,(#5000));\n"
               "#4001=IFCRELDEFINESBYPROPERTIES('2Xj8ZrZ0nB8fKq2b8d4001',#5,$,$,(#70),#4000);\n";
    records += chain_records("IFCCOMPLEXPROPERTY('C%i',$,'u',(%n))", 200000, levels, "#100");
    records += "#4002=IFCPROPERTYSET('2Xj8ZrZ0nB8fKq2b8d4002',#5,'Pset_Complex',$,(#200000));\n"
               "#4003=IFCRELDEFINESBYPROPERTIES('2Xj8ZrZ0nB8fKq2b8d4003',#5,$,$,(#89),#4002);\n";
    Loaded_Building loaded;
    BOOST_REQUIRE(loaded.load_text(small_building_with(records)) == model_load_ok);
    check_building(loaded.tree);
    int shown = 0;
    std::string reference_text;
    for (const int16_t type : {IfcWall, IfcSlab}) {
        const Ifc_Tree_Node* properties = nodes_of_type(loaded.tree, type).front()->property_node();
        BOOST_REQUIRE(properties != nullptr);
        for (const Smp_Node* n = properties->next(); n != nullptr && n->depth() > properties->depth();
             n = n->next()) {
            ++shown;
            const auto* row = static_cast<const Ifc_Tree_Node*>(n);
            if (name_of(row) == "R0" && row->entity != nullptr) {
                UnicodeString text;
                row->entity->get_display_text(text);
                reference_text = text.to_utf8();
            }
        }
    }
    BOOST_TEST(shown < 10000);
    BOOST_TEST(reference_text == "Concrete");
}

// The items of a shape are a set, and a shape given to a product again draws nothing new: an
// opening whose shape listed one box 100,000 times, given 100,000 times (1.2 MB), cut its wall
// with all those boxes in one place and took minutes and gigabytes; a proxy drew the slab's solid
// as often as its shape listed it. Each listing after the first is passed over: the opening cuts
// the wall as one box does, and the proxy holds one solid.
BOOST_AUTO_TEST_CASE(an_item_or_a_shape_listed_again_is_drawn_and_cut_once) {
    const auto with_listings = [](int count) {
        const auto listed = [count](const char* id) {
            std::string list = id;
            for (int i = 1; i < count; ++i)
                list += std::string(",") + id;
            return list;
        };
        return small_building_with(
            "#4000=IFCRECTANGLEPROFILEDEF(.AREA.,$,#62,500.,500.);\n"
            "#4001=IFCEXTRUDEDAREASOLID(#4000,#23,#21,3000.);\n"
            "#4002=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(" +
            listed("#4001") + "));\n#4003=IFCPRODUCTDEFINITIONSHAPE($,$,(" + listed("#4002") +
            "));\n"
            "#4004=IFCOPENINGELEMENT('2Xj8ZrZ0nB8fKq2b8d4004',#5,'Listed',$,$,#69,#4003,$,.OPENING.);\n"
            "#4005=IFCRELVOIDSELEMENT('2Xj8ZrZ0nB8fKq2b8d4005',#5,$,$,#70,#4004);\n"
            "#4006=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(" +
            listed("#83") + "));\n#4007=IFCPRODUCTDEFINITIONSHAPE($,$,(" + listed("#4006") +
            "));\n"
            "#4008=IFCBUILDINGELEMENTPROXY('2Xj8ZrZ0nB8fKq2b8d4008',#5,'Slab listed',$,$,#88,#4007,$,$);\n"
            "#4009=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d4009',#5,$,$,(#4008),#45);\n");
    };
    Loaded_Building once, listed;
    BOOST_REQUIRE(once.load_text(with_listings(1)) == model_load_ok);
    BOOST_REQUIRE(listed.load_text(with_listings(400)) == model_load_ok);
    check_building(listed.tree);
    const auto product = [](const Loaded_Building& loaded, int16_t type) -> const Ifc_Product& {
        const std::vector<Ifc_Tree_Node*> nodes = nodes_of_type(loaded.tree, type);
        BOOST_REQUIRE_MESSAGE(!nodes.empty() && nodes.front()->get_product() != nullptr,
                              "no product " << type);
        return *nodes.front()->get_product();
    };
    // The triangles a product's shapes draw, each shape's items counted as often as it lists them.
    const auto triangles = [](const Ifc_Product& p) {
        uint64_t count = 0;
        Placed_Counter counter;
        if (p.Representation != nullptr)
            for (const Ifc_Representation* r : p.Representation->shapes)
                count += counter.count(*r).triangles;
        return count;
    };
    for (const int16_t type : {IfcOpeningElement, IfcBuildingElementProxy}) {
        BOOST_TEST(triangles(product(listed, type)) == 12u, type);
        BOOST_TEST(triangles(product(once, type)) == 12u, type);
    }
    BOOST_TEST(volume_of(product(listed, IfcWall)) == volume_of(product(once, IfcWall)));
    BOOST_TEST(volume_of(product(once, IfcWall)) < 5000. * 200. * 3000.);
    BOOST_TEST(listed.left_out_lines().empty());
}

BOOST_AUTO_TEST_SUITE_END()
