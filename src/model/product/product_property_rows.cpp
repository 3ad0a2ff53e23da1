// Property-panel rows of objects, products, elements, buildings, storeys, sites and the element
// classes with attributes of their own. A null target node makes the entity's " Element Specific"
// group; every class adds its base's rows first.
#include "model/core/ifc_addresses.h"
#include "model/core/ifc_profiles.h"
#include "model/geometry/ifc_actors_documents.h"
#include "model/geometry/ifc_representations.h"
#include "model/geometry/ifc_voxels_geoscience.h"
#include "model/product/ifc_electric_distribution_point.h"
#include "model/product/ifc_elements.h"
#include "model/product/ifc_materials.h"
#include "model/product/ifc_product_representation.h"
#include "model/product/ifc_spatial.h"
#include "model/product/ifc_tree_node.h"
#include "model/product/ifc_value.h"
#include "model/registry/generated/ifc_built_element_classes.h"
#include "model/registry/ifc_attribute_rows.h"

#include "platform/unicode_string.h"
#include "step/generated/ifc_entity_types.h"
#include "step/ifc_type_registry.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>

namespace {

Ifc_Tree_Node* group_of(Ifc_Object* entity, Ifc_Tree_Node* node) {
    return node != nullptr ? node : add_element_specific_node(entity);
}

std::optional<double> optional_of(const Optional_Number& number) {
    if (number.set == 0) return std::nullopt;
    return number.value;
}

std::optional<int32_t> optional_of(const Optional_Integer& number) {
    if (!number.set) return std::nullopt;
    return number.value;
}

// A door and a window show the same rows: the overall size, then how the leaves or sashes
// are arranged and, for an arrangement of the user's own, its name.
void add_door_window_rows(Ifc_Tree_Node* node, const Optional_Number& height, const Optional_Number& width,
                          const char16_t* arrangement_caption, int16_t arrangement,
                          const char16_t* user_defined_caption, Pooled_Text user_defined) {
    add_optional_length_row(node, u"OverallHeight", optional_of(height));
    add_optional_length_row(node, u"OverallWidth", optional_of(width));
    add_enum_row(node, arrangement_caption, arrangement);
    add_nonempty_text_row(node, user_defined_caption, user_defined);
}

} // namespace

// ---------------------------------------------------------------- object and product

Ifc_Tree_Node* Ifc_Object::add_object_rows(Ifc_Tree_Node* node) {
    node = group_of(this, node);
    add_nonempty_text_row(node, u"Guid", GlobalId);
    add_nonempty_text_row(node, u"Name", name);
    add_nonempty_text_row(node, u"Description", description);
    add_ansi_text_row(node, u"IfcEntity", std::string(ifc_type_name(type_code)).c_str());
    return add_nonempty_text_row(node, u"ObjectType", ObjectType);
}

void Ifc_Object::fill_property_panel(Ifc_Tree_Node* node) {
    add_object_rows(node);
}

// The ids the " Profile" sets of the product's items take: a set and a row for each parameter.
uint32_t Ifc_Product::profile_set_ids(uint32_t* tabled) const {
    uint64_t ids = 0;
    uint64_t rows_end = 0;
    if (Representation != nullptr)
        for (Ifc_Representation* representation : Representation->shapes) {
            if (representation == nullptr) continue;
            for (Ifc_Representation_Item* item : representation->Items) {
                Ifc_Profile_Def* profile = item != nullptr ? item->get_swept_profile() : nullptr;
                if (profile == nullptr) continue;
                Ifc_Parameter_Map parameters;
                profile->get_parameters(parameters);
                ids += 1 + parameters.size();
                if (!parameters.empty()) rows_end = ids;
            }
        }
    if (tabled != nullptr) *tabled = static_cast<uint32_t>(std::min<uint64_t>(rows_end, UINT32_MAX));
    return ids <= UINT32_MAX ? static_cast<uint32_t>(ids) : UINT32_MAX;
}

void Ifc_Product::fill_property_panel(Ifc_Tree_Node* node) {
    Ifc_Object::fill_property_panel(group_of(this, node));
    if (Representation == nullptr) return;
    // A shape of many mapped items gives every place a set of its own, some 430 bytes each, and
    // few are ever read: under a sink they are left to be made when their holder is first read.
    if (Left_Sets_Sink* sink = left_sets_sink(); sink != nullptr) {
        Ifc_Tree_Node* holder = get_tree_node();
        uint32_t tabled = 0;
        const uint32_t ids = holder != nullptr ? profile_set_ids(&tabled) : UINT32_MAX;
        uint32_t first = 0;
        if (ids == 0) return;
        if (ids != UINT32_MAX && take_left_row_ids(ids, tabled, first)) {
            holder->set_children_hidden(true);
            sink->leave(*this, holder, first, ids, false);
            return;
        }
    }
    for (Ifc_Representation* representation : Representation->shapes) {
        if (representation == nullptr) continue;
        for (Ifc_Representation_Item* item : representation->Items) {
            Ifc_Profile_Def* profile = item != nullptr ? item->get_swept_profile() : nullptr;
            if (profile == nullptr) continue;
            Ifc_Tree_Node* set = add_attribute_set_node(this, u" Profile");
            Ifc_Parameter_Map parameters;
            profile->get_parameters(parameters);
            for (const auto& [key, value] : parameters)
                add_value_row(set, UnicodeString::from_utf8(key).c_str(), value, nullptr);
        }
    }
}

// ---------------------------------------------------------------- elements

namespace {

bool has_text(const char16_t* text) {
    return text != nullptr && text[0] != u'\0';
}

// The class of the type code when it is one whose rows are Ifc_Element's alone (and from which no
// class with rows of its own derives); null for any other code. Told by the code first: a
// type_info's comparison compares the names when the objects differ.
const std::type_info* element_rows_class(int16_t type_code) {
    switch (type_code) {
    case IfcMember:
        return &typeid(Ifc_Member);
    case IfcMemberStandardCase:
        return &typeid(Ifc_Member_Standard_Case);
    case IfcBeam:
        return &typeid(Ifc_Beam);
    case IfcBeamStandardCase:
        return &typeid(Ifc_Beam_Standard_Case);
    case IfcColumn:
        return &typeid(Ifc_Column);
    case IfcColumnStandardCase:
        return &typeid(Ifc_Column_Standard_Case);
    case IfcPlate:
        return &typeid(Ifc_Plate);
    case IfcPlateStandardCase:
        return &typeid(Ifc_Plate_Standard_Case);
    case IfcSlab:
        return &typeid(Ifc_Slab);
    case IfcSlabStandardCase:
        return &typeid(Ifc_Slab_Standard_Case);
    case IfcWall:
        return &typeid(Ifc_Wall);
    case IfcWallStandardCase:
        return &typeid(Ifc_Wall_Standard_Case);
    case IfcCovering:
        return &typeid(Ifc_Covering);
    case IfcFooting:
        return &typeid(Ifc_Footing);
    case IfcRailing:
        return &typeid(Ifc_Railing);
    case IfcBuildingElementProxy:
        return &typeid(Ifc_Building_Element_Proxy);
    default:
        return nullptr;
    }
}

bool shows_element_rows_only(const Ifc_Node& entity) {
    const std::type_info* type = element_rows_class(entity.type_code);
    return type != nullptr && typeid(entity) == *type;
}

// Whether the 8-bit text gives a UTF-16 text that is not empty: plain ASCII does.
bool gives_wide_text(std::string_view text) {
    if (text.empty()) return false;
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return true;
    return !UnicodeString::from_utf8(std::string(text).c_str()).is_empty();
}

// Every class with rows derives from one of these; the rest keep Ifc_Node's, which makes none.
bool may_have_rows(const Ifc_Node& entity) {
    return dynamic_cast<const Ifc_Object*>(&entity) != nullptr ||
           dynamic_cast<const Ifc_Material_Layer*>(&entity) != nullptr ||
           dynamic_cast<const Ifc_Document_Information*>(&entity) != nullptr ||
           dynamic_cast<const Ifc_Document_Reference*>(&entity) != nullptr ||
           dynamic_cast<const Ifc_Approval*>(&entity) != nullptr ||
           dynamic_cast<const Ifc_Coordinate_Reference_System*>(&entity) != nullptr;
}

// Whether Ifc_Element::fill_property_panel gives the element a "PredefinedType" row.
bool ids_of_predefined_type(const Ifc_Element& element) {
    return element.type_code != IfcKerb && element.type_code != IfcPavement && element.PredefinedType >= 0 &&
           !ifc_enum_name(element.PredefinedType).empty();
}

// The ids Ifc_Element::fill_property_panel(nullptr) below takes, one by one in its order.
int64_t element_panel_ids(const Ifc_Element& element) {
    int64_t ids = 1; // the group
    ids += has_text(element.GlobalId) + has_text(element.name) + has_text(element.description) +
           has_text(element.ObjectType);
    ids += gives_wide_text(ifc_type_name(element.type_code));
    if (element.Representation != nullptr)
        for (Ifc_Representation* representation : element.Representation->shapes) {
            if (representation == nullptr) continue;
            for (Ifc_Representation_Item* item : representation->Items) {
                Ifc_Profile_Def* profile = item != nullptr ? item->get_swept_profile() : nullptr;
                if (profile == nullptr) continue;
                Ifc_Parameter_Map parameters;
                profile->get_parameters(parameters);
                ids += 1 + static_cast<int64_t>(parameters.size());
            }
        }
    ids += has_text(element.Tag);
    if (ids_of_predefined_type(element)) ++ids;
    return ids;
}

} // namespace

bool may_show_element_rows_only(int16_t type_code) {
    return element_rows_class(type_code) != nullptr;
}

int64_t counted_panel_ids(const Ifc_Node& entity) {
    if (!shows_element_rows_only(entity)) return may_have_rows(entity) ? -1 : 0;
    const auto& element = static_cast<const Ifc_Element&>(entity);
    // Rows under a node that hangs in a tree would change that tree beside the other threads.
    // So would rows that wait to be made when the node is first read.
    if (Ifc_Tree_Node* holder = element.property_node; holder != nullptr) {
        const uint8_t marks = std::atomic_ref<uint8_t>(holder->view_flags).load(std::memory_order_acquire);
        if ((marks & (node_rows_held | node_properties_waiting)) != 0 || holder->parent() != nullptr ||
            holder->tree() != nullptr)
            return -1;
    }
    return element_panel_ids(element);
}

bool leave_counted_rows(Ifc_Node& entity) {
    Left_Sets_Sink* sink = left_sets_sink();
    if (sink == nullptr || !shows_element_rows_only(entity)) return false;
    auto& element = static_cast<Ifc_Element&>(entity);
    // Only a holder that nothing reaches but through its entity waits, as counted_panel_ids counts.
    Ifc_Tree_Node* holder = element.get_tree_node();
    if (holder != nullptr) {
        const uint8_t marks = std::atomic_ref<uint8_t>(holder->view_flags).load(std::memory_order_acquire);
        if ((marks & (node_rows_held | node_properties_waiting)) != 0 || holder->parent() != nullptr ||
            holder->tree() != nullptr)
            return false;
    }
    // The ids element_panel_ids counts, in the fill's order: the group and its own rows, the sets,
    // then Tag and PredefinedType; through tabled, those up to the last row (whose node goes into
    // the node table; the group's and the sets' do not).
    const uint32_t own = 1u + has_text(element.GlobalId) + has_text(element.name) + has_text(element.description) +
                         has_text(element.ObjectType) + gives_wide_text(ifc_type_name(element.type_code));
    uint32_t profile_tabled = 0;
    const uint32_t profile_ids = element.profile_set_ids(&profile_tabled);
    const uint32_t tail = has_text(element.Tag) + (ids_of_predefined_type(element) ? 1u : 0u);
    if (profile_ids > UINT32_MAX - own - tail) return false;
    const uint32_t ids = own + profile_ids + tail;
    uint32_t tabled = own > 1 ? own : 0;
    if (profile_tabled != 0) tabled = own + profile_tabled;
    if (tail != 0) tabled = ids;
    // The holder as the group would make it.
    if (holder == nullptr) {
        auto owned = std::make_unique<Ifc_Tree_Node>(0, property_branch_type);
        element.set_tree_node(owned.get());
        if (element.get_tree_node() != owned.get()) return false;
        holder = owned.release();
    }
    uint32_t first = 0;
    if (!take_left_row_ids(ids, tabled, first)) return false;
    // The group shows the holder's children, and " Profile" sets hide them again.
    holder->set_children_hidden(profile_ids != 0);
    sink->leave(element, holder, first, ids, true);
    return true;
}

void Ifc_Element::fill_property_panel(Ifc_Tree_Node* node) {
    // Under a sink the group and its rows wait for the holder's first reader.
    if (node == nullptr && leave_counted_rows(*this)) return;
    node = group_of(this, node);
    Ifc_Product::fill_property_panel(node);
    add_nonempty_text_row(node, u"Tag", Tag);
    if (type_code != IfcKerb && type_code != IfcPavement)
        add_enum_row(node, u"PredefinedType", PredefinedType);
}

void Ifc_Element_Assembly::fill_property_panel(Ifc_Tree_Node* node) {
    node = group_of(this, node);
    Ifc_Element::fill_property_panel(node);
    add_enum_row(node, u"AssemblyPlace", AssemblyPlace);
}

void Ifc_Distribution_Port::fill_property_panel(Ifc_Tree_Node* node) {
    node = group_of(this, node);
    Ifc_Product::fill_property_panel(node);
    add_enum_row(node, u"FlowDirection", FlowDirection);
    add_enum_row(node, u"PredefinedType", PredefinedType);
    add_enum_row(node, u"SystemType", SystemType);
}

void Ifc_Mechanical_Fastener::fill_property_panel(Ifc_Tree_Node* node) {
    node = group_of(this, node);
    Ifc_Element_Component::fill_property_panel(node);
    add_optional_length_row(node, u"NominalDiameter", optional_of(NominalDiameter));
    add_optional_length_row(node, u"NominalLength", optional_of(NominalLength));
}

void Ifc_Proxy::fill_property_panel(Ifc_Tree_Node* node) {
    node = group_of(this, node);
    Ifc_Product::fill_property_panel(node);
    add_enum_row(node, u"ProxyType", ProxyType);
    add_nonempty_text_row(node, u"Tag", Tag);
}

void Ifc_Window::fill_property_panel(Ifc_Tree_Node* node) {
    node = group_of(this, node);
    Ifc_Built_Element::fill_property_panel(node);
    add_door_window_rows(node, OverallHeight, OverallWidth, u"PartitioningType", PartitioningType,
                         u"UserDefinedPartitioningType", UserDefinedPartitioningType);
}

void Ifc_Door::fill_property_panel(Ifc_Tree_Node* node) {
    node = group_of(this, node);
    Ifc_Built_Element::fill_property_panel(node);
    add_door_window_rows(node, OverallHeight, OverallWidth, u"OperationType", OperationType,
                         u"UserDefinedOperationType", UserDefinedOperationType);
}

void Ifc_Stair_Flight::fill_property_panel(Ifc_Tree_Node* node) {
    node = group_of(this, node);
    Ifc_Built_Element::fill_property_panel(node);
    add_optional_int_row(node, u"NumberOfRiser", optional_of(NumberOfRiser));
    add_optional_int_row(node, u"NumberOfTreads", optional_of(NumberOfTreads));
    add_optional_length_row(node, u"RiserHeight", optional_of(RiserHeight));
    add_optional_length_row(node, u"TreadLength", optional_of(TreadLength));
}

void Ifc_Electric_Distribution_Point::fill_property_panel(Ifc_Tree_Node* node) {
    node = group_of(this, node);
    Ifc_Flow_Controller::fill_property_panel(node);
    add_enum_row(node, u"DistributionPointFunction", DistributionPointFunction);
    add_nonempty_text_row(node, u"UserDefinedFunction", UserDefinedFunction);
}

void Ifc_Furniture_Type::build_type_properties() {
    Ifc_Element_Type::build_type_properties();
    Ifc_Tree_Node* group = open_element_specific_node(tree_node);
    add_enum_row(group, u"PredefinedType", PredefinedType);
    add_enum_row(group, u"AssemblyPlace", AssemblyPlace);
    close_element_specific_node(tree_node);
}

// ---------------------------------------------------------------- spatial structure

void Ifc_Building::fill_property_panel(Ifc_Tree_Node* node) {
    node = group_of(this, node);
    Ifc_Facility::fill_property_panel(node);
    add_optional_length_row(node, u"ElevationOfRefHeight", optional_of(ElevationOfRefHeight));
    add_optional_length_row(node, u"ElevationOfTerrain", optional_of(ElevationOfTerrain));
    if (BuildingAddress != nullptr) BuildingAddress->add_address_rows(node);
}

void Ifc_Building_Storey::fill_property_panel(Ifc_Tree_Node* node) {
    node = group_of(this, node);
    Ifc_Spatial_Structure_Element::fill_property_panel(node);
    // Shown also when the file gives none: the storey then stands at 0.
    add_length_row(node, u"Elevation", storey_elevation);
}

// LongName is among the spatial element's rows already; it is not repeated here.
void Ifc_Site::fill_property_panel(Ifc_Tree_Node* node) {
    node = group_of(this, node);
    Ifc_Spatial_Structure_Element::fill_property_panel(node);
    add_nonempty_text_row(node, u"RefLatitude", RefLatitude);
    add_nonempty_text_row(node, u"RefLongitude", RefLongitude);
    add_optional_length_row(node, u"RefElevation", optional_of(RefElevation));
    add_nonempty_text_row(node, u"LandTitleNumber", LandTitleNumber);
    if (SiteAddress != nullptr) SiteAddress->add_address_rows(node);
}
