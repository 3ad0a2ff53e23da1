// Whether a file below a folder may be trusted to run inside this program (a
// plug-in): the folder, every sub-folder on the way and the file are looked at
// with lstat before anything of them is opened. Each must be writable by its owner
// only and owned by the user running the program or by root; a symbolic link on
// the way must lead to a place inside the folder, whose every part then holds the
// same rules.
#pragma once

#include "platform/unicode_string.h"

enum class Owned_Path_Check {
    safe,
    missing,            // the folder or the file is not there
    writable_by_others, // writable by its group or by everyone
    foreign_owner,      // owned by another user than this one or root
    leads_outside,      // a symbolic link whose target lies outside the folder
};

// Checks folder and folder/relative (relative: "x.so" or "x/x.so"). offender
// receives the path that failed the check.
Owned_Path_Check check_owned_path(const UnicodeString& folder, const UnicodeString& relative,
                                  UnicodeString* offender = nullptr);
