/*
 * Keeps a nesting depth for each model and a process-wide count of models under construction;
 * commands queued meanwhile run, oldest first, once the depth is back at zero.
 */
#include "trees/model_build_state.h"

#include "core/text_reason.h"
#include "core/ui_services.h"
#include "platform/unicode_string.h"

#include <atomic>
#include <exception>
#include <utility>

namespace {

std::atomic<int> models_being_built{0};

} // namespace

bool model_is_being_built() {
    return models_being_built.load() > 0;
}

Model_Build_State::~Model_Build_State() {
    // However deep the nesting, a model counts once: at depth 2 it still gives back 1.
    if (depth_ > 0) models_being_built -= 1;
}

bool Model_Build_State::run_or_wait(Command command) {
    if (!command) return false;
    if (being_built()) {
        waiting_.push_back(std::move(command));
        return false;
    }
    command();
    return true;
}

bool Model_Build_State::run_or_refuse(const Command& command) {
    if (being_built() || !command) return false;
    command();
    return true;
}

void Model_Build_State::begin() {
    if (depth_++ == 0) models_being_built += 1;
}

void Model_Build_State::end() {
    if (depth_ == 0) return;
    if (--depth_ > 0) return;
    // Lowered before the queue runs, so the commands find neither this model nor the process count
    // still marked by this build.
    models_being_built -= 1;
    run_waiting();
}

void Model_Build_State::run_waiting() {
    // A waiting command may load a file itself: the commands it makes wait run after it, from
    // this loop, not from the inner scope's end.
    if (running_waiting_) return;
    running_waiting_ = true;
    while (!being_built() && !waiting_.empty()) {
        // Taken off the queue before it runs, as the command may append others to it.
        Command command = std::move(waiting_.front());
        waiting_.pop_front();
        try {
            command();
        } catch (const std::exception& e) {
            ui_services().show_error_box(shown_text(e), UnicodeString::ascii("Tessaline"));
        }
    }
    running_waiting_ = false;
}
