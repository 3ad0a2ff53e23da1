// Saving and reopening a project as a user does: Save as through the save dialog, the questions
// when the window closes with unsaved work, reopening from the recent files, and a model file
// changed on disk, which the watch offers to read again.
#include "app_test_support.h"
#include "file_dialog_support.h"

#include "../full_disk.h"
#include "../own_home.h"
#include "../project/classified_model.h"
#include "../unwritable_folder.h"

#include "app/Ifc_view_3d.h"
#include "app/main_drop_target.h"
#include "app/plugin_link.h"
#include "app/program_main.h"
#include "app/window_load_services.h"
#include "controls/Kv_tree_grid.h"
#include "controls/Messagedialog.h"
#include "controls/kv_ui_services.h"
#include "core/Kv_localization.h"
#include "core/Localization.h"
#include "core/ifc_config.h"
#include "core/kv_file.h"
#include "core/ui/last_opened_files.h"
#include "core/ui_services.h"
#include "core/zip_file.h"
#include "core/zip_write_file.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon.h"
#include "platform/forms/ribbon/ribbon_widgets.h"
#include "platform/replaced_files.h"
#include "program_support.h"
#include "project/Ifc_classif_tree.h"
#include "project/Storage_bim.h"
#include "project/cache_read_workers.h"
#include "project/project_files.h"
#include "project/project_reader.h"
#include "render/ifc_renderer.h"
#include "render/opengl_control.h"
#include "ribbon_click_support.h"
#include "screenshot_support.h"
#include "step/generated/ifc_entity_types.h"
#include "structure_grid_support.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/lay_tree.h"
#include "x_server_support.h"

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QPushButton>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>

#include <sys/stat.h>

namespace bdata = boost::unit_test::data;

namespace {

std::string sample(const char* relative) {
    return std::string(TESSALINE_SAMPLES_DIR) + "/" + relative;
}
const std::string small_building = std::string(TESSALINE_SOURCE_DIR) + "/samples/small_building.ifc";
const std::string rev_1 = sample("opensourceBIM-TestFiles/compare_by_name_rev_1.ifc");
const std::string rev_2 = sample("opensourceBIM-TestFiles/compare_by_name_rev_2.ifc");

// The loaded files by their names, each with its revisions: "a.ifc(a2.ifc) b.ifc".
std::string file_list(const Ifc_Tree& model) {
    std::string out;
    const auto name = [](const Smp_Node* n) {
        return std::filesystem::path(static_cast<const Ifc_File_Node*>(n)->file.path.to_utf8())
            .filename()
            .string();
    };
    for (const Smp_Node* f = model.files.first(); f != nullptr; f = f->next_sibling()) {
        if (!out.empty()) out += " ";
        out += name(f);
        if (f->first_child() == nullptr) continue;
        out += "(";
        for (const Smp_Node* r = f->first_child(); r != nullptr; r = r->next_sibling())
            out += (r == f->first_child() ? "" : " ") + name(r);
        out += ")";
    }
    return out;
}

std::wstring wide(const std::string& s) {
    return QString::fromStdString(s).toStdWString();
}

// The silent services answering by message number (OK for the others) and the save dialog with
// a chosen path.
struct Answering_Ui : Recording_Ui_Services {
    std::map<int, int> answers;
    std::vector<int> shown;
    std::string save_path;
    int show_warning(int number, const Message_Args& args) override {
        Recording_Ui_Services::show_warning(number, args);
        shown.push_back(number);
        const auto it = answers.find(number);
        return it == answers.end() ? message_result_ok : it->second;
    }
    // With real_boxes the question is the program's own box, answered by the test as a user does.
    bool real_boxes = false;
    int show_warning_with_cancel(int number, const UnicodeString& standard, const UnicodeString& extra,
                                 const Message_Args& args) override {
        if (!real_boxes)
            return Recording_Ui_Services::show_warning_with_cancel(number, standard, extra, args);
        shown.push_back(number);
        return kv_ui_services().show_warning_with_cancel(number, standard, extra, args);
    }
    void show_error_box(const UnicodeString& text, const UnicodeString& caption) override {
        Recording_Ui_Services::show_error_box(text, caption);
        error_boxes.push_back(text.to_utf8());
    }
    std::vector<std::string> error_boxes;
    // With real_save_dialog the path is asked in the program's own save dialog, answered by the test.
    bool real_save_dialog = false;
    UnicodeString choose_save_path(const UnicodeString& name, const UnicodeString& extension) override {
        Recording_Ui_Services::choose_save_path(name, extension);
        proposed.push_back(name.to_utf8());
        if (real_save_dialog) return kv_ui_services().choose_save_path(name, extension);
        if (!save_paths.empty()) {
            const std::string next = save_paths.front();
            save_paths.pop_front();
            return UnicodeString::from_utf8(next);
        }
        return UnicodeString::from_utf8(save_path);
    }
    // What the dialog proposed each time, and the answers given before save_path.
    std::vector<std::string> proposed;
    std::deque<std::string> save_paths;
    // Called with each text a wait window shows, as the window pumps messages then: what a test
    // lets arrive in the middle of a save or an open.
    std::function<void(const std::string& text)> while_waiting;
    std::unique_ptr<Wait_Bar> create_wait_bar() override;
};

// The silent wait window, which hands each text it shows to its services' while_waiting.
class Pumping_Wait_Bar final : public Wait_Bar {
public:
    explicit Pumping_Wait_Bar(Answering_Ui& ui) : ui_(ui) {}
    void start(int, bool, int, const Message_Args&) override {}
    bool set_position(int, bool) override { return true; }
    bool set_position2(int, bool) override { return true; }
    void set_line_text(int line, const UnicodeString& text) override {
        ui_.record({"wait_line_text", line, {}, text, false});
        if (ui_.while_waiting) ui_.while_waiting(text.to_utf8());
    }
    void finish() override {}

private:
    Answering_Ui& ui_;
};

std::unique_ptr<Wait_Bar> Answering_Ui::create_wait_bar() {
    return std::make_unique<Pumping_Wait_Bar>(*this);
}

std::string read_file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names of the files in folder.
std::set<std::string> files_in(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

// Plug-ins that hold unsaved data and want the project saved.
struct Plugins_With_Data : Ifc_Plugin_Link {
    bool unsaved = false, wants_project_save = false;
    bool any_needs_save() const override { return unsaved; }
    bool any_needs_tsf_save() const override { return wants_project_save; }
    UnicodeString names_needing_save() const override { return u"Notes"; }
    UnicodeString names_needing_tsf_save() const override { return u"Costs"; }
    void clear_save_flags() override { unsaved = false; }
    void clear_tsf_save_flags() override { wants_project_save = false; }
};

// A shown window with settings in memory, plug-ins of the test's and answers chosen by it.
struct Project_Window {
    Project_Window() : earlier(program_parts().make_plugin_container), arguments({"-ignore_GPU"}) {
        program_parts().make_plugin_container = [this](Tfrm_ifc_view&) {
            auto made = std::make_unique<Plugins_With_Data>();
            plugins = made.get();
            return std::unique_ptr<Ifc_Plugin_Link>(std::move(made));
        };
        main_config = &settings;
        window = std::make_unique<Tfrm_ifc_view>();
        window->show();
        BOOST_TEST_REQUIRE(QTest::qWaitForWindowExposed(window.get()));
        (void)QTest::qWaitFor([&] { return window->renderer().render() != nullptr; }, 60000);
    }
    ~Project_Window() {
        window.reset();
        main_config = nullptr;
        program_parts().make_plugin_container = earlier;
    }
    void click(const char* item) {
        Bar_Item* b = window->find_item(QString::fromLatin1(item));
        BOOST_TEST_REQUIRE(b != nullptr);
        b->trigger();
        QCoreApplication::processEvents();
    }
    std::size_t drawn() { return window->renderer().drawable_products().size(); }
    // The sample saved as the project "p.TSF" in the folder, and then changed.
    void open_changed_project() {
        BOOST_TEST_REQUIRE(window->open_file(wide(small_building)));
        ui.save_path = folder.file("p.TSF");
        click("btn_save_project_as");
        BOOST_TEST_REQUIRE(window->opened_file_kind == model_kind_tsf);
        window->model()->project_changed = 1;
    }
    std::function<std::unique_ptr<Ifc_Plugin_Link>(Tfrm_ifc_view&)> earlier;
    Plugins_With_Data* plugins = nullptr;
    Answering_Ui ui;
    Scoped_Ui_Services scope{ui};
    Scoped_Arguments arguments;
    Ifc_Config settings{UnicodeString()};
    std::unique_ptr<Tfrm_ifc_view> window;
    Test_Folder folder;
};

// The structure node of the product with that GlobalId.
Ifc_Tree_Node* node_of(Tfrm_ifc_view& window, const char* global_id) {
    for (Smp_Node* n = window.model()->first(); n != nullptr; n = n->next())
        if (auto* node = static_cast<Ifc_Tree_Node*>(n);
            node->get_product() != nullptr && node->get_global_id() != nullptr &&
            QString::fromUtf16(node->get_global_id()) == QLatin1String(global_id))
            return node;
    return nullptr;
}

// The user clicks the node's row in the structure panel.
void click_row_of(KV_tree_grid& grid, const Smp_Node* node) {
    const int row = grid.getRowFromNodesMap(node);
    BOOST_TEST_REQUIRE(row >= grid.FixedRows());
    grid.setTopRow(std::max(grid.FixedRows(), row - 3));
    const QRect cell = grid.CellRect(grid.get_col_nr(4), row);
    BOOST_TEST_REQUIRE(!cell.isEmpty());
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    QApplication::processEvents();
}

// What the property panel shows, row by row: the name and the value.
std::vector<QString> property_rows(KV_tree_grid& grid) {
    std::vector<QString> rows;
    for (int row = grid.FixedRows(); row < grid.RowCount(); ++row)
        rows.push_back(grid.GetCellText(1, row) + QStringLiteral(" | ") + grid.GetCellText(2, row));
    return rows;
}

// A folder of the test's own holding a copy of a model, then made to take no new file.
std::filesystem::path models_folder_with(const Test_Folder& folder, const std::string& model) {
    const std::filesystem::path models = folder.path / "models";
    std::filesystem::create_directories(models);
    std::filesystem::copy_file(model, models / std::filesystem::path(model).filename());
    return models;
}

struct Unwritable_Model_Folder {
    explicit Unwritable_Model_Folder(const std::string& model) : locked(models_folder_with(folder, model)) {}
    bool takes_files() const { return locked.takes_files(); }
    std::string file(const char* name) const { return locked.file(name); }
    const std::filesystem::path& path() const { return locked.path; }
    Test_Folder folder;
    Unwritable_Folder locked;
};

// A home of its own with a documents folder in a folder of the test's, for the test's lifetime.
struct Home_In_Test_Folder {
    std::string documents(const char* name) const { return own.documents(name); }
    Test_Folder folder;
    Own_Home own{folder.path};
};

void save_screenshot(QWidget& window, const char* name) {
    QDir().mkpath(QStringLiteral("screenshots"));
    window.grab().save(QStringLiteral("screenshots/%1.png").arg(QString::fromLatin1(name)));
}

} // namespace

BOOST_AUTO_TEST_SUITE(project_commands, *boost::unit_test::precondition(On_X_Server()) *
                                            boost::unit_test::fixture<Gpu_Warning_Taken>())

// A model a plug-in hands over in memory names no file: it does not join the recent files when the
// next model replaces it (it did, as "mem.ifc"), and a text from memory that fails to open leaves
// the model before it to be listed as any other.
BOOST_AUTO_TEST_CASE(a_model_read_from_memory_joins_no_recent_files) {
    Project_Window w;
    std::ifstream in(small_building, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    BOOST_TEST_REQUIRE(text.size() > 1000u);
    const auto listed = [](const char* name) {
        for (const UnicodeString& item : main_config->ostatnio_otwarte.items())
            if (item.to_utf8().find(name) != std::string::npos) return true;
        return false;
    };
    BOOST_TEST_REQUIRE(
        w.window->open_file(L"mem.ifc", nullptr, true, text.data(), static_cast<int>(text.size())));
    BOOST_TEST_REQUIRE(w.window->open_file(wide(rev_1)));
    BOOST_TEST(!listed("mem.ifc"));
    BOOST_TEST(main_config->ostatnio_otwarte.items().at(0).to_utf8() == rev_1);
    const std::string broken = "ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\n#1=IFCWALL(;\nENDSEC;\n";
    BOOST_TEST(
        !w.window->open_file(L"broken.ifc", nullptr, true, broken.data(), static_cast<int>(broken.size())));
    BOOST_TEST_REQUIRE(w.window->open_file(wide(small_building)));
    BOOST_TEST(!listed("broken.ifc"));
    BOOST_TEST(main_config->ostatnio_otwarte.items().at(0).to_utf8() == small_building);
    BOOST_TEST(main_config->ostatnio_otwarte.index_of(UnicodeString::from_utf8(rev_1)) >= 0);
}

BOOST_AUTO_TEST_CASE(save_as_writes_a_container_that_reopens_from_the_recent_files) {
    // The picture of the reopened project is looked at: the texts a user reads.
    BOOST_TEST_REQUIRE(load_screenshot_texts(QStringLiteral(TESSALINE_LANG_DIR), QStringLiteral("English")));
    Project_Window w;
    BOOST_TEST_REQUIRE(w.window->open_file(wide(small_building)));
    BOOST_TEST_REQUIRE(w.window->add_model_files({wide(rev_1)}));
    const std::size_t drawn = w.drawn();
    BOOST_TEST_REQUIRE(drawn > 0u);
    // The user types a name in lower case: the container keeps it as typed.
    w.ui.save_path = w.folder.file("site.tsf");
    w.click("btn_save_project_as");
    const std::string saved = w.folder.file("site.tsf");
    BOOST_TEST_REQUIRE(std::filesystem::exists(saved));
    BOOST_TEST(!std::filesystem::exists(w.folder.file("site.TSF")));
    BOOST_TEST(QDir::cleanPath(QString::fromStdWString(w.window->current_file_name)).toStdString() == saved);
    BOOST_TEST(w.window->windowTitle().contains(QStringLiteral("site.tsf")));
    BOOST_TEST(!w.window->model()->changed);
    BOOST_TEST(!w.window->model()->project_changed);
    BOOST_TEST(main_config->ostatnio_otwarte.items().at(0).to_utf8() == small_building);
    for (const Ifc_File_Node* f : records_in_order(w.window->model()->files))
        BOOST_TEST(f->file.path.to_utf8() == saved);
    // Nothing changed since: Save writes nothing.
    const auto written = std::filesystem::last_write_time(saved);
    w.click("btn_save_project");
    BOOST_TEST((std::filesystem::last_write_time(saved) == written));

    BOOST_TEST_REQUIRE(w.window->open_file(wide(rev_1)));
    BOOST_TEST(w.window->model()->files.count() == 1u);
    BOOST_TEST_REQUIRE(w.window->open_recent_file(wide(saved)));
    BOOST_TEST_REQUIRE(w.window->model() != nullptr);
    BOOST_TEST(records_in_order(w.window->model()->files).size() == 2u);
    BOOST_TEST(w.drawn() == drawn);
    w.window->renderer().redraw(false);
    for (int i = 0; i < 200 && !w.window->renderer().frame.is_complete(); ++i)
        w.window->renderer().control()->grabFramebuffer();
    save_screenshot(*w.window, "project_reopened");
}

// Found in use: the project's save dialog listed its type as the bare pattern "*.TSF *.tsf",
// where the open dialog names each type; now it names the project type as the open dialog does,
// in each language.
BOOST_AUTO_TEST_CASE(the_save_dialog_names_the_project_type_as_the_open_dialog_does) {
    for (const char* language : {"Polski", "English"}) {
        BOOST_TEST_REQUIRE(
            load_screenshot_texts(QStringLiteral(TESSALINE_LANG_DIR), QString::fromLatin1(language)));
        // The open dialog's project type: its third filter.
        const QStringList open_filters =
            to_qstring(program_texts.get("txt_open_filter_tbp")).split(QStringLiteral(";;"));
        BOOST_TEST_REQUIRE(open_filters.size() > 2);
        const QString project_type = open_filters[2].section(QStringLiteral(" ("), 0, 0);
        BOOST_TEST_REQUIRE(!project_type.isEmpty());
        Project_Window w;
        BOOST_TEST_REQUIRE(w.window->open_file(wide(small_building)));
        w.ui.real_save_dialog = true;
        const std::string saved = w.folder.file((std::string("named_") + language + ".TSF").c_str());
        QStringList shown_filters;
        QString shown_type;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            BOOST_TEST_REQUIRE(dialog != nullptr);
            shown_filters = dialog->nameFilters();
            if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
                shown_type = types->currentText();
            QDir().mkpath(QStringLiteral("screenshots"));
            dialog->grab().save(
                QStringLiteral("screenshots/save_dialog_%1.png").arg(QString::fromLatin1(language)));
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            BOOST_TEST_REQUIRE(name != nullptr);
            name->setText(QString::fromStdString(saved));
            QTest::keyClick(name, Qt::Key_Return);
        });
        click_ribbon_item(*w.window, "btn_save_project_as");
        BOOST_TEST(shown_filters.size() == 1, language);
        BOOST_TEST(shown_type.startsWith(project_type + QStringLiteral(" (")),
                   language << ": " << shown_type.toStdString());
        BOOST_TEST(shown_type.contains(QStringLiteral("*.TSF *.tsf")), language);
        // The named type still saves where the user typed.
        BOOST_TEST(std::filesystem::exists(saved), language);
    }
}

namespace {

// The names of the top rows of the storeys list, and of the storeys below its first building.
std::vector<std::string> storey_list(Tfrm_ifc_view& window) {
    std::vector<std::string> out;
    const Lay_Tree* lay = window.layer_trees();
    if (lay == nullptr || lay->storeys_root == nullptr) return out;
    for (const Lay_Tree_Node* top = lay->storeys_root->first_lay_child(); top != nullptr;
         top = top->next_lay_sibling())
        out.push_back("top " + top->get_name().to_utf8());
    for (const Smp_Node* n = lay->storeys_root->next();
         n != nullptr && n->depth() > lay->storeys_root->depth(); n = n->next())
        if (static_cast<const Lay_Tree_Node*>(n)->kind == IfcBuildingStorey)
            out.push_back(static_cast<const Lay_Tree_Node*>(n)->get_name().to_utf8());
    return out;
}

} // namespace

// Found in use: a model with a revision saved as a project came back with the revision's
// project listed apart beside the model's in the storeys list, as if never merged: the saved
// merge mode came back after the list was made.
BOOST_AUTO_TEST_CASE(a_project_with_a_revision_reopens_with_the_storeys_list_it_was_saved_with) {
    Project_Window w;
    BOOST_TEST_REQUIRE(w.window->open_file(wide(rev_1)));
    answer_file_dialog(rev_2);
    w.click("btn_open_revision");
    BOOST_TEST_REQUIRE(w.window->has_revisions());
    BOOST_TEST_REQUIRE(main_config->tree == CTT_STOREY);
    const std::vector<std::string> merged = storey_list(*w.window);
    BOOST_TEST_REQUIRE(std::count(merged.begin(), merged.end(), merged.front()) == 1);
    const std::string saved = w.folder.file("revised.TSF");
    w.ui.save_path = saved;
    w.click("btn_save_project_as");
    BOOST_TEST_REQUIRE(std::filesystem::exists(saved));
    BOOST_TEST_REQUIRE(w.window->open_file(wide(small_building)));
    BOOST_TEST_REQUIRE(w.window->open_recent_file(wide(saved)));
    BOOST_TEST_REQUIRE(w.window->has_revisions());
    BOOST_TEST(main_config->tree == CTT_STOREY);
    BOOST_TEST(w.window->model()->storey_merge == storey_merge_revisions);
    BOOST_TEST(storey_list(*w.window) == merged, boost::test_tools::per_element());
    // The panel shows the list as it stands.
    BOOST_TEST(w.window->grid->getRoot() != nullptr);
}

// Each model of a project writes its relations dump when it loads, the file added after the first
// as much as the first; the container keeps both, and reopening it brings both back.
BOOST_AUTO_TEST_CASE(a_project_of_two_models_keeps_the_relations_dump_of_each) {
    Project_Window w;
    BOOST_TEST_REQUIRE(w.window->open_file(wide(small_building)));
    BOOST_TEST_REQUIRE(w.window->add_model_files({wide(rev_1)}));
    const std::string dumps = w.window->model_relations_folder().to_utf8();
    BOOST_TEST_REQUIRE(!dumps.empty());
    const std::set<std::string> both{"compare_by_name_rev_1.rel", "small_building.rel"};
    BOOST_TEST(files_in(dumps) == both);
    w.ui.save_path = w.folder.file("two.tsf");
    w.click("btn_save_project_as");
    {
        Zip_File saved(UnicodeString::from_utf8(w.ui.save_path));
        BOOST_TEST_REQUIRE(saved.is_open());
        for (const std::string& name : both)
            BOOST_TEST(saved.find_entry(name.c_str()), name);
    }
    BOOST_TEST_REQUIRE(w.window->open_file(wide(rev_1)));
    BOOST_TEST(files_in(dumps) == std::set<std::string>{"compare_by_name_rev_1.rel"});
    BOOST_TEST_REQUIRE(w.window->open_recent_file(wide(w.ui.save_path)));
    BOOST_TEST_REQUIRE(w.window->model() != nullptr);
    BOOST_TEST(records_in_order(w.window->model()->files).size() == 2u);
    BOOST_TEST(files_in(dumps) == both);
}

// Without the mouse: Ctrl+S saves the project (asking for its name the first time), and F10 opens
// the application menu, where the arrows and Enter choose Save project as.
BOOST_AUTO_TEST_CASE(the_keyboard_saves_the_project_and_opens_the_application_menu) {
    Project_Window w;
    BOOST_TEST_REQUIRE(w.window->open_file(wide(small_building)));
    w.window->activateWindow();
    BOOST_TEST_REQUIRE(QTest::qWaitForWindowActive(w.window.get()));
    w.ui.save_path = w.folder.file("keys.TSF");
    QTest::keyClick(w.window.get(), Qt::Key_S, Qt::ControlModifier);
    QCoreApplication::processEvents();
    BOOST_TEST_REQUIRE(std::filesystem::exists(w.folder.file("keys.TSF")));
    BOOST_TEST(w.window->windowTitle().contains(QStringLiteral("keys.TSF")));
    Application_Menu& menu = w.window->ribbon->application_menu();
    QTest::keyClick(w.window.get(), Qt::Key_F10);
    QCoreApplication::processEvents();
    BOOST_TEST_REQUIRE(menu.isVisible());
    BOOST_TEST_REQUIRE(menu.keyboard_entry() != nullptr);
    // Down from the first entry until Save project as is chosen, then Enter.
    w.ui.save_path = w.folder.file("keys again.TSF");
    const QAction& save_as = w.window->item("btn_save_project_as");
    for (int i = 0; i < 12 && menu.keyboard_entry()->defaultAction() != &save_as; ++i)
        QTest::keyClick(&menu, Qt::Key_Down);
    BOOST_TEST_REQUIRE((menu.keyboard_entry()->defaultAction() == &save_as));
    QTest::keyClick(&menu, Qt::Key_Return);
    QCoreApplication::processEvents();
    BOOST_TEST(std::filesystem::exists(w.folder.file("keys again.TSF")));
    BOOST_TEST(!menu.isVisible());
}

// Found by a new user: a click on "Save project" in the application menu with nothing new to save
// did nothing and left the menu standing open over the window. A click on a command of the menu
// closes it before the command runs, as Enter on the command does.
BOOST_AUTO_TEST_CASE(a_click_on_a_command_of_the_application_menu_closes_the_menu) {
    Project_Window w;
    BOOST_TEST_REQUIRE(w.window->open_file(wide(small_building)));
    w.ui.save_path = w.folder.file("clicked.TSF");
    w.click("btn_save_project");
    BOOST_TEST_REQUIRE(std::filesystem::exists(w.folder.file("clicked.TSF")));
    Application_Menu& menu = w.window->ribbon->application_menu();
    QTest::mouseClick(w.window->ribbon, Qt::LeftButton, {},
                      w.window->ribbon->application_button_rect().center());
    BOOST_TEST_REQUIRE(menu.isVisible());
    QToolButton* save = nullptr;
    for (QToolButton* b : menu.findChildren<QToolButton*>())
        if (b->defaultAction() == &w.window->item("btn_save_project") && b->isVisible()) save = b;
    BOOST_TEST_REQUIRE(save != nullptr);
    QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
    QCoreApplication::processEvents();
    BOOST_TEST(!menu.isVisible());
    BOOST_TEST(!save->isDown());
    menu.hide();
    // The menu opens again on the first command, nothing left pressed or chosen from before.
    QTest::mouseClick(w.window->ribbon, Qt::LeftButton, {},
                      w.window->ribbon->application_button_rect().center());
    BOOST_TEST_REQUIRE(menu.isVisible());
    BOOST_TEST((menu.keyboard_entry() != nullptr &&
                menu.keyboard_entry()->defaultAction() == &w.window->item("btn_open")));
    menu.hide();
}

// A large project opened from its cache makes an object's property sets when they are first
// shown: the panel must show what it showed before the save.
BOOST_AUTO_TEST_CASE(a_wall_of_a_project_opened_from_its_cache_shows_the_properties_it_showed_before) {
    // The cache is read side by side (which leaves the property sets waiting) on a machine of one
    // processor too.
    struct Helpers_Beyond_Processors {
        Helpers_Beyond_Processors() : saved(cache_read_helpers_beyond_processors()) {
            set_cache_read_helpers_beyond_processors(true);
        }
        ~Helpers_Beyond_Processors() { set_cache_read_helpers_beyond_processors(saved); }
        Helpers_Beyond_Processors(const Helpers_Beyond_Processors&) = delete;
        Helpers_Beyond_Processors& operator=(const Helpers_Beyond_Processors&) = delete;
        bool saved;
    } helpers;
    Project_Window w;
    BOOST_TEST_REQUIRE(
        w.window->open_file(wide(sample("opensourceBIM-TestFiles/AC11-Institute-Var-2-IFC.ifc"))));
    const auto shown_rows = [&w] {
        Ifc_Tree_Node* wall = node_of(*w.window, "2UZhzWc8v0fA0sfv__WgLn");
        BOOST_TEST_REQUIRE(wall != nullptr);
        w.click("btn_expand_all");
        click_row_of(*w.window->grid, wall);
        BOOST_TEST(w.window->property_entity() == wall->get_product());
        return property_rows(*w.window->grid_prop);
    };
    const std::vector<QString> loaded = shown_rows();
    BOOST_TEST_REQUIRE(std::count(loaded.begin(), loaded.end(), QStringLiteral("IsExternal | Yes")) == 1);
    w.ui.save_path = w.folder.file("institute.TSF");
    w.click("btn_save_project_as");
    BOOST_TEST_REQUIRE(w.window->open_recent_file(wide(w.folder.file("institute.TSF"))));
    BOOST_TEST_REQUIRE(w.window->model() != nullptr);
    // Read from the cache, with the property sets still waiting.
    BOOST_TEST(w.window->model()->entities.waiting != nullptr);
    const std::vector<QString> reopened = shown_rows();
    BOOST_TEST(reopened == loaded, boost::test_tools::per_element());
}

BOOST_AUTO_TEST_CASE(a_damaged_cache_says_so_once_and_the_project_opens_from_its_files) {
    Project_Window w;
    BOOST_TEST_REQUIRE(w.window->open_file(wide(small_building)));
    BOOST_TEST_REQUIRE(w.window->add_model_files({wide(rev_1)}));
    const std::size_t drawn = w.drawn();
    w.ui.save_path = w.folder.file("whole.TSF");
    w.click("btn_save_project_as");
    // The same container with its cache entry spoilt.
    const std::string damaged = w.folder.file("damaged.TSF");
    {
        Zip_File source(UnicodeString::from_utf8(w.ui.save_path));
        Zip_Write_File copy(UnicodeString::from_utf8(damaged), true);
        for (bool more = source.first_entry(); more; more = source.next_entry()) {
            const std::string name = source.entry_name();
            if (name != "ts_cache.bin") {
                BOOST_TEST_REQUIRE(copy.copy_entry(source, name.c_str()));
                continue;
            }
            std::string bytes(source.entry_size(), '\0');
            source.read(bytes.data(), bytes.size());
            for (std::size_t i = 400; i < bytes.size(); i += 7)
                bytes[i] = static_cast<char>(0xA5);
            copy.begin_entry("ts_cache.bin");
            copy.write(bytes.data(), bytes.size());
        }
        copy.close();
    }
    w.ui.error_boxes.clear();
    BOOST_TEST_REQUIRE(w.window->open_file(wide(damaged)));
    BOOST_TEST(w.ui.error_boxes.size() == 1u);
    BOOST_TEST_REQUIRE(w.window->model() != nullptr);
    BOOST_TEST(records_in_order(w.window->model()->files).size() == 2u);
    BOOST_TEST(w.drawn() == drawn);
}

namespace {

// The window's texts of a language, as users read them, for the life of the object.
struct Language_Texts {
    explicit Language_Texts(const std::string& language) {
        set_kv_text_callback(get_program_text);
        for (const char* suffix : {".lang", ".ribbon"})
            BOOST_TEST_REQUIRE(program_texts.load_file(
                UnicodeString::from_utf8(std::string(TESSALINE_LANG_DIR) + "/" + language + suffix)));
    }
    ~Language_Texts() { program_texts.clear(); }
    Language_Texts(const Language_Texts&) = delete;
    Language_Texts& operator=(const Language_Texts&) = delete;
};

struct Told_Row {
    const char* language;
    const char* before_path; // what the note says before the project's path
    const char* after_path;
    const char* refusal; // why the dump was left out
};
std::ostream& operator<<(std::ostream& os, const Told_Row& row) {
    return os << row.language;
}
const Told_Row told_rows[] = {
    {"English", "The stored relations of \"",
     "\" were left out: ", "the entry \"small_building.rel\" holds a byte no relations dump holds at byte 0"},
    {"Polski", "Pominięto zapisane relacje projektu \"", "\": ",
     "plik \"small_building.rel\" w archiwum zawiera w bajcie 0 bajt, którego nie ma żaden zapis relacji"},
};

} // namespace

namespace {

// The checksum an archive's two records give its entry named name spoilt, the bytes left alone: as
// a disk or a copy damages a file, which the checksum then finds when the entry is read to its end.
void spoil_entry_checksum(const std::string& path, const std::string& name) {
    std::string bytes = read_file_bytes(path);
    const auto u16 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8;
    };
    const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    const auto flip = [&](std::size_t at) { bytes[at] = static_cast<char>(bytes[at] ^ 0x5A); };
    const std::size_t end = bytes.rfind(std::string("PK\x05\x06", 4));
    BOOST_TEST_REQUIRE(end != std::string::npos);
    std::size_t at = u32(end + 16);
    bool found = false;
    for (std::uint32_t k = 0, count = u16(end + 10); k < count; ++k) {
        BOOST_TEST_REQUIRE(bytes.compare(at, 4, std::string("PK\x01\x02", 4)) == 0);
        const std::size_t name_length = u16(at + 28);
        if (bytes.compare(at + 46, name_length, name) == 0) {
            found = true;
            flip(at + 16);
            const std::size_t local = u32(at + 42);
            // Without a data descriptor the local record states the checksum too.
            if ((u16(local + 6) & 8) == 0) flip(local + 14);
        }
        at += 46 + name_length + u16(at + 30) + u16(at + 32);
    }
    BOOST_TEST_REQUIRE(found);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

struct Damaged_Entry_Row {
    const char* language;
    bool with_cache;    // the project keeps its model cache, from which its models open
    const char* reason; // what follows the entry's name
};
std::ostream& operator<<(std::ostream& os, const Damaged_Entry_Row& row) {
    return os << row.language << (row.with_cache ? " from the cache" : " from the entries");
}
const Damaged_Entry_Row damaged_entry_rows[] = {
    {"English", false, "the entry's data is damaged"},
    {"English", true, "the entry's data is damaged"},
    {"Polski", false, "dane pliku w archiwum są uszkodzone"},
    {"Polski", true, "dane pliku w archiwum są uszkodzone"},
};

} // namespace

// Found in use: a project whose model entry's checksum fails said so, naming the entry, when its
// models were read from their entries, and nothing when they opened from the project's cache,
// which never reads the entry. Either way the window says which entry is damaged; from the cache
// the model is still shown, as it was saved.
BOOST_DATA_TEST_CASE(a_damaged_model_entry_of_a_project_is_told_however_the_project_opens,
                     bdata::make(damaged_entry_rows), row) {
    const Language_Texts texts_of(row.language);
    Project_Window w;
    BOOST_TEST_REQUIRE(w.window->open_file(wide(small_building)));
    const std::size_t drawn = w.drawn();
    BOOST_TEST_REQUIRE(drawn > 0u);
    w.ui.save_path = w.folder.file("whole.TSF");
    w.click("btn_save_project_as");
    const std::string damaged = w.folder.file("damaged.TSF");
    std::string model_entry;
    {
        Zip_File source(UnicodeString::from_utf8(w.ui.save_path));
        Zip_Write_File copy(UnicodeString::from_utf8(damaged), true);
        for (bool more = source.first_entry(); more; more = source.next_entry()) {
            const std::string name = source.entry_name();
            if (name.size() > 4 &&
                QString::fromStdString(name).endsWith(QLatin1String(".ifc"), Qt::CaseInsensitive))
                model_entry = name;
            if (name == "ts_cache.bin" && !row.with_cache) continue;
            BOOST_TEST_REQUIRE(copy.copy_entry(source, name.c_str()));
        }
        copy.close();
    }
    BOOST_TEST_REQUIRE(!model_entry.empty());
    spoil_entry_checksum(damaged, model_entry);
    w.ui.error_boxes.clear();
    w.ui.clear_calls();
    w.window->open_file(wide(damaged));
    const std::string told = model_entry + ": " + row.reason;
    std::vector<std::string> texts; // what each box and message says, and its arguments
    for (const Ui_Call& call : w.ui.calls()) {
        texts.push_back(call.text.to_utf8());
        for (const UnicodeString& arg : call.args)
            texts.push_back(arg.to_utf8());
    }
    // Told once.
    const auto naming = std::count_if(
        texts.begin(), texts.end(), [&](const std::string& t) { return t.find(told) != std::string::npos; });
    BOOST_TEST(naming == 1, "told " << naming << " times: \"" << told << "\"");
    if (row.with_cache) {
        BOOST_TEST_REQUIRE(w.window->model() != nullptr);
        BOOST_TEST(w.drawn() == drawn);
    }
}

// A project whose relations dump no honest writer makes opens without it, and the window says,
// once and in the user's language, which dump was left out and why (the why was English in a
// Polish window).
BOOST_DATA_TEST_CASE(a_refused_relations_dump_is_told_and_the_project_opens_without_it,
                     bdata::make(told_rows), row) {
    const Language_Texts texts(row.language);
    Project_Window w;
    BOOST_TEST_REQUIRE(w.window->open_file(wide(small_building)));
    const std::size_t drawn = w.drawn();
    w.ui.save_path = w.folder.file("dump.TSF");
    w.click("btn_save_project_as");
    // The same container with its model's dump made of zeros, a byte no dump holds.
    const std::string spoilt = w.folder.file("spoilt.TSF");
    bool had_dump = false;
    {
        Zip_File source(UnicodeString::from_utf8(w.ui.save_path));
        Zip_Write_File copy(UnicodeString::from_utf8(spoilt), true);
        for (bool more = source.first_entry(); more; more = source.next_entry()) {
            const std::string name = source.entry_name();
            if (name != "small_building.rel") {
                BOOST_TEST_REQUIRE(copy.copy_entry(source, name.c_str()));
                continue;
            }
            had_dump = true;
            // Within the bytes the model's relations give a dump (562), so that the zeros refuse it.
            const std::string zeros(256, '\0');
            copy.begin_entry(name.c_str());
            copy.write(zeros.data(), zeros.size());
        }
        copy.close();
    }
    BOOST_TEST_REQUIRE(had_dump);
    w.ui.error_boxes.clear();
    BOOST_TEST_REQUIRE(w.window->open_file(wide(spoilt)));
    BOOST_TEST_REQUIRE(w.ui.error_boxes.size() == 1u);
    const std::string& told = w.ui.error_boxes[0];
    const std::string said = row.before_path + spoilt + row.after_path + row.refusal;
    BOOST_TEST(told == said);
    BOOST_TEST_REQUIRE(w.window->model() != nullptr);
    BOOST_TEST(records_in_order(w.window->model()->files).size() == 1u);
    BOOST_TEST(w.drawn() == drawn);
}

namespace {

// A container the project reader refuses for a reason a lower floor found: the XML parser in its
// ts_tree.xml, the zip reader in its directory.
struct Refused_Row {
    const char* language;
    const char* what;
    const char* told_before_path;
    const char* told_after_path;
};
std::ostream& operator<<(std::ostream& os, const Refused_Row& row) {
    return os << row.language << ": " << row.what;
}
const Refused_Row refused_rows[] = {
    {"English", "a close tag that does not match", "The project \"",
     "\" cannot be opened: Invalid file \"ts_tree.xml\": Mismatched close tag near line 0, column 20"},
    {"Polski", "a close tag that does not match", "Nie można otworzyć projektu \"",
     "\": Nieprawidłowy plik \"ts_tree.xml\": Znacznik zamykający nie pasuje do otwierającego w pobliżu "
     "wiersza 0, kolumny 20"},
    {"English", "two entries of one name", "The project \"",
     "\" cannot be opened: the archive holds two entries named \"ts_tree.xml\""},
    {"Polski", "two entries of one name", "Nie można otworzyć projektu \"",
     "\": archiwum zawiera dwa pliki o nazwie \"ts_tree.xml\""},
};

} // namespace

// Found by a Polish user: a project container refused for a reason of the XML parser (or of the zip
// reader) was told in a Polish window with the reason in English. The box says all of it in the
// window's language, and no model is opened.
BOOST_DATA_TEST_CASE(a_refused_container_is_told_with_its_reason_in_the_window_language,
                     bdata::make(refused_rows), row) {
    const Language_Texts texts(row.language);
    Project_Window w;
    const std::string refused = w.folder.file("refused.TSF");
    {
        Zip_Write_File zip(UnicodeString::from_utf8(refused), true);
        // ts_tree.xml is UTF-16LE; the close tag of "files" is missing, and the box says where in
        // the file (not in the declaration the reader puts before its text).
        std::string tree("\xFF\xFE");
        for (char c : std::string("<root><files></root>")) {
            tree += c;
            tree += '\0';
        }
        const bool twice = std::string(row.what) == "two entries of one name";
        for (int i = 0; i < (twice ? 2 : 1); ++i) {
            zip.begin_entry("ts_tree.xml");
            zip.write(tree.data(), tree.size());
        }
        zip.close();
    }
    w.ui.error_boxes.clear();
    BOOST_TEST(!w.window->open_file(wide(refused)));
    BOOST_TEST_REQUIRE(w.ui.error_boxes.size() == 1u);
    BOOST_TEST(w.ui.error_boxes[0] == row.told_before_path + refused + row.told_after_path);
    BOOST_TEST(w.window->model() == nullptr);
}

BOOST_AUTO_TEST_CASE(closing_asks_the_plug_ins_first_then_about_the_changed_project) {
    Project_Window w;
    w.open_changed_project();
    w.plugins->unsaved = true;
    w.plugins->wants_project_save = true;
    w.ui.shown.clear();
    // Unsaved plug-in data given up, the project save declined, "Don't save" at the project.
    w.ui.answers = {{59, message_result_ok}, {57, message_result_no}, {62, message_result_extra}};
    w.window->close();
    QCoreApplication::processEvents();
    BOOST_TEST(w.ui.shown == std::vector<int>({59, 57, 62}), boost::test_tools::per_element());
    BOOST_TEST(!w.window->isVisible());
    BOOST_TEST(!w.window->model()->project_changed);
}

// Cancel on the changed-project question (which Esc and the box's close answer as well) let the
// project's changes go with the window: the box had the plain Yes, No and Cancel, No meaning
// "Save as" and Cancel "Don't save". Whatever way the model was to go, Cancel keeps the window,
// the model and its changes now.
struct Project_Path_Row {
    const char* way;
    std::function<void(Tfrm_ifc_view& window, const std::string& other)> leave;
};
std::ostream& operator<<(std::ostream& os, const Project_Path_Row& r) {
    return os << r.way;
}
const Project_Path_Row project_path_rows[] = {
    {"closing the window", [](Tfrm_ifc_view& window, const std::string&) { window.close(); }},
    {"Exit", [](Tfrm_ifc_view& window, const std::string&) { window.item("btn_exit").trigger(); }},
    {"opening another file",
     [](Tfrm_ifc_view& window, const std::string& other) { window.open_file(wide(other)); }},
    {"a recent file",
     [](Tfrm_ifc_view& window, const std::string& other) {
         window.recent_files_pane().open(UnicodeString::from_utf8(other));
     }},
    {"a dropped file",
     [](Tfrm_ifc_view& window, const std::string& other) {
         Main_Drop_Target drop(window);
         drop.open_dropped_file(UnicodeString::from_utf8(other));
         QCoreApplication::processEvents();
     }},
    {"a file handed over by a second start",
     [](Tfrm_ifc_view& window, const std::string& other) {
         const std::string bytes = read_file_bytes(other);
         window.open_file(wide(other), nullptr, true, bytes.data(), static_cast<int>(bytes.size()));
     }},
};

BOOST_DATA_TEST_CASE(cancel_on_the_changed_project_question_keeps_it_whatever_would_replace_it,
                     bdata::make(project_path_rows), row) {
    Project_Window w;
    w.open_changed_project();
    const Ifc_Tree* model = w.window->model();
    w.ui.shown.clear();
    w.ui.proposed.clear();
    w.ui.answers = {{62, message_result_cancel}};
    // The file is a recent one: nothing the user had goes, its place in the list neither.
    main_config->ostatnio_otwarte.add(UnicodeString::from_utf8(rev_1));
    row.leave(*w.window, rev_1);
    QCoreApplication::processEvents();
    BOOST_TEST(w.ui.shown == std::vector<int>({62}), boost::test_tools::per_element());
    BOOST_TEST(main_config->ostatnio_otwarte.index_of(UnicodeString::from_utf8(rev_1)) >= 0);
    BOOST_TEST(w.window->isVisible());
    BOOST_TEST(w.window->model() == model);
    BOOST_TEST(w.window->model()->project_changed);
    BOOST_TEST(w.window->opened_file_kind == model_kind_tsf);
    BOOST_TEST(w.ui.proposed.empty());
    w.window->model()->project_changed = 0;
}

BOOST_AUTO_TEST_CASE(a_plug_in_keeping_its_data_keeps_the_window_and_the_model_question_still_follows) {
    Project_Window w;
    BOOST_TEST_REQUIRE(w.window->open_file(wide(small_building)));
    BOOST_TEST_REQUIRE(w.window->add_model_files({wide(rev_1)}));
    w.plugins->unsaved = true;
    w.ui.shown.clear();
    w.ui.answers = {{59, message_result_no}, {61, message_result_no}};
    w.window->close();
    QCoreApplication::processEvents();
    BOOST_TEST(w.ui.shown == std::vector<int>({59, 61}), boost::test_tools::per_element());
    BOOST_TEST(w.window->isVisible());
    BOOST_TEST(!w.window->restart_requested());
    w.plugins->unsaved = false;
}

BOOST_AUTO_TEST_CASE(closing_an_unsaved_model_offers_save_as_and_a_failed_save_keeps_the_window_as_it_was) {
    Project_Window w;
    BOOST_TEST_REQUIRE(w.window->open_file(wide(small_building)));
    BOOST_TEST_REQUIRE(w.window->add_model_files({wide(rev_1)}));
    BOOST_TEST_REQUIRE(w.window->model()->changed);
    // A folder that does not exist: the save fails with message 35 and nothing changes.
    w.ui.save_path = w.folder.file("missing/p.TSF");
    w.ui.shown.clear();
    w.window->close();
    QCoreApplication::processEvents();
    BOOST_TEST(w.ui.shown == std::vector<int>({61, 35}), boost::test_tools::per_element());
    BOOST_TEST(w.window->opened_file_kind == model_kind_ifc);
    BOOST_TEST(QDir::cleanPath(QString::fromStdWString(w.window->current_file_name)).toStdString() ==
               small_building);
    BOOST_TEST(w.window->model()->changed);
}

enum class Box_Act { press, escape, close_box };
// The captions of the box's buttons in order, each checked to fit its button; then the act.
struct Box_Answerer {
    Box_Answerer(Box_Act act, const char* caption, const char* shot)
        : act_(act), caption_(caption), shot_(shot) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
        timer_.start();
    }
    std::vector<std::string> captions;
    bool seen = false;

private:
    void look() {
        auto* box = dynamic_cast<Tdlg_message*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        timer_.stop();
        seen = true;
        if (shot_ != nullptr) save_screenshot(*box, shot_);
        QPushButton* pressed = nullptr;
        for (QPushButton* b : box->buttons()) {
            captions.push_back(b->text().toStdString());
            BOOST_TEST(b->sizeHint().width() <= b->width(), b->text().toStdString() << " does not fit");
            if (caption_ != nullptr && b->text() == QString::fromUtf8(caption_)) pressed = b;
        }
        BOOST_TEST(box->cancel_button() == box->buttons().back());
        switch (act_) {
        case Box_Act::press:
            BOOST_TEST_REQUIRE(pressed != nullptr, caption_);
            QTest::mouseClick(pressed, Qt::LeftButton);
            break;
        case Box_Act::escape:
            QTest::keyClick(box, Qt::Key_Escape);
            break;
        case Box_Act::close_box:
            box->close();
            break;
        }
    }
    Box_Act act_;
    const char* caption_;
    const char* shot_;
    QTimer timer_;
};

// Found by a new user: the question on closing a model with unsaved changes (message 61) had
// only Yes and No, so an Exit clicked by mistake could not be taken back, and Esc on the box
// answered as No: the changes were lost. The box has a Cancel too; Cancel (and Esc, and closing the
// box, which answer as Cancel) keeps the window with its model and its changes, Don't save lets
// them go, Save offers to save.
// Found next: after Save, a save dialog cancelled still closed the window and dropped the changes.
// A save that did not happen (cancelled, or failed and told) keeps everything as Cancel does; only
// a save written lets the window go. Opening another model over it asks the same.
// Found by a Polish user: the box said Yes, No and Cancel, and nothing told that Yes meant Save as;
// its buttons say Save, Don't save and Cancel in the user's language, Cancel last.
struct Unsaved_Close_Row {
    const char* name;
    const char* language;
    Box_Act act;
    const char* caption; // the button pressed
    const char* save_to; // the save dialog's answer in the test folder; empty: cancelled
    bool window_stays;
    bool save_offered;
    bool failure_told;
};
std::ostream& operator<<(std::ostream& os, const Unsaved_Close_Row& r) {
    return os << r.language << ": " << r.name;
}
const Unsaved_Close_Row unsaved_close_rows[] = {
    {"Cancel keeps everything", "English", Box_Act::press, "Cancel", "", true, false, false},
    {"Esc keeps everything", "English", Box_Act::escape, nullptr, "", true, false, false},
    {"closing the box keeps everything", "English", Box_Act::close_box, nullptr, "", true, false, false},
    {"Don't save lets the changes go", "English", Box_Act::press, "Don't save", "", false, false, false},
    {"Save and the save written lets the window go", "English", Box_Act::press, "Save", "p.TSF", false, true,
     false},
    {"Save and the save dialog cancelled keeps everything", "English", Box_Act::press, "Save", "", true, true,
     false},
    {"Save and the save failed keeps everything and says why", "English", Box_Act::press, "Save",
     "missing/p.TSF", true, true, true},
    {"Esc keeps everything", "Polski", Box_Act::escape, nullptr, "", true, false, false},
    {"Anuluj keeps everything", "Polski", Box_Act::press, "Anuluj", "", true, false, false},
    {"Nie zapisuj lets the changes go", "Polski", Box_Act::press, "Nie zapisuj", "", false, false, false},
    {"Zapisz and the save written lets the window go", "Polski", Box_Act::press, "Zapisz", "p.TSF", false,
     true, false},
};

BOOST_DATA_TEST_CASE(closing_with_unsaved_changes_can_be_cancelled, bdata::make(unsaved_close_rows), row) {
    const Language_Texts texts(row.language);
    Project_Window w;
    BOOST_TEST_REQUIRE(w.window->open_file(wide(small_building)));
    BOOST_TEST_REQUIRE(w.window->add_model_files({wide(rev_1)}));
    BOOST_TEST_REQUIRE(w.window->model()->changed);
    const Ifc_Tree* model = w.window->model();
    const std::string save_to = *row.save_to != 0 ? w.folder.file(row.save_to) : std::string();
    w.ui.save_path = save_to;
    w.ui.shown.clear();
    w.ui.real_boxes = true;
    const bool polish = std::string(row.language) == "Polski";
    const std::vector<std::string> captions =
        polish ? std::vector<std::string>{"Zapisz", "Nie zapisuj", "Anuluj"}
               : std::vector<std::string>{"Save", "Don't save", "Cancel"};
    const std::string shot = std::string("unsaved_model_question_") + row.language;
    {
        Box_Answerer answer(row.act, row.caption, row.act == Box_Act::escape ? shot.c_str() : nullptr);
        w.window->close();
        QCoreApplication::processEvents();
        BOOST_TEST_REQUIRE(answer.seen);
        BOOST_TEST(answer.captions == captions, boost::test_tools::per_element());
    }
    const std::vector<int> told = row.failure_told ? std::vector<int>({61, 35}) : std::vector<int>({61});
    BOOST_TEST(w.ui.shown == told, boost::test_tools::per_element());
    BOOST_TEST(w.window->isVisible() == row.window_stays);
    BOOST_TEST(!w.ui.proposed.empty() == row.save_offered);
    if (!save_to.empty() && !row.failure_told) BOOST_TEST(std::filesystem::exists(save_to));
    if (row.window_stays) {
        BOOST_TEST(w.window->model() == model);
        BOOST_TEST(w.window->model()->changed);
        BOOST_TEST(w.window->opened_file_kind == model_kind_ifc);
        // Opening another model over it asks the same, and the same answer keeps this one.
        w.ui.shown.clear();
        Box_Answerer again(row.act, row.caption, nullptr);
        BOOST_TEST(!w.window->open_file(wide(rev_2)));
        BOOST_TEST(again.seen);
        BOOST_TEST(w.ui.shown == told, boost::test_tools::per_element());
        BOOST_TEST(w.window->model() == model);
        BOOST_TEST(w.window->model()->changed);
        w.window->model()->changed = 0;
    }
}

// The changed-project question as a user meets it: its buttons say Save, Save as, Don't save and
// Cancel in the user's language (the box showed Yes, No and Cancel, and Cancel, Esc and closing
// the box let the changes go). Cancel, Esc and the box's close keep the window, the model and its
// changes; so does a save asked for that did not happen; Don't save lets the changes go.
struct Changed_Project_Row {
    const char* name;
    const char* language;
    Box_Act act;
    const char* caption; // the button pressed
    const char* save_to; // the Save as dialog's answer in the test folder; empty: cancelled
    bool save_fails;     // the project's folder takes no file
    bool window_stays;
    bool save_offered; // the Save as dialog came
    bool written;      // a project was written (at the current path or save_to)
};
std::ostream& operator<<(std::ostream& os, const Changed_Project_Row& r) {
    return os << r.language << ": " << r.name;
}
const Changed_Project_Row changed_project_rows[] = {
    {"Cancel keeps everything", "English", Box_Act::press, "Cancel", "", false, true, false, false},
    {"Esc keeps everything", "English", Box_Act::escape, nullptr, "", false, true, false, false},
    {"closing the box keeps everything", "English", Box_Act::close_box, nullptr, "", false, true, false,
     false},
    {"Don't save lets the changes go", "English", Box_Act::press, "Don't save", "", false, false, false,
     false},
    {"Save writes the project and lets the window go", "English", Box_Act::press, "Save", "", false, false,
     false, true},
    {"Save failed keeps everything", "English", Box_Act::press, "Save", "", true, true, false, false},
    {"Save as written lets the window go", "English", Box_Act::press, "Save as", "q.TSF", false, false, true,
     true},
    {"Save as cancelled keeps everything", "English", Box_Act::press, "Save as", "", false, true, true,
     false},
    {"Anuluj keeps everything", "Polski", Box_Act::press, "Anuluj", "", false, true, false, false},
    {"Esc keeps everything", "Polski", Box_Act::escape, nullptr, "", false, true, false, false},
    {"Nie zapisuj lets the changes go", "Polski", Box_Act::press, "Nie zapisuj", "", false, false, false,
     false},
    {"Zapisz jako cancelled keeps everything", "Polski", Box_Act::press, "Zapisz jako", "", false, true, true,
     false},
};

BOOST_DATA_TEST_CASE(closing_a_changed_project_asks_with_save_save_as_dont_save_and_cancel,
                     bdata::make(changed_project_rows), row) {
    const Language_Texts texts(row.language);
    Project_Window w;
    // The project in a folder of its own, which a failing save makes take no file.
    const std::filesystem::path projects = w.folder.path / "projects";
    std::filesystem::create_directories(projects);
    const std::string project = (projects / "p.TSF").string();
    BOOST_TEST_REQUIRE(w.window->open_file(wide(small_building)));
    w.ui.save_path = project;
    w.click("btn_save_project_as");
    BOOST_TEST_REQUIRE(w.window->opened_file_kind == model_kind_tsf);
    w.window->model()->project_changed = 1;
    const Ifc_Tree* model = w.window->model();
    // A save writes a new file and renames it over the old one: the file is another one then.
    const auto file_id = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const auto before = file_id(project);
    const std::string save_to = *row.save_to != 0 ? w.folder.file(row.save_to) : std::string();
    w.ui.save_path = save_to;
    w.ui.proposed.clear();
    w.ui.shown.clear();
    w.ui.real_boxes = true;
    std::optional<Unwritable_Folder> locked;
    if (row.save_fails) locked.emplace(projects);
    const bool first_row = row.act == Box_Act::escape;
    std::string shot = std::string("changed_project_question_") + row.language;
    {
        Box_Answerer answer(row.act, row.caption, first_row ? shot.c_str() : nullptr);
        w.window->close();
        QCoreApplication::processEvents();
        BOOST_TEST_REQUIRE(answer.seen);
        const std::vector<std::string> english = {"Save", "Save as", "Don't save", "Cancel"};
        const std::vector<std::string> polish = {"Zapisz", "Zapisz jako", "Nie zapisuj", "Anuluj"};
        BOOST_TEST(answer.captions == (std::string(row.language) == "Polski" ? polish : english),
                   boost::test_tools::per_element());
    }
    const bool told = row.save_fails;
    BOOST_TEST(w.ui.shown == (told ? std::vector<int>({62, 35}) : std::vector<int>({62})),
               boost::test_tools::per_element());
    BOOST_TEST(w.window->isVisible() == row.window_stays);
    BOOST_TEST(!w.ui.proposed.empty() == row.save_offered);
    BOOST_TEST_REQUIRE(w.window->model() != nullptr);
    BOOST_TEST(w.window->model() == model);
    BOOST_TEST(bool(w.window->model()->project_changed) == row.window_stays);
    if (!save_to.empty()) BOOST_TEST(std::filesystem::exists(save_to) == row.written);
    if (save_to.empty() && !row.save_offered) BOOST_TEST((file_id(project) != before) == row.written);
    locked.reset();
    if (row.window_stays) {
        // Opening another model over it asks the same, and Esc keeps this one.
        w.ui.shown.clear();
        Box_Answerer escape(Box_Act::escape, nullptr, nullptr);
        BOOST_TEST(!w.window->open_file(wide(rev_2)));
        BOOST_TEST(escape.seen);
        BOOST_TEST(w.window->model() == model);
        BOOST_TEST(w.window->model()->project_changed);
        w.window->model()->project_changed = 0;
    }
}

// A model opened from a folder that takes no file (a shared sample folder): Save as proposed that
// folder and failed only at the write, and closing after "Save" with the write failed lost the
// changes. The dialog now proposes the documents folder; a folder chosen that takes no file is told
// at once and the dialog comes again there; a close whose save failed keeps the window.
BOOST_AUTO_TEST_CASE(save_as_from_a_folder_that_takes_no_file_proposes_the_documents_and_loses_nothing) {
    const Home_In_Test_Folder home;
    const Unwritable_Model_Folder models(small_building);
    BOOST_TEST_REQUIRE(!models.takes_files());
    Project_Window w;
    BOOST_TEST_REQUIRE(w.window->open_file(wide(models.file("small_building.ifc"))));
    // The user goes to the model's folder anyway, is told, and takes what the dialog proposes next.
    w.ui.save_paths = {models.file("small_building.TSF")};
    w.ui.save_path = home.documents("small_building.TSF");
    w.click("btn_save_project_as");
    BOOST_TEST_REQUIRE(w.ui.proposed.size() == 2u);
    BOOST_TEST(w.ui.proposed[0] == home.documents("small_building.TSF"));
    BOOST_TEST(w.ui.proposed[1] == home.documents("small_building.TSF"));
    BOOST_TEST_REQUIRE(w.ui.error_boxes.size() == 1u);
    BOOST_TEST(w.ui.error_boxes[0].find(models.path().string()) != std::string::npos, w.ui.error_boxes[0]);
    BOOST_TEST(std::filesystem::exists(home.documents("small_building.TSF")));
    BOOST_TEST(!std::filesystem::exists(models.file("small_building.TSF")));
    BOOST_TEST(QDir::cleanPath(QString::fromStdWString(w.window->current_file_name)).toStdString() ==
               home.documents("small_building.TSF"));

    // Unsaved work, closed with "Save" into the folder that takes no file twice: nothing is
    // written, the window stays with its model and its changes.
    BOOST_TEST_REQUIRE(w.window->open_file(wide(models.file("small_building.ifc"))));
    BOOST_TEST_REQUIRE(w.window->add_model_files({wide(rev_1)}));
    BOOST_TEST_REQUIRE(w.window->model()->changed);
    w.ui.proposed.clear();
    w.ui.error_boxes.clear();
    w.ui.save_paths = {models.file("site.TSF")};
    w.ui.save_path = models.file("site.TSF");
    w.window->close();
    QCoreApplication::processEvents();
    BOOST_TEST(w.ui.error_boxes.size() == 1u);
    BOOST_TEST(w.window->isVisible());
    BOOST_TEST_REQUIRE(w.window->model() != nullptr);
    BOOST_TEST(w.window->model()->changed);
    BOOST_TEST(!std::filesystem::exists(models.file("site.TSF")));
    // The same for a model opened over it: the question, no save, the model stays.
    const Ifc_Tree* kept = w.window->model();
    w.ui.save_paths = {models.file("site.TSF")};
    BOOST_TEST(!w.window->open_file(wide(rev_1)));
    BOOST_TEST(w.window->model() == kept);
    BOOST_TEST(w.window->model()->changed);
    w.window->model()->changed = 0;
}

// Found by a new user: a model from a folder marked read-only (the shared samples, its modes
// leaving out writing) had Save project open in that folder, since the program, run by root, could
// write there all the same. Such a folder is not proposed: the documents folder is; a folder that
// takes files is proposed as before.
struct Proposed_Folder_Row {
    const char* what;
    bool marked_read_only;
};
std::ostream& operator<<(std::ostream& out, const Proposed_Folder_Row& row) {
    return out << row.what;
}
const Proposed_Folder_Row proposed_folder_rows[] = {
    {"a folder marked read-only", true},
    {"a folder that takes files", false},
};

BOOST_DATA_TEST_CASE(save_as_proposes_the_models_folder_only_when_it_is_not_marked_read_only,
                     bdata::make(proposed_folder_rows), row) {
    const Home_In_Test_Folder home;
    Test_Folder folder;
    const std::filesystem::path models = models_folder_with(folder, small_building);
    namespace fs = std::filesystem;
    if (row.marked_read_only)
        fs::permissions(models, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    struct Modes_Back {
        fs::path path;
        ~Modes_Back() {
            std::error_code ec;
            fs::permissions(path, fs::perms::owner_all, ec);
        }
    } back{models};
    Project_Window w;
    BOOST_TEST_REQUIRE(w.window->open_file(wide((models / "small_building.ifc").string())));
    const std::string beside = (models / "small_building.TSF").string();
    const std::string expected = row.marked_read_only ? home.documents("small_building.TSF") : beside;
    w.ui.save_path = expected;
    w.click("btn_save_project_as");
    BOOST_TEST_REQUIRE(w.ui.proposed.size() == 1u);
    BOOST_TEST(w.ui.proposed[0] == expected);
    BOOST_TEST(w.ui.error_boxes.empty());
    BOOST_TEST(fs::exists(expected));
    // Nothing was made in the read-only folder, not even a try's file.
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(models))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    const std::vector<std::string> kept =
        row.marked_read_only ? std::vector<std::string>{"small_building.ifc"}
                             : std::vector<std::string>{"small_building.TSF", "small_building.ifc"};
    BOOST_TEST(names == kept, boost::test_tools::per_element());
}

BOOST_AUTO_TEST_CASE(a_model_file_touched_on_disk_asks_at_the_next_tick_and_yes_reads_it_again) {
    Project_Window w;
    const std::string copy = w.folder.file("touched.ifc");
    std::filesystem::copy_file(small_building, copy);
    BOOST_TEST_REQUIRE(w.window->open_file(wide(copy)));
    const Ifc_Tree* before = w.window->model();
    // The first ticks learn the file's time.
    w.window->timer_file_modTimer();
    w.window->timer_file_modTimer();
    w.window->timer_file_modTimer();
    BOOST_TEST(std::count(w.ui.shown.begin(), w.ui.shown.end(), 27) == 0);
    int64_t seconds = 0;
    BOOST_TEST_REQUIRE(file_modification_time(UnicodeString::from_utf8(copy), seconds));
    BOOST_TEST_REQUIRE(set_file_modification_time(UnicodeString::from_utf8(copy), seconds + 60));
    w.ui.answers = {{27, message_result_ok}};
    w.window->timer_file_modTimer();
    BOOST_TEST(std::count(w.ui.shown.begin(), w.ui.shown.end(), 27) == 1);
    BOOST_TEST_REQUIRE(w.window->model() != nullptr);
    BOOST_TEST(w.window->model() != before);
    BOOST_TEST(QDir::cleanPath(QString::fromStdWString(w.window->current_file_name)).toStdString() == copy);
    BOOST_TEST(w.drawn() > 0u);
    // The same time again asks nothing.
    w.window->timer_file_modTimer();
    BOOST_TEST(std::count(w.ui.shown.begin(), w.ui.shown.end(), 27) == 1);
}

BOOST_AUTO_TEST_CASE(the_wait_window_of_one_file_names_it_and_no_count_of_files) {
    Project_Window w;
    BOOST_TEST_REQUIRE(w.window->open_file(wide(small_building)));
    std::vector<std::string> reading;
    for (const Ui_Call& c : w.ui.calls())
        if (c.kind == "wait_line_text" && c.text.to_utf8().starts_with("Reading file"))
            reading.push_back(c.text.to_utf8());
    BOOST_TEST(reading == std::vector<std::string>{"Reading file small_building.ifc"},
               boost::test_tools::per_element());
}

BOOST_AUTO_TEST_CASE(a_change_before_the_first_tick_after_the_open_is_asked_about) {
    Project_Window w;
    const std::string copy = w.folder.file("soon.ifc");
    std::filesystem::copy_file(small_building, copy);
    BOOST_TEST_REQUIRE(w.window->open_file(wide(copy)));
    int64_t seconds = 0;
    BOOST_TEST_REQUIRE(file_modification_time(UnicodeString::from_utf8(copy), seconds));
    BOOST_TEST_REQUIRE(set_file_modification_time(UnicodeString::from_utf8(copy), seconds + 60));
    w.ui.answers = {{27, message_result_cancel}};
    w.window->timer_file_modTimer();
    BOOST_TEST(std::count(w.ui.shown.begin(), w.ui.shown.end(), 27) == 1);
}

BOOST_AUTO_TEST_CASE(reloading_a_list_of_files_brings_every_file_back_with_its_revisions) {
    Project_Window w;
    const std::pair<const char*, const std::string*> copies[] = {
        {"a.ifc", &rev_1}, {"a2.ifc", &rev_2}, {"b.ifc", &small_building}, {"b2.ifc", &small_building}};
    for (const auto& [name, from] : copies)
        std::filesystem::copy_file(*from, w.folder.file(name));
    BOOST_TEST_REQUIRE(w.window->open_file(wide(w.folder.file("a.ifc"))));
    BOOST_TEST_REQUIRE(w.window->add_revision_files({wide(w.folder.file("a2.ifc"))}, nullptr));
    BOOST_TEST_REQUIRE(w.window->add_model_files({wide(w.folder.file("b.ifc"))}));
    auto* b = static_cast<Ifc_File_Node*>(w.window->model()->files.first()->next_sibling());
    BOOST_TEST_REQUIRE(b != nullptr);
    BOOST_TEST_REQUIRE(w.window->add_revision_files({wide(w.folder.file("b2.ifc"))}, b));
    const std::string loaded = file_list(*w.window->model());
    BOOST_TEST_REQUIRE(loaded == "a.ifc(a2.ifc) b.ifc(b2.ifc)");
    for (int i = 0; i < 3; ++i)
        w.window->timer_file_modTimer();
    int64_t seconds = 0;
    const UnicodeString touched = UnicodeString::from_utf8(w.folder.file("b.ifc"));
    BOOST_TEST_REQUIRE(file_modification_time(touched, seconds));
    BOOST_TEST_REQUIRE(set_file_modification_time(touched, seconds + 60));
    const Ifc_Tree* before = w.window->model();
    // The files added are changes the user lets go for the files read again.
    w.ui.answers = {{27, message_result_ok}, {61, message_result_no}};
    w.window->timer_file_modTimer();
    BOOST_TEST(std::count(w.ui.shown.begin(), w.ui.shown.end(), 27) == 1);
    BOOST_TEST_REQUIRE(w.window->model() != nullptr);
    BOOST_TEST(w.window->model() != before);
    BOOST_TEST(file_list(*w.window->model()) == loaded);
}

BOOST_AUTO_TEST_CASE(a_project_reopens_with_the_view_it_was_saved_with) {
    Project_Window w;
    BOOST_TEST_REQUIRE(w.window->open_file(wide(small_building)));
    IfcRenderer& r = w.window->renderer();
    w.click("btn_mode_3d2d");
    BOOST_TEST_REQUIRE(main_config->view_mode == 2);
    w.window->set_field_of_view(33);
    main_config->tree = CTT_TYPES;
    w.window->arrange_tree_panel();
    // The material's colour forced, the mapped items' colours prevented.
    w.window->item("btn_multi_color_material").trigger();
    w.window->item("btn_multi_color_skip_mapped_item").trigger();
    const Cache_View_Settings saved = w.window->cache_view_settings();
    BOOST_TEST((saved.force_material && saved.prevent_mapped && !saved.force_styled && !saved.force_layer));
    BOOST_TEST(saved.field_of_view == 33);
    BOOST_TEST(saved.view_mode == 2);
    BOOST_TEST(saved.tree == CTT_TYPES);
    w.ui.save_path = w.folder.file("view.TSF");
    w.click("btn_save_project_as");
    // Another model resets the view: 3D, the standard field of view, the structure tree.
    BOOST_TEST_REQUIRE(w.window->open_file(wide(rev_1)));
    w.click("btn_mode_3d");
    w.window->set_field_of_view(65);
    main_config->tree = CTT_STRUCTURE;
    w.window->arrange_tree_panel();
    BOOST_TEST_REQUIRE(w.window->open_recent_file(wide(w.folder.file("view.TSF"))));
    BOOST_TEST(r.camera.field_of_view == 33);
    BOOST_TEST(main_config->view_mode == 2);
    BOOST_TEST(r.view_options.flattened_views == 1);
    BOOST_TEST(main_config->tree == CTT_TYPES);
    BOOST_TEST(w.window->model()->user_classification == saved.classification_mode);
    const uint8_t* switches = r.view_options.colours.state_flags;
    BOOST_TEST((switches[0] == 0 && switches[1] == 1 && switches[2] == 0 && switches[3] == 1));
    // Saved once more, the view settings are the same.
    const Cache_View_Settings again = w.window->cache_view_settings();
    BOOST_TEST(again.field_of_view == saved.field_of_view);
    BOOST_TEST(again.view_mode == saved.view_mode);
    BOOST_TEST(again.tree == saved.tree);
    save_screenshot(*w.window, "project_view_restored");
}

namespace {

// The program's classification branch, and a definition that splits the model's codes at full
// stops, as the definition dialog's Rebuild leaves it.
struct Classification_Parts {
    Classification_Parts()
        : earlier_build(program_parts().build_classification_tree),
          earlier_define(program_parts().define_classifications) {
        program_parts().build_classification_tree = build_classification_tree;
        program_parts().define_classifications = [](Tfrm_ifc_view&, Ifc_Tree& model, Lay_Tree*) {
            Ifc_Classification* c = project_test::first_classification(model);
            if (c == nullptr) return false;
            c->level_definition.type = 1;
            c->level_definition.delimiter = u'.';
            return true;
        };
    }
    ~Classification_Parts() {
        program_parts().build_classification_tree = earlier_build;
        program_parts().define_classifications = earlier_define;
    }
    std::function<void(Ifc_Tree&, Lay_Tree&)> earlier_build;
    std::function<bool(Tfrm_ifc_view&, Ifc_Tree&, Lay_Tree*)> earlier_define;
};

// The names of the structure grid's rows, in order.
std::vector<std::string> shown_row_names(Tfrm_ifc_view& w) {
    std::vector<std::string> names;
    for (int r = w.grid->FixedRows(); r < w.grid->RowCount(); ++r)
        if (auto* node = dynamic_cast<Lay_Tree_Node*>(w.grid->getNode(r)))
            names.push_back(QString::fromStdU16String(node->get_name().str()).toStdString());
    return names;
}

// The user opens the row whose name begins so: a click on it, then Shift and the right arrow.
void open_row_named(Tfrm_ifc_view& w, const std::string& start) {
    const std::vector<std::string> names = shown_row_names(w);
    const auto at =
        std::find_if(names.begin(), names.end(), [&](const std::string& n) { return n.starts_with(start); });
    BOOST_TEST_REQUIRE((at != names.end()), start << " has no row");
    click_structure_row(w, w.grid->FixedRows() + static_cast<int>(at - names.begin()));
    QTest::keyClick(w.grid, Qt::Key_Right, Qt::ShiftModifier);
    QApplication::processEvents();
}

bool shows(const std::vector<std::string>& rows, const char* name) {
    return std::find(rows.begin(), rows.end(), name) != rows.end();
}

} // namespace

// Found by a user: a branch of a defined classification tree, opened in the structure panel,
// came back collapsed after the project was saved and opened again, and after the definition's
// Rebuild. The rows opened stay open and those left closed stay closed.
// The tick of a row clicked in the structure panel is the selection's, which a project does not keep:
// reopened, no row is ticked over a view where nothing is selected.
BOOST_AUTO_TEST_CASE(a_project_reopens_with_no_row_ticked_for_the_selection_it_was_saved_with) {
    Project_Window w;
    BOOST_TEST_REQUIRE(w.window->open_file(wide(small_building)));
    Ifc_Tree_Node* clicked = nullptr;
    for (Smp_Node* n = w.window->model()->first(); n != nullptr && clicked == nullptr; n = n->next())
        if (auto* node = static_cast<Ifc_Tree_Node*>(n); node->type_code == IfcBuildingStorey) clicked = node;
    BOOST_TEST_REQUIRE(clicked != nullptr);
    click_row_of(*w.window->grid, clicked);
    BOOST_TEST_REQUIRE(!w.window->renderer().selected_nodes.empty());
    BOOST_TEST_REQUIRE(clicked->is_marked());
    w.ui.save_path = w.folder.file("selected.TSF");
    w.click("btn_save_project_as");
    BOOST_TEST_REQUIRE(w.window->open_file(wide(rev_1)));
    BOOST_TEST_REQUIRE(w.window->open_recent_file(wide(w.folder.file("selected.TSF"))));
    BOOST_TEST_REQUIRE(w.window->opened_file_kind == model_kind_tsf);
    BOOST_TEST(w.window->renderer().selected_nodes.empty());
    int ticked = 0, rows = 0;
    for (int row = w.window->grid->FixedRows(); row < w.window->grid->RowCount(); ++row, ++rows)
        if (w.window->grid->getChecks(row)) ++ticked;
    BOOST_TEST(rows > 3);
    BOOST_TEST(ticked == 0);
    for (const Smp_Node* n = w.window->model()->first(); n != nullptr; n = n->next())
        BOOST_TEST(!n->is_marked());
}

BOOST_AUTO_TEST_CASE(a_classification_branch_opened_stays_open_after_rebuild_and_after_the_project_reopens) {
    Classification_Parts parts;
    Project_Window w;
    const std::string model = w.folder.file("classified.ifc");
    std::ofstream(model, std::ios::binary) << project_test::classified_model();
    BOOST_TEST_REQUIRE(w.window->open_file(wide(model)));
    main_config->tree = CTT_CLASSIFICATIONS;
    w.window->arrange_tree_panel();
    w.click("btn_classif_user_def");
    BOOST_TEST_REQUIRE(w.window->model()->user_classification == 1);
    for (const char* row : {"Uniclass", "Ss", "Ss.20", "Ss.20.10"})
        open_row_named(*w.window, row);
    const std::vector<std::string> opened = shown_row_names(*w.window);
    // The two walls of Ss.20.10 are shown, the wall of Ss.20.30 (not opened) is not.
    BOOST_TEST_REQUIRE((shows(opened, "W1") && shows(opened, "W3")));
    BOOST_TEST_REQUIRE(shows(opened, "Ss.20.30"));
    BOOST_TEST_REQUIRE(!shows(opened, "W2"));

    w.click("btn_classif_user_def");
    BOOST_TEST(shown_row_names(*w.window) == opened, boost::test_tools::per_element());

    w.ui.save_path = w.folder.file("classified.TSF");
    w.click("btn_save_project_as");
    BOOST_TEST_REQUIRE(w.window->open_file(wide(small_building)));
    BOOST_TEST_REQUIRE(w.window->open_recent_file(wide(w.folder.file("classified.TSF"))));
    BOOST_TEST_REQUIRE(main_config->tree == CTT_CLASSIFICATIONS);
    BOOST_TEST(shown_row_names(*w.window) == opened, boost::test_tools::per_element());
    save_screenshot(*w.window, "classification_branch_reopened");
}

// What the user classification command offers: each project of the model (as the setup window lists
// them) with the names of its classifications, "P: Uniclass | compare_by_name_rev_1: ...".
std::string offered_classifications(Tfrm_ifc_view& w) {
    std::string offered;
    const auto define = program_parts().define_classifications;
    program_parts().define_classifications = [&offered](Tfrm_ifc_view&, Ifc_Tree& model, Lay_Tree*) {
        for (Smp_Node* top = model.first(); top != nullptr; top = top->next_sibling()) {
            auto* project = dynamic_cast<Ifc_Project*>(static_cast<Ifc_Tree_Node*>(top)->entity);
            if (project == nullptr) continue;
            offered += offered.empty() ? "" : " | ";
            if (project->get_name() != nullptr)
                offered += QString::fromStdU16String(project->get_name()).toStdString();
            offered += ":";
            for (const Ifc_Classification* c : project->classifications)
                offered += " " + (c->caption != nullptr ? QString::fromStdU16String(c->caption).toStdString()
                                                        : std::string());
        }
        return false;
    };
    click_ribbon_item(w, "btn_classif_user_def");
    program_parts().define_classifications = define;
    return offered;
}

struct Classified_Pair_Row {
    bool classified_first;
};
std::ostream& operator<<(std::ostream& os, const Classified_Pair_Row& row) {
    return os << (row.classified_first ? "the classified model first" : "the classified model added");
}
const Classified_Pair_Row classified_pair_rows[] = {{true}, {false}};

// Two models with a classification each, saved and reopened from the project: the classification
// setup still lists each classification under its own model, not the later models' under the first.
BOOST_DATA_TEST_CASE(a_reopened_project_of_two_models_offers_each_its_own_classifications,
                     bdata::make(classified_pair_rows), row) {
    Classification_Parts parts;
    Project_Window w;
    const std::string classified = w.folder.file("classified.ifc");
    std::ofstream(classified, std::ios::binary) << project_test::classified_model();
    BOOST_TEST_REQUIRE(w.window->open_file(wide(row.classified_first ? classified : rev_1)));
    BOOST_TEST_REQUIRE(w.window->add_model_files({wide(row.classified_first ? rev_1 : classified)}));
    main_config->tree = CTT_CLASSIFICATIONS;
    w.window->arrange_tree_panel();
    const std::string loaded = offered_classifications(*w.window);
    BOOST_TEST_REQUIRE(loaded.find("Uniclass") != std::string::npos);
    BOOST_TEST_REQUIRE(loaded.find("ARCHICAD Classification") != std::string::npos);
    w.ui.save_path = w.folder.file("two.tsf");
    w.click("btn_save_project_as");
    BOOST_TEST_REQUIRE(w.window->open_file(wide(small_building)));
    BOOST_TEST_REQUIRE(w.window->open_recent_file(wide(w.ui.save_path)));
    BOOST_TEST(offered_classifications(*w.window) == loaded);
}

BOOST_AUTO_TEST_CASE(closing_keeps_the_structure_panel_where_it_was_and_undocking_puts_it_there_again) {
    Project_Window w;
    BOOST_TEST_REQUIRE(w.window->open_file(wide(small_building)));
    w.click("btn_undock_window");
    QWidget* panel = w.window->pnl_float;
    BOOST_TEST_REQUIRE(panel->isWindow());
    panel->setGeometry(210, 160, 330, 420);
    QCoreApplication::processEvents();
    const QRect placed = panel->geometry();
    w.window->close();
    BOOST_TEST(main_config->DockLeft == placed.left());
    BOOST_TEST(main_config->DockTop == placed.top());
    BOOST_TEST(main_config->DockRight == placed.right() + 1);
    BOOST_TEST(main_config->DockBottom == placed.bottom() + 1);
    // A new window undocks its panel at the kept place.
    main_config->undock_window = false;
    w.window = std::make_unique<Tfrm_ifc_view>();
    w.window->show();
    BOOST_TEST_REQUIRE(QTest::qWaitForWindowExposed(w.window.get()));
    BOOST_TEST_REQUIRE(w.window->open_file(wide(small_building)));
    w.click("btn_undock_window");
    const QRect again = w.window->pnl_float->geometry();
    BOOST_TEST(again.left() == placed.left());
    BOOST_TEST(again.top() == placed.top());
    BOOST_TEST(again.width() == placed.width());
    BOOST_TEST(again.height() == placed.height());
}

BOOST_AUTO_TEST_CASE(the_stand_alone_cache_is_written_beside_the_file_and_is_no_project_save) {
    Project_Window w;
    const std::string copy = w.folder.file("house.ifc");
    std::filesystem::copy_file(small_building, copy);
    BOOST_TEST_REQUIRE(w.window->open_file(wide(copy)));
    BOOST_TEST_REQUIRE(w.window->add_model_files({wide(rev_1)}));
    BOOST_TEST_REQUIRE(w.window->model()->changed);
    w.window->btn_save_tss_click();
    const std::string cache = w.folder.file("house.tss");
    BOOST_TEST_REQUIRE(std::filesystem::exists(cache));
    std::ifstream in(cache, std::ios::binary);
    char head[3] = {};
    in.read(head, 3);
    BOOST_TEST((head[0] == 'K' && head[1] == 'V' && head[2] == 49));
    // Only a container save clears the unsaved changes: the project is still to be saved.
    BOOST_TEST(w.window->model()->changed);
    BOOST_TEST(w.window->opened_file_kind == model_kind_ifc);
}

BOOST_AUTO_TEST_CASE(a_stand_alone_cache_that_cannot_be_written_whole_keeps_the_old_one_and_says_so) {
    Project_Window w;
    const std::string copy = w.folder.file("house.ifc");
    std::filesystem::copy_file(rev_1, copy);
    BOOST_TEST_REQUIRE(w.window->open_file(wide(copy)));
    w.window->btn_save_tss_click();
    const std::string cache = w.folder.file("house.tss");
    BOOST_TEST_REQUIRE(std::filesystem::exists(cache));
    const std::string before = read_file_bytes(cache);
    // Larger than the C library's buffer: the write fails on the way, not only at the close.
    BOOST_TEST_REQUIRE(before.size() > 16384u);
    BOOST_TEST_REQUIRE(w.window->add_model_files({wide(small_building)}));
    w.ui.shown.clear();
    {
        // The disk fills up half-way through the new cache.
        const File_Size_Limit full(before.size() / 2);
        w.window->btn_save_tss_click();
    }
    BOOST_TEST(read_file_bytes(cache) == before);
    BOOST_TEST(files_in(w.folder.path.string()) == (std::set<std::string>{"house.ifc", "house.tss"}),
               boost::test_tools::per_element());
    BOOST_TEST((std::count(w.ui.shown.begin(), w.ui.shown.end(), 35) == 1));
}

namespace {

struct Full_Disk_Row {
    const char* language;
    const char* before_path; // what the refusal says before the project's path
    const char* after_path;  // after it, the system's reason, then the zip writer's step
    const char* end;
    std::vector<std::string> steps; // the zip writer's steps, one of which is named
};
std::ostream& operator<<(std::ostream& os, const Full_Disk_Row& row) {
    return os << row.language;
}
const Full_Disk_Row full_disk_rows[] = {
    {"English",
     "Cannot write file \"",
     "\": File too large (",
     "); the file there is kept.",
     {"zipOpen", "begin_write_file", "write_file", "write_whole_file", "zipClose"}},
    {"Polski",
     "Nie można zapisać pliku \"",
     "\": Plik jest za duży (",
     "); dotychczasowy plik pozostaje bez zmian.",
     {"otwieranie archiwum", "rozpoczynanie pliku w archiwum", "zapisywanie pliku w archiwum",
      "zapisywanie całego pliku w archiwum", "zamykanie archiwum"}},
};

} // namespace

// A project saved onto a disk that fills up is refused with the system's reason and the zip
// writer's step in the window's language (a Polish window said "File too large (write_file)").
BOOST_DATA_TEST_CASE(a_project_saved_onto_a_full_disk_is_refused_in_the_window_language,
                     bdata::make(full_disk_rows), row) {
    const Language_Texts texts(row.language);
    Project_Window w;
    // Two models: a container of some dozen kilobytes, which the disk fills halfway through.
    BOOST_TEST_REQUIRE(w.window->open_file(wide(small_building)));
    BOOST_TEST_REQUIRE(w.window->add_model_files({wide(rev_1)}));
    w.ui.save_path = w.folder.file("whole.TSF");
    w.click("btn_save_project_as");
    const std::string whole = read_file_bytes(w.ui.save_path);
    BOOST_TEST_REQUIRE(whole.size() > 16384u);
    const std::string target = w.folder.file("full.TSF");
    w.ui.save_path = target;
    w.ui.shown.clear();
    w.ui.clear_calls();
    {
        const File_Size_Limit full(whole.size() / 2);
        w.click("btn_save_project_as");
    }
    BOOST_TEST(!std::filesystem::exists(target));
    BOOST_TEST(w.ui.shown == std::vector<int>({35}), boost::test_tools::per_element());
    std::string told;
    for (const Ui_Call& call : w.ui.calls())
        if (call.kind == "show_warning" && call.number == 35 && !call.args.empty())
            told = call.args[0].to_utf8();
    const std::string start = row.before_path + target + row.after_path;
    BOOST_TEST_REQUIRE(told.starts_with(start), told);
    BOOST_TEST_REQUIRE(told.ends_with(row.end), told);
    const std::string step = told.substr(start.size(), told.size() - start.size() - std::strlen(row.end));
    BOOST_TEST((std::find(row.steps.begin(), row.steps.end(), step) != row.steps.end()), step);
}

// A model hidden in the project is written into the container saved as another; the project then
// saves from that container, whatever became of the one it was opened from.
BOOST_AUTO_TEST_CASE(a_project_saved_as_another_saves_again_once_the_first_is_gone) {
    Project_Window w;
    BOOST_TEST_REQUIRE(w.window->open_file(wide(small_building)));
    BOOST_TEST_REQUIRE(w.window->add_model_files({wide(rev_1)}));
    const std::string first = w.folder.file("first.TSF");
    w.ui.save_path = first;
    w.click("btn_save_project_as");
    BOOST_TEST_REQUIRE(std::filesystem::exists(first));
    const std::vector<Ifc_File_Node*> records = records_in_order(w.window->model()->files);
    BOOST_TEST_REQUIRE(records.size() == 2u);
    // Unticked in the list of files, as the list does it.
    records.back()->visible = 0;
    w.window->model()->project_changed = 1;
    const std::string second = w.folder.file("second.TSF");
    w.ui.save_path = second;
    w.click("btn_save_project_as");
    BOOST_TEST_REQUIRE(std::filesystem::exists(second));
    for (const Ifc_File_Node* f : records_in_order(w.window->model()->files))
        BOOST_TEST(f->file.path.to_utf8() == second);
    std::filesystem::remove(first);
    w.window->model()->project_changed = 1;
    w.ui.clear_calls();
    w.ui.shown.clear();
    w.click("btn_save_project");
    BOOST_TEST(w.ui.shown.empty());
    BOOST_TEST(!w.window->model()->project_changed);
    Zip_File saved(UnicodeString::from_utf8(second));
    BOOST_TEST_REQUIRE(saved.is_open());
    BOOST_TEST(saved.find_entry("small_building.ifc"));
    BOOST_TEST(saved.find_entry("compare_by_name_rev_1.ifc"));
}

// Found by a new user: a project opened from its model cache kept, for each model, the path the
// cache was written with, the model's outside file or the container the project was saved from,
// not the container opened. Once that file was gone, every save failed (message 35); while it
// stayed, a save took its models from there and the watch watched it. Each model reads from the
// container opened, whatever became of the files it came from.
struct Reopened_Container_Row {
    const char* name;
    const char* reopened; // the container opened again
    const char* removed;  // the file removed before
    bool second_hidden;   // the second model unticked in the list of files before the saves
};
std::ostream& operator<<(std::ostream& out, const Reopened_Container_Row& row) {
    return out << row.name;
}
const Reopened_Container_Row reopened_container_rows[] = {
    {"first saved from the model files, which are then removed", "first.TSF", "model.ifc", false},
    {"saved as from the first project, which is then removed", "second.TSF", "first.TSF", false},
    {"with a hidden model, saved as from the first project, which is then removed", "second.TSF", "first.TSF",
     true},
};

BOOST_DATA_TEST_CASE(a_project_opened_from_its_cache_reads_and_saves_from_the_container_opened,
                     bdata::make(reopened_container_rows), row) {
    Project_Window w;
    const std::string model = w.folder.file("model.ifc");
    std::filesystem::copy_file(small_building, model);
    BOOST_TEST_REQUIRE(w.window->open_file(wide(model)));
    BOOST_TEST_REQUIRE(w.window->add_model_files({wide(rev_1)}));
    const std::size_t drawn = w.drawn();
    if (row.second_hidden) records_in_order(w.window->model()->files).back()->visible = 0;
    w.ui.save_path = w.folder.file("first.TSF");
    w.click("btn_save_project_as");
    w.ui.save_path = w.folder.file("second.TSF");
    w.click("btn_save_project_as");
    BOOST_TEST_REQUIRE(w.window->open_file(wide(rev_2)));
    std::filesystem::remove(w.folder.file(row.removed));
    const std::string reopened = w.folder.file(row.reopened);
    BOOST_TEST_REQUIRE(w.window->open_recent_file(wide(reopened)));
    BOOST_TEST_REQUIRE(w.window->opened_file_kind == model_kind_tsf);
    if (!row.second_hidden) BOOST_TEST(w.drawn() == drawn);
    const std::vector<Ifc_File_Node*> records = records_in_order(w.window->model()->files);
    BOOST_TEST_REQUIRE(records.size() == 2u);
    for (const Ifc_File_Node* f : records)
        BOOST_TEST(f->file.path.to_utf8() == reopened);
    w.ui.shown.clear();
    w.window->model()->project_changed = 1;
    const std::string third = w.folder.file("third.TSF");
    w.ui.save_path = third;
    w.click("btn_save_project_as");
    BOOST_TEST(w.ui.shown.empty());
    BOOST_TEST(!w.window->model()->project_changed);
    // Each model in its own entry, whole: not the first entry of the container for both.
    Zip_File saved(UnicodeString::from_utf8(third));
    BOOST_TEST_REQUIRE(saved.is_open());
    BOOST_TEST_REQUIRE(saved.find_entry("model.ifc"));
    BOOST_TEST(saved.entry_size() == std::filesystem::file_size(small_building));
    BOOST_TEST_REQUIRE(saved.find_entry("compare_by_name_rev_1.ifc"));
    BOOST_TEST(saved.entry_size() == std::filesystem::file_size(rev_1));
}

// A second start hands a file over (or a link, or a drop arrives) while Save as writes the
// project and its wait window pumps messages: the file opens after the save, which keeps the
// model it began with.
BOOST_AUTO_TEST_CASE(a_file_handed_over_in_the_middle_of_a_save_opens_after_it) {
    Project_Window w;
    const std::string copy = w.folder.file("house.ifc");
    std::filesystem::copy_file(small_building, copy);
    BOOST_TEST_REQUIRE(w.window->open_file(wide(copy)));
    bool handed_over = false;
    w.ui.while_waiting = [&](const std::string& text) {
        // The cache is written next: the model must still be the one the save began with.
        if (handed_over || text.find("31") == std::string::npos) return;
        handed_over = true;
        w.window->open_file(wide(rev_1));
    };
    w.ui.save_path = w.folder.file("site.TSF");
    w.click("btn_save_project_as");
    w.ui.while_waiting = nullptr;
    BOOST_TEST_REQUIRE(handed_over);
    const std::string saved = w.folder.file("site.TSF");
    BOOST_TEST_REQUIRE(std::filesystem::exists(saved));
    // The saved project is the house, whole: its file and a cache of its model.
    Ifc_File_Tree pending;
    Project_Open_Result opened;
    const int state =
        open_model_path(UnicodeString::from_utf8(saved), pending, opened, Project_Open_Options{});
    BOOST_TEST_REQUIRE(state >= 0);
    Ifc_Tree cached;
    const Cache_Read_Result read = read_model_cache(state, cached, opened.cache_checksum);
    kvfh_close(state);
    BOOST_TEST(read.ok, read.error.to_utf8());
    std::vector<std::string> names;
    for (const Ifc_File_Node* f : records_in_order(cached.files))
        names.push_back(f->display_name.to_utf8());
    BOOST_TEST(names == std::vector<std::string>{"house.ifc"}, boost::test_tools::per_element());
    BOOST_TEST(cached.first() != nullptr);
    if (w.window->model() != nullptr) w.window->model()->make_current();
    // Then the file handed over opens.
    (void)QTest::qWaitFor([&] { return file_list(*w.window->model()) == "compare_by_name_rev_1.ifc"; },
                          60000);
    BOOST_TEST(file_list(*w.window->model()) == "compare_by_name_rev_1.ifc");
}

// A second start hands a file over while the user answers a modal window: the file opens once
// the window is closed, not under it.
BOOST_AUTO_TEST_CASE(a_file_handed_over_while_a_modal_window_is_open_waits_for_it) {
    Project_Window w;
    const std::string copy = w.folder.file("house.ifc");
    std::filesystem::copy_file(small_building, copy);
    BOOST_TEST_REQUIRE(w.window->open_file(wide(copy)));
    QDialog question(w.window.get());
    question.setModal(true);
    question.show();
    BOOST_TEST_REQUIRE(QApplication::activeModalWidget() == &question);
    run_handed_over([&w] { w.window->open_file(wide(rev_1)); });
    QTest::qWait(500);
    BOOST_TEST(file_list(*w.window->model()) == "house.ifc");
    question.close();
    (void)QTest::qWaitFor([&] { return file_list(*w.window->model()) == "compare_by_name_rev_1.ifc"; },
                          60000);
    BOOST_TEST(file_list(*w.window->model()) == "compare_by_name_rev_1.ifc");
}

BOOST_AUTO_TEST_SUITE_END()
