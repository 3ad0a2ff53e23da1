// The computed rows a load holds back until their property nodes are read: a model cache written
// with them held is the cache of the rows made, and a second file merged into a model brings its
// rows along at the model's ids.
#include "project_test_support.h"

#include "core/kv_file.h"
#include "model/core/ifc_roots.h"
#include "model/product/ifc_properties.h"
#include "model/product/ifc_property_sets.h"
#include "model/registry/held_rows.h"
#include "trees/property_filling.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>
#include <string>
#include <vector>

using namespace project_test;
namespace bdata = boost::unit_test::data;

namespace {

// The bytes of the model's cache.
std::string cache_bytes(Ifc_Tree& model) {
    std::string bytes = project_test::model_cache_bytes(model);
    BOOST_TEST_REQUIRE(!bytes.empty());
    return bytes;
}

struct Computed_Rows {
    std::size_t rows = 0;
    std::size_t misplaced = 0; // rows whose id leads the model's table elsewhere
};

// The rows of the computed sets under every object node of the model.
Computed_Rows computed_rows(Ifc_Tree& model) {
    Computed_Rows out;
    for (Smp_Node* n = model.first(); n != nullptr; n = n->next()) {
        const Ifc_Tree_Node* holder = static_cast<Ifc_Tree_Node*>(n)->property_node();
        if (holder == nullptr || holder == n) continue;
        for (const Smp_Node* s = holder->first_child(); s != nullptr; s = s->next_sibling()) {
            const auto* set =
                dynamic_cast<const Ifc_Property_Set*>(static_cast<const Ifc_Tree_Node*>(s)->entity);
            if (set == nullptr || set->kind != computed_set_kind) continue;
            for (const Smp_Node* r = s->first_child(); r != nullptr; r = r->next_sibling()) {
                const Ifc_Node* row = static_cast<const Ifc_Tree_Node*>(r)->entity;
                ++out.rows;
                if (row == nullptr || model.entities.at(row->id) != row) ++out.misplaced;
            }
        }
    }
    return out;
}

std::size_t held_runs(const Ifc_Tree& model) {
    return model.entities.held_rows == nullptr ? 0 : model.entities.held_rows->held_count();
}

const char* const held_samples[] = {"opensourceBIM-TestFiles/ac16_unicode.ifc",
                                    "opensourceBIM-TestFiles/compare_by_name_rev_1.ifc"};

} // namespace

BOOST_AUTO_TEST_SUITE(held_rows_cache)

// Written twice from one model: first with the rows held, then with every row made; a cache
// missing a row, or holding one elsewhere (a merge gives rows ids below their object's), differs.
BOOST_DATA_TEST_CASE(a_cache_written_with_rows_held_is_the_cache_of_the_rows_made, bdata::make(held_samples),
                     path) {
    Ifc_Tree model;
    BOOST_TEST_REQUIRE(load_into(model, {sample(path)}).failed == 0u);
    BOOST_TEST_REQUIRE(held_runs(model) > 0u);
    const std::string held_bytes = cache_bytes(model);
    BOOST_TEST(held_runs(model) == 0u);
    const std::string made_bytes = cache_bytes(model);
    const std::size_t made_rows = computed_rows(model).rows;
    BOOST_TEST(made_rows > 20u);
    BOOST_TEST(held_bytes.size() == made_bytes.size());
    BOOST_TEST((held_bytes == made_bytes));
    Ifc_Tree read;
    BOOST_TEST_REQUIRE(
        read_model_cache_bytes(reinterpret_cast<const uint8_t*>(held_bytes.data()), held_bytes.size(), read)
            .ok);
    const Computed_Rows back = computed_rows(read);
    BOOST_TEST(back.rows == made_rows);
    BOOST_TEST(back.misplaced == 0u);
}

// The second file's rows were still held when it was merged: they come along, each at the id the
// merge gave it in the model's table.
BOOST_AUTO_TEST_CASE(a_merged_file_brings_its_held_rows_at_the_models_ids) {
    std::size_t alone = 0;
    for (const char* path : held_samples) {
        Ifc_Tree model;
        BOOST_TEST_REQUIRE(load_into(model, {sample(path)}).failed == 0u);
        alone += computed_rows(model).rows;
    }
    Ifc_Tree merged;
    BOOST_TEST_REQUIRE(load_into(merged, {sample(held_samples[0]), sample(held_samples[1])}).failed == 0u);
    BOOST_TEST(held_runs(merged) > 0u); // moved with the merges, not made by them
    const Computed_Rows together = computed_rows(merged);
    BOOST_TEST(together.rows == alone);
    BOOST_TEST(together.misplaced == 0u);
    BOOST_TEST(held_runs(merged) == 0u);
}

BOOST_AUTO_TEST_SUITE_END()
