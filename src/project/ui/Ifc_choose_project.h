// Tfrm_choose_project: the modal choice of the loaded file a new revision belongs to, among the
// files that have no revisions yet.
#pragma once

#include "core/ui/TIniForm.h"

class Ifc_File_Node;
class Ifc_Tree;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class Tfrm_choose_project : public TIniForm {
public:
    enum Column : int { COL_NONE, COL_FILE_NR, COL_DATE, COL_FILENAME, column_count };

    Tfrm_choose_project(QWidget* owner, Ifc_Tree& model);
    ~Tfrm_choose_project() override;

    // The record of the current row; null for none.
    Ifc_File_Node* chosen() const;
    // The program's font and colour design is not applied to this dialog.
    void apply_design() override {}

    QTreeWidget* grid = nullptr;
    QPushButton* btn_ok = nullptr;
    QPushButton* btn_cancel = nullptr;

private:
    void fill_grid(Ifc_Tree& model);
    void grid_select_cell();
};

// Shows the dialog over the model's files: the chosen record, or null when it was cancelled.
// GUI thread.
Ifc_File_Node* choose_base_file_dialog(QWidget* owner, Ifc_Tree& model);
