#include "project/ui/Ifc_compare_form.h"

#include "project/compare_export.h"
#include "project/compare_rows.h"

#include "core/Localization.h"
#include "core/ifc_config.h"
#include "core/ui_services.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "platform/exception.h"
#include "platform/forms/qt_strings.h"
#include "project/detail/texts.h"
#include "render/ifc_renderer.h"
#include "render/opengl_control.h"
#include "step/generated/ifc_entity_types.h"
#include "trees/ifc_file_tree.h"

#include <QtCore/QBuffer>
#include <QtGui/QBrush>
#include <QtGui/QFont>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cfloat>

namespace {

QColor qt_colour(uint32_t windows_colour) {
    return QColor(int(windows_colour & 0xFF), int((windows_colour >> 8) & 0xFF),
                  int((windows_colour >> 16) & 0xFF));
}

QString text_or(const char* key, const char* fallback) {
    return to_qstring(detail::text_or(key, UnicodeString::from_utf8(fallback).c_str()));
}

QToolButton* tool_button(QWidget* owner, QLayout* layout, const char* name, const QString& text) {
    auto* b = new QToolButton(owner);
    b->setObjectName(QString::fromUtf8(name));
    b->setText(text);
    layout->addWidget(b);
    return b;
}

QSlider* slider(QWidget* owner, QLayout* layout, const char* name, int low, int high, int page) {
    auto* s = new QSlider(Qt::Horizontal, owner);
    s->setObjectName(QString::fromUtf8(name));
    s->setRange(low, high);
    s->setPageStep(page);
    s->setMinimumWidth(90);
    s->setMaximumWidth(140);
    layout->addWidget(s);
    return s;
}

constexpr int message_export_failed = 22;
constexpr uint16_t geometry_bits = revision_geometry_old | revision_geometry_new;

// View directions: elevation and azimuth in degrees (default, front, back, top, left, right).
constexpr double view_angles[6][2] = {{30, -45}, {0, 0}, {0, 180}, {90, 90}, {0, 90}, {0, -90}};
const char* const view_names[6] = {"btn_view_default", "btn_view_front", "btn_view_back",
                                   "btn_view_top",     "btn_view_left",  "btn_view_right"};
const char* const view_texts[6] = {"Default", "Front", "Back", "Top", "Left", "Right"};

// The angles of the rotate buttons, in degrees.
constexpr int rotate_tags[5] = {-90, -45, 0, 45, 90};

} // namespace

Tfrm_ifc_compare::Tfrm_ifc_compare(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName(QStringLiteral("frm_ifc_compare"));
    resize(958, 570);
    setMinimumSize(500, 300);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    // Two rows: the objects, the projection and the views; then the offsets, the turn and the grid's
    // commands.
    auto* bar = new QHBoxLayout();
    layout->addLayout(bar);
    btn_prev_object =
        tool_button(this, bar, "btn_prev_object", text_or("btn_prev_object", "Previous object"));
    btn_next_object = tool_button(this, bar, "btn_next_object", text_or("btn_next_object", "Next object"));
    btn_swap_objects =
        tool_button(this, bar, "btn_swap_objects", text_or("btn_swap_objects", "Swap objects"));
    btn_perspective = tool_button(this, bar, "btn_perspective", text_or("btn_perspective", "Perspective"));
    btn_ortho = tool_button(this, bar, "btn_ortho", text_or("btn_ortho", "Orthographic"));
    btn_reset_zoom = tool_button(this, bar, "btn_reset_zoom", text_or("btn_reset_zoom", "Reset zoom"));
    for (int i = 0; i < 6; ++i)
        view_buttons[std::size_t(i)] =
            tool_button(this, bar, view_names[i], QString::fromUtf8(view_texts[i]));
    bar->addStretch(1);
    auto* second = new QHBoxLayout();
    layout->addLayout(second);
    const char* const offset_names[3] = {"tb_offset_x", "tb_offset_y", "tb_offset_z"};
    const char* const axis_names[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        second->addWidget(new QLabel(QString::fromUtf8(axis_names[i]), this));
        tb_offset[std::size_t(i)] = slider(this, second, offset_names[i], 0, 100, 10);
    }
    btn_reset = tool_button(this, second, "btn_reset", text_or("btn_reset", "Reset"));
    second->addSpacing(12);
    second->addWidget(new QLabel(text_or("txt_rotation", "Rotation"), this));
    tb_rotate = slider(this, second, "tb_rotate", -90, 90, 20);
    tb_rotate->setSingleStep(5);
    const char* const rotate_names[5] = {"btn_rotate_neg_90", "btn_rotate_neg_45", "btn_rotate_0",
                                         "btn_rotate_45", "btn_rotate_90"};
    const char* const rotate_texts[5] = {" -90\u00B0", " -45\u00B0", " 0\u00B0 ", " 45\u00B0", " 90\u00B0"};
    for (int i = 0; i < 5; ++i) {
        QToolButton* b = tool_button(this, second, rotate_names[i], QString::fromUtf8(rotate_texts[i]));
        b->setCheckable(true);
        rotate_buttons[std::size_t(i)] = b;
    }
    second->addSpacing(12);
    btn_show_differences = tool_button(this, second, "btn_show_differences",
                                       text_or("btn_show_differences", "Only differences"));
    btn_show_differences->setCheckable(true);
    btn_export = tool_button(this, second, "btn_export", text_or("btn_export", "Export"));
    second->addStretch(1);

    auto* split = new QSplitter(Qt::Vertical, this);
    layout->addWidget(split, 1);
    renderer_ = std::make_unique<IfcRenderer>(split, 0);
    split->addWidget(renderer_->control());
    grid = new QTreeWidget(split);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setColumnCount(7);
    const QString name = text_or("col.Name", "Name"), unit = text_or("txt_unit", "Unit"),
                  value = text_or("bar_value", "Value");
    grid->setHeaderLabels({QString(), name, unit, value, name, unit, value});
    const int widths[7] = {30, 190, 50, 170, 190, 50, 170};
    for (int i = 0; i < 7; ++i)
        grid->setColumnWidth(i, widths[i]);
    split->addWidget(grid);
    split->setSizes({320, 250});

    renderer_->before_paint_hook = [this](IfcRenderer&) { before_paint(); };
    renderer_->after_paint_hook = [this](IfcRenderer&) { after_paint(); };
    renderer_->wheel_hook = [this](unsigned, int delta, int x, int y, bool& handled) {
        renderer_->wheel_zoom(-delta / 120, x, y, false, false);
        handled = true;
    };

    connect(btn_prev_object, &QToolButton::clicked, this, [this] { btn_prev_object_click(); });
    connect(btn_next_object, &QToolButton::clicked, this, [this] { btn_next_object_click(); });
    connect(btn_swap_objects, &QToolButton::clicked, this, [this] { btn_swap_objects_click(); });
    connect(btn_perspective, &QToolButton::clicked, this, [this] { btn_perspective_click(); });
    connect(btn_ortho, &QToolButton::clicked, this, [this] { btn_ortho_click(); });
    connect(btn_reset_zoom, &QToolButton::clicked, this, [this] {
        keep_view_ = false;
        prepare_view();
    });
    for (int i = 0; i < 6; ++i)
        connect(view_buttons[std::size_t(i)], &QToolButton::clicked, this, [this, i] { btn_view_click(i); });
    for (QSlider* s : tb_offset)
        connect(s, &QSlider::valueChanged, this, [this] { renderer_->redraw(false); });
    connect(tb_rotate, &QSlider::valueChanged, this, [this] {
        update_rotate_buttons();
        renderer_->redraw(false);
    });
    for (std::size_t i = 0; i < rotate_buttons.size(); ++i)
        connect(rotate_buttons[i], &QToolButton::clicked, this,
                [this, i] { tb_rotate->setValue(rotate_tags[i]); });
    connect(btn_reset, &QToolButton::clicked, this, [this] {
        for (QSlider* s : tb_offset)
            s->setValue(0);
    });
    connect(btn_show_differences, &QToolButton::clicked, this, [this] { btn_show_differences_click(); });
    connect(btn_export, &QToolButton::clicked, this, [this] { btn_export_click(); });
    btn_show_differences->setChecked(show_only_differences_);
    update_rotate_buttons();
    update_buttons();
}

void Tfrm_ifc_compare::update_rotate_buttons() {
    for (std::size_t i = 0; i < rotate_buttons.size(); ++i)
        rotate_buttons[i]->setChecked(tb_rotate->value() == rotate_tags[i]);
}

Tfrm_ifc_compare::~Tfrm_ifc_compare() {
    renderer_->before_paint_hook = nullptr;
    renderer_->after_paint_hook = nullptr;
    renderer_->set_drawable_products({});
}

void Tfrm_ifc_compare::show_object(Ifc_Tree_Node* node) {
    pair_mode_ = false;
    slots_.clear();
    Ifc_Product* p = node != nullptr ? node->get_product() : nullptr;
    if (p != nullptr) {
        // The chain from its oldest version, each in the slot of its revision.
        Ifc_Product* oldest = p;
        for (int guard = 0; oldest->previous_revision != nullptr && guard < 1 << 16; ++guard)
            oldest = oldest->previous_revision;
        for (Ifc_Product* v = oldest; v != nullptr; v = v->next_revision) {
            const auto at = static_cast<std::size_t>(std::max(0, v->added_in_revision));
            if (at > 1 << 16) break;
            if (slots_.size() <= at) slots_.resize(at + 1, nullptr);
            slots_[at] = v;
        }
    }
    refresh();
}

void Tfrm_ifc_compare::show_object_pair(Ifc_Tree_Node* a, Ifc_Tree_Node* b) {
    pair_mode_ = true;
    slots_ = {a != nullptr ? a->get_product() : nullptr, b != nullptr ? b->get_product() : nullptr};
    refresh();
}

void Tfrm_ifc_compare::set_revision_mode(unsigned mask) {
    change_mask_ = mask;
    update_buttons();
}

void Tfrm_ifc_compare::pick_objects() {
    // The offsets are only ever moved within one paint, so nothing of the objects before is left to
    // put back: they may be gone already (a closed model, a deleted revision).
    saved_offsets_.clear();
    object_a_ = object_b_ = nullptr;
    if (pair_mode_) {
        object_a_ = slots_.size() > 0 && slots_[0] != nullptr ? slots_[0]->tree_node : nullptr;
        object_b_ = slots_.size() > 1 && slots_[1] != nullptr ? slots_[1]->tree_node : nullptr;
    } else if (slots_.size() == 1 && slots_[0] != nullptr) {
        Ifc_Product* p = slots_[0];
        if (p->revision_state & revision_deleted) {
            object_a_ = p->tree_node;
        } else {
            if (!(p->revision_state & revision_added)) object_a_ = p->tree_node;
            object_b_ = p->tree_node;
        }
    } else if (slots_.size() > 1) {
        if (last_two_revisions_) {
            second_index_ = -1;
            for (int i = int(slots_.size()) - 1; i >= 0 && second_index_ < 0; --i)
                if (slots_[std::size_t(i)] != nullptr) second_index_ = i;
            first_index_ = -1;
            for (int i = second_index_ - 1; i >= 0 && first_index_ < 0; --i)
                if (slots_[std::size_t(i)] != nullptr) first_index_ = i;
        }
        auto node_at = [this](int i) -> Ifc_Tree_Node* {
            return i >= 0 && i < int(slots_.size()) && slots_[std::size_t(i)] != nullptr
                       ? slots_[std::size_t(i)]->tree_node
                       : nullptr;
        };
        object_a_ = node_at(first_index_);
        object_b_ = node_at(second_index_);
    }
    std::vector<Ifc_Product*> drawn = products_of(object_a_);
    for (Ifc_Product* p : products_of(object_b_))
        if (std::find(drawn.begin(), drawn.end(), p) == drawn.end()) drawn.push_back(p);
    renderer_->set_drawable_products(std::move(drawn));
}

std::vector<Ifc_Product*> Tfrm_ifc_compare::products_of(Ifc_Tree_Node* node) const {
    std::vector<Ifc_Product*> out;
    if (node == nullptr) return out;
    const Smp_Node* end = node->last_descendant();
    for (Smp_Node* n = node;; n = n->next()) {
        auto* t = static_cast<Ifc_Tree_Node*>(n);
        if (Ifc_Product* p = t->get_product(); p != nullptr && !t->is_opening() && p->tree_node == t)
            out.push_back(p);
        if (n == end) break;
    }
    return out;
}

void Tfrm_ifc_compare::refresh() {
    pick_objects();
    tree_ = build_comparison_tree(object_a_, object_b_);
    fill_grid();
    if (isVisible()) prepare_view();
    setWindowTitle(pair_mode_ ? text_or("txt_compare_selected_objects", "Comparison of selected objects")
                              : text_or("txt_compare_revisions", "Comparison of revisions"));
    update_buttons();
}

void Tfrm_ifc_compare::fill_grid() {
    grid->clear();
    if (!tree_) {
        auto* item = new QTreeWidgetItem(grid);
        item->setFirstColumnSpanned(true);
        item->setText(0, text_or("txt_no_differences", "No differences"));
        return;
    }
    add_grid_rows(nullptr, *tree_);
    grid->expandAll();
}

void Tfrm_ifc_compare::add_grid_rows(QTreeWidgetItem* parent, const Prop_Tree_Node& row) {
    auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(grid);
    for (int column = 1; column <= 6; ++column) {
        const Compare_Cell cell = comparison_cell(row, column, false);
        item->setText(column, to_qstring(cell.text));
        if (cell.text_colour != compare::no_colour) item->setForeground(column, qt_colour(cell.text_colour));
        if (cell.side_missing)
            item->setBackground(column, QBrush(QColor(192, 192, 192), Qt::FDiagPattern));
        else if (cell.background != compare::no_colour)
            item->setBackground(column, qt_colour(cell.background));
        if (cell.bold || cell.group) {
            QFont f = item->font(column);
            f.setBold(true);
            item->setFont(column, f);
        }
        if (cell.group) item->setForeground(column, QColor(0, 128, 0));
    }
    item->setHidden(show_only_differences_ && !row.has_difference());
    for (const Prop_Tree_Node* c = row.first_row(); c != nullptr; c = c->next_row())
        add_grid_rows(item, *c);
}

void Tfrm_ifc_compare::update_buttons() {
    btn_prev_object->setVisible(!pair_mode_);
    btn_next_object->setVisible(!pair_mode_);
    btn_swap_objects->setVisible(pair_mode_);
    btn_swap_objects->setEnabled(object_a_ != nullptr && object_b_ != nullptr);
    btn_export->setEnabled(tree_ != nullptr);
    btn_show_differences->setChecked(show_only_differences_);
    const bool any = !slots_.empty();
    btn_prev_object->setEnabled(any && change_mask_ != 0);
    btn_next_object->setEnabled(any && change_mask_ != 0);
    btn_perspective->setCheckable(true);
    btn_ortho->setCheckable(true);
    btn_perspective->setChecked(renderer_->camera.field_of_view != 0);
    btn_ortho->setChecked(renderer_->camera.field_of_view == 0);
}

bool Tfrm_ifc_compare::transform_active() const {
    if (object_a_ == nullptr || object_b_ == nullptr) return false;
    const Ifc_Product* a = object_a_->get_product();
    return pair_mode_ || (a != nullptr && (a->revision_state & geometry_bits) != 0);
}

std::array<double, 3> Tfrm_ifc_compare::offset_vector() const {
    OpenGL::Vector3d lo{DBL_MAX, DBL_MAX, DBL_MAX}, hi{-DBL_MAX, -DBL_MAX, -DBL_MAX};
    for (Ifc_Product* p : products_of(object_a_ != nullptr ? object_a_ : object_b_)) {
        OpenGL::Vector3d a, b;
        if (!p->get_mesh_bounds(a, b)) continue;
        lo = {std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z)};
        hi = {std::max(hi.x, b.x), std::max(hi.y, b.y), std::max(hi.z, b.z)};
    }
    if (lo.x > hi.x) return {0, 0, 0};
    const double d = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
    return {tb_offset[0]->value() * d / 2 / 100, tb_offset[1]->value() * d / 2 / 100,
            tb_offset[2]->value() * d / 2 / 100};
}

void Tfrm_ifc_compare::place_objects() {
    const std::array<double, 3> v = offset_vector();
    auto place = [this](Ifc_Tree_Node* node, const std::array<double, 3>& shift, double angle) {
        for (Ifc_Product* p : products_of(node)) {
            saved_offsets_.try_emplace(p, std::array<double, 3>{p->offset.x, p->offset.y, p->offset.z});
            const OpenGL::Vector3d c = p->get_mesh_centre();
            OpenGL::Matrix m;
            m.translate(shift[0], shift[1], shift[2]);
            if (!pair_mode_) m.translate(c.x, c.y, c.z);
            m.rotate_degrees(angle, 0, 0, 1);
            m.translate(-c.x, -c.y, -c.z);
            p->offset = pair_mode_ ? OpenGL::Vector3d{shift[0] - c.x, shift[1] - c.y, shift[2] - c.z}
                                   : OpenGL::Vector3d{shift[0], shift[1], shift[2]};
            p->offset_angle = angle;
            p->set_offset_matrix(m);
        }
    };
    place(object_a_, v, tb_rotate->value());
    place(object_b_, {-v[0], -v[1], -v[2]}, 0);
}

void Tfrm_ifc_compare::restore_offsets() {
    for (Ifc_Tree_Node* node : {object_a_, object_b_})
        for (Ifc_Product* p : products_of(node)) {
            const auto saved = saved_offsets_.find(p);
            if (saved == saved_offsets_.end()) continue;
            p->offset = {saved->second[0], saved->second[1], saved->second[2]};
            p->offset_angle = 0;
            p->update_offset_matrix();
        }
}

void Tfrm_ifc_compare::before_paint() {
    if (!transform_active()) {
        renderer_->apply_view_options();
        return;
    }
    place_objects();
    // Lists the frame would make (a first drawing, released lists) are made first: making them colours
    // the product by the view options, after which the red and blue would be lost for this frame.
    auto colour = [this](Ifc_Tree_Node* node, const OpenGL::Color& face, const OpenGL::Color& edge) {
        for (Ifc_Product* p : products_of(node)) {
            renderer_->prepare_product(*p);
            p->set_color(face, edge);
        }
    };
    colour(object_a_, OpenGL::Color{255, 0, 0, 64}, OpenGL::Color{128, 0, 0, 128});
    colour(object_b_, OpenGL::Color{0, 0, 255, 64}, OpenGL::Color{0, 0, 128, 128});
}

void Tfrm_ifc_compare::after_paint() {
    if (transform_active()) restore_offsets();
    if (restore_main_colours) restore_main_colours();
}

void Tfrm_ifc_compare::prepare_view() {
    if (!keep_view_) {
        if (transform_active()) place_objects();
        renderer_->zoom_to_products();
        if (transform_active()) restore_offsets();
    }
    renderer_->apply_view_options();
    renderer_->redraw(true);
}

void Tfrm_ifc_compare::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    for (QSlider* s : tb_offset) {
        const QSignalBlocker quiet(s);
        s->setValue(0);
    }
    prepare_view();
}

void Tfrm_ifc_compare::closeEvent(QCloseEvent* event) {
    show_object(nullptr);
    QWidget::closeEvent(event);
}

void Tfrm_ifc_compare::step_object(bool forwards) {
    Ifc_Tree_Node* start = nullptr;
    for (Ifc_Product* p : slots_)
        if (p != nullptr && p->tree_node != nullptr) {
            start = p->tree_node;
            break;
        }
    if (start == nullptr) return;
    for (Smp_Node* n = forwards ? start->next() : start->prev(); n != nullptr;
         n = forwards ? n->next() : n->prev()) {
        auto* node = static_cast<Ifc_Tree_Node*>(n);
        const Ifc_Product* p = node->get_product();
        if (p == nullptr || p->tree_node != node || (p->revision_state & change_mask_) == 0) continue;
        const bool oldest_of_chain = p->previous_revision == nullptr && p->next_revision != nullptr;
        if (oldest_of_chain || (p->revision_state & (revision_deleted | revision_added))) {
            show_object(node);
            if (select_in_main_tree) select_in_main_tree(node);
            return;
        }
    }
}

void Tfrm_ifc_compare::btn_swap_objects_click() {
    keep_view_ = true;
    show_object_pair(object_b_, object_a_);
    keep_view_ = false;
}

void Tfrm_ifc_compare::btn_view_click(int index) {
    if (index < 0 || index >= 6) return;
    renderer_->camera.set_view_angles(view_angles[index][0], view_angles[index][1]);
    renderer_->redraw(false);
}

void Tfrm_ifc_compare::btn_perspective_click() {
    renderer_->camera.field_of_view = main_config != nullptr ? main_config->perspective_fov : 45;
    keep_view_ = false;
    prepare_view();
    update_buttons();
}

void Tfrm_ifc_compare::btn_ortho_click() {
    renderer_->camera.field_of_view = 0;
    keep_view_ = false;
    prepare_view();
    update_buttons();
}

void Tfrm_ifc_compare::btn_show_differences_click() {
    show_only_differences_ = btn_show_differences->isChecked();
    fill_grid();
}

void Tfrm_ifc_compare::export_comparison(const std::string& path) {
    compare::Exporter e;
    e.show_only_differences = show_only_differences_;
    e.root = tree_.get();
    e.columns = compare::Exporter::default_columns();
    for (int i = 0; i <= 6; ++i) {
        e.columns[i].caption = to_unicode(grid->headerItem()->text(i));
        e.columns[i].width = grid->columnWidth(i);
    }
    const QImage picture = renderer_->save_screenshot_png(0, 0);
    if (!picture.isNull()) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        e.picture_png.assign(bytes.constData(), std::size_t(bytes.size()));
        e.picture_height = picture.height();
    }
    e.write(path);
}

void Tfrm_ifc_compare::btn_export_click() {
    if (!tree_) return;
    const std::string path =
        choose_export_path ? choose_export_path()
                           : QFileDialog::getSaveFileName(this, QString(), QStringLiteral("filename.xlsx"),
                                                          QStringLiteral("*.xlsx"))
                                 .toStdString();
    if (path.empty()) return;
    try {
        export_comparison(path);
    } catch (const std::exception&) {
        show_warning(message_export_failed, UnicodeString::from_utf8(path));
    }
}
