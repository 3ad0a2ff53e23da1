// Relationships that connect elements, ports and spaces, and the nesting of objects. No tree node
// reaches them: the tree build registers them in the project's relation index, and a merge moves
// the connections of elements and ports with what they connect.
#pragma once

#include "core/dptr_vct.h"
#include "model/registry/generated/ifc_rel_connects.h"
#include "model/registry/generated/ifc_rel_decomposes.h"

#include <array>
#include <cstdint>

class Ifc_Rel_Connects_Elements : public Ifc_Rel_Connects {
public:
    Ifc_Rel_Connects_Elements() = default;
    explicit Ifc_Rel_Connects_Elements(const Step_Entity& record);

    // The connection geometry first; the relationship itself moves only when it connects two
    // elements (the elements are moved by whoever moves the relationship).
    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // The connected entities first, then the root levels, then one block of their ids.
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;

    Ifc_Node* ConnectionGeometry = nullptr;
    Ifc_Node* RelatingElement = nullptr;
    Ifc_Node* RelatedElement = nullptr;
};

class Ifc_Rel_Connects_Path_Elements : public Ifc_Rel_Connects_Elements {
public:
    Ifc_Rel_Connects_Path_Elements() = default;
    explicit Ifc_Rel_Connects_Path_Elements(const Step_Entity& record);

    // Not kept in the cache.
    Dptr_vct<int32_t> RelatingPriorities{1};
    Dptr_vct<int32_t> RelatedPriorities{1};
    int16_t RelatedConnectionType = -1;
    int16_t RelatingConnectionType = -1;
};

class Ifc_Rel_Connects_Ports : public Ifc_Rel_Connects {
public:
    Ifc_Rel_Connects_Ports() = default;
    explicit Ifc_Rel_Connects_Ports(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;

    Ifc_Node* RelatingPort = nullptr;
    Ifc_Node* RelatedPort = nullptr;
    Ifc_Node* RealizingElement = nullptr;
};

class Ifc_Rel_Connects_Port_To_Element : public Ifc_Rel_Connects {
public:
    Ifc_Rel_Connects_Port_To_Element() = default;
    explicit Ifc_Rel_Connects_Port_To_Element(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;

    Ifc_Node* RelatingPort = nullptr;
    Ifc_Node* RelatedElement = nullptr;
};

class Ifc_Covering;
class Ifc_Object_Definition;

class Ifc_Rel_Space_Boundary : public Ifc_Rel_Connects {
public:
    Ifc_Rel_Space_Boundary() = default;
    explicit Ifc_Rel_Space_Boundary(const Step_Entity& record);

    Ifc_Node* RelatingSpace = nullptr;
    Ifc_Node* RelatedBuildingElement = nullptr;
    Ifc_Node* ConnectionGeometry = nullptr;
    int16_t PhysicalOrVirtualBoundary = -1;
    int16_t InternalOrExternalBoundary = -1;
};

class Ifc_Rel_Covers_Spaces : public Ifc_Rel_Connects {
public:
    Ifc_Rel_Covers_Spaces() = default;
    explicit Ifc_Rel_Covers_Spaces(const Step_Entity& record);

    Ifc_Node* RelatingSpace = nullptr;
    Dptr_vct<Ifc_Covering*> RelatedCoverings{1};
};

class Ifc_Rel_Nests : public Ifc_Rel_Decomposes {
public:
    Ifc_Rel_Nests() = default;
    explicit Ifc_Rel_Nests(const Step_Entity& record);

    Ifc_Node* RelatingObject = nullptr;
    Dptr_vct<Ifc_Object_Definition*> RelatedObjects{1};
};

// The entities a connection relationship connects, in the order a merge moves them (relating
// and related element; relating port, related port and realizing element; relating port and
// related element); null entries for unset ones and for any other entity.
std::array<Ifc_Node*, 3> connected_entities(const Ifc_Node& relationship);

// Forgets the entities of a connection relationship that are still in the table: a merge leaves
// them in the loaded file's table, which is freed with it, while the relationship moves on.
void forget_entities_left_in(Ifc_Node& relationship, const Ifc_Entity_Table& table);
