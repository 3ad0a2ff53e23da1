// The choice of the file a new revision belongs to, as a user makes it: only files without
// revisions are offered, OK is enabled only on one of them, Cancel chooses none.
#include "project/project_files.h"
#include "project/ui/Ifc_choose_project.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

#include <boost/test/unit_test.hpp>

namespace {

// Inserts the files a, b and c in that order. With revisions_for_all false only b gets a revision,
// which leaves a and c to be offered; with true each of the three gets one.
void add_files(Ifc_Tree& model, bool revisions_for_all) {
    for (const char16_t* path : {u"/m/a.ifc", u"/m/b.ifc", u"/m/c.ifc"}) {
        Ifc_File_Node* file = new_file_record(UnicodeString(path));
        model.files.insert(file);
        // Index 3 is the letter after "/m/", so only "/m/b.ifc" matches here.
        if (revisions_for_all || path[3] == u'b')
            model.files.insert(new_file_record(UnicodeString(u"/m/r.ifc")), file);
    }
}

} // namespace

BOOST_AUTO_TEST_SUITE(choose_project)

BOOST_AUTO_TEST_CASE(only_files_without_revisions_are_offered_and_a_double_click_chooses) {
    Ifc_Tree model;
    add_files(model, false);
    Tfrm_choose_project dialog(nullptr, model);
    dialog.show();
    BOOST_TEST_REQUIRE(dialog.grid->topLevelItemCount() == 2);
    BOOST_TEST(dialog.grid->topLevelItem(1)->text(Tfrm_choose_project::COL_FILENAME).toStdString() ==
               "c.ifc");
    // The number counts the offered rows: c is the third file of the model but reads "2", as b is
    // left out.
    BOOST_TEST(dialog.grid->topLevelItem(1)->text(Tfrm_choose_project::COL_FILE_NR).toStdString() == "2");
    BOOST_TEST(dialog.btn_ok->isEnabled());
    // Saving a pixmap does not create a missing folder, so it is made first.
    QDir().mkpath(QStringLiteral("screenshots"));
    dialog.grab().save(QStringLiteral("screenshots/choose_project.png"));
    BOOST_TEST_REQUIRE(QTest::qWaitForWindowExposed(&dialog));
    QTreeWidgetItem* second = dialog.grid->topLevelItem(1);
    // visualItemRect answers in viewport coordinates, so the clicks go to the viewport and not to
    // the grid.
    const QPoint at = dialog.grid->visualItemRect(second).center();
    QTest::mouseClick(dialog.grid->viewport(), Qt::LeftButton, {}, at);
    BOOST_TEST(dialog.grid->currentItem() == second);
    QTest::mouseDClick(dialog.grid->viewport(), Qt::LeftButton, {}, at);
    BOOST_TEST(dialog.result() == QDialog::Accepted);
    // The last record is c's own, because c was inserted last and has no revision behind it.
    BOOST_TEST(dialog.chosen() == records_in_order(model.files).back());
}

BOOST_AUTO_TEST_CASE(with_every_file_revised_nothing_can_be_chosen) {
    Ifc_Tree model;
    add_files(model, true);
    Tfrm_choose_project dialog(nullptr, model);
    // The one row left stands for no file: chosen() is null although the row is there.
    BOOST_TEST(dialog.grid->topLevelItemCount() == 1);
    BOOST_TEST(dialog.chosen() == nullptr);
    BOOST_TEST(!dialog.btn_ok->isEnabled());
}

BOOST_AUTO_TEST_CASE(cancel_chooses_no_file) {
    Ifc_Tree model;
    add_files(model, false);
    // The call below blocks in the dialog's own event loop. The timer is set before it and fires
    // inside that loop, where the dialog is the active modal widget.
    QTimer::singleShot(0, [] {
        auto* dialog = dynamic_cast<Tfrm_choose_project*>(QApplication::activeModalWidget());
        BOOST_TEST_REQUIRE(dialog != nullptr);
        QTest::mouseClick(dialog->btn_cancel, Qt::LeftButton);
    });
    BOOST_TEST(choose_base_file_dialog(nullptr, model) == nullptr);
}

BOOST_AUTO_TEST_SUITE_END()
