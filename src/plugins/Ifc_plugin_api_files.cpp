// The loaded model files as plug-ins see them, and opening or adding files as the
// user would. The texts answered stay the plug-in's until its next call of the
// same export.
#include "plugins/plugin_api.h"

#include "model/product/ifc_project.h"
#include "model/product/ifc_tree_node.h"
#include "platform/replaced_files.h"
#include "plugins/detail/api_calls.h"
#include "plugins/detail/counted_input.h"
#include "plugins/generated/api_operations.h"
#include "project/project_reader.h"

#include "step/generated/ifc_entity_types.h"

namespace plugin {

namespace {

bool is_container_path(const std::u16string& path) {
    return UnicodeString(path).upper_case().ends_with(u".TSF");
}

// The file record of a project node; null for any other id.
const Project_File_Header* project_file_of(const Plugin& p, std::uint64_t id) {
    const Ifc_Tree_Node* node = p.container->find_object(id);
    if (node == nullptr || node->entity == nullptr || node->entity->type_code != IfcProject) return nullptr;
    return static_cast<const Ifc_Project*>(node->entity)->file;
}

const char16_t* keep_text(Plugin& p, Plugin_Text slot, UnicodeString text) {
    UnicodeString& kept = p.file_texts[static_cast<std::size_t>(slot)];
    kept = std::move(text);
    return kept.c_str();
}

} // namespace

} // namespace plugin

using namespace plugin;

const char16_t* get_loaded_ifc_path(PluginHolder* h) {
    return marshalled<const char16_t*>(api_op::get_loaded_ifc_path, h, [](Plugin& p) {
        const Host_Options& o = p.container->options();
        return keep_text(p, Plugin_Text::loaded_path,
                         o.current_file_path ? o.current_file_path() : UnicodeString());
    });
}

const char16_t* get_project_path(PluginHolder* h, std::uint64_t id) {
    return marshalled<const char16_t*>(
        api_op::get_project_path, h,
        [](Plugin& p, std::uint64_t project) -> const char16_t* {
            const Project_File_Header* file = project_file_of(p, project);
            if (file == nullptr || file->path.empty()) return nullptr;
            std::u16string path = file->path;
            if (is_container_path(path) && !file->entry_name.empty()) path += u"|" + file->entry_name;
            return keep_text(p, Plugin_Text::project_path, UnicodeString(std::move(path)));
        },
        id);
}

std::uint8_t extract_file_from_tsf(PluginHolder* h, std::uint64_t id, const char16_t* target) {
    return marshalled<std::uint8_t>(
        api_op::extract_file_from_tsf, h,
        [](Plugin& p, std::uint64_t project, const char16_t* to) -> std::uint8_t {
            const Project_File_Header* file = project_file_of(p, project);
            if (file == nullptr || to == nullptr || !is_container_path(file->path) ||
                file->entry_name.empty())
                return 0;
            return extract_container_entry_to_file(UnicodeString(file->entry_name).to_utf8().c_str(),
                                                   UnicodeString(file->path), UnicodeString(to))
                       ? 1
                       : 0;
        },
        id, target);
}

std::int32_t get_loaded_ifc_files_count(PluginHolder* h) {
    return marshalled<std::int32_t>(api_op::get_loaded_ifc_files_count, h, [](Plugin& p) {
        const Host_Options& o = p.container->options();
        return o.visible_file_count ? o.visible_file_count() : 0;
    });
}

const char16_t* get_loaded_ifc_filename(PluginHolder* h, std::int32_t index) {
    return marshalled<const char16_t*>(
        api_op::get_loaded_ifc_filename, h,
        [](Plugin& p, std::int32_t i) {
            const Host_Options& o = p.container->options();
            return keep_text(p, Plugin_Text::file_name,
                             o.loaded_file_path ? o.loaded_file_path(i) : UnicodeString());
        },
        index);
}

namespace {

// A model opened inside the plug-in's own on_draw would be loaded and drawn inside the frame
// being drawn: it is refused and told (one asked for while the plug-ins unload never gets here:
// refused_while_unloading).
bool may_open_model(const Plugin& p, const char* function) {
    if (p.drawing) {
        log_refused_call(p, function, "inside on_draw",
                         "open the model outside on_draw, from a click, a timer or on_model_load");
        return false;
    }
    return true;
}

} // namespace

std::uint8_t load_ifc(PluginHolder* h, const char16_t* path) {
    return marshalled<std::uint8_t>(
        api_op::load_ifc, h,
        [](Plugin& p, const char16_t* file) -> std::uint8_t {
            const Host_Options& o = p.container->options();
            if (file == nullptr || !o.open_file || !may_open_model(p, "load_ifc")) return 0;
            // The window tells the user of a missing file (before it asks about the open model);
            // the plug-in's author reads it in the log.
            const bool missing = !regular_file_readable(UnicodeString(file));
            if (o.open_file(UnicodeString(file), nullptr, 0)) return 1;
            if (missing)
                log_refused_call(p, "load_ifc", "no readable file at the path",
                                 "check the path before asking for it");
            return 0;
        },
        path);
}

std::uint8_t load_ifc_from_buffer(PluginHolder* h, const char16_t* name, const char* buffer,
                                  std::int32_t size) {
    return marshalled<std::uint8_t>(
        api_op::load_ifc_from_buffer, h,
        // The bytes go in as bytes, not as a text that ends with a 0.
        [](Plugin& p, const char16_t* n, const void* data, std::int32_t bytes) -> std::uint8_t {
            const auto* text = static_cast<const char*>(data);
            const Host_Options& o = p.container->options();
            // A negative size or a null buffer with a size is told as every wrong count is.
            if (!counted_records(p, "load_ifc_from_buffer", text, bytes, 1)) return 0;
            if (n == nullptr || text == nullptr || bytes == 0 || !o.open_file) return 0;
            if (!may_open_model(p, "load_ifc_from_buffer")) return 0;
            return o.open_file(UnicodeString(n), text, bytes) ? 1 : 0;
        },
        name, static_cast<const void*>(buffer), size);
}

std::uint8_t add_ifc(PluginHolder* h, const char16_t* path) {
    return marshalled<std::uint8_t>(
        api_op::add_ifc, h,
        [](Plugin& p, const char16_t* file) -> std::uint8_t {
            const Host_Options& o = p.container->options();
            if (file == nullptr || !o.add_file || !may_open_model(p, "add_ifc")) return 0;
            // The files-added flag: the model-load notice that follows keeps the handles.
            p.container->keep_node_maps = true;
            return o.add_file(UnicodeString(file)) ? 1 : 0;
        },
        path);
}

std::uint8_t file_was_added(PluginHolder* h) {
    return gui_only<std::uint8_t>(
        h, [](Plugin& p) -> std::uint8_t { return p.container->keep_node_maps ? 1 : 0; });
}
