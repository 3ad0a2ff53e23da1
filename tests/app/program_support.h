// Helpers of the program tests: a private temporary folder and the program's
// arguments and runtime folder set for one test.
#pragma once

#include "core/command_line.h"
#include "core/ui_services.h"
#include "platform/unicode_string.h"
#include "render/ifc_renderer.h"
#include "render/opengl_control.h"

#include "../scoped_environment.h"

#include <QtGui/QOpenGLContext>
#include <QtWidgets/QApplication>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>

// A folder of its own (mode 0700), removed with everything in it.
struct Test_Folder {
    Test_Folder() {
        std::random_device rd;
        path = std::filesystem::temp_directory_path() /
               ("tessaline_app_" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    ~Test_Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    UnicodeString text() const { return UnicodeString::from_utf8(path.string()); }
    std::string file(const char* name) const { return (path / name).string(); }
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
        const char* own[] = {"test_app", nullptr};
        set_program_arguments(1, own);
    }
};

// The renderer warns of a software OpenGL driver once per process, in a modal box that
// would stop a run; a view drawn first with the silent services takes that warning.
struct Gpu_Warning_Taken {
    Gpu_Warning_Taken() {
        static bool taken = false;
        if (taken) return;
        taken = true;
        if (QOpenGLContext context; !context.create()) return; // no view is drawn anywhere
        Ui_Services* installed = install_ui_services(nullptr);
        {
            IfcRenderer renderer(nullptr, 0);
            bool painted = false;
            renderer.after_paint_hook = [&painted](IfcRenderer&) { painted = true; };
            renderer.control()->resize(64, 64);
            renderer.control()->show();
            for (int i = 0; i < 500 && !painted; ++i)
                QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        install_ui_services(installed);
    }
};
