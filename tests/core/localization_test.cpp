/*
 * Tests the reader of UTF-16 language files and the lookup of built-in texts. The first tests pass
 * bytes straight to read_language_text; those about includes and file kinds write files into a
 * Lang_Folder and go through load_file, which also follows the includes. Lookups then show which
 * definition won and what was read before a failure. The last test switches a global callback and
 * fills the global program_texts, so it has to put both back.
 */
#include "core/Kv_localization.h"
#include "core/Localization.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <ostream>
#include <random>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bdata = boost::unit_test::data;
namespace fs = std::filesystem;

namespace {

// Splits each unit by hand, low byte first, so the files come out the same whatever the byte order
// of the machine.
std::string utf16le(std::u16string_view text, bool bom = false) {
    std::string bytes = bom ? std::string("\xFF\xFE") : std::string();
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

struct Lang_Folder {
    Lang_Folder() {
        std::random_device rd;
        path = fs::temp_directory_path() / ("tessaline_lang_" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(path);
    }
    ~Lang_Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    UnicodeString write(const std::string& name, std::u16string_view text, bool bom = true) const {
        // The parent is created first so that names such as "sub/part.lang" work. The unnamed
        // stream on the next line is closed at the end of its statement, so the file is complete
        // before its path is returned.
        fs::create_directories((path / name).parent_path());
        std::ofstream(path / name, std::ios::binary) << utf16le(text, bom);
        return UnicodeString::from_utf8((path / name).string());
    }
    UnicodeString file_missing() const { return UnicodeString::from_utf8((path / "missing.lang").string()); }
    fs::path path;
};

// The key is given in UTF-8 although the line is UTF-16, as lookups take narrow keys; the last row
// has a Polish letter for this.
struct Value_Row {
    const char16_t* line;
    const char* key;
    const char16_t* text;
};

std::ostream& operator<<(std::ostream& os, const Value_Row& row) {
    return os << UnicodeString(row.line);
}

// The line is split at its first equals sign, so "a==b" has the text "=b". Spaces around the text
// are trimmed before "\s" becomes a space, which is how a text can keep outer spaces. Two
// backslashes and an n in the file end up as a line break: the pair shrinks to one backslash,
// which then counts with the n as an escape.
const Value_Row value_rows[] = {
    {u"  btn_ok = OK  ", "btn_ok", u"OK"},
    {u"a==b", "a", u"=b"},
    {u"w=\\sword\\s", "w", u" word "},
    {u"l=line1\\nline2", "l", u"line1\nline2"},
    {u"u=ONE\\NTWO", "u", u"ONE\nTWO"},
    {u"d=\\\\n", "d", u"\n"},
    {u"p=D:\\\\dir", "p", u"D:\\dir"},
    {u"n={program_name} by {Company_Name}", "n", u"Tessaline by Korvanet"},
    {u"e=", "e", u""},
    {u"\u017C=\u0105", "\xC5\xBC", u"\u0105"},
};

} // namespace

BOOST_AUTO_TEST_SUITE(localization)

BOOST_DATA_TEST_CASE(entry_lines_give_key_and_unescaped_text, bdata::make(value_rows), row) {
    Strings s;
    BOOST_TEST(s.read_language_text(utf16le(row.line), {}));
    BOOST_TEST(s.contains(row.key));
    BOOST_TEST(s.get(row.key) == UnicodeString(row.text));
}

BOOST_AUTO_TEST_CASE(byte_order_mark_is_skipped_only_when_present) {
    Strings with_bom;
    BOOST_TEST(with_bom.read_language_text(utf16le(u"k=v\r\nx=y\r\n", true), {}));
    BOOST_TEST(with_bom.get("k") == UnicodeString(u"v"));
    BOOST_TEST(with_bom.get("x") == UnicodeString(u"y"));
    Strings without;
    BOOST_TEST(without.read_language_text(utf16le(u"k=v"), {}));
    BOOST_TEST(without.count() == 1);
    BOOST_TEST(without.get("k") == UnicodeString(u"v"));
}

BOOST_AUTO_TEST_CASE(later_definition_wins_unless_empty) {
    Strings s;
    // An empty text neither replaces "second" nor blocks the later "set".
    BOOST_TEST(s.read_language_text(utf16le(u"k=first\nk=second\nk=\nm=\nm=set"), {}));
    BOOST_TEST(s.get("k") == UnicodeString(u"second"));
    BOOST_TEST(s.get("m") == UnicodeString(u"set"));
}

// The comment line contains an equals sign and still must not become an entry. Each bad line makes
// the read return false, but what came before it stays, which is why the count is 1 and not 0.
BOOST_AUTO_TEST_CASE(comments_and_sections_are_skipped_bad_lines_end_the_file) {
    for (const char16_t* bad : {u"=value", u"no value", u"#define x", u"#include"}) {
        Strings s;
        const std::u16string text =
            std::u16string(u"[Section]\n// note = not a key\nbefore=1\n") + bad + u"\nafter=2";
        BOOST_TEST(!s.read_language_text(utf16le(text), {}), UnicodeString(bad));
        BOOST_TEST(s.count() == 1);
        BOOST_TEST(s.get("before") == UnicodeString(u"1"));
        BOOST_TEST(!s.contains("after"));
    }
}

BOOST_AUTO_TEST_CASE(includes_are_read_once_in_order_relative_to_their_folder) {
    Lang_Folder dir;
    // Included files wait until the file naming them has been read to its end, so they override
    // it: k is "main", then "common", and finally "deeper". The repeated include and the one
    // leading back to main.lang are skipped, which leaves four files.
    const UnicodeString main = dir.write("main.lang", u"#include common.lang\n#include sub\\part.lang\n"
                                                      u"#include common.lang\nk=main\n");
    dir.write("common.lang", u"k=common\nc=1\n#include main.lang\n");
    // "deeper.lang" is looked up in sub, the folder of the file that names it, and not beside
    // main.lang. This file has no byte order mark, so included files may differ in that.
    dir.write("sub/part.lang", u"#include deeper.lang\np=2\n", false);
    dir.write("sub/deeper.lang", u"d=3\nk=deeper\n");
    Strings s;
    BOOST_TEST(s.load_file(main));
    BOOST_TEST(s.files().size() == 4u);
    BOOST_TEST(s.get("k") == UnicodeString(u"deeper")); // main, common, part, deeper
    BOOST_TEST(s.get("c") == UnicodeString(u"1"));
    BOOST_TEST(s.get("p") == UnicodeString(u"2"));
    BOOST_TEST(s.get("d") == UnicodeString(u"3"));
}

BOOST_AUTO_TEST_CASE(missing_or_bad_included_file_fails_the_load_keeping_what_was_read) {
    Lang_Folder dir;
    const UnicodeString main = dir.write("main.lang", u"a=1\n#include gone.lang\n#include bad.lang\n");
    Strings s;
    BOOST_TEST(!s.load_file(main));
    BOOST_TEST(s.get("a") == UnicodeString(u"1"));
    BOOST_TEST(!s.load_file(dir.file_missing()));
}

BOOST_AUTO_TEST_CASE(include_chain_that_never_repeats_a_path_is_cut_off) {
    Lang_Folder dir;
    // Every round adds another "./" to the path, so no two paths are equal and the check for
    // repeated files cannot end the chain. Only the limit on the number of files does, and the
    // load then fails but keeps k.
    const UnicodeString self = dir.write("self.lang", u"#include ./self.lang\nk=v\n");
    Strings s;
    BOOST_TEST(!s.load_file(self));
    BOOST_TEST(s.files().size() > static_cast<std::size_t>(Strings::max_files));
    BOOST_TEST(s.get("k") == UnicodeString(u"v"));
}

// A language file, or a file one includes, may be anything a stranger left in the folder: only a
// regular file of at most max_file_bytes is read. A FIFO was opened and waited on for a writer (the
// program hung at its start; should the read still wait, a writer comes after a minute with a line,
// and the test fails on that line), a link to /dev/zero was read until memory ran out, /dev/null
// read as an empty language and a file of any size was read whole.
BOOST_AUTO_TEST_CASE(only_a_regular_file_of_bounded_size_is_read_as_a_language_file) {
    Lang_Folder dir;
    const fs::path fifo = dir.path / "fifo.lang";
    BOOST_TEST_REQUIRE(::mkfifo(fifo.c_str(), 0600) == 0);
    fs::create_symlink("/dev/zero", dir.path / "zero.lang");
    fs::create_symlink("/dev/null", dir.path / "null.lang");
    fs::create_directory(dir.path / "folder.lang");
    {
        std::ofstream big(dir.path / "big.lang", std::ios::binary);
        const std::string line = utf16le(u"k=v\n");
        // Lines are added while the size is still within the limit, so the file ends just above
        // it, by no more than one line of eight bytes.
        for (std::size_t n = 0; n <= Strings::max_file_bytes; n += line.size())
            big << line;
    }
    std::mutex lock;
    std::condition_variable changed;
    bool read = false;
    bool written = false;
    // Frees a reader stuck on the FIFO, so that a regression shows as a failed check and not as a
    // test that never ends. In a normal run the flag wakes it early and it writes nothing.
    std::thread writer([&] {
        std::unique_lock<std::mutex> held(lock);
        if (changed.wait_for(held, std::chrono::minutes(1), [&] { return read; })) return;
        // With O_NONBLOCK, opening a FIFO for writing fails at once when nobody reads from it;
        // without it this thread could hang in its turn.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) return;
        const std::string line = utf16le(u"k=v\n");
        written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        ::close(fd);
    });
    for (const std::u16string name :
         {u"fifo.lang", u"zero.lang", u"null.lang", u"folder.lang", u"big.lang"}) {
        BOOST_TEST_CONTEXT(UnicodeString(name).to_utf8()) {
            // Each file is reached through an include, and main.lang is written anew for each. The
            // entry a shows that main.lang itself was read, and the missing k that nothing came
            // from the included file.
            const UnicodeString main = dir.write("main.lang", u"a=1\n#include " + name + u"\n");
            Strings s;
            BOOST_TEST(!s.load_file(main));
            BOOST_TEST(s.get("a") == UnicodeString(u"1"));
            BOOST_TEST(!s.contains("k"));
        }
    }
    {
        // The flag is set under the lock that the waiting thread holds while testing it, so the
        // wake-up cannot be missed.
        const std::lock_guard<std::mutex> held(lock);
        read = true;
    }
    changed.notify_all();
    // The join must come before written is read, as that variable has no lock of its own.
    writer.join();
    BOOST_TEST(!written);
    // Right at the bound a file still reads.
    fs::resize_file(dir.path / "big.lang", Strings::max_file_bytes);
    // The cut to the exact limit must make the same file readable, so the limit itself is still
    // allowed.
    Strings s;
    BOOST_TEST(s.load_file(UnicodeString::from_utf8((dir.path / "big.lang").string())));
    BOOST_TEST(s.get("k") == UnicodeString(u"v"));
}

BOOST_AUTO_TEST_CASE(missing_key_shows_itself_and_is_entered_once) {
    Strings s;
    s.set("btn_ok", u"OK");
    // A lookup can change the table: a missing key is entered with itself as its text, after
    // trimming. Blank and null keys give an empty text and enter nothing.
    BOOST_TEST(s.get("txt_missing") == UnicodeString(u"txt_missing"));
    BOOST_TEST(s.contains("txt_missing"));
    BOOST_TEST(s.get("  spaced \t") == UnicodeString(u"spaced"));
    BOOST_TEST(s.contains("spaced"));
    BOOST_TEST(s.get(" btn_ok ") == UnicodeString(u"OK")); // the translation is not overwritten
    BOOST_TEST(s.get("btn_ok") == UnicodeString(u"OK"));
    BOOST_TEST(s.get("   ").is_empty());
    BOOST_TEST(s.get(static_cast<const char*>(nullptr)).is_empty());
    s.set(nullptr, u"x");
    s.set("k", static_cast<const char16_t*>(nullptr));
    BOOST_TEST(!s.contains("k"));
    s.set("k", u"");
    BOOST_TEST(s.contains("k"));
    const int before = s.count();
    s.clear();
    // The four are btn_ok, txt_missing, spaced and k. Setting k to null did not enter it, but
    // setting it to an empty text did.
    BOOST_TEST(before == 4);
    BOOST_TEST(s.count() == 0);
}

BOOST_AUTO_TEST_CASE(language_id_tells_polish) {
    Strings s;
    s.read_language_text(utf16le(u".language.id=pl"), {});
    BOOST_TEST(s.language_id() == UnicodeString(u"pl"));
    BOOST_TEST(s.is_polish());
    s.set(".language.id", u"en");
    BOOST_TEST(!s.is_polish());
}

BOOST_AUTO_TEST_CASE(builtin_texts_come_from_the_callback_when_installed) {
    BOOST_TEST(kv_text_count() == 92);
    BOOST_TEST(std::string(kv_text_key(26)) == "warning.error");
    BOOST_TEST(std::string(kv_text_key(52)) == "error.out_of_memory");
    BOOST_TEST(std::string(kv_text_key(87)) == "open.open_in_default_app");
    // Numbers may have gaps: 53 lies within the range but has an empty key. The last number is 91,
    // so 92 gives an empty text.
    BOOST_TEST(std::string(kv_text_key(53)).empty());
    BOOST_TEST(std::string(kv_text_key(91)) == "grid.restore_columns");
    BOOST_TEST(kv_text(92).is_empty());
    BOOST_TEST(kv_text(26) == UnicodeString(u"B\u0142\u0105d"));
    BOOST_TEST(kv_text(16) ==
               UnicodeString(u"Zbyt du\u017Ca warto\u015B\u0107.\n\nMaksymalna warto\u015B\u0107 to %lf"));
    BOOST_TEST(kv_text(20) == UnicodeString(u"OK|Anuluj"));
    // Without a callback kv_translate returns the fallback, while kv_text above has its built-in
    // Polish texts.
    BOOST_TEST(kv_translate("warning.error", u"fallback") == UnicodeString(u"fallback"));
    set_kv_text_callback(get_program_text);
    BOOST_TEST(kv_text_callback() == &get_program_text);
    program_texts.set("warning.ok", u"Fine");
    // Once installed, the callback's answer replaces the built-in text even for a key it does not
    // know, so the key itself appears.
    BOOST_TEST(kv_text(26) == UnicodeString(u"warning.error"));
    BOOST_TEST(kv_text(18) == UnicodeString(u"Fine"));
    BOOST_TEST(kv_translate("warning.ok", u"fallback") == UnicodeString(u"Fine"));
    // The callback and program_texts are shared by the whole program, and tests that run later
    // would see them if they were left set.
    set_kv_text_callback(nullptr);
    program_texts.clear();
    BOOST_TEST(kv_text(18) == UnicodeString(u"OK"));
}

BOOST_AUTO_TEST_SUITE_END()
