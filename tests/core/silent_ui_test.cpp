#include "core/fatal_error.h"
#include "core/ui_services.h"

#include <boost/test/unit_test.hpp>

BOOST_AUTO_TEST_SUITE(silent_ui)

BOOST_AUTO_TEST_CASE(silent_handler_answers_ok_and_records_the_arguments) {
    Recording_Ui_Services recorder;
    Scoped_Ui_Services scope(recorder);
    BOOST_TEST(show_warning(17, u"C:/model.ifc", 12, 2.5) == message_result_ok);
    bool check = true;
    BOOST_TEST(show_warning_check(43, check, 1.0e6, -2.0, 0.25) == message_result_ok);
    BOOST_TEST(check == true);
    const std::vector<Ui_Call> calls = recorder.calls();
    BOOST_TEST_REQUIRE(calls.size() == 2u);
    BOOST_TEST(calls[0].kind == "show_warning");
    BOOST_TEST(calls[0].number == 17);
    BOOST_TEST(calls[0].args == (std::vector<UnicodeString>{u"C:/model.ifc", u"12", u"2.5"}),
               boost::test_tools::per_element());
    BOOST_TEST(calls[1].kind == "show_warning_check");
    BOOST_TEST(calls[1].args[0] == UnicodeString(u"1000000"));
}

BOOST_AUTO_TEST_CASE(installed_handler_is_used_until_its_scope_ends) {
    Recording_Ui_Services recorder;
    {
        Scoped_Ui_Services scope(recorder);
        BOOST_TEST(&ui_services() == &recorder);
        show_error_box(UnicodeString(u"disk full"));
    }
    BOOST_TEST(&ui_services() == &silent_ui_services());
    const std::vector<Ui_Call> calls = recorder.calls();
    BOOST_TEST_REQUIRE(calls.size() == 1u);
    BOOST_TEST(calls[0].kind == "error_box");
    BOOST_TEST(calls[0].text == UnicodeString(u"disk full"));
    BOOST_TEST(calls[0].args.size() == 1u); // the caption
}

BOOST_AUTO_TEST_CASE(log_keeps_only_the_latest_calls) {
    Recording_Ui_Services recorder;
    for (std::size_t i = 0; i < Recording_Ui_Services::max_recorded_calls + 5; ++i)
        recorder.show_warning(static_cast<int>(i), {});
    const std::vector<Ui_Call> calls = recorder.calls();
    BOOST_TEST(calls.size() == Recording_Ui_Services::max_recorded_calls);
    BOOST_TEST(calls.front().number == 5);
}

BOOST_AUTO_TEST_SUITE_END()
