// What the sample plug-in "selection_watch" saw, as a record that the program's
// tests read through the plug-in's exported function selection_watch_state.
#pragma once

#include <atomic>
#include <cstdint>

struct Selection_Watch_State {
    std::atomic<int> loads{0};
    std::atomic<int> selections{0};
    std::atomic<int> hovers{0};
    std::atomic<int> model_loads{0};
    std::atomic<int> tab_changes{0};
    std::atomic<int> messages{0};
    std::atomic<int> object_list_changes{0};
    // Ids as on_model_load kept them, and as the selection event asked for them.
    std::atomic<std::uint64_t> all_objects_id{0};
    std::atomic<std::uint64_t> selected_id{0};
    // The message "self" makes the plug-in message itself from within its own
    // call: the answer (0: held back) and whether the message arrived meanwhile.
    std::atomic<int> self_message_answer{-1};
    std::atomic<bool> self_message_seen{false};
    // The message "probe" asks the viewer the same questions on the GUI thread and
    // from a thread of the plug-in's own.
    std::atomic<std::uint64_t> gui_selected_id{0}, worker_selected_id{0};
    std::atomic<std::uint64_t> gui_global_id_hash{0}, worker_global_id_hash{0};
    std::atomic<double> gui_unit_factor{0}, worker_unit_factor{0};
    std::atomic<bool> worker_done{false};
    // Whether the framework found the viewer's set_color and its select (the C
    // library's namesake lies in another module and does not count).
    std::atomic<bool> binds_set_color{false}, binds_select{false};
    // The message "view" colours, selects and reads the camera and the hierarchy
    // through the framework, on the GUI thread and from a thread of its own; each
    // run leaves the model as it found it apart from the colours, which it sets
    // the same way both times.
    static constexpr int view_answers = 14;
    std::uint64_t gui_view[view_answers] = {}, worker_view[view_answers] = {};
    std::atomic<bool> view_done{false};
    // The message "host" shows and moves a progress window, asks the dialog state,
    // a tab sheet and the ribbon, through the framework, on the GUI thread and
    // from a thread of its own.
    static constexpr int host_answers = 6;
    std::int64_t gui_host[host_answers] = {}, worker_host[host_answers] = {};
    std::atomic<bool> host_done{false};
    // The message "model" asks for the materials, type objects, property rows,
    // classifications, layers, zones, systems, groups and file offsets through the
    // framework and edits a property and puts it back, the same way on the GUI
    // thread and from a thread of its own.
    static constexpr int model_answers = 32;
    std::uint64_t gui_model[model_answers] = {}, worker_model[model_answers] = {};
    std::atomic<bool> model_done{false};
    // The message "geometry" measures, walks and cuts geometry_object and adds,
    // measures and deletes a unit box of its own below it, through the framework,
    // on the GUI thread and from a thread of its own (doubles as their bits).
    static constexpr int geometry_answers = 12;
    std::atomic<std::uint64_t> geometry_object{0};
    std::uint64_t gui_geometry[geometry_answers] = {}, worker_geometry[geometry_answers] = {};
    std::atomic<bool> geometry_done{false};
    // What get_clicked_pos and get_clicked_normal told the last selection event.
    std::atomic<int> clicked{-1};
    std::atomic<std::uint64_t> clicked_id{0};
    double clicked_point[3] = {}, clicked_normal[3] = {};
    // What get_hovered_pos told the last hover event; hover_extra is shown as hovered with it.
    std::atomic<std::uint64_t> hovered_id{0}, hover_extra{0};
    // Written once in on_plugin_load: the folders the framework worked out and
    // the plug-in's text of "sample.greeting" (UTF-16, cut to fit).
    char16_t data_folder[512] = {};
    char16_t user_folder[512] = {};
    char16_t common_folder[512] = {};
    char16_t greeting[128] = {};
    // Its note in the project container: on_save_tsf writes "note.txt" holding
    // note_to_save (nothing when empty), on_model_load reads it into note_read
    // (empty when there is none).
    char note_to_save[64] = {};
    char note_read[64] = {};
    // Each question whether the model may go is counted; keep_model answers no.
    std::atomic<int> clear_questions{0};
    std::atomic<bool> keep_model{false};
};

using Selection_Watch_State_Fn = Selection_Watch_State* (*)();
