// The turns of the processes and threads that replace one file: a turn waits for the one
// before it, its lock file beside the file goes with the last turn, and no lock is taken
// through a link at the lock's name.
#include "platform/folders.h"
#include "platform/replaced_files.h"

#include <boost/test/unit_test.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

struct Turn_Folder {
    std::string root = make_temp_folder(UnicodeString(u"tessaline-turns-")).to_utf8();
    ~Turn_Folder() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

} // namespace

BOOST_AUTO_TEST_SUITE(replace_turns)

BOOST_AUTO_TEST_CASE(a_turn_waits_for_the_one_before_and_its_lock_file_goes_with_it) {
    const Turn_Folder folder;
    const UnicodeString target = UnicodeString::from_utf8(folder.root + "/a.zip");
    std::atomic<bool> first_ended{false}, second_saw_the_end{false};
    std::optional<Replace_Turn> first(std::in_place, target);
    BOOST_TEST_REQUIRE(first->held());
    BOOST_TEST(fs::exists(folder.root + "/a.zip.lock"));
    std::jthread second([&] {
        const Replace_Turn turn(target);
        second_saw_the_end = turn.held() && first_ended.load();
    });
    // The second turn comes only once the first has ended, however long that takes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    first_ended = true;
    first.reset();
    second.join();
    BOOST_TEST(second_saw_the_end.load());
    BOOST_TEST(!fs::exists(folder.root + "/a.zip.lock"));
}

// Anyone who may open the lock file can hold it: a turn waits for it a bounded time, then says so
// and takes nothing; the holder's turn and its file stay as they were.
BOOST_AUTO_TEST_CASE(a_turn_held_past_the_wait_is_given_up_and_said) {
    const Turn_Folder folder;
    const UnicodeString target = UnicodeString::from_utf8(folder.root + "/a.zip");
    const Replace_Turn holder(target);
    BOOST_TEST_REQUIRE(holder.held());
    const Replace_Turn late(target, std::chrono::milliseconds(40));
    BOOST_TEST(!late.held());
    BOOST_TEST(late.timed_out());
    BOOST_TEST(!holder.timed_out());
    BOOST_TEST(fs::exists(folder.root + "/a.zip.lock"));
}

BOOST_AUTO_TEST_CASE(no_turn_is_taken_through_a_link_at_the_locks_name) {
    const Turn_Folder folder;
    fs::create_symlink(folder.root + "/elsewhere", folder.root + "/a.zip.lock");
    const Replace_Turn turn(UnicodeString::from_utf8(folder.root + "/a.zip"));
    BOOST_TEST(!turn.held());
    BOOST_TEST(!fs::exists(folder.root + "/elsewhere"));
    BOOST_TEST(fs::is_symlink(folder.root + "/a.zip.lock"));
}

BOOST_AUTO_TEST_CASE(a_file_with_bytes_at_the_locks_name_is_taken_and_kept) {
    const Turn_Folder folder;
    const std::string kept = folder.root + "/a.zip.lock";
    std::ofstream(kept, std::ios::binary) << "the user's notes";
    {
        const Replace_Turn turn(UnicodeString::from_utf8(folder.root + "/a.zip"));
        BOOST_TEST(turn.held());
    }
    BOOST_TEST_REQUIRE(fs::exists(kept));
    std::ifstream in(kept, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    BOOST_TEST(text == "the user's notes");
}

// A file renamed to the lock's name while the turn is held (an archive named so, written by
// the program's own replace) is not removed when the turn ends.
BOOST_AUTO_TEST_CASE(a_file_put_at_the_locks_name_during_the_turn_stays) {
    const Turn_Folder folder;
    const std::string lock = folder.root + "/a.zip.lock";
    {
        const Replace_Turn turn(UnicodeString::from_utf8(folder.root + "/a.zip"));
        BOOST_TEST_REQUIRE(turn.held());
        std::ofstream(folder.root + "/new", std::ios::binary) << "PK";
        fs::rename(folder.root + "/new", lock);
    }
    BOOST_TEST_REQUIRE(fs::exists(lock));
    BOOST_TEST(fs::file_size(lock) == 2u);
}

BOOST_AUTO_TEST_SUITE_END()
