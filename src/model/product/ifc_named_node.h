// Ifc_Named_Node: the base of entities whose record starts with a Name and a Description.
#pragma once

#include "model/core/ifc_node.h"

class Ifc_Named_Node : public Ifc_Node {
public:
    Ifc_Named_Node() = default;
    // Name and Description from the record's first two attributes.
    explicit Ifc_Named_Node(const Step_Entity& record);

    Pooled_Text get_name() const override { return Name; }
    Pooled_Text get_description() const override { return Description; }

    Pooled_Text Name = nullptr;
    Pooled_Text Description = nullptr;

protected:
    // The two texts as the start of a cache block; a short block throws KvReadException.
    void write_name_and_description(KvBuff& block) const;
    void read_name_and_description(KvBuff& block);
};
