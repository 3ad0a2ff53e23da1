// A project cut short by another program (a copy written over it in place) after the window
// opened it and before its cache was read: the cache, which the reader maps as this program
// stores it, read as far as its file still held it. The pages the file lost ended the program
// with SIGBUS; they now read as zeros and the cache read fails alone, saying why.
#include "project_test_support.h"

#include "../crafted_zip.h"
#include "core/kv_file.h"
#include "core/zip_file.h"
#include "project/Storage_bim.h"
#include "project/project_reader.h"
#include "trees/ifc_tree.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <unistd.h>

using namespace project_test;
namespace bdata = boost::unit_test::data;

namespace {

// The saved project of the corpus (its first byte the fuzzer's own) with its cache stored as this
// program stores it, the other entries deflated.
std::string project_with_stored_cache() {
    std::string saved =
        read_bytes(repository_file("tests/project/corpus/project_container/two_files_with_cache.bin"));
    saved.erase(0, 1);
    Zip_File zip(saved.data(), saved.size());
    std::vector<crafted::Entry> entries;
    for (const char* name : {"ts_version.txt", "ts_tree.xml", "ts_files.txt", "compare_by_name_rev_1.ifc",
                             "small_building.ifc", "ts_cache.bin"}) {
        BOOST_TEST_REQUIRE(zip.find_entry(name), name);
        std::string bytes(static_cast<std::size_t>(zip.entry_size()), '\0');
        BOOST_TEST_REQUIRE(zip.read(bytes.data(), bytes.size()) == bytes.size(), name);
        entries.push_back(std::string(name) == "ts_cache.bin" ? crafted::stored(name, bytes)
                                                              : crafted::deflated(name, bytes));
    }
    return crafted::archive(entries);
}

} // namespace

BOOST_AUTO_TEST_SUITE(projects_cut_while_read)

// Cut to none of its bytes, to a hundred, to half, and left whole.
BOOST_DATA_TEST_CASE(a_project_cut_short_while_its_cache_is_read_fails_the_read_saying_why,
                     bdata::make({0, 100, 50000, -1}), cut_to) {
    Scratch_Folder folder("cut_while_read");
    const std::string bytes = project_with_stored_cache();
    const std::string path = folder.write("p.TSF", bytes);
    Opened_Project opened;
    opened.state = open_model_path(u(path), opened.pending, opened.result, {});
    BOOST_TEST_REQUIRE(opened.state >= 0, opened.result.error.to_utf8()
                                              << opened.result.cache_refusal.to_utf8());
    // Mapped, as this program stores its caches.
    BOOST_TEST_REQUIRE(kvfh_data_at(opened.state, 0) != nullptr);
    if (cut_to >= 0) BOOST_TEST_REQUIRE(::truncate(path.c_str(), cut_to) == 0);
    Ifc_Tree model;
    const Cache_Read_Result read = read_model_cache(opened.state, model, opened.result.cache_checksum);
    BOOST_TEST(read.ok == (cut_to < 0), read.error.to_utf8());
    if (cut_to >= 0)
        BOOST_TEST(read.error.to_utf8() == "the project file was cut short while its cache was read");
    BOOST_TEST(kvfh_mapping_cut(opened.state) == (cut_to >= 0));
}

BOOST_AUTO_TEST_SUITE_END()
