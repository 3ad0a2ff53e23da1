#include "view_loading.h"

#include "platform/unicode_string.h"
#include "render/texture_image_decoder.h"
#include "step/ifc_file.h"
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"

#include <cstdlib>

std::string load_view_model(const std::string& path, Ifc_Tree& tree, Ifc_File& file) {
    install_texture_image_decoder();
    file.path = UnicodeString::from_utf8(path.c_str());
    Model_Load_Report report;
    const int result = load_model(tree, file, {}, &report);
    if (result != model_load_ok) return "cannot open " + path + " (result " + std::to_string(result) + ")";
    return {};
}

bool parse_view_size(const std::string& text, std::size_t& width, std::size_t& height) {
    const std::size_t x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != x && (text[i] < '0' || text[i] > '9')) return false;
    if (x > 9 || text.size() - x - 1 > 9) return false; // more digits than any GL limit
    width = std::strtoull(text.substr(0, x).c_str(), nullptr, 10);
    height = std::strtoull(text.substr(x + 1).c_str(), nullptr, 10);
    return width > 0 && height > 0;
}
