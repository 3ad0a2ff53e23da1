// probefix as it is used: copied beside the programs with their plug-in folders and
// run there, it writes both configuration files and nothing else.
#include "tools/probefix/probefix.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A temporary folder holding its own copy of the program, removed with the object. run() passes no
// arguments and does not change the working directory, so the copy's own place is what ties the
// program to this folder and its plug-in folders.
struct Program_Folder {
    Program_Folder() {
        std::random_device rd;
        // Two random numbers make it unlikely that two runs share a folder, whose leftovers would
        // upset the check of the names in it.
        path = fs::temp_directory_path() / ("probefix_" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(path);
        // The permission bits are copied with the contents, so the copy can be executed.
        fs::copy_file(PROBEFIX_PROGRAM, path / "probefix");
    }
    ~Program_Folder() {
        std::error_code ec;
        // A test may have taken the write permission away, and nothing can be deleted from a
        // folder without it. Both calls take an error code, so the destructor does not throw.
        fs::permissions(path, fs::perms::owner_all, ec);
        fs::remove_all(path, ec);
    }
    // Makes an empty file and the folders above it; "plugins/a/a.so" brings "plugins/a" with it. A
    // file already there is emptied.
    void touch(const std::string& name) {
        fs::create_directories((path / name).parent_path());
        std::ofstream(path / name) << "";
    }
    // Binary, so that line ends come back as written. A missing file reads as an empty text, which
    // private_path() then answers with "(none)".
    std::string read(const std::string& name) const {
        std::ifstream in(path / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Runs the copy to its end and returns its exit code, or -1 when a signal ended it. If the
    // program cannot be started the child leaves with 127, which no test here expects.
    int run() const {
        const pid_t child = ::fork();
        // The child must not return into the test: _exit ends it without running the destructors
        // and exit handlers it shares with the parent, among them the one that removes the folder.
        if (child == 0) {
            const std::string program = (path / "probefix").string();
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    fs::path path;
};

// The raw text of the first privatePath attribute in double quotes, with entities such as &amp;
// left as they are. "(none)" tells a missing attribute from one that is there but empty.
std::string private_path(const std::string& config) {
    const std::string key = "privatePath=\"";
    const auto at = config.find(key);
    if (at == std::string::npos) return "(none)";
    // The value begins after the key's 13 characters and ends before the next quote. With the key
    // at 10 and the closing quote at 32, the length is 32 - 10 - 13 = 9, as for plugins\a.
    return config.substr(at + key.size(), config.find('"', at + key.size()) - at - key.size());
}

// Splits a list at its semicolons into a set, so that a comparison does not depend on the order in
// which the folder's files were found. An empty list gives an empty set.
std::set<std::string> entries(const std::string& list) {
    std::set<std::string> out;
    std::stringstream in(list);
    std::string e;
    while (std::getline(in, e, ';'))
        out.insert(e);
    return out;
}

} // namespace

BOOST_AUTO_TEST_SUITE(probefix_run)

BOOST_AUTO_TEST_CASE(both_files_list_the_marked_sub_folders) {
    Program_Folder program;
    // Each .plg file marks the sub-folder of its own name. b has no folder beside it and is
    // expected in the list all the same: the marker decides, not the folder.
    program.touch("plugins/a.plg");
    program.touch("plugins/b.plg");
    program.touch("plugins/a/a.so");
    // None of the next three may be listed: a hidden marker, a file with another ending, and a
    // folder whose name ends like a marker's.
    program.touch("plugins/.hidden.plg");
    program.touch("plugins/readme.txt");
    fs::create_directories(program.path / "plugins/folder.plg");
    // This folder feeds the other configuration file, so c must not show up in the first list, nor
    // a and b in the second.
    program.touch("plugins_x64/c.plg");
    // Just one of the two files exists before the run, so one run covers both updating and
    // creating. The temporary stream closes at the end of the statement, which puts the text on
    // the disk before the program starts.
    std::ofstream(program.path / "Tessaline.exe.config") << "<configuration><appSettings/></configuration>";
    BOOST_TEST(program.run() == 0);
    const std::string plain = program.read("Tessaline.exe.config");
    BOOST_TEST((entries(private_path(plain)) == std::set<std::string>{"plugins\\a", "plugins\\b"}));
    // What probefix does not own stays; its own elements are added.
    BOOST_TEST(plain.rfind("<configuration><runtime>", 0) == 0u);
    // The new runtime element goes in as the first child, ahead of appSettings, which stays as it
    // was.
    BOOST_TEST(plain.find("</runtime><appSettings/></configuration>") != std::string::npos);
    BOOST_TEST(plain.find("<assemblyBinding xmlns=\"urn:schemas-microsoft-com:asm.v1\">") !=
               std::string::npos);
    // A file made from nothing starts with an XML declaration; the existing one had none and was
    // given none.
    BOOST_TEST(
        program.read("Tessaline_x64.exe.config").rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0) ==
        0u);
    BOOST_TEST(private_path(program.read("Tessaline_x64.exe.config")) == "plugins_x64\\c");
    // Nothing but the two files is left beside the program.
    std::set<std::string> names;
    // Not recursive: these are the names directly beside the program, where a temporary file left
    // over would show.
    for (const auto& e : fs::directory_iterator(program.path))
        names.insert(e.path().filename().string());
    BOOST_TEST((names == std::set<std::string>{"probefix", "plugins", "plugins_x64", "Tessaline.exe.config",
                                               "Tessaline_x64.exe.config"}));
}

BOOST_AUTO_TEST_CASE(missing_folders_give_empty_probing_lists) {
    Program_Folder program;
    BOOST_TEST(program.run() == 0);
    // An empty value also proves that the file and its attribute were written, since
    // private_path() gives "(none)" without them.
    BOOST_TEST(private_path(program.read("Tessaline.exe.config")).empty());
    BOOST_TEST(private_path(program.read("Tessaline_x64.exe.config")).empty());
}

BOOST_AUTO_TEST_CASE(an_unwritable_configuration_fails_with_code_1_and_keeps_the_old_file) {
    if (::geteuid() == 0) {
        // Root writes anywhere; a folder in place of the file fails the rename instead.
        Program_Folder program;
        // A file cannot be renamed over a folder, and the entry inside shows afterwards that the
        // folder was not cleared away.
        fs::create_directories(program.path / "Tessaline.exe.config" / "inside");
        BOOST_TEST(program.run() == 1);
        BOOST_TEST(fs::is_directory(program.path / "Tessaline.exe.config" / "inside"));
        BOOST_TEST(!fs::exists(program.path / "Tessaline_x64.exe.config")); // not attempted
        return;
    }
    Program_Folder program;
    std::ofstream(program.path / "Tessaline.exe.config") << "old";
    // Without write permission no file can be created or renamed in the folder, while read and
    // execute still let the program be found and started.
    fs::permissions(program.path, fs::perms::owner_read | fs::perms::owner_exec);
    BOOST_TEST(program.run() == 1);
    fs::permissions(program.path, fs::perms::owner_all);
    BOOST_TEST(program.read("Tessaline.exe.config") == "old");
}

// The list is passed in raw. A bare ampersand in an attribute is not well-formed XML, so it has to
// come out as &amp;.
BOOST_AUTO_TEST_CASE(a_probing_list_is_escaped_in_the_attribute) {
    BOOST_TEST(probefix::exe_config_text("plugins\\a&b").find("privatePath=\"plugins\\a&amp;b\"") !=
               std::string::npos);
}

// An existing file keeps every byte that is not probefix's: other sections, other
// children and attributes of runtime, another binding namespace, comments, the
// declaration and the line ends. Only probing's privatePath changes, or the
// missing elements are added under their parents.
struct Kept_Row {
    const char* name;
    const char* before;
    const char* after; // with the list "plugins\a&b"
};
// Boost.Test prints the row of a data test through this operator; the name alone keeps two whole
// documents out of the message.
std::ostream& operator<<(std::ostream& os, const Kept_Row& r) {
    return os << r.name;
}
// The first row has a second privatePath inside a comment, which must stay, and an old value in
// single quotes, which comes back in double quotes. In the third the foreign binding is kept and
// the runtime's own is put before it. The last two start from self-closing elements, which have to
// be opened to take children.
const Kept_Row kept_rows[] = {
    {"the list replaced, everything else kept",
     "<?xml version=\"1.0\"?>\r\n<!-- kept <probing privatePath=\"x\"/> -->\r\n<configuration a=\"1\">\r\n"
     "  <appSettings><add key=\"k\" value=\"v &amp; w\"/></appSettings>\r\n"
     "  <runtime><gcServer enabled=\"true\"/>\r\n"
     "    <assemblyBinding xmlns=\"urn:schemas-microsoft-com:asm.v1\" appliesTo=\"v4\">\r\n"
     "      <dependentAssembly><assemblyIdentity name=\"A\"/></dependentAssembly>\r\n"
     "      <probing privatePath='old\\one' extra=\"e\"/>\r\n"
     "    </assemblyBinding>\r\n  </runtime>\r\n  <startup><supportedRuntime version=\"v4.0\"/></startup>\r\n"
     "</configuration>\r\n",
     "<?xml version=\"1.0\"?>\r\n<!-- kept <probing privatePath=\"x\"/> -->\r\n<configuration a=\"1\">\r\n"
     "  <appSettings><add key=\"k\" value=\"v &amp; w\"/></appSettings>\r\n"
     "  <runtime><gcServer enabled=\"true\"/>\r\n"
     "    <assemblyBinding xmlns=\"urn:schemas-microsoft-com:asm.v1\" appliesTo=\"v4\">\r\n"
     "      <dependentAssembly><assemblyIdentity name=\"A\"/></dependentAssembly>\r\n"
     "      <probing privatePath=\"plugins\\a&amp;b\" extra=\"e\"/>\r\n"
     "    </assemblyBinding>\r\n  </runtime>\r\n  <startup><supportedRuntime version=\"v4.0\"/></startup>\r\n"
     "</configuration>\r\n"},
    {"a probing without the attribute",
     "<configuration><runtime><assemblyBinding "
     "xmlns=\"urn:schemas-microsoft-com:asm.v1\"><probing x=\"1\"/>"
     "</assemblyBinding></runtime></configuration>",
     "<configuration><runtime><assemblyBinding xmlns=\"urn:schemas-microsoft-com:asm.v1\"><probing x=\"1\" "
     "privatePath=\"plugins\\a&amp;b\"/></assemblyBinding></runtime></configuration>"},
    {"another namespace's binding kept beside the runtime's",
     "<configuration><runtime><assemblyBinding xmlns=\"urn:other\"><probing privatePath=\"theirs\"/>"
     "</assemblyBinding></runtime></configuration>",
     "<configuration><runtime><assemblyBinding xmlns=\"urn:schemas-microsoft-com:asm.v1\"><probing "
     "privatePath=\"plugins\\a&amp;b\"/></assemblyBinding><assemblyBinding xmlns=\"urn:other\"><probing "
     "privatePath=\"theirs\"/></assemblyBinding></runtime></configuration>"},
    {"an empty runtime element", "<configuration><runtime/><x/></configuration>",
     "<configuration><runtime><assemblyBinding xmlns=\"urn:schemas-microsoft-com:asm.v1\"><probing "
     "privatePath=\"plugins\\a&amp;b\"/></assemblyBinding></runtime><x/></configuration>"},
    {"an empty configuration", "<configuration/>",
     "<configuration><runtime><assemblyBinding xmlns=\"urn:schemas-microsoft-com:asm.v1\"><probing "
     "privatePath=\"plugins\\a&amp;b\"/></assemblyBinding></runtime></configuration>"},
};

BOOST_DATA_TEST_CASE(an_existing_configuration_keeps_all_that_probefix_does_not_own,
                     boost::unit_test::data::make(kept_rows), row) {
    BOOST_TEST(probefix::updated_config_text(row.before, "plugins\\a&b") == std::string(row.after));
    // Run again, the file is the same: nothing is added twice.
    BOOST_TEST(probefix::updated_config_text(row.after, "plugins\\a&b") == std::string(row.after));
}

BOOST_AUTO_TEST_CASE(a_file_that_is_no_configuration_document_is_left_alone_and_the_run_fails) {
    // In turn: no XML at all, an element closed out of order, another root, two roots, and an
    // attribute value that never ends.
    for (const char* text : {"old", "<configuration><runtime></configuration>", "<other/>",
                             "<configuration/><configuration/>", "<configuration a=\"1/>"})
        BOOST_CHECK_THROW(probefix::updated_config_text(text, "p"), std::runtime_error);
    Program_Folder program;
    program.touch("plugins/a.plg");
    std::ofstream(program.path / "Tessaline.exe.config") << "<configuration><runtime>";
    BOOST_TEST(program.run() == 1);
    // The failed run must leave the broken text byte for byte, not a repaired or emptied file.
    BOOST_TEST(program.read("Tessaline.exe.config") == "<configuration><runtime>");
    // An empty file is as none.
    std::ofstream(program.path / "Tessaline.exe.config", std::ios::trunc) << "\n";
    // Nothing but a line end counts as no file, so the configuration is made anew and the marker
    // from above gets into its list.
    BOOST_TEST(program.run() == 0);
    BOOST_TEST(private_path(program.read("Tessaline.exe.config")) == "plugins\\a");
}

BOOST_AUTO_TEST_SUITE_END()
