/*
 * Builds the grid in one pass: columns and captions first, then widths measured in the grid's own
 * font. It adds no rows.
 */
#include "trees/ui/file_list_grid.h"

#include "core/Localization.h"
#include "platform/forms/qt_strings.h"

#include <QtGui/QFontMetrics>

#include <algorithm>

QTreeWidget* make_file_list_grid(QWidget* parent, const char* const* caption_keys,
                                 const char* const* width_samples, int count, int empty_sample_width) {
    auto* grid = new QTreeWidget(parent);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setColumnCount(count);
    QStringList captions;
    // The first character is read unchecked, so an entry must be an empty string, not null, to
    // mean no caption.
    for (int c = 0; c < count; ++c)
        captions << (caption_keys[c][0] != 0 ? to_qstring(program_texts.get(caption_keys[c])) : QString());
    grid->setHeaderLabels(captions);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    const QFontMetrics metrics(grid->font());
    for (int c = 0; c < count; ++c) {
        const int sample = width_samples[c][0] != 0
                               ? metrics.horizontalAdvance(QString::fromLatin1(width_samples[c]))
                               : empty_sample_width;
        // A sample 50 pixels wide gives 62; one of 10 gives 22, which is raised to 30.
        grid->setColumnWidth(c, std::max(30, sample + 12));
    }
    return grid;
}
