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

    // The language picked from the language menu and whether the program starts again at shut-down.
    const QString& picked_language() const { return picked_language_; }
    bool restart_requested() const { return restart_requested_; }
    // The path of the open model.
    std::wstring current_file_name;

private:
    std::vector<std::wstring> opened_paths_;
    QString picked_language_;
    bool restart_requested_ = false;
};

// The one main window while it exists, else null.
extern Tfrm_ifc_view* frm_ifc_view;
