// Identification colours of the pick image: drawable product i is drawn in the RGB colour of i
// (red the low byte, blue the high byte) and plug-in items after the products. Only 24 bits reach
// the image, and white (all bits set) is the background, so an index of 16,777,215 or more is
// never drawn: it would read back as another product or as empty space.
#pragma once

#include <cstdint>

// The background's index, and the first index that cannot be drawn.
constexpr uint32_t pick_background_index = 0xFFFFFFu;
// A plug-in's items are numbered from its position in the container times this.
constexpr uint32_t plugin_pick_stride = 10000;

// The colour of index; false (rgb untouched) when the index does not fit below the background.
bool encode_pick_index(uint32_t index, uint8_t rgb[3]);
// The index a pixel of the identification image names; 16,777,215 for the white background.
uint32_t decode_pick_index(const uint8_t rgb[3]);
// The identification index of a plug-in item: the product count, plus the plug-in's position
// times 10000, plus its own draw-object id. False when the id is outside 0 .. 9999 (it would
// fall into the next plug-in's range) or the sum does not fit below the background.
bool plugin_pick_index(uint32_t product_count, uint32_t plugin_position, uint32_t object_id, uint32_t& index);

// What a pixel's index names.
struct Pick_Target {
    enum Kind : uint8_t { none, product, plugin_item } kind = none;
    uint32_t product_index = 0;   // index into the drawable products
    uint32_t plugin_position = 0; // position in the plug-in container
    uint32_t object_id = 0;       // the plug-in's own draw-object id
};
// Indices below the product count are products; the background, -1 (outside the viewport) and
// anything at or above the background are none; the rest are plug-in items.
Pick_Target classify_pick_index(uint32_t index, uint32_t product_count);
