// An environment variable set for a test's lifetime and put back as it was afterwards.
#pragma once

#include <cstdlib>
#include <string>

struct Scoped_Environment {
    Scoped_Environment(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~Scoped_Environment() {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }
    Scoped_Environment(const Scoped_Environment&) = delete;
    Scoped_Environment& operator=(const Scoped_Environment&) = delete;
    const char* name_;
    bool had_ = false;
    std::string old_;
};
