// Annotation text literals of shape representations and the planar extent of their text box.
#pragma once

#include "model/core/ifc_node.h"
#include "model/core/ifc_representation_item.h"

#include <cstdint>

class Ifc_Placement;

class Ifc_Planar_Extent : public Ifc_Node {
public:
    Ifc_Planar_Extent() = default;
    explicit Ifc_Planar_Extent(const Step_Entity& record);

    // The node level; block {SizeInX, SizeInY}.
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;

    double SizeInX = 0;
    double SizeInY = 0;
};

class Ifc_Text_Literal : public Ifc_Geometric_Representation_Item {
public:
    Ifc_Text_Literal() = default;
    explicit Ifc_Text_Literal(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // The Placement first; the item levels; block {Literal as zero-terminated UTF-16, Placement
    // id, Path}. A literal read from an older record without the block keeps its defaults.
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    // The text at the placement's origin, along its x axis, in the plane normal to its z axis, in
    // the item's colour.
    bool text_frame(TextObject& out) override;

    Pooled_Text Literal = nullptr;
    Ifc_Placement* Placement = nullptr;
    int16_t Path = -1;
};

// The positions of a text in its box, as BoxAlignment names them (index 0 to 8).
extern const char16_t* const box_alignment_texts[9];
// The index of the text in box_alignment_texts (exact, case-sensitive), or -1.
int box_alignment_index(const char16_t* text);

class Ifc_Text_Literal_With_Extent : public Ifc_Text_Literal {
public:
    Ifc_Text_Literal_With_Extent() = default;
    explicit Ifc_Text_Literal_With_Extent(const Step_Entity& record);

    // Extent first. Extent and BoxAlignment take no part in drawing and are not cached.
    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;

    Ifc_Planar_Extent* Extent = nullptr;
    int16_t BoxAlignment = -1;
};
