#include "model/product/ifc_project.h"

#include "model/core/ifc_model_globals.h"
#include "model/core/ifc_units.h"
#include "model/product/grp_tree_node.h"
#include "model/registry/ifc_entity_registry.h"

#include "core/command_line.h"
#include "core/kv_buff.h"
#include "step/generated/ifc_enum_literals.h"
#include "step/generated/ifc_value_types.h"
#include "step/ifc_type_registry.h"
#include "step/step_entity.h"
#include "step/step_record_table.h"
#include "step/step_value_tables.h"

#include <cmath>
#include <string_view>

bool force_millimetres() {
    const char16_t* const* args = program_arguments();
    for (int i = 1; args != nullptr && i < program_argument_count(); ++i)
        if (args[i] != nullptr && std::u16string_view(args[i]) == u"-force_mm") return true;
    return false;
}

Ifc_Project::Ifc_Project() = default;

Ifc_Project::Ifc_Project(const Step_Entity& record) : Ifc_Object(record) {
    LongName = pooled_or_null(record.get_string(5));
    Phase = pooled_or_null(record.get_string(6));
    UnitsInContext = referenced_as<Ifc_Unit_Assignment>(record, 8);
    plane_angle_factor = degrees_to_radians;
    create_group_roots();
    apply_units();
}

Ifc_Project::~Ifc_Project() {
    // Nodes made for records that no tree took yet (a build that stopped half-way).
    free_unattached_group_nodes(group_nodes);
}

void Ifc_Project::apply_units() {
    if (UnitsInContext == nullptr) return;
    for (Ifc_Unit* unit : UnitsInContext->Units) {
        if (unit == nullptr) continue;
        default_units[unit->get_unit_enum()] = unit;
        apply_named_unit(unit);
    }
    derive_unassigned_units();
}

void Ifc_Project::derive_unassigned_units() {
    derived_area_text_ = nullptr;
    derived_volume_text_ = nullptr;
    bool assigned_area = false, assigned_volume = false;
    for (const auto& [literal, unit] : default_units) {
        if (unit == nullptr) continue;
        const int kind = unit_kind_by_enum(literal);
        assigned_area = assigned_area || kind == param_area_measure;
        assigned_volume = assigned_volume || kind == param_volume_measure;
    }
    // The length as it is applied (-force_mm included), so that a derived value and its label
    // agree with the lengths.
    if (const Length_Power_Unit* area = length_power_unit(length_unit, 2);
        area != nullptr && !assigned_area) {
        area_scale = length_scale * length_scale;
        area_unit = area->code;
        derived_area_text_ = area->text;
    }
    if (const Length_Power_Unit* volume = length_power_unit(length_unit, 3);
        volume != nullptr && !assigned_volume) {
        volume_scale = length_scale * length_scale * length_scale;
        volume_unit = volume->code;
        derived_volume_text_ = volume->text;
    }
}

const char* Ifc_Project::derived_unit_text(int kind) const {
    if (kind == param_area_measure) return derived_area_text_;
    if (kind == param_volume_measure) return derived_volume_text_;
    return nullptr;
}

namespace {

// A unit given in a unit given in a unit...: an inch in feet in metres is two deep; a chain this
// long is a loop (a foot given in feet) or no unit anyone writes.
constexpr int max_conversion_depth = 8;

// The factor of a conversion-based unit whose factor is given in the SI unit of that name, or in
// another conversion-based unit of its kind that is; 0 when it is given otherwise. An inch given
// in feet was taken as a metre, the model 39 times its size.
double conversion_factor(const Ifc_Conversion_Based_Unit& unit, int si_name, int depth = 0) {
    if (unit.ConversionFactor == nullptr || depth >= max_conversion_depth) return 0;
    const Ifc_Node* component = unit.ConversionFactor->UnitComponent;
    if (const auto* si = dynamic_cast<const Ifc_SI_Unit*>(component)) {
        if (si->Name != si_name) return 0;
        return unit.ConversionFactor->ValueComponent * si_prefix_factor(si->Prefix);
    }
    const auto* inner = dynamic_cast<const Ifc_Conversion_Based_Unit*>(component);
    if (inner == nullptr || inner->UnitType != unit.UnitType) return 0;
    return unit.ConversionFactor->ValueComponent * conversion_factor(*inner, si_name, depth + 1);
}

struct Unit_Slot {
    int si_name;
    int power;
    double* scale;
    uint8_t* code;
};

} // namespace

void Ifc_Project::note_unusable_length_unit(const Ifc_Conversion_Based_Unit& unit) {
    const Step_Entity* record = step_record_table != nullptr && unit.id > 0
                                    ? step_record_table->at(static_cast<uint32_t>(unit.id))
                                    : nullptr;
    unusable_length_unit.number =
        record != nullptr ? uint32_t{record->number} : static_cast<uint32_t>(unit.id);
    unusable_length_unit.name = record != nullptr ? record->get_ansi_string(2) : std::string();
    unusable_length_unit.factor =
        unit.ConversionFactor != nullptr ? unit.ConversionFactor->ValueComponent : 0;
}

void Ifc_Project::note_unusable_length_unit(const Ifc_SI_Unit& unit) {
    const Step_Entity* record = step_record_table != nullptr && unit.id > 0
                                    ? step_record_table->at(static_cast<uint32_t>(unit.id))
                                    : nullptr;
    // A name left unset is the metre's: nothing to say.
    if (record != nullptr && !record->get_optional_enum(3).has_value()) return;
    unusable_length_unit.number =
        record != nullptr ? uint32_t{record->number} : static_cast<uint32_t>(unit.id);
    // The literal's name; "?" for a literal the reader does not know (.FOOT.).
    unusable_length_unit.name = unit.Name >= 0 ? std::string(ifc_enum_name(unit.Name)) : "?";
    unusable_length_unit.factor = 0;
    unusable_length_unit.si = true;
}

void Ifc_Project::apply_named_unit(Ifc_Unit* unit) {
    auto* named = dynamic_cast<Ifc_Named_Unit*>(unit);
    if (named == nullptr) return;
    auto* si = dynamic_cast<Ifc_SI_Unit*>(named);
    auto* conv = dynamic_cast<Ifc_Conversion_Based_Unit*>(named);
    if (named->UnitType == IFC_PLANEANGLEUNIT) {
        plane_angle_factor = degrees_to_radians;
        if (si != nullptr) plane_angle_factor = si_prefix_factor(si->Prefix);
        // A factor of 0 would make every angle 0 and a negative one mirror them: such a unit
        // counts as one without a factor. A factor given in a part of a radian or in another
        // angle unit (a grad in degrees) is taken in radians; given in any other unit, as radians.
        if (conv != nullptr && conv->ConversionFactor != nullptr &&
            conv->ConversionFactor->ValueComponent > 0) {
            const double f = conversion_factor(*conv, IFC_RADIAN);
            plane_angle_factor = f > 0 && std::isfinite(f) ? f : conv->ConversionFactor->ValueComponent;
        }
        return;
    }
    Unit_Slot slot{};
    switch (named->UnitType) {
    case IFC_LENGTHUNIT:
        slot = {IFC_METRE, 1, &length_scale, &length_unit};
        break;
    case IFC_AREAUNIT:
        slot = {IFC_SQUARE_METRE, 2, &area_scale, &area_unit};
        break;
    case IFC_VOLUMEUNIT:
        slot = {IFC_CUBIC_METRE, 3, &volume_scale, &volume_unit};
        break;
    case IFC_MASSUNIT:
        slot = {IFC_GRAM, 1, &mass_scale, &mass_unit};
        break;
    case IFC_PRESSUREUNIT:
        slot = {IFC_PASCAL, 1, &pressure_scale, &pressure_unit};
        break;
    default:
        return;
    }
    // A unit that is neither SI nor converted from the SI unit of its kind keeps the scale 1 that
    // a file without the unit has; a negative factor would mirror every length, and one that
    // overflows (1E300 exametres) would put every point at infinity, no box and nothing to see.
    // The unit that applies is the last one given: a length unit that applies forgets one before.
    if (si != nullptr) {
        *slot.scale = std::pow(si_prefix_factor(si->Prefix), slot.power);
        *slot.code = si_unit_code(si->Prefix, slot.si_name);
        if (named->UnitType == IFC_LENGTHUNIT) {
            unusable_length_unit = {};
            // An SI length unit named otherwise than the metre (FOOT, SECOND, GRAM) is read as the
            // metre with its prefix, as one whose name is left unset is; the load names it.
            if (si->Name != IFC_METRE) note_unusable_length_unit(*si);
        }
    } else if (conv != nullptr && named->UnitType != IFC_PRESSUREUNIT) {
        const double f = conversion_factor(*conv, slot.si_name);
        if (f > 0 && std::isfinite(f)) {
            *slot.scale = f;
            *slot.code = conv->unit_code;
            if (named->UnitType == IFC_LENGTHUNIT) unusable_length_unit = {};
        } else if (named->UnitType == IFC_LENGTHUNIT) {
            note_unusable_length_unit(*conv);
        }
    }
    if (named->UnitType == IFC_LENGTHUNIT && force_millimetres()) {
        length_unit = 4;
        length_scale = 0.001;
    }
}

void Ifc_Project::remap_relation_index() {
    if (global_id_map != nullptr && global_id_map->count() > 0) relation_index.remap(*global_id_map);
}

Pooled_Text Ifc_Project::get_name() const {
    // The file's display name is the caption of the file's top node everywhere.
    if (file != nullptr && !file->display_name.empty()) return file->display_name.c_str();
    return name;
}

std::u16string Ifc_Project::file_name_row() const {
    if (file == nullptr) return {};
    const std::u16string& path = file->path;
    const std::size_t slash = path.find_last_of(u"/\\");
    std::u16string base = slash == std::u16string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = base.rfind(u'.');
    const std::u16string ext = dot == std::u16string::npos ? u"" : base.substr(dot);
    if (ext == u".TSF" || ext == u".TBP") base += u"|" + file->entry_name;
    return base;
}

void Ifc_Project::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    // The group trees' entities are renumbered with the project itself, not listed as its names.
    if (!renumber_lists_names()) renumber_group_trees(target, source);
    for (auto& [kind, unit] : default_units)
        renumber_entity(unit, target, source);
    Ifc_Object::renumber(target, source);
}

void Ifc_Project::write_cache(KvBuff& record, KvBuff& scratch, int file_handle) {
    for (auto& [kind, unit] : default_units)
        write_referenced_entity(unit, scratch, file_handle);
    Ifc_Object::write_cache(record, scratch, file_handle);
    Kv_Record_Block block;
    block.write_wstr(nullptr);
    for (double s : {length_scale, area_scale, volume_scale, mass_scale})
        block.write_double(s);
    for (uint8_t u : {length_unit, area_unit, volume_unit, mass_unit})
        block.write_byte(u);
    block.write_double(model_centre.x);
    block.write_double(model_centre.y);
    block.write_double(model_centre.z);
    record.write_buffer(block);
    write_group_blocks(record, scratch, file_handle, false);
    record.write_int(file_sequence);
    KvBuff classified;
    write_id_lists(classified_objects, classified);
    record.write_buffer(classified);
    KvBuff classifications_of;
    write_id_lists(object_classifications, classifications_of);
    record.write_buffer(classifications_of);
    KvBuff relations;
    relation_index.write(relations);
    record.write_buffer(relations);
    record.write_int(first_id);
    record.write_int(last_id);
    record.write_double(pressure_scale);
    record.write_byte(pressure_unit);
    write_group_blocks(record, scratch, file_handle, true);
    KvBuff units;
    units.write_uint(static_cast<uint32_t>(default_units.size()));
    for (const auto& [kind, unit] : default_units) {
        units.write_short(kind);
        units.write_uint(cache_id_of(unit));
    }
    record.write_buffer(units);
    // Sub-version 6: LongName and Phase, which the viewer shows.
    KvBuff names;
    names.write_wstr(LongName);
    names.write_wstr(Phase);
    record.write_buffer(names);
}

namespace {

void read_default_units(KvBuff& units, std::map<int16_t, Ifc_Unit*>& target) {
    const uint32_t n = units.read_uint_or(0);
    if (static_cast<uint64_t>(n) * 6 > units.remaining()) throw KvReadException();
    for (uint32_t i = 0; i < n; ++i) {
        const int16_t kind = units.read_short();
        if (auto* unit = cached_entity_as<Ifc_Unit>(units.read_uint())) target[kind] = unit;
    }
}

} // namespace

void Ifc_Project::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Object::read_cache(record, scratch);
    record.read_buffer(scratch);
    if (Pooled_Text text = read_interned_id_wstr(scratch)) GlobalId = text;
    for (double* s : {&length_scale, &area_scale, &volume_scale, &mass_scale})
        *s = scratch.read_double();
    for (uint8_t* u : {&length_unit, &area_unit, &volume_unit, &mass_unit})
        *u = scratch.read_byte();
    model_centre.x = scratch.read_double();
    model_centre.y = scratch.read_double();
    model_centre.z = scratch.read_double();
    read_group_blocks(record, false);
    if (cache_sub_version <= 2) {
        // Caches before the pressure unit was stored: pascal.
        pressure_scale = 1.0;
        pressure_unit = 30;
        return;
    }
    file_sequence = record.read_int_or(-1);
    KvBuff lists;
    if (record.read_buffer(lists)) read_id_lists(lists, classified_objects);
    if (record.read_buffer(lists)) read_id_lists(lists, object_classifications);
    KvBuff relations;
    if (record.read_buffer(relations)) relation_index.read(relations);
    first_id = record.read_int_or(0);
    last_id = record.read_int_or(0);
    pressure_scale = record.read_double_or(1.0);
    pressure_unit = record.read_byte_or(30);
    if (record.remaining() == 0) return;
    read_group_blocks(record, true);
    KvBuff units;
    if (record.remaining() > 0 && record.read_buffer(units)) {
        read_default_units(units, default_units);
        // Caches written before yards and miles had a code hold 0 for them, with their scale.
        if (const auto length = default_units.find(IFC_LENGTHUNIT);
            length_unit == 0 && length_scale != 1.0 && length != default_units.end())
            if (const auto* conv = dynamic_cast<const Ifc_Conversion_Based_Unit*>(length->second))
                length_unit = conversion_unit_code(conv->symbol);
        // Caches written before areas and volumes followed the length unit hold 1 and no code.
        derive_unassigned_units();
    }
    KvBuff names;
    if (cache_sub_version >= first_cache_sub_version_with_shown_texts && record.remaining() > 0 &&
        record.read_buffer(names)) {
        LongName = read_interned_wstr(names);
        Phase = read_interned_wstr(names);
    }
}
