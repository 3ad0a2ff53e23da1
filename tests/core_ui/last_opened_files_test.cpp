/*
 * Checks the menu and the pane that show recently opened files on top of KV_config_list. A test
 * fills the lists, lets the menu or pane build its actions, and compares captions, order and
 * properties with plain strings. Changes run both ways: add() and the open callback alter the
 * lists, while pins set on the pane's actions reach the lists only through take_over_pins(). The
 * lists are declared before the objects that use them, so they outlive them.
 */
#include "core/kv_config_list.h"
#include "core/ui/last_opened_files.h"

#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>
#include <string>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

std::vector<std::string> texts_of(const KV_config_list& list) {
    std::vector<std::string> out;
    for (const UnicodeString& s : list.items())
        out.push_back(s.to_utf8());
    return out;
}

UnicodeString u(const char* text) {
    return UnicodeString::from_utf8(text);
}

// The entries of a menu after it was rebuilt, captions only (sections by text).
std::vector<std::string> entries_of(QMenu& menu) {
    std::vector<std::string> out;
    // Qt stores a menu section as a separator with a text, so a section named Recent files comes
    // out as "-Recent files" and a plain separator as "-".
    for (QAction* a : menu.actions())
        out.push_back((a->isSeparator() ? "-" : "") + a->text().toStdString());
    return out;
}

struct Caption_Row {
    int k;
    const char* caption;
};
// Boost prints the sample of a data test through this operator, so a failure names the entry
// number.
std::ostream& operator<<(std::ostream& out, const Caption_Row& row) {
    return out << "entry " << row.k;
}
// Entries 1 to 9 use their digit as accelerator, later ones count on from A: 10 gives A, 11 gives
// B and 13 gives D.
const Caption_Row caption_rows[] = {
    {1, "&1 a.ifc"}, {9, "&9 a.ifc"}, {10, "&A a.ifc"}, {11, "&B a.ifc"}, {13, "&D a.ifc"}};

} // namespace

BOOST_AUTO_TEST_SUITE(last_opened_files)

BOOST_DATA_TEST_CASE(entry_captions_count_in_digits_then_letters, bdata::make(caption_rows), row) {
    BOOST_TEST(recent_file_caption(row.k, u("/models/x/a.ifc")).to_utf8() == row.caption);
}

BOOST_AUTO_TEST_CASE(an_ampersand_of_a_file_name_is_no_accelerator) {
    // A single ampersand in a Qt menu text marks the accelerator. Doubling the one in the file
    // name shows it as a character and keeps 2 as the only accelerator.
    BOOST_TEST(recent_file_caption(2, u("/m/walls & doors.ifc")).to_utf8() == "&2 walls && doors.ifc");
}

BOOST_AUTO_TEST_CASE(the_menu_shows_its_caption_and_the_files_newest_first) {
    KV_config_list recent(13);
    QMenu menu;
    LastOpenedFilesMenu files(menu);
    files.set_caption(u("Recent files"));
    files.set_list(&recent);
    // set_list() has already built the menu here, without a call of refresh().
    BOOST_TEST(entries_of(menu) == std::vector<std::string>{"-Recent files"});
    for (int i = 1; i <= 11; ++i)
        files.add(u(("/m/model" + std::to_string(i) + ".ifc").c_str()));
    files.refresh();
    const auto entries = entries_of(menu);
    // Eleven files and the caption make twelve entries. The caption takes index 0, so an entry's
    // index equals its number, and the oldest file stands at 11.
    BOOST_TEST_REQUIRE(entries.size() == 12u);
    BOOST_TEST(entries[1] == "&1 model11.ifc");
    BOOST_TEST(entries[11] == "&B model1.ifc");
    // The caption shows the bare file name, so the full path is found in the tool tip.
    BOOST_TEST(menu.actions()[11]->toolTip().toStdString() == "/m/model1.ifc");
    // Without a caption the menu starts with the first file.
    files.set_caption(UnicodeString());
    files.refresh();
    BOOST_TEST(entries_of(menu)[0] == "&1 model11.ifc");
}

// With nothing listed the menu says so in a disabled entry, under its caption when it has one; the
// first file takes its place.
BOOST_AUTO_TEST_CASE(an_empty_list_shows_the_empty_text_disabled_until_a_file_comes) {
    for (const char* caption : {"", "Recently added files"}) {
        BOOST_TEST_CONTEXT("caption '" << caption << "'") {
            KV_config_list recent(13);
            QMenu menu;
            LastOpenedFilesMenu files(menu);
            files.set_caption(u(caption));
            files.set_empty_text(u("No recent files"));
            files.set_list(&recent);
            // An empty caption must add no entry at all, not an empty section, so head stays empty
            // and is left out of the expected list.
            const std::string head = *caption != 0 ? std::string("-") + caption : std::string();
            std::vector<std::string> expected;
            if (!head.empty()) expected.push_back(head);
            expected.push_back("No recent files");
            BOOST_TEST(entries_of(menu) == expected);
            BOOST_TEST(!menu.actions().back()->isEnabled());
            files.add(u("/m/a.ifc"));
            files.refresh();
            // The file replaces the placeholder instead of joining it, so the expected list keeps
            // its length.
            expected.back() = "&1 a.ifc";
            BOOST_TEST(entries_of(menu) == expected);
            BOOST_TEST(menu.actions().back()->isEnabled());
        }
    }
}

BOOST_AUTO_TEST_CASE(choosing_an_entry_hands_its_path_over_and_a_true_answer_takes_it_off) {
    KV_config_list recent(13);
    recent.add(u("/m/b.ifc"));
    // The file added last comes first: the list reads a, b. Without a caption the action indexes
    // match the list, so actions()[1] is b.
    recent.add(u("/m/a.ifc"));
    QMenu menu;
    LastOpenedFilesMenu files(menu);
    files.set_list(&recent);
    std::vector<std::string> asked;
    bool answer = false;
    // answer is captured by reference, so the test can change the reply later without setting
    // another callback.
    files.set_open_callback([&](const UnicodeString& path) {
        asked.push_back(path.to_utf8());
        return answer;
    });
    menu.actions()[1]->trigger();
    BOOST_TEST(asked == std::vector<std::string>{"/m/b.ifc"});
    // The answer false leaves the list as it was, including its order: choosing b does not move it
    // to the front.
    BOOST_TEST(texts_of(recent) == (std::vector<std::string>{"/m/a.ifc", "/m/b.ifc"}));
    answer = true;
    menu.actions()[1]->trigger();
    BOOST_TEST(texts_of(recent) == std::vector<std::string>{"/m/a.ifc"});
}

BOOST_AUTO_TEST_CASE(a_pinned_path_stays_off_the_recent_list) {
    KV_config_list recent(13);
    KV_config_list pinned(13);
    QWidget pane;
    LastOpenedFilesExtraPane files(pane);
    files.set_list(&recent, &pinned);
    files.add(u("/m/a.ifc"));
    files.add(u("/m/b.ifc"));
    // Adding with true moves the path: it enters the pinned list and leaves the recent one, which
    // keeps b only.
    files.add(u("/m/a.ifc"), true);
    BOOST_TEST(texts_of(recent) == std::vector<std::string>{"/m/b.ifc"});
    BOOST_TEST(texts_of(pinned) == std::vector<std::string>{"/m/a.ifc"});
    // Opening a pinned file again must not list it a second time under the recent ones.
    files.add(u("/m/a.ifc"));
    BOOST_TEST(texts_of(recent) == std::vector<std::string>{"/m/b.ifc"});
    // on_popup() fills the pane, pinned files first and then the recent ones. The dynamic property
    // "pinned" on an action tells the two groups apart.
    files.on_popup();
    const auto items = pane.actions();
    BOOST_TEST_REQUIRE(items.size() == 2);
    BOOST_TEST(items[0]->text().toStdString() == "a.ifc");
    BOOST_TEST(items[0]->property("pinned").toBool());
    BOOST_TEST(!items[1]->property("pinned").toBool());
}

BOOST_AUTO_TEST_CASE(pins_changed_in_the_pane_are_taken_over_when_it_closes) {
    KV_config_list recent(13);
    KV_config_list pinned(13);
    recent.add(u("/m/c.ifc"));
    recent.add(u("/m/b.ifc"));
    pinned.add(u("/m/a.ifc"));
    QWidget pane;
    LastOpenedFilesExtraPane files(pane);
    int chained = 0;
    files.set_chained_popup([&] { ++chained; });
    files.set_list(&recent, &pinned);
    files.on_popup();
    BOOST_TEST(chained == 1);
    const auto items = pane.actions(); // a (pinned), b, c
    BOOST_TEST_REQUIRE(items.size() == 3);
    // Setting the property changes the action only; the lists stay as they are until
    // take_over_pins() reads the actions back.
    items[0]->setProperty("pinned", false); // unpin a
    items[2]->setProperty("pinned", true);  // pin c
    files.take_over_pins();
    BOOST_TEST(texts_of(pinned) == std::vector<std::string>{"/m/c.ifc"});
    // Recent held b, c and pinned held a. The unpinned a goes to the front of the recent files,
    // and c leaves them for the pinned list.
    BOOST_TEST(texts_of(recent) == (std::vector<std::string>{"/m/a.ifc", "/m/b.ifc"}));
}

BOOST_AUTO_TEST_SUITE_END()
