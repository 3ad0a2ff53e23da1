/*
 * Shifts or turns a loaded file as one body: the file node's placement and turn list are updated
 * first, then its products have their meshes, mapped items, bounds and split planes carried along
 * by the same motion. The history class records a request before carrying it out, and undoes it by
 * running the opposite motion through the same free functions. Node and products have to change
 * together, or what is drawn from the placement drifts away from the meshes.
 */
#include "render/file_moves.h"

#include "geometry/solid.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"

#include <cmath>
#include <unordered_set>

namespace {

// Moves the product's meshes by the matrix and lets it rebuild what it derived from them.
void transform_product(Ifc_Product& product, const OpenGL::Matrix& m) {
    for (auto& solid : product.solids)
        if (solid) solid->transform(m);
    for (Mapped_Mesh& mapped : product.mapped_meshes) {
        // The product starts from m and takes the old matrix as its argument; matrix products do
        // not commute, so swapping the two would place the item elsewhere.
        OpenGL::Matrix placed = m;
        placed.multiply(mapped.matrix);
        mapped.matrix = placed;
    }
    product.release_display_lists();
    product.compute_mesh_bounds();
    product.update_bounding_box();
    if (!product.text_objects.empty()) product.release_text_lists();
}

} // namespace

std::vector<Ifc_Product*> products_of_file(Ifc_Tree& model, const Ifc_File_Node& file) {
    std::vector<Ifc_Product*> out;
    std::unordered_set<Ifc_Product*> seen;
    const Ifc_File_Frame* frame = &file;
    for (Smp_Node* n = model.first(); n != nullptr; n = n->next()) {
        Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product();
        // Several tree nodes may lead to one product; a second entry would make the callers
        // transform its meshes twice.
        if (p != nullptr && p->owning_file == frame && seen.insert(p).second) out.push_back(p);
    }
    return out;
}

void move_file(Ifc_Tree& model, Ifc_File_Node& file, const OpenGL::Vector3d& v, double factor) {
    if (factor == 0) return;
    // Back to model units: 500 at a factor of 1000 gives 0.5 here, and 500 more in position_mm.
    const OpenGL::Vector3d d{v.x / factor, v.y / factor, v.z / factor};
    file.position_mm = {file.position_mm.x + 1000 * d.x, file.position_mm.y + 1000 * d.y,
                        file.position_mm.z + 1000 * d.z};
    file.rebuild_placement(d);
    // The turn axes are vertical, so their centres need no z shift.
    for (File_Turn& turn : file.turns) {
        turn.x += d.x;
        turn.y += d.y;
    }
    OpenGL::Matrix shift;
    shift.translate(d.x, d.y, d.z);
    for (Ifc_Product* p : products_of_file(model, file)) {
        transform_product(*p, shift);
        // The split planes are kept in mesh coordinates: they go with the meshes.
        for (OpenGL::Plane& plane : p->split_planes)
            plane.d -= plane.n.x * d.x + plane.n.y * d.y + plane.n.z * d.z;
    }
}

void turn_file(Ifc_Tree& model, Ifc_File_Node& file, const OpenGL::Vector3d& centre, double degrees) {
    const OpenGL::Matrix m = turn_about(centre.x, centre.y, degrees);
    file.turns.push_back({centre.x, centre.y, degrees});
    file.rebuild_placement();
    for (Ifc_Product* p : products_of_file(model, file)) {
        transform_product(*p, m);
        for (OpenGL::Plane& plane : p->split_planes)
            m.transform_plane(plane.n, plane.d);
    }
}

void rebuild_file_rotations(Ifc_File_Node& file) {
    file.rebuild_placement();
}

void File_Move_History::move(Ifc_Tree& model, Ifc_File_Node& file, const OpenGL::Vector3d& v, double factor) {
    // The vector is kept in display units, so undo_move needs the factor that applied here to get
    // the same distance back. The node is held as a bare pointer: clear() has to run before the
    // file nodes go.
    moves_.push_back({&file, v});
    move_file(model, file, v, factor);
}

void File_Move_History::turn(Ifc_Tree& model, Ifc_File_Node& file, const OpenGL::Vector3d& centre,
                             double degrees) {
    turns_.push_back({&file, centre, degrees});
    turn_file(model, file, centre, degrees);
}

bool File_Move_History::undo_move(Ifc_Tree& model, double factor) {
    if (moves_.empty()) return false;
    const Move last = moves_.back();
    moves_.pop_back();
    move_file(model, *last.file, {-last.vector.x, -last.vector.y, -last.vector.z}, factor);
    return true;
}

bool File_Move_History::undo_turn(Ifc_Tree& model) {
    if (turns_.empty()) return false;
    const Turn last = turns_.back();
    turns_.pop_back();
    // Going through turn_file instead of turn() keeps the undo itself off the stack, so repeated
    // calls walk further back.
    turn_file(model, *last.file, last.centre, -last.degrees);
    return true;
}
