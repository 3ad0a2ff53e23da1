/*
 * Loads a model file into a tree, optionally sends that tree through a saved project and back, and
 * reads the picture size. load_view_model fills the first tree; reopen_through_cache takes it as
 * input and fills a second one from the cache it has just written. Both report failure as a text,
 * and an empty text means success.
 */
#include "view_loading.h"

#include "core/kv_file.h"
#include "model/product/ifc_product.h"
#include "platform/unicode_string.h"
#include "project/Storage_bim.h"
#include "project/project_container.h"
#include "project/project_reader.h"
#include "render/texture_image_decoder.h"
#include "step/ifc_file.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <stdlib.h>

std::string load_view_model(const std::string& path, Ifc_Tree& tree, Ifc_File& file) {
    install_texture_image_decoder();
    file.path = UnicodeString::from_utf8(path.c_str());
    Model_Load_Report report;
    const int result = load_model(tree, file, {}, &report);
    if (result != model_load_ok) return "cannot open " + path + " (result " + std::to_string(result) + ")";
    return {};
}

std::string reopen_through_cache(Ifc_Tree& loaded, Ifc_Tree& reopened) {
    std::error_code ignored;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(ignored);
    // The X's are the part mkdtemp overwrites in place, so the folder's real name can be read from
    // pattern only after the call.
    std::string pattern =
        (temporary.empty() ? std::filesystem::path("/tmp") : temporary) / "model_view_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return "no folder for the project";
    const std::filesystem::path folder = pattern;
    const UnicodeString path = UnicodeString::from_utf8((folder / "model.TSF").string().c_str());
    std::string error;
    try {
        Project_Save_Request request;
        request.model = &loaded;
        write_project_container_file(request, path);
        Ifc_File_Tree pending;
        Project_Open_Result opened;
        Project_Open_Options options;
        options.use_geometry_cache = true;
        const int handle = open_model_path(path, pending, opened, options);
        if (handle < 0) {
            error = "the saved project opens without its cache";
        } else {
            // The project's centre goes into the global offset before the cache is read, and it
            // stays set after this function returns.
            if (opened.has_project_centre) global_model_offset = opened.project_centre;
            if (!read_model_cache(handle, reopened, opened.cache_checksum).ok)
                error = "the cache could not be read";
            // Closed whether or not the cache could be read, and before the folder is removed.
            kvfh_close(handle);
            unlink_hidden_models(reopened);
        }
    } catch (...) {
        error = "the project could not be saved and opened";
    }
    // Stands after the try block so that the folder also goes when saving or opening threw. A
    // failed removal does not change the result.
    std::filesystem::remove_all(folder, ignored);
    return error;
}

bool parse_view_size(const std::string& text, std::size_t& width, std::size_t& height) {
    const std::size_t x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
    // Only the first x is skipped, so a second one, a sign or a space is refused: "1280x1024"
    // passes, "1280x-5" does not.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != x && (text[i] < '0' || text[i] > '9')) return false;
    if (x > 9 || text.size() - x - 1 > 9) return false; // more digits than any GL limit
    width = std::strtoull(text.substr(0, x).c_str(), nullptr, 10);
    height = std::strtoull(text.substr(x + 1).c_str(), nullptr, 10);
    // A zero is refused only here, after both outputs were written; the earlier refusals leave
    // them untouched.
    return width > 0 && height > 0;
}
