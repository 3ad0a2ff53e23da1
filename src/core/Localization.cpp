#include "core/Localization.h"

#include "platform/files.h"

#include <cstdint>
#include <mutex>

Strings program_texts;

namespace {

const UnicodeString empty_text;
const UnicodeString include_prefix = UnicodeString::ascii("#include ");

std::string_view trim_bytes(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32)
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32)
        s.remove_suffix(1);
    return s;
}

// Replacements in this order, each without regard to case, so "\\n" in a file
// first becomes "\n" and then a line feed.
UnicodeString unescape(UnicodeString value) {
    static const std::pair<const char*, const char*> rules[] = {
        {"\\\\", "\\"},
        {"\\n", "\n"},
        {"\\s", " "},
        {"{PROGRAM_NAME}", "Tessaline"},
        {"{COMPANY_NAME}", "Korvanet"},
    };
    for (const auto& [from, to] : rules)
        value = value.replace_all(UnicodeString::ascii(from), UnicodeString::ascii(to), true);
    return value;
}

// A relative name none of whose parts is "..".
bool stays_inside(const UnicodeString& name) {
    if (name.starts_with(u"/")) return false;
    std::u16string_view rest = name.view();
    while (!rest.empty()) {
        const std::size_t slash = rest.find(u'/');
        if (rest.substr(0, slash) == u"..") return false;
        if (slash == std::u16string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return true;
}

UnicodeString folder_of(const UnicodeString& path) {
    const int slash = path.last_pos(u'/');
    return slash > 0 ? path.sub_string(1, slash - 1) : (slash == 1 ? UnicodeString(u"/") : UnicodeString());
}

} // namespace

const UnicodeString& Strings::get(const char* key) {
    if (key == nullptr) return empty_text;
    {
        std::shared_lock read(lock_);
        if (const auto it = table_.find(key); it != table_.end()) return it->second;
    }
    const std::string_view trimmed = trim_bytes(key);
    if (trimmed.empty()) return empty_text;
    std::unique_lock write(lock_);
    // A key asked with blanks around it must not overwrite the text its trimmed
    // form already has.
    const auto [it, added] = table_.try_emplace(std::string(trimmed));
    if (added) it->second = UnicodeString::from_utf8(trimmed);
    return it->second;
}

void Strings::set(const char* key, const char16_t* text) {
    if (key == nullptr || text == nullptr) return;
    set(key, UnicodeString(text));
}

void Strings::set(const char* key, const UnicodeString& text) {
    if (key == nullptr) return;
    std::unique_lock write(lock_);
    table_[key] = text;
}

void Strings::clear() {
    std::unique_lock write(lock_);
    table_.clear();
}

int Strings::count() const {
    std::shared_lock read(lock_);
    return static_cast<int>(table_.size());
}

bool Strings::contains(const char* key) const {
    if (key == nullptr) return false;
    std::shared_lock read(lock_);
    return table_.contains(key);
}

bool Strings::load_file(const UnicodeString& path) {
    files_.clear();
    files_.push_back(path);
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if (i >= static_cast<std::size_t>(max_files)) return false;
        const UnicodeString next = files_[i]; // the list may grow while it is read
        if (!read_language_file(next)) return false;
    }
    return true;
}

bool Strings::read_language_file(const UnicodeString& path) {
    // Only a regular file of a language file's size is read; a FIFO of the name does not wait for
    // a writer, and a link to a device or a file of any length is none.
    std::string bytes;
    if (read_regular_file(path.to_utf8(), max_file_bytes, bytes) != Regular_File_Read::ok) return false;
    return read_language_text(bytes, folder_of(path));
}

bool Strings::read_language_text(std::string_view bytes, const UnicodeString& folder) {
    // A byte-order mark is recognised by its first byte alone.
    std::size_t i = !bytes.empty() && static_cast<unsigned char>(bytes[0]) == 0xFF ? 2 : 0;
    std::u16string line;
    for (; i + 1 < bytes.size(); i += 2) {
        const auto unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                (static_cast<unsigned char>(bytes[i + 1]) << 8));
        if (unit != u'\n') {
            line += unit;
            continue;
        }
        if (!read_line(UnicodeString(line).trim(), folder)) return false;
        line.clear();
    }
    return read_line(UnicodeString(line).trim(), folder);
}

bool Strings::read_line(const UnicodeString& line, const UnicodeString& folder) {
    if (line.is_empty() || line.starts_with(u"//") || line.starts_with(u"[")) return true;
    if (line.starts_with(u"#")) {
        if (!line.starts_with(include_prefix.view())) return false;
        // Files written on Windows separate folders with backslashes.
        const UnicodeString name =
            line.sub_string(include_prefix.length() + 1, line.length()).replace_all(u"\\", u"/");
        if (confine_includes_ && !stays_inside(name)) return true;
        queue_file(folder.is_empty() ? name : folder + u"/" + name);
        return true;
    }
    const int eq = line.pos(u'=');
    if (eq <= 1) return false;
    const UnicodeString key = line.sub_string(1, eq - 1).trim();
    enter(key.to_utf8(), unescape(line.sub_string(eq + 1, line.length()).trim()));
    return true;
}

void Strings::enter(const std::string& key, const UnicodeString& value) {
    std::unique_lock write(lock_);
    const auto [it, added] = table_.try_emplace(key, value);
    if (!added && !value.is_empty()) it->second = value;
}

void Strings::queue_file(const UnicodeString& path) {
    if (!has_file(path)) files_.push_back(path);
}

bool Strings::has_file(const UnicodeString& path) const {
    for (const UnicodeString& f : files_)
        if (f == path) return true;
    return false;
}

UnicodeString Strings::language_id() {
    return get(".language.id");
}

UnicodeString get_program_text(const char* key) {
    return program_texts.get(key);
}
