#include "platform/dynamic_library.h"

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// A library's start-up code (its static constructors) runs inside dlopen. An exception
// it lets out would unwind through the dynamic loader, which then keeps its lock for
// good: every later dlopen, and every thread that starts, waits for ever (the program
// hung loading its model). There is no way back into a consistent loader, so the
// exception ends the program here, with the crash report naming the library being
// loaded, rather than a hang that names nothing.
void* open_library(const char* path) noexcept {
    // The C library declares dlopen as throwing nothing, so a plain call would give this
    // function no handler and the exception would pass it by: the call goes through a
    // pointer of a type that may throw.
    using Open_Function = void* (*)(const char*, int);
    static Open_Function volatile const open = ::dlopen;
    // RTLD_LOCAL: two plug-ins may export the same entry-point names, and each
    // must be found in its own object only.
    return open(path, RTLD_NOW | RTLD_LOCAL);
}

} // namespace

void* load_library(const UnicodeString& path, UnicodeString* error) {
    void* module = open_library(path.to_utf8().c_str());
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

bool library_holds_address(void* module, const void* address) {
    if (module == nullptr || address == nullptr) return false;
    link_map* map = nullptr;
    if (::dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return false;
    Dl_info info{};
    link_map* owner = nullptr;
    if (::dladdr1(address, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0) return false;
    return owner == map;
}

std::vector<Code_Range> library_code_ranges(void* module) {
    link_map* map = nullptr;
    if (module == nullptr || ::dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return {};
    struct Search {
        const link_map* map;
        std::vector<Code_Range> ranges;
    } search{map, {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto& s = *static_cast<Search*>(data);
            const char* name = info->dlpi_name != nullptr ? info->dlpi_name : "";
            const char* wanted = s.map->l_name != nullptr ? s.map->l_name : "";
            if (info->dlpi_addr != s.map->l_addr || std::string_view(name) != wanted) return 0;
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& h = info->dlpi_phdr[i];
                if (h.p_type == PT_LOAD && (h.p_flags & PF_X) != 0)
                    s.ranges.push_back({info->dlpi_addr + h.p_vaddr, info->dlpi_addr + h.p_vaddr + h.p_memsz});
            }
            return 1;
        },
        &search);
    return search.ranges;
}

void keep_gl_driver_loaded() {
    static const char* const parts[] = {"libGLX_mesa", "libEGL_mesa", "/dri/", "libgallium", "libglapi"};
    std::vector<std::string> paths;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            const std::string path = info->dlpi_name != nullptr ? info->dlpi_name : "";
            for (const char* part : parts)
                if (path.find(part) != std::string::npos) {
                    static_cast<std::vector<std::string>*>(data)->push_back(path);
                    break;
                }
            return 0;
        },
        &paths);
    // Asking again for a loaded library with RTLD_NODELETE marks it to stay.
    for (const std::string& path : paths)
        if (void* handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) ::dlclose(handle);
}
