// The step after which the crease searches' heaps give back their free pages: an eighth of the
// process, so that a large model's searches, which grow it by the creases they keep, seldom take
// one, and 512 KiB at least, the openings' step, for a small model's.
#include "trees/detail/geometry_build_stages.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cstddef>
#include <ostream>

namespace bdata = boost::unit_test::data;
using geometry_build_detail::edge_heap_growth_step;
using geometry_build_detail::heap_growth_step_bytes;

namespace {

constexpr std::size_t kib = 1024;
constexpr std::size_t mib = 1024 * kib;

struct Step_Row {
    std::size_t resident;
    std::size_t step;
};

std::ostream& operator<<(std::ostream& out, const Step_Row& row) {
    return out << "resident " << row.resident << " step " << row.step;
}

const Step_Row step_rows[] = {
    {0, 512 * kib},               // the size not known
    {1 * mib, 512 * kib},         // a fresh process
    {4 * mib, 512 * kib},         // an eighth is the least step
    {4 * mib + 8, 512 * kib + 1}, // and above it the eighth
    {15 * mib, 15 * mib / 8},     // SampleHouse4 at its item edges
    {38 * mib, 38 * mib / 8},     // the furniture export at its item edges
};

} // namespace

BOOST_AUTO_TEST_SUITE(heap_growth_steps)

BOOST_DATA_TEST_CASE(the_crease_searches_step_is_an_eighth_of_the_process_and_the_openings_step_at_least,
                     bdata::make(step_rows), row) {
    BOOST_TEST(heap_growth_step_bytes == 512 * kib);
    BOOST_TEST(edge_heap_growth_step(row.resident) == row.step);
}

BOOST_AUTO_TEST_SUITE_END()
