// The model's classification tree: codes split by a delimiter, by positions or by a standard
// file's items, references sharing nodes, references without a classification, and the products
// of no classification by category.
#include "project/Ifc_classif_tree.h"

#include "../trees/trees_test_support.h"
#include "classified_model.h"

#include "trees/lay_tree.h"

#include "core/Localization.h"
#include "core/ifc_config.h"
#include "model/product/ifc_classifications.h"
#include "model/product/ifc_project.h"
#include "step/ifc_type_registry.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace trees_test;
using namespace project_test;
namespace bdata = boost::unit_test::data;

namespace {

// One sample of the splitting test. The rows below fill it by position, so the order of the fields
// matters. The levels are the expected answer, from the shortest prefix of the code to the whole
// code.
struct Split_Row {
    const char* label;
    int mode;
    CLASSIF_ROOT_ATTR definition;
    std::u16string code;
    std::vector<std::u16string> levels;
};
// Boost.Test prints a sample when it reports a case, so the row needs a stream operator. The label
// is enough there, and the UTF-16 fields need no conversion.
std::ostream& operator<<(std::ostream& out, const Split_Row& row) {
    return out << row.label;
}

// Joins single letters from a on with dots: dotted(3) is "a.b.c". The letters run out after 26
// parts; the rows below use at most 19.
std::u16string dotted(int parts) {
    std::u16string code;
    for (int i = 0; i < parts; ++i)
        code += (i ? u"." : u"") + std::u16string(1, static_cast<char16_t>(u'a' + i));
    return code;
}

// Builds the expected answer without calling the splitter: every shorter prefix up to
// max_classification_levels, then the whole code. dotted_levels(3) is "a", "a.b", "a.b.c". Past
// the limit the longer prefixes are left out, but the whole code still comes last.
std::vector<std::u16string> dotted_levels(int parts) {
    std::vector<std::u16string> levels;
    for (int i = 1; i < parts && i <= max_classification_levels; ++i)
        levels.push_back(dotted(i));
    levels.push_back(dotted(parts));
    return levels;
}

// The two definitions most rows share. The position pairs are a start counted from 1 and a length:
// {1, 2} and {3, 2} cut "Ss2010" after "Ss" and after "Ss20", and the whole code closes the list.
const CLASSIF_ROOT_ATTR by_dot{1, u'.', {}};
const CLASSIF_ROOT_ATTR by_positions{2, 0, {{1, 2}, {3, 2}}};

// The whole code is the last level in each row, even when it repeats the one before: in "Ss2" the
// pair {3, 2} finds just one character, so "Ss2" appears twice. "21." likewise gives "21" and then
// itself, with no empty level after the dot.
const Split_Row split_rows[] = {
    {"one level", 1, by_dot, u"a", {u"a"}},
    {"two dots", 1, by_dot, u"21.10.30", {u"21", u"21.10", u"21.10.30"}},
    {"a trailing dot", 1, by_dot, u"21.", {u"21", u"21."}},
    {"positions", 1, by_positions, u"Ss2010", {u"Ss", u"Ss20", u"Ss2010"}},
    {"positions past the end", 1, by_positions, u"Ss2", {u"Ss", u"Ss2", u"Ss2"}},
    {"mode 0 ignores the definition", 0, by_dot, u"21.10", {u"21.10"}},
    {"a standard definition", 1, {0, u'.', {}}, u"21.10", {u"21.10"}},
    {"a delimiter of none", 1, {1, 0, {}}, u"21.10", {u"21.10"}},
    {"17 levels", 1, by_dot, dotted(17), dotted_levels(17)},
    {"18 levels keep 17", 1, by_dot, dotted(19), dotted_levels(19)},
};

BOOST_DATA_TEST_CASE(codes_split_into_their_levels, bdata::make(split_rows), row) {
    const std::vector<std::u16string> got = split_classification_code(row.mode, row.code, &row.definition);
    BOOST_TEST(got.size() == row.levels.size());
    // The second pair of parentheses makes this a plain bool for Boost.Test, which cannot print a
    // vector of UTF-16 strings. The size check above gives the number when the two differ.
    BOOST_TEST((got == row.levels));
    // The bound is one more than the limit because the whole code is added after the prefixes.
    BOOST_TEST(got.size() <= std::size_t(max_classification_levels + 1));
}

// Fixture of most tests here: one file loaded into a model, and a tree still to be built. A test
// first changes the classification or the mode and then calls build(), since the build reads both.
struct Classified {
    Classified() : folder("classification_tree"), scope(ui) {
        Ifc_File_Tree pending;
        queue_file(pending, folder.write("c.ifc", classified_model()));
        // A failed load is recorded, not thrown, so each test has to require this flag before it
        // touches the model.
        loaded = load_files(model, pending, {}).loaded == 1u;
    }
    // Looked up in the model at each call. Changes made through the pointer are what the next
    // build() sees.
    Ifc_Classification* classification() { return first_classification(model); }
    // The branch, one line per node: its depth below the root as blanks, then its name; the
    // unclassified node and its rows are left out.
    std::string build() {
        // The general tree builder reaches the classification code through this hook, so the tests
        // run it by the same path as the other group trees.
        Group_Tree_Hooks hooks;
        hooks.build_classification_tree = build_classification_tree;
        build_group_trees(&model, &lay, false, false, hooks);
        std::string out;
        Lay_Tree_Node* root = lay.classifications_root;
        // The last child of the root is the unclassified node. Stopping the walk there keeps its
        // rows out of the text; a root without children gives an empty text.
        const Smp_Node* end = root->last_child();
        for (Smp_Node* n = root->first_child(); n != nullptr && n != end; n = n->next()) {
            // next() goes down into children and then on to what follows, so a node no deeper than
            // the root means that the walk has left the branch.
            if (n->depth() <= root->depth()) break;
            // A child of the root has depth root + 1 and gets no blanks, a node below it gets one,
            // and so on. The expected texts in the tests rely on this indent.
            out += std::string(std::size_t(n->depth() - root->depth() - 1), ' ') +
                   static_cast<Lay_Tree_Node*>(n)->get_name().to_utf8() + "\n";
        }
        return out;
    }
    // The order of the members is a rule: scope is constructed from ui and must follow it.
    // Destruction runs backwards, so lay goes before the model whose objects its nodes point to.
    trees_test::Scratch_Folder folder;
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    Ifc_Tree model;
    Lay_Tree lay;
    bool loaded = false;
};

} // namespace

BOOST_AUTO_TEST_SUITE(classification_tree)

BOOST_AUTO_TEST_CASE(a_delimiter_gives_shared_level_nodes_above_the_references) {
    Classified m;
    BOOST_TEST_REQUIRE(m.loaded);
    BOOST_TEST_REQUIRE(m.classification() != nullptr);
    m.classification()->level_definition = {1, u'.', {}};
    m.model.user_classification = 1;
    // W1 and W3 carry the same code and share one node, and both codes share "Ss" and "Ss.20". The
    // reference itself is the last level, with its walls one blank deeper.
    const std::string expected = "Uniclass - 2.0 - 2020-01-01\n"
                                 " Ss\n"
                                 "  Ss.20\n"
                                 "   Ss.20.10\n"
                                 "    W1\n"
                                 "    W3\n"
                                 "   Ss.20.30\n"
                                 "    W2\n";
    // Compares the end of the text, because the group standing before the classification has a
    // name that depends on the loaded texts.
    const std::string built = m.build();
    // The undefined group's name comes from the text table; its reference and wall follow.
    BOOST_TEST(built.substr(built.size() - expected.size()) == expected);
    // The leading line break pins "Pr" to a single blank, directly below a top node, without
    // naming that node.
    BOOST_TEST(built.find("\n Pr\n  W4\n") != std::string::npos);
}

BOOST_AUTO_TEST_CASE(mode_0_hangs_every_reference_under_its_classification) {
    Classified m;
    BOOST_TEST_REQUIRE(m.loaded);
    // The delimiter stays set on purpose: the flat result then shows that mode 0 overrides the
    // definition.
    m.classification()->level_definition = {1, u'.', {}};
    m.model.user_classification = 0;
    const std::string built = m.build();
    BOOST_TEST(built.find("Uniclass - 2.0 - 2020-01-01\n Ss.20.10\n  W1\n  W3\n Ss.20.30\n  W2\n") !=
               std::string::npos);
}

BOOST_AUTO_TEST_CASE(standard_items_nest_the_objects_on_the_item_nodes) {
    Classified m;
    BOOST_TEST_REQUIRE(m.loaded);
    Ifc_Classification* c = m.classification();
    c->level_definition = {3, 0, {}};
    // Each entry maps an item's code to its name and its parent's code; an empty parent puts the
    // item directly below the classification. "Loop" is its own parent, so the build has to end in
    // spite of a cycle. The nodes show the codes, not names such as "Framing".
    c->definition_items = {{u"Ss", {u"Systems", u""}},
                           {u"Ss.20", {u"Structures", u"Ss"}},
                           {u"Ss.20.10", {u"Framing", u"Ss.20"}},
                           {u"Loop", {u"cycle", u"Loop"}}};
    m.model.user_classification = 1;
    const std::string built = m.build();
    // Ss.20.30 is no item: its wall hangs on the classification's node.
    BOOST_TEST(built.find("Uniclass - 2.0 - 2020-01-01\n Ss\n  Ss.20\n   Ss.20.10\n    W1\n    W3\n W2\n") !=
               std::string::npos);
}

// A definition whose items' parents form a chain two hundred thousand long (a file's) hangs the
// chain's top at the classification's node from a thousand levels above the item on: the objects
// still find their item, and the build does not nest a call for each level.
BOOST_AUTO_TEST_CASE(a_chain_of_parent_items_deeper_than_a_thousand_levels_is_cut) {
    Classified m;
    BOOST_TEST_REQUIRE(m.loaded);
    Ifc_Classification* c = m.classification();
    c->level_definition = {3, 0, {}};
    constexpr int chain = 200000;
    // The bottom of the chain is the code that W1 and W3 refer to, so the build has to climb from
    // here through x0, x1 and onwards.
    c->definition_items = {{u"Ss.20.10", {u"Framing", u"x0"}}};
    for (int k = 0; k < chain; ++k) {
        // Each link names the next one as its parent; the last, x199999, gets an empty parent and
        // is the real top of the chain.
        const std::string parent = k + 1 < chain ? "x" + std::to_string(k + 1) : "";
        const std::string id = "x" + std::to_string(k);
        c->definition_items[std::u16string(id.begin(), id.end())] = {u"Link",
                                                                    std::u16string(parent.begin(), parent.end())};
    }
    m.model.user_classification = 1;
    const std::string built = m.build();
    const std::size_t framing = built.find(" Ss.20.10\n");
    BOOST_TEST_REQUIRE(framing != std::string::npos);
    const std::size_t line = built.rfind('\n', framing) + 1;
    // The match begins at the last blank of the indent, so the number of blanks is that position
    // plus one, less the start of the line. With the line at 100 and the match at 1102 the indent
    // is 1003.
    const std::size_t indent = framing + 1 - line; // the item's depth below the tree's top
    // The two bounds accept a cut near a thousand levels without fixing the exact count; an uncut
    // chain would give about 200000.
    BOOST_TEST(indent > 1000u);
    BOOST_TEST(indent < 1010u);
    BOOST_TEST(built.find(std::string(indent + 1, ' ') + "W1\n", framing) != std::string::npos);
}

BOOST_AUTO_TEST_CASE(products_of_no_classification_are_listed_by_category_without_openings) {
    Classified m;
    BOOST_TEST_REQUIRE(m.loaded);
    // The returned text leaves the unclassified rows out, so the call serves to fill the tree,
    // which is then read directly.
    m.build();
    const Lay_Tree_Node* unclassified = static_cast<Lay_Tree_Node*>(m.lay.classifications_root->last_child());
    BOOST_TEST_REQUIRE(unclassified != nullptr);
    std::vector<std::string> objects;
    int groups = 0;
    // Two levels are walked: the categories, counted as the loop advances, and the objects below
    // each of them.
    for (const Smp_Node* g = unclassified->first_child(); g != nullptr; g = g->next_sibling(), ++groups)
        for (const Smp_Node* o = g->first_child(); o != nullptr; o = o->next_sibling())
            objects.push_back(static_cast<const Lay_Tree_Node*>(o)->get_name().to_utf8());
    std::sort(objects.begin(), objects.end());
    // Site, building and storey are products without a classification as well.
    for (const char* name : {"D1", "S1"})
        BOOST_TEST((std::find(objects.begin(), objects.end(), name) != objects.end()), name);
    // The walls have references and belong elsewhere in the branch. O1 must be missing although no
    // classification lists it, since openings are left out.
    for (const char* name : {"O1", "W1", "W2", "W3", "W4"})
        BOOST_TEST((std::find(objects.begin(), objects.end(), name) == objects.end()), name);
    BOOST_TEST(groups >= 2);
}

// Both builds go into the same tree, so nodes kept from the first one would show up in the second
// text. The mode is left as the model starts with it, and the levels in the first text show that
// the definition counts in that mode.
BOOST_AUTO_TEST_CASE(rebuilding_replaces_the_branch) {
    Classified m;
    BOOST_TEST_REQUIRE(m.loaded);
    m.classification()->level_definition = {1, u'.', {}};
    const std::string first = m.build();
    m.classification()->level_definition = {0, 0, {}};
    const std::string second = m.build();
    BOOST_TEST(first.find(" Ss\n") != std::string::npos);
    // The level node "Ss" came from the delimiter alone. Its absence shows that the old branch is
    // gone, not merely added to.
    BOOST_TEST(second.find(" Ss\n") == std::string::npos);
    BOOST_TEST(second.find(" Ss.20.10\n  W1\n  W3\n") != std::string::npos);
}

// The same classification read from two files (a model and its revision, say) gives two nodes
// of one caption: each names its file, shown or by its path.
BOOST_AUTO_TEST_CASE(the_same_classification_of_two_files_names_each_file) {
    trees_test::Scratch_Folder folder("classification_two_files");
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Ifc_Tree model;
    Ifc_File_Tree pending;
    // The first file is queued with a name to show and the second without one, which covers both
    // ways a node can describe its file.
    queue_file(pending, folder.write("first.ifc", classified_model()), "First model");
    queue_file(pending, folder.write("second.ifc", classified_model()));
    BOOST_TEST_REQUIRE(load_files(model, pending, {}).loaded == 2u);
    Lay_Tree lay;
    Group_Tree_Hooks hooks;
    hooks.build_classification_tree = build_classification_tree;
    build_group_trees(&model, &lay, false, false, hooks);
    std::vector<std::string> described;
    // The root also holds nodes that are not classifications, such as the unclassified one; the
    // cast on the node's object filters them out.
    for (Smp_Node* n = lay.classifications_root->first_child(); n != nullptr; n = n->next_sibling())
        if (auto* node = static_cast<Lay_Tree_Node*>(n); dynamic_cast<Ifc_Classification*>(node->object) != nullptr)
            described.push_back(node->get_name().to_utf8() + " | " + node->get_description().to_utf8());
    // Sorting makes the checks independent of the order of the nodes. "First model" comes before
    // "second.ifc" because capitals sort first.
    std::sort(described.begin(), described.end());
    BOOST_TEST_REQUIRE(described.size() == 2u);
    BOOST_TEST(described[0] == "Uniclass - 2.0 - 2020-01-01 | First model");
    BOOST_TEST(described[1] == "Uniclass - 2.0 - 2020-01-01 | second.ifc");
}

// Texts of the loaded language set for a test and put back after it.
class Scoped_Texts {
public:
    // The old text is kept at the first call for a key only. Setting the same key again must not
    // replace it, or the destructor would put back a text of the test's own. A key the table lacks
    // is kept as nullopt.
    void set(const std::string& key, const std::u16string& text) {
        if (kept_.find(key) == kept_.end())
            kept_.emplace(key, program_texts.contains(key.c_str())
                                   ? std::optional<std::u16string>(program_texts.get(key).str())
                                   : std::nullopt);
        program_texts.set(key.c_str(), text.c_str());
    }
    // The text table is shared by the whole program, so a text left behind would change the names
    // that later tests see.
    ~Scoped_Texts() {
        // A key the table lacked goes back to its own text, as asking for it would have made it.
        for (const auto& [key, text] : kept_)
            program_texts.set(key.c_str(), text ? text->c_str() : UnicodeString::from_utf8(key).c_str());
    }

private:
    // The text each changed key had before, or nullopt where the table had none.
    std::map<std::string, std::optional<std::u16string>> kept_;
};

// A project saved with the unclassified rows open, in another language than it is opened in.
BOOST_AUTO_TEST_CASE(the_unclassified_rows_saved_open_open_again_in_another_language) {
    Classified m;
    BOOST_TEST_REQUIRE(m.loaded);
    std::vector<Lay_Row_Path> saved;
    std::size_t categories = 0;
    {
        // Lives to the end of this block, so the original texts are back before the second model
        // is built below.
        Scoped_Texts polish;
        polish.set("txt_unclassified", u"Niesklasyfikowane");
        // A first build is needed to learn which categories exist, since their keys come from the
        // kinds of the nodes.
        m.build();
        auto* unclassified = static_cast<Lay_Tree_Node*>(m.lay.classifications_root->last_child());
        int n = 0;
        // Every category gets a text of its own, "PL a", "PL b" and so on, so that no two rows can
        // be confused by name.
        for (Smp_Node* g = unclassified->first_child(); g != nullptr; g = g->next_sibling())
            polish.set(std::string(ifc_type_name(static_cast<Lay_Tree_Node*>(g)->kind)),
                       u"PL " + std::u16string(1, static_cast<char16_t>(u'a' + n++)));
        m.build();
        // Fetched again because the rebuild replaced the nodes; the earlier pointer must not be
        // used any more.
        unclassified = static_cast<Lay_Tree_Node*>(m.lay.classifications_root->last_child());
        BOOST_TEST_REQUIRE(unclassified->get_name().to_utf8() == "Niesklasyfikowane");
        unclassified->set_expanded(true);
        for (Smp_Node* g = unclassified->first_child(); g != nullptr; g = g->next_sibling(), ++categories) {
            // Makes sure that the saved rows really carry the other language. Otherwise matching
            // by shown name would be enough and the test would prove nothing.
            BOOST_TEST_REQUIRE(static_cast<Lay_Tree_Node*>(g)->get_name().to_utf8().rfind("PL ", 0) == 0u);
            g->set_expanded(true);
        }
        // The paths are held outside the block and are applied below to a different tree.
        saved = expanded_rows_below(*m.lay.classifications_root);
    }
    BOOST_TEST_REQUIRE(categories >= 2u);
    // Reopened: the same model built again in a window of its own, in English.
    Classified reopened;
    BOOST_TEST_REQUIRE(reopened.loaded);
    reopened.build();
    Lay_Tree_Node* root = reopened.lay.classifications_root;
    auto* unclassified = static_cast<Lay_Tree_Node*>(root->last_child());
    // The names now differ and the row starts closed, so it can open below only through something
    // other than its shown text.
    BOOST_TEST_REQUIRE(unclassified->get_name().to_utf8() != "Niesklasyfikowane");
    BOOST_TEST_REQUIRE(!unclassified->is_expanded());
    expand_rows_below(*root, saved);
    BOOST_TEST(unclassified->is_expanded());
    std::size_t open = 0;
    for (Smp_Node* g = unclassified->first_child(); g != nullptr; g = g->next_sibling())
        open += g->is_expanded() ? 1 : 0;
    // As many categories must be open as were saved open, which was all of them.
    BOOST_TEST(open == categories);
}

// Rows saved open before rows had keys are named by their shown texts: those open still.
BOOST_AUTO_TEST_CASE(rows_saved_open_by_their_shown_names_open_again) {
    Classified m;
    BOOST_TEST_REQUIRE(m.loaded);
    m.build();
    Lay_Tree_Node* root = m.lay.classifications_root;
    auto* unclassified = static_cast<Lay_Tree_Node*>(root->last_child());
    auto* category = static_cast<Lay_Tree_Node*>(unclassified->last_child());
    BOOST_TEST_REQUIRE(category != nullptr);
    // A path lists the rows from below the root down to the one to open, so the category's path
    // starts with its parent. The texts are taken from the tree itself and hold in whatever
    // language is loaded.
    const std::vector<Lay_Row_Path> saved = {
        {{unclassified->get_name().str(), 0}},
        {{unclassified->get_name().str(), 0}, {category->get_name().str(), 0}}};
    expand_rows_below(*root, saved);
    BOOST_TEST(unclassified->is_expanded());
    BOOST_TEST(category->is_expanded());
}

BOOST_AUTO_TEST_SUITE_END()
