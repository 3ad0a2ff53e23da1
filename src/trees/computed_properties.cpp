#include "trees/computed_properties.h"

#include "trees/ifc_tree.h"
#include "trees/property_filling.h"

#include "core/progress_bar.h"
#include "geometry/product_area.h"
#include "model/core/ifc_geometry_quantities.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_solid_iterator.h"
#include "model/product/ifc_spatial.h"
#include "model/product/ifc_tree_node.h"
#include "step/generated/ifc_entity_types.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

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

struct Known_Places {
    Ifc_Project* project;
    Ifc_Node* building;
    Ifc_Node* storey;
};

void add_place_names(Ifc_Specific_Property_Generator& location, const Ifc_Product* product,
                     const Known_Places& known) {
    if (known.project != nullptr) location.add_text_row(u"Project", known.project->get_name());
    if (known.building != nullptr && known.building != product)
        location.add_text_row(u"Building", known.building->get_name());
    if (known.storey != nullptr && known.storey != product)
        location.add_text_row(u"Storey", known.storey->get_name());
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
                  Ifc_Specific_Property_Generator& location, Ifc_Specific_Property_Generator& geometry) {
    const double length = scales_of(known.project).length;
    const double elevation = storey_elevation_of(known.storey);
    OpenGL::Vector3d lo, hi;
    node->get_bounds(lo, hi);
    const bool has_box = lo.x != DBL_MAX;
    if (has_box) {
        // Back to the file's own coordinates in its length unit.
        lo = lo + global_model_offset;
        hi = hi + global_model_offset;
        lo *= 1 / length;
        hi *= 1 / length;
        location.add_measure_row(u"Top Elevation", hi.z - elevation, kind_length);
        location.add_measure_row(u"Bottom Elevation", lo.z - elevation, kind_length);
        location.add_measure_row(u"Global Top Elevation", hi.z, kind_length);
        location.add_measure_row(u"Global Bottom Elevation", lo.z, kind_length);
        if (node->type_code == IfcBuildingStorey)
            if (auto* storey = dynamic_cast<Ifc_Building_Storey*>(product))
                set_optional_number(storey->carried_number, lo.z * length);
    }
    geometry.add_bool_row(u"Has Own Geometry", product->has_geometry());
    geometry.add_bool_row(u"Children Have Geometry", node->subtree_has_product_geometry(false));
    if (!has_box) return;
    geometry.add_measure_row(u"Global X", lo.x, kind_length);
    geometry.add_measure_row(u"Global Y", lo.y, kind_length);
    geometry.add_measure_row(u"Global Z", lo.z, kind_length);
    if (const OpenGL::Vector3d shift = file_position(*product, length);
        shift.x != 0 || shift.y != 0 || shift.z != 0) {
        geometry.add_measure_row(u"File Global X", shift.x + lo.x, kind_length);
        geometry.add_measure_row(u"File Global Y", shift.y + lo.y, kind_length);
        geometry.add_measure_row(u"File Global Z", shift.z + lo.z, kind_length);
    }
    geometry.add_measure_row(u"Bounding Box Length", hi.x - lo.x, kind_length);
    geometry.add_measure_row(u"Bounding Box Width", hi.y - lo.y, kind_length);
    geometry.add_measure_row(u"Bounding Box Height", hi.z - lo.z, kind_length);
}

void add_dimension_rows(Ifc_Product* product, const Scales& scales,
                        Ifc_Specific_Property_Generator& dimensions) {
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

void compute_location_properties(Ifc_Tree_Node* node, Ifc_Node* project, Ifc_Node* building,
                                 Ifc_Node* storey) {
    if (node == nullptr) return;
    Ifc_Specific_Property_Generator location(node, UnicodeString(u" Location"), computed_set_kind, false);
    Ifc_Specific_Property_Generator geometry(node, UnicodeString(u" Geometry"), computed_set_kind, false);
    Ifc_Specific_Property_Generator dimensions(node, UnicodeString(u" Dimensions"), computed_set_kind, false);
    Ifc_Product* product = node->get_product();
    if (product == nullptr) return;
    const Known_Places known{dynamic_cast<Ifc_Project*>(project), building, storey};
    add_place_names(location, product, known);
    if (known.project != nullptr) add_box_rows(node, product, known, location, geometry);
    if (property_settings().calc_loc_properties)
        add_dimension_rows(product, scales_of(known.project), dimensions);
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
    for (Smp_Node* n = first(); n != nullptr; n = n->next()) {
        auto* node = static_cast<Ifc_Tree_Node*>(n);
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
        if (entity->is_product()) compute_location_properties(node, project, building, storey);
        if (bar != nullptr) bar->set_position(counter / 10);
        counter = (counter + 1) % 1000;
    }
    if (bar != nullptr) bar->set_position(100, true);
}
