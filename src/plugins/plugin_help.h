// The plug-ins' help files in the program's help menu.
#pragma once

#include <QtCore/QString>

namespace plugin {

class PluginContainer;

// The help file of a plug-in's data folder for the language: "help_<language>.*",
// else "help.*", else "help_en.*", of these only documents (.pdf, .html, .htm,
// .txt, .md) that lie inside the folder once links are resolved; the resolved
// path, empty when there is none. The plug-in manager and the help menu both use it.
QString find_help_file(const QString& data_folder, const QString& language);
// One entry of the help menu (btn_help2) per loaded plug-in with a help file.
void add_plugin_help_items(PluginContainer& container);

} // namespace plugin
