// Gallery pages of the KV controls: colours and painters, marked-up text, panels,
// group box, splitter, buttons, progress bar, edits, combo, list box and date picker.
#include "gallery.h"

#include "controls/Cmpt_common.h"
#include "controls/Drawhtml.h"
#include "controls/Kv_button.h"
#include "controls/Kv_captionpanel.h"
#include "controls/Kv_combo.h"
#include "controls/Kv_custom_button.h"
#include "controls/Kv_date_picker.h"
#include "controls/Kv_group_box.h"
#include "controls/Kv_line_edit.h"
#include "controls/Kv_list_box.h"
#include "controls/Kv_multi_edit.h"
#include "controls/Kv_number_edit.h"
#include "controls/Kv_progress_bar.h"
#include "controls/Kv_splitter.h"
#include "core/smp_tree.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>

#include <functional>
#include <memory>

namespace gallery {

namespace {

// A widget that paints with a function: the drawing functions shown on their own.
class Painted : public QWidget {
public:
    Painted(QSize size, std::function<void(QPainter&)> paint) : paint_(std::move(paint)) {
        setFixedSize(size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        // Runs on every repaint, long after the page function has returned, so paint functions
        // must hold what they need by value or by shared ownership.
        paint_(p);
    }

private:
    std::function<void(QPainter&)> paint_;
};

// The skin painter draws the real button faces; the gallery stands in with a plain
// flat face per state so that the states can be told apart.
void install_stand_in_faces() {
    // Makes a face painter from three colours. The inner lambda copies them, as it stays in static
    // members of the button class after this function ends.
    auto face = [](TColor top, TColor bottom, TColor border) {
        return [=](KV_custom_button& b, QPainter& p) {
            // A separator is only a line; leaving here keeps it free of gradient, frame and arrow.
            if (b.Separator()) {
                vline(p, b.width() / 2, 2, clBtnShadow, b.height() - 2);
                return;
            }
            // At alpha 150 of 255 the wash keeps 105/255 of what lies beneath: a black caption
            // turns to grey 144 (245 * 150 / 255) and white to about 249. A disabled button leaves
            // here and so gets no arrow.
            if (!b.isEnabled()) {
                // The second call on a disabled button washes image and caption out.
                p.fillRect(b.rect(), QColor(245, 245, 245, 150));
                frame_rect_device(p, b.rect(), rgb_color(200, 200, 200));
                return;
            }
            draw_vertical_gradient(p, b.rect(), top, bottom);
            frame_rect_device(p, b.rect(), border);
            if (b.PopupMenu() != nullptr) {
                // x is the left edge of the drop-down part. With a width of 120, a DropDownWidth
                // of 12 and a height of 26 it is 108: the dividing line stands at 107 and the
                // arrow spans 109 to 115, its tip at (112, 15).
                const int x = b.width() - b.DropDownWidth, cy = b.height() / 2;
                vline(p, x - 1, 3, border, b.height() - 3);
                p.setPen(Qt::NoPen);
                p.setBrush(b.DropDownHot() ? QColor(0, 80, 160) : QColor(60, 60, 60));
                const QPoint arrow[] = {{x + 1, cy - 2}, {x + 7, cy - 2}, {x + 4, cy + 2}};
                p.drawPolygon(arrow, 3);
            }
        };
    };
    // These are static members shared by all KV_custom_button objects, so the faces also apply to
    // custom buttons outside this page once this has run. Calling it again just sets the same
    // faces.
    KV_custom_button::m_draw_normal =
        face(rgb_color(250, 250, 250), rgb_color(226, 226, 226), rgb_color(170, 170, 170));
    KV_custom_button::m_draw_hover =
        face(rgb_color(235, 245, 255), rgb_color(200, 225, 250), rgb_color(90, 150, 220));
    KV_custom_button::m_draw_down =
        face(rgb_color(180, 205, 235), rgb_color(205, 225, 245), rgb_color(60, 110, 180));
}

// Coloured discs, one per frame or image.
Image_List* disc_images(QObject* owner, int count, int size) {
    // The owner may be null; the caller then gives the list a parent later, as custom_button_page
    // does. A count of 0 gives an empty list and never reaches the division below.
    auto* list = new Image_List(size, size, owner);
    for (int i = 0; i < count; ++i) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // Spreads the hues evenly round the colour circle: 3 discs get 0, 120 and 240, and 8 discs
        // go in steps of 45 up to 315, so neighbouring frames can be told apart.
        p.setBrush(QColor::fromHsv((i * 360 / count) % 360, 180, 230));
        p.setPen(Qt::NoPen);
        p.drawEllipse(1, 1, size - 2, size - 2);
        list->add(pixmap);
    }
    return list;
}

QWidget* colours_page() {
    // Two colours are set and the others keep their defaults. The paint lambdas copy the whole
    // set, as this object is gone when they run.
    KV_Colors colors;
    colors.set_color(KV_Colors::GradientHi, rgb_color(250, 250, 250));
    colors.set_color(KV_Colors::GradientLo, rgb_color(200, 200, 200));
    auto* gradients = new Painted({300, 60}, [colors](QPainter& p) {
        draw_vertical_gradient(p, QRect(0, 0, 60, 60), colors.color(KV_Colors::SelGradientHi),
                               colors.color(KV_Colors::SelGradientMid));
        // The three-colour gradient takes its middle colour last: high, low, mid.
        draw_gradient3(p, QRect(70, 0, 60, 60), colors.color(KV_Colors::SelGradientHi),
                       colors.color(KV_Colors::SelGradientLo), colors.color(KV_Colors::SelGradientMid));
        draw_gradient3(p, QRect(140, 0, 60, 60), colors.color(KV_Colors::FocusGradientHi),
                       colors.color(KV_Colors::FocusGradientLo), colors.color(KV_Colors::FocusGradientMid));
        TColor hi = 0, lo = 0;
        colors.derive_fixed_gradient(hi, lo);
        draw_vertical_gradient(p, QRect(210, 0, 90, 60), hi, lo);
    });
    auto* header = new Painted({300, 30}, [colors](QPainter& p) {
        draw_vertical_gradient(p, QRect(0, 0, 120, 24), colors.color(KV_Colors::GradientHi),
                               colors.color(KV_Colors::GradientLo));
        draw_header_frame(p, QRect(0, 0, 120, 24), colors, true);
        draw_header_frame(p, QRect(130, 0, 120, 24), colors, false);
        draw_menu_button(p, QRect(260, 0, 16, 24), false, colors);
        draw_menu_button(p, QRect(280, 0, 16, 24), true, colors);
    });
    auto* shapes = new Painted({300, 40}, [](QPainter& p) {
        p.setPen(Qt::black);
        p.setBrush(QColor(255, 94, 82));
        draw_diamond(p, 20, 20, 12);
        p.setBrush(Qt::black);
        p.drawLine(60, 30, 120, 10);
        // Takes both ends of the line just drawn, (60, 30) and (120, 10), so line and arrow head
        // have to be moved together. The brush is black by now, no longer the red of the diamond.
        draw_arrow_head(p, 60, 30, 20, 120, 10);
        // In hline and vline the colour stands between the start and the end: this line runs from
        // x 140 to 200 at y 20, the next from y 5 to 35 at x 220.
        hline(p, 140, 20, clRed, 200);
        vline(p, 220, 5, clBlack, 35);
        frame_rect_device(p, QRect(240, 5, 40, 30), rgb_color(0, 0, 200));
    });
    return state_row({{QStringLiteral("gradients"), gradients},
                      {QStringLiteral("header, menu button"), header},
                      {QStringLiteral("shapes and lines"), shapes}});
}

QWidget* tree_lines_page() {
    // The tree is shared with the paint lambda, which keeps the root alive as long as the widget;
    // the raw pointers below serve only to build it.
    auto root = std::make_shared<Smp_Node>();
    Smp_Node* a = root->add_child(new Smp_Node);
    Smp_Node* a1 = a->add_child(new Smp_Node);
    a->add_child(new Smp_Node);
    Smp_Node* b = root->add_child(new Smp_Node);
    b->add_child(new Smp_Node);
    // Only the root and a are expanded here. b has a child too but is left as it was made, so the
    // two branches can be compared.
    root->set_expanded(true);
    a->set_expanded(true);
    (void)a1;
    auto* rows = new Painted({200, 7 * 18}, [root](QPainter& p) {
        int y = 0;
        // Walks the visible nodes in order and moves y down 18 with each, so row and node stay in
        // step; a null pointer ends the walk. Six nodes need at most 108 of the 126 pixels.
        for (const Smp_Node* n = root.get(); n != nullptr; n = n->next_visible(), y += 18) {
            draw_tree_lines(p, n, n->next_visible(), true, 0, true, root.get(), 0, y, 200, y + 18);
            p.setPen(Qt::black);
            p.drawText(tree_indent(n, 0, true) + 4, y + 14, QStringLiteral("node %1").arg(n->depth()));
        }
    });
    return state_row({{QStringLiteral("tree lines"), rows}});
}

QWidget* marked_up_text_page() {
    auto sample = [](const QString& text, unsigned format) {
        return new Painted({320, 50}, [text, format](QPainter& p) {
            p.setPen(Qt::black);
            // DrawHTML gets the rectangle by pointer and could change it, so each paint starts
            // from a new one. It leaves a margin of 4 on all sides: 320 - 8 = 312 and 50 - 8 = 42.
            QRect r(4, 4, 312, 42);
            DrawHTML(p, text, &r, format);
        });
    };
    return state_row(
        {{QStringLiteral("styles"),
          sample(QStringLiteral("<b>bold</b> <i>italic</i> <u>under lined</u> H<sub>2</sub>O m<sup>2</sup>"),
                 0)},
         {QStringLiteral("colours"),
          sample(QStringLiteral(
                     "<font color=#C00000>red</font> <hl>green</hl> <sl>pink</sl> <mk>blue</mk> plain"),
                 0)},
         {QStringLiteral("word break"),
          sample(QStringLiteral("a longer text that wraps<br>onto the next lines by words"),
                 KV::DT_WORDBREAK)},
         {QStringLiteral("text box"), new Painted({320, 30}, [](QPainter& p) {
              // The two boxes share the 320 pixels side by side, 0 to 150 and 150 to 320. The
              // first holds a bare ampersand and no tags, the second carries tags.
              draw_text_box(p, 8, clBlack, KV::DT_SINGLELINE | KV::DT_VCENTER,
                            UTF_Text(QStringLiteral("plain a&b")), QRect(0, 0, 150, 30));
              draw_text_box(p, 8, clBlack, KV::DT_CENTER,
                            UTF_Text(QString(QChar(0x0163)) + QStringLiteral("<b>marked</b> up")),
                            QRect(150, 0, 170, 30));
          })}});
}

QWidget* panels_page() {
    auto panel = [](TBevelCut outer, TBevelCut inner, TColor lo, TColor hi, bool gradient) {
        auto* p = new KV_Panel;
        p->setFixedSize(140, 40);
        p->BevelOuter = outer;
        p->BevelInner = inner;
        // Index 0 takes the low colour and index 1 the high one, for set_colors as for set_grad
        // below.
        p->set_colors(0, lo);
        p->set_colors(1, hi);
        if (gradient) {
            p->set_grad(1, rgb_color(255, 255, 255));
            p->set_grad(0, rgb_color(190, 205, 225));
        }
        p->Caption = QStringLiteral("KV_Panel");
        return p;
    };
    auto* transparent = panel(bvNone, bvNone, clBtnShadow, clBtnHighlight, false);
    transparent->set_transparent(true);
    return state_row(
        {{QStringLiteral("raised"), panel(bvRaised, bvNone, clBtnShadow, clBtnHighlight, false)},
         {QStringLiteral("lowered"), panel(bvLowered, bvNone, clBtnShadow, clBtnHighlight, false)},
         {QStringLiteral("two colours"),
          panel(bvRaised, bvLowered, rgb_color(0, 80, 160), rgb_color(160, 210, 255), false)},
         {QStringLiteral("gradient"), panel(bvLowered, bvNone, clBtnShadow, clBtnHighlight, true)},
         {QStringLiteral("transparent"), transparent}});
}

QWidget* caption_panel_page() {
    auto make = [](bool expanded) {
        auto* p = new KV_CaptionPanel;
        p->setFixedWidth(220);
        p->resize(220, 80);
        // The expanded panel may not be squeezed below 80. The collapsed one has a minimum of 0,
        // as a minimum of 80 would stop it from shrinking.
        p->setMinimumHeight(expanded ? 80 : 0);
        p->Caption = expanded ? QStringLiteral("Expanded panel") : QStringLiteral("Collapsed panel");
        auto* layout = new QHBoxLayout(p);
        layout->addWidget(new QLabel(QStringLiteral("body")));
        p->set_image_list(disc_images(p, 2, 12));
        p->set_images(0, 0);
        p->set_images(1, 1);
        // Collapsing comes last, when the body and the pictures are in place; the expanded sample
        // is left as made.
        if (!expanded) p->set_expanded(false);
        return p;
    };
    return state_row({{QStringLiteral("expanded"), make(true)}, {QStringLiteral("collapsed"), make(false)}});
}

QWidget* group_box_page() {
    auto make = [](bool border, TColor lo, TColor hi) {
        auto* g = new KV_GroupBox;
        g->setTitle(QStringLiteral("Group"));
        g->setFixedSize(180, 60);
        g->setShowBorder(border);
        g->setColors(0, lo);
        g->setColors(1, hi);
        return g;
    };
    return state_row(
        {{QStringLiteral("etched"), make(true, clBtnShadow, clBtnHighlight)},
         {QStringLiteral("two colours"), make(true, rgb_color(0, 90, 170), rgb_color(170, 215, 255))},
         {QStringLiteral("no border"), make(false, clBtnShadow, clBtnHighlight)}});
}

QWidget* splitter_page() {
    auto make = [](TBevelType type, Qt::Orientation orientation) {
        auto* s = new KV_splitter(orientation);
        s->setHandleWidth(8);
        // Two widgets give one handle between them, the part this page is about. In the vertical
        // sample left stands above right.
        s->addWidget(new QLabel(QStringLiteral("left")));
        s->addWidget(new QLabel(QStringLiteral("right")));
        s->setBeveled(true);
        s->setColorBorderLo(type == bvtDots ? clGray : clBtnShadow);
        s->setColorBorderHi(clWhite);
        s->setBevelType(type);
        s->setFixedSize(orientation == Qt::Horizontal ? QSize(200, 60) : QSize(120, 80));
        return s;
    };
    return state_row({{QStringLiteral("lowered"), make(bvtLowered, Qt::Horizontal)},
                      {QStringLiteral("raised"), make(bvtRaised, Qt::Horizontal)},
                      {QStringLiteral("stripes"), make(bvtStripes, Qt::Horizontal)},
                      {QStringLiteral("dots"), make(bvtDots, Qt::Horizontal)},
                      {QStringLiteral("dots across"), make(bvtDots, Qt::Vertical)}});
}

QWidget* custom_button_page() {
    install_stand_in_faces();
    // The list is made before any button, so it starts without an owner and gets one at the end of
    // the function.
    auto* images = disc_images(nullptr, 3, 16);
    auto make = [images](const QString& caption, int image) {
        auto* b = new KV_custom_button;
        b->resize(120, 26);
        b->setFixedHeight(26);
        b->setImageList(images);
        b->setImageIndex(image);
        b->set_caption(caption);
        b->setAutoSize(true);
        // With auto size on, the width may have moved from the 120 set above; pinning the result
        // as the minimum keeps the row's layout from squeezing the button.
        b->setMinimumWidth(b->width());
        return b;
    };
    auto* hover = make(QStringLiteral("Hover"), 0);
    // No mouse is over the button here, so set_selected stands in for it.
    hover->set_selected(true);
    auto* down = make(QStringLiteral("Down"), 1);
    down->setDown(true);
    auto* checked = make(QStringLiteral("Checked"), 2);
    // Checkable has to come first: a Qt button that is not checkable ignores setChecked.
    checked->setCheckable(true);
    checked->setChecked(true);
    auto* disabled = make(QStringLiteral("Disabled"), 0);
    disabled->setEnabled(false);
    auto* menu = new QMenu(disabled);
    menu->addAction(QStringLiteral("first"));
    auto* drop = make(QStringLiteral("Drop-down"), 1);
    drop->setPopupMenu(menu);
    // make() pinned a width taken before there was a menu. With the menu set the button is sized
    // again and the minimum follows, so the drop-down part is counted in.
    drop->AdjustSize();
    drop->setMinimumWidth(drop->width());
    auto* separator = make(QString(), -1);
    separator->setSeparator(true);
    // Replaces the minimum that make() took from the button's width, so the separator may be
    // narrow. The face draws its line at half the width: at 4 for a width of 8.
    separator->setMinimumWidth(8);
    // One list serves all the buttons but can have one parent only: it is deleted along with
    // hover.
    images->setParent(hover);
    return state_row({{QStringLiteral("normal"), make(QStringLiteral("Normal"), -1)},
                      {QStringLiteral("hover (selected)"), hover},
                      {QStringLiteral("down"), down},
                      {QStringLiteral("checked"), checked},
                      {QStringLiteral("disabled"), disabled},
                      {QStringLiteral("drop-down"), drop},
                      {QStringLiteral("separator"), separator}});
}

QWidget* kv_button_page() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    // Both lists belong to the row, so the three buttons share them and they go when the row goes.
    auto* images = disc_images(row, 3, 24);
    auto* icons = disc_images(row, 2, 10);
    for (int i = 0; i < 3; ++i) {
        auto* b = new KV_Button(row);
        b->setFixedSize(90, 70);
        b->Type = bt_RADIO_BUTTON;
        b->Caption = QStringLiteral("Button %1").arg(i + 1);
        b->Colors().set_color(KV_Colors::GradientHi, rgb_color(255, 255, 255));
        b->Colors().set_color(KV_Colors::GradientLo, rgb_color(200, 215, 235));
        b->set_img_list(images);
        b->set_img_i(i);
        b->set_icon_list(icons);
        b->set_check_i(1);
        // Button 1 stays normal, Button 2 is checked and Button 3 disabled; the captions count
        // from 1, i from 0.
        if (i == 1) b->set_checked(true);
        if (i == 2) b->set_enabled(false);
        layout->addWidget(b);
    }
    return state_row({{QStringLiteral("normal, checked, disabled"), row}});
}

QWidget* progress_bar_page() {
    // The bars differ in where a frame comes from: the first has neither images nor a handler, the
    // second gets eight discs, the third is drawn by its OnPaint.
    auto* text = new KV_progress_bar;
    text->setFixedSize(40, 30);
    auto* images = new KV_progress_bar;
    images->setFixedSize(40, 30);
    images->setImageList(disc_images(images, 8, 20));
    auto* painted = new KV_progress_bar;
    painted->setFixedSize(40, 30);
    painted->OnPaint = [](KV_progress_bar& bar, QPainter& p) {
        p.fillRect(bar.rect(), QColor(230, 240, 255));
        p.setPen(Qt::darkBlue);
        p.drawText(bar.rect(), Qt::AlignCenter, QStringLiteral("..."));
    };
    // The third bar is not started: its handler draws the same picture at each paint, so it has
    // nothing to step through.
    text->Start();
    images->Start();
    return state_row({{QStringLiteral("text frames"), text},
                      {QStringLiteral("image frames"), images},
                      {QStringLiteral("paint event"), painted}});
}

// Works for line and multi-line edits alike, since the colour names are looked up in the edit's
// own class; a further edit type must have all three. The normal text colour is left as it is.
template <typename Edit> void colour_edit(Edit* e) {
    e->set_color(Edit::ColorNormBkgr, rgb_color(255, 255, 255));
    e->set_color(Edit::ColorActvBkgr, rgb_color(255, 250, 205));
    e->set_color(Edit::ColorActvFrgr, rgb_color(0, 0, 140));
}

QWidget* line_edit_page() {
    auto make = [](const QString& text) {
        auto* e = new KV_line_edit;
        colour_edit(e);
        e->setText(text);
        e->setFixedWidth(200);
        return e;
    };
    auto* focused = make(QStringLiteral("focused colours"));
    // The name marks the sample to show focused. One widget on the page carries it; with two it
    // would be open which is meant.
    focused->setObjectName(QStringLiteral("gallery_focus"));
    auto* flat = make(QStringLiteral("flat border"));
    flat->set_ctl3d(false);
    // The border colour is set along with the flat look, so this frame is blue; the flat sample in
    // multi_edit_page leaves it at its default.
    flat->set_color(KV_standard_edit::ColorNormBorder, rgb_color(0, 120, 215));
    auto* button = make(QStringLiteral("with button"));
    button->set_show_button(true);
    auto* image_button = make(QStringLiteral("with image button"));
    image_button->Button()->set_type(EBT_IMAGE);
    image_button->Button()->set_images(disc_images(image_button, 1, 12));
    image_button->set_show_button(true);
    auto* disabled = make(QStringLiteral("disabled"));
    disabled->setEnabled(false);
    // Does not go through make(), so it keeps its own default colours. The comma given here is
    // also among the allowed characters below; changing one means changing the other.
    auto* number = new KV_number_edit(nullptr, QChar(u','));
    number->set_char_range(QStringLiteral("0123456789-,"));
    number->set_value(1234.5);
    number->setFixedWidth(200);
    return state_row({{QStringLiteral("normal"), make(QStringLiteral("normal"))},
                      {QStringLiteral("focused"), focused},
                      {QStringLiteral("flat border"), flat},
                      {QStringLiteral("drop-down button"), button},
                      {QStringLiteral("image button"), image_button},
                      {QStringLiteral("disabled"), disabled},
                      {QStringLiteral("number edit"), number}});
}

QWidget* multi_edit_page() {
    auto make = [](const QString& text) {
        auto* e = new KV_multi_edit;
        colour_edit(e);
        e->setPlainText(text);
        e->setFixedSize(220, 60);
        return e;
    };
    auto* focused = make(QStringLiteral("focused: a longer text that wraps onto a second line"));
    focused->setObjectName(QStringLiteral("gallery_focus"));
    auto* flat = make(QStringLiteral("flat border\nsecond line"));
    flat->set_ctl3d(false);
    auto* button = make(QStringLiteral("with button"));
    button->set_show_button(true);
    auto* disabled = make(QStringLiteral("disabled"));
    disabled->setEnabled(false);
    return state_row({{QStringLiteral("normal"), make(QStringLiteral("first line\nsecond line"))},
                      {QStringLiteral("focused"), focused},
                      {QStringLiteral("flat border"), flat},
                      {QStringLiteral("button"), button},
                      {QStringLiteral("disabled"), disabled}});
}

QWidget* lists_page() {
    auto* combo = new KV_combo;
    combo->addItems({QStringLiteral("Western Europe (ISO 8859-1)"), QStringLiteral("Central Europe")});
    combo->setFixedWidth(220);
    auto* editable = new KV_combo;
    editable->setEditable(true);
    editable->addItems({QStringLiteral("one"), QStringLiteral("two")});
    editable->setFixedWidth(220);
    editable->setObjectName(QStringLiteral("gallery_focus"));
    auto* disabled = new KV_combo;
    disabled->addItem(QStringLiteral("disabled"));
    disabled->setEnabled(false);
    disabled->setFixedWidth(220);
    auto* list = new KV_list_box;
    // The list is given no strings, just a count of 1000; OnGetData makes the text of a row when
    // asked, row 41 giving "virtual item 41". Column and colour are ignored.
    list->set_virtual(true);
    list->set_count(1000);
    list->OnGetData = [](KV_list_box&, int index, int, QString& data, TColor*) {
        data = QStringLiteral("virtual item %1").arg(index);
    };
    list->setFixedSize(220, 90);
    auto* date = new KV_date_picker;
    // A fixed date, not today's, keeps the page the same from run to run.
    date->setDate(QDate(2026, 12, 17));
    date->setFixedWidth(220);
    return state_row({{QStringLiteral("combo"), combo},
                      {QStringLiteral("editable, focused"), editable},
                      {QStringLiteral("disabled"), disabled},
                      {QStringLiteral("virtual list box"), list},
                      {QStringLiteral("date picker"), date}});
}

} // namespace

// A page's name serves as its PNG's file name and add() does not look for duplicates, so names
// must differ across everything put into one registry, not just within this function.
void add_control_pages(Registry& registry) {
    registry.add(QStringLiteral("colours"), colours_page);
    registry.add(QStringLiteral("tree_lines"), tree_lines_page);
    registry.add(QStringLiteral("marked_up_text"), marked_up_text_page);
    registry.add(QStringLiteral("panels"), panels_page);
    registry.add(QStringLiteral("caption_panel"), caption_panel_page);
    registry.add(QStringLiteral("group_box"), group_box_page);
    registry.add(QStringLiteral("splitter"), splitter_page);
    registry.add(QStringLiteral("custom_button"), custom_button_page);
    registry.add(QStringLiteral("kv_button"), kv_button_page);
    registry.add(QStringLiteral("progress_bar"), progress_bar_page);
    registry.add(QStringLiteral("line_edits"), line_edit_page);
    registry.add(QStringLiteral("multi_edit"), multi_edit_page);
    registry.add(QStringLiteral("lists"), lists_page);
}

} // namespace gallery
