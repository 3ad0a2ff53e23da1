/*
 * Builds buildings, storeys, sites and zones from STEP records by argument position and carries
 * their own fields through the binary cache. Each class with a cache block lets its base handle
 * the shared part and then adds one block, so its write_cache and read_cache must keep the same
 * fields in the same order. Addresses are separate entities: a building or site writes the address
 * record ahead of its own, stores only the id and turns it back into a pointer on reading. Texts
 * built here go through the current strings pool.
 */
#include "model/product/ifc_spatial.h"

#include "model/core/ifc_addresses.h"
#include "model/registry/ifc_entity_registry.h"

#include "core/kv_buff.h"
#include "core/strings_pool.h"
#include "step/step_entity.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

Optional_Number optional_of(const Step_Entity& record, uint32_t i) {
    Optional_Number n;
    if (const auto v = record.get_optional_real(i)) set_optional_number(n, *v);
    return n;
}

// Null stands for an empty text as well as for a missing pool, so callers must accept null and
// cannot tell the two apart.
Pooled_Text pooled(const std::u16string& text) {
    if (text.empty() || current_strings_pool == nullptr) return nullptr;
    return current_strings_pool->add(text.c_str(), static_cast<int>(text.size()));
}

// At most four items are copied, so a longer list cannot overrun the array, while n keeps the full
// count for degree_text. A list below three items gives null.
Pooled_Text degree_argument(const Step_Entity& record, uint32_t i) {
    const uint32_t n = record.list_count(i);
    if (n < 3) return nullptr;
    int32_t items[4] = {};
    for (uint32_t j = 0; j < n && j < 4; ++j)
        items[j] = record.get_list_raw(i, j);
    return pooled(degree_text(items, n));
}

// The flag and the double are written even for an unset number, so the fields that follow keep
// their offsets.
void write_optional(KvBuff& block, const Optional_Number& n) {
    block.write_byte(n.set ? 1 : 0);
    block.write_double(n.value);
}

// The double is consumed even when the flag is 0, because the writer put one there and the next
// field starts after it.
Optional_Number read_optional(KvBuff& block) {
    Optional_Number n;
    const uint8_t set = block.read_byte();
    const double v = block.read_double();
    if (set) set_optional_number(n, v);
    return n;
}

} // namespace

std::u16string degree_text(const int32_t* items, uint32_t count) {
    if (count < 3) return {};
    auto number = [](int32_t v) {
        // std::to_string yields only digits and a minus sign, so widening char by char gives valid
        // UTF-16. Nothing is padded: 5, 3, 7 becomes 5°3'7".
        const std::string s = std::to_string(v);
        return std::u16string(s.begin(), s.end());
    };
    std::u16string text = number(items[0]) + u"\u00B0" + number(items[1]) + u"'" + number(items[2]) + u"\"";
    if (count == 4) text += number(items[3]);
    return text;
}

Ifc_Building::Ifc_Building(const Step_Entity& record)
    : Ifc_Facility(record), ElevationOfRefHeight(optional_of(record, 9)),
      ElevationOfTerrain(optional_of(record, 10)) {
    BuildingAddress = referenced_as<Ifc_Address>(record, 11);
}

void Ifc_Building::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    // An entity already visited is left alone, so a building reached along several paths does not
    // pass its address on again.
    if (visited) return;
    renumber_entity(BuildingAddress, target, source);
    Ifc_Facility::renumber(target, source);
}

void Ifc_Building::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    write_referenced_entity(BuildingAddress, scratch, file);
    Ifc_Facility::write_cache(record, scratch, file);
    Kv_Record_Block block;
    write_optional(block, ElevationOfRefHeight);
    write_optional(block, ElevationOfTerrain);
    block.write_uint(cache_id_of(BuildingAddress));
    record.write_buffer(block);
}

void Ifc_Building::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Facility::read_cache(record, scratch);
    if (!record.read_buffer(scratch)) return;
    ElevationOfRefHeight = read_optional(scratch);
    ElevationOfTerrain = read_optional(scratch);
    BuildingAddress = cached_entity_as<Ifc_Address>(scratch.read_uint_or(0));
}

Ifc_Building_Storey::Ifc_Building_Storey(const Step_Entity& record) : Ifc_Spatial_Structure_Element(record) {
    // The flag is kept beside the value because a storey_elevation of 0 alone could mean either
    // ground level or no Elevation in the file.
    if (const auto e = record.get_optional_real(9)) {
        storey_elevation = static_cast<float>(*e);
        has_elevation = true;
    }
}

void Ifc_Building_Storey::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Spatial_Structure_Element::write_cache(record, scratch, file);
    Kv_Record_Block block;
    // The optional number takes a fixed 16 bytes: the flag in byte 0, zeros in bytes 1 to 7, the
    // double in bytes 8 to 15. read_cache relies on these offsets.
    uint8_t raw[16] = {};
    raw[0] = carried_number.set ? 1 : 0;
    std::memcpy(raw + 8, &carried_number.value, 8);
    block.write_bytes(raw, 16);
    block.write_double(carried_value);
    // Sub-version 6: the elevation the storey minimap and the rows show.
    block.write_byte(has_elevation ? 1 : 0);
    block.write_float(storey_elevation);
    record.write_buffer(block);
}

void Ifc_Building_Storey::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Spatial_Structure_Element::read_cache(record, scratch);
    if (!record.read_buffer(scratch)) return;
    if (scratch.remaining() >= 16) {
        uint8_t raw[16];
        scratch.read_bytes(raw, 16);
        if (raw[0]) {
            double v;
            std::memcpy(&v, raw + 8, 8);
            set_optional_number(carried_number, v);
        }
    }
    carried_value = scratch.read_double_or(0);
    // The tail is one flag byte and a four-byte float, hence 5. An older cache or a shorter block
    // leaves both fields as they were.
    if (cache_sub_version >= first_cache_sub_version_with_shown_texts && scratch.remaining() >= 5) {
        has_elevation = scratch.read_byte() != 0;
        storey_elevation = scratch.read_float();
    }
}

Ifc_Site::Ifc_Site() {
    category = site_category;
}

Ifc_Site::Ifc_Site(const Step_Entity& record)
    : Ifc_Spatial_Structure_Element(record), RefElevation(optional_of(record, 11)) {
    category = site_category;
    RefLatitude = degree_argument(record, 9);
    RefLongitude = degree_argument(record, 10);
    LandTitleNumber = pooled_or_null(record.get_string(12));
    SiteAddress = referenced_as<Ifc_Address>(record, 13);
}

void Ifc_Site::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(SiteAddress, target, source);
    Ifc_Spatial_Structure_Element::renumber(target, source);
}

// Everything is overwritten, also with null where the other site has nothing. The other site must
// be a different object: passing this one would clear the values just assigned. Clearing the
// pointers leaves the address attached to one site only.
void Ifc_Site::take_attributes(Ifc_Site& other) {
    name = other.name;
    description = other.description;
    LongName = other.LongName;
    RefLatitude = other.RefLatitude;
    RefLongitude = other.RefLongitude;
    RefElevation = other.RefElevation;
    LandTitleNumber = other.LandTitleNumber;
    SiteAddress = other.SiteAddress;
    GlobalId = other.GlobalId;
    other.name = other.description = other.LongName = nullptr;
    other.RefLatitude = other.RefLongitude = other.LandTitleNumber = nullptr;
    clear_optional_number(other.RefElevation);
    other.SiteAddress = nullptr;
}

void Ifc_Site::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    write_referenced_entity(SiteAddress, scratch, file);
    Ifc_Spatial_Structure_Element::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_wstr(RefLatitude);
    block.write_wstr(RefLongitude);
    write_optional(block, RefElevation);
    block.write_wstr(LandTitleNumber);
    block.write_uint(cache_id_of(SiteAddress));
    record.write_buffer(block);
}

void Ifc_Site::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Spatial_Structure_Element::read_cache(record, scratch);
    // Older records end before this block, so the attributes keep their defaults instead of being
    // read from data that is not there.
    if (cache_sub_version < first_cache_sub_version_with_shown_texts || record.remaining() == 0) return;
    record.read_buffer(scratch);
    RefLatitude = read_interned_wstr(scratch);
    RefLongitude = read_interned_wstr(scratch);
    RefElevation = read_optional(scratch);
    LandTitleNumber = read_interned_wstr(scratch);
    SiteAddress = cached_entity_as<Ifc_Address>(scratch.read_uint_or(0));
}

Ifc_Zone::Ifc_Zone(const Step_Entity& record) : Ifc_Object(record) {
    const Pooled_Text long_name = pooled_or_null(record.get_string(5));
    // Without a pool, pooled would return null and the Name would be lost, so the Name from the
    // base constructor stays.
    if (long_name == nullptr || current_strings_pool == nullptr) return;
    // A zone without a Name still gets the separator: a LongName "North" alone becomes " - North".
    std::u16string joined = name != nullptr ? std::u16string(name) : std::u16string();
    joined += u" - ";
    joined += long_name;
    name = pooled(joined);
}

void Ifc_Zone::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Object::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_wstr(description);
    record.write_buffer(block);
}

void Ifc_Zone::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Object::read_cache(record, scratch);
    if (!record.read_buffer(scratch)) return;
    description = read_interned_wstr(scratch);
}
