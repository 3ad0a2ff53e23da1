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
#include <string>
#include <vector>

using namespace trees_test;
using namespace revision_fixture;

namespace {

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
};

// The base and two revisions compared, one after the other; the base's held rows counted before
// anything reads the nodes.
template <typename Services> Outcome compare_generated(const char* name) {
    Scratch_Folder folder(name);
    Scoped_Settings settings(folder);
    settings.config.create_stuct_groups = false;
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Services services;
    Ifc_Tree model;
    const std::vector<Element> base = generated_base();
    Ifc_File_Tree pending;
    queue_file(pending, folder.write("base.ifc", model_text(base)));
    BOOST_TEST_REQUIRE(load_files(model, pending, {}).loaded == 1u);
    for (int round = 1; round <= 2; ++round) {
        const std::string file = "rev" + std::to_string(round) + ".ifc";
        Ifc_File_Tree queue;
        queue_file(queue, folder.write(file, model_text(generated_revision(base, round))), file.c_str());
        BOOST_TEST_REQUIRE(load_revisions(model, queue, model.files.first_file(), {}) == model_load_ok);
    }
    Outcome outcome;
    if (model.entities.held_rows != nullptr)
        outcome.base_rows_still_held = model.entities.held_rows->held_count();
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
        BOOST_TEST_CONTEXT("file " << i) { BOOST_TEST(checked.files[i] == reference.files[i]); }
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
