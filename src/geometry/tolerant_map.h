// Sorted sets and maps whose keys merge when they agree within a tolerance per component:
// points within 1e-6 (VectorSet, Point_Map), planes within 1e-6 in the normal and 1e-4 in the
// distance (Plane_Map).
//
// A tolerant comparison used directly as the order of std::set or std::map is not a strict weak
// ordering (a ~ b and b ~ c while a < c), which the standard containers and std::sort require. These
// containers order their keys exactly (lexicographically by component, NaN last) and do the tolerant
// part on lookup: find and insert look at every stored key whose components lie within a window
// around the key and take the first that agrees within the tolerances. So two keys are one entry
// exactly when the tolerant comparison calls them equivalent (for the first key stored), and iteration
// runs in exact component order, which agrees with the tolerant order for keys that are clearly apart.
// Lookups cost a few tree descents per distinct nearby component value.
#pragma once

#include "geometry/math_types.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <utility>

namespace OpenGL {

namespace detail {

// A strict weak order of doubles that puts NaN after every number, so that bad input cannot
// break the containers' ordering.
inline bool total_less(double a, double b) {
    if (a < b) return true;
    if (b < a) return false;
    return std::isnan(b) && !std::isnan(a);
}

template <class Traits> struct Exact_Key_Less {
    using is_transparent = void;
    using Key = typename Traits::Key;
    using Array = std::array<double, Traits::size>;

    static bool less(const Array& a, const Array& b) {
        for (std::size_t i = 0; i < Traits::size; ++i) {
            if (total_less(a[i], b[i])) return true;
            if (total_less(b[i], a[i])) return false;
        }
        return false;
    }
    bool operator()(const Key& a, const Key& b) const {
        return less(Traits::components(a), Traits::components(b));
    }
    bool operator()(const Key& a, const Array& b) const { return less(Traits::components(a), b); }
    bool operator()(const Array& a, const Key& b) const { return less(a, Traits::components(b)); }
};

template <class V> const auto& key_of(const V& entry) {
    if constexpr (requires { entry.first; }) {
        return entry.first;
    } else {
        return entry;
    }
}

// The first stored entry whose components all agree with k within the tolerances, or end.
// probe[0, d) holds the exact component values already fixed by the outer levels.
template <class Traits, class C>
auto tolerant_find_level(C& c, const std::array<double, Traits::size>& k,
                         std::array<double, Traits::size>& probe, std::size_t d) -> decltype(c.begin()) {
    constexpr double low = -std::numeric_limits<double>::infinity();
    const double hi = k[d] + Traits::window(d);
    probe[d] = k[d] - Traits::window(d);
    for (std::size_t j = d + 1; j < Traits::size; ++j)
        probe[j] = low;
    auto it = c.lower_bound(probe);
    while (it != c.end()) {
        const auto a = Traits::components(key_of(*it));
        for (std::size_t j = 0; j < d; ++j) {
            if (a[j] != probe[j]) return c.end();
        }
        if (!(a[d] <= hi)) return c.end();
        if (Traits::same(d, a[d], k[d])) {
            if (d + 1 == Traits::size) return it;
            probe[d] = a[d];
            auto found = tolerant_find_level<Traits>(c, k, probe, d + 1);
            if (found != c.end()) return found;
        }
        if (a[d] == std::numeric_limits<double>::infinity()) return c.end();
        probe[d] = std::nextafter(a[d], std::numeric_limits<double>::infinity());
        for (std::size_t j = d + 1; j < Traits::size; ++j)
            probe[j] = low;
        it = c.lower_bound(probe);
    }
    return c.end();
}

template <class Traits, class C>
auto tolerant_find(C& c, const typename Traits::Key& key) -> decltype(c.begin()) {
    const auto k = Traits::components(key);
    for (double v : k) {
        if (std::isnan(v)) return c.find(k);
    }
    std::array<double, Traits::size> probe{};
    return tolerant_find_level<Traits>(c, k, probe, 0);
}

} // namespace detail

template <class Traits, class Value> class Tolerant_Map {
public:
    using Key = typename Traits::Key;
    using Storage = std::map<Key, Value, detail::Exact_Key_Less<Traits>>;
    using iterator = typename Storage::iterator;
    using const_iterator = typename Storage::const_iterator;

    iterator find(const Key& k) { return detail::tolerant_find<Traits>(map_, k); }
    const_iterator find(const Key& k) const { return detail::tolerant_find<Traits>(map_, k); }
    bool contains(const Key& k) const { return find(k) != map_.end(); }

    // Inserts (k, v) unless an equivalent key is stored; returns that entry and whether it is new.
    std::pair<iterator, bool> insert(const Key& k, Value v = Value()) {
        auto it = find(k);
        if (it != map_.end()) return {it, false};
        return map_.emplace(k, std::move(v));
    }
    Value& operator[](const Key& k) { return insert(k).first->second; }

    std::size_t erase(const Key& k) {
        auto it = find(k);
        if (it == map_.end()) return 0;
        map_.erase(it);
        return 1;
    }
    iterator erase(const_iterator it) { return map_.erase(it); }

    iterator begin() { return map_.begin(); }
    iterator end() { return map_.end(); }
    const_iterator begin() const { return map_.begin(); }
    const_iterator end() const { return map_.end(); }
    std::size_t size() const { return map_.size(); }
    bool empty() const { return map_.empty(); }
    void clear() { map_.clear(); }

private:
    Storage map_;
};

template <class Traits> class Tolerant_Set {
public:
    using Key = typename Traits::Key;
    using Storage = std::set<Key, detail::Exact_Key_Less<Traits>>;
    using iterator = typename Storage::const_iterator;
    using const_iterator = typename Storage::const_iterator;

    const_iterator find(const Key& k) const { return detail::tolerant_find<Traits>(set_, k); }
    bool contains(const Key& k) const { return find(k) != set_.end(); }

    // Inserts k unless an equivalent key is stored; returns the stored key and whether k is new.
    std::pair<const_iterator, bool> insert(const Key& k) {
        auto it = find(k);
        if (it != set_.end()) return {it, false};
        return set_.insert(k);
    }
    std::size_t erase(const Key& k) {
        auto it = find(k);
        if (it == set_.end()) return 0;
        set_.erase(it);
        return 1;
    }
    const_iterator erase(const_iterator it) { return set_.erase(it); }

    const_iterator begin() const { return set_.begin(); }
    const_iterator end() const { return set_.end(); }
    std::size_t size() const { return set_.size(); }
    bool empty() const { return set_.empty(); }
    void clear() { set_.clear(); }

private:
    Storage set_;
};

// Points within 1e-6 per coordinate are one key (the tolerance of CompareVector3d).
struct Point_Key_Traits {
    using Key = Vector3d;
    static constexpr std::size_t size = 3;
    static std::array<double, 3> components(const Vector3d& p) { return {p.x, p.y, p.z}; }
    static bool same(std::size_t, double a, double b) {
        return a == b || std::fabs(a - b) <= point_tolerance;
    }
    static double window(std::size_t) { return 2 * point_tolerance; }
};

// Planes agree when their normals agree within 1e-6 per component (difference in float) and their
// distances within 1e-4 (the tolerances of Plane_less).
struct Plane_Key_Traits {
    using Key = Plane;
    static constexpr std::size_t size = 4;
    static std::array<double, 4> components(const Plane& p) { return {p.n.x, p.n.y, p.n.z, p.d}; }
    static bool same(std::size_t i, double a, double b) {
        if (a == b) return true;
        if (i < 3) return std::fabs(static_cast<float>(a) - static_cast<float>(b)) <= point_tolerance;
        return std::fabs(a - b) <= plane_distance_tolerance;
    }
    static double window(std::size_t i) { return i < 3 ? 2 * point_tolerance : 2 * plane_distance_tolerance; }
};

using VectorSet = Tolerant_Set<Point_Key_Traits>;

// A VectorSet whose storage is made by its first insert, one pointer until then: a mesh's corners
// are gathered only for snapping and edge simplification, and the empty std::set of every mesh
// took 48 of its bytes (a roof grid of 5,000 members holds 10,000 meshes to its load's end). Read
// before any insert, it is an empty set; clear gives the storage back.
class Seldom_Vector_Set {
public:
    using const_iterator = VectorSet::const_iterator;
    using iterator = const_iterator;

    const_iterator find(const Vector3d& k) const { return set().find(k); }
    bool contains(const Vector3d& k) const { return set_ != nullptr && set_->contains(k); }
    std::pair<const_iterator, bool> insert(const Vector3d& k) {
        if (!set_) set_ = std::make_unique<VectorSet>();
        return set_->insert(k);
    }
    std::size_t erase(const Vector3d& k) { return set_ ? set_->erase(k) : 0; }
    const_iterator begin() const { return set().begin(); }
    const_iterator end() const { return set().end(); }
    std::size_t size() const { return set_ ? set_->size() : 0; }
    bool empty() const { return !set_ || set_->empty(); }
    void clear() { set_.reset(); }
    // The set itself; an empty one shared by every set never inserted into.
    const VectorSet& set() const { return set_ ? *set_ : empty_set(); }
    operator const VectorSet&() const { return set(); }

private:
    static const VectorSet& empty_set() {
        static const VectorSet none;
        return none;
    }
    std::unique_ptr<VectorSet> set_;
};

template <class Value> using Point_Map = Tolerant_Map<Point_Key_Traits, Value>;
template <class Value> using Plane_Map = Tolerant_Map<Plane_Key_Traits, Value>;

} // namespace OpenGL
