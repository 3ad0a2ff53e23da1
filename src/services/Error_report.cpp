#include "services/Error_report.h"

#include "core/strings_pool.h"
#include "platform/fatal_signals.h"

namespace {

constexpr unsigned button_buffer_capacity = 25;
constexpr std::size_t error_strings_chunk_bytes = 2 * 1024 * 1024;

// Built by static initialisation, before anything can record or a fault
// handler read: a handler must never be the first to touch them.
// The texts of the actions, in two pools that take turns: a text goes into the current one, and
// once that holds logged_action_texts_per_pool texts the other is emptied and becomes current.
// Every text added was pushed onto the ring at once, so the ring has been written over whole
// (its capacity is far below a pool's texts) since the emptied pool was last current: nothing
// on the ring points into it. One pool kept every distinct text for the program's life.
KV::Strings_Pool error_strings[2] = {KV::Strings_Pool(error_strings_chunk_bytes),
                                     KV::Strings_Pool(error_strings_chunk_bytes)};
unsigned current_strings = 0;
Button_Buffer the_button_buffer(button_buffer_capacity);
static_assert(button_buffer_capacity < logged_action_texts_per_pool);

KV::Strings_Pool& error_strings_pool() {
    if (error_strings[current_strings].size() >= logged_action_texts_per_pool) {
        current_strings ^= 1u;
        error_strings[current_strings].clear();
    }
    return error_strings[current_strings];
}

} // namespace

Kv_Well_Buffer::Kv_Well_Buffer(unsigned capacity)
    : capacity_(capacity == 0 ? 1 : capacity),
      items_(std::make_unique<std::atomic<const char16_t*>[]>(capacity_)), head_(capacity_ - 1) {}

Kv_Well_Buffer::~Kv_Well_Buffer() = default;

unsigned Kv_Well_Buffer::push(const char16_t* text) {
    const unsigned head = (head_.load(std::memory_order_relaxed) + 1) % capacity_;
    items_[head].store(text, std::memory_order_release);
    head_.store(head, std::memory_order_release);
    const unsigned n = count_.load(std::memory_order_relaxed);
    count_.store(n + 1 < capacity_ ? n + 1 : capacity_, std::memory_order_release);
    return head;
}

const char16_t* Kv_Well_Buffer::pop() {
    const unsigned n = count_.load(std::memory_order_relaxed);
    if (n == 0) return nullptr;
    count_.store(n - 1, std::memory_order_release);
    unsigned head = head_.load(std::memory_order_relaxed);
    const char16_t* text = items_[head].load(std::memory_order_relaxed);
    head_.store(head == 0 ? capacity_ - 1 : head - 1, std::memory_order_release);
    return text;
}

const char16_t* Kv_Well_Buffer::peek(unsigned index) const {
    if (index >= count_.load(std::memory_order_acquire)) return nullptr;
    const unsigned head = head_.load(std::memory_order_acquire) % capacity_;
    return items_[(head + capacity_ - index % capacity_) % capacity_].load(std::memory_order_acquire);
}

Button_Buffer& btn_buffer() {
    return the_button_buffer;
}

void add_button_stack(const char16_t* text) {
    btn_buffer().push(error_strings_pool().add(text, -1));
}

void add_button_stack(const UnicodeString& text) {
    btn_buffer().push(error_strings_pool().add(text));
}

void log_user_action(const char16_t* prefix, const UnicodeString& text) {
    add_button_stack(UnicodeString(prefix != nullptr ? prefix : u"") + text);
}

void append_user_actions(UnicodeString& report) {
    while (btn_buffer().count() > 0) {
        const char16_t* text = btn_buffer().pop();
        if (text != nullptr) report += UnicodeString(text);
        report += u"\r\n";
    }
}

void delete_button_buffer() {
    btn_buffer().forget();
    for (KV::Strings_Pool& pool : error_strings)
        pool.clear();
}

std::size_t logged_action_texts() {
    return error_strings[0].size() + error_strings[1].size();
}

void write_user_actions(int fd) {
    const Button_Buffer& ring = btn_buffer();
    for (unsigned i = 0; i < ring.capacity(); ++i) {
        const char16_t* text = ring.peek(i);
        if (text == nullptr) break;
        signal_safe_write_utf16(fd, text, 1024);
        signal_safe_write(fd, "\n");
    }
}
