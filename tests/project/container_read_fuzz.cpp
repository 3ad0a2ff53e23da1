// Fuzz target of the project container and foreign project readers: the bytes become a ".TSF"
// (first byte even) or a ".TBP" archive in a private folder, are expanded into a queue of files,
// and a cache found in them is read into a new model.
#include "core/kv_file.h"
#include "platform/folders.h"
#include "project/Storage_bim.h"
#include "project/project_reader.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <signal.h>
#include <unistd.h>

namespace {

constexpr char folder_prefix[] = "tessaline_fuzz_container_";

// The process's own folder ("tessaline_fuzz_container_<pid>_XXXXXX" in the temp folder), removed
// when the process ends. A run that crashed left its folder: the next run removes the folders of
// processes that are gone.
class Work_Folder {
public:
    Work_Folder() {
        remove_left_folders();
        path_ = make_temp_folder(UnicodeString::from_utf8(folder_prefix + std::to_string(::getpid()) + "_"))
                    .to_utf8();
        std::filesystem::create_directories(path_ + "relations");
    }
    ~Work_Folder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    Work_Folder(const Work_Folder&) = delete;
    Work_Folder& operator=(const Work_Folder&) = delete;
    const std::string& path() const { return path_; }

private:
    static void remove_left_folders() {
        std::error_code ignored;
        const std::string prefix = folder_prefix;
        for (const auto& e : std::filesystem::directory_iterator(temp_folder().to_utf8(), ignored)) {
            const std::string name = e.path().filename().string();
            if (name.compare(0, prefix.size(), prefix) != 0 || !e.is_directory(ignored)) continue;
            const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
            if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
                std::filesystem::remove_all(e.path(), ignored);
        }
    }
    std::string path_;
};

const std::string& work_folder() {
    static const Work_Folder folder;
    return folder.path();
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
            read_model_cache(state, model, result.cache_checksum);
        }
        kvfh_close(state);
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    for (const auto& e : std::filesystem::directory_iterator(work_folder() + "relations", ignored))
        std::filesystem::remove_all(e.path(), ignored);
    return 0;
}
