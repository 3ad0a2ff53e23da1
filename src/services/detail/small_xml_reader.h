// A small reader of XML that comes from outside (a web service's answer, a file the
// program wrote): UTF-8 kept as it is, element names without their prefixes, the
// predefined entities and character references decoded, the nesting bounded. Any
// thread. The escaping of texts written into such documents.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace detail {

// One element: its local name, its text, its attributes (local names, decoded
// values) and its children; nil is set by xsi:nil="true".
struct Element {
    std::string name;
    std::string text;
    bool nil = false;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<Element> children;

    const Element* child(const char* local) const {
        for (const Element& e : children)
            if (e.name == local) return &e;
        return nullptr;
    }
    // The value of the attribute of that local name; null when there is none.
    const std::string* attribute(const char* local) const {
        for (const auto& [name, value] : attributes)
            if (name == local) return &value;
        return nullptr;
    }
};

// The document's root element. Throws Exception, its message starting with
// error_prefix, for text that is not one well-formed element or nests deeper than
// max_depth.
Element read_small_xml(std::string_view xml, int max_depth, const std::string& error_prefix);

// Appends text with & < > " escaped.
void append_xml_escaped(std::string& out, std::string_view text);

} // namespace detail
