// A home of the test's own with a documents folder: HOME and XDG_CONFIG_HOME point into it for
// the test's lifetime and are put back as they were afterwards.
#pragma once

#include "scoped_environment.h"

#include <filesystem>
#include <string>

class Own_Home {
public:
    explicit Own_Home(std::filesystem::path folder)
        : home(with_documents(std::move(folder))), home_variable_("HOME", home.string()),
          config_variable_("XDG_CONFIG_HOME", (home / ".config").string()) {}

    std::string documents(const char* name) const { return (home / "Documents" / name).string(); }

    const std::filesystem::path home;

private:
    static std::filesystem::path with_documents(std::filesystem::path folder) {
        std::filesystem::create_directories(folder / "Documents");
        return folder;
    }
    Scoped_Environment home_variable_;
    Scoped_Environment config_variable_;
};
