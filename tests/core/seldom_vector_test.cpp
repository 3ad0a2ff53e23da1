/*
 * Checks that Seldom_Vector ends with the same contents as a std::vector while taking the room of
 * one pointer and holding no storage until it is filled. The main case runs pairs of steps on both
 * kinds of list side by side, starting empty or filled, and compares them after the second step.
 * The other cases cover when storage appears and goes, and lists whose elements can be moved but
 * not copied.
 */
#include "core/seldom_vector.h"

#include <boost/test/unit_test.hpp>

#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

using Ints = Seldom_Vector<int>;

// The const reference makes the loop use the const walk, so looking at a list does not change it.
std::vector<int> contents(const Ints& list) {
    std::vector<int> out;
    for (int value : list)
        out.push_back(value);
    return out;
}

// One step done to both lists: the seldom list and a std::vector that must end alike.
struct Step {
    const char* name;
    // Both functions must make the same change, and must check for an empty list before they read
    // an element, because each step also runs first on an empty list.
    std::function<void(Ints&)> seldom;
    std::function<void(std::vector<int>&)> plain;
};

const std::vector<Step>& steps() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid. Assigning 3 of 7 passes two ints, which a template for a range could also match; the
    // step shows that they are taken as count and value.
    static const std::vector<Step> all = {
        {"push 1", [](Ints& l) { l.push_back(1); }, [](std::vector<int>& v) { v.push_back(1); }},
        {"emplace 2", [](Ints& l) { l.emplace_back(2); }, [](std::vector<int>& v) { v.emplace_back(2); }},
        {"clear", [](Ints& l) { l.clear(); }, [](std::vector<int>& v) { v.clear(); }},
        {"assign 3 of 7", [](Ints& l) { l.assign(3, 7); }, [](std::vector<int>& v) { v.assign(3, 7); }},
        {"assign range",
         [](Ints& l) {
             const int from[] = {4, 5, 6};
             l.assign(std::begin(from), std::end(from));
         },
         [](std::vector<int>& v) { v.assign({4, 5, 6}); }},
        {"resize 5", [](Ints& l) { l.resize(5); }, [](std::vector<int>& v) { v.resize(5); }},
        {"resize 0", [](Ints& l) { l.resize(0); }, [](std::vector<int>& v) { v.resize(0); }},
        {"set from a vector", [](Ints& l) { l = std::vector<int>{9, 8}; },
         [](std::vector<int>& v) { v = {9, 8}; }},
        {"set from an empty vector", [](Ints& l) { l = std::vector<int>{}; }, [](std::vector<int>& v) { v = {}; }},
        {"last doubled",
         [](Ints& l) {
             if (!l.empty()) l.back() *= 2;
         },
         [](std::vector<int>& v) {
             if (!v.empty()) v.back() *= 2;
         }},
        {"each plus one through the pointers",
         [](Ints& l) {
             for (int& value : l)
                 ++value;
         },
         [](std::vector<int>& v) {
             for (int& value : v)
                 ++value;
         }},
        {"first by index",
         [](Ints& l) {
             if (l.size() != 0) l[0] = -l.front();
         },
         [](std::vector<int>& v) {
             if (!v.empty()) v[0] = -v.front();
         }},
    };
    return all;
}

} // namespace

BOOST_AUTO_TEST_SUITE(seldom_vector)

BOOST_AUTO_TEST_CASE(a_list_takes_one_pointer_and_reads_as_empty_without_storage) {
    // Checked when compiling, so a data member that makes the list larger than a pointer stops the
    // build.
    static_assert(sizeof(Ints) == sizeof(void*));
    Ints list;
    // Calls through this const reference pick the const overloads, so both forms of the walk are
    // tried on one list.
    const Ints& seen = list;
    // Every read, the walks over the list that may change it included, leaves it without storage.
    BOOST_TEST(list.empty());
    BOOST_TEST(list.size() == 0u);
    BOOST_TEST(list.begin() == list.end());
    BOOST_TEST(seen.begin() == seen.end());
    BOOST_TEST(seen.vector().empty());
    int walked = 0;
    for (int& value : list)
        walked += value;
    for (const int& value : seen)
        walked += value;
    // The list converts to a const vector reference, which must be usable even while the list has
    // no storage.
    const std::vector<int>& as_vector = seen;
    BOOST_TEST(as_vector.empty());
    BOOST_TEST(walked == 0);
    BOOST_TEST(!list.holds_storage());
    // Nor do the changes that leave it empty.
    list.clear();
    list.resize(0);
    list.reserve(0);
    BOOST_TEST(!list.holds_storage());
    // Asking for the list to change makes it; an empty vector set on it gives its storage back.
    list.vector().push_back(3);
    BOOST_TEST(list.holds_storage());
    BOOST_TEST(contents(list) == std::vector<int>{3});
    list = std::vector<int>{};
    BOOST_TEST(!list.holds_storage());
}

BOOST_AUTO_TEST_CASE(every_sequence_of_steps_ends_as_a_std_vector_would) {
    // Each pair of steps, from an empty list and from one of three values.
    for (const bool filled : {false, true})
        for (const Step& first : steps())
            for (const Step& second : steps()) {
                // Twelve steps in pairs from two starts make 288 runs, and the context names the
                // failing one. For example, "last doubled" and then "each plus one through the
                // pointers" on a filled list turn 1, 2, 3 into 1, 2, 6 and then into 2, 3, 7.
                BOOST_TEST_CONTEXT((filled ? "filled, " : "empty, ") << first.name << ", then " << second.name) {
                    Ints list;
                    std::vector<int> plain;
                    if (filled) {
                        list = std::vector<int>{1, 2, 3};
                        plain = {1, 2, 3};
                    }
                    first.seldom(list);
                    first.plain(plain);
                    second.seldom(list);
                    second.plain(plain);
                    BOOST_TEST(contents(list) == plain);
                    BOOST_TEST(list.size() == plain.size());
                    BOOST_TEST(list.empty() == plain.empty());
                    BOOST_TEST(static_cast<const std::vector<int>&>(list) == plain);
                    // Copies and moves carry the values; the source of a copy keeps its own.
                    Ints copy(list);
                    BOOST_TEST(contents(copy) == plain);
                    Ints moved(std::move(copy));
                    BOOST_TEST(contents(moved) == plain);
                    Ints assigned;
                    // Assigning from a named list copies, so moved must still hold its values
                    // afterwards.
                    assigned = moved;
                    BOOST_TEST(contents(assigned) == plain);
                    BOOST_TEST(contents(moved) == plain);
                }
            }
}

BOOST_AUTO_TEST_CASE(lists_of_owners_free_what_they_own) {
    // A unique_ptr can't be copied, so this compiles only if the calls below move their elements.
    Seldom_Vector<std::unique_ptr<std::string>> texts;
    texts.push_back(std::make_unique<std::string>("a"));
    texts.emplace_back(std::make_unique<std::string>("b"));
    std::string joined;
    for (const auto& text : texts)
        joined += *text;
    BOOST_TEST(joined == "ab");
    Seldom_Vector<std::unique_ptr<std::string>> taken(std::move(texts));
    // A list that was moved from must read as empty and stay usable, since the swap below fills it
    // again.
    BOOST_TEST(texts.empty());
    BOOST_TEST(taken.size() == 2u);
    taken.swap(texts);
    BOOST_TEST(texts.size() == 2u);
    BOOST_TEST(taken.empty());
}

BOOST_AUTO_TEST_SUITE_END()
