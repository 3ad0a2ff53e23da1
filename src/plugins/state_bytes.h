// Little-endian bytes of the states plug-ins keep (measurement states, view
// states): a writer that appends, and a reader that never reads past the end it
// was given and remembers that it ran short. Headless, no allocation on reading.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace plugin {

static_assert(std::endian::native == std::endian::little, "the states are written as the machine holds them");

class State_Writer {
public:
    explicit State_Writer(std::vector<std::uint8_t>& out) : out_(out) {}
    template <typename T> void put(T value) {
        static_assert(std::is_trivially_copyable_v<T>);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
        out_.insert(out_.end(), bytes, bytes + sizeof value);
    }
    void zeros(std::size_t n) { out_.insert(out_.end(), n, 0); }
    void bytes(const void* data, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(data);
        out_.insert(out_.end(), b, b + n);
    }
    std::size_t size() const { return out_.size(); }

private:
    std::vector<std::uint8_t>& out_;
};

class State_Reader {
public:
    State_Reader(const std::uint8_t* data, std::size_t size)
        : data_(data), left_(data != nullptr ? size : 0) {}
    // The value, or T() once the bytes ran short (failed() tells).
    template <typename T> T get() {
        static_assert(std::is_trivially_copyable_v<T>);
        T value{};
        if (!take(sizeof value)) return value;
        std::memcpy(&value, data_ - sizeof value, sizeof value);
        return value;
    }
    bool skip(std::size_t n) { return take(n); }
    bool copy(void* into, std::size_t n) {
        if (!take(n)) return false;
        std::memcpy(into, data_ - n, n);
        return true;
    }
    // A count read from the bytes, refused (failed) when that many records of
    // record_size cannot be there.
    bool count_fits(std::uint32_t count, std::size_t record_size) {
        if (failed_ || record_size == 0 || count > left_ / record_size) failed_ = true;
        return !failed_;
    }
    bool failed() const { return failed_; }
    bool at_end() const { return left_ == 0; }
    std::size_t left() const { return left_; }
    const std::uint8_t* position() const { return data_; }

private:
    bool take(std::size_t n) {
        if (failed_ || n > left_) {
            failed_ = true;
            return false;
        }
        data_ += n;
        left_ -= n;
        return true;
    }
    const std::uint8_t* data_;
    std::size_t left_;
    bool failed_ = false;
};

// A counted list: a 32-bit count, then the records. The count is checked against
// what is left before anything is kept; false when the bytes ran short.
template <typename T, typename Get>
bool read_list(State_Reader& r, std::vector<T>& list, std::size_t record_size, Get get) {
    const auto count = r.get<std::uint32_t>();
    if (!r.count_fits(count, record_size)) return false;
    list.clear();
    list.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        list.push_back(get());
    return !r.failed();
}

template <typename T, typename Put> void write_list(State_Writer& w, const std::vector<T>& list, Put put) {
    w.put(static_cast<std::uint32_t>(list.size()));
    for (const T& item : list)
        put(item);
}

} // namespace plugin
