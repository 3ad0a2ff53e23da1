// Ifc_Value: one typed value of a property, quantity or attribute row, and of a
// parameter map (a profile's dimensions and name): the parameter kind, the
// payload by kind and the IFC value type of the typed value it came from.
#pragma once

#include "model/core/ifc_node.h"

#include <cstdint>
#include <map>
#include <string>

class KvBuff;
class UnicodeString;
struct Step_Param;

struct Ifc_Value {
    // The small members come first, so that the value takes 24 bytes, not 32: a model holds
    // one in each of its property rows, by the hundred thousand.
    // IFC_VALUE_type of the value (51 IfcLengthMeasure, 49 IfcLabel ...).
    uint8_t value_type = 0;
    bool is_text = false;
    // PARAM_type of the parsed parameter (1 integer, 3 text, 9 length measure ...).
    uint8_t kind = 0;
    // Kinds 1, 106 and 110; a boolean (4) keeps its byte here as 0 or 1.
    int32_t integer = 0;
    double number = 0;
    Pooled_Text text = nullptr;

    static Ifc_Value from_text(Pooled_Text text, uint8_t value_type);
    static Ifc_Value from_number(double number, uint8_t value_type);

    // Kind, value type and payload of a parsed parameter; texts are interned in
    // current_strings_pool (which must be set). A null parameter gives an unset value.
    // List, binary and reference kinds keep no payload: theirs points into the
    // reader's storage, which is freed after the load.
    void assign_param(const Step_Param* param);
    // The text the property panel shows; false (out untouched) for kinds without one.
    bool to_text(UnicodeString& out) const;
    // Same kind and same payload; texts are pooled, so equal texts share one pointer.
    static bool equals(const Ifc_Value& a, const Ifc_Value& b);

    // Cache block: kind, payload (counted UTF-16 for texts, else 8 bytes), value type.
    void write_cache(KvBuff& record) const;
    // Reads the block written by write_cache; throws KvReadException on short data
    // (a missing value type reads as 0).
    void read_cache(KvBuff& record);
};

// Parameters of a profile by IFC attribute name ("ProfileName", "XDim" ...).
using Ifc_Parameter_Map = std::map<std::string, Ifc_Value>;

inline Ifc_Value Ifc_Value::from_text(Pooled_Text text, uint8_t value_type) {
    Ifc_Value v;
    v.value_type = value_type;
    v.is_text = true;
    v.text = text;
    v.kind = 3;
    return v;
}

inline Ifc_Value Ifc_Value::from_number(double number, uint8_t value_type) {
    Ifc_Value v;
    v.value_type = value_type;
    v.number = number;
    v.kind = 2;
    return v;
}
