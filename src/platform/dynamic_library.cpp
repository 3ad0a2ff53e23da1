#include "platform/dynamic_library.h"

#include <dlfcn.h>

void* load_library(const UnicodeString& path, UnicodeString* error) {
    // RTLD_LOCAL: two plug-ins may export the same entry-point names, and each
    // must be found in its own object only.
    void* module = ::dlopen(path.to_utf8().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr && error != nullptr) {
        const char* message = ::dlerror();
        *error = UnicodeString::from_utf8(message != nullptr ? message : "");
    }
    return module;
}

void* library_symbol(void* module, const char* name) {
    if (module == nullptr || name == nullptr) return nullptr;
    return ::dlsym(module, name);
}

void free_library(void* module) {
    if (module != nullptr) ::dlclose(module);
}
