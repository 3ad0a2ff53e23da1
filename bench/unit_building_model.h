// One small building written three ways, in metres, in millimetres and in feet, as exports in each
// unit write it: the same walls, openings and furniture at the same places, every length of the
// file (points, profiles, depths, operator origins, quantities, length properties) divided by the
// unit's size in metres, and the areas and volumes of the quantities in the file's own area and
// volume units (square and cubic metres in the metre and millimetre files, square and cubic feet
// through IfcConversionBasedUnit records in the feet file).
//
// The building: a site placed 100 m out and turned 30 degrees, a building turned -10 degrees, a
// storey 3 m up, a room placement turned 15 degrees and a row placement turned 90 degrees below it
// (the walls' placements hang five placements deep); a wall with an opening through it, a wall
// whose top is cut off by a tilted half space (IfcBooleanClippingResult), each with an
// IfcElementQuantity (lengths, areas, volume) and a property set whose values carry units; and
// `unit_building::furniture_count` pieces of furniture, each placed turned by its own angle and
// each through an IfcMappedItem of one chair map (its MappingOrigin off zero and turned), by an
// operator of a cycle of six: turned by its axes, scaled by 1.5, mirrored (Axis1 along -x),
// scaled unevenly (IfcCartesianTransformationOperator3DnonUniform), a nested mapped item (a map of
// two chairs, the second mirrored), and turned and scaled by 0.8.
//
// Used by tests (the three files must give the same model) and by bench/load_model-like tools.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

namespace unit_building {

struct Unit {
    const char* name;     // "m", "mm", "ft"
    double metres;        // one length unit of the file in metres
    double square_metres; // one area unit of the file's quantities in square metres
    double cubic_metres;  // one volume unit in cubic metres
    const char* length;   // the symbols the property panel shows for them
    const char* area;
    const char* volume;
};

inline const Unit metre{"m", 1.0, 1.0, 1.0, "m", "m2", "m3"};
inline const Unit millimetre{"mm", 0.001, 1.0, 1.0, "mm", "m2", "m3"};
inline const Unit foot{"ft", 0.3048, 0.3048 * 0.3048, 0.3048 * 0.3048 * 0.3048, "ft", "ft\u00b2", "ft\u00b3"};

constexpr int furniture_count = 240;
constexpr int operator_kinds = 6;

// The wall sizes in metres.
constexpr double wall_length = 6.0, wall_width = 0.25, wall_height = 3.0;
constexpr double opening_width = 1.0, opening_height = 1.2, opening_sill = 0.9, opening_at = 2.0;
constexpr double clipped_length = 4.0, clipped_height = 3.5;

// A real as an exchange file writes it: all the digits, with a point.
inline std::string real(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", v);
    std::string s = text;
    if (s.find_first_of(".eE") == std::string::npos) s += ".";
    return s;
}

class Writer {
public:
    explicit Writer(const Unit& unit) : unit_(unit) {}

    int add(const std::string& record) {
        const int id = next_++;
        text_ += "#" + std::to_string(id) + "=" + record + ";\n";
        return id;
    }
    std::string ref(int id) const { return "#" + std::to_string(id); }
    // A length given in metres, written in the file's unit.
    std::string len(double metres) const { return real(metres / unit_.metres); }
    std::string area(double square_metres) const { return real(square_metres / unit_.square_metres); }
    std::string volume(double cubic_metres) const { return real(cubic_metres / unit_.cubic_metres); }
    int point(double x, double y, double z) {
        return add("IFCCARTESIANPOINT((" + len(x) + "," + len(y) + "," + len(z) + "))");
    }
    int point2(double x, double y) { return add("IFCCARTESIANPOINT((" + len(x) + "," + len(y) + "))"); }
    int direction(double x, double y, double z) {
        return add("IFCDIRECTION((" + real(x) + "," + real(y) + "," + real(z) + "))");
    }
    // A placement at (x, y, z) metres turned by deg about its z axis.
    int axes(double x, double y, double z, double deg) {
        const double a = deg * std::acos(-1.0) / 180;
        const int at = point(x, y, z);
        return add("IFCAXIS2PLACEMENT3D(" + ref(at) + "," + ref(up_) + "," +
                   ref(direction(std::cos(a), std::sin(a), 0)) + ")");
    }
    int local(int relative_to, double x, double y, double z, double deg) {
        return add("IFCLOCALPLACEMENT(" + (relative_to == 0 ? std::string("$") : ref(relative_to)) + "," +
                   ref(axes(x, y, z, deg)) + ")");
    }
    std::string guid(const char* kind, int n) const {
        char text[32];
        std::snprintf(text, sizeof text, "%-8.8s%014d", kind, n);
        std::string g = text;
        for (char& c : g)
            if (c == ' ') c = '_';
        return "'" + g + "'";
    }
    // A box of x by y by z metres with a corner at (x0, y0, z0) in its item's frame.
    int box(double x0, double y0, double z0, double x, double y, double z) {
        const int centre = add("IFCAXIS2PLACEMENT2D(" + ref(point2(x0 + x / 2, y0 + y / 2)) + ",$)");
        const int profile =
            add("IFCRECTANGLEPROFILEDEF(.AREA.,$," + ref(centre) + "," + len(x) + "," + len(y) + ")");
        const int base = add("IFCAXIS2PLACEMENT3D(" + ref(point(0, 0, z0)) + ",$,$)");
        return add("IFCEXTRUDEDAREASOLID(" + ref(profile) + "," + ref(base) + "," + ref(up_) + "," + len(z) +
                   ")");
    }

    int up_ = 0;
    int body_ = 0;
    const Unit& unit_;
    std::string text_;

private:
    int next_ = 1;
};

inline std::string quantity(Writer& w, const char* kind, const char* name, const std::string& value) {
    return w.ref(w.add(std::string("IFCQUANTITY") + kind + "('" + name + "',$,$," + value + ",$)"));
}

// The quantities and the property set of a wall, each through a relation of its own.
inline void wall_data(Writer& w, int wall, int n, double length, double height, double side_area,
                      double volume) {
    const std::string q = quantity(w, "LENGTH", "Length", w.len(length)) + "," +
                          quantity(w, "LENGTH", "Width", w.len(wall_width)) + "," +
                          quantity(w, "LENGTH", "Height", w.len(height)) + "," +
                          quantity(w, "AREA", "NetSideArea", w.area(side_area)) + "," +
                          quantity(w, "VOLUME", "NetVolume", w.volume(volume));
    const int set =
        w.add("IFCELEMENTQUANTITY(" + w.guid("Qto", n) + ",$,'Qto_WallBaseQuantities',$,$,(" + q + "))");
    w.add("IFCRELDEFINESBYPROPERTIES(" + w.guid("RelQto", n) + ",$,$,$,(" + w.ref(wall) + ")," + w.ref(set) +
          ")");
    const int width =
        w.add("IFCPROPERTYSINGLEVALUE('Width',$,IFCPOSITIVELENGTHMEASURE(" + w.len(wall_width) + "),$)");
    const int area =
        w.add("IFCPROPERTYSINGLEVALUE('Side Area',$,IFCAREAMEASURE(" + w.area(side_area) + "),$)");
    const int turn = w.add("IFCPROPERTYSINGLEVALUE('Slope',$,IFCPLANEANGLEMEASURE(" + real(0.5) + "),$)");
    const int pset = w.add("IFCPROPERTYSET(" + w.guid("Pset", n) + ",$,'Dimensions',$,(" + w.ref(width) +
                           "," + w.ref(area) + "," + w.ref(turn) + "))");
    w.add("IFCRELDEFINESBYPROPERTIES(" + w.guid("RelPset", n) + ",$,$,$,(" + w.ref(wall) + ")," +
          w.ref(pset) + ")");
}

// The operator of furniture piece k (its class and arguments); `pair_map` is the nested map.
inline std::string furniture_item(Writer& w, int k, int chair_map, int pair_map) {
    const auto dir = [&](double x, double y, double z) { return w.ref(w.direction(x, y, z)); };
    const std::string origin = w.ref(w.point(0.1, 0.05, 0));
    std::string op;
    int map = chair_map;
    switch (k % operator_kinds) {
    case 0: // a quarter turn given by all three axes
        op = "IFCCARTESIANTRANSFORMATIONOPERATOR3D(" + dir(0, 1, 0) + "," + dir(-1, 0, 0) + "," + origin +
             ",1.," + dir(0, 0, 1) + ")";
        break;
    case 1:
        op = "IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$," + origin + ",1.5,$)";
        break;
    case 2: // mirrored in x
        op = "IFCCARTESIANTRANSFORMATIONOPERATOR3D(" + dir(-1, 0, 0) + "," + dir(0, 1, 0) + "," + origin +
             ",1.," + dir(0, 0, 1) + ")";
        break;
    case 3:
        op = "IFCCARTESIANTRANSFORMATIONOPERATOR3DNONUNIFORM($,$," + origin + ",1.,$,0.5,2.)";
        break;
    case 4:
        map = pair_map;
        op = "IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$," + origin + ",1.,$)";
        break;
    default: { // turned 30 degrees and scaled by 0.8
        const double c = std::cos(std::acos(-1.0) / 6), s = std::sin(std::acos(-1.0) / 6);
        op = "IFCCARTESIANTRANSFORMATIONOPERATOR3D(" + dir(c, s, 0) + "," + dir(-s, c, 0) + "," + origin +
             ",0.8," + dir(0, 0, 1) + ")";
    }
    }
    const int target = w.add(op);
    return w.ref(w.add("IFCMAPPEDITEM(" + w.ref(map) + "," + w.ref(target) + ")"));
}

// Where furniture piece k stands in the room (metres) and how far it is turned (degrees).
inline void furniture_place(int k, double& x, double& y, double& deg) {
    x = 1.5 * (k % 20);
    y = 2.0 + 1.5 * (k / 20);
    deg = 7.0 * k;
}

inline std::string building_text(const Unit& unit) {
    Writer w(unit);
    std::string head =
        "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('ViewDefinition [CoordinationView]'),'2;1');\n"
        "FILE_NAME('building-" +
        std::string(unit.name) +
        ".ifc','2027-01-03T00:00:00',('t'),('t'),'','t','');\n"
        "FILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;\n";
    w.up_ = w.direction(0, 0, 1);
    const int world = w.add("IFCAXIS2PLACEMENT3D(" + w.ref(w.point(0, 0, 0)) + ",$,$)");
    const int context = w.add("IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,1.E-05," + w.ref(world) + ",$)");
    w.body_ = w.add("IFCGEOMETRICREPRESENTATIONSUBCONTEXT('Body','Model',*,*,*,*," + w.ref(context) +
                    ",$,.MODEL_VIEW.,$)");

    // Units.
    std::string units;
    const int radian = w.add("IFCSIUNIT(*,.PLANEANGLEUNIT.,$,.RADIAN.)");
    if (unit.metres == 1.0 || unit.metres == 0.001) {
        const int length = w.add(unit.metres == 1.0 ? "IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.)"
                                                    : "IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.)");
        const int area = w.add("IFCSIUNIT(*,.AREAUNIT.,$,.SQUARE_METRE.)");
        const int volume = w.add("IFCSIUNIT(*,.VOLUMEUNIT.,$,.CUBIC_METRE.)");
        units = w.ref(length) + "," + w.ref(area) + "," + w.ref(volume);
    } else {
        const auto converted = [&](const char* kind, const char* si, const char* measure, int exponent,
                                   const char* name, double factor) {
            const int base = w.add(std::string("IFCSIUNIT(*,.") + kind + ".,$,." + si + ".)");
            const int dims = w.add("IFCDIMENSIONALEXPONENTS(" + std::to_string(exponent) + ",0,0,0,0,0,0)");
            const int with = w.add(std::string("IFCMEASUREWITHUNIT(") + measure + "(" + real(factor) + ")," +
                                   w.ref(base) + ")");
            return w.ref(w.add("IFCCONVERSIONBASEDUNIT(" + w.ref(dims) + ",." + kind + ".,'" + name + "'," +
                               w.ref(with) + ")"));
        };
        units =
            converted("LENGTHUNIT", "METRE", "IFCLENGTHMEASURE", 1, "FOOT", unit.metres) + "," +
            converted("AREAUNIT", "SQUARE_METRE", "IFCAREAMEASURE", 2, "SQUARE FOOT", unit.square_metres) +
            "," +
            converted("VOLUMEUNIT", "CUBIC_METRE", "IFCVOLUMEMEASURE", 3, "CUBIC FOOT", unit.cubic_metres);
    }
    const int assignment = w.add("IFCUNITASSIGNMENT((" + units + "," + w.ref(radian) + "))");
    const int project = w.add("IFCPROJECT(" + w.guid("Project", 0) + ",$,'Building',$,$,$,$,(" +
                              w.ref(context) + ")," + w.ref(assignment) + ")");

    // The spatial structure, each placement relative to the one above.
    const int site_place = w.local(0, 100, 50, 2, 30);
    const int site = w.add("IFCSITE(" + w.guid("Site", 0) + ",$,'Site',$,$," + w.ref(site_place) +
                           ",$,$,.ELEMENT.,$,$,$,$,$)");
    const int building_place = w.local(site_place, 5, 3, 0, -10);
    const int building = w.add("IFCBUILDING(" + w.guid("Building", 0) + ",$,'Building',$,$," +
                               w.ref(building_place) + ",$,$,.ELEMENT.,$,$,$)");
    const int storey_place = w.local(building_place, 0, 0, 3, 0);
    const int storey = w.add("IFCBUILDINGSTOREY(" + w.guid("Storey", 0) + ",$,'Level 1',$,$," +
                             w.ref(storey_place) + ",$,$,.ELEMENT.," + w.len(3) + ")");
    w.add("IFCRELAGGREGATES(" + w.guid("Agg", 1) + ",$,$,$," + w.ref(project) + ",(" + w.ref(site) + "))");
    w.add("IFCRELAGGREGATES(" + w.guid("Agg", 2) + ",$,$,$," + w.ref(site) + ",(" + w.ref(building) + "))");
    w.add("IFCRELAGGREGATES(" + w.guid("Agg", 3) + ",$,$,$," + w.ref(building) + ",(" + w.ref(storey) + "))");
    const int room_place = w.local(storey_place, 2, 1, 0, 15);
    const int row_place = w.local(room_place, -2.0, 0, 0, 90);
    std::string contained;
    const auto contain = [&](int product) { contained += (contained.empty() ? "" : ",") + w.ref(product); };
    const auto shape = [&](const std::string& items, const char* kind) {
        const int rep =
            w.add("IFCSHAPEREPRESENTATION(" + w.ref(w.body_) + ",'Body','" + kind + "',(" + items + "))");
        return w.ref(w.add("IFCPRODUCTDEFINITIONSHAPE($,$,(" + w.ref(rep) + "))"));
    };

    // The wall with an opening.
    const int wall_place = w.local(row_place, 0, 0, 0, 0);
    const int wall_body = w.box(0, 0, 0, wall_length, wall_width, wall_height);
    const int wall =
        w.add("IFCWALL(" + w.guid("Wall", 1) + ",$,'Wall with opening',$,$," + w.ref(wall_place) + "," +
              shape(w.ref(wall_body), "SweptSolid") + ",$,.STANDARD.)");
    contain(wall);
    const int opening_place = w.local(wall_place, opening_at, -0.1, opening_sill, 0);
    const int opening_body = w.box(0, 0, 0, opening_width, wall_width + 0.2, opening_height);
    const int opening =
        w.add("IFCOPENINGELEMENT(" + w.guid("Opening", 1) + ",$,'Opening',$,$," + w.ref(opening_place) + "," +
              shape(w.ref(opening_body), "SweptSolid") + ",$,.OPENING.)");
    w.add("IFCRELVOIDSELEMENT(" + w.guid("Voids", 1) + ",$,$,$," + w.ref(wall) + "," + w.ref(opening) + ")");
    const double side = wall_length * wall_height - opening_width * opening_height;
    wall_data(w, wall, 1, wall_length, wall_height, side, side * wall_width);

    // The wall whose top is cut off by a half space through (0, 0, 3) m rising along x.
    const int clipped_place = w.local(row_place, 0, 2, 0, 0);
    const int clipped_box = w.box(0, 0, 0, clipped_length, wall_width, clipped_height);
    const int plane_axes = w.add("IFCAXIS2PLACEMENT3D(" + w.ref(w.point(0, 0, 3)) + "," +
                                 w.ref(w.direction(-0.1, 0, 1)) + "," + w.ref(w.direction(1, 0, 0.1)) + ")");
    const int plane = w.add("IFCPLANE(" + w.ref(plane_axes) + ")");
    const int half = w.add("IFCHALFSPACESOLID(" + w.ref(plane) + ",.F.)");
    const int clipped_body =
        w.add("IFCBOOLEANCLIPPINGRESULT(.DIFFERENCE.," + w.ref(clipped_box) + "," + w.ref(half) + ")");
    const int clipped =
        w.add("IFCWALL(" + w.guid("Wall", 2) + ",$,'Clipped wall',$,$," + w.ref(clipped_place) + "," +
              shape(w.ref(clipped_body), "Clipping") + ",$,.STANDARD.)");
    contain(clipped);
    const double clipped_side = clipped_length * (3.0 + 0.1 * clipped_length / 2);
    wall_data(w, clipped, 2, clipped_length, 3.0 + 0.1 * clipped_length, clipped_side,
              clipped_side * wall_width);

    // The chair map: a seat and a back, its origin off zero and turned a quarter.
    const int seat = w.box(0, 0, 0.4, 0.5, 0.45, 0.05);
    const int back = w.box(0, 0.4, 0.45, 0.5, 0.05, 0.5);
    const int leg = w.box(0.02, 0.02, 0, 0.04, 0.04, 0.4);
    const int chair_rep = w.add("IFCSHAPEREPRESENTATION(" + w.ref(w.body_) + ",'Body','SweptSolid',(" +
                                w.ref(seat) + "," + w.ref(back) + "," + w.ref(leg) + "))");
    const int chair_origin = w.axes(0.3, 0.2, 0.05, 90);
    const int chair_map = w.add("IFCREPRESENTATIONMAP(" + w.ref(chair_origin) + "," + w.ref(chair_rep) + ")");
    // The pair map: two chairs, the second 0.7 m along x and mirrored.
    const int first = w.add(
        "IFCMAPPEDITEM(" + w.ref(chair_map) + "," +
        w.ref(w.add("IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$," + w.ref(w.point(0, 0, 0)) + ",1.,$)")) + ")");
    const int second =
        w.add("IFCMAPPEDITEM(" + w.ref(chair_map) + "," +
              w.ref(w.add("IFCCARTESIANTRANSFORMATIONOPERATOR3D(" + w.ref(w.direction(-1, 0, 0)) + "," +
                          w.ref(w.direction(0, 1, 0)) + "," + w.ref(w.point(0.7, 0, 0)) + ",1.," +
                          w.ref(w.direction(0, 0, 1)) + ")")) +
              ")");
    const int pair_rep =
        w.add("IFCSHAPEREPRESENTATION(" + w.ref(w.body_) + ",'Body','MappedRepresentation',(" + w.ref(first) +
              "," + w.ref(second) + "))");
    const int pair_map =
        w.add("IFCREPRESENTATIONMAP(" + w.ref(w.axes(0, 0, 0, 0)) + "," + w.ref(pair_rep) + ")");

    for (int k = 0; k < furniture_count; ++k) {
        double x, y, deg;
        furniture_place(k, x, y, deg);
        const int place = w.local(room_place, x, y, 0, deg);
        const std::string item = furniture_item(w, k, chair_map, pair_map);
        const int piece =
            w.add("IFCFURNITURE(" + w.guid("Chair", k) + ",$,'Chair " + std::to_string(k) + "',$,$," +
                  w.ref(place) + "," + shape(item, "MappedRepresentation") + ",$,.CHAIR.)");
        contain(piece);
    }
    w.add("IFCRELCONTAINEDINSPATIALSTRUCTURE(" + w.guid("Contain", 0) + ",$,$,$,(" + contained + ")," +
          w.ref(storey) + ")");
    return head + w.text_ + "ENDSEC;\nEND-ISO-10303-21;\n";
}

} // namespace unit_building
