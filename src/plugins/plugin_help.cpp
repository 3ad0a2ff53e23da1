// The plug-ins' own help files in the program's help menu: one entry per plug-in
// whose data folder holds "help_<language>.*", "help.*" or "help_en.*" (first
// found), opened by the desktop's handler for the file.
#include "plugins/plugin_help.h"

#include "app/Ifc_view_3d.h"
#include "core/Localization.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"
#include "plugins/Ifc_plugin.h"

#include <QtCore/QDir>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QMenu>

namespace plugin {

QString find_help_file(const QString& data_folder, const QString& language) {
    const QDir folder(data_folder);
    if (data_folder.isEmpty() || !folder.exists()) return {};
    for (const QString& pattern : {QStringLiteral("help_") + language + QStringLiteral(".*"),
                                   QStringLiteral("help.*"), QStringLiteral("help_en.*")}) {
        const QStringList found = folder.entryList({pattern}, QDir::Files, QDir::Name);
        if (!found.isEmpty()) return folder.filePath(found.front());
    }
    return {};
}

void add_plugin_help_items(PluginContainer& container) {
    Tfrm_ifc_view* window = container.main_window();
    if (window == nullptr || window->manager == nullptr) return;
    Bar_Item* help = window->find_item(QStringLiteral("btn_help2"));
    QMenu* menu = help != nullptr ? help->DropDownMenu() : nullptr;
    if (menu == nullptr) return;
    const QString language = to_qstring(program_texts.get(".language.id"));
    for (PluginInfo& info : container.plugin_infos) {
        const QString path = find_help_file(to_qstring(info.data_folder), language);
        if (path.isEmpty()) continue;
        info.help_file = to_unicode(path);
        Bar_Item* entry =
            window->manager->add(QString(), to_qstring(program_texts.get("plugin")) + QStringLiteral(" - ") +
                                                to_qstring(info.display_name));
        entry->setToolTip(path);
        QObject::connect(entry, &QAction::triggered, entry,
                         [path] { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
        if (menu->actions().size() == 2) menu->addSeparator();
        menu->addAction(entry);
    }
}

} // namespace plugin
