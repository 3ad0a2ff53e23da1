#include "project/project_reader.h"

#include "core/kv_file.h"
#include "core/message_format.h"
#include "core/text_reason.h"
#include "core/xml_tree.h"
#include "core/zip_file.h"
#include "platform/exception.h"
#include "platform/folders.h"
#include "platform/replaced_files.h"
#include "project/Storage_bim.h"
#include "project/detail/model_relations.h"
#include "project/detail/texts.h"
#include "project/project_container.h"
#include "project/project_files.h"
#include "step/ifc_buffered_file.h"
#include "step/step_reader.h"
#include "trees/ifc_file_tree.h"
#include "trees/spatial_tree_build.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cwctype>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Real projects nest a file's revisions one level deep and splits a few cuts deep.
constexpr int max_split_depth = 64;
// A description or reference entry larger than this is not a project's.
constexpr uint32_t max_description_bytes = 64u << 20;

// The texts reach the XML reader as UTF-8 under the encoding "none", so that they come back
// unchanged instead of through the 8-bit code page of the reader's other users.
constexpr std::string_view reader_declaration = "<?xml version=\"1.0\" encoding=\"none\"?>";

// Takes the file's own declaration off the front of utf8 and returns it.
std::string take_declaration(std::string& utf8) {
    if (utf8.rfind("<?xml", 0) != 0) return {};
    const auto end = utf8.find("?>");
    if (end == std::string::npos) return {};
    std::string taken = utf8.substr(0, end + 2);
    utf8.erase(0, end + 2);
    return taken;
}

// The document the reader is handed, and what of the file it stands for: the reader counts its
// lines and columns in the document, the user reads them in the file.
struct Reader_Document {
    std::string text;
    int taken_lines = 0;   // line feeds of the file's declaration
    int taken_columns = 0; // its characters after the last of them (the reader skips returns)

    // The file's line and column of a position of the reader's.
    std::pair<int, int> own_position(int line, int column) const {
        if (line > 0) return {line + taken_lines, column};
        const int ours = static_cast<int>(reader_declaration.size());
        return {taken_lines, taken_columns + std::max(0, column - ours)};
    }
};

Reader_Document utf8_document(std::u16string_view text) {
    if (!text.empty() && text.front() == u'\xFEFF') text.remove_prefix(1);
    std::string utf8 = UnicodeString(std::u16string(text)).to_utf8();
    const std::string taken = take_declaration(utf8);
    Reader_Document document{std::string(reader_declaration) + utf8};
    for (const char c : taken) {
        if (c == '\n') {
            ++document.taken_lines;
            document.taken_columns = 0;
        } else if (c != '\r') {
            ++document.taken_columns;
        }
    }
    return document;
}

std::string utf8_of_bytes(const std::string& bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string text((bytes.size() - 2) / 2, u'\0');
        std::memcpy(text.data(), bytes.data() + 2, text.size() * 2);
        return utf8_document(text).text;
    }
    std::string utf8 = bytes;
    if (utf8.rfind("\xEF\xBB\xBF", 0) == 0) utf8.erase(0, 3);
    take_declaration(utf8);
    return std::string(reader_declaration) + utf8;
}

bool named(const Xml_Tree_Node* node, const char* name) {
    const char* own = node->name();
    return own != nullptr && std::strcmp(own, name) == 0;
}

const Xml_Tree_Node* child_named(const Xml_Tree_Node* parent, const char* name) {
    if (parent == nullptr) return nullptr;
    for (const Xml_Tree_Node* c = parent->first_child_element(); c != nullptr; c = c->next_element())
        if (named(c, name)) return c;
    return nullptr;
}

// "%lf" without the locale: the description is written with a point whatever the user's locale.
bool parse_double(const char* text, double& out) {
    if (text == nullptr) return false;
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r')
        ++text;
    if (*text == '+') ++text;
    const char* end = text + std::strlen(text);
    return std::from_chars(text, end, out).ec == std::errc();
}

double number_or_zero(const char* text) {
    double v = 0;
    return parse_double(text, v) ? v : 0;
}

bool parse_int(const char* text, long long& out) {
    if (text == nullptr) return false;
    const char* end = text + std::strlen(text);
    return std::from_chars(text, end, out).ec == std::errc();
}

// A vector is read only when all three attributes are numbers; otherwise the target keeps its value.
void read_vector(const Xml_Tree_Node* element, OpenGL::Vector3d& target) {
    if (element == nullptr) return;
    double x = 0, y = 0, z = 0;
    if (parse_double(element->attribute("x"), x) && parse_double(element->attribute("y"), y) &&
        parse_double(element->attribute("z"), z))
        target = {x, y, z};
}

// A refusal the window shows, in the user's language: the text of key (fallback while the table
// lacks it) with args filled in.
UnicodeString refusal_text(const char* key, const char16_t* fallback, const Message_Args& args = {}) {
    return format_message(detail::text_or(key, fallback), args);
}

// "Invalid file "ts_tree.xml": " and why.
Exception invalid_tree(const UnicodeString& why) {
    return Exception(
        refusal_text("txt_project_tree_invalid_because", u"Invalid file \"ts_tree.xml\": %s", {why}));
}

UnicodeString text_of(const char* utf8) {
    return utf8 == nullptr ? UnicodeString() : UnicodeString::from_utf8(utf8);
}

Ifc_File_Node* read_file_element(const Xml_Tree_Node* element, const UnicodeString& container) {
    const char* filename = element->attribute("filename");
    if (filename == nullptr || *filename == '\0')
        throw invalid_tree(
            refusal_text("txt_project_tree_file_without_name", u"a file without \"filename\""));
    const UnicodeString name = text_of(filename);
    if (name.str().find_first_of(u"/\\") != std::u16string::npos)
        throw invalid_tree(refusal_text("txt_project_tree_name_with_folder", u"a file name with a folder"));
    auto file = std::make_unique<Ifc_File_Node>(container, name);
    file->file.container_entry = name;
    long long value = 0;
    if (parse_int(element->attribute("revision"), value)) file->revision_number = static_cast<int32_t>(value);
    file->original_path = text_of(element->attribute("org_filename"));
    if (parse_int(element->attribute("file_time"), value))
        file->file_time = seconds_of_dos_time(static_cast<uint32_t>(static_cast<int32_t>(value)));
    if (parse_int(element->attribute("visible"), value)) file->visible = value != 0 ? 1 : 0;
    if (const Xml_Tree_Node* placement = child_named(element, "placement")) {
        if (const Xml_Tree_Node* axes = child_named(placement, "axes")) {
            read_vector(child_named(axes, "axis.x"), file->axes[0]);
            read_vector(child_named(axes, "axis.y"), file->axes[1]);
            read_vector(child_named(axes, "axis.z"), file->axes[2]);
        }
        read_vector(child_named(placement, "position"), file->position_mm);
    }
    if (const Xml_Tree_Node* user = child_named(element, "name"))
        file->user_name = text_of(user->text().c_str());
    if (const Xml_Tree_Node* rotations = child_named(element, "rotations"))
        for (const Xml_Tree_Node* r = rotations->first_child_element(); r != nullptr; r = r->next_element()) {
            if (!named(r, "rotation")) continue;
            OpenGL::Vector3d centre{0, 0, 0};
            read_vector(child_named(r, "center"), centre);
            const Xml_Tree_Node* angle = child_named(r, "angle");
            file->turns.push_back(
                {centre.x, centre.y, angle != nullptr ? number_or_zero(angle->text().c_str()) : 0});
        }
    file->rebuild_placement();
    return file.release();
}

// The entry names of the records read so far, without regard to case: a save gives every record
// an entry of its own (make_unique_entry_names), so a second record naming one entry is no
// project of ours, and each would load the model again (thousands of records of one small
// model would ask for thousands of times its memory and time).
class Entries_Named {
public:
    // False when another record named the entry already.
    bool add(const UnicodeString& entry) {
        std::u16string key = entry.str();
        for (char16_t& c : key)
            c = static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
        return names_.insert(std::move(key)).second;
    }

private:
    std::set<std::u16string> names_;
};

// The records read so far: the last top-level one, the last one with the position its
// description gives, and the entries they name.
struct Files_Read {
    Ifc_File_Node* last_file = nullptr;
    Ifc_File_Node* last = nullptr;
    int32_t last_position = 0;
    Entries_Named entries;
    std::uint32_t records = 0;
    std::uint32_t most_records = UINT32_MAX;
};

// Every record names an entry of its own, so a container holds more entries than it has records;
// a description naming more files than that is no project's. A description of a million names
// (58 MB, which deflate keeps in 2.6 MB) took 63 s and 2.4 GB to make its records before any was
// looked for in the archive.
Exception more_records_than_entries(std::uint32_t entries) {
    return Exception(refusal_text("txt_project_more_files_than_entries",
                                  u"the project names more files than the %d entries of its container",
                                  {entries}));
}

void read_file_records(const Xml_Tree_Node* files, const UnicodeString& container, Ifc_File_Tree& pending,
                       Ifc_File_Node* parent, Files_Read& read) {
    for (const Xml_Tree_Node* f = files->first_child_element(); f != nullptr; f = f->next_element()) {
        if (!named(f, "file")) continue;
        if (++read.records > read.most_records) throw more_records_than_entries(read.most_records);
        Ifc_File_Node* file = read_file_element(f, container);
        read.last = file;
        read.last_position = file->revision_number;
        pending.append(file, parent, parent == nullptr ? read.last_file : nullptr);
        if (parent == nullptr) read.last_file = file;
        if (!read.entries.add(file->file.container_entry))
            throw invalid_tree(refusal_text("txt_project_tree_entry_named_twice",
                                            u"the entry \"%s\" is named by more than one file",
                                            {file->file.container_entry}));
        if (const Xml_Tree_Node* revisions = child_named(f, "files")) {
            // Revisions of revisions do not exist: deeper records are refused, not nested.
            if (parent != nullptr && revisions->first_child_element() != nullptr)
                throw invalid_tree(
                    refusal_text("txt_project_tree_nested_revisions", u"revisions nested in a revision"));
            read_file_records(revisions, container, pending, file, read);
        }
    }
}

// The records are numbered once all are in, which gives what numbering each on its way in gave:
// the last one read keeps the position its description gives (the stored position is what the
// description says), every other its place.
void read_files(const Xml_Tree_Node* files, const UnicodeString& container, Ifc_File_Tree& pending,
                std::uint32_t most_records) {
    Files_Read read;
    read.most_records = most_records;
    const auto number = [&] {
        pending.renumber();
        if (read.last != nullptr) read.last->revision_number = read.last_position;
    };
    try {
        read_file_records(files, container, pending, nullptr, read);
    } catch (...) {
        number();
        throw;
    }
    number();
}

// centre: the project centre the description names; null when it names none.
void read_split_product(const Xml_Tree_Node* element, Splitted_Product& product, int depth,
                        const OpenGL::Vector3d* centre) {
    if (depth > max_split_depth)
        throw invalid_tree(
            refusal_text("txt_project_tree_split_too_deep", u"split products nested too deep"));
    product.global_id = text_of(element->attribute("id"));
    // Kept only when every plane has its distance as cut (a project of an older version has none).
    bool centred = centre != nullptr;
    if (const Xml_Tree_Node* planes = child_named(element, "cuttingPlanes"))
        for (const Xml_Tree_Node* p = planes->first_child_element(); p != nullptr; p = p->next_element()) {
            if (!named(p, "plane")) continue;
            OpenGL::Vector3d normal{0, 0, 0};
            read_vector(child_named(p, "normal"), normal);
            if (normal.x == 0 && normal.y == 0 && normal.z == 0) continue; // no plane without a normal
            const Xml_Tree_Node* d = child_named(p, "d");
            product.planes.push_back(
                OpenGL::Plane(OpenGL::Vector3f(static_cast<float>(normal.x), static_cast<float>(normal.y),
                                               static_cast<float>(normal.z)),
                              d != nullptr ? number_or_zero(d->text().c_str()) : 0));
            const Xml_Tree_Node* centred_d = child_named(p, "dAtProjectCenter");
            centred = centred && centred_d != nullptr;
            if (centred) product.centred_d.push_back(number_or_zero(centred_d->text().c_str()));
        }
    if (centred)
        product.centre = *centre;
    else
        product.centred_d.clear();
    for (const Xml_Tree_Node* c = element->first_child_element(); c != nullptr; c = c->next_element())
        if (named(c, "product")) {
            product.parts.emplace_back();
            read_split_product(c, product.parts.back(), depth + 1, centre);
        }
}

// What a model cache may claim of memory when it has to be inflated: a cache holds the entities
// of its models' text and their meshes, some times the text's bytes (1.7 to 2.3 for the shared
// samples), never this many.
constexpr std::uint64_t cache_bytes_per_model_byte = 64;
constexpr std::uint64_t cache_spare_bytes = 16u << 20;
// Nor more than this many times its own stored bytes: a cache deflates some six times (the furniture
// export's 40.6 MB to 6.4). The models' sizes are the archive's word too, which a model of zeros
// raises a thousand times its bytes. A cache refused costs the models' reading, nothing else.
constexpr std::uint64_t cache_bytes_per_stored_byte = 64;

// The cache entry into a file of the file layer: where it lies when it is stored as it is (as
// this program writes it), else inflated into memory, but only once its header is a model
// cache's and its size one its models can give. False (refusal saying why when there is a
// reason to tell) when it cannot be used.
bool open_cache_entry(Zip_File& zip, Project_Open_Result& result, std::uint64_t model_bytes) {
    int& state = result.cache_state;
    UnicodeString& refusal = result.cache_refusal;
    // A cache is smaller than 4 GiB (its offsets are 32-bit).
    if (zip.entry_size() > std::numeric_limits<std::uint32_t>::max()) {
        refusal = refusal_text("txt_cache_entry_unreadable", u"the entry \"ts_cache.bin\" cannot be read");
        return false;
    }
    const auto size = static_cast<uint32_t>(zip.entry_size());
    std::uint32_t crc = 0;
    if (std::uint64_t offset = 0; size >= kv_header_size && zip.stored_entry_offset(offset, &crc)) {
        const int mapped = kvfh_open_mapped(zip.path(), offset, size);
        if (mapped >= 0) {
            state = mapped;
            result.cache_checksum = crc;
            return true;
        }
    }
    if (size < kv_header_size || !zip.entry_size_possible()) {
        refusal = refusal_text("txt_cache_entry_unreadable", u"the entry \"ts_cache.bin\" cannot be read");
        return false;
    }
    if (size > model_bytes * cache_bytes_per_model_byte + cache_spare_bytes) {
        refusal = refusal_text(
            "txt_cache_entry_beyond_models",
            u"the entry \"ts_cache.bin\" claims %d bytes, more than its models of %d bytes can give",
            {size, model_bytes});
        return false;
    }
    if (size > zip.entry_compressed_size() * cache_bytes_per_stored_byte + cache_spare_bytes) {
        refusal = refusal_text(
            "txt_cache_entry_beyond_stored",
            u"the entry \"ts_cache.bin\" claims %d bytes, more than its %d stored bytes give of a cache",
            {size, zip.entry_compressed_size()});
        return false;
    }
    // The header first: nothing more is inflated for an entry that is no model cache.
    Kv_File_Header header;
    if (zip.read(header.bytes, kv_header_size) != kv_header_size || header.bytes[0] != 'K' ||
        header.bytes[1] != 'V' || header.kind() != kv_kind_model_cache) {
        refusal = refusal_text("txt_cache_entry_no_cache", u"the entry \"ts_cache.bin\" is no model cache");
        return false;
    }
    const int handle = create_cache_entry_file();
    if (handle < 0) return false;
    try {
        uint8_t* image = kvfh_set_size(handle, size) < 0 ? nullptr : kvfh_data_at(handle, 0);
        if (image == nullptr) throw Exception("cache");
        std::memcpy(image, header.bytes, kv_header_size);
        std::size_t done = kv_header_size;
        while (done < size) {
            const std::size_t n = zip.read(image + done, size - done);
            if (n == 0) break;
            done += n;
        }
        char extra = 0;
        if (done != size || zip.read(&extra, 1) != 0 || !zip.close_entry()) throw Exception("cache");
    } catch (const std::exception&) {
        kvfh_close(handle);
        refusal =
            refusal_text("txt_cache_entry_unreadable_because",
                         u"the entry \"ts_cache.bin\" cannot be read: %s", {zip.error_reason().shown_text()});
        return false;
    }
    state = handle;
    return true;
}

// The bytes of the container's model entries (the records that name one).
std::uint64_t model_entry_bytes(Zip_File& zip, const Ifc_File_Tree& pending) {
    std::uint64_t bytes = 0;
    for (const Ifc_File_Node* file : records_in_order(pending))
        if (!file->file.container_entry.is_empty() && zip.find_entry(file->file.container_entry))
            bytes += zip.entry_size();
    return bytes;
}

// A model opened from the cache never reads its entry, so a damaged one went unseen until the
// cache could no longer be used. Each entry this program deflated is summed as it is stored and
// compared with the checksum its writer kept beside it (Zip_File::stored_bytes_match_their_sum:
// some 1.5 ms for the railway sample's 3.9 MB); any other, or one whose sum differs, is read through
// (inflated, not kept) and its checksum compared: some 2 ms a megabyte of model text, which was
// half of AC11's open and of the railway's. One that fails is named as reading it for its model
// names it. Encrypted entries and unknown compressions are no damage: reading them fails for
// reasons of their own.
void note_damaged_model_entries(Zip_File& zip, const Ifc_File_Tree& pending, Project_Open_Result& result) {
    for (const Ifc_File_Node* file : records_in_order(pending)) {
        const UnicodeString& entry = file->file.container_entry;
        if (entry.is_empty() || !zip.find_entry(entry) || zip.entry_encrypted() ||
            !zip.entry_compression_supported() || zip.stored_bytes_match_their_sum() || zip.verify_entry())
            continue;
        if (!result.damaged_entries.is_empty()) result.damaged_entries += u"\n";
        result.damaged_entries += entry + u": " + Text_Reason(zip_reason_damaged).shown_text();
    }
}

// A relations dump lists, a line a relation, its name and a hash of up to 20 digits for the
// relating object and each related one: at most some 21 bytes for each reference of at least
// two ("#1,") in the model's text. What a model's text cannot give is no dump of it.
constexpr std::uint64_t relations_dump_bytes_per_model_byte = 16;
constexpr std::uint64_t relations_dump_spare_bytes = 64 * 1024;
// Nor more than this many times its own stored bytes. The model's size is the archive's word,
// which a model of zeros raises a thousand times its bytes; a dump's hashes are some 20 digits
// each and deflate two to five times (the samples' dumps 1.8 to 4.5), never this many.
constexpr std::uint64_t relations_dump_bytes_per_stored_byte = 64;
// A dump that packs as a real one does, claiming no more than this many times its stored bytes
// and the spare bytes above, costs the disk no more than the container's own bytes give: it is
// checked line by line as it is extracted (its form and its entries). One that packs better (lines
// repeated, as only a crafted dump holds) is measured against its model's relations first, which
// means reading the model's whole text: 12 to 38 ms of every project open of the samples and the
// generated models when every dump was (their dumps of 2.7 to 100 KB).
constexpr std::uint64_t relations_dump_plain_ratio = 5;
// What a dump's data holds is checked as it is extracted, before each piece is written: lines of a
// relation's name and the hashes of its objects ("Name;h;h...", each hash the decimal digits of a
// 64-bit number), nothing else. Its entries (the hashes) are those of the objects' GlobalIds,
// nearly all different, and deflate keeps a number it has not seen in some eight bytes: the
// samples' dumps keep 6.2 to 16 stored bytes an entry (SampleHouse4 6.2, houten kozijnen 8.0, AC11
// 9.3, the railway 10.1: 103,869 bytes for 10,300 entries). A dump of more entries than two stored
// bytes each give, a few thousand spare, is refused: a dump of one line repeated packs a thousand
// times and reached the bound above, 64 times its stored bytes written.
constexpr std::uint64_t relations_dump_stored_bytes_per_entry = 2;
constexpr std::uint64_t relations_dump_spare_entries = 4096;
// The longest names a dump's lines begin with are some 34 bytes (IfcRelReferencedInSpatialStructure).
constexpr std::size_t relations_name_most_bytes = 40;
constexpr std::size_t relations_hash_most_digits = 20;

// The inflated size a zipped model's archive may claim, as the model's load allows it: its stored
// bytes this many times, and some (an archive is of compressed data, which deflate hardly shrinks).
constexpr std::uint64_t inner_archive_largest_ratio = 16;
constexpr std::uint64_t inner_archive_spare_bytes = 1 << 20;

// The current entry's text counted as it is inflated.
void count_entry_relations(Zip_File& zip, detail::Relation_Counter& counter) {
    std::vector<char> buffer(64 * 1024);
    for (std::size_t n = 0; (n = zip.read(buffer.data(), buffer.size())) > 0;)
        counter(std::string_view(buffer.data(), n));
    zip.close_entry();
}

// The relations of the model of the entry, counted over its text as it is inflated (as its load
// will inflate it). A zipped model's text lies inside an archive of its own: the archive is copied
// into a file beside the dump (as the load copies it), its model entry counted, and the file
// removed; an archive claiming more than a load takes, or that cannot be read, gives none.
detail::Model_Relations model_relations(Zip_File& zip, const UnicodeString& entry,
                                        const UnicodeString& dump) {
    detail::Relation_Counter counter;
    if (!zip.find_entry(entry)) return {};
    if (upper_extension(entry) != UnicodeString(u".IFCZIP")) {
        count_entry_relations(zip, counter);
        return counter.kinds();
    }
    if (!zip.entry_size_possible() ||
        zip.entry_size() >
            zip.entry_compressed_size() * inner_archive_largest_ratio + inner_archive_spare_bytes)
        return {};
    const UnicodeString copy = make_temp_file_beside(dump);
    if (copy.is_empty()) return {};
    if (zip.extract(copy, zip.entry_size())) {
        Zip_File inner(copy);
        if (inner.is_open() && choose_zipped_model_entry(inner) == Zipped_Model_Entry::chosen)
            count_entry_relations(inner, counter);
    }
    remove_file(copy);
    return counter.kinds();
}

// The most bytes a dump of those relations takes: a line of each record, its name and line end,
// and a hash of each reference.
std::uint64_t relations_dump_most_bytes(const detail::Model_Relations& relations) {
    std::uint64_t bytes = 0;
    for (const auto& [name, kind] : relations)
        bytes += kind.records * (name.size() + 2) + kind.references * (relations_hash_most_digits + 1);
    return bytes;
}

// Sees a dump's data piece by piece; false at the first byte no dump holds, at the entry past
// most_entries, at a line past the model's records of its relation's type or at an entry past
// their references, refusal() then saying which.
class Relations_Dump_Check {
public:
    // relations: the model's, to which every line must belong; null when the dump's lines are
    // checked for their form and entries only.
    Relations_Dump_Check(std::uint64_t most_entries, const detail::Model_Relations* relations)
        : most_entries_(most_entries), matched_(relations != nullptr) {
        if (relations != nullptr) left_ = *relations;
    }
    bool operator()(std::string_view piece) {
        for (const char c : piece) {
            if (!take(c)) return false;
            ++offset_;
        }
        return true;
    }
    std::uint64_t entries() const { return entries_; }
    const UnicodeString& refusal() const { return refusal_; }

private:
    bool refuse(const char* key, const char16_t* fallback, const Message_Args& args) {
        refusal_ = refusal_text(key, fallback, args);
        return false;
    }
    bool refuse_byte() {
        return refuse("txt_relations_dump_bad_byte", u"holds a byte no relations dump holds at byte %d",
                      {offset_});
    }
    // At the ';' after a line's name: one record of that type of the model taken.
    bool take_line() {
        if (!matched_) return true;
        std::string upper = name_;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        const auto kind = left_.find(upper);
        if (kind == left_.end() || kind->second.records == 0)
            return refuse("txt_relations_dump_too_many_lines",
                          u"names %s on more lines than its model has such relations, at byte %d",
                          {UnicodeString::from_utf8(name_), offset_});
        --kind->second.records;
        kind_ = &kind->second;
        return true;
    }
    bool take_entry() {
        if (++entries_ > most_entries_)
            return refuse("txt_relations_dump_too_many_entries",
                          u"holds more than the %d entries its stored bytes give", {most_entries_});
        if (kind_ == nullptr) return true;
        if (kind_->references == 0)
            return refuse("txt_relations_dump_too_many_objects",
                          u"lists more objects of %s than its model's such relations name, at byte %d",
                          {UnicodeString::from_utf8(name_), offset_});
        --kind_->references;
        return true;
    }
    bool take(char c) {
        // Dumps written on Windows end their lines in CR LF. No line is empty: each names a
        // relation and at least its relating object, so every line takes an entry of the bound.
        if (after_cr_) {
            after_cr_ = false;
            return c == '\n' || refuse_byte();
        }
        if (c == '\n' || c == '\r') {
            if (!in_hash_ || run_ == 0) return refuse_byte();
            in_hash_ = false;
            run_ = 0;
            after_cr_ = c == '\r';
            name_.clear();
            kind_ = nullptr;
            return true;
        }
        if (c == ';') {
            if (run_ == 0) return refuse_byte();
            const bool first = !in_hash_;
            in_hash_ = true;
            run_ = 0;
            return !first || take_line();
        }
        if (in_hash_) {
            if (c < '0' || c > '9') return refuse_byte();
            if (run_ == 0 && !take_entry()) return false;
            if (++run_ > relations_hash_most_digits)
                return refuse("txt_relations_dump_long_hash",
                              u"holds a hash of more than 20 digits at byte %d", {offset_});
            return true;
        }
        const bool name_char =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!name_char) return refuse_byte();
        if (++run_ > relations_name_most_bytes)
            return refuse("txt_relations_dump_long_name",
                          u"holds a relation name of more than 40 bytes at byte %d", {offset_});
        name_ += c;
        return true;
    }

    const std::uint64_t most_entries_;
    const bool matched_;
    detail::Model_Relations left_;          // what the model's relations leave to lines not yet read
    detail::Relation_Kind* kind_ = nullptr; // of the line being read
    std::string name_;
    std::uint64_t entries_ = 0;
    std::uint64_t offset_ = 0;
    std::size_t run_ = 0; // bytes of the name or hash being read
    bool in_hash_ = false;
    bool after_cr_ = false;
    UnicodeString refusal_;
};

void note_dump_refusal(Project_Open_Result& result, const std::string& name, const UnicodeString& why) {
    std::u16string& text = result.relations_refusals.str();
    if (!text.empty()) text += u'\n';
    text += refusal_text("txt_relations_dump_refused", u"the entry \"%s\" %s",
                         {UnicodeString::from_utf8(name), why})
                .str();
}

// The dumps of the container's own models only, each no larger than its model can give and no
// larger than its own stored bytes give of a dump's entries, and, if it packs better than real
// dumps do (its model's text then counted first), of no more lines of each type of relation than
// the model has records of that type, nor more objects than those records name: a dump of valid
// lines repeated cannot cost more than its model's own relations. A name the container has no model of is not
// written to the disk. A dump refused is left out, saying why in result; the model opens without it.
void extract_relations_dumps(Zip_File& zip, const UnicodeString& folder, const Ifc_File_Tree& pending,
                             Project_Open_Result& result) {
    if (folder.is_empty()) return;
    for (const Ifc_File_Node* file : records_in_order(pending)) {
        const UnicodeString& entry = file->file.container_entry;
        if (entry.is_empty() || !zip.find_entry(entry)) continue;
        const std::uint64_t model_bytes = zip.entry_size();
        const UnicodeString dump = relations_dump_path(folder, entry);
        if (dump.is_empty()) continue;
        const std::string name = display_name_of_path(dump).to_utf8();
        if (!is_relations_entry_name(name) || !zip.find_entry(name.c_str())) continue;
        const std::uint64_t stored = zip.entry_compressed_size();
        const std::uint64_t claimed = zip.entry_size();
        std::uint64_t limit = std::min(model_bytes * relations_dump_bytes_per_model_byte,
                                       stored * relations_dump_bytes_per_stored_byte) +
                              relations_dump_spare_bytes;
        // A dump claiming more is left out before a byte of it reaches the disk; one that cannot be
        // written whole is left out (and removed).
        if (claimed > limit) {
            note_dump_refusal(
                result, name,
                refusal_text("txt_relations_dump_beyond_stored",
                             u"claims %d bytes, more than its %d stored bytes and its model of %d "
                             u"bytes give of a relations dump",
                             {claimed, stored, model_bytes}));
            continue;
        }
        std::optional<detail::Model_Relations> relations;
        if (claimed > stored * relations_dump_plain_ratio + relations_dump_spare_bytes) {
            relations = model_relations(zip, entry, dump);
            if (!zip.find_entry(name.c_str())) continue;
            const std::uint64_t relations_limit = relations_dump_most_bytes(*relations);
            if (claimed > relations_limit) {
                note_dump_refusal(
                    result, name,
                    refusal_text("txt_relations_dump_beyond_relations",
                                 u"claims %d bytes, more than the %d bytes the relations of its model give",
                                 {claimed, relations_limit}));
                continue;
            }
            limit = std::min(limit, relations_limit);
        }
        Relations_Dump_Check check(stored / relations_dump_stored_bytes_per_entry +
                                       relations_dump_spare_entries,
                                   relations ? &*relations : nullptr);
        if (!zip.extract(dump, limit, [&check](std::string_view piece) { return check(piece); }) &&
            !check.refusal().is_empty())
            note_dump_refusal(result, name, check.refusal());
    }
}

// A model's recorded outside path is the sender's, a hint only: a file there replaces the
// container's copy when it is an IFC file (a regular one, looked at without waiting on it) newer
// than the copy, and the user says so (or chose that it always does). Only then do the records
// read it, and the cache is out of date; otherwise nothing changes.
void use_newer_outside_files(Ifc_File_Tree& pending, const Project_Open_Options& options, bool& stale) {
    std::vector<Ifc_File_Node*> newer;
    std::u16string paths;
    for (Ifc_File_Node* file : records_in_order(pending)) {
        if (file->original_path.is_empty()) continue;
        const UnicodeString ext = upper_extension(file->original_path);
        if (ext != UnicodeString(u".IFC") && ext != UnicodeString(u".IFCZIP")) continue;
        int64_t seconds = 0;
        if (!regular_file_readable(file->original_path, &seconds)) continue;
        const uint32_t outside = dos_time_of_seconds(seconds);
        if (outside == 0 || outside <= dos_time_of_seconds(file->file_time)) continue;
        newer.push_back(file);
        if (!paths.empty()) paths += u'\n';
        paths += file->original_path.str();
    }
    if (newer.empty()) return;
    if (!options.always_use_newer && !(options.ask_use_newer && options.ask_use_newer(UnicodeString(paths))))
        return;
    for (Ifc_File_Node* file : newer) {
        file->file.path = file->original_path;
        file->file.container_entry = UnicodeString();
    }
    stale = true;
}

void read_project_container(const UnicodeString& path, Ifc_File_Tree& pending, Project_Open_Result& result,
                            const Project_Open_Options& options) {
    Zip_File zip(path);
    // The caller's message names the file; this says what is wrong with it.
    if (!zip.is_open()) {
        if (regular_file_readable(path))
            throw Exception(refusal_text("txt_project_not_zip_archive",
                                         u"the file is not a zip archive, or it was cut short"));
        // A folder, a FIFO or a device of the name says why, as a model's open does.
        const UnicodeString reason = file_open_refusal(path);
        throw Exception(
            reason.is_empty() ? refusal_text("txt_file_cannot_be_read", u"the file cannot be read") : reason);
    }
    // One name, one entry, one local record each: anything else is no container of ours.
    if (!zip.check_entries()) throw Reason_Error(zip.error_reason());
    bool stale = false;
    UnicodeString text;
    if (zip.find_entry("ts_tree.xml")) {
        if (zip.entry_size() > max_description_bytes || !zip.read_text("ts_tree.xml", text))
            throw invalid_tree(
                refusal_text("txt_project_tree_entry_unreadable", u"the entry cannot be read"));
        read_project_tree_xml(text.str(), path, pending, result, zip.entry_count());
        use_newer_outside_files(pending, options, stale);
    } else {
        // The older lists, the first that can be read. Each is read whole, as the description
        // is, and bound as it is: a list of 256 MiB of zeros (256 KB stored) grew the peak by 1.3 GB.
        for (const char* list : {"ts_files.txt", "ts_revisions.txt"}) {
            if (!zip.find_entry(list)) continue;
            if (zip.entry_size() > max_description_bytes)
                throw Exception(
                    refusal_text("txt_project_list_too_large",
                                 u"the entry \"%s\" claims %d bytes, more than a list of files takes",
                                 {UnicodeString::from_utf8(list), zip.entry_size()}));
            if (!zip.read_text(list, text)) continue;
            read_project_file_list(text.str(), path, pending, std::strcmp(list, "ts_revisions.txt") == 0,
                                   zip.entry_count());
            break;
        }
    }
    if (stale)
        result.cache_state = project_cache_stale;
    else if (options.use_geometry_cache) {
        const std::uint64_t model_bytes = model_entry_bytes(zip, pending);
        if (zip.find_entry("ts_cache.bin") && !open_cache_entry(zip, result, model_bytes))
            result.cache_state = project_cache_none;
        if (result.cache_state >= 0) note_damaged_model_entries(zip, pending, result);
    }
    extract_relations_dumps(zip, options.relations_folder, pending, result);
}

} // namespace

int project_file_kind(const UnicodeString& path) {
    const UnicodeString ext = upper_extension(path);
    if (ext == UnicodeString(u".IFC")) return project_kind_ifc;
    if (ext == UnicodeString(u".IFCZIP")) return project_kind_ifczip;
    if (ext == UnicodeString(u".TSF")) return project_kind_tsf;
    if (ext == UnicodeString(u".TBP")) return project_kind_tbp;
    return project_kind_unknown;
}

void read_project_tree_xml(std::u16string_view text, const UnicodeString& container, Ifc_File_Tree& pending,
                           Project_Open_Result& result, std::uint32_t most_files) {
    Xml_Tree document;
    const Reader_Document utf8 = utf8_document(text);
    try {
        document.parse(utf8.text.data(), utf8.text.size());
    } catch (const Xml_Exception& e) {
        // The reason names the file's own line and column, not those behind our declaration.
        const auto [line, column] = utf8.own_position(e.line(), e.column());
        throw invalid_tree(e.at(line, column).reason().shown_text());
    }
    const Xml_Tree_Node* root = document.root();
    if (root == nullptr || !named(root, "root"))
        throw Exception(refusal_text("txt_project_tree_invalid", u"Invalid file \"ts_tree.xml\""));
    if (const Xml_Tree_Node* config = child_named(root, "config")) {
        if (const Xml_Tree_Node* centre = child_named(config, "projectCenter")) {
            read_vector(centre, result.project_centre);
            result.has_project_centre = true;
        }
        if (const Xml_Tree_Node* system = child_named(config, "coordinateSystem")) {
            result.has_coordinate_system = true;
            read_vector(child_named(system, "position"), result.coordinate_system);
        }
    }
    if (const Xml_Tree_Node* files = child_named(root, "files"))
        read_files(files, container, pending, most_files);
    if (const Xml_Tree_Node* split = child_named(root, "splittedProducts")) {
        result.split_products.clear();
        for (const Xml_Tree_Node* p = split->first_child_element(); p != nullptr; p = p->next_element())
            if (named(p, "product")) {
                result.split_products.emplace_back();
                read_split_product(p, result.split_products.back(), 1,
                                   result.has_project_centre ? &result.project_centre : nullptr);
            }
    }
}

void read_project_file_list(std::u16string_view text, const UnicodeString& container, Ifc_File_Tree& pending,
                            bool revision_list, std::uint32_t most_files) {
    if (!text.empty() && text.front() == u'\xFEFF') text.remove_prefix(1);
    int32_t position = 0;
    Ifc_File_Node* last = nullptr;
    int32_t last_position = 0;
    Entries_Named entries;
    std::uint32_t records = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of(u"\r\n", start);
        if (end == std::u16string_view::npos) end = text.size();
        const std::u16string line(text.substr(start, end - start));
        start = end + (end + 1 < text.size() && text[end] == u'\r' && text[end + 1] == u'\n' ? 2 : 1);
        if (line.empty() || line.find_first_of(u"/\\") != std::u16string::npos) continue;
        // A line naming an entry an earlier one named is left out: the model opens once.
        if (!entries.add(UnicodeString(line))) continue;
        if (++records > most_files) {
            pending.renumber();
            throw more_records_than_entries(most_files);
        }
        auto* file = new Ifc_File_Node(container, UnicodeString(line));
        file->file.container_entry = UnicodeString(line);
        pending.append(file, nullptr, last);
        last = file;
        if (revision_list) last_position = position++;
    }
    // Numbered once all are in, as numbering each on its way in left them: the last one keeps
    // its place in a revision list.
    pending.renumber();
    if (last != nullptr && revision_list) last->revision_number = last_position;
}

bool read_model_references(const UnicodeString& path, Ifc_File_Tree& pending) {
    Zip_File zip(path);
    if (!zip.is_open() || !zip.first_entry()) return false;
    std::string prefix = zip.entry_name();
    const auto backslash = prefix.find('\\');
    prefix = backslash == std::string::npos ? std::string() : prefix.substr(0, backslash + 1);
    bool read = false;
    for (bool more = true; more; more = zip.next_entry()) {
        const std::string name = zip.entry_name();
        const std::uint64_t size = zip.entry_size();
        if (name.find("modelreferences") == std::string::npos || size == 0 || size > max_description_bytes)
            continue;
        std::string bytes(static_cast<std::size_t>(size), '\0');
        std::size_t done = 0;
        while (done < size) {
            const std::size_t n = zip.read(bytes.data() + done, size - done);
            if (n == 0) break;
            done += n;
        }
        if (done != size) continue;
        Xml_Tree document;
        const std::string utf8 = utf8_of_bytes(bytes);
        try {
            document.parse(utf8.data(), utf8.size());
        } catch (const Xml_Exception&) {
            continue;
        }
        const Xml_Tree_Node* root = document.root();
        if (root == nullptr) continue;
        auto file = std::make_unique<Ifc_File_Node>(path);
        for (const Xml_Tree_Node* e = root->first_child_element(); e != nullptr; e = e->next_element()) {
            const auto read_axis = [e](OpenGL::Vector3d& target) {
                if (const Xml_Tree_Node* x = child_named(e, "X")) parse_double(x->text().c_str(), target.x);
                if (const Xml_Tree_Node* y = child_named(e, "Y")) parse_double(y->text().c_str(), target.y);
                if (const Xml_Tree_Node* z = child_named(e, "Z")) parse_double(z->text().c_str(), target.z);
            };
            if (named(e, "AxisX"))
                read_axis(file->axes[0]);
            else if (named(e, "AxisY"))
                read_axis(file->axes[1]);
            else if (named(e, "AxisZ"))
                read_axis(file->axes[2]);
            else if (named(e, "Position"))
                read_axis(file->position_mm);
            else if (named(e, "Name"))
                file->display_name = text_of(e->text().c_str());
            else if (named(e, "Location"))
                file->file.container_entry = UnicodeString::from_utf8(prefix + e->text());
        }
        read = true;
        const UnicodeString ext = upper_extension(file->display_name);
        if ((ext == UnicodeString(u".IFC") || ext == UnicodeString(u".IFCZIP")) &&
            !file->file.container_entry.is_empty())
            pending.insert(file.release());
    }
    return read;
}

bool is_relations_entry_name(std::string_view name) {
    if (name.empty() || name.find(".rel") == std::string_view::npos) return false;
    if (name.find_first_of("/\\:") != std::string_view::npos) return false;
    if (name == "." || name == ".." || name.find("..") != std::string_view::npos) return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 32) return false;
    return true;
}

bool extract_container_entry_to_file(const char* entry_name, const UnicodeString& container,
                                     const UnicodeString& target) {
    Zip_File zip(container);
    if (!zip.is_open() || !zip.find_entry(entry_name)) return false;
    // Whole or not at all: the file there stays until the copy is complete.
    const UnicodeString temp = make_temp_file_beside(target);
    if (temp.is_empty()) return false;
    if (!zip.extract(temp) || !sync_file(temp) || !rename_over(temp, target)) {
        remove_file(temp);
        return false;
    }
    return true;
}

int open_model_path(const UnicodeString& path, Ifc_File_Tree& pending, Project_Open_Result& result,
                    const Project_Open_Options& options) {
    result = Project_Open_Result();
    const int kind = project_file_kind(path);
    if (kind == project_kind_ifc || kind == project_kind_ifczip) {
        pending.insert(new_file_record(path));
    } else if (kind == project_kind_tsf) {
        // Read into a queue of its own: a damaged container leaves the caller's queue as it was.
        Ifc_File_Tree read;
        try {
            read_project_container(path, read, result, options);
        } catch (const std::exception& e) {
            if (result.cache_state >= 0) kvfh_close(result.cache_state);
            result = Project_Open_Result();
            result.error = shown_text(e);
            return project_cache_none;
        }
        Ifc_File_Node* last = nullptr;
        while (Ifc_File_Node* file = read.take_first()) {
            pending.append(file, nullptr, last);
            last = file;
        }
        pending.renumber();
    } else if (kind == project_kind_tbp) {
        if (!read_model_references(path, pending))
            result.error =
                refusal_text("txt_project_no_model_references", u"No model references in \"%s\"", {path});
    } else {
        result.error = refusal_text("txt_project_unknown_file_type", u"Unknown file type \"%s\"", {path});
    }
    return result.cache_state;
}
