// What the revision list window changes in the model: a file's project name as the user gives it,
// and files and revisions taken out of the model with everything they brought. No Qt here.
// GUI thread.
#pragma once

#include "platform/unicode_string.h"

#include <vector>

class Ifc_File_Node;
class Ifc_Tree;
class Ifc_Undo_Redo;

// Stores the name as the file's user name and shows it as the "Name" of the project node's
// " Element Specific" set and as the "Project" of the " Location" set of every node below the
// project; the project entity's own Name stays. False when the text did not change.
bool rename_file_project(Ifc_Tree& model, Ifc_File_Node& file, const UnicodeString& name);

// Whether a row may be deleted: the list holds more than one record and the row is a file
// without revisions or the latest revision of its file.
bool can_delete_record(const Ifc_Tree& model, const Ifc_File_Node& record);

// Deletes a file without revisions: its model root with every entity of its STEP id range, then
// its record. False, and nothing done, for a file with revisions.
bool delete_file(Ifc_Tree& model, Ifc_File_Node& file);

// Deletes the latest revision of a file: products it deleted come back, the older versions of
// products it changed lose their change marks, and its model root goes with its STEP id range and
// its record. False, and nothing done, for anything else.
bool delete_latest_revision(Ifc_Tree& model, Ifc_File_Node& revision);

// Deletes the checked records (from the first down): the undo history is cleared first; files
// with revisions are left. The number deleted.
int delete_checked_records(Ifc_Tree& model, const std::vector<Ifc_File_Node*>& checked,
                           Ifc_Undo_Redo* history);
