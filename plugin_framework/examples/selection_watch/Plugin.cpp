// selection_watch: a sample plug-in. It keeps count of the viewer's events, keeps
// the object ids the viewer hands out, and on the message "probe" asks the viewer
// the same questions from the GUI thread and from a thread of its own, which it
// joins again when it is unloaded.
#include "selection_watch_state.h"

#include "tessaline/Plugin_base.h"

#include <bit>
#include <string>
#include <thread>

namespace {

Selection_Watch_State state;

// A GlobalId with a hash whose upper half is not zero.
constexpr char probe_global_id[] = "2O2Fr$t4X7Zf8NOew3FLOH";

template <std::size_t N> void keep(const char16_t* text, char16_t (&into)[N]) {
    std::size_t i = 0;
    for (; text != nullptr && text[i] != 0 && i + 1 < N; ++i)
        into[i] = text[i];
    into[i] = 0;
}

class Plugin : public cpp::PluginBase {
public:
    explicit Plugin(void* module) : PluginBase(module, u"Selection watch") {}
    ~Plugin() override { join_worker(); }

    void on_plugin_load(cpp::Host_Handle handle, bool flag, void* window) override {
        PluginBase::on_plugin_load(handle, flag, window);
        keep(data_folder.c_str(), state.data_folder);
        keep(user_folder.c_str(), state.user_folder);
        keep(common_folder.c_str(), state.common_folder);
        keep(get_text("sample.greeting"), state.greeting);
        state.binds_set_color = cpp::host_has("set_color");
        state.binds_select = cpp::host_has("select");
        ++state.loads;
    }
    void on_plugin_unload() override { join_worker(); }
    void on_selection_change() override {
        state.selected_id = cpp::get_selected_id(plugin_handle);
        tessaline_picked_point picked{};
        state.clicked = cpp::get_clicked_pos(plugin_handle, &picked) ? 1 : 0;
        state.clicked_id = picked.id;
        for (int i = 0; i < 3; ++i)
            state.clicked_point[i] = picked.point[i];
        cpp::get_clicked_normal(plugin_handle, state.clicked_normal);
        ++state.selections;
    }
    void on_hover() override {
        tessaline_picked_point picked{};
        cpp::get_hovered_pos(plugin_handle, &picked);
        state.hovered_id = picked.id;
        const std::uint64_t extra = state.hover_extra;
        if (extra != 0) cpp::set_hover_objects(plugin_handle, &extra, 1);
        ++state.hovers;
    }
    void on_tab_change() override { ++state.tab_changes; }
    void on_object_list_changed() override { ++state.object_list_changes; }
    void on_model_load() override {
        PluginBase::on_model_load();
        state.all_objects_id = all_objects_id;
        state.selected_id = selected_id;
        ++state.model_loads;
    }
    void on_plugin_message(const char16_t* sender, const char16_t* text) override {
        (void)sender;
        ++state.messages;
        const std::u16string message = text;
        if (message == u"self") {
            state.self_message_seen = false;
            const int before = state.messages;
            state.self_message_answer =
                cpp::send_plugin_massage(plugin_handle, u"selection_watch.so", u"echo");
            state.self_message_seen = state.messages != before;
        } else if (message == u"probe") {
            probe();
        } else if (message == u"view") {
            view_probe();
        } else if (message == u"geometry") {
            geometry_probe();
        }
    }

private:
    void probe() {
        join_worker();
        state.worker_done = false;
        state.gui_selected_id = cpp::get_selected_id(plugin_handle);
        state.gui_global_id_hash = cpp::calculate_object_id(plugin_handle, probe_global_id);
        state.gui_unit_factor = cpp::get_unit_factor(plugin_handle);
        worker_ = std::thread([handle = plugin_handle] {
            state.worker_selected_id = cpp::get_selected_id(handle);
            state.worker_global_id_hash = cpp::calculate_object_id(handle, probe_global_id);
            state.worker_unit_factor = cpp::get_unit_factor(handle);
            state.worker_done = true;
        });
    }
    // The answers of one run of the view calls, every one widened to 64 bits.
    static void view_calls(cpp::Host_Handle h, std::uint64_t (&out)[Selection_Watch_State::view_answers]) {
        const std::uint64_t all = cpp::get_all_objects_id(h);
        std::uint64_t project = 0;
        out[0] = static_cast<std::uint64_t>(cpp::get_childs(h, all, &project, 1));
        std::uint64_t first = 0;
        out[1] = static_cast<std::uint64_t>(cpp::get_all_branch_childrens(h, project, &first, 1));
        out[2] = cpp::get_parent(h, first);
        cpp::set_color(h, all, 200 | 100 << 8 | 51 << 16, true);
        tessaline_colour c{};
        out[3] = cpp::get_object_color(h, first, &c) ? 1 : 0;
        out[4] = static_cast<std::uint64_t>(c.red) | c.green << 8 | c.blue << 16 | std::uint64_t(c.alpha) << 24;
        cpp::select_many(h, &first, 1, 1);
        out[5] = static_cast<std::uint64_t>(cpp::get_selected(h, nullptr, 0));
        out[6] = cpp::is_selected(h, first) ? 1 : 0;
        cpp::select_many(h, &first, 1, -1); // leaves the openings below selected
        cpp::unselect_openings(h, first);
        out[7] = static_cast<std::uint64_t>(cpp::get_selected(h, nullptr, 0));
        tessaline_camera_pos camera{};
        cpp::get_camera_pos(h, &camera);
        cpp::set_camera_pos(h, &camera);
        tessaline_camera_pos again{};
        cpp::get_camera_pos(h, &again);
        out[8] = std::bit_cast<std::uint64_t>(again.scale);
        out[9] = std::bit_cast<std::uint64_t>(again.eye[0]) ^ std::bit_cast<std::uint64_t>(camera.eye[0]);
        out[10] = cpp::is_visible(h, first) ? 1 : 0;
        cpp::invalidate(h);
        out[11] = first;
    }
    void view_probe() {
        join_worker();
        state.view_done = false;
        view_calls(plugin_handle, state.gui_view);
        worker_ = std::thread([handle = plugin_handle] {
            view_calls(handle, state.worker_view);
            state.view_done = true;
        });
    }
    static std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }
    static void geometry_calls(cpp::Host_Handle h, std::uint64_t id,
                               std::uint64_t (&out)[Selection_Watch_State::geometry_answers]) {
        out[0] = bits(cpp::get_volume(h, id));
        out[1] = bits(cpp::get_total_area(h, id));
        out[2] = cpp::first_geometry(h, id) ? 1 : 0;
        out[3] = static_cast<std::uint64_t>(cpp::get_geometry(h, nullptr, 0));
        out[4] = cpp::get_object_edges(h, id, nullptr, 0);
        out[5] = cpp::get_object_corners(h, id, nullptr, 0);
        tessaline_object_area area{};
        cpp::get_object_area(h, id, &area);
        out[6] = bits(area.total);
        double centre[3] = {}, weight = 0;
        cpp::get_centroid(h, id, centre, &weight);
        out[7] = bits(weight);
        // A unit box of the plug-in's own: twelve triangles.
        tessaline_triangle box[12] = {};
        const double c[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
        const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                  {3, 7, 6}, {3, 6, 2}, {0, 4, 7}, {0, 7, 3}, {1, 2, 6}, {1, 6, 5}};
        for (int f = 0; f < 12; ++f)
            for (int k = 0; k < 3; ++k)
                for (int a = 0; a < 3; ++a)
                    box[f].points[k][a] = c[faces[f][k]][a];
        const std::uint64_t own = cpp::create_user_object(h, id, "IfcFurniture", u"box", nullptr);
        cpp::invalidate(h);
        const tessaline_colour blue{0, 0, 255, 255};
        cpp::add_geometry_user_object(h, own, box, 12, &blue);
        cpp::invalidate(h);
        out[8] = bits(cpp::get_volume(h, own));
        out[9] = cpp::delete_user_object(h, own) ? 1 : 0;
        cpp::invalidate(h);
        const tessaline_cutting_plane plane{{0, 0, 1}, {0, 0, 1.5}};
        cpp::set_cutting_planes(h, &plane, 1);
        out[10] = cpp::get_cutting_planes(h, nullptr, 0);
        cpp::set_cutting_planes(h, nullptr, 0);
        out[11] = (cpp::check_triangle(h, box[0]) ? 1 : 0) + (cpp::check_triangle(h, tessaline_triangle{}) ? 2 : 0);
    }
    void geometry_probe() {
        join_worker();
        state.geometry_done = false;
        geometry_calls(plugin_handle, state.geometry_object, state.gui_geometry);
        worker_ = std::thread([handle = plugin_handle] {
            geometry_calls(handle, state.geometry_object, state.worker_geometry);
            state.geometry_done = true;
        });
    }
    void join_worker() {
        if (worker_.joinable()) worker_.join();
    }
    std::thread worker_;
};

} // namespace

TESSALINE_PLUGIN_CLASS(Plugin)

extern "C" __attribute__((visibility("default"))) Selection_Watch_State* selection_watch_state() {
    return &state;
}
