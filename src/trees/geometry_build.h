// The geometry build of one loaded file: item meshes built on the calling thread, copies of
// them placed into model coordinates for every product, openings cut out of their elements
// by four worker threads and the feature edges of every mesh computed by four more.
#pragma once

#include <cstdint>
#include <functional>

class Ifc_Tree;

constexpr int geometry_build_ok = 0;
constexpr int geometry_build_cancelled = 3;

struct Geometry_Build_Options {
    // Asked between nodes; true stops the build (result 3) with the globals put back.
    std::function<bool()> cancelled;
    // Elements below an element with openings are cut by those openings too.
    bool cut_openings_with_children = true;
    // Meshes with more faces are left uncut (0: no limit).
    uint32_t cut_face_limit = 32000;
};

struct Geometry_Build_Report {
    uint32_t products = 0;
    uint32_t with_geometry = 0;
    // Products whose item meshes could not be built (reported and skipped).
    uint32_t failed = 0;
    bool skipped_cut = false;
};

// Builds the tree's geometry once (a tree whose geometry_built is set returns 0 at once).
// For the open model itself (is_model) the model offset becomes the centre of its box, else
// the offset in force is kept. Returns 0 or 3. Calling (GUI) thread; the worker threads of
// each stage are joined before the stage returns, whatever happens.
int build_geometry(Ifc_Tree& tree, bool is_model, const Geometry_Build_Options& options,
                   Geometry_Build_Report* report = nullptr);

// Sets every product's mesh box (Ifc_Product::get_mesh_bounds) to what it computes itself, with
// the corners of each shared mesh gathered once: the computed location rows ask for the box of
// every product, and a shared mesh placed thousands of times made that the longest step of a load.
void compute_product_mesh_bounds(Ifc_Tree& tree);
