/*
 * Checks that nested progress bars share one window and that the reading line suits the number of
 * files. The outermost instance sets the global load_progress_bar and clears it when destroyed; an
 * inner one leaves it alone. Texts are read back from the recorded interface calls.
 */
#include "core/progress_bar.h"
#include "core/ui_services.h"
#include "step/ifc_progress_bar.h"

#include <boost/test/unit_test.hpp>

namespace {

struct Progress_Fixture {
    Progress_Fixture() : scope(ui) {}
    std::vector<UnicodeString> line_texts() const {
        std::vector<UnicodeString> texts;
        for (const Ui_Call& c : ui.calls())
            if (c.kind == "wait_line_text") texts.push_back(c.text);
        return texts;
    }
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
};

BOOST_FIXTURE_TEST_SUITE(ifc_progress_bar, Progress_Fixture)

BOOST_AUTO_TEST_CASE(outermost_instance_owns_the_window) {
    BOOST_TEST(load_progress_bar == nullptr);
    {
        Ifc_Progress_Bar outer(3);
        Double_Progress_Bar* bar = load_progress_bar;
        BOOST_TEST_REQUIRE(bar != nullptr);
        // Three files make 18 in all, 6 for each.
        BOOST_TEST(bar->overall_total == 18);
        {
            Ifc_Progress_Bar inner;
            BOOST_TEST(load_progress_bar == bar);
        }
        BOOST_TEST(load_progress_bar == bar);
    }
    BOOST_TEST(load_progress_bar == nullptr);
    // With no bar open, reporting progress still returns true, so a load without a window isn't
    // stopped.
    BOOST_TEST(report_load_progress(50));
}

BOOST_AUTO_TEST_CASE(reading_file_line_names_the_file_or_its_place_in_the_list) {
    Ifc_Progress_Bar progress;
    progress.set_steps(1, 6);
    progress.show_reading_file(0, u"/models/house.ifc");
    progress.set_steps(3, 6);
    progress.show_reading_file(1, u"/models/site.ifc");
    std::vector<UnicodeString> texts = line_texts();
    // Guards the size() - 2 below, which would wrap around on a shorter list.
    BOOST_TEST_REQUIRE(texts.size() >= 2u);
    BOOST_TEST(texts[texts.size() - 2] == UnicodeString(u"Reading file house.ifc"));
    // The index counts from 0, so 1 is shown as 2. In a list the whole path appears, for a single
    // file just its name.
    BOOST_TEST(texts.back() == UnicodeString(u"Reading file 2 of 3: /models/site.ifc"));
}

BOOST_AUTO_TEST_SUITE_END()

} // namespace
