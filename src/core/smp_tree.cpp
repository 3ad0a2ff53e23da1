#include "core/smp_tree.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <vector>

static_assert(alignof(Smp_Tree) >= 2, "a tree's address leaves its lowest bit free for the tag");

Smp_Node::~Smp_Node() {
    delete_children();
    unlink();
}

void Smp_Node::relink_children(Smp_Node* const* nodes, std::size_t count) {
    Smp_Node* before = nodes[count - 1];
    for (std::size_t i = 0; i < count; ++i) {
        Smp_Node* n = nodes[i];
        n->prev_ = before;
        if (i > 0) before->next_ = n;
        before = n;
    }
    first_child_ = nodes[0];
    nodes[count - 1]->next_ = nullptr;
}

void Smp_Node::reorder_children(Smp_Node* const* nodes, std::size_t count) {
    assert(count > 0 && count == static_cast<std::size_t>(child_count()));
    relink_children(nodes, count);
}

Smp_Node* Smp_Node::prev_sibling() const {
    const Smp_Node* p = parent();
    return p != nullptr && p->first_child_ == this ? nullptr : prev_;
}

int Smp_Node::depth() const {
    int d = 0;
    for (const Smp_Node* p = parent(); p != nullptr; p = p->parent())
        ++d;
    return d;
}

Smp_Tree* Smp_Node::tree() const {
    const Smp_Node* n = this;
    while (const Smp_Node* p = n->parent())
        n = p;
    return n->top_tree();
}

void Smp_Node::sort_children(Compare compare, bool recursive) {
    if (compare == nullptr || first_child_ == nullptr) return;
    if (first_child_->next_ == nullptr) {
        if (recursive) first_child_->sort_children(compare, recursive);
        return;
    }
    std::vector<Smp_Node*> nodes;
    for (Smp_Node* c = first_child_; c != nullptr; c = c->next_) {
        if (recursive && c->first_child_ != nullptr) c->sort_children(compare, recursive);
        nodes.push_back(c);
    }
    std::qsort(nodes.data(), nodes.size(), sizeof(Smp_Node*), compare);
    relink_children(nodes.data(), nodes.size());
}

void Smp_Node::stable_sort_children(const std::function<bool(const Smp_Node&, const Smp_Node&)>& less,
                                    bool recursive) {
    if (!less || first_child_ == nullptr) return;
    std::vector<Smp_Node*> nodes;
    for (Smp_Node* c = first_child_; c != nullptr; c = c->next_) {
        if (recursive && c->first_child_ != nullptr) c->stable_sort_children(less, recursive);
        nodes.push_back(c);
    }
    std::stable_sort(nodes.begin(), nodes.end(), [&](Smp_Node* a, Smp_Node* b) { return less(*a, *b); });
    relink_children(nodes.data(), nodes.size());
}

Smp_Node* Smp_Node::clone(const Clone_Callback&) const {
    return nullptr;
}

Smp_Node* Smp_Node::clone_tree(const Clone_Callback& callback) const {
    Smp_Node* copy = clone(callback);
    // Without a copy of this node there is nothing to hang the children's copies
    // on; cloning them anyway would report copies that are then thrown away.
    if (copy == nullptr) return nullptr;
    if (callback) callback(*this, *copy);
    for (const Smp_Node* c = first_child_; c != nullptr; c = c->next_) {
        Smp_Node* child_copy = c->clone_tree(callback);
        if (child_copy != nullptr) copy->add_child(child_copy);
    }
    return copy;
}

Smp_Node* Smp_Node::next() const {
    return first_child_ != nullptr ? first_child_ : next_skip_children();
}

Smp_Node* Smp_Node::next_skip_children() const {
    for (const Smp_Node* n = this; n != nullptr; n = n->parent())
        if (n->next_ != nullptr) return n->next_;
    return nullptr;
}

Smp_Node* Smp_Node::prev() const {
    const Smp_Node* before = prev_sibling();
    return before != nullptr ? before->last_descendant() : parent();
}

Smp_Node* Smp_Node::last_descendant() const {
    const Smp_Node* n = this;
    while (n->first_child_ != nullptr)
        n = n->first_child_->prev_;
    return const_cast<Smp_Node*>(n);
}

Smp_Node* Smp_Node::next_visible() const {
    Smp_Node* r;
    if (children_hidden())
        r = next_skip_children();
    else if (is_expanded())
        r = next();
    else
        r = next_skip_children();
    while (r != nullptr && r->is_hidden())
        r = r->next_skip_children();
    return r;
}

Smp_Node* Smp_Node::first_sibling() const {
    if (const Smp_Node* p = parent()) return p->first_child_;
    const Smp_Node* n = this;
    while (n->prev_ != nullptr)
        n = n->prev_;
    return const_cast<Smp_Node*>(n);
}

Smp_Node* Smp_Node::last_sibling() const {
    if (const Smp_Node* p = parent()) return p->last_child();
    const Smp_Node* n = this;
    while (n->next_ != nullptr)
        n = n->next_;
    return const_cast<Smp_Node*>(n);
}

int Smp_Node::child_count() const {
    int n = 0;
    for (const Smp_Node* c = first_child_; c != nullptr; c = c->next_)
        ++n;
    return n;
}

Smp_Node* Smp_Node::insert_first_child(Smp_Node* node) {
    if (first_child_ != nullptr) return first_child_->insert_before(node);
    first_child_ = node;
    node->up_ = reinterpret_cast<std::uintptr_t>(this);
    node->prev_ = node;
    node->next_ = nullptr;
    node->count_into(tree());
    return node;
}

Smp_Node* Smp_Node::add_child(Smp_Node* node) {
    if (first_child_ != nullptr) {
        first_child_->prev_->next_ = node;
        node->prev_ = first_child_->prev_;
    } else {
        first_child_ = node;
    }
    Smp_Tree* in = tree();
    Smp_Node* last = node;
    for (Smp_Node* n = node; n != nullptr; n = n->next_) {
        n->up_ = reinterpret_cast<std::uintptr_t>(this);
        n->count_into(in);
        last = n;
    }
    first_child_->prev_ = last;
    return node;
}

Smp_Node* Smp_Node::insert_before(Smp_Node* node) {
    Smp_Node* p = parent();
    Smp_Tree* top = top_tree();
    node->up_ = up_;
    // Before a first child, node takes over the back link to the last.
    node->prev_ = prev_;
    node->next_ = this;
    if (p != nullptr && p->first_child_ == this)
        p->first_child_ = node;
    else if (prev_ != nullptr)
        prev_->next_ = node;
    else if (top != nullptr && top->first_ == this)
        top->first_ = node;
    prev_ = node;
    node->count_into(p != nullptr ? p->tree() : top);
    return node;
}

Smp_Node* Smp_Node::insert_after(Smp_Node* node) {
    Smp_Node* p = parent();
    node->up_ = up_;
    node->prev_ = this;
    node->next_ = next_;
    if (next_ != nullptr)
        next_->prev_ = node;
    else if (p != nullptr)
        p->first_child_->prev_ = node;
    next_ = node;
    node->count_into(p != nullptr ? p->tree() : top_tree());
    return node;
}

Smp_Node* Smp_Node::insert(Smp_Node* node, int mode) {
    switch (mode) {
    case insert_into_tree:
        if (Smp_Tree* in = tree()) return in->add(node);
        return nullptr;
    case insert_as_first_child:
        return insert_first_child(node);
    case insert_as_last_child:
        return add_child(node);
    case insert_as_previous:
        return insert_before(node);
    case insert_as_next:
        return insert_after(node);
    case insert_as_first_sibling:
        return insert_first_sibling(node);
    case insert_as_last_sibling:
        return insert_last_sibling(node);
    default:
        return nullptr;
    }
}

Smp_Node* Smp_Node::move(Smp_Node* node, int mode) {
    // An unknown mode must not unlink the node: it would drop out of its tree
    // and be lost.
    if (mode < insert_into_tree || mode > insert_as_last_sibling) return nullptr;
    node->unlink();
    return insert(node, mode);
}

// Only a subtree placed into a tree is walked: one placed under an unlinked node (as trees are
// built) costs nothing, in pre-order without recursion, the count added once at the end.
void Smp_Node::count_into(Smp_Tree* tree) {
    if (tree == nullptr) return;
    std::uint32_t visited = 0;
    Smp_Node* n = this;
    for (;;) {
        ++visited;
        if (n->first_child_ != nullptr) {
            n = n->first_child_;
            continue;
        }
        while (n != this && n->next_ == nullptr)
            n = n->parent();
        if (n == this) break;
        n = n->next_;
    }
    tree->count_ += visited;
}

namespace {

// The node and its descendants, walked in pre-order without recursion.
std::uint32_t subtree_size(const Smp_Node* top) {
    std::uint32_t visited = 0;
    const Smp_Node* n = top;
    for (;;) {
        ++visited;
        if (n->first_child() != nullptr) {
            n = n->first_child();
            continue;
        }
        while (n != top && n->next_sibling() == nullptr)
            n = n->parent();
        if (n == top) break;
        n = n->next_sibling();
    }
    return visited;
}

} // namespace

void Smp_Node::unlink() {
    Smp_Node* p = parent();
    Smp_Tree* tree = p != nullptr ? p->tree() : top_tree();
    if (p != nullptr) {
        // The first child's back link passes to the next; a last child's predecessor becomes it.
        if (p->first_child_ == this)
            p->first_child_ = next_;
        else
            prev_->next_ = next_;
        if (next_ != nullptr)
            next_->prev_ = prev_;
        else if (p->first_child_ != nullptr)
            p->first_child_->prev_ = prev_;
    } else {
        if (prev_ != nullptr)
            prev_->next_ = next_;
        else if (tree != nullptr && tree->first_ == this)
            tree->first_ = next_;
        if (next_ != nullptr) next_->prev_ = prev_;
    }
    up_ = 0;
    prev_ = next_ = nullptr;
    if (tree != nullptr && tree->update_counter_ == 0) {
        // The subtree leaving is counted, as count_into counts one that comes: a recount of the
        // whole tree made unlinking each of many branches (one product listed hundreds of
        // thousands of times, each of its second nodes moving its children) take the square of
        // the tree's size.
        const std::uint32_t leaving = subtree_size(this);
        tree->count_ = tree->count_ > leaving ? tree->count_ - leaving : 0;
    }
}

// A node's deletion deletes its children inside its own, so a deep subtree nests one deletion a
// level and a chain from a hostile file (hundreds of thousands of levels) overflowed the stack.
// Below this many nested deletions each child is deleted with its subtree; deeper, each child's
// children are first lifted into the list after it, so that the child is deleted alone and nothing
// nests further. The lifted nodes keep their subtrees and come before the child's later siblings:
// the nodes' own destructors run in the same order (each node, then its subtree), only a child
// has left its children when its own runs.
static constexpr int max_nested_deletions = 64;

void Smp_Node::delete_children() {
    if (first_child_ == nullptr) return;
    static thread_local int nested = 0;
    if (nested < max_nested_deletions) {
        ++nested;
        while (first_child_ != nullptr)
            delete first_child_;
        --nested;
        return;
    }
    while (Smp_Node* c = first_child_) {
        if (Smp_Node* first = c->first_child_) {
            // c's children become this node's, between c and its next sibling; the nodes stay in
            // the same tree, so its count does not change.
            Smp_Node* last = first->prev_;
            for (Smp_Node* g = first; g != nullptr; g = g->next_)
                g->up_ = reinterpret_cast<std::uintptr_t>(this);
            last->next_ = c->next_;
            if (c->next_ != nullptr)
                c->next_->prev_ = last;
            else
                first_child_->prev_ = last;
            c->next_ = first;
            first->prev_ = c;
            c->first_child_ = nullptr;
        }
        delete c;
    }
}

void Smp_Node::adopt_children(Smp_Node* other, bool as_last) {
    while (Smp_Node* c = other->first_child_) {
        c->unlink();
        if (as_last)
            add_child(c);
        else
            insert_first_child(c);
    }
}

void Smp_Node::replace_with(Smp_Node* other) {
    other->adopt_children(this, true);
    move(other, insert_as_next);
    unlink();
}

int Smp_Node::update_check_state() {
    int result = check_none;
    auto merge = [&result](int v) {
        if (v == check_none) return;
        if (result == check_none)
            result = v;
        else if (v != result)
            result = check_mixed;
    };
    for (Smp_Node* c = first_child_; c != nullptr; c = c->next_)
        merge(c->update_check_state());
    merge(check_state());
    set_check_bits(result);
    return result;
}

Smp_Tree::~Smp_Tree() {
    update_counter_ = 1;
    clear();
}

Smp_Node* Smp_Tree::add(Smp_Node* node) {
    if (first_ == nullptr) {
        first_ = node;
        node->up_ = reinterpret_cast<std::uintptr_t>(this) | Smp_Node::tree_tag;
        node->prev_ = node->next_ = nullptr;
        node->count_into(this);
        return node;
    }
    return last_root()->insert_after(node);
}

Smp_Node* Smp_Tree::add_first(Smp_Node* node) {
    if (first_ == nullptr) return add(node);
    return first_->insert_before(node);
}

Smp_Node* Smp_Tree::last_root() const {
    return first_->last_sibling();
}

void Smp_Tree::clear() {
    while (first_ != nullptr)
        delete first_;
}

void Smp_Tree::recount() {
    std::uint32_t n = 0;
    for (Smp_Node* p = first_; p != nullptr; p = p->next())
        ++n;
    count_ = n;
}

void Smp_Tree::sort(Smp_Node::Compare compare) {
    for (Smp_Node* p = first_; p != nullptr; p = p->next_sibling())
        p->sort_children(compare, true);
}

void Smp_Tree::end_update() {
    if (update_counter_ > 0) --update_counter_;
    if (update_counter_ == 0) recount();
}
