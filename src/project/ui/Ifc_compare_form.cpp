/*
 * Compares two versions of one object, or two objects the user picked, in a window with a ribbon,
 * a 3D view and a tree grid. show_object and show_object_pair fill slots_; refresh then picks the
 * two tree nodes, builds the comparison tree and brings the grid, the revision lists, the view and
 * the legend up to date. The products are shared with the main window, so they are moved only for
 * the time of a paint or a zoom, and put back after it. Nodes and products are borrowed from the
 * model, and closing the window lets go of them.
 */
#include "project/ui/Ifc_compare_form.h"

#include "project/compare_export.h"
#include "project/compare_rows.h"

#include "controls/Kv_tree_grid.h"
#include "controls/Kv_warning.h"
#include "controls/Messagedialog.h"
#include "controls/save_folders.h"
#include "core/Kv_localization.h"
#include "core/Localization.h"
#include "core/ifc_config.h"
#include "core/text_reason.h"
#include "core/ui_services.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "platform/exception.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon.h"
#include "platform/forms/ribbon/ribbon_widgets.h"
#include "platform/processes.h"
#include "project/detail/texts.h"
#include "render/ifc_renderer.h"
#include "render/opengl_control.h"
#include "render/renderer_navigation.h"
#include "step/generated/ifc_entity_types.h"
#include "trees/ifc_file_tree.h"

#include <QtCore/QBuffer>
#include <QtCore/QFileInfo>
#include <QtCore/QMetaObject>
#include <QtCore/QSignalBlocker>
#include <QtGui/QBrush>
#include <QtGui/QFont>
#include <QtGui/QKeySequence>
#include <QtGui/QPainter>
#include <QtGui/QShortcut>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidgetAction>

#include <algorithm>
#include <cfloat>

namespace {

// The lowest byte is red, the next green and the third blue: 0x0000FF gives pure red and 0xFF0000
// pure blue.
QColor qt_colour(uint32_t windows_colour) {
    return QColor(int(windows_colour & 0xFF), int((windows_colour >> 8) & 0xFF),
                  int((windows_colour >> 16) & 0xFF));
}

QString text_or(const char* key, const char* fallback) {
    return to_qstring(detail::text_or(key, UnicodeString::from_utf8(fallback).c_str()));
}

constexpr int message_export_failed = 22;

// The box of an export that failed: message 22 with the chosen file and, before its question, why
// the file was not written, in the window's language; the answer (OK or Yes: choose another name).
int ask_after_failed_export(const UnicodeString& chosen, const UnicodeString& reason) {
    QString text = to_qstring(KV::message_text(message_export_failed, {chosen}));
    QString why = to_qstring(reason);
    if (!why.isEmpty()) {
        why[0] = why[0].toUpper();
        // The question is taken to be the last paragraph, so the reason goes in before the last
        // blank line: text, reason, question. A message without a blank line gets the reason at
        // its end.
        const qsizetype question = text.lastIndexOf(QStringLiteral("\n\n"));
        if (question < 0)
            text += QStringLiteral("\n\n") + why;
        else
            text.insert(question, QStringLiteral("\n\n") + why);
    }
    const int kind = KV::message_kind_of(message_export_failed);
    // A negative kind is replaced by kind 1, so the lookup never gets a negative index.
    const KV::Message_Kind& k = KV::message_kind(kind >= 0 ? kind : 1);
    return KV::answer_of(
        show_message_dialog(to_unicode(text), kv_text(k.caption_text), k.style, UnicodeString(),
                            KV::button_set_captions(static_cast<int>(k.style & 0xF)), nullptr, nullptr));
}

// With a chain of versions, either bit on side A's product is enough for transform_active to pull
// the two sides apart and colour them.
constexpr uint16_t geometry_bits = revision_geometry_old | revision_geometry_new;

// View directions: elevation and azimuth in degrees (default, front, back, top, left, right).
constexpr double view_angles[6][2] = {{30, -45}, {0, 0}, {0, 180}, {90, 90}, {0, 90}, {0, -90}};
// The three view tables run in step: button i has name i and text i, and a click on it sets the
// angles of row i.
const char* const view_names[6] = {"btn_view_default", "btn_view_front", "btn_view_back",
                                   "btn_view_top",     "btn_view_left",  "btn_view_right"};
const char* const view_texts[6] = {"Default", "Front", "Back", "Top", "Left", "Right"};

// The angles of the rotate buttons, in degrees.
constexpr int rotate_tags[5] = {-90, -45, 0, 45, 90};

// Grid columns (ids).
constexpr int col_lp = 0, col_name_a = 1, col_value_a = 3, col_name_b = 4, col_value_b = 6;

// Ids, caption keys (with the words shown without a text table) and width templates.
struct Compare_Column {
    const char* id;
    // Null for a column without a caption; set_up_grid then leaves its caption empty.
    const char* key;
    const char* fallback;
    const char16_t* mask;
    int width;
};
// The order must follow the column ids, because set_up_grid makes row i into column i: row 1 is
// col_name_a and row 4 is col_name_b. Rows 2 and 5 are the units. The export copies captions and
// widths by the same seven positions.
const Compare_Column compare_columns[] = {
    {"COL_LP", nullptr, "", u"", 30},
    {"COL_NAME1", "col.Name", "Name", u"8888888888888888888888", 0},
    {"COL_UNIT1", "txt_unit", "Unit", u"8888", 0},
    {"COL_VALUE1", "bar_value", "Value", u"8888888888888888888888", 0},
    {"COL_NAME2", "col.Name", "Name", u"8888888888888888888888", 0},
    {"COL_UNIT2", "txt_unit", "Unit", u"8888", 0},
    {"COL_VALUE2", "bar_value", "Value", u"8888888888888888888888", 0},
};

// The colour of each side: red for A, blue for B.
QColor side_colour(int side) {
    return qt_colour(side == 0 ? compare::colour_a : compare::colour_b);
}

// A square of the side's colour, lightened inside, then the caption after half a square.
void draw_legend_entry(QPainter& p, const QRect& square, int side, const QString& caption) {
    const QColor c = side_colour(side);
    // Adding 200 with a cap of 255 gives a pale tone of the same colour: a channel of 0 becomes
    // 200 and one of 255 stays at 255. The full colour is kept for the outline and the text.
    p.fillRect(square, QColor(std::min(255, c.red() + 200), std::min(255, c.green() + 200),
                              std::min(255, c.blue() + 200)));
    p.setPen(c);
    // An outline drawn with a one pixel pen reaches a pixel further right and down than a fill of
    // the same rectangle, so it is made smaller by one to stay on the square.
    p.drawRect(square.adjusted(0, 0, -1, -1));
    // right() is the last pixel inside the square, hence the 1. The width of 4000 is only there to
    // keep a long caption from being cut by the rectangle.
    p.drawText(QRect(square.right() + 1 + square.width() / 2, square.top() - 4, 4000, square.height() + 8),
               Qt::AlignLeft | Qt::AlignVCenter, caption);
}

// The legend of the two colours over the comparison's view.
class Compare_Legend : public QWidget {
public:
    // Takes a function and not two texts, so each fit and each paint reads the captions as they
    // are at that moment.
    Compare_Legend(QWidget* parent, std::function<QString(int)> caption)
        : QWidget(parent), caption_(std::move(caption)) {
        setObjectName(QStringLiteral("view_legend"));
        // The legend lies over the view; mouse events pass through it, so turning and zooming work
        // there too.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void fit() {
        const QFontMetrics m(font());
        const int w = std::max(m.horizontalAdvance(caption_(0)), m.horizontalAdvance(caption_(1)));
        // For a text height of 16 and a wider caption of 100 this gives 140 by 50. The painted
        // text then starts at 6 + 14 + 7 = 27 and ends at 127, and the second square spans 26 to
        // 40. Change this sum together with the positions in paintEvent and draw_legend_entry.
        resize(w + 3 * m.height() / 2 + 16, 2 * (m.height() + 4) + 10);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(255, 255, 255, 215));
        p.setPen(QColor(160, 160, 160));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        const int h = QFontMetrics(font()).height();
        for (int side = 0; side < 2; ++side)
            draw_legend_entry(p, QRect(6, 6 + side * (h + 4), h - 2, h - 2), side, caption_(side));
    }

private:
    std::function<QString(int)> caption_;
};

// A labelled slider for a ribbon group.
QWidgetAction* slider_link(QWidget* owner, const QString& label, QSlider*& slider, const char* name, int low,
                           int high, int page) {
    auto* holder = new QWidget(owner);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(4);
    if (!label.isEmpty()) row->addWidget(new QLabel(label, holder));
    slider = new QSlider(Qt::Horizontal, holder);
    slider->setObjectName(QString::fromUtf8(name));
    slider->setRange(low, high);
    slider->setPageStep(page);
    slider->setFixedWidth(64);
    row->addWidget(slider);
    auto* link = new QWidgetAction(owner);
    // The action owns its default widget from here on, and the slider inside it, so the pointer
    // handed back through the reference lives only as long as the action does.
    link->setDefaultWidget(holder);
    return link;
}

QWidgetAction* combo_link(QWidget* owner, QComboBox*& combo, const char* name) {
    combo = new QComboBox(owner);
    combo->setObjectName(QString::fromUtf8(name));
    combo->setMinimumWidth(72);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* link = new QWidgetAction(owner);
    link->setDefaultWidget(combo);
    return link;
}

QString revision_label(int slot) {
    return text_or("txt_revision", "Rev.") + QLatin1Char(' ') + QString::number(slot);
}

// Beside a revision that holds no version of the object.
QString missing_mark() {
    return QStringLiteral(" (") + text_or("txt_revision_missing", "none") + QLatin1Char(')');
}

const Ifc_File_Node* file_of(const Ifc_Product* p) {
    // Null also when the owning file is of another type, so a caller must be ready for null even
    // with a product in hand.
    return p != nullptr ? dynamic_cast<const Ifc_File_Node*>(p->owning_file) : nullptr;
}

// The record of revision position `revision` among the base file of `file` and its revisions;
// `file` itself when there is none of that position.
const Ifc_File_Node* revision_file(const Ifc_File_Node* file, int revision) {
    // Revisions hang below their base file, so a search that starts at revision 2 goes up to the
    // parent first and then along the parent's children.
    const Ifc_File_Node* base =
        file->is_revision() ? static_cast<const Ifc_File_Node*>(file->parent()) : file;
    if (revision == 0 || base == nullptr) return base != nullptr ? base : file;
    for (const Smp_Node* n = base->first_child(); n != nullptr; n = n->next_sibling())
        if (static_cast<const Ifc_File_Node*>(n)->revision_number == revision)
            return static_cast<const Ifc_File_Node*>(n);
    return file;
}

// The object's version in revision slot i: the one read there, or else the one read before that the
// revision kept unchanged; null when the revision holds none (added later, or deleted by then).
Ifc_Product* version_in_revision(const std::vector<Ifc_Product*>& versions, int i) {
    if (i < 0 || i >= int(versions.size())) return nullptr;
    // Looks backwards from the slot for the nearest version. With slots {v0, null, v2, null},
    // position 1 gives v0 and position 3 gives v2, as long as neither is marked deleted.
    for (int j = i; j >= 0; --j) {
        Ifc_Product* v = versions[std::size_t(j)];
        if (v == nullptr) continue;
        if (j == i) return v;
        // The deletion counts from its recorded revision, but at the earliest from the slot after
        // the version. A version of slot 0 deleted in revision 2 is still found for slot 1 and
        // gone from slot 2 on; a recorded 0 is treated as 1.
        if ((v->revision_state & revision_deleted) && i >= std::max(int(v->deleted_in_revision), j + 1))
            return nullptr;
        return v;
    }
    return nullptr;
}

} // namespace

Tfrm_ifc_compare::Tfrm_ifc_compare(QWidget* owner, Icon_Source icons) : QWidget(owner, Qt::Window) {
    setObjectName(QStringLiteral("frm_ifc_compare"));
    // Wide enough for every group of the ribbon.
    resize(1040, 600);
    setMinimumSize(500, 300);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(2);
    manager = new Bar_Manager(this);
    ribbon = new Ribbon(this);
    ribbon->set_application_parts_visible(false);
    layout->addWidget(ribbon);
    // The handlers connected in there use renderer_ and the grid, which are made further down, so
    // nothing may move a slider or trigger a button before the constructor has got that far.
    build_ribbon(icons);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("splitter"));
    layout->addWidget(split, 1);
    renderer_ = std::make_unique<IfcRenderer>(split, 0);
    // The window's own view: no selection colour (the main window's selection is no difference),
    // the revision changes shown, no drawing-progress line and the products drawn in their order.
    renderer_->view_options.colours.selection_highlight = 0;
    renderer_->view_options.colours.revision_colouring = 1;
    renderer_->view_options.progress_line = 0;
    renderer_->navigation().navigation.depth_sorting = false;
    split->addWidget(renderer_->control());
    // A child of the view's control, so it lies on top of the picture. It stays hidden until
    // update_legend finds the two sides drawn in their own colours.
    auto* legend = new Compare_Legend(renderer_->control(), [this](int side) { return side_caption(side); });
    legend->move(8, 8);
    legend->hide();
    legend_ = legend;
    grid = new KV_tree_grid(split);
    grid->setObjectName(QStringLiteral("grid"));
    set_up_grid();
    split->addWidget(grid);
    // Index 1 is the grid, which has to be in the splitter by now. It can be made as small as its
    // least height but not folded away.
    split->setCollapsible(1, false);
    grid->setMinimumHeight(60);
    split->setSizes({300, 250});

    auto* bottom = new QHBoxLayout();
    bottom->setContentsMargins(6, 0, 6, 0);
    bottom->addStretch(1);
    btn_close = new QPushButton(text_or("btn_close", "Close"), this);
    btn_close->setObjectName(QStringLiteral("btn_close"));
    bottom->addWidget(btn_close);
    layout->addLayout(bottom);
    connect(btn_close, &QPushButton::clicked, this, [this] { close(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { close(); });

    renderer_->before_paint_hook = [this](IfcRenderer&) { before_paint(); };
    renderer_->after_paint_hook = [this](IfcRenderer&) { after_paint(); };
    renderer_->wheel_hook = [this](unsigned, int delta, int x, int y, bool& handled) {
        // One notch of the wheel is 120, and the sign is turned round: a delta of 240 becomes -2
        // steps. The position goes along so the zoom knows where the pointer is.
        renderer_->wheel_zoom(-delta / 120, x, y, false, false);
        handled = true;
    };
    update_rotate_buttons();
    // Must come after the renderer is made, because the projection buttons are set from its
    // camera.
    update_buttons();
}

// Builds the groups and sets the ranges first and connects the signals at the end, so that setting
// up a control runs no handler of this window.
void Tfrm_ifc_compare::build_ribbon(const Icon_Source& icons) {
    QString tab_caption = text_or("txt_compare", "Compare");
    if (main_config != nullptr && static_cast<int>(main_config->skin) == 2)
        tab_caption = tab_caption.toUpper();
    Ribbon_Tab_Page* page = ribbon->add_tab(QStringLiteral("sheet_options"), tab_caption);
    auto item = [this, &icons](const char* name, const QString& caption, bool large, const char* icon) {
        Bar_Item* b = manager->add(QString::fromLatin1(name), caption, large);
        // The icon source may be an empty function and the icon name may be null; the button then
        // has only its caption. Otherwise both sizes, 16 and 32, are asked for.
        if (icons && icon != nullptr) b->set_icons(icons(icon, 16), icons(icon, 32));
        b->setToolTip(caption);
        return b;
    };
    Ribbon_Group* products =
        page->add_group(QStringLiteral("bar_products"), text_or("bar_compare_objects", "Objects"));
    btn_prev_object =
        item("btn_prev_object", text_or("btn_prev_object", "Previous object"), true, "go-previous");
    btn_next_object = item("btn_next_object", text_or("btn_next_object", "Next object"), true, "go-next");
    btn_swap_objects =
        item("btn_swap_objects", text_or("btn_swap_objects", "Swap objects"), true, "view-refresh");
    for (Bar_Item* b : {btn_prev_object, btn_next_object, btn_swap_objects})
        products->addAction(b);

    // Any two versions of the object's chain: the two newest, or the two chosen.
    Ribbon_Group* revisions =
        page->add_group(QStringLiteral("bar_revisions"), text_or("txt_revision", "Rev."));
    // Kept so that update_buttons can hide the whole group when two picked objects are compared.
    bar_revisions_ = revisions;
    btn_last_two_revisions = item("btn_last_two_revisions",
                                  text_or("btn_last_two_revisions", "Last two revisions"), false, nullptr);
    btn_selected_revisions = item("btn_selected_revisions",
                                  text_or("btn_selected_revisions", "Selected revisions:"), false, nullptr);
    for (Bar_Item* b : {btn_last_two_revisions, btn_selected_revisions}) {
        // The two act as a choice of one: update_buttons puts them down or up from
        // last_two_revisions_, whatever state the click itself left them in.
        b->set_button_style(Bar_Button_Style::bsChecked);
        revisions->addAction(b);
    }
    add_separator_link(*revisions);
    revisions->addAction(combo_link(revisions, combo_revision_first, "combo_revision_first"));
    revisions->addAction(combo_link(revisions, combo_revision_second, "combo_revision_second"));
    btn_block_revision_first = item("btn_block_revision_first", QString(), false, nullptr);
    btn_block_revision_second = item("btn_block_revision_second", QString(), false, nullptr);
    btn_block_revision_first->setVisible(false);
    btn_block_revision_second->setVisible(false);

    Ribbon_Group* view = page->add_group(QStringLiteral("bar_view"), text_or("bar_view", "View"));
    btn_perspective = item("btn_perspective", text_or("btn_perspective", "Perspective"), false, nullptr);
    btn_ortho = item("btn_ortho", text_or("btn_ortho", "Orthographic"), false, nullptr);
    btn_reset_zoom = item("btn_reset_zoom", text_or("btn_reset_zoom", "Reset zoom"), false, "zoom-fit-best");
    for (Bar_Item* b : {btn_perspective, btn_ortho}) {
        b->set_button_style(Bar_Button_Style::bsChecked);
        view->addAction(b);
    }
    view->addAction(btn_reset_zoom);
    add_separator_link(*view);
    for (int i = 0; i < 6; ++i) {
        view_buttons[std::size_t(i)] =
            item(view_names[i], text_or(view_names[i], view_texts[i]), false, nullptr);
        view->addAction(view_buttons[std::size_t(i)]);
    }

    Ribbon_Group* offset = page->add_group(QStringLiteral("bar_offset"), text_or("txt_slide", "Offset"));
    const char* const offset_names[3] = {"tb_offset_x", "tb_offset_y", "tb_offset_z"};
    const char* const axis_names[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i)
        offset->addAction(slider_link(offset, QString::fromLatin1(axis_names[i]), tb_offset[std::size_t(i)],
                                      offset_names[i], 0, 100, 10));
    btn_reset = item("btn_reset", text_or("btn_reset_offsets", "Reset"), false, "edit-clear");
    add_separator_link(*offset);
    offset->addAction(btn_reset);

    Ribbon_Group* rotate = page->add_group(QStringLiteral("bar_rotate"), text_or("txt_rotation", "Rotation"));
    rotate->addAction(slider_link(rotate, QString(), tb_rotate, "tb_rotate", -90, 90, 20));
    tb_rotate->setSingleStep(5);
    const char* const rotate_names[5] = {"btn_rotate_neg_90", "btn_rotate_neg_45", "btn_rotate_0",
                                         "btn_rotate_45", "btn_rotate_90"};
    const char* const rotate_texts[5] = {" -90\u00B0", " -45\u00B0", " 0\u00B0 ", " 45\u00B0", " 90\u00B0"};
    for (int i = 0; i < 5; ++i) {
        Bar_Item* b = item(rotate_names[i], QString::fromUtf8(rotate_texts[i]), false, nullptr);
        b->set_button_style(Bar_Button_Style::bsChecked);
        b->Tag = rotate_tags[i];
        if (i == 2) add_separator_link(*rotate);
        rotate->addAction(b);
        rotate_buttons[std::size_t(i)] = b;
    }

    Ribbon_Group* property =
        page->add_group(QStringLiteral("bar_property"), text_or("txt_properties", "Properties"));
    btn_show_differences = item("btn_show_differences", text_or("btn_show_differences", "Only differences"),
                                true, "view-filter");
    btn_show_differences->set_button_style(Bar_Button_Style::bsChecked);
    btn_export = item("btn_export", text_or("btn_export", "Export"), true, "x-office-spreadsheet");
    property->addAction(btn_show_differences);
    property->addAction(btn_export);

    connect(btn_prev_object, &QAction::triggered, this, [this] { btn_prev_object_click(); });
    connect(btn_next_object, &QAction::triggered, this, [this] { btn_next_object_click(); });
    connect(btn_swap_objects, &QAction::triggered, this, [this] { btn_swap_objects_click(); });
    connect(btn_last_two_revisions, &QAction::triggered, this, [this] { btn_last_two_revisions_click(); });
    connect(btn_selected_revisions, &QAction::triggered, this, [this] { btn_selected_revisions_click(); });
    connect(combo_revision_first, &QComboBox::currentIndexChanged, this,
            [this](int index) { combo_revision_first_change(index); });
    connect(combo_revision_second, &QComboBox::currentIndexChanged, this,
            [this](int index) { combo_revision_second_change(index); });
    connect(btn_perspective, &QAction::triggered, this, [this] { btn_perspective_click(); });
    connect(btn_ortho, &QAction::triggered, this, [this] { btn_ortho_click(); });
    connect(btn_reset_zoom, &QAction::triggered, this, [this] {
        // Cleared first, or prepare_view would leave out the zoom this button is for.
        keep_view_ = false;
        prepare_view();
    });
    for (int i = 0; i < 6; ++i)
        connect(view_buttons[std::size_t(i)], &QAction::triggered, this, [this, i] { btn_view_click(i); });
    for (QSlider* s : tb_offset)
        connect(s, &QSlider::valueChanged, this, [this] { renderer_->redraw(false); });
    connect(tb_rotate, &QSlider::valueChanged, this, [this] {
        update_rotate_buttons();
        renderer_->redraw(false);
    });
    for (std::size_t i = 0; i < rotate_buttons.size(); ++i)
        connect(rotate_buttons[i], &QAction::triggered, this, [this, i] {
            tb_rotate->setValue(rotate_tags[i]);
            // A press on the button of the angle already set changes no value and so raises no
            // signal from the slider; this call puts the buttons right in that case too.
            update_rotate_buttons();
        });
    connect(btn_reset, &QAction::triggered, this, [this] {
        // Brings back the three offsets only; the angle has its own button for 0. Each slider that
        // really moves asks for a redraw itself.
        for (QSlider* s : tb_offset)
            s->setValue(0);
    });
    connect(btn_show_differences, &QAction::triggered, this, [this] { btn_show_differences_click(); });
    connect(btn_export, &QAction::triggered, this, [this] { btn_export_click(); });
}

// Describes the columns, hands them to the grid and then attaches the handlers that answer for its
// cells. The tree itself comes later, with fill_grid.
void Tfrm_ifc_compare::set_up_grid() {
    INIT_GRID init;
    init.col_count = 7;
    init.row_count = 3;
    init.align_col_id = -2;
    init.fixed_cols = 1;
    // Row 0 holds the legend and row 1 the captions, so data starts at row 2. The row tests in the
    // cell handlers rely on these two numbers.
    init.fixed_rows = 2;
    init.tree_col_id = col_name_a;
    std::snprintf(init.name, sizeof init.name, "%s", "Ifc compare");
    // The captions are the words of the keys: the grid shows them as they stand.
    std::array<std::u16string, 7> captions;
    GRID_COLUMN columns[7];
    for (std::size_t i = 0; i < 7; ++i) {
        const Compare_Column& c = compare_columns[i];
        if (c.key != nullptr) captions[i] = text_or(c.key, c.fallback).toStdU16String();
        // The column only points at the text in captions, so those strings must neither change nor
        // go away before init_grid has read them.
        columns[i] = {c.id, captions[i].c_str(), c.mask, c.width, false};
    }
    // The switch belongs to the grid class and not to this one grid, so it is off only during
    // init_grid and gets its former value back. Left off, it would affect grids set up later.
    const bool localize = KV_column_grid::EnableColumnLocalization;
    KV_column_grid::EnableColumnLocalization = false;
    grid->init_grid(init, columns, false, nullptr);
    KV_column_grid::EnableColumnLocalization = localize;
    // The two value columns share what the others leave of the width.
    grid->Columns[col_value_a].Align = true;
    grid->Columns[col_value_b].Align = true;
    grid->setAlignColId(-2);
    // A caption longer than its column's template ("Jednostka" over four digits) reads whole.
    grid->fit_column_captions(8);
    grid->setMenuColsVisible(false);
    grid->setUseChecks(false);
    grid->OnCellData = [this](KV_standard_grid*, GridCellData& cell) { grid_cell_data(cell); };
    grid->OnCellDrawBackground = [this](KV_standard_grid*, QPainter& canvas, const QRect& rect,
                                        GridCellData& cell, bool& default_drawing) {
        grid_draw_background(canvas, rect, cell, default_drawing);
    };
    grid->OnCellFinish = [this](KV_standard_grid*, QPainter& canvas, const QRect& rect, GridCellData& cell) {
        grid_cell_finish(canvas, rect, cell);
    };
    grid->OnNodeCount = [this](KV_tree_grid*, Smp_Node* node, bool& show) {
        // The flag is read at the time of the call, so switching between all rows and only the
        // differing ones needs a forced redraw but no new comparison tree.
        show = !show_only_differences_ || static_cast<const Prop_Tree_Node*>(node)->has_difference();
    };
}

// Answers the grid's request for one cell. The two header rows are dealt with first, since they
// have no tree node; below them the node comes with the cell and comparison_cell supplies its text
// and colours.
void Tfrm_ifc_compare::grid_cell_data(GridCellData& cell) {
    const int id = cell.dataCol;
    if (cell.row == 0) {
        // Two merged cells over each side's three columns; the legend is drawn into them.
        cell.text.clear();
        if (id == col_name_a || id == col_name_b) {
            int width = 0;
            for (int k = id; k < id + 3; ++k) {
                // A column that is not shown has no number or a negative width and adds nothing.
                // With widths of 100, 40 and 100 and grid lines of 1 the sum is 243, and the
                // merged cell becomes 242 wide, as the last line lies outside it.
                const int nr = grid->get_col_nr(k);
                if (nr >= 0 && grid->ColWidths(nr) >= 0) width += grid->ColWidths(nr) + grid->GridLineWidth();
            }
            cell.rect.setWidth(std::max(cell.rect.width(), width - grid->GridLineWidth()));
        }
        return;
    }
    if (cell.row == 1) {
        cell.cellType = gctHeader;
        cell.textFormat |= KV::DT_CENTER | KV::DT_VCENTER;
        cell.text = id > 0 && id < static_cast<int>(grid->Columns.size())
                        ? grid->Columns[static_cast<std::size_t>(id)].Caption
                        : QString();
        return;
    }
    if (id == col_lp) {
        cell.cellType = gctFixed;
        return;
    }
    const auto* row = static_cast<const Prop_Tree_Node*>(static_cast<const Smp_Node*>(cell.item));
    if (row == nullptr) {
        // No rows: nothing compared, or nothing that differs while only differences show.
        cell.set_row_caption(
            object_a_ == nullptr && object_b_ == nullptr
                ? text_or("txt_no_differences", "No differences")
                : text_or("txt_objects_equal", "No differences: the two versions are alike"));
        return;
    }
    // True only for a row that has children and hides them; a row without children never counts as
    // collapsed.
    const bool collapsed = !row->is_expanded() && row->first_child() != nullptr;
    const Compare_Cell c = comparison_cell(*row, id, collapsed);
    cell.text = to_qstring(c.text);
    if (c.text_colour != compare::no_colour) cell.textColor = c.text_colour;
    if (c.background != compare::no_colour) cell.backColor = c.background;
    if (c.bold || c.group) cell.set_flags(gcsBold);
    // A group row is green only when comparison_cell gave it no colour of its own, so the colour
    // of a difference is not painted over.
    if (c.group && c.text_colour == compare::no_colour) cell.textColor = 0x008000;
}

void Tfrm_ifc_compare::grid_draw_background(QPainter& canvas, const QRect& rect, GridCellData& cell,
                                            bool& default_drawing) {
    if (cell.row < grid->FixedRows() || cell.dataCol == col_lp) return;
    const auto* row = static_cast<const Prop_Tree_Node*>(static_cast<const Smp_Node*>(cell.item));
    if (row == nullptr || row->row_kind == compare::row_components) return;
    // Columns 1 to 3 belong to side A. The number column has already returned above, so the
    // others, 4 to 6, are side B.
    const bool side_a = cell.dataCol >= col_name_a && cell.dataCol <= col_value_a;
    if ((side_a ? row->node_a : row->node_b) != nullptr) return;
    // The side that has nothing is hatched.
    default_drawing = false;
    canvas.fillRect(rect, Qt::white);
    canvas.fillRect(rect.adjusted(-1, -1, 1, 1), QBrush(QColor(192, 192, 192), Qt::FDiagPattern));
}

void Tfrm_ifc_compare::grid_cell_finish(QPainter& canvas, const QRect& rect, GridCellData& cell) {
    if (cell.row != 0 || (cell.dataCol != col_name_a && cell.dataCol != col_name_b)) return;
    const int side = cell.dataCol == col_name_a ? 0 : 1;
    const QString caption = side_caption(side);
    const QFontMetrics m(canvas.font());
    // A row 24 high gives a square of 16, and it never gets smaller than 6. Square, gap and
    // caption are centred as one block; a block too wide for the cell starts 2 pixels from its
    // left edge, so that the square stays in sight.
    const int square = std::max(6, rect.height() - 2 - 6);
    const int width = square + square / 2 + m.horizontalAdvance(caption);
    const int left = rect.left() + std::max(2, (rect.width() - width) / 2);
    // The entry sets the painter's pen to the side's colour; without saving and restoring,
    // whatever the grid draws next would inherit it.
    canvas.save();
    draw_legend_entry(canvas, QRect(left, rect.top() + (rect.height() - square) / 2, square, square), side,
                      caption);
    canvas.restore();
}

Tfrm_ifc_compare::~Tfrm_ifc_compare() {
    // Members are destroyed before the child widgets: tree_ is freed while the grid still exists,
    // so the grid must let go of the root first. The hooks hold this window and are cleared so
    // that no late paint calls into it, and the renderer gives up the borrowed products.
    grid->setRoot(nullptr);
    renderer_->before_paint_hook = nullptr;
    renderer_->after_paint_hook = nullptr;
    renderer_->set_drawable_products({});
}

void Tfrm_ifc_compare::update_rotate_buttons() {
    // At most one button ends up down; at an angle in between, such as 20, none is.
    for (std::size_t i = 0; i < rotate_buttons.size(); ++i)
        rotate_buttons[i]->set_down(tb_rotate->value() == rotate_tags[i]);
}

// Asks each group of each tab for its button of the item. Null when the item is null or was added
// to no group.
QToolButton* Tfrm_ifc_compare::button_of(const Bar_Item* item) const {
    if (item == nullptr) return nullptr;
    for (int t = 0; t < ribbon->tab_count(); ++t)
        if (Ribbon_Tab_Page* page = ribbon->tab_at(t).page)
            for (Ribbon_Group* group : page->groups())
                if (Ribbon_Button* b = group->button_of(item)) return b;
    return nullptr;
}

// Lays the object's versions out by revision number. Versions from revisions 0 and 2 of a file
// whose next revision number is 4 give {v0, null, v2, null}, and version_in_revision reads the
// empty slots as unchanged or missing. A null node leaves slots_ empty, and refresh then clears
// the window.
void Tfrm_ifc_compare::show_object(Ifc_Tree_Node* node) {
    pair_mode_ = false;
    slots_.clear();
    Ifc_Product* p = node != nullptr ? node->get_product() : nullptr;
    const Ifc_File_Node* file = file_of(p);
    const Ifc_File_Node* base =
        file != nullptr && file->is_revision() ? static_cast<const Ifc_File_Node*>(file->parent()) : file;
    // Only a file with revisions has versions; its chains put each version into the slot of its
    // revision, one slot for every version the file has.
    if (p != nullptr && (base == nullptr || base->first_child() != nullptr ||
                         p->previous_revision != nullptr || p->next_revision != nullptr)) {
        Ifc_Product* oldest = p;
        // The walk back ends after 65536 steps at the latest. The whole chain has to be laid out
        // from its oldest version, whichever version the user is on.
        for (int guard = 0; oldest->previous_revision != nullptr && guard < 1 << 16; ++guard)
            oldest = oldest->previous_revision;
        std::size_t count =
            base != nullptr ? static_cast<std::size_t>(std::clamp(base->next_revision_number(), 0, 1 << 16))
                            : 0;
        slots_.assign(count, nullptr);
        for (Ifc_Product* v = oldest; v != nullptr; v = v->next_revision) {
            const auto at = static_cast<std::size_t>(std::max(0, v->added_in_revision));
            // A number beyond 65536 is not used as a slot, since one wild value would make the
            // list huge. The versions after it in the chain are left out as well.
            if (at > 1 << 16) break;
            // A version numbered higher than the file's own count still gets its place; the gap
            // before it is filled with null.
            if (slots_.size() <= at) slots_.resize(at + 1, nullptr);
            slots_[at] = v;
        }
    }
    refresh();
}

void Tfrm_ifc_compare::show_object_pair(Ifc_Tree_Node* a, Ifc_Tree_Node* b) {
    pair_mode_ = true;
    // In this mode there are always two slots, null for an object without a product, so
    // slot_of_side can use the side itself as the index.
    slots_ = {a != nullptr ? a->get_product() : nullptr, b != nullptr ? b->get_product() : nullptr};
    refresh();
}

void Tfrm_ifc_compare::set_revision_mode(unsigned mask) {
    // The bits of revision_state that make an object worth stepping to. With 0, step_target finds
    // nothing and both step buttons go grey.
    change_mask_ = mask;
    update_buttons();
}

// Turns slots_ into the nodes of side A and side B: from a picked pair, from a single slot, or
// from two positions in a chain. It may also rewrite first_index_ and second_index_, which the
// captions, the revision lists and the export name read, so refresh has to run it before all of
// them.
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
        // With a single slot the state alone decides: a deleted object shows only on A, an added
        // one only on B, and an unchanged one on both, where it is compared with itself.
        if (p->revision_state & revision_deleted) {
            object_a_ = p->tree_node;
        } else {
            if (!(p->revision_state & revision_added)) object_a_ = p->tree_node;
            object_b_ = p->tree_node;
        }
    } else if (slots_.size() > 1) {
        if (last_two_revisions_) {
            // The newest filled slot becomes B and the next filled one below it A: {v0, null, v2,
            // null} gives 2 and 0. When the user has chosen the revisions, both indexes stay as
            // they are.
            second_index_ = -1;
            for (int i = int(slots_.size()) - 1; i >= 0 && second_index_ < 0; --i)
                if (slots_[std::size_t(i)] != nullptr) second_index_ = i;
            first_index_ = -1;
            for (int i = second_index_ - 1; i >= 0 && first_index_ < 0; --i)
                if (slots_[std::size_t(i)] != nullptr) first_index_ = i;
        }
        // Goes through version_in_revision, so a chosen revision without a version of its own
        // shows the older one that still held there.
        auto node_at = [this](int i) -> Ifc_Tree_Node* {
            const Ifc_Product* v = version_in_revision(slots_, i);
            return v != nullptr ? v->tree_node : nullptr;
        };
        object_a_ = node_at(first_index_);
        object_b_ = node_at(second_index_);
        // An object of one version only (unchanged since it was read, added or deleted) is
        // compared with itself, as a chain of one slot is. Each side names the revision it stands
        // for: an unchanged object is its version's in the newest revision too, a deleted one is
        // missing from the revision that deleted it, an added one from the revision before.
        if (last_two_revisions_ && first_index_ < 0 && second_index_ >= 0) {
            const int version = second_index_;
            const int newest = int(slots_.size()) - 1;
            const Ifc_Product* p = slots_[std::size_t(version)];
            first_index_ = version;
            if (p->revision_state & revision_deleted) {
                object_a_ = p->tree_node;
                object_b_ = nullptr;
                // With five slots and the only version in slot 1, a deletion in revision 3 makes
                // the sides name revisions 1 and 3. The clamp keeps the number between 2 and 4, so
                // B names an existing slot later than A's.
                if (version < newest)
                    second_index_ = std::clamp(int(p->deleted_in_revision), version + 1, newest);
            } else if (p->revision_state & revision_added) {
                object_a_ = nullptr;
                // For an object added in revision 3, A names revision 2 and B revision 3. Slot 0
                // has no revision before it, so there both sides name 0.
                if (version > 0) first_index_ = version - 1;
            } else {
                object_a_ = p->tree_node;
                // With four slots and the only version in slot 0, the sides name revisions 0 and 3
                // and show the same node.
                second_index_ = newest;
            }
        }
    }
    // The two sides can share products, as when an object is compared with itself. Each product
    // goes into the list once, so it is not handed to the renderer twice.
    std::vector<Ifc_Product*> drawn = products_of(object_a_);
    for (Ifc_Product* p : products_of(object_b_))
        if (std::find(drawn.begin(), drawn.end(), p) == drawn.end()) drawn.push_back(p);
    renderer_->set_drawable_products(std::move(drawn));
}

// Collects the products of a node and of everything below it; an empty list for a null node, so
// callers can pass a missing side as it is.
std::vector<Ifc_Product*> Tfrm_ifc_compare::products_of(Ifc_Tree_Node* node) const {
    std::vector<Ifc_Product*> out;
    if (node == nullptr) return out;
    const Smp_Node* end = node->last_descendant();
    // The end test comes after the work, so the last descendant is taken too, and a node without
    // children gives exactly one step.
    for (Smp_Node* n = node;; n = n->next()) {
        auto* t = static_cast<Ifc_Tree_Node*>(n);
        // A product counts only at the node it names as its own, which keeps it from appearing
        // twice when other nodes lead to it. Openings are left out.
        if (Ifc_Product* p = t->get_product(); p != nullptr && !t->is_opening() && p->tree_node == t)
            out.push_back(p);
        if (n == end) break;
    }
    return out;
}

// The revision position a side stands for, or -1 when there is none to name. With a single slot
// both sides stand for 0.
int Tfrm_ifc_compare::slot_of_side(int side) const {
    if (slots_.empty()) return -1;
    if (pair_mode_) return side < int(slots_.size()) ? side : -1;
    if (slots_.size() == 1) return 0;
    const int i = side == 0 ? first_index_ : second_index_;
    return i >= 0 && i < int(slots_.size()) ? i : -1;
}

QString Tfrm_ifc_compare::side_caption(int side) const {
    QString caption =
        text_or("txt_object", "Object") + (side == 0 ? QStringLiteral(" A") : QStringLiteral(" B"));
    // Without a slot only "Object A" or "Object B" is left. With a slot but no product the caption
    // ends in the mark for a missing version, such as "Object B: Rev. 3 (none)"; otherwise the
    // file's name follows.
    const int slot = slot_of_side(side);
    if (slot < 0) return caption;
    const Ifc_Tree_Node* shown = side == 0 ? object_a_ : object_b_;
    const Ifc_Product* p = shown != nullptr ? shown->get_product() : nullptr;
    if (!pair_mode_) caption += QStringLiteral(": ") + revision_label(slot);
    if (p == nullptr) return caption + missing_mark();
    // The file of the revision the side stands for: an unchanged object's version came from an
    // older one.
    const Ifc_File_Node* file = file_of(p);
    if (!pair_mode_ && file != nullptr) file = revision_file(file, slot);
    if (file != nullptr) {
        QString name = to_qstring(file->display_name);
        // A file without a display name is shown by the file name of its path.
        if (name.isEmpty()) name = QFileInfo(to_qstring(file->file.path)).fileName();
        if (!name.isEmpty()) caption += QStringLiteral(" \u2013 ") + name;
    }
    return caption;
}

std::string Tfrm_ifc_compare::proposed_export_path() const {
    const Ifc_Product* any = nullptr;
    for (const Ifc_Product* p : slots_)
        if (p != nullptr && any == nullptr) any = p;
    const Ifc_File_Node* file = file_of(any);
    // Folder and name come from the base file even when the first version found was read from a
    // revision.
    if (file != nullptr && file->is_revision()) file = static_cast<const Ifc_File_Node*>(file->parent());
    QString folder, model;
    if (file != nullptr) {
        const QFileInfo info(to_qstring(file->file.path));
        folder = info.absolutePath();
        model = info.completeBaseName();
    }
    // With no file known the folder is empty too, and the proposal is a bare file name.
    if (model.isEmpty()) model = QStringLiteral("comparison");
    QString name = model;
    if (!pair_mode_ && slots_.size() > 1) {
        // For /work/house.ifc with revisions 0 and 2 on view the proposal is "/work/house - rev 0
        // - rev 2.xlsx".
        name += QStringLiteral(" - rev %1 - rev %2").arg(first_index_).arg(second_index_);
    } else if (pair_mode_) {
        name += QStringLiteral(" - ") + text_or("txt_compare", "Compare").toLower();
    }
    name += QStringLiteral(".xlsx");
    return (folder.isEmpty() ? name : folder + QLatin1Char('/') + name).toStdString();
}

void Tfrm_ifc_compare::refresh() {
    pick_objects();
    tree_ = build_comparison_tree(object_a_, object_b_);
    // Must follow the new tree at once: until then the grid still holds the root of the tree just
    // replaced.
    fill_grid();
    fill_revision_combos();
    // A hidden window is neither zoomed nor drawn here; showEvent calls prepare_view when it comes
    // up.
    if (isVisible()) prepare_view();
    setWindowTitle(pair_mode_ ? text_or("txt_compare_selected_objects", "Comparison of selected objects")
                              : text_or("txt_compare_revisions", "Comparison of revisions"));
    update_buttons();
    update_legend();
}

void Tfrm_ifc_compare::fill_grid() {
    grid->setRoot(tree_.get());
    fit_tree_column();
}

// Side A's name column is the tree column: its rows lose the tree's indent from their text, so a
// name read whole on side B came out cut on side A ("GENERAL RATINGS" as "GENERAL"). The column
// takes the indent of the deepest row on top of the width of side B's names.
void Tfrm_ifc_compare::fit_tree_column() {
    int deepest = 0;
    for (const Smp_Node* n = tree_.get(); n != nullptr; n = n->next())
        deepest = std::max(deepest, grid->GetNodeOffset(n, true));
    // With names on side B 150 wide and a deepest indent of 40, side A's column gets at least 190.
    // It is only ever widened here, so a wider one stays.
    const int wanted = grid->kept_width(col_name_b) + deepest;
    if (grid->kept_width(col_name_a) < wanted) grid->set_width(col_name_a, wanted);
}

void Tfrm_ifc_compare::fill_revision_combos() {
    // Filling a list changes its current index. The flag and the signal blocker keep the change
    // handlers from taking that for a choice by the user, which would leave the mode of the last
    // two revisions and queue yet another refresh.
    filling_combos_ = true;
    for (auto [combo, index] :
         {std::pair{combo_revision_first, first_index_}, std::pair{combo_revision_second, second_index_}}) {
        const QSignalBlocker quiet(combo);
        combo->clear();
        for (std::size_t i = 0; i < slots_.size(); ++i)
            combo->addItem(revision_label(int(i)) +
                           (version_in_revision(slots_, int(i)) == nullptr ? missing_mark() : QString()));
        // An index outside the slots falls back to the first entry, or to none when there are no
        // slots.
        combo->setCurrentIndex(index >= 0 && index < int(slots_.size()) ? index : (slots_.empty() ? -1 : 0));
    }
    filling_combos_ = false;
}

void Tfrm_ifc_compare::update_legend() {
    auto* legend = static_cast<Compare_Legend*>(legend_);
    legend->fit();
    // Shown only while the two sides are drawn in red and blue, since otherwise the view has no
    // such colours to explain. The size was fitted just before because the captions change with
    // the objects.
    legend->setVisible(transform_active());
    legend->raise();
}

void Tfrm_ifc_compare::update_buttons() {
    btn_last_two_revisions->set_down(last_two_revisions_);
    btn_selected_revisions->set_down(!last_two_revisions_);
    btn_prev_object->setVisible(!pair_mode_);
    btn_next_object->setVisible(!pair_mode_);
    btn_swap_objects->setVisible(pair_mode_);
    // The revision choice belongs to a chain of versions: not to two objects the user picked.
    bar_revisions_->setVisible(!pair_mode_);
    btn_swap_objects->setEnabled(object_a_ != nullptr && object_b_ != nullptr);
    btn_export->setEnabled(tree_ != nullptr);
    btn_show_differences->set_down(show_only_differences_);
    // Live only while there is a changed object to step to: at the last one "Next" did nothing.
    btn_prev_object->setEnabled(!pair_mode_ && step_target(false) != nullptr);
    btn_next_object->setEnabled(!pair_mode_ && step_target(true) != nullptr);
    // With one slot or none there is nothing to choose between.
    const bool versions = slots_.size() > 1;
    combo_revision_first->setEnabled(versions);
    combo_revision_second->setEnabled(versions);
    // A field of view of 0 stands for the orthographic view, and any other value for perspective;
    // no separate flag is kept.
    btn_perspective->set_down(renderer_->camera.field_of_view != 0);
    btn_ortho->set_down(renderer_->camera.field_of_view == 0);
}

void Tfrm_ifc_compare::btn_last_two_revisions_click() {
    last_two_revisions_ = true;
    update_buttons();
    refresh();
}

void Tfrm_ifc_compare::btn_selected_revisions_click() {
    // The indexes keep what the mode before had set, so the choice starts from the pair already on
    // view.
    last_two_revisions_ = false;
    update_buttons();
    refresh();
}

// The refresh fills the combos again: it runs after the combo's own signal has returned.
void Tfrm_ifc_compare::combo_revision_first_change(int index) {
    if (filling_combos_ || index < 0) return;
    first_index_ = index;
    // Without this, pick_objects would search for the two newest versions again and overwrite the
    // index just chosen.
    last_two_revisions_ = false;
    QMetaObject::invokeMethod(
        this, [this] { refresh(); }, Qt::QueuedConnection);
}

void Tfrm_ifc_compare::combo_revision_second_change(int index) {
    if (filling_combos_ || index < 0) return;
    second_index_ = index;
    last_two_revisions_ = false;
    QMetaObject::invokeMethod(
        this, [this] { refresh(); }, Qt::QueuedConnection);
}

// Decides whether the sides are pulled apart and coloured: for a picked pair whenever both objects
// are there, for versions only when A's product has a geometry bit. before_paint and after_paint
// each ask on their own, so nothing may change the answer between them, or the products would stay
// moved.
bool Tfrm_ifc_compare::transform_active() const {
    if (object_a_ == nullptr || object_b_ == nullptr) return false;
    const Ifc_Product* a = object_a_->get_product();
    return pair_mode_ || (a != nullptr && (a->revision_state & geometry_bits) != 0);
}

std::array<double, 3> Tfrm_ifc_compare::offset_vector() const {
    OpenGL::Vector3d lo{DBL_MAX, DBL_MAX, DBL_MAX}, hi{-DBL_MAX, -DBL_MAX, -DBL_MAX};
    // Measured on side A, or on B when there is no A. The bounds start inside out, so the first
    // mesh sets them.
    for (Ifc_Product* p : products_of(object_a_ != nullptr ? object_a_ : object_b_)) {
        OpenGL::Vector3d a, b;
        if (!p->get_mesh_bounds(a, b)) continue;
        lo = {std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z)};
        hi = {std::max(hi.x, b.x), std::max(hi.y, b.y), std::max(hi.z, b.z)};
    }
    // Still inside out means that no product had bounds, so there is no size to take a share of.
    if (lo.x > hi.x) return {0, 0, 0};
    // The sliders count in percent of half the largest extent. For sizes of 2, 3 and 4, d is 4 and
    // a slider at 50 gives 50 * 4 / 2 / 100 = 1; place_objects moves A by 1 and B by -1, which
    // makes 2 between them.
    const double d = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
    return {tb_offset[0]->value() * d / 2 / 100, tb_offset[1]->value() * d / 2 / 100,
            tb_offset[2]->value() * d / 2 / 100};
}

void Tfrm_ifc_compare::place_objects() {
    const std::array<double, 3> v = offset_vector();
    auto place = [this](Ifc_Tree_Node* node, const std::array<double, 3>& shift, double angle) {
        for (Ifc_Product* p : products_of(node)) {
            // Only the first values are kept: a product on both sides, or placed again before a
            // new choice of objects, must not have its shifted offset saved as the original one.
            saved_offsets_.try_emplace(p, std::array<double, 3>{p->offset.x, p->offset.y, p->offset.z});
            const OpenGL::Vector3d c = p->get_mesh_centre();
            OpenGL::Matrix m;
            m.translate(shift[0], shift[1], shift[2]);
            // The steps act on a point from the last to the first: the product's centre goes to
            // the origin, it is turned about z, put back in its place and then shifted. A picked
            // pair leaves out the way back, so objects that lie far apart in the model are drawn
            // over each other.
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
    // The opposite shift and no angle: both sides move away from the middle, but the slider turns
    // only A against a B that keeps its direction.
    place(object_b_, {-v[0], -v[1], -v[2]}, 0);
}

void Tfrm_ifc_compare::restore_offsets() {
    for (Ifc_Tree_Node* node : {object_a_, object_b_})
        for (Ifc_Product* p : products_of(node)) {
            const auto saved = saved_offsets_.find(p);
            // A product without an entry was not moved by place_objects and is left alone.
            if (saved == saved_offsets_.end()) continue;
            p->offset = {saved->second[0], saved->second[1], saved->second[2]};
            p->offset_angle = 0;
            // Called once offset and angle have their values back, to replace the matrix that
            // place_objects had set.
            p->update_offset_matrix();
        }
}

void Tfrm_ifc_compare::before_paint() {
    if (!transform_active()) {
        // Without two sides to tell apart, the products take the colours of this window's own view
        // options.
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
    // The fourth value is the opacity: faces at 64 of 255, about a quarter, let one side show
    // through the other, while the edges are darker and twice as dense so that the shapes stay
    // readable.
    colour(object_a_, OpenGL::Color{255, 0, 0, 64}, OpenGL::Color{128, 0, 0, 128});
    colour(object_b_, OpenGL::Color{0, 0, 255, 64}, OpenGL::Color{0, 0, 128, 128});
}

void Tfrm_ifc_compare::after_paint() {
    if (transform_active()) restore_offsets();
    // Runs after each paint, also one without red and blue, because apply_view_options has
    // coloured the shared products for this window too. An empty function means there is nothing
    // to bring back.
    if (restore_main_colours) restore_main_colours();
}

void Tfrm_ifc_compare::prepare_view() {
    if (!keep_view_) {
        // The zoom has to see the products where the paint will put them, so they are moved just
        // for its time and put back straight after it.
        if (transform_active()) place_objects();
        renderer_->zoom_to_products();
        if (transform_active()) restore_offsets();
    }
    renderer_->apply_view_options();
    renderer_->redraw(true);
}

void Tfrm_ifc_compare::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each showing starts without offsets, while the angle is kept. The signals are blocked
    // because each would ask for a redraw, and prepare_view draws once at the end.
    for (QSlider* s : tb_offset) {
        const QSignalBlocker quiet(s);
        s->setValue(0);
    }
    prepare_view();
}

void Tfrm_ifc_compare::closeEvent(QCloseEvent* event) {
    // Empties the slots, both nodes, the comparison tree and the renderer's list, so a model
    // closed later is not reached through this hidden window.
    show_object(nullptr);
    QWidget::closeEvent(event);
}

// Finds the next changed object before or after the one on view, in tree order and without
// wrapping round; null at the end. update_buttons uses it to enable the step buttons and
// step_object to move, so the two agree.
Ifc_Tree_Node* Tfrm_ifc_compare::step_target(bool forwards) const {
    Ifc_Tree_Node* start = nullptr;
    // Starts from the oldest version that has a tree node, whichever versions are on view.
    for (Ifc_Product* p : slots_)
        if (p != nullptr && p->tree_node != nullptr) {
            start = p->tree_node;
            break;
        }
    if (start == nullptr || change_mask_ == 0) return nullptr;
    for (Smp_Node* n = forwards ? start->next() : start->prev(); n != nullptr;
         n = forwards ? n->next() : n->prev()) {
        auto* node = static_cast<Ifc_Tree_Node*>(n);
        const Ifc_Product* p = node->get_product();
        if (p == nullptr || p->tree_node != node || (p->revision_state & change_mask_) == 0) continue;
        // A chain of versions is met at its oldest one, which has a next version and none before.
        // Later versions are passed over unless they are marked added or deleted themselves, and
        // an object with a single version counts only with such a mark.
        const bool oldest_of_chain = p->previous_revision == nullptr && p->next_revision != nullptr;
        if (oldest_of_chain || (p->revision_state & (revision_deleted | revision_added))) return node;
    }
    return nullptr;
}

void Tfrm_ifc_compare::step_object(bool forwards) {
    Ifc_Tree_Node* node = step_target(forwards);
    if (node == nullptr) return;
    // Shown here first; the main window is told afterwards, if it asked to be, so that its
    // selection follows the step.
    show_object(node);
    if (select_in_main_tree) select_in_main_tree(node);
}

void Tfrm_ifc_compare::btn_swap_objects_click() {
    // The camera stays where it is, because prepare_view would otherwise zoom anew for the same
    // two objects. The refresh runs within the call below, so the flag can be dropped right after
    // it.
    keep_view_ = true;
    show_object_pair(object_b_, object_a_);
    keep_view_ = false;
}

void Tfrm_ifc_compare::btn_view_click(int index) {
    if (index < 0 || index >= 6) return;
    // Only the direction changes; there is no new zoom. Index 3, the top view, sets elevation 90
    // and azimuth 90.
    renderer_->camera.set_view_angles(view_angles[index][0], view_angles[index][1]);
    renderer_->redraw(false);
}

void Tfrm_ifc_compare::btn_perspective_click() {
    // The configured angle, or 45 degrees while there is no configuration.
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
    // Taken from the button after its click has changed it. The tree stays as built and the grid
    // asks OnNodeCount again on the redraw.
    show_only_differences_ = btn_show_differences->isChecked();
    grid->ForceRedraw(true);
}

// Writes the comparison as it stands on screen: the same filter, captions and column widths, with
// a picture of the view. An exception from the writer is left to the caller, which asks for
// another name.
void Tfrm_ifc_compare::export_comparison(const std::string& path) {
    compare::Exporter e;
    e.show_only_differences = show_only_differences_;
    e.root = tree_.get();
    e.columns = compare::Exporter::default_columns();
    for (int i = 0; i <= 6; ++i) {
        e.columns[i].caption = to_unicode(grid->Columns[std::size_t(i)].Caption);
        const int nr = grid->get_col_nr(i);
        // A column that is not shown has no number and gets a width of 0.
        e.columns[i].width = nr >= 0 ? std::max(0, grid->ColWidths(nr)) : 0;
    }
    const QImage picture = renderer_->save_screenshot_png(0, 0);
    // The picture is optional: if the view gives none, the workbook is still written.
    if (!picture.isNull()) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        // Copied with its length, since PNG data contains zero bytes that would end a plain string
        // early.
        e.picture_png.assign(bytes.constData(), std::size_t(bytes.size()));
        e.picture_height = picture.height();
    }
    e.write(path);
}

void Tfrm_ifc_compare::btn_export_click() {
    if (!tree_) return;
    // The model's folder is proposed only where a workbook can be written; a chosen folder that
    // takes no file is told, and the dialog comes again, as a project's save does.
    const auto ask = [this](const UnicodeString& offered) {
        // The caller's own chooser is used when one is set, and the file dialog otherwise; both
        // get the proposed path and give back an empty text for no choice.
        const std::string proposed = to_qstring(offered).toStdString();
        return UnicodeString::from_utf8(choose_export_path
                                            ? choose_export_path(proposed)
                                            : QFileDialog::getSaveFileName(this, QString(),
                                                                           QString::fromStdString(proposed),
                                                                           QStringLiteral("*.xlsx"))
                                                  .toStdString());
    };
    const auto tell_refused = [](const UnicodeString& folder) {
        const QString text = text_or("txt_export_folder_not_writable",
                                     "Nothing can be written in the folder \"%s\". The comparison was not "
                                     "exported: choose another folder.");
        ui_services().show_error_box(
            to_unicode(QString(text).replace(QStringLiteral("%s"), to_qstring(folder))),
            to_unicode(text_or("txt_ifc", "Tessaline")));
    };
    // A failed export says why and offers the dialog again with the name that failed; No ends it.
    UnicodeString proposed = UnicodeString::from_utf8(proposed_export_path());
    for (;;) {
        const Save_Path_Choice choice = choose_path_in_writable_folder(proposed, ask, tell_refused);
        // An empty path means the user gave up, so the export ends without a message.
        if (choice.path.is_empty()) return;
        try {
            export_comparison(choice.path.to_utf8());
        } catch (const std::exception& e) {
            if (ask_after_failed_export(choice.path, shown_text(e)) != message_result_ok) return;
            // The next round offers the name that failed, not the first proposal, so the user can
            // correct it instead of choosing everything again.
            proposed = choice.path;
            continue;
        }
        // The written workbook is shown in the desktop's program for it.
        if (open_exported)
            open_exported(choice.path.to_utf8());
        else
            open_in_shell(choice.path);
        return;
    }
}
