#include "services/ui/web_link.h"

#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>

namespace {

Link_Opener& opener() {
    static Link_Opener installed;
    return installed;
}

bool open_url(const QUrl& url) {
    return opener() ? opener()(url) : QDesktopServices::openUrl(url);
}

} // namespace

Link_Opener install_link_opener(Link_Opener o) {
    Link_Opener old = std::move(opener());
    opener() = std::move(o);
    return old;
}

bool is_web_link(const QString& address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

bool open_web_link(const QString& address) {
    return is_web_link(address) && open_url(QUrl(address.trimmed(), QUrl::StrictMode));
}

bool open_mail_link(const QString& address) {
    const QString a = address.trimmed();
    if (a.isEmpty() || !a.contains(QLatin1Char('@')) || a.contains(QLatin1Char('?')) ||
        a.contains(QLatin1Char('&')))
        return false;
    return open_url(QUrl(QStringLiteral("mailto:") + a, QUrl::StrictMode));
}

bool open_local_file(const QString& path) {
    return !path.isEmpty() && open_url(QUrl::fromLocalFile(path));
}
