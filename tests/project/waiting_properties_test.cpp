// The property sets, values and subtrees a large cache read leaves waiting: whichever way they are
// first reached, the model is the one a read that makes them all at once gives.
#include "project_test_support.h"

#include "core/kv_buff.h"
#include "core/kv_file.h"
#include "model/core/ifc_node.h"
#include "model/geometry/ifc_materials_ifc4.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "model/registry/ifc_entity_table.h"
#include "model/registry/waiting_properties.h"
#include "project/cache_read_workers.h"
#include "step/generated/ifc_entity_types.h"
#include "trees/ifc_tree.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

using namespace project_test;
namespace bdata = boost::unit_test::data;

namespace {

// The cache the model writes, its held rows made first (the property records this file reads).
std::vector<uint8_t> written_cache(Ifc_Tree& model) {
    model.make_current();
    make_held_rows_whole(model);
    const int handle = create_cache_entry_file();
    if (handle < 0) return {};
    write_model_cache(handle, model);
    const uint8_t* bytes = kvfh_data_at(handle, 0);
    std::vector<uint8_t> out(bytes, bytes + kvfh_size(handle));
    kvfh_close(handle);
    return out;
}

// The cache of a sample, written once.
std::vector<uint8_t> cache_of(const char* relative) {
    Ifc_Tree saved;
    if (load_into(saved, {sample(relative)}).failed != 0) return {};
    return written_cache(saved);
}

const std::vector<uint8_t>& house_cache() {
    static const std::vector<uint8_t> bytes = cache_of("xBimTeam-XbimEssentials/SampleHouse4.ifc");
    return bytes;
}

// Reads side by side (three helpers), the properties left waiting or made at once.
struct Read_Scope {
    explicit Read_Scope(bool wait)
        : helpers(most_cache_read_helpers()), beyond(cache_read_helpers_beyond_processors()),
          waited(cache_properties_wait()) {
        set_most_cache_read_helpers(3);
        // On a machine of one or two processors too.
        set_cache_read_helpers_beyond_processors(true);
        set_cache_properties_wait(wait);
    }
    ~Read_Scope() {
        set_most_cache_read_helpers(helpers);
        set_cache_read_helpers_beyond_processors(beyond);
        set_cache_properties_wait(waited);
    }
    Read_Scope(const Read_Scope&) = delete;
    Read_Scope& operator=(const Read_Scope&) = delete;
    unsigned helpers;
    bool beyond;
    bool waited;
};

std::unique_ptr<Ifc_Tree> read_cache(const std::vector<uint8_t>& bytes, bool wait,
                                     Cache_Read_Result* out = nullptr) {
    const Read_Scope scope(wait);
    auto model = std::make_unique<Ifc_Tree>();
    const Cache_Read_Result result = read_model_cache_bytes(bytes.data(), bytes.size(), *model);
    if (out != nullptr) *out = result;
    if (!result.ok) return nullptr;
    model->make_current();
    return model;
}

std::size_t waiting_count(const Ifc_Tree& model) {
    return model.entities.waiting ? model.entities.waiting->waiting_count() : 0;
}

// Every entity by id (its class, name and text) and every node of the node table (its id, type,
// text, entity and parent), as anything that looks them up finds them.
std::vector<std::string> tables_of(Ifc_Tree& model) {
    model.make_current();
    std::vector<std::string> lines;
    for (uint32_t id = 1; id < model.entities.count(); ++id) {
        const Ifc_Node* e = model.entities.at(static_cast<int32_t>(id));
        if (e == nullptr) continue;
        UnicodeString text;
        e->get_display_text(text);
        const char16_t* name = e->get_name();
        lines.push_back("entity " + std::to_string(id) + " " + typeid(*e).name() + " " +
                        (name != nullptr ? UnicodeString(name).to_utf8() : "-") + " " + text.to_utf8());
    }
    for (uint32_t id = 0; id < model.nodes.count(); ++id) {
        const Ifc_Tree_Node* n = node_table_lookup(id);
        if (n == nullptr) continue;
        const auto* parent = static_cast<const Ifc_Tree_Node*>(n->parent());
        lines.push_back("node " + std::to_string(id) + " " + node_text(*n) + " entity " +
                        std::to_string(n->entity != nullptr ? n->entity->id : -1) + " parent " +
                        std::to_string(parent != nullptr ? static_cast<long>(parent->step_id) : -1L));
    }
    return lines;
}

enum class Reach { whole_model, by_object, by_entity_id, by_node_id, by_writing };
struct Reach_Row {
    Reach reach;
    const char* name;
};
std::ostream& operator<<(std::ostream& os, const Reach_Row& row) {
    return os << row.name;
}
const Reach_Row reach_rows[] = {{Reach::whole_model, "one call for the whole model"},
                                {Reach::by_object, "each object's property node, last id first"},
                                {Reach::by_entity_id, "each entity by id, last id first"},
                                {Reach::by_node_id, "each node by id, last id first"},
                                {Reach::by_writing, "the model's cache written again"}};

void reach_first(Ifc_Tree& model, Reach reach) {
    model.make_current();
    const auto last = static_cast<int32_t>(model.entities.count()) - 1;
    switch (reach) {
    case Reach::whole_model:
        make_waiting_properties(model.entities);
        break;
    case Reach::by_object:
        for (int32_t id = last; id > 0; --id)
            if (Ifc_Node* e = model.entities.made_at(id)) e->get_tree_node();
        break;
    case Reach::by_entity_id:
        for (int32_t id = last; id > 0; --id)
            model.entities.at(id);
        break;
    case Reach::by_node_id:
        for (auto id = static_cast<int32_t>(model.nodes.count()) - 1; id >= 0; --id)
            node_table_lookup(static_cast<uint32_t>(id));
        break;
    case Reach::by_writing:
        break; // the caller writes the cache first
    }
}

// The first entity item of a type code whose entity is left waiting by a read: the offset of its
// record and its id.
struct Found_Record {
    std::size_t record = 0;
    uint32_t id = 0;
};
Found_Record first_waiting_record(const std::vector<uint8_t>& bytes, const Ifc_Tree& waited, int type_code,
                                  bool still_waiting = true) {
    const auto le32 = [&bytes](std::size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    // The header, then items: a tag byte, and for entity items a code, a size and the record.
    for (std::size_t at = kv_header_size; at + 9 <= bytes.size();) {
        const uint8_t tag = bytes[at];
        if (tag != cache_tag_entity) {
            if (tag != cache_tag_reserved && tag != cache_tag_files) break;
            at += 5 + le32(at + 1);
            continue;
        }
        const int code = static_cast<int>(le32(at + 1) & 0xFFFF);
        const uint32_t size = le32(at + 5);
        const std::size_t record = at + 9;
        const uint32_t id = le32(record + 4);
        if (code == type_code && waited.entities.waits_at(static_cast<int32_t>(id)) == still_waiting &&
            (still_waiting || waited.entities.made_at(static_cast<int32_t>(id)) != nullptr))
            return {record, id};
        at = record + size;
    }
    return {};
}

bool subtree_holds(const Ifc_Tree_Node* root, uint32_t id) {
    if (root == nullptr) return false;
    const Smp_Node* end = root->last_descendant();
    for (const Smp_Node* n = root;; n = n->next()) {
        if (static_cast<const Ifc_Tree_Node*>(n)->step_id == id && n != root) return true;
        if (n == end) return false;
    }
}

} // namespace

BOOST_AUTO_TEST_SUITE(waiting_properties)

// Which records wait and which the helpers read is told by type code, each code's class found when
// a read first meets it: threads meeting the codes together all find what one thread finds (a
// code that makes a property set's class waits; a complex property is read by the helpers).
BOOST_AUTO_TEST_CASE(type_codes_are_told_apart_alike_on_threads_meeting_them_together) {
    struct Code {
        int code;
        bool waits;
        bool alone;
    };
    const Code codes[] = {{IfcPropertySingleValue, true, true},
                          {IfcPropertySet, true, true},
                          {IfcPropertyEnumeratedValue, true, true},
                          {IfcPropertyBoundedValue, true, true},
                          {IfcPropertyListValue, true, true},
                          {IfcKvPropertySet, true, true},
                          {IfcComplexProperty, false, true},
                          {IfcWall, false, true},
                          {IfcProject, false, false},
                          {-1, false, false},
                          {ifc_type_count, false, false}};
    constexpr int threads = 8;
    std::vector<std::vector<char>> seen(threads);
    // Telling codes apart leaves the model as it is: a map conversion made to look at its class
    // would reset the map offset (from every thread at once).
    const OpenGL::Vector3d offset_before = map_offset;
    map_offset = OpenGL::Vector3d(1000, 2000, 100);
    {
        std::vector<std::thread> running;
        for (int t = 0; t < threads; ++t)
            running.emplace_back([&seen, t] {
                for (int code = -1; code <= ifc_type_count; ++code)
                    seen[t].push_back(static_cast<char>(waits_in_cache(code) | reads_cache_alone(code) << 1));
            });
        for (std::thread& t : running)
            t.join();
    }
    BOOST_TEST((map_offset == OpenGL::Vector3d(1000, 2000, 100)));
    map_offset = offset_before;
    for (int t = 1; t < threads; ++t)
        BOOST_TEST((seen[t] == seen[0]));
    for (const Code& c : codes) {
        BOOST_TEST_CONTEXT("code " << c.code) {
            BOOST_TEST(waits_in_cache(c.code) == c.waits);
            BOOST_TEST(reads_cache_alone(c.code) == c.alone);
            BOOST_TEST(seen[0][static_cast<std::size_t>(c.code + 1)] ==
                       static_cast<char>(c.waits | c.alone << 1));
        }
    }
}

namespace {

// Once every waiting record is made, the model's entity and node tables and the cache it writes
// are those of the read that made them at once.
void check_tables_and_cache_alike(Ifc_Tree& waited, Ifc_Tree& eager) {
    const std::vector<std::string> tables_a = tables_of(waited);
    const std::vector<std::string> tables_b = tables_of(eager);
    BOOST_TEST(tables_a.size() > 1000u);
    BOOST_TEST(tables_a == tables_b, boost::test_tools::per_element());
    BOOST_TEST(waiting_count(waited) == 0u);
    BOOST_TEST((written_cache(waited) == written_cache(eager)));
}

} // namespace

// However they are first reached, the properties left waiting come out as a read that makes them
// at once makes them: every product's property tree, every entity and tree node by id, and the
// cache the model writes again.
BOOST_DATA_TEST_CASE(properties_left_waiting_come_out_as_the_read_made_them, bdata::make(reach_rows), row) {
    const std::vector<uint8_t>& bytes = house_cache();
    BOOST_TEST_REQUIRE(bytes.size() > large_cache_bytes);
    std::unique_ptr<Ifc_Tree> eager = read_cache(bytes, false);
    BOOST_TEST_REQUIRE(eager != nullptr);
    BOOST_TEST(waiting_count(*eager) == 0u);
    std::unique_ptr<Ifc_Tree> waited = read_cache(bytes, true);
    BOOST_TEST_REQUIRE(waited != nullptr);
    BOOST_TEST(waiting_count(*waited) > 100u);
    reach_first(*waited, row.reach);
    if (row.reach == Reach::by_writing) BOOST_TEST((written_cache(*waited) == written_cache(*eager)));
    const Model_Digest a = digest_of(*waited);
    const Model_Digest b = digest_of(*eager);
    BOOST_TEST(a.product_count > 0u);
    BOOST_TEST((a.products == b.products));
    BOOST_TEST(a.tree == b.tree, boost::test_tools::per_element());
    check_tables_and_cache_alike(*waited, *eager);
}

// A property value whose record turns out damaged only when it is made: the read that makes it at
// once fails; the read that leaves it waiting opens, and the objects that show it show no
// properties, while the others keep theirs.
BOOST_AUTO_TEST_CASE(a_damaged_property_record_met_late_leaves_its_objects_without_properties) {
    std::vector<uint8_t> bytes = house_cache();
    BOOST_TEST_REQUIRE(!bytes.empty());
    std::set<std::string> holders;
    std::size_t others_with_properties = 0;
    uint32_t damaged_id = 0;
    {
        std::unique_ptr<Ifc_Tree> waited = read_cache(bytes, true);
        BOOST_TEST_REQUIRE(waited != nullptr);
        const Found_Record found = first_waiting_record(bytes, *waited, IfcPropertySingleValue);
        BOOST_TEST_REQUIRE(found.id != 0u);
        damaged_id = found.id;
        // After the id's block, the name's block claims more bytes than the record holds.
        const uint32_t id_block = 4 + 4;
        const uint32_t lie = 0x7FFFFFF0u;
        std::memcpy(bytes.data() + found.record + id_block, &lie, 4);
        for (uint32_t id = 1; id < waited->entities.count(); ++id)
            if (auto* p = dynamic_cast<Ifc_Product*>(waited->entities.made_at(static_cast<int32_t>(id)));
                p != nullptr && p->GlobalId != nullptr) {
                const Ifc_Tree_Node* root = p->get_tree_node();
                if (subtree_holds(root, damaged_id))
                    holders.insert(UnicodeString(p->GlobalId).to_utf8());
                else if (root != nullptr && root->first_child() != nullptr)
                    ++others_with_properties;
            }
    }
    BOOST_TEST_REQUIRE(!holders.empty());
    BOOST_TEST_REQUIRE(others_with_properties > 0u);
    Cache_Read_Result eager_result;
    BOOST_TEST(read_cache(bytes, false, &eager_result) == nullptr);
    BOOST_TEST(!eager_result.ok);
    std::unique_ptr<Ifc_Tree> waited = read_cache(bytes, true);
    BOOST_TEST_REQUIRE(waited != nullptr);
    BOOST_TEST(waited->entities.at(static_cast<int32_t>(damaged_id)) == nullptr);
    std::size_t seen_holders = 0;
    std::size_t seen_others = 0;
    for (uint32_t id = 1; id < waited->entities.count(); ++id)
        if (auto* p = dynamic_cast<Ifc_Product*>(waited->entities.made_at(static_cast<int32_t>(id)));
            p != nullptr && p->GlobalId != nullptr) {
            const Ifc_Tree_Node* root = p->get_tree_node();
            if (holders.count(UnicodeString(p->GlobalId).to_utf8()) != 0) {
                ++seen_holders;
                BOOST_TEST((root == nullptr || root->first_child() == nullptr));
            } else if (root != nullptr && root->first_child() != nullptr) {
                ++seen_others;
            }
        }
    BOOST_TEST(seen_holders == holders.size());
    BOOST_TEST(seen_others == others_with_properties);
    make_waiting_properties(waited->entities);
    BOOST_TEST(waited->entities.at(static_cast<int32_t>(damaged_id)) == nullptr);
    BOOST_TEST(node_table_lookup(damaged_id) == nullptr);
    BOOST_TEST(waiting_count(*waited) == 0u);
}

// A property set that a record read at the open finds by id (a type's property tree, read at once)
// is made while the read runs: damaged, it fails the read either way, as it did before anything
// waited (and nothing the failed read made is left behind).
BOOST_AUTO_TEST_CASE(a_damaged_property_record_found_while_the_read_runs_fails_the_read) {
    std::vector<uint8_t> bytes = house_cache();
    BOOST_TEST_REQUIRE(!bytes.empty());
    Found_Record found;
    {
        std::unique_ptr<Ifc_Tree> waited = read_cache(bytes, true);
        BOOST_TEST_REQUIRE(waited != nullptr);
        for (const int code : {IfcPropertySet, IfcPropertySingleValue})
            if (found.id == 0) found = first_waiting_record(bytes, *waited, code, false);
    }
    BOOST_TEST_REQUIRE(found.id != 0u);
    const uint32_t lie = 0x7FFFFFF0u;
    std::memcpy(bytes.data() + found.record + 8, &lie, 4);
    Cache_Read_Result eager_result;
    Cache_Read_Result waited_result;
    BOOST_TEST(read_cache(bytes, false, &eager_result) == nullptr);
    BOOST_TEST(read_cache(bytes, true, &waited_result) == nullptr);
    BOOST_TEST(!eager_result.ok);
    BOOST_TEST(!waited_result.ok);
}

// The waiting records are copies: the bytes the cache was read from may be overwritten and freed
// right after the read, and every record made later, from any of the read's runs, is the one the
// read that makes them at once makes.
BOOST_AUTO_TEST_CASE(records_made_after_the_read_bytes_are_gone_are_those_the_read_would_have_made) {
    const std::vector<uint8_t>& bytes = house_cache();
    BOOST_TEST_REQUIRE(!bytes.empty());
    std::unique_ptr<Ifc_Tree> eager = read_cache(bytes, false);
    BOOST_TEST_REQUIRE(eager != nullptr);
    auto read_from = std::make_unique<std::vector<uint8_t>>(bytes);
    std::unique_ptr<Ifc_Tree> waited = read_cache(*read_from, true);
    BOOST_TEST_REQUIRE(waited != nullptr);
    BOOST_TEST(waiting_count(*waited) > 100u);
    std::fill(read_from->begin(), read_from->end(), uint8_t{0xA5});
    read_from.reset();
    check_tables_and_cache_alike(*waited, *eager);
}

// A record of a kind that waits, whose size claims more than its run holds (up to past the
// cache's end): the read refuses the cache, whether its properties wait or not, and copies
// nothing from beyond the record (the sanitizer build finds a read past the buffer).
BOOST_AUTO_TEST_CASE(a_waiting_record_claiming_more_than_its_run_is_refused) {
    const std::vector<uint8_t>& house = house_cache();
    BOOST_TEST_REQUIRE(!house.empty());
    Found_Record found;
    {
        std::unique_ptr<Ifc_Tree> waited = read_cache(house, true);
        BOOST_TEST_REQUIRE(waited != nullptr);
        found = first_waiting_record(house, *waited, IfcPropertySingleValue);
    }
    BOOST_TEST_REQUIRE(found.id != 0u);
    const uint32_t past_the_end = static_cast<uint32_t>(house.size() - found.record + 1);
    for (const uint32_t lie : {past_the_end, past_the_end - 2, 0x7FFFFFF0u, 0xFFFFFFFFu}) {
        BOOST_TEST_CONTEXT("a size of " << lie) {
            std::vector<uint8_t> bytes = house;
            std::memcpy(bytes.data() + found.record - 4, &lie, 4);
            for (const bool wait : {false, true}) {
                Cache_Read_Result result;
                BOOST_TEST(read_cache(bytes, wait, &result) == nullptr);
                BOOST_TEST(!result.ok);
            }
        }
    }
}

// A model freed with its properties never made frees their copies and marks (the sanitizer build
// finds a leak or a freed mark touched), and a read after it finds nothing of them.
BOOST_AUTO_TEST_CASE(a_model_freed_with_its_properties_waiting_leaves_nothing_behind) {
    const std::vector<uint8_t>& bytes = house_cache();
    BOOST_TEST_REQUIRE(!bytes.empty());
    std::size_t before = 0;
    {
        std::unique_ptr<Ifc_Tree> waited = read_cache(bytes, true);
        BOOST_TEST_REQUIRE(waited != nullptr);
        before = waiting_count(*waited);
        // One object reached, the rest left waiting.
        for (uint32_t id = 1; id < waited->entities.count(); ++id)
            if (auto* p = dynamic_cast<Ifc_Product*>(waited->entities.made_at(static_cast<int32_t>(id)));
                p != nullptr && p->property_node != nullptr &&
                (p->property_node->view_flags & node_properties_waiting) != 0) {
                BOOST_TEST(p->get_tree_node()->first_child() != nullptr);
                break;
            }
        BOOST_TEST(waiting_count(*waited) < before);
    }
    BOOST_TEST(before > 100u);
    std::unique_ptr<Ifc_Tree> again = read_cache(bytes, true);
    BOOST_TEST_REQUIRE(again != nullptr);
    BOOST_TEST(waiting_count(*again) == before);
}

// The room of the waiting records' copies, asked for on several threads at once as the runs'
// makers and the sinks ask: every cut is its own (nothing written to one shows in another),
// starts on a 16-byte boundary and holds what was written until the store goes, whether it was
// cut from a block of one large page (kept spare blocks or fresh ones) or, above a quarter of a
// block, got memory of its own; a cut that does not fit a block's rest goes to the next block.
BOOST_AUTO_TEST_CASE(the_waiting_records_room_gives_every_request_bytes_of_its_own) {
    const std::size_t sizes[] = {1,      15,     16,     17,     4096,     200000,
                                 262144, 524287, 524288, 524289, 1u << 21, 3u << 20};
    constexpr unsigned threads = 4;
    constexpr unsigned rounds = 6;
    struct Cut {
        std::uint8_t* at;
        std::size_t size;
        std::uint8_t fill;
    };
    Ifc_Entity_Table table;
    Waiting_Properties store(table, 1, nullptr, 0);
    std::vector<std::vector<Cut>> cuts(threads);
    std::vector<std::thread> asking;
    for (unsigned t = 0; t < threads; ++t)
        asking.emplace_back([&, t] {
            for (unsigned r = 0; r < rounds; ++r)
                for (std::size_t k = 0; k < std::size(sizes); ++k) {
                    const std::size_t size = sizes[(k + t) % std::size(sizes)];
                    const auto fill = static_cast<std::uint8_t>(1 + (t * rounds + r) * std::size(sizes) + k);
                    std::uint8_t* at = store.room_for(size);
                    std::memset(at, fill, size);
                    cuts[t].push_back({at, size, fill});
                }
        });
    for (std::thread& t : asking)
        t.join();
    std::vector<Cut> all;
    for (const std::vector<Cut>& some : cuts)
        all.insert(all.end(), some.begin(), some.end());
    BOOST_TEST(all.size() == threads * rounds * std::size(sizes));
    std::sort(all.begin(), all.end(), [](const Cut& a, const Cut& b) { return std::less<>()(a.at, b.at); });
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Cut& cut = all[i];
        BOOST_TEST_CONTEXT("a cut of " << cut.size << " bytes") {
            BOOST_TEST(reinterpret_cast<std::uintptr_t>(cut.at) % 16 == 0u);
            if (i + 1 < all.size()) BOOST_TEST(!std::less<>()(all[i + 1].at, cut.at + cut.size));
            BOOST_TEST(std::all_of(cut.at, cut.at + cut.size, [&](std::uint8_t b) { return b == cut.fill; }));
        }
    }
}

// Older sub-versions read property sets (and objects, which hold no property tree before 3)
// otherwise: the records made later are read by the rules of the cache's sub-version, as the read
// would have read them, whatever the last cache read was.
const int16_t older_sub_versions[] = {2, 3, 4};
BOOST_DATA_TEST_CASE(records_made_later_are_read_by_their_caches_sub_version, bdata::make(older_sub_versions),
                     sub_version) {
    std::vector<uint8_t> bytes = house_cache();
    BOOST_TEST_REQUIRE(!bytes.empty());
    Kv_File_Header header;
    std::memcpy(header.bytes, bytes.data(), kv_header_size);
    header.set_sub_version(sub_version);
    std::memcpy(bytes.data(), header.bytes, kv_header_size);
    Cache_Read_Result eager_result;
    Cache_Read_Result waited_result;
    std::unique_ptr<Ifc_Tree> eager = read_cache(bytes, false, &eager_result);
    std::unique_ptr<Ifc_Tree> waited = read_cache(bytes, true, &waited_result);
    BOOST_TEST(eager_result.ok == waited_result.ok);
    if (eager == nullptr || waited == nullptr) return;
    // Another cache read between: the global sub-version is the newest again.
    BOOST_TEST_REQUIRE(read_cache(house_cache(), false) != nullptr);
    BOOST_TEST(tables_of(*waited) == tables_of(*eager), boost::test_tools::per_element());
    BOOST_TEST((digest_of(*waited).products == digest_of(*eager).products));
}

// The cache reader's fuzz corpus holds a cache just large enough to be read side by side, so that
// the fuzzer reaches the properties left waiting (and the subtrees' checks at the open).
BOOST_AUTO_TEST_CASE(the_fuzz_corpus_reaches_the_properties_left_waiting) {
    const std::string text =
        read_bytes(repository_file("tests/project/corpus/model_cache/properties_left_waiting.bin"));
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    BOOST_TEST_REQUIRE(bytes.size() > 256u * 1024u);
    std::unique_ptr<Ifc_Tree> eager = read_cache(bytes, false);
    std::unique_ptr<Ifc_Tree> waited = read_cache(bytes, true);
    BOOST_TEST_REQUIRE(eager != nullptr);
    BOOST_TEST_REQUIRE(waited != nullptr);
    BOOST_TEST(waiting_count(*waited) > 0u);
    BOOST_TEST(tables_of(*waited) == tables_of(*eager), boost::test_tools::per_element());
}

BOOST_AUTO_TEST_SUITE_END()
