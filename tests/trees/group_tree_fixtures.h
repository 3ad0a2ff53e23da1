// Helpers of the tests of the group-kind trees and views: the small building sample with lines
// added, loaded end to end from memory, and lookups in the trees.
#pragma once

#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"

#include "core/ui_services.h"
#include "model/grp_tree_node.h"
#include "model/ifc_project.h"
#include "model/ifc_tree_node.h"
#include "platform/unicode_string.h"
#include "step/ifc_file.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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

struct Loaded_Model {
    Loaded_Model() : scope(ui) {}
    int load_text(const std::string& text) {
        file.path = u"memory.ifc";
        return load_model(tree, file, {}, nullptr, text.data(), text.size());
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
