// Seldom_Vector: a list that most of its owners leave empty, in the room of one pointer. An owner
// held by the thousand (a model's products) carries several lists that only a few of them ever
// fill (section lines and caps, split planes, text objects): as std::vector each took 24 bytes of
// every owner. The list's storage is made by the first call that adds to it or asks for it to
// change (vector()); until then every read answers as an empty list and nothing is allocated.
// Reads through the const members never allocate, so a reader on another thread sees what a
// std::vector would show it; writers need the same care as with a std::vector.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

template <typename T> class Seldom_Vector {
public:
    using value_type = T;
    using size_type = std::size_t;
    // Pointers into the list: a walk over an empty list makes nothing.
    using iterator = T*;
    using const_iterator = const T*;

    Seldom_Vector() = default;
    explicit Seldom_Vector(std::vector<T> items) { *this = std::move(items); }
    Seldom_Vector(const Seldom_Vector& other) { *this = other; }
    Seldom_Vector(Seldom_Vector&& other) noexcept = default;
    Seldom_Vector& operator=(const Seldom_Vector& other) {
        if (this != &other) *this = static_cast<const std::vector<T>&>(other);
        return *this;
    }
    Seldom_Vector& operator=(Seldom_Vector&& other) noexcept = default;
    Seldom_Vector& operator=(const std::vector<T>& items) {
        if (items.empty())
            items_.reset();
        else
            vector() = items;
        return *this;
    }
    Seldom_Vector& operator=(std::vector<T>&& items) {
        if (items.empty())
            items_.reset();
        else
            vector() = std::move(items);
        return *this;
    }

    // The list itself, made now when there was none.
    std::vector<T>& vector() {
        if (!items_) items_ = std::make_unique<std::vector<T>>();
        return *items_;
    }
    const std::vector<T>& vector() const { return items_ ? *items_ : empty_list(); }
    operator const std::vector<T>&() const { return vector(); }
    // Whether the list's storage was made (for tests).
    bool holds_storage() const { return items_ != nullptr; }

    bool empty() const { return !items_ || items_->empty(); }
    size_type size() const { return items_ ? items_->size() : 0; }
    T& operator[](size_type i) { return (*items_)[i]; }
    const T& operator[](size_type i) const { return (*items_)[i]; }
    T& front() { return items_->front(); }
    const T& front() const { return items_->front(); }
    T& back() { return items_->back(); }
    const T& back() const { return items_->back(); }
    T* data() { return items_ ? items_->data() : nullptr; }
    const T* data() const { return items_ ? items_->data() : nullptr; }
    iterator begin() { return data(); }
    iterator end() { return data() + size(); }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + size(); }

    void push_back(const T& item) { vector().push_back(item); }
    void push_back(T&& item) { vector().push_back(std::move(item)); }
    template <typename... Args> T& emplace_back(Args&&... args) {
        return vector().emplace_back(std::forward<Args>(args)...);
    }
    template <typename It> void assign(It first, It last) { vector().assign(first, last); }
    void assign(size_type count, const T& item) { vector().assign(count, item); }
    void resize(size_type count) {
        if (count != 0 || items_) vector().resize(count);
    }
    void reserve(size_type count) {
        if (count != 0) vector().reserve(count);
    }
    // Empties the list; its storage stays for the owner's next fill, as a std::vector's would.
    void clear() {
        if (items_) items_->clear();
    }
    void swap(Seldom_Vector& other) noexcept { items_.swap(other.items_); }

private:
    static const std::vector<T>& empty_list() {
        static const std::vector<T> none;
        return none;
    }
    std::unique_ptr<std::vector<T>> items_;
};
