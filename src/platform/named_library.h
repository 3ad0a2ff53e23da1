// A system library opened by name when a feature first needs it, instead of linked, and its
// calls found by name. It stays loaded until the process ends: its calls may be made from any
// thread until then.
#pragma once

#include <string>

class Named_Library {
public:
    // name: the library's file name as the link would have recorded it ("libcurl.so.4").
    explicit Named_Library(const char* name);

    // Sets call to the library's function call_name; null when the library is not open or lacks
    // it, the first call missing making the failure.
    template <typename Call> void find(Call& call, const char* call_name) {
        call = reinterpret_cast<Call>(symbol(call_name));
    }
    // Empty while the library is open and has every call asked for so far; else "cannot open
    // NAME: the loader's reason" or "NAME lacks CALL".
    const std::string& failure() const { return failure_; }

private:
    void* symbol(const char* call_name);

    std::string name_;
    void* handle_ = nullptr;
    std::string failure_;
};
