// Gallery pages of the tab set, the sum panel, the check group, the data browser
// grid and the combo edit with its drop-down list.
#include "gallery.h"

#include "controls/Kv_browse.h"
#include "controls/Kv_check_group.h"
#include "controls/Kv_combo_edit.h"
#include "controls/Kv_sum_panel.h"
#include "controls/Kv_tabs.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <string>
#include <vector>

namespace gallery {

namespace {

// Makes two 16 by 16 discs on a clear ground, image 0 blue and image 1 orange. The strip that uses
// the list is passed as its owner.
Image_List* tab_images(QObject* owner) {
    auto* images = new Image_List(16, 16, owner);
    for (QColor c : {QColor(40, 120, 200), QColor(200, 90, 40)}) {
        QPixmap pixmap(16, 16);
        // A new QPixmap holds undefined pixels, so without this fill the corners round the disc
        // could show rubbish.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setBrush(c);
        p.setPen(Qt::NoPen);
        p.drawEllipse(2, 2, 12, 12);
        images->add(pixmap);
    }
    return images;
}

// Builds a strip of four tabs in a given state; -1 for selected or hovered leaves that state
// alone. The tabs are added first, since both indexes refer to them.
KV_TabSet* tab_strip(TabsOrientation orientation, int selected, int hovered, bool embedded) {
    auto* tabs = new KV_TabSet;
    tabs->setMinimumWidth(420);
    tabs->setOrientation(orientation);
    tabs->setImageList(tab_images(tabs));
    const char* captions[] = {"Model", "Plans", "Sections", "Quantities"};
    for (int i = 0; i < 4; ++i) {
        KV_Tab& tab = tabs->Tabs().Add();
        tab.setCaption(captions[i]);
        // tab_images makes two pictures, so Model and Plans get one while Sections and Quantities
        // are given no index.
        if (i < 2) tab.setImageIndex(i);
    }
    if (selected >= 0) tabs->setSelectedIndex(selected);
    if (hovered >= 0) {
        (void)tabs->grab();
        // The grab has painted the strip once off screen before the tab's rectangle is read here.
        // A move to its centre with no button held stands for the mouse; sendEvent delivers it at
        // once, so the event can live on the stack.
        QMouseEvent move(QEvent::MouseMove, QPointF(tabs->Tabs().Items(hovered).Rect().center()), QPointF(),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tabs, &move);
    }
    if (embedded) tabs->setEmbededControl(new QLabel(QStringLiteral("  4 pages")));
    return tabs;
}

// Indexes count from 0: 1 selects Plans, 2 hovers Sections and 3 selects Quantities. The last
// sample is a bare tab set without images or a minimum width.
QWidget* tab_set_page() {
    return state_row({{QStringLiteral("tabs below the line, second selected"), tab_strip(toBottom, 1, -1, false)},
                      {QStringLiteral("third hovered, first selected"), tab_strip(toBottom, 0, 2, false)},
                      {QStringLiteral("tabs on the line, embedded text"), tab_strip(toTop, 3, -1, true)},
                      {QStringLiteral("no tabs"), new KV_TabSet}});
}

KV_sum_panel* sum(const QString& caption, TBevelCut bevel, Qt::Alignment alignment) {
    auto* panel = new KV_sum_panel;
    panel->BevelOuter = bevel;
    panel->BorderWidth = 2;
    panel->Alignment = alignment;
    KV_Colors colors;
    colors.set_gradients(rgb_color(255, 220, 160), rgb_color(160, 210, 255));
    panel->set_colors(colors);
    panel->set_min_width(120);
    panel->set_caption(caption);
    // The width is read only after the caption is in, so a caption that needs more than the
    // minimum of 120 keeps the width it got. Fixing the size earlier would lock in the width from
    // before.
    panel->setFixedSize(panel->width(), 24);
    return panel;
}

QWidget* sum_panel_page() {
    return state_row({{QStringLiteral("raised, centred"), sum(QStringLiteral("Σ 1 284,50 m³"), bvRaised, Qt::AlignHCenter)},
                      {QStringLiteral("lowered, right"), sum(QStringLiteral("42 items"), bvLowered, Qt::AlignRight)},
                      {QStringLiteral("long caption widens it"),
                       sum(QStringLiteral("Total weight of the steel members: 18,4 t"), bvNone, Qt::AlignLeft)}});
}

QWidget* check_group_page() {
    auto group = [](int columns, bool hide_one) {
        auto* g = new KV_check_group;
        g->setTitle(QStringLiteral("Show"));
        g->setFixedWidth(360);
        g->setAutoSize(true);
        const char* captions[] = {"Walls", "Slabs", "Beams", "Columns", "Openings", "Spaces", "Furniture"};
        for (int i = 0; i < 7; ++i) {
            CheckBoxItem& item = g->CheckBoxes().Add();
            item.setCaption(captions[i]);
            // The remainder is 1 for i = 1 and 4, so Slabs and Openings are unchecked. Openings is
            // also the disabled one, so the page shows the disabled state on an unchecked box.
            item.setChecked(i % 3 != 1);
            if (i == 4) item.setEnabled(false);
        }
        if (hide_one) g->CheckBoxes().Items(2).setVisible(false);
        g->setColumnCount(columns);
        // The layout height is asked for after the hidden item and the columns are set, so it is
        // that of the final arrangement.
        g->setMinimumHeight(g->CheckBoxes().LayoutHeight());
        return g;
    };
    return state_row({{QStringLiteral("two columns"), group(2, false)},
                      {QStringLiteral("three columns, one hidden"), group(3, true)}});
}

QWidget* browse_page() {
    auto* browse = new KV_browse;
    browse->setFixedSize(560, 260);
    // Static, because the callback below captures nothing and still reads these rows after the
    // function has returned. They are passed on byte for byte.
    static const std::vector<std::string> lines = {
        "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCB\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCB\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB",
        "\xBA Element          \xBA Count    \xBA Volume m3 \xBA",
        "\xCC\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCE\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCE\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xB9",
        "\xBA Walls            \xBA      124 \xBA    312,40 \xBA",
        "\xBA Slabs            \xBA       18 \xBA    204,75 \xBA",
        "\xBA Columns          \xBA       96 \xBA     28,80 \xBA",
        "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCA\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCA\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC",
        "",
        "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF  \xDB\xDB\xDB\xDB\xDD level bar",
        "\xB3 Storey \xB3 Height \xB3",
        "\xC3\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB4",
        "\xB3 Ground \xB3   3,20 \xB3",
        "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9"};
    // Supplies one row per call: there are 13, so row 12 is the last and row 13 returns false with
    // line untouched. The empty row 7 still returns true, which tells a blank line from the end.
    browse->GetTextLine = [](KV_browse&, int row, std::string& line, void*) {
        if (row >= static_cast<int>(lines.size())) return false;
        line = lines[static_cast<std::size_t>(row)];
        return true;
    };
    browse->fill(nullptr, 0);
    return state_row({{QStringLiteral("report with single and double frames"), browse}});
}

// Shows its combo edit with the list open: the list is a window of its own, so
// the page holds a picture of it taken when the page is shown.
class Dropped_Combo : public QWidget {
public:
    Dropped_Combo() {
        auto* layout = new QVBoxLayout(this);
        combo_ = new KV_combo_edit;
        combo_->set_show_button(true);
        combo_->setFixedSize(260, 26);
        KV_list_box* list = combo_->ListBox();
        list->set_virtual(true);
        list->set_col_count(2);
        list->set_col_widths(1, 80);
        // Column 0 gives the name, any other column the density. The colour pointer may be null,
        // hence the test; row 3, the timber with 420, is tinted and the other rows leave the
        // colour as it came.
        list->OnGetData = [](KV_list_box&, int index, int col, QString& data, TColor* colour) {
            static const char* names[] = {"Concrete C30/37", "Reinforcing steel B500", "Structural steel S355",
                                          "Glued laminated timber GL24h", "Mineral wool insulation"};
            static const char* densities[] = {"2400", "7850", "7850", "420", "30"};
            // The remainder keeps the index inside the five entries of both arrays; with a larger
            // count row 5 would show row 0 again.
            data = QString::fromLatin1(col == 0 ? names[index % 5] : densities[index % 5]);
            if (colour != nullptr && index == 3) *colour = rgb_color(255, 245, 210);
        };
        list->set_count(5);
        combo_->setText(QStringLiteral("Structural steel S355"));
        layout->addWidget(combo_);
        picture_ = new QLabel;
        layout->addWidget(picture_);
        layout->addStretch(1);
    }

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        // A widget gets another show event when it comes back from being hidden; the picture from
        // the first time is kept.
        if (!picture_->pixmap().isNull()) return;
        // The list is opened just long enough to be drawn into a pixmap. The label holds that
        // copy, so closing the list does not lose it.
        combo_->setDroppedDown(true);
        picture_->setPixmap(combo_->DropDownWindow()->grab());
        combo_->setDroppedDown(false);
    }

private:
    KV_combo_edit* combo_;
    QLabel* picture_;
};

QWidget* combo_edit_page() {
    auto* completed = new KV_combo_edit;
    completed->set_show_button(true);
    completed->setFixedSize(260, 26);
    for (const char* item : {"IfcWall", "IfcWallStandardCase", "IfcWindow"}) completed->ListBox()->add_string(item);
    completed->setText(QStringLiteral("IfcWall"));
    QTextCursor c = completed->textCursor();
    // Selects from position 5 to the end: of the 7 characters of IfcWall the last two are marked,
    // as if IfcWa had been typed and the rest filled in.
    c.setPosition(5);
    c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    // textCursor() hands out a copy, so the selection takes effect only when it is set back.
    completed->setTextCursor(c);
    completed->setObjectName(QStringLiteral("gallery_focus"));
    return state_row({{QStringLiteral("focused, with its button"), completed},
                      {QStringLiteral("list open, two columns"), new Dropped_Combo}});
}

} // namespace

// Registers the functions without calling them; a page's widgets are built when its make is
// called.
void add_browsing_pages(Registry& registry) {
    registry.add(QStringLiteral("tab_set"), tab_set_page);
    registry.add(QStringLiteral("sum_panel"), sum_panel_page);
    registry.add(QStringLiteral("check_group"), check_group_page);
    registry.add(QStringLiteral("data_browser"), browse_page);
    registry.add(QStringLiteral("combo_edit"), combo_edit_page);
}

} // namespace gallery
