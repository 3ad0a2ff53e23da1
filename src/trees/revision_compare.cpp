#include "trees/revision_compare.h"

#include "trees/group_appliers.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/index_runs.h"
#include "trees/model_merge.h"
#include "trees/property_filling.h"

#include "core/Localization.h"
#include "core/hashes.h"
#include "core/ifc_config.h"
#include "core/progress_bar.h"
#include "geometry/face_pool.h"
#include "geometry/solid.h"
#include "model/core/ifc_entity_cast.h"
#include "model/core/ifc_model_globals.h"
#include "model/core/model_object_pool.h"
#include "model/product/ifc_connection_relationships.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_properties.h"
#include "model/product/ifc_property_sets.h"
#include "model/product/ifc_tree_node.h"
#include "model/registry/held_rows.h"
#include "model/registry/ifc_entity_trees.h"
#include "platform/processes.h"
#include "platform/unicode_string.h"
#include "platform/worker_threads.h"
#include "step/generated/ifc_entity_types.h"
#include "step/generated/ifc_value_types.h"
#include "step/ifc_progress_bar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// The wait window's text while models are read.
constexpr int message_reading_models = 14;

Ifc_Tree_Node* node_of(const Smp_Node* n) {
    return static_cast<Ifc_Tree_Node*>(const_cast<Smp_Node*>(n));
}

Ifc_Product* parent_product(const Ifc_Product* product) {
    const Ifc_Tree_Node* node = product->tree_node;
    return node != nullptr && node->parent() != nullptr ? node_of(node->parent())->get_product() : nullptr;
}

void link_pair(Ifc_Product& older, Ifc_Product& newer) {
    newer.previous_revision = &older;
    older.next_revision = &newer;
}

bool numbers_differ(double older, double newer) {
    const double round = main_config != nullptr ? main_config->revision_round : 0.1;
    return std::fabs(older - newer) > std::fabs(older) * round / 100.0;
}

// The units of the two versions of the pair being compared (Compared_Units_Scope). Per thread:
// the pairs are told alike on several threads.
thread_local Compared_Unit_Sizes pair_units;

void project_scales(const Ifc_Tree_Node* node, double (&out)[4]) {
    const Ifc_Project* project = node != nullptr ? node->find_project() : nullptr;
    if (project == nullptr) return;
    out[0] = project->length_scale;
    out[1] = project->area_scale;
    out[2] = project->volume_scale;
    out[3] = project->mass_scale;
}

// The index in Compared_Unit_Sizes of a value or quantity kind; -1 for kinds compared as written.
int pair_unit_index(int kind) {
    switch (kind) {
    case param_length_measure:
    case param_non_negative_length_measure:
        return 0;
    case param_area_measure:
        return 1;
    case param_volume_measure:
        return 2;
    case param_mass_measure:
        return 3;
    default:
        return -1;
    }
}

// numbers_differ of two values of the kind, in SI units where the files' units differ.
bool measures_differ(int kind, double older, double newer) {
    if (pair_units.differ)
        if (const int i = pair_unit_index(kind); i >= 0)
            return numbers_differ(older * pair_units.older[i], newer * pair_units.newer[i]);
    return numbers_differ(older, newer);
}

bool is_quantity(int type_code) {
    return (type_code >= IfcQuantityArea && type_code <= IfcQuantityWeight) || type_code == IfcQuantityNumber;
}

// Texts of one model share the pool, so equal texts are mostly one pointer; texts pooled apart
// (a value made outside the reader) still compare by their contents, never by a part of the pointer.
bool same_text(const char16_t* a, const char16_t* b) {
    if (a == b) return true;
    if (a == nullptr || b == nullptr) return false;
    return std::u16string_view(a) == std::u16string_view(b);
}

enum class Told { same, differ, unknown };

Told told(bool differs) {
    return differs ? Told::differ : Told::same;
}

// Two single values' nominal values, the older first; with own_units, values that name a unit of
// their own (compared as written).
Told nominal_values_differ(const Ifc_Value& x, const Ifc_Value& y, bool own_units = false) {
    // A value that became another kind (a number turned text, a value set or cleared) is a
    // change whatever the payloads hold.
    if (x.kind != y.kind || x.is_text != y.is_text) return Told::differ;
    switch (x.kind) {
    case 0:
    case 5:
    case 6:
    case 7:
    case 8:
    case 13:
    case 14:
    case 15:
    case 17:
    case 19:
        return Told::same;
    case 3:
        return told(!same_text(x.text, y.text));
    case 1:
    case 106:
    case 4:
        return told(x.integer != y.integer);
    default:
        if (x.is_text) return told(!same_text(x.text, y.text));
        if (own_units) return told(numbers_differ(x.number, y.number));
        return told(measures_differ(x.kind, x.number, y.number));
    }
}

// value_differs for single values and quantities; unknown for rows compared by their display
// texts. Reads only: any thread.
Told plain_value_differs(const Ifc_Tree_Node& older, const Ifc_Tree_Node& newer) {
    if (older.type_code == IfcPropertySingleValue) {
        // Rows are compared by the hundred thousand: the remembered cast, not dynamic_cast.
        const auto* a = entity_cast<Ifc_Property_Single_Value>(older.entity);
        const auto* b = entity_cast<Ifc_Property_Single_Value>(newer.entity);
        if (a == nullptr || b == nullptr) return told((a == nullptr) != (b == nullptr));
        return nominal_values_differ(a->NominalValue, b->NominalValue,
                                     a->Unit != nullptr || b->Unit != nullptr);
    }
    if (is_quantity(older.type_code)) {
        const auto* a = entity_cast<Ifc_Physical_Simple_Quantity>(older.entity);
        const auto* b = entity_cast<Ifc_Physical_Simple_Quantity>(newer.entity);
        if (a == nullptr || b == nullptr) return told((a == nullptr) != (b == nullptr));
        if (a->Unit != nullptr || b->Unit != nullptr || a->unit_kind() != b->unit_kind())
            return told(numbers_differ(a->value, b->value));
        return told(measures_differ(a->unit_kind(), a->value, b->value));
    }
    return Told::unknown;
}

bool names_equal(const Ifc_Tree_Node& a, const Ifc_Tree_Node& b) {
    return same_text(a.get_name(), b.get_name());
}

// The " Membership" set names the groups the model's lists show an object in. The window adds it
// to the products of the file it opens, never to a revision's before the comparison (the lists are
// built again after it), so an object of the open file would differ from each of its versions.
bool is_membership_set(const Ifc_Tree_Node& n) {
    if (n.property_set_kind() != computed_set_kind) return false;
    const char16_t* name = n.get_name();
    return name != nullptr && std::u16string_view(name) == u" Membership";
}

// The change rows of an earlier comparison come from the comparison itself: a revision compared
// while they are still there does not see them as a property change; nor does it see the
// membership rows. (The computed location and geometry rows do count: a moved or resized object
// changes them.)
const Smp_Node* skip_computed_sets(const Smp_Node* n) {
    while (n != nullptr &&
           (node_of(n)->property_set_kind() == changes_set_kind || is_membership_set(*node_of(n))))
        n = n->next_sibling();
    return n;
}

// Pairwise over the rows of two property sets. A row added to or removed from the end of a set
// is a change as much as one in its middle.
bool child_list_prefix_equal(const Ifc_Tree_Node& a, const Ifc_Tree_Node& b) {
    const Smp_Node* x = a.first_child();
    const Smp_Node* y = b.first_child();
    for (; x != nullptr && y != nullptr; x = x->next_sibling(), y = y->next_sibling())
        if (!names_equal(*node_of(x), *node_of(y)) || value_differs(*node_of(x), *node_of(y))) return false;
    return x == nullptr && y == nullptr;
}

// The property sets (and other children) of two property nodes, pairwise and complete.
bool child_lists_equal(const Ifc_Tree_Node& a, const Ifc_Tree_Node& b) {
    const Smp_Node* x = skip_computed_sets(a.first_child());
    const Smp_Node* y = skip_computed_sets(b.first_child());
    for (; x != nullptr && y != nullptr;
         x = skip_computed_sets(x->next_sibling()), y = skip_computed_sets(y->next_sibling()))
        if (!names_equal(*node_of(x), *node_of(y)) || !child_list_prefix_equal(*node_of(x), *node_of(y)))
            return false;
    return x == nullptr && y == nullptr;
}

// The property node an object holds, as it stands: its held rows and waiting sets not made.
const Ifc_Tree_Node* held_property_node(const Ifc_Tree_Node& node) {
    const auto* object = entity_cast<Ifc_Object>(node.entity);
    return object != nullptr ? object->property_node : nullptr;
}

enum class Lists { equal, differ, unknown };

constexpr const char16_t* profile_set_name = u" Profile";

bool rows_surely_equal(const Ifc_Tree_Node& a, const Ifc_Tree_Node& b);

// A held property node's sets as the comparison reads them, without making the " Profile" sets
// its product left (Left_Profile_Sets): the sets made so far, the change sets of an earlier
// comparison passed by, and the left sets standing where their maker would put them, before the
// holder's at-th child. The sets of held records come after all of them.
class Seen_Sets {
public:
    Seen_Sets(const Ifc_Tree_Node& holder, Left_Profile_Sets* left) : child_(holder.first_child()) {
        if (left != nullptr && (left->count != 0 || left->group)) left_ = left;
        group_left_ = left_ != nullptr && left_->group;
        pass_computed();
    }
    // Whether the left sets stand where the maker would put them now: a holder with fewer
    // children than their place puts them after sets of records made before them.
    bool placed() const {
        if (left_ == nullptr) return true;
        uint32_t n = 0;
        for (const Smp_Node* c = child_; c != nullptr && n < left_->at; c = c->next_sibling())
            ++n;
        return index_ + n >= left_->at;
    }
    bool done() const { return child_ == nullptr && !at_left(); }
    // The made set standing here; null where a left one does.
    const Ifc_Tree_Node* made() const { return at_left() ? nullptr : node_of(child_); }
    // The Name and rows of the left set standing here.
    const char16_t* left_name() const { return at_group() ? element_specific_caption : profile_set_name; }
    const Ifc_Parameter_Map& left() const {
        return at_group() ? left_group_rows(*left_) : left_profile_set(*left_, next_left_);
    }
    bool left_sorted() const { return left_->sorted; }
    // The left sets standing here, with the group standing when at_group, else the set standing.
    const Left_Profile_Sets& left_sets() const { return *left_; }
    bool at_group() const { return group_left_ && (child_ == nullptr || index_ >= left_->group_at); }
    std::size_t left_index() const { return next_left_; }
    void next() {
        if (at_group()) {
            group_left_ = false;
        } else if (at_left()) {
            ++next_left_;
        } else {
            child_ = child_->next_sibling();
            ++index_;
        }
        pass_computed();
    }

private:
    // A left group stands before the left sets: its place is never after theirs.
    bool at_left() const {
        return at_group() ||
               (left_ != nullptr && next_left_ < left_->count && (child_ == nullptr || index_ >= left_->at));
    }
    void pass_computed() {
        while (!at_left() && child_ != nullptr &&
               (node_of(child_)->property_set_kind() == changes_set_kind ||
                is_membership_set(*node_of(child_)))) {
            child_ = child_->next_sibling();
            ++index_;
        }
    }

    const Smp_Node* child_;
    uint32_t index_ = 0;
    Left_Profile_Sets* left_ = nullptr;
    bool group_left_ = false;
    std::size_t next_left_ = 0;
};

// A made row against a left one, the made one older when made_older: as value_differs tells a
// row made from the left one; unknown for a row it tells by display texts.
Told made_against_left(const Ifc_Tree_Node& made, const Left_Profile_Row& left, bool made_older) {
    if (!same_text(made.get_name(), left.name.c_str())) return Told::differ;
    if (made.type_code != IfcPropertySingleValue) return Told::unknown;
    const auto* value = entity_cast<Ifc_Property_Single_Value>(made.entity);
    if (value == nullptr) return Told::differ;
    return made_older ? nominal_values_differ(value->NominalValue, *left.value)
                      : nominal_values_differ(*left.value, value->NominalValue);
}

// Pairs of profiles, the older's first, whose left sets were told alike while the pairs are told
// alike on threads: two revisions' products mostly share a few profiles, each compared again for
// every product. Only for the span of that stage (Told_Profiles_Scope), while nothing changes the
// profiles.
class Told_Profiles {
public:
    bool alike(const Ifc_Profile_Def* x, const Ifc_Profile_Def* y) const {
        for (const auto& [a, b] : pairs_)
            if (a == x && b == y) return true;
        return false;
    }
    void add(const Ifc_Profile_Def* x, const Ifc_Profile_Def* y) {
        pairs_[next_] = {x, y};
        next_ = (next_ + 1) % pairs_.size();
    }

private:
    std::array<std::pair<const Ifc_Profile_Def*, const Ifc_Profile_Def*>, 8> pairs_{};
    std::size_t next_ = 0;
};

// What the comparison of two held nodes' sets keeps from pair to pair.
struct Seen_Scratch {
    std::vector<Left_Profile_Row> x, y;
    std::optional<Told_Profiles> told; // while the pairs are told alike on threads
};

thread_local Seen_Scratch seen_scratch;

// On each thread that tells pairs alike (for_each_in_runs): the profiles told alike remembered
// from pair to pair until the thread's runs end.
struct Told_Profiles_Scope {
    Told_Profiles_Scope() { seen_scratch.told.emplace(); }
    ~Told_Profiles_Scope() { seen_scratch.told.reset(); }
    Told_Profiles_Scope(const Told_Profiles_Scope&) = delete;
    Told_Profiles_Scope& operator=(const Told_Profiles_Scope&) = delete;
};

// The rows of a made set against those of a left one, pairwise and complete.
Lists made_set_against_left(const Ifc_Tree_Node& made, const Ifc_Parameter_Map& left, bool sorted,
                            bool made_older, std::vector<Left_Profile_Row>& rows) {
    left_profile_rows(left, sorted, rows);
    const Smp_Node* r = made.first_child();
    std::size_t k = 0;
    for (; r != nullptr && k < rows.size(); r = r->next_sibling(), ++k)
        if (const Told t = made_against_left(*node_of(r), rows[k], made_older); t != Told::same)
            return t == Told::differ ? Lists::differ : Lists::unknown;
    return r == nullptr && k == rows.size() ? Lists::equal : Lists::differ;
}

// Two left sets' parameters by name, the older first, where both sort their rows alike: the rows
// then stand in the same order on both sides exactly when the names are the same (the parameters'
// names are the program's own, ASCII), so the maps compare entry by entry.
Lists left_parameters_compared(const Ifc_Parameter_Map& x, const Ifc_Parameter_Map& y) {
    if (x.size() != y.size()) return Lists::differ;
    for (auto a = x.begin(), b = y.begin(); a != x.end(); ++a, ++b)
        if (a->first != b->first || nominal_values_differ(a->second, b->second) != Told::same)
            return Lists::differ;
    return Lists::equal;
}

// The rows of two left sets, the older first.
Lists left_sets_compared(const Seen_Sets& x, const Seen_Sets& y, Seen_Scratch& scratch) {
    if (x.at_group() && y.at_group())
        return left_groups_alike(x.left_sets(), y.left_sets()) ? Lists::equal : Lists::differ;
    if (!x.at_group() && !y.at_group() && x.left_sorted() == y.left_sorted()) {
        const Ifc_Profile_Def* px = x.left_sets().profiles[x.left_index()];
        const Ifc_Profile_Def* py = y.left_sets().profiles[y.left_index()];
        // Sets read from a cache name no profile (null): they are told by their parameters.
        const bool remembered = scratch.told && px != nullptr && py != nullptr;
        if (remembered && scratch.told->alike(px, py)) return Lists::equal;
        const Lists told = left_parameters_compared(x.left(), y.left());
        if (told == Lists::equal && remembered) scratch.told->add(px, py);
        return told;
    }
    if (x.left().size() != y.left().size()) return Lists::differ;
    left_profile_rows(x.left(), x.left_sorted(), scratch.x);
    left_profile_rows(y.left(), y.left_sorted(), scratch.y);
    for (std::size_t k = 0; k < scratch.x.size(); ++k)
        if (scratch.x[k].name != scratch.y[k].name ||
            nominal_values_differ(*scratch.x[k].value, *scratch.y[k].value) != Told::same)
            return Lists::differ;
    return Lists::equal;
}

// The seen sets of two held nodes, as child_lists_equal would compare them once made, the made
// sets' rows by child_list_prefix_equal or, when surely, by rows_surely_equal (whose false is not
// sure); unknown when one list ends before the other (the sets of held records follow).
Lists seen_sets_compared(Seen_Sets x, Seen_Sets y, bool surely, Seen_Scratch& scratch) {
    if (!x.placed() || !y.placed()) return Lists::unknown;
    for (; !x.done() && !y.done(); x.next(), y.next()) {
        const Ifc_Tree_Node* mx = x.made();
        const Ifc_Tree_Node* my = y.made();
        if (!same_text(mx != nullptr ? mx->get_name() : x.left_name(),
                       my != nullptr ? my->get_name() : y.left_name()))
            return Lists::differ;
        Lists rows = Lists::equal;
        if (mx != nullptr && my != nullptr) {
            if (surely)
                rows = rows_surely_equal(*mx, *my) ? Lists::equal : Lists::unknown;
            else
                rows = child_list_prefix_equal(*mx, *my) ? Lists::equal : Lists::differ;
        } else if (mx != nullptr) {
            rows = made_set_against_left(*mx, y.left(), y.left_sorted(), true, scratch.y);
        } else if (my != nullptr) {
            rows = made_set_against_left(*my, x.left(), x.left_sorted(), false, scratch.x);
        } else {
            rows = left_sets_compared(x, y, scratch);
        }
        if (rows != Lists::equal) return rows;
    }
    return x.done() && y.done() ? Lists::equal : Lists::unknown;
}

// The " Profile" sets a held node's product left, when its maker waits: into sets, and left
// points at them; false when they cannot be told from what they are made of.
bool left_sets_of(const Held_Makers& makers, int side, Left_Profile_Sets& sets, Left_Profile_Sets*& left) {
    left = nullptr;
    if (!makers.waits[side]) return true;
    if (!left_profile_sets_of(makers.maker[side], sets)) return false;
    left = &sets;
    return true;
}

// held_records_alike under the lock.
struct Locked_Held_Reader {
    bool records_alike(const Ifc_Tree_Node* a, const Ifc_Tree_Node* b, Held_Makers& makers) const {
        return held_records_alike(a, b, makers);
    }
};

// The sets of two held property nodes, the " Profile" sets their products left told from what
// they are made of, and the held records compared as records; unknown when they cannot be told.
template <typename Reader>
Lists held_sets_compared(const Ifc_Tree_Node& hx, const Ifc_Tree_Node& hy, const Reader& reader,
                         bool surely) {
    Seen_Scratch& scratch = seen_scratch;
    thread_local Left_Profile_Sets sets_x, sets_y;
    Held_Makers makers;
    const bool records_alike = reader.records_alike(&hx, &hy, makers);
    Left_Profile_Sets* left_x = nullptr;
    Left_Profile_Sets* left_y = nullptr;
    if (!makers.told || !left_sets_of(makers, 0, sets_x, left_x) || !left_sets_of(makers, 1, sets_y, left_y))
        return Lists::unknown;
    const Lists seen = seen_sets_compared(Seen_Sets(hx, left_x), Seen_Sets(hy, left_y), surely, scratch);
    if (seen != Lists::equal) return seen;
    return records_alike ? Lists::equal : Lists::unknown;
}

// The properties of two entities told from what their property nodes hold now. Most objects of
// two revisions are alike: their computed rows, still held, are compared as records, and the
// " Profile" sets their products left by what they would be made of; unknown when those differ
// or cannot be told alike, and the nodes must be read whole (which makes the rows on both sides,
// as every reader of the node does).
Lists held_properties(const Ifc_Tree_Node& a, const Ifc_Tree_Node& b) {
    const Ifc_Tree_Node* hx = held_property_node(a);
    const Ifc_Tree_Node* hy = held_property_node(b);
    if (hx == nullptr || hy == nullptr ||
        ((hx->view_flags | hy->view_flags) & node_properties_waiting) != 0 ||
        (hx->view_flags & hy->view_flags & node_rows_held) == 0)
        return Lists::unknown;
    return held_sets_compared(*hx, *hy, Locked_Held_Reader{}, false);
}

// The sets of a held node that wait at two places (a built element's " Element Specific" group
// with its " Profile" sets) are not told from what they are made of: made on both sides, the
// computed rows still held, for held_properties to tell the nodes again. Whether any was made.
bool made_sets_of_two_places(const Ifc_Tree_Node& a, const Ifc_Tree_Node& b) {
    bool made = false;
    for (const Ifc_Tree_Node* node : {&a, &b}) {
        const Ifc_Tree_Node* holder = held_property_node(*node);
        Held_Maker maker{};
        bool waits = false;
        if (holder == nullptr || !held_maker_of(holder, maker, waits) || !waits ||
            maker.group_at == Held_Maker::no_second_place)
            continue;
        make_held_made_runs(const_cast<Ifc_Tree_Node*>(holder));
        made = true;
    }
    return made;
}

// held_properties, told again once sets of two places are made.
Lists held_properties_made_apart(const Ifc_Tree_Node& a, const Ifc_Tree_Node& b) {
    const Lists held = held_properties(a, b);
    if (held != Lists::unknown || !made_sets_of_two_places(a, b)) return held;
    return held_properties(a, b);
}

bool entity_children_equal(const Ifc_Tree_Node& a, const Ifc_Tree_Node& b) {
    const Lists held = held_properties_made_apart(a, b);
    if (held != Lists::unknown) return held == Lists::equal;
    const Ifc_Tree_Node* x = a.property_node();
    const Ifc_Tree_Node* y = b.property_node();
    if (x == nullptr && y == nullptr) return true;
    if (x == nullptr || y == nullptr) return false;
    return child_lists_equal(*x, *y);
}

const Smp_Node* skip_openings(const Smp_Node* n) {
    while (n != nullptr && node_of(n)->is_opening())
        n = n->next_sibling();
    return n;
}

bool unmarked_product(const Smp_Node* n) {
    const Ifc_Product* p = node_of(n)->get_product();
    return p != nullptr && p->revision_state == revision_unchanged;
}

// Child objects with a property node each compare by them; one without stands for no change.
bool component_nodes_equal(const Ifc_Tree_Node& a, const Ifc_Tree_Node& b) {
    const Lists held = held_properties_made_apart(a, b);
    if (held != Lists::unknown) return held == Lists::equal;
    const Ifc_Tree_Node* px = a.property_node();
    const Ifc_Tree_Node* py = b.property_node();
    return px == nullptr || py == nullptr || child_lists_equal(*px, *py);
}

// The properties of the child objects of two products, pairwise.
bool component_properties_equal(const Ifc_Tree_Node& a, const Ifc_Tree_Node& b, bool skip_unchanged) {
    const Smp_Node* x = a.first_child();
    const Smp_Node* y = b.first_child();
    while (x != nullptr || y != nullptr) {
        if (skip_unchanged) {
            if (x != nullptr && unmarked_product(x)) {
                x = x->next_sibling();
                continue;
            }
            if (y != nullptr && unmarked_product(y)) {
                y = y->next_sibling();
                continue;
            }
        }
        if (x != nullptr && node_of(x)->is_opening()) {
            x = x->next_sibling();
            continue;
        }
        if (y != nullptr && node_of(y)->is_opening()) {
            y = y->next_sibling();
            continue;
        }
        if (x == nullptr || y == nullptr) break;
        if (!component_nodes_equal(*node_of(x), *node_of(y))) return false;
        x = x->next_sibling();
        y = y->next_sibling();
    }
    return skip_openings(x) == nullptr && skip_openings(y) == nullptr;
}

// What compare_products tells of most pairs, told first on several threads from what the two
// versions hold, reading only: surely the same, with nothing to make or to measure. False stands
// for "differs, or cannot be told so": those pairs are compared as before, one after the other.

bool rows_surely_equal(const Ifc_Tree_Node& a, const Ifc_Tree_Node& b) {
    const Smp_Node* x = a.first_child();
    const Smp_Node* y = b.first_child();
    for (; x != nullptr && y != nullptr; x = x->next_sibling(), y = y->next_sibling())
        if (!names_equal(*node_of(x), *node_of(y)) ||
            plain_value_differs(*node_of(x), *node_of(y)) != Told::same)
            return false;
    return x == nullptr && y == nullptr;
}

bool sets_surely_equal(const Ifc_Tree_Node& a, const Ifc_Tree_Node& b) {
    const Smp_Node* x = skip_computed_sets(a.first_child());
    const Smp_Node* y = skip_computed_sets(b.first_child());
    for (; x != nullptr && y != nullptr;
         x = skip_computed_sets(x->next_sibling()), y = skip_computed_sets(y->next_sibling()))
        if (!names_equal(*node_of(x), *node_of(y)) || !rows_surely_equal(*node_of(x), *node_of(y)))
            return false;
    return x == nullptr && y == nullptr;
}

// held_properties(a, b) == Lists::equal.
bool held_surely_equal(const Ifc_Tree_Node& a, const Ifc_Tree_Node& b, const Held_Rows_Reading& held) {
    const Ifc_Tree_Node* hx = held_property_node(a);
    const Ifc_Tree_Node* hy = held_property_node(b);
    if (hx == nullptr || hy == nullptr ||
        ((hx->view_flags | hy->view_flags) & node_properties_waiting) != 0 ||
        (hx->view_flags & hy->view_flags & node_rows_held) == 0)
        return false;
    return held_sets_compared(*hx, *hy, held, true) == Lists::equal;
}

// The node's property_node() when reading it makes nothing; false in known when it would.
const Ifc_Tree_Node* plain_property_node(const Ifc_Tree_Node& node, bool& known) {
    known = true;
    if (node.entity == nullptr) return nullptr;
    if (const auto* object = entity_cast<Ifc_Object>(node.entity)) {
        const Ifc_Tree_Node* p = object->property_node;
        known = p == nullptr || (p->view_flags & (node_rows_held | node_properties_waiting)) == 0;
        return p;
    }
    return node.entity->get_tree_node();
}

// entity_children_equal(a, b) without making anything.
bool entity_children_surely_equal(const Ifc_Tree_Node& a, const Ifc_Tree_Node& b,
                                  const Held_Rows_Reading& held) {
    if (held_surely_equal(a, b, held)) return true;
    bool known_x = false, known_y = false;
    const Ifc_Tree_Node* x = plain_property_node(a, known_x);
    const Ifc_Tree_Node* y = plain_property_node(b, known_y);
    if (!known_x || !known_y) return false;
    if (x == nullptr || y == nullptr) return x == nullptr && y == nullptr;
    return sets_surely_equal(*x, *y);
}

// component_properties_equal(a, b, false) without making anything.
bool components_surely_equal(const Ifc_Tree_Node& a, const Ifc_Tree_Node& b, const Held_Rows_Reading& held) {
    const Smp_Node* x = skip_openings(a.first_child());
    const Smp_Node* y = skip_openings(b.first_child());
    for (; x != nullptr && y != nullptr;
         x = skip_openings(x->next_sibling()), y = skip_openings(y->next_sibling())) {
        if (held_surely_equal(*node_of(x), *node_of(y), held)) continue;
        bool known_x = false, known_y = false;
        const Ifc_Tree_Node* px = plain_property_node(*node_of(x), known_x);
        const Ifc_Tree_Node* py = plain_property_node(*node_of(y), known_y);
        if (!known_x || !known_y) return false;
        if (px != nullptr && py != nullptr && !sets_surely_equal(*px, *py)) return false;
    }
    return x == nullptr && y == nullptr;
}

// Whether node_signature(a, true) and node_signature(b, true) hash the very same texts in the same
// order, so that they are equal without being taken. False leaves it to the signatures.
bool same_signature_texts(const Ifc_Tree_Node& a, const Ifc_Tree_Node& b) {
    if (a.type_code != b.type_code || !same_text(a.get_name(), b.get_name()) ||
        !same_text(a.get_description(), b.get_description()))
        return false;
    const Smp_Node* x = a.first_child();
    const Smp_Node* y = b.first_child();
    for (; x != nullptr && y != nullptr; x = x->next_sibling(), y = y->next_sibling()) {
        const Ifc_Tree_Node& c = *node_of(x);
        const Ifc_Tree_Node& d = *node_of(y);
        const bool layer = c.type_code == KV_LayerNode;
        if (layer != (d.type_code == KV_LayerNode)) return false;
        if (!layer && (c.entity != nullptr) != (d.entity != nullptr)) return false;
        if ((layer || c.entity != nullptr) && !same_text(c.get_name(), d.get_name())) return false;
    }
    return x == nullptr && y == nullptr;
}

// compare_products(older, newer, true, false) would answer true, with nothing made or measured.
bool surely_same(const Ifc_Product& older, const Ifc_Product& newer, const Held_Rows_Reading& held) {
    if (!newer.geometry_alike_unmeasured(older)) return false;
    const Compared_Units_Scope units(older.tree_node, newer.tree_node);
    const Ifc_Tree_Node* a = older.tree_node;
    const Ifc_Tree_Node* b = newer.tree_node;
    if (a == nullptr || b == nullptr) return true;
    if (a->type_code != IfcSpace && !same_signature_texts(*a, *b) &&
        node_signature(*a, true) != node_signature(*b, true))
        return false;
    return entity_children_surely_equal(*a, *b, held) && components_surely_equal(*a, *b, held);
}

// The fields registered for clear_inverse_references during one comparison, in a map of its own
// when the program set up none.
class Inverse_References_Scope {
public:
    Inverse_References_Scope() : own_(inverse_reference_map == nullptr) {
        if (own_) inverse_reference_map = &local_;
    }
    ~Inverse_References_Scope() {
        clear_inverse_reference_map();
        if (own_) inverse_reference_map = nullptr;
    }
    Inverse_References_Scope(const Inverse_References_Scope&) = delete;
    Inverse_References_Scope& operator=(const Inverse_References_Scope&) = delete;

private:
    Inverse_Reference_Map local_;
    bool own_;
};

bool is_connection(int type_code) {
    return type_code == IfcRelConnectsElements || type_code == IfcRelConnectsPathElements ||
           type_code == IfcRelConnectsPorts || type_code == IfcRelConnectsPortToElement;
}

// The fields of a connection (is_connection) registered for clear_inverse_references.
void register_connection_fields(Ifc_Node* entity) {
    switch (entity->type_code) {
    case IfcRelConnectsElements:
    case IfcRelConnectsPathElements:
        if (auto* r = dynamic_cast<Ifc_Rel_Connects_Elements*>(entity)) {
            register_inverse_reference(&r->RelatingElement);
            register_inverse_reference(&r->RelatedElement);
        }
        break;
    case IfcRelConnectsPorts:
        if (auto* r = dynamic_cast<Ifc_Rel_Connects_Ports*>(entity)) {
            register_inverse_reference(&r->RelatingPort);
            register_inverse_reference(&r->RelatedPort);
            register_inverse_reference(&r->RealizingElement);
        }
        break;
    case IfcRelConnectsPortToElement:
        if (auto* r = dynamic_cast<Ifc_Rel_Connects_Port_To_Element*>(entity)) {
            register_inverse_reference(&r->RelatingPort);
            register_inverse_reference(&r->RelatedElement);
        }
        break;
    default:
        break;
    }
}

bool is_group_owner(const Ifc_Tree_Node& node) {
    switch (node.type_code) {
    case IfcBuilding:
    case IfcBuildingStorey:
    case IfcSite:
    case IfcBridge:
    case IfcBridgePart:
        return true;
    default:
        return false;
    }
}

struct State_Colours {
    uint16_t bits;
    uint32_t light, dark;
};

constexpr uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) {
    return r | (g << 8) | (b << 16);
}

// First match wins.
constexpr State_Colours state_colours[] = {
    {revision_deleted, rgb(255, 193, 193), rgb(254, 151, 151)},
    {revision_added, rgb(181, 202, 255), rgb(137, 166, 254)},
    {revision_geometry_old | revision_geometry_new, rgb(219, 174, 255), rgb(171, 110, 218)},
    {revision_properties_old | revision_properties_new, rgb(255, 218, 166), rgb(254, 193, 107)},
    {revision_material_old | revision_material_new, rgb(181, 255, 252), rgb(114, 254, 247)},
};

const State_Colours* colours_of(uint16_t state) {
    for (const State_Colours& c : state_colours)
        if (state & c.bits) return &c;
    return nullptr;
}

} // namespace

// A pair takes a microsecond or two: a thread started for fewer than some thousand would not
// repay its start.
Revision_Compare_Threads revision_compare_threads;

uint32_t change_state_colour(uint16_t state) {
    const State_Colours* c = colours_of(state);
    return c != nullptr ? c->light : no_state_colour;
}

uint32_t change_state_colour_dark(uint16_t state) {
    const State_Colours* c = colours_of(state);
    return c != nullptr ? c->dark : no_state_colour;
}

bool is_comparable_product(Ifc_Product* product) {
    if (product == nullptr) return false;
    switch (product->type_code) {
    case IfcOpeningElement:
    case IfcOpeningStandardCase:
    case IfcVoidingFeature:
    case IfcSite:
    case IfcBuilding:
    case IfcBuildingStorey:
        return false;
    case IfcElementAssembly:
    case IfcGrid:
        return true;
    default:
        break;
    }
    if (product->Representation != nullptr) return true;
    return product->tree_node != nullptr && product->tree_node->update_has_geometry();
}

uint32_t node_signature(const Ifc_Tree_Node& node, bool child_names) {
    uint32_t h = hash_name_w(node.get_name());
    h = hash_nocase_w_from(h, node.get_description());
    h = hash_step(h, static_cast<uint32_t>(static_cast<uint16_t>(node.type_code)));
    if (child_names)
        for (const Smp_Node* c = node.first_child(); c != nullptr; c = c->next_sibling())
            if (node_of(c)->type_code != KV_LayerNode && node_of(c)->entity != nullptr)
                h += hash_name_w(node_of(c)->get_name());
    for (const Smp_Node* c = node.first_child(); c != nullptr; c = c->next_sibling())
        if (node_of(c)->type_code == KV_LayerNode) h = hash_nocase_w_from(h, node_of(c)->get_name());
    return h;
}

Compared_Units_Scope::Compared_Units_Scope(const Ifc_Tree_Node* older, const Ifc_Tree_Node* newer)
    : previous_(pair_units) {
    Compared_Unit_Sizes units;
    project_scales(older, units.older);
    project_scales(newer, units.newer);
    for (int i = 0; i < 4; ++i)
        if (units.older[i] != units.newer[i]) units.differ = true;
    pair_units = units;
}

Compared_Units_Scope::~Compared_Units_Scope() {
    pair_units = previous_;
}

bool value_differs(const Ifc_Tree_Node& older, const Ifc_Tree_Node& newer) {
    if (const Told plain = plain_value_differs(older, newer); plain != Told::unknown)
        return plain == Told::differ;
    UnicodeString x, y;
    older.get_display_text(x);
    newer.get_display_text(y);
    return !(x == y);
}

bool compare_products(Ifc_Product* older, Ifc_Product* newer, bool child_names,
                      bool skip_unchanged_children) {
    if (older == nullptr || newer == nullptr) return false;
    const Compared_Units_Scope units(older->tree_node, newer->tree_node);
    bool same = true;
    if (newer->geometry_differs(older)) {
        newer->add_revision_flags(revision_geometry_new);
        older->add_revision_flags(revision_geometry_old);
        link_pair(*older, *newer);
        same = false;
    }
    const Ifc_Tree_Node* a = older->tree_node;
    const Ifc_Tree_Node* b = newer->tree_node;
    if (a != nullptr && b != nullptr) {
        if (a->type_code != IfcSpace && node_signature(*a, child_names) != node_signature(*b, child_names)) {
            newer->add_revision_flags(revision_material_new);
            older->add_revision_flags(revision_material_old);
            link_pair(*older, *newer);
            same = false;
        }
        if (!entity_children_equal(*a, *b) || !component_properties_equal(*a, *b, skip_unchanged_children)) {
            newer->add_revision_flags(revision_properties_new);
            older->add_revision_flags(revision_properties_old);
            link_pair(*older, *newer);
            same = false;
        }
    }
    if (same) {
        if (newer->revision_state == revision_unchanged) newer->previous_revision = older;
        return true;
    }
    // The parents show that something inside them changed; a space and what lies above it do not.
    Ifc_Product* o = older;
    Ifc_Product* n = newer;
    for (int guard = 0; guard < 1 << 16 &&
                        (o->revision_state != revision_unchanged || n->revision_state != revision_unchanged);
         ++guard) {
        Ifc_Product* r = parent_product(o);
        Ifc_Product* s = parent_product(n);
        if (r == nullptr || s == nullptr || r->type_code == IfcSpace) break;
        if (s->revision_state == revision_unchanged) {
            r->add_revision_flags(o->revision_state);
            s->add_revision_flags(n->revision_state);
            link_pair(*r, *s);
        }
        o = r;
        n = s;
    }
    return false;
}

namespace {

// The pruned products' own solids, taken from them before the products go and freed with their
// faces on threads of their own, a batch at a time from the pruning's start, while the rest of
// the revision is pruned and merged: walking a million faces one by one was a fifth of the
// pruning, the solids themselves then half of what was left, and freed only beside the merge they
// outlasted it on a loaded machine. Nothing reaches them any more.
class Pruned_Faces {
public:
    // Two freeing threads when the comparison has more than two.
    explicit Pruned_Faces(unsigned threads) : most_workers_(threads > 2 ? 2 : 1) {}
    ~Pruned_Faces() { give_back(); }
    Pruned_Faces(const Pruned_Faces&) = delete;
    Pruned_Faces& operator=(const Pruned_Faces&) = delete;
    // The solids of the product the node's deletion deletes (see ~Ifc_Tree_Node), which the
    // product's destructor would have freed first.
    void take_from(Ifc_Tree_Node& node) {
        Ifc_Product* product = node.get_product();
        if (product == nullptr || product->tree_node != &node ||
            dynamic_cast<Ifc_Tree_Base*>(node.tree()) == nullptr)
            return;
        for (auto& solid : product->solids) {
            if (solid == nullptr) continue;
            try {
                batch_.push_back(std::move(solid));
            } catch (const std::bad_alloc&) {
                return; // the rest freed with the product
            }
        }
        product->solids.clear();
        if (batch_.size() >= solids_per_batch) hand_over();
    }
    // Hands over what is taken so far.
    void start() { hand_over(); }
    // Waits until everything taken is freed.
    void give_back() noexcept {
        {
            const std::lock_guard hold(lock_);
            closed_ = true;
        }
        ready_.notify_all();
        for (Pooled_Thread& worker : workers_)
            if (worker.joinable()) worker.join();
        // What no thread took (none started, or none left).
        queue_.clear();
        batch_.clear();
    }

private:
    using Solids = std::vector<std::unique_ptr<OpenGL::Solid>>;
    static constexpr std::size_t solids_per_batch = 4096;

    void hand_over() {
        if (batch_.empty()) return;
        try {
            {
                const std::lock_guard hold(lock_);
                queue_.push_back(std::move(batch_));
            }
            batch_ = Solids();
            ready_.notify_one();
            if (started_ < most_workers_ && (started_ == 0 || queue_size() > 1)) {
                workers_[started_] = Pooled_Thread([this] { work(); });
                ++started_;
            }
        } catch (const std::exception&) {
            // Freed by the threads started, or by give_back (std::system_error, std::bad_alloc).
        }
    }
    std::size_t queue_size() {
        const std::lock_guard hold(lock_);
        return queue_.size();
    }
    void work() {
        std::unique_lock hold(lock_);
        for (;;) {
            ready_.wait(hold, [this] { return closed_ || !queue_.empty(); });
            if (queue_.empty()) return;
            Solids solids = std::move(queue_.front());
            queue_.pop_front();
            hold.unlock();
            solids.clear();
            hold.lock();
        }
    }

    Solids batch_;
    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<Solids> queue_;
    bool closed_ = false;
    unsigned most_workers_;
    unsigned started_ = 0;
    Pooled_Thread workers_[2];
};

bool prune_nodes(Ifc_Tree_Node* node, Pruned_Faces* faces);

} // namespace

bool prune_unchanged_nodes(Ifc_Tree_Node* node) {
    return prune_nodes(node, nullptr);
}

namespace {

bool prune_nodes(Ifc_Tree_Node* node, Pruned_Faces* faces) {
    const Ifc_Product* product = node->get_product();
    const bool marked = product != nullptr && product->revision_state != revision_unchanged;
    auto* owner = is_group_owner(*node) ? dynamic_cast<Tree_Kv_Building_Node*>(node) : nullptr;
    for (Smp_Node* c = node->first_child(); c != nullptr;) {
        Smp_Node* next = c->next_sibling();
        auto* child = node_of(c);
        if (marked && child->is_opening()) {
            c = next;
            continue;
        }
        if (prune_nodes(child, faces) && child->first_child() == nullptr && child->entity == nullptr) {
            if (owner != nullptr) owner->forget_group(child);
            delete child;
        }
        c = next;
    }
    if (product == nullptr || node->subtree_has_changes()) return true;
    if (faces != nullptr) faces->take_from(*node);
    delete node;
    return false;
}

} // namespace

namespace {

// The newest version of each object by the pointer of its pooled GlobalId, in one open-addressed
// list: a node-based map allocated a node for each of a hundred thousand objects and freed them
// again.
class Newest_Versions {
public:
    Newest_Versions() : slots_(std::size_t{1} << bits_) {}
    // The version held for id, holding product there first when there was none.
    Ifc_Product*& find_or_hold(const char16_t* id, Ifc_Product* product, bool& held) {
        if (2 * (count_ + 1) > slots_.size()) grow();
        Slot& slot = slots_[where(id)];
        held = slot.id == nullptr;
        if (held) {
            slot = {id, product};
            ++count_;
        }
        return slot.product;
    }
    // Null when none is held.
    Ifc_Product* find(const char16_t* id) const {
        const Slot& slot = slots_[where(id)];
        return slot.id != nullptr ? slot.product : nullptr;
    }

private:
    struct Slot {
        const char16_t* id = nullptr;
        Ifc_Product* product = nullptr;
    };
    // The slot of id, or the empty one where it would go (never all taken: at most half are).
    std::size_t where(const char16_t* id) const {
        const std::size_t mask = slots_.size() - 1;
        // The pointer's bits mixed into the top ones, which pick the slot.
        std::size_t i = static_cast<std::size_t>(
            (reinterpret_cast<std::uintptr_t>(id) * 0x9E3779B97F4A7C15ull) >> (64 - bits_));
        while (slots_[i].id != nullptr && slots_[i].id != id)
            i = (i + 1) & mask;
        return i;
    }
    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        ++bits_;
        for (const Slot& slot : old)
            if (slot.id != nullptr) slots_[where(slot.id)] = slot;
    }

    unsigned bits_ = 10;
    std::vector<Slot> slots_; // 2 to the bits_ of them
    std::size_t count_ = 0;
};

} // namespace

Ifc_Tree_Node* compare_revision(Ifc_Tree& model, Ifc_File_Node& base, Ifc_Tree& revision, int n) {
    auto* root = static_cast<Ifc_Tree_Node*>(revision.first());
    if (root == nullptr) return nullptr;
    // The " Profile" sets the products left stay unmade on both sides: the comparison tells them
    // from the profiles they are made of (held_properties), and those of the revision's objects
    // that join the model are made by the merge, among the sets made before them.
    if (load_progress_bar != nullptr)
        load_progress_bar->set_text1(program_texts.get("txt_comparing_projects"));
    report_load_progress(0, true);
    const uint32_t total = std::max<uint32_t>(1, revision.count());
    Smp_Tree_Update model_update(model);
    Smp_Tree_Update revision_update(revision);
    Newest_Versions newest;

    // The newest version of every object of the base file and its revisions is deleted until
    // the revision shows it again.
    auto register_file = [&](Ifc_File_Node& file) {
        if (file.root == nullptr) return;
        const Smp_Node* end = file.root->last_descendant();
        for (const Smp_Node* s = file.root; s != end;) {
            s = s->next();
            Ifc_Product* p = node_of(s)->get_product();
            if (p == nullptr) continue;
            if (!is_comparable_product(p)) {
                p->add_revision_flags(revision_unchanged);
                continue;
            }
            Ifc_Product* latest = p->newest_revision();
            if (latest->revision_state & revision_deleted) continue;
            latest->add_revision_flags(revision_deleted);
            latest->deleted_in_revision = static_cast<uint16_t>(n);
            const char16_t* id = latest->get_global_id();
            if (id == nullptr) continue;
            bool held = false;
            Ifc_Product*& slot = newest.find_or_hold(id, latest, held);
            if (!held && slot != latest) {
                slot->remove_revision_flags(revision_deleted);
                slot->deleted_in_revision = 0;
                slot = latest;
            }
        }
    };
    register_file(base);
    for (Smp_Node* r = base.first_child(); r != nullptr; r = r->next_sibling())
        register_file(*static_cast<Ifc_File_Node*>(r));

    // The revision's objects in tree order with the versions they are compared with (null: added).
    struct Match {
        Ifc_Product* product;
        Ifc_Product* older;
        bool same;
    };
    std::vector<Match> matches;
    matches.reserve(total);
    uint32_t walked = 0;
    for (Smp_Node* s = root; s != nullptr; s = s->next()) {
        // The comparison cannot be stopped: the answer of the progress call is not asked.
        if (++walked % 100 == 0) report_load_progress(static_cast<int>(uint64_t{walked} * 100 / total));
        Ifc_Product* p = node_of(s)->get_product();
        if (!is_comparable_product(p)) continue;
        const char16_t* id = p->get_global_id();
        matches.push_back({p, id != nullptr ? newest.find(id) : nullptr, false});
    }
    const Revision_Compare_Threads told = revision_compare_threads;
    const unsigned threads = std::clamp<unsigned>(usable_processor_count(), 1, std::max(told.threads, 1u));
    if (told.threads > 0) {
        const Held_Rows_Reading held;
        const std::size_t least = std::max<std::size_t>(told.least_per_thread, 1);
        for_each_in_runs<Told_Profiles_Scope>(matches.size(), std::clamp<std::size_t>(least / 8, 1, 512),
                                              least, threads, false, [&](std::size_t i) {
                                                  Match& m = matches[i];
                                                  m.same = m.older != nullptr &&
                                                           surely_same(*m.older, *m.product, held);
                                              });
    }
    for (const Match& m : matches) {
        Ifc_Product* p = m.product;
        p->added_in_revision = n;
        if (m.older == nullptr) {
            p->add_revision_flags(revision_added);
            continue;
        }
        m.older->remove_revision_flags(revision_deleted);
        m.older->deleted_in_revision = 0;
        if (!m.same)
            compare_products(m.older, p, true, false);
        else if (p->revision_state == revision_unchanged)
            p->previous_revision = m.older;
    }

    const Inverse_References_Scope inverse_references;
    // Connections to objects that go below lose them instead of pointing at freed entities. The
    // table's millions of slots are looked at side by side for the few connections among them;
    // slots whose entities wait to be made are asked one by one, as every slot was.
    const Ifc_Entity_Table& table = revision.entities;
    std::vector<uint8_t> ask(table.count());
    for_each_in_runs(ask.size(), 65536, 262144, threads, false, [&](std::size_t i) {
        const auto id = static_cast<int32_t>(i);
        const Ifc_Node* e = table.made_at(id);
        ask[i] = e != nullptr ? is_connection(e->type_code) : table.marked_at(id);
    });
    // The merge below looks again at the connections only.
    std::vector<uint32_t> connections;
    for (uint32_t i = 1; i < ask.size(); ++i)
        if (ask[i] != 0)
            if (Ifc_Node* e = revision.entities.at(static_cast<int32_t>(i))) {
                register_connection_fields(e);
                if (is_connection(e->type_code)) connections.push_back(i);
            }
    if (auto* project = dynamic_cast<Ifc_Project*>(root->entity))
        project->prune_relation_index(revision.entities);
    revision.make_current();
    // The model's own nodes take their slots in its node table on a thread of their own while the
    // revision is pruned (the pruning looks only at the revision's tree and tables); the merge then
    // sets those of the revision's nodes alone, after them, as the walk of the whole model did.
    bool model_nodes_set = false;
    Pooled_Thread model_nodes;
    if (threads > 1) {
        try {
            model_nodes = Pooled_Thread([&model, &model_nodes_set] {
                try {
                    model.rebuild_node_table();
                    model_nodes_set = true;
                } catch (const std::bad_alloc&) {
                    // The merge walks the whole model then.
                }
            });
        } catch (const std::system_error&) {
            // So it does without a thread.
        }
    }
    Pruned_Faces faces(threads);
    {
        // The unchanged objects go by the ten thousand: their frees join the pool's lists at once.
        const Model_Object_Free_Batch frees;
        prune_nodes(root, &faces);
    }
    model_nodes.join();
    faces.start();
    merge_model_tree(model, revision, true, &connections, model_nodes_set);
    clear_inverse_reference_map();
    group_building_children(root);
    faces.give_back();
    if (load_progress_bar != nullptr) load_progress_bar->set_text(message_reading_models);
    return root;
}
