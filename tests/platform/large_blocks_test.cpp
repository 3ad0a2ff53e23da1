// Large blocks backed ahead: the pages of the bytes asked for are backed, not the rest of the large
// pages the block is mapped in.
#include "platform/large_blocks.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <ostream>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace large_blocks_test {

// The resident pages of [from, from + bytes) (from at a page's start); -1 when the system cannot tell.
long resident_pages(const void* from, std::size_t bytes) {
    if (bytes == 0) return 0;
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((bytes + page - 1) / page);
    if (mincore(const_cast<void*>(from), bytes, resident.data()) != 0) return -1;
    long count = 0;
    for (unsigned char r : resident)
        count += r & 1;
    return count;
}

struct Populate_Row {
    const char* what;
    std::size_t mapped;
    std::size_t asked;
};
std::ostream& operator<<(std::ostream& out, const Populate_Row& row) {
    return out << row.what;
}

constexpr std::size_t mib = std::size_t{1} << 20;
const Populate_Row populate_rows[] = {
    {"half a large page (the string pool's index of 1 MiB)", 2 * mib, mib},
    {"a byte into a page", 2 * mib, mib + 1},
    {"one large page and a half", 4 * mib, 3 * mib},
    {"the whole block", 2 * mib, 2 * mib},
};

} // namespace large_blocks_test

using namespace large_blocks_test;

BOOST_AUTO_TEST_SUITE(large_blocks)

BOOST_DATA_TEST_CASE(a_block_backed_ahead_holds_the_pages_of_the_bytes_asked_for_and_no_more,
                     bdata::make(populate_rows), row) {
    void* const block = allocate_large_block(row.mapped);
    // Small pages whatever the system's default: a large page is always backed whole.
    madvise(block, row.mapped, MADV_NOHUGEPAGE);
    populate_large_block(block, row.asked);
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t asked_bytes = (row.asked + page - 1) / page * page;
    const long asked = resident_pages(block, asked_bytes);
    const long beyond =
        resident_pages(static_cast<const char*>(block) + asked_bytes, row.mapped - asked_bytes);
    free_large_block(block, row.mapped);
    // Where the system cannot back pages ahead, none are.
    BOOST_TEST((asked == 0 || asked == static_cast<long>(asked_bytes / page)));
    BOOST_TEST(beyond == 0);
}

BOOST_AUTO_TEST_SUITE_END()
