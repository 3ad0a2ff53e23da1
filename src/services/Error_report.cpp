#include "services/Error_report.h"

#include "core/strings_pool.h"
#include "platform/fatal_signals.h"

namespace {

constexpr unsigned button_buffer_capacity = 25;
constexpr std::size_t error_strings_chunk_bytes = 2 * 1024 * 1024;

// Built by static initialisation, before anything can record or a fault
// handler read: a handler must never be the first to touch them.
KV::Strings_Pool error_strings(error_strings_chunk_bytes);
Button_Buffer the_button_buffer(button_buffer_capacity);

KV::Strings_Pool& error_strings_pool() {
    return error_strings;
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
    error_strings_pool().clear();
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
