#include "model/core/ifc_units.h"

#include "model/registry/ifc_entity_registry.h"

#include "core/Localization.h"
#include "core/kv_buff.h"
#include "platform/unicode_string.h"
#include "step/generated/ifc_enum_literals.h"
#include "step/step_entity.h"
#include "step/step_value_tables.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace {

struct Prefix_Row {
    int16_t prefix;
    double factor;
    const char* symbol;
};

const Prefix_Row prefix_rows[] = {
    {IFC_EXA, 1e18, "E"},  {IFC_PETA, 1e15, "P"},  {IFC_TERA, 1e12, "T"},   {IFC_GIGA, 1e9, "G"},
    {IFC_MEGA, 1e6, "M"},  {IFC_KILO, 1e3, "k"},   {IFC_HECTO, 1e2, "h"},   {IFC_DECA, 10, "da"},
    {IFC_DECI, 0.1, "d"},  {IFC_CENTI, 0.01, "c"}, {IFC_MILLI, 0.001, "m"}, {IFC_MICRO, 1e-6, "\u00b5"},
    {IFC_NANO, 1e-9, "n"}, {IFC_PICO, 1e-12, "p"}, {IFC_FEMTO, 1e-15, "f"}, {IFC_ATTO, 1e-18, "a"},
};

const Prefix_Row* find_prefix(int prefix) {
    for (const Prefix_Row& row : prefix_rows)
        if (row.prefix == prefix) return &row;
    return nullptr;
}

struct SI_Code_Row {
    int16_t name;
    int16_t prefix; // IFC_NULL: no prefix
    uint8_t code;
};

const SI_Code_Row si_code_rows[] = {
    {IFC_METRE, IFC_NULL, 2},         {IFC_METRE, IFC_KILO, 1},          {IFC_METRE, IFC_CENTI, 3},
    {IFC_METRE, IFC_MILLI, 4},        {IFC_METRE, IFC_MICRO, 48},        {IFC_SQUARE_METRE, IFC_NULL, 6},
    {IFC_SQUARE_METRE, IFC_KILO, 5},  {IFC_SQUARE_METRE, IFC_DECI, 18},  {IFC_SQUARE_METRE, IFC_CENTI, 7},
    {IFC_SQUARE_METRE, IFC_MILLI, 8}, {IFC_SQUARE_METRE, IFC_MICRO, 49}, {IFC_CUBIC_METRE, IFC_NULL, 10},
    {IFC_CUBIC_METRE, IFC_KILO, 9},   {IFC_CUBIC_METRE, IFC_DECI, 19},   {IFC_CUBIC_METRE, IFC_CENTI, 11},
    {IFC_CUBIC_METRE, IFC_MILLI, 12}, {IFC_CUBIC_METRE, IFC_NANO, 50},   {IFC_GRAM, IFC_NULL, 15},
    {IFC_GRAM, IFC_MEGA, 13},         {IFC_GRAM, IFC_KILO, 14},          {IFC_GRAM, IFC_DECI, 20},
    {IFC_GRAM, IFC_MILLI, 16},        {IFC_PASCAL, IFC_NULL, 30},        {IFC_PASCAL, IFC_MEGA, 32},
    {IFC_PASCAL, IFC_HECTO, 33},      {IFC_PASCAL, IFC_KILO, 31},        {IFC_AMPERE, IFC_NULL, 41},
    {IFC_AMPERE, IFC_KILO, 40},       {IFC_AMPERE, IFC_MILLI, 42},       {IFC_AMPERE, IFC_MICRO, 43},
    {IFC_VOLT, IFC_NULL, 46},         {IFC_VOLT, IFC_MEGA, 44},          {IFC_VOLT, IFC_KILO, 45},
    {IFC_VOLT, IFC_MILLI, 47},        {IFC_WATT, IFC_NULL, 37},          {IFC_WATT, IFC_MEGA, 35},
    {IFC_WATT, IFC_KILO, 36},         {IFC_WATT, IFC_MILLI, 38},         {IFC_SECOND, IFC_NULL, 53},
};

// Units converted from SI ones, by the name the file gives them: the program's unit code and the
// short symbol a reader knows. The two rows with "_" are spellings some exporters write, for the
// code; the symbol's lookup reads "_" as a space and so finds the first spelling. Codes from 54 on
// were added after the others (codes kept in caches never change): square and cubic inches,
// yards and miles.
struct Conversion_Row {
    const char* name; // in capitals, words apart by one space (by "_" in two rows)
    uint8_t code;
    Conversion_Unit_Symbol shown;
};

const Conversion_Row conversion_unit_codes[] = {
    {"INCH", 27, {"txt_in", "in", ""}},
    {"FOOT", 21, {"txt_ft", "ft", ""}},
    {"YARD", 56, {nullptr, "yd", ""}},
    {"MILE", 59, {nullptr, "mi", ""}},
    {"SQUARE INCH", 54, {"txt_in", "in", "\u00b2"}},
    {"SQUARE FOOT", 22, {"txt_ft", "ft", "\u00b2"}},
    {"SQUARE YARD", 57, {nullptr, "yd", "\u00b2"}},
    {"ACRE", 0, {nullptr, "ac", ""}},
    {"SQUARE MILE", 60, {nullptr, "mi", "\u00b2"}},
    {"CUBIC INCH", 55, {"txt_in", "in", "\u00b3"}},
    {"CUBIC FOOT", 23, {"txt_ft", "ft", "\u00b3"}},
    {"CUBIC YARD", 58, {nullptr, "yd", "\u00b3"}},
    {"LITRE", 0, {nullptr, "l", ""}},
    {"FLUID OUNCE UK", 0, {nullptr, "fl oz (UK)", ""}},
    {"FLUID OUNCE US", 0, {nullptr, "fl oz (US)", ""}},
    {"PINT UK", 0, {nullptr, "pt (UK)", ""}},
    {"PINT US", 0, {nullptr, "pt (US)", ""}},
    {"GALLON UK", 0, {nullptr, "gal (UK)", ""}},
    {"GALLON US", 0, {nullptr, "gal (US)", ""}},
    {"DEGREE", 28, {nullptr, "\u00b0", ""}},
    {"OUNCE", 0, {nullptr, "oz", ""}},
    {"POUND", 24, {"txt_lb", "lb", ""}},
    {"TON UK", 25, {"txt_long_t", "l.t.", ""}},
    {"TON US", 26, {"txt_short_t", "sh.t.", ""}},
    {"LBF", 0, {nullptr, "lbf", ""}},
    {"KIP", 0, {nullptr, "kip", ""}},
    {"PSI", 0, {nullptr, "psi", ""}},
    {"KSI", 0, {nullptr, "ksi", ""}},
    {"MINUTE", 0, {nullptr, "min", ""}},
    {"HOUR", 0, {nullptr, "h", ""}},
    {"DAY", 0, {nullptr, "d", ""}},
    {"BTU", 0, {nullptr, "BTU", ""}},
    {"SQUARE_FOOT", 22, {"txt_ft", "ft", "\u00b2"}},
    {"CUBIC_FOOT", 23, {"txt_ft", "ft", "\u00b3"}},
    // No file names it (IFC lists no cubic mile), but a file in miles without a volume unit holds
    // its volumes so; a row of its own gives it its code and symbol.
    {"CUBIC MILE", 61, {nullptr, "mi", "\u00b3"}},
};

// The area and volume units of the imperial length units a file may assign (every length unit of
// the table above), by their IFC names.
// A file in metres or a part of them that assigns no area or volume unit keeps square and cubic
// metres, as the exporters that leave them out write them.
struct Length_Power_Row {
    uint8_t length;
    Length_Power_Unit area;
    Length_Power_Unit volume;
};

const Length_Power_Row length_power_rows[] = {
    {21, {22, "SQUARE FOOT"}, {23, "CUBIC FOOT"}},
    {27, {54, "SQUARE INCH"}, {55, "CUBIC INCH"}},
    {56, {57, "SQUARE YARD"}, {58, "CUBIC YARD"}},
    {59, {60, "SQUARE MILE"}, {61, "CUBIC MILE"}},
};

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The symbol's text up to its first zero, of at most `size` bytes.
Unit_Symbol text_of(const char* bytes, std::size_t size) {
    if (bytes == nullptr) return Unit_Symbol();
    std::size_t n = 0;
    while (n < size && bytes[n] != '\0')
        ++n;
    return Unit_Symbol(bytes, n);
}

// Zero-terminated 8-bit text of a block; a missing terminator ends at the block.
Unit_Symbol read_terminated(KvBuff& block) {
    const uint32_t left = block.remaining();
    const char* bytes = reinterpret_cast<const char*>(block.skip(left));
    return text_of(bytes, left);
}

} // namespace

double si_prefix_factor(int prefix) {
    const Prefix_Row* row = find_prefix(prefix);
    return row != nullptr ? row->factor : 1.0;
}

const char* si_prefix_symbol(int prefix) {
    const Prefix_Row* row = find_prefix(prefix);
    return row != nullptr ? row->symbol : "";
}

uint8_t si_unit_code(int prefix, int name) {
    switch (name) {
    case IFC_DEGREE_CELSIUS:
        return 34;
    case IFC_HERTZ:
        return 51;
    case IFC_KELVIN:
        return 29;
    case IFC_LUMEN:
        return 52;
    case IFC_RADIAN:
        return 39;
    default:
        break;
    }
    for (const SI_Code_Row& row : si_code_rows)
        if (row.name == name && row.prefix == prefix) return row.code;
    return 0;
}

uint8_t conversion_unit_code(std::string_view name) {
    for (const Conversion_Row& row : conversion_unit_codes)
        if (equals_ignoring_case(name, row.name)) return row.code;
    return 0;
}

const Length_Power_Unit* length_power_unit(uint8_t length_code, int power) {
    if (length_code == 0 || (power != 2 && power != 3)) return nullptr;
    for (const Length_Power_Row& row : length_power_rows)
        if (row.length == length_code) return power == 2 ? &row.area : &row.volume;
    return nullptr;
}

const Conversion_Unit_Symbol* conversion_unit_symbol(std::string_view name) {
    std::string key;
    bool blank = false;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '_' || std::isspace(u) != 0) {
            blank = !key.empty();
            continue;
        }
        if (blank) key += ' ';
        blank = false;
        key += static_cast<char>(std::toupper(u));
    }
    for (const Conversion_Row& row : conversion_unit_codes)
        if (key == row.name) return &row.shown;
    return nullptr;
}

UnicodeString shown_unit_text(const char* unit) {
    if (unit == nullptr) return UnicodeString();
    const Conversion_Unit_Symbol* shown = conversion_unit_symbol(unit);
    if (shown == nullptr) return UnicodeString::from_utf8(unit);
    UnicodeString word = UnicodeString::from_utf8(shown->symbol);
    if (shown->word != nullptr && program_texts.contains(shown->word)) word = program_texts.get(shown->word);
    return word + UnicodeString::from_utf8(shown->power);
}

Unit_Symbol bounded_unit_symbol(std::string_view text) {
    if (text.size() <= most_unit_symbol_bytes) return Unit_Symbol(text);
    constexpr std::string_view ellipsis = "\u2026";
    std::size_t cut = most_unit_symbol_bytes - ellipsis.size();
    // Not inside a character's bytes: continuation bytes are 10xxxxxx.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return Unit_Symbol(text.substr(0, cut)) + Unit_Symbol(ellipsis);
}

// ---------------------------------------------------------------- unit classes

double Ifc_Unit::get_scale() const {
    return 1.0;
}
const char* Ifc_Unit::get_prefix_symbol() const {
    return nullptr;
}
int16_t Ifc_Unit::get_unit_enum() const {
    return IFC_NOTDEFINED;
}

Ifc_Named_Unit::Ifc_Named_Unit(const Step_Entity& record) : Ifc_Unit(record) {
    UnitType = record.get_enum(1);
}

void Ifc_Named_Unit::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Unit::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_short(UnitType);
    block.write_counted_cstr(symbol.c_str());
    record.write_buffer(block);
}

void Ifc_Named_Unit::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Unit::read_cache(record, scratch);
    record.read_buffer(scratch);
    UnitType = static_cast<int16_t>(scratch.read_ushort());
    symbol.clear();
    if (scratch.remaining() < 2) return;
    const uint16_t count = scratch.read_ushort();
    std::vector<char> bytes(count);
    scratch.read_bytes(bytes.data(), count);
    symbol = bounded_unit_symbol(text_of(bytes.data(), count));
}

Ifc_SI_Unit::Ifc_SI_Unit(const Step_Entity& record) : Ifc_Named_Unit(record) {
    Prefix = record.get_enum(2);
    Name = record.get_enum(3);
    if (Prefix != -1) symbol = si_prefix_symbol(Prefix);
    symbol += unit_symbol_by_kind(unit_kind_by_enum(Name));
}

void Ifc_SI_Unit::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Named_Unit::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_short(Prefix);
    block.write_short(Name);
    record.write_buffer(block);
}

void Ifc_SI_Unit::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Named_Unit::read_cache(record, scratch);
    record.read_buffer(scratch);
    Prefix = scratch.read_short();
    Name = scratch.read_short();
}

double Ifc_SI_Unit::get_scale() const {
    return si_prefix_factor(Prefix);
}
const char* Ifc_SI_Unit::get_prefix_symbol() const {
    return si_prefix_symbol(Prefix);
}

Ifc_Context_Dependent_Unit::Ifc_Context_Dependent_Unit(const Step_Entity& record) : Ifc_Named_Unit(record) {
    symbol = bounded_unit_symbol(record.get_ansi_string(2));
}

// Caches of sub-version 3 and lower kept the symbol in a block of its own.
void Ifc_Context_Dependent_Unit::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Named_Unit::read_cache(record, scratch);
    if (cache_sub_version > 3) return;
    if (record.read_buffer(scratch)) symbol = bounded_unit_symbol(read_terminated(scratch));
}

Ifc_Conversion_Based_Unit::Ifc_Conversion_Based_Unit(const Step_Entity& record) : Ifc_Named_Unit(record) {
    symbol = bounded_unit_symbol(record.get_ansi_string(2));
    unit_code = conversion_unit_code(symbol);
    ConversionFactor = referenced_as<Ifc_Measure_With_Unit>(record, 3);
}

void Ifc_Conversion_Based_Unit::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(ConversionFactor, target, source);
    Ifc_Named_Unit::renumber(target, source);
}

Ifc_Derived_Unit_Element::Ifc_Derived_Unit_Element(const Step_Entity& record) : Ifc_Node(record) {
    Unit = referenced_as<Ifc_Unit>(record, 0);
    Exponent = record.get_integer(1);
}

void Ifc_Derived_Unit_Element::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(Unit, target, source);
    Ifc_Node::renumber(target, source);
}

namespace {

// What a derived unit's element shows of its unit: a unit named in words ("CUBIC FOOT", converted
// from an SI one or the file's own) by the short symbol the panels show it with alone ("ft\u00b3"),
// an SI unit and any other by its symbol as it stands.
Unit_Symbol element_symbol(const Ifc_Unit& unit) {
    if (dynamic_cast<const Ifc_SI_Unit*>(&unit) == nullptr)
        if (const Conversion_Unit_Symbol* shown = conversion_unit_symbol(unit.symbol))
            return Unit_Symbol(shown->symbol) + shown->power;
    return unit.symbol;
}

// kg·m/s2: positive exponents first in file order, then the others after "/" (the
// first) or "·", with their exponents negated; exponents above 1 are appended.
Unit_Symbol derived_symbol(const Dptr_vct<Ifc_Derived_Unit_Element*>& elements) {
    std::vector<const Ifc_Derived_Unit_Element*> ordered;
    for (const Ifc_Derived_Unit_Element* e : elements)
        if (e->Exponent > 0) ordered.push_back(e);
    for (const Ifc_Derived_Unit_Element* e : elements)
        if (e->Exponent <= 0) ordered.push_back(e);
    Unit_Symbol text;
    bool first_non_negative = true;
    bool first_negative = true;
    for (const Ifc_Derived_Unit_Element* e : ordered) {
        // Past the bound the rest would be cut off anyway.
        if (text.size() > most_unit_symbol_bytes) break;
        long long exponent = e->Exponent;
        if (exponent < 0) {
            if (text.empty()) text = "1";
            text += first_negative ? "/" : "\u00b7";
            first_negative = false;
            exponent = -exponent;
        } else {
            if (!first_non_negative) text += "\u00b7";
            first_non_negative = false;
        }
        if (e->Unit != nullptr) text += element_symbol(*e->Unit);
        if (exponent > 1) text += std::to_string(exponent);
    }
    return text;
}

} // namespace

Ifc_Derived_Unit::Ifc_Derived_Unit(const Step_Entity& record) : Ifc_Unit(record) {
    read_reference_list<Ifc_Derived_Unit_Element>(record, 0, Elements);
    UnitType = record.get_enum(1);
    symbol = bounded_unit_symbol(derived_symbol(Elements));
}

void Ifc_Derived_Unit::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_items(Elements, target, source);
    Ifc_Unit::renumber(target, source);
}

void Ifc_Derived_Unit::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Unit::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_short(UnitType);
    block.write_cstr(symbol.c_str());
    record.write_buffer(block);
}

void Ifc_Derived_Unit::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Unit::read_cache(record, scratch);
    if (!record.read_buffer(scratch)) return;
    UnitType = scratch.read_short();
    symbol = bounded_unit_symbol(read_terminated(scratch));
}

Ifc_Monetary_Unit::Ifc_Monetary_Unit(const Step_Entity& record) : Ifc_Unit(record) {
    symbol = bounded_unit_symbol(record.get_ansi_string(0));
}

void Ifc_Monetary_Unit::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Unit::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_cstr(symbol.c_str());
    record.write_buffer(block);
}

void Ifc_Monetary_Unit::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Unit::read_cache(record, scratch);
    if (record.read_buffer(scratch)) symbol = bounded_unit_symbol(read_terminated(scratch));
}

int16_t Ifc_Monetary_Unit::get_unit_enum() const {
    return IFC_MONETARYUNIT;
}

Ifc_Unit_Assignment::Ifc_Unit_Assignment(const Step_Entity& record) : Ifc_Node(record) {
    read_reference_list<Ifc_Unit>(record, 0, Units);
}

void Ifc_Unit_Assignment::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_items(Units, target, source);
    Ifc_Node::renumber(target, source);
}

Ifc_Measure_With_Unit::Ifc_Measure_With_Unit(const Step_Entity& record) : Ifc_Node(record) {
    ValueComponent = record.get_real(0);
    UnitComponent = entity_of_attribute(record, 1);
}

void Ifc_Measure_With_Unit::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(UnitComponent, target, source);
    Ifc_Node::renumber(target, source);
}
