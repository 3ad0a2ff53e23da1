// Reads the property elements of a settings object element into an object
// through its published property list.
#pragma once

class KV_persistent;
class Xml_Tree_Node;

namespace detail {

// Properties the object does not publish, and values of the wrong type or out of
// range, are skipped; every other property is read.
void read_properties(const Xml_Tree_Node& element, KV_persistent& object);

} // namespace detail
