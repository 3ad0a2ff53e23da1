#include "plugins/plugin_updates.h"

#include "app/program_main.h"
#include "core/Localization.h"
#include "core/ifc_config.h"
#include "core/ui/web_download.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/replaced_files.h"
#include "platform/web_address.h"
#include "plugins/Ifc_plugin.h"
#include "services/detail/small_xml_reader.h"
#include "services/ifc_update.h"
#include "services/signature_check.h"
#include "services/ui/checked_install.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace plugin {

namespace {

// The maker's own plug-ins: with only these installed the store is advertised.
constexpr const char16_t* own_plugins[] = {u"ts_quantities.so", u"ts_issues.so", u"ts_export.so"};

// The bytes of a regular file of at most limit bytes; empty for anything else.
std::string read_file(const UnicodeString& path, std::uint64_t limit) {
    std::string text;
    read_regular_file(path.to_utf8(), limit, text);
    return text;
}

// What update.info may hold: a line for each plug-in that has an update.
constexpr std::uint64_t update_info_max_bytes = 1 << 20;

// Fetches url into a new temporary file and gives its text; false when nothing whole came.
// Only https (web_address.h): another address is refused before any connection.
bool fetch_text(const Fetch& fetch, const std::string& url, std::int64_t max_bytes, std::string& text) {
    if (const std::string refusal = web_address_refusal(url); !refusal.empty()) {
        log_refused_address("plug-in update check: " + refusal);
        return false;
    }
    UnicodeString path;
    if (!make_temp_file(u"tmp", path)) return false;
    const bool fetched = fetch(url, path, max_bytes);
    if (fetched) text = read_file(path, static_cast<std::uint64_t>(std::max<std::int64_t>(max_bytes, 0)));
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(path.to_utf8()), ignored);
    return fetched;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The vendor's answer: [version] major, minor, download_url.
struct Vendor_Version {
    int major = 0;
    int minor = 0;
    std::string download_url;
};

Vendor_Version read_vendor_ini(const std::string& text) {
    Vendor_Version v;
    bool in_version = false;
    for (const std::string& raw : lines_of(text)) {
        const std::string line = trimmed(raw);
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[') {
            in_version = lower(line) == "[version]";
            continue;
        }
        const auto equals = line.find('=');
        if (!in_version || equals == std::string::npos) continue;
        const std::string key = lower(trimmed(line.substr(0, equals)));
        const std::string value = trimmed(line.substr(equals + 1));
        if (key == "major")
            v.major = std::atoi(value.c_str());
        else if (key == "minor")
            v.minor = std::atoi(value.c_str());
        else if (key == "download_url")
            v.download_url = value;
    }
    return v;
}

std::string store_id_text(const std::vector<std::uint8_t>& id) {
    std::array<std::uint8_t, 16> guid{};
    std::copy_n(id.begin(), 16, guid.begin());
    return installation_id_text(guid);
}

UnicodeString installed_version(const PluginInfo& record) {
    return UnicodeString::ascii(std::to_string(record.major) + "." + std::to_string(record.minor));
}

void check_one(const PluginInfo& record, const std::vector<PluginInfo>& list, const std::string& store,
               const Fetch& fetch, PluginUpdateInfo& info) {
    std::string text;
    if (!record.update_address.is_empty()) {
        if (!fetch_text(fetch, record.update_address.to_utf8(), max_vendor_answer, text)) return;
        const Vendor_Version v = read_vendor_ini(text);
        const int major = static_cast<int>(record.major), minor = static_cast<int>(record.minor);
        if (major < v.major || (major == v.major && minor < v.minor))
            info.updates.push_back({record.display_name, record.file_name,
                                    UnicodeString::from_utf8(v.download_url), installed_version(record)});
        return;
    }
    const std::string id = store_id_text(record.store_id);
    if (!fetch_text(fetch, store + "home/downloadpluginversion/" + id, max_store_answer, text)) return;
    const std::vector<std::string> lines = lines_of(text);
    int major = 0, minor = 0;
    std::sscanf(text.c_str(), "%d.%d", &major, &minor);
    const bool upgrade = lines.size() > 1 && lines[1].rfind("upgrade", 0) == 0;
    const std::string offered = upgrade && lines.size() > 2 ? lines[2] : std::string();
    const int own_major = static_cast<int>(record.major), own_minor = static_cast<int>(record.minor);
    if (own_major < major || (own_major == major && own_minor < minor) ||
        (own_major == major && own_minor == minor && record.prerelease))
        info.updates.push_back({record.display_name, record.file_name,
                                UnicodeString::from_utf8(store + "home/downloadpluginupdate/" + id),
                                installed_version(record)});
    if (!upgrade) return;
    for (const PluginInfo& other : list)
        if (other.file_name.to_utf8() == offered) return;
    info.upgrades.push_back(
        {record.display_name, record.file_name, UnicodeString::from_utf8(store + "home/viewplugin/" + id)});
}

} // namespace

void check_plugin_updates(const std::vector<PluginInfo>& list, const std::string& store, const Fetch& fetch,
                          PluginUpdateInfo& info, const UnicodeString& info_path) {
    for (const PluginInfo& record : list) {
        // A plug-in the user switched off is left alone; one the store cannot name is never asked about.
        if (record.state == state_not_loaded || record.store_id.size() < 16) continue;
        try {
            check_one(record, list, store, fetch, info);
        } catch (...) {
            // This plug-in only.
        }
    }
    if (!info_path.is_empty()) write_update_info(info_path, info.updates);
    info.done.store(true, std::memory_order_release);
}

PluginUpdateThread::PluginUpdateThread(std::vector<PluginInfo> list, std::string store, Fetch fetch,
                                       PluginUpdateInfo& info, UnicodeString info_path,
                                       std::function<void()> found)
    : thread_([list = std::move(list), store = std::move(store), fetch = std::move(fetch), &info,
               info_path = std::move(info_path), found = std::move(found)] {
          try {
              check_plugin_updates(list, store, fetch, info, info_path);
          } catch (...) {
              info.done.store(true, std::memory_order_release);
          }
          if ((!info.updates.empty() || !info.upgrades.empty()) && found) found();
      }) {}

UnicodeString get_update_info_path() {
    const UnicodeString folder = app_data_folder(folder_local_app_data, {u"Tessaline"});
    return folder.is_empty() ? UnicodeString() : folder + u"update.info";
}

bool write_update_info(const UnicodeString& path, const std::vector<PluginUpdateInfo::UpdateInfo>& updates) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<update>\n";
    for (const PluginUpdateInfo::UpdateInfo& u : updates) {
        xml += "  <plugin url=\"";
        detail::append_xml_escaped(xml, u.url.to_utf8());
        xml += "\" dll=\"";
        detail::append_xml_escaped(xml, u.dll.to_utf8());
        xml += "\" name=\"";
        detail::append_xml_escaped(xml, u.name.to_utf8());
        if (!u.version.is_empty()) {
            xml += "\" version=\"";
            detail::append_xml_escaped(xml, u.version.to_utf8());
        }
        xml += "\"/>\n";
    }
    xml += "</update>\n";
    // A new file of its own beside the target (a fixed name there could be a link to another file,
    // which the write would go through), renamed over it when whole.
    return replace_file_contents(path, xml);
}

void read_update_info(const UnicodeString& path, std::vector<PluginUpdateInfo::UpdateInfo>& updates) {
    const std::string text = read_file(path, update_info_max_bytes);
    if (text.empty()) return;
    detail::Element root;
    try {
        root = detail::read_small_xml(text, 8, "update.info: ");
    } catch (...) {
        return;
    }
    if (root.name != "update") return;
    for (const detail::Element& e : root.children) {
        if (e.name != "plugin") continue;
        const std::string* url = e.attribute("url");
        const std::string* dll = e.attribute("dll");
        if (url == nullptr || dll == nullptr) return;
        const std::string* name = e.attribute("name");
        const std::string* version = e.attribute("version");
        updates.push_back({name ? UnicodeString::from_utf8(*name) : UnicodeString(),
                           UnicodeString::from_utf8(*dll), UnicodeString::from_utf8(*url),
                           version ? UnicodeString::from_utf8(*version) : UnicodeString()});
    }
}

UnicodeString update_list_text(const std::vector<PluginUpdateInfo::UpdateInfo>& updates) {
    UnicodeString text;
    for (std::size_t i = 0; i < updates.size(); ++i) {
        if (i > 0) text += u"\n";
        text += updates[i].name + u" (" + updates[i].dll + u")";
    }
    return text;
}

bool has_updatable_plugins(const std::vector<PluginInfo>& list) {
    for (const PluginInfo& info : list) {
        bool own = false;
        for (const char16_t* name : own_plugins)
            own = own || info.file_name == UnicodeString(name);
        if (!own) return true;
    }
    return false;
}

void run_plugin_updates(std::vector<PluginUpdateInfo::UpdateInfo>& updates, const std::string& public_key) {
    for (const PluginUpdateInfo::UpdateInfo& u : updates) {
        try {
            KV_WebDownload download;
            download.set_caption(program_texts.get("update_plugin.caption") + u" " + u.name + u" (" + u.dll +
                                 u")");
            // A plug-in's update is signed for its file name as product.
            const signature::Expected_Release expected{
                {}, u.dll.to_utf8(), u.version.is_empty() ? std::string("0") : u.version.to_utf8(), {}};
            download_and_run_checked(download, u.url.to_utf8(), u"plugin update", public_key, expected,
                                     {"/SILENT"}, true, "update_plugin.not_started");
        } catch (...) {
            // This entry only.
        }
    }
    updates.clear();
}

} // namespace plugin

// The container's side.
namespace plugin {

void PluginContainer::start_update_check() {
    if (update_thread_) return;
    const std::string store =
        options_.store_address.empty() ? std::string(default_store_address) : options_.store_address;
    const UnicodeString path =
        options_.update_info_path.is_empty() ? get_update_info_path() : options_.update_info_path;
    // One downloader for every query of the check.
    auto download = std::make_shared<KV_WebDownload>();
    update_thread_ = std::make_unique<PluginUpdateThread>(
        plugin_infos, store,
        [download](const std::string& url, const UnicodeString& file, std::int64_t max) {
            return download->DownloadFile(url, file, true, max);
        },
        update_info, path, options_.plugin_updates_found);
}

void PluginContainer::run_pending_plugin_updates() {
    read_update_info(options_.update_info_path.is_empty() ? get_update_info_path()
                                                          : options_.update_info_path,
                     update_info.updates);
    if (update_info.updates.empty()) return;
    // The update programs may start this program again.
    release_instance_mutex();
    run_plugin_updates(
        update_info.updates,
        !options_.update_public_key.empty()
            ? options_.update_public_key
            : signature::key_in_force(main_config ? main_config->update_public_key : UnicodeString()));
    create_instance_mutex();
}

std::vector<Ifc_Plugin_Link::Plugin_Upgrade> PluginContainer::plugin_upgrades() const {
    std::vector<Plugin_Upgrade> out;
    if (!plugin_updates_done()) return out;
    for (const PluginUpdateInfo::UpdateInfo& u : update_info.upgrades)
        out.push_back({u.name, u.dll, u.url});
    return out;
}

} // namespace plugin
