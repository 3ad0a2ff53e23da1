// Loading infrastructure models end to end: alignments nested with their layouts and
// referents, objects placed along them, alignment lines, documents and approvals tied
// to objects, material property sets and the map offset.
#include "trees_test_support.h"
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"

#include "core/ui_services.h"
#include "geometry/solid.h"
#include "model/geometry/ifc_actors_documents.h"
#include "model/geometry/ifc_alignment_layouts.h"
#include "model/geometry/ifc_alignment_segments.h"
#include "model/geometry/ifc_alignments.h"
#include "model/geometry/ifc_linear_placement.h"
#include "model/product/ifc_materials.h"
#include "model/geometry/ifc_materials_ifc4.h"
#include "model/core/ifc_placements.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_tree_node.h"
#include "platform/unicode_string.h"
#include "step/ifc_file.h"

#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using trees_test::read_text;
using trees_test::sample;

namespace {

// Holds one model loaded through the real loader. The members are built in the order declared:
// scope needs ui to exist, and both are destroyed after the tree and the file, so the recording
// services last as long as the model does.
struct Loaded_Model {
    Loaded_Model() : scope(ui) {}
    int load_path(const std::string& path, const Model_Load_Options& options = {}) {
        file.path = UnicodeString::from_utf8(path);
        return load_model(tree, file, options);
    }
    // Loads from memory: the bytes are handed over with their size, and the path only gives the
    // model a name.
    int load_text(const std::string& text) {
        file.path = u"memory.ifc";
        return load_model(tree, file, Model_Load_Options{}, nullptr, text.data(), text.size());
    }
    // Gathers the entities of type T or derived from it, by rising index. An empty slot gives a
    // null cast and is passed over, so the result holds no null.
    template <typename T> std::vector<T*> all() const {
        std::vector<T*> found;
        for (uint32_t id = 0; id < tree.entities.count(); ++id)
            if (T* t = dynamic_cast<T*>(tree.entities.at(static_cast<int32_t>(id)))) found.push_back(t);
        return found;
    }
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    Ifc_Tree tree;
    Ifc_File file;
};

// A null name becomes an empty string, so entities without a name can be compared and printed like
// the others.
std::string narrow(const char16_t* text) {
    return text == nullptr ? std::string() : UnicodeString(text).to_utf8();
}

// The point where the placement puts its own local origin, with everything it is placed relative
// to as get_matrix works it out.
OpenGL::Vector3d origin_of(Ifc_Object_Placement& placement) {
    OpenGL::Matrix m;
    placement.get_matrix(m);
    return m.transformed_point(OpenGL::Vector3d(0, 0, 0));
}

// Sums the straight pieces between successive points. Starting at 1 makes an empty line or a
// single point come to 0.
double length_of(const std::vector<OpenGL::Vector3d>& line) {
    double total = 0;
    for (std::size_t i = 1; i < line.size(); ++i) {
        const OpenGL::Vector3d d = line[i] - line[i - 1];
        total += std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    }
    return total;
}

// Where an object at distance d with lateral and vertical offsets should stand, from
// the alignment's own layouts: the horizontal point, moved left of the direction of
// travel, at the vertical layout's height, under the alignment's placement.
OpenGL::Vector3d expected_position(Ifc_Alignment& alignment, double d, double lateral, double vertical) {
    OpenGL::Vector3d p(0, 0, 0), before(0, 0, 0), after(0, 0, 0);
    alignment.horizontal->point_at_distance(d, p);
    alignment.horizontal->point_at_distance(d - 0.1, before);
    alignment.horizontal->point_at_distance(d + 0.1, after);
    // The direction of travel is taken from two points 0.2 apart around d, so it needs no tangent
    // from the layout and works alike on lines, arcs and spirals.
    OpenGL::Vector3d t = after - before;
    t.normalize();
    // The vertical layout of the sample ends some micrometres before the last
    // placement: the height there is the one at the end.
    OpenGL::Vector3d q = p;
    // As q starts as a copy of p, an alignment without a vertical layout keeps the height of the
    // horizontal point.
    if (alignment.vertical != nullptr && !alignment.vertical->height_at(d, q))
        alignment.vertical->height_at(d - 1e-4, q);
    // (-t.y, t.x) is the direction of travel turned a quarter to the left: travelling along +x, t
    // is (1, 0) and a lateral offset of 2 adds 2 to y. The vertical offset goes straight onto the
    // height, not across the slope.
    const OpenGL::Vector3d local(p.x - lateral * t.y, p.y + lateral * t.x, q.z + vertical);
    // The layouts are in the alignment's own coordinates, while the placements tested give world
    // positions, so the point is carried over last.
    OpenGL::Matrix m;
    alignment.ObjectPlacement->get_matrix(m);
    return m.transformed_point(local);
}

// The small building with a document for the wall (and a property set, which is no
// object), a related document, an approval of the slab, two material property sets
// and a map conversion.
std::string building_with_documents() {
    // The added records point at ids of this sample, such as #70 for the wall, #89 for the slab
    // and #110 for the concrete, and take ids from #140 to #161. Renumbering the sample means
    // changing them here too.
    std::string text = read_text(std::string(TESSALINE_SOURCE_DIR) + "/samples/small_building.ifc");
    const std::string extra =
        "#140=IFCPROPERTYSINGLEVALUE('CompressiveStrength',$,IFCPRESSUREMEASURE(30.),$);\n"
        "#141=IFCMATERIALPROPERTIES('Pset_MaterialConcrete',$,(#140),#110);\n"
        "#142=IFCPROPERTYSINGLEVALUE('Porosity',$,IFCREAL(0.1),$);\n"
        "#143=IFCMATERIALPROPERTIES($,$,(#142),#110);\n"
        "#150=IFCDOCUMENTINFORMATION('D-1','Plan',$,$,$,$,$,$,$,$,$,$,$,$,$,$,$);\n"
        "#151=IFCRELASSOCIATESDOCUMENT('2Xj8ZrZ0nB8fKq2b8d0050',#5,$,$,(#70,#102),#150);\n"
        "#152=IFCAPPROVAL('AP-1','Checked',$,$,$,$,$,$,$);\n"
        "#153=IFCRELASSOCIATESAPPROVAL('2Xj8ZrZ0nB8fKq2b8d0051',#5,$,$,(#89),#152);\n"
        "#154=IFCDOCUMENTINFORMATION('D-2','Detail',$,$,$,$,$,$,$,$,$,$,$,$,$,$,$);\n"
        "#155=IFCDOCUMENTINFORMATIONRELATIONSHIP($,$,#150,(#154),$);\n"
        "#160=IFCPROJECTEDCRS('EPSG:2180',$,$,$,$,$,$);\n"
        "#161=IFCMAPCONVERSION(#24,#160,1000.,2000.,100.,1.,0.,1.);\n";
    // A STEP file closes its header with ENDSEC as well, so the last one is searched for: the
    // records have to land at the end of the data section.
    text.insert(text.rfind("ENDSEC;"), extra);
    return text;
}

// Gives the first entity of that name, or null without one, so callers must test the result before
// using it.
template <typename T> T* named(const std::vector<T*>& list, const char* name) {
    for (T* item : list)
        if (narrow(item->get_name()) == name) return item;
    return nullptr;
}

} // namespace

BOOST_AUTO_TEST_SUITE(infrastructure_loading)

// All 25 linearly placed objects (2 signals, 23 referents) of the IFC4X3 sample stand
// where the alignment's layouts put their distances and offsets: the placement walks
// the gradient curve, the check walks the semantic layouts.
BOOST_AUTO_TEST_CASE(signal_sample_places_every_object_at_its_distance_along_the_alignment) {
    // The relations dump is written to a folder of its own under the system's temporary folder,
    // which is removed once the dump has been read.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "tessaline_infrastructure_loading_test";
    std::filesystem::create_directories(folder);
    Model_Load_Options options;
    options.dump_folder = UnicodeString::from_utf8(folder.string());
    Loaded_Model model;
    BOOST_REQUIRE_EQUAL(
        model.load_path(sample("buildingSMART-IFC4.3.x-sample-models/linear-placement-of-signal.ifc"),
                        options),
        0);
    // Every nesting is in the relations dump, with all its nested objects.
    std::ifstream dump(folder / "linear-placement-of-signal.rel");
    int nests = 0, nested = 0;
    for (std::string line; std::getline(dump, line);)
        if (line.rfind("IfcRelNests;", 0) == 0) {
            ++nests;
            // The nested objects are one fewer than the semicolons of the line: 11 semicolons
            // stand for 10 objects.
            nested += static_cast<int>(std::count(line.begin(), line.end(), ';')) - 1;
        }
    // Windows does not delete a file that is still open, so the stream is closed before the folder
    // is removed.
    dump.close();
    std::filesystem::remove_all(folder);
    BOOST_TEST(nests == 5);
    // The terms are kept apart to show the five nestings; 10, 6, 10 and 23 come back below as the
    // counts of horizontal, vertical and cant segments and of referents.
    BOOST_TEST(nested == 10 + 6 + 10 + 3 + 23);
    const std::vector<Ifc_Alignment*> alignments = model.all<Ifc_Alignment>();
    BOOST_REQUIRE_EQUAL(alignments.size(), 1u);
    Ifc_Alignment& alignment = *alignments.front();
    BOOST_REQUIRE(alignment.horizontal != nullptr);
    BOOST_REQUIRE(alignment.vertical != nullptr);
    BOOST_TEST(alignment.horizontal->segments.count() == 10u);
    BOOST_TEST(alignment.vertical->segments.count() == 6u);
    BOOST_TEST(alignment.referents.count() == 23u);
    const std::vector<Ifc_Alignment_Cant*> cants = model.all<Ifc_Alignment_Cant>();
    BOOST_REQUIRE_EQUAL(cants.size(), 1u);
    BOOST_TEST(cants.front()->segments.count() == 10u);
    // The layout lines reached the layout products on the loading thread.
    BOOST_TEST(alignment.horizontal->solids.size() == 1u);
    BOOST_TEST(alignment.vertical->solids.size() == 1u);
    BOOST_TEST(alignment.pending_layout_lines.horizontal == nullptr);
    int placed = 0;
    for (Ifc_Product* product : model.all<Ifc_Product>()) {
        // Products without a placement, or with one of another kind, give null here and are
        // skipped. The count after the loop keeps the test from passing when too many are skipped.
        auto* placement = dynamic_cast<Ifc_Linear_Placement_4x3*>(product->ObjectPlacement);
        if (placement == nullptr) continue;
        auto* linear = dynamic_cast<Ifc_Axis2_Placement_Linear*>(placement->relative_placement);
        BOOST_REQUIRE(linear != nullptr);
        auto* point = dynamic_cast<Ifc_Point_By_Distance_Expression*>(linear->location);
        BOOST_REQUIRE(point != nullptr);
        BOOST_TEST(product->tree_node != nullptr, narrow(product->get_name()) << " is in the tree");
        const OpenGL::Vector3d at = origin_of(*placement);
        // The distance and offsets are read from the file's own placement, but the position is
        // worked out from the layouts, so an error in the curve the placement walks shows up as a
        // difference.
        const OpenGL::Vector3d want =
            expected_position(alignment, point->distance_along.value, point->offset_lateral.value,
                              point->offset_vertical.value);
        // Plan position and height are checked apart, each within 0.05, so a failure tells which
        // of the two layouts disagrees.
        const double off = std::hypot(at.x - want.x, at.y - want.y);
        BOOST_TEST(off < 0.05, narrow(product->get_name())
                                   << " at " << point->distance_along.value << " is " << off
                                   << " from its place (" << at.x << ", " << at.y << ") for (" << want.x
                                   << ", " << want.y << ")");
        BOOST_TEST(std::fabs(at.z - want.z) < 0.05, narrow(product->get_name()) << " height " << at.z);
        ++placed;
    }
    // Guards the loop above: a signal or referent whose placement was not read as a linear one
    // would otherwise go unnoticed.
    BOOST_TEST(placed == 25);
}

// The six IFC4X1 alignments are in the tree and draw their station lines, as long as
// their horizontal layouts (arcs and spirals are drawn by chords: within 1 %).
BOOST_AUTO_TEST_CASE(ifc4x1_sample_gives_six_alignments_with_lines_as_long_as_their_layouts) {
    Loaded_Model model;
    BOOST_REQUIRE_EQUAL(model.load_path(sample("xBimTeam-XbimEssentials/horizontal-alignment.ifc")), 0);
    const std::vector<Ifc_Alignment*> alignments = model.all<Ifc_Alignment>();
    BOOST_REQUIRE_EQUAL(alignments.size(), 6u);
    // The project is the entity of the first node in the tree; its length scale is needed to
    // compare drawn lines with lengths in the file.
    const auto* project =
        dynamic_cast<const Ifc_Project*>(static_cast<Ifc_Tree_Node*>(model.tree.first())->entity);
    BOOST_REQUIRE(project != nullptr);
    for (Ifc_Alignment* alignment : alignments) {
        BOOST_TEST(alignment->tree_node != nullptr);
        auto* curve = dynamic_cast<Ifc_Alignment_Curve*>(alignment->Axis);
        BOOST_REQUIRE(curve != nullptr);
        BOOST_REQUIRE(!alignment->solids.empty());
        // The length the file itself states, summed over the segments that have a curve, in the
        // file's unit.
        double layout = 0;
        for (const Ifc_Alignment2D_Horizontal_Segment* segment : curve->horizontal->segments)
            if (segment != nullptr && segment->curve_geometry != nullptr)
                layout += segment->curve_geometry->segment_length;
        // Drawn points are already scaled, so their length is divided by the scale to bring it
        // back to the file's unit. The points are measured as one unbroken line, in the order they
        // are stored.
        const double drawn = length_of(alignment->solids.front()->edges.points()) / project->length_scale;
        BOOST_TEST(layout > 0);
        // A chord is never longer than its arc, so the drawn line may exceed the layout only by
        // rounding.
        BOOST_TEST(drawn <= layout + 1e-6);
        // The lower bound also catches a line that leaves out a segment longer than a hundredth of
        // the whole.
        BOOST_TEST(drawn > 0.99 * layout, narrow(alignment->get_name())
                                              << " drawn " << drawn << " of " << layout);
    }
}

BOOST_AUTO_TEST_CASE(documents_approvals_material_properties_and_map_offset_are_applied) {
    Loaded_Model model;
    BOOST_REQUIRE_EQUAL(model.load_text(building_with_documents()), 0);
    Ifc_Product* wall = named(model.all<Ifc_Product>(), "Wall A");
    Ifc_Product* slab = named(model.all<Ifc_Product>(), "Floor slab");
    Ifc_Document_Information* plan = named(model.all<Ifc_Document_Information>(), "Plan");
    Ifc_Approval* approval = named(model.all<Ifc_Approval>(), "Checked");
    BOOST_REQUIRE(wall != nullptr);
    BOOST_REQUIRE(slab != nullptr);
    BOOST_REQUIRE(plan != nullptr);
    BOOST_REQUIRE(approval != nullptr);
    // The relation lists two ids, #70 and #102, but only the wall is counted.
    BOOST_REQUIRE_EQUAL(plan->associated_objects.count(), 1u);
    BOOST_TEST(plan->associated_objects[0] == wall);
    // The link is kept in both directions: the document knows its objects, and the wall knows its
    // document.
    BOOST_REQUIRE(wall->related_objects != nullptr);
    BOOST_TEST((*wall->related_objects)[0] == plan);
    // The second document hangs on the first through the relationship record #155, not through an
    // object.
    BOOST_REQUIRE_EQUAL(plan->related_documents.count(), 1u);
    BOOST_TEST(narrow(plan->related_documents[0]->get_name()) == "Detail");
    BOOST_REQUIRE_EQUAL(approval->associated_objects.count(), 1u);
    BOOST_TEST(approval->associated_objects[0] == slab);
    // The spatial tree shows each associated document or approval under its object.
    const auto child_with = [](const Ifc_Tree_Node* parent, const Ifc_Node* entity) {
        // Counts the direct children only, and counts them all instead of stopping at the first,
        // so that a document shown twice under one object fails the test.
        int found = 0;
        for (const Smp_Node* n = parent->first_child(); n != nullptr; n = n->next_sibling())
            if (static_cast<const Ifc_Tree_Node*>(n)->entity == entity) ++found;
        return found;
    };
    BOOST_REQUIRE(wall->tree_node != nullptr);
    BOOST_REQUIRE(slab->tree_node != nullptr);
    BOOST_TEST(child_with(wall->tree_node, plan) == 1);
    BOOST_TEST(child_with(slab->tree_node, approval) == 1);
    // The document belongs to the wall alone and must not turn up under the slab.
    BOOST_TEST(child_with(slab->tree_node, plan) == 0);

    Ifc_Material* concrete = named(model.all<Ifc_Material>(), "Concrete");
    BOOST_REQUIRE(concrete != nullptr);
    // A material has a tree node of its own, and its property sets are the children of that node.
    const Ifc_Tree_Node* node = concrete->get_tree_node();
    BOOST_REQUIRE(node != nullptr);
    std::vector<std::string> sets;
    for (const Smp_Node* n = node->first_child(); n != nullptr; n = n->next_sibling()) {
        const auto* set = static_cast<const Ifc_Tree_Node*>(n);
        sets.push_back(narrow(set->entity == nullptr ? nullptr : set->entity->get_name()));
        // Each of the two sets was given one property, so one child shows that neither took the
        // other's.
        BOOST_TEST(set->child_count() == 1);
    }
    // Both sets name the same material, #110, and the one without a name must not be dropped or
    // merged.
    BOOST_REQUIRE_EQUAL(sets.size(), 2u);
    // The property filling after loading sorts the sets by name: the unnamed set's "<...>" first.
    BOOST_TEST(sets[0].front() == '<');
    // Only the angle brackets are tested, not the words between them. The set comes first because
    // '<' sorts before the 'P' of the other name.
    BOOST_TEST(sets[0].back() == '>');
    BOOST_TEST(sets[1] == "Pset_MaterialConcrete");

    // Exact comparison works here: these whole numbers from #161 have exact double values, and the
    // record gives a scale of 1.
    BOOST_TEST(map_offset.x == 1000.0);
    BOOST_TEST(map_offset.y == 2000.0);
    BOOST_TEST(map_offset.z == 100.0);
    // The offset is shared by all loads, not held by a model. Loading a file without a map
    // conversion after one that has it must set the offset back to zero, so this second load has
    // to follow the checks above.
    Loaded_Model plain;
    BOOST_REQUIRE_EQUAL(plain.load_path(std::string(TESSALINE_SOURCE_DIR) + "/samples/small_building.ifc"),
                        0);
    BOOST_TEST(map_offset.x == 0.0);
    BOOST_TEST(map_offset.y == 0.0);
    BOOST_TEST(map_offset.z == 0.0);
}

BOOST_AUTO_TEST_SUITE_END()
