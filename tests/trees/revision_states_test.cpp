// Change states after a revision is compared with its base, on small models the test writes: a wall
// moved (its computed location rows with it), a wall's material changed, a property value or text changed, a
// property added, a door added, a slab deleted, the rest unchanged; the chains of versions, what the pruning
// keeps, the " Changes" rows and the state colours; and the two revisions of the shared sample.
#include "comparing_services.h"
#include "revision_fixture.h"
#include "trees_test_support.h"

#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"
#include "trees/property_filling.h"
#include "trees/revision_compare.h"
#include "trees/revisions.h"

#include "core/ifc_config.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_properties.h"
#include "step/generated/ifc_entity_types.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

using namespace trees_test;
using namespace revision_fixture;
namespace bdata = boost::unit_test::data;

namespace {

// A model opened from a written base, with revisions added under the comparing services.
struct Compared_Model {
    explicit Compared_Model(const char* name) : folder(name), settings(folder), scope(ui) {
        // Set before any file is opened, so the base and its revisions are loaded under the same
        // setting.
        settings.config.create_stuct_groups = false;
    }
    bool open(const std::string& base_text) {
        Ifc_File_Tree pending;
        queue_file(pending, folder.write("base.ifc", base_text));
        return load_files(model, pending, {}).loaded == 1u;
    }
    // The counter names the files rev1.ifc, rev2.ifc and so on, so a later revision does not
    // overwrite an earlier one. The load code is returned for the caller to check.
    int add_revision(const std::string& text) {
        const std::string name = "rev" + std::to_string(++revisions) + ".ifc";
        Ifc_File_Tree queue;
        queue_file(queue, folder.write(name, text), name.c_str());
        return load_revisions(model, queue, model.files.first_file(), {});
    }
    // Valid only once open has succeeded; before that there is no first file to refer to.
    Ifc_File_Node& base() { return *model.files.first_file(); }
    // Counts from 1 to match the revision numbers. A number outside the range gives null, and the
    // tests dereference the result without asking, so they require add_revision to succeed first.
    Ifc_File_Node* revision(int n) {
        int i = 1;
        for (Smp_Node* r = base().first_child(); r != nullptr; r = r->next_sibling(), ++i)
            if (i == n) return static_cast<Ifc_File_Node*>(r);
        return nullptr;
    }
    // The products of one file's tree by name.
    static std::map<std::string, Ifc_Product*> products(const Ifc_File_Node& file) {
        std::map<std::string, Ifc_Product*> found;
        if (file.root == nullptr) return found;
        const Smp_Node* end = file.root->last_descendant();
        // The end is tested after the node is read, so both the root and the last descendant are
        // included.
        for (Smp_Node* n = file.root;; n = n->next()) {
            auto* node = static_cast<Ifc_Tree_Node*>(n);
            if (Ifc_Product* p = node->get_product(); p != nullptr && node->get_name() != nullptr)
                found[UnicodeString(node->get_name()).to_utf8()] = p;
            if (n == end) break;
        }
        return found;
    }
    Scratch_Folder folder;
    Scoped_Settings settings;
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    Comparing_Services comparing;
    Ifc_Tree model;
    int revisions = 0;
};

// The name is the key in both trees. An old state of 0 means that the base has no such product,
// which is the case for an added one.
struct State_Row {
    const char* name;
    uint16_t old_state; // the base version's state
    int new_state;      // the revision's version's state; -1 when the pruning took it
};

std::ostream& operator<<(std::ostream& out, const State_Row& row) {
    return out << row.name << " " << row.old_state << "/" << row.new_state;
}

// The two -1 rows have different reasons: WallSame is in the revision's text but is pruned as
// unchanged, while SlabGone was never in it and carries its mark on the base version.
const State_Row state_rows[] = {
    // The computed location rows of a moved wall change with it.
    {"WallMoved", revision_geometry_old | revision_properties_old,
     revision_geometry_new | revision_properties_new},
    {"WallMaterial", revision_material_old, revision_material_new},
    {"WallLoad", revision_properties_old, revision_properties_new},
    {"WallLabel", revision_properties_old, revision_properties_new},
    {"WallExtra", revision_properties_old, revision_properties_new},
    {"WallSame", revision_unchanged, -1},
    {"SlabGone", revision_deleted, -1},
    {"DoorNew", 0, revision_added},
};

// The names of the " Changes" rows of a product, "Name=value" each.
std::vector<std::string> change_rows(const Ifc_Product& product) {
    std::vector<std::string> rows;
    const Ifc_Tree_Node* holder = product.tree_node != nullptr ? product.tree_node->property_node() : nullptr;
    if (holder == nullptr) return rows;
    for (const Smp_Node* s = holder->first_child(); s != nullptr; s = s->next_sibling()) {
        const auto* set = static_cast<const Ifc_Tree_Node*>(s);
        if (set->property_set_kind() != changes_set_kind) continue;
        for (const Smp_Node* r = set->first_child(); r != nullptr; r = r->next_sibling()) {
            const auto* row = static_cast<const Ifc_Tree_Node*>(r);
            UnicodeString value;
            row->get_display_text(value);
            rows.push_back(UnicodeString(row->get_name()).to_utf8() + "=" + value.to_utf8());
        }
    }
    return rows;
}

} // namespace

BOOST_AUTO_TEST_SUITE(revision_states)

BOOST_DATA_TEST_CASE(each_product_gets_the_state_of_its_change, bdata::make(state_rows), row) {
    Compared_Model m("revision_states");
    BOOST_TEST_REQUIRE(m.open(model_text(base_elements)));
    BOOST_TEST_REQUIRE(m.add_revision(model_text(revised_elements())) == model_load_ok);
    // Both maps are taken after the revision is loaded, because the comparison sets the states on
    // the base's products as well and prunes the revision's tree.
    const auto older = Compared_Model::products(m.base());
    const auto newer = Compared_Model::products(*m.revision(1));
    const auto o = older.find(row.name);
    const auto n = newer.find(row.name);
    if (row.old_state == 0) {
        BOOST_TEST((o == older.end()));
    } else {
        BOOST_TEST_REQUIRE((o != older.end()));
        BOOST_TEST(o->second->revision_state == row.old_state);
        // The base version of a deleted product records the revision that lacks it, here 1; for
        // the others the field stays 0.
        BOOST_TEST(o->second->deleted_in_revision == (row.old_state == revision_deleted ? 1 : 0));
    }
    if (row.new_state < 0) {
        BOOST_TEST((n == newer.end()));
        return;
    }
    BOOST_TEST_REQUIRE((n != newer.end()));
    BOOST_TEST(n->second->revision_state == row.new_state);
    // Holds for changed products as well as for added ones: it is the number of the revision that
    // brought this version.
    BOOST_TEST(n->second->added_in_revision == 1);
    if (o != older.end()) {
        // A changed pair is linked both ways, oldest first.
        BOOST_TEST(n->second->previous_revision == o->second);
        BOOST_TEST(o->second->next_revision == n->second);
        BOOST_TEST(o->second->newest_revision() == n->second);
    } else {
        BOOST_TEST(n->second->previous_revision == nullptr);
    }
}

// The walls sit in a category group of their storey: the marks stop there, and the storey, the
// building and the site stay unmarked but are kept in the revision as the changed walls' parents.
BOOST_AUTO_TEST_CASE(the_marks_of_a_wall_stop_at_its_category_group) {
    Compared_Model m("revision_parents");
    BOOST_TEST_REQUIRE(m.open(model_text(base_elements)));
    BOOST_TEST_REQUIRE(m.add_revision(model_text(revised_elements())) == model_load_ok);
    const auto older = Compared_Model::products(m.base());
    const auto newer = Compared_Model::products(*m.revision(1));
    const Ifc_Product* wall = newer.at("WallMoved");
    BOOST_TEST_REQUIRE(wall->tree_node->parent() != nullptr);
    // The wall's direct parent carries no product, so it is a group node and has no state of its
    // own to pass on.
    BOOST_TEST(static_cast<Ifc_Tree_Node*>(wall->tree_node->parent())->get_product() == nullptr);
    for (const char* name : {"Ground", "Building", "Site"}) {
        BOOST_TEST_CONTEXT(name) {
            BOOST_TEST_REQUIRE(older.count(name) == 1u);
            // Being present here is the point: the parents are unchanged like WallSame, yet they
            // escape the pruning because a changed wall hangs below them.
            BOOST_TEST_REQUIRE(newer.count(name) == 1u);
            BOOST_TEST(older.at(name)->revision_state == revision_unchanged);
            BOOST_TEST(newer.at(name)->revision_state == revision_unchanged);
        }
    }
}

BOOST_AUTO_TEST_CASE(the_changes_rows_and_colours_follow_the_states) {
    Compared_Model m("revision_rows");
    BOOST_TEST_REQUIRE(m.open(model_text(base_elements)));
    BOOST_TEST_REQUIRE(m.add_revision(model_text(revised_elements())) == model_load_ok);
    // As the main window shows them after a revision is loaded.
    m.model.make_current();
    // The rows are made from the states in a separate step after loading, so it has to run before
    // change_rows is asked for them.
    add_change_property_sets(m.model);
    const auto older = Compared_Model::products(m.base());
    const auto newer = Compared_Model::products(*m.revision(1));
    struct Rows {
        const Ifc_Product* product;
        std::vector<std::string> rows;
    };
    // The order within each list matters. WallMoved has two type rows because its state holds two
    // bits, geometry and properties; an unmarked product gets no rows at all.
    const Rows expected[] = {
        {older.at("SlabGone"), {"Revision=old", "Type=deleted"}},
        {newer.at("DoorNew"), {"Revision=new", "Type=added"}},
        {older.at("WallMoved"), {"Revision=old", "Type=geometry", "Type=property"}},
        {newer.at("WallLoad"), {"Revision=new", "Type=property"}},
        {newer.at("WallMaterial"), {"Revision=new", "Type=material"}},
        {older.at("WallSame"), {}},
    };
    for (const Rows& e : expected) {
        BOOST_TEST_CONTEXT(UnicodeString(e.product->tree_node->get_name()).to_utf8()) {
            BOOST_TEST(change_rows(*e.product) == e.rows, boost::test_tools::per_element());
        }
    }
    // Red sits in the lowest byte: 0xC1C1FF is red 255, green 193, blue 193, and 0xFFCAB5 is red
    // 181, green 202, blue 255.
    BOOST_TEST(change_state_colour(older.at("SlabGone")->revision_state) == 0xC1C1FFu);
    BOOST_TEST(change_state_colour(newer.at("DoorNew")->revision_state) == 0xFFCAB5u);
    BOOST_TEST(change_state_colour(older.at("WallSame")->revision_state) == no_state_colour);
}

BOOST_AUTO_TEST_CASE(a_revision_like_its_base_marks_nothing_and_keeps_no_product) {
    Compared_Model m("revision_same");
    BOOST_TEST_REQUIRE(m.open(model_text(base_elements)));
    BOOST_TEST_REQUIRE(m.add_revision(model_text(base_elements)) == model_load_ok);
    const auto older = Compared_Model::products(m.base());
    // Makes sure that the loop below has products to look at. The count may be higher than the
    // number of elements, since the storey, the building and the site are products too.
    BOOST_TEST(older.size() >= base_elements.size());
    for (const auto& [name, p] : older) {
        BOOST_TEST_CONTEXT(name) {
            BOOST_TEST(p->revision_state == revision_unchanged);
            BOOST_TEST(p->next_revision == nullptr);
        }
    }
    // Not even the storey, building and site remain, as there is no changed product that would
    // need them as parents.
    BOOST_TEST(Compared_Model::products(*m.revision(1)).empty());
}

BOOST_AUTO_TEST_CASE(a_wall_changed_in_two_revisions_forms_a_chain_of_three) {
    Compared_Model m("revision_chain");
    BOOST_TEST_REQUIRE(m.open(model_text(base_elements)));
    std::vector<Element> first = base_elements;
    first[0].x = 500;
    BOOST_TEST_REQUIRE(m.add_revision(model_text(first)) == model_load_ok);
    // The change rows of the first comparison are there while the second one runs.
    m.model.make_current();
    add_change_property_sets(m.model);
    // Copied from the first revision, not from the base, so the wall's position, 500 and then 900,
    // is the only difference between the two.
    std::vector<Element> second = first;
    second[0].x = 900;
    BOOST_TEST_REQUIRE(m.add_revision(model_text(second)) == model_load_ok);
    Ifc_Product* a = Compared_Model::products(m.base()).at("WallMoved");
    const auto one = Compared_Model::products(*m.revision(1));
    const auto two = Compared_Model::products(*m.revision(2));
    BOOST_TEST_REQUIRE(one.count("WallMoved") == 1u);
    BOOST_TEST_REQUIRE(two.count("WallMoved") == 1u);
    Ifc_Product* b = one.at("WallMoved");
    Ifc_Product* c = two.at("WallMoved");
    BOOST_TEST(a->next_revision == b);
    BOOST_TEST(b->next_revision == c);
    BOOST_TEST(c->previous_revision == b);
    BOOST_TEST(a->newest_revision() == c);
    constexpr uint16_t moved_old = revision_geometry_old | revision_properties_old;
    constexpr uint16_t moved_new = revision_geometry_new | revision_properties_new;
    // The middle version was changed against the base and changed again after it, so it carries
    // the new and the old marks together.
    BOOST_TEST(b->revision_state == (moved_old | moved_new));
    BOOST_TEST(c->revision_state == moved_new);
    BOOST_TEST(c->added_in_revision == 2);
    // The unchanged walls were compared with the base again and stay unmarked; the second
    // revision did not see the first one's " Changes" rows as a property change.
    BOOST_TEST(two.count("WallSame") == 0u);
    BOOST_TEST(two.count("WallLoad") == 0u);
}

BOOST_AUTO_TEST_CASE(the_shared_revision_pair_marks_the_resized_wall) {
    Compared_Model m("revision_sample");
    Ifc_File_Tree pending;
    queue_file(pending, sample("opensourceBIM-TestFiles/compare_by_name_rev_1.ifc"));
    BOOST_TEST_REQUIRE(load_files(m.model, pending, {}).loaded == 1u);
    Ifc_File_Tree queue;
    queue_file(queue, sample("opensourceBIM-TestFiles/compare_by_name_rev_2.ifc"), "rev 2");
    BOOST_TEST_REQUIRE(load_revisions(m.model, queue, m.model.files.first_file(), {}) == model_load_ok);
    int changed_walls = 0, others_marked = 0;
    // What is left in the revision's tree after the pruning is either changed or a parent of
    // something changed, so walking it is enough to find the differences.
    for (const auto& [name, p] : Compared_Model::products(*m.revision(1))) {
        const bool wall = p->type_code == IfcWall || p->type_code == IfcWallStandardCase;
        if (wall && (p->revision_state & revision_geometry_new) &&
            (p->revision_state & revision_properties_new) && p->previous_revision != nullptr) {
            ++changed_walls;
            BOOST_TEST(p->previous_revision->revision_state ==
                       (revision_geometry_old | revision_properties_old));
        } else if (!wall && p->type_code != IfcBuildingStorey && p->type_code != IfcBuilding &&
                   p->type_code != IfcSite) {
            ++others_marked;
        }
    }
    BOOST_TEST(changed_walls == 1);
    BOOST_TEST(others_marked == 0);
}

BOOST_AUTO_TEST_SUITE_END()
