#include "step/ifc_buffered_file.h"

#include "core/kv_file.h"
#include "core/ui_services.h"
#include "core/zip_file.h"
#include "platform/replaced_files.h"
#include "step/detail/reader_texts.h"
#include "step/detail/string_plain_chars.h"
#include "step/ifc_file.h"
#include "step/ifc_progress_bar.h"
#include "step/step_reader.h"
#include "step/step_reader_state.h"
#include "step/step_record_text.h"
#include "step/step_tokenizer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The inflated size an inner archive may claim: its stored bytes this many times, and some.
constexpr uint64_t inner_archive_largest_ratio = 16;
constexpr uint64_t inner_archive_spare_bytes = 1 << 20;

bool named_as_model(const Zip_File& z) {
    // The whole name as the archive gives it: a long one is not cut, and one holding a zero
    // byte does not end there.
    const std::string_view name = z.entry_name_bytes();
    if (name.size() < 4) return false;
    std::string ext(name.substr(name.size() - 4));
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".ifc";
}

// Bytes the entry claims, and its stored data can give them: the claimed size alone is the
// archive's word.
bool holds_bytes(const Zip_File& z) {
    return z.entry_size() > 0 && z.entry_compressed_size() > 0 && z.entry_size_possible();
}

// The model's entry made current, or the reason why there is none.
bool first_model_entry(Zip_File& z) {
    const Zipped_Model_Entry choice = choose_zipped_model_entry(z);
    if (choice == Zipped_Model_Entry::all_empty)
        set_step_error_text_if_empty(detail::reader_text(detail::Reader_Text::ifc_entries_empty));
    return choice == Zipped_Model_Entry::chosen;
}

// Control bytes count as blanks before a record as they do inside one (where they are dropped): a
// NUL between two records failed the whole file as a record of bad format.
bool is_leading_blank(uint8_t c) {
    return c <= 32 || c == 0xA0 || c == 0xB7;
}

// Bytes copied as they are inside a record: everything from "!" to 0x7F but the
// quote, the slash and the semicolon, which need a closer look.
struct Plain_Bytes {
    bool plain[256] = {};
    // Dropped inside a record outside its strings: controls, blanks and bytes from 0x80 on.
    bool dropped[256] = {};
    constexpr Plain_Bytes() {
        for (int c = '!'; c < 0x80; ++c)
            plain[c] = c != '\'' && c != '/' && c != ';';
        for (int c = 0; c < 256; ++c)
            dropped[c] = static_cast<int8_t>(c) < '!';
    }
};
constexpr Plain_Bytes plain_bytes;

constexpr uint64_t ones = 0x0101010101010101ull;
constexpr uint64_t highs = 0x8080808080808080ull;
constexpr bool has_byte(uint64_t w, uint8_t b) {
    uint64_t x = w ^ (ones * b);
    return ((x - ones) & ~x & highs) != 0;
}

inline bool special_string_word(uint64_t w) {
    return (w & highs) || ((w - ones * 0x20) & ~w & highs) || has_byte(w, 0x7F) || has_byte(w, '\'') ||
           has_byte(w, '\\');
}

// Length of the run of plain bytes from p: eight at a time while no byte of the
// word may be special, then byte by byte.
template <bool (*special_word)(uint64_t)>
std::size_t plain_run_length(const uint8_t* p, const uint8_t* end, const bool* plain) {
    const uint8_t* start = p;
    uint64_t word;
    while (end - p >= 8 && (std::memcpy(&word, p, 8), !special_word(word)))
        p += 8;
    while (p < end && plain[*p])
        ++p;
    return static_cast<std::size_t>(p - start);
}

// Index from p of the first quote or backslash before end; end - p when there is none.
std::size_t string_stop(const uint8_t* p, const uint8_t* end) {
    const uint8_t* start = p;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('\'');
    const __m128i backslash = _mm_set1_epi8('\\');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned hit = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash))));
        if (hit != 0)
            return static_cast<std::size_t>(p - start) + static_cast<std::size_t>(__builtin_ctz(hit));
        p += 16;
    }
#endif
    while (p < end && *p != '\'' && *p != '\\')
        ++p;
    return static_cast<std::size_t>(p - start);
}

// Index from p of the first byte before end that is not a blank before a record (is_leading_blank);
// end - p when there is none. Sixteen bytes at a time: a file may hold gigabytes of blanks between two
// records or before its data section, which took 2 s per 500 MB a byte at a time.
std::size_t leading_blank_run(const uint8_t* p, const uint8_t* end) {
    const uint8_t* start = p;
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i no_break_space = _mm_set1_epi8(static_cast<char>(0xA0));
    const __m128i middle_dot = _mm_set1_epi8(static_cast<char>(0xB7));
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Unsigned v <= ' ' where the smaller of the two is v itself.
        const __m128i blank =
            _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, space), v),
                         _mm_or_si128(_mm_cmpeq_epi8(v, no_break_space), _mm_cmpeq_epi8(v, middle_dot)));
        const auto other = ~static_cast<unsigned>(_mm_movemask_epi8(blank)) & 0xFFFFu;
        if (other != 0)
            return static_cast<std::size_t>(p - start) + static_cast<std::size_t>(__builtin_ctz(other));
        p += 16;
    }
#endif
    while (p < end && is_leading_blank(*p))
        ++p;
    return static_cast<std::size_t>(p - start);
}

// Why a file cannot be read, for the caller's one message about it.
bool fail_open(detail::Reader_Text reason) {
    set_step_error_text_if_empty(detail::reader_text(reason));
    return false;
}

// Why a path cannot be opened: gone, a folder, or refused by the system (also a FIFO or a device,
// which are never opened).
detail::Reader_Text open_refusal_of(const UnicodeString& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(std::filesystem::u8path(path.to_utf8()), ec);
    if (status.type() == std::filesystem::file_type::not_found) return detail::Reader_Text::file_not_found;
    if (status.type() == std::filesystem::file_type::directory) return detail::Reader_Text::file_is_folder;
    return detail::Reader_Text::file_cannot_be_opened;
}

// A path that cannot be opened, with its reason.
bool fail_open_path(const UnicodeString& path) {
    return fail_open(open_refusal_of(path));
}

} // namespace

UnicodeString file_open_refusal(const UnicodeString& path) {
    if (regular_file_readable(path)) return {};
    detail::load_reader_texts();
    return detail::reader_text(open_refusal_of(path));
}

namespace {

// The archive and its chosen entry, each failure with its reason.
bool open_zip_entry(Zip_File& z, const UnicodeString& path, bool entry_chosen) {
    if (!z.is_open()) {
        if (!path.is_empty()) {
            std::error_code ec;
            const auto file = std::filesystem::u8path(path.to_utf8());
            if (!std::filesystem::is_regular_file(file, ec)) return fail_open_path(path);
            // An archive of no entries is its end record alone, which the library refuses to open.
            char start[4] = {};
            std::ifstream(file, std::ios::binary).read(start, sizeof start);
            if (std::memcmp(start, "PK\x05\x06", 4) == 0) return fail_open(detail::Reader_Text::no_ifc_entry);
        }
        return fail_open(detail::Reader_Text::not_zip_archive);
    }
    if (!entry_chosen) {
        // An archive whose walk stopped at an entry it cannot use says why (an entry of 4 GiB or
        // more): "no IFC entry" sent the user looking for a model that is there.
        if (!z.error_reason().empty()) {
            set_step_error_text_if_empty(z.error_reason().shown_text());
            return false;
        }
        return fail_open(detail::Reader_Text::no_ifc_entry);
    }
    // Without its password an encrypted entry only reads as damaged data.
    if (z.entry_encrypted()) return fail_open(detail::Reader_Text::entry_encrypted);
    if (!z.entry_compression_supported()) return fail_open(detail::Reader_Text::unsupported_compression);
    if (!z.open_entry())
        return fail_open(z.error_is_damage() ? detail::Reader_Text::entry_damaged
                                             : detail::Reader_Text::entry_cannot_be_read);
    return true;
}

// Makes the index-th entry of the archive's directory (from 0) the current one.
bool go_to_entry(Zip_File& z, uint32_t index) {
    if (!z.first_entry()) return false;
    for (uint32_t k = 0; k < index; ++k)
        if (!z.next_entry()) return false;
    return true;
}

UnicodeString upper_extension(const UnicodeString& path) {
    int dot = path.last_pos(u'.');
    int slash = path.last_pos(u'/');
    if (dot == 0 || dot < slash) return UnicodeString();
    return path.sub_string(dot, path.length()).upper_case();
}

} // namespace

Zipped_Model_Entry choose_zipped_model_entry(Zip_File& z) {
    if (!z.first_entry()) return Zipped_Model_Entry::no_entries;
    constexpr uint32_t none = UINT32_MAX;
    uint32_t claimed_model = none, other = none;
    bool named_model = false;
    uint32_t index = 0;
    do {
        if (named_as_model(z)) {
            named_model = true;
            if (holds_bytes(z)) return Zipped_Model_Entry::chosen; // the current entry
            if (claimed_model == none && z.entry_size() > 0) claimed_model = index;
        } else if (other == none && holds_bytes(z)) {
            other = index;
        }
        ++index;
    } while (z.next_entry());
    uint32_t chosen = claimed_model;
    if (chosen == none && named_model) return Zipped_Model_Entry::all_empty;
    if (chosen == none) chosen = other != none ? other : 0;
    return go_to_entry(z, chosen) ? Zipped_Model_Entry::chosen : Zipped_Model_Entry::no_entries;
}

// The archive being read; for a zipped model inside a container also the
// container and the temporary file the inner archive was copied to.
struct Ifc_Buffered_File::Zip_Input {
    std::unique_ptr<Zip_File> container;
    std::string inner_path;
    std::unique_ptr<Zip_File> zip;
    // The project container's entry the model is read from, named by a read that fails: a
    // project holds several models, and the loader's message names only the container.
    std::string container_entry;
    ~Zip_Input() {
        zip.reset();
        if (!inner_path.empty()) ::unlink(inner_path.c_str());
    }
};

Ifc_Buffered_File::Ifc_Buffered_File()
    : record_limit_(step_record_max_bytes), string_limit_(step_string_max_bytes) {}

Ifc_Buffered_File::~Ifc_Buffered_File() {
    close();
}

bool Ifc_Buffered_File::is_plain_file_path(const UnicodeString& path) {
    const UnicodeString ext = upper_extension(path);
    return ext != u".IFCZIP" && ext != u".TSF" && ext != u".TBP";
}

void Ifc_Buffered_File::start(const UnicodeString& name) {
    close();
    file_name_ = name;
    record_count_ = 0;
    records_at_refill_ = 0;
    pieces_read_ = 0;
    cancelled_ = false;
    position_ = in_buffer_ = 0;
    before_buffer_ = 0;
    end_ = false;
    pushed_.clear();
}

// A string or record cannot be longer than the input that holds it: the input's size is its bound
// (the entry's size for a zipped model: an entry that gives more than it claims reads as damaged).
void Ifc_Buffered_File::input_bounds() {
    if (bounds_set_) return;
    const uint64_t size = total_size_ == 0 ? step_string_max_bytes : total_size_;
    string_limit_ = static_cast<std::size_t>(std::min<uint64_t>(size, step_string_max_bytes));
    record_limit_ = std::max(step_record_max_bytes, static_cast<std::size_t>(size));
}

bool Ifc_Buffered_File::open_range(const UnicodeString& name, int descriptor, uint64_t offset,
                                   uint64_t length, uint8_t* buffer, std::size_t buffer_bytes) {
    start(name);
    if (descriptor < 0) {
        close();
        return false;
    }
    range_descriptor_ = descriptor;
    range_offset_ = offset;
    total_size_ = length;
    if (buffer != nullptr && buffer_bytes != 0) {
        piece_buffer_ = buffer;
        piece_size_ = std::min(buffer_bytes, buffer_size);
    } else {
        own_buffer_.reset(new uint8_t[piece_size_]);
        piece_buffer_ = own_buffer_.get();
    }
    buffer_ = piece_buffer_;
    end_ = length == 0;
    input_bounds();
    uint8_t first = get_char();
    if (!at_end()) push_back(first);
    return true;
}

bool Ifc_Buffered_File::open(const Ifc_File& file, const void* block, std::size_t size) {
    start(file.path);
    UnicodeString ext = upper_extension(file.path);
    bool ok;
    if (block) {
        caller_block_ = true;
        buffer_ = static_cast<const uint8_t*>(block);
        in_buffer_ = size;
        total_size_ = size;
        end_ = size == 0;
        ok = true;
    } else if (ext == u".IFCZIP") {
        ok = open_zipped(file.path, UnicodeString(), true);
    } else if (ext == u".TSF" || ext == u".TBP") {
        ok = open_container(file);
    } else {
        ok = open_plain(file.path);
    }
    if (!ok) {
        close();
        return false;
    }
    input_bounds();
    // The first refill happens before reading starts.
    uint8_t first = get_char();
    if (!at_end()) push_back(first);
    return true;
}

bool Ifc_Buffered_File::open_plain(const UnicodeString& path) {
    // Read-only, letting others read and write the file meanwhile.
    std::error_code ec;
    // Opening a folder read-only succeeds on this system; reading it then fails.
    if (std::filesystem::is_directory(std::filesystem::u8path(path.to_utf8()), ec))
        return fail_open_path(path);
    // A FIFO or device there would hold the open (and the window) until someone writes to it.
    if (!regular_file_readable(path)) return fail_open_path(path);
    descriptor_ = kvfl_open_shared(path, kvfl_read_only | kvfl_binary | (4u << 4));
    if (descriptor_ < 0) return fail_open_path(path);
    auto size = std::filesystem::file_size(std::filesystem::u8path(path.to_utf8()), ec);
    total_size_ = ec ? 0 : size;
    own_buffer_.reset(new uint8_t[piece_size_]);
    buffer_ = piece_buffer_ = own_buffer_.get();
    return true;
}

// first_entry: the archive's first ".ifc" entry (in any case), else its first entry; the archive
// may hold a read-me or a picture before the model.
bool Ifc_Buffered_File::open_zipped(const UnicodeString& path, const UnicodeString& entry, bool first_entry) {
    zip_ = std::make_unique<Zip_Input>();
    zip_->zip = std::make_unique<Zip_File>(path);
    Zip_File& z = *zip_->zip;
    const bool chosen = z.is_open() && (first_entry ? first_model_entry(z) : z.find_entry(entry));
    if (!open_zip_entry(z, path, chosen)) return false;
    total_size_ = z.entry_size();
    own_buffer_.reset(new uint8_t[piece_size_]);
    buffer_ = piece_buffer_ = own_buffer_.get();
    return true;
}

// A model inside a project container; a zipped model there is copied to a temporary file and
// read from it, so that no more of it than a piece is ever held in memory.
bool Ifc_Buffered_File::open_container(const Ifc_File& file) {
    std::string entry = file.container_entry.to_utf8();
    // By its extension in any case, as the project reader counts its relations: "m.ifczip" was
    // read as the text of a model, and "m.IFCZIP.ifc" (a model's own text) as an archive.
    if (upper_extension(file.container_entry) != u".IFCZIP") {
        const bool opened = open_zipped(file.path, file.container_entry, false);
        if (zip_) zip_->container_entry = entry;
        return opened;
    }
    zip_ = std::make_unique<Zip_Input>();
    zip_->container_entry = entry;
    zip_->container = std::make_unique<Zip_File>(file.path);
    Zip_File& outer = *zip_->container;
    if (!open_zip_entry(outer, file.path, outer.is_open() && outer.find_entry(entry.c_str()))) return false;
    // An archive is made of compressed data, which a second deflate hardly shrinks: an entry
    // claiming many times its stored bytes is a bomb, refused before anything is inflated.
    if (!outer.entry_size_possible() ||
        outer.entry_size() >
            outer.entry_compressed_size() * inner_archive_largest_ratio + inner_archive_spare_bytes) {
        set_step_error_text_if_empty(
            detail::format_text(detail::reader_text(detail::Reader_Text::inner_archive_too_large),
                                {UnicodeString::from_utf8(entry)}));
        return false;
    }
    std::string temp = (std::filesystem::temp_directory_path() / "tessaline-inner-XXXXXX").string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return fail_open(detail::Reader_Text::entry_cannot_be_read);
    ::close(fd);
    zip_->inner_path = temp;
    if (!outer.extract(UnicodeString::from_utf8(temp), outer.entry_size())) {
        return fail_open(outer.entry_encrypted() ? detail::Reader_Text::entry_encrypted
                                                 : detail::Reader_Text::entry_damaged);
    }
    zip_->zip = std::make_unique<Zip_File>(UnicodeString::from_utf8(temp));
    Zip_File& z = *zip_->zip;
    if (!open_zip_entry(z, UnicodeString(), z.is_open() && first_model_entry(z))) return false;
    total_size_ = z.entry_size();
    own_buffer_.reset(new uint8_t[piece_size_]);
    buffer_ = piece_buffer_ = own_buffer_.get();
    return true;
}

void Ifc_Buffered_File::close() {
    zip_.reset();
    if (descriptor_ >= 0) kvfl_close(descriptor_);
    descriptor_ = -1;
    own_buffer_.reset();
    buffer_ = piece_buffer_ = nullptr;
    range_descriptor_ = -1;
    range_offset_ = 0;
    caller_block_ = false;
    in_buffer_ = position_ = 0;
    end_ = true;
}

bool Ifc_Buffered_File::check_rest() {
    if (!zip_ || !zip_->zip) return true;
    while (!end_ && refill()) {
    }
    end_ = true;
    return !zip_->zip->read_failed();
}

bool Ifc_Buffered_File::refill() {
    if (caller_block_ || !piece_buffer_) return false;
    // A piece without the end of a record (blanks or a comment of gigabytes, which a zipped model
    // inflates from a few megabytes) reports progress and looks for a stop as the records do:
    // a stop was otherwise answered only at the input's end.
    if (progress_reports_ && pieces_read_ > 0 && record_count_ == records_at_refill_ && !report_progress()) {
        cancelled_ = true;
        return false;
    }
    ++pieces_read_;
    records_at_refill_ = record_count_;
    before_buffer_ += in_buffer_;
    position_ = in_buffer_ = 0;
    std::size_t n = 0;
    if (zip_ && zip_->zip) {
        Zip_File& z = *zip_->zip;
        // A closed entry was read to its end: a read would open it again from its start.
        n = z.is_entry_open() ? z.read(piece_buffer_, piece_size_) : 0;
        // At the entry's end the library compares the checksum.
        if (n == 0 && !z.read_failed()) z.close_entry();
        if (z.read_failed()) {
            n = 0;
            const std::string& name = zip_->container_entry;
            const UnicodeString reason =
                detail::reader_text(z.entry_encrypted() ? detail::Reader_Text::entry_encrypted
                                                        : detail::Reader_Text::entry_damaged);
            UnicodeString named = UnicodeString::from_utf8(name);
            if (!name.empty()) named += UnicodeString(u": ");
            named += reason;
            set_step_error_text_if_empty(named);
        }
    } else if (descriptor_ >= 0) {
        int got = kvfl_read(descriptor_, piece_buffer_, static_cast<int>(piece_size_));
        n = got > 0 ? static_cast<std::size_t>(got) : 0;
    } else if (range_descriptor_ >= 0 && before_buffer_ < total_size_) {
        // A short read (a file cut meanwhile) ends the input where the file ended.
        const auto want =
            static_cast<std::size_t>(std::min<uint64_t>(piece_size_, total_size_ - before_buffer_));
        for (;;) {
            const ssize_t got = ::pread(range_descriptor_, piece_buffer_ + n, want - n,
                                        static_cast<off_t>(range_offset_ + before_buffer_ + n));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            n += static_cast<std::size_t>(got);
            if (n == want) break;
        }
    }
    in_buffer_ = n;
    return n > 0;
}

uint8_t Ifc_Buffered_File::get_char() {
    if (!pushed_.empty()) {
        uint8_t c = static_cast<uint8_t>(pushed_.back());
        pushed_.pop_back();
        return c;
    }
    if (position_ < in_buffer_) return buffer_[position_++];
    if (end_ || !refill()) {
        end_ = true;
        return 0;
    }
    return buffer_[position_++];
}

bool Ifc_Buffered_File::report_progress() {
    int percent = static_cast<int>(consumed() * 100 / (total_size_ + 1));
    return report_load_progress(percent);
}

// Appends the next string, kept raw behind its marker and length; the opening quote
// has been read. False when the string is longer than one string may be.
bool Ifc_Buffered_File::append_string(std::string& out) {
    if (const std::size_t plain = plain_string_length(); plain != not_plain) {
        append_plain_string(out, plain);
        return true;
    }
    const std::size_t marker = out.size();
    out += step_raw_string_marker;
    out.append(sizeof(uint32_t), '\0');
    const std::size_t start = out.size();
    Step_String_Scan scan = scan_step_string(*this, out, string_limit_);
    if (scan == Step_String_Scan::broken) out[marker] = step_broken_string_marker;
    const auto length = static_cast<uint32_t>(out.size() - start);
    std::memcpy(out.data() + marker + 1, &length, sizeof length);
    return scan != Step_String_Scan::too_long;
}

// A string without a backslash ends at its first quote that is not doubled. With the read
// position after the opening quote: the length of such a string when it, its closing quote
// and the byte after that are in the buffer; otherwise (an escape, the buffer's end, a
// push-back, a string past its bound) not_plain, and the decoder reads the string.
std::size_t Ifc_Buffered_File::plain_string_length() const {
    if (!pushed_.empty() || !buffer_) return not_plain;
    const uint8_t* const begin = buffer_ + position_;
    const uint8_t* const end = buffer_ + in_buffer_;
    const uint8_t* p = begin;
    for (;;) {
        p += string_stop(p, end);
        // A backslash, or no byte after the quote to tell a doubled quote from the closing one.
        if (end - p < 2 || *p != '\'') return not_plain;
        if (p[1] != '\'') break;
        p += 2;
    }
    const auto length = static_cast<std::size_t>(p - begin);
    return length > string_limit_ ? not_plain : length;
}

// Appends the plain string of that length at the read position, as the decoder would keep it,
// and consumes it with its closing quote.
void Ifc_Buffered_File::append_plain_string(std::string& out, std::size_t length) {
    out += step_raw_string_marker;
    const auto count = static_cast<uint32_t>(length);
    out.append(reinterpret_cast<const char*>(&count), sizeof count);
    out.append(reinterpret_cast<const char*>(buffer_ + position_), length);
    position_ += length + 1;
}

// Copies the run of plain bytes at the read position, dropping the blanks, controls and bytes
// from 0x80 on between them, and the plain strings in it, as the record loop would one byte at
// a time; most of a record is such a run.
void Ifc_Buffered_File::copy_plain_run(std::string& out, std::size_t start) {
    if (!pushed_.empty() || !buffer_) return;
    // Bytes looked at per step, gathered here and then appended at once.
    constexpr std::size_t window = 512;
    char kept[window];
    for (;;) {
        // No more than one byte past the record's bound, so that the bound is all a record costs.
        const std::size_t room = record_limit_ + 1 - std::min(record_limit_ + 1, out.size() - start);
        if (room == 0 || position_ >= in_buffer_) return;
        const std::size_t n = std::min({window, room, in_buffer_ - position_});
        char* o = kept;
        const uint8_t* p = buffer_ + position_;
        const uint8_t* const end = p + n;
        bool stopped = false; // at a byte the record loop must look at
#if defined(__SSE2__)
        // Sixteen bytes at a time, stored whole; each dropped byte among them is then closed up
        // by storing the sixteen input bytes after it one place further back (the bytes stored
        // past what is kept are overwritten by the next step). Those stores read up to 31 bytes
        // ahead, hence the bound of the loop.
        const __m128i above_blank = _mm_set1_epi8('!');
        const __m128i quote = _mm_set1_epi8('\'');
        const __m128i slash = _mm_set1_epi8('/');
        const __m128i semicolon = _mm_set1_epi8(';');
        while (end - p >= 32) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            // Signed: bytes from 0x80 on are below "!" and dropped with the blanks and controls.
            auto dropped = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(v, above_blank)));
            const auto special = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, slash)),
                             _mm_cmpeq_epi8(v, semicolon))));
            // Sixteen blanks are passed without a store (a run of them inside a record took a
            // store for each byte: 0.55 s for 500 MB).
            if (dropped == 0xFFFFu) {
                p += 16;
                continue;
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
            if ((dropped | special) == 0) {
                o += 16;
                p += 16;
                continue;
            }
            unsigned length = 16;
            if (special) {
                length = static_cast<unsigned>(__builtin_ctz(special));
                dropped &= (1u << length) - 1u;
            }
            unsigned removed = 0;
            for (; dropped != 0; dropped &= dropped - 1u, ++removed) {
                const auto k = static_cast<unsigned>(__builtin_ctz(dropped));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + k - removed),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + 1)));
            }
            o += length - removed;
            p += length;
            if (special) {
                stopped = true;
                break;
            }
        }
#endif
        for (; !stopped && p < end; ++p) {
            const uint8_t c = *p;
            if (plain_bytes.plain[c])
                *o++ = static_cast<char>(c);
            else if (!plain_bytes.dropped[c])
                stopped = true;
            if (stopped) break;
        }
        out.append(kept, static_cast<std::size_t>(o - kept));
        position_ = static_cast<std::size_t>(p - buffer_);
        if (!stopped) continue;
        // A plain string is taken here too (past the record's bound, as the record loop would:
        // the next step then stops); anything else is the record loop's.
        if (*p != '\'') return;
        ++position_;
        const std::size_t plain = plain_string_length();
        if (plain == not_plain) {
            --position_;
            return;
        }
        append_plain_string(out, plain);
    }
}

// Inside a comment only a "*" may end it: the bytes before the next one in the buffer are passed
// at once (a zipped model's comment of 2 GB, from 2 MB, was read a byte at a time: 13 s).
void Ifc_Buffered_File::skip_comment_run() {
    if (!pushed_.empty() || !buffer_ || position_ >= in_buffer_) return;
    const void* star = std::memchr(buffer_ + position_, '*', in_buffer_ - position_);
    position_ =
        star != nullptr ? static_cast<std::size_t>(static_cast<const uint8_t*>(star) - buffer_) : in_buffer_;
}

// Before a record the blanks in the buffer are passed at once.
void Ifc_Buffered_File::skip_leading_blanks() {
    if (!pushed_.empty() || !buffer_ || position_ >= in_buffer_) return;
    position_ += leading_blank_run(buffer_ + position_, buffer_ + in_buffer_);
}

std::string_view Ifc_Buffered_File::take_string_run() {
    if (!pushed_.empty() || !buffer_) return {};
    return take_run(plain_run_length<special_string_word>(buffer_ + position_, buffer_ + in_buffer_,
                                                          detail::string_plain_chars.plain));
}

std::string_view Ifc_Buffered_File::take_run(std::size_t length) {
    std::string_view run(reinterpret_cast<const char*>(buffer_ + position_), length);
    position_ += length;
    return run;
}

int Ifc_Buffered_File::read_record(std::string& out) {
    out.clear();
    return append_record(out);
}

int Ifc_Buffered_File::append_record(std::string& out) {
    if (at_end()) return step_record_end;
    const std::size_t start = out.size();
    int result = step_record_other;
    bool leading = true;
    bool comment = false;
    for (;;) {
        if (comment)
            skip_comment_run();
        else if (!leading)
            copy_plain_run(out, start);
        else
            skip_leading_blanks();
        if (out.size() - start > record_limit_) return step_record_too_long;
        uint8_t c = get_char();
        if (c == 0 && at_end()) break;
        if (comment) {
            if (c == '*') {
                uint8_t n = get_char();
                if (n == '/') {
                    comment = false;
                    leading = true;
                } else if (!at_end()) {
                    push_back(n);
                }
            }
            continue;
        }
        if (leading) {
            if (is_leading_blank(c)) continue;
            leading = false;
            if (c == '#') {
                result = step_record_entity;
                continue;
            }
        }
        if (c == '\'') {
            if (!append_string(out)) return step_record_string_too_long;
        } else if (static_cast<int8_t>(c) < '!') {
            // controls, blanks and bytes from 0x80 on are dropped outside strings
        } else if (c == '/') {
            uint8_t n = get_char();
            if (n == '*') {
                comment = true;
            } else {
                out += '/';
                if (!at_end()) push_back(n);
            }
        } else if (c == ';') {
            if (record_count_++ % progress_interval == 0 && progress_reports_ && !report_progress())
                return step_record_cancelled;
            out += ';';
            return result;
        } else {
            out += static_cast<char>(c);
        }
    }
    if (cancelled_) return step_record_cancelled;
    // The input ended before a ";": what was read is the last record, unless
    // nothing but blanks and comments was left.
    if (out.size() == start && result == step_record_other) return step_record_end;
    return result;
}
