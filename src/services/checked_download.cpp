#include "services/checked_download.h"

#include "platform/folders.h"
#include "services/signature_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

bool read_all(int fd, std::string& bytes) {
    bytes.clear();
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

std::string read_text_file(const UnicodeString& path) {
    std::ifstream in(std::filesystem::path(path.to_utf8()), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The signature's address: ".minisig" after the file's path, before a query or a fragment.
std::string signature_address(const std::string& url) {
    const std::size_t end = url.find_first_of("?#");
    return end == std::string::npos ? url + ".minisig" : url.substr(0, end) + ".minisig" + url.substr(end);
}

bool looks_like_program(const std::string& bytes) {
    return bytes.rfind("\x7f"
                       "ELF",
                       0) == 0 ||
           bytes.rfind("#!", 0) == 0;
}

} // namespace

Checked_Download Checked_Download::fetch(const std::string& url, const UnicodeString& file_name,
                                         const std::string& public_key, const Download& download,
                                         const std::function<bool()>& stopped) {
    Checked_Download d;
    d.folder_ = make_temp_folder(u"Tessaline-download-");
    if (d.folder_.is_empty()) return d;
    d.path_ = d.folder_ + file_name;
    if (!download || !download(url, d.path_, false, 0)) {
        d.outcome_ = stopped && stopped() ? Outcome::stopped : Outcome::not_downloaded;
        return d;
    }
    d.outcome_ = Outcome::not_verified;
    const UnicodeString signature_path = d.path_ + u".minisig";
    if (!download(signature_address(url), signature_path, true, max_signature_bytes)) return d;
    d.fd_ = ::open(d.path_.to_utf8().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    std::string bytes;
    if (d.fd_ < 0 || !read_all(d.fd_, bytes)) return d;
    if (signature::check_bytes(bytes, read_text_file(signature_path), public_key) !=
        signature::Check_Result::good)
        return d;
    d.program_ = looks_like_program(bytes);
    d.outcome_ = Outcome::good;
    return d;
}

Checked_Download::Checked_Download(Checked_Download&& o) noexcept
    : outcome_(o.outcome_), folder_(std::move(o.folder_)), path_(std::move(o.path_)), fd_(o.fd_),
      program_(o.program_), kept_(o.kept_) {
    o.fd_ = -1;
    o.folder_ = UnicodeString();
}

Checked_Download::~Checked_Download() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_ || outcome_ != Outcome::good) discard();
}

void Checked_Download::discard() {
    if (folder_.is_empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(folder_.to_utf8()), ignored);
}

bool Checked_Download::run(const std::vector<std::string>& arguments, bool wait, int* exit_code) {
    if (outcome_ != Outcome::good || fd_ < 0 || arguments.empty()) return false;
    // Runnable by its owner only; the folder lets nobody else near it anyway.
    if (::fchmod(fd_, S_IRUSR | S_IXUSR) != 0) return false;
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The child reports a failed exec through this pipe; a successful one closes it.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return false;
    const int fd = fd_;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        // Only async-signal-safe calls from here on.
        ::close(report[0]);
        ::setsid();
        if (!wait && ::fork() != 0) ::_exit(0); // the intermediate child; the program is orphaned
        // A script reads itself through /proc/self/fd: its descriptor must survive the exec.
        const int own = ::dup(fd);
        if (own >= 0) ::fexecve(own, argv.data(), environ);
        const int error = errno;
        [[maybe_unused]] const ssize_t ignored = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    int error = 0;
    ssize_t n;
    do
        n = ::read(report[0], &error, sizeof error);
    while (n < 0 && errno == EINTR);
    ::close(report[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (n > 0) return false;
    if (wait && exit_code != nullptr)
        *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}
