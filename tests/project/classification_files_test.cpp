// The classification definition files: safe names inside the classification folder, a ".cls_def"
// written and read back, what a damaged one keeps, and the items of a standard ".cls_xml".
#include "project/classification_files.h"
#include "project/detail/small_xml.h"

#include "core/ifc_config.h"
#include "core/strings_pool.h"
#include "platform/unicode_string.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <ostream>
#include <random>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bdata = boost::unit_test::data;

namespace {

struct Folder_Settings {
    Folder_Settings()
        : folder(std::filesystem::temp_directory_path() /
                 ("tessaline_classif_" + std::to_string(std::random_device{}()))),
          removal{folder}, config(UnicodeString::from_utf8((folder / "main.cfg").string())) {
        std::filesystem::create_directories(folder);
        config.classif_dir = UnicodeString::from_utf8(folder.string());
        saved = main_config;
        main_config = &config;
    }
    ~Folder_Settings() { main_config = saved; }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(folder / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::path folder;
    // The settings save their file into the folder as they go: it is removed after them.
    struct Removal {
        const std::filesystem::path& folder;
        ~Removal() {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } removal;
    Ifc_Config config;
    Ifc_Config* saved = nullptr;
};

// A classification with a caption of its own.
struct Classification {
    explicit Classification(const char16_t* text) { c.caption = pool.add(text); }
    KV::Strings_Pool pool;
    Ifc_Classification c;
};

struct Name_Row {
    const char16_t* caption;
    const char* file_name;
};
std::ostream& operator<<(std::ostream& out, const Name_Row& row) {
    return out << detail::utf16_to_utf8(row.caption);
}

const Name_Row name_rows[] = {
    {u"Uniclass - 2.0 - 2020-01-01", "Uniclass - 2.0 - 2020-01-01"},
    {u"../../etc/passwd", "_._etc_passwd"},
    {u"..", ""},
    {u".hidden", "hidden"},
    {u"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
    {u"tab\there", "tab_here"},
    {u"  spaced. ", "spaced"},
    {u"", ""},
    {u"Klasyfikacja łączna", "Klasyfikacja łączna"},
};

} // namespace

BOOST_AUTO_TEST_SUITE(classification_files)

BOOST_DATA_TEST_CASE(captions_become_safe_names_inside_the_folder, bdata::make(name_rows), row) {
    const std::string name = safe_classification_file_name(row.caption);
    BOOST_TEST(name == row.file_name);
    BOOST_TEST(name.find('/') == std::string::npos);
    BOOST_TEST(name.find("..") == std::string::npos);
    BOOST_TEST((name.empty() || name[0] != '.'));
}

BOOST_AUTO_TEST_CASE(a_long_caption_is_cut_at_a_whole_character) {
    std::u16string caption(150, u'ł');
    const std::string name = safe_classification_file_name(caption);
    BOOST_TEST(name.size() <= 200u);
    BOOST_TEST(name.size() % 2 == 0u);
    BOOST_TEST((detail::utf8_to_utf16(name) == std::u16string(name.size() / 2, u'ł')));
}

BOOST_AUTO_TEST_CASE(an_empty_folder_setting_means_the_programs_own_folder) {
    Folder_Settings settings;
    settings.config.classif_dir = UnicodeString();
    Classification c(u"NL-SfB - 2005 - x");
    const std::string base = classification_file_base(c.c);
    BOOST_TEST(
        base ==
        (std::filesystem::path(default_classification_folder().to_utf8()) / "NL-SfB - 2005 - x").string());
    BOOST_TEST(base.rfind("/NL-SfB", 0) != 0u);
}

BOOST_AUTO_TEST_CASE(a_definition_is_written_as_utf16_and_read_back) {
    Folder_Settings settings;
    struct Case {
        uint8_t type;
        char16_t delimiter;
        std::vector<std::pair<uint8_t, uint8_t>> levels;
    };
    const Case cases[] = {{1, u'.', {}}, {2, 0, {{1, 2}, {3, 2}, {5, 4}}}, {1, u'ż', {}}, {0, 0, {}}};
    for (const Case& k : cases) {
        BOOST_TEST_CONTEXT("type " << int(k.type)) {
            Classification c(u"Uniclass - 2.0 - 2020-01-01");
            c.c.level_definition = {k.type, k.delimiter, k.levels};
            BOOST_TEST_REQUIRE(write_cls_def(c.c));
            const std::string bytes = settings.read("Uniclass - 2.0 - 2020-01-01.cls_def");
            BOOST_TEST_REQUIRE(bytes.size() > 4u);
            BOOST_TEST((bytes.substr(0, 2) == std::string("\xFF\xFE", 2)));
            const std::u16string text(reinterpret_cast<const char16_t*>(bytes.data() + 2),
                                      (bytes.size() - 2) / 2);
            BOOST_TEST(text.find(u"encoding=\"UTF-16\"") != std::u16string::npos);
            BOOST_TEST(text.find(u"<classif_tree_type") != std::u16string::npos);
            BOOST_TEST((text.find(u"<attr") != std::u16string::npos) == !k.levels.empty());

            Classification back(u"Uniclass - 2.0 - 2020-01-01");
            read_classification_definitions(back.c);
            BOOST_TEST(back.c.level_definition.type == k.type);
            BOOST_TEST(int(back.c.level_definition.delimiter) == int(k.delimiter));
            BOOST_TEST((back.c.level_definition.attributes == k.levels));
        }
    }
    BOOST_TEST(!std::filesystem::exists(settings.folder / "Uniclass - 2.0 - 2020-01-01.cls_def.tmp"));
}

BOOST_AUTO_TEST_CASE(writing_replaces_only_its_own_file) {
    Folder_Settings settings;
    settings.write("other.cls_def", "keep me");
    settings.write("notes.txt", "keep me too");
    Classification c(u"../other");
    c.c.level_definition.type = 1;
    c.c.level_definition.delimiter = u'-';
    BOOST_TEST_REQUIRE(write_cls_def(c.c));
    BOOST_TEST(settings.read("other.cls_def") == "keep me");
    BOOST_TEST(settings.read("notes.txt") == "keep me too");
    BOOST_TEST(std::filesystem::exists(settings.folder / "_other.cls_def"));
    BOOST_TEST(!std::filesystem::exists(settings.folder.parent_path() / "other.cls_def"));
}

// The definition went through a file of a fixed name beside it: a link planted at that name (or a
// file there) was written through to the file it named. Links at either name are replaced, and
// nothing they name is touched.
BOOST_AUTO_TEST_CASE(writing_a_definition_never_writes_through_a_link_beside_it) {
    Folder_Settings settings;
    settings.write("outside.txt", "the user's file");
    const std::filesystem::path outside = settings.folder / "outside.txt";
    for (const char* linked : {"Links.cls_def.tmp", "Links.cls_def"}) {
        BOOST_TEST_CONTEXT(linked) {
            std::error_code ignored;
            std::filesystem::remove(settings.folder / "Links.cls_def", ignored);
            std::filesystem::remove(settings.folder / "Links.cls_def.tmp", ignored);
            std::filesystem::create_symlink(outside, settings.folder / linked);
            Classification c(u"Links");
            c.c.level_definition.type = 2;
            BOOST_TEST_REQUIRE(write_cls_def(c.c));
            BOOST_TEST(settings.read("outside.txt") == "the user's file");
            BOOST_TEST(!std::filesystem::is_symlink(settings.folder / "Links.cls_def"));
            Classification back(u"Links");
            read_classification_definitions(back.c);
            BOOST_TEST(back.c.level_definition.type == 2);
        }
    }
}

BOOST_AUTO_TEST_CASE(a_damaged_definition_keeps_what_was_read_before_it) {
    Folder_Settings settings;
    struct Case {
        const char* text;
        uint8_t type;
        std::size_t levels;
    };
    const Case cases[] = {
        {"<other type='2'/>", 0, 0},
        {"<classif_tree_type type='2' delimiter=''><attr start='1' len='2'/><attr start='x' len='2'/>"
         "</classif_tree_type>",
         2, 1},
        {"<classif_tree_type type='2'><attr start='1' len='2'>", 0, 0},
        {"<classif_tree_type type='two'/>", 0, 0},
        {"<classif_tree_type type='258' delimiter='/'><attr start='300' len='1'/></classif_tree_type>", 2, 1},
    };
    for (const Case& k : cases) {
        BOOST_TEST_CONTEXT(k.text) {
            settings.write("C.cls_def", k.text);
            Classification c(u"C");
            read_classification_definitions(c.c);
            BOOST_TEST(c.c.level_definition.type == k.type);
            BOOST_TEST(c.c.level_definition.attributes.size() == k.levels);
        }
    }
    // Numbers beyond a byte keep their low 8 bits.
    Classification c(u"C");
    read_classification_definitions(c.c);
    BOOST_TEST(c.c.level_definition.attributes.at(0).first == 44);
    BOOST_TEST((c.c.level_definition.delimiter == u'/'));
}

const char* standard_file = R"(<?xml version="1.0" encoding="UTF-8"?>
<BuildingInformation><Classification><System>
  <Name>Uniclass</Name><EditionVersion>2.0</EditionVersion>
  <EditionDate><Day>1</Day><Month>1</Month><Year>2020</Year></EditionDate>
  <Items>
    <Item><ID>Ss</ID><Name>Systems</Name><Children>
      <Item><ID>Ss_20</ID><Name>Structural &amp; framing</Name><Children>
        <Item><ID>Ss_20_10</ID><Name>Framing</Name></Item>
      </Children></Item>
    </Children></Item>
    <Item><ID>Pr</ID><Name>Produkty łączone</Name></Item>
  </Items>
</System></Classification></BuildingInformation>
)";

BOOST_AUTO_TEST_CASE(a_standard_file_gives_its_items_with_their_parents) {
    Folder_Settings settings;
    settings.write("Uniclass - 2.0 - 2020-01-01.cls_xml", standard_file);
    Classification c(u"Uniclass - 2.0 - 2020-01-01");
    read_classification_definitions(c.c);
    const Classification_Items& items = c.c.definition_items;
    BOOST_TEST(items.size() == 4u);
    BOOST_TEST_REQUIRE(items.count(u"Ss_20_10") == 1u);
    BOOST_TEST((items.at(u"Ss_20_10").parent == u"Ss_20"));
    BOOST_TEST((items.at(u"Ss_20").name == u"Structural & framing"));
    BOOST_TEST((items.at(u"Ss").parent.empty()));
    BOOST_TEST((items.at(u"Pr").name == u"Produkty łączone"));

    const auto root = detail::parse_xml(standard_file);
    BOOST_TEST_REQUIRE(cls_xml_system(*root) != nullptr);
    BOOST_TEST((cls_xml_system_caption(*cls_xml_system(*root)) == u"Uniclass - 2.0 - 2020-01-01"));
}

// The files beside a classification are named by a model's classification: as a FIFO their read
// waited for a writer that never came, as a link to a device it went on until memory ran out, and
// a file of any length was read whole. Only a regular file of at most xml_file_max_bytes is read;
// each of these gives no items and no definition.
BOOST_AUTO_TEST_CASE(only_a_regular_file_of_bounded_size_is_read_beside_a_classification) {
    Folder_Settings settings;
    const std::string name = "Uniclass - 2.0 - 2020-01-01";
    const std::filesystem::path xml = settings.folder / (name + ".cls_xml"),
                                def = settings.folder / (name + ".cls_def");
    const auto read_within_minutes = [&](Classification& c) {
        auto reading = std::async(std::launch::async, [&] { read_classification_definitions(c.c); });
        const bool returned = reading.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
        if (!returned)
            for (const auto& fifo : {xml, def}) {
                // Their writers at last, so that the read ends and the test with it.
                const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer >= 0) ::close(writer);
            }
        reading.wait();
        return returned;
    };
    {
        // Past the bound, and whole XML: a standard file's items after a long comment.
        std::string text = standard_file;
        const std::size_t at = text.find("?>") + 2;
        text.insert(at, "<!--" + std::string(detail::xml_file_max_bytes, ' ') + "-->");
        settings.write(name + ".cls_xml", text);
        Classification c(u"Uniclass - 2.0 - 2020-01-01");
        BOOST_TEST(read_within_minutes(c));
        BOOST_TEST(c.c.definition_items.empty());
        std::filesystem::remove(xml);
    }
    {
        BOOST_TEST_REQUIRE(::mkfifo(xml.c_str(), 0600) == 0);
        BOOST_TEST_REQUIRE(::mkfifo(def.c_str(), 0600) == 0);
        Classification c(u"Uniclass - 2.0 - 2020-01-01");
        BOOST_TEST(read_within_minutes(c), "a FIFO was waited on");
        BOOST_TEST(c.c.definition_items.empty());
        std::filesystem::remove(xml);
        std::filesystem::remove(def);
    }
    {
        std::filesystem::create_symlink("/dev/zero", xml);
        std::filesystem::create_symlink("/dev/zero", def);
        Classification c(u"Uniclass - 2.0 - 2020-01-01");
        BOOST_TEST(read_within_minutes(c));
        BOOST_TEST(c.c.definition_items.empty());
        BOOST_TEST(c.c.level_definition.attributes.empty());
    }
}

BOOST_AUTO_TEST_CASE(a_standard_file_with_a_bad_date_or_bad_xml_gives_no_items) {
    Folder_Settings settings;
    std::string bad_date = standard_file;
    bad_date.replace(bad_date.find("<Day>1</Day>"), 12, "<Day>x</Day>");
    for (const std::string& text : {bad_date, std::string("<BuildingInformation><Classification>")}) {
        settings.write("U.cls_xml", text);
        Classification c(u"U");
        read_classification_definitions(c.c);
        BOOST_TEST(c.c.definition_items.empty());
    }
}

// A standard file in each encoding it may come in: the declaration's (ISO 8859, Windows code
// pages, Shift_JIS), UTF-8 and UTF-16 with and without a byte-order
// mark; any other encoding, and bytes that have no character in theirs, are refused by name.
struct Encoding_Row {
    const char* label;
    std::string bytes;         // the whole file
    std::u16string item_name;  // the Name of the item "X"; empty when the file is refused
    const char* refused_name;  // the encoding the refusal names
};
std::ostream& operator<<(std::ostream& out, const Encoding_Row& row) {
    return out << row.label;
}

// A standard file whose one item "X" is named name (bytes as the encoding writes them).
std::string encoded_file(const std::string& declaration, const std::string& name) {
    return declaration +
           "<BuildingInformation><Classification><System><Name>U</Name><EditionVersion>1</EditionVersion>"
           "<EditionDate><Day>1</Day><Month>2</Month><Year>2021</Year></EditionDate><Items><Item><ID>X</ID>"
           "<Name>" + name + "</Name></Item></Items></System></Classification></BuildingInformation>";
}

std::string declared(const char* encoding) {
    return std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>";
}

// UTF-16 bytes of 8-bit ASCII text with a non-ASCII name spliced in; with or without the mark.
std::string utf16_file(const std::u16string& name, bool little, bool mark) {
    std::u16string text;
    for (char c : encoded_file("<?xml version=\"1.0\" encoding=\"UTF-16\"?>", "@"))
        if (c == '@')
            text += name;
        else
            text.push_back(static_cast<char16_t>(c));
    std::string out;
    if (mark) out = little ? std::string("\xFF\xFE") : std::string("\xFE\xFF");
    for (char16_t c : text) {
        const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
        out += little ? std::string{lo, hi} : std::string{hi, lo};
    }
    return out;
}

const Encoding_Row encoding_rows[] = {
    {"UTF-8 without a declaration", encoded_file("", "\xC5\x9A" "ciany"), u"Ściany", nullptr},
    {"UTF-8 declared", encoded_file(declared("utf-8"), "\xC5\x9A" "ciany"), u"Ściany", nullptr},
    {"UTF-16LE with a mark", utf16_file(u"Стены", true, true), u"Стены", nullptr},
    {"UTF-16BE with a mark", utf16_file(u"Стены", false, true), u"Стены", nullptr},
    {"UTF-16LE without a mark", utf16_file(u"Τοίχος", true, false), u"Τοίχος", nullptr},
    {"UTF-16BE without a mark", utf16_file(u"Τοίχος", false, false), u"Τοίχος", nullptr},
    {"Windows-1250", encoded_file(declared("windows-1250"), "\x8C" "ciany"), u"Ściany", nullptr},
    {"ISO-8859-2", encoded_file(declared("ISO-8859-2"), "\xA6" "ciany"), u"Ściany", nullptr},
    {"Windows-1251 as cp1251", encoded_file(declared("cp1251"), "\xD1\xF2\xE5\xED\xFB"), u"Стены", nullptr},
    {"ISO-8859-5", encoded_file(declared("iso-8859-5"), "\xC1\xE2\xD5\xDD\xEB"), u"Стены", nullptr},
    {"ISO-8859-7 in single quotes", encoded_file("<?xml version='1.0' encoding='ISO_8859-7'?>", "\xD4\xEF\xDF\xF7\xEF\xF2"),
     u"Τοίχος", nullptr},
    {"ISO-8859-15", encoded_file(declared("ISO-8859-15"), "\xA4uro"), u"€uro", nullptr},
    {"Latin1", encoded_file(declared("latin1"), "Fa\xE7" "ade"), u"Façade", nullptr},
    {"Windows-1252", encoded_file(declared("Windows-1252"), "Fa\xE7" "ade"), u"Façade", nullptr},
    {"Shift_JIS of one-byte characters", encoded_file(declared("Shift_JIS"), "\xB6\xCD\xDE"), u"ｶﾍﾞ", nullptr},
    {"Shift_JIS of two-byte characters", encoded_file(declared("Shift_JIS"), "\x95\xC7"), u"\u58C1", nullptr},
    {"Shift_JIS of a lead byte without its trail", encoded_file(declared("Shift_JIS"), "\x95"), u"", "Shift_JIS"},
    {"a byte Windows-1252 has no character for", encoded_file(declared("windows-1252"), "\x81"), u"",
     "windows-1252"},
    {"KOI8-R", encoded_file(declared("KOI8-R"), "\xF3\xD4\xC5\xCE\xD9"), u"", "KOI8-R"},
    {"EUC-KR", encoded_file(declared("EUC-KR"), "\xBA\xAE"), u"", "EUC-KR"},
    {"ISO-8859-12, which never was", encoded_file(declared("ISO-8859-12"), "x"), u"", "ISO-8859-12"},
    {"UTF-16 declared in 8-bit characters", encoded_file(declared("UTF-16"), "x"), u"", "UTF-16"},
    {"a code page number past 32 bits (2^32 + 1252)", encoded_file(declared("cp4294968548"), "x"), u"",
     "cp4294968548"},
    {"a code page number of 40 digits", encoded_file(declared("X-CP8999999999999999999999999999999999999985"), "x"),
     u"", "X-CP8999999999999999999999999999999999999985"},
};

BOOST_DATA_TEST_CASE(standard_files_are_read_in_their_encodings_and_others_refused_by_name,
                     bdata::make(encoding_rows), row) {
    Folder_Settings settings;
    settings.write("U - 1 - 2021-02-01.cls_xml", row.bytes);
    const std::string path = (settings.folder / "U - 1 - 2021-02-01.cls_xml").string();
    Classification_Items items;
    const bool read = read_cls_xml(path, items);
    if (row.refused_name == nullptr) {
        BOOST_TEST(read);
        BOOST_TEST_REQUIRE(items.count(u"X") == 1u);
        BOOST_TEST((items.at(u"X").name == row.item_name));
        return;
    }
    BOOST_TEST(!read);
    BOOST_TEST(items.empty());
    std::string refused;
    try {
        detail::parse_xml(row.bytes);
    } catch (const detail::Xml_Encoding_Error& e) {
        refused = e.encoding;
        BOOST_TEST(std::string(e.what()).find(row.refused_name) != std::string::npos, e.what());
    } catch (const detail::Small_Xml_Error& e) {
        BOOST_TEST(false, "refused as malformed, not by its encoding: " << e.what());
    }
    BOOST_TEST(refused == row.refused_name);
}

// The name of the document's one item, or the error that refused it.
std::string item_name_or_error(const std::string& bytes, std::size_t piece_bytes) {
    try {
        const auto root = detail::parse_xml_in_pieces(bytes, piece_bytes);
        const detail::Xml_Element* system = cls_xml_system(*root);
        Classification_Items items;
        if (system != nullptr) read_cls_xml_items(*system, items);
        return items.count(u"X") == 1 ? detail::utf16_to_utf8(items.at(u"X").name) : "no item";
    } catch (const detail::Small_Xml_Error& e) {
        return std::string("error: ") + e.what();
    }
}

// The input is decoded a piece at a time: wherever a piece ends (inside a character of two to four
// bytes, between a lead byte and its trail, inside a UTF-16 unit), the names and the refusals are
// those of the input decoded in one piece, and a refused byte is named at its offset in the file.
BOOST_DATA_TEST_CASE(standard_files_read_the_same_in_pieces_of_any_size, bdata::make(encoding_rows), row) {
    const std::string whole = item_name_or_error(row.bytes, row.bytes.size() + 8);
    if (row.refused_name == nullptr) BOOST_TEST(whole == detail::utf16_to_utf8(row.item_name));
    for (std::size_t piece = 8; piece <= 40; ++piece)
        BOOST_TEST(item_name_or_error(row.bytes, piece) == whole, piece);
}

BOOST_AUTO_TEST_CASE(names_of_characters_of_every_length_read_the_same_in_pieces) {
    const std::string name = "\xC5\x9A"
                             "c\xE2\x82\xAC"
                             "x\xF0\x9F\x98\x80\xC0\xAF\x80"
                             "&amp;<![CDATA[&]]>";
    // An overlong pair and a lone continuation byte are a replacement character each.
    const std::u16string expected = u"Śc€x\U0001F600\uFFFD\uFFFD&&";
    const std::u16string name16 = u"Śc€x\U0001F600\uFFFD\uFFFD&amp;<![CDATA[&]]>";
    for (const std::string& bytes : {encoded_file("", name), encoded_file("\xEF\xBB\xBF", name),
                                     utf16_file(name16, true, true), utf16_file(name16, false, false)})
        for (std::size_t piece = 8; piece <= 40; ++piece)
            BOOST_TEST(item_name_or_error(bytes, piece) == detail::utf16_to_utf8(expected), piece);
}

// A whole copy of the input in UTF-16 took twice an 8-bit file's bytes beside them (128 MB more for
// a file at the 64 MiB bound): a parse holds one piece of it at a time.
BOOST_AUTO_TEST_CASE(a_parse_holds_one_piece_of_the_decoded_input_at_a_time) {
    std::string items;
    for (int i = 0; items.size() < 1'000'000; ++i)
        items += "<Item><ID>I" + std::to_string(i) +
                 "</ID><Name>\xC5\x9A"
                 "ciany " +
                 std::to_string(i) + "</Name></Item>";
    std::string bytes = encoded_file(declared("UTF-8"), "n");
    bytes.insert(bytes.find("<Items>") + 7, items);
    detail::Xml_Parse_Counts counts;
    const auto root = detail::parse_xml(bytes, detail::xml_max_elements, &counts);
    BOOST_TEST_REQUIRE(cls_xml_system(*root) != nullptr);
    Classification_Items read;
    read_cls_xml_items(*cls_xml_system(*root), read);
    BOOST_TEST(read.size() > 10'000u);
    BOOST_TEST((read.at(u"I7").name == u"Ściany 7"));
    BOOST_TEST(counts.units_held_most > 0u);
    BOOST_TEST(counts.units_held_most <= detail::xml_piece_bytes + 16);
}

struct Xml_Row {
    const char* label;
    std::string bytes;
    bool good;
};
std::ostream& operator<<(std::ostream& out, const Xml_Row& row) {
    return out << row.label;
}

const Xml_Row xml_rows[] = {
    {"plain", "<a x='1'><b>t</b></a>", true},
    {"declaration, comment and CDATA", "<?xml version='1.0'?><!-- c --><a><![CDATA[<x>]]></a>", true},
    {"UTF-16 big-endian", std::string("\xFE\xFF\0<\0a\0/\0>", 10), true},
    {"mismatched end tag", "<a><b></a></b>", false},
    {"missing end tag", "<a><b></b>", false},
    {"unknown entity", "<a>&nbsp;</a>", false},
    {"character reference past Unicode", "<a>&#x110000;</a>", false},
    {"unquoted value", "<a x=1/>", false},
    {"content after the root", "<a/><b/>", false},
    {"nested too deep",
     std::string(300 * 3, ' ')
         .replace(0, 900,
                  [] {
                      std::string t;
                      for (int i = 0; i < 300; ++i)
                          t += "<a>";
                      return t;
                  }()),
     false},
    {"empty", "", false},
};

BOOST_DATA_TEST_CASE(malformed_xml_is_refused_with_an_error, bdata::make(xml_rows), row) {
    bool parsed = false;
    try {
        parsed = detail::parse_xml(row.bytes) != nullptr;
    } catch (const detail::Small_Xml_Error&) {
        parsed = false;
    }
    BOOST_TEST(parsed == row.good);
}

// A document of n empty elements inside a root (n + 1 elements in all).
std::string empty_elements(std::size_t n) {
    std::string text = "<r>";
    text.reserve(n * 4 + 7);
    for (std::size_t i = 0; i < n; ++i)
        text += "<a/>";
    return text + "</r>";
}

// Each element is held at some 130 bytes: a file of empty ones at the files' 64 MiB bound took
// some 2 GB. The start tags are counted before any element is made: a document of one more than
// the bound is refused holding none (it held the bound's count, 300 MB at the program's), naming
// the first element past the bound; what comments, CDATA sections and processing instructions
// hold is no element.
BOOST_AUTO_TEST_CASE(a_document_of_more_elements_than_a_classification_holds_is_refused) {
    for (const std::size_t most : {std::size_t{1}, std::size_t{2}, std::size_t{1000}}) {
        detail::Xml_Parse_Counts held;
        BOOST_TEST(detail::parse_xml(empty_elements(most - 1), most, &held) != nullptr, most);
        BOOST_TEST(held.elements_made == most);
        detail::Xml_Parse_Counts refused;
        std::string message;
        try {
            detail::parse_xml(empty_elements(most), most, &refused);
        } catch (const detail::Small_Xml_Error& e) {
            message = e.what();
        }
        BOOST_TEST(message == "more elements than a classification holds at character " +
                                  std::to_string(3 + 4 * (most - 1)));
        BOOST_TEST(refused.elements_made == 0u, most);
    }
    detail::Xml_Parse_Counts held;
    BOOST_TEST(detail::parse_xml("<?xml version='1.0'?><!DOCTYPE r><r><!-- <a/><a> --><![CDATA[<a/>]]>"
                                 "<?p <a/>?></r>",
                                 1, &held) != nullptr);
    BOOST_TEST(held.elements_made == 1u);
    // The program's own bound: a standard file whose item holds that many empty elements (8 MB)
    // is refused saying why, and gives no items.
    std::string text = standard_file;
    const std::string item = "<Item><ID>Pr</ID>";
    text.insert(text.find(item) + item.size(), empty_elements(detail::xml_max_elements));
    Folder_Settings settings;
    settings.write("Uniclass - 2.0 - 2020-01-01.cls_xml", text);
    std::string refusal;
    try {
        detail::load_xml_file((settings.folder / "Uniclass - 2.0 - 2020-01-01.cls_xml").string());
    } catch (const detail::Small_Xml_Error& e) {
        refusal = e.what();
    }
    BOOST_TEST(refusal.find("more elements than a classification holds") != std::string::npos, refusal);
    Classification c(u"Uniclass - 2.0 - 2020-01-01");
    read_classification_definitions(c.c);
    BOOST_TEST(c.c.definition_items.empty());
}

BOOST_AUTO_TEST_CASE(texts_and_entities_read_back_as_written) {
    const auto root = detail::parse_xml("<a k='&lt;&amp;&#x142;&#322;'>x &gt; y</a>");
    BOOST_TEST((*root->attribute(u"k") == u"<&łł"));
    BOOST_TEST((root->text == u"x > y"));
}

BOOST_AUTO_TEST_SUITE_END()
