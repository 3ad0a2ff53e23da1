// The model cache's readers: property and subtree nodes made on helper threads and entered in
// the order of their records, waiting subtrees, property blocks cut or changed anywhere, and
// meshes read beside the records.
#include "../../bench/furniture_model.h"
#include "../../bench/unit_building_model.h"
#include "model_cache_bytes.h"
#include "project_test_support.h"

#include "core/dptr_vct.h"
#include "core/kv_buff.h"
#include "core/kv_file.h"
#include "core/zip_file.h"
#include "geometry/face_pool.h"
#include "model/core/ifc_breps.h"
#include "model/core/ifc_curves.h"
#include "model/core/ifc_node.h"
#include "model/core/ifc_placements.h"
#include "model/core/ifc_representation_item.h"
#include "model/core/ifc_spatial_elements.h"
#include "model/core/model_object_pool.h"
#include "model/geometry/ifc_composite_curves.h"
#include "model/geometry/ifc_door_window_properties.h"
#include "model/geometry/ifc_face_sets.h"
#include "model/geometry/ifc_point_lists.h"
#include "model/geometry/ifc_representations.h"
#include "model/product/ifc_connection_relationships.h"
#include "model/product/ifc_elements.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_product_representation.h"
#include "model/product/ifc_tree_node.h"
#include "model/registry/ifc_entity_registry.h"
#include "model/registry/ifc_entity_table.h"
#include "model/registry/ifc_entity_trees.h"
#include "model/registry/waiting_properties.h"
#include "platform/large_blocks.h"
#include "platform/worker_threads.h"
#include "project/cache_index.h"
#include "project/cache_read_workers.h"
#include "step/generated/ifc_entity_types.h"
#include "step/spare_blocks.h"
#include "trees/ifc_tree.h"

#include <unistd.h>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

using namespace project_test;
using namespace model_cache_test;
namespace bdata = boost::unit_test::data;

BOOST_AUTO_TEST_SUITE(model_cache)

// A model whose tables are current, with a wall at id 7.
struct Wall_Model {
    Wall_Model() {
        model.prepare_tables(64);
        wall->id = 7;
        model.entities.set_at(7, wall);
    }
    ~Wall_Model() {
        clear_current_node_table();
        clear_current_entity_table();
    }
    Ifc_Tree model;
    Ifc_Product* wall = static_cast<Ifc_Product*>(new_empty_entity(IfcWall));
};

// Helper threads make an element's property nodes side by side; the nodes are entered (in the
// node table and as the product's tree node) only afterwards, in the order of the records that
// made them, so the last record's node wins as on one thread.
BOOST_FIXTURE_TEST_CASE(tree_nodes_made_side_by_side_are_entered_in_the_order_of_their_records, Wall_Model) {
    Deferred_Tree_Nodes reader, helper;
    set_deferred_tree_nodes(&helper);
    helper.sequence = 3;
    std::unique_ptr<Ifc_Tree_Node> last(ifc_tree_node_new(7));
    set_deferred_tree_nodes(&reader);
    reader.sequence = 2;
    std::unique_ptr<Ifc_Tree_Node> middle(ifc_tree_node_new(7));
    reader.sequence = 4;
    std::unique_ptr<Ifc_Tree_Node> other(ifc_tree_node_new(9));
    set_deferred_tree_nodes(nullptr);
    BOOST_TEST(last->entity == wall);
    BOOST_TEST(wall->tree_node == nullptr);
    BOOST_TEST(node_table_lookup(7) == nullptr);
    register_deferred_tree_nodes({&helper, &reader});
    BOOST_TEST(wall->tree_node == last.get());
    BOOST_TEST(node_table_lookup(7) == last.get());
    BOOST_TEST(node_table_lookup(9) == other.get());
    BOOST_TEST(reader.nodes.empty());
    BOOST_TEST(helper.nodes.empty());
    // Without a list a node is entered at once.
    std::unique_ptr<Ifc_Tree_Node> now(ifc_tree_node_new(7));
    BOOST_TEST(wall->tree_node == now.get());
    now.reset();
    last.reset();
    middle.reset();
    other.reset();
}

// A deferred node keeps only whether it was made for the product at its id, and finds the product
// there again when it is entered: a node made while a later record's wall was hidden from its
// record stays without a product, and a node whose entity was set to another one afterwards (a
// cached entity id) still becomes the wall's tree node.
BOOST_FIXTURE_TEST_CASE(deferred_nodes_find_their_product_again_at_their_id_only_when_it_was_visible,
                        Wall_Model) {
    std::vector<std::uint32_t> record_of_id(64, 0);
    record_of_id[7] = 5; // the wall is the fifth record's
    Entity_Record_Window window{record_of_id.data(), 64, 3};
    Deferred_Tree_Nodes list;
    set_deferred_tree_nodes(&list);
    set_entity_record_window(&window);
    list.sequence = 3;
    std::unique_ptr<Ifc_Tree_Node> hidden(ifc_tree_node_new(7));
    window.last_record = 6;
    list.sequence = 6;
    std::unique_ptr<Ifc_Tree_Node> seen(ifc_tree_node_new(7));
    set_entity_record_window(nullptr);
    set_deferred_tree_nodes(nullptr);
    BOOST_TEST(hidden->entity == nullptr);
    BOOST_TEST(seen->entity == wall);
    seen->entity = nullptr;
    register_deferred_tree_nodes({&list});
    BOOST_TEST(wall->tree_node == seen.get());
    BOOST_TEST(node_table_lookup(7) == seen.get());
    // Entered alone, the hidden one leaves the wall as it was.
    wall->tree_node = nullptr;
    Deferred_Tree_Nodes alone;
    set_deferred_tree_nodes(&alone);
    set_entity_record_window(&window);
    window.last_record = 3;
    std::unique_ptr<Ifc_Tree_Node> hidden_again(ifc_tree_node_new(7));
    set_entity_record_window(nullptr);
    set_deferred_tree_nodes(nullptr);
    register_deferred_tree_nodes({&alone});
    BOOST_TEST(wall->tree_node == nullptr);
    BOOST_TEST(node_table_lookup(7) == hidden_again.get());
    hidden_again.reset();
    seen.reset();
    hidden.reset();
}

// Among nodes of one record the list given first is entered first, and a list made out of order
// (a record's meshes read elsewhere carry no sequence) is put in order before the lists are joined:
// the node entered last at an id is the one found there.
BOOST_FIXTURE_TEST_CASE(tree_nodes_of_equal_records_keep_their_lists_order_and_a_list_out_of_order_is_sorted,
                        Wall_Model) {
    Deferred_Tree_Nodes first, second, third;
    const auto make = [](Deferred_Tree_Nodes& list, std::uint64_t sequence, uint32_t id) {
        set_deferred_tree_nodes(&list);
        list.sequence = sequence;
        std::unique_ptr<Ifc_Tree_Node> node(ifc_tree_node_new(id));
        set_deferred_tree_nodes(nullptr);
        return node;
    };
    auto a = make(first, 5, 7);
    auto b = make(second, 5, 7);
    auto c = make(second, 1, 9);
    auto d = make(third, 3, 9);
    register_deferred_tree_nodes({&first, &second, &third});
    BOOST_TEST(node_table_lookup(7) == b.get());
    BOOST_TEST(wall->tree_node == b.get());
    BOOST_TEST(node_table_lookup(9) == d.get());
    BOOST_TEST(second.nodes.empty());
    a.reset();
    b.reset();
    c.reset();
    d.reset();
}

// A list in several stretches of records (the reading thread's share of the runs, then its own
// earlier records) is put in order as a sort keeping equal records' order would: the node entered
// last at an id is the last one made for the latest record, with 2 stretches and with 12 (more
// than are merged one by one).
BOOST_DATA_TEST_CASE_F(Wall_Model, a_list_of_several_stretches_is_entered_in_the_order_of_its_records,
                       boost::unit_test::data::make({2, 12}), stretches) {
    Deferred_Tree_Nodes list;
    std::vector<std::unique_ptr<Ifc_Tree_Node>> made;
    set_deferred_tree_nodes(&list);
    // Stretch k holds records 30 - k and 60 - k at ids 7 and 9: the first stretch's records are
    // the latest; each record makes two nodes at its id, the second of which is to win.
    std::vector<const Ifc_Tree_Node*> winner(2, nullptr);
    for (int k = 0; k < stretches; ++k)
        for (const int record : {30 - k, 60 - k}) {
            list.sequence = static_cast<std::uint32_t>(record);
            const uint32_t id = record >= 40 ? 9 : 7;
            for (int twice = 0; twice < 2; ++twice) {
                made.emplace_back(ifc_tree_node_new(id));
                if (k == 0 && twice == 1) winner[id == 9 ? 1 : 0] = made.back().get();
            }
        }
    set_deferred_tree_nodes(nullptr);
    register_deferred_tree_nodes({&list});
    BOOST_TEST(node_table_lookup(7) == winner[0]);
    BOOST_TEST(node_table_lookup(9) == winner[1]);
    BOOST_TEST(wall->tree_node == winner[0]);
    BOOST_TEST(list.nodes.empty());
}

// A waiting subtree's node ids go into a list as runs of consecutive ids (one entry a run, its
// mark with it), and the runs are entered as its ids one by one were: the slots of every id end
// as they did, whichever node, mark or later subtree comes last at an id, however the id ranges
// of the entering threads cut through the runs, and for ids past the table's count.
struct Run_Cut_Row {
    const char* name;
    std::vector<uint32_t> cuts; // the ranges' inner bounds, below the table's count
};
std::ostream& operator<<(std::ostream& os, const Run_Cut_Row& row) {
    return os << row.name;
}
const Run_Cut_Row run_cut_rows[] = {{"one range", {}},
                                    {"a cut inside a run", {11}},
                                    {"a cut at a run's first id", {12}},
                                    {"a cut at a run's last id", {14}},
                                    {"cuts in runs that overlap", {31, 32}},
                                    {"many cuts", {5, 10, 13, 31, 42, 63}}};

BOOST_DATA_TEST_CASE_F(Wall_Model, waiting_subtree_runs_are_entered_as_their_ids_one_by_one,
                       boost::unit_test::data::make(run_cut_rows), row) {
    // Marks are never followed while the nodes are entered; the slots are read as they stand.
    const auto mark = [](std::uintptr_t n) { return reinterpret_cast<Ifc_Tree_Node*>(n << 4 | 1); };
    Deferred_Tree_Nodes runs_x, runs_y, ids_x, ids_y;
    std::vector<std::unique_ptr<Ifc_Tree_Node>> made;
    const auto node = [&](Deferred_Tree_Nodes& runs, Deferred_Tree_Nodes& ids, std::uint32_t sequence,
                          uint32_t id) {
        runs.sequence = sequence;
        set_deferred_tree_nodes(&runs);
        made.emplace_back(ifc_tree_node_new(id));
        set_deferred_tree_nodes(nullptr);
        ids.nodes.push_back(runs.nodes.back());
    };
    const auto subtree = [&](Deferred_Tree_Nodes& runs, Deferred_Tree_Nodes& ids, std::uint32_t sequence,
                             std::vector<uint32_t> subtree_ids, Ifc_Tree_Node* subtree_mark) {
        for (const uint32_t id : subtree_ids)
            ids.nodes.push_back({sequence, id, subtree_mark});
        runs.sequence = sequence;
        defer_waiting_subtree_ids(runs, subtree_ids, subtree_mark);
    };
    const uint32_t count = model.nodes.count();
    BOOST_TEST_REQUIRE(count == 64u);
    node(runs_x, ids_x, 2, 13); // before the first subtree: its mark wins at 13
    // Pre-order ids with a gap, a repeat, and ids past the table's count.
    subtree(runs_y, ids_y, 3, {12, 13, 14, 9, 10, 30, 31, 12, 62, 63, 64, 65, 70}, mark(1));
    node(runs_x, ids_x, 4, 30); // after it: the node wins at 30
    node(runs_x, ids_x, 4, 7);  // the wall's
    subtree(runs_y, ids_y, 5, {31, 32, 33, 10}, mark(2));
    subtree(runs_x, ids_x, 6, {45, 44, 43, 42, 41, 40, 33, 34}, mark(3));
    BOOST_TEST(runs_y.nodes.size() == 7u); // 9-10, 12-14, 30-31, 62-65, 70; 10, 31-33
    BOOST_TEST(runs_x.nodes.size() == 5u); // three nodes; 33-34, 40-45

    const auto slots = [this] {
        std::vector<const Ifc_Tree_Node*> out;
        for (uint32_t id = 0; id < 80; ++id)
            out.push_back(id < model.nodes.count() ? model.nodes[id] : nullptr);
        return out;
    };
    const auto clear = [this] {
        for (uint32_t id = 0; id < model.nodes.count(); ++id)
            model.nodes[id] = nullptr;
        wall->tree_node = nullptr;
    };
    register_deferred_tree_nodes({&ids_x, &ids_y});
    const std::vector<const Ifc_Tree_Node*> one_by_one = slots();
    const Ifc_Tree_Node* wall_node = wall->tree_node;
    clear();

    std::vector<Deferred_Tree_Nodes*> lists{&runs_x, &runs_y};
    order_deferred_tree_nodes(lists);
    std::vector<uint32_t> bounds{0};
    bounds.insert(bounds.end(), row.cuts.begin(), row.cuts.end());
    bounds.push_back(count);
    for (std::size_t part = 0; part + 1 < bounds.size(); ++part)
        enter_deferred_tree_nodes(lists, bounds[part], bounds[part + 1]);
    enter_deferred_tree_nodes(lists, count, UINT32_MAX);
    const std::vector<const Ifc_Tree_Node*> by_runs = slots();
    BOOST_TEST(by_runs == one_by_one);
    BOOST_TEST(wall->tree_node == wall_node);
    BOOST_TEST(wall_node == made[2].get());
    // What each id ends with, the eager read's rule: the last entry of an id wins.
    BOOST_TEST(one_by_one[13] == mark(1));
    BOOST_TEST(one_by_one[30] == made[1].get());
    BOOST_TEST(one_by_one[31] == mark(2));
    BOOST_TEST(one_by_one[10] == mark(2));
    BOOST_TEST(one_by_one[33] == mark(3));
    BOOST_TEST(one_by_one[70] == mark(1));
    BOOST_TEST(one_by_one[11] == nullptr);
    BOOST_TEST(one_by_one[66] == nullptr);
    clear();
}

namespace {

// A property node's block as the cache holds it: the root (id 20) with two sets (30, 33), the
// first with two values (31, 32) and the second with one (34); the fields of the short-th node
// (in pre-order) cut to their first `kept` bytes.
std::vector<uint8_t> property_block(int short_node = -1, uint32_t kept = 0) {
    KvBuff out;
    int index = 0;
    const auto node = [&](uint32_t id) {
        out.write_byte(tree_node_marker);
        KvBuff fields;
        fields.write_uint(id);
        fields.write_int(7);
        fields.write_uint(0);
        fields.write_byte(3);
        fields.write_byte(0);
        fields.write_uint(0);
        if (index++ == short_node) {
            KvBuff cut;
            cut.write_bytes(fields.data(), static_cast<int>(std::min(kept, fields.size())));
            out.write_buffer(cut);
        } else {
            out.write_buffer(fields);
        }
    };
    node(20);
    out.write_byte(tree_children_start);
    node(30);
    out.write_byte(tree_children_start);
    node(31);
    node(32);
    out.write_byte(tree_children_end);
    node(33);
    out.write_byte(tree_children_start);
    node(34);
    out.write_byte(tree_children_end);
    out.write_byte(tree_children_end);
    return {out.data(), out.data() + out.size()};
}

// What reading a property block gives: whether it threw, and the ids below the root (made, or
// listed for the node table when the subtree waits).
struct Block_Reading {
    bool threw = false;
    bool waits = false;
    std::set<uint32_t> ids;
};

Block_Reading read_property_block(const std::vector<uint8_t>& block, bool wait) {
    KvBuff inner;
    if (!block.empty()) inner.write_bytes(block.data(), static_cast<int>(block.size()));
    KvBuff record;
    record.write_buffer(inner);
    KvBuff in;
    in.attach(record.data(), record.size());
    Waiting_Subtree_Sink sink;
    sink.taking = true;
    Deferred_Tree_Nodes deferred;
    set_deferred_tree_nodes(&deferred);
    set_waiting_subtree_sink(wait ? &sink : nullptr);
    std::unique_ptr<Ifc_Object> object(static_cast<Ifc_Object*>(new_empty_entity(IfcWall)));
    Block_Reading out;
    try {
        read_property_tree_ref(object.get(), in);
    } catch (const KvReadException&) {
        out.threw = true;
    }
    set_waiting_subtree_sink(nullptr);
    set_deferred_tree_nodes(nullptr);
    const Ifc_Tree_Node* root = object->property_node;
    out.waits = root != nullptr && (root->view_flags & node_properties_waiting) != 0;
    if (out.waits) {
        for (const Deferred_Tree_Nodes::Node& n : deferred.nodes)
            if (n.entered() != root)
                for (uint32_t k = 0; k < n.id_count(); ++k)
                    out.ids.insert(n.step_id + k);
    } else if (root != nullptr && root->first_child() != nullptr) {
        for (const Smp_Node* n = root->first_child(); n != nullptr; n = n->next())
            if (static_cast<const Ifc_Tree_Node*>(n)->step_id != 0)
                out.ids.insert(static_cast<const Ifc_Tree_Node*>(n)->step_id);
    }
    // The nodes stay out of the tables; the held subtree goes with its object.
    forget_waiting_subtree(root);
    return out;
}

} // namespace

// A property node's block, cut anywhere, with a node's fields cut short or with any byte changed, fails a
// read that leaves its subtree waiting exactly when it fails the read that makes the subtree at once, and
// otherwise lists the ids that read makes: the walk that checks a waiting subtree reads the bytes as the node
// records are read.
BOOST_FIXTURE_TEST_CASE(a_damaged_property_block_fails_the_waiting_read_as_the_read_at_once, Wall_Model) {
    const std::vector<uint8_t> sound = property_block();
    std::vector<std::vector<uint8_t>> blocks{sound};
    for (std::size_t cut = 0; cut < sound.size(); ++cut)
        blocks.emplace_back(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(cut));
    for (int short_node = 0; short_node < 6; ++short_node)
        for (uint32_t kept = 0; kept < 18; ++kept)
            blocks.push_back(property_block(short_node, kept));
    for (std::size_t at = 0; at < sound.size(); ++at)
        for (const uint8_t value : {0x00, 0x01, 0x08, 0x09, 0x0A, 0x40, 0xFF}) {
            std::vector<uint8_t> changed = sound;
            if (changed[at] == value) continue;
            changed[at] = value;
            blocks.push_back(std::move(changed));
        }
    int waited = 0;
    int failed = 0;
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        const Block_Reading at_once = read_property_block(blocks[k], false);
        const Block_Reading waiting = read_property_block(blocks[k], true);
        BOOST_TEST_CONTEXT("block " << k << " of " << blocks[k].size() << " bytes") {
            BOOST_TEST(waiting.threw == at_once.threw);
            if (!at_once.threw && !waiting.threw) BOOST_TEST((waiting.ids == at_once.ids));
        }
        waited += waiting.waits ? 1 : 0;
        failed += at_once.threw ? 1 : 0;
    }
    const Block_Reading whole = read_property_block(sound, true);
    BOOST_TEST(whole.waits);
    BOOST_TEST((whole.ids == std::set<uint32_t>{30, 31, 32, 33, 34}));
    BOOST_TEST(waited > 1);
    BOOST_TEST(failed > 1);
}

// Items with one face each: a cache of many is large enough for the helper threads to read its
// meshes and records, a few are read on the reading thread. A lying face count fails the read
// wherever its mesh was read.
struct Mesh_Row {
    const char* name;
    int items;
    int lying; // the item whose face count is past its record, -1 for none
};
std::ostream& operator<<(std::ostream& os, const Mesh_Row& row) {
    return os << row.name;
}
const Mesh_Row mesh_rows[] = {
    {"many meshes", 4000, -1},
    {"a lying mesh among many", 4000, 2345},
    {"a few meshes", 3, -1},
    {"a lying mesh among a few", 3, 1},
};

std::string item_record(uint32_t id, int faces) {
    KvBuff root;
    root.write_uint(id);
    KvBuff kind;
    kind.write_short(0);
    KvBuff geometry;
    for (int colour = 0; colour < 4; ++colour)
        geometry.write_byte(0);
    geometry.write_uint(static_cast<uint32_t>(faces));
    for (int corner = 0; corner < 3; ++corner)
        write_vector(geometry, id, corner, 0.5);
    for (float n : {0.0f, 0.0f, 1.0f})
        geometry.write_bytes(&n, 4);
    geometry.write_uint(0); // no edges
    geometry.write_byte(0);
    geometry.write_byte(0);
    geometry.write_byte(0);
    KvBuff record;
    record.write_buffer(root);
    record.write_buffer(kind);
    record.write_buffer(geometry);
    return bytes_of(record);
}

BOOST_DATA_TEST_CASE(meshes_read_beside_the_other_records_come_back_whole_or_fail_the_read,
                     bdata::make(mesh_rows), row) {
    Cache_Bytes cache;
    for (int i = 0; i < row.items; ++i)
        cache.byte(cache_tag_entity)
            .int32(IfcGeometricRepresentationItem)
            .block(item_record(static_cast<uint32_t>(10 + i), i == row.lying ? 1000 : 1));
    cache.byte(cache_tag_model_end);
    Ifc_Tree model;
    const Cache_Read_Result result = cache.read(model);
    BOOST_TEST(result.ok == (row.lying < 0));
    if (row.lying >= 0) {
        BOOST_TEST(!result.error.is_empty());
        return;
    }
    for (int i = 0; i < row.items; ++i) {
        auto* item = dynamic_cast<Ifc_Geometric_Representation_Item*>(model.entities.at(10 + i));
        BOOST_TEST_REQUIRE(item != nullptr);
        BOOST_TEST_REQUIRE(item->mesh().face_count == 1u);
        BOOST_TEST(item->mesh().first_face->p0.x == 10 + i);
        BOOST_TEST(item->mesh().first_face->p2.y == 2);
    }
}

// Read in runs on the reading thread alone, as a cache of a few megabytes is by default (on a
// machine of any size): the helpers' count left to the cache's size.
constexpr unsigned runs_alone = UINT_MAX;

// The most helpers of the cache reads in one scope; 0 reads every cache on the reading thread.
// As many helpers as asked, on a machine of one or two processors too; runs_alone as above.
struct Helpers {
    explicit Helpers(unsigned count)
        : saved(most_cache_read_helpers()), saved_beyond(cache_read_helpers_beyond_processors()) {
        set_most_cache_read_helpers(count == runs_alone ? 6 : count);
        set_cache_read_helpers_beyond_processors(count != runs_alone);
    }
    ~Helpers() {
        set_most_cache_read_helpers(saved);
        set_cache_read_helpers_beyond_processors(saved_beyond);
    }
    Helpers(const Helpers&) = delete;
    Helpers& operator=(const Helpers&) = delete;
    unsigned saved;
    bool saved_beyond;
};

const unsigned helper_counts[] = {1, 3, 6};

constexpr const char* ac11_sample = "opensourceBIM-TestFiles/AC11-Institute-Var-2-IFC.ifc";

// SampleHouse4 (or the sample at path) loaded and its cache written to a cache file of its own,
// closed by close() or at the end.
struct Sample_House_Cache {
    explicit Sample_House_Cache(const char* path = "xBimTeam-XbimEssentials/SampleHouse4.ifc") {
        BOOST_TEST_REQUIRE(load_into(saved, {sample(path)}).failed == 0u);
        make_held_rows_whole(saved);
        handle = create_cache_entry_file();
        BOOST_TEST_REQUIRE(handle >= 0);
        write_model_cache(handle, saved);
    }
    ~Sample_House_Cache() { close(); }
    Sample_House_Cache(const Sample_House_Cache&) = delete;
    Sample_House_Cache& operator=(const Sample_House_Cache&) = delete;
    const uint8_t* bytes() const { return kvfh_data_at(handle, 0); }
    uint32_t size() const { return kvfh_size(handle); }
    void close() {
        if (handle >= 0) kvfh_close(handle);
        handle = -1;
    }
    Ifc_Tree saved;
    int handle = -1;
};

// Two readings of one cache gave the same model: files, tree, products and triangles.
static void check_same_model(const Model_Digest& read, const Model_Digest& expected) {
    BOOST_TEST(read.files == expected.files, boost::test_tools::per_element());
    BOOST_TEST(read.tree == expected.tree, boost::test_tools::per_element());
    BOOST_TEST(read.product_count == expected.product_count);
    BOOST_TEST(read.triangle_count == expected.triangle_count);
    BOOST_TEST((read.products == expected.products));
}

// The cache read into a fresh model: the same model as the first reading, or kept as the first.
static void read_as_the_first(const uint8_t* bytes, uint32_t size, std::optional<Model_Digest>& first) {
    auto model = std::make_unique<Ifc_Tree>();
    BOOST_TEST_REQUIRE(read_model_cache_bytes(bytes, size, *model).ok);
    const Model_Digest digest = digest_of(*model);
    if (first)
        check_same_model(digest, *first);
    else
        first = digest;
}

// The model a cache reads into with count helpers.
static Model_Digest read_with_helpers(const uint8_t* bytes, uint32_t size, unsigned count) {
    const Helpers scope(count);
    auto model = std::make_unique<Ifc_Tree>();
    BOOST_TEST_REQUIRE(read_model_cache_bytes(bytes, size, *model).ok);
    return digest_of(*model);
}

// A large cache is made and read on several threads: the model is the one a reading on one thread
// gives. With one helper the reading thread reads many of the runs itself, meshes with them.
BOOST_DATA_TEST_CASE(a_large_cache_reads_the_same_model_on_one_thread_and_side_by_side,
                     bdata::make(helper_counts), helpers) {
    Sample_House_Cache cache;
    const uint8_t* bytes = cache.bytes();
    const uint32_t size = cache.size();
    BOOST_TEST_REQUIRE(size > large_cache_bytes);
    const Model_Digest alone = read_with_helpers(bytes, size, 0);
    const Model_Digest side_by_side = read_with_helpers(bytes, size, helpers);
    cache.close();
    check_same_model(side_by_side, alone);
    BOOST_TEST(alone.triangle_count == digest_of(cache.saved).triangle_count);
}

// The helpers leave their records once the reading thread hands no more meshes over and no run or
// mesh is left, without waiting for the reading's end (which then needs none of them run again):
// every one of them has left when the reading thread waits for it, and the model is the one a
// reading on one thread gives.
BOOST_DATA_TEST_CASE(the_helpers_leave_their_records_once_no_run_or_mesh_is_left_to_the_same_model,
                     bdata::make(helper_counts), helpers) {
    Sample_House_Cache cache;
    const uint8_t* bytes = cache.bytes();
    const uint32_t size = cache.size();
    const Model_Digest alone = read_with_helpers(bytes, size, 0);
    const Helpers scope(helpers);
    struct Wait {
        Wait() { finish_cache_reads_once_helpers_left(true); }
        ~Wait() { finish_cache_reads_once_helpers_left(false); }
    } wait;
    const std::size_t before = cache_read_helpers_left_before_the_end();
    auto model = std::make_unique<Ifc_Tree>();
    BOOST_TEST_REQUIRE(read_model_cache_bytes(bytes, size, *model).ok);
    BOOST_TEST(cache_read_helpers_left_before_the_end() - before == helpers);
    check_same_model(digest_of(*model), alone);
}

// The blocks kept beyond what the next model needs are given back as a read side by side ends,
// unmapped on a thread of their own: the reading thread waits neither for the unmapping nor for the
// touches under way that it waits for. With the unmapping held back, the read still ends, those
// blocks are on their way back while it is held, every one is given back once it is let go, and
// the model is the one a reading on one thread gives.
BOOST_DATA_TEST_CASE(a_read_side_by_side_ends_without_waiting_for_its_spare_blocks_unmapping,
                     bdata::make(helper_counts), helpers) {
    Sample_House_Cache cache;
    const uint8_t* bytes = cache.bytes();
    const uint32_t size = cache.size();
    const Model_Digest alone = read_with_helpers(bytes, size, 0);
    trim_spare_blocks(0);
    for (int k = 0; k < 40; ++k)
        BOOST_TEST_REQUIRE(add_touched_spare_block());
    const Helpers scope(helpers);
    // Lets the unmapping go if the read has not ended after a minute (it then waited for it).
    struct Watch {
        std::mutex lock;
        std::condition_variable ended;
        bool read_ended = false;
        bool let_go_unended = false;
    } watch;
    hold_spare_block_unmapping(true);
    std::thread watcher([&watch] {
        std::unique_lock<std::mutex> hold(watch.lock);
        if (!watch.ended.wait_for(hold, std::chrono::seconds(60), [&watch] { return watch.read_ended; })) {
            watch.let_go_unended = true;
            hold_spare_block_unmapping(false);
        }
    });
    auto model = std::make_unique<Ifc_Tree>();
    const bool ok = read_model_cache_bytes(bytes, size, *model).ok;
    const std::size_t on_the_way = spare_blocks_being_given_back();
    {
        std::lock_guard<std::mutex> hold(watch.lock);
        watch.read_ended = true;
    }
    watch.ended.notify_all();
    watcher.join();
    const bool unmapping_was_held = !watch.let_go_unended;
    hold_spare_block_unmapping(false);
    BOOST_TEST(unmapping_was_held);
    BOOST_TEST_REQUIRE(ok);
    BOOST_TEST(on_the_way > 0u);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (spare_blocks_being_given_back() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    BOOST_TEST(spare_blocks_being_given_back() == 0u);
    check_same_model(digest_of(*model), alone);
    model.reset();
    trim_spare_blocks(0);
}

// A cache of a few megabytes read on the reading thread alone takes its faces from fresh blocks in
// large pages where the system gives them, the chunks a build left ready set aside meanwhile: the
// model is the one a read in the pool's ready chunks gives, read once or twice.
BOOST_AUTO_TEST_CASE(a_lone_read_with_its_faces_in_large_pages_gives_the_model_of_the_ready_chunks) {
    Sample_House_Cache cache;
    const uint8_t* bytes = cache.bytes();
    const uint32_t size = cache.size();
    BOOST_TEST_REQUIRE(size > large_cache_bytes);
    const bool allowed = large_pages_allowed();
    struct Restore {
        bool allowed;
        ~Restore() { allow_large_pages(allowed); }
    } restore{allowed};
    const auto read = [&](bool large) {
        const Helpers scope(runs_alone);
        allow_large_pages(large);
        // Chunks made and not begun: a chain past the chunk begun makes a whole block's chunks.
        OpenGL::Face_Pool& pool = OpenGL::face_pool();
        constexpr std::size_t held_faces = 2 * OpenGL::Face_Pool::chunk_faces;
        OpenGL::Face* held = pool.take_chain(held_faces);
        OpenGL::Face* last = held;
        while (last->next != nullptr)
            last = last->next;
        auto model = std::make_unique<Ifc_Tree>();
        BOOST_TEST_REQUIRE(read_model_cache_bytes(bytes, size, *model).ok);
        pool.give_back_chain(held, last, held_faces);
        // A second read into the same pool, its chunks set aside and taken back by the first.
        auto again = std::make_unique<Ifc_Tree>();
        BOOST_TEST_REQUIRE(read_model_cache_bytes(bytes, size, *again).ok);
        check_same_model(digest_of(*again), digest_of(*model));
        return digest_of(*model);
    };
    const Model_Digest in_ready_chunks = read(false);
    const Model_Digest in_large_pages = read(true);
    cache.close();
    check_same_model(in_large_pages, in_ready_chunks);
    BOOST_TEST(in_large_pages.triangle_count == digest_of(cache.saved).triangle_count);
}

// The lone reader's first block of faces is touched on a pooled thread beside the read and taken
// by the face pool only once that touch is done, else left to its thread to free: reads one after
// another, each model freed before the next and some read while the block of the one before is
// still being touched, all give the saved model, whichever way their first block went.
BOOST_AUTO_TEST_CASE(lone_reads_in_large_pages_one_after_another_give_the_saved_model) {
    Sample_House_Cache cache;
    const uint8_t* bytes = cache.bytes();
    const uint32_t size = cache.size();
    BOOST_TEST_REQUIRE(size > large_cache_bytes);
    struct Restore {
        bool allowed;
        ~Restore() { allow_large_pages(allowed); }
    } restore{large_pages_allowed()};
    const Helpers scope(runs_alone);
    std::optional<Model_Digest> first;
    for (int read = 0; read < 6; ++read) {
        allow_large_pages(true);
        read_as_the_first(bytes, size, first);
    }
    BOOST_TEST_REQUIRE(first.has_value());
    BOOST_TEST(first->triangle_count == digest_of(cache.saved).triangle_count);
    BOOST_TEST(first->triangle_count > 0u);
}

// A lone reader's entity table slots up to the highest id met are backed on a kept thread while
// the entities are made, where one is idle (a kept thread is run just before each read): reads
// one after another, each model freed before the next, give the model the first gave, and the
// saved model's products and triangles.
BOOST_AUTO_TEST_CASE(lone_reads_with_the_entity_slots_backed_beside_give_the_saved_model) {
    Sample_House_Cache cache;
    const uint8_t* bytes = cache.bytes();
    const uint32_t size = cache.size();
    const Helpers scope(runs_alone);
    std::optional<Model_Digest> first;
    for (int read = 0; read < 4; ++read) {
        Pooled_Thread([] {}).join();
        auto model = std::make_unique<Ifc_Tree>();
        BOOST_TEST_REQUIRE(read_model_cache_bytes(bytes, size, *model).ok);
        // A table large enough to be mapped on its own, the only kind that is backed.
        const std::size_t slot_bytes = std::size_t{model->highest_id()} * sizeof(Ifc_Node*);
        BOOST_TEST_REQUIRE(slot_bytes >= detail::dptr_mapped_bytes);
        const Model_Digest digest = digest_of(*model);
        if (first)
            check_same_model(digest, *first);
        else
            first = digest;
    }
    BOOST_TEST_REQUIRE(first.has_value());
    const Model_Digest saved = digest_of(cache.saved);
    BOOST_TEST(first->product_count == saved.product_count);
    BOOST_TEST(first->triangle_count == saved.triangle_count);
    BOOST_TEST(first->triangle_count > 0u);
}

// A cache read in place is summed in pieces, on a kept thread and on the reading thread, the sums
// joined at the end: AC11's cache (many pieces and a short last one; SampleHouse4's, of meshes
// numbered, has too few) reads with its own
// checksum, on one thread and side by side, and is refused with a checksum one bit off, or with the
// checksum of all its bytes but the last.
BOOST_DATA_TEST_CASE(a_cache_summed_in_pieces_beside_its_read_passes_its_own_checksum_only,
                     bdata::make({runs_alone, 3u}), helpers) {
    Sample_House_Cache cache(ac11_sample);
    const uint8_t* bytes = cache.bytes();
    const uint32_t size = cache.size();
    BOOST_TEST_REQUIRE(size > 2u * 1024u * 1024u);
    const std::uint32_t own = zip_checksum(bytes, size);
    const Helpers scope(helpers);
    const auto read = [&](std::uint32_t checksum) {
        auto model = std::make_unique<Ifc_Tree>();
        return read_model_cache_bytes(bytes, size, *model, checksum);
    };
    const Cache_Read_Result passed = read(own);
    BOOST_TEST(passed.ok, passed.error.to_utf8());
    for (const std::uint32_t other : {own ^ 1u, zip_checksum(bytes, size - 1)}) {
        const Cache_Read_Result refused = read(other);
        BOOST_TEST(!refused.ok);
        BOOST_TEST(refused.error.to_utf8().find("checksum") != std::string::npos, refused.error.to_utf8());
    }
}

// The generated furniture model (bench/furniture_model.h) in a folder of its own, loaded, and its
// cache written to a cache file of its own.
struct Furniture_Cache {
    Furniture_Cache() {
        std::filesystem::create_directories(folder);
        const std::string path = (folder / "furniture.ifc").string();
        // Triangles enough for a cache past a MiB with the meshes numbered.
        BOOST_TEST_REQUIRE(furniture_model::write(path, 120, 150000, 12, 2));
        BOOST_TEST_REQUIRE(load_into(saved, {path}).failed == 0u);
        make_held_rows_whole(saved);
        handle = create_cache_entry_file();
        BOOST_TEST_REQUIRE(handle >= 0);
        write_model_cache(handle, saved);
    }
    ~Furniture_Cache() {
        if (handle >= 0) kvfh_close(handle);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    Furniture_Cache(const Furniture_Cache&) = delete;
    Furniture_Cache& operator=(const Furniture_Cache&) = delete;
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("cache_furniture_" + std::to_string(getpid()));
    Ifc_Tree saved;
    int handle = -1;
};

// Every triangulated face set of a model by id: its corners' indices and the points of its list.
std::map<int, std::string> face_sets_of(Ifc_Tree& model) {
    std::map<int, std::string> sets;
    for (uint32_t id = 0; id < model.entities.count(); ++id) {
        const auto* set =
            dynamic_cast<const Ifc_Triangulated_Face_Set*>(model.entities.made_at(static_cast<int>(id)));
        if (set == nullptr) continue;
        std::string text = std::to_string(set->CoordIndex.size()) + " triangles:";
        for (const auto& t : set->CoordIndex)
            text += " " + std::to_string(t[0]) + "," + std::to_string(t[1]) + "," + std::to_string(t[2]);
        if (set->Coordinates != nullptr) {
            text += " points " + std::to_string(set->Coordinates->id) + ":";
            for (uint32_t k = 0; k < set->Coordinates->point_count(); ++k) {
                const OpenGL::Vector3d p = set->Coordinates->point(k);
                char corner[96];
                std::snprintf(corner, sizeof corner, " %.17g %.17g %.17g", p.x, p.y, p.z);
                text += corner;
            }
        }
        sets[static_cast<int>(id)] = std::move(text);
    }
    return sets;
}

// Furnishing elements placing triangulated face sets over point lists, whose records the helpers
// read: the model, down to every face set's triangles and points, is the one a reading of one
// record after the other gives.
BOOST_DATA_TEST_CASE(furnishings_and_their_face_sets_read_side_by_side_give_the_model_of_one_thread,
                     bdata::make(helper_counts), helpers) {
    Furniture_Cache cache;
    const uint8_t* bytes = kvfh_data_at(cache.handle, 0);
    const uint32_t size = kvfh_size(cache.handle);
    BOOST_TEST_REQUIRE(size > 1024u * 1024u);
    const auto read = [&](unsigned count, std::map<int, std::string>& sets) {
        const Helpers scope(count);
        auto model = std::make_unique<Ifc_Tree>();
        BOOST_TEST_REQUIRE(read_model_cache_bytes(bytes, size, *model).ok);
        sets = face_sets_of(*model);
        return digest_of(*model);
    };
    std::map<int, std::string> alone_sets, side_sets;
    const Model_Digest alone = read(0, alone_sets);
    const Model_Digest side_by_side = read(helpers, side_sets);
    check_same_model(side_by_side, alone);
    BOOST_TEST(alone.product_count > 100u);
    BOOST_TEST(alone_sets.size() >= 12u);
    BOOST_TEST((side_sets == alone_sets));
    BOOST_TEST((alone_sets == face_sets_of(cache.saved)));
}

// The openings, spaces, doors, windows and other elements of a model by id, with what their
// records give them: names, tag, types, sizes, placement, representation and meshes.
std::map<int, std::string> elements_of(Ifc_Tree& model, std::map<int, unsigned>& by_type) {
    std::map<int, std::string> elements;
    const auto text = [](Pooled_Text t) {
        return t != nullptr ? UnicodeString(t).to_utf8() : std::string("-");
    };
    for (uint32_t id = 0; id < model.entities.count(); ++id) {
        Ifc_Node* const entity = model.entities.made_at(static_cast<int>(id));
        const auto* product = dynamic_cast<const Ifc_Product*>(entity);
        if (product == nullptr || !(dynamic_cast<const Ifc_Element*>(entity) != nullptr ||
                                    dynamic_cast<const Ifc_Space*>(entity) != nullptr))
            continue;
        std::string line =
            std::to_string(entity->type_code) + " " + text(entity->get_name()) + " / " +
            text(entity->get_description()) + " / " + text(product->GlobalId) + " placement " +
            std::to_string(product->ObjectPlacement != nullptr ? product->ObjectPlacement->id : 0) +
            " shape " + std::to_string(product->Representation != nullptr ? product->Representation->id : 0) +
            " meshes " + std::to_string(product->solids.size());
        if (const auto* element = dynamic_cast<const Ifc_Element*>(entity))
            line += " tag " + text(element->Tag) + " type " + std::to_string(element->PredefinedType);
        char sizes[160];
        if (const auto* door = dynamic_cast<const Ifc_Door*>(entity)) {
            std::snprintf(sizes, sizeof sizes, " door %d %.17g %d %.17g %d", door->OverallHeight.set,
                          door->OverallHeight.value, door->OverallWidth.set, door->OverallWidth.value,
                          door->OperationType);
            line += sizes + text(door->UserDefinedOperationType);
        }
        if (const auto* window = dynamic_cast<const Ifc_Window*>(entity)) {
            std::snprintf(sizes, sizeof sizes, " window %d %.17g %d %.17g %d", window->OverallHeight.set,
                          window->OverallHeight.value, window->OverallWidth.set, window->OverallWidth.value,
                          window->PartitioningType);
            line += sizes + text(window->UserDefinedPartitioningType);
        }
        if (const auto* space = dynamic_cast<const Ifc_Space*>(entity))
            line += " space " + text(space->LongName) + " " + std::to_string(space->CompositionType.value);
        ++by_type[entity->type_code];
        elements[static_cast<int>(id)] = std::move(line);
    }
    return elements;
}

// The lining and panel properties, faceted B-reps, curves, sets and connections of a model by id,
// with what their records give them.
std::map<int, std::string> parts_of(Ifc_Tree& model, std::map<int, unsigned>& by_type) {
    std::map<int, std::string> parts;
    const auto ref = [](const Ifc_Node* e) { return " #" + std::to_string(e != nullptr ? e->id : 0); };
    const auto number = [](const Optional_Number& n) {
        char text[48];
        std::snprintf(text, sizeof text, " %d:%.17g", n.set, n.value);
        return std::string(text);
    };
    for (uint32_t id = 0; id < model.entities.count(); ++id) {
        Ifc_Node* const entity = model.entities.made_at(static_cast<int>(id));
        if (entity == nullptr) continue;
        std::string line = std::to_string(entity->type_code);
        if (const auto* p = dynamic_cast<const Ifc_Window_Lining_Properties*>(entity))
            for (const Optional_Number& n : p->values)
                line += number(n);
        else if (const auto* d = dynamic_cast<const Ifc_Door_Lining_Properties*>(entity))
            for (const Optional_Number& n : d->values)
                line += number(n);
        else if (const auto* w = dynamic_cast<const Ifc_Window_Panel_Properties*>(entity))
            line += number(w->FrameDepth) + number(w->FrameThickness) + " " +
                    std::to_string(w->OperationType) + " " + std::to_string(w->PanelPosition);
        else if (const auto* panel = dynamic_cast<const Ifc_Door_Panel_Properties*>(entity))
            line += number(panel->PanelDepth) + number(panel->PanelWidth) + " " +
                    std::to_string(panel->PanelOperation) + " " + std::to_string(panel->PanelPosition);
        else if (auto* brep = dynamic_cast<Ifc_Faceted_Brep*>(entity))
            line += " faces " + std::to_string(brep->holds_mesh() ? brep->mesh().face_count : 0);
        else if (const auto* set = dynamic_cast<const Ifc_Geometric_Set*>(entity))
            for (uint32_t k = 0; k < set->Elements.count(); ++k)
                line += ref(set->Elements[k]);
        else if (const auto* c = dynamic_cast<const Ifc_Rel_Connects_Elements*>(entity))
            line += ref(c->ConnectionGeometry) + ref(c->RelatingElement) + ref(c->RelatedElement);
        else if (const auto* curve = dynamic_cast<const Ifc_Curve*>(entity);
                 curve != nullptr && typeid(*curve) == typeid(Ifc_Curve))
            for (uint32_t k = 0; k < curve->points.count(); ++k) {
                char corner[96];
                std::snprintf(corner, sizeof corner, " %.17g %.17g %.17g", curve->points[k].x,
                              curve->points[k].y, curve->points[k].z);
                line += corner;
            }
        else
            continue;
        ++by_type[entity->type_code];
        parts[static_cast<int>(id)] = std::move(line);
    }
    return parts;
}

// AC11's doors, windows, openings, spaces, their lining and panel properties, faceted B-reps,
// curves, sets and connections, whose records the helpers read: the model, down to each one's
// names, sizes, values, points and references, is the one a reading of one record after the
// other gives.
BOOST_DATA_TEST_CASE(doors_windows_openings_and_spaces_read_side_by_side_give_the_model_of_one_thread,
                     bdata::make(helper_counts), helpers) {
    Ifc_Tree saved;
    BOOST_TEST_REQUIRE(
        load_into(saved, {sample("opensourceBIM-TestFiles/AC11-Institute-Var-2-IFC.ifc")}).failed == 0u);
    const int handle = create_cache_entry_file();
    BOOST_TEST_REQUIRE(handle >= 0);
    struct Close {
        int handle;
        ~Close() { kvfh_close(handle); }
    } close{handle};
    write_model_cache(handle, saved);
    const uint8_t* bytes = kvfh_data_at(handle, 0);
    const uint32_t size = kvfh_size(handle);
    const auto read = [&](unsigned count, std::map<int, std::string>& elements,
                          std::map<int, unsigned>& by_type) {
        const Helpers scope(count);
        auto model = std::make_unique<Ifc_Tree>();
        BOOST_TEST_REQUIRE(read_model_cache_bytes(bytes, size, *model).ok);
        elements = elements_of(*model, by_type);
        std::map<int, std::string> parts = parts_of(*model, by_type);
        elements.insert(parts.begin(), parts.end());
        return digest_of(*model);
    };
    std::map<int, std::string> alone_elements, side_elements;
    std::map<int, unsigned> alone_types, side_types;
    const Model_Digest alone = read(0, alone_elements, alone_types);
    const Model_Digest side_by_side = read(helpers, side_elements, side_types);
    check_same_model(side_by_side, alone);
    for (const int type :
         {IfcDoor, IfcWindow, IfcOpeningElement, IfcSpace, IfcWindowLiningProperties,
          IfcWindowPanelProperties, IfcFacetedBrep, IfcGeometricSet, IfcRelConnectsPathElements})
        BOOST_TEST(alone_types[type] > 0u, "type " << type);
    BOOST_TEST((side_types == alone_types));
    BOOST_TEST((side_elements == alone_elements));
}

namespace {

// The helpers and block fillers of a read by the cache's size and the processors the process may
// use (the most helpers left at the default).
struct Helpers_For_Case {
    double cache_mb;
    unsigned processors;
    unsigned helpers;
};
std::ostream& operator<<(std::ostream& out, const Helpers_For_Case& c) {
    return out << c.cache_mb << " MB on " << c.processors << " processors";
}
const Helpers_For_Case helpers_for_rows[] = {
    {7.7, 1, 0},  {7.7, 2, 0},  {7.7, 3, 2},  {7.7, 4, 3}, {7.7, 15, 4}, {3.8, 2, 0},
    {3.8, 15, 0}, {5.9, 15, 0}, {6.1, 15, 4}, {9.5, 2, 0}, {9.7, 2, 1},  {15, 1, 0},
    {15, 2, 1},   {15, 4, 3},   {15, 15, 5},  {52, 2, 1},  {52, 4, 3},   {52, 15, 10},
    {52, 64, 10}, {6.5, 4, 3},  {6.3, 4, 0},  {7.3, 3, 2}, {7.1, 3, 0},  {0.1, 15, 0},
};

} // namespace

// On two processors a cache whose share for one helper would not pay for it is read on the
// reading thread alone, as on one: an open is never slower on two processors than on one for
// that helper; on more, a helper for every 3 MB and at least four, one fewer than the processors.
BOOST_DATA_TEST_CASE(a_read_takes_its_helpers_by_the_processors_and_the_caches_size,
                     bdata::make(helpers_for_rows), row) {
    BOOST_TEST_REQUIRE(most_cache_read_helpers() == 10u);
    const auto bytes = static_cast<std::size_t>(row.cache_mb * 1024 * 1024);
    BOOST_TEST(cache_read_helpers_for(bytes, row.processors) == row.helpers);
    BOOST_TEST(cache_block_fillers_for(row.processors) == (row.processors > 2 ? 2u : 0u));
}

// A cache of a few megabytes is made and read in runs on the reading thread alone, its property
// records left waiting as with helpers, and no mesh handed to a helper that is not there: the
// model is the one the reading of one record after the other gives, properties and all.
BOOST_AUTO_TEST_CASE(a_cache_of_a_few_megabytes_is_read_in_runs_on_the_reading_thread_to_the_same_model) {
    Sample_House_Cache cache;
    const uint8_t* bytes = cache.bytes();
    const uint32_t size = cache.size();
    const auto read = [&](unsigned count) {
        const Helpers scope(count);
        if (count == runs_alone) {
            const Cache_Read_Workers workers(bytes, size);
            BOOST_TEST_REQUIRE(workers.alone());
            BOOST_TEST_REQUIRE(workers.side_by_side());
        }
        auto model = std::make_unique<Ifc_Tree>();
        BOOST_TEST_REQUIRE(read_model_cache_bytes(bytes, size, *model).ok);
        return digest_of(*model);
    };
    const Model_Digest one_by_one = read(0);
    const Model_Digest alone = read(runs_alone);
    cache.close();
    check_same_model(alone, one_by_one);
    BOOST_TEST(alone.triangle_count == digest_of(cache.saved).triangle_count);
}

// The program's kept threads take the next load's jobs after a read side by side: nothing a
// reading thread set for the read (its list of tree nodes to enter later, its window on the
// entity table) may be left on one. A kept thread that still had them would list its nodes in a
// freed list instead of entering them, and find no entity past a freed window (as it did when
// the helpers ran on kept threads without putting them back).
BOOST_AUTO_TEST_CASE(the_kept_threads_of_a_read_side_by_side_make_and_find_as_any_thread_does) {
    Sample_House_Cache cache;
    {
        const Helpers scope(6);
        Ifc_Tree read;
        BOOST_TEST_REQUIRE(read_model_cache_bytes(cache.bytes(), cache.size(), read).ok);
    }
    cache.close();
    const Wall_Model tables;
    // Jobs given together run on threads of their own: every idle kept thread takes one, and
    // threads are started for the others (the pool keeps as many as the machine's loads used).
    constexpr std::size_t least_jobs = 6;
    constexpr std::size_t most_jobs = 48;
    const std::size_t jobs = std::clamp<std::size_t>(pooled_threads_idle(), least_jobs, most_jobs);
    std::vector<std::unique_ptr<Ifc_Tree_Node>> nodes(jobs);
    std::vector<char> found_wall(jobs, 0);
    {
        std::vector<Pooled_Thread> threads;
        for (std::size_t job = 0; job < jobs; ++job)
            threads.emplace_back([&nodes, &found_wall, &tables, job] {
                found_wall[job] = entity_by_id(7) == tables.wall ? 1 : 0;
                nodes[job].reset(ifc_tree_node_new(static_cast<uint32_t>(10 + job)));
            });
    }
    for (std::size_t job = 0; job < jobs; ++job) {
        BOOST_TEST(found_wall[job] == 1);
        BOOST_TEST(node_table_lookup(static_cast<uint32_t>(10 + job)) == nodes[job].get());
    }
    nodes.clear();
}

// The system has no thread left for the third helper: the two started are joined and the
// failure is thrown (a joinable thread left behind ended the program), and the read goes on on
// the reading thread alone, to the model a reading with helpers gives.
BOOST_AUTO_TEST_CASE(a_helper_that_cannot_be_started_leaves_no_thread_behind_and_the_read_goes_on_alone) {
    Sample_House_Cache cache;
    const uint8_t* bytes = cache.bytes();
    const uint32_t size = cache.size();
    const auto read = [&] {
        auto model = std::make_unique<Ifc_Tree>();
        BOOST_TEST_REQUIRE(read_model_cache_bytes(bytes, size, *model).ok);
        return digest_of(*model);
    };
    const Helpers scope(6);
    const Model_Digest side_by_side = read();
    struct Failing_Start {
        explicit Failing_Start(unsigned started) { fail_cache_read_helper_starts_after(started); }
        ~Failing_Start() { fail_cache_read_helper_starts_after(UINT_MAX); }
        Failing_Start(const Failing_Start&) = delete;
        Failing_Start& operator=(const Failing_Start&) = delete;
    } failing(2);
    BOOST_CHECK_THROW(Cache_Read_Workers(bytes, size), std::system_error);
    const Model_Digest alone = read();
    cache.close();
    check_same_model(alone, side_by_side);
}

// A read side by side touches the blocks of its model objects and faces on threads it lets go at
// its end, from the helpers' start on, and keeps a few more untouched beneath them and beneath the
// blocks kept before it (taken out and kept again above those). Reads one after another, each model
// freed before the next, with none, a few and nearly all the blocks the store holds kept before
// them (a late touch of the read before may still be freeing its block): every block goes to one
// store only, and every read gives the saved model.
BOOST_AUTO_TEST_CASE(reads_side_by_side_with_blocks_kept_before_them_give_the_saved_model) {
    // AC11's: SampleHouse4's cache, of meshes numbered, is under a block.
    Sample_House_Cache cache(ac11_sample);
    const uint8_t* bytes = cache.bytes();
    const uint32_t size = cache.size();
    // A block for every 2 MiB of the cache, twice as many with the property sets made at once.
    BOOST_TEST_REQUIRE(size > spare_block_bytes);
    struct Restore {
        bool wait;
        ~Restore() { set_cache_properties_wait(wait); }
    } restore{cache_properties_wait()};
    const Helpers scope(6);
    std::optional<Model_Digest> first;
    for (const bool wait : {true, false})
        for (const std::size_t kept_before : {0u, 0u, 1u, 2u, 60u, 0u}) {
            set_cache_properties_wait(wait);
            trim_spare_blocks(0);
            for (std::size_t k = 0; k < kept_before; ++k)
                BOOST_TEST_REQUIRE(add_touched_spare_block());
            read_as_the_first(bytes, size, first);
        }
    trim_spare_blocks(0);
    BOOST_TEST_REQUIRE(first.has_value());
    BOOST_TEST(first->triangle_count == digest_of(cache.saved).triangle_count);
    BOOST_TEST(first->triangle_count > 0u);
}

// A representation and a representation map (read by the helpers and by the reading thread) that
// list items before and after their own records, among enough mesh items for the helpers.
std::string representation_record(uint32_t id, std::initializer_list<uint32_t> items) {
    KvBuff root;
    root.write_uint(id);
    KvBuff list;
    list.write_int(static_cast<int32_t>(items.size()));
    for (uint32_t item : items)
        list.write_uint(item);
    KvBuff record;
    record.write_buffer(root);
    record.write_buffer(list);
    return bytes_of(record);
}

std::string map_record(uint32_t id, uint32_t representation) {
    KvBuff root;
    root.write_uint(id);
    KvBuff fields;
    fields.write_uint(0);
    fields.write_uint(representation);
    KvBuff record;
    record.write_buffer(root);
    record.write_buffer(fields);
    return bytes_of(record);
}

constexpr int many_items = 3000;

// The entity items: type code and record.
using Cache_Items = std::vector<std::pair<int32_t, std::string>>;

Cache_Items items_with_references() {
    Cache_Items items;
    items.emplace_back(IfcRepresentation, representation_record(5, {100, 101}));
    items.emplace_back(IfcRepresentationMap, map_record(6, 8));
    for (int i = 0; i < many_items; ++i)
        items.emplace_back(IfcGeometricRepresentationItem, item_record(static_cast<uint32_t>(100 + i), 1));
    items.emplace_back(IfcRepresentation, representation_record(8, {100, 101, 102}));
    items.emplace_back(IfcRepresentationMap, map_record(9, 8));
    return items;
}

void fill_items_with_references(Cache_Bytes& cache) {
    for (const auto& [code, record] : items_with_references())
        cache.byte(cache_tag_entity).int32(code).block(record);
    cache.byte(cache_tag_model_end);
}

// The items as the cache writer writes them: after the index of the entity items (for a table
// of `table_count` ids), whose place in the bytes goes to index_at when asked.
std::vector<uint8_t> indexed_cache_of(const Cache_Items& items, uint32_t table_count, uint32_t highest_id,
                                      uint32_t* index_at_out = nullptr) {
    const int handle = create_cache_entry_file();
    const uint32_t index_at = write_cache_index_room(handle, table_count, highest_id);
    if (index_at_out != nullptr) *index_at_out = index_at;
    for (const auto& [code, record] : items) {
        kvfh_write_byte(handle, cache_tag_entity);
        kvfh_write_int(handle, code);
        kvfh_write_int(handle, static_cast<int32_t>(record.size()));
        kvfh_write(handle, record.data(), static_cast<int>(record.size()));
    }
    kvfh_write_byte(handle, cache_tag_model_end);
    fill_cache_index(handle, index_at);
    std::vector<uint8_t> bytes(kvfh_data_at(handle, 0), kvfh_data_at(handle, 0) + kvfh_size(handle));
    kvfh_close(handle);
    return bytes;
}

struct Reference_Row {
    unsigned helpers;
    bool indexed; // written with the index of its entity items, as the cache writer writes it
};
std::ostream& operator<<(std::ostream& os, const Reference_Row& row) {
    return os << row.helpers << " helpers" << (row.indexed ? ", indexed" : "");
}
const Reference_Row reference_rows[] = {{1, false}, {3, false}, {6, false}, {1, true}, {3, true}, {6, true}};

namespace {

// The representations and maps of items_with_references as read: the early ones find nothing yet,
// the late ones their items and representation.
void check_references_of_items_with_references(const Ifc_Tree& model) {
    auto* early = dynamic_cast<Ifc_Representation*>(model.entities.at(5));
    auto* late = dynamic_cast<Ifc_Representation*>(model.entities.at(8));
    auto* early_map = dynamic_cast<Ifc_Representation_Map*>(model.entities.at(6));
    auto* late_map = dynamic_cast<Ifc_Representation_Map*>(model.entities.at(9));
    BOOST_TEST_REQUIRE((early && late && early_map && late_map));
    BOOST_TEST(early->Items.count() == 0u);
    BOOST_TEST(late->Items.count() == 3u);
    BOOST_TEST(early_map->MappedRepresentation == nullptr);
    BOOST_TEST(late_map->MappedRepresentation == late);
}

} // namespace

// A record finds the entities of the records before it, not those of later ones, however the
// records are shared out: the reading thread's own records (the maps) are read beside the
// helpers' runs, not after them, in an indexed cache too.
BOOST_DATA_TEST_CASE(a_record_finds_only_the_entities_of_earlier_records_side_by_side_too,
                     bdata::make(reference_rows), row) {
    Cache_Bytes plain;
    fill_items_with_references(plain);
    const std::vector<uint8_t> indexed =
        indexed_cache_of(items_with_references(), 101 + many_items, 100 + many_items);
    for (unsigned count : {0u, row.helpers}) {
        BOOST_TEST_CONTEXT("helpers " << count) {
            const Helpers scope(count);
            Ifc_Tree model;
            BOOST_TEST_REQUIRE((row.indexed ? read_model_cache_bytes(indexed.data(), indexed.size(), model)
                                            : plain.read(model))
                                   .ok);
            check_references_of_items_with_references(model);
            auto* last =
                dynamic_cast<Ifc_Geometric_Representation_Item*>(model.entities.at(100 + many_items - 1));
            BOOST_TEST_REQUIRE(last != nullptr);
            BOOST_TEST(last->mesh().face_count == 1u);
        }
    }
}

// The reading thread reads its own records (the maps) first, beside the helpers' runs, up to an
// item between the runs (an older cache's file list, written among its entity items): those after
// it are read after it, as the stream comes to them. Every record finds the entities of the records
// before it, and the file list is read, however many helpers there are.
BOOST_AUTO_TEST_CASE(the_reading_threads_records_past_a_file_list_between_the_runs_are_read_in_order) {
    KvBuff file;
    file.write_wstr(u"/m/between.TSF");
    file.write_double(45000.5);
    file.write_wstr(u"notes");
    file.write_double(1.5);
    file.write_double(2.5);
    file.write_wstr(u"between.ifc");
    write_vector(file, 1, 0, 0);
    write_vector(file, 0, 1, 0);
    write_vector(file, 0, 0, 1);
    write_vector(file, 100, 200, 300);
    KvBuff list;
    list.write_byte(cache_tag_tree);
    list.write_byte(9);
    list.write_buffer(file);
    list.write_byte(cache_tag_tree_end);
    const Cache_Items items = items_with_references();
    Cache_Bytes cache;
    // The list comes right before the last representation and map: they begin the run after it.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i + 2 == items.size()) cache.files(bytes_of(list));
        cache.byte(cache_tag_entity).int32(items[i].first).block(items[i].second);
    }
    cache.byte(cache_tag_model_end);
    for (unsigned count : {0u, 1u, 3u, 6u}) {
        BOOST_TEST_CONTEXT("helpers " << count) {
            const Helpers scope(count);
            Ifc_Tree model;
            BOOST_TEST_REQUIRE(cache.read(model).ok);
            const Ifc_File_Node* read_file = model.files.first_file();
            BOOST_TEST_REQUIRE(read_file != nullptr);
            BOOST_TEST(read_file->record_time == 45000.5);
            check_references_of_items_with_references(model);
        }
    }
}

// Lies that only a cache large enough for the helpers can hold far apart: the read fails on
// several threads as it does on one.
struct Large_Lie_Row {
    const char* name;
    int at;      // the item given the lie
    uint32_t id; // the id it is given
    bool no_id;  // its record without the block of its id
};
std::ostream& operator<<(std::ostream& os, const Large_Lie_Row& row) {
    return os << row.name;
}
const Large_Lie_Row large_lie_rows[] = {
    {"two records of one id far apart", 2900, 110, false},
    {"two records of one id in one run", 12, 105, false},
    {"an id past the tables", 1500, 90000000, false},
    {"an id of 0", 2000, 0, false},
    {"a record without its id", 2500, 0, true},
};

BOOST_DATA_TEST_CASE(a_large_lying_cache_fails_side_by_side_as_on_one_thread, bdata::make(large_lie_rows),
                     row) {
    for (unsigned count : {0u, 1u, 6u, runs_alone}) {
        BOOST_TEST_CONTEXT("helpers " << count) {
            const Helpers scope(count);
            Cache_Bytes cache;
            for (int i = 0; i < many_items; ++i) {
                const uint32_t id = i == row.at ? row.id : static_cast<uint32_t>(100 + i);
                std::string record = item_record(id, 1);
                if (i == row.at && row.no_id) record = record.substr(8);
                cache.byte(cache_tag_entity).int32(IfcGeometricRepresentationItem).block(record);
            }
            cache.byte(cache_tag_model_end);
            if (count == runs_alone)
                BOOST_TEST_REQUIRE(Cache_Read_Workers(cache.data(), cache.size()).alone());
            Ifc_Tree model;
            const Cache_Read_Result result = cache.read(model);
            BOOST_TEST(!result.ok);
            BOOST_TEST(!result.error.is_empty());
        }
    }
}

// A cache with an index of its mesh items, written as the cache writer writes it, its bytes
// then changed in one 32-bit word of the index block (none for a word of -1).
struct Index_Row {
    const char* name;
    int word; // of the index block: 0 magic, 1 highest id, 2 items, 3 step, 4 slots, 5... offsets
    int32_t change;
    bool read_side_by_side;
};
std::ostream& operator<<(std::ostream& os, const Index_Row& row) {
    return os << row.name;
}
const Index_Row index_rows[] = {
    {"as written", -1, 0, true},
    {"a run's first offset one byte late", 9, 1, false},
    {"an offset inside a run one byte late (not used)", 6, 1, true},
    {"one item more than written", 2, 1, false},
    {"a first offset not right after it (passed by)", 5, 9, true},
    {"an offset past the data (passed by)", 7, 1 << 28, true},
    {"another magic (passed by)", 0, 1, true},
};

std::vector<uint8_t> indexed_cache(const Index_Row& row) {
    Cache_Items items;
    for (int i = 0; i < many_items; ++i)
        items.emplace_back(IfcGeometricRepresentationItem, item_record(static_cast<uint32_t>(100 + i), 1));
    uint32_t index_at = 0;
    std::vector<uint8_t> bytes = indexed_cache_of(items, many_items + 200, many_items + 200, &index_at);
    if (row.word >= 0) {
        uint8_t* word = bytes.data() + index_at + 5 + 4 * row.word;
        int32_t value;
        std::memcpy(&value, word, 4);
        value += row.change;
        std::memcpy(word, &value, 4);
    }
    return bytes;
}

// The index cuts the items into runs for the threads; one that does not fit the items fails the
// read side by side (the threads check every item), one that does not fit the data is passed by.
// On one thread the items are read one after the other whatever it says.
BOOST_DATA_TEST_CASE(an_entity_index_that_does_not_fit_fails_the_read_side_by_side_or_is_passed_by,
                     bdata::make(index_rows), row) {
    const std::vector<uint8_t> bytes = indexed_cache(row);
    uint32_t items = 0;
    std::memcpy(&items, bytes.data() + kv_header_size + 5 + 8, 4);
    if (row.word != 2) BOOST_TEST(items == uint32_t(many_items));
    for (unsigned count : {0u, 3u}) {
        BOOST_TEST_CONTEXT("helpers " << count) {
            const Helpers scope(count);
            Ifc_Tree model;
            const Cache_Read_Result result = read_model_cache_bytes(bytes.data(), bytes.size(), model);
            BOOST_TEST(result.ok == (count == 0 || row.read_side_by_side));
            if (!result.ok) continue;
            auto* last =
                dynamic_cast<Ifc_Geometric_Representation_Item*>(model.entities.at(100 + many_items - 1));
            BOOST_TEST_REQUIRE(last != nullptr);
            BOOST_TEST(last->mesh().face_count == 1u);
        }
    }
}

// Object trees after enough entity items for the helpers, read beside the records or at once: two
// placements of a wall, a node of a wall's id that names another entity, a property branch that
// its node's wall takes and one that no entity takes, each holding nodes of walls' ids.
struct Tree_Row {
    const char* name;
    void (*trees)(Cache_Bytes& cache);
    bool entity_after_trees; // an entity item after the trees: they are read at once then
};
std::ostream& operator<<(std::ostream& os, const Tree_Row& row) {
    return os << row.name;
}

Cache_Bytes& tree_node(Cache_Bytes& cache, uint32_t step_id, int16_t type_code, uint32_t entity_id) {
    KvBuff fields;
    fields.write_uint(step_id);
    fields.write_int(type_code);
    fields.write_uint(0);
    fields.write_byte(node_visible | node_active);
    fields.write_byte(0);
    fields.write_uint(entity_id);
    return cache.byte(9).block(fields);
}

void placements_and_branches(Cache_Bytes& c) {
    c.byte(cache_tag_tree);
    tree_node(c, 0, IfcBuilding, 0).byte(8);
    tree_node(c, 10, IfcWall, 10);
    tree_node(c, 10, IfcWall, 10);
    tree_node(c, 11, IfcWall, 100);
    tree_node(c, 12, IfcWall, 12).byte(8);
    tree_node(c, 0, KV_PropertyBranch, 0).byte(8);
    tree_node(c, 13, IfcPropertySet, 0).byte(10);
    c.byte(10);
    tree_node(c, 0, IfcBuildingStorey, 0).byte(8);
    tree_node(c, 0, KV_PropertyBranch, 0).byte(8);
    tree_node(c, 14, IfcPropertySet, 0).byte(10);
    c.byte(10);
    tree_node(c, 13, IfcWall, 13);
    c.byte(10).byte(cache_tag_tree_end);
    c.byte(cache_tag_tree);
    tree_node(c, 14, IfcWall, 14);
    c.byte(cache_tag_tree_end);
}

// A property branch below the node of an entity whose class keeps no tree (a representation
// item), holding a node of a wall's id: the branch is freed, not lost, and the wall keeps no link
// to it.
void branch_of_an_entity_without_a_tree(Cache_Bytes& c) {
    c.byte(cache_tag_tree);
    tree_node(c, 0, IfcBuilding, 0).byte(8);
    tree_node(c, 0, IfcGeometricRepresentationItem, 100).byte(8);
    tree_node(c, 0, KV_PropertyBranch, 0).byte(8);
    tree_node(c, 13, IfcPropertySet, 0).byte(10);
    c.byte(10);
    tree_node(c, 12, IfcWall, 12);
    c.byte(10).byte(cache_tag_tree_end);
}

const Tree_Row tree_rows[] = {
    {"placements and branches", placements_and_branches, false},
    {"placements and branches, an entity item after them", placements_and_branches, true},
    {"a branch of an entity without a tree", branch_of_an_entity_without_a_tree, false},
    {"a branch of an entity without a tree, an entity item after it", branch_of_an_entity_without_a_tree,
     true},
    {"a node too short for its fields",
     [](Cache_Bytes& c) {
         c.byte(cache_tag_tree);
         tree_node(c, 0, IfcBuilding, 0).byte(8);
         tree_node(c, 10, IfcWall, 10);
         c.byte(9).int32(6).int32(12).byte(0).byte(0).byte(10).byte(cache_tag_tree_end);
     },
     false},
    {"a node past the tables",
     [](Cache_Bytes& c) {
         c.byte(cache_tag_tree);
         tree_node(c, 10, IfcWall, 10).byte(8);
         tree_node(c, 90000000, IfcWall, 0).byte(10).byte(cache_tag_tree_end);
     },
     false},
    {"a tree item without its node",
     [](Cache_Bytes& c) {
         c.byte(cache_tag_tree);
         tree_node(c, 10, IfcWall, 10).byte(cache_tag_tree_end);
         c.byte(cache_tag_tree).byte(3);
     },
     false},
    {"trees nested without end",
     [](Cache_Bytes& c) {
         c.byte(cache_tag_tree);
         for (int i = 0; i < 3000; ++i)
             tree_node(c, 0, IfcBuilding, 0).byte(8);
     },
     false},
};

// What a read left of the trees: the model tree's nodes in pre-order, the walls' tree nodes and
// the node table at the walls' ids (by their place in the model tree, or as a node outside it).
std::vector<std::string> trees_read(const Cache_Read_Result& result, Ifc_Tree& model) {
    std::vector<std::string> out{result.ok ? "read" : "failed: " + result.error.to_utf8()};
    std::vector<const Smp_Node*> order;
    for (const Smp_Node* n = model.first(); n != nullptr; n = n->next()) {
        const auto* node = static_cast<const Ifc_Tree_Node*>(n);
        order.push_back(n);
        out.push_back(std::to_string(node->depth()) + " " + std::to_string(node->type_code) + " " +
                      std::to_string(node->step_id) + " " +
                      std::to_string(node->entity != nullptr ? node->entity->id : -1));
    }
    const auto place = [&order](const Ifc_Tree_Node* node) -> std::string {
        if (node == nullptr) return "none";
        const auto at = std::find(order.begin(), order.end(), node);
        if (at != order.end()) return "tree node " + std::to_string(at - order.begin());
        return "outside " + std::to_string(node->type_code) + " " + std::to_string(node->step_id);
    };
    for (int32_t id = 10; id <= 14; ++id) {
        const auto* wall = dynamic_cast<const Ifc_Product*>(model.entities.at(id));
        out.push_back("wall " + std::to_string(id) + ": " +
                      (wall == nullptr ? "missing" : place(wall->tree_node)) + ", table " +
                      place(static_cast<uint32_t>(id) < model.nodes.count()
                                ? model.nodes[static_cast<uint32_t>(id)]
                                : nullptr) +
                      ", own " + (wall == nullptr ? "none" : place(wall->get_tree_node())));
    }
    return out;
}

// The cache record of a bare wall, as the writer writes it.
std::string wall_record(int32_t id) {
    std::unique_ptr<Ifc_Node> wall(new_empty_entity(IfcWall));
    wall->id = id;
    KvBuff record, scratch;
    wall->write_cache(record, scratch, -1);
    return bytes_of(record);
}

BOOST_DATA_TEST_CASE(object_trees_read_beside_the_records_end_as_read_at_once, bdata::make(tree_rows), row) {
    Cache_Bytes cache;
    for (int32_t id = 10; id <= 14; ++id)
        cache.byte(cache_tag_entity).int32(IfcWall).block(wall_record(id));
    for (int i = 0; i < many_items; ++i)
        cache.byte(cache_tag_entity)
            .int32(IfcGeometricRepresentationItem)
            .block(item_record(static_cast<uint32_t>(100 + i), 1));
    cache.byte(cache_tag_trees);
    row.trees(cache);
    if (row.entity_after_trees) cache.byte(cache_tag_entity).int32(IfcWall).block(wall_record(20));
    cache.byte(cache_tag_model_end);
    std::vector<std::string> alone;
    for (unsigned count : {0u, 1u, 3u}) {
        BOOST_TEST_CONTEXT("helpers " << count) {
            const Helpers scope(count);
            Ifc_Tree model;
            const Cache_Read_Result result = cache.read(model);
            const std::vector<std::string> read = trees_read(result, model);
            if (count == 0) {
                alone = read;
                BOOST_TEST(read.size() > (result.ok ? 6u : 5u));
            } else {
                BOOST_TEST(read == alone, boost::test_tools::per_element());
            }
        }
    }
}

// An open from a cache lets its blocks ask for large pages again, whatever an earlier load found:
// the first touch is timed again and the model objects' blocks touch large pages again; a cache
// below 2 MiB leaves the stores' own hint as it was, on or off.
BOOST_AUTO_TEST_CASE(an_open_from_a_cache_asks_for_large_pages_again) {
    struct Restore {
        bool stores = large_pages_allowed();
        bool objects = model_object_touches_large_pages();
        ~Restore() {
            allow_large_pages(stores);
            set_model_object_touches_large_pages(objects);
            allow_large_page_hints();
        }
    } restore;
    for (const bool stores : {false, true}) {
        allow_large_pages(stores);
        note_large_page_touch(1.0);
        set_model_object_touches_large_pages(false);
        BOOST_TEST_REQUIRE(!large_page_hints_allowed());
        let_a_load_ask_for_large_pages(std::size_t{1} << 20);
        BOOST_TEST(large_page_hints_allowed());
        BOOST_TEST(model_object_touches_large_pages());
        BOOST_TEST(large_pages_allowed() == stores);
    }
}

// Items holding one block of packed faces: the first record holding the block holds it whole, the
// other items' records name that item (and keep their own edge points). Two sizes of box, so two
// blocks, and one item held unpacked among them.
namespace {

std::unique_ptr<Ifc_Geometric_Representation_Item> box_item(int32_t id, double height, bool packed) {
    auto item = std::make_unique<Ifc_Geometric_Representation_Item>();
    item->id = id;
    OpenGL::Solid& mesh = item->mesh();
    mesh.add_quad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0});
    mesh.add_quad({0, 0, height}, {1, 0, height}, {1, 1, height}, {0, 1, height});
    mesh.edges = {{0, 0, 0}, {1, 0, 0}, {static_cast<double>(id), -0.0, height}, {0, 0, 0}};
    if (packed) BOOST_TEST_REQUIRE(item->pack_faces());
    return item;
}

// The record the item writes while a cache's writing has written the faces of `written`.
std::string item_record_written(Ifc_Geometric_Representation_Item& item, Written_Packed_Faces& written) {
    set_written_packed_faces(&written);
    KvBuff record, scratch;
    item.write_cache(record, scratch, 0);
    set_written_packed_faces(nullptr);
    return bytes_of(record);
}

bool same_edge_points(const OpenGL::Solid& a, const OpenGL::Solid& b) {
    if (a.edges.size() != b.edges.size()) return false;
    for (std::size_t i = 0; i < a.edges.size(); ++i) {
        const OpenGL::Vector3d p = a.edges[i], q = b.edges[i];
        if (std::memcmp(&p, &q, sizeof p) != 0) return false;
    }
    return true;
}

struct Named_Faces_Row {
    int items;
    unsigned helpers;
};
std::ostream& operator<<(std::ostream& os, const Named_Faces_Row& row) {
    return os << row.items << " items, " << row.helpers << " helpers";
}
const Named_Faces_Row named_faces_rows[] = {{5, 0},    {4000, 0}, {4000, runs_alone},
                                            {4000, 1}, {4000, 3}, {4000, 6}};

} // namespace

BOOST_DATA_TEST_CASE(items_naming_an_earlier_items_packed_faces_come_back_holding_that_block,
                     bdata::make(named_faces_rows), row) {
    std::vector<std::unique_ptr<Ifc_Geometric_Representation_Item>> saved;
    Written_Packed_Faces written;
    Cache_Bytes cache;
    std::size_t whole_bytes = 0, naming_bytes = 0;
    for (int i = 0; i < row.items; ++i) {
        saved.push_back(box_item(10 + i, i % 2 == 0 ? 2.0 : 3.0, i != 2));
        const std::string record = item_record_written(*saved.back(), written);
        (i < 2 ? whole_bytes : naming_bytes) = record.size();
        cache.byte(cache_tag_entity).int32(IfcGeometricRepresentationItem).block(record);
    }
    cache.byte(cache_tag_model_end);
    // The first two hold their blocks whole; the others name them in a shorter record.
    BOOST_TEST(written.holders.size() == 2u);
    BOOST_TEST(naming_bytes < whole_bytes);
    const std::size_t held = OpenGL::Packed_Faces::held_count();
    const Helpers scope(row.helpers);
    Ifc_Tree model;
    const Cache_Read_Result result = cache.read(model);
    BOOST_TEST_REQUIRE(result.ok, result.error.to_utf8());
    // The blocks the saving items hold, held once more: none made again.
    BOOST_TEST(OpenGL::Packed_Faces::held_count() == held);
    for (int i = 0; i < row.items; ++i) {
        BOOST_TEST_CONTEXT("item " << 10 + i) {
            auto* item = dynamic_cast<Ifc_Geometric_Representation_Item*>(model.entities.at(10 + i));
            BOOST_TEST_REQUIRE(item != nullptr);
            BOOST_TEST(item->faces_packed() == (i != 2));
            BOOST_TEST(item->held_face_count() == 4u);
            if (i != 2) {
                const OpenGL::Packed_Faces::Owner read = item->hold_packed_faces();
                const OpenGL::Packed_Faces::Owner own =
                    saved[static_cast<std::size_t>(i)]->hold_packed_faces();
                BOOST_TEST(read.get() == own.get());
            }
            BOOST_TEST(same_edge_points(item->held_mesh(), saved[static_cast<std::size_t>(i)]->held_mesh()));
        }
    }
    // Written again, the model read back writes the records the saving items write.
    Written_Packed_Faces read_again, saved_again;
    for (int i = 0; i < std::min(row.items, 5); ++i) {
        auto* item = dynamic_cast<Ifc_Geometric_Representation_Item*>(model.entities.at(10 + i));
        BOOST_TEST(item_record_written(*item, read_again) ==
                   item_record_written(*saved[static_cast<std::size_t>(i)], saved_again));
    }
}

namespace {

// A record naming faces that no item of the cache holds whole: each refuses the cache.
struct Bad_Name_Row {
    const char* name;
    int32_t named;          // the id the fourth item's record names; 0 for the cases below
    bool named_unpacked;    // names the third item, held unpacked
    bool names_a_namer;     // names the second item, which names the first
    bool names_other_faces; // names the first item, holding faces of another count
};
std::ostream& operator<<(std::ostream& os, const Bad_Name_Row& row) {
    return os << row.name;
}
const Bad_Name_Row bad_name_rows[] = {
    {"no id", 0, false, false, false},
    {"an id past the tables", 1000000, false, false, false},
    {"a negative id", -3, false, false, false},
    {"an id of no entity", 12 + 40, false, false, false},
    {"itself", 13, false, false, false},
    {"an item held unpacked", 0, true, false, false},
    {"an item naming another", 0, false, true, false},
    {"an item of faces of another count", 0, false, false, true},
};

} // namespace

BOOST_DATA_TEST_CASE(a_record_naming_faces_no_item_holds_refuses_the_cache,
                     bdata::make(bad_name_rows) * bdata::make(std::vector<unsigned>{0, runs_alone, 3}), row,
                     helpers) {
    // Items 10 and 11 hold one block, 12 the same faces unpacked, 13 names the row's item.
    std::vector<std::unique_ptr<Ifc_Geometric_Representation_Item>> saved;
    saved.push_back(box_item(10, 2.0, true));
    saved.push_back(box_item(11, 2.0, true));
    saved.push_back(box_item(12, 2.0, false));
    saved.push_back(box_item(13, 2.0, true));
    if (row.names_other_faces) {
        // Item 10's block of another count: one quad fewer.
        saved[0] = std::make_unique<Ifc_Geometric_Representation_Item>();
        saved[0]->id = 10;
        saved[0]->mesh().add_quad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0});
        BOOST_TEST_REQUIRE(saved[0]->pack_faces());
    }
    std::vector<std::string> records;
    {
        Written_Packed_Faces written;
        records.push_back(item_record_written(*saved[0], written));
        records.push_back(item_record_written(*saved[1], written));
        records.push_back(item_record_written(*saved[2], written));
        const OpenGL::Packed_Faces::Owner faces = saved[3]->hold_packed_faces();
        Written_Packed_Faces naming;
        naming.holders[faces.get()] = row.named_unpacked      ? 12
                                      : row.names_a_namer     ? 11
                                      : row.names_other_faces ? 10
                                                              : row.named;
        records.push_back(item_record_written(*saved[3], naming));
    }
    // Many items beside them when the read is to have helpers.
    Cache_Bytes cache;
    for (const std::string& record : records)
        cache.byte(cache_tag_entity).int32(IfcGeometricRepresentationItem).block(record);
    if (helpers != 0)
        for (int i = 0; i < 4000; ++i)
            cache.byte(cache_tag_entity)
                .int32(IfcGeometricRepresentationItem)
                .block(item_record(static_cast<uint32_t>(100 + i), 1));
    cache.byte(cache_tag_model_end);
    const Helpers scope(helpers);
    Ifc_Tree model;
    const Cache_Read_Result result = cache.read(model);
    BOOST_TEST(!result.ok);
    BOOST_TEST(result.error.to_utf8().find("a mesh that names faces no item of the cache holds") !=
                   std::string::npos,
               result.error.to_utf8());
}

BOOST_AUTO_TEST_SUITE_END()

namespace {

// A product's box, triangles and area as its meshes place them (mapped copies included).
struct Placed_Shape {
    bool boxed = false;
    OpenGL::Vector3d lo, hi;
    std::size_t triangles = 0, placed = 0;
    double area = 0;
};

// The same shapes, the boxes to within tolerance metres and the areas to 1e-6 of theirs.
void check_same_shapes(const std::map<std::string, Placed_Shape>& got,
                       const std::map<std::string, Placed_Shape>& want, double tolerance) {
    BOOST_TEST(got.size() == want.size());
    for (const auto& [id, w] : want)
        BOOST_TEST_CONTEXT(id) {
            const auto found = got.find(id);
            BOOST_TEST_REQUIRE((found != got.end()));
            const Placed_Shape& g = found->second;
            BOOST_TEST(g.boxed == w.boxed);
            BOOST_TEST((g.lo - w.lo).length() <= tolerance, g.lo.x << "," << g.lo.y << "," << g.lo.z);
            BOOST_TEST((g.hi - w.hi).length() <= tolerance, g.hi.x << "," << g.hi.y << "," << g.hi.z);
            BOOST_TEST(g.triangles == w.triangles);
            BOOST_TEST(g.placed == w.placed);
            BOOST_TEST(std::fabs(g.area - w.area) <= 1e-6 * w.area, g.area << " against " << w.area);
        }
}

// Every product's placed shape, by GlobalId.
std::map<std::string, Placed_Shape> placed_shapes_of(Ifc_Tree& model) {
    std::map<std::string, Placed_Shape> shapes;
    for (uint32_t id = 1; id < model.entities.count(); ++id) {
        Ifc_Node* e = model.entities.at(static_cast<int32_t>(id));
        if (e == nullptr || !e->is_product()) continue;
        auto* p = static_cast<Ifc_Product*>(e);
        if (p->get_global_id() == nullptr) continue;
        std::size_t triangles = 0;
        double area = 0, oriented[6];
        for (auto& solid : p->solids) {
            triangles += solid->face_count;
            double a = 0;
            solid->measure_shape(nullptr, a, oriented);
            area += a;
        }
        std::vector<Mapped_Mesh> meshes;
        p->collect_mapped_meshes(meshes);
        for (const Mapped_Mesh& m : meshes)
            if (m.mesh != nullptr) {
                triangles += m.mesh->face_count;
                double a = 0;
                m.mesh->measure_shape(&m.matrix, a, oriented);
                area += a;
            }
        Placed_Shape& shape = shapes[UnicodeString(p->get_global_id()).to_utf8()];
        shape.boxed = p->get_mesh_bounds(shape.lo, shape.hi);
        shape.triangles = triangles;
        shape.placed = meshes.size();
        shape.area = area;
    }
    return shapes;
}

const unit_building::Unit cached_units[] = {unit_building::metre, unit_building::millimetre,
                                            unit_building::foot};

} // namespace

BOOST_AUTO_TEST_SUITE(unit_building_cache)

// The building in metres, millimetres and feet saved into a model cache and read back: the model,
// its products' properties in the file's units and every mapped copy's place, triangles and area
// come back as they were saved, and the three files' products lie where the metre file's do.
BOOST_AUTO_TEST_CASE(the_building_comes_back_from_its_cache_in_every_unit) {
    std::map<std::string, Placed_Shape> metre_shapes;
    for (const unit_building::Unit& unit : cached_units) {
        BOOST_TEST_CONTEXT(unit.name) {
            const std::filesystem::path folder =
                std::filesystem::temp_directory_path() /
                ("cache_unit_building_" + std::string(unit.name) + "_" + std::to_string(getpid()));
            struct Removed {
                std::filesystem::path path;
                ~Removed() {
                    std::error_code ignored;
                    std::filesystem::remove_all(path, ignored);
                }
            } removed{folder};
            std::filesystem::create_directories(folder);
            const std::string path = (folder / (std::string("building-") + unit.name + ".ifc")).string();
            std::ofstream(path, std::ios::binary) << unit_building::building_text(unit);
            Ifc_Tree saved;
            BOOST_TEST_REQUIRE(load_into(saved, {path}).failed == 0u);
            make_held_rows_whole(saved);
            const Model_Digest saved_digest = digest_of(saved);
            const std::map<std::string, Placed_Shape> saved_shapes = placed_shapes_of(saved);
            // The walls, the opening and the chairs; the site, the building and the storey.
            BOOST_TEST(saved_shapes.size() == 6u + unit_building::furniture_count);
            const int handle = create_cache_entry_file();
            BOOST_TEST_REQUIRE(handle >= 0);
            write_model_cache(handle, saved);
            auto model = std::make_unique<Ifc_Tree>();
            const bool read = read_model_cache_bytes(kvfh_data_at(handle, 0), kvfh_size(handle), *model).ok;
            kvfh_close(handle);
            BOOST_TEST_REQUIRE(read);
            check_same_tree_and_products(saved_digest, digest_of(*model));
            const std::map<std::string, Placed_Shape> read_shapes = placed_shapes_of(*model);
            check_same_shapes(read_shapes, saved_shapes, 1e-9);
            if (metre_shapes.empty()) metre_shapes = read_shapes;
            check_same_shapes(read_shapes, metre_shapes, 1e-6);
        }
    }
}

BOOST_AUTO_TEST_SUITE_END()
