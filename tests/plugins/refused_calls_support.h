// What the tests of plug-in calls refused for their memory share: room that ends where a page
// nobody may read begins, a page the program may only read, the action log read and emptied, and
// the drawing the test's on_draw does.
#pragma once

#include "plugins/plugin_api.h"
#include "services/Error_report.h"

#include <boost/test/unit_test.hpp>

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Room for bytes at the very end of a readable page, followed by a page nobody may read.
struct Page_End {
    explicit Page_End(std::size_t bytes) {
        page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        base = static_cast<char*>(
            mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        BOOST_TEST_REQUIRE(base != MAP_FAILED);
        BOOST_TEST_REQUIRE(mprotect(base + page, page, PROT_NONE) == 0);
        data = base + page - bytes;
        std::memset(data, 0, bytes);
    }
    ~Page_End() { munmap(base, 2 * page); }
    template <typename T> T* as() const { return reinterpret_cast<T*>(data); }
    std::size_t page;
    char* base;
    char* data;
};

// The action log since it was last read (reading it empties it).
inline std::string action_log() {
    UnicodeString text;
    append_user_actions(text);
    return text.to_utf8();
}

// A record of T whose first bytes (as many as its alignment lets lie there, fewer than
// the whole) end a readable page: the rest of it lies on the page nobody may read.
template <typename T> struct Cut_Record {
    Cut_Record() : end((sizeof(T) - 1) / alignof(T) * alignof(T)) {}
    const T* get() const { return end.as<const T>(); }
    Page_End end;
};

// A page the program may only read, holding what fill wrote into it first (zeros without fill).
struct Read_Only_Page {
    explicit Read_Only_Page(const std::function<void(char*)>& fill = {}) {
        page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        base = static_cast<char*>(
            mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        BOOST_TEST_REQUIRE(base != MAP_FAILED);
        if (fill) fill(base);
        BOOST_TEST_REQUIRE(mprotect(base, page, PROT_READ) == 0);
    }
    ~Read_Only_Page() { munmap(base, page); }
    Read_Only_Page(const Read_Only_Page&) = delete;
    Read_Only_Page& operator=(const Read_Only_Page&) = delete;
    template <typename T> T* as() const { return reinterpret_cast<T*>(base); }
    std::size_t page;
    char* base;
};

// What the plug-in's on_draw does in the test that runs it (nothing without one).
inline std::function<void()> drawing;
inline void draw_what_the_test_asks() {
    if (drawing) drawing();
}

// Makes call, inside the plug-in's on_draw of a screenshot when in_on_draw (the calls that work only
// while the viewer draws), else at once. The test has set on_draw to draw_what_the_test_asks.
inline void call_as_asked(plugin::PluginHolder* h, const std::function<void(plugin::PluginHolder*)>& call,
                          bool in_on_draw) {
    if (!in_on_draw) {
        call(h);
        return;
    }
    std::vector<std::uint8_t> pixels(32 * 32 * 3);
    drawing = [&] { call(h); };
    ::render_screenshot(h, 32, 32, pixels.data());
    drawing = nullptr;
}
