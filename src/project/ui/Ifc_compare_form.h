// The comparison window: two versions of one object (or two objects picked by the user) drawn
// side by side in a view of its own, A in red and B in blue, pulled apart and turned only while
// the view paints, and a grid pairing their properties and components with what differs marked.
// GUI thread.
#pragma once

#include <QtWidgets/QWidget>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class IfcRenderer;
class Ifc_Product;
class Ifc_Tree_Node;
class Prop_Tree_Node;
class QAbstractButton;
class QSlider;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class Tfrm_ifc_compare : public QWidget {
public:
    explicit Tfrm_ifc_compare(QWidget* owner);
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
    // Gives the shared products back the main view's colours after each paint.
    std::function<void()> restore_main_colours;
    // Selects a node in the main window's structure tree (navigation).
    std::function<void(Ifc_Tree_Node*)> select_in_main_tree;
    // Asks for the file of an export; empty cancels. Replaced by the tests.
    std::function<std::string()> choose_export_path;

    QTreeWidget* grid = nullptr;
    QToolButton *btn_prev_object = nullptr, *btn_next_object = nullptr, *btn_swap_objects = nullptr;
    QToolButton *btn_perspective = nullptr, *btn_ortho = nullptr, *btn_reset_zoom = nullptr;
    QToolButton *btn_show_differences = nullptr, *btn_export = nullptr, *btn_reset = nullptr;
    std::array<QToolButton*, 6> view_buttons{};
    std::array<QSlider*, 3> tb_offset{};
    QSlider* tb_rotate = nullptr;
    // -90, -45, 0, 45 and 90 degrees: the one of the trackbar's angle is down.
    std::array<QToolButton*, 5> rotate_buttons{};

    void btn_prev_object_click() { step_object(false); }
    void btn_next_object_click() { step_object(true); }
    void btn_swap_objects_click();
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
    void pick_objects();
    void fill_grid();
    void add_grid_rows(QTreeWidgetItem* parent, const Prop_Tree_Node& row);
    void update_buttons();
    void update_rotate_buttons();
    void prepare_view();
    void step_object(bool forwards);
    bool transform_active() const;
    std::array<double, 3> offset_vector() const;
    void place_objects();
    void restore_offsets();
    void before_paint();
    void after_paint();
    std::vector<Ifc_Product*> products_of(Ifc_Tree_Node* node) const;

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
};
