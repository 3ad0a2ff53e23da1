#include "trees/computed_captions.h"

#include "core/Localization.h"
#include "model/product/ifc_property_sets.h"
#include "model/product/ifc_tree_node.h"
#include "model/registry/ifc_attribute_rows.h"

#include <cstring>
#include <string>

namespace {

// A stored English text and the key of its shown one.
struct Caption_Key {
    const char16_t* stored;
    const char* key;
};

// The sets the program makes, with their leading blank. The rows of the element's own
// attributes and of a profile are named by IFC attributes, which stay as IFC names them.
constexpr Caption_Key set_keys[] = {
    {u" Element Specific", "computed.Element_Specific"},
    {u" Profile", "computed.Profile"},
    {u" Location", "computed.Location"},
    {u" Geometry", "computed.Geometry"},
    {u" Dimensions", "computed.Dimensions"},
    {u" Changes", "computed.Changes"},
    {u" Membership", "computed.Membership"},
};
// Sets whose rows the program names.
constexpr const char16_t* sets_with_named_rows[] = {u" Location", u" Geometry", u" Dimensions", u" Changes",
                                                    u" Membership"};

constexpr Caption_Key row_keys[] = {
    {u"Project", "computed.Project"},
    {u"Building", "computed.Building"},
    {u"Storey", "computed.Storey"},
    {u"Top Elevation", "computed.Top_Elevation"},
    {u"Bottom Elevation", "computed.Bottom_Elevation"},
    {u"Global Top Elevation", "computed.Global_Top_Elevation"},
    {u"Global Bottom Elevation", "computed.Global_Bottom_Elevation"},
    {u"Has Own Geometry", "computed.Has_Own_Geometry"},
    {u"Children Have Geometry", "computed.Children_Have_Geometry"},
    {u"Global X", "computed.Global_X"},
    {u"Global Y", "computed.Global_Y"},
    {u"Global Z", "computed.Global_Z"},
    {u"File Global X", "computed.File_Global_X"},
    {u"File Global Y", "computed.File_Global_Y"},
    {u"File Global Z", "computed.File_Global_Z"},
    {u"Bounding Box Length", "computed.Bounding_Box_Length"},
    {u"Bounding Box Width", "computed.Bounding_Box_Width"},
    {u"Bounding Box Height", "computed.Bounding_Box_Height"},
    {u"Area max", "computed.Area_max"},
    {u"Area max-1", "computed.Area_max_1"},
    {u"Thickness", "computed.Thickness"},
    {u"Area total", "computed.Area_total"},
    {u"Volume", "computed.Volume"},
    {u"Revision", "computed.Revision"},
    {u"Type", "computed.Type"},
    {u"System", "computed.System"},
    {u"Group", "computed.Group"},
    {u"Zone", "computed.Zone"},
    {u"Layer", "computed.Layer"},
};

constexpr Caption_Key change_value_keys[] = {
    {u"old", "computed.old"},           {u"new", "computed.new"},
    {u"deleted", "computed.deleted"},   {u"added", "computed.added"},
    {u"geometry", "computed.geometry"}, {u"property", "computed.property"},
    {u"material", "computed.material"},
};

bool same_text(const char16_t* a, const char16_t* b) {
    return a != nullptr && b != nullptr &&
           std::char_traits<char16_t>::compare(a, b, std::char_traits<char16_t>::length(b) + 1) == 0;
}

template <std::size_t N> const Caption_Key* find_key(const Caption_Key (&keys)[N], const char16_t* stored) {
    for (const Caption_Key& k : keys)
        if (same_text(stored, k.stored)) return &k;
    return nullptr;
}

// The language's text, or the English one while the table lacks the key (asked first: a missing
// key asked for would enter the table as its own text).
UnicodeString shown_text(const Caption_Key& k) {
    if (program_texts.contains(k.key))
        if (const UnicodeString& t = program_texts.get(k.key); !t.is_empty()) return t;
    return UnicodeString(k.stored).trim();
}

// A set of the program's own: one of its names on a set it made (a file's set of the same name
// has the kind of the file's sets and the type of a property set).
bool is_computed_set(const Ifc_Tree_Node& node) {
    if (!node.is_property_set_definition() || find_key(set_keys, node.get_name()) == nullptr) return false;
    return node.type_code == element_specific_group_type ||
           node.property_set_kind() != property_set_from_file;
}

const Ifc_Tree_Node* set_with_named_rows(const Ifc_Tree_Node& row) {
    const auto* set = dynamic_cast<const Ifc_Tree_Node*>(row.parent());
    if (set == nullptr || !is_computed_set(*set)) return nullptr;
    for (const char16_t* name : sets_with_named_rows)
        if (same_text(set->get_name(), name)) return set;
    return nullptr;
}

} // namespace

UnicodeString computed_caption(const Ifc_Tree_Node& node) {
    if (node.is_property_set_definition()) {
        if (!is_computed_set(node)) return {};
        return shown_text(*find_key(set_keys, node.get_name()));
    }
    if (node.type_code != attribute_row_type || set_with_named_rows(node) == nullptr) return {};
    const Caption_Key* k = find_key(row_keys, node.get_name());
    return k != nullptr ? shown_text(*k) : UnicodeString();
}

UnicodeString computed_value_caption(const Ifc_Tree_Node& node) {
    if (node.type_code != attribute_row_type) return {};
    const Ifc_Tree_Node* set = set_with_named_rows(node);
    if (set == nullptr || !same_text(set->get_name(), u" Changes")) return {};
    UnicodeString value;
    node.get_display_text(value);
    const Caption_Key* k = find_key(change_value_keys, value.c_str());
    return k != nullptr ? shown_text(*k) : UnicodeString();
}
