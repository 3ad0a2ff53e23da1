/*
 * Runs the coordinate pre-pass on small generated files and checks when it offers an offset and
 * which point supplies it. A fixture writes each file into a folder of its own and puts a
 * recording user interface in place that answers the pre-pass's question and counts it. Most cases
 * check both the returned offset and that count, as a default offset alone doesn't tell a refused
 * question from one never asked. The remembered answer outlives a call, so the fixture forgets it
 * before and after each case. One case reads records directly through the buffered file instead.
 */
#include "step_test_support.h"

#include "step/coordinate_prepass.h"
#include "step/ifc_buffered_file.h"

#include <boost/test/unit_test.hpp>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

// Answers question 43 with a given button and ticks the check box when asked to.
class Answering_Ui : public Recording_Ui_Services {
public:
    // The base class still records the call, but its result is dropped. The check box is written
    // after it on each call, so a box passed in ticked comes back clear unless tick is set.
    int show_warning_check(int number, bool& check, const Message_Args& args) override {
        Recording_Ui_Services::show_warning_check(number, check, args);
        ++questions;
        check = tick;
        return answer;
    }
    int answer = message_result_ok;
    bool tick = false;
    int questions = 0;
};

// Boost.Test builds a new fixture for each case, so the question count, the answer and the folder
// start afresh. What outlives a fixture, such as the remembered answer, has to be cleared by hand
// at both ends.
struct Prepass_Fixture {
    Prepass_Fixture() : scope(ui) {
        forget_coordinate_offset_answer();
        std::random_device rd;
        // The random suffix keeps test programs running at the same time out of each other's
        // folders, which the destructor removes whole.
        folder = std::filesystem::temp_directory_path() / ("tessaline-prepass-" + std::to_string(rd()));
        std::filesystem::create_directories(folder);
    }
    ~Prepass_Fixture() {
        forget_coordinate_offset_answer();
        std::filesystem::remove_all(folder);
        release_step_storage();
    }
    // A file with `count` points of which the ones at the given positions lie far away.
    // Each x is written after that many zeros.
    UnicodeString write_points(int count, const std::vector<int>& far, const char* name = "points.ifc",
                               std::size_t zeros = 0) {
        std::string data;
        for (int i = 0; i < count; ++i) {
            bool is_far = std::find(far.begin(), far.end(), i) != far.end();
            // Positions count from 0 and record ids from 1: position 3, when far, becomes #4 with
            // x 200000003. The position within x lets a test tell from the offset which point was
            // picked.
            std::string x = std::string(zeros, '0') +
                            (is_far ? std::to_string(200000000 + i) + "." : std::to_string(i) + ".");
            data += "#" + std::to_string(i + 1) + "=IFCCARTESIANPOINT((" + x + ",5.,-7.5));\n";
        }
        return write(step_file(data), name);
    }
    UnicodeString write(const std::string& text, const char* name) {
        std::filesystem::path p = folder / name;
        // The stream is a temporary, closed at the end of this statement, so the text is on file
        // before the path is handed out.
        std::ofstream(p, std::ios::binary) << text;
        return UnicodeString::from_utf8(p.string());
    }
    // Half open: range(0, 3) gives 0, 1, 2, and a start at or past the end gives an empty list.
    std::vector<int> range(int from, int to) {
        std::vector<int> v;
        for (int i = from; i < to; ++i)
            v.push_back(i);
        return v;
    }

    // Must stay declared before scope, which is built from it and has to be destroyed first.
    Answering_Ui ui;
    Scoped_Ui_Services scope;
    std::filesystem::path folder;
};

BOOST_FIXTURE_TEST_SUITE(coordinate_prepass, Prepass_Fixture)

BOOST_AUTO_TEST_CASE(frequent_far_points_offer_the_first_of_them) {
    // 11 of 30 points are far, just over a third. Position 3 is the first of them, and y and z are
    // taken from the same point.
    Coordinate_Offset offset =
        find_coordinate_offset(write_points(30, {3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23}));
    BOOST_TEST(ui.questions == 1);
    BOOST_TEST(offset.x == 200000003.0);
    BOOST_TEST(offset.y == 5.0);
    BOOST_TEST(offset.z == -7.5);
}

// A coordinate longer than a token is read whole, as the reader reads it: here its digits come
// after 3000 zeros.
BOOST_AUTO_TEST_CASE(coordinates_of_thousands_of_digits_are_read_whole) {
    const Coordinate_Offset offset =
        find_coordinate_offset(write_points(30, {3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23}, "zeros.ifc", 3000));
    BOOST_TEST(ui.questions == 1);
    BOOST_TEST(offset.x == 200000003.0);
}

BOOST_AUTO_TEST_CASE(a_third_or_fewer_far_points_give_no_offset) {
    // Exactly a third, 10 of 30, is still too few. The inner parentheses make the comparison a
    // plain bool, so Boost.Test needs no way to print an offset.
    BOOST_TEST((find_coordinate_offset(write_points(30, range(0, 10))) == Coordinate_Offset{}));
    BOOST_TEST(ui.questions == 0);
}

BOOST_AUTO_TEST_CASE(no_answer_gives_no_offset) {
    ui.answer = message_result_no;
    // All nine points are far, so the question does come up, and the answer alone decides the
    // result.
    BOOST_TEST((find_coordinate_offset(write_points(9, range(0, 9))) == Coordinate_Offset{}));
    BOOST_TEST(ui.questions == 1);
}

BOOST_AUTO_TEST_CASE(ticked_answer_is_remembered_for_later_files) {
    ui.tick = true;
    UnicodeString path = write_points(6, range(0, 6));
    BOOST_TEST(find_coordinate_offset(path).x == 200000000.0);
    // The count below stays at 1, so this offset rests on the answer remembered from the first
    // call.
    BOOST_TEST(find_coordinate_offset(path).x == 200000000.0);
    BOOST_TEST(ui.questions == 1);
}

BOOST_AUTO_TEST_CASE(two_coordinate_points_have_zero_height) {
    UnicodeString path = write(step_file("#1=IFCCARTESIANPOINT((1000000000.,2.));\n"), "flat.ifc");
    Coordinate_Offset offset = find_coordinate_offset(path);
    BOOST_TEST(offset.x == 1e9);
    BOOST_TEST(offset.y == 2.0);
    BOOST_TEST(offset.z == 0.0);
}

BOOST_AUTO_TEST_CASE(only_the_first_records_are_sampled) {
    std::vector<int> far = range(1100, 1200);
    BOOST_TEST((find_coordinate_offset(write_points(1200, far)) == Coordinate_Offset{}));
    BOOST_TEST(ui.questions == 0);
}

BOOST_AUTO_TEST_CASE(sampled_records_beyond_the_first_megabyte_are_read) {
    // 600 records of 2 KB strings push the far points past the pre-pass's first piece.
    std::string data;
    const std::string label(2000, 'x');
    for (int i = 1; i <= 600; ++i)
        data += "#" + std::to_string(i) + "=IFCLABEL('" + label + "');\n";
    for (int i = 601; i <= 700; ++i)
        data += "#" + std::to_string(i) + "=IFCCARTESIANPOINT((300000000.,1.,2.));\n";
    // Only points count towards the share: 100 of 100 are far here, whereas 100 of all 700 records
    // would be under a third.
    const Coordinate_Offset offset = find_coordinate_offset(write(step_file(data), "long.ifc"));
    BOOST_TEST(ui.questions == 1);
    BOOST_TEST(offset.x == 3e8);
}

// A coordinate beyond a double is never far: the main read refuses it, and an infinite offset
// would move every point to infinity (the question offered "inf"). A coordinate near the largest
// double is far as any other.
BOOST_AUTO_TEST_CASE(coordinates_beyond_a_double_offer_no_offset) {
    // Overflow by exponent, in both signs, and by 3001 plain digits without one.
    const std::string beyond[] = {"1.E400", "-1.E400", "1" + std::string(3000, '0') + "."};
    for (const std::string& x : beyond) {
        std::string data;
        for (int i = 1; i <= 10; ++i)
            data += "#" + std::to_string(i) + "=IFCCARTESIANPOINT((1.,2.," + x + "));\n";
        BOOST_TEST((find_coordinate_offset(write(step_file(data), "beyond.ifc")) == Coordinate_Offset{}),
                   x.substr(0, 12));
    }
    // Checked after the loop, so none of the three files may have asked. The count of 1 further
    // down then belongs to the large file alone.
    BOOST_TEST(ui.questions == 0);
    const Coordinate_Offset offset =
        find_coordinate_offset(write(step_file("#1=IFCCARTESIANPOINT((1.E300,1.E300,0.));\n"), "large.ifc"));
    BOOST_TEST(ui.questions == 1);
    BOOST_TEST(offset.x == 1e300);
}

// Strings, comments and escapes that a piece boundary may cut anywhere.
BOOST_AUTO_TEST_CASE(pieces_of_any_size_give_the_same_records) {
    // The semicolons inside the comment and inside 'a;b' must not end a record, nor the doubled
    // quote its string.
    const std::string data = "#1=IFCWALL('it''s \\X2\\00E9\\X0\\',/* a ; comment */$,(#2,#3),.T.);\n"
                             "#2=IFCCARTESIANPOINT((1.5E3,-2.,0.));\n#3=IFCLABEL('a;b');\n";
    Ifc_File file;
    file.path = write(step_file(data), "pieces.ifc");
    // Opens the file anew for each piece size, so every run starts at the first record.
    auto records = [&](std::size_t piece) {
        Ifc_Buffered_File input;
        input.set_piece_size(piece);
        BOOST_TEST_REQUIRE(input.open(file));
        std::vector<std::string> out;
        std::string text;
        while (input.read_record(text) != step_record_end)
            out.push_back(text);
        return out;
    };
    const std::vector<std::string> whole = records(0);
    // Without this floor, a reader that returned nothing would pass, since empty lists compare
    // equal.
    BOOST_TEST_REQUIRE(whole.size() >= 8u);
    for (std::size_t piece : {1u, 2u, 7u, 64u})
        BOOST_TEST((records(piece) == whole), "piece size " << piece);
}

BOOST_AUTO_TEST_CASE(files_without_points_or_input_give_no_offset) {
    BOOST_TEST(
        (find_coordinate_offset(write(step_file("#1=IFCWALL($);\n"), "wall.ifc")) == Coordinate_Offset{}));
    // A path that can't be opened gives the default offset like a file without points, with no
    // question asked.
    BOOST_TEST((find_coordinate_offset(UnicodeString::from_utf8((folder / "missing.ifc").string())) ==
                Coordinate_Offset{}));
    BOOST_TEST((find_coordinate_offset(write("", "project.tsf")) == Coordinate_Offset{}));
    BOOST_TEST(ui.questions == 0);
}

BOOST_AUTO_TEST_SUITE_END()

} // namespace
