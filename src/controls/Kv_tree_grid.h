// The grid that shows a tree of Smp_Node objects as rows: one row per shown
// node in depth-first order, the tree lines and expand signs in the tree column,
// and the row checks kept in the nodes' marked flags.
#pragma once

#include "controls/Kv_common_grid.h"

#include <array>
#include <functional>
#include <unordered_map>
#include <vector>

class QAction;
class Smp_Node;

enum TreeLinesType : int { tlSilver = 0, tlGray = 1 };

class KV_tree_grid : public KV_common_grid {
public:
    explicit KV_tree_grid(QWidget* parent = nullptr);

    // Set-up with the columns; toggle_checks sets the check-toggling mode.
    void init_grid(const INIT_GRID& init, const GRID_COLUMN* columns, bool toggle_checks, Smp_Node* root);
    void init_grid(const INIT_GRID& init, Smp_Node* root);

    void setRoot(Smp_Node* root);
    int AddRoot(Smp_Node* root);
    void ClearRoots();
    void RemoveRoot(Smp_Node* root);
    Smp_Node* getRoot() const { return roots_.empty() ? nullptr : roots_.front(); }

    int RootCount() const { return rootCount_; }
    void setRootCount(int count);
    TreeLinesType TreeLines() const { return treeLines_; }
    void setTreeLines(TreeLinesType type);
    bool AdditionalRowsOnTop() const { return additionalRowsOnTop_; }
    void setAdditionalRowsOnTop(bool on);
    int tree_col_id() const { return treeColId_; }
    int real_tree_col_id() const { return realTreeColId_; }
    void setTreeColumnId(int id);

    Smp_Node* getNode(int row) const;
    Smp_Node* get_current_node() const;
    int getRowFromNodesMap(const Smp_Node* node) const;
    static Smp_Node* getFirstVisibleNode(Smp_Node* node);
    static int countVisibleNodes(const Smp_Node* node);
    int GetNodeOffset(const Smp_Node* node, bool with_sign) const;

    bool select_node(Smp_Node* node, bool expand, bool add_check);
    void select_and_redraw(Smp_Node* node, bool expand);
    bool expandParentNodes(Smp_Node* node, bool include_self);
    void expandWithEvent(Smp_Node* node, bool expand);
    void ChangeNodeState(Smp_Node* node, bool expand);
    void change_all_state(bool expand);

    bool checkRow(int row, bool checked) override;
    bool getChecks(int row) const override { return get_checks(row); }
    virtual bool get_checks(int row) const;
    void SetChecksFromNodes();
    void check_branch(int row, bool state);
    void check_current_branch(bool state) { check_branch(getRow(), state); }

    using KV_common_grid::sort;
    void sort() override;

    std::function<void(KV_tree_grid* sender, Smp_Node* node, bool& show_node)> OnNodeCount;
    std::function<bool(KV_tree_grid* sender, Smp_Node* node, bool expanded)> OnTreeSignClick;
    std::function<bool(KV_tree_grid* sender, Smp_Node* node, bool expanded)> OnExpandCollapse;

protected:
    int countGridRows() override;
    bool initCellDrawing(int col, int row, int drawState, const QRect& rect) override;
    void drawCellBackground(QPainter& p) override;
    void invokeCellDataEvent() override;
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;
    void KeyDown(int key, Qt::KeyboardModifiers shift) override;
    void KeyPress(QChar ch) override;
    void ColWidthsChanged() override;
    void setEditorRect(QRect rect) override;

private:
    void append_root_rows(Smp_Node* root, int& root_level_count);
    void update_real_tree_col();

    std::vector<Smp_Node*> roots_;
    std::unordered_map<const Smp_Node*, int> node_rows_;
    int rootCount_ = 0;
    TreeLinesType treeLines_ = tlSilver;
    bool additionalRowsOnTop_ = false;
    int treeColId_ = 1;
    int realTreeColId_ = 1;
    // A separator, expand all and collapse all, behind the column grid's items.
    std::array<QAction*, 3> treeMenuItems_{};
};
