// The entity model's decoder of blob and image textures: the platform's Qt image
// decoding, held to the model's cap on a texture's side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// decode_texture_image (platform/forms/texture_images.h) with max_texture_side as the
// cap; a Texture_Image_Decoder. Any thread may call it.
bool decode_model_texture_image(const uint8_t* bytes, std::size_t size, std::vector<uint8_t>& rgb,
                                int32_t& width, int32_t& height);

// Makes decode_model_texture_image the entity model's decoder of blob and image
// textures. Call it once at start-up, before models are loaded.
void install_texture_image_decoder();
