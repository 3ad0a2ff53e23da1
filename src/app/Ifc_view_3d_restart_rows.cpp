// The rows a restart keeps: the program starts again with the model that was open (a language
// picked from the menu, the options' restart, the plug-in manager's), and the user finds it as it
// was left - the same objects selected, the same rows of the structure tree expanded, the same
// current row. The window writes them into the user's runtime folder as it closes for the
// restart; the next run reads them once, when it opens that model as its first file.
#include "app/Ifc_view_3d.h"

#include "controls/Kv_tree_grid.h"
#include "model/product/ifc_tree_node.h"
#include "platform/forms/qt_strings.h"
#include "platform/local_channel.h"
#include "render/ifc_renderer.h"
#include "trees/ifc_tree.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

#include <unordered_map>
#include <vector>

namespace {

constexpr char rows_header[] = "Tessaline restart rows 1";
// A file larger than this is no file of ours: it is removed unread.
constexpr qint64 max_rows_file = 16 * 1024 * 1024;
constexpr char no_global_id[] = "-";

QByteArray global_id_of(const Ifc_Tree_Node& node) {
    const char16_t* id = node.get_product() != nullptr ? node.get_global_id() : nullptr;
    return id != nullptr && *id != 0 ? QString::fromUtf16(id).toUtf8() : QByteArray(no_global_id);
}

// The model's nodes in the order of the tree: a node is named by its place in it, and checked by
// its GlobalId, when the model is opened again.
std::vector<Ifc_Tree_Node*> nodes_in_order(Ifc_Tree& model) {
    std::vector<Ifc_Tree_Node*> nodes;
    for (Smp_Node* n = model.first(); n != nullptr; n = n->next())
        nodes.push_back(static_cast<Ifc_Tree_Node*>(n));
    return nodes;
}

} // namespace

QString Tfrm_ifc_view::restart_rows_path() {
    const QString folder = to_qstring(user_runtime_folder());
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("Tessaline_restart_rows.txt"));
}

void Tfrm_ifc_view::write_rows_for_restart() const {
    const QString path = restart_rows_path();
    if (path.isEmpty()) return;
    if (!model_ || current_file_name.empty()) {
        QFile::remove(path);
        return;
    }
    const std::vector<Ifc_Tree_Node*> nodes = nodes_in_order(*model_);
    std::unordered_map<const Smp_Node*, std::size_t> place;
    place.reserve(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i)
        place.emplace(nodes[i], i);
    QByteArray text = QByteArray(rows_header) + '\n';
    text += QFileInfo(QString::fromStdWString(current_file_name)).absoluteFilePath().toUtf8() + '\n';
    const auto line = [&](char kind, const Ifc_Tree_Node& node, std::size_t at) {
        text += kind;
        text += ' ' + QByteArray::number(qulonglong(at)) + ' ' + global_id_of(node) + '\n';
    };
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i]->is_expanded() && nodes[i]->first_child() != nullptr) line('e', *nodes[i], i);
    for (Ifc_Tree_Node* node : renderer_->selected_nodes)
        if (const auto it = place.find(node); it != place.end()) line('s', *node, it->second);
    if (const Smp_Node* current = grid != nullptr ? grid->get_current_node() : nullptr)
        if (const auto it = place.find(current); it != place.end()) line('c', *nodes[it->second], it->second);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
        QFile::remove(path);
}

void Tfrm_ifc_view::restore_rows_after_restart(const std::wstring& opened) {
    const QString path = restart_rows_path();
    if (path.isEmpty()) return;
    QFile in(path);
    if (!in.exists()) return;
    QByteArray text;
    if (in.size() <= max_rows_file && in.open(QIODevice::ReadOnly)) text = in.read(max_rows_file);
    in.close();
    // Read once: a later start of the same model begins afresh.
    QFile::remove(path);
    const QList<QByteArray> lines = text.split('\n');
    if (!model_ || lines.size() < 2 || lines[0] != rows_header) return;
    if (QString::fromUtf8(lines[1]) != QFileInfo(QString::fromStdWString(opened)).absoluteFilePath()) return;
    const std::vector<Ifc_Tree_Node*> nodes = nodes_in_order(*model_);
    // The node a line names, when the model still has it at that place with that GlobalId.
    const auto node_of = [&](const QList<QByteArray>& parts) -> Ifc_Tree_Node* {
        if (parts.size() != 3) return nullptr;
        bool number = false;
        const qulonglong at = parts[1].toULongLong(&number);
        if (!number || at >= nodes.size()) return nullptr;
        Ifc_Tree_Node* node = nodes[std::size_t(at)];
        return global_id_of(*node) == parts[2] ? node : nullptr;
    };
    std::vector<Ifc_Tree_Node*> selected;
    Ifc_Tree_Node* current = nullptr;
    // The selected object highest in the tree: it leads the panels when the current row was one
    // of another tree kind's lists (a zone, a layer), which the new run does not show.
    Ifc_Tree_Node* first_selected = nullptr;
    qulonglong first_selected_at = 0;
    bool expanded = false;
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QList<QByteArray> parts = lines[i].split(' ');
        Ifc_Tree_Node* node = node_of(parts);
        if (node == nullptr) continue;
        if (parts[0] == "e") {
            node->set_expanded(true);
            expanded = true;
        } else if (parts[0] == "s") {
            selected.push_back(node);
            if (const qulonglong at = parts[1].toULongLong();
                first_selected == nullptr || at < first_selected_at) {
                first_selected = node;
                first_selected_at = at;
            }
        } else if (parts[0] == "c") {
            current = node;
        }
    }
    if (current == nullptr) current = first_selected;
    if (expanded && grid != nullptr) grid->ForceRedraw(true);
    if (selected.empty() && current == nullptr) return;
    View_Selection& s = renderer().selection;
    s.clear_selection();
    for (Ifc_Tree_Node* node : selected)
        s.select_node(node, true, false, false);
    if (current != nullptr) {
        const bool was_busy = selection_busy_;
        selection_busy_ = true;
        select_node_in_tree(current, false, true);
        show_node_properties(current);
        selection_busy_ = was_busy;
    }
    on_selection_changed(true);
    if (grid != nullptr) grid->Invalidate();
    renderer().redraw();
    update_controls();
}
