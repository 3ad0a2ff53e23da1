/*
 * Turns a texture record into RGB pixels and, while uploads are on, into a GL texture. The base
 * constructor reads the attributes the three kinds share; blob and image textures then pass their
 * bytes through decode and the installed decoder, while a pixel texture unpacks its list itself.
 * Both paths fill pixels, width and height before they call upload, which does nothing unless all
 * three are set. The decoder and the upload switch are plain globals, so they must be set before
 * the records are read. A refused source leaves width and height at 0 and makes no GL texture.
 */
#include "model/geometry/ifc_surface_textures.h"

#include "model/registry/ifc_entity_registry.h"

#include "core/ui_services.h"
#include "platform/unicode_string.h"
#include "step/step_entity.h"
#include "step/step_param.h"
#include "step/step_reader_state.h"

#include <GL/gl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace {

Texture_Image_Decoder image_decoder = nullptr;
bool upload_enabled = false;

constexpr int message_unable_open_file = 1;

std::string utf8_of(Pooled_Text text) {
    return text == nullptr ? std::string() : UnicodeString(text).to_utf8();
}

// The canonical form of a path that exists, or empty.
std::filesystem::path existing(const std::filesystem::path& p) {
    std::error_code error;
    std::filesystem::path c = std::filesystem::canonical(p, error);
    return error ? std::filesystem::path() : c;
}

bool inside(const std::filesystem::path& folder, const std::filesystem::path& file) {
    const auto f = folder.begin(), fe = folder.end();
    auto p = file.begin();
    for (auto it = f; it != fe; ++it, ++p)
        if (p == file.end() || *p != *it) return false;
    return true;
}

bool acceptable_file(const std::filesystem::path& folder, const std::filesystem::path& candidate) {
    const std::filesystem::path c = existing(candidate);
    // The tests run on the canonical path, so a link inside the folder that leads out of it is
    // judged by its target.
    if (c.empty() || !inside(folder, c)) return false;
    std::error_code error;
    if (!std::filesystem::is_regular_file(c, error) || error) return false;
    const std::uintmax_t size = std::filesystem::file_size(c, error);
    return !error && size <= max_texture_file_bytes;
}

bool read_file(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The cap also bounds the byte count worked out later: 8192 x 8192 x 3 is 201,326,592, which fits
// a 32-bit size.
bool acceptable_size(int32_t w, int32_t h) {
    return w > 0 && h > 0 && w <= max_texture_side && h <= max_texture_side;
}

} // namespace

void set_texture_image_decoder(Texture_Image_Decoder decoder) {
    image_decoder = decoder;
}

void set_texture_upload_enabled(bool enabled) {
    upload_enabled = enabled;
}

std::string resolve_texture_file(const std::string& model_folder, const std::string& reference) {
    // A model path without a directory part gives an empty folder, which stands for the current
    // directory.
    const std::filesystem::path folder = existing(model_folder.empty() ? "." : model_folder);
    if (folder.empty() || reference.empty()) return {};
    // The model's text is not touched: the separators are turned on this copy.
    std::string relative = reference;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    const std::filesystem::path as_given(relative);
    if (!as_given.is_absolute() && acceptable_file(folder, folder / as_given))
        return existing(folder / as_given);
    // Only the last component is kept: C:\art\brick.png is looked for as brick.png directly in the
    // model folder, and so is ../brick.png once the first attempt has failed.
    const std::filesystem::path name = as_given.filename();
    if (!name.empty() && name != "." && name != ".." && acceptable_file(folder, folder / name))
        return existing(folder / name);
    return {};
}

// ---------------------------------------------------------------- surface texture

Ifc_Surface_Texture::Ifc_Surface_Texture(const Step_Entity& record) : Ifc_Presentation_Item(record) {
    RepeatS = record.get_boolean(0) == 1;
    RepeatT = record.get_boolean(1) == 1;
    Mode = pooled_or_null(record.get_string(2));
    TextureTransform = entity_of_attribute(record, 3);
    Parameter = join_step_text_list(record, 4);
}

Ifc_Surface_Texture::~Ifc_Surface_Texture() {
    release();
}

void Ifc_Surface_Texture::decode(const std::vector<uint8_t>& bytes) {
    if (image_decoder == nullptr || bytes.empty()) return;
    std::vector<uint8_t> rgb;
    int32_t w = 0, h = 0;
    if (!image_decoder(bytes.data(), bytes.size(), rgb, w, h) || !acceptable_size(w, h)) return;
    // The decoder must return tightly packed rows: an image of 5 by 2 has to come as exactly 30
    // bytes. On any refusal the members keep their earlier values.
    if (rgb.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3) return;
    pixels = std::move(rgb);
    components = 3;
    width = w;
    height = h;
    upload();
}

void Ifc_Surface_Texture::upload() {
    if (!upload_enabled || texture_name != 0 || width <= 0 || height <= 0 || pixels.empty()) return;
    // glTexImage2D reads width x height x 3 bytes from the pointer, so a shorter buffer would be
    // read past its end.
    if (pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) return;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, RepeatS ? GL_REPEAT : GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, RepeatT ? GL_REPEAT : GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // Only level 0 is ever loaded, so the texture is limited to that level.
    glTexParameteri(GL_TEXTURE_2D, 0x813C /* GL_TEXTURE_BASE_LEVEL */, 0);
    glTexParameteri(GL_TEXTURE_2D, 0x813D /* GL_TEXTURE_MAX_LEVEL */, 0);
    // Rows are packed without padding. A row of 3 pixels has 9 bytes, but GL's default alignment
    // of 4 would step 12 and skew the image.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    texture_name = name;
}

// Wrap modes belong to the texture object, so binding replaces the ones upload took from RepeatS
// and RepeatT.
void Ifc_Surface_Texture::bind_texture() const {
    glBindTexture(GL_TEXTURE_2D, texture_name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
}

void Ifc_Surface_Texture::release() {
    // Clearing the name makes a second call harmless, as when the destructor follows an explicit
    // release. The pixels stay, so upload can make the texture again.
    if (texture_name == 0) return;
    const GLuint name = texture_name;
    glDeleteTextures(1, &name);
    texture_name = 0;
}

// ---------------------------------------------------------------- the three sources

Ifc_Blob_Texture::Ifc_Blob_Texture(const Step_Entity& record) : Ifc_Surface_Texture(record) {
    RasterFormat = pooled_or_null(record.get_string(5));
    const Step_Param* code = step_param_at(record.params, 6);
    if (code != nullptr && code->binary_data() != nullptr)
        RasterCode.assign(code->binary_data(), code->binary_data() + code->binary_length());
    decode(RasterCode);
}

Ifc_Image_Texture::Ifc_Image_Texture(const Step_Entity& record) : Ifc_Surface_Texture(record) {
    URLReference = pooled_or_null(record.get_string(5));
    // A record without a reference gives no warning; one whose file is not found or cannot be read
    // does.
    if (URLReference == nullptr) return;
    const std::string folder = std::filesystem::path(reading_file_path.to_utf8()).parent_path().string();
    const std::string path = resolve_texture_file(folder, utf8_of(URLReference));
    if (path.empty() || !read_file(path, file_bytes)) {
        show_warning(message_unable_open_file, UnicodeString(URLReference));
        return;
    }
    decode(file_bytes);
}

// Each pixel value gives ColourComponents bytes: one is grey, two grey and alpha,
// three RGB, four RGBA; alpha is dropped. A missing or short value is black.
Ifc_Pixel_Texture::Ifc_Pixel_Texture(const Step_Entity& record) : Ifc_Surface_Texture(record) {
    Width = record.get_integer(5);
    Height = record.get_integer(6);
    ColourComponents = record.get_integer(7);
    // This is the count per pixel in the record, not in pixels, which holds three bytes per pixel
    // for every kind.
    components = ColourComponents;
    if (!acceptable_size(Width, Height) || ColourComponents < 1 || ColourComponents > 4) return;
    const std::size_t count = static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height);
    // A list that is too short is refused whole, before the buffer is allocated; extra items at
    // its end are ignored.
    if (record.list_count(8) < count) return;
    pixels.assign(count * 3, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const Step_Param* value = record.list_item(8, static_cast<uint32_t>(i));
        if (value == nullptr || value->binary_data() == nullptr) continue;
        const uint8_t* bytes = value->binary_data();
        const uint32_t n = value->binary_length();
        // The pixel keeps the zeros from assign. With two components the bytes 200, 128 become
        // 200, 200, 200.
        if (n < static_cast<uint32_t>(ColourComponents)) continue;
        for (int c = 0; c < 3; ++c)
            pixels[i * 3 + c] = ColourComponents >= 3 ? bytes[c] : bytes[0];
    }
    width = Width;
    height = Height;
    upload();
}
