// Helpers of the project tests: sample paths, scratch folders, loading files into a model, a
// model's digest (what a saved and reopened project must keep) and the two ways of reopening.
#pragma once

#include "core/kv_file.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_solid_iterator.h"
#include "model/product/ifc_tree_node.h"
#include "model/registry/held_rows.h"
#include "platform/unicode_string.h"
#include "project/Storage_bim.h"
#include "project/cacheable_types.h"
#include "project/project_container.h"
#include "project/project_files.h"
#include "project/project_reader.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"

#include <boost/test/unit_test.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace project_test {

// A project's open: the files it queued and its answer, its cache closed with it.
struct Opened_Project {
    Ifc_File_Tree pending;
    Project_Open_Result result;
    int state = project_cache_none;
    Opened_Project() = default;
    Opened_Project(const Opened_Project&) = delete;
    Opened_Project& operator=(const Opened_Project&) = delete;
    ~Opened_Project() {
        if (state >= 0) kvfh_close(state);
    }
};

inline std::string sample(const char* relative) {
    return std::string(TESSALINE_SAMPLES_DIR) + "/" + relative;
}
inline std::string repository_file(const char* relative) {
    return std::string(TESSALINE_SOURCE_DIR) + "/" + relative;
}
inline UnicodeString u(const std::string& utf8) {
    return UnicodeString::from_utf8(utf8);
}
// The bytes of the model's cache as a save writes it; empty when it cannot be written.
// The rows the model holds as records made now, as in a model whose properties were all shown: its
// cache then holds them as entity records and property subtrees, as every cache did before the
// held rows had an item of their own (for the tests of those records' reading).
inline void make_held_rows_whole(Ifc_Tree& model) {
    if (model.entities.held_rows) model.entities.held_rows->make_all();
}

// The size the tests of large caches' reading ask of their caches (read in runs side by side from
// 256 KiB on): a megabyte. SampleHouse4's cache with its rows made is 1,042,036 bytes since the
// items holding an earlier item's packed faces name it (1,048,576 and more before).
inline constexpr std::uint32_t large_cache_bytes = 1000u * 1000u;

inline std::string model_cache_bytes(Ifc_Tree& model) {
    model.make_current();
    const int handle = create_cache_entry_file();
    if (handle < 0) return {};
    std::string bytes;
    if (write_model_cache(handle, model))
        bytes.assign(reinterpret_cast<const char*>(kvfh_data_at(handle, 0)), kvfh_size(handle));
    kvfh_close(handle);
    return bytes;
}
inline std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A scratch folder of the test, removed with everything in it when the object goes.
class Scratch_Folder {
public:
    explicit Scratch_Folder(const char* name)
        : path_(std::filesystem::temp_directory_path() /
                (std::string("tessaline_project_") + name + "_" + std::to_string(std::random_device{}()))) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~Scratch_Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    std::string write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path_ / name, std::ios::binary) << bytes;
        return file(name);
    }
    std::size_t file_count() const {
        std::size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(path_))
            n += e.is_regular_file() ? 1 : 0;
        return n;
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Loads the files into the model: the first opens it, the rest are added (parent_of_second: the
// second file is a revision of the first).
inline Load_Files_Result load_into(Ifc_Tree& model, const std::vector<std::string>& paths,
                                   bool second_is_revision = false) {
    Ifc_File_Tree pending;
    Ifc_File_Node* first = nullptr;
    for (const std::string& path : paths) {
        Ifc_File_Node* file = new_file_record(u(path));
        pending.insert(file, second_is_revision ? first : nullptr);
        if (first == nullptr) first = file;
    }
    return load_files(model, pending, Model_Load_Options{});
}

// Position of the mesh box corner, rounded so that a double written and read back compares.
inline std::string box_text(const OpenGL::Vector3d& min, const OpenGL::Vector3d& max) {
    if (min.x > max.x) return "empty";
    char text[256];
    std::snprintf(text, sizeof text, "%.6f %.6f %.6f / %.6f %.6f %.6f", min.x, min.y, min.z, max.x, max.y,
                  max.z);
    return text;
}

inline std::string node_text(const Ifc_Tree_Node& node) {
    UnicodeString shown;
    node.get_display_text(shown);
    return std::to_string(node.type_code) + " " + shown.to_utf8() + " flags " +
           std::to_string(node.view_flags & ~(node_selected | node_has_products));
}

// What a saved project must bring back: the records of the loaded files; the model tree (the
// nodes of cacheable types); and per product its class, triangle count, box and property tree.
struct Model_Digest {
    std::vector<std::string> files;
    std::vector<std::string> tree;
    std::map<std::string, std::string> products;
    std::size_t product_count = 0;
    std::size_t triangle_count = 0;
};

// Checks that a reopened model's tree, counts and every saved product's text are the saved ones.
inline void check_same_tree_and_products(const Model_Digest& saved, const Model_Digest& read) {
    BOOST_TEST(read.tree == saved.tree, boost::test_tools::per_element());
    BOOST_TEST(read.product_count == saved.product_count);
    BOOST_TEST(read.triangle_count == saved.triangle_count);
    for (const auto& [key, text] : saved.products) {
        const auto found = read.products.find(key);
        BOOST_TEST_CONTEXT(key) {
            BOOST_TEST_REQUIRE((found != read.products.end()));
            BOOST_TEST(found->second == text);
        }
    }
}

inline void digest_properties(const Ifc_Tree_Node* node, int depth, std::string& out) {
    if (node == nullptr || depth > 8) return;
    for (const Smp_Node* c = node->first_child(); c != nullptr; c = c->next_sibling()) {
        const auto* child = static_cast<const Ifc_Tree_Node*>(c);
        // The computed location sets are made from the geometry when a file is read: a file moved
        // after its load keeps the rows of where it was read until it is read again.
        if (child->property_set_kind() == 2) continue;
        out += "\n    " + std::string(static_cast<std::size_t>(depth), ' ') + node_text(*child);
        digest_properties(child, depth + 1, out);
    }
}

inline Model_Digest digest_of(Ifc_Tree& model) {
    Model_Digest d;
    for (const Ifc_File_Node* f : records_in_order(model.files)) {
        char text[512];
        std::snprintf(text, sizeof text, "rev %d visible %d pos %.6f %.6f %.6f ax %.6f %.6f %.6f turns %zu",
                      f->revision_number, f->visible, f->position_mm.x, f->position_mm.y, f->position_mm.z,
                      f->axes[0].x, f->axes[0].y, f->axes[0].z, f->turns.size());
        std::string line = f->display_name.to_utf8() + " " + text + " user " + f->user_name.to_utf8() +
                           " org " + f->original_path.to_utf8();
        for (const File_Turn& t : f->turns) {
            std::snprintf(text, sizeof text, " (%.6f %.6f %.6f)", t.x, t.y, t.degrees);
            line += text;
        }
        for (int r = 0; r < 16; ++r) {
            std::snprintf(text, sizeof text, " %.6f", f->placement.m[r]);
            line += text;
        }
        line += f->root != nullptr && f->root->tree() != nullptr ? " linked" : " unlinked";
        d.files.push_back(line);
    }
    for (Smp_Node* n = model.first(); n != nullptr;) {
        auto* node = static_cast<Ifc_Tree_Node*>(n);
        if (!is_cacheable_type(node->type_code)) {
            n = n->last_descendant()->next();
            continue;
        }
        d.tree.push_back(std::string(node->depth(), ' ') + node_text(*node));
        n = n->next();
    }
    Ifc_Solid_Iterator solids;
    for (uint32_t id = 1; id < model.entities.count(); ++id) {
        Ifc_Node* e = model.entities.at(static_cast<int32_t>(id));
        if (e == nullptr || !e->is_product()) continue;
        auto* p = static_cast<Ifc_Product*>(e);
        std::size_t triangles = 0;
        solids.set_product(p);
        for (OpenGL::Solid* s = solids.first(); s != nullptr; s = solids.next())
            triangles += s->face_count;
        OpenGL::Vector3d min, max;
        p->get_bounding_box(min, max);
        std::string text = std::to_string(p->type_code) + " triangles " + std::to_string(triangles) +
                           " box " + box_text(min, max) + " split " + std::to_string(p->split) + "/" +
                           std::to_string(p->split_part);
        if (p->tree_node != nullptr) digest_properties(p->tree_node->property_node(), 0, text);
        const std::string key =
            p->GlobalId != nullptr ? UnicodeString(p->GlobalId).to_utf8() : "#" + std::to_string(id);
        d.products[key + " " + std::to_string(d.products.count(key + " 0"))] = text;
        ++d.product_count;
        d.triangle_count += triangles;
    }
    return d;
}

// Reopens a saved container into a new model the two ways the program does: from its cache,
// or (cache off) from its model entries. The model's offset is the saved centre either way.
struct Reopened {
    Ifc_Tree model;
    Project_Open_Result result;
    Cache_Read_Result cache;
    int cache_state = project_cache_none;
};

inline std::unique_ptr<Reopened> reopen(const std::string& container, bool use_cache) {
    auto out = std::make_unique<Reopened>();
    Ifc_File_Tree pending;
    Project_Open_Options options;
    options.use_geometry_cache = use_cache;
    out->cache_state = open_model_path(u(container), pending, out->result, options);
    if (out->result.has_project_centre) global_model_offset = out->result.project_centre;
    if (out->cache_state >= 0) {
        out->cache = read_model_cache(out->cache_state, out->model, out->result.cache_checksum);
        kvfh_close(out->cache_state);
    } else {
        Model_Load_Options load;
        load.keep_model_offset = out->result.has_project_centre;
        load_files(out->model, pending, load, true, &out->result.split_products);
    }
    unlink_hidden_models(out->model);
    return out;
}

inline std::size_t nodes_of_type(const Ifc_Tree& model, int type) {
    std::size_t n = 0;
    for (Smp_Node* s = model.first(); s != nullptr; s = s->next())
        n += static_cast<Ifc_Tree_Node*>(s)->type_code == type ? 1 : 0;
    return n;
}

} // namespace project_test
