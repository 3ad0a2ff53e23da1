// Face sets and point lists whose long lists were read ahead on helper threads are the entities
// the loading thread makes alone: the same triples, points and room, whichever thread read them
// and in whatever order the entities ask for them.
#include "model_test_support.h"

#include "model/geometry/ifc_face_sets.h"
#include "model/geometry/ifc_point_lists.h"
#include "model/geometry/tessellated_lists_ahead.h"
#include "step/step_param.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

struct Lists_Row {
    const char* name;
    int sets;
    // Points of each list; below Tessellated_Lists_Ahead::least_items they are not read ahead.
    int points;
    // Every set's triples reach this point number: past 65,535 they are held in 32 bits.
    int highest;
    // The sets' shape representations come first, so each set is made out of turn, from its
    // representation, while the helpers may be reading its list.
    bool asked_early;
};
std::ostream& operator<<(std::ostream& os, const Lists_Row& row) {
    return os << row.name;
}

// Each set's point list, then the set, with a triple of a missing and a real number among them;
// a short list and its set first, to start the helpers on a later one.
std::string model_text(const Lists_Row& row) {
    std::string text;
    int n = 0;
    auto add = [&](const std::string& record) {
        text += "#" + std::to_string(++n) + "=" + record + ";\n";
        return n;
    };
    const int sets_from = row.asked_early ? row.sets + 3 : 2;
    if (row.asked_early) {
        add("IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,1.E-05,$,$)");
        for (int s = 0; s < row.sets; ++s)
            add("IFCSHAPEREPRESENTATION(#1,'Body','Tessellation',(#" + std::to_string(sets_from + 2 * s + 1) +
                "))");
        add("IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1.,0.,0.),(0.,1.,0.)),$)");
        add("IFCTRIANGULATEDFACESET(#" + std::to_string(n) + ",$,.T.,((1,2,3)),$)");
    }
    for (int s = 0; s < row.sets; ++s) {
        std::string points;
        for (int i = 0; i < row.points; ++i)
            points += (i == 0 ? "(" : ",(") + std::to_string(i + s) + ".," + std::to_string(i % 7) + ".5," +
                      std::to_string(s) + ".)";
        const int list = add("IFCCARTESIANPOINTLIST3D((" + points + "),$)");
        std::string triples = "($,2,3),(1.5,2,3)";
        for (int i = 0; i + 2 < row.points; ++i)
            triples += ",(" + std::to_string(i + 1) + "," + std::to_string(i + 2) + "," +
                       std::to_string(i + 3 == row.points ? row.highest : i + 3) + ")";
        add("IFCTRIANGULATEDFACESET(#" + std::to_string(list) + ",$,.T.,(" + triples + "),$)");
    }
    return text;
}

// Each face set's and point list's cache record and room, by record.
std::vector<std::string> build(const std::string& data, bool ahead) {
    Model_Fixture fixture;
    fixture.text = step_file_text(data);
    fixture.file.path = u"memory.ifc";
    BOOST_TEST_REQUIRE(read_step_file(fixture.file, fixture.text.data(), fixture.text.size()) ==
                       step_read_ok);
    const uint32_t count = fixture.records.count();
    {
        std::optional<Tessellated_Lists_Ahead> lists;
        if (ahead) lists.emplace(fixture.records);
        for (uint32_t id = 1; id < count; ++id)
            create_or_find_entity(fixture.records.at(id));
    }
    std::vector<std::string> out(count);
    for (uint32_t id = 1; id < count; ++id) {
        Ifc_Node* e = fixture.entities.at(static_cast<int32_t>(id));
        std::string room;
        if (auto* set = dynamic_cast<Ifc_Triangulated_Face_Set*>(e))
            room = "set " + std::to_string(set->CoordIndex.size());
        else if (auto* list = dynamic_cast<Ifc_Cartesian_Point_List_3D*>(e))
            room = "list " + std::to_string(list->CoordList.count()) + " in " +
                   std::to_string(list->CoordList.capacity());
        else
            continue;
        const std::vector<uint8_t> bytes = cache_bytes(*e);
        out[id] = room + " " + std::string(bytes.begin(), bytes.end());
    }
    return out;
}

const Lists_Row list_rows[] = {
    {"long lists in file order", 24, 600, 598, false},
    {"triples past 16 bits", 12, 400, 70000, false},
    {"sets made out of turn by their representations", 24, 600, 598, true},
    {"short lists are read by their constructors", 12, 40, 38, false},
};

} // namespace

BOOST_AUTO_TEST_SUITE(tessellated_lists_ahead)

BOOST_DATA_TEST_CASE(lists_read_ahead_are_the_lists_the_constructors_read, bdata::make(list_rows), row) {
    const std::string data = model_text(row);
    const std::vector<std::string> alone = build(data, false);
    const std::vector<std::string> ahead = build(data, true);
    BOOST_TEST_REQUIRE(ahead.size() == alone.size());
    std::size_t made = 0, differing = 0;
    for (std::size_t id = 0; id < alone.size(); ++id) {
        made += alone[id].empty() ? 0 : 1;
        if (ahead[id] != alone[id] && ++differing <= 5) BOOST_TEST(ahead[id] == alone[id], "record " << id);
    }
    BOOST_TEST(made >= static_cast<std::size_t>(row.sets) * 2);
    BOOST_TEST(differing == 0u);
}

BOOST_AUTO_TEST_SUITE_END()

namespace {

// The numbers of a list, held bare and as parameters.
struct Bare_Read_Row {
    const char* name;
    List_Numbers kind;
    std::vector<double> reals;
    std::vector<int32_t> integers;
};
std::ostream& operator<<(std::ostream& os, const Bare_Read_Row& row) {
    return os << row.name;
}
const Bare_Read_Row bare_read_rows[] = {
    {"reals", List_Numbers::reals, {0.5, -0.0, 1E300, 4.9E-324, -7.25}, {}},
    {"one_real", List_Numbers::reals, {3.}, {}},
    {"integers", List_Numbers::integers, {}, {1, -5, 2147483647, -2147483647 - 1, 0}},
    {"one_integer", List_Numbers::integers, {}, {65536}},
    // Record ids: they read as no number.
    {"references", List_Numbers::references, {}, {7, 1, 2147483647, 0}},
};

bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

BOOST_AUTO_TEST_SUITE(step_list_numbers)

// A list's numbers read in place from a bare list are those step_param_real and
// step_param_integer read from the items of the same list held as parameters, past its end too,
// and its items are those parameters.
BOOST_DATA_TEST_CASE(bare_lists_read_in_place_as_their_items_read, bdata::make(bare_read_rows), row) {
    const bool reals = row.kind == List_Numbers::reals;
    const uint32_t count = static_cast<uint32_t>(reals ? row.reals.size() : row.integers.size());
    // Each list's items after room for its head, which set_list and set_number_list write.
    std::vector<Step_Param> room(count + 1);
    Step_Param* items = room.data() + 1;
    constexpr std::size_t at = Step_Param::list_head_bytes + 1; // an odd address, as in the parameter arena
    std::vector<unsigned char> bare(at + count * (reals ? sizeof(double) : sizeof(int32_t)));
    for (uint32_t k = 0; k < count; ++k) {
        if (reals) {
            items[k].set_real(param_real, row.reals[k]);
            std::memcpy(bare.data() + at + k * sizeof(double), &row.reals[k], sizeof(double));
        } else {
            items[k].set_int(row.kind == List_Numbers::references ? param_reference : param_integer,
                             row.integers[k]);
            std::memcpy(bare.data() + at + k * sizeof(int32_t), &row.integers[k], sizeof(int32_t));
        }
    }
    Step_Param plain_list, bare_list, number;
    plain_list.set_list(param_list, items, count);
    bare_list.set_number_list(param_list, bare.data() + at, count, row.kind);
    number.set_real(param_real, 2.5);
    BOOST_TEST_REQUIRE((bare_list.list_numbers() == row.kind));
    BOOST_TEST_REQUIRE((plain_list.list_numbers() == List_Numbers::none));
    for (uint32_t k = 0; k <= count; ++k) {
        const double real = step_param_real(plain_list.item(k));
        const int32_t integer = step_param_integer(plain_list.item(k));
        BOOST_TEST(same_bits(step_list_real(&bare_list, k), real), "item " << k);
        BOOST_TEST(step_list_integer(&bare_list, k) == integer, "item " << k);
        BOOST_TEST(same_bits(step_list_real(&plain_list, k), real), "item " << k);
        BOOST_TEST(step_list_integer(&plain_list, k) == integer, "item " << k);
        BOOST_TEST(same_bits(step_param_real(bare_list.item(k)), real), "item " << k);
        // The item itself, byte for byte.
        if (k < count)
            BOOST_TEST(std::memcmp(bare_list.item(k), plain_list.item(k), sizeof(Step_Param)) == 0,
                       "item " << k);
    }
    // No list, or a number where a list belongs, reads as nothing.
    BOOST_TEST(step_list_real(nullptr, 0) == 0.0);
    BOOST_TEST(step_list_integer(nullptr, 0) == 0);
    BOOST_TEST(step_list_real(&number, 0) == 0.0);
    BOOST_TEST(step_list_integer(&number, 0) == 0);
}

BOOST_AUTO_TEST_SUITE_END()
