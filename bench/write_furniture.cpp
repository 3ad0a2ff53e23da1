// Writes the generated furniture model (furniture_model.h) to a file, as a large export of a
// building design program for the load benchmarks:
//     write_furniture OUT.ifc [PRODUCTS [TRIANGLES]] [--meshes N] [--storeys N] [--feet]
//                     [--site X,Y,Z] [--turn DEG] [--true-north DEG] [--map E,N,H] [--operators]
//                     [--quantities]
// By default 3,000 products placing 4,113,000 triangles over 150 meshes, as render_frame
// --furniture draws. The options write the same furniture as other exports do, to compare its
// loads: --feet every length in feet (an IfcConversionBasedUnit FOOT, with square and cubic feet);
// --site the site's placement in metres and --turn its turn about the vertical; --true-north the
// context's true north; --map an IfcMapConversion to eastings, northings and height in metres;
// --operators the mapped items cycle through the identity, a mirror across x, an uneven scale, a
// mirror across y with an uneven scale and a swap of x and y; --quantities each mesh's products
// share a quantity set (a width, an area, a volume) and a property set (a length). Prints bytes=N
// of the file written.
#include "furniture_model.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool parse_reals(const char* text, double* out, int count) {
    const char* p = text;
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        out[i] = std::strtod(p, &end);
        if (end == p || (i + 1 < count && *end != ',') || (i + 1 == count && *end != '\0')) return false;
        if (!(out[i] > -1e9 && out[i] < 1e9)) return false;
        p = end + 1;
    }
    return true;
}

int usage() {
    std::fprintf(stderr,
                 "usage: write_furniture OUT.ifc [PRODUCTS [TRIANGLES]] [--meshes N] [--storeys N] [--feet]\n"
                 "       [--site X,Y,Z] [--turn DEG] [--true-north DEG] [--map E,N,H] [--operators]"
                 " [--quantities]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string path = argv[1];
    long products = 3000;
    long long triangles = 4113000;
    furniture_model::Options options;
    int counts = 0;
    for (int i = 2; i < argc; ++i) {
        const char* a = argv[i];
        const bool has_value = i + 1 < argc;
        if (std::strcmp(a, "--feet") == 0) {
            options.feet = true;
        } else if (std::strcmp(a, "--operators") == 0) {
            options.operators = true;
        } else if (std::strcmp(a, "--quantities") == 0) {
            options.quantities = true;
        } else if (std::strcmp(a, "--meshes") == 0 && has_value) {
            const long n = std::atol(argv[++i]);
            if (n < 1 || n > 100000) return usage();
            options.meshes = static_cast<unsigned>(n);
        } else if (std::strcmp(a, "--storeys") == 0 && has_value) {
            const long n = std::atol(argv[++i]);
            if (n < 1 || n > 1000) return usage();
            options.storeys = static_cast<unsigned>(n);
        } else if (std::strcmp(a, "--site") == 0 && has_value) {
            if (!parse_reals(argv[++i], options.site, 3)) return usage();
        } else if (std::strcmp(a, "--map") == 0 && has_value) {
            if (!parse_reals(argv[++i], options.map, 3)) return usage();
            options.map_conversion = true;
        } else if (std::strcmp(a, "--turn") == 0 && has_value) {
            if (!parse_reals(argv[++i], &options.site_turn_deg, 1)) return usage();
        } else if (std::strcmp(a, "--true-north") == 0 && has_value) {
            if (!parse_reals(argv[++i], &options.true_north_deg, 1)) return usage();
        } else if (a[0] != '-' && counts == 0) {
            products = std::atol(a);
            ++counts;
        } else if (a[0] != '-' && counts == 1) {
            triangles = std::atoll(a);
            ++counts;
        } else {
            return usage();
        }
    }
    if (products < 1 || products > 1000000 || triangles < 1 || triangles > 1000000000) {
        std::fprintf(stderr, "write_furniture: products 1 to 1,000,000, triangles 1 to 1,000,000,000\n");
        return 2;
    }
    if (!furniture_model::write(path, static_cast<unsigned>(products), static_cast<std::size_t>(triangles),
                                options)) {
        std::fprintf(stderr, "write_furniture: cannot write %s\n", path.c_str());
        return 1;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    long bytes = -1;
    if (f != nullptr && std::fseek(f, 0, SEEK_END) == 0) bytes = std::ftell(f);
    if (f != nullptr) std::fclose(f);
    std::printf("bytes=%ld\n", bytes);
    return 0;
}
