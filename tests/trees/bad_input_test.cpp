// Broken files: relationships that form cycles, an element that voids itself, files that cannot
// be read at all. Each load ends with one clear message, and a failed load leaves nothing behind.
#include "trees_test_support.h"

#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"

#include "core/ui_services.h"
#include "model/core/ifc_representation_item.h"
#include "model/core/ifc_swept_solids.h"
#include "model/geometry/ifc_alignment_layouts.h"
#include "model/geometry/ifc_alignments.h"
#include "model/geometry/ifc_spirals.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_tree_node.h"
#include "model/registry/ifc_entity_table.h"
#include "step/generated/ifc_entity_types.h"
#include "step/ifc_file.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <vector>

using namespace trees_test;
namespace bdata = boost::unit_test::data;

namespace {

constexpr int message_file_not_found = 2;
constexpr int message_file_empty = 66;
constexpr int message_bad_schema = 11;
constexpr int message_invalid_file = 17;
constexpr int message_parts_left_out = 64;

struct Loaded {
    Loaded() : scope(ui) {}
    int load_text(const std::string& text, const char* name = "broken.ifc") {
        file.path = UnicodeString::from_utf8(name);
        return load_model(tree, file, {}, nullptr, text.data(), text.size());
    }
    int load_path(const std::string& path) {
        file.path = UnicodeString::from_utf8(path);
        return load_model(tree, file, {});
    }
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    Ifc_Tree tree;
    Ifc_File file;
};

// The lines of the one warning the load gave, which must be "Parts of the file are left out"
// counting count parts.
std::string parts_left_out_lines(const Loaded& loaded, const std::string& count) {
    std::string lines;
    int boxes = 0;
    for (const Ui_Call& call : loaded.ui.calls()) {
        if (call.kind != "show_warning") continue;
        ++boxes;
        BOOST_TEST(call.number == message_parts_left_out);
        BOOST_REQUIRE(call.args.size() == 2u);
        BOOST_TEST(call.args[0].to_utf8() == count);
        lines = call.args[1].to_utf8();
    }
    BOOST_TEST(boxes == 1);
    return lines;
}

std::string name_of(const Smp_Node* node) {
    const auto* tree_node = static_cast<const Ifc_Tree_Node*>(node);
    const char16_t* name = tree_node == nullptr ? nullptr : tree_node->get_name();
    return name == nullptr ? "" : UnicodeString(name).to_utf8();
}

// The tree is a tree: every walk ends, depths follow the parents, and no product shows twice.
void check_sound_tree(const Ifc_Tree& tree) {
    BOOST_TEST(top_level_count(tree) == 1);
    BOOST_REQUIRE(tree.first() != nullptr);
    BOOST_TEST(static_cast<const Ifc_Tree_Node*>(tree.first())->type_code == IfcProject);
    std::set<const Ifc_Node*> products;
    uint32_t visited = 0;
    for (Smp_Node* n = tree.first(); n != nullptr && visited <= tree.count(); n = n->next(), ++visited) {
        if (n->parent() != nullptr) BOOST_TEST(n->depth() == n->parent()->depth() + 1);
        for (const Smp_Node* up = n->parent(); up != nullptr; up = up->parent())
            BOOST_REQUIRE(up != n);
        if (const Ifc_Product* product = static_cast<Ifc_Tree_Node*>(n)->get_product())
            BOOST_TEST(products.insert(product).second, "product " << name_of(n) << " shown twice");
    }
    BOOST_TEST(visited <= tree.count());
    BOOST_TEST(visited > 5u);
}

struct Cycle_Row {
    const char* name;
    const char* records;
};
std::ostream& operator<<(std::ostream& out, const Cycle_Row& row) {
    return out << row.name;
}

// The small building: project #30, site #41, building #43, storey #45 holding wall #70 and slab #89.
const Cycle_Row cycle_rows[] = {
    {"project and building aggregate each other",
     "#300=IFCRELAGGREGATES('2Xj8ZrZ0nB8fKq2b8d0300',#5,$,$,#43,(#30));\n"},
    {"building and storey aggregate each other",
     "#300=IFCRELAGGREGATES('2Xj8ZrZ0nB8fKq2b8d0300',#5,$,$,#45,(#43));\n"},
    {"building contained in a wall that aggregates it",
     "#300=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0300',#5,$,$,(#43),#70);\n"
     "#301=IFCRELAGGREGATES('2Xj8ZrZ0nB8fKq2b8d0301',#5,$,$,#70,(#43));\n"},
    {"detached building and storey aggregate each other",
     "#300=IFCBUILDING('2Xj8ZrZ0nB8fKq2b8d0300',#5,'Other building',$,$,#42,$,$,.ELEMENT.,$,$,$);\n"
     "#301=IFCBUILDINGSTOREY('2Xj8ZrZ0nB8fKq2b8d0301',#5,'Other storey',$,$,#44,$,$,.ELEMENT.,0.);\n"
     "#302=IFCRELAGGREGATES('2Xj8ZrZ0nB8fKq2b8d0302',#5,$,$,#301,(#300));\n"
     "#303=IFCRELAGGREGATES('2Xj8ZrZ0nB8fKq2b8d0303',#5,$,$,#300,(#301));\n"},
    {"wall that voids itself", "#300=IFCRELVOIDSELEMENT('2Xj8ZrZ0nB8fKq2b8d0300',#5,$,$,#70,#70);\n"},
    {"wall that projects from itself",
     "#300=IFCRELPROJECTSELEMENT('2Xj8ZrZ0nB8fKq2b8d0300',#5,$,$,#70,#70);\n"},
    // Material #110 is given to the wall and the slab: under it they would lie under themselves
    // (numbered before the material, the relationship comes first in the build).
    {"wall contained in its own material",
     "#95=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0095',#5,$,$,(#70,#89),#110);\n"},
    {"wall aggregated by its own material",
     "#95=IFCRELAGGREGATES('2Xj8ZrZ0nB8fKq2b8d0095',#5,$,$,#110,(#70));\n"},
};

// Members of property sets, complex properties and materials that name the project (#30), the
// model tree's top node, where a property or a material belongs; wall #70 holds each of them.
const Cycle_Row project_member_rows[] = {
    {"property set holding the project",
     "#300=IFCPROPERTYSET('2Xj8ZrZ0nB8fKq2b8d0300',#5,'Pset_Odd',$,(#100,#30));\n"
     "#301=IFCRELDEFINESBYPROPERTIES('2Xj8ZrZ0nB8fKq2b8d0301',#5,$,$,(#70),#300);\n"},
    {"complex property holding the project",
     "#300=IFCCOMPLEXPROPERTY('Odd',$,'u',(#30,#101));\n"
     "#301=IFCPROPERTYSET('2Xj8ZrZ0nB8fKq2b8d0301',#5,'Pset_Odd',$,(#300));\n"
     "#302=IFCRELDEFINESBYPROPERTIES('2Xj8ZrZ0nB8fKq2b8d0302',#5,$,$,(#70),#301);\n"},
    {"complex quantity holding the project",
     "#300=IFCQUANTITYLENGTH('Length',$,$,1.,$);\n"
     "#301=IFCPHYSICALCOMPLEXQUANTITY('Odd',$,(#300,#30),'d',$,$);\n"
     "#302=IFCELEMENTQUANTITY('2Xj8ZrZ0nB8fKq2b8d0302',#5,'Qto_Odd',$,$,(#301));\n"
     "#303=IFCRELDEFINESBYPROPERTIES('2Xj8ZrZ0nB8fKq2b8d0303',#5,$,$,(#70),#302);\n"},
    {"material properties holding the project",
     "#300=IFCMATERIALPROPERTIES('Pset_Odd',$,(#100,#30),#110);\n"},
    {"material list holding the project",
     "#300=IFCMATERIALLIST((#110,#30));\n"
     "#301=IFCRELASSOCIATESMATERIAL('2Xj8ZrZ0nB8fKq2b8d0301',#5,$,$,(#70),#300);\n"},
    {"layer set holding the project",
     "#300=IFCMATERIALLAYERSET((#30),'Odd',$);\n"
     "#301=IFCRELASSOCIATESMATERIAL('2Xj8ZrZ0nB8fKq2b8d0301',#5,$,$,(#70),#300);\n"},
    {"layer set usage of the project",
     "#300=IFCMATERIALLAYERSETUSAGE(#30,.AXIS2.,.POSITIVE.,0.,$);\n"
     "#301=IFCRELASSOCIATESMATERIAL('2Xj8ZrZ0nB8fKq2b8d0301',#5,$,$,(#70),#300);\n"},
    {"constituent made of the project",
     "#300=IFCMATERIALCONSTITUENT('Odd',$,#30,$,$);\n#301=IFCMATERIALCONSTITUENTSET('Odd',$,(#300));\n"
     "#302=IFCRELASSOCIATESMATERIAL('2Xj8ZrZ0nB8fKq2b8d0302',#5,$,$,(#70),#301);\n"},
};

} // namespace

BOOST_AUTO_TEST_SUITE(bad_input)

// The project stays the model tree's top node and is not moved under the property or material
// that names it (which left the tree holding a node the property tree freed, or a cycle); the
// wall keeps its properties.
BOOST_DATA_TEST_CASE(a_member_naming_the_project_is_left_out, bdata::make(project_member_rows), row) {
    Loaded loaded;
    BOOST_REQUIRE(loaded.load_text(small_building_with(row.records)) == model_load_ok);
    check_sound_tree(loaded.tree);
    BOOST_TEST(name_of(loaded.tree.first()) == "Sample project");
    const std::vector<Ifc_Tree_Node*> walls = nodes_of_type(loaded.tree, IfcWall);
    BOOST_REQUIRE(walls.size() == 1u);
    BOOST_TEST((walls.front()->find_ancestor_of_type(IfcBuildingStorey) != nullptr));
    const Ifc_Tree_Node* properties = walls.front()->property_node();
    BOOST_REQUIRE(properties != nullptr);
    bool common_set = false;
    for (const Smp_Node* n = properties->next(); n != nullptr && n->depth() > properties->depth();
         n = n->next()) {
        BOOST_TEST(static_cast<const Ifc_Tree_Node*>(n)->type_code != IfcProject);
        common_set = common_set || name_of(n) == "Pset_WallCommon";
    }
    BOOST_TEST(common_set);
}

// The cycle is broken at the relationship that would close it: the model shows the structure the
// file built before that relationship, the building under its site and the wall under its storey.
BOOST_DATA_TEST_CASE(relationships_that_form_a_cycle_are_left_out, bdata::make(cycle_rows), row) {
    Loaded loaded;
    BOOST_REQUIRE(loaded.load_text(small_building_with(row.records)) == model_load_ok);
    check_sound_tree(loaded.tree);
    const std::vector<Ifc_Tree_Node*> buildings = nodes_of_type(loaded.tree, IfcBuilding);
    BOOST_REQUIRE(!buildings.empty());
    BOOST_TEST(name_of(buildings.front()->parent()) == "Site");
    const std::vector<Ifc_Tree_Node*> walls = nodes_of_type(loaded.tree, IfcWall);
    BOOST_REQUIRE(walls.size() == 1u);
    BOOST_TEST((walls.front()->find_ancestor_of_type(IfcBuildingStorey) != nullptr));
    BOOST_TEST(walls.front()->get_product()->tree_node == walls.front());
}

BOOST_AUTO_TEST_CASE(a_file_without_a_project_fails_with_one_message_saying_so) {
    std::string text = read_text(repository_file("samples/small_building.ifc"));
    const std::size_t at = text.find("#30=IFCPROJECT");
    text.erase(at, text.find('\n', at) + 1 - at);
    Loaded loaded;
    BOOST_TEST(loaded.load_text(text, "no_project.ifc") == model_load_failed);
    const std::vector<Ui_Call> calls = loaded.ui.calls();
    int boxes = 0;
    for (const Ui_Call& call : calls)
        if (call.kind == "show_warning") {
            ++boxes;
            BOOST_TEST(call.number == message_invalid_file);
            BOOST_REQUIRE(call.args.size() == 2u);
            BOOST_TEST(call.args[0].to_utf8() == "no_project.ifc");
            BOOST_TEST(call.args[1].to_utf8().find("IfcProject") != std::string::npos);
        }
    BOOST_TEST(boxes == 1);
    BOOST_TEST((loaded.tree.first() == nullptr));
}

namespace {

struct Unreadable_Row {
    const char* name;
    const char* file_name;
    // Writes the file into the folder and returns its path.
    std::string (*make)(const Scratch_Folder& folder, const char* file_name);
    int message;
    const char* reason; // the reason shown with message 17; null for other messages
};
std::ostream& operator<<(std::ostream& out, const Unreadable_Row& row) {
    return out << row.name;
}

std::string missing(const Scratch_Folder& folder, const char* name) {
    return folder.file(name);
}
std::string empty_file(const Scratch_Folder& folder, const char* name) {
    return folder.write(name, "");
}
std::string folder_named(const Scratch_Folder& folder, const char* name) {
    std::filesystem::create_directories(folder.file(name));
    return folder.file(name);
}
std::string plain_text(const Scratch_Folder& folder, const char* name) {
    return folder.write(name, "This is a letter, not a model.\n");
}
std::string empty_zip(const Scratch_Folder& folder, const char* name) {
    Zip_Write_File zip(UnicodeString::from_utf8(folder.file(name)), true);
    zip.close();
    return folder.file(name);
}
// A zip whose entry claims bzip2 (method 12) in its local and central headers.
std::string bzip2_zip(const Scratch_Folder& folder, const char* name) {
    const std::string path =
        folder.write_zip(name, "model.ifc", read_text(repository_file("samples/small_building.ifc")));
    std::string bytes = read_text(path);
    for (const std::string& signature : {std::string("PK\x03\x04", 4), std::string("PK\x01\x02", 4)}) {
        const std::size_t at = bytes.find(signature);
        BOOST_REQUIRE(at != std::string::npos);
        bytes[at + (signature[2] == '\x03' ? 8 : 10)] = 12;
        bytes[at + (signature[2] == '\x03' ? 9 : 11)] = 0;
    }
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}
// A zip of the sample whose local and central records get one byte flipped by mask: at local_at
// and central_at from their signatures.
std::string zip_with_edit(const Scratch_Folder& folder, const char* name, std::size_t local_at,
                          std::size_t central_at, char mask) {
    const std::string path =
        folder.write_zip(name, "model.ifc", read_text(repository_file("samples/small_building.ifc")));
    std::string bytes = read_text(path);
    for (const std::string& signature : {std::string("PK\x03\x04", 4), std::string("PK\x01\x02", 4)}) {
        const std::size_t at = bytes.find(signature);
        BOOST_REQUIRE(at != std::string::npos);
        bytes[at + (signature[2] == '\x03' ? local_at : central_at)] ^= mask;
    }
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}
// Flag bit 0 (clear in what the writer makes): encrypted.
std::string encrypted_zip(const Scratch_Folder& folder, const char* name) {
    return zip_with_edit(folder, name, 6, 8, '\x01');
}
// The checksum's first byte changed, the data left whole.
std::string checksum_damaged_zip(const Scratch_Folder& folder, const char* name) {
    return zip_with_edit(folder, name, 14, 16, '\x5A');
}
// A zip of the sample whose entry claims 100 bytes, fewer than it inflates to: in its local
// record, its central record or both, with the checksum of the whole model or of the 100 bytes
// claimed (which the reader would otherwise find right).
std::string zip_claiming_too_little(const Scratch_Folder& folder, const char* name, bool local, bool central,
                                    bool checksum_of_claim) {
    const std::string model = read_text(repository_file("samples/small_building.ifc"));
    const std::string path = folder.write_zip(name, "model.ifc", model);
    std::string bytes = read_text(path);
    constexpr std::uint32_t claim = 100;
    const auto crc = static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(model.data()), static_cast<uInt>(claim)));
    const auto put32 = [&bytes](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    for (const std::string& signature : {std::string("PK\x03\x04", 4), std::string("PK\x01\x02", 4)}) {
        const bool is_local = signature[2] == '\x03';
        if (is_local ? !local : !central) continue;
        const std::size_t at = bytes.find(signature);
        BOOST_REQUIRE(at != std::string::npos);
        put32(at + (is_local ? 22 : 24), claim);
        if (checksum_of_claim) put32(at + (is_local ? 14 : 16), crc);
    }
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}
std::string zip_claiming_too_little_in_both(const Scratch_Folder& folder, const char* name) {
    return zip_claiming_too_little(folder, name, true, true, false);
}
std::string zip_claiming_too_little_with_its_checksum(const Scratch_Folder& folder, const char* name) {
    return zip_claiming_too_little(folder, name, true, true, true);
}
std::string zip_claiming_too_little_in_its_directory(const Scratch_Folder& folder, const char* name) {
    return zip_claiming_too_little(folder, name, false, true, true);
}
std::string zip_claiming_too_little_in_its_local_record(const Scratch_Folder& folder, const char* name) {
    return zip_claiming_too_little(folder, name, true, false, true);
}
// A zipped model cut in half, as a download that broke off leaves it: its directory is gone.
std::string cut_short_zip(const Scratch_Folder& folder, const char* name) {
    const std::string path =
        folder.write_zip(name, "model.ifc", read_text(repository_file("samples/small_building.ifc")));
    const std::string bytes = read_text(path);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
    return path;
}
// A FIFO that nobody writes to: opening it to read would wait for a writer for ever.
std::string fifo(const Scratch_Folder& folder, const char* name) {
    BOOST_REQUIRE(::mkfifo(folder.file(name).c_str(), 0600) == 0);
    return folder.file(name);
}
std::string bad_schema(const Scratch_Folder& folder, const char* name) {
    std::string text = read_text(repository_file("samples/small_building.ifc"));
    const std::size_t at = text.find("'IFC4'");
    text.replace(at, 6, "'IFC9'");
    return folder.write(name, text);
}
std::string header_only(const Scratch_Folder& folder, const char* name) {
    return folder.write(name, "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n");
}

const Unreadable_Row unreadable_rows[] = {
    // A file that is not there or holds nothing says so, not that it is invalid.
    {"missing file", "missing.ifc", missing, message_file_not_found, nullptr},
    {"empty file", "empty.ifc", empty_file, message_file_empty, nullptr},
    {"folder", "folder.ifc", folder_named, message_invalid_file, "is a folder"},
    {"FIFO", "pipe.ifc", fifo, message_invalid_file, "cannot be opened for reading"},
    // The archive reader's open waited for a writer.
    {"FIFO named as a zipped model", "pipe.ifczip", fifo, message_invalid_file,
     "cannot be opened for reading"},
    {"zipped model that is no zip", "letter.ifczip", plain_text, message_invalid_file,
     "not a zip archive, or it was cut short"},
    {"zipped model cut short", "half.ifczip", cut_short_zip, message_invalid_file,
     "not a zip archive, or it was cut short"},
    {"missing zipped model", "missing.ifczip", missing, message_file_not_found, nullptr},
    {"empty zip", "empty.ifczip", empty_zip, message_invalid_file, "no IFC entry"},
    {"zip entry in bzip2", "bzip2.ifczip", bzip2_zip, message_invalid_file, "unsupported compression"},
    {"encrypted zip entry", "locked.ifczip", encrypted_zip, message_invalid_file, "the entry is encrypted"},
    {"zip entry whose checksum fails", "crc.ifczip", checksum_damaged_zip, message_invalid_file,
     "the entry's data is damaged"},
    // The entry goes on past the size it claims: damage, whatever else the data would say.
    {"zip entry claiming fewer bytes than it inflates to", "short.ifczip", zip_claiming_too_little_in_both,
     message_invalid_file, "the entry's data is damaged"},
    {"zip entry claiming fewer bytes, with their checksum", "short_crc.ifczip",
     zip_claiming_too_little_with_its_checksum, message_invalid_file, "the entry's data is damaged"},
    {"zip directory claiming fewer bytes than the local record", "short_central.ifczip",
     zip_claiming_too_little_in_its_directory, message_invalid_file, "the entry's data is damaged"},
    {"zip local record claiming fewer bytes than the directory", "short_local.ifczip",
     zip_claiming_too_little_in_its_local_record, message_invalid_file, "the entry's data is damaged"},
    {"header that never reaches DATA", "header.ifc", header_only, message_invalid_file,
     "the file ends before its DATA section"},
    {"no STEP file", "letter.ifc", plain_text, message_invalid_file,
     "the file is not an IFC (STEP) file: it does not begin with ISO-10303-21;"},
    {"unknown schema", "schema.ifc", bad_schema, message_bad_schema, nullptr},
};

} // namespace

BOOST_DATA_TEST_CASE(an_unreadable_file_shows_one_box_with_its_reason, bdata::make(unreadable_rows), row) {
    const Scratch_Folder folder("bad_input_unreadable");
    const std::string path = row.make(folder, row.file_name);
    Loaded loaded;
    BOOST_TEST(loaded.load_path(path) == model_load_failed);
    int boxes = 0;
    for (const Ui_Call& call : loaded.ui.calls()) {
        if (call.kind != "show_warning" && call.kind != "error_box") continue;
        ++boxes;
        BOOST_TEST(call.number == row.message);
        if (row.reason != nullptr) {
            BOOST_REQUIRE(call.args.size() == 2u);
            BOOST_TEST(call.args[0].to_utf8() == path);
            BOOST_TEST(call.args[1].to_utf8() == row.reason);
        }
    }
    BOOST_TEST(boxes == 1);
    BOOST_TEST((loaded.tree.first() == nullptr));
}

// The first entry that holds the model's bytes is read, as for any zipped model, and the user learns
// which one it was: an empty entry before it was named as the one read.
struct Two_Models_Row {
    const char* name;
    bool first_empty;
    const char* named; // the entry the note names
};
std::ostream& operator<<(std::ostream& out, const Two_Models_Row& row) {
    return out << row.name;
}
const Two_Models_Row two_models_rows[] = {
    {"two models", false, "\"first.ifc\", was read"},
    {"an empty entry before the model", true, "\"second.IFC\", the first of them that holds data, was read"},
};

BOOST_DATA_TEST_CASE(a_zip_with_two_models_reads_the_first_and_says_so, bdata::make(two_models_rows), row) {
    const Scratch_Folder folder("bad_input_two_models");
    const std::string path = folder.file("two.ifczip");
    {
        const std::string model = read_text(repository_file("samples/small_building.ifc"));
        Zip_Write_File zip(UnicodeString::from_utf8(path), true);
        zip.begin_entry("first.ifc");
        if (!row.first_empty) zip.write(model.data(), model.size());
        zip.begin_entry("second.IFC");
        zip.write(model.data(), model.size());
        zip.close();
    }
    Loaded loaded;
    BOOST_REQUIRE(loaded.load_path(path) == model_load_ok);
    BOOST_TEST(nodes_of_type(loaded.tree, IfcWall).size() == 1u);
    int notes = 0;
    for (const Ui_Call& call : loaded.ui.calls())
        if (call.kind == "error_box") {
            ++notes;
            const std::string text = call.text.to_utf8();
            BOOST_TEST(text.find(row.named) != std::string::npos, text);
            BOOST_TEST(text.find(" 2 ") != std::string::npos, text);
        } else {
            BOOST_TEST(call.kind != "show_warning");
        }
    BOOST_TEST(notes == 1);
}

namespace {

struct Failing_Row {
    const char* name;
    std::string (*make)();
};
std::ostream& operator<<(std::ostream& out, const Failing_Row& row) {
    return out << row.name;
}

std::string without_project() {
    std::string text = read_text(repository_file("samples/small_building.ifc"));
    const std::size_t at = text.find("#30=IFCPROJECT");
    return text.erase(at, text.find('\n', at) + 1 - at);
}
// The cycles above, in a file that also names a second project.
std::string cycles_and_two_projects() {
    return small_building_with(std::string(cycle_rows[1].records) + cycle_rows[4].records +
                               "#301=IFCPROJECT('2Xj8ZrZ0nB8fKq2b8d0399',#5,'Second',$,$,$,$,(#24),#14);\n");
}
std::string duplicate_number() {
    return small_building_with(
        "#70=IFCWALL('2Xj8ZrZ0nB8fKq2b8d0398',#5,'Twin',$,$,#69,#66,$,.SOLIDWALL.);\n");
}

const Failing_Row failing_rows[] = {
    {"no project", without_project},
    {"cycles and two projects", cycles_and_two_projects},
    {"a number used twice", duplicate_number},
};

} // namespace

// The failed file's tree is left empty, with no entity, and the same tree then takes a good file.
BOOST_DATA_TEST_CASE(a_failed_load_leaves_an_empty_model_and_a_good_file_loads_after_it,
                     bdata::make(failing_rows), row) {
    Loaded loaded;
    BOOST_TEST(loaded.load_text(row.make()) == model_load_failed);
    BOOST_TEST((loaded.tree.first() == nullptr));
    uint32_t entities = 0;
    for (uint32_t id = 0; id < loaded.tree.entities.count(); ++id)
        entities += loaded.tree.entities.at(static_cast<int32_t>(id)) != nullptr;
    BOOST_TEST(entities == 0u);
    BOOST_TEST(second_parent_pairs.count() == 0u);
    Ifc_File good;
    good.path = UnicodeString::from_utf8(repository_file("samples/small_building.ifc"));
    BOOST_REQUIRE(load_model(loaded.tree, good, {}) == model_load_ok);
    check_sound_tree(loaded.tree);
    BOOST_TEST(nodes_of_type(loaded.tree, IfcWall).size() == 1u);
    BOOST_TEST(nodes_of_type(loaded.tree, IfcSlab).size() == 1u);
}

// Into an open model: a file that crashed the loader before, then a truncated one, then a good one.
BOOST_AUTO_TEST_CASE(an_open_model_keeps_its_files_through_broken_ones) {
    const Scratch_Folder folder("bad_input_open_model");
    std::string truncated = read_text(repository_file("samples/small_building.ifc"));
    truncated.resize(truncated.find("#70=IFCWALL(") + 20);
    const std::string crash = folder.write("crash.ifc", small_building_with(cycle_rows[2].records));
    const std::string cut = folder.write("cut.ifc", truncated);
    const std::string good =
        folder.write("good.ifc", read_text(repository_file("samples/small_building.ifc")));
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Ifc_Tree model;
    Ifc_File_Tree pending;
    queue_file(pending, crash);
    BOOST_TEST(load_files(model, pending, {}).loaded == 1u);
    const uint32_t nodes_after_first = model.count();
    queue_file(pending, cut);
    const Load_Files_Result failed = load_files(model, pending, {});
    BOOST_TEST(failed.failed == 1u);
    BOOST_TEST(model.count() == nodes_after_first);
    queue_file(pending, good);
    BOOST_TEST(load_files(model, pending, {}).loaded == 1u);
    BOOST_TEST(top_level_count(model) == 2);
    BOOST_TEST(nodes_of_type(model, IfcWall).size() == 2u);
}

namespace {

// The small building with every point of the file at 1e308 (a coordinate each).
std::string small_building_far_away() {
    std::string text = read_text(repository_file("samples/small_building.ifc"));
    const std::string point = "IFCCARTESIANPOINT((";
    int points = 0;
    for (std::size_t at = text.find(point); at != std::string::npos; at = text.find(point, at + 1)) {
        const std::size_t open = at + point.size(), close = text.find(')', open);
        const auto coordinates = std::count(text.begin() + static_cast<std::ptrdiff_t>(open),
                                            text.begin() + static_cast<std::ptrdiff_t>(close), ',') +
                                 1;
        std::string far;
        for (int i = 0; i < coordinates; ++i)
            far += i == 0 ? "1.E308" : ",1.E308";
        text.replace(open, close - open, far);
        ++points;
    }
    BOOST_TEST(points == 5);
    return text;
}

} // namespace

// A file whose every coordinate is out of range has nothing to draw: the load says how many of
// its products were left out, naming each and why, instead of showing an empty view silently.
BOOST_AUTO_TEST_CASE(a_file_placed_out_of_range_says_how_many_products_were_left_out_and_why) {
    Loaded loaded;
    BOOST_REQUIRE(loaded.load_text(small_building_far_away(), "far.ifc") == model_load_ok);
    const std::string lines = parts_left_out_lines(loaded, "2"); // the wall and the slab
    BOOST_TEST(lines.find("#70 IfcWall 'Wall A'") != std::string::npos, lines);
    BOOST_TEST(lines.find("#89 IfcSlab 'Floor slab'") != std::string::npos, lines);
    BOOST_TEST(lines.find("out of range") != std::string::npos, lines);
    // The same file in its place shows no such message.
    Loaded near;
    BOOST_REQUIRE(near.load_text(read_text(repository_file("samples/small_building.ifc")), "near.ifc") ==
                  model_load_ok);
    for (const Ui_Call& call : near.ui.calls())
        BOOST_TEST(call.kind != "show_warning");
}

namespace {

// The small building (in millimetres) with the slab's text changed: its solid's position, or the slab
// shown through a map whose origin or operator is changed.
struct Far_Slab_Row {
    const char* name;
    const char* from;
    const char* to;
    bool left_out;
};
std::ostream& operator<<(std::ostream& os, const Far_Slab_Row& row) {
    return os << row.name;
}
const char* const slab_solid = "#84=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#83));";
const std::string slab_mapped = std::string("#84=IFCSHAPEREPRESENTATION(#25,'Body','MappedRepresentation',(#203));\n") +
                                "#200=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#83));\n"
                                "#201=IFCREPRESENTATIONMAP(#204,#200);\n#202=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#20,";
const Far_Slab_Row far_slab_rows[] = {
    {"a point at 1E300", "#81=IFCCARTESIANPOINT((0.,0.,-250.));", "#81=IFCCARTESIANPOINT((0.,0.,1.E300));", true},
    {"a point at -2E12 mm (2E9 m)", "#81=IFCCARTESIANPOINT((0.,0.,-250.));",
     "#81=IFCCARTESIANPOINT((-2.E12,0.,-250.));", true},
    {"a point at 2E9 mm (2E6 m), kept", "#81=IFCCARTESIANPOINT((0.,0.,-250.));",
     "#81=IFCCARTESIANPOINT((2.E9,0.,-250.));", false},
    {"a map's origin at 1E300", slab_solid, "", true},
    {"an operator's scale of 1E300", slab_solid, "", true},
};

std::string far_slab_text(const Far_Slab_Row& row) {
    std::string text = read_text(repository_file("samples/small_building.ifc"));
    std::string to = row.to;
    if (std::string(row.name).find("origin") != std::string::npos)
        to = slab_mapped + "1.);\n#203=IFCMAPPEDITEM(#201,#202);\n#204=IFCAXIS2PLACEMENT3D(#205,$,$);\n"
                           "#205=IFCCARTESIANPOINT((1.E300,0.,0.));";
    else if (std::string(row.name).find("scale") != std::string::npos)
        to = slab_mapped + "1.E300);\n#203=IFCMAPPEDITEM(#201,#202);\n#204=IFCAXIS2PLACEMENT3D(#20,$,$);";
    const std::size_t at = text.find(row.from);
    BOOST_TEST_REQUIRE(at != std::string::npos);
    text.replace(at, std::strlen(row.from), to);
    return text;
}

} // namespace

// One product reaching 1E300 (a point, a map's origin, an operator's scale) moved the model's centre
// to 5E299, every other product 5E299 away in the view. A product whose box reaches past 1E9 m from
// the origin (after the file's millimetres) is left out of the view and of the model's box, named;
// the wall keeps its place about the centre. Within the bound the slab is kept.
BOOST_DATA_TEST_CASE(a_product_reaching_out_of_range_is_left_out_of_the_model_box, bdata::make(far_slab_rows),
                     row) {
    Loaded near;
    BOOST_REQUIRE(near.load_text(read_text(repository_file("samples/small_building.ifc")), "near.ifc") ==
                  model_load_ok);
    OpenGL::Vector3d near_min, near_max;
    BOOST_REQUIRE(nodes_of_type(near.tree, IfcWall)[0]->get_product()->get_mesh_bounds(near_min, near_max));
    Loaded loaded;
    BOOST_REQUIRE(loaded.load_text(far_slab_text(row), "far_slab.ifc") == model_load_ok);
    BOOST_TEST(std::isfinite(global_model_offset.x));
    BOOST_TEST(std::fabs(global_model_offset.z) < 1e4);
    Ifc_Product* wall = nodes_of_type(loaded.tree, IfcWall)[0]->get_product();
    Ifc_Product* slab = nodes_of_type(loaded.tree, IfcSlab)[0]->get_product();
    OpenGL::Vector3d min, max;
    BOOST_REQUIRE(wall->get_mesh_bounds(min, max));
    // The wall's size is the same, and it lies within the building's few metres of the centre.
    BOOST_TEST(std::fabs((max.x - min.x) - (near_max.x - near_min.x)) < 1e-6);
    BOOST_TEST(std::fabs((max.z - min.z) - (near_max.z - near_min.z)) < 1e-6);
    if (!row.left_out) {
        BOOST_TEST(slab->has_geometry());
        for (const Ui_Call& call : loaded.ui.calls())
            BOOST_TEST(call.kind != "show_warning");
        return;
    }
    BOOST_TEST(std::fabs(min.z) < 10.);
    BOOST_TEST(std::fabs(max.x) < 10.);
    OpenGL::Vector3d slab_min, slab_max;
    BOOST_TEST(!slab->get_mesh_bounds(slab_min, slab_max));
    const std::string lines = parts_left_out_lines(loaded, "1");
    BOOST_TEST(lines.find("#89 IfcSlab 'Floor slab' reaches coordinates out of range") != std::string::npos,
               lines);
    BOOST_TEST(lines.find("more than 1E9 m from the origin") != std::string::npos, lines);
}

// A mapped item whose map's representation holds that mapped item again, one map deep or through a
// second map: the cycle was cut where the records were made, and the slab kept what the cut left (no
// geometry, or the solid beside the mapped item) without a word, while a longer cycle was named. It is
// named the same way now, and the wall is drawn as before.
BOOST_AUTO_TEST_CASE(a_cycle_of_one_or_two_maps_is_named_as_a_longer_one_is) {
    const std::string head = "#84=IFCSHAPEREPRESENTATION(#25,'Body','MappedRepresentation',(#203));\n"
                             "#202=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#20,1.,$);\n";
    const struct {
        const char* name;
        std::string records;
    } rows[] = {
        {"one map", head + "#200=IFCSHAPEREPRESENTATION(#25,'Body','MappedRepresentation',(#203));\n"
                           "#201=IFCREPRESENTATIONMAP(#82,#200);\n#203=IFCMAPPEDITEM(#201,#202);"},
        {"one map beside a solid", head + "#200=IFCSHAPEREPRESENTATION(#25,'Body','MappedRepresentation',(#83,#203));\n"
                                          "#201=IFCREPRESENTATIONMAP(#82,#200);\n#203=IFCMAPPEDITEM(#201,#202);"},
        {"two maps", head + "#200=IFCSHAPEREPRESENTATION(#25,'Body','MappedRepresentation',(#83,#206));\n"
                            "#201=IFCREPRESENTATIONMAP(#82,#200);\n#203=IFCMAPPEDITEM(#201,#202);\n"
                            "#204=IFCSHAPEREPRESENTATION(#25,'Body','MappedRepresentation',(#203));\n"
                            "#205=IFCREPRESENTATIONMAP(#82,#204);\n#206=IFCMAPPEDITEM(#205,#202);"},
        {"two maps, the second's records first",
         head + "#190=IFCSHAPEREPRESENTATION(#25,'Body','MappedRepresentation',(#203));\n"
                "#191=IFCREPRESENTATIONMAP(#82,#190);\n#192=IFCMAPPEDITEM(#191,#202);\n"
                "#200=IFCSHAPEREPRESENTATION(#25,'Body','MappedRepresentation',(#83,#192));\n"
                "#201=IFCREPRESENTATIONMAP(#82,#200);\n#203=IFCMAPPEDITEM(#201,#202);"},
    };
    for (const auto& row : rows) {
        BOOST_TEST_CONTEXT(row.name) {
            std::string text = read_text(repository_file("samples/small_building.ifc"));
            const std::size_t at = text.find(slab_solid);
            BOOST_TEST_REQUIRE(at != std::string::npos);
            text.replace(at, std::strlen(slab_solid), row.records);
            Loaded loaded;
            BOOST_REQUIRE(loaded.load_text(text, "map_cycle.ifc") == model_load_ok);
            BOOST_TEST(nodes_of_type(loaded.tree, IfcWall)[0]->get_product()->has_geometry());
            BOOST_TEST(!nodes_of_type(loaded.tree, IfcSlab)[0]->get_product()->has_geometry());
            const std::string lines = parts_left_out_lines(loaded, "1");
            BOOST_TEST(lines.find("#89 IfcSlab 'Floor slab': its mapped items map themselves again") !=
                           std::string::npos,
                       lines);
        }
    }
}

// A clothoid whose constant is tiny beside the stretch its own points span (-100 to 100) asked for
// the square of a million steps of integration from a file of 2 KB, and never finished loading; a
// constant of 1 took seconds, and so did a segment starting 1E9 along a clothoid of 200 (each of its
// points integrates from the clothoid's origin). Beyond the bound its product is left out, named
// with the constant and the start as the file gives them (they were written with six places after
// the point: a constant of 1E-300 was named as 0.000000, one of -1E300 by three hundred digits).
BOOST_AUTO_TEST_CASE(a_clothoid_beyond_its_steps_of_integration_is_left_out_and_named) {
    const std::string spiral =
        "#500=IFCCARTESIANPOINT((0.,0.));\n#501=IFCDIRECTION((1.,0.));\n#502=IFCAXIS2PLACEMENT2D(#500,#501);\n"
        "#503=IFCCLOTHOID(#502,%A);\n"
        "#504=IFCCURVESEGMENT(.CONTINUOUS.,#502,IFCLENGTHMEASURE(%S),IFCLENGTHMEASURE(100.),#503);\n"
        "#505=IFCCOMPOSITECURVE((#504),.F.);\n#506=IFCSWEPTDISKSOLID(#505,10.,$,$,$);\n"
        "#507=IFCSHAPEREPRESENTATION(#25,'Body','AdvancedSweptSolid',(#506));\n"
        "#508=IFCPRODUCTDEFINITIONSHAPE($,$,(#507));\n"
        "#509=IFCBUILDINGELEMENTPROXY('2Xj8ZrZ0nB8fKq2b8d0509',#5,'Spiral',$,$,#88,#508,$,$);\n"
        "#510=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0510',#5,$,$,(#509),#45);\n";
    const auto with_clothoid = [&](const std::string& a, const std::string& start) {
        std::string text = spiral;
        text.replace(text.find("%A"), 2, a);
        text.replace(text.find("%S"), 2, start);
        return small_building_with(text);
    };
    struct Beyond {
        const char* a;
        const char* start;
        const char* named;
    };
    const std::vector<Beyond> beyond = {{"1.", "0.", "constant 1 in "},
                                        {"1.E-3", "0.", "constant 0.001 in "},
                                        {"-1.E-3", "0.", "constant -0.001 in "},
                                        {"200.", "1.E9", "constant 200 starting at 1e+09 "},
                                        {"1.E-300", "0.", "constant 1e-300 starting at 0 "}};
    for (const auto& [a, start, named] : beyond) {
        BOOST_TEST_CONTEXT("constant " << a << ", start " << start) {
            Loaded loaded;
            BOOST_REQUIRE(loaded.load_text(with_clothoid(a, start), "spiral.ifc") == model_load_ok);
            const std::string lines = parts_left_out_lines(loaded, "1");
            BOOST_TEST(lines.find("#509 IfcBuildingElementProxy 'Spiral' is not built: A clothoid ") !=
                           std::string::npos,
                       lines);
            BOOST_TEST(lines.find(named) != std::string::npos, lines);
            BOOST_TEST(lines.find("steps of integration") != std::string::npos, lines);
            // The rest of the building is built.
            BOOST_TEST(nodes_of_type(loaded.tree, IfcWall).size() == 1u);
        }
    }
    // A clothoid of railway size is built without a message, also from a start along it.
    for (const char* start : {"0.", "-100.", "250."}) {
        BOOST_TEST_CONTEXT("start " << start) {
            Loaded railway;
            BOOST_REQUIRE(railway.load_text(with_clothoid("200.", start), "spiral.ifc") == model_load_ok);
            BOOST_TEST(count_calls(railway.ui, "show_warning", message_parts_left_out) == 0);
            const std::vector<Ifc_Tree_Node*> proxies = nodes_of_type(railway.tree, IfcBuildingElementProxy);
            BOOST_REQUIRE(proxies.size() == 1u);
            BOOST_REQUIRE(proxies[0]->get_product() != nullptr);
            BOOST_TEST(proxies[0]->get_product()->has_geometry());
        }
    }
}

// An IFC4X3 alignment whose horizontal layout is a run of transitions of segment length 1 from a
// start radius of R0 (its clothoid's constant the root of R0): each point of a transition of a tiny
// constant takes the most steps of integration a point may, and a layout of 100,000 of them took
// three minutes from a file of 20 MB. Past the steps one layout may take, the alignment is left
// without lines, named; the building is built. Transitions of railway size give their lines.
std::string alignment_of_transitions(int count, const char* start_radius) {
    std::string text =
        small_building_with("#600=IFCALIGNMENT('2Xj8ZrZ0nB8fKq2b8d0600',#5,'Track',$,$,#40,$,$);\n"
                            "#601=IFCRELAGGREGATES('2Xj8ZrZ0nB8fKq2b8d0601',#5,$,$,#41,(#600));\n"
                            "#602=IFCALIGNMENTHORIZONTAL('2Xj8ZrZ0nB8fKq2b8d0602',#5,$,$,$,#40,$);\n"
                            "#603=IFCRELNESTS('2Xj8ZrZ0nB8fKq2b8d0603',#5,$,$,#600,(#602));\n");
    std::string segments;
    std::string nested;
    for (int i = 0; i < count; ++i) {
        const auto ref = [&](int k) { return "#" + std::to_string(10000 + 3 * i + k); };
        segments += ref(0) + "=IFCCARTESIANPOINT((" + std::to_string(i) + ".,0.));\n";
        segments += ref(1) + "=IFCALIGNMENTHORIZONTALSEGMENT($,$," + ref(0) + ",0.," + start_radius +
                    ",0.,1.,$,.CLOTHOID.);\n";
        // GlobalIds of 22 characters: 17 of their own and the segment's number of 5.
        segments += ref(2) + "=IFCALIGNMENTSEGMENT('3Xj8ZrZ0nB8fKq2b8" + ref(2).substr(1) +
                    "',#5,$,$,$,#40,$," + ref(1) + ");\n";
        nested += (i == 0 ? "" : ",") + ref(2);
    }
    segments += "#604=IFCRELNESTS('2Xj8ZrZ0nB8fKq2b8d0604',#5,$,$,#602,(" + nested + "));\n";
    text.insert(text.rfind("ENDSEC;"), segments);
    text.replace(text.find("FILE_SCHEMA(('IFC4'))"), 21, "FILE_SCHEMA(('IFC4X3_ADD2'))");
    return text;
}

const Ifc_Alignment* only_alignment(const Loaded& loaded) {
    const std::vector<Ifc_Tree_Node*> nodes = nodes_of_type(loaded.tree, IfcAlignment);
    BOOST_REQUIRE(nodes.size() == 1u);
    const auto* alignment = dynamic_cast<const Ifc_Alignment*>(nodes[0]->get_product());
    BOOST_REQUIRE(alignment != nullptr);
    BOOST_REQUIRE(alignment->horizontal != nullptr);
    return alignment;
}

BOOST_AUTO_TEST_CASE(an_alignment_past_the_steps_of_integration_of_a_layout_is_named_without_lines) {
    Loaded loaded;
    BOOST_REQUIRE(loaded.load_text(alignment_of_transitions(60, "1.E-300"), "track.ifc") == model_load_ok);
    const std::string lines = parts_left_out_lines(loaded, "1");
    BOOST_TEST(
        lines.find("#600 IfcAlignment 'Track' is not built: The transitions of its layout take more than "
                   "the 8388608 steps of integration") != std::string::npos,
        lines);
    BOOST_TEST(only_alignment(loaded)->horizontal->solids.empty());
    BOOST_TEST(nodes_of_type(loaded.tree, IfcWall).size() == 1u);
    BOOST_TEST(nodes_of_type(loaded.tree, IfcWall)[0]->get_product()->has_geometry());

    Loaded railway;
    BOOST_REQUIRE(railway.load_text(alignment_of_transitions(60, "300."), "track.ifc") == model_load_ok);
    BOOST_TEST(count_calls(railway.ui, "show_warning", message_parts_left_out) == 0);
    BOOST_TEST(!only_alignment(railway)->horizontal->solids.empty());
}

// Each clothoid's points may take 4,194,304 steps of integration, and a hundred clothoids each
// just within that bound (14 KB) took 8 s to load. All the clothoids of a file together now take
// at most 64 steps a record of the file, and never fewer than 16,777,216: of five proxies swept
// along clothoids of 4,000,683 steps each, four are built and the last to come is named.
BOOST_AUTO_TEST_CASE(clothoids_past_the_steps_of_integration_of_a_file_are_left_out_and_named) {
    std::string records = "#500=IFCCARTESIANPOINT((0.,0.));\n#501=IFCDIRECTION((1.,0.));\n"
                          "#502=IFCAXIS2PLACEMENT2D(#500,#501);\n";
    std::string proxies;
    for (int k = 0; k < 5; ++k) {
        const auto ref = [&](int i) { return "#" + std::to_string(510 + 10 * k + i); };
        records += ref(0) + "=IFCCLOTHOID(#502,5.);\n" + ref(1) +
                   "=IFCCURVESEGMENT(.CONTINUOUS.,#502,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(10.)," + ref(0) +
                   ");\n" + ref(2) + "=IFCCOMPOSITECURVE((" + ref(1) + "),.F.);\n" + ref(3) +
                   "=IFCSWEPTDISKSOLID(" + ref(2) + ",0.1,$,$,$);\n" + ref(4) +
                   "=IFCSHAPEREPRESENTATION(#25,'Body','AdvancedSweptSolid',(" + ref(3) + "));\n" + ref(5) +
                   "=IFCPRODUCTDEFINITIONSHAPE($,$,(" + ref(4) + "));\n" + ref(6) +
                   "=IFCBUILDINGELEMENTPROXY('2Xj8ZrZ0nB8fKq2b8d0" + ref(6).substr(1) +
                   "',#5,'Spiral',$,$,#88," + ref(5) + ",$,$);\n";
        proxies += (k == 0 ? "" : ",") + ref(6);
    }
    records +=
        "#600=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0600',#5,$,$,(" + proxies + "),#45);\n";
    Loaded loaded;
    BOOST_REQUIRE(loaded.load_text(small_building_with(records), "spirals.ifc") == model_load_ok);
    const std::string lines = parts_left_out_lines(loaded, "1");
    // What is left when the last comes is what the four disks before it left, their segments'
    // stretches taking steps from the same budget as the clothoids' own points: at most the 774,484
    // their own points leave.
    const std::string refusal = " IfcBuildingElementProxy 'Spiral' is not built: A clothoid of constant 5 in "
                                "4001 points takes 4000683 steps of integration, more than the ";
    const std::size_t at = lines.find(refusal);
    BOOST_REQUIRE_MESSAGE(at != std::string::npos, lines);
    const std::size_t left_at = at + refusal.size();
    const std::size_t left_end = lines.find(' ', left_at);
    BOOST_REQUIRE(left_end != std::string::npos);
    const long long left = std::stoll(lines.substr(left_at, left_end - left_at));
    BOOST_TEST(left <= 774484);
    BOOST_TEST(left >= 774484 - 5 * 4001);
    const std::string rest = " left of the 16777216 the clothoids of a file of";
    BOOST_TEST(lines.compare(left_end, rest.size(), rest) == 0, lines);
    int built = 0;
    for (const Ifc_Tree_Node* node : nodes_of_type(loaded.tree, IfcBuildingElementProxy))
        built += node->get_product() != nullptr && node->get_product()->has_geometry() ? 1 : 0;
    BOOST_TEST(built == 4);
    BOOST_TEST(nodes_of_type(loaded.tree, IfcWall)[0]->get_product()->has_geometry());
}

// A fixed reference (or directrix-derived) sweep whose reference runs along its directrix gives
// its sections no direction across it: the product was left without faces and without a word.
// It is named now, and the same sweep with a reference across its directrix is built.
BOOST_AUTO_TEST_CASE(a_sweep_whose_reference_runs_along_its_directrix_is_left_out_and_named) {
    const auto with_reference = [](const char* entity, const char* reference) {
        return small_building_with(
            std::string("#500=IFCCARTESIANPOINT((0.,0.,0.));\n#501=IFCCARTESIANPOINT((1000.,0.,0.));\n"
                        "#502=IFCPOLYLINE((#500,#501));\n#503=IFCDIRECTION(") +
            reference +
            ");\n#504=IFCCARTESIANPOINT((0.,0.));\n#505=IFCAXIS2PLACEMENT2D(#504,$);\n"
            "#506=IFCRECTANGLEPROFILEDEF(.AREA.,$,#505,100.,200.);\n#507=" +
            entity +
            "(#506,$,#502,$,$,#503);\n"
            "#508=IFCSHAPEREPRESENTATION(#25,'Body','AdvancedSweptSolid',(#507));\n"
            "#509=IFCPRODUCTDEFINITIONSHAPE($,$,(#508));\n"
            "#510=IFCBUILDINGELEMENTPROXY('2Xj8ZrZ0nB8fKq2b8d0510',#5,'Rail',$,$,#88,#509,$,$);\n"
            "#511=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0511',#5,$,$,(#510),#45);\n");
    };
    for (const char* entity :
         {"IFCFIXEDREFERENCESWEPTAREASOLID", "IFCDIRECTRIXDERIVEDREFERENCESWEPTAREASOLID"}) {
        BOOST_TEST_CONTEXT(entity) {
            for (const char* along : {"(1.,0.,0.)", "(-3.,0.,0.)", "(0.,0.,0.)"}) {
                BOOST_TEST_CONTEXT("reference " << along) {
                    Loaded loaded;
                    BOOST_REQUIRE(loaded.load_text(with_reference(entity, along), "rail.ifc") ==
                                  model_load_ok);
                    const std::string lines = parts_left_out_lines(loaded, "1");
                    BOOST_TEST(
                        lines.find("#510 IfcBuildingElementProxy 'Rail' is not built: A sweep whose fixed "
                                   "reference runs along its directrix") != std::string::npos,
                        lines);
                    BOOST_TEST(nodes_of_type(loaded.tree, IfcWall)[0]->get_product()->has_geometry());
                }
            }
            Loaded across;
            BOOST_REQUIRE(across.load_text(with_reference(entity, "(0.,0.,1.)"), "rail.ifc") ==
                          model_load_ok);
            BOOST_TEST(count_calls(across.ui, "show_warning", message_parts_left_out) == 0);
            const std::vector<Ifc_Tree_Node*> rails = nodes_of_type(across.tree, IfcBuildingElementProxy);
            BOOST_REQUIRE(rails.size() == 1u);
            BOOST_TEST(rails[0]->get_product()->has_geometry());
        }
    }
}

// A product left out for a bound one of its items passed kept the meshes of its items built before
// (the disks along one curve built before their shared budget ran out held 550 MB). Its items hold
// none now, its own ones directly or through a mapped item; an item another product reaches,
// directly (the wall's extrusion) or through the same representation map, keeps its mesh, and so
// do those products.
BOOST_AUTO_TEST_CASE(a_product_left_out_for_a_bound_keeps_no_meshes_but_those_others_share) {
    const std::string records =
        "#500=IFCCARTESIANPOINT((0.,0.));\n#501=IFCDIRECTION((1.,0.));\n#502=IFCAXIS2PLACEMENT2D(#500,#501);\n"
        "#503=IFCCLOTHOID(#502,1.E-3);\n"
        "#504=IFCCURVESEGMENT(.CONTINUOUS.,#502,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(100.),#503);\n"
        "#505=IFCCOMPOSITECURVE((#504),.F.);\n#506=IFCSWEPTDISKSOLID(#505,10.,$,$,$);\n"
        // Its own extrusion, one through a map of its own, one through a map a kept proxy places.
        "#520=IFCEXTRUDEDAREASOLID(#63,#23,#21,100.);\n#521=IFCEXTRUDEDAREASOLID(#63,#23,#21,200.);\n"
        "#522=IFCEXTRUDEDAREASOLID(#63,#23,#21,300.);\n"
        "#523=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#521));\n"
        "#524=IFCREPRESENTATIONMAP(#23,#523);\n#525=IFCMAPPEDITEM(#524,#526);\n"
        "#526=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#20,$,$);\n"
        "#527=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#522));\n"
        "#528=IFCREPRESENTATIONMAP(#23,#527);\n#529=IFCMAPPEDITEM(#528,#526);\n#530=IFCMAPPEDITEM(#528,#526);\n"
        "#507=IFCSHAPEREPRESENTATION(#25,'Body','AdvancedSweptSolid',(#64,#520,#525,#529,#506));\n"
        "#508=IFCPRODUCTDEFINITIONSHAPE($,$,(#507));\n"
        "#509=IFCBUILDINGELEMENTPROXY('2Xj8ZrZ0nB8fKq2b8d0509',#5,'Spiral',$,$,#88,#508,$,$);\n"
        "#531=IFCSHAPEREPRESENTATION(#25,'Body','MappedRepresentation',(#530));\n"
        "#532=IFCPRODUCTDEFINITIONSHAPE($,$,(#531));\n"
        "#533=IFCBUILDINGELEMENTPROXY('2Xj8ZrZ0nB8fKq2b8d0533',#5,'Mapped',$,$,#88,#532,$,$);\n"
        "#510=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0510',#5,$,$,(#509,#533),#45);\n";
    Loaded loaded;
    BOOST_REQUIRE(loaded.load_text(small_building_with(records), "spiral.ifc") == model_load_ok);
    const std::string lines = parts_left_out_lines(loaded, "1");
    BOOST_TEST(lines.find("#509 IfcBuildingElementProxy 'Spiral' is not built") != std::string::npos, lines);
    // The model's ids are its own: the extrusions are found by their depths, the products by name.
    const auto extrusion = [&](double depth) -> const Ifc_Geometric_Representation_Item* {
        for (uint32_t id = 0; id < loaded.tree.entities.count(); ++id)
            if (const auto* solid =
                    dynamic_cast<const Ifc_Extruded_Area_Solid*>(loaded.tree.entities.at(static_cast<int32_t>(id)));
                solid != nullptr && solid->Depth == depth)
                return solid;
        return nullptr;
    };
    const auto proxy = [&](const std::string& name) -> const Ifc_Product* {
        for (const Ifc_Tree_Node* node : nodes_of_type(loaded.tree, IfcBuildingElementProxy))
            if (name_of(node) == name) return node->get_product();
        return nullptr;
    };
    // By depth: the spiral's own 100 and its own map's 200 freed; the wall's 3000 and the shared
    // map's 300 kept.
    const std::vector<std::pair<double, bool>> rows = {{100., false}, {200., false}, {3000., true}, {300., true}};
    for (const auto& [depth, kept] : rows) {
        const Ifc_Geometric_Representation_Item* item = extrusion(depth);
        BOOST_REQUIRE(item != nullptr);
        BOOST_TEST((item->held_face_count() > 0) == kept, "depth " << depth);
    }
    const Ifc_Product* spiral = proxy("Spiral");
    const Ifc_Product* mapped = proxy("Mapped");
    BOOST_REQUIRE((spiral != nullptr && mapped != nullptr));
    BOOST_TEST(spiral->solids.empty());
    BOOST_TEST(mapped->has_geometry());
    const std::vector<Ifc_Tree_Node*> walls = nodes_of_type(loaded.tree, IfcWall);
    BOOST_REQUIRE(walls.size() == 1u);
    BOOST_TEST(walls[0]->get_product()->has_geometry());
}

// Signals placed along a gradient curve whose one horizontal segment cuts a stretch far out along
// its clothoid (from 1E9 on a constant of 200) or of a tiny constant: every point along it was
// integrated from the clothoid's origin, two million steps a point and three points a placement,
// minutes for a file of 10,000 placements. Each point now costs the stretch it needs, and never
// more than max_clothoid_point_steps.
BOOST_AUTO_TEST_CASE(signals_along_a_clothoid_stretch_far_out_cost_its_stretch_alone) {
    constexpr int signals = 300;
    const std::vector<std::pair<const char*, const char*>> rows = {{"200.", "1.E9"}, {"1.E-3", "0."}};
    for (const auto& [a, start] : rows) {
        BOOST_TEST_CONTEXT("constant " << a << ", start " << start) {
            std::string text = "#500=IFCCARTESIANPOINT((0.,0.));\n#501=IFCDIRECTION((1.,0.));\n"
                               "#502=IFCAXIS2PLACEMENT2D(#500,#501);\n#503=IFCCLOTHOID(#502," +
                               std::string(a) +
                               ");\n#504=IFCCURVESEGMENT(.CONTINUOUS.,#502,IFCLENGTHMEASURE(" + start +
                               "),IFCLENGTHMEASURE(100.),#503);\n#505=IFCCOMPOSITECURVE((#504),.F.);\n"
                               "#506=IFCVECTOR(#501,1.);\n#507=IFCLINE(#500,#506);\n"
                               "#508=IFCCURVESEGMENT(.CONTINUOUS.,#502,IFCLENGTHMEASURE(0.),"
                               "IFCLENGTHMEASURE(100.),#507);\n#509=IFCGRADIENTCURVE((#508),.F.,#505,$);\n";
            std::string contained;
            for (int k = 0; k < signals; ++k) {
                const int id = 1000 + 4 * k;
                char guid[23];
                std::snprintf(guid, sizeof guid, "3Signal%015d", k);
                text += "#" + std::to_string(id) + "=IFCBUILDINGELEMENTPROXY('" + guid + "',#5,'Signal " +
                        std::to_string(k) + "',$,$,#" + std::to_string(id + 1) + ",$,$,$);\n#" +
                        std::to_string(id + 1) + "=IFCLINEARPLACEMENT(#44,#" + std::to_string(id + 2) +
                        ",$);\n#" + std::to_string(id + 2) + "=IFCAXIS2PLACEMENTLINEAR(#" +
                        std::to_string(id + 3) + ",$,$);\n#" + std::to_string(id + 3) +
                        "=IFCPOINTBYDISTANCEEXPRESSION(IFCLENGTHMEASURE(" + std::to_string(k / 3.0) +
                        "),$,$,$,#509);\n";
                contained += (k == 0 ? "#" : ",#") + std::to_string(id);
            }
            text += "#9999=IFCRELCONTAINEDINSPATIALSTRUCTURE('3SignalContainment0001',#5,$,$,(" + contained +
                    "),#45);\n";
            std::string file = small_building_with(text);
            file.replace(file.find("FILE_SCHEMA(('IFC4'))"), 21, "FILE_SCHEMA(('IFC4X3_ADD2'))");
            const uint64_t before = clothoid_steps_taken();
            Loaded loaded;
            BOOST_REQUIRE(loaded.load_text(file, "signals.ifc") == model_load_ok);
            const uint64_t steps = clothoid_steps_taken() - before;
            // Three points a placement (its own and two for its tangent).
            BOOST_TEST(steps <= static_cast<uint64_t>(3 * signals * max_clothoid_point_steps), steps);
            const std::vector<Ifc_Tree_Node*> placed = nodes_of_type(loaded.tree, IfcBuildingElementProxy);
            BOOST_TEST(placed.size() == static_cast<std::size_t>(signals));
            BOOST_TEST(nodes_of_type(loaded.tree, IfcWall).size() == 1u);
        }
    }
}

namespace {

struct Chain_Row {
    const char* name;
    const char* record; // a member of the chain, with %s for its GlobalId, owner and name
    const char* holder; // the relationship that places the chain's first member (#1000)
    int16_t type_code;
    bool holder_first; // the holder's id comes before the chain's (else after it)
};
std::ostream& operator<<(std::ostream& out, const Chain_Row& row) {
    return out << row.name << (row.holder_first ? ", placed first" : ", placed last");
}

constexpr const char* proxy_record = "IFCBUILDINGELEMENTPROXY(%s,$,$,$,$,$,$)";
constexpr const char* contained_in_storey =
    "IFCRELCONTAINEDINSPATIALSTRUCTURE('3Xj8ZrZ0nB8fKq2b8d0000',#5,$,$,(#1000),#45)";
constexpr const char* storey_record = "IFCBUILDINGSTOREY(%s,$,$,$,$,$,.ELEMENT.,0.)";
constexpr const char* aggregated_by_storey = "IFCRELAGGREGATES('3Xj8ZrZ0nB8fKq2b8d0000',#5,$,$,#45,(#1000))";

const Chain_Row chain_rows[] = {
    {"elements each aggregating the next, the first in the storey", proxy_record, contained_in_storey,
     IfcBuildingElementProxy, false},
    {"elements each aggregating the next, the first in the storey", proxy_record, contained_in_storey,
     IfcBuildingElementProxy, true},
    {"storeys each aggregating the next, the first under the storey", storey_record, aggregated_by_storey,
     IfcBuildingStorey, false},
    {"storeys each aggregating the next, the first under the storey", storey_record, aggregated_by_storey,
     IfcBuildingStorey, true},
};

// The small building with a chain of count members, member i (#1000+2i, named "Pi") aggregating
// member i+1 in relationship #1001+2i, or with deepest_first in #1001+2(count-2-i): the deepest
// link first.
std::string small_building_with_chain(const Chain_Row& row, int count, bool deepest_first = false) {
    const auto global_id = [](char letter, int i) {
        const std::string digits = std::to_string(i);
        return "'" + std::string(1, letter) + std::string(21 - digits.size(), '0') + digits + "'";
    };
    std::string records;
    for (int i = 0; i < count; ++i) {
        std::string member = row.record;
        member.replace(member.find("%s"), 2, global_id('p', i) + ",#5,'P" + std::to_string(i) + "'");
        records += "#" + std::to_string(1000 + 2 * i) + "=" + member + ";\n";
        if (i + 1 < count) {
            const int link = deepest_first ? count - 2 - i : i;
            records += "#" + std::to_string(1001 + 2 * link) + "=IFCRELAGGREGATES(" + global_id('a', i) +
                       ",#5,$,$,#" + std::to_string(1000 + 2 * i) + ",(#" + std::to_string(1002 + 2 * i) +
                       "));\n";
        }
    }
    records += "#" + std::to_string(row.holder_first ? 900 : 1000 + 2 * count) + "=" + row.holder + ";\n";
    return small_building_with(records);
}

// The chain's members in the tree, in tree order.
std::vector<Ifc_Tree_Node*> chain_members(const Ifc_Tree& tree, const Chain_Row& row) {
    std::vector<Ifc_Tree_Node*> chain;
    for (Ifc_Tree_Node* node : nodes_of_type(tree, row.type_code))
        if (name_of(node) != "Ground floor") chain.push_back(node);
    return chain;
}

} // namespace

// Every placement walks from its parent to the top, so a chain nested ever deeper would take the
// square of its length to load. A placement whose parent lies max_placement_depth levels below
// the top of what the file built so far is left out with what it holds, as a cycle is, and the
// load says so. Placed in the storey first, the chain reaches that depth and no further; placed
// last, its first max_placement_depth + 1 members stay. Each refused member starts a chain of
// its own, which nothing places.
BOOST_DATA_TEST_CASE(a_chain_nested_deeper_than_the_bound_keeps_its_first_levels_and_says_so,
                     bdata::make(chain_rows), row) {
    constexpr int members = 20000;
    Loaded loaded;
    BOOST_REQUIRE(loaded.load_text(small_building_with_chain(row, members), "deep.ifc") == model_load_ok);
    check_sound_tree(loaded.tree);
    const std::vector<Ifc_Tree_Node*> chain = chain_members(loaded.tree, row);
    BOOST_REQUIRE(chain.size() > 1u);
    const Smp_Node* storey = chain.front()->find_ancestor_of_type(IfcBuildingStorey);
    BOOST_REQUIRE(storey != nullptr);
    BOOST_TEST(name_of(storey) == "Ground floor");
    for (std::size_t i = 0; i < chain.size(); ++i) {
        BOOST_TEST(name_of(chain[i]) == "P" + std::to_string(i));
        if (i > 0) BOOST_TEST(chain[i]->parent() == chain[i - 1], "member " << i);
        BOOST_TEST(chain[i]->get_product() != nullptr);
    }
    const auto kept = static_cast<int>(chain.size());
    if (row.holder_first) {
        BOOST_TEST(chain.back()->depth() == max_placement_depth);
    } else {
        BOOST_TEST(kept == max_placement_depth + 1);
        BOOST_TEST(chain.back()->depth() == chain.front()->depth() + max_placement_depth);
    }
    BOOST_TEST(chain.back()->first_child() == nullptr);
    // The wall and the slab keep their storey.
    BOOST_TEST(nodes_of_type(loaded.tree, IfcWall).size() == 1u);
    BOOST_TEST(nodes_of_type(loaded.tree, IfcSlab).size() == 1u);
    // Refused: member kept, then every max_placement_depth + 1 after it.
    const int refused = (members - kept - 1) / (max_placement_depth + 1) + 1;
    const std::string first_line =
        "#" + std::to_string(1000 + 2 * kept) + " " +
        (row.type_code == IfcBuildingStorey ? "IfcBuildingStorey" : "IfcBuildingElementProxy") + " 'P" +
        std::to_string(kept) + "': nested more than 1000 levels deep";
    const std::string second = "'P" + std::to_string(kept + max_placement_depth + 1) + "'";
    const std::string lines = parts_left_out_lines(loaded, std::to_string(refused));
    BOOST_TEST(lines.find(first_line) != std::string::npos, lines);
    BOOST_TEST(lines.find(second) != std::string::npos, lines);
}

// Nesting within the bound stays as the file has it, without a message: placed last, a chain of
// max_placement_depth + 1 members is kept whole.
BOOST_DATA_TEST_CASE(a_chain_within_the_bound_is_kept_whole, bdata::make(chain_rows), row) {
    const int members = row.holder_first ? max_placement_depth - 10 : max_placement_depth + 1;
    Loaded loaded;
    BOOST_REQUIRE(loaded.load_text(small_building_with_chain(row, members), "deep.ifc") == model_load_ok);
    BOOST_TEST(chain_members(loaded.tree, row).size() == static_cast<std::size_t>(members));
    BOOST_TEST(count_calls(loaded.ui, "show_warning", message_parts_left_out) == 0);
}

// A chain whose links come deepest first is built from the bottom up: each link places a member
// under one that nothing holds yet, so the bound on placements does not meet it, and the whole
// chain comes into the storey at last. What then hangs deeper than max_tree_depth is left out with
// what it holds and said so, as a placement refused for its depth. Letting the model go frees the
// left-out chain (each node's deletion nested the next one's, and a chain this deep overflowed
// the stack).
BOOST_AUTO_TEST_CASE(a_chain_linked_deepest_first_keeps_its_first_levels_and_is_let_go) {
    constexpr int members = 100000;
    const std::string text = small_building_with_chain(chain_rows[0], members, true);
    Loaded loaded;
    BOOST_REQUIRE(loaded.load_text(text, "deep.ifc") == model_load_ok);
    check_sound_tree(loaded.tree);
    const std::vector<Ifc_Tree_Node*> chain = chain_members(loaded.tree, chain_rows[0]);
    BOOST_TEST_REQUIRE(chain.size() > 1u);
    BOOST_TEST(chain.back()->depth() == max_tree_depth);
    const auto kept = static_cast<int>(chain.size());
    BOOST_TEST(name_of(chain.back()) == "P" + std::to_string(kept - 1));
    BOOST_TEST(chain.back()->first_child() == nullptr);
    BOOST_TEST(nodes_of_type(loaded.tree, IfcWall).size() == 1u);
    const std::string first_line = "#" + std::to_string(1000 + 2 * kept) + " IfcBuildingElementProxy 'P" +
                                   std::to_string(kept) + "': nested more than 1000 levels deep";
    const std::string lines = parts_left_out_lines(loaded, "1");
    BOOST_TEST(lines.find(first_line) != std::string::npos, lines);
}

// What the cut leaves out is cut again, piece by piece, so that no piece is deeper than the tree
// may be: the resolution of second placements walks from each of a piece's nodes to its top, and
// a chain of 50,000 levels linked deepest first, each member placed a second time, took the square
// of its length (10 s; 26 s with storeys). Of a chain of 10,000 nodes no node then lies more than
// max_tree_depth below the top of its piece, and only the first cut is counted as left out.
BOOST_AUTO_TEST_CASE(what_the_depth_cut_leaves_out_is_cut_into_pieces_no_deeper_than_the_tree) {
    constexpr int levels = 10000;
    Dptr_vct<Ifc_Tree_Node*>* const saved = current_node_table;
    current_node_table = nullptr;
    {
        Ifc_Tree tree;
        Ifc_Tree_Node* top = nullptr;
        Ifc_Tree_Node* deepest = nullptr;
        for (int level = levels - 1; level >= 0; --level) {
            auto* node = new Ifc_Tree_Node(static_cast<uint32_t>(1000000 + level), IfcBuildingElementProxy);
            if (top != nullptr)
                node->add_child(top);
            else
                deepest = node;
            top = node;
        }
        tree.add(top);
        take_deep_placements();
        leave_out_nodes_nested_too_deep(tree);
        BOOST_TEST(take_deep_placements().count == 1u);
        int below_top = 0;
        for (const Smp_Node* n = deepest; n->parent() != nullptr; n = n->parent())
            ++below_top;
        BOOST_TEST(below_top <= max_tree_depth);
        BOOST_TEST(below_top == (levels - 1) % (max_tree_depth + 1));
        int in_tree = 0;
        for (Smp_Node* n = tree.first(); n != nullptr; n = n->next())
            ++in_tree;
        BOOST_TEST(in_tree == max_tree_depth + 1);
        delete_copies_nested_too_deep();
    }
    current_node_table = saved;
}

// Each listing of an object gave it another copy of the set's rows: a set of 1,000 properties
// given to one wall 100,000 times in one relationship (a 470 KB file) made 100 million rows, 5.4
// GB. The wall's Pset_WallCommon, given to it three times more by two relationships (the slab
// once), shows once below each, with its two properties.
BOOST_AUTO_TEST_CASE(a_set_given_to_an_object_several_times_shows_once) {
    Loaded loaded;
    BOOST_REQUIRE(loaded.load_text(small_building_with(
                      "#104=IFCRELDEFINESBYPROPERTIES('2Xj8ZrZ0nB8fKq2b8d0104',#5,$,$,(#70,#70,#89),#102);\n"
                      "#105=IFCRELDEFINESBYPROPERTIES('2Xj8ZrZ0nB8fKq2b8d0105',#5,$,$,(#70),#102);\n")) ==
                  model_load_ok);
    for (const int16_t type : {IfcWall, IfcSlab}) {
        const std::vector<Ifc_Tree_Node*> placed = nodes_of_type(loaded.tree, type);
        BOOST_REQUIRE(placed.size() == 1u);
        const Ifc_Tree_Node* properties = placed.front()->property_node();
        BOOST_REQUIRE(properties != nullptr);
        int sets = 0, rows = 0;
        for (const Smp_Node* n = properties->first_child(); n != nullptr; n = n->next_sibling())
            if (name_of(n) == "Pset_WallCommon") {
                ++sets;
                rows += n->child_count();
            }
        BOOST_TEST(sets == 1, type);
        BOOST_TEST(rows == 2, type);
    }
}

// Triangles of a face set and segments of an indexed poly curve naming points past their point
// list were dropped without a word. The rest of the item is drawn as before, and one warning names
// the item with the count of what it leaves out.
BOOST_AUTO_TEST_CASE(points_past_the_point_list_are_left_out_and_named) {
    const std::string shape =
        "#905=IFCPRODUCTDEFINITIONSHAPE($,$,(#904));\n"
        "#906=IFCBUILDINGELEMENTPROXY('2Xj8ZrZ0nB8fKq2b8d0906',#5,'Indexed',$,$,#88,#905,$,$);\n"
        "#907=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0907',#5,$,$,(#906),#45);\n";
    const struct {
        const char* name;
        std::string records;
        const char* named;
    } rows[] = {
        {"a face set",
         "#900=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1000.,0.,0.),(0.,1000.,0.),(0.,0.,1000.)),$);\n"
         "#901=IFCTRIANGULATEDFACESET(#900,$,.F.,((1,2,3),(1,2,4),(1,3,99999),(0,1,2)),$);\n"
         "#904=IFCSHAPEREPRESENTATION(#25,'Body','Tessellation',(#901));\n",
         "#901 IfcTriangulatedFaceSet: 2 of its 4 triangles name points beyond the 4 of its point list"},
        {"a poly curve",
         "#900=IFCCARTESIANPOINTLIST2D(((0.,0.),(1000.,0.),(1000.,500.)),$);\n"
         "#901=IFCINDEXEDPOLYCURVE(#900,(IFCLINEINDEX((1,2)),IFCLINEINDEX((2,3,7)),"
         "IFCARCINDEX((3,1,2147483647))),.F.);\n"
         "#902=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#901);\n"
         "#903=IFCEXTRUDEDAREASOLID(#902,#23,#21,100.);\n"
         "#904=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#903));\n",
         "#901 IfcIndexedPolyCurve: 2 of its 3 segments name points beyond the 3 of its point list"},
    };
    for (const auto& row : rows) {
        BOOST_TEST_CONTEXT(row.name) {
            Loaded loaded;
            BOOST_REQUIRE(loaded.load_text(small_building_with(row.records + shape)) == model_load_ok);
            const std::vector<Ifc_Tree_Node*> proxies = nodes_of_type(loaded.tree, IfcBuildingElementProxy);
            BOOST_REQUIRE(proxies.size() == 1u);
            BOOST_TEST(proxies.front()->get_product()->has_geometry());
            const std::string lines = parts_left_out_lines(loaded, "1");
            BOOST_TEST(lines.find(row.named) != std::string::npos, lines);
        }
    }
}

// A set listing one property again and again made a row for each listing up to the rows a set
// may show, and named the rest as left out ("999,000 members of its complex properties are left
// out" for a set listing one property a million times, 5 MB), though the repeated rows go again
// at once. Each listing after the first is the row shown already: the set shows its two rows,
// and nothing is named.
BOOST_AUTO_TEST_CASE(a_set_listing_one_property_many_times_shows_it_once_and_names_nothing) {
    std::string members = "#101";
    for (int i = 0; i < 5000; ++i)
        members += ",#100";
    Loaded loaded;
    BOOST_REQUIRE(loaded.load_text(small_building_with(
                      "#910=IFCPROPERTYSET('2Xj8ZrZ0nB8fKq2b8d0910',#5,'Pset_Listed',$,(" + members +
                      "));\n"
                      "#911=IFCRELDEFINESBYPROPERTIES('2Xj8ZrZ0nB8fKq2b8d0911',#5,$,$,(#70),#910);\n")) ==
                  model_load_ok);
    const std::vector<Ifc_Tree_Node*> walls = nodes_of_type(loaded.tree, IfcWall);
    BOOST_REQUIRE(walls.size() == 1u);
    const Ifc_Tree_Node* properties = walls.front()->property_node();
    BOOST_REQUIRE(properties != nullptr);
    std::vector<std::string> rows;
    for (const Smp_Node* n = properties->first_child(); n != nullptr; n = n->next_sibling())
        if (name_of(n) == "Pset_Listed")
            for (const Smp_Node* row = n->first_child(); row != nullptr; row = row->next_sibling())
                rows.push_back(name_of(row));
    std::sort(rows.begin(), rows.end());
    BOOST_TEST((rows == std::vector<std::string>{"IsExternal", "Reference"}));
    for (const Ui_Call& call : loaded.ui.calls())
        BOOST_TEST(call.kind != "show_warning", (call.args.size() > 1 ? call.args[1].to_utf8() : call.kind));
}

namespace {

struct Shared_Set_Row {
    const char* name;
    bool one_relationship; // one IfcRelAssociatesMaterial lists every object, else one each
};
std::ostream& operator<<(std::ostream& out, const Shared_Set_Row& row) {
    return out << row.name;
}
const Shared_Set_Row shared_set_rows[] = {{"one relationship listing every object", true},
                                          {"a relationship for each object", false}};

// The small building with a layer set 'Shared' (#1000 + 2 * layers) of layers layers, each an
// IfcMaterialLayer with an IfcMaterial of its own, given to objects proxies that the storey holds.
std::string small_building_with_shared_layer_set(int layers, int objects, bool one_relationship) {
    std::string records;
    std::string layer_list;
    int id = 1000;
    for (int i = 0; i < layers; ++i, id += 2) {
        records += "#" + std::to_string(id) + "=IFCMATERIAL('M" + std::to_string(i) + "',$,$);\n";
        records += "#" + std::to_string(id + 1) + "=IFCMATERIALLAYER(#" + std::to_string(id) + ",10.,$,'L" +
                   std::to_string(i) + "',$,$,$);\n";
        layer_list += (i == 0 ? "#" : ",#") + std::to_string(id + 1);
    }
    const int set = id++;
    records += "#" + std::to_string(set) + "=IFCMATERIALLAYERSET((" + layer_list + "),'Shared',$);\n";
    const auto global_id = [](char letter, int i) {
        const std::string digits = std::to_string(i);
        return "'" + std::string(1, letter) + std::string(21 - digits.size(), '0') + digits + "'";
    };
    std::string object_list;
    for (int i = 0; i < objects; ++i, ++id) {
        records += "#" + std::to_string(id) + "=IFCBUILDINGELEMENTPROXY(" + global_id('p', i) + ",#5,'P" +
                   std::to_string(i) + "',$,$,$,$,$,$);\n";
        object_list += (i == 0 ? "#" : ",#") + std::to_string(id);
        if (one_relationship) continue;
        const int object = id++;
        records += "#" + std::to_string(id) + "=IFCRELASSOCIATESMATERIAL(" + global_id('m', i) +
                   ",#5,$,$,(#" + std::to_string(object) + "),#" + std::to_string(set) + ");\n";
    }
    records += "#" + std::to_string(id++) + "=IFCRELCONTAINEDINSPATIALSTRUCTURE(" + global_id('c', 0) +
               ",#5,$,$,(" + object_list + "),#45);\n";
    if (one_relationship)
        records += "#" + std::to_string(id) + "=IFCRELASSOCIATESMATERIAL(" + global_id('m', 0) + ",#5,$,$,(" +
                   object_list + "),#" + std::to_string(set) + ");\n";
    return small_building_with(records);
}

// The layer counts of the shared set under each proxy that shows it, the proxies counted in
// proxies: no proxy shows it twice.
std::vector<int> shared_set_layer_counts(const Ifc_Tree& tree, std::size_t& proxies) {
    std::vector<int> counts;
    const std::vector<Ifc_Tree_Node*> placed = nodes_of_type(tree, IfcBuildingElementProxy);
    proxies = placed.size();
    for (const Ifc_Tree_Node* proxy : placed) {
        int sets = 0;
        for (const Smp_Node* c = proxy->first_child(); c != nullptr; c = c->next_sibling()) {
            if (static_cast<const Ifc_Tree_Node*>(c)->type_code != IfcMaterialLayerSet) continue;
            ++sets;
            BOOST_TEST(name_of(c) == "Shared");
            counts.push_back(c->child_count());
        }
        BOOST_TEST(sets <= 1, name_of(proxy));
    }
    return counts;
}

} // namespace

// Every object given a set showed a copy of it with its layers: a layer set of 1,000 layers given
// to 20,000 objects (a 2 MB file) made twenty million nodes, 2.7 GB. The copies a load makes hold
// copied_nodes_bound_for its records at most (here least_copied_nodes, the file being small): a
// set of 300 layers given to 1,000 objects shows, with all its layers, under the first objects
// whose copies fit (the first object holds the set itself, not a copy); the later objects show
// nothing of it, and the load names the set and counts them. Before the bound every object
// showed the set, 300,000 copied nodes.
BOOST_DATA_TEST_CASE(a_layer_set_given_to_many_objects_is_copied_within_the_bound_and_says_so,
                     bdata::make(shared_set_rows), row) {
    constexpr int layers = 300;
    constexpr int objects = 1000;
    Loaded loaded;
    BOOST_REQUIRE(
        loaded.load_text(small_building_with_shared_layer_set(layers, objects, row.one_relationship),
                         "shared.ifc") == model_load_ok);
    check_sound_tree(loaded.tree);
    std::size_t proxies = 0;
    const std::vector<int> counts = shared_set_layer_counts(loaded.tree, proxies);
    BOOST_TEST(proxies == static_cast<std::size_t>(objects));
    for (const int count : counts)
        BOOST_TEST(count == layers);
    // Wall and slab share the concrete: one copied node before the set's copies.
    constexpr std::size_t set_nodes = layers + 1;
    const std::size_t copies = (least_copied_nodes - 1) / set_nodes;
    BOOST_TEST(counts.size() == copies + 1);
    BOOST_TEST((counts.size() - 1) * set_nodes <= least_copied_nodes);
    BOOST_TEST(loaded.tree.count() < least_copied_nodes + 4u * objects);
    const std::string left_out = std::to_string(objects - counts.size());
    const std::string lines = parts_left_out_lines(loaded, left_out);
    const std::string line = "#" + std::to_string(1000 + 2 * layers) +
                             " IfcMaterialLayerSet 'Shared': left out under " + left_out +
                             " of the parents it is given to";
    BOOST_TEST(lines.find(line) != std::string::npos, lines);
}

// Within the bound every object shows the set it is given, with its layers, and the load says
// nothing: three layers given to 1,000 objects copy 4,000 nodes.
BOOST_DATA_TEST_CASE(a_layer_set_given_to_many_objects_within_the_bound_shows_under_each,
                     bdata::make(shared_set_rows), row) {
    constexpr int layers = 3;
    constexpr int objects = 1000;
    Loaded loaded;
    BOOST_REQUIRE(
        loaded.load_text(small_building_with_shared_layer_set(layers, objects, row.one_relationship),
                         "shared.ifc") == model_load_ok);
    std::size_t proxies = 0;
    const std::vector<int> counts = shared_set_layer_counts(loaded.tree, proxies);
    BOOST_TEST(counts.size() == static_cast<std::size_t>(objects));
    for (const int count : counts)
        BOOST_TEST(count == layers);
    BOOST_TEST(count_calls(loaded.ui, "show_warning", message_parts_left_out) == 0);
}

// A property set given to many objects was copied with all its values under each of them: a set
// of 1,000 values given to 20,000 objects made twenty million rows (1.1 GB from a 2 MB file). The
// copies take their nodes from the same bound as the materials': a set of 300 values given to
// 1,000 proxies shows under the first proxies whose copies fit, and the load names the set.
BOOST_AUTO_TEST_CASE(a_property_set_given_to_many_objects_is_copied_within_the_bound_and_says_so) {
    constexpr int values = 300;
    constexpr int objects = 1000;
    std::string records;
    std::string value_list;
    for (int i = 0; i < values; ++i) {
        records += "#" + std::to_string(1000 + i) + "=IFCPROPERTYSINGLEVALUE('V" + std::to_string(i) +
                   "',$,IFCLABEL('v'),$);\n";
        value_list += (i == 0 ? "#" : ",#") + std::to_string(1000 + i);
    }
    records += "#2000=IFCPROPERTYSET('2Xj8ZrZ0nB8fKq2b8d2000',#5,'Pset_Shared',$,(" + value_list + "));\n";
    std::string object_list;
    for (int i = 0; i < objects; ++i) {
        const std::string digits = std::to_string(i);
        records += "#" + std::to_string(3000 + i) + "=IFCBUILDINGELEMENTPROXY('p" +
                   std::string(21 - digits.size(), '0') + digits + "',#5,'P" + digits + "',$,$,$,$,$,$);\n";
        object_list += (i == 0 ? "#" : ",#") + std::to_string(3000 + i);
    }
    records += "#5000=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d5000',#5,$,$,(" + object_list +
               "),#45);\n";
    records +=
        "#5001=IFCRELDEFINESBYPROPERTIES('2Xj8ZrZ0nB8fKq2b8d5001',#5,$,$,(" + object_list + "),#2000);\n";
    Loaded loaded;
    BOOST_REQUIRE(loaded.load_text(small_building_with(records), "shared.ifc") == model_load_ok);
    const std::vector<Ifc_Tree_Node*> proxies = nodes_of_type(loaded.tree, IfcBuildingElementProxy);
    BOOST_TEST(proxies.size() == static_cast<std::size_t>(objects));
    std::size_t shown = 0;
    for (const Ifc_Tree_Node* proxy : proxies) {
        const Ifc_Tree_Node* properties = proxy->property_node();
        if (properties == nullptr) continue;
        for (const Smp_Node* n = properties->first_child(); n != nullptr; n = n->next_sibling()) {
            if (name_of(n) != "Pset_Shared") continue;
            BOOST_TEST(n->child_count() == values);
            ++shown;
        }
    }
    constexpr std::size_t set_nodes = values + 1;
    BOOST_TEST(shown > 1u);
    BOOST_TEST((shown - 1) * set_nodes <= least_copied_nodes);
    BOOST_TEST(shown * set_nodes > least_copied_nodes - set_nodes);
    const std::string left_out = std::to_string(objects - shown);
    const std::string lines = parts_left_out_lines(loaded, left_out);
    BOOST_TEST(lines.find("IfcPropertySet 'Pset_Shared': left out under " + left_out) != std::string::npos,
               lines);
}

// A material list puts each of its materials under every object it is given to. With the bound
// spent, a list of 1,000 materials given to 20,000 objects walked twenty million refused copies
// (a second and more for a 2 MB file, the square of the file's size); the objects after the first
// whose members were all refused are now refused them at once, with the same count and lines. A
// list naming a wall made the wall a layer node under every object, unbounded: 1,000 proxies in a
// list given to 20,000 objects took 18 s and 2.5 GB. Only materials are taken from a list.
BOOST_AUTO_TEST_CASE(a_material_list_given_to_many_objects_is_refused_at_once_and_takes_no_products) {
    constexpr int materials = 300;
    constexpr int objects = 1000;
    std::string records;
    std::string material_list;
    for (int i = 0; i < materials; ++i) {
        records += "#" + std::to_string(1000 + i) + "=IFCMATERIAL('M" + std::to_string(i) + "',$,$);\n";
        material_list += "#" + std::to_string(1000 + i) + ",";
    }
    records += "#2000=IFCMATERIALLIST((" + material_list + "#70,#1,#999999));\n";
    std::string object_list;
    for (int i = 0; i < objects; ++i) {
        const std::string digits = std::to_string(i);
        records += "#" + std::to_string(3000 + i) + "=IFCBUILDINGELEMENTPROXY('p" +
                   std::string(21 - digits.size(), '0') + digits + "',#5,'P" + digits + "',$,$,$,$,$,$);\n";
        object_list += (i == 0 ? "#" : ",#") + std::to_string(3000 + i);
    }
    records += "#5000=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d5000',#5,$,$,(" + object_list +
               "),#45);\n";
    records +=
        "#5001=IFCRELASSOCIATESMATERIAL('2Xj8ZrZ0nB8fKq2b8d5001',#5,$,$,(" + object_list + "),#2000);\n";
    Loaded loaded;
    BOOST_REQUIRE(loaded.load_text(small_building_with(records), "list.ifc") == model_load_ok);
    check_sound_tree(loaded.tree);
    const std::vector<Ifc_Tree_Node*> walls = nodes_of_type(loaded.tree, IfcWall);
    BOOST_REQUIRE(walls.size() == 1u);
    const std::vector<Ifc_Tree_Node*> proxies = nodes_of_type(loaded.tree, IfcBuildingElementProxy);
    BOOST_REQUIRE(proxies.size() == static_cast<std::size_t>(objects));
    // The first proxy holds the materials themselves; the next 333 copies of all 300 (the wall and
    // slab's shared concrete took one node of the bound first); the 335th the first 99; the rest none.
    std::vector<int> shown;
    for (const Ifc_Tree_Node* proxy : proxies) {
        int count = 0;
        for (const Smp_Node* c = proxy->first_child(); c != nullptr; c = c->next_sibling()) {
            const auto* child = static_cast<const Ifc_Tree_Node*>(c);
            BOOST_TEST(child->entity != walls[0]->entity);
            if (name_of(c).starts_with("M")) ++count;
        }
        shown.push_back(count);
    }
    constexpr int whole = (least_copied_nodes - 1) / materials;
    constexpr int partly = (least_copied_nodes - 1) % materials;
    for (int i = 0; i < objects; ++i)
        BOOST_TEST(shown[i] == (i <= whole ? materials : i == whole + 1 ? partly : 0), i);
    const int without = objects - whole - 2;
    const std::string left_out = std::to_string(materials - partly + without * materials);
    const std::string lines = parts_left_out_lines(loaded, left_out);
    for (const int material : {partly, partly + 7})
        BOOST_TEST(lines.find("#" + std::to_string(1000 + material) + " IfcMaterial 'M" + std::to_string(material) +
                              "': left out under " + std::to_string(without + 1) + " of the parents") !=
                       std::string::npos,
                   lines);
    BOOST_TEST(lines.find("...") != std::string::npos, lines);
}

BOOST_AUTO_TEST_SUITE_END()
