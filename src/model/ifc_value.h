// Ifc_Value: one attribute value of a parameter map (a profile's dimensions and
// name), a number or a pooled text with its IFC value type.
#pragma once

#include "model/ifc_node.h"

#include <cstdint>
#include <map>
#include <string>

struct Ifc_Value {
    // IFC_VALUE_type of the value (51 IfcLengthMeasure, 49 IfcLabel ...).
    uint8_t value_type = 0;
    bool is_text = false;
    double number = 0;
    Pooled_Text text = nullptr;

    static Ifc_Value from_text(Pooled_Text text, uint8_t value_type);
    static Ifc_Value from_number(double number, uint8_t value_type);
};

// Parameters of a profile by IFC attribute name ("ProfileName", "XDim" ...).
using Ifc_Parameter_Map = std::map<std::string, Ifc_Value>;

inline Ifc_Value Ifc_Value::from_text(Pooled_Text text, uint8_t value_type) {
    Ifc_Value v;
    v.value_type = value_type;
    v.is_text = true;
    v.text = text;
    return v;
}

inline Ifc_Value Ifc_Value::from_number(double number, uint8_t value_type) {
    Ifc_Value v;
    v.value_type = value_type;
    v.number = number;
    return v;
}
