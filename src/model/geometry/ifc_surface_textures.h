// Surface textures: an image embedded in the model (blob), named by the model
// (image file) or given as pixels, decoded into RGB rows (bottom row first) and
// uploaded as a 2-D texture. Decoding of image files and the GL upload are hooks
// that the renderer installs, so the entity model stays free of
// image libraries and needs no GL context in tests and fuzzers.
#pragma once

#include "model/registry/generated/ifc_presentation_item.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Ifc_Surface_Texture;

// Decodes an image file held in memory into RGB bytes, rows bottom first; false
// when the bytes are no image it can read. May be called on the loading thread.
using Texture_Image_Decoder = bool (*)(const uint8_t* bytes, std::size_t size, std::vector<uint8_t>& rgb,
                                       int32_t& width, int32_t& height);
// Installs the decoder (null: blob and image textures stay empty). Not thread-safe:
// set it at start-up.
void set_texture_image_decoder(Texture_Image_Decoder decoder);
// Textures upload themselves only while this is on: the renderer switches it on
// while its GL context is current on the loading thread.
void set_texture_upload_enabled(bool enabled);

// Image files larger than this are not read; images wider or taller than the cap
// are not kept (a GL implementation refuses far smaller ones anyway).
constexpr std::uintmax_t max_texture_file_bytes = 64u << 20;
constexpr int32_t max_texture_side = 8192;

class Ifc_Surface_Texture : public Ifc_Presentation_Item {
public:
    Ifc_Surface_Texture() = default;
    explicit Ifc_Surface_Texture(const Step_Entity& record);
    // Deletes the GL texture when there is one.
    ~Ifc_Surface_Texture() override;

    // Creates the GL texture from the pixels (nothing without pixels or while uploads
    // are off). GUI thread with a current context.
    void upload();
    // Makes the texture current for drawing, repeating in both directions.
    void bind_texture() const;
    void release();

    bool RepeatS = false;
    bool RepeatT = false;
    Pooled_Text Mode = nullptr;
    Pooled_Text Parameter = nullptr;
    Ifc_Node* TextureTransform = nullptr;
    std::vector<uint8_t> pixels;
    int32_t components = 3;
    int32_t width = 0;
    int32_t height = 0;
    unsigned texture_name = 0;

protected:
    // Decodes image bytes with the installed decoder and uploads them.
    void decode(const std::vector<uint8_t>& bytes);
};

class Ifc_Blob_Texture : public Ifc_Surface_Texture {
public:
    explicit Ifc_Blob_Texture(const Step_Entity& record);

    Pooled_Text RasterFormat = nullptr;
    std::vector<uint8_t> RasterCode;
};

class Ifc_Image_Texture : public Ifc_Surface_Texture {
public:
    Ifc_Image_Texture() = default;
    // Reads the file URLReference names, inside the folder of the model file only;
    // numbered message 1 with the reference when it cannot be read.
    explicit Ifc_Image_Texture(const Step_Entity& record);

    Pooled_Text URLReference = nullptr;
    std::vector<uint8_t> file_bytes;
};

class Ifc_Pixel_Texture : public Ifc_Surface_Texture {
public:
    explicit Ifc_Pixel_Texture(const Step_Entity& record);

    int32_t Width = 0;
    int32_t Height = 0;
    int32_t ColourComponents = 0;
};

// The regular file a texture reference names inside the model folder: the
// reference as a relative path (either separator), else its bare file name; empty
// when neither is a regular file no larger than the cap inside the folder. Absolute
// references and references that climb out of the folder are refused.
std::string resolve_texture_file(const std::string& model_folder, const std::string& reference);
