#include "trees/computed_properties.h"

#include "trees/ifc_tree.h"
#include "trees/property_filling.h"

#include "core/progress_bar.h"
#include "core/strings_pool.h"
#include "geometry/product_area.h"
#include "model/core/ifc_geometry_quantities.h"
#include "model/core/model_object_pool.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_property_sets.h"
#include "model/product/ifc_solid_iterator.h"
#include "model/product/ifc_spatial.h"
#include "model/product/ifc_tree_node.h"
#include "model/registry/ifc_attribute_rows.h"
#include "step/generated/ifc_entity_types.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>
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
struct Subtree_Facts {
    OpenGL::Vector3d lo{DBL_MAX, DBL_MAX, DBL_MAX}, hi{-DBL_MAX, -DBL_MAX, -DBL_MAX};
    bool own_geometry = false;
    bool children_geometry = false;
};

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

// The nodes of the tree in walk order with the facts of each. A node's subtree was walked anew
// for every product above it (the box and the geometry flag), which made the rows of a deep tree
// cost its size times its depth; here each node is met once, its facts folded into its parent's
// when the walk leaves it, children in their order.
struct Walked_Tree {
    std::vector<Ifc_Tree_Node*> nodes;
    std::vector<Subtree_Facts> facts;
};

Walked_Tree walk_with_facts(Smp_Node* first) {
    Walked_Tree out;
    std::vector<std::size_t> open; // the walk's path from the top, as indexes
    auto leave = [&] {
        const std::size_t done = open.back();
        open.pop_back();
        if (open.empty()) return;
        const Subtree_Facts& child = out.facts[done];
        Subtree_Facts& parent = out.facts[open.back()];
        if (!out.nodes[done]->is_opening()) fold_box(parent, child.lo, child.hi);
        parent.children_geometry = parent.children_geometry || child.own_geometry || child.children_geometry;
    };
    for (Smp_Node* n = first; n != nullptr; n = n->next()) {
        while (!open.empty() && out.nodes[open.back()] != n->parent())
            leave();
        auto* node = static_cast<Ifc_Tree_Node*>(n);
        Subtree_Facts& facts = out.facts.emplace_back();
        if (Ifc_Product* p = node->get_product()) {
            OpenGL::Vector3d lo, hi;
            p->get_bounding_box(lo, hi);
            fold_box(facts, lo, hi);
            facts.own_geometry = p->has_geometry();
        }
        out.nodes.push_back(node);
        open.push_back(out.nodes.size() - 1);
    }
    while (!open.empty())
        leave();
    return out;
}

// The fixed captions of the location and geometry rows, pooled once for a walk of the tree: a
// model of ten thousand products makes some 150,000 of these rows.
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
                                                          u"Bounding Box Height"};

struct Row_Captions {
    Pooled_Caption pooled[caption_count];
    Row_Captions() {
        for (std::size_t i = 0; i < caption_count; ++i)
            pooled[i] = Pooled_Caption{current_strings_pool->add(caption_texts[i])};
    }
    const Pooled_Caption& operator[](Caption c) const { return pooled[c]; }
};

// The names of the three computed sets, made once for a walk.
struct Set_Names {
    UnicodeString location{u" Location"};
    UnicodeString geometry{u" Geometry"};
    UnicodeString dimensions{u" Dimensions"};
};

// One computed set of a product: made under its property node with its first row, so that a set
// without rows is never made.
class Computed_Set {
public:
    Computed_Set(Ifc_Tree_Node* owner, const UnicodeString& name) : owner_(owner), name_(name) {}
    Computed_Set(const Computed_Set&) = delete;
    Computed_Set& operator=(const Computed_Set&) = delete;

    // Nothing for an empty text.
    void add_text_row(const Pooled_Caption& caption, const Pooled_Caption& text) {
        if (text.text == nullptr || text.text[0] == u'\0') return;
        if (Ifc_Tree_Node* set = ensure_set()) ::add_text_row(set, caption, text);
    }
    void add_measure_row(const Pooled_Caption& caption, double value, uint8_t kind) {
        if (Ifc_Tree_Node* set = ensure_set()) ::add_measure_row(set, caption, value, kind);
    }
    void add_measure_row(const char16_t* caption, double value, uint8_t kind) {
        if (Ifc_Tree_Node* set = ensure_set()) ::add_measure_row(set, caption, value, kind);
    }
    void add_bool_row(const Pooled_Caption& caption, bool value) {
        if (Ifc_Tree_Node* set = ensure_set()) ::add_bool_row(set, caption, value ? 1 : 0);
    }

private:
    Ifc_Tree_Node* ensure_set() {
        if (set_ == nullptr) set_ = add_property_set_to_node(owner_, name_, computed_set_kind);
        return set_;
    }

    Ifc_Tree_Node* owner_;
    const UnicodeString& name_;
    Ifc_Tree_Node* set_ = nullptr;
};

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

void add_place_names(Computed_Set& location, const Ifc_Product* product, const Known_Places& known,
                     const Row_Captions& captions) {
    if (known.project != nullptr) location.add_text_row(captions[caption_project], known.project_name);
    if (known.building != nullptr && known.building != product)
        location.add_text_row(captions[caption_building], known.building_name);
    if (known.storey != nullptr && known.storey != product)
        location.add_text_row(captions[caption_storey], known.storey_name);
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

void add_box_rows(Ifc_Tree_Node* node, Ifc_Product* product, const Known_Places& known,
                  const Subtree_Facts& facts, const Row_Captions& captions, Computed_Set& location,
                  Computed_Set& geometry) {
    const double length = scales_of(known.project).length;
    const double elevation = storey_elevation_of(known.storey);
    OpenGL::Vector3d lo = facts.lo, hi = facts.hi;
    const bool has_box = lo.x != DBL_MAX;
    if (has_box) {
        // Back to the file's own coordinates in its length unit.
        lo = lo + global_model_offset;
        hi = hi + global_model_offset;
        lo *= 1 / length;
        hi *= 1 / length;
        location.add_measure_row(captions[caption_top], hi.z - elevation, kind_length);
        location.add_measure_row(captions[caption_bottom], lo.z - elevation, kind_length);
        location.add_measure_row(captions[caption_global_top], hi.z, kind_length);
        location.add_measure_row(captions[caption_global_bottom], lo.z, kind_length);
        if (node->type_code == IfcBuildingStorey)
            if (auto* storey = dynamic_cast<Ifc_Building_Storey*>(product))
                set_optional_number(storey->carried_number, lo.z * length);
    }
    geometry.add_bool_row(captions[caption_own_geometry], facts.own_geometry);
    geometry.add_bool_row(captions[caption_children_geometry], facts.children_geometry);
    if (!has_box) return;
    geometry.add_measure_row(captions[caption_global_x], lo.x, kind_length);
    geometry.add_measure_row(captions[caption_global_y], lo.y, kind_length);
    geometry.add_measure_row(captions[caption_global_z], lo.z, kind_length);
    if (const OpenGL::Vector3d shift = file_position(*product, length);
        shift.x != 0 || shift.y != 0 || shift.z != 0) {
        geometry.add_measure_row(captions[caption_file_x], shift.x + lo.x, kind_length);
        geometry.add_measure_row(captions[caption_file_y], shift.y + lo.y, kind_length);
        geometry.add_measure_row(captions[caption_file_z], shift.z + lo.z, kind_length);
    }
    geometry.add_measure_row(captions[caption_length], hi.x - lo.x, kind_length);
    geometry.add_measure_row(captions[caption_width], hi.y - lo.y, kind_length);
    geometry.add_measure_row(captions[caption_height], hi.z - lo.z, kind_length);
}

void add_dimension_rows(Ifc_Product* product, const Scales& scales, Computed_Set& dimensions) {
    Ifc_Solid_Iterator meshes;
    const ProductArea<> area(product, meshes);
    std::vector<Area_Plane> planes;
    planes.reserve(area.planes.size());
    for (const Plane_Len& p : area.planes)
        planes.push_back({*p.plane, p.len});
    if (!planes.empty()) dimensions.add_measure_row(u"Area max", planes[0].area / scales.area, kind_area);
    if (planes.size() > 1) dimensions.add_measure_row(u"Area max-1", planes[1].area / scales.area, kind_area);
    double thickness = 0;
    if (product_thickness(planes, thickness))
        dimensions.add_measure_row(u"Thickness", thickness / scales.length, kind_length);
    dimensions.add_measure_row(u"Area total", area.total_area / scales.area, kind_area);
    Geometry_Quantities quantities;
    quantities.want_volume = true;
    product->add_quantities(quantities);
    const double volume = quantities.volume / scales.volume;
    if (volume != 0) dimensions.add_measure_row(u"Volume", volume, kind_volume);
}

} // namespace

bool product_thickness(const std::vector<Area_Plane>& planes, double& thickness) {
    if (planes.size() < 2) return false;
    if (planes.size() == 2) return two_plane_thickness(planes[0].plane, planes[1].plane, thickness);
    return layered_thickness(planes, thickness);
}

namespace {

void fill_location_sets(Ifc_Tree_Node* node, const Known_Places& known, const Subtree_Facts& facts,
                        const Row_Captions& captions, const Set_Names& names) {
    Computed_Set location(node, names.location);
    Computed_Set geometry(node, names.geometry);
    Computed_Set dimensions(node, names.dimensions);
    Ifc_Product* product = node->get_product();
    if (product == nullptr) return;
    add_place_names(location, product, known, captions);
    if (known.project != nullptr) add_box_rows(node, product, known, facts, captions, location, geometry);
    if (property_settings().calc_loc_properties)
        add_dimension_rows(product, scales_of(known.project), dimensions);
}

} // namespace

void compute_location_properties(Ifc_Tree_Node* node, Ifc_Node* project, Ifc_Node* building,
                                 Ifc_Node* storey) {
    if (node == nullptr) return;
    Subtree_Facts facts;
    node->get_bounds(facts.lo, facts.hi);
    if (const Ifc_Product* product = node->get_product()) facts.own_geometry = product->has_geometry();
    facts.children_geometry = node->subtree_has_product_geometry(false);
    fill_location_sets(node, Known_Places(project, building, storey), facts, Row_Captions(), Set_Names());
}

void Ifc_Tree::add_location_properties(Double_Progress_Bar* bar) {
    if (property_settings().dont_read_properties) return;
    if (bar != nullptr) {
        bar->set_text(message_location_properties);
        bar->set_position(0, true);
    }
    Ifc_Node* project = nullptr;
    Ifc_Node* building = nullptr;
    Ifc_Node* storey = nullptr;
    int counter = 0;
    const Set_Names names;
    // Its runs of model objects: the rows are the objects of one thread, made by the hundred
    // thousand, and the pool's lock for each was a third of their time.
    const Model_Object_Thread_Cache objects;
    std::optional<Row_Captions> captions;
    std::optional<Known_Places> known;
    const Ifc_Node* met[3] = {nullptr, nullptr, nullptr};
    // The rows go under the products' property nodes, outside this tree, and change no box: the
    // facts of the walk before them are those each product would find.
    const Walked_Tree walked = walk_with_facts(first());
    for (std::size_t i = 0; i < walked.nodes.size(); ++i) {
        Ifc_Tree_Node* node = walked.nodes[i];
        Ifc_Node* entity = node->entity;
        if (entity == nullptr) continue;
        if (entity->type_code == IfcProject) {
            project = entity;
            building = storey = nullptr;
        } else if (entity->type_code == IfcBuilding) {
            building = entity;
            storey = nullptr;
        } else if (entity->type_code == IfcBuildingStorey) {
            storey = entity;
        }
        if (entity->is_product()) {
            if (!captions) captions.emplace();
            if (!known || met[0] != project || met[1] != building || met[2] != storey) {
                known.emplace(project, building, storey);
                met[0] = project;
                met[1] = building;
                met[2] = storey;
            }
            fill_location_sets(node, *known, walked.facts[i], *captions, names);
        }
        if (bar != nullptr) bar->set_position(counter / 10);
        counter = (counter + 1) % 1000;
    }
    if (bar != nullptr) bar->set_position(100, true);
}
