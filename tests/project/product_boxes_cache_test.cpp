// The products' mesh boxes kept in the model cache: read back to the bit as the load computed
// them, and passed over whole (the boxes then computed from the meshes, as for a cache written
// without them) when the item is missing or does not check.
#include "project_test_support.h"

#include "core/kv_file.h"
#include "model/core/ifc_node.h"
#include "model/product/ifc_product.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <ostream>
#include <string>

namespace bdata = boost::unit_test::data;

namespace {

// The bytes of the model's cache.
std::string cache_bytes(Ifc_Tree& model) {
    std::string bytes = project_test::model_cache_bytes(model);
    BOOST_TEST_REQUIRE(!bytes.empty());
    return bytes;
}

using Box_Bits = std::string; // the six doubles' bytes

Box_Bits bits_of(const OpenGL::Vector3d& min, const OpenGL::Vector3d& max) {
    Box_Bits out;
    for (double v : {min.x, min.y, min.z, max.x, max.y, max.z})
        out.append(reinterpret_cast<const char*>(&v), sizeof v);
    return out;
}

// Every product's mesh box as it stands (nothing computed), by id: unset boxes too.
std::map<int32_t, Box_Bits> boxes_standing(const Ifc_Tree& model) {
    std::map<int32_t, Box_Bits> out;
    for (uint32_t id = 1; id < model.entities.count(); ++id) {
        const Ifc_Node* e = model.entities.at(static_cast<int32_t>(id));
        if (e == nullptr || !e->is_product()) continue;
        const auto* p = static_cast<const Ifc_Product*>(e);
        out[e->id] = bits_of(p->mesh_min, p->mesh_max);
    }
    return out;
}

// Every product's mesh box, computed from the meshes where it is not set.
std::map<int32_t, Box_Bits> boxes_computed(Ifc_Tree& model) {
    model.make_current();
    std::map<int32_t, Box_Bits> out;
    for (uint32_t id = 1; id < model.entities.count(); ++id) {
        Ifc_Node* e = model.entities.at(static_cast<int32_t>(id));
        if (e == nullptr || !e->is_product()) continue;
        auto* p = static_cast<Ifc_Product*>(e);
        OpenGL::Vector3d min, max;
        p->get_mesh_bounds(min, max);
        out[e->id] = bits_of(min, max);
    }
    return out;
}

const Box_Bits unset_box = bits_of({DBL_MAX, DBL_MAX, DBL_MAX}, {-DBL_MAX, -DBL_MAX, -DBL_MAX});

struct Loaded {
    Loaded() {
        const std::string path = project_test::repository_file("samples/small_building.ifc");
        BOOST_TEST_REQUIRE(project_test::load_into(model, {path}).failed == 0u);
        model.update_bounds();
        boxes = boxes_standing(model);
        for (const auto& [id, box] : boxes)
            if (box != unset_box) ++whole;
        bytes = cache_bytes(model);
        mark_at = bytes.rfind("TSBX");
    }
    Ifc_Tree model;
    std::map<int32_t, Box_Bits> boxes;
    std::size_t whole = 0;
    std::string bytes;
    std::size_t mark_at = std::string::npos;
    // Where entry i of the boxes item starts (its id, then the box's six doubles).
    std::size_t entry(std::size_t i) const { return mark_at + 12 + 52 * i; }
};

uint32_t le32_at(const std::string& bytes, std::size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}
void put32(std::string& bytes, std::size_t at, uint32_t v) {
    std::memcpy(bytes.data() + at, &v, 4);
}
void put_double(std::string& bytes, std::size_t at, double v) {
    std::memcpy(bytes.data() + at, &v, 8);
}

// The id of an entity of the model that is no product.
int32_t id_of_no_product(const Ifc_Tree& model) {
    for (uint32_t id = 1; id < model.entities.count(); ++id) {
        const Ifc_Node* e = model.entities.at(static_cast<int32_t>(id));
        if (e != nullptr && !e->is_product()) return e->id;
    }
    return 0;
}

struct Damage {
    const char* name;
    std::function<void(std::string& bytes, const Loaded& loaded)> apply;
};
std::ostream& operator<<(std::ostream& os, const Damage& d) {
    return os << d.name;
}

const Damage damages[] = {
    {"the item left out (a cache of an older writer)",
     [](std::string& b, const Loaded& l) {
         const std::size_t item = l.mark_at - 5;
         b.erase(item, 5 + le32_at(b, l.mark_at - 4));
     }},
    {"another mark", [](std::string& b, const Loaded& l) { b[l.mark_at] = 'X'; }},
    {"a later layout",
     [](std::string& b, const Loaded& l) { put32(b, l.mark_at + 4, product_boxes_layout + 1); }},
    {"a count one more than the entries",
     [](std::string& b, const Loaded& l) { put32(b, l.mark_at + 8, le32_at(b, l.mark_at + 8) + 1); }},
    {"a count one fewer than the entries",
     [](std::string& b, const Loaded& l) { put32(b, l.mark_at + 8, le32_at(b, l.mark_at + 8) - 1); }},
    {"the last entry's id no entity's",
     [](std::string& b, const Loaded& l) {
         put32(b, l.entry(l.whole - 1), static_cast<uint32_t>(std::numeric_limits<int32_t>::max()));
     }},
    {"the last entry's id zero", [](std::string& b, const Loaded& l) { put32(b, l.entry(l.whole - 1), 0); }},
    {"the last entry's id a negative one",
     [](std::string& b, const Loaded& l) { put32(b, l.entry(l.whole - 1), static_cast<uint32_t>(-3)); }},
    {"the last entry's id an entity that is no product",
     [](std::string& b, const Loaded& l) {
         put32(b, l.entry(l.whole - 1), static_cast<uint32_t>(id_of_no_product(l.model)));
     }},
    {"a coordinate not a number",
     [](std::string& b, const Loaded& l) {
         put_double(b, l.entry(l.whole - 1) + 4 + 8, std::numeric_limits<double>::quiet_NaN());
     }},
    {"a coordinate infinite",
     [](std::string& b, const Loaded& l) {
         put_double(b, l.entry(0) + 4 + 40, std::numeric_limits<double>::infinity());
     }},
    {"a minimum above its maximum",
     [](std::string& b, const Loaded& l) { put_double(b, l.entry(0) + 4, 1e9); }},
};

} // namespace

BOOST_AUTO_TEST_SUITE(product_boxes_cache)

// Read back, every product's box stands before anything computes one: the bits the load
// computed, and unset where the load left it unset (an empty box is not kept).
BOOST_AUTO_TEST_CASE(the_products_boxes_come_back_as_the_load_computed_them) {
    const Loaded loaded;
    BOOST_TEST_REQUIRE(loaded.whole > 0u);
    BOOST_TEST_REQUIRE(loaded.mark_at != std::string::npos);
    BOOST_TEST(le32_at(loaded.bytes, loaded.mark_at + 8) == loaded.whole);
    Ifc_Tree read;
    const Cache_Read_Result result = read_model_cache_bytes(
        reinterpret_cast<const uint8_t*>(loaded.bytes.data()), loaded.bytes.size(), read);
    BOOST_TEST_REQUIRE(result.ok, result.error.to_utf8());
    const std::map<int32_t, Box_Bits> standing = boxes_standing(read);
    BOOST_TEST(standing.size() == loaded.boxes.size());
    std::size_t same = 0;
    for (const auto& [id, box] : loaded.boxes) {
        const auto it = standing.find(id);
        if (it != standing.end() && it->second == box) ++same;
    }
    BOOST_TEST(same == loaded.boxes.size());
    // The boxes are taken, not computed again: a box moved in the item comes back moved.
    std::string moved = loaded.bytes;
    const std::size_t entry = loaded.entry(0);
    const int32_t id = static_cast<int32_t>(le32_at(moved, entry));
    for (int k = 0; k < 6; ++k) {
        double v = 0;
        std::memcpy(&v, moved.data() + entry + 4 + 8 * k, 8);
        put_double(moved, entry + 4 + 8 * k, v + 0.5);
    }
    Ifc_Tree read_moved;
    BOOST_TEST_REQUIRE(
        read_model_cache_bytes(reinterpret_cast<const uint8_t*>(moved.data()), moved.size(), read_moved).ok);
    const auto* p = static_cast<const Ifc_Product*>(read_moved.entities.at(id));
    const auto* original = static_cast<const Ifc_Product*>(loaded.model.entities.at(id));
    BOOST_TEST(p->mesh_min.x == original->mesh_min.x + 0.5);
    BOOST_TEST(p->mesh_max.z == original->mesh_max.z + 0.5);
}

// A cache without the item, or with one that does not check in any entry, reads as before: no
// box taken from it, every box computed from the meshes to the same bits.
BOOST_DATA_TEST_CASE(an_item_missing_or_damaged_leaves_every_box_to_the_meshes, bdata::make(damages),
                     damage) {
    const Loaded loaded;
    BOOST_TEST_REQUIRE(loaded.whole > 1u);
    BOOST_TEST_REQUIRE(loaded.mark_at != std::string::npos);
    std::string bytes = loaded.bytes;
    damage.apply(bytes, loaded);
    Ifc_Tree read;
    const Cache_Read_Result result =
        read_model_cache_bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), read);
    BOOST_TEST_REQUIRE(result.ok, result.error.to_utf8());
    std::size_t unset = 0;
    for (const auto& [id, box] : boxes_standing(read))
        if (box == unset_box) ++unset;
    BOOST_TEST(unset == loaded.boxes.size());
    BOOST_TEST((boxes_computed(read) == loaded.boxes));
}

BOOST_AUTO_TEST_SUITE_END()
