// model_tour: a sample plug-in on the framework, the calls of the guide's "First
// calls" in one place. On every model it lists the loaded files, walks the spatial
// tree from the all-objects id, reads the property and quantity sets of the first
// wall, selects and colours that wall and hides the last object. Its ribbon button
// "List models" lists the files again; its tab sheet "Tour" shows a Qt label.
#include "model_tour_state.h"

#include "tessaline/Plugin_base.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Fills one shared record, state, with what the plug-in has seen and done, and exports a read-only
// pointer to it. Loading creates the tab, the button and the sheet; each model load then lists the
// files, walks the tree, reads the first wall's properties and changes the view, in that order,
// because the later steps use the wall that the walk found. Lists from the viewer are fetched in
// two calls, one with a null buffer for the count and one to fill it.
Model_Tour_State state;

} // namespace

extern "C" __attribute__((visibility("default"))) const Model_Tour_State* model_tour_state() {
    return &state;
}

class Model_Tour : public cpp::PluginBase {
public:
    explicit Model_Tour(void* module) : PluginBase(module, u"Model tour") {
        vendor = u"Tessaline samples";
        version = {1, 0, 0, 0, 0};
    }

    void on_plugin_load(cpp::Host_Handle handle, bool flag, void* window) override {
        // First, because it stores plugin_handle, which all the calls below pass on.
        PluginBase::on_plugin_load(handle, flag, window);
        const std::int32_t tab = cpp::create_tab(plugin_handle, u"Tour");
        const std::int32_t group = cpp::create_group(plugin_handle, tab, u"Models");
        // The number is kept so that on_button_click can recognise this button; the callback
        // pointer was set by the framework just before this method was called.
        state.button = cpp::create_button(plugin_handle, group, button_click_callback);
        cpp::set_button_text(plugin_handle, state.button, u"List models", u"Lists the open models");
        cpp::set_button_guid(plugin_handle, state.button, "tour_list");
        state.sheet = cpp::create_tab_sheet(plugin_handle, u"Tour", false);
    }

    void on_model_load() override {
        // First, because it refreshes all_objects_id, where the walk starts.
        PluginBase::on_model_load();
        ++state.model_loads;
        list_models();
        // These describe one model and start over with each, while model_loads and clicks keep
        // counting. first_wall must be 0 before the walk, which only sets it while it is 0.
        state.walked = state.typed = 0;
        state.first_wall = 0;
        walk(all_objects_id);
        read_properties(state.first_wall);
        change_the_view();
    }

    void on_button_click(std::int32_t number) override {
        // All buttons made with the shared callback arrive here, so other numbers are ignored.
        if (number != state.button) return;
        ++state.clicks;
        list_models();
    }

    void on_tab_sheet_placement(const void* record) override {
        auto* sheet =
            static_cast<QWidget*>(static_cast<const tessaline_tab_sheet_placement*>(record)->window);
        // A sheet that already has a layout was filled by an earlier placement; without this test
        // a further one would add a second label.
        if (sheet == nullptr || sheet->layout() != nullptr) return;
        // The sheet is the parent of both the layout and the label, so Qt deletes them together
        // with it.
        auto* layout = new QVBoxLayout(sheet);
        layout->addWidget(new QLabel(QStringLiteral("Model tour"), sheet));
        state.panel_filled = true;
    }

private:
    void list_models() {
        state.files = cpp::get_loaded_ifc_files_count(plugin_handle);
        for (std::int32_t i = 0; i < state.files; ++i)
            (void)cpp::get_loaded_ifc_filename(plugin_handle, i);
    }

    // get_childs of the all-objects id gives the projects, of an object its nearest
    // objects below.
    void walk(std::uint64_t id) {
        // With a null buffer get_childs answers the count. An object with nothing below it gives
        // empty vectors, and the recursion ends there.
        std::vector<std::uint64_t> ids(
            static_cast<std::size_t>(cpp::get_childs(plugin_handle, id, nullptr, 0)));
        const std::int32_t n =
            cpp::get_childs(plugin_handle, id, ids.data(), static_cast<std::int32_t>(ids.size()));
        std::vector<tessaline_object_info> info(static_cast<std::size_t>(n));
        cpp::get_object_info(plugin_handle, ids.data(), info.data(), n);
        for (std::size_t i = 0; i < info.size(); ++i) {
            ++state.walked;
            // Counted as walked, but neither typed nor followed further down.
            if (info[i].ifc_type == nullptr) continue;
            ++state.typed;
            // Compares the first seven characters, so "IfcWallStandardCase" also counts as a wall
            // and "IfcWindow" does not. Each object is tested before those below it, so the first
            // wall is the first in tree order.
            if (state.first_wall == 0 && std::strncmp(info[i].ifc_type, "IfcWall", 7) == 0)
                state.first_wall = ids[i];
            walk(ids[i]);
        }
    }

    void read_properties(std::uint64_t id) {
        // Cleared before the early return, so that a model without a wall shows zeros and not the
        // counts of the model before.
        state.sets = state.values = state.numbers = 0;
        if (id == 0) return;
        std::vector<tessaline_property_set_info> sets(
            static_cast<std::size_t>(cpp::get_property_sets(plugin_handle, id, nullptr, 0)));
        state.sets =
            cpp::get_property_sets(plugin_handle, id, sets.data(), static_cast<std::int32_t>(sets.size()));
        for (std::int32_t s = 0; s < state.sets; ++s) {
            // A set is addressed by its object and the set_index the viewer gave, not by its place
            // in this list.
            const tessaline_property_request request{id, sets[static_cast<std::size_t>(s)].set_index};
            std::vector<tessaline_property_value_info2> values(
                static_cast<std::size_t>(cpp::get_properties2(plugin_handle, &request, nullptr, 0)));
            const std::int32_t n = cpp::get_properties2(plugin_handle, &request, values.data(),
                                                        static_cast<std::int32_t>(values.size()));
            state.values += n;
            for (std::int32_t v = 0; v < n; ++v)
                state.numbers += values[static_cast<std::size_t>(v)].info.value_type != 0 ? 1 : 0;
        }
    }

    void change_the_view() {
        std::vector<std::uint64_t> all(
            static_cast<std::size_t>(cpp::get_all_objects(plugin_handle, nullptr, 0)));
        const std::int32_t n =
            cpp::get_all_objects(plugin_handle, all.data(), static_cast<std::int32_t>(all.size()));
        // Nothing is hidden when there are fewer than two objects or when the last one is the wall
        // that is about to be coloured; 0 stands for none. Testing n first keeps back() from being
        // called on an empty list.
        state.hidden = n > 1 && all.back() != state.first_wall ? all.back() : 0;
        if (state.first_wall != 0) {
            cpp::select(plugin_handle, state.first_wall, true);
            cpp::set_object_color(plugin_handle, state.first_wall, 0xff0000ffu, false);
        }
        if (state.hidden != 0) cpp::set_visible(plugin_handle, state.hidden, 0);
        // One request to redraw after all changes, not one for each.
        cpp::invalidate(plugin_handle);
    }
};

TESSALINE_PLUGIN_CLASS(Model_Tour)
