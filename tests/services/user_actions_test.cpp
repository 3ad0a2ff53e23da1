// The log of the user's last actions that an error report carries.
#include "services/Error_report.h"

#include "platform/fatal_signals.h"

#include <boost/test/unit_test.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

// The ring starts every test empty.
struct Empty_Log {
    // The ring that log_user_action and add_button_stack fill outlives a test case, so what one
    // case left behind would change the counts and texts of the next.
    Empty_Log() { drain(); }
    ~Empty_Log() { drain(); }
    static std::string drain() {
        // append_user_actions both gives the text and takes the entries off the ring, so a second
        // drain in a row returns an empty string.
        UnicodeString text;
        append_user_actions(text);
        return text.to_utf8();
    }
};

} // namespace

BOOST_FIXTURE_TEST_SUITE(user_actions, Empty_Log)

BOOST_AUTO_TEST_CASE(a_ring_of_three_gives_the_newest_entries_first_and_wraps_over_the_oldest) {
    // This ring is the test's own; the other cases work on the shared one behind btn_buffer().
    Kv_Well_Buffer ring(3);
    BOOST_TEST((ring.pop() == nullptr));
    const char16_t* texts[] = {u"a", u"b", u"c", u"d"};
    BOOST_TEST(ring.push(texts[0]) == 0u);
    ring.push(texts[1]);
    ring.push(texts[2]);
    // The fourth push returns 0 like the first: it takes the place of "a", and the count stays at
    // 3.
    BOOST_TEST(ring.push(texts[3]) == 0u);
    BOOST_TEST(ring.count() == 3u);
    // Pointers are compared, not characters: the ring hands back the very pointers it was given.
    // Index 0 is the newest entry, and an index equal to the count gives null.
    BOOST_TEST((ring.peek(0) == texts[3]));
    BOOST_TEST((ring.peek(2) == texts[1]));
    BOOST_TEST((ring.peek(3) == nullptr));
    BOOST_TEST((ring.pop() == texts[3]));
    BOOST_TEST((ring.pop() == texts[2]));
    BOOST_TEST((ring.pop() == texts[1]));
    BOOST_TEST((ring.pop() == nullptr));
}

BOOST_AUTO_TEST_CASE(the_report_gets_the_actions_newest_first_each_with_cr_lf_and_once_only) {
    log_user_action(u"open file: ", u"/models/a.ifc");
    add_button_stack(u"btn_open");
    // A null text leaves no entry, not even an empty line: the drained text below has two lines
    // for three calls.
    add_button_stack(static_cast<const char16_t*>(nullptr));
    BOOST_TEST(drain() == "\r\nbtn_open\r\nopen file: /models/a.ifc\r\n");
    BOOST_TEST(drain().empty());
}

BOOST_AUTO_TEST_CASE(more_than_25_actions_keep_the_newest_25) {
    for (int i = 1; i <= 30; ++i)
        add_button_stack(UnicodeString::from_int(i));
    BOOST_TEST(btn_buffer().count() == 25u);
    const std::string text = drain();
    // rfind with position 0 matches at the very start, so this asks whether the text begins with
    // 30. Of 30 actions the last 25 stay, 6 to 30.
    BOOST_TEST(text.rfind("30\r\n", 0) == 0u);
    // The leading line end keeps 16 or 26 from passing for 6, and 15 or 25 for 5.
    BOOST_TEST(text.find("\r\n6\r\n") != std::string::npos);
    BOOST_TEST(text.find("\r\n5\r\n") == std::string::npos);
}

// The ring keeps 25 actions, but every distinct text stayed pooled for the program's life: a
// plug-in calling with handles or counts the viewer refuses logs a new text each time, and a
// million such calls held hundreds of megabytes. The texts the ring still shows stay whole.
BOOST_AUTO_TEST_CASE(distinct_actions_without_end_hold_a_bounded_number_of_texts) {
    for (int i = 1; i <= 50000; ++i) {
        log_user_action(u"plugin call refused\t",
                        u"get_text (the handle " + UnicodeString::from_int(i) + u")");
        // The bound is checked after each call, since it must hold while texts are still coming
        // in. REQUIRE ends the case at the first breach.
        BOOST_TEST_REQUIRE(logged_action_texts() <= 2 * logged_action_texts_per_pool);
    }
    BOOST_TEST(btn_buffer().count() == 25u);
    const std::string text = drain();
    BOOST_TEST(text.rfind("plugin call refused\tget_text (the handle 50000)\r\n", 0) == 0u);
    // The oldest of the 25 kept is 50000 - 25 + 1 = 49976.
    BOOST_TEST(text.find("(the handle 49976)\r\n") != std::string::npos);
    BOOST_TEST(text.find("(the handle 49975)") == std::string::npos);
}

BOOST_AUTO_TEST_CASE(the_same_text_recorded_twice_shares_one_pooled_copy) {
    add_button_stack(u"btn_measure");
    add_button_stack(u"btn_measure");
    // Equal pointers show one pooled text behind two separate ring entries.
    BOOST_TEST((btn_buffer().peek(0) == btn_buffer().peek(1)));
}

BOOST_AUTO_TEST_CASE(the_crash_hook_writes_the_actions_without_taking_them_off_the_ring) {
    log_user_action(u"open file: ", u"/models/zażółć.ifc");
    add_button_stack(u"btn_section");
    // The random number keeps test runs that share the temporary directory out of each other's
    // file.
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("tessaline_actions_" + std::to_string(std::random_device{}()));
    std::filesystem::remove(file);
    const int fd = signal_safe_create(file.string().c_str());
    BOOST_TEST_REQUIRE(fd >= 0);
    write_user_actions(fd);
    signal_safe_close(fd);
    // Binary mode leaves line ends as written: the hook ends a line with a bare LF, where the
    // report uses CR LF.
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::filesystem::remove(file);
    BOOST_TEST(s.str() == "btn_section\nopen file: /models/zażółć.ifc\n");
    BOOST_TEST(btn_buffer().count() == 2u);
}

BOOST_AUTO_TEST_CASE(deleting_the_texts_forgets_the_ring_first) {
    add_button_stack(u"btn_close");
    // Ring entries point into the pooled texts. Were the texts freed with entries still on the
    // ring, the drain below would read freed memory.
    delete_button_buffer();
    BOOST_TEST(btn_buffer().count() == 0u);
    BOOST_TEST(drain().empty());
}

BOOST_AUTO_TEST_SUITE_END()
