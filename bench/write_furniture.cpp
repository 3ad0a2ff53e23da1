// Writes the generated furniture model (furniture_model.h) to a file, as a large export of a
// building design program for the load benchmarks:
//     write_furniture OUT.ifc [PRODUCTS [TRIANGLES]]
// By default 3,000 products placing 4,113,000 triangles, as render_frame --furniture draws. Prints
// bytes=N of the file written.
#include "furniture_model.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: write_furniture OUT.ifc [PRODUCTS [TRIANGLES]]\n");
        return 2;
    }
    const long products = argc > 2 ? std::atol(argv[2]) : 3000;
    const long long triangles = argc > 3 ? std::atoll(argv[3]) : 4113000;
    if (products < 1 || products > 1000000 || triangles < 1 || triangles > 1000000000) {
        std::fprintf(stderr, "write_furniture: products 1 to 1,000,000, triangles 1 to 1,000,000,000\n");
        return 2;
    }
    const std::string path = argv[1];
    if (!furniture_model::write(path, static_cast<unsigned>(products), static_cast<std::size_t>(triangles))) {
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
