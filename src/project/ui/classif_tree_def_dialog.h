// Tfrm_Classif_Tree_Def: the dialog in which the user defines how the codes of each
// classification of the open model split into tree levels (standard, by a delimiter, by
// positions, or by the items of a standard classification file). It works on copies; Rebuild
// stores them in the classifications and their ".cls_def" files and closes with OK. GUI thread.
#pragma once

#include "core/ui/TIniForm.h"
#include "model/product/ifc_classifications.h"

#include <functional>
#include <string>
#include <vector>

class Ifc_Tree;
class Lay_Tree;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

class Tfrm_Classif_Tree_Def : public TIniForm {
public:
    // Grid columns.
    enum Column : int {
        COL_LP,
        COL_TYPE,
        COL_NAME,
        COL_CLS_TYPE,
        COL_DELIM,
        COL_START,
        COL_LENGHT,
        column_count
    };

    Tfrm_Classif_Tree_Def(Ifc_Tree& model, Lay_Tree* tree, QWidget* owner = nullptr);
    ~Tfrm_Classif_Tree_Def() override;

    void btn_add_level_click();
    void btn_del_level_click();
    void btn_classif_load_on_click();
    void btn_rebuild_click();

    // Asks for the standard classification file to load; empty cancels. Replaced by the tests.
    std::function<std::string()> choose_standard_file;

    // One classification row's working copy.
    struct Classif_Row {
        Ifc_Classification* classification = nullptr;
        CLASSIF_ROOT_ATTR definition;
    };
    const std::vector<Classif_Row>& rows() const { return rows_; }
    // Selects the row of classification i, or of its level (0-based) when level >= 0.
    void select_row(int classification, int level = -1);
    void set_row_type(int classification, int type);
    void set_row_delimiter(int classification, const std::u16string& text);
    // The delimiter text into the row's definition, without refilling the grid.
    void take_row_delimiter(int classification, const std::u16string& text);
    void set_level(int classification, int level, int start, int length);

    QTreeWidget* grid = nullptr;
    QPushButton *btn_add_level = nullptr, *btn_del_level = nullptr, *btn_classif_load = nullptr;
    QPushButton *btn_rebuild = nullptr, *btn_cancel = nullptr;

private:
    void fill_grid();
    void update_buttons();
    // The classification index and level of the current row (level -1 on a classification row,
    // classification -1 on a project row).
    std::pair<int, int> current_position() const;

    Ifc_Tree& model_;
    std::vector<Classif_Row> rows_;
    // The project caption of each classification row, for the project rows.
    std::vector<std::u16string> projects_;
    std::vector<int> first_of_project_;
    bool filling_ = false;
};
