// Reading a large standard classification file (bench/make_classification.py writes one): the
// document parsed and its items taken, as the program reads a classification's ".cls_xml".
#include "bench_support.h"

#include "project/classification_files.h"
#include "project/detail/small_xml.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace {

std::size_t element_count(const detail::Xml_Element& e) {
    std::size_t n = 1;
    for (const auto& c : e.children)
        n += element_count(*c);
    return n;
}

// Of every item, its ID, name and parent, summed: the same items give the same sum in any order.
unsigned long long items_sum(const Classification_Items& items) {
    unsigned long long sum = 0;
    const std::hash<std::u16string> hash;
    for (const auto& [id, item] : items)
        sum += hash(id) ^ (hash(item.name) * 3) ^ (hash(item.parent) * 7);
    return sum;
}

} // namespace

// "--parse" reads the file into its document only (the peak of the parse), else into its items.
int main(int argc, char** argv) {
    const bool parse_only = argc == 3 && std::string_view(argv[1]) == "--parse";
    if (argc != 2 && !parse_only) {
        std::fprintf(stderr, "usage: classification_read [--parse] FILE\n");
        return 2;
    }
    const char* path = argv[argc - 1];
    const double start_rss = rss_mb();
    const auto start = std::chrono::steady_clock::now();
    std::size_t count = 0;
    unsigned long long sum = 0;
    bool read = true;
    if (parse_only) {
        count = element_count(*detail::load_xml_file(path));
    } else {
        Classification_Items items;
        read = read_cls_xml(path, items);
        count = items.size();
        sum = items_sum(items);
    }
    const double seconds = seconds_since(start);
    std::printf("%s=%zu bytes=%llu seconds=%.3f start_rss_mb=%.1f peak_rss_mb=%.1f items_sum=%llu\n",
                parse_only ? "elements" : "items", count,
                static_cast<unsigned long long>(std::filesystem::file_size(path)), seconds, start_rss,
                peak_rss_mb(), sum);
    return read ? 0 : 1;
}
