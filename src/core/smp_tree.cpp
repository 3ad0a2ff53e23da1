#include "core/smp_tree.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

Smp_Node::~Smp_Node() {
    delete_children();
    unlink();
}

void Smp_Node::relink_children(Smp_Node** nodes, std::size_t count) {
    Smp_Node* before = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        Smp_Node* n = nodes[i];
        n->prev_ = before;
        if (before != nullptr) before->next_ = n;
        before = n;
    }
    first_child_ = nodes[0];
    last_child_ = nodes[count - 1];
    last_child_->next_ = nullptr;
}

void Smp_Node::sort_children(Compare compare, bool recursive) {
    if (compare == nullptr || first_child_ == nullptr) return;
    if (first_child_ == last_child_) {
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
    for (const Smp_Node* n = this; n != nullptr; n = n->parent_)
        if (n->next_ != nullptr) return n->next_;
    return nullptr;
}

Smp_Node* Smp_Node::prev() const {
    return prev_ != nullptr ? prev_->last_descendant() : parent_;
}

Smp_Node* Smp_Node::last_descendant() const {
    const Smp_Node* n = this;
    while (n->last_child_ != nullptr)
        n = n->last_child_;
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
    if (parent_ != nullptr) return parent_->first_child_;
    const Smp_Node* n = this;
    while (n->prev_ != nullptr)
        n = n->prev_;
    return const_cast<Smp_Node*>(n);
}

Smp_Node* Smp_Node::last_sibling() const {
    if (parent_ != nullptr) return parent_->last_child_;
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
    first_child_ = last_child_ = node;
    node->parent_ = this;
    node->prev_ = node->next_ = nullptr;
    node->set_depth_and_tree(static_cast<std::uint16_t>(depth_ + 1), tree_);
    return node;
}

Smp_Node* Smp_Node::add_child(Smp_Node* node) {
    if (last_child_ != nullptr) {
        last_child_->next_ = node;
        node->prev_ = last_child_;
    } else {
        first_child_ = node;
        node->prev_ = nullptr;
    }
    Smp_Node* last = node;
    for (Smp_Node* n = node; n != nullptr; n = n->next_) {
        n->parent_ = this;
        n->set_depth_and_tree(static_cast<std::uint16_t>(depth_ + 1), tree_);
        last = n;
    }
    last_child_ = last;
    return node;
}

Smp_Node* Smp_Node::insert_before(Smp_Node* node) {
    node->parent_ = parent_;
    node->prev_ = prev_;
    node->next_ = this;
    if (prev_ != nullptr)
        prev_->next_ = node;
    else if (parent_ != nullptr)
        parent_->first_child_ = node;
    else if (tree_ != nullptr && tree_->first_ == this)
        tree_->first_ = node;
    prev_ = node;
    node->set_depth_and_tree(depth_, tree_);
    return node;
}

Smp_Node* Smp_Node::insert_after(Smp_Node* node) {
    node->parent_ = parent_;
    node->prev_ = this;
    node->next_ = next_;
    if (next_ != nullptr)
        next_->prev_ = node;
    else if (parent_ != nullptr)
        parent_->last_child_ = node;
    next_ = node;
    node->set_depth_and_tree(depth_, tree_);
    return node;
}

Smp_Node* Smp_Node::insert(Smp_Node* node, int mode) {
    switch (mode) {
    case insert_into_tree:
        return tree_ != nullptr ? tree_->add(node) : nullptr;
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

// A subtree is relinked at every level it is placed under while a tree is built, so this walk
// runs often: in pre-order without recursion, the count added once at the end.
void Smp_Node::set_depth_and_tree(std::uint16_t depth, Smp_Tree* tree) {
    std::uint32_t visited = 0;
    Smp_Node* n = this;
    std::uint16_t d = depth;
    for (;;) {
        n->depth_ = d;
        n->tree_ = tree;
        ++visited;
        if (n->first_child_ != nullptr) {
            n = n->first_child_;
            d = static_cast<std::uint16_t>(d + 1);
            continue;
        }
        while (n != this && n->next_ == nullptr) {
            n = n->parent_;
            d = static_cast<std::uint16_t>(d - 1);
        }
        if (n == this) break;
        n = n->next_;
    }
    if (tree != nullptr) tree->count_ += visited;
}

void Smp_Node::unlink() {
    Smp_Tree* tree = tree_;
    if (prev_ != nullptr)
        prev_->next_ = next_;
    else if (parent_ != nullptr)
        parent_->first_child_ = next_;
    else if (tree != nullptr && tree->first_ == this)
        tree->first_ = next_;
    if (next_ != nullptr)
        next_->prev_ = prev_;
    else if (parent_ != nullptr)
        parent_->last_child_ = prev_;
    parent_ = prev_ = next_ = nullptr;
    if (tree != nullptr && tree->update_counter_ == 0) {
        if (first_child_ == nullptr) {
            if (tree->count_ > 0) --tree->count_;
        } else {
            tree->recount();
        }
    }
    set_depth_and_tree(0, nullptr);
}

void Smp_Node::delete_children() {
    while (first_child_ != nullptr)
        delete first_child_;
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
        node->parent_ = node->prev_ = node->next_ = nullptr;
        node->set_depth_and_tree(0, this);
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
