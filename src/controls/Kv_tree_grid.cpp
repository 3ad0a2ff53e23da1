#include "controls/Kv_tree_grid.h"

#include "controls/Kv_editors_grid.h"
#include "core/Kv_localization.h"
#include "core/smp_tree.h"
#include "platform/forms/qt_strings.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtWidgets/QMenu>

namespace {

// Indexes of the control library's built-in texts and of the menu pictures.
constexpr int text_expand_all = 13;
constexpr int text_collapse_all = 14;
constexpr int image_expand_all = 4;
constexpr int image_collapse_all = 5;

} // namespace

KV_tree_grid::KV_tree_grid(QWidget* parent) : KV_common_grid(parent) {
    QMenu* menu = grid_menu();
    treeMenuItems_[0] = menu->addSeparator();
    treeMenuItems_[1] = menu->addAction(to_qstring(kv_text(text_expand_all)));
    treeMenuItems_[1]->setData(image_expand_all);
    treeMenuItems_[2] = menu->addAction(to_qstring(kv_text(text_collapse_all)));
    treeMenuItems_[2]->setData(image_collapse_all);
    QObject::connect(treeMenuItems_[1], &QAction::triggered, this, [this] { change_all_state(true); });
    QObject::connect(treeMenuItems_[2], &QAction::triggered, this, [this] { change_all_state(false); });
    for (QAction* item : treeMenuItems_)
        item->setVisible(false);
}

// ---- set-up and roots

void KV_tree_grid::init_grid(const INIT_GRID& init, const GRID_COLUMN* columns, bool toggle_checks,
                             Smp_Node* root) {
    KV_column_grid::init_grid(init, columns);
    treeColId_ = init.tree_col_id;
    update_real_tree_col();
    setRoot(root);
    for (QAction* item : treeMenuItems_)
        item->setVisible(root != nullptr);
    toggleChecks = toggle_checks;
}

void KV_tree_grid::init_grid(const INIT_GRID& init, Smp_Node* root) {
    KV_column_grid::init_grid(init, false);
    treeColId_ = init.tree_col_id;
    update_real_tree_col();
    setRoot(root);
    for (QAction* item : treeMenuItems_)
        item->setVisible(root != nullptr);
}

void KV_tree_grid::setRoot(Smp_Node* root) {
    roots_.clear();
    if (root != nullptr) roots_.push_back(root);
    ForceRedraw(true);
}

int KV_tree_grid::AddRoot(Smp_Node* root) {
    const int before = static_cast<int>(roots_.size());
    roots_.push_back(root);
    ForceRedraw(true);
    return before;
}

void KV_tree_grid::ClearRoots() {
    roots_.clear();
    ForceRedraw(true);
}

void KV_tree_grid::RemoveRoot(Smp_Node* root) {
    // Only rebuilds: the caller owns the list of roots through ClearRoots/AddRoot.
    (void)root;
    ForceRedraw(true);
}

void KV_tree_grid::setRootCount(int count) {
    if (count == rootCount_) return;
    rootCount_ = count;
    ForceRedraw(true);
}

void KV_tree_grid::setTreeLines(TreeLinesType type) {
    if (type == treeLines_) return;
    treeLines_ = type;
    viewport()->update();
}

void KV_tree_grid::setAdditionalRowsOnTop(bool on) {
    if (on == additionalRowsOnTop_) return;
    additionalRowsOnTop_ = on;
    viewport()->update();
}

void KV_tree_grid::setTreeColumnId(int id) {
    if (id == treeColId_) return;
    treeColId_ = id;
    update_real_tree_col();
    viewport()->update();
}

void KV_tree_grid::update_real_tree_col() {
    realTreeColId_ = treeColId_;
    if (!getColHidden(treeColId_)) return;
    const int nr = GetFirstVisibleCol(treeColId_);
    realTreeColId_ = nr > 0 ? get_col_id(nr) : treeColId_;
}

void KV_tree_grid::ColWidthsChanged() {
    KV_column_grid::ColWidthsChanged();
    update_real_tree_col();
}

// ---- rows

int KV_tree_grid::countGridRows() {
    items.assign(static_cast<std::size_t>(FixedRows()), nullptr);
    if (additionalRowsOnTop_) items.insert(items.end(), static_cast<std::size_t>(AdditionalsRows), nullptr);
    node_rows_.clear();
    int root_level_count = 0;
    for (Smp_Node* root : roots_)
        append_root_rows(root, root_level_count);
    if (!additionalRowsOnTop_) items.insert(items.end(), static_cast<std::size_t>(AdditionalsRows), nullptr);
    return static_cast<int>(items.size());
}

void KV_tree_grid::append_root_rows(Smp_Node* root, int& root_level_count) {
    Smp_Node* node = getFirstVisibleNode(root);
    if (node == nullptr) return;
    const int base = node->depth();
    for (; node != nullptr; node = node->next_visible()) {
        if (node->depth() < base) break;
        if (rootCount_ != 0 && node->depth() == base && root_level_count >= rootCount_) break;
        bool show = true;
        if (OnNodeCount) OnNodeCount(this, node, show);
        if (!show) continue;
        if (node->depth() == base) ++root_level_count;
        node_rows_[node] = static_cast<int>(items.size());
        items.push_back(node);
    }
}

Smp_Node* KV_tree_grid::getNode(int row) const {
    return static_cast<Smp_Node*>(getItem(AdjustRowNumber(row)));
}

Smp_Node* KV_tree_grid::get_current_node() const {
    return static_cast<Smp_Node*>(getItem(getRow()));
}

int KV_tree_grid::getRowFromNodesMap(const Smp_Node* node) const {
    const auto it = node_rows_.find(node);
    return it == node_rows_.end() ? -1 : it->second;
}

Smp_Node* KV_tree_grid::getFirstVisibleNode(Smp_Node* node) {
    while (node != nullptr && node->is_hidden())
        node = node->next_sibling();
    return node;
}

int KV_tree_grid::countVisibleNodes(const Smp_Node* node) {
    if (node == nullptr) return 0;
    int n = 1;
    for (const Smp_Node* c = node->first_child(); c != nullptr; c = c->next_sibling())
        n += countVisibleNodes(c);
    return n;
}

int KV_tree_grid::GetNodeOffset(const Smp_Node* node, bool with_sign) const {
    const Smp_Node* root = getRoot();
    if (node == nullptr || root == nullptr) return 0;
    return tree_indent(node, root->depth(), with_sign);
}

// ---- expansion and selection

void KV_tree_grid::expandWithEvent(Smp_Node* node, bool expand) {
    if (node == nullptr) return;
    if (OnExpandCollapse) expand = OnExpandCollapse(this, node, expand);
    node->set_expanded(expand);
}

bool KV_tree_grid::expandParentNodes(Smp_Node* node, bool include_self) {
    bool any = false;
    for (Smp_Node* n = include_self ? node : node->parent(); n != nullptr; n = n->parent()) {
        if (!n->is_expanded()) {
            expandWithEvent(n, true);
            any = true;
        }
    }
    return any;
}

void KV_tree_grid::ChangeNodeState(Smp_Node* node, bool expand) {
    if (node == nullptr) return;
    const int depth = node->depth();
    for (Smp_Node* n = node; n != nullptr && (n == node || n->depth() > depth); n = n->next()) {
        if (!n->children_hidden() && n->first_child() != nullptr) expandWithEvent(n, expand);
    }
}

void KV_tree_grid::change_all_state(bool expand) {
    for (Smp_Node* n = getRoot(); n != nullptr; n = n->next_sibling())
        ChangeNodeState(n, expand);
    ForceRedraw(true);
}

bool KV_tree_grid::select_node(Smp_Node* node, bool expand, bool add_check) {
    if (node == nullptr) return false;
    int r = getRowFromNodesMap(node);
    bool expanded = false;
    if (r == -1) {
        expanded = expandParentNodes(node, expand);
    } else if (expand && !node->is_expanded()) {
        expandWithEvent(node, true);
        expanded = true;
    }
    paintOff = true;
    if (expanded) {
        ForceRedraw(true);
        if (r == -1) r = getRowFromNodesMap(node);
    }
    paintOff = false;
    if (r == -1) return false;
    if (add_check)
        SetCheckAdd(r);
    else
        SelectRow(r);
    return expanded;
}

void KV_tree_grid::select_and_redraw(Smp_Node* node, bool expand) {
    if (node == nullptr || !select_node(node, expand, false)) ForceRedraw(true);
}

// ---- checks

bool KV_tree_grid::checkRow(int row, bool checked) {
    const bool changed = KV_common_grid::checkRow(row, checked);
    if (Smp_Node* node = static_cast<Smp_Node*>(getItem(row))) node->set_marked(checked);
    return changed;
}

bool KV_tree_grid::get_checks(int row) const {
    if (!UseChecks()) return false;
    if (const Smp_Node* node = static_cast<const Smp_Node*>(getItem(row))) return node->is_marked();
    return KV_common_grid::getChecks(row);
}

void KV_tree_grid::SetChecksFromNodes() {
    for (int r = 0; r < RowCount(); ++r)
        if (const Smp_Node* node = static_cast<const Smp_Node*>(getItem(r))) checkRow(r, node->is_marked());
}

void KV_tree_grid::check_branch(int row, bool state) {
    const Smp_Node* top = static_cast<const Smp_Node*>(getItem(row));
    setChecks(row, state);
    if (top == nullptr) return;
    for (int r = row + 1; r < RowCount(); ++r) {
        const Smp_Node* node = static_cast<const Smp_Node*>(getItem(r));
        if (node == nullptr || node->depth() <= top->depth()) break;
        setChecks(r, state);
    }
}

// ---- sorting

void KV_tree_grid::sort() {
    KV_common_grid::sort();
    Smp_Node* root = getRoot();
    if (root == nullptr) return;
    if (root->tree() != nullptr)
        root->tree()->sort(&KV_common_grid::sort_col_proc);
    else
        root->sort_children(&KV_common_grid::sort_col_proc, true);
}

// ---- drawing

bool KV_tree_grid::initCellDrawing(int col, int row, int drawState, const QRect& rect) {
    if (!KV_common_grid::initCellDrawing(col, row, drawState, rect)) return false;
    if (cellData.dataCol == realTreeColId_ && row >= FixedRows()) cellData.set_flags(gcsTreeColumn);
    return true;
}

void KV_tree_grid::drawCellBackground(QPainter& p) {
    KV_common_grid::drawCellBackground(p);
    if (!cellData.has_flag(gcsTreeColumn)) return;
    const Smp_Node* node = static_cast<const Smp_Node*>(cellData.item);
    if (node == nullptr) return;
    const Smp_Node* next = static_cast<const Smp_Node*>(getItem(cellData.row + 1));
    if (!(p.font() == canvasFont_)) p.setFont(canvasFont_);
    draw_tree_lines(p, node, next, treeLines_ == tlGray, 0, rootCount_ == 1, getRoot(), cellRect.left(),
                    cellRect.top(), cellRect.left() + cellRect.width(), cellRect.top() + cellRect.height());
}

void KV_tree_grid::invokeCellDataEvent() {
    KV_common_grid::invokeCellDataEvent();
    if (cellData.has_flag(gcsTreeColumn) && cellData.item != nullptr)
        textRect.setLeft(textRect.left() + GetNodeOffset(static_cast<const Smp_Node*>(cellData.item), true));
}

void KV_tree_grid::setEditorRect(QRect rect) {
    // An editor of the tree column starts right of the tree lines and the sign.
    const auto* node = static_cast<const Smp_Node*>(getItem(getRow()));
    if (get_col_id(Col()) == realTreeColId_ && node != nullptr)
        rect.setLeft(rect.left() + GetNodeOffset(node, true) - 2);
    KV_common_grid::setEditorRect(rect);
}

// ---- input

void KV_tree_grid::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    int col = -1, row = -1;
    MouseToCell(x, y, col, row);
    Smp_Node* node = row >= FixedRows() ? static_cast<Smp_Node*>(getItem(row)) : nullptr;
    if (button == Qt::LeftButton && node != nullptr && node->first_child() != nullptr &&
        get_col_id(col) == realTreeColId_) {
        const int sign_end = CellRect(col, row).left() + GetNodeOffset(node, true);
        if (x > sign_end - 18 && x < sign_end) {
            if (!node->children_hidden()) expandWithEvent(node, !node->is_expanded());
            if (OnTreeSignClick) node->set_expanded(OnTreeSignClick(this, node, node->is_expanded()));
            if (col != Col() || row != getRow()) KV_common_grid::MouseDown(button, shift, x, y);
            setRow(row);
            // The release of this press changes no checks.
            NotCheckMouseUp();
            ForceRedraw(true);
            return;
        }
    }
    KV_common_grid::MouseDown(button, shift, x, y);
}

void KV_tree_grid::KeyDown(int key, Qt::KeyboardModifiers shift) {
    Smp_Node* node = get_current_node();
    if ((shift & Qt::ShiftModifier) && node != nullptr &&
        (key == Qt::Key_Space || key == Qt::Key_Left || key == Qt::Key_Right)) {
        expandWithEvent(node, key == Qt::Key_Space ? !node->is_expanded() : key == Qt::Key_Right);
        ForceRedraw(true);
        return;
    }
    KV_common_grid::KeyDown(key, shift);
}

void KV_tree_grid::KeyPress(QChar ch) {
    if (ch == u' ' && (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier)) return;
    KV_common_grid::KeyPress(ch);
}
