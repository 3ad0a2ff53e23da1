/*
 * Restores an object from an XML element. read_properties indexes the element's Property children
 * by name and hands the reader to the object's publish as a visitor; each visitor method looks up
 * its name, checks the stored Type number and converts the text. A property that is absent or has
 * the wrong type leaves the member as it was, and the default arguments are ignored, so defaults
 * must be in place before reading.
 */
#include "core/detail/settings_reader.h"

#include "core/detail/property_text.h"
#include "core/kv_config.h"
#include "core/kv_config_list.h"
#include "core/xml_tree.h"

#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace {

bool tag_is(const Xml_Tree_Node& n, const char* tag) {
    const char* name = n.name();
    if (name == nullptr) return false;
    // The loop ends with the shorter name, and the last test requires both to have ended, so
    // "Prop" does not match "Property".
    for (; *name != 0 && *tag != 0; ++name, ++tag)
        if (std::tolower(static_cast<unsigned char>(*name)) != std::tolower(static_cast<unsigned char>(*tag)))
            return false;
    return *name == 0 && *tag == 0;
}

int value_type(const Xml_Tree_Node& n) {
    // The fallback 0 is a type that no visitor method accepts, so such a property is passed over.
    return n.attribute_int("Type", 0);
}

// The reader stores each line feed of a text as a carriage return and a line
// feed, and the writer never writes a carriage return, so the pair goes back to
// the single line feed the value held.
std::string value_text(const Xml_Tree_Node& n) {
    std::string s = n.text();
    std::size_t w = 0;
    // Drops a carriage return only directly before a line feed: "a\r\nb" becomes "a\nb", a lone
    // one stays.
    for (std::size_t r = 0; r < s.size(); ++r)
        if (!(s[r] == '\r' && r + 1 < s.size() && s[r + 1] == '\n')) s[w++] = s[r];
    s.resize(w);
    return s;
}

bool is_text_type(int t) {
    return t == 6 || t == 12 || t == 18 || t == 20;
}

// Types 18 and 20 hold UTF-8; the other text types, 6 and 12, are read as Latin-1.
UnicodeString unicode_value(const Xml_Tree_Node& n, int type) {
    const std::string s = value_text(n);
    return type == 18 || type == 20 ? UnicodeString::from_utf8(s) : UnicodeString::from_latin1(s);
}

// Holds pointers into the XML tree, which must therefore outlive the reader. The prefix is put
// before each name looked up, which is how nested records find their entries.
class Property_Reader final : public Property_Visitor {
public:
    Property_Reader(const Xml_Tree_Node& element, std::string prefix) : prefix_(std::move(prefix)) {
        // Only direct children are indexed; of two properties with the same name the later one
        // wins.
        for (const Xml_Tree_Node* c = element.first_child_element(); c != nullptr; c = c->next_element())
            if (tag_is(*c, "Property"))
                if (const char* name = c->attribute("Name")) by_name_[name] = c;
    }
    // For a nested record: the same index under a longer prefix, since its properties lie beside
    // the outer ones with dotted names.
    Property_Reader(const std::map<std::string, const Xml_Tree_Node*>& by_name, std::string prefix)
        : by_name_(by_name), prefix_(std::move(prefix)) {}

    void set(const char* name, std::uint32_t& bits, std::uint32_t,
             std::span<const char* const> names) override {
        const Xml_Tree_Node* n = find(name);
        if (n == nullptr || value_type(*n) != 11) return;
        // Gathered apart from bits, so an unreadable set changes nothing. With the names A, B, C
        // the text "A, C" gives 1 + 4 = 5, and an empty text gives 0.
        std::uint32_t result = 0;
        for (const std::string& member : detail::split_set_text(value_text(*n))) {
            const int i = detail::find_name_ic(names, member);
            if (i < 0 || i >= 32) return; // an unknown member makes the whole value unreadable
            result |= 1u << i;
        }
        bits = result;
    }
    void strings(const char* name, KV_config_list& list) override {
        const Xml_Tree_Node* n = find((std::string(name) + ".Strings").c_str());
        if (n == nullptr || value_type(*n) != 1) return;
        // Collected first and assigned at the end: one child of the wrong kind leaves the old list
        // whole, while an element without children empties it.
        std::vector<UnicodeString> texts;
        for (const Xml_Tree_Node* c = n->first_child_element(); c != nullptr; c = c->next_element()) {
            const int t = value_type(*c);
            if (!tag_is(*c, "Property") || !is_text_type(t)) return;
            texts.push_back(unicode_value(*c, t));
        }
        list.assign(std::move(texts));
    }
    void object(const char* name, KV_persistent& record) override {
        // With the prefix "Main." and the name "Font", a member "Size" is looked up as
        // "Main.Font.Size".
        Property_Reader nested(by_name_, prefix_ + name + ".");
        record.publish(nested);
    }
    void collection(const char* name, KV_collection& items) override {
        const Xml_Tree_Node* n = find(name);
        if (n == nullptr || value_type(*n) != 14) return;
        // From here on the old items are gone, so a collection without a list element ends up
        // empty.
        items.clear();
        // The items lie one level down, inside the first child element; neither its tag nor theirs
        // is checked.
        const Xml_Tree_Node* list = n->first_child_element();
        if (list == nullptr) return;
        for (const Xml_Tree_Node* item = list->first_child_element(); item != nullptr;
             item = item->next_element()) {
            // Each item gets its own index and an empty prefix, because names inside an item are
            // relative to that item.
            Property_Reader item_reader(*item, std::string());
            items.add_item().publish(item_reader);
        }
    }

protected:
    void boolean(const char* name, bool& value, bool) override {
        const Xml_Tree_Node* n = find(name);
        if (n == nullptr) return;
        const int t = value_type(*n);
        // Types 8 and 9 carry false and true in the type itself, and the text is not read; type 7
        // carries the name instead.
        if (t == 8 || t == 9) value = t == 9;
        if (t == 7) {
            const char* const idents[] = {"False", "True"};
            const int i = detail::find_name_ic(idents, value_text(*n));
            if (i >= 0) value = i == 1;
        }
    }
    void integer(const char* name, Int_Ref value, std::int64_t) override {
        const Xml_Tree_Node* n = find(name);
        long long v = 0;
        if (n == nullptr || !is_integer_type(value_type(*n)) || !detail::text_to_int64(value_text(*n), v))
            return;
        value.set(value.target, v);
    }
    void real(const char* name, double& value, double) override {
        const Xml_Tree_Node* n = find(name);
        if (n == nullptr) return;
        const int t = value_type(*n);
        // Integer types count as well, so a whole number stored as "3" reads as 3.0. The result
        // can be ignored because text_to_real leaves value alone when it fails.
        if (t == 5 || t == 15 || t == 17 || t == 21 || is_integer_type(t))
            detail::text_to_real(value_text(*n), value);
    }
    void text(const char* name, UnicodeString& value, const char16_t*) override {
        const Xml_Tree_Node* n = find(name);
        if (n != nullptr && is_text_type(value_type(*n))) value = unicode_value(*n, value_type(*n));
    }
    void ansi_text(const char* name, std::string& value, const char*) override {
        const Xml_Tree_Node* n = find(name);
        if (n == nullptr) return;
        const int t = value_type(*n);
        if (t == 6 || t == 12) value = value_text(*n);
        if (t == 18 || t == 20) value = UnicodeString::from_utf8(value_text(*n)).to_latin1();
    }
    void enumerated(const char* name, Int_Ref value, std::int64_t,
                    std::span<const char* const> names) override {
        const Xml_Tree_Node* n = find(name);
        if (n == nullptr || value_type(*n) != 7) return;
        // The position in names becomes the stored value, so names must list the enumeration from
        // 0 without gaps.
        const int i = detail::find_name_ic(names, value_text(*n));
        if (i >= 0) value.set(value.target, i);
    }

private:
    static bool is_integer_type(int t) { return t == 2 || t == 3 || t == 4 || t == 19; }
    const Xml_Tree_Node* find(const char* name) const {
        // An exact, case-sensitive match, unlike the tags and the set or enumeration names.
        const auto it = by_name_.find(prefix_ + name);
        return it == by_name_.end() ? nullptr : it->second;
    }

    std::map<std::string, const Xml_Tree_Node*> by_name_;
    std::string prefix_;
};

} // namespace

namespace detail {

void read_properties(const Xml_Tree_Node& element, KV_persistent& object) {
    Property_Reader reader(element, std::string());
    object.publish(reader);
}

} // namespace detail
