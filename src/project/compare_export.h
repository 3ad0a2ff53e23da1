// A comparison of two objects written to an ".xlsx" workbook: the picture of the comparison
// view on top, the "Object A" / "Object B" header, then one row per comparison row with the
// window's texts, colours and hatching, the tree levels as row outline groups. GUI thread.
#pragma once

#include "platform/unicode_string.h"

#include <map>
#include <string>

class Prop_Tree_Node;

namespace compare {

struct Column {
    UnicodeString caption;
    int width = 0; // pixels
};

// Pixel height of a sheet row at the sheet's default height (15 points).
constexpr int default_row_pixels = 20;
// Row groups nest at most this deep; deeper rows are written but not grouped under their parents.
constexpr int max_outline_depth = 7;

class Exporter {
public:
    // The window's columns 0 to 6 as its grid shows them.
    static std::map<int, Column> default_columns();

    // Creates, fills and writes the workbook (into a temporary file beside path, renamed over
    // it when whole); throws Exception saying why when it cannot be written, path then as it was.
    void write(const std::string& path);

    bool show_only_differences = true;
    // The PNG picture of the view (empty for none) and its pixel height.
    std::string picture_png;
    int picture_height = 0;
    // Not owned.
    const Prop_Tree_Node* root = nullptr;
    std::map<int, Column> columns;

private:
    // Writes the workbook into path; its reasons name the file the user chose (shown), not the
    // temporary one.
    void write_workbook(const std::string& path, const UnicodeString& shown);
};

} // namespace compare
