// The dialog of the user's classification trees as a person uses it: the type chosen in the row's
// combo, the delimiter typed and cleared, levels added and deleted, a standard file loaded,
// Rebuild storing the definitions and their file, Cancel changing nothing.
#include "project/ui/classif_tree_def_dialog.h"

#include "../trees/trees_test_support.h"
#include "classified_model.h"

#include "core/Localization.h"
#include "core/ifc_config.h"
#include "model/product/ifc_project.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionComboBox>
#include <QtWidgets/QTreeWidget>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <filesystem>

using namespace trees_test;
using namespace project_test;

namespace {

// The ground of each test here: a scratch folder, settings that point into it, recorded UI calls
// and a model with one loaded IFC file. The constructor only notes whether the load succeeded, so
// each test requires loaded before it goes on.
struct Classified {
    Classified() : folder("classif_dialog"), settings(folder), scope(ui) {
        // Set before the load and before any dialog exists, so the classification files looked for
        // and written lie in the scratch folder.
        settings.config.classif_dir = UnicodeString::from_utf8(folder.file("classifications"));
        Ifc_File_Tree pending;
        queue_file(pending, folder.write("c.ifc", classified_model()));
        loaded = load_files(model, pending, {}).loaded == 1u;
    }
    Ifc_Classification* classification() { return first_classification(model); }
    // The file name is the classification's caption: name, edition and date joined by " - ". The
    // extension is passed with its dot, as in ".cls_def".
    std::string cls_file(const char* extension) const {
        return folder.file("classifications") + "/Uniclass - 2.0 - 2020-01-01" + extension;
    }
    // The order of the members matters: settings is built from folder and scope from ui, and
    // destruction runs the other way, so each is gone before what it was built on.
    Scratch_Folder folder;
    Scoped_Settings settings;
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    Ifc_Tree model;
    bool loaded = false;
};

// The classification is the first child of the project's row; null when there is no project row or
// it has no child. Ask for the item again after a change of type, since the rows are then filled
// anew.
QTreeWidgetItem* classification_item(QTreeWidget& grid) {
    return grid.topLevelItem(0) != nullptr ? grid.topLevelItem(0)->child(0) : nullptr;
}

// The editor of the classification's row in a column, or null when the widget there is not a W.
// The pointer holds only until the rows are filled again, so tests fetch it anew after each change
// of type.
template <typename W> W* editor(Tfrm_Classif_Tree_Def& d, int column) {
    return qobject_cast<W*>(d.grid->itemWidget(classification_item(*d.grid), column));
}

// Edits reach the rows through queued events, and handling one event may queue another. Several
// passes let such chains run out before a test looks at the result.
void settle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Name, edition and date give the caption "Uniclass - 2.0 - 2020-01-01", the one the model's
// classification has, so Load accepts this file for its row. Its single item has the ID "Ss",
// which the tests look up to see whether the items were loaded.
const char* standard_file = R"(<BuildingInformation><Classification><System>
  <Name>Uniclass</Name><EditionVersion>2.0</EditionVersion>
  <EditionDate><Day>1</Day><Month>1</Month><Year>2020</Year></EditionDate>
  <Items><Item><ID>Ss</ID><Name>Systems</Name></Item></Items>
</System></Classification></BuildingInformation>)";

// A malformed standard file (its Items never closed) and what the box says of it in a language.
struct Malformed_Row {
    const char* language;
    // The message is kept in two parts because the path between them lies in a scratch folder and
    // is known only when the test runs.
    const char* before_path;
    const char* after_path;
};
// Boost.Test prints the sample of a data-driven case, so the row type needs this operator; the
// language is enough to tell the rows apart.
std::ostream& operator<<(std::ostream& os, const Malformed_Row& row) {
    return os << row.language;
}
// The 45 counts from 0 in the broken text of the test below: the two start tags take 21 and 16
// characters, so "</System>" begins at 37, and the 8 characters of "</System" lead to its ">" at
// 45. A change to that text moves the number in both languages.
const Malformed_Row malformed_rows[] = {
    {"English", "The classification file \"", "\" cannot be read: mismatched end tag at character 45"},
    {"Polski", "Nie można odczytać pliku klasyfikacji \"",
     "\": znacznik zamykający nie pasuje do otwierającego przy znaku 45"},
};

} // namespace

// The label lets a run select or leave out these tests, which need a Qt platform to show windows
// on.
BOOST_AUTO_TEST_SUITE(classif_tree_def_gui, *boost::unit_test::label("gui"))

BOOST_AUTO_TEST_CASE(a_delimiter_typed_in_the_row_is_stored_by_rebuild) {
    Classified m;
    BOOST_TEST_REQUIRE(m.loaded);
    Tfrm_Classif_Tree_Def d(m.model, nullptr);
    d.show();
    settle();
    BOOST_TEST_REQUIRE(d.rows().size() == 1u);
    BOOST_TEST_REQUIRE(classification_item(*d.grid) != nullptr);
    d.grid->setCurrentItem(classification_item(*d.grid));
    BOOST_TEST(d.btn_classif_load->isEnabled());
    // The row starts as type 0, which has no levels, so both level buttons are off while Load is
    // on.
    BOOST_TEST(!d.btn_add_level->isEnabled());
    BOOST_TEST(!d.btn_del_level->isEnabled());

    // The combo's index is the definition's type; 1 is the type split at a delimiter.
    editor<QComboBox>(d, Tfrm_Classif_Tree_Def::COL_CLS_TYPE)->setCurrentIndex(1);
    settle();
    BOOST_TEST(d.rows()[0].definition.type == 1);
    // Fetched only after the type has settled: the change of type gives the row new editors, and
    // the delimiter can be typed only under type 1.
    QLineEdit* delimiter = editor<QLineEdit>(d, Tfrm_Classif_Tree_Def::COL_DELIM);
    BOOST_TEST_REQUIRE(delimiter->isEnabled());
    delimiter->setFocus();
    QTest::keyClicks(delimiter, ".");
    // Return ends the edit, and the settle after it lets the change reach the row before it is
    // checked.
    QTest::keyClick(delimiter, Qt::Key_Return);
    settle();
    BOOST_TEST((d.rows()[0].definition.delimiter == u'.'));
    d.grab().save(QStringLiteral("classif_tree_def.png"));

    QTest::mouseClick(d.btn_rebuild, Qt::LeftButton);
    BOOST_TEST(d.result() == QDialog::Accepted);
    // Until Rebuild the choice lived only in the dialog's rows; now the model's classification has
    // it and its ".cls_def" file is written.
    BOOST_TEST(m.classification()->level_definition.type == 1);
    BOOST_TEST((m.classification()->level_definition.delimiter == u'.'));
    BOOST_TEST(m.model.project_changed == 1);
    BOOST_TEST(std::filesystem::exists(m.cls_file(".cls_def")));
}

// The user types the delimiter and clicks Rebuild at once, without Enter: the edit's change was
// still queued behind the click, and the classification was stored without its delimiter.
BOOST_AUTO_TEST_CASE(a_delimiter_typed_and_rebuild_clicked_at_once_is_stored) {
    Classified m;
    BOOST_TEST_REQUIRE(m.loaded);
    Tfrm_Classif_Tree_Def d(m.model, nullptr);
    d.show();
    d.activateWindow();
    // A widget has the keyboard focus only in an active window, and activation comes from the
    // window system some time after it is asked for. Without this wait the hasFocus check below
    // could fail.
    BOOST_TEST_REQUIRE(QTest::qWaitForWindowActive(&d));
    settle();
    d.grid->setCurrentItem(classification_item(*d.grid));
    QComboBox* type = editor<QComboBox>(d, Tfrm_Classif_Tree_Def::COL_CLS_TYPE);
    type->setFocus();
    // One step down from type 0 gives type 1, by the keyboard as a user would do it.
    QTest::keyClick(type, Qt::Key_Down);
    settle();
    BOOST_TEST_REQUIRE(d.rows()[0].definition.type == 1);
    QLineEdit* delimiter = editor<QLineEdit>(d, Tfrm_Classif_Tree_Def::COL_DELIM);
    BOOST_TEST_REQUIRE(delimiter->isEnabled());
    QTest::mouseClick(delimiter, Qt::LeftButton);
    BOOST_TEST_REQUIRE(delimiter->hasFocus());
    QTest::keyClicks(delimiter, ".");
    // No settle and no Return may come between the typing and this click: they would deliver the
    // queued edit first, and the test would no longer cover the case it is for.
    QTest::mouseClick(d.btn_rebuild, Qt::LeftButton);
    BOOST_TEST(d.result() == QDialog::Accepted);
    BOOST_TEST(m.classification()->level_definition.type == 1);
    BOOST_TEST((m.classification()->level_definition.delimiter == u'.'));
}

BOOST_AUTO_TEST_CASE(clearing_the_delimiter_makes_the_row_standard) {
    Classified m;
    BOOST_TEST_REQUIRE(m.loaded);
    // Type, delimiter and levels, set before the dialog is built because it takes its rows from
    // the model.
    m.classification()->level_definition = {1, u'-', {}};
    Tfrm_Classif_Tree_Def d(m.model, nullptr);
    d.show();
    settle();
    QLineEdit* delimiter = editor<QLineEdit>(d, Tfrm_Classif_Tree_Def::COL_DELIM);
    BOOST_TEST_REQUIRE(delimiter != nullptr);
    BOOST_TEST((delimiter->text() == QStringLiteral("-")));
    delimiter->setFocus();
    delimiter->selectAll();
    QTest::keyClick(delimiter, Qt::Key_Backspace);
    QTest::keyClick(delimiter, Qt::Key_Return);
    settle();
    // A delimiter definition without a delimiter cannot split anything, so the row falls back from
    // type 1 to 0, and the combo has to follow.
    BOOST_TEST(d.rows()[0].definition.type == 0);
    BOOST_TEST(editor<QComboBox>(d, Tfrm_Classif_Tree_Def::COL_CLS_TYPE)->currentIndex() == 0);
    // Cancel leaves the classification and its files as they were.
    QTest::mouseClick(d.btn_cancel, Qt::LeftButton);
    BOOST_TEST(d.result() == QDialog::Rejected);
    // The dialog's row already said 0, while the model keeps the 1 set above: the rows are copies
    // until Rebuild.
    BOOST_TEST(m.classification()->level_definition.type == 1);
    BOOST_TEST(!std::filesystem::exists(m.cls_file(".cls_def")));
}

BOOST_AUTO_TEST_CASE(levels_are_added_first_on_the_classification_and_after_a_level) {
    Classified m;
    BOOST_TEST_REQUIRE(m.loaded);
    // Type 2 cuts the code by position; each pair is a level's start and length, so {1, 2} and {3,
    // 2} are two adjoining parts of two characters.
    m.classification()->level_definition = {2, 0, {{1, 2}, {3, 2}}};
    Tfrm_Classif_Tree_Def d(m.model, nullptr);
    d.show();
    settle();
    d.select_row(0);
    BOOST_TEST(d.btn_add_level->isEnabled());
    QTest::mouseClick(d.btn_add_level, Qt::LeftButton);
    using Levels = std::vector<std::pair<uint8_t, uint8_t>>;
    // With the classification itself selected the new level goes to the front, as {0, 0} still to
    // be filled in.
    BOOST_TEST((d.rows()[0].definition.attributes == Levels{{0, 0}, {1, 2}, {3, 2}}));
    // The second argument is the index of a level, counted from 0. Level 1 is now {1, 2}, as the
    // insertion moved it, so the next new level lands at index 2, before {3, 2}.
    d.select_row(0, 1);
    BOOST_TEST(d.btn_del_level->isEnabled());
    QTest::mouseClick(d.btn_add_level, Qt::LeftButton);
    BOOST_TEST((d.rows()[0].definition.attributes == Levels{{0, 0}, {1, 2}, {0, 0}, {3, 2}}));
    // Index 0 is the empty level added first; the other empty one has to stay, which shows that
    // deletion goes by position and not by value.
    d.select_row(0, 0);
    QTest::mouseClick(d.btn_del_level, Qt::LeftButton);
    BOOST_TEST((d.rows()[0].definition.attributes == Levels{{1, 2}, {0, 0}, {3, 2}}));
    // The level rows show under a positions definition.
    QTreeWidgetItem* row = classification_item(*d.grid);
    BOOST_TEST(row->childCount() == 3);
    BOOST_TEST(!row->child(0)->isHidden());
    d.grab().save(QStringLiteral("classif_tree_def_levels.png"));
}

BOOST_AUTO_TEST_CASE(a_standard_file_of_the_classification_is_loaded_and_copied) {
    Classified m;
    BOOST_TEST_REQUIRE(m.loaded);
    Tfrm_Classif_Tree_Def d(m.model, nullptr);
    d.show();
    settle();
    d.select_row(0);
    // The first "2.0" in the text is the edition, so this file's caption becomes "Uniclass - 9.9 -
    // 2020-01-01". It belongs to another classification: Load warns and the row stays at type 0.
    std::string chosen = m.folder.write(
        "other.xml", std::string(standard_file).replace(std::string(standard_file).find("2.0"), 3, "9.9"));
    // Stands in for the file dialog, which would block the test. It captures chosen by reference,
    // so assigning a new path below decides what the next Load takes.
    d.choose_standard_file = [&] { return chosen; };
    QTest::mouseClick(d.btn_classif_load, Qt::LeftButton);
    BOOST_TEST(count_calls(m.ui, "show_warning", 41) == 1);
    BOOST_TEST(d.rows()[0].definition.type == 0);

    chosen = m.folder.write("uniclass.xml", standard_file);
    QTest::mouseClick(d.btn_classif_load, Qt::LeftButton);
    // Load sets type 3 in the row alone, but puts the items into the classification and copies the
    // file at once, without waiting for Rebuild.
    BOOST_TEST(d.rows()[0].definition.type == 3);
    BOOST_TEST(m.classification()->definition_items.count(u"Ss") == 1u);
    // The copy is named after the classification's caption and not after the chosen
    // "uniclass.xml".
    BOOST_TEST(std::filesystem::exists(m.cls_file(".cls_xml")));
    BOOST_TEST(d.btn_rebuild->isEnabled());
    // The type reaches the classification only with Rebuild.
    BOOST_TEST(m.classification()->level_definition.type == 0);
}

// The dialog on the classification's row with its standard file loaded, and the file its Load
// takes next.
struct Standard_Loaded {
    // Goes through one successful Load, so a test starts with type 3 in the row and the item "Ss"
    // in the classification, and can tell whether a later failed Load disturbs either.
    Standard_Loaded() {
        BOOST_TEST_REQUIRE(m.loaded);
        d.show();
        settle();
        d.select_row(0);
        chosen = m.folder.write("uniclass.xml", standard_file);
        // Captures this, so the function reads the member chosen at each Load; the object has to
        // stay where it was built.
        d.choose_standard_file = [this] { return chosen; };
        QTest::mouseClick(d.btn_classif_load, Qt::LeftButton);
        BOOST_TEST_REQUIRE(m.classification()->definition_items.count(u"Ss") == 1u);
    }
    // Declared before the dialog, which is built on its model and has to be destroyed first.
    Classified m;
    Tfrm_Classif_Tree_Def d{m.model, nullptr};
    std::string chosen;
};

// A well-formed file that holds no classification (no BuildingInformation, or none with a
// Classification) loaded nothing and said nothing: it is told as a file without a definition, and
// what was loaded stays.
BOOST_AUTO_TEST_CASE(a_well_formed_file_without_a_classification_is_told_and_what_was_loaded_stays) {
    Standard_Loaded loaded;
    Classified& m = loaded.m;
    Tfrm_Classif_Tree_Def& d = loaded.d;
    std::string& chosen = loaded.chosen;
    // In turn: a root of another name, a BuildingInformation without a Classification, and such a
    // BuildingInformation below another root.
    const char* files[] = {"<Other><Classification><System/></Classification></Other>",
                           "<BuildingInformation><Other/></BuildingInformation>",
                           "<Root><BuildingInformation><Other/></BuildingInformation></Root>"};
    for (const char* text : files) {
        // Forgets the calls of the round before, so the count of 1 below belongs to this file
        // alone.
        m.ui.clear_calls();
        chosen = m.folder.write("empty.xml", text);
        QTest::mouseClick(d.btn_classif_load, Qt::LeftButton);
        settle();
        // Warning 42 tells of a file without a definition; 41 is the one for a file of another
        // classification.
        BOOST_TEST(count_calls(m.ui, "show_warning", 42) == 1, text);
        BOOST_TEST(m.classification()->definition_items.count(u"Ss") == 1u);
        BOOST_TEST(d.rows()[0].definition.type == 3);
        BOOST_TEST(d.btn_rebuild->isEnabled());
    }
}

// In the designed 660 pixels every column shows whole beside the name, which takes the rest; the
// project's row names its file.
BOOST_AUTO_TEST_CASE(the_columns_fit_a_660_pixel_window_and_the_project_row_names_its_file) {
    Classified m;
    BOOST_TEST_REQUIRE(m.loaded);
    Tfrm_Classif_Tree_Def d(m.model, nullptr);
    // Sized before it is shown, so the columns are laid out for this width from the start.
    d.resize(660, 300);
    d.show();
    settle();
    QTreeWidget& grid = *d.grid;
    QHeaderView& header = *grid.header();
    // The header's length is the sum of its columns, so within the viewport's width nothing needs
    // scrolling sideways.
    BOOST_TEST(header.length() <= grid.viewport()->width());
    const QFontMetrics metrics(header.font());
    for (int c = 0; c < Tfrm_Classif_Tree_Def::column_count; ++c) {
        const int caption = metrics.horizontalAdvance(grid.headerItem()->text(c));
        // A column can fail in two ways: too narrow for its caption, or wide enough but running
        // past the right edge. This check and the next take one each.
        BOOST_TEST(header.sectionSize(c) >= caption, "column " << c);
        BOOST_TEST(header.sectionViewportPosition(c) + header.sectionSize(c) <= grid.viewport()->width(),
                   "column " << c);
    }
    // The name column gets what the others leave, so it is the one squeezed when they grow.
    BOOST_TEST(header.sectionSize(Tfrm_Classif_Tree_Def::COL_NAME) >= 100);
    QTreeWidgetItem* project = grid.topLevelItem(0);
    BOOST_TEST_REQUIRE(project != nullptr);
    BOOST_TEST(project->text(Tfrm_Classif_Tree_Def::COL_NAME).toStdString() == "P (c.ifc)");
    d.grab().save(QStringLiteral("classif_dialog_660.png"));
}

// A standard file in an encoding that cannot be read is refused with a box that names it; nothing
// is loaded or copied.
BOOST_AUTO_TEST_CASE(a_standard_file_of_an_unreadable_encoding_is_refused_in_a_box) {
    Classified m;
    BOOST_TEST_REQUIRE(m.loaded);
    Tfrm_Classif_Tree_Def d(m.model, nullptr);
    d.show();
    settle();
    std::string koi8 = standard_file;
    // The standard text has no declaration of its own, so this one becomes its start. The bytes
    // after it are plain ASCII, so only the declared name can be the cause of the refusal.
    koi8.insert(0, "<?xml version=\"1.0\" encoding=\"KOI8-R\"?>");
    const std::string chosen = m.folder.write("koi8.xml", koi8);
    d.choose_standard_file = [&] { return chosen; };
    d.select_row(0);
    QTest::mouseClick(d.btn_classif_load, Qt::LeftButton);
    settle();
    bool refused = false;
    for (const Ui_Call& call : m.ui.calls())
        if (call.kind == "error_box") {
            // The encoding may stand in the message's text or in one of its arguments, so they are
            // joined before the search.
            std::string shown = call.text.to_utf8();
            for (const UnicodeString& a : call.args)
                shown += a.to_utf8();
            if (shown.find("KOI8-R") != std::string::npos) refused = true;
        }
    BOOST_TEST(refused);
    BOOST_TEST(m.classification()->definition_items.empty());
    BOOST_TEST(!std::filesystem::exists(m.cls_file(".cls_xml")));
    BOOST_TEST(d.btn_rebuild->isEnabled());
}

// Found by a user: a malformed standard file loaded nothing and said nothing. The box names the
// file and says why in the window's language; the items loaded before and the row's type stay.
BOOST_DATA_TEST_CASE(a_malformed_standard_file_is_told_in_a_box_and_what_was_loaded_stays,
                     boost::unit_test::data::make(malformed_rows), row) {
    // The texts are global to the program. The destructor clears them even when a failed
    // requirement leaves the test early, so later tests do not run in this language; declared
    // first, it is destroyed after the dialog.
    struct Texts_Cleared {
        ~Texts_Cleared() { program_texts.clear(); }
    } cleared;
    BOOST_TEST_REQUIRE(program_texts.load_file(
        UnicodeString::from_utf8(std::string(TESSALINE_LANG_DIR "/") + row.language + ".lang")));
    Standard_Loaded loaded;
    Classified& m = loaded.m;
    Tfrm_Classif_Tree_Def& d = loaded.d;
    std::string& chosen = loaded.chosen;
    // Drops the calls recorded during the successful Load, so the boxes counted below come from
    // the broken file.
    m.ui.clear_calls();

    // Two elements are open when "</System>" comes, and it matches neither, so the parse stops
    // there; the position it gives is worked out at malformed_rows.
    chosen = m.folder.write("broken.xml", "<BuildingInformation><Classification></System></Classification>");
    QTest::mouseClick(d.btn_classif_load, Qt::LeftButton);
    settle();
    std::vector<std::string> boxes;
    for (const Ui_Call& call : m.ui.calls())
        if (call.kind == "error_box") boxes.push_back(call.text.to_utf8());
    BOOST_TEST_REQUIRE(boxes.size() == 1u);
    // Compares the whole message with the full path, so a wrong language, file or position fails
    // here.
    BOOST_TEST(boxes[0] == row.before_path + chosen + row.after_path);
    BOOST_TEST(m.classification()->definition_items.count(u"Ss") == 1u);
    BOOST_TEST(d.rows()[0].definition.type == 3);
    BOOST_TEST(d.btn_rebuild->isEnabled());
}

// Found by a user: the classification column was narrower than the combo's longest type, and
// "Standard classification" showed as "Standard classifica...". Each type shows whole in its field.
BOOST_DATA_TEST_CASE(every_type_the_row_offers_shows_whole_in_its_combo,
                     boost::unit_test::data::make({"English", "Polski"}), language) {
    struct Texts_Cleared {
        ~Texts_Cleared() { program_texts.clear(); }
    } cleared;
    for (const char* suffix : {".lang", ".ribbon"})
        BOOST_TEST_REQUIRE(program_texts.load_file(
            UnicodeString::from_utf8(std::string(TESSALINE_LANG_DIR "/") + language + suffix)));
    Classified m;
    BOOST_TEST_REQUIRE(m.loaded);
    Tfrm_Classif_Tree_Def d(m.model, nullptr);
    d.show();
    settle();
    for (int type = 0; type < 4; ++type) {
        QComboBox* combo = editor<QComboBox>(d, Tfrm_Classif_Tree_Def::COL_CLS_TYPE);
        BOOST_TEST_REQUIRE(combo != nullptr);
        BOOST_TEST_REQUIRE(combo->count() == 4);
        // For type 0 the index does not change and no signal is sent, so the first editors are the
        // ones measured; the other types go through a refill.
        combo->setCurrentIndex(type);
        settle();
        // A new type fills the rows again, with editors of their own.
        combo = editor<QComboBox>(d, Tfrm_Classif_Tree_Def::COL_CLS_TYPE);
        BOOST_TEST_REQUIRE(combo != nullptr);
        BOOST_TEST_REQUIRE(combo->currentIndex() == type);
        QStyleOptionComboBox option;
        // Copies the widget's size, state and font, but nothing particular to a combo, so the text
        // is set by hand on the next line.
        option.initFrom(combo);
        option.currentText = combo->currentText();
        const QRect field =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        // Measured against the edit field and not the whole combo, whose width also holds the
        // frame and the arrow: a text that fits the combo could still be cut off in its field.
        BOOST_TEST(combo->fontMetrics().horizontalAdvance(combo->currentText()) <= field.width(),
                   combo->currentText().toStdString() << " in " << field.width() << " pixels");
    }
    // The language is part of the name, so the second run does not overwrite the first one's
    // picture.
    d.grab().save(QStringLiteral("classif_tree_def_") + QString::fromLatin1(language) +
                  QStringLiteral(".png"));
}

BOOST_AUTO_TEST_SUITE_END()
