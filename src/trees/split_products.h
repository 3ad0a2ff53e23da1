// Products a project split by planes, cut again after its files are loaded.
#pragma once

#include "geometry/math_types.h"
#include "platform/unicode_string.h"

#include <vector>

class Ifc_Tree;
class Ifc_Tree_Node;

// One split product as a project keeps it: the product's GlobalId, its cutting planes (in model
// coordinates without the model's offset) and, for the parts each cut made, records of their
// own (a part that was cut again holds planes; the others none).
struct Splitted_Product {
    UnicodeString global_id;
    std::vector<OpenGL::Plane> planes;
    std::vector<Splitted_Product> parts;
    // The planes' distances as they were cut, the offset `centre` in (one a plane; empty when the
    // project keeps none). Adding an offset back to a distance kept without it rounds, and a plane
    // through the product's vertices, as a snapped cut is, then leaves them on another side.
    std::vector<double> centred_d;
    OpenGL::Vector3d centre{0, 0, 0};
    // The node the record is matched to; null until reapply_split_products finds it.
    Ifc_Tree_Node* node = nullptr;
};

// Matches the top-level records not matched yet to the model's products by GlobalId (a later
// record of one GlobalId replaces an earlier one) and splits each matched product again, its parts
// taking the GlobalIds of the nested records. Nothing without a list. GUI thread.
void reapply_split_products(std::vector<Splitted_Product>* list, Ifc_Tree& model);

// Splits the matched node's product by the record's planes and goes on with the nested records on
// the parts, in order. Nothing without a matched node or without planes.
void apply_split_product(Splitted_Product& record);
