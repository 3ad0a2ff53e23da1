// The read of a data section in memory in chunks: chunks cut at guessed record starts, each split and
// parsed by a thread, the ids given again by file number afterwards. Whatever the chunks and the
// threads, a read must leave what the read in order leaves: the same result, the same message, the
// same records with the same ids, numbers, types and parameters. A guessed start inside a string
// or a comment must be found out and read in order.
#include "step_test_support.h"

#include "step/step_reader_state.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

struct Chunks_Fixture : Step_Read_Fixture {
    Chunks_Fixture() {
        std::random_device rd;
        disk_file = std::filesystem::temp_directory_path() / ("tessaline-chunks-" + std::to_string(rd()) + ".ifc");
    }
    ~Chunks_Fixture() {
        set_step_read_split(0, 0);
        std::error_code ec;
        std::filesystem::remove(disk_file, ec);
    }

    // What a read of the bytes leaves, one line a record.
    std::string read_listing(const std::string& bytes) {
        table.release();
        release_step_storage();
        return listing_of(read_memory(bytes));
    }
    std::string listing_of(int result) {
        std::string out = "result " + std::to_string(result) + "\nmessage " + step_error_text().to_utf8() + "\nwarnings";
        for (int n : warnings())
            out += " " + std::to_string(n);
        out += "\nslots " + std::to_string(table.count()) + "\n";
        for (uint32_t id = 1; id < table.count(); ++id)
            if (const Step_Entity* r = table.at(id)) {
                out += std::to_string(id) + " id " + std::to_string(r->id) + " #" + std::to_string(r->number) +
                       " type " + std::to_string(r->type_code) + " ";
                describe_params(r->params, out);
                out += '\n';
            }
        return out;
    }
    std::string in_order(const std::string& bytes) {
        set_step_read_split(0, 1);
        return read_listing(bytes);
    }
    std::string in_chunks(const std::string& bytes, std::size_t chunk, unsigned threads) {
        set_step_read_split(chunk, threads);
        return read_listing(bytes);
    }
    // The same read into a table that takes stores of distinct slots from several threads at once.
    std::string in_chunks_shared(const std::string& bytes, std::size_t chunk, unsigned threads) {
        table.shares_slots = true;
        std::string listing = in_chunks(bytes, chunk, threads);
        table.shares_slots = false;
        return listing;
    }
    // The same bytes read from a file on disk, whose chunks each thread reads from the file itself.
    std::string from_disk(const std::string& bytes, std::size_t chunk, unsigned threads) {
        {
            std::ofstream out(disk_file, std::ios::binary | std::ios::trunc);
            out << bytes;
        }
        set_step_read_split(chunk, threads);
        table.release();
        release_step_storage();
        const int result = read_path(disk_file.string());
        return listing_of(result);
    }

    std::filesystem::path disk_file;
};

std::string repeated(const std::string& chunk, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += chunk;
    return text;
}

// Records numbered from `first` on, each naming the one before it, so that ids and references
// cross the chunks.
std::string walls(int first, int count) {
    std::string text;
    for (int n = first; n < first + count; ++n)
        text += "#" + std::to_string(n) + "=IFCWALL('w" + std::to_string(n) + "',#" + std::to_string(n > 1 ? n - 1 : 1) +
                ",(1.5,2.," + std::to_string(n) + "));\n";
    return text;
}

struct Chunk_Row {
    const char* name;
    std::string file;
    bool in_chunks; // read in chunks (no start was guessed wrong, nothing failed) at every chunk size
};
std::ostream& operator<<(std::ostream& os, const Chunk_Row& r) {
    return os << r.name;
}

const Chunk_Row chunk_rows[] = {
    {"plain records referring across the chunks", step_file(walls(1, 60)), true},
    {"records written backwards and sparse numbers",
     step_file("#1000000007=IFCSLAB(#2);\n" + walls(900, 20) + walls(5, 20) + "#70000=IFCWALL(#1000000007);\n"), true},
    {"strings holding what looks like a record start",
     step_file(walls(1, 10) + repeated("#20=IFCWALL('a;#12=IFCWALL($);b');\n", 1) +
               "#21=IFCWALL('x;\n#13=IFCWALL($);\n#14=y', ';#15=', '''; #16=');\n" + walls(30, 10)),
     false},
    {"a string with lines that start with #",
     step_file(walls(1, 10) + "#20=IFCWALL('line one;\n#7=\nline;\n#8 = IFCWALL(#1);\nend');\n" + walls(30, 10)),
     false},
    {"comments between records and inside them", step_file(walls(1, 10) + "/* a comment; #99=IFCWALL($); */\n" +
                                                           "#20=IFCWALL(/* ;#98=IFCWALL($); */ #1);\n" +
                                                           walls(30, 5) + "/*;\n#97=IFCSLAB($);*/" + walls(40, 5)),
     false},
    {"a comment that ends a record's line", step_file(walls(1, 10) + "#20=IFCWALL(#1); /* ;#99=IFCWALL(#1);\n*/\n" + walls(30, 10)),
     false},
    // No record start after the first to guess: one chunk, read in order.
    {"one record", step_file("#1=IFCWALL($);\n"), false},
    {"an empty data section", step_file(""), false},
    {"a comment that holds whole records",
     step_file(walls(1, 10) + "/*;#99=IFCWALL(#1);\n#98=IFCWALL(#99);/**/\n" + walls(30, 10)), false},
    // The parse's ids are the file numbers where they fit: those from #1 without a gap are final,
    // any other numbering is given again by file number, as the read in order gives it.
    {"numbers from #1 without a gap, a reference past the last record",
     step_file(walls(1, 40) + "#41=IFCWALL(#45,(#2,#45));\n"), true},
    {"numbers from #0", step_file("#0=IFCWALL($);\n" + walls(1, 40) + "#41=IFCSLAB(#0);\n"), true},
    {"a gap in the numbers, references to missing records",
     step_file(walls(1, 20) + walls(30, 20) + "#60=IFCWALL(#75,(#200,#25));\n"), true},
    {"numbers on both sides of 65536 and the largest one",
     step_file(walls(65530, 12) + walls(1, 20) + "#4294967295=IFCWALL(#65536,#0);\n" + walls(70000, 10)), true},
    {"one huge record among small ones",
     step_file(walls(1, 5) + "#10=IFCCARTESIANPOINTLIST3D((" + repeated("(1.,2.,3.),", 3000) + "(4.,5.,6.)));\n" +
               walls(20, 5)),
     true},
    // The last chunks are taken largest first: long records at the end leave some of them empty.
    {"long lists of references at the end",
     step_file(walls(1, 60) + "#61=IFCRELAGGREGATES('r',$,$,$,#1,(" + repeated("#2,#3,#4,", 200) + "#5));\n" +
               "#62=IFCRELAGGREGATES('s',$,$,$,#1,(" + repeated("#6,", 900) + "#7));\n" + walls(63, 3)),
     true},
    {"escaped strings and blanks, tabs and CR LF", step_file(repeated("#1 = IFCWALL ( 'it''s' ,\t'\\X2\\00E9\\X0\\' ) ;\r\n", 1) +
                                                              walls(2, 30)),
     true},
    {"long runs of blanks between records and before a record's =",
     step_file(walls(1, 20) + repeated(" \t\r\n", 3000) + walls(21, 10) + "#40" + std::string(5000, ' ') +
               "\r\n=IFCWALL($);" + std::string(2000, '\n') + walls(50, 10)),
     true},
    {"records after ENDSEC are not read",
     "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('','',(''),(''),'','','');\n"
     "FILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;\n" +
         walls(1, 20) + "ENDSEC;\n" + walls(100, 20) + "END-ISO-10303-21;\n",
     false},
    // Bad input: the read in order gives the message, whichever chunk met the fault first.
    {"an unknown entity in the middle", step_file(walls(1, 30) + "#31=IFCNOSUCHTHING($);\n" + walls(32, 30)), false},
    {"one number used twice far apart", step_file(walls(1, 30) + "#5=IFCSLAB($);\n" + walls(40, 10)), false},
    {"a large number used twice far apart",
     step_file(walls(1, 30) + "#100000=IFCSLAB($);\n" + walls(40, 10) + "#100000=IFCWALL(#3);\n" + walls(50, 10)), false},
    {"two projects in different chunks",
     step_file("#1=IFCPROJECT('a',$,$,$,$,$,$,$,$);\n" + walls(2, 40) + "#50=IFCPROJECT('b',$,$,$,$,$,$,$,$);\n"), false},
    {"a record without #", step_file(walls(1, 30) + "IFCWALL($);\n" + walls(40, 10)), false},
    {"a broken escape in a string", step_file(walls(1, 30) + "#31=IFCWALL('\\X2\\00G9\\X0\\');\n" + walls(40, 10)), false},
    {"a file cut inside a record",
     "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('','',(''),(''),'','','');\n"
     "FILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;\n" +
         walls(1, 40) + "#41=IFCWALL('cut",
     false},
    {"a data section without ENDSEC",
     "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('','',(''),(''),'','','');\n"
     "FILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;\n" +
         walls(1, 40),
     false},
};

// Chunk sizes from a byte (a guess after every record) to more than the whole data section.
const std::size_t chunk_sizes[] = {1, 7, 16, 33, 100, 257, 1000, 100000};

} // namespace

BOOST_FIXTURE_TEST_SUITE(step_read_in_chunks, Chunks_Fixture)

BOOST_DATA_TEST_CASE(chunks_read_as_the_read_in_order, bdata::make(chunk_rows), row) {
    const std::string expected = in_order(row.file);
    BOOST_TEST(step_read_chunks() == 0u);
    for (unsigned threads : {2u, 5u})
        for (std::size_t chunk : chunk_sizes) {
            BOOST_TEST(in_chunks(row.file, chunk, threads) == expected, "chunk " << chunk << ", threads " << threads);
            // Where the first guess after DATA; is a record's start, a valid file stays in chunks.
            if (row.in_chunks && chunk < 1000 && row.file.size() > 2 * chunk + 200)
                BOOST_TEST(step_read_chunks() > 1u, "chunk " << chunk << ", threads " << threads);
            BOOST_TEST(in_chunks_shared(row.file, chunk, threads) == expected,
                       "shared slots: chunk " << chunk << ", threads " << threads);
            if (row.in_chunks && chunk < 1000 && row.file.size() > 2 * chunk + 200)
                BOOST_TEST(step_read_chunks() > 1u, "shared slots: chunk " << chunk << ", threads " << threads);
        }
    // From disk each chunk is read from the file by its thread.
    for (const auto& [chunk, threads] : {std::pair<std::size_t, unsigned>{7, 2}, {100, 3}, {1000, 5}}) {
        BOOST_TEST(from_disk(row.file, chunk, threads) == expected, "from disk: chunk " << chunk << ", threads " << threads);
        if (row.in_chunks && row.file.size() > 2 * chunk + 200)
            BOOST_TEST(step_read_chunks() > 1u, "from disk: chunk " << chunk << ", threads " << threads);
    }
}

// A start guessed inside a comment parses as records that the file does not hold, without a fault:
// the chunk before it does not end there, so the read is read again in order. Starts guessed right
// stay in chunks.
BOOST_AUTO_TEST_CASE(a_start_guessed_inside_a_comment_is_read_in_order) {
    const std::string file =
        step_file(walls(1, 40) + "/*" + repeated(";#999=IFCWALL(#1);", 40) + "/**/\n" + walls(60, 40));
    const std::string expected = in_order(file);
    BOOST_TEST(expected.find("#999 ") == std::string::npos);
    BOOST_TEST(in_chunks(file, 64, 4) == expected);
    BOOST_TEST(step_read_chunks() == 0u);
    const std::string plain = step_file(walls(1, 200));
    BOOST_TEST(in_chunks(plain, 512, 4) == in_order(plain));
    set_step_read_split(512, 4);
    read_listing(plain);
    BOOST_TEST(step_read_chunks() > 4u);
}

// The guess of a cut inside a long stretch without a record start (a long record, a long comment)
// ends at the next cut, whose guess is its answer: the guesses look at each stretch once, however
// many cuts it holds, where the guess of every cut in it looked on to the stretch's end before (and
// from a file read the rest of the stretch into memory of its own). Threads that reach one stretch
// at once each look at it, so the bound is one look a thread; the guesses of every cut to the
// stretch's end looked at more than ten times the file here.
BOOST_AUTO_TEST_CASE(guesses_look_at_a_long_record_once_whatever_its_cuts) {
    const std::string file =
        step_file(walls(1, 5) + "#10=IFCCARTESIANPOINTLIST3D((" + repeated("(1.,2.,3.),", 200000) +
                  "(4.,5.,6.)));\n/*" + std::string(std::size_t{1} << 20, ' ') + "*/\n" + walls(20, 5));
    const std::string expected = in_order(file);
    BOOST_TEST(expected.find("#10 ") != std::string::npos);
    constexpr std::size_t chunk = std::size_t{1} << 16;
    constexpr unsigned threads = 4;
    BOOST_TEST(in_chunks(file, chunk, threads) == expected);
    BOOST_TEST(step_read_chunks() > 40u);
    BOOST_TEST(step_read_guessed_bytes() >= file.size() / 2);
    BOOST_TEST(step_read_guessed_bytes() <= threads * file.size());
    // From a file each guess reads windows of at most a thread's piece, which may end past the cut:
    // up to twice the bytes it needed.
    BOOST_TEST(from_disk(file, chunk, threads) == expected);
    BOOST_TEST(step_read_chunks() > 40u);
    BOOST_TEST(step_read_guessed_bytes() >= file.size() / 2);
    BOOST_TEST(step_read_guessed_bytes() <= 2 * threads * file.size());
}

// A read in order on one processor starts no parsing threads: the reading thread parses every
// block itself (the ring's oldest whenever the ring is full, the rest at the end). Files of many
// blocks (a block holds 1,024 records, the ring eight blocks), the faults past the ring's first
// filling: the same records, ids and messages as the read whose two parsing threads take the blocks.
struct One_Processor_Row {
    const char* name;
    std::string file;
};
std::ostream& operator<<(std::ostream& os, const One_Processor_Row& r) {
    return os << r.name;
}

const One_Processor_Row one_processor_rows[] = {
    {"twenty blocks of records", step_file(walls(1, 20000))},
    {"numbers written backwards in blocks",
     step_file(walls(30000, 9000) + walls(1, 9000) + walls(10000, 3000))},
    {"an unknown entity in the twelfth block",
     step_file(walls(1, 12000) + "#12001=IFCNOSUCHTHING($);\n" + walls(12002, 3000))},
    {"a number used twice blocks apart",
     step_file(walls(1, 15000) + "#17=IFCSLAB($);\n" + walls(15001, 100))},
    {"a second project in the last block",
     step_file("#1=IFCPROJECT('a',$,$,$,$,$,$,$,$);\n" + walls(2, 11000) +
               "#11002=IFCPROJECT('b',$,$,$,$,$,$,$,$);\n")},
    {"a file cut after ten blocks",
     "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('','',(''),(''),'','','');\n"
     "FILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;\n" +
         walls(1, 10500)},
};

BOOST_DATA_TEST_CASE(a_read_in_order_on_one_processor_parses_on_the_reading_thread,
                     bdata::make(one_processor_rows), row) {
    // One chunk larger than the file: read in order, with the two parsing threads.
    const std::string expected = in_chunks(row.file, std::size_t{1} << 30, 2);
    BOOST_TEST(step_read_chunks() == 0u);
    BOOST_TEST(step_read_parsing_threads() == 2u);
    for (const std::size_t chunk : {std::size_t{0}, std::size_t{1} << 30}) {
        BOOST_TEST(in_chunks(row.file, chunk, 1) == expected, "chunk " << chunk);
        BOOST_TEST(step_read_chunks() == 0u);
        BOOST_TEST(step_read_parsing_threads() == 0u, "chunk " << chunk);
    }
}

// A plain file on disk is read in chunks; the same file from its path in order reads alike.
BOOST_AUTO_TEST_CASE(sample_files_read_in_chunks_as_in_order) {
    for (const char* relative :
         {"opensourceBIM-TestFiles/AC11-Institute-Var-2-IFC.ifc", "xBimTeam-XbimEssentials/SampleHouse4.ifc"}) {
        const std::string path = samples_path(relative);
        const auto listing = [&] {
            table.release();
            release_step_storage();
            // The message after the read: the operands of + may be taken in either order.
            const int result = read_path(path);
            std::string out = std::to_string(result) + " " + step_error_text().to_utf8() + "\n";
            for (uint32_t id = 1; id < table.count(); ++id)
                if (const Step_Entity* r = table.at(id)) {
                    out += std::to_string(r->id) + " #" + std::to_string(r->number) + " " + std::to_string(r->type_code);
                    describe_params(r->params, out);
                    out += '\n';
                }
            return out;
        };
        set_step_read_split(0, 1);
        const std::string expected = listing();
        BOOST_TEST(step_read_chunks() == 0u);
        set_step_read_split(0, 4);
        BOOST_TEST(listing() == expected, relative);
        BOOST_TEST(step_read_chunks() > 1u, relative);
        set_step_read_split(300000, 3);
        BOOST_TEST(listing() == expected, relative);
        BOOST_TEST(step_read_chunks() > 4u, relative);
        table.shares_slots = true;
        for (const unsigned threads : {3u, 8u}) {
            set_step_read_split(threads == 3 ? 300000 : 0, threads);
            BOOST_TEST(listing() == expected, relative << ", shared slots, threads " << threads);
            BOOST_TEST(step_read_chunks() > 1u, relative << ", shared slots, threads " << threads);
        }
        table.shares_slots = false;
    }
}

BOOST_AUTO_TEST_SUITE_END()
