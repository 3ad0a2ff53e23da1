// The comparison window: two versions of one object (or two objects picked by the user) drawn
// side by side in a view of its own, A in red and B in blue, pulled apart and turned only while
// the view paints, and a grid pairing their properties and components with what differs marked.
// Its ribbon steps through the changed objects, picks the two versions of a chain to compare,
// sets the view and exports the grid. GUI thread.
#pragma once

#include <QtGui/QIcon>
#include <QtWidgets/QWidget>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Bar_Item;
class Bar_Manager;
struct GridCellData;
class IfcRenderer;
class Ifc_Product;
class Ifc_Tree_Node;
class KV_tree_grid;
class Prop_Tree_Node;
class QComboBox;
class QLabel;
class QPainter;
class QPushButton;
class QSlider;
class QToolButton;
class Ribbon;

class Tfrm_ifc_compare : public QWidget {
public:
    // The picture of a command by its icon name and size in pixels (the program's picture store);
    // without it the buttons show their captions only.
    using Icon_Source = std::function<QIcon(const char* name, int size)>;
    explicit Tfrm_ifc_compare(QWidget* owner, Icon_Source icons = {});
    ~Tfrm_ifc_compare() override;

    void show_object(Ifc_Tree_Node* node);
    void show_object_pair(Ifc_Tree_Node* a, Ifc_Tree_Node* b);
    void set_revision_mode(unsigned mask);
    void refresh();
    // Writes the grid and the view's picture to an ".xlsx" workbook; throws when it cannot.
    void export_comparison(const std::string& path);

    IfcRenderer& renderer() { return *renderer_; }
    Ifc_Tree_Node* object_a() const { return object_a_; }
    Ifc_Tree_Node* object_b() const { return object_b_; }
    const Prop_Tree_Node* comparison_tree() const { return tree_.get(); }
    int first_index() const { return first_index_; }
    int second_index() const { return second_index_; }
    std::size_t slot_count() const { return slots_.size(); }
    bool show_only_differences() const { return show_only_differences_; }
    // What the legend (above the grid and in the view) says of side 0 (A) or 1 (B): the object,
    // and in revision mode the revision and its file.
    QString side_caption(int side) const;
    // The file an export proposes: in the model's folder, named after the model and the two
    // revisions compared.
    std::string proposed_export_path() const;
    // The button that shows a ribbon item, or null.
    QToolButton* button_of(const Bar_Item* item) const;
    // The legend of the colours drawn over the view (shown while A and B are drawn in them).
    QWidget* view_legend() const { return legend_; }
    // Gives the shared products back the main view's colours after each paint.
    std::function<void()> restore_main_colours;
    // Makes a node the main window's selection (navigation).
    std::function<void(Ifc_Tree_Node*)> select_in_main_tree;
    // Asks for the file of an export, proposing one; empty cancels. Replaced by the tests.
    std::function<std::string(const std::string& proposed)> choose_export_path;
    // Opens a workbook once it is written; the desktop's program for it when empty. Replaced by the
    // tests.
    std::function<void(const std::string& written)> open_exported;

    Ribbon* ribbon = nullptr;
    Bar_Manager* manager = nullptr;
    KV_tree_grid* grid = nullptr;
    Bar_Item *btn_prev_object = nullptr, *btn_next_object = nullptr, *btn_swap_objects = nullptr;
    Bar_Item *btn_last_two_revisions = nullptr, *btn_selected_revisions = nullptr;
    Bar_Item *btn_block_revision_first = nullptr, *btn_block_revision_second = nullptr;
    QComboBox *combo_revision_first = nullptr, *combo_revision_second = nullptr;
    Bar_Item *btn_perspective = nullptr, *btn_ortho = nullptr, *btn_reset_zoom = nullptr;
    Bar_Item *btn_show_differences = nullptr, *btn_export = nullptr, *btn_reset = nullptr;
    // Default, front, back, top, left, right.
    std::array<Bar_Item*, 6> view_buttons{};
    std::array<QSlider*, 3> tb_offset{};
    QSlider* tb_rotate = nullptr;
    // -90, -45, 0, 45 and 90 degrees: the one of the trackbar's angle is down.
    std::array<Bar_Item*, 5> rotate_buttons{};
    QPushButton* btn_close = nullptr;

    void btn_prev_object_click() { step_object(false); }
    void btn_next_object_click() { step_object(true); }
    void btn_swap_objects_click();
    void btn_last_two_revisions_click();
    void btn_selected_revisions_click();
    void combo_revision_first_change(int index);
    void combo_revision_second_change(int index);
    void btn_view_click(int index);
    void btn_perspective_click();
    void btn_ortho_click();
    void btn_show_differences_click();
    void btn_export_click();

protected:
    void showEvent(QShowEvent* event) override;
    // A closed window holds no objects: the model may change or go while it is hidden.
    void closeEvent(QCloseEvent* event) override;

private:
    void build_ribbon(const Icon_Source& icons);
    void set_up_grid();
    void grid_cell_data(GridCellData& cell);
    void grid_draw_background(QPainter& canvas, const QRect& rect, GridCellData& cell, bool& default_drawing);
    void grid_cell_finish(QPainter& canvas, const QRect& rect, GridCellData& cell);
    void pick_objects();
    void fill_grid();
    void fit_tree_column();
    void fill_revision_combos();
    void update_buttons();
    void update_rotate_buttons();
    void update_legend();
    void prepare_view();
    void step_object(bool forwards);
    // The changed object the previous or next button goes to, or null.
    Ifc_Tree_Node* step_target(bool forwards) const;
    bool transform_active() const;
    std::array<double, 3> offset_vector() const;
    void place_objects();
    void restore_offsets();
    void before_paint();
    void after_paint();
    std::vector<Ifc_Product*> products_of(Ifc_Tree_Node* node) const;
    // The slot whose version a side shows, or -1.
    int slot_of_side(int side) const;

    std::unique_ptr<IfcRenderer> renderer_;
    std::vector<Ifc_Product*> slots_;
    Ifc_Tree_Node* object_a_ = nullptr;
    Ifc_Tree_Node* object_b_ = nullptr;
    std::unique_ptr<Prop_Tree_Node> tree_;
    int first_index_ = 0, second_index_ = 0;
    bool last_two_revisions_ = true;
    bool show_only_differences_ = true;
    bool pair_mode_ = false;
    unsigned change_mask_ = 0;
    std::map<Ifc_Product*, std::array<double, 3>> saved_offsets_;
    bool keep_view_ = false;
    bool filling_combos_ = false;
    QWidget* legend_ = nullptr;
    QWidget* bar_revisions_ = nullptr;
};
