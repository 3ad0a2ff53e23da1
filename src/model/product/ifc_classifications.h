// Classification systems and the references that put objects into them, with the walk
// from a reference to its classification.
#pragma once

#include "model/core/ifc_node.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// Hash of a pooled text by its pointer: equal pooled texts share one pointer.
struct Pooled_Text_Hash {
    std::size_t operator()(Pooled_Text text) const noexcept { return std::hash<const void*>{}(text); }
};
using Classification_Item_Map = std::unordered_map<Pooled_Text, Pooled_Text, Pooled_Text_Hash>;

// One item of a standard classification file: its Name and the ID of its parent item (empty
// for a top-level item).
struct Classif_Name_Parent {
    std::u16string name;
    std::u16string parent;
};
// Items by ID, compared exactly.
using Classification_Items = std::unordered_map<std::u16string, Classif_Name_Parent>;

// How the codes of one classification split into levels: a delimiter or fixed columns.
struct CLASSIF_ROOT_ATTR {
    uint8_t type = 0;
    char16_t delimiter = 0;
    // (start, length) per level.
    std::vector<std::pair<uint8_t, uint8_t>> attributes;
};

class Ifc_Classification : public Ifc_Node {
public:
    Ifc_Classification();
    explicit Ifc_Classification(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    Pooled_Text get_name() const override { return Name; }
    Pooled_Text get_description() const override { return Description; }

    Pooled_Text Source = nullptr;
    Pooled_Text Edition = nullptr;
    Pooled_Text EditionDate = nullptr;
    Pooled_Text Name = nullptr;
    Pooled_Text Description = nullptr;
    Pooled_Text Location = nullptr;
    // "Name - Edition - EditionDate", pooled.
    Pooled_Text caption = nullptr;
    CLASSIF_ROOT_ATTR level_definition;
    // Filled while the classification tree is built; kept in the cache.
    Classification_Item_Map item_texts;
    // From the classification's definition file; not kept in the cache.
    Classification_Items definition_items;

private:
    void build_caption();
};

// What reads a classification's definition files (its level definition and the items of the
// definition file) as a classification is built from a record. The project subsystem installs
// it; until then none is installed and nothing is read. An empty function uninstalls it.
using Classification_Definitions_Reader = std::function<void(Ifc_Classification&)>;
void set_classification_definitions_reader(Classification_Definitions_Reader reader);

class Ifc_External_Reference : public Ifc_Node {
public:
    Ifc_External_Reference() = default;
    explicit Ifc_External_Reference(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    Pooled_Text get_name() const override { return Name; }

    Pooled_Text Location = nullptr;
    // ItemReference in IFC2X3.
    Pooled_Text Identification = nullptr;
    Pooled_Text Name = nullptr;
};

class Ifc_Classification_Reference : public Ifc_External_Reference {
public:
    Ifc_Classification_Reference() = default;
    explicit Ifc_Classification_Reference(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    Pooled_Text get_description() const override { return Description; }

    // The classification at the end of the ReferencedSource chain, remembered once found;
    // null when the chain ends first (a cycle ends it too).
    Ifc_Classification* find_classification();

    // A classification or, in IFC4, a parent reference.
    Ifc_Node* ReferencedSource = nullptr;
    Pooled_Text Description = nullptr;

private:
    Ifc_Classification* classification_ = nullptr;
};
