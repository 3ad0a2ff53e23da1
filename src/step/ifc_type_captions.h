// Captions of entity types for trees and panels: the translated text of the
// entity name, shortened for display.
#pragma once

#include "platform/unicode_string.h"

// The language text (program_texts) whose key is the entity name of a type
// code; a type without a translation shows its name; empty for a code outside
// the table. GUI thread: a missing key is entered into the text table.
UnicodeString ifc_type_caption(int code);

// The caption of a type code shortened for display (below).
UnicodeString ifc_type_display_name(int code);

// A caption shortened for display. Only a caption that begins with "Ifc" is
// changed: "Ifc" and a following "Rel" are dropped and a blank goes before every
// upper-case letter followed by a lower-case one (IfcWallStandardCase gives
// Wall Standard Case); a translated caption is returned as it is.
UnicodeString shorten_type_caption(const UnicodeString& caption);
