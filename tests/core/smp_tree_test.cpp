#include "core/smp_tree.h"

#include <boost/test/unit_test.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Named_Node : Smp_Node {
    explicit Named_Node(std::string n) : name(std::move(n)) {}
    Smp_Node* clone(const Clone_Callback&) const override { return new Named_Node(name); }
    std::string name;
};

Named_Node* node(const char* name) {
    return new Named_Node(name);
}
const std::string& name_of(const Smp_Node* n) {
    return static_cast<const Named_Node*>(n)->name;
}

// Pre-order names of the whole tree, with the depth of each node.
std::string walk(const Smp_Tree& tree) {
    std::string s;
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next())
        s += name_of(n) + std::to_string(n->depth()) + " ";
    return s;
}

int compare_names(const void* a, const void* b) {
    return name_of(*static_cast<Smp_Node* const*>(a)).compare(name_of(*static_cast<Smp_Node* const*>(b)));
}

int compare_calls = 0;
int counting_compare(const void* a, const void* b) {
    ++compare_calls;
    return compare_names(a, b);
}

// Every link of the tree agrees with the walk forwards: each node's last child, siblings both
// ways, parent, tree and depth; the count is the number of nodes walked. Empty when they do,
// else the first node that disagrees.
std::string link_faults(const Smp_Tree& tree) {
    std::uint32_t walked = 0;
    const Smp_Node* previous_root = nullptr;
    for (const Smp_Node* root = tree.first(); root != nullptr; root = root->next_sibling()) {
        if (root->prev_sibling() != previous_root || root->parent() != nullptr) return name_of(root);
        previous_root = root;
    }
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next()) {
        ++walked;
        if (n->tree() != &tree) return name_of(n) + " tree";
        const Smp_Node* before = nullptr;
        int children = 0;
        for (const Smp_Node* c = n->first_child(); c != nullptr; c = c->next_sibling()) {
            if (c->parent() != n || c->prev_sibling() != before || c->depth() != n->depth() + 1)
                return name_of(c);
            before = c;
            ++children;
        }
        if (n->last_child() != before || n->child_count() != children) return name_of(n) + " last";
        if (before != nullptr &&
            (before->last_sibling() != before || before->first_sibling() != n->first_child()))
            return name_of(n) + " siblings";
    }
    if (walked != tree.count()) return "count " + std::to_string(tree.count());
    return {};
}

// r1 (a (a1 a2) b) r2
struct Small_Tree {
    Small_Tree() {
        r1 = tree.add(node("r1"));
        r2 = tree.add(node("r2"));
        a = r1->add_child(node("a"));
        b = r1->add_child(node("b"));
        a1 = a->add_child(node("a1"));
        a2 = a->add_child(node("a2"));
    }
    Smp_Tree tree;
    Smp_Node *r1, *r2, *a, *b, *a1, *a2;
};

} // namespace

BOOST_AUTO_TEST_SUITE(smp_tree)

BOOST_FIXTURE_TEST_CASE(inserts_keep_links_depths_and_count, Small_Tree) {
    BOOST_TEST(walk(tree) == "r10 a1 a12 a22 b1 r20 ");
    BOOST_TEST(tree.count() == 6u);
    tree.first()->insert_before(node("r0"));
    BOOST_TEST(name_of(tree.first()) == "r0");
    Smp_Node* a3 = a2->insert_after(node("a3"));
    BOOST_TEST(a->last_child() == a3);
    a->insert_first_child(node("a0"));
    tree.add_first(node("top"));
    BOOST_TEST(walk(tree) == "top0 r00 r10 a1 a02 a12 a22 a32 b1 r20 ");
    BOOST_TEST(tree.count() == 10u);
    BOOST_TEST(name_of(tree.last_root()) == "r2");
    BOOST_TEST(a1->tree() == &tree);
    BOOST_TEST(a->child_count() == 4);
}

BOOST_FIXTURE_TEST_CASE(navigation_ends_with_null_at_both_ends, Small_Tree) {
    BOOST_TEST(r2->next() == nullptr);
    BOOST_TEST(r1->prev() == nullptr);
    BOOST_TEST(r2->prev() == b);
    BOOST_TEST(b->prev() == a2);
    BOOST_TEST(a2->next() == b);
    BOOST_TEST(a->next_skip_children() == b);
    BOOST_TEST(a2->next_skip_children() == b);
    BOOST_TEST(r1->last_descendant() == b);
    BOOST_TEST(r2->first_sibling() == r1);
    BOOST_TEST(r1->last_sibling() == r2);
    BOOST_TEST(a2->first_sibling() == a1);
}

BOOST_FIXTURE_TEST_CASE(next_visible_skips_collapsed_and_hidden_subtrees, Small_Tree) {
    BOOST_TEST(r1->next_visible() == r2); // collapsed
    r1->set_expanded(true);
    BOOST_TEST(r1->next_visible() == a);
    BOOST_TEST(a->next_visible() == b);
    a->set_expanded(true);
    a->set_children_hidden(true);
    BOOST_TEST(a->next_visible() == b); // bit 3 wins over expanded
    a->set_children_hidden(false);
    a1->set_hidden(true);
    BOOST_TEST(a->next_visible() == a2);
    b->set_hidden(true);
    BOOST_TEST(a2->next_visible() == r2);
}

BOOST_FIXTURE_TEST_CASE(unlinking_keeps_count_of_reachable_nodes, Small_Tree) {
    a->unlink();
    BOOST_TEST(tree.count() == 3u);
    BOOST_TEST(a->tree() == nullptr);
    BOOST_TEST(a1->tree() == nullptr);
    BOOST_TEST(a->child_count() == 2); // the subtree keeps its inner links
    BOOST_TEST(r1->first_child() == b);
    delete a;
    b->unlink();
    BOOST_TEST(tree.count() == 2u);
    delete b;
    BOOST_TEST(walk(tree) == "r10 r20 ");
}

// Links are checked after every change at each place of a child list: first, middle, last, only.
BOOST_FIXTURE_TEST_CASE(every_change_leaves_the_links_consistent, Small_Tree) {
    BOOST_TEST(link_faults(tree) == "");
    Smp_Node* a0 = a1->insert_before(node("a0"));
    BOOST_TEST(link_faults(tree) == "");
    Smp_Node* a15 = a1->insert_after(node("a15"));
    Smp_Node* a3 = a2->insert_after(node("a3"));
    BOOST_TEST(link_faults(tree) == "");
    BOOST_TEST(a->last_child() == a3);
    a15->unlink(); // middle
    BOOST_TEST(link_faults(tree) == "");
    a0->unlink(); // first
    BOOST_TEST(link_faults(tree) == "");
    BOOST_TEST(a1->prev_sibling() == nullptr);
    a3->unlink(); // last
    BOOST_TEST(link_faults(tree) == "");
    BOOST_TEST(a->last_child() == a2);
    b->insert_first_child(a3); // only
    BOOST_TEST(link_faults(tree) == "");
    BOOST_TEST(b->last_child() == a3);
    BOOST_TEST(a3->prev_sibling() == nullptr);
    a3->unlink();
    BOOST_TEST(link_faults(tree) == "");
    BOOST_TEST(b->first_child() == nullptr);
    BOOST_TEST(b->last_child() == nullptr);
    // A chain of unlinked siblings comes in as a whole, after the last child.
    a3->insert_after(a0);
    a0->insert_after(a15);
    b->add_child(a3);
    BOOST_TEST(link_faults(tree) == "");
    BOOST_TEST(b->last_child() == a15);
    // Moved to a tree of its own, a subtree takes that tree, top node and children alike.
    Smp_Tree other;
    other.add(node("o"));
    b->unlink();
    other.first()->add_child(b);
    BOOST_TEST(link_faults(tree) == "");
    BOOST_TEST(link_faults(other) == "");
    BOOST_TEST(a15->tree() == &other);
    r1->move(b, insert_as_last_child);
    BOOST_TEST(link_faults(other) == "");
    BOOST_TEST(other.count() == 1u);
    r2->move(a, insert_as_previous); // a top node now
    BOOST_TEST(link_faults(tree) == "");
    BOOST_TEST(a->parent() == nullptr);
    BOOST_TEST(a->tree() == &tree);
    BOOST_TEST(a1->tree() == &tree);
    BOOST_TEST(r1->last_child() == b);
    a->adopt_children(b, true);
    BOOST_TEST(link_faults(tree) == "");
    BOOST_TEST(a->last_child() == a15);
    a->sort_children(compare_names, true);
    BOOST_TEST(link_faults(tree) == "");
    BOOST_TEST(a->last_child() == a3);
    BOOST_TEST(walk(tree) == "r10 b1 a0 a01 a11 a151 a21 a31 r20 ");
    delete a1;                // a middle child
    delete r1->first_child(); // an only child
    delete a->first_child();  // a first child
    delete a3;                // a last child
    BOOST_TEST(link_faults(tree) == "");
    BOOST_TEST(walk(tree) == "r10 a0 a151 a21 r20 ");
    BOOST_TEST(a->last_child() == a2);
}

BOOST_FIXTURE_TEST_CASE(count_is_fixed_at_end_of_update, Small_Tree) {
    tree.begin_update();
    a->unlink();
    b->unlink();
    BOOST_TEST(tree.count() == 6u);
    tree.end_update();
    BOOST_TEST(tree.count() == 2u);
    delete a;
    delete b;
}

BOOST_FIXTURE_TEST_CASE(deleting_a_node_in_the_tree_deletes_its_subtree, Small_Tree) {
    delete a;
    BOOST_TEST(tree.count() == 3u);
    BOOST_TEST(walk(tree) == "r10 b1 r20 ");
    tree.clear();
    BOOST_TEST(tree.count() == 0u);
    BOOST_TEST(tree.first() == nullptr);
}

BOOST_FIXTURE_TEST_CASE(adopting_children_as_first_reverses_them, Small_Tree) {
    b->adopt_children(a, false);
    BOOST_TEST(walk(tree) == "r10 a1 b1 a22 a12 r20 ");
    a->adopt_children(b, true);
    BOOST_TEST(walk(tree) == "r10 a1 a22 a12 b1 r20 ");
    BOOST_TEST(tree.count() == 6u);
}

BOOST_FIXTURE_TEST_CASE(replace_with_moves_children_and_place, Small_Tree) {
    Smp_Node* c = node("c");
    a->replace_with(c);
    BOOST_TEST(walk(tree) == "r10 c1 a12 a22 b1 r20 ");
    BOOST_TEST(a->parent() == nullptr);
    BOOST_TEST(tree.count() == 6u);
    delete a;
}

BOOST_FIXTURE_TEST_CASE(insert_modes_and_invalid_mode_changes_nothing, Small_Tree) {
    BOOST_TEST(name_of(b->insert(node("x0"), insert_into_tree)) == "x0");
    b->insert(node("x3"), insert_as_previous);
    b->insert(node("x5"), insert_as_first_sibling);
    b->insert(node("x6"), insert_as_last_sibling);
    b->insert(node("x1"), insert_as_first_child);
    b->insert(node("x2"), insert_as_last_child);
    b->insert(node("x4"), insert_as_next);
    BOOST_TEST(walk(tree) == "r10 x51 a1 a12 a22 x31 b1 x12 x22 x41 x61 r20 x00 ");
    Smp_Node* loose = node("loose");
    BOOST_TEST(b->insert(loose, 7) == nullptr);
    BOOST_TEST(loose->parent() == nullptr);
    BOOST_TEST(b->move(a, 7) == nullptr); // an unknown mode leaves the moved node in place
    BOOST_TEST(a->parent() == r1);
    BOOST_TEST(tree.count() == 13u);
    b->move(a, insert_as_last_child);
    BOOST_TEST(a->depth() == 2);
    BOOST_TEST(a1->depth() == 3);
    BOOST_TEST(tree.count() == 13u);
    delete loose;
}

// Subtrees put together loose, bottom-up, then placed: every node of them takes its depth and the
// tree, and the tree counts each once, wherever the branches end.
BOOST_FIXTURE_TEST_CASE(placed_subtrees_take_depths_tree_and_count, Small_Tree) {
    Smp_Node* x111 = node("x111");
    Smp_Node* x11 = node("x11");
    x11->add_child(x111);
    Smp_Node* x1 = node("x1");
    x1->add_child(x11);
    x1->add_child(node("x12"));
    Smp_Node* x = node("x");
    x->add_child(x1);
    Smp_Node* x2 = x->add_child(node("x2"));
    x2->add_child(node("x21"));
    x->add_child(node("x3"));
    BOOST_TEST(x111->depth() == 3);
    BOOST_TEST(x111->tree() == nullptr);
    x->insert_after(node("y")); // a loose sibling comes along with x
    b->add_child(x);
    BOOST_TEST(walk(tree) == "r10 a1 a12 a22 b1 x2 x13 x114 x1115 x124 x23 x214 x33 y2 r20 ");
    BOOST_TEST(tree.count() == 15u);
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next())
        BOOST_TEST(n->tree() == &tree);
    BOOST_TEST(x->next_sibling() != nullptr);
    BOOST_TEST(name_of(b->last_child()) == "y");

    x1->unlink();
    BOOST_TEST(tree.count() == 11u);
    BOOST_TEST(x111->tree() == nullptr);
    BOOST_TEST(x111->depth() == 2);
    r2->insert_first_child(x1);
    BOOST_TEST(walk(tree) == "r10 a1 a12 a22 b1 x2 x23 x214 x33 y2 r20 x11 x112 x1113 x122 ");
    BOOST_TEST(tree.count() == 15u);
}

BOOST_FIXTURE_TEST_CASE(sorting_children, Small_Tree) {
    Smp_Node* z = r2->add_child(node("z"));
    z->add_child(node("q"));
    z->add_child(node("p"));
    compare_calls = 0;
    r2->sort_children(counting_compare, false);
    BOOST_TEST(compare_calls == 0); // one child: nothing to compare
    BOOST_TEST(name_of(z->first_child()) == "q");
    r2->sort_children(compare_names, true);
    BOOST_TEST(name_of(z->first_child()) == "p");
    BOOST_TEST(name_of(z->last_child()) == "q");
    a->add_child(node("a0"));
    tree.sort(compare_names);
    BOOST_TEST(walk(tree) == "r10 a1 a02 a12 a22 b1 r20 z1 p2 q2 ");
    r1->stable_sort_children([](const Smp_Node& x, const Smp_Node& y) { return name_of(&x) > name_of(&y); },
                             true);
    BOOST_TEST(walk(tree) == "r10 b1 a1 a22 a12 a02 r20 z1 p2 q2 ");
    BOOST_TEST(a->first_child()->prev_sibling() == nullptr);
    BOOST_TEST(a->last_child()->next_sibling() == nullptr);
}

BOOST_FIXTURE_TEST_CASE(reordered_children_keep_their_links_and_subtrees, Small_Tree) {
    Smp_Node* c = r1->add_child(node("c"));
    Smp_Node* order[] = {c, a, b};
    r1->reorder_children(order, 3);
    BOOST_TEST(walk(tree) == "r10 c1 a1 a12 a22 b1 r20 ");
    BOOST_TEST(link_faults(tree).empty(), link_faults(tree));
    Smp_Node* back[] = {a2, a1};
    a->reorder_children(back, 2);
    BOOST_TEST(walk(tree) == "r10 c1 a1 a22 a12 b1 r20 ");
    BOOST_TEST(link_faults(tree).empty(), link_faults(tree));
    BOOST_TEST(tree.count() == 7u);
}

BOOST_AUTO_TEST_CASE(check_state_merges_bottom_up) {
    Smp_Tree tree;
    Smp_Node* root = tree.add(node("root"));
    root->set_check_state(check_checked);
    BOOST_TEST(root->update_check_state() == check_checked);
    Smp_Node* child = root->add_child(node("c"));
    child->set_check_state(check_unchecked);
    BOOST_TEST(root->update_check_state() == check_mixed);
    BOOST_TEST(root->check_state() == check_mixed);
    root->set_check_state(check_none);
    child->set_check_state(check_none);
    BOOST_TEST(root->update_check_state() == check_none);
    child->set_check_state(check_checked);
    child->set_marked(true);
    BOOST_TEST(root->update_check_state() == check_checked);
    BOOST_TEST(child->is_marked());
}

BOOST_FIXTURE_TEST_CASE(clone_tree_copies_subtree_and_reports_pairs, Small_Tree) {
    int pairs = 0;
    Smp_Node* copy = r1->clone_tree([&](const Smp_Node& s, Smp_Node& c) {
        ++pairs;
        BOOST_TEST(name_of(&s) == name_of(&c));
    });
    BOOST_TEST(pairs == 5);
    Smp_Tree other;
    other.add(copy);
    BOOST_TEST(walk(other) == "r10 a1 a12 a22 b1 ");
    BOOST_TEST(other.count() == 5u);
    Smp_Node plain; // the base gives no copy, so neither do its children
    plain.add_child(node("kid"));
    BOOST_TEST(plain.clone_tree(nullptr) == nullptr);
}

BOOST_FIXTURE_TEST_CASE(iterator_walks_the_subtree_through_its_filter, Small_Tree) {
    struct Leaves : Smp_Node_Iterator<Smp_Node> {
        bool accept(const Smp_Node& n) const override { return n.first_child() == nullptr; }
    };
    Leaves it;
    std::vector<std::string> seen;
    for (Smp_Node* n = it.first(r1); n != nullptr; n = it.next())
        seen.push_back(name_of(n));
    BOOST_TEST(seen == (std::vector<std::string>{"a1", "a2", "b"}));
    Smp_Node_Iterator<Smp_Node> all;
    seen.clear();
    for (Smp_Node* n = all.first_from(a); n != nullptr; n = all.next())
        seen.push_back(name_of(n));
    BOOST_TEST(seen == (std::vector<std::string>{"a", "a1", "a2"}));
    BOOST_TEST(all.first(a1) == nullptr);
    Smp_Node_Iterator<Smp_Node> level;
    level.set_whole_level(true);
    seen.clear();
    for (Smp_Node* n = level.first_from(a); n != nullptr; n = level.next())
        seen.push_back(name_of(n));
    BOOST_TEST(seen == (std::vector<std::string>{"a", "a1", "a2", "b"}));
}

// An unlinked branch takes its subtree's count with it, whether it leaves from inside the tree or
// from the top, and whatever its children; a branch unlinked from an unlinked subtree changes no
// tree's count. Each unlink counted the whole tree again before, and unlinking each of many
// branches took the square of the tree's size.
BOOST_AUTO_TEST_CASE(an_unlinked_branch_takes_its_subtree_count) {
    Smp_Tree tree;
    Smp_Node* top = tree.add(new Smp_Node);
    std::vector<Smp_Node*> branches;
    for (int i = 0; i < 300; ++i) {
        Smp_Node* branch = top->add_child(new Smp_Node);
        for (int j = 0; j < i % 4; ++j)
            branch->add_child(new Smp_Node)->add_child(new Smp_Node);
        branches.push_back(branch);
    }
    Smp_Node* second = tree.add(new Smp_Node);
    second->add_child(new Smp_Node);
    BOOST_TEST(link_faults(tree).empty());
    std::uint32_t expected = tree.count();
    for (std::size_t i = 0; i < branches.size(); ++i) {
        Smp_Node* branch = branches[i];
        expected -= static_cast<std::uint32_t>(1 + 2 * (i % 4));
        branch->unlink();
        BOOST_TEST(tree.count() == expected);
        if (Smp_Node* child = branch->first_child()) {
            child->unlink();
            BOOST_TEST(tree.count() == expected);
            delete child;
        }
        delete branch;
    }
    BOOST_TEST(link_faults(tree).empty());
    second->unlink();
    BOOST_TEST(tree.count() == 1u);
    delete second;
    BOOST_TEST(link_faults(tree).empty());
}

// A chain far deeper than any model nests (a hostile file's relationships can make one): its
// depths count past 16 bits, a walk from deep in it stops at its subtree's end, and deleting it
// (the tree cleared, or a branch of it deleted) frees every node once, each before its subtree,
// in the order of the walk, without nesting one deletion a level on the stack.
BOOST_AUTO_TEST_CASE(a_chain_two_hundred_thousand_deep_walks_and_deletes) {
    struct Ordered_Node : Smp_Node {
        Ordered_Node(int o, std::vector<int>& l) : order(o), log(l) {}
        ~Ordered_Node() override { log.push_back(order); }
        int order = 0;
        std::vector<int>& log;
    };
    constexpr int levels = 200000;
    std::vector<int> deleted;
    // Each level holds the next and, after it, a leaf: built from the bottom up, so that each
    // child is added to a node no tree holds yet. The walk's order numbers the nodes.
    const auto build = [&](Smp_Tree& tree) {
        Smp_Node* top = nullptr;
        for (int level = levels - 1; level >= 0; --level) {
            auto* n = new Ordered_Node(0, deleted);
            if (top != nullptr) n->add_child(top);
            if (level % 3 == 0) n->add_child(new Ordered_Node(0, deleted));
            top = n;
        }
        tree.add(top);
        tree.add(new Ordered_Node(0, deleted));
        int order = 0;
        for (Smp_Node* n = tree.first(); n != nullptr; n = n->next())
            static_cast<Ordered_Node*>(n)->order = order++;
        return order;
    };
    const auto in_walk_order = [&](int from, int count) {
        if (deleted.size() != static_cast<std::size_t>(count)) return false;
        for (int i = 0; i < count; ++i)
            if (deleted[static_cast<std::size_t>(i)] != from + i) return false;
        return true;
    };
    {
        Smp_Tree tree;
        const int nodes = build(tree);
        BOOST_TEST(tree.count() == static_cast<std::uint32_t>(nodes));
        Smp_Node* deepest = tree.first();
        while (deepest->first_child() != nullptr)
            deepest = deepest->first_child();
        BOOST_TEST(deepest->depth() == levels - 1);
        Smp_Node* above = deepest;
        for (int i = 0; i < 6; ++i)
            above = above->parent();
        Smp_Node_Iterator<Smp_Node> below;
        int walked = 0;
        for (Smp_Node* n = below.first(above); n != nullptr; n = below.next())
            ++walked;
        BOOST_TEST(walked == 6 + 2); // the chain's last six and the leaves of levels 199998 and 199995
        // A branch deleted inside the tree leaves the rest whole and counted.
        Smp_Node* branch = tree.first()->first_child();
        const int first = static_cast<Ordered_Node*>(branch)->order;
        const int last = static_cast<Ordered_Node*>(tree.first()->last_child())->order;
        delete branch;
        BOOST_TEST(in_walk_order(first, last - first));
        BOOST_TEST(tree.count() == static_cast<std::uint32_t>(nodes - (last - first)));
        BOOST_TEST(link_faults(tree).empty());
        deleted.clear();
    }
    BOOST_TEST(deleted.size() == 3u); // the top, its leaf and the second root
    deleted.clear();
    {
        Smp_Tree tree;
        const int nodes = build(tree);
        tree.clear();
        BOOST_TEST(tree.count() == 0u);
        BOOST_TEST(in_walk_order(0, nodes));
        deleted.clear();
        build(tree);
    }
    BOOST_TEST(deleted.size() == static_cast<std::size_t>(levels + levels / 3 + 2));
}

BOOST_AUTO_TEST_SUITE_END()
