// The pieces of grid export that stand on their own: CSV fields, the reading of
// numbers in right-aligned cells, and the joining of merged areas.
#pragma once

#include <QtCore/QString>

#include <vector>

// One field: the text in double quotes (quotes inside doubled), then ";".
QString csv_field(const QString& text);

// Reads a right-aligned cell text as a number: blanks, no-break spaces and the
// thousands separator are skipped, "." and "," are the decimal separator; any
// other character makes the text no number.
bool read_export_number(const QString& text, QChar decimal, QChar thousands, double& value);

struct Merge_Area {
    int first_col;
    int first_row;
    int last_col;
    int last_row;
};

// Adds an area, dropping one inside a listed area and joining one that
// continues a listed area along its rows or columns.
void add_merge_area(std::vector<Merge_Area>& areas, Merge_Area area);
