/*
 * Sends synthetic Qt drag events to widgets and checks what reaches the drop target registered on
 * them. Most cases share one path: a recording target is registered on a bare widget, a helper
 * delivers enter, move and drop in turn, and the test compares the event outcomes with the
 * target's records. Separate cases check the choice of effect from keys and allowed effects, and
 * the reading of drag data, without a window. The last case starts the whole program and follows a
 * dropped file to the main window's open.
 */
#include "app/Ifc_view_3d.h"
#include "app/program_main.h"
#include "controls/Drag_and_drop.h"
#include "core/Localization.h"
#include "core/ui_services.h"
#include "program_support.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>

namespace bdata = boost::unit_test::data;

namespace {

// Answers entry with a preset effect and accepts whatever effect is proposed later, so a test
// controls refusal at one point and otherwise sees the caller's own proposals.
struct Recording_Target final : TextDropTarget {
    int drag_enter(const std::string& text, int, int) override {
        entered.push_back(text);
        return enter_answer;
    }
    int drag_over(int, int, int effect) override {
        ++overs;
        last_proposed = effect;
        return effect;
    }
    void drag_leave() override { ++leaves; }
    int drop(const std::string& text, int, int, int effect) override {
        dropped.push_back(text);
        last_proposed = effect;
        return effect;
    }
    void open_dropped_file(const UnicodeString& path) override { opened.push_back(path.to_utf8()); }

    int enter_answer = drop_copy;
    std::vector<std::string> entered;
    std::vector<std::string> dropped;
    std::vector<std::string> opened;
    int overs = 0;
    int leaves = 0;
    // Stays -1 until drag_over or drop runs; a drop overwrites the value left by the move before
    // it.
    int last_proposed = -1;
};

// A drag as the window sees it: enter, one move, then the drop.
struct Drag_Result {
    bool enter_accepted;
    bool move_accepted;
    bool drop_accepted;
    Qt::DropAction action;
};
// Sends all three events whatever the earlier answers were, so a test can see how a move and a
// drop are treated after a refused enter. sendEvent delivers synchronously and takes no ownership,
// which lets the events live on the stack and be read afterwards.
Drag_Result drag_onto(QWidget& window, const QMimeData& data, Qt::DropActions allowed,
                      Qt::KeyboardModifiers keys = Qt::NoModifier) {
    const QPoint at(20, 20);
    QDragEnterEvent enter(at, allowed, &data, Qt::LeftButton, keys);
    QApplication::sendEvent(&window, &enter);
    QDragMoveEvent move(at, allowed, &data, Qt::LeftButton, keys);
    QApplication::sendEvent(&window, &move);
    QDropEvent drop(QPointF(at), allowed, &data, Qt::LeftButton, keys);
    QApplication::sendEvent(&window, &drop);
    // The action is read back from the drop event after delivery, so it shows what the window's
    // handler settled on.
    return {enter.isAccepted(), move.isAccepted(), drop.isAccepted(), drop.dropAction()};
}

struct Effect_Row {
    bool ctrl;
    bool shift;
    int allowed;
    int proposed;
};
// Boost prints the row when a data case fails; the expected effect is left out because the failed
// comparison shows it.
std::ostream& operator<<(std::ostream& out, const Effect_Row& row) {
    return out << "ctrl " << row.ctrl << " shift " << row.shift << " allowed " << row.allowed;
}
// With both effects allowed, Ctrl gives copy, while Shift or no key gives move. A key asking for
// an effect that is not allowed yields the allowed one: Shift with copy only gives copy. With
// nothing allowed the result is drop_none, even with both keys held.
const Effect_Row effect_rows[] = {
    {false, false, drop_move | drop_copy, drop_move},
    {true, false, drop_move | drop_copy, drop_copy},
    {false, true, drop_move | drop_copy, drop_move},
    {false, true, drop_copy, drop_copy},
    {true, false, drop_move, drop_move},
    {false, false, drop_copy, drop_copy},
    {true, true, drop_none, drop_none},
};

} // namespace

// As a suite decorator the fixture is set up once around the whole suite, not once for each case.
BOOST_AUTO_TEST_SUITE(drag_and_drop, *boost::unit_test::fixture<Gpu_Warning_Taken>())

BOOST_DATA_TEST_CASE(proposed_effect_of_the_keys, bdata::make(effect_rows), row) {
    BOOST_TEST(proposed_drop_effect(row.ctrl, row.shift, row.allowed) == row.proposed);
}

BOOST_AUTO_TEST_CASE(a_dropped_file_is_given_as_text_and_then_opened) {
    QWidget window;
    window.resize(100, 100);
    Recording_Target target;
    auto registration = register_drop_targets(window, target);
    BOOST_TEST(window.acceptDrops());
    QMimeData data;
    // Two files are offered, yet only the first is expected, both as text and as the opened path.
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/models/a house.ifc")),
                  QUrl::fromLocalFile(QStringLiteral("/models/second.ifc"))});
    // The text differs from the local path by its scheme and %20, so the checks below show that
    // the text handed over comes from the URL list.
    data.setText(QStringLiteral("file:///models/a%20house.ifc"));
    const Drag_Result result = drag_onto(window, data, Qt::CopyAction | Qt::MoveAction, Qt::ControlModifier);
    BOOST_TEST(result.enter_accepted);
    BOOST_TEST(result.drop_accepted);
    BOOST_TEST((result.action == Qt::CopyAction));
    BOOST_TEST(target.last_proposed == drop_copy);
    // Required, not just tested, because the next line indexes the vector.
    BOOST_TEST_REQUIRE(target.dropped.size() == 1u);
    BOOST_TEST(target.dropped[0] == "/models/a house.ifc");
    BOOST_TEST_REQUIRE(target.opened.size() == 1u);
    BOOST_TEST(target.opened[0] == "/models/a house.ifc");
}

BOOST_AUTO_TEST_CASE(dropped_text_is_given_but_opens_nothing) {
    QWidget window;
    Recording_Target target;
    auto registration = register_drop_targets(window, target);
    QMimeData data;
    data.setText(QStringLiteral("IfcWall 2O2Fr$t4X7Zf8NOew3FLOH"));
    // Shift with both effects allowed proposes a move, as in the third row of the effect table.
    const Drag_Result result = drag_onto(window, data, Qt::MoveAction | Qt::CopyAction, Qt::ShiftModifier);
    BOOST_TEST(result.drop_accepted);
    BOOST_TEST((result.action == Qt::MoveAction));
    BOOST_TEST_REQUIRE(target.dropped.size() == 1u);
    BOOST_TEST(target.dropped[0] == "IfcWall 2O2Fr$t4X7Zf8NOew3FLOH");
    BOOST_TEST(target.opened.empty());
}

BOOST_AUTO_TEST_CASE(a_drag_refused_at_entry_is_refused_to_the_end_without_asking_again) {
    QWidget window;
    Recording_Target target;
    target.enter_answer = drop_none;
    auto registration = register_drop_targets(window, target);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/models/a.ifc"))});
    const Drag_Result result = drag_onto(window, data, Qt::CopyAction);
    BOOST_TEST(!result.enter_accepted);
    BOOST_TEST(!result.move_accepted);
    BOOST_TEST(!result.drop_accepted);
    BOOST_TEST(target.entered.size() == 1u);
    // The helper did send a move and a drop, so zero here means the refusal at entry was
    // remembered and the target was not asked again.
    BOOST_TEST(target.overs == 0);
    BOOST_TEST(target.dropped.empty());
    BOOST_TEST(target.opened.empty());
}

BOOST_AUTO_TEST_CASE(the_private_format_counts_only_from_this_process) {
    // The caller owns the returned data and deletes it at the end of the case; the checks between
    // do not abort on failure, so a failed one still reaches the delete.
    QMimeData* ours = make_text_drag_data("#42=IFCWALL");
    Dropped_Data read;
    BOOST_TEST(read_dropped_data(*ours, true, read));
    BOOST_TEST(read.text == "#42=IFCWALL");
    // From another process only the plain text is read; without it nothing.
    QMimeData foreign;
    foreign.setData(QString::fromLatin1(private_drag_mime_type), "#1=IFCWALL");
    BOOST_TEST(!read_dropped_data(foreign, false, read));
    // The same object is readable once the flag is true, so the flag decides, not the data.
    BOOST_TEST(read_dropped_data(foreign, true, read));
    delete ours;
}

BOOST_AUTO_TEST_CASE(a_revoked_window_takes_no_more_drops) {
    QWidget window;
    Recording_Target target;
    auto registration = register_drop_targets(window, target);
    revoke_drop_targets(registration);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/models/a.ifc"))});
    // The outcome is ignored; the target's empty records are the evidence.
    drag_onto(window, data, Qt::CopyAction);
    BOOST_TEST(target.entered.empty());
    BOOST_TEST(target.opened.empty());
}

BOOST_AUTO_TEST_CASE(a_file_dropped_on_the_main_window_reaches_open_file) {
    Test_Folder dir;
    // Declared before the run, so both settings are in place when the program starts and are
    // destroyed only after it.
    Scoped_Environment config("XDG_CONFIG_HOME", dir.file("config"));
    Scoped_Environment runtime("XDG_RUNTIME_DIR", dir.path.string());
    Scoped_Arguments arguments({"-lang", "English"});
    Program_Run run(UnicodeString::from_utf8(TESSALINE_LANG_DIR));
    BOOST_TEST_REQUIRE(run.start_up());
    // The named file does not exist: its open fails with the loader's one message (2, saying
    // the file is missing), answered here.
    auto quiet = std::make_unique<Recording_Ui_Services>();
    // Held by pointer so that the scope can end before the window closes, while the recorder it
    // refers to still exists.
    auto quiet_scope = std::make_unique<Scoped_Ui_Services>(*quiet);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/models/dropped.ifc"))});
    const Drag_Result result = drag_onto(*frm_ifc_view, data, Qt::CopyAction | Qt::MoveAction);
    BOOST_TEST(result.drop_accepted);
    // The path is recorded even though opening it fails, which is what lets a missing file serve
    // here.
    BOOST_TEST_REQUIRE(frm_ifc_view->opened_paths().size() == 1u);
    BOOST_TEST(QString::fromStdWString(frm_ifc_view->opened_paths()[0]).toStdString() ==
               "/models/dropped.ifc");
    BOOST_TEST(quiet->calls().back().number == 2);
    quiet_scope.reset();
    frm_ifc_view->close();
    BOOST_TEST(run.shut_down() == exit_code_ok);
    // These texts are global to the process, so they are emptied for the cases that follow.
    program_texts.clear();
}

BOOST_AUTO_TEST_SUITE_END()
