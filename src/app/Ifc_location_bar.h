// The location bar: a breadcrumb of checked drop-down buttons, one per node from
// the top of a tree down to the node the user works on, and a ">" button after
// them when that node has children. A button's drop-down lists its node and the
// node's siblings (">" lists the children), so the user can jump sideways.
#pragma once

#include <QtCore/QString>

#include <deque>
#include <functional>

class Bar_Item;
class QWidget;
class Smp_Node;

// What a tip shows: the type caption as its header, name and description below.
struct Location_Screen_Tip {
    QString header;
    QString description;
};

class Ifc_Location_Bar {
public:
    using Click_Handler = std::function<void(Smp_Node* node)>;
    using Image_Handler = std::function<int(int type_code)>;

    // links: the tool bar whose links are the path buttons (not owned; the buttons
    // become its children).
    Ifc_Location_Bar(QWidget& links, Click_Handler on_click, Image_Handler on_image);
    ~Ifc_Location_Bar();
    Ifc_Location_Bar(const Ifc_Location_Bar&) = delete;
    Ifc_Location_Bar& operator=(const Ifc_Location_Bar&) = delete;

    // With screen tips the buttons carry a header and a description band instead of a plain hint.
    void set_screen_tips(bool on);
    // Moves the bar to node; null does nothing.
    void set_node(Smp_Node* node);
    void release_buttons();
    // Lets go of the current node and its path: the bar shows nothing until set_node.
    void forget_nodes();
    // Forgets every button's node so that captions, tips and pictures are read again.
    void refresh_texts();

    Smp_Node* current_node() const { return current_; }
    int tree_kind() const { return tree_kind_; }
    const std::deque<Smp_Node*>& path() const { return path_; }
    // The path buttons, shown or not, in order.
    std::vector<Bar_Item*> buttons() const;
    static Location_Screen_Tip screen_tip(const Bar_Item& button);

    // The rules for a node's texts (also for the drop-down entries).
    static QString button_caption(const Smp_Node& node);
    static QString plain_hint(const Smp_Node& node);
    static Location_Screen_Tip tip_of(const Smp_Node& node);
    // A text longer than n keeps its first n characters and an ellipsis.
    static QString shorten(const QString& text, int n);

    static constexpr int caption_length = 35;
    static constexpr int description_length = 100;
    static constexpr int drop_down_limit = 1000;

private:
    void show_path();
    Bar_Item* add_button();
    void describe(Bar_Item& button, const Smp_Node& node) const;
    void button_clicked(Bar_Item& button);
    void fill_drop_down(Bar_Item& owner);
    bool current_down() const;

    QWidget& links_;
    Click_Handler on_click_;
    Image_Handler on_image_;
    bool screen_tips_ = false;
    Smp_Node* current_ = nullptr;
    int tree_kind_ = 0;
    std::deque<Smp_Node*> path_;
};
