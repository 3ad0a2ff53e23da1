#include "model/geometry/tessellated_lists_ahead.h"

#include "model/geometry/ifc_face_sets.h"
#include "model/geometry/ifc_point_lists.h"

#include "platform/processes.h"
#include "platform/worker_threads.h"
#include "step/generated/ifc_entity_types.h"
#include "step/step_entity.h"
#include "step/step_record_table.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <new>

namespace {

// A furniture export of 6.4 MB (bench/furniture_model.h) holds 150 face sets and their point lists
// of 8 to 29 KB of text each, five sixths of its bytes, all before its first product: reading their
// numbers was two thirds of its entities' stage on the loading thread, and nothing else in that
// stage reads them. Three helpers instead of six left the stage a quarter longer.
constexpr int most_helpers = 6;
// Ids a helper looks through at a time.
constexpr uint32_t ids_per_take = 32;

enum class List_Kind : uint8_t { none, triples, points };

// The list a record's constructor reads, when it is long enough to read ahead.
List_Kind long_list_of(const Step_Entity& record) {
    if (record.type_code == IfcTriangulatedFaceSet)
        return record.list_count(3) >= Tessellated_Lists_Ahead::least_items ? List_Kind::triples
                                                                            : List_Kind::none;
    if (record.type_code == IfcCartesianPointList3D)
        return record.list_count(0) >= Tessellated_Lists_Ahead::least_items ? List_Kind::points
                                                                            : List_Kind::none;
    return List_Kind::none;
}

struct Read_List {
    List_Kind kind = List_Kind::none;
    Index_Triples triples;
    Dptr_vct<OpenGL::Vector3d> points;
};

// A record's slot: free, being read by a helper, left to the constructor, or the list read.
constexpr std::uintptr_t slot_free = 0;
constexpr std::uintptr_t slot_reading = 1;
constexpr std::uintptr_t slot_left = 2;

thread_local Tessellated_Lists_Ahead::Impl* current_lists = nullptr;

} // namespace

struct Tessellated_Lists_Ahead::Impl {
    explicit Impl(const Step_Record_Table& r) : records(r), count(r.count()) {}
    ~Impl() {
        stopped.store(true, std::memory_order_relaxed);
        helpers.close();
        // The slots of a large table are fresh pages mostly never touched: looked through only
        // when a list read ahead was not taken.
        if (slots != nullptr && held.load(std::memory_order_relaxed) != 0)
            for (uint32_t id = 0; id < count; ++id)
                if (const std::uintptr_t s = slots[id]; s > slot_left) delete reinterpret_cast<Read_List*>(s);
        std::free(slots);
    }

    std::atomic_ref<std::uintptr_t> slot(uint32_t id) { return std::atomic_ref<std::uintptr_t>(slots[id]); }

    // Reads the long lists of the next ids not yet looked through; false when none are left.
    bool read_next() noexcept {
        if (stopped.load(std::memory_order_relaxed)) return false;
        const uint32_t first = next.fetch_add(ids_per_take, std::memory_order_relaxed);
        if (first >= count) return false;
        const uint32_t end = std::min(count, first + ids_per_take);
        for (uint32_t id = first; id < end; ++id) {
            const Step_Entity* record = records.at(id);
            if (record == nullptr) continue;
            const List_Kind kind = long_list_of(*record);
            if (kind == List_Kind::none) continue;
            std::uintptr_t expected = slot_free;
            if (!slot(id).compare_exchange_strong(expected, slot_reading, std::memory_order_relaxed))
                continue;
            try {
                auto read = std::make_unique<Read_List>();
                read->kind = kind;
                if (kind == List_Kind::triples)
                    read->triples = read_index_triples(*record, 3);
                else
                    read->points = read_points_3d(*record);
                held.fetch_add(1, std::memory_order_relaxed);
                std::uintptr_t reading = slot_reading;
                if (slot(id).compare_exchange_strong(reading, reinterpret_cast<std::uintptr_t>(read.get()),
                                                     std::memory_order_release, std::memory_order_relaxed))
                    read.release();
                else
                    held.fetch_sub(1, std::memory_order_relaxed); // read by its constructor meanwhile
            } catch (const std::exception&) {
                // Left to the constructor, which reads it as without helpers.
                std::uintptr_t reading = slot_reading;
                slot(id).compare_exchange_strong(reading, slot_left, std::memory_order_release,
                                                 std::memory_order_relaxed);
                stopped.store(true, std::memory_order_relaxed);
                return false;
            }
        }
        return true;
    }

    // From the first long list asked for: the helpers read the lists of the records after it.
    void start(uint32_t after) {
        started = true;
        const unsigned processors = usable_processor_count();
        if (processors < 2 || count <= after + 1) return;
        slots = static_cast<std::uintptr_t*>(std::calloc(count, sizeof(std::uintptr_t)));
        if (slots == nullptr) return;
        next.store(after + 1, std::memory_order_relaxed);
        const int wanted = static_cast<int>(std::min<unsigned>(processors - 1, most_helpers));
        helpers.start(wanted, [this](int) {
            while (read_next()) {
            }
        });
    }

    // The list read ahead for the record, or null: the constructor then reads it itself.
    std::unique_ptr<Read_List> take(const Step_Entity& record, List_Kind kind) {
        if (!started) {
            if (long_list_of(record) != List_Kind::none) start(record.id);
            return nullptr;
        }
        if (slots == nullptr || record.id >= count || long_list_of(record) != kind) return nullptr;
        std::atomic_ref<std::uintptr_t> s = slot(record.id);
        std::uintptr_t value = slot_free;
        if (s.compare_exchange_strong(value, slot_left, std::memory_order_acquire)) return nullptr;
        // A helper is reading it: read the next lists meanwhile. Once none are left, it is read
        // here too rather than waited for (a busy machine may keep the helper from a processor
        // for a time slice); the helper then drops its copy.
        while (value == slot_reading) {
            if (read_next()) {
                value = s.load(std::memory_order_acquire);
                continue;
            }
            if (s.compare_exchange_strong(value, slot_left, std::memory_order_acquire)) return nullptr;
        }
        if (value == slot_left) return nullptr;
        s.store(slot_left, std::memory_order_relaxed);
        held.fetch_sub(1, std::memory_order_relaxed);
        std::unique_ptr<Read_List> read(reinterpret_cast<Read_List*>(value));
        if (read->kind != kind) return nullptr;
        return read;
    }

    const Step_Record_Table& records;
    const uint32_t count;
    bool started = false;
    std::uintptr_t* slots = nullptr;
    std::atomic<uint32_t> next{0};
    std::atomic<bool> stopped{false};
    // Lists read and not yet taken.
    std::atomic<int> held{0};
    Helper_Threads helpers;
};

Tessellated_Lists_Ahead::Tessellated_Lists_Ahead(const Step_Record_Table& records) {
    if (current_lists != nullptr) return;
    impl_ = std::make_unique<Impl>(records);
    current_lists = impl_.get();
    installed_ = true;
}

Tessellated_Lists_Ahead::~Tessellated_Lists_Ahead() {
    if (installed_) current_lists = nullptr;
}

Index_Triples index_triples_read_ahead(const Step_Entity& record, uint32_t i) {
    if (current_lists != nullptr && i == 3 && record.type_code == IfcTriangulatedFaceSet)
        if (std::unique_ptr<Read_List> read = current_lists->take(record, List_Kind::triples))
            return std::move(read->triples);
    return read_index_triples(record, i);
}

Dptr_vct<OpenGL::Vector3d> points_read_ahead(const Step_Entity& record) {
    if (current_lists != nullptr && record.type_code == IfcCartesianPointList3D)
        if (std::unique_ptr<Read_List> read = current_lists->take(record, List_Kind::points))
            return std::move(read->points);
    return read_points_3d(record);
}
