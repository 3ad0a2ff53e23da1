// Timing and memory readings every benchmark prints.
#pragma once

#include <chrono>
#include <ctime>
#include <fstream>
#include <string>

inline double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// CPU time of the whole process (user and system, all threads) since start, a std::clock reading:
// beside the wall time it shows how many cores a step kept busy.
inline double cpu_seconds_since(std::clock_t start) {
    return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

// A line of the kernel's status file of the process in MiB (as "VmHWM:"); 0 when absent.
inline double status_mb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix(key);
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::stod(line.substr(prefix.size())) / 1024.0;
    return 0.0;
}

// The high-water mark of the resident set in MiB; 0 when absent.
inline double peak_rss_mb() {
    return status_mb("VmHWM:");
}

// The resident set now, in MiB; 0 when absent.
inline double rss_mb() {
    return status_mb("VmRSS:");
}
