// Unit entities: the unit assignment and the SI, derived, conversion-based,
// context-dependent and monetary units with their scale, symbol and unit code.
#pragma once

#include "core/dptr_vct.h"
#include "model/core/ifc_node.h"

#include <cstdint>
#include <string>
#include <string_view>

// Unit symbols are UTF-8, the platform's 8-bit text ("µ" and the separator "·"
// are two bytes each).
using Unit_Symbol = std::string;

// A unit's symbol is shown beside every value in its unit, and copied with each row of a
// comparison or a plug-in's list: longer than this (a name of a megabyte, a derived unit of 100,000
// elements) it is cut, at a character's end, and ends in "\u2026".
constexpr std::size_t most_unit_symbol_bytes = 256;
Unit_Symbol bounded_unit_symbol(std::string_view text);

class Ifc_Unit : public Ifc_Node {
public:
    Ifc_Unit() = default;
    explicit Ifc_Unit(const Step_Entity& record) : Ifc_Node(record) {}

    // Slot 29.
    virtual double get_scale() const;
    // Slot 30: the SI prefix's symbol, or null.
    virtual const char* get_prefix_symbol() const;
    // Slot 31: IFC_ENUM_type of the unit (METRE, SQUARE_METRE ...); NOTDEFINED here.
    virtual int16_t get_unit_enum() const;

    Unit_Symbol symbol;
};

class Ifc_Named_Unit : public Ifc_Unit {
public:
    Ifc_Named_Unit() = default;
    explicit Ifc_Named_Unit(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    int16_t get_unit_enum() const override { return UnitType; }

    int16_t UnitType = -1;
};

class Ifc_SI_Unit : public Ifc_Named_Unit {
public:
    Ifc_SI_Unit() = default;
    explicit Ifc_SI_Unit(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    double get_scale() const override;
    const char* get_prefix_symbol() const override;
    int16_t get_unit_enum() const override { return Name; }

    int16_t Prefix = -1;
    int16_t Name = -1;
};

class Ifc_Context_Dependent_Unit : public Ifc_Named_Unit {
public:
    Ifc_Context_Dependent_Unit() = default;
    explicit Ifc_Context_Dependent_Unit(const Step_Entity& record);

    void read_cache(KvBuff& record, KvBuff& scratch) override;
};

class Ifc_Measure_With_Unit;

class Ifc_Conversion_Based_Unit : public Ifc_Named_Unit {
public:
    Ifc_Conversion_Based_Unit() = default;
    explicit Ifc_Conversion_Based_Unit(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;

    uint8_t unit_code = 0;
    Ifc_Measure_With_Unit* ConversionFactor = nullptr;
};

class Ifc_Derived_Unit_Element : public Ifc_Node {
public:
    Ifc_Derived_Unit_Element() = default;
    explicit Ifc_Derived_Unit_Element(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;

    Ifc_Unit* Unit = nullptr;
    int32_t Exponent = 0;
};

class Ifc_Derived_Unit : public Ifc_Unit {
public:
    Ifc_Derived_Unit() = default;
    explicit Ifc_Derived_Unit(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    int16_t get_unit_enum() const override { return UnitType; }

    Dptr_vct<Ifc_Derived_Unit_Element*> Elements;
    int16_t UnitType = -1;
};

class Ifc_Monetary_Unit : public Ifc_Unit {
public:
    Ifc_Monetary_Unit() = default;
    explicit Ifc_Monetary_Unit(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    int16_t get_unit_enum() const override;
};

class Ifc_Unit_Assignment : public Ifc_Node {
public:
    Ifc_Unit_Assignment() = default;
    explicit Ifc_Unit_Assignment(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;

    Dptr_vct<Ifc_Unit*> Units;
};

class Ifc_Measure_With_Unit : public Ifc_Node {
public:
    Ifc_Measure_With_Unit() = default;
    explicit Ifc_Measure_With_Unit(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;

    double ValueComponent = 0;
    Ifc_Node* UnitComponent = nullptr;
};

// Factor and symbol of an SI prefix literal; 1 and "" for none (-1) or any other literal.
double si_prefix_factor(int prefix);
const char* si_prefix_symbol(int prefix);
// The program's unit code of an SI unit from its Name and Prefix literals; 0 when unlisted.
uint8_t si_unit_code(int prefix, int name);
// The unit code of a conversion-based unit's name, compared without regard to case; 0 when absent.
uint8_t conversion_unit_code(std::string_view name);

// The area (power 2) or volume (power 3) unit made of an imperial length unit, for a file that
// assigns its lengths in inches, feet, yards or miles but no area or volume unit: its values are
// then in the square or cube of the length unit. By the length's unit code (in 27, ft 21, yd 56,
// mi 59): the unit's code (in² 54, in³ 55, ft² 22, ft³ 23, yd² 57, yd³ 58, mi² 60, mi³ 61) and
// its text as the file would have named it ("SQUARE FOOT", shown as ft²). Null for any other
// length code or power: metric files keep square and cubic metres.
struct Length_Power_Unit {
    uint8_t code;
    const char* text; // static
};
const Length_Power_Unit* length_power_unit(uint8_t length_code, int power);

// The short symbol of a unit converted from an SI one ("ft" and "\u00b2" for "SQUARE FOOT"). The
// word may be one the program has in its own language (its text key), which the panels show
// instead of `symbol`; a derived unit's text is made of the symbols as they stand.
struct Conversion_Unit_Symbol {
    const char* word;   // key of the program's word for `symbol`, or null
    const char* symbol; // the word's text without the program's texts, or the whole symbol
    const char* power;  // "", "\u00b2" or "\u00b3" after the word
};
// The short symbol of a unit text that names a conversion-based unit ("FOOT", "Square_Foot"): case
// ignored, "_" standing for a space, blanks around and between the words as one space; null
// for any other text.
const Conversion_Unit_Symbol* conversion_unit_symbol(std::string_view name);
// The unit text shown beside a value, in the panels, the comparison and its export alike: a
// conversion-based unit by its short symbol, in the program's own word for it where the texts
// have one ("ft\u00b2" for "SQUARE FOOT"); any other text as it stands.
UnicodeString shown_unit_text(const char* unit);
