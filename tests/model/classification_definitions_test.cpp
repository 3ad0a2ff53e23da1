// A classification built from a record has its definition files read by the installed reader;
// without one it keeps an empty level definition, and the cache's empty classification reads none.
#include "model_test_support.h"

#include "model/product/ifc_classifications.h"

#include <boost/test/unit_test.hpp>

namespace {

// Keeps a definitions reader installed for one scope. The reader is set through a free function
// and so outlives any model, which is why the destructor puts an empty one back even when a failed
// BOOST_REQUIRE unwinds the test. It clears rather than restores: a guard nested in another would
// leave no reader for the rest of the outer scope.
struct Installed_Reader {
    explicit Installed_Reader(Classification_Definitions_Reader reader) {
        set_classification_definitions_reader(std::move(reader));
    }
    ~Installed_Reader() { set_classification_definitions_reader({}); }
    // A copy's destructor would remove the reader while the first guard still stood.
    Installed_Reader(const Installed_Reader&) = delete;
    Installed_Reader& operator=(const Installed_Reader&) = delete;
};

const char* classification = "#1=IFCCLASSIFICATION('src','2.0','2020-01-01','Uniclass',$,$,$);\n";

} // namespace

BOOST_AUTO_TEST_SUITE(classification_definitions)

BOOST_AUTO_TEST_CASE(the_installed_reader_fills_the_level_definition_of_a_read_classification) {
    int calls = 0;
    // The reader holds calls by reference, so calls is declared before the guard and is destroyed
    // after it.
    Installed_Reader installed([&](Ifc_Classification& c) {
        ++calls;
        BOOST_TEST(UnicodeString(c.Name).to_utf8() == "Uniclass");
        c.level_definition.delimiter = u'_';
        c.level_definition.attributes.push_back({0, 2});
    });
    Model_Fixture model;
    BOOST_REQUIRE(model.load(classification) == 0);
    const auto* read = model.get<Ifc_Classification>(1);
    BOOST_REQUIRE(read != nullptr);
    BOOST_TEST(calls == 1);
    BOOST_TEST((read->level_definition.delimiter == u'_'));
    BOOST_TEST(read->level_definition.attributes.size() == 1u);
    // Default construction reads no record and must not reach the reader, so the count stays at 1.
    Ifc_Classification empty;
    BOOST_TEST(calls == 1);
}

BOOST_AUTO_TEST_CASE(without_a_reader_the_level_definition_stays_empty) {
    // Relies on no reader being left over from another case.
    Model_Fixture model;
    BOOST_REQUIRE(model.load(classification) == 0);
    const auto* read = model.get<Ifc_Classification>(1);
    BOOST_REQUIRE(read != nullptr);
    BOOST_TEST(read->level_definition.type == 0);
    BOOST_TEST((read->level_definition.delimiter == 0));
    BOOST_TEST(read->level_definition.attributes.empty());
    BOOST_TEST(read->definition_items.empty());
}

BOOST_AUTO_TEST_SUITE_END()
