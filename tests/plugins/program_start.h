// The program started as a user starts it, for the tests that run it whole: the
// plug-ins folder beside the test program and the user's folders of one run.
#pragma once

#include "plugins_test_support.h"

#include "app/Ifc_view_3d.h"
#include "app/open_link.h"
#include "app/program_parts.h"
#include "core/Localization.h"

#include <QtCore/QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// The program's folder with its plug-ins folder, and the user's folders, for one run.
struct Program_Start {
    Program_Start() {
        program_plugins =
            std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "plugins";
        std::filesystem::remove_all(program_plugins);
        std::filesystem::create_directories(program_plugins);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
            if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
        set("XDG_CONFIG_HOME", (user.path / "config").string());
        set("XDG_RUNTIME_DIR", user.path.string());
        install_program_parts(false);
    }
    ~Program_Start() {
        program_parts() = Program_Parts{};
        install_open_link(nullptr);
        std::filesystem::remove_all(program_plugins);
        // The test program's own folders come back for the suites after this one.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
            ::unsetenv(name);
        for (const auto& [name, value] : saved)
            set(name.c_str(), value);
        program_texts.clear();
    }
    std::vector<std::pair<std::string, std::string>> saved;
    static void set(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }
    plugin::PluginContainer& container() const {
        auto* c = dynamic_cast<plugin::PluginContainer*>(&frm_ifc_view->plugin_container());
        BOOST_TEST_REQUIRE(c != nullptr);
        return *c;
    }
    Program_Folder user;
    std::filesystem::path program_plugins;
};
