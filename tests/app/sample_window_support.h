// A sample read as the viewer reads it, without meshes, with its file record and layer trees,
// installed as the main window's model.
#pragma once

#include "app/Ifc_view_3d.h"
#include "render/ifc_renderer.h"
#include "step/ifc_file.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/lay_tree.h"
#include "trees/model_file_loading.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <boost/test/unit_test.hpp>

#include <memory>
#include <string>

// file keeps the record the loader filled (the caller holds it for the model's lifetime).
inline void install_sample_without_meshes(Tfrm_ifc_view& window, Ifc_File& file, const std::string& path) {
    auto tree = std::make_unique<Ifc_Tree>();
    file.path = UnicodeString::from_utf8(path);
    Model_Load_Options options;
    options.build_meshes = false;
    BOOST_TEST_REQUIRE(load_model(*tree, file, options) == 0);
    tree->files.insert(new Ifc_File_Node(file.path));
    auto layers = std::make_unique<Lay_Tree>();
    build_group_trees(tree.get(), layers.get(), false, false);
    window.set_model_tree(std::move(tree), std::move(layers));
}

// Waits until the window is on the screen with its view in place.
inline void show_window_with_view(Tfrm_ifc_view& window) {
    window.show();
    BOOST_TEST_REQUIRE(QTest::qWaitForWindowExposed(&window));
    (void)QTest::qWaitFor([&] { return window.view->isVisible(); }, 60000);
    BOOST_TEST_REQUIRE(window.view->isVisible());
    (void)QTest::qWaitFor([&] { return window.renderer().render() != nullptr; }, 60000);
}

// The window shown at 1100 x 750 with its GL context, holding the sample of TESSALINE_SAMPLES_DIR
// with meshes built, fitted into the view.
inline void show_drawn_sample(Tfrm_ifc_view& window, Ifc_File& file, const char* sample) {
    window.resize(1100, 750);
    window.show();
    BOOST_TEST_REQUIRE(QTest::qWaitForWindowExposed(&window));
    (void)QTest::qWaitFor([&] { return window.renderer().render() != nullptr; }, 60000);
    auto tree = std::make_unique<Ifc_Tree>();
    file.path = UnicodeString::from_utf8(std::string(TESSALINE_SAMPLES_DIR) + "/" + sample);
    BOOST_TEST_REQUIRE(load_model(*tree, file, {}) == 0);
    tree->files.insert(new Ifc_File_Node(file.path));
    window.set_model_tree(std::move(tree), std::make_unique<Lay_Tree>());
    window.renderer().zoom_to_products();
}
