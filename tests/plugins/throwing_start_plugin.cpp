// A plug-in in C++ whose start-up code (a static object's constructor) throws while
// the viewer opens it, before any entry point is found.
#include "tessaline/plugin_entry.h"

#include <stdexcept>

namespace {

struct Throws_At_Start {
    Throws_At_Start() { throw std::runtime_error("a plug-in's static object failed"); }
};
const Throws_At_Start at_start;

} // namespace

extern "C" TESSALINE_PLUGIN_EXPORT void get_api_verion(const tessaline_api_version*,
                                                       tessaline_api_version* own) {
    own->major = TESSALINE_API_MAJOR;
    own->minor = TESSALINE_API_MINOR;
}
