// The exports that change the 3D view and answer questions about its objects, as
// two sample plug-ins reach them: every call gives the same answer and leaves the
// same model behind whether it comes from the GUI thread or a plug-in thread;
// colours, visibility, selection and the camera change as the plug-in asked;
// ids the index does not hold reach nothing.
#include "../length_unit_records.h"
#include "model_in_view.h"
#include "plugins_test_support.h"
#include "product_nodes.h"
#include "standard_error_capture.h"

#include "geometry/solid.h"
#include "model/core/ifc_placements.h"
#include "model/core/ifc_roots.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_tree_node.h"
#include "plugins/plugin_api.h"
#include "render/ifc_renderer.h"
#include "trees/ifc_tree.h"
#include "trees/ifc_undo_redo.h"

#include "step/generated/ifc_entity_types.h"

#include "../../plugin_framework/examples/selection_watch/selection_watch_state.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cmath>
#include <cstring>
#include <limits>

#include <QtTest/QTest>

#include <atomic>
#include <functional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

namespace bdata = boost::unit_test::data;
using plugin::PluginContainer;

namespace {

// A project; below it a grouping node (no entity) holding two walls, the first
// with an opening below it; and two plug-ins, a.so and b.so, both the sample.
struct World {
    // Builds the tree before anything refers to it, then the view, the plug-ins and last the
    // index. The exports find an object by its id in that index, so a node added after
    // rebuild_index would be unknown to them. A second World built the same way gives the same
    // ids, which the comparison of GUI and plug-in thread answers relies on.
    World() {
        project.GlobalId = u"0project";
        project.type_code = IfcProject;
        root = new Ifc_Tree_Node(1, IfcProject);
        root->entity = &project;
        tree.add(root);
        // Type 0 and no entity make this a grouping node. The hierarchy calls look through it:
        // get_childs of the project answers the two walls, and get_parent of a wall answers the
        // project.
        group = new Ifc_Tree_Node(2, 0);
        root->append_child(group);
        wall_a = add(group, 3, u"1wall_a", IfcWall);
        wall_b = add(group, 4, u"1wall_b", IfcWall);
        opening = add(wall_a, 5, u"2opening", IfcOpeningElement);
        // The walls have geometry, the opening none.
        for (Ifc_Tree_Node* wall : {wall_a, wall_b})
            wall->get_product()->solids.push_back(std::make_unique<OpenGL::Solid>());
        view.set_tree(&tree);
        // The sample plug-ins' options come with the folder, tree and view already wired. The
        // hooks set below stand in for the main window and record that they were called, so the
        // tests can count runs and read the last arguments.
        plugin::Host_Options o = two_sample_plugins(folder, tree, view);
        o.after_plugin_changes = [this](Ifc_Tree_Node* shown, bool activity) {
            shown_after_invalidate = shown;
            activity_after_invalidate = activity;
            ++invalidations;
        };
        // Answers an entity and not a tree node, as the property grid knows its object. It is null
        // until a test sets it, and get_current_product then answers the all-objects id.
        o.shown_object = [this] { return shown_in_grid; };
        o.apply_select_rules = [this] { ++select_rules_runs; };
        o.apply_what_to_show = [this] { ++what_to_show_runs; };
        container = std::make_unique<PluginContainer>(nullptr, std::move(o));
        container->load_plugins();
        BOOST_TEST_REQUIRE(container->loaded().size() == 2u);
        container->rebuild_index(false);
    }
    // The plug-ins unload while the tree and view they may still ask about exist, and the view
    // lets go of the tree before the tree is destroyed. The openings setting is a global that some
    // cases switch on, so it is put back here, or the next World would begin with openings counted
    // as objects.
    ~World() {
        container->unload_all();
        view.set_tree(nullptr);
        tree_node_settings.treat_openings_as_normal_objects = false;
    }
    Ifc_Tree_Node* add(Ifc_Tree_Node* parent, std::uint32_t step, const char16_t* gid, int type) {
        return add_product_node(parent, step, gid, type);
    }
    // The plug-in of that file name, its handle and what it saw.
    std::size_t index_of(const char* name) const {
        // Looks the plug-in up by file name and so does not depend on the order in which the
        // folder was read. An unknown name throws, which ends the case at once where an index past
        // the end would go on to read a wrong element.
        for (std::size_t i = 0; i < container->loaded().size(); ++i)
            if (container->loaded()[i]->file_name.to_utf8() == name) return i;
        throw std::runtime_error(std::string("no plug-in ") + name);
    }
    // Uses a position found in loaded() to index holders, so the two lists must keep the same
    // order.
    plugin::PluginHolder* handle(const char* name = "a.so") const { return container->holders[index_of(name)]; }
    // The sample's state lives inside its module and is reached through an exported function. a.so
    // and b.so are separate files with a state each, which lets a test tell which plug-in heard an
    // event. The reference is good only while that module stays loaded.
    Selection_Watch_State& state(const char* name) const {
        auto* fn = reinterpret_cast<Selection_Watch_State_Fn>(
            library_symbol(container->loaded()[index_of(name)]->module, "selection_watch_state"));
        return *fn();
    }
    // This pseudo-id has two uses: passed in, it means all objects; as an answer, it means there
    // is no such object, as for the parent of the project or the storey of a wall that has none.
    std::uint64_t all() const { return container->get_all_objects_id(); }
    // The pseudo-id for whatever is selected at the time of the call. Passing it to select_object
    // grows the selection to whole subtrees or clears it.
    std::uint64_t selection() const { return container->get_selection_id(); }

    // The order of these members matters, because they are destroyed from the last to the first:
    // the container goes before the view, the tree and the project it works on, and the folder
    // with the plug-in files outlasts them all.
    Program_Folder folder;
    Scoped_Settings settings;
    // A member and not a heap object: the root node's entity points at it, so it is declared
    // before the tree and outlives it.
    Ifc_Object project;
    Ifc_Tree tree;
    Ifc_Tree_Node* root = nullptr;
    Ifc_Tree_Node* group = nullptr;
    Ifc_Tree_Node* wall_a = nullptr;
    Ifc_Tree_Node* wall_b = nullptr;
    Ifc_Tree_Node* opening = nullptr;
    IfcRenderer view{nullptr, 0};
    std::unique_ptr<PluginContainer> container;
    // These three are written by the after_plugin_changes hook. They hold the arguments of the
    // latest invalidate that reached it and the number of such calls, so a null node also means
    // that nothing was shown yet.
    Ifc_Tree_Node* shown_after_invalidate = nullptr;
    bool activity_after_invalidate = false;
    int invalidations = 0;
    // What the window's hooks stand for: the entity the property grid shows, and how often
    // the selection rules and the what-to-show rules ran.
    Ifc_Node* shown_in_grid = nullptr;
    int select_rules_runs = 0;
    int what_to_show_runs = 0;
};

std::uint64_t id_of(const Ifc_Tree_Node* n) {
    return n->get_object_id();
}

// The casts to int make byte-sized channels print as numbers and not as characters.
std::string colour_text(const OpenGL::Color& c) {
    std::ostringstream out;
    out << int(c.red) << ',' << int(c.green) << ',' << int(c.blue) << ',' << int(c.alpha);
    return out.str();
}

// Writes "-" for a colour that is not set, whatever its channels still hold, and adds " rgb" when
// the flag to keep the alpha is set. An opaque red with the flag reads "255,0,0,255 rgb".
std::string colour_text(const Explicit_Colour& c) {
    return c.present != 0 ? colour_text(c.colour) + (c.keep_alpha != 0 ? " rgb" : "") : "-";
}

// What the model shows of one node: flags and plug-in colours.
std::string node_state(const Ifc_Tree_Node* n) {
    std::ostringstream out;
    // The four places are fixed: visible, transparent, active, selected. "v-a-" is a visible,
    // active node that is neither transparent nor selected.
    out << (n->is_visible() ? 'v' : '-') << (n->is_transparent() ? 't' : '-') << (n->is_active() ? 'a' : '-')
        << (n->is_selected() ? 's' : '-');
    // Nodes without a product, such as the group, give the flags alone. For the others the face
    // colour stands before the slash and the edge colour after it.
    if (const Ifc_Product* p = n->get_product())
        out << ' ' << colour_text(p->face_override) << '/' << colour_text(p->edge_override);
    return out.str();
}

// Takes in the three product nodes, the size of the selection and three numbers of the camera. A
// change elsewhere, say in the camera's centre or on the project node, does not show here, so a
// row that makes one has to put it into its answer text.
std::string world_state(const World& w) {
    std::ostringstream out;
    for (const Ifc_Tree_Node* n : {w.wall_a, w.wall_b, w.opening})
        out << node_state(n) << "; ";
    out << "selected " << w.view.selected_nodes.size() << "; camera " << w.view.camera.position.x << ' '
        << w.view.camera.scale << ' ' << w.view.camera.field_of_view;
    return out.str();
}

// One row: calls on the exports, answering a text of every result.
struct Call_Row {
    // Names the row in the test log. The calls must not keep anything between runs, because the
    // same row runs in two Worlds and both answers are compared as text.
    const char* case_name;
    std::function<std::string(World&, plugin::PluginHolder*)> calls;
};
// Boost's data tests print the sample of a case, so each row type needs an output operator.
// Writing the name alone keeps the log readable.
std::ostream& operator<<(std::ostream& os, const Call_Row& r) {
    return os << r.case_name;
}

// Widening to 64 bits prints byte results as numbers, and the blank keeps neighbours apart:
// text(1) + text(16) is "1 16 ", which cannot be mistaken for 11 and 6.
std::string text(std::uint64_t v) {
    return std::to_string(v) + ' ';
}

// Values such as 0.1 and 1.0 / 3 have no exact binary form, so a double cut to a float on its way
// between threads would come back different. The scale is negative, as get_camera_pos writes it,
// so it is taken as the view's own scale. The projection of 45 is a perspective angle.
plugin::Camera_Pos probe_camera() {
    plugin::Camera_Pos c{};
    c.eye[0] = 0.1, c.eye[1] = -2.5e7, c.eye[2] = 1.0 / 3;
    c.angles[0] = -33.25, c.angles[1] = 12, c.angles[2] = 359.5;
    c.scale = -0.001;
    c.target[0] = 4, c.target[1] = 5, c.target[2] = 6.125;
    c.projection = 45;
    return c;
}

const Call_Row call_rows[] = {
    {"set_color with a boolean of 0x80",
     [](World& w, plugin::PluginHolder* h) {
         // The low byte is red: 0x20 | 0xC8 is 0xE8, so the colour is red 232, green 100, blue 51.
         // The last argument is a one-byte boolean, and 0x80 checks that any non-zero value counts
         // as true, not just 1.
         set_color(h, id_of(w.wall_a), 0x00336420u | 0xC8u, 0x80);
         return std::string();
     }},
    {"set_color_object, the selection and all objects",
     [](World& w, plugin::PluginHolder* h) {
         // The order decides what is left to compare: wall_b is coloured, the reset of all objects
         // takes that away, and wall_a is coloured last. A reset lost on the way would leave
         // wall_b's colour in the state.
         set_color_object(h, id_of(w.wall_b), 0x11223344u, 0);
         set_default_color(h, w.all());
         set_object_color(h, id_of(w.wall_a), 0x80FF0010u, 1);
         return std::string();
     }},
    {"set_object_color_rgb, edge colours, defaults",
     [](World& w, plugin::PluginHolder* h) {
         set_object_color_rgb(h, id_of(w.wall_a), 0x80FF0010u, 0);
         set_object_edge_color(h, id_of(w.wall_b), 0x01020304u, 0);
         set_object_edge_default_color(h, id_of(w.wall_a), 0);
         set_object_default_color(h, id_of(w.opening), 1);
         plugin::Colour_Record c{};
         const std::uint8_t got = get_object_color(h, id_of(w.wall_a), &c);
         // Starts from a value other than 0 so that the answer shows whether retrieve_color wrote
         // the flags.
         std::uint32_t flags = 7;
         const std::uint8_t none = retrieve_color(h, id_of(w.wall_a), &c, &flags, -1, 8);
         return text(got) + text(c.red) + text(c.alpha) + text(none) + text(flags);
     }},
    {"visibility by modes, -1 changing nothing",
     [](World& w, plugin::PluginHolder* h) {
         set_visible(h, id_of(w.wall_a), 0);
         set_object_visible(h, id_of(w.wall_b), 2, 0);
         set_visible_object(h, id_of(w.opening), -1);
         // The second id belongs to no object here, and the next call passes a null array with a
         // count of 2. Both have to be passed over without disturbing the change to wall_b, from a
         // plug-in thread as well.
         const std::uint64_t ids[] = {id_of(w.wall_b), 12345};
         set_visible_many_objects(h, ids, 2, 2);
         set_visible_many(h, nullptr, 2, 0);
         return text(is_visible(h, id_of(w.wall_a))) + text(is_transparent(h, id_of(w.wall_b))) +
                text(is_visible(h, id_of(w.opening)));
     }},
    {"selection and activity",
     [](World& w, plugin::PluginHolder* h) {
         const std::uint64_t ids[] = {id_of(w.wall_a), id_of(w.wall_b)};
         select_many(h, ids, 2, 1);
         // A null buffer of size 0 asks for the number alone; no ids are written.
         const std::int32_t selected = get_selected(h, nullptr, 0);
         set_object_active(h, id_of(w.wall_b), 0x40, 0);
         const std::uint64_t one[] = {id_of(w.wall_a)};
         select_many(h, one, 1, -1);
         return text(static_cast<std::uint64_t>(selected)) + text(is_selected(h, id_of(w.opening))) +
                text(is_active(h, id_of(w.wall_b))) + text(is_selected(h, id_of(w.wall_b)));
     }},
    {"select on an object and on the pseudo-ids",
     [](World& w, plugin::PluginHolder* h) {
         // The row ends with the selection cleared, so the final state tells little about the
         // steps. The two counts taken on the way are what the comparison between the threads
         // rests on.
         select_object(h, id_of(w.wall_b), 0x80);
         const std::int32_t one = get_selected(h, nullptr, 0);
         select_object(h, w.selection(), 1);
         select_object(h, w.all(), 1);
         const std::int32_t all = get_selected(h, nullptr, 0);
         select_object(h, w.selection(), 0);
         return text(static_cast<std::uint64_t>(one)) + text(static_cast<std::uint64_t>(all)) +
                text(is_selected(h, id_of(w.wall_b)));
     }},
    {"assign_color and deactivate_color with their kinds and options",
     [](World& w, plugin::PluginHolder* h) {
         // The kinds argument is a set of bits: 1 for the faces, 2 for the edges, 3 for both. The
         // opening has no geometry, so the second call has nothing to colour.
         const plugin::Colour_Record red{255, 0, 0, 77};
         const std::int32_t both = assign_color(h, w.all(), red, 1, 3, 0);
         const std::int32_t none = assign_color(h, id_of(w.opening), red, 0, 3, 0);
         const std::int32_t kept = assign_color(h, id_of(w.wall_a), red, 0, -1, 6);
         const std::int32_t edges = deactivate_color(h, id_of(w.root), 2, 1);
         plugin::Colour_Record c{};
         const std::uint8_t coloured = get_object_deafult_color(h, id_of(w.wall_a), &c, -1);
         return text(static_cast<std::uint64_t>(both)) + text(static_cast<std::uint64_t>(none)) +
                text(static_cast<std::uint64_t>(kept)) + text(static_cast<std::uint64_t>(edges)) + text(coloured) +
                text(get_transparency(h)) + text(has_representation(h, id_of(w.wall_a))) +
                text(has_representation(h, id_of(w.opening)));
     }},
    {"object records, user values and offsets",
     [](World& w, plugin::PluginHolder* h) {
         // 99 is no object's id. The record calls still fill an entry for it, so the answers keep
         // the order of the ids asked for.
         const std::uint64_t asked[] = {id_of(w.opening), 99};
         plugin::Object_Info_Record info[2];
         get_object_info(h, asked, info, 2);
         plugin::Object_Info2_Record info2[2];
         get_object_info2(h, asked, info2, 2);
         set_user_data(h, id_of(w.root), -5, 1);
         // 0.1 shows a loss of precision and -1e300 a loss of range: neither fits a float
         // unchanged.
         const double moved[3] = {0.1, -1e300, 2.5};
         set_offset(h, id_of(w.wall_b), moved);
         double back[3] = {};
         const std::int32_t got = get_offset(h, id_of(w.wall_b), back);
         std::ostringstream t;
         // Seventeen significant digits tell any two doubles apart, so equal text means equal
         // values.
         t.precision(17);
         // The operands of << are evaluated from left to right, so back is read before the final
         // get_offset, for an unknown id, is handed the same buffer. Moving that call forward
         // could change the numbers printed.
         t << info[0].kind << ' ' << info[0].sub_kind << ' ' << info[0].ifc_type << ' ' << info[0].step_number << ' '
           << info[0].parent_id << ' ' << info[1].kind << ' ' << info[1].parent_id << ' ' << info2[0].project_id << ' '
           << info2[1].storey_id << ' ' << get_user_data(h, id_of(w.opening)) << ' ' << got << ' ' << back[0] << ' '
           << back[1] << ' ' << get_offset(h, 99, back);
         return t.str();
     }},
    {"the draw time, a double, unchanged",
     [](World& w, plugin::PluginHolder* h) {
         // 0.1 + 0.2 prints as 0.30000000000000004 with 17 digits; the nearest float would print
         // as 0.30000001192092896. A draw time narrowed anywhere on the way would therefore show.
         w.view.frame.last_frame_time = 0.1 + 0.2;
         std::ostringstream t;
         t.precision(17);
         t << get_draw_time(h);
         return t.str();
     }},
    {"zoom_to_box of two known objects",
     [](World& w, plugin::PluginHolder* h) {
         const plugin::Zoom_Box_Corner a{id_of(w.wall_a), {-10, -10, 0}}, b{id_of(w.wall_b), {10, 10, 3}};
         const CentralCam before = w.view.camera;
         zoom_to_box(h, &a, &b);
         // Tells only that the box moved the camera. That it moved to the same place from both
         // threads is checked through world_state.
         return text(w.view.camera.position.x != before.position.x || w.view.camera.scale != before.scale);
     }},
    {"the camera's doubles and projection",
     [](World&, plugin::PluginHolder* h) {
         const plugin::Camera_Pos in = probe_camera();
         set_camera_pos(h, &in);
         plugin::Camera_Pos out{};
         get_camera_pos(h, &out);
         std::ostringstream t;
         t.precision(17);
         for (double v : {out.eye[0], out.eye[1], out.eye[2], out.angles[0], out.angles[2], out.scale, out.target[2]})
             t << v << ' ';
         t << int(out.projection) << ' ';
         plugin::Camera_Direction_Record d{};
         // A field of view of 0 makes this an orthographic camera. It replaces the one set above,
         // so the first camera's round trip survives only in the text already written.
         d.position[0] = 0.5, d.direction[2] = -1, d.up[1] = 1, d.zoom = 2.0, d.fov = 0;
         set_direction_camera(h, &d);
         plugin::Camera_Direction_Record back{};
         get_direction_camera(h, &back);
         t << back.zoom << ' ' << back.fov << ' ' << back.position[0];
         return t.str();
     }},
    {"zoom_to_in_view with its sizes, zoom_to_solids without solids",
     [](World& w, plugin::PluginHolder* h) {
         // The camera starts from a known place and its x is read after each group of calls that
         // should leave it there: sizes of 0 and -1, no known solids, an unknown id. A number
         // other than 7 in the answer points to the group that moved it. Only the last call has a
         // known object and two positive sizes.
         w.view.camera.position = {7, 8, 9};
         zoom_to_in_view(h, id_of(w.wall_a), 0, 300);
         zoom_to_in_view(h, id_of(w.wall_a), 400, -1);
         const double before = w.view.camera.position.x;
         const std::uint64_t unknown[] = {0x0BAD'0000'0000'0003ull};
         zoom_to_solids(h, unknown, 1);
         zoom_to_solids(h, nullptr, 4);
         const double after_solids = w.view.camera.position.x;
         zoom_to_in_view(h, 0x0BAD'0000'0000'0004ull, 400, 300);
         const double after_unknown = w.view.camera.position.x;
         zoom_to_in_view(h, id_of(w.wall_a), 400, 300);
         std::ostringstream t;
         t << before << ' ' << after_solids << ' ' << after_unknown << ' ' << w.view.camera.position.x;
         return t.str();
     }},
    {"the view switches, the selection rules and the object the grid shows",
     [](World& w, plugin::PluginHolder* h) {
         use_selection_color(h, 0);
         const int highlight_off = w.view.view_options.colours.selection_highlight;
         use_selection_color(h, 0x80);
         treat_openings_as_normal_objects(h, 0x80);
         // The switch is kept in three places: the tree's settings, the configuration and the
         // view's options. All of them have to follow one call, or the tree and the view would
         // disagree about openings.
         const bool openings = tree_node_settings.treat_openings_as_normal_objects &&
                               main_config->treat_openings_as_normal_objects &&
                               w.view.view_options.openings_as_objects == 1;
         apply_select_rules(h);
         // Read before and after the grid shows something, so the answer holds both cases: the
         // all-objects id first, then the id of wall_b.
         const std::uint64_t none = get_current_product(h);
         w.shown_in_grid = w.wall_b->entity;
         const std::uint64_t shown = get_current_product(h);
         return text(static_cast<std::uint64_t>(highlight_off)) +
                text(w.view.view_options.colours.selection_highlight) + text(openings) +
                text(static_cast<std::uint64_t>(w.what_to_show_runs)) +
                text(static_cast<std::uint64_t>(w.select_rules_runs)) + text(none) + text(shown);
     }},
    {"queries with 64-bit ids",
     [](World& w, plugin::PluginHolder* h) {
         std::uint64_t ids[8] = {};
         // The group is looked through, so the two walls are written as the project's children,
         // and ids[0] and ids[1] are read before later calls reuse the buffer.
         const std::int32_t n = get_childs(h, id_of(w.root), ids, 8);
         std::string t = text(static_cast<std::uint64_t>(n)) + text(ids[0]) + text(ids[1]);
         t += text(static_cast<std::uint64_t>(get_all_branch_childrens(h, id_of(w.root), nullptr, 0)));
         t += text(get_parent(h, id_of(w.opening))) + text(get_project(h, id_of(w.opening)));
         t += text(get_storey(h, id_of(w.wall_a))) + text(static_cast<std::uint64_t>(get_all_objects(h, ids, 8)));
         // One wall is hidden and the opening made inactive so that the visible and the active
         // objects are no longer simply all objects. Without this, a call that ignored the flags
         // would give the same counts.
         set_object_visible(h, id_of(w.wall_b), 0, 0);
         set_object_active(h, id_of(w.opening), 0, 0);
         t += text(static_cast<std::uint64_t>(get_visible(h, nullptr, 0)));
         t += text(static_cast<std::uint64_t>(get_active(h, ids, 8)));
         // 77 is an unknown id placed between two known ones, to show that the states stay in line
         // with the ids asked for.
         const std::uint64_t asked[] = {id_of(w.wall_b), 77, id_of(w.opening)};
         plugin::Object_State_Record states[3];
         get_object_state(h, asked, states, 3);
         for (const plugin::Object_State_Record& r : states)
             t += text(static_cast<std::uint64_t>(r.state)) + text(r.active) + text(r.selected);
         return t;
     }},
};

void on_plugin_thread(const std::function<void()>& work) {
    on_worker(work);
}

// The answer is captured by reference and returned right after, so on_worker must come back only
// once the work has ended.
std::string on_plugin_thread(World& w, const Call_Row& row) {
    std::string answer;
    on_plugin_thread([&] { answer = row.calls(w, w.handle()); });
    return answer;
}

} // namespace

BOOST_AUTO_TEST_SUITE(view_api)

BOOST_DATA_TEST_CASE(a_call_from_a_plugin_thread_answers_and_acts_as_on_the_gui_thread, bdata::make(call_rows), row) {
    // The two runs sit in blocks of their own because the program serves one container at a time:
    // the first World must be gone before the next is built. The one for the plug-in thread starts
    // from a fresh model, so nothing the GUI run changed can hide a lost call.
    std::string gui_answer, gui_state, worker_answer, worker_state;
    {
        World w;
        gui_answer = row.calls(w, w.handle());
        gui_state = world_state(w);
    }
    {
        World w;
        worker_answer = on_plugin_thread(w, row);
        worker_state = world_state(w);
    }
    BOOST_TEST(worker_answer == gui_answer);
    BOOST_TEST(worker_state == gui_state);
    // Each row changes something: a call lost on the way would compare equal to none.
    World untouched;
    // State and answer are compared joined, so a row that answers an empty string has to leave a
    // change world_state can show.
    BOOST_TEST(gui_state + gui_answer != world_state(untouched));
}

struct Colour_Row {
    const char* case_name;
    std::function<void(World&, plugin::PluginHolder*)> call;
    const char* wall_a; // node_state of the first wall afterwards
};
std::ostream& operator<<(std::ostream& os, const Colour_Row& r) {
    return os << r.case_name;
}
// Colours are packed with red in the low byte: 200 | 100 << 8 | 51 << 16 is 200,100,51. Setting a
// colour also sets the edge to half of each channel, rounded down: 100,50,25. 0x80FF0010 reads as
// red 16, green 0, blue 255, alpha 128, with the edge 8,0,127. An edge colour set alone is taken
// as it is, 0x04030201 giving 1,2,3,4.
const Colour_Row colour_rows[] = {
    {"a transparent colour: alpha 102, the edge at half, opaque",
     [](World& w, plugin::PluginHolder* h) { set_color(h, id_of(w.wall_a), 200 | 100 << 8 | 51 << 16, 1); },
     "v-a- 200,100,51,102/100,50,25,255"},
    {"a boolean of 0x80 is true",
     [](World& w, plugin::PluginHolder* h) { set_color(h, id_of(w.wall_a), 200 | 100 << 8 | 51 << 16, 0x80); },
     "v-a- 200,100,51,102/100,50,25,255"},
    {"an opaque colour with its descendants",
     [](World& w, plugin::PluginHolder* h) { set_color(h, id_of(w.root), 10 | 20 << 8 | 30 << 16, 0); },
     "v-a- 10,20,30,255/5,10,15,255"},
    {"set_object_color keeps the alpha byte",
     [](World& w, plugin::PluginHolder* h) { set_object_color(h, id_of(w.wall_a), 0x80FF0010u, 0); },
     "v-a- 16,0,255,128/8,0,127,255"},
    {"set_object_color_rgb: opaque, with the RGB flag on both",
     [](World& w, plugin::PluginHolder* h) { set_object_color_rgb(h, id_of(w.wall_a), 0x80FF0010u, 0); },
     "v-a- 16,0,255,255 rgb/8,0,127,255 rgb"},
    {"an edge colour alone",
     [](World& w, plugin::PluginHolder* h) { set_object_edge_color(h, id_of(w.wall_a), 0x04030201u, 0); },
     "v-a- -/1,2,3,4"},
    {"back to the defaults on all objects",
     [](World& w, plugin::PluginHolder* h) {
         // White goes on first so that the reset has something to take away; on an untouched model
         // it could do nothing and still pass.
         set_color(h, w.all(), 0x00FFFFFFu, 0);
         set_default_color(h, w.all());
     },
     "v-a- -/-"},
    {"an unknown id colours nothing",
     [](World&, plugin::PluginHolder* h) { set_color(h, 0x1234'5678'9ABC'DEF0ull, 0x00FFFFFFu, 0); },
     "v-a- -/-"},
};

void call_on_plugin_thread(const Colour_Row& row, World& w) {
    on_plugin_thread([&] { row.call(w, w.handle()); });
}

BOOST_DATA_TEST_CASE(colours_reach_the_products_the_id_names, bdata::make(colour_rows), row) {
    {
        World w;
        row.call(w, w.handle());
        BOOST_TEST(node_state(w.wall_a) == row.wall_a);
    }
    World from_thread; // the program serves one container at a time
    call_on_plugin_thread(row, from_thread);
    BOOST_TEST(node_state(from_thread.wall_a) == row.wall_a);
}

BOOST_AUTO_TEST_CASE(set_color_object_takes_no_descendants_and_get_object_color_reads_the_surface) {
    World w;
    set_color_object(w.handle(), id_of(w.wall_a), 0x00000080u, 0);
    // The opening sits below wall_a and stays uncoloured, unlike with set_color on the project,
    // which reaches the walls below it.
    BOOST_TEST(node_state(w.opening) == "v-a- -/-");
    plugin::Colour_Record c{};
    BOOST_TEST(get_object_color(w.handle(), id_of(w.wall_a), &c) == 1);
    // The colour's top byte is 0, yet the surface reads back opaque with alpha 255:
    // set_color_object does not take the alpha from that byte.
    BOOST_TEST((c.red == 128 && c.alpha == 255));
    // wall_b has no colour from a plug-in, and the call says so with 0.
    BOOST_TEST(get_object_color(w.handle(), id_of(w.wall_b), &c) == 0);
}

BOOST_AUTO_TEST_CASE(assign_color_counts_the_products_with_geometry_of_each_kind) {
    World w;
    const plugin::Colour_Record blue{0, 0, 255, 128};
    // The opening has no solids, so it is neither counted nor coloured, though its id is known.
    BOOST_TEST(assign_color(w.handle(), id_of(w.opening), blue, 0, 3, 0) == 0);
    BOOST_TEST(node_state(w.opening) == "v-a- -/-");
    // The answer is 2 and not 3: all objects take in both walls and the opening, and only the
    // walls have geometry. Unlike set_color, this call gives the edges the full colour and not
    // half of it.
    BOOST_TEST(assign_color(w.handle(), w.all(), blue, 1, 3, 0) == 2);
    BOOST_TEST(node_state(w.wall_b) == "v-a- 0,0,255,128 rgb/0,0,255,128 rgb");
    // Option 6 keeps both the colour and the flag an object already has, so nothing changes and
    // the count is 0.
    BOOST_TEST(assign_color(w.handle(), w.all(), plugin::Colour_Record{1, 2, 3, 4}, 0, 3, 6) == 0);
    BOOST_TEST(node_state(w.wall_b) == "v-a- 0,0,255,128 rgb/0,0,255,128 rgb");
    // Keep the colour, take the flag: only the RGB flag changes.
    BOOST_TEST(assign_color(w.handle(), id_of(w.wall_b), plugin::Colour_Record{1, 2, 3, 4}, 0, 1, 2) == 1);
    BOOST_TEST(node_state(w.wall_b) == "v-a- 0,0,255,128/0,0,255,128 rgb");
    // Kind 1 takes the face colours from everything below the project, the two walls, and leaves
    // the edges as they were.
    BOOST_TEST(deactivate_color(w.handle(), id_of(w.root), 1, 1) == 2);
    BOOST_TEST(node_state(w.wall_b) == "v-a- -/0,0,255,128 rgb");
    std::uint32_t flags = 0;
    plugin::Colour_Record c{};
    // Asks for the edge colour, which is still set, and finds the RGB flag as 1. The same question
    // for the faces below answers 0, since their colour was just taken away.
    BOOST_TEST(retrieve_color(w.handle(), id_of(w.wall_b), &c, &flags, 2, 8) == 1);
    BOOST_TEST(flags == 1u);
    BOOST_TEST(retrieve_color(w.handle(), id_of(w.wall_b), &c, &flags, 1, 8) == 0);
    BOOST_TEST(get_object_deafult_color(w.handle(), id_of(w.wall_b), &c, 0) == 0);
    // Taking a colour away is not the same as setting the default. Both walls lost their face
    // colour above; wall_b, left like that, answers 0, while wall_a answers 1 after this call.
    set_object_default_color(w.handle(), id_of(w.wall_a), 0);
    BOOST_TEST(get_object_deafult_color(w.handle(), id_of(w.wall_a), &c, 0) == 1);
}

BOOST_AUTO_TEST_CASE(a_plugins_own_selection_reaches_the_other_plugins_only) {
    World w;
    const std::uint64_t ids[] = {id_of(w.wall_a)};
    select_many(w.handle("a.so"), ids, 1, 1);
    // The plug-in that makes a selection is not told of it. Otherwise one that selects in answer
    // to a selection event would call itself again and again.
    BOOST_TEST(w.state("b.so").selections == 1);
    BOOST_TEST(w.state("a.so").selections == 0);
    BOOST_TEST(w.wall_a->is_selected());
    BOOST_TEST(w.opening->is_selected()); // mode 1 takes the openings below
}

BOOST_AUTO_TEST_CASE(select_takes_whole_subtrees_and_the_pseudo_ids_grow_or_clear_the_selection) {
    World w;
    // Hides the opening so that the case also shows that hidden nodes below the chosen one are
    // selected.
    w.opening->set_visible(false);
    select_object(w.handle("a.so"), id_of(w.wall_a), 0x80); // any non-zero byte is true
    BOOST_TEST(w.wall_a->is_selected());
    BOOST_TEST(w.opening->is_selected()); // openings and hidden nodes below are taken
    BOOST_TEST(!w.wall_b->is_selected());
    BOOST_TEST(w.state("b.so").selections == 1);
    BOOST_TEST(w.state("a.so").selections == 0);
    select_object(w.handle(), 99, 1); // an unknown id selects nothing
    // Two nodes: wall_a and its opening, left from the first call.
    BOOST_TEST(w.view.selected_nodes.size() == 2u);
    // The selection grows to the subtrees of its nodes: the group brings wall_b.
    select_object(w.handle(), id_of(w.wall_a), 0);
    BOOST_TEST(w.view.selected_nodes.empty());
    // Selects the group directly through the view, without the export, so that just the group is
    // in the selection and everything below it has to come from the growth.
    w.view.selection.set_node_selected(w.group, true);
    select_object(w.handle(), w.selection(), 1);
    BOOST_TEST(w.wall_b->is_selected());
    BOOST_TEST(w.opening->is_selected());
    // The selection grows downwards only; the project above the group stays out.
    BOOST_TEST(!w.root->is_selected());
    select_object(w.handle(), w.selection(), 0);
    BOOST_TEST(w.view.selected_nodes.empty());
    // All objects: every node, the project remembered for the next invalidate.
    select_object(w.handle(), w.all(), 1);
    BOOST_TEST(w.view.selected_nodes.size() == 3u); // the products: both walls and the opening
    invalidate(w.handle());
    BOOST_TEST(w.shown_after_invalidate == w.root);
    select_object(w.handle(), w.all(), 0);
    BOOST_TEST(w.view.selected_nodes.empty());
}

BOOST_AUTO_TEST_CASE(select_many_with_mode_2_leaves_openings_while_the_view_does_not_count_them) {
    World w;
    const std::uint64_t ids[] = {id_of(w.wall_a)};
    select_many(w.handle(), ids, 1, 2);
    BOOST_TEST(w.wall_a->is_selected());
    BOOST_TEST(!w.opening->is_selected());
    // No opening is selected here, so there is nothing to take out. The wall, whose id is passed,
    // has to stay selected.
    unselect_openings(w.handle(), id_of(w.wall_a));
    BOOST_TEST(w.wall_a->is_selected());
}

BOOST_AUTO_TEST_CASE(making_a_selected_object_inactive_unselects_it_and_invalidate_reports_the_activity) {
    World w;
    const std::uint64_t ids[] = {id_of(w.wall_b)};
    select_many(w.handle(), ids, 1, 1);
    set_object_active(w.handle(), id_of(w.wall_b), 0, 0);
    BOOST_TEST(!w.wall_b->is_selected());
    // Besides the node's own flag, the view's set of selected nodes has to let go of it, or the
    // two would differ.
    BOOST_TEST(w.view.selected_nodes.empty());
    invalidate(w.handle());
    BOOST_TEST(w.invalidations == 1);
    BOOST_TEST(w.activity_after_invalidate);
    // The change of activity waits in the plug-in's record until its invalidate hands it to the
    // hook and clears it. Left set, it would make the next invalidate report a change that was
    // already shown.
    BOOST_TEST(!w.container->loaded()[w.index_of("a.so")]->pending_activity);
}

BOOST_AUTO_TEST_CASE(changes_wait_for_the_plugins_invalidate_which_shows_the_chosen_node) {
    World w;
    // Pending changes are kept for each plug-in apart, so the case watches a.so's record directly
    // while b.so calls invalidate.
    plugin::Plugin& a = *w.container->loaded()[w.index_of("a.so")];
    set_object_visible(w.handle(), id_of(w.wall_a), 2, 0); // one product: recoloured at once
    BOOST_TEST(!a.pending_view_options);
    set_object_visible(w.handle(), id_of(w.wall_a), 1, 1);
    BOOST_TEST(a.pending_view_options);
    const std::uint64_t project[] = {id_of(w.root)};
    select_many(w.handle(), project, 1, 1);
    invalidate(w.handle("b.so")); // another plug-in's invalidate applies nothing of a.so's
    BOOST_TEST(a.pending_view_options);
    BOOST_TEST(w.shown_after_invalidate != w.root);
    invalidate(w.handle());
    BOOST_TEST(!a.pending_view_options);
    BOOST_TEST(w.shown_after_invalidate == w.root);
    // The chosen node counts for one invalidate. With 0 left here, the next one falls back on the
    // last selected node.
    BOOST_TEST(a.chosen_id == 0u);
    // Without a chosen node: the last selected one.
    const std::uint64_t wall[] = {id_of(w.wall_b)};
    select_many(w.handle(), wall, 1, 1);
    invalidate(w.handle());
    BOOST_TEST(w.shown_after_invalidate == w.wall_b);
}

BOOST_AUTO_TEST_CASE(hiding_the_selection_leaves_one_undo_entry_and_all_objects_none) {
    World w;
    Ifc_Undo_Redo history(u"Undo", u"Redo");
    w.view.selection.history = &history;
    const std::uint64_t ids[] = {id_of(w.wall_a)};
    select_many(w.handle(), ids, 1, 1);
    set_visible(w.handle(), w.all(), 0);
    // Hiding everything leaves no entry, while showing everything, the next call, leaves one. The
    // hidden selection adds the second.
    BOOST_TEST(history.count() == 0);
    set_visible(w.handle(), w.all(), 1);
    set_visible(w.handle(), w.selection(), 0);
    BOOST_TEST(!w.wall_a->is_visible());
    BOOST_TEST(w.wall_b->is_visible());
    BOOST_TEST(history.count() == 2); // show all, hide selected
    // The history is declared after the World and is destroyed first, so the view must drop its
    // pointer before the World's destructor runs.
    w.view.selection.history = nullptr;
}

BOOST_AUTO_TEST_CASE(a_camera_read_and_written_back_is_the_same_camera) {
    World w;
    // A global of the program, added to the eye and the target when the camera is read and taken
    // off when it is written: 1.5 + 100 reads as 101.5. It goes back to 0 before the checks so
    // that later cases do not start shifted.
    coordinate_offset = {100, 200, 300};
    CentralCam& cam = w.view.camera;
    cam.position = {1.5, -2, 3};
    cam.centre = {0.25, 0.5, 0.75};
    cam.angle_x = 10, cam.angle_y = 20, cam.angle_z = 30;
    cam.scale = 2.5;
    cam.field_of_view = 0;
    cam.oblique = 1;
    const CentralCam before = cam;
    plugin::Camera_Pos record{};
    get_camera_pos(w.handle(), &record);
    BOOST_TEST(record.eye[0] == 101.5);
    // The scale is written negative, the sign for a scale as the view keeps it. That lets the
    // record go back unchanged whatever the model's length unit is.
    BOOST_TEST(record.scale == -2.5);
    // 3 stands for the oblique view, which the camera keeps as a field of view of 0 with oblique
    // set.
    BOOST_TEST(int(record.projection) == 3);
    // Resets the camera so that the values compared below can only come from set_camera_pos.
    cam = CentralCam();
    set_camera_pos(w.handle(), &record);
    coordinate_offset = {0, 0, 0};
    BOOST_TEST(cam.position.x == before.position.x);
    BOOST_TEST(cam.position.y == before.position.y);
    BOOST_TEST(cam.centre.z == before.centre.z);
    BOOST_TEST(cam.angle_z == before.angle_z);
    BOOST_TEST(cam.scale == before.scale);
    BOOST_TEST(cam.field_of_view == 0);
    BOOST_TEST(cam.oblique == 1);
}

BOOST_AUTO_TEST_CASE(an_orthographic_direction_camera_takes_its_scale_from_the_zoom) {
    World w;
    plugin::Camera_Direction_Record d{};
    d.direction[2] = -1, d.up[1] = 1, d.zoom = 2.0, d.fov = 0;
    set_direction_camera(w.handle(), &d);
    // An orthographic zoom is an eighth of the view's scale: 2.0 * 8 = 16, and 16 / 8 reads back
    // as 2.0.
    BOOST_TEST(w.view.camera.scale == 16.0);
    plugin::Camera_Direction_Record back{};
    get_direction_camera(w.handle(), &back);
    BOOST_TEST(back.zoom == 2.0);
    BOOST_TEST(back.fov == 0);
}

// A camera record with a number that is not finite, or a direction camera looking
// nowhere, leaves the camera as it was.
BOOST_AUTO_TEST_CASE(a_camera_record_with_a_number_not_finite_is_refused) {
    World w;
    CentralCam& cam = w.view.camera;
    cam.position = {7, 8, 9};
    cam.centre = {1, 2, 3};
    cam.scale = 3;
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    plugin::Camera_Pos good{};
    get_camera_pos(w.handle(), &good);
    for (int part = 0; part < 4; ++part) {
        // Starts again from the good record in each round, so exactly one number is wrong: the
        // eye's y, an angle, the scale, then the target's x, by turns not a number and minus
        // infinity.
        plugin::Camera_Pos r = good;
        double* at[] = {&r.eye[1], &r.angles[2], &r.scale, &r.target[0]};
        *at[part] = part % 2 == 0 ? nan : -inf;
        set_camera_pos(w.handle(), &r);
        BOOST_TEST(cam.position.y == 8.0, "part " << part);
        BOOST_TEST(cam.centre.x == 1.0, "part " << part);
        BOOST_TEST(cam.scale == 3.0, "part " << part);
    }
    plugin::Camera_Direction_Record d{};
    d.direction[2] = -1, d.up[1] = 1, d.zoom = 2.0, d.fov = 0;
    for (int part = 0; part < 4; ++part) {
        // The first two rounds put in a number that is not finite. The last two leave the
        // direction or the up vector all 0, finite numbers that still give no view.
        plugin::Camera_Direction_Record r = d;
        if (part == 0) r.position[0] = nan;
        if (part == 1) r.zoom = inf;
        if (part == 2) r.direction[2] = 0;
        if (part == 3) r.up[1] = 0;
        set_direction_camera(w.handle(), &r);
        BOOST_TEST(cam.scale == 3.0, "part " << part);
        BOOST_TEST(cam.position.x == 7.0, "part " << part);
    }
    // The record as it should be still moves it.
    set_direction_camera(w.handle(), &d);
    BOOST_TEST(cam.scale == 16.0);
}

// A field of view no perspective can have (below 0, 180 degrees or more) drew an empty
// view, and the window kept the angle for its later starts: refused, the camera as it was.
struct Field_Of_View_Row {
    const char* name;
    bool direction_record; // set_direction_camera, else set_camera_pos
    // A camera record holds the projection in a signed byte, so its rows must stay within -128 to
    // 127, and 127 is the widest it can ask for. Its rows also avoid 0, 2 and 3, which pick a kind
    // of projection and not an angle. The direction record takes larger numbers, so 180 and 100000
    // are tried there.
    int degrees;
    bool taken;
};
std::ostream& operator<<(std::ostream& os, const Field_Of_View_Row& row) {
    return os << row.name;
}
const Field_Of_View_Row field_of_view_rows[] = {
    {"a camera record's negative angle", false, -100, false},
    {"a camera record's angle of -1", false, -1, false},
    {"a camera record's narrowest angle", false, 4, true},
    {"a camera record's widest angle", false, 127, true},
    {"a direction camera's negative angle", true, -40, false},
    {"a direction camera's half turn", true, 180, false},
    {"a direction camera's angle of many turns", true, 100000, false},
    {"a direction camera's narrowest angle", true, 1, true},
    {"a direction camera's widest angle", true, 179, true},
};

BOOST_DATA_TEST_CASE(a_field_of_view_no_perspective_has_is_refused, bdata::make(field_of_view_rows), row) {
    World w;
    CentralCam& cam = w.view.camera;
    // 45 is the angle of none of the rows, so a taken angle can be told from one left alone.
    cam.field_of_view = 45;
    cam.position = {7, 8, 9};
    cam.scale = 3;
    // The refusal goes to standard error during the call, so the capture has to begin before it.
    Standard_Error_Capture errors;
    if (row.direction_record) {
        plugin::Camera_Direction_Record d{};
        d.direction[2] = -1, d.up[1] = 1, d.zoom = 1.0, d.fov = row.degrees;
        set_direction_camera(w.handle(), &d);
    } else {
        plugin::Camera_Pos r{};
        // Reading the present camera first gives a record that is valid in every other part; only
        // the projection and the eye's x are changed after that.
        get_camera_pos(w.handle(), &r);
        r.projection = static_cast<std::int8_t>(row.degrees);
        r.eye[0] = 1; // moves the camera when taken
        set_camera_pos(w.handle(), &r);
    }
    const std::string text = errors.text();
    BOOST_TEST(cam.field_of_view == (row.taken ? row.degrees : 45));
    BOOST_TEST((cam.position.x == 7.0) == !row.taken);
    // The refusal names the call and the number it was given, for example "set_camera_pos count
    // -100 (not a field of view in degrees)".
    const std::string line = std::string(row.direction_record ? "set_direction_camera" : "set_camera_pos") +
                             " count " + std::to_string(row.degrees) + " (not a field of view in degrees)";
    BOOST_TEST((text.find(line) != std::string::npos) == !row.taken, text);
}

// Found in a trial: a scale of 0 (the model drawn as one point) and a perspective eye on the
// point it turns about (nothing to turn, pan or zoom towards) were taken, and only Show all
// mended the view. The orthographic view stands on its target as a rule.
struct Camera_Fault_Row {
    const char* name;
    // 2 is the orthographic view, 3 the oblique one and 0 the default perspective; 45 and 60 are
    // perspective angles in degrees.
    int projection;
    double scale; // as get_camera_pos writes it
    bool eye_on_target;
    double offset;       // coordinate_offset on every axis
    const char* refusal; // null: taken
};
std::ostream& operator<<(std::ostream& os, const Camera_Fault_Row& row) {
    return os << row.name;
}
// The scale is tried as -0.0 as well, which equals 0 but carries a sign. The limits themselves are
// taken: 1E-12 and 1E12 pass, while 1E-13 and 2E12 do not. An eye on its target is refused for the
// perspective views alone, with and without an offset.
const Camera_Fault_Row camera_fault_rows[] = {
    {"a perspective of scale 0", 45, 0, false, 0, "a scale of 0"},
    {"an orthographic camera of scale 0", 2, -0.0, false, 0, "a scale of 0"},
    {"a perspective eye on its target", 45, -1000, true, 0, "a perspective eye on its target"},
    {"the default perspective's eye on its target", 0, -1, true, 0, "a perspective eye on its target"},
    {"an eye on its target in a model with an offset", 60, -1000, true, 250,
     "a perspective eye on its target"},
    {"a perspective eye beside its target", 45, -1000, false, 250, nullptr},
    {"an orthographic eye on its target", 2, -2, true, 0, nullptr},
    {"an oblique eye on its target", 3, -2, true, 0, nullptr},
    {"an orthographic eye of scale 1 on its target", 2, -1, true, 250, nullptr},
    // Finite scales that drew the model as a point or past every plane.
    {"a perspective of scale -1E-300", 45, -1e-300, false, 0,
     "a scale outside 1E-12 to 1E12 in the view's units"},
    {"an orthographic camera of scale 1E-300", 2, 1e-300, false, 0,
     "a scale outside 1E-12 to 1E12 in the view's units"},
    {"an orthographic camera of scale -1E-13", 2, -1e-13, false, 0,
     "a scale outside 1E-12 to 1E12 in the view's units"},
    {"a perspective of scale 1E300", 45, 1e300, false, 0,
     "a scale outside 1E-12 to 1E12 in the view's units"},
    {"an oblique camera of scale -2E12", 3, -2e12, false, 0,
     "a scale outside 1E-12 to 1E12 in the view's units"},
    {"the smallest scale taken", 2, -1e-12, false, 0, nullptr},
    {"the largest scale taken", 45, -1e12, false, 0, nullptr},
};

BOOST_DATA_TEST_CASE(a_camera_that_shows_nothing_to_turn_about_is_refused, bdata::make(camera_fault_rows),
                     row) {
    World w;
    CentralCam& cam = w.view.camera;
    cam.field_of_view = 45;
    cam.position = {7, 8, 9};
    cam.centre = {1, 2, 3};
    cam.scale = 3;
    coordinate_offset = {row.offset, row.offset, row.offset};
    plugin::Camera_Pos r{};
    get_camera_pos(w.handle(), &r);
    r.projection = static_cast<std::int8_t>(row.projection);
    r.scale = row.scale;
    // For an eye on the target with offset 250 and scale -1000, the first axis gives (40 - 250) *
    // 1000 + 250 = -209750. Less the offset that is -210000, the centre -210 times the scale, so
    // the eye stands exactly on the point. An eye beside it is at 40 * 7 + 11 = 291.
    const double target[3] = {40, -50, 60};
    for (int i = 0; i < 3; ++i) {
        r.target[i] = target[i];
        // The view places the eye against the target times the scale, less the offset.
        r.eye[i] = row.eye_on_target ? (target[i] - row.offset) * std::fabs(row.scale) + row.offset
                                     : target[i] * 7 + 11;
    }
    Standard_Error_Capture errors;
    set_camera_pos(w.handle(), &r);
    const std::string text = errors.text();
    // Put back before the checks, since the offset is global and would shift the cameras of later
    // cases.
    coordinate_offset = {0, 0, 0};
    if (row.refusal == nullptr) {
        BOOST_TEST(cam.position.x == r.eye[0] - row.offset);
        // The rows that are taken all have a negative scale, so the view's scale is just its size,
        // with no length unit involved.
        BOOST_TEST(cam.scale == std::fabs(row.scale));
        BOOST_TEST(text.find("call refused") == std::string::npos, text);
    } else {
        // Position, centre, scale and angle are all checked because a refusal must come before
        // anything is written; a record half applied would show in one of them.
        BOOST_TEST(cam.position.x == 7.0);
        BOOST_TEST(cam.centre.x == 1.0);
        BOOST_TEST(cam.scale == 3.0);
        BOOST_TEST(cam.field_of_view == 45);
        const std::string line = std::string("set_camera_pos (") + row.refusal + ")";
        BOOST_TEST(text.find(line) != std::string::npos, text);
    }
}

// The orthographic zoom of a direction camera is the view's scale over 8: a zoom of 0 drew
// the model as a point, a negative one mirrored the eye through the origin, and finite ones
// far out drew nothing. A perspective's zoom is not read.
struct Direction_Zoom_Row {
    const char* name;
    int fov;
    double zoom;
    bool taken;
};
std::ostream& operator<<(std::ostream& os, const Direction_Zoom_Row& row) {
    return os << row.name;
}
// The limits are those of the view's scale divided by 8: 1.25E-13 * 8 is 1E-12 and 1.25E11 * 8 is
// 1E12. The perspective rows pass with zooms that would be refused in an orthographic camera.
const Direction_Zoom_Row direction_zoom_rows[] = {
    {"an orthographic zoom of 0", 0, 0.0, false},
    {"an orthographic zoom of -2", 0, -2.0, false},
    {"an orthographic zoom of 1E-300", 0, 1e-300, false},
    {"an orthographic zoom of 1E300", 0, 1e300, false},
    {"the smallest orthographic zoom", 0, 1.25e-13, true},
    {"the largest orthographic zoom", 0, 1.25e11, true},
    {"a perspective's zoom of 0", 45, 0.0, true},
    {"a perspective's zoom of 1E-300", 45, 1e-300, true},
};

BOOST_DATA_TEST_CASE(a_direction_camera_zoom_the_view_cannot_show_is_refused,
                     bdata::make(direction_zoom_rows), row) {
    World w;
    CentralCam& cam = w.view.camera;
    cam.field_of_view = 45;
    cam.position = {7, 8, 9};
    cam.scale = 3;
    plugin::Camera_Direction_Record d{};
    d.position[0] = 2, d.direction[2] = -1, d.up[1] = 1, d.zoom = row.zoom, d.fov = row.fov;
    Standard_Error_Capture errors;
    set_direction_camera(w.handle(), &d);
    const std::string text = errors.text();
    // A taken perspective also leaves the view with a scale other than the 3 set above, so the
    // check holds for both kinds of row.
    BOOST_TEST((cam.scale == 3.0) == !row.taken);
    BOOST_TEST(cam.field_of_view == (row.taken ? row.fov : 45));
    // Multiplying by 8 is exact in binary, so the comparison needs no tolerance.
    if (row.taken && row.fov == 0) BOOST_TEST(cam.scale == row.zoom * 8);
    const bool refused =
        text.find("set_direction_camera (a zoom outside 1.25E-13 to 1.25E11)") != std::string::npos;
    BOOST_TEST(refused == !row.taken, text);
}

// Found in a trial: set_camera_pos read a positive scale as a negative one. A positive scale
// counts per length unit of the model's project: the view's scale is the scale divided by the
// unit in metres, and eye and target lose the coordinate offset divided by it. The negative
// scale get_camera_pos writes is the camera as the view keeps it, in every unit, so a record
// read and written back is the same camera.
struct Unit_Camera_Row {
    const char* name;
    const char* length_unit; // the small building's #10 in its place
    double metres;           // the project's length unit
    double scale;            // the record's
    // What the eye and the target lose on each axis. For a positive scale it is the offset divided
    // by the unit: 100 / 0.001 = 100000 in millimetres and 100 / 0.3048 = 328.0839895 in feet. For
    // a negative one it is the offset as it stands.
    OpenGL::Vector3d offset_taken;
    // The positive scale divided by the unit: 4 / 0.001 = 4000 and 4.572 / 0.3048 = 15. A negative
    // scale gives its size, so -4.572 stays 4.572 in feet.
    double view_scale;
};
std::ostream& operator<<(std::ostream& os, const Unit_Camera_Row& row) {
    return os << row.name;
}
constexpr const char* metre_unit = length_unit_records::metre;
constexpr const char* millimetre_unit = length_unit_records::millimetre;
constexpr const char* foot_unit = length_unit_records::foot;
// The model's coordinate_offset in every row: (100, -200, 300).
const Unit_Camera_Row unit_camera_rows[] = {
    {"metres, a positive scale", metre_unit, 1.0, 4, {100, -200, 300}, 4},
    {"metres, a negative scale", metre_unit, 1.0, -4, {100, -200, 300}, 4},
    {"millimetres, a positive scale", millimetre_unit, 0.001, 4, {100000, -200000, 300000}, 4000},
    {"millimetres, a negative scale", millimetre_unit, 0.001, -4, {100, -200, 300}, 4},
    {"feet, a positive scale", foot_unit, 0.3048, 4.572, {328.0839895, -656.167979, 984.2519685}, 15},
    {"feet, a negative scale", foot_unit, 0.3048, -4.572, {100, -200, 300}, 4.572},
};

BOOST_DATA_TEST_CASE(a_positive_camera_scale_counts_in_the_models_length_unit, bdata::make(unit_camera_rows),
                     row) {
    namespace tt = boost::test_tools;
    const project_test::Scratch_Folder scratch("camera_units");
    std::string text = project_test::read_bytes(project_test::repository_file("samples/small_building.ifc"));
    // The sample counts in millimetres, and its unit record is replaced by the row's. Requiring
    // the match gives a clear failure when the sample's text changes; replacing at npos would
    // throw instead.
    const std::size_t unit_at = text.find(millimetre_unit);
    BOOST_TEST_REQUIRE(unit_at != std::string::npos);
    text.replace(unit_at, std::strlen(millimetre_unit), row.length_unit);
    Model_In_View m({}, scratch.write("building.ifc", text));
    const auto* first = static_cast<const Ifc_Tree_Node*>(m.model.first());
    const Ifc_Project* project = first != nullptr ? first->find_project() : nullptr;
    BOOST_TEST_REQUIRE(project != nullptr);
    // Makes sure that the model was read with the row's unit. Otherwise the camera checks below
    // would fail for a reason that has nothing to do with the camera.
    BOOST_TEST_REQUIRE(project->length_scale == row.metres, tt::tolerance(1e-9));

    coordinate_offset = {100, -200, 300};
    plugin::Camera_Pos r{};
    const double eye[3] = {1000, 2000, 3000}, target[3] = {10, 20, 30};
    for (int i = 0; i < 3; ++i)
        r.eye[i] = eye[i], r.target[i] = target[i], r.angles[i] = 10.0 * (i + 1);
    r.scale = row.scale;
    r.projection = 2;
    Standard_Error_Capture errors;
    set_camera_pos(m.h(), &r);
    // A reference, so it follows the later calls on the same view; the copy taken further down is
    // what they are compared with.
    const CentralCam& cam = m.view.camera;
    const double offset[3] = {row.offset_taken.x, row.offset_taken.y, row.offset_taken.z};
    const double position[3] = {cam.position.x, cam.position.y, cam.position.z};
    const double centre[3] = {cam.centre.x, cam.centre.y, cam.centre.z};
    for (int i = 0; i < 3; ++i) {
        BOOST_TEST(position[i] == eye[i] - offset[i], tt::tolerance(1e-9));
        BOOST_TEST(centre[i] == target[i] - offset[i], tt::tolerance(1e-9));
    }
    BOOST_TEST(cam.angle_y == 20.0);
    BOOST_TEST(cam.scale == row.view_scale, tt::tolerance(1e-9));
    BOOST_TEST(cam.field_of_view == 0);

    // What get_camera_pos reads of it goes back as the same camera.
    const CentralCam placed = cam;
    plugin::Camera_Pos kept{};
    get_camera_pos(m.h(), &kept);
    // Starts again from a default camera, so the equalities below show that the record alone
    // restores every part.
    m.view.camera = CentralCam();
    set_camera_pos(m.h(), &kept);
    BOOST_TEST(cam.position.x == placed.position.x);
    BOOST_TEST(cam.position.z == placed.position.z);
    BOOST_TEST(cam.centre.y == placed.centre.y);
    BOOST_TEST(cam.angle_z == placed.angle_z);
    BOOST_TEST(cam.scale == placed.scale);
    const std::string told = errors.text();
    BOOST_TEST(told.find("call refused") == std::string::npos, told);

    // A positive scale that the unit's division takes beyond any number leaves the camera
    // where it is (a unit below a metre; a negative one is its size, as it stands), and so
    // does one of 1E308 that stays a number: far past the view's scales.
    plugin::Camera_Pos huge = r;
    huge.scale = std::copysign(1e308, row.scale);
    Standard_Error_Capture huge_errors;
    set_camera_pos(m.h(), &huge);
    const std::string huge_told = huge_errors.text();
    // 1e308 / 0.001 and 1e308 / 0.3048 are both past the largest double, about 1.8e308, and become
    // infinite. In metres, or with a negative scale, the number stays finite and is refused for
    // lying outside the limits. Each row therefore expects one of the two messages and not the
    // other.
    const bool beyond = row.scale > 0 && row.metres < 1;
    BOOST_TEST(cam.scale == placed.scale);
    const bool refused = huge_told.find("set_camera_pos (a scale beyond any number") != std::string::npos;
    BOOST_TEST(refused == beyond, huge_told);
    const bool outside = huge_told.find("set_camera_pos (a scale outside 1E-12 to 1E12") != std::string::npos;
    BOOST_TEST(outside == !beyond, huge_told);
}

BOOST_AUTO_TEST_CASE(zoom_to_objects_with_no_known_id_leaves_the_camera_where_it_is) {
    World w;
    CentralCam& cam = w.view.camera;
    cam.position = {7, 8, 9};
    cam.scale = 3;
    // Neither id names an object, and the call after it passes a null array with a count of 3.
    // With nothing to fit, the camera has to stay where it is.
    const std::uint64_t unknown[] = {0x0BAD'0000'0000'0001ull, 0};
    zoom_to_objects(w.handle(), unknown, 2);
    zoom_to_objects(w.handle(), nullptr, 3);
    // A box with one unknown corner does nothing either.
    const plugin::Zoom_Box_Corner a{id_of(w.wall_a), {1, 2, 3}}, b{0x0BAD'0000'0000'0002ull, {4, 5, 6}};
    zoom_to_box(w.handle(), &a, &b);
    // A missing corner is treated like an unknown one: there is no box.
    zoom_to_box(w.handle(), &a, nullptr);
    BOOST_TEST(cam.position.x == 7.0);
    BOOST_TEST(cam.position.z == 9.0);
    BOOST_TEST(cam.scale == 3.0);
}

BOOST_AUTO_TEST_CASE(the_samples_view_calls_answer_the_same_from_its_own_thread) {
    World w;
    Selection_Watch_State& st = w.state("a.so");
    // The message makes the sample run its view calls on the GUI thread and on a thread of its
    // own. The wait that follows keeps the GUI thread handling events, which a plain sleep would
    // not do.
    BOOST_TEST_REQUIRE(w.container->send_plugin_message(u"test", u"a.so", u"view"));
    BOOST_TEST_REQUIRE(QTest::qWaitFor([&] { return st.view_done.load(); }, 10000));
    for (int i = 0; i < Selection_Watch_State::view_answers; ++i)
        BOOST_TEST(st.worker_view[i] == st.gui_view[i], "answer " << i);
    BOOST_TEST(st.gui_view[0] == 1u);                       // the project
    BOOST_TEST(st.gui_view[1] == 1u);                       // one id written
    BOOST_TEST(st.gui_view[11] == id_of(w.wall_a));
    BOOST_TEST(st.gui_view[2] == id_of(w.root));
    // The colour is packed with red in the low byte and the alpha in the top one, and matches the
    // node state checked at the end of the case.
    BOOST_TEST(st.gui_view[4] == (200u | 100u << 8 | 51u << 16 | 102u << 24));
    BOOST_TEST(st.gui_view[5] == 2u); // the wall and its opening
    BOOST_TEST(st.gui_view[7] == 0u);
    BOOST_TEST(st.gui_view[9] == 0u); // the camera came back as it was
    BOOST_TEST(st.gui_view[12] == w.all()); // the property grid shows nothing
    BOOST_TEST(st.gui_view[13] == 0u);     // a view of no size fits nothing
    BOOST_TEST(node_state(w.wall_a) == "v-a- 200,100,51,102/100,50,25,255");
}

BOOST_AUTO_TEST_CASE(the_openings_switch_reaches_every_copy_of_it_and_waits_for_invalidate_in_the_view) {
    World w;
    plugin::Plugin& a = *w.container->loaded()[w.index_of("a.so")];
    // While openings do not count as objects, the opening has no check box in the tree.
    BOOST_TEST(w.opening->check_state() == check_none);
    treat_openings_as_normal_objects(w.handle(), 1);
    // The tree's check boxes and the what-to-show rules follow at once; the view at invalidate.
    BOOST_TEST(w.opening->check_state() == check_checked);
    BOOST_TEST(w.what_to_show_runs == 1);
    BOOST_TEST((a.pending_view_options && a.pending_activity));
    invalidate(w.handle());
    BOOST_TEST(w.activity_after_invalidate);
    BOOST_TEST(!a.pending_view_options);
    // With openings counted as objects, select_many's mode 2 takes them too.
    const std::uint64_t ids[] = {id_of(w.wall_a)};
    select_many(w.handle(), ids, 1, 2);
    BOOST_TEST(w.opening->is_selected());
    treat_openings_as_normal_objects(w.handle(), 0);
    BOOST_TEST(w.opening->check_state() == check_none);
    // Checked without an invalidate in between: the option itself changes with the call, and only
    // showing its effect in the view waits.
    BOOST_TEST(w.view.view_options.openings_as_objects == 0);
}

BOOST_AUTO_TEST_CASE(get_current_product_answers_only_an_indexed_object_else_all_objects) {
    World w;
    BOOST_TEST(get_current_product(w.handle()) == w.all());
    w.shown_in_grid = w.wall_a->entity;
    BOOST_TEST(get_current_product(w.handle()) == id_of(w.wall_a));
    // The model the grid still showed went: its object is no longer one of the index.
    w.container->on_model_clear();
    // The grid still points at wall_a's entity, which exists all through this case. The answer
    // changes because the index no longer holds the object.
    BOOST_TEST(get_current_product(w.handle()) == w.all());
}

BOOST_AUTO_TEST_CASE(stale_and_foreign_handles_reach_nothing) {
    World w;
    // The address of a plain int is a valid pointer that is not a handle. The exports have to
    // recognise it without reading a plug-in record through it.
    int local = 0;
    for (plugin::PluginHolder* h :
         {static_cast<plugin::PluginHolder*>(nullptr), reinterpret_cast<plugin::PluginHolder*>(&local)}) {
        set_color(h, w.all(), 0x00FFFFFFu, 0);
        set_visible(h, w.all(), 0);
        BOOST_TEST(get_parent(h, id_of(w.wall_a)) == 0u);
        BOOST_TEST(get_childs(h, w.all(), nullptr, 0) == 0);
    }
    BOOST_TEST(node_state(w.wall_a) == "v-a- -/-");
}

BOOST_AUTO_TEST_CASE(every_operation_with_a_foreign_handle_answers_0_whatever_its_arguments) {
    World w;
    // A fixed seed repeats the same arguments in each run, so a failure can be brought back.
    std::mt19937_64 random(44);
    int local = 0;
    for (int round = 0; round < 20; ++round)
        for (unsigned op = 0; op < 256; ++op) {
            // The operation is one byte, so the loop covers all 256 values, those without a
            // meaning included, and 20 rounds make 5120 records.
            plugin::ApiCallRecord r{reinterpret_cast<plugin::PluginHolder*>(&local), static_cast<std::uint8_t>(op), {}, 0};
            for (std::uint64_t& slot : r.args)
                slot = random();
            // Calls the dispatcher directly with random numbers where operations expect ids,
            // counts or pointers. The handle has to be turned down before any argument is used, or
            // one of them would be followed as an address.
            PluginContainer::dispatch_api_call(&r);
            BOOST_TEST_REQUIRE(r.result == 0u, "operation " << op);
        }
    BOOST_TEST(node_state(w.wall_a) == "v-a- -/-");
}

BOOST_AUTO_TEST_CASE(ids_of_a_cleared_model_reach_nothing) {
    World w;
    // Taken while the index still holds the wall. Clearing empties the index but leaves the nodes
    // of this World in place, so the wall's colours can still be read afterwards.
    const std::uint64_t wall = id_of(w.wall_a);
    w.container->on_model_clear();
    set_color(w.handle(), wall, 0x00FFFFFFu, 0);
    BOOST_TEST(node_state(w.wall_a) == "v-a- -/-");
    BOOST_TEST(get_project(w.handle(), wall) == w.all());
}

BOOST_AUTO_TEST_CASE(get_offset_answers_a_plugin_thread_too) {
    World w;
    double offset[3] = {};
    // Starts at a value that is neither success nor failure, so a call that never ran does not
    // look like an answer.
    std::int32_t answer = -1;
    on_worker([&] { answer = get_offset(w.handle(), id_of(w.wall_a), offset); });
    BOOST_TEST(answer == 1);
}

BOOST_AUTO_TEST_CASE(object_records_name_the_object_and_where_it_sits) {
    World w;
    // The unknown id stands between two known ones, to show that its record is filled too, with
    // kind 0 and the all-objects id as parent, and that the record after it still belongs to the
    // project.
    const std::uint64_t asked[] = {id_of(w.opening), 0x77, id_of(w.root)};
    plugin::Object_Info_Record info[3];
    get_object_info(w.handle(), asked, info, 3);
    BOOST_TEST(info[0].kind == 5);
    BOOST_TEST(info[0].sub_kind == 1);
    BOOST_TEST(std::string(info[0].ifc_type) == "IfcOpeningElement");
    BOOST_TEST(info[0].step_number == static_cast<std::int32_t>(w.opening->get_step_number()));
    BOOST_TEST(info[0].parent_id == id_of(w.wall_a));
    BOOST_TEST(info[1].kind == 0);
    BOOST_TEST(info[1].parent_id == w.all());
    BOOST_TEST(info[2].kind == 1);
    plugin::Object_Info2_Record info2[3];
    get_object_info2(w.handle(), asked, info2, 3);
    BOOST_TEST(info2[0].project_id == id_of(w.root));
    // The model has no storey, and the record says so with the all-objects id, not with 0.
    BOOST_TEST(info2[0].storey_id == w.all());
    BOOST_TEST(UnicodeString(info2[0].global_id).to_utf8() == "2opening");
    BOOST_TEST(info2[1].project_id == w.all());
    set_user_data(w.handle(), id_of(w.wall_a), 42, 0);
    BOOST_TEST(get_user_data(w.handle(), id_of(w.wall_a)) == 42);
    // With a last argument of 0 the value stays on the wall, and the opening below it keeps 0.
    BOOST_TEST(get_user_data(w.handle(), id_of(w.opening)) == 0);
    w.container->on_model_clear();
    BOOST_TEST(get_user_data(w.handle(), id_of(w.wall_a)) == 0);
}

BOOST_AUTO_TEST_CASE(the_hierarchy_looks_through_grouping_nodes) {
    World w;
    std::uint64_t ids[4] = {};
    BOOST_TEST(get_childs(w.handle(), id_of(w.root), ids, 4) == 2);
    BOOST_TEST(ids[0] == id_of(w.wall_a));
    BOOST_TEST(ids[1] == id_of(w.wall_b));
    // The all-objects id acts as the top of the hierarchy: its one child is the project, whose
    // parent is that id in turn.
    BOOST_TEST(get_childs(w.handle(), w.all(), ids, 4) == 1);
    BOOST_TEST(ids[0] == id_of(w.root));
    BOOST_TEST(get_parent(w.handle(), id_of(w.wall_a)) == id_of(w.root));
    BOOST_TEST(get_parent(w.handle(), id_of(w.root)) == w.all());
    BOOST_TEST(get_project(w.handle(), id_of(w.root)) == id_of(w.root));
    BOOST_TEST(get_all_branch_childrens(w.handle(), id_of(w.root), ids, 4) == 3);
    // The project, two walls and the opening make 4. The group has no entity and is not counted,
    // and the count of 3 above leaves out the project itself.
    BOOST_TEST(get_all_objects(w.handle(), nullptr, 0) == 4);
}

BOOST_AUTO_TEST_SUITE_END()
