// A generated model of the shape of a large export from a building design program: thousands of
// furniture products on a few storeys, each placing one of some hundred triangulated meshes of
// about a thousand faces (a rounded body and boxes for legs and panels, so that it has creases as
// well as smooth parts) in one of eight colours. Written as an IFC4 file for the frame benchmarks.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace furniture_model {

struct Shape {
    std::vector<double> xyz;       // three per corner
    std::vector<unsigned> corners; // three per triangle, from 1
    void box(double x0, double y0, double z0, double x1, double y1, double z1) {
        const unsigned first = static_cast<unsigned>(xyz.size() / 3) + 1;
        for (int k = 0; k < 8; ++k) {
            xyz.push_back(k & 1 ? x1 : x0);
            xyz.push_back(k & 2 ? y1 : y0);
            xyz.push_back(k & 4 ? z1 : z0);
        }
        static const unsigned faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6},
                                              {0, 1, 4}, {1, 5, 4}, {2, 6, 3}, {3, 6, 7},
                                              {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
        for (const auto& f : faces)
            for (unsigned c : f)
                corners.push_back(first + c);
    }
    // A squashed sphere of rings x segments faces (two per quad, one per pole triangle).
    void body(double cx, double cy, double cz, double rx, double ry, double rz, unsigned rings,
              unsigned segments) {
        const unsigned first = static_cast<unsigned>(xyz.size() / 3) + 1;
        const double pi = 3.14159265358979323846;
        xyz.insert(xyz.end(), {cx, cy, cz - rz});
        for (unsigned r = 1; r < rings; ++r)
            for (unsigned s = 0; s < segments; ++s) {
                const double a = pi * r / rings - pi / 2, b = 2 * pi * s / segments;
                xyz.insert(xyz.end(), {cx + rx * std::cos(a) * std::cos(b),
                                       cy + ry * std::cos(a) * std::sin(b), cz + rz * std::sin(a)});
            }
        xyz.insert(xyz.end(), {cx, cy, cz + rz});
        const unsigned top = first + 1 + (rings - 1) * segments;
        const auto at = [&](unsigned r, unsigned s) { return first + 1 + (r - 1) * segments + s % segments; };
        for (unsigned s = 0; s < segments; ++s) {
            corners.insert(corners.end(), {first, at(1, s + 1), at(1, s)});
            corners.insert(corners.end(), {top, at(rings - 1, s), at(rings - 1, s + 1)});
            for (unsigned r = 1; r + 1 < rings; ++r) {
                corners.insert(corners.end(), {at(r, s), at(r, s + 1), at(r + 1, s + 1)});
                corners.insert(corners.end(), {at(r, s), at(r + 1, s + 1), at(r + 1, s)});
            }
        }
    }
    std::size_t triangles() const { return corners.size() / 3; }
};

// Mesh k of the model: about `faces` triangles, a third of them boxes.
inline Shape make_shape(unsigned k, std::size_t faces) {
    Shape shape;
    const std::size_t boxes = faces / 36;
    for (std::size_t b = 0; b < boxes; ++b) {
        const double x = 0.1 * static_cast<double>(b % 6), y = 0.1 * static_cast<double>((b / 6) % 6);
        const double z = 0.05 * static_cast<double>(b / 36);
        shape.box(x, y, z, x + 0.04, y + 0.04, z + 0.3 + 0.01 * (k % 5));
    }
    const std::size_t left = faces > shape.triangles() ? faces - shape.triangles() : 64;
    const unsigned segments = 16 + k % 17;
    const unsigned rings = std::max<unsigned>(3, static_cast<unsigned>(left / (2 * segments)) + 1);
    shape.body(0.3, 0.3, 0.6, 0.35, 0.3 + 0.01 * (k % 7), 0.25, rings, segments);
    return shape;
}

// How the model is written beyond its size. The defaults give the metre export the benchmarks load;
// the others give the same furniture the way other exports write it, to compare their loads:
// lengths in feet, a site far out at survey coordinates, turned, with true north and a map
// conversion, and mapped items placed through mirroring and scaling operators.
struct Options {
    unsigned meshes = 150, storeys = 3;
    bool feet = false;           // one IfcConversionBasedUnit FOOT, every length in feet
    double site[3] = {0, 0, 0};  // the site's placement, metres
    double site_turn_deg = 0;    // the site's turn about the vertical
    double true_north_deg = 0;   // the context's true north, turned from +y towards -x
    bool map_conversion = false; // an IfcMapConversion to map[] (metres)
    double map[3] = {0, 0, 0};   // eastings, northings, orthogonal height
    bool operators = false;      // products cycle through five placing operators
    bool quantities = false;     // each mesh's products share a quantity set and a property
};

namespace detail {

// A STEP real of v to the last digit: "1.5", "2000000.", "1.E-05".
inline std::string real_text(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    char out[48];
    std::size_t n = 0;
    bool point = false;
    for (const char* c = text; *c != 0; ++c) {
        if (*c == 'e' || *c == 'E') {
            if (!point) out[n++] = '.';
            point = true;
        }
        if (*c == '.') point = true;
        out[n++] = *c;
    }
    if (!point) out[n++] = '.';
    return std::string(out, n);
}

// A length written in the file's unit. In metres as the benchmark file has always written it
// (decimals places); in feet the same rounded metre value divided by the foot, to the last digit,
// so that the two files describe one model.
inline std::string length_text(double metres, int decimals, bool feet) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, metres);
    if (!feet) return text;
    return real_text(std::strtod(text, nullptr) / 0.3048);
}

} // namespace detail

// Writes the model to path: products over options.meshes meshes, about triangles faces in all.
// False when the file cannot be written.
inline bool write(const std::string& path, unsigned products, std::size_t triangles, const Options& options) {
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) return false;
    const unsigned meshes = options.meshes, storeys = options.storeys;
    const bool feet = options.feet;
    const auto len = [feet](double metres, int decimals) {
        return detail::length_text(metres, decimals, feet);
    };
    unsigned id = 100;
    unsigned guid = 0;
    const auto next_guid = [&guid] {
        static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$";
        std::string g = "3Fur";
        unsigned v = ++guid;
        for (int i = 0; i < 18; ++i, v /= 64)
            g += digits[v % 64];
        return g;
    };
    std::fprintf(out,
                 "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('ViewDefinition [ReferenceView]'),'2;1');\n"
                 "FILE_NAME('furniture.ifc','2026-12-19T00:00:00',('bench'),('bench'),'','generated','');\n"
                 "FILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;\n");
    if (!feet) {
        std::fprintf(out, "#1=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n#2=IFCUNITASSIGNMENT((#1));\n");
    } else {
        // As the exports in feet write it: the foot, its square and its cube through the SI units.
        std::fprintf(
            out,
            "#1=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n#7=IFCDIMENSIONALEXPONENTS(1,0,0,0,0,0,0);\n"
            "#8=IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(0.3048),#1);\n"
            "#9=IFCCONVERSIONBASEDUNIT(#7,.LENGTHUNIT.,'FOOT',#8);\n"
            "#20=IFCSIUNIT(*,.AREAUNIT.,$,.SQUARE_METRE.);\n#21=IFCDIMENSIONALEXPONENTS(2,0,0,0,0,0,0);\n"
            "#22=IFCMEASUREWITHUNIT(IFCAREAMEASURE(0.09290304),#20);\n"
            "#23=IFCCONVERSIONBASEDUNIT(#21,.AREAUNIT.,'SQUARE FOOT',#22);\n"
            "#24=IFCSIUNIT(*,.VOLUMEUNIT.,$,.CUBIC_METRE.);\n#25=IFCDIMENSIONALEXPONENTS(3,0,0,0,0,0,0);\n"
            "#26=IFCMEASUREWITHUNIT(IFCVOLUMEMEASURE(0.028316846592),#24);\n"
            "#27=IFCCONVERSIONBASEDUNIT(#25,.VOLUMEUNIT.,'CUBIC FOOT',#26);\n"
            "#2=IFCUNITASSIGNMENT((#9,#23,#27));\n");
    }
    const double pi = 3.14159265358979323846;
    if (options.true_north_deg == 0) {
        std::fprintf(out, "#3=IFCCARTESIANPOINT((0.,0.,0.));\n#4=IFCAXIS2PLACEMENT3D(#3,$,$);\n"
                          "#5=IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,1.E-05,#4,$);\n");
    } else {
        const double a = options.true_north_deg * pi / 180;
        std::fprintf(
            out,
            "#3=IFCCARTESIANPOINT((0.,0.,0.));\n#4=IFCAXIS2PLACEMENT3D(#3,$,$);\n"
            "#28=IFCDIRECTION((%s,%s));\n#5=IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,1.E-05,#4,#28);\n",
            detail::real_text(-std::sin(a)).c_str(), detail::real_text(std::cos(a)).c_str());
    }
    std::fprintf(out, "#6=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#3,$,$);\n");
    std::fprintf(out, "#10=IFCPROJECT('%s',$,'Furniture',$,$,$,$,(#5),#2);\n", next_guid().c_str());
    if (options.map_conversion)
        std::fprintf(out,
                     "#29=IFCPROJECTEDCRS('EPSG:2263',$,$,$,$,$,$);\n"
                     "#30=IFCMAPCONVERSION(#5,#29,%s,%s,%s,1.,0.,$);\n",
                     len(options.map[0], 4).c_str(), len(options.map[1], 4).c_str(),
                     len(options.map[2], 4).c_str());
    const bool site_moved =
        options.site[0] != 0 || options.site[1] != 0 || options.site[2] != 0 || options.site_turn_deg != 0;
    if (!site_moved) {
        std::fprintf(out, "#11=IFCLOCALPLACEMENT($,#4);\n");
    } else {
        const double a = options.site_turn_deg * pi / 180;
        std::fprintf(out,
                     "#31=IFCCARTESIANPOINT((%s,%s,%s));\n#32=IFCDIRECTION((0.,0.,1.));\n"
                     "#33=IFCDIRECTION((%s,%s,0.));\n#34=IFCAXIS2PLACEMENT3D(#31,#32,#33);\n"
                     "#11=IFCLOCALPLACEMENT($,#34);\n",
                     len(options.site[0], 4).c_str(), len(options.site[1], 4).c_str(),
                     len(options.site[2], 4).c_str(), detail::real_text(std::cos(a)).c_str(),
                     detail::real_text(std::sin(a)).c_str());
    }
    std::fprintf(out, "#12=IFCSITE('%s',$,'Site',$,$,#11,$,$,.ELEMENT.,$,$,$,$,$);\n", next_guid().c_str());
    std::fprintf(
        out,
        "#13=IFCLOCALPLACEMENT(#11,#4);\n#14=IFCBUILDING('%s',$,'Building',$,$,#13,$,$,.ELEMENT.,$,$,$);\n",
        next_guid().c_str());
    std::fprintf(out,
                 "#15=IFCRELAGGREGATES('%s',$,$,$,#10,(#12));\n#16=IFCRELAGGREGATES('%s',$,$,$,#12,(#14));\n",
                 next_guid().c_str(), next_guid().c_str());
    // The placing operators of --operators, after the identity #6: mirrored across x (the mesh's
    // extent kept in place), scaled unevenly, mirrored across y and scaled, x and y swapped (a
    // mirror too). Their determinants: -1, 0.75, -0.96, -1.
    constexpr unsigned operator_count = 5;
    const unsigned placing[operator_count] = {6, 42, 43, 46, 49};
    if (options.operators)
        std::fprintf(out,
                     "#40=IFCDIRECTION((-1.,0.,0.));\n#41=IFCCARTESIANPOINT((%s,0.,0.));\n"
                     "#42=IFCCARTESIANTRANSFORMATIONOPERATOR3D(#40,$,#41,$,$);\n"
                     "#43=IFCCARTESIANTRANSFORMATIONOPERATOR3DNONUNIFORM($,$,#3,1.,$,0.5,1.5);\n"
                     "#44=IFCDIRECTION((0.,-1.,0.));\n#45=IFCCARTESIANPOINT((0.,%s,0.));\n"
                     "#46=IFCCARTESIANTRANSFORMATIONOPERATOR3DNONUNIFORM($,#44,#45,0.8,$,1.,1.2);\n"
                     "#47=IFCDIRECTION((0.,1.,0.));\n#48=IFCDIRECTION((1.,0.,0.));\n"
                     "#49=IFCCARTESIANTRANSFORMATIONOPERATOR3D(#47,#48,#3,$,$);\n",
                     len(0.6, 4).c_str(), len(0.6, 4).c_str());
    // Eight colours, one style each.
    std::vector<unsigned> styles;
    for (unsigned c = 0; c < 8; ++c) {
        const double r = 0.3 + 0.6 * ((c * 37) % 8) / 7.0, g = 0.3 + 0.6 * ((c * 11 + 3) % 8) / 7.0,
                     b = 0.3 + 0.6 * ((c * 5 + 6) % 8) / 7.0;
        std::fprintf(out, "#%u=IFCCOLOURRGB($,%.3f,%.3f,%.3f);\n", id, r, g, b);
        std::fprintf(out, "#%u=IFCSURFACESTYLESHADING(#%u,$);\n", id + 1, id);
        std::fprintf(out, "#%u=IFCSURFACESTYLE('c%u',.BOTH.,(#%u));\n", id + 2, c, id + 1);
        styles.push_back(id + 2);
        id += 3;
    }
    // The meshes, their sizes spread around the mean so that the sum is about `triangles`.
    const double per_product = static_cast<double>(triangles) / products;
    std::vector<unsigned> maps;
    for (unsigned k = 0; k < meshes; ++k) {
        const double spread = 0.5 + static_cast<double>(k % 11) / 10.0; // 0.5 to 1.5
        const Shape shape = make_shape(k, static_cast<std::size_t>(per_product * spread));
        const unsigned points = id++;
        std::fprintf(out, "#%u=IFCCARTESIANPOINTLIST3D((", points);
        for (std::size_t i = 0; i < shape.xyz.size(); i += 3)
            std::fprintf(out, "%s(%s,%s,%s)", i == 0 ? "" : ",", len(shape.xyz[i], 4).c_str(),
                         len(shape.xyz[i + 1], 4).c_str(), len(shape.xyz[i + 2], 4).c_str());
        std::fprintf(out, "),$);\n");
        const unsigned set = id++;
        std::fprintf(out, "#%u=IFCTRIANGULATEDFACESET(#%u,$,.T.,(", set, points);
        for (std::size_t i = 0; i < shape.corners.size(); i += 3)
            std::fprintf(out, "%s(%u,%u,%u)", i == 0 ? "" : ",", shape.corners[i], shape.corners[i + 1],
                         shape.corners[i + 2]);
        std::fprintf(out, "),$);\n");
        std::fprintf(out, "#%u=IFCSTYLEDITEM(#%u,(#%u),$);\n", id++, set, styles[k % styles.size()]);
        std::fprintf(out, "#%u=IFCSHAPEREPRESENTATION(#5,'Body','Tessellation',(#%u));\n", id, set);
        std::fprintf(out, "#%u=IFCREPRESENTATIONMAP(#4,#%u);\n", id + 1, id);
        maps.push_back(id + 1);
        id += 2;
    }
    // The order of the meshes over the products: each mesh placed about as often as the others.
    const unsigned side =
        static_cast<unsigned>(std::ceil(std::sqrt(static_cast<double>(products) / storeys)));
    std::vector<std::vector<unsigned>> contained(storeys);
    std::vector<std::vector<unsigned>> of_mesh(meshes);
    std::vector<unsigned> storey_places;
    for (unsigned s = 0; s < storeys; ++s) {
        std::fprintf(out, "#%u=IFCCARTESIANPOINT((0.,0.,%s));\n#%u=IFCAXIS2PLACEMENT3D(#%u,$,$);\n", id,
                     len(4.0 * s, 1).c_str(), id + 1, id);
        std::fprintf(out, "#%u=IFCLOCALPLACEMENT(#13,#%u);\n", id + 2, id + 1);
        std::fprintf(out, "#%u=IFCBUILDINGSTOREY('%s',$,'Level %u',$,$,#%u,$,$,.ELEMENT.,%s);\n", id + 3,
                     next_guid().c_str(), s + 1, id + 2, len(4.0 * s, 1).c_str());
        storey_places.push_back(id + 2);
        contained[s].push_back(id + 3);
        id += 4;
    }
    for (unsigned p = 0; p < products; ++p) {
        const unsigned s = p % storeys, slot = p / storeys;
        const double x = 1.5 * (slot % side), y = 1.5 * (slot / side);
        std::fprintf(out, "#%u=IFCCARTESIANPOINT((%s,%s,0.));\n#%u=IFCAXIS2PLACEMENT3D(#%u,$,$);\n", id,
                     len(x, 2).c_str(), len(y, 2).c_str(), id + 1, id);
        std::fprintf(out, "#%u=IFCLOCALPLACEMENT(#%u,#%u);\n", id + 2, storey_places[s], id + 1);
        const unsigned mesh = (p * 7) % meshes;
        std::fprintf(out, "#%u=IFCMAPPEDITEM(#%u,#%u);\n", id + 3, maps[mesh],
                     options.operators ? placing[p % operator_count] : 6u);
        std::fprintf(out, "#%u=IFCSHAPEREPRESENTATION(#5,'Body','MappedRepresentation',(#%u));\n", id + 4,
                     id + 3);
        std::fprintf(out, "#%u=IFCPRODUCTDEFINITIONSHAPE($,$,(#%u));\n", id + 5, id + 4);
        std::fprintf(out, "#%u=IFCFURNISHINGELEMENT('%s',$,'Furniture %u',$,$,#%u,#%u,$);\n", id + 6,
                     next_guid().c_str(), p + 1, id + 2, id + 5);
        contained[s].push_back(id + 6);
        of_mesh[mesh].push_back(id + 6);
        id += 7;
    }
    if (options.quantities)
        // Each mesh's products share one quantity set and one property set, as exports share a
        // type's: a length, an area and a volume in the file's units, and a length property.
        for (unsigned k = 0; k < meshes; ++k) {
            if (of_mesh[k].empty()) continue;
            const double width = 0.7 + 0.01 * (k % 7), area = width * 0.6, volume = area * 0.85;
            const double f = feet ? 0.3048 : 1.0;
            std::fprintf(out, "#%u=IFCQUANTITYLENGTH('Width',$,$,%s,$);\n", id, len(width, 4).c_str());
            std::fprintf(out, "#%u=IFCQUANTITYAREA('GrossArea',$,$,%s,$);\n", id + 1,
                         detail::real_text(area / (f * f)).c_str());
            std::fprintf(out, "#%u=IFCQUANTITYVOLUME('GrossVolume',$,$,%s,$);\n", id + 2,
                         detail::real_text(volume / (f * f * f)).c_str());
            std::fprintf(out,
                         "#%u=IFCELEMENTQUANTITY('%s',$,'Qto_FurnitureBaseQuantities',$,$,(#%u,#%u,#%u));\n",
                         id + 3, next_guid().c_str(), id, id + 1, id + 2);
            std::fprintf(out, "#%u=IFCPROPERTYSINGLEVALUE('Seat Height',$,IFCLENGTHMEASURE(%s),$);\n", id + 4,
                         len(0.45, 4).c_str());
            std::fprintf(out, "#%u=IFCPROPERTYSET('%s',$,'Dimensions',$,(#%u));\n", id + 5,
                         next_guid().c_str(), id + 4);
            for (const unsigned set : {id + 3, id + 5}) {
                std::fprintf(out, "#%u=IFCRELDEFINESBYPROPERTIES('%s',$,$,$,(", id + 6, next_guid().c_str());
                for (std::size_t i = 0; i < of_mesh[k].size(); ++i)
                    std::fprintf(out, "%s#%u", i == 0 ? "" : ",", of_mesh[k][i]);
                std::fprintf(out, "),#%u);\n", set);
                ++id;
            }
            id += 6;
        }
    for (unsigned s = 0; s < storeys; ++s) {
        std::fprintf(out, "#%u=IFCRELAGGREGATES('%s',$,$,$,#14,(#%u));\n", id++, next_guid().c_str(),
                     contained[s].front());
        std::fprintf(out, "#%u=IFCRELCONTAINEDINSPATIALSTRUCTURE('%s',$,$,$,(", id++, next_guid().c_str());
        for (std::size_t i = 1; i < contained[s].size(); ++i)
            std::fprintf(out, "%s#%u", i == 1 ? "" : ",", contained[s][i]);
        std::fprintf(out, "),#%u);\n", contained[s].front());
    }
    std::fprintf(out, "ENDSEC;\nEND-ISO-10303-21;\n");
    return std::fclose(out) == 0;
}

inline bool write(const std::string& path, unsigned products, std::size_t triangles, unsigned meshes = 150,
                  unsigned storeys = 3) {
    Options options;
    options.meshes = meshes;
    options.storeys = storeys;
    return write(path, products, triangles, options);
}

} // namespace furniture_model
