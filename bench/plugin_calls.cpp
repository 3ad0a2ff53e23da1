// Plug-in API calls: a cheap export (get_selected_id) called directly on the GUI
// thread, and from 1, 2, 4 and 8 plug-in threads at once, each call carried to the
// GUI thread and back while it runs its event loop. Prints one line per thread
// count: direct_ns (per direct call), marshalled_us (median round trip of one
// carried call), calls_per_s (all threads together) and allocs_per_call (operator
// new calls per carried call, the whole process). Then two exports that take records
// by pointer, called directly on the GUI thread of a container without a model or view:
// get_camera_pos (camera_ns, an output record) and filter_properties (filter_ns, an
// address record with two texts, and a list of 16 records), each one million times.
#include "plugins/Ifc_plugin.h"
#include "plugins/plugin_api.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

namespace {

std::atomic<long long> allocations{0};

using Clock = std::chrono::steady_clock;

double direct_ns(PluginHolder* h) {
    constexpr int calls = 1'000'000;
    std::uint64_t sink = 0;
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i)
        sink += get_selected_id(h);
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / calls;
    if (sink == 0) std::puts("unexpected: no id");
    return ns;
}

// The exports that take records by pointer: what their checks of the plug-in's memory cost.
template <typename Call> double per_call_ns(Call call) {
    constexpr int calls = 1'000'000;
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i)
        call();
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / calls;
}

struct Run {
    double median_us = 0;
    double calls_per_s = 0;
    double allocs_per_call = 0;
};

Run marshalled(QCoreApplication& app, PluginHolder* h, int threads, int calls_each) {
    std::vector<std::vector<double>> times(static_cast<std::size_t>(threads));
    std::atomic<int> running{threads};
    std::vector<std::thread> workers;
    const long long allocations_before = allocations.load();
    const auto start = Clock::now();
    for (int t = 0; t < threads; ++t) {
        times[static_cast<std::size_t>(t)].reserve(static_cast<std::size_t>(calls_each));
        workers.emplace_back([&, t] {
            std::vector<double>& mine = times[static_cast<std::size_t>(t)];
            for (int i = 0; i < calls_each; ++i) {
                const auto before = Clock::now();
                if (get_selected_id(h) != 2) std::abort();
                mine.push_back(std::chrono::duration<double, std::micro>(Clock::now() - before).count());
            }
            if (--running == 0)
                QMetaObject::invokeMethod(
                    &app, [&app] { app.quit(); }, Qt::QueuedConnection);
        });
    }
    app.exec();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    for (std::thread& w : workers)
        w.join();
    std::vector<double> all;
    for (const auto& v : times)
        all.insert(all.end(), v.begin(), v.end());
    std::nth_element(all.begin(), all.begin() + static_cast<long>(all.size() / 2), all.end());
    Run run;
    run.median_us = all[all.size() / 2];
    run.calls_per_s = static_cast<double>(all.size()) / wall;
    run.allocs_per_call =
        static_cast<double>(allocations.load() - allocations_before) / static_cast<double>(all.size());
    return run;
}

} // namespace

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size != 0 ? size : 1)) return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    plugin::PluginContainer container(nullptr, plugin::Host_Options{});
    // One plug-in in the container without a module: enough for the calls' look-up.
    container.plugins.push_back(new plugin::Plugin(container));
    container.holders.push_back(new plugin::FreePluginHolder(container.plugins.back()));
    container.rebuild_index(false);
    PluginHolder* h = container.holders.back();
    const double direct = direct_ns(h);
    plugin::Camera_Pos camera{};
    const double camera_ns = per_call_ns([&] { get_camera_pos(h, &camera); });
    const plugin::Property_Address address{1, u"Pset_WallCommon", u"IsExternal"};
    plugin::Property_Value_Info values[16]{};
    const double filter_ns = per_call_ns([&] {
        if (filter_properties(h, &address, values, 16) != 0) std::abort();
    });
    std::printf("camera_ns=%.1f filter_ns=%.1f\n", camera_ns, filter_ns);
    marshalled(app, h, 1, 2000); // warm-up
    for (int threads : {1, 2, 4, 8}) {
        const Run run = marshalled(app, h, threads, 20000 / threads);
        std::printf("threads=%d direct_ns=%.1f marshalled_us=%.2f calls_per_s=%.0f allocs_per_call=%.3f\n",
                    threads, direct, run.median_us, run.calls_per_s, run.allocs_per_call);
    }
    container.unload_all();
    return 0;
}
