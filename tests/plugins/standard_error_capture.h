// The plug-in tests' capture of what the program writes to standard error while it lives.
#pragma once

#include <boost/test/unit_test.hpp>

#include <cstdio>
#include <string>

#include <unistd.h>

// Standard error goes to a temporary file from construction until text() or the end.
struct Standard_Error_Capture {
    Standard_Error_Capture() {
        std::fflush(stderr);
        saved = dup(2);
        file = std::tmpfile();
        BOOST_TEST_REQUIRE((saved >= 0 && file != nullptr));
        BOOST_TEST_REQUIRE(dup2(fileno(file), 2) >= 0);
    }
    ~Standard_Error_Capture() {
        restore();
        if (file != nullptr) std::fclose(file);
    }
    Standard_Error_Capture(const Standard_Error_Capture&) = delete;
    Standard_Error_Capture& operator=(const Standard_Error_Capture&) = delete;
    void restore() {
        if (saved < 0) return;
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
        saved = -1;
    }
    // Everything written so far; standard error is the test's own again.
    std::string text() {
        restore();
        std::string out;
        std::rewind(file);
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            out.append(buffer, n);
        return out;
    }
    int saved = -1;
    std::FILE* file = nullptr;
};
