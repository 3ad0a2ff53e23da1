#include "project/cache_read_workers.h"

#include "core/kv_buff.h"
#include "core/strings_pool.h"
#include "model/core/model_object_pool.h"
#include "model/core/ifc_node.h"
#include "model/product/ifc_properties.h"
#include "model/product/ifc_property_sets.h"
#include "model/registry/generated/ifc_built_element_classes.h"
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
    // Exact classes: a subclass may read more than the class it derives from. The elements read
    // only what every element reads (the product's part, its tag and type, its property tree).
    static const std::array<std::type_index, 51> alone = {
        typeid(Ifc_Property_Single_Value),  typeid(Ifc_Property_Enumerated_Value),
        typeid(Ifc_Property_Bounded_Value), typeid(Ifc_Property_List_Value),
        typeid(Ifc_Property_Set),           typeid(Ifc_Quantity_Area),
        typeid(Ifc_Quantity_Count),         typeid(Ifc_Quantity_Length),
        typeid(Ifc_Quantity_Time),          typeid(Ifc_Quantity_Volume),
        typeid(Ifc_Quantity_Weight),        typeid(Ifc_Quantity_Number),
        typeid(Ifc_Geometric_Representation_Item), typeid(Ifc_Complex_Property),
        typeid(Ifc_Beam), typeid(Ifc_Beam_Standard_Case), typeid(Ifc_Bearing),
        typeid(Ifc_Building_Element_Proxy), typeid(Ifc_Chimney), typeid(Ifc_Column),
        typeid(Ifc_Column_Standard_Case), typeid(Ifc_Course), typeid(Ifc_Covering),
        typeid(Ifc_Curtain_Wall), typeid(Ifc_Earthworks_Element), typeid(Ifc_Earthworks_Fill),
        typeid(Ifc_Reinforced_Soil), typeid(Ifc_Fill_Element), typeid(Ifc_Footing),
        typeid(Ifc_Ground_Reinforcement_Element), typeid(Ifc_Member), typeid(Ifc_Member_Standard_Case),
        typeid(Ifc_Mooring_Device), typeid(Ifc_Navigation_Element), typeid(Ifc_Pile), typeid(Ifc_Plate),
        typeid(Ifc_Plate_Standard_Case), typeid(Ifc_Rail), typeid(Ifc_Railing), typeid(Ifc_Ramp),
        typeid(Ifc_Ramp_Flight), typeid(Ifc_Roof), typeid(Ifc_Shading_Device), typeid(Ifc_Slab),
        typeid(Ifc_Slab_Elemented_Case), typeid(Ifc_Slab_Standard_Case), typeid(Ifc_Stair),
        typeid(Ifc_Track_Element), typeid(Ifc_Wall), typeid(Ifc_Wall_Elemented_Case),
        typeid(Ifc_Wall_Standard_Case)};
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
        for (unsigned i = 0; i < count; ++i) {
            worker_nodes_.push_back(std::make_unique<Deferred_Tree_Nodes>());
            threads_.emplace_back([this, nodes = worker_nodes_.back().get()] { work(*nodes); });
        }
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
    set_deferred_tree_nodes(&reader_nodes_);
    reader_texts_.emplace();
    reader_objects_.emplace();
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
    reader_objects_.reset();
    if (taking_) {
        set_mesh_record_sink(nullptr);
        set_deferred_tree_nodes(nullptr);
    }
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

void Cache_Read_Workers::read_entity(Ifc_Node& entity, const std::uint8_t* data, std::uint32_t size,
                                     std::uint64_t sequence) {
    add(Job{&entity, nullptr, data, size, sequence});
}

void Cache_Read_Workers::take(OpenGL::Solid& mesh, const KvBuff& record) {
    add(Job{nullptr, &mesh, record.position(), record.remaining(), 0});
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

void Cache_Read_Workers::work(Deferred_Tree_Nodes& nodes) {
    const KV::Strings_Pool::Recent_Texts_Scope recent;
    const Model_Object_Thread_Cache objects;
    set_deferred_tree_nodes(&nodes);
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
                nodes.sequence = job.sequence;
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
    std::string failure;
    {
        std::lock_guard<std::mutex> hold(lock_);
        failure = std::move(failure_);
    }
    if (!failure.empty()) return failure;
    std::vector<Deferred_Tree_Nodes*> lists{&reader_nodes_};
    for (const auto& nodes : worker_nodes_)
        lists.push_back(nodes.get());
    register_deferred_tree_nodes(std::move(lists));
    return {};
}
