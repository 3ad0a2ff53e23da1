/*
 * Fetches an https page on a worker thread and shows it as rich text laid over another widget.
 * load checks the address, stops any earlier fetch and starts a new one; the worker posts its
 * answer to the GUI thread, where show_answer displays it or show_failure gives the reason. A
 * shared flag tells the worker to stop, and a generation number discards answers of superseded
 * loads.
 */
#include "app/news_page.h"

#include "core/Localization.h"
#include "platform/forms/qt_strings.h"

#include <QtCore/QEvent>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtWidgets/QApplication>

namespace {

QString news_text(const char* key) {
    return to_qstring(program_texts.get(key));
}

} // namespace

bool is_news_address(const QString& address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() &&
           url.userInfo().isEmpty();
}

News_Page::News_Page(QWidget* parent) : QTextBrowser(parent) {
    setObjectName(QStringLiteral("web"));
    setReadOnly(true);
    // Links never navigate inside the page: the first page is the news page, every other one
    // belongs in the user's browser.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (open_link) open_link(url.toString());
    });
}

// The flag is set before the join because the fetcher is given this flag, not the thread's stop
// token; without it the destructor would wait for the whole fetch.
News_Page::~News_Page() {
    ++generation_;
    if (cancel_) cancel_->store(true);
    if (fetch_.joinable()) fetch_.join();
}

// Geometry is relative to the parent, so the page and target must share one.
void News_Page::cover(QWidget& target) {
    if (covered_) covered_->removeEventFilter(this);
    covered_ = &target;
    target.installEventFilter(this);
    setGeometry(target.geometry());
    raise();
}

bool News_Page::eventFilter(QObject* watched, QEvent* event) {
    if (watched == covered_ &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show)) {
        setGeometry(covered_->geometry());
        raise();
    }
    return QTextBrowser::eventFilter(watched, event);
}

QVariant News_Page::loadResource(int, const QUrl&) {
    // Pictures and style sheets the page names (on the web or on this machine) are not fetched.
    return {};
}

void News_Page::show_failure(const QString& reason) {
    state_ = State::failed;
    // Both texts are escaped because reason may hold the address or an error message with markup
    // characters.
    setHtml(QStringLiteral("<p>%1</p><p><tt>%2</tt></p>")
                .arg(news_text("txt_news_unavailable").toHtmlEscaped(), reason.toHtmlEscaped()));
    if (on_loaded) on_loaded();
}

void News_Page::load(const QString& address, News_Fetcher fetcher) {
    // Counted up before the checks, so that even a refused address makes an earlier fetch's answer
    // stale.
    const int generation = ++generation_;
    if (!is_news_address(address)) {
        show_failure(news_text("txt_news_https_only") + QStringLiteral(" ") + address);
        return;
    }
    if (!fetcher) {
        show_failure(news_text("txt_news_no_client"));
        return;
    }
    state_ = State::loading;
    setHtml(QStringLiteral("<p>%1</p>").arg(news_text("txt_news_loading").toHtmlEscaped()));
    if (cancel_) cancel_->store(true);
    // Blocks the GUI thread until the earlier worker has ended, so the flag must be set first.
    if (fetch_.joinable()) fetch_.join();
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    QPointer<News_Page> page(this);
    fetch_ = std::jthread([page, generation, cancel = cancel_, url = address.trimmed().toStdString(),
                           fetcher = std::move(fetcher)] {
        News_Answer answer;
        // An exception leaving a thread function would end the program, so it becomes a failed
        // answer.
        try {
            answer = fetcher(url, max_page_bytes, *cancel);
        } catch (const std::exception& e) {
            answer = {false, {}, e.what()};
        } catch (...) {
            answer = {false, {}, "the page could not be fetched"};
        }
        if (cancel->load()) return;
        // The page is looked at on the GUI thread only, where it may be gone by then.
        QMetaObject::invokeMethod(
            qApp,
            [page, generation, answer = std::move(answer)] {
                if (page) page->show_answer(generation, answer);
            },
            Qt::QueuedConnection);
    });
}

void News_Page::show_answer(int generation, const News_Answer& answer) {
    // An answer already queued when a newer load began has passed the worker's cancel check and is
    // dropped here.
    if (generation != generation_) return;
    if (!answer.ok) {
        show_failure(QString::fromStdString(answer.error));
        return;
    }
    // The limit holds whatever the fetcher returned; exactly 2097152 bytes still pass.
    if (answer.body.size() > max_page_bytes) {
        show_failure(news_text("txt_news_too_large"));
        return;
    }
    state_ = State::shown;
    setHtml(QString::fromUtf8(answer.body.data(), static_cast<qsizetype>(answer.body.size())));
    if (on_loaded) on_loaded();
}
