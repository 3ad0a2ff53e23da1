// The products' mesh boxes kept in the model cache: read back to the bit as the load computed
// them, and passed over whole (the boxes then computed from the meshes, as for a cache written
// without them) when the item is missing or does not check.
#include "project_test_support.h"

#include "core/kv_file.h"
#include "model/core/ifc_node.h"
#include "model/core/ifc_placements.h"
#include "model/product/ifc_product.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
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
    // before_write: a change to the loaded model before its cache is written (its boxes as loaded).
    // extra: records added to the file before its end.
    explicit Loaded(const std::function<void(Ifc_Tree&)>& before_write = {}, const char* extra = "") {
        std::string path = project_test::repository_file("samples/small_building.ifc");
        if (*extra != '\0') {
            std::ifstream in(path, std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            text.insert(text.rfind("ENDSEC;"), extra);
            path = folder.write("model.ifc", text);
        }
        BOOST_TEST_REQUIRE(project_test::load_into(model, {path}).failed == 0u);
        model.update_bounds();
        if (before_write) before_write(model);
        boxes = boxes_standing(model);
        for (const auto& [id, box] : boxes)
            if (box != unset_box) ++whole;
        bytes = cache_bytes(model);
        mark_at = bytes.rfind("TSBX");
    }
    project_test::Scratch_Folder folder{"product_boxes"};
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
    BOOST_TEST(result.boxes_not_taken == 0u);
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

// A kept box is the box of the meshes the cache gives its product, to the bit, or it is not
// taken: the product then gets the box of its meshes, as a load computes it, and a product whose
// meshes reach out of range is left out and named, as the load leaves it out. The model's box
// follows the meshes, not the kept boxes.
const char* const wall_id = "2Xj8ZrZ0nB8fKq2b8d0008";
const char* const mapped_id = "2Xj8ZrZ0nB8fKq2b8d0990";

struct Lie {
    const char* name;
    // Changes the loaded model before its cache is written (the kept boxes stay as loaded).
    std::function<void(Ifc_Tree& model)> before_write;
    // Changes the cache's bytes afterwards.
    std::function<void(std::string& bytes, const Loaded& loaded)> after_write;
    bool left_out; // the product, whose meshes lie out of range
    const char* extra = "";
    const char* product = wall_id; // the product lied about
};
std::ostream& operator<<(std::ostream& os, const Lie& l) {
    return os << l.name;
}

Ifc_Product* product_of(Ifc_Tree& model, const char* global_id) {
    for (uint32_t id = 1; id < model.entities.count(); ++id)
        if (auto* p = dynamic_cast<Ifc_Product*>(model.entities.at(static_cast<int32_t>(id))))
            if (p->GlobalId != nullptr && UnicodeString(p->GlobalId).to_utf8() == global_id) return p;
    return nullptr;
}
Ifc_Product* wall_of(Ifc_Tree& model) {
    return product_of(model, wall_id);
}

// A proxy drawing the slab's shape through a mapped item, beside the slab.
const char* const mapped_proxy =
    "#980=IFCCARTESIANPOINT((0.,0.,3000.));\n#981=IFCAXIS2PLACEMENT3D(#980,$,$);\n"
    "#982=IFCREPRESENTATIONMAP(#82,#84);\n#983=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#20,1.,$);\n"
    "#984=IFCMAPPEDITEM(#982,#983);\n"
    "#985=IFCSHAPEREPRESENTATION(#25,'Body','MappedRepresentation',(#984));\n"
    "#986=IFCPRODUCTDEFINITIONSHAPE($,$,(#985));\n#987=IFCLOCALPLACEMENT(#44,#981);\n"
    "#990=IFCBUILDINGELEMENTPROXY('2Xj8ZrZ0nB8fKq2b8d0990',#5,'Mapped',$,$,#987,#986,$,$);\n"
    "#991=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0991',#5,$,$,(#990),#45);\n";

// The same proxy with its map turned about z and scaled (its copies' boxes are not their corners'
// boxes moved).
const char* const turned_proxy =
    "#980=IFCCARTESIANPOINT((0.,0.,3000.));\n#981=IFCAXIS2PLACEMENT3D(#980,$,$);\n"
    "#979=IFCDIRECTION((0.6,0.8,0.));\n"
    "#982=IFCREPRESENTATIONMAP(#82,#84);\n#983=IFCCARTESIANTRANSFORMATIONOPERATOR3D(#979,$,#20,1.5,$);\n"
    "#984=IFCMAPPEDITEM(#982,#983);\n"
    "#985=IFCSHAPEREPRESENTATION(#25,'Body','MappedRepresentation',(#984));\n"
    "#986=IFCPRODUCTDEFINITIONSHAPE($,$,(#985));\n#987=IFCLOCALPLACEMENT(#44,#981);\n"
    "#990=IFCBUILDINGELEMENTPROXY('2Xj8ZrZ0nB8fKq2b8d0990',#5,'Mapped',$,$,#987,#986,$,$);\n"
    "#991=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0991',#5,$,$,(#990),#45);\n";

// The proxy placing the mapped item moved by (x, 0, 0), its kept box left as loaded.
std::function<void(Ifc_Tree&)> mapped_proxy_moved(double x) {
    return [x](Ifc_Tree& model) {
        Ifc_Product* proxy = product_of(model, mapped_id);
        BOOST_TEST_REQUIRE(proxy != nullptr);
        BOOST_TEST_REQUIRE(proxy->mesh_min.x <= proxy->mesh_max.x);
        // The cache keeps a placement's matrix as computed.
        Ifc_Object_Placement* placement = proxy->ObjectPlacement;
        BOOST_TEST_REQUIRE(placement != nullptr);
        BOOST_TEST_REQUIRE(placement->matrix_computed());
        placement->matrix.m[12] += x;
    };
}

// The wall's own meshes moved by (x, 0, 0), its kept box left where they were.
std::function<void(Ifc_Tree&)> wall_meshes_moved(double x) {
    return [x](Ifc_Tree& model) {
        Ifc_Product* wall = wall_of(model);
        BOOST_TEST_REQUIRE(wall != nullptr);
        BOOST_TEST_REQUIRE(!wall->solids.empty());
        OpenGL::Matrix move;
        move.translate(x, 0, 0);
        for (auto& s : wall->solids) {
            s->transform(move);
            s->reset_bounds();
        }
    };
}

// A product's kept box changed in the cache's boxes item (the wall's unless named).
std::function<void(std::string&, const Loaded&)>
wall_box_changed(const std::function<void(double (&)[6])>& change, const char* global_id = wall_id) {
    return [change, global_id](std::string& b, const Loaded& l) {
        const int32_t wall = product_of(const_cast<Ifc_Tree&>(l.model), global_id)->id;
        for (std::size_t i = 0; i < l.whole; ++i) {
            if (static_cast<int32_t>(le32_at(b, l.entry(i))) != wall) continue;
            double v[6];
            std::memcpy(v, b.data() + l.entry(i) + 4, sizeof v);
            change(v);
            std::memcpy(b.data() + l.entry(i) + 4, v, sizeof v);
            return;
        }
        BOOST_FAIL("the product's box is not kept");
    };
}

const Lie lies[] = {
    {"the box shrunk to a point amid its meshes",
     {},
     wall_box_changed([](double (&v)[6]) {
         for (int k = 0; k < 3; ++k)
             v[k] = v[k + 3] = (v[k] + v[k + 3]) / 2;
     }),
     false},
    {"the box a hair smaller than its meshes",
     {},
     wall_box_changed([](double (&v)[6]) { v[3] = std::nextafter(v[3], -DBL_MAX); }),
     false},
    {"the box grown past its meshes",
     {},
     wall_box_changed([](double (&v)[6]) {
         for (int k = 0; k < 3; ++k) {
             v[k] -= 1000;
             v[k + 3] += 1000;
         }
     }),
     false},
    {"the box moved by 0.5",
     {},
     wall_box_changed([](double (&v)[6]) {
         for (double& c : v)
             c += 0.5;
     }),
     false},
    {"the box moved far from its meshes",
     {},
     wall_box_changed([](double (&v)[6]) {
         for (int k = 0; k < 6; ++k)
             v[k] += 1e7;
     }),
     false},
    {"the meshes moved 1E5 from their box", wall_meshes_moved(1e5), {}, false},
    {"the meshes moved out of range, their box kept small", wall_meshes_moved(1e13), {}, true},
    {"a mapped item's meshes placed 1E8 from their box",
     mapped_proxy_moved(1e8),
     {},
     false,
     mapped_proxy,
     mapped_id},
    {"a mapped item's meshes placed out of range, their box kept small",
     mapped_proxy_moved(1e16),
     {},
     true,
     mapped_proxy,
     mapped_id},
    {"a mapped item's box a hair smaller than its meshes",
     {},
     wall_box_changed([](double (&v)[6]) { v[4] = std::nextafter(v[4], -DBL_MAX); }, mapped_id),
     false,
     mapped_proxy,
     mapped_id},
    {"a turned mapped item's box a hair smaller than its meshes",
     {},
     wall_box_changed([](double (&v)[6]) { v[1] = std::nextafter(v[1], DBL_MAX); }, mapped_id),
     false,
     turned_proxy,
     mapped_id},
    {"a turned mapped item's box grown",
     {},
     wall_box_changed(
         [](double (&v)[6]) {
             v[0] -= 2000;
             v[4] += 2000;
         },
         mapped_id),
     false,
     turned_proxy,
     mapped_id},
    {"a turned mapped item's meshes placed 1E8 from their box",
     mapped_proxy_moved(1e8),
     {},
     false,
     turned_proxy,
     mapped_id},
    {"a turned mapped item's meshes placed out of range, their box kept small",
     mapped_proxy_moved(1e16),
     {},
     true,
     turned_proxy,
     mapped_id},
};

// Every kept box of a cache as the load wrote it is taken, the products placing mapped items
// moved, turned and scaled among them.
BOOST_DATA_TEST_CASE(every_box_as_the_load_kept_it_is_taken, bdata::make({"", mapped_proxy, turned_proxy}),
                     extra) {
    const Loaded loaded({}, extra);
    BOOST_TEST_REQUIRE(loaded.mark_at != std::string::npos);
    Ifc_Tree read;
    const Cache_Read_Result result = read_model_cache_bytes(
        reinterpret_cast<const uint8_t*>(loaded.bytes.data()), loaded.bytes.size(), read);
    BOOST_TEST_REQUIRE(result.ok, result.error.to_utf8());
    BOOST_TEST(result.boxes_not_taken == 0u);
    BOOST_TEST(result.left_out.empty());
    BOOST_TEST((boxes_standing(read) == loaded.boxes));
}

BOOST_DATA_TEST_CASE(a_kept_box_its_meshes_contradict_is_not_taken, bdata::make(lies), lie) {
    const Loaded loaded(lie.before_write, lie.extra);
    BOOST_TEST_REQUIRE(loaded.mark_at != std::string::npos);
    std::string bytes = loaded.bytes;
    if (lie.after_write) lie.after_write(bytes, loaded);
    Ifc_Tree read;
    const Cache_Read_Result result =
        read_model_cache_bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), read);
    BOOST_TEST_REQUIRE(result.ok, result.error.to_utf8());
    BOOST_TEST(result.boxes_not_taken == 1u);
    Ifc_Product* wall = product_of(read, lie.product);
    BOOST_TEST_REQUIRE(wall != nullptr);
    if (lie.left_out) {
        BOOST_TEST(wall->placements_left_out());
        BOOST_TEST(!wall->has_geometry());
        BOOST_TEST_REQUIRE(result.left_out.size() == 1u);
        const std::string name = lie.product == wall_id ? "'Wall A'" : "'Mapped'";
        BOOST_TEST(result.left_out[0].find(name) != std::string::npos, result.left_out[0]);
        BOOST_TEST(result.left_out[0].find("out of range") != std::string::npos, result.left_out[0]);
    } else {
        BOOST_TEST(result.left_out.empty());
    }
    // Every box standing is its meshes' to the bit; the slab's is the load's.
    const std::map<int32_t, Box_Bits> standing = boxes_standing(read);
    std::map<int32_t, Box_Bits> from_meshes;
    for (const auto& [id, box] : standing) {
        auto* p = static_cast<Ifc_Product*>(read.entities.at(id));
        OpenGL::Vector3d min = p->mesh_min, max = p->mesh_max;
        p->compute_mesh_bounds();
        from_meshes[id] = bits_of(p->mesh_min, p->mesh_max);
        p->mesh_min = min;
        p->mesh_max = max;
        if (box != unset_box) BOOST_TEST((box == from_meshes[id]), "product #" << id);
    }
    for (const auto& [id, box] : loaded.boxes)
        if (id != wall->id) BOOST_TEST((standing.at(id) == box), "product #" << id);
    // The model's box holds the meshes drawn, and where the meshes are the load's, it is the load's.
    read.update_bounds();
    if (!lie.left_out) {
        double v[6];
        std::memcpy(v, from_meshes.at(wall->id).data(), sizeof v);
        BOOST_TEST((read.bounds_min.x <= v[0] && read.bounds_min.y <= v[1] && read.bounds_min.z <= v[2]));
        BOOST_TEST((read.bounds_max.x >= v[3] && read.bounds_max.y >= v[4] && read.bounds_max.z >= v[5]));
    }
    if (!lie.before_write)
        BOOST_TEST((bits_of(read.bounds_min, read.bounds_max) ==
                    bits_of(loaded.model.bounds_min, loaded.model.bounds_max)));
    else
        BOOST_TEST(read.bounds_max.x < 1e9);
}

BOOST_AUTO_TEST_SUITE_END()
