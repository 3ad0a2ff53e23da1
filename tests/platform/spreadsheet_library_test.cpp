// The spreadsheet writer's library: not part of the process until its calls are first asked
// for, then every call found, and a workbook written through them is a workbook.
#include "platform/folders.h"
#include "platform/xlsx_library.h"

#include <boost/test/unit_test.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Every file mapped into the process has its path in this list, so a substring match finds the
// library whatever version suffix its name carries. A list that cannot be opened yields no lines
// and reads as not mapped.
bool spreadsheet_library_mapped() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("libxlsxwriter") != std::string::npos) return true;
    return false;
}

} // namespace

BOOST_AUTO_TEST_SUITE(spreadsheet_library)

BOOST_AUTO_TEST_CASE(the_library_is_loaded_when_its_calls_are_first_asked_for) {
    // Nothing of this program's start links it: a start pays neither for it nor for the crypto
    // library it links.
    BOOST_TEST(!spreadsheet_library_mapped());
    // This call brings the library in, so the check before it holds only if nothing earlier in the
    // same process has called xlsx_library(); the case below does, and has to stay after this one.
    const Xlsx_Library& xlsx = xlsx_library();
    BOOST_TEST(spreadsheet_library_mapped());
    // A second call hands back the same object, so references kept by callers agree.
    BOOST_TEST(&xlsx_library() == &xlsx);
    // The inner parentheses make the whole chain one value, because BOOST_TEST does not accept a
    // bare && in its expression.
    BOOST_TEST((xlsx.workbook_new && xlsx.workbook_new_opt && xlsx.workbook_add_worksheet &&
                xlsx.workbook_add_format && xlsx.workbook_close && xlsx.worksheet_write_string &&
                xlsx.worksheet_write_number && xlsx.worksheet_write_blank && xlsx.worksheet_merge_range &&
                xlsx.worksheet_set_column_pixels && xlsx.worksheet_set_row_pixels &&
                xlsx.worksheet_set_row_opt && xlsx.worksheet_outline_settings &&
                xlsx.worksheet_insert_image_buffer_opt && xlsx.format_set_align &&
                xlsx.format_set_text_wrap && xlsx.format_set_font_name && xlsx.format_set_font_size &&
                xlsx.format_set_font_color && xlsx.format_set_bold && xlsx.format_set_italic &&
                xlsx.format_set_font_strikeout && xlsx.format_set_pattern && xlsx.format_set_bg_color &&
                xlsx.format_set_fg_color && xlsx.format_set_border && xlsx.format_set_border_color &&
                xlsx.lxw_strerror));
}

BOOST_AUTO_TEST_CASE(a_workbook_written_through_the_calls_is_a_zip_archive) {
    const Xlsx_Library& xlsx = xlsx_library();
    const std::string folder = make_temp_folder(UnicodeString(u"tessaline-xlsx-")).to_utf8();
    BOOST_REQUIRE(!folder.empty());
    // No separator is added here: the folder's path has to end in one for the book to lie inside
    // it and be removed with it.
    const std::string path = folder + "book.xlsx";
    lxw_workbook* book = xlsx.workbook_new(path.c_str());
    BOOST_REQUIRE(book != nullptr);
    lxw_worksheet* sheet = xlsx.workbook_add_worksheet(book, nullptr);
    BOOST_REQUIRE(sheet != nullptr);
    lxw_format* bold = xlsx.workbook_add_format(book);
    xlsx.format_set_bold(bold);
    // Rows and columns count from zero, so this fills A1 and the next call B1, where the null
    // format means the default one.
    BOOST_TEST(xlsx.worksheet_write_string(sheet, 0, 0, "Wall", bold) == LXW_NO_ERROR);
    BOOST_TEST(xlsx.worksheet_write_number(sheet, 0, 1, 2.5, nullptr) == LXW_NO_ERROR);
    // Closing writes the file and frees the book with its sheet and format, so the bytes are read
    // only afterwards and none of the three pointers may be used again.
    BOOST_TEST(xlsx.workbook_close(book) == LXW_NO_ERROR);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    BOOST_TEST(bytes.size() > 100u);
    BOOST_TEST(bytes.substr(0, 2) == "PK");
    BOOST_TEST(std::string(xlsx.lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED)).size() > 0u);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

BOOST_AUTO_TEST_SUITE_END()
