// Fuzz target of the binary buffer's readers: the input is the buffer, and its
// own bytes choose the next reader, so every reader meets every kind of
// truncation. Only KvReadException may come out of a reader.
#include "core/kv_buff.h"
#include "core/kv_str.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr int max_nesting = 4;

void read_all(KvBuff& b, int depth) {
    for (;;) {
        const int op = b.read_byte_or(0xFF);
        if (op == 0xFF && b.remaining() == 0) return;
        try {
            switch (op % 12) {
            case 0:
                b.read_int();
                break;
            case 1:
                b.read_double_or(0.0);
                break;
            case 2:
                b.read_cstr();
                break;
            case 3: {
                const char16_t* w = b.read_wstr();
                if (w != nullptr) {
                    char16_t first = 0;
                    std::memcpy(&first, w, sizeof first);
                }
                break;
            }
            case 4: {
                UnicodeString u;
                b.read_unicodestring(u);
                break;
            }
            case 5:
                b.read_block_or_null();
                break;
            case 6: {
                KvStr s;
                b.read_kvstr(s);
                break;
            }
            case 7: {
                KvStr s;
                b.read_kvstr_or(s, empty_kvstr());
                break;
            }
            case 8: {
                KvBuff inner;
                if (b.read_buffer(inner) && depth < max_nesting) read_all(inner, depth + 1);
                break;
            }
            case 9:
                b.skip(b.read_byte_or(0));
                break;
            case 10: {
                std::string s;
                b.read_ansistring(s);
                break;
            }
            default:
                b.read_int64_or(0);
                break;
            }
        } catch (const KvReadException&) {
            // Expected for truncated input; the position did not move, so step on.
            if (b.remaining() == 0) return;
            b.skip(1);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    KvBuff b;
    b.attach(data, static_cast<std::uint32_t>(size));
    read_all(b, 0);
    return 0;
}
