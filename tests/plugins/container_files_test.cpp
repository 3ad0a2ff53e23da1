// The plug-ins' own files in the project container and the zip exports: a plug-in
// writes its files while a real container is saved and reads them back when the
// model is opened from it; packages of plug-ins that wrote nothing survive a save
// over the open container; a plug-in's names stay inside its own folder; reads and
// writes outside their moments, and from a plug-in thread, do nothing.
#include "plugins_test_support.h"

#include "../project/project_test_support.h"
#include "core/zip_file.h"
#include "core/zip_write_file.h"
#include "platform/processes.h"
#include "platform/replaced_files.h"
#include "plugins/plugin_api.h"
#include "plugins/plugin_container_files.h"

#include "../../plugin_framework/examples/selection_watch/selection_watch_state.h"

#include "services/Error_report.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace bdata = boost::unit_test::data;
using plugin::PluginContainer;

// The room a folder has, as a test makes it up: while the folder is set, statvfs answers for it
// that so many bytes are free (and asks the system for every other path).
namespace {
std::mutex made_up_room_lock;
std::string made_up_room_folder;
std::uint64_t made_up_room_bytes = 0;

class Made_Up_Room {
public:
    Made_Up_Room(const std::string& folder, std::uint64_t bytes) {
        const std::lock_guard<std::mutex> hold(made_up_room_lock);
        made_up_room_folder = std::filesystem::path(folder).lexically_normal().string();
        made_up_room_bytes = bytes;
    }
    ~Made_Up_Room() {
        const std::lock_guard<std::mutex> hold(made_up_room_lock);
        made_up_room_folder.clear();
    }
    Made_Up_Room(const Made_Up_Room&) = delete;
    Made_Up_Room& operator=(const Made_Up_Room&) = delete;
};
} // namespace

extern "C" int statvfs(const char* path, struct statvfs* room) {
    {
        const std::lock_guard<std::mutex> hold(made_up_room_lock);
        if (!made_up_room_folder.empty() && path != nullptr &&
            std::filesystem::path(path).lexically_normal().string() == made_up_room_folder) {
            *room = {};
            room->f_bsize = room->f_frsize = 1;
            room->f_blocks = room->f_bfree = room->f_bavail = static_cast<fsblkcnt_t>(made_up_room_bytes);
            return 0;
        }
    }
    using Statvfs = int (*)(const char*, struct statvfs*);
    static const auto system_statvfs = reinterpret_cast<Statvfs>(dlsym(RTLD_NEXT, "statvfs"));
    if (system_statvfs == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return system_statvfs(path, room);
}

namespace {

std::map<std::string, std::string> entries_of(const std::string& path) {
    Zip_File zip(UnicodeString::from_utf8(path));
    std::map<std::string, std::string> found;
    for (bool more = zip.first_entry(); more; more = zip.next_entry()) {
        std::string bytes(zip.entry_size(), '\0');
        if (!bytes.empty()) bytes.resize(zip.read(bytes.data(), bytes.size()));
        found[zip.entry_name()] = bytes;
    }
    return found;
}

std::u16string u16(const std::string& s) {
    return UnicodeString::from_utf8(s).str();
}

// A model of a real sample, the test plug-in as p.so and the sample plug-in
// beside it, and the container the window would have open.
struct Saving_World {
    Saving_World() : scratch("container_files") {
        install(folder, "good_plugin", "p.so");
        install(folder, "selection_watch", "selection_watch.so");
        BOOST_TEST_REQUIRE(
            project_test::load_into(model, {project_test::repository_file("samples/small_building.ifc")})
                .failed == 0u);
        plugin::Host_Options o = folder.options();
        o.current_file_path = [this] { return UnicodeString::from_utf8(current); };
        container = std::make_unique<PluginContainer>(nullptr, std::move(o));
        container->load_plugins();
        BOOST_TEST_REQUIRE(container->loaded().size() == 2u);
    }
    ~Saving_World() { container->unload_all(); }
    std::size_t index_of(const char* file_name) const {
        for (std::size_t i = 0; i < container->loaded().size(); ++i)
            if (container->loaded()[i]->file_name.to_utf8() == file_name) return i;
        throw std::runtime_error(std::string("no plug-in ") + file_name);
    }
    plugin::PluginHolder* p_handle() const {
        for (std::size_t i = 0; i < container->loaded().size(); ++i)
            if (container->loaded()[i]->file_name.to_utf8() == "p.so") return container->holders[i];
        return nullptr;
    }
    template <typename T> T* p_symbol(const char* name) const {
        for (const plugin::Plugin* p : container->loaded())
            if (p->file_name.to_utf8() == "p.so") return static_cast<T*>(library_symbol(p->module, name));
        return nullptr;
    }
    // What the main window's save does: the container of the model at target,
    // the plug-ins' entries from the container open now.
    void save(const std::string& target, const char* text) {
        std::strcpy(p_symbol<char>("test_save_text"), text);
        need_save_tsf(p_handle(), 1);
        Project_Save_Request request;
        request.model = &model;
        request.use_geometry_cache = false;
        request.open_container = UnicodeString::from_utf8(current);
        request.plugins = container->project_entries();
        write_project_container_file(request, UnicodeString::from_utf8(target));
        container->clear_tsf_save_flags();
        current = target;
    }

    Program_Folder folder;
    Scoped_Settings settings;
    project_test::Scratch_Folder scratch;
    Ifc_Tree model;
    std::string current;
    std::unique_ptr<PluginContainer> container;
};

Selection_Watch_State& sample_state(const Saving_World& w) {
    const plugin::Plugin* p = w.container->loaded()[w.index_of("selection_watch.so")];
    return *reinterpret_cast<Selection_Watch_State_Fn>(library_symbol(p->module, "selection_watch_state"))();
}

struct Name_Row {
    const char16_t* name;
    bool plain;
};
std::ostream& operator<<(std::ostream& os, const Name_Row& r) {
    return os << '"' << (r.name != nullptr ? UnicodeString(r.name).to_utf8() : "<null>") << '"';
}
const Name_Row name_rows[] = {
    {u"a.dat", true},      {u"..dat", true},       {u"ts_tree.xml", true}, {nullptr, false},
    {u"", false},          {u".", false},          {u"..", false},         {u"../a.dat", false},
    {u"sub/a.dat", false}, {u"sub\\a.dat", false}, {u"c:a.dat", false},    {u"/etc/passwd", false},
    {u"a\ndat", false},
};

} // namespace

BOOST_AUTO_TEST_SUITE(container_files)

BOOST_DATA_TEST_CASE(a_plugin_names_plain_files_of_its_own_folder_only, bdata::make(name_rows), row) {
    BOOST_TEST(plugin::is_plain_entry_name(row.name) == row.plain);
}

BOOST_AUTO_TEST_CASE(files_written_at_a_save_come_back_at_the_load_and_other_packages_survive) {
    Saving_World w;
    const std::string first = w.scratch.file("project.TSF");
    // A name leading out of the folder is refused; the good one is written.
    std::strcpy(w.p_symbol<char>("test_bad_name"), "../ts_tree.xml");
    w.save(first, "first");
    const int* answers = w.p_symbol<int>("test_save_answers");
    BOOST_TEST(answers[0] == 1);
    BOOST_TEST(answers[1] == 1);
    BOOST_TEST(answers[2] == 0);
    BOOST_TEST(entries_of(first).at("p/a.dat") == "first");
    // The sample plug-in's package, as an earlier run of it would have left it.
    BOOST_TEST(ts_zip_write_buffer(u16(first).c_str(), u"selection_watch/notes.txt", "kept", 4) == 1);

    // Saved over the open container: p writes anew, the sample's package is carried over.
    std::strcpy(w.p_symbol<char>("test_bad_name"), "");
    w.save(first, "second");
    const std::map<std::string, std::string> saved = entries_of(first);
    BOOST_TEST(saved.at("p/a.dat") == "second");
    BOOST_TEST(saved.at("selection_watch/notes.txt") == "kept");
    BOOST_TEST(saved.count("ts_tree.xml") == 1u);
    for (const auto& [name, bytes] : saved)
        BOOST_TEST((name.rfind("p/", 0) != 0 || name == "p/a.dat"), name);

    // The model opened from the container: p lists and reads its file.
    sample_state(w).note_read[0] = 0;
    w.container->notify_model_load();
    BOOST_TEST(*w.p_symbol<int>("test_from_container") == 1);
    BOOST_TEST(*w.p_symbol<int>("test_listed_count") == 1);
    BOOST_TEST(std::string(w.p_symbol<char>("test_first_listed")) == "a.dat");
    BOOST_TEST(*w.p_symbol<std::int64_t>("test_first_size") == 6);
    BOOST_TEST(std::string(w.p_symbol<char>("test_first_content")) == "second");
}

// A length negative as the plug-in's signed type, or past the plug-in's memory: the
// write answers 0, nothing is read, and the action log names the plug-in.
BOOST_DATA_TEST_CASE(a_write_of_a_wrong_length_is_refused_and_logged,
                     bdata::make({~std::uint64_t{0}, std::uint64_t{1} << 40}), length) {
    Saving_World w;
    UnicodeString ignored;
    append_user_actions(ignored);
    *w.p_symbol<std::uint64_t>("test_save_length") = length;
    const std::string target = w.scratch.file("refused.tsf");
    w.save(target, "bytes");
    BOOST_TEST(w.p_symbol<int>("test_save_answers")[1] == 0);
    const std::map<std::string, std::string> saved = entries_of(target);
    BOOST_TEST((saved.count("p/a.dat") == 0u || saved.at("p/a.dat").empty()));
    UnicodeString log;
    append_user_actions(log);
    BOOST_TEST(log.to_utf8().find("p.so: write_tsf_v2 count") != std::string::npos, log.to_utf8());
}

// The size a read names is the buffer's room: one past the memory of the program ("a lot") is
// refused and logged, though the file is shorter, and nothing is written into the buffer.
BOOST_AUTO_TEST_CASE(a_read_whose_size_runs_past_the_memory_of_the_program_is_refused_and_logged) {
    Saving_World w;
    w.save(w.scratch.file("project.TSF"), "second");
    UnicodeString ignored;
    append_user_actions(ignored);
    *w.p_symbol<std::uint64_t>("test_read_room") = ~std::uint64_t{0};
    std::strcpy(w.p_symbol<char>("test_first_content"), "untouched");
    w.container->notify_model_load();
    BOOST_TEST(*w.p_symbol<std::int64_t>("test_first_size") == 6);
    BOOST_TEST(std::string(w.p_symbol<char>("test_first_content")) == "");
    UnicodeString log;
    append_user_actions(log);
    BOOST_TEST(log.to_utf8().find("p.so: read_tsf_v2 count 9223372036854775807 (bytes past the memory of the "
                                  "program)") != std::string::npos,
               log.to_utf8());
    // The buffer's true room reads the file.
    *w.p_symbol<std::uint64_t>("test_read_room") = 0;
    w.container->notify_model_load();
    BOOST_TEST(std::string(w.p_symbol<char>("test_first_content")) == "second");
}

BOOST_AUTO_TEST_CASE(the_sample_plugin_keeps_its_note_in_the_container_through_the_framework) {
    Saving_World w;
    const std::string path = w.scratch.file("project.TSF");
    std::strcpy(sample_state(w).note_to_save, "3 selections");
    need_save_tsf(w.container->holders[w.index_of("selection_watch.so")], 1);
    w.save(path, "p's data");
    const std::map<std::string, std::string> saved = entries_of(path);
    BOOST_TEST(saved.at("selection_watch/note.txt") == "3 selections");
    BOOST_TEST(saved.at("p/a.dat") == "p's data");
    w.container->notify_model_load();
    BOOST_TEST(std::string(sample_state(w).note_read) == "3 selections");
    BOOST_TEST(std::string(w.p_symbol<char>("test_first_content")) == "p's data");
    sample_state(w).note_to_save[0] = 0;
}

BOOST_AUTO_TEST_CASE(a_plugin_that_asks_to_save_and_writes_nothing_loses_its_old_files) {
    Saving_World w;
    const std::string path = w.scratch.file("project.TSF");
    w.save(path, "old");
    w.save(path, "");
    BOOST_TEST(entries_of(path).count("p/a.dat") == 0u);
}

BOOST_AUTO_TEST_CASE(container_files_are_out_of_reach_outside_their_moments_and_threads) {
    Saving_World w;
    const std::string path = w.scratch.file("project.TSF");
    w.save(path, "data");
    plugin::PluginHolder* h = w.p_handle();
    char buffer[16] = {};
    // No model load and no save runs now.
    BOOST_TEST(begin_read_tsf_v2(h, u"a.dat") == 0);
    BOOST_TEST(begin_read_tsf(h, u"a.dat") == 0);
    BOOST_TEST(read_tsf(h, buffer, sizeof buffer) == 0);
    BOOST_TEST(get_tsf_size_v2(h) == 0);
    BOOST_TEST(begin_write_tsf_v2(h, u"b.dat") == 0);
    BOOST_TEST(write_tsf_v2(h, "x", 1, 0) == 0);
    // A save in progress but another plug-in's turn, or no entry begun: nothing written.
    Zip_Write_File zip(UnicodeString::from_utf8(w.scratch.file("other.zip")), true);
    zip.begin_entry("ts_tree.xml");
    w.container->writing_container = &zip;
    BOOST_TEST(begin_write_tsf_v2(h, u"b.dat") == 0);
    w.container->tsf_saving = w.container->get_plugin(h);
    BOOST_TEST(write_tsf_v2(h, "x", 1, 0) == 0);
    std::uint8_t from_worker = 9;
    on_worker([&] { from_worker = begin_write_tsf_v2(h, u"b.dat"); });
    BOOST_TEST(from_worker == 0);
    BOOST_TEST(begin_write_tsf_v2(h, u"b.dat") == 1);
    BOOST_TEST(write_tsf_v2(h, "x", 0, 0) == 0);
    BOOST_TEST(write_tsf_v2(h, "x", 0, 1) == 1);
    BOOST_TEST(write_tsf(h, "xy", -2) == 0);
    BOOST_TEST(write_tsf(h, "xy", 2) == 1);
    w.container->writing_container = nullptr;
    w.container->tsf_saving = nullptr;
    zip.close();
    BOOST_TEST(entries_of(w.scratch.file("other.zip")).at("p/b.dat") == "xy");
}

// A FIFO a plug-in names as the archive it writes or the file it copies in: opened, it waited for
// its other end and the program hung (a device such as /dev/zero was copied without end). The
// calls answer at once and write nothing; the other end comes after ten seconds, should one wait
// (and again every tenth of a second, both ends, until the call is over).
struct Fifo_Other_End {
    explicit Fifo_Other_End(const std::string& path) : fifo(path) {
        BOOST_TEST_REQUIRE(::mkfifo(fifo.c_str(), 0600) == 0);
        other = std::thread([this] {
            std::unique_lock<std::mutex> held(lock);
            if (changed.wait_for(held, std::chrono::seconds(10), [this] { return returned; })) return;
            acted = true;
            while (!changed.wait_for(held, std::chrono::milliseconds(100), [this] { return returned; })) {
                const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
                const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                char drained[4096];
                if (writer >= 0) {
                    const ssize_t wrote = ::write(writer, "x", 1);
                    (void)wrote;
                    ::close(writer);
                }
                if (reader >= 0) {
                    while (::read(reader, drained, sizeof drained) > 0) {
                    }
                    ::close(reader);
                }
            }
        });
    }
    // The call returned: true when it did so before the other end had to come.
    bool returned_at_once() {
        {
            const std::lock_guard<std::mutex> held(lock);
            returned = true;
        }
        changed.notify_all();
        other.join();
        return !acted;
    }
    std::string fifo;
    std::mutex lock;
    std::condition_variable changed;
    bool returned = false, acted = false;
    std::thread other;
};

BOOST_AUTO_TEST_CASE(a_fifo_as_an_archive_or_a_file_to_copy_is_refused_at_once) {
    project_test::Scratch_Folder scratch("zip_fifos");
    const std::string added = scratch.write("added.txt", "added");
    {
        Fifo_Other_End end(scratch.file("archive_written.zip"));
        BOOST_TEST(ts_zip_write_buffer(u16(end.fifo).c_str(), u"a.txt", "a", 1) == 0);
        BOOST_TEST(end.returned_at_once());
    }
    {
        Fifo_Other_End end(scratch.file("archive_added.zip"));
        ts_zip_add(u16(end.fifo).c_str(), u16(added).c_str());
        BOOST_TEST(end.returned_at_once());
    }
    {
        Fifo_Other_End end(scratch.file("file.txt"));
        ts_zip_add(u16(scratch.file("b.zip")).c_str(), u16(end.fifo).c_str());
        BOOST_TEST(end.returned_at_once());
        BOOST_TEST(!std::filesystem::exists(scratch.file("b.zip")));
    }
    // A regular file goes in as before.
    ts_zip_add(u16(scratch.file("c.zip")).c_str(), u16(added).c_str());
    BOOST_TEST(ts_zip_get_file_length(u16(scratch.file("c.zip")).c_str(), u"added.txt") == 5u);
}

BOOST_AUTO_TEST_CASE(a_fifo_the_save_copies_into_the_container_is_refused_at_once) {
    Saving_World w;
    Fifo_Other_End end(w.scratch.file("copied.fifo"));
    std::strcpy(w.p_symbol<char>("test_save_file"), end.fifo.c_str());
    w.save(w.scratch.file("fifo.TSF"), "data");
    std::strcpy(w.p_symbol<char>("test_save_file"), "");
    BOOST_TEST(end.returned_at_once());
    BOOST_TEST(*w.p_symbol<int>("test_save_file_answer") == 0);
    // A regular file is copied in.
    const std::string regular = w.scratch.write("regular.txt", "copied");
    std::strcpy(w.p_symbol<char>("test_save_file"), regular.c_str());
    w.save(w.scratch.file("regular.TSF"), "data");
    std::strcpy(w.p_symbol<char>("test_save_file"), "");
    BOOST_TEST(*w.p_symbol<int>("test_save_file_answer") == 1);
    BOOST_TEST(entries_of(w.scratch.file("regular.TSF")).at("p/b.dat") == "copied");
}

// A file of /proc states no size and reads on: the save copied it to its end (gigabytes of
// /proc/self/pagemap). The copy is bounded by the file's size as it begins, and refused past it.
BOOST_AUTO_TEST_CASE(a_file_that_reads_on_past_its_size_is_refused_by_the_save) {
    Saving_World w;
    for (const char* endless : {"/proc/self/status", "/proc/self/pagemap"}) {
        std::strcpy(w.p_symbol<char>("test_save_file"), endless);
        w.save(w.scratch.file("endless.TSF"), "data");
        BOOST_TEST(*w.p_symbol<int>("test_save_file_answer") == 0, endless);
    }
    std::strcpy(w.p_symbol<char>("test_save_file"), "");
}

BOOST_AUTO_TEST_CASE(zip_exports_read_and_write_archives_and_keep_extraction_in_its_folder) {
    project_test::Scratch_Folder scratch("zip_exports");
    const std::u16string archive = u16(scratch.file("a.zip"));
    BOOST_TEST(ts_zip_write_buffer(archive.c_str(), u"one.txt", "first", 5) == 1);
    // A name leading out of the archive's root is refused; one with folders is taken.
    BOOST_TEST(ts_zip_write_buffer(archive.c_str(), u"../../two.txt", "second", 6) == 0);
    BOOST_TEST(ts_zip_write_buffer(archive.c_str(), u"notes/two.txt", "second", 6) == 1);
    const std::string added = scratch.write("three.txt", "third");
    ts_zip_add(archive.c_str(), u16(added).c_str());
    BOOST_TEST(entries_of(scratch.file("a.zip")).size() == 3u);
    BOOST_TEST(ts_zip_get_file_length(archive.c_str(), u"one.txt") == 5u);
    BOOST_TEST(ts_zip_get_file_length(archive.c_str(), u"three.txt") == 5u);
    BOOST_TEST(ts_zip_get_file_length(archive.c_str(), u"missing.txt") == 0u);
    char buffer[8] = {};
    BOOST_TEST(ts_zip_read_buffer(archive.c_str(), u"one.txt", buffer, 3) == 3u);
    BOOST_TEST(std::string(buffer) == "fir");
    BOOST_TEST(ts_zip_read_buffer(archive.c_str(), u"missing.txt", buffer, 3) == 0u);
    // An entry in folders is written into the folder under its last part; the name leading out
    // was never written.
    const std::string out = scratch.file("out/sub");
    BOOST_TEST(ts_zip_get(archive.c_str(), u"../../two.txt", u16(out).c_str()) == 0);
    BOOST_TEST(!std::filesystem::exists(out + "/two.txt"));
    BOOST_TEST(ts_zip_get(archive.c_str(), u"notes/two.txt", u16(out).c_str()) == 1);
    BOOST_TEST(project_test::read_bytes(out + "/two.txt") == "second");
    BOOST_TEST(!std::filesystem::exists(scratch.path().parent_path().parent_path() / "two.txt"));
    BOOST_TEST(ts_zip_get(archive.c_str(), u"missing.txt", u16(out).c_str()) == 0);
    // Nothing to write to: the failure is told, and the plug-in goes on.
    BOOST_TEST(ts_zip_write_buffer(u"/nonexistent-folder/x.zip", u"a", "a", 1) == 0);
    ts_zip_add(u"/nonexistent-folder/x.zip", u16(added).c_str());
}

// A plug-in's folder may hold a link at the name an entry is written under: the extraction went
// through it to the file it named (a damaged entry truncated that file and removed the link). The
// link is replaced by the entry's file, and a damaged entry leaves both as they were.
BOOST_AUTO_TEST_CASE(zip_get_replaces_a_link_at_its_target_and_never_writes_through_it) {
    project_test::Scratch_Folder scratch("zip_get_link");
    const std::u16string archive = u16(scratch.file("a.zip"));
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "line " + std::to_string(i * 7919 % 1000) + "\n";
    BOOST_TEST_REQUIRE(ts_zip_write_buffer(archive.c_str(), u"notes.txt", text.data(), text.size()) == 1);
    std::string damaged = project_test::read_bytes(scratch.file("a.zip"));
    for (std::size_t i = 30 + 9 + 20; i < 30 + 9 + 60; ++i)
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    const std::u16string damaged_archive = u16(scratch.write("damaged.zip", damaged));
    const std::string outside = scratch.write("outside.txt", "the user's file");
    const std::string out = scratch.file("out");
    std::filesystem::create_directories(out);
    std::filesystem::create_symlink(outside, out + "/notes.txt");
    BOOST_TEST(ts_zip_get(damaged_archive.c_str(), u"notes.txt", u16(out).c_str()) == 0);
    BOOST_TEST(std::filesystem::is_symlink(out + "/notes.txt"));
    BOOST_TEST(project_test::read_bytes(outside) == "the user's file");
    BOOST_TEST(ts_zip_get(archive.c_str(), u"notes.txt", u16(out).c_str()) == 1);
    BOOST_TEST(!std::filesystem::is_symlink(out + "/notes.txt"));
    BOOST_TEST((project_test::read_bytes(out + "/notes.txt") == text));
    BOOST_TEST(project_test::read_bytes(outside) == "the user's file");
}

namespace {

// The free room a folder's statvfs answer gives, and whether a write of so many bytes fits it.
struct Room_Case {
    const char* what;
    unsigned long block, fragment;
    std::uint64_t available_blocks;
    std::uint64_t bytes;
    const char* refusal; // empty when it fits
};
std::ostream& operator<<(std::ostream& os, const Room_Case& row) {
    return os << row.what;
}
const Room_Case room_cases[] = {
    {"exactly the room", 4096, 4096, 256, 1u << 20, ""},
    {"a byte more", 4096, 4096, 256, (1u << 20) + 1,
     "the entry's file would need 1048577 bytes, and its folder has 1048576 free"},
    {"blocks of the fragment size", 65536, 1024, 10, 10241,
     "the entry's file would need 10241 bytes, and its folder has 10240 free"},
    {"no fragment size", 512, 0, 2, 1025,
     "the entry's file would need 1025 bytes, and its folder has 1024 free"},
    {"none free", 4096, 4096, 0, 1, "the entry's file would need 1 bytes, and its folder has 0 free"},
    {"more than 64 bits of room", 1u << 20, 1u << 20, std::uint64_t{1} << 50, std::uint64_t{1} << 63, ""},
};

} // namespace

// The room ts_zip_get and ts_zip_add leave the entry is the statvfs answer's blocks free to a
// program that is not the superuser.
BOOST_DATA_TEST_CASE(the_room_of_a_folder_is_its_blocks_free_to_a_program, bdata::make(room_cases), row) {
    struct statvfs room {};
    room.f_bsize = row.block;
    room.f_frsize = row.fragment;
    room.f_bavail = static_cast<fsblkcnt_t>(row.available_blocks);
    room.f_bfree = room.f_bavail + 100;
    BOOST_TEST(plugin::no_room_in_folder("the entry's file", row.bytes, room) == std::string(row.refusal));
}

// Two threads (or two plug-ins) adding to one archive at once each copied it, added their entry
// and renamed the copy over it: the rename that came last won and the other entry was lost. Each
// thread's entries, added through ts_zip_add and ts_zip_write_buffer and through two paths of
// the archive (one through a link to its folder), are all there.
BOOST_AUTO_TEST_CASE(entries_added_to_one_archive_from_two_threads_at_once_all_land) {
    project_test::Scratch_Folder scratch("zip_two_threads");
    const std::string archive = scratch.file("shared.zip");
    std::filesystem::create_directory_symlink(scratch.path(), scratch.file("link"));
    constexpr int each = 40;
    std::vector<std::string> files;
    for (int i = 0; i < each; ++i)
        files.push_back(scratch.write("a" + std::to_string(i) + ".txt", "a"));
    std::mutex started_lock;
    std::condition_variable started;
    int ready = 0;
    const auto wait_for_both = [&] {
        std::unique_lock<std::mutex> lock(started_lock);
        ++ready;
        started.notify_all();
        started.wait(lock, [&] { return ready == 2; });
    };
    std::jthread adding([&] {
        wait_for_both();
        for (const std::string& f : files)
            ts_zip_add(u16(archive).c_str(), u16(f).c_str());
    });
    std::jthread writing([&] {
        wait_for_both();
        const std::u16string through_link = u16(scratch.file("link/shared.zip"));
        for (int i = 0; i < each; ++i) {
            const std::u16string entry = u16("b" + std::to_string(i) + ".txt");
            BOOST_TEST(ts_zip_write_buffer(through_link.c_str(), entry.c_str(), "b", 1) == 1);
        }
    });
    adding.join();
    writing.join();
    const std::map<std::string, std::string> found = entries_of(archive);
    BOOST_TEST(found.size() == 2u * each);
    for (int i = 0; i < each; ++i) {
        BOOST_TEST(found.count("a" + std::to_string(i) + ".txt") == 1u, i);
        BOOST_TEST(found.count("b" + std::to_string(i) + ".txt") == 1u, i);
    }
}

// An entry written under a name the archive holds already replaces it: the archive held both,
// and every read found the first, so that a plug-in storing its file again read back what it
// stored before (ts_zip_write_buffer answered 1 all the same). The names are told apart as the
// readers tell them, without the case of ASCII letters; the other entries stay.
BOOST_AUTO_TEST_CASE(an_entry_written_again_replaces_the_one_of_its_name) {
    project_test::Scratch_Folder scratch("zip_written_again");
    const std::u16string archive = u16(scratch.file("a.zip"));
    BOOST_TEST_REQUIRE(ts_zip_write_buffer(archive.c_str(), u"notes.txt", "first", 5) == 1);
    BOOST_TEST_REQUIRE(ts_zip_write_buffer(archive.c_str(), u"kept.txt", "kept", 4) == 1);
    BOOST_TEST(ts_zip_write_buffer(archive.c_str(), u"NOTES.txt", "second!", 7) == 1);
    char back[16] = {};
    BOOST_TEST(ts_zip_get_file_length(archive.c_str(), u"notes.txt") == 7u);
    BOOST_TEST(ts_zip_read_buffer(archive.c_str(), u"notes.txt", back, sizeof back) == 7u);
    BOOST_TEST(std::string(back, 7) == "second!");
    // The same through ts_zip_add, which names the entry after the file.
    const std::string file = scratch.write("notes.txt", "third");
    ts_zip_add(archive.c_str(), u16(file).c_str());
    const std::map<std::string, std::string> found = entries_of(scratch.file("a.zip"));
    BOOST_TEST(found.size() == 2u);
    BOOST_TEST(found.count("notes.txt") == 1u);
    BOOST_TEST(found.count("kept.txt") == 1u);
    if (found.count("notes.txt") == 1u) BOOST_TEST(found.at("notes.txt") == "third");
    if (found.count("kept.txt") == 1u) BOOST_TEST(found.at("kept.txt") == "kept");
}

// The names ts_zip_write_buffer takes: those of a file ts_zip_get can write. An empty name, a
// folder's ("notes/") and one ending in ".." were written and answered 1, though ts_zip_get
// could take none of them out. A name that leaves the archive's root ("../a.txt", "/etc/x", a
// drive, a backslash that Windows tools take for a separator) was written as it stood: another
// program taking the archive apart would put the file outside its folder.
struct Entry_Name_Row {
    const char16_t* name;
    bool written;
};
std::ostream& operator<<(std::ostream& os, const Entry_Name_Row& row) {
    return os << '"' << UnicodeString(row.name).to_utf8() << '"';
}
const Entry_Name_Row entry_name_rows[] = {
    {u"a.txt", true},      {u"notes/a.txt", true}, {u"notes\\a.txt", false}, {u"a..b.txt", true},
    {u"../a.txt", false},  {u"", false},           {u"notes/", false},       {u"notes\\", false},
    {u"notes/..", false},  {u".", false},          {u"c:", false},           {u"/etc/x", false},
    {u"C:\\x.txt", false}, {u"c:x.txt", false},    {u"..\\a.txt", false},    {u"a/../../b.txt", false},
    {u"./a.txt", false},   {u"a//b.txt", false},   {u"a\tb.txt", false},     {u"a/b/c.txt", true},
};

BOOST_DATA_TEST_CASE(an_entry_is_written_only_under_a_name_that_names_a_file, bdata::make(entry_name_rows),
                     row) {
    project_test::Scratch_Folder scratch("zip_entry_names");
    const std::string archive = scratch.file("a.zip");
    BOOST_TEST(ts_zip_write_buffer(u16(archive).c_str(), row.name, "x", 1) == (row.written ? 1 : 0));
    BOOST_TEST(std::filesystem::exists(archive) == row.written);
    BOOST_TEST(plugin::zip_entry_name_refusal(row.name).empty() == row.written);
}

// ts_zip_add names the entry after the file, under the same rule: a file whose name holds a
// control character (a tab, a new line: Linux allows them) was added under that name, an entry
// ts_zip_write_buffer refuses to write. It is refused with nothing written; a plain name beside
// it is added.
BOOST_AUTO_TEST_CASE(a_file_added_is_named_as_a_written_entry_is) {
    project_test::Scratch_Folder scratch("zip_add_names");
    const std::string archive = scratch.file("a.zip");
    for (const char* bad : {"a\tb.txt", "a\nb.txt", "a\x7f.txt"}) {
        const std::string file = scratch.write(bad, "x");
        ts_zip_add(u16(archive).c_str(), u16(file).c_str());
        BOOST_TEST(!std::filesystem::exists(archive), bad);
    }
    ts_zip_add(u16(archive).c_str(), u16(scratch.write("plain.txt", "y")).c_str());
    const std::map<std::string, std::string> found = entries_of(archive);
    BOOST_TEST(found.size() == 1u);
    BOOST_TEST(found.count("plain.txt") == 1u);
}

// An entry another program put in under a path that leaves its folder ("../a.txt", "/etc/x", a
// drive, a Windows tool's backslashes) is taken out into the folder under its last name part,
// and nothing is written beside the folder or above it.
BOOST_AUTO_TEST_CASE(an_entry_named_outside_its_folder_comes_out_inside_it) {
    project_test::Scratch_Folder scratch("zip_get_outside");
    const std::string archive = scratch.file("crafted.zip");
    struct Outside {
        const char* entry;
        const char* written;
    };
    const Outside outside[] = {{"../a.txt", "a.txt"},
                               {"/etc/x.txt", "x.txt"},
                               {"C:\\b.txt", "b.txt"},
                               {"..\\c.txt", "c.txt"},
                               {"d/../../e.txt", "e.txt"}};
    {
        Zip_Write_File zip(UnicodeString::from_utf8(archive), true);
        for (const Outside& o : outside) {
            zip.begin_entry(o.entry);
            zip.write("x", 1);
        }
        zip.close();
    }
    const std::filesystem::path folder = scratch.path() / "out" / "in";
    std::filesystem::create_directories(folder);
    for (const Outside& o : outside) {
        const std::u16string entry = UnicodeString::from_utf8(o.entry).str();
        BOOST_TEST(ts_zip_get(u16(archive).c_str(), entry.c_str(), u16(folder.string()).c_str()) == 1,
                   o.entry);
        BOOST_TEST(project_test::read_bytes((folder / o.written).string()) == "x", o.entry);
    }
    std::size_t files = 0;
    for (const auto& item : std::filesystem::recursive_directory_iterator(scratch.path()))
        files += item.is_regular_file() ? 1 : 0;
    BOOST_TEST(files == std::size(outside) + 1); // and the archive
}

// The turns of two programs: each copies the archive, adds its entry and renames the copy over
// it, so that two programs adding at once lost the entries of the one renamed first, as two
// threads did before they took turns. Two programs adding 40 entries each, begun together: all
// 80 land.
BOOST_AUTO_TEST_CASE(entries_added_to_one_archive_from_two_programs_at_once_all_land) {
    project_test::Scratch_Folder scratch("zip_two_programs");
    const std::string archive = scratch.file("shared.zip");
    constexpr int each = 40;
    int codes[2] = {-1, -1};
    {
        std::jthread first([&] {
            run_process({UnicodeString::from_utf8(ZIP_ADDING_CHILD), UnicodeString::from_utf8(archive),
                         UnicodeString::from_utf8(scratch.path().string()), u"a", UnicodeString(u"40"), u"b"},
                        &codes[0], true);
        });
        std::jthread second([&] {
            run_process({UnicodeString::from_utf8(ZIP_ADDING_CHILD), UnicodeString::from_utf8(archive),
                         UnicodeString::from_utf8(scratch.path().string()), u"b", UnicodeString(u"40"), u"a"},
                        &codes[1], true);
        });
    }
    BOOST_TEST(codes[0] == 0);
    BOOST_TEST(codes[1] == 0);
    const std::map<std::string, std::string> found = entries_of(archive);
    BOOST_TEST(found.size() == 2u * each);
    for (int i = 0; i < each; ++i) {
        BOOST_TEST(found.count("a" + std::to_string(i)) == 1u, i);
        BOOST_TEST(found.count("b" + std::to_string(i)) == 1u, i);
    }
    // The turns' lock file goes with the last turn.
    BOOST_TEST(!std::filesystem::exists(archive + ".lock"));
}

// The room of an archive's folder is judged in the archive's turn, for the archive as the turn
// before left it: an addition that waited while another program's turn made the archive larger
// was judged for the smaller archive it found on coming in, and written past the room there is.
BOOST_AUTO_TEST_CASE(the_room_for_an_addition_is_judged_in_the_archives_turn) {
    project_test::Scratch_Folder scratch("zip_room_in_turn");
    const std::string archive = scratch.file("a.zip");
    BOOST_TEST_REQUIRE(ts_zip_write_buffer(u16(archive).c_str(), u"first.txt", "1", 1) == 1);
    const std::uint64_t small = std::filesystem::file_size(archive);
    // A larger archive another program's turn leaves, of bytes that do not deflate.
    const std::string larger_path = scratch.file("larger.zip");
    std::string noise(256 * 1024, '\0');
    std::uint32_t state = 12345;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    BOOST_TEST_REQUIRE(ts_zip_write_buffer(u16(larger_path).c_str(), u"first.txt", "1", 1) == 1);
    BOOST_TEST_REQUIRE(
        ts_zip_write_buffer(u16(larger_path).c_str(), u"noise.bin", noise.data(), noise.size()) == 1);
    const std::uint64_t larger = std::filesystem::file_size(larger_path);
    BOOST_TEST_REQUIRE(larger > small + 200 * 1024);
    // Room for the new entry beside the small archive, not beside the larger one.
    constexpr std::uint64_t entry_bytes = 1000;
    const Made_Up_Room room(scratch.path().string(), small + entry_bytes + 64 * 1024 + 100 * 1024);
    std::uint8_t answer = 2;
    std::atomic<pid_t> waiting{0};
    {
        // The other program's turn, taken as it takes it.
        std::optional<Replace_Turn> other(std::in_place, UnicodeString::from_utf8(archive));
        BOOST_TEST_REQUIRE(other->held());
        std::jthread adding([&] {
            waiting = static_cast<pid_t>(::syscall(SYS_gettid));
            const std::string bytes(entry_bytes, 'x');
            answer = ts_zip_write_buffer(u16(archive).c_str(), u"late.txt", bytes.data(), bytes.size());
        });
        // Until the addition waits for the turn (asking flock again between short sleeps), the
        // other program holds it; it then leaves the larger archive and its turn.
        const auto waits_in_flock = [&] {
            const pid_t tid = waiting.load();
            if (tid == 0) return false;
            std::ifstream call("/proc/self/task/" + std::to_string(tid) + "/syscall");
            long number = -1;
            return call >> number &&
                   (number == SYS_flock || number == SYS_clock_nanosleep || number == SYS_nanosleep);
        };
        bool waited = false;
        for (int i = 0; i < 20000 && !(waited = waits_in_flock()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        BOOST_TEST(waited);
        std::filesystem::rename(larger_path, archive);
        other.reset();
    }
    BOOST_TEST(answer == 0);
    const std::map<std::string, std::string> found = entries_of(archive);
    BOOST_TEST(found.count("late.txt") == 0u);
    BOOST_TEST(found.count("noise.bin") == 1u);
}

BOOST_AUTO_TEST_SUITE_END()
