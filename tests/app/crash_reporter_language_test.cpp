// The report window that follows a crash, seen as the user sees it: the program itself is
// started on the test's X server, ends in a fault, and the window the reporter opens is found
// and answered through the X server (xdotool), as a user would.
#include "crash64/kv_crash_reporter.h"
#include "program_support.h"
#include "x_server_support.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QThread>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <csignal>
#include <ostream>

namespace bdata = boost::unit_test::data;

namespace {

// What xdotool printed, or empty when it failed.
QString xdotool(const QStringList& arguments) {
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(20000) || tool.exitCode() != 0) return {};
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// The first window xdotool finds by its arguments within a minute; empty when none shows.
QString wait_for_window(const QStringList& search) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60000) {
        const QString found = xdotool(QStringList{QStringLiteral("search")} + search);
        if (!found.isEmpty()) return found.section(QLatin1Char('\n'), 0, 0);
        QThread::msleep(200);
    }
    return {};
}

// Each row is one failed run on the same X server, one after the other.
struct Reporter_Language_Row {
    const char* system_locale; // LANG of the run: the language a start picks without "-lang"
    const char* language;      // the program's "-lang"
    const char* title;         // the report window's title in that language
};
std::ostream& operator<<(std::ostream& out, const Reporter_Language_Row& row) {
    return out << row.language << " on " << row.system_locale;
}
const Reporter_Language_Row reporter_language_rows[] = {
    {"C", "Polski", "Raportowanie błędów"},
    {"pl_PL.UTF-8", "English", "Error reporting"},
};

} // namespace

BOOST_AUTO_TEST_SUITE(crash_reporter, *boost::unit_test::precondition(On_X_Server()))

// Found in use: a run started with "-lang Polski" on an English system crashed, and the report
// window that followed spoke English: the reporter read its language from the settings file,
// which the failed run never wrote. It speaks the language of the window the user saw.
BOOST_DATA_TEST_CASE(the_report_window_speaks_the_language_of_the_failed_run,
                     bdata::make(reporter_language_rows), row) {
    Test_Folder user;
    std::filesystem::create_directories(user.path / "runtime");
    std::filesystem::permissions(user.path / "runtime", std::filesystem::perms::owner_all);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(user.file("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(user.file("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(user.file("runtime")));
    environment.insert(QStringLiteral("LANG"), QString::fromLatin1(row.system_locale));
    environment.remove(QStringLiteral("LC_ALL"));
    environment.remove(QStringLiteral("LANGUAGE"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // The program's own sanitizers would take the fault first.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       QStringLiteral("handle_segv=0:allow_user_segv_handler=1:detect_leaks=0"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(
        QStringLiteral(TESSALINE_PROGRAM),
        {QStringLiteral("-lang"), QString::fromLatin1(row.language), QStringLiteral("-ignore_GPU")});
    BOOST_TEST_REQUIRE(program.waitForStarted(10000));
    const QString pid = QString::number(program.processId());
    // The main window's caption names the version; the splash before it is "Tessaline" alone.
    const QString main_window =
        wait_for_window({QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), pid,
                         QStringLiteral("--name"), QStringLiteral("^Tessaline [0-9]")});
    if (main_window.isEmpty()) program.kill();
    BOOST_TEST_REQUIRE(!main_window.isEmpty(), "the program showed no window");
    ::kill(static_cast<pid_t>(program.processId()), SIGSEGV);
    // The reporter is the failed program's child that the report switch starts (by whichever
    // thread took the fault); its window is the one the user reads.
    const auto reporter_child = [&]() -> qint64 {
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(program.processId()));
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile children(tasks.filePath(task + QStringLiteral("/children")));
            if (!children.open(QIODevice::ReadOnly)) continue;
            for (const QByteArray& child : children.readAll().trimmed().split(' ')) {
                QFile command(QStringLiteral("/proc/%1/cmdline").arg(QString::fromLatin1(child)));
                if (!child.isEmpty() && command.open(QIODevice::ReadOnly) &&
                    command.readAll().contains(kv_error_context::reporter_switch))
                    return child.toLongLong();
            }
        }
        return 0;
    };
    qint64 reporter = 0;
    QString report_window;
    QElapsedTimer waited;
    waited.start();
    while (report_window.isEmpty() && waited.elapsed() < 120000 && program.state() == QProcess::Running) {
        if (reporter == 0) reporter = reporter_child();
        if (reporter != 0)
            report_window =
                xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                         QString::number(reporter), QStringLiteral("--name"),
                         QStringLiteral("^(Error reporting|Raportowanie b)")})
                    .section(QLatin1Char('\n'), 0, 0);
        if (report_window.isEmpty()) QThread::msleep(200);
    }
    const QString title =
        report_window.isEmpty() ? QString() : xdotool({QStringLiteral("getwindowname"), report_window});
    BOOST_TEST(title.toStdString() == row.title);
    // The user declines the report with Escape; the reporter and the failed program then end.
    // A key that comes before the window takes the focus is lost: the user presses it again, on
    // whichever window of the reporter shows. The key goes to the focused window as a keyboard's
    // does: "key --window" names the window again after the press, which the press has closed, and
    // xdotool died there of the X error, leaving Escape held down on the server; its repeats then
    // closed the next report window as soon as it showed (seen on two processors, where the
    // window went quicker). Whatever happens, the key is let go.
    bool ended = false;
    for (int attempt = 0; attempt < 30 && reporter > 0 && !ended; ++attempt) {
        const QString shown = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                       QStringLiteral("--pid"), QString::number(reporter)})
                                  .section(QLatin1Char('\n'), 0, 0);
        if (!shown.isEmpty()) {
            xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), shown});
            xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
            xdotool({QStringLiteral("keyup"), QStringLiteral("Escape")});
        }
        ended = program.waitForFinished(2000);
    }
    if (!ended) ended = program.waitForFinished(30000);
    // What each process was doing, for the log: whether the reporter still runs, and where
    // the failed program's threads wait.
    const auto state_of = [](qint64 pid) {
        QString out;
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly)) return QStringLiteral("ended");
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("State:")) out += QString::fromLatin1(line.mid(6).trimmed());
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile wchan(tasks.filePath(task + QStringLiteral("/wchan")));
            QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
            if (wchan.open(QIODevice::ReadOnly) && comm.open(QIODevice::ReadOnly))
                out += QStringLiteral(" [%1 %2]")
                           .arg(QString::fromLatin1(comm.readAll().trimmed()),
                                QString::fromLatin1(wchan.readAll()));
        }
        return out;
    };
    BOOST_TEST(ended, "the report window did not close on Escape; the failed program: "
                          << state_of(program.processId()).toStdString() << "; its reporter " << reporter
                          << ": " << state_of(reporter).toStdString());
    if (!ended) {
        if (reporter > 0) ::kill(static_cast<pid_t>(reporter), SIGKILL);
        program.kill();
        program.waitForFinished(10000);
    }
    BOOST_TEST(program.exitCode() == 1);
}

BOOST_AUTO_TEST_SUITE_END()
