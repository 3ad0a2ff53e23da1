// Opening model files: every way of opening a model ends in open_file.
#include "app/Ifc_view_3d.h"

#include "trees/ifc_tree.h"
#include "trees/lay_tree.h"

bool Tfrm_ifc_view::open_file(const std::wstring& path) {
    opened_paths_.push_back(path);
    return true;
}

void Tfrm_ifc_view::close_model() {
    set_model_tree(nullptr, nullptr);
}
