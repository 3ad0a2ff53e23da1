// The plug-in update check against a store and a vendor served on the loopback
// interface, the file of pending updates, and the update run of an
// "-update_plugins" start that downloads, checks and runs each update program.
#include "../loopback_http_server.h"
#include "../minisign_test_key.h"
#include "plugins_test_support.h"

#include "app/program_main.h"
#include "controls/kv_ui_services.h"
#include "core/Localization.h"
#include "core/ui/web_download.h"
#include "core/ui_services.h"
#include "plugins/plugin_updates.h"
#include "services/checked_download.h"

#include <boost/test/data/test_case.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using plugin::PluginInfo;
using plugin::PluginUpdateInfo;

namespace {

constexpr char id_text[] = "00112233-4455-6677-8899-AABBCCDDEEFF";

// A loaded plug-in of version major.minor that the store knows by the id above.
PluginInfo store_plugin(const char* file, std::uint32_t major, std::uint32_t minor, bool prerelease = false) {
    PluginInfo p;
    p.file_name = UnicodeString::from_utf8(file);
    p.display_name = UnicodeString::from_utf8(std::string("Name of ") + file);
    p.major = major;
    p.minor = minor;
    p.prerelease = prerelease;
    p.state = plugin::state_loaded;
    p.store_id = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                  0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    return p;
}

// One check against the server; the file of pending updates in a folder of the test's own.
struct Store_Check {
    PluginUpdateInfo info;
    Threaded_Server server;
    Test_Folder folder;
    UnicodeString info_path() const {
        return UnicodeString::from_utf8((folder.path / "update.info").string());
    }
    void run(const std::vector<PluginInfo>& list) {
        KV_WebDownload download;
        plugin::check_plugin_updates(
            list, server.url("/"),
            [&download](const std::string& url, const UnicodeString& path, std::int64_t max) {
                return download.DownloadFile(url, path, true, max);
            },
            info, info_path());
    }
    std::string info_text() const {
        std::ifstream in(folder.path / "update.info", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

struct Store_Row {
    const char* name;
    std::uint32_t major, minor;
    bool prerelease;
    const char* answer;
    bool update;
    bool upgrade;
};
std::ostream& operator<<(std::ostream& os, const Store_Row& r) {
    return os << r.name;
}
const Store_Row store_rows[] = {
    {"same version", 2, 3, false, "2.3", false, false},
    {"same version, pre-release installed", 2, 3, true, "2.3", true, false},
    {"numbers not texts", 2, 3, false, "2.10", true, false},
    {"installed newer", 3, 0, false, "2.99", false, false},
    {"newer major", 1, 9, false, "2.0\r\n", true, false},
    {"upgrade offered to a plug-in not installed", 2, 3, false, "2.3\nupgrade\nnew_one.so\n", false, true},
    {"upgrade offered to an installed plug-in", 2, 3, false, "2.3\nupgrade\nother.so", false, false},
    {"upgrade without a name", 2, 1, false, "2.3\nupgrade", true, true},
    {"upgrade is case-sensitive", 2, 3, false, "2.3\nUpgrade\nnew_one.so", false, false},
    {"answer of 1025 bytes", 1, 0, false, nullptr, false, false},
};

// The update run of an "-update_plugins" start against the loopback server: an
// update program that notes each run with its arguments, signed with a test key.
struct Update_Run {
    Update_Run() {
        BOOST_TEST_REQUIRE(
            program_texts.load_file(UnicodeString::from_utf8(TESSALINE_LANG_DIR "/English.lang")));
    }
    ~Update_Run() { program_texts.clear(); }
    // The update program at path, signed as version 9.0 of product (a plug-in's file name).
    void serve_signed(const std::string& path, const std::string& body, const std::string& product,
                      const std::string& version = "9.0") {
        server.add(path, {body});
        server.add(path + ".minisig", {key.signature_of(body, "file:" + path.substr(1) + " version:" +
                                                                  version + " product:" + product)});
    }
    // The arguments of each run, one line each.
    std::vector<std::string> runs() const {
        std::vector<std::string> lines;
        std::ifstream in(mark);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    Recording_Ui_Services messages;
    Scoped_Ui_Services installed{messages};
    Threaded_Server server;
    Test_Folder folder;
    const Test_Key key{5};
    const fs::path mark = folder.path / "ran";
    const std::string program = "#!/bin/sh\necho \"$@\" >> '" + mark.string() + "'\n";
};

} // namespace

BOOST_AUTO_TEST_SUITE(plugin_updates)

BOOST_DATA_TEST_CASE(the_store_answer_decides_updates_and_upgrades, boost::unit_test::data::make(store_rows),
                     row) {
    Store_Check check;
    const std::string answer = row.answer ? row.answer : "9.9\n" + std::string(1021, 'x');
    check.server.add(std::string("/home/downloadpluginversion/") + id_text, {answer});
    PluginInfo other = store_plugin("other.so", 1, 0);
    other.store_id.clear(); // installed, never asked about
    check.run({store_plugin("a.so", row.major, row.minor, row.prerelease), other});
    BOOST_TEST(check.info.done.load());
    BOOST_TEST_REQUIRE(check.info.updates.size() == (row.update ? 1u : 0u));
    if (row.update) {
        BOOST_TEST(check.info.updates[0].name.to_utf8() == "Name of a.so");
        BOOST_TEST(check.info.updates[0].dll.to_utf8() == "a.so");
        BOOST_TEST(check.info.updates[0].url.to_utf8() ==
                   check.server.url("/home/downloadpluginupdate/") + id_text);
    }
    BOOST_TEST_REQUIRE(check.info.upgrades.size() == (row.upgrade ? 1u : 0u));
    if (row.upgrade)
        BOOST_TEST(check.info.upgrades[0].url.to_utf8() == check.server.url("/home/viewplugin/") + id_text);
    // The file exists also when nothing is pending.
    BOOST_TEST(check.info_text().find("<update>") != std::string::npos);
}

BOOST_AUTO_TEST_CASE(the_vendor_answer_ignores_the_pre_release_flag_and_names_the_download) {
    Store_Check check;
    check.server.add("/vendor/a.ini",
                     {"[other]\nmajor=9\n[version]\nmajor=2\nminor=3\ndownload_url=https://v/a\n"});
    check.server.add("/vendor/b.ini",
                     {"[Version]\r\nMajor = 2\r\nminor=4\r\nrelease=9\r\ndownload_url=https://v/b\r\n"});
    check.server.add("/vendor/c.ini", {"no section at all"});
    std::vector<PluginInfo> list;
    for (const char* name : {"a", "b", "c"}) {
        PluginInfo p = store_plugin((std::string(name) + ".so").c_str(), 2, 3, true);
        p.update_address =
            UnicodeString::from_utf8(check.server.url("/vendor/" + std::string(name) + ".ini"));
        list.push_back(p);
    }
    check.run(list);
    BOOST_TEST_REQUIRE(check.info.updates.size() == 1u);
    BOOST_TEST(check.info.updates[0].dll.to_utf8() == "b.so");
    BOOST_TEST(check.info.updates[0].url.to_utf8() == "https://v/b");
    // The store is never asked about a plug-in that names its own address.
    BOOST_TEST(check.server.hits(std::string("/home/downloadpluginversion/") + id_text) == 0);
}

BOOST_AUTO_TEST_CASE(plugins_switched_off_or_without_a_store_id_are_never_asked_about) {
    Store_Check check;
    check.server.add(std::string("/home/downloadpluginversion/") + id_text, {"9.0"});
    PluginInfo off = store_plugin("off.so", 1, 0);
    off.state = plugin::state_not_loaded;
    PluginInfo no_id = store_plugin("no_id.so", 1, 0);
    no_id.store_id.clear();
    no_id.update_address = UnicodeString::from_utf8(check.server.url("/vendor.ini"));
    PluginInfo short_id = store_plugin("short.so", 1, 0);
    short_id.store_id.resize(15);
    check.run({off, no_id, short_id});
    BOOST_TEST(check.info.updates.empty());
    BOOST_TEST(check.server.hits(std::string("/home/downloadpluginversion/") + id_text) == 0);
    BOOST_TEST(check.server.hits("/vendor.ini") == 0);
    BOOST_TEST(check.info.done.load());
}

// update.info went through "update.info.new": a link planted at that name was written through to
// the file it named. Links at either name are replaced, and nothing they name is touched.
BOOST_AUTO_TEST_CASE(update_info_never_writes_through_a_link_beside_it) {
    Test_Folder folder;
    const std::filesystem::path outside = folder.path / "outside.txt";
    const std::vector<PluginUpdateInfo::UpdateInfo> written = {{u"Sample", u"sample.so", u"https://store/x"}};
    const UnicodeString path = UnicodeString::from_utf8((folder.path / "update.info").string());
    for (const char* linked : {"update.info.new", "update.info"}) {
        BOOST_TEST_CONTEXT(linked) {
            std::error_code ignored;
            std::filesystem::remove(folder.path / "update.info", ignored);
            std::filesystem::remove(folder.path / "update.info.new", ignored);
            std::ofstream(outside, std::ios::binary | std::ios::trunc) << "the user's file";
            std::filesystem::create_symlink(outside, folder.path / linked);
            BOOST_TEST_REQUIRE(plugin::write_update_info(path, written));
            std::ifstream in(outside, std::ios::binary);
            BOOST_TEST(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) ==
                       "the user's file");
            BOOST_TEST(!std::filesystem::is_symlink(folder.path / "update.info"));
            std::vector<PluginUpdateInfo::UpdateInfo> read;
            plugin::read_update_info(path, read);
            BOOST_TEST(read.size() == 1u);
        }
    }
}

// update.info as a FIFO waited for a writer that never came (the update check's thread and the
// start's run of pending updates with it), and as a link to a device it was read until memory ran
// out. Only a regular file of update.info's bound is read: each of these reads as no updates.
BOOST_AUTO_TEST_CASE(update_info_is_read_only_from_a_regular_file_of_its_bound) {
    Test_Folder folder;
    const std::filesystem::path fifo = folder.path / "fifo.info";
    BOOST_TEST_REQUIRE(::mkfifo(fifo.c_str(), 0600) == 0);
    std::vector<PluginUpdateInfo::UpdateInfo> read;
    auto reading = std::async(std::launch::async, [&] {
        plugin::read_update_info(UnicodeString::from_utf8(fifo.string()), read);
    });
    const bool returned = reading.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
    BOOST_TEST(returned, "the read of a FIFO waited for a writer");
    if (!returned) {
        // Its writer at last, so that the read ends and the test with it.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
    }
    reading.wait();
    BOOST_TEST(read.empty());
    std::filesystem::create_symlink("/dev/zero", folder.path / "zero.info");
    plugin::read_update_info(UnicodeString::from_utf8((folder.path / "zero.info").string()), read);
    BOOST_TEST(read.empty());
    // A file past the bound, its first entry whole.
    const std::string entry = "<update>\n  <plugin url=\"https://z\" dll=\"z.so\" name=\"z\"/>\n";
    std::ofstream(folder.path / "long.info", std::ios::binary)
        << entry << std::string((1 << 20) + 1, ' ') << "</update>\n";
    plugin::read_update_info(UnicodeString::from_utf8((folder.path / "long.info").string()), read);
    BOOST_TEST(read.empty());
    std::ofstream(folder.path / "short.info", std::ios::binary) << entry << "</update>\n";
    plugin::read_update_info(UnicodeString::from_utf8((folder.path / "short.info").string()), read);
    BOOST_TEST(read.size() == 1u);
}

BOOST_AUTO_TEST_CASE(update_info_is_written_whole_and_read_back_until_a_broken_entry) {
    Test_Folder folder;
    const UnicodeString path = UnicodeString::from_utf8((folder.path / "update.info").string());
    const std::vector<PluginUpdateInfo::UpdateInfo> written = {
        {u"Sample & \"Co\"", u"sample.so", u"https://store/x?a=1&b=2"}, {u"Zażółć", u"z.so", u"https://z"}};
    BOOST_TEST_REQUIRE(plugin::write_update_info(path, written));
    std::vector<PluginUpdateInfo::UpdateInfo> read;
    plugin::read_update_info(path, read);
    BOOST_TEST_REQUIRE(read.size() == 2u);
    BOOST_TEST(read[0].name.to_utf8() == "Sample & \"Co\"");
    BOOST_TEST(read[0].url.to_utf8() == "https://store/x?a=1&b=2");
    BOOST_TEST(read[1].name.to_utf8() == "Zażółć");
    {
        std::ofstream(folder.path / "update.info")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><update><plugin url=\"u1\" dll=\"d1\"/>"
               "<other/><plugin dll=\"d2\" name=\"no url\"/><plugin url=\"u3\" dll=\"d3\"/></update>";
    }
    read.clear();
    plugin::read_update_info(path, read);
    BOOST_TEST_REQUIRE(read.size() == 1u);
    BOOST_TEST(read[0].name.is_empty());
    BOOST_TEST(read[0].dll.to_utf8() == "d1");
    // A broken or missing file leaves the list as it was.
    std::ofstream(folder.path / "update.info") << "<update><plugin";
    plugin::read_update_info(path, read);
    plugin::read_update_info(UnicodeString::from_utf8((folder.path / "none").string()), read);
    BOOST_TEST(read.size() == 1u);
}

BOOST_AUTO_TEST_CASE(the_list_text_and_the_makers_own_plugins) {
    BOOST_TEST(plugin::update_list_text({{u"Alpha", u"a.dll", u""}, {u"Beta", u"b.dll", u""}}).to_utf8() ==
               "Alpha (a.dll)\nBeta (b.dll)");
    BOOST_TEST(plugin::update_list_text({}).is_empty());
    BOOST_TEST(!plugin::has_updatable_plugins({}));
    BOOST_TEST(!plugin::has_updatable_plugins({store_plugin("ts_export.so", 1, 0)}));
    BOOST_TEST(plugin::has_updatable_plugins(
        {store_plugin("ts_export.so", 1, 0), store_plugin("TS_export.so", 1, 0)}));
}

// The update run of an "-update_plugins" start: the entries of update.info are
// downloaded with their signatures; a signed update program runs (and is waited for),
// one whose signature does not hold is deleted and message 16 shown; a missing one
// gives message 15; every entry is tried and the list is emptied.
BOOST_FIXTURE_TEST_CASE(the_update_run_runs_what_is_signed_and_refuses_the_rest, Update_Run) {
    Scoped_Settings settings;
    serve_signed("/good", program, "good.so");
    std::string tampered = program;
    tampered[3] ^= 1;
    server.add("/tampered", {tampered});
    server.add("/tampered.minisig", {key.signature_of(program, "file:tampered version:9.0 product:bad.so")});
    // Signed, but the program itself is not there.
    server.add("/missing.minisig",
               {key.signature_of(program, "file:missing version:9.0 product:missing.so")});
    std::vector<PluginUpdateInfo::UpdateInfo> updates = {
        {u"Bad", u"bad.so", UnicodeString::from_utf8(server.url("/tampered"))},
        {u"Missing", u"missing.so", UnicodeString::from_utf8(server.url("/missing"))},
        {u"Good", u"good.so", UnicodeString::from_utf8(server.url("/good"))}};
    plugin::run_plugin_updates(updates, key.public_text());
    BOOST_TEST(updates.empty());
    BOOST_TEST(runs() == std::vector<std::string>{"/SILENT"}, boost::test_tools::per_element());
    std::vector<int> numbers;
    for (const Ui_Call& c : messages.calls())
        if (c.kind == "show_warning") numbers.push_back(c.number);
    BOOST_TEST(numbers == (std::vector<int>{16, 15}), boost::test_tools::per_element());
}

// An "-update_plugins" start: the container reads update.info, runs the signed
// update and forgets the list, all before the plug-ins load.
BOOST_FIXTURE_TEST_CASE(an_update_plugins_start_runs_the_updates_of_update_info, Update_Run) {
    serve_signed("/update", program, "sample.so");
    Program_Folder program_folder;
    plugin::Host_Options o = program_folder.options();
    o.update_info_path = UnicodeString::from_utf8((program_folder.path / "update.info").string());
    o.update_public_key = key.public_text();
    BOOST_TEST_REQUIRE(plugin::write_update_info(
        o.update_info_path, {{u"Sample", u"sample.so", UnicodeString::from_utf8(server.url("/update"))}}));
    plugin::PluginContainer container(nullptr, o);
    container.run_pending_plugin_updates();
    BOOST_TEST(container.update_info.updates.empty());
    BOOST_TEST(runs() == std::vector<std::string>{"/SILENT"}, boost::test_tools::per_element());
    BOOST_TEST(messages.calls().empty());
    release_instance_mutex();
}

// The container: the check runs once on its thread with the store of the options,
// writes its file and tells the window only when it found something.
BOOST_AUTO_TEST_CASE(the_container_checks_once_and_reports_through_its_option) {
    Program_Folder program;
    Threaded_Server server;
    plugin::Host_Options o = program.options();
    o.store_address = server.url("/");
    o.update_info_path = UnicodeString::from_utf8((program.path / "update.info").string());
    std::atomic<int> found{0};
    o.plugin_updates_found = [&found] { ++found; };
    plugin::PluginContainer container(nullptr, o);
    container.plugin_infos = {store_plugin("a.so", 1, 0)};
    server.add(std::string("/home/downloadpluginversion/") + id_text, {"1.1"});
    container.start_update_check();
    container.start_update_check();
    BOOST_TEST_REQUIRE(QTest::qWaitFor([&] { return container.plugin_updates_done(); }, 10000));
    BOOST_TEST(QTest::qWaitFor([&] { return found.load() == 1; }, 2000));
    BOOST_TEST(container.update_list_text().to_utf8() == "Name of a.so (a.so)");
    BOOST_TEST(server.hits(std::string("/home/downloadpluginversion/") + id_text) == 1);
    BOOST_TEST(fs::exists(program.path / "update.info"));
    container.unload_all();
}

// An update program signed for what it is not: another plug-in's product, an older
// version than the one installed (a replayed answer), or a version accepted
// before. Nothing runs and message 16 is shown.
struct Plugin_Claim_Row {
    const char* name;
    const char* product;
    const char* version;
    const char16_t* installed;
    const char* seen_before;
    bool runs;
};
std::ostream& operator<<(std::ostream& os, const Plugin_Claim_Row& r) {
    return os << r.name;
}
const Plugin_Claim_Row plugin_claim_rows[] = {
    {"its own newer version", "good.so", "3.1", u"3.0", "", true},
    {"another plug-in's program", "other.so", "3.1", u"3.0", "", false},
    {"the main program", "tessaline", "3.1", u"3.0", "", false},
    {"an older version replayed", "good.so", "2.5", u"3.0", "", false},
    {"the installed version", "good.so", "3.0", u"3.0", "", false},
    {"older than one accepted before", "good.so", "3.1", u"3.0", "good.so=3.2;other.so=1.0", false},
    {"a record without its version", "good.so", "0.1", u"", "", true},
};

BOOST_DATA_TEST_CASE_F(Update_Run, an_update_signed_for_another_plugin_or_an_older_version_is_refused,
                       boost::unit_test::data::make(plugin_claim_rows), row) {
    Scoped_Settings settings;
    settings.settings->update_seen_versions = UnicodeString::from_utf8(row.seen_before);
    serve_signed("/good", program, row.product, row.version);
    std::vector<PluginUpdateInfo::UpdateInfo> updates = {
        {u"Good", u"good.so", UnicodeString::from_utf8(server.url("/good")), row.installed}};
    plugin::run_plugin_updates(updates, key.public_text());
    std::vector<int> numbers;
    for (const Ui_Call& c : messages.calls())
        if (c.kind == "show_warning") numbers.push_back(c.number);
    if (row.runs) {
        BOOST_TEST(runs() == std::vector<std::string>{"/SILENT"}, boost::test_tools::per_element());
        BOOST_TEST(numbers.empty());
        BOOST_TEST(seen_version(settings.settings->update_seen_versions.to_utf8(), "good.so") == row.version);
    } else {
        BOOST_TEST(runs().empty());
        BOOST_TEST(numbers == std::vector<int>{16}, boost::test_tools::per_element());
        BOOST_TEST(server.hits("/good") == 0);
    }
}

// The store and a vendor's address are asked only over https: a check against
// addresses that are not is refused before any connection.
BOOST_AUTO_TEST_CASE(a_store_or_vendor_address_that_is_not_https_is_never_asked) {
    Store_Check check;
    PluginInfo vendor = store_plugin("v.so", 1, 0);
    vendor.update_address = UnicodeString::from_utf8(check.server.unnamed_url("/vendor.ini"));
    check.server.add("/vendor.ini", {"[version]\nmajor=2\nminor=0\ndownload_url=https://x/y\n"});
    check.server.add(std::string("/home/downloadpluginversion/") + id_text, {"9.9"});
    KV_WebDownload download;
    plugin::check_plugin_updates(
        {store_plugin("a.so", 1, 0), vendor}, check.server.unnamed_url("/"),
        [&download](const std::string& url, const UnicodeString& path, std::int64_t max) {
            return download.DownloadFile(url, path, true, max);
        },
        check.info, check.info_path());
    BOOST_TEST(check.server.requests() == 0);
    BOOST_TEST(check.info.updates.empty());
}

BOOST_AUTO_TEST_SUITE_END()
