#include "render/pick_ids.h"

bool encode_pick_index(uint32_t index, uint8_t rgb[3]) {
    if (index >= 0xFFFFFFu) return false;
    rgb[0] = uint8_t(index & 0xFF);
    rgb[1] = uint8_t((index >> 8) & 0xFF);
    rgb[2] = uint8_t((index >> 16) & 0xFF);
    return true;
}

uint32_t decode_pick_index(const uint8_t rgb[3]) { return rgb[0] + rgb[1] * 256u + rgb[2] * 65536u; }
