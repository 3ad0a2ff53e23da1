/*
 * Reads the lining and panel attributes of doors and windows from STEP records, keeps them in
 * cache blocks and lists them as property rows. Each class lets its base handle its part of the
 * cache first, then writes or reads one block of its own, whose fields must be read in the order
 * they were written. The lining classes hold an array whose index also selects the STEP argument
 * and the row, while the panel classes have named fields that mix numbers with enumerations.
 */
#include "model/geometry/ifc_door_window_properties.h"

#include "model/geometry/ifc_alignment_segments.h"
#include "model/registry/ifc_attribute_rows.h"

#include "core/kv_buff.h"
#include "step/step_entity.h"

namespace {

constexpr auto length = Attribute_Row_Kind::length;
constexpr auto ratio = Attribute_Row_Kind::ratio;
constexpr auto enumeration = Attribute_Row_Kind::enumeration;

// STEP arguments of the lining values: door linings skip ShapeAspectStyle (14),
// window linings skip it at 12.
constexpr uint32_t door_lining_arguments[12] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16};
// An index means the same attribute here, in window_lining_rows and in values: index 8 reads
// argument 13 and is shown as LiningOffset. Reordering one of the three alone puts values under
// the wrong captions.
constexpr uint32_t window_lining_arguments[11] = {4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15};

// Gathers the n numbers into one block and appends it to the record, so that read_values can fetch
// them with a single read_buffer. It stores no count of its own: both sides must pass the same n,
// and changing n changes the cache layout.
void write_values(KvBuff& record, const Optional_Number* values, int n) {
    Kv_Record_Block block;
    for (int i = 0; i < n; ++i)
        write_optional_number_record(block, values[i]);
    record.write_buffer(block);
}

void read_values(KvBuff& record, KvBuff& scratch, Optional_Number* values, int n) {
    record.read_buffer(scratch);
    for (int i = 0; i < n; ++i) {
        // Cleared first, so that an object read a second time keeps no number from before where
        // the block fails to supply one.
        values[i] = Optional_Number{};
        read_optional_number_record(scratch, values[i]);
    }
}

// Takes the next number from the block, so the order of the calls decides which field receives
// which value. It starts from an unset number.
Optional_Number read_optional(KvBuff& block) {
    Optional_Number number;
    read_optional_number_record(block, number);
    return number;
}

} // namespace

// Parallel to door_lining_arguments: index 9, CasingDepth, comes from argument 13, and index 10,
// LiningToPanelOffsetX, from argument 15.
const Attribute_Row_Spec door_lining_rows[12] = {
    {u"LiningDepth", length},        {u"LiningThickness", length},      {u"ThresholdDepth", length},
    {u"ThresholdThickness", length}, {u"TransomThickness", length},     {u"TransomOffset", length},
    {u"LiningOffset", length},       {u"ThresholdOffset", length},      {u"CasingThickness", length},
    {u"CasingDepth", length},        {u"LiningToPanelOffsetX", length}, {u"LiningToPanelOffsetY", length}};
// Door_Panel's add_property_rows picks these by fixed index, so a row moved here must be moved
// there too.
const Attribute_Row_Spec door_panel_rows[4] = {{u"PanelDepth", length},
                                               {u"PanelOperation", enumeration},
                                               {u"PanelWidth", ratio},
                                               {u"PanelPosition", enumeration}};
// The four transom and mullion offsets are ratios here, whereas a door lining's TransomOffset is a
// length.
const Attribute_Row_Spec window_lining_rows[11] = {
    {u"LiningDepth", length},          {u"LiningThickness", length},     {u"TransomThickness", length},
    {u"MullionThickness", length},     {u"FirstTransomOffset", ratio},   {u"SecondTransomOffset", ratio},
    {u"FirstMullionOffset", ratio},    {u"SecondMullionOffset", ratio},  {u"LiningOffset", length},
    {u"LiningToPanelOffsetX", length}, {u"LiningToPanelOffsetY", length}};
const Attribute_Row_Spec window_panel_rows[4] = {{u"OperationType", enumeration},
                                                 {u"PanelPosition", enumeration},
                                                 {u"FrameDepth", length},
                                                 {u"FrameThickness", length}};

Ifc_Door_Lining_Properties::Ifc_Door_Lining_Properties(const Step_Entity& record)
    : Ifc_Property_Set_Definition(record) {
    for (int i = 0; i < 12; ++i)
        values[i] = optional_number_of(record, door_lining_arguments[i]);
}

void Ifc_Door_Lining_Properties::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    // The base part comes first here and in read_cache; changing the order on one side only would
    // make the base read this class's block.
    Ifc_Property_Set_Definition::write_cache(record, scratch, file);
    write_values(record, values, 12);
}

void Ifc_Door_Lining_Properties::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Property_Set_Definition::read_cache(record, scratch);
    read_values(record, scratch, values, 12);
}

Ifc_Door_Panel_Properties::Ifc_Door_Panel_Properties(const Step_Entity& record)
    : Ifc_Property_Set_Definition(record) {
    // Arguments 4 to 7 follow the order of door_panel_rows, numbers and enumerations in turn.
    PanelDepth = optional_number_of(record, 4);
    PanelOperation = record.get_enum(5);
    PanelWidth = optional_number_of(record, 6);
    PanelPosition = record.get_enum(7);
}

void Ifc_Door_Panel_Properties::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Property_Set_Definition::write_cache(record, scratch, file);
    // Numbers and enumerations share one block, in the order read_cache takes them out.
    Kv_Record_Block block;
    write_optional_number_record(block, PanelDepth);
    block.write_short(PanelOperation);
    write_optional_number_record(block, PanelWidth);
    block.write_short(PanelPosition);
    record.write_buffer(block);
}

void Ifc_Door_Panel_Properties::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Property_Set_Definition::read_cache(record, scratch);
    record.read_buffer(scratch);
    PanelDepth = read_optional(scratch);
    // Falls back to -1, the value the field has before anything is read, so a missing enumeration
    // looks the same as one never set.
    PanelOperation = scratch.read_short_or(-1);
    PanelWidth = read_optional(scratch);
    PanelPosition = scratch.read_short_or(-1);
}

Ifc_Window_Lining_Properties::Ifc_Window_Lining_Properties(const Step_Entity& record)
    : Ifc_Property_Set_Definition(record) {
    for (int i = 0; i < 11; ++i)
        values[i] = optional_number_of(record, window_lining_arguments[i]);
}

void Ifc_Window_Lining_Properties::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Property_Set_Definition::write_cache(record, scratch, file);
    write_values(record, values, 11);
}

void Ifc_Window_Lining_Properties::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Property_Set_Definition::read_cache(record, scratch);
    read_values(record, scratch, values, 11);
}

Ifc_Window_Panel_Properties::Ifc_Window_Panel_Properties(const Step_Entity& record)
    : Ifc_Property_Set_Definition(record) {
    // Here both enumerations come before the two numbers, unlike the door panel's alternating
    // arguments.
    OperationType = record.get_enum(4);
    PanelPosition = record.get_enum(5);
    FrameDepth = optional_number_of(record, 6);
    FrameThickness = optional_number_of(record, 7);
}

void Ifc_Window_Panel_Properties::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Property_Set_Definition::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_short(OperationType);
    block.write_short(PanelPosition);
    write_optional_number_record(block, FrameDepth);
    write_optional_number_record(block, FrameThickness);
    record.write_buffer(block);
}

void Ifc_Window_Panel_Properties::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Property_Set_Definition::read_cache(record, scratch);
    record.read_buffer(scratch);
    // The two shorts must be taken before the numbers, as write_cache put them; a swap would
    // misread everything after it in the block.
    OperationType = scratch.read_short_or(-1);
    PanelPosition = scratch.read_short_or(-1);
    FrameDepth = read_optional(scratch);
    FrameThickness = read_optional(scratch);
}

void Ifc_Door_Lining_Properties::add_property_rows(Ifc_Tree_Node* node) {
    for (int i = 0; i < 12; ++i)
        add_number_row(node, door_lining_rows[i], values[i]);
}

void Ifc_Door_Panel_Properties::add_property_rows(Ifc_Tree_Node* node) {
    add_number_row(node, door_panel_rows[0], PanelDepth);
    // Enumeration rows use only the caption of their spec; the number rows pass the whole spec,
    // whose kind says whether the value is a length or a ratio.
    add_enum_row(node, door_panel_rows[1].caption, PanelOperation);
    add_number_row(node, door_panel_rows[2], PanelWidth);
    add_enum_row(node, door_panel_rows[3].caption, PanelPosition);
}

void Ifc_Window_Lining_Properties::add_property_rows(Ifc_Tree_Node* node) {
    for (int i = 0; i < 11; ++i)
        add_number_row(node, window_lining_rows[i], values[i]);
}

void Ifc_Window_Panel_Properties::add_property_rows(Ifc_Tree_Node* node) {
    add_enum_row(node, window_panel_rows[0].caption, OperationType);
    add_enum_row(node, window_panel_rows[1].caption, PanelPosition);
    add_number_row(node, window_panel_rows[2], FrameDepth);
    add_number_row(node, window_panel_rows[3], FrameThickness);
}
