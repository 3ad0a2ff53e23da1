// The main window of the program's own parts with the sample plug-in beside the test
// program, for the window tests that drive a plug-in's calls and look at what the window
// shows. Needs an X server (the view's GL context).
#pragma once

#include "plugins_test_support.h"

#include "../app/x_server_support.h"
#include "app/Ifc_view_3d.h"
#include "app/open_link.h"
#include "app/program_parts.h"
#include "core/ifc_config.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "render/central_cam.h"
#include "render/ifc_renderer.h"
#include "render/render_context.h"
#include "trees/ifc_tree.h"

#include <boost/test/unit_test.hpp>

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A test plug-in installed beside the sample: its variant and the file name it gets.
struct Extra_Plugin {
    const char* variant = nullptr;
    const char* name = nullptr;
};

// Plug-in modules built elsewhere (outside the tree), each copied under its file name.
struct Plugin_Files {
    std::vector<std::pair<std::filesystem::path, std::string>> modules;
};

// The window with its settings in memory and the GPU warning off; the sample plug-in loaded
// (and the extra one, when given).
struct Plugin_Window {
    explicit Plugin_Window(Extra_Plugin extra = {}) {
        fresh_plugins_folder();
        install(plugins, "selection_watch", "selection_watch.so");
        if (extra.variant != nullptr) install(plugins, extra.variant, extra.name);
        start(extra.variant != nullptr ? 2u : 1u);
    }
    // With these modules alone in the plug-ins folder.
    explicit Plugin_Window(const Plugin_Files& files) {
        fresh_plugins_folder();
        for (const auto& [from, name] : files.modules)
            std::filesystem::copy_file(from, plugins / name);
        start(files.modules.size());
    }
    ~Plugin_Window() {
        window.reset();
        main_config = nullptr;
        program_parts() = Program_Parts{};
        install_open_link(nullptr);
        std::filesystem::remove_all(plugins);
    }
    IfcRenderer& r() { return window->renderer(); }
    plugin::PluginContainer& container() {
        auto* c = dynamic_cast<plugin::PluginContainer*>(&window->plugin_container());
        BOOST_TEST_REQUIRE(c != nullptr);
        return *c;
    }
    // The sample's handle.
    plugin::PluginHolder* handle() {
        for (std::size_t i = 0; i < container().loaded().size(); ++i)
            if (container().loaded()[i]->file_name == UnicodeString(u"selection_watch.so"))
                return container().holders[i];
        return container().holders.front();
    }
    void open(const std::string& path) {
        BOOST_TEST_REQUIRE(window->open_file(std::wstring(path.begin(), path.end())));
        // The plug-ins hear of the model, and get its ids, at the next paint.
        for (int i = 0; i < 200 && container().id_index.empty(); ++i)
            frame();
        BOOST_TEST_REQUIRE(!container().id_index.empty());
    }
    void frame() { draw_complete_frame(r()); }
    Ifc_Tree_Node* first_of(int type) {
        for (Smp_Node* n = window->model()->first(); n != nullptr; n = n->next()) {
            auto* node = static_cast<Ifc_Tree_Node*>(n);
            if (node->entity != nullptr && node->entity->type_code == type && node->has_product())
                return node;
        }
        BOOST_TEST_REQUIRE(false);
        return nullptr;
    }
    // The pixel (client coordinates) a point of the view is drawn at.
    QPoint pixel_of(const OpenGL::Vector3d& point) { return view_pixel_of(r(), point); }

    void fresh_plugins_folder() {
        plugins = std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "plugins";
        std::filesystem::remove_all(plugins);
        std::filesystem::create_directories(plugins);
    }
    // The window shown with its view's context, and the plug-ins folder's modules loaded.
    void start(std::size_t modules) {
        install_program_parts(false);
        main_config = &settings;
        window = std::make_unique<Tfrm_ifc_view>();
        window->resize(1000, 700);
        window->show();
        BOOST_TEST_REQUIRE(QTest::qWaitForWindowExposed(window.get()));
        (void)QTest::qWaitFor([&] { return r().render() != nullptr; }, 60000);
        window->plugin_container().load_plugins();
        BOOST_TEST_REQUIRE(container().loaded().size() == modules);
    }

    std::filesystem::path plugins;
    Scoped_Arguments arguments{{"-ignore_GPU"}};
    Ifc_Config settings{UnicodeString()};
    std::unique_ptr<Tfrm_ifc_view> window;
    Test_Folder folder;
};
