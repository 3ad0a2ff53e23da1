// Ifc_Update: asks the version and notification web service, on a thread of its
// own, whether a newer program exists and which notifications to show, and
// tells the main window through one call when the check has ended.
#pragma once

#include "platform/unicode_string.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

// One notification of the latest check; id 0 is the program-update entry.
struct Notification {
    std::int32_t id = 0;
    std::int32_t popup = 0;
    bool viewed = false;
    UnicodeString title;
    UnicodeString description;
    UnicodeString link;
    // PNG pictures as the service sent them (checked to be PNG); empty when absent.
    std::vector<std::uint8_t> icon;
    std::vector<std::uint8_t> image;
};

// The exit code of a program that ended for an update.
inline constexpr int exit_code_update = 5;

// How a check ended; exactly one per check.
enum class Update_Check_Result { program_update_found, program_update_noted, notifications_changed };

// What a check sends about the program; the program fills it on the GUI thread.
struct Update_Check_Options {
    // Empty: the service's default endpoint.
    std::string endpoint;
    int major = 0;
    int minor = 0;
    int release = 0;
    bool prerelease = false;
    UnicodeString language_id;
    bool test = false;
    // The folder of the installation's identity file "dat"; empty: none is sent.
    UnicodeString installation_folder;
    // The pause before the call, so that the start of the program is not slowed.
    int delay_ms = 1250;
};

class Ifc_Update {
public:
    // ended is called on the check's thread when a check has ended (the program
    // posts the main window's message from it).
    Ifc_Update(Update_Check_Options options, std::function<void(Update_Check_Result)> ended);
    // Breaks a check in progress off (its call to the service and its pause), waits
    // for its thread and reports nothing of it: the program is ending.
    ~Ifc_Update();
    Ifc_Update(const Ifc_Update&) = delete;
    Ifc_Update& operator=(const Ifc_Update&) = delete;

    // Starts a new check with the ids of the notifications already shown
    // ("3,7,12"). Waits for the previous check first. GUI thread.
    void start_check(const std::string& viewed_popups);
    // Waits for the check, then forgets its notifications. GUI thread.
    void clear();

    // True once the latest check has ended; only then may the lists be read.
    bool done() const { return done_.load(std::memory_order_acquire); }
    const std::vector<std::unique_ptr<Notification>>& notifications() const { return notifications_; }
    // The newer version's installer address; kept from the last check that found one.
    const std::string& download_link() const { return download_link_; }

    // Downloads the installer from download_link() into a new private folder, with the
    // download window shown, and ends the program through end_program(exit_code_update) in
    // every case. Only a file whose signature names it (its file name, the product
    // "tessaline" and a version newer than the running one and than any accepted before)
    // is used (checked_install.h): a program runs, anything else is kept, not executable,
    // its folder opened through open_folder (open_in_shell when empty) and the user told
    // where it lies. A failed download shows numbered message 15 (none when the user
    // stopped it), a refused file message 16. Defined in the services' windows library.
    // GUI thread; waits for a check in progress first.
    void download_and_install(const std::function<void(int exit_code)>& end_program,
                              const std::function<bool(const UnicodeString& folder)>& open_folder = {});

private:
    void check(std::set<int> viewed);

    Update_Check_Options options_;
    std::function<void(Update_Check_Result)> ended_;
    std::atomic<bool> done_{false};
    std::atomic<bool> stopping_{false};
    std::vector<std::unique_ptr<Notification>> notifications_;
    std::string download_link_;
    std::jthread thread_;
};

// Whether the service's version is newer than the program's (pre-releases
// count as older than the release of the same numbers).
bool is_higher_version(int major, int minor, int release, const Update_Check_Options& program);
// The ids of "3,7,,12": items read as numbers (0 for one that is not), up to the
// first -1.
std::set<int> viewed_popup_ids(const std::string& text);
// The installation's identity: the first 16 bytes of folder/dat, or a new random
// one written there. False when neither could be done (the new one is still given).
bool GetInstalationID(const UnicodeString& folder, std::array<std::uint8_t, 16>& guid);
// The identity as 8-4-4-4-12 upper-case hexadecimal digits (fields little-endian, as in memory).
std::string installation_id_text(const std::array<std::uint8_t, 16>& guid);
