// Products of the codes that once had no empty creator come back from the model cache
// as the same class with the same record: the cache reader makes them through
// new_empty_entity, so a missing creator would drop them and their tree nodes.
#include "model_test_support.h"

#include "model/registry/generated/ifc_entity_classes.h"
#include "model/core/ifc_curves.h"
#include "model/product/ifc_grids.h"
#include "model/core/ifc_roots.h"
#include "step/generated/ifc_entity_types.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <memory>
#include <ostream>
#include <string>
#include <typeinfo>

namespace bdata = boost::unit_test::data;

namespace {

// Reads records as the cache writes them now, while it lives.
struct Written_Sub_Version {
    Written_Sub_Version() : saved(cache_sub_version) { cache_sub_version = written_cache_sub_version; }
    ~Written_Sub_Version() { cache_sub_version = saved; }
    Written_Sub_Version(const Written_Sub_Version&) = delete;
    Written_Sub_Version& operator=(const Written_Sub_Version&) = delete;
    int saved;
};

std::u16string text_of(Pooled_Text text) {
    return text == nullptr ? std::u16string() : std::u16string(text);
}

// Records the rows refer to: a placement, and an axis curve for the positioning element.
const char* shared_records = "#1=IFCCARTESIANPOINT((1.,2.,3.));\n#2=IFCDIRECTION((0.,0.,1.));\n"
                             "#3=IFCDIRECTION((1.,0.,0.));\n#4=IFCAXIS2PLACEMENT3D(#1,#2,#3);\n"
                             "#5=IFCLOCALPLACEMENT($,#4);\n#6=IFCCARTESIANPOINT((0.,0.,0.));\n"
                             "#7=IFCCARTESIANPOINT((10.,0.,0.));\n#8=IFCPOLYLINE((#6,#7));\n";

struct Product_Row {
    const char* name;
    const char* schema;
    const char* record; // written as #30
    int code;
};
std::ostream& operator<<(std::ostream& os, const Product_Row& row) {
    return os << row.name;
}

const Product_Row rows[] = {
    {"structural curve member varying", "IFC2X3",
     "IFCSTRUCTURALCURVEMEMBERVARYING('0xScRe4drECQ4DMSqUjd6d',$,'Chord',$,$,#5,$,.RIGID_JOINED_MEMBER.)",
     IfcStructuralCurveMemberVarying},
    {"structural point connection", "IFC4",
     "IFCSTRUCTURALPOINTCONNECTION('1xScRe4drECQ4DMSqUjd6d',$,'Support',$,$,#5,$,$,$)",
     IfcStructuralPointConnection},
    {"electrical element", "IFC2X3",
     "IFCELECTRICALELEMENT('2xScRe4drECQ4DMSqUjd6d',$,'Panel','Main board','Board',#5,$,'E-1')",
     IfcElectricalElement},
    {"linear positioning element", "IFC4X2",
     "IFCLINEARPOSITIONINGELEMENT('3xScRe4drECQ4DMSqUjd6d',$,'Axis',$,$,#5,$,#8)",
     IfcLinearPositioningElement},
};

} // namespace

BOOST_AUTO_TEST_SUITE(cached_products)

BOOST_DATA_TEST_CASE(product_comes_back_from_the_cache_as_its_own_class, bdata::make(rows), row) {
    Model_Fixture f;
    const Written_Sub_Version version;
    BOOST_REQUIRE_EQUAL(f.load(std::string(shared_records) + "#30=" + row.record + ";\n", row.schema), 0);
    Ifc_Node* product = f.by_number(30);
    BOOST_TEST_REQUIRE(product != nullptr);
    BOOST_TEST(product->type_code == row.code);
    BOOST_TEST(product->is_product());
    const std::unique_ptr<Ifc_Node> empty(new_empty_entity(product->type_code));
    BOOST_TEST_REQUIRE(empty != nullptr);
    const Ifc_Node& cached = *empty;
    BOOST_TEST(std::string(typeid(cached).name()) == typeid(*product).name());
    BOOST_TEST(empty->type_code == row.code);
    BOOST_TEST(cache_round_trips(*product, *empty));
    BOOST_TEST(empty->id == product->id);
    BOOST_TEST(!text_of(empty->get_name()).empty());
    BOOST_TEST((text_of(empty->get_name()) == text_of(product->get_name())));
    BOOST_TEST((text_of(empty->get_global_id()) == text_of(product->get_global_id())));
}

// Axis curves are polylines in files; the cache makes them again as plain curves with the
// same points, so the grid's lines and tags come back.
BOOST_AUTO_TEST_CASE(grid_axes_come_back_from_the_cache_with_their_points) {
    Model_Fixture f;
    const Written_Sub_Version version;
    BOOST_REQUIRE_EQUAL(f.load(std::string(shared_records) +
                               "#9=IFCCARTESIANPOINT((5.,-2.,0.));\n#10=IFCCARTESIANPOINT((5.,8.,0.));\n"
                               "#11=IFCPOLYLINE((#9,#10));\n#20=IFCGRIDAXIS('A',#8,.T.);\n"
                               "#21=IFCGRIDAXIS('1',#11,.T.);\n"
                               "#30=IFCGRID('4xScRe4drECQ4DMSqUjd6d',$,'Grid',$,$,#5,$,(#20),(#21),$,$);\n"),
                        0);
    auto* grid = f.get<Ifc_Grid>(30);
    BOOST_TEST_REQUIRE(grid != nullptr);
    BOOST_TEST_REQUIRE(grid->UAxes.count() == 1u);
    BOOST_TEST_REQUIRE(grid->VAxes.count() == 1u);
    Ifc_Entity_Table table;
    // In the order the cache file holds them: writing an axis first writes its curve, under
    // the code the curve's record then carries.
    Ifc_Grid_Axis* axes[] = {grid->UAxes[0], grid->VAxes[0]};
    for (Ifc_Grid_Axis* axis : axes) {
        cache_bytes(*axis);
        BOOST_TEST(axis->AxisCurve->type_code == IfcCurve);
        BOOST_TEST_REQUIRE(read_back_into(table, *axis->AxisCurve) != nullptr);
        BOOST_TEST_REQUIRE(read_back_into(table, *axis) != nullptr);
    }
    auto* back = dynamic_cast<Ifc_Grid*>(read_back_into(table, *grid));
    BOOST_TEST_REQUIRE(back != nullptr);
    BOOST_TEST_REQUIRE(back->UAxes.count() == 1u);
    BOOST_TEST_REQUIRE(back->VAxes.count() == 1u);
    const Ifc_Grid_Axis* back_axes[] = {back->UAxes[0], back->VAxes[0]};
    for (int a = 0; a < 2; ++a) {
        Ifc_Curve* written = axes[a]->AxisCurve;
        Ifc_Curve* read = back_axes[a]->AxisCurve;
        BOOST_TEST_REQUIRE(read != nullptr, "axis " << a);
        BOOST_TEST((text_of(back_axes[a]->AxisTag) == text_of(axes[a]->AxisTag)));
        BOOST_TEST_REQUIRE(read->point_count() == 2, "axis " << a);
        for (int i = 0; i < 2; ++i) {
            BOOST_TEST(read->point(i).x == written->point(i).x);
            BOOST_TEST(read->point(i).y == written->point(i).y);
            BOOST_TEST(read->point(i).z == written->point(i).z);
        }
    }
    BOOST_TEST(back_axes[1]->AxisCurve->point(1).y == 8.0);
}

BOOST_AUTO_TEST_SUITE_END()
