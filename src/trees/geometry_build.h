// The geometry build of one loaded file: item meshes built by the worker threads (items whose
// booleans share operands in one job), copies of them placed into model coordinates for every
// product, openings cut out of their elements and the feature edges of every mesh, each stage on
// up to eight worker threads.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Ifc_Product;
class Ifc_Tree;

constexpr int geometry_build_ok = 0;
constexpr int geometry_build_cancelled = 3;

// The most worker threads a stage of the build runs.
constexpr int max_geometry_workers = 8;

// One worker per processor the process may run on (its affinity), 1 to max_geometry_workers.
int default_geometry_workers();

struct Geometry_Build_Options {
    // Asked between items, about a hundred times a stage; true stops the build (result 3) with
    // the globals put back.
    std::function<bool()> cancelled;
    // Elements below an element with openings are cut by those openings too.
    bool cut_openings_with_children = true;
    // Meshes with more faces are left uncut (0: no limit).
    uint32_t cut_face_limit = 32000;
    // Worker threads of each stage, 1 to 8 (other values are taken as the nearer end); by default
    // one per processor the process may run on, at most 8. The meshes, boxes and edges do not
    // depend on it.
    int workers = default_geometry_workers();
    // Called on the calling thread once every item mesh is built, before their edges; not after
    // a stop. From then on the build changes no item's attributes or operands (only the meshes'
    // edges, the products' own copies and boxes), so what reads them alone may run beside it.
    std::function<void()> items_built;
    // Called on the calling thread as each stage of the build ends, with its name: "items",
    // "item_edges", "copies", "cuts", "product_edges"; not after a stop. For measures of where a
    // load's memory grows (bench/load_model --stage-memory 1). Empty: nothing.
    std::function<void(const char* stage)> stage_ended;
    // For a build beside which another thread adds to or grows the model's tables (the property
    // rows of a load and the room made for them): the model's highest id before that thread began,
    // which measures the curves' bound, and the points of the point lists up to it (see
    // listed_points), counted by that thread before it changes the tables and returned, on any
    // thread, once counted. 0 and empty: the highest id at the build's start, and the lists counted
    // from the tables when a curve first needs them.
    uint32_t highest_id = 0;
    std::function<std::uint64_t()> listed_points;
};

// The points the point lists of the model's ids up to highest_id hold (indexed poly curves' and
// tessellated items'), for the curves' bound (Curve_Points_Bound).
std::uint64_t listed_points(const Ifc_Tree& tree, uint32_t highest_id);

struct Geometry_Build_Report {
    uint32_t products = 0;
    uint32_t with_geometry = 0;
    // Products whose item meshes could not be built (reported and skipped).
    uint32_t failed = 0;
    bool skipped_cut = false;
    // Products left out of the view (counted in failed too), a line each naming the product
    // ("#number Type 'Name'") and why: the items or triangles its mapped items place beyond
    // max_placed_items or max_placed_triangles, or a bound of the builders one of its items
    // passed; then a line for each item whose mesh leaves out a part of it (take_item_parts_left_out),
    // the product kept. The build shows them in one message (64) unless in silent mode.
    std::vector<std::string> left_out;
};

// Builds the tree's geometry once (a tree whose geometry_built is set returns 0 at once): item
// meshes, placed copies, opening cuts and feature edges, each stage on the worker threads fed
// by the calling thread, then every product's mesh box (Ifc_Product::get_mesh_bounds). For the
// open model itself (is_model) the model offset becomes the centre of its box, else the offset in
// force is kept. The load's wait window (load_progress_bar), when there is one, shows the stages'
// texts and bar, and its stop cancels the build as options.cancelled does. Returns 0 or 3; after
// 3 the length scale, the model offset and the booleans' test offset are as before. Calling (GUI)
// thread; the worker threads of each stage are joined before the stage returns, whatever happens.
int build_geometry(Ifc_Tree& tree, bool is_model, const Geometry_Build_Options& options,
                   Geometry_Build_Report* report = nullptr);

// Shows the lines of the products left out as a load shows them: one message (64) of their count
// and the first lines; nothing in silent mode or without a line.
void show_products_left_out(const std::vector<std::string>& left_out);

// The products of a model read from its project's cache (its meshes and boxes made by a load
// before) held to the bounds a load holds what it builds to, whether or not the cache marks them
// left out: the items, triangles and items without faces one product's mapped items may place,
// what all products of one file may place together (counted in id order), a placement out of
// range and a box reaching past a million kilometres. A product left out for them is marked
// (Ifc_Product::placements_left_out), its copies and box dropped. A box not kept is computed
// for the test and left unset again (computed when first asked, as before); a walk through mapped items goes
// only as far as the counts let it. Returns a line for each product left out, as the load names it, in the
// load's order.
std::vector<std::string> leave_out_read_products(std::vector<Ifc_Product*> products);
