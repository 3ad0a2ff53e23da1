// Image decoding through Qt: PNG, JPEG and the other formats Qt reads, from bytes
// in memory, without a window or a display.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Decodes an image held in memory into 8-bit RGB, three bytes a pixel, rows bottom
// first (the order GL uploads them in). False, with the outputs untouched, when
// the bytes are no image Qt can read or the image is wider or taller than
// max_side; the size is read from the header before any pixel memory is taken.
// Any thread may call it.
bool decode_texture_image(const uint8_t* bytes, std::size_t size, int32_t max_side, std::vector<uint8_t>& rgb,
                          int32_t& width, int32_t& height);
