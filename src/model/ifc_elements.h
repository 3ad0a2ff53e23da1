// Elements: the base of every building, distribution and infrastructure element with its Tag and
// PredefinedType, and the doors, windows and proxies with their own attributes.
#pragma once

#include "geometry/product_area.h"
#include "model/ifc_product.h"

class Ifc_Element : public Ifc_Product {
public:
    Ifc_Element() = default;
    // PredefinedType comes from the argument its type code keeps it in; IfcKerb and IfcPavement
    // have none and stay unset (-1).
    explicit Ifc_Element(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    // Below sub-version 3 there is no block: no Tag, PredefinedType -1.
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    Pooled_Text get_tag() const override { return Tag; }

    Pooled_Text Tag = nullptr;
    int16_t PredefinedType = -1;
};

// The argument that holds an element's PredefinedType; -1 for none.
int predefined_type_argument(int type_code);

class Ifc_Built_Element : public Ifc_Element {
public:
    using Ifc_Element::Ifc_Element;
};

// Doors and windows keep their overall sizes; the cache keeps whether each was set.
class Ifc_Door : public Ifc_Built_Element {
public:
    Ifc_Door() = default;
    explicit Ifc_Door(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    double get_width() const override { return OverallWidth.value * current_length_scale; }
    double get_height() const override { return OverallHeight.value * current_length_scale; }

    Optional_Number OverallHeight;
    Optional_Number OverallWidth;
    int16_t OperationType = -1;
    Pooled_Text UserDefinedOperationType = nullptr;
};

class Ifc_Window : public Ifc_Built_Element {
public:
    Ifc_Window() = default;
    explicit Ifc_Window(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    double get_width() const override { return OverallWidth.value * current_length_scale; }
    double get_height() const override { return OverallHeight.value * current_length_scale; }

    Optional_Number OverallHeight;
    Optional_Number OverallWidth;
    int16_t PartitioningType = -1;
    Pooled_Text UserDefinedPartitioningType = nullptr;
};

class Ifc_Proxy : public Ifc_Product {
public:
    Ifc_Proxy() = default;
    explicit Ifc_Proxy(const Step_Entity& record);
    Pooled_Text get_tag() const override { return Tag; }

    int16_t ProxyType = -1;
    Pooled_Text Tag = nullptr;
};

// 16-byte optional-number record of the model cache: the set flag in byte 0, the value in 8-15.
void write_optional_number(KvBuff& block, const Optional_Number& number);
// Unset when fewer than 16 bytes are left.
Optional_Number read_optional_number(KvBuff& block);
