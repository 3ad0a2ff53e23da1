// The index triples of a triangulated face set or a triangle texture map, held in 16 bits a
// number while every number fits: a Revit export's face sets list a few thousand points each,
// and their triples in 32-bit numbers were 2.4 MB of its open model.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

class Index_Triples {
public:
    using value_type = std::array<int32_t, 3>;

    // Reads the triples by value, as the numbers were pushed.
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Index_Triples::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = value_type;

        const_iterator(const Index_Triples& triples, std::size_t at) : triples_(&triples), at_(at) {}
        value_type operator*() const { return (*triples_)[at_]; }
        const_iterator& operator++() {
            ++at_;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return at_ == other.at_; }
        bool operator!=(const const_iterator& other) const { return at_ != other.at_; }

    private:
        const Index_Triples* triples_;
        std::size_t at_;
    };

    std::size_t size() const { return (wide_.empty() ? narrow_.size() : wide_.size()) / 3; }
    bool empty() const { return size() == 0; }
    value_type operator[](std::size_t i) const {
        if (!wide_.empty()) return {wide_[3 * i], wide_[3 * i + 1], wide_[3 * i + 2]};
        return {narrow_[3 * i], narrow_[3 * i + 1], narrow_[3 * i + 2]};
    }
    const_iterator begin() const { return const_iterator(*this, 0); }
    const_iterator end() const { return const_iterator(*this, size()); }

    // Room for count triples in the narrow numbers; a triple that does not fit them makes room
    // for as many in the wide ones.
    void reserve(std::size_t count) {
        if (wide_.empty())
            narrow_.reserve(3 * count);
        else
            wide_.reserve(3 * count);
    }
    void push_back(const value_type& t) {
        if (wide_.empty() && fits(t[0]) && fits(t[1]) && fits(t[2])) {
            narrow_.push_back(static_cast<std::uint16_t>(t[0]));
            narrow_.push_back(static_cast<std::uint16_t>(t[1]));
            narrow_.push_back(static_cast<std::uint16_t>(t[2]));
            return;
        }
        if (wide_.empty()) widen();
        wide_.insert(wide_.end(), t.begin(), t.end());
    }
    // The triples from count runs of three little-endian 32-bit numbers (a cache record's,
    // checked against its length by the caller): the numbers push_back would hold, in room for
    // exactly these, filled in one pass (pushed one by one, a face set's thousands of triples
    // grew their list a doubling at a time).
    void assign_le32(const std::uint8_t* bytes, std::size_t count) {
        const std::size_t numbers = 3 * count;
        bool narrow = true;
        for (std::size_t k = 0; k < numbers && narrow; ++k)
            narrow = fits(number_at(bytes + 4 * k));
        clear();
        if (narrow) {
            narrow_.resize(numbers);
            for (std::size_t k = 0; k < numbers; ++k)
                narrow_[k] = static_cast<std::uint16_t>(number_at(bytes + 4 * k));
        } else {
            wide_.resize(numbers);
            for (std::size_t k = 0; k < numbers; ++k)
                wide_[k] = number_at(bytes + 4 * k);
        }
    }
    void clear() {
        std::vector<std::uint16_t>().swap(narrow_);
        std::vector<int32_t>().swap(wide_);
    }

private:
    static bool fits(int32_t v) { return v >= 0 && v <= 0xffff; }
    static int32_t number_at(const std::uint8_t* at) {
        std::uint32_t v;
        std::memcpy(&v, at, sizeof v);
        if constexpr (std::endian::native != std::endian::little)
            v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
        return static_cast<int32_t>(v);
    }
    // The numbers so far moved to 32 bits, with the room the narrow ones had.
    void widen() {
        wide_.reserve(std::max<std::size_t>(narrow_.capacity(), narrow_.size() + 3));
        wide_.assign(narrow_.begin(), narrow_.end());
        std::vector<std::uint16_t>().swap(narrow_);
    }

    // Three numbers a triple; narrow_ is used while wide_ is empty.
    std::vector<std::uint16_t> narrow_;
    std::vector<int32_t> wide_;
};
