/*
 * Downloads an update through Checked_Download and acts on its outcome. The size limit and the
 * newest version already seen come from main_config, and an accepted version is written back there
 * before anything is started. A program is then run, another kind of file is left in its folder
 * for the user, and a failure ends in a message; a stopped download ends silently.
 */
#include "services/ui/checked_install.h"

#include "core/Localization.h"
#include "core/ifc_config.h"
#include "core/ui/web_download.h"
#include "core/ui_services.h"
#include "platform/processes.h"
#include "services/checked_download.h"

namespace {

// Numbered messages of a failed download and of an update that cannot be started.
constexpr int message_cant_download_update = 15;
// Also used for a file refused after the checks, so this message does not prove that a start was
// attempted.
constexpr int message_cant_run_update = 16;

} // namespace

namespace {

// The setting counts units of 1048576 bytes, so 3 gives 3145728. It is widened to 64 bits before
// the shift, because 4096 gives 4294967296, which a 32-bit int cannot hold. A missing
// configuration, zero or a negative setting falls back to the default.
std::int64_t max_update_bytes() {
    if (main_config == nullptr || main_config->update_max_download_mb <= 0) return default_max_update_bytes;
    return std::int64_t(main_config->update_max_download_mb) << 20;
}

// Kept at once: a program that ends after the update must not forget it.
void note_accepted_version(const std::string& product, const std::string& version) {
    if (main_config == nullptr) return;
    main_config->update_seen_versions = UnicodeString::from_utf8(
        with_seen_version(main_config->update_seen_versions.to_utf8(), product, version));
    main_config->save();
}

} // namespace

void download_and_run_checked(KV_WebDownload& download, const std::string& url,
                              const UnicodeString& file_name, const std::string& public_key,
                              const signature::Expected_Release& expected,
                              const std::vector<std::string>& switches, bool wait,
                              const char* not_started_key,
                              const std::function<bool(const UnicodeString& folder)>& open_folder) {
    Checked_Download::Request request;
    request.url = url;
    request.file_name = file_name;
    request.public_key = public_key;
    request.expected = expected;
    // Seen versions are looked up by product; without a configuration the caller's newest_seen
    // stays as it was passed in.
    if (main_config != nullptr)
        request.expected.newest_seen =
            seen_version(main_config->update_seen_versions.to_utf8(), expected.product);
    request.max_bytes = max_update_bytes();
    Checked_Download file = Checked_Download::fetch(
        request,
        [&download](const std::string& address, const UnicodeString& path, bool silent, std::int64_t max) {
            return download.DownloadFile(address, path, silent, max);
        },
        [&download] { return download.get_break(); });
    // The product and version come from the accepted release, not from the caller's expectation.
    // They are recorded even if the program then fails to start or the user never installs the
    // file.
    if (file.outcome() == Checked_Download::Outcome::good)
        note_accepted_version(file.release().product, file.release().version);
    switch (file.outcome()) {
    case Checked_Download::Outcome::good:
        if (file.is_program()) {
            // The file's own path goes first, followed by the caller's switches in their given
            // order.
            std::vector<std::string> arguments{file.path().to_utf8()};
            arguments.insert(arguments.end(), switches.begin(), switches.end());
            int exit_code = 0;
            if (!file.run(arguments, wait, &exit_code)) show_warning(message_cant_run_update);
            break;
        }
        // Not a program of this system: the user installs it from its folder, which the
        // box names also when no file manager could be opened.
        file.keep();
        if (open_folder)
            open_folder(file.folder());
        else
            open_in_shell(file.folder());
        // The text behind not_started_key carries %s where the full path of the kept file goes.
        ui_services().show_error_box(program_texts.get(not_started_key).replace_all(u"%s", file.path()),
                                     download.caption());
        break;
    case Checked_Download::Outcome::address_refused:
        ui_services().show_error_box(
            program_texts.get("update.not_https").replace_all(u"%s", UnicodeString::from_utf8(url)),
            download.caption());
        break;
    case Checked_Download::Outcome::not_this_release:
    case Checked_Download::Outcome::not_verified:
        // The file is gone already (or was never fetched).
        show_warning(message_cant_run_update);
        break;
    case Checked_Download::Outcome::not_downloaded:
        show_warning(message_cant_download_update);
        break;
    case Checked_Download::Outcome::stopped:
        break;
    }
}
