/*
 * Finds a folder that takes a new file by making a probe file there, and repeats the save dialog
 * until its answer can be used. choose_path_in_writable_folder gets its proposals from
 * in_a_writable_folder, which falls back on writable_folder_for_saves. Proposals also pass over
 * folders marked read-only, while an existing folder the user chose has only to pass the probe.
 */
#include "controls/save_folders.h"

#include "platform/folders.h"
#include "platform/forms/qt_strings.h"
#include "platform/replaced_files.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

bool folder_takes_files(const QString& folder) {
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return false;
    const UnicodeString probe =
        unique_temp_file_name(to_unicode(folder), UnicodeString(u".tmp"), UnicodeString(u"tessaline"));
    if (probe.is_empty()) return false;
    remove_file(probe);
    return true;
}

bool folder_marked_read_only(const QString& folder) {
    const QFileInfo info(folder);
    if (!info.isDir()) return false;
    // A single write bit is enough to count as writable: mode 0555 is marked read-only, 0755 is
    // not.
    return (info.permissions() &
            (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther)) == 0;
}

bool folder_offered_for_saves(const QString& folder) {
    // A folder marked read-only is not tried: the try would leave a file's trace in it.
    return !folder_marked_read_only(folder) && folder_takes_files(folder);
}

QString writable_folder_for_saves() {
    for (const QString& folder :
         {QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), QDir::homePath()})
        if (folder_offered_for_saves(folder)) return folder;
    return QString();
}

UnicodeString in_a_writable_folder(const UnicodeString& path) {
    const QFileInfo info(to_qstring(path));
    if (folder_offered_for_saves(info.absolutePath())) return path;
    const QString folder = writable_folder_for_saves();
    // Only the file name is carried over: "/ro/a.txt" with the folder "/home/u" becomes
    // "/home/u/a.txt".
    return folder.isEmpty() ? path : to_unicode(QDir(folder).filePath(info.fileName()));
}

Save_Path_Choice
choose_path_in_writable_folder(const UnicodeString& proposed,
                               const std::function<UnicodeString(const UnicodeString&)>& ask,
                               const std::function<void(const UnicodeString&)>& tell_refused) {
    Save_Path_Choice choice;
    UnicodeString offered = in_a_writable_folder(proposed);
    for (UnicodeString refused;;) {
        const UnicodeString chosen = ask(offered);
        if (chosen.is_empty()) return choice;
        // refused starts empty and an empty answer has already returned, so the first round never
        // matches. Just the latest refusal is remembered: choosing A, B, then A again keeps
        // asking.
        if (chosen == refused) {
            choice.refused_again = true;
            return choice;
        }
        const QString folder = QFileInfo(to_qstring(chosen)).absolutePath();
        if (!QFileInfo(folder).isDir() || folder_takes_files(folder)) {
            choice.path = chosen;
            return choice;
        }
        if (tell_refused) tell_refused(to_unicode(folder));
        refused = chosen;
        offered = in_a_writable_folder(chosen);
    }
}
