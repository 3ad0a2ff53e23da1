/*
 * Decides what becomes of a link in a grid cell and passes accepted ones to the desktop.
 * open_cell_link takes the decision: web links go straight on, mailto links are first cut down to
 * addresses, subject and body, runnable local files are refused, and the rest needs a yes from the
 * ask callback. The functions share no state.
 */
#include "controls/grid_links.h"

#include "platform/forms/qt_strings.h"
#include "platform/processes.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtCore/QUrl>

bool is_safe_link(const QString& link) {
    const QString text = link.trimmed();
    for (const char* scheme : {"http://", "https://"})
        if (text.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            return text.size() > static_cast<qsizetype>(qstrlen(scheme));
    return false;
}

namespace {

constexpr char mailto_scheme[] = "mailto:";

// Everything but the unreserved characters (and '@' between the parts of an address).
QString encoded(const QString& text, const char* kept = "") {
    return QString::fromLatin1(QUrl::toPercentEncoding(text, kept));
}

QString decoded(QStringView text) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
}

} // namespace

QString mail_link_of_address(const QString& text) {
    const QString trimmed = text.trimmed();
    // Without a question mark indexOf gives -1, and left(-1) returns the whole text.
    const QString address = trimmed.left(trimmed.indexOf(u'?'));
    if (!address.contains(u'@')) return {};
    return QLatin1String(mailto_scheme) + encoded(address, "@");
}

QString reduced_mailto_link(const QString& link) {
    const QString text = link.trimmed();
    if (!text.startsWith(QLatin1String(mailto_scheme), Qt::CaseInsensitive)) return {};
    const QStringView rest = QStringView(text).mid(qstrlen(mailto_scheme));
    const qsizetype question = rest.indexOf(u'?');
    // Decoding before encoding keeps an escape such as "%20" from turning into "%2520". The comma
    // is kept because it separates addresses.
    QString out = QLatin1String(mailto_scheme) + encoded(decoded(rest.left(question)), "@,");
    if (question < 0) return out;
    QStringList kept;
    bool subject = false, body = false;
    for (const QStringView field : rest.mid(question + 1).split(u'&')) {
        const qsizetype equals = field.indexOf(u'=');
        if (equals <= 0) continue;
        const QString name = field.left(equals).toString().toLower();
        // For any other name this refers to body, but the next line skips such a field before the
        // flag is written.
        bool& seen = name == u"subject" ? subject : body;
        if ((name != u"subject" && name != u"body") || seen) continue;
        seen = true;
        kept.push_back(name + u'=' + encoded(decoded(field.mid(equals + 1))));
    }
    if (!kept.isEmpty()) out += u'?' + kept.join(u'&');
    return out;
}

bool is_runnable_local_file(const QString& link) {
    QString path = link.trimmed();
    if (path.startsWith(u"file:", Qt::CaseInsensitive)) path = QUrl(path).toLocalFile();
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    if (!info.exists()) return false;
    // Directories usually carry the execute permission too, hence the test for a file.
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
    QString text = link.trimmed();
    if (text.isEmpty()) return Link_Open_Result::declined;
    // From here on the reduced link replaces the original, so the user is asked about exactly the
    // text that is opened.
    if (text.startsWith(QLatin1String(mailto_scheme), Qt::CaseInsensitive)) text = reduced_mailto_link(text);
    if (!is_safe_link(text)) {
        // Tested before asking, so a yes cannot start a program. A missing callback counts as a
        // no.
        if (is_runnable_local_file(text)) return Link_Open_Result::refused;
        if (!ask || !ask(text)) return Link_Open_Result::declined;
    }
    return open_in_shell(to_unicode(text)) ? Link_Open_Result::opened : Link_Open_Result::failed;
}
