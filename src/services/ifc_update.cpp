#include "services/ifc_update.h"

#include "platform/files.h"
#include "platform/replaced_files.h"
#include "services/main_soap.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace {

bool is_png(const std::vector<std::uint8_t>& bytes) {
    static constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return bytes.size() > sizeof signature &&
           std::equal(std::begin(signature), std::end(signature), bytes.begin());
}

// The leading number of text (0 when there is none), and the text cut after its
// first ','; the default for an empty text.
int take_int_item(std::string& text, int default_value) {
    if (text.empty()) return default_value;
    const char* start = text.c_str();
    while (*start == ' ')
        ++start;
    char* stop = nullptr;
    const long value = std::strtol(start, &stop, 10);
    const std::size_t comma = text.find(',');
    text = comma == std::string::npos ? std::string() : text.substr(comma + 1);
    return stop == start ? 0 : static_cast<int>(value);
}

std::string version_text(const NS_tessaline::ViewerVersion2& v) {
    return std::to_string(v.Major) + "." + std::to_string(v.Minor) + "." + std::to_string(v.Release);
}

} // namespace

bool is_higher_version(int major, int minor, int release, const Update_Check_Options& program) {
    if (program.major != major) return program.major < major;
    if (program.minor != minor) return program.minor < minor;
    if (program.release != release) return program.release < release;
    return program.prerelease;
}

std::set<int> viewed_popup_ids(const std::string& text) {
    std::set<int> ids;
    std::string rest = text;
    while (true) {
        const int id = take_int_item(rest, -1);
        if (id == -1) break;
        ids.insert(id);
    }
    return ids;
}

// The identifier's file holds its 16 bytes; one far longer is no file of ours.
constexpr std::uint64_t installation_id_max_bytes = 4096;

bool GetInstalationID(const UnicodeString& folder, std::array<std::uint8_t, 16>& guid) {
    const std::filesystem::path dir(folder.to_utf8());
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::filesystem::path file = dir / "dat";
    // A regular file only, opened without waiting: a FIFO of the name held the check's thread in its
    // open, and the program's end, which waits for the check, never came. Anything else, or a file
    // far longer than the identifier, is replaced below.
    std::string kept;
    if (read_regular_file(file.string(), installation_id_max_bytes, kept) == Regular_File_Read::ok &&
        kept.size() >= guid.size()) {
        std::memcpy(guid.data(), kept.data(), guid.size());
        return true;
    }
    std::random_device random;
    for (std::size_t i = 0; i < 16; i += 4) {
        const unsigned r = random();
        for (std::size_t k = 0; k < 4; ++k)
            guid[i + k] = static_cast<std::uint8_t>(r >> (8 * k));
    }
    // A version 4 (random) identifier, as any system would make one.
    guid[7] = static_cast<std::uint8_t>((guid[7] & 0x0F) | 0x40);
    guid[8] = static_cast<std::uint8_t>((guid[8] & 0x3F) | 0x80);
    // Into a new file beside it, renamed over: a link planted at the name is replaced, never written
    // through to the file it names.
    return replace_file_contents(UnicodeString::from_utf8(file.string()),
                                 std::string_view(reinterpret_cast<const char*>(guid.data()), 16));
}

std::string installation_id_text(const std::array<std::uint8_t, 16>& g) {
    char text[40];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  g[3], g[2], g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13],
                  g[14], g[15]);
    return text;
}

Ifc_Update::Ifc_Update(Update_Check_Options options, std::function<void(Update_Check_Result)> ended)
    : options_(std::move(options)), ended_(std::move(ended)) {}

Ifc_Update::~Ifc_Update() {
    stopping_.store(true);
    clear();
}

void Ifc_Update::clear() {
    if (thread_.joinable()) thread_.join();
    notifications_.clear();
}

void Ifc_Update::start_check(const std::string& viewed_popups) {
    clear();
    done_.store(false, std::memory_order_release);
    thread_ = std::jthread(
        [this, viewed = viewed_popup_ids(viewed_popups)]() mutable { check(std::move(viewed)); });
}

void Ifc_Update::check(std::set<int> viewed) {
    Update_Check_Result result = Update_Check_Result::notifications_changed;
    // The boundary of the thread: every failure ends the check as one without news.
    try {
        // The pause, cut short when the program ends.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.delay_ms);
        while (std::chrono::steady_clock::now() < until && !stopping_.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (stopping_.load()) throw std::runtime_error("ending");
        const std::unique_ptr<NS_tessaline::ITessaline> service =
            NS_tessaline::get_version_service(false, options_.endpoint, &stopping_);
        if (!service) throw std::runtime_error("no service");
        NS_tessaline::ClientVersion2 client;
        if (std::array<std::uint8_t, 16> guid{};
            !options_.installation_folder.is_empty() && GetInstalationID(options_.installation_folder, guid))
            client.Guid = UnicodeString::ascii(installation_id_text(guid));
        client.Branding = UnicodeString(u"TS");
        client.Test = options_.test;
        client.Version =
            UnicodeString::ascii(std::to_string(options_.major) + "." + std::to_string(options_.minor) + "." +
                                 std::to_string(options_.release));
        client.Lang = options_.language_id;
        const NS_tessaline::ServerVersion2 server = service->GetVersionInfo(client);
        for (const NS_tessaline::NotificationData2& item : server.Notifications) {
            if (item.Id <= 0) continue;
            // A picture that is not a PNG drops this notification only.
            if ((!item.Icon.empty() && !is_png(item.Icon)) || (!item.Image.empty() && !is_png(item.Image)))
                continue;
            auto n = std::make_unique<Notification>();
            n->id = item.Id;
            n->popup = item.Popup;
            n->title = item.Title;
            n->description = item.Description;
            n->link = item.Link;
            n->viewed = viewed.count(item.Id) != 0;
            n->icon = item.Icon;
            n->image = item.Image;
            notifications_.push_back(std::move(n));
        }
        if (!server.main || !server.latest) throw std::runtime_error("no versions");
        const auto newer = [&](const NS_tessaline::ViewerVersion2& v) {
            return is_higher_version(v.Major, v.Minor, v.Release, options_);
        };
        const bool found = newer(*server.main);
        if (found || newer(*server.latest)) {
            // The entry and the address name the latest version, also when only
            // the main one was newer.
            auto entry = std::make_unique<Notification>();
            entry->title = UnicodeString::ascii(version_text(*server.latest));
            notifications_.push_back(std::move(entry));
            download_link_ = server.latest->DownloadLink.to_utf8();
            result =
                found ? Update_Check_Result::program_update_found : Update_Check_Result::program_update_noted;
        }
    } catch (...) {
        result = Update_Check_Result::notifications_changed;
    }
    done_.store(true, std::memory_order_release);
    // A check broken off by the end of the program tells nobody: its receiver is going.
    if (ended_ && !stopping_.load()) ended_(result);
}
