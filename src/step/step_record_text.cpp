#include "step/step_record_text.h"

#include "core/strings_pool.h"
#include "step/step_reader_state.h"
#include "step/step_records.h"
#include "step/step_tokenizer.h"

#include <algorithm>
#include <cstring>

namespace {

// A kept string at p (on its marker): its bytes; p moves past it. A length that
// runs past the text (never written by the reader) is cut at its end.
std::string_view kept_string(std::string_view raw, std::size_t& p) {
    uint32_t length = 0;
    std::size_t avail = raw.size() - p - 1;
    std::memcpy(&length, raw.data() + p + 1, std::min<std::size_t>(sizeof length, avail));
    std::size_t start = std::min(raw.size(), p + 1 + sizeof length);
    std::size_t n = std::min<std::size_t>(length, raw.size() - start);
    p = start + n;
    return raw.substr(start, n);
}

bool is_kept_string(char c) {
    return c == step_raw_string_marker || c == step_broken_string_marker;
}

// The cache's hash of a text: four characters at a time (a character at a time cost the parsers
// a twentieth of their time). Only the cache's slots depend on it.
std::uint64_t text_hash(const char16_t* text, std::size_t length) {
    constexpr std::uint64_t multiplier = 0x9E3779B97F4A7C15ull;
    std::uint64_t h = length * multiplier;
    std::size_t i = 0;
    for (; i + 4 <= length; i += 4) {
        std::uint64_t word;
        std::memcpy(&word, text + i, sizeof word);
        h = (h ^ word) * multiplier;
        h ^= h >> 29;
    }
    for (; i < length; ++i)
        h = (h ^ text[i]) * multiplier;
    return h ^ (h >> 32);
}

} // namespace

Reader_String_Cache::Reader_String_Cache(int pool) : generation_(reader_storage_generation()), pool_(pool) {}

const char16_t* Reader_String_Cache::intern(const char16_t* text, std::size_t length) {
    if (!text || length == 0) return KV::Strings_Pool::empty_text();
    unsigned now = reader_storage_generation();
    if (now != generation_) {
        if (!empty_) slots_.fill({});
        empty_ = true;
        generation_ = now;
    }
    std::uint64_t hash = text_hash(text, length);
    Slot& slot = slots_[hash & (size - 1)];
    if (slot.text && slot.hash == hash && slot.length == length &&
        std::memcmp(slot.text, text, length * sizeof(char16_t)) == 0)
        return slot.text;
    std::size_t kept = 0;
    const char16_t* pooled = keep_reader_string(text, length, pool_, kept);
    // A text with an embedded zero is pooled shorter; its slot then never matches it.
    slot = {hash, pooled, kept};
    empty_ = false;
    return pooled;
}

void Reader_String_Cache::set_pool(int pool) {
    if (!empty_) slots_.fill({});
    empty_ = true;
    generation_ = reader_storage_generation();
    pool_ = pool;
}

Step_Prepare prepare_step_record(std::string_view raw, std::string& prepared, Reader_String_Cache& cache) {
    thread_local std::u16string decoded; // keeps its capacity from string to string
    prepared.clear();
    Step_Prepare result = Step_Prepare::ok;
    std::size_t p = 0;
    while (p < raw.size()) {
        std::size_t next = p;
        while (next < raw.size() && !is_kept_string(raw[next]))
            ++next;
        prepared.append(raw.data() + p, next - p);
        if (next == raw.size()) break;
        const bool broken = raw[next] == step_broken_string_marker;
        std::string_view body = kept_string(raw, next);
        p = next;
        if (broken || !decode_step_string_body(body, step_code_page, decoded)) {
            latin1_string(body, decoded);
            result = Step_Prepare::broken_string;
        }
        const char16_t* text = cache.intern(decoded.data(), decoded.size());
        prepared += step_string_marker;
        prepared.append(reinterpret_cast<const char*>(&text), sizeof text);
    }
    return result;
}

void latin1_string(std::string_view bytes, std::u16string& out) {
    out.resize(bytes.size());
    for (std::size_t k = 0; k < bytes.size(); ++k)
        out[k] = static_cast<uint8_t>(bytes[k]);
}

bool step_record_has_broken_string(std::string_view raw) {
    std::u16string decoded;
    for (std::size_t p = 0; p < raw.size();) {
        if (!is_kept_string(raw[p])) {
            ++p;
            continue;
        }
        const bool broken = raw[p] == step_broken_string_marker;
        std::string_view body = kept_string(raw, p);
        if (broken || !decode_step_string_body(body, step_code_page, decoded)) return true;
    }
    return false;
}

UnicodeString step_record_excerpt(std::string_view raw, std::size_t max_chars) {
    std::u16string shown;
    std::u16string decoded;
    std::size_t p = 0;
    while (p < raw.size() && shown.size() < max_chars) {
        if (!is_kept_string(raw[p])) {
            shown += static_cast<char16_t>(static_cast<uint8_t>(raw[p++]));
            continue;
        }
        const bool broken = raw[p] == step_broken_string_marker;
        // A message needs only the start of a long string.
        std::string_view body = kept_string(raw, p).substr(0, 4 * max_chars);
        if (broken || !decode_step_string_body(body, step_code_page, decoded)) {
            decoded.clear();
            for (char c : body)
                decoded += static_cast<char16_t>(static_cast<uint8_t>(c));
        }
        shown += u'\'';
        shown += decoded;
        shown += u'\'';
    }
    bool cut = p < raw.size() || shown.size() > max_chars;
    if (shown.size() > max_chars) shown.resize(max_chars);
    if (cut) shown += u"...";
    return UnicodeString(shown);
}
