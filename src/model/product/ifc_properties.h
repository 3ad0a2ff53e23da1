// The property entities of IFC (single, bounded, enumerated, list, reference, table
// and complex properties) with their value texts and unit texts, and the unit text
// that every value of the property panel shows beside it.
#pragma once

#include "core/dptr_vct.h"
#include "model/product/ifc_named_node.h"
#include "model/product/ifc_value.h"

#include <cstdint>
#include <vector>

class Ifc_Project;

// The unit text of a value of that parameter kind: the unit entity's symbol when a
// unit is given (even an empty one), else the project's default unit of the kind, else
// for areas and volumes the one made of the project's length unit (a file in feet
// without an area unit: "SQUARE FOOT"), else the built-in symbol of the kind; "" when
// none. The text stays valid while the unit, the project and the program live. GUI thread.
const char* get_unit_text(int kind, const Ifc_Node* unit, const Ifc_Project* project);

class Ifc_Property : public Ifc_Named_Node {
public:
    Ifc_Property() = default;
    explicit Ifc_Property(const Step_Entity& record) : Ifc_Named_Node(record) {}

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
};

class Ifc_Simple_Property : public Ifc_Property {
public:
    Ifc_Simple_Property() = default;
    explicit Ifc_Simple_Property(const Step_Entity& record) : Ifc_Property(record) {}
};

class Ifc_Property_Single_Value : public Ifc_Simple_Property {
public:
    Ifc_Property_Single_Value() = default;
    explicit Ifc_Property_Single_Value(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    void get_display_text(UnicodeString& out) const override;
    const char* get_unit_text(Ifc_Project* project) const override;

    Ifc_Value NominalValue;
    Ifc_Node* Unit = nullptr;
};

class Ifc_Property_Bounded_Value : public Ifc_Simple_Property {
public:
    Ifc_Property_Bounded_Value() = default;
    explicit Ifc_Property_Bounded_Value(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    void get_display_text(UnicodeString& out) const override;
    const char* get_unit_text(Ifc_Project* project) const override;

    Ifc_Value UpperBoundValue;
    Ifc_Value LowerBoundValue;
    Ifc_Node* Unit = nullptr;
};

class Ifc_Property_Enumerated_Value : public Ifc_Simple_Property {
public:
    Ifc_Property_Enumerated_Value() = default;
    explicit Ifc_Property_Enumerated_Value(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    void get_display_text(UnicodeString& out) const override;
    const char* get_unit_text(Ifc_Project* project) const override;

    // The value texts joined by "; " and interned, once (also after a cache read); at most some
    // sixteen thousand characters, the rest left out with "..." and their count.
    void build_joined_text();

    std::vector<Ifc_Value> EnumerationValues;
    // The enumeration (argument 3) has no entity of its own: its literals only name what may be
    // chosen, and its unit is kept here.
    Ifc_Node* EnumerationReference = nullptr;
    Ifc_Node* Unit = nullptr;
    Pooled_Text joined_text = nullptr;
};

class Ifc_Property_List_Value : public Ifc_Simple_Property {
public:
    Ifc_Property_List_Value() = default;
    explicit Ifc_Property_List_Value(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    void get_display_text(UnicodeString& out) const override;
    const char* get_unit_text(Ifc_Project* project) const override;
    // The value texts joined by ": ", interned, as the enumerated value's are bounded; the pool's
    // empty text for none.
    void build_joined_text();
    // Under the node: a "Values" row, and below it one row "[i]" per value with the list's
    // Unit, within rows in all: where the values do not fit, the last row says how many are left
    // out, "(+N)". Answers the rows made. Rows are new entities of the current model; GUI thread.
    std::size_t add_value_rows(Ifc_Tree_Node* node, std::size_t rows);

    std::vector<Ifc_Value> ListValues;
    Ifc_Node* Unit = nullptr;
    Pooled_Text joined_text = nullptr;
};

class Ifc_Property_Reference_Value : public Ifc_Simple_Property {
public:
    Ifc_Property_Reference_Value() = default;
    explicit Ifc_Property_Reference_Value(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    void get_display_text(UnicodeString& out) const override;

    Pooled_Text UsageName = nullptr;
    Ifc_Node* PropertyReference = nullptr;
};

class Ifc_Property_Table_Value : public Ifc_Simple_Property {
public:
    Ifc_Property_Table_Value() = default;
    explicit Ifc_Property_Table_Value(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    void get_display_text(UnicodeString& out) const override;
    // "[(defining; defined), ...]" over the shorter of the two lists, interned.
    void build_joined_text();
    // Under the node: a "Values" row holding one row per pair (captioned by the defining value,
    // holding the defined one), then "Expression" and "Curve Interpolation" when set; the pairs
    // within rows, as the list value's values are. Answers the rows made.
    std::size_t add_value_rows(Ifc_Tree_Node* node, std::size_t rows);

    std::vector<Ifc_Value> DefiningValues;
    std::vector<Ifc_Value> DefinedValues;
    Pooled_Text Expression = nullptr;
    Ifc_Node* DefiningUnit = nullptr;
    Ifc_Node* DefinedUnit = nullptr;
    int16_t CurveInterpolation = -1;
    Pooled_Text joined_text = nullptr;
};

class Ifc_Complex_Property : public Ifc_Property {
public:
    Ifc_Complex_Property() = default;
    explicit Ifc_Complex_Property(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    void get_display_text(UnicodeString& out) const override;

    Pooled_Text UsageName = nullptr;
    Dptr_vct<Ifc_Node*> HasProperties{1};
};
