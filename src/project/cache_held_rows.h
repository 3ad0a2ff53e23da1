// The computed and attribute rows a model holds as records (model/registry/held_rows.h), written
// into its cache as they are held and held again by the model read from it: a roof of 5,000
// members holds 85,000 records of 12 bytes, which made whole took the cache 126,000 entity records
// and their nodes, a third of its reading.
//
// The item (cache_tag_held_rows, after the products' boxes): a mark and the layout, the first and
// the last id of the runs, the texts the rows name (the set kind, the captions, the set names and
// a table of the text rows' values), the runs (each its object's id, its first id and its count)
// and each run's records, one an id, 12 bytes each. A run a maker makes (an element's attribute
// group, a product's profile sets) names its maker and holds no records: its rows are made of its
// object as read, which the open checks would take the run's ids.
#pragma once

#include "trees/ifc_tree.h"

#include <cstdint>
#include <optional>

class Ifc_Tree;
class KvBuff;
struct Reason_Text;

inline constexpr uint32_t held_rows_mark = 0x57525354; // "TSRW"
// The layout written: each run names its maker (none for a run of records) with the maker's
// flags and places. The first layout's runs are runs of records alone.
inline constexpr uint32_t held_rows_layout = 2;
inline constexpr uint32_t held_rows_first_layout = 1;

// Writes the item of the record runs the model still holds, once its entities are written with
// those runs kept (write_cache_entities, which gave their holders); nothing when it holds none.
void write_held_rows_item(int handle, Ifc_Tree& model, const Held_Row_Holders& holders);

// The highest id the item's runs take (read from the block's head only), for the tables' room;
// nothing when the head does not read so.
std::optional<uint32_t> held_rows_last_id(const uint8_t* block, uint32_t size);

// Holds the runs of the item's block in the model, once every entity and tree is read: checked
// whole before anything is held (every count against the block, each holder an object's
// free-standing property node, the runs inside the tables and apart, every id of theirs free in
// both tables, each run's records making its rows as the load would, each maker one that makes
// rows of its object and would take the run's ids). Refused, nothing held: the
// reason.
const Reason_Text* hold_cached_rows(KvBuff& block, Ifc_Tree& model);
