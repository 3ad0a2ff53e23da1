// Helpers of the plug-in tests: a program folder of its own with its plug-ins
// folder, the program's arguments for one test, and settings that are never written.
#pragma once

#include "../app/program_support.h"
#include "core/ifc_config.h"
#include "platform/dynamic_library.h"
#include "platform/unicode_string.h"
#include "plugins/Ifc_plugin.h"

#include <QtTest/QTest>

#include <boost/test/unit_test.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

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

// Copies a built plug-in (a test variant or the sample) into the plug-ins folder under name.
inline void install(const std::filesystem::path& plugins_folder, const char* variant, const char* name) {
    const std::filesystem::path built =
        std::string(variant) == "selection_watch"
            ? std::filesystem::path(SAMPLE_PLUGIN)
            : std::filesystem::path(TEST_PLUGIN_DIR) / (std::string(variant) + ".so");
    std::filesystem::copy_file(built, plugins_folder / name,
                               std::filesystem::copy_options::overwrite_existing);
}
inline void install(const Program_Folder& folder, const char* variant, const char* name) {
    install(folder.plugins(), variant, name);
}

inline const plugin::PluginInfo* find_info(const plugin::PluginContainer& c, const char* file_name) {
    return c.find_plugin_info(UnicodeString::from_utf8(file_name));
}
// The record of a plug-in the container must list: one it does not list fails the test
// instead of being read through a null pointer.
inline const plugin::PluginInfo* listed_info(const plugin::PluginContainer& c, const char* file_name) {
    const plugin::PluginInfo* info = find_info(c, file_name);
    BOOST_TEST_REQUIRE(info != nullptr, file_name << " is listed");
    return info;
}

// One plug-in installed as name and the container that loads it; the container
// unloads it again at the end.
struct One_Plugin {
    explicit One_Plugin(const char* variant, const char* name = "p.so") : file_name(name) {
        install(folder, variant, name);
        container = std::make_unique<plugin::PluginContainer>(nullptr, folder.options());
    }
    ~One_Plugin() { container->unload_all(); }
    const plugin::PluginInfo& load() {
        container->load_plugins();
        const plugin::PluginInfo* info = find_info(*container, file_name.c_str());
        if (info == nullptr) throw std::runtime_error("no record of " + file_name);
        return *info;
    }
    // Loads whatever the folder holds.
    void load_all() { container->load_plugins(); }
    plugin::PluginHolder* handle() const {
        return container->holders.empty() ? nullptr : container->holders.front();
    }
    template <typename T> T* symbol(const char* name) const {
        return container->loaded().empty()
                   ? nullptr
                   : static_cast<T*>(library_symbol(container->loaded().front()->module, name));
    }
    std::string file_name;
    Program_Folder folder;
    Scoped_Settings settings;
    std::unique_ptr<plugin::PluginContainer> container;
};

// Runs work on a thread of its own, as a plug-in's thread, while this (GUI) thread
// serves its calls.
template <typename Work> void on_worker(Work work) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    const bool finished = QTest::qWaitFor([&] { return done.load(); }, 10000);
    worker.join();
    BOOST_TEST_REQUIRE(finished);
}

// Plug-in objects without a module, handed to the container as the loader would.
struct Hand_Made {
    explicit Hand_Made(plugin::PluginContainer& c) : container(c) {}
    ~Hand_Made() { container.unload_all(); }
    plugin::Plugin& add(const char16_t* display_name, const char16_t* file_name = u"p.so") {
        auto* p = new plugin::Plugin(container);
        p->display_name = UnicodeString(display_name);
        p->file_name = UnicodeString(file_name);
        container.plugins.push_back(p);
        container.holders.push_back(new plugin::FreePluginHolder(p));
        return *p;
    }
    plugin::PluginContainer& container;
};
// The sample plug-in installed twice, as a.so and b.so, and the options of a container
// whose model is tree and whose view is view.
template <typename Tree, typename View>
plugin::Host_Options two_sample_plugins(const Program_Folder& folder, Tree& tree, View& view) {
    install(folder, "selection_watch", "a.so");
    install(folder, "selection_watch", "b.so");
    plugin::Host_Options o = folder.options();
    o.model_tree = [&tree] { return &tree; };
    o.renderer = [&view] { return &view; };
    return o;
}
