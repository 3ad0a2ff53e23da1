// The binary model cache: a built model (its entities with their meshes, its tree, its loaded
// files and revisions, and a few view settings) written into one stream and read back into a
// new model without parsing or building anything. The same stream is the "ts_cache.bin" entry
// of a project container and the stand-alone ".tss" file.
//
// Everything here runs on the GUI thread: the reader changes the current string pool, the
// current entity and node tables, the next STEP id and cache_sub_version.
#pragma once

#include "geometry/math_types.h"
#include "platform/unicode_string.h"
#include "trees/lay_tree.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Ifc_Tree;
class Progress_Bar;

// Header of the caches this program writes; newer ones are refused. The sub-version is the one its
// records are written in (written_cache_sub_version): a header of 5 over records of 6 left the
// texts 6 added (object types, a site's latitude and longitude, a storey's elevation) unread on
// every reopening. Caches of 5 give those texts where their records hold them
// (first_cache_sub_version_with_shown_texts) and count as changed. Caches of 6 differ from those
// of 7 only by their mesh records, which tell their own form: they are read whole and do not
// count as changed (the next save writes them in the numbered form). Caches of 7 differ from
// those of 8 only by the mark of the items' meshes their model held packed: read whole, their
// items' faces left unpacked. Caches of 9 hold the rows their model held as records in an item of
// their own (cache_tag_held_rows) instead of as entities: a program that reads 8 would pass the
// item over and lose the rows, so it refuses them as newer. Caches of 10 hold there too the runs
// a maker makes, named by their maker (the item's second layout), which a reader of 9 would refuse
// as damaged. Caches of 11 write an item's packed faces whole in the first record that holds them
// and name that record's item in the others' (write_solid_record_naming), which a reader of 10
// would take for a face count past its record.
inline constexpr int16_t model_cache_version = 1;
inline constexpr int16_t model_cache_sub_version = 11;
inline constexpr int16_t first_whole_cache_sub_version = 6;

// Top-level item tags.
inline constexpr uint8_t cache_tag_files = 21;
inline constexpr uint8_t cache_tag_entity = 5;
inline constexpr uint8_t cache_tag_trees = 6;
inline constexpr uint8_t cache_tag_model_end = 7;
inline constexpr uint8_t cache_tag_end = 9;
inline constexpr uint8_t cache_tag_tree = 11;
inline constexpr uint8_t cache_tag_tree_end = 12;
inline constexpr uint8_t cache_tag_view = 24;
// The deepest row of the classification branch the view settings name (a row's steps are
// counted in 16 bits).
inline constexpr std::size_t max_open_row_steps = 0xffff;
// A reserved item (one block, skipped by readers that do not know it): in the caches this program
// writes, the index of the entity items that follows the file list (cache_index.h).
inline constexpr uint8_t cache_tag_reserved = 22;
// The products' mesh boxes as the saving model had them (after the object trees, one block that
// readers without it pass over): a cache without it, or with one that does not check, has its
// boxes computed from the meshes as before.
inline constexpr uint8_t cache_tag_product_boxes = 25;
// The rows the model held as records, after the products' boxes (project/cache_held_rows.h).
inline constexpr uint8_t cache_tag_held_rows = 26;
// The block's first word and the layout of its entries (an id, then the six doubles of the box).
inline constexpr uint32_t product_boxes_mark = 0x58425354; // "TSBX"
inline constexpr uint32_t product_boxes_layout = 1;
// Beyond this a kept box's coordinate is no model's (and the empty box's DBL_MAX is out).
inline constexpr double max_box_coordinate = 1e300;

// A box the product-boxes item keeps: every coordinate finite and each minimum at most its
// maximum (an empty box, never computed or with nothing in it, is not kept).
inline bool product_box_is_whole(const OpenGL::Vector3d& min, const OpenGL::Vector3d& max) {
    const auto whole = [](double lo, double hi) {
        return lo <= hi && lo >= -max_box_coordinate && hi <= max_box_coordinate;
    };
    return whole(min.x, max.x) && whole(min.y, max.y) && whole(min.z, max.z);
}

// What the view-settings item keeps of the main window, with the read defaults.
struct Cache_View_Settings {
    OpenGL::Vector3d coordinate_centre{0, 0, 0};
    int32_t storey_spread[3] = {0, 0, 0};
    uint8_t transparency_unselected = 255;
    uint8_t transparency_selected = 26;
    uint8_t classification_mode = 0; // 1 user-defined trees
    uint8_t view_mode = 0;
    bool oblique = false;
    uint16_t field_of_view = 45; // whole degrees
    uint8_t tree = 1;
    uint8_t storey_merge = 5;
    bool material_colours = false, layer_colours = false, styled_colours = false;
    bool force_styled = false, force_material = false, force_layer = false, prevent_mapped = false;
    // The classification branch's expanded rows, named below its root. Written after the fields
    // above only when there are some; a reader of those fields alone passes them over, and a
    // cache without them (or with damaged ones) opens the branch as it is built.
    std::vector<Lay_Row_Path> open_classification_rows;
    bool operator==(const Cache_View_Settings&) const = default;
};

// A new cache file at path written directly (the ".tss" file); -1 when it cannot be made.
int create_model_cache_file(const UnicodeString& path);
// A new cache held in memory (for the container entry), backed by a temporary file made with
// mkstemp that goes when the handle is closed; -1 on failure.
int create_cache_entry_file();
// Writes the file list, the cacheable entities, the object trees and the model's end; clears
// the model's changed flag. False, writing nothing, for a negative handle. Throws what the
// entity writers throw.
bool write_model_cache(int handle, Ifc_Tree& model, Progress_Bar* bar = nullptr);
// About the bytes write_model_cache writes for the model, from its entities' count and the faces
// the process holds (128 bytes an entity, a face record's 84 a face: 0.68 to 1.22 of the caches of
// the railway sample, houten kozijnen, AC11, the roof grid and the furniture export, twice
// SampleHouse4's).
std::uint64_t expected_model_cache_bytes(const Ifc_Tree& model);
void write_view_settings(int handle, const Cache_View_Settings& settings);

// Where a read's time went, in seconds: the first walk over the items (sizing the tables), making
// the entities, the entity records read, the tree nodes entered once every record is read, the
// object trees and the model's finish (revision links, files relinked, view settings).
struct Cache_Read_Stages {
    double walk = 0, make = 0, records = 0, nodes = 0, trees = 0, finish = 0;
};

// How a read ended.
struct Cache_Read_Result {
    bool ok = false;
    Cache_Read_Stages stages;
    int sub_version = 0;
    std::optional<Cache_View_Settings> view;
    // A line for each product left out of the view, as a load of its file names it; read_model_cache
    // shows them as the load does (message 64).
    std::vector<std::string> left_out;
    // The kept product boxes not taken, for not being the box of the meshes the cache gives.
    std::size_t boxes_not_taken = 0;
    // What went wrong, for the one message the caller shows; empty on success.
    UnicodeString error;
};

// Reads a cache held in memory (the bytes from the header on) into a new, empty model. Every
// id, count and size is checked against the data and the tables; on failure the model holds
// what was read and is to be discarded. Never throws for the content of the data. With a
// checksum (the archive's, of a cache read in place) the bytes are summed beside the read and a
// cache that does not match it fails: bytes changed since the save may still read as a model.
Cache_Read_Result read_model_cache_bytes(const uint8_t* data, std::size_t size, Ifc_Tree& model,
                                         std::optional<std::uint32_t> checksum = std::nullopt);
// An open from a cache of `bytes` is a load: a large page found slow to touch in an earlier one, or
// none at hand at its start (the file's own load before a save, say, on a busy machine), does not
// keep this one's blocks in small pages. The first large page's touch is timed again (as a file's
// load does, allow_large_page_hints), the model objects' blocks are touched in large pages again,
// and for a cache of 2 MiB and more the stores' blocks ask for them where the system's free lists
// hold them now (large_pages_at_hand, a block for each MiB of the cache; never turned off here).
// Every later touch found slow turns them off again. A cache open on one processor came in two kinds so, one
// with 2.8 times the other's page faults.
void let_a_load_ask_for_large_pages(std::size_t bytes) noexcept;
// The same for a memory-image handle (open_cache_entry); a direct handle is read whole first. As
// a load of a file does, it first lets the model's blocks ask for large pages again, where the
// system has them at hand now (see let_a_load_ask_for_large_pages).
Cache_Read_Result read_model_cache(int handle, Ifc_Tree& model,
                                   std::optional<std::uint32_t> checksum = std::nullopt);

// Makes the hidden files' models leave the model tree again (a cache keeps them linked; a load
// of the model files links every file).
void unlink_hidden_models(Ifc_Tree& model);
