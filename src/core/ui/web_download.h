// KV_WebDownload: downloads one https address into a local file, with an
// optional small progress window (logo, bytes received, time left, a stop
// button). Used by the plug-in manager and the update client, on the GUI thread
// with the window or silently on their own threads.
#pragma once

#include "platform/unicode_string.h"

#include <QtGui/QPixmap>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class QWidget;
class Tforma;

class KV_WebDownload {
public:
    // The longest wait for a connection and for data while receiving.
    static constexpr long timeout_ms = 4000;

    KV_WebDownload();
    ~KV_WebDownload();
    KV_WebDownload(const KV_WebDownload&) = delete;
    KV_WebDownload& operator=(const KV_WebDownload&) = delete;

    // Downloads url into file (created or emptied first). Only https addresses
    // (or plain http to the loopback interface, web_address.h) are fetched, and
    // redirections only to https, with the server's certificate checked; another
    // address is refused with a line in the log before any connection. True when the whole body arrived:
    // status 200, a content length that max_size (when not 0) allows, at least one byte, every byte written,
    // and the stop button not pressed. Without silent the progress window is
    // shown (GUI thread only). Never throws; a partly written file stays.
    bool DownloadFile(const std::string& url, const UnicodeString& file, bool silent, std::int64_t max_size);

    // Caption of the progress window.
    void set_caption(const UnicodeString& caption);
    const UnicodeString& caption() const { return caption_; }
    // Extra request headers, one "Name: value" per line.
    void set_headers(const std::string& headers) { headers_ = headers; }
    // The logo of the progress window (the window is made when it is not there yet).
    QPixmap& get_picture();
    // True once the stop button of the window was pressed; false without a window.
    bool get_break() const;
    // The progress window, made on demand; null until then.
    Tforma* form() const { return form_.get(); }
    QWidget* progress_window() const;
    void create_form();
    const std::string& user_agent() const { return user_agent_; }

    // One transfer in progress and its progress display (used by the transfer's callbacks).
    struct Transfer;
    void show_progress(Transfer& transfer);

private:
    UnicodeString caption_;
    std::string headers_;
    std::string user_agent_;
    std::unique_ptr<Tforma> form_;
};

// The time left when received of total bytes took elapsed whole seconds:
// (100 - percentage) / percentage * elapsed, the percentage truncated and at
// least 1, the result truncated.
int download_seconds_left(std::int64_t received, std::int64_t total, int elapsed_seconds);
// The minutes and seconds shown for that time: the seconds rounded up to the
// next five.
void download_time_shown(int seconds_left, int& minutes, int& seconds);
