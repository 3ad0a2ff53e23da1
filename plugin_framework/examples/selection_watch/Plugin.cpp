// selection_watch: a sample plug-in. It keeps count of the viewer's events, keeps
// the object ids the viewer hands out, and on the message "probe" asks the viewer
// the same questions from the GUI thread and from a thread of its own, which it
// joins again when it is unloaded.
#include "selection_watch_state.h"

#include "tessaline/Plugin_base.h"

#include <atomic>
#include <bit>
#include <string>
#include <thread>

namespace {

// Records what the viewer reports through its events, and runs fixed sets of viewer calls so that
// the answers given on the GUI thread can be compared with those given on a second thread. Event
// handlers copy what they are given into this one static record, which the exported accessor hands
// out and which callers also write to steer the plug-in. A text message picks a probe, which joins
// the previous worker, clears its done flag, asks on the GUI thread, and then starts the worker
// that asks again. The worker sets the done flag last, so its answers are complete once that flag
// reads true. A single thread member serves the probes, so at most one worker exists at a time.
Selection_Watch_State state;

// A GlobalId with a hash whose upper half is not zero.
constexpr char probe_global_id[] = "2O2Fr$t4X7Zf8NOew3FLOH";

// Copies at most N - 1 units and always terminates the result: a 128-unit array takes 127 units of
// text and the final zero. Null text leaves an empty string.
template <std::size_t N> void keep(const char16_t* text, char16_t (&into)[N]) {
    std::size_t i = 0;
    for (; text != nullptr && text[i] != 0 && i + 1 < N; ++i)
        into[i] = text[i];
    into[i] = 0;
}

class Plugin : public cpp::PluginBase {
public:
    explicit Plugin(void* module) : PluginBase(module, u"Selection watch") {
        // What the plug-in manager lists as the maker and the version.
        vendor = u"Selection watch authors";
        web_address = u"https://selection-watch.example/";
        email_address = u"authors@selection-watch.example";
        version = {1, 4, 2, 0, 0};
    }
    // Destroying a std::thread that is still joinable ends the process, so the worker is joined
    // here as well as on unload. After an unload the second join finds nothing to do.
    ~Plugin() override { join_worker(); }

    void on_plugin_load(cpp::Host_Handle handle, bool flag, void* window) override {
        // The base handler goes first because the folder members read below are inherited, not set
        // in this class.
        PluginBase::on_plugin_load(handle, flag, window);
        keep(data_folder.c_str(), state.data_folder);
        keep(user_folder.c_str(), state.user_folder);
        keep(common_folder.c_str(), state.common_folder);
        keep(get_text("sample.greeting"), state.greeting);
        state.binds_set_color = cpp::host_has("set_color");
        state.binds_select = cpp::host_has("select");
        // Counted last, so a load count above zero means the texts and the two binding flags have
        // been filled in.
        ++state.loads;
    }
    void on_plugin_unload() override { join_worker(); }
    void on_selection_change() override {
        state.selected_id = cpp::get_selected_id(plugin_handle);
        // Starts as zeros, so an id or a point that the call does not write is recorded as 0 and
        // not as a leftover of an earlier selection.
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
        // The record's field is atomic while the call takes the address of a plain integer, so the
        // value is read once into a local. This also makes the tested value and the passed value
        // the same. Zero means no extra object.
        const std::uint64_t extra = state.hover_extra;
        if (extra != 0) cpp::set_hover_objects(plugin_handle, &extra, 1);
        ++state.hovers;
    }
    void on_tab_change() override { ++state.tab_changes; }
    void on_object_list_changed() override { ++state.object_list_changes; }
    bool can_clear_model() override {
        // The question is counted before it is answered, so refusals are counted too. With
        // keep_model set the answer is false.
        ++state.clear_questions;
        return !state.keep_model;
    }
    void on_save_tsf() override {
        const std::string note = state.note_to_save;
        // The order of the two tests matters: with an empty note the container entry is not even
        // begun. The bytes are written without their terminating zero, which is why on_model_load
        // has to add one.
        if (!note.empty() && cpp::begin_write_tsf_v2(plugin_handle, u"note.txt"))
            cpp::write_tsf_v2(plugin_handle, note.data(), note.size());
    }
    void on_model_load() override {
        // Emptied first, so that a model without a note does not show the note of the model loaded
        // before it.
        state.note_read[0] = 0;
        if (cpp::begin_read_tsf_v2(plugin_handle, u"note.txt")) {
            // One byte of the 64 is held back for the terminator, so at most 63 are read. A result
            // of 5 puts the zero at index 5; a result of zero or below puts it at index 0 and the
            // note reads as empty.
            const std::int64_t n =
                cpp::read_tsf_v2(plugin_handle, state.note_read, sizeof state.note_read - 1);
            state.note_read[n > 0 ? n : 0] = 0;
        }
        PluginBase::on_model_load();
        // These two copy inherited members, so they stay after the base handler's call.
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
            // The count already includes the outer message. If it stands at 5 and the nested call
            // arrives before the send returns, it reads 6 afterwards and the message counts as
            // seen. The nested text "echo" matches no branch below, so the exchange stops there.
            const int before = state.messages;
            state.self_message_answer =
                cpp::send_plugin_massage(plugin_handle, u"selection_watch.so", u"echo");
            state.self_message_seen = state.messages != before;
        } else if (message == u"probe") {
            probe();
        } else if (message == u"view") {
            view_probe();
        } else if (message == u"host") {
            host_probe();
        } else if (message == u"model") {
            model_probe();
        } else if (message == u"geometry") {
            geometry_probe();
        }
    }

private:
    // Same order as on_both_threads, written out because these answers go into separate atomic
    // fields and not into a pair of arrays.
    void probe() {
        join_worker();
        // Cleared only after the join; a worker still running from an earlier probe could
        // otherwise set it back to true.
        state.worker_done = false;
        state.gui_selected_id = cpp::get_selected_id(plugin_handle);
        state.gui_global_id_hash = cpp::calculate_object_id(plugin_handle, probe_global_id);
        state.gui_unit_factor = cpp::get_unit_factor(plugin_handle);
        // The handle is captured by value, so the thread does not reach through the plug-in
        // object. The record it writes to has static storage.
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
        // Walks down from the all-objects id to its first child, and from there to the first
        // object of that branch, which the later calls work on. Both ids start at 0, so a level
        // with nothing to hand back passes 0 on.
        out[0] = static_cast<std::uint64_t>(cpp::get_childs(h, all, &project, 1));
        std::uint64_t first = 0;
        out[1] = static_cast<std::uint64_t>(cpp::get_all_branch_childrens(h, project, &first, 1));
        out[2] = cpp::get_parent(h, first);
        // Packs red in the low byte, then green, then blue: 200, 100 and 51 give 0x3364C8.
        cpp::set_color(h, all, 200 | 100 << 8 | 51 << 16, true);
        tessaline_colour c{};
        out[3] = cpp::get_object_color(h, first, &c) ? 1 : 0;
        // The same byte order with alpha on top, so the colour set above, read back with an alpha
        // of 255, gives 0xFF3364C8. Alpha is widened before its shift because 255 << 24 does not
        // fit a signed 32-bit int.
        out[4] =
            static_cast<std::uint64_t>(c.red) | c.green << 8 | c.blue << 16 | std::uint64_t(c.alpha) << 24;
        cpp::select_many(h, &first, 1, 1);
        out[5] = static_cast<std::uint64_t>(cpp::get_selected(h, nullptr, 0));
        out[6] = cpp::is_selected(h, first) ? 1 : 0;
        cpp::select_many(h, &first, 1, -1); // leaves the openings below selected
        cpp::unselect_openings(h, first);
        out[7] = static_cast<std::uint64_t>(cpp::get_selected(h, nullptr, 0));
        tessaline_camera_pos camera{};
        cpp::get_camera_pos(h, &camera);
        // Sets the position just read and reads it once more. The exclusive-or in out[9] is 0
        // exactly when the first eye coordinate came back bit for bit.
        cpp::set_camera_pos(h, &camera);
        tessaline_camera_pos again{};
        cpp::get_camera_pos(h, &again);
        out[8] = std::bit_cast<std::uint64_t>(again.scale);
        out[9] = std::bit_cast<std::uint64_t>(again.eye[0]) ^ std::bit_cast<std::uint64_t>(camera.eye[0]);
        out[10] = cpp::is_visible(h, first) ? 1 : 0;
        // The object the property grid shows, and calls that leave the view as the user set it:
        // a fit in a view of no size, no solids, the switches as they were, the window's rules.
        out[12] = cpp::get_current_product(h);
        cpp::zoom_to_in_view(h, first, 0, 480);
        cpp::zoom_to_solids(h, nullptr, 0);
        cpp::use_selection_color(h, true);
        cpp::treat_openings_as_normal_objects(h, false);
        cpp::apply_select_rules(h);
        tessaline_camera_pos after{};
        cpp::get_camera_pos(h, &after);
        out[13] = std::bit_cast<std::uint64_t>(after.eye[0]) ^ std::bit_cast<std::uint64_t>(again.eye[0]);
        cpp::invalidate(h);
        out[11] = first;
    }
    // Runs calls on the GUI thread into gui, then on a thread of its own into
    // worker, and sets done when that has finished.
    template <typename Calls, typename Answers>
    void on_both_threads(Calls calls, Answers& gui, Answers& worker, std::atomic<bool>& done) {
        // Needed before worker_ is assigned below: assigning to a joinable std::thread ends the
        // process, and the old worker may still be writing answers.
        join_worker();
        done = false;
        calls(plugin_handle, gui);
        // The answers and the flag are captured by reference and must outlive the thread; the
        // callers pass members of the static record. The answer arrays are plain integers, so a
        // reader has to wait for the atomic flag before looking at them.
        worker_ = std::thread([calls, handle = plugin_handle, &worker, &done] {
            calls(handle, worker);
            done = true;
        });
    }
    void view_probe() { on_both_threads(view_calls, state.gui_view, state.worker_view, state.view_done); }
    static void host_calls(cpp::Host_Handle h, std::int64_t (&out)[Selection_Watch_State::host_answers]) {
        // The order is part of the question: one update before this run shows a progress window,
        // one while it is shown, and then it is hidden again so that the next run starts alike.
        out[0] = cpp::update_progress_bar(h, 10, u"none shown", 0, nullptr) ? 1 : 0;
        cpp::show_progress_bar(h, true, nullptr, u"Selection watch");
        out[1] = cpp::update_progress_bar(h, 25, u"a quarter", 0, nullptr) ? 1 : 0;
        cpp::show_progress_bar(h, false, nullptr, nullptr);
        out[2] = cpp::get_open_dialog_file_count(h);
        // Pointers are recorded only as null (1) or not null (0), so no address enters the
        // comparison between the two runs.
        out[3] = cpp::get_open_dialog_file_nr(h, 0) == nullptr ? 1 : 0;
        out[4] = cpp::activate_tab_sheet(h, 1) ? 1 : 0;
        out[5] = cpp::debug_test(h, 2) == nullptr ? 1 : 0;
    }
    void host_probe() { on_both_threads(host_calls, state.gui_host, state.worker_host, state.host_done); }
    // The answers of one run of the model calls: counts over the first objects, and
    // the lists of the first material and layer found.
    static void model_calls(cpp::Host_Handle h, std::uint64_t (&out)[Selection_Watch_State::model_answers]) {
        std::uint64_t ids[24] = {};
        const std::int32_t n = cpp::get_all_objects(h, ids, 24);
        out[0] = static_cast<std::uint64_t>(n);
        std::uint64_t material = 0;
        for (std::int32_t i = 0; i < n; ++i) {
            tessaline_material_info3 m{};
            out[1] += static_cast<std::uint64_t>(cpp::get_object_materials3(h, ids[i], &m, 1));
            // Keeps the first handle that is not zero. The struct is made anew for each object, so
            // an object without a material cannot repeat the handle of the one before it.
            if (material == 0) material = m.info.info.handle;
            tessaline_type_style_info2 t{};
            out[2] += cpp::get_object_type_style2(h, ids[i], &t) ? 1 : 0;
            out[3] += static_cast<std::uint64_t>(cpp::get_object_properties2(h, ids[i], 2, nullptr, 0));
            const std::int32_t references = cpp::get_object_classification_references(h, ids[i], nullptr, 0);
            out[4] += static_cast<std::uint64_t>(references);
        }
        tessaline_group_info layer{};
        out[5] = static_cast<std::uint64_t>(cpp::get_layers(h, &layer, 1));
        out[6] = static_cast<std::uint64_t>(cpp::get_layer_objects(h, layer.handle, nullptr, 0));
        out[7] = static_cast<std::uint64_t>(cpp::get_zones(h, nullptr, 0));
        tessaline_classification_info c{};
        out[8] = static_cast<std::uint64_t>(cpp::get_classifications(h, &c, 1));
        out[9] = cpp::get_classification_data(h, c.handle, nullptr) ? 1 : 0;
        out[10] = static_cast<std::uint64_t>(cpp::get_material_properties(h, material, 2, nullptr, 0));
        out[11] = material;
        // Takes the second object when there is one, else the first slot, which is still 0 for an
        // empty model.
        model_calls2(h, ids[n > 1 ? 1 : 0], c, out);
    }
    // The rest of the family, on the second object: the other lists, a property
    // written by name and a row taken out by its handle and put back, both undone
    // before the end.
    static void model_calls2(cpp::Host_Handle h, std::uint64_t id, const tessaline_classification_info& c,
                             std::uint64_t (&out)[Selection_Watch_State::model_answers]) {
        tessaline_material_info2 m2{};
        out[12] = static_cast<std::uint64_t>(cpp::get_object_materials2(h, id, &m2, 1));
        tessaline_material_info m1{};
        out[13] = static_cast<std::uint64_t>(cpp::get_object_materials(h, id, &m1, 1));
        tessaline_type_style_info t{};
        out[14] = cpp::get_object_type_style(h, id, &t) ? 1 : 0;
        out[15] = static_cast<std::uint64_t>(cpp::get_type_style_properties(h, t.handle, 2, nullptr, 0));
        tessaline_group_info2 groups[4]{};
        out[16] = static_cast<std::uint64_t>(cpp::get_zones2(h, groups, 4));
        out[17] = static_cast<std::uint64_t>(cpp::get_zone_objects(h, groups[0].info.handle, nullptr, 0));
        out[18] = static_cast<std::uint64_t>(cpp::get_systems(h, groups, 4));
        out[19] = static_cast<std::uint64_t>(cpp::get_system_objects(h, groups[0].info.handle, nullptr, 0));
        out[20] = static_cast<std::uint64_t>(cpp::get_groups(h, groups, 4));
        tessaline_group_info3 all{};
        const std::int32_t listed = cpp::get_all_groups1(h, &all, 1);
        // Two counts share one answer: the groups listed in the upper half, the first group's
        // objects in the lower. Two groups and five objects give 0x0000000200000005. The cast to
        // 32 unsigned bits keeps a negative lower count from spreading into the upper half.
        out[21] = static_cast<std::uint64_t>(listed) << 32 |
                  static_cast<std::uint32_t>(cpp::get_group_objects(h, all.info.info.handle, nullptr, 0));
        // The lookup key is the name, followed by " - " and the edition when there is one: "A"
        // with edition "2" becomes "A - 2". A null name counts as empty text, since a
        // std::u16string cannot be built from null.
        std::u16string name = c.name != nullptr ? reinterpret_cast<const char16_t*>(c.name) : u"";
        if (c.edition != nullptr && c.edition[0] != 0)
            name += u" - " + std::u16string(reinterpret_cast<const char16_t*>(c.edition));
        tessaline_classification_reference_info r{};
        out[22] = static_cast<std::uint64_t>(cpp::get_classification_references(h, name.c_str(), &r, 1));
        out[23] = cpp::get_classification_reference_data(h, r.handle, nullptr) ? 1 : 0;
        tessaline_project_offset offsets[4]{};
        out[24] = static_cast<std::uint64_t>(cpp::get_projects_offsets(h, offsets, 4));
        double offset[3] = {}, centre[3] = {};
        cpp::get_project_and_coordinate_center(h, offset, centre);
        out[25] = std::bit_cast<std::uint64_t>(offset[0]);
        const tessaline_property_address address{id, cpp::c_text(u"Probe"), cpp::c_text(u"Checked")};
        const tessaline_property_value value{nullptr, nullptr, 3, nullptr, 1, nullptr};
        // Adds the row that the property calls below work on; the same address is used again for
        // the filter, and its set name for the final deletion.
        cpp::add_or_change_object_property(h, &address, &value);
        out[26] = static_cast<std::uint64_t>(cpp::get_object_properties(h, id, 2, nullptr, 0));
        tessaline_property_row rows[2]{};
        cpp::get_object_properties(h, id, 2, rows, 2);
        void* row = const_cast<void*>(rows[1].property);
        tessaline_property_edit edit{nullptr, 0, nullptr, 3, 0, id, row, nullptr};
        const tessaline_property_value empty{};
        // The test of is_set comes first, so when the second row is a set's heading nothing is
        // taken out and the answer is 0. Otherwise the answer is 1 if the call returns the handle
        // it was given.
        out[27] = rows[1].is_set == 0 && cpp::add_del_or_change_property(h, &edit, &empty) == row ? 1 : 0;
        // Only the action changes; the handle and the object id stay as they were, so this call
        // concerns the same row as the one above.
        edit.action = 1;
        out[28] = cpp::add_del_or_change_property(h, &edit, &empty) == row ? 1 : 0;
        // Asks to delete a set under a name that this code never adds, in contrast to the deletion
        // of its own set at the end.
        const auto* no_set = cpp::c_text(u"No such set");
        const tessaline_property_address nowhere{id, no_set, nullptr};
        out[29] = cpp::delete_object_property_or_set(h, &nowhere) ? 1 : 0;
        cpp::select_property(h, 0, -1, false);
        out[30] = static_cast<std::uint64_t>(cpp::filter_properties(h, &address, nullptr, 0));
        // The set goes again, so that the next run finds the model as this one did.
        const tessaline_property_address probe{id, address.set_name, nullptr};
        out[31] = cpp::delete_object_property_or_set(h, &probe) ? 1 : 0;
    }
    // Both runs must do the same edits in the same order, and the second starts only when the
    // first has undone its own.
    void model_probe() {
        join_worker();
        state.model_done = false;
        model_calls(plugin_handle, state.gui_model);
        worker_ = std::thread([handle = plugin_handle] {
            model_calls(handle, state.worker_model);
            state.model_done = true;
        });
    }
    // Keeps a double exactly, so that equal answers compare equal without a tolerance: 1.0 becomes
    // 0x3FF0000000000000.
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
        // Indices into the eight corners, two triangles a side, wound counter-clockwise as seen
        // from outside. The first, 0-2-1, lies in the bottom face and its normal points to -z.
        // Swapping two indices of a row would turn that triangle inside out.
        const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                  {3, 7, 6}, {3, 6, 2}, {0, 4, 7}, {0, 7, 3}, {1, 2, 6}, {1, 6, 5}};
        for (int f = 0; f < 12; ++f)
            for (int k = 0; k < 3; ++k)
                for (int a = 0; a < 3; ++a)
                    box[f].points[k][a] = c[faces[f][k]][a];
        // Created below the measured object, given its triangles, measured, and deleted again, so
        // that the worker's run does not find a box left by the GUI run.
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
        // Has to be asked between setting the plane and clearing it, or the count would not
        // include the plane.
        out[10] = cpp::get_cutting_planes(h, nullptr, 0);
        cpp::set_cutting_planes(h, nullptr, 0);
        // Two answers in one number: 1 is added if the box's first triangle passes, 2 if a
        // triangle with all corners at the origin does. A result of 1 means only the real one
        // passed.
        out[11] = (cpp::check_triangle(h, box[0]) ? 1 : 0) + (cpp::check_triangle(h, tessaline_triangle{}) ? 2 : 0);
    }
    void geometry_probe() {
        join_worker();
        state.geometry_done = false;
        // geometry_object is read here and once more inside the thread, so it must be set before
        // the message and left alone until geometry_done is true; otherwise the two runs would
        // measure different objects.
        geometry_calls(plugin_handle, state.geometry_object, state.gui_geometry);
        worker_ = std::thread([handle = plugin_handle] {
            geometry_calls(handle, state.geometry_object, state.worker_geometry);
            state.geometry_done = true;
        });
    }
    void join_worker() {
        // Blocks the calling thread until the worker has ended. Without a worker, or after an
        // earlier join, it does nothing, so it can be called repeatedly.
        if (worker_.joinable()) worker_.join();
    }
    std::thread worker_;
};

} // namespace

TESSALINE_PLUGIN_CLASS(Plugin)

extern "C" __attribute__((visibility("default"))) Selection_Watch_State* selection_watch_state() {
    // Points into the module's static storage, so it is valid only while the plug-in stays loaded.
    // It is not const because callers set fields such as keep_model, hover_extra and note_to_save
    // through it.
    return &state;
}

// Whether the framework found the viewer's function of that name (for the tests).
extern "C" __attribute__((visibility("default"))) bool selection_watch_binds(const char* name) {
    return cpp::host_has(name);
}
