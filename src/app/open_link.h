// What opening and adding model files asks of the parts above the shell: the project
// container, the comparison window, the list of loaded files and the action log of the error
// report. The program installs the real parts; until then the silent defaults stand in: IFC
// and IFCZIP files are queued as they are, project containers are refused with a message,
// there is no cache, no comparison and no log.
#pragma once

#include "platform/unicode_string.h"

#include <vector>

class Ifc_File_Tree;
class Ifc_Tree;
class Ifc_Tree_Node;
struct Splitted_Product;

// Cache states of an expanded request: a handle of the extracted cache is 0 or more.
inline constexpr int model_cache_none = -1;
inline constexpr int model_cache_stale = -2;
// The request names nothing that can be opened (a message has been shown).
inline constexpr int model_path_refused = -3;

class Ifc_Open_Link {
public:
    virtual ~Ifc_Open_Link() = default;
    // Expands path into the pending files (a container may stand for several, with their
    // revisions and split products): a cache state, or model_path_refused.
    virtual int open_model_path(const UnicodeString& path, Ifc_File_Tree& pending,
                                std::vector<Splitted_Product>& split_products);
    // Reads the binary model cache into model; false when it cannot (the model file is read
    // then). May throw.
    virtual bool read_model_cache(int handle, Ifc_Tree& model) {
        (void)handle;
        (void)model;
        return false;
    }
    virtual void close_model_cache(int handle) { (void)handle; }
    // The question whether the open project is to be saved before it goes.
    virtual void offer_to_save_project(int opened_kind) { (void)opened_kind; }
    // Saves the open project where it was last saved; false when it was not saved.
    virtual bool save_current() { return false; }
    // The comparison window: one node or a pair (second may be null); hidden when another model
    // opens.
    virtual void show_comparison(Ifc_Tree_Node* node, Ifc_Tree_Node* second) {
        (void)node;
        (void)second;
    }
    virtual void hide_comparison() {}
    virtual void set_comparison_mode(unsigned change_mask) { (void)change_mask; }
    // The modal list of loaded files and revisions over the model's files; true when it was
    // shown (the visibility of the files may have changed).
    virtual bool show_file_list(Ifc_Tree& model, bool files_only) {
        (void)model;
        (void)files_only;
        return false;
    }
    virtual void log_user_action(const char16_t* prefix, const UnicodeString& text) {
        (void)prefix;
        (void)text;
    }
};

// The installed parts, else the silent defaults. GUI thread.
Ifc_Open_Link& open_link();
// Installs link (not owned; null restores the defaults) and returns the previous one.
Ifc_Open_Link* install_open_link(Ifc_Open_Link* link);
