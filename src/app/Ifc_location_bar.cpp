/*
 * Keeps a row of reusable tool bar buttons in step with the path from a tree's top to the current
 * node. set_node rebuilds path_ when the node is not on it yet, and show_path then pairs buttons
 * and path_ by index, using Data to tell which node a button was last described for. Clicks on
 * path buttons and list entries go through button_clicked to on_click_; the bar itself moves when
 * set_node is called. Nodes are held as raw pointers, so forget_nodes has to run before they are
 * destroyed.
 */
#include "app/Ifc_location_bar.h"

#include <QtCore/QFileInfo>

#include "controls/Dx_util.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_tree_node.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"
#include "step/ifc_type_captions.h"
#include "trees/lay_tree.h"

#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>

#include <algorithm>

namespace {

constexpr int type_project = 420;
constexpr int type_storey_root = 689; // the storey pseudo-root of the storey tree
constexpr int tag_children = 1;       // the ">" button

const Ifc_Tree_Node* as_model_node(const Smp_Node& node) {
    return dynamic_cast<const Ifc_Tree_Node*>(&node);
}
const Lay_Tree_Node* as_layer_node(const Smp_Node& node) {
    return dynamic_cast<const Lay_Tree_Node*>(&node);
}

// Drops leading characters up to code 32, so tabs and line breaks go as well as spaces; the right
// end is kept. A text of nothing else becomes empty, which lets button_caption fall back to the
// type caption.
QString trim_left(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i].unicode() <= 32)
        ++i;
    return text.mid(i);
}

QString pooled(Pooled_Text text) {
    return text ? QString::fromUtf16(text) : QString();
}

// One number serves both trees: type_code for a model node, kind for a layer node. A node of
// neither class gives 0, and set_node drops a top node with that code from the path.
int type_code_of(const Smp_Node& node) {
    if (const Ifc_Tree_Node* m = as_model_node(node)) return m->type_code;
    if (const Lay_Tree_Node* l = as_layer_node(node)) return l->kind;
    return 0;
}

QString name_of(const Smp_Node& node) {
    if (const Ifc_Tree_Node* m = as_model_node(node)) return trim_left(pooled(m->get_name()));
    if (const Lay_Tree_Node* l = as_layer_node(node)) return trim_left(to_qstring(l->get_name()));
    return {};
}

QString description_of(const Smp_Node& node) {
    if (const Ifc_Tree_Node* m = as_model_node(node)) return trim_left(pooled(m->get_description()));
    if (const Lay_Tree_Node* l = as_layer_node(node)) return trim_left(to_qstring(l->get_description()));
    return {};
}

QString caption_text_of(const Smp_Node& node) {
    if (const Ifc_Tree_Node* m = as_model_node(node)) return trim_left(to_qstring(m->get_caption()));
    if (const Lay_Tree_Node* l = as_layer_node(node)) return trim_left(to_qstring(l->get_name()));
    return {};
}

QString type_caption_of(const Smp_Node& node) {
    return trim_left(to_qstring(ifc_type_caption(type_code_of(node))));
}

// Data is a void pointer, so the cast holds only if a Smp_Node* was stored there, not an
// unconverted pointer to a derived class.
Smp_Node* node_of(const Bar_Item& item) {
    return static_cast<Smp_Node*>(item.Data);
}

} // namespace

Ifc_Location_Bar::Ifc_Location_Bar(QWidget& links, Click_Handler on_click, Image_Handler on_image)
    : links_(links), on_click_(std::move(on_click)), on_image_(std::move(on_image)) {}

Ifc_Location_Bar::~Ifc_Location_Bar() = default;

void Ifc_Location_Bar::set_screen_tips(bool on) {
    screen_tips_ = on;
}

QString Ifc_Location_Bar::shorten(const QString& text, int n) {
    if (text.size() <= n) return text;
    return text.left(n) + QChar(0x2026);
}

QString Ifc_Location_Bar::button_caption(const Smp_Node& node) {
    // Shortening comes before the file name is added, so the file name stays whole and a project's
    // caption may run past caption_length.
    QString caption = shorten(caption_text_of(node), caption_length);
    if (caption.isEmpty()) caption = type_caption_of(node);
    if (type_code_of(node) == type_project) {
        // The project's file: its shown name, else the name of its path; no brackets without one.
        QString file_name;
        if (const Ifc_Tree_Node* m = as_model_node(node))
            if (const Ifc_Project* project = m->find_project(); project && project->file) {
                file_name = QString::fromStdU16String(project->file->display_name);
                if (file_name.isEmpty()) file_name = QFileInfo(QString::fromStdU16String(project->file->path)).fileName();
            }
        if (!file_name.isEmpty()) caption += QStringLiteral(" (") + file_name + QStringLiteral(")");
    }
    return caption;
}

Location_Screen_Tip Ifc_Location_Bar::tip_of(const Smp_Node& node) {
    Location_Screen_Tip tip{type_caption_of(node), name_of(node)};
    QString description = description_of(node);
    if (!description.isEmpty())
        tip.description += QStringLiteral("\r\n") + shorten(description, description_length);
    return tip;
}

QString Ifc_Location_Bar::plain_hint(const Smp_Node& node) {
    QString hint = type_caption_of(node);
    QString name = name_of(node);
    if (!name.isEmpty()) hint += QStringLiteral("\r\n") + name;
    QString description = description_of(node);
    if (!description.isEmpty()) hint += QStringLiteral("\r\n") + shorten(description, description_length);
    return hint;
}

Location_Screen_Tip Ifc_Location_Bar::screen_tip(const Bar_Item& button) {
    return {button.property("tip_header").toString(), button.property("tip_description").toString()};
}

void Ifc_Location_Bar::describe(Bar_Item& button, const Smp_Node& node) const {
    button.setText(button_caption(node));
    if (screen_tips_) {
        Location_Screen_Tip tip = tip_of(node);
        button.setProperty("tip_header", tip.header);
        button.setProperty("tip_description", tip.description);
        // The texts are escaped before the line breaks become <br>; the other way round the tags
        // would be escaped and shown as text. Passing both texts in one arg call keeps a "%2"
        // inside the header from being replaced.
        button.setToolTip(QStringLiteral("<b>%1</b><br>%2")
                              .arg(tip.header.toHtmlEscaped(),
                                   tip.description.toHtmlEscaped().replace(QStringLiteral("\r\n"),
                                                                           QStringLiteral("<br>"))));
    } else {
        button.setToolTip(plain_hint(node));
    }
}

std::vector<Bar_Item*> Ifc_Location_Bar::buttons() const {
    std::vector<Bar_Item*> all;
    for (QAction* link : links_.actions())
        if (auto* item = dynamic_cast<Bar_Item*>(link)) all.push_back(item);
    return all;
}

void Ifc_Location_Bar::set_node(Smp_Node* node) {
    if (!node) return;
    tree_kind_ = as_model_node(*node) ? 0 : 1;
    current_ = node;
    // A node already on the path moves current_ alone: with A, B and C shown, going to A keeps B
    // and C on the bar. For another node the parents are walked upwards, and push_front leaves the
    // top first.
    if (std::find(path_.begin(), path_.end(), node) == path_.end()) {
        path_.clear();
        for (Smp_Node* n = node; n; n = n->parent())
            path_.push_front(n);
        if (!path_.empty()) {
            int first = type_code_of(*path_.front());
            if (first == 0 || first == type_storey_root) path_.pop_front();
        }
    }
    show_path();
}

Bar_Item* Ifc_Location_Bar::add_button() {
    auto* button = new Bar_Item(QString(), &links_);
    button->set_button_style(Bar_Button_Style::bsCheckedDropDown);
    auto* menu = new QMenu(&links_);
    // The menu is a child of the bar, not of the button, so this connection is what removes it
    // together with its button.
    QObject::connect(button, &QObject::destroyed, menu, &QObject::deleteLater);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this, button] { fill_drop_down(*button); });
    button->set_drop_down_menu(menu);
    QObject::connect(button, &QAction::triggered, button, [this, button] { button_clicked(*button); });
    links_.addAction(button);
    return button;
}

bool Ifc_Location_Bar::current_down() const {
    const Ifc_Tree_Node* model = current_ ? as_model_node(*current_) : nullptr;
    if (!model && current_)
        if (const Lay_Tree_Node* layer = as_layer_node(*current_)) model = layer->tree_node;
    if (model && model->has_product()) return model->is_selected();
    return true;
}

void Ifc_Location_Bar::show_path() {
    std::vector<Bar_Item*> all = buttons();
    std::size_t n = path_.size();
    // One button more than the path has nodes, for ">": a path of 3 needs 4. Surplus buttons are
    // hidden further down and reused later.
    while (all.size() <= n)
        all.push_back(add_button());
    for (std::size_t i = 0; i < n; ++i) {
        Bar_Item& b = *all[i];
        Smp_Node* node = path_[i];
        // Data alone is not enough. With A and B shown, the ">" button at index 2 holds B's first
        // child C; when the user moves to C, that button already has the right node but still
        // reads ">". Its Tag forces the new description.
        if (node_of(b) != node || b.Tag == tag_children) {
            b.Data = node;
            describe(b, *node);
            b.set_button_style(Bar_Button_Style::bsCheckedDropDown);
            b.Tag = 0;
            b.ImageIndex = on_image_ ? on_image_(type_code_of(*node)) : -1;
        }
        b.set_down(node == current_ && current_down());
        b.setVisible(true);
    }
    std::size_t next = n;
    if (n > 0 && path_.back()->first_child()) {
        Bar_Item& more = *all[n];
        more.Data = path_.back()->first_child();
        more.setText(QStringLiteral(">"));
        more.set_button_style(Bar_Button_Style::bsChecked);
        more.set_down(false);
        more.setProperty("tip_header", QString());
        more.setProperty("tip_description", QString());
        more.setToolTip(QString());
        more.setVisible(true);
        more.Tag = tag_children;
        ++next;
    }
    // Clearing Data makes a hidden button count as changed, so it is described afresh when the
    // path grows again.
    for (std::size_t i = next; i < all.size(); ++i) {
        all[i]->setVisible(false);
        all[i]->setText(QString());
        all[i]->Data = nullptr;
    }
}

void Ifc_Location_Bar::release_buttons() {
    for (Bar_Item* b : buttons())
        b->set_down(false);
}

void Ifc_Location_Bar::forget_nodes() {
    current_ = nullptr;
    tree_kind_ = 0;
    path_.clear();
    show_path();
}

void Ifc_Location_Bar::refresh_texts() {
    // show_path skips buttons whose node is unchanged; with Data null each path button is
    // described again, also after set_screen_tips.
    for (Bar_Item* b : buttons())
        b->Data = nullptr;
    show_path();
}

void Ifc_Location_Bar::button_clicked(Bar_Item& button) {
    if (button.Tag == tag_children) {
        // A click on ">" only opens the list of the children.
        button.set_down(false);
        button.set_button_style(Bar_Button_Style::bsDropDown);
        button.drop_down();
        button.set_button_style(Bar_Button_Style::bsDefault);
        return;
    }
    if (on_click_ && node_of(button)) on_click_(node_of(button));
}

void Ifc_Location_Bar::fill_drop_down(Bar_Item& owner) {
    Smp_Node* node = node_of(owner);
    QMenu* menu = owner.DropDownMenu();
    if (!node || !menu) return;
    clear_bar_item_links(*menu);
    int added = 0;
    // For a path button this walks the node and its siblings. The ">" button holds the first
    // child, so the same walk lists the children.
    for (Smp_Node* n = node->first_sibling(); n; n = n->next_sibling()) {
        auto* entry = new Bar_Item(QString(), menu);
        entry->setText(button_caption(*n));
        entry->setToolTip(plain_hint(*n));
        entry->Data = n;
        entry->set_button_style(Bar_Button_Style::bsChecked);
        entry->set_down(n == node);
        QObject::connect(entry, &QAction::triggered, entry, [this, entry] { button_clicked(*entry); });
        menu->addAction(entry);
        // The list ends after more than the limit, as the bar always did.
        if (++added > drop_down_limit) break;
    }
}
