/*
 * Builds a grid of project, classification and level rows over rows_, a vector holding a copy of
 * each classification's level definition. Edits change rows_ first; where a change affects which
 * editors or levels show, fill_grid then throws the grid away and rebuilds it from rows_. Grid
 * items carry indexes into rows_ rather than pointers, so the current row can be found again after
 * a refill. Rebuild writes the copies back to the classifications, while loading a standard file
 * also puts its items into the classification at once.
 */
#include "project/ui/classif_tree_def_dialog.h"

#include "project/classification_files.h"
#include "project/detail/small_xml.h"

#include "core/Localization.h"
#include "core/ifc_config.h"
#include "core/message_format.h"
#include "core/ui_services.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_tree_node.h"
#include "platform/forms/qt_strings.h"
#include "project/detail/texts.h"
#include "trees/ifc_tree.h"

#include <QtCore/QTimer>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <filesystem>

namespace {

// Data roles kept in column 0 of the grid's items. The first holds an index into rows_, or -1 on a
// project row; the second holds a 0-based level, or -1 on a classification row.
constexpr int role_classification = Qt::UserRole;
constexpr int role_level = Qt::UserRole + 1;
// The first warning is for a file whose system has another caption than the selected
// classification, the second for a file in which no classification system is found.
constexpr int message_other_system = 41;
constexpr int message_no_system = 42;

QString text_or(const char* key, const char* fallback) {
    // The converted fallback is a temporary that lives until the end of this full expression, so
    // its c_str() stays valid for the whole call.
    return to_qstring(detail::text_or(key, UnicodeString::from_utf8(fallback).c_str()));
}

QPushButton* button(QWidget* owner, QLayout* layout, const char* name, const char* key,
                    const char* fallback) {
    auto* b = new QPushButton(text_or(key, fallback), owner);
    b->setObjectName(QString::fromUtf8(name));
    const std::string hint = std::string(key) + ".hint";
    // A lookup that gives back the key itself counts as no text; without that test the raw key
    // would appear as the tooltip.
    if (const UnicodeString& t = program_texts.get(hint); !t.is_empty() && t.to_utf8() != hint)
        b->setToolTip(to_qstring(t));
    layout->addWidget(b);
    return b;
}

// The types a classification's row offers, in the order of the definition's type numbers.
QStringList classification_types() {
    return {text_or("btn.classif_standard", "Standard"), text_or("btn.classif_delimiter", "Delimiter"),
            text_or("btn.classif_positions", "Positions"), text_or("btn.xml_classif_def", "XML definition")};
}

// As wide as a combo of the types needs to show the longest of them whole.
int type_combo_width(QWidget* grid) {
    // The sample is a child of the grid so that it takes the grid's font and style. As a local it
    // is destroyed on return and takes itself off the grid's children, so the grid does not delete
    // it again.
    QComboBox sample(grid);
    sample.addItems(classification_types());
    return sample.sizeHint().width();
}

} // namespace

// The order matters here: the grid and buttons must exist before the first fill_grid, which also
// sets the buttons' state, and rows_ must be complete because the editors refer to its rows by
// index. The button and selection signals are connected last.
Tfrm_Classif_Tree_Def::Tfrm_Classif_Tree_Def(Ifc_Tree& model, Lay_Tree* /*tree*/, QWidget* owner)
    : TIniForm(owner), model_(model) {
    setObjectName(QStringLiteral("frm_classif_tree_def"));
    setWindowTitle(text_or("cpt.classification_setup", "Classification setup"));
    auto* layout = new QVBoxLayout(this);
    grid = new QTreeWidget(this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setColumnCount(column_count);
    grid->setHeaderLabels({QString(), text_or("col.Type", "Type"), text_or("col.Name", "Name"),
                           text_or("col.Classif", "Classification"), text_or("col.Delimiter", "Delimiter"),
                           text_or("col.Start", "Start"), text_or("col.Length", "Length")});
    // The name takes what the others leave, so that every column shows in the designed 660 pixels;
    // the others are as wide as their editors or their captions. The type combo's texts come from
    // the language file, and its column follows the longest.
    int widths[column_count] = {24, 100, 0, 130, 64, 52, 52};
    widths[COL_CLS_TYPE] = std::max(widths[COL_CLS_TYPE], type_combo_width(grid));
    const QFontMetrics metrics(grid->header()->font());
    for (int c = 0; c < column_count; ++c) {
        if (c == COL_NAME) continue;
        // A column is never set narrower than its caption plus 18 pixels. If the caption of the
        // Start column measures 60, the column gets 78 instead of 52.
        const int caption = metrics.horizontalAdvance(grid->headerItem()->text(c)) + 18;
        grid->setColumnWidth(c, std::max(widths[c], caption));
        grid->header()->setSectionResizeMode(c, QHeaderView::Interactive);
    }
    // With the last section stretching, the Length column would compete with the name column for
    // the spare width.
    grid->header()->setStretchLastSection(false);
    grid->header()->setSectionResizeMode(COL_NAME, QHeaderView::Stretch);
    grid->header()->setMinimumSectionSize(24);
    layout->addWidget(grid, 1);
    auto* bottom = new QHBoxLayout();
    layout->addLayout(bottom);
    btn_add_level = button(this, bottom, "btn_add_level", "btn.add_level", "+");
    btn_del_level = button(this, bottom, "btn_del_level", "btn.del_level", "-");
    btn_classif_load = button(this, bottom, "btn_classif_load", "btn.load_classif", "Load");
    bottom->addStretch(1);
    btn_rebuild = button(this, bottom, "btn_rebuild", "btn.rebuild", "Rebuild");
    btn_cancel = button(this, bottom, "btn_cancel", "btn.cancel", "Cancel");
    btn_classif_load->setEnabled(false);

    for (Smp_Node* top = model.first(); top != nullptr; top = top->next_sibling()) {
        // The cast to Ifc_Tree_Node is unchecked, so the model's top nodes must be of that type;
        // only the entity is tested at run time, and nodes that are not projects are passed over.
        auto* project = dynamic_cast<Ifc_Project*>(static_cast<Ifc_Tree_Node*>(top)->entity);
        if (project == nullptr) continue;
        // Recorded before the project's rows are added, so it is the index of its first row. Null
        // classifications are left out of rows_, so these indexes need not match positions in
        // project->classifications.
        first_of_project_.push_back(static_cast<int>(rows_.size()));
        // The project's name and its file: two revisions of one model are told apart by the file.
        std::u16string caption = project->get_name() != nullptr ? std::u16string(project->get_name()) : u"";
        if (project->file != nullptr) {
            // The display name wins over the file name taken from the path. A project "House" in
            // "house_v2.ifc" is captioned "House (house_v2.ifc)", and one without a name just
            // "(house_v2.ifc)".
            std::u16string file = project->file->display_name;
            if (file.empty()) file = std::filesystem::path(project->file->path).filename().u16string();
            if (!file.empty()) caption += (caption.empty() ? u"" : u" ") + (u"(" + file + u")");
        }
        projects_.push_back(std::move(caption));
        for (Ifc_Classification* c : project->classifications)
            if (c != nullptr) rows_.push_back({c, c->level_definition});
    }
    fill_grid();

    connect(grid, &QTreeWidget::currentItemChanged, this, [this] { update_buttons(); });
    connect(btn_add_level, &QPushButton::clicked, this, [this] { btn_add_level_click(); });
    connect(btn_del_level, &QPushButton::clicked, this, [this] { btn_del_level_click(); });
    connect(btn_classif_load, &QPushButton::clicked, this, [this] { btn_classif_load_on_click(); });
    connect(btn_rebuild, &QPushButton::clicked, this, [this] { btn_rebuild_click(); });
    connect(btn_cancel, &QPushButton::clicked, this, [this] { reject(); });
    init_layout("Classification type define", "", 660, 300, 460, 237);
}

// Runs however the dialog was closed, so the layout is saved after Cancel as well as after
// Rebuild.
Tfrm_Classif_Tree_Def::~Tfrm_Classif_Tree_Def() {
    save_layout({});
}

void Tfrm_Classif_Tree_Def::fill_grid() {
    filling_ = true;
    // Read before the grid is cleared, because clearing deletes the items that hold the position.
    const auto [current_c, current_level] = current_position();
    grid->clear();
    const QStringList types = classification_types();
    for (std::size_t p = 0; p < projects_.size(); ++p) {
        auto* project = new QTreeWidgetItem(grid);
        project->setText(COL_TYPE, text_or("txt_project", "Project"));
        project->setText(COL_NAME, to_qstring(UnicodeString(projects_[p].c_str())));
        project->setData(0, role_classification, -1);
        // A project's rows end where the next project's begin. With starts {0, 3} and five rows,
        // the first project gets rows 0 to 2 and the second 3 to 4; a project without
        // classifications gets an empty range.
        const int end = p + 1 < projects_.size() ? first_of_project_[p + 1] : static_cast<int>(rows_.size());
        for (int i = first_of_project_[p]; i < end; ++i) {
            Classif_Row& row = rows_[std::size_t(i)];
            auto* item = new QTreeWidgetItem(project);
            item->setText(COL_TYPE, text_or("txt_classification", "Classification"));
            item->setText(COL_NAME,
                          to_qstring(UnicodeString(
                              row.classification->caption != nullptr ? row.classification->caption : u"")));
            item->setData(0, role_classification, i);
            item->setData(0, role_level, -1);
            auto* combo = new QComboBox(grid);
            combo->setObjectName(QStringLiteral("cmb_cls_type"));
            combo->addItems(types);
            // A type number above 3 shows as the fourth entry, and the row keeps its own number
            // until another entry is picked.
            combo->setCurrentIndex(std::min<int>(row.definition.type, 3));
            grid->setItemWidget(item, COL_CLS_TYPE, combo);
            // The editors live in the grid's rows: a change that rebuilds the rows runs after the
            // editor's own signal has returned.
            connect(combo, &QComboBox::currentIndexChanged, this, [this, i](int type) {
                if (!filling_) QTimer::singleShot(0, this, [this, i, type] { set_row_type(i, type); });
            });
            auto* delimiter = new QLineEdit(grid);
            delimiter->setObjectName(QStringLiteral("edit_delimiter"));
            delimiter->setMaxLength(1);
            // Only type 1 uses the delimiter. For other types the box is blank and disabled, yet
            // the row still holds its delimiter, which shows again when the type returns to 1.
            delimiter->setEnabled(row.definition.type == 1);
            if (row.definition.type == 1 && row.definition.delimiter != 0)
                delimiter->setText(QString(QChar(row.definition.delimiter)));
            grid->setItemWidget(item, COL_DELIM, delimiter);
            connect(delimiter, &QLineEdit::editingFinished, this, [this, i, delimiter] {
                // The text is copied now because the editor may already be deleted by a refill
                // when the queued call runs.
                const std::u16string text = delimiter->text().toStdU16String();
                QTimer::singleShot(0, this, [this, i, text] { set_row_delimiter(i, text); });
            });
            for (std::size_t l = 0; l < row.definition.attributes.size(); ++l) {
                auto* level = new QTreeWidgetItem(item);
                level->setText(COL_NAME, text_or("btn.level", "Level %1").arg(int(l) + 1));
                level->setData(0, role_classification, i);
                level->setData(0, role_level, int(l));
                // Levels of a row of another type are hidden rather than removed, so switching
                // back to type 2 brings the same positions back.
                level->setHidden(row.definition.type != 2);
                for (int col : {COL_START, COL_LENGHT}) {
                    auto* number = new QSpinBox(grid);
                    number->setObjectName(QStringLiteral("edit_lenght"));
                    number->setRange(0, 255);
                    number->setValue(col == COL_START ? row.definition.attributes[l].first
                                                      : row.definition.attributes[l].second);
                    grid->setItemWidget(level, col, number);
                    // Writes straight into the row without a refill, so the spin box keeps its
                    // focus while the user types. The captured level index stays right because
                    // adding or deleting a level rebuilds these editors.
                    connect(number, &QSpinBox::valueChanged, this, [this, i, l, col](int value) {
                        auto& pair = rows_[std::size_t(i)].definition.attributes[l];
                        (col == COL_START ? pair.first : pair.second) = static_cast<uint8_t>(value & 0xFF);
                    });
                }
            }
            item->setExpanded(row.definition.type == 2);
        }
        project->setExpanded(true);
    }
    filling_ = false;
    select_row(current_c, current_level);
    update_buttons();
}

// A project row stores no level, and the missing value reads as 0, so callers must test the
// classification before they trust the level.
std::pair<int, int> Tfrm_Classif_Tree_Def::current_position() const {
    const QTreeWidgetItem* item = grid != nullptr ? grid->currentItem() : nullptr;
    if (item == nullptr) return {-1, -1};
    return {item->data(0, role_classification).toInt(), item->data(0, role_level).toInt()};
}

// Any negative classification matches the first project row, whatever the level. When nothing
// matches, the first top-level row is selected; an empty grid is left as it is.
void Tfrm_Classif_Tree_Def::select_row(int classification, int level) {
    for (QTreeWidgetItemIterator it(grid); *it != nullptr; ++it)
        if ((*it)->data(0, role_classification).toInt() == classification &&
            (classification < 0 || (*it)->data(0, role_level).toInt() == level)) {
            grid->setCurrentItem(*it);
            return;
        }
    if (grid->topLevelItemCount() > 0) grid->setCurrentItem(grid->topLevelItem(0));
}

void Tfrm_Classif_Tree_Def::update_buttons() {
    const auto [c, level] = current_position();
    const bool classification_row = c >= 0 && level < 0;
    btn_add_level->setEnabled((classification_row && rows_[std::size_t(c)].definition.type == 2) ||
                              (c >= 0 && level >= 0));
    btn_del_level->setEnabled(c >= 0 && level >= 0);
    btn_classif_load->setEnabled(classification_row);
}

// The refill is needed because the type decides whether the delimiter box is enabled and whether
// the levels are shown.
void Tfrm_Classif_Tree_Def::set_row_type(int classification, int type) {
    if (classification < 0 || classification >= int(rows_.size())) return;
    rows_[std::size_t(classification)].definition.type = static_cast<uint8_t>(type);
    fill_grid();
}

void Tfrm_Classif_Tree_Def::take_row_delimiter(int classification, const std::u16string& text) {
    if (classification < 0 || classification >= int(rows_.size())) return;
    CLASSIF_ROOT_ATTR& d = rows_[std::size_t(classification)].definition;
    if (text.empty())
        d.type = 0; // the delimiter is kept
    else
        d.delimiter = text[0];
}

void Tfrm_Classif_Tree_Def::set_row_delimiter(int classification, const std::u16string& text) {
    take_row_delimiter(classification, text);
    fill_grid();
}

void Tfrm_Classif_Tree_Def::set_level(int classification, int level, int start, int length) {
    if (classification < 0 || classification >= int(rows_.size())) return;
    auto& levels = rows_[std::size_t(classification)].definition.attributes;
    if (level < 0 || level >= int(levels.size())) return;
    // Only the low byte of each value is kept, so 300 would be stored as 44.
    levels[std::size_t(level)] = {static_cast<uint8_t>(start & 0xFF), static_cast<uint8_t>(length & 0xFF)};
    fill_grid();
}

void Tfrm_Classif_Tree_Def::btn_add_level_click() {
    const auto [c, level] = current_position();
    if (c < 0) return;
    auto& levels = rows_[std::size_t(c)].definition.attributes;
    // From a classification row the new level goes in front of all others; from a level row it
    // goes right after it. With level index 1 current, the new one gets index 2, shown as number
    // 3, and later levels move up by one.
    const std::size_t at = level < 0 ? 0 : std::size_t(level) + 1;
    levels.insert(levels.begin() + std::ptrdiff_t(std::min(at, levels.size())), {0, 0});
    fill_grid();
    select_row(c, int(at));
    update_buttons();
}

void Tfrm_Classif_Tree_Def::btn_del_level_click() {
    const auto [c, level] = current_position();
    if (c < 0 || level < 0) return;
    auto& levels = rows_[std::size_t(c)].definition.attributes;
    if (std::size_t(level) < levels.size()) levels.erase(levels.begin() + level);
    fill_grid();
    // The deleted level's index may now belong to its successor or to none, so the selection moves
    // to the classification row.
    select_row(c, -1);
    update_buttons();
}

void Tfrm_Classif_Tree_Def::btn_classif_load_on_click() {
    const auto [c, level] = current_position();
    if (c < 0 || level >= 0) return;
    const QString folder = main_config != nullptr ? to_qstring(main_config->classif_dir) : QString();
    const std::string path =
        choose_standard_file
            ? choose_standard_file()
            : QFileDialog::getOpenFileName(this, QString(), folder, QStringLiteral("*.xml")).toStdString();
    if (path.empty()) return;
    btn_rebuild->setEnabled(false);
    Ifc_Classification& classification = *rows_[std::size_t(c)].classification;
    try {
        const auto root = detail::load_xml_file(path);
        // BuildingInformation may be the root element itself or a direct child of the root; either
        // way it must hold a Classification element.
        const bool has_container =
            root->name == u"BuildingInformation"
                ? root->child(u"Classification") != nullptr
                : root->child(u"BuildingInformation") != nullptr &&
                      root->child(u"BuildingInformation")->child(u"Classification") != nullptr;
        if (has_container) {
            const detail::Xml_Element* system = cls_xml_system(*root);
            if (system == nullptr) {
                show_warning(message_no_system);
            } else if (classification.caption != nullptr &&
                       cls_xml_system_caption(*system) == std::u16string(classification.caption)) {
                // The items go into the classification itself, while the change to type 3 waits in
                // the working copy until Rebuild.
                read_cls_xml_items(*system, classification.definition_items);
                rows_[std::size_t(c)].definition.type = 3;
                // The copy is what the next run reads; without it the items still serve this model.
                const std::string base = classification_file_base(classification);
                std::error_code ignored;
                if (!base.empty()) {
                    // copy_file does not create missing folders, so the parent folder is made
                    // first. Both calls report through the error code instead of throwing, so a
                    // failed copy does not undo the load.
                    std::filesystem::create_directories(std::filesystem::path(base).parent_path(), ignored);
                    std::filesystem::copy_file(path, base + ".cls_xml",
                                               std::filesystem::copy_options::overwrite_existing, ignored);
                }
                fill_grid();
                // A disabled button does not accept the focus, so it is enabled first.
                btn_rebuild->setEnabled(true);
                btn_rebuild->setFocus();
            } else {
                show_warning(message_other_system);
            }
        } else {
            // A well-formed file of no classification is told as one without a definition.
            show_warning(message_no_system);
        }
    } catch (const detail::Xml_Encoding_Error& e) {
        // A file in an encoding that cannot be read is refused in so many words.
        ui_services().show_error_box(
            to_unicode(text_or("txt_classif_encoding_refused", "The classification file cannot be read") +
                       QStringLiteral(": ") + QString::fromUtf8(e.what())),
            to_unicode(text_or("txt_classification", "Classification")));
    } catch (const detail::Small_Xml_Error& e) {
        // A malformed file loads nothing, and the user is told which file and why; the rows and
        // the classification keep what they had.
        ui_services().show_error_box(
            format_message(detail::text_or("txt_classif_file_refused",
                                           u"The classification file \"%s\" cannot be read: %s"),
                           {UnicodeString::from_utf8(path), e.shown_text()}),
            to_unicode(text_or("txt_classification", "Classification")));
    }
    // Reached after the warnings and after both handlers too, so a refused file does not leave
    // Rebuild disabled.
    btn_rebuild->setEnabled(true);
}

void Tfrm_Classif_Tree_Def::btn_rebuild_click() {
    // A delimiter typed and Rebuild clicked at once: the edit's own change is still queued behind
    // the click, so the editors' texts are taken here.
    for (QTreeWidgetItemIterator it(grid); *it != nullptr; ++it) {
        const int classification = (*it)->data(0, role_classification).toInt();
        if (classification < 0 || (*it)->data(0, role_level).toInt() >= 0) continue;
        const auto* delimiter = qobject_cast<QLineEdit*>(grid->itemWidget(*it, COL_DELIM));
        // take_row_delimiter is used because set_row_delimiter would refill the grid and delete
        // the items this loop is walking through. An empty box turns its row to type 0 here as
        // well.
        if (delimiter != nullptr && delimiter->isEnabled() &&
            rows_[std::size_t(classification)].definition.type == 1)
            take_row_delimiter(classification, delimiter->text().toStdU16String());
    }
    for (const Classif_Row& row : rows_) {
        // Every row is stored and written, changed or not. This is the one place where
        // level_definition is replaced, so Cancel leaves it as it was.
        row.classification->level_definition = row.definition;
        write_cls_def(*row.classification);
    }
    model_.project_changed = 1;
    accept();
}
