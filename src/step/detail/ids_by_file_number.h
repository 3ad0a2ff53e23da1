// The ids of a read given again by rising file number: the parsing threads give ids in the order
// they first meet a number, which changes from run to run, and a file must always read alike.
#pragma once

#include "step/detail/file_number_ids.h"
#include "step/step_param.h"

#include <cstdint>
#include <memory>
#include <span>

class Step_Id_Map;
class Step_Record_Table;

namespace detail {

// The ids of a list's references (and of its lists' references) become new_ids; an id outside
// new_ids, or whose new id is 0, stays.
void renumber_references(Step_Param_List list, std::span<const uint32_t> new_ids);
// The same with the new ids of a read whose ids were the file numbers (File_Number_Ids::lookup).
void renumber_references(Step_Param_List list, const File_Number_Ids::Lookup& new_ids);

// The two parsing threads give ids in the order they first meet a number, which changes from
// run to run; everything built by walking the records by id (the order of tree children, of
// the cuts of an element, which colour wins) would change with it. After the read the ids are
// given again by rising file number, the same set of ids, so that one file always reads alike.
// The new id of every id the read gave: its place among the rows by rising file number.
class New_Ids {
public:
    New_Ids() = default;
    New_Ids(const New_Ids&) = delete;
    New_Ids& operator=(const New_Ids&) = delete;
    ~New_Ids();

    // False when an id was given without a row, other than the unused ids of runs (the ids then stay
    // as they were given). Threads: as Step_Id_Map::ranks_by_file_number.
    bool rank(const Step_Id_Map& map, unsigned threads = 1);
    std::span<const uint32_t> ids() const { return ids_; }
    // The last new id (the rows placed), once rank has succeeded.
    uint32_t last() const { return last_; }

private:
    void* kept_ = nullptr;
    std::unique_ptr<uint32_t[]> own_;
    std::span<uint32_t> ids_;
    uint32_t last_ = 0;
};

// After a read in order: the records of the table and their references take their ids by rising
// file number, the records' parameters walked by that many threads, each record moved to the slot
// of its new id. Nothing changes when an id was given without a row.
void number_ids_by_file_number(Step_Record_Table& table, uint32_t threads);

} // namespace detail
