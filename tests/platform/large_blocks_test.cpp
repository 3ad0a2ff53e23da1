// Backing pages ahead: whatever range is asked for, and while another thread writes the block,
// every byte keeps what it held and fresh ones still read zero.
#include "platform/large_blocks.h"

#include <boost/test/unit_test.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

namespace large_blocks_test {

constexpr std::size_t page = 4096;

unsigned char pattern(std::size_t i) {
    return static_cast<unsigned char>(i * 7 + 1);
}

} // namespace large_blocks_test

BOOST_AUTO_TEST_SUITE(large_blocks)

BOOST_AUTO_TEST_CASE(populated_pages_keep_their_bytes) {
    using namespace large_blocks_test;
    constexpr std::size_t bytes = 64 * page;
    struct Case {
        std::size_t from;
        std::size_t length;
    };
    // Whole pages, a range starting and ending inside pages, less than a page, nothing.
    const Case cases[] = {{0, bytes}, {page / 2, 10 * page + 100}, {3 * page + 5, page - 10}, {page, 0}};
    for (const Case& c : cases) {
        BOOST_TEST_CONTEXT("from " << c.from << ", " << c.length << " bytes") {
            auto* block = static_cast<unsigned char*>(allocate_large_block(bytes));
            const std::unique_ptr<unsigned char, void (*)(unsigned char*)> owner(
                block, [](unsigned char* b) { free_large_block(b, bytes); });
            // Every other page written, the rest never touched.
            for (std::size_t i = 0; i < bytes; ++i)
                if ((i / page) % 2 == 0) block[i] = pattern(i);
            populate_block_pages(block + c.from, c.length);
            std::size_t wrong = 0;
            for (std::size_t i = 0; i < bytes; ++i)
                wrong += block[i] != ((i / page) % 2 == 0 ? pattern(i) : 0);
            BOOST_TEST(wrong == 0u);
        }
    }
    populate_block_pages(nullptr, bytes);
}

BOOST_AUTO_TEST_CASE(pages_populated_while_another_thread_writes) {
    using namespace large_blocks_test;
    constexpr std::size_t bytes = 256 * page;
    auto* block = static_cast<unsigned char*>(allocate_large_block(bytes));
    const std::unique_ptr<unsigned char, void (*)(unsigned char*)> owner(
        block, [](unsigned char* b) { free_large_block(b, bytes); });
    std::thread writer([block] {
        for (std::size_t i = 0; i < bytes; ++i)
            block[i] = pattern(i);
    });
    populate_block_pages(block, bytes);
    writer.join();
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        wrong += block[i] != pattern(i);
    BOOST_TEST(wrong == 0u);
}

BOOST_AUTO_TEST_SUITE_END()
