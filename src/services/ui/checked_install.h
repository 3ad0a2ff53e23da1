// What becomes of an update downloaded with its signature (Checked_Download): a
// checked program runs with its switches, a checked package is kept and its folder
// opened with a box that names it, and every failure is shown as numbered message
// 15 (download) or 16 (start or check); an address that is not https is refused
// with a box that names it. The newest version accepted per product is kept in the
// setting update_seen_versions (saved at once), and the download is limited to the
// setting update_max_download_mb.
#pragma once

#include "platform/unicode_string.h"
#include "services/signature_check.h"

#include <functional>
#include <string>
#include <vector>

class KV_WebDownload;

// Downloads url as file_name with download's window, checks it with public_key and
// what the signature must name (expected: product and running version; its file
// and newest version are filled here), and installs it as above. wait: the
// program's end is waited for. not_started_key: the text of the box for a package
// ("%s" the file). open_folder: how the package's folder is shown (open_in_shell
// when empty).
void download_and_run_checked(KV_WebDownload& download, const std::string& url,
                              const UnicodeString& file_name, const std::string& public_key,
                              const signature::Expected_Release& expected,
                              const std::vector<std::string>& switches, bool wait,
                              const char* not_started_key,
                              const std::function<bool(const UnicodeString& folder)>& open_folder = {});
