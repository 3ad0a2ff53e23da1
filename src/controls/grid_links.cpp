#include "controls/grid_links.h"

#include "platform/forms/qt_strings.h"
#include "platform/processes.h"

#include <QtCore/QFileInfo>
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
    // A desktop entry or a script is run by the desktop's handler, not shown.
    const QString suffix = info.suffix().toLower();
    return (info.isFile() && info.isExecutable()) || suffix == u"desktop" || suffix == u"sh";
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
