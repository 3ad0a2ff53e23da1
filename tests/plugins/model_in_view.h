// The small building of the repository (two products with geometry) in a 3D view of
// its own, the sample plug-in in a container that reaches both and the measurement
// read-out a main window would fill; the model offsets are put back afterwards.
#pragma once

#include "plugins_test_support.h"

#include "../project/project_test_support.h"
#include "app/measure_record.h"
#include "model/core/ifc_placements.h"
#include "render/ifc_renderer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct Model_In_View {
    // more adds hooks of the main window to the container's options; path names a model to
    // load in place of the small building (one with at least two products with geometry).
    explicit Model_In_View(
        const std::function<void(plugin::Host_Options&)>& more = {},
        const std::string& path = project_test::repository_file("samples/small_building.ifc"))
        : offsets_before{coordinate_offset, global_model_offset} {
        BOOST_TEST_REQUIRE(project_test::load_into(model, {path}).failed == 0u);
        view.set_tree(&model);
        install(folder, "selection_watch", "a.so");
        plugin::Host_Options o = folder.options();
        o.model_tree = [this] { return &model; };
        o.renderer = [this] { return &view; };
        o.measure_record = [this] { return &record; };
        if (more) more(o);
        container = std::make_unique<plugin::PluginContainer>(nullptr, std::move(o));
        container->load_plugins();
        BOOST_TEST_REQUIRE(container->loaded().size() == 1u);
        container->rebuild_index(false);
        for (Ifc_Product* p : view.drawable_products())
            if (p->has_geometry() && p->get_object_id() != 0) products.push_back(p);
        BOOST_TEST_REQUIRE(products.size() >= 2u);
    }
    ~Model_In_View() {
        container->unload_all();
        view.set_tree(nullptr);
        coordinate_offset = offsets_before[0];
        global_model_offset = offsets_before[1];
    }
    Model_In_View(const Model_In_View&) = delete;
    Model_In_View& operator=(const Model_In_View&) = delete;
    plugin::PluginHolder* h() const { return container->holders.front(); }

    OpenGL::Vector3d offsets_before[2];
    Program_Folder folder;
    Scoped_Settings settings;
    Ifc_Tree model;
    IfcRenderer view{nullptr, 0};
    Plugin_Measure_State record;
    std::unique_ptr<plugin::PluginContainer> container;
    std::vector<Ifc_Product*> products;
};
