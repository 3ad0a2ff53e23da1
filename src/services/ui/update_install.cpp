// The download of a newer program version. The service's answer gives an address
// and nothing to check the file by (no checksum, no signature), so what arrives is
// never run here: it is kept for the user, who can check it and install it.
#include "services/ifc_update.h"

#include "core/Localization.h"
#include "core/ui/web_download.h"
#include "core/ui_services.h"
#include "platform/folders.h"
#include "platform/processes.h"

#include <filesystem>

namespace {

// Numbered message of a failed download.
constexpr int message_cant_download_update = 15;

// The installer's name in its folder.
constexpr char16_t installer_name[] = u"Tessaline Setup.exe";

void remove_folder(const UnicodeString& folder) {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(folder.to_utf8()), ignored);
}

} // namespace

void Ifc_Update::download_and_install(const std::function<void(int exit_code)>& end_program,
                                      const std::function<bool(const UnicodeString& folder)>& open_folder) {
    // A check still running may yet write the address.
    if (thread_.joinable()) thread_.join();
    KV_WebDownload download;
    // A folder of its own (owner only): a fixed name in the shared temporary folder
    // could be taken by someone else first.
    const UnicodeString folder = make_temp_folder(u"Tessaline-update-");
    const UnicodeString path = folder.is_empty() ? UnicodeString() : folder + installer_name;
    download.set_caption(program_texts.get("update.caption"));
    const bool downloaded = !path.is_empty() && download.DownloadFile(download_link_, path, false, 0);
    if (downloaded) {
        // The box names the file, also when no file manager could be opened.
        if (open_folder)
            open_folder(folder);
        else
            open_in_shell(folder);
        ui_services().show_error_box(program_texts.get("update.not_started").replace_all(u"%s", path),
                                     program_texts.get("update.caption"));
    } else {
        if (!folder.is_empty()) remove_folder(folder);
        if (!download.get_break()) show_warning(message_cant_download_update);
    }
    if (end_program) end_program(exit_code_update);
}
