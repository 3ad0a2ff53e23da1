// The computed " Location", " Geometry" and " Dimensions" rows of real samples, pinned: every
// row's id, node, node-table slot, order, caption and value bits, as one worker and as eight
// make them, against digests taken from a known-good build. After a deliberate change of what
// the rows hold, run the case and copy the printed digests into pinned_rows.
#include "property_test_support.h"
#include "trees_test_support.h"

#include "trees/multiple_parents.h"
#include "trees/property_filling.h"

#include "core/strings_pool.h"
#include "model/core/ifc_roots.h"
#include "model/registry/held_rows.h"
#include "model/registry/ifc_attribute_rows.h"
#include "platform/exception.h"
#include "step/step_id_map.h"

#include "model/product/ifc_product.h"
#include "model/product/ifc_property_sets.h"
#include "model/product/ifc_spatial.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <latch>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

struct Rows_Print {
    std::vector<std::string> lines;
    std::size_t sets = 0, rows = 0;
    std::uint64_t hash = 0xcbf29ce484222325ull;

    void add(std::string line) {
        for (unsigned char c : line)
            hash = (hash ^ c) * 0x100000001b3ull;
        hash = (hash ^ '\n') * 0x100000001b3ull;
        lines.push_back(std::move(line));
    }
};

std::string bits(double v) {
    return std::to_string(std::bit_cast<std::uint64_t>(v));
}

bool is_computed_set(const Ifc_Tree_Node& node) {
    const auto* set = dynamic_cast<const Ifc_Property_Set*>(node.entity);
    return set != nullptr && set->kind == computed_set_kind;
}

// A computed set and its rows, each with what the node table holds at its id.
void print_set(Rows_Print& out, const Ifc_Tree& tree, const Ifc_Tree_Node& set, int position) {
    ++out.sets;
    out.add("set " + std::to_string(position) + " #" + std::to_string(set.step_id) + " e#" +
            std::to_string(set.entity->id) + " " + std::to_string(set.type_code) + " f" +
            std::to_string(set.flags()) + " " + set.get_caption().to_utf8());
    for (const Smp_Node* c = set.first_child(); c != nullptr; c = c->next_sibling()) {
        const auto& row = *static_cast<const Ifc_Tree_Node*>(c);
        ++out.rows;
        std::string line = " row #" + std::to_string(row.step_id) + " " + std::to_string(row.type_code) +
                           " f" + std::to_string(row.flags()) + " c" +
                           std::to_string(row.first_child() != nullptr);
        line += row.step_id < tree.nodes.count() && tree.nodes[row.step_id] == &row ? " table" : " untabled";
        if (const auto* value = dynamic_cast<const Ifc_Property_Single_Value*>(row.entity)) {
            const Ifc_Value& v = value->NominalValue;
            line += " e#" + std::to_string(value->id) + " " + utf8(value->Name) + " = " +
                    std::to_string(v.kind) + " " + std::to_string(v.integer) + " " + bits(v.number) + " " +
                    utf8(v.text);
            if (tree.entities.at(value->id) != value) line += " unregistered";
        }
        out.add(std::move(line));
    }
}

Rows_Print load_rows(const std::string& path, bool dimensions, int workers) {
    Settings_Scope settings;
    settings.config.calc_loc_properties = dimensions;
    Model_Load_Options options;
    options.geometry.workers = workers;
    trees_test::Loaded_File loaded(path, options);
    BOOST_TEST_REQUIRE(loaded.result == model_load_ok);
    const Ifc_Tree& tree = loaded.tree;
    Rows_Print out;
    out.add("tables " + std::to_string(tree.entities.count()) + " " + std::to_string(tree.nodes.count()));
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next()) {
        const auto* node = static_cast<const Ifc_Tree_Node*>(n);
        const Ifc_Tree_Node* holder = node->property_node();
        if (holder == nullptr || holder == node) continue;
        std::string line = "node #" + std::to_string(node->step_id) + " holder #" +
                           std::to_string(holder->step_id) + " f" + std::to_string(holder->flags());
        if (const auto* storey = dynamic_cast<const Ifc_Building_Storey*>(node->entity))
            line += " elevation " + std::to_string(storey->carried_number.set) + " " +
                    bits(storey->carried_number.value);
        out.add(std::move(line));
        int position = 0;
        for (const Smp_Node* c = holder->first_child(); c != nullptr; c = c->next_sibling(), ++position)
            if (is_computed_set(*static_cast<const Ifc_Tree_Node*>(c)))
                print_set(out, tree, *static_cast<const Ifc_Tree_Node*>(c), position);
    }
    return out;
}

struct Pinned_Rows {
    const char* path;
    bool dimensions;
    std::size_t rows;
    std::uint64_t digest;
};
std::ostream& operator<<(std::ostream& os, const Pinned_Rows& row) {
    return os << row.path << (row.dimensions ? " with dimensions" : "");
}

// A railway track of ten thousand products (its elevations, global coordinates and boxes moved by
// up to 4 mm when the clothoids and the gradient's heights came to their formulas, and by 1e-7 m when
// the vertical segments came to reach along the horizontal by their lengths' projections); a house of windows
// whose faceted frames also give the plane areas, thickness and volume rows; an office of storeys, walls,
// slabs and openings (its total area row of 1coZzBH1f7pxg7wn$hDQxr 229.43994 until a sliver of its
// cut, wider than the weld, was kept: 229.44).
const Pinned_Rows pinned_rows[] = {
    {"buildingSMART-IFC4.x-IF/01-ACCA-RFI-Track-Cancello-San-Felice-a-Cancello.ifc", false, 126533,
     0xe3c9e0e217ada2aaull},
    {"buildingsmart-community-Sample-Test-Files/IFC-houten kozijnen.ifc", true, 3851, 0x27c06c2804858bcdull},
    {"opensourceBIM-TestFiles/AC11-Institute-Var-2-IFC.ifc", true, 23226, 0x8e3bc47d81649cd4ull},
};

} // namespace

BOOST_AUTO_TEST_SUITE(computed_rows)

BOOST_DATA_TEST_CASE(one_worker_and_eight_make_the_pinned_rows, bdata::make(pinned_rows), row) {
    const std::string path = trees_test::sample(row.path);
    const Rows_Print one = load_rows(path, row.dimensions, 1);
    BOOST_TEST(one.rows == row.rows);
    BOOST_TEST(one.hash == row.digest, "digest 0x" << std::hex << one.hash);
    BOOST_TEST(one.sets > 500u);
    const Rows_Print eight = load_rows(path, row.dimensions, 8);
    BOOST_TEST_REQUIRE(eight.lines.size() == one.lines.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < one.lines.size(); ++i)
        if (eight.lines[i] != one.lines[i] && ++differing <= 5)
            BOOST_TEST(eight.lines[i] == one.lines[i], "line " << i);
    BOOST_TEST(differing == 0u);
}

// The rows of many products are made on several threads at ids taken at once: those must be the
// ids the rows would take one by one, and a table holding something past the next id (where rows
// one by one would skip or be refused) must make the ids be taken one by one again.
BOOST_AUTO_TEST_CASE(ids_taken_at_once_are_those_that_rows_one_by_one_would_take) {
    Ifc_Tree model;
    model.make_current();
    set_next_step_id(50);
    Taken_Ids ids;
    BOOST_TEST_REQUIRE(take_row_ids(3, ids));
    BOOST_TEST(ids.next == 50u);
    BOOST_TEST(ids.end == 53u);
    BOOST_TEST(model.entities.count() == 53u);
    BOOST_TEST(model.nodes.count() == 53u);
    BOOST_TEST(new_step_id() == 53u);
    const auto holder = std::make_unique<Ifc_Tree_Node>(0, property_branch_type);
    const Pooled_Caption name{current_strings_pool->add(u" Location")};
    const Pooled_Caption caption{current_strings_pool->add(u"Top Elevation")};
    Ifc_Tree_Node* set = add_property_set_node(ids, holder.get(), name, computed_set_kind);
    Ifc_Tree_Node* measure = add_measure_row(ids, set, caption, 2.5, 9);
    Ifc_Tree_Node* flag = add_bool_row(ids, set, caption, 1);
    BOOST_TEST(set->step_id == 50u);
    BOOST_TEST((model.entities.at(50) == set->entity));
    BOOST_TEST((set->parent() == holder.get()));
    BOOST_TEST(!holder->children_hidden());
    BOOST_TEST((model.nodes[50] == nullptr)); // sets are not in the node table, as one by one
    BOOST_TEST(measure->step_id == 51u);
    BOOST_TEST((model.nodes[51] == measure));
    BOOST_TEST((model.entities.at(51) == measure->entity));
    BOOST_TEST((model.nodes[52] == flag));
    BOOST_TEST(child_names(set) == (std::vector<std::string>{"Top Elevation", "Top Elevation"}));
    BOOST_CHECK_THROW(add_bool_row(ids, set, caption, 0), Exception);

    auto* stray = new Ifc_Node();
    stray->id = 60;
    model.put_entity(stray);
    set_next_step_id(55);
    BOOST_TEST(!take_row_ids(2, ids));
    BOOST_TEST(new_step_id() == 55u);
    set_next_step_id(61);
    BOOST_TEST(take_row_ids(2, ids));
    BOOST_TEST(ids.next == 61u);
}

// The rows of a large model come last in its load, at its highest point of memory: the entity
// table takes room for their ids alone, not the half again (zeroed) that its growth adds.
BOOST_AUTO_TEST_CASE(ids_taken_at_once_grow_the_entity_table_to_the_last_id_alone) {
    Ifc_Tree model;
    model.make_current();
    model.entities.reserve(400000);
    set_next_step_id(400000);
    Taken_Ids ids;
    BOOST_TEST_REQUIRE(take_row_ids(150000, ids));
    BOOST_TEST(model.entities.count() == 550000u);
    BOOST_TEST(model.entities.capacity() == 550000u);
    BOOST_TEST(ids.end == 550000u);
}

namespace {

// The property node an object owns, read without making its held rows.
Ifc_Tree_Node* own_holder(const Ifc_Tree_Node* node) {
    const auto* object = node == nullptr ? nullptr : dynamic_cast<const Ifc_Object*>(node->entity);
    return object == nullptr ? nullptr : object->property_node;
}

bool rows_held(const Ifc_Tree_Node* holder) {
    return holder != nullptr && (holder->view_flags & node_rows_held) != 0;
}

// Every computed set and row under the object nodes of the tree, with ids, captions and values.
std::vector<std::string> computed_lines(const Ifc_Tree& tree) {
    Rows_Print out;
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next()) {
        const auto* node = static_cast<const Ifc_Tree_Node*>(n);
        const Ifc_Tree_Node* holder = node->property_node();
        if (holder == nullptr || holder == node) continue;
        out.add("node #" + std::to_string(node->step_id));
        int position = 0;
        for (const Smp_Node* c = holder->first_child(); c != nullptr; c = c->next_sibling(), ++position)
            if (is_computed_set(*static_cast<const Ifc_Tree_Node*>(c)))
                print_set(out, tree, *static_cast<const Ifc_Tree_Node*>(c), position);
    }
    return out.lines;
}

} // namespace

// A large model's rows are held as records after the load and made, at the ids kept for them,
// when their object's property node is first asked for.
BOOST_AUTO_TEST_CASE(rows_wait_until_their_property_node_is_read) {
    Text_Model model;
    BOOST_TEST_REQUIRE(model.load(metre_model(box_lines("2.", "3.", "4."))) == model_load_ok);
    Held_Rows* held = model.tree.entities.held_rows.get();
    BOOST_TEST_REQUIRE(held != nullptr);
    const std::size_t waiting = held->held_count();
    BOOST_TEST(waiting >= 4u); // project, site, building, storey, box
    BOOST_TEST((model.tree.entities.at(static_cast<int32_t>(model.tree.entities.count() - 1)) == nullptr));

    Ifc_Tree_Node* box = model.node_named(u"Box");
    Ifc_Tree_Node* holder = own_holder(box);
    BOOST_TEST_REQUIRE(rows_held(holder));
    std::size_t computed_sets = 0;
    for (const Smp_Node* c = holder->first_child(); c != nullptr; c = c->next_sibling())
        computed_sets += is_computed_set(*static_cast<const Ifc_Tree_Node*>(c)) ? 1 : 0;
    BOOST_TEST(computed_sets == 0u);

    const Ifc_Property_Single_Value* storey = row_of(box, u" Location", u"Storey");
    BOOST_TEST_REQUIRE(storey != nullptr);
    BOOST_TEST(utf8(storey->NominalValue.text) == "S");
    BOOST_TEST((model.tree.entities.at(storey->id) == storey));
    const Ifc_Property_Single_Value* height = row_of(box, u" Geometry", u"Bounding Box Height");
    BOOST_TEST_REQUIRE(height != nullptr);
    BOOST_TEST(height->NominalValue.number == 4.0);
    BOOST_TEST(!rows_held(holder));
    BOOST_TEST(held->held_count() == waiting - 1);
    for (const Smp_Node* c = holder->first_child(); c != nullptr; c = c->next_sibling())
        computed_sets += is_computed_set(*static_cast<const Ifc_Tree_Node*>(c)) ? 1 : 0;
    BOOST_TEST(computed_sets == 2u); // " Location" and " Geometry"

    held->make_all();
    BOOST_TEST(held->held_count() == 0u);
    BOOST_TEST((model.tree.entities.at(static_cast<int32_t>(model.tree.entities.count() - 1)) != nullptr));
}

// Whatever order the property nodes are read in, each row takes the id, place and value it would
// have taken had the rows been made at the load.
BOOST_AUTO_TEST_CASE(rows_read_in_any_order_take_the_ids_they_were_kept) {
    const std::string text = metre_model(box_lines("2.", "3.", "4.", "1.5"));
    Text_Model in_order;
    BOOST_TEST_REQUIRE(in_order.load(text) == model_load_ok);
    BOOST_TEST_REQUIRE((in_order.tree.entities.held_rows != nullptr));
    in_order.tree.entities.held_rows->make_all();
    const std::vector<std::string> expected = computed_lines(in_order.tree);
    BOOST_TEST(expected.size() > 20u);

    Text_Model backwards;
    BOOST_TEST_REQUIRE(backwards.load(text) == model_load_ok);
    std::vector<Ifc_Tree_Node*> nodes;
    for (Smp_Node* n = backwards.tree.first(); n != nullptr; n = n->next())
        nodes.push_back(static_cast<Ifc_Tree_Node*>(n));
    std::size_t made = 0;
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
        if (rows_held(own_holder(*it))) {
            (*it)->property_node();
            ++made;
        }
    BOOST_TEST(made >= 4u);
    BOOST_TEST(backwards.tree.entities.held_rows->held_count() == 0u);
    BOOST_TEST(computed_lines(backwards.tree) == expected, boost::test_tools::per_element());
}

// An object that lets its property node go before its rows are made takes them with it: the
// others are still made, and nothing reaches the freed node.
BOOST_AUTO_TEST_CASE(a_property_node_freed_before_its_rows_are_read_takes_them_along) {
    Text_Model model;
    BOOST_TEST_REQUIRE(model.load(metre_model(box_lines("2.", "3.", "4."))) == model_load_ok);
    Held_Rows* held = model.tree.entities.held_rows.get();
    BOOST_TEST_REQUIRE(held != nullptr);
    const std::size_t waiting = held->held_count();
    Ifc_Tree_Node* box = model.node_named(u"Box");
    BOOST_TEST_REQUIRE(rows_held(own_holder(box)));
    box->entity->set_tree_node(nullptr);
    BOOST_TEST(held->held_count() == waiting - 1);
    held->make_all();
    BOOST_TEST(held->held_count() == 0u);
    BOOST_TEST((row_of(model.node_named(u"S"), u" Location", u"Building") != nullptr));
    BOOST_TEST((box->property_node() == nullptr));
}

// The viewer empties a loaded model's node table once its nodes are checked: rows made after that
// stay out of it, as rows made at the load left it then, even once the table has grown past them.
BOOST_AUTO_TEST_CASE(rows_read_after_the_node_table_is_emptied_stay_out_of_it) {
    Text_Model model;
    BOOST_TEST_REQUIRE(model.load(metre_model(box_lines("2.", "3.", "4."))) == model_load_ok);
    BOOST_TEST_REQUIRE(model.tree.entities.held_rows != nullptr);
    check_unreferenced_items(model.tree, false);
    model.tree.rebuild_node_table();
    model.tree.make_current();
    const Ifc_Property_Single_Value* height =
        row_of(model.node_named(u"Box"), u" Geometry", u"Bounding Box Height");
    BOOST_TEST_REQUIRE(height != nullptr);
    BOOST_TEST(height->NominalValue.number == 4.0);
    BOOST_TEST((model.tree.entities.at(height->id) == height));
    // A node made later (a plug-in's object) at an id past the rows.
    model.tree.nodes.set_at(model.tree.entities.count() + 10, nullptr);
    const Ifc_Property_Single_Value* storey = row_of(model.node_named(u"S"), u" Location", u"Building");
    BOOST_TEST_REQUIRE(storey != nullptr);
    BOOST_TEST(static_cast<uint32_t>(storey->id) < model.tree.nodes.count());
    BOOST_TEST((model.tree.nodes[static_cast<uint32_t>(storey->id)] == nullptr));
}

namespace {

// Every object's computed sets and rows as a reader sees them: each property node asked in the
// tree's order from the given node on (wrapping around) and its rows read at once, as the panel
// reads them; the lines in the tree's order.
std::vector<std::string> rows_as_read(const Ifc_Tree& tree, std::size_t first) {
    std::vector<const Ifc_Tree_Node*> nodes;
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next())
        nodes.push_back(static_cast<const Ifc_Tree_Node*>(n));
    std::vector<std::vector<std::string>> lines(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const std::size_t at = (first + i) % nodes.size();
        const Ifc_Tree_Node* holder = nodes[at]->property_node();
        if (holder == nullptr || holder == nodes[at]) continue;
        Rows_Print out;
        out.add("node #" + std::to_string(nodes[at]->step_id));
        int position = 0;
        for (const Smp_Node* c = holder->first_child(); c != nullptr; c = c->next_sibling(), ++position)
            if (is_computed_set(*static_cast<const Ifc_Tree_Node*>(c)))
                print_set(out, tree, *static_cast<const Ifc_Tree_Node*>(c), position);
        lines[at] = std::move(out.lines);
    }
    std::vector<std::string> all;
    for (std::vector<std::string>& some : lines)
        all.insert(all.end(), some.begin(), some.end());
    return all;
}

} // namespace

// Readers on several threads (a plug-in's thread, a comparison's helpers beside the window) ask
// for the property nodes of a freshly loaded model at once, each holder by several at the same
// moment: each sees every row its holder would have had it been alone, as one reader sees them.
BOOST_AUTO_TEST_CASE(rows_asked_from_several_threads_at_once_are_those_one_reader_sees) {
    const std::string path = trees_test::sample("opensourceBIM-TestFiles/AC11-Institute-Var-2-IFC.ifc");
    trees_test::Loaded_File alone(path, {});
    BOOST_TEST_REQUIRE(alone.result == model_load_ok);
    const std::vector<std::string> expected = rows_as_read(alone.tree, 0);
    BOOST_TEST_REQUIRE(expected.size() > 1000u);

    trees_test::Loaded_File shared(path, {});
    BOOST_TEST_REQUIRE(shared.result == model_load_ok);
    BOOST_TEST_REQUIRE((shared.tree.entities.held_rows != nullptr));
    BOOST_TEST_REQUIRE(shared.tree.entities.held_rows->held_count() > 100u);
    constexpr std::size_t readers = 6;
    std::vector<std::vector<std::string>> seen(readers);
    std::latch start(readers);
    std::vector<std::thread> threads;
    for (std::size_t r = 0; r < readers; ++r)
        threads.emplace_back([&, r] {
            start.arrive_and_wait();
            // Two readers start at each place, so that one holder is asked by both at once.
            seen[r] = rows_as_read(shared.tree, r / 2 * 97);
        });
    for (std::thread& t : threads)
        t.join();
    BOOST_TEST(shared.tree.entities.held_rows->held_count() == 0u);
    for (std::size_t r = 0; r < readers; ++r)
        BOOST_TEST(seen[r] == expected, "reader " << r);
}

namespace {

// A table of held records made for `made` records, then `appended` more in runs of `run` each (a
// merge's runs moved in): every record read back as written, and runs read from any place.
struct Blocks_Case {
    uint32_t made;
    std::size_t appended;
    std::size_t run;
};
std::ostream& operator<<(std::ostream& os, const Blocks_Case& c) {
    return os << c.made << " made, " << c.appended << " appended in runs of " << c.run;
}

const Blocks_Case blocks_cases[] = {
    {0, 0, 1},
    {5, 0, 1},
    {Held_Row_Blocks::block_records, 0, 1},
    {85000, 0, 1},                              // a roof of 5,000 members
    {0, 10000, 37},                             // moved into an empty table
    {100, 9000, 4096},                          // a last block made to its count, then grown
    {Held_Row_Blocks::block_records - 1, 3, 2}, // a run across the first block's end
    {Held_Row_Blocks::block_records + 17, 20000, 1},
};

Held_Row numbered_row(std::size_t i) {
    Held_Row row;
    row.number = static_cast<double>(i) + 0.25;
    row.op = Held_Row::measure_row;
    row.set = static_cast<uint8_t>(i % 4);
    row.caption = static_cast<uint8_t>(i % 32);
    row.kind = static_cast<uint8_t>(i % 7);
    return row;
}

bool same_row(const Held_Row& a, const Held_Row& b) {
    const double an = a.number, bn = b.number;
    return an == bn && a.op == b.op && a.set == b.set && a.caption == b.caption && a.kind == b.kind;
}

} // namespace

// A large model's held records are kept in blocks of 48 KiB, which fit among the free blocks the
// load's earlier stages leave in the heap (one block of 1 MB took fresh pages at the highest point):
// what is written is read back, and a run across two blocks is read as one.
BOOST_DATA_TEST_CASE(held_records_in_blocks_read_back_as_written, bdata::make(blocks_cases), c) {
    Held_Row_Blocks blocks(c.made);
    BOOST_TEST(blocks.size() == c.made);
    for (std::size_t i = 0; i < c.made; ++i)
        blocks[i] = numbered_row(i);
    blocks.reserve(c.made + c.appended);
    std::vector<Held_Row> more;
    for (std::size_t i = 0; i < c.appended; ++i)
        more.push_back(numbered_row(c.made + i));
    for (std::size_t at = 0; at < more.size(); at += c.run)
        blocks.append(more.data() + at, std::min(c.run, more.size() - at));
    const std::size_t all = c.made + c.appended;
    BOOST_TEST_REQUIRE(blocks.size() == all);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < all; ++i)
        wrong += same_row(blocks[i], numbered_row(i)) ? 0 : 1;
    BOOST_TEST(wrong == 0u);
    BOOST_TEST(blocks.largest_block_bytes() <= Held_Row_Blocks::block_records * sizeof(Held_Row));
    BOOST_TEST(blocks.largest_block_bytes() <= 64u * 1024u);
    BOOST_TEST((all == 0) == (blocks.largest_block_bytes() == 0));
    // Runs from every place a block ends, and from the start.
    for (std::size_t end = 0; end <= all; end += Held_Row_Blocks::block_records)
        for (const std::size_t from : {end > 3 ? end - 3 : 0, end, std::size_t{0}})
            for (const std::size_t length : {std::size_t{1}, std::size_t{6}, std::size_t{5000}}) {
                if (from + length > all) continue;
                std::vector<Held_Row> spare;
                const Held_Row* run = blocks.run_at(from, length, spare);
                const std::vector<Held_Row> copy = blocks.copy_run(from, length);
                BOOST_TEST_REQUIRE(copy.size() == length);
                std::size_t differing = 0;
                for (std::size_t k = 0; k < length; ++k)
                    differing +=
                        same_row(run[k], numbered_row(from + k)) && same_row(copy[k], run[k]) ? 0 : 1;
                BOOST_TEST(differing == 0u, "run of " << length << " from " << from);
            }
}

// The railway's 126,533 rows and AC11's 23,226 wait as records after the load, none of them in a
// block of more than 64 KiB.
BOOST_AUTO_TEST_CASE(a_large_models_held_records_take_no_block_over_64_kib) {
    for (const char* name : {"buildingSMART-IFC4.x-IF/01-ACCA-RFI-Track-Cancello-San-Felice-a-Cancello.ifc",
                             "opensourceBIM-TestFiles/AC11-Institute-Var-2-IFC.ifc"}) {
        trees_test::Loaded_File loaded(trees_test::sample(name), {});
        BOOST_TEST_REQUIRE(loaded.result == model_load_ok);
        const Held_Rows* held = loaded.tree.entities.held_rows.get();
        BOOST_TEST_REQUIRE(held != nullptr);
        BOOST_TEST(held->held_count() > 100u, name);
        BOOST_TEST(held->largest_record_block_bytes() > 0u, name);
        BOOST_TEST(held->largest_record_block_bytes() <= 64u * 1024u, name);
    }
}

namespace {

// How the runs of a few hundred holders are held, two runs each: the holders' order is their
// addresses', in which the runs are looked up.
struct Run_Order_Case {
    const char* name;
    int first_pieces;  // the first runs in that many interleaved pieces in the holders' order; 0: backwards
    int second_pieces; // the same for the second runs
    bool shuffled;     // every run in a shuffled order instead
};
std::ostream& operator<<(std::ostream& out, const Run_Order_Case& c) {
    return out << c.name;
}
const Run_Order_Case run_order_cases[] = {
    {"in order", 1, 1, false},  {"a few pieces", 7, 3, false}, {"one piece and many", 1, 0, false},
    {"backwards", 0, 0, false}, {"shuffled", 1, 1, true},
};

std::vector<uint32_t>* made_tags = nullptr;

void tag_maker(Ifc_Tree_Node*, Taken_Ids& ids, const Row_Tables&, const Held_Maker& maker) {
    made_tags->push_back(maker.at);
    ids.next = ids.end;
}

// The runs of holders (in their order) with tags 2k and 2k + 1, in pieces interleaved as asked.
std::vector<std::pair<Ifc_Tree_Node*, uint32_t>> runs_in_pieces(const std::vector<Ifc_Tree_Node*>& holders,
                                                                int pieces, uint32_t second) {
    std::vector<std::pair<Ifc_Tree_Node*, uint32_t>> runs;
    if (pieces == 0) {
        for (std::size_t k = holders.size(); k-- > 0;)
            runs.emplace_back(holders[k], static_cast<uint32_t>(2 * k) + second);
        return runs;
    }
    for (int p = 0; p < pieces; ++p)
        for (std::size_t k = static_cast<std::size_t>(p); k < holders.size();
             k += static_cast<std::size_t>(pieces))
            runs.emplace_back(holders[k], static_cast<uint32_t>(2 * k) + second);
    return runs;
}

// count holders, owned by owned, in the order of their addresses (the order held rows keep them in).
std::vector<Ifc_Tree_Node*> holders_in_address_order(std::size_t count,
                                                     std::vector<std::unique_ptr<Ifc_Tree_Node>>& owned) {
    std::vector<Ifc_Tree_Node*> holders;
    for (std::size_t k = 0; k < count; ++k) {
        owned.push_back(std::make_unique<Ifc_Tree_Node>());
        holders.push_back(owned.back().get());
    }
    std::sort(holders.begin(), holders.end(), std::less<Ifc_Tree_Node*>());
    return holders;
}

} // namespace

// However the runs were held (in order, in a few ordered pieces, in many), each holder's runs are
// found and made, in the order they were held.
BOOST_DATA_TEST_CASE(runs_held_out_of_their_holders_order_are_made_in_the_order_held,
                     bdata::make(run_order_cases), c) {
    constexpr std::size_t holder_count = 300;
    std::vector<std::unique_ptr<Ifc_Tree_Node>> owned;
    const std::vector<Ifc_Tree_Node*> holders = holders_in_address_order(holder_count, owned);
    std::vector<std::pair<Ifc_Tree_Node*, uint32_t>> runs = runs_in_pieces(holders, c.first_pieces, 0);
    for (const auto& run : runs_in_pieces(holders, c.second_pieces, 1))
        runs.push_back(run);
    if (c.shuffled) {
        std::mt19937 random(11);
        std::shuffle(runs.begin(), runs.end(), random);
    }
    // Where two runs of a holder were shuffled, the later held is made later.
    std::vector<std::vector<uint32_t>> expected(holder_count);
    std::vector<uint32_t> tags;
    made_tags = &tags;
    Ifc_Entity_Table entities;
    {
        Held_Rows held(Row_Tables{&entities, nullptr}, 0, 0, Held_Row_Texts{});
        uint32_t id = 1000;
        for (const auto& [holder, tag] : runs) {
            Held_Maker maker;
            maker.make = tag_maker;
            maker.at = tag;
            held.hold_made(holder, id++, 1, maker);
            expected[tag / 2].push_back(tag);
        }
        held.publish();
        for (std::size_t k = 0; k < holder_count; ++k) {
            tags.clear();
            make_held_rows(holders[k]);
            BOOST_TEST_CONTEXT("holder " << k) {
                BOOST_TEST(tags == expected[k], boost::test_tools::per_element());
            }
        }
    }
    made_tags = nullptr;
}

namespace {

// The order in which the holders of two models are asked for their rows.
struct Ask_Order_Case {
    const char* name;
    int stride;    // holder i * stride (mod the count) asked i-th; 0: backwards
    bool shuffled; // in a shuffled order instead
};
std::ostream& operator<<(std::ostream& out, const Ask_Order_Case& c) {
    return out << c.name;
}
const Ask_Order_Case ask_order_cases[] = {
    {"forwards", 1, false}, {"backwards", 0, false}, {"every seventh", 7, false}, {"shuffled", 1, true}};

} // namespace

// The holders of two models, alternately one's and the other's, each with two runs held in order:
// asked in any order, each holder's runs are made once, in the order held, and none of another's;
// asked again, nothing is made.
BOOST_DATA_TEST_CASE(holders_asked_in_any_order_find_their_own_runs, bdata::make(ask_order_cases), c) {
    constexpr std::size_t holder_count = 401; // prime to the stride
    std::vector<std::unique_ptr<Ifc_Tree_Node>> owned;
    const std::vector<Ifc_Tree_Node*> holders = holders_in_address_order(holder_count, owned);
    std::vector<std::size_t> asked;
    for (std::size_t i = 0; i < holder_count; ++i)
        asked.push_back(c.stride == 0 ? holder_count - 1 - i
                                      : i * static_cast<std::size_t>(c.stride) % holder_count);
    if (c.shuffled) {
        std::mt19937 random(5);
        std::shuffle(asked.begin(), asked.end(), random);
    }
    std::vector<uint32_t> tags;
    made_tags = &tags;
    Ifc_Entity_Table entities_a, entities_b;
    {
        Held_Rows held_a(Row_Tables{&entities_a, nullptr}, 0, 0, Held_Row_Texts{});
        Held_Rows held_b(Row_Tables{&entities_b, nullptr}, 0, 0, Held_Row_Texts{});
        uint32_t id = 1000;
        for (std::size_t k = 0; k < holder_count; ++k)
            for (const uint32_t second : {0u, 1u}) {
                Held_Maker maker;
                maker.make = tag_maker;
                maker.at = static_cast<uint32_t>(2 * k) + second;
                (k % 2 == 0 ? held_a : held_b).hold_made(holders[k], id++, 1, maker);
            }
        held_a.publish();
        held_b.publish();
        std::size_t checked = 0;
        for (const std::size_t k : asked) {
            tags.clear();
            make_held_rows(holders[k]);
            const std::vector<uint32_t> expected{static_cast<uint32_t>(2 * k),
                                                 static_cast<uint32_t>(2 * k + 1)};
            BOOST_TEST_CONTEXT("holder " << k) {
                BOOST_TEST(tags == expected, boost::test_tools::per_element());
            }
            tags.clear();
            make_held_rows(holders[k]);
            BOOST_TEST_CONTEXT("holder " << k << " again") {
                BOOST_TEST(tags.empty());
            }
            ++checked;
        }
        BOOST_TEST(checked == holder_count);
    }
    made_tags = nullptr;
}

BOOST_AUTO_TEST_SUITE_END()
