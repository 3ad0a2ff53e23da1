// Fuzz target of the project container and foreign project readers: the bytes become a ".TSF"
// (first byte even) or a ".TBP" archive in a private folder, are expanded into a queue of files,
// and a cache found in them is read into a new model.
#include "core/kv_file.h"
#include "platform/folders.h"
#include "project/Storage_bim.h"
#include "project/project_reader.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

const std::string& work_folder() {
    static const std::string folder = [] {
        std::string made = make_temp_folder(UnicodeString(u"tessaline_fuzz_container")).to_utf8();
        std::filesystem::create_directories(made + "relations");
        return made;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string path = work_folder() + (data[0] % 2 == 0 ? "in.TSF" : "in.TBP");
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    }
    Ifc_File_Tree pending;
    Project_Open_Result result;
    Project_Open_Options options;
    options.relations_folder = UnicodeString::from_utf8(work_folder() + "relations/");
    const int state = open_model_path(UnicodeString::from_utf8(path), pending, result, options);
    if (state >= 0) {
        {
            Ifc_Tree model;
            read_model_cache(state, model);
        }
        kvfh_close(state);
    }
    std::error_code ignored;
    for (const auto& e : std::filesystem::directory_iterator(work_folder() + "relations", ignored))
        std::filesystem::remove(e.path(), ignored);
    return 0;
}
