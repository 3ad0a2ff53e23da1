// The files that carry a classification's tree definition from one run to the next: its
// ".cls_def" (how codes split into levels, written and read) and its ".cls_xml" (a standard
// classification's items, copied from a file the user chose, read only), both named by the
// classification's caption in the classification folder. GUI thread (the settings are read).
#pragma once

#include "model/product/ifc_classifications.h"

#include <string>
#include <string_view>

namespace detail {
struct Xml_Element;
}

// The caption as a file name of its own: characters that separate paths or that file names
// cannot hold become "_", a leading dot or blank and runs of dots go, the length is capped at
// whole characters. Empty when nothing usable is left.
std::string safe_classification_file_name(std::u16string_view caption);

// The setting classif_dir (the program's own classification folder when it is empty), "/",
// and the caption as a safe file name; ".cls_def" or ".cls_xml" is appended to it. Empty when
// the caption gives no file name.
std::string classification_file_base(const Ifc_Classification& classification);

// Writes the ".cls_def" of the classification's current definition, replacing only that file
// (a temporary file beside it is renamed over it). False when it could not be written; the
// definition still applies to the open model.
bool write_cls_def(const Ifc_Classification& classification);

// Reads a ".cls_def" into definition: false when the file is missing or not an XML document
// with the root "classif_tree_type"; a missing or non-numeric number ends the reading there,
// keeping what was read before (and false).
bool read_cls_def(const std::string& path, CLASSIF_ROOT_ATTR& definition);

// The classification's ".cls_def" and ".cls_xml" when they exist; the first failure ends it.
// Installed as the reader of every classification built from a model file.
void read_classification_definitions(Ifc_Classification& classification);

// "Name - EditionVersion - yyyy-mm-dd" of a standard file's "System"; throws
// detail::Small_Xml_Error when its "EditionDate" lacks a part or holds one that is no number.
std::u16string cls_xml_system_caption(const detail::Xml_Element& system);

// The "System" of a standard file's document, or null.
const detail::Xml_Element* cls_xml_system(const detail::Xml_Element& root);

// Clears items and reads every item of the system, sub-items with their parent IDs.
void read_cls_xml_items(const detail::Xml_Element& system, Classification_Items& items);

// Reads the standard file's items when its "System" is there and its caption is readable;
// true then. Malformed files give false and leave items empty.
bool read_cls_xml(const std::string& path, Classification_Items& items);
