// Colour lists and indexed colour maps: per-face colours of tessellated face sets.
// A map attaches itself to the face set it names, so a map that comes later in
// the file than its face set still colours it.
#pragma once

#include "core/dptr_vct.h"
#include "geometry/math_types.h"
#include "model/registry/generated/ifc_presentation_item.h"
#include "model/core/ifc_node.h"

#include <cstdint>

class Ifc_Colour_Rgb_List : public Ifc_Node {
public:
    Ifc_Colour_Rgb_List() = default;
    explicit Ifc_Colour_Rgb_List(const Step_Entity& record);

    // Cache level: the colour count, then R, G, B per colour (alpha reads as 255).
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;

    // Each ratio times 255, truncated; alpha 255.
    Dptr_vct<OpenGL::Color> ColourList;
};

class Ifc_Indexed_Colour_Map : public Ifc_Presentation_Item {
public:
    Ifc_Indexed_Colour_Map() = default;
    // Stores itself into the colour map of the tessellated face set MappedTo names.
    explicit Ifc_Indexed_Colour_Map(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // Cache level: the colour list's record first, then opacity, the indices and
    // the colour list's id. The face-set link is not restored from the cache.
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;

    // Opacity times 255, truncated; 255 when the file gives none.
    uint8_t opacity = 255;
    Ifc_Colour_Rgb_List* Colours = nullptr;
    // The file's 1-based positions minus 1, unchecked against the colour list.
    Dptr_vct<int32_t> ColourIndex;
};
