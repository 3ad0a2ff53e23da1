#include "step/code_page_text.h"

#include "step/detail/code_page_tables.h"

bool code_page_has_table(int code_page) {
    for (int i = 0; i < detail::code_page_table_count; ++i)
        if (detail::code_page_tables[i].number == code_page) return true;
    return false;
}

bool code_page_to_utf16(std::string_view bytes, int code_page, std::u16string& out, std::size_t& bad_at) {
    out.clear();
    if (!code_page_has_table(code_page)) {
        bad_at = 0;
        return false;
    }
    out.reserve(bytes.size());
    const detail::Double_Byte_Table* pairs = detail::double_byte_table(code_page);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<uint8_t>(bytes[i]);
        if (pairs != nullptr && pairs->is_lead(byte)) {
            // A lead byte and its trail make one character of a two-byte code page (932).
            const char16_t c =
                i + 1 < bytes.size() ? pairs->pair(byte, static_cast<uint8_t>(bytes[i + 1])) : u'\uFFFD';
            if (c == u'\uFFFD') {
                bad_at = i;
                return false;
            }
            out.push_back(c);
            ++i;
            continue;
        }
        const char16_t c = detail::code_page_char(code_page, byte);
        if (c == u'\uFFFD') {
            bad_at = i;
            return false;
        }
        out.push_back(c);
    }
    return true;
}
