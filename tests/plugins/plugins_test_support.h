// Helpers of the plug-in tests: a program folder of its own with its plug-ins
// folder, the program's arguments for one test, and settings that are never written.
#pragma once

#include "../app/program_support.h"
#include "core/ifc_config.h"
#include "platform/unicode_string.h"
#include "plugins/Ifc_plugin.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

// A program folder (owner only) with "plugins" in it, removed afterwards.
struct Program_Folder : Test_Folder {
    Program_Folder() { std::filesystem::create_directories(path / "plugins"); }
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
