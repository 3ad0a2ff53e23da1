/*
 * Builds the rows of the layer tree, which link to model tree nodes or stand for entities without
 * one, and keeps which rows are expanded across a rebuild. The constructor lays out fixed root
 * rows, and row factories supply the nodes that go below them. Names and check states are read
 * through the linked node where there is one. Expanded rows are saved as paths of name and ordinal
 * rather than as pointers, so they can be found again among newly made rows.
 */
#include "trees/lay_tree.h"

#include "core/Kv_localization.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "step/generated/ifc_entity_types.h"
#include "step/ifc_type_captions.h"

#include <cwctype>
#include <map>
#include <unordered_map>
#include <utility>

Lay_Tree_Node::Lay_Tree_Node(int16_t node_kind) : kind(node_kind) {
    set_check_bits(check_checked);
}

// The caller owns the new row, while the model node is only borrowed. Check and expanded state are
// copied once here; check_state later reads the model node afresh.
Lay_Tree_Node* Lay_Tree_Node::for_tree_node(Ifc_Tree_Node* node) {
    auto* lay = new Lay_Tree_Node();
    if (node == nullptr) return lay;
    lay->tree_node = node;
    lay->kind = node->type_code;
    lay->set_check_bits(node->is_active() ? check_checked : check_unchecked);
    lay->set_expanded(node->is_expanded());
    return lay;
}

Lay_Tree_Node* Lay_Tree_Node::for_entity(Ifc_Node* entity) {
    if (entity == nullptr) return new Lay_Tree_Node();
    // A product knows its own node: the table is by the file's numbers, which the entity's id
    // (compacted when the model was opened, or read from the cache) need not be.
    if (auto* product = dynamic_cast<Ifc_Product*>(entity);
        product != nullptr && product->tree_node != nullptr) {
        Lay_Tree_Node* lay = for_tree_node(product->tree_node);
        lay->object = entity;
        return lay;
    }
    Ifc_Tree_Node* node = node_table_lookup(static_cast<uint32_t>(entity->id));
    // A node of the same id that shows another entity (a renumbered model) is not this entity's.
    if (node != nullptr && (node->entity == nullptr || node->entity == entity)) {
        // The found node is tied to the entity before registration: number, entity and type are
        // set, and the product gets its back link only if it had none. The next call for the same
        // product then takes the shorter way above.
        node->step_id = static_cast<uint32_t>(entity->id);
        node->entity = entity;
        node->type_code = entity->type_code;
        if (auto* product = dynamic_cast<Ifc_Product*>(entity);
            product != nullptr && product->tree_node == nullptr)
            product->tree_node = node;
        register_tree_node(node);
        Lay_Tree_Node* lay = for_tree_node(node);
        lay->object = entity;
        return lay;
    }
    // With no node to ask, name and description are copied into the row and the entity is kept in
    // object.
    auto* lay = new Lay_Tree_Node(entity->type_code);
    lay->text = UnicodeString(entity->get_name());
    lay->description = UnicodeString(entity->get_description());
    lay->object = entity;
    return lay;
}

Lay_Tree_Node::~Lay_Tree_Node() {
    // A system or zone node may have been handed a node of its own; the nodes of the model tree
    // are the model's, whatever the kind. The children go with the base class.
    if (owns_tree_node_) delete tree_node;
}

void Lay_Tree_Node::adopt_tree_node(std::unique_ptr<Ifc_Tree_Node> node) {
    // Only a node adopted earlier is deleted; a borrowed one is just let go. Adopting null leaves
    // the row without a node and keeps its kind.
    if (owns_tree_node_) delete tree_node;
    tree_node = node.release();
    owns_tree_node_ = tree_node != nullptr;
    if (tree_node != nullptr) kind = tree_node->type_code;
}

int Lay_Tree_Node::check_state() const {
    if (tree_node == nullptr || tree_node->get_product() == nullptr) return check_none;
    // Openings get no check box unless the settings treat them as normal objects, even though they
    // have a product.
    if (tree_node->is_opening() && !tree_node_settings.treat_openings_as_normal_objects) return check_none;
    return tree_node->is_active() ? check_checked : check_unchecked;
}

UnicodeString Lay_Tree_Node::get_name() const {
    // The row's own text wins, so the fixed captions set by the tree are shown. A linked node then
    // answers even if its name is empty; the entity is asked only without a node, and the type
    // caption comes last.
    if (!text.is_empty()) return text;
    if (tree_node != nullptr) return UnicodeString(tree_node->get_name());
    if (object != nullptr && object->get_name() != nullptr) return UnicodeString(object->get_name());
    return ifc_type_caption(kind);
}

UnicodeString Lay_Tree_Node::get_description() const {
    if (!description.is_empty()) return description;
    if (tree_node != nullptr) return UnicodeString(tree_node->get_description());
    if (object != nullptr) return UnicodeString(object->get_description());
    return {};
}

Lay_Tree_Node* Lay_Tree_Node::find_by_product(const Ifc_Node* product) const {
    // The walk goes through the tree in display order and stops at the first row that is not
    // deeper than this one, which is the end of the subtree. This row itself is not tested.
    for (Smp_Node* n = next(); n != nullptr && n->depth() > depth(); n = n->next()) {
        auto* lay = static_cast<Lay_Tree_Node*>(n);
        if (lay->tree_node != nullptr && lay->tree_node->get_product() == product) return lay;
    }
    return nullptr;
}

namespace {

Lay_Tree_Node* fixed_node(int16_t kind, bool expanded) {
    auto* node = new Lay_Tree_Node(kind);
    node->set_expanded(expanded);
    return node;
}

} // namespace

Lay_Tree::Lay_Tree() {
    // The order of the add calls is the order of the rows, and group_container must exist before
    // its four children are added.
    types_root = static_cast<Lay_Tree_Node*>(add(fixed_node(KV_Typy, true)));
    storeys_root = static_cast<Lay_Tree_Node*>(add(fixed_node(KV_Pietra, false)));
    group_container = static_cast<Lay_Tree_Node*>(add(fixed_node(0, false)));
    layers_root = static_cast<Lay_Tree_Node*>(group_container->add_child(fixed_node(KV_Layers, true)));
    systems_root = static_cast<Lay_Tree_Node*>(group_container->add_child(fixed_node(KV_Systems, false)));
    zones_root = static_cast<Lay_Tree_Node*>(group_container->add_child(fixed_node(KV_Zones, false)));
    groups_root = static_cast<Lay_Tree_Node*>(group_container->add_child(fixed_node(KV_Groups, false)));
    classifications_root = static_cast<Lay_Tree_Node*>(add(fixed_node(KV_Classifications, true)));
    // The associations branch is held by its own pointer instead of being added to the tree, so
    // its two child roots live as long as that node does.
    associations.reset(fixed_node(KV_Associations, false));
    associations->text = kv_translate("txt_associations", u"Associations");
    documents_root = static_cast<Lay_Tree_Node*>(associations->add_child(fixed_node(KV_Documents, true)));
    documents_root->text = kv_translate("txt_documents", u"Documents");
    approvals_root = static_cast<Lay_Tree_Node*>(associations->add_child(fixed_node(KV_Approvals, true)));
    approvals_root->text = kv_translate("txt_approvals", u"Approvals");
}

Lay_Tree::~Lay_Tree() {
    // The linked nodes go with the tree's own destructor; the associations node is in no tree.
    clear();
}

Lay_Tree_Node* Lay_Tree::find_group_root(int kind) const {
    // Only the direct children of the group container are searched, so the kinds of the other
    // roots give null.
    for (Lay_Tree_Node* c = group_container->first_lay_child(); c != nullptr; c = c->next_lay_sibling())
        if (c->kind == kind) return c;
    return nullptr;
}

int Lay_Tree::group_member_count() const {
    // Layers are left out of the count although their root shares the container.
    return systems_root->child_count() + zones_root->child_count() + groups_root->child_count();
}

// Orders digit runs by value and other characters without regard to case, so "Level 9" comes
// before "Level 10". The result is -1, 0 or 1, and 0 does not mean identical text: "A07" and "a7"
// compare equal.
int natural_compare(const UnicodeString& a, const UnicodeString& b) {
    const std::u16string& x = a.str();
    const std::u16string& y = b.str();
    std::size_t i = 0;
    std::size_t j = 0;
    const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    while (i < x.size() && j < y.size()) {
        if (digit(x[i]) && digit(y[j])) {
            // Leading zeros do not count; then the longer run is the larger number.
            while (i < x.size() && x[i] == u'0')
                ++i;
            while (j < y.size() && y[j] == u'0')
                ++j;
            std::size_t ei = i;
            std::size_t ej = j;
            while (ei < x.size() && digit(x[ei]))
                ++ei;
            while (ej < y.size() && digit(y[ej]))
                ++ej;
            // Without leading zeros a longer run is a larger number, so values too long for an
            // integer type still compare correctly. For 9 against 10 the lengths 1 and 2 decide; 0
            // against 00 leaves two empty runs, which are equal.
            if (ei - i != ej - j) return ei - i < ej - j ? -1 : 1;
            // Equal lengths let the first differing digit decide. If none differs, both indices
            // stand just behind their runs and the main loop goes on from there.
            for (; i < ei; ++i, ++j)
                if (x[i] != y[j]) return x[i] < y[j] ? -1 : 1;
            continue;
        }
        const auto cx = std::towlower(static_cast<wint_t>(x[i]));
        const auto cy = std::towlower(static_cast<wint_t>(y[j]));
        if (cx != cy) return cx < cy ? -1 : 1;
        ++i;
        ++j;
    }
    // One text is used up here, and the one with characters left is the larger: "Wall" comes
    // before "Wall 1".
    if (i < x.size()) return 1;
    if (j < y.size()) return -1;
    return 0;
}

namespace {

struct Named_Child {
    Smp_Node* node;
    Lay_Row_Step step;
    // By its shown name, for a row named by its key; empty name for none.
    Lay_Row_Step shown;
};

// The children of parent that have children of their own, in order, each with its name and its
// place among the children of that name; nothing is named when no child has children.
std::vector<Named_Child> parent_rows_of(const Smp_Node& parent) {
    std::vector<Named_Child> rows;
    bool any = false;
    // This first look avoids building names for a level of leaves only, since just rows with
    // children can matter.
    for (const Smp_Node* c = parent.first_child(); c != nullptr && !any; c = c->next_sibling())
        any = c->first_child() != nullptr;
    if (!any) return rows;
    std::unordered_map<std::u16string, std::uint32_t> seen, seen_shown;
    for (Smp_Node* c = parent.first_child(); c != nullptr; c = c->next_sibling()) {
        const auto* row = static_cast<const Lay_Tree_Node*>(c);
        std::u16string shown = row->get_name().str();
        // The ordinal counts earlier siblings with the same name from 0. Shown names and keys are
        // counted separately because each can repeat on its own.
        const std::uint32_t shown_ordinal = seen_shown[shown]++;
        std::u16string name = row->row_key.empty() ? shown : row->row_key;
        const std::uint32_t ordinal = seen[name]++;
        // Leaves are dropped only after they were counted. If a leaf "A" stands before a parent
        // "A", the parent has ordinal 1, not 0.
        if (c->first_child() == nullptr) continue;
        Named_Child child{c, {std::move(name), ordinal}, {}};
        if (!row->row_key.empty()) child.shown = {std::move(shown), shown_ordinal};
        rows.push_back(std::move(child));
    }
    return rows;
}

} // namespace

// Collects paths in display order with a stack of its own instead of recursion. A collapsed row is
// still searched below, so expanded rows hidden inside it are kept as well.
std::vector<Lay_Row_Path> expanded_rows_below(const Lay_Tree_Node& root) {
    std::vector<Lay_Row_Path> expanded;
    struct Pending {
        Smp_Node* node;
        Lay_Row_Path path;
    };
    std::vector<Pending> stack;
    const auto push_children = [&stack](const Smp_Node& parent, const Lay_Row_Path& above) {
        std::vector<Named_Child> rows = parent_rows_of(parent);
        // Children are pushed last to first, so the first child is popped first and its whole
        // subtree comes before its next sibling.
        for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
            Lay_Row_Path path = above;
            path.push_back(std::move(row->step));
            stack.push_back({row->node, std::move(path)});
        }
    };
    push_children(root, {});
    while (!stack.empty()) {
        Pending row = std::move(stack.back());
        stack.pop_back();
        if (row.node->is_expanded()) expanded.push_back(row.path);
        push_children(*row.node, row.path);
    }
    return expanded;
}

// Looks each path up step by step from root and expands only the row at its end; the rows on the
// way need paths of their own. Levels are indexed once per parent and reused, so the rows must not
// be added, removed or renamed during the call.
void expand_rows_below(Lay_Tree_Node& root, const std::vector<Lay_Row_Path>& rows) {
    using Step_Key = std::pair<std::u16string_view, std::uint32_t>;
    // The keys in by_step are views into the names held by rows, so rows must stay unchanged once
    // by_step is filled. Map elements keep their address when more levels are added, which keeps
    // the returned references valid.
    struct Level {
        std::vector<Named_Child> rows;
        std::map<Step_Key, Smp_Node*> by_step;
    };
    std::unordered_map<const Smp_Node*, Level> levels;
    const auto level_of = [&levels](const Smp_Node& parent) -> const Level& {
        auto [at, made] = levels.try_emplace(&parent);
        if (made) {
            at->second.rows = parent_rows_of(parent);
            // A step may match by key or by shown name, so a path that carries a row's shown name
            // can still find it after the row has a key. Since emplace keeps an existing element,
            // the first entry for a step wins.
            for (const Named_Child& row : at->second.rows)
                at->second.by_step.emplace(Step_Key{row.step.name, row.step.ordinal}, row.node);
            // After every key: a shown name never takes the place of a row's own key.
            for (const Named_Child& row : at->second.rows)
                if (!row.shown.name.empty())
                    at->second.by_step.emplace(Step_Key{row.shown.name, row.shown.ordinal}, row.node);
        }
        return at->second;
    };
    for (const Lay_Row_Path& path : rows) {
        Smp_Node* node = &root;
        for (const Lay_Row_Step& step : path) {
            const Level& level = level_of(*node);
            const auto found = level.by_step.find(Step_Key{step.name, step.ordinal});
            // A step without a match abandons this path only, and the remaining paths are still
            // applied. An empty path ends at root, which is left as it is.
            node = found != level.by_step.end() ? found->second : nullptr;
            if (node == nullptr) break;
        }
        if (node != nullptr && node != &root) node->set_expanded(true);
    }
}
