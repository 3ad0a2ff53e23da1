// The table of parsed records by sequential STEP id. The model owns the table
// (trees); the reader fills it and the record accessors read it.
#pragma once

#include <cstdint>

struct Step_Entity;

class Step_Record_Table {
public:
    virtual ~Step_Record_Table() = default;
    // Puts the record at id, growing the table; true when the slot held a record
    // before. The reader calls it under its own lock, one store at a time.
    virtual bool store(uint32_t id, Step_Entity* record) = 0;
    // The record at id, or nullptr when id is out of range or the slot is empty.
    virtual Step_Entity* at(uint32_t id) const = 0;
    // One past the highest id stored (slot 0 never holds a record).
    virtual uint32_t count() const = 0;
    // Empties the table and frees its storage.
    virtual void release() = 0;
    // The table's slots [0, count()) as one array, when the table lets several threads store into
    // distinct slots below its count at once, each slot written as an atomic pointer (std::atomic_ref),
    // while nothing else uses the table; the reader then stores the records of a read in chunks
    // from the threads that renumber them. nullptr: stores one at a time through store() only.
    virtual Step_Entity** shared_slots() { return nullptr; }
};

// The table of the model being read or built; set by the model code before
// read_step_file and left alone while a read runs. nullptr: references find nothing.
extern Step_Record_Table* step_record_table;
