// Fuzz target: a whole model from bytes through the loader, as a user's file goes: the read, the
// entities, the spatial tree, its several-parents resolution and the geometry. Large inputs are
// left to the reader's own target; a load that runs too long is stopped through the load's cancel,
// so that a slow input shows as a timeout of this harness only when the cancel cannot stop it.
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"

#include "core/ui_services.h"
#include "step/ifc_file.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr std::size_t largest_input = 64 * 1024;
constexpr auto time_per_input = std::chrono::seconds(2);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > largest_input) return 0;
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    const auto deadline = std::chrono::steady_clock::now() + time_per_input;
    Model_Load_Options options;
    options.cancelled = [deadline] { return std::chrono::steady_clock::now() > deadline; };
    std::vector<uint8_t> copy(data, data + size);
    Ifc_Tree tree;
    Ifc_File file;
    file.path = u"fuzz.ifc";
    load_model(tree, file, options, nullptr, copy.data(), copy.size());
    return 0;
}
