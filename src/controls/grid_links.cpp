#include "controls/grid_links.h"

#include "platform/forms/qt_strings.h"
#include "platform/processes.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtCore/QUrl>

bool is_safe_link(const QString& link) {
    const QString text = link.trimmed();
    for (const char* scheme : {"http://", "https://", "mailto:"})
        if (text.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            return text.size() > static_cast<qsizetype>(qstrlen(scheme));
    return false;
}

bool is_runnable_local_file(const QString& link) {
    QString path = link.trimmed();
    if (path.startsWith(u"file:", Qt::CaseInsensitive)) path = QUrl(path).toLocalFile();
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    if (!info.exists()) return false;
    if (info.isFile() && info.isExecutable()) return true;
    // What the desktop's handler would run rather than show: desktop entries,
    // scripts, programs and libraries of this or another system, Java archives.
    const QString suffix = info.suffix().toLower();
    if (suffix == u"desktop" || suffix == u"sh") return true;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    for (const char* runnable :
         {"application/x-desktop", "application/x-shellscript", "application/x-executable",
          "application/x-sharedlib", "application/x-pie-executable", "application/x-ms-dos-executable",
          "application/x-msdownload", "application/x-msi", "application/x-ms-shortcut",
          "application/java-archive", "application/x-java-archive", "application/x-java-jnlp-file",
          "application/vnd.appimage", "application/x-iso9660-appimage", "application/x-flatpak"})
        if (type.inherits(QLatin1String(runnable))) return true;
    return false;
}

Link_Open_Result open_cell_link(const QString& link, const std::function<bool(const QString&)>& ask) {
    const QString text = link.trimmed();
    if (text.isEmpty()) return Link_Open_Result::declined;
    if (!is_safe_link(text)) {
        if (is_runnable_local_file(text)) return Link_Open_Result::refused;
        if (!ask || !ask(text)) return Link_Open_Result::declined;
    }
    return open_in_shell(to_unicode(text)) ? Link_Open_Result::opened : Link_Open_Result::failed;
}
