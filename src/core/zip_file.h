// Reading zip archives (project containers, zipped IFC files, plug-in packages):
// a thin wrapper that never throws; every failure answers false or 0.
#pragma once

#include "core/text_reason.h"
#include "platform/unicode_string.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// A modification time broken down: month 0 to 11, year in full.
struct Zip_Entry_Time {
    std::uint32_t seconds = 0;
    std::uint32_t minutes = 0;
    std::uint32_t hours = 0;
    std::uint32_t day = 0;
    std::uint32_t month = 0;
    std::uint32_t year = 0;
};

// The archives' CRC-32 of n bytes, continued from crc (0 to begin).
std::uint32_t zip_checksum(const void* bytes, std::size_t n, std::uint32_t crc = 0);
// The CRC-32 of two runs one after the other, from the first's (first) and the second's of
// second_bytes bytes (second), each summed from 0: for runs summed apart, on several threads.
// Where many runs have one length, zip_checksum_step(length) once and zip_checksum_joined_by for
// each are quicker (one product of polynomials instead of several).
std::uint32_t zip_checksum_joined(std::uint32_t first, std::uint32_t second, std::uint64_t second_bytes);
std::uint32_t zip_checksum_step(std::uint64_t second_bytes);
std::uint32_t zip_checksum_joined_by(std::uint32_t first, std::uint32_t second, std::uint32_t step);

// Why an archive or an entry cannot be read or written, as error_reason() gives it.
inline constexpr Reason_Text zip_reason_cannot_open_archive{"txt_zip_cannot_open_archive",
                                                            u"cannot open the archive"};
inline constexpr Reason_Text zip_reason_cannot_read_directory{"txt_zip_cannot_read_directory",
                                                              u"cannot read the archive's directory"};
inline constexpr Reason_Text zip_reason_no_entry{"txt_zip_no_entry", u"no entry %s"};
inline constexpr Reason_Text zip_reason_cannot_read_entry_info{"txt_zip_cannot_read_entry_info",
                                                               u"cannot read the entry's information"};
inline constexpr Reason_Text zip_reason_entry_too_large{"txt_zip_entry_too_large",
                                                        u"entry %s is too large to be read"};
inline constexpr Reason_Text zip_reason_two_entries_named{"txt_zip_two_entries_named",
                                                          u"the archive holds two entries named \"%s\""};
inline constexpr Reason_Text zip_reason_entry_beyond_stored{
    "txt_zip_entry_beyond_stored",
    u"the entry \"%s\" claims %d bytes, more than its %d stored bytes can give"};
inline constexpr Reason_Text zip_reason_directory_ends{
    "txt_zip_directory_ends", u"the archive's directory ends after %d of the %d entries it claims"};
inline constexpr Reason_Text zip_reason_entries_share_data{"txt_zip_entries_share_data",
                                                           u"the entries \"%s\" and \"%s\" share their data"};
inline constexpr Reason_Text zip_reason_compression_unsupported{"txt_zip_compression_unsupported",
                                                                u"the entry's compression is not supported"};
inline constexpr Reason_Text zip_reason_cannot_open_entry{"txt_zip_cannot_open_entry",
                                                          u"cannot open the entry"};
inline constexpr Reason_Text zip_reason_encryption_unsupported{
    "txt_zip_encryption_unsupported", u"the entry's encryption or compression is not supported"};
inline constexpr Reason_Text zip_reason_damaged{"txt_zip_entry_damaged", u"the entry's data is damaged"};
inline constexpr Reason_Text zip_reason_no_password{"txt_zip_no_password",
                                                    u"the entry is encrypted and no password was given"};
inline constexpr Reason_Text zip_reason_wrong_password{
    "txt_zip_wrong_password", u"the entry is encrypted and the password does not fit"};
inline constexpr Reason_Text zip_reason_checksum{"txt_zip_checksum", u"the entry's checksum does not match"};
inline constexpr Reason_Text zip_reason_no_entry_open{"txt_zip_no_entry_open", u"no entry is open"};
inline constexpr Reason_Text zip_reason_other_size{"txt_zip_other_size",
                                                   u"the entry gives another size than it claims"};
inline constexpr Reason_Text zip_reason_more_than_size{"txt_zip_more_than_size",
                                                       u"the entry gives more than its size"};
inline constexpr Reason_Text zip_reason_larger_than{"txt_zip_larger_than",
                                                    u"the entry is larger than %d bytes"};
inline constexpr Reason_Text zip_reason_data_refused{"txt_zip_data_refused", u"the entry's data is refused"};
inline constexpr Reason_Text zip_reason_cannot_create{"txt_zip_cannot_create", u"cannot create %s"};
inline constexpr Reason_Text zip_reason_cannot_write{"txt_zip_cannot_write", u"cannot write %s"};
inline constexpr Reason_Text zip_reason_leads_outside{"txt_zip_leads_outside",
                                                      u"entry name %s leads outside the folder"};
inline constexpr Reason_Text zip_reason_cannot_create_folder{"txt_zip_cannot_create_folder",
                                                             u"cannot create the folder of %s"};

// The last failure of an archive: its reason and the reason's English text.
class Zip_Failure {
public:
    void set(Text_Reason reason) {
        english_ = reason.english_text().to_utf8();
        reason_ = std::move(reason);
    }
    void clear() {
        reason_ = {};
        english_.clear();
    }
    bool empty() const { return english_.empty(); }
    const Text_Reason& reason() const { return reason_; }
    const std::string& english() const { return english_; }

private:
    Text_Reason reason_;
    std::string english_;
};

class Zip_File {
public:
    // Reads and writes go through the library in pieces of at most this size.
    static constexpr std::size_t piece_size = 16 * 1024 * 1024;
    // extract() copies through a buffer of this size.
    static constexpr std::size_t extract_piece_size = 16 * 1024;

    // Opens the archive at path (UTF-8 on disk); password may be null and is copied.
    Zip_File(const UnicodeString& path, const char* password = nullptr);
    // Opens an archive held in memory; the bytes must outlive the object.
    Zip_File(const void* data, std::size_t size, const char* password = nullptr);
    ~Zip_File();
    Zip_File(const Zip_File&) = delete;
    Zip_File& operator=(const Zip_File&) = delete;

    bool is_open() const;
    std::uint32_t entry_count() const { return entry_count_; }
    const UnicodeString& path() const { return path_; }

    // Choose the current entry; each closes an entry left open. find_entry ignores
    // the case of ASCII letters. False when there is no such entry, or when the
    // entry cannot be used (its records cannot be read, or it claims more than a file can hold;
    // error_text() says so).
    bool first_entry();
    bool next_entry();
    bool find_entry(const char* name);
    bool find_entry(const UnicodeString& name) { return find_entry(name.to_utf8().c_str()); }
    bool read_entry_info();
    // Where the current entry's record lies in the directory, and that entry made current again
    // in one step: a walk that keeps the entries it wants comes back to each without a search
    // through the directory (false when there is no current entry, or the place is none of this
    // archive's).
    struct Entry_Place {
        std::uint64_t directory_offset = 0;
        std::uint64_t entry_number = 0;
    };
    bool current_place(Entry_Place& place) const;
    bool go_to_place(const Entry_Place& place);

    // The current entry as the archive stores it (name in UTF-8 or the archive's 8-bit text), the
    // whole name however long: as a C string (which ends at a zero byte the name may hold) and
    // as the bytes the archive gives.
    const char* entry_name() const { return entry_name_.c_str(); }
    std::string_view entry_name_bytes() const { return entry_name_; }
    // The current entry's size as the archive claims it (zip64 sizes too): see entry_size_possible().
    std::uint64_t entry_size() const { return entry_size_; }
    const Zip_Entry_Time& entry_time() const { return entry_time_; }
    std::uint32_t entry_dos_date() const { return entry_dos_date_; }
    std::uint32_t internal_attributes() const { return internal_attributes_; }
    std::uint32_t external_attributes() const { return external_attributes_; }
    // Whether the current entry's data can be inflated: stored or deflated, also inside
    // WinZip AES encryption.
    bool entry_compression_supported() const { return data_method_ == 0 || data_method_ == 8; }
    bool is_entry_open() const { return entry_open_; }
    // Whether the current entry is encrypted (flag bit 0): without its password it does not open.
    bool entry_encrypted() const { return (entry_flags_ & 1) != 0; }
    // The current entry's size as the archive keeps it (compressed).
    std::uint64_t entry_compressed_size() const { return compressed_size_; }
    // Whether the current entry's size can be true: its stored bytes fit in the archive, and
    // inflating them gives at most what deflate can give (1032 bytes a byte). A reader sizing a
    // buffer for the whole entry at once checks this first: the size is the archive's word.
    bool entry_size_possible() const;
    // Walks the whole directory and refuses (false, error_text() naming the entry) an archive an
    // honest writer does not make: two entries of one name (find_entry could take either), two
    // central records whose data overlap (one local record counted twice, as inflation bombs
    // do), or an entry whose size its bytes cannot give. Leaves no entry chosen.
    bool check_entries();

    // Opens the current entry (stored or deflated). Encrypted entries are read with the password
    // of an archive opened with one: those of WinZip AES (AES-128 to -256, vendor versions 1 and
    // 2), whose authentication code is checked over the whole entry first, so a wrong password or
    // damaged data fails here (error_text() says which); and those of the old PKWARE encryption,
    // whose header tells a wrong password here (all but one in 256 of them). Every entry's data
    // is read here, not by the library: local and central records that disagree, data that gives
    // more or less than the size claimed, or a CRC that does not match (checked when the entry
    // ends) read as damaged (error_is_damage(); the CRC has a text of its own).
    bool open_entry();
    // Where the current entry's bytes lie in the archive file when it keeps them as they are
    // (stored, not encrypted, of an archive opened from a path): they can then be read in place.
    // False otherwise, and for an entry whose local header the library cannot read. The bytes
    // read in place pass no checksum: crc gets the one the archive gives for them.
    bool stored_entry_offset(std::uint64_t& offset, std::uint32_t* crc = nullptr);
    bool open_entry_with_password(const char* password);
    // Reads up to n bytes of the current entry (opening it when needed) and
    // returns how many were read; 0 at the end, for n = 0, or on any error
    // (read_failed() then tells an error from the end).
    std::size_t read(void* buffer, std::size_t n);
    bool read_failed() const { return read_failed_; }
    // Closes the entry. After everything the entry claims was read, its data must end there and
    // its checksum match: false (read_failed() and error_text() say so) when not.
    bool close_entry();
    // Reads the current entry through to its end and compares its checksum: false (error_text()
    // saying why) when it is damaged, encrypted or gives another size than it claims.
    bool verify_entry();
    // Whether the current entry's stored bytes are still those its writer deflated, known without
    // inflating them: true only for a deflated entry whose central record holds this program's
    // field of their checksum (Zip_Write_File::write_file_entry writes it) with the record's own
    // checksum and size beside it, whose local record agrees with the central one, and whose
    // stored bytes, summed as they lie, give that checksum. Such an entry reads back whole, as
    // verify_entry would find. False tells nothing either way: verify_entry then decides. Leaves
    // no entry open.
    bool stored_bytes_match_their_sum();

    // Writes the current entry to the file at path, whatever the entry's name: into a new file
    // beside it, renamed over path once whole (a link at path is replaced, not written through).
    // False when the entry or the file cannot be opened, on a read or write error, a
    // checksum mismatch, or when the entry gives more than its size or than limit bytes; the
    // partly written file is then removed and the one at path left as it was.
    bool extract(const UnicodeString& path);
    bool extract(const UnicodeString& path, std::uint64_t limit);
    // The same, check seeing each piece of the data before it is written: false from it stops the
    // extraction as a failure does (nothing is left at path's side, the file at path is as it
    // was), with error_text() "the entry's data is refused".
    using Piece_Check = std::function<bool(std::string_view piece)>;
    bool extract(const UnicodeString& path, std::uint64_t limit, const Piece_Check& check);
    bool extract_with_password(const UnicodeString& path, const char* password);
    // Writes the current entry under folder at the relative path its name gives,
    // creating sub-folders; a name that is absolute, holds a drive or a ".."
    // part is refused (false), so nothing is written outside folder. A folder
    // entry (name ending in '/') only creates the folder. written_path, when
    // given, receives the path written.
    bool extract_to_folder(const UnicodeString& folder, UnicodeString* written_path = nullptr);

    // Reads the entry name as UTF-16LE text (size / 2 code units; a byte-order mark
    // stays as the first character). False when the entry is missing or cannot be
    // read whole; the text is then empty.
    bool read_text(const char* name, UnicodeString& text);

    // The reason of the last failure in English, for logs; empty when none was recorded.
    const std::string& error_text() const { return error_text_.english(); }
    // The same reason, for the user (error_reason().shown_text() in the user's language).
    const Text_Reason& error_reason() const { return error_text_.reason(); }
    // Whether the last failure was the entry's data found damaged (its records disagree, or its
    // data does not give what they claim).
    bool error_is_damage() const;
    // How many pieces of entry data were read since opening (diagnostics).
    std::size_t library_read_count() const { return library_reads_; }
    // How many directory records were stepped to since opening, by walks, searches and places
    // (diagnostics).
    std::size_t directory_step_count() const { return directory_steps_; }

private:
    struct Impl;
    static constexpr std::uint32_t unknown_method = 0xFFFF;
    void read_directory();
    bool copy_to_file(const UnicodeString& path, std::uint64_t limit, const Piece_Check* check = nullptr);
    bool open_aes_entry(const char* password, std::uint64_t extra_bytes);
    bool open_own_entry(const char* password);
    int read_piece(unsigned char* out, unsigned n);
    bool close_current();

    std::unique_ptr<Impl> impl_;
    std::uint32_t entry_count_ = 0;
    std::string entry_name_;
    std::uint64_t entry_size_ = 0;
    Zip_Entry_Time entry_time_;
    std::uint32_t entry_dos_date_ = 0;
    std::uint32_t internal_attributes_ = 0;
    std::uint32_t external_attributes_ = 0;
    std::uint32_t compression_method_ = 0;
    std::uint32_t entry_flags_ = 0;
    // The compression of the data itself: the method of an AES entry's extra field.
    std::uint32_t data_method_ = 0;
    std::uint64_t compressed_size_ = 0;
    // The archive file's size when it was opened (0 when unknown).
    std::uint64_t archive_bytes_ = 0;
    // The bytes before the archive's own start (a self-extracting program).
    std::uint64_t archive_prefix_ = 0;
    bool entry_open_ = false;
    bool read_failed_ = false;
    UnicodeString path_;
    Zip_Failure error_text_;
    std::size_t library_reads_ = 0;
    std::size_t directory_steps_ = 0;
};
