// Object queries on a real model: what a plug-in learns of the spatial structure
// of a sample file is what the model tree holds - the same objects in the same
// order, each object's parent, project and storey, and the nearest objects below
// a node through its grouping nodes.
#include "plugins_test_support.h"

#include "services/Error_report.h"

#include "../trees/group_tree_fixtures.h"

#include "model/product/ifc_tree_node.h"
#include "plugins/detail/counted_input.h"
#include "plugins/plugin_api.h"

#include "step/generated/ifc_entity_types.h"

#include <boost/test/unit_test.hpp>

#include <QtTest/QTest>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Says which tree nodes the tests expect the API to report as objects: the project and nodes with
// a product. Other nodes only group or describe, so expected parents skip over them. This has to
// pick the same nodes as get_all_objects, or the comparison by position in the first test fails.
bool counted(const Ifc_Tree_Node& n) {
    return n.is_project() || n.has_product();
}

// The cast relies on the tree holding nothing but Ifc_Tree_Node. At the root the answer is null,
// which ends the climb in nearest_above.
Ifc_Tree_Node* up(const Ifc_Tree_Node* n) {
    return static_cast<Ifc_Tree_Node*>(n->parent());
}

// The nearest counted nodes below, found by recursion through the others.
void nearest_products(const Ifc_Tree_Node* n, std::vector<std::uint64_t>& out) {
    // A product ends the descent on its branch, so products below it are left for its own list. A
    // grouping node is entered instead: a storey with one group of three walls gives the three
    // walls, not the group.
    for (Smp_Node* c = n->first_child(); c != nullptr; c = c->next_sibling()) {
        const auto* child = static_cast<const Ifc_Tree_Node*>(c);
        if (child->has_product())
            out.push_back(child->get_object_id());
        else
            nearest_products(child, out);
    }
}

// The climb starts at n itself, so a node that passes the test is its own answer. For a true
// ancestor the caller passes up(n). When the chain runs out, none is answered, for which the tests
// pass the all-objects id.
std::uint64_t nearest_above(const Ifc_Tree_Node* n, bool (*test)(const Ifc_Tree_Node&), std::uint64_t none) {
    for (const Ifc_Tree_Node* a = n; a != nullptr; a = up(a))
        if (test(*a)) return a->get_object_id();
    return none;
}

// A plug-in container over a real sample model. The base builds a container first; this one
// replaces it, because the options need a model_tree hook that reaches the model held here. The
// sample is loaded before the index is built, and both before a test asks anything.
struct Sample_House : One_Plugin {
    Sample_House() : One_Plugin("selection_watch", "selection_watch.so") {
        BOOST_TEST_REQUIRE(model.load_sample("xBimTeam-XbimEssentials/SampleHouse4.ifc") == 0);
        // The first container goes before the second is made. Assigning the new one directly would
        // construct it while the old one still had its plug-in loaded.
        container.reset();
        plugin::Host_Options o = folder.options();
        o.model_tree = [this] { return &model.tree; };
        container = std::make_unique<plugin::PluginContainer>(nullptr, std::move(o));
        load();
        // Has to follow the model load: it gives the objects their ids and fills the index the API
        // looks them up in. Without it get_object_id and the queries would have nothing to agree
        // on.
        container->rebuild_index(false);
    }
    Loaded_Model model;
};

} // namespace

BOOST_AUTO_TEST_SUITE(object_queries)

BOOST_AUTO_TEST_CASE(the_queries_of_a_sample_model_follow_its_structure_tree) {
    // The expected answers are worked out from the tree by the helpers above, independently of the
    // API, and then compared object by object.
    Sample_House s;
    plugin::PluginHolder* h = s.handle();
    const std::uint64_t all = s.container->get_all_objects_id();

    std::vector<const Ifc_Tree_Node*> objects;
    // The walk by first and next sets the order that get_all_objects must follow, as listed[i] is
    // later compared with objects[i].
    for (Smp_Node* n = s.model.tree.first(); n != nullptr; n = n->next())
        if (counted(*static_cast<Ifc_Tree_Node*>(n))) objects.push_back(static_cast<Ifc_Tree_Node*>(n));
    // With a null buffer and room for 0 the call answers how many ids there are; the second call
    // fills a buffer of that size. The other list queries here are used the same way.
    const auto count = get_all_objects(h, nullptr, 0);
    BOOST_TEST_REQUIRE(count > 20);
    std::vector<std::uint64_t> listed(static_cast<std::size_t>(count));
    const auto written = get_all_objects(h, listed.data(), count);
    // Must hold before the loop, which indexes listed by positions in objects.
    BOOST_TEST_REQUIRE(static_cast<std::size_t>(written) == objects.size());

    // Room for four although one project is expected, so a second one would show in the answer.
    std::vector<std::uint64_t> projects(4);
    BOOST_TEST(get_childs(h, all, projects.data(), 4) == 1);
    int storeys = 0, in_storeys = 0;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const Ifc_Tree_Node* n = objects[i];
        const std::uint64_t id = n->get_object_id();
        BOOST_TEST(listed[i] == id);
        BOOST_TEST(get_project(h, id) == projects[0]);
        // The search starts above n, since from n it would find n itself. The project has no
        // counted node above it, so its parent is the all-objects id.
        BOOST_TEST(get_parent(h, id) == (up(n) != nullptr ? nearest_above(up(n), counted, all) : all));
        // This search starts at n, so a storey is its own storey, and an object outside every
        // storey gets the all-objects id. The climb may pass nodes without an entity, hence the
        // null test before type_code is read.
        const std::uint64_t storey = nearest_above(
            n, [](const Ifc_Tree_Node& a) { return a.entity != nullptr && a.entity->type_code == IfcBuildingStorey; },
            all);
        BOOST_TEST(get_storey(h, id) == storey);
        // These two counts show at the end that the sample really exercised the storey cases:
        // storeys counts the storeys themselves, in_storeys the objects inside one.
        storeys += storey == id ? 1 : 0;
        in_storeys += storey != all && storey != id ? 1 : 0;

        std::vector<std::uint64_t> expected;
        nearest_products(n, expected);
        // One slot more than expected makes a surplus child visible: with three expected there is
        // room for four, and a fourth would make the lists differ. It also keeps the buffer from
        // being empty for an object without children.
        std::vector<std::uint64_t> got(expected.size() + 1);
        const auto children = get_childs(h, id, got.data(), static_cast<std::int32_t>(got.size()));
        // A negative answer turned into size_t would become a huge length, so it is taken as 0.
        got.resize(static_cast<std::size_t>(std::max(children, 0)));
        // Both lists are sorted because only membership is compared here, not the order of
        // children.
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        BOOST_TEST(got == expected, std::hash<std::uint64_t>()(id));
    }
    // An element in a storey: its records name the storey, building and project.
    for (const Ifc_Tree_Node* n : objects) {
        const std::uint64_t id = n->get_object_id();
        const std::uint64_t storey = get_storey(h, id);
        // Objects outside a storey and the storeys themselves are passed over. The break below
        // ends the loop after the first element that qualifies, so the records are checked for one
        // object only.
        if (storey == all || storey == id) continue;
        plugin::Object_Info2_Record r{};
        get_object_info2(h, &id, &r, 1);
        BOOST_TEST(r.storey_id == storey);
        BOOST_TEST(r.building_id == get_building(h, id));
        BOOST_TEST(r.project_id == projects[0]);
        BOOST_TEST(UnicodeString(r.global_id).to_utf8() == UnicodeString(n->get_global_id()).to_utf8());
        plugin::Object_Info_Record info{};
        get_object_info(h, &id, &info, 1);
        // Kind 5 is expected of an object inside a storey and kind 4 of the storey; the next test
        // finds the building under kind 3.
        BOOST_TEST(info.kind == 5);
        BOOST_TEST(info.parent_id == get_parent(h, id));
        BOOST_TEST(info.step_number == static_cast<std::int32_t>(n->get_step_number()));
        plugin::Object_Info_Record of_storey{};
        get_object_info(h, &storey, &of_storey, 1);
        BOOST_TEST(of_storey.kind == 4);
        break;
    }
    BOOST_TEST(storeys >= 1);
    // Also ensures that the loop above found an element to check, as it would otherwise end
    // without testing anything.
    BOOST_TEST(in_storeys > 10);
}

// What the object records' texts hold, as the kit's header says: ifc_type spelt as the schema spells
// it, a name or description the object lacks null (the sample's building has no Name), and every
// text null for an id of no object.
BOOST_AUTO_TEST_CASE(an_object_records_texts_are_the_schemas_type_name_and_null_where_the_object_has_none) {
    Sample_House s;
    plugin::PluginHolder* h = s.handle();
    std::vector<std::uint64_t> ids(static_cast<std::size_t>(get_all_objects(h, nullptr, 0)));
    get_all_objects(h, ids.data(), static_cast<std::int32_t>(ids.size()));
    std::vector<plugin::Object_Info_Record> info(ids.size());
    get_object_info(h, ids.data(), info.data(), static_cast<std::int32_t>(ids.size()));
    int buildings = 0, walls = 0;
    for (const plugin::Object_Info_Record& r : info) {
        // Required, not just tested, because building a std::string from a null pointer is
        // undefined.
        BOOST_TEST_REQUIRE(r.ifc_type != nullptr);
        const std::string type = r.ifc_type;
        if (r.kind == 3) {
            ++buildings;
            BOOST_TEST(type == "IfcBuilding");
            // The inner parentheses hand Boost.Test a plain bool, so it does not try to print the
            // text pointer.
            BOOST_TEST((r.name == nullptr), "the sample's building has no Name");
        }
        walls += type == "IfcWall" ? 1 : 0;
    }
    BOOST_TEST(buildings == 1);
    BOOST_TEST(walls > 0);
    const std::uint64_t none = 0x7777777777ull;
    plugin::Object_Info_Record nothing{};
    get_object_info(h, &none, &nothing, 1);
    BOOST_TEST((nothing.name == nullptr && nothing.description == nullptr && nothing.ifc_type == nullptr));
}

// Below the all-objects id lies every object, in the order get_all_objects lists them; below the
// selection's id none (get_selected lists the selection). get_all_branch_childrens answered 0 for the
// all-objects id, as for an id it did not know.
BOOST_AUTO_TEST_CASE(every_object_lies_below_the_all_objects_id_and_none_below_the_selections) {
    Sample_House s;
    plugin::PluginHolder* h = s.handle();
    const std::uint64_t all = s.container->get_all_objects_id();
    const std::int32_t count = get_all_objects(h, nullptr, 0);
    BOOST_TEST_REQUIRE(count > 20);
    std::vector<std::uint64_t> listed(static_cast<std::size_t>(count));
    BOOST_TEST_REQUIRE(get_all_objects(h, listed.data(), count) == count);
    BOOST_TEST(get_all_branch_childrens(h, all, nullptr, 0) == count);
    // The extra slot would reveal an id too many before the list is cut back to count.
    std::vector<std::uint64_t> below(static_cast<std::size_t>(count) + 1);
    BOOST_TEST(get_all_branch_childrens(h, all, below.data(), count + 1) == count);
    below.resize(static_cast<std::size_t>(count));
    BOOST_TEST(below == listed, boost::test_tools::per_element());
    // A buffer smaller than the list: the answer is the 3 ids written, not the total, and they are
    // the first three in order.
    std::uint64_t first[3] = {};
    BOOST_TEST(get_all_branch_childrens(h, all, first, 3) == 3);
    BOOST_TEST((first[0] == listed[0] && first[2] == listed[2]));
    // The one project holds all the rest.
    std::uint64_t project = 0;
    BOOST_TEST_REQUIRE(get_childs(h, all, &project, 1) == 1);
    // The project is in get_all_objects but not below itself: of 25 objects, 24 would be below it.
    BOOST_TEST(get_all_branch_childrens(h, project, nullptr, 0) == count - 1);
    const std::uint64_t selection = s.container->get_selection_id();
    BOOST_TEST(get_all_branch_childrens(h, selection, nullptr, 0) == 0);
    BOOST_TEST(get_childs(h, selection, nullptr, 0) == 0);
}

// Every set's rows as text: set index, name, then each value.
std::string property_text(plugin::PluginHolder* h, std::uint64_t id) {
    // Everything the property calls answer for one object goes into one string, so that answers
    // from two threads can be compared with a single equality.
    std::string out;
    const std::int32_t count = get_property_sets(h, id, nullptr, 0);
    std::vector<plugin::Property_Set_Info> sets(static_cast<std::size_t>(std::max(count, 0)));
    const std::int32_t written = get_property_sets(h, id, sets.data(), count);
    for (std::int32_t i = 0; i < written; ++i) {
        out += std::to_string(sets[i].set_index) + " " + UnicodeString(sets[i].name).to_utf8() + ":";
        // The request takes the position i as its set index; the property-set test below checks
        // that set_index equals that position.
        const plugin::Property_Request request{id, i};
        std::vector<plugin::Property_Value_Info> rows(static_cast<std::size_t>(get_properties(h, &request, nullptr, 0)));
        const std::int32_t n = get_properties(h, &request, rows.data(), static_cast<std::int32_t>(rows.size()));
        for (std::int32_t r = 0; r < n; ++r) {
            const plugin::Property_Value_Info& row = rows[static_cast<std::size_t>(r)];
            // value_type decides which member of value is read: text for 0, number for the rest.
            out += " " + std::to_string(row.property_index) + "=" + UnicodeString(row.name).to_utf8() + "/" +
                   std::to_string(row.value_type) + "/" +
                   (row.value_type == 0 ? UnicodeString(row.value.text).to_utf8() : std::to_string(row.value.number));
        }
        std::vector<plugin::Property_Value_Info2> direct(64);
        const std::int32_t d = get_properties3(h, &request, direct.data(), 64);
        for (std::int32_t r = 0; r < d; ++r) {
            const plugin::Property_Value_Info2& row = direct[static_cast<std::size_t>(r)];
            // A missing unit is written as "-", since appending a null char pointer is undefined.
            out += " [" + UnicodeString(row.info.name).to_utf8() + " " + (row.unit != nullptr ? row.unit : "-") + " " +
                   std::to_string(row.ifc_type) + "]";
        }
        out += "\n";
    }
    return out;
}

// A count in a log line reads right for one and for many.
BOOST_AUTO_TEST_CASE(a_logged_count_takes_its_noun_for_one_or_many) {
    // Only 1 takes the singular; 0 takes the plural like 2 or 61.
    const struct {
        std::int64_t count;
        const char* one;
        const char* many;
        const char* text;
    } cases[] = {
        {1, "set", "sets", "1 set"},       {2, "set", "sets", "2 sets"},
        {0, "set", "sets", "0 sets"},      {1, "byte", "bytes", "1 byte"},
        {61, "byte", "bytes", "61 bytes"}, {26, "record", "records", "26 records"},
    };
    for (const auto& c : cases)
        BOOST_TEST(plugin::counted_noun(c.count, c.one, c.many) == c.text);
}

// A set index that is not one of the object's sets answers 0, as an empty set does,
// and says so in the action log (and to the author on standard error); so does a
// null request. An object that is gone answers 0 without a line.
BOOST_AUTO_TEST_CASE(a_set_index_not_of_the_objects_sets_answers_0_and_is_logged) {
    Sample_House s;
    plugin::PluginHolder* h = s.handle();
    // An object with one set and one with several: the line counts "1 set", "2 sets".
    std::uint64_t one_id = 0, many_id = 0;
    std::int32_t many = 0;
    // Stops once both objects are found; if the sample lacked either, its id would stay 0 and the
    // checks below would end the test.
    for (Smp_Node* n = s.model.tree.first(); n != nullptr && (one_id == 0 || many_id == 0); n = n->next()) {
        const auto* node = static_cast<Ifc_Tree_Node*>(n);
        if (!node->has_product()) continue;
        const std::int32_t count = get_property_sets(h, node->get_object_id(), nullptr, 0);
        if (count == 1 && one_id == 0) one_id = node->get_object_id();
        if (count > 1 && many_id == 0) {
            many_id = node->get_object_id();
            many = count;
        }
    }
    BOOST_TEST_REQUIRE(one_id != 0u);
    BOOST_TEST_REQUIRE(many_id != 0u);
    // The action log is read (and emptied) once per call.
    const auto newest_action = [] {
        // Takes the text up to the first line break, or all of it if there is none, so an empty
        // log gives an empty string. As reading empties the log, each checked call must be
        // followed at once by its own read.
        UnicodeString actions;
        append_user_actions(actions);
        const std::string text = actions.to_utf8();
        return text.substr(0, text.find("\r\n"));
    };
    const auto logged = [&](const std::string& part) {
        const std::string action = newest_action();
        BOOST_TEST(action.find(part) != std::string::npos, action);
    };
    const struct {
        std::uint64_t id;
        std::int32_t count;
        std::string sets;
    } objects[] = {{one_id, 1, "1 set"}, {many_id, many, std::to_string(many) + " sets"}};
    // Indices run from 0 to count - 1, so count is the first one past the end and -1 lies just
    // below the start. For an object with one set, these are 1 and -1.
    for (const auto& o : objects)
        for (const std::int32_t set_index : {o.count, -1}) {
            const std::string why = " count " + std::to_string(set_index) +
                                    " (not a set of the object, which has " + o.sets + ")";
            const plugin::Property_Request request{o.id, set_index};
            BOOST_TEST(get_properties(h, &request, nullptr, 0) == 0);
            logged("selection_watch.so: get_properties" + why);
            BOOST_TEST(get_properties2(h, &request, nullptr, 0) == 0);
            logged("get_properties2" + why);
            BOOST_TEST(get_properties3(h, &request, nullptr, 0) == 0);
            logged("get_properties3" + why);
        }
    BOOST_TEST(get_properties2(h, nullptr, nullptr, 0) == 0);
    logged("get_properties2 (no request)");
    // An id of no object, with an otherwise ordinary index. The log was emptied by the check
    // before, so a line found now could only come from this call.
    const plugin::Property_Request gone{0x5eed5eed5eedull, 0};
    BOOST_TEST(get_properties2(h, &gone, nullptr, 0) == 0);
    BOOST_TEST(newest_action().empty());
}

// Compares each product's sets with the property-set children of its property node, in the same
// order, and bounds the row counts. For the first object with sets it also checks answers from
// another thread and the search by name.
BOOST_AUTO_TEST_CASE(the_property_sets_of_a_sample_object_are_those_of_its_property_node) {
    Sample_House s;
    plugin::PluginHolder* h = s.handle();
    int objects_with_sets = 0;
    for (Smp_Node* n = s.model.tree.first(); n != nullptr; n = n->next()) {
        const auto* node = static_cast<Ifc_Tree_Node*>(n);
        if (!node->has_product()) continue;
        const std::uint64_t id = node->get_object_id();
        std::vector<plugin::Property_Set_Info> sets(64);
        const std::int32_t count = get_property_sets(h, id, sets.data(), 64);
        // The sets as the property panel lists them: the property-set children of the property node.
        std::vector<const Ifc_Tree_Node*> shown;
        // An object may have no property node; shown then stays empty and the API must answer 0
        // sets.
        if (const Ifc_Tree_Node* holder = node->property_node())
            for (Smp_Node* c = holder->first_child(); c != nullptr; c = c->next_sibling())
                if (auto* child = static_cast<const Ifc_Tree_Node*>(c);
                    child->entity != nullptr && child->entity->is_property_set_definition())
                    shown.push_back(child);
        // The buffer holds 64 sets, so an object with more is compared for its first 64 only.
        BOOST_TEST_REQUIRE(static_cast<std::size_t>(count) == std::min<std::size_t>(shown.size(), 64));
        for (std::int32_t i = 0; i < count; ++i) {
            BOOST_TEST(sets[i].set_index == i);
            const Ifc_Tree_Node* set = shown[static_cast<std::size_t>(i)];
            BOOST_TEST((sets[i].name == set->get_name()));
            const plugin::Property_Request request{id, i};
            // Every property of a plain set is one row below it.
            std::int32_t children = 0;
            // The children bound the counts instead of fixing them: a set with 3 children needs at
            // least 1 row from get_properties and at most 3 from get_properties3, and
            // get_properties2 may not give more than get_properties3.
            for (Smp_Node* c = set->first_child(); c != nullptr; c = c->next_sibling())
                ++children;
            BOOST_TEST(get_properties(h, &request, nullptr, 0) >= (children > 0 ? 1 : 0));
            const std::int32_t direct = get_properties3(h, &request, nullptr, 0);
            BOOST_TEST(direct <= children);
            BOOST_TEST(get_properties2(h, &request, nullptr, 0) <= direct);
            std::vector<plugin::Property_Value_Info2> rows(static_cast<std::size_t>(direct) + 1);
            BOOST_TEST(get_properties3(h, &request, rows.data(), direct + 1) == direct);
            // The limit holds: one row asked, at most one written.
            if (direct > 1) BOOST_TEST(get_properties2(h, &request, rows.data(), 1) <= 1);
        }
        objects_with_sets += count > 0 ? 1 : 0;
        // True for one object only, the first with sets: later objects with sets raise the count
        // past 1, and those without have a count of 0.
        if (objects_with_sets == 1 && count > 0) {
            // The same answers from a plug-in thread.
            const std::string on_gui = property_text(h, id);
            // Each property row is written with an '=', so this keeps the comparison of the two
            // threads from passing on texts without rows.
            BOOST_TEST(on_gui.find('=') != std::string::npos);
            std::string from_thread;
            on_worker([&] { from_thread = property_text(h, id); });
            BOOST_TEST(from_thread == on_gui);
            // The same set and property found by name, whatever the case.
            const UnicodeString set_name = UnicodeString(sets[0].name).upper_case();
            const plugin::Property_Request first_set{id, 0};
            std::vector<plugin::Property_Value_Info> rows(256);
            const std::int32_t in_set = get_properties(h, &first_set, rows.data(), 256);
            BOOST_TEST_REQUIRE(in_set > 0);
            // Copied before rows is used again, as the filter calls below write their results into
            // the same buffer.
            const UnicodeString property = UnicodeString(rows[0].name).lower_case();
            plugin::Property_Address address{id, set_name.c_str(), nullptr};
            // A null property name asks for the whole set. The answer may exceed in_set, because
            // another set of the object whose name matches without regard to case adds its rows
            // too.
            BOOST_TEST(filter_properties(h, &address, rows.data(), 256) >= in_set);
            address.property_name = property.c_str();
            const std::int32_t found = filter_properties(h, &address, rows.data(), 256);
            BOOST_TEST_REQUIRE(found >= 1);
            BOOST_TEST(UnicodeString(rows[0].name).equals_ic(property));
            BOOST_TEST(rows[0].set_index == 0);
            const plugin::Property_Address nowhere{id, u"no such set", nullptr};
            BOOST_TEST(filter_properties(h, &nowhere, nullptr, 0) == 0);
        }
    }
    BOOST_TEST(objects_with_sets > 10);
    const plugin::Property_Request beyond{s.model.tree.first() ? 1u : 0u, 999};
    BOOST_TEST(get_properties(h, &beyond, nullptr, 0) == 0);
    BOOST_TEST(get_properties(h, nullptr, nullptr, 0) == 0);
}

BOOST_AUTO_TEST_SUITE_END()
