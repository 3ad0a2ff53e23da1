// The spatial structure a user walks: facilities and buildings, storeys with their elevation,
// sites with their geographic reference, and zones.
#pragma once

#include "geometry/product_area.h"
#include "model/core/ifc_spatial_elements.h"

#include <string>

class Ifc_Address;

class Ifc_Facility : public Ifc_Spatial_Structure_Element {
public:
    using Ifc_Spatial_Structure_Element::Ifc_Spatial_Structure_Element;
};

class Ifc_Building : public Ifc_Facility {
public:
    Ifc_Building() = default;
    explicit Ifc_Building(const Step_Entity& record);

    // The address first, so that it moves with the building when models merge.
    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // The address's record first; block {the two elevations as optional numbers, the address id}.
    // Records of older caches have no block: the elevations stay unset and there is no address.
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    // The elevations when set, then the address's own group.
    void fill_property_panel(Ifc_Tree_Node* node) override;

    Optional_Number ElevationOfRefHeight;
    Optional_Number ElevationOfTerrain;
    Ifc_Address* BuildingAddress = nullptr;
};

// The Elevation goes into the product's storey elevation; sub-version 6 keeps it in the cache.
class Ifc_Building_Storey : public Ifc_Spatial_Structure_Element {
public:
    Ifc_Building_Storey() = default;
    explicit Ifc_Building_Storey(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    // "Elevation" from the storey elevation, shown also when the file gives none.
    void fill_property_panel(Ifc_Tree_Node* node) override;

    Optional_Number carried_number;
    double carried_value = 0;
    bool has_elevation = false;
};

class Ifc_Site : public Ifc_Spatial_Structure_Element {
public:
    Ifc_Site();
    explicit Ifc_Site(const Step_Entity& record);

    // The address first, so that it moves with the site when models merge.
    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;

    // From sub-version 6 the site keeps its geographic reference in a block of its own.
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    // Moves Name, Description, LongName and the site's own attributes from another site (the
    // file's site entity, which keeps its geometry under the terrain node) to this one.
    void take_attributes(Ifc_Site& other);
    // The geographic reference, the land title number, then the address's own group.
    void fill_property_panel(Ifc_Tree_Node* node) override;

    Pooled_Text RefLatitude = nullptr;
    Pooled_Text RefLongitude = nullptr;
    Optional_Number RefElevation;
    Pooled_Text LandTitleNumber = nullptr;
    Ifc_Address* SiteAddress = nullptr;
};

// A compound plane angle as degrees, minutes and seconds: 52°13'44" followed by the millionths
// when the list has four items; empty below three items.
std::u16string degree_text(const int32_t* items, uint32_t count);

class Ifc_Zone : public Ifc_Object {
public:
    Ifc_Zone() = default;
    // A LongName is appended to the Name as "Name - LongName".
    explicit Ifc_Zone(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
};

// Display category of sites and terrain.
constexpr uint8_t site_category = 7;
