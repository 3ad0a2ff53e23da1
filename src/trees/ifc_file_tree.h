// The loaded files of a model: one record per file, its revisions as its children in the order
// they were added, and the tree of them that the model keeps (and the loader's queue of files
// still to load, which is a tree of the same kind).
#pragma once

#include "core/smp_tree.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_project.h"
#include "platform/unicode_string.h"
#include "step/ifc_file.h"

#include <cstdint>
#include <vector>

class Ifc_Tree_Node;

// A turn the user gave a loaded file about +Z: its centre (model coordinates at the time of the
// turn) and its angle in degrees.
struct File_Turn {
    double x = 0, y = 0;
    double degrees = 0;
};

// The turn by degrees about the vertical line through (x, y): the translation to the centre,
// the turn about +Z, the translation back.
OpenGL::Matrix turn_about(double x, double y, double degrees);

// The record of one loaded file or revision. Its frame part (placement, index, visibility, model
// root) is what the file's products read.
class Ifc_File_Node : public Smp_Node, public Ifc_File_Frame {
public:
    Ifc_File_Node() = default;
    explicit Ifc_File_Node(UnicodeString path, UnicodeString display_name = {});

    // Stores the modification time of the file at path (0 when it cannot be read).
    void update_file_time(const UnicodeString& path);
    // The project of the file's model root; null before the file is built.
    Ifc_Project* find_project() const;
    // The file's last revision; for a revision, the last one of its base file; null without any.
    Ifc_File_Node* latest_revision() const;
    int32_t next_revision_number() const;
    bool is_revision() const { return parent() != nullptr; }
    // Makes this record the file record of its model root's project (path and display name).
    // The record must outlive the project: a model deletes its entities before its files.
    void link_project();
    // Makes the placement the product of the turns again, each about its centre carried back
    // through the turns before it, the centres shifted by shift.
    void rebuild_placement(const OpenGL::Vector3d& shift = {0, 0, 0});

    Ifc_File file;
    UnicodeString display_name;
    UnicodeString original_path;
    int64_t file_time = 0; // seconds since the epoch
    int32_t revision_number = -1;
    // The user's turns of the file in the order given; the file's placement is their product.
    std::vector<File_Turn> turns;
    // What the user wrote about the file: a name for its project and free notes; the two
    // values the revision list shows.
    UnicodeString user_name;
    UnicodeString notes;
    // When the record was made: days since 1899-12-30 (the date-time of the records' lists).
    double record_time = 0;
    double net_value = 0, gross_value = 0;

private:
    Project_File_Header header_;
};

class Ifc_File_Tree : public Smp_Tree {
public:
    // Unlinks and returns the first top-level record (the caller owns it); null when empty.
    Ifc_File_Node* take_first();
    // True when a record of the tree has the same path and the same display name.
    bool contains(const Ifc_File_Node& file) const;
    // Appends the record as the last child of parent, or as the last top-level record, and
    // numbers the records again. The tree owns it then.
    void insert(Ifc_File_Node* file, Ifc_File_Node* parent = nullptr);
    // The same without numbering (renumber once all are in), the top-level record linked after
    // `after` when given, which must be the last one: for a reader of many records, where each
    // numbering and each walk to the last record took the square of their count.
    void append(Ifc_File_Node* file, Ifc_File_Node* parent, Ifc_File_Node* after);
    // Gives every record its position in pre-order (files and revisions) as its index, and its
    // revision position: -1 for a file without revisions, 0 for one with, 1 to n for these.
    void renumber();
    Ifc_File_Node* first_file() const { return static_cast<Ifc_File_Node*>(first()); }

    bool has_revisions = false;
};
