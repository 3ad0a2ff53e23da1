// Small models for the property tests: a project in metres with a site, a building and a
// storey, loaded end to end from text; and readers of the rows the panel shows.
#pragma once

#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"

#include "core/ifc_config.h"
#include "core/ui_services.h"
#include "model/product/ifc_properties.h"
#include "model/product/ifc_tree_node.h"
#include "platform/unicode_string.h"
#include "step/ifc_file.h"

#include <string>
#include <vector>

// The settings a test changes, put back when it ends.
struct Settings_Scope {
    Settings_Scope() : previous(main_config) { main_config = &config; }
    ~Settings_Scope() { main_config = previous; }
    Settings_Scope(const Settings_Scope&) = delete;
    Settings_Scope& operator=(const Settings_Scope&) = delete;
    Ifc_Config config{UnicodeString()};
    Ifc_Config* previous;
};

// Header, units in metres, project "P", site, building "B" and storey "S" (elevation given),
// then the extra lines (ids from #100 on).
inline std::string metre_model(const std::string& extra, const std::string& schema = "IFC4",
                               const std::string& storey_elevation = "0.") {
    return "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
           "FILE_NAME('m.ifc','2026-12-17T00:00:00',(''),(''),'','','');\nFILE_SCHEMA(('" +
           schema +
           "'));\nENDSEC;\nDATA;\n"
           "#10=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n"
           "#11=IFCSIUNIT(*,.AREAUNIT.,$,.SQUARE_METRE.);\n"
           "#12=IFCSIUNIT(*,.VOLUMEUNIT.,$,.CUBIC_METRE.);\n"
           "#14=IFCUNITASSIGNMENT((#10,#11,#12));\n"
           "#20=IFCCARTESIANPOINT((0.,0.,0.));\n"
           "#21=IFCDIRECTION((0.,0.,1.));\n"
           "#22=IFCDIRECTION((1.,0.,0.));\n"
           "#23=IFCAXIS2PLACEMENT3D(#20,#21,#22);\n"
           "#24=IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,1.E-05,#23,$);\n"
           "#25=IFCGEOMETRICREPRESENTATIONSUBCONTEXT('Body','Model',*,*,*,*,#24,$,.MODEL_VIEW.,$);\n"
           "#30=IFCPROJECT('0000000000000000000030',$,'P',$,$,$,$,(#24),#14);\n"
           "#40=IFCLOCALPLACEMENT($,#23);\n"
           "#41=IFCSITE('0000000000000000000041',$,'Site',$,$,#40,$,$,.ELEMENT.,$,$,$,$,$);\n"
           "#43=IFCBUILDING('0000000000000000000043',$,'B',$,$,#40,$,$,.ELEMENT.,$,$,$);\n"
           "#45=IFCBUILDINGSTOREY('0000000000000000000045',$,'S',$,$,#40,$,$,.ELEMENT.," +
           storey_elevation +
           ");\n"
           "#50=IFCRELAGGREGATES('0000000000000000000050',$,$,$,#30,(#41));\n"
           "#51=IFCRELAGGREGATES('0000000000000000000051',$,$,$,#41,(#43));\n"
           "#52=IFCRELAGGREGATES('0000000000000000000052',$,$,$,#43,(#45));\n" +
           extra + "ENDSEC;\nEND-ISO-10303-21;\n";
}

// A box of x by y by z metres from the point (x0, y0, z0), as proxy #70 "Box" in the storey.
inline std::string box_lines(const std::string& x, const std::string& y, const std::string& z,
                             const std::string& z0 = "0.") {
    return "#60=IFCCARTESIANPOINT((0.,0.));\n"
           "#62=IFCAXIS2PLACEMENT2D(#60,$);\n"
           "#63=IFCRECTANGLEPROFILEDEF(.AREA.,$,#62," +
           x + "," + y +
           ");\n"
           "#64=IFCEXTRUDEDAREASOLID(#63,#23,#21," +
           z +
           ");\n"
           "#65=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#64));\n"
           "#66=IFCPRODUCTDEFINITIONSHAPE($,$,(#65));\n"
           "#67=IFCCARTESIANPOINT((0.,0.," +
           z0 +
           "));\n"
           "#68=IFCAXIS2PLACEMENT3D(#67,$,$);\n"
           "#69=IFCLOCALPLACEMENT(#40,#68);\n"
           "#70=IFCBUILDINGELEMENTPROXY('0000000000000000000070',$,'Box',$,$,#69,#66,$,$);\n"
           "#71=IFCRELCONTAINEDINSPATIALSTRUCTURE('0000000000000000000071',$,$,$,(#70),#45);\n";
}

struct Text_Model {
    Text_Model() : scope(ui) {}
    int load(const std::string& text) {
        file.path = u"m.ifc";
        return load_model(tree, file, {}, nullptr, text.data(), text.size());
    }
    // The node of the first entity with that Name.
    Ifc_Tree_Node* node_named(const char16_t* name) {
        for (Smp_Node* n = tree.first(); n != nullptr; n = n->next()) {
            auto* node = static_cast<Ifc_Tree_Node*>(n);
            if (const char16_t* own = node->get_name(); own != nullptr && std::u16string_view(own) == name)
                return node;
        }
        return nullptr;
    }
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    Ifc_Tree tree;
    Ifc_File file;
};

// The single-value row of the set and name under the node's property node; null when missing.
inline const Ifc_Property_Single_Value* row_of(const Ifc_Tree_Node* node, const char16_t* set,
                                               const char16_t* row) {
    if (node == nullptr) return nullptr;
    const Ifc_Tree_Node* found = node->find_property(set, row);
    return found == nullptr ? nullptr : dynamic_cast<const Ifc_Property_Single_Value*>(found->entity);
}

inline std::string utf8(const char16_t* text) {
    return text == nullptr ? std::string() : UnicodeString(text).to_utf8();
}

// The Names of the children of a node, in order.
inline std::vector<std::string> child_names(const Smp_Node* node) {
    std::vector<std::string> names;
    for (const Smp_Node* c = node == nullptr ? nullptr : node->first_child(); c != nullptr;
         c = c->next_sibling())
        names.push_back(utf8(static_cast<const Ifc_Tree_Node*>(c)->get_name()));
    return names;
}

// The value texts of the rows of a set, in order.
inline std::vector<std::string> row_texts(const Smp_Node* set) {
    std::vector<std::string> texts;
    for (const Smp_Node* c = set == nullptr ? nullptr : set->first_child(); c != nullptr;
         c = c->next_sibling()) {
        UnicodeString text;
        if (const Ifc_Node* e = static_cast<const Ifc_Tree_Node*>(c)->entity) e->get_display_text(text);
        texts.push_back(text.to_utf8());
    }
    return texts;
}
