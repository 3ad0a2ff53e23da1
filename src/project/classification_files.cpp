#include "project/classification_files.h"

#include "project/detail/small_xml.h"

#include "core/ifc_config.h"
#include "platform/replaced_files.h"
#include "platform/unicode_string.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

using detail::Xml_Element;

// Room for the extension and a temporary suffix within the 255 bytes of a file name.
constexpr std::size_t file_name_max_bytes = 200;

bool unsafe_in_file_name(char16_t c) {
    switch (c) {
    case u'/':
    case u'\\':
    case u':':
    case u'*':
    case u'?':
    case u'"':
    case u'<':
    case u'>':
    case u'|':
        return true;
    default:
        return c < 0x20 || c == 0x7F;
    }
}

std::string classification_folder() {
    UnicodeString folder = main_config != nullptr ? main_config->classif_dir : UnicodeString();
    // An empty setting means the program's own folder, never the root of a drive.
    if (folder.is_empty()) folder = default_classification_folder();
    return folder.to_utf8();
}

// A decimal attribute kept in one byte (its low 8 bits); false when it is missing or no number.
bool byte_attribute(const Xml_Element& e, std::u16string_view key, uint8_t& out) {
    const std::u16string* v = e.attribute(key);
    if (v == nullptr) return false;
    const std::string text = detail::utf16_to_utf8(*v);
    long long value = 0;
    const char* first = text.data();
    while (first != text.data() + text.size() && *first == ' ')
        ++first;
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    if (error != std::errc() || end == first) return false;
    out = static_cast<uint8_t>(static_cast<unsigned long long>(value) & 0xFF);
    return true;
}

int date_part(const Xml_Element& date, std::u16string_view key) {
    const Xml_Element* part = date.child(key);
    if (part == nullptr) throw detail::Small_Xml_Error("EditionDate without its parts");
    const std::string text = detail::utf16_to_utf8(part->text);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        throw detail::Small_Xml_Error("EditionDate part is no whole number");
    return value;
}

void read_cls_xml_item(const Xml_Element& item, Classification_Items& items, const std::u16string& parent) {
    const std::u16string id = item.child_text(u"ID");
    items[id] = Classif_Name_Parent{item.child_text(u"Name"), parent};
    if (const Xml_Element* children = item.child(u"Children"))
        for (const auto& c : children->children)
            read_cls_xml_item(*c, items, id);
}

Xml_Element* first_child(Xml_Element& e, std::u16string_view key) {
    for (const auto& c : e.children)
        if (c->name == key) return c.get();
    return nullptr;
}

// As read_cls_xml_item, the name moved out of the document and the item's element freed once its
// sub-items are taken: the document and the items it gives are never both held whole (a file at
// the 64 MiB bound held some 280 MB of document beside 140 MB of items).
void take_cls_xml_item(std::unique_ptr<Xml_Element>& item, Classification_Items& items,
                       const std::u16string& parent) {
    const std::u16string id = item->child_text(u"ID");
    Xml_Element* name = first_child(*item, u"Name");
    items[id] = Classif_Name_Parent{name != nullptr ? std::move(name->text) : std::u16string(), parent};
    if (Xml_Element* children = first_child(*item, u"Children"))
        for (auto& c : children->children)
            take_cls_xml_item(c, items, id);
    item.reset();
}

} // namespace

std::string safe_classification_file_name(std::u16string_view caption) {
    std::u16string name;
    for (char16_t c : caption) {
        if (unsafe_in_file_name(c)) c = u'_';
        if (c == u'.' && !name.empty() && name.back() == u'.') continue;
        if ((c == u'.' || c == u' ') && name.empty()) continue;
        name.push_back(c);
    }
    while (!name.empty() && (name.back() == u' ' || name.back() == u'.'))
        name.pop_back();
    std::string utf8 = detail::utf16_to_utf8(name);
    if (utf8.size() > file_name_max_bytes) {
        std::size_t cut = file_name_max_bytes;
        while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80)
            --cut;
        utf8.resize(cut);
    }
    return utf8;
}

std::string classification_file_base(const Ifc_Classification& classification) {
    const std::string name =
        safe_classification_file_name(classification.caption != nullptr ? classification.caption : u"");
    if (name.empty()) return {};
    return (std::filesystem::path(classification_folder()) / name).string();
}

bool write_cls_def(const Ifc_Classification& classification) {
    const std::string base = classification_file_base(classification);
    if (base.empty()) return false;
    const CLASSIF_ROOT_ATTR& d = classification.level_definition;
    Xml_Element root;
    root.name = u"classif_tree_type";
    root.attributes.emplace_back(u"type", detail::utf8_to_utf16(std::to_string(d.type)));
    // No delimiter is written as an empty attribute, which reads back as none.
    root.attributes.emplace_back(u"delimiter",
                                 d.delimiter != 0 ? std::u16string(1, d.delimiter) : std::u16string());
    for (const auto& [start, length] : d.attributes) {
        auto level = std::make_unique<Xml_Element>();
        level->name = u"attr";
        level->attributes.emplace_back(u"start", detail::utf8_to_utf16(std::to_string(start)));
        level->attributes.emplace_back(u"len", detail::utf8_to_utf16(std::to_string(length)));
        root.children.push_back(std::move(level));
    }
    const std::string bytes = detail::write_xml_utf16(root);
    const std::filesystem::path target = base + ".cls_def";
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    // A new file of its own beside the target (a fixed name there could be a link to another file,
    // which the write would go through), renamed over it when whole.
    return replace_file_contents(UnicodeString::from_utf8(target.string()), bytes);
}

bool read_cls_def(const std::string& path, CLASSIF_ROOT_ATTR& definition) {
    std::unique_ptr<Xml_Element> root;
    try {
        root = detail::load_xml_file(path);
    } catch (const detail::Small_Xml_Error&) {
        return false;
    }
    if (root->name != u"classif_tree_type") return false;
    if (!byte_attribute(*root, u"type", definition.type)) return false;
    if (const std::u16string* d = root->attribute(u"delimiter"); d != nullptr && !d->empty())
        definition.delimiter = (*d)[0];
    definition.attributes.clear();
    for (const auto& level : root->children) {
        uint8_t start = 0, length = 0;
        if (!byte_attribute(*level, u"start", start) || !byte_attribute(*level, u"len", length)) return false;
        definition.attributes.emplace_back(start, length);
    }
    return true;
}

void read_classification_definitions(Ifc_Classification& classification) {
    const std::string base = classification_file_base(classification);
    if (base.empty()) return;
    std::error_code error;
    if (std::filesystem::exists(base + ".cls_def", error)) {
        std::unique_ptr<Xml_Element> root;
        try {
            root = detail::load_xml_file(base + ".cls_def");
        } catch (const detail::Small_Xml_Error&) {
            return;
        }
        // A document of another root leaves the definition as it was and the items are still read.
        if (root->name == u"classif_tree_type" &&
            !read_cls_def(base + ".cls_def", classification.level_definition))
            return;
    }
    if (std::filesystem::exists(base + ".cls_xml", error))
        read_cls_xml(base + ".cls_xml", classification.definition_items);
}

std::u16string cls_xml_system_caption(const Xml_Element& system) {
    const Xml_Element* date = system.child(u"EditionDate");
    if (date == nullptr) throw detail::Small_Xml_Error("System without EditionDate");
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date_part(*date, u"Year"), date_part(*date, u"Month"),
                  date_part(*date, u"Day"));
    return system.child_text(u"Name") + u" - " + system.child_text(u"EditionVersion") + u" - " +
           detail::utf8_to_utf16(text);
}

const Xml_Element* cls_xml_system(const Xml_Element& root) {
    // The document's root is "BuildingInformation" itself, or holds it.
    const Xml_Element* info =
        root.name == u"BuildingInformation" ? &root : root.child(u"BuildingInformation");
    const Xml_Element* classification = info != nullptr ? info->child(u"Classification") : nullptr;
    return classification != nullptr ? classification->child(u"System") : nullptr;
}

void read_cls_xml_items(const Xml_Element& system, Classification_Items& items) {
    items.clear();
    if (const Xml_Element* list = system.child(u"Items"))
        for (const auto& item : list->children)
            read_cls_xml_item(*item, items, std::u16string());
}

bool read_cls_xml(const std::string& path, Classification_Items& items) {
    try {
        const std::unique_ptr<Xml_Element> root = detail::load_xml_file(path);
        // The document is this function's own: its items are taken out of it.
        Xml_Element* system = const_cast<Xml_Element*>(cls_xml_system(*root));
        if (system == nullptr) return false;
        cls_xml_system_caption(*system);
        items.clear();
        if (Xml_Element* list = first_child(*system, u"Items"))
            for (auto& item : list->children)
                take_cls_xml_item(item, items, std::u16string());
        return true;
    } catch (const detail::Small_Xml_Error&) {
        items.clear();
        return false;
    }
}
