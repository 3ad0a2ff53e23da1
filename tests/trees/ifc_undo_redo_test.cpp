/*
 * Runs the undo history against small entries, tree nodes and plug-in callbacks that record what
 * is done to them. An entry is pushed with raw new and never deleted here, because the history
 * takes it over and releases it when it falls off the far end, loses its redo branch or is
 * cleared. Nodes taken out of a tree are held apart from the entries, with the place they came
 * from, and go when the history is cleared or destroyed. The menu tests fill a recording host and
 * then call the stored click functions, which act on the same history.
 */
#include "trees/ifc_undo_redo.h"

#include "model/product/ifc_tree_node.h"

#include <boost/test/unit_test.hpp>

#include <memory>
#include <utility>
#include <vector>

namespace {

// Counts the refresh calls an entry makes, so that a test can tell one refresh per undo from one
// per node.
struct Counting_View : Undo_View_Target {
    int applied = 0, extents = 0, redraws = 0;
    void apply_view_options() override { ++applied; }
    void update_scene_extent() override { ++extents; }
    void redraw(bool rebuild) override {
        // Showing or hiding changes only bits of the nodes, so the redraw must come without a
        // rebuild; a wrong flag fails in here, in the middle of the undo.
        BOOST_TEST(!rebuild);
        ++redraws;
    }
};

// Keeps the links of the last menu filled. Since clear_links is what empties the list, the second
// fill in the drop-down test counts 6 links, not 22, only if filling clears first.
struct Recording_Host : Undo_Menu_Host {
    struct Link {
        int index;
        bool begins_group;
        int image;
        std::function<void()> click;
    };
    int button_updates = 0;
    std::vector<Link> links;
    void update_undo_buttons() override { ++button_updates; }
    void add_link(void*, const MENU_ITEM_type& item, bool begins_group, int image) override {
        links.push_back({item.index, begins_group, image, item.click});
    }
    void clear_links(void*) override { links.clear(); }
};

// Collects (id, operation) pairs in the order they arrive: 0 for undo, 1 for redo, 2 for release.
struct Plugin_Log {
    std::vector<std::pair<int32_t, int32_t>> calls;
    Plugin_Undo_Callback callback() {
        // The callback holds the address of this log, so a log has to be declared before the
        // history that may still call it.
        return [this](int32_t id, int32_t op) { calls.push_back({id, op}); };
    }
};

// A node that reports its own deletion.
struct Watched_Node : Ifc_Tree_Node {
    // The flag is written from the destructor, so it must still exist when the node goes, whoever
    // deletes it.
    explicit Watched_Node(bool* deleted) : deleted_(deleted) {}
    ~Watched_Node() override { *deleted_ = true; }
    bool* deleted_;
};

// The default limits are the ones the tests below count on: 200 entries kept and 15 listed in a
// menu.
Ifc_Undo_Redo make_history(Recording_Host* host = nullptr) {
    return Ifc_Undo_Redo(u"Undo", u"Redo", Ifc_Undo_Redo::default_depth, Ifc_Undo_Redo::default_menu_count,
                         host);
}

} // namespace

BOOST_AUTO_TEST_SUITE(ifc_undo_redo)

BOOST_AUTO_TEST_CASE(show_hide_entry_restores_old_and_new_bits_and_refreshes_the_view) {
    Ifc_Tree_Node a, b;
    // With b transparent and a not, undo has to give each node its own bits back; one common state
    // for both would fail.
    b.set_transparent(true);
    Counting_View view;
    Ifc_Undo_Redo history(u"Undo", u"Redo", 200, 15);
    auto* entry = new Ifc_Undo_Show_Hide_Tnode(2, u"hide", &view);
    for (Ifc_Tree_Node* n : {&a, &b}) {
        // The order matters: add_node takes the old bits, so it comes before the changes, and
        // store_new_state takes the new ones after them.
        entry->add_node(n);
        n->set_visible(false);
        n->set_transparent(false);
        entry->store_new_state();
    }
    history.push_if_not_empty(entry);
    BOOST_TEST(history.count() == 1);
    history.undo();
    BOOST_TEST((a.is_visible() && !a.is_transparent()));
    BOOST_TEST((b.is_visible() && b.is_transparent()));
    BOOST_TEST(view.applied == 1);
    BOOST_TEST(view.extents == 1);
    // Two nodes were restored, yet the view is refreshed once for the whole entry.
    BOOST_TEST(view.redraws == 1);
    history.redo();
    BOOST_TEST((!a.is_visible() && !b.is_visible() && !b.is_transparent()));
    BOOST_TEST(view.redraws == 2);
}

BOOST_AUTO_TEST_CASE(undoing_a_hide_of_an_inactive_node_leaves_it_as_it_was) {
    Ifc_Tree_Node node;
    Ifc_Undo_Show_Hide_Tnode entry(0, u"hide");
    node.set_visible(false);
    node.set_active(false);
    entry.add_node(&node);
    entry.store_new_state();
    // The entry still counts the node as touched.
    BOOST_TEST(!entry.is_empty());
    // The node was already hidden when it was added. Forcing the old state to visible makes undo
    // want to show it, so only the check for an inactive node can keep it hidden.
    entry.states[0].old_visible = 1;
    entry.undo();
    BOOST_TEST(!node.is_visible());
}

BOOST_AUTO_TEST_CASE(empty_show_hide_entry_is_not_pushed) {
    Ifc_Undo_Redo history = make_history();
    history.push_if_not_empty(new Ifc_Undo_Show_Hide_Tnode(0, u"show"));
    BOOST_TEST(history.count() == 0);
}

BOOST_AUTO_TEST_CASE(plugin_entries_take_consecutive_ids_and_report_undo_redo_and_release) {
    Plugin_Log log;
    {
        Ifc_Undo_Redo history = make_history();
        auto* first = new Ifc_Undo_Plugin(log.callback(), u"one");
        auto* second = new Ifc_Undo_Plugin(log.callback(), u"two");
        BOOST_TEST(first->id() >= 1);
        // Only the step between ids is tested, not their values, as entries made by other tests
        // may have taken ids before.
        BOOST_TEST(second->id() == first->id() + 1);
        // The ids are copied now because clear() releases the entries, and the pointers must not
        // be read after that.
        const int32_t id1 = first->id(), id2 = second->id();
        history.push(first);
        history.push(second);
        history.undo();
        history.redo();
        // Only the top entry moves, so the first plug-in hears nothing.
        BOOST_TEST((log.calls == std::vector<std::pair<int32_t, int32_t>>{{id2, 0}, {id2, 1}}));
        log.calls.clear();
        history.clear();
        BOOST_TEST(log.calls.size() == 2u);
        for (const auto& [id, op] : log.calls) {
            BOOST_TEST(op == 2);
            // Either order of release is accepted.
            BOOST_TEST((id == id1 || id == id2));
        }
        // A plug-in without a handler still has its entry in the history.
        history.push(new Ifc_Undo_Plugin(nullptr, u"silent"));
        BOOST_TEST(history.count() == 1);
        // Undo must pass over the empty callback instead of calling it.
        history.undo();
    }
}

BOOST_AUTO_TEST_CASE(history_keeps_two_hundred_entries_and_tells_a_dropped_plugin) {
    Plugin_Log log;
    Ifc_Undo_Redo history = make_history();
    auto* oldest = new Ifc_Undo_Plugin(log.callback(), u"oldest");
    const int32_t oldest_id = oldest->id();
    history.push(oldest);
    // The oldest entry and these 199 fill the history to exactly 200, so nothing is dropped until
    // the next push.
    for (int i = 0; i < 199; ++i)
        history.push(new Ifc_Undo_Entry(u"step"));
    BOOST_TEST(history.count() == 200);
    BOOST_TEST(log.calls.empty());
    history.push(new Ifc_Undo_Entry(u"one more"));
    BOOST_TEST(history.count() == 200);
    BOOST_TEST((log.calls == std::vector<std::pair<int32_t, int32_t>>{{oldest_id, 2}}));
    // Pushing after an undo drops the redo branch.
    log.calls.clear();
    auto* top = new Ifc_Undo_Plugin(log.callback(), u"top");
    // The history is full, so this push drops a plain step, which leaves no trace in the log.
    history.push(top);
    const int32_t top_id = top->id();
    history.undo();
    history.push(new Ifc_Undo_Entry(u"branch"));
    // The undone entry is first told of its undo, then released when the new branch replaces it.
    BOOST_TEST((log.calls == std::vector<std::pair<int32_t, int32_t>>{{top_id, 0}, {top_id, 2}}));
}

BOOST_AUTO_TEST_CASE(drop_down_lists_fifteen_entries_then_the_clear_item) {
    Recording_Host host;
    Ifc_Undo_Redo history = make_history(&host);
    for (int i = 0; i < 20; ++i)
        history.push(new Ifc_Undo_Entry(u"step"));
    BOOST_TEST(host.button_updates == 20);
    history.fill_menu(nullptr, true);
    BOOST_REQUIRE(host.links.size() == 16u);
    for (std::size_t i = 0; i < 15; ++i) {
        // The newest entry comes first: 20 entries have indexes 0 to 19, and the menu lists 19
        // down to 5.
        BOOST_TEST(host.links[i].index == static_cast<int>(19 - i));
        BOOST_TEST(!host.links[i].begins_group);
        BOOST_TEST(host.links[i].image == -1);
    }
    BOOST_TEST(host.links[15].index == -1);
    BOOST_TEST(host.links[15].begins_group);
    BOOST_TEST(host.links[15].image == undo_clear_image);
    // Choosing the fifth item undoes five steps.
    host.links[4].click();
    // The fifth link has index 15, so entries 19, 18, 17, 16 and 15 are undone and 14 becomes the
    // current one.
    BOOST_TEST(history.current() == 14);
    history.fill_menu(nullptr, false);
    // The redo menu lists the five undone entries and the clear item.
    BOOST_TEST(host.links.size() == 6u);
}

BOOST_AUTO_TEST_CASE(remembering_a_node_twice_keeps_the_second_record) {
    Ifc_Undo_Redo history = make_history();
    Ifc_Tree_Node root;
    auto* first_parent = new Ifc_Tree_Node;
    auto* second_parent = new Ifc_Tree_Node;
    root.append_child(first_parent);
    root.append_child(second_parent);
    auto* sibling = new Ifc_Tree_Node;
    // The sibling gives the second record a previous node, which the first record lacks, so the
    // two can be told apart.
    second_parent->append_child(sibling);
    bool deleted = false;
    auto* node = new Watched_Node(&deleted);
    first_parent->append_child(node);
    // The place has to be remembered while the node is still linked, since unlinking loses its
    // parent and previous sibling.
    history.remember_detached_node(node);
    node->unlink();
    second_parent->append_child(node);
    history.remember_detached_node(node);
    node->unlink();
    BOOST_TEST(history.has_detached_node(node));
    Ifc_Tree_Node* parent = nullptr;
    Ifc_Tree_Node* previous = nullptr;
    BOOST_TEST(history.take_detached_node(node, &parent, &previous));
    BOOST_TEST(parent == second_parent);
    BOOST_TEST(previous == sibling);
    BOOST_TEST(!history.has_detached_node(node));
    // A failed take also resets the parent it is given, and the previous node may be left out by
    // passing null.
    BOOST_TEST(!history.take_detached_node(node, &parent, nullptr));
    BOOST_TEST(parent == nullptr);
    BOOST_TEST(!deleted);
    // Taking the node hands it back to the caller, so the history will not delete it any more.
    delete node;
}

BOOST_AUTO_TEST_CASE(clearing_the_history_deletes_the_detached_nodes) {
    Recording_Host host;
    Ifc_Undo_Redo history = make_history(&host);
    bool first_deleted = false, second_deleted = false;
    auto* first = new Watched_Node(&first_deleted);
    auto* second = new Watched_Node(&second_deleted);
    history.remember_detached_node(first);
    // There is no entry in the history here; detached nodes must go all the same.
    history.clear();
    BOOST_TEST(first_deleted);
    // The drop-down's clear item clears them as well.
    history.remember_detached_node(second);
    history.push(new Ifc_Undo_Entry(u"step"));
    history.fill_menu(nullptr, true);
    BOOST_REQUIRE(!host.links.empty());
    // The clear item is the last link of the menu.
    host.links.back().click();
    BOOST_TEST(second_deleted);
    BOOST_TEST(history.count() == 0);
}

BOOST_AUTO_TEST_CASE(destroying_the_history_deletes_detached_nodes) {
    bool deleted = false;
    {
        Ifc_Undo_Redo history = make_history();
        history.remember_detached_node(new Watched_Node(&deleted));
    }
    BOOST_TEST(deleted);
}

BOOST_AUTO_TEST_SUITE_END()
