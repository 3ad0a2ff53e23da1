// Reads one IFC file with the STEP reader and prints one line:
//   records=N bytes=N seconds=S mb_per_s=X peak_rss_mb=Y reading_cpu_s=R cpu_s=C rss_start_mb=Z peak_per_file=F
// rss_start_mb is the resident size before the read, peak_per_file the peak above it over the file's size.
// --sizes adds a line of what the records hold: params=N param_mb=M record_mb=M lists=N strings=N
// string_units=N (the texts' UTF-16 units for each use, pooled or not).
// --threads N reads a file in memory in chunks with up to N threads (1: in order as it comes; the
// default, one for each processor the process may use).
// --stages adds a line of when the read's stages ended, in milliseconds from its start (0: a stage the
// read did not go through): header_ms (open and header), cut_ms (the chunks' starts guessed),
// first_begun_ms (the first chunk begun), first_done_ms (the first thread left without a chunk),
// parsed_ms (the last chunk parsed), ranked_ms (ids by file number), stored_ms (records renumbered and
// stored), data_ms (the data section's end, its memory given back) and done_ms.
// With --digest it adds digest=H: a hash over every record's id, number, type and parameters
// (texts by their characters), equal for two readers that read the file alike, and a line
// slots=N next_id=N: the record table's count and the id a new object would take next.
// bytes is the size of the file on disk; seconds covers read_step_file alone;
// reading_cpu_s is the CPU time of the reading (calling) thread during the read and
// cpu_s that of the whole process during it, the parsing threads included.
#include "bench_support.h"

#include "core/dptr_vct.h"
#include "step/ifc_file.h"
#include "step/step_reader.h"
#include "step/step_reader_state.h"
#include "step/step_record_table.h"
#include "step/step_id_map.h"
#include "step/step_records.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The model's record table lives above the reader; the same list does for timing (the slots of a large
// table come as fresh zero pages, touched by the stores).
class Bench_Record_Table : public Step_Record_Table {
public:
    bool store(uint32_t id, Step_Entity* record) override { return items_.set_at(id, record); }
    Step_Entity* at(uint32_t id) const override { return id < items_.count() ? items_[id] : nullptr; }
    uint32_t count() const override { return items_.count(); }
    void release() override { items_.clear(); }
    Step_Entity** shared_slots() override { return items_.items(); }

private:
    Dptr_vct<Step_Entity*> items_{0x10000};
};

struct Digest {
    uint64_t h = 1469598103934665603ull;
    void add(const void* data, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i)
            h = (h ^ p[i]) * 1099511628211ull;
    }
    template <class T> void add(const T& v) { add(&v, sizeof v); }
    void add_params(const Step_Param_List& list) {
        add(list.count);
        for (uint32_t i = 0; i < list.count; ++i)
            add_param(list.items[i]);
    }
    // A list's items through item(), as the entities read them: a list of bare numbers
    // (Step_Param::list_numbers) digests as the parameters it reads as.
    void add_param(const Step_Param& p) {
        add(p.tag);
        add(p.value_type);
        switch (payload_form(p.tag)) {
        case Payload_Form::list:
            add(p.list_size());
            for (uint32_t k = 0; k < p.list_size(); ++k)
                add_param(*p.item(k));
            break;
        case Payload_Form::string:
            if (p.string()) add(p.string(), std::char_traits<char16_t>::length(p.string()) * 2);
            break;
        case Payload_Form::binary:
            add(p.binary_data(), p.binary_length());
            break;
        case Payload_Form::real:
            add(p.payload.real);
            break;
        default:
            add(p.payload.integer);
            break;
        }
    }
};

// What the stored records hold: parameters (lists' items included), lists, and texts with the
// UTF-16 code units of their characters and end (counted for each use, pooled or not).
struct Sizes {
    std::size_t params = 0, lists = 0, strings = 0, string_units = 0;
    void add(const Step_Param_List& list) {
        params += list.count;
        ++lists;
        for (uint32_t i = 0; i < list.count; ++i) {
            const Step_Param& p = list.items[i];
            // A list of bare numbers holds no list nor text.
            if (payload_form(p.tag) == Payload_Form::list && p.list_numbers() == List_Numbers::none)
                add(p.list());
            else if (payload_form(p.tag) == Payload_Form::list) {
                params += p.list_size();
                ++lists;
            }
            if (payload_form(p.tag) == Payload_Form::string && p.string()) {
                ++strings;
                string_units += std::char_traits<char16_t>::length(p.string()) + 1;
            }
        }
    }
};

double cpu_seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char** argv) {
    bool digest = false;
    bool sizes_wanted = false;
    bool stages_wanted = false;
    bool usage = argc < 2;
    for (int i = 2; i < argc && !usage; ++i) {
        const std::string arg = argv[i];
        if (arg == "--digest") {
            digest = true;
        } else if (arg == "--stages") {
            stages_wanted = true;
        } else if (arg == "--sizes") {
            sizes_wanted = true;
        } else if (arg == "--threads" && i + 1 < argc) {
            // 1: the calling thread splits the input as it comes, two threads parse it.
            set_step_read_split(0, static_cast<unsigned>(std::stoul(argv[++i])));
        } else {
            usage = true;
        }
    }
    if (usage) {
        std::fprintf(stderr, "usage: %s <file.ifc|file.ifczip> [--digest] [--sizes] [--stages] [--threads N]\n", argv[0]);
        return 2;
    }
    Ifc_File file;
    file.path = UnicodeString::from_utf8(argv[1]);
    std::error_code ec;
    auto bytes = std::filesystem::file_size(argv[1], ec);
    Bench_Record_Table table;
    step_record_table = &table;
    const double rss_start = rss_mb();
    auto start = std::chrono::steady_clock::now();
    double thread_start = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    double process_start = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
    int result = read_step_file(file);
    double seconds = seconds_since(start);
    double reading_cpu = cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - thread_start;
    double cpu = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - process_start;
    if (result != step_read_ok) {
        std::fprintf(stderr, "read failed (%d): %s\n", result, step_error_text().to_utf8().c_str());
        return 1;
    }
    std::size_t records = 0;
    Digest hash;
    Sizes sizes;
    for (uint32_t id = 1; id < table.count(); ++id)
        if (const Step_Entity* r = table.at(id)) {
            ++records;
            if (sizes_wanted) sizes.add(r->params);
            if (!digest) continue;
            hash.add(id);
            hash.add(r->id);
            hash.add(r->number);
            hash.add(r->type_code);
            hash.add_params(r->params);
        }
    double rss = peak_rss_mb();
    // What the model's own ids go on from: the table's slots and the next new id.
    const uint32_t slots = table.count();
    const uint32_t next_id = new_step_id();
    step_record_table = nullptr;
    table.release();
    release_step_storage();
    std::printf(
        "records=%zu bytes=%llu seconds=%.3f mb_per_s=%.1f peak_rss_mb=%.1f reading_cpu_s=%.3f cpu_s=%.3f "
        "rss_start_mb=%.1f peak_per_file=%.2f\n",
        records, static_cast<unsigned long long>(ec ? 0 : bytes), seconds,
        seconds > 0 ? double(bytes) / 1e6 / seconds : 0.0, rss, reading_cpu, cpu, rss_start,
        bytes > 0 && !ec ? (rss - rss_start) * 1048576.0 / double(bytes) : 0.0);
    if (sizes_wanted)
        std::printf("params=%zu param_mb=%.1f record_mb=%.1f lists=%zu strings=%zu string_units=%zu\n", sizes.params,
                    double(sizes.params * sizeof(Step_Param)) / 1048576.0,
                    double(records * sizeof(Step_Entity)) / 1048576.0, sizes.lists, sizes.strings,
                    sizes.string_units);
    if (stages_wanted) {
        const Step_Read_Stages st = step_read_stages();
        std::printf("header_ms=%.2f cut_ms=%.2f first_begun_ms=%.2f first_done_ms=%.2f parsed_ms=%.2f ranked_ms=%.2f "
                    "stored_ms=%.2f data_ms=%.2f done_ms=%.2f\n",
                    st.header * 1e3, st.chunks_cut * 1e3, st.first_chunk_begun * 1e3, st.first_thread_done * 1e3,
                    st.chunks_parsed * 1e3, st.ranked * 1e3, st.stored * 1e3, st.data_section_done * 1e3,
                    st.done * 1e3);
    }
    if (digest) std::printf("digest=%016llx\nslots=%u next_id=%u\n", static_cast<unsigned long long>(hash.h), slots,
                            next_id);
    return 0;
}
