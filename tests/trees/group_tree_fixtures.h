// Helpers of the tests of the group-kind trees and views: the small building sample with lines
// added, loaded end to end from memory, and lookups in the trees.
#pragma once

#include "trees_test_support.h"

#include "trees/ifc_tree.h"
#include "trees/model_loading.h"
#include "trees/multiple_parents.h"
#include "trees/spatial_tree_build.h"
#include "trees/step_record_store.h"

#include "core/ui_services.h"
#include "model/product/grp_tree_node.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_tree_node.h"
#include "platform/unicode_string.h"
#include "step/ifc_file.h"

#include <boost/test/unit_test.hpp>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using trees_test::read_text;

// The small building with lines added before the end of its data section (or, with early set,
// right after the storey's record, before the building aggregates the storey).
inline std::string building_with(const std::string& extra, const std::string& replace_from = "",
                                 const std::string& replace_to = "", bool early = false) {
    std::string text = read_text(std::string(TESSALINE_SOURCE_DIR) + "/samples/small_building.ifc");
    if (!replace_from.empty()) text.replace(text.find(replace_from), replace_from.size(), replace_to);
    const std::size_t at = early ? text.find("#50=") : text.rfind("ENDSEC;");
    text.insert(at, extra);
    return text;
}

// A model read and built into its tree without the geometry, which these checks do not need.
// 0 when both the read and the tree build succeed.
struct Loaded_Model {
    Loaded_Model() : scope(ui) {}
    int load_text(const std::string& text) {
        file.path = u"memory.ifc";
        return load(text.data(), text.size());
    }
    int load_sample(const std::string& relative) {
        file.path = UnicodeString::from_utf8(std::string(TESSALINE_SAMPLES_DIR) + "/" + relative);
        return load(nullptr, 0);
    }
    int load(const void* block, std::size_t size) {
        Step_Record_Store table;
        int built = -1;
        const int read = load_model_file(
            file, table,
            [&] {
                tree.prepare_tables(table.count());
                tree.build_entities(table);
                built = build_spatial_tree(tree, Spatial_Tree_Options());
            },
            block, size);
        // The nodes the build made for records no relationship placed belong to nobody.
        check_multiple_parents(tree);
        tree.make_current();
        for (uint32_t id = 0; id < tree.nodes.count(); ++id)
            if (Ifc_Tree_Node* node = tree.nodes[id];
                node != nullptr && node->parent() == nullptr && node->tree() == nullptr)
                delete node;
        return read != 0 ? read : built;
    }
    Ifc_Project* project() const {
        auto* root = static_cast<Ifc_Tree_Node*>(tree.first());
        return root == nullptr ? nullptr : dynamic_cast<Ifc_Project*>(root->entity);
    }
    Ifc_Node* entity_named(const char* name) const {
        for (uint32_t id = 1; id < tree.entities.count(); ++id) {
            Ifc_Node* e = tree.entities.at(static_cast<int32_t>(id));
            const char16_t* n = e == nullptr ? nullptr : e->get_name();
            if (n != nullptr && UnicodeString(n).to_utf8() == name) return e;
        }
        return nullptr;
    }
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    Ifc_Tree tree;
    Ifc_File file;
};

inline std::string name_of(const Ifc_Node* entity) {
    const char16_t* name = entity == nullptr ? nullptr : entity->get_name();
    return name == nullptr ? "" : UnicodeString(name).to_utf8();
}

inline std::vector<Grp_Tree_Node*> children_of(const Grp_Tree_Node* node) {
    std::vector<Grp_Tree_Node*> out;
    for (Grp_Tree_Node* c = node == nullptr ? nullptr : node->first_group_child(); c != nullptr;
         c = c->next_group_sibling())
        out.push_back(c);
    return out;
}

inline Ifc_Tree_Node* find_node(const Ifc_Tree& tree, int16_t type_code) {
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next())
        if (auto* node = static_cast<Ifc_Tree_Node*>(n); node->type_code == type_code) return node;
    return nullptr;
}

// Loads the text and gives its project; the test stops at once when either fails.
inline Ifc_Project& require_project(Loaded_Model& model, const std::string& text) {
    BOOST_TEST_REQUIRE(model.load_text(text) == 0);
    Ifc_Project* project = model.project();
    BOOST_TEST_REQUIRE(project != nullptr);
    return *project;
}
