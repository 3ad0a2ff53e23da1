// The threaded geometry build: the mesh boxes of products that place shared meshes in files of
// every length unit, the booleans' test offset of the item pass, and the build's texts and stop
// in the load's wait window, and its number of workers.
#include "trees/geometry_build.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"
#include "trees_test_support.h"

#include "core/ui_services.h"
#include "geometry/face.h"
#include "geometry/solid.h"
#include "geometry/solid_building.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_tree_node.h"
#include "step/ifc_file.h"
#include "step/ifc_progress_bar.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace bdata = boost::unit_test::data;
using namespace trees_test;

namespace {

const char* const millimetre_sample =
    "buildingSMART-IFC4.3.x-sample-models/mapped-shape-with-multiple-items.ifc";
const char* const metre_sample = "buildingSMART-IFC4.3.x-sample-models/linear-placement-of-signal.ifc";
const char* const millimetre_unit = "#311= IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);";

// The millimetre sample with its length unit made the foot: the same numbers, 304.8 times larger.
std::string sample_in_feet() {
    std::string text = read_text(sample(millimetre_sample));
    const std::size_t at = text.find(millimetre_unit);
    if (at == std::string::npos) return {};
    text.replace(at, std::string(millimetre_unit).size(),
                 "#311= IFCCONVERSIONBASEDUNIT(#20001,.LENGTHUNIT.,'FOOT',#20002);\n"
                 "#20001= IFCDIMENSIONALEXPONENTS(1,0,0,0,0,0,0);\n"
                 "#20002= IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(0.3048),#20003);\n"
                 "#20003= IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);");
    return text;
}

// The box of the triangles the product draws: its own meshes, and the shared meshes its mapped
// items place, each under its matrix.
OpenGL::BoundingBox placed_triangles_box(Ifc_Product& product) {
    OpenGL::BoundingBox box;
    auto include = [&](const OpenGL::Solid& mesh, const OpenGL::Matrix* matrix) {
        for (const OpenGL::Face* f = mesh.first_face; f != nullptr; f = f->next)
            for (const OpenGL::Vector3d& p : {f->p0, f->p1, f->p2})
                box.include(matrix != nullptr ? matrix->transformed_point(p) : p);
    };
    for (const auto& solid : product.solids)
        include(*solid, nullptr);
    std::vector<Mapped_Mesh> meshes;
    product.collect_mapped_meshes(meshes);
    for (const Mapped_Mesh& mapped : meshes)
        include(*mapped.mesh, &mapped.matrix);
    return box;
}

bool places_shared_meshes(Ifc_Product& product) {
    std::vector<Mapped_Mesh> meshes;
    product.collect_mapped_meshes(meshes);
    return !meshes.empty();
}

// Checks every product of the tree that places shared meshes; returns how many there were.
int check_boxes_against_triangles(Ifc_Tree& tree) {
    int checked = 0;
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next()) {
        Ifc_Product* product = static_cast<Ifc_Tree_Node*>(n)->get_product();
        if (product == nullptr || product->tree_node != n || !places_shared_meshes(*product)) continue;
        const OpenGL::BoundingBox expected = placed_triangles_box(*product);
        BOOST_TEST_REQUIRE(!expected.is_empty());
        const OpenGL::Vector3d extent = expected.max - expected.min;
        const double tolerance = 1e-6 * std::max({extent.x, extent.y, extent.z, 1e-9});
        const OpenGL::Vector3d min = product->mesh_min, max = product->mesh_max;
        const auto near = [&](const OpenGL::Vector3d& a, const OpenGL::Vector3d& b) {
            return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
                   std::fabs(a.z - b.z) <= tolerance;
        };
        BOOST_TEST(near(min, expected.min), "#" << product->tree_node->get_step_number() << " min");
        BOOST_TEST(near(max, expected.max), "#" << product->tree_node->get_step_number() << " max");
        ++checked;
    }
    return checked;
}

double length_scale_of(Ifc_Tree& tree) {
    auto* root = static_cast<Ifc_Tree_Node*>(tree.first());
    auto* project = root == nullptr ? nullptr : dynamic_cast<Ifc_Project*>(root->entity);
    return project == nullptr ? 0 : project->length_scale;
}

struct Unit_Row {
    const char* name;
    std::string (*text)();
    double scale;
};

std::ostream& operator<<(std::ostream& out, const Unit_Row& row) {
    return out << row.name;
}

const Unit_Row unit_rows[] = {
    {"millimetre", [] { return read_text(sample(millimetre_sample)); }, 0.001},
    {"foot", sample_in_feet, 0.3048},
    {"metre", [] { return read_text(sample(metre_sample)); }, 1.0},
};

// Products whose booleans share their operands: one block (a 1 m cube in millimetres), one half
// space that keeps what lies below z = 500 and one bounded half space that takes the column over
// a 500 mm square above it, and a shared nested difference of the block and a smaller block that
// takes a column of 500 x 500 x 200 mm from its foot. Each product's own result
// is built on some worker; the shared operands are changed as they are used (built, turned
// outward, the bounded prism sized to the result), so a build that let two workers use them at
// once gives meshes of other sizes or none.
struct Shared_Operand_Kind {
    const char* name;
    const char* result; // the product's item: "%d" is its own number
    double volume;      // in cubic metres, the model's units after the build
};

const Shared_Operand_Kind shared_operand_kinds[] = {
    {"clipped by the half space", "IFCBOOLEANCLIPPINGRESULT(.DIFFERENCE.,#1001,#1005)", 0.5},
    {"clipped by the bounded half space", "IFCBOOLEANCLIPPINGRESULT(.DIFFERENCE.,#1001,#1015)", 0.875},
    {"the nested difference minus the half space", "IFCBOOLEANRESULT(.DIFFERENCE.,#1020,#1005)", 0.45},
};
constexpr int products_per_kind = 8;

std::string shared_operands_model() {
    std::string extra =
        "#1000=IFCRECTANGLEPROFILEDEF(.AREA.,$,#62,1000.,1000.);\n"
        "#1001=IFCEXTRUDEDAREASOLID(#1000,#23,#21,1000.);\n"
        "#1002=IFCCARTESIANPOINT((0.,0.,500.));\n#1003=IFCAXIS2PLACEMENT3D(#1002,#21,$);\n"
        "#1004=IFCPLANE(#1003);\n#1005=IFCHALFSPACESOLID(#1004,.F.);\n"
        "#1010=IFCCARTESIANPOINT((-250.,-250.));\n#1011=IFCCARTESIANPOINT((250.,-250.));\n"
        "#1012=IFCCARTESIANPOINT((250.,250.));\n#1013=IFCCARTESIANPOINT((-250.,250.));\n"
        "#1014=IFCPOLYLINE((#1010,#1011,#1012,#1013,#1010));\n"
        "#1015=IFCPOLYGONALBOUNDEDHALFSPACE(#1004,.F.,#23,#1014);\n"
        "#1030=IFCRECTANGLEPROFILEDEF(.AREA.,$,#62,500.,500.);\n#1031=IFCCARTESIANPOINT((0.,0.,-100.));\n"
        "#1032=IFCAXIS2PLACEMENT3D(#1031,$,$);\n#1033=IFCEXTRUDEDAREASOLID(#1030,#1032,#21,300.);\n"
        "#1020=IFCBOOLEANRESULT(.DIFFERENCE.,#1001,#1033);\n";
    std::string contained;
    char line[400];
    for (int k = 0; k < products_per_kind * 3; ++k) {
        const int n = 2000 + 10 * k;
        std::snprintf(line, sizeof line,
                      "#%d=%s;\n#%d=IFCSHAPEREPRESENTATION(#25,'Body','Clipping',(#%d));\n"
                      "#%d=IFCPRODUCTDEFINITIONSHAPE($,$,(#%d));\n#%d=IFCCARTESIANPOINT((%d.,10000.,0.));\n"
                      "#%d=IFCAXIS2PLACEMENT3D(#%d,$,$);\n#%d=IFCLOCALPLACEMENT(#44,#%d);\n"
                      "#%d=IFCBUILDINGELEMENTPROXY('2Xj8ZrZ0nB8fKq2b8e%04d',#5,'Part %d',$,$,#%d,#%d,$,$);\n",
                      n, shared_operand_kinds[k % 3].result, n + 1, n, n + 2, n + 1, n + 3, 2000 * k, n + 4,
                      n + 3, n + 5, n + 4, n + 6, k, k, n + 5, n + 2);
        extra += line;
        contained += (k == 0 ? "#" : ",#") + std::to_string(n + 6);
    }
    extra += "#3000=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8e9999',#5,$,$,(" + contained + "),#45);\n";
    return small_building_with(extra);
}

// A load without a file record, as the benchmark and the tests make it.
struct Plain_Load {
    explicit Plain_Load(const std::string& text) : scope(ui) {
        file.path = u"model.ifc";
        result = load_model(tree, file, {}, nullptr, text.data(), text.size());
    }
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    Ifc_Tree tree;
    Ifc_File file;
    int result = 0;
};

// The mesh box of each product by GlobalId.
std::map<std::string, OpenGL::BoundingBox> boxes_by_global_id(Ifc_Tree& tree) {
    std::map<std::string, OpenGL::BoundingBox> out;
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next()) {
        Ifc_Product* product = static_cast<Ifc_Tree_Node*>(n)->get_product();
        if (product == nullptr || product->tree_node != n || !places_shared_meshes(*product)) continue;
        OpenGL::BoundingBox box;
        box.min = product->mesh_min;
        box.max = product->mesh_max;
        out[UnicodeString(product->GlobalId).to_utf8()] = box;
    }
    return out;
}

// A wait window that answers "stopped" once the build shows the given text.
class Stop_At_Text_Ui : public Recording_Ui_Services {
public:
    explicit Stop_At_Text_Ui(int stop_at) : stop_at_(stop_at) {}
    UnicodeString message_text(int number, const Message_Args& args) override {
        shown_ = number;
        return Recording_Ui_Services::message_text(number, args);
    }
    std::unique_ptr<Wait_Bar> create_wait_bar() override { return std::make_unique<Bar>(*this); }

private:
    class Bar : public Wait_Bar {
    public:
        explicit Bar(Stop_At_Text_Ui& owner) : owner_(owner) {}
        void start(int, bool, int, const Message_Args&) override {}
        bool set_position(int, bool) override { return owner_.shown_ != owner_.stop_at_; }
        bool set_position2(int, bool) override { return true; }
        void set_line_text(int, const UnicodeString&) override {}
        void finish() override {}

    private:
        Stop_At_Text_Ui& owner_;
    };
    int stop_at_;
    int shown_ = 0;
};

// A wait window that answers "stopped" at the given showing of a position after the build has
// shown the given text, and counts the showings until then.
class Stop_At_Position_Ui : public Recording_Ui_Services {
public:
    Stop_At_Position_Ui(int text, int position) : text_(text), position_(position) {}
    UnicodeString message_text(int number, const Message_Args& args) override {
        shown_ = number;
        return Recording_Ui_Services::message_text(number, args);
    }
    std::unique_ptr<Wait_Bar> create_wait_bar() override { return std::make_unique<Bar>(*this); }
    // Showings of a position while the text was shown, the one that stopped included.
    int positions() const { return positions_; }

private:
    class Bar : public Wait_Bar {
    public:
        explicit Bar(Stop_At_Position_Ui& owner) : owner_(owner) {}
        void start(int, bool, int, const Message_Args&) override {}
        bool set_position(int, bool) override {
            if (owner_.shown_ != owner_.text_ || owner_.positions_ >= owner_.position_) return true;
            return ++owner_.positions_ < owner_.position_;
        }
        bool set_position2(int, bool) override { return true; }
        void set_line_text(int, const UnicodeString&) override {}
        void finish() override {}

    private:
        Stop_At_Position_Ui& owner_;
    };
    int text_;
    int position_;
    int shown_ = 0;
    int positions_ = 0;
};

struct Stop_Row {
    const char* stage;
    int text;
};

std::ostream& operator<<(std::ostream& out, const Stop_Row& row) {
    return out << row.stage;
}

const Stop_Row stop_rows[] = {{"item meshes", 6}, {"opening cuts", 7}, {"feature edges", 9}};

} // namespace

BOOST_AUTO_TEST_SUITE(geometry_build)

BOOST_DATA_TEST_CASE(mesh_boxes_of_shared_meshes_are_those_of_the_placed_triangles, bdata::make(unit_rows),
                     row) {
    const std::string text = row.text();
    BOOST_TEST_REQUIRE(!text.empty());
    Plain_Load load(text);
    BOOST_TEST_REQUIRE(load.result == model_load_ok);
    BOOST_TEST(length_scale_of(load.tree) == row.scale, boost::test_tools::tolerance(1e-12));
    BOOST_TEST(check_boxes_against_triangles(load.tree) > 0);
}

// The products of a file record get its project once the file is built; their boxes are
// computed before that and must use its length unit all the same.
BOOST_AUTO_TEST_CASE(mesh_boxes_of_an_opened_millimetre_file_are_those_of_the_placed_triangles) {
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Ifc_Tree model;
    Ifc_File_Tree pending;
    queue_file(pending, sample(millimetre_sample));
    BOOST_TEST_REQUIRE(load_files(model, pending, {}).loaded == 1u);
    BOOST_TEST(check_boxes_against_triangles(model) > 0);
}

// The same numbers in feet give boxes 304.8 times those in millimetres: each load centres its
// model, so the model coordinates scale with the unit.
BOOST_AUTO_TEST_CASE(mesh_boxes_scale_with_the_length_unit) {
    std::map<std::string, OpenGL::BoundingBox> millimetres, feet;
    {
        Plain_Load load(read_text(sample(millimetre_sample)));
        BOOST_TEST_REQUIRE(load.result == model_load_ok);
        millimetres = boxes_by_global_id(load.tree);
    }
    {
        Plain_Load load(sample_in_feet());
        BOOST_TEST_REQUIRE(load.result == model_load_ok);
        feet = boxes_by_global_id(load.tree);
    }
    BOOST_TEST_REQUIRE(!millimetres.empty());
    BOOST_TEST_REQUIRE(feet.size() == millimetres.size());
    const double ratio = 0.3048 / 0.001;
    for (const auto& [id, box] : millimetres) {
        const OpenGL::BoundingBox& other = feet[id];
        const double size =
            std::max(std::fabs(other.max.x - other.min.x), std::fabs(other.max.y - other.min.y));
        for (const auto& [a, b] : {std::pair{box.min, other.min}, std::pair{box.max, other.max}}) {
            BOOST_TEST(std::fabs(a.x * ratio - b.x) <= 1e-6 * size, id);
            BOOST_TEST(std::fabs(a.y * ratio - b.y) <= 1e-6 * size, id);
            BOOST_TEST(std::fabs(a.z * ratio - b.z) <= 1e-6 * size, id);
        }
    }
}

// Booleans of the items meet at a tenth of a millimetre in the file's own units; the cuts and
// everything after the build at a tenth of a millimetre in metres.
BOOST_AUTO_TEST_CASE(the_item_pass_tests_booleans_at_a_tenth_of_a_millimetre_in_file_units) {
    std::vector<double> offsets;
    Model_Load_Options options;
    options.geometry.cancelled = [&] {
        offsets.push_back(OpenGL::test_offset);
        return false;
    };
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Ifc_Tree tree;
    Ifc_File file;
    file.path = UnicodeString::from_utf8(repository_file("samples/small_building.ifc"));
    BOOST_TEST_REQUIRE(load_model(tree, file, options) == model_load_ok);
    BOOST_TEST_REQUIRE(length_scale_of(tree) == 0.001);
    BOOST_TEST_REQUIRE(offsets.size() >= 2u);
    BOOST_TEST(offsets.front() == 0.1, boost::test_tools::tolerance(1e-12));
    BOOST_TEST(offsets.back() == OpenGL::default_test_offset);
    BOOST_TEST(OpenGL::test_offset == OpenGL::default_test_offset);
}

BOOST_AUTO_TEST_CASE(the_wait_window_shows_the_texts_of_the_build_in_order) {
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Ifc_Progress_Bar progress;
    Ifc_Tree tree;
    Ifc_File file;
    file.path = UnicodeString::from_utf8(repository_file("samples/small_building.ifc"));
    BOOST_TEST_REQUIRE(load_model(tree, file, {}) == model_load_ok);
    std::vector<int> texts;
    for (const Ui_Call& call : ui.calls())
        if (call.kind == "message_text" && call.number >= 6 && call.number <= 9) texts.push_back(call.number);
    const std::vector<int> expected{6, 7, 9, 8};
    BOOST_TEST(texts == expected, boost::test_tools::per_element());
    BOOST_TEST(count_calls(ui, "wait_position", 100) > 0);
}

BOOST_DATA_TEST_CASE(stop_in_the_wait_window_cancels_the_build_and_puts_the_globals_back,
                     bdata::make(stop_rows), row) {
    Stop_At_Text_Ui ui(row.text);
    Scoped_Ui_Services scope(ui);
    current_length_scale = 0.25;
    global_model_offset = {1, 2, 3};
    int result = 0;
    {
        Ifc_Progress_Bar progress;
        Ifc_Tree tree;
        Ifc_File file;
        const std::string text = read_text(sample(millimetre_sample));
        file.path = u"model.ifc";
        result = load_model(tree, file, {}, nullptr, text.data(), text.size());
        BOOST_TEST((tree.first() == nullptr));
    }
    BOOST_TEST(result == model_load_cancelled);
    BOOST_TEST(current_length_scale == 0.25);
    BOOST_TEST(global_model_offset.x == 1.0);
    BOOST_TEST(global_model_offset.z == 3.0);
    BOOST_TEST(OpenGL::test_offset == OpenGL::default_test_offset);
    current_length_scale = 1.0;
    global_model_offset = {0, 0, 0};
}

// A stop asked between the item jobs, as the workers finish them, ends the build there: the load
// is cancelled and nothing of it stays.
BOOST_AUTO_TEST_CASE(stop_while_the_workers_build_the_items_cancels_the_build) {
    for (const int workers : {1, 4}) {
        BOOST_TEST_CONTEXT("workers " << workers) {
            // The first showing is the stage's start; the third comes from the jobs done.
            Stop_At_Position_Ui ui(6, 3);
            Scoped_Ui_Services scope(ui);
            Model_Load_Options options;
            options.geometry.workers = workers;
            int result = 0;
            {
                Ifc_Progress_Bar progress;
                Ifc_Tree tree;
                Ifc_File file;
                file.path = UnicodeString::from_utf8(repository_file("samples/small_building.ifc"));
                result = load_model(tree, file, options);
                BOOST_TEST((tree.first() == nullptr));
            }
            BOOST_TEST(ui.positions() == 3);
            BOOST_TEST(result == model_load_cancelled);
            BOOST_TEST(OpenGL::test_offset == OpenGL::default_test_offset);
        }
    }
}

// Several loads, as the workers take the jobs in another order each time.
BOOST_AUTO_TEST_CASE(products_whose_booleans_share_operands_get_the_meshes_of_a_build_on_one_thread) {
    const std::string text = shared_operands_model();
    for (int load_number = 0; load_number < 4; ++load_number) {
        Plain_Load load(text);
        BOOST_TEST_REQUIRE(load.result == model_load_ok);
        int checked = 0;
        std::map<int, uint32_t> faces_of_kind;
        for (Smp_Node* n = load.tree.first(); n != nullptr; n = n->next()) {
            Ifc_Product* product = static_cast<Ifc_Tree_Node*>(n)->get_product();
            if (product == nullptr || product->tree_node != n) continue;
            const std::string name = UnicodeString(product->name).to_utf8();
            if (name.rfind("Part ", 0) != 0) continue;
            const int k = std::stoi(name.substr(5));
            const Shared_Operand_Kind& kind = shared_operand_kinds[k % 3];
            BOOST_TEST_REQUIRE(product->solids.size() == 1u, name);
            OpenGL::Solid& mesh = *product->solids[0];
            std::uint8_t doubtful = 0;
            BOOST_TEST(mesh.volume(doubtful) == kind.volume, boost::test_tools::tolerance(1e-6));
            BOOST_TEST(doubtful == 0, name);
            // Every product of one kind has the same triangles, whoever built it.
            const auto [first, added] = faces_of_kind.try_emplace(k % 3, mesh.face_count);
            BOOST_TEST(mesh.face_count == first->second, name << ", " << kind.name);
            ++checked;
        }
        BOOST_TEST(checked == products_per_kind * 3);
    }
}

// A build runs one worker per processor the process may use, as `taskset` leaves them, and no
// more than eight.
BOOST_AUTO_TEST_CASE(the_build_runs_a_worker_per_usable_processor) {
    cpu_set_t all;
    CPU_ZERO(&all);
    BOOST_TEST_REQUIRE(sched_getaffinity(0, sizeof all, &all) == 0);
    const int usable = CPU_COUNT(&all);
    BOOST_TEST(Geometry_Build_Options().workers == std::min(usable, max_geometry_workers));
    int first = 0;
    while (!CPU_ISSET(first, &all))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    BOOST_TEST_REQUIRE(sched_setaffinity(0, sizeof one, &one) == 0);
    const int pinned = Geometry_Build_Options().workers;
    BOOST_TEST_REQUIRE(sched_setaffinity(0, sizeof all, &all) == 0);
    BOOST_TEST(pinned == 1);
}

BOOST_AUTO_TEST_SUITE_END()
