// How many faces a product draws, for judging the size of a model.
#pragma once

class Ifc_Product;

// The face counts of the product's own meshes; a product without own meshes (and whose own
// meshes do not replace its items) counts the meshes of the geometric items its mapped items
// reach, through nested mapped representations too. 0 for null.
int product_mesh_count_sum(Ifc_Product* product);
