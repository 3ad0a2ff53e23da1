// Small models of one storey that a test writes: walls, slabs and doors with a placement, a
// height, a material and a property set, and the revision of them the comparison tests use (a wall
// moved, a material changed, a value and a text changed, a property added, a slab dropped, a door added).
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace revision_fixture {

// One element of a written model.
struct Element {
    // Also written as the element's Name and, behind Pset, Def and Mat, as the tail of the
    // GlobalIds of its property set and relations. It therefore has to be unique within a model,
    // and at most 15 characters long for the Pset form to fit uncut.
    std::string id;   // the GlobalId's distinct tail
    const char* kind; // IFCWALL, IFCSLAB, IFCDOOR
    double x = 0;
    double height = 3000;
    std::string material = "Concrete";
    double load = 10;
    std::string label = "plain";
    bool extra_property = false;
    // A profile of its own (0: the model's shared one, 400 by 400), optionally named, hollow
    // with that wall, and a second extruded item of it.
    double profile_x = 0;
    // Read only when profile_x is above 0, as are profile_name and hollow_wall; otherwise the
    // element uses the shared profile whatever they hold.
    double profile_y = 400;
    std::string profile_name = std::string();
    double hollow_wall = 0;
    bool second_item = false;
    // Its own texts (none: $, an empty one: '') and the literal of its PredefinedType (walls and
    // slabs only; empty: $).
    std::optional<std::string> description = std::nullopt;
    std::optional<std::string> object_type = std::nullopt;
    std::optional<std::string> tag = std::nullopt;
    std::string predefined = std::string();
};

// Pads with zeros, or cuts, to the 22 characters of a GlobalId: WallMoved gives 0RsWallMoved and
// ten zeros. The result depends on the tail alone, so an element keeps its GlobalId from base to
// revision. Tails that differ only in zeros at the end, such as W and W0, give the same id.
inline std::string global_id(const std::string& tail) {
    std::string id = "0Rs" + tail;
    id.resize(22, '0');
    return id;
}

// Three decimals give the point that a STEP real requires: 3000 becomes 3000.000. Differences
// below that precision vanish, as 0.0004 is written 0.000.
inline std::string number(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.3f", v);
    return text;
}

// A model of one storey holding the elements, in millimetres.
inline std::string model_text(const std::vector<Element>& elements) {
    // The fixed part uses the numbers #1 to #22, and #90 is kept for the containment relation at
    // the end. Placements chain from site #11 through building #13 to storey #15, and the
    // aggregations link project, site, building and storey in the same order. References may point
    // forward, as #1 does to #3.
    std::string t = "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('ViewDefinition [ReferenceView]'),'2;1');\n"
                    "FILE_NAME('r.ifc','2026-12-19T00:00:00',('t'),('t'),'','t','');\n"
                    "FILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;\n"
                    "#1=IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,1.E-05,#3,$);\n"
                    "#2=IFCCARTESIANPOINT((0.,0.,0.));\n#3=IFCAXIS2PLACEMENT3D(#2,$,$);\n"
                    "#4=IFCDIRECTION((0.,0.,1.));\n"
                    "#5=IFCGEOMETRICREPRESENTATIONSUBCONTEXT('Body','Model',*,*,*,*,#1,$,.MODEL_VIEW.,$);\n"
                    "#6=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);\n#7=IFCUNITASSIGNMENT((#6));\n"
                    "#10=IFCPROJECT('" +
                    global_id("Project") +
                    "',$,'States',$,$,$,$,(#1),#7);\n"
                    "#11=IFCLOCALPLACEMENT($,#3);\n"
                    "#12=IFCSITE('" +
                    global_id("Site") +
                    "',$,'Site',$,$,#11,$,$,.ELEMENT.,$,$,$,$,$);\n"
                    "#13=IFCLOCALPLACEMENT(#11,#3);\n"
                    "#14=IFCBUILDING('" +
                    global_id("Building") +
                    "',$,'Building',$,$,#13,$,$,.ELEMENT.,$,$,$);\n"
                    "#15=IFCLOCALPLACEMENT(#13,#3);\n"
                    "#16=IFCBUILDINGSTOREY('" +
                    global_id("Storey") +
                    "',$,'Ground',$,$,#15,$,$,.ELEMENT.,0.);\n"
                    "#17=IFCRELAGGREGATES('" +
                    global_id("Agg1") + "',$,$,$,#10,(#12));\n#18=IFCRELAGGREGATES('" + global_id("Agg2") +
                    "',$,$,$,#12,(#14));\n#19=IFCRELAGGREGATES('" + global_id("Agg3") +
                    "',$,$,$,#14,(#16));\n"
                    "#20=IFCCARTESIANPOINT((0.,0.));\n#21=IFCAXIS2PLACEMENT2D(#20,$);\n"
                    "#22=IFCRECTANGLEPROFILEDEF(.AREA.,$,#21,400.,400.);\n";
    std::string contained;
    // Each element gets a block of 20 numbers, the first from #100 and the second from #120.
    // Offsets 0 to 15 are in use, so a new entity can take 16 to 19 before it would run into the
    // next block.
    int b = 100;
    for (const Element& e : elements) {
        // Captures b by reference, so the numbers are those of the current element until b moves
        // on at the end of the loop body.
        const auto id = [&](int k) { return "#" + std::to_string(b + k); };
        t += id(0) + "=IFCCARTESIANPOINT((" + number(e.x) + ",0.,0.));\n";
        t += id(1) + "=IFCAXIS2PLACEMENT3D(" + id(0) + ",$,$);\n";
        t += id(2) + "=IFCLOCALPLACEMENT(#15," + id(1) + ");\n";
        std::string profile = "#22";
        // With profile_x 300 and hollow_wall 10 the first element writes #114 as a hollow profile
        // of 300.000 by 400.000 with wall 10.000. Without a profile_x no #114 is written and the
        // solid refers to #22.
        if (e.profile_x > 0) {
            profile = id(14);
            const std::string name = e.profile_name.empty() ? "$" : "'" + e.profile_name + "'";
            t += profile +
                 (e.hollow_wall > 0 ? "=IFCRECTANGLEHOLLOWPROFILEDEF(" : "=IFCRECTANGLEPROFILEDEF(") +
                 ".AREA.," + name + ",#21," + number(e.profile_x) + "," + number(e.profile_y) +
                 (e.hollow_wall > 0 ? "," + number(e.hollow_wall) + ",$,$);\n" : ");\n");
        }
        t += id(3) + "=IFCEXTRUDEDAREASOLID(" + profile + ",$,#4," + number(e.height) + ");\n";
        if (e.second_item) t += id(15) + "=IFCEXTRUDEDAREASOLID(" + profile + ",$,#4,100.);\n";
        // The item list must name the second solid only if it was written: (#103) or (#103,#115)
        // for the first element.
        t += id(4) + "=IFCSHAPEREPRESENTATION(#5,'Body','SweptSolid',(" + id(3) +
             (e.second_item ? "," + id(15) : std::string()) + "));\n";
        t += id(5) + "=IFCPRODUCTDEFINITIONSHAPE($,$,(" + id(4) + "));\n";
        // Keeps an absent text, written $, apart from an empty one, written ''. The characters go
        // in as they are, so an apostrophe has to arrive already doubled.
        const auto text = [](const std::optional<std::string>& v) {
            return v ? "'" + *v + "'" : std::string("$");
        };
        // These eight attributes are common to walls, slabs and doors. What follows depends on the
        // kind: a door takes five more, all left unset, the others just their PredefinedType.
        const std::string head = std::string(e.kind) + "('" + global_id(e.id) + "',$,'" + e.id + "'," +
                                 text(e.description) + "," + text(e.object_type) + "," + id(2) + "," + id(5) +
                                 "," + text(e.tag);
        const std::string predefined = e.predefined.empty() ? "$" : "." + e.predefined + ".";
        t += id(6) + "=" + head +
             (std::string(e.kind) == "IFCDOOR" ? ",$,$,$,$,$);\n" : "," + predefined + ");\n");
        t += id(7) + "=IFCPROPERTYSINGLEVALUE('Load',$,IFCREAL(" + number(e.load) + "),$);\n";
        t += id(8) + "=IFCPROPERTYSINGLEVALUE('Label',$,IFCLABEL('" + e.label + "'),$);\n";
        // Written for every element but listed in the property set only with extra_property, so
        // adding the property changes the set and shifts no entity numbers.
        t += id(9) + "=IFCPROPERTYSINGLEVALUE('Extra',$,IFCLABEL('more'),$);\n";
        t += id(10) + "=IFCPROPERTYSET('" + global_id("Pset" + e.id) + "',$,'Pset_Test',$,(" + id(7) + "," +
             id(8) + (e.extra_property ? "," + id(9) : std::string()) + "));\n";
        t += id(11) + "=IFCRELDEFINESBYPROPERTIES('" + global_id("Def" + e.id) + "',$,$,$,(" + id(6) + ")," +
             id(10) + ");\n";
        t += id(12) + "=IFCMATERIAL('" + e.material + "',$,$);\n";
        t += id(13) + "=IFCRELASSOCIATESMATERIAL('" + global_id("Mat" + e.id) + "',$,$,$,(" + id(6) + ")," +
             id(12) + ");\n";
        contained += (contained.empty() ? "" : ",") + id(6);
        b += 20;
    }
    t += "#90=IFCRELCONTAINEDINSPATIALSTRUCTURE('" + global_id("Contained") + "',$,$,$,(" + contained +
         "),#16);\nENDSEC;\nEND-ISO-10303-21;\n";
    return t;
}

// Fields not given keep their defaults, so the elements differ only in id, kind and x. The order
// matters, because revised_elements picks them by index and expects the slab last.
inline const std::vector<Element> base_elements = {
    {"WallMoved", "IFCWALL", 0},    {"WallMaterial", "IFCWALL", 1000}, {"WallLoad", "IFCWALL", 2000},
    {"WallLabel", "IFCWALL", 3000}, {"WallExtra", "IFCWALL", 4000},    {"WallSame", "IFCWALL", 5000},
    {"SlabGone", "IFCSLAB", 6000},
};

// Changes one thing in each of the first five walls and leaves WallSame at index 5 as the
// unchanged control.
inline std::vector<Element> revised_elements() {
    std::vector<Element> r = base_elements;
    r[0].x = 500;
    r[1].material = "Brick";
    r[2].load = 12;
    r[3].label = "changed";
    r[4].extra_property = true;
    // Drops SlabGone, and has to come before the door is appended, or it would remove the door
    // instead.
    r.pop_back();
    r.push_back({"DoorNew", "IFCDOOR", 7000});
    return r;
}

} // namespace revision_fixture
