/*
 * Passes encoded image bytes to the platform decoder with the model's side limit filled in, and
 * registers that wrapper through a function pointer.
 */
#include "render/texture_image_decoder.h"

#include "model/geometry/ifc_surface_textures.h"
#include "platform/forms/texture_images.h"

bool decode_model_texture_image(const uint8_t* bytes, std::size_t size, std::vector<uint8_t>& rgb,
                                int32_t& width, int32_t& height) {
    return decode_texture_image(bytes, size, max_texture_side, rgb, width, height);
}

void install_texture_image_decoder() {
    set_texture_image_decoder(&decode_model_texture_image);
}
