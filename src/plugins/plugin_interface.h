// The records and entry points by which the host and a plug-in shared object
// meet when the plug-in loads. Plain C types, so that a plug-in built with any
// compiler can fill them; texts are zero-terminated UTF-16 and stay owned by the
// side that made them.
#pragma once

#include <cstdint>

namespace plugin {

class PluginHolder;

// The host's API version: a plug-in fits when its major equals it and its minor
// is at most the host's.
inline constexpr std::int32_t host_api_major = 5;
inline constexpr std::int32_t host_api_minor = 52;

struct ApiVersion {
    std::int32_t major;
    std::int32_t minor;
};

// Filled by the plug-in's get_plugin_info; a null pointer gives no text.
struct PluginInfoRecord {
    const char16_t* display_name;
    const char16_t* vendor;
    const char16_t* web_address;
    const char16_t* email_address;
    const char16_t* description;
    const char16_t* data_folder;
    const char16_t* update_address;
};

// Filled by the plug-in's optional get_plugin_version: its own version.
struct PluginVersionRecord {
    std::int32_t major;
    std::int32_t minor;
    std::int32_t release;
    std::int32_t build;
    std::int32_t prerelease;
};

extern "C" {
using Get_Plugin_Version_Fn = void (*)(PluginVersionRecord* version);
// Optional: not null when the plug-in's own start failed (its object could not be
// made, or its on_plugin_load threw inside the framework); the text says why.
using Get_Start_Failure_Fn = const char16_t* (*)();
using Get_Api_Version_Fn = void (*)(const ApiVersion* host, ApiVersion* plugin);
using Get_Plugin_Info_Fn = void (*)(PluginInfoRecord* info);
using On_Plugin_Load_Fn = void (*)(PluginHolder* handle, bool reserved, void* main_window);
using Plain_Fn = void (*)();
using On_Drag_Enter_Fn = std::int32_t (*)(const char* text, std::int32_t a, std::int32_t b);
using On_Drag_Over_Fn = std::int32_t (*)(std::int32_t a, std::int32_t b, std::int32_t c);
using On_Drop_Fn = std::int32_t (*)(const char* text, std::int32_t x, std::int32_t y, std::int32_t c);
using On_Error_Fn = std::int32_t (*)();
using On_Model_Load_V2_Fn = std::uint8_t (*)(std::uint8_t from_container);
using On_Undo_Redo_Fn = void (*)(std::int32_t number, std::int32_t operation);
using On_Changing_Property_Fn = void (*)(const void* change, const void* value);
using Can_Clear_Model_Fn = std::uint8_t (*)();
using On_Plugin_Message_Fn = std::uint8_t (*)(const char16_t* sender, const char16_t* text);
using Pointer_Fn = void (*)(const void* record);
using Timer_Fn = void (*)(std::int32_t user);

// A colour as plug-ins read and pass it by pointer: red, green, blue, alpha.
struct Colour_Record {
    std::uint8_t red, green, blue, alpha;
};
static_assert(sizeof(Colour_Record) == 4);

// The camera as get_camera_pos and set_camera_pos carry it (model coordinates).
// projection: 0 a 65-degree perspective (set only), 1 the plan mode, 2
// orthographic, 3 oblique orthographic, other values a perspective of that many
// degrees. get_camera_pos writes the scale negated; set_camera_pos reads a
// positive one per length unit of the model (camera_placement).
struct Camera_Pos {
    double eye[3];
    double angles[3];
    double scale;
    double target[3];
    std::int8_t projection;
};
static_assert(sizeof(Camera_Pos) == 88);

// The camera as a position, a unit view direction and up vector (model
// coordinates); fov in whole degrees, 0 orthographic, where zoom is the scale / 8.
struct Camera_Direction_Record {
    double position[3];
    double direction[3];
    double up[3];
    double zoom;
    std::int32_t fov;
};
static_assert(sizeof(Camera_Direction_Record) == 88);

// One corner of the box zoom_to_box fits: the lowest corner of the object's box
// (the origin when it has none) moved by the offset.
struct Zoom_Box_Corner {
    std::uint64_t id;
    double offset[3];
};
static_assert(sizeof(Zoom_Box_Corner) == 32);

// Property sets by their index among the object's sets, and one property's value:
// value_type 0 text (value.text), 1 real, 2 integer, 3 boolean (value.number).
struct Property_Set_Info {
    std::int32_t set_index;
    const char16_t* name;
};
struct Property_Request {
    std::uint64_t id;
    std::int32_t set_index;
};
struct Property_Value_Info {
    std::int32_t set_index;
    std::int32_t property_index;
    const char16_t* name;
    std::int32_t value_type;
    union {
        const char16_t* text;
        double number;
    } value;
};

// A property by object, set name and property name (null: any).
struct Property_Address {
    std::uint64_t id;
    const char16_t* set_name;
    const char16_t* property_name;
};

// A property's value with its unit text (the program's, 8-bit) and the value's
// defined type.
struct Property_Value_Info2 {
    Property_Value_Info info;
    const char* unit;
    std::int32_t ifc_type;
};

// One object's display state as get_object_state writes it: state 0 hidden, 1
// shown, 2 shown transparent.
struct Object_State_Record {
    std::int32_t state;
    std::uint8_t active;
    std::uint8_t selected;
};
static_assert(sizeof(Object_State_Record) == 8);

// What get_object_info tells of an object. kind: 1 project, 2 site, 3 building, 4
// storey, 5 another object, 0 an unknown id; sub_kind 1 an opening, else the
// category of the grouping node above it. The texts are the program's.
struct Object_Info_Record {
    std::int32_t kind;
    std::int32_t sub_kind;
    const char16_t* name;
    const char16_t* description;
    const char* ifc_type;
    std::int32_t step_number;
    std::uint64_t parent_id;
};

// What get_object_info2 tells: the enclosing project, building and storey (the
// all-objects id for none), the Tag of an element, the value of set_user_data and
// the GlobalId.
struct Object_Info2_Record {
    std::uint64_t project_id;
    std::uint64_t building_id;
    std::uint64_t storey_id;
    const char16_t* tag;
    std::intptr_t user_value;
    const char16_t* global_id;
};

// Materials, type styles and groups. A handle names an entity of the model (a
// layer handle its node in the auxiliary tree) and is accepted back only until the
// next model load. Texts are the program's and stay while the model is open.
struct Material_Info {
    std::uint64_t handle;
    const char16_t* name;
    const char16_t* description;
};
struct Material_Info2 {
    Material_Info info;
    const char* ifc_type;
};
// thickness in the display length unit; ventilated the IsVentilated value of a layer.
struct Material_Info3 {
    Material_Info2 info;
    double thickness;
    std::uint8_t ventilated;
};
struct Type_Style_Info {
    std::uint64_t handle;
    const char16_t* name;
    const char16_t* description;
    const char* ifc_type;
};
struct Type_Style_Info2 {
    Type_Style_Info info;
    const char16_t* global_id;
};
struct Group_Info {
    std::uint64_t handle;
    const char16_t* name;
    const char16_t* description;
};
struct Group_Info2 {
    Group_Info info;
    const char16_t* object_type;
    const char16_t* global_id;
};
struct Group_Info3 {
    Group_Info2 info;
    const char* ifc_type;
};

// The rows of an object's property panel: a set row (is_set 1) and the rows of
// its properties, with the handles of their nodes.
struct Property_Row {
    std::int32_t is_set;
    const void* property;
    const void* set;
    const char16_t* name;
    const char16_t* description;
    std::int32_t value_type;
    const char16_t* text;
    double number;
    const char* unit;
};
struct Property_Row2 {
    Property_Row row;
    std::uint32_t depth;
    const char16_t* global_id;
    const char* ifc_type;
    std::int32_t reserved;
};
// A value a plug-in gives for a property (value_type as in Property_Value_Info).
struct Property_Value_Input {
    const char16_t* name;
    const char16_t* description;
    std::int32_t value_type;
    const char16_t* text;
    double number;
    const char* unit;
};
// A property edit: action 0 change, 1 add a set, 2 add a property, 3 delete, 4 restore.
// In the requests of the property grid (on_changing_property_or_set) unused1 is the set's
// Name (char16_t text) and unused2 the address of the row entity's IFC type name (8-bit text).
struct Property_Edit {
    const char16_t* global_id;
    std::uint8_t is_set;
    const void* unused1;
    std::int32_t action;
    std::uint64_t unused2;
    std::uint64_t id;
    void* node;
    void* second_node;
};
static_assert(sizeof(Property_Edit) == 8 * 5 + 3 * sizeof(void*));

// Classifications and their references by the handles of their entities.
struct Classification_Info {
    const void* handle;
    const char16_t* source;
    const char16_t* edition;
    const char16_t* edition_date;
    const char16_t* name;
    const char16_t* description;
    const char16_t* location;
    const void* reserved;
};
struct Classification_Reference_Info {
    const void* handle;
    const void* referenced_source;
    const char16_t* location;
    const char16_t* identification;
    const char16_t* name;
    const char16_t* description;
    const void* reserved;
};
// A loaded file: the id of its model root and its placement position (millimetres).
struct Project_Offset {
    std::uint64_t id;
    double position[3];
};
static_assert(sizeof(Project_Offset) == 32);
}

// What on_tab_sheet_change and on_tab_sheet_placement receive about one of the
// plug-in's tab sheets; each lives on the host's stack during the callback.
// state: 0 the sheet became the active page, 1 it stopped being it, 2 the user
// asked to close it (the sheet stays until the plug-in closes it).
struct TabSheetChange {
    std::int32_t number;
    std::int32_t state;
};
struct TabSheetPlacement {
    std::int32_t number;
    void* window;
    std::int32_t width;
    std::int32_t height;
};

// One API call carried from a plug-in's thread to the GUI thread. It lives on the
// calling thread's stack until the GUI thread has written the result. Each
// parameter after the handle fills one slot (see detail/api_calls.h).
struct ApiCallRecord {
    PluginHolder* handle;
    std::uint8_t operation;
    std::uint64_t args[5];
    std::uint64_t result;
};

// The entry points a plug-in exports, looked up by these names; null when missing.
struct Entry_Points {
    Get_Api_Version_Fn get_api_verion = nullptr;
    Get_Plugin_Info_Fn get_plugin_info = nullptr;
    On_Plugin_Load_Fn on_plugin_load = nullptr;
    Plain_Fn on_plugin_unload = nullptr;
    Plain_Fn on_gui_colors_change = nullptr;
    On_Drag_Enter_Fn on_drag_enter = nullptr;
    On_Drag_Over_Fn on_drag_over = nullptr;
    On_Drop_Fn on_drop = nullptr;
    On_Error_Fn on_error = nullptr;
    On_Model_Load_V2_Fn on_model_load_v2 = nullptr;
    Plain_Fn on_model_save_v2 = nullptr;
    On_Changing_Property_Fn on_changing_property_or_set = nullptr;
    On_Undo_Redo_Fn on_undo_redo_action = nullptr;
    // Optional, beside the table: the plug-in's own version for the manager.
    Get_Plugin_Version_Fn get_plugin_version = nullptr;
    // Optional: asked after get_api_verion and after on_plugin_load.
    Get_Start_Failure_Fn get_start_failure = nullptr;
};

} // namespace plugin
