// The exports that hand plug-ins handles into the model - materials, type
// objects, layers, zones, groups, classifications, property rows - checked object
// by object against the trees of real sample files, on the GUI thread and from a
// plug-in thread; the property edits by name and by handle; and the refusal of
// every handle of a model that is gone, of forged ones and of nodes the undo
// history has freed.
#include "../length_unit_records.h"
#include "plugins_test_support.h"
#include "standard_error_capture.h"

#include "../../plugin_framework/examples/selection_watch/selection_watch_state.h"

#include "../trees/group_tree_fixtures.h"

#include "model/core/ifc_placements.h"
#include "model/product/ifc_classifications.h"
#include "model/product/ifc_properties.h"
#include "model/product/ifc_tree_node.h"
#include "plugins/plugin_api.h"
#include "project/Ifc_classif_tree.h"
#include "step/ifc_type_registry.h"
#include "trees/ifc_undo_redo.h"
#include "trees/lay_tree.h"
#include "trees/property_nodes.h"

#include "step/generated/ifc_entity_types.h"

#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* sample_house = "xBimTeam-XbimEssentials/SampleHouse4.ifc";
constexpr const char* institute = "opensourceBIM-TestFiles/AC11-Institute-Var-2-IFC.ifc";

// Records carry most handles as 64-bit integers, while classification and property handles are
// pointers. Going through uintptr_t turns both into one comparable form, also where a pointer is
// narrower than 64 bits.
std::uint64_t address_of(const void* p) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
}

// A null text gives "-" and an empty one gives "", so the joined texts below can tell "no text at
// all" from "empty text". test_set_rows relies on it: a set row without text reads "Pset_Test 0 -
// 1".
std::string utf8(const char16_t* text) {
    return text == nullptr ? "-" : UnicodeString(text).to_utf8();
}

std::string utf8(const UnicodeString& text) {
    return text.to_utf8();
}

// A model with its auxiliary trees and an undo history, and the sample plug-in.
struct Model_Fixture : One_Plugin {
    // Non-empty text wins over the sample name, so callers with their own text pass nullptr for
    // the sample. The model and its trees must be there before load() and notify_model_load(),
    // because the plug-in may ask for them as soon as it is told of the load.
    explicit Model_Fixture(const char* sample, const std::string& text = {})
        : One_Plugin("selection_watch", "selection_watch.so") {
        if (text.empty())
            open(sample);
        else
            open_text(text);
        // The options are given to the container when it is built, so the container held by the
        // base is dropped first and a new one made with the hooks of this fixture.
        container.reset();
        plugin::Host_Options o = folder.options();
        // The hooks capture this and read model and lay at each call, not once at construction. So
        // the same container sees the new trees after reload(), and gets null from both hooks
        // after close().
        o.model_tree = [this]() -> Ifc_Tree_Base* { return model ? &model->tree : nullptr; };
        o.layer_trees = [this] { return lay.get(); };
        o.property_history = [this] { return &history; };
        // Stands in for the property grid: the row and column asked for are only stored, for the
        // selection case to compare.
        o.select_property_row = [this](Ifc_Tree_Node* row, int column) {
            selected_row = row;
            selected_column = column;
        };
        // Only counts. A case compares the count before and after an edit to prove that the host
        // was warned before the tree changed.
        o.before_property_edit = [this] { ++grid_releases; };
        container = std::make_unique<plugin::PluginContainer>(nullptr, std::move(o));
        load();
        container->notify_model_load();
    }
    // Runs before the members and the base are destroyed. The container belongs to the base and
    // would otherwise outlive the model, still keeping handles into freed trees.
    ~Model_Fixture() { close(); }

    void open(const char* sample) {
        model = std::make_unique<Loaded_Model>();
        BOOST_TEST_REQUIRE(model->load_sample(sample) == 0);
        build_trees();
    }
    void open_text(const std::string& text) {
        model = std::make_unique<Loaded_Model>();
        BOOST_TEST_REQUIRE(model->load_text(text) == 0);
        build_trees();
    }
    // The nodes of the auxiliary tree point to nodes and entities of the model's tree, so it is
    // built anew for each model, after the load, and may not outlive that model.
    void build_trees() {
        lay = std::make_unique<Lay_Tree>();
        Group_Tree_Hooks hooks;
        hooks.build_classification_tree = [](Ifc_Tree& m, Lay_Tree& t) { build_classification_tree(m, t); };
        build_group_trees(&model->tree, lay.get(), false, false, hooks);
    }
    // As the main window closes a model: the handles and the history go first.
    void close() {
        // Every step here can be repeated: a case that calls close() and then reload() comes
        // through here twice, and the destructor makes it a third time. The second pass finds
        // empty pointers and an empty history.
        if (container) container->release_model_handles();
        history.clear();
        lay.reset();
        model.reset();
    }
    // Container and plug-in stay the same across the change of model; only the trees are new. That
    // lets a case present handles of the earlier model to the later one, as a plug-in that kept
    // them would.
    void reload(const char* sample) {
        close();
        open(sample);
        container->notify_model_load();
    }

    std::vector<const Ifc_Tree_Node*> objects() const {
        std::vector<const Ifc_Tree_Node*> out;
        // Follows the tree's own order and keeps only nodes with a product. The pointers are good
        // until close() or reload().
        for (Smp_Node* n = model->tree.first(); n != nullptr; n = n->next())
            if (auto* node = static_cast<const Ifc_Tree_Node*>(n); node->has_product()) out.push_back(node);
        return out;
    }

    // Declared in the order of dependence: lay points into model, and history holds nodes taken
    // out of its tree. Members are destroyed in reverse order, so the model goes last even without
    // close().
    std::unique_ptr<Loaded_Model> model;
    std::unique_ptr<Lay_Tree> lay;
    Ifc_Undo_Redo history{u"undo", u"redo"};
    Ifc_Tree_Node* selected_row = nullptr;
    int selected_column = 0;
    int grid_releases = 0;
};

// A null node gives an empty list, so a root that was not made for a model reads as having no
// children.
std::vector<const Lay_Tree_Node*> lay_children(const Lay_Tree_Node* node) {
    std::vector<const Lay_Tree_Node*> out;
    for (const Lay_Tree_Node* c = node != nullptr ? node->first_lay_child() : nullptr; c != nullptr;
         c = c->next_lay_sibling())
        out.push_back(c);
    return out;
}

// The ids of a group node's members that show objects, as the trees hold them.
std::vector<std::uint64_t> member_ids(const Lay_Tree_Node* node) {
    // Children that show no object are skipped, such as a group inside a group. In the case with
    // 'Group 1' the node has three children (wall, slab, 'Group 2') but this gives two ids. The
    // project node is kept although it need not have a product.
    std::vector<std::uint64_t> out;
    for (const Lay_Tree_Node* c : lay_children(node))
        if (c->tree_node != nullptr && (c->tree_node->is_project() || c->tree_node->has_product()))
            out.push_back(c->tree_node->get_object_id());
    return out;
}

std::vector<std::uint64_t> listed(std::int32_t (*fn)(PluginHolder*, std::uint64_t, std::uint64_t*,
                                                     std::int32_t),
                                  PluginHolder* h, std::uint64_t handle) {
    // The first call has no buffer and only gives a count; the second writes. The extra record
    // keeps data() non-null for an empty group, and max() keeps a negative answer from turning
    // into a huge size. The final size is what the second call wrote, which can be less than the
    // count: 'Group 1' counts 3, gets room for 4, writes 2, and the list ends with 2 ids.
    std::vector<std::uint64_t> ids(static_cast<std::size_t>(std::max(fn(h, handle, nullptr, 0), 0)) + 1);
    ids.resize(static_cast<std::size_t>(
        std::max(fn(h, handle, ids.data(), static_cast<std::int32_t>(ids.size())), 0)));
    return ids;
}

// Everything the read exports tell of the model, as text: the same on any thread.
std::string model_text(const Model_Fixture& f) {
    PluginHolder* h = f.handle();
    std::string out;
    // About twenty objects: a call from a thread waits for the GUI thread's next turn
    // of its event loop, and the test's loop turns every few milliseconds only.
    const std::vector<const Ifc_Tree_Node*> objects = f.objects();
    // With 205 objects the step is 10 and 21 of them are visited (0, 10, ... 200). Below 20
    // objects the division gives 0, and the max with 1 keeps the loop from standing still.
    const std::size_t step = std::max<std::size_t>(1, objects.size() / 20);
    for (std::size_t k = 0; k < objects.size(); k += step) {
        const Ifc_Tree_Node* n = objects[k];
        const std::uint64_t id = n->get_object_id();
        // The fixed arrays cap what goes into the text, here at 16 materials. The cap is the same
        // on both threads, so the two texts stay comparable. The answer to a call with a buffer is
        // the number written, so it can serve as the loop's bound.
        plugin::Material_Info3 materials[16]{};
        const std::int32_t m = get_object_materials3(h, id, materials, 16);
        for (std::int32_t i = 0; i < m; ++i)
            out += utf8(materials[i].info.info.name) + "|" + std::to_string(materials[i].thickness) + ";";
        plugin::Type_Style_Info2 type{};
        if (get_object_type_style2(h, id, &type) != 0)
            out += "T" + utf8(type.info.name) + utf8(type.global_id);
        plugin::Property_Row2 rows[256]{};
        const std::int32_t r = get_object_properties2(h, id, 2, rows, 256);
        for (std::int32_t i = 0; i < r; ++i)
            out +=
                utf8(rows[i].row.name) + "=" + std::to_string(rows[i].row.value_type) + "/" +
                (rows[i].row.value_type == 0 ? utf8(rows[i].row.text) : std::to_string(rows[i].row.number)) +
                std::to_string(rows[i].depth) + ",";
        plugin::Classification_Reference_Info refs[8]{};
        const std::int32_t c = get_object_classification_references(h, id, refs, 8);
        for (std::int32_t i = 0; i < c; ++i)
            out += "C" + utf8(refs[i].identification);
        out += "\n";
    }
    plugin::Group_Info2 zones[64]{};
    const std::int32_t z = get_zones2(h, zones, 64);
    // The number after a zone's name is the count of ids that listed() got, not the member count.
    // get_zones2 must come first with a buffer: it is what makes the zone handles acceptable to
    // get_zone_objects.
    for (std::int32_t i = 0; i < z; ++i)
        out += "Z" + utf8(zones[i].info.name) +
               std::to_string(listed(get_zone_objects, h, zones[i].info.handle).size());
    plugin::Group_Info layers[64]{};
    const std::int32_t l = get_layers(h, layers, 64);
    for (std::int32_t i = 0; i < l; ++i)
        out += "L" + utf8(layers[i].name) +
               std::to_string(listed(get_layer_objects, h, layers[i].handle).size());
    plugin::Classification_Info classifications[8]{};
    const std::int32_t k = get_classifications(h, classifications, 8);
    for (std::int32_t i = 0; i < k; ++i)
        out += "K" + utf8(classifications[i].name) + utf8(classifications[i].edition);
    return out;
}

} // namespace

BOOST_AUTO_TEST_SUITE(model_handles)

BOOST_AUTO_TEST_CASE(materials_and_type_objects_of_a_sample_follow_its_model_tree) {
    Model_Fixture f(sample_house);
    PluginHolder* h = f.handle();
    int with_materials = 0, with_types = 0;
    for (const Ifc_Tree_Node* n : f.objects()) {
        const std::uint64_t id = n->get_object_id();
        // The expected answer is built from the object's children in the tree: layer nodes with an
        // entity, in their order, and the first element type found. The order counts, since the
        // records are compared with this list index by index.
        std::vector<const Ifc_Tree_Node*> layers;
        const Ifc_Tree_Node* type = nullptr;
        for (Smp_Node* c = n->first_child(); c != nullptr; c = c->next_sibling()) {
            const auto* child = static_cast<const Ifc_Tree_Node*>(c);
            if (child->type_code == KV_LayerNode && child->entity != nullptr) layers.push_back(child);
            if (type == nullptr && child->is_element_type()) type = child;
        }
        // Without a buffer the export gives the full count. The case stops here if it differs,
        // because the loop below indexes both lists by the same number.
        BOOST_TEST_REQUIRE(get_object_materials(h, id, nullptr, 0) ==
                           static_cast<std::int32_t>(layers.size()));
        // One record more than needed: the buffer is never empty, and an answer equal to
        // layers.size() shows that the export reports what it wrote and not the room it was given.
        std::vector<plugin::Material_Info3> materials(layers.size() + 1);
        const std::int32_t written =
            get_object_materials3(h, id, materials.data(), static_cast<std::int32_t>(materials.size()));
        BOOST_TEST_REQUIRE(written == static_cast<std::int32_t>(layers.size()));
        for (std::size_t i = 0; i < layers.size(); ++i) {
            const Ifc_Node* e = layers[i]->entity;
            // The handle is the address of the layer node's entity, not of the tree node. Name,
            // type and thickness are then compared with the same child, so a shifted list would be
            // noticed.
            BOOST_TEST(materials[i].info.info.handle == address_of(e));
            BOOST_TEST((materials[i].info.info.name == e->get_name()));
            BOOST_TEST(std::string(materials[i].info.ifc_type) == std::string(ifc_type_name(e->type_code)));
            BOOST_TEST(materials[i].thickness == layers[i]->get_thickness());
            // The material's own rows are those of its property node.
            plugin::Property_Row rows[64]{};
            // Asked twice, with and without a buffer: the number written and the count must agree,
            // which holds as long as a material has no more than 64 rows.
            const std::int32_t own = get_material_properties(h, materials[i].info.info.handle, 2, rows, 64);
            BOOST_TEST(own == get_material_properties(h, materials[i].info.info.handle, 2, nullptr, 0));
            BOOST_TEST((own == 0) ==
                       (e->get_tree_node() == nullptr || e->get_tree_node()->first_child() == nullptr));
        }
        with_materials += layers.empty() ? 0 : 1;
        // Only one record is asked: one is written.
        if (layers.size() > 1) BOOST_TEST(get_object_materials(h, id, &materials[0].info.info, 1) == 1);

        plugin::Type_Style_Info2 style{};
        // A null record is allowed: the answer then only says whether the object has a type
        // object.
        BOOST_TEST(get_object_type_style(h, id, nullptr) == (type != nullptr ? 1 : 0));
        BOOST_TEST_REQUIRE(get_object_type_style2(h, id, &style) == (type != nullptr ? 1 : 0));
        if (type == nullptr) continue;
        ++with_types;
        BOOST_TEST(style.info.handle == address_of(type->entity));
        BOOST_TEST((style.global_id == type->entity->get_global_id()));
        plugin::Property_Row rows[64]{};
        BOOST_TEST(get_type_style_properties(h, style.info.handle, 1, rows, 64) >= 0);
        // A type handle is no material handle.
        BOOST_TEST(get_material_properties(h, style.info.handle, 1, nullptr, 0) == 0);
    }
    // All checks above would also pass on a tree without materials or types. These two lower
    // limits make sure that the loop had something to compare.
    BOOST_TEST(with_materials > 5);
    BOOST_TEST(with_types > 5);
    // An object id the model does not have gives 0.
    BOOST_TEST(get_object_materials(h, 12345, nullptr, 0) == 0);
}

// A layer 0.2 m thick reaches a plug-in in the unit the window shows lengths in, whatever unit
// the file is written in: the small building (in millimetres) with its length unit replaced and
// a layer given to its wall.
BOOST_AUTO_TEST_CASE(a_material_layers_thickness_comes_in_the_display_length_unit) {
    // Each file unit is paired with each display unit, so 0.2 m goes through twelve combinations,
    // among them a file in feet shown in millimetres.
    struct File_Unit {
        const char* name;
        double metres;
        const char* records; // the length unit as #10
    };
    const File_Unit file_units[] = {
        {"m", 1.0, length_unit_records::metre},
        {"mm", 0.001, length_unit_records::millimetre},
        {"foot", 0.3048, length_unit_records::foot},
    };
    struct Shown {
        CFG_SI_UK_US_UNIT_type system;
        double thickness; // 0.2 m in the system's length unit
    };
    const Shown shown[] = {
        {UTIN_SI, 0.2}, {UTIN_SI_MILLI, 200.0}, {UTIN_UK, 0.656167979}, {UTIN_IN, 7.874015748}};
    const std::string unit_record = length_unit_records::millimetre;
    for (const File_Unit& unit : file_units) {
        char digits[64];
        // The thickness is written in the file's unit: 0.2 / 0.3048 is about 0.656 for feet.
        // Seventeen significant digits bring the same double back when the text is read, so the
        // tolerance below is left to the conversion alone. A quotient printed as plain 200 gets a
        // point and becomes "200.", since a STEP file would take it for an integer otherwise.
        std::snprintf(digits, sizeof digits, "%.17g", 0.2 / unit.metres);
        // A real needs its point.
        const std::string thickness = std::string(digits) + (std::strpbrk(digits, ".eE") ? "" : ".");
        // The extra records give the layer to #70, the wall, and the last two arguments swap the
        // length unit record of the small building for the one under test.
        std::string text =
            building_with("#920=IFCMATERIALLAYER(#110," + thickness +
                              ",$,'Core',$,$,$);\n"
                              "#921=IFCRELASSOCIATESMATERIAL('2Xj8ZrZ0nB8fKq2b8d0921',#5,$,$,(#70),#920);\n",
                          unit_record, unit.records);
        Model_Fixture f(nullptr, text);
        PluginHolder* h = f.handle();
        std::uint64_t wall = 0;
        // The id is only known after the load, so the wall is found by its name. Zero serves as
        // "not found" and is ruled out before use.
        for (const Ifc_Tree_Node* n : f.objects())
            if (utf8(n->get_name()) == "Wall A") wall = n->get_object_id();
        BOOST_TEST_REQUIRE(wall != 0u, unit.name);
        for (const Shown& row : shown) {
            // The unit system is switched after the model was loaded and without loading it again,
            // so the thickness has to be converted when the plug-in asks, not at load time.
            main_config->inter_unit = row.system;
            plugin::Material_Info3 materials[8]{};
            const std::int32_t n = get_object_materials3(h, wall, materials, 8);
            // The wall may list other materials besides the new layer. Taking the largest
            // thickness, starting from 0, picks the layer out without relying on its position or
            // name.
            double layer = 0;
            for (std::int32_t i = 0; i < n; ++i)
                layer = std::max(layer, materials[i].thickness);
            // The tolerance is relative, because the expected values span from 0.2 to 200: a
            // millionth is 2e-7 for the first and 2e-4 for the second. The foot and inch values
            // are written with nine decimals, so an exact comparison could not hold.
            BOOST_TEST(std::fabs(layer - row.thickness) <= 1e-6 * row.thickness,
                       unit.name << " file, unit system " << int(row.system) << ": " << layer << " for "
                                 << row.thickness);
        }
    }
}

BOOST_AUTO_TEST_CASE(a_type_object_asked_without_a_record_is_not_handed_out) {
    Model_Fixture f(sample_house);
    PluginHolder* h = f.handle();
    for (const Ifc_Tree_Node* n : f.objects()) {
        const Ifc_Tree_Node* type = nullptr;
        for (Smp_Node* c = n->first_child(); c != nullptr && type == nullptr; c = c->next_sibling())
            if (static_cast<const Ifc_Tree_Node*>(c)->is_element_type())
                type = static_cast<const Ifc_Tree_Node*>(c);
        if (type == nullptr) continue;
        BOOST_TEST(get_object_type_style(h, n->get_object_id(), nullptr) == 1);
        // The address is the right one, taken from the tree, yet it is refused: being asked
        // whether a type object exists does not hand it out. Only a call that writes the handle
        // into a record does.
        BOOST_TEST(get_type_style_properties(h, address_of(type->entity), 1, nullptr, 0) == 0);
        plugin::Type_Style_Info style{};
        BOOST_TEST(get_object_type_style(h, n->get_object_id(), &style) == 1);
        BOOST_TEST(get_type_style_properties(h, style.handle, 1, nullptr, 0) ==
                   get_type_style_properties(h, style.handle, 1, nullptr, 0));
        // One object with a type object is enough. The failure below is reached only when the loop
        // found none, so the case cannot pass without having checked anything.
        return;
    }
    BOOST_FAIL("no object with a type object");
}

BOOST_AUTO_TEST_CASE(zones_layers_and_groups_of_the_institute_follow_its_auxiliary_trees) {
    Model_Fixture f(institute);
    PluginHolder* h = f.handle();
    const std::vector<const Lay_Tree_Node*> zones = lay_children(f.lay->zones_root);
    // The number is fixed on purpose: a comparison of the exports with the tree alone would also
    // agree if both were empty.
    BOOST_TEST_REQUIRE(zones.size() == 12u);
    BOOST_TEST(get_zones(h, nullptr, 0) == 12);
    std::vector<plugin::Group_Info2> listed_zones(12);
    BOOST_TEST_REQUIRE(get_zones2(h, listed_zones.data(), 12) == 12);
    std::size_t members = 0;
    for (std::size_t i = 0; i < zones.size(); ++i) {
        const plugin::Group_Info2& z = listed_zones[i];
        // A zone's handle is the address of its entity, held in the tree node's object field. A
        // layer's handle, further down, is the address of the auxiliary tree node itself.
        BOOST_TEST(z.info.handle == address_of(zones[i]->object));
        BOOST_TEST(utf8(z.info.name) == utf8(zones[i]->get_name()));
        BOOST_TEST((z.global_id == zones[i]->object->get_global_id()));
        const std::vector<std::uint64_t> expected = member_ids(zones[i]);
        BOOST_TEST(listed(get_zone_objects, h, z.info.handle) == expected, "zone " << i);
        // The call without a buffer counts every child of the zone's node, while the listing above
        // writes ids only for children that show objects. The two numbers may therefore differ.
        BOOST_TEST(get_zone_objects(h, z.info.handle, nullptr, 0) ==
                   static_cast<std::int32_t>(lay_children(zones[i]).size()));
        members += expected.size();
        // Listed as a zone only: not yet a group handle.
        BOOST_TEST(get_group_objects(h, z.info.handle, nullptr, 0) == 0);
        // Handles are kept by kind: get_zones2 made this one good for the zone export, and the
        // system and group exports still answer 0 for it.
        BOOST_TEST(get_system_objects(h, z.info.handle, nullptr, 0) == 0);
    }
    BOOST_TEST(members > 20u);

    const std::vector<const Lay_Tree_Node*> layers = lay_children(f.lay->layers_root);
    BOOST_TEST_REQUIRE(!layers.empty());
    std::vector<plugin::Group_Info> listed_layers(layers.size());
    BOOST_TEST_REQUIRE(get_layers(h, listed_layers.data(), static_cast<std::int32_t>(layers.size())) ==
                       static_cast<std::int32_t>(layers.size()));
    for (std::size_t i = 0; i < layers.size(); ++i) {
        BOOST_TEST(listed_layers[i].handle == address_of(layers[i]));
        BOOST_TEST(listed(get_layer_objects, h, listed_layers[i].handle) == member_ids(layers[i]));
    }
    // A layer handle is checked against the layers there are.
    BOOST_TEST(get_layer_objects(h, listed_layers[0].handle + 8, nullptr, 0) == 0);

    // All groups together: the zones now count as groups.
    const std::int32_t total = get_all_groups1(h, nullptr, 0);
    BOOST_TEST(total == f.lay->group_member_count());
    // Two spare records: the answer must be the number of groups, not the room offered.
    std::vector<plugin::Group_Info3> all(static_cast<std::size_t>(total) + 2);
    BOOST_TEST_REQUIRE(get_all_groups1(h, all.data(), total + 2) == total);
    for (std::int32_t i = 0; i < total; ++i)
        if (all[static_cast<std::size_t>(i)].info.info.handle == listed_zones[0].info.handle) {
            // The type name comes from the record's entity, so a zone listed among all groups
            // still says it is a zone.
            BOOST_TEST(std::string(all[static_cast<std::size_t>(i)].ifc_type) == "IfcZone");
            BOOST_TEST(listed(get_group_objects, h, listed_zones[0].info.handle) == member_ids(zones[0]));
        }
    // With less room than groups the export fills what fits and answers that number, not the
    // total.
    BOOST_TEST(get_all_groups1(h, all.data(), 2) == 2);
    BOOST_TEST(get_systems(h, nullptr, 0) == 0);
    BOOST_TEST(get_groups(h, nullptr, 0) == 0);
}

BOOST_AUTO_TEST_CASE(systems_groups_and_zones_list_their_members_and_their_texts) {
    // The wall is #70 and the slab #89. 'Heating' holds the slab and 'Cooling' holds both, so one
    // object sits in two systems. 'Group 1' holds both objects and also #156, another group, which
    // gives it a member without an object id.
    Model_Fixture f(
        nullptr,
        building_with("#150=IFCGROUP('2Xj8ZrZ0nB8fKq2b8d0150',#5,'Group 1',$,$);\n"
                      "#151=IFCRELASSIGNSTOGROUP('2Xj8ZrZ0nB8fKq2b8d0151',#5,$,$,(#70,#89,#156),$,#150);\n"
                      "#152=IFCZONE('2Xj8ZrZ0nB8fKq2b8d0152',#5,'Zone 1',$,'Fire');\n"
                      "#153=IFCRELASSIGNSTOGROUP('2Xj8ZrZ0nB8fKq2b8d0153',#5,$,$,(#70),$,#152);\n"
                      "#154=IFCSYSTEM('2Xj8ZrZ0nB8fKq2b8d0154',#5,'Heating',$,'HVAC');\n"
                      "#155=IFCRELASSIGNSTOGROUP('2Xj8ZrZ0nB8fKq2b8d0155',#5,$,$,(#89),$,#154);\n"
                      "#156=IFCGROUP('2Xj8ZrZ0nB8fKq2b8d0156',#5,'Group 2',$,$);\n"
                      "#159=IFCSYSTEM('2Xj8ZrZ0nB8fKq2b8d0159',#5,'Cooling',$,$);\n"
                      "#160=IFCRELASSIGNSTOGROUP('2Xj8ZrZ0nB8fKq2b8d0160',#5,$,$,(#70,#89),$,#159);\n"));
    PluginHolder* h = f.handle();
    std::uint64_t wall = 0, slab = 0;
    for (const Ifc_Tree_Node* n : f.objects()) {
        if (utf8(n->get_name()) == "Wall A") wall = n->get_object_id();
        if (utf8(n->get_name()) == "Floor slab") slab = n->get_object_id();
    }
    BOOST_TEST_REQUIRE(wall != 0u);
    BOOST_TEST_REQUIRE(slab != 0u);
    const std::vector<const Lay_Tree_Node*> systems = lay_children(f.lay->systems_root);
    BOOST_TEST_REQUIRE(get_systems(h, nullptr, 0) == static_cast<std::int32_t>(systems.size()));
    BOOST_TEST_REQUIRE(systems.size() == 2u);
    plugin::Group_Info2 listed_systems[2]{};
    BOOST_TEST_REQUIRE(get_systems(h, listed_systems, 2) == 2);
    std::string texts;
    for (const plugin::Group_Info2& g : listed_systems) {
        texts += utf8(g.info.name) + "/" + utf8(g.object_type) + "/" + utf8(g.global_id) + " ";
        std::vector<std::uint64_t> ids = listed(get_system_objects, h, g.info.handle);
        // Both lists are sorted first, so the case checks which members a system has and not the
        // order they are listed in.
        std::sort(ids.begin(), ids.end());
        std::vector<std::uint64_t> expected = utf8(g.info.name) == "Heating"
                                                  ? std::vector<std::uint64_t>{slab}
                                                  : std::vector<std::uint64_t>{wall, slab};
        std::sort(expected.begin(), expected.end());
        BOOST_TEST(ids == expected, utf8(g.info.name));
        // A system handle is no group handle until all groups are listed.
        BOOST_TEST(get_group_objects(h, g.info.handle, nullptr, 0) == 0);
    }
    // Name, object type and global id are searched as one joined piece, so they must come from the
    // same record; three separate searches would also be satisfied by texts of different systems.
    BOOST_TEST((texts.find("Heating/HVAC/2Xj8ZrZ0nB8fKq2b8d0154") != std::string::npos), texts);

    plugin::Group_Info2 zone{};
    BOOST_TEST_REQUIRE(get_zones2(h, &zone, 1) == 1);
    BOOST_TEST(utf8(zone.object_type) == "Fire");
    BOOST_TEST(listed(get_zone_objects, h, zone.info.handle) == std::vector<std::uint64_t>{wall});

    // Group 1 holds two objects and a group: three members, two ids.
    plugin::Group_Info2 groups[4]{};
    // Only a lower limit is asked, as 'Group 2' is itself a member of 'Group 1' and this case
    // leaves open whether it is listed on its own as well. 'Group 1' is then found by name, not by
    // position.
    const std::int32_t group_count = get_groups(h, groups, 4);
    BOOST_TEST_REQUIRE(group_count >= 1);
    const plugin::Group_Info2* first = nullptr;
    for (std::int32_t i = 0; i < group_count; ++i)
        if (utf8(groups[i].info.name) == "Group 1") first = &groups[i];
    BOOST_TEST_REQUIRE(first != nullptr);
    BOOST_TEST(get_group_objects(h, first->info.handle, nullptr, 0) == 3);
    BOOST_TEST(listed(get_group_objects, h, first->info.handle).size() == 2u);

    const std::int32_t total = get_all_groups1(h, nullptr, 0);
    BOOST_TEST(total == f.lay->group_member_count());
    std::vector<plugin::Group_Info3> all(static_cast<std::size_t>(total));
    // This call with a buffer is what lets get_group_objects take the handles of systems and
    // zones. The check on the system handle at the end of the case depends on it.
    BOOST_TEST_REQUIRE(get_all_groups1(h, all.data(), total) == total);
    std::string kinds;
    for (const plugin::Group_Info3& g : all)
        kinds += std::string(g.ifc_type != nullptr ? g.ifc_type : "-") + " ";
    BOOST_TEST((kinds.find("IfcSystem") != std::string::npos && kinds.find("IfcZone") != std::string::npos),
               kinds);
    // Listed among all groups, a system's members come through the group list.
    BOOST_TEST(get_group_objects(h, listed_systems[0].info.handle, nullptr, 0) ==
               get_system_objects(h, listed_systems[0].info.handle, nullptr, 0));
}

BOOST_AUTO_TEST_CASE(classifications_of_a_sample_follow_its_classification_tree) {
    Model_Fixture f(sample_house);
    PluginHolder* h = f.handle();
    BOOST_TEST_REQUIRE(get_classifications(h, nullptr, 0) == 1);
    plugin::Classification_Info c{};
    BOOST_TEST_REQUIRE(get_classifications(h, &c, 1) == 1);
    BOOST_TEST(utf8(c.name) == "Uniformat");
    BOOST_TEST(utf8(c.edition) == "1998");
    BOOST_TEST(utf8(c.source) == "http://www.csiorg.net/uniformat");
    // Named with its edition, not by its name alone.
    BOOST_TEST(get_classification_references(h, u"Uniformat", nullptr, 0) == 0);
    // The key is the name, " - " and the edition, as in "Uniformat - 1998".
    const std::int32_t count = get_classification_references(h, u"Uniformat - 1998", nullptr, 0);
    BOOST_TEST_REQUIRE(count >= 1);
    std::vector<plugin::Classification_Reference_Info> refs(static_cast<std::size_t>(count));
    const std::int32_t written = get_classification_references(h, u"Uniformat - 1998", refs.data(), count);
    // At least one record must have been written before refs[0] is read. Its source must then be
    // the very handle get_classifications gave, so a plug-in can go from a reference to its
    // classification.
    BOOST_TEST(written >= 1);
    BOOST_TEST(refs[0].referenced_source == c.handle);
    plugin::Classification_Info again{};
    BOOST_TEST(get_classification_data(h, refs[0].referenced_source, &again) == 1);
    BOOST_TEST(utf8(again.name) == "Uniformat");
    // The source is a classification: no reference data for it.
    plugin::Classification_Reference_Info r{};
    BOOST_TEST(get_classification_reference_data(h, refs[0].referenced_source, &r) == 0);
    BOOST_TEST(get_classification_reference_data(h, refs[0].handle, &r) == 1);
    BOOST_TEST(utf8(r.identification) == utf8(refs[0].identification));
    // The reverse of the check above: a reference handle is not accepted as a classification
    // either, although both are plain pointers to the caller.
    BOOST_TEST(get_classification_data(h, refs[0].handle, &again) == 0);

    // The references of the objects are those of the project's map.
    int classified = 0;
    for (const Ifc_Tree_Node* n : f.objects()) {
        // The node holds the numbers of its references in the model's entity map, or null when it
        // has none. Null and an answer of 0 must go together.
        const Dptr_vct<std::uint32_t>* ids = n->get_classification_references();
        const std::int32_t k = get_object_classification_references(h, n->get_object_id(), nullptr, 0);
        BOOST_TEST(k == (ids != nullptr ? static_cast<std::int32_t>(ids->count()) : 0));
        if (k == 0) continue;
        ++classified;
        plugin::Classification_Reference_Info one{};
        BOOST_TEST(get_object_classification_references(h, n->get_object_id(), &one, 1) == 1);
        // The first number is looked up in the entity map and must lead to the entity whose
        // address the plug-in received.
        BOOST_TEST(address_of(f.model->tree.entities.at(static_cast<std::int32_t>((*ids)[0]))) ==
                   address_of(one.handle));
    }
    BOOST_TEST(classified >= 1);
}

BOOST_AUTO_TEST_CASE(the_read_exports_answer_a_plugin_thread_as_they_answer_the_gui_thread) {
    for (const char* sample : {sample_house, institute}) {
        Model_Fixture f(sample);
        const std::string on_gui = model_text(f);
        // Two empty texts would be equal too. The limit makes sure that the exports had answered
        // something before the threads are compared.
        BOOST_TEST(on_gui.size() > 1000u);
        std::string from_thread;
        // The worker's calls wait for the GUI thread, so the GUI thread has to keep its event loop
        // turning while the worker runs. The handles in this text are listed anew by the worker
        // itself.
        on_worker([&] { from_thread = model_text(f); });
        BOOST_TEST((from_thread == on_gui), sample);
    }
}

// The sample plug-in's answers of its model probe, on the GUI thread and from its
// own thread, after they were compared.
std::array<std::uint64_t, Selection_Watch_State::model_answers> probe_model(Model_Fixture& f) {
    // The library's symbol is found as a plain address and cast to the function type from the
    // plug-in's header. It gives the state by reference, so what is read below is the plug-in's
    // own memory.
    void* state_of = f.symbol<void>("selection_watch_state");
    BOOST_TEST_REQUIRE(state_of != nullptr);
    Selection_Watch_State& st = *reinterpret_cast<Selection_Watch_State_Fn>(state_of)();
    BOOST_TEST_REQUIRE(f.container->send_plugin_message(u"test", u"selection_watch.so", u"model"));
    // qWaitFor turns the event loop while it waits, which the plug-in's thread needs for its calls
    // to be answered. A plain blocking wait would hold both threads until the 10 seconds were
    // over. The answers are read only after model_done is set.
    BOOST_TEST_REQUIRE(QTest::qWaitFor([&] { return st.model_done.load(); }, 10000));
    // The answers are copied out, because the state lives in the plug-in's library while the
    // caller keeps the result.
    std::array<std::uint64_t, Selection_Watch_State::model_answers> answers{};
    for (int i = 0; i < Selection_Watch_State::model_answers; ++i) {
        BOOST_TEST(st.worker_model[i] == st.gui_model[i], "answer " << i);
        answers[static_cast<std::size_t>(i)] = st.gui_model[i];
    }
    return answers;
}

BOOST_AUTO_TEST_CASE(the_framework_reaches_the_same_answers_from_the_plugins_own_thread) {
    {
        // The inner block ends this fixture, with its model and plug-in, before the one for the
        // second sample is made, so no two fixtures exist at the same time.
        Model_Fixture f(sample_house);
        const auto a = probe_model(f);
        BOOST_TEST(a[0] == 24u);
        BOOST_TEST(a[3] > 24u);  // property rows
        BOOST_TEST(a[5] == 1u);  // a layer listed
        BOOST_TEST(a[6] > 0u);   // with its members
        BOOST_TEST(a[8] == 1u);  // the classification
        BOOST_TEST(a[9] == 1u);  // and its handle taken back
        BOOST_TEST(a[26] > 1u);  // the rows with the set written
        BOOST_TEST(a[27] == 1u); // a row taken out by its handle
        BOOST_TEST(a[28] == 1u); // and put back
        BOOST_TEST(a[29] == 0u); // no such set to delete
        BOOST_TEST(a[30] == 1u); // the property written, found by name
        BOOST_TEST(a[31] == 1u); // and its set deleted again
    }
    Model_Fixture f(institute);
    const auto a = probe_model(f);
    BOOST_TEST(a[7] == 12u);                // the zones
    // One answer packs two numbers: the upper 32 bits hold how many groups were listed and the
    // lower 32 bits how many members. One group with five members would be 0x100000005; the shift
    // gives 1 and the mask gives 5.
    BOOST_TEST((a[21] >> 32) == 1u);        // one of all groups listed
    BOOST_TEST((a[21] & 0xFFFFFFFFu) > 0u); // and its members through the group list
}

BOOST_AUTO_TEST_CASE(property_rows_are_those_of_the_property_panel) {
    Model_Fixture f(sample_house);
    PluginHolder* h = f.handle();
    int checked = 0;
    for (const Ifc_Tree_Node* n : f.objects()) {
        const std::uint64_t id = n->get_object_id();
        // The row mode is the third argument: 1 gives set rows only, 0 adds the properties
        // directly in each set, 2 also those nested in complex ones. For the set Pset_Test further
        // down this makes 1, 5 and 7 rows. Mode 1 must therefore match the number of sets, and
        // mode 0 can never exceed mode 2.
        const std::int32_t sets = get_property_sets(h, id, nullptr, 0);
        BOOST_TEST(get_object_properties(h, id, 1, nullptr, 0) == sets);
        const std::int32_t all = get_object_properties(h, id, 2, nullptr, 0);
        BOOST_TEST(get_object_properties(h, id, 0, nullptr, 0) <= all);
        std::vector<plugin::Property_Row> rows(static_cast<std::size_t>(all));
        BOOST_TEST_REQUIRE(get_object_properties(h, id, 2, rows.data(), all) == all);
        std::int32_t set_rows = 0;
        for (const plugin::Property_Row& r : rows) {
            // A set row points to the set's tree node and has no property pointer. Any other row
            // points to the property's tree node, whose name is read from its entity.
            if (r.is_set == 1) {
                const auto* set = static_cast<const Ifc_Tree_Node*>(r.set);
                BOOST_TEST((set->get_name() == r.name));
                BOOST_TEST(r.property == nullptr);
                ++set_rows;
                continue;
            }
            const auto* node = static_cast<const Ifc_Tree_Node*>(r.property);
            BOOST_TEST((node->entity->get_name() == r.name));
        }
        BOOST_TEST(set_rows == sets);
        // Counts the objects that have at least one row besides their set rows; the limit at the
        // end needs more than ten of them.
        checked += all > sets ? 1 : 0;
        if (all > 2) BOOST_TEST(get_object_properties(h, id, 2, rows.data(), 2) == 2);
    }
    BOOST_TEST(checked > 10);
}

// Records to add to the small building, with one set on the wall (#70). They cover the value types
// a row can carry: text through the complex property's usage name, a real, an integer and a
// boolean. The order (#172,#173,#174,#175) fixes the order of the expected rows.
const std::string complex_set =
    "#170=IFCPROPERTYSINGLEVALUE('Width',$,IFCLENGTHMEASURE(200.),$);\n"
    "#171=IFCPROPERTYSINGLEVALUE('Height',$,IFCLENGTHMEASURE(2500.),$);\n"
    "#172=IFCCOMPLEXPROPERTY('Frame',$,'FrameUsage',(#170,#171));\n"
    "#173=IFCPROPERTYBOUNDEDVALUE('Range',$,IFCINTEGER(5),IFCINTEGER(1),$,$);\n"
    "#174=IFCPROPERTYSINGLEVALUE('Flag',$,IFCBOOLEAN(.T.),$);\n"
    "#175=IFCPROPERTYSINGLEVALUE('Count',$,IFCINTEGER(7),$);\n"
    "#176=IFCPROPERTYSET('2Xj8ZrZ0nB8fKq2b8d0176',#5,'Pset_Test',$,(#172,#173,#174,#175));\n"
    "#177=IFCRELDEFINESBYPROPERTIES('2Xj8ZrZ0nB8fKq2b8d0177',#5,$,$,(#70),#176);\n";

// The rows of the wall's set Pset_Test as "name type value depth", in order.
std::string test_set_rows(PluginHolder* h, std::uint64_t id, std::int32_t mode) {
    plugin::Property_Row2 rows[64]{};
    const std::int32_t n = get_object_properties2(h, id, mode, rows, 64);
    std::string out;
    bool in_set = false;
    for (std::int32_t i = 0; i < n; ++i) {
        const plugin::Property_Row& r = rows[i].row;
        // Rows of a set follow its set row, so the flag is decided anew at each set row and holds
        // until the next one. Rows of the wall's other sets are passed over that way.
        if (r.is_set == 1) in_set = utf8(r.name) == "Pset_Test";
        if (!in_set) continue;
        // Numbers are cut to whole ones, so 200.0 reads "200"; the test data has no fractions. The
        // type name is left out when the record has none.
        out += utf8(r.name) + " " + std::to_string(r.value_type) + " " +
               (r.value_type == 0 ? utf8(r.text) : std::to_string(static_cast<int>(r.number))) + " " +
               std::to_string(rows[i].depth) +
               (rows[i].ifc_type != nullptr ? std::string(" ") + rows[i].ifc_type : "") + "; ";
    }
    return out;
}

BOOST_AUTO_TEST_CASE(the_rows_of_a_set_with_a_complex_property_by_mode) {
    Model_Fixture f(nullptr, building_with(complex_set));
    PluginHolder* h = f.handle();
    std::uint64_t wall = 0;
    for (const Ifc_Tree_Node* n : f.objects())
        if (utf8(n->get_name()) == "Wall A") wall = n->get_object_id();
    BOOST_TEST_REQUIRE(wall != 0u);
    BOOST_TEST(test_set_rows(h, wall, 1) == "Pset_Test 0 - 1 IfcPropertySet; ");
    // The set row carries no text in the second record; the complex property its usage
    // name; the bounded value its lower bound; a boolean 1.
    BOOST_TEST(test_set_rows(h, wall, 0) ==
               "Pset_Test 0 - 1 IfcPropertySet; Frame 0 FrameUsage 2 IfcComplexProperty; "
               "Range 2 1 2 IfcPropertyBoundedValue; Flag 3 1 2 IfcPropertySingleValue; "
               "Count 2 7 2 IfcPropertySingleValue; ");
    BOOST_TEST(test_set_rows(h, wall, 2) ==
               "Pset_Test 0 - 1 IfcPropertySet; Frame 0 FrameUsage 2 IfcComplexProperty; "
               "Width 1 200 3 IfcPropertySingleValue; Height 1 2500 3 IfcPropertySingleValue; "
               "Range 2 1 2 IfcPropertyBoundedValue; Flag 3 1 2 IfcPropertySingleValue; "
               "Count 2 7 2 IfcPropertySingleValue; ");

    // The set's direct children, and all values below it.
    std::int32_t index = -1;
    plugin::Property_Set_Info sets[8]{};
    const std::int32_t count = get_property_sets(h, wall, sets, 8);
    for (std::int32_t i = 0; i < count; ++i)
        if (utf8(sets[i].name) == "Pset_Test") index = i;
    BOOST_TEST_REQUIRE(index >= 0);
    // A set is addressed by the object's id and the set's position in get_property_sets, which is
    // why the index is looked up first.
    const plugin::Property_Request request{wall, index};
    // Six are Frame, Width, Height, Range, Flag and Count. Four are the same without Width and
    // Height, which lie inside Frame.
    BOOST_TEST(get_properties(h, &request, nullptr, 0) == 6);
    BOOST_TEST(get_properties2(h, &request, nullptr, 0) == 4);

    // Units of a millimetre project: "m2" is its area unit, "m" is not its length unit.
    plugin::Property_Address address{wall, u"Pset_Test", u"Area"};
    // The fields are name, description, value type, text, number and unit. The value type is 0 for
    // text, 1 for a real, 2 for an integer and 3 for a boolean. The name can stay null here, as
    // the address already names the property.
    const plugin::Property_Value_Input area{nullptr, nullptr, 1, nullptr, 2.5, "m2"};
    add_or_change_object_property(h, &address, &area);
    // The address only points to its names, so it can be turned to another property of the same
    // set by replacing one pointer.
    address.property_name = u"Length";
    const plugin::Property_Value_Input length{nullptr, nullptr, 1, nullptr, 3, "m"};
    add_or_change_object_property(h, &address, &length);
    plugin::Property_Value_Info2 values[8]{};
    const std::int32_t direct = get_properties3(h, &request, values, 8);
    // The four direct children and the two just added make six. New properties go to the end, so
    // Area is at 4 and Length at 5, while Flag keeps position 2.
    BOOST_TEST_REQUIRE(direct == 6);
    BOOST_TEST(utf8(values[4].info.name) == "Area");
    BOOST_TEST(values[4].ifc_type == 7);
    BOOST_TEST(utf8(values[5].info.name) == "Length");
    BOOST_TEST(values[5].ifc_type != 51);
    // A unit that is not the project's is not dropped: its text stays with the property and comes
    // back as it was given.
    BOOST_TEST(std::string(values[5].unit != nullptr ? values[5].unit : "") == "m");

    // A changed property keeps its place and gets the changed mark.
    address.property_name = u"Flag";
    const plugin::Property_Value_Input off{nullptr, nullptr, 3, nullptr, 0, nullptr};
    add_or_change_object_property(h, &address, &off);
    BOOST_TEST(get_properties3(h, &request, values, 8) == 6);
    BOOST_TEST(utf8(values[2].info.name) == "Flag");
    BOOST_TEST(values[2].info.value.number == 0.0);
}

// The small building in feet without an area or volume unit: its wall's quantities reach a
// plug-in with the units they are in, as the panel shows them.
BOOST_AUTO_TEST_CASE(quantities_of_a_model_in_feet_without_an_area_unit_reach_a_plugin_in_square_feet) {
    // The unit list #14 is written anew with only #18 (the foot, 0.3048 m) and #13, so the file
    // declares no area or volume unit. What the quantities are measured in can then only follow
    // from the length unit.
    const std::string foot =
        "#15=IFCDIMENSIONALEXPONENTS(1,0,0,0,0,0,0);\n#16=IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(0.3048),#17);\n"
        "#17=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n#18=IFCCONVERSIONBASEDUNIT(#15,.LENGTHUNIT.,'FOOT',#16);\n"
        "#14=IFCUNITASSIGNMENT((#18,#13));";
    const std::string quantities =
        "#180=IFCQUANTITYAREA('GrossSideArea',$,$,100.,$);\n#181=IFCQUANTITYVOLUME('GrossVolume',$,$,50.,$);"
        "\n"
        "#182=IFCELEMENTQUANTITY('2Xj8ZrZ0nB8fKq2b8d0182',#5,'Qto_Test',$,$,(#180,#181));\n"
        "#183=IFCRELDEFINESBYPROPERTIES('2Xj8ZrZ0nB8fKq2b8d0183',#5,$,$,(#70),#182);\n";
    Model_Fixture f(nullptr, building_with(quantities, "#14=IFCUNITASSIGNMENT((#10,#11,#12,#13));", foot));
    PluginHolder* h = f.handle();
    std::uint64_t wall = 0;
    for (const Ifc_Tree_Node* n : f.objects())
        if (utf8(n->get_name()) == "Wall A") wall = n->get_object_id();
    BOOST_TEST_REQUIRE(wall != 0u);
    std::int32_t index = -1;
    plugin::Property_Set_Info sets[8]{};
    const std::int32_t count = get_property_sets(h, wall, sets, 8);
    for (std::int32_t i = 0; i < count; ++i)
        if (utf8(sets[i].name) == "Qto_Test") index = i;
    BOOST_TEST_REQUIRE(index >= 0);
    const plugin::Property_Request request{wall, index};
    plugin::Property_Value_Info2 values[4]{};
    // The values come in the order of the set's list (#180,#181): first the area, then the volume.
    // Their numbers must arrive as written, 100 and 50: only the unit names are derived, nothing
    // is converted.
    BOOST_TEST_REQUIRE(get_properties3(h, &request, values, 4) == 2);
    BOOST_TEST(std::string(values[0].unit != nullptr ? values[0].unit : "") == "SQUARE FOOT");
    BOOST_TEST(values[0].info.value.number == 100.0);
    BOOST_TEST(std::string(values[1].unit != nullptr ? values[1].unit : "") == "CUBIC FOOT");
    BOOST_TEST(values[1].info.value.number == 50.0);
}

// A complex property holding the one below twice, 24 levels deep, given to the wall: the rows a
// plug-in reads of it are the nodes the load made, within what the file's records allow.
BOOST_AUTO_TEST_CASE(the_rows_of_a_complex_property_shared_twice_24_deep_are_bounded_by_the_file) {
    // Each level names the level below twice: #201 is (#200,#200), #202 is (#201,#201), up to
    // #224. Followed without a limit, the 24 doublings would end in 2^24 = 16,777,216 copies of
    // #200, from some two dozen records.
    std::string nested = "#200=IFCPROPERTYSINGLEVALUE('p',$,IFCLABEL('v'),$);\n";
    for (int level = 1; level <= 24; ++level)
        nested += "#" + std::to_string(200 + level) + "=IFCCOMPLEXPROPERTY('c" + std::to_string(level) +
                  "',$,'u',(#" + std::to_string(199 + level) + ",#" + std::to_string(199 + level) + "));\n";
    nested += "#230=IFCPROPERTYSET('2Xj8ZrZ0nB8fKq2b8d0230',#5,'Pset_Nested',$,(#224));\n"
              "#231=IFCRELDEFINESBYPROPERTIES('2Xj8ZrZ0nB8fKq2b8d0231',#5,$,$,(#70),#230);\n";
    const std::string text = building_with(nested);
    Model_Fixture f(nullptr, text);
    PluginHolder* h = f.handle();
    std::uint64_t wall = 0;
    for (const Ifc_Tree_Node* n : f.objects())
        if (utf8(n->get_name()) == "Wall A") wall = n->get_object_id();
    BOOST_TEST_REQUIRE(wall != 0u);
    const std::int32_t all = get_object_properties2(h, wall, 2, nullptr, 0);
    // The lower limit shows that the walk did go into the nested property; the upper one allows 64
    // rows beyond the walk's own limit.
    BOOST_TEST(all > 24);
    BOOST_TEST(static_cast<std::size_t>(all) <= least_property_walk_nodes + 64);
}

BOOST_AUTO_TEST_CASE(property_edits_by_name_change_the_tree_and_wait_for_invalidate) {
    Model_Fixture f(sample_house);
    PluginHolder* h = f.handle();
    plugin::Plugin& p = *f.container->loaded().front();
    const Ifc_Tree_Node* wall = nullptr;
    // There is no break, so the last wall in tree order is used.
    for (const Ifc_Tree_Node* n : f.objects())
        if (n->entity->type_code == IfcWallStandardCase || n->entity->type_code == IfcWall) wall = n;
    BOOST_TEST_REQUIRE(wall != nullptr);
    const std::uint64_t id = wall->get_object_id();
    const std::int32_t sets = get_property_sets(h, id, nullptr, 0);

    // A new set with an area: the project's square metre applies, no unit of its own.
    plugin::Property_Address address{id, u"Plug-in checks", u"Painted area"};
    plugin::Property_Value_Input value{nullptr, u"to paint", 1, nullptr, 2.5, "m2"};
    add_or_change_object_property(h, &address, &value);
    BOOST_TEST(get_property_sets(h, id, nullptr, 0) == sets + 1);
    BOOST_TEST(p.pending_property_change);
    plugin::Property_Value_Info2 row{};
    // A new set goes behind the existing ones, so its index is the old count: with sets 0 to 2
    // before, the new one is 3.
    const plugin::Property_Request request{id, sets};
    BOOST_TEST_REQUIRE(get_properties3(h, &request, &row, 1) == 1);
    BOOST_TEST(row.info.value.number == 2.5);
    BOOST_TEST(row.ifc_type == 7);
    const Ifc_Tree_Node* set = nullptr;
    // The set's node is searched in the tree itself, to check what the exports do not tell: the
    // edit mark, the stored unit and the number of children.
    for (Smp_Node* c = wall->property_node()->first_child(); c != nullptr; c = c->next_sibling())
        if (utf8(static_cast<const Ifc_Tree_Node*>(c)->get_name()) == "Plug-in checks")
            set = static_cast<const Ifc_Tree_Node*>(c);
    BOOST_TEST_REQUIRE(set != nullptr);
    BOOST_TEST(set->edit_mark() == 1);
    const auto* area = static_cast<const Ifc_Property_Single_Value*>(
        static_cast<Ifc_Tree_Node*>(set->first_child())->entity);
    BOOST_TEST(area->Unit == nullptr);
    BOOST_TEST(utf8(area->get_description()) == "to paint");

    // The same property again, as an integer in a unit of its own, in the same place.
    value = {nullptr, nullptr, 2, nullptr, 6.6, "coats"};
    add_or_change_object_property(h, &address, &value);
    BOOST_TEST_REQUIRE(get_properties3(h, &request, &row, 1) == 1);
    BOOST_TEST(row.info.value_type == 2);
    // An integer property takes the nearest whole number, so 6.6 becomes 7 and not 6.
    BOOST_TEST(row.info.value.number == 7.0);
    BOOST_TEST(std::string(row.unit != nullptr ? row.unit : "") == "coats");
    BOOST_TEST(set->child_count() == 1);
    // A property that was new stays marked as new (1) when it is changed again; the mark for a
    // change, 3, is for properties that were there before. The null description in the second call
    // left the first one, "to paint", in place.
    BOOST_TEST(static_cast<const Ifc_Tree_Node*>(set->first_child())->edit_mark() == 1);
    BOOST_TEST(utf8(static_cast<const Ifc_Tree_Node*>(set->first_child())->get_description()) == "to paint");

    // invalidate hands the change to the plug-ins once.
    invalidate(h);
    BOOST_TEST(!p.pending_property_change);

    // The last property of the set goes, and the set with it.
    const std::int32_t released = f.grid_releases;
    // The answer is 1 when something was taken out. The same call again finds neither property nor
    // set and answers 0, so a plug-in may repeat it without harm.
    BOOST_TEST(delete_object_property_or_set(h, &address) == 1);
    BOOST_TEST(f.grid_releases > released);
    BOOST_TEST(get_property_sets(h, id, nullptr, 0) == sets);
    BOOST_TEST(delete_object_property_or_set(h, &address) == 0);
    // An address without a set name matches nothing. It must not be read as "all sets" of the
    // object.
    const plugin::Property_Address no_set{id, nullptr, nullptr};
    BOOST_TEST(delete_object_property_or_set(h, &no_set) == 0);
    // Without a value there is nothing to write, and the set named in the address must not be made
    // either.
    add_or_change_object_property(h, &address, nullptr);
    BOOST_TEST(get_property_sets(h, id, nullptr, 0) == sets);
}

BOOST_AUTO_TEST_CASE(property_nodes_taken_out_by_handle_go_back_where_they_were) {
    Model_Fixture f(sample_house);
    PluginHolder* h = f.handle();
    const Ifc_Tree_Node* object = nullptr;
    std::vector<plugin::Property_Row> rows(512);
    std::int32_t count = 0;
    for (const Ifc_Tree_Node* n : f.objects()) {
        count = get_object_properties(h, n->get_object_id(), 2, rows.data(), 512);
        // Row 3 may not be a set row, so it belongs to the same set as row 2. Row 2 is then not
        // the set's last row, and putting it back by simply adding it at the end would be noticed.
        if (count > 4 && rows[2].is_set == 0 && rows[3].is_set == 0) {
            object = n;
            break;
        }
    }
    BOOST_TEST_REQUIRE(object != nullptr);
    const std::uint64_t id = object->get_object_id();
    auto* second = static_cast<Ifc_Tree_Node*>(const_cast<void*>(rows[2].property));
    // Parent and neighbour are noted before the edit, because a node that is taken out loses them.
    Smp_Node* parent = second->parent();
    Smp_Node* previous = second->prev_sibling();
    const UnicodeString name(second->get_name());

    // Out and back in: the same node in the same place.
    plugin::Property_Edit edit{nullptr, 0, nullptr, 3, 0, id, second, nullptr};
    const plugin::Property_Value_Input empty{nullptr, nullptr, 0, nullptr, 0, nullptr};
    BOOST_TEST(add_del_or_change_property(h, &edit, &empty) == second);
    BOOST_TEST(second->parent() == nullptr);
    // A node taken out is not freed but handed to the undo history. That keeps its address good,
    // so the plug-in can put the same node back by its handle.
    BOOST_TEST(f.history.has_detached_node(second));
    // The node is out already, so taking it out a second time is refused.
    BOOST_TEST(add_del_or_change_property(h, &edit, &empty) == nullptr);
    edit.action = 1;
    BOOST_TEST(add_del_or_change_property(h, &edit, &empty) == second);
    BOOST_TEST(second->parent() == parent);
    BOOST_TEST(second->prev_sibling() == previous);

    // A change puts a new node in its place; restoring brings the old one back.
    const plugin::Property_Value_Input text{u"Renamed", nullptr, 0, u"new text", 0, nullptr};
    edit.action = 0;
    auto* changed = static_cast<Ifc_Tree_Node*>(add_del_or_change_property(h, &edit, &text));
    BOOST_TEST_REQUIRE(changed != nullptr);
    BOOST_TEST(changed->parent() == parent);
    BOOST_TEST(changed->edit_mark() == 3);
    BOOST_TEST(utf8(changed->get_name()) == "Renamed");
    // Both nodes are needed: second is the old one, now held by the history, and changed is the
    // one in whose place it goes.
    plugin::Property_Edit restore{nullptr, 0, nullptr, 4, 0, id, second, changed};
    BOOST_TEST(add_del_or_change_property(h, &restore, &empty) == second);
    BOOST_TEST(second->parent() == parent);
    BOOST_TEST(utf8(second->get_name()) == utf8(name));

    // A property added after it, and a set after its set.
    const plugin::Property_Value_Input flag{u"Checked", nullptr, 3, nullptr, 1, nullptr};
    plugin::Property_Edit add{nullptr, 0, nullptr, 2, 0, id, second, nullptr};
    auto* added = static_cast<Ifc_Tree_Node*>(add_del_or_change_property(h, &add, &flag));
    BOOST_TEST_REQUIRE(added != nullptr);
    BOOST_TEST(added->prev_sibling() == second);
    BOOST_TEST(added->edit_mark() == 1);
    // The same edit with value type 9, which is none of the four types, is refused and adds
    // nothing.
    const plugin::Property_Value_Input bad{u"Odd", nullptr, 9, nullptr, 1, nullptr};
    BOOST_TEST(add_del_or_change_property(h, &add, &bad) == nullptr);
    // The set flag is 1 and no node is named, so a new set is made for the object, with the given
    // global id and the name from the value record.
    plugin::Property_Edit add_set{u"3cUkl32yn9qRSPvBJVyWYp", 1, nullptr, 1, 0, id, nullptr, nullptr};
    const plugin::Property_Value_Input set_name{u"Pset_Plugin", nullptr, 0, nullptr, 0, nullptr};
    auto* new_set = static_cast<Ifc_Tree_Node*>(add_del_or_change_property(h, &add_set, &set_name));
    BOOST_TEST_REQUIRE(new_set != nullptr);
    BOOST_TEST(utf8(new_set->get_global_id()) == "3cUkl32yn9qRSPvBJVyWYp");
    BOOST_TEST(new_set->parent() == object->property_node());

    // No edit writes an undo entry; a foreign handle and an unknown object change nothing.
    BOOST_TEST(f.history.count() == 0);
    int local = 0;
    plugin::Property_Edit foreign{nullptr, 0, nullptr, 3, 0, id, &local, nullptr};
    BOOST_TEST(add_del_or_change_property(h, &foreign, &empty) == nullptr);
    // The node is a real, handed-out one, but the object id is not in the model. Both have to fit,
    // and the last check shows that the node was left where it was.
    plugin::Property_Edit unknown{nullptr, 0, nullptr, 3, 0, 12345, second, nullptr};
    BOOST_TEST(add_del_or_change_property(h, &unknown, &empty) == nullptr);
    BOOST_TEST(second->parent() == parent);
}

BOOST_AUTO_TEST_CASE(nodes_the_history_freed_are_refused_and_never_followed) {
    Model_Fixture f(sample_house);
    PluginHolder* h = f.handle();
    std::vector<plugin::Property_Row> rows(512);
    for (const Ifc_Tree_Node* n : f.objects()) {
        const std::uint64_t id = n->get_object_id();
        const std::int32_t count = get_object_properties(h, id, 2, rows.data(), 512);
        // The object needs a set row followed directly by a property row, so that node and set can
        // both be taken out by handle.
        if (count < 3 || rows[1].is_set != 0) continue;
        void* node = const_cast<void*>(rows[1].property);
        void* set = const_cast<void*>(rows[1].set);
        plugin::Property_Edit edit{nullptr, 0, nullptr, 3, 0, id, node, nullptr};
        const plugin::Property_Value_Input empty{nullptr, nullptr, 0, nullptr, 0, nullptr};
        BOOST_TEST_REQUIRE(add_del_or_change_property(h, &edit, &empty) == node);
        // Its set is taken out as well, so the node has no place to go back to.
        plugin::Property_Edit of_set{nullptr, 1, nullptr, 3, 0, id, set, nullptr};
        BOOST_TEST_REQUIRE(add_del_or_change_property(h, &of_set, &empty) == set);
        // Clearing the history frees the nodes it held, while the plug-in side still has both
        // addresses. From here on the exports can only refuse them by looking the address up, not
        // by reading the node.
        f.history.clear();
        // Both nodes are freed: the sanitizer build fails here if either is followed.
        for (int action : {0, 1, 2, 3, 4}) {
            edit.action = of_set.action = action;
            edit.second_node = set;
            BOOST_TEST(add_del_or_change_property(h, &edit, &empty) == nullptr);
            BOOST_TEST(add_del_or_change_property(h, &of_set, &empty) == nullptr);
        }
        return;
    }
    BOOST_FAIL("no object with properties");
}

// The first material and type object handed out for the model's objects, and the first object
// with a plain property row (its second) and that row.
struct First_Handles {
    // Zero or null means that none was found; the callers check this. They unpack the struct by
    // position, as material, type, object and property, so the order of the fields matters.
    std::uint64_t material = 0;
    std::uint64_t type = 0;
    std::uint64_t object = 0;
    const void* property = nullptr;
};
First_Handles first_handles(Model_Fixture& f) {
    PluginHolder* h = f.handle();
    First_Handles out;
    for (const Ifc_Tree_Node* n : f.objects()) {
        plugin::Material_Info m{};
        // Asking with a record is what hands the handle out. Taking the addresses from the tree
        // would give the same numbers, but the exports would refuse them.
        if (out.material == 0 && get_object_materials(h, n->get_object_id(), &m, 1) == 1)
            out.material = m.handle;
        plugin::Type_Style_Info t{};
        if (out.type == 0 && get_object_type_style(h, n->get_object_id(), &t) == 1) out.type = t.handle;
        plugin::Property_Row rows[4]{};
        // Four written rows mean that the object has at least four. Object and property are set
        // together, since an edit needs the pair.
        if (out.property == nullptr && get_object_properties(h, n->get_object_id(), 2, rows, 4) == 4 &&
            rows[1].is_set == 0) {
            out.property = rows[1].property;
            out.object = n->get_object_id();
        }
    }
    return out;
}

BOOST_AUTO_TEST_CASE(every_handle_of_a_model_that_is_gone_is_refused) {
    Model_Fixture f(sample_house);
    PluginHolder* h = f.handle();
    std::uint64_t layer = 0;
    const auto [material, type, object, property] = first_handles(f);
    plugin::Group_Info l{};
    BOOST_TEST_REQUIRE(get_layers(h, &l, 1) == 1);
    layer = l.handle;
    plugin::Classification_Info c{};
    BOOST_TEST_REQUIRE(get_classifications(h, &c, 1) == 1);
    BOOST_TEST_REQUIRE(material != 0);
    BOOST_TEST_REQUIRE(type != 0);
    BOOST_TEST_REQUIRE(property != nullptr);
    BOOST_TEST(get_material_properties(h, material, 2, nullptr, 0) >= 0);
    // A null record is accepted here too: the answer tells whether the handle is a known one.
    BOOST_TEST(get_classification_data(h, c.handle, nullptr) == 1);

    // Forged handles: a few bytes off, and a value that is no address at all.
    BOOST_TEST(get_material_properties(h, material + 16, 2, nullptr, 0) == 0);
    BOOST_TEST(get_classification_data(h, reinterpret_cast<const void*>(0x10), nullptr) == 0);
    BOOST_TEST(get_zone_objects(h, 0, nullptr, 0) == 0);

    // Files added to the model make a model load as well: the things are still there,
    // but what was handed out before has to be listed again.
    f.container->notify_model_load();
    // The material still exists, but the second load notice emptied the list of handles given out.
    // A refusal therefore does not depend on the memory being freed.
    BOOST_TEST(get_material_properties(h, material, 2, nullptr, 0) == 0);
    BOOST_TEST(get_classification_data(h, c.handle, nullptr) == 0);
    BOOST_TEST(get_layer_objects(h, layer, nullptr, 0) == 0);
    {
        plugin::Property_Edit edit{nullptr, 0, nullptr, 3, 0, object, const_cast<void*>(property), nullptr};
        const plugin::Property_Value_Input empty{nullptr, nullptr, 0, nullptr, 0, nullptr};
        BOOST_TEST(add_del_or_change_property(h, &edit, &empty) == nullptr);
        // The node still has its parent, so the edit was refused outright and not carried out with
        // a null answer.
        BOOST_TEST(static_cast<const Ifc_Tree_Node*>(property)->parent() != nullptr);
    }
    // Classification and layer are listed again so that their handles are valid once more. Their
    // refusal after the reload then comes from the change of model and not from the notice above.
    BOOST_TEST_REQUIRE(get_classifications(h, &c, 1) == 1);
    BOOST_TEST_REQUIRE(get_layers(h, &l, 1) == 1);
    layer = l.handle;

    // The same file again: its objects keep their ids, the old handles are refused.
    f.reload(sample_house);
    PluginHolder* again = f.handle();
    BOOST_TEST(get_material_properties(again, material, 2, nullptr, 0) == 0);
    BOOST_TEST(get_type_style_properties(again, type, 2, nullptr, 0) == 0);
    BOOST_TEST(get_classification_data(again, c.handle, nullptr) == 0);
    BOOST_TEST(get_layer_objects(again, layer, nullptr, 0) == 0);
    // The object id is found in the new model. So the edit below is refused for its node, not for
    // an unknown object.
    BOOST_TEST(f.container->find_object(object) != nullptr);
    plugin::Property_Edit edit{nullptr, 0, nullptr, 3, 0, object, const_cast<void*>(property), nullptr};
    const plugin::Property_Value_Input empty{nullptr, nullptr, 0, nullptr, 0, nullptr};
    BOOST_TEST(add_del_or_change_property(again, &edit, &empty) == nullptr);
    // Listed again, they serve.
    plugin::Classification_Info fresh{};
    BOOST_TEST_REQUIRE(get_classifications(again, &fresh, 1) == 1);
    BOOST_TEST(get_classification_data(again, fresh.handle, nullptr) == 1);
}

// Found in a trial: a plug-in that kept its handles across a model's close got 0 from every
// call and no word of why, as a handle not given out does.
BOOST_AUTO_TEST_CASE(a_handle_of_a_model_that_is_gone_is_told_on_the_refusal_line) {
    Model_Fixture f(sample_house);
    PluginHolder* h = f.handle();
    const auto [material, type, object, property] = first_handles(f);
    plugin::Group_Info layer{};
    plugin::Classification_Info classification{};
    BOOST_TEST_REQUIRE(get_layers(h, &layer, 1) == 1);
    BOOST_TEST_REQUIRE(get_classifications(h, &classification, 1) == 1);
    BOOST_TEST_REQUIRE((material != 0 && type != 0 && property != nullptr));
    const plugin::Property_Value_Input empty{nullptr, nullptr, 0, nullptr, 0, nullptr};
    plugin::Property_Edit edit{nullptr, 0, nullptr, 3, 0, object, const_cast<void*>(property), nullptr};
    // One refused call: the export's name and the word for its handle as they stand in the
    // message, and a function that makes the call and tells whether the answer was empty.
    struct Call {
        const char* function;
        const char* what;
        std::function<bool()> answers_nothing;
    };
    const std::vector<Call> calls = {
        {"get_material_properties", "material",
         [&] { return get_material_properties(h, material, 2, nullptr, 0) == 0; }},
        {"get_type_style_properties", "type object",
         [&] { return get_type_style_properties(h, type, 2, nullptr, 0) == 0; }},
        {"get_layer_objects", "layer", [&] { return get_layer_objects(h, layer.handle, nullptr, 0) == 0; }},
        {"get_classification_data", "classification",
         [&] { return get_classification_data(h, classification.handle, nullptr) == 0; }},
        {"get_zone_objects", "zone", [&] { return get_zone_objects(h, 0x40, nullptr, 0) == 0; }},
        {"add_del_or_change_property", "property row",
         [&] { return add_del_or_change_property(h, &edit, &empty) == nullptr; }},
    };
    // Lower-case hexadecimal without leading zeros, so 64 reads "0x40". The cast makes the
    // argument fit the format on platforms where uint64_t is another type.
    const auto handle_text = [](std::uint64_t v) {
        char text[32];
        std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(v));
        return std::string(text);
    };
    // In the same order as calls, since both are read with one index; a new call needs its value
    // at the same position. The zone handle 0x40 was never given out and stands for a made-up one.
    const std::uint64_t values[] = {
        material, type, layer.handle, address_of(classification.handle), 0x40, address_of(property)};
    {
        // Handles of the open model are taken without a word.
        Standard_Error_Capture errors;
        BOOST_TEST(get_material_properties(h, material, 2, nullptr, 0) >= 0);
        BOOST_TEST(get_layer_objects(h, layer.handle, nullptr, 0) >= 0);
        BOOST_TEST(get_classification_data(h, classification.handle, nullptr) == 1);
        // A null handle names none: 0 without a line.
        BOOST_TEST(get_zone_objects(h, 0, nullptr, 0) == 0);
        BOOST_TEST(get_material_properties(h, 0, 2, nullptr, 0) == 0);
        BOOST_TEST(errors.text().find("call refused") == std::string::npos, errors.text());
    }
    for (const char* when : {", while no model is open", ", which no list of the open model gave out"}) {
        // The text picks the round: the first closes the model, the second opens the file again.
        // close() is then run twice in a row, once here and once within reload().
        if (std::string(when).find("while") != std::string::npos)
            f.close();
        else
            f.reload(sample_house);
        // The functions in calls hold h by reference, so setting it here is enough to make them
        // use the current holder.
        h = f.handle();
        for (std::size_t i = 0; i < calls.size(); ++i) {
            // A capture for each call, so that the line found belongs to this call and not to an
            // earlier one.
            Standard_Error_Capture errors;
            BOOST_TEST(calls[i].answers_nothing(), calls[i].function << when);
            // For the zone in the first round this gives: call refused: get_zone_objects (the zone
            // handle 0x40, while no model is open): a handle goes with the model.
            const std::string line = std::string("call refused: ") + calls[i].function + " (the " +
                                     calls[i].what + " handle " + handle_text(values[i]) + when +
                                     "): a handle goes with the model";
            BOOST_TEST(errors.text().find(line) != std::string::npos, line << "\n" << errors.text());
        }
    }
}

BOOST_AUTO_TEST_CASE(file_offsets_and_the_coordinate_centres) {
    Model_Fixture f(sample_house);
    PluginHolder* h = f.handle();
    auto* root = static_cast<Ifc_Tree_Node*>(f.model->tree.first());
    auto* first = new Ifc_File_Node(u"a.ifc");
    auto* second = new Ifc_File_Node(u"b.ifc");
    auto* revision = new Ifc_File_Node(u"b2.ifc");
    // Only the first file gets a root node. Its record carries that root's id, while the third
    // one, without a root, must carry 0.
    first->root = root;
    first->position_mm = {1000, -2000, 3.5};
    second->position_mm = {7, 8, 9};
    f.model->tree.files.insert(first);
    f.model->tree.files.insert(second);
    // The revision is inserted under the second file, yet it counts as a file of its own: the
    // records come in the order a.ifc, b.ifc, b2.ifc.
    f.model->tree.files.insert(revision, second);
    BOOST_TEST(get_projects_offsets(h, nullptr, 0) == 3);
    plugin::Project_Offset offsets[10]{};
    BOOST_TEST_REQUIRE(get_projects_offsets(h, offsets, 10) == 3);
    BOOST_TEST(offsets[0].id == root->get_object_id());
    BOOST_TEST(offsets[0].position[0] == 1000.0);
    BOOST_TEST(offsets[0].position[2] == 3.5);
    BOOST_TEST(offsets[1].position[1] == 8.0);
    BOOST_TEST(offsets[2].id == 0u);
    BOOST_TEST(get_projects_offsets(h, offsets, 2) == 2);

    // The offset is a value of the whole program, so it is kept and put back right after the call,
    // before any check, to leave the other cases undisturbed.
    const OpenGL::Vector3d kept = coordinate_offset;
    coordinate_offset = {100.25, -5, 1e6};
    // The centre starts with 7, a value the call would not produce by clearing the array, so an
    // untouched array can be told from one filled with zeros.
    double offset[3] = {}, centre[3] = {7, 7, 7};
    on_worker([&] { get_project_and_coordinate_center(h, offset, centre); });
    coordinate_offset = kept;
    BOOST_TEST(offset[0] == 100.25);
    BOOST_TEST(offset[2] == 1e6);
    // No view: the centre is left as it was.
    BOOST_TEST(centre[0] == 7.0);
}

BOOST_AUTO_TEST_CASE(a_property_row_asked_for_is_selected_at_invalidate) {
    Model_Fixture f(sample_house);
    PluginHolder* h = f.handle();
    plugin::Plugin& p = *f.container->loaded().front();
    // The arguments are the set's index, the property's index within it and the column switch. A
    // property index of -1 means the set's own row.
    select_property(h, 1, -1, 1);
    BOOST_TEST(p.selected_property_set == 1);
    BOOST_TEST(p.selected_property_column);
    // Without a node shown nothing is selected, and the request is spent.
    invalidate(h);
    BOOST_TEST(p.selected_property_set == -1);
    BOOST_TEST(f.selected_row == nullptr);
    const Ifc_Tree_Node* object = nullptr;
    for (const Ifc_Tree_Node* n : f.objects())
        if (get_property_sets(h, n->get_object_id(), nullptr, 0) > 1) object = n;
    BOOST_TEST_REQUIRE(object != nullptr);
    select_property(h, 1, -1, 0);
    // Called directly with the object, as this fixture shows no node that invalidate could use.
    p.apply_selected_property(const_cast<Ifc_Tree_Node*>(object));
    plugin::Property_Set_Info sets[2]{};
    get_property_sets(h, object->get_object_id(), sets, 2);
    BOOST_TEST_REQUIRE(f.selected_row != nullptr);
    BOOST_TEST((f.selected_row->get_name() == sets[1].name));
    // The column switch 0 selects column 1, and the switch 1 in the next request selects column 2.
    BOOST_TEST(f.selected_column == 1);
    // Now a property row: the first property of the first set.
    select_property(h, 0, 0, 1);
    p.apply_selected_property(const_cast<Ifc_Tree_Node*>(object));
    BOOST_TEST(f.selected_row->parent() != nullptr);
    BOOST_TEST(f.selected_column == 2);
}

BOOST_AUTO_TEST_SUITE_END()
