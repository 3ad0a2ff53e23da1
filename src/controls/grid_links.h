// Opening an address found in a grid cell. Cell texts come from models made by
// others, so only web and mail addresses open without asking, and a local file
// that could run as a program is never handed to the desktop.
#pragma once

#include <QtCore/QString>

#include <functional>

enum class Link_Open_Result { opened, declined, refused, failed };

// True for an address that opens without asking: http, https or mailto.
bool is_safe_link(const QString& link);
// True when link names a local file that could run as a program (executable,
// or a desktop entry that starts one).
bool is_runnable_local_file(const QString& link);
// Opens link with the desktop's default handler. A safe link opens at once; a
// runnable local file is refused; anything else opens only when ask(link)
// agrees. failed when the handler could not be started.
Link_Open_Result open_cell_link(const QString& link, const std::function<bool(const QString&)>& ask);
