// Ribbon clicks reach the action log by the item's component name, before the
// command runs.
#include "services/ui/ribbon_click_log.h"

#include "platform/forms/ribbon/bar_item.h"
#include "services/Error_report.h"

#include <boost/test/unit_test.hpp>

#include <string>

// Triggers three items, one with a command, one without and one added after track_ribbon_clicks,
// and expects only the first in the log.
BOOST_AUTO_TEST_SUITE(ribbon_click_log)

BOOST_AUTO_TEST_CASE(a_tracked_click_is_recorded_before_its_command_and_an_item_without_one_is_not) {
    UnicodeString before;
    // The text is not read: the count of 1 and the single line expected below need a log that
    // starts empty.
    append_user_actions(before);
    Bar_Manager manager;
    Bar_Item* open = manager.add(QStringLiteral("btn_open"), QStringLiteral("Open"));
    Bar_Item* label = manager.add(QStringLiteral("lbl_info"), QStringLiteral("Info"));
    int seen_in_log = -1;
    QObject::connect(open, &QAction::triggered,
                     [&] { seen_in_log = static_cast<int>(btn_buffer().count()); });
    track_ribbon_clicks(manager);
    // Added after the tracking: not tracked.
    Bar_Item* later = manager.add(QStringLiteral("btn_later"), QStringLiteral("Later"));
    QObject::connect(later, &QAction::triggered, [] {});
    open->trigger();
    label->trigger();
    later->trigger();
    BOOST_TEST(seen_in_log == 1);
    UnicodeString text;
    append_user_actions(text);
    BOOST_TEST(text.to_utf8() == "btn_open\r\n");
    // Static, so it would outlive this manager.
    Bar_Item::on_any_click = nullptr;
}

BOOST_AUTO_TEST_SUITE_END()
