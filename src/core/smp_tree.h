// Smp_Node and Smp_Tree: the intrusive tree every tree of the program is built
// on. The links live in the node; the tree owns the nodes that hang in it, so
// deleting a node deletes its subtree and deleting the tree deletes every node.
// No lock: one thread at a time may change a tree, and nothing reads it then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

class Smp_Tree;

// Check states kept in flag bits 0-1.
enum Smp_Check_State : std::uint8_t {
    check_unchecked = 0,
    check_checked = 1,
    check_mixed = 2, // the subtree holds both
    check_none = 3,  // takes no part in check states
};

// Modes of Smp_Node::insert and Smp_Node::move.
enum Smp_Insert_Mode : int {
    insert_into_tree = 0,
    insert_as_first_child = 1,
    insert_as_last_child = 2,
    insert_as_previous = 3,
    insert_as_next = 4,
    insert_as_first_sibling = 5,
    insert_as_last_sibling = 6,
};

class Smp_Node {
public:
    // qsort-style three-way comparison of two pointers to node pointers.
    using Compare = int (*)(const void*, const void*);
    // Tells which copy belongs to which node while a subtree is cloned.
    using Clone_Callback = std::function<void(const Smp_Node& source, Smp_Node& copy)>;

    Smp_Node() = default;
    Smp_Node(const Smp_Node&) = delete;
    Smp_Node& operator=(const Smp_Node&) = delete;
    // Deletes the children, then unlinks the node, so deleting a node inside a
    // tree keeps the tree consistent.
    virtual ~Smp_Node();

    virtual void sort_children(Compare compare, bool recursive);
    // An unlinked copy of this node alone; the caller owns it. Null in the base.
    virtual Smp_Node* clone(const Clone_Callback& callback) const;
    // A copy of the subtree (null when clone gives null); the caller owns it.
    virtual Smp_Node* clone_tree(const Clone_Callback& callback) const;
    virtual int check_state() const { return flags_ & 3; }
    virtual void set_check_state(int state) { set_check_bits(state); }
    virtual int text_indent() const { return 0; }
    virtual bool is_expanded() const { return (flags_ & flag_expanded) != 0; }
    virtual void set_expanded(bool on) { set_flag(flag_expanded, on); }

    // Children that compare equal keep their order; less(a, b) says whether a
    // comes before b.
    void stable_sort_children(const std::function<bool(const Smp_Node&, const Smp_Node&)>& less,
                              bool recursive);
    // Links the children in the order of nodes, which holds each of them once (count of them,
    // at least one): for a sort that reads each child's key once instead of at every comparison.
    void reorder_children(Smp_Node* const* nodes, std::size_t count);

    Smp_Node* parent() const { return (up_ & tree_tag) != 0 ? nullptr : reinterpret_cast<Smp_Node*>(up_); }
    Smp_Node* first_child() const { return first_child_; }
    // The first child's back link.
    Smp_Node* last_child() const { return first_child_ != nullptr ? first_child_->prev_ : nullptr; }
    Smp_Node* prev_sibling() const;
    Smp_Node* next_sibling() const { return next_; }
    // The tree of the top node above; null in a subtree that hangs in no tree.
    Smp_Tree* tree() const;
    // The number of ancestors, counted up the parent links.
    int depth() const;
    std::uint8_t flags() const { return flags_; }

    // Pre-order navigation; none of them changes the tree.
    Smp_Node* next() const;
    Smp_Node* next_skip_children() const;
    Smp_Node* prev() const;
    Smp_Node* last_descendant() const;
    // The successor as an expanded tree view shows it.
    Smp_Node* next_visible() const;
    Smp_Node* first_sibling() const;
    Smp_Node* last_sibling() const;
    int child_count() const;

    // Insertion of an unlinked node; each returns the inserted node.
    Smp_Node* insert_first_child(Smp_Node* node);
    // Siblings chained after the node come with it.
    Smp_Node* add_child(Smp_Node* node);
    Smp_Node* insert_before(Smp_Node* node);
    Smp_Node* insert_after(Smp_Node* node);
    Smp_Node* insert_first_sibling(Smp_Node* node) { return first_sibling()->insert_before(node); }
    Smp_Node* insert_last_sibling(Smp_Node* node) { return last_sibling()->insert_after(node); }
    // By Smp_Insert_Mode; other modes do nothing and return null.
    Smp_Node* insert(Smp_Node* node, int mode);
    Smp_Node* move(Smp_Node* node, int mode);

    // Detaches the node with its subtree (which keeps its inner links).
    void unlink();
    void delete_children();
    // Takes the children of other: appended in order, or each made the first
    // child (so their order ends up reversed).
    void adopt_children(Smp_Node* other, bool as_last);
    // Puts other in this node's place, children included; this node is
    // unlinked, not deleted.
    void replace_with(Smp_Node* other);

    void set_hidden(bool on) { set_flag(flag_hidden, on); }
    bool is_hidden() const { return (flags_ & flag_hidden) != 0; }
    void set_children_hidden(bool on) { set_flag(flag_children_hidden, on); }
    bool children_hidden() const { return (flags_ & flag_children_hidden) != 0; }
    void set_marked(bool on) { set_flag(flag_marked, on); }
    bool is_marked() const { return (flags_ & flag_marked) != 0; }
    // The edit mark in bits 6 and 7: 0 as read from the file, 1 added, 3 changed.
    int edit_mark() const { return flags_ >> 6; }
    void set_edit_mark(int mark) {
        flags_ = static_cast<std::uint8_t>((flags_ & 0x3fu) | static_cast<unsigned>((mark & 3) << 6));
    }
    void set_check_bits(int state) { flags_ = static_cast<std::uint8_t>((flags_ & ~3u) | (state & 3)); }
    // The check state of the subtree, computed bottom-up and stored in each node.
    int update_check_state();

private:
    friend class Smp_Tree;
    static constexpr std::uint8_t flag_hidden = 4;
    static constexpr std::uint8_t flag_children_hidden = 8;
    static constexpr std::uint8_t flag_expanded = 16;
    static constexpr std::uint8_t flag_marked = 32;

    void set_flag(std::uint8_t bit, bool on) {
        flags_ = static_cast<std::uint8_t>(on ? (flags_ | bit) : (flags_ & ~bit));
    }
    void relink_children(Smp_Node* const* nodes, std::size_t count);
    // Adds the subtree's nodes to the count of the tree it now hangs in; nothing for none.
    void count_into(Smp_Tree* tree);
    // The tree a top node hangs in; null for a child or an unlinked node.
    Smp_Tree* top_tree() const {
        return (up_ & tree_tag) != 0 ? reinterpret_cast<Smp_Tree*>(up_ & ~tree_tag) : nullptr;
    }

    // A model holds its nodes by the hundred thousand, so a node keeps four links, not six, and no
    // depth: the parent, or for a top node the tree it hangs in (tagged in the lowest bit); the
    // first child, whose prev_ is the last child (the back link that makes appending cheap); the
    // siblings. A top-level list of siblings has no back link. A node finds its tree through its
    // top node and its depth by counting its ancestors.
    static constexpr std::uintptr_t tree_tag = 1;
    std::uintptr_t up_ = 0;
    Smp_Node* first_child_ = nullptr;
    Smp_Node* prev_ = nullptr;
    Smp_Node* next_ = nullptr;
    std::uint8_t flags_ = 0;
};

class Smp_Tree {
public:
    Smp_Tree() = default;
    Smp_Tree(const Smp_Tree&) = delete;
    Smp_Tree& operator=(const Smp_Tree&) = delete;
    virtual ~Smp_Tree();

    // Appends an unlinked node (with its subtree) as the last top-level node.
    Smp_Node* add(Smp_Node* node);
    Smp_Node* add_first(Smp_Node* node);
    // The tree must not be empty.
    Smp_Node* last_root() const;
    void clear();
    void recount();
    void sort(Smp_Node::Compare compare);
    // While updates are open, unlinking does not adjust the count; the last
    // end_update recounts.
    void begin_update() { ++update_counter_; }
    void end_update();

    std::uint32_t count() const { return count_; }
    Smp_Node* first() const { return first_; }
    int update_counter() const { return update_counter_; }

private:
    friend class Smp_Node;
    std::uint32_t count_ = 0;
    Smp_Node* first_ = nullptr;
    int update_counter_ = 0;
};

// Keeps an update of the tree open while it lives, so that it ends on every way out (an
// exception included).
class Smp_Tree_Update {
public:
    explicit Smp_Tree_Update(Smp_Tree& tree) : tree_(tree) { tree_.begin_update(); }
    ~Smp_Tree_Update() { tree_.end_update(); }
    Smp_Tree_Update(const Smp_Tree_Update&) = delete;
    Smp_Tree_Update& operator=(const Smp_Tree_Update&) = delete;

private:
    Smp_Tree& tree_;
};

// Walks the subtree below a node and returns the nodes the filter accepts.
template <typename T, typename U = T> class Smp_Node_Iterator {
public:
    virtual ~Smp_Node_Iterator() = default;
    virtual bool accept(const T& node) const {
        (void)node;
        return true;
    }
    // With whole_level set the walk goes on over the later siblings of the start
    // and their subtrees, stopping only above the start depth.
    void set_whole_level(bool on) { whole_level_ = on; }

    // From the first child of node; null when it has none or none is accepted.
    T* first(T* node) {
        start_depth_ = node->depth();
        current_ = static_cast<T*>(node->first_child());
        return skip_rejected();
    }
    // From the node itself.
    T* first_from(T* node) {
        start_depth_ = node->depth();
        current_ = node;
        if (current_ != nullptr && !accept(*current_)) return next();
        return current_;
    }
    T* next() {
        step();
        return skip_rejected();
    }

private:
    void step() {
        if (current_ == nullptr) return;
        Smp_Node* n = current_->next();
        if (n != nullptr && (whole_level_ ? n->depth() < start_depth_ : n->depth() <= start_depth_))
            n = nullptr;
        current_ = static_cast<T*>(n);
    }
    T* skip_rejected() {
        while (current_ != nullptr && !accept(*current_))
            step();
        return current_;
    }

    T* current_ = nullptr;
    int start_depth_ = 0;
    std::uint8_t whole_level_ = 0;
};
