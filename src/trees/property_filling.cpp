#include "trees/property_filling.h"

#include "trees/ifc_tree.h"
#include "trees/index_runs.h"
#include "trees/lay_tree.h"
#include "trees/property_nodes.h"

#include "core/ifc_config.h"
#include "core/string_functions.h"
#include "core/strings_pool.h"
#include "model/core/ifc_entity_cast.h"
#include "model/core/ifc_profiles.h"
#include "model/geometry/ifc_representations.h"
#include "model/product/ifc_elements.h"
#include "model/product/ifc_materials.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_product_representation.h"
#include "model/product/ifc_properties.h"
#include "model/product/ifc_property_sets.h"
#include "model/product/ifc_tree_node.h"
#include "model/registry/held_rows.h"
#include "model/registry/ifc_attribute_rows.h"
#include "model/registry/ifc_entity_table.h"
#include "platform/exception.h"
#include "platform/processes.h"
#include "platform/unicode_string.h"
#include "step/generated/ifc_entity_types.h"
#include "step/ifc_type_registry.h"
#include "step/step_id_map.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <typeinfo>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

constexpr uint8_t kind_text = 3;

bool is_empty_text(const char16_t* text) {
    return text == nullptr || text[0] == u'\0';
}

bool same_text(const char16_t* a, const char16_t* b) {
    return std::u16string_view(a == nullptr ? u"" : a) == std::u16string_view(b == nullptr ? u"" : b);
}

Ifc_Tree_Node* as_node(Smp_Node* n) {
    return static_cast<Ifc_Tree_Node*>(n);
}

bool is_quantity_type(int16_t code) {
    return code == IfcQuantityArea || code == IfcQuantityCount || code == IfcQuantityLength ||
           code == IfcQuantityTime || code == IfcQuantityVolume || code == IfcQuantityWeight ||
           code == IfcQuantityNumber;
}

// Rows read alike: single values with equal values, or quantities of one type with exactly
// equal numbers. Rows of any other kind are never the same.
bool same_row_value(const Ifc_Tree_Node& a, const Ifc_Tree_Node& b) {
    if (a.entity == nullptr || b.entity == nullptr || a.entity->type_code != b.entity->type_code)
        return false;
    if (a.entity->type_code == IfcPropertySingleValue) {
        const auto* va = dynamic_cast<const Ifc_Property_Single_Value*>(a.entity);
        const auto* vb = dynamic_cast<const Ifc_Property_Single_Value*>(b.entity);
        return va != nullptr && vb != nullptr && Ifc_Value::equals(va->NominalValue, vb->NominalValue);
    }
    if (!is_quantity_type(a.entity->type_code)) return false;
    const auto* qa = dynamic_cast<const Ifc_Physical_Simple_Quantity*>(a.entity);
    const auto* qb = dynamic_cast<const Ifc_Physical_Simple_Quantity*>(b.entity);
    return qa != nullptr && qb != nullptr && qa->value == qb->value;
}

// Neighbours of one pooled Name: the second's children move into the first, which stays.
void merge_sets_of_one_name(Ifc_Tree_Node* holder) {
    sort_property_children(holder, false);
    Smp_Node* first = holder->first_child();
    while (first != nullptr && first->next_sibling() != nullptr) {
        Smp_Node* second = first->next_sibling();
        if (as_node(first)->get_name() != as_node(second)->get_name()) {
            first = second;
            continue;
        }
        while (Smp_Node* row = second->first_child()) {
            row->unlink();
            as_node(first)->add_child(as_node(row));
        }
        delete second;
    }
}

void remove_repeated_rows(Ifc_Tree_Node* set) {
    Smp_Node* row = set->first_child();
    while (row != nullptr && row->next_sibling() != nullptr) {
        Smp_Node* next = row->next_sibling();
        if (as_node(row)->get_name() == as_node(next)->get_name() &&
            same_row_value(*as_node(row), *as_node(next)))
            delete next;
        else
            row = next;
    }
}

void add_change_rows(Ifc_Tree_Node* node, uint16_t state) {
    Ifc_Specific_Property_Generator changes(node, UnicodeString(u" Changes"), changes_set_kind, false);
    constexpr uint16_t old_side =
        revision_deleted | revision_geometry_old | revision_material_old | revision_properties_old;
    constexpr uint16_t new_side =
        revision_added | revision_geometry_new | revision_material_new | revision_properties_new;
    if (state & old_side)
        changes.add_text_row(u"Revision", u"old");
    else if (state & new_side)
        changes.add_text_row(u"Revision", u"new");
    if (state & revision_deleted) changes.add_text_row(u"Type", u"deleted");
    if (state & revision_added) changes.add_text_row(u"Type", u"added");
    if (state & (revision_geometry_old | revision_geometry_new)) changes.add_text_row(u"Type", u"geometry");
    if (state & (revision_properties_old | revision_properties_new))
        changes.add_text_row(u"Type", u"property");
    if (state & (revision_material_old | revision_material_new)) changes.add_text_row(u"Type", u"material");
}

} // namespace

Property_Settings property_settings() {
    Property_Settings settings;
    if (main_config != nullptr) {
        settings.dont_read_properties = main_config->dont_read_properties;
        settings.merge_prop_sets = main_config->merge_prop_sets;
        settings.calc_loc_properties = main_config->calc_loc_properties;
        settings.remove_empty_property = main_config->remove_empty_property;
    }
    return settings;
}

Ifc_Specific_Property_Generator::Ifc_Specific_Property_Generator(Ifc_Tree_Node* owner,
                                                                 const UnicodeString& name, uint8_t kind,
                                                                 bool reuse)
    : owner_(owner), name_(name), kind_(kind) {
    if (!reuse || owner == nullptr || name.is_empty()) return;
    const Ifc_Tree_Node* holder = owner->property_node();
    if (holder == nullptr) return;
    for (Smp_Node* c = holder->first_child(); c != nullptr; c = c->next_sibling())
        if (Pooled_Text n = as_node(c)->get_name(); n != nullptr && compare_wstr(n, name.c_str()) == 0) {
            set_node_ = as_node(c);
            return;
        }
}

Ifc_Tree_Node* Ifc_Specific_Property_Generator::ensure_set() {
    if (set_node_ == nullptr) set_node_ = add_property_set_to_node(owner_, name_, kind_);
    return set_node_;
}

void Ifc_Specific_Property_Generator::add_text_row(const char16_t* row_name, const char16_t* text) {
    if (is_empty_text(text)) return;
    if (Ifc_Tree_Node* set = ensure_set()) ::add_text_row(set, row_name, text);
}

void Ifc_Specific_Property_Generator::add_unique_text_row(const char16_t* row_name, const char16_t* text) {
    if (set_node_ != nullptr) {
        for (Smp_Node* c = set_node_->first_child(); c != nullptr; c = c->next_sibling()) {
            const auto* row = dynamic_cast<const Ifc_Property_Single_Value*>(as_node(c)->entity);
            if (row != nullptr && row->NominalValue.kind == kind_text && same_text(row->Name, row_name) &&
                same_text(row->NominalValue.text, text))
                return;
        }
    }
    add_text_row(row_name, text);
}

void Ifc_Specific_Property_Generator::add_measure_row(const char16_t* row_name, double value, uint8_t kind) {
    if (Ifc_Tree_Node* set = ensure_set()) ::add_measure_row(set, row_name, value, kind);
}

void Ifc_Specific_Property_Generator::add_bool_row(const char16_t* row_name, bool value) {
    if (Ifc_Tree_Node* set = ensure_set()) ::add_bool_row(set, row_name, value ? 1 : 0);
}

namespace {

// compare_wstr_nocase with the letters A to Z folded here: property names are nearly all ASCII,
// and a call into the text library per character was most of the cost of sorting the property
// trees. Any other character is folded as compare_wstr_nocase folds it, so the order is its order.
int name_order(const char16_t* a, const char16_t* b) {
    if (a == nullptr || b == nullptr) return compare_wstr_nocase(a, b);
    for (;; ++a, ++b) {
        char16_t ca = *a, cb = *b;
        // Equal units fold alike: most names of one list share their first letters.
        if (ca == cb) {
            if (ca == 0) return 0;
            continue;
        }
        if (ca < 0x80 && cb < 0x80) {
            if (ca >= u'A' && ca <= u'Z') ca = static_cast<char16_t>(ca + 32);
            if (cb >= u'A' && cb <= u'Z') cb = static_cast<char16_t>(cb + 32);
        } else {
            ca = lower_char(ca);
            cb = lower_char(cb);
        }
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

} // namespace

int property_name_order(const char16_t* a, const char16_t* b) {
    return name_order(a, b);
}

bool property_name_less(const Smp_Node& a, const Smp_Node& b) {
    return name_order(static_cast<const Ifc_Tree_Node&>(a).get_name(),
                      static_cast<const Ifc_Tree_Node&>(b).get_name()) < 0;
}

namespace {

// One code unit as name_order folds it: lower_char folds A to Z as the ASCII branch does, and
// never folds a unit to 0.
char16_t folded_unit(char16_t c) {
    if (c < 0x80) return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
    return lower_char(c);
}

struct Named_Child {
    Pooled_Text name;
    Smp_Node* node;
};

// A child with the first eight units of its Name folded as name_order folds them, the first in
// the highest bits of head[0], 0 past the end (no unit folds to 0). Compared by head, then, where
// both Names are longer, by name_order past those units, they order as name_order orders the
// Names; folding whole Names cost more than the comparisons they spared, most Names of a list
// differing in their first letters.
struct Folded_Child {
    uint64_t head[2];
    Pooled_Text name;
    Smp_Node* node;
};

constexpr std::size_t folded_head_units = 8;

bool folded_less(const Folded_Child& a, const Folded_Child& b) {
    if (a.name == nullptr || b.name == nullptr) return a.name == nullptr && b.name != nullptr;
    if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
    if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
    // Equal heads whose last unit is 0 are Names of one length within the head, equal.
    return (a.head[1] & 0xffff) != 0 &&
           name_order(a.name + folded_head_units, b.name + folded_head_units) < 0;
}

// A child taken by the walk of one level, with the list (its parent's index) it belongs to.
struct Level_Child {
    uint32_t list;
    Smp_Node* node;
};

// What one sort's levels and lists reuse.
struct Sort_Scratch {
    std::vector<Smp_Node*> lists;      // the level's parents whose children are sorted
    std::vector<Smp_Node*> next_lists; // the parents of the level below
    std::vector<Level_Child> walking;  // the lists not yet at their ends, each at its next child
    std::vector<Level_Child> taken;    // the level's children in the order the walk took them
    std::vector<uint32_t> starts;      // where each list's children begin in level
    std::vector<uint32_t> placed;      // where each list's next child goes in level
    std::vector<Named_Child> level;    // the level's children, list after list, each in its order
    std::vector<Named_Child> children; // one list's children
    std::vector<Folded_Child> folded;
    std::vector<Smp_Node*> nodes;
};

// Every child of the lists, gathered into scratch.level list after list, each list's in the order
// it stands, and scratch.starts. The lists are walked side by side, a child of each in turn: a
// property tree's nodes are cold when it is sorted (made on other threads during the fill), and
// walking one list to its end was a wait for memory at every sibling link (some 70 % of the sort's
// samples), where walking them side by side has the next child of every list asked at once.
void gather_level(Sort_Scratch& scratch) {
    const std::size_t count = scratch.lists.size();
    // One list, as most sorts of a single set are, is gathered as it stands: nothing to walk beside
    // it, and the lists' vectors were most of such a sort's time.
    if (count == 1) {
        scratch.level.clear();
        for (Smp_Node* c = scratch.lists[0]->first_child(); c != nullptr; c = c->next_sibling())
            scratch.level.push_back({nullptr, c});
        scratch.starts.assign({0, static_cast<uint32_t>(scratch.level.size())});
        return;
    }
    scratch.walking.clear();
    scratch.taken.clear();
    scratch.starts.assign(count + 1, 0);
    for (std::size_t i = 0; i < count; ++i)
        scratch.walking.push_back({static_cast<uint32_t>(i), scratch.lists[i]->first_child()});
    while (!scratch.walking.empty()) {
        std::size_t kept = 0;
        for (const Level_Child& at : scratch.walking) {
            scratch.taken.push_back(at);
            ++scratch.starts[at.list + 1];
            if (Smp_Node* next = at.node->next_sibling()) scratch.walking[kept++] = {at.list, next};
        }
        scratch.walking.resize(kept);
    }
    for (std::size_t i = 0; i < count; ++i)
        scratch.starts[i + 1] += scratch.starts[i];
    // In the walk's order each list's children come in their own order: placed by list, they stay
    // in it.
    scratch.level.resize(scratch.taken.size());
    scratch.placed.assign(scratch.starts.begin(), scratch.starts.end() - 1);
    for (const Level_Child& child : scratch.taken)
        scratch.level[scratch.placed[child.list]++] = {nullptr, child.node};
}

// The Names of the children of the lists of more than one child, the entities each asked for
// ahead, then their Names' texts.
void name_level(Sort_Scratch& scratch) {
    const std::size_t count = scratch.lists.size();
    for (std::size_t i = 0; i < count; ++i)
        if (scratch.starts[i + 1] - scratch.starts[i] > 1)
            for (uint32_t k = scratch.starts[i]; k < scratch.starts[i + 1]; ++k)
                __builtin_prefetch(as_node(scratch.level[k].node)->entity);
    for (std::size_t i = 0; i < count; ++i)
        if (scratch.starts[i + 1] - scratch.starts[i] > 1)
            for (uint32_t k = scratch.starts[i]; k < scratch.starts[i + 1]; ++k) {
                Named_Child& child = scratch.level[k];
                child.name = as_node(child.node)->get_name();
                __builtin_prefetch(child.name);
            }
}

// Whether the children already stand in the order the sort gives. Sorting children that are in
// order changes nothing, and the property trees of a model come back to the sort many times (each
// set when its product's tree is sorted, the sets of one name again when they are merged): the
// sort was a quarter of the loading thread's time on a model of faceted B-reps with many property
// sets.
bool in_name_order(const Named_Child* children, std::size_t count) {
    for (std::size_t i = 1; i < count; ++i)
        if (name_order(children[i].name, children[i - 1].name) < 0) return false;
    return true;
}

// The gathered children stably sorted by their Names, in the order
// stable_sort_children(property_name_less) gives, each Name asked and folded once: two virtual
// calls and a fold at every comparison were most of houten kozijnen's duplicate sets stage.
void sort_gathered_children(Ifc_Tree_Node& node, Sort_Scratch& scratch) {
    scratch.folded.clear();
    for (const Named_Child& child : scratch.children) {
        Folded_Child folded{{0, 0}, child.name, child.node};
        if (const char16_t* c = child.name)
            for (std::size_t i = 0; i < folded_head_units; ++i) {
                uint64_t& word = folded.head[i / 4];
                word <<= 16;
                if (*c != 0) word |= folded_unit(*c++);
            }
        scratch.folded.push_back(folded);
    }
    std::stable_sort(scratch.folded.begin(), scratch.folded.end(), folded_less);
    scratch.nodes.clear();
    for (const Folded_Child& child : scratch.folded)
        scratch.nodes.push_back(child.node);
    node.reorder_children(scratch.nodes.data(), scratch.nodes.size());
}

// A node whose children the sort orders (and, in a recursive sort, whose subtree it goes into).
bool sortable_parent(Smp_Node* node) {
    return node->first_child() != nullptr && dynamic_cast<Ifc_Tree_Node_Not_Sortable*>(node) == nullptr;
}

// The children of every node of the list sorted by name, and with recursive their subtrees, a
// level at a time: each node's children come out as a sort of that node alone gives them (a node's
// order depends only on its own children's Names), and the nodes of a level are walked side by
// side. A node of the list is sortable_parent; each is the root of a subtree of its own.
void sort_children_by_level(Sort_Scratch& scratch, bool recursive) {
    while (!scratch.lists.empty()) {
        gather_level(scratch);
        name_level(scratch);
        for (std::size_t i = 0; i < scratch.lists.size(); ++i) {
            const Named_Child* first = scratch.level.data() + scratch.starts[i];
            const std::size_t count = scratch.starts[i + 1] - scratch.starts[i];
            if (count < 2 || in_name_order(first, count)) continue;
            scratch.children.assign(first, first + count);
            sort_gathered_children(*as_node(scratch.lists[i]), scratch);
        }
        if (!recursive) return;
        // A node without children has nothing to sort: most nodes of a property tree are its rows.
        scratch.next_lists.clear();
        for (const Named_Child& child : scratch.level)
            if (sortable_parent(child.node)) scratch.next_lists.push_back(child.node);
        scratch.lists.swap(scratch.next_lists);
    }
}

} // namespace

void sort_property_children(Ifc_Tree_Node* node, bool recursive) {
    if (node == nullptr || !sortable_parent(node)) return;
    Sort_Scratch scratch;
    scratch.lists.push_back(node);
    sort_children_by_level(scratch, recursive);
}

const char16_t* ExpandCollapsePropertySets(const Ifc_Tree_Node* node) {
    if (node == nullptr || node->entity == nullptr || !node->entity->is_property_set_definition())
        return nullptr;
    return node->entity->get_name();
}

namespace {

// Property trees sorted per job on the sorting threads, their levels walked side by side.
constexpr std::size_t trees_per_sort_job = 64;

// Sorts every property tree of the list (the roots of trees of their own, each once) on up to
// workers threads, no more than give each a job's trees. A sort only relinks the children of the
// nodes of its own trees and reads the entities' names, so trees sorted on different threads
// share nothing they change, and each comes out as on one thread.
void sort_property_trees(const std::vector<Ifc_Tree_Node*>& roots, int workers) {
    const std::size_t jobs = (roots.size() + trees_per_sort_job - 1) / trees_per_sort_job;
    const auto threads = static_cast<unsigned>(std::clamp<std::size_t>(
        roots.size() / trees_per_sort_job, 1, static_cast<std::size_t>(std::max(workers, 1))));
    for_each_in_runs(jobs, 1, 1, threads, false, [&](std::size_t job) {
        Sort_Scratch scratch;
        const std::size_t end = std::min(roots.size(), (job + 1) * trees_per_sort_job);
        for (std::size_t i = job * trees_per_sort_job; i < end; ++i)
            if (roots[i] != nullptr && sortable_parent(roots[i])) scratch.lists.push_back(roots[i]);
        sort_children_by_level(scratch, true);
    });
}

} // namespace

namespace {

// Entities per job when their rows are made on the threads, and the fewest ids a stretch of
// counted entities takes to go to the threads: the threads' start costs as much as a few
// thousand rows.
constexpr std::size_t entities_per_row_job = 128;
constexpr uint64_t least_ids_on_threads = 8192;
// Entities per run of the count, and the type codes below which a class without rows is
// remembered.
constexpr std::size_t entities_per_count_run = 8192;
constexpr std::size_t codes_remembered = ifc_type_count;
// Every how many entities one is sampled before the count (a prime: a generated model's products
// repeat the same few records in the same order).
constexpr uint32_t entities_sampled_every = 97;

// Under the sink a built element of rows of its own class alone leaves them, its " Element
// Specific" group and " Profile" sets, for its holder's first reader (leave_counted_rows): few of
// a large model's groups are ever read.
void fill_in_order(Ifc_Entity_Table& entities, uint32_t first, uint32_t end) {
    for (uint32_t id = first; id < end; ++id)
        if (Ifc_Node* entity = entities.at(static_cast<int32_t>(id))) entity->fill_property_panel(nullptr);
}

// Whether, by a sample of the entities, the table seems to hold stretches of built elements with
// counted rows long enough to go to the threads: the count reads every entity (a railway sample's
// 10 ms), and a model whose elements are few, or whose counted elements stand between others at
// every few (windows, doors, openings), gains nothing from it. A guess; what the rows get does not
// depend on it.
bool counted_rows_likely(const Ifc_Entity_Table& entities, uint32_t count) {
    uint64_t ids = 0;
    uint64_t others = 0;
    for (uint32_t id = 0; id < count; id += entities_sampled_every) {
        const Ifc_Node* entity = entities.at(static_cast<int32_t>(id));
        if (entity == nullptr) continue;
        // Every other object has rows of its own, not counted.
        if (!may_show_element_rows_only(entity->type_code)) {
            if (dynamic_cast<const Ifc_Object*>(entity) != nullptr) ++others;
            continue;
        }
        const int64_t counted = counted_panel_ids(*entity);
        if (counted > 0)
            ids += static_cast<uint64_t>(counted);
        else if (counted < 0)
            ++others;
    }
    return ids * entities_sampled_every / (others + 1) >= least_ids_on_threads;
}

// The ids each entity's rows take (counted_panel_ids), -1 where they are not counted. A class
// found to make no rows is remembered for the next entities of the run: most entities are
// points, directions and relationships, and finding it out casts along their classes.
std::vector<int32_t> count_panel_ids(const Ifc_Entity_Table& entities, uint32_t count, unsigned threads) {
    std::vector<int32_t> ids(count);
    const std::size_t runs = (std::size_t{count} + entities_per_count_run - 1) / entities_per_count_run;
    for_each_in_runs(runs, 1, 1, threads, false, [&](std::size_t run) {
        // By type code, each with the class its entities were found to have.
        std::vector<const std::type_info*> without_rows(codes_remembered, nullptr);
        const std::size_t end = std::min<std::size_t>(count, (run + 1) * entities_per_count_run);
        for (std::size_t id = run * entities_per_count_run; id < end; ++id) {
            const Ifc_Node* entity = entities.at(static_cast<int32_t>(id));
            if (entity == nullptr) continue;
            const std::type_info* type = &typeid(*entity);
            const auto code = static_cast<uint16_t>(entity->type_code);
            if (code < codes_remembered && without_rows[code] == type) continue;
            const int64_t counted = counted_panel_ids(*entity);
            ids[id] = counted <= INT32_MAX ? static_cast<int32_t>(counted) : -1;
            if (ids[id] == 0 && code < codes_remembered) without_rows[code] = type;
        }
    });
    return ids;
}

// The pool takes texts from several threads while one lives.
class Shared_Pool_Scope {
public:
    Shared_Pool_Scope() { current_strings_pool->begin_shared(); }
    ~Shared_Pool_Scope() { current_strings_pool->end_shared(); }
    Shared_Pool_Scope(const Shared_Pool_Scope&) = delete;
    Shared_Pool_Scope& operator=(const Shared_Pool_Scope&) = delete;
};

// The rows of a stretch of entities whose ids were all counted, total in all, made on the
// threads: each job of entities fills them at the run of ids that follows its predecessor's,
// as filled one after the other. False, making nothing, when the ids cannot be taken at once.
bool fill_counted_on_threads(Ifc_Entity_Table& entities, const std::vector<int32_t>& ids, uint32_t first,
                             uint32_t end, uint64_t total, unsigned threads, Left_Sets_Sink& left) {
    Taken_Ids taken;
    if (total > UINT32_MAX || !take_row_ids(static_cast<uint32_t>(total), taken)) return false;
    const std::size_t jobs = (std::size_t{end - first} + entities_per_row_job - 1) / entities_per_row_job;
    std::vector<uint32_t> job_first(jobs + 1, 0);
    uint64_t sum = 0;
    for (std::size_t job = 0; job < jobs; ++job) {
        job_first[job] = static_cast<uint32_t>(sum);
        const uint32_t job_end =
            static_cast<uint32_t>(std::min<std::size_t>(end, first + (job + 1) * entities_per_row_job));
        for (uint32_t id = first + static_cast<uint32_t>(job * entities_per_row_job); id < job_end; ++id)
            sum += static_cast<uint64_t>(ids[id]);
    }
    job_first[jobs] = static_cast<uint32_t>(sum);
    const Shared_Pool_Scope shared_texts;
    // Every object's rows pool the same few captions, each in one shard of the pool: each thread
    // finds them among its recent texts.
    for_each_in_runs<KV::Strings_Pool::Recent_Texts_Scope>(jobs, 1, 1, threads, true, [&](std::size_t job) {
        Taken_Ids run{taken.next + job_first[job], taken.next + job_first[job + 1]};
        const Row_Ids_Scope scope(run);
        const Left_Sets_Scope leaving(left);
        const uint32_t job_end =
            static_cast<uint32_t>(std::min<std::size_t>(end, first + (job + 1) * entities_per_row_job));
        for (uint32_t id = first + static_cast<uint32_t>(job * entities_per_row_job); id < job_end; ++id)
            if (ids[id] > 0) entities.at(static_cast<int32_t>(id))->fill_property_panel(nullptr);
        if (run.next != run.end) throw Exception("the rows of an object took fewer ids than counted");
    });
    return true;
}

// The rows of every entity below count. Where a stretch of entities has its ids counted ahead,
// it goes to the threads; every other entity is filled here at its turn, so each row takes the
// id it takes when all are filled one after the other.
void fill_panels(Ifc_Entity_Table& entities, uint32_t count, int workers, Left_Sets_Sink& left) {
    const unsigned threads =
        workers > 1 ? std::min(static_cast<unsigned>(workers), usable_processor_count()) : 1;
    if (threads <= 1 || &entities != current_entity_table || current_strings_pool == nullptr ||
        !counted_rows_likely(entities, count)) {
        fill_in_order(entities, 0, count);
        return;
    }
    const std::vector<int32_t> ids = count_panel_ids(entities, count, threads);
    uint32_t first = 0;
    while (first < count) {
        if (ids[first] < 0) {
            fill_in_order(entities, first, first + 1);
            ++first;
            continue;
        }
        uint32_t end = first;
        uint64_t total = 0;
        for (; end < count && ids[end] >= 0; ++end)
            total += static_cast<uint64_t>(ids[end]);
        if (total < least_ids_on_threads ||
            !fill_counted_on_threads(entities, ids, first, end, total, threads, left))
            fill_in_order(entities, first, end);
        first = end;
    }
}

// The sets the entities leave on the filling threads, one call a product.
class Left_Sets_Gathering final : public Left_Sets_Sink {
public:
    void leave(Ifc_Node& entity, Ifc_Tree_Node* holder, uint32_t first_id, uint32_t ids,
               bool group) override {
        Left_Attribute_Sets sets{&entity, holder, first_id, ids};
        sets.group = group;
        const std::lock_guard lock(lock_);
        left_.push_back(sets);
    }
    std::vector<Left_Attribute_Sets> take() {
        std::sort(left_.begin(), left_.end(), [](const Left_Attribute_Sets& a, const Left_Attribute_Sets& b) {
            return a.first_id < b.first_id;
        });
        return std::move(left_);
    }

private:
    std::mutex lock_;
    std::vector<Left_Attribute_Sets> left_;
};

constexpr const char16_t* profile_set_name = u" Profile";

// Where the sort put the sets the entities left, appended last under their holders when filled:
// after every child whose Name sorts before theirs or with it (the sort keeps the order of equal
// Names). A holder the sort did not reach keeps them after all its children.
void place_left_sets(std::vector<Left_Attribute_Sets>& left,
                     const std::unordered_set<const Ifc_Tree_Node*>& sorted) {
    for (Left_Attribute_Sets& sets : left) {
        const Ifc_Tree_Node* holder = sets.holder;
        sets.sorted =
            sorted.count(holder) != 0 && dynamic_cast<const Ifc_Tree_Node_Not_Sortable*>(holder) == nullptr;
        uint32_t at = 0;
        for (Smp_Node* c = holder->first_child(); c != nullptr; c = c->next_sibling(), ++at)
            if (sets.sorted && name_order(as_node(c)->get_name(), profile_set_name) > 0) break;
        sets.at = at;
        if (!sets.group) continue;
        // The group went in first when filled, so the sort keeps it before every child of its
        // Name; unsorted, it stays first. The sets come after it.
        uint32_t group_at = 0;
        if (sets.sorted)
            for (Smp_Node* c = holder->first_child(); c != nullptr; c = c->next_sibling(), ++group_at)
                if (name_order(as_node(c)->get_name(), element_specific_caption) >= 0) break;
        sets.group_at = group_at;
        ++sets.at;
    }
}

// The rows of a set made at the ids that follow the set's own, given again in the order the rows
// stand, as a merge renumbers a made set: what a set moved unmade by a merge takes when made.
void take_ids_in_standing_order(Ifc_Tree_Node* set, const Row_Tables& tables) {
    uint32_t id = set->step_id;
    for (Smp_Node* c = set->first_child(); c != nullptr; c = c->next_sibling()) {
        auto* row = static_cast<Ifc_Tree_Node*>(c);
        ++id;
        row->step_id = id;
        if (row->entity == nullptr) continue;
        row->entity->id = static_cast<int32_t>(id);
        tables.entities->put_made(static_cast<int32_t>(id), row->entity);
        if (tables.nodes != nullptr && id < tables.nodes->count()) (*tables.nodes)[id] = row;
    }
}

struct Pool_Made_Current {
    KV::Strings_Pool* saved = current_strings_pool;
    ~Pool_Made_Current() { current_strings_pool = saved; }
};

// The holder's child at the index; null past its last.
Smp_Node* child_at(Ifc_Tree_Node* holder, uint32_t index) {
    Smp_Node* child = holder->first_child();
    for (uint32_t i = 0; i < index && child != nullptr; ++i)
        child = child->next_sibling();
    return child;
}

// Calls visit with the parameters of each swept profile the maker makes a " Profile" set of, in
// the order its product's representations name them: the maker's own when it holds them, else
// each read from the product's profile into a map of the visit's (kept from call to call).
template <typename Visit>
void for_each_profile_parameters(const Ifc_Product& product, const Held_Maker& maker,
                                 Ifc_Parameter_Map& scratch, Visit visit) {
    if (maker.profiles != nullptr) {
        for (const Ifc_Parameter_Map& parameters : *maker.profiles)
            visit(parameters);
        return;
    }
    if (product.Representation == nullptr) return;
    for (Ifc_Representation* representation : product.Representation->shapes) {
        if (representation == nullptr) continue;
        for (Ifc_Representation_Item* item : representation->Items) {
            Ifc_Profile_Def* profile = item != nullptr ? item->get_swept_profile() : nullptr;
            if (profile == nullptr) continue;
            scratch.clear();
            profile->get_parameters(scratch);
            visit(static_cast<const Ifc_Parameter_Map&>(scratch));
        }
    }
}

// The " Profile" sets of the product, made as its fill_property_panel makes them, each then
// sorted as the holder's tree was and moved before the holder's at-th child (left last when it
// has no more), and listed in made; the maker's pool current.
void make_profile_sets(Ifc_Tree_Node* holder, Taken_Ids& ids, const Row_Tables& tables,
                       const Ifc_Product& product, const Held_Maker& maker, uint32_t at,
                       std::vector<Ifc_Tree_Node*>* made = nullptr) {
    Smp_Node* before = child_at(holder, at);
    if (product.Representation == nullptr && maker.profiles == nullptr) return;
    const Pooled_Caption name{maker.pool->add(profile_set_name)};
    Ifc_Parameter_Map scratch;
    for_each_profile_parameters(product, maker, scratch, [&](const Ifc_Parameter_Map& parameters) {
        Ifc_Tree_Node* set = add_property_set_node(ids, tables, holder, name, property_set_from_file);
        set->type_code = element_specific_group_type;
        set->entity->type_code = element_specific_group_type;
        for (const auto& [key, value] : parameters) {
            const Pooled_Caption caption{maker.pool->add(UnicodeString::from_utf8(key))};
            Ifc_Property_Single_Value* row = new_attribute_row(ids, tables, set, caption);
            row->NominalValue = value;
            row->Unit = nullptr;
        }
        if (maker.sorted) sort_property_children(set, true);
        if (maker.renumbered) take_ids_in_standing_order(set, tables);
        if (made != nullptr) made->push_back(set);
        if (before != nullptr) {
            set->unlink();
            before->insert_before(set);
        }
    });
}

// The rows with a text of a built element's " Element Specific" group, as
// Ifc_Element::fill_property_panel gives them: row(caption, text) for each before its " Profile"
// sets (Guid, Name, Description, IfcEntity, ObjectType), then between(), then each after them
// (Tag, PredefinedType). The type's name and the literal are made into entity_text and
// predefined_text, which keep them for the caller.
template <typename Row, typename Between>
void element_own_rows(const Ifc_Element& element, std::u16string& entity_text,
                      std::u16string& predefined_text, Row row, Between between) {
    const auto text_row = [&](const char* caption, const char16_t* text) {
        if (text != nullptr && text[0] != u'\0') row(caption, text);
    };
    text_row("Guid", element.GlobalId);
    text_row("Name", element.name);
    text_row("Description", element.description);
    entity_text = UnicodeString::from_utf8(std::string(ifc_type_name(element.type_code)).c_str()).str();
    text_row("IfcEntity", entity_text.c_str());
    text_row("ObjectType", element.ObjectType);
    between();
    text_row("Tag", element.Tag);
    predefined_text.clear();
    if (element.type_code != IfcKerb && element.type_code != IfcPavement && element.PredefinedType >= 0) {
        const std::string_view literal = ifc_enum_name(element.PredefinedType);
        predefined_text.assign(literal.begin(), literal.end());
        text_row("PredefinedType", predefined_text.c_str());
    }
}

// The text of a row of element_own_rows; empty where it gives no row.
std::u16string_view own_row_text(const char16_t* text) {
    return text != nullptr ? std::u16string_view(text) : std::u16string_view();
}

std::string_view predefined_literal(const Ifc_Element& element) {
    if (element.type_code == IfcKerb || element.type_code == IfcPavement || element.PredefinedType < 0)
        return {};
    return ifc_enum_name(element.PredefinedType);
}

// Whether element_own_rows gives the two elements the same rows with the same texts (a row
// stands for each text that is not empty), without making their texts: those of the type name and
// the literal are made from their bytes alone, one for one (the names are ASCII), so they are equal
// exactly when the bytes are. Reads only: any thread.
bool element_own_rows_alike(const Ifc_Element& a, const Ifc_Element& b) {
    if (own_row_text(a.GlobalId) != own_row_text(b.GlobalId) ||
        own_row_text(a.name) != own_row_text(b.name) ||
        own_row_text(a.description) != own_row_text(b.description) ||
        own_row_text(a.ObjectType) != own_row_text(b.ObjectType) ||
        own_row_text(a.Tag) != own_row_text(b.Tag))
        return false;
    if (a.type_code != b.type_code && ifc_type_name(a.type_code) != ifc_type_name(b.type_code)) return false;
    return predefined_literal(a) == predefined_literal(b);
}

// The rows element_own_rows gives, counted without making their texts: each text that is there
// and not empty, the type's name (IfcEntity) and the literal of a predefined type.
uint64_t element_own_row_count(const Ifc_Element& element) {
    const auto there = [](const char16_t* text) { return text != nullptr && text[0] != u'\0' ? 1u : 0u; };
    uint64_t rows = there(element.GlobalId) + there(element.name) + there(element.description) +
                    there(element.ObjectType) + there(element.Tag);
    if (!ifc_type_name(element.type_code).empty()) ++rows;
    if (element.type_code != IfcKerb && element.type_code != IfcPavement && element.PredefinedType >= 0 &&
        !ifc_enum_name(element.PredefinedType).empty())
        ++rows;
    return rows;
}

// Held_Maker::make of the " Profile" sets an Ifc_Product left.
void make_left_profile_sets(Ifc_Tree_Node* holder, Taken_Ids& ids, const Row_Tables& tables,
                            const Held_Maker& maker) {
    const auto* product = dynamic_cast<const Ifc_Product*>(maker.entity);
    if (product == nullptr || maker.pool == nullptr) throw Exception("left profile sets need their product");
    const Pool_Made_Current restore;
    current_strings_pool = maker.pool;
    make_profile_sets(holder, ids, tables, *product, maker, maker.at);
}

// Held_Maker::make of the whole run a built element left (leave_counted_rows): its " Element
// Specific" group with the rows Ifc_Element::fill_property_panel gives it, in their order, the
// " Profile" sets between them; the group then sorted as the holder's tree was and placed after
// the holder's first group_at children, the sets after the first `at` of the children with the
// group.
void make_left_element_rows(Ifc_Tree_Node* holder, Taken_Ids& ids, const Row_Tables& tables,
                            const Held_Maker& maker) {
    const auto* element = dynamic_cast<const Ifc_Element*>(maker.entity);
    if (element == nullptr || maker.pool == nullptr || maker.group_at == Held_Maker::no_second_place)
        throw Exception("a left attribute group needs its element");
    const Pool_Made_Current restore;
    current_strings_pool = maker.pool;
    KV::Strings_Pool& pool = *maker.pool;
    const uint32_t first = ids.next;
    Ifc_Tree_Node* group =
        new_element_specific_group(ids, tables, Pooled_Caption{pool.add(element_specific_caption)});
    if (Smp_Node* before = child_at(holder, maker.group_at))
        before->insert_before(group);
    else
        holder->append_child(group);
    Held_Maker in_place = maker;
    in_place.renumbered = false;
    std::vector<Ifc_Tree_Node*> made;
    std::u16string entity_text;
    std::u16string predefined_text;
    element_own_rows(
        *element, entity_text, predefined_text,
        [&](const char* caption, const char16_t* text) {
            add_text_row(ids, tables, group, Pooled_Caption{pool.add(UnicodeString::from_utf8(caption))},
                         Pooled_Caption{pool.add(text)});
        },
        [&] { make_profile_sets(holder, ids, tables, *element, in_place, maker.at, &made); });
    if (maker.sorted) sort_property_children(group, true);
    if (!maker.renumbered) return;
    // Moved by a merge, the group and the sets after it take the run's ids in the order they
    // stand, each set before its rows.
    uint32_t id = first;
    made.insert(made.begin(), group);
    for (Ifc_Tree_Node* node : made) {
        node->step_id = id;
        node->entity->id = static_cast<int32_t>(id);
        tables.entities->put_made(static_cast<int32_t>(id), node->entity);
        take_ids_in_standing_order(node, tables);
        id += 1 + static_cast<uint32_t>(node->child_count());
    }
}

Held_Maker maker_of(const Left_Attribute_Sets& sets) {
    Held_Maker maker;
    maker.make = sets.group ? make_left_element_rows : make_left_profile_sets;
    maker.entity = sets.entity;
    maker.pool = current_strings_pool;
    maker.at = sets.at;
    maker.sorted = sets.sorted;
    if (sets.group) maker.group_at = sets.group_at;
    return maker;
}

} // namespace

namespace {

// The kind of an entry a profile's parameters have not set (no parameter is of kind 255).
constexpr uint8_t entry_not_set = 255;

// The profile's parameters into a map that may hold entries from before: those a profile sets
// keep their nodes, the others go.
void parameters_into(Ifc_Profile_Def& profile, Ifc_Parameter_Map& parameters) {
    for (auto& entry : parameters)
        entry.second.kind = entry_not_set;
    profile.get_parameters(parameters);
    std::erase_if(parameters, [](const auto& entry) { return entry.second.kind == entry_not_set; });
}

} // namespace

bool left_profile_sets_of(const Held_Maker& maker, Left_Profile_Sets& sets) {
    sets.count = 0;
    sets.group = false;
    sets.element = nullptr;
    sets.group_read = false;
    const bool group = maker.make == make_left_element_rows;
    if (maker.make != make_left_profile_sets && !group) return false;
    // The remembered casts: a comparison asks for each of a hundred thousand products.
    const auto* product = entity_cast<Ifc_Product>(maker.entity);
    if (product == nullptr || maker.pool == nullptr) return false;
    sets.at = maker.at;
    sets.sorted = maker.sorted;
    if (group) {
        // The group's rows by name, as make_left_element_rows gives them once sorted; unsorted
        // they keep the fill's order, which a map of them does not tell.
        const auto* element = entity_cast<Ifc_Element>(maker.entity);
        if (element == nullptr || !maker.sorted || maker.group_at == Held_Maker::no_second_place ||
            maker.at == 0)
            return false;
        sets.group = true;
        sets.group_at = maker.group_at;
        sets.element = element;
        // The sets' place among the children that stand without the group.
        sets.at = maker.at - 1;
    }
    // As make_left_profile_sets walks them.
    const auto add = [&sets](Ifc_Profile_Def* profile) -> std::size_t {
        if (sets.count == sets.profiles.size()) {
            sets.profiles.emplace_back();
            sets.sets.emplace_back();
            sets.read.emplace_back();
        }
        sets.profiles[sets.count] = profile;
        sets.read[sets.count] = 0;
        return sets.count++;
    };
    // A maker read from a cache holds its profiles' parameters (its product keeps no profiles).
    if (maker.profiles != nullptr) {
        for (const Ifc_Parameter_Map& parameters : *maker.profiles) {
            const std::size_t k = add(nullptr);
            sets.sets[k] = parameters;
            sets.read[k] = 1;
        }
        return true;
    }
    if (product->Representation == nullptr) return true;
    for (Ifc_Representation* representation : product->Representation->shapes) {
        if (representation == nullptr) continue;
        for (Ifc_Representation_Item* item : representation->Items) {
            Ifc_Profile_Def* profile = item != nullptr ? item->get_swept_profile() : nullptr;
            if (profile != nullptr) add(profile);
        }
    }
    return true;
}

const Ifc_Parameter_Map& left_profile_set(Left_Profile_Sets& sets, std::size_t k) {
    if (sets.read[k] == 0) {
        parameters_into(*sets.profiles[k], sets.sets[k]);
        sets.read[k] = 1;
    }
    return sets.sets[k];
}

const Ifc_Parameter_Map& left_group_rows(Left_Profile_Sets& sets) {
    if (!sets.group_read) {
        sets.group_rows.clear();
        element_own_rows(
            *sets.element, sets.entity_text, sets.predefined_text,
            [&](const char* caption, const char16_t* text) {
                Ifc_Value value = Ifc_Value::from_text(text, 0);
                value.kind = 3;
                sets.group_rows.insert_or_assign(caption, value);
            },
            [] {});
        sets.group_read = true;
    }
    return sets.group_rows;
}

bool left_groups_alike(const Left_Profile_Sets& x, const Left_Profile_Sets& y) {
    return element_own_rows_alike(*x.element, *y.element);
}

void left_profile_rows(const Ifc_Parameter_Map& parameters, bool sorted,
                       std::vector<Left_Profile_Row>& rows) {
    // The rows' texts keep their room from call to call: a comparison asks for the rows of a
    // hundred thousand sets.
    rows.resize(parameters.size());
    std::size_t n = 0;
    for (const auto& [key, value] : parameters) {
        Left_Profile_Row& row = rows[n++];
        row.value = &value;
        if (std::all_of(key.begin(), key.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            row.name.assign(key.begin(), key.end());
        } else {
            const UnicodeString name = UnicodeString::from_utf8(key);
            row.name.assign(name.data(), static_cast<std::size_t>(name.length()));
        }
    }
    if (!sorted) return;
    // A profile has a few parameters: sorted in place, equal Names kept in their order.
    for (std::size_t i = 1; i < rows.size(); ++i)
        for (std::size_t k = i; k > 0 && name_order(rows[k].name.c_str(), rows[k - 1].name.c_str()) < 0; --k)
            std::swap(rows[k], rows[k - 1]);
}

Left_Sets_Maker left_sets_maker_kind(const Held_Maker& maker) {
    if (maker.make == make_left_profile_sets) return Left_Sets_Maker::profile_sets;
    if (maker.make == make_left_element_rows) return Left_Sets_Maker::element_group;
    return Left_Sets_Maker::none;
}

bool left_sets_maker(Left_Sets_Maker kind, Ifc_Node* entity, KV::Strings_Pool* pool, uint32_t at,
                     uint32_t group_at, bool sorted, bool renumbered,
                     std::shared_ptr<const Held_Profiles> profiles, Held_Maker& maker) {
    const bool group = kind == Left_Sets_Maker::element_group;
    if (!group && kind != Left_Sets_Maker::profile_sets) return false;
    if (pool == nullptr ||
        (group ? entity_cast<Ifc_Element>(entity) == nullptr : entity_cast<Ifc_Product>(entity) == nullptr))
        return false;
    if ((group_at != Held_Maker::no_second_place) != group) return false;
    Held_Maker made;
    made.make = group ? make_left_element_rows : make_left_profile_sets;
    made.entity = entity;
    made.pool = pool;
    made.at = at;
    made.sorted = sorted;
    made.renumbered = renumbered;
    made.group_at = group_at;
    made.profiles = std::move(profiles);
    maker = std::move(made);
    return true;
}

uint64_t left_sets_ids(const Held_Maker& maker) {
    const Left_Sets_Maker kind = left_sets_maker_kind(maker);
    if (kind == Left_Sets_Maker::none) return 0;
    const auto* product = entity_cast<Ifc_Product>(maker.entity);
    if (product == nullptr) return 0;
    uint64_t ids = 0;
    if (kind == Left_Sets_Maker::element_group) {
        const auto* element = entity_cast<Ifc_Element>(maker.entity);
        if (element == nullptr) return 0;
        ids = 1 + element_own_row_count(*element); // the group and its rows
    }
    // As make_profile_sets walks them: a set and a row for each parameter.
    Ifc_Parameter_Map scratch;
    for_each_profile_parameters(*product, maker, scratch, [&ids](const Ifc_Parameter_Map& parameters) {
        ids += 1 + parameters.size();
    });
    return ids;
}

Held_Profiles left_sets_profiles(const Held_Maker& maker) {
    Held_Profiles profiles;
    const auto* product = entity_cast<Ifc_Product>(maker.entity);
    if (product == nullptr || left_sets_maker_kind(maker) == Left_Sets_Maker::none) return profiles;
    Ifc_Parameter_Map scratch;
    for_each_profile_parameters(*product, maker, scratch, [&profiles](const Ifc_Parameter_Map& parameters) {
        profiles.push_back(parameters);
    });
    return profiles;
}

namespace {

// As the computed rows: only a holder nothing reaches but through its entity waits.
bool left_sets_may_wait(const Left_Attribute_Sets& sets) {
    const Ifc_Tree_Node* holder = sets.holder;
    return holder->parent() == nullptr && holder->tree() == nullptr &&
           entity_cast<Ifc_Object>(sets.entity) != nullptr && sets.entity->get_tree_node() == holder;
}

// How many of the sets wait for their holder to be read, a maker each.
std::size_t left_sets_held(const std::vector<Left_Attribute_Sets>& left) {
    return static_cast<std::size_t>(std::count_if(left.begin(), left.end(), left_sets_may_wait));
}

} // namespace

std::unique_ptr<Held_Rows> hold_or_make_left_sets(std::vector<Left_Attribute_Sets>& left, Held_Rows* held) {
    std::unique_ptr<Held_Rows> own;
    const Row_Tables tables{current_entity_table, current_node_table};
    const std::size_t waiting = left_sets_held(left);
    if (waiting != 0 && held != nullptr) held->reserve_made_runs(waiting);
    for (const Left_Attribute_Sets& sets : left) {
        const bool may_wait = left_sets_may_wait(sets);
        if (may_wait && held == nullptr) {
            own = std::make_unique<Held_Rows>(tables, 0, 0, Held_Row_Texts{});
            held = own.get();
            held->reserve_made_runs(waiting);
        }
        if (may_wait) {
            held->hold_made(sets.holder, sets.first_id, sets.ids, maker_of(sets));
            continue;
        }
        Taken_Ids ids{sets.first_id, sets.first_id + sets.ids};
        const Held_Maker maker = maker_of(sets);
        maker.make(sets.holder, ids, tables, maker);
        if (ids.next != ids.end) throw Exception("the profile sets of an object took fewer ids than counted");
    }
    left.clear();
    return own;
}

void Ifc_Tree::fill_properties(int workers) {
    left_sets.clear();
    if (property_settings().dont_read_properties) return;
    // Rows are new entities: the table grows while it is walked, and the new ones fill nothing.
    Left_Sets_Gathering left;
    {
        const Left_Sets_Scope leaving(left);
        // The layers' copies of their materials' sets are filled on this thread (only elements
        // go to the others) and together take what the property walks of a load may.
        const Material_Rows_Bound material_rows(property_walk_nodes_bound_for(entities.count()));
        fill_panels(entities, entities.count(), workers, left);
    }
    // A sort gives the same children order whenever it runs and sorting again changes nothing,
    // so the trees of their own (no parent, in no tree) go to the threads, each once, and the
    // property nodes that hang in another tree are sorted here after them.
    std::vector<Ifc_Tree_Node*> roots;
    std::vector<Ifc_Tree_Node*> attached;
    std::unordered_set<const Ifc_Tree_Node*> seen;
    for (Smp_Node* n = first(); n != nullptr; n = n->next()) {
        Ifc_Tree_Node* holder = as_node(n)->property_node();
        if (holder == nullptr || !seen.insert(holder).second) continue;
        if (holder->parent() == nullptr && holder->tree() == nullptr)
            roots.push_back(holder);
        else
            attached.push_back(holder);
    }
    sort_property_trees(roots, workers);
    for (Ifc_Tree_Node* holder : attached)
        sort_property_children(holder, true);
    left_sets = left.take();
    place_left_sets(left_sets, seen);
}

void remove_change_property_sets(Ifc_Tree& tree) {
    if (property_settings().dont_read_properties) return;
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next()) {
        if (!as_node(n)->has_product()) continue;
        Ifc_Tree_Node* holder = as_node(n)->property_node();
        if (holder == nullptr) continue;
        Smp_Node* c = holder->first_child();
        while (c != nullptr) {
            Smp_Node* next = c->next_sibling();
            if (as_node(c)->property_set_kind() == changes_set_kind) delete c;
            c = next;
        }
    }
}

void add_change_property_sets(Ifc_Tree& tree) {
    if (property_settings().dont_read_properties) return;
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next())
        if (const Ifc_Product* product = as_node(n)->get_product())
            add_change_rows(as_node(n), product->revision_state);
}

void add_membership_row(Ifc_Tree_Node* member, const char16_t* row_name, const UnicodeString& group_name) {
    if (member == nullptr || !member->has_product() || group_name.is_empty()) return;
    Ifc_Specific_Property_Generator membership(member, UnicodeString(u" Membership"), computed_set_kind,
                                               true);
    membership.add_unique_text_row(row_name, group_name.c_str());
}

void add_membership_sets(const Lay_Tree_Node& root, const char16_t* row_name) {
    if (property_settings().dont_read_properties) return;
    for (const Smp_Node* n = root.first_child(); n != nullptr && n->depth() > root.depth(); n = n->next()) {
        const auto* member = static_cast<const Lay_Tree_Node*>(n);
        const auto* group = static_cast<const Lay_Tree_Node*>(n->parent());
        if (member->tree_node == nullptr || group == nullptr) continue;
        add_membership_row(member->tree_node, row_name, group->get_name());
    }
}

namespace {

// The sets of one name merged, the tree sorted and the repeated rows removed, under one holder.
void tidy_property_holder(Ifc_Tree_Node* holder, bool merge) {
    if (merge) merge_sets_of_one_name(holder);
    sort_property_children(holder, true);
    for (Smp_Node* set = holder->first_child(); set != nullptr; set = set->next_sibling())
        remove_repeated_rows(as_node(set));
}

// Holders tidied per job on the threads.
constexpr std::size_t holders_per_tidy_job = 64;

// Whether each holder is the root of a tree of its own (no parent, in no tree) and no two
// entities share one: then tidying one changes nothing another reads, and the trees can be
// tidied in any order on any thread. Sorts the list.
bool holders_apart(std::vector<Ifc_Tree_Node*>& holders) {
    for (const Ifc_Tree_Node* holder : holders)
        if (holder->parent() != nullptr || holder->tree() != nullptr) return false;
    std::sort(holders.begin(), holders.end());
    return std::adjacent_find(holders.begin(), holders.end()) == holders.end();
}

void tidy_holders_on_threads(const std::vector<Ifc_Tree_Node*>& holders, bool merge, int workers) {
    for_each_in_runs(holders.size(), holders_per_tidy_job, holders_per_tidy_job,
                     static_cast<unsigned>(std::max(workers, 1)), false,
                     [&](std::size_t i) { tidy_property_holder(holders[i], merge); });
}

} // namespace

void remove_duplicate_property_sets(Ifc_Entity_Table& entities, int workers) {
    const uint32_t count = entities.count();
    // Second placements of elements hold nodes under fresh ids without an entity: new rows must
    // not take those ids again.
    const uint32_t node_ids = current_node_table != nullptr ? current_node_table->count() : 0;
    set_next_step_id(std::max(count, node_ids));
    const bool merge = property_settings().merge_prop_sets;
    // With the holders apart, and the type properties building only under their own types'
    // nodes (made fresh, apart too), building them all first, in entity order so that their rows
    // take the same ids, and then tidying the trees in any order gives what the loop below gives.
    // One processor gains nothing from the threads and pays for the extra walk.
    if (workers > 1 && usable_processor_count() > 1) {
        std::vector<Ifc_Tree_Node*> holders;
        for (uint32_t id = 0; id < count; ++id)
            if (const Ifc_Node* entity = entities.at(static_cast<int32_t>(id)))
                if (Ifc_Tree_Node* holder = entity->get_tree_node()) holders.push_back(holder);
        if (!holders.empty() && holders_apart(holders)) {
            holders.clear();
            for (uint32_t id = 0; id < count; ++id)
                if (Ifc_Node* entity = entities.at(static_cast<int32_t>(id))) {
                    entity->build_type_properties();
                    if (Ifc_Tree_Node* holder = entity->get_tree_node()) holders.push_back(holder);
                }
            std::vector<Ifc_Tree_Node*> sorted = holders;
            if (holders_apart(sorted)) {
                tidy_holders_on_threads(holders, merge, workers);
                return;
            }
            // Never reached while the type properties stay under their own nodes: tidied in
            // entity order, without building them twice.
            for (Ifc_Tree_Node* holder : holders)
                tidy_property_holder(holder, merge);
            return;
        }
    }
    for (uint32_t id = 0; id < count; ++id) {
        Ifc_Node* entity = entities.at(static_cast<int32_t>(id));
        if (entity == nullptr) continue;
        entity->build_type_properties();
        Ifc_Tree_Node* holder = entity->get_tree_node();
        if (holder == nullptr) continue;
        tidy_property_holder(holder, merge);
    }
}
