// Ifc_Product_Representation: the representations of a product (IfcProductDefinitionShape among
// them), shape representations apart from axis representations.
#pragma once

#include "core/dptr_vct.h"
#include "model/core/ifc_node.h"

class Ifc_Representation;

class Ifc_Product_Representation : public Ifc_Node {
public:
    Ifc_Product_Representation() = default;
    // Representations identified as "Axis" (any case) go into the axis list, the others into the
    // shape list; unresolved references are skipped.
    explicit Ifc_Product_Representation(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    Pooled_Text get_name() const override { return name; }
    Pooled_Text get_description() const override { return description; }

    Pooled_Text name = nullptr;
    Pooled_Text description = nullptr;
    Dptr_vct<Ifc_Representation*> shapes;
    Dptr_vct<Ifc_Representation*> axes;
};

// Whether the shapes may widen a product's box beyond its own meshes (its solids): only where an
// item is mapped or drawn as lines. Most products of a large model hold neither.
bool shapes_reach_beyond_solids(const Ifc_Product_Representation& representation);

class Ifc_Product_Definition_Shape : public Ifc_Product_Representation {
public:
    using Ifc_Product_Representation::Ifc_Product_Representation;
};

// The styled representations of a material; the spatial-tree build gives the material their
// surface colour. The cache keeps the representation's levels only.
class Ifc_Material_Definition_Representation : public Ifc_Product_Representation {
public:
    Ifc_Material_Definition_Representation() = default;
    explicit Ifc_Material_Definition_Representation(const Step_Entity& record);

    Ifc_Node* RepresentedMaterial = nullptr;
};
