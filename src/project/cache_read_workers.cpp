#include "project/cache_read_workers.h"

#include "core/kv_buff.h"
#include "core/strings_pool.h"
#include "model/core/ifc_node.h"
#include "model/product/ifc_properties.h"
#include "model/product/ifc_property_sets.h"
#include "model/registry/ifc_entity_registry.h"
#include "step/generated/ifc_entity_types.h"

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <new>
#include <system_error>
#include <typeindex>
#include <typeinfo>

namespace {

// Below this a cache reads faster on one thread than it starts others.
constexpr std::size_t smallest_shared_cache = 256 * 1024;
// Four keep up with the reading thread; more only wait.
constexpr unsigned most_workers = 4;
// A batch is handed over at this many bytes or records: the lock is taken rarely, and the
// workers start soon after the first records.
constexpr std::size_t batch_bytes = 256 * 1024;
constexpr std::size_t batch_records = 512;

} // namespace

bool reads_cache_alone(const Ifc_Node& entity) {
    // Exact classes: a subclass may read more than the class it derives from.
    static const std::array<std::type_index, 14> alone = {
        typeid(Ifc_Property_Single_Value),  typeid(Ifc_Property_Enumerated_Value),
        typeid(Ifc_Property_Bounded_Value), typeid(Ifc_Property_List_Value),
        typeid(Ifc_Property_Set),           typeid(Ifc_Quantity_Area),
        typeid(Ifc_Quantity_Count),         typeid(Ifc_Quantity_Length),
        typeid(Ifc_Quantity_Time),          typeid(Ifc_Quantity_Volume),
        typeid(Ifc_Quantity_Weight),        typeid(Ifc_Quantity_Number),
        typeid(Ifc_Geometric_Representation_Item), typeid(Ifc_Complex_Property)};
    const std::type_index type(typeid(entity));
    return std::find(alone.begin(), alone.end(), type) != alone.end();
}

bool reads_cache_alone(int type_code) {
    // By the class each code makes, found once: the test runs for every record of a cache.
    static const std::vector<bool> alone = [] {
        std::vector<bool> codes(ifc_type_count);
        for (int code = 0; code < ifc_type_count; ++code) {
            const std::unique_ptr<Ifc_Node> entity(new_empty_entity(code));
            codes[static_cast<std::size_t>(code)] = entity != nullptr && reads_cache_alone(*entity);
        }
        return codes;
    }();
    return type_code >= 0 && type_code < ifc_type_count && alone[static_cast<std::size_t>(type_code)];
}

Cache_Read_Workers::Cache_Read_Workers(const std::uint8_t* data, std::size_t size) : base_(data) {
    if (size < smallest_shared_cache) return;
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned count = std::min(most_workers, cores > 1 ? cores - 1 : 0u);
    try {
        for (unsigned i = 0; i < count; ++i)
            threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // The threads that started are enough; with none, everything is read here.
    }
    if (threads_.empty()) return;
    try {
        if (current_strings_pool != nullptr) current_strings_pool->begin_shared();
        shared_pool_ = current_strings_pool;
    } catch (const std::bad_alloc&) {
        stop();
        return;
    }
    taking_ = true;
    set_mesh_record_sink(this);
    reader_texts_.emplace();
}

Cache_Read_Workers::~Cache_Read_Workers() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        cancelled_ = true;
    }
    stop();
}

void Cache_Read_Workers::stop() {
    reader_texts_.reset();
    if (taking_) set_mesh_record_sink(nullptr);
    taking_ = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        done_ = true;
    }
    ready_.notify_all();
    for (std::thread& t : threads_)
        t.join();
    threads_.clear();
    if (shared_pool_ != nullptr) shared_pool_->end_shared();
    shared_pool_ = nullptr;
}

void Cache_Read_Workers::read_entity(Ifc_Node& entity, const std::uint8_t* data, std::uint32_t size) {
    add(Job{&entity, nullptr, data, size});
}

void Cache_Read_Workers::take(OpenGL::Solid& mesh, const KvBuff& record) {
    add(Job{nullptr, &mesh, record.position(), record.remaining()});
}

void Cache_Read_Workers::add(const Job& job) {
    if (threads_.empty()) {
        // Without workers, or after finish: read here, failures thrown to the caller.
        KvBuff scratch;
        run(job, scratch);
        return;
    }
    batch_.push_back(job);
    batch_bytes_ += job.size;
    if (batch_bytes_ >= batch_bytes || batch_.size() >= batch_records) hand_over();
}

void Cache_Read_Workers::hand_over() {
    if (batch_.empty()) return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        queue_.push_back(std::move(batch_));
    }
    ready_.notify_one();
    batch_.clear();
    batch_.reserve(batch_records);
    batch_bytes_ = 0;
}

void Cache_Read_Workers::run(const Job& job, KvBuff& scratch) {
    KvBuff record;
    record.attach(job.data, job.size);
    if (job.entity != nullptr)
        job.entity->read_cache(record, scratch);
    else
        read_solid_record(record, *job.mesh);
}

void Cache_Read_Workers::work() {
    const KV::Strings_Pool::Recent_Texts_Scope recent;
    KvBuff scratch;
    for (;;) {
        std::vector<Job> jobs;
        {
            std::unique_lock<std::mutex> hold(lock_);
            ready_.wait(hold, [this] { return !queue_.empty() || done_; });
            if (queue_.empty() || cancelled_) return;
            jobs = std::move(queue_.front());
            queue_.pop_front();
            if (!failure_.empty()) continue;
        }
        for (const Job& job : jobs) {
            try {
                run(job, scratch);
            } catch (const std::exception& e) {
                std::lock_guard<std::mutex> hold(lock_);
                if (failure_.empty())
                    failure_ = std::string(job.mesh != nullptr ? "a mesh" : "a record") + " at offset " +
                               std::to_string(job.data - base_) + ": " + e.what();
                break;
            }
        }
    }
}

std::string Cache_Read_Workers::finish() {
    if (threads_.empty()) return {};
    hand_over();
    stop();
    std::lock_guard<std::mutex> hold(lock_);
    return std::move(failure_);
}
