// The news page of the main window: the page at the address of the news_page_url
// setting, shown over the 3D view until a model is opened. It is read-only rich
// text (no scripts, nothing loaded from the page's references); a link opens in
// the user's web browser. The page is fetched on a thread of its own by the
// program's HTTP client, over https only and up to a size limit.
#pragma once

#include "app/news_fetch.h"

#include <QtWidgets/QTextBrowser>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class News_Page final : public QTextBrowser {
public:
    // A page larger than this is not shown (and not read beyond it).
    static constexpr std::size_t max_page_bytes = std::size_t{2} << 20;

    explicit News_Page(QWidget* parent = nullptr);
    // Breaks a fetch under way off and waits for its thread.
    ~News_Page() override;

    // Fetches address in the background and shows it when it arrives; an address that
    // is not https is refused at once, with a line saying so. GUI thread.
    void load(const QString& address, News_Fetcher fetcher);
    // Keeps the page over target, at its place and size.
    void cover(QWidget& target);

    enum class State { empty, loading, shown, failed };
    State state() const { return state_; }
    // Opens a link the user clicked (the window's web-page opener).
    std::function<void(const QString& address)> open_link;
    // After each fetch (shown or failed), for whoever waits for it.
    std::function<void()> on_loaded;

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show_failure(const QString& reason);
    void show_answer(int generation, const News_Answer& answer);

    State state_ = State::empty;
    int generation_ = 0;
    QWidget* covered_ = nullptr;
    std::shared_ptr<std::atomic<bool>> cancel_;
    std::jthread fetch_;
};

// Whether address is an https address with a host (the only kind the page is fetched from).
bool is_news_address(const QString& address);
