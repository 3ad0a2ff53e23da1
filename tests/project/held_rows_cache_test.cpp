// The computed rows a load holds back until their property nodes are read: a model cache written
// with them held is the cache of the rows made, and a second file merged into a model brings its
// rows along at the model's ids.
#include "../trees/comparing_services.h"
#include "../trees/trees_test_support.h"
#include "project_test_support.h"

#include "core/kv_file.h"
#include "model/core/ifc_roots.h"
#include "model/product/ifc_properties.h"
#include "model/product/ifc_property_sets.h"
#include "model/registry/held_rows.h"
#include "trees/property_filling.h"
#include "trees/revisions.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cstring>
#include <functional>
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

// Each row of the computed sets under every object node of the model, with its set (the row's
// entity may be null), as the rows are read.
template <class Visit> void for_each_computed_row(Ifc_Tree& model, Visit visit) {
    for (Smp_Node* n = model.first(); n != nullptr; n = n->next()) {
        const Ifc_Tree_Node* holder = static_cast<Ifc_Tree_Node*>(n)->property_node();
        if (holder == nullptr || holder == n) continue;
        for (const Smp_Node* s = holder->first_child(); s != nullptr; s = s->next_sibling()) {
            const auto* set =
                dynamic_cast<const Ifc_Property_Set*>(static_cast<const Ifc_Tree_Node*>(s)->entity);
            if (set == nullptr || set->kind != computed_set_kind) continue;
            for (const Smp_Node* r = s->first_child(); r != nullptr; r = r->next_sibling())
                visit(*set, static_cast<const Ifc_Tree_Node*>(r)->entity);
        }
    }
}

// The rows of the computed sets under every object node of the model.
Computed_Rows computed_rows(Ifc_Tree& model) {
    Computed_Rows out;
    for_each_computed_row(model, [&](const Ifc_Property_Set&, const Ifc_Node* row) {
        ++out.rows;
        if (row == nullptr || model.entities.at(row->id) != row) ++out.misplaced;
    });
    return out;
}

std::size_t held_runs(const Ifc_Tree& model) {
    return model.entities.held_rows == nullptr ? 0 : model.entities.held_rows->held_count();
}

// The runs a maker makes, still held.
std::size_t made_runs(const Ifc_Tree& model) {
    return model.entities.held_rows == nullptr ? 0 : model.entities.held_rows->made_count();
}

// Every object's property subtree as it is read (its held rows made), each node with its depth,
// its id and its entity's, its type and the text it shows.
std::vector<std::string> property_subtrees(Ifc_Tree& model) {
    std::vector<std::string> lines;
    const std::function<void(const Ifc_Tree_Node*, int)> walk = [&](const Ifc_Tree_Node* node, int depth) {
        for (const Smp_Node* c = node->first_child(); c != nullptr; c = c->next_sibling()) {
            const auto* child = static_cast<const Ifc_Tree_Node*>(c);
            UnicodeString shown;
            child->get_display_text(shown);
            lines.push_back(std::string(static_cast<std::size_t>(depth), ' ') +
                            std::to_string(child->step_id) + " " +
                            std::to_string(child->entity != nullptr ? child->entity->id : -1) + " " +
                            std::to_string(child->type_code) + " " + shown.to_utf8());
            walk(child, depth + 1);
        }
    };
    for (uint32_t id = 1; id < model.entities.count(); ++id) {
        auto* object = dynamic_cast<Ifc_Object*>(model.entities.at(static_cast<int32_t>(id)));
        if (object == nullptr || object->id != static_cast<int32_t>(id)) continue;
        const Ifc_Tree_Node* holder = object->get_tree_node();
        if (holder == nullptr || holder->parent() != nullptr) continue;
        lines.push_back("#" + std::to_string(id));
        walk(holder, 1);
    }
    return lines;
}

const char* const held_samples[] = {"opensourceBIM-TestFiles/ac16_unicode.ifc",
                                    "opensourceBIM-TestFiles/compare_by_name_rev_1.ifc"};
// With them a model whose waiting property subtrees name node ids that its held rows take too.
const char* const round_trip_samples[] = {"opensourceBIM-TestFiles/ac16_unicode.ifc",
                                          "opensourceBIM-TestFiles/compare_by_name_rev_1.ifc",
                                          "opensourceBIM-TestFiles/AC11-Institute-Var-2-IFC.ifc"};
// A model whose elements' attribute groups and profile sets wait to be made.
const char* const maker_sample = "opensourceBIM-TestFiles/AC11-Institute-Var-2-IFC.ifc";

// A computed row as a reader sees it: its id, its set's id and name, its caption and its value.
struct Shown_Row {
    int32_t id, set_id;
    std::u16string set, caption, value;
    bool operator==(const Shown_Row&) const = default;
};

std::u16string text_of(Pooled_Text text) {
    return text == nullptr ? std::u16string() : std::u16string(text);
}

// Every computed row under every object node, made as they are read.
std::vector<Shown_Row> shown_rows(Ifc_Tree& model) {
    std::vector<Shown_Row> rows;
    for_each_computed_row(model, [&](const Ifc_Property_Set& set, const Ifc_Node* row) {
        if (row == nullptr) return;
        UnicodeString value;
        row->get_display_text(value);
        rows.push_back({row->id, set.id, text_of(set.get_name()), text_of(row->get_name()),
                        std::u16string(value.c_str())});
    });
    return rows;
}

// The cache's bytes from the held rows' item on, and where it starts (0: none).
std::size_t held_item_at(const std::string& bytes) {
    const std::string mark("TSRW", 4);
    const std::size_t at = bytes.rfind(mark);
    return at == std::string::npos || at < 5 ? 0 : at - 5;
}

// The maker sample with every third profile named: a revision whose products' " Profile" sets
// differ from the base's in part while their shapes stay.
std::string named_profiles(const std::string& text) {
    static const std::string unnamed = "PROFILEDEF(.AREA.,$,";
    std::string out;
    std::size_t from = 0;
    int seen = 0;
    for (std::size_t at = text.find(unnamed); at != std::string::npos; at = text.find(unnamed, at + 1)) {
        if (++seen % 3 != 0) continue;
        out.append(text, from, at - from);
        out += "PROFILEDEF(.AREA.,'Named " + std::to_string(seen) + "',";
        from = at + unnamed.size();
    }
    out.append(text, from, std::string::npos);
    return out;
}

// Each product of the file compared with the base: its type, name, state and link, and the rows
// of its property sets as they are read.
std::string compared_products(const Ifc_File_Node& file, std::size_t& marked) {
    std::string out;
    marked = 0;
    if (file.root == nullptr) return out;
    const Smp_Node* end = file.root->last_descendant();
    for (const Smp_Node* n = file.root;; n = n->next()) {
        const auto* node = static_cast<const Ifc_Tree_Node*>(n);
        if (const Ifc_Product* p = node->get_product(); p != nullptr && p->tree_node == node) {
            const char16_t* name = node->get_name();
            out += std::to_string(node->type_code) + " " +
                   (name != nullptr ? UnicodeString(name).to_utf8() : "") +
                   " state=" + std::to_string(p->revision_state) +
                   " previous=" + std::to_string(p->previous_revision != nullptr);
            if ((p->revision_state & revision_properties_new) != 0) ++marked;
            if (const Ifc_Tree_Node* holder = node->property_node())
                for (const Smp_Node* s = holder->first_child(); s != nullptr; s = s->next_sibling())
                    for (const Smp_Node* r = s->first_child(); r != nullptr; r = r->next_sibling()) {
                        UnicodeString value;
                        static_cast<const Ifc_Tree_Node*>(r)->get_display_text(value);
                        out += " " + value.to_utf8();
                    }
            out += "\n";
        }
        if (n == end) break;
    }
    return out;
}

} // namespace

BOOST_AUTO_TEST_SUITE(held_rows_cache)

// A model whose load held the attribute groups and profile sets of its elements unmade: its cache
// keeps them held, named by their makers, and the model read back makes each at the load's ids
// with the load's rows, and saves them held again.
BOOST_AUTO_TEST_CASE(a_cache_keeps_the_runs_a_maker_makes_held) {
    Ifc_Tree model;
    BOOST_TEST_REQUIRE(load_into(model, {sample(maker_sample)}).failed == 0u);
    const std::size_t made = made_runs(model);
    BOOST_TEST_REQUIRE(made > 0u);
    const std::string bytes = cache_bytes(model);
    BOOST_TEST(made_runs(model) == made);
    Ifc_Tree read;
    BOOST_TEST_REQUIRE(
        read_model_cache_bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), read).ok);
    BOOST_TEST(made_runs(read) == made);
    const std::string again_bytes = cache_bytes(read);
    BOOST_TEST(made_runs(read) == made);
    Ifc_Tree again;
    BOOST_TEST_REQUIRE(read_model_cache_bytes(reinterpret_cast<const uint8_t*>(again_bytes.data()),
                                              again_bytes.size(), again)
                           .ok);
    BOOST_TEST(made_runs(again) == made);
    const std::vector<std::string> loaded = property_subtrees(model);
    BOOST_TEST(made_runs(model) == 0u);
    BOOST_TEST(property_subtrees(read) == loaded, boost::test_tools::per_element());
    BOOST_TEST(made_runs(read) == 0u);
    BOOST_TEST(property_subtrees(again) == loaded, boost::test_tools::per_element());
    // The cache of the rows made reads back to the same rows.
    const std::string made_bytes = cache_bytes(model);
    Ifc_Tree from_made;
    BOOST_TEST_REQUIRE(read_model_cache_bytes(reinterpret_cast<const uint8_t*>(made_bytes.data()),
                                              made_bytes.size(), from_made)
                           .ok);
    BOOST_TEST(property_subtrees(from_made) == loaded, boost::test_tools::per_element());
}

// A model whose rows are held writes them as it holds them, and the model read back holds them
// again, each made when its object's properties are read, at the id and with the caption and value
// the load's rows have. Writing the cache makes none of them, and two caches of one model are the
// same bytes; the cache of the rows made reads back to the same rows.
BOOST_DATA_TEST_CASE(a_cache_of_rows_held_reads_back_the_same_rows_held, bdata::make(round_trip_samples),
                     path) {
    Ifc_Tree model;
    BOOST_TEST_REQUIRE(load_into(model, {sample(path)}).failed == 0u);
    const std::size_t runs = held_runs(model);
    BOOST_TEST_REQUIRE(runs > 0u);
    const std::string held_bytes = cache_bytes(model);
    BOOST_TEST(held_runs(model) == runs);
    BOOST_TEST((cache_bytes(model) == held_bytes));
    BOOST_TEST(held_item_at(held_bytes) > 0u);
    Ifc_Tree read;
    BOOST_TEST_REQUIRE(
        read_model_cache_bytes(reinterpret_cast<const uint8_t*>(held_bytes.data()), held_bytes.size(), read)
            .ok);
    BOOST_TEST(held_runs(read) == runs);
    // The model read back saves them as it holds them, and that cache reads back the same.
    const std::string again_bytes = cache_bytes(read);
    BOOST_TEST(held_runs(read) == runs);
    Ifc_Tree again;
    BOOST_TEST_REQUIRE(read_model_cache_bytes(reinterpret_cast<const uint8_t*>(again_bytes.data()),
                                              again_bytes.size(), again)
                           .ok);
    BOOST_TEST(held_runs(again) == runs);
    const std::vector<Shown_Row> loaded = shown_rows(model);
    BOOST_TEST(loaded.size() > 20u);
    BOOST_TEST(held_runs(model) == 0u);
    BOOST_TEST((shown_rows(read) == loaded));
    BOOST_TEST(computed_rows(read).misplaced == 0u);
    BOOST_TEST(held_runs(read) == 0u);
    BOOST_TEST((shown_rows(again) == loaded));
    // Written again from the rows made: entity records, no item, the same rows.
    const std::string made_bytes = cache_bytes(model);
    BOOST_TEST(held_item_at(made_bytes) == 0u);
    Ifc_Tree made;
    BOOST_TEST_REQUIRE(
        read_model_cache_bytes(reinterpret_cast<const uint8_t*>(made_bytes.data()), made_bytes.size(), made)
            .ok);
    BOOST_TEST(held_runs(made) == 0u);
    BOOST_TEST((shown_rows(made) == loaded));
}

// A cache written before the runs named their makers (sub-version 9, the item's first layout,
// its makers' sets written as entity records) reads its record runs held, and its rows come out as
// the file's load shows them.
BOOST_AUTO_TEST_CASE(a_cache_of_the_first_layout_reads_its_rows_held) {
    const std::string bytes =
        read_bytes(repository_file("tests/project/corpus/model_cache/held_rows_of_computed_sets.bin"));
    BOOST_TEST_REQUIRE(bytes.size() > 16u);
    const std::size_t item = held_item_at(bytes);
    BOOST_TEST_REQUIRE(item > 0u);
    uint32_t layout = 0;
    std::memcpy(&layout, bytes.data() + item + 1 + 4 + 4, 4);
    BOOST_TEST(layout == 1u);
    Ifc_Tree read;
    const Cache_Read_Result result =
        read_model_cache_bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), read);
    BOOST_TEST_REQUIRE(result.ok);
    BOOST_TEST(result.sub_version == 9);
    BOOST_TEST(held_runs(read) > 0u);
    BOOST_TEST(made_runs(read) == 0u);
    Ifc_Tree model;
    BOOST_TEST_REQUIRE(load_into(model, {sample(held_samples[0])}).failed == 0u);
    BOOST_TEST((shown_rows(read) == shown_rows(model)));
}

// Where the parts of the held rows' item lie in a cache's bytes: its block (the size's first byte),
// the text table's count, the run count, the first run and the first record.
struct Item_Parts {
    std::size_t block = 0, texts = 0, runs = 0, first_run = 0, profiles = 0, records = 0;
    std::size_t first_maker_run = 0, first_record_run = 0;
    std::size_t profile_numbers = 0; // the first maker's run's number of its profile list
};

Item_Parts item_parts(const std::string& bytes, std::size_t item) {
    Item_Parts parts;
    parts.block = item + 1;
    std::size_t at = parts.block + 4 + 16 + 1;
    const auto pass_text = [&bytes, &at] {
        while (bytes[at] != 0 || bytes[at + 1] != 0)
            at += 2;
        at += 2;
    };
    for (int i = 0; i < 36; ++i)
        pass_text();
    parts.texts = at;
    uint32_t count = 0;
    std::memcpy(&count, bytes.data() + at, 4);
    at += 4;
    for (uint32_t i = 0; i < count; ++i)
        pass_text();
    parts.runs = at;
    std::memcpy(&count, bytes.data() + at, 4);
    parts.first_run = at + 4;
    constexpr std::size_t run_bytes = 22;
    for (uint32_t i = count; i-- > 0;) {
        const std::size_t run = parts.first_run + std::size_t{i} * run_bytes;
        (bytes[run + 12] != 0 ? parts.first_maker_run : parts.first_record_run) = run;
    }
    parts.profiles = parts.first_run + std::size_t{count} * run_bytes;
    uint32_t profile_bytes = 0;
    std::memcpy(&profile_bytes, bytes.data() + parts.profiles, 4);
    parts.records = parts.profiles + 4 + profile_bytes;
    std::size_t maker_runs = 0;
    for (uint32_t i = 0; i < count; ++i)
        maker_runs += bytes[parts.first_run + std::size_t{i} * run_bytes + 12] != 0 ? 1 : 0;
    parts.profile_numbers = parts.records - maker_runs * 4;
    return parts;
}

// The held rows' item as a crafted cache may hold it: refused whole, nothing of it held, the
// message naming the item's offset.
struct Item_Change {
    const char* what;
    std::size_t Item_Parts::*part;
    std::size_t offset;
    std::vector<uint8_t> bytes;
    const char* path = held_samples[0];
};

std::ostream& operator<<(std::ostream& out, const Item_Change& change) {
    return out << change.what;
}

const Item_Change item_changes[] = {
    {"another mark", &Item_Parts::block, 4, {0x00}},
    {"another layout", &Item_Parts::block, 8, {0x03}},
    {"a first id of 0", &Item_Parts::block, 12, {0, 0, 0, 0}},
    {"a last id below the first", &Item_Parts::block, 16, {1, 0, 0, 0}},
    {"more texts than the block holds", &Item_Parts::texts, 0, {0xff, 0xff, 0xff, 0x7f}},
    {"more runs than the block holds", &Item_Parts::runs, 0, {0xff, 0xff, 0xff, 0x7f}},
    {"a run of no object", &Item_Parts::first_run, 0, {0, 0, 0, 0}},
    {"a run over the file's own ids", &Item_Parts::first_run, 4, {1, 0, 0, 0}},
    {"a run of an id more than its records", &Item_Parts::first_run, 8, {0xff, 0xff, 0, 0}},
    {"a row before its set", &Item_Parts::records, 0, {Held_Row::text_row}},
    {"a set past the sets", &Item_Parts::records, 1, {held_set_count}},
    {"a caption past the captions", &Item_Parts::records, 2, {held_caption_count}},
    {"a record run naming a maker's place", &Item_Parts::first_record_run, 14, {1}},
    {"a maker no cache names", &Item_Parts::first_maker_run, 12, {9}, maker_sample},
    {"a maker's flag of nothing", &Item_Parts::first_maker_run, 13, {0x80}, maker_sample},
    {"a maker's run of more ids than it makes", &Item_Parts::first_maker_run, 8, {0xff, 0xff}, maker_sample},
    {"a maker's run of its object's ids", &Item_Parts::first_maker_run, 4, {1, 0, 0, 0}, maker_sample},
    {"more profile lists than the block holds",
     &Item_Parts::profiles,
     4,
     {0xff, 0xff, 0xff, 0x7f},
     maker_sample},
    {"more profile sets than the block holds",
     &Item_Parts::profiles,
     8,
     {0xff, 0xff, 0xff, 0x7f},
     maker_sample},
    {"a maker's profile list past the lists",
     &Item_Parts::profile_numbers,
     0,
     {0xff, 0xff, 0, 0},
     maker_sample},
    {"a profile block past the item", &Item_Parts::profiles, 0, {0xff, 0xff, 0xff, 0x7f}, maker_sample},
};

BOOST_DATA_TEST_CASE(a_crafted_held_rows_item_is_refused_whole, bdata::make(item_changes), change) {
    Ifc_Tree model;
    BOOST_TEST_REQUIRE(load_into(model, {sample(change.path)}).failed == 0u);
    std::string bytes = cache_bytes(model);
    const std::size_t item = held_item_at(bytes);
    BOOST_TEST_REQUIRE(item > 0u);
    const Item_Parts parts = item_parts(bytes, item);
    const std::size_t part_at = parts.*change.part;
    BOOST_TEST_REQUIRE(part_at > 0u);
    const std::size_t at = part_at + change.offset;
    BOOST_TEST_REQUIRE(at + change.bytes.size() <= bytes.size());
    for (std::size_t k = 0; k < change.bytes.size(); ++k)
        bytes[at + k] = static_cast<char>(change.bytes[k]);
    Ifc_Tree read;
    const Cache_Read_Result result =
        read_model_cache_bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), read);
    BOOST_TEST(!result.ok);
    BOOST_TEST(result.error.to_utf8().find(std::to_string(item)) != std::string::npos);
    BOOST_TEST(held_runs(read) == 0u);
    BOOST_TEST(made_runs(read) == 0u);
}

// Two files merged into one model, each's rows held at the ids the merge gave them (below their
// objects'): its cache reads back every row as the merged model shows it.
BOOST_AUTO_TEST_CASE(a_merged_models_cache_reads_back_its_rows_held) {
    Ifc_Tree merged;
    BOOST_TEST_REQUIRE(load_into(merged, {sample(held_samples[0]), sample(held_samples[1])}).failed == 0u);
    const std::size_t runs = held_runs(merged);
    BOOST_TEST_REQUIRE(runs > 0u);
    const std::string bytes = cache_bytes(merged);
    Ifc_Tree read;
    BOOST_TEST_REQUIRE(
        read_model_cache_bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), read).ok);
    BOOST_TEST(held_runs(read) == runs);
    const std::vector<Shown_Row> shown = shown_rows(merged);
    BOOST_TEST(shown.size() > 40u);
    BOOST_TEST((shown_rows(read) == shown));
    BOOST_TEST(computed_rows(read).misplaced == 0u);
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

// A model read from its cache, its makers' " Profile" sets and attribute groups held with the
// parameters they are made of, compares with a revision as the model loaded from the file does:
// the sets told from the cached parameters, not from profiles (the model read back keeps none).
BOOST_AUTO_TEST_CASE(a_model_read_from_its_cache_compares_as_the_loaded_model) {
    Scratch_Folder folder("held_rows_cache_compared");
    const std::string revision = folder.write("named.ifc", named_profiles(read_bytes(sample(maker_sample))));
    trees_test::Comparing_Services comparing;
    // The pairs told alike first, on four threads of eight pairs at least.
    const Revision_Compare_Threads saved = revision_compare_threads;
    revision_compare_threads = {4, 8};
    const auto compared = [&](Ifc_Tree& model) {
        Ifc_File_Tree queue;
        trees_test::queue_file(queue, revision, "rev 2");
        BOOST_TEST_REQUIRE(load_revisions(model, queue, model.files.first_file(), {}) == model_load_ok);
        const Ifc_File_Node* first = model.files.first_file();
        BOOST_TEST_REQUIRE((first != nullptr && first->first_child() != nullptr));
        std::size_t marked = 0;
        std::string products =
            compared_products(*static_cast<const Ifc_File_Node*>(first->first_child()), marked);
        return std::make_pair(products, marked);
    };
    Ifc_Tree loaded;
    BOOST_TEST_REQUIRE(load_into(loaded, {sample(maker_sample)}).failed == 0u);
    const std::string bytes = cache_bytes(loaded);
    Ifc_Tree read;
    BOOST_TEST_REQUIRE(
        read_model_cache_bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), read).ok);
    BOOST_TEST_REQUIRE(made_runs(read) > 0u);
    const auto [from_file, marked] = compared(loaded);
    const auto [from_cache, marked_from_cache] = compared(read);
    BOOST_TEST(from_file.size() > 1000u);
    // The names reached the comparison: some products were marked for their properties.
    BOOST_TEST(marked > 10u);
    BOOST_TEST(marked_from_cache == marked);
    BOOST_TEST(from_cache == from_file);
    revision_compare_threads = saved;
}

BOOST_AUTO_TEST_SUITE_END()
