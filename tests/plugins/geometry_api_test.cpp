// The geometry a plug-in reaches through the exports, on real sample models: the
// volumes, surfaces, centroids, plane areas, corners and edges of objects match
// values worked out by hand from the files' dimensions (a millimetre file read
// into metres, a shape placed four times through mapped items) and what the
// Measure tab shows; the objects a plug-in adds carry its triangles and colours,
// are walked, measured and removed like the model's own, and only by their maker;
// the cutting planes set are those the view clips with; calls from a plug-in's
// thread answer as on the GUI thread.
#include "../length_unit_records.h"
#include "geometry_test_support.h"
#include "plugins_test_support.h"

#include "geometry/face.h"
#include "geometry/solid.h"
#include "model/core/ifc_placements.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_solid_iterator.h"
#include "model/product/ifc_tree_node.h"
#include "plugins/detail/geometry_walk.h"
#include "plugins/plugin_api.h"
#include "render/ifc_renderer.h"
#include "render/measure_areas.h"
#include "render/measure_modes.h"
#include "render/takeoff_units.h"
#include "render/view_options.h"
#include "services/Error_report.h"
#include "step/ifc_file.h"
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"

#include "../../bench/unit_building_model.h"
#include "../../plugin_framework/examples/selection_watch/selection_watch_state.h"

#include "step/generated/ifc_entity_types.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

std::string sample(const char* name) {
    return std::string(TESSALINE_SAMPLES_DIR) + "/" + name;
}

// A sample read with its meshes, shown in a view, and two sample plug-ins a.so and b.so.
struct Sample_World {
    explicit Sample_World(const std::string& path) {
        file.path = UnicodeString::from_utf8(path);
        BOOST_TEST_REQUIRE(load_model(tree, file, {}) == 0);
        tree.files.insert(new Ifc_File_Node(file.path));
        view.set_tree(&tree);
        plugin::Host_Options o = two_sample_plugins(folder, tree, view);
        o.update_controls = [this] { ++ribbon_updates; };
        o.after_objects_changed = [this](bool removed) { objects_changed.push_back(removed); };
        container = std::make_unique<plugin::PluginContainer>(nullptr, std::move(o));
        container->load_plugins();
        BOOST_TEST_REQUIRE(container->loaded().size() == 2u);
        container->rebuild_index(false);
    }
    ~Sample_World() {
        container->unload_all();
        view.set_tree(nullptr);
    }
    plugin::PluginHolder* handle(std::size_t i = 0) const { return container->holders.at(i); }
    // The products of the type, in tree order.
    std::vector<Ifc_Tree_Node*> nodes_of(int type) {
        std::vector<Ifc_Tree_Node*> out;
        for (Smp_Node* n = tree.first(); n != nullptr; n = n->next()) {
            auto* node = static_cast<Ifc_Tree_Node*>(n);
            if (node->entity != nullptr && node->entity->type_code == type && node->has_product())
                out.push_back(node);
        }
        return out;
    }
    Ifc_Tree_Node* first_of(int type) {
        const std::vector<Ifc_Tree_Node*> found = nodes_of(type);
        BOOST_TEST_REQUIRE(!found.empty());
        return found.front();
    }

    Program_Folder folder;
    Scoped_Settings settings;
    Ifc_File file;
    Ifc_Tree tree;
    IfcRenderer view{nullptr, 0};
    std::unique_ptr<plugin::PluginContainer> container;
    int ribbon_updates = 0;
    std::vector<bool> objects_changed;
};

struct Known_Shape {
    const char* sample;
    int type;
    double volume;
    double area;
    std::size_t meshes;
};
std::ostream& operator<<(std::ostream& os, const Known_Shape& s) {
    return os << s.sample;
}

// From the files: a wall of 5000 x 270 x 2000 mm, and four mapped copies of a 1 m
// square extruded by 2 m, each scaled by 0.5 across: boxes of 0.5 x 0.5 x 2 m.
const Known_Shape known_shapes[] = {
    {"buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc", IfcWall, 5 * 0.27 * 2,
     2 * (5 * 0.27 + 5 * 2 + 0.27 * 2), 1},
    {"buildingSMART-IFC4.3.x-sample-models/mapped-shape-with-multiple-items.ifc", IfcBuildingElementProxy,
     4 * 0.5 * 0.5 * 2, 4 * (2 * 0.25 + 4 * 0.5 * 2), 4},
};

bool near(double a, double b, double relative = 1e-6) {
    return std::fabs(a - b) <= relative * std::max(1.0, std::fabs(b));
}

// The volume by the divergence theorem over the walked meshes: independent of the
// kernel's own volume routine.
double signed_volume(Ifc_Product* product) {
    Ifc_Solid_Iterator meshes;
    meshes.set_product(product);
    double v = 0;
    for (const OpenGL::Solid* s = meshes.first(); s != nullptr; s = meshes.next())
        for (const OpenGL::Face* f = s->first_face; f != nullptr; f = f->next)
        {
            const OpenGL::Vector3d c = OpenGL::cross(f->p1, f->p2);
            v += (f->p0.x * c.x + f->p0.y * c.y + f->p0.z * c.z) / 6;
        }
    return v;
}

// Puts coordinate_offset back after a test that moves it.
struct Scoped_Offset {
    explicit Scoped_Offset(const OpenGL::Vector3d& o) : saved(coordinate_offset) { coordinate_offset = o; }
    ~Scoped_Offset() { coordinate_offset = saved; }
    OpenGL::Vector3d saved;
};

// A user object with a 2 x 3 x 4 box at (1, 1, 1) below the first wall, made by
// plug-in a.so and indexed by its invalidate. The calls answer a text of results.
std::string make_box(Sample_World& w, plugin::PluginHolder* h, std::uint64_t& id) {
    std::ostringstream out;
    const std::uint64_t wall = w.first_of(IfcWall)->get_object_id();
    id = create_user_object(h, wall, "IfcFurniture", u"box", u"a plug-in's box");
    const std::vector<plugin::Triangle_Record> box = box_triangles({1, 1, 1}, {3, 4, 5});
    const plugin::Colour_Record colour{10, 20, 30, 77};
    out << (id != 0) << ' ' << int(add_geometry_user_object(h, id, box.data(), 12, &colour));
    invalidate(h);
    out << ' ' << int(add_geometry_user_object(h, id, box.data(), 12, &colour));
    invalidate(h);
    return out.str();
}


// The repository's small building with one box shape (1 x 2 x 3 units of the file, its profile off
// the map's origin) placed by three pieces of furniture through mapped items: as it is, mirrored
// across x, and mirrored and scaled by 2; written with the length unit given.
std::string mirrored_boxes_model(const char* unit) {
    std::ifstream in(std::string(TESSALINE_SOURCE_DIR) + "/samples/small_building.ifc", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string extra =
        "#7000=IFCCARTESIANPOINT((600.,0.));\n#7001=IFCAXIS2PLACEMENT2D(#7000,#61);\n"
        "#7002=IFCRECTANGLEPROFILEDEF(.AREA.,'Box',#7001,1000.,2000.);\n"
        "#7003=IFCEXTRUDEDAREASOLID(#7002,#23,#21,3000.);\n"
        "#7004=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#7003));\n"
        "#7005=IFCREPRESENTATIONMAP(#23,#7004);\n#7006=IFCDIRECTION((-1.,0.,0.));\n"
        "#7007=IFCDIRECTION((0.,1.,0.));\n";
    const char* operators[3] = {"#22,#7007,#20,1.,#21", "#7006,#7007,#20,1.,#21", "#7006,#7007,#20,2.,#21"};
    std::string contained;
    for (int k = 0; k < 3; ++k) {
        const int n = 7100 + 20 * k;
        char line[900];
        std::snprintf(line, sizeof line,
                      "#%d=IFCCARTESIANTRANSFORMATIONOPERATOR3D(%s);\n#%d=IFCMAPPEDITEM(#7005,#%d);\n"
                      "#%d=IFCSHAPEREPRESENTATION(#25,'Body','MappedRepresentation',(#%d));\n"
                      "#%d=IFCPRODUCTDEFINITIONSHAPE($,$,(#%d));\n#%d=IFCCARTESIANPOINT((%d.,8000.,0.));\n"
                      "#%d=IFCAXIS2PLACEMENT3D(#%d,$,$);\n#%d=IFCLOCALPLACEMENT(#44,#%d);\n"
                      "#%d=IFCFURNITURE('3Xj8ZrZ0nB8fKq2b8d%04d',#5,'Box %d',$,$,#%d,#%d,$,$);\n",
                      n, operators[k], n + 1, n, n + 2, n + 1, n + 3, n + 2, n + 4, 5000 * k, n + 5, n + 4, n + 6,
                      n + 5, n + 7, k, k, n + 6, n + 3);
        extra += line;
        contained += (k == 0 ? "#" : ",#") + std::to_string(n + 7);
    }
    extra += "#7999=IFCRELCONTAINEDINSPATIALSTRUCTURE('3Xj8ZrZ0nB8fKq2b8d9999',#5,$,$,(" + contained + "),#45);\n";
    text.insert(text.rfind("ENDSEC;"), extra);
    const std::string millimetre = "#10=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);";
    text.replace(text.find(millimetre), millimetre.size(), unit);
    return text;
}

struct Unit_Row {
    const char* name;
    const char* unit;
    double metres;
};
std::ostream& operator<<(std::ostream& os, const Unit_Row& r) {
    return os << r.name;
}
const Unit_Row unit_rows[] = {
    {"millimetre", length_unit_records::millimetre, 0.001},
    {"metre", length_unit_records::metre, 1.0},
    {"foot", length_unit_records::foot, 0.3048},
};

} // namespace

BOOST_AUTO_TEST_SUITE(geometry_api)

BOOST_DATA_TEST_CASE(mirrored_and_scaled_copies_of_one_shape_measure_in_metres_in_every_unit, bdata::make(unit_rows),
                     row) {
    Program_Folder files;
    files.write("boxes.ifc", mirrored_boxes_model(row.unit));
    Sample_World w((files.path / "boxes.ifc").string());
    const std::vector<Ifc_Tree_Node*> boxes = w.nodes_of(IfcFurniture);
    BOOST_TEST_REQUIRE(boxes.size() == 3u);
    plugin::PluginHolder* h = w.handle();
    // Coordinates reach plug-ins in metres whatever the file counts in.
    BOOST_TEST(get_unit_factor(h) == 1.0);
    const double f = row.metres, scale[3] = {1, 1, 2};
    double centre_x[3] = {};
    for (int k = 0; k < 3; ++k) {
        const std::uint64_t id = boxes[static_cast<std::size_t>(k)]->get_object_id();
        const double s = scale[k];
        // 1000 x 2000 x 3000 units of the file, scaled.
        const double volume = 1000.0 * 2000 * 3000 * std::pow(f * s, 3);
        const double area = 2 * (1000.0 * 2000 + 2000.0 * 3000 + 1000.0 * 3000) * std::pow(f * s, 2);
        BOOST_TEST(near(get_volume(h, id), volume, 1e-6), row.name << " box " << k << ": " << get_volume(h, id));
        BOOST_TEST(near(get_total_area(h, id), area, 1e-6), row.name << " box " << k);
        plugin::Object_Area_Record a{};
        BOOST_TEST(get_object_area(h, id, &a) == 1);
        BOOST_TEST(near(a.largest, 2000.0 * 3000 * std::pow(f * s, 2), 1e-6));
        BOOST_TEST(near(a.smallest, 1000.0 * 2000 * std::pow(f * s, 2), 1e-6));
        BOOST_TEST(near(a.total, area, 1e-6));
        double point[3] = {}, weight = 0;
        get_centroid(h, id, point, &weight);
        BOOST_TEST(near(weight, area, 1e-6));
        centre_x[k] = point[0];
        BOOST_TEST_REQUIRE(first_geometry(h, id) == 1);
        BOOST_TEST(get_geometry(h, nullptr, 0) == 12);
        BOOST_TEST(next_geometry(h) == 0);
        // Again on the same object: the walk starts over on the same pieces.
        BOOST_TEST(first_geometry(h, id) == 1);
        BOOST_TEST(get_geometry(h, nullptr, 0) == 12);
    }
    // The profile lies 600 units along x from the map's origin: the mirrored copies lie on the other side.
    BOOST_TEST(near(centre_x[1] - centre_x[0], (5000 - 600 - 600) * f, 1e-6));
    BOOST_TEST(near(centre_x[2] - centre_x[0], (10000 - 2 * 600 - 600) * f, 1e-6));
}

BOOST_DATA_TEST_CASE(volume_surface_and_centroid_match_the_shapes_of_the_file, bdata::make(known_shapes), shape) {
    Sample_World w(sample(shape.sample));
    Ifc_Tree_Node* node = w.first_of(shape.type);
    Ifc_Product* product = node->get_product();
    const std::uint64_t id = node->get_object_id();
    plugin::PluginHolder* h = w.handle();
    // Metres, though the file counts in millimetres; the mapped copies all count.
    BOOST_TEST(near(get_volume(h, id), shape.volume, 1e-4), get_volume(h, id));
    BOOST_TEST(near(signed_volume(product), shape.volume, 1e-4));
    BOOST_TEST(near(get_total_area(h, id), shape.area, 1e-4), get_total_area(h, id));
    plugin::Object_Area_Record a{};
    BOOST_TEST(get_object_area(h, id, &a) == 1);
    BOOST_TEST(near(a.total, shape.area, 1e-4));
    // Without a record: the answer it would give, as every getter.
    BOOST_TEST(get_object_area(h, id, nullptr) == 1);
    BOOST_TEST(a.largest >= a.second);
    BOOST_TEST(a.next_to_last >= a.smallest);
    // The surface centroid of boxes lies at the centre of their box, in the view's coordinates.
    Ifc_Solid_Iterator meshes;
    meshes.set_product(product);
    OpenGL::Vector3d lo, hi;
    meshes.get_total_bounds(lo, hi);
    double point[3] = {}, weight = 0;
    get_centroid(h, id, point, &weight);
    BOOST_TEST(near(weight, shape.area, 1e-4));
    BOOST_TEST(near(point[2], (lo.z + hi.z) / 2, 1e-4));
    // The walk visits every mesh, its triangles with the offset added.
    BOOST_TEST_REQUIRE(first_geometry(h, id) == 1);
    std::size_t pieces = 1;
    while (next_geometry(h) == 1)
        ++pieces;
    BOOST_TEST(pieces == shape.meshes);
    BOOST_TEST(get_geometry(h, nullptr, 0) == 0);
    // Pseudo-ids and unknown ids name no product.
    const std::uint64_t none[] = {w.container->get_all_objects_id(), w.container->get_selection_id(), 77};
    for (std::uint64_t other : none) {
        BOOST_TEST(get_volume(h, other) == 0.0);
        BOOST_TEST(get_total_area(h, other) == 0.0);
        point[0] = 9, weight = 9;
        get_centroid(h, other, point, &weight);
        BOOST_TEST((point[0] == 0 && weight == 0));
        plugin::Object_Area_Record zeroed{1, 1, 1, 1, 1};
        BOOST_TEST(get_object_area(h, other, &zeroed) == 0);
        BOOST_TEST(zeroed.total == 0.0);
        BOOST_TEST(get_object_area(h, other, nullptr) == 0);
        BOOST_TEST(get_object_corners(h, other, nullptr, 0) == 0u);
        BOOST_TEST(first_geometry(h, other) == 0);
    }
}

BOOST_AUTO_TEST_CASE(the_walls_of_the_sample_house_measure_as_the_measure_tab_shows) {
    Sample_World w(sample("xBimTeam-XbimEssentials/SampleHouse4.ifc"));
    std::vector<Ifc_Tree_Node*> walls = w.nodes_of(IfcWall);
    for (int type : {IfcWallStandardCase, IfcSlab, IfcDoor, IfcWindow})
        for (Ifc_Tree_Node* n : w.nodes_of(type))
            walls.push_back(n);
    BOOST_TEST_REQUIRE(walls.size() > 10u);
    plugin::PluginHolder* h = w.handle();
    int measured = 0;
    for (Ifc_Tree_Node* node : walls) {
        Ifc_Product* product = node->get_product();
        const std::uint64_t id = node->get_object_id();
        std::vector<Ifc_Product*> list{product}, not_closed;
        std::vector<double> values;
        bool any_not_closed = false;
        const double tab_volume =
            total_volume_of_measured_products(list, values, not_closed, any_not_closed, quantity_volume, 0);
        BOOST_TEST(get_volume(h, id) == tab_volume);
        if (tab_volume > 0) {
            BOOST_TEST(near(get_volume(h, id), signed_volume(product), 1e-3));
            ++measured;
        }
        AreaSelection areas;
        areas.toggle_product(product);
        BOOST_TEST(near(get_total_area(h, id), areas.total_area()), get_total_area(h, id) << " " << areas.total_area());
    }
    BOOST_TEST(measured > 5);
}

BOOST_AUTO_TEST_CASE(a_user_object_carries_the_triangles_and_colour_its_plugin_gave) {
    Sample_World w(sample("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc"));
    const Scoped_Offset offset({100, -200, 0.5});
    plugin::PluginHolder* h = w.handle(0);
    std::uint64_t id = 0;
    // Before the invalidate the id is no object yet.
    BOOST_TEST(make_box(w, h, id) == "1 0 1");
    BOOST_TEST(w.objects_changed == std::vector<bool>({false}), boost::test_tools::per_element());
    Ifc_Tree_Node* node = w.container->find_object(id);
    BOOST_TEST_REQUIRE(node != nullptr);
    BOOST_TEST(node->parent() == w.first_of(IfcWall));
    BOOST_TEST(node->entity->type_code == IfcFurniture);
    BOOST_TEST(UnicodeString(node->get_name()).to_utf8() == "box");
    BOOST_TEST(UnicodeString(node->get_global_id()).to_utf8().rfind("TS_", 0) == 0u);
    // Red, green and blue as the record has them; the edges half as bright.
    const OpenGL::Solid& solid = *node->get_product()->solids.at(0);
    BOOST_TEST((solid.colour == OpenGL::Color{10, 20, 30, 255}));
    BOOST_TEST((solid.second_colour == OpenGL::Color{5, 10, 15, 255}));
    const auto& drawn = w.view.drawable_products();
    BOOST_TEST((std::find(drawn.begin(), drawn.end(), node->get_product()) != drawn.end()));

    // Measured like a model object: 2 x 3 x 4.
    BOOST_TEST(near(get_volume(h, id), 24));
    BOOST_TEST(near(get_total_area(h, id), 52));
    double point[3], weight = 0;
    get_centroid(h, id, point, &weight);
    BOOST_TEST((near(point[0], 2) && near(point[1], 2.5) && near(point[2], 3) && near(weight, 52)));
    plugin::Object_Area_Record a{};
    BOOST_TEST(get_object_area(h, id, &a) == 1);
    BOOST_TEST((near(a.largest, 12) && near(a.second, 12) && near(a.next_to_last, 6) && near(a.smallest, 6)));
    BOOST_TEST(near(a.total, 52));

    // The walk: twelve triangles, the offset added, at most max written.
    BOOST_TEST_REQUIRE(first_geometry(h, id) == 1);
    BOOST_TEST(get_geometry(h, nullptr, 0) == 12);
    std::vector<plugin::Triangle_Record> t(12);
    BOOST_TEST(get_geometry(h, t.data(), 5) == 5);
    BOOST_TEST(t[5].points[0][0] == 0.0);
    // Every corner written is a corner of the box moved by the offset, every normal an axis.
    for (int i = 0; i < 5; ++i) {
        for (const double* p : t[static_cast<std::size_t>(i)].points) {
            const double x = p[0] - 100, y = p[1] + 200, z = p[2] - 0.5;
            BOOST_TEST(((x == 1 || x == 3) && (y == 1 || y == 4) && (z == 1 || z == 5)));
        }
        const double* n = t[static_cast<std::size_t>(i)].normal;
        BOOST_TEST(std::fabs(n[0]) + std::fabs(n[1]) + std::fabs(n[2]) == 1.0);
    }
    plugin::Bounds_Record b{};
    get_total_geometry_bounds(h, &b);
    BOOST_TEST((b.min[0] == 101 && b.max[2] == 5.5));
    plugin::Colour_Record c{}, e{};
    get_geometry_color(h, &c, &e);
    // No edges were ever made for this piece: the copying call finds none.
    std::vector<plugin::Edge_Segment_Record> segments(20);
    BOOST_TEST(get_geometry_edges(h, segments.data(), 20) == 0);
    BOOST_TEST(get_geometry_edges(h, nullptr, 0) == 12);
    BOOST_TEST(get_geometry_edges(h, segments.data(), 20) == 12);
    BOOST_TEST(next_geometry(h) == 0);
    BOOST_TEST(get_geometry(h, t.data(), 12) == 0);
    BOOST_TEST(next_geometry(h) == 0);

    // Corners from the edges: eight, each offset by exactly coordinate_offset.
    BOOST_TEST(get_object_edges(h, id, nullptr, 0) == 12u);
    BOOST_TEST(get_object_edges(h, id, segments.data(), 3) == 3u);
    BOOST_TEST_REQUIRE(get_object_corners(h, id, nullptr, 0) == 8u);
    std::vector<double> corners(3 * 8);
    BOOST_TEST(get_object_corners(h, id, corners.data(), 8) == 8u);
    BOOST_TEST(get_object_corners(h, id, corners.data(), 0) == 0u);
    for (int i = 0; i < 8; ++i) {
        const double x = corners[3 * i] - 100, y = corners[3 * i + 1] + 200, z = corners[3 * i + 2] - 0.5;
        BOOST_TEST(((x == 1 || x == 3) && (y == 1 || y == 4) && (z == 1 || z == 5)));
    }
}

BOOST_AUTO_TEST_CASE(only_the_maker_changes_a_user_object_and_it_goes_with_its_node) {
    Sample_World w(sample("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc"));
    plugin::PluginHolder* maker = w.handle(0);
    plugin::PluginHolder* other = w.handle(1);
    const std::vector<Ifc_Product*> drawn_before = w.view.drawable_products();
    const int children_before = w.first_of(IfcWall)->child_count();
    std::uint64_t id = 0;
    make_box(w, maker, id);
    BOOST_TEST(w.view.drawable_products().size() == drawn_before.size() + 1);
    const std::vector<plugin::Triangle_Record> box = box_triangles({0, 0, 0}, {1, 1, 1});
    const plugin::Edge_Segment_Record edges[] = {{{0, 0, 0}, {1, 0, 0}}, {{2, 2, 2}, {2, 2, 2}}};
    BOOST_TEST(delete_user_object(other, id) == 0);
    BOOST_TEST(add_geometry_user_object(other, id, box.data(), 12, nullptr) == 0);
    BOOST_TEST(set_geometry_edges_user_object(other, id, edges, 2) == 0);
    BOOST_TEST(delete_geometry_user_object(other, id) == 0);
    // A segment of one point adds nothing, and still the call succeeds.
    Ifc_Product* product = w.container->find_object(id)->get_product();
    BOOST_TEST(set_geometry_edges_user_object(maker, id, edges, 2) == 1);
    BOOST_TEST(product->solids.back()->edges.size() == 2u);
    BOOST_TEST(set_geometry_edges_user_object(maker, id, edges, 0) == 0);
    // Not below the project (no product), the pseudo-ids, or an unknown parent.
    const std::uint64_t project = static_cast<Ifc_Tree_Node*>(w.tree.first())->get_object_id();
    BOOST_TEST(w.container->find_object(project) != nullptr);
    BOOST_TEST(create_user_object(maker, project, nullptr, nullptr, nullptr) == 0u);
    BOOST_TEST(create_user_object(maker, w.container->get_all_objects_id(), nullptr, nullptr, nullptr) == 0u);
    BOOST_TEST(create_user_object(maker, 77, nullptr, nullptr, nullptr) == 0u);
    // Degenerate triangles: three points on a line, and one point thrice.
    plugin::Triangle_Record line{{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {}};
    plugin::Triangle_Record point{{{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}, {}};
    BOOST_TEST(check_triangle(maker, &line) == 0);
    BOOST_TEST(check_triangle(maker, &point) == 0);
    BOOST_TEST(check_triangle(maker, &box[0]) == 1);

    // The geometry goes first, then the object; its id leads nowhere at once.
    w.view.selection.select_node(w.container->find_object(id), true, true, true);
    BOOST_TEST(first_geometry(maker, id) == 1);
    BOOST_TEST(delete_geometry_user_object(maker, id) == 1);
    BOOST_TEST(get_geometry(maker, nullptr, 0) == 0); // the walk let go of the meshes
    BOOST_TEST(delete_geometry_user_object(maker, id) == 0);
    BOOST_TEST(w.view.selected_nodes.empty());
    BOOST_TEST(delete_user_object(maker, id) == 1);
    BOOST_TEST(w.container->find_object(id) == nullptr);
    BOOST_TEST(delete_user_object(maker, id) == 0);
    invalidate(maker);
    BOOST_TEST(w.objects_changed.back() == true);
    BOOST_TEST(w.first_of(IfcWall)->child_count() == children_before);
    BOOST_TEST(w.view.drawable_products() == drawn_before, boost::test_tools::per_element());
}

BOOST_AUTO_TEST_CASE(user_objects_and_walks_go_with_the_model) {
    Sample_World w(sample("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc"));
    plugin::PluginHolder* h = w.handle(0);
    std::uint64_t id = 0;
    make_box(w, h, id);
    BOOST_TEST(first_geometry(h, id) == 1);
    w.container->release_model_nodes(true);
    BOOST_TEST(get_geometry(h, nullptr, 0) == 0);
    BOOST_TEST(w.container->loaded()[0]->user_object_ids.empty());
    // Also while the plug-in is inside a call of its own when the model is cleared.
    make_box(w, h, id);
    w.container->loaded()[0]->in_call_count = 1;
    w.container->on_model_clear();
    w.container->loaded()[0]->in_call_count = 0;
    BOOST_TEST(w.container->loaded()[0]->user_object_ids.empty());
}

BOOST_AUTO_TEST_CASE(the_cutting_planes_set_are_those_the_view_clips_with) {
    Sample_World w(sample("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc"));
    const Scoped_Offset offset({10, 20, 30});
    plugin::PluginHolder* h = w.handle();
    std::vector<plugin::Cutting_Plane_Record> planes(27);
    for (std::size_t i = 0; i < planes.size(); ++i)
        planes[i] = {{0, 0, 1}, {10, 20, 30 + 0.1 * static_cast<double>(i)}};
    // One plane a letter, A to Z: a 27th is more than the view names, and the list is refused whole.
    set_cutting_planes(h, planes.data(), 27);
    const std::vector<CuttingPlane>& held = w.view.view_options.cutting_planes;
    BOOST_TEST(held.empty());
    set_cutting_planes(h, planes.data(), 26);
    BOOST_TEST_REQUIRE(held.size() == 26u);
    BOOST_TEST(held[0].name.to_utf8() == "A");
    BOOST_TEST(held[25].name.to_utf8() == "Z");
    BOOST_TEST(std::fabs(held[3].point.z - 0.3) < 1e-12);
    BOOST_TEST(w.ribbon_updates == 1);
    // The view clips with the first of them at z = 0 (view coordinates).
    const std::vector<Clip_Equation> clips = clip_plane_equations(w.view.view_options);
    BOOST_TEST_REQUIRE(!clips.empty());
    BOOST_TEST(std::fabs(clips[0][2] * 0.0 + clips[0][3]) < 1e-3);

    set_cutting_planes(h, planes.data(), 2);
    BOOST_TEST(get_cutting_planes(h, nullptr, 0) == 2u);
    plugin::Cutting_Plane_Record back[3]{};
    BOOST_TEST(get_cutting_planes(h, back, 1) == 1u);
    BOOST_TEST(get_cutting_planes(h, back, 3) == 2u);
    BOOST_TEST((back[1].normal[2] == 1 && back[1].point[0] == 10 && std::fabs(back[1].point[2] - 30.1) < 1e-12));
    set_cutting_planes(h, nullptr, 0);
    BOOST_TEST(w.view.view_options.cutting == 0);
    BOOST_TEST(get_cutting_planes(h, back, 3) == 0u);
    BOOST_TEST(w.view.plane_name_counter == 0u);
}

BOOST_AUTO_TEST_CASE(saving_reaches_the_window_only_for_the_two_modes_and_a_plugin_that_asked) {
    Sample_World w(sample("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc"));
    plugin::PluginHolder* h = w.handle();
    // Without the window's saving nothing is written.
    BOOST_TEST(save_file_as(h, u"/tmp/x.TSF", 0) == 0);
    BOOST_TEST(save_file(h) == 0);
    std::vector<std::string> asked;
    {
        plugin::Host_Options o = w.container->options();
        w.container->unload_all();
        w.container.reset(); // the program serves one container at a time
        o.save_model_as = [&](const UnicodeString& path, int mode) {
            asked.push_back(std::to_string(mode) + ' ' + path.to_utf8());
            return true;
        };
        o.save_current = [&] {
            asked.push_back("current");
            return true;
        };
        w.container = std::make_unique<plugin::PluginContainer>(nullptr, std::move(o));
        w.container->load_plugins();
        w.container->rebuild_index(false);
    }
    h = w.handle();
    BOOST_TEST(save_file_as(h, u"/m/a.TSF", 0) == 1);
    BOOST_TEST(save_file_as(h, u"/m/a.tss", 1) == 1);
    BOOST_TEST(save_file_as(h, u"/m/b.tss", 2) == 0);
    BOOST_TEST(save_file_as(h, nullptr, 1) == 0);
    BOOST_TEST(save_file_as(h, u"", 0) == 0);
    // Only a plug-in that asked for a project save has the project saved.
    BOOST_TEST(save_file(h) == 0);
    need_save_tsf(h, 1);
    BOOST_TEST(save_file(h) == 1);
    std::uint8_t from_thread = 0;
    on_worker([&] { from_thread = save_file_as(h, u"/m/c.tss", 1); });
    BOOST_TEST(from_thread == 1);
    BOOST_TEST(asked == std::vector<std::string>({"0 /m/a.TSF", "1 /m/a.tss", "current", "1 /m/c.tss"}),
               boost::test_tools::per_element());
}

// A mode past the two kinds of file answered 0 and nothing said why; the window's saving is
// not reached either way.
BOOST_DATA_TEST_CASE(a_save_of_a_mode_that_names_no_kind_of_file_is_refused_and_logged,
                     bdata::make({2, 3, 255}), mode) {
    Sample_World w(sample("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc"));
    int asked = 0;
    {
        plugin::Host_Options o = w.container->options();
        w.container->unload_all();
        w.container.reset();
        o.save_model_as = [&](const UnicodeString&, int) { return ++asked > 0; };
        w.container = std::make_unique<plugin::PluginContainer>(nullptr, std::move(o));
        w.container->load_plugins();
        w.container->rebuild_index(false);
    }
    BOOST_TEST(save_file_as(w.handle(), u"/m/b.tss", static_cast<std::uint8_t>(mode)) == 0);
    BOOST_TEST(asked == 0);
    UnicodeString actions;
    append_user_actions(actions);
    const std::string logged =
        "save_file_as (mode " + std::to_string(mode) + ", which names no kind of file)";
    BOOST_TEST(actions.to_utf8().find(logged) != std::string::npos, logged);
}

BOOST_AUTO_TEST_CASE(positions_answer_only_during_their_events_and_draw_ids_are_capped) {
    Sample_World w(sample("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc"));
    plugin::PluginHolder* h = w.handle();
    plugin::Picked_Point_Record picked{5, {1, 2, 3}};
    BOOST_TEST(get_clicked_pos(h, &picked) == 0);
    double normal[3] = {};
    BOOST_TEST(get_clicked_normal(h, normal) == 0);
    get_dropped_pos(h, &picked);
    get_hovered_pos(h, &picked);
    BOOST_TEST((picked.id == 5u && picked.point[0] == 1));
    Ifc_Tree_Node* wall = w.first_of(IfcWall);
    const std::uint64_t ids[] = {wall->get_object_id()};
    set_hover_objects(h, ids, 1);
    BOOST_TEST(w.view.hover_list.empty());
    // While the view's click on the wall is announced: its point from the box's lowest corner.
    OpenGL::Vector3d lo, hi;
    wall->get_product()->get_bounding_box(lo, hi);
    w.view.last_click_product = wall->get_product();
    w.view.last_click_point = lo + OpenGL::Vector3d{0.5, 0.27, 1};
    w.container->click_object = wall->get_product();
    plugin::record_click_point(*w.container, wall->get_product());
    BOOST_TEST(get_clicked_pos(h, &picked) == 1);
    BOOST_TEST((picked.id == wall->get_object_id() && near(picked.point[0], 0.5) && near(picked.point[1], 0.27)));
    BOOST_TEST(get_clicked_normal(h, normal) == 1);
    BOOST_TEST(std::fabs(std::fabs(normal[0]) + std::fabs(normal[1]) + std::fabs(normal[2]) - 1) < 1e-6);
    w.container->click_object = nullptr;
    BOOST_TEST(w.view.last_click_product == nullptr);
    // A hover: the plug-in adds the wall to what the view highlights.
    w.container->hover_object = wall->get_product();
    w.container->hover_told = true;
    set_hover_objects(h, ids, 1);
    BOOST_TEST(w.view.hover_list.size() == 1u);
    w.container->hover_told = false;
    w.container->hover_object = nullptr;
    set_drag_mode(h, 1);
    BOOST_TEST(w.view.view_options.drag_mode == 1);
    set_draw_object_id(h, 12345);
    BOOST_TEST(get_draw_object_id(h) < 10000u);
}

BOOST_AUTO_TEST_CASE(the_calls_from_a_plugin_thread_answer_as_on_the_gui_thread) {
    auto run = [](Sample_World& w) {
        std::uint64_t id = 0;
        std::ostringstream out;
        out << make_box(w, w.handle(), id);
        plugin::PluginHolder* h = w.handle();
        double point[3], weight;
        get_centroid(h, id, point, &weight);
        plugin::Object_Area_Record a{};
        get_object_area(h, id, &a);
        out << ' ' << get_volume(h, id) << ' ' << get_total_area(h, id) << ' ' << point[1] << ' ' << weight << ' '
            << a.largest << ' ' << int(first_geometry(h, id)) << ' ' << get_geometry(h, nullptr, 0) << ' '
            << get_object_edges(h, id, nullptr, 0) << ' ' << get_object_corners(h, id, nullptr, 0);
        const plugin::Cutting_Plane_Record plane{{1, 0, 0}, {0.5, 0, 0}};
        set_cutting_planes(h, &plane, 1);
        out << ' ' << get_cutting_planes(h, nullptr, 0);
        set_drag_mode(h, 0x80);
        out << ' ' << int(w.view.view_options.drag_mode) << ' ' << int(delete_user_object(h, id));
        return out.str();
    };
    std::string on_gui, on_thread;
    {
        Sample_World w(sample("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc"));
        on_gui = run(w);
    }
    {
        Sample_World w(sample("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc"));
        on_worker([&] { on_thread = run(w); });
        // The GUI-thread-only positions answer nothing elsewhere.
        plugin::Picked_Point_Record picked{};
        w.container->click_object = w.first_of(IfcWall)->get_product();
        std::uint8_t answered = 9;
        on_worker([&] { answered = get_clicked_pos(w.handle(), &picked); });
        w.container->click_object = nullptr;
        BOOST_TEST(answered == 0);
    }
    BOOST_TEST(on_gui == on_thread);
    BOOST_TEST(on_gui.rfind("1 0 1 24 52 2.5 52 12 1 12 12 8 1 1 1", 0) == 0u, on_gui);
}

BOOST_AUTO_TEST_CASE(a_plugin_on_the_framework_measures_walks_and_adds_geometry_from_either_thread) {
    Sample_World w(sample("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc"));
    auto* fn = reinterpret_cast<Selection_Watch_State_Fn>(
        library_symbol(w.container->loaded().front()->module, "selection_watch_state"));
    BOOST_TEST_REQUIRE(fn != nullptr);
    Selection_Watch_State& st = *fn();
    st.geometry_object = w.first_of(IfcWall)->get_object_id();
    BOOST_TEST_REQUIRE(w.container->send_plugin_message(u"test", u"a.so", u"geometry"));
    BOOST_TEST_REQUIRE(QTest::qWaitFor([&] { return st.geometry_done.load(); }, 10000));
    for (int i = 0; i < Selection_Watch_State::geometry_answers; ++i)
        BOOST_TEST(st.worker_geometry[i] == st.gui_geometry[i], "answer " << i);
    auto number = [&](int i) { return std::bit_cast<double>(st.gui_geometry[i]); };
    BOOST_TEST(near(number(0), 2.7, 1e-4));
    BOOST_TEST(near(number(1), 23.78, 1e-4));
    BOOST_TEST(st.gui_geometry[2] == 1u);
    BOOST_TEST(st.gui_geometry[3] == 12u);
    BOOST_TEST(st.gui_geometry[4] == 12u);
    BOOST_TEST(st.gui_geometry[5] == 8u);
    BOOST_TEST(near(number(6), 23.78, 1e-4));
    BOOST_TEST(near(number(7), 23.78, 1e-4));
    BOOST_TEST(number(8) == 1.0);
    BOOST_TEST(st.gui_geometry[9] == 1u);
    BOOST_TEST(st.gui_geometry[10] == 1u);
    BOOST_TEST(st.gui_geometry[11] == 1u);
    BOOST_TEST(w.view.view_options.cutting_planes.empty());
}

BOOST_AUTO_TEST_CASE(the_plane_areas_of_one_and_of_two_planes_leave_the_middle_entries_zero) {
    Sample_World w(sample("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc"));
    plugin::PluginHolder* h = w.handle();
    const std::uint64_t wall = w.first_of(IfcWall)->get_object_id();
    const plugin::Triangle_Record flat{{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {}};  // area 2 in z = 0
    const plugin::Triangle_Record upright{{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {}}; // area 0.5 in y = 0
    const plugin::Triangle_Record one[] = {flat}, two[] = {flat, upright};
    const std::uint64_t a = create_user_object(h, wall, nullptr, nullptr, nullptr);
    const std::uint64_t b = create_user_object(h, wall, nullptr, nullptr, nullptr);
    invalidate(h);
    BOOST_TEST_REQUIRE(add_geometry_user_object(h, a, one, 1, nullptr) == 1);
    BOOST_TEST_REQUIRE(add_geometry_user_object(h, b, two, 2, nullptr) == 1);
    plugin::Object_Area_Record r{};
    BOOST_TEST(get_object_area(h, a, &r) == 1);
    BOOST_TEST((r.largest == 2 && r.smallest == 2 && r.second == 0 && r.next_to_last == 0 && r.total == 2));
    BOOST_TEST(get_object_area(h, b, &r) == 1);
    BOOST_TEST((r.largest == 2 && r.smallest == 0.5 && r.second == 0 && r.next_to_last == 0 && r.total == 2.5));
    // An open mesh has no volume.
    BOOST_TEST(get_volume(h, b) == 0.0);
}

namespace {

// A call a plug-in makes with a count the host can tell is wrong, or outside the event it belongs
// to: it changes nothing, answers its error where it has an answer, and the author reads why.
struct Refused_Case {
    const char* name;
    // Makes the call; true when its answer (if any) is the error answer and nothing changed.
    bool (*call)(Sample_World& w, plugin::PluginHolder* h, std::uint64_t wall);
    const char* logged;
    // Whether the line names the plug-in (a call without a handle names the plug-in whose code runs).
    bool names_plugin = true;
};
std::ostream& operator<<(std::ostream& os, const Refused_Case& c) {
    return os << c.name;
}

// The plug-in's handle and the calls its on_hover makes, for the event cases below.
plugin::PluginHolder* hover_handle = nullptr;
std::uint64_t hover_ids[2] = {};
std::int32_t hover_count = 0;
plugin::Picked_Point_Record hover_picked{};
void hover_calls() {
    set_hover_objects(hover_handle, hover_ids, hover_count);
    get_hovered_pos(hover_handle, &hover_picked);
}

// The view's hover list after an on_hover over the wall in which the plug-in passed count ids.
std::size_t hovered_after(Sample_World& w, plugin::PluginHolder* h, std::uint64_t extra, std::int32_t count) {
    hover_handle = h;
    hover_ids[0] = hover_ids[1] = extra;
    hover_count = count;
    hover_picked = {};
    on_hover(h, hover_calls);
    w.view.hover_list.clear();
    w.container->notify_hover(w.first_of(IfcWall)->get_product(), {0.25, 0.5, 1});
    on_hover(h, nullptr);
    return w.view.hover_list.size();
}

std::uint64_t other_than_wall(Sample_World& w) {
    for (Smp_Node* n = w.tree.first(); n != nullptr; n = n->next())
        if (auto* node = static_cast<Ifc_Tree_Node*>(n);
            node->has_product() && node->entity->type_code != IfcWall)
            return node->get_object_id();
    return 0;
}

const Refused_Case refused_cases[] = {
    // Outside on_hover: the view's hover list was left as it was without a word.
    {"set_hover_objects outside on_hover",
     [](Sample_World& w, plugin::PluginHolder* h, std::uint64_t wall) {
         const std::uint64_t ids[] = {wall};
         set_hover_objects(h, ids, 1);
         return w.view.hover_list.empty();
     },
     "set_hover_objects (no hover is being told)"},
    {"set_hover_objects with a count past its array outside on_hover",
     [](Sample_World& w, plugin::PluginHolder* h, std::uint64_t wall) {
         const std::uint64_t ids[] = {wall};
         set_hover_objects(h, ids, INT32_MAX);
         return w.view.hover_list.empty();
     },
     "set_hover_objects count 2147483647"},
    {"set_hover_objects with a negative count outside on_hover",
     [](Sample_World& w, plugin::PluginHolder* h, std::uint64_t wall) {
         const std::uint64_t ids[] = {wall};
         set_hover_objects(h, ids, -1);
         return w.view.hover_list.empty();
     },
     "set_hover_objects count -1 (negative)"},
    {"set_hover_objects with a null array and a count",
     [](Sample_World& w, plugin::PluginHolder* h, std::uint64_t) {
         set_hover_objects(h, nullptr, 3);
         return w.view.hover_list.empty();
     },
     "set_hover_objects count 3"},
    // Inside on_hover, a count past the array and a negative one: the view's hover list is left alone.
    {"set_hover_objects with a count past its array in on_hover",
     [](Sample_World& w, plugin::PluginHolder* h, std::uint64_t) {
         return hovered_after(w, h, other_than_wall(w), INT32_MAX) == 0u;
     },
     "set_hover_objects count 2147483647"},
    {"set_hover_objects with a negative count in on_hover",
     [](Sample_World& w, plugin::PluginHolder* h, std::uint64_t) {
         return hovered_after(w, h, other_than_wall(w), -2) == 0u;
     },
     "set_hover_objects count -2 (negative)"},
    {"get_hovered_pos outside on_hover",
     [](Sample_World&, plugin::PluginHolder* h, std::uint64_t) {
         plugin::Picked_Point_Record picked{7, {1, 2, 3}};
         get_hovered_pos(h, &picked);
         return picked.id == 7u && picked.point[2] == 3;
     },
     "get_hovered_pos (no hover is being told)"},
    {"zoom_to_in_view with a width of 0",
     [](Sample_World& w, plugin::PluginHolder* h, std::uint64_t wall) {
         plugin::Camera_Pos before{}, after{};
         get_camera_pos(h, &before);
         zoom_to_in_view(h, wall, 0, 400);
         get_camera_pos(h, &after);
         (void)w;
         return std::memcmp(&before, &after, sizeof before) == 0;
     },
     "zoom_to_in_view count 0 (not a size in pixels)"},
    {"zoom_to_in_view with a negative height",
     [](Sample_World&, plugin::PluginHolder* h, std::uint64_t wall) {
         plugin::Camera_Pos before{}, after{};
         get_camera_pos(h, &before);
         zoom_to_in_view(h, wall, 400, -5);
         get_camera_pos(h, &after);
         return std::memcmp(&before, &after, sizeof before) == 0;
     },
     "zoom_to_in_view count -5 (not a size in pixels)"},
    {"load_ifc_from_buffer with a negative size",
     [](Sample_World&, plugin::PluginHolder* h, std::uint64_t) {
         static const char text[] = "ISO-10303-21;\n";
         return load_ifc_from_buffer(h, u"buffer.ifc", text, -14) == 0;
     },
     "load_ifc_from_buffer count -14 (negative): pass the number of bytes the buffer holds, 0 for none"},
    {"set_view_state with a negative size",
     [](Sample_World& w, plugin::PluginHolder* h, std::uint64_t) {
         std::vector<std::uint8_t> state(static_cast<std::size_t>(get_view_state(h, 0, nullptr, 0)));
         get_view_state(h, 0, state.data(), static_cast<std::int32_t>(state.size()));
         const bool was_visible = w.first_of(IfcWall)->is_visible();
         set_view_state(h, 0, state.data(), -1);
         return !state.empty() && w.first_of(IfcWall)->is_visible() == was_visible;
     },
     "set_view_state count -1 (negative): pass the number of bytes the buffer holds, 0 for none"},
    // Records the call cannot do without, null: nothing changed and nothing told.
    {"set_camera_pos with no record",
     [](Sample_World&, plugin::PluginHolder* h, std::uint64_t) {
         plugin::Camera_Pos before{}, after{};
         get_camera_pos(h, &before);
         set_camera_pos(h, nullptr);
         get_camera_pos(h, &after);
         return std::memcmp(&before, &after, sizeof before) == 0;
     },
     "set_camera_pos (no camera record)"},
    {"get_camera_pos with no record",
     [](Sample_World&, plugin::PluginHolder* h, std::uint64_t) {
         get_camera_pos(h, nullptr);
         return true;
     },
     "get_camera_pos (no camera record)"},
    {"set_direction_camera with no record",
     [](Sample_World&, plugin::PluginHolder* h, std::uint64_t) {
         set_direction_camera(h, nullptr);
         return true;
     },
     "set_direction_camera (no camera record)"},
    {"zoom_to_box with one corner",
     [](Sample_World&, plugin::PluginHolder* h, std::uint64_t wall) {
         const plugin::Zoom_Box_Corner corner{wall, {0, 0, 0}};
         zoom_to_box(h, &corner, nullptr);
         return true;
     },
     "zoom_to_box (no corner record)"},
    {"set_offset with no numbers",
     [](Sample_World&, plugin::PluginHolder* h, std::uint64_t wall) {
         set_offset(h, wall, nullptr);
         double now[3] = {9, 9, 9};
         return get_offset(h, wall, now) == 1 && now[0] == 0 && now[1] == 0 && now[2] == 0;
     },
     "set_offset (no offset)"},
    {"get_measure with no record",
     [](Sample_World&, plugin::PluginHolder* h, std::uint64_t) {
         get_measure(h, nullptr);
         return true;
     },
     "get_measure (no measurement record)"},
    {"get_plugin_status with no room",
     [](Sample_World&, plugin::PluginHolder* h, std::uint64_t) {
         get_plugin_status(h, u"b.so", nullptr);
         return true;
     },
     "get_plugin_status (no status record)"},
    {"add_or_change_object_property with no value",
     [](Sample_World&, plugin::PluginHolder* h, std::uint64_t wall) {
         const plugin::Property_Address address{wall, u"Notes", u"Checked"};
         add_or_change_object_property(h, &address, nullptr);
         return true;
     },
     "add_or_change_object_property (no address or value)"},
    {"add_color_to_transparency_list with no colour",
     [](Sample_World&, plugin::PluginHolder* h, std::uint64_t wall) {
         add_color_to_transparency_list(h, wall, nullptr);
         return true;
     },
     "add_color_to_transparency_list (no colour record)"},
    // Marks asked for outside on_draw: drawn into no frame, and an image answered 0, "drawn".
    {"draw_point outside on_draw",
     [](Sample_World&, plugin::PluginHolder* h, std::uint64_t wall) {
         const plugin::Draw_Point_Record point{wall, {0, 0, 1}, {255, 0, 0, 255}, 8, 1};
         draw_point(h, &point);
         return true;
     },
     "draw_point (outside on_draw)"},
    {"draw_sphere outside on_draw",
     [](Sample_World&, plugin::PluginHolder* h, std::uint64_t wall) {
         const plugin::Draw_Sphere_Record ball{wall, {0, 0, 1}, {0, 255, 0, 255}, 0.5f};
         draw_sphere(h, &ball);
         return true;
     },
     "draw_sphere (outside on_draw)"},
    {"draw_label outside on_draw",
     [](Sample_World&, plugin::PluginHolder* h, std::uint64_t wall) {
         plugin::Draw_Label_Record label{};
         label.id = wall;
         label.first = u"Note";
         draw_label(h, &label);
         return true;
     },
     "draw_label (outside on_draw)"},
    {"draw_image outside on_draw",
     [](Sample_World&, plugin::PluginHolder* h, std::uint64_t wall) {
         static const char bytes[] = "\x89PNG\r\n\x1a\n";
         const plugin::Draw_Image_Record image{bytes, 8, wall, {}, {0, -1, 0}, {0, 0, 1}, 1.0};
         return draw_image(h, &image) == plugin::image_not_drawn;
     },
     "draw_image (outside on_draw)"},
    {"draw_point with no record",
     [](Sample_World&, plugin::PluginHolder* h, std::uint64_t) {
         draw_point(h, nullptr);
         return true;
     },
     "draw_point (no point record)"},
    // Numbers of groups and tab sheets the plug-in was not given changed nothing without a word.
    {"show_group of a number not given",
     [](Sample_World&, plugin::PluginHolder* h, std::uint64_t) {
         show_group(h, 9999, 0);
         return true;
     },
     "show_group count 9999 (not a group of this plug-in)"},
    {"close_tab_sheet of a number not given",
     [](Sample_World&, plugin::PluginHolder* h, std::uint64_t) {
         close_tab_sheet(h, 77);
         return true;
     },
     "close_tab_sheet count 77 (not a tab sheet of this plug-in)"},
    {"show_tab_sheet of a number not given",
     [](Sample_World&, plugin::PluginHolder* h, std::uint64_t) {
         show_tab_sheet(h, -3, 1);
         return true;
     },
     "show_tab_sheet count -3 (not a tab sheet of this plug-in)"},
    {"ts_zip_add with no file",
     [](Sample_World&, plugin::PluginHolder*, std::uint64_t) {
         ts_zip_add(u"/nonexistent-folder/x.zip", nullptr);
         return true;
     },
     "ts_zip_add (no file)", false},
};

} // namespace

BOOST_DATA_TEST_CASE(calls_with_wrong_counts_or_outside_their_event_change_nothing_and_are_logged,
                     bdata::make(refused_cases), c) {
    Sample_World w(sample("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc"));
    plugin::PluginHolder* h = w.handle();
    UnicodeString earlier; // what the model's load and the plug-ins' start logged
    append_user_actions(earlier);
    BOOST_TEST(c.call(w, h, w.first_of(IfcWall)->get_object_id()));
    UnicodeString after;
    append_user_actions(after);
    const std::string log = after.to_utf8();
    BOOST_TEST(log.find(c.logged) != std::string::npos, log);
    if (c.names_plugin) BOOST_TEST(log.find("a.so") != std::string::npos, log);
}

BOOST_AUTO_TEST_CASE(inside_on_hover_the_objects_passed_are_shown_and_the_hovered_point_is_told) {
    Sample_World w(sample("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc"));
    plugin::PluginHolder* h = w.handle();
    const std::uint64_t other = other_than_wall(w);
    BOOST_TEST_REQUIRE(other != 0u);
    UnicodeString earlier;
    append_user_actions(earlier);
    BOOST_TEST(hovered_after(w, h, other, 1) == 2u);
    BOOST_TEST((hover_picked.id == w.first_of(IfcWall)->get_object_id() && hover_picked.point[0] == 0.25));
    // Over no object: nothing to show and nothing refused.
    hover_count = 1;
    on_hover(h, hover_calls);
    w.view.hover_list.clear();
    w.container->notify_hover(nullptr, {});
    on_hover(h, nullptr);
    BOOST_TEST(w.view.hover_list.empty());
    UnicodeString after;
    append_user_actions(after);
    BOOST_TEST(after.to_utf8().find("call refused") == std::string::npos, after.to_utf8());
}

BOOST_AUTO_TEST_SUITE_END()

namespace {

std::string text_of(const char16_t* text) {
    return text == nullptr ? std::string() : UnicodeString(text).to_utf8();
}

// What a plug-in reads of one object of the building of bench/unit_building_model.h.
struct Object_Answers {
    double bounds[6] = {};
    double volume = 0, area = 0;
    std::string quantities; // the wall quantities: name, value and unit text
};

std::map<std::string, Object_Answers> answers_of(Sample_World& w, double length_metres, double area_metres,
                                                 double volume_metres) {
    std::map<std::string, Object_Answers> out;
    plugin::PluginHolder* h = w.handle();
    for (const int type : {IfcWall, IfcFurniture})
        for (Ifc_Tree_Node* node : w.nodes_of(type)) {
            const std::uint64_t id = node->get_object_id();
            Object_Answers a;
            BOOST_TEST(get_bounds(h, id, a.bounds) == 1);
            a.volume = get_volume(h, id);
            a.area = get_total_area(h, id);
            plugin::Property_Set_Info sets[16]{};
            const std::int32_t count = get_property_sets(h, id, sets, 16);
            for (std::int32_t i = 0; i < std::min(count, 16); ++i) {
                if (text_of(sets[i].name) != "Qto_WallBaseQuantities") continue;
                const plugin::Property_Request request{id, sets[i].set_index};
                plugin::Property_Value_Info2 values[16]{};
                const std::int32_t n = get_properties2(h, &request, values, 16);
                for (std::int32_t k = 0; k < std::min(n, 16); ++k) {
                    const std::string unit = values[k].unit != nullptr ? values[k].unit : "";
                    // Back in SI units by the file's unit the text names, to compare across files.
                    const bool area = unit.find('2') != std::string::npos || unit.find("SQUARE") == 0;
                    const bool volume = unit.find('3') != std::string::npos || unit.find("CUBIC") == 0;
                    const double size = area ? area_metres : volume ? volume_metres : length_metres;
                    char line[160];
                    std::snprintf(line, sizeof line, "%s=%.6f;", text_of(values[k].info.name).c_str(),
                                  values[k].info.value.number * size);
                    a.quantities += line;
                }
            }
            out[text_of(node->get_name())] = a;
        }
    return out;
}

} // namespace

BOOST_AUTO_TEST_SUITE(unit_building_api)

// The building written in metres, millimetres and feet: the boxes, volumes and areas a plug-in
// reads are the same metres in all three, and the quantities come in the file's units with the
// names of those units (worked back to metres here by them).
BOOST_AUTO_TEST_CASE(a_plugin_reads_the_same_building_in_metres_from_every_unit) {
    const unit_building::Unit units[] = {unit_building::metre, unit_building::millimetre,
                                         unit_building::foot};
    std::map<std::string, Object_Answers> want;
    for (const unit_building::Unit& unit : units) {
        BOOST_TEST_CONTEXT(unit.name) {
            Program_Folder files;
            files.write("building.ifc", unit_building::building_text(unit));
            Sample_World w((files.path / "building.ifc").string());
            BOOST_TEST(get_unit_factor(w.handle()) == 1.0);
            const std::map<std::string, Object_Answers> got =
                answers_of(w, unit.metres, unit.square_metres, unit.cubic_metres);
            BOOST_TEST_REQUIRE(got.size() == 2u + unit_building::furniture_count);
            // The units the quantities name.
            plugin::PluginHolder* h = w.handle();
            Ifc_Tree_Node* wall = w.first_of(IfcWall);
            plugin::Property_Set_Info sets[16]{};
            const std::int32_t count = get_property_sets(h, wall->get_object_id(), sets, 16);
            std::string units_named;
            for (std::int32_t i = 0; i < std::min(count, 16); ++i)
                if (text_of(sets[i].name) == "Qto_WallBaseQuantities") {
                    const plugin::Property_Request request{wall->get_object_id(), sets[i].set_index};
                    plugin::Property_Value_Info2 values[16]{};
                    const std::int32_t n = get_properties2(h, &request, values, 16);
                    for (std::int32_t k = 0; k < std::min(n, 16); ++k)
                        units_named += std::string(values[k].unit != nullptr ? values[k].unit : "") + ";";
                }
            // As the file names them (plug-ins read the unit's own text, the panel shows "ft"), in
            // the order of the names: Height, Length, NetSideArea, NetVolume, Width.
            const std::string l = unit.metres == 0.3048 ? "FOOT" : unit.length;
            const std::string a = unit.metres == 0.3048 ? "SQUARE FOOT" : unit.area;
            const std::string v = unit.metres == 0.3048 ? "CUBIC FOOT" : unit.volume;
            BOOST_TEST(units_named == l + ";" + l + ";" + a + ";" + v + ";" + l + ";");
            if (want.empty()) {
                want = got;
                continue;
            }
            for (const auto& [name, w_answer] : want) {
                BOOST_TEST_CONTEXT(name) {
                    const Object_Answers& g = got.at(name);
                    for (int i = 0; i < 6; ++i)
                        BOOST_TEST(std::fabs(g.bounds[i] - w_answer.bounds[i]) <= 1e-6,
                                   i << ": " << g.bounds[i] << " against " << w_answer.bounds[i]);
                    BOOST_TEST(near(g.volume, w_answer.volume, 1e-6),
                               g.volume << " against " << w_answer.volume);
                    BOOST_TEST(near(g.area, w_answer.area, 1e-6), g.area << " against " << w_answer.area);
                    BOOST_TEST(g.quantities == w_answer.quantities);
                }
            }
        }
    }
}

BOOST_AUTO_TEST_SUITE_END()
