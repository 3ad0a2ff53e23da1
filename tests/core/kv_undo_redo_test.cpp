/*
 * Runs an undo history whose steps hold items that log their calls and count their own deletion. A
 * test pushes steps, moves through them with undo, redo or clicks on menu items, and then compares
 * the log, the captions and the current index. The index names the last step still done and is -1
 * when there is none.
 */
#include "core/kv_undo_redo.h"

#include <boost/test/unit_test.hpp>

#include <string>
#include <vector>

namespace {

// Items that write what they do into a shared log, and count their deletion.
struct Log {
    std::vector<std::string> events;
    int deleted = 0;
};

class Logged_Item : public Undo_Item {
public:
    Logged_Item(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
    ~Logged_Item() override { ++log_.deleted; }
    void undo() override { log_.events.push_back("undo " + name_); }
    void redo() override { log_.events.push_back("redo " + name_); }

private:
    // Held by reference and written to by the destructor, so the Log must outlive the items; the
    // tests declare it before the history.
    Log& log_;
    std::string name_;
};

// The returned step is a bare pointer that the caller hands on to push or chain; no test deletes
// one itself.
Stack_Entry* entry(Log& log, const std::string& name) {
    auto* e = new Stack_Entry(UnicodeString::ascii(name));
    e->add_item(new Logged_Item(log, name + ".a"));
    e->add_item(new Logged_Item(log, name + ".b"));
    return e;
}

// Collects menu items in a vector in place of a real menu. The menu pointer is ignored, which is
// why the tests can pass null to fill_menu.
class Test_History : public KV_Undo_Redo {
public:
    Test_History(int depth, int menu) : KV_Undo_Redo(u"Undo", u"Redo", depth, menu) {}
    int changes = 0;
    std::vector<MENU_ITEM_type> items;

protected:
    void changed() override { ++changes; }
    void clear_menu(void*) override { items.clear(); }
    void add_menu_item(void*, const MENU_ITEM_type& item) override { items.push_back(item); }
};

std::vector<std::string> captions(const Test_History& h) {
    std::vector<std::string> out;
    for (int i = 0; i < h.count(); ++i)
        out.push_back(h.step(i)->caption.to_utf8());
    return out;
}

} // namespace

BOOST_AUTO_TEST_SUITE(kv_undo_redo)

BOOST_AUTO_TEST_CASE(full_history_drops_its_oldest_step) {
    Log log;
    Test_History h(3, 5);
    for (const char* name : {"S1", "S2", "S3", "S4"})
        h.push(entry(log, name));
    BOOST_TEST(captions(h) == (std::vector<std::string>{"S2", "S3", "S4"}), boost::test_tools::per_element());
    BOOST_TEST(h.current() == 2);
    BOOST_TEST(log.deleted == 2); // both items of S1
}

BOOST_AUTO_TEST_CASE(push_after_undo_loses_the_redo_branch) {
    Log log;
    Test_History h(10, 5);
    for (const char* name : {"S1", "S2", "S3"})
        h.push(entry(log, name));
    h.undo();
    h.undo();
    // Two undos leave only S1 done. The push then deletes S2 and S3 with two items each, hence the
    // four deletions.
    BOOST_TEST(h.current() == 0);
    BOOST_TEST(h.can_redo());
    h.push(entry(log, "S4"));
    BOOST_TEST(captions(h) == (std::vector<std::string>{"S1", "S4"}), boost::test_tools::per_element());
    BOOST_TEST(h.current() == 1);
    BOOST_TEST(!h.can_redo());
    BOOST_TEST(log.deleted == 4);
}

BOOST_AUTO_TEST_CASE(chains_undo_backwards_and_redo_forwards) {
    Log log;
    Test_History h(10, 5);
    Stack_Entry* first = entry(log, "A");
    // The chained step belongs to the first one: a single undo runs both in exactly reversed
    // order, and the caption is the first step's.
    first->chain(entry(log, "B"));
    h.push(first);
    h.undo();
    h.redo();
    BOOST_TEST(log.events == (std::vector<std::string>{"undo B.b", "undo B.a", "undo A.b", "undo A.a",
                                                       "redo A.a", "redo A.b", "redo B.a", "redo B.b"}),
               boost::test_tools::per_element());
    BOOST_TEST(h.undo_caption() == UnicodeString(u"Undo: A"));
}

BOOST_AUTO_TEST_CASE(empty_entry_is_deleted_without_a_change) {
    Test_History h(3, 5);
    h.push_if_not_empty(new Stack_Entry(u"nothing"));
    BOOST_TEST(h.count() == 0);
    BOOST_TEST(h.changes == 0);
    BOOST_TEST(!h.can_undo());
    BOOST_TEST(!h.can_redo());
    h.undo(); // nothing to undo: no step is touched
    h.redo();
    BOOST_TEST(h.changes == 0);
    BOOST_TEST(h.undo_caption() == UnicodeString(u"Undo"));
}

BOOST_AUTO_TEST_CASE(undo_menu_numbers_the_listed_steps_down_to_one) {
    Log log;
    Test_History h(20, 5);
    for (int i = 0; i < 10; ++i)
        h.push(entry(log, "S" + std::to_string(i)));
    h.fill_menu(nullptr, true);
    BOOST_TEST_REQUIRE(h.items.size() == 6u);
    BOOST_TEST(h.items[0].caption.view() == "5 S9");
    BOOST_TEST(h.items[0].hint.view() == "Undo: S9");
    BOOST_TEST(h.items[4].caption.view() == "1 S5");
    // The index is the step's place in the history, while the caption's number tells how many
    // steps the click undoes.
    BOOST_TEST(h.items[4].index == 5);
    BOOST_TEST(h.items[5].index == -1);
    BOOST_TEST(h.items[5].caption.view() == "txt_clear_undo"); // a missing text shows its key
    // Undoes S9 down to S5, which leaves S4, at index 4, as the current step.
    h.items[4].click();
    BOOST_TEST(h.current() == 4);
    BOOST_TEST(log.events.size() == 10u); // five steps of two items

    h.fill_menu(nullptr, false);
    BOOST_TEST_REQUIRE(h.items.size() == 6u);
    BOOST_TEST(h.items[0].caption.view() == "1 S5");
    BOOST_TEST(h.items[0].hint.view() == "Redo: S5");
    // The second redo entry is S6, so the click redoes S5 and S6 and ends at index 6.
    h.items[1].click();
    BOOST_TEST(h.current() == 6);
    // The last entry empties the whole history, including steps that are still done.
    h.items.back().click();
    BOOST_TEST(h.count() == 0);
    BOOST_TEST(h.current() == -1);
}

BOOST_AUTO_TEST_SUITE_END()
