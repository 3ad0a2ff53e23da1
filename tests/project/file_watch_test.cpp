// The watch on the loaded files' times: one path or a list of files, the questions it asks and
// the answers it remembers.
#include "project/file_watch.h"

#include <boost/test/unit_test.hpp>

#include <map>
#include <string>

namespace {

struct Clock {
    std::map<std::string, int64_t> times;
    File_Time_Reader reader() {
        return [this](const UnicodeString& path) { return times[path.to_utf8()]; };
    }
};

struct Asker {
    int answer = 32;
    std::vector<std::string> asked;
    Reload_Question question() {
        return [this](const UnicodeString& name) {
            asked.push_back(name.to_utf8());
            return answer;
        };
    }
};

Watched_File file(const char* path, const char* name = "") {
    return {UnicodeString::from_utf8(path), UnicodeString::from_utf8(name), {}};
}

} // namespace

BOOST_AUTO_TEST_SUITE(file_watch)

BOOST_AUTO_TEST_CASE(one_file_asks_once_per_change_and_yes_reloads) {
    Clock clock;
    clock.times["/m/house.ifc"] = 100;
    File_Watch_State state;
    Asker asker;
    Refresh_file_date watch(clock.reader());
    watch.copy_files({file("/m/house.ifc")});
    BOOST_TEST(!watch.watches_list());
    // The first sight of a path records its time; the watch is armed by it.
    BOOST_TEST(!watch.check(state, asker.question()));
    BOOST_TEST(!watch.check(state, asker.question()));
    BOOST_TEST(asker.asked.empty());
    clock.times["/m/house.ifc"] = 200;
    BOOST_TEST(!watch.check(state, asker.question()));
    BOOST_TEST(asker.asked == std::vector<std::string>{"house.ifc"});
    // No keeps the new time: the same change is not asked again.
    BOOST_TEST(!watch.check(state, asker.question()));
    BOOST_TEST(asker.asked.size() == 1u);
    clock.times["/m/house.ifc"] = 300;
    asker.answer = 13;
    BOOST_TEST(watch.check(state, asker.question()));
}

// The times are taken when the files are opened: a change before the first check is a change,
// for one file as for a list.
BOOST_AUTO_TEST_CASE(a_change_before_the_first_check_after_the_open_is_asked_about) {
    struct Case {
        std::vector<Watched_File> files;
        const char* changed;
        const char* asked;
    };
    const std::vector<Case> cases{
        {{file("/m/house.ifc")}, "/m/house.ifc", "house.ifc"},
        {{file("/m/a.ifc", "A"), file("/m/b.ifc", "B")}, "/m/b.ifc", "B"},
    };
    for (const Case& c : cases) {
        Clock clock;
        for (const Watched_File& f : c.files)
            clock.times[f.path.to_utf8()] = 100;
        File_Watch_State state;
        Asker asker;
        Refresh_file_date watch(clock.reader());
        watch.copy_files(c.files);
        watch.take_baseline(state);
        clock.times[c.changed] = 200;
        asker.answer = 13;
        BOOST_TEST(watch.check(state, asker.question()));
        BOOST_TEST(asker.asked == std::vector<std::string>{c.asked});
    }
}

BOOST_AUTO_TEST_CASE(another_file_of_the_same_time_as_the_last_one_asks_at_its_first_change) {
    Clock clock;
    clock.times["/m/a.ifc"] = 100;
    clock.times["/m/b.ifc"] = 100;
    File_Watch_State state;
    Asker asker;
    Refresh_file_date first(clock.reader());
    first.copy_files({file("/m/a.ifc")});
    first.check(state, asker.question());
    Refresh_file_date second(clock.reader());
    second.copy_files({file("/m/b.ifc")});
    BOOST_TEST(!second.check(state, asker.question()));
    clock.times["/m/b.ifc"] = 160;
    asker.answer = 13;
    BOOST_TEST(second.check(state, asker.question()));
    BOOST_TEST(asker.asked == std::vector<std::string>{"b.ifc"});
}

BOOST_AUTO_TEST_CASE(a_container_just_saved_asks_nothing) {
    Clock clock;
    clock.times["/p/a.TSF"] = 100;
    File_Watch_State state;
    Asker asker;
    Refresh_file_date watch(clock.reader());
    Watched_File a = file("/p/a.TSF");
    a.revisions.push_back(UnicodeString(u"/p/a.TSF"));
    watch.copy_files({a, file("/p/a.TSF")});
    BOOST_TEST(!watch.watches_list());
    watch.check(state, asker.question());
    clock.times["/p/a.TSF"] = 500;
    note_seen_time(state, UnicodeString(u"/p/a.TSF"), 500);
    BOOST_TEST(!watch.check(state, asker.question()));
    BOOST_TEST(asker.asked.empty());
}

BOOST_AUTO_TEST_CASE(of_several_files_the_changed_one_is_named_and_a_new_file_only_recollects) {
    Clock clock;
    clock.times["/m/a.ifc"] = 10;
    clock.times["/m/b.ifc"] = 20;
    File_Watch_State state;
    Asker asker;
    Refresh_file_date watch(clock.reader());
    watch.copy_files({file("/m/a.ifc", "A.ifc"), file("/m/b.ifc", "B.ifc")});
    BOOST_TEST(watch.watches_list());
    BOOST_TEST(!watch.check(state, asker.question()));
    clock.times["/m/b.ifc"] = 30;
    BOOST_TEST(!watch.check(state, asker.question()));
    BOOST_TEST(asker.asked == std::vector<std::string>{"B.ifc"});
    // No: the time is known from now on.
    BOOST_TEST(!watch.check(state, asker.question()));
    BOOST_TEST(asker.asked.size() == 1u);
    // A new time equal to another file's counts as known: the times are one list.
    clock.times["/m/a.ifc"] = 20;
    BOOST_TEST(!watch.check(state, asker.question()));
    BOOST_TEST(asker.asked.size() == 1u);
    // A file added: the times are collected again, nothing is asked.
    clock.times["/m/c.ifc"] = 99;
    watch.copy_files({file("/m/a.ifc", "A.ifc"), file("/m/b.ifc", "B.ifc"), file("/m/c.ifc", "C.ifc")});
    clock.times["/m/b.ifc"] = 77;
    BOOST_TEST(!watch.check(state, asker.question()));
    BOOST_TEST(asker.asked.size() == 1u);
    clock.times["/m/c.ifc"] = 100;
    asker.answer = 13;
    BOOST_TEST(watch.check(state, asker.question()));
    BOOST_TEST(asker.asked.back() == "C.ifc");
    BOOST_TEST(state.needs_initialising);
}

BOOST_AUTO_TEST_SUITE_END()
