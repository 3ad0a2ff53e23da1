// Identification colours of the pick image (placeholder until the pick id unit lands).
#pragma once

#include <cstdint>

// The colour of index; false when the index does not fit in 24 bits (it would alias).
bool encode_pick_index(uint32_t index, uint8_t rgb[3]);
// The index a pixel of the identification image names; 16,777,215 for the white background.
uint32_t decode_pick_index(const uint8_t rgb[3]);
