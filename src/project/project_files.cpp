/*
 * Does the bookkeeping on a model's file records around loading and saving: naming, hiding,
 * ordering, dating and linking them. The records form a tree with files at the top and their
 * revisions as children; walks by next() meet both in pre-order, walks by next_sibling() stay on
 * one level. That pre-order is also the index by which a cache read finds records again, so
 * records must be in their final order before relink_files_after_cache_read runs. Times are kept
 * as seconds in local-time conversions to and from packed DOS values, with 0 standing for no time.
 */
#include "project/project_files.h"

#include "model/product/ifc_product.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_tree_node.h"
#include "platform/replaced_files.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"

#include "step/generated/ifc_entity_types.h"

#include <algorithm>
#include <ctime>
#include <cwctype>
#include <set>

namespace {

// Folds one UTF-16 unit at a time by the C locale's rules. The project reader folds entry names
// the same way when it refuses two records naming one entry, so the two must stay alike.
std::u16string lower_case(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out)
        c = static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
    return out;
}

// The name without folder and extension.
std::u16string base_name(const UnicodeString& display_name) {
    std::u16string name = display_name_of_path(display_name).str();
    const auto dot = name.find_last_of(u'.');
    // Only the last extension goes: "a.b.ifc" gives "a.b". A dot in first place is kept, since
    // cutting there would leave nothing.
    if (dot != std::u16string::npos && dot > 0) name.resize(dot);
    return name;
}

// The cast is unchecked: it relies on every node of an Ifc_File_Tree being an Ifc_File_Node.
Ifc_File_Node* record_of(Smp_Node* n) {
    return static_cast<Ifc_File_Node*>(n);
}

} // namespace

UnicodeString display_name_of_path(const UnicodeString& path) {
    std::u16string name = path.str();
    const auto slash = name.find_last_of(u"/\\");
    if (slash != std::u16string::npos) name.erase(0, slash + 1);
    // Runs after the folder is cut: "/p/x.tsf|Wall.ifc" becomes "x.tsf|Wall.ifc", then "Wall.ifc".
    const auto bar = name.find(u'|');
    if (bar != std::u16string::npos) name.erase(0, bar + 1);
    return UnicodeString(name);
}

Ifc_File_Node* new_file_record(const UnicodeString& path) {
    return new Ifc_File_Node(path, display_name_of_path(path));
}

void make_unique_entry_names(Ifc_File_Tree& files) {
    std::set<std::u16string> used;
    for (Smp_Node* n = files.first(); n != nullptr; n = n->next()) {
        Ifc_File_Node* file = record_of(n);
        // A record made of its path alone (a revision the window added) is named after its file;
        // a name of nothing would give the entry ".ifc", which no reader takes for the model.
        std::u16string kept = base_name(file->display_name);
        if (kept.empty()) kept = base_name(display_name_of_path(file->file.path));
        if (kept.empty()) kept = u"model";
        const std::u16string base = lower_case(kept);
        std::u16string candidate = base;
        std::u16string shown = kept;
        // "Wall.ifc", "WALL.ifc" and "wall.ifc" become "Wall.ifc", "wall 1.ifc" and "wall 2.ifc":
        // the first keeps its case, a numbered one takes the lower-case form.
        for (int k = 1; used.count(candidate) != 0; ++k) {
            candidate = base + u" " + UnicodeString::from_int(k).str();
            shown = candidate;
        }
        file->display_name = UnicodeString(shown + u".ifc");
        used.insert(candidate);
    }
}

void set_path_of_visible_files(Ifc_File_Tree& files, const UnicodeString& path) {
    for (Smp_Node* n = files.first(); n != nullptr; n = n->next())
        if (record_of(n)->visible) record_of(n)->file.path = path;
}

void delete_hidden_files(Ifc_File_Tree& files) {
    for (Smp_Node* n = files.first(); n != nullptr;) {
        // Taken before the delete, which frees the node holding the link.
        Smp_Node* next = n->next_sibling();
        if (!record_of(n)->visible) delete n;
        n = next;
    }
    files.renumber();
}

bool has_hidden_file(const Ifc_File_Tree& files) {
    for (Smp_Node* n = files.first(); n != nullptr; n = n->next())
        if (!record_of(n)->visible) return true;
    return false;
}

Ifc_Tree_Node* model_root_of_visible_parent(const Ifc_File_Node& file) {
    // The nearest visible sibling decides, even when its own root is null.
    for (Smp_Node* n = file.prev_sibling(); n != nullptr; n = n->prev_sibling())
        if (record_of(n)->visible) return record_of(n)->root;
    return nullptr;
}

bool is_in_model(const Ifc_File_Node& file) {
    // A root can exist without being linked into a tree, so both are tested.
    return file.root != nullptr && file.root->tree() != nullptr;
}

std::vector<Ifc_File_Node*> records_in_order(const Ifc_File_Tree& files) {
    std::vector<Ifc_File_Node*> out;
    for (Smp_Node* n = files.first(); n != nullptr; n = n->next())
        out.push_back(record_of(n));
    return out;
}

int32_t max_revision_count(const Ifc_File_Tree& files) {
    int32_t most = 0;
    for (Smp_Node* f = files.first(); f != nullptr; f = f->next_sibling())
        if (f->first_child() != nullptr) most = std::max<int32_t>(most, f->child_count() + 1);
    return most;
}

uint32_t dos_time_of_seconds(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr) return 0;
    const int year = local.tm_year + 1900;
    // The year has seven bits counted from 1980, hence 2107 as the last.
    if (year < 1980 || year > 2107) return 0;
    const uint32_t date =
        static_cast<uint32_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    const uint32_t time =
        static_cast<uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    // 2024-05-17 13:45:31 packs to 0x58B16DAF, its seconds halved to 15 and so read back as 30.
    // With the date on top, a later local time never compares lower as a plain number.
    return (date << 16) | time;
}

int64_t seconds_of_dos_time(uint32_t dos) {
    if (dos == 0) return 0;
    std::tm local{};
    local.tm_year = static_cast<int>((dos >> 25) & 0x7F) + 80;
    local.tm_mon = static_cast<int>((dos >> 21) & 0x0F) - 1;
    local.tm_mday = static_cast<int>((dos >> 16) & 0x1F);
    local.tm_hour = static_cast<int>((dos >> 11) & 0x1F);
    local.tm_min = static_cast<int>((dos >> 5) & 0x3F);
    local.tm_sec = static_cast<int>(dos & 0x1F) * 2;
    // Lets mktime work out whether daylight saving applied on that date.
    local.tm_isdst = -1;
    // mktime would roll a month or day of 0 into the previous one instead of failing, so these are
    // refused first.
    if (local.tm_mon < 0 || local.tm_mon > 11 || local.tm_mday == 0) return 0;
    const std::time_t t = std::mktime(&local);
    return t == static_cast<std::time_t>(-1) ? 0 : static_cast<int64_t>(t);
}

uint32_t dos_time_of_file(const UnicodeString& path) {
    int64_t seconds = 0;
    return file_modification_time(path, seconds) ? dos_time_of_seconds(seconds) : 0;
}

void relink_files_after_cache_read(Ifc_Tree& model, int sub_version, const Cache_Read_Links& links) {
    const std::vector<Ifc_File_Node*> records = records_in_order(model.files);
    const auto record_at = [&records](int64_t i) -> Ifc_File_Node* {
        return i >= 0 && i < static_cast<int64_t>(records.size()) ? records[static_cast<std::size_t>(i)]
                                                                  : nullptr;
    };
    int32_t next = -1;
    for (Ifc_Tree_Node* node : links.project_nodes) {
        auto* project = static_cast<Ifc_Project*>(node->entity);
        // Older caches are matched by position: next starts at -1, so the first project node takes
        // record 0, and it advances even when no record is found.
        const int32_t index = sub_version < 3 ? ++next : project->file_sequence;
        Ifc_File_Node* record = record_at(index);
        if (record == nullptr) continue;
        record->root = node;
        record->link_project();
        // The classifications of the project's id range, in rising order. The first file's project
        // keeps no end of its range: it ends where the next file's begins.
        int32_t last = project->last_id > 0 ? project->last_id : max_entity_id;
        // Narrows to the smallest later start, whatever the order of the nodes: with first_id 1
        // and others starting at 901 and 501, last becomes 900, then 500.
        if (project->last_id <= 0)
            for (Ifc_Tree_Node* other : links.project_nodes)
                if (const auto* later = static_cast<const Ifc_Project*>(other->entity);
                    later != project && later->first_id > project->first_id && later->first_id <= last)
                    last = later->first_id - 1;
        // Both searches need the ids in rising order. The lower limit of 1 keeps a negative
        // first_id from turning into a huge unsigned value.
        const auto from = std::lower_bound(links.classifications.begin(), links.classifications.end(),
                                           static_cast<uint32_t>(std::max<int32_t>(project->first_id, 1)));
        const auto to = std::upper_bound(from, links.classifications.end(), static_cast<uint32_t>(last));
        project->collect_classifications(model.entities, std::vector<uint32_t>(from, to));
    }
    for (Ifc_Product* product : links.products)
        product->owning_file = record_at(product->owning_file_index);
}
