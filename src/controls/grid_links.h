// Opening an address found in a grid cell. Cell texts come from models made by
// others, so only web and mail addresses open without asking, and a local file
// that could run as a program is never handed to the desktop.
#pragma once

#include <QtCore/QString>

#include <functional>

enum class Link_Open_Result { opened, declined, refused, failed };

// True for an address that opens without asking: http or https. A mailto: link
// carries headers of its writer's choosing and asks first, as other schemes do.
bool is_safe_link(const QString& link);
// The mail link of a cell text that is a mail address: "mailto:" and the address
// part (up to any '?'), percent-encoded; every query is dropped, so that a text
// "x@y.example?attach=/etc/passwd" names no attachment. Empty without an '@'.
QString mail_link_of_address(const QString& text);
// A mailto: link with at most its subject and body kept (both percent-encoded
// again), every other header (attach, cc, bcc, to, ...) dropped.
QString reduced_mailto_link(const QString& link);
// True when link names a local file that could run as a program (executable,
// or a desktop entry that starts one).
bool is_runnable_local_file(const QString& link);
// Opens link with the desktop's default handler. A safe link opens at once; a
// runnable local file is refused; anything else opens only when ask(link)
// agrees, a mailto: link reduced first (ask sees what opens). failed when the
// handler could not be started.
Link_Open_Result open_cell_link(const QString& link, const std::function<bool(const QString&)>& ask);
