// Helpers of the plug-in tests: a program folder of its own with its plug-ins
// folder, the program's arguments for one test, and settings that are never written.
#pragma once

#include "core/command_line.h"
#include "core/ifc_config.h"
#include "platform/unicode_string.h"
#include "plugins/Ifc_plugin.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

// A program folder (owner only) with "plugins" in it, removed afterwards.
struct Program_Folder {
    Program_Folder() {
        std::random_device rd;
        path = std::filesystem::temp_directory_path() /
               ("tessaline_plugins_" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path / "plugins");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    ~Program_Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    UnicodeString text() const { return UnicodeString::from_utf8(path.string()); }
    std::filesystem::path plugins() const { return path / "plugins"; }
    void write(const std::filesystem::path& file, const std::string& content) const {
        std::filesystem::create_directories((path / file).parent_path());
        std::ofstream(path / file, std::ios::binary) << content;
    }
    plugin::Host_Options options() const {
        plugin::Host_Options o;
        o.program_folder = text();
        return o;
    }
    std::filesystem::path path;
};

// The program's arguments for one test; the test program's own afterwards.
struct Scoped_Arguments {
    explicit Scoped_Arguments(std::vector<const char*> words) {
        words.insert(words.begin(), "Tessaline");
        words.push_back(nullptr);
        set_program_arguments(static_cast<int>(words.size()) - 1, words.data());
    }
    ~Scoped_Arguments() {
        const char* own[] = {"test_plugins", nullptr};
        set_program_arguments(1, own);
    }
};

// main_config for one test, with no file behind it.
struct Scoped_Settings {
    Scoped_Settings() : settings(std::make_unique<Ifc_Config>(UnicodeString())) {
        main_config = settings.get();
    }
    ~Scoped_Settings() { main_config = nullptr; }
    std::unique_ptr<Ifc_Config> settings;
};

inline const plugin::PluginInfo* find_info(const plugin::PluginContainer& c, const char* file_name) {
    return c.find_plugin_info(UnicodeString::from_utf8(file_name));
}
