#include "trees/model_loading.h"

#include "core/ui_services.h"
#include "model/geometry/ifc_materials_ifc4.h"
#include "step/coordinate_prepass.h"
#include "step/ifc_file.h"
#include "step/step_reader.h"
#include "step/step_reader_state.h"
#include "trees/step_record_store.h"

namespace {

constexpr int message_invalid_file = 17;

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
    if (result == step_read_failed)
        show_warning(message_invalid_file, file.path, step_error_text());
    else if (result == step_read_ok && build_model)
        build_model();
    return result;
}
