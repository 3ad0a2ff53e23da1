#include "trees/model_loading.h"

#include "core/Localization.h"
#include "core/message_format.h"
#include "core/ui_services.h"
#include "core/zip_file.h"
#include "model/geometry/ifc_materials_ifc4.h"
#include "step/coordinate_prepass.h"
#include "step/ifc_buffered_file.h"
#include "step/ifc_file.h"
#include "step/step_reader.h"
#include "step/step_reader_state.h"
#include "trees/step_record_store.h"

#include <cctype>
#include <string>

namespace {

// Frees the records and unhooks the table however the load ends.
class Records_Guard {
public:
    explicit Records_Guard(Step_Record_Store& table) : previous_(step_record_table) {
        step_record_table = &table;
    }
    ~Records_Guard() {
        free_step_records();
        step_record_table = previous_;
    }
    Records_Guard(const Records_Guard&) = delete;
    Records_Guard& operator=(const Records_Guard&) = delete;

private:
    Step_Record_Table* previous_;
};

} // namespace

int load_model_file(Ifc_File& file, Step_Record_Store& table, const std::function<void()>& build_model,
                    const void* block, std::size_t size) {
    // Each file starts from no map offset; its own map conversions set it.
    map_offset = OpenGL::Vector3d(0, 0, 0);
    Coordinate_Offset offset = find_coordinate_offset(file.path);
    file.coordinate_offset = {offset.x, offset.y, offset.z};
    Records_Guard guard(table);
    int result = read_step_file(file, block, size);
    // A stop pressed by the user is no fault of the file: it is reported as the cancel it is.
    if (result == step_read_failed && !step_error_shown()) {
        // A file read from its path that is gone or empty says so, not that it is invalid.
        if (block == nullptr && show_missing_or_empty_file(file.path, true)) return result;
        // The reader's texts end their lines; the message quotes the reason and ends it itself.
        UnicodeString reason = step_error_text().trim_right();
        if (reason.is_empty()) reason = loader_text("txt_file_cannot_be_read", "the file cannot be read");
        show_warning(message_invalid_file, file.path, reason);
    } else if (result == step_read_ok && build_model)
        build_model();
    return result;
}

UnicodeString loader_text(const char* key, const char* fallback) {
    if (program_texts.contains(key)) return program_texts.get(key);
    return UnicodeString::from_utf8(fallback);
}

namespace {

bool ends_with_ifc(const std::string& name) {
    if (name.size() < 4) return false;
    const std::string ext = name.substr(name.size() - 4);
    return ext[0] == '.' && std::toupper(static_cast<unsigned char>(ext[1])) == 'I' &&
           std::toupper(static_cast<unsigned char>(ext[2])) == 'F' &&
           std::toupper(static_cast<unsigned char>(ext[3])) == 'C';
}

bool is_zipped_model(const UnicodeString& path) {
    const std::u16string& text = path.str();
    const std::size_t dot = text.find_last_of(u'.');
    if (dot == std::u16string::npos) return false;
    return UnicodeString(text.substr(dot)).upper_case() == UnicodeString(u".IFCZIP");
}

} // namespace

void report_unread_zip_entries(const Ifc_File& file) {
    if (!is_zipped_model(file.path)) return;
    Zip_File zip(file.path);
    if (!zip.is_open() || !zip.first_entry()) return;
    std::string first;
    int models = 0;
    do {
        if (!ends_with_ifc(std::string(zip.entry_name_bytes()))) continue;
        if (models++ == 0) first = zip.entry_name();
    } while (zip.next_entry());
    if (models < 2) return;
    // The reader reads the first IFC entry that holds bytes (Ifc_Buffered_File::open_zipped): an
    // empty one before it is not the one read, and the user learns which was.
    if (choose_zipped_model_entry(zip) != Zipped_Model_Entry::chosen) return;
    const std::string read = zip.entry_name();
    const bool read_first = read == first;
    const char* const english =
        read_first ? "The archive \"%s\" holds %d IFC files; only the first of them, \"%s\", was read."
                   : "The archive \"%s\" holds %d IFC files; only \"%s\", the first of them that holds data, "
                     "was read.";
    const char* const key =
        read_first ? "txt_zip_several_ifc_entries" : "txt_zip_several_ifc_entries_first_with_data";
    const UnicodeString text =
        format_message(translated_format(loader_text(key, english), UnicodeString::from_utf8(english)),
                       {file.path, models, UnicodeString::from_utf8(read)});
    ui_services().show_error_box(text, loader_text("warning.warning", "Warning"));
}
