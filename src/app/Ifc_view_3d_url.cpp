// Links from other programs: a "tessaline:" address as the first argument or a DDE text names
// a model file and an object in it. The address comes from outside, so it may open only a model
// file on this machine, by its absolute path, and only once the user agreed.
#include "app/Ifc_view_3d.h"
#include "app/window_load_services.h"

#include "core/Localization.h"
#include "core/ifc_config.h"
#include "core/ui_services.h"
#include "platform/forms/qt_strings.h"
#include "render/ifc_renderer.h"
#include "trees/ifc_tree.h"
#include "trees/lay_tree.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QUrl>

namespace {

constexpr int message_cant_find_file = 24;
constexpr int message_wrong_file = 28;
constexpr int message_wrong_guid = 29;
constexpr int message_open_other = 37;

struct Link_Parts {
    bool is_url = false;
    QString path;
    QString object;
};

// scheme "/" one more character, the path, then "?" and the GlobalId up to a further "?".
Link_Parts split_link(const QString& text) {
    Link_Parts parts;
    QString rest = text.startsWith(QLatin1Char('/')) ? text.mid(1) : text;
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    const QString scheme = slash < 0 ? rest : rest.left(slash);
    rest = slash < 0 ? QString() : rest.mid(slash + 1);
    const qsizetype question = rest.indexOf(QLatin1Char('?'));
    parts.path = (question < 0 ? rest : rest.left(question)).mid(1);
    if (question >= 0) parts.object = rest.mid(question + 1).section(QLatin1Char('?'), 0, 0);
    parts.is_url = scheme == QLatin1String("tessaline:");
    if (parts.is_url) {
        parts.path = QUrl::fromPercentEncoding(parts.path.toUtf8());
        parts.object = QUrl::fromPercentEncoding(parts.object.toUtf8());
    }
    if (parts.path.endsWith(QLatin1Char('/'))) parts.path.chop(1);
    return parts;
}

// Only a model file of this machine named by its absolute path: no network path ("//host"),
// no relative path, nothing but an IFC or IFCZIP file.
bool is_local_model_path(const QString& path) {
    if (!path.startsWith(QLatin1Char('/')) || path.startsWith(QStringLiteral("//"))) return false;
    if (path.contains(QChar(0))) return false;
    const int kind = file_kind_from_extension(path.toStdWString());
    return kind == model_kind_ifc || kind == model_kind_ifczip;
}

QString file_name_of(const std::wstring& path) {
    return QFileInfo(QString::fromStdWString(path)).fileName();
}

Ifc_Tree_Node* find_product_by_guid(Ifc_Tree& model, const UnicodeString& guid) {
    for (Smp_Node* n = model.first(); n != nullptr; n = n->next()) {
        auto* node = static_cast<Ifc_Tree_Node*>(n);
        if (node->entity == nullptr || node->get_product() == nullptr) continue;
        const char16_t* id = node->get_global_id();
        if (id != nullptr && UnicodeString(id) == guid) return node;
    }
    return nullptr;
}

} // namespace

void Tfrm_ifc_view::open_url(const std::wstring& text) {
    // Its question would come up in the middle of an open or a save: the link waits for them.
    if (model_save_held()) {
        run_or_wait_for_open([window = QPointer<Tfrm_ifc_view>(this), text] {
            if (window) window->open_url(text);
        });
        return;
    }
    const Link_Parts parts = split_link(QString::fromStdWString(text));
    const std::wstring object = parts.object.toStdWString();
    if (!current_file_name.empty() && file_name_of(current_file_name) == QFileInfo(parts.path).fileName()) {
        select_by_guid(object);
        return;
    }
    // Checked before the path is made clean, which would turn "//host" into "/host".
    if (!is_local_model_path(parts.path)) {
        show_warning(message_wrong_file);
        return;
    }
    const QString path = QDir::cleanPath(parts.path);
    if (!QFileInfo(path).isFile()) {
        if (current_file_name.empty() &&
            show_warning(message_cant_find_file, to_unicode(path)) == message_result_ok)
            choose_and_open(object);
        else if (!current_file_name.empty())
            show_warning(message_wrong_file);
        return;
    }
    // Whatever is open, the user says whether the file the link names is to be opened.
    const UnicodeString open_now = current_file_name.empty() ? program_texts.get("program.no_model")
                                                             : to_unicode(file_name_of(current_file_name));
    if (show_warning(message_open_other, open_now, to_unicode(QFileInfo(path).fileName())) !=
        message_result_ok)
        return;
    if (open_file(path.toStdWString(), nullptr, true)) select_by_guid(object);
}

void Tfrm_ifc_view::choose_and_open(const std::wstring& object) {
    const std::vector<std::wstring> chosen = choose_model_files(this, "txt_add_filter_ifc", false);
    if (!chosen.empty() && open_file(chosen.front(), nullptr, true)) select_by_guid(object);
}

bool Tfrm_ifc_view::select_by_guid(const std::wstring& guid) {
    QString id = QString::fromStdWString(guid);
    id.replace(QStringLiteral("%24"), QStringLiteral("$"));
    if (id.isEmpty() || !model_) return false;
    const UnicodeString wanted = to_unicode(id);
    IfcRenderer& view = renderer();
    if (Ifc_Tree_Node* node = find_product_by_guid(*model_, wanted)) {
        view.selection.clear_selection();
        main_config->tree = CTT_STRUCTURE;
        view.selection.select_node(node, true, true, false);
        view.apply_view_options();
        view.selection.zoom_to_node(node);
        update_controls();
        view.redraw();
        return true;
    }
    if (layer_trees_) {
        for (Lay_Tree_Node* root :
             {layer_trees_->systems_root, layer_trees_->zones_root, layer_trees_->groups_root}) {
            if (root == nullptr) continue;
            for (Smp_Node* n = root->first_child(); n != nullptr && n != root->next_skip_children();
                 n = n->next()) {
                auto* group = static_cast<Lay_Tree_Node*>(n);
                if (group->tree_node == nullptr) continue;
                const char16_t* gid = group->tree_node->get_global_id();
                if (gid == nullptr || UnicodeString(gid) != wanted) continue;
                view.selection.clear_selection();
                main_config->tree = CTT_GROUPS;
                view.selection.select_node(group->tree_node, true, true, false);
                view.apply_view_options();
                view.selection.zoom_to_node(group->tree_node);
                update_controls();
                view.redraw();
                return true;
            }
        }
    }
    show_warning(message_wrong_guid, wanted);
    return false;
}
