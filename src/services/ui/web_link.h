// Addresses that came from outside (the version service, the plug-in store, a
// plug-in's own record) leave the program only as web addresses, through the
// desktop's URL handler; mail addresses and local files have calls of their own.
#pragma once

#include <QtCore/QString>

#include <functional>

class QUrl;

// Whether address is an http or https address with a host.
bool is_web_link(const QString& address);
// Opens address when it is an http or https address with a host; false otherwise
// (nothing is opened).
bool open_web_link(const QString& address);
// Opens a new mail to address (no '?' or '&': nothing but the address is passed).
bool open_mail_link(const QString& address);
// Opens a local file with the desktop's program for it.
bool open_local_file(const QString& path);

// What hands a checked address to the desktop (QDesktopServices::openUrl unless one
// is installed); returns the one it replaces. Tests install a recorder. GUI thread.
using Link_Opener = std::function<bool(const QUrl& url)>;
Link_Opener install_link_opener(Link_Opener opener);
