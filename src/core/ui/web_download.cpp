/*
 * Downloads one address into a local file through curl, blocking the calling thread until the
 * transfer ends. DownloadFile checks the address, opens the file, and hands curl a Transfer record
 * that the callbacks share. write_body examines the response at the first piece, writes the data
 * and calls show_progress, which also lets Qt handle clicks on the stop button. A callback that
 * wants to stop marks the transfer as failed or returns an abort code, and DownloadFile turns all
 * outcomes into one bool.
 */
#include "core/ui/web_download.h"

#include "core/Kv_localization.h"
#include "core/message_format.h"
#include "core/ui/TSizeForm.h"
#include "platform/curl_library.h"
#include "platform/forms/qt_strings.h"
#include "platform/version_info.h"
#include "platform/web_address.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {
// Entries of the control library's built-in texts.
constexpr int text_progress_break = 34;
constexpr int text_minutes_left = 35;
constexpr int text_kbytes_downloaded = 36;
// Receive buffer requested from curl, in bytes (64 KiB).
constexpr std::size_t read_size = 65536;

} // namespace

// The progress window of a download: title, logo, two lines of text, the bar and
// the stop button.
class Tforma final : public TSizeForm {
public:
    Tforma() {
        setWindowFlag(Qt::WindowStaysOnTopHint);
        auto* layout = new QVBoxLayout(this);
        auto* top = new QHBoxLayout;
        auto* texts = new QVBoxLayout;
        lbl_txt_top = new QLabel(QStringLiteral("Pobieranie pliku"), this);
        QFont bold = lbl_txt_top->font();
        bold.setBold(true);
        lbl_txt_top->setFont(bold);
        label = new QLabel(this);
        label_left = new QLabel(this);
        texts->addWidget(lbl_txt_top);
        texts->addWidget(label);
        texts->addWidget(label_left);
        top->addLayout(texts, 1);
        image_logo = new QLabel(this);
        top->addWidget(image_logo);
        layout->addLayout(top);
        pb = new QProgressBar(this);
        pb->setTextVisible(false);
        layout->addWidget(pb);
        btn_break = new QPushButton(QStringLiteral("Przerwij"), this);
        layout->addWidget(btn_break, 0, Qt::AlignHCenter);
        // The click only sets a flag. The curl callbacks read it through get_break() and end the
        // transfer themselves, so the window is never torn down in the middle of a write.
        connect(btn_break, &QPushButton::clicked, this, [this] { break_pressed = true; });
    }
    // Called just before the window is shown, because the logo may have been set through
    // get_picture() after the window was built.
    void form_show() {
        btn_break->setText(to_qstring(kv_text(text_progress_break)));
        image_logo->setVisible(!logo.isNull());
        image_logo->setPixmap(logo);
    }

    QLabel* lbl_txt_top;
    QLabel* label;
    QLabel* label_left;
    QLabel* image_logo;
    QProgressBar* pb;
    QPushButton* btn_break;
    QPixmap logo;
    bool break_pressed = false;
};

// Lives on the stack of DownloadFile and is reached by the callbacks through a raw pointer, so it
// is valid only while that call runs.
struct KV_WebDownload::Transfer {
    KV_WebDownload* owner = nullptr;
    const Curl_Library* calls = nullptr;
    CURL* curl = nullptr;
    std::FILE* file = nullptr;
    bool silent = true;
    // In bytes; 0 means no limit.
    std::int64_t max_size = 0;
    // Stays -1 until the response has been accepted.
    std::int64_t total = -1;
    std::int64_t received = 0;
    bool checked = false; // status and length looked at
    bool failed = false;
    int reads = 0;
    int last_shown_left = 0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

namespace {

// The status and the length are known once the body starts; a transfer that
// must not go on stops here, before a byte is written.
bool response_allows_body(KV_WebDownload::Transfer& t) {
    long status = 0;
    curl_off_t length = -1;
    t.calls->easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    t.calls->easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // curl reports -1 when the server sent no content length, so a chunked reply without one is
    // refused, as is any status other than 200.
    if (status != 200 || length < 0) return false;
    if (t.max_size != 0 && length > t.max_size) return false;
    t.total = length;
    return true;
}

// curl treats a return value other than the number of bytes offered as a write error and ends the
// transfer, so each return of 0 here is a stop. With a limit of 1000 and 900 bytes received, a
// piece of 200 is refused whole and 900 bytes remain on disk.
std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<KV_WebDownload::Transfer*>(user);
    const std::size_t bytes = size * count;
    if (!t.checked) {
        t.checked = true;
        if (!response_allows_body(t)) {
            t.failed = true;
            return 0;
        }
    }
    // Also when the length was not what came: never more than the limit on disk.
    if (t.max_size != 0 && t.received + static_cast<std::int64_t>(bytes) > t.max_size) {
        t.failed = true;
        return 0;
    }
    if (std::fwrite(data, 1, bytes, t.file) != bytes) {
        t.failed = true;
        return 0;
    }
    t.received += static_cast<std::int64_t>(bytes);
    // Comes before the test of the stop flag, since it is the event processing inside
    // show_progress that delivers the click.
    t.owner->show_progress(t);
    if (t.owner->get_break()) {
        t.failed = true;
        return 0;
    }
    return bytes;
}

// A nonzero result makes curl abort. curl also calls this when no body data arrives, for instance
// while connecting.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<KV_WebDownload::Transfer*>(user);
    return t.owner->get_break() ? 1 : 0;
}

// One header per line of text.
curl_slist* header_list(const Curl_Library& calls, const std::string& text) {
    curl_slist* headers = nullptr;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find_first_of("\r\n", from);
        if (end == std::string::npos) end = text.size();
        // The test skips empty pieces, such as the one between \r and \n: "A: 1\r\nB: 2" gives
        // pieces at 0 and 6, and nothing at 5. curl copies the string, so the temporary may go.
        // Empty text returns null, which means no extra headers.
        if (end > from) headers = calls.slist_append(headers, text.substr(from, end - from).c_str());
        from = end + 1;
    }
    return headers;
}

void set_transfer_options(KV_WebDownload::Transfer& t, const std::string& url, const std::string& agent,
                          curl_slist* headers) {
    // curl copies the string options but not the header list or the Transfer, so both of these
    // must stay alive until easy_perform has returned.
    const Curl_Library& calls = *t.calls;
    calls.easy_setopt(t.curl, CURLOPT_URL, url.c_str());
    // Only the web: no file://, no other scheme.
    calls.easy_setopt(t.curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirection never leads from https to plain http.
    calls.easy_setopt(t.curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    calls.easy_setopt(t.curl, CURLOPT_FOLLOWLOCATION, 1L);
    calls.easy_setopt(t.curl, CURLOPT_MAXREDIRS, 5L);
    calls.easy_setopt(t.curl, CURLOPT_USERAGENT, agent.c_str());
    calls.easy_setopt(t.curl, CURLOPT_HTTPHEADER, headers);
    calls.easy_setopt(t.curl, CURLOPT_CONNECTTIMEOUT_MS, KV_WebDownload::timeout_ms);
    // No byte for the time limit ends the transfer.
    calls.easy_setopt(t.curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // This option counts whole seconds: 4000 ms becomes 4.
    calls.easy_setopt(t.curl, CURLOPT_LOW_SPEED_TIME, KV_WebDownload::timeout_ms / 1000);
    // Keeps curl from using signals for its timeouts, which is needed when downloads run on
    // several threads.
    calls.easy_setopt(t.curl, CURLOPT_NOSIGNAL, 1L);
    calls.easy_setopt(t.curl, CURLOPT_BUFFERSIZE, static_cast<long>(read_size));
    calls.easy_setopt(t.curl, CURLOPT_WRITEFUNCTION, write_body);
    calls.easy_setopt(t.curl, CURLOPT_WRITEDATA, &t);
    calls.easy_setopt(t.curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    calls.easy_setopt(t.curl, CURLOPT_XFERINFODATA, &t);
    // Without this curl never calls on_progress.
    calls.easy_setopt(t.curl, CURLOPT_NOPROGRESS, 0L);
}

} // namespace

int download_seconds_left(std::int64_t received, std::int64_t total, int elapsed_seconds) {
    if (total <= 0) return 0;
    // The lower bound of 1 prevents a division by zero at the start. 250 of 1000 bytes after 10
    // seconds is 25 percent, so 75 / 25 * 10 = 30 seconds are left.
    const int percentage = std::max<int>(1, static_cast<int>(received * 100 / total));
    return static_cast<int>(static_cast<double>(100 - percentage) / percentage * elapsed_seconds);
}

void download_time_shown(int seconds_left, int& minutes, int& seconds) {
    minutes = seconds_left / 60;
    // 63 seconds gives 1 minute and 3 - 3 + 5 = 5 seconds. An exact multiple of five moves up too:
    // 70 gives 1 minute 15.
    seconds = seconds_left % 60 - seconds_left % 5 + 5;
}

void KV_WebDownload::show_progress(Transfer& t) {
    if (t.silent || form_ == nullptr) return;
    // Every eighth piece, as often as a person can read it.
    if (t.reads++ % 8 != 0) return;
    const int elapsed = static_cast<int>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - t.start).count());
    const int left = download_seconds_left(t.received, t.total, elapsed);
    // The text changes only when the estimate has moved by more than 5 seconds, which keeps it
    // from flickering.
    if (std::abs(left - t.last_shown_left) > 5) {
        int minutes = 0;
        int seconds = 0;
        download_time_shown(left, minutes, seconds);
        form_->label_left->setText(to_qstring(kv_text_format(text_minutes_left, {minutes, seconds})));
        t.last_shown_left = left;
    }
    form_->label->setText(
        to_qstring(kv_text_format(text_kbytes_downloaded, {t.received >> 10, t.total >> 10})));
    // The bar runs from 0 to 1000, so it moves in tenths of a percent.
    form_->pb->setValue(static_cast<int>(t.total > 0 ? t.received * 1000 / t.total : 0));
    // easy_perform blocks the GUI thread, so the window repaints and the stop button reacts only
    // through this call.
    QCoreApplication::processEvents();
}

bool KV_WebDownload::DownloadFile(const std::string& url, const UnicodeString& file, bool silent,
                                  std::int64_t max_size) {
    // Nothing unencrypted leaves the machine: refused before a connection is made.
    if (const std::string refusal = web_address_refusal(url); !refusal.empty()) {
        log_refused_address(refusal);
        return false;
    }
    if (!silent) create_form();
    // The transfer needs the web library; without it the download fails as a failed transfer does,
    // before the file is made.
    std::string why;
    const Curl_Library* calls = curl_library(&why);
    if (calls == nullptr) {
        std::fprintf(stderr, "Tessaline: %s\n", why.c_str());
        return false;
    }
    Transfer t;
    t.owner = this;
    t.calls = calls;
    t.silent = silent;
    t.max_size = max_size;
    // Opening empties an existing file before anything is requested, so its old content is lost
    // even when the download then fails.
    t.file = std::fopen(file.to_utf8().c_str(), "wb");
    if (t.file == nullptr) return false;
    t.curl = calls->easy_init();
    if (t.curl == nullptr) {
        std::fclose(t.file);
        return false;
    }
    curl_slist* headers = header_list(*calls, headers_);
    set_transfer_options(t, url, user_agent_, headers);
    if (!silent && form_) {
        form_->setWindowTitle(to_qstring(caption_));
        form_->pb->setRange(0, 1000);
        form_->pb->setValue(0);
        form_->form_show();
        form_->show();
    }
    // Runs the whole transfer, callbacks included, on this thread.
    const CURLcode result = calls->easy_perform(t.curl);
    // A body of no bytes never reaches the write callback: check it here.
    if (result == CURLE_OK && !t.checked && !response_allows_body(t)) t.failed = true;
    calls->slist_free_all(headers);
    calls->easy_cleanup(t.curl);
    // Closing flushes the last buffered bytes, so a full disk may show up only here; the result
    // therefore counts towards success.
    const bool closed = std::fclose(t.file) == 0;
    if (form_) form_->hide();
    return result == CURLE_OK && !t.failed && closed && t.received > 0;
}

// applicationFilePath() needs the application object, so that must exist before an instance is
// made.
KV_WebDownload::KV_WebDownload() {
    const std::string program = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString();
    user_agent_ = program + " " + program_version().short_text().to_utf8() + " (X11; U; Linux; pl)";
}

// Defined here because unique_ptr needs the complete Tforma to delete it.
KV_WebDownload::~KV_WebDownload() = default;

void KV_WebDownload::set_caption(const UnicodeString& caption) {
    caption_ = caption;
    if (form_) form_->setWindowTitle(to_qstring(caption));
}

// The reference points into the window and stays valid as long as this object; a picture assigned
// to it appears at the next form_show().
QPixmap& KV_WebDownload::get_picture() {
    create_form();
    return form_->logo;
}

bool KV_WebDownload::get_break() const {
    return form_ != nullptr && form_->break_pressed;
}

QWidget* KV_WebDownload::progress_window() const {
    return form_.get();
}

void KV_WebDownload::create_form() {
    if (!form_) form_ = std::make_unique<Tforma>();
}
