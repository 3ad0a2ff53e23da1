// Models read from the shared samples for the shell's panel tests: entities and trees
// without meshes, and the lookup of a product's structure node by GlobalId.
#pragma once

#include <QtWidgets/QMenu>

#include "controls/Kv_tree_grid.h"
#include "core/ui_services.h"
#include "model/product/ifc_tree_node.h"
#include "platform/unicode_string.h"
#include "step/ifc_file.h"
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"

#include <string>
#include <string_view>

// The path is made in one string of the right size: a temporary string of the folder grown by
// the rest, inlined at -O2, had g++ 12 warn of a copy past the temporary's end.
inline std::string sample_path(const char* relative) {
    const std::string_view folder = TESSALINE_SAMPLES_DIR;
    std::string path;
    path.reserve(folder.size() + 1 + std::char_traits<char>::length(relative));
    path.append(folder).append(1, '/').append(relative);
    return path;
}

struct Loaded_Model {
    explicit Loaded_Model(const std::string& path) : scope(ui) {
        file.path = UnicodeString::from_utf8(path);
        Model_Load_Options options;
        options.build_meshes = false;
        result = load_model(tree, file, options);
    }
    // The structure node of the product with that GlobalId; null when there is none.
    Ifc_Tree_Node* node_of(const char* global_id) {
        for (Smp_Node* n = tree.first(); n != nullptr; n = n->next())
            if (auto* node = static_cast<Ifc_Tree_Node*>(n);
                node->entity != nullptr && node->get_product() != nullptr &&
                UnicodeString(node->get_global_id() ? node->get_global_id() : u"").to_utf8() == global_id)
                return node;
        return nullptr;
    }
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    Ifc_Tree tree;
    Ifc_File file;
    int result = -1;
};

// A panel grid as the main window sets it up: a fixed column, the tree column, a value
// column and a unit column under one header row.
inline void init_panel_grid(KV_tree_grid& grid) {
    INIT_GRID init;
    init.col_count = 4;
    init.row_count = 2;
    init.align_col_id = 2;
    init.fixed_cols = 1;
    init.fixed_rows = 1;
    init.tree_col_id = 1;
    static const GRID_COLUMN columns[] = {
        {"COL_NONE", u"", u"", 15, false},
        {"COL_NAZWA", u"col.Name", u"8888888888888888888888", 0, false},
        {"COL_WARTOSC", u"col.Value", u"8888888888888888888888", 0, false},
        {"COL_UNIT", u"txt_unit", u"8888", 0, false},
    };
    grid.init_grid(init, columns, false, nullptr);
}
