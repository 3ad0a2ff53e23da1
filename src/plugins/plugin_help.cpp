// The plug-ins' own help files in the program's help menu: one entry per plug-in
// whose data folder holds "help_<language>.*", "help.*" or "help_en.*" (first
// document found), opened by the desktop's handler for the file.
#include "plugins/plugin_help.h"

#include "app/Ifc_view_3d.h"
#include "core/Localization.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"
#include "plugins/Ifc_plugin.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QMenu>

namespace plugin {

namespace {

// What the desktop opens as a document: never a program, a script or a
// desktop entry, which its handler would run.
bool is_help_document(const QFileInfo& file) {
    const QString suffix = file.suffix().toLower();
    for (const char* allowed : {"pdf", "html", "htm", "txt", "md"})
        if (suffix == QLatin1String(allowed)) return true;
    return false;
}

} // namespace

QString find_help_file(const QString& data_folder, const QString& language) {
    const QDir folder(data_folder);
    if (data_folder.isEmpty() || !folder.exists()) return {};
    const QString root = folder.canonicalPath();
    if (root.isEmpty()) return {};
    for (const QString& pattern : {QStringLiteral("help_") + language + QStringLiteral(".*"),
                                   QStringLiteral("help.*"), QStringLiteral("help_en.*")}) {
        for (const QString& name : folder.entryList({pattern}, QDir::Files, QDir::Name)) {
            // Where the file really lies (a link resolved): inside the data folder, or not at all.
            const QFileInfo file(folder.filePath(name));
            const QString real = file.canonicalFilePath();
            if (!is_help_document(file) || real.isEmpty() || !QFileInfo(real).isFile() ||
                !real.startsWith(root + QLatin1Char('/')) || !is_help_document(QFileInfo(real)))
                continue;
            return real;
        }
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
