#include "model/registry/parallel_entity_creation.h"

#include "model/core/ifc_node.h"
#include "model/core/model_object_pool.h"
#include "model/registry/ifc_creator_tables.h"
#include "model/registry/ifc_entity_registry.h"
#include "model/registry/ifc_entity_table.h"

#include "core/strings_pool.h"
#include "step/generated/ifc_entity_types.h"
#include "step/step_entity.h"
#include "step/step_record_table.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <barrier>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// The classes whose record constructors, and those of all their bases, only read their record,
// look up the entities it references and pool texts: points, directions, polylines, point lists
// and the faces of faceted and tessellated bodies (which keep pointers to their points or copy
// their own coordinates, and read the points' coordinates only when the mesh is built),
// properties, quantities and their sets. A placement is not one: it moves its location point
// back by the coordinate offset, as a transformation operator moves its origin; nor a
// relationship, which adds itself to the objects it relates. The classes listed make most of
// a large model's entities.
constexpr int16_t independent_types[] = {
    IfcCartesianPoint,
    IfcDirection,
    IfcPolyline,
    IfcCartesianPointList2D,
    IfcCartesianPointList3D,
    IfcPolyLoop,
    IfcFaceBound,
    IfcFaceOuterBound,
    IfcFace,
    IfcClosedShell,
    IfcFacetedBrep,
    IfcIndexedPolygonalFace,
    IfcIndexedPolygonalFaceWithVoids,
    IfcPolygonalFaceSet,
    IfcTriangulatedFaceSet,
    IfcPropertySingleValue,
    IfcPropertyEnumeratedValue,
    IfcPropertySet,
    IfcElementQuantity,
    IfcQuantityArea,
    IfcQuantityCount,
    IfcQuantityLength,
    IfcQuantityTime,
    IfcQuantityVolume,
    IfcQuantityWeight,
    IfcQuantityNumber,
};

const std::array<bool, ifc_type_count>& independent_type_table() {
    static const std::array<bool, ifc_type_count> table = [] {
        std::array<bool, ifc_type_count> t{};
        for (int16_t code : independent_types)
            t[static_cast<std::size_t>(code)] = true;
        return t;
    }();
    return table;
}

// Below this many records the threads cost more than they save.
constexpr uint32_t smallest_parallel_table = 4096;
// Records a thread takes at a time from the round's list.
constexpr uint32_t records_per_take = 64;

Ifc_Record_Creator creator_of(const Step_Entity& record) {
    const int code = record.type_code;
    return code >= 0 && code < ifc_type_count ? record_creator_table[code] : nullptr;
}

void collect_references(const Step_Param* params, uint32_t count, std::vector<uint32_t>& out, int depth = 0) {
    for (uint32_t i = 0; i < count; ++i) {
        const Step_Param& p = params[i];
        if (p.tag == param_reference) {
            if (p.payload.integer > 0) out.push_back(static_cast<uint32_t>(p.payload.integer));
        } else if (const Step_Param_List items = p.list(); items.items != nullptr && depth < 64) {
            collect_references(items.items, items.count, out, depth + 1);
        } else if (p.list_numbers() == List_Numbers::references) {
            for (uint32_t k = 0; k < p.list_size(); ++k)
                if (const int32_t id = p.item(k)->payload.integer; id > 0)
                    out.push_back(static_cast<uint32_t>(id));
        }
    }
}

enum Record_State : uint8_t {
    not_planned, // left to the loading thread
    makes_none,  // no class: create_or_find_entity gives null without looking further
    planned,     // made in its round
    refused,     // its constructor asked for something the rounds did not make
};

struct Plan {
    std::vector<uint8_t> state;
    std::vector<uint16_t> round;
    // The planned records, round after round, and where each round starts (one more at the end).
    std::vector<uint32_t> order;
    std::vector<uint32_t> round_starts;
};

// Walks the references of every record that makes an entity, depth first without recursion.
// Gives false, planning nothing, on a cycle or a chain as deep as create_or_find_entity refuses
// to go: there, what the loading thread makes depends on where it starts.
bool make_plan(const Step_Record_Table& records, const Ifc_Entity_Table& table, Plan& plan) {
    const uint32_t count = records.count();
    plan.state.assign(count, not_planned);
    plan.round.assign(count, 0);
    std::vector<uint16_t> height(count, 0);
    enum : uint8_t { unseen, open, closed };
    std::vector<uint8_t> mark(count, unseen);
    const auto& listed = independent_type_table();
    struct Frame {
        uint32_t id;
        std::size_t first, next;
    };
    std::vector<Frame> path;
    std::vector<uint32_t> refs;
    uint16_t last_round = 0;
    for (uint32_t start = 1; start < count; ++start) {
        const Step_Entity* root = records.at(start);
        if (root == nullptr || mark[start] != unseen) continue;
        if (creator_of(*root) == nullptr) {
            mark[start] = closed;
            plan.state[start] = makes_none;
            continue;
        }
        auto open_record = [&](uint32_t id, const Step_Entity& record) {
            mark[id] = open;
            const std::size_t first = refs.size();
            collect_record_references(record, refs);
            path.push_back(Frame{id, first, first});
        };
        open_record(start, *root);
        while (!path.empty()) {
            Frame& top = path.back();
            if (top.next < refs.size()) {
                const uint32_t child = refs[top.next++];
                const Step_Entity* record = child < count ? records.at(child) : nullptr;
                if (record == nullptr || mark[child] == closed) continue;
                if (mark[child] == open) return false;
                if (creator_of(*record) == nullptr) {
                    mark[child] = closed;
                    plan.state[child] = makes_none;
                    continue;
                }
                open_record(child, *record);
                continue;
            }
            // All children are closed: the record's height, and whether it can be planned.
            const Step_Entity& record = *records.at(top.id);
            // An entity the table holds already is what create_or_find_entity gives for it.
            bool independent = listed[static_cast<std::size_t>(record.type_code)] &&
                               table.at(static_cast<int32_t>(top.id)) == nullptr;
            uint32_t below = 0;
            uint16_t round = 0;
            for (std::size_t i = top.first; i < refs.size(); ++i) {
                const uint32_t child = refs[i];
                if (child >= count || plan.state[child] == makes_none || records.at(child) == nullptr)
                    continue;
                below = std::max<uint32_t>(below, height[child]);
                if (plan.state[child] != planned)
                    independent = false;
                else
                    round = std::max<uint16_t>(round, static_cast<uint16_t>(plan.round[child] + 1));
            }
            if (below + 1 >= static_cast<uint32_t>(max_reference_depth)) return false;
            height[top.id] = static_cast<uint16_t>(below + 1);
            mark[top.id] = closed;
            if (independent) {
                plan.state[top.id] = planned;
                plan.round[top.id] = round;
                last_round = std::max(last_round, round);
            }
            refs.resize(top.first);
            path.pop_back();
        }
    }
    // Counting sort by round; within a round by rising id.
    plan.round_starts.assign(std::size_t{last_round} + 2, 0);
    for (uint32_t id = 1; id < count; ++id)
        if (plan.state[id] == planned) ++plan.round_starts[std::size_t{plan.round[id]} + 1];
    for (std::size_t r = 1; r < plan.round_starts.size(); ++r)
        plan.round_starts[r] += plan.round_starts[r - 1];
    plan.order.assign(plan.round_starts.back(), 0);
    std::vector<uint32_t> fill(plan.round_starts.begin(), plan.round_starts.end() - 1);
    for (uint32_t id = 1; id < count; ++id)
        if (plan.state[id] == planned) plan.order[fill[plan.round[id]]++] = id;
    return !plan.order.empty();
}

// What the threads of one call share. Each thread counts what it makes on its own and adds its
// counts once at its end, and the next record to take is on a cache line of its own: a count
// added to for every entity, on the line the threads read the records, the table and the plan
// from, moved that line between their processors at every entity, and an entity made on a helper
// took twice as long as on the loading thread alone.
struct Run {
    Run(const Step_Record_Table& r, Ifc_Entity_Table& t, Plan& p) : records(r), table(t), plan(p) {}

    const Step_Record_Table& records;
    Ifc_Entity_Table& table;
    Plan& plan;
    std::atomic<bool> stopped{false};
    alignas(64) std::atomic<uint32_t> next{0};
    alignas(64) std::atomic<uint32_t> created{0};
    std::atomic<uint32_t> refused{0};
    std::mutex error_lock;
    std::exception_ptr error;
};

struct Thread_State {
    Run* run = nullptr;
    uint16_t round = 0;
    bool asked_for_missing = false;
};
thread_local Thread_State thread_state;

struct Thread_Counts {
    uint32_t created = 0;
    uint32_t refused = 0;
};

void make_one(Run& run, uint32_t id, Thread_Counts& counts) {
    const Step_Entity& record = *run.records.at(id);
    thread_state.asked_for_missing = false;
    std::unique_ptr<Ifc_Node> entity(creator_of(record)(record));
    if (thread_state.asked_for_missing) {
        // Left to the loading thread, which makes it as it makes every other record.
        std::atomic_ref<uint8_t>(run.plan.state[id]).store(refused, std::memory_order_relaxed);
        ++counts.refused;
        return;
    }
    if (entity == nullptr) return;
    run.table.put_made(static_cast<int32_t>(id), entity.release());
    ++counts.created;
}

template <typename Sync> void make_rounds(Run& run, Sync& sync) {
    Model_Object_Thread_Cache cache;
    thread_state = Thread_State{&run, 0, false};
    Thread_Counts counts;
    const std::size_t rounds = run.plan.round_starts.size() - 1;
    for (std::size_t r = 0; r < rounds; ++r) {
        thread_state.round = static_cast<uint16_t>(r);
        const uint32_t end = run.plan.round_starts[r + 1];
        while (!run.stopped.load(std::memory_order_relaxed)) {
            const uint32_t first = run.next.fetch_add(records_per_take, std::memory_order_relaxed);
            if (first >= end) break;
            try {
                for (uint32_t i = first; i < std::min(end, first + records_per_take); ++i)
                    make_one(run, run.plan.order[i], counts);
            } catch (...) {
                std::lock_guard<std::mutex> hold(run.error_lock);
                if (!run.error) run.error = std::current_exception();
                run.stopped = true;
            }
        }
        sync.arrive_and_wait();
    }
    thread_state = Thread_State{};
    run.created.fetch_add(counts.created, std::memory_order_relaxed);
    run.refused.fetch_add(counts.refused, std::memory_order_relaxed);
}

// The pool takes texts from every thread while it lives, and goes back to one writer on every
// way out.
class Shared_Pool_Scope {
public:
    explicit Shared_Pool_Scope(KV::Strings_Pool* pool) : pool_(pool) {
        if (pool_ != nullptr) pool_->begin_shared();
    }
    ~Shared_Pool_Scope() {
        if (pool_ != nullptr) pool_->end_shared();
    }
    Shared_Pool_Scope(const Shared_Pool_Scope&) = delete;
    Shared_Pool_Scope& operator=(const Shared_Pool_Scope&) = delete;

private:
    KV::Strings_Pool* pool_;
};

} // namespace

bool is_independent_entity_type(int type_code) {
    return type_code >= 0 && type_code < ifc_type_count &&
           independent_type_table()[static_cast<std::size_t>(type_code)];
}

bool making_independent_entities() {
    return thread_state.run != nullptr;
}

Ifc_Node* made_independent_entity(const Step_Entity& record) {
    Run& run = *thread_state.run;
    const uint32_t id = record.id;
    // Another thread may be marking a record of this round refused.
    const uint8_t state = id < run.plan.state.size()
                              ? std::atomic_ref<uint8_t>(run.plan.state[id]).load(std::memory_order_relaxed)
                              : uint8_t{not_planned};
    if (state == makes_none) return nullptr;
    // Only the rounds before this one are done; anything else is the loading thread's to make.
    if (state != planned || run.plan.round[id] >= thread_state.round) {
        thread_state.asked_for_missing = true;
        return nullptr;
    }
    return run.table.at(static_cast<int32_t>(id));
}

void collect_record_references(const Step_Entity& record, std::vector<uint32_t>& out) {
    collect_references(record.params.items, record.params.count, out);
}

Parallel_Creation_Report create_independent_entities(const Step_Record_Table& records, unsigned threads) {
    Parallel_Creation_Report report;
    // The threads store into the table's slots without growing it.
    if (threads <= 1 || records.count() < smallest_parallel_table || current_entity_table == nullptr ||
        current_entity_table->count() < records.count())
        return report;
    Plan plan;
    if (!make_plan(records, *current_entity_table, plan)) return report;
    report.used = true;
    report.rounds = static_cast<uint32_t>(plan.round_starts.size() - 1);
    Run run(records, *current_entity_table, plan);
    {
        Shared_Pool_Scope shared(current_strings_pool);
        // After each round the next one starts where it ends.
        std::size_t finished = 0;
        auto next_round = [&run, &plan, &finished]() noexcept {
            ++finished;
            if (finished < plan.round_starts.size()) run.next.store(plan.round_starts[finished]);
        };
        std::barrier sync(static_cast<std::ptrdiff_t>(threads), next_round);
        std::vector<std::jthread> helpers;
        helpers.reserve(threads - 1);
        unsigned started = 1;
        try {
            for (; started < threads; ++started)
                helpers.emplace_back([&run, &sync] { make_rounds(run, sync); });
        } catch (const std::system_error&) {
            // Fewer threads: the barrier stops waiting for those that did not start.
            for (unsigned t = started; t < threads; ++t)
                sync.arrive_and_drop();
        }
        make_rounds(run, sync);
    }
    report.created = run.created.load();
    report.refused = run.refused.load();
    if (run.error) std::rethrow_exception(run.error);
    return report;
}
