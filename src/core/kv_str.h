// KvStr: the program's growable 8-bit string (STEP reader, XML parser, binary
// buffer), and the conversions between UTF-16 and the system 8-bit code page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The system 8-bit code page of the program's own 8-bit texts is Windows-1250,
// whatever the machine's locale: captions and settings lists written by one
// installation must read back alike on another. Characters it lacks become '?';
// its five unassigned bytes map to the code points of the same number.
std::string system_8bit_from_utf16(std::u16string_view text);
std::u16string utf16_from_system_8bit(std::string_view text);

// One pointer to the characters, with an 8-byte header (capacity, then length,
// both 32-bit) in front of them in the same allocation. A KvStr that never got
// storage is null and reads as the empty text. Growth failures end the program
// through fatal_out_of_memory. Copies are deep.
class KvStr {
public:
    KvStr() = default;
    explicit KvStr(const char* text) { assign(text); }
    KvStr(const KvStr& other);
    KvStr& operator=(const KvStr& other);
    KvStr(KvStr&& other) noexcept : chars_(other.chars_) { other.chars_ = nullptr; }
    KvStr& operator=(KvStr&& other) noexcept;
    ~KvStr() { free(); }

    // Room for n characters: when the capacity is not above n it becomes n.
    void reserve(int n);
    // reserve(n + 1), terminated at n; bytes not written before are zero.
    void set_length(int n);
    // A null or empty text only sets the length to 0; a null KvStr stays null.
    void assign(const char* text);
    // n counts the terminator as counted texts of the binary buffer do: n - 1
    // bytes are taken; n < 1 gives the empty text.
    void assign_counted(const char* bytes, int n);
    void assign_w(const char16_t* text);
    void append(const char* text);
    void append_char(char c); // the zero character is ignored
    void append_bytes(const char* bytes, int n);
    void append_w(const char16_t* text);
    void clear(); // length 0, storage kept
    void free();  // the string becomes null

    // Order of the texts (negative, 0, positive), null taken as empty. The
    // case-insensitive forms fold the letters of the system code page.
    int compare(const char* text) const;
    int compare_nocase(const char* text) const;
    bool equals_nocase(const char* text) const { return compare_nocase(text) == 0; }
    // Byte-wise; a null text is never equal.
    bool equals(const char* text) const;
    // Byte-wise; a null text equals only a null KvStr.
    bool same_as(const char* text) const;
    bool ends_with_nocase(const char* suffix) const;

    bool is_null() const { return chars_ == nullptr; }
    // The text, "" for a null KvStr.
    const char* c_str() const { return chars_ != nullptr ? chars_ : ""; }
    // The characters, null for a null KvStr.
    const char* data() const { return chars_; }
    int length() const;
    int capacity() const;
    std::string_view view() const { return {c_str(), static_cast<std::size_t>(length())}; }

private:
    struct Header {
        std::int32_t capacity;
        std::int32_t length;
    };
    Header* header() const;
    void reallocate(std::int64_t capacity);
    void grow_for(std::int64_t added);

    char* chars_ = nullptr;
};

// The program-wide empty text that readers take as their default.
const KvStr& empty_kvstr();
