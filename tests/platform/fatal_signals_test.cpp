// What a fault handler reads of the threads: their list and names, and each
// thread's last call into the plug-in functions.
#include "platform/fatal_signals.h"

#include <boost/test/unit_test.hpp>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

[[gnu::noinline]] void inner_export() {
    const Plugin_Call_Scope call;
    BOOST_TEST(std::string(last_plugin_call.function) == "inner_export");
    BOOST_TEST(last_plugin_call.running == 2);
}

[[gnu::noinline]] void outer_export() {
    const Plugin_Call_Scope call;
    BOOST_TEST(last_plugin_call.running == 1);
    // A callback of the plug-in that calls again, during the call.
    inner_export();
    BOOST_TEST(std::string(last_plugin_call.function) == "outer_export");
    BOOST_TEST(last_plugin_call.running == 1);
}

} // namespace

BOOST_AUTO_TEST_SUITE(fatal_signals)

BOOST_AUTO_TEST_CASE(a_call_inside_a_call_gives_the_mark_back_and_the_last_call_stays_marked) {
    std::thread([] {
        BOOST_TEST(last_plugin_call.function == nullptr);
        outer_export();
        // Returned: the outer call is the thread's last.
        BOOST_TEST(std::string(last_plugin_call.function) == "outer_export");
        BOOST_TEST(last_plugin_call.running == 0);
        { const Plugin_Call_Scope call("later", nullptr); }
        BOOST_TEST(std::string(last_plugin_call.function) == "later");
        BOOST_TEST(last_plugin_call.running == 0);
    }).join();
    // Each thread has a mark of its own.
    BOOST_TEST(last_plugin_call.running == 0);
}

BOOST_AUTO_TEST_CASE(the_thread_list_holds_every_thread_with_its_name) {
    std::atomic<bool> stop{false};
    std::atomic<long> worker_id{0};
    std::thread worker([&] {
        ::pthread_setname_np(::pthread_self(), "listed worker");
        worker_id = signal_safe_thread_id();
        while (!stop)
            std::this_thread::yield();
    });
    while (worker_id == 0)
        std::this_thread::yield();
    long ids[256];
    const int count = signal_safe_list_threads(ids, 256);
    BOOST_TEST_REQUIRE(count >= 2);
    const std::vector<long> listed(ids, ids + std::min(count, 256));
    BOOST_TEST((std::find(listed.begin(), listed.end(), signal_safe_thread_id()) != listed.end()));
    BOOST_TEST((std::find(listed.begin(), listed.end(), worker_id.load()) != listed.end()));
    // A short list says how many there were.
    long one[1];
    BOOST_TEST(signal_safe_list_threads(one, 1) == count);
    char name[64];
    BOOST_TEST(signal_safe_thread_name(worker_id, name, sizeof name) == std::strlen("listed worker"));
    BOOST_TEST(std::string(name) == "listed worker");
    // A cut name stays terminated; an id of no thread has no name.
    char cut[5];
    BOOST_TEST(signal_safe_thread_name(worker_id, cut, sizeof cut) == 4u);
    BOOST_TEST(std::string(cut) == "list");
    BOOST_TEST(signal_safe_thread_name(-1, name, sizeof name) == 0u);
    BOOST_TEST(name[0] == '\0');
    stop = true;
    worker.join();
}

BOOST_AUTO_TEST_SUITE_END()
