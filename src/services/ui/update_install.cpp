// The download of a newer program version. Nothing downloaded runs unchecked: the
// installer comes with a detached signature, and only a file signed with the key in
// force (the pinned one, or the setting update_public_key) is used. A signed program
// is started by the descriptor it was checked through; a signed archive or package is
// kept in its private folder, which is opened for the user.
#include "services/ifc_update.h"

#include "core/Localization.h"
#include "core/ifc_config.h"
#include "core/ui/web_download.h"
#include "services/checked_download.h"
#include "services/signature_check.h"
#include "services/ui/checked_install.h"

void Ifc_Update::download_and_install(const std::function<void(int exit_code)>& end_program,
                                      const std::function<bool(const UnicodeString& folder)>& open_folder) {
    // A check still running may yet write the address.
    if (thread_.joinable()) thread_.join();
    KV_WebDownload download;
    download.set_caption(program_texts.get("update.caption"));
    download_and_run_checked(
        download, download_link_, u"Tessaline Setup.exe",
        signature::key_in_force(main_config ? main_config->update_public_key : UnicodeString()),
        {{},
         program_product_id,
         std::to_string(options_.major) + "." + std::to_string(options_.minor) + "." +
             std::to_string(options_.release),
         {},
         options_.prerelease},
        {"/SILENT", "/AUTOUPDATE"}, false, "update.not_started", open_folder);
    if (end_program) end_program(exit_code_update);
}
