// A project saved with moved, turned, hidden and split models and user names comes back whole:
// from its model cache and, with the cache off, from its model entries.
#include "project_test_support.h"

#include "core/ui_services.h"
#include "core/zip_file.h"
#include "core/zip_write_file.h"
#include "model/core/ifc_curves.h"
#include "model/geometry/ifc_representations.h"
#include "model/product/ifc_product_representation.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_properties.h"
#include "model/product/ifc_solid_iterator.h"
#include "model/product/ifc_spatial.h"
#include "model/registry/waiting_properties.h"
#include "render/file_moves.h"
#include "step/step_id_map.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace project_test;
namespace bdata = boost::unit_test::data;

namespace {

struct Project_Row {
    const char* name;
    std::vector<std::string> files;
    bool second_is_revision;
};
std::ostream& operator<<(std::ostream& os, const Project_Row& row) {
    return os << row.name;
}

const Project_Row project_rows[] = {
    {"house", {sample("xBimTeam-XbimEssentials/SampleHouse4.ifc")}, false},
    {"revisions",
     {sample("opensourceBIM-TestFiles/compare_by_name_rev_1.ifc"),
      sample("opensourceBIM-TestFiles/compare_by_name_rev_2.ifc")},
     true},
    {"two files",
     {sample("opensourceBIM-TestFiles/compare_by_name_rev_1.ifc"),
      repository_file("samples/small_building.ifc")},
     false},
    {"foreign project", {}, false},
    // Columns and beams placed at the crossings of a grid's axes: the cache keeps where they stand.
    {"grid placements", {sample("buildingSMART-IFC4.3.x-sample-models/grid-placement.ifc")}, false},
    // A model of its own names in millimetres beside a railway signal in metres (IFC4X3): the
    // product split in the first is cut by a plane through its vertices, cut the same again.
    {"units and schemas",
     {sample("opensourceBIM-TestFiles/ac16_unicode.ifc"),
      sample("buildingSMART-IFC4.3.x-sample-models/linear-placement-of-signal.ifc")},
     false},
};

// The large samples take minutes under the sanitizers: their suite is run by name in the
// optimised build (build/tests/project/test_project --run_test=container_round_trip_large).
// TESSALINE_ROUND_TRIP_FILES (paths apart by ':') adds a project of each file to them.
std::vector<Project_Row> large_project_rows() {
    std::vector<Project_Row> rows = {
        {"institute with frames",
         {sample("opensourceBIM-TestFiles/AC11-Institute-Var-2-IFC.ifc"),
          sample("buildingsmart-community-Sample-Test-Files/IFC-houten kozijnen.ifc")},
         false},
        {"railway",
         {sample("buildingSMART-IFC4.x-IF/01-ACCA-RFI-Track-Cancello-San-Felice-a-Cancello.ifc")},
         false},
    };
    static std::vector<std::string> paths, names;
    if (const char* files = std::getenv("TESSALINE_ROUND_TRIP_FILES")) {
        std::string list = files;
        for (std::size_t start = 0; start <= list.size();) {
            const std::size_t end = std::min(list.find(':', start), list.size());
            if (end > start) paths.push_back(list.substr(start, end - start));
            start = end + 1;
        }
    }
    for (const std::string& path : paths)
        names.push_back(std::filesystem::path(path).filename().string());
    for (std::size_t i = 0; i < paths.size(); ++i)
        rows.push_back({names[i].c_str(), {paths[i]}, false});
    return rows;
}
const std::vector<Project_Row> large_rows = large_project_rows();

// The first product with meshes whose box a vertical plane through its middle cuts, of a GlobalId
// no other product has (a project finds its split products by GlobalId; a revision repeats them).
Ifc_Tree_Node* product_to_split(Ifc_Tree& model) {
    std::map<std::u16string, int> uses;
    for (Smp_Node* n = model.first(); n != nullptr; n = n->next())
        if (Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product();
            p != nullptr && p->GlobalId != nullptr)
            ++uses[p->GlobalId];
    for (Smp_Node* n = model.first(); n != nullptr; n = n->next()) {
        auto* node = static_cast<Ifc_Tree_Node*>(n);
        Ifc_Product* p = node->get_product();
        if (p == nullptr || p->solids.empty() || p->GlobalId == nullptr || uses[p->GlobalId] != 1) continue;
        OpenGL::Vector3d min, max;
        p->get_bounding_box(min, max);
        if (min.x < max.x - 0.1) return node;
    }
    return nullptr;
}

// Moves, turns, hides and splits as a user would, so that the save has all of it to keep.
void change_as_a_user(Ifc_Tree& model) {
    std::vector<Ifc_File_Node*> files = records_in_order(model.files);
    Ifc_File_Node& last = *files.back();
    move_file(model, last, {1.5, -2.0, 0.25}, 1.0);
    turn_file(model, last, {3.0, 4.0, 0}, 30);
    files.front()->user_name = u("Front \"quoted\" & <named>");
    if (Ifc_Tree_Node* node = product_to_split(model)) {
        OpenGL::Vector3d min, max;
        node->get_product()->get_bounding_box(min, max);
        const double middle = (min.x + max.x) / 2;
        node->split_node_by_planes({OpenGL::Plane(OpenGL::Vector3f(1, 0, 0), -middle)});
    }
    if (files.size() > 1 && files.back()->parent() == nullptr) {
        files.back()->visible = 0;
        files.back()->root->unlink();
    }
}

// Another program's project holding the house model in a folder, with a reference to it and one
// to a model kind this program does not read.
std::string write_foreign_project(const Scratch_Folder& folder) {
    const std::string path = folder.file("house.TBP");
    Zip_Write_File zip(u(path), true);
    zip.begin_entry("proj\\models\\house.ifc");
    const std::string model = read_bytes(sample("xBimTeam-XbimEssentials/SampleHouse4.ifc"));
    zip.write(model.data(), model.size());
    const char* references[] = {
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><ModelReference><AxisX><X>1</X><Y>0</Y><Z>0</Z></AxisX>"
        "<Position><X>0</X><Y>0</Y><Z>0</Z></Position><Name>house.ifc</Name>"
        "<Location>models\\house.ifc</Location></ModelReference>",
        "<ModelReference><Name>sketch.skp</Name><Location>models\\sketch.skp</Location></ModelReference>",
    };
    int n = 0;
    for (const char* text : references) {
        const std::string name = "proj\\modelreferences\\" + std::to_string(++n) + ".xml";
        zip.begin_entry(name.c_str());
        zip.write(text, std::strlen(text));
    }
    zip.close();
    return path;
}

struct Saved_Project {
    explicit Saved_Project(const Project_Row& row) : folder(row.name) {
        saved_offset = global_model_offset;
        if (row.files.empty()) {
            Ifc_File_Tree pending;
            Project_Open_Result opened;
            open_model_path(u(write_foreign_project(folder)), pending, opened, Project_Open_Options{});
            BOOST_TEST_REQUIRE(records_in_order(pending).size() == 1u);
            BOOST_TEST_REQUIRE(load_files(model, pending, Model_Load_Options{}).failed == 0u);
        } else {
            BOOST_TEST_REQUIRE(load_into(model, row.files, row.second_is_revision).failed == 0u);
        }
        change_as_a_user(model);
        path = folder.file("project.TSF");
        Project_Save_Request request;
        request.model = &model;
        request.view_settings = Cache_View_Settings{};
        write_project_container_file(request, u(path));
        digest = digest_of(model);
        // The fuzz targets' seeds are containers these tests write (see DEVELOPERS.md).
        if (const char* seeds = std::getenv("TESSALINE_PROJECT_SEEDS"))
            std::filesystem::copy_file(path, std::string(seeds) + "/" + row.name + ".tsf",
                                       std::filesystem::copy_options::overwrite_existing);
    }
    ~Saved_Project() { global_model_offset = saved_offset; }
    Scratch_Folder folder;
    Ifc_Tree model;
    std::string path;
    Model_Digest digest;
    OpenGL::Vector3d saved_offset;
};

void check_same(const Model_Digest& saved, const Model_Digest& read) {
    BOOST_TEST(read.files == saved.files, boost::test_tools::per_element());
    BOOST_TEST(read.tree.size() == saved.tree.size());
    check_same_tree_and_products(saved, read);
}

// The small building with `extra` entities put before the end of its data, loaded, saved as a
// project with its cache and reopened from it; before_save, when given, changes the loaded model
// before it is saved.
struct Small_Building_Project {
    Small_Building_Project(const char* name, const char* extra,
                           const std::function<void(Ifc_Tree&)>& before_save = {})
        : folder(name) {
        std::string text = read_bytes(repository_file("samples/small_building.ifc"));
        text.insert(text.rfind("ENDSEC;"), extra);
        const std::string model_path = folder.write("model.ifc", text);
        BOOST_TEST_REQUIRE(load_into(model, {model_path}).failed == 0u);
        if (before_save) before_save(model);
        const std::string path = folder.file("model.TSF");
        Project_Save_Request request;
        request.model = &model;
        write_project_container_file(request, u(path));
        saved = digest_of(model);
        reopened = reopen(path, true);
    }
    ~Small_Building_Project() { global_model_offset = saved_offset; }
    const OpenGL::Vector3d saved_offset = global_model_offset;
    Scratch_Folder folder;
    Ifc_Tree model;
    Model_Digest saved;
    std::unique_ptr<Reopened> reopened;
};

// The digest's product of that GlobalId, or its end.
auto product_of(const Model_Digest& digest, const char* global_id) {
    return std::find_if(digest.products.begin(), digest.products.end(),
                        [global_id](const auto& p) { return p.first.rfind(global_id, 0) == 0; });
}

// The polylines an annotation draws, by the annotation's GlobalId, with their strips' lengths.
std::map<std::string, std::vector<std::size_t>> drawn_strips(const Ifc_Tree& model) {
    std::map<std::string, std::vector<std::size_t>> out;
    for (uint32_t id = 1; id < model.entities.count(); ++id) {
        auto* product = dynamic_cast<Ifc_Product*>(model.entities.at(static_cast<int32_t>(id)));
        if (product == nullptr || product->GlobalId == nullptr || product->Representation == nullptr) continue;
        for (const Ifc_Representation* representation : product->Representation->shapes)
            for (Ifc_Representation_Item* item : representation->Items)
                if (auto* curve = dynamic_cast<Ifc_Curve*>(item)) {
                    const OpenGL::Solid& mesh = std::as_const(*curve).mesh();
                    out[UnicodeString(product->GlobalId).to_utf8()].push_back(
                        mesh.polyline == 1 ? mesh.edges.size() : 0);
                }
    }
    return out;
}

// A property 'P' of the small building's wall (a file in millimetres), with #950 a unit in metres
// and #951 an enumeration of sizes in it: the unit shown beside its value, as loaded and as
// reopened from the saved project's cache.
struct Own_Unit_Row {
    const char* name;
    const char* property; // written as #952
    const char* shown;
};
std::ostream& operator<<(std::ostream& os, const Own_Unit_Row& row) {
    return os << row.name;
}

const Own_Unit_Row own_unit_rows[] = {
    {"single value", "IFCPROPERTYSINGLEVALUE('P',$,IFCLENGTHMEASURE(2.),#950)", "m"},
    {"single value without a unit", "IFCPROPERTYSINGLEVALUE('P',$,IFCLENGTHMEASURE(2.),$)", "mm"},
    {"bounded value", "IFCPROPERTYBOUNDEDVALUE('P',$,IFCLENGTHMEASURE(3.),IFCLENGTHMEASURE(1.),#950,$)", "m"},
    {"bounded value with a lower bound only", "IFCPROPERTYBOUNDEDVALUE('P',$,$,IFCLENGTHMEASURE(1.),#950,$)",
     "m"},
    {"bounded value without a unit",
     "IFCPROPERTYBOUNDEDVALUE('P',$,IFCLENGTHMEASURE(3.),IFCLENGTHMEASURE(1.),$,$)", "mm"},
    {"enumerated value", "IFCPROPERTYENUMERATEDVALUE('P',$,(IFCLENGTHMEASURE(2.)),#951)", "m"},
    {"enumerated value without an enumeration", "IFCPROPERTYENUMERATEDVALUE('P',$,(IFCLENGTHMEASURE(2.)),$)",
     "mm"},
    {"enumerated value naming a unit for an enumeration",
     "IFCPROPERTYENUMERATEDVALUE('P',$,(IFCLENGTHMEASURE(2.)),#950)", "mm"},
    {"list value", "IFCPROPERTYLISTVALUE('P',$,(IFCLENGTHMEASURE(2.)),#950)", "m"},
};

// The unit text of the model's property named 'P'; "(none)" without one.
std::string unit_of_property_p(const Ifc_Tree& model) {
    Ifc_Project* project = nullptr;
    const Ifc_Node* property = nullptr;
    for (uint32_t id = 1; id < model.entities.count(); ++id) {
        Ifc_Node* e = model.entities.at(static_cast<int32_t>(id));
        if (e == nullptr) continue;
        if (auto* p = dynamic_cast<Ifc_Project*>(e)) project = p;
        if (dynamic_cast<const Ifc_Property*>(e) != nullptr && e->get_name() != nullptr &&
            UnicodeString(e->get_name()).to_utf8() == "P")
            property = e;
    }
    if (property == nullptr) return "(none)";
    const char* text = property->get_unit_text(project);
    return text == nullptr ? "" : text;
}

// The feature edges every product shows, by GlobalId and class: the points of its own meshes and
// of the copies it stands for, as the view, measures and plug-ins walk them, in order.
std::map<std::string, std::vector<double>> shown_edges(const Ifc_Tree& model) {
    std::map<std::string, std::vector<double>> out;
    Ifc_Solid_Iterator meshes;
    meshes.copy_edges = 1;
    for (uint32_t id = 1; id < model.entities.count(); ++id) {
        Ifc_Node* e = model.entities.at(static_cast<int32_t>(id));
        if (e == nullptr || !e->is_product()) continue;
        auto* product = static_cast<Ifc_Product*>(e);
        if (product->GlobalId == nullptr) continue;
        std::vector<double>& points =
            out[UnicodeString(product->GlobalId).to_utf8() + " " + std::to_string(product->type_code)];
        meshes.set_product(product);
        for (const OpenGL::Solid* mesh = meshes.first(); mesh != nullptr; mesh = meshes.next())
            for (const OpenGL::Vector3d p : mesh->edges)
                points.insert(points.end(), {p.x, p.y, p.z});
    }
    return out;
}

// The edge points the products of the two maps show, added up.
std::size_t edge_point_count(const std::map<std::string, std::vector<double>>& edges) {
    std::size_t n = 0;
    for (const auto& [key, points] : edges)
        n += points.size() / 3;
    return n;
}

} // namespace

BOOST_AUTO_TEST_SUITE(container_round_trip)

BOOST_DATA_TEST_CASE(a_property_shows_its_own_unit_as_loaded_and_reopened_from_the_cache,
                     bdata::make(own_unit_rows), row) {
    const std::string extra = std::string("#950=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n"
                                          "#951=IFCPROPERTYENUMERATION('Sizes',(IFCLENGTHMEASURE(1.),"
                                          "IFCLENGTHMEASURE(2.)),#950);\n#952=") +
                              row.property +
                              ";\n#953=IFCPROPERTYSET('2Xj8ZrZ0nB8fKq2b8d0950',#5,'Pset_Sizes',$,(#952));\n"
                              "#954=IFCRELDEFINESBYPROPERTIES('2Xj8ZrZ0nB8fKq2b8d0951',#5,$,$,(#70),#953);\n";
    const Small_Building_Project project("own_unit", extra.c_str());
    BOOST_TEST(unit_of_property_p(project.model) == row.shown);
    BOOST_TEST_REQUIRE(project.reopened->cache.ok, project.reopened->cache.error.to_utf8());
    BOOST_TEST(unit_of_property_p(project.reopened->model) == row.shown);
}

BOOST_DATA_TEST_CASE(a_saved_project_reopens_equal_from_its_cache, bdata::make(project_rows), row) {
    Saved_Project saved(row);
    BOOST_TEST_REQUIRE(saved.digest.product_count > 0u);
    const auto reopened = reopen(saved.path, true);
    BOOST_TEST_REQUIRE(reopened->result.error.to_utf8() == "");
    BOOST_TEST_REQUIRE(reopened->cache.ok, reopened->cache.error.to_utf8());
    BOOST_TEST(reopened->cache.view.has_value());
    check_same(saved.digest, digest_of(reopened->model));
    BOOST_TEST(!reopened->model.changed);
}

BOOST_DATA_TEST_CASE(a_saved_project_reopens_equal_from_its_model_entries, bdata::make(project_rows), row) {
    Saved_Project saved(row);
    const auto reopened = reopen(saved.path, false);
    BOOST_TEST_REQUIRE(reopened->result.error.to_utf8() == "");
    BOOST_TEST(reopened->cache_state == project_cache_none);
    check_same(saved.digest, digest_of(reopened->model));
}

// The texts the viewer shows of a georeferenced site (its type, latitude, longitude and elevation)
// come back from the saved project's cache as they were loaded.
BOOST_AUTO_TEST_CASE(a_georeferenced_sites_texts_come_back_from_the_cache) {
    const Small_Building_Project project(
        "site_texts",
        "#960=IFCSITE('2Xj8ZrZ0nB8fKq2b8d0960',#5,'Far site',$,'Georeferenced',#40,$,$,.ELEMENT.,"
        "(52,13,7),(4,54,11),12.5,'LT-7',$);\n"
        "#961=IFCRELAGGREGATES('2Xj8ZrZ0nB8fKq2b8d0961',#5,$,$,#30,(#960));\n");
    const auto texts = [](const Ifc_Tree& model) {
        const auto text = [](Pooled_Text t) {
            return t != nullptr ? UnicodeString(t).to_utf8() : std::string("-");
        };
        for (uint32_t id = 1; id < model.entities.count(); ++id) {
            const auto* site = dynamic_cast<const Ifc_Site*>(model.entities.at(static_cast<int32_t>(id)));
            if (site == nullptr || site->GlobalId == nullptr ||
                UnicodeString(site->GlobalId).to_utf8() != "2Xj8ZrZ0nB8fKq2b8d0960")
                continue;
            return text(site->ObjectType) + " / " + text(site->RefLatitude) + " / " +
                   text(site->RefLongitude) + " / " + std::to_string(site->RefElevation.set) + ":" +
                   std::to_string(site->RefElevation.value) + " / " + text(site->LandTitleNumber);
        }
        return std::string("(no site)");
    };
    const std::string loaded = texts(project.model);
    BOOST_TEST(loaded.find("Georeferenced / ") == 0u, loaded);
    BOOST_TEST(loaded.find("LT-7") != std::string::npos, loaded);
    BOOST_TEST_REQUIRE(project.reopened->cache.ok, project.reopened->cache.error.to_utf8());
    BOOST_TEST(texts(project.reopened->model) == loaded);
}

// The texts the viewer shows that caches of 6 hold (an object's type, a project's long name and
// phase, a site's latitude, longitude, elevation and land title, a storey's elevation), as loaded
// and as read back from the model's cache under a header of 6 and of 5: the builds before wrote
// the same records under a header of 5.
std::string shown_texts(const Ifc_Tree& model) {
    const auto text = [](Pooled_Text t) {
        return t != nullptr ? UnicodeString(t).to_utf8() : std::string("-");
    };
    std::string out;
    for (uint32_t id = 1; id < model.entities.count(); ++id) {
        const auto* object = dynamic_cast<const Ifc_Object*>(model.entities.at(static_cast<int32_t>(id)));
        if (object == nullptr || object->GlobalId == nullptr) continue;
        out += text(object->GlobalId) + " " + text(object->ObjectType);
        if (const auto* project = dynamic_cast<const Ifc_Project*>(object))
            out += " " + text(project->LongName) + " " + text(project->Phase);
        if (const auto* site = dynamic_cast<const Ifc_Site*>(object))
            out += " " + text(site->RefLatitude) + " " + text(site->RefLongitude) + " " +
                   std::to_string(site->RefElevation.set) + ":" + std::to_string(site->RefElevation.value) +
                   " " + text(site->LandTitleNumber);
        if (const auto* storey = dynamic_cast<const Ifc_Building_Storey*>(object))
            out +=
                " " + std::to_string(storey->has_elevation) + ":" + std::to_string(storey->storey_elevation);
        out += "\n";
    }
    return out;
}

BOOST_DATA_TEST_CASE(a_cache_under_a_header_of_5_or_6_gives_the_texts_it_holds, bdata::make({6, 5}), header) {
    std::string text = read_bytes(repository_file("samples/small_building.ifc"));
    const std::pair<const char*, const char*> edits[] = {
        {"'Sample project',$,$,$,$,", "'Sample project',$,'Programme','Long project name','Design',"},
        {"'Site',$,$,#40,$,$,.ELEMENT.,$,$,$,$,$)",
         "'Site',$,'Georeferenced',#40,$,$,.ELEMENT.,(52,13,7),(4,54,11),12.5,'LT-7',$)"},
        {"'Ground floor',$,$,#44,$,$,.ELEMENT.,0.)", "'Ground floor',$,'Level',#44,$,$,.ELEMENT.,3.5)"},
        {"'Wall A',$,$,#69", "'Wall A',$,'Partition',#69"},
    };
    for (const auto& [from, to] : edits) {
        const std::size_t at = text.find(from);
        BOOST_TEST_REQUIRE(at != std::string::npos, from);
        text.replace(at, std::strlen(from), to);
    }
    Scratch_Folder folder("shown_texts");
    Ifc_Tree model;
    BOOST_TEST_REQUIRE(load_into(model, {folder.write("model.ifc", text)}).failed == 0u);
    const std::string loaded = shown_texts(model);
    for (const char* shown :
         {"Programme Long project name Design", "Georeferenced", "LT-7", "Level 1:3.5", "Partition"})
        BOOST_TEST(loaded.find(shown) != std::string::npos, shown);

    model.make_current();
    const int handle = create_cache_entry_file();
    BOOST_TEST_REQUIRE(handle >= 0);
    BOOST_TEST_REQUIRE(write_model_cache(handle, model));
    std::vector<uint8_t> bytes(kvfh_data_at(handle, 0), kvfh_data_at(handle, 0) + kvfh_size(handle));
    kvfh_close(handle);
    BOOST_TEST_REQUIRE(bytes.size() > kv_header_size);
    Kv_File_Header written;
    std::memcpy(written.bytes, bytes.data(), kv_header_size);
    BOOST_TEST(written.sub_version() == model_cache_sub_version);
    written.set_sub_version(static_cast<int16_t>(header));
    std::memcpy(bytes.data(), written.bytes, kv_header_size);

    Ifc_Tree reopened;
    const Cache_Read_Result read = read_model_cache_bytes(bytes.data(), bytes.size(), reopened);
    BOOST_TEST_REQUIRE(read.ok, read.error.to_utf8());
    BOOST_TEST(read.sub_version == header);
    BOOST_TEST(shown_texts(reopened) == loaded);
    // A cache of 5 is written again at the next save; one of 6 is read whole.
    BOOST_TEST(bool(reopened.changed) == (header < first_whole_cache_sub_version));
}

// A revision added as the window adds one: a record of its path alone, its name still to come.
BOOST_DATA_TEST_CASE(a_project_with_a_revision_reopens_with_both_files_under_their_names_and_merged,
                     bdata::make({false, true}), from_cache) {
    Scratch_Folder folder("revision_names");
    const OpenGL::Vector3d saved_offset = global_model_offset;
    const std::string base = sample("opensourceBIM-TestFiles/compare_by_name_rev_1.ifc");
    const std::string revision = sample("opensourceBIM-TestFiles/compare_by_name_rev_2.ifc");
    Ifc_Tree model;
    {
        Ifc_File_Tree pending;
        Ifc_File_Node* first = new_file_record(u(base));
        pending.insert(first);
        pending.insert(new Ifc_File_Node(u(revision)), first);
        BOOST_TEST_REQUIRE(load_files(model, pending, Model_Load_Options{}).failed == 0u);
    }
    const auto top_level_count = [](const Ifc_Tree& m) {
        std::size_t n = 0;
        for (const Smp_Node* t = m.first(); t != nullptr; t = t->next_sibling())
            ++n;
        return n;
    };
    const std::size_t roots = top_level_count(model);
    const std::string path = folder.file("project.TSF");
    Project_Save_Request request;
    request.model = &model;
    write_project_container_file(request, u(path));
    std::vector<std::string> entries;
    for (const Ifc_File_Node* f : records_in_order(model.files))
        entries.push_back(f->file.container_entry.to_utf8());
    BOOST_TEST(entries ==
                   (std::vector<std::string>{"compare_by_name_rev_1.ifc", "compare_by_name_rev_2.ifc"}),
               boost::test_tools::per_element());
    const auto reopened = reopen(path, from_cache);
    BOOST_TEST_REQUIRE(reopened->result.error.to_utf8() == "");
    std::vector<std::string> names;
    for (const Ifc_File_Node* f : records_in_order(reopened->model.files))
        names.push_back(f->display_name.to_utf8() + (f->parent() != nullptr ? " (revision)" : ""));
    BOOST_TEST(names == (std::vector<std::string>{"compare_by_name_rev_1.ifc",
                                                  "compare_by_name_rev_2.ifc (revision)"}),
               boost::test_tools::per_element());
    // The merged model as it was saved: no second project root, the same tree.
    BOOST_TEST(top_level_count(reopened->model) == roots);
    check_same(digest_of(model), digest_of(reopened->model));
    global_model_offset = saved_offset;
}

BOOST_AUTO_TEST_CASE(a_hidden_model_is_kept_and_leaves_the_tree_again_after_the_save) {
    Saved_Project saved(project_rows[2]);
    const Ifc_File_Node* hidden = records_in_order(saved.model.files).back();
    BOOST_TEST(!hidden->visible);
    BOOST_TEST(!is_in_model(*hidden));
    Zip_File zip(u(saved.path));
    BOOST_TEST(zip.find_entry(hidden->display_name));
    BOOST_TEST(zip.find_entry("ts_cache.bin"));
}

// The cache is read in place, past the archive's checksum: a byte changed since the save may still
// read as a model, one with a wall of another GlobalId. The checksum is then the cache's refusal,
// and the model comes from its entry.
BOOST_AUTO_TEST_CASE(a_cache_changed_since_its_save_fails_its_checksum_and_the_model_entry_is_read) {
    const Small_Building_Project project("changed_cache", "");
    BOOST_TEST_REQUIRE(project.reopened->cache.ok, project.reopened->cache.error.to_utf8());
    const std::string path = project.folder.file("model.TSF");
    std::uint64_t cache_at = 0;
    std::uint32_t cache_bytes = 0;
    {
        Zip_File zip(u(path));
        BOOST_TEST_REQUIRE(zip.find_entry("ts_cache.bin"));
        cache_bytes = zip.entry_size();
        BOOST_TEST_REQUIRE(zip.stored_entry_offset(cache_at));
    }
    std::string bytes = read_bytes(path);
    const std::string id = "2Xj8ZrZ0nB8fKq2b8d0008";
    std::string id16;
    for (const char c : id)
        id16 += std::string{c, '\0'};
    const std::size_t found = bytes.find(id16, cache_at);
    BOOST_TEST_REQUIRE(found < cache_at + cache_bytes);
    bytes[found] = '3';
    project.folder.write("model.TSF", bytes);

    const auto changed = reopen(path, true);
    BOOST_TEST(!changed->cache.ok);
    BOOST_TEST(changed->cache.error.to_utf8().find("checksum") != std::string::npos, changed->cache.error.to_utf8());
    Ifc_Tree from_entry;
    Ifc_File_Tree pending;
    Project_Open_Result opened;
    Project_Open_Options options;
    options.use_geometry_cache = false;
    open_model_path(u(path), pending, opened, options);
    BOOST_TEST_REQUIRE(load_files(from_entry, pending, Model_Load_Options{}).failed == 0u);
    const Model_Digest read = digest_of(from_entry);
    BOOST_TEST((product_of(read, id.c_str()) != read.products.end()));
}

BOOST_AUTO_TEST_CASE(an_annotation_drawn_by_a_curve_set_keeps_its_box_through_the_cache) {
    const Small_Building_Project project(
        "annotation",
        "#900=IFCCARTESIANPOINT((0.,0.));\n#901=IFCCARTESIANPOINT((4.,3.));\n"
        "#902=IFCPOLYLINE((#900,#901));\n#903=IFCGEOMETRICCURVESET((#902));\n"
        "#904=IFCSHAPEREPRESENTATION(#24,'Annotation','Annotation2D',(#903));\n"
        "#905=IFCPRODUCTDEFINITIONSHAPE($,$,(#904));\n"
        "#906=IFCANNOTATION('2Xj8ZrZ0nB8fKq2b8d0900',#5,'Line',$,$,#44,#905);\n"
        "#907=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0901',#5,$,$,(#906),#45);\n");
    const auto found = product_of(project.saved, "2Xj8ZrZ0nB8fKq2b8d0900");
    BOOST_TEST_REQUIRE((found != project.saved.products.end()));
    BOOST_TEST(found->second.find("box empty") == std::string::npos);
    BOOST_TEST_REQUIRE(project.reopened->cache.ok);
    check_same(project.saved, digest_of(project.reopened->model));
}

// A box clipped by a half space bounded by a polyline: the load keeps the meshes its build read
// (the box's and the half space's, with the box's edges and the boundary's line strip), which no
// product draws and the cache does not hold. The edges the products show come back bit for bit:
// the clipped one's, and those of a house whose walls and members are clipped so.
BOOST_AUTO_TEST_CASE(the_edges_a_clipped_product_shows_come_back_from_the_cache_as_loaded) {
    const Small_Building_Project project(
        "clipped edges",
        "#920=IFCCARTESIANPOINT((0.,0.));\n#921=IFCCARTESIANPOINT((4000.,0.));\n"
        "#922=IFCCARTESIANPOINT((4000.,3000.));\n#923=IFCCARTESIANPOINT((0.,3000.));\n"
        "#924=IFCPOLYLINE((#920,#921,#922,#923,#920));\n#925=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#924);\n"
        "#926=IFCCARTESIANPOINT((0.,0.,0.));\n#927=IFCAXIS2PLACEMENT3D(#926,$,$);\n"
        "#928=IFCDIRECTION((0.,0.,1.));\n#929=IFCEXTRUDEDAREASOLID(#925,#927,#928,2000.);\n"
        "#930=IFCCARTESIANPOINT((0.,0.,1500.));\n#931=IFCAXIS2PLACEMENT3D(#930,$,$);\n#932=IFCPLANE(#931);\n"
        "#933=IFCCARTESIANPOINT((-100.,-100.));\n#934=IFCCARTESIANPOINT((2000.,-100.));\n"
        "#935=IFCCARTESIANPOINT((2000.,3100.));\n#936=IFCCARTESIANPOINT((-100.,3100.));\n"
        "#937=IFCPOLYLINE((#933,#934,#935,#936,#933));\n"
        "#938=IFCPOLYGONALBOUNDEDHALFSPACE(#932,.F.,#927,#937);\n"
        "#939=IFCBOOLEANCLIPPINGRESULT(.DIFFERENCE.,#929,#938);\n"
        "#940=IFCSHAPEREPRESENTATION(#24,'Body','Clipping',(#939));\n"
        "#941=IFCPRODUCTDEFINITIONSHAPE($,$,(#940));\n"
        "#942=IFCBUILDINGELEMENTPROXY('2Xj8ZrZ0nB8fKq2b8d0920',#5,'Clipped',$,$,#44,#941,$,$);\n"
        "#943=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0921',#5,$,$,(#942),#45);\n");
    BOOST_TEST_REQUIRE(project.reopened->cache.ok);
    check_same(project.saved, digest_of(project.reopened->model));
    const auto loaded = shown_edges(project.model);
    const auto clipped = std::find_if(loaded.begin(), loaded.end(), [](const auto& entry) {
        return entry.first.rfind("2Xj8ZrZ0nB8fKq2b8d0920", 0) == 0;
    });
    BOOST_TEST_REQUIRE((clipped != loaded.end()));
    // More than the box's twelve edges: the cut's steps are edges too.
    BOOST_TEST(clipped->second.size() / 3 > 24u);
    BOOST_TEST((shown_edges(project.reopened->model) == loaded));
}

BOOST_AUTO_TEST_CASE(the_edges_a_house_with_clipped_walls_shows_come_back_from_the_cache_as_loaded) {
    struct Offset_Kept {
        ~Offset_Kept() { global_model_offset = offset; }
        const OpenGL::Vector3d offset = global_model_offset;
    } kept;
    Scratch_Folder folder("clipped house");
    Ifc_Tree house;
    BOOST_TEST_REQUIRE(load_into(house, {sample("xBimTeam-XbimEssentials/SampleHouse4.ifc")}).failed == 0u);
    const std::string path = folder.file("house.TSF");
    Project_Save_Request request;
    request.model = &house;
    write_project_container_file(request, u(path));
    const std::unique_ptr<Reopened> reopened = reopen(path, true);
    BOOST_TEST_REQUIRE(reopened->cache.ok);
    const auto house_edges = shown_edges(house);
    BOOST_TEST(edge_point_count(house_edges) > 0u);
    BOOST_TEST((shown_edges(reopened->model) == house_edges));
}

// Products of classes the cacheable-type table leaves out: IFC2x3's electrical element, a
// structural connection, an alignment's cant (the first with a property set).
BOOST_AUTO_TEST_CASE(products_of_classes_outside_the_cacheable_table_come_back_from_the_cache) {
    const Small_Building_Project project(
        "uncached classes",
        "#900=IFCCARTESIANPOINT((1000.,3000.,0.));\n#901=IFCAXIS2PLACEMENT3D(#900,$,$);\n"
        "#902=IFCLOCALPLACEMENT(#44,#901);\n"
        "#903=IFCELECTRICALELEMENT('2Xj8ZrZ0nB8fKq2b8d0900',#5,'Panel',$,$,#902,#66,$);\n"
        "#904=IFCSTRUCTURALPOINTCONNECTION('2Xj8ZrZ0nB8fKq2b8d0901',#5,'Support',$,$,#88,$,$,$);\n"
        "#905=IFCALIGNMENTCANT('2Xj8ZrZ0nB8fKq2b8d0902',#5,'Cant',$,$,#44,$,1.435);\n"
        "#906=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0903',#5,$,$,(#903,#904,#905),#45);\n"
        "#907=IFCPROPERTYSINGLEVALUE('Rating',$,IFCLABEL('63 A'),$);\n"
        "#908=IFCPROPERTYSET('2Xj8ZrZ0nB8fKq2b8d0904',#5,'Pset_Panel',$,(#907));\n"
        "#909=IFCRELDEFINESBYPROPERTIES('2Xj8ZrZ0nB8fKq2b8d0905',#5,$,$,(#903),#908);\n");
    for (const char* id : {"2Xj8ZrZ0nB8fKq2b8d0900", "2Xj8ZrZ0nB8fKq2b8d0901", "2Xj8ZrZ0nB8fKq2b8d0902"})
        BOOST_TEST_CONTEXT(id) {
            BOOST_TEST((product_of(project.saved, id) != project.saved.products.end()));
        }
    BOOST_TEST_REQUIRE(project.reopened->cache.ok);
    check_same(project.saved, digest_of(project.reopened->model));
}

// A polyline that is both the outline of an extrusion's profile and drawn by an annotation keeps
// its line strip through the cache, as one only drawn does.
BOOST_AUTO_TEST_CASE(a_polyline_drawn_and_outlining_a_profile_keeps_its_strip_through_the_cache) {
    const Small_Building_Project project(
        "profile polyline",
        "#900=IFCCARTESIANPOINT((0.,0.));\n#901=IFCCARTESIANPOINT((4.,0.));\n"
        "#902=IFCCARTESIANPOINT((4.,3.));\n#903=IFCPOLYLINE((#900,#901,#902,#900));\n"
        "#904=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#903);\n#905=IFCCARTESIANPOINT((0.,0.,0.));\n"
        "#906=IFCAXIS2PLACEMENT3D(#905,$,$);\n#907=IFCDIRECTION((0.,0.,1.));\n"
        "#908=IFCEXTRUDEDAREASOLID(#904,#906,#907,2.);\n"
        "#909=IFCSHAPEREPRESENTATION(#24,'Body','SweptSolid',(#908));\n"
        "#910=IFCPRODUCTDEFINITIONSHAPE($,$,(#909));\n"
        "#911=IFCBUILDINGELEMENTPROXY('2Xj8ZrZ0nB8fKq2b8d0910',#5,'Slab',$,$,#44,#910,$,$);\n"
        "#912=IFCSHAPEREPRESENTATION(#24,'Annotation','Curve2D',(#903));\n"
        "#913=IFCPRODUCTDEFINITIONSHAPE($,$,(#912));\n"
        "#914=IFCANNOTATION('2Xj8ZrZ0nB8fKq2b8d0911',#5,'Outline',$,$,#44,#913);\n"
        "#915=IFCPOLYLINE((#900,#902));\n#916=IFCSHAPEREPRESENTATION(#24,'Annotation','Curve2D',(#915));\n"
        "#917=IFCPRODUCTDEFINITIONSHAPE($,$,(#916));\n"
        "#918=IFCANNOTATION('2Xj8ZrZ0nB8fKq2b8d0912',#5,'Line',$,$,#44,#917);\n"
        "#919=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0913',#5,$,$,(#911,#914,#918),#45);\n");
    BOOST_TEST_REQUIRE(project.reopened->cache.ok);
    check_same(project.saved, digest_of(project.reopened->model));
    const auto saved = drawn_strips(project.model);
    const auto read = drawn_strips(project.reopened->model);
    const std::map<std::string, std::vector<std::size_t>> expected = {
        {"2Xj8ZrZ0nB8fKq2b8d0911", {4}}, {"2Xj8ZrZ0nB8fKq2b8d0912", {2}}};
    BOOST_TEST((saved == expected));
    BOOST_TEST((read == expected));
}

// A mapped item whose map's representation holds it again is cut where its records are made, and
// the product is left out, named for its cycle. The cache kept the cut but not the mark: reopened
// from it, the walks took the chain the cut leaves for the whole, and the product was drawn from
// the solid beside the cycle without a word.
// Complex properties that each hold the one below twice, given to the wall: the load shows what
// the file's records allow of the rows they would copy out (2^15), and the model entries and the
// cache give back those rows, no more, as the load made them.
BOOST_AUTO_TEST_CASE(complex_properties_shared_at_every_level_come_back_as_loaded) {
    constexpr int depth = 14;
    std::string extra = "#950=IFCPROPERTYSINGLEVALUE('p',$,IFCLABEL('v'),$);\n";
    for (int level = 1; level <= depth; ++level)
        extra += "#" + std::to_string(950 + level) + "=IFCCOMPLEXPROPERTY('c" + std::to_string(level) +
                 "',$,'u',(#" + std::to_string(949 + level) + ",#" + std::to_string(949 + level) + "));\n";
    extra += "#980=IFCPROPERTYSET('2Xj8ZrZ0nB8fKq2b8d0980',#5,'Pset_Shared',$,(#" +
             std::to_string(950 + depth) +
             "));\n#981=IFCRELDEFINESBYPROPERTIES('2Xj8ZrZ0nB8fKq2b8d0981',#5,$,$,(#70),#980);\n";
    // The wall's property rows below its set, a line each, and their count.
    const auto rows_of = [](Ifc_Tree& model, std::size_t& count) {
        make_held_rows_whole(model);
        make_waiting_properties(model.entities);
        count = 0;
        std::string text;
        for (uint32_t id = 1; id < model.entities.count(); ++id) {
            auto* p = dynamic_cast<Ifc_Product*>(model.entities.at(static_cast<int32_t>(id)));
            if (p == nullptr || p->GlobalId == nullptr ||
                UnicodeString(p->GlobalId).to_utf8() != "2Xj8ZrZ0nB8fKq2b8d0008" || p->tree_node == nullptr)
                continue;
            const Ifc_Tree_Node* set = p->tree_node->find_property_set(u"Pset_Shared");
            if (set == nullptr) continue;
            const Smp_Node* end = set->next_skip_children();
            for (const Smp_Node* n = set->next(); n != nullptr && n != end; n = n->next()) {
                text += std::to_string(n->depth() - set->depth()) + " " +
                        node_text(*static_cast<const Ifc_Tree_Node*>(n)) + "\n";
                ++count;
            }
        }
        return text;
    };
    Small_Building_Project project("shared_complex", extra.c_str());
    std::size_t loaded = 0;
    const std::string rows = rows_of(project.model, loaded);
    const std::size_t whole = (std::size_t{2} << depth) - 2;
    BOOST_TEST(loaded > std::size_t{depth});
    BOOST_TEST(loaded < whole / 4);
    BOOST_TEST_REQUIRE(project.reopened->cache.ok, project.reopened->cache.error.to_utf8());
    std::size_t from_cache = 0;
    BOOST_TEST(rows_of(project.reopened->model, from_cache) == rows);
    BOOST_TEST(from_cache == loaded);
    const auto from_entries = reopen(project.folder.file("model.TSF"), false);
    std::size_t read_again = 0;
    BOOST_TEST(rows_of(from_entries->model, read_again) == rows);
    BOOST_TEST(read_again == loaded);
}

BOOST_AUTO_TEST_CASE(a_cycle_of_maps_stays_left_out_through_the_cache) {
    const std::string product =
        "#902=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#20,1.,$);\n"
        "#904=IFCSHAPEREPRESENTATION(#25,'Body','MappedRepresentation',(#903));\n"
        "#905=IFCPRODUCTDEFINITIONSHAPE($,$,(#904));\n"
        "#906=IFCBUILDINGELEMENTPROXY('2Xj8ZrZ0nB8fKq2b8d0906',#5,'Cycle',$,$,#88,#905,$,$);\n"
        "#907=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0907',#5,$,$,(#906),#45);\n";
    const struct {
        const char* name;
        std::string records;
    } rows[] = {
        {"one map beside a solid",
         product + "#900=IFCSHAPEREPRESENTATION(#25,'Body','MappedRepresentation',(#83,#903));\n"
                   "#901=IFCREPRESENTATIONMAP(#82,#900);\n#903=IFCMAPPEDITEM(#901,#902);\n"},
        {"two maps", product + "#900=IFCSHAPEREPRESENTATION(#25,'Body','MappedRepresentation',(#83,#910));\n"
                               "#901=IFCREPRESENTATIONMAP(#82,#900);\n#903=IFCMAPPEDITEM(#901,#902);\n"
                               "#908=IFCSHAPEREPRESENTATION(#25,'Body','MappedRepresentation',(#903));\n"
                               "#909=IFCREPRESENTATIONMAP(#82,#908);\n#910=IFCMAPPEDITEM(#909,#902);\n"},
    };
    const auto cycle = [](const Ifc_Tree& model) -> const Ifc_Product* {
        for (uint32_t id = 1; id < model.entities.count(); ++id) {
            auto* p = dynamic_cast<Ifc_Product*>(model.entities.at(static_cast<int32_t>(id)));
            if (p != nullptr && p->GlobalId != nullptr &&
                UnicodeString(p->GlobalId).to_utf8() == "2Xj8ZrZ0nB8fKq2b8d0906")
                return p;
        }
        return nullptr;
    };
    for (const auto& row : rows) {
        BOOST_TEST_CONTEXT(row.name) {
            const Small_Building_Project project("map cycle", row.records.c_str());
            const Ifc_Product* loaded = cycle(project.model);
            BOOST_TEST_REQUIRE(loaded != nullptr);
            BOOST_TEST(loaded->placements_left_out());
            BOOST_TEST_REQUIRE(project.reopened->cache.ok);
            const Ifc_Product* read = cycle(project.reopened->model);
            BOOST_TEST_REQUIRE(read != nullptr);
            BOOST_TEST(read->placements_left_out());
            BOOST_TEST(!read->has_geometry());
            check_same(project.saved, digest_of(project.reopened->model));
        }
    }
}

// Proxies sharing one shape whose map places the map below twice, `depth` levels down (2^depth
// solids each), and one more placed through a map whose origin lies at 1E300; their GlobalIds
// begin with the five characters of tag.
std::string nested_map_proxies(int depth, int proxies, const std::string& tag = "3Nest") {
    const auto global_id = [&tag](const std::string& kind, const std::string& id) {
        return tag + kind + std::string(22 - tag.size() - kind.size() - id.size(), '0') + id;
    };
    std::string out = "#20000=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#20,1.,$);\n"
                      "#20001=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#83));\n";
    int shape = 20001, n = 20002;
    for (int level = 0; level < depth; ++level, n += 4) {
        const std::string map = std::to_string(n);
        out += "#" + map + "=IFCREPRESENTATIONMAP(#82,#" + std::to_string(shape) + ");\n#" +
               std::to_string(n + 1) + "=IFCMAPPEDITEM(#" + map + ",#20000);\n#" + std::to_string(n + 2) +
               "=IFCMAPPEDITEM(#" + map + ",#20000);\n#" + std::to_string(n + 3) +
               "=IFCSHAPEREPRESENTATION(#25,'Body','MappedRepresentation',(#" + std::to_string(n + 1) + ",#" +
               std::to_string(n + 2) + "));\n";
        shape = n + 3;
    }
    out += "#20900=IFCPRODUCTDEFINITIONSHAPE($,$,(#" + std::to_string(shape) + "));\n";
    std::string contained;
    for (int k = 0; k < proxies; ++k) {
        const std::string id = std::to_string(21000 + k);
        out += "#" + id + "=IFCBUILDINGELEMENTPROXY('" + global_id("", id) + "',#5,'Nested " +
               std::to_string(k) + "',$,$,#88,#20900,$,$);\n";
        contained += (k > 0 ? ",#" : "#") + id;
    }
    out += "#20901=IFCCARTESIANPOINT((1.E300,0.,0.));\n#20902=IFCAXIS2PLACEMENT3D(#20901,$,$);\n"
           "#20903=IFCREPRESENTATIONMAP(#20902,#20001);\n#20904=IFCMAPPEDITEM(#20903,#20000);\n"
           "#20905=IFCSHAPEREPRESENTATION(#25,'Body','MappedRepresentation',(#20904));\n"
           "#20906=IFCPRODUCTDEFINITIONSHAPE($,$,(#20905));\n"
           "#20907=IFCBUILDINGELEMENTPROXY('" +
           global_id("Far", "20907") + "',#5,'Far',$,$,#88,#20906,$,$);\n";
    contained += ",#20907";
    return out + "#20999=IFCRELCONTAINEDINSPATIALSTRUCTURE('" + global_id("Rel", "20999") + "',#5,$,$,(" +
           contained + "),#45);\n";
}

// The model's box (whose centre the view turns about), as the window computes it after an open.
std::string model_box_text(Ifc_Tree& model) {
    model.update_bounds();
    return box_text(model.bounds_min, model.bounds_max);
}

// The message of the products left out (64) as told: its count and lines, one call a line.
std::string told_left_out(const Recording_Ui_Services& ui) {
    std::string told;
    for (const Ui_Call& call : ui.calls()) {
        if (call.kind != "show_warning" || call.number != 64) continue;
        told += call.kind + ":";
        for (const UnicodeString& arg : call.args)
            told += " | " + arg.to_utf8();
        told += "\n";
    }
    return told;
}

// The placements a product is left out for are not only its own count: past what all objects
// together may place, and reaching out of range, are decided by the load. The cache kept neither:
// reopened from it, every such product was counted alone, found within its own limits and walked
// again at every place (the view's records, boxes, measures), the far one moving the model's centre.
// A cache without the marks (written before them, or made so) is held to the same bounds as it is
// read, and the open names the products left out as the load did.
struct Left_Out_Row {
    const char* name;
    bool marks_cleared; // every product's mark taken off before the save
};
std::ostream& operator<<(std::ostream& os, const Left_Out_Row& row) {
    return os << row.name;
}
const Left_Out_Row left_out_rows[] = {
    {"marks of the load", false},
    {"no marks", true},
};

BOOST_DATA_TEST_CASE(objects_left_out_by_the_load_stay_left_out_through_the_cache, bdata::make(left_out_rows),
                     row) {
    constexpr int depth = 15;
    constexpr uint64_t each = (uint64_t{2} << depth) - 2; // mapped items placed by one proxy
    static_assert(each <= max_placed_items);
    constexpr int proxies = static_cast<int>(max_model_placed_items / each) + 2;
    const std::string records = nested_map_proxies(depth, proxies);
    // The nested proxies each as "GlobalId drawn" or "GlobalId left out", in id order.
    const auto states = [](const Ifc_Tree& model) {
        std::vector<std::string> out;
        for (uint32_t id = 1; id < model.entities.count(); ++id) {
            auto* p = dynamic_cast<Ifc_Product*>(model.entities.at(static_cast<int32_t>(id)));
            if (p == nullptr || p->GlobalId == nullptr) continue;
            const std::string global_id = UnicodeString(p->GlobalId).to_utf8();
            if (global_id.rfind("3Nest", 0) == 0)
                out.push_back(global_id + (p->placements_left_out() ? " left out" : " drawn"));
        }
        return out;
    };
    Recording_Ui_Services ui;
    const Scoped_Ui_Services told(ui);
    std::vector<std::string> loaded;
    std::string told_by_load, loaded_box;
    Model_Digest as_loaded;
    Small_Building_Project project("left out by the load", records.c_str(), [&](Ifc_Tree& model) {
        loaded = states(model);
        told_by_load = told_left_out(ui);
        as_loaded = digest_of(model);
        loaded_box = model_box_text(model);
        ui.clear_calls();
        if (!row.marks_cleared) return;
        for (uint32_t id = 1; id < model.entities.count(); ++id)
            if (auto* p = dynamic_cast<Ifc_Product*>(model.entities.at(static_cast<int32_t>(id))))
                p->set_placements_left_out(false);
    });
    BOOST_TEST_REQUIRE(project.reopened->cache.ok);
    BOOST_TEST_REQUIRE(loaded.size() == static_cast<std::size_t>(proxies + 1));
    BOOST_TEST(loaded.back() == "3NestFar00000000020907 left out");
    BOOST_TEST(std::count_if(loaded.begin(), loaded.end(),
                             [](const std::string& s) { return s.ends_with(" left out"); }) == 3);
    BOOST_TEST(states(project.reopened->model) == loaded, boost::test_tools::per_element());
    BOOST_TEST(told_by_load.find("IfcBuildingElementProxy 'Far' reaches coordinates out of range") !=
                   std::string::npos,
               told_by_load);
    BOOST_TEST(told_left_out(ui) == told_by_load);
    // What the reopened model's walks place in all; the products left out place nothing.
    uint64_t placed = 0;
    for (uint32_t id = 1; id < project.reopened->model.entities.count(); ++id) {
        auto* p = dynamic_cast<Ifc_Product*>(project.reopened->model.entities.at(static_cast<int32_t>(id)));
        if (p == nullptr || p->GlobalId == nullptr ||
            UnicodeString(p->GlobalId).to_utf8().rfind("3Nest", 0) != 0)
            continue;
        BOOST_TEST_CONTEXT(UnicodeString(p->GlobalId).to_utf8()) {
            Placed_Counter counter;
            if (!p->placements_left_out()) {
                placed += p->placed_count(counter).items;
                continue;
            }
            std::vector<Mapped_Mesh> meshes;
            p->collect_mapped_meshes(meshes);
            BOOST_TEST(meshes.empty());
            BOOST_TEST(!p->has_geometry());
        }
    }
    BOOST_TEST(placed <= max_model_placed_items);
    // The far product moves no box: the model's and every product's are the load's.
    check_same(as_loaded, digest_of(project.reopened->model));
    BOOST_TEST(model_box_text(project.reopened->model) == loaded_box);
}

// A product whose copies reach out of range, or that is placed out of range, in a cache with the
// load's marks or without them: the cache's read leaves it out, keeps every box the load made
// (the model's centre stays) and the open names it as the load did.
struct Far_Row {
    const char* name;
    const char* records; // a proxy 'Far' #990 and what it stands on
};
std::ostream& operator<<(std::ostream& os, const Far_Row& row) {
    return os << row.name;
}
const Far_Row far_rows[] = {
    {"a map's origin at 1E300",
     "#980=IFCCARTESIANPOINT((1.E300,0.,0.));\n#981=IFCAXIS2PLACEMENT3D(#980,$,$);\n"
     "#982=IFCREPRESENTATIONMAP(#981,#84);\n#983=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#20,1.,$);\n"
     "#984=IFCMAPPEDITEM(#982,#983);\n"
     "#985=IFCSHAPEREPRESENTATION(#25,'Body','MappedRepresentation',(#984));\n"
     "#986=IFCPRODUCTDEFINITIONSHAPE($,$,(#985));\n#987=IFCLOCALPLACEMENT(#44,#87);\n"},
    {"a map's operator scaling by 1E300",
     "#982=IFCREPRESENTATIONMAP(#82,#84);\n#983=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#20,1.E300,$);\n"
     "#984=IFCMAPPEDITEM(#982,#983);\n"
     "#985=IFCSHAPEREPRESENTATION(#25,'Body','MappedRepresentation',(#984));\n"
     "#986=IFCPRODUCTDEFINITIONSHAPE($,$,(#985));\n#987=IFCLOCALPLACEMENT(#44,#87);\n"},
    {"its own solid at 1E300",
     "#980=IFCCARTESIANPOINT((1.E300,0.,0.));\n#981=IFCAXIS2PLACEMENT3D(#980,$,$);\n"
     "#982=IFCEXTRUDEDAREASOLID(#80,#981,#21,250.);\n"
     "#985=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#982));\n"
     "#986=IFCPRODUCTDEFINITIONSHAPE($,$,(#985));\n#987=IFCLOCALPLACEMENT(#44,#87);\n"},
    {"placed at 1E300", "#980=IFCCARTESIANPOINT((1.E300,0.,0.));\n#981=IFCAXIS2PLACEMENT3D(#980,$,$);\n"
                        "#986=IFCPRODUCTDEFINITIONSHAPE($,$,(#84));\n#987=IFCLOCALPLACEMENT(#44,#981);\n"},
    {"placed at 1E300 through a map",
     "#980=IFCCARTESIANPOINT((1.E300,0.,0.));\n#981=IFCAXIS2PLACEMENT3D(#980,$,$);\n"
     "#982=IFCREPRESENTATIONMAP(#82,#84);\n#983=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#20,1.,$);\n"
     "#984=IFCMAPPEDITEM(#982,#983);\n"
     "#985=IFCSHAPEREPRESENTATION(#25,'Body','MappedRepresentation',(#984));\n"
     "#986=IFCPRODUCTDEFINITIONSHAPE($,$,(#985));\n#987=IFCLOCALPLACEMENT(#44,#981);\n"},
};

BOOST_DATA_TEST_CASE(a_product_reaching_out_of_range_is_left_out_and_named_through_the_cache,
                     bdata::make(far_rows) * bdata::make(left_out_rows), row, marks) {
    const std::string records =
        std::string(row.records) +
        "#990=IFCBUILDINGELEMENTPROXY('2Xj8ZrZ0nB8fKq2b8d0990',#5,'Far',$,$,#987,#986,$,$);\n"
        "#991=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0991',#5,$,$,(#990),#45);\n";
    const auto far = [](const Ifc_Tree& model) -> Ifc_Product* {
        for (uint32_t id = 1; id < model.entities.count(); ++id) {
            auto* p = dynamic_cast<Ifc_Product*>(model.entities.at(static_cast<int32_t>(id)));
            if (p != nullptr && p->GlobalId != nullptr &&
                UnicodeString(p->GlobalId).to_utf8() == "2Xj8ZrZ0nB8fKq2b8d0990")
                return p;
        }
        BOOST_TEST_REQUIRE(false, "no product 'Far'");
        return nullptr;
    };
    Recording_Ui_Services ui;
    const Scoped_Ui_Services told(ui);
    std::string told_by_load, loaded_box;
    Model_Digest as_loaded;
    Small_Building_Project project("far through the cache", records.c_str(), [&](Ifc_Tree& model) {
        BOOST_TEST(far(model)->placements_left_out());
        BOOST_TEST(!far(model)->has_geometry());
        told_by_load = told_left_out(ui);
        as_loaded = digest_of(model);
        loaded_box = model_box_text(model);
        // The load leaves it out of the model's box too (one sharing the slab's shape stayed in).
        for (const double v : {model.bounds_min.x, model.bounds_max.x})
            BOOST_TEST(std::fabs(v) < 1e3, loaded_box);
        ui.clear_calls();
        if (marks.marks_cleared)
            for (uint32_t id = 1; id < model.entities.count(); ++id)
                if (auto* p = dynamic_cast<Ifc_Product*>(model.entities.at(static_cast<int32_t>(id))))
                    p->set_placements_left_out(false);
    });
    BOOST_TEST_REQUIRE(project.reopened->cache.ok, project.reopened->cache.error.to_utf8());
    BOOST_TEST(told_by_load.find("IfcBuildingElementProxy 'Far'") != std::string::npos, told_by_load);
    BOOST_TEST(told_left_out(ui) == told_by_load);
    BOOST_TEST(far(project.reopened->model)->placements_left_out());
    BOOST_TEST(!far(project.reopened->model)->has_geometry());
    check_same(as_loaded, digest_of(project.reopened->model));
    BOOST_TEST(model_box_text(project.reopened->model) == loaded_box);
}

// Each file's load holds its own products to what all objects together may place: a project of
// two files, each placing more than half of it, reopens from its cache with every product drawn.
BOOST_AUTO_TEST_CASE(each_file_of_a_project_places_its_own_share_through_the_cache) {
    constexpr int depth = 15;
    constexpr uint64_t each = (uint64_t{2} << depth) - 2;
    constexpr int proxies = static_cast<int>(max_model_placed_items / each / 2) + 1;
    static_assert(2 * proxies * each > max_model_placed_items && proxies * each <= max_model_placed_items);
    const OpenGL::Vector3d saved_offset = global_model_offset;
    Scratch_Folder folder("two files placing");
    std::vector<std::string> paths;
    for (const char* tag : {"3NesA", "3NesB"}) {
        std::string text = read_bytes(repository_file("samples/small_building.ifc"));
        text.insert(text.rfind("ENDSEC;"), nested_map_proxies(depth, proxies, tag));
        paths.push_back(folder.write(std::string(tag) + ".ifc", text));
    }
    Ifc_Tree model;
    BOOST_TEST_REQUIRE(load_into(model, paths).failed == 0u);
    const auto drawn = [](const Ifc_Tree& tree) {
        int count = 0;
        for (uint32_t id = 1; id < tree.entities.count(); ++id) {
            auto* p = dynamic_cast<Ifc_Product*>(tree.entities.at(static_cast<int32_t>(id)));
            if (p != nullptr && p->GlobalId != nullptr &&
                UnicodeString(p->GlobalId).to_utf8().rfind("3Nes", 0) == 0 && !p->placements_left_out())
                ++count;
        }
        return count;
    };
    // The far product of each file is left out by the load.
    BOOST_TEST_REQUIRE(drawn(model) == 2 * proxies);
    const std::string path = folder.file("model.TSF");
    Project_Save_Request request;
    request.model = &model;
    write_project_container_file(request, u(path));
    const Model_Digest saved = digest_of(model);
    const auto reopened = reopen(path, true);
    BOOST_TEST_REQUIRE(reopened->cache.ok);
    BOOST_TEST(drawn(reopened->model) == 2 * proxies);
    check_same(saved, digest_of(reopened->model));
    global_model_offset = saved_offset;
}

// The ids of a model's entities and products: by id its type (or that it waits to be made), and by
// GlobalId a product's id.
struct Model_Ids {
    std::map<uint32_t, std::string> entities;
    std::map<std::string, uint32_t> products;
};

Model_Ids ids_of(const Ifc_Tree& model) {
    Model_Ids ids;
    for (uint32_t id = 1; id < model.entities.count(); ++id) {
        const auto at = static_cast<int32_t>(id);
        if (model.entities.marked_at(at)) {
            ids.entities[id] = "waiting";
            continue;
        }
        const Ifc_Node* e = model.entities.made_at(at);
        if (e == nullptr) continue;
        ids.entities[id] = std::to_string(e->type_code);
        if (e->is_product() && static_cast<const Ifc_Product*>(e)->GlobalId != nullptr)
            ids.products[UnicodeString(static_cast<const Ifc_Product*>(e)->GlobalId).to_utf8()] = id;
    }
    return ids;
}

// A project opened from its cache and saved, again and again, keeps its highest id, its cache's
// size and every object's id: the ids after a cache's read go on from the highest in use, as after
// the load of the model files.
BOOST_DATA_TEST_CASE(reopening_and_saving_a_project_keeps_its_ids_and_its_cache_size,
                     bdata::make(project_rows), row) {
    Saved_Project saved(row);
    const Model_Ids loaded = ids_of(saved.model);
    BOOST_TEST_REQUIRE(!loaded.products.empty());
    const uint32_t loaded_highest = saved.model.highest_id();
    Model_Ids first;
    std::size_t first_bytes = 0;
    for (int round = 1; round <= 4; ++round) {
        BOOST_TEST_CONTEXT("round " << round) {
            const auto reopened = reopen(saved.path, true);
            BOOST_TEST_REQUIRE(reopened->cache.ok, reopened->cache.error.to_utf8());
            const Model_Ids ids = ids_of(reopened->model);
            BOOST_TEST(reopened->model.highest_id() <= loaded_highest);
            BOOST_TEST(reopened->model.highest_id() >= ids.entities.rbegin()->first);
            for (const auto& [global_id, id] : loaded.products)
                BOOST_TEST(ids.products.at(global_id) == id, global_id);
            const std::size_t bytes = model_cache_bytes(reopened->model).size();
            if (round == 1) {
                first = ids;
                first_bytes = bytes;
            } else {
                BOOST_TEST((ids.entities == first.entities));
                BOOST_TEST(bytes == first_bytes);
            }
            // The next fresh id is one past the highest the model holds.
            const uint32_t fresh = new_step_id();
            BOOST_TEST(fresh == reopened->model.highest_id() + 1);
            Project_Save_Request request;
            request.model = &reopened->model;
            request.view_settings = reopened->cache.view;
            write_project_container_file(request, u(saved.path));
        }
    }
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(container_round_trip_large, *boost::unit_test::disabled())

BOOST_DATA_TEST_CASE(a_large_project_reopens_equal_both_ways, bdata::make(large_rows), row) {
    Saved_Project saved(row);
    for (bool use_cache : {true, false}) {
        BOOST_TEST_CONTEXT("cache " << use_cache) {
            const auto reopened = reopen(saved.path, use_cache);
            BOOST_TEST_REQUIRE(reopened->result.error.to_utf8() == "");
            if (use_cache) BOOST_TEST_REQUIRE(reopened->cache.ok, reopened->cache.error.to_utf8());
            check_same(saved.digest, digest_of(reopened->model));
        }
    }
}

BOOST_AUTO_TEST_SUITE_END()
