/*
 * Keeps the records of loaded files as a tree, with base files at the top level and their
 * revisions as children. Records enter through insert, which numbers at once, or through append,
 * after which renumber must run before index or revision_number can be relied on. A record also
 * composes its placement matrix from the stored turns and hands its header to the project found
 * through its root.
 */
#include "trees/ifc_file_tree.h"

#include "model/product/ifc_tree_node.h"

#include <chrono>
#include <filesystem>
#include <system_error>

namespace {

// Days between 1899-12-30, where the record times count from, and 1970-01-01.
constexpr double record_time_epoch_days = 25569.0;

double now_in_days() {
    // The system clock counts from 1970-01-01 UTC, so noon of that day gives 25569 + 43200 / 86400
    // = 25569.5.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return record_time_epoch_days + std::chrono::duration<double>(now).count() / 86400.0;
}

} // namespace

OpenGL::Matrix turn_about(double x, double y, double degrees) {
    OpenGL::Matrix m;
    m.translate(x, y, 0);
    m.rotate_degrees(degrees, 0, 0, 1);
    m.translate(-x, -y, 0);
    return m;
}

void Ifc_File_Node::rebuild_placement(const OpenGL::Vector3d& shift) {
    OpenGL::Matrix turned;
    for (std::size_t i = 0; i < turns.size(); ++i) {
        OpenGL::Vector3d centre{turns[i].x, turns[i].y, 0};
        // Each centre was stored as it lay after the earlier turns, so these are undone newest
        // first. After 90 degrees about (0, 0), a second centre stored as (0, 10) is carried back
        // to (10, 0). The shift is added only afterwards, since it applies to unturned
        // coordinates.
        for (std::size_t j = i; j-- > 0;) {
            const File_Turn& earlier = turns[j];
            turn_about(earlier.x, earlier.y, -earlier.degrees).transform_point(centre);
        }
        turned.multiply(turn_about(centre.x + shift.x, centre.y + shift.y, turns[i].degrees));
    }
    placement = turned;
}

Ifc_File_Node::Ifc_File_Node(UnicodeString path, UnicodeString name)
    : display_name(std::move(name)), record_time(now_in_days()) {
    file.path = std::move(path);
}

void Ifc_File_Node::update_file_time(const UnicodeString& path) {
    std::error_code error;
    // With the error code passed, a missing or unreadable file gives a time of 0 instead of an
    // exception.
    const auto time = std::filesystem::last_write_time(std::filesystem::path(path.to_utf8()), error);
    if (error) {
        file_time = 0;
        return;
    }
    // The file clock's epoch is left to the implementation, so the time is converted to the system
    // clock before its seconds are counted.
    const auto system = std::chrono::file_clock::to_sys(time);
    file_time = std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
}

Ifc_Project* Ifc_File_Node::find_project() const {
    return root != nullptr ? root->find_project() : nullptr;
}

Ifc_File_Node* Ifc_File_Node::latest_revision() const {
    const Smp_Node* base = parent() != nullptr ? parent() : this;
    return static_cast<Ifc_File_Node*>(base->last_child());
}

int32_t Ifc_File_Node::next_revision_number() const {
    const Ifc_File_Node* last = latest_revision();
    // Relies on current numbering: after revisions 1 to 3 this gives 4.
    return last != nullptr ? last->revision_number + 1 : 1;
}

void Ifc_File_Node::link_project() {
    Ifc_Project* project = find_project();
    if (project == nullptr) return;
    header_.path = file.path.str();
    header_.display_name = display_name.str();
    header_.entry_name = file.container_entry.str();
    project->file = &header_;
}

Ifc_File_Node* Ifc_File_Tree::take_first() {
    Smp_Node* node = first();
    if (node == nullptr) return nullptr;
    node->unlink();
    return static_cast<Ifc_File_Node*>(node);
}

bool Ifc_File_Tree::contains(const Ifc_File_Node& file) const {
    for (const Smp_Node* n = first(); n != nullptr; n = n->next()) {
        const auto* other = static_cast<const Ifc_File_Node*>(n);
        // A record already in the tree doesn't match itself. The walk takes in revisions too, so
        // one of them can be the match.
        if (other != &file && other->file.path == file.file.path && other->display_name == file.display_name)
            return true;
    }
    return false;
}

void Ifc_File_Tree::insert(Ifc_File_Node* file, Ifc_File_Node* parent) {
    if (file == nullptr) return;
    append(file, parent, nullptr);
    renumber();
}

void Ifc_File_Tree::append(Ifc_File_Node* file, Ifc_File_Node* parent, Ifc_File_Node* after) {
    if (file == nullptr) return;
    // A given parent takes precedence, and after is then ignored.
    if (parent != nullptr) {
        parent->add_child(file);
        has_revisions = true;
    } else if (after != nullptr) {
        after->insert_after(file);
    } else {
        add(file);
    }
}

void Ifc_File_Tree::renumber() {
    // File A with revisions B and C, followed by file D, gets the indexes 0, 1, 2, 3 and the
    // revision numbers 0, 1, 2, -1.
    int32_t index = 0;
    for (Smp_Node* n = first(); n != nullptr; n = n->next())
        static_cast<Ifc_File_Node*>(n)->index = index++;
    // Revision positions: a file without revisions -1, with revisions 0, its revisions 1 to n.
    for (Smp_Node* f = first(); f != nullptr; f = f->next_sibling()) {
        static_cast<Ifc_File_Node*>(f)->revision_number = f->first_child() != nullptr ? 0 : -1;
        if (f->first_child() != nullptr) has_revisions = true;
        int32_t position = 0;
        for (Smp_Node* r = f->first_child(); r != nullptr; r = r->next_sibling())
            static_cast<Ifc_File_Node*>(r)->revision_number = ++position;
    }
}
