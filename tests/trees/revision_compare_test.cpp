// Comparing a revision with its base: a revision like its base leaves nothing of itself, values
// compare within the rounding setting, and the material signature ignores what the names'
// case and blanks do not change.
#include "comparing_services.h"
#include "trees_test_support.h"

#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"
#include "trees/model_load_services.h"
#include "trees/revision_compare.h"
#include "trees/revisions.h"

#include "core/ifc_config.h"
#include "model/core/ifc_roots.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_properties.h"
#include "step/generated/ifc_entity_types.h"

#include <boost/test/unit_test.hpp>

#include <memory>
#include <string>

using namespace trees_test;

namespace {

// Puts a fresh config in place of the global main_config for as long as the object lives. The
// destructor body restores the earlier pointer before config and folder are destroyed, so
// main_config is not left pointing at a dead object.
struct Settings {
    Settings() : config(UnicodeString::from_utf8(folder.file("main.cfg"))) {
        saved = main_config;
        main_config = &config;
    }
    ~Settings() { main_config = saved; }
    // Must stay declared before config, whose initializer asks it for the file path: members are
    // built in declaration order.
    Scratch_Folder folder{"revision_compare"};
    Ifc_Config config;
    Ifc_Config* saved = nullptr;
};

// A property row node holding a single number.
struct Number_Row {
    // The node points at the property inside this same object, so a row has to stay where it was
    // built.
    explicit Number_Row(double value) : node(1, IfcPropertySingleValue) {
        property.NominalValue = Ifc_Value::from_number(value, 0);
        node.entity = &property;
    }
    // Takes the borrowed property off the node before the node's own destructor runs, since the
    // row owns it and not the node.
    ~Number_Row() { node.entity = nullptr; }
    Ifc_Property_Single_Value property;
    Ifc_Tree_Node node;
};

// A named object node with optional material children.
struct Named_Node {
    Named_Node(const char16_t* name, int16_t type, std::vector<const char16_t*> materials = {})
        : node(1, type) {
        object.name = name;
        node.entity = &object;
        for (const char16_t* m : materials) {
            // The child is handed over to the node by append_child and is not deleted here, while
            // its material belongs to the owned vector and is only borrowed by the child.
            auto* child = new Ifc_Tree_Node(0, KV_LayerNode);
            auto* material = new Ifc_Root;
            material->name = m;
            owned.emplace_back(material);
            child->entity = material;
            node.append_child(child);
        }
    }
    // As the last member, owned is destroyed first, so the materials go while node and its
    // children still exist. Clearing the entities here means no node holds a pointer to them by
    // then. Visiting the direct children is enough, because the constructor adds no deeper ones.
    ~Named_Node() {
        for (Smp_Node* c = node.first_child(); c != nullptr; c = c->next_sibling())
            static_cast<Ifc_Tree_Node*>(c)->entity = nullptr;
        node.entity = nullptr;
    }
    Ifc_Object object;
    Ifc_Tree_Node node;
    std::vector<std::unique_ptr<Ifc_Root>> owned;
};

} // namespace

BOOST_AUTO_TEST_SUITE(revision_compare)

BOOST_AUTO_TEST_CASE(a_revision_like_its_base_leaves_only_its_project_and_marks_nothing) {
    Settings settings;
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Comparing_Services comparing;
    Ifc_Tree model;
    const std::string base = repository_file("tests/trees/fixtures/revisions/base.ifc");
    Ifc_File_Tree pending;
    queue_file(pending, base);
    BOOST_TEST_REQUIRE(load_files(model, pending, {}).loaded == 1u);
    Ifc_File_Tree queue;
    queue_file(queue, base, "the same again");
    // Queues the very file already loaded as a revision of it, so everything in the revision has
    // an equal partner in the base.
    BOOST_TEST_REQUIRE(load_revisions(model, queue, model.files.first_file(), {}) == model_load_ok);

    Ifc_File_Node* file = model.files.first_file();
    auto* revision = static_cast<Ifc_File_Node*>(file->first_child());
    BOOST_TEST_REQUIRE(revision != nullptr);
    BOOST_TEST_REQUIRE(revision->root != nullptr);
    BOOST_TEST(revision->root->first_child() == nullptr);
    int products = 0;
    // Walks the base's tree in order and ends at the root's last descendant, so that next() cannot
    // carry the walk on to nodes outside this root.
    for (Smp_Node* n = file->root; n != nullptr; n = n == file->root->last_descendant() ? nullptr : n->next())
        if (Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product()) {
            ++products;
            BOOST_TEST(p->revision_state == revision_unchanged);
            BOOST_TEST(p->next_revision == nullptr);
        }
    // Without this lower bound the checks in the loop would also pass on a tree in which no
    // product was found.
    BOOST_TEST(products >= 8);
}

BOOST_AUTO_TEST_CASE(numbers_differ_only_beyond_the_rounding_percentage) {
    Settings settings;
    struct Case {
        double rounding, older, newer;
        bool differs;
    };
    // At 0.1 percent a value of 100 may move by 0.1: 100.05 and 99.95 stay within that on either
    // side, 100.2 does not. At 0 percent the slightest difference counts, but equal values still
    // match. A percentage of an older value of 0 is 0, so even 0.001 is a change.
    const Case cases[] = {
        {0.1, 100.0, 100.05, false}, {0.1, 100.0, 100.2, true}, {0.1, 100.0, 99.95, false},
        {0.0, 100.0, 100.05, true},  {0.0, 5.0, 5.0, false},    {0.1, 0.0, 0.001, true},
    };
    for (const Case& c : cases) {
        BOOST_TEST_CONTEXT(c.older << " against " << c.newer << " at " << c.rounding << "%") {
            // Writes to the config main_config already points at, so one Settings serves all the
            // cases.
            settings.config.revision_round = c.rounding;
            Number_Row a(c.older), b(c.newer);
            BOOST_TEST(value_differs(a.node, b.node) == c.differs);
        }
    }
}

// A property row holding a text value, its text in a buffer of the row's own.
struct Text_Row {
    // text is declared first, so its buffer is filled before the body passes c_str() to the value,
    // and it outlives both property and node.
    explicit Text_Row(const char16_t* value, uint8_t kind = 3)
        : text(value), node(1, IfcPropertySingleValue) {
        property.NominalValue = Ifc_Value::from_text(text.c_str(), 0);
        // Replaces the kind that from_text set, so the same characters can be tried as another
        // kind of value.
        property.NominalValue.kind = kind;
        node.entity = &property;
    }
    ~Text_Row() { node.entity = nullptr; }
    std::u16string text;
    Ifc_Property_Single_Value property;
    Ifc_Tree_Node node;
};

BOOST_AUTO_TEST_CASE(texts_compare_by_their_contents_and_a_changed_kind_is_a_change) {
    Settings settings;
    struct Case {
        const char16_t *older, *newer;
        uint8_t kind;
        bool differs;
    };
    // 3 a plain text, 104 a label typed value.
    const Case cases[] = {
        {u"Concrete", u"Concrete", 3, false},
        {u"Concrete", u"Brick", 3, true},
        {u"EI 60", u"EI 60", 104, false},
        {u"EI 60", u"EI 90", 104, true},
    };
    for (const Case& c : cases) {
        BOOST_TEST_CONTEXT(UnicodeString(c.older).to_utf8()
                           << " against " << UnicodeString(c.newer).to_utf8()) {
            Text_Row a(c.older, c.kind), b(c.newer, c.kind);
            // Makes sure equal texts lie at two addresses. Only then does the first case, Concrete
            // against Concrete, show that contents are compared and not pointers.
            BOOST_TEST(static_cast<const void*>(a.property.NominalValue.text) !=
                       static_cast<const void*>(b.property.NominalValue.text));
            BOOST_TEST(value_differs(a.node, b.node) == c.differs);
        }
    }
    Text_Row text(u"12");
    // Both rows read as 12, but one holds a number and the other a text, and that alone has to
    // count as a change.
    Number_Row number(12);
    BOOST_TEST(value_differs(number.node, text.node));
}

BOOST_AUTO_TEST_CASE(the_material_signature_follows_names_types_and_materials) {
    struct Case {
        const char16_t* name;
        int16_t type;
        std::vector<const char16_t*> materials;
        bool same;
    };
    const Named_Node reference(u"Wall A", IfcWall, {u"Concrete"});
    // The first case changes only letter case and the number of blanks, so its signature must
    // match the reference. Each of the others alters a single thing, the name, the type or the
    // material, or leaves the material out, and must not match.
    const std::vector<Case> cases = {
        {u"wall  a", IfcWall, {u"CONCRETE"}, true},
        {u"Wall B", IfcWall, {u"Concrete"}, false},
        {u"Wall A", IfcSlab, {u"Concrete"}, false},
        {u"Wall A", IfcWall, {u"Brick"}, false},
        {u"Wall A", IfcWall, {}, false},
    };
    for (const Case& c : cases) {
        Named_Node other(c.name, c.type, c.materials);
        BOOST_TEST((node_signature(reference.node, true) == node_signature(other.node, true)) == c.same);
    }
}

BOOST_AUTO_TEST_SUITE_END()
