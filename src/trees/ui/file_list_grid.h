// The grid the file lists of the model trees show their files in (the revision list, the
// choice of a revision's base file): a read-only tree list of single selection whose column
// captions are texts of the program's table and whose widths fit a sample text each.
#pragma once

#include <QtWidgets/QTreeWidget>

// caption_keys and width_samples hold count entries; an empty key gives an empty caption, an
// empty sample a column of empty_sample_width pixels plus the margin. Every column is 30 pixels at
// the least. The grid belongs to parent.
QTreeWidget* make_file_list_grid(QWidget* parent, const char* const* caption_keys,
                                 const char* const* width_samples, int count, int empty_sample_width);
