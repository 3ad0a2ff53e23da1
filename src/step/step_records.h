// Where parsed records live until the model is built: the record pool, the
// parameter arena and the reader's string arenas. free_step_records (trees)
// releases all three at once through release_step_storage().
#pragma once

#include "step/object_pool.h"
#include "step/step_entity.h"

#include <cstddef>
#include <cstdint>

// As many records as one large page holds beside the chunk's link: the pool then takes the
// blocks an earlier model left before it asks the system for fresh ones.
constexpr std::size_t step_records_per_chunk = (spare_block_bytes - 64) / sizeof(Step_Entity);
using Step_Record_Pool = KV::ObjectPool<Step_Entity, step_records_per_chunk>;

// Allocate from it through new_step_record or new_step_records only (they take its lock).
Step_Record_Pool& step_record_pool();
// Decoded strings of the current read, in reader_string_pool_count pools: 0 for the
// calling thread's header, 1 to reader_parsing_pool_count for the parsing threads (a thread
// beyond them shares one), the last for the records the calling thread parses itself while it
// splits the input. Freed only through release_step_storage.
constexpr int reader_parsing_pool_count = 16;
constexpr int reader_string_pool_count = reader_parsing_pool_count + 2;
// A copy of a decoded string in the given pool, up to its first zero (empty_text for an
// empty one). Pool 0 hands out one copy for equal texts; the others may give two. Any
// thread; takes the pool's lock. Reader_String_Cache (step_record_text.h) saves most of the
// work for texts that repeat.
const char16_t* keep_reader_string(const char16_t* text, std::size_t length, int pool);
// The same, and kept gets the length of the copy (the units before the first zero).
const char16_t* keep_reader_string(const char16_t* text, std::size_t length, int pool, std::size_t& kept);
// keep_reader_string of the bytes widened, one byte to a character, for bytes that hold no zero
// (the plain bytes of a string, plain_string_bytes): a parsing thread's pool (not 0) gets them
// widened straight into its store. pool_hash gets the model's string pool hash of the text
// (hash64_wstr_from fnv_offset_basis_32), found in the same pass. length is not 0.
const char16_t* keep_plain_reader_string(const char* bytes, std::size_t length, int pool,
                                         std::uint64_t& pool_hash);
// The units before each text keep_reader_string or keep_plain_reader_string gives (but
// empty_text): the model's string pool hash of the text (hash64_wstr_from fnv_offset_basis_32),
// which the parser's string parameters read there (Step_Param::string_pool_hash).
constexpr std::size_t reader_text_hash_units = sizeof(std::uint64_t) / sizeof(char16_t);
// That hash of a text kept so; 0 for empty_text.
std::uint64_t reader_text_pool_hash(const char16_t* kept);
// keep_reader_string into pool 0.
const char16_t* intern_reader_string(const char16_t* text, std::size_t length);
// Changes whenever the reader's storage is released, so that caches of pooled texts
// know their pointers are gone.
unsigned reader_storage_generation();

// A zeroed record from the pool. Any thread. Throws std::bad_alloc.
Step_Entity* new_step_record();
// n zeroed records from the pool into out, under one taking of its lock. Any thread.
// Throws std::bad_alloc (out then holds the records made so far, the rest null).
void new_step_records(Step_Entity** out, std::size_t n);
// One parsing thread's run of records: it takes runs_records of them from the pool at a time under
// the pool's lock and makes them (zeroed) outside it, so that the threads neither take the lock for
// every block of records nor wait there while one of them zeroes its records' fresh memory. Records
// of a run that no block took stay zeroed in the pool until it is released. One per thread.
class Step_Record_Slab {
public:
    // n zeroed records from the thread's run into out. Throws std::bad_alloc (out then holds the
    // records made so far, the rest null).
    void take(Step_Entity** out, std::size_t n);

private:
    static constexpr std::size_t run_records = 1024;
    Step_Entity* current_ = nullptr;
    Step_Entity* end_ = nullptr;
    unsigned generation_ = 0;
};

// count parameters (default-constructed) or n bytes from the parameter arena; any
// thread, under step_param_arena_lock. Throws std::bad_alloc.
Step_Param* alloc_step_params(uint32_t count);
uint8_t* alloc_step_bytes(std::size_t n);

// The bytes of the parameter arena's chunks now (made, not only written), for measures. Any
// thread; takes the arena's lock.
std::size_t step_parameter_bytes();

// One parsing thread's piece of the parameter arena: it takes 64 KiB at a time under
// the arena's lock and hands out parameter arrays from it without a lock (a large
// request goes to the arena itself). Released with the arena. One per thread.
class Step_Param_Slab {
public:
    // Storage for n bytes (not initialised). Throws std::bad_alloc.
    void* allocate(std::size_t n);

private:
    static constexpr std::size_t slab_size = 0x10000;
    unsigned char* current_ = nullptr;
    unsigned char* end_ = nullptr;
    unsigned generation_ = 0;
};

// Whether the read under way is of a large file (its data section of large_step_read_bytes or
// more): its record pool and parameter arena then take large pages from their first chunk on,
// where a smaller file's first chunks stay in small pages (a large page only begun weighs more
// on a small model). Set by the reader before its threads start.
constexpr std::size_t large_step_read_bytes = std::size_t{8} << 20;
void set_large_step_read(bool large) noexcept;
bool large_step_read() noexcept;

// Whether the parameter arena's next chunk is made ahead of the current one's end by a parsing thread
// outside the arena's lock, while the others take what is left of the current one: for the many
// threads of a read in chunks. Off when no read runs.
void make_param_chunks_ahead(bool ahead) noexcept;

// Gives back the unused ends of the record pool's and the parameter arena's last chunks where they
// are in large pages: a large page only begun would stay resident whole while the model is built.
// Once a read is over (its threads ended); what is made later takes fresh memory there.
void discard_unused_step_storage() noexcept;

// Ends every record, frees the parameter arena and clears the reader's string
// pool. No record, parameter or reader text pointer may be used afterwards.
// Call only while no read runs.
void release_step_storage();
