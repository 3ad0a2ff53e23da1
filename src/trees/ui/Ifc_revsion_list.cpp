/*
 * Shows the model's files as top-level rows with their revisions one level below, and lets the
 * user add, delete, load, unload, rename and annotate them. Each row carries a pointer to its
 * record, and fill_grid rebuilds the rows from the model, so the model stays the source of truth
 * and the grid a view of it. Edits arrive through item_changed, which ignores those made while
 * filling_ is set, and effects outside the window go through optional hooks. The handlers leave
 * their outcome in result_, which becomes the dialog's result, while close_action_ decides whether
 * the window may close at all.
 */
#include "trees/ui/Ifc_revsion_list.h"

#include "trees/ui/file_list_grid.h"

#include "core/Localization.h"
#include "model/product/ifc_project.h"
#include "platform/forms/qt_strings.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/ui/revision_list_edits.h"

#include <QtCore/QDateTime>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {

QString text_of(const char* key) {
    return to_qstring(program_texts.get(key));
}

// Width samples of the columns (0: fixed 30 pixels).
const char* const width_samples[Tfrm_revision_list::column_count] = {"",
                                                                     "",
                                                                     "",
                                                                     "88",
                                                                     "8888-88-88 88:88:88",
                                                                     "8888888888888888",
                                                                     "8888888888888888",
                                                                     "88888888",
                                                                     "8888888888888888",
                                                                     "8888888888",
                                                                     "8888888888"};
// Both arrays are indexed by column, so an entry added, removed or moved in one needs the same
// change in the other and in the column constants.
const char* const caption_keys[Tfrm_revision_list::column_count] = {
    "",         "txt_active", "txt_visible", "txt_revision",  "txt_date",       "txt_file_name",
    "txt_name", "txt_loaded", "txt_notes",   "txt_net_value", "txt_gross_value"};

// Whether some file of the list is loaded.
bool some_file_loaded(const Ifc_Tree& model) {
    // Looking at the top-level files is enough, because grid_checkbox_click gives the revisions
    // the same visible value as their file.
    for (const Smp_Node* n = model.files.first(); n != nullptr; n = n->next_sibling())
        if (static_cast<const Ifc_File_Node*>(n)->visible != 0) return true;
    return false;
}

} // namespace

// The rows are filled last, since fill_grid ends in update_buttons, which needs the buttons to
// exist. The window keeps a reference to the model, which therefore has to outlive it.
Tfrm_revision_list::Tfrm_revision_list(QWidget* owner, Ifc_Tree& model, Revision_List_Hooks hooks,
                                       bool with_loaded_column)
    : TIniForm(owner), model_(model), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("frm_revision_list"));
    grid = make_file_list_grid(this, caption_keys, width_samples, column_count, 0);
    grid->setRootIsDecorated(true);
    // The tree column holds the revisions' indentation and the row check before its 30 pixels.
    grid->setColumnWidth(COL_NONE, 2 * grid->indentation() + 30);
    for (int hidden : {COL_ACTIVE, COL_VISIBLE, COL_INFO, COL_NETTO, COL_BRUTTO})
        grid->setColumnHidden(hidden, true);
    grid->setColumnHidden(COL_CHECKBOX, !with_loaded_column);

    // An empty key gives a button with neither caption nor tooltip and skips the text lookup.
    auto button = [this](const char* name, const char* key) {
        auto* b = new QPushButton(key[0] != 0 ? text_of(key) : QString(), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(key[0] != 0 ? text_of(key) : QString());
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter would press
        // the focused one. With this off, Enter goes to the close button, the only default.
        b->setAutoDefault(false);
        return b;
    };
    btn_add_file = button("btn_add_file", "txt_add_file");
    btn_add_revision = button("btn_add_revision", "txt_add_revision");
    btn_block_revision = button("btn_block_revision", "");
    btn_unblock_revision = button("btn_unblock_revision", "");
    btn_block_revision->hide();
    btn_unblock_revision->hide();
    btn_delete_revision = button("btn_delete_revision", "btn_remove_cut");
    btn_close = button("btn_close", "txt.close");
    btn_close->setDefault(true);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(btn_add_file);
    bottom->addWidget(btn_add_revision);
    bottom->addSpacing(12);
    bottom->addWidget(btn_block_revision);
    bottom->addWidget(btn_unblock_revision);
    bottom->addWidget(btn_delete_revision);
    bottom->addSpacing(12);
    bottom->addStretch(1);
    bottom->addWidget(btn_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid, 1);
    layout->addLayout(bottom);

    setWindowTitle(text_of(model_.files.has_revisions ? "txt_file_list" : "btn_revision_list"));
    init_layout("Lista rewizji", "", 660, 300, 460, 237);

    QObject::connect(btn_add_file, &QPushButton::clicked, this, [this] { btn_add_file_click(); });
    QObject::connect(btn_add_revision, &QPushButton::clicked, this, [this] { btn_add_revision_click(); });
    QObject::connect(btn_delete_revision, &QPushButton::clicked, this,
                     [this] { btn_delete_revision_click(); });
    QObject::connect(btn_close, &QPushButton::clicked, this, [this] { btn_close_click(); });
    QObject::connect(grid, &QTreeWidget::itemChanged, this,
                     [this](QTreeWidgetItem* item, int column) { item_changed(item, column); });
    QObject::connect(grid, &QTreeWidget::currentItemChanged, this, [this] { update_buttons(); });
    // The editable flag in fill_row covers the whole row, so the choice of which cells open an
    // editor on a double click is made here.
    QObject::connect(grid, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int column) {
        if (column == COL_NAME || column == COL_INFO) grid->editItem(item, column);
    });
    fill_grid();
}

Tfrm_revision_list::~Tfrm_revision_list() {
    save_layout("");
}

// Null for no item and also for the placeholder row of an empty list, which has no pointer stored.
// Callers rely on this to tell it from a real record.
Ifc_File_Node* Tfrm_revision_list::file_of(QTreeWidgetItem* item) const {
    return item != nullptr ? static_cast<Ifc_File_Node*>(item->data(0, Qt::UserRole).value<void*>())
                           : nullptr;
}

// The pointer is compared and not dereferenced, so it may belong to a record that has left the
// model since the last fill. A null file matches the placeholder row, if there is one.
QTreeWidgetItem* Tfrm_revision_list::item_of(const Ifc_File_Node* file) const {
    for (QTreeWidgetItemIterator it(grid); *it != nullptr; ++it)
        if (file_of(*it) == file) return *it;
    return nullptr;
}

Ifc_File_Node* Tfrm_revision_list::current_file() const {
    return file_of(grid->currentItem());
}

// Each setter on an item already in the grid can emit itemChanged, so this has to run with
// filling_ set, as fill_grid does. Otherwise showing a record would be taken for the user editing
// it.
void Tfrm_revision_list::fill_row(QTreeWidgetItem& item, Ifc_File_Node& file) {
    item.setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(&file)));
    item.setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
    // The first column's check is the record's mark, which picks it for deletion; the check in
    // COL_CHECKBOX is its loaded state. The two are independent.
    item.setCheckState(COL_NONE, file.is_marked() ? Qt::Checked : Qt::Unchecked);
    item.setCheckState(COL_CHECKBOX, file.visible != 0 ? Qt::Checked : Qt::Unchecked);
    item.setText(COL_REVISION, file.revision_number < 0 ? QString() : QString::number(file.revision_number));
    // A time of zero means an empty cell here, where formatting it would show the start of the
    // epoch.
    item.setText(
        COL_DATE,
        file.file_time == 0
            ? QString()
            : QDateTime::fromSecsSinceEpoch(file.file_time).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    QString shown = to_qstring(file.display_name);
    if (shown.isEmpty()) {
        // Without a name of its own a record is known by the file-name part of its path.
        shown = to_qstring(file.file.path);
        // For "a/b.ifc" the last slash is at 1, so the text from 2 on, "b.ifc", is kept. Without a
        // slash lastIndexOf gives -1 and the whole path stays.
        shown = shown.mid(shown.lastIndexOf(QLatin1Char('/')) + 1);
    }
    item.setText(COL_FILENAME, shown);
    item.setForeground(COL_FILENAME,
                       file.visible != 0 ? grid->palette().text() : QBrush(QColor(128, 128, 128)));
    const Ifc_Project* project = file.find_project();
    // Both the project and its name can be null, and either leaves the cell empty.
    const Pooled_Text name = project != nullptr ? project->get_name() : nullptr;
    item.setText(COL_NAME, name != nullptr ? QString::fromUtf16(name) : QString());
    item.setText(COL_INFO, to_qstring(file.notes));
    item.setText(COL_NETTO, QString::number(file.net_value, 'f', 2));
    item.setText(COL_BRUTTO, QString::number(file.gross_value, 'f', 2));
    item.setTextAlignment(COL_NETTO, Qt::AlignRight | Qt::AlignVCenter);
    item.setTextAlignment(COL_BRUTTO, Qt::AlignRight | Qt::AlignVCenter);
}

void Tfrm_revision_list::fill_grid() {
    // A refill still waiting in the event queue finds this false and does nothing, as the rows are
    // being rebuilt now.
    fill_queued_ = false;
    filling_ = true;
    // Read before clear, which destroys the items and with them the current row.
    const Ifc_File_Node* current = current_file();
    grid->clear();
    for (Smp_Node* f = model_.files.first(); f != nullptr; f = f->next_sibling()) {
        auto* file = static_cast<Ifc_File_Node*>(f);
        auto* item = new QTreeWidgetItem(grid);
        fill_row(*item, *file);
        for (Smp_Node* r = file->first_child(); r != nullptr; r = r->next_sibling()) {
            auto* child = new QTreeWidgetItem(item);
            fill_row(*child, *static_cast<Ifc_File_Node*>(r));
        }
        item->setExpanded(true);
    }
    // The placeholder keeps the grid from being empty, so topLevelItem(0) below is never null. It
    // is enabled only, so it can be neither checked nor edited.
    if (grid->topLevelItemCount() == 0) {
        auto* none = new QTreeWidgetItem(grid);
        none->setFirstColumnSpanned(true);
        none->setText(0, QStringLiteral("Brak rewizji"));
        none->setFlags(Qt::ItemIsEnabled);
    }
    QTreeWidgetItem* again = item_of(current);
    grid->setCurrentItem(again != nullptr ? again : grid->topLevelItem(0));
    filling_ = false;
    update_buttons();
}

void Tfrm_revision_list::update_buttons() {
    const Ifc_File_Node* file = current_file();
    btn_add_file->setEnabled(true);
    btn_add_revision->setEnabled(file != nullptr);
    btn_delete_revision->setEnabled(file != nullptr && can_delete_record(model_, *file));
}

void Tfrm_revision_list::item_changed(QTreeWidgetItem* item, int column) {
    // Rows being filled emit the same signal as user edits. Without this guard a fill would write
    // back into the records and queue further fills.
    if (filling_) return;
    Ifc_File_Node* file = file_of(item);
    if (file == nullptr) return;
    if (column == COL_NONE) {
        file->set_marked(item->checkState(COL_NONE) == Qt::Checked);
    } else if (column == COL_CHECKBOX) {
        // itemChanged does not say what changed in the cell, and grid_checkbox_click flips the
        // state instead of setting it. Comparing first lets only a real difference through: box
        // unchecked with visible 1 flips, box checked with visible 1 does not.
        if ((item->checkState(COL_CHECKBOX) == Qt::Checked) != (file->visible != 0))
            grid_checkbox_click(*file);
    } else if (column == COL_NAME) {
        edit_name_exit(*file, item->text(COL_NAME));
    } else if (column == COL_INFO) {
        edit_info_exit(*file, item->text(COL_INFO));
    }
}

void Tfrm_revision_list::btn_add_file_click() {
    if (hooks_.add_file) hooks_.add_file();
    fill_grid();
    result_ = 6;
}

void Tfrm_revision_list::btn_add_revision_click() {
    Ifc_File_Node* file = current_file();
    if (file == nullptr) return;
    // With a revision's row current, the new one goes to the file above it, which keeps the tree
    // at the two levels that fill_grid shows.
    if (file->is_revision()) file = static_cast<Ifc_File_Node*>(file->parent());
    if (hooks_.add_revision) hooks_.add_revision(*file);
    fill_grid();
    result_ = 6;
}

// Collects from the records' marks, not from the grid. A marked file comes before its own marked
// revisions, and both are listed when both are marked.
std::vector<Ifc_File_Node*> Tfrm_revision_list::checked_records() const {
    std::vector<Ifc_File_Node*> out;
    for (Smp_Node* f = model_.files.first(); f != nullptr; f = f->next_sibling()) {
        if (f->is_marked()) out.push_back(static_cast<Ifc_File_Node*>(f));
        for (Smp_Node* r = f->first_child(); r != nullptr; r = r->next_sibling())
            if (r->is_marked()) out.push_back(static_cast<Ifc_File_Node*>(r));
    }
    return out;
}

void Tfrm_revision_list::btn_delete_revision_click() {
    const std::vector<Ifc_File_Node*> checked = checked_records();
    if (checked.empty()) return;
    // Worked out before the deletion, after which the pointers in the list may no longer be used.
    const bool revisions =
        std::any_of(checked.begin(), checked.end(), [](const Ifc_File_Node* f) { return f->is_revision(); });
    // The selection is dropped while the records are still in the model.
    if (hooks_.clear_selection) hooks_.clear_selection();
    if (delete_checked_records(model_, checked, hooks_.history) > 0) {
        if (hooks_.refresh_views) hooks_.refresh_views(revisions);
        if (hooks_.mark_project_changed) hooks_.mark_project_changed();
    }
    fill_grid();
    result_ = 6;
}

// Loading applies to a file as a whole: a click on a revision's row flips its file, and the file's
// new value is copied to all its revisions.
void Tfrm_revision_list::grid_checkbox_click(Ifc_File_Node& record) {
    Ifc_File_Node& file = record.is_revision() ? *static_cast<Ifc_File_Node*>(record.parent()) : record;
    file.visible = file.visible != 0 ? 0 : 1;
    for (Smp_Node* r = file.first_child(); r != nullptr; r = r->next_sibling())
        static_cast<Ifc_File_Node*>(r)->visible = file.visible;
    // With no file loaded the window may not close. Of two files with visible 1 and 0, unticking
    // the first leaves none, so close_action_ becomes 0 and the close button is disabled; ticking
    // either one again gives result_ 6 and close_action_ 1.
    if (some_file_loaded(model_)) {
        if (hooks_.mark_project_changed) hooks_.mark_project_changed();
        result_ = 6;
        close_action_ = 1;
    } else {
        result_ = 2;
        close_action_ = 0;
    }
    btn_close->setEnabled(result_ == 6);
    queue_fill_grid();
}

void Tfrm_revision_list::queue_fill_grid() {
    // Called from the grid's own click or change: the view still reads the clicked row when the
    // handler returns, so the rows are made again once it is done with them.
    if (fill_queued_) return;
    // Further requests before the queued call runs are dropped, so several changes in one handler
    // lead to one refill.
    fill_queued_ = true;
    // The window is the call's context object, so Qt discards the call if the window is destroyed
    // first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (fill_queued_) fill_grid();
        },
        Qt::QueuedConnection);
}

// When the rename returns false nothing is marked as changed, and the queued refill puts the
// project's stored name back over the typed text.
void Tfrm_revision_list::edit_name_exit(Ifc_File_Node& file, const QString& text) {
    if (rename_file_project(model_, file, to_unicode(text))) {
        if (hooks_.mark_project_changed) hooks_.mark_project_changed();
        if (hooks_.repaint_grids) hooks_.repaint_grids();
        result_ = 6;
    }
    // The cell's editor is still closing: the rows are made again once it is gone.
    queue_fill_grid();
}

void Tfrm_revision_list::edit_info_exit(Ifc_File_Node& file, const QString& text) {
    const UnicodeString notes = to_unicode(text);
    // An editor closed without a change must not alter the result.
    if (notes == file.notes) return;
    file.notes = notes;
    result_ = 6;
}

void Tfrm_revision_list::btn_close_click() {
    if (close_action_ == 0) return;
    done(result_);
}

// Holds the window open by the same condition as btn_close_click, for a close event that does not
// come through the button.
void Tfrm_revision_list::closeEvent(QCloseEvent* event) {
    if (close_action_ == 0) {
        event->ignore();
        return;
    }
    TIniForm::closeEvent(event);
}

// The inherited reject would end the dialog with its own code, past the close_action_ check and
// without result_.
void Tfrm_revision_list::reject() {
    // Escape and the title bar's close button end the window like the close button does.
    btn_close_click();
}

// Blocks until the window ends and returns the value btn_close_click gave to done. It is read
// while the window still exists, whose destructor then saves the layout.
int show_revision_list(QWidget* owner, Ifc_Tree& model, Revision_List_Hooks hooks, bool with_loaded_column) {
    Tfrm_revision_list window(owner, model, std::move(hooks), with_loaded_column);
    window.exec();
    return window.result();
}
