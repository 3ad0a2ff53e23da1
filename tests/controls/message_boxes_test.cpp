#include "controls/Kv_warning.h"
#include "controls/Messagedialog.h"
#include "controls/Mswaitba.h"
#include "controls/kv_ui_services.h"
#include "core/Kv_localization.h"
#include "core/ui/Tdlg_wait_bar.h"
#include "platform/forms/qt_strings.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <atomic>
#include <clocale>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

// The kinds of messages 0 to 64 as the message table gives them; -1 unused.
constexpr int message_kinds[65] = {7, 1, 7, 1, 1, 1, 7, 7, 7, 7,  7,  1, 7, 7, 7,  12, 12, 12, 12, 12, 7, 12,
                                   9, 7, 9, 7, 7, 9, 1, 1, 7, 7,  7,  7, 1, 1, -1, 9,  1,  9,  -1, 3,  3, 9,
                                   1, 3, 3, 3, 1, 3, 3, 5, 5, -1, -1, 5, 6, 6, 5,  5,  3,  5,  5,  3,  3};

// What each kind shows: caption, icon (1 error, 2 question, 3 exclamation, 4
// information) and the buttons with the answers they give.
struct Kind_Look {
    const char16_t* caption;
    int icon;
    std::vector<const char16_t*> buttons;
    std::vector<int> answers;
};

Kind_Look look_of(int kind) {
    const std::vector<const char16_t*> ok{u"OK"};
    const std::vector<const char16_t*> yes_no{u"Tak", u"Nie"};
    const std::vector<const char16_t*> yes_no_cancel{u"Tak", u"Nie", u"Anuluj"};
    switch (kind) {
    case 1:
        return {u"Błąd", 1, ok, {13}};
    case 3:
        return {u"Ostrzeżenie", 3, ok, {13}};
    case 5:
        return {u"Ostrzeżenie", 3, yes_no, {13, 32}};
    case 6:
        return {u"Ostrzeżenie", 3, yes_no_cancel, {13, 32, 27}};
    case 7:
        return {u"Komunikat", 4, ok, {13}};
    case 9:
        return {u"Pytanie", 2, yes_no, {13, 32}};
    case 12:
        return {u"Uwaga", 3, ok, {13}};
    default:
        return {u"", 0, {}, {}};
    }
}

struct Press_Row {
    int number;
    int button; // 0-based
};

std::ostream& operator<<(std::ostream& os, const Press_Row& row) {
    return os << "message " << row.number << ", button " << row.button + 1;
}

std::vector<Press_Row> press_rows() {
    std::vector<Press_Row> rows;
    for (int n = 0; n < 65; ++n)
        for (std::size_t b = 0; b < look_of(message_kinds[n]).buttons.size(); ++b)
            rows.push_back({n, static_cast<int>(b)});
    return rows;
}

// Runs call while a timer inspects the modal dialog it opens and then acts on it.
int with_dialog(const std::function<int()>& call, const std::function<void(Tdlg_message&)>& act) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<Tdlg_message*>(QApplication::activeModalWidget());
        BOOST_TEST_REQUIRE(dialog != nullptr);
        seen = true;
        act(*dialog);
    });
    const int answer = call();
    BOOST_TEST(seen);
    return answer;
}

QString joined_lines(const Tdlg_message& dialog) {
    QStringList lines;
    for (const QLabel* line : dialog.text_lines())
        lines << line->text();
    return lines.join(QLatin1Char('\n'));
}

} // namespace

BOOST_AUTO_TEST_SUITE(message_boxes)

BOOST_AUTO_TEST_CASE(the_table_has_67_rows_with_the_unused_numbers_empty) {
    for (int n = 0; n < 65; ++n) {
        BOOST_TEST(KV::message_kind_of(n) == message_kinds[n], "message " << n);
        BOOST_TEST((std::string(KV::message_key(n)).rfind("message.", 0) == 0) == (message_kinds[n] >= 0));
    }
    BOOST_TEST(std::string(KV::message_key(52)) == "message.IFC_FILE_TOO_LARGE_FOR_32_BIT");
    BOOST_TEST(std::string(KV::message_key(63)) == "message.IFC_FILE_STRUCTURE_CYCLE");
    BOOST_TEST(std::string(KV::message_key(64)) == "message.IFC_FILE_PARTS_LEFT_OUT");
    BOOST_TEST(std::string(KV::message_key(65)) == "message.SOFTWARE_GL_RENDERER");
    BOOST_TEST(std::string(KV::message_key(66)) == "message.IFC_FILE_EMPTY");
    BOOST_TEST(KV::message_kind_of(67) == -1);
    BOOST_TEST(KV::message_text(67, {}).is_empty());
}

BOOST_DATA_TEST_CASE(each_button_of_each_message_answers_as_it_should, bdata::make(press_rows()), row) {
    const Kind_Look look = look_of(message_kinds[row.number]);
    const int answer = with_dialog(
        [&] {
            return KV::show_warning(row.number, {u"a.ifc", u"b.ifc"});
        },
        [&](Tdlg_message& dialog) {
            BOOST_TEST(dialog.windowTitle() == QString::fromUtf16(look.caption));
            BOOST_TEST(dialog.icon_kind() == look.icon);
            BOOST_TEST_REQUIRE(dialog.buttons().size() == look.buttons.size());
            for (std::size_t b = 0; b < look.buttons.size(); ++b)
                BOOST_TEST(dialog.buttons()[b]->text() == QString::fromUtf16(look.buttons[b]));
            BOOST_TEST(!dialog.check_box()->isVisible());
            // A text line per line of the message, trailing empty lines dropped.
            QString expected = to_qstring(KV::message_text(row.number, {u"a.ifc", u"b.ifc"}));
            while (expected.endsWith(QLatin1Char('\n')))
                expected.chop(1);
            BOOST_TEST(joined_lines(dialog) == expected);
            QTest::mouseClick(dialog.buttons()[static_cast<std::size_t>(row.button)], Qt::LeftButton);
        });
    BOOST_TEST(answer == look.answers[static_cast<std::size_t>(row.button)]);
}

BOOST_AUTO_TEST_CASE(closing_without_a_button_answers_as_the_cancel_button) {
    // Message 52: Yes and No; No is the cancel button.
    BOOST_TEST(with_dialog([] { return KV::show_warning(52); }, [](Tdlg_message& d) { d.close(); }) == 32);
    // Message 56: Yes, No, Cancel; Esc is Cancel.
    BOOST_TEST(with_dialog([] { return KV::show_warning(56); },
                           [](Tdlg_message& d) { QTest::keyClick(&d, Qt::Key_Escape); }) == 27);
    BOOST_TEST(with_dialog([] { return KV::show_warning(2, {u"x"}); },
                           [](Tdlg_message& d) { QTest::keyClick(&d, Qt::Key_Escape); }) == 13);
}

// The question on closing a model with unsaved changes (61) had Yes and No alone, and Esc on it
// answered No: the changes went. It has a Cancel, which Esc presses. It is asked as the program
// asks it: its Save and Don't save, and the Cancel after them.
BOOST_AUTO_TEST_CASE(esc_on_the_unsaved_model_question_cancels_and_lets_nothing_go) {
    BOOST_TEST(with_dialog([] { return KV::show_warning_with_cancel(61, u"Save|Don't save", {}); },
                           [](Tdlg_message& d) {
                               BOOST_TEST_REQUIRE(d.buttons().size() == 3u);
                               BOOST_TEST(d.buttons()[0]->text() == QStringLiteral("Save"));
                               BOOST_TEST(d.buttons()[1]->text() == QStringLiteral("Don't save"));
                               BOOST_TEST(d.cancel_button() == d.buttons().back());
                               QTest::keyClick(&d, Qt::Key_Escape);
                           }) == 27);
}

BOOST_AUTO_TEST_CASE(extra_buttons_follow_the_standard_ones_and_answer_their_number) {
    for (int pressed = 0; pressed < 3; ++pressed) {
        const int answer =
            with_dialog([] { return KV::show_warning_buttons(50, {}, u"A|B", {3}); },
                        [&](Tdlg_message& d) {
                            BOOST_TEST_REQUIRE(d.buttons().size() == 3u);
                            BOOST_TEST(d.buttons()[0]->text() == QStringLiteral("OK"));
                            BOOST_TEST(d.buttons()[1]->text() == QStringLiteral("A"));
                            BOOST_TEST(d.buttons()[2]->text() == QStringLiteral("B"));
                            QTest::mouseClick(d.buttons()[static_cast<std::size_t>(pressed)], Qt::LeftButton);
                        });
        BOOST_TEST(answer == (pressed == 0 ? 13 : pressed));
    }
}

// A box with captions of its own and a Cancel after them (the changed-project question, 62): its
// own buttons answer 13 and 32, the extra one 1, Cancel 27, and Esc and the box's close press Cancel.
struct With_Cancel_Row {
    const char* act; // a caption, "Esc" or "close"
    int answer;
};
std::ostream& operator<<(std::ostream& os, const With_Cancel_Row& row) {
    return os << row.act;
}
const With_Cancel_Row with_cancel_rows[] = {
    {"Save", 13}, {"Save as", 32}, {"Don't save", 1}, {"Anuluj", 27}, {"Esc", 27}, {"close", 27},
};

BOOST_DATA_TEST_CASE(a_box_with_cancel_answers_27_for_cancel_esc_and_close, bdata::make(with_cancel_rows),
                     row) {
    const int answer =
        with_dialog([] { return KV::show_warning_with_cancel(62, u"Save|Save as", u"Don't save"); },
                    [&](Tdlg_message& d) {
                        std::vector<std::string> captions;
                        for (const QPushButton* b : d.buttons())
                            captions.push_back(b->text().toStdString());
                        const std::vector<std::string> expected = {"Save", "Save as", "Don't save", "Anuluj"};
                        BOOST_TEST(captions == expected, boost::test_tools::per_element());
                        BOOST_TEST(d.cancel_button() == d.buttons().back());
                        const std::string act = row.act;
                        if (act == "Esc")
                            QTest::keyClick(&d, Qt::Key_Escape);
                        else if (act == "close")
                            d.close();
                        else
                            for (QPushButton* b : d.buttons())
                                if (b->text() == QString::fromUtf8(row.act))
                                    QTest::mouseClick(b, Qt::LeftButton);
                    });
    BOOST_TEST(answer == row.answer);
}

BOOST_AUTO_TEST_CASE(a_hash_marked_extra_caption_becomes_the_cancel_button) {
    const int answer = with_dialog([] { return KV::show_warning_buttons(50, {}, u"Dalej|#Zamknij", {1}); },
                                   [](Tdlg_message& d) {
                                       BOOST_TEST(d.buttons()[2]->text() == QStringLiteral("Zamknij"));
                                       BOOST_TEST(d.cancel_button() == d.buttons()[2]);
                                       QTest::keyClick(&d, Qt::Key_Escape);
                                   });
    BOOST_TEST(answer == 2);
}

BOOST_AUTO_TEST_CASE(five_buttons_lie_in_rows_of_three_and_two_with_the_short_row_centred) {
    Message_Dialog_Request request;
    request.message = u"x";
    request.style = 0x30;
    request.extra_captions = u"B|C|D|E";
    Tdlg_message dialog(request);
    BOOST_TEST_REQUIRE(dialog.buttons().size() == 5u);
    const auto& b = dialog.buttons();
    BOOST_TEST(b[0]->y() == b[2]->y());
    BOOST_TEST(b[3]->y() == b[0]->y() + Tdlg_message::button_step_y);
    BOOST_TEST(b[3]->x() - b[0]->x() == 54);
    BOOST_TEST(b[1]->x() - b[0]->x() == Tdlg_message::button_step_x);
}

BOOST_AUTO_TEST_CASE(a_long_text_wraps_within_520_and_the_check_box_widens_to_400) {
    Message_Dialog_Request request;
    request.message = UnicodeString(400, u'w');
    request.style = 0x40;
    Tdlg_message wide(request);
    // At most half the desktop, and never more than 520.
    const int half_desktop = QGuiApplication::primaryScreen()->availableGeometry().width() / 2;
    BOOST_TEST(wide.client_width() == std::min(Tdlg_message::max_client_width, std::max(half_desktop, 116)));
    request.message = u"short";
    request.show_check = true;
    Tdlg_message checked(request);
    BOOST_TEST(checked.client_width() >= Tdlg_message::check_client_width);
}

BOOST_AUTO_TEST_CASE(a_one_line_text_beside_the_icon_is_centred_on_it) {
    Message_Dialog_Request request;
    request.message = u"Jedna linia";
    request.style = 0x40;
    Tdlg_message dialog(request);
    dialog.show();
    QApplication::processEvents();
    const QLabel* line = dialog.text_lines().at(0);
    const int line_centre = line->mapTo(&dialog, line->rect().center()).y();
    const int icon_centre = dialog.icon()->mapTo(&dialog, dialog.icon()->rect().center()).y();
    BOOST_TEST(std::abs(line_centre - icon_centre) <= 2);
    BOOST_TEST(line->height() < 2 * line->fontMetrics().height()); // one line, not wrapped
}

BOOST_AUTO_TEST_CASE(check_box_starts_from_the_flag_and_writes_the_last_state_back) {
    bool flag = true;
    const int answer = with_dialog(
        [&] {
            return KV::show_warning_check(43, flag, {1.5, 2.25, -3.0});
        },
        [](Tdlg_message& d) {
            BOOST_TEST(d.check_box()->isVisible());
            BOOST_TEST(d.check_box()->isChecked());
            BOOST_TEST(d.check_box()->text() == QStringLiteral("Zapamiętaj mój wybór"));
            QTest::mouseClick(d.check_box(), Qt::LeftButton);
            QTest::mouseClick(d.buttons()[1], Qt::LeftButton);
        });
    BOOST_TEST(answer == 32);
    BOOST_TEST(!flag);
}

// A box drawn over a wait window with its stop button would read as if the work still ran.
BOOST_AUTO_TEST_CASE(a_message_box_puts_the_wait_window_aside_until_it_is_answered) {
    Wait_Window_Bar bar;
    bar.start(1, true, 14, {});
    QApplication::processEvents();
    BOOST_TEST_REQUIRE(bar.window().isVisible());
    bool wait_shown_with_the_box = true;
    with_dialog([] { return kv_ui_services().show_warning(60, {}); },
                [&](Tdlg_message& dialog) {
                    wait_shown_with_the_box = bar.window().isVisible();
                    dialog.buttons()[0]->click();
                });
    BOOST_TEST(!wait_shown_with_the_box);
    BOOST_TEST(bar.window().isVisible());
    bar.finish();
}

BOOST_AUTO_TEST_CASE(a_long_check_box_text_is_shown_whole) {
    Message_Dialog_Request request;
    request.message = u"x";
    request.style = 0x30;
    request.show_check = true;
    request.check_text = UnicodeString(u"Ten tekst pola wyboru ma znacznie więcej niż czterdzieści znaków");
    Tdlg_message dialog(request);
    BOOST_TEST(dialog.check_box()->text().size() == request.check_text.length());
    BOOST_TEST(dialog.check_box()->width() >= dialog.check_box()->sizeHint().width());
    BOOST_TEST(dialog.check_box()->geometry().right() < dialog.buttons()[0]->x());
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(save_dialog)

// Found in use: the project save dialog listed "*.TSF" files only, so a project the user had
// saved as "site.tsf" was not shown in its own folder.
BOOST_AUTO_TEST_CASE(the_save_dialog_lists_the_files_of_its_extension_in_either_case) {
    QTemporaryDir folder;
    BOOST_TEST_REQUIRE(folder.isValid());
    for (const char* name : {"site.tsf", "HALL.TSF", "notes.txt"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        BOOST_TEST_REQUIRE(file.open(QIODevice::WriteOnly));
    }
    QStringList filters, listed;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        poll.stop();
        filters = dialog->nameFilters();
        // The files of the folder its filter lets through, the cases told apart as the dialog's
        // listing tells them on this system.
        listed = QDir(folder.path())
                     .entryList(filters.value(0).split(QLatin1Char(' ')), QDir::Files | QDir::CaseSensitive);
        dialog->reject();
    });
    poll.start();
    const UnicodeString chosen = kv_ui_services().choose_save_path(
        to_unicode(folder.filePath(QStringLiteral("new.TSF"))), UnicodeString(u"TSF"));
    poll.stop();
    BOOST_TEST(chosen.is_empty());
    BOOST_TEST_REQUIRE(filters.size() == 1);
    BOOST_TEST(filters.front().toStdString() == "*.TSF *.tsf");
    listed.sort();
    BOOST_TEST(listed.join(QLatin1Char(',')).toStdString() == "HALL.TSF,site.tsf");
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(message_texts)

BOOST_AUTO_TEST_CASE(placeholders_are_filled_in_order_with_numbers_in_the_c_format) {
    BOOST_TEST(
        KV::message_text(43, {1.5, 2.25, -3.0}) ==
        UnicodeString(
            u"Plik zawiera duże współrzędne:\n(1.500000, 2.250000, -3.000000).\n\nCzy chcesz przesunąć?"));
    BOOST_TEST(KV::message_text(46, {12, u"IfcWall", u"Ściana"}) ==
               UnicodeString(u"W pliku występuje zduplikowany obiekt:\n#12 - IfcWall - Ściana!\n\nProjekt "
                             u"może nie wyświetlać się poprawnie."));
    BOOST_TEST(KV::format_message(u"%5.1f|%-4s|%03d|%%|%x", {3.14159, u"ab", 7, 255}) ==
               UnicodeString(u"  3.1|ab  |007|%|ff"));
    BOOST_TEST(KV::format_message(u"%s and %s", {u"one"}) == UnicodeString(u"one and "));
    BOOST_TEST(KV::format_message(u"100%, %q, 5%", {}) == UnicodeString(u"100%, %q, 5%"));
}

// A translated text's field widths and precisions are capped: "%99999999s" would
// otherwise make a message of hundreds of megabytes.
BOOST_AUTO_TEST_CASE(widths_and_precisions_of_a_text_from_outside_are_capped) {
    BOOST_TEST(KV::format_message(u"%99999999s", {u"x"}).length() == 1024);
    BOOST_TEST(KV::format_message(u"%-99999999s|%99999999d", {u"x", 5}).length() == 2049);
    BOOST_TEST(KV::format_message(u"%.99999999f", {1.5}).length() == 1026);
    BOOST_TEST(KV::format_message(u"%.99999999s", {u"abc"}) == UnicodeString(u"abc"));
    // Within the cap nothing changes.
    BOOST_TEST(KV::format_message(u"%6s|%-3d|%.2f", {u"ab", 7, 2.0}) == UnicodeString(u"    ab|7  |2.00"));
}

namespace {

UnicodeString translate(const char* key) {
    const std::string k(key);
    if (k == "message.UNABLE_OPEN_FILE") return u"Cannot open \"%s\".";
    if (k == "message.IFC_FILE_DUPLICATED_PRODUCTS") return u"%s%s%s%n duplicated"; // hostile
    if (k == "message.FILES_ALREADY_EXISTS") return u"%d file(s) failed, %s";       // one too many
    return UnicodeString::ascii(k);
}

struct Translation_Scope {
    Translation_Scope() : previous(kv_text_callback()) { set_kv_text_callback(translate); }
    ~Translation_Scope() { set_kv_text_callback(previous); }
    Kv_Text_Callback previous;
};

} // namespace

BOOST_AUTO_TEST_CASE(a_translation_is_never_a_printf_format_and_falls_back_when_its_placeholders_differ) {
    Translation_Scope scope;
    BOOST_TEST(KV::message_text(1, {u"%n%s.ifc"}) == UnicodeString(u"Cannot open \"%n%s.ifc\"."));
    BOOST_TEST(
        KV::message_text(47, {4}) ==
        UnicodeString(
            u"W pliku występują zduplikowane obiekty (4)!\n\nProjekt może nie wyświetlać się poprawnie."));
    BOOST_TEST(KV::message_text(19, {2}) ==
               UnicodeString(u"Nie powiodło się wczytanie 2 plików!\n\nPliki zawierają błędy lub zostały "
                             u"już wcześniej wczytane."));
}

// A numbered message that puts a number before a noun gives the noun the form that agrees with it.
struct Counted_Row {
    int count;
    const char16_t* told;
};
std::ostream& operator<<(std::ostream& os, const Counted_Row& row) {
    return os << row.count;
}
const Counted_Row counted_rows[] = {
    {1, u"Nie powiodło się wczytanie 1 pliku!\n\nPlik zawiera błędy lub został już wcześniej wczytany."},
    {2, u"Nie powiodło się wczytanie 2 plików!\n\nPliki zawierają błędy lub zostały już wcześniej wczytane."},
    {5, u"Nie powiodło się wczytanie 5 plików!\n\nPliki zawierają błędy lub zostały już wcześniej wczytane."},
    {12,
     u"Nie powiodło się wczytanie 12 plików!\n\nPliki zawierają błędy lub zostały już wcześniej wczytane."},
    {22,
     u"Nie powiodło się wczytanie 22 plików!\n\nPliki zawierają błędy lub zostały już wcześniej wczytane."},
};

BOOST_DATA_TEST_CASE(a_numbered_message_gives_its_noun_the_form_of_its_number, bdata::make(counted_rows),
                     row) {
    BOOST_TEST(KV::message_text(19, {row.count}) == UnicodeString(row.told));
}

BOOST_AUTO_TEST_CASE(translated_captions_of_any_length_reach_the_buttons) {
    Translation_Scope scope; // keys come back as their own text
    const int answer = with_dialog([] { return KV::show_warning(9 + 43); },
                                   [](Tdlg_message& d) {
                                       // "warning.yes_no" has no "|": one caption, the second built in.
                                       BOOST_TEST(d.buttons()[0]->text() == QStringLiteral("warning.yes_no"));
                                       BOOST_TEST(d.buttons()[1]->text() == QStringLiteral("Nie"));
                                       QTest::mouseClick(d.buttons()[0], Qt::LeftButton);
                                   });
    BOOST_TEST(answer == 13);
}

BOOST_AUTO_TEST_CASE(raw_codes_map_to_answers) {
    BOOST_TEST(KV::answer_of(1) == 13);
    BOOST_TEST(KV::answer_of(6) == 13);
    BOOST_TEST(KV::answer_of(2) == 27);
    BOOST_TEST(KV::answer_of(7) == 32);
    BOOST_TEST(KV::answer_of(-1) == 1);
    BOOST_TEST(KV::answer_of(-4) == 4);
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(message_locale)

BOOST_AUTO_TEST_CASE(formatting_a_message_leaves_the_process_locale_alone) {
    const std::string before = std::setlocale(LC_ALL, nullptr);
    BOOST_TEST(!KV::message_text(43, {1.5, 2.5, 3.5}).is_empty());
    BOOST_TEST(std::string(std::setlocale(LC_ALL, nullptr)) == before);
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(error_box)

BOOST_AUTO_TEST_CASE(an_error_box_asked_on_another_thread_shows_on_the_gui_thread) {
    std::atomic<bool> done{false};
    QString caption;
    QString text;
    bool on_gui_thread = false;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<Tdlg_message*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        caption = dialog->windowTitle();
        text = joined_lines(*dialog);
        on_gui_thread = QThread::currentThread() == QCoreApplication::instance()->thread();
        QTest::mouseClick(dialog->buttons().at(0), Qt::LeftButton);
    });
    closer.start();
    std::thread worker([&] {
        kv_ui_services().show_error_box(u"Brak pamięci.", u"Błąd");
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    BOOST_TEST(caption == QStringLiteral("Błąd"));
    BOOST_TEST(text == QStringLiteral("Brak pamięci."));
    BOOST_TEST(on_gui_thread);
}

struct Box_Icon_Row {
    const char16_t* caption;
    int icon; // 1 error, 3 exclamation
};
std::ostream& operator<<(std::ostream& os, const Box_Icon_Row& r) {
    return os << UnicodeString(r.caption).to_utf8();
}
// The built-in texts: "Ostrzeżenie" is the warning caption, "Błąd" the error one.
const Box_Icon_Row box_icon_rows[] = {{u"Ostrzeżenie", 3}, {u"Błąd", 1}, {u"Tessaline", 1}, {u"", 1}};

BOOST_DATA_TEST_CASE(a_box_captioned_warning_shows_the_exclamation_icon_and_others_the_error_icon,
                     bdata::make(box_icon_rows), row) {
    int icon = -1;
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<Tdlg_message*>(QApplication::activeModalWidget());
        BOOST_TEST_REQUIRE(dialog != nullptr);
        icon = dialog->icon_kind();
        QTest::mouseClick(dialog->buttons().at(0), Qt::LeftButton);
    });
    kv_ui_services().show_error_box(u"The file holds no HEADER section.", row.caption);
    BOOST_TEST(icon == row.icon);
}

BOOST_AUTO_TEST_SUITE_END()
