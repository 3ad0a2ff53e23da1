#include "trees/computed_properties.h"

#include "trees/ifc_tree.h"
#include "trees/index_runs.h"
#include "trees/property_filling.h"

#include "core/progress_bar.h"
#include "core/strings_pool.h"
#include "geometry/product_area.h"
#include "model/core/ifc_entity_cast.h"
#include "model/core/ifc_geometry_quantities.h"
#include "model/core/ifc_roots.h"
#include "model/core/model_object_pool.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_properties.h"
#include "model/product/ifc_property_sets.h"
#include "model/product/ifc_solid_iterator.h"
#include "model/product/ifc_spatial.h"
#include "model/product/ifc_tree_node.h"
#include "model/registry/held_rows.h"
#include "model/registry/ifc_attribute_rows.h"
#include "model/registry/waiting_properties.h"
#include "platform/exception.h"
#include "platform/large_blocks.h"
#include "platform/processes.h"
#include "step/generated/ifc_entity_types.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr uint8_t kind_length = 9;
constexpr uint8_t kind_area = 10;
constexpr uint8_t kind_volume = 11;
constexpr int message_location_properties = 13;
// Normals of opposite faces: their dot product lies this close to -1.
constexpr double opposite_tolerance = 5e-7;
constexpr double normal_tolerance = 1e-6;
constexpr double offset_tolerance = 1e-6;
// Planes with at least this share of the largest plane's area count as layer faces.
constexpr double layer_area_share = 0.65;

double usable_scale(double scale) {
    return scale > 0 && std::isfinite(scale) ? scale : 1.0;
}

struct Scales {
    double length = 1, area = 1, volume = 1;
};

Scales scales_of(const Ifc_Project* project) {
    Scales s;
    if (project == nullptr) return s;
    s.length = usable_scale(project->length_scale);
    s.area = usable_scale(project->area_scale);
    s.volume = usable_scale(project->volume_scale);
    return s;
}

bool same_normal(const OpenGL::Vector3f& a, const OpenGL::Vector3f& b, float sign) {
    return std::fabs(a.x - sign * b.x) < normal_tolerance && std::fabs(a.y - sign * b.y) < normal_tolerance &&
           std::fabs(a.z - sign * b.z) < normal_tolerance;
}

bool two_plane_thickness(const OpenGL::Plane& p0, const OpenGL::Plane& p1, double& thickness) {
    const double dot = p0.n.x * double{p1.n.x} + p0.n.y * double{p1.n.y} + p0.n.z * double{p1.n.z};
    if (dot < -1 - opposite_tolerance || dot > -1 + opposite_tolerance) return false;
    thickness = std::fabs(OpenGL::plane_distance(p0, OpenGL::plane_point(p1)));
    return true;
}

struct Layer_Face {
    double offset;
    bool along;
};

// Faces parallel to the largest one, as offsets along its normal: the first gap is the first
// layer; a later gap between faces of opposite sense starts a new layer, any other adds to the
// last one.
bool layered_thickness(const std::vector<Area_Plane>& planes, double& thickness) {
    const Area_Plane& largest = planes.front();
    const double threshold = layer_area_share * largest.area;
    std::vector<Layer_Face> faces;
    for (const Area_Plane& p : planes) {
        if (!(p.area >= threshold)) continue;
        if (same_normal(p.plane.n, largest.plane.n, 1))
            faces.push_back({p.plane.d, true});
        else if (same_normal(p.plane.n, largest.plane.n, -1))
            faces.push_back({-p.plane.d, false});
    }
    if (faces.size() < 2) return false;
    std::stable_sort(faces.begin(), faces.end(), [](const Layer_Face& a, const Layer_Face& b) {
        return a.offset != b.offset ? a.offset < b.offset : (!a.along && b.along);
    });
    std::vector<double> distances{std::fabs(faces[1].offset - faces[0].offset)};
    Layer_Face previous = faces[1];
    for (std::size_t k = 2; k + 1 < faces.size(); k += 2) {
        const double gap = std::fabs(faces[k + 1].offset - faces[k].offset);
        if (std::fabs(faces[k].offset - previous.offset) > offset_tolerance &&
            faces[k].along != previous.along)
            distances.push_back(gap);
        else
            distances.back() += gap;
        previous = faces[k + 1];
    }
    for (double d : distances)
        if (d < distances.front() - offset_tolerance) return false;
    thickness = distances.front();
    return true;
}

// What the rows of a node ask of its subtree: its box as Ifc_Tree_Node::get_bounds gives it (its
// own product and every product below it, openings and what lies below them left out) and
// whether a product below it has geometry (openings included, as in
// Ifc_Tree_Node::subtree_has_product_geometry).
// No member initializers: the walk of a large tree makes them by the ten thousand, and the threads
// that fill them give their memory its first touch.
struct Subtree_Facts {
    OpenGL::Vector3d lo, hi;
    bool own_geometry;
    bool children_geometry;
};
constexpr Subtree_Facts no_facts{{DBL_MAX, DBL_MAX, DBL_MAX}, {-DBL_MAX, -DBL_MAX, -DBL_MAX}, false, false};

// The box folded in as merge_bounds folds it. A box folded from the boxes of a subtree in the
// order of the walk is the box folded product by product: a minimum keeps the first of equal
// values (a zero keeps its sign) and skips a NaN coming in, in groups as one by one.
void fold_box(Subtree_Facts& into, const OpenGL::Vector3d& lo, const OpenGL::Vector3d& hi) {
    if (!(lo.x <= hi.x)) return;
    into.lo =
        OpenGL::Vector3d(std::min(into.lo.x, lo.x), std::min(into.lo.y, lo.y), std::min(into.lo.z, lo.z));
    into.hi =
        OpenGL::Vector3d(std::max(into.hi.x, hi.x), std::max(into.hi.y, hi.y), std::max(into.hi.z, hi.z));
}

enum Place_Role : uint8_t { role_none, role_project, role_building, role_storey };

// What the walk reads of a node's own entity; nothing is changed, so that nodes sharing an entity
// (category groups share their building) may be read on any thread. Zero is none; no member
// initializers, as in Subtree_Facts.
struct Node_Entity {
    Ifc_Product* product;
    bool has_entity;
    bool opening;
    // The product may share its entity or property node with another node (it is not the node
    // the product points back to), or its property node hangs in a tree.
    bool shared;
    // A product without a box computes it again on every call, and keeps it: such boxes are
    // asked for on the loading thread alone, in walk order.
    bool box_pending;
    Place_Role role;
};

// The nodes of the tree in walk order with the facts of each. A node's subtree was walked anew
// for every product above it (the box and the geometry flag), which made the rows of a deep tree
// cost its size times its depth; here each node is met once, its facts folded into its parent's
// when the walk leaves it, children in their order.
struct Walked_Tree {
    static constexpr uint32_t no_parent = UINT32_MAX;
    std::vector<Ifc_Tree_Node*> nodes;
    std::vector<uint32_t> parents;
    std::unique_ptr<Subtree_Facts[]> facts;
    std::unique_ptr<Node_Entity[]> entities;
};

void list_nodes(Smp_Node* first, std::size_t count, Walked_Tree& out) {
    out.nodes.reserve(count);
    out.parents.reserve(count);
    std::vector<uint32_t> open; // the walk's path from the top, as indexes
    for (Smp_Node* n = first; n != nullptr; n = n->next()) {
        while (!open.empty() && out.nodes[open.back()] != n->parent())
            open.pop_back();
        auto* node = static_cast<Ifc_Tree_Node*>(n);
        out.parents.push_back(open.empty() ? Walked_Tree::no_parent : open.back());
        open.push_back(static_cast<uint32_t>(out.nodes.size()));
        out.nodes.push_back(node);
    }
}

void read_own_facts(Ifc_Tree_Node* node, Subtree_Facts& facts, Node_Entity& own) {
    facts = no_facts;
    own = Node_Entity{};
    Ifc_Node* entity = node->entity;
    if (entity == nullptr) return;
    own.has_entity = true;
    own.opening = node->is_opening();
    if (entity->type_code == IfcProject)
        own.role = role_project;
    else if (entity->type_code == IfcBuilding)
        own.role = role_building;
    else if (entity->type_code == IfcBuildingStorey)
        own.role = role_storey;
    Ifc_Product* p = node->get_product();
    if (p == nullptr) return;
    own.product = p;
    // As get_bounding_box gives it when it is there.
    if (p->world_min.x != DBL_MAX)
        fold_box(facts, p->world_min, p->world_max);
    else
        own.box_pending = true;
    facts.own_geometry = p->has_geometry();
    // An object owns its property node, so objects apart have property nodes apart.
    const Ifc_Tree_Node* holder = entity->get_tree_node();
    own.shared = p->tree_node != node || (holder != nullptr && holder->tree() != nullptr);
}

// Each node's subtree folded into its parent's facts as the walk leaves it.
void fold_subtrees(Walked_Tree& out) {
    std::vector<uint32_t> open;
    auto leave = [&] {
        const uint32_t done = open.back();
        open.pop_back();
        if (open.empty()) return;
        const Subtree_Facts& child = out.facts[done];
        Subtree_Facts& parent = out.facts[open.back()];
        if (!out.entities[done].opening) fold_box(parent, child.lo, child.hi);
        parent.children_geometry = parent.children_geometry || child.own_geometry || child.children_geometry;
    };
    for (uint32_t i = 0; i < out.nodes.size(); ++i) {
        while (!open.empty() && open.back() != out.parents[i])
            leave();
        open.push_back(i);
    }
    while (!open.empty())
        leave();
}

// Nodes per run of the threads that read the products' own facts.
constexpr std::size_t nodes_per_run = 256;
constexpr std::size_t least_nodes_per_thread = 4096;

// The nodes' own facts read on threads; the folds in the walk's order.
void walk_with_facts(Smp_Node* first, std::size_t count, unsigned threads, Walked_Tree& out) {
    list_nodes(first, count, out);
    out.facts = std::make_unique_for_overwrite<Subtree_Facts[]>(out.nodes.size());
    out.entities = std::make_unique_for_overwrite<Node_Entity[]>(out.nodes.size());
    for_each_in_runs(out.nodes.size(), nodes_per_run, least_nodes_per_thread, threads, false,
                     [&](std::size_t i) { read_own_facts(out.nodes[i], out.facts[i], out.entities[i]); });
    for (std::size_t i = 0; i < out.nodes.size(); ++i)
        if (out.entities[i].box_pending) {
            OpenGL::Vector3d lo, hi;
            out.entities[i].product->get_bounding_box(lo, hi);
            fold_box(out.facts[i], lo, hi);
        }
    fold_subtrees(out);
}

// The captions of the rows. The fixed ones of the location and geometry rows are pooled once for
// a walk of the tree: a model of ten thousand products makes some 150,000 of these rows.
enum Caption : std::size_t {
    caption_project,
    caption_building,
    caption_storey,
    caption_top,
    caption_bottom,
    caption_global_top,
    caption_global_bottom,
    caption_own_geometry,
    caption_children_geometry,
    caption_global_x,
    caption_global_y,
    caption_global_z,
    caption_file_x,
    caption_file_y,
    caption_file_z,
    caption_length,
    caption_width,
    caption_height,
    fixed_caption_count,
    // Those of the dimension rows, pooled only when some product has the row.
    caption_area_max = fixed_caption_count,
    caption_area_max_1,
    caption_thickness,
    caption_area_total,
    caption_volume,
    caption_count
};
constexpr const char16_t* caption_texts[caption_count] = {u"Project",
                                                          u"Building",
                                                          u"Storey",
                                                          u"Top Elevation",
                                                          u"Bottom Elevation",
                                                          u"Global Top Elevation",
                                                          u"Global Bottom Elevation",
                                                          u"Has Own Geometry",
                                                          u"Children Have Geometry",
                                                          u"Global X",
                                                          u"Global Y",
                                                          u"Global Z",
                                                          u"File Global X",
                                                          u"File Global Y",
                                                          u"File Global Z",
                                                          u"Bounding Box Length",
                                                          u"Bounding Box Width",
                                                          u"Bounding Box Height",
                                                          u"Area max",
                                                          u"Area max-1",
                                                          u"Thickness",
                                                          u"Area total",
                                                          u"Volume"};
static_assert(caption_count <= 32, "the captions a product uses are kept as bits");

struct Row_Captions {
    Pooled_Caption pooled[fixed_caption_count];
    Row_Captions() {
        for (std::size_t i = 0; i < fixed_caption_count; ++i)
            pooled[i] = Pooled_Caption{current_strings_pool->add(caption_texts[i])};
    }
    const Pooled_Caption& operator[](Caption c) const { return pooled[c]; }
};

enum Set_Index : std::size_t { set_location, set_geometry, set_dimensions, set_count };

// The names of the three computed sets, made once for a walk.
struct Set_Names {
    UnicodeString names[set_count] = {UnicodeString(u" Location"), UnicodeString(u" Geometry"),
                                      UnicodeString(u" Dimensions")};
    const UnicodeString& operator[](Set_Index s) const { return names[s]; }
};

bool is_empty_text(const Pooled_Caption& text) {
    return text.text == nullptr || text.text[0] == u'\0';
}

// The project, building and storey the walk met last, with their names pooled once each.
struct Known_Places {
    Ifc_Project* project = nullptr;
    Ifc_Node* building = nullptr;
    Ifc_Node* storey = nullptr;
    Pooled_Caption project_name{nullptr}, building_name{nullptr}, storey_name{nullptr};

    Known_Places() = default;
    Known_Places(Ifc_Node* project_entity, Ifc_Node* building_entity, Ifc_Node* storey_entity)
        : project(dynamic_cast<Ifc_Project*>(project_entity)), building(building_entity),
          storey(storey_entity) {
        project_name = pooled_name(project);
        building_name = pooled_name(building);
        storey_name = pooled_name(storey);
    }

private:
    static Pooled_Caption pooled_name(const Ifc_Node* entity) {
        const char16_t* name = entity != nullptr ? entity->get_name() : nullptr;
        return Pooled_Caption{name == nullptr || name[0] == u'\0' ? nullptr
                                                                  : current_strings_pool->add(name)};
    }
};

// What the dimension rows show of a product, measured before its rows are made.
struct Dimension_Values {
    std::size_t planes = 0;
    double area_max = 0, area_max_1 = 0;
    bool has_thickness = false;
    double thickness = 0;
    double total_area = 0;
    double volume = 0; // in the project's volume unit
};

Dimension_Values measure_dimensions(Ifc_Product* product, const Scales& scales) {
    Dimension_Values out;
    Ifc_Solid_Iterator meshes;
    const ProductArea<> area(product, meshes);
    std::vector<Area_Plane> planes;
    planes.reserve(area.planes.size());
    for (const Plane_Len& p : area.planes)
        planes.push_back({*p.plane, p.len});
    out.planes = planes.size();
    if (!planes.empty()) out.area_max = planes[0].area;
    if (planes.size() > 1) out.area_max_1 = planes[1].area;
    out.has_thickness = product_thickness(planes, out.thickness);
    out.total_area = area.total_area;
    Geometry_Quantities quantities;
    quantities.want_volume = true;
    product->add_quantities(quantities);
    out.volume = quantities.volume / scales.volume;
    return out;
}

// The rows of a product go to a sink in the order they are made: their ids follow that order.
// A sink counts them, makes them one by one at fresh ids, or makes them at ids taken before.
template <class Rows>
void add_place_names(Rows& rows, const Ifc_Product* product, const Known_Places& known) {
    if (known.project != nullptr) rows.text(set_location, caption_project, known.project_name);
    if (known.building != nullptr && known.building != product)
        rows.text(set_location, caption_building, known.building_name);
    if (known.storey != nullptr && known.storey != product)
        rows.text(set_location, caption_storey, known.storey_name);
}

double storey_elevation_of(const Ifc_Node* storey) {
    const auto* s = dynamic_cast<const Ifc_Building_Storey*>(storey);
    return s != nullptr && s->has_elevation ? double{s->storey_elevation} : 0.0;
}

// Where the product's loaded file (the file of its project) is placed among the files of a
// project, in the project's length unit. The position is kept in millimetres.
OpenGL::Vector3d file_position(const Ifc_Product& product, double length) {
    const Ifc_File_Frame* file = product.owning_file;
    if (file == nullptr) return {0, 0, 0};
    const double scale = 0.001 / length;
    const OpenGL::Vector3d& p = file->position_mm;
    return {p.x * scale, p.y * scale, p.z * scale};
}

// The box of the facts back in the file's own coordinates in its length unit; false for none.
bool file_box(const Subtree_Facts& facts, double length, OpenGL::Vector3d& lo, OpenGL::Vector3d& hi) {
    lo = facts.lo;
    hi = facts.hi;
    if (lo.x == DBL_MAX) return false;
    lo = lo + global_model_offset;
    hi = hi + global_model_offset;
    lo *= 1 / length;
    hi *= 1 / length;
    return true;
}

// A storey's computed elevation is the bottom of its box.
void note_storey_elevation(const Ifc_Tree_Node* node, Ifc_Product* product, const Known_Places& known,
                           const Subtree_Facts& facts) {
    if (known.project == nullptr || node->type_code != IfcBuildingStorey) return;
    const double length = scales_of(known.project).length;
    OpenGL::Vector3d lo, hi;
    if (!file_box(facts, length, lo, hi)) return;
    if (auto* storey = dynamic_cast<Ifc_Building_Storey*>(product))
        set_optional_number(storey->carried_number, lo.z * length);
}

template <class Rows>
void add_box_rows(Rows& rows, const Ifc_Product& product, const Known_Places& known,
                  const Subtree_Facts& facts) {
    const double length = scales_of(known.project).length;
    const double elevation = storey_elevation_of(known.storey);
    OpenGL::Vector3d lo, hi;
    const bool has_box = file_box(facts, length, lo, hi);
    if (has_box) {
        rows.measure(set_location, caption_top, hi.z - elevation, kind_length);
        rows.measure(set_location, caption_bottom, lo.z - elevation, kind_length);
        rows.measure(set_location, caption_global_top, hi.z, kind_length);
        rows.measure(set_location, caption_global_bottom, lo.z, kind_length);
    }
    rows.boolean(set_geometry, caption_own_geometry, facts.own_geometry);
    rows.boolean(set_geometry, caption_children_geometry, facts.children_geometry);
    if (!has_box) return;
    rows.measure(set_geometry, caption_global_x, lo.x, kind_length);
    rows.measure(set_geometry, caption_global_y, lo.y, kind_length);
    rows.measure(set_geometry, caption_global_z, lo.z, kind_length);
    if (const OpenGL::Vector3d shift = file_position(product, length);
        shift.x != 0 || shift.y != 0 || shift.z != 0) {
        rows.measure(set_geometry, caption_file_x, shift.x + lo.x, kind_length);
        rows.measure(set_geometry, caption_file_y, shift.y + lo.y, kind_length);
        rows.measure(set_geometry, caption_file_z, shift.z + lo.z, kind_length);
    }
    rows.measure(set_geometry, caption_length, hi.x - lo.x, kind_length);
    rows.measure(set_geometry, caption_width, hi.y - lo.y, kind_length);
    rows.measure(set_geometry, caption_height, hi.z - lo.z, kind_length);
}

template <class Rows> void add_dimension_rows(Rows& rows, const Dimension_Values& d, const Scales& scales) {
    if (d.planes > 0) rows.measure(set_dimensions, caption_area_max, d.area_max / scales.area, kind_area);
    if (d.planes > 1) rows.measure(set_dimensions, caption_area_max_1, d.area_max_1 / scales.area, kind_area);
    if (d.has_thickness)
        rows.measure(set_dimensions, caption_thickness, d.thickness / scales.length, kind_length);
    rows.measure(set_dimensions, caption_area_total, d.total_area / scales.area, kind_area);
    if (d.volume != 0) rows.measure(set_dimensions, caption_volume, d.volume, kind_volume);
}

// Every row of a product; the dimension rows when their values are given.
template <class Rows>
void add_product_rows(Rows& rows, const Ifc_Product& product, const Known_Places& known,
                      const Subtree_Facts& facts, const Dimension_Values* dimensions) {
    add_place_names(rows, &product, known);
    if (known.project != nullptr) add_box_rows(rows, product, known, facts);
    if (dimensions != nullptr) add_dimension_rows(rows, *dimensions, scales_of(known.project));
}

// The rows a product gets, and the captions they use.
struct Row_Count {
    uint32_t rows[set_count] = {};
    uint32_t captions = 0; // a bit per Caption

    void text(Set_Index s, Caption c, const Pooled_Caption& text) {
        if (!is_empty_text(text)) count(s, c);
    }
    void measure(Set_Index s, Caption c, double, uint8_t) { count(s, c); }
    void boolean(Set_Index s, Caption c, bool) { count(s, c); }
    // A set takes an id before its first row.
    uint32_t ids() const {
        uint32_t n = 0;
        for (uint32_t r : rows)
            n += r == 0 ? 0 : r + 1;
        return n;
    }

private:
    void count(Set_Index s, Caption c) {
        ++rows[s];
        captions |= 1u << c;
    }
};

// One computed set after another of a product, each made under the product's property node with
// its first row, so that a set without rows is never made; rows and sets at fresh ids one by one.
class One_By_One_Sets {
public:
    One_By_One_Sets(Ifc_Tree_Node* owner, const Set_Names& names, const Row_Captions& captions)
        : owner_(owner), names_(names), captions_(captions) {}

    // Nothing for an empty text.
    void text(Set_Index s, Caption c, const Pooled_Caption& text) {
        if (is_empty_text(text)) return;
        if (Ifc_Tree_Node* set = ensure_set(s)) ::add_text_row(set, captions_[c], text);
    }
    void measure(Set_Index s, Caption c, double value, uint8_t kind) {
        Ifc_Tree_Node* set = ensure_set(s);
        if (set == nullptr) return;
        if (c < fixed_caption_count)
            ::add_measure_row(set, captions_[c], value, kind);
        else
            ::add_measure_row(set, caption_texts[c], value, kind);
    }
    void boolean(Set_Index s, Caption c, bool value) {
        if (Ifc_Tree_Node* set = ensure_set(s)) ::add_bool_row(set, captions_[c], value ? 1 : 0);
    }

private:
    Ifc_Tree_Node* ensure_set(Set_Index s) {
        if (sets_[s] == nullptr) sets_[s] = add_property_set_to_node(owner_, names_[s], computed_set_kind);
        return sets_[s];
    }

    Ifc_Tree_Node* owner_;
    const Set_Names& names_;
    const Row_Captions& captions_;
    Ifc_Tree_Node* sets_[set_count] = {};
};

// Every caption and set name pooled, for sinks that may not use the pool.
struct Pooled_Texts {
    Pooled_Caption captions[caption_count] = {};
    Pooled_Caption sets[set_count] = {};
};

// The sets and rows of a product recorded at its run of ids taken before, in the order
// One_By_One_Sets makes them (a set takes an id before its first row): made from the records
// now, or when its property node is first read (model/registry/held_rows.h).
class Recorded_Sets {
public:
    Recorded_Sets(Held_Rows& held, Taken_Ids ids) : held_(held), ids_(ids) {}

    void text(Set_Index s, Caption c, const Pooled_Caption& text) {
        if (!is_empty_text(text)) next_row(s, c, Held_Row::text_row).text = text.text;
    }
    void measure(Set_Index s, Caption c, double value, uint8_t kind) {
        Held_Row& row = next_row(s, c, Held_Row::measure_row);
        row.number = value;
        row.kind = kind;
    }
    void boolean(Set_Index s, Caption c, bool value) {
        next_row(s, c, Held_Row::bool_row).flag = value ? 1 : 0;
    }
    bool used_up() const { return ids_.next == ids_.end; }

private:
    Held_Row& next_record(Held_Row::Op op, Set_Index s, Caption c) {
        if (ids_.next >= ids_.end)
            throw Exception("the computed rows of a product took more ids than counted");
        Held_Row& row = held_.at(ids_.next++);
        row = Held_Row{};
        row.op = op;
        row.set = static_cast<uint8_t>(s);
        row.caption = static_cast<uint8_t>(c);
        return row;
    }
    Held_Row& next_row(Set_Index s, Caption c, Held_Row::Op op) {
        if (!started_[s]) {
            started_[s] = true;
            next_record(Held_Row::set_start, s, caption_project);
        }
        return next_record(op, s, c);
    }

    Held_Rows& held_;
    Taken_Ids ids_;
    bool started_[set_count] = {};
};

} // namespace

bool product_thickness(const std::vector<Area_Plane>& planes, double& thickness) {
    if (planes.size() < 2) return false;
    if (planes.size() == 2) return two_plane_thickness(planes[0].plane, planes[1].plane, thickness);
    return layered_thickness(planes, thickness);
}

namespace {

void fill_location_sets(Ifc_Tree_Node* node, const Known_Places& known, const Subtree_Facts& facts,
                        const Row_Captions& captions, const Set_Names& names) {
    Ifc_Product* product = node->get_product();
    if (product == nullptr) return;
    note_storey_elevation(node, product, known, facts);
    std::optional<Dimension_Values> dimensions;
    if (property_settings().calc_loc_properties)
        dimensions = measure_dimensions(product, scales_of(known.project));
    One_By_One_Sets rows(node, names, captions);
    add_product_rows(rows, *product, known, facts, dimensions ? &*dimensions : nullptr);
}

// One product of the walk, in walk order, with the run of ids its rows take.
struct Product_Job {
    Ifc_Tree_Node* node;
    Ifc_Product* product;
    const Known_Places* known;
    // A copy: the walk's lists go before the rows' records are made (below).
    Subtree_Facts facts;
    Ifc_Tree_Node* holder = nullptr;
    uint32_t first_id = 0;
    uint32_t ids = 0;
    uint32_t captions = 0;
};

struct Walk_Jobs {
    Walked_Tree walked;
    std::deque<Known_Places> places;
    std::optional<Row_Captions> captions;
    std::vector<Product_Job> jobs;
    // No two products share an entity or a property node, and no property node hangs in a tree:
    // then the rows of one product change nothing another's read, on any thread.
    bool products_apart = true;
};

// The walk's lists (some 84 bytes a node: 1.3 MB for the roof grid's 15,000 nodes), read by
// nothing once the jobs are made, given back to the system before the rows' records are written:
// freed to the heap only, their pages stayed resident and the records came in fresh pages beside
// them, at the load's highest point.
void give_back(Walked_Tree& walked) {
    const std::size_t nodes = walked.nodes.size();
    discard_pages(walked.nodes.data(), walked.nodes.capacity() * sizeof(Ifc_Tree_Node*));
    discard_pages(walked.parents.data(), walked.parents.capacity() * sizeof(uint32_t));
    if (walked.facts) discard_pages(walked.facts.get(), nodes * sizeof(Subtree_Facts));
    if (walked.entities) discard_pages(walked.entities.get(), nodes * sizeof(Node_Entity));
    walked = Walked_Tree{};
}

// The products of the tree in walk order with the places the walk met last.
void collect_jobs(Smp_Node* first, std::size_t count, unsigned threads, Walk_Jobs& out,
                  Double_Progress_Bar* bar) {
    Ifc_Node* project = nullptr;
    Ifc_Node* building = nullptr;
    Ifc_Node* storey = nullptr;
    int counter = 0;
    const Ifc_Node* met[3] = {nullptr, nullptr, nullptr};
    // The rows go under the products' property nodes, outside this tree, and change no box: the
    // facts of the walk before them are those each product would find.
    walk_with_facts(first, count, threads, out.walked);
    // One job a product, not a node: a job holds its product's facts.
    std::size_t products = 0;
    for (std::size_t i = 0; i < out.walked.nodes.size(); ++i)
        products += out.walked.entities[i].has_entity && out.walked.entities[i].product != nullptr;
    out.jobs.reserve(products);
    for (std::size_t i = 0; i < out.walked.nodes.size(); ++i) {
        const Node_Entity& own = out.walked.entities[i];
        if (!own.has_entity) continue;
        Ifc_Tree_Node* node = out.walked.nodes[i];
        if (own.role == role_project) {
            project = node->entity;
            building = storey = nullptr;
        } else if (own.role == role_building) {
            building = node->entity;
            storey = nullptr;
        } else if (own.role == role_storey) {
            storey = node->entity;
        }
        if (own.product != nullptr) {
            if (!out.captions) out.captions.emplace();
            if (out.places.empty() || met[0] != project || met[1] != building || met[2] != storey) {
                out.places.emplace_back(project, building, storey);
                met[0] = project;
                met[1] = building;
                met[2] = storey;
            }
            out.jobs.push_back({node, own.product, &out.places.back(), out.walked.facts[i]});
            if (own.shared) out.products_apart = false;
        }
        if (bar != nullptr) bar->set_position(counter / 10);
        counter = (counter + 1) % 1000;
    }
}

// Products per run that a thread takes; a product makes about fifteen rows.
constexpr std::size_t products_per_run = 32;
constexpr std::size_t least_products_per_thread = 512;

// Counts the ids of a product (its dimensions measured first when they are asked for) and notes
// a storey's elevation; a product with rows gets its property node here.
void count_product_rows(Product_Job& job, Dimension_Values* dimensions) {
    note_storey_elevation(job.node, job.product, *job.known, job.facts);
    if (dimensions != nullptr) *dimensions = measure_dimensions(job.product, scales_of(job.known->project));
    Row_Count count;
    add_product_rows(count, *job.product, *job.known, job.facts, dimensions);
    if (count.ids() == 0) return;
    // As the sets would: a class that keeps no property node gets no sets, and no ids.
    job.holder = get_or_create_property_node(job.node->entity);
    if (job.holder == nullptr) return;
    job.ids = count.ids();
    job.captions = count.captions;
    for (std::size_t s = 0; s < set_count; ++s)
        if (count.rows[s] != 0) job.captions |= 1u << (caption_count + s);
}

void count_product_rows(std::vector<Product_Job>& jobs, std::vector<Dimension_Values>& dimensions,
                        unsigned threads) {
    if (property_settings().calc_loc_properties) dimensions.resize(jobs.size());
    for_each_in_runs(
        jobs.size(), products_per_run, least_products_per_thread, threads, false,
        [&](std::size_t i) { count_product_rows(jobs[i], dimensions.empty() ? nullptr : &dimensions[i]); });
}

// The sets' names and the dimension captions that some product uses, pooled now.
Pooled_Texts pool_texts(const Row_Captions& captions, const Set_Names& names, uint32_t used) {
    Pooled_Texts texts;
    for (std::size_t c = 0; c < fixed_caption_count; ++c)
        texts.captions[c] = captions.pooled[c];
    for (std::size_t c = fixed_caption_count; c < caption_count; ++c)
        if ((used & (1u << c)) != 0)
            texts.captions[c] = Pooled_Caption{current_strings_pool->add(caption_texts[c])};
    for (std::size_t s = 0; s < set_count; ++s)
        if ((used & (1u << (caption_count + s))) != 0)
            texts.sets[s] = Pooled_Caption{current_strings_pool->add(names[static_cast<Set_Index>(s)])};
    return texts;
}

// The rows of a product recorded at its run of the ids taken from first on.
void record_product_rows(const Product_Job& job, uint32_t first, Held_Rows& held,
                         const Dimension_Values* dimensions) {
    if (job.ids == 0) return;
    Recorded_Sets rows(held, Taken_Ids{first + job.first_id, first + job.first_id + job.ids});
    add_product_rows(rows, *job.product, *job.known, job.facts, dimensions);
    if (!rows.used_up()) throw Exception("the computed rows of a product took other ids than counted");
}

static_assert(caption_count <= held_caption_count && set_count <= held_set_count);

Held_Row_Texts held_texts(const Pooled_Texts& texts) {
    Held_Row_Texts out;
    std::copy(std::begin(texts.captions), std::end(texts.captions), out.captions);
    std::copy(std::begin(texts.sets), std::end(texts.sets), out.sets);
    out.set_kind = computed_set_kind;
    return out;
}

// Rows wait for their property node to be read when nothing reaches them but through it: the node
// hangs in no tree and under no parent, and is the one its object's entity gives.
bool rows_may_wait(const Product_Job& job) {
    const Ifc_Tree_Node* holder = job.holder;
    return holder->parent() == nullptr && holder->tree() == nullptr &&
           entity_cast<Ifc_Object>(job.node->entity) != nullptr &&
           job.node->entity->get_tree_node() == holder;
}

// The geometry build's workers, at most one a processor; one processor gains nothing from the
// threads.
unsigned row_threads(int workers) {
    if (workers <= 1) return 1;
    return std::min(static_cast<unsigned>(workers), usable_processor_count());
}

} // namespace

void compute_location_properties(Ifc_Tree_Node* node, Ifc_Node* project, Ifc_Node* building,
                                 Ifc_Node* storey) {
    if (node == nullptr) return;
    Subtree_Facts facts = no_facts;
    node->get_bounds(facts.lo, facts.hi);
    if (const Ifc_Product* product = node->get_product()) facts.own_geometry = product->has_geometry();
    facts.children_geometry = node->subtree_has_product_geometry(false);
    fill_location_sets(node, Known_Places(project, building, storey), facts, Row_Captions(), Set_Names());
}

void Ifc_Tree::add_location_properties(Double_Progress_Bar* bar, int workers) {
    if (property_settings().dont_read_properties) return;
    // Rows held from before are made where they belong before any more are computed, and
    // properties a cache read left waiting are made here, not on the workers below.
    if (entities.held_rows) entities.held_rows->make_all();
    make_waiting_properties(entities);
    std::vector<Left_Attribute_Sets> left = std::exchange(left_sets, {});
    if (bar != nullptr) {
        bar->set_text(message_location_properties);
        bar->set_position(0, true);
    }
    Walk_Jobs walk;
    collect_jobs(first(), count(), row_threads(workers), walk, bar);
    give_back(walk.walked);
    std::vector<Product_Job>& jobs = walk.jobs;
    const unsigned threads = walk.products_apart ? row_threads(workers) : 1;
    // What each product gets depends only on its facts and the settings: counted first, each
    // product's rows take the run of ids that follows its predecessor's, as rows made product
    // after product would.
    std::vector<Dimension_Values> dimensions;
    count_product_rows(jobs, dimensions, threads);
    uint64_t total = 0;
    uint32_t used = 0;
    for (Product_Job& job : jobs) {
        job.first_id = static_cast<uint32_t>(total);
        total += job.ids;
        used |= job.captions;
    }
    const Set_Names names;
    Taken_Ids taken;
    if (!jobs.empty() && total <= UINT32_MAX && take_row_ids(static_cast<uint32_t>(total), taken)) {
        // Recorded on the workers, then held under their property nodes: a large model's rows
        // took a fifth of its memory, and few are ever read.
        auto held = std::make_unique<Held_Rows>(Row_Tables{current_entity_table, current_node_table},
                                                taken.next, static_cast<uint32_t>(total),
                                                held_texts(pool_texts(*walk.captions, names, used)));
        for_each_in_runs(jobs.size(), products_per_run, least_products_per_thread, threads, false,
                         [&](std::size_t i) {
                             record_product_rows(jobs[i], taken.next, *held,
                                                 dimensions.empty() ? nullptr : &dimensions[i]);
                         });
        held->reserve_runs(left.size() + static_cast<std::size_t>(std::count_if(
                                             jobs.begin(), jobs.end(), [](const Product_Job& job) {
                                                 return job.ids != 0 && rows_may_wait(job);
                                             })));
        std::vector<Held_Row> spare;
        for (const Product_Job& job : jobs) {
            if (job.ids == 0) continue;
            const uint32_t first = taken.next + job.first_id;
            if (rows_may_wait(job)) {
                held->hold(job.holder, first, job.ids);
                continue;
            }
            Taken_Ids ids{first, first + job.ids};
            make_rows_now(ids, held->tables(), job.holder, held->run_at(first, job.ids, spare),
                          held->texts());
        }
        // Read by nothing more (some 160 bytes a product with its measures: 0.8 MB on the roof
        // grid): freed before the left sets' makers are held, which take their room instead of
        // fresh pages beside them at the load's highest point.
        std::vector<Product_Job>().swap(jobs);
        std::vector<Dimension_Values>().swap(dimensions);
        std::vector<Held_Row>().swap(spare);
        hold_or_make_left_sets(left, held.get());
        if (held->holds_any()) {
            held->publish();
            current_entity_table->held_rows = std::move(held);
        }
    } else if (!jobs.empty()) {
        // Ids taken in between, or beyond the tables: one by one, as each table takes them.
        const Model_Object_Thread_Cache objects;
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            const Product_Job& job = jobs[i];
            One_By_One_Sets rows(job.node, names, *walk.captions);
            add_product_rows(rows, *job.product, *job.known, job.facts,
                             dimensions.empty() ? nullptr : &dimensions[i]);
        }
    }
    if (std::unique_ptr<Held_Rows> own = hold_or_make_left_sets(left, nullptr); own && own->holds_any()) {
        own->publish();
        current_entity_table->held_rows = std::move(own);
    }
    if (bar != nullptr) bar->set_position(100, true);
}
