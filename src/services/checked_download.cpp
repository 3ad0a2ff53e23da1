#include "services/checked_download.h"

#include "platform/folders.h"
#include "platform/web_address.h"
#include "services/signature_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace {

std::string read_text_file(const UnicodeString& path, std::size_t limit) {
    std::ifstream in(std::filesystem::path(path.to_utf8()), std::ios::binary);
    std::string text(limit + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// The signature's address: ".minisig" after the file's path, before a query or a fragment.
std::string signature_address(const std::string& url) {
    const std::size_t end = url.find_first_of("?#");
    return end == std::string::npos ? url + ".minisig" : url.substr(0, end) + ".minisig" + url.substr(end);
}

bool looks_like_program(const std::string& bytes) {
    // bytes: the file's first four bytes (or fewer).
    return bytes.rfind("\x7f"
                       "ELF",
                       0) == 0 ||
           bytes.rfind("#!", 0) == 0;
}

} // namespace

namespace {

// The "product=version" entries of the setting, in their order.
std::vector<std::pair<std::string, std::string>> seen_entries(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> entries;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find(';', at), text.size());
        const std::string entry = text.substr(at, end - at);
        at = end + 1;
        const std::size_t equals = entry.find('=');
        if (equals == std::string::npos || equals == 0) continue;
        entries.emplace_back(entry.substr(0, equals), entry.substr(equals + 1));
    }
    return entries;
}

} // namespace

std::string seen_version(const std::string& seen_versions, const std::string& product) {
    for (const auto& [name, version] : seen_entries(seen_versions))
        if (name == product) return version;
    return {};
}

std::string with_seen_version(const std::string& seen_versions, const std::string& product,
                              const std::string& version) {
    std::string out;
    bool found = false;
    for (auto [name, held] : seen_entries(seen_versions)) {
        if (name == product) {
            found = true;
            if (compare_versions(version, held) > 0) held = version;
        }
        if (!out.empty()) out += ';';
        out += name + "=" + held;
    }
    if (!found) out += (out.empty() ? "" : ";") + product + "=" + version;
    return out;
}

std::string file_name_of_address(const std::string& url) {
    const std::string path = url.substr(0, url.find_first_of("?#"));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

Checked_Download Checked_Download::fetch(const Request& request, const Download& download,
                                         const std::function<bool()>& stopped) {
    Checked_Download d;
    const std::string& url = request.url;
    // Refused before any connection: nothing of an update travels unencrypted.
    d.refusal_ = web_address_refusal(url);
    if (!d.refusal_.empty()) {
        d.outcome_ = Outcome::address_refused;
        return d;
    }
    if (!download) return d;
    d.folder_ = make_temp_folder(u"Tessaline-download-");
    if (d.folder_.is_empty()) return d;
    d.path_ = d.folder_ + request.file_name;
    // The signature first: what it names decides whether the file is fetched at all.
    d.outcome_ = Outcome::not_verified;
    const UnicodeString signature_path = d.path_ + u".minisig";
    if (!download(signature_address(url), signature_path, true, max_signature_bytes)) {
        d.refusal_ = "the signature could not be downloaded";
        return d;
    }
    signature::Read_Signature read;
    if (const signature::Check_Result r = signature::read_signature(
            read_text_file(signature_path, max_signature_bytes), request.public_key, read);
        r != signature::Check_Result::good) {
        d.refusal_ = signature::result_text(r);
        return d;
    }
    signature::Expected_Release expected = request.expected;
    if (expected.file.empty()) expected.file = file_name_of_address(url);
    if (const signature::Claim_Result r =
            signature::check_release_claim(read.trusted_comment, expected, &d.release_);
        r != signature::Claim_Result::good) {
        d.outcome_ = Outcome::not_this_release;
        d.refusal_ = signature::claim_text(r);
        return d;
    }
    if (!download(url, d.path_, false, request.max_bytes)) {
        d.outcome_ = stopped && stopped() ? Outcome::stopped : Outcome::not_downloaded;
        return d;
    }
    d.check_fetched_file(read);
    return d;
}

void Checked_Download::check_fetched_file(const signature::Read_Signature& read) {
    outcome_ = Outcome::not_verified;
    fd_ = ::open(path_.to_utf8().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) return;
    std::string first_bytes;
    const int fd = fd_;
    const signature::Check_Result checked = signature::check_pieces(
        [fd](unsigned char* buffer, std::size_t size) -> std::ptrdiff_t {
            while (true) {
                const ssize_t n = ::read(fd, buffer, size);
                if (n >= 0 || errno != EINTR) return n;
            }
        },
        read, &first_bytes);
    if (checked != signature::Check_Result::good) {
        refusal_ = signature::result_text(checked);
        return;
    }
    program_ = looks_like_program(first_bytes);
    outcome_ = Outcome::good;
}

Checked_Download::Checked_Download(Checked_Download&& o) noexcept
    : outcome_(o.outcome_), folder_(std::move(o.folder_)), path_(std::move(o.path_)),
      refusal_(std::move(o.refusal_)), release_(std::move(o.release_)), fd_(o.fd_), program_(o.program_),
      kept_(o.kept_) {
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
