/*
 * Turns the shown structure node into two row trees and answers the events of the four grids that
 * display them. show_node drives a rebuild: each build method takes its grid off the old rows,
 * empties the root owned by the panels, lets a short-lived builder fill it and returns the root's
 * first child for the grid. Entities are found by id in the model the shown node belongs to, and
 * the rows keep plain pointers to them. Expand events store row states under pointer keys, which
 * later rebuilds read back, so clear must run when the model closes. Selection, navigation and
 * link opening leave through the hooks.
 */
#include "app/relation_panels.h"

#include <QtWidgets/QMenu>

#include "app/Ifc_view_3d.h"
#include "controls/Kv_tree_grid.h"
#include "controls/grid_links.h"
#include "core/Localization.h"
#include "model/product/ifc_classifications.h"
#include "model/product/ifc_elements.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_relation_index.h"
#include "model/product/ifc_tree_node.h"
#include "platform/forms/qt_strings.h"
#include "step/generated/ifc_entity_types.h"
#include "step/generated/ifc_enum_literals.h"
#include "step/ifc_type_captions.h"
#include "step/ifc_type_registry.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <set>
#include <string>

namespace {

// The grids' column ids: the fixed column, the caption or type, the value or name.
constexpr int col_fixed = 0;
constexpr int col_caption = 1;
constexpr int col_value = 2;

UnicodeString text_of(const char* key) {
    return program_texts.get(key);
}

UnicodeString pooled(Pooled_Text text) {
    return text != nullptr ? UnicodeString(text) : UnicodeString();
}

// Null and the empty text both count as unset, so callers need not tell a missing attribute from a
// blank one.
bool is_set(Pooled_Text text) {
    return text != nullptr && *text != u'\0';
}

// Ids are looked up in the model that owns the shown node, since the same number can mean another
// entity in another model. Only a node whose tree is no Ifc_Tree_Base falls back to entity_by_id.
// Callers check the result for null.
Ifc_Node* entity_in_model(const Ifc_Tree_Node& shown, std::uint32_t id) {
    if (auto* model = dynamic_cast<Ifc_Tree_Base*>(shown.tree()))
        return model->entities.at(static_cast<std::int32_t>(id));
    return entity_by_id(static_cast<std::int32_t>(id));
}

// A null entity and an entity without a name both give an empty text, so group rows can be passed
// in unchecked.
QString name_of(const Ifc_Node* entity) {
    return entity != nullptr ? QString::fromUtf16(entity->get_name() ? entity->get_name() : u"") : QString();
}

// Entities of one type in the relations tree sort by Name without regard to case; a
// missing Name counts as empty, so such rows come first.
bool relation_less(const Relation_Node& a, const Relation_Node& b, const Smp_Node& root) {
    // Rows without an entity come before rows with one, so in a group that holds both, the
    // direction rows stand above the related objects.
    if ((a.entity == nullptr) != (b.entity == nullptr)) return a.entity == nullptr;
    if (a.entity == nullptr) {
        // Groups directly below the root sort ascending by type name. Deeper rows without an
        // entity are direction rows and sort descending, which puts the empty text of an unknown
        // direction last.
        const QString ta = to_qstring(a.text), tb = to_qstring(b.text);
        return a.parent() == &root ? ta < tb : tb < ta;
    }
    // Types compare by their caption, the text the user sees, and not by type code. Only rows with
    // equal captions go on to the comparison by Name.
    const QString ca = to_qstring(ifc_type_caption(a.entity->type_code));
    const QString cb = to_qstring(ifc_type_caption(b.entity->type_code));
    if (ca != cb) return ca < cb;
    return name_of(a.entity).compare(name_of(b.entity), Qt::CaseInsensitive) < 0;
}

// The structure node that shows a product entity; null for other entities.
Ifc_Tree_Node* product_node(const Ifc_Node* entity) {
    const auto* product = dynamic_cast<const Ifc_Product*>(entity);
    return product != nullptr ? product->tree_node : nullptr;
}

// What both sheets show alike: the fixed column, and "no data" in a grid without a tree.
// True when the cell needs nothing more.
bool common_cell(const KV_tree_grid& grid, GridCellData& cell) {
    // A cell without an item is finished here whatever its column, so the callers may use their
    // node unchecked once this returns false. The "no data" text needs a null root as well: an
    // empty row below a filled tree stays blank.
    if (cell.item == nullptr) {
        if (cell.dataCol == col_caption && grid.getRoot() == nullptr)
            cell.text = to_qstring(text_of("txt_no_data"));
        return true;
    }
    if (cell.dataCol != col_fixed) return false;
    cell.cellType = gctFixed;
    return true;
}

// Only an explicit Yes counts as consent; closing the dialog any other way returns false.
bool ask_before_opening(const QString& link) {
    return QMessageBox::question(QApplication::activeWindow(),
                                 to_qstring(text_of("open.open_in_default_app")), link) == QMessageBox::Yes;
}

} // namespace

Relation_Node::Relation_Node(UnicodeString text_, Ifc_Node* entity_)
    : text(std::move(text_)), entity(entity_) {
    set_expanded(true);
}

Classification_Node::Classification_Node(UnicodeString caption_, UnicodeString value_, Ifc_Node* entity_)
    : caption(std::move(caption_)), value(std::move(value_)), entity(entity_) {
    set_expanded(false);
}

// Three results are needed because "never stored" differs from "stored as collapsed": -1 leaves a
// row at its default, while 0 and 1 override it.
int ExpandCollapseNodes::state(const void* key) const {
    const auto found = states_.find(key);
    return found == states_.end() ? -1 : (found->second ? 1 : 0);
}

// ---- relations tree

RelationTreeBuilder::RelationTreeBuilder(Relation_Node& root, Ifc_Tree_Node& shown)
    : root_(root), shown_(shown), project_(shown.find_project()) {}

// groups_ points at rows of the root, so it is emptied together with them; a leftover entry would
// lead to a deleted row. The return without a project also protects add_port, which uses project_
// unchecked.
void RelationTreeBuilder::build() {
    root_.delete_children();
    groups_.clear();
    if (project_ == nullptr) return;
    add_list(shown_.relations_as_related());
    add_list(shown_.relations_as_relating());
    sort();
}

Ifc_Node* RelationTreeBuilder::entity_at(std::uint32_t id) const {
    return entity_in_model(shown_, id);
}

// Called once for each side of the relations, with its own set of listed ids. An object related to
// the shown one in both roles can therefore appear twice, but only once per list.
void RelationTreeBuilder::add_list(const Dptr_vct<REL_MEMBER>* list) {
    if (list == nullptr) return;
    std::set<std::uint32_t> listed;
    for (std::uint32_t i = 0; i < list->count(); ++i) {
        const REL_MEMBER& member = (*list)[i];
        if (member.relationship == 0 || member.other == 0) continue;
        const Ifc_Node* relationship = entity_at(member.relationship);
        Ifc_Node* partner = entity_at(member.other);
        if (relationship == nullptr || partner == nullptr) continue;
        // Virtual elements only bound spaces; they are no objects a user looks for.
        if (relationship->type_code == IfcVirtualElement || partner->type_code == IfcVirtualElement) continue;
        // The first relationship in the list wins. If object 42 comes first through one
        // relationship type and later through a second, it gets a row under the first type only.
        // Entries skipped above do not use up the id.
        if (!listed.insert(member.other).second) continue;
        // A port is not listed itself; add_port lists what lies beyond it instead.
        if (partner->type_code == IfcDistributionPort) {
            add_port(*partner, member);
            continue;
        }
        group_of(relationship->type_code).add_child(new Relation_Node(UnicodeString(), partner));
    }
}

// Steps over a connection: from this port to the ports related to it, and from each of those to
// the entities related to them. A pipe whose port joins a valve's port thus lists the valve. The
// rows go under the type of the relationship that led to the first port, not under that of the
// port-to-port connection. add_list has already checked that this relationship exists.
void RelationTreeBuilder::add_port(Ifc_Node& port, const REL_MEMBER& first) {
    const Ifc_Node* relationship = entity_at(first.relationship);
    const Relation_Index& index = project_->relation_index;
    auto connected = [&](const Dptr_vct<REL_MEMBER>* list) {
        if (list == nullptr) return;
        for (std::uint32_t i = 0; i < list->count(); ++i) {
            auto* other_port = dynamic_cast<Ifc_Distribution_Port*>(entity_at((*list)[i].other));
            // The cast drops everything related to the port that is no port, which includes the
            // element the port belongs to.
            if (other_port == nullptr || other_port == &port) continue;
            Relation_Node& direction =
                direction_node(group_of(relationship->type_code), other_port->FlowDirection);
            // The entity behind the other port may stand on either side of its relationship, so
            // both lists are read. Each may be null, which the loop condition handles.
            for (const auto* partners :
                 {index.relations_as_relating(other_port), index.relations_as_related(other_port)})
                for (std::uint32_t j = 0; partners != nullptr && j < partners->count(); ++j) {
                    Ifc_Node* partner = entity_at((*partners)[j].other);
                    // The other port is also related back to the port the walk came from; skipping
                    // ports keeps that link out of the rows.
                    if (partner == nullptr || partner->type_code == IfcDistributionPort) continue;
                    direction.add_child(new Relation_Node(UnicodeString(), partner));
                }
        }
    };
    connected(index.relations_as_relating(&port));
    connected(index.relations_as_related(&port));
}

// The reference into the map lets the assignment below both create the row and remember it. Groups
// are made on first use, so a type without rows gets no group.
Relation_Node& RelationTreeBuilder::group_of(int type_code) {
    Relation_Node*& group = groups_[type_code];
    if (group == nullptr) {
        const std::string_view name = ifc_type_name(type_code);
        group = new Relation_Node(UnicodeString::from_utf8(std::string(name)), nullptr);
        root_.add_child(group);
    }
    return *group;
}

// The direction is that of the port at the far end, not of the shown object's own port. Any value
// other than sink or source leaves the text empty, and all such ports of a group share one row.
Relation_Node& RelationTreeBuilder::direction_node(Relation_Node& group, int direction) {
    UnicodeString text;
    if (direction == IFC_SINK)
        text = UnicodeString(text_of("txt_sink").str() + u" \u25BA");
    else if (direction == IFC_SOURCE)
        text = UnicodeString(text_of("txt_source").str() + u" \u25C4");
    // A direction row is recognised by its text, but related objects have an empty text too.
    // Without the test for a null entity, an unknown direction would match such an object and hang
    // its partners below it.
    for (Smp_Node* c = group.first_child(); c != nullptr; c = c->next_sibling())
        if (auto* child = static_cast<Relation_Node*>(c); child->entity == nullptr && child->text == text)
            return *child;
    auto* node = new Relation_Node(text, nullptr);
    group.add_child(node);
    return *node;
}

void RelationTreeBuilder::sort() {
    // The comparison needs the root to tell type groups, which sort ascending, from direction
    // rows, which sort descending.
    const Smp_Node& root = root_;
    root_.stable_sort_children(
        [&root](const Smp_Node& a, const Smp_Node& b) {
            return relation_less(static_cast<const Relation_Node&>(a), static_cast<const Relation_Node&>(b),
                                 root);
        },
        true);
}

// ---- classification tree

ClassificationTreeBuilder::ClassificationTreeBuilder(Classification_Node& root, Ifc_Tree_Node& shown)
    : root_(root), shown_(shown) {}

Ifc_Node* ClassificationTreeBuilder::entity_at(std::uint32_t id) const {
    return entity_in_model(shown_, id);
}

// Without references this returns before touching the root, so a caller that reuses a root must
// empty it first, as build_classification_panel does.
bool ClassificationTreeBuilder::build() {
    const Dptr_vct<std::uint32_t>* references = shown_.get_classification_references();
    if (references == nullptr || references->count() == 0) return false;
    root_.delete_children();
    // Both containers hold state of a single run: nodes_ maps entities to rows just deleted, and
    // placing_ holds the references whose parents are still being resolved.
    nodes_.clear();
    placing_.clear();
    for (std::uint32_t i = 0; i < references->count(); ++i)
        place_classification_reference(entity_at((*references)[i]));
    root_.stable_sort_children(
        [](const Smp_Node& a, const Smp_Node& b) {
            return to_qstring(static_cast<const Classification_Node&>(a).caption) <
                   to_qstring(static_cast<const Classification_Node&>(b).caption);
        },
        false);
    return root_.first_child() != nullptr;
}

namespace {

// Unset attributes get no row, so a node without any set attribute has no children from here.
void add_attribute_row(Classification_Node& node, const char* key, Pooled_Text value) {
    if (is_set(value)) node.add_child(new Classification_Node(text_of(key), pooled(value), nullptr));
}

} // namespace

// Anything that is no classification, null included, casts to null and shares the map's null key.
// Two references without a source therefore end up under one "undefined" row instead of two.
Classification_Node& ClassificationTreeBuilder::classification_node(Ifc_Node* entity) {
    auto* classification = dynamic_cast<Ifc_Classification*>(entity);
    Classification_Node*& node = nodes_[classification];
    if (node != nullptr) return *node;
    if (classification == nullptr) {
        node = new Classification_Node(text_of("txt_classification_undefined"), UnicodeString(), nullptr);
    } else {
        node = new Classification_Node(pooled(classification->Name), UnicodeString(), classification);
        add_attribute_row(*node, "txt_name", classification->Name);
        add_attribute_row(*node, "txt_source", classification->Source);
        add_attribute_row(*node, "txt_edition", classification->Edition);
        add_attribute_row(*node, "txt_edition_date", classification->EditionDate);
        add_attribute_row(*node, "txt_description", classification->Description);
        add_attribute_row(*node, "txt_location", classification->Location);
    }
    root_.add_child(node);
    return *node;
}

// Places the outer references first by recursion, then adds this one below its parent, so a parent
// row is always attached to the root before its children arrive. Returns null for an entity that
// is no reference and for one whose placing has not finished.
Classification_Node* ClassificationTreeBuilder::place_classification_reference(Ifc_Node* entity) {
    auto* reference = dynamic_cast<Ifc_Classification_Reference*>(entity);
    if (reference == nullptr) return nullptr;
    // A reference that parents several others is one row, and a chain that returns to a
    // reference already being placed ends there.
    if (const auto placed = nodes_.find(reference); placed != nodes_.end()) return placed->second;
    if (!placing_.insert(reference).second) return nullptr;
    Classification_Node* parent = nullptr;
    if (auto* outer = dynamic_cast<Ifc_Classification_Reference*>(reference->ReferencedSource))
        parent = place_classification_reference(outer);
    // This also catches a cycle. With A pointing to B and B back to A, placing A starts B, whose
    // call for A returns null. B's source is a reference and no classification, so B goes under
    // the "undefined" row, and A then goes under B.
    if (parent == nullptr) parent = &classification_node(reference->ReferencedSource);

    // Joins the identification and the name with one space, and only when both are set: "21" and
    // "Walls" give "21 Walls", a name alone gives "Walls" without a leading blank.
    QString value = QString::fromUtf16(reference->Identification ? reference->Identification : u"");
    if (is_set(reference->Name)) {
        if (!value.isEmpty()) value += QLatin1Char(' ');
        value += QString::fromUtf16(reference->Name);
    }
    auto* node = new Classification_Node(text_of("txt_reference"), to_unicode(value), reference);
    add_attribute_row(*node, "txt_identification", reference->Identification);
    add_attribute_row(*node, "txt_name", reference->Name);
    add_attribute_row(*node, "txt_location", reference->Location);
    add_attribute_row(*node, "txt_description", reference->Description);
    parent->add_child(node);
    // The row is recorded before the reference leaves placing_, so from now on a repeated request
    // returns this row and adds no second line to the classification's value.
    nodes_[reference] = node;
    placing_.erase(reference);

    // Climbs to the row directly below the root, which is always a classification or the
    // "undefined" row. Its value collects one line for each reference beneath it, at any depth,
    // outer ones before inner ones: "21 Walls", then "21.2 Inner walls".
    Smp_Node* top = parent;
    while (top->parent() != nullptr && top->parent() != &root_)
        top = top->parent();
    auto& classification = static_cast<Classification_Node&>(*top);
    QString listed = to_qstring(classification.value);
    if (!listed.isEmpty()) listed += QLatin1Char('\n');
    classification.value = to_unicode(listed + value);
    return node;
}

// ---- the panels

Relation_Panels::Relation_Panels(KV_tree_grid& grid_prop, KV_tree_grid& grid_location,
                                 KV_tree_grid& grid_classification, KV_tree_grid& grid_relations,
                                 Relation_Panel_Hooks hooks)
    : grid_prop_(grid_prop), grid_location_(grid_location), grid_classification_(grid_classification),
      grid_relations_(grid_relations), hooks_(std::move(hooks)),
      relations_root_(std::make_unique<Relation_Node>(UnicodeString(), nullptr)),
      classification_root_(std::make_unique<Classification_Node>(UnicodeString(), UnicodeString(), nullptr)) {
    // Filled in before any event is connected, so a link click finds a handler even when the
    // caller gave none.
    if (!hooks_.open_link)
        hooks_.open_link = [](const QString& link) { open_cell_link(link, ask_before_opening); };
    // The property and the location grid share their handlers; grid_prop_node_count tells them
    // apart by the sender. The handlers capture this object's address, which is one reason it
    // cannot be copied.
    for (KV_tree_grid* grid : {&grid_prop_, &grid_location_}) {
        grid->OnNodeCount = [this](KV_tree_grid* sender, Smp_Node* node, bool& show) {
            grid_prop_node_count(sender, node, show);
        };
        grid->OnExpandCollapse = [this](KV_tree_grid*, Smp_Node* node, bool expanded) {
            return grid_prop_expand_collapse(node, expanded);
        };
    }
    grid_classification_.OnExpandCollapse = [this](KV_tree_grid*, Smp_Node* node, bool expanded) {
        return grid_classification_expand_collapse(node, expanded);
    };
    grid_classification_.OnCellData = [this](KV_standard_grid*, GridCellData& cell) {
        grid_classification_cell_data(cell);
    };
    grid_relations_.OnCellData = [this](KV_standard_grid*, GridCellData& cell) {
        grid_relations_cell_data(cell);
    };
    for (KV_tree_grid* grid : {&grid_prop_, &grid_location_, &grid_classification_, &grid_relations_})
        grid->OnLinkClick = [this](KV_standard_grid*, const GridCellData&, const QString& link) {
            grid_classification_link_click(link);
        };
    grid_relations_.OnSelectCellEx = [this](KV_standard_grid*, GridSelectCell& select) {
        grid_relations_select_cell_ex(select);
    };
    grid_relations_.OnDblClick = [this](KV_standard_grid*) { grid_relationsDblClick(); };
    // A relationship's type is one long word the cells cannot break at a narrow column, and a
    // product's name or a property's value may run past its column too: a cut one shows whole in
    // the hint under the mouse, in all four panels.
    for (KV_tree_grid* grid : {&grid_prop_, &grid_location_, &grid_classification_, &grid_relations_})
        for (int id : {col_caption, col_value})
            if (id < static_cast<int>(grid->Columns.size()))
                grid->Columns[static_cast<std::size_t>(id)].Hint = true;
}

Relation_Panels::~Relation_Panels() {
    // The grids outlive the panels: they must not keep rows of the trees freed here.
    grid_relations_.setRoot(nullptr);
    grid_classification_.setRoot(nullptr);
}

// The grid lets go of its rows before they are deleted. The new tree is returned and not shown, so
// the caller must pass it to setRoot. A null node leaves the tree empty and also resets
// relations_object_, which the row selection relies on.
Smp_Node* Relation_Panels::build_relations_panel(Ifc_Tree_Node* shown) {
    grid_relations_.setRoot(nullptr);
    relations_root_->delete_children();
    relations_object_ = shown;
    if (shown == nullptr) return nullptr;
    RelationTreeBuilder(*relations_root_, *shown).build();
    return relations_root_->first_child();
}

Smp_Node* Relation_Panels::build_classification_panel(Ifc_Tree_Node* shown) {
    grid_classification_.setRoot(nullptr);
    classification_root_->delete_children();
    classification_object_ = shown;
    if (shown == nullptr) return nullptr;
    // The builder lives only for this statement; the rows it made stay behind in the root.
    if (!ClassificationTreeBuilder(*classification_root_, *shown).build()) return nullptr;
    return classification_root_->first_child();
}

// Touches only the direct children. States are found by the address of the name, so one carries
// over to another object's row only if both names are the same pooled text. A row without a name
// never has a stored state and keeps its own.
void Relation_Panels::restore_property_expansion(Smp_Node* tree_node) {
    if (tree_node == nullptr) return;
    for (Smp_Node* c = tree_node->first_child(); c != nullptr; c = c->next_sibling()) {
        const auto* node = dynamic_cast<const Ifc_Tree_Node*>(c);
        const int state = node != nullptr ? property_states_.state(node->get_name()) : -1;
        if (state >= 0) c->set_expanded(state == 1);
    }
}

void Relation_Panels::restore_classification_expansion(Smp_Node* root) {
    if (root == nullptr || root->first_child() == nullptr) return;
    // The walk with next() is not bound to this root, so the last descendant marks where to stop.
    const Smp_Node* end = root->last_descendant();
    for (Smp_Node* n = root->first_child(); n != nullptr; n = n->next()) {
        const auto* node = static_cast<const Classification_Node*>(n);
        // Attribute rows and the "undefined" row have no entity to serve as a key, so they stay as
        // they were created.
        const int state = node->entity != nullptr ? classification_states_.state(node->entity) : -1;
        if (state >= 0) n->set_expanded(state == 1);
        if (n == end) break;
    }
}

// Classification rows are created collapsed, so their remembered states are restored before the
// grid receives the tree. Relation rows start expanded and have no remembered states.
void Relation_Panels::show_node(Ifc_Tree_Node* shown) {
    grid_relations_.setRoot(build_relations_panel(shown));
    Smp_Node* classifications = build_classification_panel(shown);
    restore_classification_expansion(classification_root_.get());
    grid_classification_.setRoot(classifications);
}

// The states are keyed by addresses. Kept past the model's end, they could match unrelated
// entities or names that later occupy the same memory.
void Relation_Panels::clear() {
    build_relations_panel(nullptr);
    build_classification_panel(nullptr);
    property_states_.clear();
    classification_states_.clear();
}

// The nearest property set at or above the row decides, so a set and all its rows land in the same
// grid. For kind 2 the location grid compares true with true and shows the row, while the property
// grid compares false with true and hides it; for kind 1 it is the reverse. A row outside any set
// shows in both.
void Relation_Panels::grid_prop_node_count(KV_tree_grid* sender, Smp_Node* node, bool& show) const {
    for (Smp_Node* n = node; n != nullptr; n = n->parent()) {
        const auto* tree_node = dynamic_cast<const Ifc_Tree_Node*>(n);
        if (tree_node == nullptr || !tree_node->is_property_set_definition()) continue;
        const std::uint8_t kind = tree_node->property_set_kind();
        const bool location = kind == 2 || kind == 3;
        show = (sender == &grid_location_) == location;
        return;
    }
    show = true;
}

// Only records the state; the requested value is returned unchanged.
bool Relation_Panels::grid_prop_expand_collapse(Smp_Node* node, bool expanded) {
    if (const auto* tree_node = dynamic_cast<const Ifc_Tree_Node*>(node); tree_node && tree_node->get_name())
        property_states_.store(tree_node->get_name(), expanded);
    return expanded;
}

bool Relation_Panels::grid_classification_expand_collapse(Smp_Node* node, bool expanded) {
    if (const auto* row = dynamic_cast<const Classification_Node*>(node); row && row->entity)
        classification_states_.store(row->entity, expanded);
    return expanded;
}

void Relation_Panels::grid_classification_cell_data(GridCellData& cell) const {
    if (cell.row < grid_classification_.FixedRows()) return;
    // The grid's rows before a tree is shown are none of the panel's.
    const auto* node = dynamic_cast<const Classification_Node*>(static_cast<const Smp_Node*>(cell.item));
    // Clearing a foreign item makes common_cell treat the cell as empty and return true, so node
    // is never null past the next line.
    if (node == nullptr) cell.item = nullptr;
    if (common_cell(grid_classification_, cell)) return;
    if (cell.dataCol == col_caption) {
        cell.text = to_qstring(node->caption);
        if (node->first_child() != nullptr) cell.set_flags(gcsBold);
    } else if (cell.dataCol == col_value) {
        cell.text = to_qstring(node->value);
        cell.detect_link();
        // Relative paths are marked in addition to what detect_link finds; resolve_link turns them
        // into full paths on a click.
        if (is_relative_path(cell.text)) cell.set_flags(gcsLink);
    }
}

void Relation_Panels::grid_relations_cell_data(GridCellData& cell) const {
    if (cell.row < grid_relations_.FixedRows()) {
        if (cell.dataCol == col_caption) cell.text = to_qstring(text_of("col.Type"));
        if (cell.dataCol == col_value) cell.text = to_qstring(text_of("col.Name"));
        return;
    }
    const auto* node = dynamic_cast<const Relation_Node*>(static_cast<const Smp_Node*>(cell.item));
    if (node == nullptr) cell.item = nullptr;
    if (common_cell(grid_relations_, cell)) return;
    if (cell.dataCol == col_caption) {
        // A row with an entity shows its type's caption; a group or direction row shows its own
        // text.
        cell.text = node->entity != nullptr ? to_qstring(ifc_type_caption(node->entity->type_code))
                                            : to_qstring(node->text);
        if (node->parent() == relations_root_.get()) cell.set_flags(gcsBold);
    } else if (cell.dataCol == col_value) {
        cell.text = name_of(node->entity);
    }
}

// Links that are not relative pass through unchanged. A relative one gives an empty text when the
// shown object has no project file path, and the click then does nothing.
QString Relation_Panels::resolve_link(const QString& link) const {
    if (!is_relative_path(link)) return link;
    Ifc_Tree_Node* shown = classification_object_ ? classification_object_ : relations_object_;
    const Ifc_Project* project = shown != nullptr ? shown->find_project() : nullptr;
    if (project == nullptr || project->file == nullptr || project->file->path.empty()) return QString();
    QString path = QString::fromStdU16String(project->file->path);
    // Everything from the first bar on is cut before the folder is taken. For "C:/a/b.zip|m.ifc"
    // the folder is "C:/a", and the relative link "docs\plan.pdf" becomes "C:/a/docs/plan.pdf".
    if (const qsizetype bar = path.indexOf(QLatin1Char('|')); bar >= 0) path.truncate(bar);
    QString relative = link;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // With a leading slash, filePath would take the link for an absolute path and ignore the
    // folder.
    if (relative.startsWith(QLatin1Char('/'))) relative.remove(0, 1);
    return QDir::cleanPath(QFileInfo(path).absoluteDir().filePath(relative));
}

void Relation_Panels::grid_classification_link_click(const QString& link) const {
    const QString target = resolve_link(link.trimmed());
    if (!target.isEmpty() && hooks_.open_link) hooks_.open_link(target);
}

// The hooks run in a fixed order: clear, select the shown object alone, add the products of the
// chosen row and of all rows beneath it, then report the change. select_only must precede the
// additions, as it would drop them. Choosing a header row or no node leaves the selection empty,
// and the change is still reported.
void Relation_Panels::grid_relations_select_cell_ex(GridSelectCell& select) {
    if (hooks_.clear_selection) hooks_.clear_selection();
    Smp_Node* chosen =
        select.newRow >= grid_relations_.FixedRows() ? grid_relations_.getNode(select.newRow) : nullptr;
    if (chosen != nullptr && relations_object_ != nullptr) {
        if (hooks_.select_only) hooks_.select_only(*relations_object_);
        // Stops the walk at the end of the chosen branch; otherwise the products of the following
        // groups would be added too.
        const Smp_Node* end = chosen->last_descendant();
        for (Smp_Node* n = chosen; n != nullptr; n = n->next()) {
            const auto* row = dynamic_cast<const Relation_Node*>(n);
            Ifc_Tree_Node* tree_node = row != nullptr ? product_node(row->entity) : nullptr;
            if (tree_node != nullptr && hooks_.add_to_selection) hooks_.add_to_selection(*tree_node);
            if (n == end) break;
        }
    }
    if (hooks_.selection_changed) hooks_.selection_changed();
}

// Null for a header row, a group or direction row, an entity that is no product, and a product
// that has no structure node.
Ifc_Tree_Node* Relation_Panels::current_product_node() const {
    const int row = grid_relations_.getRow();
    if (row < grid_relations_.FixedRows()) return nullptr;
    const auto* node = dynamic_cast<const Relation_Node*>(grid_relations_.getNode(row));
    return node != nullptr ? product_node(node->entity) : nullptr;
}

// A row without a product node, such as a group, falls back to the general go-to command.
void Relation_Panels::grid_relationsDblClick() {
    if (Ifc_Tree_Node* product = current_product_node()) {
        if (hooks_.go_to_node) hooks_.go_to_node(*product);
    } else if (hooks_.go_to_command) {
        hooks_.go_to_command();
    }
}

// Uses the same test as the double click, so the menu item is enabled exactly when a double click
// would go to a product.
bool Relation_Panels::select_enabled() const {
    return current_product_node() != nullptr;
}
