// Ifc_Buffered_File: the byte input of the STEP reader over a plain file, a zip
// entry (".ifczip", or a model inside a project container) or a caller's memory
// block, and the splitting of that input into prepared records.
#pragma once

#include "platform/unicode_string.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct Ifc_File;
class Zip_File;

// The entry of a zipped model (".ifczip") that holds the model, made the archive's current entry:
// the first entry named ".ifc" (in any case) that holds bytes its stored data can give; else the
// first one so named that claims bytes its data cannot give (it reads as damaged); else, in an
// archive without such a name, the first entry that holds bytes, or its first entry. An archive may
// hold a read-me or a picture before the model, or an empty placeholder of its name.
enum class Zipped_Model_Entry {
    chosen,
    no_entries,   // the archive has none
    all_empty,    // every entry named ".ifc" is empty (none chosen)
};
Zipped_Model_Entry choose_zipped_model_entry(Zip_File& zip);

// Results of read_record.
constexpr int step_record_entity = 0; // first non-blank character was "#"
constexpr int step_record_other = 1;
constexpr int step_record_end = 2;             // the input had already ended
constexpr int step_record_cancelled = 3;       // the user pressed stop
constexpr int step_record_too_long = 4;        // the record is longer than a record may be
constexpr int step_record_string_too_long = 5; // a string is longer than a string may be

class Ifc_Buffered_File {
public:
    static constexpr std::size_t buffer_size = 16777216; // 16 MiB pieces

    Ifc_Buffered_File();
    ~Ifc_Buffered_File();
    Ifc_Buffered_File(const Ifc_Buffered_File&) = delete;
    Ifc_Buffered_File& operator=(const Ifc_Buffered_File&) = delete;

    // True when the path's extension makes open read it as a plain file (not a zip archive nor a
    // project container).
    static bool is_plain_file_path(const UnicodeString& path);
    // Opens the input chosen by the path's extension, or the block when one is
    // given (not owned; it must outlive the file). False when it cannot be read.
    bool open(const Ifc_File& file, const void* block = nullptr, std::size_t size = 0);
    // Opens bytes [offset, offset + length) of a plain file as the input: `descriptor` is a system
    // descriptor that the caller keeps open until the input is closed and then closes itself; it is
    // read with pread, so several inputs may read one descriptor at once. The bytes come a piece at
    // a time into `buffer` (the caller's, of buffer_bytes, used again from one input to the next)
    // or, when it is null, into a buffer of the piece size of the input's own. name is the path of
    // the messages. False when the descriptor is negative.
    bool open_range(const UnicodeString& name, int descriptor, uint64_t offset, uint64_t length,
                    uint8_t* buffer = nullptr, std::size_t buffer_bytes = 0);
    // Releases the zip or the file.
    void close();
    // Reads (and inflates) the input in pieces of that many bytes, at most buffer_size, from the
    // next open on. A reader that needs only the first records (the coordinate pre-pass) then
    // neither reads nor inflates the rest of a large model.
    void set_piece_size(std::size_t bytes) {
        piece_size_ = bytes == 0 || bytes > buffer_size ? buffer_size : bytes;
    }
    // Bounds of one record and of one string in it, kept from one open to the next. Without them
    // each open takes its bounds from the input's size (input_bounds).
    void set_bounds(std::size_t record_bytes, std::size_t string_bytes) {
        record_limit_ = record_bytes;
        string_limit_ = string_bytes;
        bounds_set_ = true;
    }

    // The next byte; 0 at the end of input (then at_end() is true).
    uint8_t get_char();
    // Gives bytes back; they come again last-in first-out.
    void push_back(uint8_t c) { pushed_.push_back(static_cast<char>(c)); }
    bool at_end() const { return end_ && pushed_.empty(); }
    // Consumes the run of bytes at the read position that stand for themselves
    // inside a string (printable ASCII but the quote and the backslash) and
    // returns it (valid until the next read); empty after a push-back.
    std::string_view take_string_run();

    // Reads one record into out: comments and blanks outside strings dropped,
    // the leading "#" dropped, each string kept raw behind step_raw_string_marker
    // (step_record_text.h; prepare_step_record decodes them). Returns one of the
    // step_record_* results; after either too_long result out holds the record's start
    // and the input stands inside it. Reading thread only.
    int read_record(std::string& out);
    // The same, the record appended to what out holds (the bounds count its own bytes): the
    // reading thread puts many records into one text.
    int append_record(std::string& out);

    // Off: a ";" neither reports progress nor looks for a stop (a thread that splits one chunk of a
    // file in memory, while the calling thread reports for the whole read).
    void set_progress_reports(bool on) { progress_reports_ = on; }
    // The bytes from the read position to the end when the input is a memory block and nothing
    // is pushed back; empty otherwise (a file or a zip entry read a buffer at a time).
    std::string_view rest_in_memory() const {
        if (!caller_block_ || !pushed_.empty() || !buffer_) return {};
        return {reinterpret_cast<const char*>(buffer_ + position_), in_buffer_ - position_};
    }

    // The descriptor of an input opened with open_range, and where its read position stands in the
    // file, when nothing is pushed back; -1 otherwise.
    int range_descriptor() const {
        return range_descriptor_ >= 0 && pushed_.empty() ? range_descriptor_ : -1;
    }
    uint64_t range_position() const { return range_offset_ + consumed(); }
    // One past the input's last byte in the file (open_range).
    uint64_t range_end() const { return range_offset_ + total_size_; }

    uint32_t record_count() const { return record_count_; }
    const UnicodeString& file_name() const { return file_name_; }
    uint64_t total_size() const { return total_size_; }
    uint64_t consumed() const { return before_buffer_ + position_; }
    // Records read between progress reports (and checks for stop).
    static constexpr uint32_t progress_interval = 3000;

    // For a zipped model: reads what is left of the entry and compares its checksum, which
    // the archive's library checks only at the entry's end; false (the error text set) when
    // the data is damaged. True for every other input. Call once the records are read.
    bool check_rest();

private:
    struct Zip_Input;
    bool open_plain(const UnicodeString& path);
    bool open_zipped(const UnicodeString& path, const UnicodeString& entry, bool first_entry);
    bool open_container(const Ifc_File& file);
    void start(const UnicodeString& name);
    void input_bounds();
    bool refill();
    bool append_string(std::string& out);
    static constexpr std::size_t not_plain = ~std::size_t{0};
    std::size_t plain_string_length() const;
    void append_plain_string(std::string& out, std::size_t length);
    void copy_plain_run(std::string& out, std::size_t start);
    void skip_comment_run();
    void skip_leading_blanks();
    std::string_view take_run(std::size_t length);
    bool report_progress();

    UnicodeString file_name_;
    uint32_t record_count_ = 0;
    uint32_t records_at_refill_ = 0; // record_count_ when the last piece was read
    uint64_t pieces_read_ = 0;
    bool cancelled_ = false; // a stop seen between two pieces
    int descriptor_ = -1;    // of the file layer; -1 when none
    std::unique_ptr<Zip_Input> zip_;
    bool caller_block_ = false;
    const uint8_t* buffer_ = nullptr;
    std::unique_ptr<uint8_t[]> own_buffer_;
    uint8_t* piece_buffer_ = nullptr; // where refill reads to: own_buffer_ or the caller's of open_range
    int range_descriptor_ = -1;       // open_range's, not owned
    uint64_t range_offset_ = 0;
    std::size_t position_ = 0;
    std::size_t in_buffer_ = 0;
    std::string pushed_;
    uint64_t total_size_ = 0;
    std::size_t piece_size_ = buffer_size;
    std::size_t record_limit_;
    std::size_t string_limit_;
    bool bounds_set_ = false;
    uint64_t before_buffer_ = 0;
    bool end_ = false;
    bool progress_reports_ = true;
};

// Reads a string after its opening "'" up to the closing quote, decoding every
// escape of ISO 10303-21 with step_code_page as the starting code page, and
// returns it kept by intern_reader_string, or nullptr when a two- or four-byte
// hexadecimal sequence is broken. raw gets every byte consumed (for the
// fallback). Reading thread only.
const char16_t* decode_step_string(Ifc_Buffered_File& file, std::string& raw);
