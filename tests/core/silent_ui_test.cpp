/*
 * Checks how messages and wait windows reach the installed user interface handler. A scope object
 * installs a handler for the length of a block, the test calls free functions or moves progress
 * bars, and the recorded calls are then read back in order. A second kind of handler asks for a
 * stop after a set number of position updates. A handler must outlive both the scope that installs
 * it and the bars that use it.
 */
#include "core/Kv_localization.h"
#include "core/fatal_error.h"
#include "core/progress_bar.h"
#include "core/ui_services.h"

#include <boost/test/unit_test.hpp>

BOOST_AUTO_TEST_SUITE(silent_ui)

BOOST_AUTO_TEST_CASE(silent_handler_answers_ok_and_records_the_arguments) {
    Recording_Ui_Services recorder;
    Scoped_Ui_Services scope(recorder);
    BOOST_TEST(show_warning(17, u"C:/model.ifc", 12, 2.5) == message_result_ok);
    bool check = true;
    BOOST_TEST(show_warning_check(43, check, 1.0e6, -2.0, 0.25) == message_result_ok);
    // The silent answer must leave check as the caller set it.
    BOOST_TEST(check == true);
    const std::vector<Ui_Call> calls = recorder.calls();
    BOOST_TEST_REQUIRE(calls.size() == 2u);
    BOOST_TEST(calls[0].kind == "show_warning");
    BOOST_TEST(calls[0].number == 17);
    BOOST_TEST(calls[0].args == (std::vector<UnicodeString>{u"C:/model.ifc", u"12", u"2.5"}),
               boost::test_tools::per_element());
    BOOST_TEST(calls[1].kind == "show_warning_check");
    // A million is recorded written out in full, not in exponent form.
    BOOST_TEST(calls[1].args[0] == UnicodeString(u"1000000"));
}

BOOST_AUTO_TEST_CASE(installed_handler_is_used_until_its_scope_ends) {
    Recording_Ui_Services recorder;
    {
        Scoped_Ui_Services scope(recorder);
        BOOST_TEST(&ui_services() == &recorder);
        show_error_box(UnicodeString(u"disk full"));
    }
    // Once the inner block ends, the silent handler is in place again; the recorder, declared
    // outside the block, still has its calls.
    BOOST_TEST(&ui_services() == &silent_ui_services());
    const std::vector<Ui_Call> calls = recorder.calls();
    BOOST_TEST_REQUIRE(calls.size() == 1u);
    BOOST_TEST(calls[0].kind == "error_box");
    BOOST_TEST(calls[0].text == UnicodeString(u"disk full"));
    BOOST_TEST_REQUIRE(calls[0].args.size() == 1u);
    BOOST_TEST(calls[0].args[0] == kv_text(26)); // the caption "warning.error"
    BOOST_TEST(std::string(kv_text_key(26)) == "warning.error");
    BOOST_TEST(std::string(kv_text_key(52)) == "error.out_of_memory");
}

BOOST_AUTO_TEST_CASE(log_keeps_only_the_latest_calls) {
    Recording_Ui_Services recorder;
    for (std::size_t i = 0; i < Recording_Ui_Services::max_recorded_calls + 5; ++i)
        recorder.show_warning(static_cast<int>(i), {});
    const std::vector<Ui_Call> calls = recorder.calls();
    BOOST_TEST(calls.size() == Recording_Ui_Services::max_recorded_calls);
    // The calls are numbered from 0 and five more are made than fit, so 0 to 4 are dropped and 5
    // is the oldest left.
    BOOST_TEST(calls.front().number == 5);
}

namespace {

// A handler whose wait window reports stop from the given position call on.
class Stopping_Ui : public Recording_Ui_Services {
public:
    explicit Stopping_Ui(int stop_at_call) : stop_at_call_(stop_at_call) {}
    // Defined after Stopping_Bar, because making a bar needs the complete class.
    std::unique_ptr<Wait_Bar> create_wait_bar() override;
    // Kept in the handler, so the count runs on over all bars made from it.
    int position_calls = 0;
    int stop_at_call_;
};

class Stopping_Bar : public Wait_Bar {
public:
    explicit Stopping_Bar(Stopping_Ui& ui) : ui_(ui) {}
    void start(int, bool, int, const Message_Args&) override {}
    // With stop_at_call_ at 2, the first call finds 1 < 2 and goes on; the second finds 2 < 2
    // false and asks for a stop.
    bool set_position(int, bool) override { return ++ui_.position_calls < ui_.stop_at_call_; }
    bool set_position2(int, bool) override { return true; }
    void set_line_text(int, const UnicodeString&) override {}
    void finish() override {}

private:
    Stopping_Ui& ui_;
};

std::unique_ptr<Wait_Bar> Stopping_Ui::create_wait_bar() {
    return std::make_unique<Stopping_Bar>(*this);
}

// Keeps the order of the calls. The result is empty if none match, and at(0) on it then throws
// instead of reading past the end.
std::vector<Ui_Call> calls_of_kind(const std::vector<Ui_Call>& calls, const std::string& kind) {
    std::vector<Ui_Call> found;
    for (const Ui_Call& call : calls)
        if (call.kind == kind) found.push_back(call);
    return found;
}

} // namespace

BOOST_AUTO_TEST_CASE(progress_bar_shows_percentages_until_its_steps_are_used_up) {
    Recording_Ui_Services recorder;
    Scoped_Ui_Services scope(recorder);
    {
        Progress_Bar bar(4, true, 10);
        // Each call shows the position before its own two steps: 0 of 4 is 0 percent, 2 of 4 is
        // 50. The third call finds all four used, returns false and shows nothing.
        for (int i = 0; i < 3; ++i)
            BOOST_TEST(bar.advance(2) == (i < 2));
    }
    const std::vector<Ui_Call> calls = recorder.calls();
    BOOST_TEST_REQUIRE(calls.size() >= 2u);
    BOOST_TEST(calls_of_kind(calls, "wait_start").at(0).number == 1); // one bar
    const std::vector<Ui_Call> positions = calls_of_kind(calls, "wait_position");
    BOOST_TEST_REQUIRE(positions.size() == 2u);
    BOOST_TEST(positions[0].number == 0);
    BOOST_TEST(positions[1].number == 50);
    BOOST_TEST(positions[1].flag); // forced
    BOOST_TEST(calls.back().kind == "wait_finish");
}

BOOST_AUTO_TEST_CASE(progress_bar_reports_stop) {
    Stopping_Ui ui(2);
    Scoped_Ui_Services scope(ui);
    // Two calls can't use up ten steps, so the false below comes from the handler's stop.
    Progress_Bar bar(10, true, 10);
    BOOST_TEST(bar.advance());
    BOOST_TEST(!bar.advance());
}

BOOST_AUTO_TEST_CASE(double_bar_scales_both_bars) {
    Recording_Ui_Services recorder;
    Scoped_Ui_Services scope(recorder);
    {
        Double_Progress_Bar bar(14);
        BOOST_TEST(bar.set_position(37)); // no totals: the value is the percentage
        // set_position uses these members as they stand at the call, so they must be set before
        // it. From here on, 50 of 200 shows as 25 percent.
        bar.first_total = 200;
        bar.overall_total = 12;
        bar.steps_done = 3;
        BOOST_TEST(bar.set_position(50));
        BOOST_TEST(bar.set_position(0));
        bar.set_text(10);
        bar.set_text2(UnicodeString(u"reading b.ifc"));
    }
    const std::vector<Ui_Call> calls = recorder.calls();
    BOOST_TEST(calls_of_kind(calls, "wait_start").at(0).number == 2);
    const std::vector<Ui_Call> first = calls_of_kind(calls, "wait_position");
    BOOST_TEST_REQUIRE(first.size() == 3u);
    BOOST_TEST(first[0].number == 37);
    BOOST_TEST(first[1].number == 25);
    const std::vector<Ui_Call> second = calls_of_kind(calls, "wait_position2");
    BOOST_TEST_REQUIRE(second.size() == 1u); // not for value 0
    // The three steps done count 100 each, so 350 / 12 gives 29 in whole numbers. The call with 37
    // came before the totals were set and moved only the first bar.
    BOOST_TEST(second[0].number == (50 + 300) / 12);
    const std::vector<Ui_Call> lines = calls_of_kind(calls, "wait_line_text");
    BOOST_TEST_REQUIRE(lines.size() == 2u);
    BOOST_TEST(lines[0].number == 1);
    BOOST_TEST(lines[1].number == 2);
    BOOST_TEST(lines[1].text == UnicodeString(u"reading b.ifc"));
}

BOOST_AUTO_TEST_SUITE_END()
