// Entities made first on several threads are the entities the loading thread alone makes: the
// same ids, classes, texts and references, and the threads step aside where the order of
// creation would change them.
#include "model_test_support.h"

#include "model/registry/parallel_entity_creation.h"
#include "step/generated/ifc_entity_types.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>
#include <string>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

// Property sets and element quantities with their properties (one with a unit, which is left to
// the loading thread, and its set with it), and a faceted cube every tenth set: points, loops,
// bounds, faces, a shell and a B-rep, six rounds deep. Then, when asked, two placements that
// reference each other, and a chain of placements.
std::string model_text(int sets, bool cycle, int chain) {
    std::string text = "#1=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);\n";
    int n = 1;
    auto add = [&](const std::string& record) {
        text += "#" + std::to_string(++n) + "=" + record + ";\n";
        return n;
    };
    const double corners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                  {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    const int sides[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                             {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    for (int s = 0; s < sets; ++s) {
        const std::string tag = std::to_string(s);
        std::string properties;
        for (int k = 0; k < 4; ++k)
            properties += "#" +
                          std::to_string(add("IFCPROPERTYSINGLEVALUE('Name " + std::to_string(k) +
                                             "',$,IFCLABEL('value " + tag + "'),$)")) +
                          ",";
        properties +=
            "#" + std::to_string(
                      add("IFCPROPERTYENUMERATEDVALUE('Kind',$,(IFCLABEL('A'),IFCLABEL('B" + tag + "')),$)"));
        add("IFCPROPERTYSET('set" + tag + "',$,'Pset_" + tag + "',$,(" + properties + "))");
        const int with_unit = add("IFCPROPERTYSINGLEVALUE('Width',$,IFCLENGTHMEASURE(12.5),#1)");
        add("IFCPROPERTYSET('unit" + tag + "',$,'Pset_Unit',$,(#" + std::to_string(with_unit) + "))");
        const int length = add("IFCQUANTITYLENGTH('Length',$,$," + tag + ".5,$)");
        const int area = add("IFCQUANTITYAREA('Area',$,$,2.25,$)");
        add("IFCELEMENTQUANTITY('qto" + tag + "',$,'Qto',$,$,(#" + std::to_string(length) + ",#" +
            std::to_string(area) + "))");
        if (s % 10 != 0) continue;
        int points[8];
        for (int i = 0; i < 8; ++i)
            points[i] = add("IFCCARTESIANPOINT((" + std::to_string(corners[i][0] + s) + "," +
                            std::to_string(corners[i][1]) + "," + std::to_string(corners[i][2]) + "))");
        std::string faces;
        for (const auto& side : sides) {
            std::string loop;
            for (int i : side)
                loop += (loop.empty() ? "#" : ",#") + std::to_string(points[i]);
            const int polygon = add("IFCPOLYLOOP((" + loop + "))");
            const int bound = add("IFCFACEOUTERBOUND(#" + std::to_string(polygon) + ",.T.)");
            faces += (faces.empty() ? "#" : ",#") +
                     std::to_string(add("IFCFACE((#" + std::to_string(bound) + "))"));
        }
        const int shell = add("IFCCLOSEDSHELL((" + faces + "))");
        add("IFCFACETEDBREP(#" + std::to_string(shell) + ")");
    }
    const int origin = add("IFCCARTESIANPOINT((0.,0.,0.))");
    const int axes = add("IFCAXIS2PLACEMENT3D(#" + std::to_string(origin) + ",$,$)");
    if (cycle) {
        const int first = n + 1;
        add("IFCLOCALPLACEMENT(#" + std::to_string(first + 1) + ",#" + std::to_string(axes) + ")");
        add("IFCLOCALPLACEMENT(#" + std::to_string(first) + ",#" + std::to_string(axes) + ")");
    }
    int below = 0;
    for (int i = 0; i < chain; ++i)
        below = add("IFCLOCALPLACEMENT(" + (below == 0 ? std::string("$") : "#" + std::to_string(below)) +
                    ",#" + std::to_string(axes) + ")");
    return text;
}

// Each record's entity as the model cache would write it (texts, numbers and referenced ids),
// with its id and class, or an empty line where it makes none.
struct Built {
    std::vector<std::string> entities;
    Parallel_Creation_Report report;
};

Built build(const std::string& data, unsigned threads) {
    Model_Fixture fixture;
    fixture.text = step_file_text(data);
    fixture.file.path = u"memory.ifc";
    Built out;
    BOOST_TEST_REQUIRE(read_step_file(fixture.file, fixture.text.data(), fixture.text.size()) ==
                       step_read_ok);
    const uint32_t count = fixture.records.count();
    // As the model loader prepares it: a slot for every record.
    fixture.entities.set_at(static_cast<int32_t>(count - 1), nullptr);
    if (threads > 0) out.report = create_independent_entities(fixture.records, threads);
    for (uint32_t id = 1; id < count; ++id)
        create_or_find_entity(fixture.records.at(id));
    out.entities.resize(count);
    for (uint32_t id = 1; id < count; ++id) {
        Ifc_Node* e = fixture.entities.at(static_cast<int32_t>(id));
        if (e == nullptr) continue;
        const std::vector<uint8_t> bytes = cache_bytes(*e);
        out.entities[id] = std::to_string(e->id) + " " + std::to_string(e->type_code) + " " +
                           std::string(bytes.begin(), bytes.end());
    }
    return out;
}

// Enough records for the threads to be used.
constexpr int sets = 420;

struct Creation_Row {
    const char* name;
    int sets;
    bool cycle;
    int chain;
    unsigned threads;
    bool used;
};
std::ostream& operator<<(std::ostream& os, const Creation_Row& row) {
    return os << row.name;
}

const Creation_Row creation_rows[] = {
    {"properties and B-reps on four threads", sets, false, 5, 4, true},
    {"on eight threads", sets, false, 5, 8, true},
    {"one thread makes nothing first", sets, false, 5, 1, false},
    {"a small file is left to the loading thread", 40, false, 5, 4, false},
    // The loading thread refuses a record met again inside itself, and a chain past its depth
    // limit: what it makes then depends on the order, which the threads would change.
    {"references in a cycle", sets, true, 5, 4, false},
    {"a chain deeper than creation goes", sets, false, 1100, 4, false},
};

} // namespace

BOOST_AUTO_TEST_SUITE(parallel_entity_creation)

BOOST_DATA_TEST_CASE(threads_make_the_entities_the_loading_thread_makes, bdata::make(creation_rows), row) {
    const std::string data = model_text(row.sets, row.cycle, row.chain);
    const Built alone = build(data, 0);
    const Built threaded = build(data, row.threads);
    BOOST_TEST(threaded.report.used == row.used);
    BOOST_TEST(threaded.report.refused == 0u);
    if (row.used) {
        // Five properties and a set, two quantities and theirs per set, and the cubes; the
        // property with a unit and its set are not among them.
        BOOST_TEST(threaded.report.created >= static_cast<uint32_t>(sets) * 9u);
        BOOST_TEST(threaded.report.rounds == 6u);
    } else {
        BOOST_TEST(threaded.report.created == 0u);
    }
    BOOST_TEST_REQUIRE(threaded.entities.size() == alone.entities.size());
    std::size_t made = 0, differing = 0;
    for (std::size_t id = 0; id < alone.entities.size(); ++id) {
        made += alone.entities[id].empty() ? 0 : 1;
        if (threaded.entities[id] != alone.entities[id] && ++differing <= 5)
            BOOST_TEST(threaded.entities[id] == alone.entities[id], "record " << id);
    }
    BOOST_TEST(made > static_cast<std::size_t>(row.sets) * 10);
    BOOST_TEST(differing == 0u);
}

BOOST_AUTO_TEST_CASE(placements_and_relationships_are_left_to_the_loading_thread) {
    // A placement moves its point back by the coordinate offset; a relationship adds itself to
    // what it relates: both change entities other than their own.
    for (int code : {IfcAxis2Placement3D, IfcLocalPlacement, IfcRelAggregates, IfcStyledItem, IfcProject,
                     IfcCartesianTransformationOperator3D, IfcMappedItem})
        BOOST_TEST(!is_independent_entity_type(code), "code " << code);
    for (int code : {IfcCartesianPoint, IfcPropertySingleValue, IfcPropertySet, IfcFacetedBrep})
        BOOST_TEST(is_independent_entity_type(code), "code " << code);
    BOOST_TEST(!is_independent_entity_type(-1));
    BOOST_TEST(!is_independent_entity_type(ifc_type_count));
}

BOOST_AUTO_TEST_SUITE_END()
