// Which objects take part in the view and which are selected: the visibility boxes of the
// structure grid, the what-to-show items for whole entity types, the revision filters of the
// auxiliary trees, selecting all, nothing, what the cutting planes keep or the visible changes,
// and the model's rating in the status bar.
#include "app/Ifc_view_3d.h"

#include <QtWidgets/QMenu> // before the controls: their QPointer<QMenu> members need the class

#include "app/Ifc_location_bar.h"
#include "controls/Kv_tree_grid.h"
#include "core/Localization.h"
#include "core/command_line.h"
#include "core/ifc_config.h"
#include "geometry/face.h"
#include "geometry/mesh_faces.h"
#include "geometry/solid.h"
#include "model/core/ifc_representation_item.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon.h"
#include "render/ifc_renderer.h"
#include "step/generated/ifc_entity_types.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/lay_tree.h"

#include <QtCore/QLocale>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStatusBar>

#include <cfloat>
#include <cmath>
#include <unordered_set>
#include <vector>

namespace {

QString text_of(const char* key) {
    return to_qstring(program_texts.get(key));
}

// The what-to-show items and the text keys of their captions.
struct Shown_Kind_Row {
    // The item's object name in the ribbon. btn_what_to_show_item_on_click compares the same
    // strings to choose what to switch, so a row added here needs a branch there as well.
    const char* item;
    // A key of program_texts, kept apart from the item name because two of the items end in "_1"
    // and their keys do not. When the key has no text, the item keeps the caption it has.
    const char* caption_key;
};
const Shown_Kind_Row what_to_show_items[] = {
    {"btn_show_spaces_1", "btn_show_spaces"},     {"btn_show_grids_1", "btn_show_grids"},
    {"btn_show_openings", "btn_show_openings"},   {"btn_show_mech_fasteners", "btn_show_mech_fasteners"},
    {"btn_show_approvals", "btn_show_approvals"}, {"btn_show_documents", "btn_show_documents"},
};

// Both btn_select_visibleClick and btn_select_visible_changesClick leave openings out through this
// test, whether or not openings are switched on.
bool is_opening_type(int type) {
    return type == IfcOpeningElement || type == IfcOpeningStandardCase;
}

// Every node from node down (node included), in pre-order.
template <typename Visit> void for_subtree(Smp_Node* node, Visit visit) {
    if (node == nullptr) return;
    // The first node after the subtree, taken before any visit. With A holding B and C and
    // followed by D, end is D and the walk visits A, B and C. A visitor may change flags but not
    // the links between nodes, since next() is read after the visit.
    const Smp_Node* end = node->next_skip_children();
    for (Smp_Node* n = node; n != nullptr && n != end; n = n->next())
        visit(n);
}

// The cast is unchecked, so the node and everything below it must be an Ifc_Tree_Node. Rows of the
// auxiliary trees go through activate_layer_subtree instead.
void set_model_subtree_active(Ifc_Tree_Node* node, bool active) {
    for_subtree(node, [active](Smp_Node* n) { static_cast<Ifc_Tree_Node*>(n)->set_active(active); });
}

// The settings that decide what a node of the type does; hide_instead for the approvals and
// documents, which the spatial tree leaves out of the grid rather than switching off.
bool what_to_show_rule(int type, bool& active, bool& hide_instead) {
    // A type without a rule gives false and leaves active as the caller set it, so callers test
    // the result before they use it. hide_instead is written on every path.
    hide_instead = false;
    switch (type) {
    case IfcGrid:
    case IfcAnnotation:
        active = main_config->show_grids;
        return true;
    case IfcSpace:
        active = main_config->show_spaces;
        return true;
    case IfcFastener:
    case IfcMechanicalFastener:
        active = main_config->show_mech_fasteners;
        return true;
    case IfcOpeningElement:
    case IfcOpeningStandardCase:
        active = main_config->treat_openings_as_normal_objects;
        return true;
    case IfcApproval:
        active = main_config->show_approvals;
        hide_instead = true;
        return true;
    case IfcDocumentInformation:
    case IfcDocumentReference:
        active = main_config->show_documents;
        hide_instead = true;
        return true;
    default:
        return false;
    }
}

// The signed distances of the product's vertices from the plane, as the view places them.
void vertex_distance_range(Ifc_Product& product, const OpenGL::Plane& plane, double& lo, double& hi) {
    // The range starts inverted, so a product without vertices comes back with lo still at
    // DBL_MAX. on_kept_side relies on that to recognise it.
    lo = DBL_MAX, hi = -DBL_MAX;
    // A mapped mesh's points pass two transforms in this order: the mapping matrix to_model, then
    // the product's offset matrix. The product's own solids pass null and get just the second.
    // transform_point changes p in place, so each vertex is copied before it is moved.
    auto take = [&](const OpenGL::Solid& mesh, const OpenGL::Matrix* to_model,
                    const OpenGL::Packed_Faces* packed) {
        OpenGL::Mesh_Faces(mesh, packed).for_each([&](const OpenGL::Face& face) {
            for (const OpenGL::Vector3d* v : {&face.p0, &face.p1, &face.p2}) {
                OpenGL::Vector3d p = to_model != nullptr ? to_model->transformed_point(*v) : *v;
                product.offset_matrix().transform_point(p);
                const double d = OpenGL::plane_distance(plane, p);
                lo = std::min(lo, d), hi = std::max(hi, d);
            }
        });
    };
    for (const auto& solid : product.solids)
        take(*solid, nullptr, nullptr);
    // Packed faces are read where they are packed.
    std::vector<Mapped_Mesh> mapped;
    product.collect_mapped_meshes(mapped, true);
    for (const Mapped_Mesh& m : mapped) {
        if (m.mesh == nullptr) continue;
        // With an item, the faces come through its callback, which hands over the mesh together
        // with its packed faces. Without one the mesh is read directly, as unpacked.
        if (m.item != nullptr)
            m.item->read_held_faces([&](const OpenGL::Solid& mesh, const OpenGL::Packed_Faces* packed) {
                take(mesh, &m.matrix, packed);
            });
        else
            take(*m.mesh, &m.matrix, nullptr);
    }
}

// Whether any part of the product lies on the kept side (n . p + d > 0) of the plane.
bool on_kept_side(Ifc_Product& product, const OpenGL::Plane& plane) {
    // The eight corners of the box give a cheap first answer; the vertices are read only when the
    // corners disagree. Bits 0, 1 and 2 of i pick x, y and z from b or a, so i = 5 gives (b.x,
    // a.y, b.z).
    OpenGL::Vector3d a, b;
    product.get_bounding_box(a, b);
    int above = 0;
    for (int i = 0; i < 8; ++i) {
        const OpenGL::Vector3d corner{(i & 1) ? b.x : a.x, (i & 2) ? b.y : a.y, (i & 4) ? b.z : a.z};
        if (OpenGL::plane_distance(plane, corner) > 0) ++above;
    }
    // When the corners agree, corner a answers for all of them. A corner exactly on the plane does
    // not count as above: a box from z = 0 to z = 2 against the plane z = 0 with its normal
    // upwards counts 4 and goes on to the vertices.
    if (above == 0 || above == 8) return OpenGL::plane_distance(plane, a) > 0;
    double lo = 0, hi = 0;
    vertex_distance_range(product, plane, lo, hi);
    if (lo == DBL_MAX) return false;
    // A product that only touches the plane from one side belongs to that side.
    constexpr double touching = 0.00001;
    // Traced: lo = 0 with hi = 3 is kept, while lo = -3 with hi = 0.000005 is not, although hi is
    // above zero. lo = -1 with hi = 1 crosses the plane and is kept by the last return. A flat
    // product with lo = hi = 0 also reaches that return and is not kept.
    const bool lo_zero = std::fabs(lo) <= touching, hi_zero = std::fabs(hi) <= touching;
    if (lo_zero && !hi_zero) return hi > 0;
    if (hi_zero && !lo_zero) return lo > 0;
    return hi > 0 && lo != 0;
}

} // namespace

void Tfrm_ifc_view::bind_visibility_commands() {
    // static_rank is made only near the end of this method, after the callback is set, which is
    // one reason why show_model_rank tests it for null.
    renderer().on_model_rank = [this](double rating, uint64_t products, long long loading_ms) {
        show_model_rank(rating, products, loading_ms);
    };
    grid->OnCheckboxClick = [this](KV_standard_grid*, const GridCellData& cell) {
        grid_checkbox_click(cell.row);
    };
    // Under "-item_names" the items show their component names only.
    const bool captions = !has_command_line_switch(u"-item_names");
    auto caption = [captions](Bar_Item& b, const char* key) {
        if (captions && program_texts.contains(key)) b.setText(text_of(key));
    };
    for (const Shown_Kind_Row& row : what_to_show_items)
        if (Bar_Item* b = find_item(QString::fromLatin1(row.item))) {
            caption(*b, row.caption_key);
            // b can be captured as a plain pointer because it is also the sender, so the
            // connection ends with it. Passing this as the context ends it with the window too.
            connect(b, &QAction::triggered, this, [this, b] { btn_what_to_show_item_on_click(*b); });
        }
    if (Bar_Item* b = find_item(QStringLiteral("btn_what_to_show"))) caption(*b, "btn_show");
    if (Ribbon_Group* bar = ribbon->find_group(QStringLiteral("bar_navigation"));
        bar != nullptr && captions && program_texts.contains("bar_navigation"))
        bar->set_caption(text_of("bar_navigation"));
    for (const char* name : {"btn_show_last_revision", "btn_show_only_changed"})
        if (Bar_Item* b = find_item(QString::fromLatin1(name)))
            connect(b, &QAction::triggered, this, [this, b] { btn_show_last_revision_click(*b); });
    auto on_click = [this](const char* name, void (Tfrm_ifc_view::*handler)()) {
        if (Bar_Item* b = find_item(QString::fromLatin1(name)))
            connect(b, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    on_click("btn_only_active2", &Tfrm_ifc_view::btn_only_active_click);
    on_click("btn_select_all", &Tfrm_ifc_view::btn_select_allClick);
    on_click("btn_clear_all_selections", &Tfrm_ifc_view::btn_clear_all_selectionsClick);
    on_click("btn_select_visible", &Tfrm_ifc_view::btn_select_visibleClick);
    on_click("btn_select_visible_changes", &Tfrm_ifc_view::btn_select_visible_changesClick);
    if (Bar_Item* b = find_item(QStringLiteral("btn_select_all"))) {
        // The window takes the item as an action of its own, so Ctrl+A does not depend on the
        // button being shown in the open ribbon tab.
        b->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
        b->setShortcutContext(Qt::WindowShortcut);
        addAction(b);
    }
    // A key of a ribbon item works only while a widget that holds the item shows: these keys
    // (Ctrl+I, and Esc as it passes from the measurement to the selection) are the window's own,
    // whichever tab is open and whether or not their group is folded.
    for (const char* name : {"btn_copy_guid_to_clipboard", "btn_clear_all_selections", "btn_cancel_measure",
                             "btn_clear_measure"})
        if (Bar_Item* b = find_item(QString::fromLatin1(name))) {
            b->setShortcutContext(Qt::WindowShortcut);
            addAction(b);
        }
    // The status bar owns the label. As a permanent widget it is not covered by temporary status
    // messages.
    static_rank = new QLabel(statusBar());
    static_rank->setObjectName(QStringLiteral("static_rank"));
    statusBar()->addPermanentWidget(static_rank);
    bind_navigation_commands();
}

// The new state comes from the clicked row alone and is given to all targets, so checked rows in
// mixed states end up equal. With Alt the whole model is switched off first and the targets then
// on, even when the clicked row was on already.
void Tfrm_ifc_view::grid_checkbox_click(int row) {
    Smp_Node* clicked = grid->getNode(row);
    if (clicked == nullptr || !model_) return;
    const bool alt = (QGuiApplication::keyboardModifiers() & Qt::AltModifier) != 0;
    // A box of a checked row switches every checked row; any other only its own row.
    std::vector<Smp_Node*> targets;
    if (grid->IsChecked() && grid->getChecks(row)) {
        for (int r = grid->FixedRows(); r < grid->RowCount(); ++r)
            if (grid->getChecks(r) && grid->getNode(r) != nullptr) targets.push_back(grid->getNode(r));
    } else {
        targets.push_back(clicked);
    }
    auto all_model_inactive = [this] {
        for (Smp_Node* n = model_->first(); n != nullptr; n = n->next())
            static_cast<Ifc_Tree_Node*>(n)->set_active(false);
    };
    if (main_config->tree == CTT_STRUCTURE) {
        auto* node = dynamic_cast<Ifc_Tree_Node*>(clicked);
        if (node == nullptr) return;
        bool active = !node->is_active();
        if (alt) all_model_inactive(), active = true;
        for (Smp_Node* t : targets)
            set_model_subtree_active(static_cast<Ifc_Tree_Node*>(t), active);
        // Switching a subtree on also turns on the kinds that the what-to-show settings keep off,
        // so the rules have to run afterwards. With show_spaces off, the spaces below the clicked
        // node go off again here.
        if (active) apply_what_to_show(node);
        show_node_properties(node);
    } else {
        auto* lay = dynamic_cast<Lay_Tree_Node*>(clicked);
        if (lay == nullptr) return;
        // A row linked to a model node takes its state from that node. A row without a link keeps
        // its own check state, where 0 means off, so a click on it then gives on.
        bool active =
            lay->tree_node != nullptr ? !lay->tree_node->is_active() : lay->Smp_Node::check_state() == 0;
        if (alt) {
            all_model_inactive();
            // all_model_inactive reaches model nodes only. Rows without a link hold their own
            // check state, which has to be cleared here, root by root.
            for (Smp_Node* root = grid->getRoot(); root != nullptr; root = root->next_sibling())
                for_subtree(root, [](Smp_Node* n) {
                    if (auto* l = dynamic_cast<Lay_Tree_Node*>(n); l != nullptr && l->tree_node == nullptr)
                        l->set_check_state(0);
                });
            active = true;
        }
        if (lay->tree_node != nullptr)
            lay->tree_node->set_active(active);
        else
            lay->set_check_state(active ? 1 : 0);
        for (Smp_Node* t : targets)
            activate_layer_subtree(static_cast<Lay_Tree_Node*>(t), active);
        if (active) apply_what_to_show_layer(lay);
        show_layer_node_properties(lay);
    }
    // Called once after all targets are switched, not once for each row.
    after_visibility_change(true);
    grid->Invalidate();
}

// For a linked row the whole model subtree below its tree_node is switched, including objects that
// have no row of their own in this tree. A model node reached through several rows gets the same
// value each time, so the repetition changes nothing.
void Tfrm_ifc_view::activate_layer_subtree(Lay_Tree_Node* node, bool active) {
    for_subtree(node, [active](Smp_Node* n) {
        auto* lay = static_cast<Lay_Tree_Node*>(n);
        if (lay->tree_node != nullptr)
            set_model_subtree_active(lay->tree_node, active);
        else
            lay->set_check_state(active ? 1 : 0);
    });
}

// Works in both directions: a node goes on or off as its setting says, and types without a rule
// keep their state. Approvals and documents change their hidden flag and keep their active flag.
void Tfrm_ifc_view::apply_what_to_show(Ifc_Tree_Node* node) {
    for_subtree(node, [](Smp_Node* n) {
        auto* t = static_cast<Ifc_Tree_Node*>(n);
        bool on = true, hide = false;
        if (!what_to_show_rule(t->type_code, on, hide)) return;
        if (hide)
            t->set_hidden(!on);
        else
            t->set_active(on);
    });
}

// Unlike apply_what_to_show, this ignores hide and sets the active flag for approvals and
// documents too; it hides no rows. Rows without a model node are passed over.
void Tfrm_ifc_view::apply_what_to_show_layer(Lay_Tree_Node* node) {
    for_subtree(node, [](Smp_Node* n) {
        Ifc_Tree_Node* t = static_cast<Lay_Tree_Node*>(n)->tree_node;
        bool on = true, hide = false;
        if (t != nullptr && what_to_show_rule(t->type_code, on, hide)) t->set_active(on);
    });
}

// Compares the exact type code, so related types need a call each. With refresh false the caller
// can group such calls and redraw on the last one, as is done for grids and annotations.
void Tfrm_ifc_view::set_type_active(int type_code, bool active, bool refresh) {
    if (!model_) return;
    for (Smp_Node* n = model_->first(); n != nullptr; n = n->next())
        if (auto* t = static_cast<Ifc_Tree_Node*>(n); t->type_code == type_code) t->set_active(active);
    if (!refresh) return;
    grid->ForceRedraw(true);
    renderer().apply_view_options();
    renderer().update_scene_extent();
    renderer().redraw();
}

// Does not redraw. btn_what_to_show_item_on_click forces the grid to redraw after its last call.
void Tfrm_ifc_view::set_type_hidden(int type_code, bool hidden) {
    if (!model_) return;
    for (Smp_Node* n = model_->first(); n != nullptr; n = n->next())
        if (auto* t = static_cast<Ifc_Tree_Node*>(n); t->type_code == type_code) t->set_hidden(hidden);
}

void Tfrm_ifc_view::btn_what_to_show_item_on_click(Bar_Item& sender) {
    const QString name = sender.objectName();
    const bool down = sender.Down();
    // Without a model the set_type calls return at once, but the main_config flags below are still
    // written, so what_to_show_rule follows the choice later on.
    const bool with_model = model_ != nullptr;
    if (name == QLatin1String("btn_show_spaces_1")) {
        set_type_active(IfcSpace, down, true);
        main_config->show_spaces = down;
    } else if (name == QLatin1String("btn_show_grids_1")) {
        set_type_active(IfcGrid, down, false);
        set_type_active(IfcAnnotation, down, true);
        main_config->show_grids = down;
    } else if (name == QLatin1String("btn_show_openings")) {
        renderer().set_openings_as_objects(down);
        set_type_active(IfcOpeningElement, down, true);
        set_type_active(IfcOpeningStandardCase, down, true);
    } else if (name == QLatin1String("btn_show_mech_fasteners")) {
        set_type_active(IfcFastener, down, false);
        set_type_active(IfcMechanicalFastener, down, true);
        main_config->show_mech_fasteners = down;
    } else if (name == QLatin1String("btn_show_approvals")) {
        set_type_hidden(IfcApproval, !down);
        if (with_model) grid->ForceRedraw(true);
        main_config->show_approvals = down;
    } else if (name == QLatin1String("btn_show_documents")) {
        set_type_hidden(IfcDocumentInformation, !down);
        set_type_hidden(IfcDocumentReference, !down);
        if (with_model) grid->ForceRedraw(true);
        main_config->show_documents = down;
    }
    // Approvals and documents change only the hidden flag of their nodes and no active flag, so
    // after_visibility_change is skipped for them.
    const bool switches_objects =
        !name.endsWith(QLatin1String("approvals")) && !name.endsWith(QLatin1String("documents"));
    if (with_model && switches_objects) after_visibility_change(true);
    update_controls();
}

void Tfrm_ifc_view::btn_show_last_revision_click(Bar_Item& sender) {
    // Has to come first, because is_check_button_on below must read the new state.
    flip_check_button(sender);
    // Tag is a bit number in main_config->show. Tag 1 means mask 2: switching it on turns show = 1
    // into 3, and switching it off turns 3 back into 1. A Tag outside 0 to 3 leaves the setting
    // alone, yet the grid is still refilled.
    if (sender.Tag >= 0 && sender.Tag <= 3) {
        const unsigned bit = 1u << sender.Tag;
        if (is_check_button_on(sender))
            main_config->show |= bit;
        else
            main_config->show &= ~bit;
    }
    fill_structure_grid();
    if (model_) after_visibility_change(true);
    update_controls();
}

// Mask 2 of show hides everything and then reveals the changed products; mask 1 asks for
// differs_from_revision as well. Without mask 2 everything is shown first, and mask 1 then hides
// the products that do not differ. The root's own flags are never touched, as the walks begin at
// its first child. The casts are unchecked, so every row below the root must be a Lay_Tree_Node.
void Tfrm_ifc_view::apply_revision_filter() {
    if (!model_ || main_config->tree == CTT_STRUCTURE || main_config->tree == CTT_NONE) return;
    Smp_Node* first = structure_root(main_config->tree);
    if (first == nullptr) return;
    const unsigned show = static_cast<unsigned>(main_config->show);
    auto product_of = [](Smp_Node* n) -> Ifc_Product* {
        Ifc_Tree_Node* t = static_cast<Lay_Tree_Node*>(n)->tree_node;
        return t != nullptr ? t->get_product() : nullptr;
    };
    const Smp_Node* end = first->next_skip_children();
    if (show & 2) {
        for (Smp_Node* n = first->first_child(); n != nullptr && n != end; n = n->next())
            n->set_hidden(true);
        for (Smp_Node* n = first->first_child(); n != nullptr && n != end;) {
            Ifc_Product* p = product_of(n);
            // 0x1FE covers bits 1 to 8, so a revision_state of 1 does not count as changed, while
            // 2 or 256 does. With show = 2 differs_from_revision is not asked; with show = 3 it
            // must hold too.
            const bool changed = p != nullptr && (p->revision_state & 0x1FE) != 0 &&
                                 ((show & 1) == 0 || p->differs_from_revision()) &&
                                 p->revision_file_flag() != 0;
            if (!changed) {
                n = n->next();
                continue;
            }
            // Everything was hidden above, so the parents up to the root must be revealed too, or
            // the row would sit under a hidden one.
            for (Smp_Node* up = n; up != nullptr && up != first; up = up->parent())
                up->set_hidden(false);
            // Whatever lies below a changed product is revealed with it, whatever its own state,
            // so the walk can then jump past the whole subtree.
            for_subtree(n, [](Smp_Node* s) { s->set_hidden(false); });
            n = n->next_skip_children();
        }
        // This mode sets hidden flags only; the active flags stay as they were.
        return;
    }
    for (Smp_Node* n = first->first_child(); n != nullptr && n != end; n = n->next()) {
        n->set_hidden(false);
        Ifc_Tree_Node* t = static_cast<Lay_Tree_Node*>(n)->tree_node;
        Ifc_Product* p = product_of(n);
        // A linked model node visited here is switched on again, so an earlier switch-off does not
        // outlast a run of the filter in this mode.
        if (t != nullptr) t->set_active(true);
        const bool file_hidden = p != nullptr && p->revision_file_flag() == 0;
        if ((show & 1) != 0 && p != nullptr && !p->differs_from_revision()) {
            for_subtree(n, [](Smp_Node* s) {
                s->set_hidden(true);
                if (Ifc_Tree_Node* m = static_cast<Lay_Tree_Node*>(s)->tree_node) m->set_active(false);
            });
            // Goes to the end of the subtree so that the loop's next() leaves it. Stepping into
            // the children would run the reset at the top of the loop on them and could show them
            // again.
            n = n->last_descendant();
        } else if (file_hidden) {
            // Hides this one row; its children are still visited and judged by their own products.
            n->set_hidden(true);
        }
    }
    if ((show & 1) == 0) return;
    // Bottom-up: a group whose members are all hidden goes too.
    std::vector<Smp_Node*> order;
    for (Smp_Node* n = first->first_child(); n != nullptr && n != end; n = n->next())
        order.push_back(n);
    // Reversed pre-order puts children before their parents. With G holding H and H holding a
    // hidden X, the order is X, H, G: H is hidden first, and G then finds all its members hidden.
    // Going forwards, G would be tested while H still showed.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        Smp_Node* n = *it;
        if (n->first_child() == nullptr) continue;
        bool all_hidden = true;
        for (Smp_Node* c = n->first_child(); c != nullptr && all_hidden; c = c->next_sibling())
            all_hidden = c->is_hidden();
        if (all_hidden) n->set_hidden(true);
    }
}

void Tfrm_ifc_view::btn_only_active_click() {
    main_config->show_only_active = !main_config->show_only_active;
    grid->ForceRedraw(true);
    update_controls();
}

// Only the top-level nodes are handed to the selection, by next_sibling, while the two visible
// selections below walk the whole model with next. Without a model the old selection is still
// cleared.
void Tfrm_ifc_view::btn_select_allClick() {
    IfcRenderer& r = renderer();
    r.selection.clear_selection();
    if (model_)
        for (Smp_Node* n = model_->first(); n != nullptr; n = n->next_sibling())
            r.selection.select_node(static_cast<Ifc_Tree_Node*>(n), true, true, false);
    on_selection_changed(true);
    grid->Invalidate();
    if (model_ != nullptr && model_->first() != nullptr) {
        auto* first = static_cast<Ifc_Tree_Node*>(model_->first());
        // The first top-level node becomes the current one in the location bar, the selection and
        // the window together, so that the three agree.
        if (location_bar) location_bar->set_node(first);
        r.selection.set_last_selected(first);
        current_node_ = first;
    }
    update_controls();
}

void Tfrm_ifc_view::btn_clear_all_selectionsClick() {
    deselect_all();
    update_controls();
}

// Without a model or a cutting plane this returns before clear_selection, so the present selection
// stays.
void Tfrm_ifc_view::btn_select_visibleClick() {
    IfcRenderer& r = renderer();
    if (!model_ || r.view_options.cutting_planes.empty()) return;
    const std::vector<OpenGL::Plane> planes = cutting_planes_as_planes(r.view_options);
    // Override cursors stack, so this needs the matching restore at the end; a return added in
    // between would leave the wait cursor on.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    r.selection.clear_selection();
    std::vector<Ifc_Tree_Node*> candidates;
    std::unordered_set<const Ifc_Product*> seen;
    for (Smp_Node* n = model_->first(); n != nullptr; n = n->next()) {
        auto* node = static_cast<Ifc_Tree_Node*>(n);
        Ifc_Product* p = node->get_product();
        // A split product stands in the view by its parts, which are nodes of their own below it.
        if (p == nullptr || p->split || is_opening_type(p->type_code) || p->type_code == IfcVoidingFeature)
            continue;
        OpenGL::Vector3d a, b;
        p->get_bounding_box(a, b);
        // A corner still at DBL_MAX marks a product without a box, which is left out. The set lets
        // a product that several nodes refer to through once, by the first node met.
        if (a.x == DBL_MAX || !seen.insert(p).second) continue;
        candidates.push_back(node);
    }
    // Each plane thins out what the one before it left, so a product must pass all of them. If the
    // first plane keeps 3 of 5 candidates, the second tests only those 3.
    for (const OpenGL::Plane& plane : planes) {
        std::vector<Ifc_Tree_Node*> kept;
        for (Ifc_Tree_Node* node : candidates)
            if (on_kept_side(*node->get_product(), plane)) kept.push_back(node);
        candidates.swap(kept);
    }
    for (Ifc_Tree_Node* node : candidates)
        r.selection.select_node(node, true, true, false);
    on_selection_changed(true);
    grid->Invalidate();
    QGuiApplication::restoreOverrideCursor();
    update_controls();
}

// The selection is cleared before the filter is tested, so with the filter off the click leaves
// nothing selected.
void Tfrm_ifc_view::btn_select_visible_changesClick() {
    IfcRenderer& r = renderer();
    r.selection.clear_selection();
    if (model_ && r.view_options.filter_on != 0)
        for (Smp_Node* n = model_->first(); n != nullptr; n = n->next()) {
            auto* node = static_cast<Ifc_Tree_Node*>(n);
            Ifc_Product* p = node->get_product();
            if (p == nullptr || is_opening_type(p->type_code) || p->type_code == IfcVoidingFeature) continue;
            if (p->matches_revision_filter(r.view_options.filter_mask) && p->has_geometry())
                r.selection.select_node(node, true, true, false);
        }
    on_selection_changed(true);
    grid->Invalidate();
    update_controls();
}

QString Tfrm_ifc_view::loading_time_text(long long loading_ms) {
    if (loading_ms <= 0) return QStringLiteral("0 s");
    // Rounds to the nearest second but never below one: 400 ms gives "1 s", and 125400 ms gives
    // 125 and so "2 m 5 s".
    const long long s = std::max<long long>(1, static_cast<long long>(loading_ms / 1000.0 + 0.5));
    QString out;
    if (s > 59) out = QStringLiteral("%1 m").arg(s / 60);
    // Zero seconds are left out, so 120000 ms gives "2 m". The text cannot end up empty: s is at
    // least 1, so a zero remainder means at least one whole minute.
    if (s % 60 != 0) {
        if (!out.isEmpty()) out += QLatin1Char(' ');
        out += QStringLiteral("%1 s").arg(s % 60);
    }
    return out;
}

void Tfrm_ifc_view::show_model_rank(double rank, uint64_t object_count, long long loading_ms) {
    if (static_rank == nullptr) return;
    // QString::number keeps six significant digits here and drops trailing zeros, so 12.5 shows as
    // "12.5".
    static_rank->setText(QString::number(rank) + QStringLiteral(" \u2605"));
    const QString bands[] = {
        text_of("txt_tessaline_rank") + QStringLiteral(": ") + static_rank->text(),
        text_of("txt_object_count") + QStringLiteral(": ") +
            QLocale::system().toString(static_cast<qulonglong>(object_count)) + QLatin1Char('\n') +
            text_of("txt_loading_time") + QStringLiteral(": ") + loading_time_text(loading_ms),
        text_of("txt_rank_info"),
    };
    // Blank lines set the three bands of the tooltip apart. The first repeats the label's text, so
    // it must be built after setText above.
    static_rank->setToolTip(bands[0] + QStringLiteral("\n\n") + bands[1] + QStringLiteral("\n\n") + bands[2]);
}
