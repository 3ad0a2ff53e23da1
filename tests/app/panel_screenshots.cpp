// Pictures of the options dialog (each page), the precision gallery and the relation and
// classification panels over sample models, in one language, with probes that every
// caption is translated and the parts show what they should.
// panel_screenshots OUTPUT_FOLDER LANG_FOLDER LANGUAGE; exit code 0 when every probe holds.
#include "model_test_support.h"

#include "screenshot_support.h"

#include "app/Form_skin.h"
#include "app/Ifc_options.h"
#include "app/relation_panels.h"
#include "app/round_picker.h"
#include "controls/Kv_custom_button.h"
#include "controls/Kv_group_box.h"
#include "core/Kv_localization.h"
#include "core/Localization.h"
#include "core/ifc_config.h"
#include "platform/forms/font_mapping.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include <cstdio>

namespace {

// Counts the probes that did not hold. A failed probe does not stop the run, so one run reports
// every failure it meets, and main turns a count above zero into exit code 1.
int failures = 0;
QString out_folder;
QString language;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "%s: %s\n", language.toUtf8().constData(), what);
        ++failures;
    }
}

// Writes the widget's picture and counts a failed write as a failed probe. With the name
// "round_picker" and the language Polski the file is round_picker_Polski.png in the output folder.
void save(QWidget& widget, const char* name) {
    // Handling events can post new ones (a layout pass asks for a paint), so a single pass could
    // leave the picture half laid out.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    // The three values go in with one arg call, so a "%2" inside the folder name is not replaced
    // in its turn.
    const QString file = QStringLiteral("%1/%2_%3.png").arg(out_folder, QLatin1String(name), language);
    check(widget.grab().toImage().save(file), "the picture is written");
}

// A text that is still a key of the language files was not translated.
bool looks_like_key(const QString& text) {
    // The comparison minds case, hence both "txt_" and "TXT_". Keys with other beginnings, such as
    // "frm_options", are not recognised here.
    for (const char* prefix : {"txt_", "text.", "lbl", "btn_", "geometry_", "chb_", "TXT_"})
        if (text.startsWith(QLatin1String(prefix))) return true;
    return false;
}

// findChildren goes through the whole tree below root, hidden tab pages included, so one call
// covers a dialog with several pages. Empty texts are passed over, and so is the label
// lbl_classif_dir.
void check_translated(QWidget& root, const char* what) {
    int seen = 0;
    for (QLabel* label : root.findChildren<QLabel*>())
        if (!label->text().isEmpty() && label->objectName() != QLatin1String("lbl_classif_dir")) {
            check(!looks_like_key(label->text()), what);
            ++seen;
        }
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>())
        if (!button->text().isEmpty()) {
            check(!looks_like_key(button->text()), what);
            ++seen;
        }
    // An empty title passes, as it starts with none of the prefixes. Titles do not add to seen.
    for (KV_GroupBox* box : root.findChildren<KV_GroupBox*>())
        check(!looks_like_key(box->title()), what);
    // Without this a window with no labels or buttons would pass, since the loops above would have
    // nothing to probe.
    check(seen > 0, "the window shows texts");
}

void options_dialog_pictures() {
    Ifc_Config settings{UnicodeString()};
    // A fixed folder, so that the settings given to the dialog do not depend on who runs the
    // program.
    settings.classif_dir = UnicodeString(u"/home/user/.local/share/Tessaline/Classifications/");
    Tfrm_options dialog(nullptr, settings);
    dialog.show();
    // In the order of the dialog's tabs: the index picks both the page shown and the name of its
    // picture.
    const char* pages[] = {"options_general", "options_geometry", "options_tree", "options_additional"};
    for (int i = 0; i < 4; ++i) {
        dialog.page_control->setCurrentIndex(i);
        check(!looks_like_key(dialog.page_control->tabText(i)), "a page caption is translated");
        save(dialog, pages[i]);
    }
    check_translated(dialog, "an options caption is translated");
    // Compared with the text table itself, because looks_like_key does not know the "frm_" prefix.
    check(dialog.windowTitle() == to_qstring(program_texts.get("frm_options")), "the dialog has its caption");
    check(dialog.btn_ok->text() == to_qstring(program_texts.get("txt_ok")), "OK has its caption");
}

void round_picker_picture() {
    QWidget owner;
    Bar_Item button{QStringLiteral("btn_round")};
    install_drop_down_gallery(button, owner);
    Round_Picker picker(&button);
    picker.set_value(3);
    picker.drop_down_gallery()->popup(QPoint(0, 0));
    check(!looks_like_key(picker.group_header()->text()), "the gallery header is translated");
    // Adds one for each selected item. For the value 3 the sum must be 4; which four items they
    // are is not probed.
    int selected = 0;
    for (int i = 0; i < Round_Picker::item_count; ++i)
        selected += picker.item(i)->Selected();
    check(selected == 4, "precision 3 shows four items selected");
    picker.gallery_item()->adjustSize();
    save(*picker.gallery_item(), "round_picker");
    picker.drop_down_gallery()->close();
}

// The page control of the panels, its classification and relations sheets filled for node.
struct Panel_Window {
    Panel_Window() {
        window.resize(560, 300);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* pages = new QTabWidget(&window);
        pages->setDocumentMode(true);
        layout->addWidget(pages);
        // The sheet captions as the main window sets them.
        const char* captions[] = {"txt_properties", "txt_location", "txt_classification", "txt_relations"};
        // Runs parallel to captions and holds the addresses of the members, so the loop fills
        // them. The order also fixes the tab numbers used by panel_pictures: 2 is classification,
        // 3 is relations.
        KV_tree_grid** grids[] = {&prop, &location, &classification, &relations};
        for (int i = 0; i < 4; ++i) {
            *grids[i] = new KV_tree_grid(pages);
            init_panel_grid(**grids[i]);
            pages->addTab(*grids[i], to_qstring(program_texts.get(captions[i])));
        }
        // As in the main window, the two sheets of this unit have no unit column.
        classification->ColDisable(3, true);
        relations->ColDisable(3, true);
        // The local variable hides the member of the same name, so the member needs "this->".
        this->pages = pages;
        panels = std::make_unique<Relation_Panels>(*prop, *location, *classification, *relations,
                                                   Relation_Panel_Hooks{});
        form_skin().skin_components(window);
        window.show();
    }
    QWidget window;
    QTabWidget* pages = nullptr;
    KV_tree_grid* prop = nullptr;
    KV_tree_grid* location = nullptr;
    KV_tree_grid* classification = nullptr;
    KV_tree_grid* relations = nullptr;
    // Declared last and so destroyed first, while the grids it was given still exist; those belong
    // to window through their Qt parents.
    std::unique_ptr<Relation_Panels> panels;
};

void panel_pictures() {
    {
        // The model is declared before the window, so the window goes first at the end of the
        // block and never outlives the nodes it shows.
        Loaded_Model house(sample_path("xBimTeam-XbimEssentials/SampleHouse4.ifc"));
        Ifc_Tree_Node* wall = house.node_of("3cUkl32yn9qRSPvBJVyWw5");
        check(wall != nullptr, "the house wall is found");
        // The failure is already counted. Returning also leaves out the revision model's picture.
        if (wall == nullptr) return;
        Panel_Window w;
        w.panels->show_node(wall);
        w.pages->setCurrentIndex(3);
        // Five rows are the header in row 0, one group and three walls.
        check(w.relations->RowCount() == 5, "the relations sheet lists a group and three walls");
        check(w.relations->GetCellText(1, 0) == to_qstring(program_texts.get("col.Type")), "the type header");
        save(w.window, "relations_panel_house_wall");
        w.pages->setCurrentIndex(2);
        save(w.window, "classification_panel_house_wall");
    }
    Loaded_Model revision(sample_path("opensourceBIM-TestFiles/compare_by_name_rev_1.ifc"));
    Ifc_Tree_Node* wall = revision.node_of("3y2gYcLLxNIxL6h0iiJZcP");
    check(wall != nullptr, "the revision wall is found");
    if (wall == nullptr) return;
    Panel_Window w;
    w.panels->show_node(wall);
    w.classification->change_all_state(true);
    w.classification->ForceRedraw(true);
    w.pages->setCurrentIndex(2);
    check(w.classification->RowCount() == 7,
          "the classification sheet lists the classification and its reference");
    check(!looks_like_key(w.classification->GetCellText(1, 2)), "attribute captions are translated");
    save(w.window, "classification_panel_revision_wall");
}

} // namespace

// Returns 2 when arguments are missing or the language's texts do not load, before any picture is
// made.
int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: panel_screenshots OUTPUT_FOLDER LANG_FOLDER LANGUAGE\n");
        return 2;
    }
    QApplication app(argc, argv);
    pin_screenshot_style();
    out_folder = QString::fromLocal8Bit(argv[1]);
    const QString lang = QString::fromLocal8Bit(argv[2]);
    language = QString::fromLocal8Bit(argv[3]);
    QDir().mkpath(out_folder);
    if (!load_screenshot_texts(lang, language)) return 2;
    Ifc_Config settings{UnicodeString()};
    main_config = &settings;
    form_skin().apply(nullptr, TFormSkin::Blue);
    KV_column_grid::EnableColumnLocalization = true; // as the main window sets it
    options_dialog_pictures();
    round_picker_picture();
    panel_pictures();
    // Cleared before settings, a local of main, is destroyed, so the global pointer is not left
    // dangling.
    main_config = nullptr;
    return failures == 0 ? 0 : 1;
}
