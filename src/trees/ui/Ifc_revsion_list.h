// Tfrm_revision_list: the modal list of the files loaded into the model and their revisions.
// The user switches files in and out, names a file's project, writes notes, adds files and
// revisions through the main window's commands and deletes the checked files and revisions.
#pragma once

#include "core/ui/TIniForm.h"

#include <functional>
#include <vector>

class Ifc_File_Node;
class Ifc_Tree;
class KV_Undo_Redo;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// What the window asks of the main window. Any of them may be empty.
struct Revision_List_Hooks {
    // The add-file and open-revision commands (the new files become revisions of base).
    std::function<void()> add_file;
    std::function<void(Ifc_File_Node& base)> add_revision;
    // Rebuilds the views after files or revisions went (the trees, the grids, the renderer's
    // product list), checking for unreferenced items when asked.
    std::function<void(bool check_unreferenced)> refresh_views;
    // The view lets go of its selection before files or revisions (and their nodes) go.
    std::function<void()> clear_selection;
    // The structure and property grids show what a rename changed.
    std::function<void()> repaint_grids;
    // The open project has changes to save.
    std::function<void()> mark_project_changed;
    // The undo history cleared before anything is deleted (its entries name nodes).
    KV_Undo_Redo* history = nullptr;
};

class Tfrm_revision_list : public TIniForm {
public:
    // Columns of the grid.
    enum Column : int {
        COL_NONE,
        COL_ACTIVE,
        COL_VISIBLE,
        COL_REVISION,
        COL_DATE,
        COL_FILENAME,
        COL_NAME,
        COL_CHECKBOX,
        COL_INFO,
        COL_NETTO,
        COL_BRUTTO,
        column_count
    };

    Tfrm_revision_list(QWidget* owner, Ifc_Tree& model, Revision_List_Hooks hooks, bool with_loaded_column);
    ~Tfrm_revision_list() override;

    // 2 when nothing changed, 6 after a change.
    int result() const { return result_; }
    // 1: the window may close; 0 while no file is loaded.
    int close_action() const { return close_action_; }

    // The grid's rows again from the model's files.
    void fill_grid();
    // fill_grid once the events being handled are done: what the grid's own clicks and changes
    // call, since the view still reads the row it handled after they return.
    void queue_fill_grid();
    void update_buttons();
    void btn_add_file_click();
    void btn_add_revision_click();
    void btn_delete_revision_click();
    void btn_close_click();
    void grid_checkbox_click(Ifc_File_Node& file);
    void edit_name_exit(Ifc_File_Node& file, const QString& text);
    void edit_info_exit(Ifc_File_Node& file, const QString& text);

    QTreeWidget* grid = nullptr;
    QPushButton* btn_add_file = nullptr;
    QPushButton* btn_add_revision = nullptr;
    QPushButton* btn_block_revision = nullptr;
    QPushButton* btn_unblock_revision = nullptr;
    QPushButton* btn_delete_revision = nullptr;
    QPushButton* btn_close = nullptr;

    // The record a row shows; null for none.
    Ifc_File_Node* file_of(QTreeWidgetItem* item) const;
    QTreeWidgetItem* item_of(const Ifc_File_Node* file) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void item_changed(QTreeWidgetItem* item, int column);
    void fill_row(QTreeWidgetItem& item, Ifc_File_Node& file);
    std::vector<Ifc_File_Node*> checked_records() const;
    Ifc_File_Node* current_file() const;

    Ifc_Tree& model_;
    Revision_List_Hooks hooks_;
    int result_ = 2;
    int close_action_ = 1;
    bool filling_ = false;
    bool fill_queued_ = false;
};

// Runs the window modally over the model's files: the main window's entry. The result (2 or 6).
int show_revision_list(QWidget* owner, Ifc_Tree& model, Revision_List_Hooks hooks,
                       bool with_loaded_column = true);
