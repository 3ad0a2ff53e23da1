#include "controls/Kv_column_grid.h"
#include "controls/Kv_grid_export.h"
#include "core/Localization.h"
#include "core/zip_file.h"
#include "pixel_probe.h"
#include "platform/exception.h"
#include "platform/forms/qt_strings.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

const GRID_COLUMN export_columns[] = {
    {"COL_NONE", u"", u"", 15, false},
    {"COL_NAME", u"Name", u"8888888888", 0, false},
    {"COL_HIDDEN", u"Hidden", u"8888", 0, true},
    {"COL_VALUE", u"Value", u"88888888", 0, false},
    {"COL_NOTE", u"Note", u"88888888", 0, false},
};

// Row 1 holds a quote and a line break, row 2 numbers, row 3 is hidden, row 4 a
// caption over the whole row.
struct Export_Grid {
    Export_Grid() {
        INIT_GRID init;
        init.col_count = 5;
        init.row_count = 5;
        init.fixed_cols = 1;
        init.fixed_rows = 1;
        grid.resize(500, 200);
        grid.OnCellData = [](KV_standard_grid*, GridCellData& cell) {
            if (cell.row == 0) return;
            if (cell.row == 4) {
                cell.set_row_caption(QStringLiteral("Storey"));
                return;
            }
            switch (cell.dataCol) {
            case 1:
                cell.text = cell.row == 1 ? QStringLiteral("say \"hi\"\nthen go") : QStringLiteral("wall");
                break;
            case 3:
                cell.text = cell.row == 2 ? QStringLiteral("1 234,50") : QStringLiteral("12 kg");
                cell.textFormat |= KV::DT_RIGHT;
                break;
            case 4:
                cell.text = QStringLiteral("n%1").arg(cell.row);
                break;
            default:
                cell.text = QStringLiteral("x");
                break;
            }
        };
        grid.init_grid(init, export_columns);
        grid.setRowHidden(3, true);
    }
    KV_column_grid grid;
};

// Splits CSV text with ";" after every field, doubled quotes and line breaks
// inside quotes, into rows of fields.
std::vector<std::vector<QString>> read_csv(const QString& text) {
    std::vector<std::vector<QString>> rows(1);
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u';') {
            rows.back().push_back(field);
            field.clear();
        } else if (c == u'\n') {
            rows.emplace_back();
        }
    }
    if (rows.back().empty()) rows.pop_back();
    return rows;
}

std::string sheet_xml(const QString& path) {
    Zip_File zip(to_unicode(path));
    BOOST_REQUIRE(zip.is_open());
    BOOST_REQUIRE(zip.find_entry("xl/worksheets/sheet1.xml"));
    std::string xml;
    char buffer[4096];
    for (std::size_t n; (n = zip.read(buffer, sizeof buffer)) > 0;)
        xml.append(buffer, n);
    return xml;
}

struct Number_Row {
    const char* text;
    char decimal;
    char thousands;
    bool is_number;
    double value;
};
std::ostream& operator<<(std::ostream& os, const Number_Row& row) {
    return os << row.text << " with '" << row.decimal << "' and '" << row.thousands << "'";
}
const Number_Row number_rows[] = {
    {"1\xA0"
     "234,50",
     ',', '\xA0', true, 1234.5},
    {"1 234,50", ',', ' ', true, 1234.5},
    {"1 234,50", '.', ',', true, 123450},
    {"12 kg", ',', ' ', false, 0},
    {"-3.25", '.', ',', true, -3.25},
    {"", '.', ',', false, 0},
};

} // namespace

BOOST_AUTO_TEST_SUITE(grid_export)

BOOST_DATA_TEST_CASE(numbers_of_right_aligned_cells, bdata::make(number_rows), row) {
    double value = 0;
    const QString text = QString::fromLatin1(row.text);
    BOOST_TEST(read_export_number(text, QChar::fromLatin1(row.decimal), QChar::fromLatin1(row.thousands),
                                  value) == row.is_number);
    if (row.is_number) BOOST_TEST(value == row.value);
}

BOOST_AUTO_TEST_CASE(a_chain_of_merged_cells_becomes_one_area) {
    std::vector<Merge_Area> areas;
    for (int c = 0; c < 3; ++c)
        add_merge_area(areas, Merge_Area{c, 4, c + 1, 4});
    BOOST_REQUIRE(areas.size() == 1u);
    BOOST_TEST(areas[0].first_col == 0);
    BOOST_TEST(areas[0].last_col == 3);
    add_merge_area(areas, Merge_Area{1, 4, 2, 4});
    BOOST_TEST(areas.size() == 1u);
}

BOOST_FIXTURE_TEST_CASE(the_csv_file_reads_back_into_the_same_cells, Export_Grid) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grid.csv"));
    grid.ExportToCsv(path);
    QFile file(path);
    BOOST_REQUIRE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    BOOST_TEST(text.contains(QStringLiteral("\"say \"\"hi\"\"\nthen go\";")));
    const auto rows = read_csv(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    BOOST_REQUIRE(rows.size() == 5u);
    // Column 0 and the hidden column are not written.
    BOOST_TEST(rows[0] == (std::vector<QString>{QStringLiteral("Name"), QStringLiteral("Value"),
                                                QStringLiteral("Note")}));
    BOOST_TEST(rows[1][0] == QStringLiteral("say \"hi\"\nthen go"));
    BOOST_TEST(rows[2][1] == QStringLiteral("1 234,50"));
    BOOST_TEST(rows[3].empty());      // the hidden row
    BOOST_TEST(rows[4][0].isEmpty()); // a spanning caption is left out
}

// The save dialog as a user fills it: a file name, a filter, the open box.
struct Chosen_Save : KV_save_dialog {
    bool Execute(const QString& proposed, const QString&, QString& file_name, int& filter_index,
                 bool& open_after) override {
        proposed_name = proposed;
        file_name = chosen;
        filter_index = filter;
        open_after = open;
        return true;
    }
    QString chosen;
    int filter = 2;
    bool open = true;
    QString proposed_name;
};

// A stand-in for the desktop's opener, found first on the PATH, that writes down
// the arguments it was started with, one a line.
struct Fake_Opener {
    Fake_Opener() : log(dir.filePath(QStringLiteral("opened.txt"))), old_path(qgetenv("PATH")) {
        QFile script(dir.filePath(QStringLiteral("xdg-open")));
        BOOST_REQUIRE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + log.toLocal8Bit() +
                     ".part' && mv '" + log.toLocal8Bit() + ".part' '" + log.toLocal8Bit() + "'\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", dir.path().toLocal8Bit() + ':' + old_path);
    }
    ~Fake_Opener() { qputenv("PATH", old_path); }
    // What the opener was given, once it has run (empty when it never ran).
    QString arguments(int wait_ms) const {
        QElapsedTimer clock;
        clock.start();
        while (!QFile::exists(log) && clock.elapsed() < wait_ms)
            QThread::msleep(20);
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }
    QTemporaryDir dir;
    QString log;
    QByteArray old_path;
};

BOOST_FIXTURE_TEST_CASE(an_export_opens_in_the_desktops_program_when_the_user_asks, Export_Grid) {
    Fake_Opener opener;
    QTemporaryDir out;
    Chosen_Save save;
    // Blanks, a semicolon and a would-be command stay one argument: no shell reads it.
    save.chosen = out.filePath(QStringLiteral("grid; $(touch x) 'list'.csv"));
    KV_column_grid::SaveDialog = &save;
    grid.ExportGridToFile();
    KV_column_grid::SaveDialog = nullptr;
    BOOST_TEST(QFile::exists(save.chosen));
    BOOST_TEST(opener.arguments(60000) == save.chosen + QLatin1Char('\n'));
}

BOOST_FIXTURE_TEST_CASE(an_export_without_the_open_box_is_not_opened, Export_Grid) {
    Fake_Opener opener;
    QTemporaryDir out;
    Chosen_Save save;
    save.chosen = out.filePath(QStringLiteral("grid.xlsx"));
    save.filter = 1;
    save.open = false;
    KV_column_grid::SaveDialog = &save;
    grid.ExportGridToFile();
    KV_column_grid::SaveDialog = nullptr;
    BOOST_TEST(QFile::exists(save.chosen));
    BOOST_TEST(opener.arguments(300).isEmpty());
}

BOOST_FIXTURE_TEST_CASE(a_csv_file_that_cannot_be_written_is_an_error, Export_Grid) {
    BOOST_CHECK_THROW(grid.ExportToCsv(QStringLiteral("/nonexistent-folder/grid.csv")), EFileError);
}

// Found in a Polish window: a CSV file that could not be written was refused with Qt's reason in
// English ("Filename refers to a directory"). Qt's reasons, its own and the system's, read in the
// user's language as every other reason does.
struct Csv_Refusal_Row {
    const char* what;
    const char* key;    // the reason's text in the language files
    const char* polski; // its text there, which the refusal gives
};
std::ostream& operator<<(std::ostream& os, const Csv_Refusal_Row& row) {
    return os << row.what;
}
const Csv_Refusal_Row csv_refusal_rows[] = {
    {"a folder", "txt_qt_file_is_folder", "Nazwa pliku wskazuje katalog"},
    {"in a missing folder", "txt_errno_enoent", "Nie ma takiego pliku ani katalogu"},
};

BOOST_DATA_TEST_CASE_F(Export_Grid, a_csv_file_that_cannot_be_written_is_refused_in_the_user_language,
                       bdata::make(csv_refusal_rows), row) {
    struct Texts {
        Texts(const char* key, const char* text) { program_texts.set(key, UnicodeString::from_utf8(text)); }
        ~Texts() { program_texts.clear(); }
    } texts(row.key, row.polski);
    QTemporaryDir dir;
    const QString path = std::strcmp(row.key, "txt_qt_file_is_folder") == 0
                             ? dir.path()
                             : dir.filePath(QStringLiteral("missing/grid.csv"));
    std::string told;
    try {
        grid.ExportToCsv(path);
    } catch (const EFileError& e) {
        told = e.message().to_utf8();
    }
    BOOST_TEST(told == "Cannot write " + path.toStdString() + ": " + row.polski);
}

BOOST_FIXTURE_TEST_CASE(the_spreadsheet_holds_numbers_merges_and_widths, Export_Grid) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grid.xlsx"));
    BOOST_REQUIRE(grid.ExportToXls(path));
    const std::string xml = sheet_xml(path);
    // The right-aligned "1 234,50" is a number whatever the locale's separators
    // are, as long as "," is read as the decimal point or the space skipped.
    BOOST_TEST(
        (xml.find("<v>1234.5</v>") != std::string::npos || xml.find("<v>123450</v>") != std::string::npos));
    // Four exported columns (the hidden one left out); the caption row, the
    // fourth output row, is one merged area over all of them.
    BOOST_TEST(xml.find("<mergeCell ref=\"A4:D4\"/>") != std::string::npos);
    BOOST_TEST(xml.find("customWidth=\"1\"") != std::string::npos);
    BOOST_TEST(xml.find("E1") == std::string::npos);
    // Each worksheet column is as wide as its grid column: a width in characters
    // of seven pixels, cut to 1/256.
    std::vector<int> grid_widths;
    for (int c = 0; c < grid.ColCount(); ++c)
        if (grid.ColWidths(c) != -1) grid_widths.push_back(grid.ColWidths(c));
    std::vector<double> sheet_widths;
    for (std::size_t at = xml.find("<col "); at != std::string::npos; at = xml.find("<col ", at + 1)) {
        const std::size_t w = xml.find("width=\"", at) + 7;
        sheet_widths.push_back(std::stod(xml.substr(w, xml.find('"', w) - w)));
    }
    BOOST_TEST_REQUIRE(sheet_widths.size() == grid_widths.size());
    for (std::size_t i = 0; i < grid_widths.size(); ++i)
        BOOST_TEST(sheet_widths[i] * 7 == static_cast<double>(grid_widths[i]),
                   boost::test_tools::tolerance(7.0 / 256 / grid_widths[i]));
    // A row height in pixels comes out in points (3/4).
    const int name_height = grid.RowHeights(1);
    const std::string height = "ht=\"" + QString::number(name_height * 0.75).toStdString() + "\"";
    BOOST_TEST(xml.find(height) != std::string::npos);
}

BOOST_AUTO_TEST_SUITE_END()
