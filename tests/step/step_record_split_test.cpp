// The reading thread's split of the input into records: blanks and comments dropped, strings
// kept raw behind their marker and length. It takes runs of plain bytes and strings without
// escapes many bytes at a time while they lie in the buffer, and byte by byte where a piece
// of the input ends; either way a record must come out the same. Pieces of one byte leave it
// nothing to take at once, and every other piece size moves the ends across the records.
#include "step_test_support.h"

#include "step/ifc_buffered_file.h"
#include "step/step_record_text.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace bdata = boost::unit_test::data;

namespace {

// A string as the split keeps it: the marker, its byte count and its raw bytes.
std::string kept(const std::string& raw, char marker = step_raw_string_marker) {
    const auto length = static_cast<uint32_t>(raw.size());
    return marker + std::string(reinterpret_cast<const char*>(&length), sizeof length) + raw;
}

// The records read, one a line, with their results; bytes outside printable ASCII as \xNN.
std::string listing(const std::vector<std::pair<int, std::string>>& records) {
    std::string out;
    for (const auto& [result, text] : records) {
        out += std::to_string(result) + ":";
        for (unsigned char c : text) {
            if (c >= ' ' && c < 0x7F && c != '\\') {
                out += static_cast<char>(c);
            } else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            }
        }
        out += '\n';
    }
    return out;
}

struct Split_Row {
    const char* name;
    std::string input;
    std::vector<std::pair<int, std::string>> records;
};
std::ostream& operator<<(std::ostream& os, const Split_Row& r) {
    return os << r.name;
}

constexpr int entity = step_record_entity;
constexpr int other = step_record_other;

std::string repeated(const std::string& part, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += part;
    return text;
}

const Split_Row split_rows[] = {
    {"blanks between the parameters",
     "#1 = IFCX((1, 2, 3),\t'a b' ,  $ ) ;\r\n#22=IFCY  (.T.);\n",
     {{entity, "1=IFCX((1,2,3)," + kept("a b") + ",$);"}, {entity, "22=IFCY(.T.);"}}},
    {"doubled quotes, a semicolon and a slash inside strings",
     "#1=IFCX('it''s;here','''','a/*b*/c','',';');",
     {{entity, "1=IFCX(" + kept("it''s;here") + "," + kept("''") + "," + kept("a/*b*/c") + "," + kept("") +
                   "," + kept(";") + ");"}}},
    {"escapes, whose quotes do not end the string",
     "#1=IFCX('\\S\\'','\\X2\\00E9\\X0\\;','\\\\',' \\PB\\\\S\\1');",
     {{entity, "1=IFCX(" + kept("\\S\\'") + "," + kept("\\X2\\00E9\\X0\\;") + "," + kept("\\\\") + "," +
                   kept(" \\PB\\\\S\\1") + ");"}}},
    {"a broken escape keeps the bytes up to the next quote",
     "#1=IFCX('\\X2\\00G9\\X0\\',$);",
     {{entity, "1=IFCX(" + kept("\\X2\\00G9\\X0\\", step_broken_string_marker) + ",$);"}}},
    {"comments before, inside and between records, slashes outside them",
     "/* head; 'x */ #1=IFCX(1/2,/* ; ' */ 3)/*;*/;/**/\n#2=IFCY(/);",
     {{entity, "1=IFCX(1/2,3);"}, {entity, "2=IFCY(/);"}}},
    {"a long comment of stars that do not end it, ended by stars",
     "/* a ** b *x* *" + std::string(3000, ' ') + "/ * ***/#1=IFCX(1/*/*/);",
     {{entity, "1=IFCX(1);"}}},
    {"bytes from 0x80 on and controls are dropped outside strings and kept inside",
     "#1=IFCX(\xC3\xA9\x01\x7F,'\xC3\xA9\t\x7F\x01\nz');",
     {{entity, "1=IFCX(\x7F," + kept("\xC3\xA9\t\x7F\x01\nz") + ");"}}},
    {"records that are not entities, and one the input ends inside",
     "ENDSEC;\n DATA ;\n#5=IFCX('open",
     {{other, "ENDSEC;"}, {other, "DATA;"}, {entity, "5=IFCX(" + kept("open")}}},
    {"a long list with a blank after every comma",
     "#7=IFCPOINTS((" + repeated("12, 345, 6.7E-3, ", 60) + "0));",
     {{entity, "7=IFCPOINTS((" + repeated("12,345,6.7E-3,", 60) + "0));"}}},
    // Blanks before a record are passed sixteen at a time: each kind of byte that ends them, and
    // the two from 0x80 on that do not, at every place of the sixteen.
    {"long runs of blanks before records, and the bytes that end them",
     repeated(" \t\r\n", 10) + std::string(21, '\0') + "#1=IFCX(1);" + repeated("\xA0\xB7 \x1F", 12) +
         "\x7F#2=IFCY();" + repeated("\n ", 20) + "\x80#3=IFCZ();" + repeated(" \xA0", 21) +
         "\xA1#4=IFCW();" + std::string(33, ' ') + "/* c */" + std::string(50, '\t') + "#5=IFCV();" +
         std::string(47, ' '),
     {{entity, "1=IFCX(1);"},
      {other, "\x7F#2=IFCY();"},
      {other, "#3=IFCZ();"},
      {other, "#4=IFCW();"},
      {entity, "5=IFCV();"}}},
    {"long runs of blanks, controls and bytes from 0x80 on inside a record",
     "#1=IFCX(" + repeated(" \t\r\n", 40) + "1," + std::string(35, '\x01') + "'a'" + repeated("\n ", 30) + ",\xC3\xA9" +
         std::string(48, ' ') + "2" + repeated("\xA0 ", 16) + ");",
     {{entity, "1=IFCX(1," + kept("a") + ",2);"}}},
    {"many strings in one long record",
     "#8=IFCNAMES((" + repeated("'name one', 'it''s',\n", 50) + "$));",
     {{entity, "8=IFCNAMES((" + repeated(kept("name one") + "," + kept("it''s") + ",", 50) + "$));"}}},
};

struct Split_Fixture {
    Split_Fixture() {
        std::random_device rd;
        folder = std::filesystem::temp_directory_path() / ("tessaline-split-" + std::to_string(rd()));
        std::filesystem::create_directories(folder);
    }
    ~Split_Fixture() { std::filesystem::remove_all(folder); }

    UnicodeString write(const std::string& bytes) const {
        const std::filesystem::path path = folder / "split.ifc";
        std::ofstream(path, std::ios::binary) << bytes;
        return UnicodeString::from_utf8(path.string());
    }

    // The records of the input, read in pieces of that size (0: from a block in memory).
    std::string records(const std::string& input, std::size_t piece, std::size_t record_bound = 0,
                                std::size_t string_bound = 0) const {
        Ifc_File file;
        Ifc_Buffered_File reader;
        if (record_bound) reader.set_bounds(record_bound, string_bound);
        bool opened;
        if (piece == 0) {
            opened = reader.open(file, input.data(), input.size());
        } else {
            file.path = write(input);
            reader.set_piece_size(piece);
            opened = reader.open(file);
        }
        BOOST_TEST_REQUIRE(opened);
        std::vector<std::pair<int, std::string>> out;
        std::string text;
        for (int r; (r = reader.read_record(text)) != step_record_end;) {
            out.push_back({r, text});
            if (r != entity && r != other) break;
        }
        return listing(out);
    }

    // The records of the input read as a range of a file that holds other bytes before and after
    // it, in pieces of that size into a buffer of the caller's.
    std::string range_records(const std::string& input, std::size_t piece) const {
        const std::string before = "#1=IFCBEFORE('x');\n", after = ";#99=IFCAFTER($);\n";
        const int fd = ::open(write(before + input + after).to_utf8().c_str(), O_RDONLY | O_CLOEXEC);
        BOOST_TEST_REQUIRE(fd >= 0);
        std::vector<uint8_t> buffer(piece);
        Ifc_Buffered_File reader;
        BOOST_TEST_REQUIRE(reader.open_range(u"range.ifc", fd, before.size(), input.size(), buffer.data(), piece));
        BOOST_TEST(reader.range_end() == before.size() + input.size());
        std::vector<std::pair<int, std::string>> out;
        std::string text;
        for (int r; (r = reader.read_record(text)) != step_record_end;) {
            out.push_back({r, text});
            if (r != entity && r != other) break;
        }
        reader.close();
        ::close(fd);
        return listing(out);
    }

    std::filesystem::path folder;
};

// Piece sizes around the sixteen bytes taken at once, and the byte after a string's quote.
const std::size_t piece_sizes[] = {0, 1, 2, 3, 5, 15, 16, 17, 31, 32, 33, 47, 64, 100, 513, 4096};

} // namespace

BOOST_FIXTURE_TEST_SUITE(step_record_split, Split_Fixture)

BOOST_DATA_TEST_CASE(records_come_out_alike_in_pieces_of_any_size, bdata::make(split_rows), row) {
    for (std::size_t piece : piece_sizes)
        BOOST_TEST(records(row.input, piece) == listing(row.records), "piece size " << piece);
}

// A range of a file (a chunk of a data section that its thread reads itself) ends where the range
// ends, not where the file does, whatever the pieces it is read in.
BOOST_DATA_TEST_CASE(a_range_of_a_file_reads_as_the_same_bytes_alone, bdata::make(split_rows), row) {
    for (std::size_t piece : piece_sizes)
        if (piece != 0) BOOST_TEST(range_records(row.input, piece) == listing(row.records), "piece size " << piece);
}

// Every cut of one input with each kind of byte the split looks at, the bytes of one record
// laid so that each of them falls at every place of the sixteen taken at once.
BOOST_AUTO_TEST_CASE(every_cut_of_the_input_reads_as_the_byte_by_byte_read) {
    std::string input;
    for (int shift = 0; shift < 16; ++shift)
        input += "#" + std::to_string(shift + 1) + "=" + std::string(static_cast<std::size_t>(shift), 'A') +
                 "( 1,'a''b', /*c;*/ '\\S\\'' ,\xE9 '',\r\n2/3, 'x\\X2\\00E9\\X0\\y');\n";
    const std::string byte_by_byte = records(input, 1);
    BOOST_TEST(std::count(byte_by_byte.begin(), byte_by_byte.end(), '\n') == 16);
    BOOST_TEST(byte_by_byte.substr(0, byte_by_byte.find('\n') + 1) ==
               listing({{entity, "1=(1," + kept("a''b") + "," + kept("\\S\\'") + "," + kept("") + ",2/3," +
                                     kept("x\\X2\\00E9\\X0\\y") + ");"}}));
    for (std::size_t piece = 2; piece <= 80; ++piece)
        BOOST_TEST(records(input, piece) == byte_by_byte, "piece size " << piece);
    BOOST_TEST(records(input, 0) == byte_by_byte);
}

// A record that grows past its bound by its strings stops as it does byte by byte: where the
// bound is, with the same text, the same result and nothing read past it.
BOOST_AUTO_TEST_CASE(bounds_stop_a_record_as_they_do_byte_by_byte) {
    const std::string strings = "#1=IFCNAMES((" + repeated("'" + std::string(90, 'n') + "' ,", 40) + "$));#2=IFCX($);";
    const std::string long_string = "#1=IFCX('" + std::string(300, 's') + "');#2=IFCX($);";
    const std::string blanks = "#1=IFCX((" + repeated("1, ", 600) + "2));#2=IFCX($);";
    for (const std::string* input : {&strings, &long_string, &blanks}) {
        const std::string byte_by_byte = records(*input, 1, 1000, 200);
        // One record, stopped by its bound: nothing after it was read.
        BOOST_TEST(std::count(byte_by_byte.begin(), byte_by_byte.end(), '\n') == 1);
        BOOST_TEST((byte_by_byte.starts_with(std::to_string(step_record_too_long) + ":") ||
                    byte_by_byte.starts_with(std::to_string(step_record_string_too_long) + ":")));
        for (std::size_t piece : piece_sizes)
            if (piece != 1)
                BOOST_TEST(records(*input, piece, 1000, 200) == byte_by_byte, "piece size " << piece);
    }
}

BOOST_AUTO_TEST_SUITE_END()
