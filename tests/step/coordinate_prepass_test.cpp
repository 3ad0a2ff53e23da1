#include "step_test_support.h"

#include "step/coordinate_prepass.h"

#include <boost/test/unit_test.hpp>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

// Answers question 43 with a given button and ticks the check box when asked to.
class Answering_Ui : public Recording_Ui_Services {
public:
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

struct Prepass_Fixture {
    Prepass_Fixture() : scope(ui) {
        forget_coordinate_offset_answer();
        std::random_device rd;
        folder = std::filesystem::temp_directory_path() / ("tessaline-prepass-" + std::to_string(rd()));
        std::filesystem::create_directories(folder);
    }
    ~Prepass_Fixture() {
        forget_coordinate_offset_answer();
        std::filesystem::remove_all(folder);
        release_step_storage();
    }
    // A file with `count` points of which the ones at the given positions lie far away.
    UnicodeString write_points(int count, const std::vector<int>& far, const char* name = "points.ifc") {
        std::string data;
        for (int i = 0; i < count; ++i) {
            bool is_far = std::find(far.begin(), far.end(), i) != far.end();
            std::string x = is_far ? std::to_string(200000000 + i) + "." : std::to_string(i) + ".";
            data += "#" + std::to_string(i + 1) + "=IFCCARTESIANPOINT((" + x + ",5.,-7.5));\n";
        }
        return write(step_file(data), name);
    }
    UnicodeString write(const std::string& text, const char* name) {
        std::filesystem::path p = folder / name;
        std::ofstream(p, std::ios::binary) << text;
        return UnicodeString::from_utf8(p.string());
    }
    std::vector<int> range(int from, int to) {
        std::vector<int> v;
        for (int i = from; i < to; ++i)
            v.push_back(i);
        return v;
    }

    Answering_Ui ui;
    Scoped_Ui_Services scope;
    std::filesystem::path folder;
};

BOOST_FIXTURE_TEST_SUITE(coordinate_prepass, Prepass_Fixture)

BOOST_AUTO_TEST_CASE(frequent_far_points_offer_the_first_of_them) {
    Coordinate_Offset offset =
        find_coordinate_offset(write_points(30, {3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23}));
    BOOST_TEST(ui.questions == 1);
    BOOST_TEST(offset.x == 200000003.0);
    BOOST_TEST(offset.y == 5.0);
    BOOST_TEST(offset.z == -7.5);
}

BOOST_AUTO_TEST_CASE(a_third_or_fewer_far_points_give_no_offset) {
    BOOST_TEST((find_coordinate_offset(write_points(30, range(0, 10))) == Coordinate_Offset{}));
    BOOST_TEST(ui.questions == 0);
}

BOOST_AUTO_TEST_CASE(no_answer_gives_no_offset) {
    ui.answer = message_result_no;
    BOOST_TEST((find_coordinate_offset(write_points(9, range(0, 9))) == Coordinate_Offset{}));
    BOOST_TEST(ui.questions == 1);
}

BOOST_AUTO_TEST_CASE(ticked_answer_is_remembered_for_later_files) {
    ui.tick = true;
    UnicodeString path = write_points(6, range(0, 6));
    BOOST_TEST(find_coordinate_offset(path).x == 200000000.0);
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

BOOST_AUTO_TEST_CASE(files_without_points_or_input_give_no_offset) {
    BOOST_TEST(
        (find_coordinate_offset(write(step_file("#1=IFCWALL($);\n"), "wall.ifc")) == Coordinate_Offset{}));
    BOOST_TEST((find_coordinate_offset(UnicodeString::from_utf8((folder / "missing.ifc").string())) ==
                Coordinate_Offset{}));
    BOOST_TEST((find_coordinate_offset(write("", "project.tsf")) == Coordinate_Offset{}));
    BOOST_TEST(ui.questions == 0);
}

BOOST_AUTO_TEST_SUITE_END()

} // namespace
