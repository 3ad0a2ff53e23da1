// Moving and turning whole loaded files in the model space without touching their IFC data: the
// meshes of every product of the file move with it, its placement (offset in millimetres and the
// product of its turns about +Z) follows so that what is drawn from the model matrix (texts, the
// mapped items) goes the same way, and the planes its split products were cut along go along.
// The undo stacks of the moves and turns of the open model. GUI thread.
#pragma once

#include "geometry/math_types.h"

#include <vector>

class Ifc_File_Node;
class Ifc_Product;
class Ifc_Tree;

// The products of the model that belong to the file (each once, split products and their parts
// too).
std::vector<Ifc_Product*> products_of_file(Ifc_Tree& model, const Ifc_File_Node& file);

// Moves the file by v in the display length unit, factor being the display factor of lengths
// (display value = model value x factor). A factor of 0 moves nothing.
void move_file(Ifc_Tree& model, Ifc_File_Node& file, const OpenGL::Vector3d& v, double factor);
// Turns the file by degrees about the vertical line through centre (model coordinates).
void turn_file(Ifc_Tree& model, Ifc_File_Node& file, const OpenGL::Vector3d& centre, double degrees);
// Makes the file's placement the product of its turns again, each about its centre carried back
// through the turns before it.
void rebuild_file_rotations(Ifc_File_Node& file);

// The moves and turns of the open model, newest last, for the undo commands. Undoing a turn
// appends the opposite turn to the file's list (both stay there, as stored with the project).
class File_Move_History {
public:
    struct Move {
        Ifc_File_Node* file;
        OpenGL::Vector3d vector; // display length unit
    };
    struct Turn {
        Ifc_File_Node* file;
        OpenGL::Vector3d centre;
        double degrees;
    };

    void move(Ifc_Tree& model, Ifc_File_Node& file, const OpenGL::Vector3d& v, double factor);
    void turn(Ifc_Tree& model, Ifc_File_Node& file, const OpenGL::Vector3d& centre, double degrees);
    // False when there is nothing to undo.
    bool undo_move(Ifc_Tree& model, double factor);
    bool undo_turn(Ifc_Tree& model);
    bool can_undo_move() const { return !moves_.empty(); }
    bool can_undo_turn() const { return !turns_.empty(); }
    // The model was closed: nothing is left to undo.
    void clear() {
        moves_.clear();
        turns_.clear();
    }

private:
    std::vector<Move> moves_;
    std::vector<Turn> turns_;
};
