#include "step/step_reader_state.h"

#include <mutex>

std::atomic<int> step_error_code{0};
std::atomic<bool> first_project_pending{false};
UnicodeString reading_file_path;
int current_schema = 0;
int step_code_page = 28591;

namespace {
std::mutex error_text_lock;
UnicodeString error_text;
std::atomic<bool> error_shown{false};
} // namespace

UnicodeString step_error_text() {
    std::lock_guard<std::mutex> guard(error_text_lock);
    return error_text;
}

void set_step_error_text_if_empty(const UnicodeString& text) {
    std::lock_guard<std::mutex> guard(error_text_lock);
    if (error_text.is_empty()) error_text = text;
}

void append_step_error_text(const UnicodeString& text) {
    std::lock_guard<std::mutex> guard(error_text_lock);
    error_text += text;
}

void clear_step_error_text() {
    std::lock_guard<std::mutex> guard(error_text_lock);
    error_text.clear();
    error_shown = false;
}

void mark_step_error_shown() {
    error_shown = true;
}

bool step_error_shown() {
    return error_shown;
}
