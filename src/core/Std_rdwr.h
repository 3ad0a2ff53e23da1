// Raw writes to a KV_FH handle of the file layer: the bytes as they lie in memory.
#pragma once

#include <cstddef>
#include <cstdint>

// The 4 bytes of value, little-endian; true only when all 4 were written.
bool std_write_int(int handle, std::int32_t value);
// n bytes of data; false for null data, true only when all n were written.
bool std_write_bytes(int handle, const void* data, std::size_t n);
