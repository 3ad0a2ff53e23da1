/*
 * Checks that a model load fills a record table for its build callback and empties it again,
 * whether the load succeeds, the read fails or the callback throws. Each case runs in a fresh
 * fixture that passes its own table to the loader and records the warnings shown. The last case
 * stores into the table directly, without a load.
 */
#include "trees_test_support.h"
#include "core/ui_services.h"
#include "step/ifc_file.h"
#include "step/step_entity.h"
#include "step/step_reader.h"
#include "step/step_records.h"
#include "trees/model_loading.h"
#include "trees/step_record_store.h"

#include <boost/test/unit_test.hpp>

#include <string>

using trees_test::sample;

namespace {

struct Load_Fixture {
    Load_Fixture() : scope(ui) {}
    std::vector<int> warnings() const {
        std::vector<int> n;
        for (const Ui_Call& c : ui.calls())
            if (c.kind == "show_warning") n.push_back(c.number);
        return n;
    }
    // Must stay above scope: members are built in this order and destroyed in reverse, so the
    // recorder outlives the scope constructed from it.
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    Step_Record_Store table;
};

BOOST_FIXTURE_TEST_SUITE(model_loading, Load_Fixture)

BOOST_AUTO_TEST_CASE(records_exist_while_the_model_is_built_and_are_freed_after) {
    Ifc_File file;
    file.path = UnicodeString::from_utf8(sample("opensourceBIM-TestFiles/compare_by_name_rev_1.ifc"));
    std::size_t seen = 0;
    int result = load_model_file(file, table, [&] {
        // The count is one past the highest stored id, and ids may have gaps, so only non-null
        // slots are added up.
        for (uint32_t id = 1; id < table.count(); ++id)
            seen += table.at(id) != nullptr;
        BOOST_TEST(step_record_table == &table);
    });
    BOOST_TEST(result == 0);
    BOOST_TEST(seen > 100u);
    BOOST_TEST(table.count() == 0u);
    BOOST_TEST(step_record_pool().size() == 0u);
    BOOST_TEST(step_record_table == nullptr);
    BOOST_TEST(warnings().empty());
}

BOOST_AUTO_TEST_CASE(failed_read_shows_message_17_and_builds_nothing) {
    Ifc_File file;
    file.path = UnicodeString::from_utf8(sample("IfcOpenShell-step-file-parser/fail_duplicate_id.ifc"));
    bool built = false;
    BOOST_TEST(load_model_file(file, table, [&] { built = true; }) == step_read_failed);
    BOOST_TEST(!built);
    BOOST_TEST(warnings() == std::vector<int>{17});
    BOOST_TEST(table.count() == 0u);
    BOOST_TEST(step_record_pool().size() == 0u);
}

BOOST_AUTO_TEST_CASE(records_are_freed_when_the_build_throws) {
    std::string text =
        "ISO-10303-21;\nHEADER;\nFILE_SCHEMA(('IFC2X3'));\nENDSEC;\nDATA;\n#1=IFCWALL($);\nENDSEC;\n";
    Ifc_File file;
    file.path = u"memory.ifc";
    // The exception has to reach the caller with its type kept, and the records must be gone by
    // then.
    BOOST_CHECK_THROW(
        load_model_file(
            file, table, [] { throw std::runtime_error("build failed"); }, text.data(), text.size()),
        std::runtime_error);
    BOOST_TEST(step_record_pool().size() == 0u);
    BOOST_TEST(table.count() == 0u);
}

BOOST_AUTO_TEST_CASE(table_grows_by_its_step_and_reports_taken_slots) {
    Step_Entity a, b;
    BOOST_TEST(!table.store(5, &a));
    BOOST_TEST(table.count() == 6u);
    BOOST_TEST(table.capacity() >= Step_Record_Store::grow_step);
    // True means the slot was taken; the new pointer still replaces the old one.
    BOOST_TEST(table.store(5, &b));
    BOOST_TEST((table.at(5) == &b));
    BOOST_TEST((table.at(4) == nullptr));
    BOOST_TEST((table.at(1000000) == nullptr));
    // One store can jump far past the end: the count goes from 6 to 200001.
    BOOST_TEST(!table.store(200000, &a));
    BOOST_TEST(table.count() == 200001u);
    table.release();
    BOOST_TEST(table.count() == 0u);
}

BOOST_AUTO_TEST_SUITE_END()

} // namespace
