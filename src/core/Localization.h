// Strings: the table of localised texts looked up by key, filled from language
// files (".lang": UTF-16LE lines "key=value", "#include name", comments and
// section lines). program_texts is the program-wide table.
#pragma once

#include "platform/unicode_string.h"

#include <cstddef>
#include <map>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

class Strings {
public:
    // More files than this in one load_file mean an include chain that never ends.
    static constexpr int max_files = 256;
    // A language file longer than this is none (the program's own are under 64 KiB).
    static constexpr std::size_t max_file_bytes = std::size_t(16) << 20;

    Strings() = default;
    Strings(const Strings&) = delete;
    Strings& operator=(const Strings&) = delete;

    // The text of a key. A key that is missing is trimmed; unless that leaves it
    // empty, the trimmed key becomes its own text (entered into the table, so a
    // missing translation shows its key). A null or empty key gives the empty
    // text. The reference stays valid until that entry changes or the table is
    // cleared. Any thread; lookups run in parallel, an entry for a missing key
    // is added under the table's lock.
    const UnicodeString& get(const char* key);
    const UnicodeString& get(const std::string& key) { return get(key.c_str()); }
    // Sets the entry (an empty text too); nothing when the key or text is null.
    void set(const char* key, const char16_t* text);
    void set(const char* key, const UnicodeString& text);
    // Empties the table; the file list stays.
    void clear();
    int count() const;
    bool contains(const char* key) const;

    // Reads the file and every file its "#include" lines name, in the order they
    // are listed; stops at the first file that fails and returns false. The
    // table is not emptied first, and entries read before a failure stay.
    bool load_file(const UnicodeString& path);
    // One language file into the table; false when it cannot be opened or a bad
    // line ends it ("#" other than "#include ", a line without a "=" after its
    // first character). Include lines only queue their files.
    bool read_language_file(const UnicodeString& path);
    // The same over bytes in memory; includes are taken relative to folder.
    bool read_language_text(std::string_view bytes, const UnicodeString& folder);

    void queue_file(const UnicodeString& path);
    // With confine on, an "#include" that names an absolute path or goes up a
    // folder ("..") is passed over, so included files stay inside the folder of
    // the file that was loaded.
    void confine_includes(bool confine) { confine_includes_ = confine; }
    bool has_file(const UnicodeString& path) const;
    const std::vector<UnicodeString>& files() const { return files_; }

    // The ISO 639-1 code of the loaded language (entry ".language.id").
    UnicodeString language_id();
    bool is_polish() { return language_id() == UnicodeString(u"pl"); }

private:
    bool read_line(const UnicodeString& line, const UnicodeString& folder);
    void enter(const std::string& key, const UnicodeString& value);

    mutable std::shared_mutex lock_;
    std::map<std::string, UnicodeString> table_;
    std::vector<UnicodeString> files_;
    bool confine_includes_ = false;
};

// The program's text table, alive for the whole run.
extern Strings program_texts;

// program_texts.get(key) by value: the translation callback that start-up
// installs with set_kv_text_callback.
UnicodeString get_program_text(const char* key);
