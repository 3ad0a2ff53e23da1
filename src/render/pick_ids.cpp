/*
 * Packs draw indices into 24-bit colours for the pick image and turns a pixel's index back into a
 * product or plug-in item. Encoding and classifying must use the same product count, since plug-in
 * codes start right after the last product.
 */
#include "render/pick_ids.h"

bool encode_pick_index(uint32_t index, uint8_t rgb[3]) {
    if (index >= pick_background_index) return false;
    rgb[0] = static_cast<uint8_t>(index & 0xFF);
    rgb[1] = static_cast<uint8_t>((index >> 8) & 0xFF);
    rgb[2] = static_cast<uint8_t>((index >> 16) & 0xFF);
    return true;
}

uint32_t decode_pick_index(const uint8_t rgb[3]) {
    return rgb[0] + rgb[1] * 256u + rgb[2] * 65536u;
}

bool plugin_pick_index(uint32_t product_count, uint32_t plugin_position, uint32_t object_id,
                       uint32_t& index) {
    if (object_id >= plugin_pick_stride) return false;
    // In 64 bits, so that a large position cannot wrap around into a product's range.
    const uint64_t sum = uint64_t(product_count) + uint64_t(plugin_position) * plugin_pick_stride + object_id;
    if (sum >= pick_background_index) return false;
    index = static_cast<uint32_t>(sum);
    return true;
}

Pick_Target classify_pick_index(uint32_t index, uint32_t product_count) {
    Pick_Target t;
    if (index >= pick_background_index) return t;
    if (index < product_count) {
        t.kind = Pick_Target::product;
        t.product_index = index;
        return t;
    }
    // Undoes the sum of plugin_pick_index: with 50 products, index 20057 leaves code 20007, which
    // is position 2 and object 7.
    const uint32_t code = index - product_count;
    t.kind = Pick_Target::plugin_item;
    t.plugin_position = code / plugin_pick_stride;
    t.object_id = code % plugin_pick_stride;
    return t;
}
