// Ifc_Undo_Redo: the undo history of view actions on the open model (camera moves, showing,
// hiding and transparency of tree nodes, plug-in actions), with the items of the undo and redo
// drop-downs, and the property nodes a plug-in took out of the tree so that an undo can put them
// back. The 3D view and the main window stay behind the two small interfaces below, whose
// defaults do nothing. GUI thread only.
#pragma once

#include "core/dptr_vct.h"
#include "core/kv_undo_redo.h"

#include <cstdint>
#include <functional>
#include <map>

class Ifc_Tree_Node;

// What the show and hide entries need of the 3D view after they changed node flags.
class Undo_View_Target {
public:
    virtual ~Undo_View_Target() = default;
    virtual void apply_view_options() {}
    virtual void update_scene_extent() {}
    virtual void redraw(bool /*rebuild*/) {}
};

// What the history needs of the main window: its undo buttons and the drop-down links.
class Undo_Menu_Host {
public:
    virtual ~Undo_Menu_Host() = default;
    virtual void update_undo_buttons() {}
    // image is -1 for none; begins_group marks the closing clear item.
    virtual void add_link(void* /*links*/, const MENU_ITEM_type& /*item*/, bool /*begins_group*/,
                          int /*image*/) {}
    virtual void clear_links(void* /*links*/) {}
};

// The image of the drop-downs' closing clear item.
constexpr int undo_clear_image = 215;

class Ifc_Undo_Entry : public Stack_Entry {
public:
    explicit Ifc_Undo_Entry(UnicodeString caption) : Stack_Entry(std::move(caption)) {}
};

// Old and new visible and transparent bits of one node.
struct Tnode_State {
    Ifc_Tree_Node* node;
    uint8_t old_visible;
    uint8_t old_transparent;
    uint8_t new_visible;
    uint8_t new_transparent;
};

class Ifc_Undo_Show_Hide_Tnode : public Ifc_Undo_Entry {
public:
    // Room for expected nodes when it is not 0. The view, when given, is refreshed after undo and
    // redo; it must outlive the entry (the renderer lives as long as the history).
    Ifc_Undo_Show_Hide_Tnode(uint32_t expected, UnicodeString caption, Undo_View_Target* view = nullptr);
    bool is_empty() const override { return states.count() == 0; }
    void undo() override;
    void redo() override;
    // Records the node with its current bits as the old state.
    void add_node(Ifc_Tree_Node* node);
    // The current bits of the last recorded node become its new state.
    void store_new_state();

    Dptr_vct<Tnode_State> states{1};

private:
    void refresh_view();
    Undo_View_Target* view_;
};

// Undo, redo and release of a plug-in action: op 0 undo, 1 redo, 2 released.
using Plugin_Undo_Callback = std::function<void(int32_t id, int32_t op)>;

class Ifc_Undo_Plugin : public Ifc_Undo_Entry {
public:
    // Takes the next id of the process (1 first). An empty callback (the plug-in exports no
    // handler) is never called.
    Ifc_Undo_Plugin(Plugin_Undo_Callback callback, UnicodeString caption);
    ~Ifc_Undo_Plugin() override;
    void undo() override;
    void redo() override;
    int32_t id() const { return id_; }

private:
    Plugin_Undo_Callback callback_;
    int32_t id_;
};

struct property_undo_redo {
    Ifc_Tree_Node* node = nullptr;
    Ifc_Tree_Node* parent = nullptr;
    Ifc_Tree_Node* previous = nullptr;
};

class Ifc_Undo_Redo : public KV_Undo_Redo {
public:
    static constexpr int default_depth = 200;
    static constexpr int default_menu_count = 15;

    // host may be null (nothing is refreshed); it must outlive the history.
    Ifc_Undo_Redo(UnicodeString undo_caption, UnicodeString redo_caption, int maximum_depth = default_depth,
                  int menu_count = default_menu_count, Undo_Menu_Host* host = nullptr);
    ~Ifc_Undo_Redo() override;

    // Deletes the detached nodes, then every entry.
    void clear();
    // Records the node with its parent and previous sibling, replacing an earlier record of it.
    void remember_detached_node(Ifc_Tree_Node* node);
    // Writes the record's parent and previous sibling (either output may be null) and forgets the
    // record; false, with null outputs, when the node has none.
    bool take_detached_node(Ifc_Tree_Node* node, Ifc_Tree_Node** parent, Ifc_Tree_Node** previous);
    bool has_detached_node(Ifc_Tree_Node* node) const { return detached_.count(node) != 0; }
    // Deletes every recorded node with its subtree.
    void delete_detached_nodes();

protected:
    void changed() override;
    void add_menu_item(void* links, const MENU_ITEM_type& item) override;
    void clear_menu(void* links) override;

private:
    Undo_Menu_Host* host_;
    std::map<Ifc_Tree_Node*, property_undo_redo> detached_;
};
