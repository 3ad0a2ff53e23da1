// The folder a save or an export proposes and the one it accepts: a file is written only where a
// new file can be made (the model's own folder is often a sample folder or a read-only share), and
// a chosen folder that takes none is told before anything is written, with the dialog again.
#pragma once

#include "platform/unicode_string.h"

#include <QtCore/QString>

#include <functional>

// Whether a new file can be made in the folder: one is made and removed again, as a save makes its
// own (the folder's modes alone do not tell: a read-only mount, an immutable folder, the owner).
bool folder_takes_files(const QString& folder);

// Whether the folder's modes leave out writing for everyone: its owner made it read-only (a shared
// sample folder), also where this process could write there all the same (root).
bool folder_marked_read_only(const QString& folder);

// Whether a save proposes the folder: it takes files and is not marked read-only.
bool folder_offered_for_saves(const QString& folder);

// Where a save goes when the model's own folder is not offered: the user's documents folder, else
// the home folder; empty when neither takes files.
QString writable_folder_for_saves();

// The path in its own folder when that is offered for saves, else its name in the folder for saves
// (the path as it stands when no folder is offered).
UnicodeString in_a_writable_folder(const UnicodeString& path);

struct Save_Path_Choice {
    UnicodeString path; // empty: the dialog was cancelled, or the same refused path came back
    bool refused_again = false;
};

// The dialog (ask, given the proposed path) until it names a path whose folder takes files: the
// first proposal is `proposed` in a folder that takes files; a chosen folder that takes none is
// told (tell_refused, given the folder) and the dialog comes again with the name in a folder that
// does. The same refused path chosen twice ends the choice with refused_again. A chosen folder
// that does not exist is left for the write to report.
Save_Path_Choice
choose_path_in_writable_folder(const UnicodeString& proposed,
                               const std::function<UnicodeString(const UnicodeString&)>& ask,
                               const std::function<void(const UnicodeString&)>& tell_refused);
