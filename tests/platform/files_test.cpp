/*
 * Builds a small tree in a temporary folder for each case and runs existence checks, masked
 * searches and deletion by mask against it. The tree mixes plain files, a hidden one, a name with
 * brackets and a folder named like a file, so that the attribute rules have something to leave
 * out. File_Tree makes and removes the tree; found_names drains a search into a set, so the order
 * of the matches does not matter.
 */
#include "platform/files.h"
#include "platform/folders.h"

#include <boost/test/unit_test.hpp>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

struct File_Tree {
    std::string root = make_temp_folder(UnicodeString(u"tessaline-files-")).to_utf8();
    File_Tree() {
        for (const char* name : {"a.rel", "b.rel", "c.ifc", ".hidden.rel", "[x].rel"})
            touch(name);
        fs::create_directory(root + "sub");
        fs::create_directory(root + "dir.rel");
    }
    ~File_Tree() {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    void touch(const std::string& name) const { std::fclose(std::fopen((root + name).c_str(), "w")); }
    UnicodeString u(const std::string& name) const { return UnicodeString::from_utf8(root + name); }
};

std::set<std::string> found_names(const UnicodeString& mask, std::uint32_t attributes) {
    std::set<std::string> names;
    Find_File search(mask, attributes);
    // A new search already stands on its first match, so found is asked before any next; after the
    // last match the name is null.
    for (bool more = search.found(); more; more = search.next())
        names.insert(UnicodeString(search.name()).to_utf8());
    BOOST_TEST(!search.name());
    return names;
}

} // namespace

BOOST_AUTO_TEST_SUITE(files)

BOOST_FIXTURE_TEST_CASE(existence_follows_the_attribute_rules, File_Tree) {
    BOOST_TEST(file_exists(u("a.rel")));
    BOOST_TEST(!file_exists(u("missing.rel")));
    BOOST_TEST(!file_exists(u("sub")));
    BOOST_TEST(file_exists(u("sub"), file_attribute_directory));
    BOOST_TEST(!file_exists(u("a.rel"), file_attribute_directory));
    BOOST_TEST(!file_exists(u(".hidden.rel")));
    BOOST_TEST(file_exists(u(".hidden.rel"), file_attribute_hidden));
    BOOST_TEST(file_exists(u("*.ifc")));
    std::uint32_t attributes = 0;
    BOOST_TEST(file_attributes(u("sub"), attributes));
    BOOST_TEST(attributes == file_attribute_directory);
    BOOST_TEST(!file_attributes(u("none"), attributes));
}

BOOST_FIXTURE_TEST_CASE(search_matches_masks_and_skips_folders_unless_asked, File_Tree) {
    BOOST_TEST((found_names(u("*.rel"), 0) == std::set<std::string>{"a.rel", "b.rel", "[x].rel"}));
    BOOST_TEST((found_names(u("*.rel"), file_attribute_directory) ==
                std::set<std::string>{"a.rel", "b.rel", "[x].rel", "dir.rel"}));
    BOOST_TEST((found_names(u("?.*"), 0) == std::set<std::string>{"a.rel", "b.rel", "c.ifc"}));
    // a.rel, b.rel, c.ifc and [x].rel: the hidden file and both folders are left out.
    BOOST_TEST(found_names(u("*.*"), 0).size() == 4u);
    // Brackets in a mask are plain characters; read as a character set, the mask would look for
    // x.rel and find nothing.
    BOOST_TEST((found_names(u("[x].rel"), 0) == std::set<std::string>{"[x].rel"}));
    BOOST_TEST(found_names(u("nothing/*"), 0).empty());
}

BOOST_FIXTURE_TEST_CASE(delete_files_removes_only_matching_plain_files, File_Tree) {
    BOOST_TEST(delete_files(UnicodeString::from_utf8(root), UnicodeString(u"*.rel")));
    BOOST_TEST(!fs::exists(root + "a.rel"));
    BOOST_TEST(!fs::exists(root + "b.rel"));
    BOOST_TEST(fs::exists(root + "c.ifc"));
    BOOST_TEST(fs::exists(root + ".hidden.rel"));
    BOOST_TEST(fs::is_directory(root + "dir.rel"));
    // A mask that matches nothing still counts as success.
    BOOST_TEST(delete_files(UnicodeString::from_utf8(root), UnicodeString(u"*.none")));
}

BOOST_AUTO_TEST_SUITE_END()
