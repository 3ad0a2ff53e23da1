// A small model with one classification: four walls with references (two sharing a code, one
// without a classification), a slab and a door without, and an opening in the first wall.
#pragma once

#include "model/product/ifc_classifications.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_tree_node.h"
#include "trees/ifc_tree.h"

#include <string>

namespace project_test {

// Writes seven lines numbered id to id + 6: a point, its axis placement, the local placement, a
// solid 3000 high, its shape representation, the product shape and last the element itself, so
// other lines refer to the element as #(id + 6). The text leans on #4, #5, #15 and #22, which the
// caller has to define in the same file.
inline std::string element(int id, const char* kind, const char* name, double x) {
    const auto n = [&](int k) { return "#" + std::to_string(id + k); };
    // std::to_string gives a double six decimals, so 1000 becomes 1000.000000; a real in a STEP
    // file needs its decimal point.
    std::string t = n(0) + "=IFCCARTESIANPOINT((" + std::to_string(x) + ",0.,0.));\n" + n(1) +
                    "=IFCAXIS2PLACEMENT3D(" + n(0) + ",$,$);\n" + n(2) + "=IFCLOCALPLACEMENT(#15," + n(1) +
                    ");\n" + n(3) + "=IFCEXTRUDEDAREASOLID(#22,$,#4,3000.);\n" + n(4) +
                    "=IFCSHAPEREPRESENTATION(#5,'Body','SweptSolid',(" + n(3) + "));\n" + n(5) +
                    "=IFCPRODUCTDEFINITIONSHAPE($,$,(" + n(4) + "));\n";
    // A GlobalId has 22 characters: the four of 0Cls, the name, and zeros up to 18 more. W1 gives
    // 4 + 2 + 16. The name may have at most 18 characters, as the unsigned subtraction would wrap
    // round with a longer one, and it must differ between elements to keep the ids unique.
    const std::string guid = std::string("0Cls") + name + std::string(18 - std::string(name).size(), '0');
    // In IFC4 a door has 13 attributes and the other kinds used here have nine, so after the eight
    // common ones the door gets five more and the others one.
    t += n(6) + "=" + kind + "('" + guid + "',$,'" + name + "',$,$," + n(2) + "," + n(5) + ",$" +
         (std::string(kind) == "IFCDOOR" ? ",$,$,$,$,$);\n" : ",$);\n");
    return t;
}

inline std::string classified_model() {
    std::string t =
        "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('c.ifc','',(''),(''),'','','');\n"
        "FILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;\n"
        "#1=IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,1.E-05,#3,$);\n"
        "#2=IFCCARTESIANPOINT((0.,0.,0.));\n#3=IFCAXIS2PLACEMENT3D(#2,$,$);\n#4=IFCDIRECTION((0.,0.,1.));\n"
        "#5=IFCGEOMETRICREPRESENTATIONSUBCONTEXT('Body','Model',*,*,*,*,#1,$,.MODEL_VIEW.,$);\n"
        "#6=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);\n#7=IFCUNITASSIGNMENT((#6));\n"
        "#10=IFCPROJECT('0ClsProject00000000000',$,'P',$,$,$,$,(#1),#7);\n#11=IFCLOCALPLACEMENT($,#3);\n"
        "#12=IFCSITE('0ClsSite00000000000000',$,'Site',$,$,#11,$,$,.ELEMENT.,$,$,$,$,$);\n"
        "#13=IFCLOCALPLACEMENT(#11,#3);\n"
        "#14=IFCBUILDING('0ClsBuilding0000000000',$,'B',$,$,#13,$,$,.ELEMENT.,$,$,$);\n"
        "#15=IFCLOCALPLACEMENT(#13,#3);\n"
        "#16=IFCBUILDINGSTOREY('0ClsStorey000000000000',$,'G',$,$,#15,$,$,.ELEMENT.,0.);\n"
        "#17=IFCRELAGGREGATES('0ClsAgg100000000000000',$,$,$,#10,(#12));\n"
        "#18=IFCRELAGGREGATES('0ClsAgg200000000000000',$,$,$,#12,(#14));\n"
        "#19=IFCRELAGGREGATES('0ClsAgg300000000000000',$,$,$,#14,(#16));\n"
        "#20=IFCCARTESIANPOINT((0.,0.));\n#21=IFCAXIS2PLACEMENT2D(#20,$);\n"
        "#22=IFCRECTANGLEPROFILEDEF(.AREA.,$,#21,400.,400.);\n";
    // The blocks start 20 apart and use seven numbers each, which puts the walls at #106, #126,
    // #146 and #166, the slab at #186, the door at #206 and the opening at #226. The relations
    // below name these numbers, so a changed start id has to be followed there.
    t += element(100, "IFCWALL", "W1", 0) + element(120, "IFCWALL", "W2", 1000) +
         element(140, "IFCWALL", "W3", 2000) + element(160, "IFCWALL", "W4", 3000) +
         element(180, "IFCSLAB", "S1", 4000) + element(200, "IFCDOOR", "D1", 5000) +
         element(220, "IFCOPENINGELEMENT", "O1", 0);
    // W1 and W3 get separate references, #301 and #303, with the same code Ss.20.10 but different
    // names. W4's reference #304 has an empty source where the others name #300. The opening #226
    // is tied to W1 by #240 alone and is left out of the storey's list in #90.
    t += "#240=IFCRELVOIDSELEMENT('0ClsVoids0000000000000',$,$,$,#106,#226);\n"
         "#300=IFCCLASSIFICATION('src','2.0','2020-01-01','Uniclass',$,$,$);\n"
         "#301=IFCCLASSIFICATIONREFERENCE($,'Ss.20.10','Framing',#300,$,$);\n"
         "#302=IFCCLASSIFICATIONREFERENCE($,'Ss.20.30','Bracing',#300,$,$);\n"
         "#303=IFCCLASSIFICATIONREFERENCE($,'Ss.20.10','Framing again',#300,$,$);\n"
         "#304=IFCCLASSIFICATIONREFERENCE($,'Pr','Loose',$,$,$);\n"
         "#311=IFCRELASSOCIATESCLASSIFICATION('0ClsAssoc1000000000000',$,$,$,(#106),#301);\n"
         "#312=IFCRELASSOCIATESCLASSIFICATION('0ClsAssoc2000000000000',$,$,$,(#126),#302);\n"
         "#313=IFCRELASSOCIATESCLASSIFICATION('0ClsAssoc3000000000000',$,$,$,(#146),#303);\n"
         "#314=IFCRELASSOCIATESCLASSIFICATION('0ClsAssoc4000000000000',$,$,$,(#166),#304);\n"
         "#90=IFCRELCONTAINEDINSPATIALSTRUCTURE('0ClsContained000000000',$,$,$,(#106,#126,#146,#166,#186,#"
         "206),#16);\n"
         "ENDSEC;\nEND-ISO-10303-21;\n";
    return t;
}

// The first classification of the model's first project, or null.
inline Ifc_Classification* first_classification(Ifc_Tree& model) {
    // Only the tree's first node is tried. If it holds something other than a project the cast
    // gives null, and no later node is searched.
    auto* project = model.first() != nullptr
                        ? dynamic_cast<Ifc_Project*>(static_cast<Ifc_Tree_Node*>(model.first())->entity)
                        : nullptr;
    return project != nullptr && !project->classifications.empty() ? project->classifications[0] : nullptr;
}

} // namespace project_test
