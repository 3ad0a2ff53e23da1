// The news page as the user meets it: shown over the view while no model is open,
// fetched in the background, its links opened in the web browser, a clear line when
// it cannot be had, hidden without an address, with "-server_side" and once a model
// opens.
#include <QtWidgets/QMenu> // before the window: its QPointer<QMenu> members need the class

#include "app/Ifc_view_3d.h"
#include "app/news_page.h"
#include "app/plugin_link.h"
#include "core/Localization.h"
#include "core/command_line.h"
#include "core/ifc_config.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtTest/QTest>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

const char* const news_html = "<html><body><h1>Tessaline 4.2</h1><p>Read <a href=\"https://news.example.org/"
                              "release\">the release notes</a>.</p><script>document.write('x')</script>"
                              "<img src=\"file:///etc/hostname\"></body></html>";

// A fetcher that holds its answer until the test lets it go, and records what it was asked.
struct Held_Fetcher {
    News_Fetcher fetcher() {
        return [this](const std::string& address, std::size_t max_bytes, const std::atomic<bool>&) {
            std::unique_lock hold(lock);
            asked.push_back(address);
            limit = max_bytes;
            wake.wait(hold, [this] { return released; });
            return answer;
        };
    }
    void release() {
        const std::lock_guard hold(lock);
        released = true;
        wake.notify_all();
    }
    std::mutex lock;
    std::condition_variable wake;
    bool released = false;
    News_Answer answer{true, news_html, {}};
    std::vector<std::string> asked;
    std::size_t limit = 0;
};

struct News_Window {
    News_Window(const char* address, std::vector<const char*> switches = {}) {
        switches.insert(switches.begin(), "Tessaline");
        set_program_arguments(static_cast<int>(switches.size()), switches.data());
        settings = std::make_unique<Ifc_Config>(UnicodeString());
        main_config = settings.get();
        main_config->news_page_url = UnicodeString::from_utf8(address);
        program_texts.set("txt_news_unavailable", u"The news page cannot be shown:");
        program_texts.set("txt_news_https_only", u"only https addresses are fetched, not");
        program_texts.set("txt_news_loading", u"Loading the news");
        program_parts().fetch_news = held.fetcher();
    }
    void open() {
        window = std::make_unique<Tfrm_ifc_view>();
        window->open_web_page = [this](const QString& address) { opened.push_back(address); };
        window->resize(1000, 700);
        window->show();
        BOOST_REQUIRE(QTest::qWaitForWindowExposed(window.get()));
    }
    ~News_Window() {
        held.release();
        window.reset();
        program_parts().fetch_news = nullptr;
        main_config = nullptr;
        program_texts.clear();
        const char* own[] = {"test_app"};
        set_program_arguments(1, own);
    }
    // Lets the loop run until the page has its answer (a few seconds at most).
    bool wait_for(News_Page::State state) {
        (void)QTest::qWaitFor([&] { return window->web->state() == state; }, 60000);
        return window->web->state() == state;
    }
    std::unique_ptr<Ifc_Config> settings;
    Held_Fetcher held;
    std::unique_ptr<Tfrm_ifc_view> window;
    std::vector<QString> opened;
};

// Where the user clicks to follow the link whose text is text.
QPoint link_point(News_Page& page, const QString& text) {
    const int at = page.document()->toPlainText().indexOf(text);
    BOOST_REQUIRE(at >= 0);
    QTextCursor cursor(page.document());
    cursor.setPosition(at + 2);
    return page.cursorRect(cursor).center();
}

} // namespace

BOOST_AUTO_TEST_SUITE(news_page)

BOOST_AUTO_TEST_CASE(the_page_comes_in_the_background_and_its_links_open_in_the_browser) {
    News_Window w("https://news.example.org/blog?lang=en");
    w.open();
    News_Page& page = *w.window->web;
    BOOST_TEST(page.isVisible());
    BOOST_TEST(w.window->news_page_shown);
    // The window goes on while the page is on its way.
    BOOST_TEST((page.state() == News_Page::State::loading));
    BOOST_TEST(page.toPlainText().contains(QStringLiteral("Loading the news")));
    QTest::qWait(20);
    w.held.release();
    BOOST_REQUIRE(w.wait_for(News_Page::State::shown));
    BOOST_TEST(w.held.asked == std::vector<std::string>{"https://news.example.org/blog?lang=en"});
    BOOST_TEST(w.held.limit == News_Page::max_page_bytes);
    BOOST_TEST(page.toPlainText().contains(QStringLiteral("Tessaline 4.2")));
    // No script ran, nothing of this machine was read for the picture.
    BOOST_TEST(!page.toPlainText().contains(QStringLiteral("x\n")));
    BOOST_TEST(page.isReadOnly());
    // Over the whole view.
    BOOST_TEST((page.geometry() == w.window->view->geometry()));
    QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
    w.window->grab().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/news_page.png"));
    const QString before = page.toHtml();
    QTest::mouseClick(page.viewport(), Qt::LeftButton, {}, link_point(page, QStringLiteral("release notes")));
    BOOST_TEST((w.opened == std::vector<QString>{QStringLiteral("https://news.example.org/release")}));
    // The news page stays in place.
    BOOST_TEST(page.toHtml() == before);
    BOOST_TEST(page.isVisible());
    // A model opened: the page goes.
    BOOST_TEST(w.window->open_file(std::wstring(
        L"" TESSALINE_SAMPLES_DIR "/buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc")));
    BOOST_TEST(!page.isVisible());
    BOOST_TEST(!w.window->news_page_shown);
}

struct Failure_Row {
    const char* address;
    News_Answer answer;
    bool fetched;
    const char* line; // a part of what the page says
};
std::ostream& operator<<(std::ostream& os, const Failure_Row& r) {
    return os << r.address << " " << r.answer.error;
}
const Failure_Row failure_rows[] = {
    {"https://news.example.org/",
     {false, {}, "Could not resolve host: news.example.org"},
     true,
     "Could not resolve host: news.example.org"},
    // Plain http is refused before anything is fetched.
    {"http://news.example.org/",
     {true, news_html, {}},
     false,
     "only https addresses are fetched, not http://"},
    {"https://user:secret@news.example.org/",
     {true, news_html, {}},
     false,
     "only https addresses are fetched"},
    // More than the page may hold is not shown.
    {"https://news.example.org/",
     {true, std::string(News_Page::max_page_bytes + 1, 'a'), {}},
     true,
     "The news page cannot be shown"},
};

BOOST_DATA_TEST_CASE(a_page_that_cannot_be_had_says_so_in_a_line_of_its_own, bdata::make(failure_rows), row) {
    News_Window w(row.address);
    w.held.answer = row.answer;
    w.held.release();
    w.open();
    BOOST_REQUIRE(w.wait_for(News_Page::State::failed));
    News_Page& page = *w.window->web;
    BOOST_TEST(page.isVisible());
    BOOST_TEST(page.toPlainText().contains(QString::fromUtf8(row.line)), page.toPlainText().toStdString());
    BOOST_TEST(page.toPlainText().contains(QStringLiteral("The news page cannot be shown")));
    BOOST_TEST(w.held.asked.empty() == !row.fetched);
}

struct Hidden_Row {
    const char* address;
    std::vector<const char*> switches;
};
std::ostream& operator<<(std::ostream& os, const Hidden_Row& r) {
    return os << "'" << r.address << "'" << (r.switches.empty() ? "" : " -server_side");
}
const Hidden_Row hidden_rows[] = {
    {"", {}},
    {"https://news.example.org/", {"-server_side"}},
};

BOOST_DATA_TEST_CASE(without_an_address_or_on_a_server_there_is_no_news_page, bdata::make(hidden_rows), row) {
    {
        // The process's first paint is had first: with "-server_side" it would end the process.
        News_Window plain("");
        plain.open();
        QTest::qWait(50);
    }
    News_Window w(row.address, row.switches);
    w.open();
    QTest::qWait(20);
    BOOST_TEST(!w.window->web->isVisible());
    BOOST_TEST(!w.window->news_page_shown);
    BOOST_TEST(w.held.asked.empty());
}

BOOST_AUTO_TEST_SUITE_END()
