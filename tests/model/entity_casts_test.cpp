// The casts and the text memo the entity constructors go through: entity_cast answers what
// dynamic_cast answers for every class of the type table, however the classes come one after
// the other and whether the entity is const or not, and the reader's texts pooled through the
// memo are the pool's own copies.
#include "model/core/ifc_curves.h"
#include "model/core/ifc_entity_cast.h"
#include "model/core/ifc_placements.h"
#include "model/core/ifc_representation_item.h"
#include "model/core/ifc_roots.h"
#include "model/core/ifc_type_objects.h"
#include "model/geometry/ifc_representations.h"
#include "model/product/ifc_elements.h"
#include "model/product/ifc_product.h"
#include "model/registry/ifc_entity_registry.h"
#include "model_test_support.h"

#include "core/strings_pool.h"
#include "step/generated/ifc_entity_types.h"

#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

namespace {

std::vector<std::unique_ptr<Ifc_Node>> one_entity_of_every_class() {
    std::vector<std::unique_ptr<Ifc_Node>> entities;
    for (int code = 0; code < ifc_type_count; ++code)
        if (Ifc_Node* entity = new_empty_entity(code)) entities.emplace_back(entity);
    return entities;
}

// Counts the entities entity_cast<T> and dynamic_cast<T*> disagree on.
template <typename T> int disagreements(const std::vector<Ifc_Node*>& order) {
    int wrong = 0;
    for (Ifc_Node* entity : order)
        if (static_cast<void*>(entity_cast<T>(entity)) != static_cast<void*>(dynamic_cast<T*>(entity)))
            ++wrong;
    return wrong;
}

// The same for the entities seen as const.
template <typename T> int const_disagreements(const std::vector<Ifc_Node*>& order) {
    int wrong = 0;
    for (const Ifc_Node* entity : order)
        if (static_cast<const void*>(entity_cast<T>(entity)) !=
            static_cast<const void*>(dynamic_cast<const T*>(entity)))
            ++wrong;
    return wrong;
}

template <typename T> int disagreements_in_every_order(const std::vector<Ifc_Node*>& entities) {
    std::vector<Ifc_Node*> order = entities;
    // In table order twice (the second time from what the first remembered), back to front,
    // and every class between two entities of one class, so that remembered classes give way.
    int wrong = disagreements<T>(order) + disagreements<T>(order);
    std::vector<Ifc_Node*> reversed(order.rbegin(), order.rend());
    wrong += disagreements<T>(reversed);
    std::vector<Ifc_Node*> interleaved;
    for (Ifc_Node* entity : order) {
        interleaved.push_back(order.front());
        interleaved.push_back(entity);
    }
    return wrong + disagreements<T>(interleaved) + const_disagreements<T>(interleaved) +
           const_disagreements<T>(reversed);
}

// A class no entity is: every cast to it fails, and only these tests cast to it.
class Never_Made_Entity : public Ifc_Node {};

} // namespace

BOOST_AUTO_TEST_SUITE(entity_casts)

BOOST_AUTO_TEST_CASE(entity_cast_answers_as_dynamic_cast_for_every_class) {
    Model_Fixture model;
    const auto owned = one_entity_of_every_class();
    BOOST_TEST_REQUIRE(owned.size() > 500u);
    std::vector<Ifc_Node*> entities;
    for (const auto& entity : owned)
        entities.push_back(entity.get());
    // Base classes accept each subclass; leaves accept their own class only.
    BOOST_TEST(disagreements_in_every_order<Ifc_Product>(entities) == 0);
    BOOST_TEST(disagreements_in_every_order<Ifc_Object>(entities) == 0);
    BOOST_TEST(disagreements_in_every_order<Ifc_Object_Placement>(entities) == 0);
    BOOST_TEST(disagreements_in_every_order<Ifc_Placement>(entities) == 0);
    BOOST_TEST(disagreements_in_every_order<Ifc_Cartesian_Point>(entities) == 0);
    BOOST_TEST(disagreements_in_every_order<Ifc_Representation_Item>(entities) == 0);
    BOOST_TEST(disagreements_in_every_order<Ifc_Curve>(entities) == 0);
    BOOST_TEST(disagreements_in_every_order<Ifc_Node>(entities) == 0);
    BOOST_TEST(disagreements_in_every_order<Ifc_Element>(entities) == 0);
    BOOST_TEST(disagreements_in_every_order<Ifc_Element_Type>(entities) == 0);
    BOOST_TEST(disagreements_in_every_order<Ifc_Mapped_Item>(entities) == 0);
    BOOST_TEST(entity_cast<Ifc_Product>(nullptr) == nullptr);
    BOOST_TEST(entity_cast<Ifc_Product>(static_cast<const Ifc_Node*>(nullptr)) == nullptr);
}

BOOST_AUTO_TEST_CASE(a_walk_over_many_classes_casts_each_class_once) {
    // A walk by id over a large model meets a hundred classes and more in turn; once each class
    // was met, none is cast again, however the classes follow each other.
    Model_Fixture model;
    const auto owned = one_entity_of_every_class();
    const std::size_t classes = 150;
    // One entity a class (some type codes share their class).
    std::vector<Ifc_Node*> order;
    std::vector<const std::type_info*> types;
    for (const auto& entity : owned) {
        const std::type_info* type = &typeid(*entity);
        if (order.size() == classes || std::find(types.begin(), types.end(), type) != types.end()) continue;
        types.push_back(type);
        order.push_back(entity.get());
    }
    BOOST_TEST_REQUIRE(order.size() == classes);
    const auto& table = detail::entity_cast_table<Never_Made_Entity>;
    const std::size_t before = table.casts();
    BOOST_TEST(disagreements<Never_Made_Entity>(order) == 0);
    BOOST_TEST(table.casts() - before == classes);
    std::vector<Ifc_Node*> interleaved;
    for (std::size_t i = 0; i < classes; ++i) {
        interleaved.push_back(order[i]);
        interleaved.push_back(order[classes - 1 - i]);
        interleaved.push_back(order[(i * 37) % classes]);
    }
    BOOST_TEST(disagreements<Never_Made_Entity>(interleaved) == 0);
    BOOST_TEST(const_disagreements<Never_Made_Entity>(order) == 0);
    BOOST_TEST(table.casts() - before == classes);
}

BOOST_AUTO_TEST_CASE(a_full_cast_table_keeps_what_it_took_and_answers_none_for_the_rest) {
    // Types of many sizes stand for classes: the table takes them until three quarters of it is
    // claimed and answers every one it took as it was kept; the rest it reports as not kept.
    Model_Fixture model;
    const auto owned = one_entity_of_every_class();
    std::vector<const std::type_info*> types;
    for (const auto& entity : owned) {
        const std::type_info* type = &typeid(*entity);
        if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
    }
    BOOST_TEST_REQUIRE(types.size() > detail::Entity_Cast_Table::slot_count);
    const auto offset_of = [](std::size_t i) { return static_cast<std::ptrdiff_t>(i % 3) * 8 - 8; };
    auto table = std::make_unique<detail::Entity_Cast_Table>();
    for (std::size_t i = 0; i < types.size(); ++i)
        table->keep(types[i], offset_of(i), i % 2 == 0);
    std::size_t kept = 0, wrong = 0;
    for (std::size_t i = 0; i < types.size(); ++i) {
        std::ptrdiff_t offset = 1;
        bool is_t = false;
        if (!table->find(types[i], offset, is_t)) continue;
        ++kept;
        if (offset != offset_of(i) || is_t != (i % 2 == 0)) ++wrong;
    }
    BOOST_TEST(kept == detail::Entity_Cast_Table::most_claimed);
    BOOST_TEST(wrong == 0u);
}

BOOST_AUTO_TEST_CASE(backing_a_table_s_pages_leaves_its_answers_and_counts_as_they_were) {
    Model_Fixture model;
    const auto owned = one_entity_of_every_class();
    std::vector<const std::type_info*> types;
    for (const auto& entity : owned) {
        const std::type_info* type = &typeid(*entity);
        if (types.size() < 40 && std::find(types.begin(), types.end(), type) == types.end())
            types.push_back(type);
    }
    auto table = std::make_unique<detail::Entity_Cast_Table>();
    const auto offset_of = [](std::size_t i) { return static_cast<std::ptrdiff_t>(i % 5) * 8 - 16; };
    for (std::size_t i = 0; i < types.size(); ++i)
        table->keep(types[i], offset_of(i), i % 3 != 0);
    table->count_cast();
    // Twice, as two threads back it: a second time changes nothing either.
    for (int round = 0; round < 2; ++round) {
        table->back_pages();
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < types.size(); ++i) {
            std::ptrdiff_t offset = 1;
            bool is_t = false;
            if (!table->find(types[i], offset, is_t) || offset != offset_of(i) || is_t != (i % 3 != 0))
                ++wrong;
        }
        BOOST_TEST(wrong == 0u, "round " << round);
        BOOST_TEST(table->casts() == 1u);
        // No type the table was not given is found in it.
        std::ptrdiff_t offset = 0;
        bool is_t = false;
        BOOST_TEST(!table->find(&typeid(Never_Made_Entity), offset, is_t));
    }
    // A fresh table backed is as empty as before: the first keep still claims a slot.
    auto fresh = std::make_unique<detail::Entity_Cast_Table>();
    fresh->back_pages();
    std::ptrdiff_t offset = 0;
    bool is_t = true;
    BOOST_TEST(!fresh->find(types[0], offset, is_t));
    fresh->keep(types[0], 8, false);
    BOOST_TEST(fresh->find(types[0], offset, is_t));
    BOOST_TEST(offset == 8);
    BOOST_TEST(!is_t);
}

BOOST_AUTO_TEST_CASE(threads_casting_the_same_classes_at_once_get_what_dynamic_cast_gives) {
    Model_Fixture model;
    const auto owned = one_entity_of_every_class();
    std::vector<Ifc_Node*> entities;
    for (const auto& entity : owned)
        entities.push_back(entity.get());
    // Each thread walks every class from its own starting place, several times, for three classes
    // whose tables start empty or half filled.
    constexpr int threads = 4;
    std::vector<int> wrong(threads, 0);
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back([&, t] {
            std::vector<Ifc_Node*> order;
            for (std::size_t i = 0; i < entities.size(); ++i)
                order.push_back(entities[(i + static_cast<std::size_t>(t) * 97) % entities.size()]);
            for (int pass = 0; pass < 3; ++pass)
                wrong[static_cast<std::size_t>(t)] +=
                    disagreements<Ifc_Geometric_Representation_Item>(order) +
                    disagreements<Ifc_Element_Type>(order) + disagreements<Ifc_Curve>(order);
        });
    for (auto& thread : running)
        thread.join();
    for (int t = 0; t < threads; ++t)
        BOOST_TEST(wrong[static_cast<std::size_t>(t)] == 0);
}

BOOST_AUTO_TEST_CASE(references_of_the_wrong_class_stay_unset) {
    Model_Fixture model;
    // The product's placement refers to a point, its shape to a placement: both unset, twice.
    BOOST_TEST_REQUIRE(model.load("#1=IFCCARTESIANPOINT((1.,2.,3.));\n"
                                  "#2=IFCLOCALPLACEMENT($,#3);\n#3=IFCAXIS2PLACEMENT3D(#1,$,$);\n"
                                  "#4=IFCWALL('0a',$,$,$,$,#1,#3,$,$);\n"
                                  "#5=IFCWALL('0b',$,$,$,$,#2,#3,$,$);\n") == step_read_ok);
    auto* wrong = model.get<Ifc_Product>(4);
    auto* right = model.get<Ifc_Product>(5);
    BOOST_TEST_REQUIRE((wrong != nullptr && right != nullptr));
    BOOST_TEST(wrong->ObjectPlacement == nullptr);
    BOOST_TEST(wrong->Representation == nullptr);
    BOOST_TEST(right->ObjectPlacement == model.get<Ifc_Object_Placement>(2));
    BOOST_TEST(right->Representation == nullptr);
}

BOOST_AUTO_TEST_CASE(texts_pooled_through_the_memo_are_the_pools_copies) {
    KV::Strings_Pool pool;
    KV::Strings_Pool other;
    KV::Strings_Pool* const saved = current_strings_pool;
    current_strings_pool = &pool;
    // More texts than the memo has slots, so that many share one; each text twice under its own
    // pointer, and once more in a second buffer of the same content.
    std::vector<std::u16string> texts, copies;
    for (int i = 0; i < 30000; ++i)
        texts.push_back(u"Name " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                        std::u16string(static_cast<std::size_t>(i % 7), u'x') + u"#" +
                        std::u16string(1, static_cast<char16_t>(0x4E00 + i)));
    copies = texts;
    int wrong = 0;
    {
        const Reader_Text_Memo memo;
        for (int pass = 0; pass < 2; ++pass)
            for (std::size_t i = 0; i < texts.size(); ++i) {
                const char16_t* pooled = pooled_reader_text(texts[i].c_str());
                if (pooled != pool.add(texts[i].c_str()) || pooled != pooled_reader_text(copies[i].c_str()) ||
                    std::u16string(pooled) != texts[i])
                    ++wrong;
            }
        BOOST_TEST((pooled_reader_text(nullptr) == KV::Strings_Pool::empty_text()));
        BOOST_TEST((pooled_reader_text(u"") == KV::Strings_Pool::empty_text()));
        // Another current pool is not served from this pool's memo.
        current_strings_pool = &other;
        const char16_t* in_other = pooled_reader_text(texts[0].c_str());
        BOOST_TEST(other.contains_pointer(in_other));
        BOOST_TEST((std::u16string(in_other) == texts[0]));
        current_strings_pool = &pool;
    }
    BOOST_TEST(wrong == 0);
    BOOST_TEST(pool.size() == texts.size());
    current_strings_pool = saved;
}

BOOST_AUTO_TEST_SUITE_END()
