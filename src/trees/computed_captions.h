// What the panels show for the names of the property sets the program computes (" Location",
// " Element Specific" ...), for the names of their rows and for the values of the changes' rows:
// texts of the loaded language. The names stay stored in English: caches, projects, exports,
// plug-ins and the lookups by name read them.
#pragma once

#include "platform/unicode_string.h"

class Ifc_Tree_Node;

// The shown name of a computed set or of one of its computed rows, in the loaded language (the
// English text where the language has none); empty for any other node, which shows its own name.
// Any thread that may read the node; the text table is read under its lock.
UnicodeString computed_caption(const Ifc_Tree_Node& node);
// The shown value of a row of the changes set ("old", "added" ...); empty for any other row.
UnicodeString computed_value_caption(const Ifc_Tree_Node& node);
