// Shared sample models read through the reader: units and placements of a real
// file, and the cache records of the core's entities.
#include "model_test_support.h"

#include "model/core/ifc_placements.h"
#include "model/core/ifc_roots.h"
#include "model/core/ifc_units.h"

#include <boost/test/unit_test.hpp>

#include <cmath>
#include <memory>
#include <typeinfo>

namespace {

// Adds the slash itself, so the relative path is given without a leading one.
std::string sample(const char* relative) {
    return std::string(TESSALINE_SAMPLES_DIR) + "/" + relative;
}

// Round trips every entity of the core's families whose empty creator makes its own class.
int round_trip_core_entities(const Ifc_Entity_Table& entities, int& failures) {
    int checked = 0;
    // Ids start at 1. A slot without an entity does no harm: dynamic_cast of a null pointer gives
    // null, so the loop moves on before type_code is read.
    for (uint32_t id = 1; id < entities.count(); ++id) {
        Ifc_Node* entity = entities.at(static_cast<int32_t>(id));
        const bool core =
            dynamic_cast<Ifc_Unit*>(entity) != nullptr || dynamic_cast<Ifc_Placement*>(entity) != nullptr ||
            dynamic_cast<Ifc_Point*>(entity) != nullptr || dynamic_cast<Ifc_Direction*>(entity) != nullptr ||
            dynamic_cast<Ifc_Object_Placement*>(entity) != nullptr;
        if (!core) continue;
        std::unique_ptr<Ifc_Node> empty(new_empty_entity(entity->type_code));
        // typeid compares the dynamic classes behind the two pointers. If the creator returns
        // nothing or an object of another class, the entity is skipped and counted neither as
        // checked nor as failed.
        if (empty == nullptr || typeid(*empty) != typeid(*entity)) continue;
        ++checked;
        if (!cache_round_trips(*entity, *empty)) ++failures;
    }
    return checked;
}

} // namespace

BOOST_AUTO_TEST_SUITE(samples)

BOOST_AUTO_TEST_CASE(small_archicad_model_has_millimetre_units_and_placements) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load_file(sample("opensourceBIM-TestFiles/compare_by_name_rev_1.ifc")) == 0);
    auto* length = model.get<Ifc_SI_Unit>(13);
    BOOST_REQUIRE(length != nullptr);
    BOOST_TEST(length->symbol == "mm");
    BOOST_TEST(length->get_scale() == 0.001);
    // Counting the placements keeps the loop from passing when it finds none.
    int placements = 0;
    for (uint32_t id = 1; id < model.entities.count(); ++id) {
        auto* placement = dynamic_cast<Ifc_Object_Placement*>(model.entities.at(static_cast<int32_t>(id)));
        if (placement == nullptr) continue;
        ++placements;
        OpenGL::Matrix m;
        placement->get_matrix(m);
        BOOST_TEST(std::isfinite(m.m[12]));
    }
    BOOST_TEST(placements == 5);
    int failures = 0;
    // The lower bound on the number checked matters as much as the failure count, since zero
    // failures would also result if every entity had been skipped.
    BOOST_TEST(round_trip_core_entities(model.entities, failures) > 20);
    BOOST_TEST(failures == 0);
}

BOOST_AUTO_TEST_SUITE_END()
