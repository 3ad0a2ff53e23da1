// The comparison rows of two versions of the shared sample's wall, what their cells show, and
// the workbook they are exported to, read back from its zip entries and by openpyxl.
#include "project/compare_export.h"

#include "../full_disk.h"
#include "project/compare_rows.h"

#include "revision_pair.h"

#include "../../bench/unit_building_model.h"

#include "core/Localization.h"
#include "core/ifc_config.h"
#include "core/text_reason.h"
#include "core/zip_file.h"
#include "model/product/ifc_product.h"
#include "platform/exception.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

using namespace trees_test;

namespace {

// The resized wall's two versions.
struct Wall_Pair : project_test::Revision_Pair {
    // Without a loaded wall both nodes stay null, which is why the tests require a or b before
    // they build rows. A wall that is there must have a previous revision, as its node is read
    // without a check.
    Wall_Pair() : Revision_Pair("compare_rows") {
        if (wall == nullptr) return;
        a = wall->previous_revision->tree_node;
        b = wall->tree_node;
    }
    // Side A is the older version and side B the newer one.
    Ifc_Tree_Node* a = nullptr;
    Ifc_Tree_Node* b = nullptr;
};

// Returns the first property row of that name in next() order, or null. A row goes by its side A
// name and by side B's only when A has no node, so a renamed property is found under its old name.
// Rows of other kinds are passed over even if their name fits.
const Prop_Tree_Node* find_row(const Prop_Tree_Node& root, const char16_t* name) {
    for (const Smp_Node* n = &root; n != nullptr; n = n->next()) {
        const auto* r = static_cast<const Prop_Tree_Node*>(n);
        const Ifc_Tree_Node* side = r->node_a != nullptr ? r->node_a : r->node_b;
        // The null check on the name has to come before the string view, which may not be built
        // from a null pointer.
        if (r->row_kind == compare::row_property && side != nullptr && side->get_name() != nullptr &&
            std::u16string_view(side->get_name()) == name)
            return r;
    }
    return nullptr;
}

// Gives the unpacked bytes of one zip entry, or an empty string when the archive or the entry
// cannot be opened. A check that some text is absent would pass on that empty string, so it needs
// a check beside it that finds something.
std::string entry_text(const std::string& path, const char* name) {
    Zip_File zip(UnicodeString::from_utf8(path));
    if (!zip.is_open() || !zip.find_entry(name) || !zip.open_entry()) return {};
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = zip.read(buffer, sizeof buffer)) > 0;)
        out.append(buffer, n);
    return out;
}

// Matches may overlap, as the search goes on one character after each hit: "aa" is counted twice
// in "aaa".
int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Works out how many data rows the workbook should have, apart from the exporter's own code. With
// only_differences a row without a difference drops out together with everything below it;
// otherwise each row counts as one plus its children's counts.
int exported_rows(const Prop_Tree_Node& r, bool only_differences) {
    if (only_differences && !r.has_difference()) return 0;
    int n = 1;
    for (const Prop_Tree_Node* c = r.first_row(); c != nullptr; c = c->next_row())
        n += exported_rows(*c, only_differences);
    return n;
}

// A 2 x 2 red PNG.
const unsigned char tiny_png[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xFD,
    0xD4, 0x9A, 0x73, 0x00, 0x00, 0x00, 0x12, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8,
    0xCF, 0xC0, 0x00, 0x42, 0x0C, 0x0C, 0x00, 0x00, 0x1C, 0xE4, 0x03, 0xFD, 0x05, 0x8D, 0x51,
    0x79, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

} // namespace

BOOST_AUTO_TEST_SUITE(compare_rows)

BOOST_AUTO_TEST_CASE(the_resized_walls_rows_mark_the_changed_quantities) {
    Wall_Pair pair;
    BOOST_TEST_REQUIRE(pair.a != nullptr);
    const auto root = build_comparison_tree(pair.a, pair.b);
    BOOST_TEST_REQUIRE(root != nullptr);
    BOOST_TEST(root->row_kind == compare::row_root);
    BOOST_TEST(root->has_difference());
    const Prop_Tree_Node* height = find_row(*root, u"Height");
    BOOST_TEST_REQUIRE(height != nullptr);
    BOOST_TEST(height->difference_column == compare::difference_values);
    // Columns 1 to 3 show side A and 4 to 6 side B, each as name, unit and value, so 6 is the new
    // height and 3 the old one.
    const Compare_Cell value = comparison_cell(*height, 6, false);
    BOOST_TEST(value.text_colour == compare::colour_difference_text);
    BOOST_TEST(value.background == compare::colour_difference_background);
    BOOST_TEST(!value.text.is_empty());
    // The colours alone would not show that the two sides print different heights.
    BOOST_TEST(!(comparison_cell(*height, 3, false).text == value.text));
    // The wall's name did not change.
    const Compare_Cell name_a = comparison_cell(*root, 3, false), name_b = comparison_cell(*root, 6, false);
    BOOST_TEST(name_a.text == name_b.text);
    // No row shows the computed change rows.
    BOOST_TEST(find_row(*root, u" Changes") == nullptr);
}

BOOST_AUTO_TEST_CASE(an_object_against_itself_has_no_difference_and_one_side_is_hatched_blue) {
    Wall_Pair pair;
    BOOST_TEST_REQUIRE(pair.a != nullptr);
    // The same node on both sides is the plainest case of nothing changed, so a difference here
    // would come from the comparison itself.
    const auto same = build_comparison_tree(pair.a, pair.a);
    BOOST_TEST(!same->has_difference());
    // A null node stands for a side without the object; the rows then come from side B alone.
    const auto only_b = build_comparison_tree(nullptr, pair.b);
    BOOST_TEST_REQUIRE(only_b->first_row() != nullptr);
    const Prop_Tree_Node& set = *only_b->first_row();
    BOOST_TEST(set.difference_column == compare::difference_one_side);
    // The two name columns, 1 for the side that is missing and 4 for the one that is there.
    const Compare_Cell missing = comparison_cell(set, 1, false), shown = comparison_cell(set, 4, false);
    BOOST_TEST(missing.side_missing);
    BOOST_TEST(!shown.side_missing);
    BOOST_TEST(shown.text_colour == compare::colour_one_side_text);
    BOOST_TEST(shown.background == compare::colour_one_side_background);
    // With no object on either side there is no tree at all, not an empty one.
    BOOST_TEST(build_comparison_tree(nullptr, nullptr) == nullptr);
}

BOOST_AUTO_TEST_CASE(the_workbook_holds_the_picture_header_fills_fonts_groups_and_every_row) {
    Wall_Pair pair;
    BOOST_TEST_REQUIRE(pair.a != nullptr);
    const auto root = build_comparison_tree(pair.a, pair.b);
    // Both settings run on the same tree, so the filter has to be the exporter's work and must
    // leave the tree usable for the next pass.
    for (const bool only_differences : {false, true}) {
        BOOST_TEST_CONTEXT("only differences " << only_differences) {
            compare::Exporter e;
            e.show_only_differences = only_differences;
            // The exporter gets a plain pointer, so root has to outlive the call to write.
            e.root = root.get();
            e.columns = compare::Exporter::default_columns();
            // The length is passed along because the PNG holds zero bytes, at which a plain C
            // string would end.
            e.picture_png.assign(reinterpret_cast<const char*>(tiny_png), sizeof tiny_png);
            e.picture_height = 45;
            const std::string path = pair.folder.file(only_differences ? "d.xlsx" : "all.xlsx");
            e.write(path);
            const std::string sheet = entry_text(path, "xl/worksheets/sheet1.xml");
            const std::string styles = entry_text(path, "xl/styles.xml");
            BOOST_TEST_REQUIRE(!sheet.empty());
            // 45 / 20 + 1: the header starts on the fourth row.
            BOOST_TEST(sheet.find("<mergeCell ref=\"B4:D4\"/>") != std::string::npos);
            // Each side's caption is merged over its three columns, B to D for side A and E to G
            // for side B.
            BOOST_TEST(sheet.find("<mergeCell ref=\"E4:G4\"/>") != std::string::npos);
            // Zero here puts a group's summary row above its details, which suits a tree whose
            // parent rows come before their children.
            BOOST_TEST(sheet.find("summaryBelow=\"0\"") != std::string::npos);
            BOOST_TEST(sheet.find("outlineLevel=\"1\"") != std::string::npos);
            BOOST_TEST(sheet.find("<drawing") != std::string::npos);
            BOOST_TEST(!entry_text(path, "xl/media/image1.png").empty());
            // Colours in the styles are written as alpha, red, green and blue, hence the leading
            // FF. These searches show that a colour is defined in the workbook, not which cell
            // uses it; the script below checks the fill of B4.
            BOOST_TEST(styles.find("FFFFCCCC") != std::string::npos);
            BOOST_TEST(styles.find("FFCCCCFF") != std::string::npos);
            BOOST_TEST(styles.find("FF9C9C9C") != std::string::npos);
            BOOST_TEST(styles.find("FF008000") != std::string::npos);
            BOOST_TEST(styles.find("<sz val=\"13\"/>") != std::string::npos);
            BOOST_TEST(styles.find("FFFF0000") != std::string::npos); // red value text
            // The two header rows and one row per comparison row (each data row has a cell in A).
            const int rows = exported_rows(*root, only_differences);
            // Makes sure that the filtered tree still has enough rows for the count below to mean
            // something.
            BOOST_TEST(rows > 3);
            // The space in the searched text keeps other tags that begin with "row" out of the
            // count. The rows beside the picture have no row element, so only the two header rows
            // are added.
            BOOST_TEST(count_of(sheet, "<row ") == rows + 2);

            // A failed assert ends Python with a non-zero status, which is all the test sees of
            // the script. The last row is rows + 5: 45 / 20 + 1 = 3 rows for the picture, two for
            // the header, then the data.
            const std::string script =
                "import openpyxl,sys\n"
                "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
                "assert 'B4:D4' in [str(r) for r in ws.merged_cells.ranges]\n"
                "assert ws['B4'].value.endswith(' A') and ws['E4'].value.endswith(' B')\n"
                "assert ws['B4'].fill.fgColor.rgb=='FFFFCCCC'\n"
                "assert ws.sheet_properties.outlinePr.summaryBelow in (False,0)\n"
                "assert ws.max_row==" +
                std::to_string(rows + 5) + ", ws.max_row\n";
            const std::string script_path = pair.folder.write("check.py", script);
            // The import is tried first, so that a machine without openpyxl gets a message instead
            // of a failed test; the checks on the raw XML above have run by then.
            if (std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") == 0) {
                const std::string command = "/usr/bin/python3 " + script_path + " " + path;
                BOOST_TEST(std::system(command.c_str()) == 0);
            } else {
                BOOST_TEST_MESSAGE("python3-openpyxl is not installed: the workbook was not opened");
            }
        }
    }
}

BOOST_AUTO_TEST_CASE(a_one_sided_comparison_hatches_the_missing_side_grey) {
    Wall_Pair pair;
    BOOST_TEST_REQUIRE(pair.b != nullptr);
    // Side A has no node, so all of its cells are missing ones and the hatch must turn up in the
    // styles.
    const auto root = build_comparison_tree(nullptr, pair.b);
    compare::Exporter e;
    e.root = root.get();
    e.columns = compare::Exporter::default_columns();
    const std::string path = pair.folder.file("one.xlsx");
    e.write(path);
    const std::string styles = entry_text(path, "xl/styles.xml");
    BOOST_TEST(styles.find("patternType=\"lightDown\"") != std::string::npos);
    BOOST_TEST(styles.find("FFD2D2D2") != std::string::npos);
    BOOST_TEST(styles.find("FF0000FF") != std::string::npos); // blue name text
    // Without a picture the header is the first row.
    BOOST_TEST(entry_text(path, "xl/worksheets/sheet1.xml").find("<mergeCell ref=\"B1:D1\"/>") !=
               std::string::npos);
}

BOOST_AUTO_TEST_CASE(an_export_onto_a_full_disk_keeps_the_old_workbook_and_says_why) {
    Wall_Pair pair;
    BOOST_TEST_REQUIRE(pair.a != nullptr);
    const auto root = build_comparison_tree(pair.a, pair.b);
    compare::Exporter e;
    e.show_only_differences = false;
    e.root = root.get();
    e.columns = compare::Exporter::default_columns();
    const std::string path = pair.folder.file("kept.xlsx");
    // The first write, without a limit, makes the workbook that the failed second one must leave
    // alone.
    e.write(path);
    const std::string before = read_text(path);
    // A quarter of this size is the limit below, so the workbook must be large enough for the
    // second write to be cut off part way.
    BOOST_TEST_REQUIRE(before.size() > 4096u);
    std::string reason;
    {
        // The limit holds for this block only. It has to be gone before the checks, which read
        // files and may write to the test's log.
        const File_Size_Limit full(before.size() / 4);
        // Caught by hand because the message is needed. If nothing is thrown, reason stays empty
        // and the check after the block fails.
        try {
            e.write(path);
        } catch (const Exception& failure) {
            reason = failure.message().to_utf8();
        }
    }
    BOOST_TEST(!reason.empty());
    // The old workbook must be the same byte for byte, not merely still there.
    BOOST_TEST(read_text(path) == before);
    // Counts temporary files left beside the workbook by the failed write.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        files += entry.path().extension() == ".tmp" ? 1 : 0;
    BOOST_TEST(files == 0u);
}

// Found in a Polish window: the export's refusal said why in English ("cannot write ...: Zip
// generic error ZIP_ERRNO while creating the xlsx file."), and, once translated, still in the
// workbook writer's words, which never say that the disk is full. In each language the refusal
// gives the system's reason for the failed write (a file over the size the disk allows here), in
// that language; the log keeps the English text.
struct Refusal_Language_Row {
    // Also the name of the language file that is loaded, without its .lang ending.
    const char* language;
    const char* start;  // what the refusal says before the workbook's path
    const char* reason; // the reason after it
};
// Boost prints the sample of a data test case, so the row type needs this operator.
std::ostream& operator<<(std::ostream& os, const Refusal_Language_Row& row) {
    return os << row.language;
}
const Refusal_Language_Row refusal_language_rows[] = {
    {"English", "cannot write ", "File too large"},
    {"Polski", "nie można zapisać skoroszytu ", "Plik jest za duży"},
};

// The reason after the path the refusal names ("<start><path>: <reason>").
std::string reason_after_path(const std::string& told, const std::string& start, const std::string& path) {
    // For "cannot write /t/refused.xlsx: File too large" this gives "File too large". The result
    // is empty when the text starts otherwise, does not name the path or has no colon after it, so
    // a refusal of the wrong form fails the comparison. The colon is looked for behind the path,
    // as the path may hold one itself.
    const std::size_t at = told.find(path);
    if (!told.starts_with(start) || at == std::string::npos) return {};
    const std::size_t colon = told.find(": ", at + path.size());
    return colon == std::string::npos ? std::string() : told.substr(colon + 2);
}

BOOST_DATA_TEST_CASE(an_export_onto_a_full_disk_says_why_in_the_user_language,
                     boost::unit_test::data::make(refusal_language_rows), row) {
    Wall_Pair pair;
    BOOST_TEST_REQUIRE(pair.a != nullptr);
    const auto root = build_comparison_tree(pair.a, pair.b);
    compare::Exporter e;
    e.root = root.get();
    e.columns = compare::Exporter::default_columns();
    const std::string path = pair.folder.file("refused.xlsx");
    e.write(path);
    // The size of a complete workbook, from which the limit below is taken, so the second write is
    // sure to go over it.
    const std::size_t whole = std::filesystem::file_size(path);
    // The program's texts are shared by all tests. The destructor clears them when the case ends,
    // also when a required check stops it early, so the next language starts without leftovers.
    struct Texts {
        explicit Texts(const char* language) {
            BOOST_TEST_REQUIRE(program_texts.load_file(
                UnicodeString::from_utf8(std::string(TESSALINE_LANG_DIR) + "/" + language + ".lang")));
        }
        ~Texts() { program_texts.clear(); }
    } texts(row.language);
    std::string told;
    std::string english;
    {
        const File_Size_Limit full(whole / 4);
        try {
            e.write(path);
        } catch (const Exception& failure) {
            // One exception carries both texts: shown_text gives the one in the user's language,
            // message() the English one.
            told = shown_text(failure).to_utf8();
            english = failure.message().to_utf8();
        }
    }
    // The whole text is passed as the check's message, since an empty reason alone would not tell
    // what was said.
    BOOST_TEST(reason_after_path(told, row.start, path) == row.reason, told);
    BOOST_TEST(reason_after_path(english, "cannot write ", path) == "File too large", english);
}

// A version whose lengths are in feet: its unit cells, in the window's grid and in the workbook,
// name the unit by the symbol the property panel shows ("ft"), not by the file's word ("FOOT").
BOOST_AUTO_TEST_CASE(a_version_in_feet_shows_and_exports_its_units_by_their_symbols) {
    // The edit is made to the revision's text, so side A stays in millimetres and side B reads the
    // same numbers as feet.
    project_test::Revision_Pair pair("compare_feet", [](std::string text) {
        const std::string millimetre = "#13= IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);";
        const std::size_t at = text.find(millimetre);
        // If the sample no longer has this line, an empty text is handed back rather than a
        // revision still in millimetres.
        if (at == std::string::npos) return std::string();
        // The new unit keeps the number #13, so whatever refers to the length unit now reaches the
        // foot, defined as 0.3048 metre. Its helper lines take numbers from #9001 up, away from
        // the sample's own.
        text.replace(at, millimetre.size(),
                     "#13= IFCCONVERSIONBASEDUNIT(#9001,.LENGTHUNIT.,'FOOT',#9002);\n"
                     "#9001= IFCDIMENSIONALEXPONENTS(1,0,0,0,0,0,0);\n"
                     "#9002= IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(0.3048),#9003);\n"
                     "#9003= IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);");
        return text;
    });
    BOOST_TEST_REQUIRE(pair.wall != nullptr);
    const auto root = build_comparison_tree(pair.wall->previous_revision->tree_node, pair.wall->tree_node);
    BOOST_TEST_REQUIRE(root != nullptr);
    const Prop_Tree_Node* height = find_row(*root, u"Height");
    BOOST_TEST_REQUIRE(height != nullptr);
    // Column 2 is side A's unit and column 5 side B's.
    BOOST_TEST(comparison_cell(*height, 2, false).text.to_utf8() == "mm");
    BOOST_TEST(comparison_cell(*height, 5, false).text.to_utf8() == "ft");
    compare::Exporter e;
    e.show_only_differences = false;
    e.root = root.get();
    e.columns = compare::Exporter::default_columns();
    const std::string path = pair.folder.file("feet.xlsx");
    e.write(path);
    const std::string strings = entry_text(path, "xl/sharedStrings.xml");
    // Has to stand beside the next check, which would also pass if the strings could not be read.
    // The angle brackets make sure that the symbol is the whole text of a cell.
    BOOST_TEST(strings.find(">ft<") != std::string::npos);
    BOOST_TEST(strings.find("FOOT") == std::string::npos);
}

BOOST_AUTO_TEST_CASE(a_workbook_that_cannot_be_written_throws) {
    // No tree is set, as the refusal must come from the folder that does not exist.
    compare::Exporter e;
    e.columns = compare::Exporter::default_columns();
    BOOST_CHECK_THROW(e.write("/nonexistent-folder/x.xlsx"), Exception);
}

// The same building written in metres and in feet, a wall of each compared in the window: no row
// is marked, though every length, area and volume is written in other numbers; each side shows
// its own units.
BOOST_AUTO_TEST_CASE(the_same_wall_in_metres_and_in_feet_differs_in_no_row) {
    trees_test::Scratch_Folder folder("compare_units");
    Loaded_File metres(folder.write("building-m.ifc", unit_building::building_text(unit_building::metre)),
                       {});
    Loaded_File feet(folder.write("building-ft.ifc", unit_building::building_text(unit_building::foot)), {});
    // The second pair of parentheses is needed because BOOST_TEST does not take a bare && in its
    // expression.
    BOOST_TEST_REQUIRE((metres.result == model_load_ok && feet.result == model_load_ok));
    // Gives the first node of that name or null. Each model is its own tree here, not a revision
    // of the other, so the two walls are paired by hand.
    const auto wall_of = [](Ifc_Tree& tree) -> Ifc_Tree_Node* {
        for (Smp_Node* n = tree.first(); n != nullptr; n = n->next())
            if (auto* node = static_cast<Ifc_Tree_Node*>(n);
                node->get_name() != nullptr && std::u16string_view(node->get_name()) == u"Wall with opening")
                return node;
        return nullptr;
    };
    Ifc_Tree_Node* a = wall_of(metres.tree);
    Ifc_Tree_Node* b = wall_of(feet.tree);
    BOOST_TEST_REQUIRE((a != nullptr && b != nullptr));
    const auto root = build_comparison_tree(a, b);
    BOOST_TEST_REQUIRE(root != nullptr);
    // Goes through every row, not just the properties, so a length, area or volume compared by its
    // written number would show up here.
    for (const Smp_Node* n = root.get(); n != nullptr; n = n->next()) {
        const auto* r = static_cast<const Prop_Tree_Node*>(n);
        const Ifc_Tree_Node* side = r->node_a != nullptr ? r->node_a : r->node_b;
        // The row's name is given as the message, from whichever side has one, so a failure tells
        // which quantity was marked.
        BOOST_TEST(r->difference_column == compare::difference_none,
                   (side != nullptr && side->get_name() != nullptr ? UnicodeString(side->get_name()).to_utf8()
                                                                   : std::string("row")));
    }
    // Shows that the two sides really are in different units; without this the loop above would
    // pass just as well on two models in metres.
    const Prop_Tree_Node* length = find_row(*root, u"Length");
    BOOST_TEST_REQUIRE(length != nullptr);
    BOOST_TEST(comparison_cell(*length, 2, false).text.to_utf8() == "m");
    BOOST_TEST(comparison_cell(*length, 5, false).text.to_utf8() == "ft");
}

BOOST_AUTO_TEST_SUITE_END()
