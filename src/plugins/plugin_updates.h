// Newer versions of the installed plug-ins: once per run a thread asks the plug-in
// store (or the address a plug-in names itself) for each plug-in's newest version,
// collects the pending updates and the store's offers of other plug-ins, and keeps
// the updates in "update.info" for a start with "-update_plugins", which downloads,
// checks and runs each update before the plug-ins load.
#pragma once

#include "platform/unicode_string.h"
#include "plugins/plugin_info.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace plugin {

// The plug-in store's web host (https, with a trailing '/').
inline constexpr char default_store_address[] = "https://tessaline.org/";
// The longest answers read: the store's version text and a vendor's INI text.
inline constexpr std::int64_t max_store_answer = 1024;
inline constexpr std::int64_t max_vendor_answer = 4096;

class PluginUpdateInfo {
public:
    struct UpdateInfo {
        UnicodeString name;
        UnicodeString dll;
        // An update: the address of its update program; an upgrade: the store page.
        UnicodeString url;
        // The installed version ("major.minor"); the update's signature must name a
        // newer one, with the product dll. Empty (an older update.info): "0".
        UnicodeString version = UnicodeString();
    };
    std::vector<UpdateInfo> updates;
    std::vector<UpdateInfo> upgrades;
    // Set after the last change to the lists (release); read it with acquire before them.
    std::atomic<bool> done{false};
};

// Fetches url into the file path (silently; no more than max_bytes); true when the
// whole answer arrived. Any thread.
using Fetch = std::function<bool(const std::string& url, const UnicodeString& path, std::int64_t max_bytes)>;

// The check over list: fills info's lists and writes them to info_path (also when
// empty). store is the store's host with its trailing '/'. A store or vendor
// address that is not https is never asked (a line in the log says so). Runs on the
// calling thread.
void check_plugin_updates(const std::vector<PluginInfo>& list, const std::string& store, const Fetch& fetch,
                          PluginUpdateInfo& info, const UnicodeString& info_path);

// The check on a thread of its own; destroying it waits for the check.
class PluginUpdateThread {
public:
    // found runs on the thread once the check has ended with at least one entry.
    PluginUpdateThread(std::vector<PluginInfo> list, std::string store, Fetch fetch, PluginUpdateInfo& info,
                       UnicodeString info_path, std::function<void()> found);

private:
    std::jthread thread_;
};

// "<local application data>/Tessaline/update.info".
UnicodeString get_update_info_path();
// Writes updates to path as <update><plugin url dll name version/>...</update>, through a
// temporary file renamed over the old one; false when it cannot be written.
bool write_update_info(const UnicodeString& path, const std::vector<PluginUpdateInfo::UpdateInfo>& updates);
// Appends the entries of path to updates; a missing or unreadable file appends none,
// an entry without url or dll ends the reading.
void read_update_info(const UnicodeString& path, std::vector<PluginUpdateInfo::UpdateInfo>& updates);
// "name (dll)" per entry, joined by line feeds.
UnicodeString update_list_text(const std::vector<PluginUpdateInfo::UpdateInfo>& updates);
// Whether a plug-in other than the maker's own is installed.
bool has_updatable_plugins(const std::vector<PluginInfo>& list);

// Downloads, checks and runs the update program of each entry, waiting for each;
// its signature must name the entry's dll as product and a version newer than the
// entry's. A failure is shown (message 15 or 16, an address that is not https by a
// box) and the next entry follows. Empties updates.
// GUI thread.
void run_plugin_updates(std::vector<PluginUpdateInfo::UpdateInfo>& updates, const std::string& public_key);

} // namespace plugin
