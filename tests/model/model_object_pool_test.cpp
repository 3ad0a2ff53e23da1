#include "model_test_support.h"

#include "model/core/model_object_pool.h"
#include "model/product/ifc_tree_node.h"

#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

BOOST_AUTO_TEST_SUITE(model_object_pool)

BOOST_AUTO_TEST_CASE(objects_of_every_size_are_aligned_and_apart) {
    // Sizes of every class of the pool and past its largest, twice, the second round in blocks
    // the first one freed.
    for (int round = 0; round < 2; ++round) {
        std::vector<std::pair<unsigned char*, std::size_t>> blocks;
        for (std::size_t bytes = 1; bytes <= 1100; bytes += 7) {
            auto* b = static_cast<unsigned char*>(allocate_model_object(bytes));
            BOOST_TEST(reinterpret_cast<std::uintptr_t>(b) % 16 == 0u);
            std::memset(b, static_cast<int>(bytes & 0xff), bytes);
            blocks.emplace_back(b, bytes);
        }
        for (const auto& [b, bytes] : blocks) {
            const auto value = static_cast<unsigned char>(bytes & 0xff);
            BOOST_TEST(std::all_of(b, b + bytes, [&](unsigned char c) { return c == value; }));
        }
        for (const auto& [b, bytes] : blocks)
            free_model_object(b, bytes);
    }
    free_model_object(nullptr, 16);
}

BOOST_AUTO_TEST_CASE(entities_and_nodes_are_made_and_freed_through_it) {
    Model_Fixture fixture;
    std::vector<std::unique_ptr<Ifc_Tree_Node>> nodes;
    for (uint32_t i = 1; i <= 1000; ++i)
        nodes.push_back(std::make_unique<Ifc_Tree_Node>(i, static_cast<int16_t>(0)));
    for (uint32_t i = 0; i < nodes.size(); ++i)
        BOOST_TEST(nodes[i]->step_id == i + 1);
    // A derived node freed through its base: the sized delete must get the derived size.
    std::unique_ptr<Smp_Node> derived =
        std::make_unique<Ifc_Tree_Node_Not_Sortable>(7u, static_cast<int16_t>(0));
    BOOST_TEST(static_cast<Ifc_Tree_Node*>(derived.get())->step_id == 7u);
    derived.reset();
    nodes.clear();
}

BOOST_AUTO_TEST_SUITE_END()
