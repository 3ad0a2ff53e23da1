// Builds the meshes of a synthetic set of solids and prints one line per family:
//   family=NAME solids=N triangles=N seconds=S solids_per_s=X triangles_per_s=Y
// The set: extruded I shapes, walls each minus two openings, swept disks along
// arcs. seconds covers the mesh builds alone, not reading the STEP text.
#include "bench_model.h"
#include "bench_support.h"

#include "model/core/ifc_representation_item.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// One family of solids: synthetic_set fills items while it writes the records, and main later
// turns those numbers into nodes and times their meshes.
struct Family {
    const char* name;
    std::vector<uint32_t> items; // "#n" of each solid
};

std::string n(uint32_t id) {
    return "#" + std::to_string(id);
}

// Records of the three families; every solid gets its own profile or operands.
std::string synthetic_set(Family& shapes, Family& walls, Family& disks) {
    std::string s = "#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCDIRECTION((0.,0.,1.));\n"
                    "#3=IFCCARTESIANPOINT((0.,0.));\n#4=IFCAXIS2PLACEMENT2D(#3,$);\n"
                    "#5=IFCAXIS2PLACEMENT3D(#1,$,$);\n";
    // Numbers below 10 are left to the shared records above. The id runs on through all three
    // loops, so no number repeats: shapes take 10 to 20009, walls start at 20010, disks at 30010.
    uint32_t id = 10;
    for (int i = 0; i < 10000; ++i, id += 2) {
        s += n(id) + "=IFCISHAPEPROFILEDEF(.AREA.,$,#4,200.,300.,10.,15.,8.);\n";
        // The "." after the depth makes it a STEP real: i = 9 gives 1000 + 2, written as "1002.".
        s +=
            n(id + 1) + "=IFCEXTRUDEDAREASOLID(" + n(id) + ",#5,#2," + std::to_string(1000 + i % 7) + ".);\n";
        shapes.items.push_back(id + 1);
    }
    // Each wall uses nine numbers, id to id + 8, out of a step of ten; a longer record chain needs
    // a larger step.
    for (int i = 0; i < 1000; ++i, id += 10) {
        s += n(id) + "=IFCBLOCK(#5,5000.,200.,3000.);\n";
        // The opening starts at y = -100 and is 400 deep, so it spans -100 to 300 and sticks out
        // 100 on both sides of the 200 thick wall.
        s += n(id + 1) + "=IFCCARTESIANPOINT((1000.,-100.,800.));\n" + n(id + 2) + "=IFCAXIS2PLACEMENT3D(" +
             n(id + 1) + ",$,$);\n" + n(id + 3) + "=IFCBLOCK(" + n(id + 2) + ",900.,400.,1200.);\n";
        s += n(id + 4) + "=IFCCARTESIANPOINT((3000.,-100.,0.));\n" + n(id + 5) + "=IFCAXIS2PLACEMENT3D(" +
             n(id + 4) + ",$,$);\n" + n(id + 6) + "=IFCBLOCK(" + n(id + 5) + ",1000.,400.,2100.);\n";
        s += n(id + 7) + "=IFCBOOLEANRESULT(.DIFFERENCE.," + n(id) + "," + n(id + 3) + ");\n";
        // The second difference takes the first one's result as its operand, so listing id + 8
        // alone brings in both cuts.
        s += n(id + 8) + "=IFCBOOLEANRESULT(.DIFFERENCE.," + n(id + 7) + "," + n(id + 6) + ");\n";
        walls.items.push_back(id + 8);
    }
    for (int i = 0; i < 1000; ++i, id += 4) {
        s += n(id) + "=IFCCIRCLE(#5," + std::to_string(500 + i % 50) + ".);\n";
        s += n(id + 1) + "=IFCTRIMMEDCURVE(" + n(id) +
             ",(IFCPARAMETERVALUE(0.)),(IFCPARAMETERVALUE(180.)),.T.,.PARAMETER.);\n";
        s += n(id + 2) + "=IFCSWEPTDISKSOLID(" + n(id + 1) + ",8.,$,$,$);\n";
        disks.items.push_back(id + 2);
    }
    return s;
}

} // namespace

int main() {
    Family shapes{"extruded_i_shapes", {}}, walls{"walls_minus_two_openings", {}},
        disks{"swept_disks_on_arcs", {}};
    // This call also fills the three families' items, which the timing loop below reads.
    std::string text =
        "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('','',(''),(''),'','','');\n"
        "FILE_SCHEMA(('IFC2X3'));\nENDSEC;\nDATA;\n" +
        synthetic_set(shapes, walls, disks) + "ENDSEC;\nEND-ISO-10303-21;\n";
    Bench_Model model;
    if (!model.load(u"synthetic.ifc", text.data(), text.size())) {
        std::fprintf(stderr, "the synthetic set did not read\n");
        return 1;
    }
    std::unordered_map<uint32_t, Ifc_Node*> by_number;
    for (Step_Entity* r : model.records.items())
        if (r != nullptr) {
            // The map's operator[] takes its key by reference, which cannot bind to a packed
            // field, hence the local copy.
            const uint32_t number = r->number; // the record is packed
            by_number[number] = entity_by_id(static_cast<int32_t>(r->id));
        }
    for (Family* family : {&shapes, &walls, &disks}) {
        std::vector<Ifc_Geometric_Representation_Item*> items;
        // A number without a node gives null, and the cast drops it along with nodes of other
        // types, so the printed solids count can be lower than family->items.size().
        for (uint32_t number : family->items)
            if (auto* item = dynamic_cast<Ifc_Geometric_Representation_Item*>(by_number[number]))
                items.push_back(item);
        // The clock starts after the lookups and casts, and stops before the printing.
        const auto start = std::chrono::steady_clock::now();
        uint64_t triangles = 0;
        for (Ifc_Geometric_Representation_Item* item : items) {
            item->build_mesh();
            triangles += item->mesh().face_count;
        }
        const double seconds = seconds_since(start);
        std::printf(
            "family=%s solids=%zu triangles=%llu seconds=%.3f solids_per_s=%.0f triangles_per_s=%.0f\n",
            family->name, items.size(), static_cast<unsigned long long>(triangles), seconds,
            items.size() / seconds, triangles / seconds);
    }
    return 0;
}
