// A larger comparison against a plain reference: a generated base of a few hundred elements and a
// revision of it (moves large and tiny, heights, materials, values, texts, properties added, elements
// dropped and added) compared as the program compares them, and again with every computed row of
// both models made before the comparison, as a reader of each property node would have made them.
// Both give the same states, links, kept nodes and rows, in the same order, after one revision and
// after a second.
#include "comparing_services.h"
#include "revision_fixture.h"
#include "trees_test_support.h"

#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"
#include "trees/revision_compare.h"
#include "trees/revisions.h"

#include "core/ifc_config.h"
#include "model/product/ifc_connection_relationships.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "model/registry/held_rows.h"
#include "model/registry/ifc_entity_table.h"
#include "step/generated/ifc_entity_types.h"

#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace trees_test;
using namespace revision_fixture;

namespace {

// The objects of the compared models whose " Profile" sets waited unmade when the comparison began.
std::size_t left_when_compared = 0;

void count_left_sets(const Ifc_Tree& tree) {
    for (uint32_t i = 1; i < tree.entities.count(); ++i)
        if (const auto* object =
                dynamic_cast<const Ifc_Object*>(tree.entities.made_at(static_cast<int32_t>(i)))) {
            Held_Maker maker{};
            bool waits = false;
            if (held_maker_of(object->property_node, maker, waits) && waits) ++left_when_compared;
        }
}

// The comparison as the program runs it, the waiting sets counted first.
class Left_Sets_Counted final : public Model_Load_Services {
public:
    Left_Sets_Counted() : previous_(install_model_load_services(this)) {}
    ~Left_Sets_Counted() override { install_model_load_services(previous_); }
    Left_Sets_Counted(const Left_Sets_Counted&) = delete;
    Left_Sets_Counted& operator=(const Left_Sets_Counted&) = delete;
    Ifc_Tree_Node* compare_revision(Ifc_Tree& model, Ifc_File_Node& base, Ifc_Tree& revision,
                                    int number) override {
        count_left_sets(model);
        count_left_sets(revision);
        return ::compare_revision(model, base, revision, number);
    }

private:
    Model_Load_Services* previous_;
};

// The compared revision's and its base's computed rows made first, then compared.
class Rows_Made_First final : public Model_Load_Services {
public:
    Rows_Made_First() : previous_(install_model_load_services(this)) {}
    ~Rows_Made_First() override { install_model_load_services(previous_); }
    Rows_Made_First(const Rows_Made_First&) = delete;
    Rows_Made_First& operator=(const Rows_Made_First&) = delete;
    Ifc_Tree_Node* compare_revision(Ifc_Tree& model, Ifc_File_Node& base, Ifc_Tree& revision,
                                    int number) override {
        for (Ifc_Tree* tree : {&model, &revision})
            if (tree->entities.held_rows != nullptr) tree->entities.held_rows->make_all();
        return ::compare_revision(model, base, revision, number);
    }

private:
    Model_Load_Services* previous_;
};

// The " Profile" sets the products left made first on both sides, the computed rows held: the
// sets then compared as made sets.
class Sets_Made_First final : public Model_Load_Services {
public:
    Sets_Made_First() : previous_(install_model_load_services(this)) {}
    ~Sets_Made_First() override { install_model_load_services(previous_); }
    Sets_Made_First(const Sets_Made_First&) = delete;
    Sets_Made_First& operator=(const Sets_Made_First&) = delete;
    Ifc_Tree_Node* compare_revision(Ifc_Tree& model, Ifc_File_Node& base, Ifc_Tree& revision,
                                    int number) override {
        for (Ifc_Tree* tree : {&model, &revision})
            if (tree->entities.held_rows != nullptr) tree->entities.held_rows->make_made_runs();
        count_left_sets(model);
        count_left_sets(revision);
        return ::compare_revision(model, base, revision, number);
    }

private:
    Model_Load_Services* previous_;
};

// The comparison with the pairs told alike first on up to Threads threads of a few pairs each
// (0: none told first, every pair compared one after the other).
template <unsigned Threads> class Told_First final : public Comparing_Services {
public:
    Told_First() : saved_(revision_compare_threads) { revision_compare_threads = {Threads, 8}; }
    ~Told_First() override { revision_compare_threads = saved_; }
    Told_First(const Told_First&) = delete;
    Told_First& operator=(const Told_First&) = delete;

private:
    Revision_Compare_Threads saved_;
};

std::vector<Element> generated_base() {
    std::vector<Element> elements;
    const char* kinds[] = {"IFCWALL", "IFCSLAB", "IFCDOOR"};
    for (int i = 0; i < 300; ++i)
        elements.push_back({"E" + std::to_string(i), kinds[i % 3], 1000.0 * i});
    return elements;
}

std::vector<Element> generated_revision(const std::vector<Element>& base, int round) {
    std::vector<Element> r;
    for (std::size_t k = 0; k < base.size(); ++k) {
        Element e = base[k];
        const int i = static_cast<int>(k) + round;
        if (i % 13 == 0) continue;
        if (i % 7 == 1) e.x += 500;
        if (i % 7 == 2) e.x += 0.001;
        if (i % 11 == 3) e.height += 1;
        if (i % 17 == 4) e.material = "Brick";
        if (i % 19 == 5) e.load *= 1.0005;
        if (i % 23 == 6) e.load += 3;
        if (i % 29 == 7) e.label = "changed";
        if (i % 31 == 8) e.extra_property = true;
        r.push_back(e);
    }
    for (int i = 0; i < 5; ++i)
        r.push_back(
            {"New" + std::to_string(round) + "_" + std::to_string(i), "IFCDOOR", 400000.0 + 1000 * i});
    return r;
}

void describe_rows(const Ifc_Tree_Node* holder, std::string& out) {
    for (const Smp_Node* s = holder->first_child(); s != nullptr; s = s->next_sibling()) {
        const auto* set = static_cast<const Ifc_Tree_Node*>(s);
        out += " [" + UnicodeString(set->get_name()).to_utf8() + " " +
               std::to_string(set->entity != nullptr ? set->entity->id : 0);
        for (const Smp_Node* r = set->first_child(); r != nullptr; r = r->next_sibling()) {
            const auto* row = static_cast<const Ifc_Tree_Node*>(r);
            UnicodeString value;
            row->get_display_text(value);
            out += " " + UnicodeString(row->get_name()).to_utf8() + "=" + value.to_utf8() + "#" +
                   std::to_string(row->entity != nullptr ? row->entity->id : 0);
        }
        out += "]";
    }
}

// Every node of a file's tree in order: its type, name and entity, and for a product its state,
// the revisions it came and went in, its links to other versions and its property rows.
std::string describe_file(const Ifc_File_Node& file) {
    std::string out;
    if (file.root == nullptr) return out;
    const Smp_Node* end = file.root->last_descendant();
    for (const Smp_Node* n = file.root;; n = n->next()) {
        const auto* node = static_cast<const Ifc_Tree_Node*>(n);
        out += std::to_string(node->type_code) + " " +
               (node->get_name() != nullptr ? UnicodeString(node->get_name()).to_utf8() : std::string()) +
               " " + std::to_string(node->entity != nullptr ? node->entity->id : 0);
        if (const Ifc_Product* p = node->get_product()) {
            out += " state=" + std::to_string(p->revision_state) +
                   " added=" + std::to_string(p->added_in_revision) +
                   " deleted=" + std::to_string(p->deleted_in_revision) +
                   " previous=" + std::to_string(p->previous_revision != nullptr) +
                   " next=" + std::to_string(p->next_revision != nullptr);
            if (const Ifc_Tree_Node* holder = node->property_node()) describe_rows(holder, out);
        }
        out += "\n";
        if (n == end) break;
    }
    return out;
}

struct Outcome {
    std::vector<std::string> files; // the base, then each revision
    std::size_t base_rows_still_held = 0;
    std::size_t profile_sets_left_when_compared = 0; // the revisions' objects whose sets waited
};

using Revision_Maker = std::vector<Element> (*)(const std::vector<Element>& base, int round);

// The base and two revisions compared, one after the other; the base's held rows counted before
// anything reads the nodes.
template <typename Services>
Outcome compare_generated(const char* name, const std::vector<Element>& base = generated_base(),
                          Revision_Maker revise = generated_revision) {
    left_when_compared = 0;
    Scratch_Folder folder(name);
    Scoped_Settings settings(folder);
    settings.config.create_stuct_groups = false;
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Services services;
    Ifc_Tree model;
    Ifc_File_Tree pending;
    queue_file(pending, folder.write("base.ifc", model_text(base)));
    BOOST_TEST_REQUIRE(load_files(model, pending, {}).loaded == 1u);
    for (int round = 1; round <= 2; ++round) {
        const std::string file = "rev" + std::to_string(round) + ".ifc";
        Ifc_File_Tree queue;
        queue_file(queue, folder.write(file, model_text(revise(base, round))), file.c_str());
        BOOST_TEST_REQUIRE(load_revisions(model, queue, model.files.first_file(), {}) == model_load_ok);
    }
    Outcome outcome;
    if (model.entities.held_rows != nullptr)
        outcome.base_rows_still_held = model.entities.held_rows->held_count();
    outcome.profile_sets_left_when_compared = std::exchange(left_when_compared, 0);
    Ifc_File_Node& first = *model.files.first_file();
    outcome.files.push_back(describe_file(first));
    for (Smp_Node* r = first.first_child(); r != nullptr; r = r->next_sibling())
        outcome.files.push_back(describe_file(*static_cast<Ifc_File_Node*>(r)));
    return outcome;
}

} // namespace

BOOST_AUTO_TEST_SUITE(revision_compare_reference)

BOOST_AUTO_TEST_CASE(comparing_with_rows_held_gives_what_comparing_with_rows_made_gives) {
    const Outcome compared = compare_generated<Comparing_Services>("revision_reference_held");
    const Outcome reference = compare_generated<Rows_Made_First>("revision_reference_made");
    // The unchanged products' rows were compared held (else the two runs were one way).
    BOOST_TEST(compared.base_rows_still_held > 100u);
    BOOST_TEST(reference.base_rows_still_held == 0u);
    BOOST_TEST_REQUIRE(compared.files.size() == 3u);
    BOOST_TEST_REQUIRE(reference.files.size() == 3u);
    for (std::size_t i = 0; i < compared.files.size(); ++i) {
        BOOST_TEST_CONTEXT("file " << i) {
            BOOST_TEST(compared.files[i].size() > 50u);
            BOOST_TEST(compared.files[i] == reference.files[i]);
        }
    }
}

// The pairs told alike beforehand on several threads, from what both versions hold, leave the
// comparison as comparing every pair one after the other leaves it.
BOOST_AUTO_TEST_CASE(pairs_told_alike_first_give_what_comparing_each_pair_gives) {
    const Outcome reference = compare_generated<Told_First<0>>("revision_reference_each");
    BOOST_TEST_REQUIRE(reference.files.size() == 3u);
    for (const Outcome& told : {compare_generated<Told_First<1>>("revision_reference_one"),
                                compare_generated<Told_First<4>>("revision_reference_four")}) {
        BOOST_TEST_REQUIRE(told.files.size() == 3u);
        BOOST_TEST(told.base_rows_still_held == reference.base_rows_still_held);
        for (std::size_t i = 0; i < told.files.size(); ++i) {
            BOOST_TEST_CONTEXT("file " << i) {
                BOOST_TEST(told.files[i].size() > 50u);
                BOOST_TEST(told.files[i] == reference.files[i]);
            }
        }
    }
}

namespace {

// A base whose elements hold profiles of their own (plain and hollow, some named, some extruded
// twice) beside the shared one, and revisions with random edits of them and of the rest.
std::vector<Element> profiled_base() {
    std::vector<Element> elements = generated_base();
    for (std::size_t i = 0; i < elements.size(); ++i) {
        Element& e = elements[i];
        if (i % 5 == 0) continue;
        e.profile_x = 200.0 + 10.0 * static_cast<double>(i % 7);
        e.profile_y = 300.0 + 10.0 * static_cast<double>(i % 3);
        if (i % 4 == 1) e.profile_name = "P" + std::to_string(i % 6);
        if (i % 9 == 2) e.hollow_wall = 20;
        e.second_item = i % 8 == 3;
    }
    return elements;
}

std::vector<Element> randomly_edited(const std::vector<Element>& base, int round) {
    std::mt19937 random(static_cast<unsigned>(7919 * round + 17));
    const auto chance = [&random](int in) {
        return std::uniform_int_distribution<int>(0, in - 1)(random) == 0;
    };
    std::vector<Element> r;
    for (Element e : base) {
        if (chance(40)) continue;
        if (chance(20)) e.x += chance(2) ? 500 : 0.001;
        if (chance(25)) e.height += 1;
        if (chance(30)) e.material = "Brick";
        if (chance(25)) e.load += chance(2) ? 3 : 0.0001;
        if (chance(30)) e.label = "changed";
        if (chance(30)) e.extra_property = !e.extra_property;
        // The profiles: dimensions moved plainly and within the comparison's rounding, names set,
        // changed and cleared, hollows made plain, items added and dropped, shared ones made own.
        if (chance(8)) e.profile_x = e.profile_x > 0 ? e.profile_x + (chance(2) ? 50 : 0.0001) : 410;
        if (chance(12) && e.profile_x > 0) e.profile_y += 25;
        if (chance(10) && e.profile_x > 0)
            e.profile_name = chance(3) ? std::string() : "Q" + std::to_string(round);
        if (chance(15) && e.profile_x > 0) e.hollow_wall = e.hollow_wall > 0 ? 0 : 15;
        if (chance(12)) e.second_item = !e.second_item;
        r.push_back(e);
    }
    for (int i = 0; i < 4; ++i) {
        Element added{"Rnd" + std::to_string(round) + "_" + std::to_string(i), "IFCSLAB",
                      500000.0 + 1000 * i};
        added.profile_x = 250 + 10 * i;
        added.second_item = i % 2 == 1;
        r.push_back(added);
    }
    return r;
}

// Each of the others' files (the base and two revisions) as the left's: the same states, links,
// rows and ids.
void files_alike(const Outcome& left, std::initializer_list<const Outcome*> others) {
    for (const Outcome* other : others) {
        BOOST_TEST_REQUIRE(other->files.size() == 3u);
        for (std::size_t i = 0; i < left.files.size(); ++i) {
            BOOST_TEST_CONTEXT("file " << i) {
                BOOST_TEST(left.files[i].size() > 50u);
                BOOST_TEST(left.files[i] == other->files[i]);
            }
        }
    }
}

// The products of a described file marked for new properties and for none of the other bits.
std::size_t marked_for_properties_alone(const std::string& file, int other_bits) {
    std::size_t marked = 0;
    for (std::size_t at = file.find(" state="); at != std::string::npos; at = file.find(" state=", at + 1))
        if (const int state = std::atoi(file.c_str() + at + 7);
            (state & revision_properties_new) != 0 && (state & other_bits) == 0)
            ++marked;
    return marked;
}

} // namespace

// The " Profile" sets a product left are compared unmade, from the profiles they would be made
// of, against sets unmade and made alike (a revision's merged objects have theirs made): after
// random edits of profiles and the rest, two revisions give the states, links, rows and ids that
// comparing them made gives.
BOOST_AUTO_TEST_CASE(profile_sets_compared_unmade_give_what_comparing_them_made_gives) {
    const std::vector<Element> base = profiled_base();
    const Outcome left =
        compare_generated<Left_Sets_Counted>("revision_reference_left", base, randomly_edited);
    const Outcome sets_made =
        compare_generated<Sets_Made_First>("revision_reference_sets_made", base, randomly_edited);
    const Outcome rows_made =
        compare_generated<Rows_Made_First>("revision_reference_rows_made", base, randomly_edited);
    const Outcome threads =
        compare_generated<Told_First<4>>("revision_reference_left_threads", base, randomly_edited);
    // The revisions' sets waited when compared (else the runs were one way), and were told alike
    // unmade where made ones were: the base's computed rows stayed held as far.
    BOOST_TEST(left.profile_sets_left_when_compared > 400u);
    BOOST_TEST(sets_made.profile_sets_left_when_compared == 0u);
    BOOST_TEST(left.base_rows_still_held > 100u);
    BOOST_TEST(left.base_rows_still_held == sets_made.base_rows_still_held);
    BOOST_TEST(threads.base_rows_still_held == left.base_rows_still_held);
    BOOST_TEST_REQUIRE(left.files.size() == 3u);
    files_alike(left, {&sets_made, &rows_made, &threads});
    // The edits reached the sets: some products were marked for their properties alone.
    BOOST_TEST(marked_for_properties_alone(left.files[1], revision_geometry_new) > 10u);
}

namespace {

// A base whose elements hold texts of their own (Description, ObjectType, Tag, PredefinedType) and
// revisions that set, change and clear them, some to an empty text (which shows no row, as none).
std::vector<Element> texted_base() {
    std::vector<Element> elements = profiled_base();
    for (std::size_t i = 0; i < elements.size(); ++i) {
        Element& e = elements[i];
        if (i % 4 == 1) e.description = "D" + std::to_string(i % 3);
        if (i % 5 == 2) e.object_type = "T" + std::to_string(i % 2);
        if (i % 3 == 0) e.tag = "G" + std::to_string(i);
        if (i % 2 == 0 && std::string(e.kind) == "IFCWALL") e.predefined = "SOLIDWALL";
        if (i % 2 == 0 && std::string(e.kind) == "IFCSLAB") e.predefined = "FLOOR";
    }
    return elements;
}

std::vector<Element> texts_edited(const std::vector<Element>& base, int round) {
    std::vector<Element> r;
    for (std::size_t k = 0; k < base.size(); ++k) {
        Element e = base[k];
        const int i = static_cast<int>(k) + 3 * round;
        if (i % 7 == 1) e.tag = "H" + std::to_string(i);
        if (i % 11 == 2) e.tag.reset();
        if (i % 13 == 3) e.object_type = e.object_type ? std::optional<std::string>() : std::string();
        if (i % 9 == 4) e.object_type = "U";
        if (i % 17 == 5 && !e.predefined.empty())
            e.predefined = std::string(e.kind) == "IFCWALL" ? "PARTITIONING" : "ROOF";
        if (i % 19 == 6) e.predefined.clear();
        if (i % 23 == 7) e.description = e.description ? std::optional<std::string>() : "E";
        if (i % 29 == 8)
            e.tag = e.tag ? std::optional<std::string>(std::string()) : std::optional<std::string>();
        if (i % 31 == 9) e.profile_x = e.profile_x > 0 ? e.profile_x + 50 : 0;
        r.push_back(e);
    }
    return r;
}

} // namespace

// A built element's own " Element Specific" group waits unmade with its " Profile" sets and is
// compared from the element's texts: after edits of its texts (set, changed, cleared, emptied), two
// revisions give the states, links, rows and ids that comparing the groups made gives.
BOOST_AUTO_TEST_CASE(element_groups_compared_unmade_give_what_comparing_them_made_gives) {
    const std::vector<Element> base = texted_base();
    const Outcome left =
        compare_generated<Left_Sets_Counted>("revision_reference_groups", base, texts_edited);
    const Outcome sets_made =
        compare_generated<Sets_Made_First>("revision_reference_groups_made", base, texts_edited);
    const Outcome rows_made =
        compare_generated<Rows_Made_First>("revision_reference_groups_rows", base, texts_edited);
    const Outcome threads =
        compare_generated<Told_First<4>>("revision_reference_groups_threads", base, texts_edited);
    BOOST_TEST(left.profile_sets_left_when_compared > 400u);
    BOOST_TEST(left.base_rows_still_held > 100u);
    BOOST_TEST(threads.base_rows_still_held == left.base_rows_still_held);
    BOOST_TEST_REQUIRE(left.files.size() == 3u);
    files_alike(left, {&sets_made, &rows_made, &threads});
    // The text edits were seen: products marked for their properties alone, in both revisions.
    for (std::size_t f = 1; f < left.files.size(); ++f) {
        BOOST_TEST_CONTEXT("file " << f) {
            BOOST_TEST(marked_for_properties_alone(left.files[f],
                                                   revision_geometry_new | revision_material_new) > 30u);
        }
    }
}

namespace {

// The node lines of a described file whose state has the bit; with name_prefix, only those whose
// Name starts with it.
std::size_t lines_with_state(const std::string& file, int bit,
                             const std::string& name_prefix = std::string()) {
    std::size_t found = 0;
    std::size_t start = 0;
    for (std::size_t end = file.find('\n'); end != std::string::npos;
         start = end + 1, end = file.find('\n', start)) {
        const std::string line = file.substr(start, end - start);
        const std::size_t state = line.find(" state=");
        const std::size_t name = line.find(' ');
        if (state == std::string::npos || name == std::string::npos) continue;
        if (!name_prefix.empty() && line.compare(name + 1, name_prefix.size(), name_prefix) != 0) continue;
        if ((std::atoi(line.c_str() + state + 7) & bit) != 0) ++found;
    }
    return found;
}

} // namespace

// A revision of more objects than the comparison's first table of versions holds finds the version
// of each object it keeps: only the objects it drops are deleted, only its new ones added.
BOOST_AUTO_TEST_CASE(every_object_a_large_revision_keeps_finds_its_version) {
    std::vector<Element> base;
    const char* kinds[] = {"IFCWALL", "IFCSLAB", "IFCDOOR"};
    // Names of one width: padded to a GlobalId, L12 and L120 would be one object.
    for (int i = 0; i < 1200; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "L%04d", i);
        base.push_back({name, kinds[i % 3], 1000.0 * i});
    }
    const Outcome compared = compare_generated<Comparing_Services>("revision_reference_large", base);
    BOOST_TEST_REQUIRE(compared.files.size() == 3u);
    // The first revision drops the elements k with (k + 1) % 13 == 0 and adds five doors.
    std::size_t dropped = 0;
    for (int k = 0; k < 1200; ++k)
        dropped += (k + 1) % 13 == 0 ? 1 : 0;
    std::size_t deleted_first = 0;
    for (std::size_t at = compared.files[0].find(" deleted=1 "); at != std::string::npos;
         at = compared.files[0].find(" deleted=1 ", at + 1))
        ++deleted_first;
    BOOST_TEST(deleted_first == dropped);
    BOOST_TEST(lines_with_state(compared.files[1], revision_added) == 5u);
    BOOST_TEST(lines_with_state(compared.files[1], revision_added, "L") == 0u);
    BOOST_TEST(lines_with_state(compared.files[1], revision_geometry_new, "L") > 100u);
}

namespace {

// The comparison on a few threads; right after it, the model's node table against the table the
// walk of the whole model sets from it (Ifc_Tree::rebuild_node_table): the slots that differ and
// those that hold a node, over every comparison.
class Node_Table_Checked final : public Model_Load_Services {
public:
    Node_Table_Checked() : previous_(install_model_load_services(this)), saved_(revision_compare_threads) {
        revision_compare_threads = {4, 8};
    }
    ~Node_Table_Checked() override {
        revision_compare_threads = saved_;
        install_model_load_services(previous_);
    }
    Node_Table_Checked(const Node_Table_Checked&) = delete;
    Node_Table_Checked& operator=(const Node_Table_Checked&) = delete;
    Ifc_Tree_Node* compare_revision(Ifc_Tree& model, Ifc_File_Node& base, Ifc_Tree& revision,
                                    int number) override {
        Ifc_Tree_Node* root = ::compare_revision(model, base, revision, number);
        std::vector<Ifc_Tree_Node*> left;
        for (uint32_t i = 0; i < model.nodes.count(); ++i)
            left.push_back(model.nodes[i]);
        model.rebuild_node_table();
        const uint32_t count = model.nodes.count();
        if (count != left.size()) ++differing;
        for (uint32_t i = 0; i < std::min<std::size_t>(count, left.size()); ++i) {
            if (model.nodes[i] != left[i]) ++differing;
            if (left[i] != nullptr) ++set;
        }
        ++compared;
        return root;
    }
    static inline std::size_t differing = 0, set = 0, compared = 0;

private:
    Model_Load_Services* previous_;
    Revision_Compare_Threads saved_;
};

} // namespace

// The comparison's merge sets the model's node table as the walk of the whole model sets it, and
// the comparison's outcome stays that of the plain comparison.
BOOST_AUTO_TEST_CASE(the_node_table_after_a_comparison_is_the_whole_model_s) {
    const Outcome reference = compare_generated<Told_First<0>>("revision_reference_plain");
    const Outcome checked = compare_generated<Node_Table_Checked>("revision_reference_table");
    BOOST_TEST(Node_Table_Checked::compared == 2u);
    BOOST_TEST(Node_Table_Checked::set > 500u);
    BOOST_TEST(Node_Table_Checked::differing == 0u);
    BOOST_TEST_REQUIRE(checked.files.size() == 3u);
    for (std::size_t i = 0; i < checked.files.size(); ++i)
        BOOST_TEST_CONTEXT("file " << i) {
            BOOST_TEST(checked.files[i] == reference.files[i]);
        }
}

namespace {

// The model text with two connections of its elements: a changed wall with an unchanged one, and
// two changed walls (the fixture's elements 0 and 5, 0 and 1).
std::string with_connections(const std::vector<Element>& elements) {
    std::string text = model_text(elements);
    const std::string connections = "#95=IFCRELCONNECTSELEMENTS('" + global_id("ConnSame") +
                                    "',$,'to same',$,$,#106,#206);\n"
                                    "#96=IFCRELCONNECTSELEMENTS('" +
                                    global_id("ConnMat") + "',$,'to material',$,$,#106,#126);\n";
    text.insert(text.find("ENDSEC;\nEND-ISO"), connections);
    return text;
}

std::string element_name(const Ifc_Node* element) {
    const Pooled_Text name = element != nullptr ? element->get_name() : nullptr;
    return name != nullptr ? UnicodeString(name).to_utf8() : std::string("-");
}

} // namespace

// The connections of a revision between objects it keeps join the model with them; one that
// held an unchanged object, which goes, loses it instead of pointing at it, and stays behind.
BOOST_AUTO_TEST_CASE(a_revision_s_connections_join_the_model_without_the_objects_that_went) {
    Scratch_Folder folder("revision_reference_connections");
    Scoped_Settings settings(folder);
    settings.config.create_stuct_groups = false;
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Comparing_Services services;
    Ifc_Tree model;
    Ifc_File_Tree pending;
    queue_file(pending, folder.write("base.ifc", with_connections(base_elements)));
    BOOST_TEST_REQUIRE(load_files(model, pending, {}).loaded == 1u);
    const uint32_t base_count = model.entities.count();
    Ifc_File_Tree queue;
    queue_file(queue, folder.write("rev.ifc", with_connections(revised_elements())), "rev.ifc");
    BOOST_TEST_REQUIRE(load_revisions(model, queue, model.files.first_file(), {}) == model_load_ok);
    std::vector<std::string> base_connections, revision_connections;
    for (uint32_t i = 1; i < model.entities.count(); ++i)
        if (const Ifc_Node* e = model.entities.at(static_cast<int32_t>(i));
            e != nullptr && e->type_code == IfcRelConnectsElements) {
            const auto* c = static_cast<const Ifc_Rel_Connects_Elements*>(e);
            (i < base_count ? base_connections : revision_connections)
                .push_back(element_name(c) + ": " + element_name(c->RelatingElement) + " " +
                           element_name(c->RelatedElement));
        }
    const std::vector<std::string> in_base = {"to same: WallMoved WallSame",
                                              "to material: WallMoved WallMaterial"};
    BOOST_TEST(base_connections == in_base, boost::test_tools::per_element());
    // The connection to the unchanged wall connects one object now: it stays behind.
    const std::vector<std::string> in_revision = {"to material: WallMoved WallMaterial"};
    BOOST_TEST(revision_connections == in_revision, boost::test_tools::per_element());
}

BOOST_AUTO_TEST_SUITE_END()
