#include "platform/named_library.h"

#include <dlfcn.h>

Named_Library::Named_Library(const char* name) : name_(name) {
    // Every call bound at once, so that a missing dependency fails here and not in a call; local,
    // so that its names do not stand in for another library's.
    handle_ = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = ::dlerror();
        failure_ = "cannot open " + name_ + ": " + (why != nullptr ? why : "");
    }
}

void* Named_Library::symbol(const char* call_name) {
    if (handle_ == nullptr) return nullptr;
    void* call = ::dlsym(handle_, call_name);
    if (call == nullptr && failure_.empty()) failure_ = name_ + " lacks " + call_name;
    return call;
}
