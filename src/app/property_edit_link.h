// What the property grid's edit commands ask of the plug-ins. The window never changes a
// property itself: it forms the asked edit and hands it to the plug-ins that answer
// property changes (the plug-in host implements this, see plugin_link.h).
#pragma once

#include <cstdint>

class Ifc_Node;
class Ifc_Tree_Node;

// One edit asked for on a row of the property grid. The texts are the caller's and live
// until property_edit_asked returns.
struct Property_Edit_Request {
    // 0 edit, 1 add a set, 2 add a property, 3 delete.
    std::int32_t action = 0;
    Ifc_Tree_Node* row = nullptr;
    // The IFC type name of the row's entity.
    const char* entity_type = nullptr;
    // The property set the row is or belongs to (its GlobalId and Name; null when none), and
    // whether the row is the set itself.
    const char16_t* set_global_id = nullptr;
    const char16_t* set_name = nullptr;
    bool is_set = false;
    // The object id of the object the grid shows (the project's when none).
    std::uint64_t object_id = 0;
    // The row's value as form_property_value forms it; the text only for text values
    // (value_type 0), the number for the others.
    const char16_t* name = nullptr;
    const char16_t* description = nullptr;
    std::int32_t value_type = 0;
    const char16_t* text = nullptr;
    double number = 0;
    const char* unit = nullptr;
};

// The plug-ins' side of property edits, as the window calls it (GUI thread).
class Property_Edit_Link {
public:
    virtual ~Property_Edit_Link() = default;
    // Whether a loaded plug-in answers property edits.
    virtual bool handles_property_edits() const { return false; }
    // The value the plug-ins are given for a property row's entity; false when it has none.
    // The text is the entity's own.
    virtual bool form_property_value(const Ifc_Node* entity, std::int32_t& type, const char16_t*& text,
                                     double& number) const {
        (void)entity, (void)type, (void)text, (void)number;
        return false;
    }
    // Hands the edit to every plug-in that answers property edits.
    virtual void property_edit_asked(const Property_Edit_Request& request) { (void)request; }
};
