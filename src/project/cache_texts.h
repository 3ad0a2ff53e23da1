// Why a model cache cannot be read: the texts the cache readers give, in the user's language
// (the English ones as the program always gave them, still the fallback without language files).
#pragma once

#include "core/kv_buff.h"
#include "core/text_reason.h"

#include <cstdint>
#include <exception>
#include <new>

// "what at offset N": what is one of the words below.
inline constexpr Reason_Text cache_at_offset{"txt_cache_at_offset", u"%s at offset %d"};
// write_model_cache opens a tree with cache_tag_tree, and write_object_tree or write_file_node
// puts node_start right after it, so the node has to be the next thing in the item.
inline constexpr Reason_Text cache_tree_item_without_node{"txt_cache_tree_item_without_node",
                                                          u"a tree item without its node"};
// Writing sets no depth limit: write_object_tree walks with a loop instead of a call a level, so
// how deep a stored tree goes depends on the model alone.
inline constexpr Reason_Text cache_trees_too_deep{"txt_cache_trees_too_deep",
                                                  u"object trees nested too deep"};
// Each node_start byte is followed by one saved record of the node's fields, before any
// children_start; without the record the place of the children is lost too.
inline constexpr Reason_Text cache_tree_node_without_record{"txt_cache_tree_node_without_record",
                                                            u"a tree node without its record"};
// write_model_cache writes cache_tag_model_end last, after the entities, the trees, the products'
// boxes and the held rows, so a cache cut off anywhere before it lacks that tag.
inline constexpr Reason_Text cache_ends_before_model_end{"txt_cache_ends_before_model_end",
                                                         u"the cache ends before the model's end"};
// The item is a tag byte and then one block: mark, layout, count of entries, entries.
inline constexpr Reason_Text cache_boxes_without_block{"txt_cache_boxes_without_block",
                                                       u"the products' boxes without their block"};
inline constexpr Reason_Text cache_unknown_item_without_block{"txt_cache_unknown_item_without_block",
                                                              u"an unknown item without its block"};
inline constexpr Reason_Text cache_items_out_of_step{"txt_cache_items_out_of_step",
                                                     u"entity items out of step with the first walk"};
inline constexpr Reason_Text cache_property_record_damaged{
    "txt_cache_property_record_damaged", u"a property record that a record refers to is damaged"};
// A set of packed faces is written whole once, with the first item that holds it; later items only
// name that item, so they cannot be read without it.
inline constexpr Reason_Text cache_named_faces_not_held{
    "txt_cache_named_faces_not_held", u"a mesh that names faces no item of the cache holds"};
inline constexpr Reason_Text cache_id_outside_tables{"txt_cache_id_outside_tables",
                                                     u"an entity id outside the cache's tables"};
inline constexpr Reason_Text cache_two_entities_of_one_id{"txt_cache_two_entities_of_one_id",
                                                          u"two entities of one id"};
inline constexpr Reason_Text cache_record_without_id{"txt_cache_record_without_id",
                                                     u"an entity record without its id"};
// The room for the index is written ahead of the entities and filled in once they are written, so
// the index describes exactly the items that follow it.
inline constexpr Reason_Text cache_items_off_index{"txt_cache_items_off_index",
                                                   u"entity items that do not follow the cache's index"};
inline constexpr Reason_Text cache_file_list_without_block{"txt_cache_file_list_without_block",
                                                           u"a file list without its block"};
inline constexpr Reason_Text cache_revisions_nested{"txt_cache_revisions_nested",
                                                    u"revisions nested in revisions"};
// The count of turns is stored ahead of the turns themselves, so it has to be held against the
// bytes left in the record before it is used.
inline constexpr Reason_Text cache_rotation_count_past_record{"txt_cache_rotation_count_past_record",
                                                              u"a rotation count past its record"};
inline constexpr Reason_Text cache_file_count_past_block{"txt_cache_file_count_past_block",
                                                         u"a file count past its block"};
// Where a record read on the helpers failed, and why.
inline constexpr Reason_Text cache_record_in_run_failed{"txt_cache_record_in_run_failed",
                                                        u"a record in the run at offset %d: %s"};
// Here the offset comes first and the reason second, the reverse of cache_at_offset, so the
// arguments must be passed in that order.
inline constexpr Reason_Text cache_mesh_failed{"txt_cache_mesh_failed", u"a mesh at offset %d: %s"};
inline constexpr Reason_Text cache_record_failed{"txt_cache_record_failed", u"a record at offset %d: %s"};
// The cache as a whole.
inline constexpr Reason_Text cache_shorter_than_header{"txt_cache_shorter_than_header",
                                                       u"the cache is shorter than its header"};
inline constexpr Reason_Text cache_no_header{"txt_cache_no_header", u"the cache has no model-cache header"};
inline constexpr Reason_Text cache_newer{"txt_cache_newer", u"the cache was written by a newer program"};
inline constexpr Reason_Text cache_out_of_memory{"txt_cache_out_of_memory",
                                                 u"the cache needs more memory than there is"};
inline constexpr Reason_Text cache_checksum{
    "txt_cache_checksum", u"the cache's checksum does not match: it was changed after it was saved"};
// The limit itself is refused: 4 GiB is 4294967296 bytes, one more than a 32-bit number holds, and
// positions such as the index's are kept in 32 bits.
inline constexpr Reason_Text cache_too_large{"txt_cache_too_large", u"the cache is 4 GiB or more"};
inline constexpr Reason_Text cache_file_unreadable{"txt_cache_file_unreadable",
                                                   u"the cache file cannot be read"};
inline constexpr Reason_Text cache_file_cut{"txt_cache_file_cut",
                                            u"the project file was cut short while its cache was read"};
// KvReadException's message.
inline constexpr Reason_Text cache_read_past_end{"txt_cache_read_past_end",
                                                 u"read past the end of the binary data"};

// "what at offset N" in the user's language.
inline UnicodeString cache_failure_at(const Reason_Text& what, std::uint64_t offset) {
    // The inner text is translated first and then fills %s, the offset fills %d. With the English
    // texts, cache_two_entities_of_one_id and 4096 give "two entities of one id at offset 4096".
    return shown_text(cache_at_offset, {shown_text(what), offset});
}

// What stopped a read, in the user's language; a failed allocation says so.
inline UnicodeString cache_failure_of(const std::exception& e) {
    // The cast is of a pointer, so another type gives null and falls through to the next test;
    // classes derived from bad_alloc, such as bad_array_new_length, match here too.
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return shown_text(cache_out_of_memory);
    if (dynamic_cast<const KvReadException*>(&e) != nullptr) return shown_text(cache_read_past_end);
    // Takes whatever is left, so it has to stay last: ahead of the two tests it would answer for
    // their exceptions as well.
    return shown_text(e);
}
