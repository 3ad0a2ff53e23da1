/*
 * Tests what an entity gets from the base class Ifc_Node: its bytes in the model cache and its
 * place in an entity table. Cache bytes come in blocks led by a four-byte size, so the tests look
 * at exact offsets and also read the bytes back into a fresh object. Writing to a file takes two
 * steps, first filling a buffer and then putting it out as a record, and the visited flag goes
 * with an entity being written once. The table tests cover registering, renumbering and growth.
 */
#include "model_test_support.h"

#include "model/core/ifc_placements.h"
#include "model/core/ifc_units.h"

#include "core/kv_file.h"
#include "step/step_id_map.h"

#include <boost/test/unit_test.hpp>

#include <filesystem>

namespace {

// A memory-image cache file of the test's own, deleted when closed.
struct Memory_Cache_File {
    // The object's address in the name keeps two files of this process apart while both are open.
    Memory_Cache_File() {
        const auto path = std::filesystem::temp_directory_path() /
                          ("tessaline_model_cache_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        handle = kvfh_open(UnicodeString::from_utf8(path.string()), kvfh_mode_empty_image,
                           kvfl_read_write | kvfl_create | kvfl_truncate_flag | kvfl_temporary);
    }
    ~Memory_Cache_File() { kvfh_close(handle); }
    std::vector<uint8_t> bytes() const {
        const uint32_t n = kvfh_size(handle);
        const uint8_t* data = kvfh_data_at(handle, 0);
        return data == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(data, data + n);
    }
    int handle = -1;
};

// Puts the value together lowest byte first, whatever the machine's byte order. The top byte is
// made unsigned before the shift, as 0x80 << 24 does not fit an int. Four bytes must exist from at
// on.
uint32_t le32(const std::vector<uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

} // namespace

BOOST_AUTO_TEST_SUITE(entity_root)

BOOST_AUTO_TEST_CASE(empty_entity_has_id_and_type_code_zero_and_neutral_operations) {
    Ifc_Node node;
    BOOST_TEST(node.id == 0);
    BOOST_TEST(node.type_code == 0);
    BOOST_TEST(!node.visited);
    BOOST_TEST((node.get_name() == nullptr));
    BOOST_TEST(node.get_length() == 0);
    Ifc_Item_Map map;
    BOOST_TEST(node.update_item_map(3, map));
    BOOST_TEST(node.as_geometric_item() == nullptr);
}

BOOST_AUTO_TEST_CASE(root_block_is_the_step_id_in_four_bytes) {
    Ifc_Node node;
    // Four different bytes, so a wrong byte order would show.
    node.id = 0x01020304;
    const std::vector<uint8_t> bytes = cache_bytes(node);
    BOOST_TEST(bytes.size() == 8u);
    BOOST_TEST(le32(bytes, 0) == 4u);
    BOOST_TEST(le32(bytes, 4) == 0x01020304u);
    Ifc_Node back;
    read_cache_bytes(back, bytes);
    BOOST_TEST(back.id == 0x01020304);
}

BOOST_AUTO_TEST_CASE(cache_record_is_tag_type_code_size_and_blocks_written_once) {
    Memory_Cache_File file;
    BOOST_REQUIRE(file.handle >= 0);
    Ifc_Node node;
    node.id = 7;
    node.type_code = 420;
    KvBuff record;
    KvBuff scratch;
    node.write_cache(record, scratch, file.handle);
    node.write_cache_record(file.handle, record);
    // The first call has set visited, so this one adds nothing and the size below is that of one
    // record.
    node.write_cache_record(file.handle, record);
    const std::vector<uint8_t> bytes = file.bytes();
    // Tag, type code, record size and an 8-byte record make 17 bytes. The record starts at offset
    // 9 with its block size, which puts the id at 13.
    BOOST_REQUIRE(bytes.size() == 1u + 4 + 4 + 8);
    BOOST_TEST(bytes[0] == 5);
    BOOST_TEST(le32(bytes, 1) == 420u);
    BOOST_TEST(le32(bytes, 5) == 8u);
    BOOST_TEST(le32(bytes, 13) == 7u);
    BOOST_TEST(node.visited);
}

BOOST_AUTO_TEST_CASE(negative_handle_or_empty_record_writes_nothing_and_leaves_visited_clear) {
    Ifc_Node node;
    KvBuff empty;
    // Here the record is empty, below the handle is negative. Setting visited in either case would
    // mark an entity as written that is not in the cache.
    node.write_cache_record(3, empty);
    BOOST_TEST(!node.visited);
    KvBuff record;
    KvBuff scratch;
    node.write_cache(record, scratch, -1);
    node.write_cache_record(-1, record);
    BOOST_TEST(!node.visited);
}

BOOST_AUTO_TEST_CASE(referenced_entity_met_twice_is_written_once) {
    Memory_Cache_File file;
    BOOST_REQUIRE(file.handle >= 0);
    Ifc_Cartesian_Point point;
    point.id = 2;
    point.type_code = 93;
    Ifc_Axis2_Placement3D placement;
    placement.id = 3;
    placement.type_code = 62;
    placement.Location = &point;
    KvBuff scratch;
    // Writes the point too, reached through Location, so the two calls after it find both already
    // written.
    write_referenced_entity(&placement, scratch, file.handle);
    const std::size_t after_first = file.bytes().size();
    write_referenced_entity(&point, scratch, file.handle);
    write_referenced_entity(&placement, scratch, file.handle);
    const std::vector<uint8_t> bytes = file.bytes();
    BOOST_TEST(bytes.size() == after_first);
    // The point's record comes first: it is written before the placement that refers to it.
    BOOST_TEST(le32(bytes, 1) == 93u);
}

BOOST_AUTO_TEST_CASE(record_ending_before_the_root_block_throws) {
    const std::vector<uint8_t> short_record = {4, 0, 0, 0, 1, 2};
    Ifc_Node node;
    BOOST_CHECK_THROW(read_cache_bytes(node, short_record), KvReadException);
    // The record above asks for 4 bytes and has 2; this one asks for 0x7FFFFFFF and has 4.
    const std::vector<uint8_t> lying_size = {0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0};
    BOOST_CHECK_THROW(read_cache_bytes(node, lying_size), KvReadException);
}

BOOST_AUTO_TEST_CASE(bytes_a_level_does_not_know_are_skipped_with_its_block) {
    // An SI unit record of a later writer whose root block carries four more bytes.
    Ifc_SI_Unit unit;
    unit.id = 9;
    unit.UnitType = 93;
    unit.symbol = "mm";
    unit.Prefix = 118;
    unit.Name = 139;
    std::vector<uint8_t> bytes = cache_bytes(unit);
    // The low byte of the root block's size goes from 4 to 8, and the new bytes go in behind the
    // size and the id, at offset 8. A reader that went on right after the id would take 0xDDCCBBAA
    // for the size of the next block.
    bytes[0] = 8;
    bytes.insert(bytes.begin() + 8, {0xAA, 0xBB, 0xCC, 0xDD});
    Ifc_SI_Unit back;
    read_cache_bytes(back, bytes);
    BOOST_TEST(back.id == 9);
    BOOST_TEST(back.symbol == "mm");
    BOOST_TEST(back.Prefix == 118);
    BOOST_TEST(back.Name == 139);
}

BOOST_AUTO_TEST_CASE(renumbering_moves_entities_to_dense_ids_referenced_first_and_once) {
    reset_step_id_map();
    Ifc_Entity_Table source;
    Ifc_Entity_Table target;
    auto* point = new Ifc_Cartesian_Point();
    point->id = 40;
    auto* placement = new Ifc_Axis2_Placement3D();
    placement->id = 10;
    placement->Location = point;
    source.set_at(10, placement);
    source.set_at(40, point);
    // The call is made on the placement, but the point it refers to is numbered first: 40 becomes
    // 1, then 10 becomes 2.
    placement->renumber(target, source);
    BOOST_TEST(point->id == 1);
    BOOST_TEST(placement->id == 2);
    BOOST_TEST(target.at(1) == point);
    BOOST_TEST(target.at(2) == placement);
    BOOST_TEST(source.at(10) == nullptr);
    placement->renumber(target, source);
    BOOST_TEST(placement->id == 2);
    free_step_id_map();
}

BOOST_AUTO_TEST_CASE(register_refuses_a_taken_slot_and_ids_out_of_range) {
    Ifc_Entity_Table table;
    current_entity_table = &table;
    auto* first = new Ifc_Node();
    first->id = 5;
    BOOST_TEST(register_entity(first));
    Ifc_Node second;
    second.id = 5;
    BOOST_TEST(!register_entity(&second));
    Ifc_Node huge;
    huge.id = max_entity_id + 1;
    BOOST_TEST(!register_entity(&huge));
    BOOST_TEST(entity_by_id(5) == first);
    BOOST_TEST(entity_by_id(-1) == nullptr);
    BOOST_TEST(entity_by_id(1000) == nullptr);
    current_entity_table = nullptr;
}

BOOST_AUTO_TEST_CASE(ids_stored_one_above_the_highest_grow_the_table_by_half_at_a_time) {
    Ifc_Entity_Table table;
    Ifc_Node entity;
    std::vector<uint32_t> capacities;
    for (int32_t id = 1; id <= 400000; ++id) {
        table.set_at(id, &entity);
        if (capacities.empty() || table.capacity() != capacities.back())
            capacities.push_back(table.capacity());
    }
    // Slot 0 counts as well, which makes 400001 for the ids 1 to 400000.
    BOOST_TEST(table.count() == 400001u);
    // Twelve capacities mean eleven growths; growing by one slot at a time would give hundreds of
    // thousands.
    BOOST_TEST(capacities.size() <= 12u);
    for (std::size_t i = 1; i < capacities.size(); ++i)
        BOOST_TEST(capacities[i] >= capacities[i - 1] + capacities[i - 1] / 2);
    // An id far above the table is reached in one step.
    const uint32_t before = table.capacity();
    // Growth by half would not reach this id, so the capacity becomes exactly the id plus one.
    table.set_at(2000000, &entity);
    BOOST_TEST(table.capacity() == 2000001u);
    BOOST_TEST(before < 2000000u);
    // One local entity fills all these slots, so they are emptied before the table is destroyed.
    for (int32_t id = 1; id <= 400000; ++id)
        table.take(id);
    BOOST_TEST(table.take(2000000) == &entity);
}

BOOST_AUTO_TEST_CASE(empty_creator_stores_the_type_code_and_unknown_codes_give_null) {
    std::unique_ptr<Ifc_Node> point(new_empty_entity(93));
    BOOST_REQUIRE(point != nullptr);
    BOOST_TEST(point->type_code == 93);
    BOOST_TEST(point->id == 0);
    BOOST_TEST(dynamic_cast<Ifc_Cartesian_Point*>(point.get()) != nullptr);
    BOOST_TEST(new_empty_entity(0) == nullptr);
    BOOST_TEST(new_empty_entity(-3) == nullptr);
    BOOST_TEST(new_empty_entity(5000) == nullptr);
}

BOOST_AUTO_TEST_SUITE_END()
