// What loading needs of the main window, the group trees and the project code: the steps the
// loader calls around each file, behind one interface. Until those parts are installed the
// silent services stand in: they show nothing, build no extra views, and compare a revision
// with its base by merging it into the model unchanged.
#pragma once

#include "platform/unicode_string.h"

class Ifc_Tree;
class Ifc_Tree_Node;
class Ifc_File_Node;

class Model_Load_Services {
public:
    virtual ~Model_Load_Services() = default;

    // Main window. busy: the plug-in container's busy flag, set for a whole load.
    virtual void set_busy(bool busy) { (void)busy; }
    // The caption, with the reading suffix while reading.
    virtual void update_caption(bool reading) { (void)reading; }
    virtual void clear_undo_history() {}
    virtual void clear_grids() {}
    virtual void fill_structure_grid() {}
    virtual void layout_structure_grid() {}
    // Expands or collapses the nodes from node onward by their type (the default does only that)
    // and applies the show settings.
    virtual void set_default_expansion(Ifc_Tree_Node& node);
    virtual void set_current_file_path(const UnicodeString& path) { (void)path; }
    // Rebuilds the renderer's product list and storeys, adds the load time, redraws, arms the
    // plug-ins' model-loaded notification.
    virtual void refresh_view(Ifc_Tree& model, double load_seconds) {
        (void)model;
        (void)load_seconds;
    }
    // The action log of the error report.
    virtual void log_user_action(const char* prefix, const UnicodeString& text) {
        (void)prefix;
        (void)text;
    }

    // Layer, group, storey and classification trees of the model.
    virtual void build_group_trees(Ifc_Tree& model) { (void)model; }

    // Projects and revisions. The file a revision belongs to when no project matches exactly
    // one file; null (the default) cancels the revision.
    virtual Ifc_File_Node* choose_base_file(Ifc_Tree& model) {
        (void)model;
        return nullptr;
    }
    // Compares the revision tree with its base file and earlier revisions, moves what remains of
    // it into the model and returns the node whose subtree the loader prepares. The default
    // merges the whole revision into the model after its last file, marking nothing.
    virtual Ifc_Tree_Node* compare_revision(Ifc_Tree& model, Ifc_File_Node& base, Ifc_Tree& revision,
                                            int number);
};

// The services in force: the installed ones, else the silent ones.
Model_Load_Services& model_load_services();
// Installs services (not owned; null restores the silent ones) and returns the previous ones.
// GUI thread.
Model_Load_Services* install_model_load_services(Model_Load_Services* services);
