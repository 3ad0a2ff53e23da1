#include "plugins/plugin_packages.h"

#include "core/text_reason.h"
#include "core/zip_file.h"
#include "core/zip_write_file.h"
#include "platform/exception.h"
#include "plugins/Ifc_plugin.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace plugin {

namespace {

// Why a save stops when an entry of a plug-in's folder cannot be taken over into the new container.
constexpr Reason_Text plugin_entry_not_copied{"txt_plugin_entry_not_copied",
                                              u"cannot copy the entry \"%s\": %s"};

} // namespace

bool is_plugin_package_folder(const UnicodeString& folder) {
    const std::u16string& f = folder.str();
    if (f.empty() || f.front() == u'/' || f.front() == u'\\') return false;
    std::size_t start = 0;
    while (start <= f.size()) {
        std::size_t end = f.find_first_of(u"/\\", start);
        if (end == std::u16string::npos) end = f.size();
        const std::u16string_view part(f.data() + start, end - start);
        if (part.empty() || part == u"." || part == u"..") return false;
        start = end + 1;
    }
    for (char16_t c : f)
        if (c < 32 || c == u':') return false;
    return true;
}

std::set<UnicodeString> get_tsf_directories(Zip_File* archive) {
    std::set<UnicodeString> folders;
    if (archive == nullptr || !archive->is_open()) return folders;
    for (bool more = archive->first_entry(); more; more = archive->next_entry()) {
        UnicodeString folder = folder_part(UnicodeString::from_utf8(archive->entry_name()));
        if (is_plugin_package_folder(folder)) folders.insert(std::move(folder));
    }
    return folders;
}

void delete_tsf_directories(std::set<UnicodeString>& folders, const UnicodeString& name) {
    std::erase_if(folders, [&name](const UnicodeString& folder) { return is_package_folder(folder, name); });
}

void copy_files_in_tsf_directories(const std::set<UnicodeString>& folders, Zip_File* previous,
                                   Zip_Write_File* out, std::vector<UnicodeString>* left_out) {
    if (previous == nullptr || out == nullptr || !previous->is_open()) return;
    // One walk finds the files of every kept folder and where each lies; a walk a folder and a
    // search a file read the square of the entries of a container that holds many packages.
    struct Kept_File {
        std::string name;
        Zip_File::Entry_Place place;
    };
    std::map<UnicodeString, std::vector<Kept_File>> files;
    for (bool more = previous->first_entry(); more; more = previous->next_entry()) {
        const auto folder = folders.find(folder_part(UnicodeString::from_utf8(previous->entry_name())));
        Zip_File::Entry_Place place;
        if (folder != folders.end() && previous->current_place(place))
            files[*folder].push_back({previous->entry_name(), place});
    }
    // Folder by folder in their order, and in the archive's order within each.
    for (const auto& [folder, kept] : files)
        for (const Kept_File& f : kept) {
            // Checked whole first: once begun in the new archive an entry cannot be taken back.
            if (!previous->go_to_place(f.place) || !previous->verify_entry() ||
                !previous->go_to_place(f.place)) {
                if (left_out != nullptr) left_out->push_back(UnicodeString::from_utf8(f.name));
                continue;
            }
            if (!out->copy_current_entry(*previous, f.name.c_str()))
                throw Exception(shown_text(plugin_entry_not_copied, {UnicodeString::from_utf8(f.name),
                                                                     previous->error_reason().shown_text()}));
        }
}

int PluginContainer::on_model_save_v2(Zip_Write_File* archive, const UnicodeString& previous) {
    writing_container = archive;
    left_out_entries.clear();
    if (archive == nullptr) return 0;
    std::unique_ptr<Zip_File> old;
    if (!previous.is_empty()) old = std::make_unique<Zip_File>(previous);
    std::set<UnicodeString> folders = get_tsf_directories(old.get());
    // The program's last entry is still the current one: nobody writes into it.
    tsf_write_owner = nullptr;
    broadcast([&](Plugin& p, std::size_t) {
        if (!p.tsf_data_to_save) return;
        delete_tsf_directories(folders, p.name);
        // Only the plug-in whose turn it is writes, and only into entries it began.
        tsf_saving = &p;
        tsf_write_owner = nullptr;
        struct Turn_End {
            PluginContainer& c;
            ~Turn_End() { c.tsf_saving = nullptr, c.tsf_write_owner = nullptr; }
        } turn_end{*this};
        if (p.entry.on_model_save_v2 != nullptr) p.entry.on_model_save_v2();
        p.event_on_save_tsf();
    });
    try {
        copy_files_in_tsf_directories(folders, old.get(), archive, &left_out_entries);
    } catch (...) {
        writing_container = nullptr;
        throw;
    }
    writing_container = nullptr;
    return 0;
}

} // namespace plugin
