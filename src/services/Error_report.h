// The log of the user's last actions that an error report carries: a ring of the
// 25 newest action texts, read back newest first, whose texts live in a pool of
// their own until the main window goes. Recorded on the GUI thread; the crash
// hook reads it from any thread without taking anything from it.
#pragma once

#include "platform/unicode_string.h"

#include <atomic>
#include <cstddef>
#include <memory>

// A fixed ring of text pointers read back last in, first out. It does not own
// the texts. The slots and counters are atomic so that a fault handler on
// another thread may read a consistent enough picture without a lock.
class Kv_Well_Buffer {
public:
    explicit Kv_Well_Buffer(unsigned capacity);
    virtual ~Kv_Well_Buffer();
    Kv_Well_Buffer(const Kv_Well_Buffer&) = delete;
    Kv_Well_Buffer& operator=(const Kv_Well_Buffer&) = delete;

    // Stores text as the newest entry, over the oldest when full; the slot used.
    unsigned push(const char16_t* text);
    // Takes the newest entry away; null when the ring is empty.
    const char16_t* pop();
    unsigned count() const { return count_.load(std::memory_order_acquire); }
    unsigned capacity() const { return capacity_; }
    // The entry index places below the newest (0 the newest); null past the last.
    // Reads only: async-signal-safe.
    const char16_t* peek(unsigned index) const;
    // Forgets every entry without touching the texts.
    void forget() { count_.store(0, std::memory_order_release); }

private:
    const unsigned capacity_;
    std::unique_ptr<std::atomic<const char16_t*>[]> items_;
    std::atomic<unsigned> count_{0};
    std::atomic<unsigned> head_;
};

class Button_Buffer : public Kv_Well_Buffer {
public:
    using Kv_Well_Buffer::Kv_Well_Buffer;
};

// The program's ring of 25.
Button_Buffer& btn_buffer();

// Interns text (null counts as empty) in the log's pool and records it. GUI thread.
void add_button_stack(const char16_t* text);
void add_button_stack(const UnicodeString& text);
// Records prefix followed by text ("open file: " and a path, for instance).
void log_user_action(const char16_t* prefix, const UnicodeString& text);
// Takes every recorded action off the ring, newest first, each followed by CR LF.
void append_user_actions(UnicodeString& report);
// Empties the pool of action texts (the main window's destruction); the ring is
// forgotten first, so nothing can point into the freed texts.
void delete_button_buffer();
// The action texts held for the ring: at most twice logged_action_texts_per_pool, however many
// distinct actions were recorded (a plug-in's refused calls name their handles and counts).
std::size_t logged_action_texts();
constexpr std::size_t logged_action_texts_per_pool = 4096;

// For the crash hook, async-signal-safe from any thread: the recorded actions,
// newest first, one a line, without taking them off the ring.
void write_user_actions(int fd);
