// Captions of entity types for trees and panels: the translated text of the
// entity name, shortened for display.
#pragma once

#include "platform/unicode_string.h"

// A caption shortened for display. Only a caption that begins with "Ifc" is
// changed: "Ifc" and a following "Rel" are dropped and a blank goes before every
// upper-case letter followed by a lower-case one (IfcWallStandardCase gives
// Wall Standard Case); a translated caption is returned as it is.
UnicodeString shorten_type_caption(const UnicodeString& caption);
