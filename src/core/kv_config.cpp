/*
 * Resets, writes, reads and saves settings objects by walking the properties their publish()
 * announces. One visitor assigns defaults and another writes elements; reading parses the text
 * into an Xml_Tree and hands its root to detail::read_properties. A load runs from file bytes
 * through load_from_text_only() to load_from_xml(), then after_load(). A save builds the whole
 * text in memory before the file is touched. The xml_ output functions take no target argument, so
 * writing must be started before save_to_xml() and ended after it.
 */
#include "core/kv_config.h"

#include "core/detail/property_text.h"
#include "core/detail/settings_paths.h"
#include "core/detail/settings_reader.h"
#include "core/kv_config_list.h"
#include "core/xml_tree.h"
#include "core/xml_writer.h"

#include <atomic>
#include <cctype>
#include <filesystem>
#include <string>

namespace {

// Type numbers of the settings text (the value types of the component stream).
enum Value_Type : int {
    vt_list = 1,
    vt_int8 = 2,
    vt_int16 = 3,
    vt_int32 = 4,
    vt_extended = 5,
    vt_string = 6,
    vt_ident = 7,
    vt_false = 8,
    vt_true = 9,
    vt_set = 11,
    vt_long_string = 12,
    vt_collection = 14,
    vt_wide_string = 18,
    vt_int64 = 19,
};

void indent(int level) {
    for (int i = 0; i < level; ++i)
        xml_put_text("   ");
}

// The reader drops whitespace at the start of an element's text, so leading
// whitespace is written as character references, which it keeps.
void write_value_text(std::string_view bytes) {
    std::size_t i = 0;
    // The cast keeps isspace defined for UTF-8 bytes above 127, which are negative where char is
    // signed. Two spaces and an a go out as &#32;&#32;a.
    while (i < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[i])))
        xml_printf("&#%d;", static_cast<unsigned char>(bytes[i++]));
    xml_write_escaped(bytes.substr(i));
}

// Picks the narrowest type for the value, not for the member's width: 127 gives vt_int8, 128 gives
// vt_int16 and -32769 gives vt_int32. The Type of one property can therefore change from save to
// save.
int integer_type(std::int64_t v) {
    if (v >= -128 && v <= 127) return vt_int8;
    if (v >= -32768 && v <= 32767) return vt_int16;
    if (v >= INT32_MIN && v <= INT32_MAX) return vt_int32;
    return vt_int64;
}

class Default_Setter final : public Property_Visitor {
public:
    void set(const char*, std::uint32_t& bits, std::uint32_t default_bits,
             std::span<const char* const>) override {
        bits = default_bits;
    }
    void strings(const char*, KV_config_list& list) override { list.clear(); }
    // The nested record publishes to this same visitor, so its members take the defaults named in
    // its own publish().
    void object(const char*, KV_persistent& record) override { record.publish(*this); }
    void collection(const char*, KV_collection& items) override { items.clear(); }

protected:
    void boolean(const char*, bool& value, bool d) override { value = d; }
    void integer(const char*, Int_Ref value, std::int64_t d) override { value.set(value.target, d); }
    void real(const char*, double& value, double d) override { value = d; }
    void text(const char*, UnicodeString& value, const char16_t* d) override { value = UnicodeString(d); }
    void ansi_text(const char*, std::string& value, const char* d) override { value = d; }
    void enumerated(const char*, Int_Ref value, std::int64_t d, std::span<const char* const>) override {
        value.set(value.target, d);
    }
};

// Values equal to their default are left out unless marked always stored, so changing a default in
// publish() also changes what existing files mean for that property.
class Text_Writer final : public Property_Visitor {
public:
    explicit Text_Writer(int level) : level_(level) {}

    void set(const char* name, std::uint32_t& bits, std::uint32_t d,
             std::span<const char* const> names) override {
        if (bits == d) return;
        std::string members;
        // Bits without a name are dropped, and the bound of 32 keeps the shift defined. With names
        // A, B, C and bits 5 the text is "A, C".
        for (std::size_t i = 0; i < names.size() && i < 32; ++i)
            if ((bits >> i) & 1u) members += (members.empty() ? "" : ", ") + std::string(names[i]);
        open(name, vt_set);
        write_value_text(members);
        close();
    }
    void strings(const char* name, KV_config_list& list) override {
        if (list.count() == 0) return;
        // The entries carry a Type but no Name, so their order alone tells them apart.
        open((std::string(name) + ".Strings").c_str(), vt_list);
        xml_put_char('\n');
        for (const UnicodeString& s : list.items()) {
            indent(level_ + 1);
            xml_printf("<Property Type=\"%d\">", vt_wide_string);
            write_value_text(s.to_utf8());
            xml_put_text("</Property>\n");
        }
        indent(level_);
        close();
    }
    void object(const char* name, KV_persistent& record) override {
        // The same writer goes on inside the record, so only the names change, not the
        // indentation. Zoom in record View inside record Window becomes Window.View.Zoom;
        // restoring the saved prefix keeps later properties out of the record.
        const std::string saved = prefix_;
        prefix_ += std::string(name) + ".";
        record.publish(*this);
        prefix_ = saved;
    }
    void collection(const char* name, KV_collection& items) override;

protected:
    void boolean(const char* name, bool& value, bool d) override {
        if (value == d && !is_always_stored()) return;
        // The value goes out twice, as the type number and as the text: 9 with 1, or 8 with 0.
        open(name, value ? vt_true : vt_false);
        xml_put_char(value ? '1' : '0');
        close();
    }
    void integer(const char* name, Int_Ref value, std::int64_t d) override {
        const std::int64_t v = value.get(value.target);
        if (v == d && !is_always_stored()) return;
        open(name, integer_type(v));
        xml_printf("%lld", static_cast<long long>(v));
        close();
    }
    void real(const char* name, double& value, double d) override {
        // The comparison is exact, and a NaN equals nothing, so it is written whatever the
        // default.
        if (value == d && !is_always_stored()) return;
        open(name, vt_extended);
        xml_put_text(detail::float_to_text(value));
        close();
    }
    void text(const char* name, UnicodeString& value, const char16_t* d) override {
        if (value == d && !is_always_stored()) return;
        open(name, vt_wide_string);
        write_value_text(value.to_utf8());
        close();
    }
    void ansi_text(const char* name, std::string& value, const char* d) override {
        if (value == d && !is_always_stored()) return;
        // The length counts bytes, not characters: 255 still fits vt_string, 256 takes
        // vt_long_string.
        open(name, value.size() > 255 ? vt_long_string : vt_string);
        write_value_text(value);
        close();
    }
    void enumerated(const char* name, Int_Ref value, std::int64_t d,
                    std::span<const char* const> names) override {
        const std::int64_t v = value.get(value.target);
        // A value outside names has no text to stand for it and is left out. The test for
        // negatives comes before the cast, which would turn them into huge indexes.
        if (v == d || v < 0 || static_cast<std::size_t>(v) >= names.size()) return;
        open(name, vt_ident);
        write_value_text(names[static_cast<std::size_t>(v)]);
        close();
    }

private:
    // Leaves the output right behind the start tag, so the caller writes the content next and then
    // calls close().
    void open(const char* name, int type) {
        indent(level_);
        xml_put_text("<Property Name=\"");
        xml_write_escaped(prefix_ + name);
        xml_printf("\" Type=\"%d\">", type);
    }
    static void close() { xml_put_text("</Property>\n"); }

    int level_;
    // Names of the enclosing records, each followed by a dot; empty outside any record.
    std::string prefix_;
};

void Text_Writer::collection(const char* name, KV_collection& items) {
    if (items.count() == 0) return;
    open(name, vt_collection);
    xml_put_char('\n');
    indent(level_ + 1);
    xml_put_text("<Items>");
    for (int i = 0; i < items.count(); ++i) {
        xml_put_char('\n');
        indent(level_ + 2);
        xml_put_text("<Item>\n");
        // A fresh writer starts with an empty prefix, so property names inside an item are
        // relative to that item. For a collection at level 1, Items stands at level 2, Item at 3
        // and its properties at 4.
        Text_Writer item_writer(level_ + 3);
        items.item(i).publish(item_writer);
        indent(level_ + 2);
        xml_put_text("</Item>");
    }
    xml_put_char('\n');
    indent(level_ + 1);
    xml_put_text("</Items>\n");
    indent(level_);
    close();
}

// Shared by all settings objects of the process. Relaxed order is enough because the count guards
// no other data.
std::atomic<std::uint64_t> settings_saves{0};

// Tag names the settings files use; the reader compares their indexes.
const char* const settings_tag_names[] = {"Aktywny", "encoding", "Name", "Item",    "Items",
                                          "Object",  "Property", "Type", "version", "xml"};

} // namespace

void KV_persistent::reset_to_defaults() {
    Default_Setter setter;
    publish(setter);
}

KV_config::KV_config(UnicodeString file_name) : file_name_(std::move(file_name)) {}

bool KV_config::load(const UnicodeString& name) {
    if (!name.is_empty()) file_name_ = name;
    // Cleared before the early returns, so a missing file does not count as a failed load.
    load_failed_ = false;
    if (file_name_.is_empty()) return false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::path(file_name_.to_utf8()), ec)) return false;
    std::string bytes;
    // Uses the variant without after_load(), which would otherwise run twice. The flag is set
    // before the hook, so an override can ask load_failed().
    const bool ok = detail::read_whole_file(file_name_, bytes) && load_from_text_only(bytes);
    load_failed_ = !ok;
    after_load();
    return ok;
}

UnicodeString KV_config::keep_unreadable_file() const {
    if (!load_failed_ || file_name_.is_empty()) return UnicodeString();
    std::string bytes;
    if (!detail::read_whole_file(file_name_, bytes)) return UnicodeString();
    // A copy kept at an earlier start may still be the only one of what the user had: it is never
    // written over. The same bytes are kept once; others go to the next free name
    // (".unreadable", ".unreadable.2", ...).
    constexpr int most_kept = 100;
    for (int n = 1; n <= most_kept; ++n) {
        UnicodeString kept = file_name_ + u".unreadable";
        if (n > 1) kept = kept + u"." + UnicodeString::from_utf8(std::to_string(n));
        const std::filesystem::path at(kept.to_utf8());
        std::error_code error;
        // symlink_status does not follow links, so even a link to a missing target counts as a
        // taken name.
        if (std::filesystem::symlink_status(at, error).type() == std::filesystem::file_type::not_found)
            return detail::replace_file_contents(kept, bytes) ? kept : UnicodeString();
        std::string there;
        // Comparing sizes first avoids reading a copy that cannot match.
        if (std::filesystem::is_regular_file(at, error) &&
            std::filesystem::file_size(at, error) == bytes.size() && !error &&
            detail::read_whole_file(kept, there) && there == bytes)
            return kept;
    }
    // All hundred names hold something else, so nothing is written.
    return UnicodeString();
}

// Leaves load_failed_ alone: keep_unreadable_file() still refers to the last load() of a file.
bool KV_config::load_from_text(std::string_view text) {
    const bool ok = load_from_text_only(text);
    after_load();
    return ok;
}

bool KV_config::load_from_text_only(std::string_view text) {
    Xml_Tree tree(settings_tag_names, static_cast<int>(std::size(settings_tag_names)));
    try {
        tree.parse(text.data(), text.size());
    } catch (const Xml_Exception&) {
        // Parsing ends before any property is touched, so broken text leaves the values as they
        // were.
        return false;
    }
    const Xml_Tree_Node* root = tree.root();
    if (root == nullptr || !root->is_named()) return false;
    load_from_xml(*root);
    // True means well formed, not that every property fitted, since load_from_xml() swallows
    // exceptions from reading.
    return true;
}

bool KV_config::save(const UnicodeString& name) {
    if (!name.is_empty()) file_name_ = name;
    if (file_name_.is_empty()) return false;
    // Counted before the attempt, so a failed write counts too, but a save without a file name
    // does not.
    settings_saves.fetch_add(1, std::memory_order_relaxed);
    return detail::replace_file_contents(file_name_, to_text());
}

std::uint64_t KV_config::saves_written() {
    return settings_saves.load(std::memory_order_relaxed);
}

void KV_config::write_xml(KvBuff& buffer) {
    xml_set_encoding(xml_encoding_none);
    xml_write_to_buffer(buffer);
    save_to_xml(0);
    xml_write_end();
}

std::string KV_config::to_text() {
    std::string out;
    xml_set_encoding(xml_encoding_none);
    xml_write_to_string(out);
    save_to_xml(0);
    xml_write_end();
    return out;
}

void KV_config::save_to_xml(int level) {
    // The line break comes first, setting the object off from whatever precedes it; none follows
    // the end tag.
    xml_put_char('\n');
    indent(level);
    xml_put_text("<Object");
    if (!component_name_.empty()) {
        xml_put_text(" Name=\"");
        xml_write_escaped(component_name_);
        xml_put_char('"');
    }
    xml_put_text(">\n");
    Text_Writer writer(level + 1);
    publish(writer);
    indent(level);
    xml_put_text("</Object>");
}

void KV_config::load_from_xml(const Xml_Tree_Node& element) {
    // Nothing is rolled back: values stored before an exception stay set.
    try {
        detail::read_properties(element, *this);
    } catch (const std::exception&) {
        // Settings of another program version load as far as they fit.
    }
}
