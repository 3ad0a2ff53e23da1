// The entities a load makes from a real file, each by id with its class, texts and the entities
// it refers to, against digests taken from a known-good build: a change that speeds the entity
// stage up must make the same table. After a deliberate change of what the entities hold, run
// the case and copy the printed digests into entity_digest_rows.
#include "trees_test_support.h"

#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"

#include "core/hashes.h"
#include "core/ui_services.h"
#include "model/core/ifc_placements.h"
#include "model/geometry/ifc_representations.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_product_representation.h"
#include "model/product/ifc_property_sets.h"
#include "platform/unicode_string.h"
#include "step/ifc_file.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <typeinfo>

namespace bdata = boost::unit_test::data;

namespace {

struct Entity_Digest {
    std::size_t entities = 0;
    std::size_t texts = 0;
    std::uint64_t hash = fnv_offset_basis_32;
    // Texts held by more than one entity under different pointers: the pool failed to share them.
    std::size_t unshared_texts = 0;
};

std::string text_of(const char16_t* text) {
    return text == nullptr ? std::string("-") : "'" + UnicodeString(text).to_utf8() + "'";
}

template <typename T> void add_ids(std::string& line, const char* what, const Dptr_vct<T*>& list) {
    line += std::string(" ") + what + "[";
    for (const T* item : list)
        line += std::to_string(item == nullptr ? 0 : item->id) + ",";
    line += "]";
}

std::string id_of(const Ifc_Node* entity) {
    return std::to_string(entity == nullptr ? 0 : entity->id);
}

// One line per entity: what its constructor read (the class chosen for its code, its texts,
// and the references of the classes the load makes most of).
std::string line_of(const Ifc_Node& e) {
    UnicodeString display;
    e.get_display_text(display);
    std::string line = "#" + std::to_string(e.id) + " " + std::to_string(e.type_code) + " " +
                       typeid(e).name() + " " + text_of(e.get_name()) + " " + text_of(e.get_description()) +
                       " " + text_of(e.get_global_id()) + " " + display.to_utf8();
    if (const auto* product = dynamic_cast<const Ifc_Product*>(&e))
        line += " place " + id_of(product->ObjectPlacement) + " shape " + id_of(product->Representation);
    if (const auto* shape = dynamic_cast<const Ifc_Product_Representation*>(&e)) {
        add_ids(line, "shapes", shape->shapes);
        add_ids(line, "axes", shape->axes);
    }
    if (const auto* representation = dynamic_cast<const Ifc_Representation*>(&e))
        add_ids(line, "items", representation->Items);
    if (const auto* set = dynamic_cast<const Ifc_Property_Set*>(&e))
        add_ids(line, "props", set->HasProperties);
    return line;
}

Entity_Digest digest_of(const std::string& path) {
    Model_Load_Options options;
    options.build_meshes = false;
    trees_test::Loaded_File loaded(path, options);
    BOOST_TEST_REQUIRE(loaded.result == model_load_ok);
    Ifc_Tree& tree = loaded.tree;
    Entity_Digest digest;
    std::map<std::u16string, const char16_t*> pointer_of_text;
    for (uint32_t id = 1; id < tree.entities.count(); ++id) {
        const Ifc_Node* e = tree.entities.at(static_cast<int32_t>(id));
        if (e == nullptr) continue;
        ++digest.entities;
        const std::string line = line_of(*e);
        digest.hash = hash64_cstr_from(digest.hash, line.c_str()) * 31 + 1;
        for (const char16_t* text : {e->get_name(), e->get_description(), e->get_global_id()}) {
            if (text == nullptr) continue;
            ++digest.texts;
            const auto [at, added] = pointer_of_text.emplace(text, text);
            if (!added && at->second != text) ++digest.unshared_texts;
        }
    }
    return digest;
}

struct Digest_Row {
    const char* path;
    std::size_t entities;
    std::size_t texts;
    std::uint64_t hash;
};
std::ostream& operator<<(std::ostream& os, const Digest_Row& row) {
    return os << row.path;
}

// An IFC2X3 building with properties and mapped items, an IFC4 one with many property sets and
// faceted windows, and an IFC4X3 railway track placed along its alignment.
const Digest_Row entity_digest_rows[] = {
    {"opensourceBIM-TestFiles/AC11-Institute-Var-2-IFC.ifc", 46045, 9602, 14559047368922748881u},
    {"buildingsmart-community-Sample-Test-Files/IFC-houten kozijnen.ifc", 124201, 82292,
     2386929791408262074u},
    {"buildingSMART-IFC4.x-IF/01-ACCA-RFI-Track-Cancello-San-Felice-a-Cancello.ifc", 175329, 126000,
     16145867975534046833u},
};

} // namespace

BOOST_AUTO_TEST_SUITE(entity_table_digest)

BOOST_DATA_TEST_CASE(loads_make_the_known_entity_tables, bdata::make(entity_digest_rows), row) {
    const Entity_Digest digest = digest_of(std::string(TESSALINE_SAMPLES_DIR) + "/" + row.path);
    BOOST_TEST_MESSAGE("digest of " << row.path << ": " << digest.entities << ", " << digest.texts << ", "
                                    << digest.hash << "u");
    BOOST_TEST(digest.unshared_texts == 0u);
    BOOST_TEST(digest.entities == row.entities);
    BOOST_TEST(digest.texts == row.texts);
    BOOST_TEST(digest.hash == row.hash);
}

BOOST_AUTO_TEST_SUITE_END()
