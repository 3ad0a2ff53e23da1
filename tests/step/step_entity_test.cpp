#include "step_test_support.h"

#include "core/strings_pool.h"
#include "step/object_pool.h"
#include "step/step_reader_state.h"

#include <boost/test/unit_test.hpp>

#include <string>
#include <vector>

namespace {

// Reads one small file and keeps its records for the accessor checks.
struct Accessor_Fixture : Step_Read_Fixture {
    Accessor_Fixture() : model_pool(), previous_pool(current_strings_pool) {
        current_strings_pool = &model_pool;
        BOOST_TEST_REQUIRE(
            read_memory(step_file("#1=IFCCARTESIANPOINT((1.5,3,$));\n"
                                  "#2=IFCWALL(IFCLENGTHMEASURE(1.5),3,$,.T.,.F.,IFCBOOLEAN(.T.),'Wall',"
                                  "$,(#1,#99,#2),#1,#99,(1,2.5));\n")) == 0);
        wall = table.by_number(2);
        point = table.by_number(1);
        BOOST_TEST_REQUIRE(wall);
        BOOST_TEST_REQUIRE(point);
    }
    ~Accessor_Fixture() { current_strings_pool = previous_pool; }

    KV::Strings_Pool model_pool;
    KV::Strings_Pool* previous_pool;
    const Step_Entity* wall = nullptr;
    const Step_Entity* point = nullptr;
};

BOOST_FIXTURE_TEST_SUITE(step_entity, Accessor_Fixture)

BOOST_AUTO_TEST_CASE(reals_read_from_reals_integers_and_measures) {
    BOOST_TEST(wall->get_real(0) == 1.5);
    BOOST_TEST(wall->get_real(1) == 3.0);
    BOOST_TEST(wall->get_real(2) == 0.0);
    BOOST_TEST(wall->get_real(99) == 0.0);
    BOOST_TEST(wall->get_abs_real(0) == 1.5);
    BOOST_TEST(!wall->get_optional_real(1).has_value());
    BOOST_TEST(!wall->get_optional_real(0).has_value());
    // Texts, references and lists are no numbers.
    BOOST_TEST(wall->get_real(6) == 0.0);
    BOOST_TEST(wall->get_real(8) == 0.0);
    BOOST_TEST(wall->get_real(9) == 0.0);
}

BOOST_AUTO_TEST_CASE(list_items_read_by_index) {
    BOOST_TEST(point->list_count(0) == 3u);
    BOOST_TEST(point->get_list_real(0, 0) == 1.5);
    BOOST_TEST(point->get_list_real(0, 1) == 3.0);
    BOOST_TEST(point->get_list_real(0, 2) == 0.0);
    BOOST_TEST(point->get_list_real(0, 3) == 0.0);
    BOOST_TEST(wall->get_list_real(11, 1) == 2.5);
    // A parameter that is no list is its own item 0.
    BOOST_TEST(wall->list_item(1, 0) == step_param_at(wall->params, 1));
    BOOST_TEST(wall->list_count(0) == 0u);
    BOOST_TEST(wall->list_item(11, 2) == nullptr);
}

BOOST_AUTO_TEST_CASE(booleans_and_enumerations) {
    BOOST_TEST(wall->get_boolean(3) == 1);
    BOOST_TEST(wall->get_boolean(4) == 0);
    BOOST_TEST(!wall->get_optional_boolean(3).has_value());
    BOOST_TEST(wall->get_optional_boolean(5).value() == true);
    BOOST_TEST(wall->get_enum(3) == 1);
    BOOST_TEST(wall->get_enum(1) == -1);
    BOOST_TEST(wall->get_optional_enum(4).value() == 0);
    BOOST_TEST(!wall->get_optional_enum(1).has_value());
    BOOST_TEST(wall->get_integer(1) == 3);
    BOOST_TEST(wall->get_optional_integer(1).value() == 3);
    BOOST_TEST(!wall->get_optional_integer(0).has_value());
}

BOOST_AUTO_TEST_CASE(strings_are_interned_in_the_model_pool) {
    const char16_t* name = wall->get_string(6);
    BOOST_TEST(UnicodeString(name) == UnicodeString(u"Wall"));
    BOOST_TEST(model_pool.contains_pointer(name));
    BOOST_TEST((name != wall->get_string_ptr(6)));
    BOOST_TEST(wall->get_ansi_string(6) == "Wall");
    // Unset, missing and non-text parameters give the shared empty text.
    BOOST_TEST((wall->get_string(2) == KV::Strings_Pool::empty_text()));
    BOOST_TEST((wall->get_string(99) == KV::Strings_Pool::empty_text()));
    BOOST_TEST((wall->get_string(3) == KV::Strings_Pool::empty_text()));
    BOOST_TEST((wall->get_string_ptr(3) == nullptr));
    BOOST_TEST(wall->get_ansi_string(1).empty());
}

BOOST_AUTO_TEST_CASE(references_resolve_through_the_record_table) {
    BOOST_TEST(wall->get_referenced_record(9) == point);
    BOOST_TEST(wall->get_list_referenced_record(8, 0) == point);
    BOOST_TEST(wall->get_list_referenced_record(8, 2) == wall);
    // #99 has an id but no record of its own.
    BOOST_TEST(wall->get_list_reference_id(8, 1) != 0);
    BOOST_TEST(wall->get_list_referenced_record(8, 1) == nullptr);
    BOOST_TEST(wall->get_referenced_record(10) == nullptr);
    BOOST_TEST(wall->get_referenced_record(1) == nullptr);
    BOOST_TEST(wall->get_reference_id(1) == 0);
    BOOST_TEST(wall->get_referenced_record(99) == nullptr);
}

// A list of references alone is held as bare ids: its ids read by index as its items give them.
BOOST_AUTO_TEST_CASE(list_reference_ids_read_as_the_items_give_them) {
    BOOST_TEST_REQUIRE(step_param_at(wall->params, 8)->list_number_bytes() != nullptr);
    for (uint32_t j = 0; j < 3; ++j) {
        const Step_Param* item = wall->list_item(8, j);
        BOOST_TEST_REQUIRE(item != nullptr);
        BOOST_TEST(item->tag == param_reference);
        const int32_t id = item->payload.integer;
        BOOST_TEST(wall->get_list_reference_id(8, j) == id, "item " << j);
    }
    BOOST_TEST(wall->get_list_reference_id(8, 0) == wall->get_reference_id(9));
    // Past the end, a list of numbers, a parameter past the record's: no id.
    BOOST_TEST(wall->get_list_reference_id(8, 3) == 0);
    BOOST_TEST(wall->get_list_reference_id(8, 0xFFFFFFFFu) == 0);
    BOOST_TEST(wall->get_list_reference_id(11, 0) == 0);
    BOOST_TEST(wall->get_list_reference_id(99, 0) == 0);
    // A reference that is no list is its own item 0, a text none.
    BOOST_TEST(wall->get_list_reference_id(9, 0) == wall->get_reference_id(9));
    BOOST_TEST(wall->get_list_reference_id(6, 0) == 0);
}

BOOST_AUTO_TEST_CASE(lines_join_with_a_feed_between_texts) {
    const char16_t* parts[] = {u"", u"a", nullptr, u"b"};
    const char16_t* joined = join_lines_pooled(parts);
    BOOST_TEST(UnicodeString(joined) == UnicodeString(u"a\n\nb"));
    BOOST_TEST(model_pool.contains_pointer(joined));
    BOOST_TEST((join_lines_pooled({}) == KV::Strings_Pool::empty_text()));
}

BOOST_AUTO_TEST_SUITE_END()

struct Counted {
    static int alive;
    Counted() { ++alive; }
    ~Counted() { --alive; }
    char pad[3];
};
int Counted::alive = 0;

BOOST_AUTO_TEST_SUITE(object_pool)

BOOST_AUTO_TEST_CASE(reset_ends_every_object_of_every_chunk) {
    KV::ObjectPool<Counted, 4> pool;
    for (int i = 0; i < 10; ++i)
        new (pool.allocate()) Counted;
    BOOST_TEST(Counted::alive == 10);
    BOOST_TEST(pool.size() == 10u);
    pool.reset();
    BOOST_TEST(Counted::alive == 0);
    BOOST_TEST(pool.size() == 0u);
    Counted* a = new (pool.allocate()) Counted;
    Counted* b = new (pool.allocate()) Counted;
    BOOST_TEST(b == a + 1);
}

BOOST_AUTO_TEST_CASE(a_chunk_made_ahead_is_taken_once_the_current_one_is_full) {
    using Pool = KV::ObjectPool<Counted, 4>;
    // Kept blocks would be taken before any chunk is made ahead.
    std::vector<void*> kept;
    while (void* block = take_spare_block())
        kept.push_back(block);
    {
        Pool pool;
        BOOST_TEST(!pool.claim_next()); // no chunk yet: the first is made when it is needed
        Counted* first = new (pool.allocate()) Counted;
        BOOST_TEST(!pool.claim_next()); // three of four left
        new (pool.allocate()) Counted;
        BOOST_TEST_REQUIRE(pool.claim_next()); // half handed out
        BOOST_TEST(!pool.claim_next());        // one claim at a time
        bool large = false;
        void* block = Pool::make_next_block(large);
        BOOST_TEST_REQUIRE(block != nullptr);
        pool.set_next(block, large);
        BOOST_TEST(!pool.claim_next()); // made already
        new (pool.allocate()) Counted;
        Counted* last = new (pool.allocate()) Counted;
        BOOST_TEST(last == first + 3); // the current chunk first
        auto* from_next = reinterpret_cast<unsigned char*>(new (pool.allocate()) Counted);
        auto* bytes = static_cast<unsigned char*>(block);
        BOOST_TEST((from_next > bytes && from_next < bytes + 4096)); // then the one made ahead
        BOOST_TEST(pool.size() == 5u);
        BOOST_TEST(Counted::alive == 5);

        new (pool.allocate()) Counted;
        BOOST_TEST_REQUIRE(pool.claim_next());
        block = Pool::make_next_block(large);
        BOOST_TEST_REQUIRE(block != nullptr);
        pool.set_next(block, large);
        pool.discard_unused_end();     // gives back the chunk that no object took
        BOOST_TEST(pool.claim_next()); // so another may be made
        pool.set_next(nullptr, false); // none made: the next chunk is made when it is needed
        for (int i = 0; i < 5; ++i)
            new (pool.allocate()) Counted;
        BOOST_TEST(pool.size() == 11u);
        pool.reset();
        BOOST_TEST(Counted::alive == 0);
    }
    for (void* block : kept)
        keep_spare_blocks(block, spare_block_bytes);
}

BOOST_AUTO_TEST_SUITE_END()

} // namespace
