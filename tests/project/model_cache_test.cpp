// The frame of the binary model cache: header versions, the file list and its defaults, object
// trees, view settings, and caches that lie about their sizes, ids and nesting.
#include "model_cache_bytes.h"
#include "project_test_support.h"

#include "core/kv_buff.h"
#include "core/kv_file.h"
#include "model/core/ifc_node.h"
#include "model/core/ifc_representation_item.h"
#include "model/geometry/ifc_representations.h"
#include "model/product/ifc_classifications.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "model/registry/ifc_entity_registry.h"
#include "model/registry/ifc_entity_table.h"
#include "model/registry/ifc_entity_trees.h"
#include "model/registry/waiting_properties.h"
#include "platform/worker_threads.h"
#include "project/cache_index.h"
#include "project/cache_read_workers.h"
#include "step/generated/ifc_entity_types.h"
#include "trees/ifc_tree.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

using namespace project_test;
using namespace model_cache_test;
namespace bdata = boost::unit_test::data;

namespace {

// A file record cut after its position vector.
std::string short_file_list() {
    KvBuff record;
    record.write_wstr(u"/m/a.TSF");
    record.write_double(45000.5);
    record.write_wstr(u"notes");
    record.write_double(1.5);
    record.write_double(2.5);
    record.write_wstr(u"a.ifc");
    write_vector(record, 1, 0, 0);
    write_vector(record, 0, 1, 0);
    write_vector(record, 0, 0, 1);
    write_vector(record, 100, 200, 300);
    KvBuff list;
    list.write_byte(cache_tag_tree);
    list.write_byte(9);
    list.write_buffer(record);
    list.write_byte(cache_tag_tree_end);
    return bytes_of(list);
}

struct Version_Row {
    int16_t version;
    int16_t sub_version;
    bool read;
    bool changed;
};
std::ostream& operator<<(std::ostream& os, const Version_Row& row) {
    return os << row.version << "." << row.sub_version;
}
const Version_Row version_rows[] = {
    {1, 11, true, false}, {1, 10, true, false}, {1, 9, true, false},  {1, 8, true, false},
    {1, 7, true, false},  {1, 6, true, false},  {1, 5, true, true},   {1, 4, true, true},
    {0, 3, true, true},   {2, 6, false, false}, {2, 7, false, false}, {1, 12, false, false},
};

} // namespace

BOOST_AUTO_TEST_SUITE(model_cache)

BOOST_DATA_TEST_CASE(newer_caches_are_refused_untouched_and_older_ones_count_as_changed,
                     bdata::make(version_rows), row) {
    Cache_Bytes cache(row.version, row.sub_version);
    cache.files(short_file_list()).byte(cache_tag_trees).byte(cache_tag_model_end);
    Ifc_Tree model;
    const Cache_Read_Result result = cache.read(model);
    BOOST_TEST(result.ok == row.read);
    BOOST_TEST(bool(model.changed) == row.changed);
    BOOST_TEST(records_in_order(model.files).size() == (row.read ? 1u : 0u));
    BOOST_TEST(model.cache_counter == (row.read ? 7 : 1));
    if (!row.read) BOOST_TEST(model.entities.count() == 0u);
}

BOOST_AUTO_TEST_CASE(a_file_record_that_ends_early_gives_its_trailing_fields_their_defaults) {
    Cache_Bytes cache;
    cache.files(short_file_list()).byte(cache_tag_model_end);
    Ifc_Tree model;
    BOOST_TEST_REQUIRE(cache.read(model).ok);
    const Ifc_File_Node* file = model.files.first_file();
    BOOST_TEST_REQUIRE(file != nullptr);
    BOOST_TEST(file->notes.to_utf8() == "notes");
    BOOST_TEST(file->gross_value == 2.5);
    BOOST_TEST(file->position_mm.z == 300);
    BOOST_TEST(file->user_name.is_empty());
    BOOST_TEST(file->file.container_entry.to_utf8() == "a.ifc");
    BOOST_TEST(file->original_path.is_empty());
    BOOST_TEST(file->file_time == 0);
    BOOST_TEST(file->visible == 1);
    BOOST_TEST(file->turns.empty());
}

struct View_Row {
    uint32_t second_block_bytes;
    bool read;
};
std::ostream& operator<<(std::ostream& os, const View_Row& row) {
    return os << row.second_block_bytes << " bytes";
}
const View_Row view_rows[] = {{12, true}, {11, false}, {30, true}};

BOOST_DATA_TEST_CASE(the_view_settings_need_the_storey_spread_and_default_the_rest, bdata::make(view_rows),
                     row) {
    Cache_View_Settings written;
    written.transparency_selected = 99;
    written.field_of_view = 61;
    written.force_layer = true;
    written.coordinate_centre = {1, 2, 3};
    written.storey_spread[2] = -4;
    const int handle = create_cache_entry_file();
    BOOST_TEST_REQUIRE(handle >= 0);
    write_view_settings(handle, written);
    const uint8_t* image = kvfh_data_at(handle, 0);
    KvBuff view;
    view.attach(image + kv_header_size + 1, kvfh_size(handle) - kv_header_size - 1);
    KvBuff first, second;
    view.read_buffer(first);
    view.read_buffer(second);
    KvBuff cut;
    cut.write_bytes(second.data(), static_cast<int>(std::min(row.second_block_bytes, second.size())));
    Cache_Bytes cache;
    cache.byte(cache_tag_model_end).byte(cache_tag_view).block(first).block(cut);
    kvfh_close(handle);
    Ifc_Tree model;
    const Cache_Read_Result result = cache.read(model);
    BOOST_TEST(result.ok == row.read);
    if (!result.ok) return;
    BOOST_TEST_REQUIRE(result.view.has_value());
    BOOST_TEST(result.view->coordinate_centre.y == 2);
    BOOST_TEST(result.view->storey_spread[2] == -4);
    if (row.second_block_bytes >= second.size()) {
        BOOST_TEST((*result.view == written));
    } else {
        Cache_View_Settings defaults;
        defaults.coordinate_centre = written.coordinate_centre;
        std::copy(std::begin(written.storey_spread), std::end(written.storey_spread), defaults.storey_spread);
        BOOST_TEST((*result.view == defaults));
    }
}

// The view settings' second block as written for these settings, and the first.
struct Written_View {
    KvBuff first, second;
    std::vector<uint8_t> image;
    explicit Written_View(const Cache_View_Settings& settings) {
        const int handle = create_cache_entry_file();
        BOOST_TEST_REQUIRE(handle >= 0);
        write_view_settings(handle, settings);
        image.assign(kvfh_data_at(handle, 0), kvfh_data_at(handle, 0) + kvfh_size(handle));
        kvfh_close(handle);
        KvBuff view;
        view.attach(image.data() + kv_header_size + 1,
                    static_cast<uint32_t>(image.size() - kv_header_size - 1));
        view.read_buffer(first);
        view.read_buffer(second);
    }
};

// The classification branch's open rows follow the other settings in a block of their own: they
// come back as written, and settings written without them read as before.
BOOST_AUTO_TEST_CASE(the_open_classification_rows_come_back_after_the_view_settings) {
    Cache_View_Settings written;
    written.field_of_view = 50;
    written.open_classification_rows = {
        {{u"Uniclass - 2.0", 0}}, {{u"Uniclass - 2.0", 0}, {u"Ss", 0}, {u"Ss.20", 3}}, {{u"", 1}}};
    const Written_View view(written);
    Cache_View_Settings without = written;
    without.open_classification_rows.clear();
    // Without rows, the block is the settings' fields alone, as before rows were kept.
    const Written_View plain(without);
    BOOST_TEST(plain.second.size() == 28u);
    BOOST_TEST(view.second.size() > plain.second.size());
    for (const Written_View* v : {&view, &plain}) {
        Cache_Bytes cache;
        cache.byte(cache_tag_model_end).byte(cache_tag_view).block(v->first).block(v->second);
        Ifc_Tree model;
        const Cache_Read_Result result = cache.read(model);
        BOOST_TEST_REQUIRE(result.ok);
        BOOST_TEST_REQUIRE(result.view.has_value());
        BOOST_TEST((*result.view == (v == &view ? written : without)));
    }
}

// Rows from a stranger's cache: a block of them that does not read as it was written gives no
// open rows (the branch opens as built), before anything is kept for counts beyond its bytes;
// the settings before them stay as written.
struct Damaged_Rows {
    const char* what;
    std::function<void(KvBuff&)> rows;
};
std::ostream& operator<<(std::ostream& os, const Damaged_Rows& row) {
    return os << row.what;
}
const Damaged_Rows damaged_rows[] = {
    {"a row count beyond the bytes",
     [](KvBuff& b) {
         b.write_uint(0x7fffffff);
         b.write_uint(0);
     }},
    {"a row without steps",
     [](KvBuff& b) {
         b.write_uint(1);
         b.write_ushort(0);
         b.write_int(0);
         b.write_short(0);
     }},
    {"steps beyond the bytes",
     [](KvBuff& b) {
         b.write_uint(1);
         b.write_ushort(60000);
         b.write_wstr(u"a");
         b.write_uint(0);
     }},
    {"a name without its end",
     [](KvBuff& b) {
         b.write_uint(1);
         b.write_ushort(1);
         b.write_bytes("a\0b\0c\0d\0", 8);
     }},
    {"a place cut short",
     [](KvBuff& b) {
         b.write_uint(1);
         b.write_ushort(1);
         b.write_wstr(u"abc");
         b.write_short(0);
     }},
    {"a second row beyond the bytes",
     [](KvBuff& b) {
         b.write_uint(2);
         b.write_ushort(1);
         b.write_wstr(u"a");
         b.write_uint(0);
         b.write_ushort(2);
         b.write_wstr(u"b");
     }},
};

BOOST_DATA_TEST_CASE(damaged_open_rows_give_none_and_leave_the_settings_before_them,
                     bdata::make(damaged_rows), row) {
    Cache_View_Settings written;
    written.transparency_selected = 77;
    written.prevent_mapped = true;
    const Written_View view(written);
    KvBuff rows;
    row.rows(rows);
    KvBuff second;
    second.write_bytes(view.second.data(), static_cast<int>(view.second.size()));
    second.write_buffer(rows);
    Cache_Bytes cache;
    cache.byte(cache_tag_model_end).byte(cache_tag_view).block(view.first).block(second);
    Ifc_Tree model;
    const Cache_Read_Result result = cache.read(model);
    BOOST_TEST_REQUIRE(result.ok);
    BOOST_TEST_REQUIRE(result.view.has_value());
    BOOST_TEST((*result.view == written));
}

BOOST_AUTO_TEST_CASE(a_cache_without_view_settings_has_none) {
    Cache_Bytes cache;
    cache.byte(cache_tag_model_end);
    Ifc_Tree model;
    const Cache_Read_Result result = cache.read(model);
    BOOST_TEST(result.ok);
    BOOST_TEST(!result.view.has_value());
}

BOOST_AUTO_TEST_CASE(two_files_and_a_revision_are_listed_in_depth_first_order) {
    Ifc_Tree model;
    Ifc_File_Node* a = new_file_record(u("/m/a.ifc"));
    Ifc_File_Node* b = new_file_record(u("/m/b.ifc"));
    model.files.insert(a);
    model.files.insert(b);
    Ifc_File_Node* r = new_file_record(u("/m/b2.ifc"));
    model.files.insert(r, b);
    b->turns.push_back({1, 2, 33});
    b->user_name = u("B");
    a->visible = 0;
    const int handle = create_cache_entry_file();
    BOOST_TEST_REQUIRE(write_model_cache(handle, model));
    // The file list block: after the reserved 64 bits, its nested list.
    KvBuff all;
    all.attach(kvfh_data_at(handle, 0) + kv_header_size, kvfh_size(handle) - kv_header_size);
    BOOST_TEST(all.read_byte() == cache_tag_files);
    KvBuff block, list;
    all.read_buffer(block);
    block.read_int64();
    block.read_buffer(list);
    std::vector<int> frame;
    while (list.remaining() > 0) {
        const uint8_t b8 = list.read_byte();
        frame.push_back(b8);
        if (b8 == 9) {
            KvBuff record;
            list.read_buffer(record);
        }
    }
    BOOST_TEST(frame == std::vector<int>({11, 9, 12, 11, 9, 8, 9, 10, 12}), boost::test_tools::per_element());
    std::vector<uint8_t> bytes(kvfh_data_at(handle, 0), kvfh_data_at(handle, 0) + kvfh_size(handle));
    kvfh_close(handle);
    Ifc_Tree read;
    BOOST_TEST_REQUIRE(read_model_cache_bytes(bytes.data(), bytes.size(), read).ok);
    const std::vector<Ifc_File_Node*> files = records_in_order(read.files);
    BOOST_TEST_REQUIRE(files.size() == 3u);
    BOOST_TEST(files[0]->visible == 0);
    BOOST_TEST(files[1]->user_name.to_utf8() == "B");
    BOOST_TEST(files[1]->turns.at(0).degrees == 33);
    BOOST_TEST(files[2]->parent() == files[1]);
    for (int i = 0; i < 3; ++i)
        BOOST_TEST(files[i]->index == i);
}

BOOST_AUTO_TEST_CASE(a_node_of_a_type_the_cache_does_not_keep_goes_with_its_subtree) {
    Ifc_Tree model;
    auto* top = new Ifc_Tree_Node(0, IfcBuilding);
    top->view_flags |= node_selected;
    auto* point = new Ifc_Tree_Node(0, IfcCartesianPoint);
    auto* wall = new Ifc_Tree_Node(0, IfcWall);
    model.add(top);
    top->append_child(point);
    point->append_child(wall);
    top->append_child(new Ifc_Tree_Node(0, IfcSlab));
    const int handle = create_cache_entry_file();
    BOOST_TEST_REQUIRE(write_model_cache(handle, model));
    std::vector<uint8_t> bytes(kvfh_data_at(handle, 0), kvfh_data_at(handle, 0) + kvfh_size(handle));
    kvfh_close(handle);
    Ifc_Tree read;
    BOOST_TEST_REQUIRE(read_model_cache_bytes(bytes.data(), bytes.size(), read).ok);
    auto* read_top = static_cast<Ifc_Tree_Node*>(read.first());
    BOOST_TEST_REQUIRE(read_top != nullptr);
    BOOST_TEST(read_top->type_code == IfcBuilding);
    BOOST_TEST(!read_top->is_selected());
    BOOST_TEST(read_top->child_count() == 1);
    BOOST_TEST(static_cast<Ifc_Tree_Node*>(read_top->first_child())->type_code == IfcSlab);
}

// Chains of classification references, each naming the next as its source, listed from the
// chain's end so that every record follows the one it names, and numbered from its start, so that
// the writer meets the chain's head first; the last may name the head again. Written again, the
// cache must come out whole with the same order rule (what a record names precedes it, but for
// the link that closes a ring, which is met while its head is being written), each record once,
// without the writer nesting a call for every link.
struct Chain_Row {
    const char* name;
    uint32_t links;
    bool ring;
};
std::ostream& operator<<(std::ostream& os, const Chain_Row& row) {
    return os << row.name;
}
const Chain_Row chain_rows[] = {
    {"a chain deeper than the stack", 200000, false},
    {"a ring deeper than the stack", 200000, true},
    {"a chain the writer nests", 100, false},
    {"a ring the writer nests", 100, true},
};

BOOST_DATA_TEST_CASE(chains_of_references_are_written_named_records_first, bdata::make(chain_rows), row) {
    const uint32_t links = row.links;
    constexpr uint32_t first_id = 2;
    const uint32_t last_id = first_id + links - 1;
    const auto source_of = [&](uint32_t id) { return id < last_id ? id + 1 : 0; };
    Cache_Bytes cache;
    for (uint32_t id = last_id; id >= first_id; --id) {
        KvBuff root, texts, source, record;
        root.write_uint(id);
        texts.write_wstr(u"");
        texts.write_wstr(u"");
        texts.write_wstr(u"c");
        source.write_uint(source_of(id));
        record.write_buffer(root);
        record.write_buffer(texts);
        record.write_buffer(source);
        cache.byte(cache_tag_entity).int32(IfcClassificationReference).block(record);
    }
    cache.byte(cache_tag_model_end);
    Ifc_Tree model;
    BOOST_TEST_REQUIRE(cache.read(model).ok);
    const auto* head = dynamic_cast<const Ifc_Classification_Reference*>(model.entities.at(first_id));
    BOOST_TEST_REQUIRE(head != nullptr);
    BOOST_TEST_REQUIRE(head->ReferencedSource == model.entities.at(first_id + 1));
    // A ring is closed in the model: a reference to a later record is not read from a cache.
    auto* last = dynamic_cast<Ifc_Classification_Reference*>(model.entities.at(last_id));
    BOOST_TEST_REQUIRE(last != nullptr);
    if (row.ring) last->ReferencedSource = model.entities.at(first_id);

    const int handle = create_cache_entry_file();
    BOOST_TEST_REQUIRE(write_model_cache(handle, model));
    std::vector<uint8_t> bytes(kvfh_data_at(handle, 0), kvfh_data_at(handle, 0) + kvfh_size(handle));
    kvfh_close(handle);
    // Where each link's record lies among the written entity records.
    std::vector<uint32_t> place(last_id + 1, 0);
    uint32_t records = 0;
    KvBuff all;
    all.attach(bytes.data() + kv_header_size, static_cast<uint32_t>(bytes.size() - kv_header_size));
    while (all.remaining() > 0) {
        const uint8_t tag = all.read_byte();
        // The object trees follow the entities.
        if (tag == cache_tag_trees || tag == cache_tag_model_end) break;
        const int32_t type = tag == cache_tag_entity ? all.read_int() : 0;
        KvBuff record, root;
        all.read_buffer(record);
        if (type != IfcClassificationReference) continue;
        record.read_buffer(root);
        const uint32_t id = root.read_uint();
        BOOST_TEST_REQUIRE((id >= first_id && id <= last_id && place[id] == 0));
        place[id] = ++records;
    }
    BOOST_TEST_REQUIRE(records == links);
    uint32_t out_of_order = 0;
    for (uint32_t id = first_id; id < last_id; ++id)
        out_of_order += place[id + 1] < place[id] ? 0 : 1;
    BOOST_TEST(out_of_order == 0u);
    // The ring's closing link is met first of all, while the head is being written.
    if (row.ring) BOOST_TEST(place[last_id] == 1u);

    Ifc_Tree again;
    BOOST_TEST_REQUIRE(read_model_cache_bytes(bytes.data(), bytes.size(), again).ok);
    // Every link but a ring's closing one, which names a record after its own.
    uint32_t linked = 0;
    for (uint32_t id = first_id; id < last_id; ++id) {
        const auto* link = dynamic_cast<const Ifc_Classification_Reference*>(again.entities.at(id));
        linked += link != nullptr && link->ReferencedSource == again.entities.at(id + 1) ? 1 : 0;
    }
    BOOST_TEST(linked == links - 1);
}

// An object tree nested deeper than any load leaves one (an edit or a plug-in can nest nodes as
// deep as it likes) is written whole, its frame closed level by level, without a call a level;
// the reader then refuses it with its reason.
BOOST_AUTO_TEST_CASE(an_object_tree_nested_deeper_than_the_stack_is_written_whole) {
    constexpr int levels = 300000;
    // The markers of the trees' frame.
    constexpr uint8_t node_start = 9, children_start = 8, children_end = 10;
    // Made from the bottom up and entered whole: a node's linking walks to its tree's root.
    Ifc_Tree_Node* top = new Ifc_Tree_Node(0, IfcBuildingStorey);
    for (int i = levels - 2; i >= 0; --i) {
        auto* above = new Ifc_Tree_Node(0, i == 0 ? IfcBuilding : IfcBuildingStorey);
        above->append_child(top);
        // A sibling the cache does not keep, after the kept child.
        if (i % 1000 == 999) above->append_child(new Ifc_Tree_Node(0, IfcCartesianPoint));
        top = above;
    }
    Ifc_Tree model;
    model.add(top);
    // Freed from the top down, a level at a time, also when a check fails: a node frees its
    // children by a call a level.
    struct Level_By_Level {
        Smp_Node* top;
        ~Level_By_Level() {
            top->unlink();
            for (Smp_Node* node = top; node != nullptr;) {
                Smp_Node* below = node->first_child();
                if (below != nullptr) below->unlink();
                delete node;
                node = below;
            }
        }
    } freed{top};
    const int handle = create_cache_entry_file();
    BOOST_TEST_REQUIRE(write_model_cache(handle, model));
    std::vector<uint8_t> bytes(kvfh_data_at(handle, 0), kvfh_data_at(handle, 0) + kvfh_size(handle));
    kvfh_close(handle);
    // The frame of the one tree: nodes with their fields, each level opened and closed.
    KvBuff all;
    all.attach(bytes.data() + kv_header_size, static_cast<uint32_t>(bytes.size() - kv_header_size));
    while (all.remaining() > 0 && all.read_byte() != cache_tag_trees) {
        KvBuff block;
        all.read_buffer(block);
    }
    BOOST_TEST_REQUIRE(all.read_byte() == cache_tag_tree);
    int nodes = 0, depth = 0, deepest_seen = 0, closed = 0;
    for (uint8_t b = all.read_byte(); b != cache_tag_tree_end; b = all.read_byte()) {
        if (b == node_start) {
            KvBuff fields;
            all.read_buffer(fields);
            ++nodes;
        } else if (b == children_start) {
            deepest_seen = std::max(deepest_seen, ++depth);
        } else {
            BOOST_TEST_REQUIRE(b == children_end);
            --depth;
            ++closed;
        }
    }
    BOOST_TEST(nodes == levels);
    BOOST_TEST(deepest_seen == levels - 1);
    BOOST_TEST(depth == 0);
    BOOST_TEST(closed == levels - 1);
    // The products' boxes (none: the model holds no product), then the model's end.
    BOOST_TEST_REQUIRE(all.read_byte() == cache_tag_product_boxes);
    KvBuff boxes;
    BOOST_TEST_REQUIRE(all.read_buffer(boxes));
    BOOST_TEST(boxes.read_uint() == product_boxes_mark);
    BOOST_TEST(boxes.read_uint() == product_boxes_layout);
    BOOST_TEST(boxes.read_uint() == 0u);
    BOOST_TEST(boxes.remaining() == 0u);
    BOOST_TEST(all.read_byte() == cache_tag_model_end);
    Ifc_Tree read;
    const Cache_Read_Result result = read_model_cache_bytes(bytes.data(), bytes.size(), read);
    BOOST_TEST(!result.ok);
    BOOST_TEST(result.error.to_utf8().find("nested too deep") != std::string::npos);
}

// Caches that lie: each must fail (or skip what it cannot use), never crash, hang or grow.
struct Hostile_Row {
    const char* name;
    std::function<void(Cache_Bytes&)> fill;
    bool read;
};
std::ostream& operator<<(std::ostream& os, const Hostile_Row& row) {
    return os << row.name;
}

std::string entity_record(uint32_t id) {
    KvBuff root;
    root.write_uint(id);
    KvBuff record;
    record.write_buffer(root);
    return bytes_of(record);
}

const Hostile_Row hostile_rows[] = {
    {"ends before the model's end", [](Cache_Bytes& c) { c.byte(cache_tag_trees); }, false},
    {"unknown item without its block", [](Cache_Bytes& c) { c.byte(77).byte(1); }, false},
    {"unknown item with a block is skipped",
     [](Cache_Bytes& c) {
         KvBuff b;
         b.write_int(5);
         c.byte(77).block(b).byte(cache_tag_model_end);
     },
     true},
    {"entity of a type without class is skipped",
     [](Cache_Bytes& c) {
         c.byte(cache_tag_entity).int32(0x7FFF).block(entity_record(3)).byte(cache_tag_model_end);
     },
     true},
    {"entity id far past the data",
     [](Cache_Bytes& c) {
         c.byte(cache_tag_entity)
             .int32(IfcPropertySet)
             .block(entity_record(100000000))
             .byte(cache_tag_model_end);
     },
     false},
    {"two entities of one id",
     [](Cache_Bytes& c) {
         for (int i = 0; i < 2; ++i)
             c.byte(cache_tag_entity).int32(IfcPropertySet).block(entity_record(5));
         c.byte(cache_tag_model_end);
     },
     false},
    {"a block longer than the data", [](Cache_Bytes& c) { c.byte(cache_tag_files).int32(1 << 30).byte(0); },
     false},
    {"rotation count past its record",
     [](Cache_Bytes& c) {
         KvBuff record;
         record.write_wstr(u"/m/a.ifc");
         record.write_double(1);
         record.write_wstr(u"");
         record.write_double(0);
         record.write_double(0);
         record.write_wstr(u"a.ifc");
         for (int i = 0; i < 4; ++i)
             write_vector(record, 0, 0, 0);
         record.write_wstr(u"");
         record.write_wstr(u"");
         record.write_wstr(u"");
         record.write_int(0);
         record.write_bool(true);
         record.write_int(0x7FFFFFFF);
         KvBuff list;
         list.write_byte(cache_tag_tree);
         list.write_byte(9);
         list.write_buffer(record);
         c.files(bytes_of(list)).byte(cache_tag_model_end);
     },
     false},
    {"object trees nested without end",
     [](Cache_Bytes& c) {
         KvBuff fields;
         fields.write_uint(0);
         fields.write_int(IfcBuilding);
         fields.write_uint(0);
         c.byte(cache_tag_tree).byte(9);
         for (int i = 0; i < 5000; ++i)
             c.block(fields).byte(8).byte(9);
         c.block(fields).byte(cache_tag_model_end);
     },
     false},
};

BOOST_DATA_TEST_CASE(a_lying_cache_fails_with_a_reason_or_skips_what_it_cannot_use, bdata::make(hostile_rows),
                     row) {
    Cache_Bytes cache;
    row.fill(cache);
    Ifc_Tree model;
    const Cache_Read_Result result = cache.read(model);
    BOOST_TEST(result.ok == row.read);
    BOOST_TEST(result.error.is_empty() == row.read);
    BOOST_TEST(model.entities.count() < 100000u);
}

BOOST_AUTO_TEST_SUITE_END()
