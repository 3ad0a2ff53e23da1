// The records of the plug-in interface as a C compiler and as the viewer's C++ compiler lay
// them out: a plug-in in C writes and reads every field at the offsets the viewer uses.
#include "record_fields.h"

#include <boost/test/unit_test.hpp>

#include <cstddef>
#include <cstring>
#include <set>
#include <string>

namespace {

#define TESSALINE_CPP_FIELD(T, F) {#T, #F, sizeof(T), alignof(T), offsetof(T, F), sizeof(T::F)},
const tessaline_field_layout cpp_record_fields[] = {TESSALINE_RECORD_FIELDS(TESSALINE_CPP_FIELD)};
#undef TESSALINE_CPP_FIELD

std::string layout_text(const tessaline_field_layout& f) {
    return std::string(f.record) + "." + f.field + ": record " + std::to_string(f.record_size) +
           " bytes aligned " + std::to_string(f.record_align) + ", field at " + std::to_string(f.offset) +
           ", " + std::to_string(f.size) + " bytes";
}

} // namespace

BOOST_AUTO_TEST_SUITE(record_fields)

BOOST_AUTO_TEST_CASE(every_record_field_lies_where_c_and_cpp_both_put_it) {
    const std::size_t count = sizeof cpp_record_fields / sizeof cpp_record_fields[0];
    BOOST_TEST_REQUIRE(c_record_field_count == count);
    std::set<std::string> records;
    for (std::size_t i = 0; i < count; ++i) {
        const tessaline_field_layout& c = c_record_fields[i];
        const tessaline_field_layout& cpp = cpp_record_fields[i];
        BOOST_TEST_REQUIRE(std::strcmp(c.field, cpp.field) == 0);
        BOOST_TEST(layout_text(c) == layout_text(cpp));
        records.insert(cpp.record);
    }
    // Every record of plugin_entry.h, host_api.h, host_api_geometry.h and host_api_ui.h.
    BOOST_TEST(records.size() >= 56u);
}

// The listed fields of a record lie in it, each past the one before: an entry out of the
// header's order, or a field missed between two, shows here.
BOOST_AUTO_TEST_CASE(the_listed_fields_of_each_record_lie_in_it_in_order) {
    const std::size_t count = sizeof cpp_record_fields / sizeof cpp_record_fields[0];
    BOOST_TEST_REQUIRE(count > 0u);
    for (std::size_t i = 0; i < count; ++i) {
        const tessaline_field_layout& f = cpp_record_fields[i];
        BOOST_TEST(f.offset + f.size <= f.record_size, layout_text(f));
        if (i > 0 && std::strcmp(cpp_record_fields[i - 1].record, f.record) == 0) {
            const tessaline_field_layout& before = cpp_record_fields[i - 1];
            BOOST_TEST(before.offset + before.size <= f.offset, layout_text(before)
                                                                    << " / " << layout_text(f));
        }
    }
}

BOOST_AUTO_TEST_SUITE_END()
