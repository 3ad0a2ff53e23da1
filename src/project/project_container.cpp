#include "project/project_container.h"

#include "core/kv_file.h"
#include "core/progress_bar.h"
#include "core/text_reason.h"
#include "core/zip_file.h"
#include "core/zip_write_file.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "platform/exception.h"
#include "platform/processes.h"
#include "platform/replaced_files.h"
#include "platform/version_info.h"
#include "project/detail/small_xml.h"
#include "project/plugin_entries.h"
#include "project/project_files.h"
#include "step/ifc_buffered_file.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/spatial_tree_build.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr const char* cache_entry_name = "ts_cache.bin";

class Silent_Plugin_Entries final : public Project_Plugin_Entries {};

// "%.18g", written without the C library so that no locale puts a comma into the number.
std::u16string number_text(double value) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 18).ptr;
    return std::u16string(buffer, end);
}

std::u16string integer_text(long long value) {
    return UnicodeString::from_int(value).str();
}

// The writer of one description: elements with attributes, indented one space a level.
class Xml_Text {
public:
    void open(const char16_t* name,
              std::initializer_list<std::pair<const char16_t*, std::u16string>> attributes = {},
              bool empty = false) {
        indent();
        text_ += u'<';
        text_ += name;
        for (const auto& [key, value] : attributes) {
            text_ += u' ';
            text_ += key;
            text_ += u"=\"";
            detail::append_xml_escaped(text_, value);
            text_ += u'"';
        }
        text_ += empty ? u"/>\n" : u">\n";
        if (!empty) {
            names_.emplace_back(name);
            ++depth_;
        }
    }
    void close() {
        --depth_;
        indent();
        text_ += u"</" + names_.back() + u">\n";
        names_.pop_back();
    }
    void element_text(const char16_t* name, std::u16string_view value) {
        indent();
        text_ += u'<';
        text_ += name;
        text_ += u'>';
        detail::append_xml_escaped(text_, value);
        text_ += u"</";
        text_ += name;
        text_ += u">\n";
    }
    void vector(const char16_t* name, const OpenGL::Vector3d& v) {
        open(name, {{u"x", number_text(v.x)}, {u"y", number_text(v.y)}, {u"z", number_text(v.z)}}, true);
    }
    std::u16string& text() { return text_; }

private:
    void indent() { text_.append(static_cast<std::size_t>(depth_), u' '); }
    std::u16string text_;
    std::vector<std::u16string> names_;
    int depth_ = 0;
};

void write_file_element(Xml_Text& xml, const Ifc_File_Node& file) {
    xml.open(u"file",
             {{u"filename", file.display_name.str()},
              {u"revision", integer_text(file.revision_number)},
              {u"org_filename", file.original_path.str()},
              {u"file_time", integer_text(static_cast<int32_t>(dos_time_of_seconds(file.file_time)))},
              {u"visible", integer_text(file.visible ? 1 : 0)}});
    xml.open(u"placement");
    xml.open(u"axes");
    xml.vector(u"axis.x", file.axes[0]);
    xml.vector(u"axis.y", file.axes[1]);
    xml.vector(u"axis.z", file.axes[2]);
    xml.close();
    xml.vector(u"position", file.position_mm);
    xml.close();
    if (!file.user_name.is_empty()) xml.element_text(u"name", file.user_name.str());
    xml.open(u"files");
    for (const Smp_Node* r = file.first_child(); r != nullptr; r = r->next_sibling())
        write_file_element(xml, *static_cast<const Ifc_File_Node*>(r));
    xml.close();
    xml.open(u"rotations");
    for (const File_Turn& turn : file.turns) {
        xml.open(u"rotation");
        xml.vector(u"center", {turn.x, turn.y, 0});
        xml.element_text(u"angle", number_text(turn.degrees));
        xml.close();
    }
    xml.close();
    xml.close();
}

void write_split_product(Xml_Text& xml, const Ifc_Tree_Node& node, int depth) {
    const Ifc_Product* product = node.get_product();
    const std::u16string id =
        product->GlobalId != nullptr ? std::u16string(product->GlobalId) : std::u16string();
    xml.open(u"product", {{u"id", id}});
    if (product->split) {
        xml.open(u"cuttingPlanes");
        for (const OpenGL::Plane& plane : product->split_planes) {
            xml.open(u"plane");
            xml.vector(u"normal", {plane.n.x, plane.n.y, plane.n.z});
            // Kept free of the project centre; a reader adds its own back.
            const double d =
                plane.d - (plane.n.x * global_model_offset.x + plane.n.y * global_model_offset.y +
                           plane.n.z * global_model_offset.z);
            xml.element_text(u"d", number_text(d));
            // The distance as cut: the offset-free one above, with the centre added back, rounds.
            xml.element_text(u"dAtProjectCenter", number_text(plane.d));
            xml.close();
        }
        xml.close();
    }
    // Real splits are a few cuts deep; a deeper chain is cut short rather than recursed into.
    if (depth < 64)
        for (const Smp_Node* c = node.first_child(); c != nullptr; c = c->next_sibling()) {
            const auto* child = static_cast<const Ifc_Tree_Node*>(c);
            if (const Ifc_Product* part = child->get_product(); part != nullptr && part->split_part != 0)
                write_split_product(xml, *child, depth + 1);
        }
    xml.close();
}

// Why a save fails, in the user's language.
constexpr Reason_Text save_cannot_read_container{"txt_save_cannot_read_container", u"cannot read tsf \"%s\""};
constexpr Reason_Text save_cannot_read_ifczip{"txt_save_cannot_read_ifczip", u"Cannot read ifc_zip \"%s\""};
constexpr Reason_Text save_entry_cut_short{"txt_save_entry_cut_short",
                                           u"cannot read the whole entry \"%s\" of \"%s\""};
constexpr Reason_Text save_no_cache_file{"txt_save_no_cache_file",
                                         u"cannot make the temporary file of the model cache"};
constexpr Reason_Text save_no_model{"txt_save_no_model", u"no model to save"};
constexpr Reason_Text save_cannot_create_beside{"txt_save_cannot_create_beside",
                                                u"Cannot create a file beside \"%s\""};
constexpr Reason_Text save_cannot_write_in_step{
    "txt_save_cannot_write_in_step", u"Cannot write file \"%s\": %s (%s); the file there is kept."};
constexpr Reason_Text save_cannot_write{"txt_save_cannot_write",
                                        u"Cannot write file \"%s\": %s; the file there is kept."};
constexpr Reason_Text save_cannot_rename{
    "txt_save_cannot_rename",
    u"Cannot rename file\nfrom \"%s\"\nto \"%s\"\nThe saved project is kept in the first file."};

// The zip writer's steps, which its failures name, as words of the reasons above.
struct Zip_Step_Text {
    const char* step;
    Reason_Text text;
};
constexpr Zip_Step_Text zip_step_texts[] = {
    {"zipOpen", {"txt_zip_step_open", u"zipOpen"}},
    {"begin_write_file", {"txt_zip_step_begin_entry", u"begin_write_file"}},
    {"write_file", {"txt_zip_step_write", u"write_file"}},
    {"write_whole_file", {"txt_zip_step_write_whole", u"write_whole_file"}},
    {"zipClose", {"txt_zip_step_close", u"zipClose"}},
};

Reason_Arg zip_step_reason(const char* step) {
    for (const Zip_Step_Text& known : zip_step_texts)
        if (std::strcmp(known.step, step) == 0) return known.text;
    return UnicodeString::from_utf8(step);
}

// Every entry is copied whole or the save fails: a short read must not give a truncated model. Of a
// zipped model the entry it is read from, not a read-me or an empty placeholder before it.
void copy_zip_entry(Zip_Write_File& zip, const UnicodeString& source, const Ifc_File_Node& file) {
    Zip_File archive(source);
    const std::string entry = file.file.container_entry.to_utf8();
    if (!entry.empty()) {
        if (!archive.is_open() || !archive.find_entry(entry.c_str()))
            throw Exception(shown_text(save_cannot_read_container, {source}));
    } else if (!archive.is_open() || choose_zipped_model_entry(archive) != Zipped_Model_Entry::chosen) {
        throw Exception(shown_text(save_cannot_read_ifczip, {source}));
    }
    // Deflated as a model file is, its stored bytes' checksum kept: the project opened from its
    // cache then knows the entry whole without inflating it.
    if (!zip.write_entry_deflated_from(archive, file.display_name.to_utf8().c_str()))
        throw Exception(
            shown_text(save_entry_cut_short, {UnicodeString::from_utf8(archive.entry_name()), source}));
}

void add_model_entries(const std::vector<Ifc_File_Node*>& files, Progress_Bar* bar, Zip_Write_File& zip) {
    for (Ifc_File_Node* file : files) {
        const UnicodeString ext = upper_extension(file->file.path);
        if (ext == UnicodeString(u".IFC")) {
            zip.write_file_entry(file->display_name.to_utf8().c_str(), file->file.path, bar, 1);
        } else if (ext == UnicodeString(u".IFCZIP") || ext == UnicodeString(u".TSF") ||
                   ext == UnicodeString(u".TBP")) {
            copy_zip_entry(zip, file->file.path, *file);
        }
    }
}

// Only the dumps of this model's files: the folder may hold those of other models.
void add_relations_dumps(const Project_Save_Request& request, const std::vector<Ifc_File_Node*>& files,
                         Zip_Write_File& zip) {
    if (request.relations_folder.is_empty()) return;
    std::set<std::u16string> done;
    for (Ifc_File_Node* file : files)
        for (const UnicodeString* name : {&file->file.path, &file->display_name}) {
            const UnicodeString dump = relations_dump_path(request.relations_folder, *name);
            if (dump.is_empty() || !done.insert(dump.str()).second) continue;
            int64_t seconds = 0;
            if (!file_modification_time(dump, seconds)) continue;
            zip.begin_entry(display_name_of_path(dump).to_utf8().c_str());
            zip.write_file(dump);
        }
}

// before_storing: what must be in the archive before the cache's entry.
void write_cache_entry(const Project_Save_Request& request, Zip_Write_File& zip,
                       const std::function<void()>& before_storing) {
    if (!request.use_geometry_cache) {
        before_storing();
        return;
    }
    const int handle = create_cache_entry_file();
    if (handle < 0) throw Exception(shown_text(save_no_cache_file));
    struct Close {
        int handle;
        ~Close() { kvfh_close(handle); }
    } close{handle};
    write_model_cache(handle, *request.model, request.bar);
    if (request.view_settings) write_view_settings(handle, *request.view_settings);
    before_storing();
    if (request.bar != nullptr) {
        request.bar->set_text(message_tsf_write_file);
        request.bar->set_percent(100, true);
    }
    // Kept uncompressed: inflating the cache took longer than reading the model from it. Written
    // at once from its image (the library's own copying of 59 MB took 60 to 110 ms here).
    zip.write_stored_entry(cache_entry_name, kvfh_data_at(handle, 0), kvfh_size(handle));
}

// The model files and the relations' dumps compressed into the archive on a thread of their own
// while the saving thread makes the model cache, which then follows them in the archive. The
// thread touches only the archive, the files on disk and the paths and names of the files listed
// (which the cache's writer leaves as they are); the progress bar and the model stay the saving
// thread's, whose progress calls may process window events. Without a thread to be had, or without
// a cache to make beside them, they are written at once. Done before the cache is, the thread
// takes the file's room for the cache's entry (the system's file cache pages: a fifth of the
// railway's save when taken by the entry's own writing), until the saving thread needs the archive.
// On two processors or one it does not: the deflating's threads and the cache's maker already take
// every processor, and the room's zeros were work of their own (the railway's save on two: 315 ms
// of processor time with the room taken, 274 without, the save 367 ms against 344 at the medians).
constexpr unsigned least_processors_for_room_ahead = 3;

class Model_Files_Writer {
public:
    Model_Files_Writer(const Project_Save_Request& request, const std::vector<Ifc_File_Node*>& files,
                       Zip_Write_File& zip)
        : request_(request), files_(files), zip_(zip) {
        if (request.use_geometry_cache) {
            try {
                const std::uint64_t expected = expected_model_cache_bytes(*request.model);
                const bool room_ahead = usable_processor_count() >= least_processors_for_room_ahead;
                thread_ = std::jthread([this, expected, room_ahead] {
                    try {
                        write(nullptr);
                        if (room_ahead) zip_.prepare_stored_entry(cache_entry_name, expected, stop_);
                    } catch (...) {
                        failure_ = std::current_exception();
                        // The saving thread's message names the system's reason.
                        failure_errno_ = errno;
                    }
                });
                return;
            } catch (const std::system_error&) {
            }
        }
        write(request.bar);
    }
    ~Model_Files_Writer() {
        stop_.store(true, std::memory_order_relaxed);
        if (thread_.joinable()) thread_.join();
    }
    Model_Files_Writer(const Model_Files_Writer&) = delete;
    Model_Files_Writer& operator=(const Model_Files_Writer&) = delete;

    // Waits for the thread; throws what stopped it. The bar then advances as far as the files'
    // pieces would have taken it.
    void finish() {
        if (!thread_.joinable()) return;
        stop_.store(true, std::memory_order_relaxed);
        thread_.join();
        if (failure_) {
            errno = failure_errno_;
            std::rethrow_exception(failure_);
        }
        if (request_.bar == nullptr) return;
        for (const Ifc_File_Node* file : files_) {
            if (upper_extension(file->file.path) != UnicodeString(u".IFC")) continue;
            std::error_code failed;
            const std::uintmax_t size = std::filesystem::file_size(file->file.path.to_utf8(), failed);
            if (!failed) request_.bar->advance(static_cast<int>(size / Zip_Write_File::piece_size + 1));
        }
    }

private:
    void write(Progress_Bar* bar) {
        add_model_entries(files_, bar, zip_);
        add_relations_dumps(request_, files_, zip_);
    }

    const Project_Save_Request& request_;
    const std::vector<Ifc_File_Node*>& files_;
    Zip_Write_File& zip_;
    std::exception_ptr failure_;
    int failure_errno_ = 0;
    std::atomic<bool> stop_{false};
    std::jthread thread_;
};

} // namespace

Project_Plugin_Entries& silent_plugin_entries() {
    static Silent_Plugin_Entries entries;
    return entries;
}

UnicodeString project_version_text() {
    VersionInfo& v = program_version();
    try {
        std::u16string text = integer_text(v.major()) + u"." + integer_text(v.minor()) + u"." +
                              integer_text(v.release()) + u"." + integer_text(v.build());
        if (v.is_prerelease()) text += u" beta";
        return UnicodeString(text);
    } catch (const Exception&) {
        return UnicodeString(u"0.0.0.0");
    }
}

UnicodeString project_tree_xml(const Project_Save_Request& request) {
    Xml_Text xml;
    xml.text() = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n";
    xml.open(u"root");
    xml.open(u"config");
    xml.vector(u"projectCenter", global_model_offset);
    xml.open(u"coordinateSystem");
    xml.vector(u"position", request.coordinate_system);
    xml.close();
    xml.close();
    xml.open(u"files");
    for (const Smp_Node* f = request.model->files.first(); f != nullptr; f = f->next_sibling())
        write_file_element(xml, *static_cast<const Ifc_File_Node*>(f));
    xml.close();
    std::vector<const Ifc_Tree_Node*> split;
    for (const Smp_Node* n = request.model->first(); n != nullptr; n = n->next()) {
        const auto* node = static_cast<const Ifc_Tree_Node*>(n);
        if (const Ifc_Product* p = node->get_product(); p != nullptr && p->split && p->split_part == 0)
            split.push_back(node);
    }
    if (!split.empty()) {
        xml.open(u"splittedProducts");
        for (const Ifc_Tree_Node* node : split)
            write_split_product(xml, *node, 0);
        xml.close();
    }
    xml.close();
    return UnicodeString(std::move(xml.text()));
}

void save_project_container(const Project_Save_Request& request, Zip_Write_File& zip) {
    Ifc_File_Tree& files = request.model->files;
    zip.write_text_entry("ts_version.txt",
                         request.version_text.is_empty() ? project_version_text() : request.version_text,
                         false);
    zip.write_text_entry("ts_tree.xml", project_tree_xml(request), true);
    const Smp_Node* first = files.first();
    if (first != nullptr && first->next_sibling() != nullptr) {
        std::u16string list;
        for (const Smp_Node* f = first; f != nullptr; f = f->next_sibling()) {
            if (f != first) list += u'\n';
            list += static_cast<const Ifc_File_Node*>(f)->display_name.str();
        }
        zip.write_text_entry("ts_files.txt", UnicodeString(list), false);
    } else if (first != nullptr) {
        std::u16string list = static_cast<const Ifc_File_Node*>(first)->display_name.str();
        if (first->first_child() != nullptr)
            list += u"\n" + static_cast<const Ifc_File_Node*>(first->first_child())->display_name.str();
        zip.write_text_entry("ts_revisions.txt", UnicodeString(list), false);
    }
    if (request.bar != nullptr) request.bar->set_text(message_tsf_add_files);
    const std::vector<Ifc_File_Node*> in_order = records_in_order(files);
    {
        Model_Files_Writer model_files(request, in_order, zip);
        if (request.bar != nullptr) request.bar->set_text(message_tsf_write_cache);
        write_cache_entry(request, zip, [&model_files] { model_files.finish(); });
    }
    Project_Plugin_Entries& plugins = request.plugins != nullptr ? *request.plugins : silent_plugin_entries();
    plugins.save_plugin_entries(zip, request.open_container);
}

void write_project_container_file(const Project_Save_Request& request, const UnicodeString& target) {
    if (request.model == nullptr) throw Exception(shown_text(save_no_model));
    make_unique_entry_names(request.model->files);
    const UnicodeString temp = make_temp_file_beside(target);
    if (temp.is_empty()) throw Exception(shown_text(save_cannot_create_beside, {target}));
    try {
        Zip_Write_File zip(temp, true);
        save_project_container(request, zip);
        zip.close();
    } catch (const std::exception& e) {
        // The zip writer names only its step: the system's reason (a full disk) is said too.
        const int error = errno;
        remove_file(temp);
        if (dynamic_cast<const Exception*>(&e) != nullptr) throw Exception(shown_text(e));
        throw Exception(Text_Reason(save_cannot_write_in_step,
                                    {target, system_error_reason(error), zip_step_reason(e.what())})
                            .shown_text());
    }
    if (!sync_file(temp)) {
        const int error = errno;
        remove_file(temp);
        throw Exception(Text_Reason(save_cannot_write, {target, system_error_reason(error)}).shown_text());
    }
    if (!rename_over(temp, target)) {
        // Kept for the user, whom the message tells where it is: no later start removes it.
        forget_temp_file(temp);
        throw Exception(shown_text(save_cannot_rename, {temp, target}));
    }
    for (Ifc_File_Node* file : records_in_order(request.model->files))
        file->file.container_entry = file->display_name;
}

UnicodeString with_extension(const UnicodeString& path, const char16_t* ext) {
    std::u16string text = path.str();
    const auto slash = text.find_last_of(u"/\\");
    const auto dot = text.find_last_of(u'.');
    if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) text.resize(dot);
    return UnicodeString(text + ext);
}

UnicodeString upper_extension(const UnicodeString& path) {
    const std::u16string& text = path.str();
    const auto slash = text.find_last_of(u"/\\");
    const auto dot = text.find_last_of(u'.');
    if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return UnicodeString();
    std::u16string ext = text.substr(dot);
    for (char16_t& c : ext)
        if (c < 128) c = static_cast<char16_t>(std::towupper(c));
    return UnicodeString(ext);
}
