// The download of a newer program version. Nothing downloaded runs unchecked: the
// installer comes with a detached signature, and only a file signed with the key in
// force (the pinned one, or the setting update_public_key) is used. A signed program
// is started by the descriptor it was checked through; a signed archive or package is
// kept in its private folder, which is opened for the user.
#include "services/ifc_update.h"

#include "core/Localization.h"
#include "core/ifc_config.h"
#include "core/ui/web_download.h"
#include "core/ui_services.h"
#include "platform/processes.h"
#include "services/checked_download.h"
#include "services/signature_check.h"

namespace {

// Numbered messages of a failed download and of an update that cannot be started.
constexpr int message_cant_download_update = 15;
constexpr int message_cant_run_update = 16;

// The installer's name in its folder.
constexpr char16_t installer_name[] = u"Tessaline Setup.exe";

Checked_Download::Download web_download(KV_WebDownload& download) {
    return [&download](const std::string& url, const UnicodeString& path, bool silent, std::int64_t max) {
        return download.DownloadFile(url, path, silent, max);
    };
}

} // namespace

void Ifc_Update::download_and_install(const std::function<void(int exit_code)>& end_program,
                                      const std::function<bool(const UnicodeString& folder)>& open_folder) {
    // A check still running may yet write the address.
    if (thread_.joinable()) thread_.join();
    KV_WebDownload download;
    download.set_caption(program_texts.get("update.caption"));
    const std::string key =
        signature::key_in_force(main_config ? main_config->update_public_key : UnicodeString());
    Checked_Download file = Checked_Download::fetch(download_link_, installer_name, key, web_download(download),
                                                    [&download] { return download.get_break(); });
    switch (file.outcome()) {
    case Checked_Download::Outcome::good:
        if (file.is_program()) {
            if (!file.run({file.path().to_utf8(), "/SILENT", "/AUTOUPDATE"}, false))
                show_warning(message_cant_run_update);
            break;
        }
        // Not a program of this system: the user installs it from its folder, which the
        // box names also when no file manager could be opened.
        file.keep();
        if (open_folder)
            open_folder(file.folder());
        else
            open_in_shell(file.folder());
        ui_services().show_error_box(program_texts.get("update.not_started").replace_all(u"%s", file.path()),
                                     program_texts.get("update.caption"));
        break;
    case Checked_Download::Outcome::not_verified:
        // The file is gone already.
        show_warning(message_cant_run_update);
        break;
    case Checked_Download::Outcome::not_downloaded:
        show_warning(message_cant_download_update);
        break;
    case Checked_Download::Outcome::stopped:
        break;
    }
    if (end_program) end_program(exit_code_update);
}
