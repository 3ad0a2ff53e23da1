#include "project/Storage_bim.h"

#include "core/kv_buff.h"
#include "core/kv_file.h"
#include "core/progress_bar.h"
#include "geometry/face_pool.h"
#include "model/core/ifc_node.h"
#include "model/core/ifc_representation_item.h"
#include "model/core/ifc_roots.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_tree_node.h"
#include "model/registry/ifc_entity_registry.h"
#include "model/registry/ifc_entity_trees.h"
#include "platform/folders.h"
#include "platform/replaced_files.h"
#include "project/cache_held_rows.h"
#include "project/cache_index.h"
#include "project/cacheable_types.h"
#include "project/detail/cache_items.h"
#include "project/project_files.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

static_assert(model_cache_sub_version == written_cache_sub_version,
              "the cache header names the sub-version its records are written in");

namespace {

using namespace cache_detail;

void write_file_record(KvBuff& out, const Ifc_File_Node& file) {
    out.write_unicodestring(file.file.path);
    out.write_double(file.record_time);
    out.write_unicodestring(file.notes);
    out.write_double(file.net_value);
    out.write_double(file.gross_value);
    out.write_unicodestring(file.display_name);
    for (const OpenGL::Vector3d& axis : file.axes)
        write_vector(out, axis);
    write_vector(out, file.position_mm);
    out.write_unicodestring(file.user_name);
    out.write_unicodestring(file.file.container_entry);
    out.write_unicodestring(file.original_path);
    out.write_int(static_cast<int32_t>(dos_time_of_seconds(file.file_time)));
    out.write_bool(file.visible != 0);
    out.write_int(static_cast<int32_t>(file.turns.size()));
    for (const File_Turn& turn : file.turns) {
        write_vector(out, {turn.x, turn.y, 0});
        out.write_double(turn.degrees);
    }
}

void write_file_node(KvBuff& out, const Ifc_File_Node& file) {
    out.write_byte(node_start);
    KvBuff record;
    write_file_record(record, file);
    out.write_buffer(record);
    if (file.first_child() == nullptr) return;
    out.write_byte(children_start);
    for (const Smp_Node* r = file.first_child(); r != nullptr; r = r->next_sibling())
        write_file_node(out, *static_cast<const Ifc_File_Node*>(r));
    out.write_byte(children_end);
}

// The type codes whose entities and nodes a cache of the model holds: the cacheable ones, and
// every class of product the model has. The table leaves out some product classes (IFC2x3's
// electrical and equipment elements, the structural analysis items, the cant of an alignment):
// left out, such a product and everything under it would be missing from the model read back,
// and the reader makes an entity of every code it knows.
class Kept_Types {
public:
    explicit Kept_Types(const Ifc_Tree& model) {
        std::array<bool, cacheable_type_table_size> asked{};
        const uint32_t count = model.entities.count();
        for (uint32_t id = 1; id < count; ++id) {
            const Ifc_Node* e = model.entities.at(static_cast<int32_t>(id));
            if (e == nullptr || e->type_code < 0 || e->type_code >= cacheable_type_table_size) continue;
            const auto code = static_cast<std::size_t>(e->type_code);
            if (asked[code]) continue;
            asked[code] = true;
            kept_[code] = is_cacheable_type(e->type_code) || dynamic_cast<const Ifc_Product*>(e) != nullptr;
        }
    }
    bool operator()(int type_code) const {
        if (type_code < 0 || type_code >= cacheable_type_table_size) return false;
        return kept_[static_cast<std::size_t>(type_code)] || is_cacheable_type(type_code);
    }

private:
    std::array<bool, cacheable_type_table_size> kept_{};
};

// The first of node and its later siblings that the cache keeps; null when none is.
Smp_Node* first_kept_sibling(Smp_Node* node, const Kept_Types& kept) {
    while (node != nullptr && !kept(static_cast<Ifc_Tree_Node*>(node)->type_code))
        node = node->next_sibling();
    return node;
}

// A node of a type the cache does not keep goes with its whole subtree. A walk, not a call a
// level: a tree that a plug-in, an edit or a cache nested deeper than any load does must not run
// the stack out. fields: the nodes' record buffer, emptied for each node (its room kept).
void write_object_tree(int handle, KvBuff& scratch, KvBuff& fields, const Kept_Types& kept,
                       Ifc_Tree_Node* top) {
    if (!kept(top->type_code)) return;
    Smp_Node* node = top;
    for (;;) {
        kvfh_write_byte(handle, node_start);
        scratch.attach(nullptr, 0);
        fields.clear();
        write_tree_node_fields(static_cast<Ifc_Tree_Node*>(node), fields);
        fields.save(handle);
        if (Smp_Node* child = node->first_child()) {
            kvfh_write_byte(handle, children_start);
            if (Smp_Node* first = first_kept_sibling(child, kept)) {
                node = first;
                continue;
            }
            kvfh_write_byte(handle, children_end);
        }
        // Up to the next kept sibling of the node or of a node above it, closing the levels left.
        for (;;) {
            if (node == top) return;
            if (Smp_Node* next = first_kept_sibling(node->next_sibling(), kept)) {
                node = next;
                break;
            }
            node = node->parent();
            kvfh_write_byte(handle, children_end);
        }
    }
}

// Links the hidden files' models into the tree while the cache is written, and unlinks them
// again on every way out: a failed write must not leave them showing.
class Hidden_Models_Linked {
public:
    explicit Hidden_Models_Linked(Ifc_Tree& model) {
        for (Ifc_File_Node* file : records_in_order(model.files)) {
            if (file->visible || file->root == nullptr || is_in_model(*file)) continue;
            if (Ifc_Tree_Node* after = model_root_of_visible_parent(*file); after != nullptr && after->tree())
                after->insert_after(file->root);
            else
                model.add_first(file->root);
            linked_.push_back(file->root);
        }
    }
    ~Hidden_Models_Linked() {
        for (Ifc_Tree_Node* root : linked_)
            root->unlink();
    }
    Hidden_Models_Linked(const Hidden_Models_Linked&) = delete;
    Hidden_Models_Linked& operator=(const Hidden_Models_Linked&) = delete;

private:
    std::vector<Ifc_Tree_Node*> linked_;
};

// The mesh box of every product that has one computed (the load computes those of the products
// the tree shows), by the product's id: a reader takes them instead of walking every mesh again.
void write_product_boxes(int handle, const Ifc_Tree& model) {
    KvBuff boxes;
    boxes.write_uint(product_boxes_mark);
    boxes.write_uint(product_boxes_layout);
    const uint32_t count = model.entities.count();
    uint32_t written = 0;
    KvBuff entries;
    for (uint32_t id = 1; id < count; ++id) {
        const Ifc_Node* e = model.entities.at(static_cast<int32_t>(id));
        if (e == nullptr || e->id != static_cast<int32_t>(id) || !e->is_product()) continue;
        const auto* p = static_cast<const Ifc_Product*>(e);
        if (!product_box_is_whole(p->mesh_min, p->mesh_max)) continue;
        entries.write_int(e->id);
        for (const OpenGL::Vector3d* v : {&p->mesh_min, &p->mesh_max}) {
            entries.write_double(v->x);
            entries.write_double(v->y);
            entries.write_double(v->z);
        }
        ++written;
    }
    boxes.write_uint(written);
    boxes.write_bytes(entries.data(), static_cast<int>(entries.size()));
    kvfh_write_byte(handle, cache_tag_product_boxes);
    boxes.save(handle);
}

} // namespace

int create_model_cache_file(const UnicodeString& path) {
    if (path.is_empty()) return -1;
    Kv_File_Header header;
    kv_header_init(header);
    header.set_sub_version(model_cache_sub_version);
    return kv_file_create(path, kvfh_mode_direct, header, kv_kind_model_cache, model_cache_version);
}

int create_cache_entry_file() {
    UnicodeString path;
    if (!make_temp_file(UnicodeString(u"tscache"), path)) return -1;
    Kv_File_Header header;
    kv_header_init(header);
    header.set_sub_version(model_cache_sub_version);
    const int handle =
        kv_file_create(path, kvfh_mode_image, header, kv_kind_model_cache, model_cache_version);
    if (handle < 0) remove_file(path);
    return handle;
}

std::uint64_t expected_model_cache_bytes(const Ifc_Tree& model) {
    constexpr std::uint64_t least_entity_bytes = 128;
    // Nine doubles and three floats: a face as a mesh record holds it.
    constexpr std::uint64_t face_record_bytes = 9 * 8 + 3 * 4;
    const OpenGL::Face_Pool& faces = OpenGL::face_pool();
    const std::size_t allocated = faces.allocated();
    const std::size_t held = allocated - std::min(allocated, faces.free_count());
    return std::uint64_t{model.entities.count()} * least_entity_bytes +
           std::uint64_t{held} * face_record_bytes;
}

bool write_model_cache(int handle, Ifc_Tree& model, Progress_Bar* bar) {
    if (handle < 0) return false;
    const Hidden_Models_Linked hidden(model);
    // An item's packed faces are written whole once; the other items holding them name that item.
    struct Written_Faces {
        Written_Packed_Faces written;
        Written_Faces() { set_written_packed_faces(&written); }
        ~Written_Faces() { set_written_packed_faces(nullptr); }
        Written_Faces(const Written_Faces&) = delete;
        Written_Faces& operator=(const Written_Faces&) = delete;
    } written_faces;
    // The image's room at once: backed on a thread of its own a little ahead of the records as they
    // are written, not grown and first touched piece by piece by the writes. A quarter more than
    // the estimate: room not written takes no memory, and a growth stops the backing.
    const std::uint64_t expected = expected_model_cache_bytes(model);
    kvfh_reserve(handle, static_cast<std::uint32_t>(
                             std::min<std::uint64_t>(expected + expected / 4, std::uint64_t{1} << 31)));
    model.files.renumber();
    for (Ifc_File_Node* file : records_in_order(model.files))
        if (Ifc_Project* project = file->find_project()) project->file_sequence = file->index;
    kvfh_write_byte(handle, cache_tag_files);
    KvBuff block;
    block.write_int64(0);
    KvBuff list;
    for (const Smp_Node* f = model.files.first(); f != nullptr; f = f->next_sibling()) {
        list.write_byte(cache_tag_tree);
        write_file_node(list, *static_cast<const Ifc_File_Node*>(f));
        list.write_byte(cache_tag_tree_end);
    }
    block.write_buffer(list);
    block.write_int(model.cache_counter);
    block.save(handle);
    if (bar != nullptr) bar->set_text(32);
    const uint32_t index_at = write_cache_index_room(handle, model.entities.count(), model.highest_id());
    KvBuff scratch;
    // Rows held as records stay held (their item follows the products' boxes), those a maker makes
    // are made first (by the entity writer): none of them is a product.
    const Kept_Types kept(model);
    Held_Row_Holders holders;
    write_cache_entities(model, handle, scratch, std::cref(kept), nullptr, {}, &holders);
    fill_cache_index(handle, index_at);
    kvfh_write_byte(handle, cache_tag_trees);
    KvBuff fields;
    for (Smp_Node* top = model.first(); top != nullptr; top = top->next_sibling()) {
        kvfh_write_byte(handle, cache_tag_tree);
        write_object_tree(handle, scratch, fields, kept, static_cast<Ifc_Tree_Node*>(top));
        kvfh_write_byte(handle, cache_tag_tree_end);
    }
    write_product_boxes(handle, model);
    write_held_rows_item(handle, model, holders);
    kvfh_write_byte(handle, cache_tag_model_end);
    model.changed = 0;
    return true;
}

void write_view_settings(int handle, const Cache_View_Settings& v) {
    kvfh_write_byte(handle, cache_tag_view);
    KvBuff first;
    write_vector(first, v.coordinate_centre);
    first.save(handle);
    KvBuff second;
    for (int32_t spread : v.storey_spread)
        second.write_int(spread);
    second.write_byte(v.transparency_unselected);
    second.write_byte(v.transparency_selected);
    second.write_byte(v.classification_mode);
    second.write_byte(v.view_mode);
    second.write_bool(v.oblique);
    second.write_short(static_cast<int16_t>(v.field_of_view));
    second.write_byte(v.tree);
    second.write_byte(v.storey_merge);
    for (bool flag : {v.material_colours, v.layer_colours, v.styled_colours, v.force_styled, v.force_material,
                      v.force_layer, v.prevent_mapped})
        second.write_bool(flag);
    if (!v.open_classification_rows.empty()) {
        KvBuff rows;
        std::uint32_t written = 0;
        for (const Lay_Row_Path& path : v.open_classification_rows)
            if (!path.empty() && path.size() <= max_open_row_steps) ++written;
        rows.write_uint(written);
        for (const Lay_Row_Path& path : v.open_classification_rows) {
            if (path.empty() || path.size() > max_open_row_steps) continue;
            rows.write_ushort(static_cast<unsigned>(path.size()));
            for (const Lay_Row_Step& step : path) {
                rows.write_wstr(step.name.c_str());
                rows.write_uint(step.ordinal);
            }
        }
        second.write_buffer(rows);
    }
    second.save(handle);
}

void unlink_hidden_models(Ifc_Tree& model) {
    for (Ifc_File_Node* file : records_in_order(model.files))
        if (!file->visible && is_in_model(*file)) file->root->unlink();
}
