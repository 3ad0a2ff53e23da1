#include "trees/models_at_exit.h"

#include "trees/ifc_tree.h"

#include "core/strings_pool.h"
#include "model/product/ifc_tree_node.h"
#include "model/registry/ifc_entity_table.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

namespace {

std::atomic<bool> leaving{false};

struct Left_Models {
    std::mutex lock;
    std::vector<Ifc_Tree*> models;
};

// Never destroyed: what it holds lives until the process ends.
Left_Models& left_models() {
    static auto* const left = new Left_Models;
    return *left;
}

} // namespace

Models_Left_At_Program_End::Models_Left_At_Program_End() noexcept {
    leaving.store(true, std::memory_order_relaxed);
}

Models_Left_At_Program_End::~Models_Left_At_Program_End() {
    leaving.store(false, std::memory_order_relaxed);
}

bool models_left_at_program_end() noexcept {
    return leaving.load(std::memory_order_relaxed);
}

void leave_model_to_process_end(std::unique_ptr<Ifc_Tree> model) noexcept {
    if (model == nullptr) return;
    // As the close would: nothing current names the model's tables or pool after it.
    if (current_entity_table == &model->entities) current_entity_table = nullptr;
    if (current_node_table == &model->nodes) current_node_table = nullptr;
    if (current_strings_pool == &model->strings) current_strings_pool = nullptr;
    Left_Models& left = left_models();
    std::lock_guard hold(left.lock);
    try {
        left.models.push_back(model.get());
    } catch (...) {
        return; // no room to note it: the model is freed as by a close
    }
    (void)model.release();
}

std::size_t models_left_to_process_end() noexcept {
    Left_Models& left = left_models();
    std::lock_guard hold(left.lock);
    return left.models.size();
}
