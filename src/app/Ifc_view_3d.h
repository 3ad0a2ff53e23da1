// Tfrm_ifc_view: the program's main window and its one instance frm_ifc_view.
#pragma once

#include <QtWidgets/QMainWindow>

#include <string>
#include <vector>

class Tfrm_ifc_view : public QMainWindow {
public:
    explicit Tfrm_ifc_view(QWidget* parent = nullptr);
    ~Tfrm_ifc_view() override;

    // Every way of opening a model ends here; for now it records the path.
    virtual bool open_file(const std::wstring& path);
    const std::vector<std::wstring>& opened_paths() const { return opened_paths_; }

private:
    std::vector<std::wstring> opened_paths_;
};

// The one main window while it exists, else null.
extern Tfrm_ifc_view* frm_ifc_view;
