/*
 * Turns a password and salt into keys, runs the counter-mode cipher and the HMAC over an entry's
 * bytes, and reads or builds the records of zip extra fields. derive_zip_aes_keys comes first; its
 * two keys then go to the start of Zip_Aes_Cipher and of Zip_Aes_Mac. Because apply works in place
 * and the code covers encrypted bytes, a reader calls update before apply and a writer after it. A
 * library that cannot be opened shows up as a false return, while wiping and comparing have loops
 * of their own to fall back on.
 */
#include "core/detail/zip_aes.h"

#include "platform/crypto_library.h"

#include <algorithm>
#include <cstring>

namespace detail {

namespace {

// The crypto library is opened when an encrypted entry is first met (most processes never meet
// one); where it cannot be opened, every call here fails as a failing library call does.
const Crypto_Library* crypto() {
    return crypto_library();
}

// Key material overwritten in a way the compiler keeps.
void wipe_key_bytes(void* bytes, std::size_t n) {
    // The library's own cleanse is preferred; without it, the writes below go through a volatile
    // pointer, which the compiler may not drop as dead stores.
    if (crypto() != nullptr) {
        crypto()->cleanse(bytes, n);
        return;
    }
    auto* p = static_cast<volatile unsigned char*>(bytes);
    for (std::size_t i = 0; i < n; ++i)
        p[i] = 0;
}

// Part of the format: another count derives other keys from the same password, so existing entries
// would no longer open.
constexpr int key_rounds = 1000;
// Counter blocks made ready at once: one library call per 4 KiB of key stream.
constexpr std::size_t blocks_per_batch = 256;
constexpr std::size_t block_bytes = 16;

// Strengths 1, 2 and 3 give 16, 24 and 32 bytes; 0 marks an unknown strength, which
// derive_zip_aes_keys refuses.
std::size_t key_bytes(int strength) {
    return strength >= 1 && strength <= 3 ? 8 + 8 * static_cast<std::size_t>(strength) : 0;
}

// ECB because the cipher only ever encrypts counter blocks, each by itself; the chaining is
// replaced by the XOR in apply. Null when the library is missing or the key has another size.
const EVP_CIPHER* block_cipher(std::size_t key_size) {
    const Crypto_Library* c = crypto();
    if (c == nullptr) return nullptr;
    switch (key_size) {
    case 16:
        return c->aes_128_ecb();
    case 24:
        return c->aes_192_ecb();
    case 32:
        return c->aes_256_ecb();
    default:
        return nullptr;
    }
}

} // namespace

std::size_t zip_aes_salt_bytes(int strength) {
    // Half the key: 8, 12 or 16 bytes.
    return key_bytes(strength) / 2;
}

bool derive_zip_aes_keys(const char* password, const unsigned char* salt, int strength, Zip_Aes_Keys& keys) {
    const std::size_t key_size = key_bytes(strength);
    if (key_size == 0 || !password || !salt || crypto() == nullptr) return false;
    // One derivation yields all three parts in a row. For strength 3 that is 66 bytes: 0 to 31 the
    // cipher key, 32 to 63 the MAC key, 64 and 65 the verifier.
    std::vector<unsigned char> derived(2 * key_size + zip_aes_verifier_bytes);
    if (crypto()->pbkdf2_hmac_sha1(password, static_cast<int>(std::strlen(password)), salt,
                                   static_cast<int>(zip_aes_salt_bytes(strength)), key_rounds,
                                   static_cast<int>(derived.size()), derived.data()) != 1)
        return false;
    keys.cipher_key.assign(derived.begin(), derived.begin() + static_cast<std::ptrdiff_t>(key_size));
    keys.mac_key.assign(derived.begin() + static_cast<std::ptrdiff_t>(key_size),
                        derived.begin() + static_cast<std::ptrdiff_t>(2 * key_size));
    std::memcpy(keys.verifier, derived.data() + 2 * key_size, zip_aes_verifier_bytes);
    // The vector's memory goes back to the heap on return, so the joined copy of both keys is
    // overwritten first.
    wipe_key_bytes(derived.data(), derived.size());
    return true;
}

struct Zip_Aes_Cipher::Impl {
    EVP_CIPHER_CTX* context = crypto() != nullptr ? crypto()->cipher_context_new() : nullptr;
    std::uint64_t counter_low = 1;
    std::uint64_t counter_high = 0;
    unsigned char stream[blocks_per_batch * block_bytes] = {};
    // Bytes of stream already spent; equal to the stream's size, it means that none are left and
    // apply must refill.
    std::size_t used = sizeof stream;

    ~Impl() {
        if (context != nullptr) crypto()->cipher_context_free(context);
        wipe_key_bytes(stream, sizeof stream);
    }

    bool refill() {
        unsigned char counters[sizeof stream];
        for (std::size_t b = 0; b < blocks_per_batch; ++b) {
            // Each block is the counter with its lowest byte first. The first batch holds 1 to
            // 256: block 0 begins 01 00, block 255 begins 00 01. The next batch goes on from 257.
            unsigned char* block = counters + b * block_bytes;
            for (int i = 0; i < 8; ++i) {
                block[i] = static_cast<unsigned char>(counter_low >> (8 * i));
                block[8 + i] = static_cast<unsigned char>(counter_high >> (8 * i));
            }
            // The low half wrapping to 0 carries into the high half, which makes the two one
            // 128-bit number.
            if (++counter_low == 0) ++counter_high;
        }
        int out = 0;
        if (crypto()->encrypt_update(context, stream, &out, counters, static_cast<int>(sizeof counters)) !=
                1 ||
            out != static_cast<int>(sizeof stream))
            return false;
        used = 0;
        return true;
    }
};

// The library is loaded by the first start: a plain entry's reading holds a cipher it never
// starts, and opening the crypto library took a project's open some milliseconds.
Zip_Aes_Cipher::Zip_Aes_Cipher() = default;
Zip_Aes_Cipher::~Zip_Aes_Cipher() = default;

bool Zip_Aes_Cipher::start(const std::vector<unsigned char>& key) {
    if (!impl_) impl_ = std::make_unique<Impl>();
    const EVP_CIPHER* cipher = block_cipher(key.size());
    // The context is null when the library could not give one. Padding is turned off since refill
    // passes whole blocks and expects exactly as many bytes back.
    if (!impl_->context || !cipher ||
        crypto()->encrypt_init(impl_->context, cipher, nullptr, key.data(), nullptr) != 1 ||
        crypto()->cipher_context_set_padding(impl_->context, 0) != 1)
        return false;
    impl_->counter_low = 1;
    impl_->counter_high = 0;
    // Marks the stream as spent, so that no bytes made with an earlier key are used and the first
    // apply refills from counter 1.
    impl_->used = sizeof impl_->stream;
    return true;
}

bool Zip_Aes_Cipher::apply(unsigned char* data, std::size_t n) {
    // Without a start there is no key stream, and only an empty request can succeed.
    if (!impl_) return n == 0;
    while (n > 0) {
        // The place in the stream is kept between calls, so data may come in pieces of any size:
        // after 10 bytes, a call for 20 uses stream bytes 10 to 29.
        if (impl_->used == sizeof impl_->stream && !impl_->refill()) return false;
        const std::size_t k = std::min(n, sizeof impl_->stream - impl_->used);
        for (std::size_t i = 0; i < k; ++i)
            data[i] ^= impl_->stream[impl_->used + i];
        impl_->used += k;
        data += k;
        n -= k;
    }
    return true;
}

struct Zip_Aes_Mac::Impl {
    // Declared before context, which is made from it; members are initialised in the order of
    // declaration.
    EVP_MAC* mac = crypto() != nullptr ? crypto()->mac_fetch(nullptr, "HMAC", nullptr) : nullptr;
    EVP_MAC_CTX* context = mac ? crypto()->mac_context_new(mac) : nullptr;

    ~Impl() {
        if (context != nullptr) crypto()->mac_context_free(context);
        if (mac != nullptr) crypto()->mac_free(mac);
    }
};

// Unlike the cipher, constructing this already asks for the library. impl_ is never null
// afterwards, so the methods test only its context.
Zip_Aes_Mac::Zip_Aes_Mac() : impl_(std::make_unique<Impl>()) {}
Zip_Aes_Mac::~Zip_Aes_Mac() = default;

bool Zip_Aes_Mac::start(const std::vector<unsigned char>& key) {
    if (!impl_->context) return false;
    char digest[] = "SHA1";
    // The size 0 lets the library measure the digest's name itself, and the end entry closes the
    // list it walks.
    const OSSL_PARAM parameters[] = {crypto()->param_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                     crypto()->param_end()};
    return crypto()->mac_init(impl_->context, key.data(), key.size(), parameters) == 1;
}

bool Zip_Aes_Mac::update(const unsigned char* data, std::size_t n) {
    // Empty input succeeds even without a context, so a true result for it doesn't show that the
    // code was started.
    return n == 0 || (impl_->context != nullptr && crypto()->mac_update(impl_->context, data, n) == 1);
}

bool Zip_Aes_Mac::finish(unsigned char (&code)[zip_aes_mac_bytes]) {
    unsigned char full[EVP_MAX_MD_SIZE];
    std::size_t size = 0;
    // SHA-1 gives 20 bytes, of which 10 are copied; a shorter result is refused before the copy
    // could read unset bytes.
    if (impl_->context == nullptr || crypto()->mac_final(impl_->context, full, &size, sizeof full) != 1 ||
        size < zip_aes_mac_bytes)
        return false;
    std::memcpy(code, full, zip_aes_mac_bytes);
    return true;
}

bool zip_aes_codes_equal(const unsigned char* a, const unsigned char* b, std::size_t n) {
    if (crypto() != nullptr) return crypto()->codes_compare(a, b, n) == 0;
    // Gathers the differing bits of all n bytes with no early exit, so the time taken tells
    // nothing about the first difference.
    unsigned char differ = 0;
    for (std::size_t i = 0; i < n; ++i)
        differ |= static_cast<unsigned char>(a[i] ^ b[i]);
    return differ == 0;
}

std::uint64_t zip_get_le(const unsigned char* at, int bytes) {
    std::uint64_t value = 0;
    // Starts at the highest byte: 34 12 gives 0x12, then 0x1234. Reading single bytes makes
    // alignment and the machine's byte order irrelevant.
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | at[i];
    return value;
}

void zip_put_le(unsigned char* at, std::uint64_t value, int bytes) {
    // Higher bytes that don't fit are dropped: 0x12345 put in 2 bytes leaves 45 23.
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

Zip_Aes_Field find_zip_aes_field(const unsigned char* extra, std::size_t size) {
    Zip_Aes_Field field;
    for (std::size_t at = 0; extra && at + 4 <= size;) {
        const auto id = zip_get_le(extra + at, 2);
        const auto bytes = static_cast<std::size_t>(zip_get_le(extra + at + 2, 2));
        // The loop's condition keeps this subtraction from wrapping. A record claiming more than
        // what remains ends the walk, as no later record's start can be known.
        if (bytes > size - at - 4) break;
        const unsigned char* data = extra + at + 4;
        // The seven bytes are version (2), the letters AE, strength (1) and method (2). Longer
        // records are accepted, and the strength is passed on unchecked.
        if (id == zip_aes_extra_id && bytes >= zip_aes_extra_data_bytes && data[2] == 'A' && data[3] == 'E') {
            field.found = true;
            field.vendor_version = static_cast<unsigned>(zip_get_le(data, 2));
            field.strength = data[4];
            field.method = static_cast<unsigned>(zip_get_le(data + 5, 2));
            return field;
        }
        at += 4 + bytes;
    }
    return field;
}

std::vector<unsigned char> zip_stored_sum_field(std::uint32_t stored_crc, std::uint32_t crc,
                                                std::uint64_t size) {
    // 21 bytes in all. The offsets here count from the id, those in find_zip_stored_sum from the
    // data, 4 less: the stored CRC is at 5 here and at 1 there. Both must change together.
    std::vector<unsigned char> field(4 + zip_stored_sum_data_bytes);
    zip_put_le(field.data(), zip_stored_sum_id, 2);
    zip_put_le(field.data() + 2, zip_stored_sum_data_bytes, 2);
    field[4] = static_cast<unsigned char>(zip_stored_sum_version);
    zip_put_le(field.data() + 5, stored_crc, 4);
    zip_put_le(field.data() + 9, crc, 4);
    zip_put_le(field.data() + 13, size, 8);
    return field;
}

Zip_Stored_Sum find_zip_stored_sum(const unsigned char* extra, std::size_t size) {
    Zip_Stored_Sum sum;
    for (std::size_t at = 0; extra && at + 4 <= size;) {
        const auto id = zip_get_le(extra + at, 2);
        const auto bytes = static_cast<std::size_t>(zip_get_le(extra + at + 2, 2));
        if (bytes > size - at - 4) break;
        const unsigned char* data = extra + at + 4;
        // The length must match exactly here; a record of another version or length is stepped
        // over and the search goes on.
        if (id == zip_stored_sum_id && bytes == zip_stored_sum_data_bytes &&
            data[0] == zip_stored_sum_version) {
            sum.found = true;
            sum.stored_crc = static_cast<std::uint32_t>(zip_get_le(data + 1, 4));
            sum.crc = static_cast<std::uint32_t>(zip_get_le(data + 5, 4));
            sum.size = zip_get_le(data + 9, 8);
            return sum;
        }
        at += 4 + bytes;
    }
    return sum;
}

std::uint64_t zip_central_local_offset(const unsigned char* header, const unsigned char* extra,
                                       std::size_t extra_size) {
    // The caller must supply the whole fixed part of the header, as bytes 42 to 45 are read
    // without a length check.
    const std::uint64_t offset = zip_get_le(header + 42, 4);
    if (offset != 0xFFFFFFFFu) return offset;
    // The zip64 field holds, in this order, the sizes whose 32-bit fields hold the marker, then
    // the offset.
    std::size_t skip = 0;
    // With only the uncompressed size marked, skip is 8 and the offset is read from data bytes 8
    // to 15, so the field needs at least 16.
    if (zip_get_le(header + 24, 4) == 0xFFFFFFFFu) skip += 8;
    if (zip_get_le(header + 20, 4) == 0xFFFFFFFFu) skip += 8;
    for (std::size_t at = 0; extra && at + 4 <= extra_size;) {
        const auto id = zip_get_le(extra + at, 2);
        const auto bytes = static_cast<std::size_t>(zip_get_le(extra + at + 2, 2));
        if (bytes > extra_size - at - 4) break;
        if (id == 1 && skip + 8 <= bytes) return zip_get_le(extra + at + 4 + skip, 8);
        at += 4 + bytes;
    }
    // With no usable zip64 field the marker itself comes back, so a caller can get 0xFFFFFFFF.
    return offset;
}

bool zip_central_sizes(std::uint64_t& compressed, std::uint64_t& uncompressed, const unsigned char* extra,
                       std::size_t extra_size) {
    const bool uncompressed_marked = uncompressed == 0xFFFFFFFFu;
    const bool compressed_marked = compressed == 0xFFFFFFFFu;
    if (!uncompressed_marked && !compressed_marked) return true;
    // Only marked sizes take up room: 16 bytes for both, or 8 for one, which then comes first
    // whichever it is.
    const std::size_t needed = (uncompressed_marked ? 8u : 0u) + (compressed_marked ? 8u : 0u);
    for (std::size_t at = 0; extra && at + 4 <= extra_size;) {
        const auto id = zip_get_le(extra + at, 2);
        const auto bytes = static_cast<std::size_t>(zip_get_le(extra + at + 2, 2));
        if (bytes > extra_size - at - 4) break;
        if (id == 1) {
            // Tested before either size is written, so that a false return leaves both untouched.
            if (needed > bytes) return false;
            const unsigned char* value = extra + at + 4;
            if (uncompressed_marked) {
                uncompressed = zip_get_le(value, 8);
                value += 8;
            }
            if (compressed_marked) compressed = zip_get_le(value, 8);
            return true;
        }
        at += 4 + bytes;
    }
    return false;
}

bool zip_aes_random_salt(unsigned char* out, std::size_t n) {
    // Only a result of 1 counts as success; no other random source is tried when the library is
    // missing.
    return crypto() != nullptr && crypto()->rand_bytes(out, static_cast<int>(n)) == 1;
}

} // namespace detail
