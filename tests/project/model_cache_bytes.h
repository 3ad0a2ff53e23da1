// A model cache written by hand, for the tests of its frame and of its readers.
#pragma once

#include "project_test_support.h"

#include "core/kv_buff.h"
#include "core/kv_file.h"

#include <cstdint>
#include <string>

namespace model_cache_test {

// A cache written by hand: the header, then items appended one by one.
class Cache_Bytes {
public:
    explicit Cache_Bytes(int16_t version = 1, int16_t sub_version = model_cache_sub_version) {
        Kv_File_Header header;
        kv_header_init(header);
        header.set_kind(kv_kind_model_cache);
        header.set_version(version);
        header.set_sub_version(sub_version);
        bytes_.write_bytes(header.bytes, static_cast<int>(kv_header_size));
    }
    Cache_Bytes& byte(uint8_t b) {
        bytes_.write_byte(b);
        return *this;
    }
    Cache_Bytes& int32(int32_t v) {
        bytes_.write_int(v);
        return *this;
    }
    Cache_Bytes& block(const KvBuff& b) {
        bytes_.write_buffer(b);
        return *this;
    }
    Cache_Bytes& block(const std::string& b) {
        bytes_.write_uint(static_cast<uint32_t>(b.size()));
        bytes_.write_bytes(b.data(), static_cast<int>(b.size()));
        return *this;
    }
    // Tag 21 with a file list holding the given file node bytes, and the counter.
    Cache_Bytes& files(const std::string& list, int32_t counter = 7) {
        KvBuff b;
        b.write_int64(0);
        b.write_uint(static_cast<uint32_t>(list.size()));
        b.write_bytes(list.data(), static_cast<int>(list.size()));
        b.write_int(counter);
        return byte(cache_tag_files).block(b);
    }
    Cache_Read_Result read(Ifc_Tree& model) const {
        return read_model_cache_bytes(bytes_.data(), bytes_.size(), model);
    }
    const uint8_t* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }

private:
    KvBuff bytes_;
};

inline void write_vector(KvBuff& b, double x, double y, double z) {
    b.write_double(x);
    b.write_double(y);
    b.write_double(z);
}

inline std::string bytes_of(const KvBuff& b) {
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

} // namespace model_cache_test
