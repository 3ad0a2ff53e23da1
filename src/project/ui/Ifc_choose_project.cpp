/*
 * Lets the user pick one loaded file from a list in a modal dialog. The list is filled once, in
 * the constructor; each row for a file carries that file's pointer in the user data of the first
 * column, and the choice is read back from the current row. The same lookup enables OK, so the row
 * that says there is no data cannot be accepted. The pointers are borrowed from the model, so a
 * chosen record is good only while the model keeps it.
 */
#include "project/ui/Ifc_choose_project.h"

#include "core/Localization.h"
#include "platform/forms/qt_strings.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/ui/file_list_grid.h"

#include <QtCore/QDateTime>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {

QString text_of(const char* key) {
    return to_qstring(program_texts.get(key));
}

// Width samples of the columns (the first is fixed at 30 pixels).
const char* const width_samples[Tfrm_choose_project::column_count] = {"", "88", "8888-88-88 88:88:88",
                                                                      "8888888888888888"};
const char* const caption_keys[Tfrm_choose_project::column_count] = {"", "", "txt_date", "txt_file_name"};

// Days since 1899-12-30 (the record times) as the local date and time.
QString record_time_text(double days) {
    // 25569 days lie between 1899-12-30 and 1970-01-01, where Qt's milliseconds start, and a day
    // has 86400000 of them. A record time of 25569.5 gives 43200000 ms, which is noon UTC on the
    // first day of 1970, shown in local time.
    constexpr double epoch_days = 25569.0;
    const qint64 ms = static_cast<qint64>((days - epoch_days) * 86400000.0);
    return QLocale().toString(QDateTime::fromMSecsSinceEpoch(ms), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

Tfrm_choose_project::Tfrm_choose_project(QWidget* owner, Ifc_Tree& model) : TIniForm(owner) {
    setObjectName(QStringLiteral("frm_choose_project"));
    grid = make_file_list_grid(this, caption_keys, width_samples, column_count, 18);
    grid->headerItem()->setText(COL_FILE_NR, QStringLiteral("File"));
    grid->setRootIsDecorated(false);
    btn_ok = new QPushButton(text_of("txt_ok"), this);
    btn_ok->setObjectName(QStringLiteral("btn_ok"));
    btn_ok->setDefault(true);
    btn_cancel = new QPushButton(text_of("txt_cancel"), this);
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("pnl_bottom_line"));
    line->setFrameShape(QFrame::HLine);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btn_ok);
    buttons->addWidget(btn_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid, 1);
    layout->addWidget(line);
    layout->addLayout(buttons);
    setWindowTitle(text_of("txt_select_project"));
    init_layout("Wybierz projekt IFC", "", 660, 300, 460, 237);

    QObject::connect(btn_ok, &QPushButton::clicked, this, [this] { accept(); });
    QObject::connect(btn_cancel, &QPushButton::clicked, this, [this] { reject(); });
    QObject::connect(grid, &QTreeWidget::currentItemChanged, this, [this] { grid_select_cell(); });
    QObject::connect(grid, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (btn_ok->isEnabled()) accept();
    });
    // Filled last: setting the current row runs grid_select_cell, which needs btn_ok to exist.
    fill_grid(model);
}

Tfrm_choose_project::~Tfrm_choose_project() {
    save_layout("");
}

void Tfrm_choose_project::fill_grid(Ifc_Tree& model) {
    grid->clear();
    // Only the files that have no revisions yet can take a new one.
    int position = -1; // among the top-level files: the file's number in the lists
    for (Smp_Node* n = model.files.first(); n != nullptr; n = n->next_sibling()) {
        auto* file = static_cast<Ifc_File_Node*>(n);
        // Counted before the skip below, so files with revisions use up a number too: of files 0,
        // 1 and 2, where 1 has revisions, the rows read 0 and 2.
        ++position;
        if (file->first_child() != nullptr) continue;
        auto* item = new QTreeWidgetItem(grid);
        item->setData(COL_NONE, Qt::UserRole, QVariant::fromValue(static_cast<void*>(file)));
        item->setText(COL_FILE_NR, QString::asprintf("%i", position));
        item->setText(COL_DATE, record_time_text(file->record_time));
        item->setText(COL_FILENAME, to_qstring(file->display_name));
    }
    if (grid->topLevelItemCount() == 0) {
        auto* none = new QTreeWidgetItem(grid);
        none->setFirstColumnSpanned(true);
        none->setText(COL_NONE, text_of("txt_no_data"));
    }
    grid->setCurrentItem(grid->topLevelItem(0));
    // Called directly as well, so that the state of OK does not depend on whether the line above
    // raised its signal.
    grid_select_cell();
}

Ifc_File_Node* Tfrm_choose_project::chosen() const {
    const QTreeWidgetItem* item = grid->currentItem();
    // A row without user data holds an invalid variant, whose pointer value is null, the same
    // answer as for no row at all.
    return item != nullptr ? static_cast<Ifc_File_Node*>(item->data(COL_NONE, Qt::UserRole).value<void*>())
                           : nullptr;
}

void Tfrm_choose_project::grid_select_cell() {
    btn_ok->setEnabled(chosen() != nullptr);
}

Ifc_File_Node* choose_base_file_dialog(QWidget* owner, Ifc_Tree& model) {
    Tfrm_choose_project dialog(owner, model);
    // The choice is read while the dialog still lives, as its grid holds the pointer.
    return dialog.exec() == QDialog::Accepted ? dialog.chosen() : nullptr;
}
