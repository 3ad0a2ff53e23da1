// The helpers of a model cache read: most of a large cache's bytes are meshes, property values
// and the elements with their property trees, whose records make nothing but their own objects.
// While the reading thread goes on through the cache, threads of their own read the meshes of
// every record and the whole records of the classes whose readers touch only their own entity
// (reads_cache_alone); the reading thread makes and registers those entities itself, in the
// cache's order, so every lookup of another record finds what a reading on one thread would. The
// tree nodes the records make (an element's property tree) are entered in the node table and
// in their products once every record is read, in the cache's order (Deferred_Tree_Nodes).
//
// Made, fed and finished on the reading thread. The texts the helpers pool go into the current
// string pool, shared (Strings_Pool::begin_shared) while they run: nothing but add may use it
// until finish.
#pragma once

#include "core/strings_pool.h"
#include "model/core/ifc_representation_item.h"
#include "model/core/model_object_pool.h"
#include "model/registry/ifc_entity_trees.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class Ifc_Node;

// Whether the entity's cache reader sets only the entity's own fields, pools texts, looks up
// other entities by id and makes tree nodes (property values and sets, quantities, items with
// meshes, the plain building and infrastructure elements).
bool reads_cache_alone(const Ifc_Node& entity);
// The same for the entities a type code makes.
bool reads_cache_alone(int type_code);

class Cache_Read_Workers final : public Mesh_Record_Sink {
public:
    // Threads for a cache of size bytes starting at data (offsets in failures count from it);
    // none for a small one, whose records are then read where they are met. While it lives,
    // the reading thread's meshes come here (set_mesh_record_sink).
    Cache_Read_Workers(const std::uint8_t* data, std::size_t size);
    ~Cache_Read_Workers();
    Cache_Read_Workers(const Cache_Read_Workers&) = delete;
    Cache_Read_Workers& operator=(const Cache_Read_Workers&) = delete;

    // The reading thread's next record is the sequence-th of the cache (its tree nodes are
    // entered in that order).
    void begin_record(std::uint64_t sequence) { reader_nodes_.sequence = sequence; }
    // Has the entity (registered already) read from the record of size bytes at data, the
    // sequence-th of the cache.
    void read_entity(Ifc_Node& entity, const std::uint8_t* data, std::uint32_t size, std::uint64_t sequence);
    void take(OpenGL::Solid& mesh, const KvBuff& record) override;
    // Waits until everything given is read and stops taking meshes, then enters the tree nodes
    // made meanwhile; later records are read at once. Empty, or the first failure's text (the
    // nodes are then left out, with the model). Once is enough; later calls give "".
    std::string finish();

private:
    struct Job {
        Ifc_Node* entity;
        OpenGL::Solid* mesh;
        const std::uint8_t* data;
        std::uint32_t size;
        std::uint64_t sequence;
    };
    void add(const Job& job);
    void hand_over();
    void work(Deferred_Tree_Nodes& nodes);
    void run(const Job& job, KvBuff& scratch);
    void stop();

    const std::uint8_t* base_;
    std::vector<Job> batch_;
    std::size_t batch_bytes_ = 0;
    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<std::vector<Job>> queue_;
    bool done_ = false;
    bool cancelled_ = false;
    std::string failure_;
    std::vector<std::thread> threads_;
    std::vector<std::unique_ptr<Deferred_Tree_Nodes>> worker_nodes_;
    Deferred_Tree_Nodes reader_nodes_;
    bool taking_ = false;
    KV::Strings_Pool* shared_pool_ = nullptr;
    std::optional<KV::Strings_Pool::Recent_Texts_Scope> reader_texts_;
    std::optional<Model_Object_Thread_Cache> reader_objects_;
};
