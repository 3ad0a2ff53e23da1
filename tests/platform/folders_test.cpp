/*
 * Checks how folder and file paths are put together, which folders the environment variables
 * select, and how folders and temporary files are created on disk. Scoped_Env changes a variable
 * for one block and Temp_Dir owns a folder for one case, so the cases leave neither behind for the
 * next. The path rules run from a table, while the creation cases look at the real file system
 * afterwards.
 */
#include "platform/exception.h"
#include "platform/folders.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <sys/stat.h>

namespace bdata = boost::unit_test::data;
namespace fs = std::filesystem;

namespace {

// Sets an environment variable for one scope.
class Scoped_Env {
public:
    // A null value removes the variable for the scope. The name is kept as a pointer and used
    // again by the destructor, so it must outlive the object; the callers here pass literals.
    Scoped_Env(const char* name, const char* value) : name_(name) {
        // The old text is copied because setenv may overwrite or free what getenv pointed to. had_
        // tells a variable that was set to an empty text from one that was not set.
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~Scoped_Env() {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

struct Temp_Dir {
    // The text ends with a delimiter: path and the length checks below append names to it
    // directly.
    UnicodeString folder = make_temp_folder(UnicodeString(u"tessaline-folders-"));
    ~Temp_Dir() {
        std::error_code ignored;
        fs::remove_all(folder.to_utf8(), ignored);
    }
    std::string path(const std::string& name) const { return folder.to_utf8() + name; }
};

struct Make_Path_Row {
    const char* path;
    const char* name; // null: keep
    const char* extension;
    const char* expected;
};

std::ostream& operator<<(std::ostream& os, const Make_Path_Row& row) {
    return os << row.path;
}

// A null part is kept, while an empty one replaces the old with nothing: x.tar.gz with an empty
// name leaves .gz, since only the last extension counts. A dot in a folder's name or at the start
// of a file's name begins no extension, and an extension given without its dot gets one.
const Make_Path_Row make_path_rows[] = {
    {"/a/b/x.ifc", nullptr, ".rel", "/a/b/x.rel"},
    {"/a/b/x.ifc", "y", nullptr, "/a/b/y.ifc"},
    {"/a/b/x.ifc", nullptr, "", "/a/b/x"},
    {"/a/b/x", nullptr, "txt", "/a/b/x.txt"},
    {"/a.d/x", nullptr, ".rel", "/a.d/x.rel"},
    {"/a/.hidden", nullptr, ".x", "/a/.hidden.x"},
    {"x.tar.gz", "", nullptr, ".gz"},
    {"/a/b/", "n", ".e", "/a/b/n.e"},
};

UnicodeString u(const char* s) {
    return UnicodeString::from_utf8(s);
}

} // namespace

BOOST_AUTO_TEST_SUITE(folders)

BOOST_AUTO_TEST_CASE(joining_puts_one_delimiter_between_and_after) {
    BOOST_TEST(join_folder(u("/a"), u("b")) == u("/a/b/"));
    BOOST_TEST(join_folder(u("/a/"), u("/b")) == u("/a/b/"));
    BOOST_TEST(join_file_name(u("/a"), u("x.ifc"), u(".rel")) == u("/a/x.rel"));
    BOOST_TEST(join_file_name(u("/a"), u("x.ifc"), u("")) == u("/a/x.ifc"));
    BOOST_TEST(join_file_name(u("/a/"), u("x"), u(".rel")) == u("/a/x.rel"));
}

BOOST_DATA_TEST_CASE(make_path_replaces_the_parts_given, bdata::make(make_path_rows), row) {
    // These two hold the text that c_str points into, so they must live through the call below.
    const UnicodeString name = row.name ? u(row.name) : UnicodeString();
    const UnicodeString extension = row.extension ? u(row.extension) : UnicodeString();
    BOOST_TEST(make_path(u(row.path), row.name ? name.c_str() : nullptr,
                         row.extension ? extension.c_str() : nullptr) == u(row.expected));
}

BOOST_AUTO_TEST_CASE(special_folders_follow_the_xdg_variables) {
    const Scoped_Env config("XDG_CONFIG_HOME", "/x/config");
    const Scoped_Env data("XDG_DATA_HOME", "/x/data");
    BOOST_TEST(special_folder(0) == u("/x/config"));
    BOOST_TEST(special_folder(5) == u("/x/config"));
    BOOST_TEST(special_folder(1) == u("/x/data"));
    BOOST_TEST(special_folder(2) == u("/x/data"));
    BOOST_TEST(shell_folder(28) == u("/x/config"));
    BOOST_TEST(shell_folder(26) == u("/x/data"));
    BOOST_TEST(shell_folder(5).is_empty());
    {
        // A relative path in the variable is ignored and .config under HOME is used instead. The
        // inner scope ends first, which puts the outer value back.
        const Scoped_Env relative("XDG_CONFIG_HOME", "relative/path");
        const Scoped_Env home("HOME", "/home/someone");
        BOOST_TEST(special_folder(0) == u("/home/someone/.config"));
        BOOST_TEST(special_folder(1) == u("/x/data"));
    }
    const Scoped_Env tmp("TMPDIR", "/x/tmp");
    BOOST_TEST(temp_folder() == u("/x/tmp/"));
}

BOOST_FIXTURE_TEST_CASE(app_data_folder_creates_all_levels, Temp_Dir) {
    // The config folder does not exist yet, so the call has three levels to create: config,
    // Tessaline and errors.
    const Scoped_Env config("XDG_CONFIG_HOME", path("config").c_str());
    const UnicodeString folder = app_data_folder(0, {u("Tessaline"), u("errors")});
    BOOST_TEST(folder == u((path("config") + "/Tessaline/errors/").c_str()));
    BOOST_TEST(fs::is_directory(folder.to_utf8()));
    // Without subfolders the base folder comes back as it is, with no delimiter at its end.
    BOOST_TEST(app_data_folder(0, {}) == u(path("config").c_str()));
    BOOST_TEST(join_and_create_folder(folder, u("a/b")) == folder + u("a/b/"));
    BOOST_TEST(fs::is_directory(path("config/Tessaline/errors/a/b")));
    // A plain file stands where the parent folder should be, so creating a folder below it fails
    // whatever the user's rights are.
    std::FILE* blocker = std::fopen(path("file").c_str(), "w");
    std::fclose(blocker);
    BOOST_CHECK_THROW(join_and_create_folder(u(path("file").c_str()), u("x")), EFileError);
}

BOOST_FIXTURE_TEST_CASE(temporary_files_are_new_private_and_not_guessable, Temp_Dir) {
    const UnicodeString first = unique_temp_file_name(folder, u(".temp"), UnicodeString());
    const UnicodeString second = unique_temp_file_name(folder, u(".temp"), UnicodeString());
    BOOST_TEST(first != second);
    // sub_string counts from 1, so the file's name starts at the folder's length plus 1; at, used
    // further down, counts from 0.
    BOOST_TEST(first.sub_string(folder.length() + 1, 4) == u("temp"));
    // After the folder come 4 characters of prefix, 8 that vary and 5 of the extension .temp.
    BOOST_TEST(first.length() == folder.length() + 4 + 8 + 5);
    BOOST_TEST(fs::is_regular_file(first.to_utf8()));
    struct stat st {};
    BOOST_TEST(::stat(first.to_utf8().c_str(), &st) == 0);
    BOOST_TEST((st.st_mode & 0777) == 0600u);
    BOOST_TEST(unique_temp_file_name(u(path("missing/").c_str()), u(".x"), u("p")).is_empty());

    const UnicodeString uuid = uuid_file_name(folder, u(".zip"));
    BOOST_TEST(uuid.length() == folder.length() + 36 + 4);
    BOOST_TEST(int(uuid.at(folder.length() + 8)) == '-');
    // In the 8-4-4-4-12 form of a UUID, index 8 is the first dash and index 14 the version digit,
    // 4 for a random one.
    BOOST_TEST(int(uuid.at(folder.length() + 14)) == '4');
    BOOST_TEST(uuid != uuid_file_name(folder, u(".zip")));

    UnicodeString made;
    BOOST_TEST(make_temp_file(u("kv"), made));
    BOOST_TEST(fs::is_regular_file(made.to_utf8()));
    BOOST_TEST(made.sub_string(temp_folder().length() + 1, 2) == u("kv"));
    // This file lies in the system's temporary folder, outside the fixture's, so the case has to
    // remove it itself.
    fs::remove(made.to_utf8());
    const UnicodeString tmp = temp_file_in_temp_folder();
    BOOST_TEST(!tmp.is_empty());
    fs::remove(tmp.to_utf8());
}

BOOST_AUTO_TEST_SUITE_END()
