// The main window's cutting-plane and slice commands, the moves and turns of whole loaded files
// with their undo, clearing the users' object offsets, and splitting the selected products along
// the planes and merging them again (undone and redone through the view history).
#include "app/Ifc_view_3d.h"

#include "app/measure_results.h"
#include "app/view_link.h"
#include "controls/Kv_tree_grid.h"
#include "core/Localization.h"
#include "core/command_line.h"
#include "core/ifc_config.h"
#include "core/kv_undo_redo.h"
#include "core/string_functions.h"
#include "core/ui_services.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon.h"
#include "render/file_moves.h"
#include "render/ifc_renderer.h"
#include "render/measure_labels.h"
#include "render/measure_modes.h"
#include "render/opengl_control.h"
#include "render/takeoff_units.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"

#include <QtCore/QSignalBlocker>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidgetAction>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

namespace {

struct Cut_Mode_Row {
    const char* item;
    int mode;
};
const Cut_Mode_Row cut_mode_items[] = {
    {"btn_cut_x", 1}, {"btn_cut_y", 2}, {"btn_cut_z", 3}, {"btn_cut_plane", 4}, {"btn_cut_edge", 5}};

struct Step_Row {
    const char* item;
    int step_mm;
    const char* metric_caption; // without a text of the language
};
const Step_Row cut_step_items[] = {{"btn_cut_delta_1cm", 10, "1 cm"},
                                   {"btn_cut_delta_10cm", 100, "10 cm"},
                                   {"btn_cut_delta_1m", 1000, "1 m"}};

// The file moves are measured in these modes: offset, coordinates, rotation centre.
bool is_offset_mode(int mode) {
    return mode == 17 || mode == 18 || mode == 31;
}

// A move shorter than this (display length unit) is no move.
constexpr double least_file_move = 0.0001;
// A press and release closer than this are a click, not a drag.
constexpr int click_slack_px = 4;

QString three_decimals(double value) {
    char text[64];
    double rounded = std::round(value * 1000) / 1000;
    // A plane at its anchor facing down an axis lies at -0, which is no position to show.
    if (rounded == 0) rounded = 0;
    std::snprintf(text, sizeof text, "%.*lf", 3, rounded);
    return QString::fromLatin1(text);
}

Ifc_File_Node* file_of(const Ifc_Product* product) {
    return product != nullptr ? dynamic_cast<Ifc_File_Node*>(product->owning_file) : nullptr;
}

// The selected products that split or merge; nodes stay while their parts come and go.
std::vector<Ifc_Tree_Node*> selected_products(const IfcRenderer& r, bool split) {
    std::vector<Ifc_Tree_Node*> out;
    for (Ifc_Tree_Node* node : r.selected_nodes) {
        const Ifc_Product* p = node->get_product();
        if (p != nullptr && p->tree_node == node && p->split == split) out.push_back(node);
    }
    return out;
}

} // namespace

// What the commands keep between clicks: the file moves and turns of the open model, the typed
// axes of the offset edits, and the press of a click in a cut mode.
struct Tfrm_ifc_view::Section_State {
    File_Move_History moves;
    int move_count = 0, turn_count = 0;
    // The model the history belongs to: another model empties it.
    const Ifc_Tree* model = nullptr;
    bool typed[3] = {false, false, false};
    QPoint press;
    bool pressed = false;
    QLineEdit* offset_edit = nullptr;
    QLabel* offset_unit = nullptr;
    QComboBox* plane_list = nullptr;
    // The plane the last click in a cut mode picked, while planes are not made at the click: the
    // mode it was picked in, its normal and point; the renderer draws it while it has it.
    int pending_mode = 0;
    OpenGL::Vector3d pending_normal{0, 0, 0}, pending_point{0, 0, 0};
};

namespace {

// The view after products were split or merged: new parts are drawn, picked and listed.
void after_split_change(Tfrm_ifc_view& w) {
    IfcRenderer& r = w.renderer();
    r.rebuild_product_list();
    r.selection.clear_selection();
    Tfrm_ifc_view::on_selection_changed(true);
    w.fill_structure_grid();
    r.apply_view_options();
    r.redraw();
    w.update_controls();
}

} // namespace

// A split (or a merge) of products as one step of the view history: undoing a split merges the
// products again, undoing a merge splits them by the planes they had.
class Split_Undo_Entry : public Stack_Entry {
public:
    Split_Undo_Entry(UnicodeString caption, Tfrm_ifc_view& window, bool split)
        : Stack_Entry(std::move(caption)), window_(window), split_(split) {}
    struct Cut {
        Ifc_Tree_Node* node;
        std::vector<OpenGL::Plane> planes;
    };
    std::vector<Cut> cuts;
    bool is_empty() const override { return cuts.empty(); }
    void undo() override { apply(!split_); }
    void redo() override { apply(split_); }

private:
    void apply(bool split) {
        for (const Cut& c : cuts) {
            Ifc_Product* p = c.node->get_product();
            if (p == nullptr) continue;
            // The planes were kept as the product's own split planes, in mesh coordinates.
            if (split && !p->split)
                c.node->split_node_by_planes(c.planes, true);
            else if (!split && p->split)
                merge_one(c.node);
        }
        after_split_change(window_);
    }
    void merge_one(Ifc_Tree_Node* node) {
        IfcRenderer& r = window_.renderer();
        r.selection.clear_selection();
        r.selected_nodes.insert(node);
        r.merge_selected();
    }
    Tfrm_ifc_view& window_;
    bool split_;
};

namespace {

// An item shown in its ribbon group as its caption and input widgets in its place: the field
// follows the item's caption, enabled state and visibility.
void show_as_field(QWidget& ribbon, Bar_Item& item, std::initializer_list<QWidget*> inputs) {
    Ribbon_Group* group = nullptr;
    for (Ribbon_Group* g : ribbon.findChildren<Ribbon_Group*>())
        if (g->actions().contains(&item)) group = g;
    if (group == nullptr) return;
    auto* field = new QWidget;
    field->setObjectName(item.objectName() + QStringLiteral("_field"));
    auto* line = new QHBoxLayout(field);
    line->setContentsMargins(2, 0, 2, 0);
    line->setSpacing(4);
    auto* caption = new QLabel(item.text(), field);
    line->addWidget(caption);
    for (QWidget* input : inputs)
        line->addWidget(input);
    caption->setBuddy(*inputs.begin());
    auto* link = new QWidgetAction(group);
    link->setDefaultWidget(field);
    group->insertAction(&item, link);
    group->removeAction(&item);
    auto follow = [&item, field, caption, link] {
        caption->setText(item.text());
        field->setEnabled(item.isEnabled());
        link->setVisible(item.isVisible());
    };
    QObject::connect(&item, &QAction::changed, field, follow);
    follow();
}

// Watches the 3D view for a click in a cut mode: the click makes the plane once the view has
// picked the point under the mouse. It goes with the view; other events (those of the window's
// own destruction among them) never reach the window through it.
class Cut_Click_Filter : public QObject {
public:
    Cut_Click_Filter(QWidget& view, std::function<bool(QObject*, QEvent*)> handler)
        : QObject(&view), handler_(std::move(handler)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease)
            handler_(watched, e);
        return false;
    }

private:
    std::function<bool(QObject*, QEvent*)> handler_;
};

} // namespace

void Tfrm_ifc_view::bind_section_commands() {
    sections_ = std::make_shared<Section_State>();
    auto on_click = [this](const char* name, std::function<void()> handler) {
        if (Bar_Item* b = find_item(QString::fromLatin1(name)))
            connect(b, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
    };
    for (const Cut_Mode_Row& row : cut_mode_items)
        on_click(row.item, [this, mode = row.mode] { btn_cut_mode_click(mode); });
    on_click("btn_add_plane", [this] { btn_add_planeClick(); });
    on_click("btn_auto_plane", [this] { btn_auto_plane_click(); });
    on_click("btn_slice", [this] { btn_sliceClick(); });
    on_click("btn_clear_cuts", [this] { btn_clear_cutsClick(); });
    on_click("btn_flip_cut", [this] { btn_flip_cutClick(); });
    on_click("btn_remove_cut", [this] { btn_remove_cutClick(); });
    for (const Step_Row& row : cut_step_items)
        on_click(row.item, [this, step = row.step_mm] { btn_cut_delta_click(step); });
    on_click("btn_preview_cutting_planes", [this] { btn_preview_cutting_planesClick(); });
    for (int axis = 0; axis < 3; ++axis) {
        const char* names[] = {"btn_allow_move_x", "btn_allow_move_y", "btn_allow_move_z"};
        on_click(names[axis], [this, axis] { btn_allow_move_click(axis); });
    }
    on_click("btn_clear_offsets", [this] { btn_clear_offsetsClick(); });
    on_click("btn_clear_all_offsets", [this] { btn_clear_all_offsetsClick(); });
    on_click("btn_clear_all_offsets_storeys", [this] { btn_clear_all_offsets_storeysClick(); });
    on_click("btn_clear_all", [this] { btn_clear_allClick(); });
    on_click("btn_offset_project", [this] { btn_offset_projectClick(); });
    on_click("btn_rotate_project", [this] { btn_rotate_projectClick(); });
    on_click("btn_undo_offset", [this] { btn_undo_offsetClick(); });
    on_click("btn_undo_rotate", [this] { btn_undo_rotateClick(); });
    on_click("btn_split_selected", [this] { btn_split_selectedClick(); });
    on_click("btn_merge_selected", [this] { btn_merge_selectedClick(); });
    // F3 and F4 work on every tab, also while the drop-down that holds F3's item is closed.
    item("btn_clear_all_offsets_storeys").setShortcut(QKeySequence(Qt::Key_F3));
    item("btn_clear_all").setShortcut(QKeySequence(Qt::Key_F4));
    for (const char* name : {"btn_clear_all_offsets_storeys", "btn_clear_all"}) {
        item(name).setShortcutContext(Qt::WindowShortcut);
        addAction(&item(name));
    }
    for (const char* name :
         {"btn_offset_project", "btn_rotate_project", "btn_undo_offset", "btn_undo_rotate"})
        item(name).setEnabled(false);
    // The project offsets are measured on the measure tab: their commands are there too.
    if (Ribbon_Group* bar = ribbon->find_group(QStringLiteral("bar_offset_project")))
        for (const char* name :
             {"btn_offset_project", "btn_undo_offset", "btn_rotate_project", "btn_undo_rotate"})
            bar->addAction(&item(name));

    // The plane list and the offset edit stand in the planes group as a combo box and an edit
    // under their captions; the items keep the state the ribbon refresh gives them.
    QComboBox* list = new QComboBox;
    list->setObjectName(QStringLiteral("cmb_cut_list"));
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    list->setMinimumContentsLength(3);
    sections_->plane_list = list;
    show_as_field(*ribbon, item("cmb_cut"), {list});
    connect(list, &QComboBox::activated, this, [this](int index) { cmb_cutChange(index); });
    auto* edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("edt_plane_offset_text"));
    // Room for a map coordinate in metres (a northing of millions) with its three decimals; a
    // longer text (the same in millimetres) widens the edit to show it whole.
    const int least_width = edit->fontMetrics().horizontalAdvance(QStringLiteral("-0000000.000")) + 12;
    edit->setFixedWidth(least_width);
    connect(edit, &QLineEdit::textChanged, edit, [edit, least_width](const QString& text) {
        const int wanted = std::max(least_width, edit->fontMetrics().horizontalAdvance(text) + 12);
        if (wanted != edit->width()) edit->setFixedWidth(wanted);
    });
    edit->setAlignment(Qt::AlignRight);
    sections_->offset_edit = edit;
    sections_->offset_unit = new QLabel;
    sections_->offset_unit->setObjectName(QStringLiteral("lbl_plane_offset_unit"));
    show_as_field(*ribbon, item("edt_plane_offset"), {edit, sections_->offset_unit});
    // Enter and leaving the edit both place the plane.
    connect(edit, &QLineEdit::editingFinished, this, [this] { edt_plane_offsetExit(); });

    if (measure_panel_ != nullptr) {
        QLineEdit* edits[3] = {measure_panel_->edit_offset_x, measure_panel_->edit_offset_y,
                               measure_panel_->edit_offset_z};
        for (int i = 0; i < 3; ++i)
            connect(edits[i], &QLineEdit::textEdited, this, [this, i] {
                sections_->typed[i] = true;
                update_offset_project_button();
            });
    }
    if (view != nullptr)
        view->installEventFilter(new Cut_Click_Filter(
            *view, [this](QObject* watched, QEvent* e) { return cut_click_in_view(watched, e); }));
}

bool Tfrm_ifc_view::cut_click_in_view(QObject*, QEvent* e) {
    if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonRelease) return false;
    auto* mouse = static_cast<QMouseEvent*>(e);
    if (mouse->button() != Qt::LeftButton) return false;
    const QPoint at = mouse->position().toPoint();
    if (e->type() == QEvent::MouseButtonPress) {
        sections_->press = at;
        sections_->pressed = true;
        return false;
    }
    const bool click = sections_->pressed && (at - sections_->press).manhattanLength() <= click_slack_px;
    sections_->pressed = false;
    if (!click || !view_link().is_cut_mode()) return false;
    // The renderer picks in the view's framebuffer pixels, which a scale factor makes more than
    // the widget's: the pixel under the mouse, as the view's own handlers pass it.
    const QPoint pixel =
        renderer().control() != nullptr ? renderer().control()->pixel_of(mouse->position()) : at;
    // The plane the view proposed under the mouse, as drawn before this release: the view's own
    // handling of the release and any frame drawn before the step below recompute the proposal from
    // what is hovered then.
    const Cut_Preview preview = renderer().cut_preview;
    // After the view's own handling of the release.
    QTimer::singleShot(0, this, [this, at = pixel, preview] {
        IfcRenderer& r = renderer();
        const int mode = view_link().interaction_mode();
        if (mode < 1 || mode > 5) return;
        // A press that no hover went before found no proposal: it is made where the click was.
        Cut_Preview proposal = preview;
        if (mode >= 4 && proposal.normal.length() == 0) proposal = r.cut_preview_at(at.x(), at.y());
        if (r.pick_at_pixel(at.x(), at.y(), Mouse_Button::left, 0, true) == nullptr) return;
        OpenGL::Vector3d normal{0, 0, 0};
        if (mode <= 3) {
            // An axis cut keeps what lies below (behind) the plane: a storey cut shows the floor.
            (mode == 1 ? normal.x : mode == 2 ? normal.y : normal.z) = -1;
        } else if (proposal.normal.length() != 0) {
            // A face cut keeps the product behind the face.
            normal = OpenGL::Vector3d::scaled(proposal.normal, -1);
        } else {
            return;
        }
        normal.normalize();
        OpenGL::Vector3d point = r.picked_point();
        if (mode == 5) point = proposal.point;
        sections_->pending_mode = mode;
        sections_->pending_normal = normal;
        sections_->pending_point = point;
        if (r.view_options.auto_plane_creation == 0) {
            // The click picks the plane: it is drawn where it was picked, a later click picks
            // another, and Add plane makes it.
            r.pending_cut = proposal;
            if (mode <= 3) {
                r.pending_cut.normal = OpenGL::Vector3d::scaled(normal, -1);
                r.pending_cut.point = point;
                r.pending_cut.has_second = false;
            }
            r.has_pending_cut = true;
            r.redraw(false);
            update_controls();
            return;
        }
        add_picked_plane();
    });
    return false;
}

bool Tfrm_ifc_view::add_picked_plane() {
    IfcRenderer& r = renderer();
    r.has_pending_cut = false;
    const int mode = sections_->pending_mode;
    const OpenGL::Vector3d normal = sections_->pending_normal, point = sections_->pending_point;
    // A plane on a face or across an edge is measured from where it was put, an axis plane
    // from the coordinate origin.
    const bool added =
        mode <= 3 ? r.add_cutting_plane(normal, point) : r.add_anchored_cutting_plane(normal, point);
    if (!added) return false;
    r.view_options.cutting = 1;
    // One click, one plane: the view is back to selecting, and the ribbon shows no cut mode.
    view_link().set_interaction_mode(0);
    r.redraw(false);
    update_controls();
    return true;
}

void Tfrm_ifc_view::btn_auto_plane_click() {
    ViewOptions& vo = renderer().view_options;
    vo.auto_plane_creation = vo.auto_plane_creation != 0 ? 0 : 1;
    // Planes made at the click leave nothing picked.
    if (vo.auto_plane_creation != 0) renderer().has_pending_cut = false;
    view_link().redraw();
    update_controls();
}

void Tfrm_ifc_view::btn_cut_mode_click(int mode) {
    // A plane picked in another mode is not this mode's.
    if (mode != view_link().interaction_mode()) renderer().has_pending_cut = false;
    view_link().set_interaction_mode(mode);
    renderer().view_options.cutting = 1;
    view_link().redraw();
    update_controls();
}

void Tfrm_ifc_view::btn_add_planeClick() {
    ViewOptions& vo = renderer().view_options;
    if (view_link().is_cut_mode()) {
        // A plane picked in this mode is made; without one the command leaves the mode.
        if (renderer().has_pending_cut && sections_->pending_mode == view_link().interaction_mode() &&
            add_picked_plane())
            return;
        renderer().has_pending_cut = false;
        view_link().set_interaction_mode(0);
    } else {
        view_link().set_interaction_mode(4);
        vo.cutting = 1;
    }
    vo.slice = 0;
    renderer().section_caps_stale = true;
    view_link().redraw();
    update_controls();
}

void Tfrm_ifc_view::btn_sliceClick() {
    ViewOptions& vo = renderer().view_options;
    vo.slice = vo.slice != 0 ? 0 : 1;
    vo.cutting = vo.slice;
    vo.plane_preview = 0;
    if (vo.slice == 0) view_link().set_interaction_mode(0);
    renderer().section_caps_stale = true;
    view_link().redraw();
    update_controls();
}

void Tfrm_ifc_view::btn_clear_cutsClick() {
    renderer().clear_cutting_planes();
    view_link().redraw();
    update_controls();
}

void Tfrm_ifc_view::cmb_cutChange(int index) {
    renderer().view_options.current_plane = index;
    renderer().section_caps_stale = true;
    view_link().redraw();
    update_controls();
}

void Tfrm_ifc_view::btn_flip_cutClick() {
    if (!renderer().flip_current_plane()) return;
    view_link().redraw();
    update_controls();
}

void Tfrm_ifc_view::btn_remove_cutClick() {
    if (!renderer().remove_current_plane()) return;
    view_link().redraw();
    update_controls();
}

void Tfrm_ifc_view::btn_cut_delta_click(int step_mm) {
    cut_step_mm = step_mm;
    show_cut_step();
    update_controls();
}

void Tfrm_ifc_view::show_cut_step() {
    // The metric systems keep the steps' own captions; the others name the same steps in the
    // length unit the offset edit shows, with its three decimals.
    const bool metric = main_config->inter_unit == UTIN_SI || main_config->inter_unit == UTIN_SI_MILLI;
    const bool item_names = has_command_line_switch(u"-item_names");
    for (const Step_Row& row : cut_step_items) {
        Bar_Item& step = item(row.item);
        if (!item_names) {
            const QString metric_caption = program_texts.contains(row.item)
                                               ? to_qstring(program_texts.get(row.item))
                                               : QString::fromLatin1(row.metric_caption);
            if (metric)
                step.setText(metric_caption);
            else
                step.setText(QStringLiteral("%1 %2").arg(
                    three_decimals(to_display_units(row.step_mm / 1000.0, quantity_length)),
                    to_qstring(unit_symbol(quantity_length))));
            // The hint names the step as the caption does.
            const std::string hint_key = std::string(row.item) + ".hint";
            if (program_texts.contains(hint_key.c_str()))
                step.setToolTip(
                    to_qstring(program_texts.get(hint_key.c_str())).replace(metric_caption, step.text()));
        }
        if (row.step_mm == cut_step_mm) item("btn_move_cut").setText(step.text());
    }
}

void Tfrm_ifc_view::btn_preview_cutting_planesClick() {
    Bar_Item& b = item("btn_preview_cutting_planes");
    toggle_check_button(b);
    renderer().view_options.plane_preview = is_check_button_on(b) ? 1 : 0;
    view_link().redraw();
}

void Tfrm_ifc_view::edt_plane_offsetExit() {
    QLineEdit* edit = sections_->offset_edit;
    if (edit == nullptr || !renderer().view_options.current_plane_valid()) return;
    // Leaving the edit unchanged must not move the plane to the rounded position it shows.
    if (edit->isModified() && !edit->text().trimmed().isEmpty()) {
        const std::u16string typed = edit->text().toStdU16String();
        const double shown = static_cast<double>(parse_local_double(typed.c_str()));
        set_cutting_plane_offset(from_display_units(shown, quantity_length));
    }
    edit->setModified(false);
    show_measure_value();
}

void Tfrm_ifc_view::show_measure_value() {
    if (!sections_) return;
    const ViewOptions& vo = renderer().view_options;
    QLineEdit* edit = sections_->offset_edit;
    QLabel* unit = sections_->offset_unit;
    if (!vo.current_plane_valid()) {
        if (edit != nullptr) edit->clear();
        if (unit != nullptr) unit->clear();
        return;
    }
    const QString value = three_decimals(
        to_display_units(current_plane_position(vo, renderer().coordinate_origin()), quantity_length));
    // What the user is typing stays until the edit is left.
    if (edit != nullptr && (!edit->hasFocus() || !edit->isModified())) edit->setText(value);
    if (unit != nullptr) unit->setText(QStringLiteral("[%1]").arg(to_qstring(unit_symbol(quantity_length))));
}

void Tfrm_ifc_view::btn_allow_move_click(int axis) {
    const char* names[] = {"btn_allow_move_x", "btn_allow_move_y", "btn_allow_move_z"};
    uint8_t& allowed = renderer().view_options.move_allowed[axis];
    allowed = allowed != 0 ? 0 : 1;
    set_check_button(item(names[axis]), allowed != 0);
}

namespace {

// Every product of the model once (a product may be shown by several nodes).
template <typename F> void for_each_product(Ifc_Tree& model, F&& f) {
    std::unordered_set<Ifc_Product*> seen;
    for (Smp_Node* n = model.first(); n != nullptr; n = n->next())
        if (Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product();
            p != nullptr && seen.insert(p).second)
            f(*p);
}

// The spread of the storeys as the model keeps it (percent of a storey's extent).
void respread(IfcRenderer& r, const Ifc_Tree& model) {
    r.explode_storeys(model.storey_offsets[0] / 100.0, model.storey_offsets[1] / 100.0,
                      model.storey_offsets[2] / 100.0);
}

void clear_offset(Ifc_Product& p) {
    p.offset = {0, 0, 0};
    p.update_offset_matrix();
}

} // namespace

void Tfrm_ifc_view::btn_clear_offsetsClick() {
    if (model() == nullptr) return;
    // The storey spread gives every product below a storey its offset: the selected subtrees
    // lose theirs after the spread is applied again, the rest keep what they had.
    std::unordered_map<Ifc_Product*, OpenGL::Vector3d> kept;
    for_each_product(*model(), [&](Ifc_Product& p) {
        kept.emplace(&p, p.offset);
        clear_offset(p);
    });
    respread(renderer(), *model());
    std::vector<Smp_Node*> stack;
    for (Smp_Node* n = model()->first(); n != nullptr; n = n->next_sibling())
        stack.push_back(n);
    while (!stack.empty()) {
        Smp_Node* n = stack.back();
        stack.pop_back();
        auto* node = static_cast<Ifc_Tree_Node*>(n);
        // The view keeps the selection as its set of nodes.
        if (node->is_selected() || renderer().selected_nodes.count(node) != 0) continue;
        if (Ifc_Product* p = node->get_product(); p != nullptr && kept.count(p) != 0) {
            p->offset = kept[p];
            p->update_offset_matrix();
        }
        for (Smp_Node* c = n->first_child(); c != nullptr; c = c->next_sibling())
            stack.push_back(c);
    }
    renderer().selection.update_selection_extent();
    renderer().update_scene_extent();
    renderer().redraw();
    if (view != nullptr) view->setFocus();
}

void Tfrm_ifc_view::btn_clear_all_offsetsClick() {
    if (model() == nullptr) return;
    for_each_product(*model(), clear_offset);
    respread(renderer(), *model());
    renderer().selection.update_selection_extent();
    renderer().update_scene_extent();
    renderer().redraw();
}

void Tfrm_ifc_view::btn_clear_all_offsets_storeysClick() {
    btn_clear_all_offsetsClick();
    if (model() == nullptr) return;
    // The storey spread goes back to none, and the sliders with it.
    for (int32_t& spread : model()->storey_offsets)
        spread = 0;
    if (renderer().on_storey_spread) renderer().on_storey_spread(0, 0, 0);
    renderer().explode_storeys(0, 0, 0);
    renderer().selection.update_selection_extent();
    reset_view();
    update_controls();
}

void Tfrm_ifc_view::btn_clear_allClick() {
    btn_show_click(nullptr);
    btn_resetuj_click();
    btn_clear_all_offsets_storeysClick();
    btn_clear_cutsClick();
    btn_clear_measure_click();
    btn_cancel_measure_click();
}

void Tfrm_ifc_view::update_offset_project_button() {
    Bar_Item& b = item("btn_offset_project");
    const int mode = view_link().interaction_mode();
    const auto& segments = renderer().measurement().segments.segments;
    const bool one_product_segment = segments.size() == 1 && segments.front().start.product != nullptr;
    b.setEnabled(model() != nullptr && is_offset_mode(mode) && visible_file_count() > 1 &&
                 one_product_segment);
}

void Tfrm_ifc_view::update_rotate_project_button() {
    const int mode = view_link().interaction_mode();
    item("btn_rotate_project").setEnabled(model() != nullptr && mode == 32 && visible_file_count() >= 1);
}

void Tfrm_ifc_view::move_file(Ifc_File_Node& file, const double vector[3]) {
    sections_->moves.move(*model(), file, {vector[0], vector[1], vector[2]},
                          display_unit_factor(quantity_length));
    ++sections_->move_count;
}

void Tfrm_ifc_view::turn_file(Ifc_File_Node& file, const double centre[3], double degrees) {
    sections_->moves.turn(*model(), file, {centre[0], centre[1], centre[2]}, degrees);
    ++sections_->turn_count;
}

int Tfrm_ifc_view::file_moves_to_undo() const {
    return sections_->move_count;
}

int Tfrm_ifc_view::file_turns_to_undo() const {
    return sections_->turn_count;
}

namespace {

// After a file moved or turned: the measurement is over and the view draws from new lists.
void after_file_change(Tfrm_ifc_view& w) {
    w.view_link().set_interaction_mode(0);
    w.renderer().clear_measurement();
    w.renderer().apply_view_options();
    w.renderer().redraw(true);
    w.renderer_after_mouse();
}

double edit_number(const QLineEdit* edit) {
    if (edit == nullptr) return 0;
    const std::u16string text = edit->text().toStdU16String();
    return static_cast<double>(parse_local_double(text.c_str()));
}

} // namespace

void Tfrm_ifc_view::btn_offset_projectClick() {
    const int mode = view_link().interaction_mode();
    const auto& segments = renderer().measurement().segments.segments;
    if (model() != nullptr && is_offset_mode(mode) && segments.size() == 1 &&
        segments.front().start.product != nullptr) {
        double v[3] = {measured_offset[0], measured_offset[1], measured_offset[2]};
        if (measure_panel_ != nullptr) {
            const QLineEdit* edits[3] = {measure_panel_->edit_offset_x, measure_panel_->edit_offset_y,
                                         measure_panel_->edit_offset_z};
            for (int i = 0; i < 3; ++i)
                if (sections_->typed[i]) v[i] = edit_number(edits[i]);
        }
        if (mode == 17) {
            // The typed coordinates are where the measured point goes: they count from the
            // coordinate centre, as the read-out shows the point.
            const OpenGL::Vector3d at = segments.front().start.position - renderer().coordinate_origin();
            const double here[3] = {at.x, at.y, at.z};
            for (int i = 0; i < 3; ++i)
                v[i] -= to_display_units(here[i], quantity_length);
        }
        Ifc_File_Node* file = file_of(segments.front().start.product);
        if (file != nullptr && std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) >= least_file_move) {
            move_file(*file, v);
            item("btn_undo_offset").setEnabled(true);
            after_file_change(*this);
            update_controls();
        }
    }
    for (bool& typed : sections_->typed)
        typed = false;
    item("btn_offset_project").setEnabled(false);
}

void Tfrm_ifc_view::btn_rotate_projectClick() {
    const auto& segments = renderer().measurement().segments.segments;
    Ifc_Product* product = rotation_product;
    if (product == nullptr && !segments.empty()) product = segments.front().start.product;
    item("btn_undo_rotate").setVisible(true);
    const double degrees = measure_panel_ != nullptr ? edit_number(measure_panel_->edit_measure) : 0;
    Ifc_File_Node* file = file_of(product);
    if (product == nullptr || file == nullptr || model() == nullptr) {
        show_warning(60);
        return;
    }
    turn_file(*file, rotation_centre, degrees);
    after_file_change(*this);
    item("btn_undo_rotate").setEnabled(true);
    update_controls();
    item("btn_rotate_project").setEnabled(false);
}

void Tfrm_ifc_view::btn_undo_offsetClick() {
    if (model() == nullptr || sections_->move_count == 0) return;
    sections_->moves.undo_move(*model(), display_unit_factor(quantity_length));
    --sections_->move_count;
    after_file_change(*this);
    update_controls();
}

void Tfrm_ifc_view::btn_undo_rotateClick() {
    if (model() == nullptr || sections_->turn_count == 0) return;
    sections_->moves.undo_turn(*model());
    --sections_->turn_count;
    after_file_change(*this);
    update_controls();
}

void Tfrm_ifc_view::btn_split_selectedClick() {
    if (model() == nullptr) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::vector<Ifc_Tree_Node*> nodes = selected_products(renderer(), false);
    renderer().split_selected();
    auto* entry = new Split_Undo_Entry(program_texts.get("btn_split_selected"), *this, true);
    for (Ifc_Tree_Node* node : nodes)
        if (const Ifc_Product* p = node->get_product(); p != nullptr && p->split)
            entry->cuts.push_back({node, p->split_planes});
    undo_history().push_if_not_empty(entry);
    after_split_change(*this);
    QApplication::restoreOverrideCursor();
}

void Tfrm_ifc_view::btn_merge_selectedClick() {
    if (model() == nullptr) return;
    // A click in the view picks a part: its split product is what merges.
    std::vector<Ifc_Tree_Node*> owners;
    for (Ifc_Tree_Node* node : renderer().selected_nodes)
        for (Smp_Node* up = node->parent(); up != nullptr; up = up->parent())
            if (const Ifc_Product* p = static_cast<Ifc_Tree_Node*>(up)->get_product();
                p != nullptr && p->split) {
                owners.push_back(static_cast<Ifc_Tree_Node*>(up));
                break;
            }
    renderer().selected_nodes.insert(owners.begin(), owners.end());
    auto* entry = new Split_Undo_Entry(program_texts.get("btn_merge_selected"), *this, false);
    for (Ifc_Tree_Node* node : selected_products(renderer(), true))
        entry->cuts.push_back({node, node->get_product()->split_planes});
    renderer().merge_selected();
    renderer().clear_measurement();
    renderer_after_mouse();
    undo_history().push_if_not_empty(entry);
    after_split_change(*this);
}

void Tfrm_ifc_view::forget_section_history() {
    if (!sections_) return;
    Section_State& st = *sections_;
    st.moves.clear();
    st.move_count = st.turn_count = 0;
    rotation_product = nullptr;
    for (int i = 0; i < undo_history().count(); ++i)
        if (dynamic_cast<const Split_Undo_Entry*>(undo_history().step(i)) != nullptr) {
            undo_history().clear();
            break;
        }
    st.model = model();
}

void Tfrm_ifc_view::update_section_controls() {
    // A refresh during construction comes before the commands are bound.
    if (!sections_) return;
    IfcRenderer& r = renderer();
    const ViewOptions& vo = r.view_options;
    Section_State& st = *sections_;
    // The moves, turns and splits named the files and nodes of a model that went.
    if (st.model != model()) forget_section_history();
    // The plane list shows every plane; the current one is chosen.
    if (QComboBox* list = st.plane_list) {
        QStringList names;
        for (const CuttingPlane& plane : vo.cutting_planes)
            names << to_qstring(plane.name);
        QStringList shown;
        for (int i = 0; i < list->count(); ++i)
            shown << list->itemText(i);
        // Filled again only when the planes changed, so that an open list stays as it is.
        if (names != shown) {
            const QSignalBlocker quiet(list);
            list->clear();
            list->addItems(names);
        }
        if (list->currentIndex() != (vo.current_plane_valid() ? vo.current_plane : -1)) {
            const QSignalBlocker quiet(list);
            list->setCurrentIndex(vo.current_plane_valid() ? vo.current_plane : -1);
        }
    }
    const bool cutting = vo.cutting != 0 && !vo.cutting_planes.empty();
    if (st.offset_edit != nullptr) st.offset_edit->setEnabled(cutting);
    if (st.offset_unit != nullptr) st.offset_unit->setEnabled(cutting);
    show_measure_value();
    for (const Step_Row& row : cut_step_items)
        item(row.item).set_down(cut_step_mm == row.step_mm);

    update_project_move_controls();
}

void Tfrm_ifc_view::update_project_move_controls() {
    if (!sections_) return;
    Section_State& st = *sections_;
    if (st.model != model()) forget_section_history();
    // The rotation measurement's first point is the centre of the next turn.
    const int mode = view_link().interaction_mode();
    const auto& segments = renderer().measurement().segments.segments;
    if (mode == 31 && !segments.empty()) {
        const OpenGL::Vector3d c = Segment::world_point(segments.front().start);
        rotation_centre[0] = c.x;
        rotation_centre[1] = c.y;
        rotation_centre[2] = c.z;
        rotation_product = segments.front().start.product;
    }
    if ((mode == 18 || mode == 31) && !segments.empty()) {
        const OpenGL::Vector3d d =
            Segment::world_point(segments.front().end) - Segment::world_point(segments.front().start);
        measured_offset[0] = to_display_units(d.x, quantity_length);
        measured_offset[1] = to_display_units(d.y, quantity_length);
        measured_offset[2] = to_display_units(d.z, quantity_length);
    } else if (mode == 17 && !segments.empty()) {
        // The point as the read-out shows it, from the coordinate centre.
        const OpenGL::Vector3d at = segments.front().start.position - renderer().coordinate_origin();
        measured_offset[0] = to_display_units(at.x, quantity_length);
        measured_offset[1] = to_display_units(at.y, quantity_length);
        measured_offset[2] = to_display_units(at.z, quantity_length);
    }
    // Which of the file commands the measurement kind offers; other kinds leave them as they are.
    struct Kind_Items {
        int kind;
        bool offset, undo_offset, rotate, undo_rotate;
    };
    static const Kind_Items kind_items[] = {
        {17, true, true, false, false},
        {18, true, true, false, false},
        {31, true, false, true, true},
        {32, false, false, true, true},
    };
    for (const Kind_Items& k : kind_items)
        if (k.kind == measurement_kind) {
            item("btn_offset_project").setVisible(k.offset);
            item("btn_undo_offset").setVisible(k.undo_offset);
            item("btn_rotate_project").setVisible(k.rotate);
            item("btn_undo_rotate").setVisible(k.undo_rotate);
        }
    update_offset_project_button();
    update_rotate_project_button();
    item("btn_undo_offset").setEnabled(model() != nullptr && st.move_count > 0);
    item("btn_undo_rotate").setEnabled(model() != nullptr && st.turn_count > 0);
}
