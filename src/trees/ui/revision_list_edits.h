// What the revision list window changes in the model: a file's project name as the user gives it,
// and files and revisions taken out of the model with everything they brought. No Qt here.
// GUI thread.
#pragma once

#include "platform/unicode_string.h"

#include <vector>

class Ifc_File_Node;
class Ifc_Tree;
class KV_Undo_Redo;

// Stores the name as the file's user name and shows it as the "Name" of the project node's
// " Element Specific" set and as the "Project" of the " Location" set of every node below the
// project; the project entity's own Name stays. False when the text did not change.
bool rename_file_project(Ifc_Tree& model, Ifc_File_Node& file, const UnicodeString& name);

// Whether a row may be deleted: the list holds more than one record and the row is not a file
// that has revisions.
bool can_delete_record(const Ifc_Tree& model, const Ifc_File_Node& record);

// Deletes a file without revisions: its model root with every entity of its STEP id range, then
// its record. False, and nothing done, for a file with revisions.
bool delete_file(Ifc_Tree& model, Ifc_File_Node& file);

// Deletes revision c of a file, any of them. What it deleted and the next revision brought
// back unchanged persists; what it added or changed and the next revision kept moves there (the
// next revision then adds or changes it); the versions before and after it are linked to each
// other and lose their marks when they are equal; without a next revision its deletions and
// changes are undone. Its model root goes with its STEP id range and its record, and the later
// revisions, their products' revision numbers and deletion revisions move down by one. False,
// and nothing done, for a record that is no revision.
bool delete_revision(Ifc_Tree& model, Ifc_File_Node& revision);

// Deletes the checked records (from the first down): the undo history is cleared first; files
// with revisions are left. The number deleted.
int delete_checked_records(Ifc_Tree& model, const std::vector<Ifc_File_Node*>& checked,
                           KV_Undo_Redo* history);
