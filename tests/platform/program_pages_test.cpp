// The program's pages that are never written given back: only those, and the program runs on
// after it as before, on this thread and on others running beside the give-back.
#include "platform/program_pages.h"

#include <boost/test/unit_test.hpp>

#include <link.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

namespace program_pages_test {

struct Stretch {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
};

void note_stretch(void* context, const void* begin, std::size_t bytes) noexcept {
    auto* stretches = static_cast<std::vector<Stretch>*>(context);
    const auto at = reinterpret_cast<std::uintptr_t>(begin);
    try {
        stretches->push_back({at, at + bytes});
    } catch (...) {
    }
}

bool given_back(const std::vector<Stretch>& stretches, const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    return std::any_of(stretches.begin(), stretches.end(),
                       [at](const Stretch& s) { return at >= s.begin && at < s.end; });
}

// Data of every kind the program writes, set before the give-back and read after it.
int written_global = 1;
int zeroed_global;
const char* const pointer_to_text = "a text of the program's read-only data";
thread_local int written_per_thread = 3;

int __attribute__((noinline)) sum_of_squares(int n) {
    int sum = 0;
    for (int i = 1; i <= n; ++i)
        sum += i * i;
    return sum;
}

// The first byte of the code of each library the program has loaded (every object the loader
// lists after the program itself).
int note_library_code(dl_phdr_info* info, std::size_t, void* data) {
    static bool program_seen = false;
    auto* code = static_cast<std::vector<std::uintptr_t>*>(data);
    if (!program_seen) {
        program_seen = true;
        return 0;
    }
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_LOAD && (info->dlpi_phdr[i].p_flags & PF_X) != 0 &&
            info->dlpi_phdr[i].p_memsz > 8192)
            code->push_back(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr + 4096);
    return 0;
}

} // namespace program_pages_test

using namespace program_pages_test;

BOOST_AUTO_TEST_SUITE(program_pages)

BOOST_AUTO_TEST_CASE(only_pages_never_written_are_given_back_and_what_was_written_stays) {
    written_global = 41;
    zeroed_global = 42;
    written_per_thread = 43;
    auto heap_block = std::make_unique<int>(44);
    int on_stack = 45;
    std::vector<Stretch> stretches;
    stretches.reserve(4096);
    const std::size_t bytes = give_back_program_pages(note_stretch, &stretches);

    BOOST_TEST(!stretches.empty());
    std::size_t counted = 0;
    for (const Stretch& s : stretches) {
        BOOST_TEST(s.end > s.begin);
        counted += s.end - s.begin;
    }
    BOOST_TEST(bytes == counted);
    // This program's code is among them; its written data, heap and stack are not.
    BOOST_TEST(given_back(stretches, reinterpret_cast<const void*>(&sum_of_squares)));
    BOOST_TEST(!given_back(stretches, &written_global));
    BOOST_TEST(!given_back(stretches, &zeroed_global));
    BOOST_TEST(!given_back(stretches, &pointer_to_text)); // the pointer itself is relocated data
    BOOST_TEST(!given_back(stretches, &written_per_thread));
    BOOST_TEST(!given_back(stretches, heap_block.get()));
    BOOST_TEST(!given_back(stretches, &on_stack));
    // Nor a library's code, which other processes map too.
    std::vector<std::uintptr_t> library_code;
    dl_iterate_phdr(note_library_code, &library_code);
    BOOST_TEST(!library_code.empty());
    for (const std::uintptr_t at : library_code)
        BOOST_TEST(!given_back(stretches, reinterpret_cast<const void*>(at)));

    BOOST_TEST(written_global == 41);
    BOOST_TEST(zeroed_global == 42);
    BOOST_TEST(written_per_thread == 43);
    BOOST_TEST(*heap_block == 44);
    BOOST_TEST(on_stack == 45);
    BOOST_TEST(std::strcmp(pointer_to_text, "a text of the program's read-only data") == 0);
    BOOST_TEST(sum_of_squares(10) == 385);
}

BOOST_AUTO_TEST_CASE(threads_running_beside_the_give_backs_get_their_results) {
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<long> rounds{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            std::vector<int> values(2000);
            while (!stop.load()) {
                std::iota(values.rbegin(), values.rend(), t);
                std::sort(values.begin(), values.end());
                if (values.front() != t || values.back() != t + 1999 || sum_of_squares(100) != 338350)
                    ++wrong;
                ++rounds;
            }
        });
    for (int i = 0; i < 200; ++i)
        BOOST_TEST(give_back_program_pages() > 0);
    // Each thread's rounds, however few the processors: at least one after the give-backs.
    const long before_stop = rounds.load();
    while (rounds.load() < before_stop + 3)
        std::this_thread::yield();
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    BOOST_TEST(wrong.load() == 0);
}

BOOST_AUTO_TEST_SUITE_END()
