#include "app/Ifc_view_3d.h"

#include "app/view_placeholder.h"

Tfrm_ifc_view* frm_ifc_view = nullptr;

Tfrm_ifc_view::Tfrm_ifc_view(QWidget* parent) : QMainWindow(parent) {
    frm_ifc_view = this;
    setCentralWidget(create_3d_view(this));
}

Tfrm_ifc_view::~Tfrm_ifc_view() {
    if (frm_ifc_view == this)
        frm_ifc_view = nullptr;
}

bool Tfrm_ifc_view::open_file(const std::wstring& path) {
    opened_paths_.push_back(path);
    return true;
}
