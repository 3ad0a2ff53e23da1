// Presentation layers: named sets of representation items, with or without a style and switches.
#pragma once

#include "core/dptr_vct.h"
#include "model/product/ifc_named_node.h"

class Ifc_Presentation_Layer_Assignment : public Ifc_Named_Node {
public:
    Ifc_Presentation_Layer_Assignment() = default;
    explicit Ifc_Presentation_Layer_Assignment(const Step_Entity& record);

    // Node level; block {Name, Description, count and ids of cached_item_ids}. A count larger
    // than the block can hold throws KvReadException before anything is appended.
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;

    Dptr_vct<int32_t> AssignedItems; // STEP ids of the items
    // The ids the layer tree keeps for the cache, in ascending order.
    Dptr_vct<int32_t> cached_item_ids;
};

class Ifc_Presentation_Layer_With_Style : public Ifc_Presentation_Layer_Assignment {
public:
    Ifc_Presentation_Layer_With_Style() = default;
    explicit Ifc_Presentation_Layer_With_Style(const Step_Entity& record);

    uint8_t LayerOn = 0;
    uint8_t LayerFrozen = 0;
    uint8_t LayerBlocked = 0;
    Dptr_vct<Ifc_Node*> LayerStyles;
};
